// Makes the world base chart, the chart installed on a first start with no charts, from the GSHHG
// shorelines that GMT reads (gmt, gmt-gshhg-*):
//   harvex_worldchart CACHE OUTPUT NOTICE
// The chart is three levels of paletted, deflated GeoTIFFs in WGS 84 latitude and longitude:
//   0/  the whole world in two halves, 0.1 degree pixels (about 1:40,000,000);
//   1/  90 degree tiles, 1 minute pixels (about 1:7,000,000);
//   2/  30 degree tiles, 7.5 second pixels (232 m: a pixel of a view at 1:1,000,000).
// The tiles are large so that the files are few: a view of the whole world draws every one of
// them and needs a decoded tile of each in the chart engine's cache.
// Tiles of levels 1 and 2 that no shoreline crosses are all sea or all land and are left out:
// the coarser level shows them the same. Each file has overviews made so that the shoreline
// stays unbroken when a view shrinks it.
// Making the chart takes minutes, so it is made once into CACHE/<key>/, the key naming the
// maker's version, GMT's version and the shoreline files; OUTPUT is copied from there. NOTICE
// (the chart's source and licence, and the key) is written last: a build that finds it with the
// current key has nothing to do.
// Exit codes: 0 done, 1 failed (the reason on stderr), 2 wrong arguments.

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Raised when what the chart is made of changes (levels, colours, drawing), so that caches made
// by an older maker are not used.
constexpr char MakerVersion[] = "world-chart-5";

// Palette indices, in the order that the overviews keep: a shoreline wins over land, land over sea.
constexpr uint8_t Sea = 0, Land = 1, Shore = 2;
// A component found by the fill and not yet known to be land or sea.
constexpr uint8_t Unknown = 3;
// Light blue sea, buff land, dark shoreline, as on a paper chart.
constexpr std::array<std::array<short, 3>, 3> Colours{{{198, 226, 245}, {243, 224, 166}, {54, 54, 54}}};

struct TLevel {
  const char* Folder;
  char Resolution;    // GSHHG's: l(ow) 5 km, i(ntermediate) 1 km, h(igh) 0.2 km
  int PerDegree;      // pixels per degree
  int TileWidth;      // degrees
  int TileHeight;     // degrees
  int North, South;   // degrees
  bool AllTiles;      // also the tiles that no shoreline crosses
  const char* Scale;  // the display scale the level is made for
  // GMT's choice of shapes: the least area in km2, and "+l" to leave out the lakes that are
  // stretches of river (thinner than a pixel on the coarse levels, they would draw stray lines).
  const char* Areas;
};

// Level 0 stops at 85 degrees, where the views' Mercator ends. The halves meet at 0 and 180
// degrees, never across: a chart of exactly one turn has no east edge of its own.
constexpr std::array<TLevel, 3> Levels{{
    {"0", 'l', 10, 180, 170, 85, -85, true, "40000000", "50+l"},
    {"1", 'i', 60, 90, 90, 90, -90, false, "7000000", "2+l"},
    {"2", 'h', 480, 30, 30, 90, -90, false, "1000000", "0"},
}};

void Fail(const QString& Message) { throw std::runtime_error(Message.toStdString()); }

// Runs GMT with Args, Input on its standard input; its standard output.
QByteArray RunGMT(QStringList Args, const QByteArray& Input = QByteArray()) {
  Args << QStringLiteral("--GMT_HISTORY=false");
  QProcess P;
  P.start(QStringLiteral("gmt"), Args);
  if (!P.waitForStarted(30000)) Fail(QStringLiteral("GMT could not be started (is the package gmt installed?)"));
  if (!Input.isEmpty()) P.write(Input);
  P.closeWriteChannel();
  P.waitForFinished(-1);
  if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
    Fail(QStringLiteral("gmt %1 failed: %2").arg(Args.join(u' '), QString::fromLocal8Bit(P.readAllStandardError())));
  return P.readAllStandardOutput();
}

// A shoreline piece in degrees, with its box.
struct TLine {
  std::vector<std::array<double, 2>> Points;  // longitude, latitude
  double West = 1e9, East = -1e9, South = 1e9, North = -1e9;
};

// GMT's arguments that choose the shapes of Level.
QStringList Shapes(const TLevel& Level) {
  return {QStringLiteral("-D") + QChar::fromLatin1(Level.Resolution),
          QStringLiteral("-A") + QString::fromLatin1(Level.Areas)};
}

std::vector<TLine> ReadShorelines(const TLevel& Level) {
  const QByteArray Text = RunGMT(QStringList{QStringLiteral("coast"), QStringLiteral("-R-180/180/-90/90"),
                                             QStringLiteral("-W"), QStringLiteral("-M")} +
                                 Shapes(Level));
  std::vector<TLine> Lines;
  const char* P = Text.constData();
  const char* End = P + Text.size();
  while (P < End) {
    const char* Eol = static_cast<const char*>(std::memchr(P, '\n', size_t(End - P)));
    if (!Eol) Eol = End;
    if (*P == '>') {
      Lines.emplace_back();
    } else if (Eol > P) {
      const std::string Row(P, Eol);
      char* Next = nullptr;
      const double Lon = std::strtod(Row.c_str(), &Next);
      const char* LatStart = Next;
      const double Lat = std::strtod(LatStart, &Next);
      if (Next == LatStart || !std::isfinite(Lon) || !std::isfinite(Lat) || Lines.empty())
        Fail(QStringLiteral("GMT gave a shoreline point that cannot be read: %1").arg(QString::fromStdString(Row)));
      TLine& L = Lines.back();
      L.Points.push_back({Lon, Lat});
      L.West = std::min(L.West, Lon);
      L.East = std::max(L.East, Lon);
      L.South = std::min(L.South, Lat);
      L.North = std::max(L.North, Lat);
    }
    P = Eol + 1;
  }
  if (Lines.empty())
    Fail(QStringLiteral("GMT gave no shorelines at resolution %1").arg(QChar::fromLatin1(Level.Resolution)));
  return Lines;
}

struct TTile {
  const TLevel* Level;
  int West, South;  // degrees
  QString Name() const {
    if (Level->AllTiles) return West < 0 ? QStringLiteral("World-W") : QStringLiteral("World-E");
    return QStringLiteral("%1%2%3%4")
        .arg(QChar(South < 0 ? u'S' : u'N'))
        .arg(std::abs(South), 2, 10, QChar(u'0'))
        .arg(QChar(West < 0 ? u'W' : u'E'))
        .arg(std::abs(West), 3, 10, QChar(u'0'));
  }
  int Width() const { return Level->TileWidth * Level->PerDegree; }
  int Height() const { return Level->TileHeight * Level->PerDegree; }
};

// One tile's pixels: shorelines drawn, then every piece between them filled as land or sea.
class TTilePainter {
 public:
  explicit TTilePainter(const TTile& Tile)
      : FTile(Tile), FWidth(Tile.Width()), FHeight(Tile.Height()), FPixels(size_t(FWidth) * FHeight, Unknown) {}

  // Draws the shorelines in pixels of the whole level's grid, so that the pixels along the edge
  // of two tiles are the same in both. Pixels run east from 180 W and south from the level's
  // north; a point on the far edge belongs to the last pixel.
  bool DrawShorelines(const std::vector<TLine>& Lines) {
    const TLevel& L = *FTile.Level;
    const int64_t Columns = int64_t(360) * L.PerDegree, Rows = int64_t(L.North - L.South) * L.PerDegree;
    const int64_t X0 = int64_t(FTile.West + 180) * L.PerDegree,
                  Y0 = int64_t(L.North - FTile.South - L.TileHeight) * L.PerDegree;
    const double Margin = 1.0 / L.PerDegree;
    const double TW = FTile.West - Margin, TE = FTile.West + L.TileWidth + Margin;
    const double TS = FTile.South - Margin, TN = FTile.South + L.TileHeight + Margin;
    bool Any = false;
    for (const TLine& Line : Lines) {
      if (Line.East < TW || Line.West > TE || Line.North < TS || Line.South > TN) continue;
      auto Cell = [&](const std::array<double, 2>& P) {
        const int64_t X = std::clamp<int64_t>(int64_t(std::floor((P[0] + 180.0) * L.PerDegree)), 0, Columns - 1);
        const int64_t Y = std::clamp<int64_t>(int64_t(std::floor((L.North - P[1]) * L.PerDegree)), 0, Rows - 1);
        return std::array<int64_t, 2>{X - X0, Y - Y0};
      };
      for (size_t I = 1; I < Line.Points.size(); ++I) Any |= DrawLine(Cell(Line.Points[I - 1]), Cell(Line.Points[I]));
      if (Line.Points.size() == 1) Any |= DrawLine(Cell(Line.Points[0]), Cell(Line.Points[0]));
    }
    return Any;
  }

  // Finds the pieces between the shorelines; GMT tells for one pixel of each whether it is wet.
  void Fill() {
    struct TPiece {
      int64_t Seed;
      int64_t Sample = -1;
      bool Inner = false;
    };
    std::vector<TPiece> Pieces;
    for (int64_t I = 0; I < int64_t(FPixels.size()); ++I) {
      if (FPixels[size_t(I)] != Unknown) continue;
      TPiece Piece{I};
      // The sample is a pixel whose neighbours all belong to the piece where there is one: its
      // centre lies well away from any shoreline.
      FillFrom(I, Unknown, Pending, [&](int64_t X, int64_t Y) {
        if (Piece.Inner) return;
        if (Piece.Sample < 0) Piece.Sample = Y * FWidth + X;
        if (X == 0 || Y == 0 || X + 1 == FWidth || Y + 1 == FHeight) return;
        for (int64_t DY = -1; DY <= 1; ++DY)
          for (int64_t DX = -1; DX <= 1; ++DX)
            if (FPixels[size_t((Y + DY) * FWidth + X + DX)] == Shore) return;
        Piece.Sample = Y * FWidth + X;
        Piece.Inner = true;
      });
      Pieces.push_back(Piece);
    }
    const TLevel& L = *FTile.Level;
    QByteArray Points;
    for (size_t I = 0; I < Pieces.size(); ++I) {
      const int64_t X = Pieces[I].Sample % FWidth, Y = Pieces[I].Sample / FWidth;
      const double Lon = FTile.West + (X + 0.5) / L.PerDegree;
      const double Lat = FTile.South + L.TileHeight - (Y + 0.5) / L.PerDegree;
      Points += QByteArray::number(Lon, 'f', 9) + ' ' + QByteArray::number(Lat, 'f', 9) + ' ' +
                QByteArray::number(qulonglong(I)) + '\n';
    }
    std::vector<uint8_t> Wet(Pieces.size(), 0);
    // Ocean, lake and pond are wet; land and islands in lakes are not.
    const QByteArray Kept =
        RunGMT(QStringList{QStringLiteral("select"), Region(), QStringLiteral("-Nk/s/k/s/k")} + Shapes(L), Points);
    for (const QByteArray& Row : Kept.split('\n')) {
      const QList<QByteArray> Fields = Row.simplified().split(' ');
      if (Fields.size() < 3) continue;
      bool Ok = false;
      const qulonglong I = Fields[2].toULongLong(&Ok);
      if (!Ok || I >= Wet.size())
        Fail(QStringLiteral("GMT gave a point that was not asked for: %1").arg(QString::fromLatin1(Row)));
      Wet[I] = 1;
    }
    for (size_t I = 0; I < Pieces.size(); ++I) FillFrom(Pieces[I].Seed, Pending, Wet[I] ? Sea : Land, nullptr);
  }

  const std::vector<uint8_t>& Pixels() const { return FPixels; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  QString Region() const {
    const TLevel& L = *FTile.Level;
    return QStringLiteral("-R%1/%2/%3/%4")
        .arg(FTile.West)
        .arg(FTile.West + L.TileWidth)
        .arg(FTile.South)
        .arg(FTile.South + L.TileHeight);
  }

 private:
  static constexpr uint8_t Pending = 4;

  // An 8-connected line between two cells of the tile (pixels outside it are left out): the
  // 4-connected fill cannot pass through it. True when some pixel was inside.
  bool DrawLine(std::array<int64_t, 2> A, std::array<int64_t, 2> B) {
    const int64_t DX = std::abs(B[0] - A[0]), DY = -std::abs(B[1] - A[1]);
    const int64_t SX = A[0] < B[0] ? 1 : -1, SY = A[1] < B[1] ? 1 : -1;
    if ((A[0] < 0 && B[0] < 0) || (A[1] < 0 && B[1] < 0) || (A[0] >= FWidth && B[0] >= FWidth) ||
        (A[1] >= FHeight && B[1] >= FHeight))
      return false;
    bool Any = false;
    int64_t Err = DX + DY;
    for (;;) {
      if (A[0] >= 0 && A[1] >= 0 && A[0] < FWidth && A[1] < FHeight) {
        FPixels[size_t(A[1] * FWidth + A[0])] = Shore;
        Any = true;
      }
      if (A == B) break;
      const int64_t E2 = 2 * Err;
      if (E2 >= DY) {
        Err += DY;
        A[0] += SX;
      }
      if (E2 <= DX) {
        Err += DX;
        A[1] += SY;
      }
    }
    return Any;
  }

  // A 4-connected scanline fill of the pixels of value From around Seed with To; Visit (may be
  // null) sees every pixel filled.
  template <class F>
  void FillFrom(int64_t Seed, uint8_t From, uint8_t To, F&& Visit) {
    std::vector<std::array<int64_t, 2>> Stack{{Seed % FWidth, Seed / FWidth}};
    while (!Stack.empty()) {
      auto [X, Y] = Stack.back();
      Stack.pop_back();
      uint8_t* Row = FPixels.data() + Y * FWidth;
      if (Row[X] != From) continue;
      int64_t Left = X, Right = X;
      while (Left > 0 && Row[Left - 1] == From) --Left;
      while (Right + 1 < FWidth && Row[Right + 1] == From) ++Right;
      for (int64_t I = Left; I <= Right; ++I) {
        Row[I] = To;
        if constexpr (!std::is_same_v<std::decay_t<F>, std::nullptr_t>) Visit(I, Y);
      }
      for (const int64_t NY : {Y - 1, Y + 1}) {
        if (NY < 0 || NY >= FHeight) continue;
        const uint8_t* Next = FPixels.data() + NY * FWidth;
        for (int64_t I = Left; I <= Right; ++I)
          if (Next[I] == From && (I == Left || Next[I - 1] != From)) Stack.push_back({I, NY});
      }
    }
  }

  const TTile& FTile;
  int64_t FWidth, FHeight;
  std::vector<uint8_t> FPixels;
};

// Halves Pixels (Width x Height) keeping the highest index of each 2 x 2 block.
std::vector<uint8_t> Shrink(const std::vector<uint8_t>& Pixels, int Width, int Height, int& NewWidth, int& NewHeight) {
  NewWidth = (Width + 1) / 2;
  NewHeight = (Height + 1) / 2;
  std::vector<uint8_t> Out(size_t(NewWidth) * NewHeight);
  for (int Y = 0; Y < NewHeight; ++Y)
    for (int X = 0; X < NewWidth; ++X) {
      uint8_t V = 0;
      for (int DY = 0; DY < 2 && 2 * Y + DY < Height; ++DY)
        for (int DX = 0; DX < 2 && 2 * X + DX < Width; ++DX)
          V = std::max(V, Pixels[size_t(2 * Y + DY) * Width + 2 * X + DX]);
      Out[size_t(Y) * NewWidth + X] = V;
    }
  return Out;
}

void Check(CPLErr Result, const QString& What) {
  if (Result != CE_None) Fail(What + QStringLiteral(": ") + QString::fromUtf8(CPLGetLastErrorMsg()));
}

void WriteGeoTiff(const QString& FileName, const TTile& Tile, const TTilePainter& Painter) {
  const TLevel& L = *Tile.Level;
  GDALDriverH Driver = GDALGetDriverByName("GTiff");
  if (!Driver) Fail(QStringLiteral("GDAL has no GeoTIFF writer"));
  // Blocks of sea only (index 0) are not written: readers take a missing block as zeros.
  const char* Options[] = {"TILED=YES",           "COMPRESS=DEFLATE", "NBITS=2",
                           "PHOTOMETRIC=PALETTE", "SPARSE_OK=TRUE",   nullptr};
  const QByteArray Name = FileName.toUtf8();
  GDALDatasetH Ds =
      GDALCreate(Driver, Name.constData(), Painter.Width(), Painter.Height(), 1, GDT_Byte, const_cast<char**>(Options));
  if (!Ds) Fail(QStringLiteral("Could not create %1: %2").arg(FileName, QString::fromUtf8(CPLGetLastErrorMsg())));
  struct TClose {
    GDALDatasetH D;
    ~TClose() { GDALClose(D); }
  } Closer{Ds};
  std::array<double, 6> Gt{double(Tile.West), 1.0 / L.PerDegree, 0, double(Tile.South + L.TileHeight), 0,
                           -1.0 / L.PerDegree};
  Check(GDALSetGeoTransform(Ds, Gt.data()), FileName);
  OGRSpatialReferenceH Srs = OSRNewSpatialReference(nullptr);
  OSRSetWellKnownGeogCS(Srs, "WGS84");
  const CPLErr SrsResult = GDALSetSpatialRef(Ds, Srs);
  OSRDestroySpatialReference(Srs);
  Check(SrsResult, FileName);
  const QString Title =
      L.AllTiles ? (Tile.West < 0 ? QStringLiteral("World, western half") : QStringLiteral("World, eastern half"))
                 : QStringLiteral("World %1").arg(Tile.Name());
  const std::vector<std::pair<const char*, QString>> Meta{
      {"CHART_TITLE", Title},
      {"CHART_NUMBER", QStringLiteral("W%1 %2").arg(QString::fromLatin1(L.Folder), Tile.Name())},
      {"CHART_SET", QStringLiteral("World base chart")},
      {"CHART_SCALE", QString::fromLatin1(L.Scale)},
      {"CHART_EDITION", QStringLiteral("1")},
      {"CHART_SOURCE_NAME", QStringLiteral("GSHHG shorelines (Wessel and Smith)")},
      {"CHART_SOURCE_COPYRIGHT", QStringLiteral("GSHHG, LGPL-3.0-or-later")},
      {"CHART_DISCLAIMER", QStringLiteral("Not for navigation: shorelines only, without depths or dangers.")},
  };
  for (const auto& [Key, Value] : Meta)
    Check(GDALSetMetadataItem(Ds, Key, Value.toUtf8().constData(), nullptr), FileName);
  GDALRasterBandH Band = GDALGetRasterBand(Ds, 1);
  GDALColorTableH Table = GDALCreateColorTable(GPI_RGB);
  for (int I = 0; I < 4; ++I) {
    const auto& C = Colours[size_t(std::min(I, 2))];
    const GDALColorEntry E{C[0], C[1], C[2], 255};
    GDALSetColorEntry(Table, I, &E);
  }
  const CPLErr TableResult = GDALSetRasterColorTable(Band, Table);
  GDALDestroyColorTable(Table);
  Check(TableResult, FileName);
  Check(GDALRasterIO(Band, GF_Write, 0, 0, Painter.Width(), Painter.Height(),
                     const_cast<uint8_t*>(Painter.Pixels().data()), Painter.Width(), Painter.Height(), GDT_Byte, 0, 0),
        FileName);
  // Overviews down to one block, filled by Shrink: GDAL's own resampling would drop shoreline
  // pixels and break the line.
  std::vector<int> Factors;
  for (int F = 2; std::max(Painter.Width(), Painter.Height()) / F >= 128; F *= 2) Factors.push_back(F);
  if (Factors.empty()) return;
  Check(GDALBuildOverviews(Ds, "NONE", int(Factors.size()), Factors.data(), 0, nullptr, nullptr, nullptr), FileName);
  std::vector<uint8_t> Level = Painter.Pixels();
  int W = Painter.Width(), H = Painter.Height();
  for (int I = 0; I < int(Factors.size()); ++I) {
    int NW = 0, NH = 0;
    Level = Shrink(Level, W, H, NW, NH);
    W = NW;
    H = NH;
    GDALRasterBandH Overview = GDALGetOverview(Band, I);
    if (!Overview || GDALGetRasterBandXSize(Overview) != W || GDALGetRasterBandYSize(Overview) != H)
      Fail(QStringLiteral("GDAL made an overview of another size than asked in %1").arg(FileName));
    Check(GDALRasterIO(Overview, GF_Write, 0, 0, W, H, Level.data(), W, H, GDT_Byte, 0, 0), FileName);
  }
}

int CoreCount() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof(Set), &Set) == 0) return std::max(1, CPU_COUNT(&Set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The key of what the chart is made from.
QString CacheKey() {
  QCryptographicHash Hash(QCryptographicHash::Sha1);
  Hash.addData(MakerVersion);
  Hash.addData(RunGMT({QStringLiteral("--version")}));
  const QString Coast =
      QString::fromLocal8Bit(RunGMT({QStringLiteral("--show-sharedir")})).trimmed() + QStringLiteral("/coast/");
  for (const TLevel& L : Levels) {
    const QFileInfo File(Coast + QStringLiteral("binned_GSHHS_%1.nc").arg(QChar::fromLatin1(L.Resolution)));
    if (!File.isFile())
      Fail(QStringLiteral("The shorelines %1 are missing (is the package gmt-gshhg-%2 installed?)")
               .arg(File.filePath(), L.Resolution == 'h' ? QStringLiteral("high") : QStringLiteral("low")));
    Hash.addData(QStringLiteral("%1 %2 %3")
                     .arg(File.fileName())
                     .arg(File.size())
                     .arg(File.lastModified().toSecsSinceEpoch())
                     .toUtf8());
  }
  return QString::fromLatin1(Hash.result().toHex().left(16));
}

void Make(const QString& Folder) {
  GDALAllRegister();
  std::vector<TTile> Tiles;
  for (const TLevel& L : Levels) {
    if (!QDir().mkpath(Folder + u'/' + QString::fromLatin1(L.Folder)))
      Fail(QStringLiteral("Could not make %1").arg(Folder));
    for (int South = L.South; South < L.North; South += L.TileHeight)
      for (int West = -180; West < 180; West += L.TileWidth) Tiles.push_back({&L, West, South});
  }
  std::array<std::vector<TLine>, Levels.size()> Lines;
  {
    std::vector<std::thread> Readers;
    std::mutex Lock;
    QString Error;
    for (size_t I = 0; I < Levels.size(); ++I)
      Readers.emplace_back([&, I] {
        try {
          Lines[I] = ReadShorelines(Levels[I]);
        } catch (const std::exception& E) {
          std::lock_guard G(Lock);
          Error = QString::fromUtf8(E.what());
        }
      });
    for (auto& T : Readers) T.join();
    if (!Error.isEmpty()) Fail(Error);
  }
  // The biggest tiles first, so that no thread is left with a big one at the end.
  std::stable_sort(Tiles.begin(), Tiles.end(), [](const TTile& A, const TTile& B) {
    return int64_t(A.Width()) * A.Height() > int64_t(B.Width()) * B.Height();
  });
  std::atomic<size_t> Next{0};
  std::atomic<int> Written{0};
  std::mutex Lock;
  QString Error;
  auto Work = [&] {
    for (;;) {
      const size_t I = Next++;
      if (I >= Tiles.size()) return;
      {
        std::lock_guard G(Lock);
        if (!Error.isEmpty()) return;
      }
      try {
        const TTile& Tile = Tiles[I];
        const size_t LevelIndex = size_t(Tile.Level - Levels.data());
        TTilePainter Painter(Tile);
        if (!Painter.DrawShorelines(Lines[LevelIndex]) && !Tile.Level->AllTiles) continue;
        Painter.Fill();
        WriteGeoTiff(
            Folder + u'/' + QString::fromLatin1(Tile.Level->Folder) + u'/' + Tile.Name() + QStringLiteral(".tif"), Tile,
            Painter);
        ++Written;
      } catch (const std::exception& E) {
        std::lock_guard G(Lock);
        Error = QString::fromUtf8(E.what());
      }
    }
  };
  std::vector<std::thread> Workers;
  // A tile of level 2 takes about 300 MB while it is made.
  for (int I = 1; I < std::min(CoreCount(), 4); ++I) Workers.emplace_back(Work);
  Work();
  for (auto& T : Workers) T.join();
  if (!Error.isEmpty()) Fail(Error);
  std::printf("World base chart: %d files made\n", Written.load());
}

// Copies the files of From into To (made anew) through a temporary folder beside it.
void CopyFolder(const QString& From, const QString& To) {
  const QString Temporary = To + QStringLiteral(".new");
  QDir(Temporary).removeRecursively();
  QDirIterator It(From, QDir::Files, QDirIterator::Subdirectories);
  while (It.hasNext()) {
    const QString File = It.next();
    const QString Target = Temporary + u'/' + QDir(From).relativeFilePath(File);
    if (!QDir().mkpath(QFileInfo(Target).path()) || !QFile::copy(File, Target))
      Fail(QStringLiteral("Could not copy %1 to %2").arg(File, Target));
  }
  QDir(To).removeRecursively();
  if (!QDir().rename(Temporary, To)) Fail(QStringLiteral("Could not rename %1 to %2").arg(Temporary, To));
}

QByteArray NoticeText(const QString& Key) {
  return "World base chart\n"
         "\n"
         "Made from GSHHG, the Global Self-consistent, Hierarchical, High-resolution Geography\n"
         "Database by Paul Wessel and Walter H. F. Smith, distributed under the GNU Lesser General\n"
         "Public License version 3 or later. Shorelines only: not for navigation.\n"
         "\n"
         "Key: " +
         Key.toLatin1() + "\n";
}

int Run(const QString& Cache, const QString& Output, const QString& Notice) {
  const QString Key = CacheKey();
  QFile Old(Notice);
  if (Old.open(QIODevice::ReadOnly) && Old.readAll() == NoticeText(Key) && QFileInfo(Output).isDir()) return 0;
  const QString Made = Cache + u'/' + Key;
  if (!QFileInfo(Made).isDir()) {
    if (!QDir().mkpath(Cache)) Fail(QStringLiteral("Could not make %1").arg(Cache));
    // Made beside its final place and renamed when whole: a build that stops half-way, or
    // another build making the same at once, leaves no half chart under the key.
    QTemporaryDir Work(Cache + QStringLiteral("/making-XXXXXX"));
    if (!Work.isValid()) Fail(QStringLiteral("Could not make a folder in %1").arg(Cache));
    Make(Work.path());
    if (!QDir().rename(Work.path(), Made) && !QFileInfo(Made).isDir())
      Fail(QStringLiteral("Could not rename %1 to %2").arg(Work.path(), Made));
  }
  CopyFolder(Made, Output);
  QSaveFile File(Notice);
  if (!File.open(QIODevice::WriteOnly) || File.write(NoticeText(Key)) < 0 || !File.commit())
    Fail(QStringLiteral("Could not write %1").arg(Notice));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const QStringList Args = App.arguments().mid(1);
  if (Args.size() != 3) {
    std::fprintf(stderr, "Usage: harvex_worldchart CACHE OUTPUT NOTICE\n");
    return 2;
  }
  try {
    const QString Cache = QFileInfo(Args[0]).absoluteFilePath(), Output = QFileInfo(Args[1]).absoluteFilePath(),
                  Notice = QFileInfo(Args[2]).absoluteFilePath();
    // GMT leaves a history file in its working folder whatever it is told: it gets one of its own.
    QTemporaryDir Scratch;
    if (!Scratch.isValid() || !QDir::setCurrent(Scratch.path()))
      Fail(QStringLiteral("Could not make a temporary folder"));
    return Run(Cache, Output, Notice);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "The world base chart could not be made: %s\n", E.what());
    return 1;
  }
}
