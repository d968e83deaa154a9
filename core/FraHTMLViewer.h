#pragma once
// The frame of the main window's HTML tool window: shows a plain text (chart information) or a
// page unpacked from a packed HTML file, and brings its dockable panel into view. Each packed file
// is unpacked into a fresh private folder below the folder given at creation; the previous one
// goes. Owned by its panel; UI thread.

#include "KvFrameScaled.h"

#include <memory>

class QDockWidget;
class QTemporaryDir;
class THTMLBrowser;

class TFrameHTMLViewer final : public TFrameScaled {
  Q_OBJECT
 public:
  // Puts itself into Panel. Folder: where the private unpack folders are made (empty: the
  // system's temporary folder).
  TFrameHTMLViewer(QDockWidget* Panel, const QString& Folder);
  ~TFrameHTMLViewer() override;

  THTMLBrowser* HTMLViewer() const { return FHTMLViewer; }
  // The folder of the page shown last (empty before the first packed file).
  QString UnpackFolder() const;

  void SetCaption(const QString& Text);
  // Each line of Text becomes one line of the page (HTML in it is shown as HTML).
  void ShowText(const QString& Text);
  // Shows "<name>.html" of the packed file FileName, or an empty page when the file is missing or
  // holds no such page. Throws what UnpackFiles throws (the view is then empty).
  void ShowPackedFile(const QString& FileName);

 private:
  void ShowPanel();

  QDockWidget* FPanel = nullptr;
  THTMLBrowser* FHTMLViewer = nullptr;
  QString FFolder;
  std::unique_ptr<QTemporaryDir> FUnpackDir;
};
