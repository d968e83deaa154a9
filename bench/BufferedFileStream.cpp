// Sequential write and read of 256 MiB in small typed items (a 4-byte integer, an 8-byte integer
// and an 80-bit float per record, 22 bytes) through TBufferedFileStream, against stdio writing and
// reading the same bytes item by item (encoding and decoding them the same way), and in 64 KiB
// blocks as the upper bound. Every writer puts its file on disk before it stops the clock (the
// stream does so when it is closed).
// Goal: the stream at 80 % or more of stdio item by item.

#include <core/KvStreams.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

constexpr int64_t TotalBytes = int64_t{256} << 20;
constexpr int64_t RecordSize = 4 + 8 + 10;
constexpr int64_t Records = TotalBytes / RecordSize;

QTemporaryDir& Folder() {
  static QTemporaryDir Dir;
  return Dir;
}

QString FileName() { return Folder().path() + QStringLiteral("/bench.bin"); }
QByteArray NativeName() { return QFile::encodeName(FileName()); }

void Report(benchmark::State& State) {
  State.SetBytesProcessed(State.iterations() * Records * RecordSize);
}

void BM_StreamWrite(benchmark::State& State) {
  for (auto _ : State) {
    TBufferedFileStream Stream(FileName(), fmCreate, 8192);
    for (int64_t I = 0; I < Records; ++I) {
      StreamWriteLongint(Stream, static_cast<int32_t>(I));
      StreamWriteInt64(Stream, I * 3);
      StreamWriteExtended(Stream, static_cast<double>(I) * 0.5);
    }
    Stream.Close();
  }
  Report(State);
}

void BM_StreamRead(benchmark::State& State) {
  for (auto _ : State) {
    TBufferedFileStream Stream(FileName(), fmOpenRead | fmShareDenyWrite, 8192);
    int64_t Sum = 0;
    double FloatSum = 0;
    for (int64_t I = 0; I < Records; ++I) {
      Sum += StreamReadLongint(Stream);
      Sum += StreamReadInt64(Stream);
      FloatSum += StreamReadExtended(Stream);
    }
    benchmark::DoNotOptimize(Sum);
    benchmark::DoNotOptimize(FloatSum);
  }
  Report(State);
}

// The bytes of one record, little-endian as the stream writes them.
struct TRecordBytes {
  uint8_t Longint[4];
  uint8_t Int64[8];
  TExtended80 Extended;
};

TRecordBytes Encode(int64_t I) {
  TRecordBytes R{};
  const auto L = static_cast<uint32_t>(I);
  const auto Q = static_cast<uint64_t>(I * 3);
  for (int K = 0; K < 4; ++K) R.Longint[K] = static_cast<uint8_t>(L >> (8 * K));
  for (int K = 0; K < 8; ++K) R.Int64[K] = static_cast<uint8_t>(Q >> (8 * K));
  R.Extended = DoubleToExtended80(static_cast<double>(I) * 0.5);
  return R;
}

void BM_StdioWriteItems(benchmark::State& State) {
  for (auto _ : State) {
    FILE* F = std::fopen(NativeName().constData(), "wb");
    for (int64_t I = 0; I < Records; ++I) {
      const TRecordBytes R = Encode(I);
      std::fwrite(R.Longint, 1, 4, F);
      std::fwrite(R.Int64, 1, 8, F);
      std::fwrite(R.Extended.data(), 1, 10, F);
    }
    std::fflush(F);
    ::fsync(::fileno(F));
    std::fclose(F);
  }
  Report(State);
}

void BM_StdioReadItems(benchmark::State& State) {
  for (auto _ : State) {
    FILE* F = std::fopen(NativeName().constData(), "rb");
    TRecordBytes R{};
    int64_t Sum = 0;
    double FloatSum = 0;
    for (int64_t I = 0; I < Records; ++I) {
      if (std::fread(R.Longint, 1, 4, F) != 4 || std::fread(R.Int64, 1, 8, F) != 8 ||
          std::fread(R.Extended.data(), 1, 10, F) != 10)
        break;
      Sum += qFromLittleEndian<qint32>(R.Longint);
      Sum += qFromLittleEndian<qint64>(R.Int64);
      FloatSum += Extended80ToDouble(R.Extended);
    }
    benchmark::DoNotOptimize(Sum);
    benchmark::DoNotOptimize(FloatSum);
    std::fclose(F);
  }
  Report(State);
}

void BM_StdioWriteBlocks(benchmark::State& State) {
  std::vector<uint8_t> Block(65536, 0x5A);
  for (auto _ : State) {
    FILE* F = std::fopen(NativeName().constData(), "wb");
    for (int64_t Done = 0; Done < Records * RecordSize; Done += static_cast<int64_t>(Block.size()))
      std::fwrite(Block.data(), 1, static_cast<size_t>(std::min<int64_t>(Block.size(), Records * RecordSize - Done)), F);
    std::fflush(F);
    ::fsync(::fileno(F));
    std::fclose(F);
  }
  Report(State);
}

void BM_StdioReadBlocks(benchmark::State& State) {
  std::vector<uint8_t> Block(65536);
  for (auto _ : State) {
    FILE* F = std::fopen(NativeName().constData(), "rb");
    int64_t Sum = 0;
    for (size_t N; (N = std::fread(Block.data(), 1, Block.size(), F)) > 0;) Sum += Block[N - 1];
    benchmark::DoNotOptimize(Sum);
    std::fclose(F);
  }
  Report(State);
}

}  // namespace

// Each read follows the write of the same kind, so it reads the file just written.
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdioWriteItems)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdioReadItems)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdioWriteBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdioReadBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
