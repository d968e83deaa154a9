#pragma once
// The user's waypoint data: a manager owns named databases, each holding waypoints, groups, types
// and stored routes, kept in SQLite files with every change written through in its own
// transaction. Items belong to their database: callers never free them, and a deleted item stays
// a dead object (every change refused) until its database goes, so a stale pointer fails cleanly.
// UI thread only. Angles are radians, lengths metres, times UTC TDateTime (0 = none).

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

class IBmp32;

class IWaypoint;
class IWaypointDatabase;
class IWaypointGroup;
class IWaypointGroupList;
class IWaypointList;
class IWaypointManager;
class IWaypointRoute;
class IWaypointRouteList;
class IWaypointRoutePoint;
class IWaypointType;
class IWaypointTypeList;

// A position with its height above the ellipsoid.
struct TWaypointPosition {
  double Latitude = 0;
  double Longitude = 0;
  double Height = 0;

  bool operator==(const TWaypointPosition&) const = default;
};

// Font style bits of a label: only these four are kept, everything else is masked off.
constexpr uint8_t WaypointFontBold = 1;
constexpr uint8_t WaypointFontItalic = 2;
constexpr uint8_t WaypointFontUnderline = 4;
constexpr uint8_t WaypointFontStrikeOut = 8;
constexpr uint8_t WaypointFontStyleMask = 0x0F;

// A label font of a waypoint type: colour $AARRGGBB, size in points, style bits as above.
struct TWaypointLabelFont {
  int32_t Size = 8;
  uint8_t Style = 0;
  uint32_t Color = 0xFF000000;

  bool operator==(const TWaypointLabelFont&) const = default;
};

// How a manager draws waypoints of its default type. The pictures are copied by the factory
// (nullptr: none); those GetDrawSettings hands out (and FontName) belong to the manager.
struct TWaypointDrawSettings {
  const IBmp32* Icon = nullptr;
  const IBmp32* Overlay = nullptr;
  bool DrawOverlay = false;
  float HotSpotX = 0;  // icon pixel on the position; pixel centres at whole numbers
  float HotSpotY = 0;
  KvStrView FontName;
  TWaypointLabelFont MainText;
  TWaypointLabelFont Subtext;
  TWaypointLabelFont LightChar;
};

// Name positions of a waypoint's label: cell = row + 3 x column of the 3 x 3 grid around it.
constexpr int32_t WaypointNamePositionCount = 9;
// Names longer than this many characters are cut by the engine.
constexpr int32_t WaypointNameMaxLength = 255;

enum class TWaypointItemKind { Waypoint = 1, Group = 2, Type = 3, Route = 4 };

// What waypoints, groups, types and stored routes have in common.
class IWaypointItem : public IKvObject {
 public:
  virtual TWaypointItemKind GetItemKind() const = 0;
  virtual const TGUID& GetGUID() const = 0;
  virtual const KvString* GetName() const = 0;
  // An empty name clears it; a name longer than WaypointNameMaxLength is cut.
  virtual void SetName(KvStrView Name, IKvError*& Error) = 0;
  // Read-only items refuse every change and their deletion. Items of a read-only database and
  // the manager's default group and type are read-only.
  virtual bool IsReadOnly() const = 0;
  // May change even while the item is read-only.
  virtual void SetReadOnly(bool ReadOnly, IKvError*& Error) = 0;
  // Offered for export and upload: the item's own flag, false in a read-only database and for the
  // manager's default group and type.
  virtual bool IsExportable() const = 0;
  virtual void SetExportable(bool Exportable, IKvError*& Error) = 0;
  // nullptr for the manager's default group and type.
  virtual IWaypointDatabase* GetDatabase() const = 0;
  // Removes the item from its database and from every list; the object stays, dead.
  virtual void Delete(IKvError*& Error) = 0;
  virtual bool IsDeleted() const = 0;

 private:
  friend int32_t CompareNameByTrailingNumber(const IWaypointItem* Item1, const IWaypointItem* Item2);
  // The name upper-cased, kept by the item so that sorting many names stays fast.
  virtual const std::string& GetNameKey() const = 0;
};

// A link of a waypoint to outside information: a kind ("WaterAlmanac") and a target ("file://..."
// or a web address). Owned by its waypoint.
class IWaypointLink : public IKvObject {
 public:
  virtual const KvString* GetKind() const = 0;
  virtual const KvString* GetTarget() const = 0;
};

class IWaypoint : public IWaypointItem {
 public:
  virtual double GetLatitude() const = 0;
  virtual double GetLongitude() const = 0;
  virtual double GetHeight() const = 0;
  virtual TWaypointPosition GetPosition() const = 0;
  // Latitudes outside [-π/2, π/2] and values that are not finite are refused; longitudes are
  // brought into (-π, π].
  virtual void SetLatitude(double Latitude, IKvError*& Error) = 0;
  virtual void SetLongitude(double Longitude, IKvError*& Error) = 0;
  virtual void SetHeight(double Height, IKvError*& Error) = 0;
  virtual void SetPosition(const TWaypointPosition& Position, IKvError*& Error) = 0;
  virtual TDateTime GetTime() const = 0;
  virtual void SetTime(TDateTime Time, IKvError*& Error) = 0;
  // The sub name.
  virtual const KvString* GetComment() const = 0;
  virtual void SetComment(KvStrView Comment, IKvError*& Error) = 0;
  // Radius of the proximity alarm, 0 = none.
  virtual float GetProximity() const = 0;
  virtual void SetProximity(float Proximity, IKvError*& Error) = 0;
  // 0..8, see WaypointNamePositionCount.
  virtual int32_t GetNamePosition() const = 0;
  virtual void SetNamePosition(int32_t Position, IKvError*& Error) = 0;
  // The light characteristic, drawn in the type's light character font.
  virtual const KvString* GetLightChar() const = 0;
  virtual void SetLightChar(KvStrView Text, IKvError*& Error) = 0;
  // Drawing scale of the waypoint's icon and labels (1 = as designed), greater than 0.
  virtual float GetScale() const = 0;
  virtual void SetScale(float Scale, IKvError*& Error) = 0;
  // Never nullptr: a waypoint without a type of its own, or whose type was deleted, has the
  // manager's default type.
  virtual IWaypointType* GetType() const = 0;
  // nullptr or the default type give the waypoint the default type. Types of any database of the
  // same manager are allowed.
  virtual void SetType(IWaypointType* Type, IKvError*& Error) = 0;
  void AssignType(IWaypointType* Type, IKvError*& Error) { SetType(Type, Error); }

  // The groups the waypoint is in (never the default group), in the order it joined them.
  virtual int32_t GetGroupCount() const = 0;
  virtual IWaypointGroup* GetGroup(int32_t Index) const = 0;
  // Both clear Groups first. GetHiddenGroups lists the groups that hide the waypoint from the
  // viewers of Mask: its groups that are not visible there, or the default group when it is in
  // none and the default group is not visible there.
  virtual void GetGroups(IWaypointGroupList* Groups) const = 0;
  virtual void GetHiddenGroups(IWaypointGroupList* Groups, uint16_t Mask) const = 0;
  // Visible in a viewer of Mask when one of its groups is (the default group when it is in none).
  virtual bool IsVisible(uint16_t Mask) const = 0;
  // Whether the viewers of Mask draw it (IWaypointManager::SetVisibleWaypoints).
  virtual bool IsDrawn(uint16_t Mask) const = 0;

  virtual int32_t GetLinkCount() const = 0;
  virtual IWaypointLink* GetLink(int32_t Index) const = 0;
  virtual IWaypointLink* AddLink(KvStrView Kind, KvStrView Target, IKvError*& Error) = 0;
  virtual void DeleteLink(int32_t Index, IKvError*& Error) = 0;
};

// A group of waypoints of one database, or the manager's default group, which holds every
// waypoint that is in no group and cannot be renamed, deleted or emptied.
class IWaypointGroup : public IWaypointItem {
 public:
  virtual bool IsUngrouped() const = 0;
  virtual int32_t GetWaypointCount() const = 0;
  virtual IWaypoint* GetWaypoint(int32_t Index) const = 0;
  virtual bool Contains(const IWaypoint* Waypoint) const = 0;
  // A waypoint already in the group is not added twice. Only waypoints of the group's database;
  // for the default group nothing changes (a waypoint in no group already belongs to it).
  virtual void AddWaypoint(IWaypoint* Waypoint, IKvError*& Error) = 0;
  virtual void RemoveWaypoint(IWaypoint* Waypoint, IKvError*& Error) = 0;
  virtual void Clear(IKvError*& Error) = 0;
  // Visibility per viewer: bit n of a mask stands for viewer n. Held while the program runs
  // (the program keeps its visible groups in its settings).
  virtual bool IsVisible(uint16_t Mask) const = 0;
  virtual void SetVisible(bool Visible, uint16_t Mask) = 0;
};

// How waypoints are drawn: an icon with its origin (the pixel on the position; pixel centres at
// whole numbers, edges at .5), an overlay drawn centred on the origin, and three label fonts.
class IWaypointType : public IWaypointItem {
 public:
  virtual bool IsDefault() const = 0;
  // The icon with the overlay drawn on it when DrawOverlay; larger than the base icon where the
  // overlay sticks out. The pictures belong to the type (never nullptr; 0 x 0 for none); the
  // composed icon is valid until the type changes.
  virtual const IBmp32* GetIcon() const = 0;
  virtual const IBmp32* GetBaseIcon() const = 0;
  virtual const IBmp32* GetOverlay() const = 0;
  virtual bool GetDrawOverlay() const = 0;
  virtual float GetOriginX() const = 0;
  virtual float GetOriginY() const = 0;
  // The type takes copies; nullptr for none. Pictures larger than 1024 x 1024 pixels are refused.
  virtual void SetIcon(const IBmp32* Icon, const IBmp32* Overlay, bool DrawOverlay, float OriginX, float OriginY,
                       IKvError*& Error) = 0;

  virtual TWaypointLabelFont GetMainTextFont() const = 0;
  virtual TWaypointLabelFont GetSubtextFont() const = 0;
  virtual TWaypointLabelFont GetLightCharFont() const = 0;
  virtual void SetMainTextFont(const TWaypointLabelFont& Font, IKvError*& Error) = 0;
  virtual void SetSubtextFont(const TWaypointLabelFont& Font, IKvError*& Error) = 0;
  virtual void SetLightCharFont(const TWaypointLabelFont& Font, IKvError*& Error) = 0;

  uint32_t GetMainTextColor() const { return GetMainTextFont().Color; }
  int32_t GetMainTextSize() const { return GetMainTextFont().Size; }
  uint8_t GetMainTextStyle() const { return GetMainTextFont().Style; }
  uint32_t GetSubtextColor() const { return GetSubtextFont().Color; }
  int32_t GetSubtextSize() const { return GetSubtextFont().Size; }
  uint8_t GetSubtextStyle() const { return GetSubtextFont().Style; }
  uint32_t GetLightCharColor() const { return GetLightCharFont().Color; }
  int32_t GetLightCharSize() const { return GetLightCharFont().Size; }
  uint8_t GetLightCharStyle() const { return GetLightCharFont().Style; }
  // Each changes one property of one font; sizes must lie in 1..200 points.
  void SetMainTextColor(uint32_t Color, IKvError*& Error);
  void SetMainTextSize(int32_t Size, IKvError*& Error);
  void SetMainTextStyle(uint8_t Style, IKvError*& Error);
  void SetSubtextColor(uint32_t Color, IKvError*& Error);
  void SetSubtextSize(int32_t Size, IKvError*& Error);
  void SetSubtextStyle(uint8_t Style, IKvError*& Error);
  void SetLightCharColor(uint32_t Color, IKvError*& Error);
  void SetLightCharSize(int32_t Size, IKvError*& Error);
  void SetLightCharStyle(uint8_t Style, IKvError*& Error);
};

// A point of a stored route: at a waypoint of the route's database (taking its position and
// name) or free. A point whose waypoint is deleted becomes free where the waypoint was, under its
// name. Owned by its route.
class IWaypointRoutePoint : public IKvObject {
 public:
  virtual IWaypointRoute* GetRoute() const = 0;
  virtual int32_t GetIndex() const = 0;
  virtual const KvString* GetName() const = 0;
  // At a waypoint this renames the waypoint.
  virtual void SetName(KvStrView Name, IKvError*& Error) = 0;
  virtual double GetLatitude() const = 0;
  virtual double GetLongitude() const = 0;
  virtual double GetHeight() const = 0;
  virtual TWaypointPosition GetPosition() const = 0;
  // At a waypoint this moves the waypoint.
  virtual void SetPosition(const TWaypointPosition& Position, IKvError*& Error) = 0;
  // Arrival radius, greater than 0.
  virtual float GetRadius() const = 0;
  virtual void SetRadius(float Radius, IKvError*& Error) = 0;
  // Half width of the corridor of the leg that ends here; the radius given when the point was
  // made until it is set.
  virtual double GetXTELimit() const = 0;
  virtual void SetXTELimit(double Limit, IKvError*& Error) = 0;
  // nullptr for a free point.
  virtual IWaypoint* GetWaypoint() const = 0;
  // nullptr frees the point where it is.
  virtual void SetWaypoint(IWaypoint* Waypoint, IKvError*& Error) = 0;
  // Along the route (geodesics, WGS 84) from the first point.
  virtual double GetDistance() const = 0;
};

class IWaypointRoute : public IWaypointItem {
 public:
  virtual int32_t GetPointCount() const = 0;
  virtual IWaypointRoutePoint* GetPoint(int32_t Index) const = 0;
  virtual IWaypointRoutePoint* AddPoint(const TWaypointPosition& Position, float Radius, IKvError*& Error) = 0;
  // Index 0..GetPointCount(); Waypoint nullptr makes a free point at Position, otherwise the point
  // lies at the waypoint (Position is then not used).
  virtual IWaypointRoutePoint* InsertPoint(int32_t Index, const TWaypointPosition& Position, float Radius,
                                           IWaypoint* Waypoint, IKvError*& Error) = 0;
  virtual void DeletePoint(int32_t Index, IKvError*& Error) = 0;
  // Along the route (geodesics, WGS 84): from the first point to the last, and between the points
  // of two indices in either order (0 when an index is out of range).
  virtual double GetLength() const = 0;
  virtual double GetDistanceBetween(int32_t Index1, int32_t Index2) const = 0;
};

// What CopyItems asks when an item of the same GUID is already in the target database.
enum : int32_t {
  WaypointCopyCancel = 0,   // stop the copy with an error
  WaypointCopyKeep = 1,     // leave the existing item and use it
  WaypointCopyReplace = 2,  // give the existing item the copied one's contents
  WaypointCopyAddNew = 3,   // add the copy beside it, under a new GUID
};
// ApplyToAll set: the answer holds for every further duplicate of the same list.
using TWaypointDuplicateAnswer = int32_t (*)(void* Data, const IWaypointItem* Source, IWaypointItem* Existing,
                                             bool& ApplyToAll);

// For a source item that no item of the target shares the GUID with: the target's item it meets
// all the same (the caller matched them otherwise, by name), which is then asked about as if of
// the same GUID; nullptr: none, the item is added under its own GUID.
using TWaypointCounterpart = IWaypointItem* (*)(void* Data, const IWaypointItem* Source);

// What CopyItems made of a source item: the target's item that stands for it and how it came to
// (WaypointCopyKeep: the existing item as it was, WaypointCopyReplace: the existing item with the
// source's contents, WaypointCopyAddNew: a new item).
struct TWaypointCopied {
  IWaypointItem* Target = nullptr;
  int32_t How = 0;
};
// Every source item a copy went through, listed or brought along (a waypoint's type, a route's
// waypoints); after a copy that failed part way, those whose result stayed. Default types and the
// "Ungrouped" group are not in it.
using TWaypointCopyMap = std::unordered_map<const IWaypointItem*, TWaypointCopied>;

// The lists of CopyItems with their answers; a missing answer means WaypointCopyKeep. Every item
// is copied once, whatever lists and points name it, and what refers to it (a waypoint to its
// type and groups, a route point to its waypoint) follows what the copy made of it. An item of
// the target is written for one source item at most: a source whose item of the same GUID, or
// whose counterpart, another source of the copy was added as is not asked about and is added as
// new (under a new GUID when its own is taken); one whose item another source replaced is asked,
// and only WaypointCopyKeep stands (it then stands for both), any other answer adds it as new.
struct TWaypointCopyItems {
  const IWaypointTypeList* Types = nullptr;
  TWaypointDuplicateAnswer TypeAnswer = nullptr;
  void* TypeData = nullptr;
  const IWaypointList* Waypoints = nullptr;
  TWaypointDuplicateAnswer WaypointAnswer = nullptr;
  void* WaypointData = nullptr;
  const IWaypointGroupList* Groups = nullptr;
  TWaypointDuplicateAnswer GroupAnswer = nullptr;
  void* GroupData = nullptr;
  const IWaypointRouteList* Routes = nullptr;
  TWaypointDuplicateAnswer RouteAnswer = nullptr;
  void* RouteData = nullptr;
  TWaypointCounterpart Counterpart = nullptr;
  void* CounterpartData = nullptr;
  // Filled with what became of each source item when given.
  TWaypointCopyMap* Result = nullptr;
};

// A waypoint for IWaypointDatabase::AddWaypoints: what AddWaypoint and the setters after it would
// give it. Texts in UTF-8.
struct TNewWaypoint {
  TWaypointPosition Position;
  IWaypointType* Type = nullptr;  // nullptr: the default type
  std::string Name;
  std::string Comment;
  TDateTime Time = 0;
  float Proximity = 0;
  IWaypointGroup* Group = nullptr;  // a group of the database to join; nullptr: none
};

// Values SetWaypointValues gives many waypoints at once; each only where its Set flag is true.
struct TWaypointValues {
  bool SetType = false;
  IWaypointType* Type = nullptr;  // nullptr: the default type
  bool SetComment = false;
  std::string Comment;
  bool SetProximity = false;
  float Proximity = 0;
  bool SetNamePosition = false;
  int32_t NamePosition = 0;
};

// Progress of a long change of a database: Done of Total; false asks to stop.
using TWaypointProgress = bool (*)(void* Data, int32_t Done, int32_t Total);

// SetName flags of a database.
constexpr int32_t WaypointDatabaseReadOnly = 1;  // items refuse changes outside SetUpdating

// SetUpdating modes.
constexpr int32_t WaypointUpdateBegin = 0;
constexpr int32_t WaypointUpdateEnd = 1;

// A named database of a manager. The user database writes every change through to its file;
// other databases live in memory until SaveToFile. Released with ObjectDelete or Delete, which
// take it out of its manager; no file is deleted.
class IWaypointDatabase : public IKvObject {
 public:
  virtual IWaypointManager* GetManager() const = 0;
  virtual const KvString* GetName() const = 0;
  // Flags: WaypointDatabaseReadOnly or 0.
  virtual void SetName(KvStrView Name, int32_t Flags, IKvError*& Error) = 0;
  virtual const TGUID& GetGUID() const = 0;
  virtual uint32_t GetVersion() const = 0;
  // The file the database lives in (the user database) or was last read from or saved to; "" for
  // one that has only been in memory.
  virtual const KvString* GetFileName() const = 0;
  virtual bool IsReadOnly() const = 0;
  // Offered in the exchange dialogs: false for a read-only database.
  virtual bool IsListed() const = 0;
  // Changed since it was made, opened or last saved.
  virtual bool IsModified() const = 0;

  virtual int32_t GetWaypointCount() const = 0;
  virtual IWaypoint* GetWaypoint(int32_t Index) const = 0;
  virtual int32_t GetGroupCount() const = 0;
  virtual IWaypointGroup* GetGroup(int32_t Index) const = 0;
  virtual int32_t GetTypeCount() const = 0;
  virtual IWaypointType* GetType(int32_t Index) const = 0;
  virtual int32_t GetRouteCount() const = 0;
  virtual IWaypointRoute* GetRoute(int32_t Index) const = 0;
  // Indices, -1 when absent.
  virtual int32_t FindWaypointByGUID(const TGUID& Guid) const = 0;
  virtual int32_t FindGroupByGUID(const TGUID& Guid) const = 0;
  virtual int32_t FindTypeByGUID(const TGUID& Guid) const = 0;
  virtual int32_t FindRouteByGUID(const TGUID& Guid) const = 0;
  // The first of that exact name (case counts).
  virtual bool FindGroupByName(KvStrView Name, int32_t& Index) const = 0;
  virtual bool FindTypeByName(KvStrView Name, int32_t& Index) const = 0;

  // A new waypoint named from the name prefix (GetWaypointNamePrefix) and the next free number.
  virtual IWaypoint* AddWaypoint(const TWaypointPosition& Position, IWaypointType* Type, IKvError*& Error) = 0;
  // Adds Count waypoints in order, each as AddWaypoint followed by setting its name, comment,
  // time and proximity and joining its group would, but in one transaction and announced once (a
  // DatabaseChanged). A value refused as the single change refuses it ends the adding there with
  // Error: the waypoints before stay, and so does the refused one when only its time, proximity or
  // group was refused (with the values before that). A store error adds none of them. Added
  // (nullptr: none) receives the new waypoints.
  virtual void AddWaypoints(const TNewWaypoint* Waypoints, int32_t Count, IWaypointList* Added,
                            IKvError*& Error) = 0;
  // A new group named "Group <n>" (in the current language), n the group count plus one or, when
  // a group has that name, the next number no group has.
  virtual IWaypointGroup* AddGroup(IKvError*& Error) = 0;
  // A new unnamed type with copies of the pictures (nullptr: none); font styles are masked to
  // four bits.
  virtual IWaypointType* AddType(const IBmp32* Icon, const IBmp32* Overlay, bool DrawOverlay, float OriginX,
                                 float OriginY, const TWaypointLabelFont& MainText, const TWaypointLabelFont& Subtext,
                                 const TWaypointLabelFont& LightChar, IKvError*& Error) = 0;
  // A new empty, unnamed route.
  virtual IWaypointRoute* AddRoute(IKvError*& Error) = 0;
  // Copies of a group (its name) or a type (name and look) of another database, with the same
  // GUID so that they join their originals again; under a new GUID when the database holds it.
  virtual IWaypointGroup* AddGroupLike(const IWaypointGroup* Group, IKvError*& Error) = 0;
  virtual IWaypointType* AddTypeLike(const IWaypointType* Type, IKvError*& Error) = 0;
  // Copies items of other databases (or of this one) into this one, keeping their GUIDs. What a
  // waypoint needs comes along: its type, and its memberships of groups that are copied too or
  // already here; a route brings the waypoints of its points. Each item is one transaction: on an
  // error the items copied before it stay.
  virtual void CopyItems(const TWaypointCopyItems& Items, IKvError*& Error) = 0;
  // Deletes every item, read-only ones included, in one transaction; refused in a read-only
  // database outside SetUpdating.
  virtual void Clear(IKvError*& Error) = 0;
  // Deletes the waypoints of the list that are this database's and not read-only (the others are
  // passed over) in one transaction, as Delete would each (points of routes at them keep their
  // place and take their name), announced once (a DatabaseChanged). Progress (nullptr: none) is
  // called now and then with the waypoints done so far and their total; false there undoes the
  // whole delete and gives 0 without Error. While it runs (Progress may serve the event loop) the
  // database refuses other changes. The number deleted.
  virtual int32_t DeleteWaypoints(const IWaypointList* Waypoints, TWaypointProgress Progress, void* ProgressData,
                                  IKvError*& Error) = 0;
  // Puts the listed waypoints of this database into Group (Join) or takes them out of it, in one
  // transaction, as Group's AddWaypoint or RemoveWaypoint would each (waypoints already so are
  // passed over), announced once (a DatabaseChanged); Group must be one of this database's own.
  // Progress as for DeleteWaypoints. The number of waypoints that changed.
  virtual int32_t SetGroupMembers(const IWaypointList* Waypoints, IWaypointGroup* Group, bool Join,
                                  TWaypointProgress Progress, void* ProgressData, IKvError*& Error) = 0;
  // Gives the listed waypoints of this database (those of others are passed over) the values of
  // Values that are set, in one transaction, as their own setters would each, announced once (a
  // DatabaseChanged). What a setter would refuse (a value, a read-only or deleted waypoint) refuses
  // the whole change.
  // Progress as for DeleteWaypoints. The number of waypoints written.
  virtual int32_t SetWaypointValues(const IWaypointList* Waypoints, const TWaypointValues& Values,
                                    TWaypointProgress Progress, void* ProgressData, IKvError*& Error) = 0;
  // Writes the database to FileName (through a temporary file, renamed at the end). An existing
  // file is replaced only when it is a waypoint database of this or an older version that no
  // connection holds open (none of this process, no journal beside it). For the user database's
  // own file nothing needs writing.
  virtual void SaveToFile(KvStrView FileName, IKvError*& Error) = 0;
  // Begin/End brackets a batch of changes by the database's keeper: changes are announced once at
  // the end, and a read-only database accepts changes inside. A state, not a count: a second
  // Begin changes nothing and the first End closes the bracket (the almanac's builder begins
  // twice and ends once).
  virtual void SetUpdating(int32_t Mode) = 0;
  void Delete() { ObjectDelete(this); }
};

// What changed, as listeners hear it after the change is stored.
enum class TWaypointChangeKind {
  ItemAdded = 1,
  ItemChanged = 2,  // a property, a link, a type's look, a route's points
  ItemDeleted = 3,
  MembersChanged = 4,  // a group's waypoints
  DatabaseAdded = 5,
  DatabaseRemoved = 6,
  DatabaseChanged = 7  // many changes at once (Clear, CopyItems, the end of SetUpdating, EndLoad)
};

struct TWaypointChange {
  TWaypointChangeKind Kind = TWaypointChangeKind::ItemChanged;
  IWaypointDatabase* Database = nullptr;  // nullptr for the default group and type
  IWaypointItem* Item = nullptr;          // for item kinds
};

using TWaypointChangeListener = void (*)(void* Data, const TWaypointChange& Change);

// Kinds of manager (the last argument of WaypointManagerCreate).
constexpr int32_t WaypointManagerPrivate = 0;  // FindDatabase makes a missing database, empty, in memory
constexpr int32_t WaypointManagerUser = 5;     // EndLoad opens or creates the user database

// The name and file of the user database.
inline constexpr const char* WaypointUserDatabaseName = "Harvex4 User Database";
inline constexpr const char* WaypointUserDatabaseFile = "Waypoints.db";

class IWaypointManager : public IKvObject {
 public:
  virtual int32_t GetDatabaseCount() const = 0;
  virtual IWaypointDatabase* GetDatabase(int32_t Index) const = 0;
  // The first database of that name; a private manager makes it when missing.
  virtual IWaypointDatabase* FindDatabase(KvStrView Name) = 0;
  // Reads a private copy of the database that lies in FileName at byte Position (0: the file is
  // the database; otherwise an uncompressed member of a container) and adds it. Options must be
  // 0. nullptr and Error for a file that is not a waypoint database, is damaged or is newer.
  virtual IWaypointDatabase* OpenDatabase(KvStrView FileName, int64_t Position, int32_t Options, IKvError*& Error) = 0;
  // A new empty database in memory.
  virtual IWaypointDatabase* CreateDatabase(KvStrView Name, uint32_t Version, const TGUID& Guid) = 0;
  // Brackets the opening of Count databases at start; changes are announced once at EndLoad.
  // A user manager opens the user database in EndLoad, creating it when the file is missing;
  // Error tells why it could not (a damaged, foreign or newer file is left as it is).
  virtual void BeginLoad(int32_t Count) = 0;
  virtual void EndLoad(IKvError*& Error) = 0;
  // A user manager inside BeginLoad/EndLoad: starts reading the user database on a worker thread,
  // so that EndLoad only takes over what was read (waiting for the rest of the read, and reporting
  // its failure as it would its own). Done is called on that worker thread when the read ended,
  // well or not. Until EndLoad the manager shows nothing of it. False, and nothing started, for a
  // private manager, one that has its user database, or a read started already.
  virtual bool ReadUserDatabaseAhead(std::function<void()> Done) = 0;
  // False while such a read goes on (EndLoad would wait for it).
  virtual bool UserDatabaseReadDone() const = 0;

  virtual IWaypointType* GetDefaultType() const = 0;
  virtual IWaypointGroup* GetDefaultGroup() const = 0;
  virtual void GetDrawSettings(TWaypointDrawSettings& Settings) const = 0;

  // Over all databases in their order; groups and types begin with the default group and type.
  virtual int32_t GetWaypointCount() const = 0;
  virtual IWaypoint* GetWaypoint(int32_t Index) const = 0;
  virtual int32_t GetGroupCount() const = 0;
  virtual IWaypointGroup* GetGroup(int32_t Index) const = 0;
  virtual int32_t FindGroupByGUID(const TGUID& Guid) const = 0;
  virtual int32_t GetTypeCount() const = 0;
  virtual IWaypointType* GetType(int32_t Index) const = 0;
  virtual int32_t FindTypeByGUID(const TGUID& Guid) const = 0;
  virtual int32_t GetRouteCount() const = 0;
  virtual IWaypointRoute* GetRoute(int32_t Index) const = 0;
  virtual int32_t FindRouteByGUID(const TGUID& Guid) const = 0;

  // Clears Waypoints, then adds each waypoint that lies in one of Groups once, in database order
  // (the default group brings the waypoints that are in no group).
  virtual void CollectWaypoints(IWaypointList* Waypoints, const IWaypointGroupList* Groups) const = 0;
  // The groups of the list become visible for Mask, every other group invisible for it.
  virtual void SetVisibleGroups(const IWaypointGroupList* Groups, uint16_t Mask) = 0;
  // The waypoints the viewers of Mask draw.
  virtual void SetVisibleWaypoints(const IWaypointList* Waypoints, uint16_t Mask) = 0;
  // Clears Waypoints, then adds every waypoint with a proximity radius that Position lies within.
  virtual void FindInProximity(const TWaypointPosition& Position, IWaypointList* Waypoints) const = 0;

  // Listeners hear every change after it is stored, on the UI thread. A listener may remove
  // listeners (they are not called again, not even for the change at hand) or delete the
  // database it hears (nothing more is announced for it).
  virtual void AddListener(TWaypointChangeListener Listener, void* Data) = 0;
  virtual void RemoveListener(TWaypointChangeListener Listener, void* Data) = 0;
};

// Kind: WaypointManagerUser for the program's own manager, WaypointManagerPrivate for the private
// ones of the wizards.
IWaypointManager* WaypointManagerCreate(const TWaypointDrawSettings& Settings, int32_t Kind);

// The prefix from which new waypoints are named (default "WP"); a trailing blank is kept.
const KvString* GetWaypointNamePrefix();
void SetWaypointNamePrefix(KvStrView Prefix);

// Target becomes Icon with Overlay drawn centred on the origin (OriginX, OriginY; pixel centres at
// whole numbers), as a type with DrawOverlay shows it: larger than Icon where the overlay sticks
// out, grown towards that side. nullptr pictures count as empty.
void DrawIconOverlay(IBmp32* Target, const IBmp32* Icon, const IBmp32* Overlay, float OriginX, float OriginY);

// Orders two items by name, ignoring case, with their numeric tails compared as numbers.
int32_t CompareNameByTrailingNumber(const IWaypointItem* Item1, const IWaypointItem* Item2);

// Lists hold references and own nothing; a deleted item leaves every list at once. Indices out of
// range give nullptr; IndexOf gives -1 for an absent item. Released with ObjectDelete.
template <class T>
class IWaypointItemList : public IKvObject {
 public:
  virtual int32_t GetCount() const = 0;
  virtual T* GetItem(int32_t Index) const = 0;
  // The item's index; a dead item is not added (-1).
  virtual int32_t Add(T* Item) = 0;
  virtual int32_t IndexOf(const T* Item) const = 0;
  bool Find(const T* Item) const { return IndexOf(Item) >= 0; }
  // Removes the first occurrence; its former index, or -1.
  virtual int32_t Remove(const T* Item) = 0;
  virtual void Delete(int32_t Index) = 0;
  virtual void Clear() = 0;
  // Becomes a copy of Source (nullptr: empty).
  virtual void Assign(const IWaypointItemList<T>* Source, IKvError*& Error) = 0;
};

class IWaypointList : public IWaypointItemList<IWaypoint> {};
class IWaypointGroupList : public IWaypointItemList<IWaypointGroup> {};
class IWaypointTypeList : public IWaypointItemList<IWaypointType> {};
class IWaypointRouteList : public IWaypointItemList<IWaypointRoute> {};

// Flags of the list factories.
constexpr int32_t WaypointListUnique = 1;  // Add of an item already listed gives its index

IWaypointList* WaypointListCreate(int32_t Flags);
IWaypointGroupList* WaypointGroupListCreate(int32_t Flags);
IWaypointTypeList* WaypointTypeListCreate(int32_t Flags);
IWaypointRouteList* WaypointRouteListCreate(int32_t Flags);
