#pragma once
// Distance and course between WGS 84 positions along geodesics (the shortest path on the
// ellipsoid, exact to nanometres) and rhumb lines (a constant course), both ways: from two points
// (inverse) and from a point, a course and a distance (direct). Pure functions, any thread.
// Positions in radians, distances in metres, courses in radians clockwise from true north in
// [0, 2π). Every function refuses latitudes beyond ±90° and non-finite input.

#include "KvGeoTypes.h"

#include <optional>

struct TGeoInverse {
  double Distance = 0;
  double Course1 = 0;  // leaving the first point
  double Course2 = 0;  // arriving at the second point (equal to Course1 on a rhumb line)
};

struct TGeoDirect {
  TGeoPoint Position;  // longitude in (-π, π]
  double Course2 = 0;  // arriving at Position
};

// Between coincident points the distance is 0 and both courses are 0.
std::optional<TGeoInverse> GeodesicInverse(const TGeoPoint& P1, const TGeoPoint& P2);
// A negative Distance goes backwards along the course.
std::optional<TGeoDirect> GeodesicDirect(const TGeoPoint& P1, double Course, double Distance);

// A rhumb line through a pole has no defined course: nullopt when P1 or P2 is a pole (unless
// both are the same point), and for a direct line that would reach a pole.
std::optional<TGeoInverse> RhumbInverse(const TGeoPoint& P1, const TGeoPoint& P2);
std::optional<TGeoDirect> RhumbDirect(const TGeoPoint& P1, double Course, double Distance);

// The geodesic distance in metres; NaN for positions refused as above.
double DistAlongGreatCircle(const TGeoPoint& P1, const TGeoPoint& P2);

// Pos seen from Origin in the local horizontal frame at Origin (both at height 0): metres north
// and east along the tangent plane, and Up, the (negative) height of Pos above that plane.
// nullopt for positions refused as above.
std::optional<TGeoHorPoint> GeoWGS84ToHor2(const TGeoPoint& Origin, const TGeoPoint& Pos);
