#include "KvCurlTransfer.h"

#include <QMetaObject>

#include <curl/curl.h>

#include <mutex>

namespace {

struct TCurlDeleter {
  void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};

void GlobalInit() {
  static std::once_flag Once;
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the worker shares with libcurl's callbacks.
struct TWorker {
  TCurlTransfer* Owner;
  std::shared_ptr<std::atomic<bool>> Abort;
  CURL* Handle = nullptr;
  bool HeadersSent = false;
  std::function<void(std::function<void()>)> Post;
};

size_t WriteCallback(char* Data, size_t Size, size_t Count, void* User) {
  auto* W = static_cast<TWorker*>(User);
  if (*W->Abort) return 0;
  const size_t Bytes = Size * Count;
  if (!W->HeadersSent) {
    W->HeadersSent = true;
    long Status = 0;
    curl_off_t Length = -1;
    curl_easy_getinfo(W->Handle, CURLINFO_RESPONSE_CODE, &Status);
    curl_easy_getinfo(W->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
    W->Post([Owner = W->Owner, Status, Length] {
      if (Owner->OnHeaders) Owner->OnHeaders(Status, Length);
    });
  }
  QByteArray Block(Data, static_cast<qsizetype>(Bytes));
  W->Post([Owner = W->Owner, Block] {
    if (Owner->OnData) Owner->OnData(Block);
  });
  return Bytes;
}

int ProgressCallback(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return *static_cast<TWorker*>(User)->Abort ? 1 : 0;
}

int ErrorOf(CURLcode Code) {
  switch (Code) {
    case CURLE_OK:
    case CURLE_PARTIAL_FILE:  // the receiver compares what arrived with what was declared
      return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransferErrorHostNotFound;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
      return TransferErrorRefused;
    case CURLE_LOGIN_DENIED:
      return TransferErrorLogin;
    // The peer was reached but not trusted: its own reason tells the user more than a number.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return TransferErrorCertificate;
    default:
      return TransferErrorSocket;
  }
}

}  // namespace

TCurlTransfer::TCurlTransfer(QObject* Parent) : QObject(Parent) {}

TCurlTransfer::~TCurlTransfer() {
  *FAbort = true;
  Join();
}

void TCurlTransfer::Join() {
  if (FThread.joinable()) FThread.join();
}

void TCurlTransfer::Abort() {
  *FAbort = true;
  FFinished = true;
}

void TCurlTransfer::Start(const TTransferRequest& Request) {
  *FAbort = true;
  Join();
  FAbort = std::make_shared<std::atomic<bool>>(false);
  FFinished = false;
  GlobalInit();
  FThread = std::thread([this, Request] { Run(Request); });
}

void TCurlTransfer::Run(TTransferRequest Request) {
  const auto Abort = FAbort;
  TWorker W{this, Abort};
  // Events go to this object's own queue: they die with it, and an abort silences the rest.
  W.Post = [this, Abort](std::function<void()> Call) {
    if (*Abort) return;
    QMetaObject::invokeMethod(
        this, [this, Abort, Call] {
          if (!*Abort && !FFinished) Call();
        },
        Qt::QueuedConnection);
  };
  std::unique_ptr<CURL, TCurlDeleter> Handle(curl_easy_init());
  TTransferEnd End;
  if (!Handle) {
    End.Error = TransferErrorSocket;
    End.Text = QStringLiteral("libcurl could not start");
  } else {
    CURL* H = Handle.get();
    W.Handle = H;
    char ErrorText[CURL_ERROR_SIZE] = {};
    const char* Protocols = Request.AllowFtp ? "http,https,ftp" : "http,https";
    curl_easy_setopt(H, CURLOPT_URL, Request.Url.constData());
    curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, Protocols);
    curl_easy_setopt(H, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(H, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(H, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(H, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(H, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(H, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled peer ends the transfer instead of keeping the dialog busy for ever.
    curl_easy_setopt(H, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(H, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(H, CURLOPT_ERRORBUFFER, ErrorText);
    curl_easy_setopt(H, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(H, CURLOPT_WRITEDATA, &W);
    curl_easy_setopt(H, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(H, CURLOPT_XFERINFODATA, &W);
    curl_easy_setopt(H, CURLOPT_NOPROGRESS, 0L);
    if (!Request.UserAgent.isEmpty()) curl_easy_setopt(H, CURLOPT_USERAGENT, Request.UserAgent.constData());
    if (!Request.User.isEmpty()) curl_easy_setopt(H, CURLOPT_USERNAME, Request.User.constData());
    if (!Request.Password.isEmpty()) curl_easy_setopt(H, CURLOPT_PASSWORD, Request.Password.constData());
    curl_slist* Headers = nullptr;
    if (Request.Post) {
      curl_easy_setopt(H, CURLOPT_POST, 1L);
      curl_easy_setopt(H, CURLOPT_POSTFIELDS, Request.Body.constData());
      curl_easy_setopt(H, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.Body.size()));
      const QByteArray Type = "Content-Type: " + Request.ContentType;
      Headers = curl_slist_append(Headers, Type.constData());
      curl_easy_setopt(H, CURLOPT_HTTPHEADER, Headers);
    }
    const CURLcode Code = curl_easy_perform(H);
    curl_slist_free_all(Headers);
    End.Error = ErrorOf(Code);
    long OsError = 0;
    curl_easy_getinfo(H, CURLINFO_OS_ERRNO, &OsError);
    End.SocketError = OsError != 0 ? static_cast<int>(OsError) : static_cast<int>(Code);
    curl_easy_getinfo(H, CURLINFO_RESPONSE_CODE, &End.Status);
    curl_off_t Length = -1;
    curl_easy_getinfo(H, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
    End.Length = Length;
    if (Code != CURLE_OK) End.Text = QString::fromUtf8(ErrorText[0] ? ErrorText : curl_easy_strerror(Code));
  }
  W.Post([this, End] {
    FFinished = true;
    if (OnDone) OnDone(End);
  });
}
