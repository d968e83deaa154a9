#pragma once
// The marina facilities panel: shows the pictures an almanac entry file (".wal") lists, stacked
// top to bottom with a 10-pixel gap below each, in night colours while night view is on. Made
// by the main window inside its dockable panel; UI thread. Only entry files inside the almanac
// database's folder are opened, and only pictures inside an installed almanac's folder shown:
// links come from waypoints, which can be imported from anywhere.

#include <core/KvFrameScaled.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPushButton;
class QVBoxLayout;
class TImage;
class TScrollBoxEx;
class TWAEntryFile;

class TFrameVaduWaterAlmanac final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameVaduWaterAlmanac(QWidget* DockablePanel);
  ~TFrameVaduWaterAlmanac() override;

  // EntryFolder: the environment's AlmanacFolder; PictureFolders: its AlmanacPictureFolders.
  void SetAlmanacFolders(const QString& EntryFolder, const QStringList& PictureFolders);
  // An empty name closes the open file silently and leaves the pictures shown; a file that is
  // missing, unreadable or outside the almanac folder gives the error message.
  void OpenFile(const QString& FileName);
  // Draws the open file's pictures again (also after a change of night view); without an open
  // file only the background colour changes.
  void Rebuild();
  void SetLanguageTexts();

  TScrollBoxEx* ScrollBox = nullptr;
  QPushButton* ButtonHelp = nullptr;
  // The pictures shown, top to bottom (owned by the frame's widgets).
  const std::vector<TImage*>& Images() const { return FImages; }

 private:
  void ButtonHelpClick();
  void ShowNotFound() const;
  void ClearImages();
  bool IsPictureAllowed(const QString& FileName) const;

  std::unique_ptr<TWAEntryFile> FEntryFile;
  std::vector<TImage*> FImages;
  QWidget* FContent = nullptr;
  QVBoxLayout* FContentLayout = nullptr;
  QString FEntryFolder;
  QStringList FPictureFolders;
};
