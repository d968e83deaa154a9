/*
 * Holds the images in a vector, together with a width and height that are never checked against
 * them. Add, Clear, Assign and SetImages each emit Changed once.
 */
#include "KvImageList.h"

#include <QPixmap>

TImageList::TImageList(int Width, int Height, QObject* Parent) : QObject(Parent), FWidth(Width), FHeight(Height) {}

QImage TImageList::Image(int Index) const {
  // Out-of-range indices give a null image instead of failing.
  return Index >= 0 && Index < Count() ? FImages[static_cast<size_t>(Index)] : QImage();
}

QIcon TImageList::Icon(int Index) const {
  const QImage I = Image(Index);
  return I.isNull() ? QIcon() : QIcon(QPixmap::fromImage(I));
}

int TImageList::Add(const QImage& Image) {
  FImages.push_back(Image);
  emit Changed();
  // The new image is always last, so its index is Count() - 1.
  return Count() - 1;
}

void TImageList::Replace(int Index, const QImage& Image) {
  // An invalid index changes nothing and emits no Changed.
  if (Index < 0 || Index >= Count()) return;
  FImages[static_cast<size_t>(Index)] = Image;
  emit Changed();
}

void TImageList::Clear() {
  FImages.clear();
  emit Changed();
}

void TImageList::Assign(const TImageList& Source) { SetImages(Source.FWidth, Source.FHeight, Source.FImages); }

void TImageList::SetImages(int Width, int Height, std::vector<QImage> Images) {
  FWidth = Width;
  FHeight = Height;
  FImages = std::move(Images);
  emit Changed();
}
