#pragma once
// The names page of the upload wizard: the waypoints and routes of the upload database get names
// and numbers the device takes (built again each time the wizard shows the page, starting from
// the names they already have), shown in the two rename frames where the user may change them,
// with a generator of waypoint names and the choice to send proximity distances. The upload
// database is borrowed and outlives the page. UI thread.

#include "UploadRenameLists.h"

#include <core/KvFrameScaled.h>

#include <cstdint>

class IWaypointDatabase;
class IWaypointRoute;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFrameRenameRoute;
class TFrameRenameWaypoint;
class TImage;

class TFrameUploadEdit final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameUploadEdit(IWaypointDatabase* UploadDatabase, QWidget* Parent = nullptr);
  ~TFrameUploadEdit() override;

  void SetDeviceInfo(int32_t Flags, const TWaypointCaps& WaypointCaps, const TRouteCaps& RouteCaps);
  // Lists every waypoint and route of the upload database again and fits their names (throws
  // Exception when a name cannot be set), then fills both frames.
  void Rebuild();
  // -1 when the route is not listed.
  int32_t GetRouteNumber(const IWaypointRoute* Route) const;
  bool SendProximity() const;
  // Routes whose number lies beyond the device's highest: more routes than the device numbers.
  int32_t RouteNumbersOutOfRange() const { return FRouteList.NumbersOutOfRange(); }
  const TRouteCaps& RouteCaps() const { return FRouteCaps; }

  void ButtonApplyClick();

  QTabWidget* PageControl() const { return FPageControl; }
  QWidget* TabSheetRenameWaypoints() const { return FTabWaypoints; }
  QWidget* TabSheetRenameRoutes() const { return FTabRoutes; }
  TFrameRenameWaypoint* WaypointFrame() const { return FWaypointFrame; }
  TFrameRenameRoute* RouteFrame() const { return FRouteFrame; }
  QLineEdit* EditGeneratePrefix() const { return FEditGeneratePrefix; }
  QSpinBox* EditGenerateStart() const { return FEditGenerateStart; }
  QPushButton* ButtonApply() const { return FButtonApply; }
  QCheckBox* CheckBoxProximity() const { return FCheckBoxProximity; }
  QWidget* PanelProximity() const { return FPanelProximity; }
  QLabel* LabelInformationRoutes() const { return FLabelInformationRoutes; }

 private:
  IWaypointDatabase* FUploadDatabase;
  int32_t FFlags = 0;
  TWaypointCaps FWaypointCaps;
  TRouteCaps FRouteCaps;
  TRenameWaypointList FWaypointList;
  TRenameRouteList FRouteList;
  QTabWidget* FPageControl = nullptr;
  QWidget* FTabWaypoints = nullptr;
  QWidget* FTabRoutes = nullptr;
  TImage* FImageInformationWaypoints = nullptr;
  TImage* FImageInformationRoutes = nullptr;
  QLabel* FLabelInformationWaypoints = nullptr;
  QLabel* FLabelInformationRoutes = nullptr;
  TFrameRenameWaypoint* FWaypointFrame = nullptr;
  TFrameRenameRoute* FRouteFrame = nullptr;
  QLineEdit* FEditGeneratePrefix = nullptr;
  QSpinBox* FEditGenerateStart = nullptr;
  QPushButton* FButtonApply = nullptr;
  QWidget* FPanelProximity = nullptr;
  QCheckBox* FCheckBoxProximity = nullptr;
};
