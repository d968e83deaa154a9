// A chart view of 1920 x 1080 pixels shows the tiles that cover it: 9 x 5 tiles of 256 pixels
// when the view does not start on a tile edge. Cold: the chart opened and every tile decoded
// from the file (a BSB/KAP chart, run-length coded, and an uncompressed RGB GeoTIFF). Warm: every tile from the cache and copied into
// the view, against a plain memory copy of the same pixels into the same view.

#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>

#include "support/ChartFixtures.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1080;
constexpr int ViewLeft = 100;  // chart pixel of the view's left edge
constexpr int ViewTop = 100;

struct TChartFile {
  QTemporaryDir Dir;
  QString Kap;
  QString Tif;
  TChartFile() {
    TTestChart C;
    C.Width = 4096;
    C.Height = 4096;
    Kap = Dir.filePath(QStringLiteral("bench.kap"));
    Tif = Dir.filePath(QStringLiteral("bench.tif"));
    WriteTestKap(Kap, C);
    WriteTestGeoTiff(Tif, C);
  }
};

const TChartFile& Files() {
  static const TChartFile F;
  return F;
}

// Taken before a timed loop: the first call writes the files, which no figure should include.
const QString& ChartFile(bool Kap) { return Kap ? Files().Kap : Files().Tif; }

struct TOpened {
  TKvPtr<IZRC2ChartInfoManager> Infos{ZRC2ChartInfoManagerCreate(0)};
  TKvPtr<IZRC2Chart> Chart;
  explicit TOpened(const QString& File) {
    int32_t Status = 0, Extra = 0;
    IZRC2ChartInfo* Info = Infos->GetChartInfo(File.toStdString(), Status);
    Chart.reset(ZRC2ChartCreate1(Info, Extra, Status));
  }
};

// Copies the part of a tile that lies in the view.
void Blit(const uint32_t* Tile, int Column, int Row, std::vector<uint32_t>& View) {
  const int X0 = Column * ZRC2TileSize - ViewLeft, Y0 = Row * ZRC2TileSize - ViewTop;
  for (int Y = std::max(0, -Y0); Y < ZRC2TileSize && Y0 + Y < ViewHeight; ++Y) {
    const int From = std::max(0, -X0), To = std::min(ZRC2TileSize, ViewWidth - X0);
    if (To > From)
      std::memcpy(&View[size_t(Y0 + Y) * ViewWidth + size_t(X0 + From)], Tile + size_t(Y) * ZRC2TileSize + From,
                  size_t(To - From) * 4);
  }
}

template <class F>
void ForViewTiles(F Visit) {
  for (int R = ViewTop / ZRC2TileSize; R * ZRC2TileSize < ViewTop + ViewHeight; ++R)
    for (int C = ViewLeft / ZRC2TileSize; C * ZRC2TileSize < ViewLeft + ViewWidth; ++C) Visit(C, R);
}

// The chart is opened anew each time: GDAL keeps decoded blocks per open file, so only a fresh
// open decodes from the file's bytes.
void Cold(benchmark::State& State, bool Kap) {
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  std::vector<uint32_t> View(size_t(ViewWidth) * ViewHeight);
  const QString& File = ChartFile(Kap);
  int Count = 0;
  for (auto _ : State) {
    TOpened Chart(File);
    ForViewTiles([&](int C, int R) {
      IKvError* Error = nullptr;
      TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Chart.Chart.get(), 0, C, R, Error));
      Blit(Tile->GetPixels(), C, R, View);
      ++Count;
    });
    benchmark::DoNotOptimize(View.data());
  }
  State.SetItemsProcessed(Count);
}

// The part of the cold figure that opening the chart takes (the BSB reader checks its row index).
void OpenOnly(benchmark::State& State, bool Kap) {
  const QString& File = ChartFile(Kap);
  for (auto _ : State) {
    TOpened Chart(File);
    benchmark::DoNotOptimize(Chart.Chart.get());
  }
}
void OpenKap(benchmark::State& State) { OpenOnly(State, true); }
void OpenGeoTiff(benchmark::State& State) { OpenOnly(State, false); }
BENCHMARK(OpenKap)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenGeoTiff)->Unit(benchmark::kMillisecond);

void ColdDecodeKap(benchmark::State& State) { Cold(State, true); }
void ColdDecodeGeoTiff(benchmark::State& State) { Cold(State, false); }
BENCHMARK(ColdDecodeKap)->Unit(benchmark::kMillisecond);
BENCHMARK(ColdDecodeGeoTiff)->Unit(benchmark::kMillisecond);

void WarmFromCache(benchmark::State& State) {
  TOpened Chart(Files().Kap);
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(0x2000000, nullptr, nullptr));
  std::vector<uint32_t> View(size_t(ViewWidth) * ViewHeight);
  ForViewTiles([&](int C, int R) {
    IKvError* Error = nullptr;
    TKvPtr<IZRC2Tile>(Tiles->GetTile(Chart.Chart.get(), 0, C, R, Error));
  });
  for (auto _ : State) {
    ForViewTiles([&](int C, int R) {
      IKvError* Error = nullptr;
      TKvPtr<IZRC2Tile> Tile(Tiles->GetTile(Chart.Chart.get(), 0, C, R, Error));
      Blit(Tile->GetPixels(), C, R, View);
    });
    benchmark::DoNotOptimize(View.data());
  }
  State.SetBytesProcessed(State.iterations() * int64_t(ViewWidth) * ViewHeight * 4);
}
BENCHMARK(WarmFromCache)->Unit(benchmark::kMillisecond);

void PlainMemoryCopy(benchmark::State& State) {
  std::vector<std::vector<uint32_t>> Source;
  ForViewTiles([&](int, int) { Source.emplace_back(size_t(ZRC2TileSize) * ZRC2TileSize, 0xFF102030u); });
  std::vector<uint32_t> View(size_t(ViewWidth) * ViewHeight);
  for (auto _ : State) {
    size_t I = 0;
    ForViewTiles([&](int C, int R) { Blit(Source[I++].data(), C, R, View); });
    benchmark::DoNotOptimize(View.data());
  }
  State.SetBytesProcessed(State.iterations() * int64_t(ViewWidth) * ViewHeight * 4);
}
BENCHMARK(PlainMemoryCopy)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
