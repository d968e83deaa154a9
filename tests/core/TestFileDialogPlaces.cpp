// What the program learns of a folder it keeps before a dialog starts there or a window checks it:
// every look is made off the UI thread within the file dialogs' wait, so that a share that stopped
// answering gives an answer in time (none) and the folder dialog opens at home.

#include <core/FileDialogPlaces.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvFileIO.h>
#include <core/KvShellView.h>

#include <kvlib/base/KvLanguage.h>

#include <support/EventWait.h>
#include <support/MessageAnswer.h>
#include <support/SwitchableShare.h>
#include <support/TestSupport.h>

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

class TFileDialogPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentLanguage(1);
    ASSERT_TRUE(FTemp.isValid());
    FRoot = FTemp.path();
    ASSERT_TRUE(QDir(FRoot).mkpath(QStringLiteral("Data/Sub")));
    ASSERT_TRUE(WriteFileBytes(Path(QStringLiteral("Data/file.txt")), "not a folder"));
    ASSERT_TRUE(QDir(FRoot).mkpath(QStringLiteral("Real/Backups")));
  }
  QString Path(const QString& Name) const { return FRoot + u'/' + Name; }

  QTemporaryDir FTemp;
  QString FRoot;
};

TEST_F(TFileDialogPlacesTest, AFolderAnswersFolderOrNoFolderAndAShareThatStoppedAnsweringNone) {
  TSwitchableShare Share(Path(QStringLiteral("Real")));
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  const QString OnShare = Share.Path() + QStringLiteral("/Backups");
  const struct {
    const char* Name;
    QString Folder;
    TFolderAnswer Answer;
  } Answering[] = {{"folder", Path(QStringLiteral("Data/Sub")), TFolderAnswer::Folder},
                   {"file", Path(QStringLiteral("Data/file.txt")), TFolderAnswer::NoFolder},
                   {"missing", Path(QStringLiteral("Data/Gone")), TFolderAnswer::NoFolder},
                   {"nothing", QString(), TFolderAnswer::NoFolder},
                   {"share", OnShare, TFolderAnswer::Folder},
                   {"missing on the share", Share.Path() + QStringLiteral("/Gone"), TFolderAnswer::NoFolder}};
  for (const auto& C : Answering) EXPECT_EQ(LookAtFolder(C.Folder), C.Answer) << C.Name;
  EXPECT_EQ(FileDialogFolder(OnShare), OnShare);

  // Answered again after two minutes at the latest: a look that waits for it fails on its answer.
  Share.StopAnswering(120);
  EXPECT_EQ(LookAtFolder(OnShare), TFolderAnswer::NoAnswer);
  EXPECT_EQ(LookAtFolder(Share.Path()), TFolderAnswer::NoAnswer);
  // The home folder, or the window's own default.
  EXPECT_EQ(FileDialogFolder(OnShare), QDir::homePath());
  EXPECT_EQ(FileDialogFolder(OnShare, Path(QStringLiteral("Data"))), Path(QStringLiteral("Data")));
  // The folders elsewhere still answer, while the looks at the share wait.
  EXPECT_EQ(LookAtFolder(Path(QStringLiteral("Data/Sub"))), TFolderAnswer::Folder);
  EXPECT_GT(Share.Waiting(), 0);
  EXPECT_TRUE(FolderNoAnswerText(OnShare).startsWith(QStringLiteral("The folder \"%1\" did not answer within 2 seconds.")
                                                        .arg(OnShare)))
      << FolderNoAnswerText(OnShare).toStdString();
  Share.AnswerAgain();
  EXPECT_TRUE(WaitUntil([&] { return LookAtFolder(OnShare) == TFolderAnswer::Folder; }));
}

TEST_F(TFileDialogPlacesTest, TheNearestFolderIsLookedUpToTheRootOrNothingWhenAShareDoesNotAnswer) {
  TSwitchableShare Share(Path(QStringLiteral("Real")));
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  const struct {
    const char* Name;
    QString Folder;
    std::optional<QString> Nearest;
  } Cases[] = {
      {"folder", Path(QStringLiteral("Data/Sub")), Path(QStringLiteral("Data/Sub"))},
      {"trailing slash", Path(QStringLiteral("Data/Sub/")), Path(QStringLiteral("Data/Sub"))},
      {"gone below", Path(QStringLiteral("Data/Old/Gone")), Path(QStringLiteral("Data"))},
      {"below a file", Path(QStringLiteral("Data/file.txt/x")), Path(QStringLiteral("Data"))},
      {"no such root", QStringLiteral("/no-such-root/a/b"), QStringLiteral("/")},
      {"root", QStringLiteral("/"), QStringLiteral("/")},
      {"relative", QStringLiteral("Data/Sub"), QString()},
      {"gone on the share", Share.Path() + QStringLiteral("/Backups/Old"), Share.Path() + QStringLiteral("/Backups")},
  };
  for (const auto& C : Cases) EXPECT_EQ(NearestFolder(C.Folder), C.Nearest) << C.Name;

  Share.StopAnswering(120);
  for (const QString& Folder : {Share.Path() + QStringLiteral("/Backups/Old"), Share.Path() + QStringLiteral("/Backups"),
                                Share.Path()})
    EXPECT_EQ(NearestFolder(Folder), std::nullopt) << Folder.toStdString();
  EXPECT_EQ(NearestFolder(Path(QStringLiteral("Data/Old/Gone"))), Path(QStringLiteral("Data")));
}

// A window's proposed document folder (a print's PDF, the route export's folder) is the kept one
// only when it answers.
TEST_F(TFileDialogPlacesTest, AKeptDocumentFolderOnAShareThatStoppedAnsweringGivesWayToTheDocumentsFolder) {
  TSwitchableShare Share(Path(QStringLiteral("Real")));
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  const QString OnShare = Share.Path() + QStringLiteral("/Backups");
  EXPECT_EQ(UserDocumentFolder(OnShare), OnShare + u'/');
  Share.StopAnswering(120);
  EXPECT_EQ(UserDocumentFolder(OnShare), UserDocumentFolder());
  EXPECT_NE(UserDocumentFolder(), OnShare + u'/');
}

// The folder dialog's start in a kept folder on a share that stopped answering: it opens at home,
// also a second time while the first look still waits in the share.
TEST_F(TFileDialogPlacesTest, TheFolderDialogStartedOnAShareThatStoppedAnsweringOpensAtHome) {
  TSwitchableShare Share(Path(QStringLiteral("Real")));
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  const QString OnShare = Share.Path() + QStringLiteral("/Backups");
  EXPECT_EQ(BrowseStartFolder(OnShare), OnShare);
  Share.StopAnswering(120);
  for (int Opening = 1; Opening <= 2; ++Opening) {
    SCOPED_TRACE(Opening);
    QString Shown;
    bool Opened = false;
    OnModal<TFormBrowseFolder>([&](TFormBrowseFolder& Form) {
      Opened = true;
      // A dialog held until the share answered again by itself would open in the share.
      Shown = Form.ShellTreeView()->GetSelectedPath();
      Form.ButtonCancel()->click();
    });
    TBrowseFolderDialog Dialog;
    Dialog.Folder = OnShare;
    Dialog.Kind = bkSave;
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_TRUE(Opened);
    EXPECT_EQ(Shown, QDir::homePath() + u'/');
  }
}

}  // namespace
