#pragma once
// A list of pictures of one size for menus, toolbars and lists (the pictures of actions and rows).
// Views take icons from it and refresh them on Changed, which is emitted once per change, also
// when night view converts the whole list.

#include <QIcon>
#include <QImage>
#include <QObject>

#include <vector>

class TImageList : public QObject {
  Q_OBJECT
 public:
  TImageList(int Width, int Height, QObject* Parent);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return static_cast<int>(FImages.size()); }
  // Index out of range gives a null image or icon.
  QImage Image(int Index) const;
  QIcon Icon(int Index) const;

  // Appends Image (kept as it is) and returns its index.
  int Add(const QImage& Image);
  void Replace(int Index, const QImage& Image);
  void Clear();
  // The size and every picture of Source.
  void Assign(const TImageList& Source);
  // New size and pictures at once.
  void SetImages(int Width, int Height, std::vector<QImage> Images);

 signals:
  void Changed();

 private:
  int FWidth = 16;
  int FHeight = 16;
  std::vector<QImage> FImages;
};
