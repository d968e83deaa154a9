#pragma once
// A tree of the file system from "/" down, filled one folder at a time as the user opens it, for
// choosing folders: F5 reloads it keeping the selected folder, a new folder can be made under the
// selected one and named in place, and folder icons follow night view. Its context menu makes,
// renames, deletes, copies, cuts and pastes entries: a delete only moves the entry to the desktop's
// trash, after a question, so that a slip can be undone; nothing is ever removed for good, and
// renames, moves and copies are of the entry itself (a symbolic link stays a link, its target is
// never touched). Folders are listed on the model's own thread; a model the tree lets go (at F5,
// at its end) goes to FileSystemModelReaper.h, so that neither waits for a share that stopped
// answering. UI thread only.

#include <core/HandlerBoundary.h>
#include <QString>
#include <QTreeView>

#include <functional>
#include <memory>

class INightScreen;
class QFileIconProvider;
class QFileSystemModel;
class QMenu;

enum TShellTreeSelectMode { smNormal, smSimple };

enum TShellObjectType { otFolders = 1, otNonFolders = 2, otHidden = 4 };

// What the tree knows of one entry.
struct TShellData {
  QString Path;  // absolute, with a trailing "/" for folders; "" for none
  bool PathExists = false;
  bool IsFolder = false;
  QString DisplayName;
};

class TShellTreeViewEx : public THandlerBoundary<QTreeView> {
  Q_OBJECT
 public:
  explicit TShellTreeViewEx(QWidget* Parent = nullptr);
  ~TShellTreeViewEx() override;

  TShellTreeSelectMode Mode() const { return FMode; }
  void SetMode(TShellTreeSelectMode Mode);
  // A combination of TShellObjectType bits; otFolders by default.
  int ObjectTypes() const { return FObjectTypes; }
  void SetObjectTypes(int Types);
  // Read-only trees start no renames and create no folders (the default).
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  void SetShowLines(bool Value);
  void SetShowRoot(bool Value) { setRootIsDecorated(Value); }

  // Selection of exactly one entry; an empty path or false otherwise.
  bool GetSelectedItem(TShellData& Data) const;
  QString GetSelectedPath() const;
  // Opens the tree down to Path and selects it, centred. A path that does not exist shows the
  // not-found message and selects nothing.
  void SelectPath(const QString& Path);
  // Reloads the tree; the selected folder (or its nearest existing parent) is selected again.
  void Refresh();
  // A new folder "New folder", "New folder (1)" ... under the selected one, then renamed in place.
  void CreateNewFolder();

  // The right-click menu (on by default).
  bool SystemContextMenu() const { return FSystemContextMenu; }
  void SetSystemContextMenu(bool Value) { FSystemContextMenu = Value; }
  // The context menu for the selected entry, its commands enabled as they apply there; rebuilt at
  // every call, owned by the tree.
  QMenu* ContextMenu();
  // The context menu's commands on the selected entry. Delete asks first and moves the entry to
  // the trash; Paste copies (or, after Cut, moves) the remembered entry into the selected folder
  // under a free name.
  void RenameSelected();
  void DeleteSelected();
  void CopySelected(bool Cut);
  void PasteIntoSelected();

  // The new folder's name (without parent) may be changed, or the creation refused (false).
  std::function<void(QString& Folder, bool& CanCreate)> OnFolderCreate;
  // Whether the entry may be renamed.
  std::function<void(const TShellData& Data, bool& Allowed)> OnFolderEdit;
  std::function<void(const TShellData& Data)> OnFolderSelect;

  QFileSystemModel* FileSystemModel() const { return FModel; }
  // The icon of an entry as painted now (night colours while night view is on).
  QIcon ShownIcon(const QModelIndex& Index) const;
  using QTreeView::edit;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;

 private:
  friend class TShellItemDelegate;
  static void NightListener(void* Data, INightScreen* Sender, int32_t Event);
  void CreateModel();
  TShellData DataOf(const QModelIndex& Index) const;
  // Renames the entry; the failure message when it cannot.
  void RenameItem(const QModelIndex& Index, const QString& Name);
  // Whether the entry's own folder lets it be renamed, moved or deleted (never the top row).
  bool CanChangeEntry(const QModelIndex& Index) const;

  // Icons with the style's pictures where the desktop theme has none; used by the model's thread.
  std::unique_ptr<QFileIconProvider> FIconProvider;
  QFileSystemModel* FModel = nullptr;
  TShellTreeSelectMode FMode = smSimple;
  int FObjectTypes = otFolders;
  bool FReadOnly = true;
  bool FRightPress = false;
  bool FSystemContextMenu = true;
  QMenu* FContextMenu = nullptr;
  // The entry of the last Copy or Cut, and which of the two it was.
  QString FClipboardPath;
  bool FClipboardCut = false;
  INightScreen* FNight = nullptr;
  struct TIconCache;
  std::unique_ptr<TIconCache> FIcons;
};
