// AIS targets in a view: ten targets round the boat with names, CPA/TCPA labels and the CPA
// range circle, written to pictures/viewer-ais.png for a look by eye, and checked where each
// option must show or hide them.
#include "ViewerTestSupport.h"

#include <kvlib/nav/KvNavAISTargets.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <cmath>
#include <functional>

#include <unistd.h>

namespace {

constexpr int W = 640, H = 420;
constexpr double Knot = 1852.0 / 3600;
constexpr double Now = 46000.5;
constexpr double Second = 1.0 / 86400;
const TGeoPoint Boat{54.152 * Deg, 10.092 * Deg};

class ViewerAIS : public TViewerTest {
 protected:
  ViewerAIS() : TViewerTest({.Width = W, .Height = H, .Plain = false}) {}

  struct TShip {
    uint32_t MMSI;
    const char* Name;
    double LatDeg, LonDeg, SOGKnots, COGDeg;  // SOG below 0: not sent
    std::optional<double> HeadingDeg;
    int32_t Type;  // 1 class A, 18 class B
    double AgeSeconds;
    bool Own;
  };

  void AddShips() {
    TNavAISTargets& List = *FBoat->GetAISTargets();
    const TShip Ships[] = {
        // Crossing from starboard towards the boat's course: an alarm.
        {244123456, "NORDLICHT", 54.170, 10.160, 11, 255, 252, 1, 0, false},
        {211234560, "STENA CARRIER", 54.120, 10.040, 16, 70, 68, 1, 0, false},
        {235009870, "SEA BREEZE", 54.140, 10.100, 6, 50, std::nullopt, 18, 0, false},
        {219000321, "KIELER FOERDE", 54.185, 10.050, 0, 0, 120, 1, 0, false},
        {211998877, "", 54.110, 10.150, 8, 330, 335, 1, 0, false},
        {265432100, "BALTIC TRADER", 54.190, 10.120, 13, 200, 198, 1, 90, false},  // lost
        {211000777, "OWN SHIP", 54.152, 10.092, 6, 50, 45, 1, 0, true},
        {244770001, "WINDFLUEGEL", 54.132, 10.070, 5, 20, std::nullopt, 18, 0, false},
        {211550022, "PILOT 7", 54.165, 10.075, 18, 160, 165, 1, 0, false},
        {230011223, "AALAND", 54.112, 10.190, 9, 300, 302, 1, 0, false},
        // Its speed not sent: taken at rest, 0.3 NM ahead of the boat; its CPA marked uncertain.
        {211000015, "DRIFTER", 54.1552, 10.0985, -1, 0, std::nullopt, 1, 0, false},
    };
    for (const TShip& S : Ships) {
      TAISMessage M;
      M.Type = S.Type;
      M.MMSI = S.MMSI;
      M.OwnVessel = S.Own;
      M.Position = TGeoPoint{S.LatDeg * Deg, S.LonDeg * Deg};
      if (S.SOGKnots >= 0) M.SOG = S.SOGKnots * Knot;
      if (S.SOGKnots >= 0) M.COG = S.COGDeg * Deg;
      if (S.HeadingDeg) M.Heading = *S.HeadingDeg * Deg;
      if (S.Type == 1) M.NavStatus = S.SOGKnots != 0 ? 0 : 5;
      M.Name = S.Name;
      List.Add(M, Now - S.AgeSeconds * Second);
    }
    List.SetCPALimits(0.5 * 1852, 1200);
    List.Update(Now, TAISOwnShip{Boat, 6 * Knot, 50 * Deg});
  }

  bool SeenNear(const QImage& Image, double LatDeg, double LonDeg, const std::function<bool(QRgb)>& Test,
                int Reach = 3) const {
    TGeoPixel P;
    if (!FViewer->GetCalibration()->GeoToPixel({LatDeg * Deg, LonDeg * Deg}, P)) return false;
    for (int DY = -Reach; DY <= Reach; ++DY)
      for (int DX = -Reach; DX <= Reach; ++DX)
        if (Test(Image.pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY))) return true;
    return false;
  }
};

// The target colours; the test chart has none of them.
bool Red(QRgb C) { return C == 0xFFE01010u; }
bool Green(QRgb C) { return C == 0xFF009A3Eu; }
bool Grey(QRgb C) { return std::abs(qRed(C) - 0x80) < 24 && std::abs(qRed(C) - qGreen(C)) < 4 && qGreen(C) == qBlue(C); }

TEST_F(ViewerAIS, TenTargetsWithLabelsAndTheCPACircle) {
  FBoat->SetPosition(Boat.Latitude, Boat.Longitude);
  TNavDataState State = FBoat->GetNavData()->GetState();
  State.Velocity = {6 * Knot, 50 * Deg};
  State.HeadingTrue = 45 * Deg;
  FBoat->GetNavData()->SetState(State);
  AddShips();
  const TAISTarget* Danger = FBoat->GetAISTargets()->Find(244123456);
  ASSERT_NE(Danger, nullptr);
  ASSERT_TRUE(Danger->Dangerous);
  ASSERT_TRUE(FBoat->GetAISTargets()->Find(265432100)->Lost);
  const TAISTarget* Drifter = FBoat->GetAISTargets()->Find(211000015);
  ASSERT_NE(Drifter, nullptr);
  ASSERT_TRUE(Drifter->Dangerous);
  ASSERT_TRUE(Drifter->MotionUncertain);

  SetSources(FBoat.get());
  FViewer->SetGPSFixColor(0xFF202020);
  FViewer->SetGPSOptions(NavGPSShow | NavGPSVectors | NavGPSAISRing);
  FViewer->SetAISOptions(NavAISShow | NavAISNames | NavAISCPALabels | NavAISHideOwn);
  ShowChart();
  FViewer->ZoomAt(0.75, *FViewer->GetViewCenterPixel());
  RenderComplete();
  const QImage Image = FBuffer->GetImage().copy();
  ASSERT_TRUE(QDir().mkpath(TestBinPath(QStringLiteral("../pictures"))));
  ASSERT_TRUE(Image.save(TestBinPath(QStringLiteral("../pictures/viewer-ais.png"))));

  EXPECT_TRUE(SeenNear(Image, 54.170, 10.160, Red));
  EXPECT_TRUE(SeenNear(Image, 54.120, 10.040, Green));
  EXPECT_TRUE(SeenNear(Image, 54.190, 10.120, Grey));
  // The CPA circle: half a mile due north of the boat.
  EXPECT_TRUE(SeenNear(Image, 54.152 + 0.5 / 60, 10.092, Red, 2));
  // The own transponder's target is hidden: nothing of it beside the boat's own symbol.
  EXPECT_FALSE(SeenNear(Image, 54.152, 10.092, Green, 8));

  // Without the show bit nothing of them; with the range filter only the near ones.
  FViewer->SetAISOptions(NavAISNames | NavAISCPALabels);
  FViewer->Render(*FBuffer);
  EXPECT_FALSE(SeenNear(FBuffer->GetImage(), 54.120, 10.040, Green));
  EXPECT_FALSE(SeenNear(FBuffer->GetImage(), 54.170, 10.160, Red));
  FBoat->GetAISTargets()->SetRangeFilter(2 * 1852);
  FViewer->SetAISOptions(NavAISShow | NavAISRangeFilter | NavAISHideOwn);
  FViewer->Render(*FBuffer);
  EXPECT_FALSE(SeenNear(FBuffer->GetImage(), 54.120, 10.040, Green));  // 2.7 NM away
  EXPECT_TRUE(SeenNear(FBuffer->GetImage(), 54.140, 10.100, Green));   // 0.8 NM away
  // Without the own-vessel bit the own transponder's target shows round the boat.
  const QImage Hidden = FBuffer->GetImage().copy();
  FViewer->SetAISOptions(NavAISShow | NavAISRangeFilter);
  FViewer->Render(*FBuffer);
  const QImage Shown = FBuffer->GetImage();
  TGeoPixel P;
  ASSERT_TRUE(FViewer->GetCalibration()->GeoToPixel(Boat, P));
  int Changed = 0;
  for (int Y = int(P.Y) - 15; Y <= int(P.Y) + 15; ++Y)
    for (int X = int(P.X) - 15; X <= int(P.X) + 15; ++X) Changed += Hidden.pixel(X, Y) != Shown.pixel(X, Y);
  EXPECT_GT(Changed, 10);
}

TEST_F(ViewerAIS, ScaledOutlineOnceTheShipIsLargerThanItsSymbol) {
  FBoat->SetPosition(Boat.Latitude, Boat.Longitude);
  TAISMessage M;
  M.Type = 1;
  M.MMSI = 211234560;
  M.Position = TGeoPoint{54.150 * Deg, 10.100 * Deg};
  M.SOG = 0;
  M.Heading = 90 * Deg;
  M.Dimensions = std::array<double, 4>{250, 50, 20, 20};
  FBoat->GetAISTargets()->Add(M, Now);
  SetSources(FBoat.get());
  FViewer->SetGPSOptions(0);
  ShowChart();
  // About 2 m a pixel: the 300 m ship is 150 pixels long, its bow 125 pixels east.
  FViewer->SetPositionAtPixel(*M.Position, *FViewer->GetViewCenterPixel());
  FViewer->ZoomAt(10, *FViewer->GetViewCenterPixel());
  FViewer->SetAISOptions(NavAISShow);
  RenderComplete();
  EXPECT_FALSE(SeenNear(FBuffer->GetImage(), 54.150, 10.100 + 0.0030, Green, 1));
  FViewer->SetAISOptions(NavAISShow | NavAISScaled);
  FViewer->Render(*FBuffer);
  // 200 m east of the position, inside the hull.
  EXPECT_TRUE(SeenNear(FBuffer->GetImage(), 54.150, 10.100 + 0.0030, Green, 1));
}

// The resident memory of this process in bytes.
int64_t ResidentBytes() {
  QFile Status(QStringLiteral("/proc/self/statm"));
  if (!Status.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> Fields = Status.readAll().split(' ');
  return Fields.size() > 1 ? Fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// Two hundred targets under way, each reporting five times a second with a course over ground that
// wanders a little (a CPA a few metres different on every frame), for four minutes of frames:
// their CPA labels are made again only as often as their texts change (the TCPA's second, now and
// then a hundredth of a mile), not on every frame, and neither the label pictures the view keeps
// nor the process's memory grow once every target was drawn.
TEST_F(ViewerAIS, MovingTargetsKeepTheLabelMemoryFlat) {
  FBoat->SetPosition(Boat.Latitude, Boat.Longitude);
  SetSources(FBoat.get());
  FViewer->SetGPSOptions(0);
  FViewer->SetAISOptions(NavAISShow | NavAISNames | NavAISCPALabels);
  ShowChart();
  TNavAISTargets& List = *FBoat->GetAISTargets();
  constexpr int Count = 200, Frames = 1200, Warm = 100;
  constexpr double Step = 0.2;  // seconds between frames
  const auto Report = [&](int Frame) {
    const double T = Frame * Step;
    for (int I = 0; I < Count; ++I) {
      const double SOG = (5 + I % 11) * Knot, COG = (I * 37 % 360) * Deg;
      // A few metres of CPA from frame to frame: less than the text shows.
      const double Wander = ((I + Frame) * 7919 % 9 - 4) * 0.005 * Deg;
      TAISMessage M;
      M.Type = 1;
      M.MMSI = 211000000 + uint32_t(I);
      M.Position = TGeoPoint{(54.11 + 0.08 * (I * 31 % 100) / 100.0) * Deg + SOG * T * std::cos(COG) / 6371000,
                             (10.03 + 0.14 * (I * 57 % 100) / 100.0) * Deg +
                                 SOG * T * std::sin(COG) / (6371000 * std::cos(54.15 * Deg))};
      M.SOG = SOG;
      M.COG = COG + Wander;
      M.Heading = COG;
      M.NavStatus = 0;
      M.Name = "VESSEL " + std::to_string(I);
      List.Add(M, Now + T * Second);
    }
    List.Update(Now + T * Second, TAISOwnShip{Boat, 6 * Knot, 50 * Deg});
  };
  TViewerLabelStats AtWarm;
  int64_t ResidentAtWarm = 0;
  for (int Frame = 0; Frame < Frames; ++Frame) {
    Report(Frame);
    FViewer->Render(*FBuffer);
    if (Frame == Warm) {
      AtWarm = FViewer->GetLabelStats();
      ResidentAtWarm = ResidentBytes();
    }
  }
  const TViewerLabelStats AtEnd = FViewer->GetLabelStats();
  ASSERT_GT(AtWarm.Bytes, 0);
  // Label widths vary a little with their digits.
  EXPECT_LT(AtEnd.Bytes, AtWarm.Bytes * 5 / 4);
  // The address sanitizer keeps freed memory in quarantine: the process's memory says nothing there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  ResidentAtWarm = ResidentBytes();
#endif
#endif
  EXPECT_LT(ResidentBytes() - ResidentAtWarm, int64_t(16) << 20);
  // About one TCPA text a second for each target, where every frame would be five.
  const int64_t Seconds = int64_t((Frames - Warm) * Step);
  EXPECT_LT(AtEnd.AISLabelsMade - AtWarm.AISLabelsMade, Count * Seconds * 3 / 2);
  EXPECT_GT(AtEnd.AISLabelsMade - AtWarm.AISLabelsMade, Count * Seconds / 2);
}

}  // namespace
