#pragma once
// Plain coordinate records of the engine's geodesy. Positions are WGS 84 unless a function says
// otherwise; angles are radians (latitude north positive, longitude east positive), lengths metres.

struct TGeoPoint {
  double Latitude = 0;
  double Longitude = 0;

  bool operator==(const TGeoPoint&) const = default;
};

// A point of a map projection in metres: X grows to the east, Y to the north.
struct TGeoMapPoint {
  double X = 0;
  double Y = 0;

  bool operator==(const TGeoMapPoint&) const = default;
};

// A point of a local horizontal frame in metres, named by axis so that north and east are never
// swapped by accident.
struct TGeoHorPoint {
  double North = 0;
  double East = 0;
  double Up = 0;

  bool operator==(const TGeoHorPoint&) const = default;
};
