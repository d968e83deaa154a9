#pragma once
// The backup dialog: in create mode it chooses the name and folder of a new backup file, in
// restore mode an existing backup file, and in both the kinds of data (NavBackup… contents
// flags). It makes and restores nothing itself (UserDataBackup.h does, after it returns). Keeps
// "BackupFolder", "BackupFile" and "LastBackup" in "Desktop\Backup". The restore mode opens at
// once: the last backup, which may lie on a share that stopped answering, is looked at on a thread
// of its own, and its contents are shown as unknown, with the reason, when the look takes longer
// than the file dialogs' wait; they are shown as soon as it answers, unless the user chose another
// file meanwhile. UI thread.

#include <core/KvForms.h>

#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;
class TImage;
struct TBackupContentsLook;
struct TBackupFileLook;

// The name a new backup is proposed under: "Backup (05-Mar-2009).hvbu", the month as the user's
// locale abbreviates it.
QString DefaultBackupName(const QDate& Date);

// Remembers FileName as the backup last made (the restore mode proposes it).
void RememberLastBackup(const QString& FileName);

class TFormBackup final : public TFormScaled {
  Q_OBJECT
 public:
  // True on OK, with the chosen backup file (folder and name) and the dialog's contents flags;
  // false leaves both unchanged.
  static bool Execute(bool Restore, QString& FileName, uint32_t& Contents);

  explicit TFormBackup(bool Restore, QWidget* Parent = nullptr);
  ~TFormBackup() override;

  // What the restore mode knows of the contents of the file it shows: the last backup is Looking
  // until its look answers, Unknown once that took longer than the file dialogs' wait (until it
  // answers after all). A file the user chose is Known at once; so is everything in create mode.
  enum class TContentsKnown { Known, Looking, Unknown };
  TContentsKnown ContentsKnown() const { return FContentsKnown; }

  // The contents flags of the chosen file (restore mode): 0 without an error when the file does
  // not exist; 0 with Error (and its code, NavBackupErrorNewer for a newer program's file) when it
  // cannot be opened. IsFile (when given): whether the file exists. On the calling thread: for a
  // file the user has just chosen.
  int32_t ReadBackupContents(QString& Error, int32_t& Code, bool* IsFile = nullptr) const;

  // Handlers (public so that tests drive them without the modal file dialogs).
  void ButtonBackupCreateBrowseClick();
  void CheckBoxBackupClick();
  void EditBackupCreateFileChange();
  void EditBackupCreateFileExit();
  // The typed location becomes the folder of the backup; it is checked (and made) when it starts.
  void EditBackupCreateFolderChange();
  // False keeps the dialog open (a message told why).
  bool FormCloseQuery();
  // What the browse dialogs hand back: a folder (create mode), a backup file (restore mode).
  void SelectFolder(const QString& Folder);
  void SelectFile(const QString& FileName);

  bool IsRestore() const { return FRestore; }
  QString FileName() const { return FFileName; }
  // With a trailing "/".
  QString Folder() const { return FFolder; }
  int32_t Contents() const { return FContents; }

  QTabWidget* Tabs() const { return FTabs; }
  QWidget* PanelBackupCreate() const { return FPanelBackupCreate; }
  QWidget* PanelBackupRestore() const { return FPanelBackupRestore; }
  QLineEdit* EditBackupCreateFile() const { return FEditBackupCreateFile; }
  QLineEdit* EditBackupCreateFolder() const { return FEditBackupCreateFolder; }
  QLineEdit* EditBackupRestoreFile() const { return FEditBackupRestoreFile; }
  QPushButton* ButtonBackupCreateBrowse() const { return FButtonBackupCreateBrowse; }
  QPushButton* ButtonBackupRestoreOpen() const { return FButtonBackupRestoreOpen; }
  QLabel* LabelInformation() const { return FLabelInformation; }
  QCheckBox* CheckBoxBackupDatabase() const { return FCheckBoxBackupDatabase; }
  QCheckBox* CheckBoxBackupTracks() const { return FCheckBoxBackupTracks; }
  QCheckBox* CheckBoxBackupLogbooks() const { return FCheckBoxBackupLogbooks; }
  QCheckBox* CheckBoxBackupCollections() const { return FCheckBoxBackupCollections; }
  QCheckBox* CheckBoxBackupProfiles() const { return FCheckBoxBackupProfiles; }
  QCheckBox* CheckBoxBackupPolars() const { return FCheckBoxBackupPolars; }
  QPushButton* ButtonBackup() const { return FButtonBackup; }
  QPushButton* ButtonClose() const { return FButtonClose; }
  QPushButton* ButtonHelp() const { return FButtonHelp; }

  void done(int Result) override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetLanguageTexts();
  void UpdateContents();
  void UpdateButtons();
  // The create mode's folder, whole, in its edit.
  void ShowFolder();
  // What to check, or, while the contents are not known, why.
  QString InformationText() const;
  // Restore mode: folder + name is known to exist; create mode: a name is given.
  bool FileThere() const;
  QString FullName() const { return FFolder + FFileName; }
  // Restore mode: looks at the last backup off the UI thread (joining a look at it that still
  // waits from an earlier dialog).
  void LookAtLastBackup();
  // The look's answer, on the UI thread; nothing once the dialog shows another file.
  void ContentsLooked(const TBackupContentsLook* Look, const TBackupFileLook& Found);
  void LookOverdue();
  // The dialog no longer waits for its look (which goes on).
  void LeaveLook();

  bool FRestore = false;
  QString FFileName;
  QString FFolder;
  int32_t FContents = 0;
  // Restore mode: what the chosen backup holds.
  int32_t FBackupContents = 0;
  // Restore mode: the file exists, as far as known.
  bool FFileThere = false;
  TContentsKnown FContentsKnown = TContentsKnown::Known;
  std::shared_ptr<TBackupContentsLook> FLook;
  QTimer* FLookTimer = nullptr;
  bool FSettingBoxes = false;

  QTabWidget* FTabs = nullptr;
  QWidget* FPanelBackupCreate = nullptr;
  QWidget* FPanelBackupRestore = nullptr;
  QLabel* FLabelFileName = nullptr;
  QLabel* FLabelFileLocation = nullptr;
  QLabel* FLabelFileNameRestore = nullptr;
  QLabel* FLabelFile = nullptr;
  QLabel* FLabelContents = nullptr;
  QLabel* FLabelInformation = nullptr;
  TImage* FImageInformation = nullptr;
  QLineEdit* FEditBackupCreateFile = nullptr;
  QLineEdit* FEditBackupCreateFolder = nullptr;
  QLineEdit* FEditBackupRestoreFile = nullptr;
  QPushButton* FButtonBackupCreateBrowse = nullptr;
  QPushButton* FButtonBackupRestoreOpen = nullptr;
  QCheckBox* FCheckBoxBackupDatabase = nullptr;
  QCheckBox* FCheckBoxBackupTracks = nullptr;
  QCheckBox* FCheckBoxBackupLogbooks = nullptr;
  QCheckBox* FCheckBoxBackupCollections = nullptr;
  QCheckBox* FCheckBoxBackupProfiles = nullptr;
  QCheckBox* FCheckBoxBackupPolars = nullptr;
  QPushButton* FButtonBackup = nullptr;
  QPushButton* FButtonClose = nullptr;
  QPushButton* FButtonHelp = nullptr;
};
