#pragma once
// Loads GRIB files for the windows without holding up the UI thread: the files are decoded on
// threads of their own (several at once, each by its own decoding program) while a progress window
// with Cancel shows how many are done and the event loop goes on, so that every window keeps
// answering. Cancel ends the loads at once; nothing of them is added. UI thread.

#include "Harvex4Registry.h"

#include <kvlib/base/KvObject.h>
#include <kvlib/grib/KvGRIB.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

// What the program's GRIB manager reads (GRIBManagerCreate).
constexpr uint32_t ProgramGRIBOptions = GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents;

struct TGRIBLoaded {
  QString FileName;
  TKvPtr<IGRIBFile> File;  // nullptr when it did not load (Code and Error say why)
  int32_t Code = 0;        // GRIBError… of KvGRIB.h
  QString Error;
};

// Loads Files (each with its time offset in Offsets, 0 when Offsets is shorter) for a manager
// created with Options (GRIBManagerCreate), in the order given; the results are not yet in any
// manager (InsertFile takes them). Empty when the user cancelled: the Cancel ends the load at once,
// whatever its decoding programs do (a load still waiting for one is left to end by itself and
// adds nothing). Parent: the window the progress window stands over; Caption its title.
std::vector<TGRIBLoaded> LoadGRIBFiles(uint32_t Options, const QStringList& Files, const std::vector<int32_t>& Offsets,
                                       QWidget* Parent, const QString& Caption);

// Loads the stored GRIB list once the main window is up, while the program goes on: the files are
// looked at and decoded by decoding programs (never by a thread of this process, which a dead share
// could hold for ever), driven from threads of their own, and go into the manager on the UI thread
// as they come in, each with its stored settings and at its place in the stored order: a file that
// takes long holds back none after it. Until the load is over every file of the list that is not in
// the manager yet stays as it was stored (NotLoaded), so that a close meanwhile writes it back
// unchanged. A file whose program does not answer (a dead share) is given up once its decoding
// programs waited out their wait limit, and kept like a missing one; neither a close nor the end of the load waits
// for it. At the end it keeps the missing files and those that could not be read (Missing: all
// but the ones read and refused, GRIBFileRefused) and names every file that did not load whole
// (Problems). Owned by the environment, which frees it before the GRIB manager (the files are
// decoded through a manager of the load's own). UI thread.
class TGRIBStartLoad final : public QObject {
  Q_OBJECT
 public:
  // Begins at once; what it signals arrives through the event loop, so connecting right after the
  // construction misses nothing. Options: those Manager was created with (GRIBManagerCreate).
  TGRIBStartLoad(IGRIBManager* Manager, uint32_t Options, std::vector<TGRIBFileSetting> Files,
                 QObject* Parent = nullptr);
  ~TGRIBStartLoad() override;

  // Ends the loads that run (their files count as not loaded) without waiting for them; nothing
  // goes into the manager afterwards.
  void Stop();
  bool IsFinished() const { return FFinished; }
  int Count() const { return static_cast<int>(FFiles.size()); }
  // The stored list, in its stored order.
  const std::vector<TGRIBFileSetting>& Files() const { return FFiles; }
  // Files of the list dealt with so far (in the manager, missing or left out).
  int Done() const { return FDone; }
  // The stored records of the files not in the manager, in stored order; empty once finished.
  std::vector<TGRIBFileSetting> NotLoaded() const;
  // Once finished: the stored records of the files that were missing or could not be read (all not
  // loaded but those read and refused), in stored order, and the text naming every file not loaded
  // whole (empty when all loaded whole).
  const std::vector<TGRIBFileSetting>& Missing() const { return FMissing; }
  const QString& Problems() const { return FProblems; }
  // Waits for the end with a progress window over Parent while the event loop goes on; Cancel only
  // stops waiting (the load goes on). True when the load is over.
  bool Wait(QWidget* Parent, const QString& Caption);

 signals:
  void Progress(int Done, int Count);
  // Files went into the manager.
  void FilesAdded();
  void Finished();

 private:
  // What the load's threads share with it; it outlives the load while a thread waits.
  struct TShared;
  struct TStartResult;
  // A thread that loads files of the list until none is left (or the load stopped), never joined.
  static void StartThread(const std::shared_ptr<TShared>& Shared);
  static void Work(const std::shared_ptr<TShared>& Shared);
  void Collect();
  // Puts file I of the list into the manager at its place; false when an earlier record of the
  // list names the same file.
  bool Place(size_t I);
  // Adds file I's fate to the report, once all are in.
  void Report(size_t I);

  IGRIBManager* FManager;
  const std::vector<TGRIBFileSetting> FFiles;
  std::shared_ptr<TShared> FShared;
  std::vector<bool> FTaken;              // per file of the list: its result was taken
  std::vector<IGRIBFile*> FInManager;    // per file of the list: where it is in the manager (borrowed)
  std::vector<TStartResult> FResults;    // per file of the list, as taken; cleared once finished
  int FDone = 0;
  bool FStopped = false;
  bool FFinished = false;
  TGRIBStartReport FReport;
  std::vector<TGRIBFileSetting> FMissing;
  QString FProblems;
};
