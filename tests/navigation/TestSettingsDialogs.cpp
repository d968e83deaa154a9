/*
 * Tests the navigation settings dialogs (ship, locale, track, simulator, route defaults) and the
 * vessel shape to A..D conversion. Except the pure conversion test, each test gets a fresh
 * environment from the fixture, sets its state, opens a form on it, edits widgets, then calls
 * accept or reject and reads back the environment, the registry or the raw store. Accept is
 * expected to write the form's parsed values into the environment; reject must leave the store's
 * bytes alone. Teardown restores language 1 because some tests switch it globally.
 */
#include <navigation/FrmDefaultSettings.h>
#include <navigation/FrmSettingsLocale.h>
#include <navigation/FrmSettingsShip.h>
#include <navigation/SettingsDialogKit.h>

#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/registry/KvApplication.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/routes/KvPolarDiagram.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture building a new THarvex4NavEnv per test on the user data folder, with only UserFolder set
// in the params.
class SettingsDialogs : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
  }
  // The environment is released before the language is reset to 1 and the base teardown runs, so a
  // language chosen by one test never reaches the next.
  void TearDown() override {
    FEnv.reset();
    SetCurrentLanguage(1);
    TKvLibTest::TearDown();
  }
  // Returns the whole settings store under FHome as bytes; an empty result fails the test, since
  // two empty snapshots would compare equal and prove nothing.
  QByteArray StoreBytes() const {
    QByteArray All = SettingsStoreBytes(FHome);
    EXPECT_FALSE(All.isEmpty()) << "the store was found";
    return All;
  }
  // Sets the four units the forms use to format shown values and to parse typed ones.
  void SetUnits(int32_t Depth, int32_t Large, int32_t Small, int32_t Speed) {
    FEnv->SetDepthUnit(Depth);
    FEnv->SetDistanceLargeUnit(Large);
    FEnv->SetDistanceSmallUnit(Small);
    FEnv->SetSpeedUnit(Speed);
  }
  std::unique_ptr<THarvex4NavEnv> FEnv;
};

// ---- Ship ----

TEST(VesselDimensions, LengthBeamAndReceiverBothWays) {
  // In these cases A = Length - X, B = X, C = Beam/2 + Y, D = Beam/2 - Y; e.g. 12, 4, 5, 0.5 gives
  // 7, 5, 2.5, 1.5.
  struct Case {
    const char* Name;
    TVesselShape Shape;
    TVesselDimensions Dims;
  } Cases[] = {
      {"starboard of centre", {12, 4, 5, 0.5}, {7, 5, 2.5, 1.5}},
      {"on the centre line at the stern", {9.5, 3, 0, 0}, {9.5, 0, 1.5, 1.5}},
      {"beyond half the beam gives a negative D", {10, 2, 4, 1.5}, {6, 4, 2.5, -0.5}},
  };
  // Each case goes shape to A..D and back, so the two functions must stay inverse, the negative D
  // of the third case included.
  for (const Case& C : Cases) {
    const TVesselDimensions D = VesselDimensionsOf(C.Shape);
    EXPECT_DOUBLE_EQ(D.A, C.Dims.A) << C.Name;
    EXPECT_DOUBLE_EQ(D.B, C.Dims.B) << C.Name;
    EXPECT_DOUBLE_EQ(D.C, C.Dims.C) << C.Name;
    EXPECT_DOUBLE_EQ(D.D, C.Dims.D) << C.Name;
    const TVesselShape S = VesselShapeOf(C.Dims);
    EXPECT_DOUBLE_EQ(S.Length, C.Shape.Length) << C.Name;
    EXPECT_DOUBLE_EQ(S.Beam, C.Shape.Beam) << C.Name;
    EXPECT_DOUBLE_EQ(S.X, C.Shape.X) << C.Name;
    EXPECT_DOUBLE_EQ(S.Y, C.Shape.Y) << C.Name;
  }
}

// Same numbers as the first VesselDimensions case, typed into the form with metre units, so accept
// must store A..D as 7, 5, 2.5, 1.5.
TEST_F(SettingsDialogs, ShipTypedDimensionsReachTheEnvironmentAsAToD) {
  SetUnits(UnitMetre, UnitNauticalMile, UnitMetre, UnitKnot);
  TFormSettingsShip Form(*FEnv);
  Form.EditDimensionLength->setText(QStringLiteral("12"));
  Form.EditDimensionBeam->setText(QStringLiteral("4"));
  Form.EditDimensionX->setText(QStringLiteral("5"));
  Form.EditDimensionY->setText(QStringLiteral("0.5"));
  Form.accept();
  EXPECT_DOUBLE_EQ(FEnv->OwnVesselDimensionA, 7);
  EXPECT_DOUBLE_EQ(FEnv->OwnVesselDimensionB, 5);
  EXPECT_DOUBLE_EQ(FEnv->OwnVesselDimensionC, 2.5);
  EXPECT_DOUBLE_EQ(FEnv->OwnVesselDimensionD, 1.5);

  // A second form reads the dimensions back from the environment and shows them with two decimals.
  TFormSettingsShip Again(*FEnv);
  EXPECT_EQ(Again.EditDimensionLength->text(), QStringLiteral("12.00"));
  EXPECT_EQ(Again.EditDimensionBeam->text(), QStringLiteral("4.00"));
  EXPECT_EQ(Again.EditDimensionX->text(), QStringLiteral("5.00"));
  EXPECT_EQ(Again.EditDimensionY->text(), QStringLiteral("0.50"));
}

TEST_F(SettingsDialogs, ShipOkWithoutChangesWritesTheSameValues) {
  SetUnits(UnitMetre, UnitNauticalMile, UnitMetre, UnitKnot);
  FEnv->SetStandardSpeed(3.0);
  FEnv->SetStandardDraught(1.85);
  FEnv->SetStandardFuelFlow(4.5);
  FEnv->SetOwnVesselDimensions(7, 5, 2.5, 1.5);
  TFormSettingsShip Form(*FEnv);
  // 3.0 m/s is about 5.83 kn, shown as 5.8; accept parses the rounded text, so the stored speed
  // becomes 5.8 kn in m/s rather than 3.0, hence EXPECT_NEAR against that conversion.
  EXPECT_EQ(Form.EditCruisingSpeed->text(), QStringLiteral("5.8")) << "3.0 m/s in knots, one decimal";
  Form.accept();
  EXPECT_NEAR(FEnv->StandardSpeed, UnitConvert(5.8, UnitKnot, UnitMetresPerSecond), 1e-9);
  EXPECT_DOUBLE_EQ(FEnv->StandardDraught, 1.85);
  EXPECT_DOUBLE_EQ(FEnv->StandardFuelFlow, 4.5);
  EXPECT_DOUBLE_EQ(FEnv->OwnVesselDimensionA, 7);
  EXPECT_DOUBLE_EQ(FEnv->OwnVesselDimensionD, 1.5);
}

// ---- Locale ----

TEST_F(SettingsDialogs, LocalePresetsSetTheFourUnits) {
  // Click is a pointer to the preset's member function; each case pairs it with the four unit
  // codes the preset must select.
  struct Case {
    const char* Name;
    void (TFormSettingsLocale::*Click)();
    int32_t Depth, Large, Small, Speed;
  } Cases[] = {
      {"Metric", &TFormSettingsLocale::ButtonPresetMetricClick, UnitMetre, UnitKilometre, UnitMetre, UnitMetresPerSecond},
      {"Nautical", &TFormSettingsLocale::ButtonPresetNauticalClick, UnitMetre, UnitNauticalMile, UnitMetre, UnitKnot},
      {"US", &TFormSettingsLocale::ButtonPresetUSClick, UnitFoot, UnitStatuteMile, UnitYard, UnitMilesPerHour},
  };
  for (const Case& C : Cases) {
    // Units are reset before every case; each preset's speed unit differs from km/h, so each
    // preset has at least that one combo to change.
    SetUnits(UnitFoot, UnitKilometre, UnitFoot, UnitKilometresPerHour);
    TFormSettingsLocale Form(*FEnv);
    (Form.*C.Click)();
    EXPECT_EQ(Form.ComboBoxDepth->currentData().toInt(), C.Depth) << C.Name;
    EXPECT_EQ(Form.ComboBoxDistanceLarge->currentData().toInt(), C.Large) << C.Name;
    EXPECT_EQ(Form.ComboBoxDistanceSmall->currentData().toInt(), C.Small) << C.Name;
    EXPECT_EQ(Form.ComboBoxSpeed->currentData().toInt(), C.Speed) << C.Name;
    Form.accept();
    EXPECT_EQ(FEnv->DepthUnit, C.Depth) << C.Name;
    EXPECT_EQ(FEnv->DistanceLargeUnit, C.Large) << C.Name;
    EXPECT_EQ(FEnv->DistanceSmallUnit, C.Small) << C.Name;
    EXPECT_EQ(FEnv->SpeedUnit, C.Speed) << C.Name;
  }
}

// 800 minutes exceeds the bound and is stored as 720, with sync left off.
TEST_F(SettingsDialogs, LocaleOffsetIsHeldTo720Minutes) {
  FEnv->SetUTCOffsetSync(false);
  TFormSettingsLocale Form(*FEnv);
  Form.EditUTCOffset->setText(QStringLiteral("800"));
  Form.accept();
  EXPECT_FALSE(FEnv->GetUTCOffsetSync());
  EXPECT_EQ(FEnv->GetUTCOffset(), 720);
}

TEST_F(SettingsDialogs, LocaleAutomaticOffsetShowsTheSystemOffsetAndWritesNoOffset) {
  FEnv->SetUTCOffsetSync(false);
  FEnv->SetUTCOffset(-300);
  TFormSettingsLocale Form(*FEnv);
  EXPECT_TRUE(Form.EditUTCOffset->isEnabled());
  // Turning sync on disables the edit and fills it with the system offset from the GPS clock,
  // replacing the -300 set above.
  Form.CheckBoxUTCOffsetSync->click();
  EXPECT_FALSE(Form.EditUTCOffset->isEnabled());
  EXPECT_EQ(Form.EditUTCOffset->AsInteger(), NavMsgGetGPSClock()->GetSystemUTCOffset());
  Form.accept();
  EXPECT_TRUE(FEnv->GetUTCOffsetSync());
  EXPECT_EQ(FEnv->GetUTCOffset(), NavMsgGetGPSClock()->GetSystemUTCOffset()) << "the environment follows the zone";
}

// The combo has no entry for this depth code and stays at index -1; accept must hand the stored
// code back unchanged.
TEST_F(SettingsDialogs, LocaleUnknownUnitCodeIsPassedBackUnchanged) {
  constexpr int32_t Fathom = UnitFathom;
  SetUnits(Fathom, UnitNauticalMile, UnitMetre, UnitKnot);
  TFormSettingsLocale Form(*FEnv);
  EXPECT_EQ(Form.ComboBoxDepth->currentIndex(), -1);
  Form.accept();
  EXPECT_EQ(FEnv->DepthUnit, Fathom);
}

// Choosing a language applies it at once: the current language becomes 3 and the form
// retranslates. Each form lives in its own block so it is destroyed before the checks; reject
// restores 1 and accept keeps 3, and both store the language.
TEST_F(SettingsDialogs, LocaleLanguageSwitchesAtOnceAndCancelTakesItBack) {
  SetCurrentLanguage(1);
  {
    TFormSettingsLocale Form(*FEnv);
    Form.ComboBoxLanguage->setCurrentIndex(Form.ComboBoxLanguage->findText(QStringLiteral("Deutsch")));
    Form.ComboBoxLanguageSelect();
    EXPECT_EQ(GetCurrentLanguage(), 3);
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Regionale Einstellungen"));
    EXPECT_EQ(Form.ButtonPresetMetric->text(), QStringLiteral("Metrisch"));
    Form.reject();
  }
  EXPECT_EQ(GetCurrentLanguage(), 1);
  EXPECT_EQ(RegReadLanguage(), 1) << "Cancel stores the language too";
  {
    TFormSettingsLocale Form(*FEnv);
    Form.ComboBoxLanguage->setCurrentIndex(Form.ComboBoxLanguage->findText(QStringLiteral("Deutsch")));
    Form.ComboBoxLanguageSelect();
    Form.accept();
  }
  EXPECT_EQ(GetCurrentLanguage(), 3);
  EXPECT_EQ(RegReadLanguage(), 3);
}

// ---- Defaults ----

TEST_F(SettingsDialogs, CancelWritesNothingToTheStore) {
  FEnv->SetUTCOffsetSync(false);
  // Snapshot of the store and the default radius; four forms are then edited and rejected, and
  // both must be unchanged.
  const QByteArray Before = StoreBytes();
  // Immediately invoked lambda so the error pointer stays local to the read.
  const double Radius = [] {
    IKvError* E = nullptr;
    return GetDefaultRadius(E);
  }();
  {
    TFormSettingsShip Form(*FEnv);
    Form.EditDimensionLength->setText(QStringLiteral("30"));
    Form.EditCruisingSpeed->setText(QStringLiteral("12"));
    Form.reject();
  }
  {
    TFormTrackSettings Form(*FEnv);
    Form.ColorDefault->SetColor(0x00FF00);
    Form.reject();
  }
  {
    TFormSettingsSimulator Form(*FEnv);
    Form.EditMaxSpeed->setText(QStringLiteral("40"));
    Form.reject();
  }
  {
    TFormRouteSettingsGeneral Form(*FEnv);
    Form.EditRadius->setText(QStringLiteral("900"));
    Form.reject();
  }
  EXPECT_EQ(StoreBytes(), Before);
  IKvError* E = nullptr;
  EXPECT_EQ(GetDefaultRadius(E), Radius);
}

// 50 m is about 164.04 ft, shown as 164; accept parses the rounded text, so the radius becomes 164
// ft in metres, about 49.99 m.
TEST_F(SettingsDialogs, DefaultRadiusInFeetAndBack) {
  SetUnits(UnitFoot, UnitNauticalMile, UnitFoot, UnitKnot);
  SetDefaultRadius(50);
  TFormRouteSettingsGeneral Form(*FEnv);
  EXPECT_EQ(Form.EditRadius->text(), QStringLiteral("164"));
  Form.accept();
  IKvError* E = nullptr;
  EXPECT_NEAR(GetDefaultRadius(E), UnitConvert(164, UnitFoot, UnitMetre), 1e-9);
}

// The default polar diagram is chosen among the polar folder's diagrams; Cancel keeps it, OK on
// an untouched list keeps a default whose file left the folder, "<no polar diagram>" clears it.
TEST_F(SettingsDialogs, DefaultPolarDiagramFromThePolarFolder) {
  // One polar copied into the folder, so the combo lists exactly "<no polar diagram>" and Cruiser.
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Cruiser.pol"),
                             ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")))));
  const TGUID Cruiser = PolarDiagramGUID(QStringLiteral("Cruiser"));
  // The empty GUID stands for no default polar.
  SetDefaultPolar(TGUID{});
  {
    TFormRouteSettingsGeneral Form(*FEnv);
    ASSERT_EQ(Form.ComboDefaultPolar->count(), 2);
    EXPECT_EQ(Form.ComboDefaultPolar->itemText(0), QStringLiteral("<no polar diagram>"));
    EXPECT_EQ(Form.ComboDefaultPolar->currentIndex(), 0);
    Form.ComboDefaultPolar->setCurrentIndex(1);
    Form.reject();
  }
  EXPECT_EQ(GetDefaultPolar(), TGUID{});
  {
    TFormRouteSettingsGeneral Form(*FEnv);
    Form.ComboDefaultPolar->setCurrentIndex(1);
    Form.accept();
  }
  EXPECT_EQ(GetDefaultPolar(), Cruiser);
  {
    TFormRouteSettingsGeneral Form(*FEnv);
    EXPECT_EQ(Form.ComboDefaultPolar->currentText(), QStringLiteral("Cruiser"));
  }
  // A GUID with no file in the folder: the form shows index 0, and accept on the untouched combo
  // must keep that GUID.
  const TGUID Gone = PolarDiagramGUID(QStringLiteral("Sold boat"));
  SetDefaultPolar(Gone);
  {
    TFormRouteSettingsGeneral Form(*FEnv);
    EXPECT_EQ(Form.ComboDefaultPolar->currentIndex(), 0);
    Form.accept();
  }
  EXPECT_EQ(GetDefaultPolar(), Gone);
  {
    TFormRouteSettingsGeneral Form(*FEnv);
    Form.ComboDefaultPolar->setCurrentIndex(1);
    Form.accept();
  }
  {
    // Choosing index 0 explicitly clears the default to the empty GUID.
    TFormRouteSettingsGeneral Form(*FEnv);
    Form.ComboDefaultPolar->setCurrentIndex(0);
    Form.accept();
  }
  EXPECT_EQ(GetDefaultPolar(), TGUID{});
}

// With knots and metres, 12 kn shows as 12.0 and 25 m as 25.0; only the speed is changed, so the
// radius must come back as 25.
TEST_F(SettingsDialogs, SimulatorValuesInTheUsersUnits) {
  SetUnits(UnitMetre, UnitNauticalMile, UnitMetre, UnitKnot);
  FEnv->SetSimulatorSpeedMax(UnitConvert(12, UnitKnot, UnitMetresPerSecond));
  FEnv->SetSimulatorRadiusMin(25);
  TFormSettingsSimulator Form(*FEnv);
  EXPECT_EQ(Form.EditMaxSpeed->text(), QStringLiteral("12.0"));
  EXPECT_EQ(Form.EditMinTurnRadius->text(), QStringLiteral("25.0"));
  Form.EditMaxSpeed->setText(QStringLiteral("8"));
  Form.accept();
  EXPECT_NEAR(FEnv->GetSimulatorSpeedMax(), UnitConvert(8, UnitKnot, UnitMetresPerSecond), 1e-9);
  EXPECT_DOUBLE_EQ(FEnv->GetSimulatorRadiusMin(), 25);
}

// The environment holds ARGB with red in bits 16 to 23, the form a TColor with red in the low
// byte: 0xFFFF0000 shows as 0x0000FF, and 0x336699 is stored as 0xFF996633 with full alpha.
TEST_F(SettingsDialogs, TrackColourStoredWithFullAlpha) {
  FEnv->SetTrackDefaultColor(0xFFFF0000);
  TFormTrackSettings Form(*FEnv);
  EXPECT_EQ(Form.ColorDefault->Color(), 0x0000FFu) << "red as a TColor";
  Form.ColorDefault->SetColor(0x336699);  // blue 0x33, green 0x66, red 0x99
  Form.accept();
  EXPECT_EQ(FEnv->TrackDefaultColor, 0xFF996633u);
}

// Saves pictures of all five forms with nautical units and the vessel of the first dimensions
// case.
TEST_F(SettingsDialogs, Pictures) {
  SetUnits(UnitMetre, UnitNauticalMile, UnitMetre, UnitKnot);
  FEnv->SetOwnVesselDimensions(7, 5, 2.5, 1.5);
  SaveWindowPictures(QStringLiteral("FrmSettingsLocale"), 3, [this] { return std::make_unique<TFormSettingsLocale>(*FEnv); });
  SaveWindowPictures(QStringLiteral("FrmSettingsShip"), 3, [this] { return std::make_unique<TFormSettingsShip>(*FEnv); });
  SaveWindowPictures(QStringLiteral("FrmTrackSettings"), 3, [this] { return std::make_unique<TFormTrackSettings>(*FEnv); });
  SaveWindowPictures(QStringLiteral("FrmSettingsSimulator"), 3,
                     [this] { return std::make_unique<TFormSettingsSimulator>(*FEnv); });
  SaveWindowPictures(QStringLiteral("FrmRouteSettingsGeneral"), 3,
                     [this] { return std::make_unique<TFormRouteSettingsGeneral>(*FEnv); });
}

}  // namespace
