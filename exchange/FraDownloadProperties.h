#pragma once
// The download wizard's last page: how the downloaded waypoints and routes are stored in the user
// database: in no group, a new group or an existing one, with which waypoint type, and with which
// radius (metres) for every route point. The page only asks: a new group is made by the wizard's
// commit, so that the user data stays untouched until then. Owned by the wizard; the database is
// the user's and outlives the page. UI thread.

#include <core/KvFrameScaled.h>

#include <QString>

class IWaypointDatabase;
class IWaypointGroup;
class IWaypointType;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TImage;
class TNumberEdit;

class TFrameDownloadProperties final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameDownloadProperties(IWaypointDatabase* Database, QWidget* Parent = nullptr);
  ~TFrameDownloadProperties() override;

  void SetWaypointsEnabled(bool Value);
  void SetRoutesEnabled(bool Value);
  bool WaypointsEnabled() const { return FWaypointsEnabled; }
  bool RoutesEnabled() const { return FRoutesEnabled; }
  // False, after the message, while a new group is chosen without a name. Writes nothing.
  bool Validate();

  // The choice: an existing group (nullptr: none, or a new one named by NewGroupName).
  IWaypointGroup* Group() const { return FGroup; }
  // The name of the group to make; empty unless a new group is chosen.
  QString NewGroupName() const;
  IWaypointType* WaypointType() const { return FWaypointType; }
  double Radius() const;

  void ButtonTypeClick();
  void ComboBoxWaypointGroupsSelect(int Index);
  void RadioButtonGroupClick();

  QTabWidget* PageControl() const { return FPageControl; }
  QLabel* LabelInformation() const { return FLabelInformation; }
  QLabel* LabelWaypointProperties() const { return FLabelWaypointProperties; }
  QLabel* LabelRouteProperties() const { return FLabelRouteProperties; }
  QLabel* LabelRadiusInfo() const { return FLabelRadiusInfo; }
  QLabel* LabelTypeValue() const { return FLabelTypeValue; }
  QPushButton* ButtonType() const { return FButtonType; }
  QRadioButton* RadioButtonGroupNone() const { return FRadioButtonGroupNone; }
  QRadioButton* RadioButtonGroupNew() const { return FRadioButtonGroupNew; }
  QRadioButton* RadioButtonGroupExisting() const { return FRadioButtonGroupExisting; }
  QLineEdit* EditWaypointGroup() const { return FEditWaypointGroup; }
  QComboBox* ComboBoxWaypointGroups() const { return FComboBoxWaypointGroups; }
  TNumberEdit* EditRadius() const { return FEditRadius; }

 private:
  void ApplyCaptions();
  void FillGroups();
  void UpdateControls();
  void ShowType();

  IWaypointDatabase* FDatabase;
  IWaypointType* FWaypointType = nullptr;
  IWaypointGroup* FGroup = nullptr;
  bool FWaypointsEnabled = true;
  bool FRoutesEnabled = true;

  QTabWidget* FPageControl = nullptr;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QLabel* FLabelWaypointProperties = nullptr;
  QLabel* FLabelWaypointType = nullptr;
  QLabel* FLabelTypeValue = nullptr;
  QPushButton* FButtonType = nullptr;
  QWidget* FPaintBoxIcon = nullptr;
  QLabel* FLabelWaypointGroup = nullptr;
  QRadioButton* FRadioButtonGroupNone = nullptr;
  QRadioButton* FRadioButtonGroupNew = nullptr;
  QLineEdit* FEditWaypointGroup = nullptr;
  QRadioButton* FRadioButtonGroupExisting = nullptr;
  QComboBox* FComboBoxWaypointGroups = nullptr;
  QLabel* FLabelRouteProperties = nullptr;
  QLabel* FLabelRadiusInfo = nullptr;
  QLabel* FLabelRadius = nullptr;
  TNumberEdit* FEditRadius = nullptr;
  QLabel* FLabelRadiusUnit = nullptr;
};
