#include <core/KvUtils.h>
#include <exchange/KvCurlTransfer.h>
#include <exchange/KvPUSClient.h>

#include "LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const TGUID Product = StrToGUID(QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));

QByteArray Record(const QByteArray& Version, const QByteArray& Date = "2026-11-02") {
  return "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\n" + Version + "\n" + Date + "\n2026-11-03 12:00:00\nA\n7\nB\nC\nD\n9\n";
}

struct TLog {
  QString Text;
  void Attach(TPUSClient& Client) {
    Client.OnRequestVersion = [this](int Index, int Count, const TPUSVersionInfo& V) {
      Text += QStringLiteral("V%1/%2:%3,%4,%5;").arg(Index).arg(Count).arg(VersionToStr(V.Version, 4)).arg(V.DateA).arg(V.NumberB);
    };
    Client.OnRequestHistory = [this](const QString& H) { Text += QStringLiteral("H:%1;").arg(H); };
    Client.OnRequestUpdateFile = [this](int64_t Progress, int64_t Size, int Index, int Count, const TGUID&,
                                        const QString& Name) {
      Text += QStringLiteral("U%1/%2:%3/%4,%5;").arg(Index).arg(Count).arg(Progress).arg(Size).arg(QFileInfo(Name).fileName());
    };
    Client.OnCommandDone = [this](TPUSCommand Command, int32_t Result) {
      Text += QStringLiteral("D%1:%2;").arg(Command).arg(Result);
    };
  }
};

// Feeds Reply in pieces into a client writing to Folder; the events, with progress events of
// blocks left out (their number depends on the split) unless All.
QString Feed(TPUSCommand Command, const QList<QByteArray>& Pieces, const QString& Folder) {
  TPUSClient Client(nullptr);
  Client.SetDownloadFolder(Folder);
  TLog Log;
  Log.Attach(Client);
  Client.SelectCommand(Command, {Product});
  for (const QByteArray& Piece : Pieces) Client.DocumentData(Piece);
  Client.RequestDone(TTransferEnd{});
  return Log.Text;
}

struct TReplyCase {
  const char* Name;
  TPUSCommand Command;
  QByteArray Reply;
  const char* Expected;  // progress events of single blocks removed
  const char* File;      // the file in the folder afterwards ("" none) and its bytes
  QByteArray Bytes;
};

const TReplyCase ReplyCases[] = {
    {"Version", pcReqVersion, "0\n" + Record("4.2.1.7") + "\xFF", "V1/1:4.2.1.7,46328,9;D1:0;", "", ""},
    {"TwoRecordsForOneGuid", pcReqVersion, "0\n" + Record("4.2") + Record("4.3") + "\xFF",
     "V1/1:4.2.0.0,46328,9;V2/1:4.3.0.0,46328,9;D1:-1;", "", ""},
    {"DateNotADate", pcReqVersion, "0\n" + Record("4.2", "2026-13-02") + "\xFF", "D1:-1;", "", ""},
    {"NoVersionKnown", pcReqVersion, "0\n" + Record("0", "1899-12-30") + "\xFF", "V1/1:0.0.0.0,0,9;D1:0;", "", ""},
    {"History", pcReqHistory, "0\n<p>one\r\ntwo</p>\xFF", "H:<p>one\r\ntwo</p>;D2:0;", "", ""},
    {"HistoryByteAfterEnd", pcReqHistory, "0\nx\xFFy", "H:x;D2:-1;", "", ""},
    {"HistoryNoEnd", pcReqHistory, "0\nx", "D2:-1;", "", ""},
    {"UpdateFile", pcReqUpdateFile, "0\nsetup.bin\n5\nHELLO", "U1/1:5/5,setup.bin;D3:0;", "setup.bin", "HELLO"},
    {"UpdateFileSizeZero", pcReqUpdateFile, "0\nsetup.bin\n0\n", "U1/1:0/0,setup.bin;D3:0;", "", ""},
    // A file cut short never appears under its name.
    {"UpdateFileShort", pcReqUpdateFile, "0\nsetup.bin\n5\nHEL", "D3:-1;", "", ""},
    // A file whole on its own, in a reply that fails after it, is not left for the user to start.
    {"UpdateFileByteAfterEnd", pcReqUpdateFile, "0\nsetup.bin\n2\nHIX", "U1/1:2/2,setup.bin;D3:-1;", "", ""},
    // A server name with folders keeps only its last part, inside the download folder.
    {"UpdateFileNameUp", pcReqUpdateFile, "0\n../../x\n2\nHI", "U1/1:2/2,x;D3:0;", "x", "HI"},
    {"UpdateFileNameAbsolute", pcReqUpdateFile, "0\n/etc/y\n2\nHI", "U1/1:2/2,y;D3:0;", "y", "HI"},
    {"UpdateFileNameDots", pcReqUpdateFile, "0\n..\n2\nHI", "D3:-1;", "", ""},
};

class PUSClientReply : public ::testing::TestWithParam<TReplyCase> {};

// Keeps of the progress events only those of a whole file, once: how many blocks came before
// follows the split.
QString WithoutBlockProgress(const QString& Text) {
  QStringList Kept;
  for (const QString& Event : Text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (Event.startsWith(QLatin1Char('U'))) {
      const QStringList Sizes = Event.section(QLatin1Char(':'), 1).section(QLatin1Char(','), 0, 0).split(QLatin1Char('/'));
      if (Sizes[0] != Sizes[1] || (!Kept.isEmpty() && Kept.last() == Event)) continue;
    }
    Kept << Event;
  }
  return Kept.join(QLatin1Char(';')) + QLatin1Char(';');
}

TEST_P(PUSClientReply, GivesTheSameEventsAndFileWhereverTheReplyIsSplit) {
  const TReplyCase& Case = GetParam();
  const auto Check = [&Case](const QList<QByteArray>& Pieces, qsizetype At) {
    QTemporaryDir Top;
    const QString Folder = Top.path() + QStringLiteral("/a/b");
    ASSERT_TRUE(QDir().mkpath(Folder));
    EXPECT_EQ(WithoutBlockProgress(Feed(Case.Command, Pieces, Folder)), QString::fromLatin1(Case.Expected))
        << "split at " << At;
    const QStringList Files = QDir(Folder).entryList(QDir::Files);
    if (*Case.File) {
      ASSERT_EQ(Files, QStringList{QString::fromLatin1(Case.File)}) << "split at " << At;
      EXPECT_EQ(ReadFileBytes(Folder + QLatin1Char('/') + QString::fromLatin1(Case.File)), Case.Bytes);
    } else {
      EXPECT_TRUE(Files.isEmpty()) << "split at " << At;
    }
    // Nothing lands beside or above the download folder.
    EXPECT_EQ(QDir(Top.path() + QStringLiteral("/a")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(Top.path()).entryList(QDir::Files), QStringList());
  };
  for (qsizetype At = 0; At <= Case.Reply.size(); ++At) Check({Case.Reply.left(At), Case.Reply.mid(At)}, At);
  QList<QByteArray> Bytes;
  for (const char C : Case.Reply) Bytes.append(QByteArray(1, C));
  Check(Bytes, -1);
}

INSTANTIATE_TEST_SUITE_P(Table, PUSClientReply, ::testing::ValuesIn(ReplyCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PUSClient, ReportsProgressAfterEveryBlock) {
  QTemporaryDir Folder;
  EXPECT_EQ(Feed(pcReqUpdateFile, {"0\nf\n4\nAB", "CD"}, Folder.path()), QStringLiteral("U1/1:2/4,f;U1/1:4/4,f;U1/1:4/4,f;D3:0;"));
}

// The server's name never replaces a file the user keeps in the download folder.
TEST(PUSClient, AnUpdateFileOfATakenNameGetsANumber) {
  QTemporaryDir Folder;
  ASSERT_TRUE(WriteFileBytes(Folder.filePath(QStringLiteral("setup.bin")), "mine"));
  EXPECT_EQ(Feed(pcReqUpdateFile, {"0\n/x/setup.bin\n2\nHI"}, Folder.path()),
            QStringLiteral("U1/1:2/2,setup (2).bin;U1/1:2/2,setup (2).bin;D3:0;"));
  EXPECT_EQ(ReadFileBytes(Folder.filePath(QStringLiteral("setup.bin"))), QByteArray("mine"));
  EXPECT_EQ(ReadFileBytes(Folder.filePath(QStringLiteral("setup (2).bin"))), QByteArray("HI"));
}

// The files of a reply take their names when the reply ended whole: two files the server names
// alike get two names, and a reply that the connection cut off after them leaves neither.
TEST(PUSClient, TheFilesOfAReplyAppearOnlyWhenItEndedWhole) {
  const TGUID Second = StrToGUID(QStringLiteral("{1A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
  const QByteArray Reply = "0\nsetup.bin\n2\nHIsetup.bin\n3\nYOU";
  for (const int Error : {0, TransferErrorIncomplete, TransferErrorSocket}) {
    SCOPED_TRACE(Error);
    QTemporaryDir Folder;
    TPUSClient Client(nullptr);
    Client.SetDownloadFolder(Folder.path());
    TLog Log;
    Log.Attach(Client);
    Client.SelectCommand(pcReqUpdateFile, {Product, Second});
    Client.DocumentData(Reply);
    // Both files arrived whole, and neither is in place before the reply's end.
    EXPECT_EQ(QDir(Folder.path()).entryList({QStringLiteral("setup*.bin")}, QDir::Files), QStringList());
    TTransferEnd End;
    End.Error = Error;
    Client.RequestDone(End);
    const QStringList Files = QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden);
    if (Error != 0) {
      EXPECT_TRUE(Log.Text.endsWith(QStringLiteral("D3:%1;").arg(Error == TransferErrorIncomplete ? ServiceReplyIncomplete : -2001)))
          << Log.Text.toStdString();
      EXPECT_EQ(Files, QStringList());
      continue;
    }
    EXPECT_TRUE(Log.Text.contains(QStringLiteral("U2/2:3/3,setup (2).bin;"))) << Log.Text.toStdString();
    EXPECT_TRUE(Log.Text.endsWith(QStringLiteral("D3:0;")));
    EXPECT_EQ(Files, (QStringList{QStringLiteral("setup (2).bin"), QStringLiteral("setup.bin")}));
    EXPECT_EQ(ReadFileBytes(Folder.filePath(QStringLiteral("setup.bin"))), QByteArray("HI"));
    EXPECT_EQ(ReadFileBytes(Folder.filePath(QStringLiteral("setup (2).bin"))), QByteArray("YOU"));
  }
}

// A cancel, also after the file's last byte while the reply has not ended, keeps nothing of it.
TEST(PUSClient, ACancelKeepsNothing) {
  QTemporaryDir Folder;
  TPUSClient Client(nullptr);
  Client.SetDownloadFolder(Folder.path());
  Client.SelectCommand(pcReqUpdateFile, {Product});
  Client.DocumentData("0\nsetup.bin\n2\nHI");
  Client.Cancel();
  EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(PUSClient, AnUnwritableFolderEndsWithTheWriteError) {
  QTemporaryDir Folder;
  const QString Missing = Folder.path() + QStringLiteral("/missing");
  TPUSClient Client(nullptr);
  Client.SetDownloadFolder(Missing);
  TLog Log;
  Log.Attach(Client);
  Client.SelectCommand(pcReqUpdateFile, {Product});
  Client.DocumentData("0\nsetup.bin\n2\nHI");
  EXPECT_EQ(Log.Text, QStringLiteral("D3:-1002;"));
  EXPECT_TRUE(Client.GetErrorMessage(-1002).startsWith(QStringLiteral("Could not write to the file \"%1/setup.bin\". Please check the following points:\r\n\r\n").arg(Missing)));
}

// However the reply comes in, a history past its limit is not gathered on; one of the limit's
// size is read whole.
TEST(PUSClient, AHistoryPastItsLimitEndsTheCommand) {
  QTemporaryDir Folder;
  const QByteArray Text(PUSMaxHistory - 3, 'x');  // with "0\n" and the end byte: the limit
  EXPECT_EQ(Feed(pcReqHistory, {"0\n", Text + 'x', "\xFF"}, Folder.path()),
            QStringLiteral("D2:%1;").arg(ServiceReplyTooLarge));
  EXPECT_EQ(Feed(pcReqHistory, {"0\n", Text, "\xFF"}, Folder.path()),
            QStringLiteral("H:%1;D2:0;").arg(QString::fromLatin1(Text)));
}

TEST(PUSClient, AsksALocalServerForTheVersion) {
  TLocalHttpServer Server;
  Server.SetReply("/pus/pus.php", TLocalHttpServer::Reply(200, "0\n" + Record("5.0") + "\xFF"));
  TPUSClient Client(nullptr);
  Client.SetURL(QString::fromLatin1(Server.Url("/pus/pus.php")));
  TLog Log;
  Log.Attach(Client);
  Client.RequestVersion(Product);
  ASSERT_TRUE(WaitUntil([&] { return Log.Text.contains(QLatin1String("D1:")); }));
  EXPECT_EQ(Log.Text, QStringLiteral("V1/1:5.0.0.0,46328,9;D1:0;"));
  EXPECT_EQ(Server.LastBody(), ServiceEncodeRequest("c=vi2&gc=1&g0={0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
}

}  // namespace
