// A chart view places every track point, route point and waypoint through its calibration on each
// redraw, and printing does so for whole tracks: a position must reach its pixel in about a
// microsecond, so that 10 000 points cost a few milliseconds. The view stores its calibration on
// every change of it (each pan and zoom): writing and reading the block back must stay within a few
// milliseconds.

#include <core/Harvex4Registry.h>

#include <kvlib/registry/KvLib.h>
#include <kvlib/geo/KvGeodeticCalibration.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <numbers>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;

// A view of the North Sea in UTM zone 31 on ED50, which takes a datum conversion for every point.
TKvPtr<IGeodeticCalibration> NorthSeaView() {
  IKvError* Error = nullptr;
  const TKvPtr<IGeodeticRef> Ref(
      GeodeticRefInitTransverseMercator(0.9996, 0, 3 * Rad, *GeodeticsGetGlobals().DatumTable.FindDatum("EUR"), Error));
  TKvPtr<IGeodeticCalibration> Cal(GeodeticCalibrationCreate());
  Cal->SetFrom3Points({-0.5, -0.5}, {1919.5, -0.5}, {1919.5, 1079.5}, {400000, 6000000}, {438400, 6000000},
                      {438400, 5978400}, 1920, 1080, *Ref, Error);
  return Cal;
}

// A new position for every call (a nanoradian further east), so that no call repeats the one before.
void RunGeoToPixel(benchmark::State& State, const IGeodeticCalibration& Cal, TGeoPoint Pos) {
  TGeoPixel Pixel;
  for (auto _ : State) {
    Pos.Longitude += 1e-9;
    benchmark::DoNotOptimize(Cal.GeoToPixel(Pos, Pixel));
  }
  State.SetItemsProcessed(State.iterations());
}

void GeoToPixel(benchmark::State& State) { RunGeoToPixel(State, *NorthSeaView(), {54.0 * Rad, 2.0 * Rad}); }
BENCHMARK(GeoToPixel);

void PixelToGeo(benchmark::State& State) {
  const TKvPtr<IGeodeticCalibration> Cal = NorthSeaView();
  TGeoPixel Pixel{960, 540};
  TGeoPoint Pos;
  for (auto _ : State) {
    Pixel.X += 1e-6;
    benchmark::DoNotOptimize(Cal->PixelToGeo(Pixel, Pos));
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(PixelToGeo);

// Without a datum change: the affine part and the projection alone.
void GeoToPixelWGS84Mercator(benchmark::State& State) {
  IKvError* Error = nullptr;
  const TKvPtr<IGeodeticRef> Ref(GeodeticRefInitMercator(0, GeodeticsGetGlobals().DefaultDatum, Error));
  const TKvPtr<IGeodeticCalibration> Cal(GeodeticCalibrationCreate());
  Cal->SetFrom3Points({0, 0}, {1920, 0}, {1920, 1080}, {200000, 7000000}, {238400, 7000000}, {238400, 6978400}, 1920,
                      1080, *Ref, Error);
  RunGeoToPixel(State, *Cal, {53.0 * Rad, 2.0 * Rad});
}
BENCHMARK(GeoToPixelWGS84Mercator);

// The settings store below a private HARVEX_HOME.
class TStoreFixture {
 public:
  TStoreFixture() {
    qputenv("HARVEX_HOME", FHome.path().toLocal8Bit());
    KvLibInitialize("KvLib");
  }
  ~TStoreFixture() { KvLibFinalize(); }

 private:
  QTemporaryDir FHome;
};

void WriteAndReadChartCalibration(benchmark::State& State) {
  const TStoreFixture Store;
  const TKvPtr<IGeodeticCalibration> Cal = NorthSeaView();
  const TKvPtr<IGeodeticCalibration> Read(GeodeticCalibrationCreate());
  const QString Key = QStringLiteral("ViewerMain\\Calibration");
  for (auto _ : State) {
    WriteChartCalibration(Key, Cal.get());
    benchmark::DoNotOptimize(ReadChartCalibration(Key, *Read, 1920, 1080));
  }
}
BENCHMARK(WriteAndReadChartCalibration)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
