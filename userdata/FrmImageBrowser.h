#pragma once
// The "Image browser" with which the type editor chooses an icon or overlay picture: a folder tree
// at the left, the .bmp, .tga, .jpg and .png pictures of the chosen folder at the right with a
// thumbnail, their size in pixels, bits per pixel and file size. Thumbnails are read on worker
// threads as rows come into view and handed to the list on the UI thread. Execute opens it.

#include <core/KvForms.h>

#include <QString>

class QAbstractItemModel;
class QLabel;
class QPushButton;
class QTreeView;
class TImageListModel;
class TShellTreeViewEx;
struct TImageFileInfo;
struct TShellData;

class TFormImageBrowser : public TFormScaled {
  Q_OBJECT
 public:
  TFormImageBrowser(const QString& FileName, const QString& DefaultFolder, const QString& InitialFolder);
  ~TFormImageBrowser() override;
  // On OK FileName receives the chosen file ("" when the folder had no picture); true on OK.
  static bool Execute(QString& FileName, const QString& DefaultFolder, const QString& InitialFolder);

  const QString& FileName() const { return FFileName; }
  const QString& Folder() const { return FFolder; }
  // The list of Folder's pictures, filled again.
  void FillList();
  // The second line of a row: "WxH pixels, B bits, <size>. ".
  static QString InfoLine(const TImageFileInfo& Info);
  // Whether every row painted so far has its sizes and thumbnail.
  bool ThumbnailsDone() const;

  TShellTreeViewEx* ShellTreeView() const { return FTree; }
  QPushButton* ButtonFolderDefault() const { return FButtonDefault; }
  QTreeView* ListView() const { return FList; }
  QAbstractItemModel* ListModel() const;
  // The facts of a row once its picture has been read (false before).
  bool RowInfo(int Row, TImageFileInfo& Info) const;
  QLabel* LabelFolderName() const { return FLabelFolderName; }
  QLabel* LabelFolderImages() const { return FLabelFolderImages; }
  QPushButton* ButtonOk() const { return FButtonOk; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void ShellTreeViewFolderSelect(const TShellData& Data);
  void ButtonFolderDefaultClick();
  void ListViewChange();

  QString FFileName;
  QString FDefaultFolder;
  QString FFolder;
  TShellTreeViewEx* FTree = nullptr;
  QPushButton* FButtonDefault = nullptr;
  QTreeView* FList = nullptr;
  TImageListModel* FModel = nullptr;
  QLabel* FFolderIcon = nullptr;
  QLabel* FLabelFolderName = nullptr;
  QLabel* FLabelFolderImages = nullptr;
  QPushButton* FButtonOk = nullptr;
};
