// GRIB engine speed: loading a forecast file the size of a typical download (0.25° grid over
// 40° × 40°, wind, pressure and precipitation at 41 steps of 3 h: 164 messages; the precipitation
// of the analysis step covers no time, as in real files), sampling wind
// on a 100 × 100 grid of positions at one time, and building a full HD chart layer of it.
// The file is written once with GDAL's GRIB writer into a private temporary folder.

#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDraw.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
// Debian keeps GDAL's headers in their own folder, which only the engine has on its include path.
#include <gdal/cpl_string.h>
#include <gdal/gdal.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;
constexpr int Points = 161;  // 40° at 0.25°
constexpr double West = -20.0;
constexpr double North = 70.0;
constexpr double Step = 0.25;
constexpr int Steps = 41;  // 0 to 120 h every 3 h
// 2023-11-14 00:00 UTC as TDateTime.
constexpr TDateTime Reference = 45244.0;

std::string Pds0(int Category, int Number, int Hours, int Surface, int Value) {
  return std::to_string(Category) + " " + std::to_string(Number) + " 2 0 96 0 0 1 " + std::to_string(Hours) + " " +
         std::to_string(Surface) + " 0 " + std::to_string(Value) + " 255 0 0";
}

std::string Pds8(int From, int To) {
  return "1 8 2 0 96 0 0 1 " + std::to_string(From) + " 1 0 0 255 0 0 2023 11 " + std::to_string(14 + To / 24) + " " +
         std::to_string(To % 24) + " 0 0 1 0 1 2 1 " + std::to_string(To - From) + " 1 0";
}

// Smooth fields that change with time, so that every message differs.
double FieldValue(int Parameter, int Hours, int I, int J) {
  const double X = I * Step * Rad * 4, Y = J * Step * Rad * 4, T = Hours / 24.0;
  switch (Parameter) {
    case 0: return 8 * std::sin(Y + T) + 3 * std::cos(X);
    case 1: return 6 * std::cos(X - T) * std::sin(Y);
    case 2: return 101300 + 1500 * std::sin(X + T) * std::cos(Y - T);
    default: return std::max(0.0, 4 * std::sin(X * 2 + T) * std::sin(Y * 3));
  }
}

QString WriteForecast(const QTemporaryDir& Folder) {
  GDALAllRegister();
  const int Bands = 4 * Steps;
  GDALDatasetH Memory = GDALCreate(GDALGetDriverByName("MEM"), "", Points, Points, Bands, GDT_Float32, nullptr);
  double Transform[6] = {West - Step / 2, Step, 0, North + Step / 2, 0, -Step};
  GDALSetGeoTransform(Memory, Transform);
  GDALSetProjection(Memory, "EPSG:4326");
  char** Options = CSLSetNameValue(nullptr, "DATA_ENCODING", "SIMPLE_PACKING");
  std::vector<float> Values(static_cast<size_t>(Points) * Points);
  for (int K = 0; K < Steps; ++K)
    for (int Parameter = 0; Parameter < 4; ++Parameter) {
      const int Band = K * 4 + Parameter + 1;
      const int Hours = K * 3;
      for (int J = 0; J < Points; ++J)
        for (int I = 0; I < Points; ++I) Values[static_cast<size_t>(J) * Points + I] = static_cast<float>(FieldValue(Parameter, Hours, I, J));
      if (GDALRasterIO(GDALGetRasterBand(Memory, Band), GF_Write, 0, 0, Points, Points, Values.data(), Points, Points,
                       GDT_Float32, 0, 0) != CE_None)
        return {};
      const std::string Prefix = "BAND_" + std::to_string(Band) + "_";
      const std::string Product = Parameter == 0   ? Pds0(2, 2, Hours, 103, 10)
                                  : Parameter == 1 ? Pds0(2, 3, Hours, 103, 10)
                                  : Parameter == 2 ? Pds0(3, 1, Hours, 101, 0)
                                                   : Pds8(std::max(0, Hours - 3), Hours);
      Options = CSLSetNameValue(Options, (Prefix + "DISCIPLINE").c_str(), "0");
      Options = CSLSetNameValue(Options, (Prefix + "IDS").c_str(),
                                "CENTER=7 SUBCENTER=0 MASTER_TABLE=2 SIGNF_REF_TIME=1 REF_TIME=2023-11-14T00:00:00Z "
                                "PROD_STATUS=0 TYPE=1");
      Options = CSLSetNameValue(Options, (Prefix + "PDS_PDTN").c_str(), Parameter == 3 ? "8" : "0");
      Options = CSLSetNameValue(Options, (Prefix + "PDS_TEMPLATE_ASSEMBLED_VALUES").c_str(), Product.c_str());
    }
  const QString Name = Folder.filePath(QStringLiteral("forecast.grb2"));
  GDALDatasetH Out =
      GDALCreateCopy(GDALGetDriverByName("GRIB"), Name.toUtf8().constData(), Memory, FALSE, Options, nullptr, nullptr);
  CSLDestroy(Options);
  GDALClose(Memory);
  if (!Out) return {};
  GDALClose(Out);
  return Name;
}

const QString& ForecastFile() {
  static const QTemporaryDir Folder;
  static const QString Name = WriteForecast(Folder);
  return Name;
}

TKvPtr<IGRIBManager> LoadedManager(benchmark::State& State) {
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(7));
  int32_t Code = 0;
  IKvError* Error = nullptr;
  const QByteArray Name = ForecastFile().toUtf8();
  if (Name.isEmpty() || Manager->AddFile(std::string_view(Name.constData(), Name.size()), Code, 0, Error) < 0)
    State.SkipWithError("the forecast file could not be written or loaded");
  return Manager;
}

void BM_GRIBLoadFile(benchmark::State& State) {
  for (auto _ : State) {
    TKvPtr<IGRIBManager> Manager = LoadedManager(State);
    benchmark::DoNotOptimize(Manager->GetFile(0));
  }
}
BENCHMARK(BM_GRIBLoadFile)->Unit(benchmark::kMillisecond);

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

// A Mercator-like full HD view over the file's area.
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

}  // namespace

BENCHMARK_MAIN();
