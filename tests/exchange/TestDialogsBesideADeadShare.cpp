// The program's file and folder dialogs with a network share that stopped answering in the folder
// they list first (the home folder): each opens, and closes with Cancel as with a choice, also a
// second time while the first one's listing still waits in the share.

#include <core/AppReg.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvShellView.h>
#include <exchange/FraImportFile.h>
#include <exchange/FrmBackup.h>
#include <exchange/FrmGRIBManager.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/DeadShareHome.h"
#include "support/EventWait.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QtTest/QTest>

#include <functional>
#include <tuple>
#include <ostream>
#include <memory>

namespace {

class TDialogsBesideADeadShare : public TNavEnvTest {};

struct TDialogCase {
  const char* Name;
  // Makes the window whose button opens the dialog; the button.
  std::function<std::unique_ptr<QWidget>(THarvex4NavEnv& Env, QPushButton*& Button)> Make;
  std::function<void(QWidget& Dialog)> Close;
  // What the window holds as chosen afterwards (Relative).
  std::function<QString(QWidget& Window)> Chosen;
  QString Expected;
};

void Cancel(QWidget& Dialog) {
  if (auto* Folder = qobject_cast<TFormBrowseFolder*>(&Dialog))
    Folder->ButtonCancel()->click();
  else
    EXPECT_TRUE(ClickStandardButton(Dialog, QDialogButtonBox::Cancel));
}

void Choose(QWidget& Dialog, const QString& Name) {
  auto* Edit = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(Edit, nullptr);
  QTest::keyClicks(Edit, Name);
  EXPECT_TRUE(ClickStandardButton(Dialog, QDialogButtonBox::Open));
}

void SetBackupFolder(const QString& Folder) {
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Backup"), QStringLiteral("BackupFolder"), Folder, Error);
  EXPECT_EQ(Error, nullptr);
}

std::unique_ptr<QWidget> ImportPage(THarvex4NavEnv&, QPushButton*& Button) {
  auto Page = std::make_unique<TFrameImportFile>();
  Page->SetKind(2);
  Button = Page->findChild<QPushButton*>();
  return Page;
}

std::unique_ptr<QWidget> Backup(bool Restore, QPushButton*& Button) {
  SetBackupFolder(QDir::homePath() + (Restore ? QStringLiteral("/") : QStringLiteral("/Charts/")));
  auto Form = std::make_unique<TFormBackup>(Restore);
  Button = Restore ? Form->ButtonBackupRestoreOpen() : Form->ButtonBackupCreateBrowse();
  return Form;
}

// Path relative to the home folder ("" for the home folder itself); a path elsewhere as it is.
QString Relative(const QString& Path) {
  const QString Home = QDir::homePath() + u'/';
  return Path.startsWith(Home) ? Path.mid(Home.size()) : Path;
}

const TDialogCase DialogCases[] = {
    {"ImportBrowseCancel", ImportPage, Cancel,
     [](QWidget& W) { return Relative(static_cast<TFrameImportFile&>(W).FileName()); }, {}},
    {"ImportBrowseChosen", ImportPage, [](QWidget& D) { Choose(D, QStringLiteral("route.gpx")); },
     [](QWidget& W) { return Relative(static_cast<TFrameImportFile&>(W).FileName()); }, QStringLiteral("route.gpx")},
    {"RestoreOpenCancel", [](THarvex4NavEnv&, QPushButton*& B) { return Backup(true, B); }, Cancel,
     [](QWidget& W) { return Relative(static_cast<TFormBackup&>(W).Folder()); }, {}},
    {"RestoreOpenChosen", [](THarvex4NavEnv&, QPushButton*& B) { return Backup(true, B); },
     [](QWidget& D) { Choose(D, QStringLiteral("old.hvbu")); },
     [](QWidget& W) {
       auto& Form = static_cast<TFormBackup&>(W);
       return Relative(Form.Folder() + Form.FileName());
     },
     QStringLiteral("old.hvbu")},
    {"CreateBackupBrowseCancel", [](THarvex4NavEnv&, QPushButton*& B) { return Backup(false, B); }, Cancel,
     [](QWidget& W) { return Relative(static_cast<TFormBackup&>(W).Folder()); }, QStringLiteral("Charts/")},
    {"CreateBackupBrowseChosen", [](THarvex4NavEnv&, QPushButton*& B) { return Backup(false, B); },
     [](QWidget& D) {
       auto& Folder = static_cast<TFormBrowseFolder&>(D);
       Folder.ShellTreeView()->SelectPath(QDir::homePath());
       Folder.ButtonOk()->click();
     },
     [](QWidget& W) { return Relative(static_cast<TFormBackup&>(W).Folder()); }, {}},
    {"GRIBManagerAddCancel",
     [](THarvex4NavEnv& Env, QPushButton*& B) -> std::unique_ptr<QWidget> {
       auto Form = std::make_unique<TFormGRIBManager>(&Env, [] {}, nullptr);
       B = Form->ButtonAdd();
       return Form;
     },
     Cancel, [](QWidget&) { return QString(); }, {}},
};

// A backup "old.hvbu" in the home folder, for the restore's choice.
void WriteOldBackup(const TDeadShareHome& Home) {
  IKvError* Error = nullptr;
  ASSERT_TRUE(NavBackupWrite(Home.FilePath(QStringLiteral("old.hvbu")).toStdString(), 1, 0, "", nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error))
      << Why(Error);
}

// Named in the test's messages by its name.
void PrintTo(const TDialogCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TDeadShareProgramDialogTest : public TDialogsBesideADeadShare, public ::testing::WithParamInterface<TDialogCase> {};

TEST_P(TDeadShareProgramDialogTest, OpensAndClosesWhileItsListingWaitsInTheShare) {
  const TDialogCase& Case = GetParam();
  TDeadShareHome Share;
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  ASSERT_NO_FATAL_FAILURE(WriteOldBackup(Share));
  QPushButton* Button = nullptr;
  std::unique_ptr<QWidget> Window = Case.Make(*FEnv, Button);
  ASSERT_NE(Button, nullptr);
  Window->show();
  std::vector<QPointer<QFileSystemModel>> Models;
  for (int Opening = 1; Opening <= 2; ++Opening) {
    const TDeadShareHome::TRun Run = Share.OpenAndClose([Button] { Button->click(); }, Case.Close,
                                                        // Dialogs that start in the folder they last
                                                        // showed are sent home, as a user would go.
                                                        [](QWidget& Dialog) {
                                                          if (auto* Files = qobject_cast<QFileDialog*>(&Dialog))
                                                            Files->setDirectory(QDir::homePath());
                                                        });
    ASSERT_TRUE(Run.Shown) << "opening " << Opening;
    EXPECT_TRUE(Run.Held) << "opening " << Opening << ": the listing did not reach the share";
    EXPECT_TRUE(Run.Ended) << "opening " << Opening << ": the close waited for the share";
    EXPECT_EQ(Case.Chosen(*Window), Case.Expected) << "opening " << Opening;
    EXPECT_FALSE(Run.Models.empty());
    Models.insert(Models.end(), Run.Models.begin(), Run.Models.end());
  }
  EXPECT_TRUE(Share.EndsWithin([&] { Window.reset(); })) << "the window's close waited for the share";
  for (const QPointer<QFileSystemModel>& Model : Models) EXPECT_FALSE(Model.isNull()) << "deleted while it waits";
  Share.Release();
  EXPECT_TRUE(WaitUntil([&] { return AllGone(Models); })) << "a listing was kept after the share went";
}

INSTANTIATE_TEST_SUITE_P(Program, TDeadShareProgramDialogTest, ::testing::ValuesIn(DialogCases),
                         [](const ::testing::TestParamInfo<TDialogCase>& Info) { return std::string(Info.param.Name); });

// A share that answered when a dialog last showed it, and the program last took a file from it,
// stops answering: the folders Qt's dialog and the program keep lie in it. Each dialog opens
// in a folder that answers (the home folder) and closes, and nothing that Qt's dialog keeps for
// itself is left for the next one (nor for the next start, which would go there first).
class TRememberedDeadShareDialogTest : public TDialogsBesideADeadShare,
                                       public ::testing::WithParamInterface<TDialogCase> {};

TEST_P(TRememberedDeadShareDialogTest, OpensInAFolderThatAnswersAndCloses) {
  const TDialogCase& Case = GetParam();
  TDeadShareHome Home;
  if (!Home.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  ASSERT_NO_FATAL_FAILURE(WriteOldBackup(Home));
  const QString Real = Home.FilePath(QStringLiteral("Charts"));
  TSwitchableShare Share(Real);
  ASSERT_TRUE(Share.Mounted());
  QPushButton* Button = nullptr;
  std::unique_ptr<QWidget> Window = Case.Make(*FEnv, Button);
  ASSERT_NE(Button, nullptr);
  Window->show();
  // Shown once in the share while it answers.
  const TDeadShareHome::TRun Before = Home.OpenAndClose([Button] { Button->click(); }, Cancel,
                                                        [&](QWidget& Dialog) {
                                                          if (auto* Files = qobject_cast<QFileDialog*>(&Dialog))
                                                            Files->setDirectory(Share.Path());
                                                        });
  ASSERT_TRUE(Before.Shown && Before.Ended);
  Share.StopAnswering(120);
  for (const auto& [Section, Value, Folder] : {std::tuple{"Desktop\\Import", "Folder", Share.Path()},
                                               std::tuple{"Desktop\\GRIBManager", "AddFolder", Share.Path()},
                                               std::tuple{"Desktop\\Backup", "BackupFolder", Share.Path() + u'/'}}) {
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), 1, QString::fromLatin1(Section), QString::fromLatin1(Value), Folder, Error);
    ASSERT_EQ(Error, nullptr);
  }
  QString Shown;
  const TDeadShareHome::TRun Run = Home.OpenAndClose([Button] { Button->click(); }, Case.Close,
                                                     [&](QWidget& Dialog) {
                                                       if (auto* Files = qobject_cast<QFileDialog*>(&Dialog))
                                                         Shown = Files->directory().absolutePath();
                                                     });
  Share.AnswerAgain();
  ASSERT_TRUE(Run.Shown);
  EXPECT_TRUE(Run.Ended) << "held by the share";
  EXPECT_EQ(Case.Chosen(*Window), Case.Expected);
  // Qt's file dialogs (the folder dialog is the program's own).
  if (!Shown.isEmpty()) {
    EXPECT_EQ(Shown, QDir::homePath());
    const QSettings Qt(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_FALSE(Qt.childGroups().contains(QStringLiteral("FileDialog")));
  }
}

INSTANTIATE_TEST_SUITE_P(Program, TRememberedDeadShareDialogTest, ::testing::ValuesIn(DialogCases),
                         [](const ::testing::TestParamInfo<TDialogCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// Qt's own per-user settings are the program's, in its settings folder: what the program does to
// them leaves other programs' alone.
TEST(QtSettings, LieInTheProgramsSettingsFolder) {
  const QSettings Qt(QSettings::UserScope, QStringLiteral("QtProject"));
  EXPECT_TRUE(Qt.fileName().startsWith(KvSettingsFolder() + u'/')) << Qt.fileName().toStdString();
}

}  // namespace
