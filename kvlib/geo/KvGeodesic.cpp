/*
 * Wraps GeographicLib's WGS 84 geodesic, rhumb-line and local-frame solutions for positions and
 * courses given in radians. Each function checks its input, converts it to the degrees
 * GeographicLib uses, and converts the results back. Courses come back in [0, 2π) through
 * CourseFromAzimuth and longitudes in (−π, π] through LongitudeFromDegrees. Invalid input gives
 * nullopt, or NaN for DistAlongGreatCircle, and direct results that are not finite are refused
 * too.
 */
#include "KvGeodesic.h"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <GeographicLib/Rhumb.hpp>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegPerRad = 180.0 / Pi;

bool ValidPoint(const TGeoPoint& P) {
  return std::isfinite(P.Latitude) && std::isfinite(P.Longitude) && std::fabs(P.Latitude) <= Pi / 2;
}

// GeographicLib's azimuths in degrees, (-180, 180], as courses in [0, 2π).
double CourseFromAzimuth(double Azimuth) {
  double C = std::fmod(Azimuth, 360.0);
  if (C < 0) C += 360.0;
  // A tiny negative azimuth such as −1e-17 plus 360 rounds to 360, which is reset to 0 to keep the
  // range half-open; −90 becomes 270, that is 3π/2.
  if (C >= 360.0) C = 0.0;
  return C / DegPerRad;
}

double LongitudeFromDegrees(double Lon) {
  // remainder gives [−180, 180], and −180 is moved to 180: 190 becomes −170, and −180 becomes 180
  // (π).
  double L = std::remainder(Lon, 360.0);
  if (L <= -180.0) L += 360.0;
  return L / DegPerRad;
}

std::optional<TGeoDirect> MakeDirect(double Lat2, double Lon2, double Azi2) {
  if (!std::isfinite(Lat2) || !std::isfinite(Lon2) || !std::isfinite(Azi2)) return std::nullopt;
  return TGeoDirect{{Lat2 / DegPerRad, LongitudeFromDegrees(Lon2)}, CourseFromAzimuth(Azi2)};
}

}  // namespace

std::optional<TGeoInverse> GeodesicInverse(const TGeoPoint& P1, const TGeoPoint& P2) {
  if (!ValidPoint(P1) || !ValidPoint(P2)) return std::nullopt;
  // Coincident points return the default TGeoInverse without calling GeographicLib.
  if (P1 == P2) return TGeoInverse{};
  double S12 = 0, Azi1 = 0, Azi2 = 0;
  GeographicLib::Geodesic::WGS84().Inverse(P1.Latitude * DegPerRad, P1.Longitude * DegPerRad, P2.Latitude * DegPerRad,
                                           P2.Longitude * DegPerRad, S12, Azi1, Azi2);
  return TGeoInverse{S12, CourseFromAzimuth(Azi1), CourseFromAzimuth(Azi2)};
}

std::optional<TGeoDirect> GeodesicDirect(const TGeoPoint& P1, double Course, double Distance) {
  if (!ValidPoint(P1) || !std::isfinite(Course) || !std::isfinite(Distance)) return std::nullopt;
  double Lat2 = 0, Lon2 = 0, Azi2 = 0;
  GeographicLib::Geodesic::WGS84().Direct(P1.Latitude * DegPerRad, P1.Longitude * DegPerRad, Course * DegPerRad,
                                          Distance, Lat2, Lon2, Azi2);
  return MakeDirect(Lat2, Lon2, Azi2);
}

std::optional<TGeoInverse> RhumbInverse(const TGeoPoint& P1, const TGeoPoint& P2) {
  if (!ValidPoint(P1) || !ValidPoint(P2)) return std::nullopt;
  if (P1 == P2) return TGeoInverse{};
  // A rhumb line to or from a pole has no defined course, so such endpoints are refused.
  if (std::fabs(P1.Latitude) == Pi / 2 || std::fabs(P2.Latitude) == Pi / 2) return std::nullopt;
  double S12 = 0, Azi12 = 0;
  GeographicLib::Rhumb::WGS84().Inverse(P1.Latitude * DegPerRad, P1.Longitude * DegPerRad, P2.Latitude * DegPerRad,
                                        P2.Longitude * DegPerRad, S12, Azi12);
  if (!std::isfinite(S12) || !std::isfinite(Azi12)) return std::nullopt;
  const double Course = CourseFromAzimuth(Azi12);
  // A rhumb line keeps one course, so it serves as both the start and the end course.
  return TGeoInverse{S12, Course, Course};
}

std::optional<TGeoDirect> RhumbDirect(const TGeoPoint& P1, double Course, double Distance) {
  if (!ValidPoint(P1) || !std::isfinite(Course) || !std::isfinite(Distance)) return std::nullopt;
  double Lat2 = 0, Lon2 = 0;
  GeographicLib::Rhumb::WGS84().Direct(P1.Latitude * DegPerRad, P1.Longitude * DegPerRad, Course * DegPerRad, Distance,
                                       Lat2, Lon2);
  // Reaching a pole leaves the longitude undefined (NaN), and a pole is no place to arrive on a
  // constant course.
  if (std::fabs(Lat2) >= 90.0) return std::nullopt;
  // GeographicLib's rhumb Direct returns no final azimuth, so the constant course is passed in its
  // place.
  return MakeDirect(Lat2, Lon2, Course * DegPerRad);
}

double DistAlongGreatCircle(const TGeoPoint& P1, const TGeoPoint& P2) {
  const auto R = GeodesicInverse(P1, P2);
  // NaN for invalid input; it propagates through arithmetic instead of passing for a distance of
  // 0.
  return R ? R->Distance : std::numeric_limits<double>::quiet_NaN();
}

std::optional<TGeoHorPoint> GeoWGS84ToHor2(const TGeoPoint& Origin, const TGeoPoint& Pos) {
  if (!ValidPoint(Origin) || !ValidPoint(Pos)) return std::nullopt;
  // The frame is built on each call at Origin, height 0, and Pos is also taken at height 0; since
  // the ellipsoid lies below its tangent plane, Up is at most 0.
  const GeographicLib::LocalCartesian Frame(Origin.Latitude * DegPerRad, Origin.Longitude * DegPerRad, 0.0,
                                            GeographicLib::Geocentric::WGS84());
  double East = 0, North = 0, Up = 0;
  Frame.Forward(Pos.Latitude * DegPerRad, Pos.Longitude * DegPerRad, 0.0, East, North, Up);
  return TGeoHorPoint{North, East, Up};
}
