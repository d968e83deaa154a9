#include <core/AppReg.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvShellView.h>
#include <core/HTMLBrowser.h>
#include <core/KvUtils.h>
#include <exchange/FrmCheckUpdates.h>
#include <exchange/KvPUSClient.h>
#include <exchange/KvServiceClient.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "LocalHttpServer.h"
#include "support/BrowseFolderShown.h"
#include "support/MessageAnswer.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int RootProgram = 1;

QByteArray Record(uint32_t Version) {
  return GUIDToStr(ProgInfoProductGUID(GetProgInfo())).toLatin1() + "\n" + VersionToStr(Version, 4).toLatin1() +
         "\n2026-12-01\n2026-12-01\n\n0\n\n\n\n0\n";
}

// The update service on a local server, answering by command.
class CheckUpdatesDialog : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    FVersion = ProgInfoVersion(GetProgInfo()) + (1u << 16);
    FServer.SetHandler("/pus/pus.php", [this](const QByteArray& Body) {
      FCommands << Body;
      const QByteArray Guid = GUIDToStr(ProgInfoProductGUID(GetProgInfo())).toLatin1();
      if (Body.startsWith(ServiceEncodeRequest("c=vi2")))
        return TLocalHttpServer::Reply(200, "0\n" + Record(FVersion) + "\xFF");
      if (Body.startsWith(ServiceEncodeRequest("c=vh"))) return TLocalHttpServer::Reply(200, "0\n" + FHistory + "\xFF");
      return FUpdateReply;
    });
    FServer.SetReply("/img.png", TLocalHttpServer::Reply(200, "png"));
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), RootProgram, QStringLiteral("Services"), QStringLiteral("UpdateURL"),
                      QString::fromLatin1(FServer.Url("/pus/pus.php")), Error);
    ASSERT_EQ(Error, nullptr);
    AppRegWriteString(GetAppReg(), RootProgram, QStringLiteral("Desktop\\Update"), QStringLiteral("DstFolder"),
                      FFolder.path() + QStringLiteral("/in"), Error);
    ASSERT_EQ(Error, nullptr);
    ASSERT_TRUE(QDir().mkpath(FFolder.path() + QStringLiteral("/in")));
  }

  TLocalHttpServer FServer;
  QTemporaryDir FFolder;
  uint32_t FVersion = 0;
  QByteArray FHistory = "<p><a name=\"NL\">Nederlands</a></p><p>x</p><p><a name=\"EN\">English</a></p>"
                        "<img src=\"http://127.0.0.1/img.png\">";
  QList<QByteArray> FCommands;
  QByteArray FUpdateReply = TLocalHttpServer::Reply(200, "0\n../harvex-setup.bin\n6\nSETUP!");
};

TEST_F(CheckUpdatesDialog, ShowsTheHistoryAndDownloadsTheUpdateUnderAPlainName) {
  FHistory.replace("http://127.0.0.1/", FServer.Url("/"));
  TFormCheckUpdates Form(QStringLiteral("Harvex"));
  Form.show();
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Form] { return Form.Stage() == 1; }));
  EXPECT_EQ(Form.LabelHeader()->text(),
            QStringLiteral("Version ") + VersionToStr(FVersion, 4) +
                QStringLiteral(" of Harvex 4 is now available. Click 'Download' to download and install this new version."));
  ASSERT_EQ(Form.ComboBoxLanguage()->count(), 2);
  EXPECT_EQ(Form.ComboBoxLanguage()->itemData(0).toInt(), 1);
  EXPECT_EQ(Form.ComboBoxLanguage()->itemData(1).toInt(), 2);
  EXPECT_EQ(Form.ButtonDownload()->text(), QStringLiteral("Download"));
  SaveWidgetPicture(Form, QStringLiteral("CheckUpdates-history"));
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Form] { return Form.result() == QDialog::Accepted; }));
  // The name from the server keeps only its last part, inside the chosen folder.
  EXPECT_EQ(Form.DownloadedFile(), FFolder.path() + QStringLiteral("/in/harvex-setup.bin"));
  EXPECT_EQ(ReadFileBytes(Form.DownloadedFile()), QByteArray("SETUP!"));
  EXPECT_EQ(FCommands.size(), 3);
  // The picture in the server's page was never asked for.
  EXPECT_EQ(FServer.Requests(), 3);
}

// The server sends the whole update file and closes the connection in good order before the
// chunked reply's last chunk, or short of the length it declared: the user is told the download
// failed, and no file is left that could be taken for the update.
TEST_F(CheckUpdatesDialog, AnUpdateCutOffIsRefusedAndLeavesNoFile) {
  const QByteArray Body = "0\nharvex-setup.bin\n6\nSETUP!";
  const QByteArray Chunked = "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                             QByteArray::number(Body.size(), 16) + "\r\n" + Body + "\r\n";
  const QByteArray Short = "HTTP/1.1 200 X\r\nContent-Length: " + QByteArray::number(Body.size() + 1) +
                           "\r\nConnection: close\r\n\r\n" + Body;
  for (const QByteArray& Reply : {Chunked, Short}) {
    SCOPED_TRACE(Reply.left(40).toStdString());
    FUpdateReply = Reply;
    TFormCheckUpdates Form(QStringLiteral("Harvex"));
    Form.show();
    QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&Form] { return Form.Stage() == 1; }));
    TMessageAutoAnswer Answers;
    QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&Form, &Answers] { return !Answers.Texts.isEmpty() && !Form.isVisible(); }));
    EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral("The connection to the server ended before its whole reply had "
                                                        "arrived, and nothing of it was used. Please try again later.")});
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    EXPECT_EQ(Form.DownloadedFile(), QString());
    EXPECT_EQ(QDir(FFolder.path() + QStringLiteral("/in")).entryList(QDir::Files | QDir::Hidden), QStringList());
  }
  // The same reply with its last chunk is the update.
  FUpdateReply = Chunked + "0\r\n\r\n";
  TFormCheckUpdates Form(QStringLiteral("Harvex"));
  Form.show();
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Form] { return Form.Stage() == 1; }));
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Form] { return Form.result() == QDialog::Accepted; }));
  EXPECT_EQ(ReadFileBytes(Form.DownloadedFile()), QByteArray("SETUP!"));
}

TEST_F(CheckUpdatesDialog, TheRunningVersionIsTheLatest) {
  FVersion = ProgInfoVersion(GetProgInfo());
  TFormCheckUpdates Form(QStringLiteral("Harvex"));
  Form.show();
  TMessageAutoAnswer Answers;
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Form] { return Form.result() == QDialog::Rejected && !Form.isVisible(); }));
  WaitUntil([&Answers] { return !Answers.Texts.isEmpty(); });
  EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral("You already have the latest version")});
}

TEST_F(CheckUpdatesDialog, AOneCharacterHistoryHidesTheViewerAndLanguages) {
  FHistory = "x";
  TFormCheckUpdates Form(QStringLiteral("Harvex"));
  Form.show();
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Form] { return Form.Stage() == 1; }));
  EXPECT_FALSE(Form.HTMLViewer()->isVisibleTo(&Form));
  EXPECT_FALSE(Form.ComboBoxLanguage()->isVisibleTo(&Form));
  EXPECT_EQ(Form.ComboBoxLanguage()->count(), 1);
}

TEST_F(CheckUpdatesDialog, CancelDuringTheVersionRequestClosesWithoutAWarning) {
  TFormCheckUpdates Form(QStringLiteral("Harvex"));
  Form.show();
  TMessageAutoAnswer Answers;
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  QTest::mouseClick(Form.ButtonCancel(), Qt::LeftButton);
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(Form.result(), QDialog::Rejected);
  EXPECT_EQ(Answers.Texts, QStringList());
}

// A server that says a newer version exists and then sends its release history without end: the
// history is cut off just past its limit (the server sees the connection closed), the user is told
// so and the dialog closes.
TEST_F(CheckUpdatesDialog, AHistoryWithoutEndIsRefusedWithAMessage) {
  constexpr qint64 Slack = qint64{64} << 20;  // what socket buffers hold beyond the limit
  FServer.SetEndlessReply("/pus/pus.php", ServiceEncodeRequest("c=vh"), "0\n<html><body>", "<p>Fixed.</p>\n",
                          PUSMaxHistory + 8 * Slack);
  TFormCheckUpdates Form(QStringLiteral("Harvex"));
  Form.show();
  TMessageAutoAnswer Answers;
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Form, &Answers] { return !Answers.Texts.isEmpty() && !Form.isVisible(); }));
  EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral(
                               "The release history sent by the Program Update Server is larger than 4 MB and was not read.")});
  EXPECT_EQ(Form.result(), QDialog::Rejected);
  EXPECT_EQ(Form.Stage(), 0);
  ASSERT_TRUE(WaitUntil([this] { return FServer.EndlessEnded(); }));
  EXPECT_TRUE(FServer.EndlessClosedByClient());
  EXPECT_LT(FServer.EndlessSent(), PUSMaxHistory + Slack);
}

TEST_F(CheckUpdatesDialog, ReleaseHistoryCodes) {
  EXPECT_EQ(ReleaseHistoryLanguageCode(5), QStringLiteral("SP"));
  EXPECT_EQ(ReleaseHistoryLanguageCode(0), QString());
  EXPECT_EQ(ReleaseHistoryLanguageFromCode(QStringLiteral("dk")), 7);
  EXPECT_EQ(ReleaseHistoryLanguageFromCode(QStringLiteral("DA")), 0);
}

TEST_F(CheckUpdatesDialog, Pictures) {
  SaveWindowPictures(QStringLiteral("CheckUpdates"), 4, [] { return std::make_unique<TFormCheckUpdates>(QStringLiteral("Harvex")); });
}

// The download folder kept on a share that has since stopped answering: the folder dialog opens at
// home, and the download is refused with the reason before the update is asked for.
TEST_F(CheckUpdatesDialog, AFolderOnAShareThatStoppedAnsweringIsBrowsedFromHomeAndRefusedWithTheReason) {
  TSwitchableShare Share(FFolder.path() + QStringLiteral("/in"));
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), RootProgram, QStringLiteral("Desktop\\Update"), QStringLiteral("DstFolder"),
                    Share.Path(), Error);
  ASSERT_EQ(Error, nullptr);
  // Answered again after two minutes at the latest: what waits for it fails on its answer.
  Share.StopAnswering(120);
  TFormCheckUpdates Form(QStringLiteral("Harvex"));
  Form.show();
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&Form] { return Form.Stage() == 1; }));
  EXPECT_EQ(FolderShownOnBrowse([&] { Form.ButtonBrowse()->click(); }), QDir::homePath() + u'/');
  TMessageAnswer Answer;
  QTest::mouseClick(Form.ButtonDownload(), Qt::LeftButton);
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_TRUE(Answer.Text.startsWith(QStringLiteral("The folder \"%1\" did not answer within 2 seconds.").arg(Share.Path())))
      << Answer.Text.toStdString();
  EXPECT_EQ(Form.Stage(), 1);
  EXPECT_EQ(FCommands.size(), 2);  // the version and the history, no update file
}

}  // namespace
