#pragma once
// Texts the chart panels share: times of a chart's header shown in local time (UTC plus the
// program clock's offset in minutes) in the long formats of the user's language, and the UTC part
// that follows them, with the offset's own sign.

#include <kvlib/base/KvTypes.h>

#include <QString>

#include <cstdint>

// " (UTC)" for 0, " (UTC +60 min)", " (UTC -60 min)".
QString UTCOffsetSuffix(int32_t Minutes);
// The long date of Time (UTC, days since 30 Dec 1899) moved by Minutes.
QString LocalLongDate(TDateTime Time, int32_t Minutes);
// The long date and long time of Time moved by Minutes.
QString LocalLongDateTime(TDateTime Time, int32_t Minutes);
