#pragma once
// The program's view of the engine's geodetic objects: the datum table, the default datum and the
// datum the user interface draws in, and the lists the settings dialogs fill from the table.

#include <kvlib/base/KvError.h>
#include <kvlib/geo/KvGeoDatum.h>

#include <QString>

#include <utility>
#include <vector>

const TGeoDatumTable& GeoDatumTable();
const TGeodeticDatum& GeoDefaultDatum();
const TGeodeticDatum& GeoAltDatum();

// The names of the table's entries of Kind (GeoTableKindEllipsoid, GeoTableKindDatum) in table
// order, each with its index in that kind. List is cleared first.
void GetGeodeticNames(const TGeoDatumTable& Table, std::vector<std::pair<QString, int>>& List, int32_t Kind);

// Throws Exception "Context: <error text>" when Error is set; nothing otherwise.
void CheckKvError(const QString& Context, const IKvError* Error);
