#include <navigation/FraNavInfo.h>
#include <navigation/FrmNavEdit.h>

#include <core/AppReg.h>
#include <core/Harvex4Registry.h>
#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvNightColors.h>
#include <core/KvLibNavBoat.h>
#include <core/KvUtils.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "FraRouteTestSupport.h"
#include "support/ReceiverLogs.h"
#include "support/WidgetPictures.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180;


TGPSStatusValues Units(TGPSStatusValues V) {
  V.LargeUnit = UnitNauticalMile;
  V.SmallUnit = UnitMetre;
  V.SpeedUnit = UnitKnot;
  return V;
}

struct TGPSCase {
  const char* Name;
  TGPSStatusValues Values;
  const TFormatSettings* Locale;
  // Lat, Lon, COG, SOG, DOG, in use, in view, HDOP
  std::array<const char*, 8> Texts;
  bool Black, COG, SOG;
};

TEST(GPSStatusTexts, NavigationValuesTable) {
  TGPSStatusValues Known = Units({});
  Known.FixKind = 2;
  Known.Position = TGeoPoint{50.5 * Deg, -1.25 * Deg};
  Known.COG = -Pi / 2;
  Known.SOG = 1852.0 / 3600 * 6.25;
  Known.DOG = 1852 * 12.5;
  Known.InUse = 7;
  Known.InView = 11;
  Known.HDOP = 1.25;
  TGPSStatusValues Unknown = Units({});
  Unknown.DOG = 150;
  // At anchor: many receivers give the speed and leave the course out.
  TGPSStatusValues NoCourse = Known;
  NoCourse.COG.reset();
  NoCourse.SOG = 1852.0 / 3600 * 0.1;
  const TGPSCase Cases[] = {
      {"everything known",
       Known,
       &EnglishFormat(),
       {"50° 30' 00.0\" N", "001° 15' 00.0\" W", "270", "6.3", "12.5", "7", "11", "hdop 1.3"},
       true,
       true,
       true},
      {"the user's decimal comma",
       Known,
       &GermanFormat(),
       {"50° 30' 00.0\" N", "001° 15' 00.0\" W", "270", "6,3", "12.5", "7", "11", "hdop 1,3"},
       true,
       true,
       true},
      {"a speed without a course",
       NoCourse,
       &EnglishFormat(),
       {"50° 30' 00.0\" N", "001° 15' 00.0\" W", "---", "0.1", "12.5", "7", "11", "hdop 1.3"},
       true,
       false,
       true},
      {"nothing known",
       Unknown,
       &EnglishFormat(),
       {"- --- °  --.---'", "- --- °  --.---'", "---", "---", "150", "---", "---", "hdop ---"},
       false,
       false,
       false},
  };
  for (const TGPSCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TGPSStatusTexts T = GPSStatusTexts(C.Values, *C.Locale);
    const std::array<QString, 8> Got = {T.Lat, T.Lon, T.COG, T.SOG, T.DOG, T.InUse, T.InView, T.HDOP};
    for (size_t I = 0; I < Got.size(); ++I)
      EXPECT_EQ(Got[I].trimmed(), QString::fromUtf8(C.Texts[I])) << "column " << I << ": " << qPrintable(Got[I]);
    EXPECT_EQ(T.PositionBlack, C.Black);
    EXPECT_EQ(T.COGAvailable, C.COG);
    EXPECT_EQ(T.SOGAvailable, C.SOG);
  }
}

struct TWindCase {
  const char* Name;
  TWindValues Values;
  // Port, port tack, starboard, wind, from
  std::array<const char*, 5> Texts;
  bool FromTypeEnabled;
  bool ShowsAbs;
};

TEST(WindTexts, AlwaysWithAPointAndRelativeWindOffTheBow) {
  TWindValues Rel;
  Rel.SpeedUnit = UnitKnot;
  Rel.HeadingTrue = 200 * Deg;
  // Air moving towards 30° (heading 200° + 190°): it comes from 10° to starboard of the bow.
  Rel.WindRelative = TNavVector{1852.0 / 3600 * 12.25, 30 * Deg};
  Rel.TackPort = 45 * Deg;
  Rel.TackStarboard = 400 * Deg;
  TWindValues RelPort = Rel;
  RelPort.WindRelative = TNavVector{1852.0 / 3600 * 12.25, 10 * Deg};  // from 350° off the bow: -10
  TWindValues Abs = Rel;
  Abs.WindAbs = true;
  Abs.WindTrue = TNavVector{1852.0 / 3600 * 8.0, 0};  // blowing north: from the south
  Abs.LaylinePort = -10 * Deg;
  Abs.LaylineStarboard = 100 * Deg;
  // True wind chosen, but no speed is known to make it of the measured apparent wind: that is
  // shown meanwhile, as such.
  TWindValues AbsNone = Rel;
  AbsNone.WindAbs = true;
  TWindValues AbsNothing = AbsNone;
  AbsNothing.WindRelative.reset();
  const TWindCase Cases[] = {
      {"relative, 10° to starboard", Rel, {"---", "45°", "---", "12.3", "10"}, false, false},
      {"relative, 10° to port", RelPort, {"---", "45°", "---", "12.3", "-10"}, false, false},
      {"true wind with laylines", Abs, {"350", "45°", "100", "8.0", "180"}, true, true},
      {"true wind unknown, apparent wind measured", AbsNone, {"---", "45°", "---", "12.3", "10"}, false, false},
      {"no wind known", AbsNothing, {"---", "45°", "---", "---", "---"}, false, true},
  };
  for (const TWindCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TWindTexts T = WindTexts(C.Values);
    const std::array<QString, 5> Got = {T.Port, T.PortTack, T.Starboard, T.Wind, T.WindFrom};
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], QString::fromUtf8(C.Texts[I])) << "column " << I;
    EXPECT_EQ(T.FromTypeEnabled, C.FromTypeEnabled);
    EXPECT_EQ(T.ShowsAbs, C.ShowsAbs);
    EXPECT_EQ(T.StarboardTack, QStringLiteral("400°")) << "the tack angle is not reduced";
  }
}

class TFrameNavCurrentTest : public TNavPanelTest {
 protected:
  std::unique_ptr<TFrameNavCurrent> Make() {
    auto F = std::make_unique<TFrameNavCurrent>(nullptr, *FEnv);
    F->OnChange = [this](QObject*) { ++FChanges; };
    F->resize(300, F->height());
    return F;
  }
  bool Stored(const char* Name, bool Default) const {
    return AppRegReadBoolDef(GetAppReg(), 1, QStringLiteral("Desktop\\FloatWindowNavCurrent"),
                             QString::fromLatin1(Name), Default);
  }
  int FChanges = 0;
};

TEST_F(TFrameNavCurrentTest, WithoutAFixThePositionIsRedAndTheBlocksKeepTheirHeights) {
  auto F = Make();
  EXPECT_EQ(F->GPSStatus->LabelPOSLat->text(), QStringLiteral("- --- °  --.---'"));
  EXPECT_EQ(F->GPSStatus->LabelPOSLat->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(F->GPSStatus->FixImage(), 0);
  EXPECT_EQ(F->GPSStatus->LabelSOGValue->text() == QStringLiteral("---"), !FEnv->Boat->HasData(NavDataVelocity));
  EXPECT_EQ(F->GPSStatus->LabelSatStatusHDOP->text(), QStringLiteral("hdop ---"));
  EXPECT_EQ(F->Wind->ButtonWINDFromType->isEnabled(), FEnv->Boat->HasData(NavDataWindTrue));
  EXPECT_TRUE(F->GPSStatus->GPSStatusVisible());
  EXPECT_FALSE(F->Wind->WindVisible());
  EXPECT_EQ(F->Wind->height(), F->Wind->PanelWindStatusHeader->sizeHint().height() + 1);
  EXPECT_TRUE(F->PanelDetail3->isHidden());
  EXPECT_TRUE(F->PanelDetail4Header->isHidden());

  const int Before = F->height();
  F->Wind->ButtonWindDown->click();
  EXPECT_GT(F->height(), Before);
  EXPECT_TRUE(Stored("WindVisible", false));
  F->GPSStatus->ButtonGPSStatusUp->click();
  EXPECT_FALSE(Stored("GPSStatusVisible", true));
  EXPECT_EQ(F->GPSStatus->height(), F->GPSStatus->PanelGPSStatusHeader->sizeHint().height());
  F->Wind->ButtonWINDFromType->setEnabled(true);
  F->Wind->ButtonWINDFromType->click();
  EXPECT_TRUE(Stored("WindAbs", false));
  EXPECT_EQ(F->Wind->ButtonWINDFromType->text(), QStringLiteral("abs"));

  auto Again = Make();
  EXPECT_FALSE(Again->GPSStatus->GPSStatusVisible());
  EXPECT_TRUE(Again->Wind->WindVisible());
  EXPECT_TRUE(Again->Wind->WindAbs());
}

TEST_F(TFrameNavCurrentTest, TheSimulatorsFixAndSpeedAreShown) {
  auto F = Make();
  StartSimulator();
  Ticks(5);
  F->RefreshValues();
  EXPECT_NE(F->GPSStatus->LabelPOSLat->text(), QStringLiteral("- --- °  --.---'"));
  EXPECT_NE(F->GPSStatus->LabelSOGValue->text(), QStringLiteral("---"));
}

TEST_F(TFrameNavCurrentTest, TheWindEditStoresOnlyTheModeForAnotherSource) {
  auto F = Make();
  INavData* Data = FEnv->Boat->GetNavData();
  Data->SetWindTrue({5.0, 1.0});
  const TNavVector Before = Data->GetWindTrue();
  F->Wind->SetWindAbs(true);
  F->Wind->EditWind = [](const QString& Caption, float& Angle, float& Speed, int32_t, int32_t& Source) {
    EXPECT_EQ(Caption, QStringLiteral("WIND"));
    EXPECT_NEAR(Angle, 1.0 + Pi, 1e-5) << "shown as where it comes from";
    Angle = 0.5f;
    Speed = 9.0f;
    Source = NavInputWindGRIB;
    return true;
  };
  F->Wind->ButtonWINDClick();
  EXPECT_EQ(FEnv->Boat->GetInputModeWind(), NavInputWindGRIB);
  EXPECT_EQ(Data->GetWindTrue(), Before);
  EXPECT_EQ(FChanges, 1);

  F->Wind->EditWind = [](const QString&, float& Angle, float& Speed, int32_t, int32_t& Source) {
    Angle = static_cast<float>(Pi);  // from the north: blowing south
    Speed = 9.0f;
    Source = NavInputWindManual;
    return true;
  };
  F->Wind->ButtonWINDClick();
  EXPECT_EQ(FEnv->Boat->GetInputModeWind(), NavInputWindManual);
  EXPECT_NEAR(Data->GetWindTrue().Speed, 9.0, 1e-5);
  EXPECT_NEAR(std::remainder(Data->GetWindTrue().Direction, 2 * Pi), 0, 1e-5);
}

// The last session's wind comes back as the start restores the boat: its laylines are no course the
// boat can sail by now, with no receiver, until a wind of this session is known.
TEST_F(TFrameNavCurrentTest, RestoredLaylinesAreShownAsUnknown) {
  TBoatState Stored = ReadBoatState();
  Stored.WindAbsL = 6;
  Stored.WindAbsA = 1.0;
  WriteBoatState(Stored);
  ApplyBoatState(FEnv->Boat.get(), ReadBoatState());
  auto F = Make();
  F->Wind->SetWindAbs(true);
  F->RefreshValues();
  EXPECT_EQ(F->Wind->LabelPORTValue->text(), QStringLiteral("---"));
  EXPECT_EQ(F->Wind->LabelSTBDValue->text(), QStringLiteral("---"));
  EXPECT_EQ(F->Wind->LabelPORTValue->palette().color(QPalette::WindowText), TColorToQColor(NavPanelColor2()))
      << "drawn as not available";
  EXPECT_EQ(F->Wind->LabelWINDValue->text(), QStringLiteral("11.7")) << "the wind itself is the stored setting";

  // The wind the sailor sets now gives laylines again.
  FEnv->Boat->GetNavData()->SetWindTrue({6, 1.0});
  F->RefreshValues();
  EXPECT_NE(F->Wind->LabelPORTValue->text(), QStringLiteral("---"));
  EXPECT_NE(F->Wind->LabelSTBDValue->text(), QStringLiteral("---"));
}

// A wind sensor on a boat that loses its fix, as receivers write it: RMC V that still carries a
// speed, GGA quality 0, a VTG of mode A. The apparent wind the sensor measures stays shown; the
// true wind is made of the speed through the water where the boat has a log, and is unknown where
// it has none, never of the speed over ground the loss ended. Without a true wind the abs/rel
// button is disabled and the apparent wind is shown meanwhile.
TEST_F(TFrameNavCurrentTest, AfterALostFixTheTrueWindNeedsASpeedThatIsKnown) {
  struct Case {
    const char* Name;
    bool Log;
    // The wind panel after the loss with the true wind chosen: wind, from, button caption.
    std::array<const char*, 3> AfterLoss;
    bool FromTypeEnabled;
  };
  const Case Cases[] = {
      {"log and compass: through the water", true, {"5.0", "90", "abs"}, true},
      {"no log: the apparent wind", false, {"10.0", "0", "rel"}, false},
  };
  // Heading east at 6 kn over the ground (5 kn through the water) with 10 kn of apparent wind on
  // the bow: 4 kn of true wind from the east over the ground, 5 kn through the water. Without a
  // compass the course is the bow's once the fixes show the boat making way (30 m, 10 s).
  TPassageSentences East;
  East.From = {(52 + 22.2 / 60) * Deg, (4 + 53.4 / 60) * Deg};
  East.CourseDeg = 90;
  East.Knots = 6;
  East.StartSeconds = 10 * 3600 + 15 * 60;
  const std::vector<std::string> Lost = {"GPRMC,101501.00,V,5222.2000,N,00453.4000,E,6.0,90.0,150624,1.2,E,A",
                                         "GPGGA,101501.00,,,,,0,00,99.99,,,,,,", "GPVTG,90.0,T,88.8,M,6.0,N,11.1,K,A"};
  const std::vector<std::string> Log = {"HCHDT,90.0,T", "VWVHW,90.0,T,88.8,M,5.0,N,9.3,K"};
  const char* Wind = "IIMWV,0.0,R,10.0,N,A";
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
    TNMEADecoder Decoder;
    const auto Send = [&](std::vector<std::string> Bodies) {
      if (C.Log) Bodies.insert(Bodies.end(), Log.begin(), Log.end());
      Bodies.push_back(Wind);
      for (const std::string& Body : Bodies) {
        TNavMsgReading R;
        ASSERT_EQ(Decoder.Decode(NMEAMakeSentence(Body), R), TNMEAResult::Decoded) << Body;
        FEnv->Boat->GetDataListener()->NavMsgDataReceived(R);
      }
    };
    int Second = 0;
    const auto Sail = [&](int Seconds) {
      for (int I = 0; I < Seconds; ++I) {
        Send(East.At(Second++));
        Ticks(1);
      }
    };
    auto F = Make();
    F->Wind->ButtonWindDown->click();
    F->Wind->SetWindAbs(false);
    const TFrameNavWind& W = *F->Wind;
    // What the wind block shows: wind, from, button caption.
    const auto Shown = [&] {
      F->RefreshValues();
      return std::array<std::string, 3>{W.LabelWINDValue->text().toStdString(), W.LabelWINDFromValue->text().toStdString(),
                                        W.ButtonWINDFromType->text().toStdString()};
    };
    const auto Is = [](const std::array<const char*, 3>& Texts) {
      return std::array<std::string, 3>{Texts[0], Texts[1], Texts[2]};
    };

    Sail(15);
    EXPECT_EQ(Shown(), Is({"10.0", "0", "rel"}));
    ASSERT_TRUE(W.ButtonWINDFromType->isEnabled());
    W.ButtonWINDFromType->click();
    EXPECT_EQ(Shown(), Is({"4.0", "90", "abs"})) << "over the ground with the fix";
    EXPECT_NE(W.LabelPORTValue->text(), QStringLiteral("---"));

    Send(Lost);
    EXPECT_EQ(Shown(), Is(C.AfterLoss));
    EXPECT_EQ(F->GPSStatus->LabelSOGValue->text(), QStringLiteral("---"));
    EXPECT_EQ(W.ButtonWINDFromType->isEnabled(), C.FromTypeEnabled);
    EXPECT_EQ(W.LabelPORTValue->text() != QStringLiteral("---"), C.FromTypeEnabled);
    // The button: to the apparent wind and back where there is a true one; nothing where there is none.
    W.ButtonWINDFromType->click();
    EXPECT_EQ(Shown(), Is(C.FromTypeEnabled ? std::array<const char*, 3>{"10.0", "0", "rel"} : C.AfterLoss));
    if (C.FromTypeEnabled) W.ButtonWINDFromType->click();
    EXPECT_EQ(Shown(), Is(C.AfterLoss));
    EXPECT_TRUE(W.WindAbs()) << "the sailor's choice stays";
    if (!C.Log) {
      SaveWindowPictures(QStringLiteral("FraNavWind-fix-lost"), 3, [this] {
        auto Panel = Make();
        Panel->Wind->SetWindVisible(true);
        Panel->RefreshValues();
        return Panel;
      });
    } else {
      SaveWidgetPicture(*F, QStringLiteral("FraNavWind-fix-lost-log"));
    }

    // The fix is back where the boat sailed on: the true wind over the ground again, at once.
    Second += 2;
    Sail(1);
    EXPECT_EQ(Shown(), Is({"4.0", "90", "abs"}));
    EXPECT_TRUE(W.ButtonWINDFromType->isEnabled());
    FEnv->Boat->CloseCommunication();
  }
}

// A u-blox receiver at anchor gives its speed without a course ("$GNRMC,...,0.025,,...",
// "$GNVTG,,T,,M,0.025,N,..."); with a compass and a wind sensor the panel shows that speed, no
// course, and the true wind with its laylines; the abs/rel button works.
TEST_F(TFrameNavCurrentTest, AtAnchorASpeedWithoutACourseGivesTheTrueWind) {
  ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
  TNMEADecoder Decoder;
  const auto Send = [&] {
    for (const char* Body : {"GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,A,V",
                             "GNVTG,,T,,M,0.025,N,0.045,K,A",
                             "GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,", "HCHDT,200.0,T",
                             "WIMWV,30.0,R,12.0,N,A"}) {
      TNavMsgReading R;
      ASSERT_EQ(Decoder.Decode(NMEAMakeSentence(Body), R), TNMEAResult::Decoded) << Body;
      FEnv->Boat->GetDataListener()->NavMsgDataReceived(R);
    }
  };
  Send();
  auto F = Make();
  F->Wind->ButtonWindDown->click();
  F->Wind->SetWindAbs(false);
  F->RefreshValues();
  const TFrameNavWind& W = *F->Wind;
  const TFrameNavGPSStatus& G = *F->GPSStatus;
  EXPECT_EQ(G.LabelSOGValue->text(), QStringLiteral("0.0"));
  EXPECT_EQ(G.LabelCOGValue->text(), QStringLiteral("---"));
  ASSERT_TRUE(W.ButtonWINDFromType->isEnabled());
  EXPECT_EQ(W.LabelWINDValue->text(), QStringLiteral("12.0"));
  EXPECT_EQ(W.LabelWINDFromValue->text(), QStringLiteral("30"));
  W.ButtonWINDFromType->click();
  // 0.025 kn ahead: 11.98 kn of true wind 30.06° off the bow, from 230°; close-hauled at 45°.
  EXPECT_EQ(W.ButtonWINDFromType->text(), QStringLiteral("abs"));
  EXPECT_EQ(W.LabelWINDValue->text(), QStringLiteral("12.0"));
  EXPECT_EQ(W.LabelWINDFromValue->text(), QStringLiteral("230"));
  EXPECT_EQ(W.LabelPORTValue->text(), QStringLiteral("275"));
  EXPECT_EQ(W.LabelSTBDValue->text(), QStringLiteral("185"));
  SaveWindowPictures(QStringLiteral("FraNavInfo-speed-without-course"), 3, [this] {
    auto Panel = Make();
    Panel->Wind->SetWindVisible(true);
    Panel->RefreshValues();
    return Panel;
  });
  FEnv->Boat->CloseCommunication();
}

// A receiver and a wind sensor at anchor, as many small boats have them: the receiver gives a
// speed without a course, and where the bow points is known only from a compass that speaks. Without
// one, or once it fell silent, the panel shows the apparent wind as measured, the abs/rel button is
// disabled, no laylines are drawn and the logbook records no true wind; with one, the true wind.
TEST_F(TFrameNavCurrentTest, AtAnchorTheTrueWindNeedsACompass) {
  struct Case {
    const char* Name;
    // A compass on 200° for the first 3 s; for the whole time when it stays.
    bool Compass, CompassStays;
    // Wind, from, button caption, port and starboard laylines, with the true wind chosen.
    std::array<const char*, 5> Shown;
    bool TrueKnown;
  };
  const Case Cases[] = {
      {"no compass", false, false, {"12.0", "30", "rel", "---", "---"}, false},
      {"a compass that timed out", true, false, {"12.0", "30", "rel", "---", "---"}, false},
      {"a compass", true, true, {"12.0", "230", "abs", "275", "185"}, true},
  };
  QTemporaryDir Logbooks;
  ASSERT_TRUE(Logbooks.isValid());
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    IKvError* E = nullptr;
    TKvPtr<INavLogbook> Logbook(NavLogbookCreate(Logbooks.path().toStdString(), FStartUTC, 0, nullptr, E));
    ASSERT_TRUE(Logbook) << KvErrorToStr(E).toStdString();
    Logbook->SetAutoInterval(60);
    FEnv->Boat->SetLogbook(Logbook.get());
    FEnv->Boat->StartLogging(false);
    ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
    TNMEADecoder Decoder;
    const auto Second = [&](bool Compass) {
      std::vector<const char*> Bodies = {"GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,A,V",
                                         "GNVTG,,T,,M,0.025,N,0.045,K,A",
                                         "GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,"};
      if (Compass) Bodies.push_back("HCHDT,200.0,T");
      Bodies.push_back("WIMWV,30.0,R,12.0,N,A");
      for (const char* Body : Bodies) {
        TNavMsgReading R;
        ASSERT_EQ(Decoder.Decode(NMEAMakeSentence(Body), R), TNMEAResult::Decoded) << Body;
        FEnv->Boat->GetDataListener()->NavMsgDataReceived(R);
      }
      Ticks(1);
    };
    for (int I = 0; I < 3; ++I) Second(C.Compass);
    for (int I = 0; I < 12; ++I) Second(C.CompassStays);

    auto F = Make();
    F->Wind->ButtonWindDown->click();
    F->Wind->SetWindAbs(true);
    F->RefreshValues();
    const TFrameNavWind& W = *F->Wind;
    EXPECT_EQ(F->GPSStatus->LabelSOGValue->text(), QStringLiteral("0.0"));
    EXPECT_EQ(F->GPSStatus->LabelCOGValue->text(), QStringLiteral("---"));
    const std::array<QString, 5> Shown = {W.LabelWINDValue->text(), W.LabelWINDFromValue->text(),
                                          W.ButtonWINDFromType->text(), W.LabelPORTValue->text(),
                                          W.LabelSTBDValue->text()};
    for (size_t I = 0; I < Shown.size(); ++I) EXPECT_EQ(Shown[I].toStdString(), C.Shown[I]) << "column " << I;
    EXPECT_EQ(W.ButtonWINDFromType->isEnabled(), C.TrueKnown);
    if (!C.Compass) {
      SaveWindowPictures(QStringLiteral("FraNavWind-at-anchor-without-compass"), 3, [this] {
        auto Panel = Make();
        Panel->Wind->SetWindVisible(true);
        Panel->Wind->SetWindAbs(true);
        Panel->RefreshValues();
        return Panel;
      });
    }

    // A minute on, the logbook's entries of the time: the apparent wind, the true one only where
    // it is known.
    const int32_t Before = Logbook->GetEntryCount();
    for (int I = 0; I < 61; ++I) Second(C.CompassStays);
    ASSERT_GT(Logbook->GetEntryCount(), Before);
    const INavLogbookEntry* Entry = Logbook->GetEntry(Logbook->GetEntryCount() - 1);
    EXPECT_TRUE(Entry->HasWindRel());
    EXPECT_EQ(Entry->HasWindAbs(), C.TrueKnown);
    if (C.TrueKnown) {
      EXPECT_NEAR(Entry->GetWindAbsDir() / Deg, 230, 0.5);
    }
    FEnv->Boat->SetLogbook(nullptr);
    FEnv->Boat->CloseCommunication();
    Ticks(1);
  }
}

// gpsd's logs of receivers at rest, as they report their positions' noise (speeds of up to 5 kn with
// courses round the compass, or one course held), a wind sensor's 12 kn 30° off the starboard bow
// after every cycle, the true wind chosen in the panel and a logbook logging every 5 s. Without a
// compass, at every tick the panel shows the apparent wind as measured with "rel", the abs/rel
// button disabled and no laylines, and no logbook entry has a true wind; the receiver's speed and
// course stay shown as it gives them. With a compass on 200° the true wind is shown, with its
// laylines and the button, and logged, at every tick with a speed.
TEST_F(TFrameNavCurrentTest, ReceiversAtRestShowTheTrueWindOnlyWithACompass) {
  const char* Logs[] = {"haicom-305N.log", "iTrek.log", "bu353s4.log", "nokia-ld-4w.log"};
  QTemporaryDir Logbooks;
  ASSERT_TRUE(Logbooks.isValid());
  for (const char* Log : Logs) {
    for (const bool Compass : {false, true}) {
      SCOPED_TRACE(std::string(Log) + (Compass ? " with a compass" : " without a compass"));
      IKvError* E = nullptr;
      TKvPtr<INavLogbook> Logbook(NavLogbookCreate(Logbooks.path().toStdString(), FStartUTC, 0, nullptr, E));
      ASSERT_TRUE(Logbook) << KvErrorToStr(E).toStdString();
      Logbook->SetAutoInterval(5);
      FEnv->Boat->SetLogbook(Logbook.get());
      FEnv->Boat->StartLogging(false);
      ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
      auto F = Make();
      F->Wind->ButtonWindDown->click();
      F->Wind->SetWindAbs(true);
      const TFrameNavWind& W = *F->Wind;
      const TFrameNavGPSStatus& G = *F->GPSStatus;
      TNMEADecoder Decoder;
      int Ticks = 0, Noise = 0, Shown = 0;
      for (const TReceiverCycle& Cycle : ReceiverCyclesWithWind(Log, Compass)) {
        for (const std::string& Sentence : Cycle.Sentences) {
          TNavMsgReading R;
          if (Decoder.Decode(Sentence, R) == TNMEAResult::Decoded) FEnv->Boat->GetDataListener()->NavMsgDataReceived(R);
        }
        this->Ticks(1, Cycle.Seconds);
        ++Ticks;
        F->RefreshValues();
        const bool Speed = FEnv->Boat->HasData(NavDataSpeed);
        const bool Course = FEnv->Boat->HasData(NavDataVelocity);
        const INavData* Data = FEnv->Boat->GetNavData();
        // The receiver's own speed and course, as it gives them.
        EXPECT_EQ(G.LabelSOGValue->text() == QStringLiteral("---"), !Speed) << "tick " << Ticks;
        EXPECT_EQ(G.LabelCOGValue->text() == QStringLiteral("---"), !Course) << "tick " << Ticks;
        if (Course) {
          EXPECT_LE(std::abs(std::remainder(G.LabelCOGValue->text().toDouble() - Data->GetCOG() / Deg, 360.0)), 0.5);
          Noise += Data->GetSOG() >= 0.1;
        }
        const bool True = Compass && Speed;
        Shown += True;
        EXPECT_EQ(W.ButtonWINDFromType->isEnabled(), True) << "tick " << Ticks;
        EXPECT_EQ(W.ButtonWINDFromType->text(), True ? QStringLiteral("abs") : QStringLiteral("rel"));
        EXPECT_EQ(W.LabelPORTValue->text() == QStringLiteral("---"), !True);
        EXPECT_EQ(W.LabelSTBDValue->text() == QStringLiteral("---"), !True);
        if (!True) {
          EXPECT_EQ(W.LabelWINDValue->text(), QStringLiteral("12.0")) << "the apparent wind as measured";
          EXPECT_EQ(W.LabelWINDFromValue->text(), QStringLiteral("30"));
        }
      }
      EXPECT_GT(Noise, 0) << "the receiver gives noise speeds and courses";
      if (Compass) {
        EXPECT_GT(Shown, Ticks / 2);
      }
      ASSERT_GT(Logbook->GetEntryCount(), 1);
      for (int32_t I = 0; I < Logbook->GetEntryCount(); ++I) {
        const INavLogbookEntry* Entry = Logbook->GetEntry(I);
        EXPECT_TRUE(Entry->HasWindRel()) << "entry " << I;
        if (!Compass) {
          EXPECT_FALSE(Entry->HasWindAbs()) << "entry " << I;
        }
      }
      FEnv->Boat->SetLogbook(nullptr);
      FEnv->Boat->CloseCommunication();
      this->Ticks(1);
    }
  }
}

TEST_F(TFrameNavCurrentTest, TheDistanceOverGroundEditSetsTheBoats) {
  auto F = Make();
  F->GPSStatus->EditValues = [](const QString& Caption, float&, float&, float& Distance, int32_t, int32_t,
                                uint8_t Flags) {
    EXPECT_EQ(Caption, QStringLiteral("DOG"));
    EXPECT_EQ(Flags, NavEditDistance);
    Distance = 1852;
    return true;
  };
  F->GPSStatus->ButtonDOGClick();
  EXPECT_DOUBLE_EQ(FEnv->Boat->GetDOG(), 1852);
  EXPECT_EQ(FChanges, 1);
}

}  // namespace
