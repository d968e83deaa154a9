#include <core/FileSystemModelReaper.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvShellView.h>

#include <support/DeadShareHome.h>
#include <support/EventWait.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// One way of opening a dialog that lists the home folder, and of closing it.
struct TDialogCase {
  const char* Name;
  // Opens the dialog and gives back what it chose once it is closed.
  std::function<QString()> Open;
  std::function<void(QWidget& Dialog, const TDeadShareHome& Home)> Close;
  // What it chooses, relative to the home folder ("" for nothing).
  QString Chosen;
};

void TypeAndOpen(QWidget& Dialog, const QString& Name) {
  auto* Edit = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(Edit, nullptr);
  QTest::keyClicks(Edit, Name);
  EXPECT_TRUE(ClickStandardButton(Dialog, QDialogButtonBox::Open));
}

const TDialogCase DialogCases[] = {
    {"FileOpenCancel",
     [] { return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open"), QDir::homePath()); },
     [](QWidget& D, const TDeadShareHome&) { EXPECT_TRUE(ClickStandardButton(D, QDialogButtonBox::Cancel)); }, {}},
    {"FileOpenChosen",
     [] { return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open"), QDir::homePath()); },
     [](QWidget& D, const TDeadShareHome&) { TypeAndOpen(D, QStringLiteral("route.gpx")); },
     QStringLiteral("route.gpx")},
    {"FileSaveCancel",
     [] { return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save"), QDir::homePath()); },
     [](QWidget& D, const TDeadShareHome&) { EXPECT_TRUE(ClickStandardButton(D, QDialogButtonBox::Cancel)); }, {}},
    {"PrintCancel",
     [] {
       QPrinter Printer;
       QPrintDialog Dialog(&Printer);
       Dialog.exec();
       return QString();
     },
     [](QWidget& D, const TDeadShareHome&) { EXPECT_TRUE(ClickStandardButton(D, QDialogButtonBox::Cancel)); }, {}},
    {"FolderCancel",
     [] {
       TBrowseFolderDialog Browse;
       Browse.Folder = QDir::homePath() + QStringLiteral("/Charts");
       return Browse.Execute() ? Browse.Folder : QString();
     },
     [](QWidget& D, const TDeadShareHome&) { qobject_cast<TFormBrowseFolder*>(&D)->ButtonCancel()->click(); }, {}},
    {"FolderChosen",
     [] {
       TBrowseFolderDialog Browse;
       Browse.Folder = QDir::homePath() + QStringLiteral("/Charts");
       return Browse.Execute() ? Browse.Folder : QString();
     },
     [](QWidget& D, const TDeadShareHome&) { qobject_cast<TFormBrowseFolder*>(&D)->ButtonOk()->click(); },
     QStringLiteral("Charts/")},
};

// Named in the test's messages by its name.
void PrintTo(const TDialogCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TDeadShareDialogTest : public ::testing::TestWithParam<TDialogCase> {};

// A share that stopped answering inside the folder a dialog lists: the dialog opens and closes,
// also a second time while the first one's listing still waits in the share; their listings go
// once the share has gone.
TEST_P(TDeadShareDialogTest, OpensAndClosesWhileItsListingWaitsInTheShare) {
  const TDialogCase& Case = GetParam();
  TDeadShareHome Home;
  if (!Home.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  std::vector<QPointer<QFileSystemModel>> Models;
  for (int Opening = 1; Opening <= 2; ++Opening) {
    QString Chosen;
    const TDeadShareHome::TRun Run =
        Home.OpenAndClose([&] { Chosen = Case.Open(); }, [&](QWidget& Dialog) { Case.Close(Dialog, Home); });
    ASSERT_TRUE(Run.Shown) << "opening " << Opening;
    EXPECT_TRUE(Run.Held) << "opening " << Opening << ": the listing did not reach the share";
    EXPECT_TRUE(Run.Ended) << "opening " << Opening << ": the close waited for the share";
    EXPECT_EQ(Chosen, Case.Chosen.isEmpty() ? QString() : Home.FilePath(Case.Chosen)) << "opening " << Opening;
    EXPECT_FALSE(Run.Models.empty());
    Models.insert(Models.end(), Run.Models.begin(), Run.Models.end());
  }
  for (const QPointer<QFileSystemModel>& Model : Models) EXPECT_FALSE(Model.isNull()) << "deleted while it waits";
  Home.Release();
  EXPECT_TRUE(WaitUntil([&] { return AllGone(Models); })) << "a listing was kept after the share went";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TDeadShareDialogTest, ::testing::ValuesIn(DialogCases),
                         [](const ::testing::TestParamInfo<TDialogCase>& Info) { return std::string(Info.param.Name); });

// The folder tree outside a dialog: reloading it (F5) and destroying it do not wait either.
TEST(FileSystemModelReaper, TheFolderTreeReloadsAndGoesWhileItsListingWaitsInTheShare) {
  TDeadShareHome Home;
  if (!Home.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  const int Before = ThreadsHeldInTheSystem("QFileInfoGather");
  auto Tree = std::make_unique<TShellTreeViewEx>();
  Tree->SelectPath(Home.FilePath(QStringLiteral("Charts")));
  EXPECT_TRUE(WaitUntil([&] { return ThreadsHeldInTheSystem("QFileInfoGather") > Before; }, 30));
  std::vector<QPointer<QFileSystemModel>> Models = {Tree->FileSystemModel()};
  EXPECT_TRUE(Home.EndsWithin([&] {
    QTest::keyClick(Tree.get(), Qt::Key_F5);
    Models.emplace_back(Tree->FileSystemModel());
    Tree.reset();
  })) << "the tree waited for the share";
  EXPECT_NE(Models[0], Models[1]);
  for (const QPointer<QFileSystemModel>& Model : Models) EXPECT_FALSE(Model.isNull()) << "deleted while it waits";
  Home.Release();
  EXPECT_TRUE(WaitUntil([&] { return AllGone(Models); })) << "a listing was kept after the share went";
}

// Without a share in the way a model handed over goes at once, and one of a window is kept out of
// it: the window's destruction leaves it alive until its listing is done.
TEST(FileSystemModelReaper, ModelsGoOnceTheirListingIsDone) {
  // Not the system's temporary folder, where other tests' shares may not answer.
  const QTemporaryDir Folder(TDeadShareHome::HomeTemplate());
  ASSERT_TRUE(Folder.isValid());
  auto* Model = new QFileSystemModel;
  Model->setRootPath(Folder.path());
  const QPointer<QFileSystemModel> Handed(Model);
  ReapFileSystemModel(Model);
  EXPECT_TRUE(WaitUntil([&] { return Handed.isNull(); }));

  auto Window = std::make_unique<QWidget>();
  auto* Inner = new QFileSystemModel(new QObject(Window.get()));
  Inner->setRootPath(Folder.path());
  const QPointer<QFileSystemModel> Kept(Inner);
  KeepFileSystemModelsOutOf(Window.get());
  EXPECT_EQ(Inner->parent(), nullptr);
  KeepFileSystemModelsOutOf(Window.get());
  Window.reset();
  EXPECT_FALSE(Kept.isNull()) << "deleted with its window";
  EXPECT_TRUE(WaitUntil([&] { return Kept.isNull(); }));

  // Below a hidden folder the model knows and does not show, as a temporary folder may lie.
  const QString Hidden = Folder.path() + QStringLiteral("/.cache/tmp");
  ASSERT_TRUE(QDir().mkpath(Hidden));
  auto* Listing = new QFileSystemModel;
  bool Listed = false;
  QObject::connect(Listing, &QFileSystemModel::directoryLoaded, Listing,
                   [&](const QString& Path) { Listed = Listed || Path == Folder.path(); });
  Listing->setRootPath(Folder.path());
  ASSERT_TRUE(WaitUntil([&] { return Listed; }));
  const QPointer<QFileSystemModel> Last(Listing);
  const bool HadTemp = qEnvironmentVariableIsSet("TMPDIR");
  const QByteArray SavedTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(Hidden));
  ReapFileSystemModel(Listing);
  EXPECT_TRUE(WaitUntil([&] { return Last.isNull(); }));
  if (HadTemp)
    qputenv("TMPDIR", SavedTemp);
  else
    qunsetenv("TMPDIR");
}

}  // namespace
