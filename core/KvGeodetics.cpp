/*
 * Hands out the datum table and datums held in the geodetic globals, lists table names with their
 * indices, and turns engine errors into exceptions.
 */
#include "KvGeodetics.h"

#include "KvLibBinding.h"

#include <kvlib/base/KvException.h>

// Each accessor returns a reference into the shared globals.
const TGeoDatumTable& GeoDatumTable() { return GeodeticsGetGlobals().DatumTable; }

const TGeodeticDatum& GeoDefaultDatum() { return GeodeticsGetGlobals().DefaultDatum; }

const TGeodeticDatum& GeoAltDatum() { return GeodeticsGetGlobals().AltDatum; }

void GetGeodeticNames(const TGeoDatumTable& Table, std::vector<std::pair<QString, int>>& List, int32_t Kind) {
  List.clear();
  const int32_t Count = Table.GetCount(Kind);
  List.reserve(static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) {
    const std::string_view Name = Table.GetName(Kind, I);
    List.emplace_back(QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())), I);
  }
}

void CheckKvError(const QString& Context, const IKvError* Error) {
  if (Error) throw Exception(Context + QStringLiteral(": ") + KvErrorToStr(Error));
}
