#include <navigation/FraNavInfo.h>
#include <navigation/FrmNavEdit.h>

#include <core/AppReg.h>
#include <core/Harvex4Registry.h>
#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvNightColors.h>
#include <core/KvLibNavBoat.h>
#include <core/KvUtils.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "FraRouteTestSupport.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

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
  bool Black, Velocity;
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
  const TGPSCase Cases[] = {
      {"everything known",
       Known,
       &EnglishFormat(),
       {"50° 30' 00.0\" N", "001° 15' 00.0\" W", "270", "6.3", "12.5", "7", "11", "hdop 1.3"},
       true,
       true},
      {"the user's decimal comma",
       Known,
       &GermanFormat(),
       {"50° 30' 00.0\" N", "001° 15' 00.0\" W", "270", "6,3", "12.5", "7", "11", "hdop 1,3"},
       true,
       true},
      {"nothing known",
       Unknown,
       &EnglishFormat(),
       {"- --- °  --.---'", "- --- °  --.---'", "---", "---", "150", "---", "---", "hdop ---"},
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
    EXPECT_EQ(T.VelocityAvailable, C.Velocity);
  }
}

struct TWindCase {
  const char* Name;
  TWindValues Values;
  // Port, port tack, starboard, wind, from
  std::array<const char*, 5> Texts;
  bool FromTypeEnabled;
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
  TWindValues AbsNone = Rel;
  AbsNone.WindAbs = true;
  const TWindCase Cases[] = {
      {"relative, 10° to starboard", Rel, {"---", "45°", "---", "12.3", "10"}, false},
      {"relative, 10° to port", RelPort, {"---", "45°", "---", "12.3", "-10"}, false},
      {"true wind with laylines", Abs, {"350", "45°", "100", "8.0", "180"}, true},
      {"true wind unknown", AbsNone, {"---", "45°", "---", "---", "---"}, false},
  };
  for (const TWindCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TWindTexts T = WindTexts(C.Values);
    const std::array<QString, 5> Got = {T.Port, T.PortTack, T.Starboard, T.Wind, T.WindFrom};
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], QString::fromUtf8(C.Texts[I])) << "column " << I;
    EXPECT_EQ(T.FromTypeEnabled, C.FromTypeEnabled);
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
