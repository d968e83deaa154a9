// A busy NMEA line (GPS, wind, depth, heading, AIS at 38400 baud) brings a few hundred sentences a
// second; the reader must take a whole mixed MiB (thousands of seconds of traffic) in far less
// than a second, so that reading never delays the UI thread. And an AIS receiver in a busy
// port: a mixed stream of AIS messages decoded as the device manager does (NMEA check, fragments
// assembled, payload decoded) and merged into the boat's target list, which is aged once a second;
// goal: 2,000 messages a second in under 2 % of one core.

#include <kvlib/devices/KvAIS.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/nav/KvNavAISTargets.h>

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

// The sample sentences of a published AIS decoding reference: class A positions, a two-part
// static report, class B positions and static parts, and a base station (decoded as unsupported).
const char* const AISSecond[] = {
    "!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4A\r\n",
    "!AIVDM,1,1,,A,16SteH0P00Jt63hHaa6SagvJ087r,0*42\r\n",
    "!AIVDM,1,1,,B,25Cjtd0Oj;Jp7ilG7=UkKBoB0<06,0*60\r\n",
    "!AIVDM,1,1,,A,38Id705000rRVJhE7cl9n;160000,0*40\r\n",
    "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C\r\n",
    "!AIVDM,2,2,1,A,88888888880,2*25\r\n",
    "!AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4C\r\n",
    "!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B\r\n",
    "!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D\r\n",
    "!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40\r\n",
    "!AIVDM,1,1,,A,403OviQuMGCqWrRO9>E6fE700@GO,0*4D\r\n",
};
constexpr int64_t AISPerSecond = 2000;

void DecodeMixedAISStream(benchmark::State& State) {
  std::string Stream;
  int64_t Messages = 0;
  while (Messages < 20000)
    for (const char* Line : AISSecond) {
      Stream += Line;
      // The first fragment of the two-part message is no message of its own.
      Messages += std::string_view(Line).find(",2,1,") == std::string_view::npos;
    }
  const TAISOwnShip Own{{0.84, -2.14}, 3, 1};
  int64_t Decoded = 0;
  for (auto _ : State) {
    TNMEALineSplitter Splitter;
    TNMEADecoder Decoder;
    TAISDecoder AIS;
    TNavAISTargets Targets;
    TNavMsgReading Reading;
    TAISMessage Message;
    int64_t Count = 0;
    double Now = 46000;
    Splitter.Add(reinterpret_cast<const uint8_t*>(Stream.data()), Stream.size(), [&](std::string_view Line) {
      if (Decoder.Decode(Line, Reading) != TNMEAResult::Ignored) return;
      const TAISResult R = AIS.Decode(Line, Message);
      if (R == TAISResult::Pending) return;
      if (R == TAISResult::Decoded) {
        Targets.Add(Message, Now);
        ++Decoded;
      }
      if (++Count % AISPerSecond == 0) Targets.Update(Now += 1.0 / 86400, Own);
    });
  }
  benchmark::DoNotOptimize(Decoded);
  State.SetItemsProcessed(State.iterations() * Messages);
  // The share of one core that 2,000 messages a second take, in per cent.
  State.counters["CorePercentAt2000PerSecond"] =
      benchmark::Counter(double(Messages) / (AISPerSecond * 100.0),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(DecodeMixedAISStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
