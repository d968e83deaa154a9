#include "GRIBLoader.h"

#include "FrmWorkProgress.h"
#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvError.h>
#include <kvlib/grib/KvGRIB.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const TLanguageStrings TextLoading = {"Loading GRIB files...", "GRIB-bestanden laden...", "GRIB-Dateien werden geladen...",
                                      "Chargement des fichiers GRIB...", "Cargando archivos GRIB...",
                                      "Caricamento dei file GRIB...", "Indlæser GRIB-filer...", "Läser in GRIB-filer..."};

// How often the UI thread looks at the loads between serving its events.
constexpr auto LookEvery = std::chrono::milliseconds(20);

}  // namespace

std::vector<TGRIBLoaded> LoadGRIBFiles(IGRIBManager* Manager, const QStringList& Files, const std::vector<int32_t>& Offsets,
                                       QWidget* Parent, const QString& Caption) {
  const int Count = static_cast<int>(Files.size());
  std::vector<TGRIBLoaded> Results(static_cast<size_t>(Count));
  if (Count == 0) return Results;
  std::mutex Lock;
  std::condition_variable Changed;
  int Done = 0;
  int Exited = 0;  // workers that found nothing more to load
  std::atomic<int> Next{0};
  const auto Work = [&] {
    for (int I = Next++; I < Count; I = Next++) {
      TGRIBLoaded& Result = Results[static_cast<size_t>(I)];
      Result.FileName = Files[I];
      IKvError* Error = nullptr;
      const QByteArray Name = Files[I].toUtf8();
      const int32_t Offset = static_cast<size_t>(I) < Offsets.size() ? Offsets[static_cast<size_t>(I)] : 0;
      Result.File.reset(
          Manager->LoadFile(std::string_view(Name.constData(), static_cast<size_t>(Name.size())), Result.Code, Offset, Error));
      if (!Result.File) Result.Error = KvErrorToStr(Error);
      const std::lock_guard<std::mutex> Guard(Lock);
      ++Done;
      Changed.notify_all();
    }
    const std::lock_guard<std::mutex> Guard(Lock);
    ++Exited;
    Changed.notify_all();
  };
  // A few files at once: each takes a decoding program and a core.
  const int Threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, std::min(Count, 4));
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T) Workers.emplace_back(Work);
  TFormWorkProgress Progress(Parent, Caption, LangStr(TextLoading));
  bool Cancelled = false;
  for (;;) {
    int Now = 0;
    {
      std::unique_lock<std::mutex> Guard(Lock);
      Changed.wait_for(Guard, LookEvery, [&] { return Exited == Threads; });
      if (Exited == Threads) break;
      Now = Done;
    }
    if (Cancelled) {
      QCoreApplication::processEvents();
    } else if (!Progress.Step(Now, Count)) {
      Cancelled = true;
      // The files not begun yet are not begun; the running ones end at once.
      Next = Count;
      GRIBCancelLoads();
    }
  }
  for (std::thread& Worker : Workers) Worker.join();
  if (Cancelled) return {};
  return Results;
}
