// Harvex entry: the engine first, then the exception hooks, the application, the engine's start
// (single instance, language at the first start) and the main window; all in reverse on the way out.

#include <core/ExceptionHooks.h>
#include <core/Harvex4Startup.h>
#include <core/HarvexApplication.h>
#include <core/KvLibBinding.h>
#include <core/KvNightscreen.h>
#include <mainwindow/FrmHarvex4Main.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvProgInfo.h>

#include <QIcon>

#include <exception>
#include <memory>

int main(int argc, char** argv) {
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
    auto Main = std::make_unique<TFormHarvex4Main>();
    // The start ended during construction (its message was shown): no event loop.
    if (Main->Terminated()) return 1;
    Main->show();
    return App.exec();
  } catch (...) {
    App.HandleException(std::current_exception());
  }
  return 0;
}
