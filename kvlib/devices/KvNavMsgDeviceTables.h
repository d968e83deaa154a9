#pragma once
// The GPS receivers the program knows, by brand and model, and the names each accepts: how long
// and of which characters, in which case. Brands: 1 Generic NMEA, 2 Furuno, 3 Garmin, 4 Magellan,
// 5 MLR, 6 Valsat; model 0 of every brand is "not specified" and takes the brand's safest rules.
// The rules are ours: conservative limits that the receivers of each series are known to take.
// Pure data and functions, any thread.

#include <cstdint>

constexpr int32_t NavMsgBrandCount = 6;

// The rules of one kind of name (a rule block): MaxLength characters at most (0 or less: no
// limit; negative also says the device keeps no such names), and for each ASCII code 0..127 the
// character the device uses for it, 0 when it has none. Other characters are first reduced to
// their base letter (é to e); what then has no rule is dropped.
struct TNavMsgCharRules {
  int32_t MaxLength = 0;
  uint8_t Chars[128] = {};
};

// The rule records of a receiver, laid out as the transfer pages read them (little-endian 32-bit
// integers, 264 and 144 bytes).
struct TWaypointCaps {
  TNavMsgCharRules Name;
  TNavMsgCharRules Comment;
};

struct TRouteCaps {
  TNavMsgCharRules Name;
  int32_t NumberMin = -1;  // negative: routes have no numbers
  int32_t NumberMax = -1;
  int32_t MaxPoints = 0;
};

static_assert(sizeof(TNavMsgCharRules) == 132 && sizeof(TWaypointCaps) == 264 && sizeof(TRouteCaps) == 144);

// The number of models of Brand, "not specified" included (models 0..count-1); 0 for a number
// that is no brand.
int32_t NavMsgGetDeviceModelCount(int32_t Brand);

// The rules of a model; false (and both records untouched) for an unknown brand or model.
bool NavMsgGetDeviceCaps(int32_t Brand, int32_t Model, TWaypointCaps& Waypoints, TRouteCaps& Routes);

// The character the device uses for Char under Rules; 0 when it has none (the caller drops it).
char32_t NavMsgMapChar(const TNavMsgCharRules* Rules, char32_t Char);
