/*
 * Drives the GRIB downloader against a local HTTP server that answers with scripted raw replies,
 * and against a local FTP server started through Python's pyftpdlib, then checks the reported
 * result and which files the destination folder holds. Each test goes through Download, which
 * builds one TGRIBDownloader, starts it and waits for its OnDone report. The HTTP cases form one
 * table that runs as a parameterised test. The FTP fixture starts a fresh server for each test and
 * learns its port from the server's first output line. ServiceFreeFileName and SplitServerPath are
 * tested directly.
 */
#include <exchange/GRIBDownloader.h>
#include <exchange/KvServiceClient.h>

#include "LocalHttpServer.h"
#include "support/MessageAnswer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The file path and result code passed to OnDone; in these tests a Result of 0 means success.
struct TOutcome {
  QString File;
  int32_t Result = 0;
};

// Runs one download to its end; nullopt when it never reported.
std::optional<TOutcome> Download(const TGRIBSourceRecord& Source, const QString& Path, const QString& Folder,
                                 int32_t* StartResult = nullptr) {
  TGRIBDownloader Downloader(Source, Path, Folder);
  std::optional<TOutcome> Outcome;
  // The lambda holds Outcome by reference, so it may only fire while this call runs; Downloader is
  // local, so it cannot outlive Outcome.
  Downloader.OnDone = [&Outcome](const QString& File, int32_t Result) { Outcome = TOutcome{File, Result}; };
  const int32_t Started = Downloader.Start();
  if (StartResult) *StartResult = Started;
  // A nonzero Start result is returned as an outcome with no file, without waiting; StartResult
  // lets a caller tell a refusal at start (such as -100) from a failure reported later.
  if (Started != 0) return TOutcome{{}, Started};
  // If OnDone never fires before WaitUntil gives up, Outcome stays empty and nullopt is returned,
  // which callers catch with ASSERT_TRUE(Outcome).
  WaitUntil([&] { return Outcome.has_value(); });
  return Outcome;
}

// Only the server field is set, to the local server's base URL; transfer keeps its default,
// whereas the FTP fixture sets it to 1.
TGRIBSourceRecord HttpSource(const TLocalHttpServer& Server) {
  TGRIBSourceRecord Source;
  Source.server = QString::fromLatin1(Server.Url(""));
  return Source;
}

// Result is the expected OnDone code: 0, the HTTP status, or a GRIBDownload constant; an empty
// Bytes means no file may be left in the folder.
struct THttpCase {
  const char* Name;
  QByteArray Raw;     // the whole reply to "/f.grb"
  int32_t Result;
  QByteArray Bytes;   // the file written; "" none
};

// The cases expect the body to be cut at Content-Length ("GRIBEXTRA" becomes "GRIB"), to be read
// to the close when no length is given, and a short or empty body to leave no partial file; an
// error status is reported even with a body, a redirect to a file: URL ends with -2000, and a
// declared length of 300000000 is refused.
const THttpCase HttpCases[] = {
    {"Whole", TLocalHttpServer::Reply(200, "GRIB-7777"), 0, "GRIB-7777"},
    {"BytesPastTheDeclaredLength", "HTTP/1.1 200 X\r\nContent-Length: 4\r\nConnection: close\r\n\r\nGRIBEXTRA", 0, "GRIB"},
    {"NoDeclaredLength", "HTTP/1.1 200 X\r\nConnection: close\r\n\r\nGRIB-to-the-end", 0, "GRIB-to-the-end"},
    {"ShortBody", "HTTP/1.1 200 X\r\nContent-Length: 10\r\nConnection: close\r\n\r\nGRIB", GRIBDownloadIncomplete, ""},
    {"EmptyBody", TLocalHttpServer::Reply(200, ""), GRIBDownloadIncomplete, ""},
    {"NotFoundWithBody", TLocalHttpServer::Reply(404, "no such file"), 404, ""},
    {"ErrorWithoutBody", TLocalHttpServer::Reply(500, ""), 500, ""},
    {"RedirectToAFile", "HTTP/1.1 302 X\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n", -2000, ""},
    {"DeclaredBeyondTheLimit", "HTTP/1.1 200 X\r\nContent-Length: 300000000\r\nConnection: close\r\n\r\nGRIB",
     GRIBDownloadDeclaredTooLarge, ""},
    // A server that closes in good order after a chunked body's last chunk sent it whole; before
    // that chunk, or inside a chunk, it cut the file off.
    {"ChunkedWhole", "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\nGRIB\r\n5\r\n-7777\r\n0\r\n\r\n",
     0, "GRIB-7777"},
    {"ChunkedWithoutItsLastChunk", "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\nGRIB\r\n5\r\n-7777\r\n",
     GRIBDownloadIncomplete, ""},
    {"ChunkedCutInAChunk", "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\nGRIB\r\n9\r\n-77",
     GRIBDownloadIncomplete, ""},
    // An error page cut off says what went wrong by its status.
    {"NotFoundCutOff", "HTTP/1.1 404 X\r\nContent-Length: 100\r\nConnection: close\r\n\r\nno such", 404, ""},
};

class GRIBDownloaderHttp : public ::testing::TestWithParam<THttpCase> {};

TEST_P(GRIBDownloaderHttp, WritesTheFileOnlyWhenItArrivedWhole) {
  const THttpCase& Case = GetParam();
  TLocalHttpServer Server;
  Server.SetReply("/f.grb", Case.Raw);
  QTemporaryDir Folder;
  const auto Outcome = Download(HttpSource(Server), QStringLiteral("/f.grb"), Folder.path());
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, Case.Result);
  // Hidden files are listed too, so a leftover dot-named partial file would fail the empty-folder
  // check.
  const QStringList Files = QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden);
  if (Case.Bytes.isEmpty()) {
    EXPECT_EQ(Files, QStringList());
    EXPECT_EQ(Outcome->File, QString());
  } else {
    ASSERT_EQ(Files.size(), 1);
    // Over HTTP the file name follows this pattern rather than the server's "f.grb".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^UGRIB_\\d{8}_\\d{6}\\.grb$")).match(Files[0]).hasMatch()) << Files[0].toStdString();
    EXPECT_EQ(Outcome->File, QDir(Folder.path()).filePath(Files[0]));
    EXPECT_EQ(ReadFileBytes(Outcome->File), Case.Bytes);
  }
}

// Each case's Name becomes the test name, so names must stay free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, GRIBDownloaderHttp, ::testing::ValuesIn(HttpCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// With "notes.txt" and "notes (2).txt" present the next free name is "notes (3).txt"; a free name
// comes back unchanged; a name without an extension gets " (2)" at its end.
TEST(ServiceFreeFileName, NeverReplacesAFile) {
  QTemporaryDir Folder;
  ASSERT_TRUE(WriteFileBytes(Folder.filePath(QStringLiteral("notes.txt")), "mine"));
  ASSERT_TRUE(WriteFileBytes(Folder.filePath(QStringLiteral("notes (2).txt")), "mine too"));
  EXPECT_EQ(ServiceFreeFileName(Folder.path(), QStringLiteral("notes.txt")), QStringLiteral("notes (3).txt"));
  EXPECT_EQ(ServiceFreeFileName(Folder.path(), QStringLiteral("area.grb")), QStringLiteral("area.grb"));
  ASSERT_TRUE(WriteFileBytes(Folder.filePath(QStringLiteral("README")), "mine"));
  EXPECT_EQ(ServiceFreeFileName(Folder.path(), QStringLiteral("README")), QStringLiteral("README (2)"));
}

TEST(GRIBDownloader, AFolderThatCannotBeWrittenEndsWithTheWriteError) {
  TLocalHttpServer Server;
  Server.SetReply("/f.grb", TLocalHttpServer::Reply(200, "GRIB"));
  QTemporaryDir Folder;
  // The destination's "missing" subfolder does not exist, and the expected result is the write
  // error.
  const auto Outcome = Download(HttpSource(Server), QStringLiteral("/f.grb"), Folder.path() + QStringLiteral("/missing"));
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, GRIBDownloadWriteFailed);
}

TEST(GRIBDownloader, ACancelledDownloadReportsNothingAndLeavesNoFile) {
  TLocalHttpServer Server;
  Server.SetReply("/f.grb", TLocalHttpServer::Reply(200, QByteArray(100000, 'G')));
  QTemporaryDir Folder;
  TGRIBDownloader Downloader(HttpSource(Server), QStringLiteral("/f.grb"), Folder.path());
  bool Reported = false;
  Downloader.OnDone = [&Reported](const QString&, int32_t) { Reported = true; };
  ASSERT_EQ(Downloader.Start(), 0);
  // OnProgress is set only after Start succeeded, so the first progress report cancels the
  // download.
  Downloader.OnProgress = [&Downloader](int64_t, int64_t, int) { Downloader.Cancel(); };
  // The predicate never holds, so this simply waits the full 500 to give any late OnDone a chance
  // to fire.
  WaitUntil([] { return false; }, 500);
  EXPECT_FALSE(Reported);
  EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList());
}

TEST(GRIBDownloader, RefusesAServerThatIsNoHttpURL) {
  TGRIBSourceRecord Source;
  Source.server = QStringLiteral("file:///etc");
  QTemporaryDir Folder;
  int32_t Started = 0;
  // A file: server is refused by Start itself, so Download returns without waiting and only
  // Started is checked.
  Download(Source, QStringLiteral("/passwd"), Folder.path(), &Started);
  EXPECT_EQ(Started, -100);
}

struct TSplitCase {
  const char* Path;
  const char* Folder;
  const char* File;
};

TEST(GRIBDownloader, SplitsTheServerPathAtItsLastSlash) {
  // The folder is everything before the last slash, with a leading root kept as "/" and doubled
  // slashes kept as given; "/pub/f.grb" gives "/pub" and "f.grb"; a path without a slash gives an
  // empty folder.
  const TSplitCase Cases[] = {{"f.grb", "", "f.grb"},         {"/f.grb", "/", "f.grb"},
                              {"/pub/f.grb", "/pub", "f.grb"}, {"pub/gfs/f.grb", "pub/gfs", "f.grb"},
                              {"pub//f.grb", "pub//", "f.grb"}};
  for (const TSplitCase& Case : Cases) {
    QString Folder;
    QString File;
    TGRIBDownloader::SplitServerPath(QString::fromLatin1(Case.Path), Folder, File);
    EXPECT_EQ(Folder, QString::fromLatin1(Case.Folder)) << Case.Path;
    EXPECT_EQ(File, QString::fromLatin1(Case.File)) << Case.Path;
  }
}

// A local FTP server (pyftpdlib) over a folder of its own, with one user. The server binds a port
// the system chooses and tells it on its first line: a port probed here and bound there later
// could be taken by another test in between.
class GRIBDownloaderFtp : public ::testing::Test {
 protected:
  void SetUp() override {
    static const char* const Script =
        "import sys\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "a = DummyAuthorizer()\n"
        "a.add_user(sys.argv[1], sys.argv[2], sys.argv[3])\n"
        "FTPHandler.authorizer = a\n"
        "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
        "print(s.address[1], flush=True)\n"
        "s.serve_forever()\n";
    // The last three arguments become add_user's user name, password and home folder, so FRoot is
    // what that user sees as the server's root.
    FServer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(Script),
                                                       QStringLiteral("sailor"), QStringLiteral("s3cret"), FRoot.path()});
    ASSERT_TRUE(FServer.waitForStarted());
    // The 20000 timeout covers Python's start; the server's stderr is printed on failure, so a
    // missing pyftpdlib shows up there.
    ASSERT_TRUE(WaitUntil([this] { return FServer.canReadLine(); }, 20000)) << FServer.readAllStandardError().toStdString();
    bool Number = false;
    const quint16 Port = FServer.readLine().trimmed().toUShort(&Number);
    // A first line that is not a number leaves Number false, and port 0 would mean no real bind.
    ASSERT_TRUE(Number && Port != 0);
    FSource.transfer = 1;
    FSource.server = QStringLiteral("127.0.0.1:%1").arg(Port);
    FSource.ftpUser = QStringLiteral("sailor");
    FSource.ftpPassword = QStringLiteral("s3cret");
    // pub is made after the server starts; each test then writes its files below FRoot for the
    // running server to serve.
    ASSERT_TRUE(QDir().mkpath(FRoot.path() + QStringLiteral("/pub")));
  }
  void TearDown() override {
    FServer.kill();
    FServer.waitForFinished();
  }
  void Zip(const QString& Archive, const QString& Entry, const QByteArray& Bytes) {
    // Writes one deflated entry with Python's zipfile; Entry may hold "../", and Bytes goes
    // through Latin-1, so only ASCII contents are used.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
                                                "z.writestr(sys.argv[2], sys.argv[3]); z.close()"),
                                 Archive, Entry, QString::fromLatin1(Bytes)}),
              0);
  }

  QTemporaryDir FRoot;
  QTemporaryDir FDest;
  QProcess FServer;
  TGRIBSourceRecord FSource;
};

TEST_F(GRIBDownloaderFtp, FetchesTheFileUnderItsPlainName) {
  ASSERT_TRUE(WriteFileBytes(FRoot.path() + QStringLiteral("/pub/f.grb"), "GRIB-ftp"));
  const auto Outcome = Download(FSource, QStringLiteral("/pub/f.grb"), FDest.path());
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, 0);
  // Over FTP the file keeps the server's plain name, unlike the generated HTTP name.
  EXPECT_EQ(Outcome->File, FDest.path() + QStringLiteral("/f.grb"));
  EXPECT_EQ(ReadFileBytes(Outcome->File), QByteArray("GRIB-ftp"));
}

TEST_F(GRIBDownloaderFtp, AServerNameWithFoldersUpIsKeptInsideTheDestination) {
  ASSERT_TRUE(WriteFileBytes(FRoot.path() + QStringLiteral("/x.grb"), "GRIB-x"));
  const auto Outcome = Download(FSource, QStringLiteral("/pub/../../x.grb"), FDest.path());
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, 0);
  // Only the last path component is used, so "/pub/../../x.grb" lands as x.grb inside FDest.
  EXPECT_EQ(Outcome->File, FDest.path() + QStringLiteral("/x.grb"));
  int32_t Started = 0;
  // A path ending in ".." names no file and is refused at Start with -100.
  Download(FSource, QStringLiteral("/pub/.."), FDest.path(), &Started);
  EXPECT_EQ(Started, -100);
}

// A server path naming a file the user has (in the GRIB folder or elsewhere) writes a new file in
// the GRIB folder under a free plain name; the user's files stay as they were.
TEST_F(GRIBDownloaderFtp, AServerNameNeverReplacesTheUsersFile) {
  ASSERT_TRUE(WriteFileBytes(FRoot.path() + QStringLiteral("/pub/notes.txt"), "GRIB-from-server"));
  ASSERT_TRUE(WriteFileBytes(FDest.path() + QStringLiteral("/notes.txt"), "the user's notes"));
  QTemporaryDir Documents;
  ASSERT_TRUE(WriteFileBytes(Documents.filePath(QStringLiteral("notes.txt")), "other notes"));
  for (const QString& Path : {QStringLiteral("/pub/notes.txt"), QStringLiteral("pub/../pub/notes.txt"),
                              Documents.filePath(QStringLiteral("notes.txt"))}) {
    SCOPED_TRACE(Path.toStdString());
    const auto Outcome = Download(FSource, Path, FDest.path());
    ASSERT_TRUE(Outcome);
    // The server may lack a path (the local Documents path in particular), and that ends with a
    // nonzero code; each path that succeeds must land in FDest under a name other than the user's
    // notes.txt.
    if (Outcome->Result != 0) continue;  // a path the server does not have
    EXPECT_EQ(QFileInfo(Outcome->File).absolutePath(), FDest.path());
    EXPECT_NE(Outcome->File, FDest.path() + QStringLiteral("/notes.txt"));
  }
  EXPECT_EQ(ReadFileBytes(FDest.path() + QStringLiteral("/notes.txt")), QByteArray("the user's notes"));
  // The first successful download takes "notes (2).txt", since notes.txt is the user's.
  EXPECT_EQ(ReadFileBytes(FDest.path() + QStringLiteral("/notes (2).txt")), QByteArray("GRIB-from-server"));
  EXPECT_EQ(ReadFileBytes(Documents.filePath(QStringLiteral("notes.txt"))), QByteArray("other notes"));
}

// An archive of the name of one the user keeps in the GRIB folder leaves theirs, and its GRIB file
// next to the user's GRIB file of that name.
TEST_F(GRIBDownloaderFtp, AnArchiveOfATakenNameLeavesTheUsersArchiveAndGribFile) {
  Zip(FRoot.path() + QStringLiteral("/pub/area.zip"), QStringLiteral("area.grb"), "GRIB-zipped");
  ASSERT_TRUE(WriteFileBytes(FDest.path() + QStringLiteral("/area.zip"), "the user's archive"));
  ASSERT_TRUE(WriteFileBytes(FDest.path() + QStringLiteral("/area.grb"), "the user's GRIB"));
  const auto Outcome = Download(FSource, QStringLiteral("/pub/area.zip"), FDest.path());
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, 0);
  // area.grb is the user's, so the unpacked GRIB file takes the next free name, and the downloaded
  // archive does not replace the user's area.zip.
  EXPECT_EQ(Outcome->File, FDest.path() + QStringLiteral("/area (2).grb"));
  EXPECT_EQ(ReadFileBytes(Outcome->File), QByteArray("GRIB-zipped"));
  EXPECT_EQ(ReadFileBytes(FDest.path() + QStringLiteral("/area.zip")), QByteArray("the user's archive"));
  EXPECT_EQ(ReadFileBytes(FDest.path() + QStringLiteral("/area.grb")), QByteArray("the user's GRIB"));
  EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files),
            (QStringList{QStringLiteral("area (2).grb"), QStringLiteral("area.grb"), QStringLiteral("area.zip")}));
}

TEST_F(GRIBDownloaderFtp, ALoginFailureIsAnErrorWithoutTheFile) {
  ASSERT_TRUE(WriteFileBytes(FRoot.path() + QStringLiteral("/pub/f.grb"), "GRIB-ftp"));
  FSource.ftpPassword = QStringLiteral("wrong");
  const auto Outcome = Download(FSource, QStringLiteral("/pub/f.grb"), FDest.path());
  ASSERT_TRUE(Outcome);
  // 530 is the FTP reply code for a rejected login.
  EXPECT_EQ(Outcome->Result, 530);
  EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files), QStringList());
}

TEST_F(GRIBDownloaderFtp, AMissingFileIsAnError) {
  const auto Outcome = Download(FSource, QStringLiteral("/pub/none.grb"), FDest.path());
  ASSERT_TRUE(Outcome);
  // Only a nonzero result is required; the exact code for a missing file is left open.
  EXPECT_NE(Outcome->Result, 0);
  EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files), QStringList());
}

TEST_F(GRIBDownloaderFtp, UnpacksAZipToTheGribFileOfTheSameNameAndDeletesTheArchive) {
  Zip(FRoot.path() + QStringLiteral("/pub/area.zip"), QStringLiteral("area.grb"), "GRIB-zipped");
  const auto Outcome = Download(FSource, QStringLiteral("pub/area.zip"), FDest.path());
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, 0);
  EXPECT_EQ(Outcome->File, FDest.path() + QStringLiteral("/area.grb"));
  // After unpacking, the archive is gone and only the GRIB file is left.
  EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files), QStringList{QStringLiteral("area.grb")});
  EXPECT_EQ(ReadFileBytes(Outcome->File), QByteArray("GRIB-zipped"));
}

TEST_F(GRIBDownloaderFtp, AZipWithoutItsGribFileIsReportedOnce) {
  // The only entry is "../evil.grb", not the "area.grb" the unpacking looks for.
  Zip(FRoot.path() + QStringLiteral("/pub/area.zip"), QStringLiteral("../evil.grb"), "GRIB");
  // The message comes while the download is waited for: answered once it is open.
  std::optional<TMessageAnswer> Answer;
  QTimer Poll;
  // Every 20 ms the timer checks for an open modal TMessageForm and makes the answer only once, so
  // exactly one message is seen and answered.
  QObject::connect(&Poll, &QTimer::timeout, [&Answer] {
    if (!Answer && qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) Answer.emplace();
  });
  Poll.start(20);
  const auto Outcome = Download(FSource, QStringLiteral("/pub/area.zip"), FDest.path());
  // An answer here proves the message was open while Download was still waiting.
  ASSERT_TRUE(Answer);
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, GRIBDownloadUnzipFailed);
  EXPECT_EQ(Answer->Shown, 1);
  EXPECT_TRUE(Answer->Text.startsWith(QStringLiteral("An error occurred while unzipping the downloaded GRIB file.\r\n")));
  EXPECT_EQ(QDir(FDest.path()).entryList(QDir::Files), QStringList());
  // The entry's "../" name must not have been written outside FDest.
  EXPECT_FALSE(QFile::exists(FDest.path() + QStringLiteral("/../evil.grb")));
}

TEST_F(GRIBDownloaderFtp, AnUpperCaseZipIsNotUnpacked) {
  Zip(FRoot.path() + QStringLiteral("/pub/AREA.ZIP"), QStringLiteral("AREA.grb"), "GRIB");
  const auto Outcome = Download(FSource, QStringLiteral("/pub/AREA.ZIP"), FDest.path());
  ASSERT_TRUE(Outcome);
  EXPECT_EQ(Outcome->Result, 0);
  // Only a lower-case ".zip" is unpacked; AREA.ZIP is kept as it was downloaded.
  EXPECT_EQ(Outcome->File, FDest.path() + QStringLiteral("/AREA.ZIP"));
}

}  // namespace
