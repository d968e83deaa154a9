#pragma once
// The program's side of the engine's waypoint data: program strings in and out of the waypoint
// manager, databases, items, links and route points, the four-bit font styles of types, and the
// order of names by their trailing numbers. Each wrapper is one engine call; Error is handed
// through unchecked, for the caller's RaiseKvError. UI thread.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QString>

#include <cstdint>

class IBmp32;

QString GetWaypointNamePrefixStr();
// A trailing blank is kept.
void SetWaypointNamePrefixStr(const QString& Prefix);

// The program's own manager takes Kind WaypointManagerUser; styles are masked to four bits. The
// manager copies the pictures (nullptr: none).
TKvPtr<IWaypointManager> CreateWaypointManager(const IBmp32* Icon, const IBmp32* Overlay, uint8_t DrawOverlay,
                                               float HotSpotX, float HotSpotY, const QString& FontName,
                                               int32_t MainSize, uint8_t MainStyle, uint32_t MainColor, int32_t SubSize,
                                               uint8_t SubStyle, uint32_t SubColor, int32_t LightSize,
                                               uint8_t LightStyle, uint32_t LightColor, int32_t Kind);
// A private manager that draws like Manager (its default type's pictures, hot spot, label fonts
// and font name), for the wizards' temporary databases.
TKvPtr<IWaypointManager> CreateWaypointManagerLike(const IWaypointManager* Manager);

// nullptr when absent (a private manager makes it).
IWaypointDatabase* FindWaypointDatabase(IWaypointManager* Manager, const QString& Name);
// Position and the options pass through to the engine, which wants both options 0.
IWaypointDatabase* OpenWaypointDatabase(IWaypointManager* Manager, const QString& FileName, IKvError*& Error,
                                        int64_t Position = 0, int32_t Option1 = 0, int32_t Option2 = 0);
IWaypointDatabase* CreateWaypointDatabase(IWaypointManager* Manager, const QString& Name, uint32_t Kind,
                                          const TGUID& Guid);
void SaveWaypointDatabase(IWaypointDatabase* Database, const QString& FileName, IKvError*& Error);
// Flag: WaypointDatabaseReadOnly or 0.
void SetWaypointDatabaseName(IWaypointDatabase* Database, const QString& Name, int32_t Flag, IKvError*& Error);
QString GetWaypointDatabaseName(const IWaypointDatabase* Database);
// Styles are masked to four bits; the type copies the pictures.
IWaypointType* AddWaypointType(IWaypointDatabase* Database, const IBmp32* Icon, const IBmp32* Overlay, bool DrawOverlay,
                               float OriginX, float OriginY, int32_t MainSize, uint8_t MainStyle, uint32_t MainColor,
                               int32_t SubSize, uint8_t SubStyle, uint32_t SubColor, int32_t LightSize,
                               uint8_t LightStyle, uint32_t LightColor, IKvError*& Error);
bool FindWaypointGroupByName(const IWaypointDatabase* Database, const QString& Name, int32_t& Index);
bool FindWaypointTypeByName(const IWaypointDatabase* Database, const QString& Name, int32_t& Index);

// Names of waypoints, groups, types and routes; "" for nullptr. An empty name clears it.
QString GetWaypointItemName(const IWaypointItem* Item);
void SetWaypointItemName(IWaypointItem* Item, const QString& Name, IKvError*& Error);
// The text the multi-edit dialog compares beside the name: the light characteristic.
QString GetWaypointNameText(const IWaypoint* Waypoint);
QString GetWaypointComment(const IWaypoint* Waypoint);
void SetWaypointComment(IWaypoint* Waypoint, const QString& Text, IKvError*& Error);
IWaypointLink* AddWaypointLink(IWaypoint* Waypoint, const QString& Kind, const QString& Target, IKvError*& Error);
QString GetWaypointLinkTarget(const IWaypointLink* Link);
QString GetRoutePointName(const IWaypointRoutePoint* Point);
void SetRoutePointName(IWaypointRoutePoint* Point, const QString& Name, IKvError*& Error);

// Style bits of a type's label fonts: 0 bold, 1 italic, 2 underline, 3 strike-out; other bits are
// masked off both ways.
uint8_t GetTypeMainTextStyle(const IWaypointType* Type);
uint8_t GetTypeLightCharStyle(const IWaypointType* Type);
uint8_t GetTypeSubtextStyle(const IWaypointType* Type);
void SetTypeMainTextStyle(IWaypointType* Type, uint8_t Style, IKvError*& Error);
void SetTypeLightCharStyle(IWaypointType* Type, uint8_t Style, IKvError*& Error);
void SetTypeSubtextStyle(IWaypointType* Type, uint8_t Style, IKvError*& Error);

// <0, 0, >0: both texts upper-cased, then compared with their numeric tails as numbers ("WP2"
// before "wp10").
int CompareTextByTrailingNumber(const QString& A, const QString& B);
// The value of Text's numeric tail; Pos receives the tail's 1-based character position, 0 when
// Text has none (or a tail beyond 18 digits), and the result is then 0.
int64_t FindTrailingNumber(const QString& Text, int& Pos);
