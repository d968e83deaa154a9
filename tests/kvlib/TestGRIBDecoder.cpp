// The GRIB reader on files written by ecCodes' own tools (tests/data/grib/make-fixtures.sh, run
// by the build into HARVEX_GRIB_FIXTURES).

#include <kvlib/base/KvLanguage.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDecoder.h>
#include <kvlib/grib/KvGRIBReader.h>

#include "GRIBLoad.h"
#include "GRIBTestSupport.h"
#include "support/EventWait.h"
#include "support/GRIBDecoderLimits.h"
#include "support/HangingFiles.h"
#include "support/TestSupport.h"
#include "support/UnansweredReads.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;

// The layout fixtures' field: 100000 Pa + 100 Pa per degree north + 10 Pa per degree east.
double Field(double Lat, double Lon) { return 100000 + 100 * Lat + 10 * Lon; }

QString Warning(const IGRIBFile* File) { return QString::fromUtf8(File->GetLoadWarning()->View()); }

struct TLayoutCase {
  const char* Name;
  const char* File;
  const char* Refusal;  // words of the refusal; nullptr: the field loads
  double West = 0;      // the grid's westernmost longitude
  bool Wider = false;   // the grid reaches beyond 53 °N
};

class TGRIBLayoutTest : public ::testing::TestWithParam<TLayoutCase> {};

// The same field written in every layout lies at the same positions, or the file is refused by
// the name of its grid.
TEST_P(TGRIBLayoutTest, SameValuesAtSamePositionsOrRefusal) {
  const TLayoutCase& Case = GetParam();
  const TLoaded Loaded = Load(Made(Case.File));
  if (Case.Refusal) {
    EXPECT_EQ(Loaded.Code, GRIBErrorUnsupported);
    EXPECT_EQ(Loaded.File, nullptr);
    EXPECT_TRUE(Loaded.Message.contains(QLatin1String(Case.Refusal))) << Loaded.Message.toStdString();
    return;
  }
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  const bool Gaussian = std::string_view(Case.Name) == "Gaussian";
  // Grid points, cell centres and points near the edges; on the Gaussian grid between its
  // unevenly spaced rows, where evenly spaced rows would be up to a degree off.
  const std::vector<std::pair<double, double>> Positions =
      Gaussian ? std::vector<std::pair<double, double>>{{10.3, 20.7}, {-45.2, 100.1}, {80.0, 3.0}, {-86.5, 45.0}, {0.0, 0.0}}
               : std::vector<std::pair<double, double>>{{53, 0}, {50, 4}, {51.5, 1.25}, {52.3, 3.9}, {50.1, 0.05}};
  for (auto [Lat, Lon] : Positions) {
    Lon += Case.West;
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(Lat).arg(Lon).toStdString());
    TGRIBValue Value;
    ASSERT_TRUE(Pressure->GetValue(Value, Lat * Rad, Lon * Rad, At(0), GRIBValueInterpolate));
    // Floats near 1e5 are 0.008 apart.
    EXPECT_NEAR(Value.X, Field(Lat, Lon), 0.05);
  }
  TGRIBValue Value;
  EXPECT_FALSE(Pressure->GetValue(Value, 53.2 * Rad, (Case.West + 1) * Rad, At(0), GRIBValueInterpolate) && !Gaussian &&
               !Case.Wider)
      << "north of the grid";
}

const TLayoutCase LayoutCases[] = {
    {"NorthToSouth", "layout-north-to-south.grb2", nullptr},
    {"SouthToNorth", "layout-south-to-north.grb2", nullptr},
    {"EastToWest", "layout-east-to-west.grb2", nullptr},
    {"AlternatingRows", "layout-alternating-rows.grb2", nullptr},
    {"ColumnsFirst", "layout-columns-first.grb2", nullptr},
    {"Jpeg2000Packing", "layout-jpeg2000.grb2", nullptr},
    {"InconsistentIncrement", "layout-inconsistent-increment.grb2", nullptr},
    {"WestLongitudes", "layout-west-longitudes.grb2", nullptr, -2},
    {"Gaussian", "layout-gaussian.grb2", nullptr},
    // Rows placed from the first and last row, not from an increment that disagrees with them or
    // that edition 1 rounds to millidegrees (1/12° stored as 0.083°: rows drifting 2 km by 55 °N).
    {"InconsistentRowIncrement", "layout-inconsistent-row-increment.grb2", nullptr},
    {"TwelfthDegreeEdition1", "layout-twelfth.grb", nullptr, 0, true},
};
INSTANTIATE_TEST_SUITE_P(Layouts, TGRIBLayoutTest, ::testing::ValuesIn(LayoutCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The smooth field of the grids of other shapes (make-fixtures.sh).
double Smooth(double Lat, double Lon) { return 100000 + 100 * Lat + 300 * std::cos(Lat * Rad) * std::sin(Lon * Rad); }

struct TShapedCase {
  const char* Name;
  const char* File;
  double OutsideLat;  // a position the grid does not reach
  double OutsideLon;
};

class TGRIBShapedLayoutTest : public ::testing::TestWithParam<TShapedCase> {};

// Lambert, polar stereographic, rotated, reduced and Mercator grids load; at points ecCodes lists for them
// the field has its value, and beside them the value of the field there (sampled in the grid's
// own cells).
TEST_P(TGRIBShapedLayoutTest, ValuesAtEcCodesPositions) {
  const TShapedCase& Case = GetParam();
  const TLoaded Loaded = Load(Made(Case.File));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  QFile Points(Made(Case.File).replace(QLatin1String(".grb2"), QLatin1String(".points")));
  ASSERT_TRUE(Points.open(QIODevice::ReadOnly | QIODevice::Text));
  int Count = 0;
  while (!Points.atEnd()) {
    const QStringList Fields = QString::fromLatin1(Points.readLine()).split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(Fields.size(), 2);
    const double Lat = Fields[0].toDouble(), Lon = Fields[1].toDouble();
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(Lat).arg(Lon).toStdString());
    TGRIBValue Value;
    ASSERT_TRUE(Pressure->GetValue(Value, Lat * Rad, Lon * Rad, At(0), GRIBValueInterpolate));
    // ecCodes lists positions to 0.001°: 0.1 Pa of the field.
    EXPECT_NEAR(Value.X, Smooth(Lat, Lon), 0.25);
    ASSERT_TRUE(Pressure->GetValue(Value, (Lat + 0.07) * Rad, (Lon + 0.05) * Rad, At(0), GRIBValueInterpolate));
    // Cells are bilinear in their own coordinates: within 2 Pa (2 km) of the field.
    EXPECT_NEAR(Value.X, Smooth(Lat + 0.07, Lon + 0.05), 2.0);
    ++Count;
  }
  EXPECT_GE(Count, 20);
  TGRIBValue Value;
  EXPECT_FALSE(Pressure->GetValue(Value, Case.OutsideLat * Rad, Case.OutsideLon * Rad, At(0), GRIBValueInterpolate));
}

const TShapedCase ShapedCases[] = {
    {"Lambert", "layout-lambert.grb2", 30.0, 5.0},
    {"PolarStereographic", "layout-polar.grb2", 40.0, 0.0},
    {"Rotated", "layout-rotated.grb2", 30.0, 10.0},
    {"ReducedGaussian", "layout-reduced.grb2", 89.5, 0.0},
    {"Mercator", "layout-mercator.grb2", 30.0, 0.0},
};
INSTANTIATE_TEST_SUITE_P(Layouts, TGRIBShapedLayoutTest, ::testing::ValuesIn(ShapedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class TGRIBEveryPointTest : public ::testing::TestWithParam<const char*> {};

// Every point of a layout holds the value ecCodes' grib_get_data lists at its position, whichever
// order the file's rows run in (layout-NAME.data, made by the build).
TEST_P(TGRIBEveryPointTest, ValueOfEveryPointAsEcCodesLists) {
  const QString Name = QStringLiteral("layout-%1.grb2").arg(QLatin1String(GetParam()));
  const TLoaded Loaded = Load(Made(Name.toLatin1().constData()));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  QFile Data(Made(Name.toLatin1().constData()).replace(QLatin1String(".grb2"), QLatin1String(".data")));
  ASSERT_TRUE(Data.open(QIODevice::ReadOnly | QIODevice::Text));
  int Count = 0, Wrong = 0;
  while (!Data.atEnd()) {
    const QStringList Fields = QString::fromLatin1(Data.readLine()).split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(Fields.size(), 3);
    const double Lat = Fields[0].toDouble(), Lon = Fields[1].toDouble(), Expected = Fields[2].toDouble();
    TGRIBValue Value;
    // Floats near 1e5 are 0.008 apart; the next point lies at least 10 Pa away.
    if (!Pressure->GetValue(Value, Lat * Rad, Lon * Rad, At(0), 0) || std::fabs(Value.X - Expected) > 0.05) {
      if (++Wrong <= 5) ADD_FAILURE() << "at " << Lat << " " << Lon << ": " << Value.X << " for " << Expected;
    }
    ++Count;
  }
  EXPECT_EQ(Wrong, 0) << "of " << Count;
  EXPECT_GE(Count, 20);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TGRIBEveryPointTest,
                         // Not alternating rows: ecCodes 2.28 lists every row in the first one's direction
                         // (that layout is checked against the field above).
                         ::testing::Values("lambert", "lambert-south-to-north", "polar", "polar-south-to-north", "rotated",
                                           "rotated-north-to-south", "north-to-south", "south-to-north", "east-to-west",
                                           "columns-first", "gaussian", "reduced", "mercator", "rotated-pole"),
                         [](const auto& Info) {
                           std::string Name = Info.param;
                           std::replace(Name.begin(), Name.end(), '-', '_');
                           return Name;
                         });

// Wind given along the axes of a polar stereographic grid (edition 2: only bit 3 of the flags
// says so) points on the earth where the grid's axes point: x turned from east by the longitude
// from the grid's meridian (249 °E), clockwise.
TEST(TGRIBDecoder, PolarGridRelativeWindIsTurnedByTheProjection) {
  const TLoaded Loaded = Load(Made("polar-wind.grb2"));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  const IGRIBParameter* Wind = Loaded.File->FindParameter(GRIBKindWind);
  ASSERT_NE(Wind, nullptr);
  int Count = 0;
  for (const double Lat : {50.0, 58.0, 66.0})
    for (const double Lon : {215.0, 230.0, 249.0, 265.0, 280.0}) {
      TGRIBValue Value;
      if (!Wind->GetValue(Value, Lat * Rad, Lon * Rad, At(0), 0)) continue;
      ++Count;
      // Grid x points to the bearing 90° + turn, grid y to the turn; 6 m/s along x, 8 along y.
      const double Turn = (Lon - 249.0) * Rad;
      const double East = 6 * std::cos(Turn) + 8 * std::sin(Turn), North = -6 * std::sin(Turn) + 8 * std::cos(Turn);
      const double Expected = std::atan2(East, North), Got = std::atan2(Value.Y, Value.X);
      EXPECT_NEAR(std::remainder(Got - Expected, 2 * std::numbers::pi) / Rad, 0.0, 0.1) << Lat << " " << Lon;
      EXPECT_NEAR(std::hypot(Value.X, Value.Y), 10.0, 0.01) << Lat << " " << Lon;
    }
  EXPECT_GE(Count, 6);
}

// The statistical processing decides amount or rate: total precipitation rate's number with an
// accumulation holds the amount over its window (2.375 mm over 0–3 h), with a mean it is a rate.
TEST(TGRIBDecoder, PrecipitationAmountOrRateFromTheProcessing) {
  const struct {
    const char* File;
    double Hours, MmPerHour;
  } Cases[] = {{"accumulated-52.grb2", 1.5, 2.375 / 3}, {"rate-52.grb2", 1.5, 0.36}, {"odd-time-range.grb2", 12, 0.5}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.File);
    const TLoaded Loaded = Load(Made(Case.File));
    ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
    const IGRIBParameter* Rain = Loaded.File->FindParameter(GRIBKindPrecipitation);
    ASSERT_NE(Rain, nullptr);
    TGRIBValue Value;
    ASSERT_TRUE(Rain->GetValue(Value, 51 * Rad, 2 * Rad, At(Case.Hours), 0));
    double Rate = 0;
    ASSERT_TRUE(GRIBPrecipitationRate(Value.X, Rain->GetPeriodSeconds(), Rate));
    EXPECT_NEAR(Rate, Case.MmPerHour, 1e-4);
  }
}

// A day's precipitation analysis whose window is written as 2^32 - 24 hours with the end of its
// interval given (2023-12-18 06:00 UTC, the analysis time, as Canada's RDPA writes it) holds the
// day that ends there: 3 mm at 2 °E over 24 h. A window in months (of no fixed length) cannot be
// read: the file is named for it, never left silently "not available".
TEST(TGRIBDecoder, WindowCountedBackEndsAtTheStatedEnd) {
  const TDateTime End = QDate(1899, 12, 30).daysTo(QDate(2023, 12, 18)) + 0.25;
  const TLoaded Day = Load(Made("analysis-day.grb2"));
  ASSERT_EQ(Day.Code, GRIBErrorNone) << Day.Message.toStdString();
  EXPECT_TRUE(Warning(Day.File).isEmpty()) << Warning(Day.File).toStdString();
  const IGRIBParameter* Rain = Day.File->FindParameter(GRIBKindPrecipitation);
  ASSERT_NE(Rain, nullptr);
  EXPECT_EQ(Rain->GetPeriodSeconds(), 86400.0);
  ASSERT_EQ(Rain->GetTimeCount(), 1);
  EXPECT_NEAR(Rain->GetTime(0), End, 1e-9);
  const struct {
    double HoursBeforeEnd;
    bool Available;
  } Cases[] = {{0, true}, {12, true}, {23.9, true}, {24.1, false}, {-0.1, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.HoursBeforeEnd);
    TGRIBValue Value;
    ASSERT_EQ(Rain->GetValue(Value, 51 * Rad, 2 * Rad, End - Case.HoursBeforeEnd / 24, 0), Case.Available);
    if (!Case.Available) continue;
    double Rate = 0;
    ASSERT_TRUE(GRIBPrecipitationRate(Value.X, Rain->GetPeriodSeconds(), Rate));
    EXPECT_NEAR(Rate, 3.0 / 24, 1e-5);
  }

  const TLoaded Months = Load(Made("analysis-months.grb2"));
  ASSERT_EQ(Months.Code, GRIBErrorNone) << Months.Message.toStdString();
  EXPECT_EQ(Warning(Months.File), QStringLiteral("The GRIB file \"") + Made("analysis-months.grb2") +
                                      QStringLiteral("\" holds precipitation over a time range that cannot be read; its "
                                                     "precipitation is not available."));
  const IGRIBParameter* Unread = Months.File->FindParameter(GRIBKindPrecipitation);
  ASSERT_NE(Unread, nullptr);
  EXPECT_EQ(Unread->GetPeriodSeconds(), 0.0);
}

// An edition 1 message of 13.6 MB: its length's top bit set, the length plain (section 4 is longer
// than 120 bytes), as ecCodes reads it.
TEST(TGRIBDecoder, LargeEdition1MessageLoads) {
  const TLoaded Loaded = Load(Made("large.grb"));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  EXPECT_TRUE(Warning(Loaded.File).isEmpty()) << Warning(Loaded.File).toStdString();
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  for (const auto& [Lat, Lon] : {std::pair{60.0, -10.0}, std::pair{43.01, 9.99}, std::pair{51.5, 0.0}}) {
    TGRIBValue Value;
    ASSERT_TRUE(Pressure->GetValue(Value, Lat * Rad, Lon * Rad, At(0), 0)) << Lat << " " << Lon;
    EXPECT_NEAR(Value.X, Field(Lat, Lon), 0.05) << Lat << " " << Lon;
  }
}

// A decoding program ended or stopped from outside while it reads a file costs nothing: a new one
// reads the message again and the file loads whole, without a damaged message.
TEST(TGRIBDecoder, DecoderEndedOrStoppedDuringALoadIsRestarted) {
  // A stopped program is given up after a second of standing still, not a minute.
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 2000});
  for (const int Signal : {SIGKILL, SIGSTOP}) {
    SCOPED_TRACE(Signal);
    std::atomic<bool> Done{false};
    TLoaded Loaded;
    std::thread Loader([&] {
      Loaded = Load(Made("large.grb"));
      Done = true;
    });
    bool Sent = false;
    while (!Done && !Sent) {
      for (const pid_t Pid : BusyGRIBDecoders()) Sent = ::kill(Pid, Signal) == 0 || Sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Loader.join();
    EXPECT_TRUE(Sent) << "the decoder was never caught at work";
    ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
    EXPECT_TRUE(Warning(Loaded.File).isEmpty()) << Warning(Loaded.File).toStdString();
    EXPECT_NE(Loaded.File->FindParameter(GRIBKindPressure), nullptr);
  }
}

// Reads large.grb with Parts programs (1: one) on a thread while Catch is given the decoding
// programs caught at work, until it says it has caught enough; the file, or the refusal.
struct TCaughtLoad {
  std::optional<TGRIBDecodedFile> File;
  int32_t Code = GRIBErrorNone;
  QString Message;
};
TCaughtLoad LoadCatching(int Parts, const std::function<bool(pid_t)>& Catch) {
  TCaughtLoad Result;
  std::atomic<bool> Done{false};
  const QString Name = Made("large.grb");
  std::thread Loader([&] {
    try {
      Result.File = GRIBDecodeFile(Name, AllOptions, 0, Parts);
    } catch (const EGRIBDecodeError& Failure) {
      Result.Code = Failure.Code();
      Result.Message = Failure.Message();
    }
    Done = true;
  });
  for (bool Enough = false; !Done && !Enough;) {
    for (const pid_t Pid : BusyGRIBDecoders()) Enough = Enough || Catch(Pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Loader.join();
  return Result;
}

// A decoding program held up by a busy computer uses no processor time while it is held up (here
// it is stopped, for twice its processor time limit, and then let go on): it is waited for, and
// the file loads whole from that same program, read by one program or in parts.
TEST(TGRIBDecoder, ADecoderHeldUpPastItsProcessorLimitIsWaitedFor) {
  const TGRIBDecoderLimitsScope Limits({.ProcessorMilliseconds = 2000, .WaitMilliseconds = 600000});
  for (const int Parts : {1, 3}) {
    SCOPED_TRACE(Parts);
    pid_t Held = -1;
    const TCaughtLoad Loaded = LoadCatching(Parts, [&Held](pid_t Pid) {
      if (::kill(Pid, SIGSTOP) != 0) return false;
      Held = Pid;
      // Let go on only once it has stood still longer than the processor time it may use.
      std::this_thread::sleep_for(std::chrono::milliseconds(4000));
      ::kill(Pid, SIGCONT);
      return true;
    });
    ASSERT_GT(Held, 0) << "the decoder was never caught at work";
    ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
    ASSERT_TRUE(Loaded.File);
    EXPECT_TRUE(Loaded.File->Warning.isEmpty()) << Loaded.File->Warning.toStdString();
    EXPECT_FALSE(Loaded.File->Parameters.empty());
    // Not ended and replaced: it is still there, kept for the next file.
    EXPECT_EQ(::kill(Held, 0), 0);
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(Held)));
  }
}

// A decoding program that waits forever (here: every one that starts is stopped and never let go
// on) ends the load as taking too long, in words that name the file, not as a damaged file; read
// by one program or in parts.
TEST(TGRIBDecoder, ADecoderThatWaitsForeverIsToldAsTooSlow) {
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 2000});
  for (const int Parts : {1, 3}) {
    SCOPED_TRACE(Parts);
    std::vector<pid_t> Stopped;
    const TCaughtLoad Loaded = LoadCatching(Parts, [&Stopped](pid_t Pid) {
      if (::kill(Pid, SIGSTOP) == 0) Stopped.push_back(Pid);
      return false;
    });
    for (const pid_t Pid : Stopped) ::kill(Pid, SIGCONT);
    EXPECT_FALSE(Loaded.File);
    EXPECT_EQ(Loaded.Code, GRIBErrorTooSlow) << Loaded.Message.toStdString();
    EXPECT_EQ(Loaded.Message, QStringLiteral("Reading the GRIB file \"%1\" took too long: the decoding program made no "
                                             "progress for 2 seconds. The file may be on a drive or a network share that "
                                             "does not answer.")
                                  .arg(Made("large.grb")));
    // The program that stood still first was given up, and the new one that stood still too.
    EXPECT_GE(Stopped.size(), 2u);
  }
}


// Holds every decoding program to a quarter of a processor, as a computer kept busy by other work
// would (it runs 10 ms in every 40), and notes the programs it caught at work.
class TDecoderThrottle {
public:
  TDecoderThrottle()
      : FThread([this] {
          while (!FStop) {
            std::vector<pid_t> Held = GRIBDecoders(false);
            for (const pid_t Pid : Held) ::kill(Pid, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const pid_t Pid : BusyGRIBDecoders()) {
              const std::lock_guard<std::mutex> Lock(FLock);
              if (std::find(FBusy.begin(), FBusy.end(), Pid) == FBusy.end()) FBusy.push_back(Pid);
            }
            Held = GRIBDecoders(false);
            for (const pid_t Pid : Held) ::kill(Pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
          }
          for (const pid_t Pid : GRIBDecoders(false)) ::kill(Pid, SIGCONT);
        }) {}
  ~TDecoderThrottle() {
    FStop = true;
    FThread.join();
  }
  TDecoderThrottle(const TDecoderThrottle&) = delete;
  TDecoderThrottle& operator=(const TDecoderThrottle&) = delete;
  std::vector<pid_t> Busy() {
    const std::lock_guard<std::mutex> Lock(FLock);
    return FBusy;
  }

private:
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::vector<pid_t> FBusy;
  std::thread FThread;
};

// The large fixtures' field on their grid (0.036° columns from 0° E, 0.025° rows from 75° N
// southwards): 90000 Pa plus a 16-bit pattern of ramps and noise, which no packing makes trivial.
constexpr double LargeDLon = 0.036, LargeDLat = 0.025, LargeNorth = 75.0;
uint32_t LargePattern(uint32_t I, uint32_t J) { return (I * 3 + J * 5) % 40000 + (I * 7919 + J * 104729) % 1000; }

// A GRIB 2 message of sea-level pressure on an Ni × Nj latitude/longitude grid, simply packed at
// 16 bits (the values are 90000 Pa plus the pattern, exactly), written section by section and
// row by row: a message of 60 M points is never held whole.
bool WriteLargeMessage(const QString& Name, uint32_t Ni, uint32_t Nj) {
  QFile File(Name);
  if (!File.open(QIODevice::WriteOnly)) return false;
  QByteArray Head;
  const auto Put = [&Head](uint64_t Value, int Octets) {
    for (int K = Octets - 1; K >= 0; --K) Head.append(static_cast<char>((Value >> (8 * K)) & 0xFF));
  };
  // Latitudes and longitudes in millionths of a degree, negative ones with the sign bit.
  const auto Degrees = [&Put](double Value) {
    const uint32_t Magnitude = static_cast<uint32_t>(std::llround(std::fabs(Value) * 1e6));
    Put(Value < 0 ? Magnitude | 0x80000000u : Magnitude, 4);
  };
  const uint64_t Points = uint64_t(Ni) * Nj;
  const uint64_t Total = 16 + 21 + 72 + 34 + 21 + 6 + (5 + 2 * Points) + 4;
  Head.append("GRIB");
  Put(0, 2), Put(0, 1), Put(2, 1), Put(Total, 8);
  // Section 1: NCEP, master tables 2, 2023-11-14 00:00 UTC, a forecast.
  Put(21, 4), Put(1, 1), Put(7, 2), Put(0, 2), Put(2, 1), Put(0, 1), Put(1, 1), Put(2023, 2), Put(11, 1), Put(14, 1);
  Put(0, 1), Put(0, 1), Put(0, 1), Put(0, 1), Put(1, 1);
  // Section 3, template 3.0: a sphere, Ni × Nj from the north-west corner, increments given.
  Put(72, 4), Put(3, 1), Put(0, 1), Put(Points, 4), Put(0, 1), Put(0, 1), Put(0, 2);
  Put(6, 1), Put(0, 1), Put(0, 4), Put(0, 1), Put(0, 4), Put(0, 1), Put(0, 4);
  Put(Ni, 4), Put(Nj, 4), Put(0, 4), Put(0xFFFFFFFF, 4);
  Degrees(LargeNorth), Degrees(0), Put(0x30, 1);
  Degrees(LargeNorth - (Nj - 1) * LargeDLat), Degrees((Ni - 1) * LargeDLon);
  Degrees(LargeDLon), Degrees(LargeDLat), Put(0, 1);
  // Section 4, template 4.0: pressure reduced to mean sea level (0/3/1), analysis.
  Put(34, 4), Put(4, 1), Put(0, 2), Put(0, 2), Put(3, 1), Put(1, 1), Put(2, 1), Put(0, 1), Put(0, 1), Put(0, 2);
  Put(0, 1), Put(1, 1), Put(0, 4), Put(101, 1), Put(0, 1), Put(0, 4), Put(255, 1), Put(0, 1), Put(0, 4);
  // Section 5, template 5.0: reference 90000, scales 0, 16 bits; section 6: no bitmap.
  const float Reference = 90000.0f;
  Put(21, 4), Put(5, 1), Put(Points, 4), Put(0, 2), Put(std::bit_cast<uint32_t>(Reference), 4), Put(0, 2), Put(0, 2);
  Put(16, 1), Put(0, 1);
  Put(6, 4), Put(6, 1), Put(255, 1);
  Put(5 + 2 * Points, 4), Put(7, 1);
  if (File.write(Head) != Head.size()) return false;
  QByteArray Row(static_cast<qsizetype>(2 * Ni), '\0');
  for (uint32_t J = 0; J < Nj; ++J) {
    for (uint32_t I = 0; I < Ni; ++I) {
      const uint32_t Value = LargePattern(I, J);
      Row[2 * I] = static_cast<char>(Value >> 8);
      Row[2 * I + 1] = static_cast<char>(Value & 0xFF);
    }
    if (File.write(Row) != Row.size()) return false;
  }
  return File.write("7777", 4) == 4 && File.flush();
}

struct TLargeCase {
  const char* Name;
  const char* Packing;  // ecCodes' packing type; nullptr: simple, as written
  uint32_t Ni;
  uint32_t Nj;
};

class TGRIBLargeMessageTest : public ::testing::TestWithParam<TLargeCase> {};

// A sound message of many points loads whole from the program that decodes it, in every packing
// the engine reads, on a computer that is busy (the program gets a quarter of a processor) and
// four times slower (the processor time allowed for a message's points is a quarter of what it
// is): never refused, nor read again by a new program. The simple one is near the largest message
// the engine takes (64 M points); the others are as large as decoding them takes longer than the
// short base limit set here (which makes the allowance for the message's points what lets them
// load), in a time a test can wait for.
TEST_P(TGRIBLargeMessageTest, LoadsOnceOnASlowBusyComputer) {
  const TLargeCase& Case = GetParam();
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Simple = Dir.filePath(QStringLiteral("simple.grb2"));
  ASSERT_TRUE(WriteLargeMessage(Simple, Case.Ni, Case.Nj));
  QString Name = Simple;
  if (Case.Packing) {
    Name = Dir.filePath(QStringLiteral("packed.grb2"));
    QProcess Repack;
    Repack.start(QStringLiteral("grib_set"), {QStringLiteral("-r"), QStringLiteral("-s"),
                                              QStringLiteral("packingType=%1").arg(QLatin1String(Case.Packing)), Simple, Name});
    ASSERT_TRUE(Repack.waitForFinished(-1));
    ASSERT_EQ(Repack.exitCode(), 0) << Repack.readAllStandardError().toStdString();
    QFile::remove(Simple);
  }
  // The program that reads it has its definitions read already (a small file first): what it does
  // before the message's values then takes a few milliseconds.
  GRIBDecodeFile(Made("layout-north-to-south.grb2"), AllOptions, 0, 1);
  const TGRIBDecoderLimitsScope Limits({.ProcessorMilliseconds = 200, .WaitMilliseconds = 60000, .WorkScale = 0.25});
  std::optional<TGRIBDecodedFile> File;
  std::vector<pid_t> Busy;
  {
    TDecoderThrottle Throttle;
    try {
      File = GRIBDecodeFile(Name, AllOptions, 0, 1);
    } catch (const EGRIBDecodeError& Failure) {
      ADD_FAILURE() << Failure.Message().toStdString();
    }
    Busy = Throttle.Busy();
  }
  ASSERT_TRUE(File);
  EXPECT_EQ(Busy.size(), 1u) << "programs caught at work on it: " << Busy.size();
  EXPECT_TRUE(File->Warning.isEmpty()) << File->Warning.toStdString();
  ASSERT_EQ(File->Parameters.size(), 1u);
  ASSERT_EQ(File->Parameters[0].X.size(), 1u);
  const std::vector<float>& Values = File->Parameters[0].X[0];
  ASSERT_EQ(Values.size(), size_t(Case.Ni) * Case.Nj);
  // Corners, the middle and a few points between, by the positions of the grid's own rows.
  const auto& Rows = File->Grid.Rows();
  ASSERT_EQ(Rows.size(), Case.Nj);
  for (const auto& [Row, Column] : {std::pair<size_t, size_t>{0, 0}, {0, Case.Ni - 1}, {Case.Nj - 1, 0},
                                    {Case.Nj - 1, Case.Ni - 1}, {Case.Nj / 2, Case.Ni / 2}, {Case.Nj / 3, Case.Ni / 7}}) {
    const auto J = static_cast<uint32_t>(std::lround((LargeNorth - Rows[Row].Lat) / LargeDLat));
    const double Lon = std::fmod(Rows[Row].Lon0 + static_cast<double>(Column) * Rows[Row].DLon + 360.0, 360.0);
    const auto I = static_cast<uint32_t>(std::lround(Lon / LargeDLon));
    EXPECT_NEAR(Values[Row * Case.Ni + Column], 90000.0 + LargePattern(I, J), 0.01) << Row << " " << Column;
  }
}

INSTANTIATE_TEST_SUITE_P(Packings, TGRIBLargeMessageTest,
                         ::testing::Values(TLargeCase{"Simple60M", nullptr, 10000, 6000},
                                           TLargeCase{"Complex4M", "grid_complex_spatial_differencing", 2000, 2000},
                                           TLargeCase{"Jpeg2000_2M", "grid_jpeg", 2000, 1000},
                                           TLargeCase{"Ccsds12M", "grid_ccsds", 4000, 3000}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The most processor time any one thread of the decoding programs has used since it was made
// (the reading thread's, which the engine judges; the programs are kept between loads), sampled
// every 20 ms.
class TDecoderThreadTimes {
public:
  TDecoderThreadTimes() : FBefore(Sample()), FThread([this] {
    while (!FStop) {
      const std::map<QString, double> Now = Sample();
      const std::lock_guard<std::mutex> Lock(FLock);
      for (const auto& [Task, Seconds] : Now) {
        const auto Before = FBefore.find(Task);
        FMost = std::max(FMost, Seconds - (Before == FBefore.end() ? 0.0 : Before->second));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }) {}
  ~TDecoderThreadTimes() {
    FStop = true;
    FThread.join();
  }
  TDecoderThreadTimes(const TDecoderThreadTimes&) = delete;
  TDecoderThreadTimes& operator=(const TDecoderThreadTimes&) = delete;
  double MostSeconds() {
    const std::lock_guard<std::mutex> Lock(FLock);
    return FMost;
  }

private:
  // Every thread of every decoding program: its processor time in seconds.
  static std::map<QString, double> Sample() {
    std::map<QString, double> Result;
    for (const pid_t Pid : GRIBDecoders(false)) {
      const QDir Tasks(QStringLiteral("/proc/%1/task").arg(Pid));
      for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Times(Tasks.filePath(Task + QStringLiteral("/schedstat")));
        if (Times.open(QIODevice::ReadOnly)) Result[Task] = Times.readAll().split(' ').value(0).toDouble() / 1e9;
      }
    }
    return Result;
  }

  const std::map<QString, double> FBefore;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  double FMost = 0.0;
  std::thread FThread;
};

struct TPlacedCase {
  const char* Name;
  const char* Grid;  // grib_set's keys that make the large regular message a grid of this kind
};

class TGRIBLargePlacedTest : public ::testing::TestWithParam<TPlacedCase> {};

// The largest grid of each kind the engine places point by point (8192 × 8192 points: 64 Mi, about
// 1 km apart) loads on a computer four times slower than this one: the processor time allowed for
// placing and decoding its points is cut to a quarter, and the program that reads it is never
// refused nor replaced. Its values lie in the message's order, and the grid finds its middle.
TEST_P(TGRIBLargePlacedTest, LoadsOnAComputerFourTimesSlower) {
  const TPlacedCase& Case = GetParam();
  constexpr uint32_t N = 8192;
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Simple = Dir.filePath(QStringLiteral("simple.grb2")), Name = Dir.filePath(QStringLiteral("placed.grb2"));
  ASSERT_TRUE(WriteLargeMessage(Simple, N, N));
  QProcess Set;
  Set.start(QStringLiteral("grib_set"), {QStringLiteral("-s"), QLatin1String(Case.Grid), Simple, Name});
  ASSERT_TRUE(Set.waitForFinished(-1));
  ASSERT_EQ(Set.exitCode(), 0) << Set.readAllStandardError().toStdString();
  QFile::remove(Simple);
  GRIBDecodeFile(Made("layout-north-to-south.grb2"), AllOptions, 0, 1);
  const TGRIBDecoderLimitsScope Limits({.ProcessorMilliseconds = 200, .WaitMilliseconds = 60000, .WorkScale = 0.25});
  std::optional<TGRIBDecodedFile> File;
  double Used = 0.0;
  {
    TDecoderThreadTimes Times;
    try {
      File = GRIBDecodeFile(Name, AllOptions, 0, 1);
    } catch (const EGRIBDecodeError& Failure) {
      ADD_FAILURE() << Failure.Message().toStdString();
    }
    Used = Times.MostSeconds();
  }
  // What the slowest thread of the program took here, for the margin it leaves.
  RecordProperty("reading_thread_seconds", std::to_string(Used));
  std::printf("%s: the reading thread used %.1f s of processor time\n", Case.Name, Used);
  ASSERT_TRUE(File);
  EXPECT_TRUE(File->Warning.isEmpty()) << File->Warning.toStdString();
  ASSERT_EQ(File->Parameters.size(), 1u);
  ASSERT_EQ(File->Parameters[0].X.size(), 1u);
  const std::vector<float>& Values = File->Parameters[0].X[0];
  ASSERT_EQ(Values.size(), size_t(N) * N);
  ASSERT_TRUE(File->Grid.Projected());
  for (const auto& [I, J] : {std::pair<uint32_t, uint32_t>{0, 0}, {N - 1, 0}, {0, N - 1}, {N - 1, N - 1}, {N / 2, N / 2}, {N / 7, N / 3}}) {
    const size_t K = size_t(J) * N + I;
    // Off a satellite's disk a point holds its value but has no position.
    if (!std::isfinite(File->Grid.PointLats()[K])) continue;
    EXPECT_NEAR(Values[K], 90000.0 + LargePattern(I, J), 0.01) << I << " " << J;
  }
  const size_t Middle = size_t(N / 2) * N + N / 2;
  TGRIBGrid::TCell Cell;
  ASSERT_TRUE(File->Grid.Locate(File->Grid.PointLats()[Middle], File->Grid.PointLons()[Middle], Cell));
  EXPECT_NEAR(File->Grid.Sample(Values.data(), Cell), Values[Middle], 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, TGRIBLargePlacedTest,
    ::testing::Values(
        TPlacedCase{"Mercator",
                    "gridType=mercator,Ni=8192,Nj=8192,latitudeOfFirstGridPointInDegrees=-30,longitudeOfFirstGridPointInDegrees=300,"
                    "latitudeOfLastGridPointInDegrees=42.41,longitudeOfLastGridPointInDegrees=18.388,"
                    "LaDInDegrees=20,orientationOfTheGridInDegrees=0,DiInMetres=1000,DjInMetres=1000"},
        TPlacedCase{"Rotated",
                    "gridType=rotated_ll,Ni=8192,Nj=8192,latitudeOfSouthernPoleInDegrees=-40,longitudeOfSouthernPoleInDegrees=10,"
                    "angleOfRotationInDegrees=0,iDirectionIncrementInDegrees=0.01,jDirectionIncrementInDegrees=0.01,"
                    "latitudeOfFirstGridPointInDegrees=40.955,latitudeOfLastGridPointInDegrees=-40.955,"
                    "longitudeOfFirstGridPointInDegrees=-40.955,longitudeOfLastGridPointInDegrees=40.955"},
        TPlacedCase{"Lambert",
                    "gridType=lambert,Nx=8192,Ny=8192,latitudeOfFirstGridPointInDegrees=0,longitudeOfFirstGridPointInDegrees=220,"
                    "LaDInDegrees=50,LoVInDegrees=260,Latin1InDegrees=50,Latin2InDegrees=50,DxInMetres=1000,DyInMetres=1000"},
        TPlacedCase{"PolarStereographic",
                    "gridType=polar_stereographic,Nx=8192,Ny=8192,latitudeOfFirstGridPointInDegrees=40,"
                    "longitudeOfFirstGridPointInDegrees=200,LaDInDegrees=60,orientationOfTheGridInDegrees=249,"
                    "projectionCentreFlag=0,DxInMetres=1000,DyInMetres=1000"},
        TPlacedCase{"SpaceView", "gridDefinitionTemplateNumber=90,Nx=8192,Ny=8192,dx=7800,dy=7800,Xp=4096000,Yp=4096000,Nr=6610700"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A decoding program whose read of the file never answers (a network share that stopped answering
// in the middle of it) is ended; the new one that reads the file again then waits in its open()
// behind the pages its predecessor's read-ahead still holds, where even a kill does not end it. It
// is told as too slow within about twice the wait limit all the same, and left behind: a second
// load of the file starts no program on it while it lives and is told as too slow as well. When
// the share goes, the programs left behind end.
TEST(TGRIBDecoder, ADecoderWaitingInItsReadForeverIsToldAsTooSlow) {
  auto Share = std::make_unique<TUnansweredReads>(QStringLiteral("forecast.grb2"), 1 << 20, true);
  if (!Share->Mounted()) GTEST_SKIP() << "a file system of its own cannot be mounted here";
  constexpr int WaitMilliseconds = 2000;
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = WaitMilliseconds});
  const QString Name = Share->FilePath();
  const auto Decode = [Name]() -> std::pair<int32_t, QString> {
    try {
      GRIBDecodeFile(Name, AllOptions, 0);
      return {GRIBErrorNone, {}};
    } catch (const EGRIBDecodeError& Failure) {
      return {Failure.Code(), Failure.Message()};
    }
  };
  for (int Load = 0; Load < 2; ++Load) {
    SCOPED_TRACE(Load);
    const auto Started = std::chrono::steady_clock::now();
    auto Result = std::async(std::launch::async, Decode);
    // Without an end the load waited for ever: this is far beyond the two waits it takes.
    if (Result.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      ADD_FAILURE() << "the load still waits";
      // The share's end makes the reads fail, and the load end.
      Share.reset();
      Result.wait();
      return;
    }
    const auto Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    const auto [Code, Message] = Result.get();
    EXPECT_EQ(Code, GRIBErrorTooSlow) << Message.toStdString();
    EXPECT_TRUE(Message.contains(QLatin1String("took too long"))) << Message.toStdString();
    // Two waits for the first load, one for the second (its program would only wait behind the
    // one left behind); the rest is a generous allowance for a busy computer.
    EXPECT_LT(Seconds, (Load == 0 ? 2 : 1) * WaitMilliseconds / 1000.0 + 4.0);
  }
  EXPECT_GE(Share->Reads(), 1) << "the first program did not wait in its read";
  // The program left behind waits in the system, where it cannot be ended; no other was started
  // for the second load.
  const std::vector<pid_t> Left = StuckGRIBDecoders();
  EXPECT_EQ(Left.size(), 1u);
  Share.reset();
  for (const pid_t Pid : Left) EXPECT_TRUE(WaitUntil([Pid] { return !ProcessRuns(Pid); }, 60)) << Pid;
}

// A decoding program's answer is checked in every field: a row whose closing flag is neither 0 nor
// 1 is a broken decoder's answer, refused as such.
TEST(TGRIBDecoder, DecoderAnswerWithABadFlagIsRefused) {
  class TRecords final : public TGRIBRecordWriter {
  public:
    std::vector<uint8_t> Bytes;
    size_t GridAt = 0;  // where the grid record's rows start
    void Put(uint32_t Type, uint32_t Number, const void* Data, size_t Size, const void* More, size_t MoreSize,
             const void* Rest, size_t RestSize) override {
      if (Type == GRIBStream::Grid) GridAt = Bytes.size() + sizeof(GRIBStream::THeader) + Size;
      TGRIBRecordWriter::Put(Type, Number, Data, Size, More, MoreSize, Rest, RestSize);
    }

  private:
    void Write(const void* Data, size_t Size) override {
      Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
    }
  };
  const QByteArray File = ReadFileBytes(Made("layout-reduced.grb2"));
  TRecords Records;
  GRIBReadMessages(reinterpret_cast<const uint8_t*>(File.constData()), size_t(File.size()), AllOptions, {}, Records);
  ASSERT_GT(Records.GridAt, 0u);
  EXPECT_NO_THROW(GRIBDecodeRecords(Records.Bytes, QStringLiteral("answer"), 0));
  Records.Bytes[Records.GridAt + offsetof(TGRIBGrid::TRow, Global)] = 64;
  try {
    GRIBDecodeRecords(Records.Bytes, QStringLiteral("answer"), 0);
    ADD_FAILURE() << "a flag of 64 was taken";
  } catch (const EGRIBDecodeError& Failure) {
    EXPECT_EQ(Failure.Code(), GRIBErrorRead);
    EXPECT_TRUE(Failure.Message().contains(QLatin1String("garbled"))) << Failure.Message().toStdString();
  }
}

// A global grid from 180 °W to 180 °E holds its seam column once; positions on either side of
// 180° lie between it and their neighbour.
TEST(TGRIBDecoder, RepeatedSeamColumnIsMerged) {
  const TLoaded Loaded = Load(Made("layout-seam.grb2"));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  EXPECT_EQ(Loaded.File->GetGrid().Ni, 36);
  EXPECT_TRUE(Loaded.File->GetArea().Global);
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  const struct {
    double Lat, Lon, Expected;
  } Cases[] = {{20, 180, Smooth(20, 180)},
               {20, -180, Smooth(20, 180)},
               {20, 175, (Smooth(20, 170) + Smooth(20, 180)) / 2},
               {20, -175, (Smooth(20, -170) + Smooth(20, 180)) / 2},
               {-40, 30, Smooth(-40, 30)},
               {0, -90, Smooth(0, -90)}};
  for (const auto& Case : Cases) {
    TGRIBValue Value;
    ASSERT_TRUE(Pressure->GetValue(Value, Case.Lat * Rad, Case.Lon * Rad, At(0), 0)) << Case.Lat << " " << Case.Lon;
    EXPECT_NEAR(Value.X, Case.Expected, 0.05) << Case.Lat << " " << Case.Lon;
  }
}

// Wind given along a Lambert grid's rows points along them on the earth: east on the central
// meridian, turned by the cone's convergence (sin 50° × the longitude from 5 °E) elsewhere.
TEST(TGRIBDecoder, GridRelativeWindIsTurnedToTheEarth) {
  // With the field of the same grid whose vectors are not given along the grid: one grid.
  QTemporaryDir Dir;
  const QString Both = Dir.filePath(QStringLiteral("both.grb2"));
  ASSERT_TRUE(WriteFileBytes(Both, ReadFileBytes(Made("layout-lambert.grb2")) + ReadFileBytes(Made("lambert-wind.grb2"))));
  const TLoaded Loaded = Load(Both);
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  EXPECT_TRUE(Warning(Loaded.File).isEmpty()) << Warning(Loaded.File).toStdString();
  EXPECT_NE(Loaded.File->FindParameter(GRIBKindPressure), nullptr);
  const IGRIBParameter* Wind = Loaded.File->FindParameter(GRIBKindWind);
  ASSERT_NE(Wind, nullptr);
  for (const double Lon : {5.0, -6.0, 10.0}) {
    TGRIBValue Value;
    ASSERT_TRUE(Wind->GetValue(Value, 47 * Rad, Lon * Rad, At(0), 0)) << Lon;
    const double Turn = std::sin(50 * Rad) * (Lon - 5) * Rad;
    EXPECT_NEAR(Value.Y, 10 * std::cos(Turn), 0.05) << Lon;
    EXPECT_NEAR(Value.X, -10 * std::sin(Turn), 0.05) << Lon;
  }
}

struct TRateCase {
  const char* Name;
  const char* File;
};

class TGRIBRateTest : public ::testing::TestWithParam<TRateCase> {};

// Rates over windows that start together (0–3 h, 0–6 h) are the precipitation of each window:
// the first 3 hours at their rate, the next 3 at the rate the longer window leaves for them, the
// end of a window belonging to it; nothing before the first window or after the last.
TEST_P(TGRIBRateTest, RateAtATimeIsTheRateOfItsWindow) {
  const TLoaded Loaded = Load(Made(GetParam().File));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  const IGRIBParameter* Precipitation = Loaded.File->FindParameter(GRIBKindPrecipitation);
  ASSERT_NE(Precipitation, nullptr);
  const struct {
    double Hours;
    double MmPerHour;  // < 0: none
  } Cases[] = {{0.0, 0.36}, {1.5, 0.36}, {3.0, 0.36}, {3.01, 1.08}, {4.5, 1.08}, {6.0, 1.08}, {6.5, -1}, {-1, -1}};
  for (const auto& Case : Cases) {
    TGRIBValue Value;
    const bool Found = Precipitation->GetValue(Value, 51.5 * Rad, 2 * Rad, At(Case.Hours), GRIBValueInterpolate);
    EXPECT_EQ(Found, Case.MmPerHour >= 0) << Case.Hours;
    if (!Found || Case.MmPerHour < 0) continue;
    double Rate = 0;
    ASSERT_TRUE(GRIBPrecipitationRate(Value.X, Precipitation->GetPeriodSeconds(), Rate));
    EXPECT_NEAR(Rate, Case.MmPerHour, 1e-4) << Case.Hours;
  }
}

const TRateCase RateCases[] = {
    {"PrecipitationRate", "rate-7.grb2"},
    {"TotalPrecipitationRate", "rate-52.grb2"},
    {"EcmwfMeanTotalPrecipitationRate", "rate-ecmwf.grb"},
};
INSTANTIATE_TEST_SUITE_P(Rates, TGRIBRateTest, ::testing::ValuesIn(RateCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TGRIBDecoder, GaussianGridKeepsItsRowsAndArea) {
  const TLoaded Loaded = Load(Made("layout-gaussian.grb2"));
  ASSERT_NE(Loaded.File, nullptr);
  const TGRIBArea Area = Loaded.File->GetArea();
  EXPECT_TRUE(Area.Global);
  // The outermost rows of a Gaussian grid of 64 rows lie at ±87.864°, not at ±90°.
  EXPECT_NEAR(Area.LatNorth / Rad, 87.8638, 1e-3);
  EXPECT_NEAR(Area.LatSouth / Rad, -87.8638, 1e-3);
  EXPECT_EQ(Loaded.File->GetGrid().Ni, 128);
  EXPECT_EQ(Loaded.File->GetGrid().Nj, 64);
}

// ECMWF's codes in both editions (edition 2 with CCSDS packing): wind, sea-level pressure (not the
// surface pressure beside it) and precipitation in metres, accumulated from the start.
TEST(TGRIBDecoder, EcmwfCodesGiveKindsWithPrecipitationInMillimetres) {
  for (const char* Name : {"ecmwf.grb", "ecmwf.grb2"}) {
    SCOPED_TRACE(Name);
    const TLoaded Loaded = Load(Made(Name));
    ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
    ASSERT_EQ(Loaded.File->GetParameterCount(), 3);
    const bool Edition2 = QByteArray(Name).endsWith('2');
    EXPECT_EQ(Loaded.File->GetEdition(), Edition2 ? 2 : 1);
    TGRIBValue Value;
    ASSERT_TRUE(Loaded.File->FindParameter(GRIBKindPressure)->GetValue(Value, 51 * Rad, 2 * Rad, At(6), 0));
    EXPECT_NEAR(Value.X, 101000, 0.5);
    ASSERT_TRUE(Loaded.File->FindParameter(GRIBKindWind)->GetValue(Value, 51 * Rad, 2 * Rad, At(6), 0));
    EXPECT_NEAR(Value.X, -3, 1e-3);
    EXPECT_NEAR(Value.Y, Edition2 ? 3 : 5, 1e-3);

    // 3 mm over 0-3 h, 9 mm over 0-6 h: 1 mm/h, then 2 mm/h.
    const IGRIBParameter* Rain = Loaded.File->FindParameter(GRIBKindPrecipitation);
    const struct {
      double Hours, MmPerHour;
    } Rates[] = {{0, 1}, {1.5, 1}, {3, 1}, {3.01, 2}, {4.5, 2}, {6, 2}};
    for (const auto& [Hours, MmPerHour] : Rates) {
      SCOPED_TRACE(Hours);
      ASSERT_TRUE(Rain->GetValue(Value, 51 * Rad, 2 * Rad, At(Hours), GRIBValueInterpolate));
      double Rate = 0;
      ASSERT_TRUE(GRIBPrecipitationRate(Value.X, Rain->GetPeriodSeconds(), Rate));
      EXPECT_NEAR(Rate, MmPerHour, 1e-4);
    }
    EXPECT_FALSE(Rain->GetValue(Value, 51 * Rad, 2 * Rad, At(6.01), GRIBValueInterpolate));
  }
}

// ECMWF's precipitation where a message codes only its step: accumulated from the start.
TEST(TGRIBDecoder, EcmwfPrecipitationByStepAccumulatesFromTheStart) {
  const TLoaded Loaded = Load(Made("ecmwf-steps.grb"));
  ASSERT_NE(Loaded.File, nullptr) << Loaded.Message.toStdString();
  const IGRIBParameter* Rain = Loaded.File->FindParameter(GRIBKindPrecipitation);
  ASSERT_NE(Rain, nullptr);
  for (const auto& [Hours, MmPerHour] : {std::pair{1.0, 1.0}, std::pair{4.5, 2.0}}) {
    TGRIBValue Value;
    ASSERT_TRUE(Rain->GetValue(Value, 51 * Rad, 2 * Rad, At(Hours), 0)) << Hours;
    double Rate = 0;
    ASSERT_TRUE(GRIBPrecipitationRate(Value.X, Rain->GetPeriodSeconds(), Rate));
    EXPECT_NEAR(Rate, MmPerHour, 1e-4) << Hours;
  }
}

TEST(TGRIBDecoder, SurfacePressureIsNotSeaLevelPressure) {
  const TLoaded Loaded = Load(Made("surface-pressure.grb"));
  ASSERT_NE(Loaded.File, nullptr);
  EXPECT_EQ(Loaded.File->FindParameter(GRIBKindPressure), nullptr);
  EXPECT_NE(Loaded.File->FindParameter(GRIBKindWind), nullptr);
}

// A current with land at 50°N 0°E: the sea points of the cells around it keep their values.
TEST(TGRIBDecoder, MaskedFieldKeepsSeaPointsNextToLand) {
  const TLoaded Loaded = Load(Made("masked-current.grb2"));
  ASSERT_NE(Loaded.File, nullptr);
  const IGRIBParameter* Current = Loaded.File->FindParameter(GRIBKindCurrent);
  ASSERT_NE(Current, nullptr);
  struct TCase {
    const char* Name;
    double Lat, Lon;
    bool Available;
    double East;
  } const Cases[] = {
      {"OnLand", 50, 0, false, 0},
      {"OnTheCoastBetweenLandAndSea", 50, 0.5, true, 0.1},
      // Weights: land 0.5625, (50, 1) 0.1875, (51, 0) 0.1875, (51, 1) 0.0625 over 0.1, 0, 0.1.
      {"CellWithOneLandCorner", 50.25, 0.25, true, (0.1 * 0.1875 + 0.1 * 0.0625) / 0.4375},
      {"OpenSea", 51.5, 2.5, true, 0.25},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TGRIBValue Value;
    ASSERT_EQ(Current->GetValue(Value, Case.Lat * Rad, Case.Lon * Rad, At(3), GRIBValueInterpolate), Case.Available);
    if (!Case.Available) continue;
    EXPECT_NEAR(Value.Y, Case.East, 1e-4);
    EXPECT_NEAR(Value.X, 0.2, 1e-4);
  }
}

// ecCodes' values of packed-missing.grb2, message by message in point order: NaN where it has none.
std::vector<double> EcCodesValues(size_t Message, size_t Points) {
  QFile File(Made("packed-missing.data"));
  EXPECT_TRUE(File.open(QIODevice::ReadOnly));
  const QList<QByteArray> Lines = File.readAll().split('\n');
  std::vector<double> Values;
  for (qsizetype K = qsizetype(Message * Points); K < qsizetype((Message + 1) * Points) && K < Lines.size(); ++K)
    Values.push_back(Lines[K] == "MISSING" ? std::numeric_limits<double>::quiet_NaN() : Lines[K].toDouble());
  EXPECT_EQ(Values.size(), Points);
  return Values;
}

// Complex packing marks missing points inside its values (primary and secondary missing values),
// with no bitmap, as NCEP's wave model marks land: each has no value, where ecCodes has none, and
// every other point holds ecCodes' value, also a value of 9999 (ecCodes' own mark for a missing
// point, which it gives for them unless told another).
TEST(TGRIBDecoder, MissingPointsPackedWithoutABitmapHaveNoValue) {
  constexpr size_t Points = 20;
  const TGRIBDecodedFile Decoded = GRIBDecodeFile(Made("packed-missing.grb2"), AllOptions, 0, 1);
  const auto Find = [&](int32_t Kind) {
    return std::find_if(Decoded.Parameters.begin(), Decoded.Parameters.end(),
                        [Kind](const TGRIBDecodedParameter& P) { return P.Kind == Kind; });
  };
  const auto Current = Find(GRIBKindCurrent);
  const auto Pressure = Find(GRIBKindPressure);
  ASSERT_NE(Current, Decoded.Parameters.end());
  ASSERT_NE(Pressure, Decoded.Parameters.end());
  ASSERT_EQ(Pressure->X.size(), 2u);
  struct TCase {
    const char* Name;
    const std::vector<float>& Values;
    size_t Message;
    size_t Missing;
  } const Cases[] = {
      {"EastPrimary", Current->Y.at(0), 0, 4},
      {"NorthPrimaryAndSecondary", Current->X.at(0), 1, 4},
      {"PressureWith9999", Pressure->X.at(0), 2, 4},
      {"PressureLater", Pressure->X.at(1), 3, 4},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::vector<double> Expected = EcCodesValues(Case.Message, Points);
    ASSERT_EQ(Case.Values.size(), Points);
    size_t Missing = 0;
    for (size_t K = 0; K < Points; ++K) {
      if (std::isnan(Expected[K])) {
        ++Missing;
        EXPECT_TRUE(std::isnan(Case.Values[K])) << "point " << K << ": " << Case.Values[K];
      } else {
        EXPECT_NEAR(Case.Values[K], Expected[K], 1e-4) << "point " << K;
      }
    }
    EXPECT_EQ(Missing, Case.Missing);
  }
  EXPECT_EQ(Pressure->X[0][15], 9999.0f);
}

// Through the probe's and the meteogram's calls: land (every corner of the cell at 52.5 °N
// 0.5 °E, and its grid points) has no value of either kind; the sea beside it keeps its own.
TEST(TGRIBDecoder, LandMarkedInsideThePackingHasNoValueToShow) {
  const TLoaded Loaded = Load(Made("packed-missing.grb2"));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  for (int32_t Kind : {GRIBKindCurrent, GRIBKindPressure}) {
    SCOPED_TRACE(Kind);
    const IGRIBParameter* Field = Loaded.File->FindParameter(Kind);
    ASSERT_NE(Field, nullptr);
    TGRIBValue Value;
    for (const auto& Land : {std::pair{52.5, 0.5}, std::pair{53.0, 0.0}, std::pair{52.0, 1.0}})
      EXPECT_FALSE(Field->GetValue(Value, Land.first * Rad, Land.second * Rad, At(3), GRIBValueInterpolate))
          << Land.first << " " << Land.second << ": " << Value.X << " " << Value.Y;
    EXPECT_FALSE(Loaded.Manager->GetValue(Kind, 52.5 * Rad, 0.5 * Rad, At(3), GRIBValueInterpolate, Value));
    std::vector<TGRIBSeriesPoint> Series;
    Field->GetSeries(GRIBValueDefault, 52.5 * Rad, 0.5 * Rad, At(3), At(6), Series);
    EXPECT_FALSE(Series.empty());
    for (const TGRIBSeriesPoint& Point : Series) EXPECT_FALSE(Point.Valid) << Point.Value;
    // The coast: half a cell from land, the sea's values alone.
    ASSERT_TRUE(Field->GetValue(Value, 52.0 * Rad, 1.5 * Rad, At(3), GRIBValueInterpolate));
    if (Kind == GRIBKindCurrent) {
      EXPECT_NEAR(Value.Y, 0.2, 1e-4);
      EXPECT_NEAR(Value.X, 0.2, 1e-4);
    } else {
      EXPECT_NEAR(Value.X, 10002.0, 1e-2);
    }
  }
  TGRIBValue Value;
  ASSERT_TRUE(Loaded.File->FindParameter(GRIBKindPressure)->GetValue(Value, 50 * Rad, 0, At(3), 0));
  EXPECT_EQ(Value.X, 9999.0f);
}

// Writes Bytes to a file in Dir and loads it.
TLoaded LoadBytes(const QTemporaryDir& Dir, const char* Name, const QByteArray& Bytes) {
  const QString Path = Dir.filePath(QLatin1String(Name));
  EXPECT_TRUE(WriteFileBytes(Path, Bytes));
  return Load(Path);
}

// The byte offsets of the messages' ends ("7777") of an ecCodes-written file.
std::vector<qsizetype> MessageEnds(const QByteArray& Bytes) {
  std::vector<qsizetype> Ends;
  for (qsizetype At = Bytes.indexOf("7777"); At >= 0; At = Bytes.indexOf("7777", At + 4))
    if (At + 4 == Bytes.size() || Bytes.mid(At + 4, 4) == "GRIB") Ends.push_back(At + 4);
  return Ends;
}

TEST(TGRIBDecoder, CutLastMessageKeepsTheCompleteOnesAndNamesIt) {
  const QByteArray Whole = ReadFileBytes(Made("ecmwf.grb2"));
  const auto Ends = MessageEnds(Whole);
  ASSERT_EQ(Ends.size(), 5u);
  QTemporaryDir Dir;
  // An interrupted download: five whole messages, then half of the first again.
  const TLoaded Loaded = LoadBytes(Dir, "cut.grb2", Whole + Whole.left(Ends[0] / 2));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  EXPECT_EQ(Loaded.File->GetParameterCount(), 3);
  EXPECT_TRUE(Warning(Loaded.File).contains(QLatin1String("cut off in message 6; the 5 messages before it were read")))
      << Warning(Loaded.File).toStdString();

  // In the user's language.
  SetCurrentLanguage(3);
  const TLoaded German = LoadBytes(Dir, "cut2.grb2", Whole + Whole.left(Ends[0] / 2));
  SetCurrentLanguage(1);
  ASSERT_NE(German.File, nullptr);
  EXPECT_TRUE(Warning(German.File).contains(QLatin1String("bricht in Nachricht 6 ab"))) << Warning(German.File).toStdString();

  const TLoaded Complete = Load(Made("ecmwf.grb2"));
  ASSERT_NE(Complete.File, nullptr);
  EXPECT_TRUE(Warning(Complete.File).isEmpty());
}

// One GRIB 2 message holding the fields of two single-field messages on the same grid: the
// first's sections up to its grid, then the product, representation, bitmap and data sections of
// each, as producers pack the wind's components together.
QByteArray TwoFieldMessage(const QByteArray& First, const QByteArray& Second) {
  auto Sections = [](const QByteArray& Message) {
    std::vector<std::pair<int, QByteArray>> Result;
    for (qsizetype At = 16; At + 4 < Message.size() && Message.mid(At, 4) != "7777";) {
      const auto* P = reinterpret_cast<const uchar*>(Message.constData() + At);
      const qsizetype Length = qsizetype(P[0]) << 24 | qsizetype(P[1]) << 16 | qsizetype(P[2]) << 8 | P[3];
      Result.emplace_back(P[4], Message.mid(At, Length));
      At += Length;
    }
    return Result;
  };
  QByteArray Joined = First.left(16);
  for (const auto& [Number, Bytes] : Sections(First)) Joined += Bytes;
  for (const auto& [Number, Bytes] : Sections(Second))
    if (Number >= 4) Joined += Bytes;
  Joined += "7777";
  for (int I = 0; I < 8; ++I) Joined[8 + I] = char(uint64_t(Joined.size()) >> (56 - 8 * I));
  return Joined;
}

// Wind's two components in one message come out as the same wind as from two messages; the
// messages after it keep their numbers in what is told of them.
// A cut file whose whole messages hold nothing wanted says so, and where it is cut.
TEST(TGRIBDecoder, CutFileWithoutWantedFieldsSaysWhatItHolds) {
  const QByteArray Whole = ReadFileBytes(Made("surface-pressure.grb"));
  const auto Ends = MessageEnds(Whole);
  ASSERT_EQ(Ends.size(), 3u);
  QTemporaryDir Dir;
  const TLoaded Loaded = LoadBytes(Dir, "cut.grb", Whole.left(Ends[0]) + Whole.mid(Ends[0], 50));
  EXPECT_EQ(Loaded.Code, GRIBErrorUnsupported);
  EXPECT_TRUE(Loaded.Message.contains(QLatin1String("holds no wind at 10 m, pressure, precipitation or current.\n")))
      << Loaded.Message.toStdString();
  EXPECT_TRUE(Loaded.Message.contains(QLatin1String("is cut off in message 2; the 1 messages before it were read")))
      << Loaded.Message.toStdString();
  EXPECT_FALSE(Loaded.Message.contains(QLatin1String("damaged")));
}

TEST(TGRIBDecoder, EveryFieldOfAMessageIsRead) {
  const QByteArray Whole = ReadFileBytes(Made("ecmwf.grb2"));
  const auto Ends = MessageEnds(Whole);
  ASSERT_EQ(Ends.size(), 5u);
  const QByteArray U = Whole.left(Ends[0]), V = Whole.mid(Ends[0], Ends[1] - Ends[0]);
  QByteArray Pressure = Whole.mid(Ends[1], Ends[2] - Ends[1]);
  QTemporaryDir Dir;
  const TLoaded Apart = LoadBytes(Dir, "apart.grb2", U + V + Pressure);
  Pressure.replace(Pressure.size() - 4, 4, "6666");
  const TLoaded Together = LoadBytes(Dir, "together.grb2", TwoFieldMessage(U, V) + Pressure);
  ASSERT_EQ(Apart.Code, GRIBErrorNone) << Apart.Message.toStdString();
  ASSERT_EQ(Together.Code, GRIBErrorNone) << Together.Message.toStdString();
  const IGRIBParameter* Expected = Apart.File->FindParameter(GRIBKindWind);
  const IGRIBParameter* Wind = Together.File->FindParameter(GRIBKindWind);
  ASSERT_NE(Expected, nullptr);
  ASSERT_NE(Wind, nullptr);
  for (const auto& [Lat, Lon] : std::vector<std::pair<double, double>>{{51, 1}, {52.5, 3.5}, {50.2, 0.3}}) {
    TGRIBValue A, B;
    ASSERT_TRUE(Expected->GetValue(A, Lat * Rad, Lon * Rad, At(6), 0));
    ASSERT_TRUE(Wind->GetValue(B, Lat * Rad, Lon * Rad, At(6), 0));
    EXPECT_EQ(A.X, B.X);
    EXPECT_EQ(A.Y, B.Y);
    EXPECT_NE(B.Y, 0.0f);
  }
  EXPECT_TRUE(Warning(Together.File).contains(QLatin1String("damaged messages that were left out: number 2")))
      << Warning(Together.File).toStdString();
}

TEST(TGRIBDecoder, DamagedMessageIsLeftOutAndNamed) {
  QByteArray Bytes = ReadFileBytes(Made("ecmwf.grb"));
  const auto Ends = MessageEnds(Bytes);
  ASSERT_EQ(Ends.size(), 6u);
  // The surface pressure's end marker: that message no longer holds together.
  Bytes.replace(Ends[2] - 4, 4, "6666");
  QTemporaryDir Dir;
  const TLoaded Loaded = LoadBytes(Dir, "damaged.grb", Bytes);
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  EXPECT_EQ(Loaded.File->GetParameterCount(), 3);
  EXPECT_TRUE(Warning(Loaded.File).contains(QLatin1String("damaged messages that were left out: number 3")))
      << Warning(Loaded.File).toStdString();

  // A message that holds together but whose values cannot be decoded (99 bits per value in the
  // last one's data representation section).
  QByteArray Undecodable = ReadFileBytes(Made("masked-current.grb2"));
  const qsizetype Last = MessageEnds(Undecodable)[0];
  for (qsizetype Section = Last + 16; Section + 5 < Undecodable.size();) {
    const qsizetype Length = static_cast<qsizetype>(Undecodable.mid(Section, 4).toHex().toUInt(nullptr, 16));
    if (Undecodable[Section + 4] == 5) Undecodable[Section + 19] = 99;
    Section += std::max<qsizetype>(Length, 5);
  }
  const TLoaded Partly = LoadBytes(Dir, "undecodable.grb2", Undecodable + ReadFileBytes(Made("ecmwf.grb2")));
  ASSERT_EQ(Partly.Code, GRIBErrorNone) << Partly.Message.toStdString();
  EXPECT_EQ(Partly.File->FindParameter(GRIBKindCurrent), nullptr) << "a current without its north component";
  EXPECT_NE(Partly.File->FindParameter(GRIBKindWind), nullptr);
  EXPECT_TRUE(Warning(Partly.File).contains(QLatin1String("left out: number 2."))) << Warning(Partly.File).toStdString();
}

// Where section Number of an edition 2 message at From starts.
qsizetype SectionFrom(const QByteArray& Bytes, qsizetype From, int Number) {
  for (qsizetype At = From + 16; At + 5 < Bytes.size() && Bytes.mid(At, 4) != "7777";) {
    if (Bytes[At + 4] == Number) return At;
    At += std::max<qsizetype>(static_cast<qsizetype>(Bytes.mid(At, 4).toHex().toUInt(nullptr, 16)), 5);
  }
  return -1;
}

// A message whose grid or product section is damaged is named among what was left out, also
// when the rest of the file loads.
TEST(TGRIBDecoder, DamagedGridOrProductSectionIsNamed) {
  const QByteArray Whole = ReadFileBytes(Made("ecmwf.grb2"));
  const auto Ends = MessageEnds(Whole);
  ASSERT_EQ(Ends.size(), 5u);
  const struct {
    const char* Name;
    int Section;
    int Offset;  // from the section's start
    const char* Words;
  } Cases[] = {{"GridOfTheFirstMessage", 3, 33, "cannot be placed on the chart; they were left out: number 1 ("},
               {"ProductOfTheSecondMessage", 4, 7, "left out: number 2"}};
  QTemporaryDir Dir;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    QByteArray Bytes = Whole;
    const qsizetype Message = Case.Section == 3 ? 0 : Ends[0];
    const qsizetype At = SectionFrom(Bytes, Message, Case.Section);
    ASSERT_GT(At, 0);
    // Grid: 7 points a row for 5 (its points no longer fill its rows); product: template 4.32639.
    if (Case.Section == 3)
      Bytes[At + Case.Offset] = 7;
    else
      Bytes[At + Case.Offset] = Bytes[At + Case.Offset + 1] = 0x7F;
    const TLoaded Loaded = LoadBytes(Dir, QStringLiteral("%1.grb2").arg(QLatin1String(Case.Name)).toLatin1().constData(), Bytes);
    ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
    EXPECT_TRUE(Warning(Loaded.File).contains(QLatin1String(Case.Words))) << Warning(Loaded.File).toStdString();
  }
}

// Where section Number of an edition 2 file's first message starts.
qsizetype SectionAt(const QByteArray& Bytes, int Number) {
  for (qsizetype At = 16; At + 5 < Bytes.size() && Bytes.mid(At, 4) != "7777";) {
    if (Bytes[At + 4] == Number) return At;
    At += static_cast<qsizetype>(Bytes.mid(At, 4).toHex().toUInt(nullptr, 16));
  }
  return -1;
}

struct TDamageCase {
  const char* Name;
  const char* File;
  int Section;
  int Offset;  // from the section's start
  uint8_t Flip;
};

class TGRIBDamageTest : public ::testing::TestWithParam<TDamageCase> {};

// Damage that makes ecCodes crash or abort (on this machine: a segmentation fault in the JPEG 2000
// decoder, a failed assertion on the second-order groups) or that breaks a message's own framing
// gives a clear error that names the file as damaged; in front of whole messages it is left out
// by its number and they load; and the engine goes on reading files.
TEST_P(TGRIBDamageTest, DamagedMessageNeverEndsTheProgram) {
  const TDamageCase& Case = GetParam();
  QByteArray Bytes = ReadFileBytes(Made(Case.File));
  const qsizetype At = SectionAt(Bytes, Case.Section);
  ASSERT_GT(At, 0);
  Bytes[At + Case.Offset] = static_cast<char>(static_cast<uint8_t>(Bytes[At + Case.Offset]) ^ Case.Flip);
  QTemporaryDir Dir;
  const TLoaded Alone = LoadBytes(Dir, "alone.grb2", Bytes);
  EXPECT_EQ(Alone.Code, GRIBErrorCorrupt);
  EXPECT_EQ(Alone.File, nullptr);
  EXPECT_TRUE(Alone.Message.contains(QLatin1String("alone.grb2\" is damaged: none of its messages could be read")))
      << Alone.Message.toStdString();

  const TLoaded Before = LoadBytes(Dir, "before.grb2", Bytes + ReadFileBytes(Made("ecmwf.grb2")));
  ASSERT_EQ(Before.Code, GRIBErrorNone) << Before.Message.toStdString();
  EXPECT_NE(Before.File->FindParameter(GRIBKindWind), nullptr);
  EXPECT_NE(Before.File->FindParameter(GRIBKindPressure), nullptr);
  EXPECT_TRUE(Warning(Before.File).contains(QLatin1String("damaged messages that were left out: number 1.")))
      << Warning(Before.File).toStdString();

  EXPECT_EQ(Load(Made("masked-current.grb2")).Code, GRIBErrorNone);
}

const TDamageCase DamageCases[] = {
    {"FlippedBitInJpegData", "damage-jpeg.grb2", 7, 15, 0x80},
    {"GarbageInSecondOrderGroups", "damage-complex.grb2", 5, 33, 0x80},
    {"WrongSectionLength", "layout-north-to-south.grb2", 3, 3, 0x08},
};
INSTANTIATE_TEST_SUITE_P(Damage, TGRIBDamageTest, ::testing::ValuesIn(DamageCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A file read by one decoding program, or the reason it was refused.
struct TDecodedOrRefused {
  std::optional<TGRIBDecodedFile> File;
  int32_t Code = 0;
  QString Message;
};

TDecodedOrRefused DecodeInParts(const QString& Name, int Parts) {
  TDecodedOrRefused Result;
  try {
    Result.File = GRIBDecodeFile(Name, AllOptions, 0, Parts);
  } catch (const EGRIBDecodeError& Failure) {
    Result.Code = Failure.Code();
    Result.Message = Failure.Message();
  }
  return Result;
}

// Every value the same, bit for bit (NaN where the other has NaN).
bool SameGrids(const std::vector<std::vector<float>>& A, const std::vector<std::vector<float>>& B) {
  if (A.size() != B.size()) return false;
  for (size_t K = 0; K < A.size(); ++K)
    if (A[K].size() != B[K].size() || std::memcmp(A[K].data(), B[K].data(), A[K].size() * sizeof(float)) != 0) return false;
  return true;
}

// Messages of one file decoded by several programs at once give what one program gives: the same
// values at the same places and times, the same messages named as left out, the same refusal;
// also where the file's grid is taken from a later message than the first, where messages are
// damaged or on another grid, where the first grid's positions cannot be computed, and where a
// program crashes on a message.
TEST(TGRIBDecoder, SeveralDecodersGiveWhatOneGives) {
  QTemporaryDir Dir;
  const auto Write = [&](const char* Name, const QByteArray& Bytes) {
    const QString Path = Dir.filePath(QLatin1String(Name));
    EXPECT_TRUE(WriteFileBytes(Path, Bytes));
    return Path;
  };
  const QByteArray Ecmwf1 = ReadFileBytes(Made("ecmwf.grb"));
  const QByteArray Ecmwf2 = ReadFileBytes(Made("ecmwf.grb2"));
  QByteArray BrokenEnd = Ecmwf1;
  BrokenEnd.replace(MessageEnds(BrokenEnd)[2] - 4, 4, "6666");
  QByteArray FirstGridDamaged = Ecmwf2;
  FirstGridDamaged[SectionAt(FirstGridDamaged, 3) + 33] = static_cast<char>(FirstGridDamaged[SectionAt(FirstGridDamaged, 3) + 33] ^ 0x40);
  QByteArray Crashing = ReadFileBytes(Made("damage-jpeg.grb2"));
  Crashing[SectionAt(Crashing, 7) + 15] = static_cast<char>(static_cast<uint8_t>(Crashing[SectionAt(Crashing, 7) + 15]) ^ 0x80);
  // A Lambert grid whose standard parallels both lie on the equator: ecCodes gives no positions for
  // it. Only the program that tells a grid asks for its positions; the others take it as placed.
  const QByteArray Lambert = ReadFileBytes(Made("layout-lambert.grb2"));
  QByteArray NoPositions = Lambert;
  NoPositions.replace(SectionAt(NoPositions, 3) + 65, 8, QByteArray(8, '\0'));
  const struct {
    const char* Name;
    QString File;
  } Cases[] = {
      {"EcmwfEdition1", Made("ecmwf.grb")},
      {"EcmwfEdition2", Made("ecmwf.grb2")},
      {"StepsFromTheStart", Made("ecmwf-steps.grb")},
      {"GridRelativeLambertWind", Made("lambert-wind.grb2")},
      {"MaskedCurrent", Made("masked-current.grb2")},
      {"TwoGrids", Write("two-grids.grb2", Ecmwf2 + ReadFileBytes(Made("layout-lambert.grb2")) + Ecmwf2)},
      {"BrokenEndMarker", Write("broken-end.grb", BrokenEnd + Ecmwf1)},
      {"FirstGridDamaged", Write("first-grid.grb2", FirstGridDamaged)},
      {"CrashInOneMessage", Write("crash.grb2", Ecmwf2 + Crashing + Ecmwf2)},
      {"CutShort", Write("cut.grb2", Ecmwf2 + Ecmwf2.left(MessageEnds(Ecmwf2)[0] / 2))},
      {"NothingWanted", Made("surface-pressure.grb")},
      {"FirstGridWithoutPositions",
       Write("no-positions.grb2", NoPositions + NoPositions + Lambert + NoPositions + Lambert + NoPositions)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TDecodedOrRefused One = DecodeInParts(Case.File, 1);
    for (const int Parts : {2, 3, 4}) {
      SCOPED_TRACE(Parts);
      const TDecodedOrRefused Several = DecodeInParts(Case.File, Parts);
      ASSERT_EQ(Several.File.has_value(), One.File.has_value()) << Several.Message.toStdString() << One.Message.toStdString();
      EXPECT_EQ(Several.Code, One.Code);
      EXPECT_EQ(Several.Message, One.Message);
      if (!One.File) continue;
      const TGRIBDecodedFile& A = *One.File;
      const TGRIBDecodedFile& B = *Several.File;
      EXPECT_EQ(B.Edition, A.Edition);
      EXPECT_EQ(B.ReferenceTime, A.ReferenceTime);
      EXPECT_EQ(B.Warning, A.Warning);
      EXPECT_EQ(B.Grid.PointCount(), A.Grid.PointCount());
      EXPECT_EQ(B.Grid.Ni(), A.Grid.Ni());
      EXPECT_EQ(B.Grid.Nj(), A.Grid.Nj());
      EXPECT_EQ(B.Grid.PointLats(), A.Grid.PointLats());
      EXPECT_EQ(B.Grid.PointLons(), A.Grid.PointLons());
      ASSERT_EQ(B.Parameters.size(), A.Parameters.size());
      for (size_t P = 0; P < A.Parameters.size(); ++P) {
        EXPECT_EQ(B.Parameters[P].Kind, A.Parameters[P].Kind);
        EXPECT_EQ(B.Parameters[P].Times, A.Parameters[P].Times);
        EXPECT_EQ(B.Parameters[P].WindowStarts, A.Parameters[P].WindowStarts);
        EXPECT_EQ(B.Parameters[P].PeriodSeconds, A.Parameters[P].PeriodSeconds);
        EXPECT_TRUE(SameGrids(B.Parameters[P].X, A.Parameters[P].X));
        EXPECT_TRUE(SameGrids(B.Parameters[P].Y, A.Parameters[P].Y));
      }
    }
  }
}

// The values of a decoding program's answer lie in the memory it shares with the engine; an answer
// that places them beyond that memory's end, or says the memory holds more than it does, is a broken
// decoder's answer, refused as such.
TEST(TGRIBDecoder, SharedValuesBeyondTheMemoryAreRefused) {
  // Records as the decoding program writes them, values in a memory file.
  class TSharedRecords final : public TGRIBRecordWriter {
  public:
    std::vector<uint8_t> Bytes;
    int Memory = ::memfd_create("test values", MFD_CLOEXEC);
    uint64_t Next = 0;
    std::vector<size_t> Heads;  // where each Message record's head starts
    ~TSharedRecords() override { ::close(Memory); }
    bool SharedValues(size_t Count, uint64_t& Offset) override {
      Offset = Next;
      Next += Count * sizeof(float);
      return true;
    }
    void WriteShared(uint64_t Offset, const float* Values, size_t Count) override {
      EXPECT_EQ(::pwrite(Memory, Values, Count * sizeof(float), static_cast<off_t>(Offset)), static_cast<ssize_t>(Count * sizeof(float)));
    }
    void Put(uint32_t Type, uint32_t Number, const void* Data, size_t Size, const void* More, size_t MoreSize,
             const void* Rest, size_t RestSize) override {
      if (Type == GRIBStream::Message) Heads.push_back(Bytes.size() + sizeof(GRIBStream::THeader));
      TGRIBRecordWriter::Put(Type, Number, Data, Size, More, MoreSize, Rest, RestSize);
    }

  private:
    void Write(const void* Data, size_t Size) override {
      Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
    }
  };
  const QByteArray File = ReadFileBytes(Made("ecmwf.grb2"));
  const auto Answer = [&] {
    auto Records = std::make_unique<TSharedRecords>();
    GRIBReadMessages(reinterpret_cast<const uint8_t*>(File.constData()), size_t(File.size()), AllOptions, {}, *Records);
    return Records;
  };
  const auto SetHead = [](TSharedRecords& Records, size_t Message, auto Change) {
    GRIBStream::TMessageHead Head;
    std::memcpy(&Head, Records.Bytes.data() + Records.Heads[Message], sizeof(Head));
    Change(Head);
    std::memcpy(Records.Bytes.data() + Records.Heads[Message], &Head, sizeof(Head));
  };
  {
    const auto Records = Answer();
    ASSERT_GE(Records->Heads.size(), 2u);
    const TGRIBDecodedFile Decoded = GRIBDecodeRecords(Records->Bytes, QStringLiteral("answer"), 0, Records->Memory);
    EXPECT_FALSE(Decoded.Parameters.empty());
  }
  const struct {
    const char* Name;
    std::function<void(TSharedRecords&)> Lie;
  } Cases[] = {
      {"MemoryCutShort", [](TSharedRecords& R) { ASSERT_EQ(::ftruncate(R.Memory, static_cast<off_t>(R.Next - 4)), 0); }},
      {"OffsetBeyondTheEnd", [&](TSharedRecords& R) { SetHead(R, 1, [&](GRIBStream::TMessageHead& H) { H.Offset = R.Next; }); }},
      {"OffsetThatOverflows", [&](TSharedRecords& R) { SetHead(R, 0, [](GRIBStream::TMessageHead& H) { H.Offset = ~uint64_t(0) - 8; }); }},
      {"MoreValuesThanPoints", [&](TSharedRecords& R) { SetHead(R, 0, [](GRIBStream::TMessageHead& H) { H.Count += 1; }); }},
      {"NeitherSharedNorFollowing", [&](TSharedRecords& R) { SetHead(R, 0, [](GRIBStream::TMessageHead& H) { H.Shared = 2; }); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Records = Answer();
    Case.Lie(*Records);
    try {
      GRIBDecodeRecords(Records->Bytes, QStringLiteral("answer"), 0, Records->Memory);
      ADD_FAILURE() << "the answer was taken";
    } catch (const EGRIBDecodeError& Failure) {
      EXPECT_EQ(Failure.Code(), GRIBErrorRead);
      EXPECT_TRUE(Failure.Message().contains(QLatin1String("garbled"))) << Failure.Message().toStdString();
    }
  }
  // Without the memory the values cannot be found.
  EXPECT_THROW(GRIBDecodeRecords(Answer()->Bytes, QStringLiteral("answer"), 0), EGRIBDecodeError);
}

// Everything written to standard output and standard error while Work runs.
template <typename T>
std::string OutputOf(T Work) {
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* Capture = std::tmpfile();
  const int SavedOut = dup(STDOUT_FILENO);
  const int SavedError = dup(STDERR_FILENO);
  dup2(fileno(Capture), STDOUT_FILENO);
  dup2(fileno(Capture), STDERR_FILENO);
  Work();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(SavedOut, STDOUT_FILENO);
  dup2(SavedError, STDERR_FILENO);
  close(SavedOut);
  close(SavedError);
  std::string Text(4096, '\0');
  std::rewind(Capture);
  Text.resize(std::fread(Text.data(), 1, Text.size(), Capture));
  std::fclose(Capture);
  return Text;
}

// The decoder's complaints become the messages of its errors and warnings, never terminal output.
TEST(TGRIBDecoder, NothingWrittenToTheTerminal) {
  QTemporaryDir Dir;
  QByteArray Damaged = ReadFileBytes(Made("ecmwf.grb"));
  Damaged[40] = '\xFF';
  Damaged.replace(MessageEnds(Damaged)[1] - 4, 4, "6666");
  const std::string Written = OutputOf([&] {
    for (const QString& Name : {Made("layout-lambert.grb2"), Made("layout-reduced.grb2"), Made("masked-current.grb2")})
      Load(Name);
    LoadBytes(Dir, "damaged.grb", Damaged);
    LoadBytes(Dir, "cut.grb", Damaged.left(100));
  });
  EXPECT_EQ(Written, "");
}

TEST(TGRIBDecoder, BytesReadLikeTheFile) {
  const TGRIBDecodedFile Decoded = GRIBDecodeBytes(ReadFileBytes(Made("masked-current.grb2")), QStringLiteral("memory"),
                                                   AllOptions, 0);
  ASSERT_EQ(Decoded.Parameters.size(), 1u);
  EXPECT_EQ(Decoded.Parameters[0].Kind, GRIBKindCurrent);
  EXPECT_EQ(Decoded.Grid.Ni(), 5);
  try {
    GRIBDecodeBytes(QByteArray("GRIB"), QStringLiteral("memory"), AllOptions, 0);
    ADD_FAILURE() << "four bytes are no GRIB file";
  } catch (const EGRIBDecodeError& Failure) {
    EXPECT_EQ(Failure.Code(), GRIBErrorCorrupt);
    EXPECT_TRUE(Failure.Message().contains(QLatin1String("memory")));
  }
}

// Accumulations turned into amounts over one period; windows in hours, amounts per point.
TEST(TGRIBAccumulations, StepsFromWindows) {
  struct TWindow {
    int64_t From, To;  // hours; From > To means "length unknown"
    std::vector<float> Amounts;
  };
  struct TCase {
    const char* Name;
    std::vector<TWindow> Windows;
    double Period;  // hours
    std::vector<int64_t> Starts;  // hours
    std::vector<std::vector<float>> Steps;  // empty: no usable window
  };
  const float N = NAN;
  const TCase Cases[] = {
      {"Consecutive", {{0, 3, {3, 6}}, {3, 6, {6, 0}}}, 3, {0, 3}, {{3, 6}, {6, 0}}},
      {"SameStartDifferenced", {{0, 3, {3, 6}}, {0, 6, {9, 6}}, {0, 9, {9, 9}}}, 3, {0, 3, 6}, {{3, 6}, {6, 0}, {0, 3}}},
      {"ScaledToShortestInterval", {{0, 1, {1, 2}}, {1, 3, {4, 4}}}, 1, {0, 1}, {{1, 2}, {2, 2}}},
      {"LongWindowWithoutEarlierOne", {{0, 6, {6, 12}}}, 6, {0}, {{6, 12}}},
      {"RoundingBelowZeroIsDry", {{0, 3, {3.01f, 1}}, {0, 6, {3.0f, 1}}}, 3, {0, 3}, {{3.01f, 1}, {0, 0}}},
      {"UnknownLengthNotUsable", {{0, 3, {3, 3}}, {5, 4, {1, 1}}}, 3, {0, 4}, {{3, 3}, {}}},
      {"ZeroLength", {{0, 0, {0, 0}}}, 0, {0}, {{}}},
      {"MissingPointStaysMissing", {{0, 3, {N, 3}}, {0, 6, {6, N}}}, 3, {0, 3}, {{N, 3}, {N, N}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<TGRIBAccumulation> Items;
    for (const auto& Window : Case.Windows)
      Items.push_back({Window.To * 3600, Window.From > Window.To ? -1 : (Window.To - Window.From) * 3600, Window.Amounts});
    const TGRIBPrecipitationSteps Steps = GRIBAccumulationsToSteps(std::move(Items));
    EXPECT_EQ(Steps.PeriodSeconds, Case.Period * 3600);
    ASSERT_EQ(Steps.Amounts.size(), Case.Steps.size());
    ASSERT_EQ(Steps.Starts.size(), Case.Starts.size());
    for (size_t K = 0; K < Steps.Amounts.size(); ++K) {
      EXPECT_EQ(Steps.Starts[K], Case.Starts[K] * 3600) << K;
      ASSERT_EQ(Steps.Amounts[K].size(), Case.Steps[K].size()) << K;
      for (size_t I = 0; I < Steps.Amounts[K].size(); ++I) {
        if (std::isnan(Case.Steps[K][I]))
          EXPECT_TRUE(std::isnan(Steps.Amounts[K][I])) << K << "," << I;
        else
          EXPECT_NEAR(Steps.Amounts[K][I], Case.Steps[K][I], 1e-5) << K << "," << I;
      }
    }
  }
}

// Times and lengths at the ends of the integer range: no overflow (the sanitizer build checks),
// the windows are not usable and a sound window beside them still is.
TEST(TGRIBAccumulations, ExtremeTimesAreRefused) {
  constexpr int64_t Max = std::numeric_limits<int64_t>::max();
  constexpr int64_t Min = std::numeric_limits<int64_t>::min();
  std::vector<TGRIBAccumulation> Items = {{Max, Max, {1}},     {Min, 1, {1}},
                                          {Max, 1, {1}},       {Min + 1, Max, {1}},
                                          {0, Max, {1}},       {-GRIBMaxSeconds, GRIBMaxSeconds + 1, {1}},
                                          {10800, 10800, {3}}, {GRIBMaxSeconds, GRIBMaxSeconds, {1}}};
  const TGRIBPrecipitationSteps Steps = GRIBAccumulationsToSteps(std::move(Items));
  EXPECT_EQ(Steps.PeriodSeconds, 10800);
  ASSERT_EQ(Steps.Ends, (std::vector<int64_t>{-GRIBMaxSeconds, 0, 10800, GRIBMaxSeconds}));
  EXPECT_TRUE(Steps.Amounts[0].empty());
  EXPECT_TRUE(Steps.Amounts[1].empty());
  ASSERT_EQ(Steps.Amounts[2].size(), 1u);
  EXPECT_FLOAT_EQ(Steps.Amounts[2][0], 3);
  // The longest window less the one before it (rounded below zero: dry).
  EXPECT_EQ(Steps.Starts[3], 10800);
  ASSERT_EQ(Steps.Amounts[3].size(), 1u);
  EXPECT_FLOAT_EQ(Steps.Amounts[3][0], 0);
}

}  // namespace
