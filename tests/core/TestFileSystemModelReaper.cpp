#include <core/FileSystemModelReaper.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvShellView.h>

#include <support/DeadShareHome.h>
#include <support/EventWait.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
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
  const int Before = ReapedFileSystemModels();
  {
    TDeadShareHome Home;
    if (!Home.Mounted()) GTEST_SKIP() << "no FUSE mount here";
    for (int Opening = 1; Opening <= 2; ++Opening) {
      QString Chosen;
      const TDeadShareHome::TRun Run = Home.OpenAndClose(
          [&] { Chosen = Case.Open(); }, [&](QWidget& Dialog) { Case.Close(Dialog, Home); });
      ASSERT_TRUE(Run.Shown) << "opening " << Opening;
      EXPECT_TRUE(Run.Held) << "opening " << Opening << ": the listing did not reach the share";
      EXPECT_TRUE(Run.Ended) << "opening " << Opening << ": the close waited for the share";
      EXPECT_EQ(Chosen, Case.Chosen.isEmpty() ? QString() : Home.FilePath(Case.Chosen)) << "opening " << Opening;
    }
    EXPECT_GE(ReapedFileSystemModels(), Before + 2) << "the listings waiting in the share were deleted";
    Home.Release();
    EXPECT_TRUE(WaitUntil([&] { return ReapedFileSystemModels() == Before; })) << "a listing was kept";
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TDeadShareDialogTest, ::testing::ValuesIn(DialogCases),
                         [](const ::testing::TestParamInfo<TDialogCase>& Info) { return std::string(Info.param.Name); });

// The folder tree outside a dialog: reloading it (F5) and destroying it do not wait either.
TEST(FileSystemModelReaper, TheFolderTreeReloadsAndGoesWhileItsListingWaitsInTheShare) {
  const int Before = ReapedFileSystemModels();
  TDeadShareHome Home;
  if (!Home.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  auto Tree = std::make_unique<TShellTreeViewEx>();
  Tree->SelectPath(Home.FilePath(QStringLiteral("Charts")));
  EXPECT_TRUE(WaitUntil([] { return ThreadsHeldInTheSystem("QFileInfoGather") > 0; }, 30));
  EXPECT_TRUE(Home.EndsWithin([&] {
    QTest::keyClick(Tree.get(), Qt::Key_F5);
    Tree.reset();
  })) << "the tree waited for the share";
  EXPECT_GE(ReapedFileSystemModels(), Before + 2);
  Home.Release();
  EXPECT_TRUE(WaitUntil([&] { return ReapedFileSystemModels() == Before; }));
}

// Without a share in the way a model handed over goes at once, and one of a window is kept out of
// it: the window's destruction leaves it alive until its listing is done.
TEST(FileSystemModelReaper, ModelsGoOnceTheirListingIsDone) {
  const int Before = ReapedFileSystemModels();
  auto* Model = new QFileSystemModel;
  Model->setRootPath(QDir::tempPath());
  ReapFileSystemModel(Model);
  EXPECT_EQ(ReapedFileSystemModels(), Before + 1);
  EXPECT_TRUE(WaitUntil([&] { return ReapedFileSystemModels() == Before; }));

  auto Window = std::make_unique<QWidget>();
  auto* Inner = new QFileSystemModel(new QObject(Window.get()));
  Inner->setRootPath(QDir::tempPath());
  KeepFileSystemModelsOutOf(Window.get());
  EXPECT_EQ(Inner->parent(), nullptr);
  KeepFileSystemModelsOutOf(Window.get());
  EXPECT_EQ(ReapedFileSystemModels(), Before + 1);
  QPointer<QFileSystemModel> Watched(Inner);
  Window.reset();
  EXPECT_FALSE(Watched.isNull()) << "deleted with its window";
  EXPECT_TRUE(WaitUntil([&] { return Watched.isNull(); }));
  EXPECT_EQ(ReapedFileSystemModels(), Before);
}

}  // namespace
