#include <kvlib/devices/KvNMEA.h>

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr double Knot = 1852.0 / 3600;
// 2024-06-15 and 2024-07-04 as days since 1899-12-30.
constexpr double June15 = 45458;
constexpr double July4 = 45477;

struct TCase {
  const char* Name;
  const char* Line;
  TNMEAResult Result;
  std::function<void(const TNavMsgReading&)> Check;
};

void Near(const std::optional<double>& V, double Expected, double Tolerance = 1e-9) {
  ASSERT_TRUE(V.has_value());
  EXPECT_NEAR(*V, Expected, Tolerance);
}

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> List = {
      {"RMC valid", "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         EXPECT_NEAR(R.Position->Latitude, 52.37 * Deg, 1e-12);
         EXPECT_NEAR(R.Position->Longitude, 4.89 * Deg, 1e-12);
         EXPECT_FALSE(R.PositionLost);
         Near(R.SOG, 6.5 * Knot);
         Near(R.COG, 45 * Deg);
         Near(R.MagneticVariation, 1.2 * Deg);
         Near(R.UTCTime, June15 + (10 * 3600 + 15 * 60) / 86400.0, 1e-9);
         EXPECT_STREQ(R.Sentence, "RMC");
         EXPECT_EQ(R.InstrumentType, 3);
       }},
      {"RMC without a fix is loss, not 0/0", "$GNRMC,000001,V,,,,,,,290224,,,N*43", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_FALSE(R.Position);
         EXPECT_TRUE(R.PositionLost);
         EXPECT_FALSE(R.SOG);
         EXPECT_EQ(R.FixQuality, 0);
       }},
      {"RMC with an empty course", "$GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,,150624,,*32", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         Near(R.SOG, 6.5 * Knot);
         EXPECT_FALSE(R.COG);
       }},
      {"GGA south and east", "$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*49",
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         EXPECT_NEAR(R.Position->Latitude, (48 + 7.038 / 60) * Deg, 1e-12);
         EXPECT_NEAR(R.Position->Longitude, (11 + 31.0 / 60) * Deg, 1e-12);
         EXPECT_EQ(R.FixQuality, 1);
         EXPECT_EQ(R.SatellitesInUse, 8);
         Near(R.HDOP, 0.9);
       }},
      {"GGA quality 0 is loss", "$GPGGA,235959,3351.000,S,15112.000,E,0,00,,,M,,M,,*43", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_FALSE(R.Position);
         EXPECT_TRUE(R.PositionLost);
       }},
      {"GLL west", "$GPGLL,4916.45,N,12311.12,W,225444,A,A*5C", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         EXPECT_NEAR(R.Position->Longitude, -(123 + 11.12 / 60) * Deg, 1e-12);
       }},
      {"GLL invalid", "$GPGLL,4916.45,N,12311.12,W,225444,V,N*44", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { EXPECT_TRUE(R.PositionLost); }},
      {"VTG", "$GPVTG,45.0,T,43.8,M,6.5,N,12.0,K,A*1D", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         Near(R.COG, 45 * Deg);
         Near(R.SOG, 6.5 * Knot);
       }},
      {"ZDA", "$GPZDA,201530.00,04,07,2024,00,00*64", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { Near(R.UTCTime, July4 + (20 * 3600 + 15 * 60 + 30) / 86400.0, 1e-9); }},
      {"MWV relative", "$IIMWV,35.0,R,12.4,N,A*3C", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Wind);
         EXPECT_NEAR(R.Wind->AngleFrom, 35 * Deg, 1e-12);
         EXPECT_NEAR(R.Wind->Speed, 12.4 * Knot, 1e-12);
         EXPECT_EQ(R.Wind->Reference, TNavMsgWindReference::Relative);
         EXPECT_EQ(R.InstrumentType, 7);
       }},
      {"MWV true in km/h", "$IIMWV,350.0,T,20.0,K,A*0A", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Wind);
         EXPECT_NEAR(R.Wind->Speed, 20 / 3.6, 1e-12);
         EXPECT_EQ(R.Wind->Reference, TNavMsgWindReference::True);
       }},
      {"MWV void", "$IIMWV,10.0,R,5.0,M,V*1D", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { EXPECT_FALSE(R.Wind); }},
      {"MWD from north", "$WIMWD,270.0,T,268.5,M,15.0,N,7.7,M*62", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Wind);
         EXPECT_NEAR(R.Wind->AngleFrom, 270 * Deg, 1e-12);
         EXPECT_NEAR(R.Wind->Speed, 7.7, 1e-12);
         EXPECT_TRUE(R.Wind->FromNorth);
       }},
      {"VWR to port", "$IIVWR,40.0,L,10.0,N,5.1,M,18.5,K*6A", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Wind);
         EXPECT_NEAR(R.Wind->AngleFrom, 320 * Deg, 1e-12);
         EXPECT_NEAR(R.Wind->Speed, 5.1, 1e-12);
       }},
      {"DPT", "$SDDPT,8.4,0.5*5E", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         Near(R.Depth, 8.4);
         Near(R.DepthOffset, 0.5);
         EXPECT_EQ(R.InstrumentType, 6);
       }},
      {"DBT metres first", "$SDDBT,32.8,f,10.0,M,5.5,F*0E", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { Near(R.Depth, 10.0); }},
      {"VHW", "$VWVHW,100.0,T,98.0,M,5.0,N,9.3,K*6B", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         Near(R.HeadingTrue, 100 * Deg);
         Near(R.WaterSpeed, 5 * Knot);
       }},
      {"VLW", "$VWVLW,1234.5,N,12.3,N*4D", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         Near(R.LogTotal, 1234.5 * 1852, 1e-6);
         Near(R.LogTrip, 12.3 * 1852, 1e-6);
       }},
      {"XTE steer left: right of track", "$GPXTE,A,A,0.05,L,N*6B", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { Near(R.XTE, 0.05 * 1852, 1e-9); }},
      {"HDG with deviation and variation", "$HCHDG,101.0,2.0,W,1.5,E*56", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         Near(R.HeadingMagnetic, 99 * Deg, 1e-12);
         Near(R.HeadingTrue, 100.5 * Deg, 1e-12);
       }},
      {"HDM", "$HCHDM,99.0,M*19", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { Near(R.HeadingMagnetic, 99 * Deg, 1e-12); }},
      {"HDT", "$HCHDT,47.5,T*1F", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { Near(R.HeadingTrue, 47.5 * Deg, 1e-12); }},
      // Its satellites are counted when the run of lists it begins has ended.
      {"GSA", "$GPGSA,A,3,04,05,09,12,17,20,24,28,,,,,1.8,0.9,1.5*35", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_FALSE(R.SatellitesInUse);
         Near(R.HDOP, 0.9);
       }},
      {"GSV", "$GPGSV,3,1,11,04,42,123,45,05,30,200,40,09,12,045,33,12,65,300,48*7C", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { EXPECT_EQ(R.SatellitesInView, 11); }},
      // Below the surface or the keel: not a depth below the transducer, so not read as one (the
      // sounder still counts as sending data).
      {"DBS is not a transducer depth", "$SDDBS,32.8,f,10.0,M,5.5,F*09", TNMEAResult::Ignored,
       [](const TNavMsgReading& R) {
         EXPECT_FALSE(R.Depth);
         EXPECT_EQ(R.InstrumentType, 6);
       }},
      {"proprietary is ignored", "$PGRMZ,12,f,3*28", TNMEAResult::Ignored,
       [](const TNavMsgReading& R) { EXPECT_STREQ(R.Sentence, "PGRM"); }},
      {"no checksum accepted", "$HCHDT,47.5,T", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { Near(R.HeadingTrue, 47.5 * Deg, 1e-12); }},
      {"wrong checksum", "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*07",
       TNMEAResult::BadChecksum, [](const TNavMsgReading& R) { EXPECT_FALSE(R.Position); }},
      {"letter in a latitude", "$GPGGA,120000,48X7.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*21",
       TNMEAResult::Malformed, [](const TNavMsgReading& R) { EXPECT_FALSE(R.Position); }},
      {"sixty minutes", "$GPGGA,120000,4860.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*43", TNMEAResult::Malformed,
       [](const TNavMsgReading& R) { EXPECT_FALSE(R.Position); }},
      {"not a sentence", "hello", TNMEAResult::Malformed, [](const TNavMsgReading&) {}},
  };
  return List;
}

class TNMEACase : public ::testing::TestWithParam<size_t> {};

TEST_P(TNMEACase, Decodes) {
  const TCase& C = Cases()[GetParam()];
  TNMEADecoder Decoder;
  TNavMsgReading R;
  EXPECT_EQ(Decoder.Decode(C.Line, R), C.Result) << C.Line;
  C.Check(R);
}

// A row's name as a test name: letters and digits, the rest '_'.
template <const auto& (*List)()>
std::string RowName(const ::testing::TestParamInfo<size_t>& Info) {
  std::string Name = List()[Info.param].Name;
  for (char& C : Name)
    if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
  return Name;
}

INSTANTIATE_TEST_SUITE_P(Sentences, TNMEACase, ::testing::Range<size_t>(0, Cases().size()), RowName<Cases>);

TEST(NMEA, GGAGetsTheDateOfTheLastRMC) {
  TNMEADecoder Decoder;
  TNavMsgReading R;
  EXPECT_EQ(Decoder.Decode("$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*49", R),
            TNMEAResult::Decoded);
  EXPECT_FALSE(R.UTCTime);
  Decoder.Decode("$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06", R);
  Decoder.Decode("$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*49", R);
  Near(R.UTCTime, June15 + 0.5, 1e-9);
}

TEST(NMEA, TimeOnlySentencesPastMidnightGetTheNextDay) {
  TNMEADecoder Decoder;
  TNavMsgReading R;
  // 2024-06-15 23:59:59, then a GGA at 00:00:01 before the next RMC.
  ASSERT_EQ(Decoder.Decode("$GPRMC,235959,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,,,A*44", R),
            TNMEAResult::Decoded);
  Near(R.UTCTime, June15 + 86399 / 86400.0, 1e-9);
  ASSERT_EQ(Decoder.Decode("$GPGGA,000001,5222.2000,N,00453.4000,E,1,08,0.9,2.1,M,46.9,M,,*49", R),
            TNMEAResult::Decoded);
  Near(R.UTCTime, June15 + 1 + 1 / 86400.0, 1e-9);
}

TEST(NMEA, DatesResolveAgainstTheBuildDay) {
  const TDateTime Built = NMEABuildDate();
  EXPECT_EQ(Built, std::floor(Built));
  EXPECT_GE(Built, 46023);  // 2026-01-01: this code is younger
  TNMEADecoder Decoder;
  TNavMsgReading R;
  // A receiver whose week number rolled over: 2004-10-30, 1024 weeks before 2024-06-15.
  Decoder.SetPivotDate(June15 + 2000);
  ASSERT_EQ(Decoder.Decode("$GPZDA,101500.00,30,10,2004,00,00*67", R), TNMEAResult::Decoded);
  Near(R.UTCTime, June15 + (10 * 3600 + 15 * 60) / 86400.0, 1e-9);
}

TEST(NMEA, MadeSentencesReadBack) {
  const std::string S = NMEAMakeSentence("IIMWV,35.0,R,12.4,N,A");
  EXPECT_EQ(S, "$IIMWV,35.0,R,12.4,N,A*3C\r\n");
  TNMEADecoder Decoder;
  TNavMsgReading R;
  EXPECT_EQ(Decoder.Decode(S, R), TNMEAResult::Decoded);
}

TEST(NMEA, SplitterCutsLinesAndDropsNoiseAndOverlongLines) {
  TNMEALineSplitter Splitter;
  std::vector<std::string> Lines;
  const std::string Long(300, 'A');
  const std::string Stream = "noise$HCHDT,47.5,T*1F\r\n\r\n$GP" + Long + "\r\n$SDDPT,8.4,0.5*5E\n$HCHDM,9";
  Splitter.Add(reinterpret_cast<const uint8_t*>(Stream.data()), Stream.size(),
               [&](std::string_view L) { Lines.emplace_back(L); });
  EXPECT_EQ(Lines, (std::vector<std::string>{"$HCHDT,47.5,T*1F", "$SDDPT,8.4,0.5*5E"}));
  EXPECT_EQ(Splitter.GetDropped(), 1);
  const std::string Rest = "9.0,M*19\r\n";
  Splitter.Add(reinterpret_cast<const uint8_t*>(Rest.data()), Rest.size(),
               [&](std::string_view L) { Lines.emplace_back(L); });
  EXPECT_EQ(Lines.back(), "$HCHDM,99.0,M*19");
}

}  // namespace

// Recorded receivers' streams, fed through the splitter and decoder as a port feeds them; each row
// checks the reading of the stream's last line. Dates are resolved against 2024-06-20 (as if the
// engine had been built that day).
constexpr double June20 = 45463;
constexpr double At1015 = (10 * 3600 + 15 * 60) / 86400.0;

// Body with its checksum and CR LF, as a receiver sends it.
std::string S(std::string_view Body) { return NMEAMakeSentence(Body); }

// A position of a fix of Quality, real or the receiver's simulator's, and no loss.
void FixOf(const TNavMsgReading& R, int32_t Quality, bool Simulated) {
  ASSERT_TRUE(R.Position);
  EXPECT_FALSE(R.PositionLost);
  EXPECT_EQ(R.FixQuality, Quality);
  EXPECT_EQ(R.Simulated, Simulated);
}

struct TStreamCase {
  const char* Name;
  std::string Bytes;
  TNMEAResult Result;
  std::function<void(const TNavMsgReading&)> Check;
};

// The receiver's sentence after a run of GSA lists, with which the run's count comes.
constexpr const char* EndsRun = "GNVTG,054.7,T,034.4,M,005.5,N,010.2,K,A";
// AIS sentences (real messages): a position report, the two parts of a static report, the own
// vessel's position.
constexpr const char* AISPosition = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\r\n";
constexpr const char* AISStatic1 = "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C\r\n";
constexpr const char* AISStatic2 = "!AIVDM,2,2,1,A,88888888880,2*25\r\n";
constexpr const char* AISOwn = "!AIVDO,1,1,,,B>qc:003wk?8mP=18D3Q3wgTiT;T,0*13\r\n";

const std::vector<TStreamCase>& StreamCases() {
  static const std::vector<TStreamCase> List = {
      {"mode letter where the variation's E/W belongs",
       S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,0,A"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         Near(R.SOG, 6.5 * Knot);
         Near(R.COG, 45 * Deg);
         Near(R.UTCTime, June15 + At1015, 1e-9);
         EXPECT_FALSE(R.MagneticVariation);
       }},
      {"garbled variation left out", S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2.3,E,A"),
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         Near(R.SOG, 6.5 * Knot);
         EXPECT_FALSE(R.MagneticVariation);
       }},
      {"COG of -10 left out", S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,-10.0,150624,,,A"),
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         Near(R.SOG, 6.5 * Knot);
         EXPECT_FALSE(R.COG);
       }},
      {"COG of 360.5 left out", S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,360.5,150624,,,A"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         EXPECT_FALSE(R.COG);
       }},
      {"impossible date left out", S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,310224,,,A"),
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         Near(R.COG, 45 * Deg);
         EXPECT_FALSE(R.UTCTime);
       }},
      {"garbled time refuses the sentence", S("GPRMC,1015X0,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,,,A"),
       TNMEAResult::Malformed, [](const TNavMsgReading& R) { EXPECT_FALSE(R.Position); }},
      {"torn before the checksum", "$GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,4\r\n", TNMEAResult::BadChecksum,
       [](const TNavMsgReading& R) { EXPECT_FALSE(R.COG); }},
      {"torn VTG", "$GPVTG,45.0,T,43.8,M,6.5\r\n", TNMEAResult::BadChecksum,
       [](const TNavMsgReading& R) { EXPECT_FALSE(R.SOG); }},
      {"old RMC without a checksum", "$GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,,\r\n",
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { Near(R.COG, 45 * Deg); }},
      {"two-digit year after a week rollover", S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,301004,,,A"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { Near(R.UTCTime, June15 + At1015, 1e-9); }},
      {"ZDA after a week rollover", S("GPZDA,101500.00,30,10,2004,00,00"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { Near(R.UTCTime, June15 + At1015, 1e-9); }},
      // Years after the build the program is still in use: a date ahead of it is taken as it is.
      {"date years after the build", S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,150640,,,A"),
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         Near(R.UTCTime, 51302 + At1015, 1e-9);
       }},
      // Eight years before the build: a log played back, not a receiver that rolled over.
      {"date years before the build", S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,150616,,,A"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { Near(R.UTCTime, 42536 + At1015, 1e-9); }},
      {"no-fix RMC with placeholder coordinates", S("GPRMC,101500,V,0.0,N,0.0,E,,,150624,,,N"),
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_FALSE(R.Position);
         EXPECT_TRUE(R.PositionLost);
         EXPECT_EQ(R.FixQuality, 0);
       }},
      {"no-fix GGA with placeholder coordinates", S("GPGGA,101500,0.0,N,0.0,E,0,00,99.99,,,,,,"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_TRUE(R.PositionLost); }},
      {"no-fix GLL with placeholder coordinates", S("GPGLL,0000.00,N,000000.00,E,101500,V,N"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_TRUE(R.PositionLost); }},
      {"GNS", S("GNGNS,101500.00,5222.2000,N,00453.4000,E,AAN,25,0.8,2.1,46.9,,"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         EXPECT_NEAR(R.Position->Latitude, 52.37 * Deg, 1e-12);
         EXPECT_EQ(R.FixQuality, 1);
         EXPECT_EQ(R.SatellitesInUse, 25);
         Near(R.HDOP, 0.8);
         EXPECT_STREQ(R.Sentence, "GNS");
       }},
      // The navigational status at the end judges integrity; the modes AAN say there is a fix.
      {"GNS with navigational status V",
       "$GNGNS,191504.01,3645.876678,N,03124.668626,E,AAN,09,1.1,-14.1,32.0,,,V*7E\r\n", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { FixOf(R, 1, false); }},
      {"GGA quality 8 is the receiver's simulator", S("GPGGA,101500,5222.2000,N,00453.4000,E,8,00,,2.1,M,46.9,M,,"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { FixOf(R, 4, true); }},
      {"RMC of a simulator with status V", S("GPRMC,101500,V,5222.2000,N,00453.4000,E,6.5,45.0,150624,,,S"),
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         FixOf(R, 4, true);
         Near(R.SOG, 6.5 * Knot);
       }},
      {"RMC of a simulator without a position", S("GPRMC,101500,V,,,,,,,150624,,,S"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_FALSE(R.Position);
         EXPECT_FALSE(R.PositionLost);
         EXPECT_TRUE(R.Simulated);
       }},
      {"GNS differential", S("GPGNS,101500.00,5222.2000,N,00453.4000,E,DA,14,0.8,2.1,46.9,3,0007"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_EQ(R.FixQuality, 2); }},
      {"GNS without a fix", S("GNGNS,101500.00,,,,,NN,00,,,,,"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_TRUE(R.PositionLost);
         EXPECT_EQ(R.FixQuality, 0);
       }},
      // GGA counts at most 12; the lists of the constellations say 25.
      {"satellites in use summed over the constellations",
       S("GNGGA,101500,5222.2000,N,00453.4000,E,1,12,0.8,2.1,M,46.9,M,,") +
           S("GNGSA,A,3,02,05,07,09,13,15,18,20,24,27,29,30,1.4,0.8,1.1") +
           S("GNGSA,A,3,65,66,72,73,74,80,81,88,,,,,1.4,0.8,1.1") + S("GNGSA,A,3,03,08,13,15,24,,,,,,,,1.4,0.8,1.1") + S(EndsRun),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_EQ(R.SatellitesInUse, 25); }},
      // A receiver that lists its GPS satellites in GPGSA and again, with its GLONASS ones, in
      // GNGSA: 9 + 6 satellites, as its GGA says.
      {"satellites listed by two talkers counted once",
       S("GPGGA,101500,5222.2000,N,00453.4000,E,1,15,0.8,2.1,M,46.9,M,,") +
           S("GPGSA,A,3,02,05,07,09,13,15,18,20,24,,,,1.4,0.8,1.1") +
           S("GNGSA,A,3,02,05,07,09,13,15,18,20,24,65,66,72,1.4,0.8,1.1") +
           S("GNGSA,A,3,73,74,80,,,,,,,,,,1.4,0.8,1.1") + S(EndsRun),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_EQ(R.SatellitesInUse, 15); }},
      {"satellites listed by two talkers with system IDs counted once",
       S("GPGSA,A,3,02,05,07,09,13,15,18,20,24,,,,1.4,0.8,1.1,1") +
           S("GLGSA,A,3,65,66,72,73,74,80,,,,,,,1.4,0.8,1.1,2") +
           S("GNGSA,A,3,02,05,07,09,13,15,18,20,24,,,,1.4,0.8,1.1,1") +
           S("GNGSA,A,3,65,66,72,73,74,80,,,,,,,1.4,0.8,1.1,2") + S(EndsRun),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_EQ(R.SatellitesInUse, 15); }},
      // A receiver that lists each system once per frequency band: the second list of GPS names
      // the satellites also heard on L5, all of them in the first.
      {"a system's second list in one cycle counted once per satellite",
       S("GNGSA,A,3,02,05,07,09,13,15,18,20,24,27,29,30,1.4,0.8,1.1,1") +
           S("GNGSA,A,3,02,05,07,09,13,15,18,20,24,,,,1.4,0.8,1.1,1") +
           S("GNGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1,2") + S("GNGSA,A,3,66,72,,,,,,,,,,,1.4,0.8,1.1,2") +
           S(EndsRun),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_EQ(R.SatellitesInUse, 15); }},
      // A talker other than GN that lists again right after its own list starts the report over.
      {"a talker's list right after its own replaces it",
       S("GPGSA,A,3,02,05,07,09,13,15,18,20,24,27,29,30,1.4,0.8,1.1") +
           S("GPGSA,A,3,02,05,07,09,13,15,18,20,24,,,,1.4,0.8,1.1") + S(EndsRun),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_EQ(R.SatellitesInUse, 9); }},
      {"satellites in view summed over the constellations",
       S("GPGSV,4,1,16,02,42,123,45,05,30,200,40,07,12,045,33,09,65,300,48") +
           S("GLGSV,3,1,12,65,42,123,45,66,30,200,40,72,12,045,33,73,65,300,48") +
           S("GAGSV,3,1,10,03,42,123,45,08,30,200,40,13,12,045,33,15,65,300,48") +
           S("GBGSV,2,1,05,01,42,123,45,02,30,200,40,03,12,045,33,04,65,300,48"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { EXPECT_EQ(R.SatellitesInView, 43); }},
      {"SOG of 1e308 left out", S("GPRMC,101500,A,5222.2000,N,00453.4000,E,1e308,45.0,150624,,,A"),
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         EXPECT_FALSE(R.SOG);
         Near(R.COG, 45 * Deg);
       }},
      {"depth of 1e308 left out", S("SDDPT,1e308,0.5"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_FALSE(R.Depth);
         Near(R.DepthOffset, 0.5);
       }},
      {"wind of 1e308 left out", S("IIMWV,35.0,R,1e308,N,A"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { EXPECT_FALSE(R.Wind); }},
      {"log infinite after the unit left out", S("VWVLW,1e307,N,12.3,N"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_FALSE(R.LogTotal);
         Near(R.LogTrip, 12.3 * 1852, 1e-6);
       }},
      {"negative satellite count left out", S("GPGGA,101500,5222.2000,N,00453.4000,E,1,-5,0.8,2.1,M,46.9,M,,"),
       TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.Position);
         EXPECT_FALSE(R.SatellitesInUse);
       }},
      {"negative satellites in view left out", S("GPGSV,1,1,-3"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) { EXPECT_FALSE(R.SatellitesInView); }},
      {"old VTG without unit letters", S("GPVTG,054.7,034.4,005.5,010.2"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         Near(R.COG, 54.7 * Deg);
         Near(R.SOG, 5.5 * Knot);
       }},
      {"RMC glued to an over-long line",
       "$GPGSV,4,1,16," + std::string(300, '7') + S("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,,,A"),
       TNMEAResult::Decoded, [](const TNavMsgReading& R) { ASSERT_TRUE(R.Position); }},
      // Deviation of 1e-16 degrees west off a heading of 0: just below zero, which must not turn
      // into 2 pi.
      {"HDG a hair below north", S("HCHDG,0.0,0.0000000000000001,W,,"), TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         ASSERT_TRUE(R.HeadingMagnetic);
         EXPECT_EQ(*R.HeadingMagnetic, 0.0);
       }},
  };
  return List;
}

class TNMEAStreamCase : public ::testing::TestWithParam<size_t> {};

TEST_P(TNMEAStreamCase, DecodesTheLastLine) {
  const TStreamCase& C = StreamCases()[GetParam()];
  TNMEALineSplitter Splitter;
  TNMEADecoder Decoder;
  Decoder.SetPivotDate(June20);
  TNavMsgReading R;
  std::optional<TNMEAResult> Result;
  Splitter.Add(reinterpret_cast<const uint8_t*>(C.Bytes.data()), C.Bytes.size(),
               [&](std::string_view Line) { Result = Decoder.Decode(Line, R); });
  ASSERT_TRUE(Result.has_value());
  EXPECT_EQ(*Result, C.Result);
  C.Check(R);
}

INSTANTIATE_TEST_SUITE_P(Receivers, TNMEAStreamCase, ::testing::Range<size_t>(0, StreamCases().size()),
                         RowName<StreamCases>);

// Satellites in use as gpsd counts them from GSA lists: a run of GSA sentences one after the other
// is one report of the distinct satellites of its lists; the receiver's next other sentence ends it
// and hands the count on; a list of the talker of the list before starts the report over, except
// GN lists, which add up. Sentences of other talkers on the receiver's port (a multiplexer, an AIS
// transponder) are no part of its run.
TEST(NMEA, GSARunsAreReportsOfTheirDistinctSatellites) {
  struct TCase {
    const char* Name;
    std::vector<const char*> Bodies;
    int32_t InUse;  // after the last
  };
  const char* Sky = "GPGSV,2,1,06,01,37,122,,13,21,278,,17,60,275,,24,,,,1";
  const TCase Cases[] = {
      // quectel.log: a GPS list with the system ID, then after other sentences an empty list
      // without it, of no fix.
      {"an empty list after other sentences is a report of none",
       {"GPGSA,A,2,06,07,11,19,22,30,,,,,,,1.4,1.1,0.9,1", Sky, "GPVTG,,T,,M,,N,,K,N", "GPGSA,A,1,,,,,,,,,,,,,,,"},
       0},
      // sl869.log without a fix: one GN list names two satellites, the other systems' are empty.
      {"GN lists without a fix add up",
       {"GNGSA,A,1,10,17,,,,,,,,,,,99.0,99.0,99.0", "GNGSA,A,1,,,,,,,,,,,,,99.0,99.0,99.0",
        "GNGSA,A,1,,,,,,,,,,,,,99.0,99.0,99.0"},
       2},
      {"GPS and GLONASS lists of their own talkers add up",
       {"GPGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1", "GLGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1"},
       7},
      {"a GP list right after a GP list starts over",
       {"GPGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1", "GPGSA,A,3,02,05,,,,,,,,,,,1.4,0.8,1.1"},
       2},
      {"GN lists of one system on two bands count each satellite once",
       {"GNGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1,1", "GNGSA,A,3,02,05,,,,,,,,,,,1.4,0.8,1.1,1",
        "GNGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1,2"},
       7},
      {"the same numbers of two systems are two satellites",
       {"GNGSA,A,3,13,12,,,,,,,,,,,1.05,0.64,0.83,1", "GNGSA,A,3,13,12,,,,,,,,,,,1.05,0.64,0.83,4"},
       4},
      {"a list after any other sentence starts a new report",
       {"GNGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1,1", "GNGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1,2", Sky,
        "GNGSA,A,3,02,05,,,,,,,,,,,1.4,0.8,1.1,1"},
       2},
      {"instruments between the lists of a run",
       {"GNGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1,1", "IIMWV,35.0,R,12.4,N,A", "WIMWV,214.8,T,10.1,N,A",
        "HCHDG,101.1,,,7.1,W", "SDDPT,12.4,0.5", "VWVHW,,T,,M,5.2,N,9.6,K", "GNGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1,2"},
       7},
      {"AIS between the lists of a run",
       {"GNGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1,1", AISPosition, AISStatic1, AISStatic2, AISOwn,
        "GNGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1,2"},
       7},
      {"a proprietary sentence between the lists of a run",
       {"GPGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1", "PGRME,15.0,M,45.0,M,25.0,M", "GLGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1"},
       7},
      // A multiplexer forwards a plotter's or an autopilot's route sentences and a heading
      // sensor's, which often come with the receiver's own talker.
      {"route and heading sentences of the GP talker between the lists of a run",
       {"GNGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1,1",
        "GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V",
        "GPAPB,A,A,0.10,R,N,V,V,011,M,DEST,011,M,011,M", "GPXTE,A,A,0.67,L,N", "GPBOD,097.0,T,103.2,M,POINTB,POINTA",
        "GPHDT,274.07,T", "GNGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1,2"},
       7},
      {"GP and GL lists around a route sentence of the GP talker",
       {"GPGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1", "GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V",
        "GLGSA,A,3,65,66,72,,,,,,,,,,1.4,0.8,1.1"},
       7},
      // A receiver that sends one GP list a cycle and an RMB of its own (Garmin units): the next
      // list starts over, as a GP list after a GP list does.
      {"a GP list after a route sentence after a GP list starts over",
       {"GPGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1", "GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V",
        "GPGSA,A,3,02,05,,,,,,,,,,,1.4,0.8,1.1"},
       2},
      // An instrument's sentence between two GP lists leaves them one after the other: the second
      // replaces the first, as it would without it.
      {"a GP list after an instrument's sentence after a GP list starts over",
       {"GPGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1", "IIMWV,35.0,R,12.4,N,A", "GPGSA,A,3,02,05,,,,,,,,,,,1.4,0.8,1.1"},
       2},
  };
  for (const TCase& C : Cases) {
    TNMEADecoder Decoder;
    TNavMsgReading R;
    std::optional<int32_t> Last;
    for (const char* Body : C.Bodies) {
      const TNMEAResult Result = Decoder.Decode(Body[0] == '!' ? std::string(Body) : S(Body), R);
      ASSERT_TRUE(Result == TNMEAResult::Decoded || Result == TNMEAResult::Ignored) << C.Name << ": " << Body;
      if (std::string_view(Body).substr(2, 3) == "GSA") {
        EXPECT_FALSE(R.SatellitesInUse) << C.Name << ": a list hands on no count, " << Body;
      } else if (R.SatellitesInUse) {
        Last = R.SatellitesInUse;
      }
    }
    ASSERT_EQ(Decoder.Decode(S(EndsRun), R), TNMEAResult::Decoded);
    if (R.SatellitesInUse) Last = R.SatellitesInUse;
    EXPECT_EQ(Last, C.InUse) << C.Name;
  }
}

// A gateway that passes the receiver's sentences on with a talker of its own (II): the lists' run
// ends at that talker's next sentence, whose reading hands the count on.
TEST(NMEA, ListsOfAGatewaysOwnTalkerEndAtItsNextSentence) {
  TNMEADecoder Decoder;
  TNavMsgReading R;
  ASSERT_EQ(Decoder.Decode(S("IIGSA,A,3,02,05,07,09,,,,,,,,,1.4,0.8,1.1"), R), TNMEAResult::Decoded);
  EXPECT_FALSE(R.SatellitesInUse);
  ASSERT_EQ(Decoder.Decode(S("WIMWV,214.8,T,10.1,N,A"), R), TNMEAResult::Decoded);
  EXPECT_FALSE(R.SatellitesInUse);
  ASSERT_EQ(Decoder.Decode(S("IIVTG,054.7,T,034.4,M,005.5,N,010.2,K,A"), R), TNMEAResult::Decoded);
  EXPECT_EQ(R.SatellitesInUse, 4);
}

namespace {

// A sentence of another device and where it goes in a receiver's stream: after every Every-th of
// the receiver's sentences (none when Every is 0).
struct TInsert {
  std::string Sentence;
  size_t Every = 0;
};

// A line of gpsd's decode: one of the receiver's sentences, or one of gpsd's SKY reports.
struct TGpsdLine {
  std::string Sentence;         // as the receiver sent it; empty for a report
  std::string Name;             // its formatter ("GSA")
  int FixKind = 0;              // a fix sentence: RMC 1, GGA 2, GNS 4, GLL 8
  std::string Time;             // a fix sentence's time of day, as written
  std::optional<int32_t> Used;  // a sky view: the satellites it marks used, each once
  std::optional<int32_t> USat;  // a report without a sky view: its uSat
};

// gpsd's decode of one of its logs (tests/data/gpsd), read once for many comparisons.
std::vector<TGpsdLine> GpsdDecode(const char* Log) {
  QFile File(TestDataPath(QStringLiteral("gpsd/%1.log.chk").arg(QLatin1String(Log))));
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Log;
  std::vector<TGpsdLine> Lines;
  while (!File.atEnd()) {
    const QByteArray Line = File.readLine().trimmed();
    TGpsdLine G;
    if (Line.startsWith('$')) {
      const QList<QByteArray> Fields = Line.split(',');
      if (Fields[0].size() != 6) continue;
      G.Sentence = Line.toStdString();
      G.Name = Fields[0].mid(3).toStdString();
      G.FixKind = G.Name == "RMC" ? 1 : G.Name == "GGA" ? 2 : G.Name == "GNS" ? 4 : G.Name == "GLL" ? 8 : 0;
      if (G.FixKind) G.Time = Fields.value(G.FixKind == 8 ? 5 : 1).toStdString();
    } else if (Line.startsWith('{')) {
      const QJsonObject Report = QJsonDocument::fromJson(Line).object();
      if (Report.value(QStringLiteral("class")).toString() != QStringLiteral("SKY")) continue;
      if (Report.contains(QStringLiteral("satellites"))) {
        std::set<std::pair<int, int>> Used;
        for (const QJsonValue& Satellite : Report.value(QStringLiteral("satellites")).toArray()) {
          const QJsonObject S = Satellite.toObject();
          if (S.value(QStringLiteral("used")).toBool())
            Used.emplace(S.value(QStringLiteral("gnssid")).toInt(), S.value(QStringLiteral("svid")).toInt());
        }
        G.Used = static_cast<int32_t>(Used.size());
      } else if (Report.contains(QStringLiteral("uSat"))) {
        G.USat = Report.value(QStringLiteral("uSat")).toInt();
      } else {
        continue;
      }
    } else {
      continue;
    }
    Lines.push_back(std::move(G));
  }
  return Lines;
}

// gpsd's regression logs (tests/data/gpsd, BSD-2-Clause, see COPYING and README.md there) with
// gpsd's decode of each (.chk: every sentence, then the JSON reports gpsd made of it). Each
// receiver cycle (the sentences from one fix time to the next) is one tick of ours, compared at
// one report of gpsd's:
// - gpsd's uSat in the report right after the receiver's last GSA sentence of the cycle; where
//   gpsd made none there (its no-fix seconds), its last sky view of the cycle;
// - or (SkyView) its last sky view of the cycle with each satellite it marks used counted once
//   (gnssid, svid): dual-band receivers list a satellite once per band, and gpsd's uSat there
//   counts a sky view's rows (one per signal) or, right after GSA, GGA's 12 at most; after the
//   lists of some single-band receivers too (u-blox M9N, Garmin), gpsd's report right after them
//   still holds GGA's count, and only its sky views count the lists.
// Ours after lists is the count handed on when their run ends, with the receiver's next sentence.
// A sky view is compared with our count after the same sentence: a receiver that sends its sky
// view before its lists shows there the lists of the cycle before, in gpsd as in ours. Before the
// receiver's first list gpsd marks nothing used, where we count GGA's satellites or know none:
// the reports from the first GSA sentence on are compared. Another device's sentence (Insert)
// goes into the stream as a multiplexer puts it there; gpsd's counts stay the receiver's own.
// Returns the cycles compared and the differences.
std::pair<size_t, std::vector<std::string>> GpsdDifferences(const std::vector<TGpsdLine>& Lines, bool SkyView,
                                                            const TInsert& Insert = {}) {
  TNMEADecoder Decoder;
  TNavMsgReading R;
  std::optional<int32_t> Ours;  // as the receiver object keeps it: the last count given
  std::string Sentence;         // the formatter of the receiver's last sentence ("GSA")
  // The cycle's reports of gpsd's (count, ours then).
  std::optional<std::pair<int32_t, std::optional<int32_t>>> AfterLists, View;
  std::string FixTime;
  int FixKinds = 0;
  bool Listed = false;
  bool RunOpen = false;  // gpsd reported after a list whose run has not ended yet
  size_t Own = 0;        // the receiver's sentences so far
  size_t Compared = 0;
  std::vector<std::string> Differences;
  const auto EndCycle = [&] {
    const auto& Report = !SkyView && AfterLists ? AfterLists : View;
    if (Report) {
      ++Compared;
      if (Report->second != Report->first)
        Differences.push_back(FixTime + ": ours " + std::to_string(Report->second.value_or(-1)) + ", gpsd " +
                              std::to_string(Report->first));
    }
    AfterLists.reset();
    View.reset();
  };
  // The device manager hands the receiver the readings of sentences it does not decode too.
  const auto Decode = [&](const std::string& Line) {
    const TNMEAResult Result = Decoder.Decode(Line, R);
    EXPECT_NE(Result, TNMEAResult::BadChecksum) << Line;
    if (Result != TNMEAResult::Malformed && R.SatellitesInUse) Ours = R.SatellitesInUse;
  };
  for (const TGpsdLine& Line : Lines) {
    if (!Line.Sentence.empty()) {
      Sentence = Line.Name;
      Listed = Listed || Sentence == "GSA";
      Decode(Line.Sentence);
      if (RunOpen && Sentence != "GSA") {
        AfterLists->second = Ours;
        RunOpen = false;
      }
      // A fix sentence of a new time, or a second one of its kind, begins the next cycle.
      if (Line.FixKind) {
        if ((FixKinds & Line.FixKind) || (!Line.Time.empty() && !FixTime.empty() && Line.Time != FixTime)) {
          EndCycle();
          FixKinds = 0;
        }
        FixKinds |= Line.FixKind;
        if (!Line.Time.empty()) FixTime = Line.Time;
      }
      if (Insert.Every && ++Own % Insert.Every == 0) Decode(Insert.Sentence);
    } else if (!Listed) {
      continue;
    } else if (Line.Used) {
      View = {{*Line.Used, Ours}};
    } else if (Sentence == "GSA") {
      AfterLists = {{*Line.USat, std::nullopt}};
      RunOpen = true;
    }
  }
  // A run the log ends in was never handed on.
  if (RunOpen) AfterLists.reset();
  EndCycle();
  return {Compared, Differences};
}

struct TGpsdLog {
  const char* Log;
  bool SkyView;
  size_t MinCompared;  // cycles with a report of gpsd's to compare
};

// Receivers of one talker, of one talker per system, of GN lists per system (with system IDs and
// without), dual-band; Garmin units that send route sentences within their cycle.
constexpr TGpsdLog GpsdLogs[] = {
    {"haicom-305N", false, 25},       {"quectel", false, 40},           {"sl869", false, 15},
    {"quectelLC79D", true, 29},       {"ublox-zed-f9p-nmea", true, 29}, {"ublox-neo-m9n-nmea", true, 61},
    {"quectel-l76k-nmea", false, 50}, {"tn204", true, 4},             {"foretrex-201", false, 11},
};

}  // namespace

TEST(NMEA, SatellitesInUseAsGpsdCountsThemOnItsLogs) {
  for (const TGpsdLog& L : GpsdLogs) {
    SCOPED_TRACE(L.Log);
    const auto [Compared, Differences] = GpsdDifferences(GpsdDecode(L.Log), L.SkyView);
    EXPECT_GE(Compared, L.MinCompared);
    EXPECT_EQ(Differences, std::vector<std::string>());
  }
}

// GGA's own count: taken from receivers that send no GSA lists, from a fix-less GGA (the
// satellites the receiver still uses) and in a fix before its first lists; while a fix lasts, its
// lists' count stands between them, however seldom they come (GGA counts at most 12 on many
// receivers, signals on others). A receiver whose lists stop is counted by GGA again.
TEST(NMEA, GGACountsOnlyWithoutListsOrWithoutAFix) {
  TNMEADecoder Decoder;
  TNavMsgReading R;
  const auto In = [&](const std::string& Body) {
    EXPECT_EQ(Decoder.Decode(S(Body), R), TNMEAResult::Decoded) << Body;
    return R.SatellitesInUse.value_or(-1);
  };
  int Second = 0;
  const auto GGA = [&](const char* QualityAndCount) {
    char Time[16];
    std::snprintf(Time, sizeof Time, "%02d%02d%02d", 10 + Second / 3600, Second / 60 % 60, Second % 60);
    ++Second;
    return std::string("GNGGA,") + Time + ",5222.2000,N,00453.4000,E," + QualityAndCount + ",0.8,2.1,M,46.9,M,,";
  };
  const auto Lists = [&] {
    EXPECT_EQ(In("GNGSA,A,3,02,05,07,09,13,15,18,20,24,27,29,30,1.4,0.8,1.1,1"), -1);
    EXPECT_EQ(In("GNGSA,A,3,65,66,72,73,74,80,81,88,,,,,1.4,0.8,1.1,2"), -1);
    return In(EndsRun);
  };
  EXPECT_EQ(In(GGA("1,12")), 12) << "no lists yet";
  EXPECT_EQ(Lists(), 20);
  EXPECT_EQ(In(GGA("1,12")), -1) << "the lists count";
  EXPECT_EQ(In(GGA("0,02")), 2) << "no fix";
  EXPECT_EQ(In(GGA("1,09")), 9) << "a fix before its first lists";
  EXPECT_EQ(Lists(), 20);
  // Lists with every 255th fix at the most seldom (a rate is a byte).
  for (int Fix = 0; Fix < 255; ++Fix) ASSERT_EQ(In(GGA("1,12")), -1) << "fix " << Fix << " without lists";
  EXPECT_EQ(In(GGA("1,12")), 12) << "the lists stopped";
}

namespace {

// The sentences of one of gpsd's logs (tests/data/gpsd).
std::vector<std::string> GpsdLog(const char* Name) {
  QFile File(TestDataPath(QStringLiteral("gpsd/%1.log").arg(QLatin1String(Name))));
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Name;
  std::vector<std::string> Lines;
  for (const QByteArray& Line : File.readAll().split('\n'))
    if (Line.startsWith('$')) Lines.push_back(Line.trimmed().toStdString() + "\r\n");
  return Lines;
}

// The satellites in use as the receiver object keeps them (the last count handed on; readings
// of sentences the decoder does not read reach it too), after each sentence in Lines.
std::vector<std::optional<int32_t>> KeptCounts(const std::vector<std::string>& Lines) {
  TNMEADecoder Decoder;
  TNavMsgReading R;
  std::optional<int32_t> Kept;
  std::vector<std::optional<int32_t>> Counts;
  for (const std::string& Line : Lines) {
    const TNMEAResult Result = Decoder.Decode(Line, R);
    EXPECT_TRUE(Result == TNMEAResult::Decoded || Result == TNMEAResult::Ignored) << Line;
    if (R.SatellitesInUse) Kept = R.SatellitesInUse;
    Counts.push_back(Kept);
  }
  return Counts;
}

bool IsList(const std::string& Line) { return Line.size() > 6 && Line.compare(3, 3, "GSA") == 0; }

// The receiver's sentences (Alone) with others put in after the ones Where picks; the count after
// each of the receiver's sentences and each of the others, against the receiver's alone.
// Returns the differences.
std::vector<std::string> CountsWithOthers(const std::vector<std::string>& Alone,
                                          const std::function<std::vector<std::string>(size_t)>& Where) {
  const std::vector<std::optional<int32_t>> Expected = KeptCounts(Alone);
  std::vector<std::string> Mixed;
  std::vector<size_t> Own;  // the place of each of the receiver's sentences in Mixed
  for (size_t I = 0; I < Alone.size(); ++I) {
    Own.push_back(Mixed.size());
    Mixed.push_back(Alone[I]);
    for (std::string& Other : Where(I)) Mixed.push_back(std::move(Other));
  }
  const std::vector<std::optional<int32_t>> Got = KeptCounts(Mixed);
  std::vector<std::string> Differences;
  for (size_t I = 0; I < Alone.size(); ++I)
    if (Got[Own[I]] != Expected[I])
      Differences.push_back("line " + std::to_string(I) + " " + Alone[I].substr(0, 6) + ": " +
                            std::to_string(Got[Own[I]].value_or(-1)) + " for " +
                            std::to_string(Expected[I].value_or(-1)));
  for (size_t I = 1; I < Mixed.size(); ++I)
    if (std::find(Own.begin(), Own.end(), I) == Own.end() && Got[I] != Got[I - 1])
      Differences.push_back("changed by " + Mixed[I].substr(0, 6) + " at " + std::to_string(I));
  return Differences;
}

}  // namespace

// A receiver's port that also carries instruments and AIS (a multiplexer, a transponder with its
// receiver) or the receiver's proprietary sentences: whatever comes between, after each of the
// receiver's sentences the count is the one its log alone gives; and it never changes at a list,
// so that a look between two lists of one report never sees part of it.
TEST(NMEA, OtherTalkersOnTheReceiversPortLeaveItsCountsAsItsLogAloneGivesThem) {
  const std::vector<std::string> Others = {
      S("IIMWV,35.0,R,12.4,N,A"), AISPosition,          S("WIMWV,214.8,T,10.1,N,A"), S("HCHDG,101.1,,,7.1,W"),
      AISStatic1,                 AISStatic2,           S("SDDPT,12.4,0.5"),         S("VWVHW,,T,,M,5.2,N,9.6,K"),
      S("PGRME,15.0,M,45.0,M,25.0,M"), AISOwn,          S("IIVLW,1234.5,N,12.3,N"),  S("PUBX,00,003956.00,4552.65403,S,17030.00668,E,14.2,G3,1.2,1.6,0.046,0.00,0.0,,1.05,0.64,0.83,20,0,0")};
  struct TMix {
    const char* Name;
    size_t Every;  // an other sentence after each Every-th of the receiver's
  };
  const TMix Mixes[] = {{"after every sentence", 1}, {"after every third", 3}, {"after every seventh", 7}};
  for (const char* Log : {"haicom-305N", "quectel", "sl869", "quectelLC79D", "ublox-zed-f9p-nmea"}) {
    const std::vector<std::string> Alone = GpsdLog(Log);
    ASSERT_GT(Alone.size(), 100u) << Log;
    const std::vector<std::optional<int32_t>> Expected = KeptCounts(Alone);
    // Every list is part of a run, the count it hands on none.
    for (size_t I = 1; I < Alone.size(); ++I) {
      if (IsList(Alone[I])) {
        ASSERT_EQ(Expected[I], Expected[I - 1]) << Log << " line " << I << ": " << Alone[I];
      }
    }
    for (const TMix& M : Mixes) {
      SCOPED_TRACE(std::string(Log) + ", " + M.Name);
      size_t Next = 0;
      EXPECT_EQ(CountsWithOthers(Alone,
                                 [&](size_t I) {
                                   if ((I + 1) % M.Every != 0) return std::vector<std::string>();
                                   return std::vector<std::string>{Others[Next++ % Others.size()]};
                                 }),
                std::vector<std::string>());
    }
  }
}

namespace {

// What a plotter or an autopilot following a route sends, and a heading sensor, with the talker
// left out: many send it with the receiver's GP talker.
struct TRouteSentence {
  const char* Name;
  const char* Body;  // after the talker
};
constexpr TRouteSentence RouteSentences[] = {
    {"RMB", "RMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V"},
    {"APB", "APB,A,A,0.10,R,N,V,V,011,M,DEST,011,M,011,M"},
    {"XTE", "XTE,A,A,0.67,L,N"},
    {"BOD", "BOD,097.0,T,103.2,M,POINTB,POINTA"},
    {"BWC", "BWC,220516,5130.02,N,00046.34,W,213.8,T,218.0,M,0004.6,N,EGLM"},
    {"BWR", "BWR,220516,5130.02,N,00046.34,W,213.8,T,218.0,M,0004.6,N,EGLM"},
    {"WPL", "WPL,4917.16,N,12310.64,W,003"},
    {"RTE", "RTE,2,1,c,0,PBRCPK,PBRTO,PTELGR,PPLAND,PYAMBU,PPFAIR,PWARRN,PMORTL,PLISMR"},
    {"AAM", "AAM,A,A,0.10,N,WPTNME"},
    {"HDT", "HDT,274.07,T"},
    {"HDG", "HDG,229.8,,,1.3,E"},
};

const TRouteSentence& RouteSentence(std::string_view Name) {
  for (const TRouteSentence& R : RouteSentences)
    if (Name == R.Name) return R;
  ADD_FAILURE() << Name;
  return RouteSentences[0];
}

}  // namespace

// A plotter's or an autopilot's route sentences, or a heading sensor's, forwarded onto the
// receiver's port by a multiplexer after every seventh of its sentences, with the receiver's own
// talker (GP, GN) or another (EC): after each of the receiver's sentences the count is the one
// its log alone gives, and gpsd's own count of each cycle still holds.
TEST(NMEA, RouteSentencesOfAnyTalkerOnTheReceiversPortLeaveItsCounts) {
  struct TRow {
    const char* Log;
    bool SkyView;  // gpsd's count of the cycle is that of its sky views (see GpsdDifferences)
    std::vector<const char*> Sentences;
    std::vector<const char*> Talkers;
  };
  ASSERT_EQ(S(std::string("GP") + RouteSentence("RMB").Body),
            "$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20\r\n");
  std::vector<const char*> Every;
  for (const TRouteSentence& R : RouteSentences) Every.push_back(R.Name);
  // Receivers of GN lists, one per system: u-blox (with system IDs) and CASIC; and the other logs
  // with the two sentences of an autopilot's port.
  std::vector<TRow> Rows = {{"ublox-neo-m9n-nmea", true, Every, {"GP", "GN", "EC"}},
                            {"quectel-l76k-nmea", false, Every, {"GP", "GN", "EC"}}};
  for (const TGpsdLog& L : GpsdLogs)
    if (std::string_view(L.Log) != Rows[0].Log && std::string_view(L.Log) != Rows[1].Log)
      Rows.push_back({L.Log, L.SkyView, {"RMB", "APB"}, {"GP"}});
  size_t Cases = 0;
  for (const TRow& Row : Rows) {
    const std::vector<std::string> Alone = GpsdLog(Row.Log);
    ASSERT_GT(Alone.size(), 40u) << Row.Log;
    const std::vector<TGpsdLine> Decode = GpsdDecode(Row.Log);
    for (const char* Name : Row.Sentences) {
      for (const char* Talker : Row.Talkers) {
        const std::string Other = S(std::string(Talker) + RouteSentence(Name).Body);
        SCOPED_TRACE(std::string(Row.Log) + ", " + Other.substr(0, 6));
        ++Cases;
        EXPECT_EQ(CountsWithOthers(Alone,
                                   [&](size_t I) {
                                     return (I + 1) % 7 == 0 ? std::vector<std::string>{Other}
                                                             : std::vector<std::string>();
                                   }),
                  std::vector<std::string>());
        EXPECT_EQ(GpsdDifferences(Decode, Row.SkyView, {Other, 7}).second, std::vector<std::string>());
      }
    }
  }
  EXPECT_EQ(Cases, 2 * 11 * 3 + 2 * (std::size(GpsdLogs) - 2));
}

// Receivers that send route sentences within their own cycle, as Garmin units send RMB, BOD, BWC,
// XTE and RTE, and one list of the GP talker a cycle (gpsd's SiRF and Quectel logs, made so): each
// cycle's list is counted as without them, also with an RMB right after each list, whose run the
// receiver's next sentence ends.
TEST(NMEA, ReceiversWithRouteSentencesInTheirCycleKeepTheirCounts) {
  const auto Gp = [](const char* Name) { return S(std::string("GP") + RouteSentence(Name).Body); };
  const auto Is = [](const std::string& Line, const char* Name) { return Line.compare(3, 3, Name) == 0; };
  struct TPlace {
    const char* Name;
    std::function<std::vector<std::string>(const std::string&)> After;  // what follows a sentence
  };
  const TPlace Places[] = {
      {"RMB after the fix, the others after the sky view",
       [&](const std::string& Line) {
         if (Is(Line, "RMC")) return std::vector<std::string>{Gp("RMB")};
         // The last sentence of a sky view: its number is its count.
         if (Is(Line, "GSV") && Line.compare(7, 1, Line, 9, 1) == 0)
           return std::vector<std::string>{Gp("BOD"), Gp("BWC"), Gp("XTE"), Gp("RTE")};
         return std::vector<std::string>();
       }},
      {"RMB right after the list",
       [&](const std::string& Line) {
         return Is(Line, "GSA") ? std::vector<std::string>{Gp("RMB")} : std::vector<std::string>();
       }},
  };
  for (const char* Log : {"haicom-305N", "quectel"}) {
    const std::vector<std::string> Alone = GpsdLog(Log);
    size_t Lists = 0;
    for (const std::string& Line : Alone) Lists += Is(Line, "GSA");
    ASSERT_GT(Lists, 20u) << Log;
    for (const TPlace& P : Places) {
      SCOPED_TRACE(std::string(Log) + ", " + P.Name);
      EXPECT_EQ(CountsWithOthers(Alone, [&](size_t I) { return P.After(Alone[I]); }), std::vector<std::string>());
    }
  }
}

// A receiver set to send its lists with only every tenth fix (gpsd's ZED-F9P log with nine of ten
// cycles' lists left out): from its first lists on, their count stands through the fixes between,
// never GGA's capped 12.
TEST(NMEA, ListsEveryTenthFixKeepTheirCount) {
  const std::vector<std::string> Log = GpsdLog("ublox-zed-f9p-nmea");
  std::vector<std::string> Thinned;
  int Cycle = -1;
  for (const std::string& Line : Log) {
    if (Line.compare(3, 3, "RMC") == 0) ++Cycle;
    if (!IsList(Line) || Cycle % 10 == 0) Thinned.push_back(Line);
  }
  const std::vector<std::optional<int32_t>> Counts = KeptCounts(Thinned);
  std::optional<int32_t> Lists;  // the count of the last run of lists
  size_t Looks = 0;
  for (size_t I = 1; I < Thinned.size(); ++I) {
    if (IsList(Thinned[I - 1]) && !IsList(Thinned[I])) Lists = Counts[I];
    if (!Lists) continue;
    ++Looks;
    EXPECT_EQ(Counts[I], Lists) << "line " << I << ": " << Thinned[I];
  }
  EXPECT_EQ(Lists, 20);
  EXPECT_GT(Looks, 500u);
}

// A dual-band receiver (the shape of a Teseo LIV4F's output) lists GPS, Galileo and BeiDou on L1
// and then again on L5 after each fix: every satellite of a cycle's lists counts once, 13 as its
// GGA says, whatever the order of the lists, and a satellite no longer listed drops out with the
// next fix.
TEST(NMEA, DualBandListsOfOneCycleCountEverySatelliteOnce) {
  const std::vector<std::string> L1 = {"GNGSA,A,3,27,08,07,,,,,,,,,,2.5,1.7,1.8,1",
                                       "GNGSA,A,3,24,16,25,,,,,,,,,,2.5,1.7,1.8,3",
                                       "GNGSA,A,3,44,34,25,11,19,23,38,,,,,,2.5,1.7,1.8,4"};
  const std::vector<std::string> L5 = {"GNGSA,A,3,27,08,,,,,,,,,,,2.5,1.7,1.8,1",
                                       "GNGSA,A,3,24,16,25,,,,,,,,,,2.5,1.7,1.8,3",
                                       "GNGSA,A,3,34,25,38,,,,,,,,,,2.5,1.7,1.8,4"};
  const std::string Sky = "GPGSV,1,1,02,27,64,299,40,08,27,286,35,,,,,,,,,8";
  const auto Fix = [](const char* Time) {
    return std::string("GNRMC,") + Time + ",A,4723.00484,N,00045.88150,E,0.5,120.9,210325,,,A,C";
  };
  struct Case {
    const char* Name;
    std::vector<std::string> Cycle;
  };
  const Case Cases[] = {
      {"L1 lists then L5 lists", {L1[0], L1[1], L1[2], L5[0], L5[1], L5[2]}},
      {"each system's bands together", {L1[0], L5[0], L1[1], L5[1], L1[2], L5[2]}},
      {"L5 lists first", {L5[0], L5[1], L5[2], L1[0], L1[1], L1[2], Sky}},
  };
  for (const Case& C : Cases) {
    TNMEADecoder Decoder;
    TNavMsgReading R;
    int32_t Last = -1;
    const auto EndCycle = [&] {
      ASSERT_EQ(Decoder.Decode(S(EndsRun), R), TNMEAResult::Decoded);
      if (R.SatellitesInUse) Last = *R.SatellitesInUse;
    };
    for (const char* Time : {"135806.000", "135807.000", "135808.000"}) {
      EXPECT_EQ(Decoder.Decode(S(Fix(Time)), R), TNMEAResult::Decoded);
      for (const std::string& Body : C.Cycle) {
        ASSERT_NE(Decoder.Decode(S(Body), R), TNMEAResult::Malformed) << Body;
        if (R.SatellitesInUse) Last = *R.SatellitesInUse;
      }
      EndCycle();
      EXPECT_EQ(Last, 13) << C.Name << " at " << Time;
    }
    // BeiDou 11 is lost: the next cycle lists six BeiDou satellites on L1.
    EXPECT_EQ(Decoder.Decode(S(Fix("135809.000")), R), TNMEAResult::Decoded);
    for (const std::string& Body : C.Cycle) {
      const bool BeiDouL1 = Body == L1[2];
      EXPECT_EQ(Decoder.Decode(S(BeiDouL1 ? "GNGSA,A,3,44,34,25,19,23,38,,,,,,,2.5,1.7,1.8,4" : Body), R),
                TNMEAResult::Decoded);
      if (R.SatellitesInUse) Last = *R.SatellitesInUse;
    }
    EndCycle();
    EXPECT_EQ(Last, 12) << C.Name;
  }
}

// Two lists of one system per cycle, the second of the satellites also heard on a second band:
// each cycle shows its first list whole, also when it lost a satellite since the cycle before.
TEST(NMEA, ASecondListOfASystemIsNoNewCycle) {
  TNMEADecoder Decoder;
  TNavMsgReading R;
  const auto In = [&](std::string_view Body) {
    EXPECT_EQ(Decoder.Decode(S(Body), R), TNMEAResult::Decoded) << Body;
    return R.SatellitesInUse.value_or(-1);
  };
  const char* Fix = "GNGGA,101500,5222.2000,N,00453.4000,E,1,12,0.8,2.1,M,46.9,M,,";
  In(Fix);
  In("GNGSA,A,3,02,05,07,09,13,15,18,20,24,27,29,30,1.4,0.8,1.1,1");
  In("GNGSA,A,3,02,05,07,09,13,15,18,20,24,,,,1.4,0.8,1.1,1");
  EXPECT_EQ(In(EndsRun), 12);
  In(Fix);
  In("GNGSA,A,3,02,05,07,09,13,15,18,20,24,27,29,,1.4,0.8,1.1,1");
  In("GNGSA,A,3,02,05,07,09,13,15,18,20,24,,,,1.4,0.8,1.1,1");
  EXPECT_EQ(In(EndsRun), 11) << "30 was lost";
}

// A multi-system receiver loses its fix: its empty lists, whether they name their systems or not
// and however many it sends, leave none of the fix's 8 satellites in use, from the GGA of the lost
// fix on (its RMC still hands on the last report of the fix); the next fix counts its own again,
// by its GGA until its first lists.
TEST(NMEA, EmptyListsAfterALostFixCountNoSatellites) {
  ASSERT_EQ(S("GPGSA,A,1,,,,,,,,,,,,,,,"), "$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n");
  const std::vector<std::string> Fix = {"GNRMC,120000.00,A,5222.2000,N,00453.4000,E,0.1,0.0,150624,,,A",
                                        "GNGGA,120000.00,5222.2000,N,00453.4000,E,1,08,0.9,2.1,M,46.9,M,,",
                                        "GNGSA,A,3,02,05,07,09,13,,,,,,,,1.6,0.9,1.3,1",
                                        "GNGSA,A,3,65,66,72,,,,,,,,,,1.6,0.9,1.3,2"};
  const std::vector<std::string> Lost = {"GNRMC,120001.00,V,,,,,,,150624,,,N",
                                         "GNGGA,120001.00,,,,,0,00,99.99,,,,,,"};
  struct TCase {
    const char* Name;
    std::vector<std::string> Lists;
  };
  const TCase Cases[] = {
      {"one list without a system ID", {"GNGSA,A,1,,,,,,,,,,,,,,,"}},
      {"one list of another talker", {"GPGSA,A,1,,,,,,,,,,,,,,,"}},
      {"one per system without IDs", {"GNGSA,A,1,,,,,,,,,,,,,,,", "GNGSA,A,1,,,,,,,,,,,,,,,"}},
      {"one per system with IDs", {"GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,1", "GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,2"}},
  };
  for (const TCase& C : Cases) {
    TNMEADecoder Decoder;
    TNavMsgReading R;
    std::vector<int32_t> Counts;  // each reading's satellites in use
    const auto Send = [&](const std::vector<std::string>& Bodies) {
      for (const std::string& Body : Bodies) {
        ASSERT_EQ(Decoder.Decode(S(Body), R), TNMEAResult::Decoded) << C.Name << ": " << Body;
        if (R.SatellitesInUse) Counts.push_back(*R.SatellitesInUse);
      }
    };
    Send(Fix);
    Send(Fix);
    ASSERT_FALSE(Counts.empty());
    EXPECT_EQ(Counts.back(), 8) << C.Name;
    for (int Second = 0; Second < 2; ++Second) {
      Send({Lost[0]});
      Counts.clear();
      Send({Lost[1]});
      Send(C.Lists);
      Send({EndsRun});
      EXPECT_EQ(Counts, std::vector<int32_t>(2, 0)) << C.Name << ", second " << Second;
    }
    Counts.clear();
    Send(Fix);
    EXPECT_EQ(Counts.back(), 8) << C.Name;
  }
}

// The fix is lost within the second of its lists (no new fix time comes between): the empty lists
// of the loss, after any other sentence, are a report of none, with IDs or without. A system the
// receiver does not use during a fix (fix type 1 in an empty list of the fix's run) leaves the
// others' counts.
TEST(NMEA, AnEmptyListInTheSecondOfTheFixCountsAsItsSystems) {
  const std::vector<std::string> Fix = {"GNRMC,191525.98,A,3645.766186,N,03124.645830,E,6.5,234.2,110922,3.6,E,A,V",
                                        "GPGGA,191525.98,3645.766186,N,03124.645830,E,1,06,4.1,-249.9,M,32.0,M,,",
                                        "GNGSA,A,3,13,14,17,,,,,,,,,,5.3,4.1,3.3,1",
                                        "GNGSA,A,3,78,79,88,,,,,,,,,,5.3,4.1,3.3,2"};
  struct TCase {
    const char* Name;
    std::vector<std::string> Then;
    int32_t InUse;  // when the run of the lists of Then has ended
  };
  const TCase Cases[] = {
      {"named lists after the loss in the same second",
       {"GNGNS,191525.98,,,,,NNN,,,,,,", "GNGSA,A,1,,,,,,,,,,,,,,,,1", "GNGSA,A,1,,,,,,,,,,,,,,,,2"},
       0},
      {"one list without an ID after the loss in the same second",
       {"GNGNS,191525.98,,,,,NNN,,,,,,", "GPGSA,A,1,,,,,,,,,,,,,,,"},
       0},
      {"lists of the loss after a sky view",
       {"GPGSV,1,1,03,13,45,120,20,14,30,200,18,17,60,300,22", "GNGSA,A,1,,,,,,,,,,,,,,,,2",
        "GNGSA,A,1,,,,,,,,,,,,,,,,1"},
       0},
      {"a system not used during the fix",
       {"GNGSA,A,1,,,,,,,,,,,,,,,,3"},
       6},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNMEADecoder Decoder;
    TNavMsgReading R;
    int32_t Last = -1;
    for (const std::string& Body : Fix) {
      ASSERT_EQ(Decoder.Decode(S(Body), R), TNMEAResult::Decoded) << Body;
      if (R.SatellitesInUse) Last = *R.SatellitesInUse;
    }
    ASSERT_EQ(Last, 6);
    for (const std::string& Body : C.Then) ASSERT_EQ(Decoder.Decode(S(Body), R), TNMEAResult::Decoded) << Body;
    ASSERT_EQ(Decoder.Decode(S(EndsRun), R), TNMEAResult::Decoded);
    EXPECT_EQ(R.SatellitesInUse, C.InUse);
  }
}

// Receivers that know no dilution write a placeholder in its field: it is no precision, whatever
// sentence carries it and whether the fix is there or not. Real values, to the largest below the
// placeholder, are taken.
TEST(NMEA, HDOPPlaceholdersAreNoPrecision) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::optional<double> HDOP;
  };
  const TCase Cases[] = {
      {"GGA of a fix", "GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 0.9},
      {"GGA of a fix without a dilution", "GPGGA,120000,4807.038,N,01131.000,E,1,08,99.99,545.4,M,46.9,M,,", {}},
      {"GGA without a fix", "GPGGA,120001,,,,,0,00,99.99,,,,,,", {}},
      {"GGA with a zero dilution", "GPGGA,120001,,,,,0,00,0.0,,,,,,", {}},
      {"GGA with a large real dilution", "GPGGA,120000,4807.038,N,01131.000,E,1,04,99.9,545.4,M,46.9,M,,", 99.9},
      {"GGA with more than the placeholder", "GPGGA,120000,4807.038,N,01131.000,E,1,04,100.0,545.4,M,46.9,M,,", {}},
      {"GNS without a fix", "GNGNS,120001.00,,,,,NN,00,99.99,,,,,V", {}},
      {"GSA of a fix", "GNGSA,A,3,02,05,07,09,13,,,,,,,,1.6,0.9,1.3,1", 0.9},
      {"GSA without a fix", "GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,1", {}},
  };
  for (const TCase& C : Cases) {
    TNMEADecoder Decoder;
    TNavMsgReading R;
    ASSERT_EQ(Decoder.Decode(S(C.Body), R), TNMEAResult::Decoded) << C.Name;
    EXPECT_EQ(R.HDOP, C.HDOP) << C.Name;
  }
}
