/*
 * Checks a Qt chart viewer control against a generated GeoTIFF chart whose pixel colours are
 * known. The fixture writes the chart, opens it through the info manager, and gives it with a tile
 * manager to a shown 300 x 200 control whose key callback records the keys passed to the owner.
 * The tests send real Qt key and wheel events, grab the widget to compare painted pixels with the
 * chart's colours, print to a PDF and into images through the print overlay, and call the static
 * label helpers directly. Tiles decode asynchronously, so paint checks wait for the tile requests
 * before reading pixels.
 */
#include <mainwindow/KvNavViewerControl.h>

#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>

#include "support/ChartFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace {

// Degrees to radians: geo points hold radians, so they are divided by Deg before being compared
// with the chart's bounds in degrees.
constexpr double Deg = std::numbers::pi / 180.0;

class NavViewerControl : public TKvLibTest {
 protected:
  // The chart file must be written and the chart created before it is added and selected;
  // ASSERT_TRUE stops the setup if creation returned null.
  void SetUp() override {
    TKvLibTest::SetUp();
    const QString File = FHome + QStringLiteral("/chart.tif");
    WriteTestGeoTiff(File, FDef);
    int32_t Status = -1, Extra = -1;
    FChart.reset(ZRC2ChartCreate1(FInfos->GetChartInfo(File.toStdString(), Status), Extra, Status));
    ASSERT_TRUE(FChart);
    FControl = std::make_unique<TNavViewerControl>();
    FControl->resize(300, 200);
    FControl->show();
    FControl->Init(1);
    FControl->SetTileManager(FTiles.get());
    FControl->AddChart(FChart.get());
    FControl->SelectChart(FChart.get());
    // Every non-modifier key that reaches this callback is recorded with its shift byte, and
    // Handled is set so the owner consumes it; ArrowAndZoomKeys compares whether FKeys is empty
    // with each case's ReachesOwner.
    FControl->OnKeyDown = [this](TZRC2ChartViewerControl*, int Key, uint8_t Shift, bool& Handled) {
      // The modifier keys themselves (pressed first by QTest) are not what the cases are about.
      if (Key != Qt::Key_Control && Key != Qt::Key_Shift && Key != Qt::Key_Alt) FKeys.push_back({Key, Shift});
      Handled = true;
    };
  }
  // The control goes first, so it is destroyed before the tile manager and chart it was given are
  // released.
  void TearDown() override {
    FControl.reset();
    FTiles.reset();
    FChart.reset();
    TKvLibTest::TearDown();
  }
  // Maps a view pixel through the control's current calibration; a failed conversion is recorded
  // as a test failure, but a default point is still returned.
  TGeoPoint GeoAt(double X, double Y) const {
    TGeoPoint G;
    EXPECT_TRUE(FControl->GetCalibration()->PixelToGeo({X, Y}, G));
    return G;
  }

  TTestChart FDef;
  TKvPtr<IZRC2ChartInfoManager> FInfos{ZRC2ChartInfoManagerCreate(0x04000000)};
  TKvPtr<IZRC2Chart> FChart;
  TKvPtr<IZRC2TileManager> FTiles{ZRC2TileManagerCreate(32 << 20, nullptr, nullptr)};
  std::unique_ptr<TNavViewerControl> FControl;
  std::vector<std::pair<int, uint8_t>> FKeys;
};

TEST_F(NavViewerControl, ArrowAndZoomKeys) {
  struct {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    double DX, DY;    // expected movement of the picture in pixels
    double Zoom;      // expected scale factor (1: none)
    bool ReachesOwner;
  } const Cases[] = {
      {"Left", Qt::Key_Left, Qt::NoModifier, 50, 0, 1, false},
      {"Right", Qt::Key_Right, Qt::NoModifier, -50, 0, 1, false},
      {"Up", Qt::Key_Up, Qt::NoModifier, 0, 50, 1, false},
      {"Down", Qt::Key_Down, Qt::NoModifier, 0, -50, 1, false},
      {"KeypadLeft", Qt::Key_Left, Qt::KeypadModifier, 50, 0, 1, false},
      {"KeypadRight", Qt::Key_Right, Qt::KeypadModifier, -50, 0, 1, false},
      {"KeypadUp", Qt::Key_Up, Qt::KeypadModifier, 0, 50, 1, false},
      {"KeypadDown", Qt::Key_Down, Qt::KeypadModifier, 0, -50, 1, false},
      {"ShiftLeft", Qt::Key_Left, Qt::ShiftModifier, 0, 0, 1, true},
      {"CtrlLeft", Qt::Key_Left, Qt::ControlModifier, 0, 0, 1, true},
      {"CtrlUp", Qt::Key_Up, Qt::ControlModifier, 0, 0, 2, false},
      {"CtrlDown", Qt::Key_Down, Qt::ControlModifier, 0, 0, 0.5, false},
      {"KeypadPlus", Qt::Key_Plus, Qt::KeypadModifier, 0, 0, 2, false},
      {"KeypadMinus", Qt::Key_Minus, Qt::KeypadModifier, 0, 0, 0.5, false},
      {"PlainPlus", Qt::Key_Plus, Qt::NoModifier, 0, 0, 1, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FKeys.clear();
    // A pan must move the geo point under (100, 100) by exactly DX, DY: after "Left" (DX 50) that
    // point must lie under (150, 100).
    const TGeoPoint Before = GeoAt(100, 100);
    const double Scale = FControl->Engine()->GetScale();
    QTest::keyClick(FControl.get(), C.Key, C.Mods);
    // Old scale over new scale is the zoom factor: Ctrl+Up expects 2, so GetScale must halve.
    EXPECT_NEAR(Scale / FControl->Engine()->GetScale(), C.Zoom, 1e-9);
    // Only pure pans compare positions; a zoom moves points about an anchor this table does not
    // fix.
    if (C.Zoom == 1) {
      const TGeoPoint After = GeoAt(100 + C.DX, 100 + C.DY);
      EXPECT_NEAR(After.Latitude, Before.Latitude, 1e-10);
      EXPECT_NEAR(After.Longitude, Before.Longitude, 1e-10);
    }
    EXPECT_EQ(!FKeys.empty(), C.ReachesOwner);
  }
}

TEST_F(NavViewerControl, PaintsTheBufferAndResizesItOnlyOnChange) {
  IBmp32* Buffer = FControl->BackBuffer();
  ASSERT_EQ(Buffer->GetWidth(), 300);
  int Painted = 0;
  FControl->OnPaint = [&Painted](TZRC2ChartViewerControl*) { ++Painted; };
  // The first grab of an empty cache only requests tiles; the second grab, after WaitForRequests,
  // shows decoded ones.
  FControl->grab();
  FTiles->WaitForRequests();
  const QImage Shot = FControl->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_GE(Painted, 1);
  // The centre of the view shows the chart's centre pixel.
  EXPECT_EQ(Shot.pixel(150, 100), TestChartPixel(FDef.Width / 2, FDef.Height / 2));
  const uint32_t* Before = Buffer->GetPixels();
  // Resizing to the current size must keep the same pixel memory, so the buffer is not
  // reallocated.
  FControl->resize(300, 200);
  EXPECT_EQ(Buffer->GetPixels(), Before);
  // The same IBmp32 object takes the new size, so the pointer from BackBuffer stays valid across
  // resizes.
  FControl->resize(320, 180);
  EXPECT_EQ(Buffer->GetWidth(), 320);
  EXPECT_EQ(Buffer->GetHeight(), 180);
}

// Counts the engine's deferred-update events on their way to the control.
class TUpdateCounter final : public QObject {
 public:
  // Returning false lets the event go on to the control, so counting does not swallow the repaint
  // it triggers.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == TViewerUpdateEvent::EventType) ++Count;
    return false;
  }
  int Count = 0;
};

TEST_F(NavViewerControl, DecodedTilesRepaintTheViewThroughTheDeferredUpdate) {
  TUpdateCounter Updates;
  FControl->installEventFilter(&Updates);
  int Painted = 0;
  FControl->OnPaint = [&Painted](TZRC2ChartViewerControl*) { ++Painted; };
  // The first paint of a fresh cache finds no tiles and asks the workers for them.
  FControl->grab();
  ASSERT_EQ(Painted, 1);
  FTiles->WaitForRequests();
  // The engine posts its update event once the tiles are in, and the control repaints.
  ASSERT_TRUE(QTest::qWaitFor([&Updates] { return Updates.Count >= 1; }, 60000));
  // The control must be exposed before a repaint can arrive; both waits allow up to 60 seconds for
  // the decoding workers.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FControl.get()));
  EXPECT_TRUE(QTest::qWaitFor([&Painted] { return Painted >= 2; }, 60000));
  const QImage Shot = FControl->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(Shot.pixel(150, 100), TestChartPixel(FDef.Width / 2, FDef.Height / 2));
  FControl->removeEventFilter(&Updates);
}

TEST_F(NavViewerControl, WheelIsHandedOnWithItsDelta) {
  std::vector<int> Deltas;
  FControl->OnMouseWheel = [&Deltas](TZRC2ChartViewerControl*, uint8_t Keys, int32_t X, int32_t Y, int32_t Delta) {
    EXPECT_EQ(Keys, WheelKeyControl);
    EXPECT_EQ(X, 40);
    EXPECT_EQ(Y, 30);
    Deltas.push_back(Delta);
  };
  // A zero delta is also expected to be passed on; the delta is the vertical angle delta of each
  // event.
  for (int D : {120, 0, -240}) {
    QWheelEvent E(QPointF(40, 30), FControl->mapToGlobal(QPointF(40, 30)), QPoint(), QPoint(0, D), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(FControl.get(), &E);
  }
  EXPECT_EQ(Deltas, (std::vector<int>{120, 0, -240}));
}

TEST_F(NavViewerControl, PrintsThePageInTilesWithTheViewCentred) {
  const QString Pdf = FHome + QStringLiteral("/print.pdf");
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(Pdf);
  Printer.setPageSize(QPageSize(QPageSize::A4));
  Printer.setResolution(150);
  Printer.setFullPage(false);
  int Tiles = 0, TilesChecked = 0;
  QRect Overlay;
  // Called once per 512-pixel tile of the page; an 8 x 8 grid of samples at 16, 80, ... 464 is
  // checked in each tile.
  FControl->OnPrintPage = [&](TZRC2ChartViewerControl*, IBmp32& Tile, const IGeodeticCalibration& T) {
    ++Tiles;
    // Where the tile shows the chart, it shows the chart's colours.
    for (int Y = 16; Y < 512; Y += 64)
      for (int X = 16; X < 512; X += 64) {
        TGeoPoint G;
        if (!T.PixelToGeo({double(X), double(Y)}, G)) continue;
        // Inverts the chart's linear georeference: a longitude halfway between West and East gives
        // CX = Width / 2.
        const double CX = (G.Longitude / Deg - FDef.West) / (FDef.East - FDef.West) * FDef.Width;
        const double CY = (FDef.North - G.Latitude / Deg) / (FDef.North - FDef.South) * FDef.Height;
        // Samples within 2 chart pixels of the chart's border, or off the chart, are skipped.
        if (CX < 2 || CY < 2 || CX > FDef.Width - 2 || CY > FDef.Height - 2) continue;
        // Samples within one chart pixel of a multiple of 32 in either axis are skipped: CX 64.5
        // is skipped, CX 80.2 is checked.
        if (std::fmod(CX, 32) < 1 || std::fmod(CX, 32) > 31 || std::fmod(CY, 32) < 1 || std::fmod(CY, 32) > 31) continue;
        // The pitch is in bytes; dividing by 4 gives the row length in 32-bit pixels.
        EXPECT_EQ(Tile.GetPixels()[Y * (Tile.GetPitch() / 4) + X], TestChartPixel(int(CX), int(CY)))
            << "tile " << Tiles << " at " << X << ", " << Y;
        ++TilesChecked;
      }
  };
  FControl->OnPrintOverlay = [&Overlay](TZRC2ChartViewerControl*, QPainter&, const QRect& R,
                                        const IGeodeticCalibration&) { Overlay = R; };
  const QColor Before = FControl->Color();
  // Sizes of 0 and 0 ask for the whole printable page, as the checks below show.
  FControl->PrintView(Printer, 0, 0, PrintTrackTimes, 0);
  // Printing must give the control its colour back afterwards.
  EXPECT_EQ(FControl->Color(), Before);
  // A view wider than high prints landscape, on the whole printable page.
  EXPECT_EQ(Printer.pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_TRUE(Printer.docName().endsWith(QStringLiteral(" - Print Job (1 copies)"))) << Printer.docName().toStdString();
  const QRect Page = Printer.pageLayout().paintRectPixels(Printer.resolution());
  EXPECT_EQ(Overlay, QRect(0, 0, Page.width(), Page.height()));
  // One callback per 512-pixel tile, rounded up in each direction: a 1700 x 1200 page gives 4 x 3
  // = 12 tiles.
  EXPECT_EQ(Tiles, int(std::ceil(Page.width() / 512.0) * std::ceil(Page.height() / 512.0)));
  // More than 50 comparisons guarantee the colour check above was not skipped everywhere.
  EXPECT_GT(TilesChecked, 50);
  QFile File(Pdf);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_TRUE(File.read(5).startsWith("%PDF-"));

  // A smaller picture is centred on the page.
  FControl->PrintView(Printer, 100, 50, 0, 1);
  EXPECT_EQ(Printer.pageLayout().orientation(), QPageLayout::Portrait);
  const QRect Page2 = Printer.pageLayout().paintRectPixels(Printer.resolution());
  // The requested 100 x 50 mm at the printer's resolution; the overlay may differ from it by one
  // pixel of rounding.
  const int W = MmToPixelsX(Printer, 100), H = MmToPixelsY(Printer, 50);
  EXPECT_NEAR(Overlay.width(), W, 1);
  EXPECT_NEAR(Overlay.height(), H, 1);
  EXPECT_NEAR(Overlay.center().x(), Page2.width() / 2.0, 1);
  EXPECT_NEAR(Overlay.center().y(), Page2.height() / 2.0, 1);
}

// Opens the print overlay for a page drawn into a picture.
class TOverlayControl final : public TNavViewerControl {
 public:
  using TNavViewerControl::DoPrintOverlay;
};

TEST_F(NavViewerControl, PrintOverlayDrawsTheTitleBoxInTheCorner) {
  // A page of 120 x 90 mm at 300 dpi.
  QImage Page(1417, 1063, QImage::Format_ARGB32);
  // 11811 dots per metre is 300 dpi, so 2 mm is 2 x 11.811 = 23.6, rounded to the 24 pixels
  // asserted below.
  Page.setDotsPerMeterX(11811);
  Page.setDotsPerMeterY(11811);
  Page.fill(Qt::white);
  TOverlayControl Control;
  Control.resize(300, 200);
  Control.Init(1);
  Control.AddChart(FChart.get());
  Control.SelectChart(FChart.get());
  const QRect R(100, 100, 1200, 850);
  {
    QPainter P(&Page);
    // The painter's scope ends before any pixel is read, so the drawing is finished when the page
    // is checked.
    Control.DoPrintOverlay(P, R, *Control.GetCalibration());
  }
  Page.save(TestBinPath(QStringLiteral("print-overlay.png")));
  // The frame of the print rectangle, and the box's black edges 2 mm (24 pixels) inside it.
  EXPECT_EQ(Page.pixel(R.left() + 600, R.top()), 0xFF000000u);
  const int Mm2 = MmToPixelsX(Page, 2);
  EXPECT_EQ(Mm2, 24);
  EXPECT_EQ(Page.pixel(R.left() + Mm2 + 1, R.bottom() - Mm2 - 10), 0xFF000000u) << "left edge of the box";
  // Three pixels left of the box's edge must still be page white.
  EXPECT_EQ(Page.pixel(R.left() + Mm2 - 3, R.bottom() - Mm2 - 10), 0xFFFFFFFFu) << "outside the box";
  EXPECT_EQ(Page.pixel(R.left() + Mm2 + 40, R.bottom() - Mm2), 0xFF000000u) << "bottom edge of the box";
}

TEST_F(NavViewerControl, PrintedTrackLabelsIncludeTheBoatsCurrentTrack) {
  TOverlayControl Control;
  Control.resize(300, 200);
  Control.Init(1);
  Control.AddChart(FChart.get());
  Control.SelectChart(FChart.get());
  TKvPtr<INavBoat> Boat(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
  Control.SetDataSources(nullptr, nullptr, Boat.get(), nullptr, nullptr, nullptr, 0, nullptr);
  // A print with the time labels sets the option the overlay then follows.
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(FHome + QStringLiteral("/labels.pdf"));
  Printer.setResolution(72);
  // Printing with PrintTrackTimes stores that option on the control, and DoPrintOverlay later
  // follows it.
  Control.PrintView(Printer, 40, 30, PrintTrackTimes, 0);
  ASSERT_EQ(Control.PrintOptions(), PrintTrackTimes);
  // Ten minutes eastward across the view, between two labelled hours.
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  IKvError* Error = nullptr;
  // Eleven points 20 pixels apart along y = 60, from x = 50 to 250, each one minute (1/1440 day)
  // after the last.
  for (int I = 0; I <= 10; ++I) {
    TGeoPoint G;
    ASSERT_TRUE(Control.GetCalibration()->PixelToGeo({50.0 + 20 * I, 60.0}, G));
    Track->AddPoint(46000.1 + I / 1440.0, G, Error);
  }
  // P.end() finishes the drawing before the image is returned.
  auto Print = [&] {
    QImage Page(600, 400, QImage::Format_ARGB32);
    Page.fill(Qt::white);
    QPainter P(&Page);
    Control.DoPrintOverlay(P, QRect(0, 0, 599, 399), *Control.GetCalibration());
    P.end();
    return Page;
  };
  // The same pixel must be white without the boat's track and black once the boat carries it.
  EXPECT_EQ(Print().pixel(165, 60), 0xFFFFFFFFu);
  Boat->SetTrack(Track.get());
  EXPECT_EQ(Print().pixel(165, 60), 0xFF000000u);
  // Boat outlives Track, which is declared later and so destroyed first, so the track is detached
  // before it is released.
  Boat->SetTrack(nullptr);
}

TEST(NavViewerControlLabels, TimeLabelTexts) {
  // 2025-06-01 is day 45809.
  struct {
    const char* Name;
    double Time;
    int32_t Interval;
    const char* Text;
  } const Cases[] = {
      {"Hourly", 45809 + 11 / 24.0, 3600, "11:00"},
      {"Midnight", 45810 - 1e-9, 3600, "2025-06-02 00:00"},
      {"Daily", 45809.5, 86400, "2025-06-01 12:00"},
      {"Minutes", 45809 + (10 * 60 + 17) / 1440.0, 60, "10:17"},
  };
  // Times are day numbers with fractions of a day; "Midnight" lies 1e-9 day before 45810 and is
  // expected as the next day's 00:00.
  for (const auto& C : Cases) EXPECT_EQ(TNavViewerControl::TimeLabelText(C.Time, C.Interval).toStdString(), C.Text) << C.Name;
}

TEST(NavViewerControlLabels, TrackLabelsStartAtTheNextIntervalAndOnePointDrawsNothing) {
  // A calibration of 1000 x 1000 pixels over a small square of sea, north up.
  TKvPtr<IGeodeticCalibration> C(GeodeticCalibrationCreate());
  IKvError* Error = nullptr;
  TKvPtr<IGeodeticRef> Ref(GeodeticRefInitEquidistantCylindrical(0, 0, GeodeticsGetGlobals().DefaultDatum, Error));
  ASSERT_TRUE(Ref);
  TGeoMapPoint M1, M2, M3;
  ASSERT_TRUE(Ref->GeoToMap({54.2 * Deg, 10.0 * Deg}, M1));
  ASSERT_TRUE(Ref->GeoToMap({54.2 * Deg, 10.1 * Deg}, M2));
  ASSERT_TRUE(Ref->GeoToMap({54.1 * Deg, 10.1 * Deg}, M3));
  // Three corners map 1000 pixels to 0.1 degree each way, so 54.15 N is y = 500, 10.09 E is x =
  // 900 and 10.01 E is x = 100.
  ASSERT_TRUE(C->SetFrom3Points({0, 0}, {1000, 0}, {1000, 1000}, M1, M2, M3, 1000, 1000, *Ref, Error));
  // Westward along 54.15 N from 10:17 to 12:05 UTC; local time is UTC + 60 minutes.
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  const double Day = 45809;
  // 60 minutes are subtracted because the last argument of DrawTrackTimeLabels, 60, puts local
  // time at UTC + 60 minutes.
  const double Start = Day + (10 * 60 + 17 - 60) / 1440.0, End = Day + (12 * 60 + 5 - 60) / 1440.0;
  Track->AddPoint(Start, {54.15 * Deg, 10.09 * Deg}, Error);
  QImage One(1000, 1000, QImage::Format_ARGB32);
  One.fill(Qt::white);
  {
    QPainter P(&One);
    TNavViewerControl::DrawTrackTimeLabels(*Track, 3600, 600, QStringLiteral("A"), QStringLiteral("B"), QFont(), P, *C, 60);
  }
  // In ARGB32 white, the first byte of the first pixel is 0xFF.
  EXPECT_EQ(One.constBits()[0], 0xFF);
  EXPECT_EQ(One, [] {
    QImage W(1000, 1000, QImage::Format_ARGB32);
    W.fill(Qt::white);
    return W;
  }());
  Track->AddPoint(End, {54.15 * Deg, 10.01 * Deg}, Error);
  QImage Two(1000, 1000, QImage::Format_ARGB32);
  Two.fill(Qt::white);
  {
    QPainter P(&Two);
    TNavViewerControl::DrawTrackTimeLabels(*Track, 3600, 600, QStringLiteral("A"), QStringLiteral("B"), QFont(), P, *C, 60);
  }
  // The first labelled mark is 11:00 local, 43 of the 108 minutes along: a black tick there.
  const double Frac = 43.0 / 108.0;
  // From 10:17 to 12:05 local is 108 minutes; x = 900 - 800 x 43/108 = 581.48, rounded to 581.
  const int X = int(std::lround(900 + (100 - 900) * Frac)), Y = 500;
  EXPECT_EQ(Two.pixel(X, Y), 0xFF000000u);
  // No tick before the start: the track's first 5 pixels carry only the line.
  int Black = 0;
  // Two pixels west of the start, three above the line, must carry no tick mark.
  for (int DX = 1; DX <= 2; ++DX) Black += Two.pixel(900 - DX, Y - 3) == 0xFF000000u;
  EXPECT_EQ(Black, 0);
}

}  // namespace
