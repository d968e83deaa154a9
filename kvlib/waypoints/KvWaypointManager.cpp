/*
 * Implements the waypoint manager. It owns the databases together with a default group and a
 * default type that belong to none of them, and presents the items of all databases as one index
 * range: the default item at 0, then each database's items in turn. The user database is read
 * either in EndLoad or earlier on a worker thread, whose result EndLoad adopts. Between BeginLoad
 * and EndLoad, changes are gathered into one announcement. Notify passes changes on to the
 * listeners and makes the cached list of ungrouped waypoints stale. The rest answers membership,
 * visibility and proximity queries across all databases.
 */
#include "KvWaypointObjects.h"

#include "KvTrailingNumber.h"
#include "KvWaypointPicture.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/geo/KvGeodesic.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// The default group and type keep their GUIDs from run to run: settings name them.
constexpr TGUID DefaultGroupGuid = {0x6A1C2E57, 0x3B0D, 0x4F4E, {0x9C, 0x55, 0x1E, 0x2A, 0x80, 0x47, 0xD3, 0x10}};
constexpr TGUID DefaultTypeGuid = {0x0F3B7C21, 0x5E9A, 0x4C8D, {0xA2, 0x1B, 0x6D, 0x44, 0x90, 0x3E, 0x7F, 0x02}};

// Metres per radian of latitude, rounded down, so that the quick test never drops a waypoint
// the exact distance would keep.
constexpr double MetresPerRadian = 6335000;

// A function-local static, built on first use and shared by the whole process.
KvString& NamePrefix() {
  static KvString Prefix("WP");
  return Prefix;
}

// Walks the databases and subtracts each one's list size until the index falls inside a list. With
// lists of 3 and 5 items, index 4 becomes 1 in the second database. A negative index or one past
// the total gives nullptr.
template <class T, class F>
T* ManagerWide(const std::vector<std::unique_ptr<TWpDatabase>>& Databases, int32_t Index, F&& Items) {
  if (Index < 0) return nullptr;
  for (const auto& D : Databases) {
    const auto& V = Items(*D);
    if (static_cast<size_t>(Index) < V.size()) return V[static_cast<size_t>(Index)].get();
    Index -= static_cast<int32_t>(V.size());
  }
  return nullptr;
}

// Gives the GUID's position in the same joined range: Base adds up the sizes of the databases
// before the hit. Gives -1 when no database holds the GUID.
template <class F>
int32_t ManagerWideGuid(const std::vector<std::unique_ptr<TWpDatabase>>& Databases, const TGUID& Guid, F&& Items) {
  int32_t Base = 0;
  for (const auto& D : Databases) {
    const auto& V = Items(*D);
    const auto It = std::find_if(V.begin(), V.end(), [&](const auto& I) { return I->FGuid == Guid; });
    if (It != V.end()) return Base + static_cast<int32_t>(It - V.begin());
    Base += static_cast<int32_t>(V.size());
  }
  return -1;
}

// Accessors that let the two helpers above serve every item kind.
const auto GroupsOf = [](const TWpDatabase& D) -> const auto& { return D.FGroups; };
const auto TypesOf = [](const TWpDatabase& D) -> const auto& { return D.FTypes; };
const auto RoutesOf = [](const TWpDatabase& D) -> const auto& { return D.FRoutes; };
const auto WaypointsOf = [](const TWpDatabase& D) -> const auto& { return D.FWaypoints; };

}  // namespace

TWpManager::TWpManager(const TWaypointDrawSettings& Settings, int32_t Kind) : FKind(Kind) {
  FDefaultGroup = std::make_unique<TWpGroup>(this, nullptr);
  FDefaultGroup->FGuid = DefaultGroupGuid;
  FDefaultType = std::make_unique<TWpType>(this, nullptr);
  FDefaultType->FGuid = DefaultTypeGuid;
  TWpType& T = *FDefaultType;
  // The manager keeps copies: callers release their pictures right after.
  if (Settings.Icon) T.FIcon->Assign(*Settings.Icon);
  if (Settings.Overlay) T.FOverlay->Assign(*Settings.Overlay);
  // The encoded bytes are kept beside the pictures, as the stored form of the type's look.
  T.FIconPng = WpEncodePicture(T.FIcon->GetImage());
  T.FOverlayPng = WpEncodePicture(T.FOverlay->GetImage());
  T.FDrawOverlay = Settings.DrawOverlay;
  // A hot spot that fails the check falls back to the origin 0, 0.
  const bool HotSpotValid = WpOriginValid(Settings.HotSpotX, Settings.HotSpotY);
  T.FOriginX = HotSpotValid ? Settings.HotSpotX : 0;
  T.FOriginY = HotSpotValid ? Settings.HotSpotY : 0;
  const TWaypointLabelFont* Fonts[3] = {&Settings.MainText, &Settings.Subtext, &Settings.LightChar};
  // Each font size is clamped into 1..200, so 0 becomes 1 and 500 becomes 200; the style keeps
  // only the bits of WaypointFontStyleMask.
  for (int F = 0; F < 3; ++F)
    T.FFonts[F] = {std::clamp(Fonts[F]->Size, 1, 200), static_cast<uint8_t>(Fonts[F]->Style & WaypointFontStyleMask),
                   Fonts[F]->Color};
  FFontName.Assign(Settings.FontName.View());
}

TWpManager::~TWpManager() {
  // Set first, so that Notify announces nothing while everything is torn down.
  FClosing = true;
  // The worker reads into this manager's items: it ends before they go. Its database was never
  // adopted, and whatever failed in the read matters to nobody now.
  if (FUserRead.valid()) {
    FUserRead.wait();
    FUserRead = {};
  }
  // Each database leaves the vector before it is destroyed, last first, so the Forget its
  // destructor calls finds nothing and releases nothing.
  while (!FDatabases.empty()) {
    std::unique_ptr<TWpDatabase> D = std::move(FDatabases.back());
    FDatabases.pop_back();
    D.reset();
  }
  // The default items die with the manager: marking them dead and purging removes them, with every
  // other dead item, from all live lists.
  FDefaultGroup->FDead = true;
  FDefaultType->FDead = true;
  WpPurgeLists();
}

IWaypointDatabase* TWpManager::GetDatabase(int32_t Index) const {
  return Index >= 0 && Index < GetDatabaseCount() ? FDatabases[static_cast<size_t>(Index)].get() : nullptr;
}

// The returned pointer stays valid while the manager owns the database.
TWpDatabase* TWpManager::Adopt(std::unique_ptr<TWpDatabase> Database) {
  FDatabases.push_back(std::move(Database));
  FUngroupedValid = false;
  Notify({TWaypointChangeKind::DatabaseAdded, FDatabases.back().get(), nullptr});
  return FDatabases.back().get();
}

bool TWpManager::Forget(TWpDatabase* Database) {
  FUngroupedValid = false;
  // The user-database pointer is cleared even when the database is not in the vector.
  if (Database == FUserDatabase) FUserDatabase = nullptr;
  const auto It =
      std::find_if(FDatabases.begin(), FDatabases.end(), [&](const auto& D) { return D.get() == Database; });
  if (It == FDatabases.end()) return false;
  (void)It->release();  // the database is being deleted by its destructor's caller
  FDatabases.erase(It);
  return true;
}

// Gives the first database with that name. Only a private manager makes a missing one, in memory,
// with version 0 and a fresh GUID; other kinds give nullptr.
IWaypointDatabase* TWpManager::FindDatabase(KvStrView Name) {
  for (const auto& D : FDatabases)
    if (D->GetName()->View() == Name.View()) return D.get();
  if (FKind != WaypointManagerPrivate) return nullptr;
  return CreateDatabase(Name, 0, KvCreateGUID());
}

IWaypointDatabase* TWpManager::OpenDatabase(KvStrView FileName, int64_t Position, int32_t Options, IKvError*& Error) {
  // Any option that is not zero is refused, as no options are defined.
  if (Options != 0) {
    KvSetError(Error, QStringLiteral("OpenDatabase: options %1 are not known.").arg(Options));
    return nullptr;
  }
  const QString Name = KvToQString(FileName);
  try {
    return Adopt(std::make_unique<TWpDatabase>(this, TWaypointStore::LoadCopy(Name, Position), Name));
  } catch (const EWaypointStore& E) {
    KvSetError(Error, E.Message());
    return nullptr;
  }
}

IWaypointDatabase* TWpManager::CreateDatabase(KvStrView Name, uint32_t Version, const TGUID& Guid) {
  TWaypointStoreMeta Meta;
  Meta.Name = WpCutName(Name);
  Meta.Guid = WpGuidBytes(Guid);
  Meta.Version = Version;
  try {
    // An empty file name marks a database that lives in memory only.
    return Adopt(std::make_unique<TWpDatabase>(this, TWaypointStore::CreateMemory(Meta), QString()));
  } catch (const EWaypointStore&) {
    return nullptr;  // only when memory runs out
  }
}

// Calls nest: each needs its own EndLoad, and only the outermost one announces.
void TWpManager::BeginLoad(int32_t /*Count: the databases are read at once, no progress to report*/) { ++FLoading; }

std::unique_ptr<TWpDatabase> TWpManager::ReadUserDatabase(const QString& FileName) {
  TWaypointStoreMeta Meta;
  Meta.Name = WaypointUserDatabaseName;
  // A fresh GUID for the metadata handed to OpenFile.
  Meta.Guid = WpGuidBytes(KvCreateGUID());
  // The items only remember their manager here; nothing of it is read or changed.
  return std::make_unique<TWpDatabase>(this, TWaypointStore::OpenFile(FileName, Meta), FileName);
}

bool TWpManager::ReadUserDatabaseAhead(std::function<void()> Done) {
  // Refused for a manager of another kind, once the user database is open, or while a read is
  // already running; true when the read was started.
  if (FKind != WaypointManagerUser || FUserDatabase || FUserRead.valid()) return false;
  const QString FileName = KvUserDataFolder() + u'/' + QLatin1String(WaypointUserDatabaseFile);
  FUserRead = std::async(std::launch::async, [this, FileName, Done = std::move(Done)] {
    // Done is told of a failed read too, which the exception carries to EndLoad.
    struct TTell {
      const std::function<void()>& Done;
      // Runs when the task ends, whether ReadUserDatabase returned or threw.
      ~TTell() {
        if (Done) Done();
      }
    } Tell{Done};
    return ReadUserDatabase(FileName);
  });
  return true;
}

bool TWpManager::UserDatabaseReadDone() const {
  // True when no read is pending or it has finished; it does not block.
  return !FUserRead.valid() || FUserRead.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void TWpManager::EndLoad(IKvError*& Error) {
  // A user manager without its database takes the worker's result, where get() waits for it and
  // rethrows its failure, or else reads the file now on this thread. Write-through starts before
  // adoption. A failure only sets Error, and the load count below still goes down.
  if (FKind == WaypointManagerUser && !FUserDatabase) {
    try {
      std::unique_ptr<TWpDatabase> Database =
          FUserRead.valid() ? FUserRead.get()
                            : ReadUserDatabase(KvUserDataFolder() + u'/' + QLatin1String(WaypointUserDatabaseFile));
      Database->Store().StartWriteThrough();
      FUserDatabase = Adopt(std::move(Database));
    } catch (const EWaypointStore& E) {
      KvSetError(Error, E.Message());
    }
  }
  // The FLoading > 0 test keeps an unmatched EndLoad from going below zero. A DatabaseChanged with
  // no database stands for every change held back.
  if (FLoading > 0 && --FLoading == 0 && FLoadChanged) {
    FLoadChanged = false;
    Notify({TWaypointChangeKind::DatabaseChanged, nullptr, nullptr});
  }
}

// The pictures belong to the default type and are not copied; they live as long as the manager.
void TWpManager::GetDrawSettings(TWaypointDrawSettings& Settings) const {
  const TWpType& T = *FDefaultType;
  Settings.Icon = T.FIcon.get();
  Settings.Overlay = T.FOverlay.get();
  Settings.DrawOverlay = T.FDrawOverlay;
  Settings.HotSpotX = T.FOriginX;
  Settings.HotSpotY = T.FOriginY;
  Settings.FontName = FFontName.View();
  Settings.MainText = T.FFonts[0];
  Settings.Subtext = T.FFonts[1];
  Settings.LightChar = T.FFonts[2];
}

int32_t TWpManager::GetWaypointCount() const {
  int32_t N = 0;
  for (const auto& D : FDatabases) N += D->GetWaypointCount();
  return N;
}

IWaypoint* TWpManager::GetWaypoint(int32_t Index) const {
  return ManagerWide<TWpWaypoint>(FDatabases, Index, WaypointsOf);
}

int32_t TWpManager::GetGroupCount() const {
  // Starts at 1 for the default group, which belongs to no database.
  int32_t N = 1;
  for (const auto& D : FDatabases) N += D->GetGroupCount();
  return N;
}

IWaypointGroup* TWpManager::GetGroup(int32_t Index) const {
  // Index 0 is the default group, and every database group is shifted up by one.
  return Index == 0 ? FDefaultGroup.get() : ManagerWide<TWpGroup>(FDatabases, Index - 1, GroupsOf);
}

int32_t TWpManager::FindGroupByGUID(const TGUID& Guid) const {
  if (Guid == DefaultGroupGuid) return 0;
  const int32_t I = ManagerWideGuid(FDatabases, Guid, GroupsOf);
  // The +1 makes room for the default group at 0.
  return I < 0 ? -1 : I + 1;
}

int32_t TWpManager::GetTypeCount() const {
  // Starts at 1 for the default type, as with the groups.
  int32_t N = 1;
  for (const auto& D : FDatabases) N += D->GetTypeCount();
  return N;
}

IWaypointType* TWpManager::GetType(int32_t Index) const {
  return Index == 0 ? FDefaultType.get() : ManagerWide<TWpType>(FDatabases, Index - 1, TypesOf);
}

int32_t TWpManager::FindTypeByGUID(const TGUID& Guid) const {
  if (Guid == DefaultTypeGuid) return 0;
  const int32_t I = ManagerWideGuid(FDatabases, Guid, TypesOf);
  return I < 0 ? -1 : I + 1;
}

// Routes have no default item, so nothing is shifted here.
int32_t TWpManager::GetRouteCount() const {
  int32_t N = 0;
  for (const auto& D : FDatabases) N += D->GetRouteCount();
  return N;
}

IWaypointRoute* TWpManager::GetRoute(int32_t Index) const { return ManagerWide<TWpRoute>(FDatabases, Index, RoutesOf); }

int32_t TWpManager::FindRouteByGUID(const TGUID& Guid) const { return ManagerWideGuid(FDatabases, Guid, RoutesOf); }

// A null GUID means the default type. Home is searched first, then the other databases in order.
// An unknown GUID also gives the default type, so a waypoint always has a type.
IWaypointType* TWpManager::ResolveType(const TWpDatabase* Home, const TGUID& Guid) const {
  if (Guid.IsNull()) return FDefaultType.get();
  if (Home)
    if (TWpType* T = Home->TypeByGuid(Guid)) return T;
  for (const auto& D : FDatabases)
    if (D.get() != Home)
      if (TWpType* T = D->TypeByGuid(Guid)) return T;
  return FDefaultType.get();
}

const std::vector<IWaypoint*>& TWpManager::Ungrouped() const {
  // Rebuilt only when stale; Adopt, Forget, Notify and Invalidate make it stale.
  if (!FUngroupedValid) {
    FUngrouped.clear();
    for (const auto& D : FDatabases)
      for (const auto& W : D->FWaypoints)
        if (W->FGroups.empty()) FUngrouped.push_back(W.get());
    FUngroupedValid = true;
  }
  return FUngrouped;
}

// The list is always cleared; null Groups leaves it empty. A waypoint with no groups belongs to
// the default group, so Groups = {default} collects exactly the ungrouped waypoints.
void TWpManager::CollectWaypoints(IWaypointList* Waypoints, const IWaypointGroupList* Groups) const {
  if (!Waypoints) return;
  Waypoints->Clear();
  if (!Groups) return;
  std::unordered_set<const IWaypointGroup*> Wanted;
  for (int32_t I = 0; I < Groups->GetCount(); ++I) Wanted.insert(Groups->GetItem(I));
  const bool Ungrouped = Wanted.count(FDefaultGroup.get()) > 0;
  for (const auto& D : FDatabases)
    for (const auto& W : D->FWaypoints) {
      const bool In = W->FGroups.empty() ? Ungrouped
                                         : std::any_of(W->FGroups.begin(), W->FGroups.end(),
                                                       [&](const TWpGroup* G) { return Wanted.count(G) > 0; });
      if (In) Waypoints->Add(W.get());
    }
}

// Each group, the default one included, gets SetVisible telling whether it is listed. Groups left
// out, or every group when Groups is null, get false for Mask.
void TWpManager::SetVisibleGroups(const IWaypointGroupList* Groups, uint16_t Mask) {
  std::unordered_set<const IWaypointGroup*> Visible;
  if (Groups)
    for (int32_t I = 0; I < Groups->GetCount(); ++I) Visible.insert(Groups->GetItem(I));
  FDefaultGroup->SetVisible(Visible.count(FDefaultGroup.get()) > 0, Mask);
  for (const auto& D : FDatabases)
    for (const auto& G : D->FGroups) G->SetVisible(Visible.count(G.get()) > 0, Mask);
}

void TWpManager::SetVisibleWaypoints(const IWaypointList* Waypoints, uint16_t Mask) {
  // The Mask bits are cleared on every waypoint first, so only the listed ones end with them set.
  for (const auto& D : FDatabases)
    for (const auto& W : D->FWaypoints) W->FDrawnMask &= static_cast<uint16_t>(~Mask);
  if (!Waypoints) return;
  for (int32_t I = 0; I < Waypoints->GetCount(); ++I)
    if (auto* W = dynamic_cast<TWpWaypoint*>(Waypoints->GetItem(I)); W && W->Manager() == this) W->FDrawnMask |= Mask;
}

void TWpManager::FindInProximity(const TWaypointPosition& Position, IWaypointList* Waypoints) const {
  if (!Waypoints) return;
  Waypoints->Clear();
  const TGeoPoint Here{Position.Latitude, Position.Longitude};
  for (const auto& D : FDatabases)
    for (const auto& W : D->FWaypoints) {
      // Waypoints without a positive proximity never match.
      if (W->FProximity <= 0) continue;
      // Far north or south of the radius: no geodesic needed.
      if (std::abs(W->FPosition.Latitude - Position.Latitude) * MetresPerRadian > W->FProximity) continue;
      const double Distance = DistAlongGreatCircle(Here, {W->FPosition.Latitude, W->FPosition.Longitude});
      if (Distance <= W->FProximity) Waypoints->Add(W.get());
    }
}

void TWpManager::AddListener(TWaypointChangeListener Listener, void* Data) {
  // A null listener is ignored. The same pair may be added twice and is then called twice.
  if (Listener) FListeners.emplace_back(Listener, Data);
}

void TWpManager::RemoveListener(TWaypointChangeListener Listener, void* Data) {
  // Removes every copy of the pair.
  std::erase(FListeners, std::make_pair(Listener, Data));
}

void TWpManager::Notify(const TWaypointChange& Change) {
  // The cache goes stale even when the announcement is held back or the manager is closing.
  FUngroupedValid = false;
  if (FClosing) return;
  if (FLoading > 0) {
    FLoadChanged = true;
    return;
  }
  // A listener may add or remove listeners: the ones added now hear from the next change on, a
  // removed one is not called again (its data may be gone).
  const auto Listeners = FListeners;
  for (const auto& L : Listeners)
    if (std::find(FListeners.begin(), FListeners.end(), L) != FListeners.end()) L.first(L.second, Change);
}

// The caller owns the new manager.
IWaypointManager* WaypointManagerCreate(const TWaypointDrawSettings& Settings, int32_t Kind) {
  return new TWpManager(Settings, Kind);
}

// The pointer stays valid, and SetWaypointNamePrefix changes what it shows.
const KvString* GetWaypointNamePrefix() { return &NamePrefix(); }

void SetWaypointNamePrefix(KvStrView Prefix) { NamePrefix().Assign(WpCutName(Prefix)); }

int32_t CompareNameByTrailingNumber(const IWaypointItem* Item1, const IWaypointItem* Item2) {
  // A null item sorts before any other: a null first item against a real second gives 0 - 1 = -1,
  // and two nulls give 0.
  if (!Item1 || !Item2) return static_cast<int32_t>(Item1 != nullptr) - static_cast<int32_t>(Item2 != nullptr);
  return StrCompareByTrailingNumber(Item1->GetNameKey(), Item2->GetNameKey());
}
