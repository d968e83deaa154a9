#include <exchange/KvCurlTransfer.h>
#include <exchange/KvGRIBClient.h>
#include <exchange/KvPUSClient.h>
#include <kvlib/base/KvLanguage.h>

#include "LocalHttpServer.h"

#include <gtest/gtest.h>

namespace {

QByteArray Source(int Id, const QByteArray& Name) {
  return QByteArray::number(Id) + "\n1\n1\nlat1,days\ngeo,combo:1;2;3\nftp.example.org\nuser\nsecret\n" + Name +
         "\n50.5,2\n0\n-60\n";
}

// Every event of one command as text, to compare the outcome of all splits of one reply.
struct TLog {
  QString Text;
  void Attach(TGRIBClient& Client) {
    Client.OnRequestSources = [this](int Index, int Count, const TGRIBSourceRecord& R) {
      Text += QStringLiteral("S%1/%2:%3,%4,%5,%6;").arg(Index).arg(Count).arg(R.id).arg(R.displayName, R.paramKinds).arg(R.timeOffset);
    };
    Client.OnRequestFilename = [this](const QString& Name) { Text += QStringLiteral("F:%1;").arg(Name); };
    Client.OnCommandDone = [this](TGRIBCommand Command, int32_t Result) {
      Text += QStringLiteral("D%1:%2;").arg(Command).arg(Result);
    };
  }
};

// Feeds Reply in the given pieces and then ends the transfer as a complete one.
QString Feed(TGRIBCommand Command, const QList<QByteArray>& Pieces, long Status = 200) {
  TGRIBClient Client(nullptr);
  TLog Log;
  Log.Attach(Client);
  Client.SelectCommand(Command);
  Client.SetHttpStatus(Status);
  for (const QByteArray& Piece : Pieces) Client.DocumentData(Piece);
  Client.RequestDone(TTransferEnd{});
  return Log.Text;
}

struct TReplyCase {
  const char* Name;
  TGRIBCommand Command;
  QByteArray Reply;
  const char* Expected;
};

const QByteArray TwoSources = "0\n2\n" + Source(1, "Europe") + Source(7, "Hidden") + "\xFF";

const TReplyCase ReplyCases[] = {
    {"TwoSources", gcReqSources2, TwoSources, "S0/2:1,Europe,geo,combo:1;2;3,-60;S1/2:7,Hidden,geo,combo:1;2;3,-60;D1:0;"},
    {"ThreeAnnouncedTwoSent", gcReqSources2, "0\n3\n" + Source(1, "A") + Source(2, "B") + "\xFF",
     "S0/3:1,A,geo,combo:1;2;3,-60;S1/3:2,B,geo,combo:1;2;3,-60;D1:-1;"},
    {"NoEndByte", gcReqSources2, "0\n1\n" + Source(1, "A"), "D1:-1;"},
    {"LastLineWithoutLF", gcReqSources2, "0\n1\n" + Source(1, "A").chopped(1), "D1:-1;"},
    {"ByteAfterEnd", gcReqSources2, "0\n1\n" + Source(1, "A") + "\xFFx", "S0/1:1,A,geo,combo:1;2;3,-60;D1:-1;"},
    {"Empty", gcReqSources2, "", "D1:-1;"},
    {"EmptyFirstLine", gcReqSources2, "\n2\n", "D1:-1000;"},
    {"CRLF", gcReqSources2, "0\r\n2\r\n", "D1:-1;"},
    {"ServerCode", gcReqSources2, "-3\n", "D1:-3;"},
    {"IdNoNumber", gcReqSources2, "0\n1\nx1\n", "D1:-1;"},
    {"ZeroSources", gcReqSources2, "0\n0\n\xFF", "D1:-1;"},
    {"Filename", gcReqFilename, "0\n/pub/grib/f 1.grb\n\xFF", "F:/pub/grib/f 1.grb;D3:0;"},
    {"FilenameNotFound", gcReqFilename, "-5\n/x\n\xFF", "D3:-5;"},
    {"FilenameOtherEndByte", gcReqFilename, "0\n/x\nA", "D3:-1;"},
    {"FilenameNoEndByte", gcReqFilename, "0\n/x\n", "D3:-1;"},
};

class GRIBClientReply : public ::testing::TestWithParam<TReplyCase> {};

// The parser keeps its state between blocks: every split of the reply, and a reply that arrives
// byte by byte, give the same events as the reply in one block.
TEST_P(GRIBClientReply, GivesTheSameEventsWhereverTheReplyIsSplit) {
  const TReplyCase& Case = GetParam();
  EXPECT_EQ(Feed(Case.Command, {Case.Reply}), QString::fromLatin1(Case.Expected));
  for (qsizetype At = 0; At <= Case.Reply.size(); ++At)
    ASSERT_EQ(Feed(Case.Command, {Case.Reply.left(At), Case.Reply.mid(At)}), QString::fromLatin1(Case.Expected))
        << "split at " << At;
  QList<QByteArray> Bytes;
  for (const char C : Case.Reply) Bytes.append(QByteArray(1, C));
  EXPECT_EQ(Feed(Case.Command, Bytes), QString::fromLatin1(Case.Expected));
}

INSTANTIATE_TEST_SUITE_P(Table, GRIBClientReply, ::testing::ValuesIn(ReplyCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ZeroSources above: "0 sources" then the end byte has no record, so the end byte is read as the
// first byte of a record's line and the reply never reaches its end.

TEST(GRIBClient, AnHttpErrorStatusIsTheResultAndTheBodyIsNotParsed) {
  EXPECT_EQ(Feed(gcReqSources2, {"0\n1\n" + Source(1, "A") + "\xFF"}, 503), QStringLiteral("D1:503;"));
  // Without a body the status never reaches the parser: the reply is incomplete.
  EXPECT_EQ(Feed(gcReqSources2, {}, 404), QStringLiteral("D1:-1;"));
}

// A line longer than any the service sends ends the command at once, whatever the split, instead
// of gathering the whole reply in memory; a line of the longest length still counts.
TEST(GRIBClient, AReplyLinePastTheLimitEndsTheCommand) {
  const QByteArray Long = "0\n" + QByteArray(ServiceMaxLineLength + 1, 'x') + "\n\xFF";
  EXPECT_EQ(Feed(gcReqFilename, {Long}), QStringLiteral("D3:%1;").arg(ServiceReplyTooLong));
  QList<QByteArray> Pieces;
  for (qsizetype At = 0; At < Long.size(); At += 4000) Pieces << Long.mid(At, 4000);
  EXPECT_EQ(Feed(gcReqFilename, Pieces), QStringLiteral("D3:%1;").arg(ServiceReplyTooLong));
  const QByteArray Name = "/" + QByteArray(ServiceMaxLineLength - 1, 'x');
  EXPECT_EQ(Feed(gcReqFilename, {"0\n" + Name + "\n\xFF"}), QStringLiteral("F:%1;D3:0;").arg(QString::fromLatin1(Name)));
  TGRIBClient Client(nullptr);
  EXPECT_TRUE(Client.ErrorToText(ServiceReplyTooLong).startsWith(QStringLiteral("The server's reply was far longer")));
}

TEST(GRIBClient, ScramblesEachByteIntoUpperCaseHexWithoutLeadingZero) {
  EXPECT_EQ(ServiceEncodeRequest("c=rs2"), QByteArray("d=742A656425"));
  // A byte that meets the key below 16 takes one digit: the body is shorter than twice the query.
  EXPECT_EQ(ServiceEncodeRequest(QByteArray("\x10\x17\x2A", 3)), QByteArray("d=703D"));
}

TEST(GRIBClient, ErrorTextsFollowTheResultCodes) {
  TGRIBClient Client(nullptr);
  EXPECT_EQ(Client.ErrorToText(-5), QStringLiteral("The requested GRIB-file could not be found. Please try again later."));
  EXPECT_TRUE(Client.ErrorToText(-2000).startsWith(QStringLiteral("Could not connect to the GRIB Server.\r\n\r\n")));
  EXPECT_TRUE(Client.ErrorToText(503).startsWith(QStringLiteral("The GRIB Server could not fulfill")));
  EXPECT_TRUE(Client.ErrorToText(404).startsWith(QStringLiteral("The GRIB Server could not process")));
  EXPECT_TRUE(Client.ErrorToText(-1).startsWith(QStringLiteral("The GRIB Server encountered an internal error.")));
  EXPECT_EQ(Client.ErrorToText(0), QString());
  EXPECT_EQ(Client.ErrorToText(-1001), QString());
}

TEST(GRIBClient, AsksALocalServerForSourcesAndAFileName) {
  TLocalHttpServer Server;
  Server.SetReply("/grib/grib.php", TLocalHttpServer::Reply(200, TwoSources));
  TGRIBClient Client(nullptr);
  Client.SetURL(QString::fromLatin1(Server.Url("/grib/grib.php")));
  TLog Log;
  Log.Attach(Client);
  Client.RequestSources();
  ASSERT_TRUE(WaitUntil([&] { return Log.Text.contains(QLatin1String("D1:")); }));
  EXPECT_EQ(Log.Text, QStringLiteral("S0/2:1,Europe,geo,combo:1;2;3,-60;S1/2:7,Hidden,geo,combo:1;2;3,-60;D1:0;"));
  EXPECT_EQ(Server.LastBody(), QByteArray("d=742A656425"));

  Server.SetReply("/grib/grib.php", TLocalHttpServer::Reply(200, "0\n/f.grb\n\xFF"));
  Log.Text.clear();
  Client.RequestFilename(7, {QStringLiteral("days")}, {QStringLiteral("2")});
  ASSERT_TRUE(WaitUntil([&] { return Log.Text.contains(QLatin1String("D3:")); }));
  EXPECT_EQ(Log.Text, QStringLiteral("F:/f.grb;D3:0;"));
  EXPECT_EQ(Server.LastBody(), ServiceEncodeRequest("c=rf&id=7&co=1&days=2"));
}

TEST(GRIBClient, ARefusedConnectionIsASocketError) {
  quint16 Port = 0;
  {
    TLocalHttpServer Closed;
    Port = Closed.serverPort();
  }
  TGRIBClient Client(nullptr);
  Client.SetURL(QStringLiteral("http://127.0.0.1:%1/grib/grib.php").arg(Port));
  TLog Log;
  Log.Attach(Client);
  Client.RequestSources();
  ASSERT_TRUE(WaitUntil([&] { return !Log.Text.isEmpty(); }));
  EXPECT_EQ(Log.Text, QStringLiteral("D1:-2001;"));
  const QString Text = Client.ErrorToText(-2001);
  EXPECT_TRUE(Text.startsWith(QStringLiteral("A network error occurred: "))) << Text.toStdString();
  // libcurl's reason, naming the server it could not reach.
  EXPECT_TRUE(Text.contains(QStringLiteral("127.0.0.1"))) << Text.toStdString();
}

// A service whose certificate no authority signed is refused with libcurl's own reason, in the
// user's words around it; so is the update service.
TEST(GRIBClient, ASelfSignedCertificateIsRefusedWithItsReason) {
  TSelfSignedHttpsServer Server;
  ASSERT_FALSE(Server.Url("/").isEmpty()) << Server.Problem().toStdString();
  TGRIBClient Client(nullptr);
  Client.SetURL(QString::fromLatin1(Server.Url("/grib/grib.php")));
  TLog Log;
  Log.Attach(Client);
  Client.RequestSources();
  ASSERT_TRUE(WaitUntil([&] { return !Log.Text.isEmpty(); }));
  EXPECT_EQ(Log.Text, QStringLiteral("D1:%1;").arg(ServiceCertificateRefused));

  TPUSClient Update(nullptr);
  Update.SetURL(QString::fromLatin1(Server.Url("/pus/pus.php")));
  int32_t Result = 0;
  Update.OnCommandDone = [&Result](TPUSCommand, int32_t R) { Result = R; };
  Update.RequestVersion(TGUID{});
  ASSERT_TRUE(WaitUntil([&] { return Result != 0; }));
  EXPECT_EQ(Result, ServiceCertificateRefused);
  struct TCase {
    int Language;
    const char* Text;
  };
  const TCase Cases[] = {
      {1, "The server's certificate was not accepted: SSL certificate problem: self-signed certificate"},
      {3, "Das Zertifikat des Servers wurde nicht anerkannt: SSL certificate problem: self-signed certificate"},
  };
  const int Before = GetCurrentLanguage();
  for (const TCase& C : Cases) {
    SetCurrentLanguage(C.Language);
    EXPECT_EQ(Client.ErrorToText(ServiceCertificateRefused), QString::fromUtf8(C.Text));
    EXPECT_EQ(Update.GetErrorMessage(ServiceCertificateRefused), QString::fromUtf8(C.Text));
  }
  // 0 is "not chosen yet", which reads as English.
  SetCurrentLanguage(Before > 0 ? Before : 1);
}

TEST(GRIBClient, RefusesAServiceURLThatIsNotHttp) {
  TGRIBClient Client(nullptr);
  Client.SetURL(QStringLiteral("file:///etc/passwd"));
  TLog Log;
  Log.Attach(Client);
  Client.RequestSources();
  EXPECT_EQ(Log.Text, QStringLiteral("D1:-100;"));
  EXPECT_FALSE(Client.IsBusy());
}

TEST(GRIBClient, CancelReportsNothingMore) {
  TLocalHttpServer Server;
  Server.SetReply("/g", TLocalHttpServer::Reply(200, TwoSources));
  TGRIBClient Client(nullptr);
  Client.SetURL(QString::fromLatin1(Server.Url("/g")));
  TLog Log;
  Log.Attach(Client);
  Client.RequestSources();
  Client.Cancel();
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(Log.Text, QString());
}

}  // namespace
