// GRIB fields in the chart view: drawn only when asked, at the time the view shows.
#include "GRIBTestSupport.h"
#include "ViewerTestSupport.h"

#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDraw.h>

#include <QImage>

namespace {

class ViewerGRIB : public TViewerTest {
 protected:
  // A chart over the fixtures' grid (0..4 °E, 50..53 °N).
  ViewerGRIB()
      : TViewerTest(
            {.Chart = {.North = 53, .South = 50, .West = 0, .East = 4}, .ChartFile = QStringLiteral("sea.tif")}) {}
  void SetUp() override {
    TViewerTest::SetUp();
    int32_t Code = -1;
    IKvError* Error = nullptr;
    const QByteArray Grib = TestDataPath(QStringLiteral("grib/forecast.grb2")).toUtf8();
    ASSERT_GE(FGRIB->AddFile(std::string_view(Grib.constData(), size_t(Grib.size())), Code, 0, Error), 0);
    SetSources(nullptr, FGRIB.get());
    ShowChart();
    FViewer->ZoomAt(0.5, *FViewer->GetViewCenterPixel());
    FViewer->Render(*FBuffer);
    FTiles->WaitForRequests();
  }
  void TearDown() override {
    FViewer.reset();
    TViewerTest::TearDown();
  }
  QImage Frame() {
    FViewer->Render(*FBuffer);
    return FBuffer->GetImage().copy();
  }

  TKvPtr<IGRIBManager> FGRIB{GRIBManagerCreate(7)};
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
