/*
 * Converts the engine's TGUID to and from Qt's QUuid field by field, for the braced text form and
 * for new identifiers. It also streams a TGUID as its 16 bytes, and KvNowUTC turns the system
 * clock into a day-based TDateTime.
 */
#include "KvTypes.h"

#include <QDataStream>
#include <QDateTime>
#include <QUuid>

namespace {

TGUID GuidOf(const QUuid& U) {
  TGUID G;
  G.D1 = U.data1;
  G.D2 = U.data2;
  G.D3 = U.data3;
  for (size_t i = 0; i < 8; ++i) G.D4[i] = U.data4[i];
  return G;
}

}  // namespace

TDateTime KvNowUTC() {
  // The Unix epoch, 1970-01-01, is day 25569.
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

QString KvGUIDToString(const TGUID& Guid) {
  QUuid U(Guid.D1, Guid.D2, Guid.D3, Guid.D4[0], Guid.D4[1], Guid.D4[2], Guid.D4[3], Guid.D4[4],
          Guid.D4[5], Guid.D4[6], Guid.D4[7]);
  return U.toString(QUuid::WithBraces).toUpper();
}

bool KvStringToGUID(const QString& Text, TGUID& Guid) {
  const QString T = Text.trimmed();
  // 38 characters are 32 hex digits, 4 hyphens and 2 braces, so only the braced form reaches
  // QUuid.
  if (T.size() != 38 || !T.startsWith(u'{') || !T.endsWith(u'}')) return false;
  const QUuid U = QUuid::fromString(T);
  if (U.isNull() && T.compare(QStringLiteral("{00000000-0000-0000-0000-000000000000}")) != 0)
    return false;
  Guid = GuidOf(U);
  return true;
}

TGUID KvCreateGUID() { return GuidOf(QUuid::createUuid()); }

QDataStream& operator<<(QDataStream& S, const TGUID& G) {
  // QDataStream writes D1 to D3 in its own byte order, then D4 byte by byte, and operator>> must
  // read them in the same order.
  S << G.D1 << G.D2 << G.D3;
  for (uint8_t B : G.D4) S << B;
  return S;
}

QDataStream& operator>>(QDataStream& S, TGUID& G) {
  S >> G.D1 >> G.D2 >> G.D3;
  for (uint8_t& B : G.D4) S >> B;
  return S;
}
