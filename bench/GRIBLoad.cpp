// GRIB engine speed and memory. Two files, written once with ecCodes into a private temporary
// folder: a regional forecast the size of a typical download (0.25° grid over 40° × 40°, wind,
// sea-level pressure and precipitation at 41 steps of 3 h: 164 messages, simple packing; the
// precipitation of the analysis step covers no time, as in real files) and a global one (0.25°,
// 1440 × 721 points, the same four parameters at 9 steps: 36 messages, CCSDS packing, ECMWF's
// codes with precipitation in metres accumulated from the start), and a projected one (north polar
// stereographic at 10 km, 935 × 824 points as Canada's regional model writes them, rows south to
// north, wind along the grid's axes, the same four parameters at 9 steps: 36 messages, simple
// packing).
//
// Each file is loaded by the engine and read bare by ecCodes (every message's values kept as
// floats), so that both figures come from one run: time per load, and memory against the decoded
// values' own size (values_MiB): the peak of this process's resident set during the load above
// what was resident before it (peak_MiB), and the peak of the whole load (load_peak_MiB): this
// process, the decoding programs it runs and the memory files they share, sampled together every
// half millisecond with each shared page counted once (TBenchLoadMemory, BenchMemory.h), above the
// same before the load. Then sampling wind on a 100 × 100 grid of positions and building a full
// HD chart layer of the regional file. Last, grids placed point by point (rotated, Mercator …),
// found through an index of their cells: its building for a grid of 4 M points, and sampling at
// 100 × 100 positions in a rotated grid of 0.025° and in one of 0.0225° around the North Pole.

#include "BenchMemory.h"

#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDraw.h>
#include <kvlib/grib/KvGRIBGrid.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <eccodes.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;
constexpr double Step = 0.25;
// The regional file: 40° × 40° from 70°N 20°W.
constexpr int Points = 161;
constexpr double West = -20.0;
constexpr double North = 70.0;
constexpr int RegionalSteps = 41;  // 0 to 120 h every 3 h
constexpr int GlobalSteps = 9;     // 0 to 24 h every 3 h
// 2023-11-14 00:00 UTC as TDateTime.
constexpr TDateTime Reference = 45244.0;

// Smooth fields that change with time, so that every message differs.
double FieldValue(int Parameter, int Hours, double Lat, double Lon) {
  const double X = Lon * Rad * 4, Y = Lat * Rad * 4, T = Hours / 24.0;
  switch (Parameter) {
    case 0: return 8 * std::sin(Y + T) + 3 * std::cos(X);
    case 1: return 6 * std::cos(X - T) * std::sin(Y);
    case 2: return 101300 + 1500 * std::sin(X + T) * std::cos(Y - T);
    default: return std::max(0.0, 4 * std::sin(X * 2 + T) * std::sin(Y * 3));
  }
}

void SetLong(codes_handle* H, const char* Key, long Value) { codes_set_long(H, Key, Value); }
void SetDouble(codes_handle* H, const char* Key, double Value) { codes_set_double(H, Key, Value); }
void SetString(codes_handle* H, const char* Key, const std::string& Value) {
  size_t Length = Value.size();
  codes_set_string(H, Key, Value.c_str(), &Length);
}

struct TFileLayout {
  const char* Name;
  int Ni, Nj;
  double West, North;
  int Steps;
  bool Ecmwf;  // ECMWF's codes, CCSDS packing, precipitation in metres from the start
  bool Polar = false;  // polar stereographic: Ni × Nj points 10 km apart from West, North (the first point)
};

const TFileLayout Regional{"regional.grb2", Points, Points, West, North, RegionalSteps, false};
const TFileLayout Global{"global.grb2", 1440, 721, 0.0, 90.0, GlobalSteps, true};
const TFileLayout Polar{"polar.grb2", 935, 824, 217.1, 18.1, GlobalSteps, false, true};

// Writes the file's messages with ecCodes; false when that fails.
bool WriteFile(const TFileLayout& Layout, const QString& Name) {
  const QByteArray Path = QFile::encodeName(Name);
  std::vector<double> Values(static_cast<size_t>(Layout.Ni) * static_cast<size_t>(Layout.Nj));
  for (int K = 0; K < Layout.Steps; ++K)
    for (int Parameter = 0; Parameter < 4; ++Parameter) {
      codes_handle* H = codes_grib_handle_new_from_samples(nullptr, "regular_ll_sfc_grib2");
      if (!H) return false;
      const int Hours = K * 3;
      SetLong(H, "centre", Layout.Ecmwf ? 98 : 7);
      SetLong(H, "dataDate", 20231114);
      SetLong(H, "dataTime", 0);
      if (Layout.Polar) {
        SetString(H, "gridType", "polar_stereographic");
        SetLong(H, "Nx", Layout.Ni);
        SetLong(H, "Ny", Layout.Nj);
        SetDouble(H, "latitudeOfFirstGridPointInDegrees", Layout.North);
        SetDouble(H, "longitudeOfFirstGridPointInDegrees", Layout.West);
        SetDouble(H, "LaDInDegrees", 60);
        SetDouble(H, "orientationOfTheGridInDegrees", 249);
        SetLong(H, "projectionCentreFlag", 0);
        SetDouble(H, "DxInMetres", 10000);
        SetDouble(H, "DyInMetres", 10000);
        SetLong(H, "jScansPositively", 1);
        if (Parameter < 2) SetLong(H, "resolutionAndComponentFlags", 8);
      } else {
        SetLong(H, "Ni", Layout.Ni);
        SetLong(H, "Nj", Layout.Nj);
        SetDouble(H, "latitudeOfFirstGridPointInDegrees", Layout.North);
        SetDouble(H, "latitudeOfLastGridPointInDegrees", Layout.North - (Layout.Nj - 1) * Step);
        SetDouble(H, "longitudeOfFirstGridPointInDegrees", Layout.West);
        SetDouble(H, "longitudeOfLastGridPointInDegrees", Layout.West + (Layout.Ni - 1) * Step);
        SetDouble(H, "iDirectionIncrementInDegrees", Step);
        SetDouble(H, "jDirectionIncrementInDegrees", Step);
      }
      SetLong(H, "discipline", 0);
      if (Parameter < 2) {
        SetLong(H, "parameterCategory", 2);
        SetLong(H, "parameterNumber", 2 + Parameter);
        SetLong(H, "typeOfFirstFixedSurface", 103);
        SetLong(H, "scaleFactorOfFirstFixedSurface", 0);
        SetLong(H, "scaledValueOfFirstFixedSurface", 10);
        SetString(H, "stepRange", std::to_string(Hours));
      } else if (Parameter == 2) {
        SetLong(H, "parameterCategory", 3);
        SetLong(H, "parameterNumber", Layout.Ecmwf ? 0 : 1);
        SetLong(H, "typeOfFirstFixedSurface", 101);
        SetString(H, "stepRange", std::to_string(Hours));
      } else {
        SetLong(H, "productDefinitionTemplateNumber", 8);
        SetLong(H, "typeOfStatisticalProcessing", 1);
        if (Layout.Ecmwf) SetLong(H, "localTablesVersion", 1);
        SetLong(H, "parameterCategory", 1);
        SetLong(H, "parameterNumber", Layout.Ecmwf ? 193 : 8);
        SetLong(H, "typeOfFirstFixedSurface", 1);
        SetString(H, "stepRange", std::to_string(Layout.Ecmwf ? 0 : std::max(0, Hours - 3)) + "-" + std::to_string(Hours));
      }
      if (Layout.Ecmwf) SetString(H, "packingType", "grid_ccsds");
      SetLong(H, "bitsPerValue", 16);
      for (int J = 0; J < Layout.Nj; ++J)
        for (int I = 0; I < Layout.Ni; ++I) {
          // The polar grid's fields are smooth in its own rows and columns (0.1 degree a point).
          double Value = Layout.Polar ? FieldValue(Parameter, Hours, J * 0.1, I * 0.1)
                                      : FieldValue(Parameter, Hours, Layout.North - J * Step, Layout.West + I * Step);
          // Accumulated from the start in metres: the sum of the 3-hourly amounts so far.
          if (Parameter == 3 && Layout.Ecmwf) Value = Value * K / 1000.0;
          Values[static_cast<size_t>(J) * Layout.Ni + I] = Value;
        }
      const int Set = codes_set_double_array(H, "values", Values.data(), Values.size());
      const int Written = Set == CODES_SUCCESS ? codes_write_message(H, Path.constData(), "a") : Set;
      codes_handle_delete(H);
      if (Written != CODES_SUCCESS) return false;
    }
  return true;
}

const QString& FileOf(const TFileLayout& Layout) {
  static const QTemporaryDir Folder;
  static const QString RegionalName = WriteFile(Regional, Folder.filePath(QLatin1String(Regional.Name)))
                                          ? Folder.filePath(QLatin1String(Regional.Name))
                                          : QString();
  if (&Layout == &Regional) return RegionalName;
  if (&Layout == &Polar) {
    static const QString PolarName =
        WriteFile(Polar, Folder.filePath(QLatin1String(Polar.Name))) ? Folder.filePath(QLatin1String(Polar.Name)) : QString();
    return PolarName;
  }
  static const QString GlobalName =
      WriteFile(Global, Folder.filePath(QLatin1String(Global.Name))) ? Folder.filePath(QLatin1String(Global.Name)) : QString();
  return GlobalName;
}

// Runs Load in every iteration and reports its peak memory above the resident set before it
// (peak_MiB, peak_per_values: this process alone). Before the timed iterations, Load runs once
// more while TBenchLoadMemory samples the whole load: this process and the decoding programs it
// runs, shared memory once (load_peak_MiB, load_peak_per_values). That run follows an unmeasured
// one, so that the decoding programs kept between loads are running before it, as they are in
// Harvex between files; what they hold while idle is reported (decoders_idle_MiB) and is not
// part of the load.
template <typename T>
void MeasureLoads(benchmark::State& State, T Load) {
  Load();
  TBenchMemory::ResetPeak();
  double LoadPeak = 0.0, Idle = 0.0;
  {
    TBenchLoadMemory Whole;
    Load();
    LoadPeak = Whole.Stop();
    Idle = Whole.BeforeOthers();
  }
  double Peak = 0.0;
  double Values = 0.0;
  for (auto _ : State) {
    State.PauseTiming();
    TBenchMemory::ResetPeak();
    const double Before = TBenchMemory::Bytes("VmRSS:");
    State.ResumeTiming();
    Values = Load();
    State.PauseTiming();
    Peak = std::max(Peak, TBenchMemory::Bytes("VmHWM:") - Before);
    State.ResumeTiming();
  }
  constexpr double MiB = 1024.0 * 1024.0;
  State.counters["peak_MiB"] = Peak / MiB;
  State.counters["values_MiB"] = Values * 4 / MiB;
  State.counters["peak_per_values"] = Values > 0 ? Peak / (Values * 4) : 0.0;
  State.counters["load_peak_MiB"] = LoadPeak / MiB;
  State.counters["load_peak_per_values"] = Values > 0 ? LoadPeak / (Values * 4) : 0.0;
  State.counters["decoders_idle_MiB"] = Idle / MiB;
  State.counters["load_and_idle_per_values"] = Values > 0 ? (LoadPeak + Idle) / (Values * 4) : 0.0;
}

// The engine's load; the number of values it holds.
double EngineLoad(benchmark::State& State, const QString& Name) {
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(7));
  int32_t Code = 0;
  IKvError* Error = nullptr;
  const QByteArray Utf8 = Name.toUtf8();
  if (Name.isEmpty() || Manager->AddFile(std::string_view(Utf8.constData(), size_t(Utf8.size())), Code, 0, Error) < 0) {
    State.SkipWithError("the forecast file could not be written or loaded");
    return 0.0;
  }
  const IGRIBFile* File = Manager->GetFile(0);
  double Values = 0.0;
  for (int32_t P = 0; P < File->GetParameterCount(); ++P) {
    const IGRIBParameter* Parameter = File->GetParameter(P);
    Values += static_cast<double>(Parameter->GetTimeCount()) * File->GetGrid().Ni * File->GetGrid().Nj *
              (Parameter->GetKind() == GRIBKindWind ? 2 : 1);
  }
  return Values;
}

// A plain ecCodes program: every message's values, kept as floats.
double BareLoad(benchmark::State& State, const QString& Name) {
  FILE* File = std::fopen(QFile::encodeName(Name).constData(), "rb");
  if (!File) {
    State.SkipWithError("the forecast file could not be opened");
    return 0.0;
  }
  std::vector<std::vector<float>> Kept;
  std::vector<double> Buffer;
  int Error = 0;
  while (codes_handle* H = codes_handle_new_from_file(nullptr, File, PRODUCT_GRIB, &Error)) {
    size_t Size = 0;
    codes_get_size(H, "values", &Size);
    Buffer.resize(Size);
    codes_get_double_array(H, "values", Buffer.data(), &Size);
    Kept.emplace_back(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(Size));
    codes_handle_delete(H);
  }
  std::fclose(File);
  double Values = 0.0;
  for (const auto& Message : Kept) Values += static_cast<double>(Message.size());
  benchmark::DoNotOptimize(Kept.data());
  return Values;
}

void BM_GRIBLoad(benchmark::State& State, const TFileLayout* Layout) {
  const QString& Name = FileOf(*Layout);
  MeasureLoads(State, [&] { return EngineLoad(State, Name); });
}
BENCHMARK_CAPTURE(BM_GRIBLoad, Regional, &Regional)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GRIBLoad, Global, &Global)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GRIBLoad, Polar, &Polar)->Unit(benchmark::kMillisecond);

void BM_GRIBLoadBareEcCodes(benchmark::State& State, const TFileLayout* Layout) {
  const QString& Name = FileOf(*Layout);
  MeasureLoads(State, [&] { return BareLoad(State, Name); });
}
BENCHMARK_CAPTURE(BM_GRIBLoadBareEcCodes, Regional, &Regional)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GRIBLoadBareEcCodes, Global, &Global)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GRIBLoadBareEcCodes, Polar, &Polar)->Unit(benchmark::kMillisecond);

TKvPtr<IGRIBManager> LoadedManager(benchmark::State& State) {
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(7));
  int32_t Code = 0;
  IKvError* Error = nullptr;
  const QByteArray Name = FileOf(Regional).toUtf8();
  if (Name.isEmpty() || Manager->AddFile(std::string_view(Name.constData(), size_t(Name.size())), Code, 0, Error) < 0)
    State.SkipWithError("the forecast file could not be written or loaded");
  return Manager;
}

void BM_GRIBSampleWind100x100(benchmark::State& State) {
  const TKvPtr<IGRIBManager> Manager = LoadedManager(State);
  // Between two steps, so that both are read and blended.
  const TDateTime Time = Reference + 61.5 / 24;
  for (auto _ : State) {
    int Available = 0;
    for (int J = 0; J < 100; ++J)
      for (int I = 0; I < 100; ++I) {
        TGRIBValue Value;
        const double Lat = (North - 0.1 - J * 0.398) * Rad;
        const double Lon = (West + 0.1 + I * 0.398) * Rad;
        Available += Manager->GetValue(GRIBKindWind, Lat, Lon, Time, GRIBValueInterpolate, Value) ? 1 : 0;
      }
    if (Available != 10000) State.SkipWithError("a sample inside the area had no value");
    benchmark::DoNotOptimize(Available);
  }
  State.SetItemsProcessed(State.iterations() * 10000);
}
BENCHMARK(BM_GRIBSampleWind100x100)->Unit(benchmark::kMicrosecond);

// A Mercator-like full HD view over the regional file's area.
class TView final : public IGRIBViewMapping {
public:
  bool GeoToPixel(double Lat, double Lon, QPointF& Pixel) const override {
    Pixel = {(Lon / Rad - West) * 48, (North - Lat / Rad) * 27};
    return true;
  }
  bool PixelToGeo(const QPointF& Pixel, double& Lat, double& Lon) const override {
    Lon = (Pixel.x() / 48 + West) * Rad;
    Lat = (North - Pixel.y() / 27) * Rad;
    return true;
  }
  QSize ViewSize() const override { return {1920, 1080}; }
};

void BM_GRIBBuildLayerFullHD(benchmark::State& State) {
  const TKvPtr<IGRIBManager> Manager = LoadedManager(State);
  TGRIBDrawOptions Options;
  Options.Flags = 0x3F;
  const TView View;
  for (auto _ : State) {
    TGRIBLayer Layer = GRIBBuildLayer(*Manager, View, Reference + 61.5 / 24, Options);
    benchmark::DoNotOptimize(Layer.Wind.size());
  }
}
BENCHMARK(BM_GRIBBuildLayerFullHD)->Unit(benchmark::kMillisecond);

// An Ni × Nj grid Step degrees apart in its own latitude and longitude, centred on its own
// equator and meridian, turned so that its centre lies at Lat0 (on the meridian 0°): the positions
// of a rotated grid, point by point.
TGRIBGrid RotatedGrid(int32_t Ni, int32_t Nj, double Step, double Lat0) {
  const double Theta = Lat0 * Rad;
  std::vector<double> Lats, Lons;
  Lats.reserve(size_t(Ni) * size_t(Nj));
  Lons.reserve(size_t(Ni) * size_t(Nj));
  for (int32_t J = 0; J < Nj; ++J)
    for (int32_t I = 0; I < Ni; ++I) {
      const double Phi = (J - (Nj - 1) / 2.0) * Step * Rad, Lambda = (I - (Ni - 1) / 2.0) * Step * Rad;
      // Turned about the axis through 0° N 90° E, so that the grid's centre moves north by Lat0.
      const double X = std::cos(Phi) * std::cos(Lambda), Y = std::cos(Phi) * std::sin(Lambda), Z = std::sin(Phi);
      const double X1 = X * std::cos(Theta) - Z * std::sin(Theta), Z1 = X * std::sin(Theta) + Z * std::cos(Theta);
      Lats.push_back(std::asin(std::clamp(Z1, -1.0, 1.0)) / Rad);
      Lons.push_back(std::atan2(Y, X1) / Rad);
    }
  return TGRIBGrid(Ni, Nj, std::move(Lats), std::move(Lons));
}

void BM_GRIBIndexRotated4M(benchmark::State& State) {
  for (auto _ : State) {
    const TGRIBGrid Grid = RotatedGrid(2000, 2000, 0.025, 50.0);
    benchmark::DoNotOptimize(Grid.IndexSize());
  }
}
BENCHMARK(BM_GRIBIndexRotated4M)->Unit(benchmark::kMillisecond);

// Samples at 100 × 100 positions spread over the grid's own middle (points of the grid turned as
// it is); found: how many of them the index finds a cell for (all, in a sound grid).
void SampleRotated(benchmark::State& State, int32_t N, double Step, double Lat0) {
  const TGRIBGrid Grid = RotatedGrid(N, N, Step, Lat0);
  const TGRIBGrid Probe = RotatedGrid(100, 100, Step * (N - 2) / 100.0, Lat0);
  int Found = 0;
  for (auto _ : State) {
    Found = 0;
    TGRIBGrid::TCell Cell;
    for (size_t K = 0; K < Probe.PointLats().size(); ++K)
      Found += Grid.Locate(Probe.PointLats()[K], Probe.PointLons()[K], Cell) ? 1 : 0;
    benchmark::DoNotOptimize(Found);
  }
  State.counters["found"] = Found;
  State.SetItemsProcessed(State.iterations() * 10000);
}

void BM_GRIBSampleRotated100x100(benchmark::State& State) { SampleRotated(State, 1000, 0.025, 50.0); }
BENCHMARK(BM_GRIBSampleRotated100x100)->Unit(benchmark::kMicrosecond);

void BM_GRIBSampleRotatedAroundThePole100x100(benchmark::State& State) { SampleRotated(State, 178, 0.0225, 90.0); }
BENCHMARK(BM_GRIBSampleRotatedAroundThePole100x100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
