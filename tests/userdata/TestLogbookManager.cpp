/*
 * Tests the logbook manager dialog, which lists the logbook files in the environment's logbook
 * folder and offers Add, View, Open and Delete. Make writes a named logbook with a given number of
 * entries to that folder and returns its file name. Row finds the list item for a file through
 * FileOf. Modal steps, such as confirmations, the viewer and the manager run by Execute, are
 * driven by QTimer::singleShot callbacks queued before the blocking call. These callbacks run once
 * its event loop starts and find the dialog as the active modal widget.
 */
#include <userdata/FrmLogbookManager.h>
#include <userdata/FrmLogbookViewer.h>

#include <core/Harvex4NavEnv.h>
#include <core/KvLibNavigation.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/logbook/KvNavLogbook.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

namespace {

constexpr TDateTime Day = 46000;  // 2025-12-09

class LogbookManager : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->Initialize();
    // The folder must exist even when no logbook is made, as in the empty-folder test.
    QDir().mkpath(FEnv->LogbookFolder);
  }
  void TearDown() override {
    if (FEnv) FEnv->Shutdown();
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  // Creates a logbook, names it, adds Entries manual entries and saves it; any failure is reported
  // through EXPECT, so the test goes on and the returned name may not match a row.
  QString Make(const QString& Name, TDateTime Created, int Entries) {
    IKvError* E = nullptr;
    TKvPtr<INavLogbook> L = CreateNavLogbook(FEnv->LogbookFolder, 0, E, Created);
    EXPECT_TRUE(L) << Why(E);
    SetNavLogbookName(L.get(), Name);
    // These entries hold no log data; their number is what the entries column shows.
    for (int I = 0; I < Entries; ++I) AddLogbookEntry(L.get(), "e", "t", NavLogbookKindManual, nullptr, false, false);
    L->Save(E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return GetNavLogbookFileName(L.get());
  }
  // A linear search over the top-level rows by file name; nullptr when the file is not listed.
  static QTreeWidgetItem* Row(const TFormLogbookManager& Form, const QString& File) {
    for (int I = 0; I < Form.List()->topLevelItemCount(); ++I)
      if (TFormLogbookManager::FileOf(Form.List()->topLevelItem(I)) == File) return Form.List()->topLevelItem(I);
    return nullptr;
  }
  std::unique_ptr<THarvex4NavEnv> FEnv;
};

// With no row there is nothing to view, open or delete, so only Add is enabled.
TEST_F(LogbookManager, EmptyFolderLeavesOnlyAdd) {
  TFormLogbookManager Form(FEnv.get(), nullptr);
  EXPECT_EQ(Form.List()->topLevelItemCount(), 0);
  EXPECT_TRUE(Form.ButtonAdd()->isEnabled());
  EXPECT_FALSE(Form.ButtonView()->isEnabled());
  EXPECT_FALSE(Form.ButtonOpen()->isEnabled());
  EXPECT_FALSE(Form.ButtonDelete()->isEnabled());
}

TEST_F(LogbookManager, ListsLogbooksWithInvalidOnesAndSortsByCreationTime) {
  const QString A = Make("Zulu", Day, 2);
  const QString B = Make("alpha", Day + 3, 0);
  const QString Broken = FEnv->LogbookFolder + "broken/Logbook.hvlb";
  QDir().mkpath(QFileInfo(Broken).path());
  // A file with a logbook's name but no logbook content, in a sub-folder of its own; it is still
  // listed, marked "Invalid".
  WriteFileBytes(Broken, "not a logbook");
  TFormLogbookManager Form(FEnv.get(), nullptr);
  ASSERT_EQ(Form.List()->topLevelItemCount(), 3);
  EXPECT_EQ(Row(Form, A)->text(TFormLogbookManager::ColumnEntries), "2");
  EXPECT_EQ(Row(Form, Broken)->text(TFormLogbookManager::ColumnEntries), "Invalid");
  // Names without regard to case: the broken one has none and comes first.
  EXPECT_EQ(TFormLogbookManager::FileOf(Form.List()->topLevelItem(1)), B);
  // By creation time, newest first: B, made 3 days after A, leads.
  Form.List()->sortByColumn(TFormLogbookManager::ColumnCreated, Qt::DescendingOrder);
  EXPECT_EQ(TFormLogbookManager::FileOf(Form.List()->topLevelItem(0)), B);
  // An invalid logbook can only be deleted.
  Form.List()->setCurrentItem(Row(Form, Broken));
  EXPECT_FALSE(Form.ButtonView()->isEnabled());
  EXPECT_FALSE(Form.ButtonOpen()->isEnabled());
  EXPECT_TRUE(Form.ButtonDelete()->isEnabled());
}

TEST_F(LogbookManager, TheActiveLogbookIsKeptWhenDeletingItWithAnother) {
  const QString A = Make("Active", Day, 1);
  const QString B = Make("Other", Day, 1);
  IKvError* E = nullptr;
  // Loaded on its own and passed to the form as the logbook in use.
  TKvPtr<INavLogbook> Active = LoadNavLogbookFromFile(A, 0, E);
  ASSERT_TRUE(Active) << Why(E);
  TFormLogbookManager Form(FEnv.get(), Active.get());
  Form.List()->setCurrentItem(Row(Form, A));
  // The logbook in use may be viewed, but not deleted or opened.
  EXPECT_FALSE(Form.ButtonDelete()->isEnabled());
  EXPECT_FALSE(Form.ButtonOpen()->isEnabled());
  EXPECT_TRUE(Form.ButtonView()->isEnabled());
  // B joins the selection next to A; with a deletable logbook selected, Delete is enabled.
  Row(Form, B)->setSelected(true);
  ASSERT_TRUE(Form.ButtonDelete()->isEnabled());
  TMessageAnswer Yes(mbYes);
  // Two queued steps put the OK click after the confirmation, on the information message that
  // follows it.
  QTimer::singleShot(0, [] {
    // The information message follows the confirmation.
    QTimer::singleShot(0, [] {
      if (auto* F = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) F->Button(mbOK)->click();
    });
  });
  Form.ButtonDelete()->click();
  EXPECT_EQ(Yes.Shown, 1);
  // Only B is deleted, even though A was selected too; A's file stays and the list keeps its row.
  EXPECT_TRUE(QFileInfo::exists(A));
  EXPECT_FALSE(QFileInfo::exists(B));
  EXPECT_EQ(Form.List()->topLevelItemCount(), 1);
}

TEST_F(LogbookManager, OpenGivesTheFocusedFile) {
  const QString A = Make("A", Day, 0);
  // Queued before Execute, it runs inside the manager's modal loop.
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<TFormLogbookManager*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    Form->List()->setCurrentItem(Form->List()->topLevelItem(0));
    Form->ButtonOpen()->click();
  });
  QString File;
  // Execute blocks until Open closes the dialog, and returns the focused row's file in File.
  TFormLogbookManager::Execute(FEnv.get(), nullptr, File);
  EXPECT_EQ(File, A);
}

// "Add..." makes a logbook whose name no other has, so that the list tells them apart.
TEST_F(LogbookManager, AddGivesANameNoOtherLogbookHas) {
  TFormLogbookManager Form(FEnv.get(), nullptr);
  QStringList Names;
  for (int I = 0; I < 3; ++I) {
    // Each Add opens the new logbook in a viewer, so a queued reject is needed for every click to
    // return.
    QTimer::singleShot(0, [] {
      if (auto* Viewer = qobject_cast<TFormLogbookViewer*>(QApplication::activeModalWidget())) Viewer->reject();
    });
    Form.ButtonAdd()->click();
    ASSERT_NE(Form.List()->currentItem(), nullptr);
    Names << Form.List()->currentItem()->text(0);
  }
  ASSERT_EQ(Form.List()->topLevelItemCount(), 3);
  // Names repeat with a count: the second gets " (2)", the third " (3)".
  EXPECT_EQ(Names[1], Names[0] + " (2)");
  EXPECT_EQ(Names[2], Names[0] + " (3)");
}

// "Add..." dates the new logbook by the program's clock, which follows the receiver while it gives
// the time: a receiver a year and a half behind the computer.
TEST_F(LogbookManager, AddDatesTheLogbookByTheReceiversClock) {
  IGPSClock* Clock = NavMsgGetGPSClock();
  const TDateTime Receiver = 45823.5;  // 2025-06-15 12:00 UTC
  // Over a year apart, so a date from the computer's clock cannot pass for the receiver's.
  ASSERT_GT(KvNowUTC() - Receiver, 365.0) << "the computer's clock must be well after the receiver's";
  ASSERT_TRUE(Clock->SetGPSTime(Receiver));
  // The destructor gives the clock back to the system even when an ASSERT below ends the test
  // early, so later tests get the computer's time.
  struct TBackToTheSystemClock {
    IGPSClock* Clock;
    ~TBackToTheSystemClock() { Clock->ClearGPSTime(); }
  } Restore{Clock};
  TFormLogbookManager Form(FEnv.get(), nullptr);
  QTimer::singleShot(0, [] {
    if (auto* Viewer = qobject_cast<TFormLogbookViewer*>(QApplication::activeModalWidget())) Viewer->reject();
  });
  Form.ButtonAdd()->click();
  ASSERT_NE(Form.List()->currentItem(), nullptr);
  uint32_t Unused = 0;
  TDateTime Created = 0, First = 0, Last = 0;
  int32_t Offset = 0, Entries = 0;
  QString Name, Info;
  IKvError* E = nullptr;
  // Reads only the saved logbook's header fields, among them the creation time.
  LoadNavLogbookInfo(TFormLogbookManager::FileOf(Form.List()->currentItem()), Unused, Created, Offset, Name, Info,
                     First, Last, Entries, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // The clock runs on from the receiver's time while the test runs; a day is far from 18 months.
  EXPECT_NEAR(Created, Receiver, 1.0);
  // The created column shows the receiver's year 2025, not the computer's.
  EXPECT_TRUE(Form.List()->currentItem()->text(TFormLogbookManager::ColumnCreated).contains(QStringLiteral("-2025 (")))
      << Form.List()->currentItem()->text(TFormLogbookManager::ColumnCreated).toStdString();
}

TEST_F(LogbookManager, TheViewerReturnsToTheOpenDialog) {
  Make("A", Day, 2);
  bool ViewerShown = false, BackUnderTheHand = false;
  // Runs in Execute's loop: picks the first row and queues the step that closes the viewer. It
  // then clicks View, which blocks until the viewer closes, and queues the check that the manager
  // is again the active modal widget.
  QTimer::singleShot(0, [&] {
    // QPointer turns null if the manager is destroyed, which the last step checks before using it.
    QPointer<TFormLogbookManager> Form = qobject_cast<TFormLogbookManager*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    Form->List()->setCurrentItem(Form->List()->topLevelItem(0));
    QTimer::singleShot(0, [&] {
      auto* Viewer = qobject_cast<TFormLogbookViewer*>(QApplication::activeModalWidget());
      ViewerShown = Viewer != nullptr;
      if (Viewer) Viewer->reject();
    });
    Form->ButtonView()->click();
    QTimer::singleShot(0, [&, Form] {
      if (!Form) return;
      BackUnderTheHand = QApplication::activeModalWidget() == Form && Form->isVisible();
      // Rejecting the manager ends Execute.
      Form->reject();
    });
  });
  QString File;
  TFormLogbookManager::Execute(FEnv.get(), nullptr, File);
  // Lets any step still queued run before the flags are checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ViewerShown);
  EXPECT_TRUE(BackUnderTheHand);
}

TEST_F(LogbookManager, Pictures) {
  Make("Summer cruise 2025", Day, 12);
  Make("Delivery trip", Day + 40, 3);
  SaveWindowPictures(QStringLiteral("LogbookManager"), 3,
                     [&] { return std::make_unique<TFormLogbookManager>(FEnv.get(), nullptr); });
}

}  // namespace
