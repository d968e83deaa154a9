#include <kvlib/devices/KvAIS.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/nav/KvNavAISTargets.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr double Knot = 1852.0 / 3600;
constexpr double Second = 1.0 / 86400;

// The sentences and their decoded values are the samples published with the GPSD project's
// AIVDM/AIVDO protocol decoding reference (test/sample.aivdm), each checked there against
// independent decoders (the noaadata tools, the Maritec decoder).
struct TCase {
  const char* Name;
  std::vector<const char*> Lines;
  int32_t Type;
  uint32_t MMSI;
  std::function<void(const TAISMessage&)> Check;
};

void Near(const std::optional<double>& V, double Expected, double Tolerance) {
  ASSERT_TRUE(V.has_value());
  EXPECT_NEAR(*V, Expected, Tolerance);
}

void At(const TAISMessage& M, double Lat, double Lon) {
  ASSERT_TRUE(M.Position.has_value());
  // The reference prints degrees to 1e-8 or so; the field's resolution is 1/600000 degree.
  EXPECT_NEAR(M.Position->Latitude / Deg, Lat, 1e-6);
  EXPECT_NEAR(M.Position->Longitude / Deg, Lon, 1e-6);
}

void Motion(const TAISMessage& M, double SOGKnots, double COGDeg, std::optional<double> HeadingDeg) {
  Near(M.SOG, SOGKnots * Knot, 1e-9);
  Near(M.COG, COGDeg * Deg, 1e-9);
  if (HeadingDeg)
    Near(M.Heading, *HeadingDeg * Deg, 1e-9);
  else
    EXPECT_FALSE(M.Heading.has_value());
}

void Dimensions(const TAISMessage& M, double A, double B, double C, double D) {
  ASSERT_TRUE(M.Dimensions.has_value());
  EXPECT_EQ(*M.Dimensions, (std::array<double, 4>{A, B, C, D}));
}

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> List = {
      {"type 1", {"!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4A"}, 1, 371798000,
       [](const TAISMessage& M) {
         EXPECT_EQ(M.NavStatus, 0);
         At(M, 48.38163333333, -123.395383333);
         Motion(M, 12.3, 224, 215);
         EXPECT_EQ(M.Channel, 'A');
       }},
      {"type 1 without heading", {"!AIVDM,1,1,,A,16SteH0P00Jt63hHaa6SagvJ087r,0*42"}, 1, 440348000,
       [](const TAISMessage& M) {
         At(M, 43.08015, -70.7582);
         Motion(M, 0, 93.4, std::nullopt);
       }},
      {"type 2", {"!AIVDM,1,1,,B,25Cjtd0Oj;Jp7ilG7=UkKBoB0<06,0*60"}, 2, 356302000,
       [](const TAISMessage& M) {
         At(M, 40.39235833333, -71.62614333333);
         Motion(M, 13.9, 87.7, 91);
         EXPECT_EQ(M.Channel, 'B');
       }},
      {"type 3 moored", {"!AIVDM,1,1,,A,38Id705000rRVJhE7cl9n;160000,0*40"}, 3, 563808000,
       [](const TAISMessage& M) {
         EXPECT_EQ(M.NavStatus, 5);
         At(M, 36.91, -76.32753333333);
         Motion(M, 0, 252, 352);
       }},
      {"type 5 in two fragments",
       {"!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C",
        "!AIVDM,2,2,1,A,88888888880,2*25"},
       5, 351759000,
       [](const TAISMessage& M) {
         EXPECT_EQ(M.IMO, 9134270u);
         EXPECT_EQ(M.CallSign, "3FOF8");
         EXPECT_EQ(M.Name, "EVER DIADEM");
         EXPECT_EQ(M.ShipType, 70);
         Dimensions(M, 225, 70, 1, 31);
         Near(M.Draught, 12.2, 1e-9);
         EXPECT_EQ(M.Destination, "NEW YORK");
         EXPECT_FALSE(M.Position.has_value());
       }},
      {"type 18", {"!AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4C"}, 18, 338087471,
       [](const TAISMessage& M) {
         At(M, 40.68454, -74.07213166667);
         Motion(M, 0.1, 79.6, std::nullopt);
       }},
      {"type 19", {"!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B"}, 19, 367059850,
       [](const TAISMessage& M) {
         At(M, 29.543695, -88.8103916667);
         Motion(M, 8.7, 335.9, std::nullopt);
         EXPECT_EQ(M.Name, "CAPT.J.RIMES");
         EXPECT_EQ(M.ShipType, 70);
         Dimensions(M, 5, 21, 4, 4);
       }},
      {"type 24 part A", {"!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D"}, 24, 271041815,
       [](const TAISMessage& M) {
         EXPECT_EQ(M.Part, 0);
         EXPECT_EQ(M.Name, "PROGUY");
       }},
      {"type 24 part B", {"!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40"}, 24, 271041815,
       [](const TAISMessage& M) {
         EXPECT_EQ(M.Part, 1);
         EXPECT_EQ(M.ShipType, 60);
         EXPECT_EQ(M.CallSign, "TC6163");
         Dimensions(M, 0, 15, 0, 5);
         EXPECT_TRUE(M.Name.empty());
       }},
  };
  return List;
}

TEST(AISDecoder, DecodesTheReferenceSentences) {
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    TAISDecoder Decoder;
    TAISMessage M;
    for (size_t I = 0; I + 1 < C.Lines.size(); ++I) ASSERT_EQ(Decoder.Decode(C.Lines[I], M), TAISResult::Pending);
    ASSERT_EQ(Decoder.Decode(C.Lines.back(), M), TAISResult::Decoded);
    EXPECT_EQ(M.Type, C.Type);
    EXPECT_EQ(M.MMSI, C.MMSI);
    EXPECT_FALSE(M.OwnVessel);
    C.Check(M);
  }
}

// A sentence with its checksum made here: for framings the reference has no sample of.
std::string Framed(const std::string& Body) { return NMEAMakeSentence(Body); }

TEST(AISDecoder, OwnVesselByVDOAndOtherTypesAreNamedNotDecoded) {
  TAISDecoder Decoder;
  TAISMessage M;
  ASSERT_EQ(Decoder.Decode(Framed("AIVDO,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0"), M), TAISResult::Decoded);
  EXPECT_TRUE(M.OwnVessel);
  EXPECT_EQ(M.MMSI, 371798000u);
  // A base station report (type 4) of the reference.
  ASSERT_EQ(Decoder.Decode("!AIVDM,1,1,,A,403OviQuMGCqWrRO9>E6fE700@GO,0*4D", M), TAISResult::Unsupported);
  EXPECT_EQ(M.Type, 4);
  EXPECT_EQ(M.MMSI, 3669702u);
  EXPECT_FALSE(M.Position.has_value());
}

TEST(AISDecoder, FragmentsAreAssembledPerChannelAndAMissingPartDropsTheMessage) {
  const std::string Part1 = "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C";
  const std::string Part2 = "!AIVDM,2,2,1,A,88888888880,2*25";
  TAISDecoder Decoder;
  TAISMessage M;
  // The second fragment alone, as after a receiver lost the first.
  EXPECT_EQ(Decoder.Decode(Part2, M), TAISResult::MissingPart);
  // The first twice: the first message is dropped, the second completes.
  EXPECT_EQ(Decoder.Decode(Part1, M), TAISResult::Pending);
  EXPECT_EQ(Decoder.Decode(Part1, M), TAISResult::Pending);
  EXPECT_EQ(Decoder.Decode(Part2, M), TAISResult::Decoded);
  EXPECT_EQ(Decoder.GetDropped(), 1);
  EXPECT_EQ(M.Name, "EVER DIADEM");
  // A message of three fragments that loses its second: the third does not continue it.
  EXPECT_EQ(Decoder.Decode(Framed("AIVDM,3,1,4,B,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0"), M),
            TAISResult::Pending);
  EXPECT_EQ(Decoder.Decode(Framed("AIVDM,3,3,4,B,88888888880,2"), M), TAISResult::MissingPart);
  EXPECT_EQ(Decoder.Decode(Framed("AIVDM,3,2,4,B,88888888880,0"), M), TAISResult::MissingPart);
  // The reference's channel multiplexing sample: two messages under way at once on A and B.
  const char* Interleaved[] = {
      "!AIVDM,2,1,6,B,542M92h00001@<7;?G0PD4i@R0<tqA8tj37>220o0h:2240Ht50000000000,0*3B",
      "!AIVDM,2,1,2,A,542M92h00001@<7;?G0PD4i@R0<tqA8tj37>220o0h:2240Ht500000000000000,0*3C",
      "!AIVDM,2,2,2,A,0000002,2*24", "!AIVDM,2,2,6,B,00000000000,2*21"};
  EXPECT_EQ(Decoder.Decode(Interleaved[0], M), TAISResult::Pending);
  EXPECT_EQ(Decoder.Decode(Interleaved[1], M), TAISResult::Pending);
  EXPECT_EQ(Decoder.Decode(Interleaved[2], M), TAISResult::Decoded);
  EXPECT_EQ(M.Channel, 'A');
  EXPECT_EQ(Decoder.Decode(Interleaved[3], M), TAISResult::Decoded);
  EXPECT_EQ(M.Channel, 'B');
  EXPECT_EQ(M.Type, 5);
}

TEST(AISDecoder, RefusesBadChecksumsFillBitsAndPayloads) {
  const struct {
    const char* Name;
    std::string Line;
    TAISResult Result;
  } Cases[] = {
      {"checksum wrong", "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4B", TAISResult::BadChecksum},
      {"checksum missing", "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0", TAISResult::BadChecksum},
      {"a payload character changed", "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CR,0*4A", TAISResult::BadChecksum},
      {"fill bits 6", Framed("AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,6"), TAISResult::BadFillBits},
      {"fill bits not a digit", Framed("AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,x"), TAISResult::BadFillBits},
      {"fill bits on a first fragment", Framed("AIVDM,2,1,3,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn22,2"),
       TAISResult::BadFillBits},
      {"character outside the armour", Framed("AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CX,0"), TAISResult::Malformed},
      // 132 bits: the heading is cut.
      {"type 1 too short", Framed("AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6,0"), TAISResult::Malformed},
      {"fragment number past the count", Framed("AIVDM,1,2,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0"),
       TAISResult::Malformed},
      {"not an AIS sentence", Framed("GPHDT,47.5,T"), TAISResult::Malformed},
      {"channel C", Framed("AIVDM,1,1,,C,15RTgt0PAso;90TKcjM8h6g208CQ,0"), TAISResult::Malformed},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAISDecoder Decoder;
    TAISMessage M;
    EXPECT_EQ(Decoder.Decode(C.Line, M), C.Result);
    EXPECT_EQ(M.MMSI, 0u);
  }
}

// Receivers send position reports without (part of) the radio status at their end: 163 bits of
// a type 1 (five bits of it left off), 144 of a type 1 and 138 of a type 18.
TEST(AISDecoder, PositionReportsWithoutTheirRadioStatusAreTaken) {
  TAISDecoder Decoder;
  TAISMessage M;
  for (const std::string& Line : {Framed("AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,5"),
                                   Framed("AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g2,0")}) {
    SCOPED_TRACE(Line);
    ASSERT_EQ(Decoder.Decode(Line, M), TAISResult::Decoded);
    EXPECT_EQ(M.MMSI, 371798000u);
    At(M, 48.38163333333, -123.395383333);
    Motion(M, 12.3, 224, 215);
  }
  ASSERT_EQ(Decoder.Decode(Framed("AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwp,0"), M), TAISResult::Decoded);
  EXPECT_EQ(M.MMSI, 338087471u);
  At(M, 40.68454, -74.07213166667);
  Motion(M, 0.1, 79.6, std::nullopt);
}

TEST(AISDecoder, FieldsMarkedNotAvailableStayEmpty) {
  // Type 1 of MMSI 1 with every motion field and the position "not available": lon 181°,
  // lat 91°, SOG 1023, COG 3600, heading 511. Built bit by bit here.
  std::vector<int> Bits;
  const auto Put = [&](uint32_t V, int N) {
    for (int I = N - 1; I >= 0; --I) Bits.push_back((V >> I) & 1);
  };
  for (const auto& [Value, Count] : std::vector<std::pair<uint32_t, int>>{
           {1, 6}, {0, 2}, {1, 30}, {15, 4}, {128, 8}, {1023, 10}, {0, 1}, {181 * 600000, 28}, {91 * 600000, 27},
           {3600, 12}, {511, 9}, {60, 6}})
    Put(Value, Count);
  while (Bits.size() < 168) Bits.push_back(0);
  std::string Payload;
  for (size_t I = 0; I < Bits.size(); I += 6) {
    int V = 0;
    for (size_t J = 0; J < 6; ++J) V = V * 2 + Bits[I + J];
    Payload.push_back(static_cast<char>(V < 40 ? V + 48 : V + 56));
  }
  TAISMessage M;
  ASSERT_EQ(AISDecodePayload(Payload, 0, M), TAISResult::Decoded);
  EXPECT_EQ(M.MMSI, 1u);
  EXPECT_FALSE(M.Position.has_value());
  EXPECT_FALSE(M.SOG.has_value());
  EXPECT_FALSE(M.COG.has_value());
  EXPECT_FALSE(M.Heading.has_value());
  EXPECT_EQ(M.NavStatus, 15);
}

// --- targets ---

const TGeoPoint Origin{54 * Deg, 10 * Deg};
constexpr double Radius = 6371008.8;

// The point East and North metres from Origin on the list's flat earth.
TGeoPoint Offset(double East, double North) {
  const double Lat = Origin.Latitude + North / Radius;
  return {Lat, Origin.Longitude + East / (Radius * std::cos((Origin.Latitude + Lat) / 2))};
}

TAISMessage Report(uint32_t MMSI, const TGeoPoint& P, std::optional<double> SOG, std::optional<double> COGDeg,
                   int32_t Type = 1, std::optional<double> HeadingDeg = std::nullopt) {
  TAISMessage M;
  M.Type = Type;
  M.MMSI = MMSI;
  M.Position = P;
  M.SOG = SOG;
  if (COGDeg) M.COG = *COGDeg * Deg;
  if (HeadingDeg) M.Heading = *HeadingDeg * Deg;
  if (Type <= 3) M.NavStatus = 0;
  return M;
}

TEST(AISTargets, CPAAndTCPAOfCrossingParallelAndOpeningCourses) {
  // The own boat at the origin, north at 5 m/s. Values worked by hand: relative position r and
  // relative velocity v give TCPA = -(r.v)/|v|^2 and CPA = |r + v TCPA|.
  const TAISOwnShip Own{Origin, 5, 0};
  const struct {
    const char* Name;
    double East, North;
    std::optional<double> SOG, COG, Heading;
    double CPA, TCPA;
    bool Dangerous;
    bool Uncertain = false;
  } Cases[] = {
      // r (1000, 1000), v (-5, -5): a collision in 200 s.
      {"crossing on a collision course", 1000, 1000, 5, 270, {}, 0, 200, true},
      // r (1000, 1500), v (-5, -5): TCPA 250 s, closest at (-250, 250).
      {"crossing ahead", 1000, 1500, 5, 270, {}, std::hypot(250.0, 250.0), 250, true},
      // Same speed and course: the distance stays.
      {"parallel at the same speed", 500, 0, 5, 0, {}, 500, 0, true},
      // r (1500, -1000), v (0, 2): overtaking, abeam in 500 s at 1500 m.
      {"parallel and overtaking", 1500, -1000, 7, 0, {}, 1500, 500, false},
      // A target at rest at r (300, -1000), v (0, -5): passed 200 s ago at 300 m.
      {"at rest and passed", 300, -1000, 0, 0, {}, 300, -200, false},
      // Speed not sent: at rest where it was reported, r (0, 150), v (0, -5).
      {"unknown speed dead ahead", 0, 150, {}, {}, {}, 0, 30, true, true},
      // Course not sent while it moves: its heading stands in (as on the collision course).
      {"unknown course, heading west", 1000, 1000, 5, {}, 270, 0, 200, true, true},
      // Neither course nor heading: at rest, r (300, 1000), v (0, -5).
      {"unknown course and heading", 300, 1000, 5, {}, {}, 300, 200, true, true},
      // At rest its course does not matter.
      {"at rest without a course", 300, 1000, 0, {}, {}, 300, 200, true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNavAISTargets List;
    List.SetCPALimits(926, 1200);
    const TDateTime Now = 46000;
    List.Add(Report(211000001, Offset(C.East, C.North), C.SOG, C.COG, 1, C.Heading), Now);
    List.Update(Now, Own);
    const TAISTarget* T = List.Find(211000001);
    ASSERT_NE(T, nullptr);
    Near(T->CPA, C.CPA, 1.0);
    Near(T->TCPA, C.TCPA, 0.5);
    EXPECT_EQ(T->Dangerous, C.Dangerous);
    EXPECT_EQ(T->MotionUncertain, C.Uncertain);
  }
}

// A report that leaves out its course while the target moves: the course it reported before.
TEST(AISTargets, UnknownCourseIsTheLastOneReported) {
  TNavAISTargets List;
  const TDateTime Now = 46000;
  List.Add(Report(211000001, Offset(1000, 1000), 5, 270), Now - 10 * Second);
  List.Add(Report(211000001, Offset(1000, 1000), 5, std::nullopt), Now);
  List.Update(Now, TAISOwnShip{Origin, 5, 0});
  const TAISTarget* T = List.Find(211000001);
  EXPECT_FALSE(T->COG.has_value());
  Near(T->CPA, 0, 1.0);
  Near(T->TCPA, 200, 0.5);
  EXPECT_TRUE(T->MotionUncertain);
}

// A real report with neither speed, course nor heading, 150 m dead ahead of a boat making 6 kn.
TEST(AISTargets, TargetWithoutSpeedOrCourseAheadIsADanger) {
  TAISDecoder Decoder;
  TAISMessage M;
  ASSERT_EQ(Decoder.Decode("!AIVDM,1,1,,A,139>JkhP?wOsK20LW6bN4?v00000,0*4B", M), TAISResult::Decoded);
  ASSERT_TRUE(M.Position.has_value());
  EXPECT_FALSE(M.SOG.has_value());
  EXPECT_FALSE(M.COG.has_value());
  TNavAISTargets List;
  const TDateTime Now = 46000;
  List.Add(M, Now);
  const TGeoPoint Boat{M.Position->Latitude - 150 / Radius, M.Position->Longitude};
  List.Update(Now + 1 * Second, TAISOwnShip{Boat, 6 * Knot, 0});
  const TAISTarget* T = List.Find(M.MMSI);
  ASSERT_NE(T, nullptr);
  Near(T->Range, 150, 0.5);
  Near(T->CPA, 0, 0.5);
  Near(T->TCPA, 150 / (6 * Knot), 0.5);
  EXPECT_TRUE(T->Dangerous);
  EXPECT_TRUE(T->MotionUncertain);
}

// A 30-knot target heading straight for a boat at rest, its report 20 s old: range and CPA are
// both from where it is now, 308.7 m on from its report.
TEST(AISTargets, RangeAndCPAAreFromTheSamePositionNow) {
  TNavAISTargets List;
  const TDateTime Now = 46000;
  const double Travelled = 30 * Knot * 20;
  List.Add(Report(211000001, Offset(0, 6400 + Travelled), 30 * Knot, 180), Now - 20 * Second);
  List.Update(Now, TAISOwnShip{Origin, 0, 0});
  const TAISTarget* T = List.Find(211000001);
  Near(T->Range, 6400, 1.0);
  Near(T->CPA, 0, 1.0);
  Near(T->TCPA, 6400 / (30 * Knot), 0.1);
  ASSERT_TRUE(T->PositionNow.has_value());
  EXPECT_NEAR((T->PositionNow->Latitude - Origin.Latitude) * Radius, 6400, 1.0);
  EXPECT_FALSE(T->MotionUncertain);
}

TEST(AISTargets, TargetsAgeOnTheirLastReportBeforeTheCPA) {
  // A report 50 s old of a target crossing at 5 m/s: it has come 250 m closer since.
  const TAISOwnShip Own{Origin, 5, 0};
  TNavAISTargets List;
  const TDateTime Now = 46000;
  List.Add(Report(211000001, Offset(1250, 1000), 5, 270), Now - 50 * Second);
  List.Update(Now, Own);
  Near(List.Find(211000001)->TCPA, 200, 0.5);
  Near(List.Find(211000001)->CPA, 0, 1.0);
}

TEST(AISTargets, MessagesMergeIntoOneTargetPerMMSIAndTheOwnVesselIsNoDanger) {
  TAISDecoder Decoder;
  TAISMessage M;
  TNavAISTargets List;
  const TDateTime Now = 46000;
  for (const char* Line : {"!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D",
                           "!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40"}) {
    ASSERT_EQ(Decoder.Decode(Line, M), TAISResult::Decoded);
    List.Add(M, Now);
  }
  ASSERT_EQ(List.GetTargets().size(), 1u);
  const TAISTarget& T = List.GetTargets()[0];
  EXPECT_EQ(T.Name, "PROGUY");
  EXPECT_EQ(T.CallSign, "TC6163");
  EXPECT_TRUE(T.ClassB);
  EXPECT_FALSE(T.Position.has_value());

  ASSERT_EQ(Decoder.Decode(Framed("AIVDO,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0"), M), TAISResult::Decoded);
  M.Position = Offset(0, 10);
  List.Add(M, Now);
  List.Update(Now, TAISOwnShip{Origin, 5, 0});
  const TAISTarget* Own = List.Find(371798000);
  ASSERT_NE(Own, nullptr);
  EXPECT_TRUE(Own->OwnVessel);
  EXPECT_FALSE(Own->CPA.has_value());
  EXPECT_FALSE(Own->Dangerous);
}

TEST(AISTargets, TargetTimesOutByItsClassAndSpeedAndIsRemovedLater) {
  const struct {
    const char* Name;
    TAISMessage Message;
    double LostAfter;
  } Cases[] = {
      {"class A at 10 kn", Report(211000001, Origin, 10 * Knot, 90), 60},
      {"class A at 20 kn", Report(211000002, Origin, 20 * Knot, 90), 36},
      {"class A at 30 kn", Report(211000003, Origin, 30 * Knot, 90), 30},
      {"class A moored", [] {
         TAISMessage M = Report(211000004, Origin, 0, 0);
         M.NavStatus = 5;
         return M;
       }(), 1080},
      {"class B at 1 kn", Report(211000005, Origin, 1 * Knot, 90, 18), 1080},
      {"class B at 6 kn", Report(211000006, Origin, 6 * Knot, 90, 18), 180},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNavAISTargets List;
    const TDateTime T0 = 46000;
    List.Add(C.Message, T0);
    const uint64_t Version = List.GetVersion();
    List.Update(T0 + (C.LostAfter - 1) * Second, std::nullopt);
    EXPECT_FALSE(List.Find(C.Message.MMSI)->Lost);
    EXPECT_EQ(List.GetVersion(), Version);
    List.Update(T0 + (C.LostAfter + 1) * Second, std::nullopt);
    ASSERT_NE(List.Find(C.Message.MMSI), nullptr);
    EXPECT_TRUE(List.Find(C.Message.MMSI)->Lost);
    EXPECT_NE(List.GetVersion(), Version);
    List.Update(T0 + (C.LostAfter + AISRemoveAfterLost) * Second, std::nullopt);
    EXPECT_NE(List.Find(C.Message.MMSI), nullptr);
    List.Update(T0 + (C.LostAfter + 2 + AISRemoveAfterLost) * Second, std::nullopt);
    EXPECT_EQ(List.Find(C.Message.MMSI), nullptr);
  }
}

TEST(AISTargets, AReportBringsALostTargetBack) {
  TNavAISTargets List;
  const TDateTime T0 = 46000;
  List.Add(Report(211000001, Origin, 10 * Knot, 90), T0);
  List.Update(T0 + 61 * Second, std::nullopt);
  ASSERT_TRUE(List.Find(211000001)->Lost);
  List.Add(Report(211000001, Origin, 10 * Knot, 90), T0 + 62 * Second);
  EXPECT_FALSE(List.Find(211000001)->Lost);
  List.Update(T0 + (62 + AISRemoveAfterLost) * Second, std::nullopt);
  EXPECT_NE(List.Find(211000001), nullptr);
}

}  // namespace
