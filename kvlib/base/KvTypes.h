#pragma once
// Plain value types shared by the engine and the program.

#include <QString>

#include <array>
#include <cstdint>

class QDataStream;

// UTC time as days since 1899-12-30 (fraction = time of day), as the stored formats keep it.
using TDateTime = double;

// The dates a stored time may carry: 0001-01-01 up to the end of 9999. A time outside them can only
// come from damaged data, and would turn dates, durations and speeds into nonsense.
constexpr TDateTime FirstCalendarTime = -693593.0;
constexpr TDateTime EndCalendarTime = 2958466.0;
constexpr bool InCalendar(TDateTime T) { return T >= FirstCalendarTime && T < EndCalendarTime; }

// The system clock's time (no receiver correction).
TDateTime KvNowUTC();

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};

  bool operator==(const TGUID&) const = default;
  bool IsNull() const { return *this == TGUID{}; }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
QString KvGUIDToString(const TGUID& Guid);
// Accepts the braced form (any case); false for anything else, Guid untouched.
bool KvStringToGUID(const QString& Text, TGUID& Guid);
TGUID KvCreateGUID();

// The 16 bytes in field order, for the engine's own binary files.
QDataStream& operator<<(QDataStream& S, const TGUID& G);
QDataStream& operator>>(QDataStream& S, TGUID& G);
