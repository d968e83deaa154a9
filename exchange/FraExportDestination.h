#pragma once
// The last page of the export wizard: the file or folder to write and, for text exports, the
// text format profile. Validate checks the destination before anything is written: a folder that
// is missing is made when the user agrees; a read-only, optical or full file system, a folder
// without write permission and an empty file name are refused with their messages. Kinds as on
// the type page. The last folder and the last profile of each kind are kept in the settings. UI
// thread.

#include "DataSelectPages.h"

#include <core/KvFrameScaled.h>

#include <QString>

#include <cstdint>

class ITxtFormatProfile;
class ITxtFormatProfileManager;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class THarvex4NavEnv;

// Checks that Folder (absolute, with a trailing "/") can take a new file of RequiredSpace bytes (0:
// any size), asking and telling the user: a missing folder is made when the user agrees; a
// read-only, optical or full file system and a folder without write permission are refused with
// their messages, and so is a folder whose file system did not answer within the file dialogs' wait
// (a share that stopped answering). Noun names the file in the messages ("backup file"). False
// when refused.
bool CheckDestinationFolder(const QString& Folder, const QString& Noun, int64_t RequiredSpace);

class TFrameExportDestination final : public TFrameScaled {
  Q_OBJECT
 public:
  // The managers are borrowed and must outlive the frame; Env may be nullptr.
  TFrameExportDestination(QWidget* Owner, ITxtFormatProfileManager* RteProfiles, ITxtFormatProfileManager* WptProfiles,
                          THarvex4NavEnv* Env);
  ~TFrameExportDestination() override;

  void SetKind(int Kind);
  int Kind() const { return FKind; }
  // The bytes the export is expected to write; Validate refuses a file system with less free.
  void SetRequiredSpace(int64_t Bytes) { FRequiredSpace = Bytes; }
  // Checks the entry, asking and telling the user; FileName and Folder are set when it passes.
  bool Validate();
  // The folder and base name with the kind's extension.
  const QString& FileName() const { return FFileName; }
  // With a trailing "/".
  const QString& Folder() const { return FFolder; }
  // The chosen profile for kinds 4 and 5, else nullptr.
  ITxtFormatProfile* SelectedProfile() const;
  // Selects Profile (the manager's default one when it is nullptr or not the manager's) and keeps
  // its name in the settings.
  void SelectProfile(ITxtFormatProfile* Profile);

  void ButtonBrowseClick();
  void ButtonManageClick();
  void EditDestinationChange();

  QLineEdit* EditDestination() const { return FEdit; }
  QComboBox* ComboBoxProfiles() const { return FCombo; }
  QPushButton* ButtonBrowse() const { return FButtonBrowse; }
  QPushButton* ButtonManage() const { return FButtonManage; }
  QLabel* LabelDestination() const { return FLabelDestination; }
  QLabel* LabelProfile() const { return FLabelProfile; }
  QLabel* Information() const { return FPage.Label; }

 private:
  void FillProfiles();
  QString Noun() const;
  QString Extension() const;
  bool WritesOneFile() const { return FKind == 1 || FKind == 2 || FKind == 4; }

  ITxtFormatProfileManager* FRteProfiles;
  ITxtFormatProfileManager* FWptProfiles;
  THarvex4NavEnv* FEnv;
  ITxtFormatProfileManager* FManager = nullptr;
  int FProfileKind = 0;
  int FKind = 1;
  int64_t FRequiredSpace = 0;
  QString FFileName;
  QString FFolder;
  QTabWidget* FPageControl = nullptr;
  QGridLayout* FGrid = nullptr;
  TDataSelectPage FPage;
  QLabel* FLabelProfile = nullptr;
  QComboBox* FCombo = nullptr;
  QPushButton* FButtonManage = nullptr;
  QLabel* FLabelDestination = nullptr;
  QLineEdit* FEdit = nullptr;
  QPushButton* FButtonBrowse = nullptr;
};
