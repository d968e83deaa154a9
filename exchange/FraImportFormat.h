#pragma once
// The import wizard's page for text files of waypoints or route points: the user picks a text
// format profile, changes its separators and the kind and type of each column, and sees every
// line of every file split into columns, each cell and line coloured valid or not; the valid
// lines become the point records of the next pages. The files are read once; every change checks
// the kept text again. Owned by the wizard; the profile manager is the environment's. UI thread.

#include "TxtFormatLine.h"

#include <core/KvFrameScaled.h>
#include <core/KvUtils.h>
#include <kvlib/base/KvObject.h>

#include <functional>
#include <memory>
#include <vector>

class ITxtFormatProfile;
class ITxtFormatProfileManager;
class QComboBox;
class QLabel;
class TImage;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class THarvex4NavEnv;
class TImportFormatModel;
class TImportTextPreview;

class TFrameImportFormat final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameImportFormat(QWidget* Parent = nullptr);
  ~TFrameImportFormat() override;

  // Kind 1 waypoint profiles, 2 route profiles; selects the profile last used for the kind. Env
  // (may be nullptr) is handed to the profile manager window.
  void SetProfiles(ITxtFormatProfileManager* Manager, int Kind, THarvex4NavEnv* Env = nullptr);
  // Adds the listed files that exist (throws Exception naming one that cannot be read).
  void LoadFiles(const QStringList& FileNames);
  void ClearFiles();
  // Asked before the wizard leaves the page: the messages about invalid lines, the save question.
  bool CanContinue();
  // Replaces List by one record per valid line, file by file.
  void GetPointRecords(std::vector<TPointData>& List) const;
  // Offers to save the current profile when changed, then makes Profile current (the manager's
  // default one when Profile is not the manager's).
  void SelectProfile(ITxtFormatProfile* Profile);

  // Replaces the profile manager window (tests); the page refills its list and selects again
  // afterwards.
  std::function<void(ITxtFormatProfileManager* Manager, int Kind)> OnManageProfiles;

  ITxtFormatProfile* Profile() const { return FProfile; }
  const TImportTextPreview& Preview() const { return *FPreview; }
  QComboBox* ComboBoxProfiles() const { return FComboBoxProfiles; }
  QRadioButton* RadioButtonSepTab() const { return FRadioButtonSepTab; }
  QRadioButton* RadioButtonSepSemicolon() const { return FRadioButtonSepSemicolon; }
  QRadioButton* RadioButtonSepComma() const { return FRadioButtonSepComma; }
  QRadioButton* RadioButtonSepOther() const { return FRadioButtonSepOther; }
  QLineEdit* EditSeparator() const { return FEditSeparator; }
  QRadioButton* RadioButtonDecSepPoint() const { return FRadioButtonDecSepPoint; }
  QRadioButton* RadioButtonDecSepComma() const { return FRadioButtonDecSepComma; }
  QTreeView* ListView() const { return FListView; }
  QPushButton* ButtonProfileManager() const { return FButtonProfileManager; }
  // What picking Item (a caption) in the kind (Row 0) or type (Row 1) list of Column does.
  void ColumnChoice(int Row, int Column, int Item);

 private:
  void ApplyCaptions();
  QString KindText() const;
  void FillProfileCombo();
  void SaveProfileIfModified();
  void ShowSeparators();
  void ComboBoxProfilesSelect(int Index);
  void ButtonProfileManagerClick();
  void RadioButtonSepClick();
  void EditSeparatorChange();
  void RadioButtonDecSepClick();
  void LoadPreview();
  void CheckAll();
  void SizeColumns();
  TFormatSettings NumberFormat() const;

  ITxtFormatProfileManager* FManager = nullptr;
  THarvex4NavEnv* FEnv = nullptr;
  int FKind = 1;
  ITxtFormatProfile* FProfile = nullptr;
  TKvPtr<ITxtFormatProfile> FSaved;  // the current profile as selected, to undo the user's edits
  std::unique_ptr<TImportTextPreview> FPreview;
  TImportFormatModel* FModel = nullptr;
  bool FUpdating = false;

  QLabel* FLabelProfile = nullptr;
  QComboBox* FComboBoxProfiles = nullptr;
  QPushButton* FButtonProfileManager = nullptr;
  QLabel* FLabelFormat = nullptr;
  QLabel* FLabelSeparator = nullptr;
  QRadioButton* FRadioButtonSepTab = nullptr;
  QRadioButton* FRadioButtonSepSemicolon = nullptr;
  QRadioButton* FRadioButtonSepComma = nullptr;
  QRadioButton* FRadioButtonSepOther = nullptr;
  QLineEdit* FEditSeparator = nullptr;
  QLabel* FLabelDecimalSeparator = nullptr;
  QRadioButton* FRadioButtonDecSepPoint = nullptr;
  QRadioButton* FRadioButtonDecSepComma = nullptr;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QTreeView* FListView = nullptr;
};
