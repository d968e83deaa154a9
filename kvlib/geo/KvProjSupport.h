#pragma once
// Engine-internal: runs PROJ operations given by their definition text ("+proj=pipeline ...").
// PROJ contexts are not thread-safe, so every thread has its own context and keeps the operations
// it has built in a small cache of its own; callers on any thread just pass the definition.
// Angular coordinates are radians (X = longitude, Y = latitude), linear ones metres.

#include "KvGeoDatum.h"

#include <QString>

#include <string>

struct TProjCoord {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

// Builds the operation (or finds it in this thread's cache); false with PROJ's reason in Error
// when PROJ refuses the definition.
bool ProjCheck(const std::string& Definition, QString& Error);

// Runs the operation forwards or backwards on C in place. False, with C untouched, when the
// definition is refused or the point lies outside the operation's domain.
bool ProjTransform(const std::string& Definition, bool Inverse, TProjCoord& C);

// A number as PROJ reads it back unchanged (17 significant digits, "." as decimal point).
std::string ProjNumber(double Value);

// The steps of a PROJ pipeline that take geodetic coordinates in Datum to WGS 84, each starting
// with " +step"; "" when the datum is WGS 84 itself or of kind Shift (which PROJ does not do).
std::string GeoDatumToWGS84Steps(const TGeodeticDatum& Datum);
// The PROJ ellipsoid parameters of E ("+a=... +rf=...", or "+a=... +b=..." for a sphere).
std::string GeoEllipsoidParams(const TGeoEllipsoid& E);
