#pragma once
// The GRIB service client: asks the service for its list of GRIB sources and, for a source and its
// download parameters, for the path of the file to fetch. Replies are parsed as they arrive; each
// source and the end of every command are reported through the events. Owned by its dialog; UI
// thread. The service URL is the setting "Services" "GRIBURL".

#include "KvServiceClient.h"

#include <QStringList>

#include <functional>
#include <vector>

enum TGRIBCommand { gcNone, gcReqSources, gcReqSources2, gcReqFilename };

// One source as the service describes it. The FTP password is the service's, handed over at run
// time: it is never shown, logged or stored.
struct TGRIBSourceRecord {
  int32_t id = 0;
  int32_t transfer = 0;  // 0 HTTP, otherwise FTP
  int32_t hasParams = 0;
  QString paramNames;
  QString paramKinds;
  QString server;
  QString ftpUser;
  QString ftpPassword;
  QString displayName;
  QString defaultValues;
  int32_t kind = 0;  // 8: not listed
  int32_t timeOffset = 0;
};
using TGRIBSourcesArray = std::vector<TGRIBSourceRecord>;

// "http://" + the maker's web host + "/grib/grib.php".
extern const char* const GRIBServiceDefaultURL;

class TGRIBClient final : public TServiceClient {
 public:
  explicit TGRIBClient(QObject* Parent);
  ~TGRIBClient() override;

  std::function<void(TGRIBCommand Command, int32_t Result)> OnCommandDone;
  std::function<void(int Index, int Count, const TGRIBSourceRecord& Record)> OnRequestSources;
  std::function<void(const QString& Filename)> OnRequestFilename;

  void RequestSources();
  void RequestFilename(int32_t aId, const QStringList& Names, const QStringList& Values);
  // Forgets the current command; nothing reports it any more.
  void Cancel();
  bool IsBusy() const { return CurrentCommand() != gcNone; }
  QString ErrorToText(int32_t Code) const;
  // Starts a command without sending it (the reply is then handed in by DocumentData).
  void SelectCommand(TGRIBCommand Command);

 private:
  enum TState { stResult, stCount, stField, stAfterRecord, stEnd };

  qsizetype ParseBytes(const char* Data, qsizetype Size) override;
  void ParseLine(const QByteArray& Line) override;
  void ResetParser() override;
  int32_t CompletionResult(int Command) override;
  void ReportDone(int Command, int32_t Result) override;
  bool WantBytes() const override { return FState == stAfterRecord || FState == stEnd; }
  qint64 ReplyLimit(int) const override { return ServiceMaxListReply; }
  void Send();

  TState FState = stResult;
  int FField = 0;
  int FRecordIndex = -1;
  int32_t FCount = 0;
  TGRIBSourceRecord FRecord;
  QString FFilePath;
};
