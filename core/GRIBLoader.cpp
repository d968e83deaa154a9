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
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
void LoadInto(const IGRIBManager* Manager, const QString& FileName, int32_t Offset, TGRIBLoaded& Result) {
  Result.FileName = FileName;
  IKvError* Error = nullptr;
  const QByteArray Name = FileName.toUtf8();
  Result.File.reset(
      Manager->LoadFile(std::string_view(Name.constData(), static_cast<size_t>(Name.size())), Result.Code, Offset, Error));
  Result.Error = Result.File ? QString() : KvErrorToStr(Error);
}

}  // namespace

std::vector<TGRIBLoaded> LoadGRIBFiles(uint32_t Options, const QStringList& Files, const std::vector<int32_t>& Offsets,
                                       QWidget* Parent, const QString& Caption) {
  const int Count = static_cast<int>(Files.size());
  if (Count == 0) return {};
  // What the workers share with the load. A Cancel (or a close) does not wait for them: one may
  // still wait for a decoding program that is being given up, and comes back to this, not to the
  // caller's stack or manager.
  struct TShared {
    TShared(uint32_t Options, const QStringList& Names, const std::vector<int32_t>& Offsets, int Count)
        : Files(Names), Offsets(Offsets), Loader(GRIBManagerCreate(Options)), Results(static_cast<size_t>(Count)) {}
    const QStringList Files;
    const std::vector<int32_t> Offsets;
    const TKvPtr<IGRIBManager> Loader;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TGRIBLoaded> Results;  // under Lock once the workers run
    int Done = 0;
    std::atomic<int> Next{0};
  };
  const auto Shared = std::make_shared<TShared>(Options, Files, Offsets, Count);
  const auto Work = [Shared, Count] {
    TShared& S = *Shared;
    for (int I = S.Next++; I < Count; I = S.Next++) {
      const size_t At = static_cast<size_t>(I);
      TGRIBLoaded Result;
      LoadInto(S.Loader.get(), S.Files[I], At < S.Offsets.size() ? S.Offsets[At] : 0, Result);
      const std::lock_guard<std::mutex> Guard(S.Lock);
      S.Results[At] = std::move(Result);
      ++S.Done;
      S.Changed.notify_all();
    }
  };
  for (int T = LoadThreads(Count); T > 0; --T) std::thread(Work).detach();
  TFormWorkProgress Progress(Parent, Caption, LangStr(TextLoading));
  for (;;) {
    int Now = 0;
    {
      std::unique_lock<std::mutex> Guard(Shared->Lock);
      Shared->Changed.wait_for(Guard, LookEvery, [&] { return Shared->Done == Count; });
      if (Shared->Done == Count) break;
      Now = Shared->Done;
    }
    if (!Progress.Step(Now, Count)) {
      // The files not begun are not begun; the running ones end, and nothing of them is taken.
      Shared->Next = Count;
      GRIBCancelLoads();
      return {};
    }
  }
  const std::lock_guard<std::mutex> Guard(Shared->Lock);
  return std::move(Shared->Results);
}

namespace {

const TLanguageStrings TextNoAnswer = {
    "The GRIB file \"%1\" did not answer within %2 seconds: reading it took too long. It may be on a drive or a "
    "network share that does not answer.",
    "Het GRIB-bestand \"%1\" antwoordde niet binnen %2 seconden: het lezen duurde te lang. Het staat mogelijk op een "
    "schijf of een netwerkmap die niet antwoordt.",
    "Die GRIB-Datei \"%1\" antwortete nicht innerhalb von %2 Sekunden: das Lesen dauerte zu lange. Sie liegt "
    "vielleicht auf einem Laufwerk oder einer Netzwerkfreigabe, die nicht antwortet.",
    "Le fichier GRIB \"%1\" n'a pas répondu en %2 secondes : sa lecture a pris trop de temps. Il se trouve peut-être "
    "sur un disque ou un partage réseau qui ne répond pas.",
    "El archivo GRIB \"%1\" no respondió en %2 segundos: su lectura tardó demasiado. Puede que esté en una unidad o "
    "una carpeta de red que no responde.",
    "Il file GRIB \"%1\" non ha risposto entro %2 secondi: la lettura ha richiesto troppo tempo. Potrebbe trovarsi "
    "su un disco o una condivisione di rete che non risponde.",
    "GRIB-filen \"%1\" svarede ikke inden for %2 sekunder: læsningen tog for lang tid. Den ligger måske på et drev "
    "eller et netværksdrev, der ikke svarer.",
    "GRIB-filen \"%1\" svarade inte inom %2 sekunder: läsningen tog för lång tid. Den ligger kanske på en enhet "
    "eller en nätverksresurs som inte svarar."};

}  // namespace

struct TGRIBStartLoad::TStartResult {
  bool Ready = false;      // dealt with by its thread
  bool Missing = false;    // the file is not there
  QString Canonical;       // the name its links lead to; empty when it is not there or did not answer
  TGRIBLoaded Load;
  bool Placed = false;     // in the manager
  bool Duplicate = false;  // the same file as an earlier record of the list
  QString Warning;         // what of it did not load, when placed
};

struct TGRIBStartLoad::TShared {
  TShared(uint32_t Options, std::vector<TGRIBFileSetting> List, TGRIBStartLoad* Load)
      : Files(std::move(List)), Loader(GRIBManagerCreate(Options)), Owner(Load), Results(Files.size()) {}
  int Count() const { return static_cast<int>(Files.size()); }

  const std::vector<TGRIBFileSetting> Files;
  // The files are decoded through a manager of the load's own: a thread still waiting for its
  // decoding program may come back after the program's manager is gone.
  const TKvPtr<IGRIBManager> Loader;
  std::atomic<int> NextToLoad{0};
  std::atomic<bool> Stopping{false};
  std::mutex Lock;
  // Under Lock. The load, until it stops: the threads tell it through its event queue.
  TGRIBStartLoad* Owner;
  std::vector<TStartResult> Results;
};

TGRIBStartLoad::TGRIBStartLoad(IGRIBManager* Manager, uint32_t Options, std::vector<TGRIBFileSetting> Files,
                               QObject* Parent)
    : QObject(Parent), FManager(Manager), FFiles(std::move(Files)),
      FShared(std::make_shared<TShared>(Options, FFiles, this)), FTaken(FFiles.size(), false),
      FInManager(FFiles.size(), nullptr), FResults(FFiles.size()) {
  // An empty list finishes through the event loop as well, after the caller connected.
  if (FFiles.empty()) {
    QMetaObject::invokeMethod(this, &TGRIBStartLoad::Collect, Qt::QueuedConnection);
    return;
  }
  for (int T = LoadThreads(Count()); T > 0; --T) StartThread(FShared);
}

TGRIBStartLoad::~TGRIBStartLoad() { Stop(); }

void TGRIBStartLoad::StartThread(const std::shared_ptr<TShared>& Shared) {
  // Never joined: a Stop or a close does not wait for a decoding program that waits on a share.
  std::thread([Shared] { Work(Shared); }).detach();
}

void TGRIBStartLoad::Work(const std::shared_ptr<TShared>& Shared) {
  TShared& S = *Shared;
  for (int I = S.NextToLoad++; I < S.Count() && !S.Stopping; I = S.NextToLoad++) {
    const size_t At = static_cast<size_t>(I);
    const TGRIBFileSetting& Setting = S.Files[At];
    TStartResult Result;
    Result.Load.FileName = Setting.FileName;
    // The first look at the file is a decoding program's, as every access to it: where a share
    // that stopped answering makes it wait, the program is left behind, never this process.
    for (int Try = 0; Try <= CancelledRetries; ++Try) {
      Result.Load.Code = GRIBErrorNone;
      const auto Began = std::chrono::steady_clock::now();
      try {
        const TGRIBFileLook Look = GRIBLookAtFile(Setting.FileName);
        // A file that is not there (an unmounted stick) is not damaged: it stays in the list. Any
        // other look that fails (a share whose server died, a link loop, no right to read it, an
        // I/O error) goes to the load, which says why in the words of the file's other failures.
        Result.Missing = !Look.Found && (Look.Error == ENOENT || Look.Error == ENOTDIR);
        Result.Canonical = Look.Canonical;
        if (!Result.Missing) LoadInto(S.Loader.get(), Setting.FileName, Setting.TimeOffset, Result.Load);
      } catch (const EGRIBDecodeError& Failure) {
        Result.Load.Code = Failure.Code();
        Result.Load.Error = Failure.Message();
      }
      // The time the file was waited for, as it was: a program that waits is followed by a second
      // one before the file is given up, so that this is about twice the wait limit.
      if (Result.Load.Code == GRIBErrorTooSlow) {
        const auto Waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - Began);
        Result.Load.Error =
            LangStr(TextNoAnswer)
                .arg(QDir::toNativeSeparators(Setting.FileName), QString::number(std::max<int64_t>(1, Waited.count())));
      }
      if (Result.Missing || Result.Load.File || Result.Load.Code != GRIBErrorCancelled || S.Stopping) break;
    }
    Result.Ready = true;
    const std::lock_guard<std::mutex> Guard(S.Lock);
    S.Results[At] = std::move(Result);
    // Posted under the lock, so that the load cannot be gone meanwhile (Stop clears Owner).
    if (S.Owner) QMetaObject::invokeMethod(S.Owner, &TGRIBStartLoad::Collect, Qt::QueuedConnection);
  }
}

void TGRIBStartLoad::Collect() {
  if (FStopped || FFinished) return;
  bool Added = false;
  // Every file that is ready, whatever the files before it do: one whose share stopped answering
  // holds back none after it.
  for (size_t I = 0; I < FFiles.size(); ++I) {
    if (FTaken[I]) continue;
    TStartResult Result;
    {
      const std::lock_guard<std::mutex> Guard(FShared->Lock);
      if (!FShared->Results[I].Ready) continue;
      Result = std::move(FShared->Results[I]);
    }
    FTaken[I] = true;
    ++FDone;
    FResults[I] = std::move(Result);
    if (FResults[I].Load.File && Place(I)) Added = true;
  }
  if (Added) emit FilesAdded();
  emit Progress(Done(), Count());
  if (Done() < Count()) return;
  // Told in the list's order, however the files came in.
  for (size_t I = 0; I < FFiles.size(); ++I) Report(I);
  FResults.clear();
  FProblems = FReport.Text();
  FFinished = true;
  emit Finished();
}

bool TGRIBStartLoad::Place(size_t I) {
  TStartResult& Result = FResults[I];
  if (!Result.Canonical.isEmpty()) {
    // The same file as one before it in the list, named through another link: the first record
    // holds. A later record that came in first gives its place up.
    for (size_t J = 0; J < FFiles.size(); ++J) {
      if (J == I || !FInManager[J] || FResults[J].Canonical != Result.Canonical) continue;
      if (J < I) {
        Result.Load.File.reset();
        Result.Duplicate = true;
        return false;
      }
      FManager->RemoveFile(FInManager[J]);
      FInManager[J] = nullptr;
      FResults[J].Placed = false;
      FResults[J].Duplicate = true;
    }
  }
  IGRIBFile* File = Result.Load.File.release();
  if (!File->GetLoadWarning()->View().empty()) Result.Warning = QString::fromUtf8(File->GetLoadWarning()->View());
  ApplyGRIBFileSetting(File, FFiles[I]);
  // Before the first later file of the list that is in already: the list's order holds.
  int32_t At = FManager->GetCount();
  for (size_t J = I + 1; J < FFiles.size(); ++J)
    if (FInManager[J])
      if (const int32_t Index = FManager->IndexOf(FInManager[J]); Index >= 0) {
        At = Index;
        break;
      }
  FManager->InsertFileAt(File, At);
  FInManager[I] = File;
  Result.Placed = true;
  return true;
}

void TGRIBStartLoad::Report(size_t I) {
  const TStartResult& Result = FResults[I];
  const TGRIBFileSetting& Setting = FFiles[I];
  if (Result.Duplicate) return;
  if (Result.Missing) {
    FReport.Missing(Setting.FileName);
    FMissing.push_back(Setting);
  } else if (Result.Placed) {
    if (!Result.Warning.isEmpty()) FReport.InPart(Setting.FileName, Result.Warning);
  } else if (GRIBFileRefused(Result.Load.Code)) {
    FReport.LeftOut(Setting.FileName, Result.Load.Error);
  } else {
    // A file that could not be read (a drive or share that did not answer or failed) is not
    // damaged: like a missing one it keeps its place and settings in the list for the next start.
    FReport.Kept(Setting.FileName, Result.Load.Error);
    FMissing.push_back(Setting);
  }
}

void TGRIBStartLoad::Stop() {
  if (FStopped) return;
  FStopped = true;
  // The files not begun are not begun; those loading end at once; a thread waiting for a decoding
  // program is left to it.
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
    if (!FInManager[I] && !(I < FResults.size() && FResults[I].Duplicate)) Files.push_back(FFiles[I]);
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
