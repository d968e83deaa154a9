/*
 * Tests the view settings dialog in its two forms: one with a shared page and per-view pages, and
 * one for a single view's properties. Two free conversion helpers are also tested. The fixture
 * builds a navigation environment for each test and owns every viewer frame made through NewFrame
 * until TearDown. Tests find dialog widgets by object name, click or type into them, then call
 * accept or reject. They then check the frames' getters, the environment, the raw settings store
 * bytes or the rendered pixels.
 */
#include <mainwindow/FraSettingsCommon.h>
#include <mainwindow/FraSettingsViewer.h>
#include <mainwindow/FraViewer.h>
#include <mainwindow/FrmSettingsView.h>
#include <mainwindow/KvNavViewerControl.h>

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/viewer/KvNavViewer.h>
#include <navigation/SettingsDialogKit.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The fixture's frames are built with a reference to FEnv, so the frames must go before it.
class ViewSettings : public TKvLibTest {
 protected:
  // The environment is created after the base SetUp, with the user data folder as its user folder.
  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
  }
  // Frames are cleared before the environment is reset, because each frame was constructed with
  // *FEnv.
  void TearDown() override {
    FFrames.clear();
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  // Bit is passed for both bit arguments, and only the bit-1 frame loads settings with true. The
  // frame is shown at 320x240 so that grab has real pixels. The returned reference stays valid
  // when the vector grows, because the vector holds unique_ptrs.
  TFrameViewer& NewFrame(const QString& Name, const QString& Caption, uint16_t Bit) {
    FFrames.push_back(std::make_unique<TFrameViewer>(nullptr, Name, Caption, Bit, Bit, *FEnv));
    TFrameViewer& F = *FFrames.back();
    F.LoadSettings(Bit == 1);
    F.resize(320, 240);
    F.show();
    return F;
  }
  // The first call creates the bit-1 "ViewerMain" frame. Later calls return whichever frame was
  // created first.
  TFrameViewer& Main() { return FFrames.empty() ? NewFrame(QStringLiteral("ViewerMain"), QStringLiteral("Main"), 1) : *FFrames[0]; }
  // The expectation is non-fatal: a missing store fails the test, but the empty array is still
  // returned for comparison.
  QByteArray StoreBytes() const {
    QByteArray All = SettingsStoreBytes(FHome);
    EXPECT_FALSE(All.isEmpty()) << "the store was found";
    return All;
  }
  // Pending events are processed first, so the grab reflects a repaint queued by the dialog's
  // accept.
  static QRgb CornerColour(TFrameViewer& F) {
    QApplication::processEvents();
    return F.Viewer()->grab().toImage().pixel(2, 2);
  }
  // Lookup is by object name. A null page or a missing child records a failure naming the child
  // and returns null.
  template <class T>
  static T* Child(QWidget* Page, const char* Name) {
    T* W = Page ? Page->findChild<T*>(QLatin1String(Name)) : nullptr;
    EXPECT_NE(W, nullptr) << Name;
    return W;
  }
  // setText does not emit editingFinished, so the signal is emitted by hand to make the edit
  // commit its value as if focus had left.
  static void TypeAndLeave(TNumberEdit* Edit, const QString& Text) {
    Edit->setText(Text);
    emit Edit->editingFinished();
  }

  std::unique_ptr<THarvex4NavEnv> FEnv;
  std::vector<std::unique_ptr<TFrameViewer>> FFrames;
};

// With no additional view, the dialog has just the common page and the main view's page, and the
// common page is shown first.
TEST_F(ViewSettings, OnlyTheMainViewGivesTwoPages) {
  TFormSettingsView Form(*FEnv, Main(), nullptr, nullptr);
  ASSERT_EQ(Form.PageControl->count(), 2);
  EXPECT_EQ(Form.PageControl->tabText(0), QStringLiteral("Common"));
  EXPECT_EQ(Form.PageControl->tabText(1), QStringLiteral("Main chartviewer"));
  EXPECT_EQ(Form.PageControl->currentWidget(), Form.FrameCommon);
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("View"));
  EXPECT_EQ(Form.FrameViewer[1], nullptr);
}

// The trace shows the order accept uses. First come the environment setters. Then come the page
// setters for each view in turn. Last come the common values for each view, each ending with
// Update.
TEST_F(ViewSettings, OkAppliesEnvironmentThenViewPagesThenCommonValuesToEveryView) {
  TFrameViewer& M = Main();
  TFrameViewer& Extra = NewFrame(QStringLiteral("ViewerExtra1"), QStringLiteral("Extra"), 2);
  TFormSettingsView Form(*FEnv, M, &Extra, nullptr);
  std::vector<std::string> Steps;
  Form.SetTrace([&Steps](std::string_view S) { Steps.emplace_back(S); });
  Form.accept();
  std::vector<std::string> Expected = {"Env.SetColorClear", "Env.SetColorGPSFix", "Env.SetColorGPSNoFix",
                                       "Env.SetSlowInterval", "Env.SetNightScreenIntensity"};
  // SetGPSFlags is expected twice in a row for each view.
  const char* ViewerSteps[] = {"SetAISFlags",         "SetHighlightChartAtMouse", "SetShowChartBounds",
                               "SetShowCompassNeedle", "SetShowScaleBar",          "SetDistanceCircles",
                               "SetDistanceCirclesCount", "SetGPSFlags",           "SetGPSFlags",
                               "SetShowBearingLine",  "SetGRIBFlags",             "SetGRIBIsobarInterval",
                               "SetRouteFlags",       "SetRouteExtraFlags",       "SetTideFlags",
                               "SetShowTrackActive",  "SetShowTrackNames",        "SetShowVisibleTracks",
                               "SetWaypointFlags"};
  const char* CommonSteps[] = {"SetCursorScale", "SetScaleInfo",   "SetTrackPointInterval", "SetTrackTimeInterval",
                               "SetClearColor",  "SetGPSFixColor", "SetGPSNoFixColor",      "Update"};
  // All viewer-page steps of both views come before any common step.
  for (const char* View : {"ViewerMain.", "ViewerExtra1."})
    for (const char* S : ViewerSteps) Expected.push_back(std::string(View) + S);
  for (const char* View : {"ViewerMain.", "ViewerExtra1."})
    for (const char* S : CommonSteps) Expected.push_back(std::string(View) + S);
  EXPECT_EQ(Steps, Expected);
  // The predicted-track bit ends up set on both views, although this test never touches the GPS
  // page.
  EXPECT_TRUE(M.GetGPSFlags() & NavGPSPredictedTrack);
  EXPECT_TRUE(Extra.GetGPSFlags() & NavGPSPredictedTrack);
}

// The common page is filled from the main view. After accept, its values overwrite the additional
// view's own values, so 0.8 becomes 1.25 and 0 becomes 300.
TEST_F(ViewSettings, ColoursAndCommonValuesReachTheAdditionalViewToo) {
  TFrameViewer& M = Main();
  TFrameViewer& Extra = NewFrame(QStringLiteral("ViewerExtra1"), QStringLiteral("Extra"), 2);
  M.SetCursorScale(1.1f);
  Extra.SetCursorScale(0.8f);
  Extra.SetTrackPointInterval(0);
  M.SetTrackPointInterval(300);
  TFormSettingsView Form(*FEnv, M, &Extra, nullptr);
  // Scale 1.1 has no exact entry and is shown at index 4, which is 1.25.
  EXPECT_EQ(Form.FrameCommon->Settings().CursorSizeIndex, 4) << "1.1 shows as 1.25";
  Form.FrameCommon->SelectKind(0);
  auto* Swatch = Child<TColorSwatch>(Form.FrameCommon->Page(0), "ColorClear");
  // The zero-delay timer fires inside the modal colour dialog's event loop once the click opens
  // it. It picks the visible dialog, sets the colour and accepts.
  QTimer::singleShot(0, [] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* D = qobject_cast<QColorDialog*>(W); D && D->isVisible()) {
        D->setCurrentColor(QColor(0x20, 0x90, 0x40));
        D->accept();
      }
  });
  Swatch->Button()->click();
  Form.accept();
  // The stored colour carries a full alpha byte in front of the RGB value.
  EXPECT_EQ(FEnv->ColorClear, 0xFF209040u);
  EXPECT_EQ(CornerColour(M), qRgb(0x20, 0x90, 0x40));
  EXPECT_EQ(CornerColour(Extra), qRgb(0x20, 0x90, 0x40)) << "the additional view gets the colour as well";
  EXPECT_FLOAT_EQ(Extra.GetCursorScale(), 1.25f);
  EXPECT_EQ(Extra.GetTrackPointInterval(), 300);
}

// Before is captured after the dialog is built, so anything written on opening is already part of
// it.
TEST_F(ViewSettings, CancelWritesNothingButTheCategory) {
  TFrameViewer& M = Main();
  const uint32_t Routes = M.GetRouteFlags();
  TFormSettingsView Form(*FEnv, M, nullptr, nullptr);
  const QByteArray Before = StoreBytes();
  Child<QSlider>(Form.FrameCommon->Page(2), "TrackBarCursorScale")->setValue(6);
  Child<QSlider>(Form.FrameCommon->Page(2), "TrackBarNightscreenIntensity")->setValue(10);
  Child<QCheckBox>(Form.FrameViewer[0]->Page(4), "CheckBoxRoutes")->click();
  Child<QCheckBox>(Form.FrameViewer[0]->Page(1), "CheckBoxScaleBar")->click();
  Form.reject();
  EXPECT_EQ(StoreBytes(), Before);
  EXPECT_EQ(M.GetRouteFlags(), Routes);
}

// "Category" is read from the "View" section for the common frame and from the view's own name for
// the viewer frame. The stored text is matched without regard to case. An empty value selects kind
// 2. "viewTides" selects nothing (-1) and leaves the title empty.
TEST_F(ViewSettings, StoredCategoriesChooseThePage) {
  struct Case {
    const char* Section;
    const char* Stored;
    bool Common;
    int Kind;
  } Cases[] = {
      {"View", "", true, 2},          {"View", "COMSCALE", true, 1},       {"View", "comTracks", true, 3},
      {"ViewerMain", "", false, 2},   {"ViewerMain", "viewTides", false, -1}, {"ViewerMain", "viewGRIB", false, 3},
  };
  TFrameViewer& M = Main();
  for (const Case& C : Cases) {
    IKvError* E = nullptr;
    // The error out-parameter is not checked here.
    AppRegWriteString(GetAppReg(), 1, QLatin1String(C.Section), QStringLiteral("Category"), QLatin1String(C.Stored), E);
    TFormSettingsView Form(*FEnv, M, nullptr, nullptr);
    TFrameSettingsCategories* F = C.Common ? static_cast<TFrameSettingsCategories*>(Form.FrameCommon) : Form.FrameViewer[0];
    EXPECT_EQ(F->SelectedKind(), C.Kind) << C.Section << " " << C.Stored;
    if (C.Kind < 0) {
      EXPECT_TRUE(F->LabelTitle()->text().isEmpty());
    }
  }
  {
    TFormSettingsView Form(*FEnv, M, nullptr, nullptr);
    // Choosing a kind writes its category right away, so the value survives reject and the
    // dialog's destruction.
    Form.FrameViewer[0]->SelectKind(7);  // waypoints
    Form.reject();
  }
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, QStringLiteral("ViewerMain"), QStringLiteral("Category"), {}),
            QStringLiteral("viewWaypoints"))
      << "kept after Cancel and after the dialog is gone";
}

// The slider position is a percentage: 20 gives 0.2. Positions 0 to 2 are all raised to 0.03, and
// the label shows "3%".
TEST_F(ViewSettings, NightIntensityHasAFloorOfThreePercent) {
  TFormSettingsView Form(*FEnv, Main(), nullptr, nullptr);
  auto* Bar = Child<QSlider>(Form.FrameCommon->Page(2), "TrackBarNightscreenIntensity");
  Bar->setValue(20);
  EXPECT_FLOAT_EQ(Form.FrameCommon->Settings().NightViewIntensity, 0.2f);
  for (int Position : {0, 1, 2}) {
    Bar->setValue(Position);
    EXPECT_FLOAT_EQ(Form.FrameCommon->Settings().NightViewIntensity, 0.03f) << Position;
    EXPECT_EQ(Child<QLabel>(Form.FrameCommon->Page(2), "LabelNightscreenIntensity")->text(), QStringLiteral("3%"));
  }
}

// On accept the slow interval is held to 0.1..10: 0.05 becomes 0.1, 25 becomes 10, and 2 is kept.
TEST_F(ViewSettings, RefreshIntervalIsHeldToItsRange) {
  for (const auto& [Stored, Written] : {std::pair{0.05, 0.1}, std::pair{25.0, 10.0}, std::pair{2.0, 2.0}}) {
    FEnv->SetSlowInterval(Stored);
    TFormSettingsView Form(*FEnv, Main(), nullptr, nullptr);
    Form.accept();
    EXPECT_NEAR(FEnv->GetSlowInterval(), Written, 1e-6) << Stored;
  }
}

// Per the cases, the shown value is pixels per whole unit, the reciprocal of units per pixel: 1/3
// knot gives 3 and 0.1 km/h gives 10. Zero or negative input gives 60, and a very large speed per
// pixel gives 1.
TEST(PixelScale, ShownAsWholeUnitsPerPixelAndZeroIsClamped) {
  struct Case {
    const char* Name;
    double MetresPerSecondPerPixel;
    int32_t Unit;
    int Shown;
  } Cases[] = {
      {"a third of a knot", UnitConvert(1.0 / 3, UnitKnot, UnitMetresPerSecond), UnitKnot, 3},
      {"a tenth of a km/h", UnitConvert(0.1, UnitKilometresPerHour, UnitMetresPerSecond), UnitKilometresPerHour, 10},
      {"zero", 0, UnitKnot, 60},
      {"negative", -1, UnitKnot, 60},
      {"very fast", 100, UnitKnot, 1},
  };
  for (const Case& C : Cases) EXPECT_EQ(PixelScaleToShown(C.MetresPerSecondPerPixel, C.Unit), C.Shown) << C.Name;
}

// With knots as the speed unit, typing 10 in pixel-scale mode stores 1/10 knot per pixel,
// converted to metres per second.
TEST_F(ViewSettings, PixelScaleTypedReachesEveryView) {
  FEnv->SetSpeedUnit(UnitKnot);
  TFrameViewer& M = Main();
  TFormSettingsView Form(*FEnv, M, nullptr, nullptr);
  QWidget* Page = Form.FrameCommon->Page(1);
  Child<QRadioButton>(Page, "RadioButtonPixelScale")->click();
  TypeAndLeave(Child<TNumberEdit>(Page, "EditPixelScale"), QStringLiteral("10"));
  Form.accept();
  TKvPtr<INavScaleInfo> Info(NavScaleInfoCreate());
  M.Viewer()->GetScaleInfo(*Info);
  EXPECT_EQ(Info->GetMode(), 0) << "the engine's pixel scale mode";
  EXPECT_NEAR(Info->GetPixelScale(), UnitConvert(0.1, UnitKnot, UnitMetresPerSecond), 1e-9);
}

// Hectopascals times 100 are rounded, so 2.6 becomes 300 and 2.4 becomes 200.
TEST(IsobarInterval, HectopascalsToPascalsByRounding) {
  struct Case {
    double HPa;
    int32_t Pa;
  } Cases[] = {{1, 100}, {3, 300}, {2.6, 300}, {2.4, 200}, {7, 700}, {20, 2000}};
  for (const Case& C : Cases) EXPECT_EQ(IsobarIntervalToPascal(C.HPa), C.Pa) << C.HPa;
}

// The isobar edit is enabled only while both GRIB and pressure are checked. Unchecking GRIB
// disables both the edit and the pressure box.
TEST_F(ViewSettings, IsobarIntervalTypedAsDecimalIsStoredInWholeHectopascals) {
  TFrameViewer& M = Main();
  {
    TFormSettingsView Form(*FEnv, M, nullptr, nullptr);
    QWidget* Page = Form.FrameViewer[0]->Page(3);
    auto* Show = Child<QCheckBox>(Page, "CheckBoxGRIB");
    auto* Pressure = Child<QCheckBox>(Page, "CheckBoxParamPressure");
    auto* Edit = Child<TNumberEdit>(Page, "EditIsobarInterval");
    if (!Show->isChecked()) Show->click();
    if (!Pressure->isChecked()) Pressure->click();
    EXPECT_TRUE(Edit->isEnabled());
    Show->click();
    EXPECT_FALSE(Edit->isEnabled()) << "only with GRIB and pressure shown";
    EXPECT_FALSE(Pressure->isEnabled());
    Show->click();
    TypeAndLeave(Edit, QStringLiteral("2.6"));
    Form.accept();
  }
  // 2.6 hPa is stored as 300 Pa and shown again as "3".
  EXPECT_EQ(M.GetGRIBIsobarInterval(), 300);
  TFormSettingsView Again(*FEnv, M, nullptr, nullptr);
  EXPECT_EQ(Child<TNumberEdit>(Again.FrameViewer[0]->Page(3), "EditIsobarInterval")->text(), QStringLiteral("3"));
}

// The route page rebuilds both flag words from its checkboxes. Starting from 0x1|0x10, ticking
// name labels gives 0x3 because 0x10 is dropped, and the extra word becomes 0x28.
TEST_F(ViewSettings, RoutePageRebuildsBothWords) {
  TFrameViewer& M = Main();
  M.SetRouteFlags(0x1 | 0x10);
  M.SetRouteExtraFlags(0);
  {
    TFormSettingsViewChartViewer Form(*FEnv, M);
    QWidget* Page = Form.Frame->Page(4);
    Child<QCheckBox>(Page, "CheckBoxNameLabels")->click();
    Child<QCheckBox>(Page, "CheckBoxExtraLegInfo")->click();
    Form.accept();
  }
  EXPECT_EQ(M.GetRouteFlags(), 0x3u) << "the time-relative bit is dropped";
  EXPECT_EQ(M.GetRouteExtraFlags(), 0x28u);
  TFormSettingsViewChartViewer Form(*FEnv, M);
  QWidget* Page = Form.Frame->Page(4);
  // Unticking routes clears 0x1 and disables name labels without unchecking them, so 0x2 stays
  // set.
  Child<QCheckBox>(Page, "CheckBoxRoutes")->click();
  EXPECT_FALSE(Child<QCheckBox>(Page, "CheckBoxNameLabels")->isEnabled());
  EXPECT_TRUE(Child<QCheckBox>(Page, "CheckBoxNameLabels")->isChecked());
  Form.accept();
  EXPECT_EQ(M.GetRouteFlags(), 0x2u);
}

// Laylines stay disabled until vectors are ticked. The result again gains the predicted-track bit
// without it being clicked.
TEST_F(ViewSettings, GPSPageTogglesBitsAndVectorDependants) {
  TFrameViewer& M = Main();
  M.SetGPSFlags(NavGPSShow);
  TFormSettingsViewChartViewer Form(*FEnv, M);
  QWidget* Page = Form.Frame->Page(2);
  EXPECT_FALSE(Child<QCheckBox>(Page, "CheckBoxLaylines")->isEnabled());
  Child<QCheckBox>(Page, "CheckBoxVectors")->click();
  EXPECT_TRUE(Child<QCheckBox>(Page, "CheckBoxLaylines")->isEnabled());
  Child<QCheckBox>(Page, "CheckBoxLaylines")->click();
  Child<QCheckBox>(Page, "CheckBoxIMOCircles")->click();
  Form.accept();
  EXPECT_EQ(M.GetGPSFlags(), NavGPSShow | NavGPSVectors | NavGPSLaylines | NavGPSIMOCircles | NavGPSPredictedTrack);
}

// With an empty caption, the single-view dialog uses a generic title and hides its tab bar.
TEST_F(ViewSettings, PropertiesOfAViewWithoutCaption) {
  TFrameViewer& Blank = NewFrame(QStringLiteral("ViewerMain"), QString(), 1);
  TFormSettingsViewChartViewer Form(*FEnv, Blank);
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Properties Chartviewer"));
  EXPECT_TRUE(Form.PageControl->tabBar()->isHidden());
}

// Each picture set gets its own dialog from the factory. The viewer set switches to tab 1 before
// choosing a kind, so its pages are the ones rendered.
TEST_F(ViewSettings, PicturesOfEveryPage) {
  FEnv->SetSpeedUnit(UnitKnot);
  TFrameViewer& M = Main();
  for (int Kind : {2, 1, 3, 0})
    SaveWindowPictures(QStringLiteral("FrmSettingsView-common-%1").arg(Kind), 3, [this, &M, Kind] {
      auto Form = std::make_unique<TFormSettingsView>(*FEnv, M, nullptr, nullptr);
      Form->FrameCommon->SelectKind(Kind);
      return Form;
    });
  for (int Kind : {2, 7, 4, 6, 1, 3})
    SaveWindowPictures(QStringLiteral("FrmSettingsView-viewer-%1").arg(Kind), 3, [this, &M, Kind] {
      auto Form = std::make_unique<TFormSettingsView>(*FEnv, M, nullptr, nullptr);
      Form->PageControl->setCurrentIndex(1);
      Form->FrameViewer[0]->SelectKind(Kind);
      return Form;
    });
}

}  // namespace
