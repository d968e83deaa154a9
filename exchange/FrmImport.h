#pragma once
// The "Import" wizard: the user picks what to import (a data file, a GPS exchange file, text files
// of waypoints or routes, track files) and from where, and what of it to take; the source is read
// into a private waypoint manager of the wizard's own, and only Finish copies the choice into the
// user data (the shared import step, with its duplicate questions and summary). Pages 0..11 (11
// the first): 0 waypoint data and 1 tracks of a GPX file, 2 waypoint data and 3 other items of a
// data file, 4 one file, 5 a list of files, 6 the text format, 7 route and 8 waypoint properties,
// 9 waypoint and 10 route point selection. Lives inside Execute; UI thread.

#include "FraDataSelectOther.h"
#include "ImportRecords.h"
#include "KvNavGPX.h"
#include "TxtFormatLine.h"

#include "WizardButtons.h"

#include <core/KvForms.h>
#include <kvlib/base/KvObject.h>

#include <QString>
#include <QStringList>

#include <vector>

class INavBackup;
class INavBackupItem;
class IWaypointDatabase;
class IWaypointManager;
class QPushButton;
class QWidget;
class TFrameDataSelect;
class TFrameImportFile;
class TFrameImportFiles;
class TFrameImportFormat;
class TFrameImportPropertiesRoute;
class TFrameImportPropertiesWaypoint;
class TFrameImportSelect;
class TFrameImportType;
class THarvex4NavEnv;

class TFormImport final : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormImport(THarvex4NavEnv* Env);
  ~TFormImport() override;

  static void Execute(THarvex4NavEnv* Env);

  void ButtonNextClick();
  void ButtonPrevClick();
  void SetPage(int Page);

  int Page() const { return FPage; }
  // 1 data file, 2 GPX file, 3 polar files, 4 text waypoints, 5 text routes, 6 track files.
  int Kind() const { return FKind; }
  IWaypointManager* ImportManager() const { return FImportManager.get(); }
  IWaypointDatabase* ImportDatabase() const { return FImportDatabase; }
  // The private folder (mode 0700, a name of its own) of a GPX file's tracks while the wizard lives.
  const QString& GPXTrackFolder() const { return FGPXTrackFolder; }
  const QStringList& TrackFiles() const { return FTrackFiles; }
  const std::vector<TPointData>& PointRecords() const { return FPointRecords; }
  // The summary of the last import step ("" before one ran).
  const QString& LastSummary() const { return FLastSummary; }

  TFrameImportType* FrameType() const { return FFrameType; }
  TFrameImportFile* FrameFile() const { return FFrameFile; }
  TFrameImportFiles* FrameFiles() const { return FFrameFiles; }
  TFrameImportFormat* FrameFormat() const { return FFrameFormat; }
  TFrameImportPropertiesRoute* FrameRoute() const { return FFrameRoute; }
  TFrameImportPropertiesWaypoint* FrameWaypoint() const { return FFrameWaypoint; }
  TFrameImportSelect* FrameSelect() const { return FFrameSelect; }
  TFrameDataSelect* FrameDataSelect() const { return FFrameData; }
  TFrameDataSelectOther* FrameDataSelectOther() const { return FFrameOther; }
  QPushButton* ButtonPrev() const { return FButtons.Prev; }
  QPushButton* ButtonNext() const { return FButtons.Next; }
  QPushButton* ButtonClose() const { return FButtons.Close; }

 private:
  void ShowFrame(QWidget* Frame);
  QString NextCaption(int Page) const;
  bool HasWaypointData() const;
  bool HasOtherItems() const;
  void ResetImport();
  void ReadDataFile(const QString& FileName);
  void ReadGPXFile(const QString& FileName);
  void FillOtherItems();
  void CollectRecords();
  // Empties the lists of what was chosen (the choice is taken from the frames again).
  void ClearChoice();
  void GetFrameSelections();
  bool ValidGPXChoice();
  bool ValidDataFileChoice();
  void BuildFromText();
  void RunImportStep();

  THarvex4NavEnv* FEnv;
  IWaypointDatabase* FUserDatabase = nullptr;
  IWaypointManager* FUserManager = nullptr;
  TKvPtr<IWaypointManager> FImportManager;
  IWaypointDatabase* FImportDatabase = nullptr;  // the import manager's; never freed here
  TKvPtr<INavBackup> FBackup;
  int FPage = -1;
  int FKind = 0;
  TDataItemList FOfferedCollections, FOfferedLogbooks, FOfferedPolars, FOfferedRouteProfiles,
      FOfferedWaypointProfiles, FOfferedTracks;
  TImportSelection FSelection;
  std::vector<INavBackupItem*> FSelectedCollections, FSelectedLogbooks, FSelectedPolars, FSelectedRouteProfiles,
      FSelectedWaypointProfiles, FSelectedTracks;
  QStringList FPolarFiles, FTrackFiles;
  std::vector<TPointData> FPointRecords;
  TImportRecordCounts FCounts;
  QString FGPXTrackFolder;
  KvNavGPX::TGPXReadReport FGPXReport;  // of the GPX file read last, for the summary
  QString FLastSummary;

  QWidget* FContents = nullptr;
  TFrameDataSelect* FFrameData = nullptr;
  TFrameDataSelectOther* FFrameOther = nullptr;
  TFrameImportFile* FFrameFile = nullptr;
  TFrameImportFiles* FFrameFiles = nullptr;
  TFrameImportFormat* FFrameFormat = nullptr;
  TFrameImportType* FFrameType = nullptr;
  TFrameImportPropertiesRoute* FFrameRoute = nullptr;
  TFrameImportPropertiesWaypoint* FFrameWaypoint = nullptr;
  TFrameImportSelect* FFrameSelect = nullptr;
  TWizardButtons FButtons;
};
