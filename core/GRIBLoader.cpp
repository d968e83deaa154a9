#include "GRIBLoader.h"

#include "FrmWorkProgress.h"
#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvError.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDecoder.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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
void LoadInto(const IGRIBManager* Manager, const QString& FileName, int32_t Offset, TGRIBLoaded& Result) {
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

namespace {

const TLanguageStrings TextNoAnswer = {
    "The GRIB file \"%1\" did not answer within %2 seconds. It may be on a drive or a network share that does not "
    "answer.",
    "Het GRIB-bestand \"%1\" antwoordde niet binnen %2 seconden. Het staat mogelijk op een schijf of een netwerkmap die "
    "niet antwoordt.",
    "Die GRIB-Datei \"%1\" antwortete nicht innerhalb von %2 Sekunden. Sie liegt vielleicht auf einem Laufwerk oder einer "
    "Netzwerkfreigabe, die nicht antwortet.",
    "Le fichier GRIB \"%1\" n'a pas répondu en %2 secondes. Il se trouve peut-être sur un disque ou un partage réseau qui "
    "ne répond pas.",
    "El archivo GRIB \"%1\" no respondió en %2 segundos. Puede que esté en una unidad o una carpeta de red que no "
    "responde.",
    "Il file GRIB \"%1\" non ha risposto entro %2 secondi. Potrebbe trovarsi su un disco o una condivisione di rete che "
    "non risponde.",
    "GRIB-filen \"%1\" svarede ikke inden for %2 sekunder. Den ligger måske på et drev eller et netværksdrev, der ikke "
    "svarer.",
    "GRIB-filen \"%1\" svarade inte inom %2 sekunder. Den ligger kanske på en enhet eller en nätverksresurs som inte "
    "svarar."};

using TClock = std::chrono::steady_clock;

// How long the first look at a stored file may take: as long as a decoding program may wait
// without doing anything, which is what a file there would make it do.
std::chrono::milliseconds AnswerLimit() { return std::chrono::milliseconds(std::max(1, GRIBDecoderLimits().WaitMilliseconds)); }

struct TStartResult {
  bool Ready = false;    // dealt with: by its thread, or given up
  bool Missing = false;  // the file is not there
  QString Canonical;     // the name its links lead to; empty when it is not there or was given up
  TGRIBLoaded Load;
};

}  // namespace

struct TGRIBStartLoad::TShared {
  TShared(uint32_t Options, std::vector<TGRIBFileSetting> List, TGRIBStartLoad* Load)
      : Files(std::move(List)), Loader(GRIBManagerCreate(Options)), Owner(Load), Results(Files.size()),
        LookSince(Files.size()), GivenUp(Files.size(), false) {}
  int Count() const { return static_cast<int>(Files.size()); }

  const std::vector<TGRIBFileSetting> Files;
  // The files are decoded through a manager of the load's own: a thread left waiting on a share
  // may come back after the program's manager is gone.
  const TKvPtr<IGRIBManager> Loader;
  std::atomic<int> NextToLoad{0};
  std::atomic<bool> Stopping{false};
  std::mutex Lock;
  // Under Lock. The load, until it stops: the threads tell it through its event queue.
  TGRIBStartLoad* Owner;
  std::vector<TStartResult> Results;
  // Since when each file's first look has been going on (none when it is not being looked at).
  std::vector<std::optional<TClock::time_point>> LookSince;
  // The files whose first look took too long; their threads end when it does come back.
  std::vector<bool> GivenUp;
};

TGRIBStartLoad::TGRIBStartLoad(IGRIBManager* Manager, uint32_t Options, std::vector<TGRIBFileSetting> Files,
                               QObject* Parent)
    : QObject(Parent), FManager(Manager), FFiles(std::move(Files)),
      FShared(std::make_shared<TShared>(Options, FFiles, this)), FWatch(new QTimer(this)),
      FInManager(FFiles.size(), false) {
  connect(FWatch, &QTimer::timeout, this, &TGRIBStartLoad::Watch);
  // An empty list finishes through the event loop as well, after the caller connected.
  if (FFiles.empty()) {
    QMetaObject::invokeMethod(this, &TGRIBStartLoad::Collect, Qt::QueuedConnection);
    return;
  }
  // A few times per limit.
  FWatch->start(std::clamp(AnswerLimit() / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000)));
  for (int T = LoadThreads(Count()); T > 0; --T) StartThread(FShared);
}

TGRIBStartLoad::~TGRIBStartLoad() { Stop(); }

void TGRIBStartLoad::StartThread(const std::shared_ptr<TShared>& Shared) {
  // Never joined: a stat or an open on a dead share may not end before the program does.
  std::thread([Shared] { Work(Shared); }).detach();
}

void TGRIBStartLoad::Work(const std::shared_ptr<TShared>& Shared) {
  TShared& S = *Shared;
  for (int I = S.NextToLoad++; I < S.Count() && !S.Stopping; I = S.NextToLoad++) {
    const size_t At = static_cast<size_t>(I);
    const TGRIBFileSetting& Setting = S.Files[At];
    {
      const std::lock_guard<std::mutex> Guard(S.Lock);
      S.LookSince[At] = TClock::now();
    }
    // The first look at the file, where a share that stopped answering makes it wait, is watched
    // (Watch); when it comes back after it was given up, another thread has taken this one's place.
    TStartResult Result;
    Result.Load.FileName = Setting.FileName;
    const QFileInfo Info(Setting.FileName);
    // A file that is not there (an unmounted stick) is not damaged: it stays in the list.
    Result.Missing = !Info.exists();
    if (!Result.Missing) {
      Result.Canonical = Info.canonicalFilePath();
      // Opened once here, where it is watched, rather than first by the decoding.
      if (QFile File(Setting.FileName); Info.isFile() && File.open(QIODevice::ReadOnly)) File.close();
    }
    {
      const std::lock_guard<std::mutex> Guard(S.Lock);
      S.LookSince[At].reset();
      if (S.GivenUp[At]) return;
    }
    for (int Try = 0; !Result.Missing && Try <= CancelledRetries; ++Try) {
      LoadInto(S.Loader.get(), Setting.FileName, Setting.TimeOffset, Result.Load);
      if (Result.Load.File || Result.Load.Code != GRIBErrorCancelled || S.Stopping) break;
    }
    Result.Ready = true;
    const std::lock_guard<std::mutex> Guard(S.Lock);
    S.Results[At] = std::move(Result);
    // Posted under the lock, so that the load cannot be gone meanwhile (Stop clears Owner).
    if (S.Owner) QMetaObject::invokeMethod(S.Owner, &TGRIBStartLoad::Collect, Qt::QueuedConnection);
  }
}

void TGRIBStartLoad::Watch() {
  if (FStopped || FFinished) return;
  const auto Limit = AnswerLimit();
  const auto Now = TClock::now();
  int Replaced = 0;
  {
    const std::lock_guard<std::mutex> Guard(FShared->Lock);
    for (size_t I = 0; I < FFiles.size(); ++I) {
      if (!FShared->LookSince[I] || Now - *FShared->LookSince[I] < Limit) continue;
      FShared->LookSince[I].reset();
      FShared->GivenUp[I] = true;
      TStartResult& Result = FShared->Results[I];
      Result.Ready = true;
      Result.Load.FileName = FFiles[I].FileName;
      Result.Load.Code = GRIBErrorTooSlow;
      const int Seconds = static_cast<int>((Limit.count() + 999) / 1000);
      Result.Load.Error = LangStr(TextNoAnswer).arg(QDir::toNativeSeparators(FFiles[I].FileName), QString::number(Seconds));
      ++Replaced;
    }
  }
  if (Replaced == 0) return;
  // The thread left waiting no longer counts: the files after go on as fast as before.
  for (; Replaced > 0 && FShared->NextToLoad < Count(); --Replaced) StartThread(FShared);
  Collect();
}

void TGRIBStartLoad::Collect() {
  if (FStopped || FFinished) return;
  bool Added = false;
  for (; FNext < FFiles.size(); ++FNext) {
    TStartResult Result;
    {
      const std::lock_guard<std::mutex> Guard(FShared->Lock);
      if (!FShared->Results[FNext].Ready) break;
      Result = std::move(FShared->Results[FNext]);
    }
    const TGRIBFileSetting& Setting = FFiles[FNext];
    if (!Result.Canonical.isEmpty()) {
      // The same file as one before it, named through another link: the first record holds.
      if (FSeen.contains(Result.Canonical)) continue;
      FSeen << Result.Canonical;
    }
    if (Result.Missing) {
      FReport.Missing(Setting.FileName);
      FMissing.push_back(Setting);
    } else if (!Result.Load.File && Result.Load.Code == GRIBErrorTooSlow) {
      // A file on a drive or share that did not answer is not damaged: like a missing one it
      // keeps its place and settings in the list for the next start.
      FReport.Kept(Setting.FileName, Result.Load.Error);
      FMissing.push_back(Setting);
    } else if (!Result.Load.File) {
      FReport.LeftOut(Setting.FileName, Result.Load.Error);
    } else {
      IGRIBFile* File = Result.Load.File.release();
      if (!File->GetLoadWarning()->View().empty())
        FReport.InPart(Setting.FileName, QString::fromUtf8(File->GetLoadWarning()->View()));
      ApplyGRIBFileSetting(File, Setting);
      FManager->InsertFile(File);
      FInManager[FNext] = true;
      Added = true;
    }
  }
  if (Added) emit FilesAdded();
  emit Progress(Done(), Count());
  if (FNext < FFiles.size()) return;
  // Every file was dealt with; a thread still waiting on a share is not waited for.
  FWatch->stop();
  FProblems = FReport.Text();
  FFinished = true;
  emit Finished();
}

void TGRIBStartLoad::Stop() {
  if (FStopped) return;
  FStopped = true;
  FWatch->stop();
  // The files not begun are not begun; those loading end at once; a thread waiting on a share is
  // left to it and ends when the share answers or the program ends.
  FShared->Stopping = true;
  FShared->NextToLoad = Count();
  {
    const std::lock_guard<std::mutex> Guard(FShared->Lock);
    FShared->Owner = nullptr;
  }
  if (!FFinished) GRIBCancelLoads();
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
