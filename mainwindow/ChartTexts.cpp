/*
 * Turns a chart header time plus the program clock's offset into local date texts in the user's
 * locale, and builds the UTC suffix shown after them.
 */
#include "ChartTexts.h"

#include <core/UserLocale.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace {

QDateTime Local(TDateTime Time, int32_t Minutes) {
  const QDateTime Epoch(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
  // Minutes over 1440 turns the offset into days, and 86400000 turns days into milliseconds. For
  // example, Time 1.5 with 60 minutes gives 1.541666… days, which is 31 Dec 1899 13:00.
  return Epoch.addMSecs(std::llround((Time + Minutes / 1440.0) * 86400000.0));
}

}  // namespace

QString UTCOffsetSuffix(int32_t Minutes) {
  QString Suffix;
  if (Minutes > 0) Suffix = QStringLiteral(" +") + QString::number(Minutes) + QStringLiteral(" min");
  // The value is widened to 64 bits before negating, so even the lowest int32 value gives its
  // positive digits.
  if (Minutes < 0) Suffix = QStringLiteral(" -") + QString::number(-int64_t(Minutes)) + QStringLiteral(" min");
  return QStringLiteral(" (UTC") + Suffix + u')';
}

QString LocalLongDate(TDateTime Time, int32_t Minutes) {
  return UserLocale().toString(Local(Time, Minutes).date(), QLocale::LongFormat);
}

QString LocalLongDateTime(TDateTime Time, int32_t Minutes) {
  const QDateTime T = Local(Time, Minutes);
  const QLocale L = UserLocale();
  // The long time format names a time zone, which a local time of the program clock has none of.
  return L.toString(T.date(), QLocale::LongFormat) + u' ' + T.time().toString(QStringLiteral("HH:mm:ss"));
}
