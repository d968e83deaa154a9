#pragma once
// The "Export" wizard: the user picks the kind of file, the data to take and the destination, and
// the wizard writes a data file, a GPX file, a text file of waypoints, one text file per route or
// copies of track files. It only reads the user's data. Pages 0..9 (9 the first): 0 user data and
// 1 other data for a data file, 2 and 3 for GPX, 4 polar diagrams, 5 tracks, 6 routes, 7
// waypoints, 8 the destination. Finish writes on the UI thread, showing its progress on a page of
// its own with the buttons disabled. Lives inside Execute; UI thread.

#include "FraDataSelectOther.h"

#include "WizardButtons.h"

#include <core/KvForms.h>
#include <kvlib/base/KvObject.h>

#include <QString>
#include <QStringList>

#include <cstdint>

class IKvError;
class ITxtFormatProfile;
class ITxtFormatProfileList;
class IWaypoint;
class IWaypointDatabase;
class IWaypointGroupList;
class IWaypointList;
class IWaypointManager;
class IWaypointRouteList;
class IWaypointRoutePoint;
class IWaypointTypeList;
class IZRC2ChartCollectionList;
class QPushButton;
class QWidget;
class TFrameDataSelect;
class TFrameExportDestination;
class TFrameExportProgress;
class TFrameExportType;
class THarvex4NavEnv;

class TFormExport final : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormExport(THarvex4NavEnv* Env);
  ~TFormExport() override;

  static void Execute(THarvex4NavEnv* Env);

  void ButtonNextClick();
  void ButtonPrevClick();
  void ShowPage(int Page);
  // Ignored while an export runs: the window stays until the files are written.
  void reject() override;

  int Page() const { return FPage; }
  int Kind() const { return FKind; }
  // The completion text of the lists as they are now.
  QString Summary() const;
  TFrameExportType* FrameType() const { return FFrameType; }
  TFrameExportDestination* FrameDestination() const { return FFrameDestination; }
  TFrameDataSelect* FrameDataSelect() const { return FFrameData; }
  TFrameDataSelectOther* FrameDataSelectOther() const { return FFrameOther; }
  TFrameExportProgress* FrameProgress() const { return FFrameProgress; }
  bool Exporting() const { return FExporting; }
  QPushButton* ButtonHelp() const { return FButtons.Help; }
  QPushButton* ButtonPrev() const { return FButtons.Prev; }
  QPushButton* ButtonNext() const { return FButtons.Next; }
  QPushButton* ButtonClose() const { return FButtons.Close; }
  const IWaypointList* Waypoints() const { return FWaypoints.get(); }
  const IWaypointRouteList* Routes() const { return FRoutes.get(); }

 private:
  struct TCounts {
    int Waypoints = 0, Groups = 0, Types = 0, Routes = 0, Collections = 0, Logbooks = 0, Polars = 0,
        RouteProfiles = 0, WaypointProfiles = 0, Tracks = 0;
    bool UserData() const { return Waypoints + Groups + Types + Routes > 0; }
    bool OtherData() const { return Collections + RouteProfiles + WaypointProfiles + Tracks + Logbooks + Polars > 0; }
  };

  void GatherAvailableItems();
  void CountAvailableItems();
  void PlaceFrame(QWidget* Frame);
  void ClearSelection();
  bool ValidateDataSelection();
  bool ValidateGPXSelection();
  void GetFrameSelections();
  // Lists of what the kind does not write are emptied, so the summary tells only what was.
  void KeepWrittenKinds();
  int64_t EstimatedSize() const;
  bool RunExporter();
  // RunExporter on the progress page, the buttons disabled and the cursor busy; all of it back as
  // it was afterwards, also when the exporter fails or throws.
  bool ExportWithProgress();
  void BeginExport();
  void EndExport();
  // Steps of the current kind: items or files where the exporter goes through them one by one.
  int ExportSteps() const;
  // Position steps done: moves the bar and lets the window repaint.
  void Step(int Position);
  bool ExportDataFile();
  bool ExportGPX();
  bool ExportPolarDiagrams();
  bool ExportWaypointText();
  bool ExportRouteTexts();
  bool ExportTracks();
  bool WriteTextFile(const QString& FileName, const QString& Text, int32_t Mode);
  void WaypointLine(const IWaypoint* Waypoint, ITxtFormatProfile* Profile, QString& Line) const;
  void RoutePointLine(const IWaypointRoutePoint* Point, ITxtFormatProfile* Profile, QString& Line) const;

  THarvex4NavEnv* FEnv;
  IWaypointDatabase* FDatabase = nullptr;
  IWaypointManager* FManager = nullptr;
  int FPage = -1;
  int FKind = 0;
  TCounts FCounts;
  TDataItemList FAvailRouteProfiles, FAvailWaypointProfiles, FAvailCollections, FAvailPolars, FAvailTracks,
      FAvailLogbooks;
  TKvPtr<IZRC2ChartCollectionList> FCollections;
  TKvPtr<IWaypointGroupList> FGroups;
  TKvPtr<ITxtFormatProfileList> FRouteProfiles;
  TKvPtr<ITxtFormatProfileList> FWaypointProfiles;
  TKvPtr<IWaypointRouteList> FRoutes;
  TKvPtr<IWaypointTypeList> FTypes;
  TKvPtr<IWaypointList> FWaypoints;
  QStringList FLogbookFiles, FRoutePlanNames, FPolarFiles, FTrackFiles;
  QWidget* FContents = nullptr;
  TFrameExportType* FFrameType = nullptr;
  TFrameDataSelect* FFrameData = nullptr;
  TFrameDataSelectOther* FFrameOther = nullptr;
  TFrameExportDestination* FFrameDestination = nullptr;
  TFrameExportProgress* FFrameProgress = nullptr;
  bool FExporting = false;
  int FStepShown = 0;
  int FStepSize = 1;
  bool FButtonsEnabled[4] = {};
  TWizardButtons FButtons;
};

// The message of a failed write of FileName: disk full (Code 32), access denied (0x10005),
// write-protected (0x10006), otherwise Reason.
QString ExportWriteErrorMessage(const QString& FileName, int32_t Code, const QString& Reason);
// The code of a failed write of FileName: the engine's own, else what the file and its file
// system show now (read-only file or file system, no permission, no free space), else 0.
int32_t ExportWriteErrorCode(const QString& FileName, const IKvError* Error);
