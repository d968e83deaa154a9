#pragma once
// The program's folder dialog: a folder tree (KvShellView.h) with the places a user keeps files
// (home, the program's user data folder, mounted media) above it, "New folder", OK and Cancel.
// OK is enabled only on an existing folder (and, with bfNoReadOnlyReturn, a writable one).
// TBrowseFolderDialog opens it. UI thread only.

#include "KvForms.h"

#include <QString>

class QComboBox;
class QPushButton;
class TShellTreeViewEx;
struct TShellData;

enum TBrowseFolderKind { bkOpen, bkSave };

enum TBrowseDirOption { bfNewFolder = 1, bfNoReadOnlyReturn = 2 };

// The folder the dialog opens on: Folder made absolute and, while it is no existing folder,
// replaced by its parent, down to "/"; each looked at off the UI thread (NearestFolder), and the
// home folder when one of them did not answer within the file dialogs' wait.
QString BrowseStartFolder(const QString& Folder);

class TFormBrowseFolder : public TFormScaled {
  Q_OBJECT
 public:
  // Options: TBrowseDirOption bits. Title "" gives "Select Source Folder" (bkOpen) or "Select
  // Destination Folder" (bkSave).
  TFormBrowseFolder(QWidget* Parent, bool ReadOnly, TBrowseFolderKind Kind, int Options, const QString& Folder,
                    const QString& Title);

  TShellTreeViewEx* ShellTreeView() const { return FTree; }
  QPushButton* ButtonNew() const { return FButtonNew; }
  QPushButton* ButtonOk() const { return FButtonOk; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }
  QComboBox* Places() const { return FPlaces; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void ShellTreeViewFolderSelect(const TShellData& Data);
  void FillPlaces();

  int FOptions;
  TShellTreeViewEx* FTree = nullptr;
  QComboBox* FPlaces = nullptr;
  QPushButton* FButtonNew = nullptr;
  QPushButton* FButtonOk = nullptr;
  QPushButton* FButtonCancel = nullptr;
};

class TBrowseFolderDialog {
 public:
  QString Folder;
  TBrowseFolderKind Kind = bkOpen;
  int Options = bfNewFolder;
  bool ReadOnly = false;
  QString Title;

  // Shows the dialog modally; on OK Folder becomes the chosen folder (with a trailing "/").
  bool Execute(QWidget* Parent = nullptr);
};
