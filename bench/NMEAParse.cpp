// A busy NMEA line (GPS, wind, depth, heading, AIS at 38400 baud) brings a few hundred sentences a
// second; the reader must take a whole mixed MiB (thousands of seconds of traffic) in far less
// than a second, so that reading never delays the UI thread.

#include <kvlib/devices/KvNMEA.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// One second of a sailing yacht's instruments, with one torn line and one corrupt checksum.
const char* const Second[] = {
    "$GPGGA,101500.00,5222.2000,N,00453.4000,E,1,08,0.9,2.1,M,46.9,M,,*63\r\n",
    "$GPGSA,A,3,04,05,09,12,17,20,24,28,,,,,1.8,0.9,1.5*35\r\n",
    "$GPGSV,3,1,11,04,42,123,45,05,30,200,40,09,12,045,33,12,65,300,48*7C\r\n",
    "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06\r\n",
    "$GPVTG,45.0,T,43.8,M,6.5,N,12.0,K,A*1D\r\n",
    "$IIMWV,35.0,R,12.4,N,A*3C\r\n",
    "$WIMWD,270.0,T,268.5,M,15.0,N,7.7,M*62\r\n",
    "$HCHDT,47.5,T*1F\r\n",
    "$HCHDG,101.0,2.0,W,1.5,E*56\r\n",
    "$SDDPT,8.4,0.5*5E\r\n",
    "$SDDBT,32.8,f,10.0,M,5.5,F*0E\r\n",
    "$VWVHW,100.0,T,98.0,M,5.0,N,9.3,K*6B\r\n",
    "$VWVLW,1234.5,N,12.3,N*4D\r\n",
    "$GPXTE,A,A,0.05,L,N*6B\r\n",
    "$GPZDA,201530.00,04,07,2024,00,00*64\r\n",
    "!AIVDM,1,1,,A,13aGmP0P00PD;88MD5MTDww@2<0L,0*23\r\n",
    "$GPGLL,4916.45,N,12311.12,W,225444,A,A*5C\r\n",
    "$GPRMC,101503.00,A,0000.0000,N,00000.0000,E,0.0,0.0,150624,,,A*00\r\n",
    "$GPGGA,1015",
};

std::string MixedStream(size_t Size) {
  std::string S;
  S.reserve(Size + 256);
  while (S.size() < Size)
    for (const char* Line : Second) S += Line;
  S.resize(Size);
  return S;
}

void ParseMixedMiB(benchmark::State& State) {
  const std::string Stream = MixedStream(1 << 20);
  int64_t Sentences = 0;
  for (auto _ : State) {
    TNMEALineSplitter Splitter;
    TNMEADecoder Decoder;
    TNavMsgReading Reading;
    int64_t Decoded = 0;
    Splitter.Add(reinterpret_cast<const uint8_t*>(Stream.data()), Stream.size(), [&](std::string_view Line) {
      ++Sentences;
      if (Decoder.Decode(Line, Reading) == TNMEAResult::Decoded) ++Decoded;
    });
    benchmark::DoNotOptimize(Decoded);
  }
  State.SetItemsProcessed(Sentences);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Stream.size()));
}
BENCHMARK(ParseMixedMiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
