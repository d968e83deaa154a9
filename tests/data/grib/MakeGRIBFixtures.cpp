// Writes the GRIB test fixtures of this folder (see README.md). Edition 2 files go through GDAL's
// GRIB writer; the edition 1 file is encoded here byte by byte (simple packing), as GDAL writes
// edition 2 only. Build and run from this folder:
//   g++ -std=c++20 -I/usr/include/gdal MakeGRIBFixtures.cpp -lgdal -o /tmp/MakeGRIBFixtures
//   /tmp/MakeGRIBFixtures

#include <gdal.h>
#include <cpl_string.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using TGrid = std::vector<double>;  // row by row, north row first

// The small grid of most fixtures: longitudes 0..4°, latitudes 53..50° (north row first), 1° apart.
constexpr int Ni = 5;
constexpr int Nj = 4;

const TGrid Pressure3h = {101000, 101200, 101400, 101600, 101800,  //
                          100800, 101000, 101300, 101500, 101700,  //
                          100600, 100900, 101100, 101400, 101600,  //
                          100400, 100700, 101000, 101200, 101500};
const TGrid WindU3h = {5, 6, 7, 8, 9,  //
                       4, 5, 6, 7, 8,  //
                       3, 4, 5, 6, 7,  //
                       2, 3, 4, 5, 6};
const TGrid WindV3h = {0, 0, 0, 0, 0,   //
                       0, 2, 4, 0, 0,   //
                       0, -2, -4, 0, 0, //
                       0, 0, 0, 0, 0};
// Marks a missing point for the edition 1 writer (GDAL 3.6 cannot write missing points).
constexpr double Missing = 9999;

TGrid Map(const TGrid& Grid, double Scale, double Add) {
  TGrid Result;
  for (double Value : Grid) Result.push_back(Value * Scale + Add);
  return Result;
}

TGrid Filled(double Value) { return TGrid(Ni * Nj, Value); }

// Precipitation growing eastwards: 1.5 mm per degree of longitude.
TGrid EastwardRain() {
  TGrid Result;
  for (int J = 0; J < Nj; ++J)
    for (int I = 0; I < Ni; ++I) Result.push_back(1.5 * I);
  return Result;
}

struct TBand {
  TGrid Values;
  int Discipline;
  const char* Template;        // PDS template number
  std::string Assembled;       // PDS_TEMPLATE_ASSEMBLED_VALUES
  int DecimalScale = 1;        // values are kept to 10^-DecimalScale
};

// Template 4.0: category, number, generating process, forecast hours, surface type and value.
std::string Pds0(int Category, int Number, int Hours, int Surface, int SurfaceValue) {
  return std::to_string(Category) + " " + std::to_string(Number) + " 2 0 96 0 0 1 " + std::to_string(Hours) + " " +
         std::to_string(Surface) + " 0 " + std::to_string(SurfaceValue) + " 255 0 0";
}

// Template 4.8 for an accumulation (APCP) at the surface from hour From to hour To of
// 2023-11-14.
std::string Pds8Accumulation(int From, int To) {
  return "1 8 2 0 96 0 0 1 " + std::to_string(From) + " 1 0 0 255 0 0 2023 11 14 " + std::to_string(To) +
         " 0 0 1 0 1 2 1 " + std::to_string(To - From) + " 1 0";
}

bool WriteGrib2(const char* FileName, int Width, int Height, double West, double North, double Step,
                const std::vector<TBand>& Bands) {
  GDALDatasetH Memory =
      GDALCreate(GDALGetDriverByName("MEM"), "", Width, Height, static_cast<int>(Bands.size()), GDT_Float64, nullptr);
  double Transform[6] = {West - Step / 2, Step, 0, North + Step / 2, 0, -Step};
  GDALSetGeoTransform(Memory, Transform);
  OGRSpatialReferenceH Srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(Srs, 4326);
  char* Wkt = nullptr;
  OSRExportToWkt(Srs, &Wkt);
  GDALSetProjection(Memory, Wkt);
  CPLFree(Wkt);
  OSRDestroySpatialReference(Srs);
  char** Options = nullptr;
  Options = CSLSetNameValue(Options, "DATA_ENCODING", "SIMPLE_PACKING");
  Options = CSLSetNameValue(Options, "NBITS", "24");
  for (size_t B = 0; B < Bands.size(); ++B) {
    GDALRasterBandH Band = GDALGetRasterBand(Memory, static_cast<int>(B) + 1);
    std::vector<double> Values = Bands[B].Values;
    if (GDALRasterIO(Band, GF_Write, 0, 0, Width, Height, Values.data(), Width, Height, GDT_Float64, 0, 0) != CE_None)
      return false;
    const std::string Prefix = "BAND_" + std::to_string(B + 1) + "_";
    Options = CSLSetNameValue(Options, (Prefix + "DISCIPLINE").c_str(), std::to_string(Bands[B].Discipline).c_str());
    Options = CSLSetNameValue(Options, (Prefix + "IDS").c_str(),
                              "CENTER=7 SUBCENTER=0 MASTER_TABLE=2 SIGNF_REF_TIME=1 REF_TIME=2023-11-14T00:00:00Z "
                              "PROD_STATUS=0 TYPE=1");
    Options = CSLSetNameValue(Options, (Prefix + "PDS_PDTN").c_str(), Bands[B].Template);
    Options = CSLSetNameValue(Options, (Prefix + "PDS_TEMPLATE_ASSEMBLED_VALUES").c_str(), Bands[B].Assembled.c_str());
    Options = CSLSetNameValue(Options, (Prefix + "DECIMAL_SCALE_FACTOR").c_str(),
                              std::to_string(Bands[B].DecimalScale).c_str());
  }
  GDALDatasetH Out = GDALCreateCopy(GDALGetDriverByName("GRIB"), FileName, Memory, FALSE, Options, nullptr, nullptr);
  CSLDestroy(Options);
  GDALClose(Memory);
  if (!Out) {
    std::fprintf(stderr, "%s: %s\n", FileName, CPLGetLastErrorMsg());
    return false;
  }
  GDALClose(Out);
  return true;
}

// --- Edition 1, by hand.

void Put(std::vector<uint8_t>& Bytes, uint32_t Value, int Count) {
  for (int I = Count - 1; I >= 0; --I) Bytes.push_back(static_cast<uint8_t>((Value >> (8 * I)) & 0xFF));
}

// Sign and magnitude, as edition 1 stores signed numbers.
void PutSigned(std::vector<uint8_t>& Bytes, int Value, int Count) {
  const uint32_t Magnitude = static_cast<uint32_t>(Value < 0 ? -Value : Value);
  Put(Bytes, Value < 0 ? Magnitude | (1u << (8 * Count - 1)) : Magnitude, Count);
}

// IBM single precision: sign, excess-64 base-16 exponent, 24-bit fraction. Exact for the integers
// used here.
uint32_t IbmFloat(double Value) {
  if (Value == 0) return 0;
  uint32_t Sign = Value < 0 ? 0x80000000u : 0;
  Value = std::fabs(Value);
  int Exponent = 64;
  while (Value >= 1) {
    Value /= 16;
    ++Exponent;
  }
  while (Value < 1.0 / 16) {
    Value *= 16;
    --Exponent;
  }
  return Sign | (static_cast<uint32_t>(Exponent) << 24) | static_cast<uint32_t>(std::lround(Value * 16777216.0));
}

// One message on the small grid with reference 2023-11-14 00Z. Values are stored times 10 as
// 16-bit integers above the minimum (decimal scale factor 1, binary scale 0); Missing points go
// into a bitmap section.
std::vector<uint8_t> Grib1Message(int Parameter, int LevelType, int Level, int P1, int P2, int TimeRange,
                                  const TGrid& Values) {
  bool HasMissing = false;
  for (double Value : Values) HasMissing |= Value == Missing;
  std::vector<uint8_t> Pds;
  Put(Pds, 28, 3);
  for (int Octet : {2, 7, 81, 255, HasMissing ? 0xC0 : 0x80, Parameter, LevelType}) Pds.push_back(static_cast<uint8_t>(Octet));
  Put(Pds, static_cast<uint32_t>(Level), 2);
  for (int Octet : {23, 11, 14, 0, 0, 1, P1, P2, TimeRange}) Pds.push_back(static_cast<uint8_t>(Octet));
  Put(Pds, 0, 2);
  for (int Octet : {0, 21, 0}) Pds.push_back(static_cast<uint8_t>(Octet));
  PutSigned(Pds, 1, 2);

  std::vector<uint8_t> Gds;
  Put(Gds, 32, 3);
  for (int Octet : {0, 255, 0}) Gds.push_back(static_cast<uint8_t>(Octet));
  Put(Gds, Ni, 2);
  Put(Gds, Nj, 2);
  PutSigned(Gds, 53000, 3);  // first point 53°N 0°E, in millidegrees
  PutSigned(Gds, 0, 3);
  Gds.push_back(0x80);       // increments given
  PutSigned(Gds, 50000, 3);  // last point 50°N 4°E
  PutSigned(Gds, 4000, 3);
  Put(Gds, 1000, 2);
  Put(Gds, 1000, 2);
  Gds.push_back(0);          // west to east, north to south
  Put(Gds, 0, 4);

  std::vector<uint8_t> Bms;
  if (HasMissing) {
    // 20 points take 3 bytes with 4 bits unused; one more byte keeps the section length even.
    Put(Bms, 6 + 4, 3);
    Bms.push_back(12);
    Put(Bms, 0, 2);
    uint32_t Bits = 0;
    for (double Value : Values) Bits = (Bits << 1) | (Value == Missing ? 0u : 1u);
    Put(Bms, Bits << 12, 4);
  }

  double Minimum = 1e300;
  for (double Value : Values)
    if (Value != Missing) Minimum = std::fmin(Minimum, Value * 10);
  std::vector<uint8_t> Packed;
  for (double Value : Values)
    if (Value != Missing) Put(Packed, static_cast<uint32_t>(std::lround(Value * 10 - Minimum)), 2);
  std::vector<uint8_t> Bds;
  Put(Bds, static_cast<uint32_t>(11 + Packed.size() + 1), 3);  // one pad byte keeps the length even
  Bds.push_back(8);                                            // 8 unused bits at the end
  PutSigned(Bds, 0, 2);
  Put(Bds, IbmFloat(Minimum), 4);
  Bds.push_back(16);
  Bds.insert(Bds.end(), Packed.begin(), Packed.end());
  Bds.push_back(0);

  std::vector<uint8_t> Message = {'G', 'R', 'I', 'B'};
  Put(Message, static_cast<uint32_t>(8 + Pds.size() + Gds.size() + Bms.size() + Bds.size() + 4), 3);
  Message.push_back(1);
  for (const auto* Section : {&Pds, &Gds, &Bms, &Bds}) Message.insert(Message.end(), Section->begin(), Section->end());
  for (int I = 0; I < 4; ++I) Message.push_back('7');
  return Message;
}

std::vector<uint8_t> ReadFile(const char* FileName) {
  std::vector<uint8_t> Bytes;
  if (FILE* File = std::fopen(FileName, "rb")) {
    for (int Byte; (Byte = std::fgetc(File)) != EOF;) Bytes.push_back(static_cast<uint8_t>(Byte));
    std::fclose(File);
  }
  return Bytes;
}

bool WriteFile(const char* FileName, const std::vector<uint8_t>& Bytes) {
  FILE* File = std::fopen(FileName, "wb");
  if (!File) return false;
  const bool Ok = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
  return std::fclose(File) == 0 && Ok;
}

}  // namespace

int main() {
  GDALAllRegister();
  bool Ok = true;

  // Wind at 10 m, pressure at MSL and surface current at +3 h and +6 h.
  std::vector<TBand> Forecast;
  for (int Hours : {3, 6}) {
    const bool Late = Hours == 6;
    Forecast.push_back({Late ? Map(WindU3h, 2, 0) : WindU3h, 0, "0", Pds0(2, 2, Hours, 103, 10)});
    Forecast.push_back({Late ? Map(WindV3h, -1, 0) : WindV3h, 0, "0", Pds0(2, 3, Hours, 103, 10)});
    Forecast.push_back({Late ? Map(Pressure3h, 1, -400) : Pressure3h, 0, "0", Pds0(3, 1, Hours, 101, 0)});
    Forecast.push_back({Filled(Late ? 0.0 : 0.5), 10, "0", Pds0(1, 2, Hours, 1, 0)});
    Forecast.push_back({Filled(Late ? 1.0 : 0.0), 10, "0", Pds0(1, 3, Hours, 1, 0)});
  }
  Ok &= WriteGrib2("forecast.grb2", Ni, Nj, 0, 53, 1, Forecast);

  // Accumulations as a global model writes them: 0-3 h, 0-6 h, 6-9 h.
  const TGrid Rain03 = EastwardRain();
  Ok &= WriteGrib2("precipitation.grb2", Ni, Nj, 0, 53, 1,
                   {{Rain03, 0, "8", Pds8Accumulation(0, 3)},
                    {Map(Rain03, 1, 3), 0, "8", Pds8Accumulation(0, 6)},
                    {Filled(6), 0, "8", Pds8Accumulation(6, 9)}});

  // One accumulation over no time at all (an analysis): no rate can be given.
  Ok &= WriteGrib2("precipitation-zero-period.grb2", Ni, Nj, 0, 53, 1, {{Filled(0), 0, "8", Pds8Accumulation(0, 0)}});

  // The second choices: pressure at the surface, a precipitation rate (0.0005 kg/m²/s = 1.8 mm/h),
  // currents at 5 m and 15 m depth (the shallower one is taken), wind at 80 m (not taken).
  Ok &= WriteGrib2("alternatives.grb2", Ni, Nj, 0, 53, 1,
                   {{Filled(98000), 0, "0", Pds0(3, 0, 3, 1, 0)},
                    {Filled(0.0005), 0, "0", Pds0(1, 7, 3, 1, 0), 5},
                    {Filled(0.2), 10, "0", Pds0(1, 2, 3, 160, 15)},
                    {Filled(0.2), 10, "0", Pds0(1, 3, 3, 160, 15)},
                    {Filled(0.3), 10, "0", Pds0(1, 2, 3, 160, 5)},
                    {Filled(0.4), 10, "0", Pds0(1, 3, 3, 160, 5)},
                    {Filled(12), 0, "0", Pds0(2, 2, 3, 103, 80)},
                    {Filled(3), 0, "0", Pds0(2, 3, 3, 103, 80)}});

  // Temperature at 2 m only: nothing the program shows.
  Ok &= WriteGrib2("temperature.grb2", Ni, Nj, 0, 53, 1, {{Filled(280), 0, "0", Pds0(0, 0, 3, 103, 2)}});

  // A global grid 90° apart, to sample across the 0° meridian: longitudes 0, 90, 180, 270;
  // latitudes 90, 0, -90.
  Ok &= WriteGrib2("global.grb2", 4, 3, 0, 90, 90,
                   {{{100000, 100000, 100000, 100000,  //
                      100000, 101000, 102000, 103000,  //
                      100000, 100000, 100000, 100000},
                     0, "0", Pds0(3, 1, 0, 101, 0)}});

  // Two messages of the same size on different grids: pressure at +3 h on the usual grid, at +6 h
  // ten degrees further east.
  Ok &= WriteGrib2("two-grids-a.part", Ni, Nj, 0, 53, 1, {{Pressure3h, 0, "0", Pds0(3, 1, 3, 101, 0)}});
  Ok &= WriteGrib2("two-grids-b.part", Ni, Nj, 10, 53, 1, {{Map(Pressure3h, 1, -400), 0, "0", Pds0(3, 1, 6, 101, 0)}});
  std::vector<uint8_t> TwoGrids = ReadFile("two-grids-a.part");
  const std::vector<uint8_t> Second = ReadFile("two-grids-b.part");
  TwoGrids.insert(TwoGrids.end(), Second.begin(), Second.end());
  Ok &= !Second.empty() && WriteFile("two-grids.grb2", TwoGrids);
  std::remove("two-grids-a.part");
  std::remove("two-grids-b.part");

  // Edition 1: pressure, wind and precipitation over 0-3 h and 3-6 h (time range indicator 4), and
  // a surface current (south-east, 0.71 m/s) at +3 h that misses its south-west corner point (a land point).
  TGrid CurrentEast = Filled(0.5);
  TGrid CurrentNorth = Filled(-0.5);
  CurrentEast[15] = CurrentNorth[15] = Missing;
  std::vector<uint8_t> Grib1;
  for (const auto& Message : {Grib1Message(2, 102, 0, 3, 0, 0, Pressure3h),
                              Grib1Message(33, 105, 10, 3, 0, 0, WindU3h),
                              Grib1Message(34, 105, 10, 3, 0, 0, WindV3h),
                              Grib1Message(2, 102, 0, 6, 0, 0, Map(Pressure3h, 1, -400)),
                              Grib1Message(33, 105, 10, 6, 0, 0, Map(WindU3h, 2, 0)),
                              Grib1Message(34, 105, 10, 6, 0, 0, Map(WindV3h, -1, 0)),
                              Grib1Message(61, 1, 0, 0, 3, 4, EastwardRain()),
                              Grib1Message(61, 1, 0, 3, 6, 4, Filled(3)),
                              Grib1Message(49, 1, 0, 3, 0, 0, CurrentEast),
                              Grib1Message(50, 1, 0, 3, 0, 0, CurrentNorth)})
    Grib1.insert(Grib1.end(), Message.begin(), Message.end());
  Ok &= WriteFile("forecast.grb", Grib1);

  const std::string Text = "This is a text file, not a GRIB file.\n";
  Ok &= WriteFile("not-grib.grb", std::vector<uint8_t>(Text.begin(), Text.end()));
  return Ok ? 0 : 1;
}
