#pragma once
// The update service client: asks which version of a product is current, for the release history
// (HTML) and for the update file, which it writes under a plain file name into DownloadFolder.
// It never starts what it downloads. Owned by its dialog; UI thread. The service URL is the setting
// "Services" "UpdateURL".

#include "KvServiceClient.h"

#include <kvlib/base/KvSafeSave.h>
#include <kvlib/base/KvTypes.h>

#include <functional>
#include <memory>
#include <vector>

enum TPUSCommand { pcNone, pcReqVersion, pcReqHistory, pcReqUpdateFile, pcPostUpdate, pcMaxUploadSize,
                   pcReqVersionForKind, pcUpdateValidation };

struct TPUSVersionInfo {
  TGUID Guid;
  uint32_t Version = 0;  // major << 24 | minor << 16 | release << 8 | build
  TDateTime DateA = 0;
  TDateTime DateB = 0;
  int32_t NumberA = 0;
  QString TextB;
  QString TextA;
  int32_t NumberB = 0;
  QString TextC;
  QString TextD;
};

// "http://" + the maker's web host + "/pus/pus.php".
extern const char* const PUSServiceDefaultURL;
// The largest release history read: its HTML text is held whole.
constexpr qint64 PUSMaxHistory = qint64{4} << 20;

class TPUSClient final : public TServiceClient {
 public:
  explicit TPUSClient(QObject* Parent);
  ~TPUSClient() override;

  std::function<void(TPUSCommand Command, int32_t Result)> OnCommandDone;
  std::function<void(const QString& History)> OnRequestHistory;
  std::function<void(int Index, int Count, const TPUSVersionInfo& Info)> OnRequestVersion;
  // FileName is DownloadFolder + the plain file name.
  std::function<void(int64_t Progress, int64_t Size, int Index, int Count, const TGUID& Guid,
                     const QString& FileName)>
      OnRequestUpdateFile;

  void RequestVersion(const TGUID& Guid) { RequestVersions({Guid}); }
  void RequestVersions(const std::vector<TGUID>& Guids);
  void RequestHistory(const TGUID& Guid);
  void RequestUpdateFile(const TGUID& Guid) { RequestUpdateFiles({Guid}); }
  void RequestUpdateFiles(const std::vector<TGUID>& Guids);
  bool IsBusy() const { return CurrentCommand() != pcNone; }
  // Stops the request; nothing of the files it was writing is kept.
  void Cancel();
  QString GetErrorMessage(int32_t Code) const;
  // Starts a command without sending it (the reply is then handed in by DocumentData).
  void SelectCommand(TPUSCommand Command, const std::vector<TGUID>& Guids);

 private:
  enum TState { stResult, stRecord, stAfterRecord, stText, stName, stSize, stData, stEnd };

  qsizetype ParseBytes(const char* Data, qsizetype Size) override;
  void ParseLine(const QByteArray& Line) override;
  void ResetParser() override;
  int32_t CompletionResult(int Command) override;
  void ReportDone(int Command, int32_t Result) override;
  bool WantBytes() const override;
  qint64 ReplyLimit(int Command) const override;
  bool ReadRecordLine(const QByteArray& Line);
  void FileEnded();
  // Puts every whole file of the reply in place: 0, or -1002 with none of them left.
  int32_t CommitFiles();
  // The names of the files written so far, in the download folder.
  QStringList PendingNames() const;
  // "gc" and "g0", "g1", ... for the GUIDs of the request.
  void AddGuids();
  void Send();

  TState FState = stResult;
  std::vector<TGUID> FGuids;
  int FIndex = 0;   // records read, or files begun
  int FLine = 0;    // line of the current version record, 1..10
  TPUSVersionInfo FInfo;
  QByteArray FHistory;
  QString FFileName;
  int64_t FFileSize = 0;
  int64_t FWritten = 0;
  // The update file being written, and those written whole. They take their names only when the
  // whole reply arrived and was sound: a reply cut off or refused after a file's last byte leaves
  // nothing on disk that the user could take for the update.
  std::unique_ptr<TKvSafeFile> FFile;
  std::vector<std::unique_ptr<TKvSafeFile>> FWhole;
};
