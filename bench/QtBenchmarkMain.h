#pragma once
// main() of a benchmark program that needs widgets: a QApplication on the offscreen platform
// (unless another is chosen), then the benchmarks.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

// The teardowns of the fixtures WidgetFixture made, last made first.
inline std::vector<std::function<void()>>& WidgetFixtureTeardowns() {
  static std::vector<std::function<void()>> Teardowns;
  return Teardowns;
}

// The program's one T, shared by its cases and made on first use. RunWidgetBenchmarks destroys it
// before the QApplication: a fixture left to the static destructors would free its widgets and
// engine objects after the application is gone, and the program would fall over on its way out.
template <class T>
T& WidgetFixture() {
  static std::unique_ptr<T> Fixture;
  if (!Fixture) {
    Fixture = std::make_unique<T>();
    WidgetFixtureTeardowns().push_back([] { Fixture.reset(); });
  }
  return *Fixture;
}

inline int RunWidgetBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::vector<std::function<void()>>& Teardowns = WidgetFixtureTeardowns();
  while (!Teardowns.empty()) {
    const std::function<void()> Teardown = std::move(Teardowns.back());
    Teardowns.pop_back();
    Teardown();
  }
  return 0;
}
