#include "KvServiceClient.h"

#include "KvCurlTransfer.h"

#include <core/AppReg.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QUrl>

#include <limits>

namespace {
constexpr int RootProgram = 1;
}  // namespace

QByteArray ServiceEncodeRequest(const QByteArray& Query) {
  static const char Digits[] = "0123456789ABCDEF";
  QByteArray Body("d=");
  for (const char C : Query) {
    const auto Byte = static_cast<uint8_t>(static_cast<uint8_t>(C) ^ ServiceScrambleKey);
    if (Byte >= 16) Body += Digits[Byte >> 4];
    Body += Digits[Byte & 15];
  }
  return Body;  // hex text needs no URL encoding
}

bool ServiceReadInt32(const QByteArray& Line, int32_t& Value) {
  qsizetype I = 0;
  bool Negative = false;
  if (I < Line.size() && (Line[I] == '-' || Line[I] == '+')) Negative = Line[I++] == '-';
  if (I == Line.size()) return false;
  int64_t N = 0;
  for (; I < Line.size(); ++I) {
    if (Line[I] < '0' || Line[I] > '9') return false;
    N = N * 10 + (Line[I] - '0');
    if (N > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (Negative) N = -N;
  if (N > std::numeric_limits<int32_t>::max()) return false;
  Value = static_cast<int32_t>(N);
  return true;
}

QString ServicePlainFileName(const QByteArray& Name) {
  const qsizetype Cut = std::max(Name.lastIndexOf('/'), Name.lastIndexOf('\\'));
  const QByteArray Base = Name.mid(Cut + 1);
  if (Base.isEmpty() || Base == "." || Base == "..") return {};
  for (const char C : Base)
    if (static_cast<uint8_t>(C) < 0x20 || C == 0x7F) return {};
  return QString::fromUtf8(Base);
}

QString ServiceURLSetting(const QString& Name, const QString& Default) {
  return AppRegReadStringDef(GetAppReg(), RootProgram, QStringLiteral("Services"), Name, Default);
}

TServiceClient::TServiceClient(QObject* Parent) : QObject(Parent) {}

TServiceClient::~TServiceClient() = default;

void TServiceClient::SetDownloadFolder(const QString& Value) {
  FDownloadFolder = Value;
  if (!FDownloadFolder.isEmpty() && !FDownloadFolder.endsWith(QLatin1Char('/'))) FDownloadFolder += QLatin1Char('/');
}

void TServiceClient::StartQuery(int Command, const char* Code) {
  FCommand = Command;
  FLine.clear();
  FQuery.clear();
  AddParam("c", Code);
}

void TServiceClient::AddParam(const QByteArray& Name, const QByteArray& Value) {
  if (!FQuery.isEmpty()) FQuery += '&';
  FQuery += Name + '=' + Value;
}

int32_t TServiceClient::SendRequest() {
  FLine.clear();
  FResult = 0;
  FHttpStatus = 0;
  ResetParser();
  const QUrl Url(FURL);
  if (!Url.isValid() || (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https")))
    return -100;
  TTransferRequest Request;
  Request.Url = Url.toEncoded();
  Request.Post = true;
  Request.Body = ServiceEncodeRequest(FQuery);
  Request.ContentType = "application/x-www-form-urlencoded";
  if (IProgInfo* Info = GetProgInfo())
    Request.UserAgent = (ProgInfoProductTitle(Info) + QLatin1Char(' ') +
                         QString::number(ProgInfoVersion(Info) >> 24)).toUtf8();
  FTransfer = std::make_unique<TCurlTransfer>();
  FTransfer->OnHeaders = [this](long Status, qint64) { FHttpStatus = Status; };
  FTransfer->OnData = [this](const QByteArray& Block) { DocumentData(Block); };
  FTransfer->OnDone = [this](const TTransferEnd& End) { RequestDone(End); };
  FTransfer->Start(Request);
  return 0;
}

void TServiceClient::AbortTransfer() {
  if (FTransfer) FTransfer->Abort();
}

void TServiceClient::EndCommand(int32_t Result) {
  const int Command = FCommand;
  FCommand = 0;
  FResult = Result;
  AbortTransfer();
  ReportDone(Command, Result);
}

bool TServiceClient::ReadResultLine(const QByteArray& Line) {
  int32_t Code = 0;
  if (Line.isEmpty()) {
    EndCommand(-1000);
    return false;
  }
  if (!ServiceReadInt32(Line, Code)) {
    EndCommand(-1);
    return false;
  }
  if (Code != 0) {
    EndCommand(Code);
    return false;
  }
  return true;
}

void TServiceClient::DocumentData(const QByteArray& Block) {
  if (FCommand == 0) return;
  if (FHttpStatus >= 400) {
    FResult = static_cast<int32_t>(FHttpStatus);
    return;
  }
  const char* Data = Block.constData();
  qsizetype Left = Block.size();
  const int Command = FCommand;
  while (Left > 0 && FCommand == Command) {
    if (WantBytes()) {
      const qsizetype Used = ParseBytes(Data, Left);
      Data += Used;
      Left -= Used;
      continue;
    }
    const char* End = static_cast<const char*>(memchr(Data, '\n', static_cast<size_t>(Left)));
    if (!End) {
      FLine.append(Data, Left);
      break;
    }
    FLine.append(Data, End - Data);
    Left -= End - Data + 1;
    Data = End + 1;
    const QByteArray Line = FLine;
    FLine.clear();
    ParseLine(Line);
  }
}

void TServiceClient::RequestDone(const TTransferEnd& End) {
  const int Command = FCommand;
  FCommand = 0;
  if (Command == 0) return;  // ended early or cancelled: reported already, or not at all
  if (End.Error == TransferErrorHostNotFound || End.Error == TransferErrorRefused) {
    FResult = -2000;
  } else if (End.Error != 0) {
    FResult = -2001;
    FSocketError = End.SocketError;
  } else if (FResult == 0) {
    FResult = CompletionResult(Command);
  }
  ReportDone(Command, FResult);
}
