#include "GRIBLoader.h"

#include "FrmWorkProgress.h"
#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvError.h>
#include <kvlib/grib/KvGRIB.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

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

// A few files at once: each takes a decoding program and a core.
int LoadThreads(int Files) {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, std::max(1, std::min(Files, 4)));
}

// A load ended by a Cancel of another window's load (the engine's cancel ends every load) is tried
// again this often before it counts as failed.
constexpr int CancelledRetries = 3;

// One file through the manager's LoadFile (any thread).
void LoadInto(IGRIBManager* Manager, const QString& FileName, int32_t Offset, TGRIBLoaded& Result) {
  Result.FileName = FileName;
  IKvError* Error = nullptr;
  const QByteArray Name = FileName.toUtf8();
  Result.File.reset(
      Manager->LoadFile(std::string_view(Name.constData(), static_cast<size_t>(Name.size())), Result.Code, Offset, Error));
  Result.Error = Result.File ? QString() : KvErrorToStr(Error);
}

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
      const int32_t Offset = static_cast<size_t>(I) < Offsets.size() ? Offsets[static_cast<size_t>(I)] : 0;
      LoadInto(Manager, Files[I], Offset, Results[static_cast<size_t>(I)]);
      const std::lock_guard<std::mutex> Guard(Lock);
      ++Done;
      Changed.notify_all();
    }
    const std::lock_guard<std::mutex> Guard(Lock);
    ++Exited;
    Changed.notify_all();
  };
  const int Threads = LoadThreads(Count);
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

TGRIBStartLoad::TGRIBStartLoad(IGRIBManager* Manager, std::vector<TGRIBFileSetting> Files, QObject* Parent)
    : QObject(Parent), FManager(Manager), FFiles(std::move(Files)), FInManager(FFiles.size(), false), FResults(FFiles.size()) {
  const int Threads = FFiles.empty() ? 0 : LoadThreads(Count());
  for (int T = 0; T < Threads; ++T) FWorkers.emplace_back([this] { Work(); });
  // An empty list finishes through the event loop as well, after the caller connected.
  if (FFiles.empty()) QMetaObject::invokeMethod(this, &TGRIBStartLoad::Collect, Qt::QueuedConnection);
}

TGRIBStartLoad::~TGRIBStartLoad() { Stop(); }

void TGRIBStartLoad::Work() {
  for (int I = FNextToLoad++; I < Count() && !FStopping; I = FNextToLoad++) {
    const TGRIBFileSetting& Setting = FFiles[static_cast<size_t>(I)];
    TResult Result;
    Result.Load.FileName = Setting.FileName;
    // A file that is not there (an unmounted stick) is not damaged: it stays in the list.
    Result.Missing = !QFileInfo::exists(Setting.FileName);
    for (int Try = 0; !Result.Missing && Try <= CancelledRetries; ++Try) {
      LoadInto(FManager, Setting.FileName, Setting.TimeOffset, Result.Load);
      if (Result.Load.File || Result.Load.Code != GRIBErrorCancelled || FStopping) break;
    }
    Result.Ready = true;
    {
      const std::lock_guard<std::mutex> Guard(FLock);
      FResults[static_cast<size_t>(I)] = std::move(Result);
    }
    QMetaObject::invokeMethod(this, &TGRIBStartLoad::Collect, Qt::QueuedConnection);
  }
}

void TGRIBStartLoad::Collect() {
  if (FStopped || FFinished) return;
  bool Added = false;
  while (FNext < FFiles.size()) {
    TResult Result;
    {
      const std::lock_guard<std::mutex> Guard(FLock);
      if (!FResults[FNext].Ready) break;
      Result = std::move(FResults[FNext]);
    }
    const TGRIBFileSetting& Setting = FFiles[FNext];
    if (Result.Missing) {
      FReport.Missing(Setting.FileName);
      FMissing.push_back(Setting);
    } else if (!Result.Load.File) {
      FReport.LeftOut(Setting.FileName, Result.Load.Error);
      // A file on a drive or share that did not answer is not damaged: like a missing one it
      // keeps its place and settings in the list for the next start.
      if (Result.Load.Code == GRIBErrorTooSlow) FMissing.push_back(Setting);
    } else {
      IGRIBFile* File = Result.Load.File.release();
      if (!File->GetLoadWarning()->View().empty())
        FReport.InPart(Setting.FileName, QString::fromUtf8(File->GetLoadWarning()->View()));
      ApplyGRIBFileSetting(File, Setting);
      FManager->InsertFile(File);
      FInManager[FNext] = true;
      Added = true;
    }
    ++FNext;
  }
  if (Added) emit FilesAdded();
  emit Progress(Done(), Count());
  if (FNext < FFiles.size()) return;
  // Every file was dealt with: the threads have nothing left to do.
  for (std::thread& Worker : FWorkers) Worker.join();
  FWorkers.clear();
  FProblems = FReport.Text();
  FFinished = true;
  emit Finished();
}

void TGRIBStartLoad::Stop() {
  if (FStopped) return;
  FStopped = true;
  FStopping = true;
  if (!FWorkers.empty()) {
    // The files not begun are not begun; those loading end at once.
    FNextToLoad = Count();
    GRIBCancelLoads();
  }
  for (std::thread& Worker : FWorkers) Worker.join();
  FWorkers.clear();
}

std::vector<TGRIBFileSetting> TGRIBStartLoad::NotLoaded() const {
  std::vector<TGRIBFileSetting> Files;
  if (FFinished) return Files;
  for (size_t I = 0; I < FFiles.size(); ++I)
    if (!FInManager[I]) Files.push_back(FFiles[I]);
  return Files;
}

bool TGRIBStartLoad::Wait(QWidget* Parent, const QString& Caption) {
  if (FFinished || FStopped) return FFinished;
  TFormWorkProgress Progress(Parent, Caption, LangStr(TextLoading));
  QEventLoop Loop;
  QTimer Look;
  connect(&Look, &QTimer::timeout, &Loop, [&] {
    if (FFinished || FStopped || !Progress.Step(Done(), Count())) Loop.quit();
  });
  connect(this, &TGRIBStartLoad::Finished, &Loop, &QEventLoop::quit);
  Look.start(LookEvery);
  Loop.exec();
  return FFinished;
}
