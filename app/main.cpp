// Harvex entry: the engine first, then the exception hooks, the application, the engine's start
// (single instance, language at the first start) and the main window; all in reverse on the way out.

#include <core/ExceptionHooks.h>
#include <core/Harvex4Startup.h>
#include <core/HarvexApplication.h>
#include <core/KvLibBinding.h>
#include <core/KvNightscreen.h>
#include <exchange/UserDataBackup.h>
#include <mainwindow/FrmHarvex4Main.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/charts/KvZRC2Chart.h>

#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace {

int RunHarvex(int argc, char** argv) {
  TKvLibBinding Binding;
  TExceptionHooks Hooks;
  THarvexApplication App(argc, argv);
  TNightScreenBinding NightScreenBinding;
  try {
    if (!InitApplicationEx(Harvex4Identity::ProductNumber, KvHarvexProductGUID,
                           QString::fromUtf8(Harvex4Identity::RegistryBranch),
                           QString::fromUtf8(Harvex4Identity::SingleInstanceName)))
      return 0;
    App.setApplicationName(QStringLiteral("Harvex"));
    App.setApplicationDisplayName(QString::fromUtf8(Harvex4Identity::ApplicationTitle));
    // The desktop matches the windows to the menu entry harvex.desktop and its icon.
    App.setDesktopFileName(QStringLiteral("harvex"));
    QIcon Icon;
    for (const int Size : {48, 256}) Icon.addFile(KvProgramFolder() + QStringLiteral("Icons/Harvex-%1.png").arg(Size));
    App.setWindowIcon(Icon);
    std::optional<TRestoreResult> Restored;
    for (;;) {
      auto Main = std::make_unique<TFormHarvex4Main>();
      // The start ended during construction (its message was shown): no event loop.
      if (Main->Terminated()) return 1;
      Main->show();
      if (Restored) ShowRestoreResult(*std::exchange(Restored, std::nullopt));
      const int Result = App.exec();
      auto Pending = std::move(Main->PendingRestore);
      if (!Pending) return Result;
      // The window and its environment are gone, so no user data file is open: the restore runs
      // now and the program starts again on what it left.
      Main.reset();
      Restored = RestoreUserBackup(Pending->FileName, Pending->Contents, Pending->Places, {});
    }
  } catch (...) {
    App.HandleException(std::current_exception());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int Result = RunHarvex(argc, argv);
  // Everything is closed and saved, the single-instance lock given back. A thread left waiting on a
  // drive or share that stopped answering would hold the exit handlers as long as the share: the
  // process ends without them.
  if (ZRC2ThreadsLeftWaiting() > 0) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(Result);
  }
  return Result;
}
