#pragma once
// A home folder with a network share in it that stopped answering ("nas", a share of sshfs that
// never answers, mounted where the test runs as root and may mount, as in CI), beside a file
// "route.gpx" and a folder "Charts": the folder every file dialog lists first. HOME points at it
// while the object lives. For tests of dialogs that must open and close while the listing of
// that folder waits in the share. It lies in the build folder, not in the system's temporary
// folder, where other tests mount shares that never answer while this one runs: the folder tree
// lists every folder above the one it shows, and would wait in those too. UI thread.

#include "HangingFiles.h"

#include <QByteArray>
#include <QFileSystemModel>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// Whether each model has been deleted.
bool AllGone(const std::vector<QPointer<QFileSystemModel>>& Models);

class TDeadShareHome {
 public:
  TDeadShareHome();
  // Where homes are made (the folder made first).
  static QString HomeTemplate();
  ~TDeadShareHome();
  TDeadShareHome(const TDeadShareHome&) = delete;
  TDeadShareHome& operator=(const TDeadShareHome&) = delete;

  bool Mounted() const { return FShare && FShare->Mounted(); }
  QString Path() const { return FDir.path(); }
  QString FilePath(const QString& Name) const { return FDir.filePath(Name); }
  // The share goes: everything waiting in it comes back (failing).
  void Release() { FShare->Release(); }

  // Runs Action; true when it came back by itself, false when it was still held Ceiling after it
  // started, when the share was let go so that it could come back and the test go on.
  bool EndsWithin(const std::function<void()>& Action, std::chrono::seconds Ceiling = std::chrono::seconds(60));

  struct TRun {
    bool Ended = false;    // Open came back by itself, before the share was let go
    bool Held = false;     // a thread of this process waited in the share when the dialog was closed
    bool Shown = false;    // a modal dialog was shown
    // The dialog's file system models, as it closed.
    std::vector<QPointer<QFileSystemModel>> Models;
  };
  // Runs Open, which shows a modal dialog and comes back once it is closed. Once the dialog is up,
  // Prepare (if any) is given it, and once a thread of this process waits in the share (the
  // dialog's listing of this folder) or at most 20 s later, Close is given it (a click on its
  // Cancel or Open), all within EndsWithin(Ceiling).
  TRun OpenAndClose(const std::function<void()>& Open, const std::function<void(QWidget&)>& Close,
                    const std::function<void(QWidget&)>& Prepare = {},
                    std::chrono::seconds Ceiling = std::chrono::seconds(60));

 private:
  QTemporaryDir FDir{HomeTemplate()};
  std::unique_ptr<THangingFileSystem> FShare;
  QByteArray FSavedHome;
  bool FHadHome = false;
};

// Clicks the button of the standard kind (QDialogButtonBox::Cancel, Open, Save) of the dialog's
// button box; false without one.
bool ClickStandardButton(QWidget& Dialog, int Kind);
