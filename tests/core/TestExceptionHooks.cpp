#include <core/ExceptionHooks.h>
#include <core/HandlerBoundary.h>
#include <core/HarvexApplication.h>
#include <core/KvMsgBox.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvExceptionHandler.h>
#include <kvlib/devices/KvNMEA.h>

#include "support/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>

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

// A raise caught inside the program reaches the handler (which names it when an exception next
// reaches the event loop) and changes nothing else: the log stays as it was.
TEST_F(TExceptionHooksTest, ARaiseThatIsCaughtReachesTheHandlerAndLeavesTheLog) {
  try {
    throw Exception(QStringLiteral("Latitude 91.2 not in [-90, 90]"));
  } catch (const Exception&) {
  }
  EXPECT_TRUE(LogLines().isEmpty());
  HandleApplicationException();
  const QStringList Lines = LogLines();
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].endsWith(QStringLiteral("unhandled Exception: Latitude 91.2 not in [-90, 90]")))
      << Lines[0].toStdString();
}

TEST_F(TExceptionHooksTest, OtherClassesReportTheirNameWithoutMessage) {
  try {
    throw std::runtime_error("secret detail");
  } catch (const std::exception&) {
    HandleApplicationException();
  }
  try {
    throw EStreamError(QStringLiteral("bad header"));
  } catch (const Exception&) {
    HandleApplicationException();
  }
  const QStringList Lines = LogLines();
  ASSERT_EQ(Lines.size(), 2);
  EXPECT_TRUE(Lines[0].endsWith(QStringLiteral("unhandled std::runtime_error: "))) << Lines[0].toStdString();
  EXPECT_TRUE(Lines[1].endsWith(QStringLiteral("unhandled EStreamError: bad header"))) << Lines[1].toStdString();
}

// Receivers that fill an optional field oddly do so in every sentence, every second: the decoder
// passes over the field (raising and catching inside), and the log must not grow with it.
TEST_F(TExceptionHooksTest, AnNMEAStreamWithOddOptionalFieldsLeavesTheLogUnchanged) {
  {
    QFile F(FLog);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("earlier line\n");
  }
  const char* Bodies[] = {
      "GPRMC,123519,A,4807.038,N,01131.000,E,0x22.4,084.4,230394,3.1.1,W",  // speed and variation
      "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,,230394,,W,Z",           // mode letter
      "GPVTG,o54.7,T,034.4,M,005.5,N,010.2,K,A",                           // course
      "GPGGA,123521,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
      "GPHDT,abc,T",                                                       // heading
      "IIMWV,214.8,R,fast,N,A",                                            // wind speed
  };
  TNMEADecoder Decoder;
  int Decoded = 0;
  for (int Second = 0; Second < 60; ++Second)
    for (const char* Body : Bodies) {
      const std::string Line = NMEAMakeSentence(Body);
      TNavMsgReading Reading;
      Decoded += Decoder.Decode(Line, Reading) == TNMEAResult::Decoded;
    }
  EXPECT_GE(Decoded, 4 * 60) << "the sentences themselves are read";
  EXPECT_EQ(LogLines(), QStringList{QStringLiteral("earlier line")});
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
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].contains(QStringLiteral("unhandled EStreamError: Could not read the track file")));
}

[[gnu::noinline]] void ThrowBoom() { throw Exception(QStringLiteral("boom")); }
// An exception may not leave here: the run time ends the program.
void MayNotThrow() noexcept { ThrowBoom(); }

// An exception that ends the program is logged before the run time aborts.
TEST_F(TExceptionHooksTest, AnExceptionThatEndsTheProgramIsLogged) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(MayNotThrow(), testing::KilledBySignal(SIGABRT), "");
  const QStringList Lines = LogLines();
  ASSERT_EQ(Lines.size(), 2);
  EXPECT_TRUE(Lines[0].endsWith(QStringLiteral("unhandled Exception: boom"))) << Lines[0].toStdString();
  EXPECT_TRUE(Lines[1].contains(QStringLiteral("] fatal signal 6 (SIGABRT)"))) << Lines[1].toStdString();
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
