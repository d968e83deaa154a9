#include <core/ExceptionHooks.h>
#include <core/HarvexApplication.h>
#include <core/KvMsgBox.h>

#include <kvlib/base/KvException.h>

#include "support/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
class TThrowingButton : public QPushButton {
public:
  using QPushButton::QPushButton;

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

}  // namespace
