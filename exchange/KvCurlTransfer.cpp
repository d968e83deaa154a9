#include "KvCurlTransfer.h"

#include <QMetaObject>

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

struct TCurlDeleter {
  void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};

void GlobalInit() {
  static std::once_flag Once;
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// It outlives whichever of the worker and the owner ends last.
struct TCurlShared {
  std::atomic<bool> Abort = false;
  std::mutex Lock;
  std::condition_variable Taken;
  qint64 Queued = 0;  // body bytes posted to the owner's thread and not yet delivered there

  void Stop() {
    {
      const std::lock_guard<std::mutex> Guard(Lock);
      Abort = true;
    }
    Taken.notify_all();
  }
};

namespace {

// What the worker shares with libcurl's callbacks.
struct TWorker {
  TCurlTransfer* Owner;
  std::shared_ptr<TCurlShared> Shared;
  CURL* Handle = nullptr;
  bool HeadersSent = false;
  qint64 MaxBytes = 0;
  qint64 Received = 0;
  bool TooLarge = false;
  std::function<void(std::function<void()>)> Post;
};

size_t WriteCallback(char* Data, size_t Size, size_t Count, void* User) {
  auto* W = static_cast<TWorker*>(User);
  TCurlShared& Shared = *W->Shared;
  if (Shared.Abort) return 0;
  const size_t Bytes = Size * Count;
  // Cut off at once: what follows is never read, let alone held.
  if (W->Received + static_cast<qint64>(Bytes) > W->MaxBytes) {
    W->TooLarge = true;
    return 0;
  }
  W->Received += static_cast<qint64>(Bytes);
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
  {
    // A server faster than the owner's thread waits here, in the socket, not in memory.
    std::unique_lock<std::mutex> Guard(Shared.Lock);
    Shared.Taken.wait(Guard, [&Shared] { return Shared.Abort || Shared.Queued < TransferMaxQueued; });
    if (Shared.Abort) return 0;
    Shared.Queued += static_cast<qint64>(Bytes);
  }
  QByteArray Block(Data, static_cast<qsizetype>(Bytes));
  W->Post([Owner = W->Owner, Shared = W->Shared, Block] {
    {
      const std::lock_guard<std::mutex> Guard(Shared->Lock);
      Shared->Queued -= Block.size();
    }
    Shared->Taken.notify_all();
    if (Owner->OnData) Owner->OnData(Block);
  });
  return Bytes;
}

int ProgressCallback(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TWorker*>(User)->Shared->Abort ? 1 : 0;
}

int ErrorOf(CURLcode Code) {
  switch (Code) {
    case CURLE_OK:
      return 0;
    // Short of the declared length, a chunked body without its last chunk, an FTP file short of
    // its size: a server that closes in good order mid-reply is no end of the reply.
    case CURLE_PARTIAL_FILE:
      return TransferErrorIncomplete;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransferErrorHostNotFound;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
      return TransferErrorRefused;
    case CURLE_LOGIN_DENIED:
      return TransferErrorLogin;
    case CURLE_FILESIZE_EXCEEDED:  // a declared size past the limit, refused before the body
      return TransferErrorTooLarge;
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
  if (FShared) FShared->Stop();
  Join();
}

void TCurlTransfer::Join() {
  if (FThread.joinable()) FThread.join();
}

void TCurlTransfer::Abort() {
  if (FShared) FShared->Stop();
  FFinished = true;
}

qint64 TCurlTransfer::Queued() const {
  if (!FShared) return 0;
  const std::lock_guard<std::mutex> Guard(FShared->Lock);
  return FShared->Queued;
}

void TCurlTransfer::Start(const TTransferRequest& Request) {
  if (FShared) FShared->Stop();
  Join();
  FShared = std::make_shared<TCurlShared>();
  FFinished = false;
  GlobalInit();
  FThread = std::thread([this, Request] { Run(Request); });
}

void TCurlTransfer::Run(TTransferRequest Request) {
  const auto Shared = FShared;
  TWorker W{this, Shared};
  W.MaxBytes = Request.MaxBytes;
  // Events go to this object's own queue: they die with it, and an abort silences the rest.
  W.Post = [this, Shared](std::function<void()> Call) {
    if (Shared->Abort) return;
    QMetaObject::invokeMethod(
        this, [this, Shared, Call] {
          if (!Shared->Abort && !FFinished) Call();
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
    curl_easy_setopt(H, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Request.MaxBytes));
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
    End.Error = W.TooLarge ? TransferErrorTooLarge : ErrorOf(Code);
    // Later libcurl versions also stop a body that grows past the limit with this code.
    End.DeclaredTooLarge = !W.TooLarge && Code == CURLE_FILESIZE_EXCEEDED && W.Received == 0;
    End.Received = W.Received;
    long OsError = 0;
    curl_easy_getinfo(H, CURLINFO_OS_ERRNO, &OsError);
    End.SocketError = OsError != 0 ? static_cast<int>(OsError) : static_cast<int>(Code);
    curl_easy_getinfo(H, CURLINFO_RESPONSE_CODE, &End.Status);
    curl_off_t Length = -1;
    curl_easy_getinfo(H, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
    End.Length = Length;
    if (Code != CURLE_OK && End.Error != TransferErrorTooLarge) End.Text = QString::fromUtf8(ErrorText[0] ? ErrorText : curl_easy_strerror(Code));
  }
  W.Post([this, End] {
    FFinished = true;
    if (OnDone) OnDone(End);
  });
}
