#include <kvlib/devices/KvNMEA.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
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
      {"GSA", "$GPGSA,A,3,04,05,09,12,17,20,24,28,,,,,1.8,0.9,1.5*35", TNMEAResult::Decoded,
       [](const TNavMsgReading& R) {
         EXPECT_EQ(R.SatellitesInUse, 8);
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

INSTANTIATE_TEST_SUITE_P(Sentences, TNMEACase, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                           std::string Name = Cases()[Info.param].Name;
                           for (char& C : Name)
                             if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
                           return Name;
                         });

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
