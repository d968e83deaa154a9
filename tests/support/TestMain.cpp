// Test entry: a private HARVEX_HOME, the offscreen platform and a QApplication for every test.

#include "EventWait.h"
#include "TestSupport.h"

#include <core/HarvexApplication.h>
#include <kvlib/charts/KvZRC2Chart.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The sanitizers' options for the tests, read before main:
// - allocator_may_return_null: an allocation too large throws std::bad_alloc as it does without the
//   sanitizer (the tests of huge damaged files expect that), instead of ending the process;
// - handle_segv=0: the program's own fatal-signal handler comes first (the stack overflow test).
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:handle_segv=0"; }
// Qt Multimedia's sample loader can still hold a sample when the process ends. ecCodes 2.28 loses
// its read buffer when a message is cut short (its reader's own error path, nothing handed to us);
// the library is built without frame pointers, so only its name is in the stack to match. Our
// handles of it are owned by smart pointers.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6Multimedia.so\nleak:libeccodes.so\n"; }
#endif
#endif

namespace {
QString Home;
}

QString TestHome() { return Home; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir Dir;
  if (!Dir.isValid()) return 2;
  Home = Dir.path();
  qputenv("HARVEX_HOME", Home.toLocal8Bit());
  // No system tide stations unless a test asks for them (HARVEX_TIDE_FOLDER=/usr/share/xtide): the
  // tests of route plans and views see only the stations they make.
  qputenv("HARVEX_TIDE_FOLDER", (Home + QStringLiteral("/no-system-tides")).toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  THarvexApplication App(argc, argv);
  const int Result = RUN_ALL_TESTS();
  // A chart decode given up on a share that stopped answering comes back once the share answers
  // or is gone. One still away would run on into the libraries' exit handlers: as the program
  // does, the process then ends without them.
  if (!WaitUntil([] { return ZRC2ThreadsLeftWaiting() == 0; }, 30)) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(Result);
  }
  return Result;
}
