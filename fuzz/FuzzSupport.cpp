/*
 * Starts the engine once per fuzz process below a private temporary home and keeps it alive until
 * exit. Targets write each input into home/input, let readers write into a target folder that is
 * wiped per call, and compare FuzzOutsideSnapshot before and after to catch writes elsewhere.
 * FuzzStart must run first: FuzzHome dereferences the process state it creates.
 */
#include "FuzzSupport.h"

#include <kvlib/registry/KvLib.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Kept for the whole process: the engine and Qt live until exit.
struct TFuzzProcess {
  // Owns the private home; the folder is removed when this is destroyed at exit.
  QTemporaryDir Home;
  std::unique_ptr<QGuiApplication> App;
};

// Null until FuzzStart; deliberately leaked into the atexit handler so that Qt and the temporary
// folder outlive every fuzz iteration.
TFuzzProcess* Process = nullptr;

}  // namespace

void FuzzStart(int* Argc, char*** Argv) {
  Process = new TFuzzProcess;
  if (!Process->Home.isValid()) FuzzCheck(false, "no temporary folder for HARVEX_HOME");
  // Both variables are set before QGuiApplication is constructed, because the platform plugin is
  // chosen at construction and the engine reads HARVEX_HOME when it starts.
  qputenv("HARVEX_HOME", Process->Home.path().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  Process->App = std::make_unique<QGuiApplication>(*Argc, *Argv);
  // Numbers read and written the same on every machine, so that a finding replays anywhere.
  QLocale::setDefault(QLocale::c());
  KvLibInitialize("KvLib");
  // The engine is finalized before the application and home are deleted, so it can still reach its
  // files while shutting down.
  std::atexit([] {
    KvLibFinalize();
    delete Process;
  });
}

QString FuzzHome() { return Process->Home.path(); }

QString FuzzInputFile(const uint8_t* Data, size_t Size, const QString& Name) {
  const QString Folder = FuzzHome() + QStringLiteral("/input");
  QDir().mkpath(Folder);
  const QString Path = Folder + u'/' + Name;
  QFile F(Path);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      F.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size)) != static_cast<qint64>(Size))
    FuzzCheck(false, "the input could not be written to a file");
  return Path;
}

QString FuzzTargetFolder() {
  const QString Folder = FuzzHome() + QStringLiteral("/target");
  // The reader's output from the previous call is removed, so every call starts from an empty
  // folder.
  QDir(Folder).removeRecursively();
  QDir().mkpath(Folder);
  return Folder;
}

QString FuzzOutsideSnapshot() {
  const QString Input = FuzzHome() + QStringLiteral("/input/");
  const QString Target = FuzzHome() + QStringLiteral("/target/");
  QStringList Lines;
  QDirIterator It(FuzzHome(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) {
    It.next();
    // With the slash, input/ and target/ themselves match their prefixes and are skipped, while a
    // sibling such as inputs still does not match and stays listed.
    const QString Path = It.filePath() + u'/';  // the folders themselves change too
    if (Path.startsWith(Input) || Path.startsWith(Target)) continue;
    Lines << It.filePath() + u' ' + QString::number(It.fileInfo().size()) + u' ' +
                 QString::number(It.fileInfo().lastModified().toMSecsSinceEpoch());
  }
  // Sorted so that two snapshots compare equal regardless of directory iteration order.
  Lines.sort();
  return Lines.join(u'\n');
}

void FuzzCheck(bool Holds, std::string_view What) {
  if (Holds) return;
  std::fprintf(stderr, "Property does not hold: %.*s\n", static_cast<int>(What.size()), What.data());
  // Abort counts as a crash to libFuzzer, which keeps the input that caused it.
  std::abort();
}

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  FuzzStart(Argc, Argv);
  return 0;
}
