#include <exchange/GRIBDownloader.h>
#include <exchange/KvCurlTransfer.h>
#include <exchange/KvGRIBClient.h>
#include <exchange/KvPUSClient.h>
#include <core/KvUtils.h>

#include "LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <curl/curl.h>

namespace {

// What the system's socket buffers (a receive window may grow to 32 MiB here) and the transfer's
// queue can hold beyond a limit when the client stops reading: a client that reads on sends far
// more before the server's cap.
constexpr qint64 Slack = qint64{64} << 20;

struct TOutcome {
  int32_t Result = 0;
  QString Message;
};

// One request of a client to Url, waited for to its end.
using TRun = std::function<std::optional<TOutcome>(const QByteArray& Url, const QString& Folder)>;

const TGUID Product = StrToGUID(QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));

TRun Update(TPUSCommand Command) {
  return [Command](const QByteArray& Url, const QString&) {
    TPUSClient Client(nullptr);
    Client.SetURL(QString::fromLatin1(Url));
    std::optional<TOutcome> Outcome;
    bool History = false;
    Client.OnRequestHistory = [&History](const QString&) { History = true; };
    Client.OnCommandDone = [&](TPUSCommand, int32_t Result) { Outcome = TOutcome{Result, Client.GetErrorMessage(Result)}; };
    if (Command == pcReqHistory) Client.RequestHistory(Product);
    else Client.RequestVersion(Product);
    WaitUntil([&Outcome] { return Outcome.has_value(); });
    EXPECT_FALSE(History) << "a history cut off is never shown";
    return Outcome;
  };
}

TRun Grib(TGRIBCommand Command) {
  return [Command](const QByteArray& Url, const QString&) {
    TGRIBClient Client(nullptr);
    Client.SetURL(QString::fromLatin1(Url));
    std::optional<TOutcome> Outcome;
    Client.OnCommandDone = [&](TGRIBCommand, int32_t Result) { Outcome = TOutcome{Result, Client.ErrorToText(Result)}; };
    if (Command == gcReqFilename) Client.RequestFilename(1, {}, {});
    else Client.RequestSources();
    WaitUntil([&Outcome] { return Outcome.has_value(); });
    return Outcome;
  };
}

std::optional<TOutcome> GribFile(const QByteArray& Url, const QString& Folder) {
  TGRIBSourceRecord Source;
  Source.server = QString::fromLatin1(Url);
  TGRIBDownloader Downloader(Source, QStringLiteral(""), Folder);
  std::optional<TOutcome> Outcome;
  Downloader.OnDone = [&Outcome](const QString& File, int32_t Result) { Outcome = TOutcome{Result, File}; };
  if (const int32_t Started = Downloader.Start(); Started != 0) return TOutcome{Started, {}};
  WaitUntil([&Outcome] { return Outcome.has_value(); });
  return Outcome;
}

QByteArray Record() {
  return "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\n4.2\n2026-11-02\n2026-11-02\nA\n7\nB\nC\nD\n9\n";
}
QByteArray Source() {
  return "1\n0\n1\nlat1\ngeo\nhttp://files.example.org\n\n\nEurope\n50\n0\n0\n";
}

struct TCase {
  const char* Name;
  TRun Run;
  qint64 Limit;
  bool Endless;       // false: a finite reply that declares a length past the limit
  QByteArray Start;   // the reply's first bytes
  QByteArray Fill;    // repeated without end after Start
  int32_t Result;
  const char* Message;  // "" where the dialog says it (the GRIB file)
};

const TCase Cases[] = {
    {"ReleaseHistoryWithoutEnd", Update(pcReqHistory), PUSMaxHistory, true, "0\n<html><body>", "<p>Fixed.</p>\n",
     ServiceReplyTooLarge, "The release history sent by the Program Update Server is larger than 4 MB and was not read."},
    {"ReleaseHistoryDeclaredTooLarge", Update(pcReqHistory), PUSMaxHistory, false, "0\n<html>", "",
     ServiceReplyTooLarge, "The release history sent by the Program Update Server is larger than 4 MB and was not read."},
    {"VersionRecordsWithoutEnd", Update(pcReqVersion), ServiceMaxListReply, true, "0\n", Record(), ServiceReplyTooLarge,
     "The version information sent by the Program Update Server is larger than 1 MB and was not read."},
    {"GRIBSourcesWithoutEnd", Grib(gcReqSources2), ServiceMaxListReply, true, "0\n100000000\n", Source(),
     ServiceReplyTooLarge, "The list of GRIB sources sent by the GRIB Server is larger than 1 MB and was not read."},
    {"GRIBSourcesDeclaredTooLarge", Grib(gcReqSources2), ServiceMaxListReply, false, "0\n2\n", "", ServiceReplyTooLarge,
     "The list of GRIB sources sent by the GRIB Server is larger than 1 MB and was not read."},
    {"GRIBFileNameDeclaredTooLarge", Grib(gcReqFilename), ServiceMaxListReply, false, "0\n/f.grb\n", "",
     ServiceReplyTooLarge, "The GRIB Server's answer naming the GRIB file is larger than 1 MB and was not read."},
    {"GRIBFileWithoutEnd", GribFile, GRIBDownloadMaxSize, true, "GRIB", "GRIB-data-", GRIBDownloadTooLarge, ""},
    {"GRIBFileDeclaredTooLarge", GribFile, GRIBDownloadMaxSize, false, "GRIB", "", GRIBDownloadDeclaredTooLarge, ""},
};

class ServerReplyLimits : public ::testing::TestWithParam<TCase> {};

// A reply larger than its format can need is cut off as soon as it passes the limit (the server
// sees the connection closed long before it could have sent much more), refused with a message
// that names what was too large, and leaves no file.
TEST_P(ServerReplyLimits, AReplyPastItsLimitIsCutOffAndNamed) {
  const TCase& Case = GetParam();
  TLocalHttpServer Server;
  const QByteArray Path = "/service";
  const qint64 Cap = Case.Limit + 8 * Slack;
  if (Case.Endless)
    Server.SetEndlessReply(Path, "", Case.Start, Case.Fill, Cap);
  else
    Server.SetReply(Path, "HTTP/1.1 200 X\r\nContent-Length: " + QByteArray::number(Case.Limit + 1) +
                              "\r\nConnection: close\r\n\r\n" + Case.Start);
  QTemporaryDir Folder;
  const auto Outcome = Case.Run(Server.Url(Path), Folder.path());
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, Case.Result);
  if (*Case.Message) {
    EXPECT_EQ(Outcome->Message, QString::fromUtf8(Case.Message));
  }
  EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  if (!Case.Endless) return;
  ASSERT_TRUE(WaitUntil([&Server] { return Server.EndlessEnded(); }));
  EXPECT_TRUE(Server.EndlessClosedByClient());
  EXPECT_GT(Server.EndlessSent(), Case.Limit);
  EXPECT_LT(Server.EndlessSent(), Case.Limit + Slack) << "the client read on past its limit";
}

INSTANTIATE_TEST_SUITE_P(Table, ServerReplyLimits, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// How a reply ends: in full, or cut off by a server that closes the connection in good order.
enum TEnding { Whole, ChunkedWhole, ChunkedWithoutLastChunk, ChunkedCutInAChunk, ShortOfItsLength };

const char* EndingName(TEnding Ending) {
  static const char* const Names[] = {"Whole", "ChunkedWhole", "ChunkedWithoutLastChunk", "ChunkedCutInAChunk",
                                      "ShortOfItsLength"};
  return Names[Ending];
}

// The raw reply of status 200 carrying Body, ended as Ending says.
QByteArray Ended(const QByteArray& Body, TEnding Ending) {
  const QByteArray Head = "HTTP/1.1 200 X\r\n";
  if (Ending == Whole) return TLocalHttpServer::Reply(200, Body);
  if (Ending == ShortOfItsLength)
    return Head + "Content-Length: " + QByteArray::number(Body.size() + 10) + "\r\nConnection: close\r\n\r\n" + Body;
  // Two chunks, so that the cut can fall between them or inside the second.
  const qsizetype Half = Body.size() / 2;
  const auto Chunk = [](const QByteArray& Bytes) { return QByteArray::number(Bytes.size(), 16) + "\r\n" + Bytes + "\r\n"; };
  QByteArray Raw = Head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunk(Body.left(Half));
  if (Ending == ChunkedCutInAChunk) return Raw + QByteArray::number(Body.size() - Half + 5, 16) + "\r\n" + Body.mid(Half);
  Raw += Chunk(Body.mid(Half));
  return Ending == ChunkedWhole ? Raw + "0\r\n\r\n" : Raw;
}

std::optional<TOutcome> UpdateFile(const QByteArray& Url, const QString& Folder) {
  TPUSClient Client(nullptr);
  Client.SetURL(QString::fromLatin1(Url));
  Client.SetDownloadFolder(Folder);
  std::optional<TOutcome> Outcome;
  Client.OnCommandDone = [&](TPUSCommand, int32_t Result) { Outcome = TOutcome{Result, Client.GetErrorMessage(Result)}; };
  Client.RequestUpdateFile(Product);
  WaitUntil([&Outcome] { return Outcome.has_value(); });
  return Outcome;
}

// Runs a service command to its end, whatever its events said on the way.
TRun UpdateService(const std::function<void(TPUSClient&)>& Request) {
  return [Request](const QByteArray& Url, const QString&) {
    TPUSClient Client(nullptr);
    Client.SetURL(QString::fromLatin1(Url));
    std::optional<TOutcome> Outcome;
    Client.OnCommandDone = [&](TPUSCommand, int32_t Result) { Outcome = TOutcome{Result, Client.GetErrorMessage(Result)}; };
    Request(Client);
    WaitUntil([&Outcome] { return Outcome.has_value(); });
    return Outcome;
  };
}

struct TSurface {
  const char* Name;
  TRun Run;
  QByteArray Body;     // a reply whole by the service's own format
  int32_t Cut;         // the result of the reply cut off
  const char* Kept;    // the file a whole reply leaves in the folder ("" none; "*" any one file)
};

const TSurface Surfaces[] = {
    {"ReleaseHistory", UpdateService([](TPUSClient& C) { C.RequestHistory(Product); }), "0\n<p>Fixed.</p>\xFF",
     ServiceReplyIncomplete, ""},
    {"VersionRecords", UpdateService([](TPUSClient& C) { C.RequestVersion(Product); }), "0\n" + Record() + "\xFF",
     ServiceReplyIncomplete, ""},
    {"UpdateFile", UpdateFile, "0\nsetup.bin\n12\nSETUP-BYTES!", ServiceReplyIncomplete, "setup.bin"},
    {"GRIBSources", Grib(gcReqSources2), "0\n1\n" + Source() + "\xFF", ServiceReplyIncomplete, ""},
    {"GRIBFileName", Grib(gcReqFilename), "0\n/f.grb\n\xFF", ServiceReplyIncomplete, ""},
    {"GRIBFile", GribFile, "GRIB-data-7777", GRIBDownloadIncomplete, "*"},
};

class ServerReplyEnds : public ::testing::TestWithParam<TSurface> {};

// A reply that the server closes in good order before its end (short of its declared length, a
// chunked body without its last chunk) is refused, even where the part that came reads as whole by
// the service's format, and leaves nothing in the folder; the same reply ended properly, chunked
// or not, is taken.
TEST_P(ServerReplyEnds, AReplyCutOffIsRefusedAndLeavesNothing) {
  const TSurface& Surface = GetParam();
  for (const TEnding Ending : {Whole, ChunkedWhole, ChunkedWithoutLastChunk, ChunkedCutInAChunk, ShortOfItsLength}) {
    SCOPED_TRACE(EndingName(Ending));
    TLocalHttpServer Server;
    Server.SetReply("/service", Ended(Surface.Body, Ending));
    QTemporaryDir Folder;
    const auto Outcome = Surface.Run(Server.Url("/service"), Folder.path());
    ASSERT_TRUE(Outcome);
    const QStringList Files = QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden);
    if (Ending == Whole || Ending == ChunkedWhole) {
      EXPECT_EQ(Outcome->Result, 0);
      if (!*Surface.Kept) {
        EXPECT_EQ(Files, QStringList());
      } else if (*Surface.Kept == '*') {
        EXPECT_EQ(Files.size(), 1);
      } else {
        EXPECT_EQ(Files, QStringList{QString::fromLatin1(Surface.Kept)});
      }
      continue;
    }
    EXPECT_EQ(Outcome->Result, Surface.Cut);
    EXPECT_EQ(Files, QStringList());
    if (Surface.Cut == ServiceReplyIncomplete) {
      EXPECT_EQ(Outcome->Message, QStringLiteral("The connection to the server ended before its whole reply had arrived, "
                                                 "and nothing of it was used. Please try again later."));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ServerReplyEnds, ::testing::ValuesIn(Surfaces),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A server far faster than the thread that takes the reply (a slow disk, a busy program): the
// transfer waits for that thread rather than holding the reply in memory, up to the limit of a
// GRIB file. The server runs on a thread of its own so that it sends while the test's is busy.
TEST(CurlTransfer, HoldsNoMoreThanItsQueueWhileTheReaderIsSlow) {
  constexpr qint64 Limit = qint64{32} << 20;
  QThread Thread;
  QObject Context;
  Context.moveToThread(&Thread);
  Thread.start();
  TLocalHttpServer* Server = nullptr;
  QMetaObject::invokeMethod(
      &Context, [&Server, Limit] {
        Server = new TLocalHttpServer();
        Server->SetEndlessReply("/f.grb", "", "GRIB", "GRIB-data-", Limit + 8 * Slack);
      },
      Qt::BlockingQueuedConnection);
  TCurlTransfer Transfer;
  qint64 Taken = 0;
  qint64 Peak = 0;
  std::optional<TTransferEnd> End;
  Transfer.OnData = [&](const QByteArray& Block) {
    Taken += Block.size();
    Peak = std::max(Peak, Transfer.Queued());
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  Transfer.OnDone = [&End](const TTransferEnd& E) { End = E; };
  TTransferRequest Request;
  Request.Url = Server->Url("/f.grb");
  Request.MaxBytes = Limit;
  Transfer.Start(Request);
  EXPECT_TRUE(WaitUntil([&End] { return End.has_value(); }, 600000));
  QMetaObject::invokeMethod(&Context, [&Server] { delete Server; }, Qt::BlockingQueuedConnection);
  Thread.quit();
  Thread.wait();
  ASSERT_TRUE(End);
  EXPECT_EQ(End->Error, TransferErrorTooLarge);
  EXPECT_EQ(Taken, End->Received);
  EXPECT_LE(Taken, Limit);
  EXPECT_GT(Taken, Limit - (qint64{1} << 20));
  // One block more than the queue at the most.
  EXPECT_LE(Peak, TransferMaxQueued + CURL_MAX_WRITE_SIZE);
}

}  // namespace
