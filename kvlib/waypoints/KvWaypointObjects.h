#pragma once
// Engine-internal: the objects behind the waypoint interfaces. A database keeps its items in
// memory (in file order) and mirrors every change into its store first: memory changes only
// after the store took the change, so both always agree. Dead items stay in the database's
// graveyard until it goes. UI thread only.

#include "KvWaypointStore.h"
#include "KvWaypoints.h"

#include <kvlib/graphics/KvBmp32.h>

#include <QByteArray>
#include <QHash>

#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TWpDatabase;
class TWpGroup;
class TWpManager;
class TWpRoute;
class TWpType;
class TWpWaypoint;

// The 16 bytes a GUID is stored as (fields big-endian), and back.
std::array<uint8_t, 16> WpGuidBytes(const TGUID& Guid);
TGUID WpGuidFromBytes(const void* Data);
// Name as stored: cut to WaypointNameMaxLength characters.
std::string WpCutName(KvStrView Name);
// Checks a position (latitude within the poles, all finite) and brings its longitude into
// (-π, π]; false with Error.
bool WpCheckPosition(TWaypointPosition& Position, IKvError*& Error);
// The GUID a waypoint of Manager stores for Type (null for nullptr and the default type); false
// with Error for a type of another manager or a dead one.
bool WpTypeGuid(const TWpManager* Manager, IWaypointType* Type, TGUID& Guid, IKvError*& Error);
// Error: a group or type of another database (or manager) was given.
void WpSetForeignError(IKvError*& Error, TWaypointItemKind Kind);
// Checks of a waypoint's time (finite) and proximity (finite, not negative); false with Error.
bool WpCheckTime(TDateTime Time, IKvError*& Error);
bool WpCheckProximity(float Proximity, IKvError*& Error);
// Check of a waypoint's name position (one of the WaypointNamePositionCount); false with Error.
bool WpCheckNamePosition(int32_t Position, IKvError*& Error);
// Error: the database Name accepts no changes.
void WpSetReadOnlyDatabaseError(IKvError*& Error, const KvString& Name);

struct TWpGuidHash {
  size_t operator()(const TGUID& G) const noexcept {
    uint64_t Tail = 0;
    std::memcpy(&Tail, G.D4.data(), sizeof Tail);
    const uint64_t Head = uint64_t(G.D1) << 32 | uint64_t(G.D2) << 16 | G.D3;
    return std::hash<uint64_t>()(Head ^ (Tail * 0x9E3779B97F4A7C15ull));
  }
};

// For QHash, whose buckets take the low bits: Qt's integer hash mixes the high bits into them.
inline size_t qHash(const TGUID& G, size_t Seed = 0) noexcept { return qHash(quint64(TWpGuidHash()(G)), Seed); }

// Flags column bits.
constexpr int32_t WpFlagReadOnly = 1;
constexpr int32_t WpFlagNotExportable = 2;

// The IWaypointItem part shared by all four kinds.
template <class I>
class TWpItem : public I {
 public:
  TWpItem(TWpManager* Manager, TWpDatabase* Database) : FManager(Manager), FDatabase(Database) {}

  const TGUID& GetGUID() const override { return FGuid; }
  const KvString* GetName() const override { return &FName; }
  void SetName(KvStrView Name, IKvError*& Error) override;
  bool IsReadOnly() const override;
  void SetReadOnly(bool ReadOnly, IKvError*& Error) override;
  bool IsExportable() const override;
  void SetExportable(bool Exportable, IKvError*& Error) override;
  IWaypointDatabase* GetDatabase() const override;
  bool IsDeleted() const override { return FDead; }

  TWpManager* Manager() const { return FManager; }
  TWpDatabase* Db() const { return FDatabase; }
  // Refuses (with Error) a change of a dead or read-only item; keepers inside SetUpdating may.
  bool MayChange(IKvError*& Error) const;
  void AssignName(std::string Name);

 private:
  // First of all fields, beside the object's table pointer: sorting many items by name touches
  // only the start of each.
  mutable std::string FNameKey;
  mutable bool FNameKeyValid = false;

 public:
  int64_t FId = 0;
  TGUID FGuid;
  int32_t FFlags = 0;
  bool FDead = false;

 protected:
  // Runs Body, which writes the store first and then memory; announces Kind on success.
  template <class F>
  void Change(IKvError*& Error, F&& Body, TWaypointChangeKind Kind = TWaypointChangeKind::ItemChanged);
  void SetFlag(int32_t Flag, bool On, IKvError*& Error);

 private:
  const std::string& GetNameKey() const override;

  TWpManager* FManager;
  TWpDatabase* FDatabase;
  KvString FName;
};

class TWpLink final : public IWaypointLink {
 public:
  static std::unique_ptr<TWpLink> Make(int64_t Id, std::string_view Kind, std::string_view Target);
  const KvString* GetKind() const override { return &FKind; }
  const KvString* GetTarget() const override { return &FTarget; }

  int64_t FId = 0;
  KvString FKind;
  KvString FTarget;
};

class TWpWaypoint final : public TWpItem<IWaypoint> {
 public:
  using TWpItem::TWpItem;
  TWaypointItemKind GetItemKind() const override { return TWaypointItemKind::Waypoint; }
  void Delete(IKvError*& Error) override;

  double GetLatitude() const override { return FPosition.Latitude; }
  double GetLongitude() const override { return FPosition.Longitude; }
  double GetHeight() const override { return FPosition.Height; }
  TWaypointPosition GetPosition() const override { return FPosition; }
  void SetLatitude(double Latitude, IKvError*& Error) override;
  void SetLongitude(double Longitude, IKvError*& Error) override;
  void SetHeight(double Height, IKvError*& Error) override;
  void SetPosition(const TWaypointPosition& Position, IKvError*& Error) override;
  TDateTime GetTime() const override { return FTime; }
  void SetTime(TDateTime Time, IKvError*& Error) override;
  const KvString* GetComment() const override { return &FComment; }
  void SetComment(KvStrView Comment, IKvError*& Error) override;
  float GetProximity() const override { return FProximity; }
  void SetProximity(float Proximity, IKvError*& Error) override;
  int32_t GetNamePosition() const override { return FNamePosition; }
  void SetNamePosition(int32_t Position, IKvError*& Error) override;
  const KvString* GetLightChar() const override { return &FLightChar; }
  void SetLightChar(KvStrView Text, IKvError*& Error) override;
  float GetScale() const override { return FScale; }
  void SetScale(float Scale, IKvError*& Error) override;
  IWaypointType* GetType() const override;
  void SetType(IWaypointType* Type, IKvError*& Error) override;

  int32_t GetGroupCount() const override { return static_cast<int32_t>(FGroups.size()); }
  IWaypointGroup* GetGroup(int32_t Index) const override;
  void GetGroups(IWaypointGroupList* Groups) const override;
  void GetHiddenGroups(IWaypointGroupList* Groups, uint16_t Mask) const override;
  bool IsVisible(uint16_t Mask) const override;
  bool IsDrawn(uint16_t Mask) const override { return (FDrawnMask & Mask) != 0; }

  int32_t GetLinkCount() const override { return static_cast<int32_t>(FLinks.size()); }
  IWaypointLink* GetLink(int32_t Index) const override;
  IWaypointLink* AddLink(KvStrView Kind, KvStrView Target, IKvError*& Error) override;
  void DeleteLink(int32_t Index, IKvError*& Error) override;

  TWaypointPosition FPosition;
  TDateTime FTime = 0;
  KvString FComment;
  float FProximity = 0;
  int32_t FNamePosition = 0;
  KvString FLightChar;
  float FScale = 1;
  TGUID FTypeGuid;  // null: the default type
  std::vector<TWpGroup*> FGroups;
  std::vector<std::unique_ptr<TWpLink>> FLinks;
  uint16_t FDrawnMask = 0;
};

class TWpGroup final : public TWpItem<IWaypointGroup> {
 public:
  // Database nullptr: the manager's default group.
  TWpGroup(TWpManager* Manager, TWpDatabase* Database) : TWpItem(Manager, Database) {}
  TWaypointItemKind GetItemKind() const override { return TWaypointItemKind::Group; }
  void Delete(IKvError*& Error) override;

  bool IsUngrouped() const override { return Db() == nullptr; }
  int32_t GetWaypointCount() const override;
  IWaypoint* GetWaypoint(int32_t Index) const override;
  bool Contains(const IWaypoint* Waypoint) const override;
  void AddWaypoint(IWaypoint* Waypoint, IKvError*& Error) override;
  void RemoveWaypoint(IWaypoint* Waypoint, IKvError*& Error) override;
  void Clear(IKvError*& Error) override;
  bool IsVisible(uint16_t Mask) const override { return (FVisibleMask & Mask) != 0; }
  void SetVisible(bool Visible, uint16_t Mask) override;

  std::vector<TWpWaypoint*> FMembers;
  uint16_t FVisibleMask = 0xFFFF;
};

class TWpType final : public TWpItem<IWaypointType> {
 public:
  // Database nullptr: the manager's default type.
  TWpType(TWpManager* Manager, TWpDatabase* Database) : TWpItem(Manager, Database) {}
  TWaypointItemKind GetItemKind() const override { return TWaypointItemKind::Type; }
  void Delete(IKvError*& Error) override;

  bool IsDefault() const override { return Db() == nullptr; }
  const IBmp32* GetIcon() const override;
  const IBmp32* GetBaseIcon() const override { return FIcon.get(); }
  const IBmp32* GetOverlay() const override { return FOverlay.get(); }
  bool GetDrawOverlay() const override { return FDrawOverlay; }
  float GetOriginX() const override { return FOriginX; }
  float GetOriginY() const override { return FOriginY; }
  void SetIcon(const IBmp32* Icon, const IBmp32* Overlay, bool DrawOverlay, float OriginX, float OriginY,
               IKvError*& Error) override;
  TWaypointLabelFont GetMainTextFont() const override { return FFonts[0]; }
  TWaypointLabelFont GetSubtextFont() const override { return FFonts[1]; }
  TWaypointLabelFont GetLightCharFont() const override { return FFonts[2]; }
  void SetMainTextFont(const TWaypointLabelFont& Font, IKvError*& Error) override { SetFont(0, Font, Error); }
  void SetSubtextFont(const TWaypointLabelFont& Font, IKvError*& Error) override { SetFont(1, Font, Error); }
  void SetLightCharFont(const TWaypointLabelFont& Font, IKvError*& Error) override { SetFont(2, Font, Error); }

  // Takes pictures read from the store: the bytes stay as they are, pictures that do not decode
  // are empty.
  void LoadPictures(QByteArray IconPng, QByteArray OverlayPng);
  void AssignLook(const TWpType& Source);

  TKvPtr<IBmp32> FIcon{Bmp32Create(0, 0, 0)};
  TKvPtr<IBmp32> FOverlay{Bmp32Create(0, 0, 0)};
  QByteArray FIconPng;  // the stored form
  QByteArray FOverlayPng;
  bool FDrawOverlay = false;
  float FOriginX = 0;
  float FOriginY = 0;
  TWaypointLabelFont FFonts[3];  // main text, subtext, light character

 private:
  void SetFont(int Which, const TWaypointLabelFont& Font, IKvError*& Error);
  mutable TKvPtr<IBmp32> FComposed{Bmp32Create(0, 0, 0)};
  mutable bool FComposedValid = false;
};

class TWpRoutePoint final : public IWaypointRoutePoint {
 public:
  explicit TWpRoutePoint(TWpRoute* Route) : FRoute(Route) {}
  IWaypointRoute* GetRoute() const override;
  int32_t GetIndex() const override;
  const KvString* GetName() const override;
  void SetName(KvStrView Name, IKvError*& Error) override;
  double GetLatitude() const override { return GetPosition().Latitude; }
  double GetLongitude() const override { return GetPosition().Longitude; }
  double GetHeight() const override { return GetPosition().Height; }
  TWaypointPosition GetPosition() const override;
  void SetPosition(const TWaypointPosition& Position, IKvError*& Error) override;
  float GetRadius() const override { return FRadius; }
  void SetRadius(float Radius, IKvError*& Error) override;
  double GetXTELimit() const override { return FXTELimit; }
  void SetXTELimit(double Limit, IKvError*& Error) override;
  IWaypoint* GetWaypoint() const override { return FWaypoint; }
  void SetWaypoint(IWaypoint* Waypoint, IKvError*& Error) override;
  double GetDistance() const override;

  TWpRoute* FRoute;
  int64_t FId = 0;
  TWpWaypoint* FWaypoint = nullptr;
  KvString FName;
  TWaypointPosition FPosition;  // a free point's own; at a waypoint, where it was when bound
  float FRadius = 0;
  double FXTELimit = 0;
  bool FDead = false;
};

class TWpRoute final : public TWpItem<IWaypointRoute> {
 public:
  using TWpItem::TWpItem;
  TWaypointItemKind GetItemKind() const override { return TWaypointItemKind::Route; }
  void Delete(IKvError*& Error) override;

  int32_t GetPointCount() const override { return static_cast<int32_t>(FPoints.size()); }
  IWaypointRoutePoint* GetPoint(int32_t Index) const override;
  IWaypointRoutePoint* AddPoint(const TWaypointPosition& Position, float Radius, IKvError*& Error) override;
  IWaypointRoutePoint* InsertPoint(int32_t Index, const TWaypointPosition& Position, float Radius, IWaypoint* Waypoint,
                                   IKvError*& Error) override;
  void DeletePoint(int32_t Index, IKvError*& Error) override;
  double GetLength() const override;
  double GetDistanceBetween(int32_t Index1, int32_t Index2) const override;

  // A change of one of its points, checked and announced as a change of the route.
  template <class F>
  void ChangePoint(IKvError*& Error, F&& Body) {
    Change(Error, std::forward<F>(Body));
  }

  std::vector<std::unique_ptr<TWpRoutePoint>> FPoints;

 private:
  // A leg's length with the ends it was measured between. The route grid asks for distances along
  // a route of a thousand points for every cell it paints; a point can move without the route
  // hearing of it (its waypoint was moved), so a leg is measured again whenever its ends differ.
  struct TLegLength {
    double Lat1 = std::numeric_limits<double>::quiet_NaN();
    double Lon1 = 0;
    double Lat2 = 0;
    double Lon2 = 0;
    double Length = 0;
  };
  mutable std::vector<TLegLength> FLegLengths;  // by the index of the leg's first point
};

class TWpDatabase final : public IWaypointDatabase {
 public:
  TWpDatabase(TWpManager* Manager, std::unique_ptr<TWaypointStore> Store, QString FileName);
  ~TWpDatabase() override;

  IWaypointManager* GetManager() const override;
  const KvString* GetName() const override { return &FName; }
  void SetName(KvStrView Name, int32_t Flags, IKvError*& Error) override;
  const TGUID& GetGUID() const override { return FGuid; }
  uint32_t GetVersion() const override { return FVersion; }
  const KvString* GetFileName() const override { return &FFileName; }
  bool IsReadOnly() const override { return (FFlags & WaypointDatabaseReadOnly) != 0; }
  bool IsListed() const override { return !IsReadOnly(); }
  bool IsModified() const override { return FModified; }

  int32_t GetWaypointCount() const override { return static_cast<int32_t>(FWaypoints.size()); }
  IWaypoint* GetWaypoint(int32_t Index) const override;
  int32_t GetGroupCount() const override { return static_cast<int32_t>(FGroups.size()); }
  IWaypointGroup* GetGroup(int32_t Index) const override;
  int32_t GetTypeCount() const override { return static_cast<int32_t>(FTypes.size()); }
  IWaypointType* GetType(int32_t Index) const override;
  int32_t GetRouteCount() const override { return static_cast<int32_t>(FRoutes.size()); }
  IWaypointRoute* GetRoute(int32_t Index) const override;
  int32_t FindWaypointByGUID(const TGUID& Guid) const override;
  int32_t FindGroupByGUID(const TGUID& Guid) const override;
  int32_t FindTypeByGUID(const TGUID& Guid) const override;
  int32_t FindRouteByGUID(const TGUID& Guid) const override;
  bool FindGroupByName(KvStrView Name, int32_t& Index) const override;
  bool FindTypeByName(KvStrView Name, int32_t& Index) const override;

  IWaypoint* AddWaypoint(const TWaypointPosition& Position, IWaypointType* Type, IKvError*& Error) override;
  void AddWaypoints(const TNewWaypoint* Waypoints, int32_t Count, IWaypointList* Added, IKvError*& Error) override;
  IWaypointGroup* AddGroup(IKvError*& Error) override;
  IWaypointType* AddType(const IBmp32* Icon, const IBmp32* Overlay, bool DrawOverlay, float OriginX, float OriginY,
                         const TWaypointLabelFont& MainText, const TWaypointLabelFont& Subtext,
                         const TWaypointLabelFont& LightChar, IKvError*& Error) override;
  IWaypointRoute* AddRoute(IKvError*& Error) override;
  IWaypointGroup* AddGroupLike(const IWaypointGroup* Group, IKvError*& Error) override;
  IWaypointType* AddTypeLike(const IWaypointType* Type, IKvError*& Error) override;
  void CopyItems(const TWaypointCopyItems& Items, IKvError*& Error) override;
  void Clear(IKvError*& Error) override;
  int32_t DeleteWaypoints(const IWaypointList* Waypoints, TWaypointProgress Progress, void* ProgressData,
                          IKvError*& Error) override;
  int32_t SetGroupMembers(const IWaypointList* Waypoints, IWaypointGroup* Group, bool Join, TWaypointProgress Progress,
                          void* ProgressData, IKvError*& Error) override;
  int32_t SetWaypointValues(const IWaypointList* Waypoints, const TWaypointValues& Values, TWaypointProgress Progress,
                            void* ProgressData, IKvError*& Error) override;
  void SaveToFile(KvStrView FileName, IKvError*& Error) override;
  void SetUpdating(int32_t Mode) override;

  // Reads every item from the store; throws EWaypointStore for a damaged file.
  void Load();
  // The store, with the waypoints waiting in memory (FUnwritten) written into it first.
  TWaypointStore& Store() {
    if (!FUnwritten.empty()) WriteUnwritten();
    return *FStore;
  }
  TWpManager* Manager() const { return FManager; }
  // Nothing else changes while a long delete serves the event loop from inside its transaction.
  bool AcceptsChanges() const { return (!IsReadOnly() || FUpdating) && !FBatchRunning; }
  // Runs Body, turning a store failure into Error; false then.
  template <class F>
  bool Run(IKvError*& Error, F&& Body) {
    try {
      Body();
      return true;
    } catch (const EWaypointStore& E) {
      KvSetError(Error, E.Message());
      return false;
    }
  }
  // After a stored change: marks the database modified and tells the listeners; false when one of
  // them deleted this database (and all its items with it): the caller then touches neither again.
  bool Changed(TWaypointChangeKind Kind, IWaypointItem* Item);
  // The type of that GUID in this database, nullptr when absent.
  TWpType* TypeByGuid(const TGUID& Guid) const;
  TWpWaypoint* WaypointByGuid(const TGUID& Guid) const;
  // Room for Count more waypoints, so that a large copy does not grow the lists step by step.
  void ReserveWaypoints(size_t Count);

  // Item bookkeeping of the deleting objects: each moves the item to the graveyard.
  void BuryWaypoint(TWpWaypoint* Waypoint);
  void BuryGroup(TWpGroup* Group);
  void BuryType(TWpType* Type);
  void BuryRoute(TWpRoute* Route);
  void BuryPoint(std::unique_ptr<TWpRoutePoint> Point);
  // Name for a new waypoint from the prefix and the next free number; NoteName keeps that number
  // ahead of names given by hand.
  std::string NextWaypointName();
  void NoteWaypointName(std::string_view Name);

  // Runs Body in one store transaction; the changes of memory that the raw inserts below (and
  // Later) make wait until it commits, so that a failure leaves memory as the store is.
  template <class F>
  void Atomically(F&& Body) {
    TLater Pending;
    std::unordered_map<int64_t, int64_t> LastMember;
    FLater = &Pending;
    FLastMember = &LastMember;
    try {
      Store().Transaction(std::forward<F>(Body));
    } catch (...) {
      FLater = nullptr;
      FLastMember = nullptr;
      throw;
    }
    FLater = nullptr;
    FLastMember = nullptr;
    // The new waypoints and memberships go in first, each in the order made; the other steps
    // change other lists or items already there, so the order between the kinds is free.
    for (auto& W : Pending.Waypoints) JoinWaypoint(std::move(W));
    for (const auto& [Group, Waypoint] : Pending.Members) JoinMember(Group, Waypoint);
    for (auto& S : Pending.Steps) S();
  }
  // Runs Step now, or after the commit inside Atomically.
  void Later(std::function<void()> Step) {
    if (FLater)
      FLater->Steps.push_back(std::move(Step));
    else
      Step();
  }
  // Raw inserts used by the adding and copying code: store first, then memory; no checks. The
  // new item exists at once, but joins the lists only through Later.
  TWpWaypoint* InsertWaypoint(const TWpWaypoint& Values);
  TWpGroup* InsertGroup(const TGUID& Guid, std::string Name, int32_t Flags);
  TWpType* InsertType(const TGUID& Guid, std::string Name, int32_t Flags, const TWpType& Look);
  TWpRoute* InsertRoute(const TGUID& Guid, std::string Name, int32_t Flags);
  void InsertMember(TWpGroup* Group, TWpWaypoint* Waypoint);
  // The highest member number of the group in the store; 0 for none.
  int64_t LastMemberNumber(int64_t GroupId);
  TWpRoutePoint* InsertRoutePoint(TWpRoute* Route, int32_t Index, const TWpRoutePoint& Values);
  // Gives Route exactly these points (store first, in one transaction), burying the old ones.
  void ReplaceRoutePoints(TWpRoute* Route, const std::vector<TWpRoutePoint>& Points);
  void StoreWaypointValues(const TWpWaypoint& W);
  // Adds one item: refused in a read-only database; Insert writes the store and memory and gives
  // the new item, which is then announced.
  template <class T, class F>
  T* AddItem(IKvError*& Error, F&& Insert);
  // The database now holds the items (a copy of changed in another way): one announcement.
  void ChangedMany() { Changed(TWaypointChangeKind::DatabaseChanged, nullptr); }

  std::vector<std::unique_ptr<TWpWaypoint>> FWaypoints;
  std::vector<std::unique_ptr<TWpGroup>> FGroups;
  std::vector<std::unique_ptr<TWpType>> FTypes;
  std::vector<std::unique_ptr<TWpRoute>> FRoutes;

 private:
  void KillAll();
  // Runs First, then Step(0) .. Step(Count - 1), in one store transaction while the database takes
  // no other change, reporting to Progress every so many steps; false (Error set, or the progress
  // asked to stop) leaves the store as it was and memory is not to be touched.
  bool RunBatch(size_t Count, TWaypointProgress Progress, void* ProgressData, IKvError*& Error,
                const std::function<void()>& First, const std::function<void(size_t)>& Step);
  // Deletes every row of every table in one transaction, children first.
  void EmptyAllTables();

  TWpManager* FManager;
  std::unique_ptr<TWaypointStore> FStore;
  KvString FName;
  KvString FFileName;
  TGUID FGuid;
  uint32_t FVersion = 0;
  int32_t FFlags = 0;
  bool FModified = false;
  bool FUpdating = false;
  bool FUpdateChanged = false;
  bool FBatchRunning = false;  // inside RunBatch
  std::string FNumberPrefix;  // the prefix FNextNumber was found for
  int64_t FNextNumber = 0;    // 0: not looked for yet
  std::vector<std::unique_ptr<IKvObject>> FGraveyard;
  // The changes of memory waiting for the commit inside Atomically. A large copy makes two for
  // each waypoint: kept as plain values, not as steps, they cost no allocation of their own.
  struct TLater {
    std::vector<std::unique_ptr<TWpWaypoint>> Waypoints;
    std::vector<std::pair<TWpGroup*, TWpWaypoint*>> Members;
    std::vector<std::function<void()>> Steps;
  };
  // A new waypoint joins the list (and the GUID index); a new membership both its sides.
  void JoinWaypoint(std::unique_ptr<TWpWaypoint> Waypoint);
  static void JoinMember(TWpGroup* Group, TWpWaypoint* Waypoint);
  TLater* FLater = nullptr;  // inside Atomically
  // A database in memory (an import's, a private copy) takes the waypoints of AddWaypoints into
  // memory only: they are written into its store, in their order and with the ids the store
  // would have given them, before the store is next used. Such a database is mostly read and
  // thrown away, and writing the rows of a large import that nobody reads took a third of it.
  struct TUnwritten {
    TWpWaypoint* Waypoint;
    TWpGroup* Group;  // joined as the waypoint's first group; nullptr for none
  };
  std::vector<TUnwritten> FUnwritten;
  int64_t FLastUnwrittenId = 0;  // the id of the last waypoint in FUnwritten
  void WriteUnwritten();
  // Inside Atomically: the last member number of each group that InsertMember met, by group id.
  std::unordered_map<int64_t, int64_t>* FLastMember = nullptr;
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);  // watched during notifications
  // The GUID index, built when first used, with room for Room more.
  void BuildWaypointIndex(size_t Room) const;
  mutable QHash<TGUID, TWpWaypoint*> FWaypointIndex;  // built on first use
  mutable bool FWaypointIndexValid = false;
};

class TWpManager final : public IWaypointManager {
 public:
  TWpManager(const TWaypointDrawSettings& Settings, int32_t Kind);
  ~TWpManager() override;

  int32_t GetDatabaseCount() const override { return static_cast<int32_t>(FDatabases.size()); }
  IWaypointDatabase* GetDatabase(int32_t Index) const override;
  IWaypointDatabase* FindDatabase(KvStrView Name) override;
  IWaypointDatabase* OpenDatabase(KvStrView FileName, int64_t Position, int32_t Options, IKvError*& Error) override;
  IWaypointDatabase* CreateDatabase(KvStrView Name, uint32_t Version, const TGUID& Guid) override;
  void BeginLoad(int32_t Count) override;
  void EndLoad(IKvError*& Error) override;
  bool ReadUserDatabaseAhead(std::function<void()> Done) override;
  bool UserDatabaseReadDone() const override;

  IWaypointType* GetDefaultType() const override { return FDefaultType.get(); }
  IWaypointGroup* GetDefaultGroup() const override { return FDefaultGroup.get(); }
  void GetDrawSettings(TWaypointDrawSettings& Settings) const override;

  int32_t GetWaypointCount() const override;
  IWaypoint* GetWaypoint(int32_t Index) const override;
  int32_t GetGroupCount() const override;
  IWaypointGroup* GetGroup(int32_t Index) const override;
  int32_t FindGroupByGUID(const TGUID& Guid) const override;
  int32_t GetTypeCount() const override;
  IWaypointType* GetType(int32_t Index) const override;
  int32_t FindTypeByGUID(const TGUID& Guid) const override;
  int32_t GetRouteCount() const override;
  IWaypointRoute* GetRoute(int32_t Index) const override;
  int32_t FindRouteByGUID(const TGUID& Guid) const override;

  void CollectWaypoints(IWaypointList* Waypoints, const IWaypointGroupList* Groups) const override;
  void SetVisibleGroups(const IWaypointGroupList* Groups, uint16_t Mask) override;
  void SetVisibleWaypoints(const IWaypointList* Waypoints, uint16_t Mask) override;
  void FindInProximity(const TWaypointPosition& Position, IWaypointList* Waypoints) const override;
  void AddListener(TWaypointChangeListener Listener, void* Data) override;
  void RemoveListener(TWaypointChangeListener Listener, void* Data) override;

  // Announces a change to the listeners unless a load or an update holds announcements back.
  void Notify(const TWaypointChange& Change);
  // Items changed without an announcement (yet): cached views of them are stale.
  void Invalidate() { FUngroupedValid = false; }
  // The type a waypoint of Home with that type GUID has: Home's own, another database's, or the
  // default type.
  IWaypointType* ResolveType(const TWpDatabase* Home, const TGUID& Guid) const;
  // A database leaving (its destructor): the manager lets go of it without deleting it again;
  // false when it did not hold it.
  bool Forget(TWpDatabase* Database);
  bool Closing() const { return FClosing; }

 private:
  TWpDatabase* Adopt(std::unique_ptr<TWpDatabase> Database);
  // The user database file read (or made) and loaded, adopted by nobody yet: any thread.
  std::unique_ptr<TWpDatabase> ReadUserDatabase(const QString& FileName);
  const std::vector<IWaypoint*>& Ungrouped() const;
  friend class TWpGroup;

  int32_t FKind;
  TWpDatabase* FUserDatabase = nullptr;  // of a user manager, once opened
  std::unique_ptr<TWpGroup> FDefaultGroup;
  std::unique_ptr<TWpType> FDefaultType;
  KvString FFontName;
  std::vector<std::unique_ptr<TWpDatabase>> FDatabases;
  std::vector<std::pair<TWaypointChangeListener, void*>> FListeners;
  // The user database being read on a worker thread (ReadUserDatabaseAhead) until EndLoad.
  std::future<std::unique_ptr<TWpDatabase>> FUserRead;
  int32_t FLoading = 0;
  bool FLoadChanged = false;
  bool FClosing = false;
  mutable std::vector<IWaypoint*> FUngrouped;  // cache of the default group's waypoints
  mutable bool FUngroupedValid = false;
};

// Every live list drops its dead items (after a deletion).
void WpPurgeLists();
