#include <core/ExceptionHooks.h>
#include <core/HandlerBoundary.h>
#include <core/HarvexApplication.h>
#include <core/KvMsgBox.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvExceptionHandler.h>

#include "support/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdint>
#include <stdexcept>

namespace {

class TExceptionHooksTest : public TKvLibTest {
protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    FLog = FHome + QStringLiteral("/exceptions.log");
    SetExceptionLogFile(FLog);
    InstallExceptionHooks();
  }
  void TearDown() override {
    RemoveExceptionHooks();
    TKvLibTest::TearDown();
  }
  QStringList LogLines() const {
    QFile F(FLog);
    if (!F.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(F.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  QString FLog;
};

// Throws from inside an event handler, as a faulty slot would.
class TThrowingButton : public THandlerBoundary<QPushButton> {
public:
  using THandlerBoundary<QPushButton>::THandlerBoundary;

protected:
  void mousePressEvent(QMouseEvent*) override { throw EStreamError(QStringLiteral("Could not read the track file")); }
};

TEST_F(TExceptionHooksTest, ARaiseThatIsCaughtIsReportedOnce) {
  try {
    throw Exception(QStringLiteral("Latitude 91.2 not in [-90, 90]"));
  } catch (const Exception&) {
  }
  const QStringList Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].contains(QStringLiteral("raised Exception: Latitude 91.2 not in [-90, 90]"))) << Lines[0].toStdString();
}

TEST_F(TExceptionHooksTest, OtherClassesReportTheirNameWithoutMessage) {
  try {
    throw std::runtime_error("secret detail");
  } catch (const std::exception&) {
  }
  try {
    throw EStreamError(QStringLiteral("bad header"));
  } catch (const Exception&) {
  }
  const QStringList Lines = LogLines();
  ASSERT_EQ(Lines.size(), 2);
  EXPECT_TRUE(Lines[0].endsWith(QStringLiteral("raised std::runtime_error: "))) << Lines[0].toStdString();
  EXPECT_TRUE(Lines[1].endsWith(QStringLiteral("raised EStreamError: bad header"))) << Lines[1].toStdString();
}

TEST_F(TExceptionHooksTest, NothingIsReportedOnceRemoved) {
  RemoveExceptionHooks();
  try {
    throw Exception(QStringLiteral("quiet"));
  } catch (const Exception&) {
  }
  EXPECT_TRUE(LogLines().isEmpty());
  InstallExceptionHooks();
}

TEST_F(TExceptionHooksTest, AnExceptionEscapingAnEventHandlerIsLoggedAndShown) {
  auto* App = qobject_cast<THarvexApplication*>(QCoreApplication::instance());
  ASSERT_NE(App, nullptr);
  TThrowingButton Button(QStringLiteral("Load"));
  Button.show();
  QString Shown;
  QTimer::singleShot(0, [&Shown] {
    auto* F = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
    ASSERT_NE(F, nullptr);
    Shown = F->Message()->text();
    QTest::mouseClick(F->Button(mbOK), Qt::LeftButton);
  });
  QTest::mouseClick(&Button, Qt::LeftButton);
  EXPECT_EQ(Shown, QStringLiteral("Could not read the track file"));
  EXPECT_EQ(App->LastErrorText(), Shown);
  const QStringList Lines = LogLines();
  ASSERT_EQ(Lines.size(), 2);
  EXPECT_TRUE(Lines[0].contains(QStringLiteral("raised EStreamError: Could not read the track file")));
  EXPECT_TRUE(Lines[1].contains(QStringLiteral("unhandled EStreamError: Could not read the track file")));
}

// The line a fatal signal leaves, put together inside the handler without the C library's
// formatting.
TEST_F(TExceptionHooksTest, AFatalSignalIsLoggedAsOneLineWithItsNameAndAddress) {
  struct TCase {
    int Signal;
    uintptr_t Address;
    const char* Expected;
  };
  const TCase Cases[] = {
      {SIGSEGV, 0x10, "fatal signal 11 (SIGSEGV) at 0x10"},
      {SIGBUS, 0x7ffdeadbeef0, "fatal signal 7 (SIGBUS) at 0x7ffdeadbeef0"},
      {SIGFPE, 0x401a2c, "fatal signal 8 (SIGFPE) at 0x401a2c"},
      {SIGILL, 0xffffffffffffffff, "fatal signal 4 (SIGILL) at 0xffffffffffffffff"},
      {SIGABRT, 0, "fatal signal 6 (SIGABRT) at 0x0"},
      {SIGUSR1, 0xabc, "fatal signal 10 (signal 10) at 0xabc"},
  };
  const QString Thread = QStringLiteral("[thread %1] ").arg(KvCurrentThreadId());
  for (const TCase& C : Cases) {
    TExceptionRecord Record;
    Record.Signal = C.Signal;
    Record.Address = reinterpret_cast<const void*>(C.Address);
    ExceptionHandlerGet()->HandleExceptionRecord(&Record, 0);
  }
  const QStringList Lines = LogLines();
  ASSERT_EQ(Lines.size(), static_cast<qsizetype>(std::size(Cases)));
  for (size_t I = 0; I < std::size(Cases); ++I)
    EXPECT_EQ(Lines[static_cast<qsizetype>(I)], Thread + QLatin1String(Cases[I].Expected));
}

volatile int OverflowStop = -1;

// Recurses until the stack runs out (OverflowStop is never reached).
[[gnu::noinline]] int Overflow(int Depth) {
  volatile char Frame[4096];
  Frame[0] = static_cast<char>(Depth);
  if (Depth == OverflowStop) return Frame[0];
  return Overflow(Depth + 1) + Frame[0];
}

// The handler has no room left on an overflowing stack; on a stack of its own it still logs.
TEST_F(TExceptionHooksTest, AStackOverflowIsStillLogged) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(Overflow(0), testing::KilledBySignal(SIGSEGV), "");
  const QStringList Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].contains(QStringLiteral("] fatal signal 11 (SIGSEGV) at 0x"))) << Lines[0].toStdString();
}

}  // namespace
