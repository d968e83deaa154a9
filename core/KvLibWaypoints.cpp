/*
 * Converts between the program's QString texts and the engine's strings for the waypoint manager,
 * its databases, items, links and route points: TKvStrArg carries text in, KvStrToString brings it
 * out. The name and text getters give an empty string for nullptr, while the setters, lookups and
 * style accessors dereference their first argument unchecked. Every font style passed to or read
 * from the engine goes through FourBits. CreateWaypointManagerLike reads a manager's draw settings
 * and feeds them back through CreateWaypointManager, so a copy gets the same masking as the
 * program's own manager.
 */
#include "KvLibWaypoints.h"

#include "KvLibBinding.h"

#include <kvlib/waypoints/KvTrailingNumber.h>

namespace {

// Keeps only the bits in WaypointFontStyleMask, the four style bits the header lists; any higher
// bits that a caller or the engine sets are dropped.
uint8_t FourBits(uint8_t Style) { return Style & WaypointFontStyleMask; }

}  // namespace

QString GetWaypointNamePrefixStr() { return KvStrToString(GetWaypointNamePrefix()); }

void SetWaypointNamePrefixStr(const QString& Prefix) { SetWaypointNamePrefix(TKvStrArg(Prefix)); }

TKvPtr<IWaypointManager> CreateWaypointManager(const IBmp32* Icon, const IBmp32* Overlay, uint8_t DrawOverlay,
                                               float HotSpotX, float HotSpotY, const QString& FontName,
                                               int32_t MainSize, uint8_t MainStyle, uint32_t MainColor, int32_t SubSize,
                                               uint8_t SubStyle, uint32_t SubColor, int32_t LightSize,
                                               uint8_t LightStyle, uint32_t LightColor, int32_t Kind) {
  // S.FontName takes its value from Font, which lives until this function returns, so the engine
  // reads the name while it is still valid.
  const TKvStrArg Font(FontName);
  TWaypointDrawSettings S;
  S.Icon = Icon;
  S.Overlay = Overlay;
  // Any nonzero byte means the overlay is drawn.
  S.DrawOverlay = DrawOverlay != 0;
  S.HotSpotX = HotSpotX;
  S.HotSpotY = HotSpotY;
  S.FontName = Font;
  // Each label setting is size, masked style and colour, in that order; AddWaypointType builds its
  // three the same way.
  S.MainText = {MainSize, FourBits(MainStyle), MainColor};
  S.Subtext = {SubSize, FourBits(SubStyle), SubColor};
  S.LightChar = {LightSize, FourBits(LightStyle), LightColor};
  return TKvPtr<IWaypointManager>(WaypointManagerCreate(S, Kind));
}

TKvPtr<IWaypointManager> CreateWaypointManagerLike(const IWaypointManager* Manager) {
  TWaypointDrawSettings S;
  Manager->GetDrawSettings(S);
  // The font name comes back as UTF-8 data with a length and is decoded here; Kind is always
  // WaypointManagerPrivate, whatever Manager's own kind.
  return CreateWaypointManager(S.Icon, S.Overlay, S.DrawOverlay, S.HotSpotX, S.HotSpotY,
                               QString::fromUtf8(S.FontName.Data, S.FontName.Length), S.MainText.Size, S.MainText.Style,
                               S.MainText.Color, S.Subtext.Size, S.Subtext.Style, S.Subtext.Color, S.LightChar.Size,
                               S.LightChar.Style, S.LightChar.Color, WaypointManagerPrivate);
}

IWaypointDatabase* FindWaypointDatabase(IWaypointManager* Manager, const QString& Name) {
  return Manager->FindDatabase(TKvStrArg(Name));
}

IWaypointDatabase* OpenWaypointDatabase(IWaypointManager* Manager, const QString& FileName, IKvError*& Error,
                                        int64_t Position, int32_t Option1, int32_t Option2) {
  // The two options are merged with a bitwise OR into one engine argument; with both defaults the
  // engine gets 0.
  return Manager->OpenDatabase(TKvStrArg(FileName), Position, Option1 | Option2, Error);
}

IWaypointDatabase* CreateWaypointDatabase(IWaypointManager* Manager, const QString& Name, uint32_t Kind,
                                          const TGUID& Guid) {
  return Manager->CreateDatabase(TKvStrArg(Name), Kind, Guid);
}

void SaveWaypointDatabase(IWaypointDatabase* Database, const QString& FileName, IKvError*& Error) {
  Database->SaveToFile(TKvStrArg(FileName), Error);
}

void SetWaypointDatabaseName(IWaypointDatabase* Database, const QString& Name, int32_t Flag, IKvError*& Error) {
  Database->SetName(TKvStrArg(Name), Flag, Error);
}

QString GetWaypointDatabaseName(const IWaypointDatabase* Database) {
  return Database ? KvStrToString(Database->GetName()) : QString();
}

IWaypointType* AddWaypointType(IWaypointDatabase* Database, const IBmp32* Icon, const IBmp32* Overlay, bool DrawOverlay,
                               float OriginX, float OriginY, int32_t MainSize, uint8_t MainStyle, uint32_t MainColor,
                               int32_t SubSize, uint8_t SubStyle, uint32_t SubColor, int32_t LightSize,
                               uint8_t LightStyle, uint32_t LightColor, IKvError*& Error) {
  return Database->AddType(Icon, Overlay, DrawOverlay, OriginX, OriginY, {MainSize, FourBits(MainStyle), MainColor},
                           {SubSize, FourBits(SubStyle), SubColor}, {LightSize, FourBits(LightStyle), LightColor},
                           Error);
}

bool FindWaypointGroupByName(const IWaypointDatabase* Database, const QString& Name, int32_t& Index) {
  return Database->FindGroupByName(TKvStrArg(Name), Index);
}

bool FindWaypointTypeByName(const IWaypointDatabase* Database, const QString& Name, int32_t& Index) {
  return Database->FindTypeByName(TKvStrArg(Name), Index);
}

QString GetWaypointItemName(const IWaypointItem* Item) { return Item ? KvStrToString(Item->GetName()) : QString(); }

void SetWaypointItemName(IWaypointItem* Item, const QString& Name, IKvError*& Error) {
  Item->SetName(TKvStrArg(Name), Error);
}

// Returns the light characteristic, not the name.
QString GetWaypointNameText(const IWaypoint* Waypoint) {
  return Waypoint ? KvStrToString(Waypoint->GetLightChar()) : QString();
}

QString GetWaypointComment(const IWaypoint* Waypoint) {
  return Waypoint ? KvStrToString(Waypoint->GetComment()) : QString();
}

void SetWaypointComment(IWaypoint* Waypoint, const QString& Text, IKvError*& Error) {
  Waypoint->SetComment(TKvStrArg(Text), Error);
}

IWaypointLink* AddWaypointLink(IWaypoint* Waypoint, const QString& Kind, const QString& Target, IKvError*& Error) {
  return Waypoint->AddLink(TKvStrArg(Kind), TKvStrArg(Target), Error);
}

QString GetWaypointLinkTarget(const IWaypointLink* Link) { return Link ? KvStrToString(Link->GetTarget()) : QString(); }

QString GetRoutePointName(const IWaypointRoutePoint* Point) {
  return Point ? KvStrToString(Point->GetName()) : QString();
}

void SetRoutePointName(IWaypointRoutePoint* Point, const QString& Name, IKvError*& Error) {
  Point->SetName(TKvStrArg(Name), Error);
}

// The engine's stored style is masked again on the way out.
uint8_t GetTypeMainTextStyle(const IWaypointType* Type) { return FourBits(Type->GetMainTextStyle()); }
uint8_t GetTypeLightCharStyle(const IWaypointType* Type) { return FourBits(Type->GetLightCharStyle()); }
uint8_t GetTypeSubtextStyle(const IWaypointType* Type) { return FourBits(Type->GetSubtextStyle()); }

// Styles are masked before the engine sees them, so a setter never stores bits above the four.
void SetTypeMainTextStyle(IWaypointType* Type, uint8_t Style, IKvError*& Error) {
  Type->SetMainTextStyle(FourBits(Style), Error);
}

void SetTypeLightCharStyle(IWaypointType* Type, uint8_t Style, IKvError*& Error) {
  Type->SetLightCharStyle(FourBits(Style), Error);
}

void SetTypeSubtextStyle(IWaypointType* Type, uint8_t Style, IKvError*& Error) {
  Type->SetSubtextStyle(FourBits(Style), Error);
}

int CompareTextByTrailingNumber(const QString& A, const QString& B) {
  // Upper-casing first makes the order ignore case: "WP2" against "wp10" compares "WP2" with
  // "WP10", and 2 before 10 gives a negative result.
  return StrCompareByTrailingNumber(TKvStrArg(A.toUpper()), TKvStrArg(B.toUpper()));
}

int64_t FindTrailingNumber(const QString& Text, int& Pos) {
  const QByteArray Bytes = Text.toUtf8();
  int32_t BytePos = -1;
  // The engine scans UTF-8 bytes and reports the tail's 1-based byte position; a BytePos below 1
  // is read as no tail.
  const int64_t Value = StrFindTrailingNumber(TKvStrArg::MakeKvStrView(Bytes), BytePos);
  // The tail is ASCII digits: its character position follows from the text before it.
  Pos = BytePos < 1 ? 0 : static_cast<int>(QString::fromUtf8(Bytes.constData(), BytePos - 1).size()) + 1;
  return Value;
}
