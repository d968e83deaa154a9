#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvProcessLock.h>
#include <kvlib/charts/KvChartManager.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/geo/KvGeoDatum.h>

#include "support/ChartFixtures.h"
#include "support/EventWait.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <numbers>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

constexpr double Deg = std::numbers::pi / 180.0;

std::string Text(const IZRC2ChartHeader* H, TZRC2HeaderText T) { return std::string(H->GetText(T)->View()); }

class ZRC2Charts : public TKvLibTest {
 protected:
  QString Path(const QString& Name) const { return FHome + u'/' + Name; }
  // The folder "nas" with a chart "big.kap" of 8 × 4 tiles, for a share to show.
  QString BigChartInNas() const {
    const QString Folder = Path(QStringLiteral("nas"));
    QDir().mkpath(Folder);
    TTestChart Big;
    Big.Width = 2048;
    Big.Height = 1024;
    WriteTestKap(Folder + QStringLiteral("/big.kap"), Big);
    return Folder;
  }
  // Info owned by FInfos; Status checked by the caller.
  IZRC2ChartInfo* Info(const QString& FileName, int32_t& Status) {
    return FInfos->GetChartInfo(FileName.toStdString(), Status);
  }
  TKvPtr<IZRC2Chart> Open(const QString& FileName) {
    int32_t Status = -1, Extra = -1;
    IZRC2ChartInfo* I = Info(FileName, Status);
    EXPECT_EQ(Status, 0) << I->GetStatusText()->View();
    TKvPtr<IZRC2Chart> Chart(ZRC2ChartCreate1(I, Extra, Status));
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(Extra, 0);
    return Chart;
  }
  // Twelve charts, each in a folder of its own, on a share (or, LocalDisk, a local disk) made of
  // the folder Name, asked for while it does not answer, beside a chart on this disk.
  void AskManyChartsOfADeadShare(const QString& Name, bool LocalDisk);

  TKvPtr<IZRC2ChartInfoManager> FInfos{ZRC2ChartInfoManagerCreate(0x04000000)};
};

TEST_F(ZRC2Charts, HeaderOfABSBChart) {
  WriteTestKap(Path("harbour.kap"), TTestChart{});
  int32_t Status = -1;
  const IZRC2ChartInfo* I = Info(Path("harbour.kap"), Status);
  ASSERT_EQ(Status, 0) << I->GetStatusText()->View();
  const IZRC2ChartHeader* H = I->GetHeader();
  EXPECT_EQ(Text(H, TZRC2HeaderText::Title), "Test Harbour");
  EXPECT_EQ(Text(H, TZRC2HeaderText::Number), "T-001");
  EXPECT_EQ(Text(H, TZRC2HeaderText::OriginalScale), "1:25000");
  EXPECT_EQ(Text(H, TZRC2HeaderText::DepthUnits), "METERS");
  EXPECT_EQ(Text(H, TZRC2HeaderText::RevisionDate), "06/01/2010");
  EXPECT_EQ(Text(H, TZRC2HeaderText::SourceCopyright), "Test copyright notice");
  EXPECT_EQ(Text(H, TZRC2HeaderText::SourcePublisher), "");
  EXPECT_EQ(Text(H, TZRC2HeaderText::LegendFileName), "");
  EXPECT_EQ(H->GetEditionNumber(), 37);
  EXPECT_EQ(H->GetDatum()->Kind, 0);
  EXPECT_EQ(H->GetDatum()->Name1.View(), "WGS84");
  EXPECT_EQ(H->GetDatum()->Name2.View(), "MEAN LOWER LOW WATER");
  EXPECT_FALSE(H->GetMagneticVariation()->Present);
  EXPECT_EQ(H->GetWidth(), 600);
  EXPECT_EQ(H->GetHeight(), 400);
  EXPECT_EQ(*I->GetVersion(), 0x03000000u);
  ASSERT_NE(I->GetUpdate(), nullptr);
  EXPECT_EQ(I->GetUpdate()->GetDate(), 40617.0);  // 2011-03-15
  EXPECT_EQ(I->GetUpdate()->GetInfo()->View(), "Notice to Mariners 37.4");
  EXPECT_EQ(H->GetAdditionalInfoCount(), 0);
  int32_t Kind = 7;
  KvString File("x"), Caption("y");
  EXPECT_FALSE(H->GetAdditionalInfo(0, Kind, &File, &Caption));
  EXPECT_EQ(Kind, 7);
}

TEST_F(ZRC2Charts, HeaderOfAnNO1ChartWhoseBytesAreRaisedByNine) {
  TTestChart C;
  C.Title = QStringLiteral("Old Survey");
  WriteTestKap(Path("plain.kap"), C);
  QFile Plain(Path("plain.kap"));
  ASSERT_TRUE(Plain.open(QIODevice::ReadOnly));
  QByteArray Bytes = Plain.readAll();
  Bytes.replace("BSB/", "NOS/");
  Bytes.replace("RA=600,400", "RA=0,0,600,400");  // the older record gives the size third and fourth
  for (char& B : Bytes) B = static_cast<char>(static_cast<uint8_t>(B) + 9);
  ASSERT_TRUE(WriteFileBytes(Path("old.no1"), Bytes));
  int32_t Status = -1;
  const IZRC2ChartInfo* I = Info(Path("old.no1"), Status);
  ASSERT_EQ(Status, 0) << I->GetStatusText()->View();
  EXPECT_EQ(Text(I->GetHeader(), TZRC2HeaderText::Title), "Old Survey");
  EXPECT_EQ(I->GetHeader()->GetEditionNumber(), 37);
}

TEST_F(ZRC2Charts, HeaderOfAGeoTiffFromItsMetadataAndDefaults) {
  WriteTestGeoTiff(Path("meta.tif"), TTestChart{},
                   {{"CHART_TITLE", "Kiel Fjord"}, {"CHART_NUMBER", "DE 33"}, {"CHART_SET", "Baltic"},
                    {"CHART_SCALE", "50000"}, {"CHART_EDITION", "4"}, {"CHART_DEPTH_UNITS", "m"},
                    {"CHART_HEIGHT_UNITS", "m above MHW"}, {"CHART_VARIATION", "-2.3"},
                    {"CHART_VARIATION_DRIFT", "0.1"}, {"CHART_VARIATION_DATE", "2020-01-01"},
                    {"CHART_LEGEND", "legend.lgd"}, {"CHART_INFO_1_FILE", "notes.html"},
                    {"CHART_INFO_1_CAPTION", "Notes"}, {"TIFFTAG_COPYRIGHT", "(c) Test"},
                    {"TIFFTAG_ARTIST", "Test Office"}, {"CHART_UPDATE_DATE", "2021-06-30"}});
  WriteTestGeoTiff(Path("plain.tif"), TTestChart{});
  int32_t Status = -1;
  const IZRC2ChartHeader* H = Info(Path("meta.tif"), Status)->GetHeader();
  ASSERT_EQ(Status, 0);
  EXPECT_EQ(Text(H, TZRC2HeaderText::Title), "Kiel Fjord");
  EXPECT_EQ(Text(H, TZRC2HeaderText::Number), "DE 33");
  EXPECT_EQ(Text(H, TZRC2HeaderText::ChartSetName), "Baltic");
  EXPECT_EQ(Text(H, TZRC2HeaderText::OriginalScale), "1:50000");
  EXPECT_EQ(Text(H, TZRC2HeaderText::HeightUnits), "m above MHW");
  EXPECT_EQ(Text(H, TZRC2HeaderText::LegendFileName), "legend.lgd");
  EXPECT_EQ(Text(H, TZRC2HeaderText::SourceCopyright), "(c) Test");
  EXPECT_EQ(Text(H, TZRC2HeaderText::SourcePublisher), "Test Office");
  EXPECT_EQ(H->GetEditionNumber(), 4);
  EXPECT_EQ(H->GetUpdateDate(), 44377.0);  // 2021-06-30
  const TZRC2MagneticVariation* V = H->GetMagneticVariation();
  ASSERT_TRUE(V->Present);
  EXPECT_NEAR(V->Variation, -2.3 * Deg, 1e-12);
  EXPECT_NEAR(V->AnnualDrift * 365.25 * 86400.0 / Deg, 0.1, 1e-12);
  EXPECT_EQ(V->MeasuringDate, 43831.0);  // 2020-01-01
  int32_t Kind = -1;
  KvString File, Caption;
  ASSERT_EQ(H->GetAdditionalInfoCount(), 1);
  ASSERT_TRUE(H->GetAdditionalInfo(0, Kind, &File, &Caption));
  EXPECT_EQ(File.View(), "notes.html");
  EXPECT_EQ(Caption.View(), "Notes");

  const IZRC2ChartHeader* P = Info(Path("plain.tif"), Status)->GetHeader();
  ASSERT_EQ(Status, 0);
  for (auto T : {TZRC2HeaderText::Title, TZRC2HeaderText::Number, TZRC2HeaderText::OriginalScale,
                 TZRC2HeaderText::DepthUnits, TZRC2HeaderText::Disclaimer})
    EXPECT_EQ(Text(P, T), "");
  EXPECT_EQ(P->GetEditionNumber(), 0);
  EXPECT_EQ(P->GetRotation(), 0.0);
  EXPECT_FALSE(P->GetMagneticVariation()->Present);
}

TEST_F(ZRC2Charts, StatusNamesWhyAChartCannotBeUsed) {
  TTestChart Future;
  Future.Version = QStringLiteral("4.0");
  WriteTestKap(Path("future.kap"), Future);
  WriteTestGeoTiff(Path("nogeo.tif"), TTestChart{}, {}, false);
  ASSERT_TRUE(WriteFileBytes(Path("junk.kap"), QByteArray(4000, 'x')));
  struct TCase {
    const char* File;
    int32_t Status;
  };
  for (const TCase& C : {TCase{"missing.kap", ZRC2StatusFileMissing}, TCase{"junk.kap", ZRC2StatusUnreadable},
                         TCase{"nogeo.tif", ZRC2StatusNotGeoreferenced}, TCase{"future.kap", ZRC2StatusNewerVersion}}) {
    int32_t Status = -1, Extra = -1;
    const IZRC2ChartInfo* I = Info(Path(C.File), Status);
    EXPECT_EQ(Status, C.Status) << C.File;
    EXPECT_FALSE(I->GetStatusText()->View().empty()) << C.File;
    EXPECT_EQ(ZRC2ChartCreate1(I, Extra, Status), nullptr) << C.File;
    EXPECT_EQ(Status, C.Status) << C.File;
  }
}

TEST_F(ZRC2Charts, IdentifierIsStableForAFileAndDiffersBetweenCharts) {
  WriteTestGeoTiff(Path("a.tif"), TTestChart{});
  QDir().mkpath(Path("moved"));
  WriteTestGeoTiff(Path("moved/a.tif"), TTestChart{});
  TTestChart Other;
  Other.West = 11.0;
  Other.East = 11.2;
  WriteTestGeoTiff(Path("b.tif"), Other);
  WriteTestKap(Path("c.kap"), TTestChart{});
  int32_t Status = 0;
  const TGUID A = *Info(Path("a.tif"), Status)->GetHeader()->GetGUID();
  TKvPtr<IZRC2ChartInfoManager> Second(ZRC2ChartInfoManagerCreate(1));
  EXPECT_EQ(*Second->GetChartInfo(Path("a.tif").toStdString(), Status)->GetHeader()->GetGUID(), A);
  EXPECT_EQ(*Info(Path("moved/a.tif"), Status)->GetHeader()->GetGUID(), A);
  EXPECT_NE(*Info(Path("b.tif"), Status)->GetHeader()->GetGUID(), A);
  EXPECT_NE(*Info(Path("c.kap"), Status)->GetHeader()->GetGUID(), A);
  EXPECT_FALSE(A.IsNull());
}

TEST_F(ZRC2Charts, CacheFileSparesReopeningUnchangedFiles) {
  const QString Kap = Path("harbour.kap");
  WriteTestKap(Kap, TTestChart{});
  int32_t Status = -1;
  Info(Kap, Status);
  IKvError* Error = nullptr;
  FInfos->SaveToFile(Path("Cache/ChartInfo.cif").toStdString(), Error);
  ASSERT_EQ(Error, nullptr) << ErrorToStr(Error)->View();

  // Same size and time, other bytes: a reloaded cache answers without opening the file.
  QFile File(Kap);
  const QDateTime Time = QFileInfo(Kap).lastModified();
  ASSERT_TRUE(File.open(QIODevice::ReadWrite));
  const qint64 Size = File.size();
  File.write(QByteArray(Size, 'x'));
  File.setFileTime(Time, QFileDevice::FileModificationTime);
  File.close();
  TKvPtr<IZRC2ChartInfoManager> Loaded(ZRC2ChartInfoManagerCreate(0x04000000));
  Loaded->LoadFromFile(Path("Cache/ChartInfo.cif").toStdString(), Error);
  ASSERT_EQ(Error, nullptr);
  EXPECT_EQ(Loaded->GetCount(), 1);
  const IZRC2ChartInfo* I = Loaded->GetChartInfo(Kap.toStdString(), Status);
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(I->GetHeader()->GetText(TZRC2HeaderText::Title)->View(), "Test Harbour");

  // A changed time reads the file again; a cache of another program version is not taken.
  File.open(QIODevice::ReadWrite);
  File.setFileTime(Time.addSecs(10), QFileDevice::FileModificationTime);
  File.close();
  EXPECT_EQ(Loaded->GetChartInfo(Kap.toStdString(), Status)->GetStatus(), ZRC2StatusUnreadable);
  TKvPtr<IZRC2ChartInfoManager> Other(ZRC2ChartInfoManagerCreate(0x04000001));
  Other->LoadFromFile(Path("Cache/ChartInfo.cif").toStdString(), Error);
  EXPECT_EQ(Other->GetCount(), 0);
}

TEST_F(ZRC2Charts, ACacheFileThatHoldsTheEntriesAlreadyIsNotWrittenAgain) {
  const QString Kap = Path("harbour.kap");
  const QString Cache = Path("Cache/ChartInfo.cif");
  WriteTestKap(Kap, TTestChart{});
  int32_t Status = -1;
  Info(Kap, Status);
  IKvError* Error = nullptr;
  FInfos->SaveToFile(Cache.toStdString(), Error);
  ASSERT_EQ(Error, nullptr);
  // A file written again gets a new modification time.
  const QDateTime Old = QDateTime::fromSecsSinceEpoch(1000000000);
  auto SetOld = [&] {
    QFile File(Cache);
    return File.open(QIODevice::ReadWrite) && File.setFileTime(Old, QFileDevice::FileModificationTime);
  };
  auto Written = [&](IZRC2ChartInfoManager& Manager) {
    Manager.SaveToFile(Cache.toStdString(), Error);
    EXPECT_EQ(Error, nullptr);
    return QFileInfo(Cache).lastModified() != Old;
  };
  ASSERT_TRUE(SetOld());
  EXPECT_FALSE(Written(*FInfos));

  TKvPtr<IZRC2ChartInfoManager> Loaded(ZRC2ChartInfoManagerCreate(0x04000000));
  Loaded->LoadFromFile(Cache.toStdString(), Error);
  ASSERT_EQ(Error, nullptr);
  Loaded->GetChartInfo(Kap.toStdString(), Status);
  EXPECT_FALSE(Written(*Loaded));

  // A header read anew, a file gone, a load into a manager with entries of its own: written.
  QFile Chart(Kap);
  ASSERT_TRUE(Chart.open(QIODevice::ReadWrite));
  ASSERT_TRUE(Chart.setFileTime(QFileInfo(Kap).lastModified().addSecs(10), QFileDevice::FileModificationTime));
  Chart.close();
  Loaded->GetChartInfo(Kap.toStdString(), Status);
  EXPECT_TRUE(Written(*Loaded));
  ASSERT_TRUE(QFile::remove(Cache));
  Loaded->SaveToFile(Cache.toStdString(), Error);
  EXPECT_TRUE(QFileInfo::exists(Cache));
  WriteTestGeoTiff(Path("g.tif"), TTestChart{});
  TKvPtr<IZRC2ChartInfoManager> Merged(ZRC2ChartInfoManagerCreate(0x04000000));
  Merged->GetChartInfo(Path("g.tif").toStdString(), Status);
  Merged->LoadFromFile(Cache.toStdString(), Error);
  ASSERT_EQ(Error, nullptr);
  ASSERT_TRUE(SetOld());
  EXPECT_TRUE(Written(*Merged));
  EXPECT_EQ(Merged->GetCount(), 2);
}

TEST_F(ZRC2Charts, GeoreferenceMapsCornersToTheirPositions) {
  const TTestChart C;
  WriteTestGeoTiff(Path("g.tif"), C);
  WriteTestKap(Path("k.kap"), C);
  struct TCase {
    const char* File;
    double Tolerance;  // degrees
  };
  for (const TCase& T : {TCase{"g.tif", 1e-9}, TCase{"k.kap", 1e-4}}) {
    auto Chart = Open(Path(T.File));
    ASSERT_TRUE(Chart) << T.File;
    TZRC2LatLon P;
    ASSERT_TRUE(Chart->PixelToLatLon(0, 0, P));
    EXPECT_NEAR(P.Lat / Deg, C.North, T.Tolerance) << T.File;
    EXPECT_NEAR(P.Lon / Deg, C.West, T.Tolerance) << T.File;
    ASSERT_TRUE(Chart->PixelToLatLon(C.Width, C.Height, P));
    EXPECT_NEAR(P.Lat / Deg, C.South, T.Tolerance) << T.File;
    EXPECT_NEAR(P.Lon / Deg, C.East, T.Tolerance) << T.File;
    double X = 0, Y = 0;
    ASSERT_TRUE(Chart->LatLonToPixel({54.15 * Deg, 10.1 * Deg}, X, Y));
    EXPECT_NEAR(X, 300, 0.5) << T.File;
    EXPECT_NEAR(Y, 200, 2.0) << T.File;  // Mercator rows of the BSB chart lie off the linear middle
    KvString Name;
    Chart->GetName(&Name);
    EXPECT_EQ(Name.View(), std::string_view(T.File) == "g.tif" ? "g.tif" : "T-001 - Test Harbour");
  }
}

// A chart from 179.9 E to 179.9 W: positions west of the date line lie inside it, and the
// positions it gives back are longitudes as the engine names them, in (-180, 180].
TEST_F(ZRC2Charts, AChartAcrossTheDateLinePlacesPositionsOnBothSides) {
  TTestChart C;
  C.West = 179.9;
  C.East = 180.1;
  TTestChart M = C;
  M.Mercator = true;
  WriteTestGeoTiff(Path("g.tif"), C);
  WriteTestGeoTiff(Path("m.tif"), M);
  WriteTestKap(Path("k.kap"), C);
  struct TCase {
    const char* File;
    double Tolerance;  // degrees
    double RowTolerance;
  };
  for (const TCase& T : {TCase{"g.tif", 1e-9, 1e-6}, TCase{"m.tif", 1e-7, 2.0}, TCase{"k.kap", 1e-4, 2.0}}) {
    auto Chart = Open(Path(T.File));
    ASSERT_TRUE(Chart) << T.File;
    struct TPoint {
      double Lat, Lon, X, Y;
    };
    for (const TPoint& P : {TPoint{54.15, -179.95, 450, 200}, TPoint{54.15, 179.95, 150, 200},
                            TPoint{54.2, 179.9, 0, 0}, TPoint{54.1, -179.9, 600, 400}}) {
      double X = 0, Y = 0;
      ASSERT_TRUE(Chart->LatLonToPixel({P.Lat * Deg, P.Lon * Deg}, X, Y)) << T.File;
      EXPECT_NEAR(X, P.X, 0.5) << T.File << " " << P.Lon;
      EXPECT_NEAR(Y, P.Y, P.Y == 200 ? T.RowTolerance : 0.5) << T.File << " " << P.Lon;
    }
    for (const TPoint& P : {TPoint{54.15, -179.9 - 0.2 / 12, 550, 200}, TPoint{54.2, 179.9, 0, 0},
                            TPoint{54.1, -179.9, 600, 400}}) {
      TZRC2LatLon G;
      ASSERT_TRUE(Chart->PixelToLatLon(P.X, P.Y, G)) << T.File;
      EXPECT_NEAR(G.Lon / Deg, P.Lon, T.Tolerance) << T.File << " " << P.X;
      if (P.Y != 200) {
        EXPECT_NEAR(G.Lat / Deg, P.Lat, T.Tolerance) << T.File << " " << P.X;
      }
      EXPECT_GT(G.Lon, -std::numbers::pi) << T.File;
      EXPECT_LE(G.Lon, std::numbers::pi) << T.File;
    }
  }
}

TEST_F(ZRC2Charts, TilesCarryThePixelsOfTheChart) {
  WriteTestGeoTiff(Path("g.tif"), TTestChart{});
  WriteTestKap(Path("k.kap"), TTestChart{});
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  struct TCase {
    int Level, Column, Row, X, Y;
    uint32_t Expected;
    bool Opaque;  // the whole tile lies on the chart
  };
  const TCase Cases[] = {
      {0, 0, 0, 10, 10, TestChartPixel(10, 10), true},
      {0, 0, 0, 100, 50, TestChartPixel(100, 50), true},
      {0, 1, 1, 5, 40, TestChartPixel(256 + 5, 256 + 40), false},
      {0, 2, 1, 100, 100, 0, false},                        // beyond the right edge: transparent
      {1, 0, 0, 100, 60, TestChartPixel(200, 120), false},  // halved, inside one 32-pixel square
      {1, 1, 0, 20, 8, TestChartPixel(512 + 40 + 8, 16 + 8), false},
  };
  for (const char* File : {"g.tif", "k.kap"}) {
    auto Chart = Open(Path(File));
    ASSERT_TRUE(Chart);
    for (const TCase& C : Cases) {
      IKvError* Error = nullptr;
      TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Chart.get(), C.Level, C.Column, C.Row, Error));
      ASSERT_TRUE(Tile) << ErrorToStr(Error)->View();
      EXPECT_TRUE(Tile->IsValid());
      EXPECT_EQ(Tile->IsOpaque(), C.Opaque) << File << " level " << C.Level << " tile " << C.Column << "," << C.Row;
      EXPECT_EQ(Tile->GetPixels()[C.Y * ZRC2TileSize + C.X], C.Expected)
          << File << " level " << C.Level << " tile " << C.Column << "," << C.Row << " at " << C.X << "," << C.Y;
    }
    IKvError* Error = nullptr;
    EXPECT_EQ(Tiles->GetTile(Chart.get(), 0, 3, 0, Error), nullptr);
    EXPECT_NE(Error, nullptr);
  }
  EXPECT_EQ(Tiles->GetCacheSize(), 0x2000000);
}

TEST_F(ZRC2Charts, CacheDropsTheLeastRecentlyUsedTileAtItsLimit) {
  TTestChart Big;
  Big.Width = 2048;
  Big.Height = 256;
  WriteTestGeoTiff(Path("big.tif"), Big);
  auto Chart = Open(Path("big.tif"));
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(4 * ZRC2TileBytes, nullptr, nullptr));
  IKvError* Error = nullptr;
  auto Get = [&](int Column) { TKvPtr<IZRC2Tile>(Tiles->GetTile(Chart.get(), 0, Column, 0, Error)); };
  for (int C = 0; C < 4; ++C) Get(C);
  EXPECT_EQ(Tiles->GetTileCount(), 4);
  EXPECT_EQ(Tiles->GetCacheUsed(), 4 * ZRC2TileBytes);
  Get(0);  // now the most recent: tile 1 is the oldest
  TKvPtr<IZRC2Tile> Held(Tiles->GetTile(Chart.get(), 0, 4, 0, Error));
  EXPECT_EQ(Tiles->GetTileCount(), 4);
  EXPECT_TRUE(Tiles->HasTile(Chart.get(), 0, 0, 0));
  EXPECT_FALSE(Tiles->HasTile(Chart.get(), 0, 1, 0));
  EXPECT_TRUE(Tiles->HasTile(Chart.get(), 0, 4, 0));
  // A tile held by a caller stays readable after the cache dropped it.
  for (int C = 5; C < 8; ++C) Get(C);
  Get(0);
  EXPECT_FALSE(Tiles->HasTile(Chart.get(), 0, 4, 0));
  EXPECT_EQ(Held->GetPixels()[10 * ZRC2TileSize + 10], TestChartPixel(4 * 256 + 10, 10));
  Tiles->ForgetChart(Chart.get());
  EXPECT_EQ(Tiles->GetTileCount(), 0);
  EXPECT_EQ(Tiles->GetCacheUsed(), 0);
}

TEST_F(ZRC2Charts, ATileThatCannotBeDecodedIsGreyAndCachedAsSuch) {
  const QString Kap = Path("k.kap");
  WriteTestKap(Kap, TTestChart{});
  auto Chart = Open(Kap);
  ASSERT_TRUE(Chart);
  QFile File(Kap);
  ASSERT_TRUE(File.resize(1200));  // the header stays, the rows are gone
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  Tiles->SetTileTexts("", "(no color available)");
  IKvError* Error = nullptr;
  TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Chart.get(), 0, 1, 1, Error));
  ASSERT_TRUE(Tile);
  EXPECT_FALSE(Tile->IsValid());
  EXPECT_EQ(Tile->GetPixels()[0], 0xFFC0C0C0u);
  // The file stays damaged: the failure is kept, so that views stop asking.
  EXPECT_TRUE(Tiles->HasTile(Chart.get(), 0, 1, 1));
  TKvPtr<IZRC2Tile> Again(Tiles->GetTile(Chart.get(), 0, 1, 1, Error));
  ASSERT_TRUE(Again);
  EXPECT_FALSE(Again->IsValid());
  EXPECT_EQ(Tiles->GetDecodeCount(), 1);
}

TEST_F(ZRC2Charts, TheProgramsCacheOf32MiBHolds128TilesAndDropsTheOldest) {
  TTestChart Big;  // 16 x 8 tiles at level 0, 8 x 4 at level 1
  Big.Width = 4096;
  Big.Height = 2048;
  WriteTestKap(Path("big.kap"), Big);
  auto Chart = Open(Path("big.kap"));
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  IKvError* Error = nullptr;
  for (int R = 0; R < 8; ++R)
    for (int C = 0; C < 16; ++C) TKvPtr<IZRC2Tile>(Tiles->GetTile(Chart.get(), 0, C, R, Error));
  EXPECT_EQ(Tiles->GetTileCount(), 128);
  EXPECT_EQ(Tiles->GetCacheUsed(), 0x2000000);
  TKvPtr<IZRC2Tile> Half(Tiles->GetTile(Chart.get(), 1, 3, 2, Error));
  EXPECT_EQ(Tiles->GetTileCount(), 128);
  EXPECT_FALSE(Tiles->HasTile(Chart.get(), 0, 0, 0));
  EXPECT_TRUE(Tiles->HasTile(Chart.get(), 0, 1, 0));
  EXPECT_TRUE(Tiles->HasTile(Chart.get(), 1, 3, 2));
  EXPECT_EQ(Half->GetPixels()[5 * ZRC2TileSize + 5], TestChartPixel(3 * 512 + 10, 2 * 512 + 10));
}

class TProgressCatcher final : public QObject {
 public:
  bool event(QEvent* E) override {
    if (E->type() != TKvProgressEvent::EventType) return QObject::event(E);
    const auto* P = static_cast<TKvProgressEvent*>(E);
    Maximum = P->Maximum();
    Last = std::max(Last, P->Position());
    ++Count;
    return true;
  }
  int Maximum = 0, Last = 0, Count = 0;
};

struct TDone {
  int Calls = 0, Request = 0, Flag = -1, Decoded = -1, Failed = -1;
};

// The tile manager's callback; Data is a TDone.
void RecordDone(void* Data, int32_t Request, int32_t Flag, int32_t Decoded, int32_t Failed) {
  auto* D = static_cast<TDone*>(Data);
  ++D->Calls;
  D->Request = Request;
  D->Flag = Flag;
  D->Decoded = Decoded;
  D->Failed = Failed;
}

TEST_F(ZRC2Charts, RequestedTilesAreDecodedOnWorkersAndReportedOnTheCreatingThread) {
  TTestChart Big;
  Big.Width = 1024;
  Big.Height = 512;
  WriteTestGeoTiff(Path("big.tif"), Big);
  auto Chart = Open(Path("big.tif"));
  TDone Done;
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, RecordDone, &Done));
  TProgressCatcher Progress;
  Tiles->SetNotifyWindow(&Progress);
  Tiles->RequestTiles(Chart.get(), 0, 0, 0, 10, 10);  // only 4 x 2 tiles lie on the chart
  Tiles->WaitForRequests();
  EXPECT_EQ(Done.Calls, 0);  // nothing is called from the workers
  for (int I = 0; I < 3; ++I) QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Done.Calls, 1);
  EXPECT_EQ(Done.Request, ZRC2TileRequestDone);
  EXPECT_EQ(Done.Flag, 0);
  EXPECT_EQ(Done.Decoded, 8);
  EXPECT_EQ(Done.Failed, 0);
  EXPECT_EQ(Progress.Count, 8);
  EXPECT_EQ(Progress.Maximum, 8);
  EXPECT_EQ(Progress.Last, 8);
  EXPECT_TRUE(Tiles->HasTile(Chart.get(), 0, 3, 1));
  Tiles->RequestTiles(Chart.get(), 0, 0, 0, 4, 2);  // all cached: no work, no report
  Tiles->WaitForRequests();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Done.Calls, 1);
}

// A view that redraws before its tiles arrive asks for them again: they are decoded once.
TEST_F(ZRC2Charts, TilesRequestedAgainBeforeTheyArriveAreDecodedOnce) {
  TTestChart Big;  // 16 x 8 tiles
  Big.Width = 4096;
  Big.Height = 2048;
  WriteTestKap(Path("big.kap"), Big);
  auto Chart = Open(Path("big.kap"));
  TDone Done;
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, RecordDone, &Done));
  for (int I = 0; I < 3; ++I) Tiles->RequestTiles(Chart.get(), 0, 0, 0, 16, 8);
  Tiles->WaitForRequests();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Done.Calls, 1);
  EXPECT_EQ(Done.Decoded, 128);
  EXPECT_EQ(Tiles->GetTileCount(), 128);
}

TEST_F(ZRC2Charts, CollectionsAreSavedAndReloaded) {
  const std::string File = Path("Harvex 4.Collections").toStdString();
  TKvPtr<IZRC2ChartCollectionManager> M(ZRC2ChartCollectionManagerCreateEmpty());
  M->SetFileName(File);
  TGUID A, B;
  A.D1 = 1;
  B.D1 = 2;
  IZRC2ChartCollection* Coast = M->CreateCollection("Coast");
  Coast->AddChart(&A);
  Coast->AddChart(&B);
  Coast->AddChart(&A);
  M->CreateCollection("Empty");
  IKvError* Error = nullptr;
  M->Save(Error);
  ASSERT_EQ(Error, nullptr) << ErrorToStr(Error)->View();

  KvString Name(File);
  TKvPtr<IZRC2ChartCollectionManager> L(ZRC2ChartCollectionManagerCreate(&Name, Error));
  ASSERT_TRUE(L) << ErrorToStr(Error)->View();
  ASSERT_EQ(L->GetCount(), 2);
  EXPECT_EQ(L->GetFileName()->View(), File);
  IZRC2ChartCollection* C = L->FindCollection("COAST");
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->GetChartCount(), 2);
  EXPECT_EQ(C->IndexOfChart(&B), 1);
  EXPECT_EQ(L->FindCollection("Inland"), nullptr);
  KvString Second;
  L->GetCollection(1)->GetName(&Second);
  EXPECT_EQ(Second.View(), "Empty");

  TKvPtr<IZRC2ChartCollection> Copy(L->CopyCollection(C));
  L->DeleteCollection(C);
  EXPECT_EQ(L->GetCount(), 1);
  EXPECT_EQ(Copy->IndexOfChart(&A), 0);
}

TEST_F(ZRC2Charts, AnUnreadableCollectionFileIsKeptAsideNotOverwritten) {
  const QString File = Path("Harvex 4.Collections");
  ASSERT_TRUE(WriteFileBytes(File, "not a collection file"));
  IKvError* Error = nullptr;
  KvString Name(File.toStdString());
  EXPECT_EQ(ZRC2ChartCollectionManagerCreate(&Name, Error), nullptr);
  EXPECT_NE(Error, nullptr);
  TKvPtr<IZRC2ChartCollectionManager> M(ZRC2ChartCollectionManagerCreateEmpty());
  M->SetFileName(File.toStdString());
  M->Save(Error);
  ASSERT_EQ(Error, nullptr);
  EXPECT_EQ(ReadFileBytes(File + ".unreadable"), QByteArray("not a collection file"));
  EXPECT_TRUE(TKvPtr<IZRC2ChartCollectionManager>(ZRC2ChartCollectionManagerCreate(&Name, Error)));
}

// A file of ours whose header reads well but whose records are cut short does not load; saving
// over it must still keep it aside, for both kinds of file.
TEST_F(ZRC2Charts, AFileCutShortIsKeptAsideWhenSavedOver) {
  struct TCase {
    const char* File;
    std::function<void(const std::string&)> Write;  // a good file with records
    std::function<bool(const std::string&)> Loads;
  };
  const TCase Cases[] = {
      {"Harvex 4.Collections",
       [](const std::string& F) {
         TKvPtr<IZRC2ChartCollectionManager> M(ZRC2ChartCollectionManagerCreateEmpty());
         M->SetFileName(F);
         TGUID G;
         G.D1 = 7;
         M->CreateCollection("Coast")->AddChart(&G);
         IKvError* Error = nullptr;
         M->Save(Error);
         ASSERT_EQ(Error, nullptr);
       },
       [](const std::string& F) {
         KvString Name(F);
         IKvError* Error = nullptr;
         return bool(TKvPtr<IZRC2ChartCollectionManager>(ZRC2ChartCollectionManagerCreate(&Name, Error)));
       }},
      {"Harvex 4.SelectedCharts",
       [](const std::string& F) {
         TKvPtr<IZRC2FileList> L(ZRC2FileListCreate());
         L->Add("/charts/a.kap", 1);
         IKvError* Error = nullptr;
         L->SaveToFile(F, Error);
         ASSERT_EQ(Error, nullptr);
       },
       [](const std::string& F) {
         KvString Name(F);
         IKvError* Error = nullptr;
         return bool(TKvPtr<IZRC2FileList>(ZRC2FileListCreate1(&Name, Error)));
       }},
  };
  for (const TCase& T : Cases) {
    const QString File = Path(T.File);
    const std::string Name = File.toStdString();
    T.Write(Name);
    QByteArray Damaged;
    ASSERT_TRUE(CutFileShort(File, 5, Damaged));
    ASSERT_FALSE(T.Loads(Name)) << T.File;

    // What the program does with a file it could not load: an empty one takes its name.
    IKvError* Error = nullptr;
    if (File.endsWith("Collections")) {
      TKvPtr<IZRC2ChartCollectionManager> M(ZRC2ChartCollectionManagerCreateEmpty());
      M->SetFileName(Name);
      M->Save(Error);
    } else {
      TKvPtr<IZRC2FileList>(ZRC2FileListCreate())->SaveToFile(Name, Error);
    }
    ASSERT_EQ(Error, nullptr) << T.File;
    EXPECT_EQ(ReadFileBytes(File + ".unreadable"), Damaged) << T.File;
    EXPECT_TRUE(T.Loads(Name)) << T.File;

    // A file that loads whole is simply replaced: nothing is set aside.
    QFile::remove(File + ".unreadable");
    T.Write(Name);
    T.Write(Name);
    EXPECT_FALSE(QFileInfo::exists(File + ".unreadable")) << T.File;
  }
}

TEST_F(ZRC2Charts, FileListsKeepMasks) {
  TKvPtr<IZRC2FileList> List(ZRC2FileListCreate());
  List->Add("/charts/a.kap", 1);
  List->Add("/charts/b.kap", 3);
  List->Add("/charts/A.KAP", 2);  // the same file: its mask is replaced
  EXPECT_EQ(List->GetCount(), 2);
  IKvError* Error = nullptr;
  const std::string File = Path("Harvex 4.SelectedCharts").toStdString();
  List->SaveToFile(File, Error);
  ASSERT_EQ(Error, nullptr);
  KvString Name(File);
  TKvPtr<IZRC2FileList> Loaded(ZRC2FileListCreate1(&Name, Error));
  ASSERT_TRUE(Loaded);
  int16_t Mask = 99;
  EXPECT_TRUE(Loaded->Find("/charts/a.kap", Mask));
  EXPECT_EQ(Mask, 2);
  EXPECT_TRUE(Loaded->Find("/charts/b.kap", Mask));
  EXPECT_EQ(Mask, 3);
  Mask = 99;
  EXPECT_FALSE(Loaded->Find("/charts/c.kap", Mask));
  EXPECT_EQ(Mask, 99);
  KvString Missing(Path("none").toStdString());
  EXPECT_EQ(ZRC2FileListCreate1(&Missing, Error), nullptr);
  EXPECT_NE(Error, nullptr);
}

TEST_F(ZRC2Charts, CollectionListsBorrowTheirCollections) {
  TKvPtr<IZRC2ChartCollectionManager> M(ZRC2ChartCollectionManagerCreateEmpty());
  TKvPtr<IZRC2ChartCollectionList> List(ZRC2ChartCollectionListCreate());
  List->Add(M->CreateCollection("One"));
  List->Add(nullptr);
  EXPECT_EQ(List->GetCount(), 1);
  EXPECT_EQ(List->Get(0), M->GetCollection(0));
  EXPECT_EQ(List->Get(1), nullptr);
  List.reset();
  EXPECT_EQ(M->GetCount(), 1);
}

TEST_F(ZRC2Charts, TheInstallerCountsAsRunningWhileItsLockIsHeld) {
  EXPECT_FALSE(ChartManagerIsRunning());
  QDir().mkpath(QFileInfo(ChartManagerLockFileName()).absolutePath());
  TKvProcessLock Lock;
  ASSERT_EQ(Lock.TryLock(ChartManagerLockFileName()), TKvProcessLock::Locked);
  EXPECT_TRUE(ChartManagerIsRunning());
  Lock.Unlock();
  EXPECT_FALSE(ChartManagerIsRunning());
}

// The lock is the user's own: in their runtime folder when it is private to them, otherwise in
// their settings folder; never a fixed name in the shared temporary folder, where another user
// could take it first.
TEST_F(ZRC2Charts, TheInstallersLockIsInTheUsersOwnFolder) {
  const QByteArray Saved = qgetenv("XDG_RUNTIME_DIR");
  const QString Runtime = KvTempRoot() + QStringLiteral("/runtime");
  QDir().mkpath(Runtime);
  QFile::setPermissions(Runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", Runtime.toUtf8());
  const QString Private = QFileInfo(ChartManagerLockFileName()).absolutePath();
  QFile::setPermissions(Runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ReadOther);
  const QString Shared = QFileInfo(ChartManagerLockFileName()).absolutePath();
  qunsetenv("XDG_RUNTIME_DIR");
  const QString Unset = QFileInfo(ChartManagerLockFileName()).absolutePath();
  if (Saved.isNull()) qunsetenv("XDG_RUNTIME_DIR");
  else qputenv("XDG_RUNTIME_DIR", Saved);
  EXPECT_EQ(Private, Runtime);
  EXPECT_EQ(Shared, KvSettingsFolder());
  EXPECT_EQ(Unset, KvSettingsFolder());
  EXPECT_NE(Unset, QDir::tempPath());
  EXPECT_FALSE(ChartManagerIsRunning());
}

// Metres between a position and one in degrees, for positions a few metres apart.
double Metres(const TZRC2LatLon& A, double LatDeg, double LonDeg) {
  constexpr double R = 6371008.8;
  const double North = (A.Lat - LatDeg * Deg) * R;
  const double East = std::remainder(A.Lon - LonDeg * Deg, 2 * std::numbers::pi) * std::cos(A.Lat) * R;
  return std::hypot(North, East);
}

struct TCorner {
  double X, Y, Lat, Lon;
};
std::array<TCorner, 4> Corners(const TTestChart& C) {
  return {{{0, 0, C.North, C.West},
           {double(C.Width), 0, C.North, C.East},
           {double(C.Width), double(C.Height), C.South, C.East},
           {0, double(C.Height), C.South, C.West}}};
}

// "DTM/" gives seconds to add to the chart's positions for WGS 84: the file's reference points
// name the datum's positions, and the chart must put WGS 84 at those pixels.
TEST_F(ZRC2Charts, TheDatumShiftOfABSBChartPutsItsReferencePixelsOnWGS84) {
  struct TCase {
    const char* Name;
    double Lat, Lon;  // seconds
  };
  for (const TCase& S : {TCase{"none", 0, 0}, TCase{"north3west4", 3, -4}, TCase{"south15east2", -1.5, 2}}) {
    TTestChart C;
    C.ShiftLat = S.Lat;
    C.ShiftLon = S.Lon;
    const QString File = Path(QStringLiteral("%1.kap").arg(QLatin1String(S.Name)));
    WriteTestKap(File, C);
    auto Chart = Open(File);
    ASSERT_TRUE(Chart) << S.Name;
    for (const TCorner& K : Corners(C)) {
      TZRC2LatLon P;
      ASSERT_TRUE(Chart->PixelToLatLon(K.X, K.Y, P)) << S.Name;
      EXPECT_LT(Metres(P, K.Lat, K.Lon), 0.5) << S.Name << " at pixel " << K.X << ", " << K.Y;
      double X = -1, Y = -1;
      ASSERT_TRUE(Chart->LatLonToPixel({K.Lat * Deg, K.Lon * Deg}, X, Y)) << S.Name;
      EXPECT_NEAR(X, K.X, 0.03) << S.Name;
      EXPECT_NEAR(Y, K.Y, 0.03) << S.Name;
    }
    const TZRC2ChartDatum* D = Chart->GetInfo()->GetHeader()->GetDatum();
    EXPECT_EQ(D->Kind, S.Lat != 0 || S.Lon != 0 ? 1 : 0) << S.Name;
    EXPECT_NEAR(D->ShiftLat, S.Lat / 3600 * Deg, 1e-12) << S.Name;
    EXPECT_NEAR(D->ShiftLon, S.Lon / 3600 * Deg, 1e-12) << S.Name;
    EXPECT_FALSE(D->Unknown) << S.Name;
  }
}

// Without a shift, a datum PROJ knows by name is converted to WGS 84; one it does not know is
// taken as WGS 84 and said to be unknown.
TEST_F(ZRC2Charts, AChartInAnotherDatumIsConvertedByItsNameOrMarkedUnknown) {
  TTestChart Ed50;
  Ed50.Datum = QStringLiteral("ED50");
  TTestChart Odd;
  Odd.Datum = QStringLiteral("HARBOUR MASTER 1911");
  WriteTestKap(Path("ed50.kap"), Ed50);
  WriteTestKap(Path("odd.kap"), Odd);
  auto Ed = Open(Path("ed50.kap"));
  auto Unknown = Open(Path("odd.kap"));
  ASSERT_TRUE(Ed && Unknown);
  // The engine's own ED50 (EPSG's mean transformation) as the independent reference.
  const TGeodeticGlobals& Globals = GeodeticsGetGlobals();
  const TGeodeticDatum* European = Globals.DatumTable.FindDatum("EUR");
  ASSERT_NE(European, nullptr);
  TGeoPoint Want;
  IKvError* Error = nullptr;
  ASSERT_TRUE(GeodeticDatumTransform2({Ed50.North * Deg, Ed50.West * Deg}, *European, Globals.AltDatum, Want, Error));
  TZRC2LatLon P;
  ASSERT_TRUE(Ed->PixelToLatLon(0, 0, P));
  EXPECT_GT(Metres(P, Ed50.North, Ed50.West), 50);  // ED50 lies about 100 m off here
  EXPECT_LT(Metres(P, Want.Latitude / Deg, Want.Longitude / Deg), 10);
  EXPECT_FALSE(Ed->GetInfo()->GetHeader()->GetDatum()->Unknown);
  ASSERT_TRUE(Unknown->PixelToLatLon(0, 0, P));
  EXPECT_LT(Metres(P, Odd.North, Odd.West), 0.5);
  EXPECT_TRUE(Unknown->GetInfo()->GetHeader()->GetDatum()->Unknown);
  EXPECT_EQ(Unknown->GetInfo()->GetHeader()->GetDatum()->Name1.View(), "HARBOUR MASTER 1911");
  // A name charts rarely use, found in PROJ's own list.
  TTestChart Lisbon;
  Lisbon.Datum = QStringLiteral("Lisbon");
  WriteTestKap(Path("lisbon.kap"), Lisbon);
  int32_t Status = -1;
  const IZRC2ChartInfo* I = Info(Path("lisbon.kap"), Status);
  ASSERT_EQ(Status, 0) << I->GetStatusText()->View();
  EXPECT_FALSE(I->GetHeader()->GetDatum()->Unknown);
}

// A chart skewed by S degrees (north S clockwise from the raster's up) has the raster's up
// direction at the bearing -S, whatever its format says about it.
TEST_F(ZRC2Charts, TheRotationOfASkewedChartIsTheBearingOfItsUpDirection) {
  for (const double Skew : {0.0, 45.0, 285.4}) {
    TTestChart C;
    C.Skew = Skew;
    C.Mercator = true;
    const QString Name = QString::number(Skew);
    WriteTestKap(Path(Name + QStringLiteral(".kap")), C);
    WriteTestGeoTiff(Path(Name + QStringLiteral(".tif")), C);
    const double Want = std::fmod(360 - Skew, 360);
    for (const QString& File : {Name + QStringLiteral(".kap"), Name + QStringLiteral(".tif")}) {
      auto Chart = Open(Path(File));
      ASSERT_TRUE(Chart) << File.toStdString();
      const double Got = Chart->GetRotation() / Deg;
      EXPECT_NEAR(std::remainder(Got - Want, 360), 0, 0.01) << File.toStdString();
      EXPECT_GE(Got, 0) << File.toStdString();
      EXPECT_LT(Got, 360) << File.toStdString();
      // The picture's centre stays where the unskewed chart has it.
      TZRC2LatLon P;
      ASSERT_TRUE(Chart->PixelToLatLon(C.Width / 2.0, C.Height / 2.0, P));
      EXPECT_NEAR(P.Lon / Deg, (C.West + C.East) / 2, 1e-6) << File.toStdString();
    }
  }
}

// What the installer must not register: each refused with a reason that names the fault.
TEST_F(ZRC2Charts, ChartsThatCannotBePlacedAreRefusedWithTheirReason) {
  TTestChart Collinear;
  Collinear.Refs = QStringList{QStringLiteral("REF/1,0,0,54.2,10.0"), QStringLiteral("REF/2,300,200,54.15,10.1"),
                               QStringLiteral("REF/3,600,400,54.1,10.2")};
  TTestChart Typo;
  Typo.Refs = QStringList{QStringLiteral("REF/1,0,0,54.2,10.0"), QStringLiteral("REF/2,600,0,54.2,1O.2"),
                          QStringLiteral("REF/3,600,400,54.1,10.2"), QStringLiteral("REF/4,0,400,54.1,10.0")};
  TTestChart Swapped;
  Swapped.Refs = QStringList{QStringLiteral("REF/1,0,0,10.0,54.2"), QStringLiteral("REF/2,600,0,10.2,54.2"),
                             QStringLiteral("REF/3,600,400,10.2,54.1"), QStringLiteral("REF/4,0,400,10.0,54.1")};
  Swapped.Border = {{54.19, 10.01}, {54.19, 10.19}, {54.11, 10.19}, {54.11, 10.01}};
  WriteTestKap(Path("collinear.kap"), Collinear);
  WriteTestKap(Path("typo.kap"), Typo);
  WriteTestKap(Path("swapped.kap"), Swapped);
  // The header promises 480 rows, or rows of 640 pixels; the image holds 400 rows of 600.
  WriteTestKap(Path("tall.kap"), TTestChart{});
  QByteArray Bytes = ReadFileBytes(Path("tall.kap"));
  ASSERT_TRUE(WriteFileBytes(Path("tall.kap"), QByteArray(Bytes).replace("RA=600,400", "RA=600,480")));
  ASSERT_TRUE(WriteFileBytes(Path("wide.kap"), QByteArray(Bytes).replace("RA=600,400", "RA=640,400")));
  struct TCase {
    const char* File;
    const char* Reason;
  };
  for (const TCase& C : {TCase{"collinear.kap", "one line"}, TCase{"typo.kap", "\"1O.2\", which is not a number"},
                         TCase{"swapped.kap", "contradict its border"}, TCase{"tall.kap", "only 400 rows"},
                         TCase{"wide.kap", "row 1 of its image holds only 600 pixels"}}) {
    int32_t Status = -1, Extra = -1;
    const IZRC2ChartInfo* I = Info(Path(C.File), Status);
    EXPECT_NE(Status, ZRC2StatusOk) << C.File;
    EXPECT_NE(I->GetStatusText()->View().find(C.Reason), std::string_view::npos) << I->GetStatusText()->View();
    EXPECT_EQ(ZRC2ChartCreate1(I, Extra, Status), nullptr) << C.File;
  }
}

// "PLY/" is the chart's border: positions outside it are not the chart's, though on its raster.
TEST_F(ZRC2Charts, TheBorderLimitsWhereTheChartCovers) {
  TTestChart C;
  C.Border = {{54.18, 10.05}, {54.18, 10.15}, {54.12, 10.15}, {54.12, 10.05}};
  WriteTestKap(Path("inset.kap"), C);
  auto Chart = Open(Path("inset.kap"));
  ASSERT_TRUE(Chart);
  ASSERT_EQ(Chart->GetBorderCount(), 4);
  EXPECT_NEAR(Chart->GetBorder()[0].X, 150, 0.5);
  EXPECT_NEAR(Chart->GetBorder()[2].X, 450, 0.5);
  EXPECT_TRUE(Chart->Covers({54.15 * Deg, 10.1 * Deg}));
  EXPECT_FALSE(Chart->Covers({54.15 * Deg, 10.02 * Deg}));  // on the raster, outside the border
  EXPECT_FALSE(Chart->Covers({54.15 * Deg, 10.3 * Deg}));
  WriteTestKap(Path("plain.kap"), TTestChart{});  // a one-point border is none
  auto Plain = Open(Path("plain.kap"));
  ASSERT_TRUE(Plain);
  EXPECT_EQ(Plain->GetBorderCount(), 0);
  EXPECT_TRUE(Plain->Covers({54.15 * Deg, 10.02 * Deg}));
}

// "DSK/" and "NGT/" are decoded as the chart's own dusk and night pictures.
TEST_F(ZRC2Charts, TilesInTheChartsOwnDuskAndNightPalettes) {
  TTestChart C;
  C.OwnPalettes = true;
  WriteTestKap(Path("own.kap"), C);
  WriteTestKap(Path("day.kap"), TTestChart{});
  auto Own = Open(Path("own.kap"));
  auto Day = Open(Path("day.kap"));
  ASSERT_TRUE(Own && Day);
  EXPECT_TRUE(Own->HasPalette(ZRC2PaletteNight));
  EXPECT_TRUE(Own->HasPalette(ZRC2PaletteDusk));
  EXPECT_FALSE(Day->HasPalette(ZRC2PaletteNight));
  Day->SetPalette(ZRC2PaletteNight);  // not carried: ignored
  EXPECT_EQ(Day->GetPalette(), ZRC2PaletteDay);
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  for (const auto& [Palette, Of] : {std::pair{ZRC2PaletteDay, &TestChartPixel}, std::pair{ZRC2PaletteDusk, &TestChartDuskPixel},
                                    std::pair{ZRC2PaletteNight, &TestChartNightPixel}}) {
    Own->SetPalette(Palette);
    IKvError* Error = nullptr;
    TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Own.get(), 0, 1, 0, Error));
    ASSERT_TRUE(Tile);
    for (const auto& [X, Y] : {std::pair{0, 0}, std::pair{40, 70}, std::pair{200, 100}})
      EXPECT_EQ(Tile->GetPixels()[Y * ZRC2TileSize + X], Of(256 + X, Y)) << Palette;
  }
  EXPECT_EQ(Tiles->GetTileCount(), 3);  // one tile per palette
}

// ---- Charts on a share that stops answering ----

// A decode waits on a share whose server went away (its chart file was opened before, and now no
// read answers): the manager's end does not wait for it, and the decode, when the share goes
// for good, comes back to nothing of the manager's.
TEST_F(ZRC2Charts, TheTileManagersEndWaitsForNoDecodeOnAShareThatStoppedAnswering) {
  const QString Real = BigChartInNas();
  auto Share = std::make_unique<TSwitchableShare>(Real);
  if (!Share->Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  TKvPtr<IZRC2Chart> Chart = Open(Share->Path() + QStringLiteral("/big.kap"));
  ASSERT_TRUE(Chart);
  auto Tiles = std::make_unique<TKvPtr<IZRC2TileManager>>(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  IKvError* Error = nullptr;
  // A tile decoded while the share answers: the file is open.
  TKvPtr<IZRC2Tile>((*Tiles)->GetTile(Chart.get(), 0, 0, 0, Error));
  // Answered again after a minute at the latest: an end that waits for the decode fails on its time.
  Share->StopAnswering(60);
  (*Tiles)->RequestTiles(Chart.get(), 0, 0, 0, 8, 4);
  ASSERT_TRUE(WaitUntil([&] { return Share->Waiting() > 0; }, 30));
  const int32_t Before = ZRC2ThreadsLeftWaiting();
  QElapsedTimer Clock;
  Clock.start();
  Tiles.reset();
  EXPECT_LT(Clock.elapsed(), 30000);
  EXPECT_GT(ZRC2ThreadsLeftWaiting(), Before) << "a process ending now ends without its exit handlers";
  Chart.reset();
  Share.reset();
  EXPECT_TRUE(WaitUntil([&] { return ZRC2ThreadsLeftWaiting() == Before; }, 60));
}

// The tiles of a chart whose share stopped answering come back unanswered, soon after the answer
// wait, while a chart elsewhere is decoded meanwhile. Once the share answers again, the decodes
// that waited come in and the tiles given up are decoded anew.
TEST_F(ZRC2Charts, TilesOfAChartOnAShareThatStoppedAnsweringAreGivenUpUntilItAnswers) {
  const TAnswerWaitScope Wait(1000);
  const QString Real = BigChartInNas();
  WriteTestKap(Path("local.kap"), TTestChart{});
  TSwitchableShare Share(Real);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  TKvPtr<IZRC2Chart> Chart = Open(Share.Path() + QStringLiteral("/big.kap"));
  TKvPtr<IZRC2Chart> Local = Open(Path("local.kap"));
  ASSERT_TRUE(Chart && Local);
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  Share.StopAnswering(120);
  // More tiles than workers: every worker may end up waiting on the share.
  Tiles->RequestTiles(Chart.get(), 0, 0, 0, 8, 4);
  ASSERT_TRUE(WaitUntil([&] { return Share.Waiting() > 0; }, 30));
  IKvError* Error = nullptr;
  QElapsedTimer Clock;
  Clock.start();
  TKvPtr<IZRC2Tile> Given(Tiles->GetTile(Chart.get(), 0, 7, 3, Error));
  EXPECT_LT(Clock.elapsed(), 60000);
  ASSERT_TRUE(Given) << Why(Error);
  EXPECT_TRUE(Given->IsUnanswered());
  EXPECT_FALSE(Given->IsValid());
  EXPECT_TRUE(Tiles->HasTile(Chart.get(), 0, 7, 3));
  TKvPtr<IZRC2Tile> Elsewhere(Tiles->GetTile(Local.get(), 0, 1, 1, Error));
  ASSERT_TRUE(Elsewhere) << Why(Error);
  EXPECT_TRUE(Elsewhere->IsValid());
  EXPECT_FALSE(Elsewhere->IsUnanswered());
  EXPECT_EQ(Elsewhere->GetPixels()[10 * ZRC2TileSize + 20], TestChartPixel(256 + 20, 256 + 10));
  // Every tile asked for is given up: a view's wait for them ends.
  Tiles->WaitForRequests();
  for (int R = 0; R < 4; ++R)
    for (int C = 0; C < 8; ++C) EXPECT_TRUE(Tiles->HasTile(Chart.get(), 0, C, R)) << C << "," << R;
  Share.AnswerAgain();
  const auto Decoded = [&] {
    IKvError* E = nullptr;
    TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Chart.get(), 0, 7, 3, E));
    return Tile && Tile->IsValid() && Tile->GetPixels()[5 * ZRC2TileSize + 9] == TestChartPixel(7 * 256 + 9, 3 * 256 + 5);
  };
  EXPECT_TRUE(WaitUntil(Decoded, 60));
}

// A chart share laid out as a chart library is (each chart in a folder of its own) stops answering
// while its charts' tiles are asked for, again and again, for longer than several answer waits:
// what waits on the share holds a few workers only, and a chart on the local disk still gives its
// tiles, asked one by one and as a view asks for them, while the share still does not answer.
// Once it answers, its charts are decoded again. The same for a local disk that stops answering
// (its folders are held back one by one, then the whole disk).
TEST_F(ZRC2Charts, ManyChartsOfAShareThatStoppedAnsweringHoldAFewWorkersAndLeaveTheRestToTheOthers) {
  const TAnswerWaitScope Wait(1000);
  for (const bool LocalDisk : {false, true}) {
    SCOPED_TRACE(LocalDisk ? "a local disk" : "a network share");
    AskManyChartsOfADeadShare(LocalDisk ? QStringLiteral("disk") : QStringLiteral("nas"), LocalDisk);
  }
}

void ZRC2Charts::AskManyChartsOfADeadShare(const QString& Name, bool LocalDisk) {
  constexpr int ShareCharts = 12;
  const QString Real = Path(Name);
  TTestChart Def;
  Def.Width = 1024;  // 4 x 3 tiles at level 0: more than the workers
  Def.Height = 768;
  for (int I = 0; I < ShareCharts; ++I) {
    const QString Folder = Real + QStringLiteral("/%1").arg(12205 + I);
    QDir().mkpath(Folder);
    WriteTestKap(Folder + QStringLiteral("/%1_1.KAP").arg(12205 + I), Def);
  }
  WriteTestKap(Path(QStringLiteral("local.kap")), Def);
  TSwitchableShare Share(Real);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  // As a local disk: the share's file system listed as one in the table the engine reads.
  struct TTableScope {
    ~TTableScope() { ZRC2SetMountTable({}); }
  } TableScope;
  if (LocalDisk) {
    struct stat St {};
    ASSERT_EQ(::stat(QFile::encodeName(Share.Path()).constData(), &St), 0);
    const QString Table = Path(Name + QStringLiteral(".mountinfo"));
    ASSERT_TRUE(WriteFileBytes(Table, QStringLiteral("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                     "40 22 %1:%2 / %3 rw - ext4 /dev/sdz1 rw\n")
                                          .arg(major(St.st_dev))
                                          .arg(minor(St.st_dev))
                                          .arg(Share.Path())
                                          .toUtf8()));
    ZRC2SetMountTable(Table);
  }
  std::vector<TKvPtr<IZRC2Chart>> OnShare;
  for (int I = 0; I < ShareCharts; ++I) {
    OnShare.push_back(Open(Share.Path() + QStringLiteral("/%1/%1_1.KAP").arg(12205 + I)));
    ASSERT_TRUE(OnShare.back());
  }
  TKvPtr<IZRC2Chart> Local = Open(Path(QStringLiteral("local.kap")));
  ASSERT_TRUE(Local);
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  const int32_t LeftBefore = ZRC2ThreadsLeftWaiting();
  // Answered again after two minutes at the latest: what waits for the share fails on its time.
  Share.StopAnswering(120);
  // Every tile of every chart of the share, at every level, asked for anew round after round (the
  // tiles given up forgotten, as a view asks again after a chart was closed and opened).
  QElapsedTimer Clock;
  Clock.start();
  int Rounds = 0;
  int32_t MostThreads = 0;
  while (Rounds < 2 || Clock.elapsed() < 5 * ZRC2AnswerWait()) {
    for (int Level = 0; Level <= 2; ++Level)
      for (const auto& Chart : OnShare) Tiles->RequestTiles(Chart.get(), Level, 0, 0, 4, 3);
    Tiles->WaitForRequests();
    MostThreads = std::max(MostThreads, Tiles->GetThreadCount());
    for (const auto& Chart : OnShare) {
      IKvError* Error = nullptr;
      TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Chart.get(), 0, 3, 2, Error));
      ASSERT_TRUE(Tile) << Why(Error);
      EXPECT_TRUE(Tile->IsUnanswered());
      Tiles->ForgetChart(Chart.get());
    }
    ++Rounds;
  }
  ASSERT_GT(Share.Waiting(), 0);
  // The workers that were decoding when the share stopped wait there; no other. A local disk holds
  // back its folders one by one until as many wait as there are workers, then itself.
  EXPECT_LE(MostThreads, LocalDisk ? 12 : 8);
  EXPECT_LE(ZRC2ThreadsLeftWaiting() - LeftBefore, LocalDisk ? 8 : 4);
  // The local chart: a tile asked as a print asks, then every tile as a view asks.
  IKvError* Error = nullptr;
  TKvPtr<IZRC2Tile> One(Tiles->GetTile(Local.get(), 0, 1, 1, Error));
  ASSERT_TRUE(One) << Why(Error);
  EXPECT_TRUE(One->IsValid());
  EXPECT_EQ(One->GetPixels()[10 * ZRC2TileSize + 20], TestChartPixel(256 + 20, 256 + 10));
  for (int Level = 0; Level <= 2; ++Level) Tiles->RequestTiles(Local.get(), Level, 0, 0, 4, 3);
  Tiles->WaitForRequests();
  for (int R = 0; R < 3; ++R)
    for (int C = 0; C < 4; ++C) {
      TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Local.get(), 0, C, R, Error));
      ASSERT_TRUE(Tile) << Why(Error);
      EXPECT_TRUE(Tile->IsValid()) << C << "," << R;
      EXPECT_EQ(Tile->GetPixels()[7 * ZRC2TileSize + 3], TestChartPixel(C * 256 + 3, R * 256 + 7)) << C << "," << R;
    }
  EXPECT_GT(Share.Waiting(), 0) << "the local tiles came while the share did not answer";
  Share.AnswerAgain();
  const auto Decoded = [&] {
    for (const auto& Chart : OnShare) {
      IKvError* E = nullptr;
      TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Chart.get(), 0, 3, 2, E));
      if (!Tile || !Tile->IsValid() || Tile->GetPixels()[5 * ZRC2TileSize + 9] != TestChartPixel(3 * 256 + 9, 2 * 256 + 5))
        return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitUntil(Decoded, 60));
  EXPECT_TRUE(WaitUntil([&] { return ZRC2ThreadsLeftWaiting() == LeftBefore; }, 60));
}

// Charts of a share, each in a folder of its own as a chart library lays them out, beside a chart
// on the local disk (the last), looked up (one group for each folder, as the modules of an
// installation are) and opened together.
class ZRC2ShareCharts : public ZRC2Charts {
 protected:
  static constexpr int ShareCharts = 12;

  // Makes the charts in the folder Folder, shown by a share that looks up names in one folder at
  // once as a share's client does; false where no share can be mounted.
  bool MakeShare(const QString& Folder) {
    WriteTestKap(Path(QStringLiteral("local.kap")), TTestChart{});
    const QString Real = Path(Folder);
    for (int I = 0; I < ShareCharts; ++I) {
      QDir().mkpath(Real + QStringLiteral("/%1").arg(I));
      WriteTestKap(Real + QStringLiteral("/%1/chart.kap").arg(I), TTestChart{});
    }
    FShare = std::make_unique<TSwitchableShare>(Real, true);
    if (!FShare->Mounted()) return false;
    FNames.clear();
    FInfosOf.clear();
    for (int I = 0; I < ShareCharts; ++I)
      FNames.push_back((FShare->Path() + QStringLiteral("/%1/chart.kap").arg(I)).toStdString());
    FNames.push_back(Path(QStringLiteral("local.kap")).toStdString());
    for (const std::string& Name : FNames) {
      int32_t Status = -1;
      FInfosOf.push_back(FInfos->GetChartInfo(Name, Status));
      EXPECT_EQ(Status, 0) << Name;
    }
    return true;
  }
  std::pair<std::vector<TKvPtr<IZRC2Chart>>, std::vector<int32_t>> OpenAll() const {
    std::vector<IZRC2Chart*> Charts(FInfosOf.size());
    std::vector<int32_t> Statuses(FInfosOf.size(), -1);
    ZRC2ChartCreateMany(FInfosOf.data(), int32_t(FInfosOf.size()), Charts.data(), Statuses.data());
    std::vector<TKvPtr<IZRC2Chart>> Held;
    for (IZRC2Chart* C : Charts) Held.emplace_back(C);
    return {std::move(Held), Statuses};
  }
  std::vector<TZRC2ChartLookUp> LookUpAll() const {
    std::vector<TZRC2ChartLookUp> L(FNames.size());
    for (size_t I = 0; I < FNames.size(); ++I) {
      L[I].FileName = FNames[I];
      L[I].Group = int32_t(I);
    }
    FInfos->LookUp(L.data(), int32_t(L.size()));
    return L;
  }

  std::unique_ptr<TSwitchableShare> FShare;
  std::vector<std::string> FNames;
  std::vector<const IZRC2ChartInfo*> FInfosOf;
};

// The share stops answering; the charts are opened and looked up, in either order. What waits on
// the share is a few looks, however many of its folders are asked and however often, and the local
// chart is looked up and opened. Once the share answers, its charts open.
TEST_F(ZRC2ShareCharts, ThoseOfAShareThatStoppedAnsweringLeaveAFewLooksWaiting) {
  const TAnswerWaitScope Wait(1000);
  for (const bool OpenedFirst : {true, false}) {
    SCOPED_TRACE(OpenedFirst ? "opened first" : "looked up first");
    if (!MakeShare(OpenedFirst ? QStringLiteral("nas1") : QStringLiteral("nas2")))
      GTEST_SKIP() << "no FUSE file system can be mounted here";
    const int32_t Before = ZRC2ThreadsLeftWaiting();
    // Answered again after two minutes at the latest: what waits for it fails on its time.
    FShare->StopAnswering(120);
    int32_t Held = 0;
    for (int Step = 0; Step < 2; ++Step) {
      if ((Step == 0) == OpenedFirst) {
        const auto [Charts, Statuses] = OpenAll();
        for (int I = 0; I < ShareCharts; ++I) {
          EXPECT_EQ(Statuses[size_t(I)], ZRC2StatusNoAnswer) << I;
          EXPECT_FALSE(Charts[size_t(I)]);
        }
        EXPECT_EQ(Statuses.back(), 0);
        EXPECT_TRUE(Charts.back());
      } else {
        const std::vector<TZRC2ChartLookUp> L = LookUpAll();
        for (int I = 0; I < ShareCharts; ++I) {
          EXPECT_FALSE(L[size_t(I)].Answered) << I;
          EXPECT_EQ(L[size_t(I)].Status, ZRC2StatusNoAnswer) << I;
        }
        EXPECT_TRUE(L.back().Answered);
        EXPECT_EQ(L.back().Status, 0);
      }
      if (Step == 0) {
        Held = ZRC2ThreadsLeftWaiting() - Before;
        EXPECT_GE(Held, 1);
        EXPECT_LE(Held, 4) << "a few looks wait on the share";
      }
      EXPECT_EQ(ZRC2ThreadsLeftWaiting() - Before, Held) << "none more once the share is known not to answer";
    }
    int32_t Status = -1, Extra = -1;
    EXPECT_EQ(ZRC2ChartCreate1(FInfosOf[3], Extra, Status), nullptr);
    EXPECT_EQ(Status, ZRC2StatusNoAnswer);
    EXPECT_EQ(ZRC2ThreadsLeftWaiting() - Before, Held);
    EXPECT_GT(FShare->Waiting(), 0);
    FShare->AnswerAgain();
    ASSERT_TRUE(WaitUntil([&] { return ZRC2ThreadsLeftWaiting() == Before; }, 60));
    const auto [Charts, Statuses] = OpenAll();
    for (size_t I = 0; I < Charts.size(); ++I) {
      EXPECT_EQ(Statuses[I], 0) << I;
      EXPECT_TRUE(Charts[I]) << I;
    }
  }
}

// A share that answers, slowly, is looked at several folders at a time, as before it could stop
// answering: while it holds its answers, several of its folders are asked at once, not one after
// another. Everything is found once it answers.
TEST_F(ZRC2ShareCharts, ThoseOfASlowShareAreLookedAtSeveralFoldersAtOnce) {
  // Far beyond the test: the share's slowness never counts as not answering.
  const TAnswerWaitScope Wait(300000);
  if (!MakeShare(QStringLiteral("nas"))) GTEST_SKIP() << "no FUSE file system can be mounted here";
  for (const bool Opening : {false, true}) {
    SCOPED_TRACE(Opening ? "opened" : "looked up");
    // Answered again after two minutes at the latest: what waits for it fails on its time.
    FShare->StopAnswering(120);
    std::future<std::vector<int32_t>> Done = std::async(std::launch::async, [&] {
      std::vector<int32_t> Statuses;
      if (Opening) {
        Statuses = OpenAll().second;
      } else {
        for (const TZRC2ChartLookUp& L : LookUpAll()) Statuses.push_back(L.Answered ? L.Status : -1);
      }
      return Statuses;
    });
    EXPECT_TRUE(WaitUntil([&] { return FShare->Waiting() >= 4; }, 60)) << FShare->Waiting();
    FShare->AnswerAgain();
    ASSERT_EQ(Done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(Done.get(), std::vector<int32_t>(ShareCharts + 1, 0));
  }
}

// Looking up chart files on a share that stopped answering ends within the answer wait: its folder
// and files did not answer, the files elsewhere are read, and neither a chart there is opened nor
// a file beside it (its legend) read. The entry kept of a file that did not answer stays: once the
// share answers, it is a chart again without its header read anew, and its legend is read.
TEST_F(ZRC2Charts, ChartFilesOnAShareThatStoppedAnsweringAreLookedUpWithinTheWait) {
  const TAnswerWaitScope Wait(1000);
  const QString Real = Path("nas");
  QDir().mkpath(Real);
  WriteTestKap(Real + QStringLiteral("/a.kap"), TTestChart{});
  ASSERT_TRUE(WriteFileBytes(Real + QStringLiteral("/a.lgd"), "a legend"));
  QDir().mkpath(Path("local"));
  WriteTestKap(Path("local/b.kap"), TTestChart{});
  TSwitchableShare Share(Real);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const std::string OnShare = (Share.Path() + QStringLiteral("/a.kap")).toStdString();
  const std::string ShareFolder = Share.Path().toStdString(), LocalFolder = Path("local").toStdString();
  const std::string Local = Path("local/b.kap").toStdString();
  const auto LookUp = [&] {
    std::vector<TZRC2ChartLookUp> L(4);
    L[0].FileName = ShareFolder;
    L[0].FolderOnly = true;
    L[1].FileName = OnShare;
    L[2].FileName = LocalFolder;
    L[2].FolderOnly = true;
    L[2].Group = L[3].Group = 1;
    L[3].FileName = Local;
    FInfos->LookUp(L.data(), int32_t(L.size()));
    return L;
  };
  std::vector<TZRC2ChartLookUp> L = LookUp();
  ASSERT_TRUE(L[0].Answered && L[0].Found && L[1].Answered);
  ASSERT_EQ(L[1].Status, 0);
  IZRC2ChartInfo* Answered = L[1].Info;
  const int64_t Opens = ZRC2ChartFileOpens();
  Share.StopAnswering(120);
  for (const char* Look : {"first look", "look while the first still waits"}) {
    SCOPED_TRACE(Look);
    QElapsedTimer Clock;
    Clock.start();
    L = LookUp();
    EXPECT_LT(Clock.elapsed(), 60000);
    EXPECT_FALSE(L[0].Answered);
    EXPECT_FALSE(L[1].Answered);
    EXPECT_EQ(L[1].Status, ZRC2StatusNoAnswer);
    ASSERT_NE(L[1].Info, nullptr);
    EXPECT_EQ(L[1].Info->GetStatus(), ZRC2StatusNoAnswer);
    EXPECT_NE(L[1].Info->GetStatusText()->View().find(OnShare), std::string::npos);
    EXPECT_TRUE(L[2].Answered && L[2].Found);
    EXPECT_EQ(L[3].Status, 0);
  }
  int32_t Status = -1, Extra = 0;
  EXPECT_EQ(ZRC2ChartCreate1(Answered, Extra, Status), nullptr);
  EXPECT_EQ(Status, ZRC2StatusNoAnswer);
  const QString Legend = Share.Path() + QStringLiteral("/a.lgd");
  QByteArray Bytes;
  EXPECT_EQ(ZRC2ReadChartFile(Legend, 1 << 20, Bytes), ZRC2StatusNoAnswer);
  EXPECT_TRUE(Bytes.isEmpty());
  Share.AnswerAgain();
  ASSERT_TRUE(WaitUntil([&] { return LookUp()[1].Answered; }, 60));
  L = LookUp();
  EXPECT_EQ(L[1].Status, 0);
  EXPECT_EQ(L[1].Info, Answered);
  EXPECT_EQ(Text(L[1].Info->GetHeader(), TZRC2HeaderText::Title), "Test Harbour");
  EXPECT_EQ(ZRC2ChartFileOpens(), Opens) << "the header kept, not read anew";
  TKvPtr<IZRC2Chart> Chart(ZRC2ChartCreate1(Answered, Extra, Status));
  EXPECT_EQ(Status, 0);
  EXPECT_TRUE(Chart);
  EXPECT_EQ(ZRC2ReadChartFile(Legend, 1 << 20, Bytes), ZRC2StatusOk);
  EXPECT_EQ(Bytes, "a legend");
  EXPECT_EQ(ZRC2ReadChartFile(Legend, 4, Bytes), ZRC2StatusUnreadable) << "larger than allowed";
  EXPECT_EQ(ZRC2ReadChartFile(Share.Path() + QStringLiteral("/none.lgd"), 1 << 20, Bytes), ZRC2StatusFileMissing);
  EXPECT_EQ(ZRC2ReadChartFile(Share.Path(), 1 << 20, Bytes), ZRC2StatusFileMissing) << "a folder";
}

}  // namespace
