/*
 * Makes a temporary home around a share that never answers, and drives modal dialogs against it.
 * The constructor builds the folders and file; only when all of them succeed does it mount the
 * share and point HOME at the folder. The destructor drops the share before restoring HOME.
 * EndsWithin runs an action on the calling thread while a watcher thread releases the share once a
 * time limit passes. OpenAndClose runs inside EndsWithin with a 20 ms timer that finds the modal
 * dialog, waits for a listing thread to block in the share, and then closes it.
 */
#include "DeadShareHome.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <condition_variable>
#include <mutex>
#include <thread>

QString TDeadShareHome::HomeTemplate() {
  const QString Folder = QStringLiteral(HARVEX_BIN_DIR "/../dead-share-homes");
  QDir().mkpath(Folder);
  return Folder + QStringLiteral("/home-XXXXXX");
}

TDeadShareHome::TDeadShareHome() {
  // On any failure the constructor returns with FShare left empty, so Mounted() reports false.
  if (!FDir.isValid() || !QDir(FDir.path()).mkpath(QStringLiteral("nas")) ||
      !QDir(FDir.path()).mkpath(QStringLiteral("Charts")) ||
      !WriteFileBytes(FDir.filePath(QStringLiteral("route.gpx")),
                      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\"></gpx>\n"))
    return;
  FShare = std::make_unique<THangingFileSystem>(FDir.filePath(QStringLiteral("nas")), "fuse.sshfs");
  FHadHome = qEnvironmentVariableIsSet("HOME");
  FSavedHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(FDir.path()));
}

TDeadShareHome::~TDeadShareHome() {
  // The share first: what still waits in it comes back, and the folder can go.
  FShare.reset();
  if (FHadHome)
    qputenv("HOME", FSavedHome);
  else
    qunsetenv("HOME");
}

bool TDeadShareHome::EndsWithin(const std::function<void()>& Action, std::chrono::seconds Ceiling) {
  std::mutex Lock;
  std::condition_variable Back;
  bool Returned = false;
  bool LetGo = false;
  std::thread Watch([&] {
    std::unique_lock Hold(Lock);
    // The wait returns false only when Ceiling passes while Returned is still false. Releasing the
    // share then lets Action come back.
    if (!Back.wait_for(Hold, Ceiling, [&] { return Returned; })) {
      LetGo = true;
      FShare->Release();
    }
  });
  Action();
  {
    const std::lock_guard Hold(Lock);
    // Set under the lock, so the watcher either sees it before waiting or is woken by the notify.
    Returned = true;
  }
  Back.notify_all();
  Watch.join();
  return !LetGo;
}

TDeadShareHome::TRun TDeadShareHome::OpenAndClose(const std::function<void()>& Open,
                                                  const std::function<void(QWidget&)>& Close,
                                                  const std::function<void(QWidget&)>& Prepare,
                                                  std::chrono::seconds Ceiling) {
  TRun Run;
  // Listing threads already held (by dialogs closed before) do not count for this one.
  const int Before = ThreadsHeldInTheSystem("QFileInfoGather");
  bool Acted = false;
  QElapsedTimer Since;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, &Poll, [&] {
    QWidget* Modal = QApplication::activeModalWidget();
    if (!Modal || Acted) return;
    // The first tick with a dialog up only prepares it and starts the clock; Close comes on a
    // later tick.
    if (!Run.Shown) {
      Run.Shown = true;
      if (Prepare) Prepare(*Modal);
      Since.start();
      return;
    }
    const bool Held = ThreadsHeldInTheSystem("QFileInfoGather") > Before;
    // Close waits until a new listing thread is held or 20 s have passed, and Acted keeps it to
    // one call.
    if (!Held && Since.elapsed() < 20000) return;
    Run.Held = Held;
    Acted = true;
    // QPointers let AllGone tell later whether the dialog's models were deleted.
    for (QFileSystemModel* Model : Modal->findChildren<QFileSystemModel*>()) Run.Models.emplace_back(Model);
    Close(*Modal);
  });
  Poll.start(20);
  // The timer keeps firing inside the modal loop that Open runs.
  Run.Ended = EndsWithin(Open, Ceiling);
  return Run;
}

bool AllGone(const std::vector<QPointer<QFileSystemModel>>& Models) {
  for (const QPointer<QFileSystemModel>& Model : Models)
    if (Model) return false;
  return true;
}

bool ClickStandardButton(QWidget& Dialog, int Kind) {
  for (auto* Box : Dialog.findChildren<QDialogButtonBox*>())
    if (QAbstractButton* Button = Box->button(static_cast<QDialogButtonBox::StandardButton>(Kind))) {
      // A disabled button returns false without looking at other button boxes.
      if (!Button->isEnabled()) return false;
      Button->click();
      return true;
    }
  return false;
}
