#pragma once
// The import wizard's page of what text waypoints get beside their text: a group (none, a new one,
// an existing one of the user database, or the group read from the file), a proximity (none, one
// for all, or the one read) and a type (an existing one, or the one read). The choices are written
// into the point records. A "from the import data" choice that is disabled while checked gives way
// to the default choice, so that a value the file does not have never reaches the records. Owned
// by the wizard; the user database is the environment's. UI thread.

#include "TxtFormatLine.h"

#include <core/KvFrameScaled.h>

#include <vector>

class IWaypointDatabase;
class IWaypointGroup;
class IWaypointType;
class QComboBox;
class QLabel;
class TImage;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TNumberEdit;

class TFrameImportPropertiesWaypoint final : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameImportPropertiesWaypoint(IWaypointDatabase* UserDatabase, QWidget* Parent = nullptr);
  ~TFrameImportPropertiesWaypoint() override;

  void SetGroupDataEnabled(bool Enabled);
  void SetProximityDataEnabled(bool Enabled);
  void SetTypeDataEnabled(bool Enabled);
  // False, after the message, while a new group is chosen without a name.
  bool Validate();
  void ApplyToRecords(std::vector<TPointData>& Records) const;

  QRadioButton* RadioButtonGroupData() const { return FRadioButtonGroupData; }
  QRadioButton* RadioButtonGroupNone() const { return FRadioButtonGroupNone; }
  QRadioButton* RadioButtonGroupNew() const { return FRadioButtonGroupNew; }
  QRadioButton* RadioButtonGroupExisting() const { return FRadioButtonGroupExisting; }
  QLineEdit* EditWaypointGroup() const { return FEditWaypointGroup; }
  QComboBox* ComboBoxWaypointGroups() const { return FComboBoxWaypointGroups; }
  QRadioButton* RadioButtonProxNone() const { return FRadioButtonProxNone; }
  QRadioButton* RadioButtonProxNew() const { return FRadioButtonProxNew; }
  QRadioButton* RadioButtonProxData() const { return FRadioButtonProxData; }
  TNumberEdit* EditProximity() const { return FEditProximity; }
  QRadioButton* RadioButtonTypeExisting() const { return FRadioButtonTypeExisting; }
  QRadioButton* RadioButtonTypeData() const { return FRadioButtonTypeData; }
  QLabel* LabelTypeValue() const { return FLabelTypeValue; }

 private:
  void ApplyCaptions();
  void UpdateEnabledStates();
  void RadioButtonGroupClick();
  void ComboBoxWaypointGroupsSelect(int Index);
  void ButtonTypeClick();
  void ShowType();

  IWaypointDatabase* FUserDatabase;
  IWaypointGroup* FChosenGroup = nullptr;
  IWaypointType* FChosenType = nullptr;

  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QLabel* FLabelWaypointGroup = nullptr;
  QRadioButton* FRadioButtonGroupData = nullptr;
  QRadioButton* FRadioButtonGroupNone = nullptr;
  QRadioButton* FRadioButtonGroupNew = nullptr;
  QLineEdit* FEditWaypointGroup = nullptr;
  QRadioButton* FRadioButtonGroupExisting = nullptr;
  QComboBox* FComboBoxWaypointGroups = nullptr;
  QLabel* FLabelProximity = nullptr;
  QRadioButton* FRadioButtonProxNone = nullptr;
  QRadioButton* FRadioButtonProxNew = nullptr;
  TNumberEdit* FEditProximity = nullptr;
  QLabel* FLabelProximityUnit = nullptr;
  QRadioButton* FRadioButtonProxData = nullptr;
  QLabel* FLabelWaypointType = nullptr;
  QRadioButton* FRadioButtonTypeExisting = nullptr;
  QRadioButton* FRadioButtonTypeData = nullptr;
  QPushButton* FButtonType = nullptr;
  QWidget* FPaintBoxIcon = nullptr;
  QLabel* FLabelTypeValue = nullptr;
};
