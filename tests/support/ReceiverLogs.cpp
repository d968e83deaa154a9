/*
 * Reads receiver logs into fix cycles and makes synthetic sentences for a steady passage.
 * ReceiverCycles opens a new cycle where a fix sentence's time of day differs from the last time
 * seen, so sentences without a time join the current cycle; ReceiverCyclesWithWind appends
 * instrument sentences to each cycle. TPassageSentences::At finds a position by a direct geodesic
 * from the start and formats it with the time into RMC, GGA and VTG bodies.
 */
#include "ReceiverLogs.h"

#include "TestSupport.h"

#include <kvlib/devices/KvNMEA.h>
#include <kvlib/geo/KvGeodesic.h>

#include <QList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>

namespace {

// The time of day (seconds) of a fix sentence, none for other sentences and empty time fields.
std::optional<double> FixTime(const std::string& Sentence) {
  // The formatter is taken at offsets 3 to 5, after "$" and a two-letter talker: "$GPRMC,..."
  // gives RMC; sentences starting with "!" give no time.
  if (Sentence.size() < 7 || Sentence[0] != '$') return std::nullopt;
  const std::string Formatter = Sentence.substr(3, 3);
  int Field = 0;
  // The time is field 1 in GGA, RMC and GNS and field 5 in GLL; the loop below skips that many
  // commas.
  if (Formatter == "GGA" || Formatter == "RMC" || Formatter == "GNS")
    Field = 1;
  else if (Formatter == "GLL")
    Field = 5;
  else
    return std::nullopt;
  size_t Start = 0;
  for (int I = 0; I < Field; ++I) {
    Start = Sentence.find(',', Start);
    if (Start == std::string::npos) return std::nullopt;
    ++Start;
  }
  // The field ends at the next comma or the checksum star; "101500.00" gives 10*3600 + 15*60 +
  // 0.00 = 36900 s, and a field shorter than hhmmss gives none.
  const std::string Text = Sentence.substr(Start, Sentence.find_first_of(",*", Start) - Start);
  if (Text.size() < 6) return std::nullopt;
  return std::atoi(Text.substr(0, 2).c_str()) * 3600.0 + std::atoi(Text.substr(2, 2).c_str()) * 60.0 +
         std::atof(Text.substr(4).c_str());
}

}  // namespace

std::vector<TReceiverCycle> ReceiverCycles(const char* Log, const std::function<bool(const std::string&)>& Keep) {
  const QByteArray Bytes = ReadFileBytes(TestDataPath(QStringLiteral("gpsd/%1").arg(QLatin1String(Log))));
  EXPECT_NE(Bytes, QByteArray("<missing>")) << Log;
  std::vector<TReceiverCycle> Cycles;
  std::optional<double> CycleTime;
  for (const QByteArray& Line : Bytes.split('\n')) {
    const std::string Sentence = Line.trimmed().toStdString();
    if (Sentence.empty() || (Sentence[0] != '$' && Sentence[0] != '!')) continue;
    if (Keep && !Keep(Sentence)) continue;
    const std::optional<double> Time = FixTime(Sentence);
    // A cycle starts at the first kept sentence and wherever a fix time differs from the last one;
    // a fix repeating the time, or a sentence without one, stays in the current cycle, as do
    // untimed sentences before the first fix.
    if (Cycles.empty() || (Time && CycleTime && *Time != *CycleTime)) {
      TReceiverCycle Cycle;
      if (!Cycles.empty()) {
        // Both times are set here, since only a differing fix time reaches this branch after the
        // first cycle. A day wrap from 86399 to 0.5 gives -86398.5 + 86400 = 1.5 s; a gap of zero,
        // above 10 s or still negative falls back to 1.
        double Seconds = *Time - *CycleTime;
        if (Seconds < -43200) Seconds += 86400;  // past midnight
        Cycle.Seconds = Seconds > 0 && Seconds <= 10 ? Seconds : 1;
      }
      Cycles.push_back(Cycle);
    }
    if (Time) CycleTime = Time;
    Cycles.back().Sentences.push_back(Sentence);
  }
  return Cycles;
}

std::vector<TReceiverCycle> ReceiverCyclesWithWind(const char* Log, bool Compass) {
  std::vector<TReceiverCycle> Cycles = ReceiverCycles(Log);
  for (TReceiverCycle& Cycle : Cycles) {
    // The instrument sentences go after every log sentence of the cycle, heading before wind.
    if (Compass) Cycle.Sentences.push_back(NMEAMakeSentence("HCHDT,200.0,T"));
    Cycle.Sentences.push_back(NMEAMakeSentence("WIMWV,30.0,R,12.0,N,A"));
  }
  return Cycles;
}

std::vector<std::string> TPassageSentences::At(int Second) const {
  constexpr double Rad = std::numbers::pi / 180;
  // The distance in metres is knots × 1852 / 3600 × seconds: 6 kn for 60 s gives 185.2 m. If the
  // geodesic fails, the test is marked failed and From is used.
  const std::optional<TGeoDirect> P = GeodesicDirect(From, CourseDeg * Rad, Knots * 1852.0 / 3600 * Second);
  EXPECT_TRUE(P);
  const TGeoPoint Here = P ? P->Position : From;
  const std::string Position =
      NMEAAngleField(Here.Latitude, 2, 5, 'N', 'S') + "," + NMEAAngleField(Here.Longitude, 3, 5, 'E', 'W');
  // The start time is rounded to whole seconds and hours wrap at 24: 86390 + 20 = 86410 gives
  // "000010.00".
  const int Time = static_cast<int>(std::lround(StartSeconds)) + Second;
  char Clock[16], Motion[64], Ground[64];
  std::snprintf(Clock, sizeof Clock, "%02d%02d%02d.00", Time / 3600 % 24, Time / 60 % 60, Time % 60);
  std::snprintf(Motion, sizeof Motion, "%.3f,%.1f", Knots, CourseDeg);
  std::snprintf(Ground, sizeof Ground, "%.1f,T,,M,%.3f,N,%.3f,K,A", CourseDeg, Knots, Knots * 1.852);
  // RMC carries speed then course, VTG the true course then knots and km/h (knots × 1.852); the
  // empty fields are simply not given.
  return {Talker + "RMC," + Clock + ",A," + Position + "," + Motion + "," + Date + ",,,A",
          Talker + "GGA," + Clock + "," + Position + ",1,08,0.9,2.0,M,47.0,M,,", Talker + "VTG," + Ground};
}
