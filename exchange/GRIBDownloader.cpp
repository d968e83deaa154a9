/*
 * Streams one GRIB file from a source's server into a destination folder and reports the result.
 * Start builds the request: for HTTP(S) the URL is the server joined with the path and the local
 * name is timestamped; for FTP the server's file name is made plain and free. Start then hands the
 * request to a TCurlTransfer, whose header, data and end events feed FStatus/FLength, Data and
 * Done. Data writes blocks into a TKvSafeFile that is opened on the first block, and Done or Fail
 * turn the outcome into a result code. Finish reports that code once. FDone and FWriteFailed are
 * shared flags that stop all further work after Cancel, Fail or Finish; Fail relies on the
 * transfer and file that Start creates.
 */
#include "GRIBDownloader.h"

#include "KvCurlTransfer.h"

#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvSafeSave.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <zip.h>

namespace {

// Shown in Unzip's error dialog, followed on a new line by the reason that libzip or the file
// layer gave.
const TLanguageStrings TextUnzipError = {
    "An error occurred while unzipping the downloaded GRIB file.",
    "Er is een fout opgetreden bij het uitpakken van het gedownloade GRIB-bestand.",
    "Beim Entpacken der heruntergeladenen GRIB-Datei ist ein Fehler aufgetreten.",
    "Une erreur s'est produite lors de la décompression du fichier GRIB téléchargé.",
    "Se produjo un error al descomprimir el archivo GRIB descargado.",
    "Si è verificato un errore durante la decompressione del file GRIB scaricato.",
    "Der opstod en fejl under udpakning af den hentede GRIB-fil.",
    "Ett fel uppstod när den hämtade GRIB-filen packades upp."};

// zip_discard closes and frees the archive without writing anything back to it, which is all a
// read-only archive needs.
struct TZipCloser {
  void operator()(zip_t* Zip) const { zip_discard(Zip); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* File) const { zip_fclose(File); }
};

}  // namespace

TGRIBDownloader::TGRIBDownloader(const TGRIBSourceRecord& Source, const QString& ServerPath,
                                 const QString& DestFolder)
    : FSource(Source), FServerPath(ServerPath), FDestFolder(DestFolder) {}

TGRIBDownloader::~TGRIBDownloader() = default;

// Splits at the last "/": "pub/gfs.grb" gives "pub" and "gfs.grb", "gfs.grb" gives an empty
// folder, and "/gfs.grb" gives "/" so the root is not lost as an empty folder.
void TGRIBDownloader::SplitServerPath(const QString& Path, QString& Folder, QString& File) {
  const qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
  File = Path.mid(Slash + 1);
  Folder = Slash < 0 ? QString() : Path.left(Slash);
  // The "/" itself stays where it is the root or follows another "/".
  if (Slash >= 0 && (Slash == 0 || Path[Slash - 1] == QLatin1Char('/'))) Folder += QLatin1Char('/');
}

int32_t TGRIBDownloader::Start() {
  TTransferRequest Request;
  // Transfer 0 is HTTP(S); any scheme other than http or https gives -100 before anything is
  // fetched.
  if (FSource.transfer == 0) {
    const QUrl Url(FSource.server + FServerPath);
    if (!Url.isValid() || (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https")))
      return -100;
    Request.Url = Url.toEncoded();
    // The local name comes from the clock, not the server: a download at 14:05:09 becomes
    // UGRIB_<ddMMyyyy>_140509.grb, then _2, _3 and so on while that name exists.
    const QString Stamp = QDateTime::currentDateTime().toString(QStringLiteral("'UGRIB_'ddMMyyyy_hhmmss"));
    FLocalFile = Stamp + QStringLiteral(".grb");
    // Two downloads within one second must not replace the file the first one gave the manager.
    for (int N = 2; QFileInfo::exists(QDir(FDestFolder).filePath(FLocalFile)); ++N)
      FLocalFile = Stamp + QStringLiteral("_%1.grb").arg(N);
  } else {
    QString Folder;
    QString Name;
    SplitServerPath(FServerPath, Folder, Name);
    FServerFile = ServicePlainFileName(Name.toUtf8());
    // The server text goes into the URL unencoded, where a "/" would shift the path, so it is
    // refused just like an empty host or an empty plain name.
    if (FServerFile.isEmpty() || FSource.server.contains(QLatin1Char('/')) || FSource.server.isEmpty()) return -100;
    // The server names the file, never which of the user's files it replaces.
    FLocalFile = ServiceFreeFileName(FDestFolder, FServerFile);
    // In an ftp URL the path is relative to the login folder; "%2F" makes it absolute.
    QByteArray Path = QUrl::toPercentEncoding(Folder, "/");
    if (Path.startsWith('/')) Path = "%2F" + Path.mid(1);
    if (!Path.isEmpty() && !Path.endsWith('/')) Path += '/';
    Request.Url = "ftp://" + FSource.server.toUtf8() + '/' + Path + QUrl::toPercentEncoding(Name);
    Request.AllowFtp = true;
    Request.User = FSource.ftpUser.toUtf8();
    Request.Password = FSource.ftpPassword.toUtf8();
  }
  Request.MaxBytes = GRIBDownloadMaxSize;
  // The safe file is only created here; Data opens it when the first block arrives.
  FFile = std::make_unique<TKvSafeFile>(QDir(FDestFolder).filePath(FLocalFile));
  FTransfer = std::make_unique<TCurlTransfer>();
  // The status and declared length (-1 when none) are kept for Data and Done; the lambdas capture
  // this, which owns FTransfer.
  FTransfer->OnHeaders = [this](long Status, qint64 Length) {
    FStatus = Status;
    FLength = Length;
  };
  FTransfer->OnData = [this](const QByteArray& Block) { Data(Block); };
  FTransfer->OnDone = [this](const TTransferEnd& End) { Done(End); };
  FTransfer->Start(Request);
  return 0;
}

// Setting FDone first makes Data and Done return at once should the transfer still report, so
// OnDone is not called.
void TGRIBDownloader::Cancel() {
  FDone = true;
  if (FTransfer) FTransfer->Abort();
  FFile.reset();
}

void TGRIBDownloader::Data(const QByteArray& Block) {
  // Nothing is written after Cancel, Finish or a failure, and the body of an HTTP error page is
  // never written.
  if (FDone || FWriteFailed || (FSource.transfer == 0 && FStatus >= 400)) return;
  // A declared length over the cap fails on the first block, before anything is written.
  if (FLength > GRIBDownloadMaxSize) {
    Fail(GRIBDownloadDeclaredTooLarge);
    return;
  }
  if (!FFile->Device().isOpen() && !FFile->Open()) {
    Fail(GRIBDownloadWriteFailed);
    return;
  }
  // Bytes past a declared length are not part of the file.
  const int64_t Take = FLength >= 0 ? std::min<int64_t>(Block.size(), FLength - FCount) : Block.size();
  if (FCount + Take > GRIBDownloadMaxSize) {
    Fail(GRIBDownloadTooLarge);
    return;
  }
  if (Take > 0 && !FFile->Write(Block.constData(), Take)) {
    Fail(GRIBDownloadWriteFailed);
    return;
  }
  FCount += std::max<int64_t>(Take, 0);
  // Total is -1 here when the server declared no length.
  if (OnProgress) OnProgress(FCount, FLength, 0);
}

// FWriteFailed keeps later blocks out, the safe file is cancelled instead of committed, and Finish
// sets FDone so Done ignores the transfer's own end.
void TGRIBDownloader::Fail(int32_t Result) {
  FWriteFailed = true;
  FTransfer->Abort();
  FFile->Cancel();
  Finish({}, Result);
}

// The order of the tests decides the code. An HTTP status of 400 or more wins over a too-large or
// cut-off body, so a 404 page cut short reports 404. Transport errors come next, and a clean end
// still fails when nothing arrived or fewer bytes than End.Length.
void TGRIBDownloader::Done(const TTransferEnd& End) {
  if (FDone) return;
  int32_t Result = 0;
  if (End.Error == TransferErrorHostNotFound) {
    Result = -2000;
  } else if (End.Error == TransferErrorLogin) {
    // A refused login gives 530, the FTP reply code for not logged in.
    Result = 530;
  } else if (FSource.transfer == 0 && End.Status >= 400 &&
             (End.Error == TransferErrorTooLarge || End.Error == TransferErrorIncomplete)) {
    // An error page too large to read, or cut off, still says what went wrong by its status.
    Result = static_cast<int32_t>(End.Status);
  } else if (End.Error == TransferErrorTooLarge) {
    Result = End.DeclaredTooLarge ? GRIBDownloadDeclaredTooLarge : GRIBDownloadTooLarge;
  } else if (End.Error == TransferErrorIncomplete) {
    // Cut off, however cleanly the server closed: the part that came is no GRIB file.
    Result = GRIBDownloadIncomplete;
  } else if (End.Error != 0) {
    Result = End.Error == TransferErrorRefused ? -2000 : -2001;
  } else if (FSource.transfer == 0 && End.Status >= 400) {
    Result = static_cast<int32_t>(End.Status);
  } else if (FCount == 0 || (End.Length >= 0 && FCount < End.Length)) {
    // An early end or an empty body is no GRIB file, whatever the connection said.
    Result = GRIBDownloadIncomplete;
  }
  if (Result != 0) {
    if (FFile) FFile->Cancel();
    Finish({}, Result);
    return;
  }
  // Only a committed file reaches its final name; a failed commit reports GRIBDownloadWriteFailed
  // and no file.
  if (!FFile->Commit()) {
    Finish({}, GRIBDownloadWriteFailed);
    return;
  }
  const QString Local = QDir(FDestFolder).filePath(FLocalFile);
  // Only FTP names are checked for ".zip", and case-sensitively. The archive is removed whether
  // unpacking worked or not, and Unzip has already shown any failure to the user.
  if (FSource.transfer != 0 && FServerFile.endsWith(QLatin1String(".zip"))) {
    if (OnProgress) OnProgress(1, 1, 1);
    const QString Grib = Unzip(Local);
    QFile::remove(Local);
    if (Grib.isEmpty()) {
      Finish({}, GRIBDownloadUnzipFailed);
      return;
    }
    Finish(Grib, 0);
    return;
  }
  Finish(Local, 0);
}

QString TGRIBDownloader::Unzip(const QString& Archive) {
  // The archive holds the GRIB file under the server's name; it is unpacked beside the archive
  // under a name that is free.
  const QString GribName = FServerFile.chopped(4) + QStringLiteral(".grb");
  // The entry is looked up by this exact name: "gfs.zip" needs an entry "gfs.grb", and any other
  // entry name fails in zip_stat.
  const QByteArray Entry = GribName.toUtf8();
  const QString Target = QDir(FDestFolder).filePath(ServiceFreeFileName(FDestFolder, GribName));
  QString Why;
  int Error = 0;
  // Open errors come back as a code in Error, which the first branch turns into text.
  std::unique_ptr<zip_t, TZipCloser> Zip(zip_open(QFile::encodeName(Archive).constData(), ZIP_RDONLY, &Error));
  zip_stat_t Stat;
  if (!Zip) {
    zip_error_t E;
    zip_error_init_with_code(&E, Error);
    Why = QString::fromUtf8(zip_error_strerror(&E));
    zip_error_fini(&E);
  } else if (zip_stat(Zip.get(), Entry.constData(), 0, &Stat) != 0) {
    Why = QString::fromUtf8(zip_strerror(Zip.get())) + QStringLiteral(": ") + QString::fromUtf8(Entry);
  } else if ((Stat.valid & ZIP_STAT_SIZE) == 0 || Stat.size > static_cast<zip_uint64_t>(GRIBDownloadMaxUnzipped)) {
    Why = QStringLiteral("%1: larger than %2 bytes").arg(QString::fromUtf8(Entry)).arg(GRIBDownloadMaxUnzipped);
  } else {
    std::unique_ptr<zip_file_t, TZipFileCloser> In(zip_fopen(Zip.get(), Entry.constData(), 0));
    TKvSafeFile Out(Target);
    if (!In || !Out.Open()) {
      Why = In ? Out.ErrorString() : QString::fromUtf8(zip_strerror(Zip.get()));
    } else {
      char Buffer[8192];
      zip_int64_t Read = 0;
      zip_uint64_t Total = 0;
      // The loop stops at the end of the entry, on a read error (negative Read), past the stated
      // size, or when a write fails. The checks after it tell these apart, and Out is committed
      // only when exactly Stat.size bytes were read.
      while ((Read = zip_fread(In.get(), Buffer, sizeof Buffer)) > 0) {
        Total += static_cast<zip_uint64_t>(Read);
        // The size in the directory may lie: the cap holds for what is really unpacked.
        if (Total > Stat.size || !Out.Write(Buffer, Read)) break;
      }
      if (Read < 0) Why = QString::fromUtf8(zip_file_strerror(In.get()));
      else if (Total != Stat.size) Why = QStringLiteral("%1: size differs from the archive's directory").arg(QString::fromUtf8(Entry));
      else if (!Out.Commit()) Why = Out.ErrorString();
    }
  }
  if (Why.isEmpty()) return Target;
  // Every failure is shown to the user here, which is why Done reports GRIBDownloadUnzipFailed
  // without saying more.
  MessageDlgWithCaption(QGuiApplication::applicationDisplayName(), LangStr(TextUnzipError) + QStringLiteral("\r\n") + Why,
                        mtError, {mbOK}, 0);
  return {};
}

// FDone and FFile are settled before OnDone runs, so a handler that calls Cancel, or receives more
// transfer events, finds nothing left to do.
void TGRIBDownloader::Finish(const QString& FileName, int32_t Result) {
  FDone = true;
  FFile.reset();
  if (OnDone) OnDone(FileName, Result);
}
