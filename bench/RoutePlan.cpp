// Recomputing the passage plan of a 1,000-point route (rhumb legs on WGS 84, manual stream,
// speeds, ETAs and fuel), as after every edit in the route grid; and the same route followed by
// a router, recomputed from the boat's position. Goal: under 2 ms. Then the same route sailed
// with a polar diagram on every leg in the wind of a GRIB forecast (0.25° grid, every 3 h for a
// week, written once with ecCodes), each leg's wind sampled at its ETA. Goal: under 2 ms too.

#include <kvlib/grib/KvGRIB.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/routes/KvPolarDiagram.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <eccodes.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int PointCount = 1000;
constexpr double Deg = std::numbers::pi / 180;

// 2023-11-14 00:00 UTC, the forecast's reference time.
constexpr TDateTime Reference = 45244.0;

// A 36-foot cruiser's boat speeds (knots) by true wind angle and speed.
constexpr const char* PolarTable =
    "TWA\\TWS\t6\t8\t10\t12\t16\t20\t25\n"
    "40\t2.8\t3.4\t3.9\t4.2\t4.5\t4.6\t4.6\n52\t4.6\t5.5\t6.1\t6.4\t6.7\t6.8\t6.8\n"
    "60\t4.9\t5.8\t6.4\t6.7\t7\t7.2\t7.2\n75\t5.1\t6.1\t6.7\t7\t7.3\t7.5\t7.6\n"
    "90\t5.1\t6.2\t6.8\t7.1\t7.5\t7.8\t8\n110\t5\t6.1\t6.8\t7.2\t7.7\t8.1\t8.5\n"
    "120\t4.8\t5.9\t6.6\t7.1\t7.7\t8.2\t8.8\n135\t4.2\t5.3\t6.2\t6.8\t7.5\t8.1\t8.9\n"
    "150\t3.6\t4.6\t5.5\t6.2\t7.1\t7.8\t8.6\n165\t3.2\t4.1\t5\t5.7\t6.6\t7.3\t8\n"
    "180\t3\t3.9\t4.7\t5.4\t6.3\t7\t7.6\n";

// A week of wind (10 m, every 3 h) over 48..52° N, 6° W..6° E at 0.25°: 5 to 9.5 m/s from the
// west-south-west, turning and changing along the route and in time.
bool WriteWind(const QString& Name) {
  constexpr double Step = 0.25, North = 52, West = -6;
  constexpr long Ni = 49, Nj = 17;
  const QByteArray Path = QFile::encodeName(Name);
  std::vector<double> Values(Ni * Nj);
  for (int Hours = 0; Hours <= 168; Hours += 3)
    for (long Parameter : {2L, 3L}) {  // UGRD, VGRD
      codes_handle* H = codes_grib_handle_new_from_samples(nullptr, "regular_ll_sfc_grib2");
      if (!H) return false;
      const std::string StepRange = std::to_string(Hours);
      size_t Length = StepRange.size();
      codes_set_long(H, "centre", 7);
      codes_set_long(H, "dataDate", 20231114);
      codes_set_long(H, "dataTime", 0);
      codes_set_long(H, "Ni", Ni);
      codes_set_long(H, "Nj", Nj);
      codes_set_double(H, "latitudeOfFirstGridPointInDegrees", North);
      codes_set_double(H, "latitudeOfLastGridPointInDegrees", North - (Nj - 1) * Step);
      codes_set_double(H, "longitudeOfFirstGridPointInDegrees", West);
      codes_set_double(H, "longitudeOfLastGridPointInDegrees", West + (Ni - 1) * Step);
      codes_set_double(H, "iDirectionIncrementInDegrees", Step);
      codes_set_double(H, "jDirectionIncrementInDegrees", Step);
      codes_set_long(H, "discipline", 0);
      codes_set_long(H, "parameterCategory", 2);
      codes_set_long(H, "parameterNumber", Parameter);
      codes_set_long(H, "typeOfFirstFixedSurface", 103);
      codes_set_long(H, "scaleFactorOfFirstFixedSurface", 0);
      codes_set_long(H, "scaledValueOfFirstFixedSurface", 10);
      codes_set_string(H, "stepRange", StepRange.c_str(), &Length);
      codes_set_long(H, "bitsPerValue", 16);
      for (long J = 0; J < Nj; ++J)
        for (long I = 0; I < Ni; ++I) {
          const double X = (West + I * Step) * Deg * 20, T = Hours / 24.0;
          Values[J * Ni + I] = Parameter == 2 ? 7 + 2 * std::sin(X + T) : 2 * std::cos(X - T) + J * 0.05;
        }
      const int Set = codes_set_double_array(H, "values", Values.data(), Values.size());
      const int Written = Set == CODES_SUCCESS ? codes_write_message(H, Path.constData(), "a") : Set;
      codes_handle_delete(H);
      if (Written != CODES_SUCCESS) return false;
    }
  return true;
}

// A private manager (nothing written to disk) with one zigzag route across the Channel.
class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FHome.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    FWaypoints = WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate);
    IWaypointDatabase* Database = FWaypoints->CreateDatabase("Bench", 0, KvCreateGUID());
    IKvError* Error = nullptr;
    IWaypointRoute* Stored = Database->AddRoute(Error);
    for (int I = 0; I < PointCount; ++I)
      Stored->AddPoint({(49.5 + 0.001 * I + 0.01 * (I % 2)) * Deg, (-5.0 + 0.01 * I) * Deg, 0}, 100, Error);
    if (Error) std::abort();
    FGRIB = GRIBManagerCreate(GRIBManagerEdition2);
    int32_t Code = 0;
    if (!WriteWind(FHome.filePath(QStringLiteral("wind.grb2"))) ||
        FGRIB->AddFile(FHome.filePath(QStringLiteral("wind.grb2")).toStdString(), Code, 0, Error) < 0)
      std::abort();
    FPlanner = NavRoutePlannerManagerCreate(FWaypoints, nullptr, FGRIB, nullptr, "", 0);
    FRoute = FPlanner->FindRoute(Stored);
    if (!FRoute || FRoute->GetPointCount() != PointCount) std::abort();
    FRoute->SetStreamSource(NavStreamSourceManual);
    for (int I = 0; I < PointCount; ++I) {
      FRoute->GetPoint(I)->SetStreamRate(0.5 + 0.001 * I);
      FRoute->GetPoint(I)->SetStreamDirection(I * Deg);
    }
    FPlanner->SetStandardFuelFlow(10);
    FRoute->SetStartTime(46000);

    // The second route: the same points, every leg with the polar diagram, the wind from GRIB.
    IWaypointRoute* Sailed = Database->AddRoute(Error);
    for (int I = 0; I < PointCount; ++I) Sailed->AddPoint(Stored->GetPoint(I)->GetPosition(), 100, Error);
    QDir(FHome.path()).mkdir(QStringLiteral("Polars"));
    QFile Polar(FHome.filePath(QStringLiteral("Polars/Cruiser.pol")));
    if (Error || !Polar.open(QIODevice::WriteOnly) || Polar.write(PolarTable) < 0) std::abort();
    Polar.close();
    FPlanner->SetPolarFolder(FHome.filePath(QStringLiteral("Polars")).toStdString());
    FSailed = FPlanner->FindRoute(Sailed);
    if (!FSailed || FPlanner->GetPolarDiagrams()->GetCount() != 1) std::abort();
    for (int I = 0; I < PointCount; ++I)
      FSailed->GetPoint(I)->SetPolarDiagramGUID(FPlanner->GetPolarDiagrams()->GetDiagram(0)->GetGUID());
    FSailed->SetWindSource(NavWindSourceGRIB);
    FSailed->SetStartTime(Reference + 3.0 / 24);
  }
  ~TFixture() {
    ObjectDelete(FPlanner);
    ObjectDelete(FGRIB);
    ObjectDelete(FWaypoints);
    KvLibFinalize();
  }
  INavRoute* Route() const { return FRoute; }
  INavRoute* Sailed() const { return FSailed; }

 private:
  QTemporaryDir FHome;
  IWaypointManager* FWaypoints = nullptr;
  IGRIBManager* FGRIB = nullptr;
  INavRoutePlannerManager* FPlanner = nullptr;
  INavRoute* FRoute = nullptr;
  INavRoute* FSailed = nullptr;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_CalculatePlan(benchmark::State& State) {
  INavRoute* Route = Fixture().Route();
  for (auto _ : State) {
    Route->Calculate();
    benchmark::DoNotOptimize(Route->GetLastPoint()->GetETA());
  }
  if (Route->GetLastPoint()->GetETA() <= 0) std::abort();
}
BENCHMARK(BM_CalculatePlan)->Unit(benchmark::kMillisecond);

// The same route under sail: every leg's speed from the polar diagram in the GRIB wind at its ETA.
void BM_CalculatePlanPolarGRIB(benchmark::State& State) {
  INavRoute* Route = Fixture().Sailed();
  for (auto _ : State) {
    Route->Calculate();
    benchmark::DoNotOptimize(Route->GetLastPoint()->GetETA());
  }
  int Polar = 0;
  for (int I = 1; I < PointCount; ++I) Polar += Route->GetPoint(I)->IsSpeedFromPolar();
  State.counters["polar_legs"] = Polar;
  if (Route->GetLastPoint()->GetETA() <= 0 || Polar != PointCount - 1) std::abort();
}
BENCHMARK(BM_CalculatePlanPolarGRIB)->Unit(benchmark::kMillisecond);

// A router's update: position, arrival test, then the plan from the boat to the last point.
void BM_RouterUpdate(benchmark::State& State) {
  INavRoute* Route = Fixture().Route();
  INavRouter* Router = NavRouterCreate(Route, 0, 46000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  Router->SetBoatState(49.4 * Deg, -5.0 * Deg, true, 3, 0);
  TDateTime Now = 46000;
  for (auto _ : State) {
    Now += 1.0 / 86400;
    Router->Update(Now);
  }
  ObjectDelete(Router);
}
BENCHMARK(BM_RouterUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
