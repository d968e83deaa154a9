/*
 * Turns the records parsed from a text file into items of the import database and lists what it
 * made in a TImportSelection. For routes, consecutive records of one file form one route. For
 * waypoints, TWaypointBuilder queues the selected records and adds them in batches, finding or
 * creating each record's group and type along the way. RenewImportDatabase gives the database to
 * build into.
 */
#include "ImportRecords.h"

#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <kvlib/waypoints/KvWaypoints.h>

namespace {

void Check(IKvError* Error) { RaiseKvError(Error); }

bool IsNone(const TGUID& Guid) { return Guid == TGUID{}; }

void AppendRoute(IWaypointRoute* Route, IWaypointRouteList* Routes) {
  // A route with fewer than two selected points is not listed in the selection.
  if (Route && Route->GetPointCount() > 1) Routes->Add(Route);
}

void BuildRoutes(const std::vector<TPointData>& Records, IWaypointDatabase* Database, IWaypointRouteList* Routes) {
  IWaypointRoute* Route = nullptr;
  QString Previous;
  bool First = true;
  for (const TPointData& R : Records) {
    // A new route starts at the first record and wherever the file name changes (case ignored):
    // files A, A, B give two routes, and A, B, A give three.
    if (First || R.FileName.compare(Previous, Qt::CaseInsensitive) != 0) {
      AppendRoute(Route, Routes);
      IKvError* Error = nullptr;
      Route = Database->AddRoute(Error);
      Check(Error);
      SetWaypointItemName(Route, R.RouteName, Error);
      Check(Error);
      First = false;
    }
    if (R.Selected) {
      IKvError* Error = nullptr;
      IWaypointRoutePoint* Point =
          Route->AddPoint({R.Latitude, R.Longitude, R.Height}, static_cast<float>(R.Radius), Error);
      Check(Error);
      SetRoutePointName(Point, R.Name, Error);
      Check(Error);
    }
    Previous = R.FileName;
  }
  AppendRoute(Route, Routes);
}

class TWaypointBuilder {
 public:
  TWaypointBuilder(IWaypointManager* ImportManager, IWaypointDatabase* Database, const IWaypointDatabase* User,
                   const IWaypointManager* UserManager, TImportSelection& Selection)
      : FImportManager(ImportManager), FDatabase(Database), FUser(User), FUserManager(UserManager),
        FSelection(Selection) {}

  // Waypoints are added many at a time (one by one, each its own transaction, would take seconds
  // for a large file); a group or type is made only after the waypoints before it are in.
  void Add(const TPointData& R) {
    UpdateGroup(R);
    UpdateType(R);
    TNewWaypoint& W = FPending.emplace_back();
    W.Position = {R.Latitude, R.Longitude, R.Height};
    W.Type = FType;
    W.Name = R.Name.toStdString();
    W.Comment = R.SubName.toStdString();
    // -1 means "no proximity column"; only a chosen or read value reaches the waypoint.
    if (R.Proximity > 0) W.Proximity = static_cast<float>(R.Proximity);
    W.Group = FGroup;
    // With 10000 selected records the queue is flushed at 4096 and at 8192; the last 1808 wait for
    // the final Flush.
    if (FPending.size() >= PendingMax) Flush();
  }

  void Flush() {
    if (FPending.empty()) return;
    IKvError* Error = nullptr;
    FDatabase->AddWaypoints(FPending.data(), static_cast<int32_t>(FPending.size()), FSelection.Waypoints.get(), Error);
    // The queue is emptied before the error is checked, so a raised error does not leave these
    // waypoints to be added again.
    FPending.clear();
    Check(Error);
  }

 private:
  static constexpr size_t PendingMax = 4096;

  void UpdateGroup(const TPointData& R) {
    // No group name means no group. Without a GUID, a group of that name already in the import
    // database is reused, so records naming it share one; otherwise a group is made and listed in
    // the selection.
    if (R.GroupName.isEmpty()) {
      FGroup = nullptr;
    } else if (IsNone(R.GroupGUID)) {
      int32_t Index = -1;
      if (FindWaypointGroupByName(FDatabase, R.GroupName, Index)) {
        FGroup = FDatabase->GetGroup(Index);
      } else {
        Flush();
        IKvError* Error = nullptr;
        FGroup = FDatabase->AddGroup(Error);
        Check(Error);
        SetWaypointItemName(FGroup, R.GroupName, Error);
        Check(Error);
        FSelection.Groups->Add(FGroup);
      }
    } else if (!FGroup) {
      const int32_t Index = FUser ? FUser->FindGroupByGUID(R.GroupGUID) : -1;
      if (Index >= 0) {
        Flush();
        IKvError* Error = nullptr;
        FGroup = FDatabase->AddGroupLike(FUser->GetGroup(Index), Error);
        Check(Error);
        FSelection.Groups->Add(FGroup);
      }
    }
  }

  void UpdateType(const TPointData& R) {
    if (R.TypeName.isEmpty()) {
      FType = FImportManager->GetDefaultType();
    } else if (IsNone(R.TypeGUID)) {
      if (R.UseDefaultType) {
        FType = FImportManager->GetDefaultType();
        return;
      }
      int32_t Index = -1;
      if (FindWaypointTypeByName(FDatabase, R.TypeName, Index)) {
        FType = FDatabase->GetType(Index);
      } else {
        Flush();
        IKvError* Error = nullptr;
        // A name not yet in the import database gets a new type copied from the user manager's
        // default type and renamed to that name.
        FType = FDatabase->AddTypeLike(FUserManager->GetDefaultType(), Error);
        Check(Error);
        SetWaypointItemName(FType, R.TypeName, Error);
        Check(Error);
        FSelection.Types->Add(FType);
      }
    } else if (!FType) {
      const int32_t Index = FUser ? FUser->FindTypeByGUID(R.TypeGUID) : -1;
      if (Index >= 0) {
        Flush();
        IKvError* Error = nullptr;
        FType = FDatabase->AddTypeLike(FUser->GetType(Index), Error);
        Check(Error);
        FSelection.Types->Add(FType);
      } else {
        // A GUID the user database does not have falls back to the import manager's default type.
        FType = FImportManager->GetDefaultType();
      }
    }
  }

  IWaypointManager* FImportManager;
  IWaypointDatabase* FDatabase;
  const IWaypointDatabase* FUser;
  const IWaypointManager* FUserManager;
  TImportSelection& FSelection;
  IWaypointGroup* FGroup = nullptr;
  IWaypointType* FType = nullptr;
  std::vector<TNewWaypoint> FPending;
};

}  // namespace

TImportRecordCounts CountImportRecords(const std::vector<TPointData>& Records) {
  // Counts over all records, selected or not; proximity and radius count only when positive, so
  // the -1 of a missing column is left out.
  TImportRecordCounts C;
  for (const TPointData& R : Records) {
    if (!R.GroupName.isEmpty()) ++C.GroupCount;
    if (R.Proximity > 0) ++C.ProximityCount;
    if (R.Radius > 0) ++C.RadiusCount;
    if (!R.TypeName.isEmpty()) ++C.TypeCount;
  }
  return C;
}

TImportSelection::TImportSelection()
    : Groups(WaypointGroupListCreate(0)),
      Waypoints(WaypointListCreate(0)),
      Routes(WaypointRouteListCreate(0)),
      Types(WaypointTypeListCreate(0)) {}

TImportSelection::~TImportSelection() = default;

void TImportSelection::Clear() {
  Groups->Clear();
  Waypoints->Clear();
  Routes->Clear();
  Types->Clear();
}

IWaypointDatabase* RenewImportDatabase(IWaypointManager* ImportManager) {
  // Walks from the last index, so the indexes still to visit stay valid if deleting takes a
  // database out of the manager. Every database of this name is deleted, and then the lookup by
  // name gives the one returned.
  const QString Name = QStringLiteral("Import database");
  for (int32_t I = ImportManager->GetDatabaseCount() - 1; I >= 0; --I)
    if (GetWaypointDatabaseName(ImportManager->GetDatabase(I)) == Name) ImportManager->GetDatabase(I)->Delete();
  return FindWaypointDatabase(ImportManager, Name);
}

void BuildImportFromText(int Kind, const std::vector<TPointData>& Records, IWaypointManager* ImportManager,
                         IWaypointDatabase* ImportDatabase, const IWaypointDatabase* UserDatabase,
                         const IWaypointManager* UserManager, TImportSelection& Selection) {
  Selection.Clear();
  if (Kind == ImportKindTextRoutes) {
    BuildRoutes(Records, ImportDatabase, Selection.Routes.get());
    return;
  }
  TWaypointBuilder Builder(ImportManager, ImportDatabase, UserDatabase, UserManager, Selection);
  for (const TPointData& R : Records)
    if (R.Selected) Builder.Add(R);
  // Adds the waypoints still queued after the last full batch.
  Builder.Flush();
}
