#include "TideTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <tcd.h>

#include <cmath>

namespace {

struct TFixtureStation {
  const char* Name;
  int Type;  // REFERENCE_STATION or SUBORDINATE_STATION
  const char* Units;
  float Amplitude;
  float DatumOffset;
  int Reference;
  int MinTimeAdd, MaxTimeAdd;
  float MinMultiply, MaxMultiply;
  int MinDirection, MaxDirection;
  double Latitude = TideFixtureLatitude;
};

}  // namespace

void WriteTideFixture(const QString& File) {
  char M2[] = "M2";
  char* Names[] = {M2};
  double Speeds[] = {TideFixtureM2Speed};
  float Eq[3] = {float(std::fmod(360 - std::fmod(TideFixtureM2Speed * 365 * 24, 360), 360)), 0,
                 float(std::fmod(TideFixtureM2Speed * 366 * 24, 360))};
  float Node[3] = {1, 1, 1};
  float* Eqs[] = {Eq};
  float* Nodes[] = {Node};
  QByteArray Path = QFile::encodeName(File);
  ASSERT_TRUE(create_tide_db(Path.data(), 1, Names, Speeds, 2019, 3, Eqs, Nodes));
  DB_HEADER_PUBLIC Db = get_tide_db_header();
  const TFixtureStation Stations[] = {
      {"Test Harbour", REFERENCE_STATION, "meters", 1.0f, 2.0f, -1, 0, 0, 0, 0, 361, 361},
      {"Test Creek", SUBORDINATE_STATION, "meters", 0, 0, 0, 40, 115, 0.5f, 1.5f, 361, 361},
      {"Test Narrows", REFERENCE_STATION, "knots", 2.0f, 0.0f, -1, 0, 0, 0, 0, 225, 45},
      {"Empty Basin", REFERENCE_STATION, "meters", 0.0f, 1.0f, -1, 0, 0, 0, 0, 361, 361},
      {"Test Harbour Feet", REFERENCE_STATION, "feet", 1.0f, 2.0f, -1, 0, 0, 0, 0, 361, 361},
      {"Far Harbour", REFERENCE_STATION, "meters", 1.0f, 2.0f, -1, 0, 0, 0, 0, 361, 361, 40.0},
  };
  char Tz[] = ":America/New_York";
  char Datum[] = "Mean Lower Low Water";
  // The record is large (three texts of 10,000 bytes): one, reused.
  static TIDE_RECORD R;
  for (const TFixtureStation& S : Stations) {
    R = TIDE_RECORD{};
    R.header.record_type = static_cast<NV_U_BYTE>(S.Type);
    R.header.latitude = S.Latitude;
    R.header.longitude = TideFixtureLongitude;
    R.header.reference_station = S.Reference;
    R.header.tzfile = static_cast<NV_INT16>(find_or_add_tzfile(Tz, &Db));
    qstrncpy(R.header.name, S.Name, sizeof(R.header.name));
    char Units[16];
    qstrncpy(Units, S.Units, sizeof(Units));
    R.level_units = static_cast<NV_U_BYTE>(find_level_units(Units));
    char Dir[] = "degrees true";
    R.direction_units = static_cast<NV_U_BYTE>(find_dir_units(Dir));
    R.min_direction = S.MinDirection;
    R.max_direction = S.MaxDirection;
    R.datum = static_cast<NV_INT16>(find_or_add_datum(Datum, &Db));
    R.datum_offset = S.DatumOffset;
    R.amplitude[0] = S.Amplitude;
    R.min_time_add = S.MinTimeAdd;
    R.max_time_add = S.MaxTimeAdd;
    R.min_level_multiply = S.MinMultiply;
    R.max_level_multiply = S.MaxMultiply;
    R.flood_begins = R.ebb_begins = NULLSLACKOFFSET;
    qstrncpy(R.station_id_context, "TEST", sizeof(R.station_id_context));
    qstrncpy(R.station_id, S.Name, sizeof(R.station_id));
    ASSERT_TRUE(add_tide_record(&R, &Db)) << S.Name;
  }
  close_tide_db();
}
