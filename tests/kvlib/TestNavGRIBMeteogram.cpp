/*
 * Tests a meteogram that plots GRIB forecast values at one position over a time window. The
 * fixture loads one forecast file into a GRIB manager, sizes the meteogram to 400 by 200, connects
 * it to the manager, places it at 52°N 1°E and sets a start time and a three-hour range, counting
 * change notices through the OnChange callback. Tests either read state back through getters
 * (axes, position, range, cursor time, colours) or paint the meteogram into an image and scan
 * pixel columns of the plot rectangle for a curve in a known colour. A curve's presence, height
 * and absence follow from the loaded file, the position and whether the meteogram was refreshed.
 */
#include <kvlib/grib/KvNavGRIBMeteogram.h>

#include "GRIBTestSupport.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>

#include <numbers>

namespace {

// Degrees to radians; every position given to the meteogram is in radians.
constexpr double Rad = std::numbers::pi / 180.0;

class TMeteogramTest : public ::testing::Test {
protected:
  void SetUp() override {
    int32_t Code = -1;
    IKvError* Error = nullptr;
    const QByteArray File = TestDataPath(QStringLiteral("grib/forecast.grb2")).toUtf8();
    // AddFile returns 0 on success and fills Code and Error otherwise; the path goes in as a UTF-8
    // view that must stay alive for the call.
    ASSERT_EQ(FManager->AddFile(std::string_view(File.constData(), File.size()), Code, 0, Error), 0);
    // Registered before the setters below, so their notices are counted too; tests that count set
    // FChanges back to zero first.
    FMeteogram->SetOnChange([this] { ++FChanges; });
    FMeteogram->SetSize(400, 200);
    FMeteogram->SetGRIBManager(FManager.get());
    FMeteogram->SetPosition(52 * Rad, 1 * Rad);
    FMeteogram->SetStartTime(At(3));
    FMeteogram->SetTimeRange(3 * 3600);
  }

  QImage Painted() const {
    // The black background lets a test tell drawn pixels from untouched ones, and painting at the
    // origin of an image of the meteogram's own size makes plot rectangle coordinates equal image
    // pixels.
    QImage Image(400, 200, QImage::Format_RGB32);
    Image.fill(Qt::black);
    QPainter Painter(&Image);
    FMeteogram->Paint(Painter, 0, 0);
    return Image;
  }

  // Rows of the plot where column X has the colour, top first.
  static std::vector<int> RowsOf(const QImage& Image, const QRect& Plot, int X, QRgb Color) {
    // Only exact colour matches count, so blended edge pixels of a curve are not found; the list
    // is empty when no curve crosses the column.
    std::vector<int> Rows;
    for (int Y = Plot.top(); Y <= Plot.bottom(); ++Y)
      if (Image.pixel(X, Y) == Color) Rows.push_back(Y);
    return Rows;
  }

  // The manager is declared before the meteogram, so it is destroyed after it, while the meteogram
  // still holds its raw pointer.
  TKvPtr<IGRIBManager> FManager{GRIBManagerCreate(7)};
  TKvPtr<INavGRIBMeteogram> FMeteogram{NavGRIBMeteogramCreate()};
  int FChanges = 0;
};

TEST_F(TMeteogramTest, AxesAndChangeNotices) {
  // All three axes start with no parameter.
  EXPECT_EQ(FMeteogram->GetAxisParameter(0), GRIBKindNone);
  EXPECT_EQ(FMeteogram->GetAxisParameter(1), GRIBKindNone);
  EXPECT_EQ(FMeteogram->GetAxisParameter(2), GRIBKindNone);
  FChanges = 0;
  FMeteogram->SetAxis(1, GRIBKindWind, GRIBValueDirection);
  EXPECT_EQ(FMeteogram->GetAxisParameter(1), GRIBKindWind);
  EXPECT_EQ(FMeteogram->GetAxisValueKind(1), GRIBValueDirection);
  EXPECT_EQ(FChanges, 1);
  // Setting an axis to what it already holds raises no notice, and the test expects none for the
  // pressure axis either.
  FMeteogram->SetAxis(1, GRIBKindWind, GRIBValueDirection);
  FMeteogram->SetAxis(2, GRIBKindPressure, GRIBValueDefault);
  EXPECT_EQ(FChanges, 1);
  // An unknown parameter and value kind are not stored: the axis falls back to none and the
  // default value kind.
  FMeteogram->SetAxis(0, 9, 7);
  EXPECT_EQ(FMeteogram->GetAxisParameter(0), GRIBKindNone);
  EXPECT_EQ(FMeteogram->GetAxisValueKind(0), GRIBValueDefault);

  double Lat = 0, Lon = 0;
  FMeteogram->GetPosition(Lat, Lon);
  EXPECT_DOUBLE_EQ(Lat, 52 * Rad);
  EXPECT_DOUBLE_EQ(Lon, 1 * Rad);
  EXPECT_EQ(FMeteogram->GetTimeRange(), 3 * 3600);
  // The range has a floor: 5 seconds comes back as 60.
  FMeteogram->SetTimeRange(5);
  EXPECT_EQ(FMeteogram->GetTimeRange(), 60);
}

TEST_F(TMeteogramTest, CursorTimeFollowsTheMouseOverThePlot) {
  const QRect Plot = FMeteogram->GetPlotRect();
  ASSERT_GT(Plot.width(), 100);
  IKvError* Error = nullptr;
  FChanges = 0;
  // The horizontal middle of the plot, with exactly one change notice for the move.
  FMeteogram->MouseMove(Plot.left() + Plot.width() / 2, Plot.center().y(), Error);
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(FChanges, 1);
  // Three hours over the plot's width: the middle is +4.5 h (within a pixel's worth).
  EXPECT_NEAR(FMeteogram->GetCursorTime(), At(4.5), 3.0 / 24 / Plot.width());
  // Left of the plot the cursor time is cleared to 0; at the plot's left edge it is the start time
  // itself.
  FMeteogram->MouseMove(Plot.left() - 10, Plot.center().y(), Error);
  EXPECT_EQ(FMeteogram->GetCursorTime(), 0.0);
  FMeteogram->MouseMove(Plot.left(), Plot.top(), Error);
  EXPECT_NEAR(FMeteogram->GetCursorTime(), At(3), 1e-9);
  FMeteogram->MouseLeave();
  EXPECT_EQ(FMeteogram->GetCursorTime(), 0.0);
}

TEST_F(TMeteogramTest, ColoursInBothForms) {
  // The ARGB setters take alpha in the top byte; the getters return only RGB, so 0xFF112233 reads
  // back as 0x112233.
  FMeteogram->SetLeftAxisColorARGB(0xFF112233);
  EXPECT_EQ(FMeteogram->GetLeftAxisColor(), 0x112233u);
  FMeteogram->SetRightAxisColorARGB(0xFFA0B0C0);
  EXPECT_EQ(FMeteogram->GetRightAxisColor(), 0xA0B0C0u);
  FMeteogram->SetRightAxisColor(0x00C0B0A0);  // the scale text; the curve keeps its colour
  EXPECT_EQ(FMeteogram->GetRightAxisColor(), 0xA0B0C0u);
}

TEST_F(TMeteogramTest, CurveFollowsTheForecast) {
  // Wind speed at 52°N 1°E: 10.5 kn at +3 h, 19.8 kn at +6 h; the curve climbs left to right.
  FMeteogram->SetLeftAxisColorARGB(0xFFFF0000);
  FMeteogram->SetAxis(0, GRIBKindWind, GRIBValueSpeed);
  const QRect Plot = FMeteogram->GetPlotRect();
  const QImage Image = Painted();
  // Three pixels in from each edge keeps clear of the frame; rows grow downward, so a rising curve
  // has its topmost left row more than a quarter of the plot height below its topmost right row.
  const auto Left = RowsOf(Image, Plot, Plot.left() + 3, qRgb(255, 0, 0));
  const auto Right = RowsOf(Image, Plot, Plot.right() - 3, qRgb(255, 0, 0));
  ASSERT_FALSE(Left.empty());
  ASSERT_FALSE(Right.empty());
  EXPECT_GT(Left.front(), Right.front() + Plot.height() / 4);

  // The selected time shows as a dark vertical line through the plot.
  FMeteogram->SetSelectedTime(At(4.5));
  const QImage Selected = Painted();
  // Half of the three-hour width is the selected time's column.
  const int X = Plot.left() + Plot.width() / 2;
  int Dark = 0;
  // A row counts as dark when the darkest of three neighbouring pixels has grey below 128, so the
  // line may fall a pixel off centre; frame rows at top and bottom are skipped.
  for (int Y = Plot.top() + 1; Y < Plot.bottom(); ++Y)
    Dark += std::min({qGray(Selected.pixel(X - 1, Y)), qGray(Selected.pixel(X, Y)), qGray(Selected.pixel(X + 1, Y))}) < 128;
  EXPECT_GT(Dark, Plot.height() / 2);

  // Without the file the curve goes at the next refresh.
  FManager->RemoveFile(FManager->GetFile(0));
  // The meteogram keeps its values until Refresh, so removing the file alone would leave the
  // curve.
  FMeteogram->Refresh();
  EXPECT_TRUE(RowsOf(Painted(), Plot, Plot.left() + 3, qRgb(255, 0, 0)).empty());
}

TEST_F(TMeteogramTest, NoCurveOutsideTheArea) {
  FMeteogram->SetLeftAxisColorARGB(0xFFFF0000);
  FMeteogram->SetAxis(0, GRIBKindPressure, GRIBValueDefault);
  const QRect Plot = FMeteogram->GetPlotRect();
  EXPECT_FALSE(RowsOf(Painted(), Plot, Plot.center().x(), qRgb(255, 0, 0)).empty());
  // 10°N lies outside the forecast's area: no value, no curve. A position change alone is enough
  // for the next paint.
  FMeteogram->SetPosition(10 * Rad, 1 * Rad);
  EXPECT_TRUE(RowsOf(Painted(), Plot, Plot.center().x(), qRgb(255, 0, 0)).empty());
}

// Land marked missing inside the packing (packed-missing.grb2 of the fixtures ecCodes' tools
// write, pressure at +3 h and +6 h): a curve over the sea beside it, none over it.
TEST_F(TMeteogramTest, NoCurveOverLandMarkedInsideThePacking) {
  // The fixture's forecast is replaced, so only the packed-missing file answers.
  FManager->RemoveFile(FManager->GetFile(0));
  int32_t Code = -1;
  IKvError* Error = nullptr;
  const QByteArray File = QByteArray(HARVEX_GRIB_FIXTURES "/packed-missing.grb2");
  ASSERT_EQ(FManager->AddFile(std::string_view(File.constData(), File.size()), Code, 0, Error), 0);
  FMeteogram->SetLeftAxisColorARGB(0xFFFF0000);
  FMeteogram->SetAxis(0, GRIBKindPressure, GRIBValueDefault);
  // Over the sea the middle column carries the curve.
  FMeteogram->SetPosition(51 * Rad, 2 * Rad);
  FMeteogram->Refresh();
  const QRect Plot = FMeteogram->GetPlotRect();
  EXPECT_FALSE(RowsOf(Painted(), Plot, Plot.center().x(), qRgb(255, 0, 0)).empty());
  FMeteogram->SetPosition(52.5 * Rad, 0.5 * Rad);
  const QImage Land = Painted();
  // Over the land point every seventh column, frame excluded, must be free of the curve colour.
  for (int X = Plot.left() + 1; X < Plot.right(); X += 7)
    EXPECT_TRUE(RowsOf(Land, Plot, X, qRgb(255, 0, 0)).empty()) << X;
}

}  // namespace
