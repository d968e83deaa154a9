#pragma once
// What the GRIB tests share about their fixtures in tests/data/grib.

#include <kvlib/base/KvTypes.h>

#include <QDate>

// Hours after the fixtures' reference time, 2023-11-14 00:00 UTC.
inline TDateTime At(double Hours) { return QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)) + Hours / 24.0; }
