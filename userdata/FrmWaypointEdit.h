#pragma once
// "Waypoint properties" of one waypoint or of several at once. With several, position and name are
// locked and every other field is written to all of them only when it held one value in all or
// when the user changed it; fields whose values differ carry a warning icon and stay untouched.
// Writes go from the last waypoint to the first; a failing write keeps the dialog open with the
// user's input. Execute opens it modally. UI thread.

#include <core/KvForms.h>

#include <QString>

#include <cstdint>

class IWaypointList;
class IWaypointType;
class QLabel;
class QLineEdit;
class QPushButton;
class TCheckBoxEx;
class TGeoEdit;
class THarvex4NavEnv;
class TImage;
class TLabelEx;
class TNumberEdit;
class TPaintBoxEx;

// The properties compared between the waypoints of a selection, as bits.
enum TWaypointDifference : uint8_t {
  wdLight = 1,
  wdNamePosition = 2,
  wdProximity = 4,
  wdScale = 8,
  wdSubName = 16,
  wdType = 32,
};

// The properties in which any waypoint of the list differs from its last one: texts with case,
// name position as integers, proximity and scale as stored (single precision), type by identity.
// 0 for fewer than two waypoints.
uint8_t WaypointEditDifferences(const IWaypointList* Waypoints);

class TFormWaypointEdit : public TFormScaled {
  Q_OBJECT
 public:
  // Waypoints (at least one) and Env are borrowed; the list itself is never changed.
  TFormWaypointEdit(IWaypointList* Waypoints, THarvex4NavEnv* Env);
  ~TFormWaypointEdit() override;
  // True when it closed with OK and the waypoints of Waypoints were changed in place; they are
  // untouched on False.
  static bool Execute(IWaypointList* Waypoints, THarvex4NavEnv* Env);

  // Writes the waypoints; on a failure the message is shown and the dialog stays open.
  void accept() override;

  // The type chooser; the dialog hides while it is open.
  void ButtonTypeClick();
  // As a choice in the type chooser: the type goes to every waypoint on OK.
  void ChooseType(IWaypointType* Type);
  void ButtonWarningClick();

  uint8_t Differences() const { return FDifferences; }
  int NamePosition() const { return FNamePosition; }
  IWaypointType* WaypointType() const { return FWaypointType; }

  QWidget* PanelInformation() const { return FPanelInformation; }
  QLabel* LabelInformation() const { return FLabelInformation; }
  QWidget* PanelWarning() const { return FPanelWarning; }
  QLineEdit* EditName() const { return FEditName; }
  QLineEdit* EditSubName() const { return FEditSubName; }
  TGeoEdit* EditLatitude() const { return FEditLatitude; }
  TGeoEdit* EditLongitude() const { return FEditLongitude; }
  TPaintBoxEx* PaintBoxNameOrigin() const { return FPaintBoxNameOrigin; }
  TPaintBoxEx* PaintBoxIcon() const { return FPaintBoxIcon; }
  TLabelEx* LabelTypeValue() const { return FLabelTypeValue; }
  TCheckBoxEx* CheckBoxProximity() const { return FCheckBoxProximity; }
  TNumberEdit* EditProximity() const { return FEditProximity; }
  QLabel* LabelProximityUnit() const { return FLabelProximityUnit; }
  TImage* ImageWarningSubName() const { return FImageWarningSubName; }
  TImage* ImageWarningNamePos() const { return FImageWarningNamePos; }
  TImage* ImageWarningType() const { return FImageWarningType; }
  TImage* ImageWarningProximity() const { return FImageWarningProximity; }
  QPushButton* ButtonType() const { return FButtonType; }
  QPushButton* ButtonWarning() const { return FButtonWarning; }
  QPushButton* ButtonOk() const { return FButtonOk; }

 private:
  void LoadValues();
  void UpdateControls();
  void PaintNameOrigin(QPainter& Painter);
  void NameOriginMouseUp(const QPoint& Pos);
  void ProximityEdited();
  bool WriteWaypoints();
  bool Several() const;

  IWaypointList* FWaypoints;
  THarvex4NavEnv* FEnv;
  uint8_t FDifferences = 0;
  // The position as first shown: a text left as it was is no new position (the text holds only a
  // tenth of a second, less than the waypoint's own value).
  QString FShownLatitude, FShownLongitude;
  int FNamePosition = 0;
  IWaypointType* FWaypointType = nullptr;
  // The user typed in the distance or clicked the box: only then is a proximity written, so that a
  // stored radius beyond the edit's maximum (or one that does not round-trip through the user's
  // unit) is kept as it is.
  bool FProximityTouched = false;

  QWidget* FPanelInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QWidget* FPanelWarning = nullptr;
  QWidget* FBevelSpacer01 = nullptr;
  QWidget* FBevelSpacer02 = nullptr;
  QLineEdit* FEditName = nullptr;
  QLineEdit* FEditSubName = nullptr;
  TGeoEdit* FEditLatitude = nullptr;
  TGeoEdit* FEditLongitude = nullptr;
  QLabel* FLabelName = nullptr;
  QLabel* FLabelPosition = nullptr;
  QLabel* FLabelLatitude = nullptr;
  QLabel* FLabelLongitude = nullptr;
  TPaintBoxEx* FPaintBoxNameOrigin = nullptr;
  TPaintBoxEx* FPaintBoxIcon = nullptr;
  TLabelEx* FLabelTypeValue = nullptr;
  TCheckBoxEx* FCheckBoxProximity = nullptr;
  QLabel* FLabelProximity = nullptr;
  TNumberEdit* FEditProximity = nullptr;
  QLabel* FLabelProximityUnit = nullptr;
  TImage* FImageInformation = nullptr;
  TImage* FImageNamePos = nullptr;
  TImage* FImageWarning = nullptr;
  TImage* FImageWarningSubName = nullptr;
  TImage* FImageWarningNamePos = nullptr;
  TImage* FImageWarningType = nullptr;
  TImage* FImageWarningProximity = nullptr;
  QPushButton* FButtonType = nullptr;
  QPushButton* FButtonWarning = nullptr;
  QPushButton* FButtonOk = nullptr;
};

// "Different values": what the warning icons of the properties dialog mean.
class TFormWaypointDifference : public TFormScaled {
  Q_OBJECT
 public:
  TFormWaypointDifference();
  ~TFormWaypointDifference() override;
  static void Execute();

 private:
  TImage* FImageWarning = nullptr;
};
