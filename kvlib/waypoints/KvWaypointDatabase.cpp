/*
 * Loads a waypoint database from its SQL store into in-memory lists of types, groups, waypoints
 * and routes, checking every row, and then keeps store and memory in step for single adds, bulk
 * adds, bulk changes and deletions. Each change writes the store first and touches memory only
 * once the write succeeded, so a failed statement leaves the lists as they were. Items leaving a
 * list are marked dead and handed to the graveyard, so the objects outlive their removal. Waypoint
 * lookups by GUID go through a hash index that is rebuilt lazily after removals. Bulk work runs
 * through RunBatch: one transaction with progress reports that can stop and roll back.
 */
#include "KvWaypointObjects.h"

#include "KvWaypointPicture.h"

#include <kvlib/base/KvInternal.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace {

// Noreturn: every failed check in Load ends here, and because Load runs in the constructor, the
// exception leaves the constructor too.
[[noreturn]] void Damaged(const QString& What, const KvString& FileName) {
  throw EWaypointStore(WaypointStoreDamagedText(What, KvToQString(FileName)));
}

// Positions are in radians: latitude must lie within ±π/2 and longitude within ±π, and the height
// only has to be finite. A NaN fails the isfinite checks before the range comparisons.
bool ValidPosition(const TWaypointPosition& P) {
  return std::isfinite(P.Latitude) && std::abs(P.Latitude) <= std::numbers::pi / 2 && std::isfinite(P.Longitude) &&
         std::abs(P.Longitude) <= std::numbers::pi && std::isfinite(P.Height);
}

// Sizes run from 1 to 200 and the style must not exceed WaypointFontStyleMask. The color is not
// checked.
bool ValidFont(const TWaypointLabelFont& F) { return F.Size >= 1 && F.Size <= 200 && F.Style <= WaypointFontStyleMask; }

// A NULL, empty or wrongly sized blob reads as the null GUID. Load rejects that for an item's own
// GUID, but for a waypoint's type column it just means no type.
TGUID GuidColumn(const TSqlRow& R, int Column) {
  const TSqlBlob B = R.Blob(Column);
  return B.Size == 16 ? WpGuidFromBytes(B.Data) : TGUID{};
}

// Reads three consecutive columns: size, style, color. Load reads the three fonts starting at
// columns 9, 12 and 15.
TWaypointLabelFont FontColumns(const TSqlRow& R, int First) {
  return {static_cast<int32_t>(R.Int(First)), static_cast<uint8_t>(R.Int(First + 1)),
          static_cast<uint32_t>(R.Int(First + 2))};
}

// A NULL or empty blob gives an empty array; otherwise the bytes are copied into the QByteArray.
QByteArray BlobColumn(const TSqlRow& R, int Column) {
  const TSqlBlob B = R.Blob(Column);
  return B.Size > 0 ? QByteArray(static_cast<const char*>(B.Data), B.Size) : QByteArray();
}

// Linear search; -1 when nothing matches, and the first match when two items share a GUID.
template <class T>
int32_t IndexOfGuid(const std::vector<std::unique_ptr<T>>& Items, const TGUID& Guid) {
  const auto It = std::find_if(Items.begin(), Items.end(), [&](const auto& I) { return I->FGuid == Guid; });
  return It == Items.end() ? -1 : static_cast<int32_t>(It - Items.begin());
}

// Names are compared byte for byte, so case counts. Index is left untouched when nothing matches.
template <class T>
bool IndexOfName(const std::vector<std::unique_ptr<T>>& Items, KvStrView Name, int32_t& Index) {
  const auto It =
      std::find_if(Items.begin(), Items.end(), [&](const auto& I) { return I->GetName()->View() == Name.View(); });
  if (It == Items.end()) return false;
  Index = static_cast<int32_t>(It - Items.begin());
  return true;
}

// Any index outside the list, negative ones included, gives nullptr instead of reaching past the
// vector.
template <class T>
T* At(const std::vector<std::unique_ptr<T>>& Items, int32_t Index) {
  return Index >= 0 && static_cast<size_t>(Index) < Items.size() ? Items[static_cast<size_t>(Index)].get() : nullptr;
}

// The number of a name that is Prefix followed by digits only; -1 otherwise.
int64_t NumberAfterPrefix(std::string_view Name, std::string_view Prefix) {
  // The name must be longer than the prefix, start with it, and have at most 18 characters after
  // it so the sum fits in int64_t. With prefix "WP": "WP12" gives 12, "WP007" gives 7, "WP" and
  // "WP1a" give -1.
  if (Name.size() <= Prefix.size() || Name.size() - Prefix.size() > 18 || Name.substr(0, Prefix.size()) != Prefix)
    return -1;
  int64_t N = 0;
  for (char C : Name.substr(Prefix.size())) {
    if (C < '0' || C > '9') return -1;
    N = N * 10 + (C - '0');
  }
  return N;
}

}  // namespace

// Fills Error with the localized read-only message, naming the database.
void WpSetReadOnlyDatabaseError(IKvError*& Error, const KvString& Name) {
  KvSetError(Error,
             KvLangText({"The waypoint database \"%1\" is read-only.", "De waypointdatabase \"%1\" is alleen-lezen.",
                         "Die Wegpunktdatenbank \"%1\" ist schreibgeschützt.",
                         "La base de données des waypoints \"%1\" est en lecture seule.",
                         "La base de datos de waypoints \"%1\" es de solo lectura.",
                         "Il database dei waypoint \"%1\" è di sola lettura.",
                         "Waypointdatabasen \"%1\" er skrivebeskyttet.", "Waypointdatabasen \"%1\" är skrivskyddad."})
                 .arg(KvToQString(Name)));
}

// Only the read-only bit of the stored flags is kept. Load runs last, after the meta data, and any
// damaged row throws out of the constructor.
TWpDatabase::TWpDatabase(TWpManager* Manager, std::unique_ptr<TWaypointStore> Store, QString FileName)
    : FManager(Manager), FStore(std::move(Store)) {
  FFileName.Assign(FileName.toStdString());
  const TWaypointStoreMeta Meta = FStore->ReadMeta();
  FName.Assign(Meta.Name);
  FGuid = WpGuidFromBytes(Meta.Guid.data());
  FVersion = Meta.Version;
  FFlags = Meta.Flags & WaypointDatabaseReadOnly;
  Load();
}

TWpDatabase::~TWpDatabase() {
  // Forget reports whether the manager still held this database. DatabaseRemoved goes out only in
  // that case and not while the manager itself is closing. KillAll runs first, so listeners
  // already see every item dead.
  const bool Held = FManager->Forget(this);
  KillAll();
  if (Held && !FManager->Closing()) FManager->Notify({TWaypointChangeKind::DatabaseRemoved, this, nullptr});
}

// Route points are owned by their routes and never go to the graveyard on their own, so they are
// marked dead here before the routes move. The index is dropped because the waypoints it points to
// leave FWaypoints.
void TWpDatabase::KillAll() {
  auto Kill = [&](auto& Items) {
    for (auto& I : Items) {
      I->FDead = true;
      FGraveyard.push_back(std::move(I));
    }
    Items.clear();
  };
  FWaypointIndexValid = false;
  for (auto& R : FRoutes)
    for (auto& P : R->FPoints) P->FDead = true;
  Kill(FWaypoints);
  Kill(FGroups);
  Kill(FTypes);
  Kill(FRoutes);
  WpPurgeLists();
}

// Reads the tables in dependency order: types, then groups, then waypoints, then the members and
// links that refer to them, then routes, then their points. A reference to a row that was not read
// is reported as damage.
void TWpDatabase::Load() {
  TWaypointStore& S = *FStore;
  S.ForEach(
      "SELECT id, guid, name, flags, icon, overlay, draw_overlay, origin_x, origin_y, main_size, main_style, "
      "main_color, sub_size, sub_style, sub_color, light_size, light_style, light_color FROM types ORDER BY id",
      {}, [&](const TSqlRow& R) {
        auto T = std::make_unique<TWpType>(FManager, this);
        T->FId = R.Int(0);
        T->FGuid = GuidColumn(R, 1);
        T->AssignName(std::string(R.Text(2)));
        T->FFlags = static_cast<int32_t>(R.Int(3));
        T->LoadPictures(BlobColumn(R, 4), BlobColumn(R, 5));
        T->FDrawOverlay = R.Int(6) != 0;
        T->FOriginX = static_cast<float>(R.Real(7));
        T->FOriginY = static_cast<float>(R.Real(8));
        for (int F = 0; F < 3; ++F) T->FFonts[F] = FontColumns(R, 9 + 3 * F);
        // A type is damage when its GUID is null, its origin is invalid or any one of its three
        // fonts is invalid.
        if (T->FGuid.IsNull() || !WpOriginValid(T->FOriginX, T->FOriginY) ||
            !std::all_of(std::begin(T->FFonts), std::end(T->FFonts), ValidFont))
          Damaged(QStringLiteral("type %1").arg(T->FId), FFileName);
        FTypes.push_back(std::move(T));
      });
  // Maps group row ids to objects for the members query below.
  std::unordered_map<int64_t, TWpGroup*> Groups;
  S.ForEach("SELECT id, guid, name, flags FROM groups ORDER BY id", {}, [&](const TSqlRow& R) {
    auto G = std::make_unique<TWpGroup>(FManager, this);
    G->FId = R.Int(0);
    G->FGuid = GuidColumn(R, 1);
    G->AssignName(std::string(R.Text(2)));
    G->FFlags = static_cast<int32_t>(R.Int(3));
    if (G->FGuid.IsNull()) Damaged(QStringLiteral("group %1").arg(G->FId), FFileName);
    Groups.emplace(G->FId, G.get());
    FGroups.push_back(std::move(G));
  });
  // Parallel to FWaypoints. Because the query orders by id, it is ascending, which the binary
  // search in WaypointById relies on.
  std::vector<int64_t> Ids;
  S.ForEach(
      "SELECT id, guid, name, flags, latitude, longitude, height, time, comment, proximity, name_position, "
      "light_char, scale, type FROM waypoints ORDER BY id",
      {}, [&](const TSqlRow& R) {
        auto W = std::make_unique<TWpWaypoint>(FManager, this);
        W->FId = R.Int(0);
        W->FGuid = GuidColumn(R, 1);
        W->AssignName(std::string(R.Text(2)));
        W->FFlags = static_cast<int32_t>(R.Int(3));
        W->FPosition = {R.Real(4), R.Real(5), R.Real(6)};
        W->FTime = R.Real(7);
        W->FComment.Assign(R.Text(8));
        W->FProximity = static_cast<float>(R.Real(9));
        W->FNamePosition = static_cast<int32_t>(R.Int(10));
        W->FLightChar.Assign(R.Text(11));
        W->FScale = static_cast<float>(R.Real(12));
        W->FTypeGuid = GuidColumn(R, 13);
        // Beyond a null GUID or a bad position, the time, proximity and scale must be finite, the
        // proximity at least 0, the scale above 0 and the name position a valid index below
        // WaypointNamePositionCount.
        if (W->FGuid.IsNull() || !ValidPosition(W->FPosition) || !std::isfinite(W->FTime) ||
            !std::isfinite(W->FProximity) || W->FProximity < 0 || W->FNamePosition < 0 ||
            W->FNamePosition >= WaypointNamePositionCount || !std::isfinite(W->FScale) || W->FScale <= 0)
          Damaged(QStringLiteral("waypoint %1").arg(W->FId), FFileName);
        Ids.push_back(W->FId);
        FWaypoints.push_back(std::move(W));
      });
  // Waypoints come in the order of their ids: a search in the ids alone finds one quickly.
  const auto WaypointById = [&](int64_t Id) -> TWpWaypoint* {
    const auto It = std::lower_bound(Ids.begin(), Ids.end(), Id);
    return It != Ids.end() && *It == Id ? FWaypoints[static_cast<size_t>(It - Ids.begin())].get() : nullptr;
  };
  // Ordering by grp and then seq gives each group its members in stored order, while each waypoint
  // gets its groups in group id order.
  S.ForEach("SELECT grp, waypoint FROM members ORDER BY grp, seq", {}, [&](const TSqlRow& R) {
    const auto G = Groups.find(R.Int(0));
    TWpWaypoint* W = WaypointById(R.Int(1));
    // Damaged does not return, so G and W are dereferenced only after both were found.
    if (G == Groups.end() || !W) Damaged(QStringLiteral("group member"), FFileName);
    G->second->FMembers.push_back(W);
    W->FGroups.push_back(G->second);
  });
  // Ordering by id keeps each waypoint's links in the order their rows were inserted.
  S.ForEach("SELECT id, waypoint, kind, target FROM links ORDER BY id", {}, [&](const TSqlRow& R) {
    TWpWaypoint* W = WaypointById(R.Int(1));
    if (!W) Damaged(QStringLiteral("link"), FFileName);
    W->FLinks.push_back(TWpLink::Make(R.Int(0), R.Text(2), R.Text(3)));
  });
  std::unordered_map<int64_t, TWpRoute*> Routes;
  S.ForEach("SELECT id, guid, name, flags FROM routes ORDER BY id", {}, [&](const TSqlRow& R) {
    auto Route = std::make_unique<TWpRoute>(FManager, this);
    Route->FId = R.Int(0);
    Route->FGuid = GuidColumn(R, 1);
    Route->AssignName(std::string(R.Text(2)));
    Route->FFlags = static_cast<int32_t>(R.Int(3));
    if (Route->FGuid.IsNull()) Damaged(QStringLiteral("route %1").arg(Route->FId), FFileName);
    Routes.emplace(Route->FId, Route.get());
    FRoutes.push_back(std::move(Route));
  });
  // Ordering by route and then seq lets push_back build each route's points in sequence.
  S.ForEach(
      "SELECT id, route, waypoint, name, latitude, longitude, height, radius, xte_limit FROM route_points "
      "ORDER BY route, seq",
      {}, [&](const TSqlRow& R) {
        const auto Route = Routes.find(R.Int(1));
        if (Route == Routes.end()) Damaged(QStringLiteral("route point"), FFileName);
        auto P = std::make_unique<TWpRoutePoint>(Route->second);
        P->FId = R.Int(0);
        // A NULL waypoint column is a point that stands on its own. A non-NULL id that names no
        // loaded waypoint is damage. The assignment happens inside the condition.
        if (!R.IsNull(2) && !(P->FWaypoint = WaypointById(R.Int(2)))) Damaged(QStringLiteral("route point"), FFileName);
        P->FName.Assign(R.Text(3));
        P->FPosition = {R.Real(4), R.Real(5), R.Real(6)};
        P->FRadius = static_cast<float>(R.Real(7));
        P->FXTELimit = R.Real(8);
        if (!ValidPosition(P->FPosition) || !std::isfinite(P->FRadius) || P->FRadius <= 0 ||
            !std::isfinite(P->FXTELimit) || P->FXTELimit < 0)
          Damaged(QStringLiteral("route point %1").arg(P->FId), FFileName);
        Route->second->FPoints.push_back(std::move(P));
      });
}

// Used before many inserts: room in the list, and an index built or grown with room for Count
// more, so the inserts that follow do not rehash it.
void TWpDatabase::ReserveWaypoints(size_t Count) {
  FWaypoints.reserve(FWaypoints.size() + Count);
  BuildWaypointIndex(Count);
}

// Const but writes the index, which therefore must be mutable. A valid index only grows its
// capacity; an invalid one is rebuilt from every waypoint in the list.
void TWpDatabase::BuildWaypointIndex(size_t Room) const {
  if (FWaypointIndexValid) {
    FWaypointIndex.reserve(FWaypointIndex.size() + static_cast<qsizetype>(Room));
    return;
  }
  FWaypointIndex.clear();
  FWaypointIndex.reserve(static_cast<qsizetype>(FWaypoints.size() + Room));
  for (const auto& W : FWaypoints) FWaypointIndex.insert(W->FGuid, W.get());
  FWaypointIndexValid = true;
}

TWpWaypoint* TWpDatabase::WaypointByGuid(const TGUID& Guid) const {
  // The index is built lazily on the first lookup after an invalidation. An unknown GUID gives
  // nullptr.
  if (!FWaypointIndexValid) BuildWaypointIndex(0);
  return FWaypointIndex.value(Guid, nullptr);
}

IWaypointManager* TWpDatabase::GetManager() const { return FManager; }

// Id 0 marks a link whose row does not exist yet, as in the waypoint values built for a copy.
std::unique_ptr<TWpLink> TWpLink::Make(int64_t Id, std::string_view Kind, std::string_view Target) {
  auto L = std::make_unique<TWpLink>();
  L->FId = Id;
  L->FKind.Assign(Kind);
  L->FTarget.Assign(Target);
  return L;
}

void TWpDatabase::SetName(KvStrView Name, int32_t Flags, IKvError*& Error) {
  // The name is cut by WpCutName, and only the read-only bit of Flags is kept. Memory changes only
  // after the transaction, and Changed fires only when Run reports success.
  const std::string N = WpCutName(Name);
  const int32_t F = Flags & WaypointDatabaseReadOnly;
  if (Run(Error, [&] {
        Store().Transaction([&] {
          Store().Exec("UPDATE meta SET value = ? WHERE name = 'name'", {std::string_view(N)});
          Store().Exec("UPDATE meta SET value = ? WHERE name = 'flags'", {int64_t(F)});
        });
        FName.Assign(N);
        FFlags = F;
      }))
    Changed(TWaypointChangeKind::DatabaseChanged, nullptr);
}

IWaypoint* TWpDatabase::GetWaypoint(int32_t Index) const { return At(FWaypoints, Index); }
IWaypointGroup* TWpDatabase::GetGroup(int32_t Index) const { return At(FGroups, Index); }
IWaypointType* TWpDatabase::GetType(int32_t Index) const { return At(FTypes, Index); }
IWaypointRoute* TWpDatabase::GetRoute(int32_t Index) const { return At(FRoutes, Index); }
int32_t TWpDatabase::FindWaypointByGUID(const TGUID& Guid) const {
  // The hash answers quickly whether the GUID exists; only then is the linear search run to find
  // its position.
  return WaypointByGuid(Guid) ? IndexOfGuid(FWaypoints, Guid) : -1;
}
int32_t TWpDatabase::FindGroupByGUID(const TGUID& Guid) const { return IndexOfGuid(FGroups, Guid); }
int32_t TWpDatabase::FindTypeByGUID(const TGUID& Guid) const { return IndexOfGuid(FTypes, Guid); }
int32_t TWpDatabase::FindRouteByGUID(const TGUID& Guid) const { return IndexOfGuid(FRoutes, Guid); }

bool TWpDatabase::FindGroupByName(KvStrView Name, int32_t& Index) const { return IndexOfName(FGroups, Name, Index); }
bool TWpDatabase::FindTypeByName(KvStrView Name, int32_t& Index) const { return IndexOfName(FTypes, Name, Index); }

TWpType* TWpDatabase::TypeByGuid(const TGUID& Guid) const {
  const int32_t I = IndexOfGuid(FTypes, Guid);
  return I < 0 ? nullptr : FTypes[static_cast<size_t>(I)].get();
}

// Every change marks the database modified. While updating, the notice waits: FUpdateChanged
// records it and the manager is invalidated. Otherwise a listener may destroy this database during
// Notify. The weak_ptr copy outlives that, and a false return tells the caller not to touch any
// member afterwards.
bool TWpDatabase::Changed(TWaypointChangeKind Kind, IWaypointItem* Item) {
  FModified = true;
  if (FUpdating) {
    FUpdateChanged = true;
    FManager->Invalidate();
    return true;
  }
  const std::weak_ptr<int> Alive = FAlive;
  FManager->Notify({Kind, this, Item});
  return !Alive.expired();
}

// Begin calls are not counted, so one End finishes however many Begins came before. Changes
// collected in between produce a single DatabaseChanged.
void TWpDatabase::SetUpdating(int32_t Mode) {
  if (Mode == WaypointUpdateBegin) {
    FUpdating = true;
  } else if (Mode == WaypointUpdateEnd && FUpdating) {
    FUpdating = false;
    if (FUpdateChanged) {
      FUpdateChanged = false;
      FManager->Notify({TWaypointChangeKind::DatabaseChanged, this, nullptr});
    }
  }
}

// The next number is cached and recomputed only while it is 0 (never computed, or reset by Clear)
// or after the prefix changed. With names WP3, WP12 and Foo under prefix "WP", Max is 12, this
// call returns "WP13" and the next one "WP14". With no matching name Max stays 0, giving "WP1".
std::string TWpDatabase::NextWaypointName() {
  const std::string Prefix(GetWaypointNamePrefix()->View());
  if (FNextNumber == 0 || Prefix != FNumberPrefix) {
    int64_t Max = 0;
    for (const auto& W : FWaypoints) Max = std::max(Max, NumberAfterPrefix(W->GetName()->View(), Prefix));
    FNumberPrefix = Prefix;
    FNextNumber = Max + 1;
  }
  return Prefix + std::to_string(FNextNumber++);
}

void TWpDatabase::NoteWaypointName(std::string_view Name) {
  // Keeps the cache ahead of names that are added: with next number 14, a new "WP20" raises it to
  // 21. While nothing is cached, nothing is done; the next NextWaypointName scans the list anyway.
  if (FNextNumber == 0) return;
  const int64_t N = NumberAfterPrefix(Name, FNumberPrefix);
  if (N >= FNextNumber) FNextNumber = N + 1;
}

// ---- adding -----------------------------------------------------------------------------------

void TWpDatabase::StoreWaypointValues(const TWpWaypoint& W) {
  // Both GUIDs go out as 16-byte blobs, except that a null type GUID is written as SQL NULL, so an
  // untyped waypoint reads back through GuidColumn as null.
  const auto Guid = WpGuidBytes(W.FGuid);
  const auto Type = WpGuidBytes(W.FTypeGuid);
  // A new row (FId 0) takes the next id; a waiting one the id it was given.
  FStore->Exec(
      "INSERT INTO waypoints(id, guid, name, flags, latitude, longitude, height, time, comment, proximity, "
      "name_position, light_char, scale, type) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {W.FId > 0 ? TSqlValue(W.FId) : TSqlValue(), TSqlBlob{Guid.data(), 16}, W.GetName()->View(), int64_t(W.FFlags),
       W.FPosition.Latitude, W.FPosition.Longitude, W.FPosition.Height, W.FTime, W.FComment.View(),
       double(W.FProximity), int64_t(W.FNamePosition), W.FLightChar.View(), double(W.FScale),
       W.FTypeGuid.IsNull() ? TSqlValue() : TSqlValue(TSqlBlob{Type.data(), 16})});
}

// The highest seq in the group, or 0 for an empty group; new members are numbered from it plus
// one.
int64_t TWpDatabase::LastMemberNumber(int64_t GroupId) {
  int64_t Last = 0;
  Store().ForEach("SELECT coalesce(max(seq), 0) FROM members WHERE grp = ?", {GroupId},
                  [&](const TSqlRow& R) { Last = R.Int(0); });
  return Last;
}

// The waiting rows are moved out before writing and moved back if the write fails. Each row
// carries the id AddWaypoints gave it, and all of them go out in one transaction together with
// their memberships.
void TWpDatabase::WriteUnwritten() {
  std::vector<TUnwritten> Rows;
  Rows.swap(FUnwritten);
  try {
    FStore->Transaction([&] {
      // The last member number of each group joined, looked up once.
      std::unordered_map<int64_t, int64_t> LastMember;
      for (const TUnwritten& R : Rows) {
        StoreWaypointValues(*R.Waypoint);
        if (!R.Group) continue;
        // The first row for a group reads that group's last seq from the store once; every later
        // row of the same group counts on locally.
        const auto [It, First] = LastMember.try_emplace(R.Group->FId, 0);
        if (First) It->second = LastMemberNumber(R.Group->FId);
        FStore->Exec("INSERT INTO members(grp, waypoint, seq) VALUES(?, ?, ?)",
                     {R.Group->FId, R.Waypoint->FId, ++It->second});
      }
    });
  } catch (...) {
    // Still waiting: the next use of the store tries again, and fails the same way.
    Rows.swap(FUnwritten);
    throw;
  }
}

// The row and its links go into one transaction before any object is built. Link ids pair up by
// index with Values.FLinks. A stored Values.FId of 0 lets the store choose the id.
TWpWaypoint* TWpDatabase::InsertWaypoint(const TWpWaypoint& Values) {
  int64_t Id = 0;
  std::vector<int64_t> LinkIds;
  Store().Transaction([&] {
    StoreWaypointValues(Values);
    // Read right after the waypoint row is inserted, before the link inserts change the last
    // insert id.
    Id = Store().LastInsertId();
    for (const auto& L : Values.FLinks) {
      Store().Exec("INSERT INTO links(waypoint, kind, target) VALUES(?, ?, ?)",
                   {Id, L->FKind.View(), L->FTarget.View()});
      LinkIds.push_back(Store().LastInsertId());
    }
  });
  auto W = std::make_unique<TWpWaypoint>(FManager, this);
  W->FId = Id;
  W->FGuid = Values.FGuid;
  W->AssignName(std::string(Values.GetName()->View()));
  W->FFlags = Values.FFlags;
  W->FPosition = Values.FPosition;
  W->FTime = Values.FTime;
  W->FComment.Assign(Values.FComment.View());
  W->FProximity = Values.FProximity;
  W->FNamePosition = Values.FNamePosition;
  W->FLightChar.Assign(Values.FLightChar.View());
  W->FScale = Values.FScale;
  W->FTypeGuid = Values.FTypeGuid;
  for (size_t I = 0; I < LinkIds.size(); ++I)
    W->FLinks.push_back(TWpLink::Make(LinkIds[I], Values.FLinks[I]->FKind.View(), Values.FLinks[I]->FTarget.View()));
  TWpWaypoint* Added = W.get();
  // With FLater present the new waypoint waits there; otherwise it joins the list now. Either way
  // the returned pointer stays owned.
  if (FLater)
    FLater->Waypoints.push_back(std::move(W));
  else
    JoinWaypoint(std::move(W));
  return Added;
}

void TWpDatabase::JoinWaypoint(std::unique_ptr<TWpWaypoint> Waypoint) {
  // The name moves the numbering forward, and an invalid index is left for the next lookup to
  // rebuild.
  NoteWaypointName(Waypoint->GetName()->View());
  if (FWaypointIndexValid) FWaypointIndex.emplace(Waypoint->FGuid, Waypoint.get());
  FWaypoints.push_back(std::move(Waypoint));
}

void TWpDatabase::JoinMember(TWpGroup* Group, TWpWaypoint* Waypoint) {
  // Both sides of the membership are updated together, as Load does.
  Group->FMembers.push_back(Waypoint);
  Waypoint->FGroups.push_back(Group);
}

namespace {

// The in-memory part of a new item whose row was just inserted: id, GUID, name and flags.
template <class T>
T* Append(TWpDatabase& D, std::vector<std::unique_ptr<T>>& Items, std::unique_ptr<T> Item, int64_t Id,
          const TGUID& Guid, std::string Name, int32_t Flags) {
  Item->FId = Id;
  Item->FGuid = Guid;
  Item->AssignName(std::move(Name));
  Item->FFlags = Flags;
  T* Added = Item.get();
  // The item moves into a shared_ptr so the lambda stays copyable while it owns it. The returned
  // pointer is usable before the item reaches Items.
  D.Later([&Items, Held = std::make_shared<std::unique_ptr<T>>(std::move(Item))] {
    Items.push_back(std::move(*Held));
  });
  return Added;
}

}  // namespace

TWpGroup* TWpDatabase::InsertGroup(const TGUID& Guid, std::string Name, int32_t Flags) {
  const auto Bytes = WpGuidBytes(Guid);
  // Row first; the id for the new object comes from LastInsertId right after it.
  Store().Exec("INSERT INTO groups(guid, name, flags) VALUES(?, ?, ?)",
               {TSqlBlob{Bytes.data(), 16}, std::string_view(Name), int64_t(Flags)});
  return Append(*this, FGroups, std::make_unique<TWpGroup>(FManager, this), Store().LastInsertId(), Guid,
                std::move(Name), Flags);
}

TWpType* TWpDatabase::InsertType(const TGUID& Guid, std::string Name, int32_t Flags, const TWpType& Look) {
  const auto Bytes = WpGuidBytes(Guid);
  const TWaypointLabelFont* F = Look.FFonts;
  // Pictures go through WpPictureValue. The look is copied onto the new object, and Append then
  // sets its id, GUID, name and flags.
  Store().Exec(
      "INSERT INTO types(guid, name, flags, icon, overlay, draw_overlay, origin_x, origin_y, main_size, "
      "main_style, main_color, sub_size, sub_style, sub_color, light_size, light_style, light_color) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {TSqlBlob{Bytes.data(), 16}, std::string_view(Name), int64_t(Flags), WpPictureValue(Look.FIconPng),
       WpPictureValue(Look.FOverlayPng), int64_t(Look.FDrawOverlay), double(Look.FOriginX), double(Look.FOriginY),
       int64_t(F[0].Size), int64_t(F[0].Style), int64_t(F[0].Color), int64_t(F[1].Size), int64_t(F[1].Style),
       int64_t(F[1].Color), int64_t(F[2].Size), int64_t(F[2].Style), int64_t(F[2].Color)});
  auto T = std::make_unique<TWpType>(FManager, this);
  T->AssignLook(Look);
  return Append(*this, FTypes, std::move(T), Store().LastInsertId(), Guid, std::move(Name), Flags);
}

TWpRoute* TWpDatabase::InsertRoute(const TGUID& Guid, std::string Name, int32_t Flags) {
  const auto Bytes = WpGuidBytes(Guid);
  Store().Exec("INSERT INTO routes(guid, name, flags) VALUES(?, ?, ?)",
               {TSqlBlob{Bytes.data(), 16}, std::string_view(Name), int64_t(Flags)});
  return Append(*this, FRoutes, std::make_unique<TWpRoute>(FManager, this), Store().LastInsertId(), Guid,
                std::move(Name), Flags);
}

void TWpDatabase::InsertMember(TWpGroup* Group, TWpWaypoint* Waypoint) {
  // With FLastMember each group's seq is counted locally after one lookup. Without it, one
  // statement computes max(seq)+1 itself, reusing parameters ?1 and ?2.
  if (FLastMember) {
    // Inside one transaction only these inserts change the members: each group's last number is
    // looked up once.
    const auto [It, First] = FLastMember->try_emplace(Group->FId, 0);
    if (First) It->second = LastMemberNumber(Group->FId);
    Store().Exec("INSERT INTO members(grp, waypoint, seq) VALUES(?, ?, ?)",
                 {Group->FId, Waypoint->FId, It->second + 1});
    ++It->second;
  } else {
    Store().Exec(
        "INSERT INTO members(grp, waypoint, seq) VALUES(?1, ?2, (SELECT coalesce(max(seq), 0) + 1 FROM members "
        "WHERE grp = ?1))",
        {Group->FId, Waypoint->FId});
  }
  if (FLater)
    FLater->Members.emplace_back(Group, Waypoint);
  else
    JoinMember(Group, Waypoint);
}

TWpRoutePoint* TWpDatabase::InsertRoutePoint(TWpRoute* Route, int32_t Index, const TWpRoutePoint& V) {
  Store().Transaction([&] {
    // Points at Index and after move up one seq to make room, then the new one is stored at Index.
    // Index must lie between 0 and the number of points, as the vector insert below requires.
    Store().Exec("UPDATE route_points SET seq = seq + 1 WHERE route = ? AND seq >= ?", {Route->FId, int64_t(Index)});
    Store().Exec(
        "INSERT INTO route_points(route, seq, waypoint, name, latitude, longitude, height, radius, xte_limit) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Route->FId, int64_t(Index), V.FWaypoint ? TSqlValue(V.FWaypoint->FId) : TSqlValue(), V.FName.View(),
         V.FPosition.Latitude, V.FPosition.Longitude, V.FPosition.Height, double(V.FRadius), V.FXTELimit});
  });
  auto P = std::make_unique<TWpRoutePoint>(Route);
  // The last insert in the transaction was the point's row, so this is its id.
  P->FId = Store().LastInsertId();
  P->FWaypoint = V.FWaypoint;
  P->FName.Assign(V.FName.View());
  P->FPosition = V.FPosition;
  P->FRadius = V.FRadius;
  P->FXTELimit = V.FXTELimit;
  Route->FPoints.insert(Route->FPoints.begin() + Index, std::move(P));
  return Route->FPoints[static_cast<size_t>(Index)].get();
}

void TWpDatabase::ReplaceRoutePoints(TWpRoute* Route, const std::vector<TWpRoutePoint>& Points) {
  std::vector<int64_t> Ids;
  // All old rows are deleted and the new points are stored with seq 0..n-1, their ids collected in
  // order.
  Store().Transaction([&] {
    Store().Exec("DELETE FROM route_points WHERE route = ?", {Route->FId});
    for (size_t I = 0; I < Points.size(); ++I) {
      const TWpRoutePoint& V = Points[I];
      Store().Exec(
          "INSERT INTO route_points(route, seq, waypoint, name, latitude, longitude, height, radius, "
          "xte_limit) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {Route->FId, int64_t(I), V.FWaypoint ? TSqlValue(V.FWaypoint->FId) : TSqlValue(), V.FName.View(),
           V.FPosition.Latitude, V.FPosition.Longitude, V.FPosition.Height, double(V.FRadius), V.FXTELimit});
      Ids.push_back(Store().LastInsertId());
    }
  });
  auto Fresh = std::make_shared<std::vector<std::unique_ptr<TWpRoutePoint>>>();
  for (size_t I = 0; I < Points.size(); ++I) {
    auto P = std::make_unique<TWpRoutePoint>(Route);
    P->FId = Ids[I];
    P->FWaypoint = Points[I].FWaypoint;
    P->FName.Assign(Points[I].FName.View());
    P->FPosition = Points[I].FPosition;
    P->FRadius = Points[I].FRadius;
    P->FXTELimit = Points[I].FXTELimit;
    Fresh->push_back(std::move(P));
  }
  // The new objects are built now but swap in through Later. The old points go to the graveyard as
  // dead objects, so they are not destroyed.
  Later([this, Route, Fresh] {
    for (auto& P : Route->FPoints) BuryPoint(std::move(P));
    Route->FPoints = std::move(*Fresh);
  });
}

template <class T, class F>
T* TWpDatabase::AddItem(IKvError*& Error, F&& Insert) {
  // The read-only check comes before Insert runs, so nothing is stored or named for a refused add.
  if (!AcceptsChanges()) {
    WpSetReadOnlyDatabaseError(Error, FName);
    return nullptr;
  }
  T* Added = nullptr;
  // When Changed returns false, this database is already destroyed: only Error and the return
  // value are touched after that.
  if (Run(Error, [&] { Added = Insert(); }) && !Changed(TWaypointChangeKind::ItemAdded, Added)) {
    // A listener closed the database: the new item went with it.
    KvSetError(Error,
               KvLangText({"The waypoint database was closed.", "De waypointdatabase is gesloten.",
                           "Die Wegpunktdatenbank wurde geschlossen.", "La base de données des waypoints a été fermée.",
                           "La base de datos de waypoints se ha cerrado.", "Il database dei waypoint è stato chiuso.",
                           "Waypointdatabasen er blevet lukket.", "Waypointdatabasen har stängts."}));
    return nullptr;
  }
  return Added;
}

IWaypoint* TWpDatabase::AddWaypoint(const TWaypointPosition& Position, IWaypointType* Type, IKvError*& Error) {
  TWpWaypoint Values(FManager, this);
  Values.FPosition = Position;
  if (!WpCheckPosition(Values.FPosition, Error) || !WpTypeGuid(FManager, Type, Values.FTypeGuid, Error)) return nullptr;
  Values.FGuid = KvCreateGUID();
  // The name is taken inside the insert, so a read-only database refuses before a number is used
  // up.
  return AddItem<TWpWaypoint>(Error, [&] {
    Values.AssignName(NextWaypointName());
    return InsertWaypoint(Values);
  });
}

namespace {

// The group a new waypoint of Database joins as TWpGroup::AddWaypoint would let it: nullptr for
// none and for the default group; nullptr with Error for a group that refuses it.
TWpGroup* JoinableGroup(const TWpDatabase* Database, IWaypointGroup* Group, IKvError*& Error) {
  if (!Group) return nullptr;
  auto* G = dynamic_cast<TWpGroup*>(Group);
  // The ungrouped group means no membership and sets no error. A group of another kind or another
  // database sets the foreign error, and MayChange may refuse the rest.
  if (G && G->IsUngrouped()) return nullptr;
  if (!G || G->Db() != Database) {
    WpSetForeignError(Error, TWaypointItemKind::Waypoint);
    return nullptr;
  }
  return G->MayChange(Error) ? G : nullptr;
}

}  // namespace

void TWpDatabase::AddWaypoints(const TNewWaypoint* Waypoints, int32_t Count, IWaypointList* Added, IKvError*& Error) {
  if (!AcceptsChanges()) return WpSetReadOnlyDatabaseError(Error, FName);
  struct TNew {
    std::unique_ptr<TWpWaypoint> Waypoint;
    TWpGroup* Group = nullptr;
  };
  // Checked first, in the order the single changes check: nothing is stored before all is known.
  std::vector<TNew> New;
  New.reserve(static_cast<size_t>(std::max(Count, 0)));
  // Holds the first refusal. The loop stops there, and the refusal is handed to Error only at the
  // end, after the waypoints gathered before it were added.
  IKvError* Refused = nullptr;
  for (int32_t I = 0; I < Count && !Refused; ++I) {
    const TNewWaypoint& N = Waypoints[I];
    TWaypointPosition Position = N.Position;
    TGUID Type;
    if (!WpCheckPosition(Position, Refused) || !WpTypeGuid(FManager, N.Type, Type, Refused)) break;
    TNew& Item = New.emplace_back();
    Item.Waypoint = std::make_unique<TWpWaypoint>(FManager, this);
    TWpWaypoint& W = *Item.Waypoint;
    W.FGuid = KvCreateGUID();
    W.FPosition = Position;
    W.FTypeGuid = Type;
    W.AssignName(WpCutName(N.Name));
    W.FComment.Assign(N.Comment);
    if (!WpCheckTime(N.Time, Refused)) break;
    W.FTime = N.Time;
    if (!WpCheckProximity(N.Proximity, Refused)) break;
    W.FProximity = N.Proximity;
    Item.Group = JoinableGroup(this, N.Group, Refused);
  }
  if (New.empty()) {
    // Nothing was gathered, so nothing is stored and only a refusal, if any, is passed on.
    if (Refused) Error = Refused;
    return;
  }
  // Never inside a transaction, which may yet roll back: the rows would wait for nothing.
  const bool Wait = FStore->FileName().isEmpty() && !FStore->InTransaction();
  if (Wait && !Run(Error, [&] {
        if (FUnwritten.empty())
          FStore->ForEach("SELECT coalesce(max(id), 0) FROM waypoints", {},
                          [&](const TSqlRow& R) { FLastUnwrittenId = R.Int(0); });
        for (TNew& Item : New) Item.Waypoint->FId = ++FLastUnwrittenId;
      }))
    return;
  // Otherwise every row and membership goes into one transaction, with ids from LastInsertId.
  if (!Wait && !Run(Error, [&] {
        Store().Transaction([&] {
          // The last member number of each group joined, looked up once.
          std::unordered_map<int64_t, int64_t> LastMember;
          for (TNew& Item : New) {
            StoreWaypointValues(*Item.Waypoint);
            Item.Waypoint->FId = Store().LastInsertId();
            if (!Item.Group) continue;
            const auto [It, First] = LastMember.try_emplace(Item.Group->FId, 0);
            if (First) It->second = LastMemberNumber(Item.Group->FId);
            Store().Exec("INSERT INTO members(grp, waypoint, seq) VALUES(?, ?, ?)",
                         {Item.Group->FId, Item.Waypoint->FId, ++It->second});
          }
        });
      }))
    return;
  // Memory as the single adds leave it, names numbered on as they would be.
  FWaypoints.reserve(FWaypoints.size() + New.size());
  // Each waypoint uses up a number from NextWaypointName as a single add would, though it keeps
  // its given name. NoteWaypointName then moves the counter past a given name such as "WP50".
  for (TNew& Item : New) {
    TWpWaypoint* W = Item.Waypoint.get();
    NextWaypointName();
    if (FWaypointIndexValid) FWaypointIndex.emplace(W->FGuid, W);
    FWaypoints.push_back(std::move(Item.Waypoint));
    NoteWaypointName(W->GetName()->View());
    if (Item.Group) {
      Item.Group->FMembers.push_back(W);
      W->FGroups.push_back(Item.Group);
    }
    // A waiting row remembers its group, so WriteUnwritten can store the membership too.
    if (Wait) FUnwritten.push_back({W, Item.Group});
    if (Added) Added->Add(W);
  }
  // One notice covers the whole batch.
  ChangedMany();
  if (Refused) Error = Refused;
}

IWaypointGroup* TWpDatabase::AddGroup(IKvError*& Error) {
  const QString Word = KvLangText({"Group", "Groep", "Gruppe", "Groupe", "Grupo", "Gruppo", "Gruppe", "Grupp"});
  std::string Name;
  int32_t Unused = 0;
  // Name starts empty to force the first try. N counts up from the group count plus one until no
  // group has that name: with "Group 1" and "Group 3" there, "Group 3" is taken and "Group 4" is
  // chosen.
  for (int N = GetGroupCount() + 1; Name.empty() || FindGroupByName(Name, Unused); ++N)
    Name = QStringLiteral("%1 %2").arg(Word).arg(N).toStdString();
  return AddItem<TWpGroup>(Error, [&] { return InsertGroup(KvCreateGUID(), Name, 0); });
}

IWaypointType* TWpDatabase::AddType(const IBmp32* IconPicture, const IBmp32* OverlayPicture, bool DrawOverlay,
                                    float OriginX, float OriginY, const TWaypointLabelFont& MainText,
                                    const TWaypointLabelFont& Subtext, const TWaypointLabelFont& LightChar,
                                    IKvError*& Error) {
  const QImage Icon = WpPictureOf(IconPicture), Overlay = WpPictureOf(OverlayPicture);
  TWpType Look(FManager, this);
  const TWaypointLabelFont Fonts[3] = {MainText, Subtext, LightChar};
  // The fonts are checked in order, then the pictures, then the origin. The first failure returns
  // nullptr with Error set, before anything is stored. The style is masked to
  // WaypointFontStyleMask.
  for (int F = 0; F < 3; ++F) {
    if (!WpCheckFont(Fonts[F], Error)) return nullptr;
    Look.FFonts[F] = {Fonts[F].Size, static_cast<uint8_t>(Fonts[F].Style & WaypointFontStyleMask), Fonts[F].Color};
  }
  if (!WpCheckPicture(Icon, Error) || !WpCheckPicture(Overlay, Error)) return nullptr;
  if (!WpCheckOrigin(OriginX, OriginY, Error)) return nullptr;
  Look.FIcon->AssignImage(Icon);
  Look.FOverlay->AssignImage(Overlay);
  // The PNG encodings are what InsertType writes to the store.
  Look.FIconPng = WpEncodePicture(Icon);
  Look.FOverlayPng = WpEncodePicture(Overlay);
  Look.FDrawOverlay = DrawOverlay;
  Look.FOriginX = OriginX;
  Look.FOriginY = OriginY;
  return AddItem<TWpType>(Error, [&] { return InsertType(KvCreateGUID(), std::string(), 0, Look); });
}

IWaypointRoute* TWpDatabase::AddRoute(IKvError*& Error) {
  // A new route starts with an empty name, flags 0 and no points.
  return AddItem<TWpRoute>(Error, [&] { return InsertRoute(KvCreateGUID(), std::string(), 0); });
}

IWaypointGroup* TWpDatabase::AddGroupLike(const IWaypointGroup* Group, IKvError*& Error) {
  const auto* G = dynamic_cast<const TWpGroup*>(Group);
  if (!G || G->IsUngrouped() || G->FDead) {
    KvSetError(
        Error,
        KvLangText({"There is no waypoint group to copy.", "Er is geen waypointgroep om te kopiëren.",
                    "Es gibt keine Wegpunktgruppe zum Kopieren.", "Il n'y a aucun groupe de waypoints à copier.",
                    "No hay ningún grupo de waypoints para copiar.", "Non c'è alcun gruppo di waypoint da copiare.",
                    "Der er ingen waypointgruppe at kopiere.", "Det finns ingen waypointgrupp att kopiera."}));
    return nullptr;
  }
  // The source's GUID is kept unless this database already has a group with it, so GUIDs stay
  // unique within the database.
  const TGUID Guid = FindGroupByGUID(G->FGuid) < 0 ? G->FGuid : KvCreateGUID();
  return AddItem<TWpGroup>(Error, [&] { return InsertGroup(Guid, std::string(G->GetName()->View()), G->FFlags); });
}

IWaypointType* TWpDatabase::AddTypeLike(const IWaypointType* Type, IKvError*& Error) {
  const auto* T = dynamic_cast<const TWpType*>(Type);
  if (!T || T->FDead) {
    KvSetError(Error,
               KvLangText({"There is no waypoint type to copy.", "Er is geen waypointtype om te kopiëren.",
                           "Es gibt keinen Wegpunkttyp zum Kopieren.", "Il n'y a aucun type de waypoint à copier.",
                           "No hay ningún tipo de waypoint para copiar.", "Non c'è alcun tipo di waypoint da copiare.",
                           "Der er ingen waypointtype at kopiere.", "Det finns ingen waypointtyp att kopiera."}));
    return nullptr;
  }
  // A copy of a default type is an ordinary type that looks like it.
  const TGUID Guid = !T->IsDefault() && FindTypeByGUID(T->FGuid) < 0 ? T->FGuid : KvCreateGUID();
  const int32_t Flags = T->IsDefault() ? 0 : T->FFlags;
  return AddItem<TWpType>(Error, [&] { return InsertType(Guid, std::string(T->GetName()->View()), Flags, *T); });
}

void TWpDatabase::Clear(IKvError*& Error) {
  if (!AcceptsChanges()) return WpSetReadOnlyDatabaseError(Error, FName);
  if (!Run(Error, [&] {
        // Every table is emptied, children first, so the foreign keys have nothing to do; without
        // them each table goes at once instead of row by row with its references looked up.
        Store().Exec("PRAGMA foreign_keys=OFF");
        try {
          EmptyAllTables();
        } catch (...) {
          // Foreign keys are switched back on before the failure is rethrown, so the store never
          // stays without them.
          Store().Exec("PRAGMA foreign_keys=ON");
          throw;
        }
        Store().Exec("PRAGMA foreign_keys=ON");
      }))
    return;
  // Memory is cleared only after the tables are empty. Resetting the number means the next name is
  // computed afresh from an empty list, giving number 1.
  KillAll();
  FNextNumber = 0;
  Changed(TWaypointChangeKind::DatabaseChanged, nullptr);
}

namespace {

// Thrown through a batch's transaction when its progress asks to stop: the transaction rolls back.
struct TBatchStopped {};

// How many items go between two progress reports: often enough for a smooth bar and a window that
// keeps painting, rarely enough that the reports cost nothing against the work.
constexpr size_t BatchProgressStep = 1000;

}  // namespace

// One transaction covers First and every Step. Progress is asked at K = 0, 1000, 2000, …; for 2500
// items also once at the end with 2500 of 2500. A false answer throws TBatchStopped, which is
// caught inside Run's lambda, so Run succeeds while nothing is kept and the result is false
// without an error. Callers change memory only when the result is true.
bool TWpDatabase::RunBatch(size_t Count, TWaypointProgress Progress, void* ProgressData, IKvError*& Error,
                           const std::function<void()>& First, const std::function<void(size_t)>& Step) {
  const auto Total = static_cast<int32_t>(Count);
  bool Stopped = false;
  FBatchRunning = true;
  const bool Stored = Run(Error, [&] {
    try {
      Store().Transaction([&] {
        if (First) First();
        for (size_t K = 0; K < Count; ++K) {
          if (Progress && K % BatchProgressStep == 0 && !Progress(ProgressData, static_cast<int32_t>(K), Total))
            throw TBatchStopped();
          Step(K);
        }
      });
    } catch (const TBatchStopped&) {
      Stopped = true;
    }
  });
  FBatchRunning = false;
  if (!Stored || Stopped) return false;
  if (Progress) Progress(ProgressData, Total, Total);
  return true;
}

int32_t TWpDatabase::DeleteWaypoints(const IWaypointList* Waypoints, TWaypointProgress Progress, void* ProgressData,
                                     IKvError*& Error) {
  if (!AcceptsChanges()) {
    WpSetReadOnlyDatabaseError(Error, FName);
    return 0;
  }
  std::unordered_set<const TWpWaypoint*> Doomed;
  std::vector<TWpWaypoint*> Order;
  for (int32_t K = 0; Waypoints && K < Waypoints->GetCount(); ++K) {
    IWaypoint* Item = Waypoints->GetItem(K);
    if (!Item || Item->IsDeleted() || Item->GetDatabase() != this) continue;
    auto* W = static_cast<TWpWaypoint*>(Item);
    // Read-only waypoints are skipped and not counted; a waypoint listed twice is taken once, in
    // its first place.
    if ((W->FFlags & WpFlagReadOnly) == 0 && Doomed.insert(W).second) Order.push_back(W);
  }
  if (Order.empty()) return 0;
  // Points of routes at these waypoints stay where they were, under their names.
  std::vector<TWpRoutePoint*> Points;
  for (const auto& R : FRoutes)
    for (const auto& P : R->FPoints)
      if (P->FWaypoint && Doomed.contains(P->FWaypoint)) Points.push_back(P.get());
  const auto Unbind = [&] {
    for (TWpRoutePoint* P : Points) {
      // Read while the waypoint still exists: Unbind runs as the batch's first step, before any
      // row is deleted.
      const TWaypointPosition& At = P->FWaypoint->FPosition;
      Store().Exec(
          "UPDATE route_points SET waypoint = NULL, name = ?, latitude = ?, longitude = ?, height = ? WHERE id = ?",
          {P->FWaypoint->GetName()->View(), At.Latitude, At.Longitude, At.Height, P->FId});
    }
  };
  if (!RunBatch(Order.size(), Progress, ProgressData, Error, Unbind,
                [&](size_t K) { Store().Exec("DELETE FROM waypoints WHERE id = ?", {Order[K]->FId}); }))
    return 0;
  // The memory side of Unbind, done only after the store succeeded: the point keeps the waypoint's
  // name and position and then drops the pointer.
  for (TWpRoutePoint* P : Points) {
    P->FName.Assign(P->FWaypoint->GetName()->View());
    P->FPosition = P->FWaypoint->FPosition;
    P->FWaypoint = nullptr;
  }
  const auto IsDoomed = [&](const TWpWaypoint* W) { return Doomed.contains(W); };
  for (const auto& G : FGroups) std::erase_if(G->FMembers, IsDoomed);
  for (TWpWaypoint* W : Order) {
    W->FGroups.clear();
    W->FDead = true;
  }
  // Dead from here on, owned by the graveyard: one pass instead of a search per waypoint.
  FWaypointIndexValid = false;
  FGraveyard.reserve(FGraveyard.size() + Order.size());
  // Each dead waypoint moves to the graveyard, leaving a null unique_ptr behind. The erase below
  // removes those nulls in one pass and keeps the order of the rest.
  for (auto& W : FWaypoints)
    if (W->FDead) FGraveyard.push_back(std::move(W));
  std::erase(FWaypoints, nullptr);
  WpPurgeLists();
  Changed(TWaypointChangeKind::DatabaseChanged, nullptr);
  return static_cast<int32_t>(Order.size());
}

int32_t TWpDatabase::SetGroupMembers(const IWaypointList* Waypoints, IWaypointGroup* Group, bool Join,
                                     TWaypointProgress Progress, void* ProgressData, IKvError*& Error) {
  auto* G = dynamic_cast<TWpGroup*>(Group);
  if (!G || G->Db() != this) {
    WpSetForeignError(Error, TWaypointItemKind::Group);
    return 0;
  }
  // Waypoints already in the wanted state are skipped below, so the count is of actual changes
  // only.
  if (!G->MayChange(Error)) return 0;
  std::unordered_set<const TWpWaypoint*> Chosen;
  std::vector<TWpWaypoint*> Order;
  for (int32_t K = 0; Waypoints && K < Waypoints->GetCount(); ++K) {
    auto* W = dynamic_cast<TWpWaypoint*>(Waypoints->GetItem(K));
    if (!W || W->FDead || W->Db() != this || G->Contains(W) == Join) continue;
    if (Chosen.insert(W).second) Order.push_back(W);
  }
  if (Order.empty()) return 0;
  int64_t Number = 0;
  const auto Start = [&] {
    // Runs inside the batch's transaction, so the last seq is read once and new members number on
    // from it.
    if (Join) Number = LastMemberNumber(G->FId);
  };
  const auto Step = [&](size_t K) {
    if (Join)
      Store().Exec("INSERT INTO members(grp, waypoint, seq) VALUES(?, ?, ?)", {G->FId, Order[K]->FId, ++Number});
    else
      Store().Exec("DELETE FROM members WHERE grp = ? AND waypoint = ?", {G->FId, Order[K]->FId});
  };
  if (!RunBatch(Order.size(), Progress, ProgressData, Error, Start, Step)) return 0;
  if (Join) {
    // Joined waypoints are appended in Order, matching the seq numbers they were given.
    G->FMembers.insert(G->FMembers.end(), Order.begin(), Order.end());
    for (TWpWaypoint* W : Order) W->FGroups.push_back(G);
  } else {
    std::erase_if(G->FMembers, [&](const TWpWaypoint* W) { return Chosen.contains(W); });
    for (TWpWaypoint* W : Order) std::erase(W->FGroups, G);
  }
  Changed(TWaypointChangeKind::DatabaseChanged, nullptr);
  return static_cast<int32_t>(Order.size());
}

int32_t TWpDatabase::SetWaypointValues(const IWaypointList* Waypoints, const TWaypointValues& Values,
                                       TWaypointProgress Progress, void* ProgressData, IKvError*& Error) {
  if (!AcceptsChanges()) {
    WpSetReadOnlyDatabaseError(Error, FName);
    return 0;
  }
  TGUID TypeGuid;
  if ((Values.SetType && !WpTypeGuid(FManager, Values.Type, TypeGuid, Error)) ||
      (Values.SetProximity && !WpCheckProximity(Values.Proximity, Error)) ||
      (Values.SetNamePosition && !WpCheckNamePosition(Values.NamePosition, Error)))
    return 0;
  std::unordered_set<const TWpWaypoint*> Chosen;
  std::vector<TWpWaypoint*> Order;
  for (int32_t K = 0; Waypoints && K < Waypoints->GetCount(); ++K) {
    auto* W = dynamic_cast<TWpWaypoint*>(Waypoints->GetItem(K));
    if (!W || W->Db() != this) continue;
    // One waypoint that MayChange refuses ends the whole call with 0 before anything is written.
    // Items of another kind or another database are skipped without an error.
    if (!W->MayChange(Error)) return 0;
    if (Chosen.insert(W).second) Order.push_back(W);
  }
  if (Order.empty()) return 0;
  const auto TypeBytes = WpGuidBytes(TypeGuid);
  // A null type GUID is written as SQL NULL, as StoreWaypointValues does.
  const TSqlValue Type = TypeGuid.IsNull() ? TSqlValue{} : TSqlValue{TSqlBlob{TypeBytes.data(), 16}};
  // One statement per waypoint whatever is set: the values not set are written back as they are.
  const auto Step = [&](size_t K) {
    const TWpWaypoint& W = *Order[K];
    const auto OldBytes = WpGuidBytes(W.FTypeGuid);
    const TSqlValue OldType = W.FTypeGuid.IsNull() ? TSqlValue{} : TSqlValue{TSqlBlob{OldBytes.data(), 16}};
    Store().Exec(
        "UPDATE waypoints SET type = ?, comment = ?, proximity = ?, name_position = ? WHERE id = ?",
        {Values.SetType ? Type : OldType, Values.SetComment ? std::string_view(Values.Comment) : W.FComment.View(),
         double(Values.SetProximity ? Values.Proximity : W.FProximity),
         int64_t(Values.SetNamePosition ? Values.NamePosition : W.FNamePosition), W.FId});
  };
  if (!RunBatch(Order.size(), Progress, ProgressData, Error, nullptr, Step)) return 0;
  // Only the fields that were set change in memory, matching what the statements wrote.
  for (TWpWaypoint* W : Order) {
    if (Values.SetType) W->FTypeGuid = TypeGuid;
    if (Values.SetComment) W->FComment.Assign(Values.Comment);
    if (Values.SetProximity) W->FProximity = Values.Proximity;
    if (Values.SetNamePosition) W->FNamePosition = Values.NamePosition;
  }
  Changed(TWaypointChangeKind::DatabaseChanged, nullptr);
  return static_cast<int32_t>(Order.size());
}

void TWpDatabase::EmptyAllTables() {
  // One transaction: either every table ends up empty or none has changed.
  Store().Transaction([&] {
    Store().Exec("DELETE FROM route_points");
    Store().Exec("DELETE FROM routes");
    Store().Exec("DELETE FROM members");
    Store().Exec("DELETE FROM links");
    Store().Exec("DELETE FROM waypoints");
    Store().Exec("DELETE FROM groups");
    Store().Exec("DELETE FROM types");
  });
}

void TWpDatabase::SaveToFile(KvStrView FileName, IKvError*& Error) {
  const QString Name = KvToQString(FileName);
  if (!Run(Error, [&] { Store().SaveTo(Name); })) return;
  // Only when the store still reports no file name does the database take the saved file's
  // absolute path as its own file name.
  FModified = false;
  if (Store().FileName().isEmpty()) FFileName.Assign(QFileInfo(Name).absoluteFilePath().toStdString());
}

// ---- burying ----------------------------------------------------------------------------------

namespace {

template <class T>
void MoveToGraveyard(std::vector<std::unique_ptr<T>>& Items, T* Item,
                     std::vector<std::unique_ptr<IKvObject>>& Graveyard) {
  const auto It = std::find_if(Items.begin(), Items.end(), [Item](const auto& I) { return I.get() == Item; });
  // An item not in the list is left as it is and not marked dead. Otherwise it is marked dead,
  // moved to the graveyard, and the remaining items keep their order.
  if (It == Items.end()) return;
  Item->FDead = true;
  Graveyard.push_back(std::move(*It));
  Items.erase(It);
}

}  // namespace

void TWpDatabase::BuryWaypoint(TWpWaypoint* Waypoint) {
  // The index may still hold the buried waypoint, so it is dropped and rebuilt at the next lookup.
  FWaypointIndexValid = false;
  MoveToGraveyard(FWaypoints, Waypoint, FGraveyard);
}
void TWpDatabase::BuryGroup(TWpGroup* Group) { MoveToGraveyard(FGroups, Group, FGraveyard); }
void TWpDatabase::BuryType(TWpType* Type) { MoveToGraveyard(FTypes, Type, FGraveyard); }
void TWpDatabase::BuryRoute(TWpRoute* Route) { MoveToGraveyard(FRoutes, Route, FGraveyard); }

void TWpDatabase::BuryPoint(std::unique_ptr<TWpRoutePoint> Point) {
  // Used for the points ReplaceRoutePoints takes out of a route: they stay alive but dead.
  Point->FDead = true;
  FGraveyard.push_back(std::move(Point));
}
