#pragma once
// The wizard page on which the user picks the waypoints, groups, types and routes to move: up to
// four pages of item pickers over one source (a whole waypoint manager or one database), the
// waypoints page with the group filter beside it. It reads the source and never changes it; the
// wizard collects the choice with GetSelection after Validate. Mode: 0 import, 1 export,
// 2 download, 3 upload. Pages mask: 1 waypoints, 2 groups, 4 types, 8 routes. UI thread.

#include "DataSelectPages.h"

#include <core/KvFrameScaled.h>

#include <QString>

#include <cstdint>

class IBmp32;
class IWaypoint;
class IWaypointDatabase;
class IWaypointGroupList;
class IWaypointItem;
template <class T>
class IWaypointItemList;
class IWaypointList;
class IWaypointManager;
class IWaypointRouteList;
class IWaypointTypeList;
class QPainter;
class QPoint;
class QTabWidget;
class TFrameDataFilter;
class TFrameDataSelectItems;
class TPaintBoxEx;

class TFrameDataSelect final : public TFrameScaled {
  Q_OBJECT
 public:
  // The source is borrowed and must outlive the frame, as must Reference (items of that database
  // are listed first, under ReferenceCaption when it is not empty). DistanceUnit: an engine length
  // unit code for the proximity column.
  TFrameDataSelect(IWaypointManager* Source, IWaypointDatabase* Reference, const QString& ReferenceCaption, int Mode,
                   int DistanceUnit);
  TFrameDataSelect(IWaypointDatabase* Source, IWaypointDatabase* Reference, const QString& ReferenceCaption, int Mode,
                   int DistanceUnit);
  ~TFrameDataSelect() override;

  void SetPages(unsigned Mask);
  unsigned Pages() const { return FPages; }
  void SetReferenceDatabase(IWaypointDatabase* Database);
  void SetReferenceCaption(const QString& Caption);
  // The available lists again, from the source as it is now.
  void Refill();
  void Clear();
  void ShowPointsColumn(bool Show);
  void ShowProximityColumn(bool Show);
  // Shows or hides the group filter and keeps the choice in the settings.
  void SetFilterVisible(bool Visible);
  bool FilterVisible() const { return FFilterVisible; }
  // Fills the lists of the pages in the mask with the chosen items in the order of the source: the
  // types of chosen waypoints join the types, the waypoints of chosen routes the waypoints (outside
  // import and download mode only those that may be exported). Lists of other pages stay as they are.
  void GetSelection(IWaypointGroupList* Groups, IWaypointList* Waypoints, IWaypointRouteList* Routes,
                    IWaypointTypeList* Types) const;
  // True when something is chosen; otherwise, with ShowMessage, tells the user what is missing.
  bool Validate(bool ShowMessage) const;

  void PaintBoxCollapseMouseDown(bool LeftButton);
  void PaintBoxCollapseMouseUp(const QPoint& Pos);
  void PaintBoxCollapseMouseEnter();
  void PaintBoxCollapseMouseLeave();

  QTabWidget* PageControl() const { return FPageControl; }
  // 0 waypoints, 1 groups, 2 types, 3 routes.
  const TDataSelectPage& Page(int Index) const { return FPage[Index]; }
  TFrameDataSelectItems* PickerWaypoints() const { return FPickers[0]; }
  TFrameDataSelectItems* PickerGroups() const { return FPickers[1]; }
  TFrameDataSelectItems* PickerTypes() const { return FPickers[2]; }
  TFrameDataSelectItems* PickerRoutes() const { return FPickers[3]; }
  TFrameDataFilter* Filter() const { return FFilter; }
  QWidget* PanelFilter() const { return FPanelFilter; }
  TPaintBoxEx* PaintBoxCollapse() const { return FPaintBoxCollapse; }

 private:
  TFrameDataSelect(IWaypointManager* Manager, IWaypointDatabase* Database, IWaypointDatabase* Reference,
                   const QString& ReferenceCaption, int Mode, int DistanceUnit);
  bool Offered(const IWaypointItem* Item) const;
  bool Exporting() const { return FMode == 1 || FMode == 3; }
  QString DatabaseCaption(const IWaypointItem* Item) const;
  // Icon: the engine's, borrowed (nullptr: none).
  void AddAvailable(TFrameDataSelectItems* Picker, IWaypointItem* Item, const QString& Text2, const IBmp32* Icon);
  // The available list of a page from the source's groups, types or routes, last first.
  template <class T>
  void FillList(int Page, int32_t (IWaypointManager::*ManagerCount)() const,
                T* (IWaypointManager::*ManagerItem)(int32_t) const, int32_t (IWaypointDatabase::*DatabaseCount)() const,
                T* (IWaypointDatabase::*DatabaseItem)(int32_t) const);
  void FillWaypoints();
  // List in the order in which the source holds its items.
  template <class T>
  void PutListInSourceOrder(IWaypointItemList<T>* List, int32_t (IWaypointManager::*ManagerCount)() const,
                     T* (IWaypointManager::*ManagerItem)(int32_t) const,
                     int32_t (IWaypointDatabase::*DatabaseCount)() const,
                     T* (IWaypointDatabase::*DatabaseItem)(int32_t) const) const;
  QString ProximityText(const IWaypoint* Waypoint) const;
  QString ProximityCaption() const;
  void PaintBoxCollapsePaint(QPainter& Painter);

  IWaypointManager* FSourceManager;
  IWaypointDatabase* FSourceDatabase;
  IWaypointDatabase* FReferenceDatabase;
  QString FReferenceCaption;
  int FMode;
  int FDistanceUnit;
  unsigned FPages = 0;
  bool FFilterVisible = true;
  bool FFilterHot = false;
  bool FFilterPressed = false;
  QTabWidget* FPageControl = nullptr;
  TDataSelectPage FPage[4];
  TFrameDataSelectItems* FPickers[4] = {};
  TFrameDataFilter* FFilter = nullptr;
  QWidget* FPanelFilter = nullptr;
  TPaintBoxEx* FPaintBoxCollapse = nullptr;
};
