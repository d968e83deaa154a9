// GRIB fields in the chart view: drawn only when asked, at the time the view shows.
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDraw.h>
#include <kvlib/viewer/KvNavViewer.h>

#include "support/ChartFixtures.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QImage>

namespace {

// Hours after the fixtures' reference time, 2023-11-14 00:00 UTC.
TDateTime At(double Hours) { return QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)) + Hours / 24.0; }

class ViewerGRIB : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // A chart over the fixtures' grid (0..4 °E, 50..53 °N).
    TTestChart Def;
    Def.North = 53;
    Def.South = 50;
    Def.West = 0;
    Def.East = 4;
    const QString File = FHome + QStringLiteral("/sea.tif");
    WriteTestGeoTiff(File, Def);
    int32_t Status = -1, Extra = -1;
    FChart.reset(ZRC2ChartCreate1(FInfos->GetChartInfo(File.toStdString(), Status), Extra, Status));
    ASSERT_TRUE(FChart);
    int32_t Code = -1;
    IKvError* Error = nullptr;
    const QByteArray Grib = TestDataPath(QStringLiteral("grib/forecast.grb2")).toUtf8();
    ASSERT_GE(FGRIB->AddFile(std::string_view(Grib.constData(), size_t(Grib.size())), Code, 0, Error), 0);
    FViewer->SetViewport(0, 0, 300, 200);
    FViewer->SetTileManager(FTiles.get());
    FViewer->SetShowScaleBar(false);
    FViewer->SetShowCompassNeedle(false);
    FViewer->SetDataSources(nullptr, nullptr, nullptr, nullptr, FGRIB.get(), nullptr, 0, nullptr);
    FViewer->AddChart(FChart.get());
    FViewer->SelectChart(FChart.get());
    FViewer->ZoomAt(0.5, *FViewer->GetViewCenterPixel());
    FViewer->Render(*FBuffer);
    FTiles->WaitForRequests();
  }
  QImage Frame() {
    FViewer->Render(*FBuffer);
    return FBuffer->GetImage().copy();
  }

  TKvPtr<IZRC2ChartInfoManager> FInfos{ZRC2ChartInfoManagerCreate(0x04000000)};
  TKvPtr<IZRC2Chart> FChart;
  TKvPtr<IZRC2TileManager> FTiles{ZRC2TileManagerCreate(32 << 20, nullptr, nullptr)};
  TKvPtr<IGRIBManager> FGRIB{GRIBManagerCreate(7)};
  TKvPtr<INavViewer> FViewer{NavViewerCreate(nullptr, 1)};
  TKvPtr<IBmp32> FBuffer{Bmp32Create(300, 200, KvBmp32Opaque)};
};

TEST_F(ViewerGRIB, WindAndIsobarsAtTheViewsTime) {
  FViewer->SetTime(At(3));
  const QImage Plain = Frame();
  FViewer->SetGRIBOptions(GRIBShowWind | GRIBShowPressure);
  EXPECT_EQ(Frame(), Plain) << "nothing without the show bit";
  FViewer->SetGRIBOptions(GRIBShow | GRIBShowWind | GRIBShowPressure);
  const QImage Three = Frame();
  EXPECT_NE(Three, Plain);
  // The fields of +6 h (other winds, lower pressure) when the view's time moves on ...
  FViewer->SetTime(At(6));
  const QImage Six = Frame();
  EXPECT_NE(Six, Three);
  // ... or when a GRIB time is chosen, which then holds whatever the view's time.
  FViewer->SetGRIBSelectedTime(At(3));
  EXPECT_EQ(Frame(), Three);
  FViewer->SetGRIBSelectedTime(0);
  EXPECT_EQ(Frame(), Six);
}

}  // namespace
