// The backup dialog in both modes: proposed names and folders, the boxes a file's contents allow,
// the messages that keep it open, and what Execute hands back; the last backup and the backup
// folder on a share that stopped answering.

#include <exchange/FrmBackup.h>

#include <core/AppReg.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvShellView.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "ZipFixture.h"
#include "support/BrowseFolderShown.h"
#include "support/EventWait.h"
#include "support/LocaleGuard.h"
#include "support/MessageAnswer.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <memory>
#include <ostream>

// Makes gtest print QString values as quoted text in failure messages; it sits outside the
// anonymous namespace, in QString's own namespace, where gtest's lookup finds it.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

// Key of the backup dialog's settings; the doubled backslash is a single backslash in the key.
const QString Key = QStringLiteral("Desktop\\Backup");

// Reads a setting under that key, giving an empty string when it is absent.
QString Setting(const char* Name) { return AppRegReadStringDef(GetAppReg(), 1, Key, QLatin1String(Name), QString()); }
// Writes a setting and fails on any error; an ASSERT only leaves this helper, so callers wrap it
// in ASSERT_NO_FATAL_FAILURE to stop the test.
void SetSetting(const char* Name, const QString& Value) {
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, Key, QLatin1String(Name), Value, Error);
  ASSERT_EQ(Error, nullptr);
}

class TFrmBackupTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // Ends with '/', the form in which the dialog reports Folder(), so the two compare directly.
    FFolder = FHome + QStringLiteral("/Backups/");
    QDir().mkpath(FFolder);
  }
  // A backup file of those kinds (with nothing in them).
  QString Backup(const QString& Name, int32_t Contents) {
    // NavBackupWrite gets the content flags but no sources, so the file declares those kinds
    // without holding data; a failure is explained through Why.
    const QString File = FFolder + Name;
    IKvError* Error = nullptr;
    EXPECT_TRUE(NavBackupWrite(File.toStdString(), Contents, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error))
        << Why(Error);
    return File;
  }
  // Fixed order database, tracks, logbooks, collections, profiles, which BoxStates keeps.
  static QList<QCheckBox*> Boxes(const TFormBackup& F) {
    return {F.CheckBoxBackupDatabase(), F.CheckBoxBackupTracks(), F.CheckBoxBackupLogbooks(),
            F.CheckBoxBackupCollections(), F.CheckBoxBackupProfiles()};
  }
  // Checked and enabled state of the five boxes, as "CE" letters ("--" neither, "?" half ticked).
  static QString BoxStates(const TFormBackup& F) {
    QStringList S;
    // Two letters per box: C checked, ? partly checked, - otherwise, then E if enabled; a backup
    // of tracks and logbooks gives "-- CE CE -- --".
    for (const QCheckBox* B : Boxes(F))
      S << QString(B->checkState() == Qt::PartiallyChecked ? u'?' : B->isChecked() ? u'C' : u'-') +
               QString(B->isEnabled() ? u'E' : u'-');
    return S.join(u' ');
  }
  QString FFolder;
};

// The restore mode's look at the last backup has come back.
bool Looked(const TFormBackup& F) {
  // The restore dialog looks at the last backup without blocking its construction and starts out
  // Looking; this waits until the result is Known.
  return WaitUntil([&F] { return F.ContentsKnown() == TFormBackup::TContentsKnown::Known; });
}

// The month follows the user's language, whatever the system's locale.
TEST_F(TFrmBackupTest, DefaultNameUsesTheUsersLanguage) {
  // The system locale is pinned to UK English, so only the user's language can change the month.
  TLocaleGuard Locale(QLocale(QLocale::English, QLocale::UnitedKingdom));
  const struct {
    int Language;
    const char* Name;
  } Cases[] = {{1, "Backup (13-Dec-2026).hvbu"}, {2, "Backup (13-dec-2026).hvbu"}, {3, "Backup (13-Dez-2026).hvbu"},
               {4, "Backup (13-déc-2026).hvbu"}, {5, "Backup (13-dic-2026).hvbu"}, {6, "Backup (13-dic-2026).hvbu"},
               {7, "Backup (13-dec-2026).hvbu"}, {8, "Backup (13-dec-2026).hvbu"}};
  // Each language scope lasts one iteration; languages 2, 7 and 8 give a lower-case "dec" where
  // language 1 gives "Dec".
  for (const auto& C : Cases) {
    TLanguageScope Language(C.Language);
    EXPECT_EQ(DefaultBackupName(QDate(2026, 12, 13)), QString::fromUtf8(C.Name)) << C.Language;
  }
  TLanguageScope German(3);
  // The day is padded to two digits, and the German month here is "März" in full.
  EXPECT_EQ(DefaultBackupName(QDate(2009, 3, 5)), QStringLiteral("Backup (05-März-2009).hvbu"));
}

TEST_F(TFrmBackupTest, CreateModeProposesANameInTheLastFolderWithEverything) {
  // The last folder comes from the BackupFolder setting.
  ASSERT_NO_FATAL_FAILURE(SetSetting("BackupFolder", FFolder));
  TFormBackup F(false);
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Create backup"));
  EXPECT_TRUE(F.PanelBackupCreate()->isVisibleTo(&F));
  EXPECT_FALSE(F.PanelBackupRestore()->isVisibleTo(&F));
  // The proposed name is today's default name, which the file edit also shows.
  EXPECT_EQ(F.FileName(), DefaultBackupName(QDate::currentDate()));
  EXPECT_EQ(F.EditBackupCreateFile()->text(), F.FileName());
  EXPECT_EQ(F.Folder(), FFolder);
  // The folder edit's tooltip gives the folder with the platform's separators.
  EXPECT_EQ(F.EditBackupCreateFolder()->toolTip(), QDir::toNativeSeparators(FFolder));
  EXPECT_EQ(F.Contents(), NavBackupAll);
  EXPECT_EQ(BoxStates(F), QStringLiteral("CE CE CE CE CE"));
  EXPECT_FALSE(F.CheckBoxBackupPolars()->isVisibleTo(&F));
  EXPECT_TRUE(F.ButtonBackup()->isEnabled());
  EXPECT_EQ(F.ButtonBackup()->text(), QStringLiteral("Create backup"));

  // The polar diagrams, which no box shows, stay in whatever box is clicked.
  QTest::mouseClick(F.CheckBoxBackupCollections(), Qt::LeftButton);
  QTest::mouseClick(F.CheckBoxBackupCollections(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupAll);
  QTest::mouseClick(F.CheckBoxBackupTracks(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupAll & ~NavBackupTracks);
  // With Tracks and Profiles off, the contents are the three ticked kinds plus the polars, which
  // no box controls.
  QTest::mouseClick(F.CheckBoxBackupProfiles(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupDatabase | NavBackupLogbooks | NavBackupCollections | NavBackupPolars);
  // Unticking every remaining box leaves only the polars and disables the button, so the button
  // needs a ticked box, not just nonzero contents.
  for (QCheckBox* B : Boxes(F))
    if (B->isChecked()) QTest::mouseClick(B, Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupPolars);
  EXPECT_FALSE(F.ButtonBackup()->isEnabled());
}

TEST_F(TFrmBackupTest, CreateModeWithoutAFolderProposesTheDocumentsFolderOrHome) {
  // With no BackupFolder setting written, the dialog proposes the documents folder if it exists,
  // else the home folder, each ending in '/'.
  const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/';
  TFormBackup F(false);
  EXPECT_EQ(F.Folder(), QFileInfo(Documents).isDir() ? Documents : QDir::homePath() + u'/');
  EXPECT_TRUE(F.ButtonBackup()->isEnabled());
}

TEST_F(TFrmBackupTest, TypedNamesGetTheExtensionOnce) {
  ASSERT_NO_FATAL_FAILURE(SetSetting("BackupFolder", FFolder));
  const struct {
    const char* Typed;
    const char* Name;
  } Cases[] = {{"Sunday", "Sunday.hvbu"}, {"Sunday.HVBU", "Sunday.HVBU"}, {"Trip.hvbu.old", "Trip.hvbu.old.hvbu"}};
  for (const auto& C : Cases) {
    TFormBackup F(false);
    F.show();
    QApplication::setActiveWindow(&F);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
    F.EditBackupCreateFile()->setFocus();
    F.EditBackupCreateFile()->selectAll();
    QTest::keyClicks(F.EditBackupCreateFile(), QLatin1String(C.Typed));
    // While typing, the name stays as typed; the extension is added only once focus leaves the
    // edit.
    EXPECT_EQ(F.FileName(), QLatin1String(C.Typed));
    F.ButtonClose()->setFocus();  // leaving the edit
    EXPECT_EQ(F.FileName(), QLatin1String(C.Name)) << C.Typed;
    EXPECT_EQ(F.EditBackupCreateFile()->text(), QLatin1String(C.Name));
    // The completed name is also saved as the BackupFile setting.
    EXPECT_EQ(Setting("BackupFile"), QLatin1String(C.Name));
  }
  // No name: nothing to make.
  TFormBackup F(false);
  F.show();
  // With the name deleted, the button, the information label and the boxes are all disabled.
  F.EditBackupCreateFile()->selectAll();
  QTest::keyClick(F.EditBackupCreateFile(), Qt::Key_Delete);
  EXPECT_EQ(F.FileName(), QString());
  EXPECT_FALSE(F.ButtonBackup()->isEnabled());
  EXPECT_FALSE(F.LabelInformation()->isEnabled());
  EXPECT_FALSE(F.CheckBoxBackupDatabase()->isEnabled());
}

TEST_F(TFrmBackupTest, ChosenFolderIsKept) {
  TFormBackup F(false);
  const QString Other = FHome + QStringLiteral("/Elsewhere");
  QDir().mkpath(Other);
  // SelectFolder appends '/' and saves the folder as the BackupFolder setting.
  F.SelectFolder(Other);
  EXPECT_EQ(F.Folder(), Other + u'/');
  EXPECT_EQ(Setting("BackupFolder"), Other + u'/');
  // A folder that is gone: shown whole, and the backup asks before making it there.
  F.SelectFolder(FHome + QStringLiteral("/Gone"));
  EXPECT_EQ(F.EditBackupCreateFolder()->text(), QDir::toNativeSeparators(FHome + QStringLiteral("/Gone/")));
  TMessageAnswer Answer(mbNo);
  // done(Accepted) runs the dialog's checks as the backup button would; answering No keeps it open
  // and leaves the folder unmade.
  F.done(QDialog::Accepted);
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_TRUE(
      Answer.Text.startsWith(QStringLiteral("The backup file you entered contains a folder that doesn't exist.")))
      << Answer.Text.toStdString();
  EXPECT_NE(F.result(), QDialog::Accepted);
  EXPECT_FALSE(QFileInfo::exists(FHome + QStringLiteral("/Gone")));
}

TEST_F(TFrmBackupTest, RestoreModeOffersOnlyWhatTheLastBackupHolds) {
  // A backup of logbooks and tracks, set as the last backup that restore mode opens with.
  const QString File = Backup(QStringLiteral("Logbooks and tracks.hvbu"), NavBackupLogbooks | NavBackupTracks);
  ASSERT_NO_FATAL_FAILURE(SetSetting("LastBackup", File));
  TFormBackup F(true);
  ASSERT_TRUE(Looked(F));
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Restore backup"));
  EXPECT_EQ(F.LabelInformation()->text(), QStringLiteral("Check the items that must be restored from the backup"));
  EXPECT_TRUE(F.PanelBackupRestore()->isVisibleTo(&F));
  EXPECT_FALSE(F.PanelBackupCreate()->isVisibleTo(&F));
  EXPECT_EQ(F.FileName(), QStringLiteral("Logbooks and tracks.hvbu"));
  EXPECT_EQ(F.Folder(), FFolder);
  EXPECT_EQ(F.EditBackupRestoreFile()->toolTip(), QDir::toNativeSeparators(File));
  // Restore mode starts with every kind the backup holds ticked, and only those boxes are enabled.
  EXPECT_EQ(F.Contents(), NavBackupLogbooks | NavBackupTracks);
  // Database, tracks, logbooks, collections, profiles.
  EXPECT_EQ(BoxStates(F), QStringLiteral("-- CE CE -- --"));
  EXPECT_TRUE(F.ButtonBackup()->isEnabled());

  // Profiles stand for both kinds of profile.
  F.SelectFile(Backup(QStringLiteral("Routes.hvbu"), NavBackupRouteProfiles));
  EXPECT_EQ(BoxStates(F), QStringLiteral("-- -- -- -- CE"));

  // The polar diagrams a backup holds, which no box shows, are restored with everything it holds
  // and only then: a restore changes only the kinds ticked.
  F.SelectFile(Backup(QStringLiteral("Everything.hvbu"), NavBackupAll));
  EXPECT_EQ(F.Contents(), NavBackupAll);
  QTest::mouseClick(F.CheckBoxBackupCollections(), Qt::LeftButton);
  QTest::mouseClick(F.CheckBoxBackupCollections(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupAll);
  QTest::mouseClick(F.CheckBoxBackupTracks(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupAll & ~NavBackupTracks & ~NavBackupPolars);
  QTest::mouseClick(F.CheckBoxBackupTracks(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupAll);
  // Unticking the other four leaves the logbooks alone, without the polars.
  for (QCheckBox* B : {F.CheckBoxBackupDatabase(), F.CheckBoxBackupTracks(), F.CheckBoxBackupCollections(),
                       F.CheckBoxBackupProfiles()})
    QTest::mouseClick(B, Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupLogbooks);
  // A backup of some kinds is restored whole with its polar diagrams.
  F.SelectFile(Backup(QStringLiteral("Logbooks and polars.hvbu"), NavBackupLogbooks | NavBackupPolars));
  QTest::mouseClick(F.CheckBoxBackupLogbooks(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), 0);
  QTest::mouseClick(F.CheckBoxBackupLogbooks(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupLogbooks | NavBackupPolars);
  // They are never added to a backup that has none.
  F.SelectFile(Backup(QStringLiteral("No polars.hvbu"), NavBackupDatabase | NavBackupTracks));
  QTest::mouseClick(F.CheckBoxBackupTracks(), Qt::LeftButton);
  EXPECT_EQ(F.Contents(), NavBackupDatabase);
}

TEST_F(TFrmBackupTest, RestoreModeWithoutABackupHasNothingToRestore) {
  // The LastBackup setting names a file that does not exist.
  ASSERT_NO_FATAL_FAILURE(SetSetting("LastBackup", FFolder + QStringLiteral("Gone.hvbu")));
  TFormBackup F(true);
  ASSERT_TRUE(Looked(F));
  EXPECT_EQ(F.Contents(), 0);
  EXPECT_EQ(BoxStates(F), QStringLiteral("-- -- -- -- --"));
  EXPECT_FALSE(F.ButtonBackup()->isEnabled());
  // Nothing is ticked or enabled, the button is off and the file edit is empty.
  EXPECT_EQ(F.EditBackupRestoreFile()->text(), QString());
}

TEST_F(TFrmBackupTest, UnreadableFilesAreRefusedWithTheirMessage) {
  const QString Newer = FFolder + QStringLiteral("Newer.hvbu");
  // A zip whose manifest gives version 99 draws the version message; the other file is plain text
  // and draws the invalid-file message.
  ASSERT_NO_FATAL_FAILURE(WriteZipFixture(
      Newer, {{"manifest.json", R"({"format": "Harvex backup", "version": 99, "contents": 2, "items": []})"}}));
  const QString Invalid = FFolder + QStringLiteral("Invalid.hvbu");
  ASSERT_TRUE(WriteFileBytes(Invalid, "not a backup"));
  const struct {
    QString File;
    const char* Message;
  } Cases[] = {{Newer, "The selected backup file cannot be restored by this version of Harvex 4."},
               {Invalid, "The selected backup file is invalid."}};
  for (const auto& C : Cases) {
    TFormBackup F(true);
    // A readable backup is selected first, so the refusal is seen to clear an earlier choice.
    F.SelectFile(Backup(QStringLiteral("Good.hvbu"), NavBackupDatabase));
    ASSERT_TRUE(F.ButtonBackup()->isEnabled());
    // Constructed without an answer, it still records the single message each refusal shows.
    TMessageAnswer Answer;
    F.SelectFile(C.File);
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_TRUE(Answer.Text.startsWith(QLatin1String(C.Message))) << Answer.Text.toStdString();
    EXPECT_EQ(F.FileName(), QString());
    EXPECT_EQ(F.Contents(), 0);
    EXPECT_FALSE(F.ButtonBackup()->isEnabled());
    EXPECT_EQ(BoxStates(F), QStringLiteral("-- -- -- -- --"));
    // The folder is remembered all the same.
    EXPECT_EQ(Setting("BackupFolder"), FFolder);
  }
}

// What pressing the backup button does: the message shown (and answered), and whether the dialog
// closed.
struct TCloseCase {
  const char* Name;
  bool Restore;
  // Sets the dialog up before it is accepted; it gets the fixture so it can write backup files.
  std::function<void(TFormBackup&, TFrmBackupTest&)> Prepare;
  // The answer given to the expected message.
  TMsgDlgBtn Answer;
  const char* Message;  // the start of the message; "" none
  // Whether done(Accepted) leaves the result Accepted.
  bool Closes;
};

// Makes Backup public and exposes FFolder, so the case lambdas, which get only a TFrmBackupTest&,
// reach them after a static_cast.
class TFrmBackupClose : public TFrmBackupTest, public ::testing::WithParamInterface<TCloseCase> {
 public:
  using TFrmBackupTest::Backup;
  QString Folder() const { return FFolder; }
};

TEST_P(TFrmBackupClose, MessagesKeepTheDialogOpen) {
  const TCloseCase& C = GetParam();
  ASSERT_NO_FATAL_FAILURE(SetSetting("BackupFolder", FFolder));
  TFormBackup F(C.Restore);
  C.Prepare(F, *this);
  // An empty Message means no message is expected, so none is answered.
  if (*C.Message) {
    TMessageAnswer Answer(C.Answer);
    F.done(QDialog::Accepted);
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_TRUE(Answer.Text.startsWith(QLatin1String(C.Message))) << Answer.Text.toStdString();
  } else {
    F.done(QDialog::Accepted);
  }
  // The dialog counts as closed when its result is Accepted.
  EXPECT_EQ(F.result() == QDialog::Accepted, C.Closes);
}

// gtest names each case by its Name field through the last argument; RestoreNoName writes no
// LastBackup setting, so restore mode has no file to offer.
INSTANTIATE_TEST_SUITE_P(
    Both, TFrmBackupClose,
    ::testing::Values(
        TCloseCase{"CreateNew", false, [](TFormBackup&, TFrmBackupTest&) {}, mbOK, "", true},
        TCloseCase{"CreateNoName", false, [](TFormBackup& F, TFrmBackupTest&) { F.EditBackupCreateFile()->clear(); },
                   mbOK, "No backup file has been specified.", false},
        TCloseCase{"CreateNothingChosen", false,
                   [](TFormBackup& F, TFrmBackupTest&) {
                     // The dialog starts with every box ticked, so one click on each of the five
                     // unticks them all.
                     for (QCheckBox* B : {F.CheckBoxBackupDatabase(), F.CheckBoxBackupTracks(),
                                          F.CheckBoxBackupLogbooks(), F.CheckBoxBackupCollections(),
                                          F.CheckBoxBackupProfiles()})
                       B->click();
                   },
                   mbOK, "You haven't selected anything that will be added to the backup.", false},
        TCloseCase{"CreateOverwriteNo", false,
                   [](TFormBackup& F, TFrmBackupTest& T) {
                     // A backup under the dialog's proposed name in the folder, so accepting finds
                     // the file already there.
                     static_cast<TFrmBackupClose&>(T).Backup(F.FileName(), NavBackupDatabase);
                   },
                   mbNo, "The selected backup file already exists.", false},
        TCloseCase{"CreateOverwriteYes", false,
                   [](TFormBackup& F, TFrmBackupTest& T) {
                     static_cast<TFrmBackupClose&>(T).Backup(F.FileName(), NavBackupDatabase);
                   },
                   mbYes, "The selected backup file already exists.", true},
        TCloseCase{"CreateTypedRelative", false,
                   [](TFormBackup& F, TFrmBackupTest&) {
                     // A bare relative folder name is refused with a request for the whole path.
                     F.EditBackupCreateFolder()->clear();
                     QTest::keyClicks(F.EditBackupCreateFolder(), QStringLiteral("Backups"));
                   },
                   mbOK, "Please enter the whole path of the folder for the backup", false},
        TCloseCase{"CreateTypedMissingNotMade", false,
                   [](TFormBackup& F, TFrmBackupTest& T) {
                     // A two-level folder that doesn't exist under the backup folder: No keeps the
                     // dialog open, while Yes in the next case makes it and closes.
                     F.EditBackupCreateFolder()->clear();
                     QTest::keyClicks(F.EditBackupCreateFolder(),
                                      static_cast<TFrmBackupClose&>(T).Folder() + QStringLiteral("New/Deeper"));
                   },
                   mbNo, "The backup file you entered contains a folder that doesn't exist.", false},
        TCloseCase{"CreateTypedMissingMade", false,
                   [](TFormBackup& F, TFrmBackupTest& T) {
                     F.EditBackupCreateFolder()->clear();
                     QTest::keyClicks(F.EditBackupCreateFolder(),
                                      static_cast<TFrmBackupClose&>(T).Folder() + QStringLiteral("New/Deeper"));
                   },
                   mbYes, "The backup file you entered contains a folder that doesn't exist.", true},
        TCloseCase{"RestoreNoName", true, [](TFormBackup&, TFrmBackupTest&) {}, mbOK,
                   "No backup file has been specified.", false},
        TCloseCase{"RestoreGone", true,
                   [](TFormBackup& F, TFrmBackupTest& T) {
                     // The file is selected while it exists and removed before accepting, so the
                     // check at accept time finds it gone.
                     const QString File = static_cast<TFrmBackupClose&>(T).Backup("Gone.hvbu", NavBackupDatabase);
                     F.SelectFile(File);
                     QFile::remove(File);
                   },
                   mbOK, "The selected backup file doesn't exist.", false},
        TCloseCase{"RestoreNothingChosen", true,
                   [](TFormBackup& F, TFrmBackupTest& T) {
                     // Unticking the one kind held leaves nothing to restore.
                     F.SelectFile(static_cast<TFrmBackupClose&>(T).Backup("Db.hvbu", NavBackupDatabase));
                     F.CheckBoxBackupDatabase()->click();
                   },
                   mbOK, "You haven't selected anything that will be restored from the backup.", false},
        TCloseCase{"RestoreAnsweredNo", true,
                   [](TFormBackup& F, TFrmBackupTest& T) {
                     // Restoring asks before overwriting, and only Yes closes.
                     F.SelectFile(static_cast<TFrmBackupClose&>(T).Backup("Db.hvbu", NavBackupDatabase));
                   },
                   mbNo, "Restoring a backup means all existing data will be overwritten.", false},
        TCloseCase{"RestoreAnsweredYes", true,
                   [](TFormBackup& F, TFrmBackupTest& T) {
                     F.SelectFile(static_cast<TFrmBackupClose&>(T).Backup("Db.hvbu", NavBackupDatabase));
                   },
                   mbYes, "Restoring a backup means all existing data will be overwritten.", true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TFrmBackupTest, ExecuteHandsBackTheFileAndContentsOnlyOnOk) {
  ASSERT_NO_FATAL_FAILURE(SetSetting("BackupFolder", FFolder));
  // Values the out-parameters hold beforehand; a cancelled dialog must leave them unchanged.
  QString FileName = QStringLiteral("kept");
  uint32_t Contents = 7;
  // The actions given to OnModal act on the dialog Execute opens; here Escape cancels it, so
  // Execute returns false.
  OnModal<TFormBackup>([](TFormBackup& F) { QTest::keyClick(&F, Qt::Key_Escape); });
  EXPECT_FALSE(TFormBackup::Execute(false, FileName, Contents));
  EXPECT_EQ(FileName, QStringLiteral("kept"));
  EXPECT_EQ(Contents, 7u);

  // This time Tracks is unticked and the backup button pressed, so Execute hands back the folder
  // joined to the default name and everything but tracks.
  OnModal<TFormBackup>([](TFormBackup& F) {
    F.CheckBoxBackupTracks()->click();
    QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
  });
  ASSERT_TRUE(TFormBackup::Execute(false, FileName, Contents));
  EXPECT_EQ(FileName, FFolder + DefaultBackupName(QDate::currentDate()));
  EXPECT_EQ(Contents, uint32_t(NavBackupAll & ~NavBackupTracks));
}

TEST_F(TFrmBackupTest, TypedLocationIsWhereTheBackupGoes) {
  ASSERT_NO_FATAL_FAILURE(SetSetting("BackupFolder", FFolder));
  const QString Typed = FFolder + QStringLiteral("Typed/Here");
  QString FileName;
  uint32_t Contents = 0;
  // TMessageAutoAnswer answers every message with Yes and keeps their texts; exactly one message
  // is expected.
  TMessageAutoAnswer Yes(mbYes);
  OnModal<TFormBackup>([&Typed](TFormBackup& F) {
    // The location shows whole and takes what is typed.
    EXPECT_FALSE(F.EditBackupCreateFolder()->isReadOnly());
    F.EditBackupCreateFolder()->selectAll();
    // A two-level folder under the backup folder, typed over the whole proposed location.
    QTest::keyClicks(F.EditBackupCreateFolder(), Typed);
    QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
  });
  ASSERT_TRUE(TFormBackup::Execute(false, FileName, Contents));
  // The typed folder is made and joined with '/' to the default name.
  EXPECT_EQ(FileName, Typed + u'/' + DefaultBackupName(QDate::currentDate()));
  EXPECT_TRUE(QFileInfo(Typed).isDir());
  ASSERT_EQ(Yes.Texts.size(), 1);
  // The next backup starts there.
  TFormBackup Next(false);
  EXPECT_EQ(Next.Folder(), Typed + u'/');
  EXPECT_EQ(Next.EditBackupCreateFolder()->text(), Typed + u'/');
}

TEST_F(TFrmBackupTest, Pictures) {
  ASSERT_NO_FATAL_FAILURE(SetSetting("BackupFolder", FFolder));
  ASSERT_NO_FATAL_FAILURE(
      SetSetting("LastBackup", Backup(QStringLiteral("Backup (02-Aug-2026).hvbu"),
                                      NavBackupDatabase | NavBackupLogbooks | NavBackupTracks)));
  // Both modes, each checked for fit in Italian and then pictured.
  for (const bool Restore : {false, true}) {
    {
      // The longest texts show whole at the dialog's own size.
      TLanguageScope Italian(6);
      TFormBackup F(Restore);
      ASSERT_TRUE(Looked(F));
      F.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
      // Each widget is at least as wide as its size hint, so its text shows whole; restore mode
      // checks its Open button, create mode its Browse button.
      for (const QWidget* W : std::initializer_list<const QWidget*>{
               F.CheckBoxBackupProfiles(), F.CheckBoxBackupCollections(), F.ButtonBackup(), F.ButtonHelp(),
               Restore ? F.ButtonBackupRestoreOpen() : F.ButtonBackupCreateBrowse()})
        EXPECT_GE(W->width(), W->sizeHint().width()) << W->objectName().toStdString();
    }
    SaveWindowPictures(Restore ? QStringLiteral("FormBackupRestore") : QStringLiteral("FormBackupCreate"), 6,
                       [Restore] {
                         auto F = std::make_unique<TFormBackup>(Restore);
                         EXPECT_TRUE(Looked(*F));
                         return F;
                       });
    // After "Chart collections" off and on and "Tracks" off: the polar diagrams, which no box
    // shows, still go into a backup (a restore of less than everything leaves them).
    SaveWindowPictures(Restore ? QStringLiteral("FormBackupRestoreClicked") : QStringLiteral("FormBackupCreateClicked"), 6,
                       [Restore] {
                         auto F = std::make_unique<TFormBackup>(Restore);
                         EXPECT_TRUE(Looked(*F));
                         // Collections off and on, then Tracks off; boxes that restore mode
                         // disables are left alone.
                         for (QCheckBox* B : {F->CheckBoxBackupCollections(), F->CheckBoxBackupCollections(),
                                              F->CheckBoxBackupTracks()})
                           if (B->isEnabled()) B->click();
                         // Create mode keeps the polars; this backup holds none, so restore mode
                         // has none to keep.
                         EXPECT_EQ((F->Contents() & NavBackupPolars) != 0, !Restore);
                         return F;
                       });
  }
}

// The last backup made to a network share (a NAS at home or on board) that has since stopped
// answering: the restore dialog, and the create dialog with its folder there.
class TFrmBackupDeadShareTest : public TFrmBackupTest {
 protected:
  // A real folder holding Boat.hvbu with logbooks and tracks, served through a TSwitchableShare
  // whose path the settings point at; without a FUSE mount every test of this fixture is skipped.
  void SetUp() override {
    TFrmBackupTest::SetUp();
    FReal = FHome + QStringLiteral("/nas/");
    QDir().mkpath(FReal);
    IKvError* Error = nullptr;
    ASSERT_TRUE(NavBackupWrite((FReal + QStringLiteral("Boat.hvbu")).toStdString(), NavBackupLogbooks | NavBackupTracks,
                               0, "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, Error))
        << Why(Error);
    FShare = std::make_unique<TSwitchableShare>(FReal);
    if (!FShare->Mounted()) GTEST_SKIP() << "no FUSE mount here";
    // The share's path with '/' appended, the form in which Folder() reports it.
    FOnShare = FShare->Path() + u'/';
    ASSERT_NO_FATAL_FAILURE(SetSetting("LastBackup", FOnShare + QStringLiteral("Boat.hvbu")));
    ASSERT_NO_FATAL_FAILURE(SetSetting("BackupFolder", FOnShare));
  }
  void TearDown() override {
    FShare.reset();
    TFrmBackupTest::TearDown();
  }
  // Waits until the look at the last backup has given up and reports Unknown.
  static bool Unknown(const TFormBackup& F) {
    return WaitUntil([&F] { return F.ContentsKnown() == TFormBackup::TContentsKnown::Unknown; });
  }

  QString FReal;
  std::unique_ptr<TSwitchableShare> FShare;
  QString FOnShare;
};

// Shown in the information label while the contents are unknown and again as the message on
// accepting; its limit of 2 seconds is what Unknown waits past.
const QString UnknownText = QStringLiteral(
    "The contents of this backup are not known: its file did not answer within 2 seconds. It may lie on a drive or "
    "network share that is switched off or out of reach. They are shown here as soon as it answers.");

TEST_F(TFrmBackupDeadShareTest, TheLastBackupIsShownAsUnknownWhileItsShareDoesNotAnswerAndAsItIsOnceItAnswers) {
  {
    // While the share answers, as on a local disk.
    TFormBackup F(true);
    // While the share answers, restore mode reads Boat.hvbu just as from a local disk.
    ASSERT_TRUE(Looked(F));
    EXPECT_EQ(F.Contents(), NavBackupLogbooks | NavBackupTracks);
    EXPECT_EQ(BoxStates(F), QStringLiteral("-- CE CE -- --"));
  }
  // Answered again after two minutes at the latest: a dialog that waits for it fails on its answer.
  FShare->StopAnswering(120);
  // Held in a unique_ptr so it can be replaced by a second dialog further down.
  auto F = std::make_unique<TFormBackup>(true);
  // Open, while the look waits in the share.
  EXPECT_EQ(F->ContentsKnown(), TFormBackup::TContentsKnown::Looking);
  EXPECT_TRUE(WaitUntil([&] { return FShare->Waiting() > 0; }));
  EXPECT_EQ(F->LabelInformation()->text(), QStringLiteral("Looking at the contents of this backup..."));
  // After the 2-second limit the state becomes Unknown, while the request still waits in the
  // share.
  ASSERT_TRUE(Unknown(*F));
  const QString Name = QDir::toNativeSeparators(FOnShare + QStringLiteral("Boat.hvbu"));
  // The unknown state keeps the name and the full-path tooltip, shows the explanation enabled,
  // leaves every box partly ticked and disabled, and allows no restore.
  const auto ShownAsUnknown = [&](const TFormBackup& Form) {
    EXPECT_EQ(Form.FileName(), QStringLiteral("Boat.hvbu"));
    EXPECT_EQ(Form.EditBackupRestoreFile()->toolTip(), Name);
    EXPECT_EQ(Form.LabelInformation()->text(), UnknownText);
    EXPECT_TRUE(Form.LabelInformation()->isEnabled());
    // Neither in the backup nor not: nothing can be ticked, and nothing restored.
    EXPECT_EQ(BoxStates(Form), QStringLiteral("?- ?- ?- ?- ?-"));
    EXPECT_FALSE(Form.ButtonBackup()->isEnabled());
  };
  ShownAsUnknown(*F);
  {
    TMessageAnswer Answer;
    // Accepting repeats the explanation as a message and leaves the dialog open.
    F->done(QDialog::Accepted);
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_EQ(Answer.Text, UnknownText);
    EXPECT_NE(F->result(), QDialog::Accepted);
  }
  // Closed and opened again while the share stays dead: the look that waits is joined, so that the
  // share holds one look however often the dialog opens.
  const int Waiting = FShare->Waiting();
  F = std::make_unique<TFormBackup>(true);
  ASSERT_TRUE(Unknown(*F));
  ShownAsUnknown(*F);
  EXPECT_EQ(FShare->Waiting(), Waiting);

  // Once the share answers, the pending look finishes and the open dialog shows the backup's
  // contents.
  FShare->AnswerAgain();
  ASSERT_TRUE(Looked(*F));
  EXPECT_EQ(F->Contents(), NavBackupLogbooks | NavBackupTracks);
  EXPECT_EQ(BoxStates(*F), QStringLiteral("-- CE CE -- --"));
  EXPECT_EQ(F->LabelInformation()->text(), QStringLiteral("Check the items that must be restored from the backup"));
  EXPECT_EQ(F->EditBackupRestoreFile()->toolTip(), Name);
  EXPECT_TRUE(F->ButtonBackup()->isEnabled());
}

// A file the user chose meanwhile is what the dialog restores, whenever the last backup answers.
TEST_F(TFrmBackupDeadShareTest, AFileChosenWhileTheLastBackupDoesNotAnswerStaysWhenItAnswers) {
  FShare->StopAnswering(120);
  // The dialog has given up on the last backup before another file is picked.
  TFormBackup F(true);
  ASSERT_TRUE(Unknown(F));
  const QString Chosen = Backup(QStringLiteral("Chosen.hvbu"), NavBackupDatabase);
  // Choosing a file makes the contents Known at once, from that file.
  F.SelectFile(Chosen);
  const auto ShowsTheChosen = [&] {
    EXPECT_EQ(F.ContentsKnown(), TFormBackup::TContentsKnown::Known);
    EXPECT_EQ(F.Folder() + F.FileName(), Chosen);
    EXPECT_EQ(F.Contents(), NavBackupDatabase);
    EXPECT_EQ(BoxStates(F), QStringLiteral("CE -- -- -- --"));
    EXPECT_EQ(F.LabelInformation()->text(), QStringLiteral("Check the items that must be restored from the backup"));
    EXPECT_TRUE(F.ButtonBackup()->isEnabled());
  };
  ShowsTheChosen();
  // The share answers, so the first dialog's old look now completes.
  FShare->AnswerAgain();
  // A dialog opened now gets the last backup's answer: whatever the first one's look would have
  // told it came before.
  TFormBackup Probe(true);
  ASSERT_TRUE(Looked(Probe));
  EXPECT_EQ(Probe.Contents(), NavBackupLogbooks | NavBackupTracks);
  // Checked again after the late answer: the chosen file, its contents and its boxes are
  // unchanged.
  ShowsTheChosen();
}

// The create dialog with its folder on the dead share: it opens with the folder, its Browse...
// opens the folder dialog at home, and the backup is refused with the reason.
TEST_F(TFrmBackupDeadShareTest, CreateModeWithItsFolderThereBrowsesFromHomeAndRefusesTheFolderWithTheReason) {
  FShare->StopAnswering(120);
  TFormBackup F(false);
  // The folder setting on the dead share is shown as it is, without waiting for the share.
  EXPECT_EQ(F.Folder(), FOnShare);
  EXPECT_EQ(F.EditBackupCreateFolder()->text(), QDir::toNativeSeparators(FOnShare));
  // FolderShownOnBrowse reports the folder the browse dialog opens at: home, since the share
  // doesn't answer; the dialog's own folder stays as it was.
  EXPECT_EQ(FolderShownOnBrowse([&] { F.ButtonBackupCreateBrowse()->click(); }), QDir::homePath() + u'/');
  EXPECT_EQ(F.Folder(), FOnShare);
  TMessageAnswer Answer;
  F.done(QDialog::Accepted);
  EXPECT_EQ(Answer.Shown, 1);
  // The refusal names the folder with the platform's separators and gives the 2-second limit.
  EXPECT_TRUE(Answer.Text.startsWith(QStringLiteral("The folder \"%1\" did not answer within 2 seconds.")
                                         .arg(QDir::toNativeSeparators(FOnShare))))
      << Answer.Text.toStdString();
  EXPECT_NE(F.result(), QDialog::Accepted);
}

TEST_F(TFrmBackupDeadShareTest, PicturesOfTheUnknownContents) {
  FShare->StopAnswering(120);
  // Pictures of the restore dialog in its unknown state, each taken once the look has given up.
  SaveWindowPictures(QStringLiteral("FormBackupRestoreUnknown"), 3, [this] {
    auto F = std::make_unique<TFormBackup>(true);
    EXPECT_TRUE(Unknown(*F));
    return F;
  });
  // The longest texts show whole at the dialog's own size.
  for (const int Language : {3, 6}) {
    TLanguageScope Longest(Language);
    TFormBackup F(true);
    ASSERT_TRUE(Unknown(F));
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    const QLabel& Label = *F.LabelInformation();
    EXPECT_GE(Label.height(), Label.heightForWidth(Label.width())) << Language;
  }
}

}  // namespace
