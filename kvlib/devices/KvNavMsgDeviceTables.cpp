#include "KvNavMsgDeviceTables.h"

#include <QChar>
#include <QString>

#include <cstring>

namespace {

// The character sets of names, as receivers take them.
enum class TSet {
  None,        // the device keeps no such names
  UpperAlnum,  // A-Z, 0-9, blank and hyphen; small letters become capitals
  UpperText,   // printable ASCII but the NMEA 0183 reserved characters; small letters become capitals
  MixedText,   // printable ASCII but the reserved characters, case kept
};

struct TRules {
  int32_t Length;
  TSet Set;
};

struct TModel {
  int32_t Brand;
  int32_t Model;
  TRules WaypointName;
  TRules Comment;
  TRules RouteName;
  int32_t NumberMin;
  int32_t NumberMax;
  int32_t MaxPoints;
};

constexpr TRules NoNames = {-1, TSet::None};

// Model 0 of each brand takes what every receiver of the brand takes.
const TModel Models[] = {
    {1, 0, {8, TSet::UpperText}, NoNames, NoNames, 1, 99, 50},                                // Generic NMEA
    {2, 0, {6, TSet::UpperAlnum}, NoNames, NoNames, 1, 30, 30},                               // Furuno
    {2, 1, {6, TSet::UpperAlnum}, NoNames, NoNames, 1, 30, 30},                               // GP-30 series
    {2, 2, {8, TSet::UpperText}, NoNames, NoNames, 1, 50, 30},                                // GD-1700/1900
    {3, 0, {10, TSet::UpperAlnum}, {40, TSet::UpperText}, {15, TSet::UpperText}, 1, 20, 30},  // Garmin
    {4, 0, {8, TSet::UpperText}, NoNames, NoNames, 1, 20, 30},                                // Magellan
    {4, 1, {8, TSet::UpperText}, {30, TSet::UpperText}, NoNames, 1, 20, 30},                  // NMEA
    {4, 2, {20, TSet::MixedText}, {30, TSet::MixedText}, {20, TSet::MixedText}, -1, -1, 50},  // eXplorist USB
    {5, 0, {8, TSet::UpperAlnum}, NoNames, NoNames, 1, 20, 25},                               // MLR
    {5, 1, {8, TSet::UpperAlnum}, NoNames, NoNames, 1, 20, 30},                               // FX112, FX312, FX412
    {5, 2, {8, TSet::UpperAlnum}, NoNames, NoNames, 1, 20, 25},                               // SP24, FX312 4x4
    {6, 0, {8, TSet::UpperAlnum}, NoNames, NoNames, 1, 20, 30},                               // Valsat
    {6, 1, {8, TSet::UpperAlnum}, NoNames, NoNames, 1, 20, 30},                               // SP, SP12X
    {6, 2, {8, TSet::UpperAlnum}, NoNames, NoNames, 1, 20, 30},                               // 02L
    {6, 3, {10, TSet::UpperText}, NoNames, NoNames, 1, 20, 30},                               // 2008 Mark II
    {6, 4, {8, TSet::UpperAlnum}, NoNames, NoNames, 1, 20, 30},                               // 03, P
};

bool IsReserved(char C) {
  // NMEA 0183 reserved characters and the field separator.
  return std::strchr("$*,!\\^~", C) != nullptr;
}

TNavMsgCharRules MakeRules(const TRules& R) {
  TNavMsgCharRules Rules;
  Rules.MaxLength = R.Length;
  for (int C = 0x20; C < 0x7F; ++C) {
    const char Ch = static_cast<char>(C);
    const char Upper = (Ch >= 'a' && Ch <= 'z') ? static_cast<char>(Ch - 'a' + 'A') : Ch;
    bool Kept = false;
    switch (R.Set) {
      case TSet::None:
        break;
      case TSet::UpperAlnum:
        Kept = (Upper >= 'A' && Upper <= 'Z') || (Ch >= '0' && Ch <= '9') || Ch == ' ' || Ch == '-';
        break;
      case TSet::UpperText:
      case TSet::MixedText:
        Kept = !IsReserved(Ch);
        break;
    }
    if (Kept) Rules.Chars[C] = static_cast<uint8_t>(R.Set == TSet::MixedText ? Ch : Upper);
  }
  return Rules;
}

const TModel* FindModel(int32_t Brand, int32_t Model) {
  for (const TModel& M : Models)
    if (M.Brand == Brand && M.Model == Model) return &M;
  return nullptr;
}

}  // namespace

int32_t NavMsgGetDeviceModelCount(int32_t Brand) {
  int32_t Count = 0;
  for (const TModel& M : Models)
    if (M.Brand == Brand) ++Count;
  return Count;
}

bool NavMsgGetDeviceCaps(int32_t Brand, int32_t Model, TWaypointCaps& Waypoints, TRouteCaps& Routes) {
  const TModel* M = FindModel(Brand, Model);
  if (!M) return false;
  Waypoints.Name = MakeRules(M->WaypointName);
  Waypoints.Comment = MakeRules(M->Comment);
  Routes.Name = MakeRules(M->RouteName);
  Routes.NumberMin = M->NumberMin;
  Routes.NumberMax = M->NumberMax;
  Routes.MaxPoints = M->MaxPoints;
  return true;
}

char32_t NavMsgMapChar(const TNavMsgCharRules* Rules, char32_t Char) {
  if (!Rules) return 0;
  if (Char >= 0x80 && Char <= 0xFFFF) {
    // A letter with marks becomes its base letter; a compatibility form (no-break space) its plain
    // character.
    const QString Base = QChar(static_cast<char16_t>(Char)).decomposition();
    Char = Base.isEmpty() ? 0 : Base.front().unicode();
  }
  return Char < 0x80 ? Rules->Chars[Char] : 0;
}
