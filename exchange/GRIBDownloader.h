#pragma once
// Fetches one GRIB file that the GRIB service named from the server of its source, by HTTP or FTP,
// into a destination folder; unpacks a ".zip" archive; reports the local file once through OnDone.
// Server names become plain file names inside the folder, never replacing a file there (a name
// taken gets a number); a file appears only when it arrived whole and within the size limit.
// Created and used on the UI thread, where its events arrive.

#include "KvGRIBClient.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TCurlTransfer;
class TKvSafeFile;
struct TTransferEnd;

// Result codes beyond those of the service clients.
constexpr int32_t GRIBDownloadUnzipFailed = -201;   // reported to the user already
constexpr int32_t GRIBDownloadWriteFailed = -1002;  // the local file could not be written
// Less arrived than declared, a chunked reply without its last chunk, or nothing at all.
constexpr int32_t GRIBDownloadIncomplete = -1;
constexpr int32_t GRIBDownloadTooLarge = -1003;     // more than GRIBDownloadMaxSize was sent
// The server declared a file larger than GRIBDownloadMaxSize; none of it was fetched.
constexpr int32_t GRIBDownloadDeclaredTooLarge = -1007;
// Downloads larger than this are stopped: a server that sends on without end would fill the disk.
constexpr int64_t GRIBDownloadMaxSize = int64_t{256} << 20;
// Unpacked files larger than this are refused (a GRIB file of a sailing area is far smaller).
constexpr int64_t GRIBDownloadMaxUnzipped = int64_t{1} << 30;

class TGRIBDownloader final : public QObject {
 public:
  TGRIBDownloader(const TGRIBSourceRecord& Source, const QString& ServerPath, const QString& DestFolder);
  ~TGRIBDownloader() override;

  std::function<void(const QString& FileName, int32_t Result)> OnDone;
  // Stage 0: transfer, 1: unzipping.
  std::function<void(int64_t Received, int64_t Total, int Stage)> OnProgress;

  // 0, or an error found before the transfer (a URL or file name that cannot be used).
  int32_t Start();
  // Stops; the partial file is removed and nothing is reported any more.
  void Cancel();
  // The FTP host folder and file name of a server path.
  static void SplitServerPath(const QString& Path, QString& Folder, QString& File);

 private:
  void Data(const QByteArray& Block);
  void Done(const TTransferEnd& End);
  void Finish(const QString& FileName, int32_t Result);
  QString Unzip(const QString& Archive);
  void Fail(int32_t Result);

  TGRIBSourceRecord FSource;
  QString FServerPath;
  QString FDestFolder;
  QString FLocalFile;
  // The plain file name the server gave (FTP); FLocalFile differs when that name was taken.
  QString FServerFile;
  std::unique_ptr<TCurlTransfer> FTransfer;
  std::unique_ptr<TKvSafeFile> FFile;
  long FStatus = 0;
  int64_t FLength = -1;
  int64_t FCount = 0;
  bool FWriteFailed = false;
  bool FDone = false;
};
