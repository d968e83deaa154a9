/*
 * Builds a libtcd tide database for the tests. create_tide_db writes the header with the single M2
 * constituent for 2019 to 2021. Each station, the six fixed ones first and then the caller's
 * extras, becomes one record through add_tide_record, and close_tide_db finishes the file.
 * Timezone, datum and unit indices are looked up in, or added to, the header copy Db that every
 * record shares, so records can only be added between the create and close calls.
 */
#include "TideTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <tcd.h>

#include <cmath>

void WriteTideFixture(const QString& File, const std::vector<TTideFixtureStation>& Extra) {
  char M2[] = "M2";
  char* Names[] = {M2};
  double Speeds[] = {TideFixtureM2Speed};
  // Eq[0] is minus the phase gained over the 365 days of 2019, so the argument reaches 0 at the
  // start of 2020; Eq[2] adds the 366 days of 2020. With 28.9841042°/h, 8760 h give 253900.75°,
  // 100.75° past a whole turn, so Eq[0] ≈ 259.25°; 8784 h leave Eq[2] ≈ 76.37°.
  float Eq[3] = {float(std::fmod(360 - std::fmod(TideFixtureM2Speed * 365 * 24, 360), 360)), 0,
                 float(std::fmod(TideFixtureM2Speed * 366 * 24, 360))};
  float Node[3] = {1, 1, 1};
  float* Eqs[] = {Eq};
  float* Nodes[] = {Node};
  QByteArray Path = QFile::encodeName(File);
  ASSERT_TRUE(create_tide_db(Path.data(), 1, Names, Speeds, 2019, 3, Eqs, Nodes));
  DB_HEADER_PUBLIC Db = get_tide_db_header();
  std::vector<TTideFixtureStation> Stations = {
      {.Name = "Test Harbour", .Amplitude = 1.0f, .DatumOffset = 2.0f},
      {.Name = "Test Creek",
       .Reference = false,
       .ReferenceRecord = 0,
       .MinTimeAdd = 40,
       .MaxTimeAdd = 115,
       .MinMultiply = 0.5f,
       .MaxMultiply = 1.5f},
      {.Name = "Test Narrows", .Units = "knots", .Amplitude = 2.0f, .MinDirection = 225, .MaxDirection = 45},
      {.Name = "Empty Basin", .DatumOffset = 1.0f},
      {.Name = "Test Harbour Feet", .Units = "feet", .Amplitude = 1.0f, .DatumOffset = 2.0f},
      {.Name = "Far Harbour", .Amplitude = 1.0f, .DatumOffset = 2.0f, .Latitude = 40.0},
  };
  // The extras follow the six fixed stations, so the first extra becomes record 6.
  Stations.insert(Stations.end(), Extra.begin(), Extra.end());
  char Tz[] = ":America/New_York";
  char Datum[] = "Mean Lower Low Water";
  // The record is large (three texts of 10,000 bytes): one, reused.
  static TIDE_RECORD R;
  for (const TTideFixtureStation& S : Stations) {
    // Clearing the record keeps a field set for one station from carrying over to the next.
    R = TIDE_RECORD{};
    R.header.record_type = static_cast<NV_U_BYTE>(S.Reference ? REFERENCE_STATION : SUBORDINATE_STATION);
    R.header.latitude = S.Latitude;
    R.header.longitude = TideFixtureLongitude;
    R.header.reference_station = S.ReferenceRecord;
    // The first station adds the zone to Db and later ones find it there, so every record gets the
    // same index; the datum below works the same way.
    R.header.tzfile = static_cast<NV_INT16>(find_or_add_tzfile(Tz, &Db));
    qstrncpy(R.header.name, S.Name, sizeof(R.header.name));
    char Units[16];
    // qstrncpy cuts a unit name longer than 15 bytes.
    qstrncpy(Units, S.Units, sizeof(Units));
    R.level_units = static_cast<NV_U_BYTE>(find_level_units(Units));
    char Dir[] = "degrees true";
    R.direction_units = static_cast<NV_U_BYTE>(find_dir_units(Dir));
    R.min_direction = S.MinDirection;
    R.max_direction = S.MaxDirection;
    R.datum = static_cast<NV_INT16>(find_or_add_datum(Datum, &Db));
    R.datum_offset = S.DatumOffset;
    // Only amplitude[0], the one constituent, is set; a station left at 0, as "Empty Basin" is,
    // has no tide.
    R.amplitude[0] = S.Amplitude;
    R.min_time_add = S.MinTimeAdd;
    R.max_time_add = S.MaxTimeAdd;
    R.min_level_multiply = S.MinMultiply;
    R.max_level_multiply = S.MaxMultiply;
    R.min_level_add = S.MinLevelAdd;
    R.max_level_add = S.MaxLevelAdd;
    R.flood_begins = S.FloodBegins;
    R.ebb_begins = S.EbbBegins;
    qstrncpy(R.station_id_context, "TEST", sizeof(R.station_id_context));
    qstrncpy(R.station_id, S.Name, sizeof(R.station_id));
    ASSERT_TRUE(add_tide_record(&R, &Db)) << S.Name;
  }
  close_tide_db();
}

std::vector<TTideFixtureStation> TwoMetersAtAnEntrance() {
  return {{.Name = "Harbour ent. (between jetties) (depth 16 ft), Test Current",
           .Units = "knots",
           .Amplitude = 0.5f,
           .MinDirection = 270,
           .MaxDirection = 90,
           .Latitude = 39.5},
          {.Name = "Harbour ent. (between jetties) (depth 6 ft), Test Current",
           .Reference = false,
           .Units = "knots",
           .ReferenceRecord = 6,
           .MinMultiply = 3,
           .MaxMultiply = 3,
           .Latitude = 39.5}};
}
