#include <core/AppReg.h>
#include <core/KvInstalledCharts.h>
#include <core/WorldBaseChart.h>

#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/viewer/KvNavViewer.h>

#include "support/ChartFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QImage>
#include <QProcess>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180.0;
// The chart's palette: light blue sea, buff land, dark shoreline.
constexpr uint32_t SeaColour = 0xFFC6E2F5u, LandColour = 0xFFF3E0A6u, ShoreColour = 0xFF363636u;

class WorldBaseChart : public TKvLibTest {
 protected:
  std::unique_ptr<TInstalledCharts> Installed() const {
    const QString Data = FHome + QStringLiteral("/data/");
    return std::make_unique<TInstalledCharts>(nullptr, nullptr, Data + QStringLiteral("Harvex 4.SelectedCharts"),
                                              Data + QStringLiteral("Harvex 4.LastKnownCharts"),
                                              Data + QStringLiteral("Cache/ChartInfo.cif"),
                                              Data + QStringLiteral("Harvex 4.Collections"), 3);
  }
  static QString Installer() { return TestBinPath(QStringLiteral("ZRCManager")); }
  static int RunInstaller(const QStringList& Args) {
    QProcess P;
    P.start(Installer(), Args);
    P.waitForFinished(60000);
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  }
};

// The installed charts in use shown in a viewer of their own, centred on a position at a scale.
class TChartView {
 public:
  TChartView(const TInstalledCharts& Charts, int Width, int Height)
      : FTiles(ZRC2TileManagerCreate(32 << 20, nullptr, nullptr)),
        FViewer(NavViewerCreate(nullptr, 1)),
        FBuffer(Bmp32Create(Width, Height, KvBmp32Opaque)) {
    FViewer->SetViewport(0, 0, Width, Height);
    FViewer->SetTileManager(FTiles.get());
    FViewer->SetShowScaleBar(false);
    FViewer->SetShowCompassNeedle(false);
    FViewer->BeginUpdate();
    for (int32_t I = 0; I < Charts.ProductCount(); ++I)
      if (IZRC2Chart* Chart = Charts.GetProduct(I)->Chart.get()) FViewer->AddChart(Chart);
    FViewer->EndUpdate();
  }
  ~TChartView() { FTiles->WaitForRequests(); }

  // Centres the view on (Lat, Lon) in degrees with MetresPerPixel of map at the centre.
  void Show(double Lat, double Lon, double MetresPerPixel) {
    const TViewerPixel Centre{FBuffer->GetWidth() / 2.0, FBuffer->GetHeight() / 2.0};
    FViewer->SetPositionAtPixel({Lat * Deg, Lon * Deg}, Centre);
    // Placing sets the scale of the chart in front there; the zoom about the centre keeps the place.
    FViewer->ZoomAt(FViewer->GetScale() / (MetresPerPixel / std::cos(Lat * Deg)), Centre);
    FViewer->Render(*FBuffer);
    FTiles->WaitForRequests();
    FViewer->Render(*FBuffer);
  }
  uint32_t ColourAt(double Lat, double Lon) const {
    TGeoPixel P;
    if (!FViewer->GetCalibration()->GeoToPixel({Lat * Deg, Lon * Deg}, P)) return 0;
    return Pixel(int(P.X), int(P.Y));
  }
  uint32_t Pixel(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= FBuffer->GetWidth() || Y >= FBuffer->GetHeight()) return 0;
    return FBuffer->GetPixels()[Y * (FBuffer->GetPitch() / 4) + X];
  }
  // Writes the view to pictures/Name.png in the build folder.
  void Save(const QString& Name) const {
    const QString Folder = QStringLiteral(HARVEX_BIN_DIR "/../pictures");
    QDir().mkpath(Folder);
    QImage Image(reinterpret_cast<const uchar*>(FBuffer->GetPixels()), FBuffer->GetWidth(), FBuffer->GetHeight(),
                 FBuffer->GetPitch(), QImage::Format_RGB32);
    Image.save(Folder + u'/' + Name + QStringLiteral(".png"));
  }

 private:
  TKvPtr<IZRC2TileManager> FTiles;
  TKvPtr<INavViewer> FViewer;
  TKvPtr<IBmp32> FBuffer;
};

TEST_F(WorldBaseChart, FirstStartInstallsItAsItsOwnProductAndTheViewShowsLandAndSea) {
  ASSERT_FALSE(AnyChartInstalled());
  const TWorldBaseChartResult Result = InstallWorldBaseChart(Installer());
  ASSERT_TRUE(Result.Installed) << Result.Error.toStdString();
  EXPECT_TRUE(Result.Error.isEmpty());
  EXPECT_TRUE(AnyChartInstalled());

  int Files = 0;
  for (QDirIterator It(WorldBaseChartFolder(), {QStringLiteral("*.tif")}, QDir::Files, QDirIterator::Subdirectories);
       It.hasNext(); It.next())
    ++Files;
  auto Charts = Installed();
  ASSERT_EQ(Charts->ItemCount(), 1);
  const TInstalledChartProduct* Product = Charts->GetItem(0);
  EXPECT_EQ(Product->ID, QString::fromLatin1(WorldBaseChartProduct));
  ASSERT_EQ(Product->ModuleCount(), 1);
  EXPECT_EQ(Product->GetModule(0)->ChartCount(), Files);
  EXPECT_GT(Files, 50);  // the overview and the finer tiles
  for (int32_t I = 0; I < Charts->ProductCount(); ++I)
    ASSERT_TRUE(Charts->GetProduct(I)->IsValid()) << Charts->GetProduct(I)->StatusText.toStdString();

  // A first run puts every chart installed before it in use; choosing the chart changes nothing.
  EXPECT_EQ(Charts->GetProduct(0)->UseMask, 3);
  ASSERT_TRUE(SelectWorldBaseChart(*Charts, 3));
  EXPECT_EQ(Charts->GetProduct(0)->UseMask, 3);
  Charts->ApplySelection(true);
  for (int32_t I = 0; I < Charts->ProductCount(); ++I) ASSERT_TRUE(Charts->GetProduct(I)->Chart);

  TChartView View(*Charts, 800, 600);
  // The English Channel at about 1:1,000,000 (264 m a pixel at 96 dpi): 49.3 to 50.7 N, 2.5 W to 0.5 E.
  View.Show(50.0, -1.0, 264);
  View.Save(QStringLiteral("WorldBaseChart-Channel"));
  struct TPlace {
    const char* Name;
    double Lat, Lon;
    uint32_t Colour;
  };
  const TPlace Places[] = {
      {"mid-Channel", 50.00, -1.00, SeaColour},   {"Channel off Cap d'Antifer", 49.90, -0.20, SeaColour},
      {"Baie de Seine", 49.50, -0.60, SeaColour}, {"Isle of Wight", 50.69, -1.29, LandColour},
      {"Cotentin", 49.45, -1.45, LandColour},     {"Pays de Caux", 49.62, 0.30, LandColour},
  };
  for (const TPlace& P : Places) EXPECT_EQ(View.ColourAt(P.Lat, P.Lon), P.Colour) << P.Name;
  // Going south from the Isle of Wight to the sea crosses its shoreline.
  bool Crossed = false;
  for (double Lat = 50.69; Lat > 50.40 && !Crossed; Lat -= 0.001) Crossed = View.ColourAt(Lat, -1.29) == ShoreColour;
  EXPECT_TRUE(Crossed);

  // The whole world, and Europe, as the first views of a new user might be.
  View.Show(20, 0, 40000);
  View.Save(QStringLiteral("WorldBaseChart-World"));
  EXPECT_EQ(View.ColourAt(0, -30), SeaColour) << "Atlantic";
  EXPECT_EQ(View.ColourAt(20, 20), LandColour) << "Sahara";
  View.Show(50, 10, 4000);
  View.Save(QStringLiteral("WorldBaseChart-Europe"));
  EXPECT_EQ(View.ColourAt(56.5, 3.0), SeaColour) << "North Sea";
  EXPECT_EQ(View.ColourAt(50.0, 10.0), LandColour) << "Germany";
}

TEST_F(WorldBaseChart, InstalledOnceOnlyAndNotOverOtherCharts) {
  ASSERT_TRUE(InstallWorldBaseChart(Installer()).Installed);
  const TWorldBaseChartResult Again = InstallWorldBaseChart(Installer());
  EXPECT_FALSE(Again.Installed);
  EXPECT_TRUE(Again.Error.isEmpty());
  // Removed by the user, it stays removed.
  ASSERT_EQ(RunInstaller({QStringLiteral("remove"), QString::fromLatin1(WorldBaseChartProduct)}), 0);
  ASSERT_FALSE(AnyChartInstalled());
  EXPECT_FALSE(InstallWorldBaseChart(Installer()).Installed);
  EXPECT_FALSE(AnyChartInstalled());
}

TEST_F(WorldBaseChart, AStoreWithChartsGetsNoWorldChart) {
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 3, QStringLiteral("Harbours"), QStringLiteral("Name"), QStringLiteral("Harbours"),
                    Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  const TWorldBaseChartResult Result = InstallWorldBaseChart(Installer());
  EXPECT_FALSE(Result.Installed);
  EXPECT_TRUE(Result.Error.isEmpty());
  auto Charts = Installed();
  TInstalledChartProduct* Product = nullptr;
  EXPECT_FALSE(Charts->FindProduct(QString::fromLatin1(WorldBaseChartProduct), Product));
  EXPECT_FALSE(SelectWorldBaseChart(*Charts, 3));
}

// Charts installed with the chart installer before the first start: with no list of the charts
// known at a last run, the first run puts every one in use. Only the first: a user who unticks
// every chart finds them unticked at the next start.
TEST_F(WorldBaseChart, ChartsInstalledBeforeTheFirstStartAreInUseAndAnEmptyChoiceIsKept) {
  {
    auto Empty = Installed();
    EXPECT_TRUE(Empty->FirstRun());
    EXPECT_EQ(Empty->ProductCount(), 0) << "no chart installed";
  }
  // That look wrote the lists a first start does not find yet.
  for (const char* List : {"Harvex 4.SelectedCharts", "Harvex 4.LastKnownCharts"})
    ASSERT_TRUE(QFile::remove(FHome + QStringLiteral("/data/") + QLatin1String(List))) << List;
  const QString Folder = FHome + QStringLiteral("/Downloads/charts");
  WriteTestKapGrid(Folder, 4);
  ASSERT_EQ(RunInstaller({QStringLiteral("install"), Folder, QStringLiteral("--product"), QStringLiteral("Harbours")}), 0);
  {
    auto Charts = Installed();
    EXPECT_TRUE(Charts->FirstRun());
    ASSERT_EQ(Charts->ProductCount(), 4);
    for (int32_t I = 0; I < Charts->ProductCount(); ++I) EXPECT_EQ(Charts->GetProduct(I)->UseMask, 3) << I;
    Charts->ApplySelection(false);
  }
  {
    auto Charts = Installed();
    EXPECT_FALSE(Charts->FirstRun());
    Charts->ApplySelection(false);  // as the start does, before the user changes anything
    for (int32_t I = 0; I < Charts->ProductCount(); ++I) {
      EXPECT_EQ(Charts->GetProduct(I)->UseMask, 3) << "kept for the next start: " << I;
      Charts->GetProduct(I)->UseMask = I == 2 ? 2 : 0;
    }
    Charts->ApplySelection(true);
  }
  {
    auto Charts = Installed();
    Charts->ApplySelection(false);
    for (int32_t I = 0; I < Charts->ProductCount(); ++I) {
      EXPECT_EQ(Charts->GetProduct(I)->UseMask, I == 2 ? 2 : 0) << I;
      Charts->GetProduct(I)->UseMask = 0;
    }
    Charts->ApplySelection(true);
  }
  auto Charts = Installed();
  for (int32_t I = 0; I < Charts->ProductCount(); ++I) EXPECT_EQ(Charts->GetProduct(I)->UseMask, 0) << "unticked: " << I;
}

TEST_F(WorldBaseChart, AnInstallerThatCannotRunIsReportedAndTheNextStartTriesAgain) {
  const TWorldBaseChartResult Failed = InstallWorldBaseChart(FHome + QStringLiteral("/no-such-installer"));
  EXPECT_FALSE(Failed.Installed);
  EXPECT_TRUE(Failed.Error.contains(QStringLiteral("no-such-installer"))) << Failed.Error.toStdString();
  EXPECT_FALSE(AnyChartInstalled());
  EXPECT_TRUE(InstallWorldBaseChart(Installer()).Installed);
}

}  // namespace
