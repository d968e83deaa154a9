// Night view converts whole chart views and every interface picture when it changes: a full-HD
// 32-bit buffer must convert in a few milliseconds, so that switching feels immediate.

#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/graphics/KvNightScreen.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void ConvertFullHd32(benchmark::State& State) {
  INightScreen* Night = GetNightScreen();
  Night->SetActive(true);
  TKvPtr<IBmp32> Bmp(Bmp32Create(1920, 1080, KvBmp32Opaque));
  uint32_t* P = Bmp->GetPixels();
  for (int I = 0; I < 1920 * 1080; ++I) P[I] = 0xFF000000u | uint32_t(I) * 2654435761u >> 8;
  for (auto _ : State) {
    Night->ConvertBmp32(*Bmp);
    benchmark::DoNotOptimize(Bmp->GetPixels()[0]);
  }
  State.SetItemsProcessed(State.iterations() * 1920 * 1080);
  Night->SetActive(false);
}
BENCHMARK(ConvertFullHd32)->Unit(benchmark::kMillisecond);

void ConvertFullHd24(benchmark::State& State) {
  INightScreen* Night = GetNightScreen();
  Night->SetActive(true);
  const int32_t Pitch = CalcPitch(1920, 24, 32);
  std::vector<uint8_t> Pixels(size_t(Pitch) * 1080);
  for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = static_cast<uint8_t>(I * 7);
  const TBitmapDesc Desc{KvPixel24, Pitch, 1920, 1080, KvBottomUp};
  for (auto _ : State) {
    Night->ConvertPixels24(Pixels.data(), Desc);
    benchmark::DoNotOptimize(Pixels[0]);
  }
  State.SetItemsProcessed(State.iterations() * 1920 * 1080);
  Night->SetActive(false);
}
BENCHMARK(ConvertFullHd24)->Unit(benchmark::kMillisecond);

// Re-converting from day values each time is what intensity changes do.
void IntensityStepWithColours(benchmark::State& State) {
  INightScreen* Night = GetNightScreen();
  std::vector<TColor> Colors(200, 0x00336699);
  for (TColor& C : Colors) Night->RegisterColor(C);
  Night->SetActive(true);
  float I = 0.2f;
  for (auto _ : State) {
    I = I > 0.5f ? 0.2f : I * 1.5f;
    Night->SetIntensity(I);
  }
  Night->SetActive(false);
  for (TColor& C : Colors) Night->UnregisterColor(C);
}
BENCHMARK(IntensityStepWithColours);

}  // namespace

BENCHMARK_MAIN();
