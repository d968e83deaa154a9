#pragma once
// Edits one text format profile: its name, field and decimal separators, and the field kind and
// value type of each column, with a preview of sample values as the profile would write them. It
// changes the profile it is given at once (the caller hands it a copy and decides what to keep).
// Kind: 1 waypoint profiles, 2 route profiles. UI thread.

#include <core/KvForms.h>

class ITxtFormatProfile;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class TFormatProfilePreviewModel;
class THarvex4NavEnv;
class TImage;

class TFormFormatProfileEditor final : public TFormScaled {
  Q_OBJECT
 public:
  // Env may be nullptr.
  TFormFormatProfileEditor(ITxtFormatProfile* Profile, int Kind, THarvex4NavEnv* Env);
  ~TFormFormatProfileEditor() override;

  // True when closed with OK.
  static bool Execute(ITxtFormatProfile* Profile, int Kind, THarvex4NavEnv* Env);

  void EditProfileNameChange();
  void EditSeparatorChange();
  void RadioButtonSepTextClick();
  void RadioButtonSepDecClick();
  // Starts the drop-down of a kind or type cell that offers a choice.
  void ListViewColumnClick(const QModelIndex& Index);

  QLineEdit* EditProfileName() const { return FEditProfileName; }
  QLineEdit* EditSeparator() const { return FEditSeparator; }
  QRadioButton* RadioButtonSepTab() const { return FSep[0]; }
  QRadioButton* RadioButtonSepSemicolon() const { return FSep[1]; }
  QRadioButton* RadioButtonSepComma() const { return FSep[2]; }
  QRadioButton* RadioButtonSepOther() const { return FSep[3]; }
  QRadioButton* RadioButtonDecSepPoint() const { return FDecPoint; }
  QRadioButton* RadioButtonDecSepComma() const { return FDecComma; }
  QTableView* ListView() const { return FListView; }
  TFormatProfilePreviewModel* Model() const { return FModel; }
  QPushButton* ButtonOk() const { return FButtonOk; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

 protected:
  // Closing with OK needs a name; the dialog stays open without one.
  void done(int Result) override;

 private:
  void SetCaptions();
  void SelectKind(int Column, int Index);
  void SelectType(int Column, int Index);
  void SizeColumns();

  ITxtFormatProfile* FProfile;
  int FKind;
  QTabWidget* FTabs = nullptr;
  QLabel* FLabelGeneral = nullptr;
  QLabel* FLabelFormat = nullptr;
  QLabel* FLabelProfileName = nullptr;
  QLabel* FLabelSeparator = nullptr;
  QLabel* FLabelDecimalSeparator = nullptr;
  QLabel* FLabelInformation = nullptr;
  TImage* FImageInformation = nullptr;
  QLineEdit* FEditProfileName = nullptr;
  QLineEdit* FEditSeparator = nullptr;
  QRadioButton* FSep[4] = {};
  QRadioButton* FDecPoint = nullptr;
  QRadioButton* FDecComma = nullptr;
  QTableView* FListView = nullptr;
  TFormatProfilePreviewModel* FModel = nullptr;
  QPushButton* FButtonOk = nullptr;
  QPushButton* FButtonCancel = nullptr;
};
