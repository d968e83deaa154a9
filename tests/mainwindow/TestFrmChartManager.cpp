/*
 * Tests the chart manager dialogs, the installed-charts tree model behind them, the chart
 * collection Save As and collection manager dialogs, the chart errors dialog and the frame viewer
 * that opens the manager. The fixture installs two products with the external ZRCManager tool,
 * deletes one Baltic chart and overwrites another with junk, starts a navigation environment and
 * leaves every chart unticked. Modal dialogs are answered through OnNext, which polls the event
 * loop until a modal of the wanted class is active, so each answer must be armed before the call
 * that opens its dialog. Checks cover model texts, check states, counts, use masks, engine charts
 * and the files written, often by restarting the environment to read what was stored.
 */
#include <mainwindow/ChartCollectionListModel.h>
#include <mainwindow/FraViewer.h>
#include <mainwindow/FrmChartCollections.h>
#include <mainwindow/FrmChartErrors.h>
#include <mainwindow/FrmChartManager.h>
#include <mainwindow/InstalledChartsTreeModel.h>
#include <mainwindow/KvNavViewerControl.h>

#include <core/Harvex4NavEnv.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibCharts.h>
#include <core/KvMsgBox.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2Collections.h>

#include "support/ChartFixtures.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

namespace {

using TModel = TInstalledChartsTreeModel;

// Runs Act on the next modal window of class T to open, once; other windows are left alone.
template <class T>
void OnNext(std::function<void(T*)> Act) {
  // The timer has no parent; it frees itself with deleteLater once it has acted, and until then it
  // keeps polling.
  auto* Timer = new QTimer;
  // A zero interval fires on every pass of the event loop, including the nested loop that a modal
  // exec runs, so the action runs while the dialog is open.
  Timer->setInterval(0);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Act] {
    auto* Modal = qobject_cast<T*>(QApplication::activeModalWidget());
    // Keeps polling while no modal is open or while the active modal is of another class, such as
    // a message box shown before the wanted dialog.
    if (!Modal) return;
    // Stopped before Act runs, so a modal that Act itself opens cannot trigger this timer a second
    // time.
    Timer->stop();
    Timer->deleteLater();
    Act(Modal);
  });
  Timer->start();
}

// Answers the next message dialog with Button, keeps its text in Shown and then arranges Then.
void AnswerNextMessage(int Button, QString* Shown = nullptr, std::function<void()> Then = {}) {
  // Then runs before done, so any dialog watcher it arms, such as CancelNextSaveAs, is already
  // polling when the dialog that follows the answer opens.
  OnNext<TMessageForm>([Button, Shown, Then](TMessageForm* Form) {
    if (Shown) *Shown = Form->Message()->text();
    if (Then) Then();
    // done ends the message dialog's exec with Button as its result, for example mrYes, which is
    // what the code under test reads back.
    Form->done(Button);
  });
}

void CancelNextSaveAs() {
  // Escape rejects the Save As dialog, so the caller sees it as cancelled.
  OnNext<TFormChartCollectionSaveAs>([](TFormChartCollectionSaveAs* F) { QTest::keyClick(F, Qt::Key_Escape); });
}

// Two products installed by the chart installer: "Baltic" (one folder, three charts, one of them
// deleted and one damaged after installing) and "atlantic" (two charts).
class ChartManagerTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // Five charts go into Baltic; Gone and Broken are spoiled below, leaving three usable charts
    // while the product still counts five.
    Install(QStringLiteral("Baltic"), {QStringLiteral("Kiel"), QStringLiteral("aarhus"), QStringLiteral("Bornholm"),
                                       QStringLiteral("Gone"), QStringLiteral("Broken")});
    Install(QStringLiteral("atlantic"), {QStringLiteral("Biscay"), QStringLiteral("Azores")});
    // Damaged only after installing, so the installer records both files and the environment later
    // finds one missing and one unreadable.
    QFile::remove(FHome + QStringLiteral("/Baltic/Gone.kap"));
    WriteFileBytes(FHome + QStringLiteral("/Baltic/Broken.kap"), QByteArray("not a chart at all"));
    // The environment is started only after the files are spoiled, so it reads them in their
    // damaged state.
    StartEnv();
    // The user starts from no chart in use (the first run put every one in use), as the chart
    // manager leaves it when everything is unticked.
    Charts().ApplySelection(false);
    // The masks are set on the products only, between the two ApplySelection calls.
    for (int32_t I = 0; I < Charts().ProductCount(); ++I) Charts().GetProduct(I)->UseMask = 0;
    Charts().ApplySelection(true);
  }
  void TearDown() override {
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  // Product "" installs as the installer names a folder of BSB charts: "_BSB".
  void Install(const QString& Product, const QStringList& Titles, const QString& FolderName = QString()) {
    // FolderName overrides the folder's name; Install("", {...}, "bsb") writes into FHome/bsb.
    const QString Folder = FHome + u'/' + (FolderName.isEmpty() ? Product : FolderName);
    QDir().mkpath(Folder);
    // Each chart is 0.1 degree wide and placed east of the one before: the first spans 10.0 to
    // 10.1, the second 10.1 to 10.2.
    double West = 10.0;
    for (const QString& Title : Titles) {
      TTestChart C;
      C.Title = Title;
      C.Number.clear();
      C.Edition = 0;
      C.Width = 64;
      C.Height = 64;
      C.West = West;
      C.East = West + 0.1;
      West += 0.1;
      WriteTestKap(Folder + u'/' + Title + QStringLiteral(".kap"), C);
    }
    QProcess Tool;
    QStringList Args{QStringLiteral("install"), Folder};
    // The product option is passed only when a product name is given.
    if (!Product.isEmpty()) Args << QStringLiteral("--product") << Product;
    Tool.start(TestBinPath(QStringLiteral("ZRCManager")), Args);
    ASSERT_TRUE(Tool.waitForFinished(60000));
    ASSERT_EQ(Tool.exitCode(), 0) << Tool.readAllStandardError().toStdString();
  }
  void StartEnv() {
    // The old environment is destroyed before the new one is built, so the new one reads whatever
    // the old one left in the user folder.
    FEnv.reset();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
  }
  // FEnv must hold a started environment, or this dereferences nothing.
  TInstalledCharts& Charts() const { return *FEnv->InstalledCharts; }
  // Searches product titles first, then every chart by the base name of its file, so "Baltic"
  // gives the product and "Kiel" the chart; returns nullptr when nothing matches.
  TInstalledChart* Chart(const QString& Title) const {
    for (int32_t I = 0; I < Charts().ProductCount(); ++I)
      if (Charts().GetProduct(I)->Title == Title) return Charts().GetProduct(I);
    for (int32_t P = 0; P < Charts().ItemCount(); ++P)
      for (int32_t M = 0; M < Charts().GetItem(P)->ModuleCount(); ++M)
        for (int32_t C = 0; C < Charts().GetItem(P)->GetModule(M)->ChartCount(); ++C) {
          TInstalledChart* Ch = Charts().GetItem(P)->GetModule(M)->GetChart(C);
          if (QFileInfo(Ch->FileName).baseName() == Title) return Ch;
        }
    return nullptr;
  }
  // Reads the display text of the given column for each child row of Parent, in model order.
  static QStringList Texts(const QAbstractItemModel& M, const QModelIndex& Parent = {}, int Column = 0) {
    QStringList L;
    for (int R = 0; R < M.rowCount(Parent); ++R) L << M.index(R, Column, Parent).data().toString();
    return L;
  }
  static QStringList ComboTexts(const QComboBox& Combo) {
    QStringList L;
    for (int I = 0; I < Combo.count(); ++I) L << Combo.itemText(I);
    return L;
  }
  static QStringList CollectionNames(const IZRC2ChartCollectionManager* M) {
    QStringList L;
    // Names come back in the manager's own order, which the tests compare against to see where a
    // saved collection lands.
    for (int32_t I = 0; I < M->GetCount(); ++I) L << GetChartCollectionName(M->GetCollection(I));
    return L;
  }
  // Each chart GUID is taken as raw bytes and the list is sorted, so two collections holding the
  // same charts compare equal whatever their order.
  static std::vector<QByteArray> Ids(const IZRC2ChartCollection* C) {
    std::vector<QByteArray> L;
    for (int32_t I = 0; I < C->GetChartCount(); ++I)
      L.emplace_back(reinterpret_cast<const char*>(C->GetChart(I)), int(sizeof(TGUID)));
    std::sort(L.begin(), L.end());
    return L;
  }
  // Each title goes through Chart, so it must name an installed chart or product; the new
  // collection is added to the environment's collection manager.
  IZRC2ChartCollection* MakeCollection(const QString& Name, const QStringList& Titles) const {
    IZRC2ChartCollection* C = AddChartCollection(Charts().CollectionManager(), Name);
    for (const QString& T : Titles) C->AddChart(&Chart(T)->ChartGUID);
    return C;
  }
  // Walks Path one level per name by the text in column 0, returning an invalid index as soon as a
  // name is missing; {"Baltic", "Baltic", "Kiel"} is product, module, chart.
  QModelIndex Row(const TModel& M, const QStringList& Path) const {
    QModelIndex Parent;
    for (const QString& Name : Path) {
      const int R = int(Texts(M, Parent).indexOf(Name));
      if (R < 0) return {};
      Parent = M.index(R, 0, Parent);
    }
    return Parent;
  }

  // Owned by the fixture; TearDown resets it before the base class tears down.
  std::unique_ptr<THarvex4NavEnv> FEnv;
};

}  // namespace

TEST_F(ChartManagerTest, TreeShowsUsableChartsSortedWithoutCaseWithCountsAndProblems) {
  // Both masks have bit 1 set, so the model built for bit 1 sees two selected charts; the extra
  // bit on Azores is ignored.
  Chart(QStringLiteral("Kiel"))->UseMask = 1;
  Chart(QStringLiteral("Azores"))->UseMask = 3;
  // The third argument is the use bit that the model reads and writes; setData in the next test
  // sets this value on each chart.
  TModel M(Charts(), TModel::TMode::Manager, 1);
  QAbstractItemModelTester Tester(&M, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Products sort without regard to case, so "atlantic" comes before "Baltic".
  EXPECT_EQ(Texts(M), QStringList({"atlantic", "Baltic"}));
  const QModelIndex Baltic = M.index(1, 0);
  // The Baltic product has one module, the installed folder, which is also named "Baltic".
  ASSERT_EQ(M.rowCount(Baltic), 1);
  const QModelIndex Module = M.index(0, 0, Baltic);
  EXPECT_EQ(Texts(M, Module), QStringList({"aarhus", "Bornholm", "Kiel"}));
  // Counts include the charts that cannot be used; those get no row.
  EXPECT_EQ(M.index(1, 1).data().toString(), QStringLiteral("5"));
  EXPECT_EQ(M.index(0, 1, Baltic).data().toString(), QStringLiteral("5"));
  EXPECT_EQ(M.index(0, 3, Module).data().toString(), QStringLiteral("15-Mar-2011"));
  // Five charts in total: Baltic's three usable ones and Atlantic's two; the two spoiled charts
  // are problems, not totals.
  EXPECT_EQ(M.TotalCount(), 5);
  EXPECT_EQ(M.SelectedCount(), 2);
  // The two problems are Gone (missing) and Broken (unreadable).
  EXPECT_EQ(M.ProblemCount(), 2);
  // Row 2 of the module is Kiel, since the rows sort as aarhus, Bornholm, Kiel.
  EXPECT_EQ(M.index(2, 0, Module).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(Baltic.data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  // Atlantic is mixed because Azores is ticked and Biscay is not.
  EXPECT_EQ(M.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  EXPECT_TRUE(M.index(0, 0).data(Qt::FontRole).value<QFont>().bold());

  // Descending order turns every level round.
  M.sort(2, Qt::DescendingOrder);
  EXPECT_EQ(Texts(M), QStringList({"Baltic", "atlantic"}));
  EXPECT_EQ(Texts(M, M.index(0, 0, M.index(0, 0))), QStringList({"Kiel", "Bornholm", "aarhus"}));
}

// This model works on bit 2, which no chart has yet.
TEST_F(ChartManagerTest, CheckingAModuleSetsTheBitOfEveryChartBelowIt) {
  TModel M(Charts(), TModel::TMode::Manager, 2);
  QAbstractItemModelTester Tester(&M, QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::vector<QString> Reported;
  M.OnChecked = [&Reported](TInstalledChart* C, bool) { Reported.push_back(C->Title); };
  const QModelIndex Baltic = Row(M, {"Baltic"});
  ASSERT_TRUE(M.setData(Baltic, Qt::Checked, Qt::CheckStateRole));
  // OnChecked fires once for each usable chart below the product, three times here; Gone and
  // Broken get no call.
  EXPECT_EQ(Reported.size(), 3u);
  EXPECT_EQ(M.SelectedCount(), 3);
  for (const char* T : {"Kiel", "aarhus", "Bornholm"}) EXPECT_EQ(Chart(QString::fromLatin1(T))->UseMask, 2) << T;
  EXPECT_EQ(Chart(QStringLiteral("Azores"))->UseMask, 0);
  EXPECT_EQ(Baltic.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  // One chart off: the parents are mixed; the product clicked again checks all.
  ASSERT_TRUE(M.setData(Row(M, {"Baltic", "Baltic", "Kiel"}), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(Baltic.data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  EXPECT_EQ(Chart(QStringLiteral("Kiel"))->UseMask, 0);
  EXPECT_EQ(M.SelectedCount(), 2);
  // Unchecking the partly checked product clears the remaining two, bringing the selected count to
  // zero.
  ASSERT_TRUE(M.setData(Baltic, Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(M.SelectedCount(), 0);
}

TEST_F(ChartManagerTest, NoUsableChartGivesThePlaceholderRow) {
  // Every chart unusable.
  for (const char* T : {"Kiel", "aarhus", "Bornholm", "Biscay", "Azores"})
    Chart(QString::fromLatin1(T))->Status = ZRC2StatusUnreadable;
  TFormChartManager F(Charts(), 1, QString());
  TModel& M = *F.Model();
  ASSERT_EQ(M.rowCount(), 1);
  EXPECT_EQ(M.index(0, 0).data().toString(), QStringLiteral("< No charts installed >"));
  EXPECT_FALSE(M.flags(M.index(0, 0)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(F.ListViewCharts()->rootIsDecorated());
  EXPECT_EQ(F.LabelChartsTotalValue()->text(), QStringLiteral(" 0 "));
  EXPECT_EQ(F.LabelChartsSelectedValue()->text(), QStringLiteral(" 0 "));
  // Seven problems: the five set above plus Gone and Broken.
  EXPECT_EQ(F.LabelProblems()->text(), QStringLiteral("7 chart(s) with problems found which cannot be used."));
}

TEST_F(ChartManagerTest, ChecksAreAppliedOnEveryWayOfClosing) {
  struct Case {
    const char* Name;
    std::function<void(TFormChartManager&)> Close;
  };
  // Each case closes the dialog in a different way; the same checks must hold after each.
  const Case Cases[] = {
      {"close button", [](TFormChartManager& F) { QTest::mouseClick(F.ButtonClose(), Qt::LeftButton); }},
      {"escape", [](TFormChartManager& F) { QTest::keyClick(&F, Qt::Key_Escape); }},
      {"close box", [](TFormChartManager& F) { F.close(); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Masks are cleared before every case, so each case starts from no chart in use.
    for (int32_t I = 0; I < Charts().ProductCount(); ++I) Charts().GetProduct(I)->UseMask = 0;
    Charts().ApplySelection(false);
    TFormChartManager F(Charts(), 1, QStringLiteral("Main chart viewer"));
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Chart manager - Main chart viewer"));
    F.show();
    F.Model()->setData(Row(*F.Model(), {"atlantic"}), Qt::Checked, Qt::CheckStateRole);
    // " 2 " counts Biscay and Azores, both ticked through the product.
    EXPECT_EQ(F.LabelChartsSelectedValue()->text(), QStringLiteral(" 2 "));
    // Not applied before closing: no engine chart yet.
    EXPECT_EQ(Chart(QStringLiteral("Azores"))->Chart, nullptr);
    C.Close(F);
    EXPECT_FALSE(F.isVisible());
    // Closing applies the ticks: Azores now has an engine chart and PrevUseMask records bit 1 as
    // applied.
    EXPECT_NE(Chart(QStringLiteral("Azores"))->Chart, nullptr);
    EXPECT_EQ(Chart(QStringLiteral("Azores"))->PrevUseMask, 1);
    EXPECT_EQ(Chart(QStringLiteral("Kiel"))->Chart, nullptr);
  }
  // The selection file was written: a new start reads the checks back.
  StartEnv();
  EXPECT_EQ(Chart(QStringLiteral("Biscay"))->UseMask & 1, 1);
  EXPECT_EQ(Chart(QStringLiteral("Kiel"))->UseMask & 1, 0);
}

TEST_F(ChartManagerTest, SaveAsProposesTrimsRefusesEmptyAndReplacesAtTheEnd) {
  IZRC2ChartCollectionManager* Manager = Charts().CollectionManager();
  // With no collections, the proposed name is the bare base name.
  EXPECT_EQ(TFormChartCollectionSaveAs::ProposeName(Charts(), QString()), QStringLiteral("New chart collection"));
  MakeCollection(QStringLiteral("New chart collection"), {});
  MakeCollection(QStringLiteral("new chart collection (1)"), {});
  // The proposal skips taken names without regard to case: "New chart collection" and "new chart
  // collection (1)" are taken, so "(2)" is proposed.
  EXPECT_EQ(TFormChartCollectionSaveAs::ProposeName(Charts(), QString()), QStringLiteral("New chart collection (2)"));
  EXPECT_EQ(TFormChartCollectionSaveAs::ProposeName(Charts(), QStringLiteral("New chart collection")),
            QStringLiteral("New chart collection"));

  // The dialogs below use bit 4, so only Kiel is ticked for them and a saved collection holds Kiel
  // alone.
  Chart(QStringLiteral("Kiel"))->UseMask = 4;
  MakeCollection(QStringLiteral("Coast"), {"Azores"});
  MakeCollection(QStringLiteral("Last"), {});
  {
    TFormChartCollectionSaveAs F(Charts(), QString(), 4);
    // The dialog lists the names sorted, unlike the manager's own order.
    EXPECT_EQ(Texts(*F.ListView()->model()), QStringList({"Coast", "Last", "New chart collection", "new chart collection (1)"}));
    F.show();
    // Blanks only: an error, the dialog stays open with the text as it was.
    F.EditChartCollectionName()->setText(QStringLiteral("   "));
    QString Shown;
    // mrOk closes the error message; Shown receives its text.
    AnswerNextMessage(mrOk, &Shown);
    QTest::mouseClick(F.ButtonOk(), Qt::LeftButton);
    EXPECT_EQ(Shown, QStringLiteral("The chart collection name cannot be empty."));
    EXPECT_TRUE(F.isVisible());
    EXPECT_EQ(F.EditChartCollectionName()->text(), QStringLiteral("   "));
    // A taken name, trimmed; No keeps the dialog open and the collection.
    F.EditChartCollectionName()->setText(QStringLiteral("  Coast "));
    // The name is trimmed to "Coast", which is taken, so the overwrite question comes up; No
    // leaves both the dialog and the collection.
    AnswerNextMessage(mrNo, &Shown);
    QTest::mouseClick(F.ButtonOk(), Qt::LeftButton);
    EXPECT_EQ(Shown, QStringLiteral("A chart collection with this name already exists. \n\nDo you wish to overwrite the "
                                    "existing chart collection?"));
    EXPECT_TRUE(F.isVisible());
    // Coast is still third in the manager's order: "New chart collection", "new chart collection
    // (1)", "Coast", "Last".
    EXPECT_EQ(CollectionNames(Manager).indexOf(QStringLiteral("Coast")), 2);
  }
  // Through the entry point: Yes replaces it by a new collection at the end of the list.
  QString Name = QStringLiteral("  Coast ");
  // The dialog opened by the entry point confirms with OK, and the overwrite question that follows
  // is answered Yes.
  OnNext<TFormChartCollectionSaveAs>([](TFormChartCollectionSaveAs* F) {
    AnswerNextMessage(mrYes);
    QTest::mouseClick(F->ButtonOk(), Qt::LeftButton);
  });
  EXPECT_TRUE(ExecuteChartCollectionSaveAs(Charts(), 4, Name));
  // The entry point hands back the trimmed name that was saved.
  EXPECT_EQ(Name, QStringLiteral("Coast"));
  // Overwriting removes the old Coast and appends a new one at the end of the list.
  EXPECT_EQ(CollectionNames(Manager), QStringList({"New chart collection", "new chart collection (1)", "Last", "Coast"}));
  // The replacement holds the charts ticked in bit 4, which is Kiel alone, compared through a
  // collection built for the purpose.
  EXPECT_EQ(Ids(FindChartCollection(Manager, Name)), Ids(MakeCollection(QStringLiteral("Expected"), {"Kiel"})));

  // Cancel: nothing changes, the name stays.
  Name = QStringLiteral("Kept");
  CancelNextSaveAs();
  EXPECT_FALSE(ExecuteChartCollectionSaveAs(Charts(), 4, Name));
  EXPECT_EQ(Name, QStringLiteral("Kept"));
  // Five collections: the four listed above plus "Expected".
  EXPECT_EQ(Manager->GetCount(), 5);
}

TEST_F(ChartManagerTest, CancelledSaveAsLeavesTheChosenCollectionExactlyAsItWas) {
  IZRC2ChartCollectionManager* Manager = Charts().CollectionManager();
  MakeCollection(QStringLiteral("Baltic set"), {"Kiel", "aarhus"});
  MakeCollection(QStringLiteral("Ocean"), {"Azores"});
  {
    IKvError* E = nullptr;
    // Saved first so the file's bytes can be compared after the cancelled saves.
    Manager->Save(E);
    ASSERT_EQ(E, nullptr);
  }
  const QByteArray FileBefore = ReadFileBytes(GetChartCollectionFileName(Manager));
  TFormChartManager F(Charts(), 1, QString());
  F.show();
  EXPECT_EQ(ComboTexts(*F.ComboBoxChartCollections()), QStringList({"Baltic set", "Ocean"}));
  // Choosing "Baltic set" ticks its two charts in the manager.
  F.SelectCollection(0);
  EXPECT_EQ(F.LabelChartsSelectedValue()->text(), QStringLiteral(" 2 "));
  const auto Before = Ids(FindChartCollection(Manager, QStringLiteral("Baltic set")));
  // Ticking atlantic changes the ticks away from the chosen collection, which marks the form
  // modified.
  F.Model()->setData(Row(*F.Model(), {"atlantic"}), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(F.Modified());

  // Switching collections asks; Yes, then Save As cancelled: the collection is as it was and
  // the checks follow the new choice.
  AnswerNextMessage(mrYes, nullptr, CancelNextSaveAs);
  F.SelectCollection(1);
  EXPECT_EQ(Ids(FindChartCollection(Manager, QStringLiteral("Baltic set"))), Before);
  EXPECT_EQ(F.ComboBoxChartCollections()->currentText(), QStringLiteral("Ocean"));
  // " 1 " is Azores, the one chart in Ocean.
  EXPECT_EQ(F.LabelChartsSelectedValue()->text(), QStringLiteral(" 1 "));
  EXPECT_FALSE(F.Modified());

  // Closing with a changed collection, Yes, Save As cancelled: stays open, collection unchanged.
  F.Model()->setData(Row(*F.Model(), {"Baltic"}), Qt::Checked, Qt::CheckStateRole);
  const auto OceanBefore = Ids(FindChartCollection(Manager, QStringLiteral("Ocean")));
  AnswerNextMessage(mrYes, nullptr, CancelNextSaveAs);
  // Closing with changes asks again; Yes followed by a cancelled Save As keeps the form open.
  F.reject();
  EXPECT_TRUE(F.isVisible());
  EXPECT_EQ(Ids(FindChartCollection(Manager, QStringLiteral("Ocean"))), OceanBefore);
  // Reloaded from the file, the collections are those saved before.
  EXPECT_EQ(ReadFileBytes(GetChartCollectionFileName(Manager)), FileBefore);

  // No: closes without touching the collection.
  AnswerNextMessage(mrNo);
  F.reject();
  EXPECT_FALSE(F.isVisible());
  EXPECT_EQ(Ids(FindChartCollection(Manager, QStringLiteral("Ocean"))), OceanBefore);
}

TEST_F(ChartManagerTest, SavingTheChosenCollectionUnderItsOwnNameKeepsTheListValid) {
  IZRC2ChartCollectionManager* Manager = Charts().CollectionManager();
  MakeCollection(QStringLiteral("Ocean"), {"Azores"});
  MakeCollection(QStringLiteral("Other"), {"Kiel"});
  {
    // The form lives in this block so that it is gone before the environment is restarted below.
    TFormChartManager F(Charts(), 1, QString());
    F.show();
    F.SelectCollection(0);
    F.Model()->setData(Row(*F.Model(), {"atlantic"}), Qt::Checked, Qt::CheckStateRole);
    // Yes, Save As confirmed with the proposed (own) name, overwrite Yes: the chosen collection is
    // replaced; the combo box holds the new one and choosing "Other" works on live objects.
    AnswerNextMessage(mrYes, nullptr, [] {
      OnNext<TFormChartCollectionSaveAs>([](TFormChartCollectionSaveAs* S) {
        EXPECT_EQ(S->EditChartCollectionName()->text(), QStringLiteral("Ocean"));
        AnswerNextMessage(mrYes);
        QTest::mouseClick(S->ButtonOk(), Qt::LeftButton);
      });
    });
    EXPECT_EQ(F.AskSaveCollection(), mrYes);
    // After the replacement the form points at the new Ocean object, not the deleted one.
    EXPECT_EQ(F.SelectedCollection(), FindChartCollection(Manager, QStringLiteral("Ocean")));
    EXPECT_EQ(F.ComboBoxChartCollections()->currentText(), QStringLiteral("Ocean"));
    // Two charts: Azores from Ocean plus Biscay, ticked through atlantic.
    EXPECT_EQ(Ids(F.SelectedCollection()).size(), 2u);
    // The replaced Ocean moves to the end of the manager's list.
    EXPECT_EQ(CollectionNames(Manager), QStringList({"Other", "Ocean"}));
    // Choosing Other after the replacement must work on live objects; " 1 " is Kiel.
    F.SelectCollection(F.ComboBoxChartCollections()->findText(QStringLiteral("Other")));
    EXPECT_EQ(F.LabelChartsSelectedValue()->text(), QStringLiteral(" 1 "));
  }
  // The file was written with the new collection.
  StartEnv();
  EXPECT_EQ(Ids(FindChartCollection(Charts().CollectionManager(), QStringLiteral("Ocean"))).size(), 2u);
}

TEST_F(ChartManagerTest, CollectionManagerRenamesInPlaceAndDeletesWithTheFileWritten) {
  IZRC2ChartCollectionManager* Manager = Charts().CollectionManager();
  MakeCollection(QStringLiteral("b"), {});
  MakeCollection(QStringLiteral("A"), {});
  {
    TFormChartCollectionManager F(Charts());
    F.show();
    QAbstractItemModel& M = *F.ListView()->model();
    QAbstractItemModelTester Tester(&M, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The list view sorts the names without regard to case: "A" before "b".
    EXPECT_EQ(Texts(M), QStringList({"A", "b"}));
    // Delete stays disabled until a row is current.
    EXPECT_FALSE(F.ButtonDelete()->isEnabled());
    // Delete without a selection does nothing.
    QTest::keyClick(F.ListView(), Qt::Key_Delete);
    EXPECT_EQ(Manager->GetCount(), 2);
    // An empty name keeps the old one; a duplicate is taken; the list re-sorts.
    EXPECT_FALSE(M.setData(M.index(0, 0), QString()));
    EXPECT_EQ(Texts(M), QStringList({"A", "b"}));
    // Renaming "A" to "c" re-sorts the list to "b", "c".
    EXPECT_TRUE(M.setData(M.index(0, 0), QStringLiteral("c")));
    EXPECT_EQ(Texts(M), QStringList({"b", "c"}));
    // A duplicate name is accepted, leaving two rows named "b".
    EXPECT_TRUE(M.setData(M.index(1, 0), QStringLiteral("b")));
    EXPECT_EQ(Texts(M), QStringList({"b", "b"}));

    F.ListView()->setCurrentIndex(M.index(1, 0));
    EXPECT_TRUE(F.ButtonDelete()->isEnabled());
    // No to the delete question keeps both collections.
    AnswerNextMessage(mrNo);
    QTest::keyClick(F.ListView(), Qt::Key_Delete);
    EXPECT_EQ(Manager->GetCount(), 2);
    QString Shown;
    AnswerNextMessage(mrYes, &Shown);
    QTest::keyClick(F.ListView(), Qt::Key_Delete);
    EXPECT_EQ(Shown, QStringLiteral("Are you sure you want to delete the selected chart collection?"));
    // Yes deletes the current collection from the manager and from the list model.
    EXPECT_EQ(Manager->GetCount(), 1);
    EXPECT_EQ(M.rowCount(), 1);
  }
  // One collection after a restart shows that deleting wrote the file.
  StartEnv();
  EXPECT_EQ(Charts().CollectionManager()->GetCount(), 1);
}

TEST_F(ChartManagerTest, ChartErrorsListEveryUnusableChartWithTheFirstProblemThatHolds) {
  struct Case {
    const char* Name;
    int32_t Status;
    const char* Problem;
  };
  // Each status maps to one problem text; three different statuses share "Invalid ZRC2 file".
  const Case Cases[] = {
      {"newer version", ZRC2StatusNewerVersion, "Newer version"},
      {"missing file", ZRC2StatusFileMissing, "File not found"},
      {"did not answer", ZRC2StatusNoAnswer, "File did not answer"},
      {"unreadable", ZRC2StatusUnreadable, "Invalid ZRC2 file"},
      {"not georeferenced", ZRC2StatusNotGeoreferenced, "Invalid ZRC2 file"},
      {"header failed", InstalledChartReadFailed, "Invalid ZRC2 file"},
  };
  TInstalledChart* Probe = Chart(QStringLiteral("Biscay"));
  for (const Case& C : Cases) {
    Probe->Status = C.Status;
    EXPECT_EQ(TModel::ProblemText(*Probe), QString::fromLatin1(C.Problem)) << C.Name;
  }
  // Status 0 is restored so Biscay does not show in the error list below.
  Probe->Status = 0;

  TFormChartErrors F(Charts());
  TModel& M = *F.Model();
  QAbstractItemModelTester Tester(&M, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_GE(F.width(), 700);
  EXPECT_GE(F.height(), 500);
  // Only Baltic has problem charts, so it is the only product in the errors model.
  EXPECT_EQ(Texts(M), QStringList({"Baltic"}));
  const QModelIndex Module = M.index(0, 0, M.index(0, 0));
  // Rows hold full file paths sorted by name, so Broken comes before Gone.
  EXPECT_EQ(Texts(M, Module), QStringList({FHome + QStringLiteral("/Baltic/Broken.kap"), FHome + QStringLiteral("/Baltic/Gone.kap")}));
  EXPECT_EQ(Texts(M, Module, 1), QStringList({"Invalid ZRC2 file", "File not found"}));
  // Problem texts are shown in red, and error rows have no check box.
  EXPECT_EQ(M.index(0, 1, Module).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_FALSE(M.flags(M.index(0, 0, Module)) & Qt::ItemIsUserCheckable);
  EXPECT_TRUE(F.TreeCharts()->isExpanded(Module));
  // The size and first column width are stored when the dialog closes and restored by the next
  // instance.
  F.resize(800, 600);
  F.TreeCharts()->setColumnWidth(0, 333);
  QTest::mouseClick(F.ButtonClose(), Qt::LeftButton);
  TFormChartErrors Again(Charts());
  EXPECT_EQ(Again.size(), QSize(800, 600));
  EXPECT_EQ(Again.TreeCharts()->columnWidth(0), 333);
}

// A chart file this process may not read (another user's, mode 000) is listed among the chart
// errors and used by no view, even at the first run, which puts every chart it can use in use.
TEST_F(ChartManagerTest, AChartFileThatCannotBeReadIsListedAmongTheErrorsAndInNoView) {
  const QString Kiel = FHome + QStringLiteral("/Baltic/Kiel.kap");
  // The original mode is kept so the file can be made readable again at the end.
  const QFileDevice::Permissions Mode = QFile::permissions(Kiel);
  // Root reads a file of mode 000: here it reads as the user it stands for.
  const TFilePermissionsApply Apply;
  ASSERT_TRUE(QFile::setPermissions(Kiel, {}));
  // If the file still opens at mode 000, permissions cannot be tested here; the mode is restored
  // before skipping.
  if (QFile(Kiel).open(QIODevice::ReadOnly)) {
    QFile::setPermissions(Kiel, Mode);
    GTEST_SKIP() << "this process reads a file of mode 000 whatever it does";
  }
  // As the first run finds them.
  const QStringList Lists{FEnv->SelectedChartsFile, FEnv->LastKnownChartsFile};
  FEnv.reset();
  for (const QString& List : Lists) ASSERT_TRUE(QFile::remove(List)) << List.toStdString();
  StartEnv();
  // Without the two list files the environment takes this start for a first run.
  ASSERT_TRUE(Charts().FirstRun());
  Charts().ApplySelection(false);
  const TInstalledChart* Unread = Chart(QStringLiteral("Kiel"));
  ASSERT_NE(Unread, nullptr);
  // Kiel cannot be read, so it is invalid, gets no use bit and no engine chart, even though the
  // first run puts charts in use.
  EXPECT_FALSE(Unread->IsValid());
  EXPECT_EQ(Unread->UseMask, 0);
  EXPECT_EQ(Unread->Chart, nullptr);
  // Every chart that can be read is put in use at the first run and gets an engine chart.
  for (const char* Title : {"aarhus", "Bornholm", "Biscay", "Azores"}) {
    EXPECT_NE(Chart(QString::fromLatin1(Title))->UseMask, 0) << Title;
    EXPECT_NE(Chart(QString::fromLatin1(Title))->Chart, nullptr) << Title;
  }
  TFormChartErrors F(Charts());
  TModel& M = *F.Model();
  const QModelIndex Module = M.index(0, 0, M.index(0, 0));
  EXPECT_EQ(Texts(M, Module), QStringList({FHome + QStringLiteral("/Baltic/Broken.kap"),
                                           FHome + QStringLiteral("/Baltic/Gone.kap"), Kiel}));
  // Kiel is listed third with its own problem text, apart from the damaged and the missing chart.
  EXPECT_EQ(Texts(M, Module, 1), QStringList({"Invalid ZRC2 file", "File not found", "File cannot be read"}));
  QFile::setPermissions(Kiel, Mode);
}

// A chart file shut to the user while the program runs and then ticked in the chart manager, and
// the charts of a folder the user may not enter, are listed as files that cannot be read, not as
// damaged or missing files. Each keeps its tick: opened again to the user, the charts are in use
// at the next start as they were chosen.
TEST_F(ChartManagerTest, ChartsShutToTheUserAreListedAsFilesThatCannotBeReadAndKeepTheirTicks) {
  const QString Kiel = FHome + QStringLiteral("/Baltic/Kiel.kap");
  const QString Atlantic = FHome + QStringLiteral("/atlantic");
  const QFileDevice::Permissions Mode = QFile::permissions(Kiel);
  const QFileDevice::Permissions FolderMode = QFile::permissions(Atlantic);
  // The destructor runs Do when the test ends, including through an assertion return or
  // GTEST_SKIP, so both permissions are restored.
  struct TOpenAgain {
    std::function<void()> Do;
    ~TOpenAgain() { Do(); }
  } const OpenAgain{[&] {
    QFile::setPermissions(Kiel, Mode);
    QFile::setPermissions(Atlantic, FolderMode);
  }};
  // Biscay is put in use and applied before its folder is shut.
  Chart(QStringLiteral("Biscay"))->UseMask = 1;
  Charts().ApplySelection(true);
  // Root reads past permissions: here it reads as the user it stands for.
  const TFilePermissionsApply Apply;
  ASSERT_TRUE(QFile::setPermissions(Kiel, {}));
  if (QFile(Kiel).open(QIODevice::ReadOnly)) GTEST_SKIP() << "this process reads a file of mode 000 whatever it does";
  {
    TFormChartManager F(Charts(), 1, QStringLiteral("Main chart viewer"));
    F.show();
    // Ticking succeeds although Kiel cannot be read at this point.
    ASSERT_TRUE(F.Model()->setData(Row(*F.Model(), {"Baltic", "Baltic", "Kiel"}), Qt::Checked, Qt::CheckStateRole));
    QTest::mouseClick(F.ButtonClose(), Qt::LeftButton);
  }
  // After closing, Kiel stays invalid with no engine chart, but its tick is kept.
  EXPECT_FALSE(Chart(QStringLiteral("Kiel"))->IsValid());
  EXPECT_EQ(Chart(QStringLiteral("Kiel"))->Chart, nullptr);
  {
    TFormChartErrors F(Charts());
    const QModelIndex Module = F.Model()->index(0, 0, F.Model()->index(0, 0));
    EXPECT_EQ(Texts(*F.Model(), Module), QStringList({FHome + QStringLiteral("/Baltic/Broken.kap"),
                                                      FHome + QStringLiteral("/Baltic/Gone.kap"), Kiel}));
    EXPECT_EQ(Texts(*F.Model(), Module, 1),
              QStringList({"Invalid ZRC2 file", "File not found", "File cannot be read"}));
  }

  // Without the execute bit the folder cannot be entered, so each chart in it cannot be read at
  // the next start.
  ASSERT_TRUE(QFile::setPermissions(Atlantic, QFile::ReadOwner | QFile::WriteOwner));
  StartEnv();
  {
    TFormChartErrors F(Charts());
    TModel& M = *F.Model();
    // Atlantic now has problem charts too and sorts first.
    ASSERT_EQ(Texts(M), QStringList({"atlantic", "Baltic"}));
    const QModelIndex Shut = M.index(0, 0, M.index(0, 0));
    EXPECT_EQ(Texts(M, Shut),
              QStringList({Atlantic + QStringLiteral("/Azores.kap"), Atlantic + QStringLiteral("/Biscay.kap")}));
    EXPECT_EQ(Texts(M, Shut, 1), QStringList({"File cannot be read", "File cannot be read"}));
    const QModelIndex Baltic = M.index(0, 0, M.index(1, 0));
    EXPECT_EQ(Texts(M, Baltic, 1), QStringList({"Invalid ZRC2 file", "File not found", "File cannot be read"}));
    // One picture in day colours and one in night colours; the night view exists only during its
    // own iteration.
    for (const auto& [Title, Night] :
         {std::pair{"chart-errors-unreadable-day", false}, {"chart-errors-unreadable-night", true}}) {
      std::unique_ptr<TNightView> NightView;
      if (Night) NightView = std::make_unique<TNightView>();
      EXPECT_FALSE(SaveWidgetPicture(F, QString::fromLatin1(Title)).isEmpty());
    }
  }

  // Permissions are restored before the restart so the charts can be read again.
  OpenAgain.Do();
  StartEnv();
  Charts().ApplySelection(false);
  // Both ticks survived: Kiel's, made while it could not be read, and Biscay's, from before its
  // folder was shut.
  EXPECT_EQ(Chart(QStringLiteral("Kiel"))->UseMask, 1) << "ticked while it could not be read";
  EXPECT_EQ(Chart(QStringLiteral("Biscay"))->UseMask, 1) << "in use before its folder was shut";
  EXPECT_EQ(Chart(QStringLiteral("Azores"))->UseMask, 0);
  EXPECT_NE(Chart(QStringLiteral("Kiel"))->Chart, nullptr);
}

TEST(ChartErrors, LongPathsLoseTheirLeftFoldersFirst) {
  // The widths come from the application font, so each case's limit is measured in the same font
  // as its expected text.
  const QFontMetrics Fm(QApplication::font());
  const QString Path = QStringLiteral("/home/skipper/charts/baltic/west/Kiel.kap");
  struct Case {
    const char* Name;
    QString Fits;  // the width is that of this text
    QString Expected;
  };
  const Case Cases[] = {
      {"fits", Path, Path},
      {"one folder gone", QStringLiteral("/.../skipper/charts/baltic/west/Kiel.kap"), QStringLiteral("/.../skipper/charts/baltic/west/Kiel.kap")},
      {"three folders gone", QStringLiteral("/.../baltic/west/Kiel.kap"), QStringLiteral("/.../baltic/west/Kiel.kap")},
      {"all folders gone", QStringLiteral("/.../Kiel.kap"), QStringLiteral("/.../Kiel.kap")},
      {"too narrow for any", QStringLiteral("Kiel"), QStringLiteral(".../Kiel.kap")},
  };
  // The width of Fits is the limit; leading folders become "..." one by one until the path fits,
  // and when even "/.../Kiel.kap" is too wide, as for the width of "Kiel", ".../Kiel.kap" is
  // returned though it does not fit.
  for (const Case& C : Cases)
    EXPECT_EQ(ShortenChartPath(Path, Fm, Fm.horizontalAdvance(C.Fits)), C.Expected) << C.Name;
}

TEST_F(ChartManagerTest, NewUserInstallsChartsUnchecksAProductSavesACollectionAndSwitchesFromTheFrame) {
  // Charts in use by the main view, then the chart manager opened from the frame (Ctrl+Enter).
  for (int32_t I = 0; I < Charts().ProductCount(); ++I) Charts().GetProduct(I)->UseMask = 1;
  Charts().ApplySelection(true);
  TFrameViewer Frame(nullptr, QStringLiteral("ViewerMain"), QStringLiteral("Main chart viewer"), 1, 1, *FEnv);
  Frame.resize(640, 420);
  Frame.show();
  Frame.FillChartList(Charts());
  int Changed = 0;
  // Counts each notice that the frame's charts changed; one is expected after the manager closes.
  Frame.OnChartsChanged = [&Changed](TFrameViewer*) { ++Changed; };
  // Armed before Ctrl+Return below, which opens the chart manager modally.
  OnNext<TFormChartManager>([this](TFormChartManager* F) {
    // The pictures come from a separate form with its tree fully expanded.
    SaveWindowPictures(QStringLiteral("ChartManager"), 3, [this] {
      auto Form = std::make_unique<TFormChartManager>(Charts(), 1, QStringLiteral("Main chart viewer"));
      Form->ListViewCharts()->expandAll();
      return Form;
    });
    // Uncheck "atlantic" with a click on its check box.
    QTreeView* Tree = F->ListViewCharts();
    const QModelIndex Atlantic = Row(*F->Model(), {"atlantic"});
    const QRect R = Tree->visualRect(Atlantic);
    // The check box's rectangle is worked out through the style, so the click lands on the
    // indicator and not on the item text.
    QStyleOptionViewItem Option;
    Option.initFrom(Tree);
    Option.rect = R;
    Option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect Box = Tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, Tree);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Box.center());
    EXPECT_EQ(Atlantic.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // " 3 " is Baltic's three usable charts once atlantic is unticked.
    EXPECT_EQ(F->LabelChartsSelectedValue()->text(), QStringLiteral(" 3 "));
    // Save as a collection with the proposed name.
    OnNext<TFormChartCollectionSaveAs>(
        [](TFormChartCollectionSaveAs* S) { QTest::mouseClick(S->ButtonOk(), Qt::LeftButton); });
    F->ButtonCollectionSaveAs()->click();
    EXPECT_EQ(F->ComboBoxChartCollections()->currentText(), QStringLiteral("New chart collection"));
    QTest::mouseClick(F->ButtonClose(), Qt::LeftButton);
  });
  // The key press returns only after the manager has closed, so the checks below see the applied
  // ticks.
  QTest::keyClick(Frame.Viewer(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(Chart(QStringLiteral("Azores"))->UseMask & 1, 0);
  EXPECT_EQ(Chart(QStringLiteral("Kiel"))->UseMask & 1, 1);
  // The frame's collection combo offers the new collection; choosing it after checking all again
  // brings the view back to the three Baltic charts.
  QComboBox& Combo = *Frame.ComboBoxChartCollections();
  const int Index = Combo.findText(QStringLiteral("New chart collection"));
  ASSERT_GE(Index, 0);
  // Every chart is ticked again before the combo box choice, so the collection is what takes
  // Azores out.
  for (int32_t I = 0; I < Charts().ProductCount(); ++I) Charts().GetProduct(I)->UseMask = 1;
  Charts().ApplySelection(false);
  Combo.setCurrentIndex(Index);
  // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
  // emitted by hand.
  emit Combo.activated(Index);
  EXPECT_EQ(Chart(QStringLiteral("Azores"))->UseMask & 1, 0);
  // The collection holds the three Baltic charts, so Bornholm stays in use and Azores goes out.
  EXPECT_EQ(Chart(QStringLiteral("Bornholm"))->UseMask & 1, 1);
}

TEST_F(ChartManagerTest, PicturesOfTheCollectionAndErrorDialogs) {
  MakeCollection(QStringLiteral("Baltic coast"), {"Kiel"});
  MakeCollection(QStringLiteral("Ocean passage"), {"Azores"});
  SaveWindowPictures(QStringLiteral("ChartCollectionSaveAs"), 3,
                     [this] { return std::make_unique<TFormChartCollectionSaveAs>(Charts(), QString(), 1); });
  SaveWindowPictures(QStringLiteral("ChartCollectionManager"), 3, [this] {
    auto F = std::make_unique<TFormChartCollectionManager>(Charts());
    F->ListView()->setCurrentIndex(F->ListView()->model()->index(0, 0));
    return F;
  });
  SaveWindowPictures(QStringLiteral("ChartErrors"), 3, [this] {
    auto F = std::make_unique<TFormChartErrors>(Charts());
    F->resize(700, 500);
    return F;
  });
  // A chart whose share did not answer at this start, beside a damaged and a missing one; French
  // has the longest text of it.
  TInstalledChart* Bornholm = Chart(QStringLiteral("Bornholm"));
  // The status is kept and set back afterwards, so the later pictures are unaffected.
  const int32_t Status = Bornholm->Status;
  Bornholm->Status = ZRC2StatusNoAnswer;
  SaveWindowPictures(QStringLiteral("ChartErrorsNoAnswer"), 4, [this] {
    auto F = std::make_unique<TFormChartErrors>(Charts());
    F->resize(700, 500);
    return F;
  });
  Bornholm->Status = Status;
}

TEST_F(ChartManagerTest, LayoutIsKeptBetweenOpenings) {
  {
    TFormChartManager F(Charts(), 1, QString());
    // 700 by 500 is the size when none has been stored.
    EXPECT_EQ(F.size(), QSize(700, 500));
    F.show();
    F.resize(820, 610);
    // Written once the resize has come to rest.
    QTest::qWait(500);
    F.reject();
  }
  TFormChartManager Again(Charts(), 1, QString());
  // The new instance opens at the stored size.
  EXPECT_EQ(Again.size(), QSize(820, 610));
}

TEST_F(ChartManagerTest, UnusableBSBChartsAreNotCountedButListedAsErrors) {
  // No product name and the folder "bsb", so the installer names the product itself, as listed
  // below.
  Install(QString(), {QStringLiteral("Skagen"), QStringLiteral("Damaged")}, QStringLiteral("bsb"));
  WriteFileBytes(FHome + QStringLiteral("/bsb/Damaged.kap"), QByteArray("no chart"));
  // A restart is needed for the environment to see the new product and the damaged file.
  StartEnv();
  TModel Manager(Charts(), TModel::TMode::Manager, 1);
  EXPECT_EQ(Texts(Manager), QStringList({"atlantic", "Baltic", "BSB charts"}));
  // Two problems, Baltic's Gone and Broken; the damaged BSB chart is not counted.
  EXPECT_EQ(Manager.ProblemCount(), 2);
  TModel Errors(Charts(), TModel::TMode::Errors, 0);
  // The errors model does list the BSB product, so its damaged chart still appears as an error.
  EXPECT_EQ(Texts(Errors), QStringList({"Baltic", "BSB charts"}));
}
