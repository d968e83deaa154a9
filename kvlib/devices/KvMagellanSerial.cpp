#include "KvMagellanSerial.h"

#include "KvMglDevices.h"
#include "KvNMEA.h"
#include "KvNavMsgDevices.h"
#include "KvNavMsgTransfer.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvProgress.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDate>
#include <QObject>
#include <QTimer>

#include <cmath>
#include <vector>

namespace {

// A sentence to send and the record that holds once the receiver confirmed it.
struct TSentence {
  std::string Bytes;
  TTransferProgress After;
};

constexpr int MaxTries = 3;

std::string Command(std::string_view Name) { return NMEAMakeSentence("PMGNCMD," + std::string(Name)); }

TTransferProgress EmptyProgress() {
  TTransferProgress P;
  P.WaypointCount = P.RouteCount = P.RoutePointCount = P.TrackCount = P.TrackPointCount = -1;
  return P;
}

// The checksum a confirmation of Sentence carries: its two hex digits.
std::string_view ChecksumOf(std::string_view Sentence) {
  const size_t Star = Sentence.rfind('*');
  return Star == std::string_view::npos ? std::string_view() : Sentence.substr(Star + 1, 2);
}

bool SameHex(std::string_view A, std::string_view B) {
  if (A.size() != 2 || B.size() != 2) return false;
  for (size_t I = 0; I < 2; ++I)
    if (std::toupper(static_cast<unsigned char>(A[I])) != std::toupper(static_cast<unsigned char>(B[I]))) return false;
  return true;
}

// A track point: position, altitude (none kept), UTC time and date when known, fix valid, track name.
std::string TrackSentence(std::string_view Name, const TNavMsgTrackPoint& P) {
  std::string Time, Date;
  if (P.Time > 0) {
    const double Days = std::floor(P.Time);
    auto Hundredths = static_cast<int64_t>(std::llround((P.Time - Days) * 8640000.0));
    int64_t Day = static_cast<int64_t>(Days);
    if (Hundredths >= 8640000) {
      Hundredths -= 8640000;
      ++Day;
    }
    const QDate D = QDate(1899, 12, 30).addDays(Day);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%02d%02d%02d.%02d", static_cast<int>(Hundredths / 360000),
                  static_cast<int>(Hundredths / 6000 % 60), static_cast<int>(Hundredths / 100 % 60),
                  static_cast<int>(Hundredths % 100));
    Time = Text;
    std::snprintf(Text, sizeof Text, "%02d%02d%02d", D.day(), D.month(), D.year() % 100);
    Date = Text;
  }
  return NMEAMakeSentence("PMGNTRK," + NMEAAngleField(P.Latitude, 2, 3, 'N', 'S') + "," +
                          NMEAAngleField(P.Longitude, 3, 3, 'E', 'W') + ",00000,M," + Time + ",A," +
                          NMEAPlainField(Name) + "," + Date);
}

class TMagellanSerial final : public IMagellanSerial {
 public:
  explicit TMagellanSerial(TMagellanSerialHost Host) : FHost(std::move(Host)) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, &FContext, [this] { TimedOut(); });
  }

  void RequestVersion(double Timeout) override {
    Stop();
    FProductID = 0;
    FVersion = 0;
    FName.Assign("");
    FTimeout = Timeout;
    FState = TState::AskingVersion;
    FHost.Send(Command("VERSION"));
    if (FState == TState::AskingVersion) StartTimer();
  }

  bool Upload(const IWaypointDatabase& Db, const int32_t* Numbers, int32_t NumberCount, double Timeout,
              IKvError*& Error) override {
    if (!Idle(Error)) return false;
    std::vector<TSentence> Out;
    TTransferProgress P = EmptyProgress();
    const int32_t Waypoints = Db.GetWaypointCount();
    const int32_t Routes = Db.GetRouteCount();
    if (Waypoints > 0) P.WaypointCount = 0;
    if (Routes > 0) P.RouteCount = P.RoutePointCount = 0;
    P.Stage = Waypoints > 0 ? 2 : 3;
    Out.push_back({Command("HANDON"), P});
    P.TransferMax = Waypoints;
    for (int32_t I = 0; I < Waypoints; ++I) {
      const IWaypoint* W = Db.GetWaypoint(I);
      ++P.WaypointCount;
      ++P.TransferPosition;
      Out.push_back({MglWaypointSentence(W->GetName()->View(), W->GetComment()->View(), W->GetLatitude(),
                                         W->GetLongitude(), W->GetHeight()),
                     P});
    }
    P.Stage = 3;
    P.TransferMax = Routes;
    P.TransferPosition = 0;
    for (int32_t I = 0; I < Routes; ++I) {
      const IWaypointRoute* R = Db.GetRoute(I);
      std::vector<std::string> Points;
      for (int32_t J = 0; J < R->GetPointCount(); ++J) {
        const IWaypointRoutePoint* Pt = R->GetPoint(J);
        const IWaypoint* W = Pt->GetWaypoint();
        Points.emplace_back(W ? W->GetName()->View() : Pt->GetName()->View());
      }
      const int32_t Number = Numbers && I < NumberCount && Numbers[I] >= 0 ? Numbers[I] : I + 1;
      const std::vector<std::string> Lines = MglRouteSentences(std::to_string(Number), Points);
      for (size_t K = 0; K < Lines.size(); ++K) {
        P.RoutePointCount += static_cast<int32_t>(std::min<size_t>(2, Points.size() - std::min(Points.size(), 2 * K)));
        if (K + 1 == Lines.size()) {
          ++P.RouteCount;
          ++P.TransferPosition;
        }
        Out.push_back({Lines[K], P});
      }
    }
    Out.push_back({Command("END"), P});
    Begin(std::move(Out), Timeout);
    return true;
  }

  bool UploadTrack(KvStrView Name, const TNavMsgTrackPoint* Points, int32_t Count, double Timeout,
                   IKvError*& Error) override {
    if (!Idle(Error)) return false;
    std::vector<TSentence> Out;
    TTransferProgress P = EmptyProgress();
    P.Stage = 4;
    P.TrackCount = P.TrackPointCount = 0;
    P.TransferMax = Count;
    Out.push_back({Command("HANDON"), P});
    for (int32_t I = 0; I < Count; ++I) {
      ++P.TrackPointCount;
      ++P.TransferPosition;
      if (I + 1 == Count) P.TrackCount = 1;
      Out.push_back({TrackSentence(Name.View(), Points[I]), P});
    }
    Out.push_back({Command("END"), P});
    Begin(std::move(Out), Timeout);
    return true;
  }

  void Received(const char* Bytes, size_t Count) override {
    if (FState == TState::Idle) return;
    FLines.Add(reinterpret_cast<const uint8_t*>(Bytes), Count, [this](std::string_view Line) { LineReceived(Line); });
  }

  void Abort() override {
    const bool Sending = FState == TState::Sending;
    Stop();
    // Left in a transfer with the handshake on, the receiver would wait for confirmations that
    // navigation never sends.
    if (Sending) FHost.Send(Command("END") + Command("HANDOFF"));
  }

  void Stop() override {
    FTimer.stop();
    FState = TState::Idle;
    FOut.clear();
    FLines.Clear();
  }

  bool IsRunning() const override { return FState != TState::Idle; }
  int32_t GetProductID() const override { return FProductID; }
  uint32_t GetSoftwareVersion() const override { return FVersion; }
  const KvString& GetModelName() const override { return FName; }

 private:
  enum class TState { Idle, AskingVersion, Sending };

  bool Idle(IKvError*& Error) const {
    if (FState == TState::Idle) return true;
    KvSetError(Error, NavMsgErrorBusy, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorBusy)));
    return false;
  }

  void StartTimer() { FTimer.start(static_cast<int>(std::lround(std::max(0.0, FTimeout) * 1000))); }

  void Begin(std::vector<TSentence> Out, double Timeout) {
    FOut = std::move(Out);
    FNext = 0;
    FTimeout = Timeout;
    FLastConfirmed.clear();
    FLines.Clear();
    FState = TState::Sending;
    TTransferProgress Start = FOut.front().After;
    Start.Stage = 0;
    Start.TotalMax = static_cast<int32_t>(FOut.size());
    Start.TotalPosition = 0;
    Start.TransferPosition = 0;
    Start.TransferMax = 0;
    FHost.Progress(Start);
    SendNext();
  }

  void SendNext() {
    FTries = 0;
    SendCurrent();
  }

  void SendCurrent() {
    ++FTries;
    FHost.Send(FOut[FNext].Bytes);
    if (FState == TState::Sending) StartTimer();  // else the write failed and the host closed the line
  }

  void LineReceived(std::string_view Line) {
    std::string_view Body;
    bool Checked = false;
    // A garbled sentence is as good as none: the timer asks again.
    if (NMEASentenceBody(Line, Body, Checked) != TNMEAResult::Decoded) return;
    NMEASplitFields(Body, FFields);
    if (FState == TState::AskingVersion && FFields[0] == "PMGNVER") {
      FTimer.stop();
      FState = TState::Idle;
      if (FFields.size() > 1) FProductID = std::atoi(std::string(FFields[1]).c_str());
      if (FFields.size() > 2) {
        const double V = std::atof(std::string(FFields[2]).c_str());
        const auto Hundredths = V > 0 && V < 10000 ? static_cast<uint32_t>(std::lround(V * 100)) : 0u;
        FVersion = (Hundredths / 100) << 24 | (Hundredths % 100) << 16;
      }
      if (FFields.size() > 3) FName.Assign(std::string(FFields[3]));
      FHost.Identified();
    } else if (FState == TState::Sending && FFields[0] == "PMGNCSM" && FFields.size() > 1) {
      Confirmation(FFields[1]);
    }
  }

  void Confirmation(std::string_view Hex) {
    const std::string_view Expected = ChecksumOf(FOut[FNext].Bytes);
    if (SameHex(Hex, Expected)) {
      FTimer.stop();
      FLastConfirmed = std::string(Expected);
      TTransferProgress P = FOut[FNext].After;
      ++FNext;
      P.TotalMax = static_cast<int32_t>(FOut.size());
      P.TotalPosition = static_cast<int32_t>(FNext);
      FHost.Progress(P);
      if (FState != TState::Sending) return;  // the host broke off
      if (FNext < FOut.size()) return SendNext();
      Finish();
      return;
    }
    // A late second confirmation of the sentence before, after it was sent again: not an answer.
    if (SameHex(Hex, FLastConfirmed)) return;
    // The receiver confirmed what it heard, and it heard something else: send it again.
    FTimer.stop();
    if (FTries < MaxTries) return SendCurrent();
    Fail(NavMsgErrorRefused);
  }

  void TimedOut() {
    if (FState == TState::AskingVersion) {
      FState = TState::Idle;
      FHost.Failed(NavMsgErrorNotResponding);
    } else if (FState == TState::Sending) {
      if (FTries < MaxTries) return SendCurrent();
      Fail(NavMsgErrorNotResponding);
    }
  }

  void Finish() {
    TTransferProgress Done = FOut.back().After;
    Done.Stage = 5;
    Done.TotalMax = Done.TotalPosition = static_cast<int32_t>(FOut.size());
    Stop();
    // Not confirmed: once it is off, the receiver has no more to say about it.
    FHost.Send(Command("HANDOFF"));
    FHost.Progress(Done);
  }

  void Fail(int32_t Code) {
    TTransferProgress P = FOut[FNext].After;
    P.Error = Code;
    P.TotalMax = static_cast<int32_t>(FOut.size());
    P.TotalPosition = static_cast<int32_t>(FNext);
    Stop();
    FHost.Progress(P);
  }

  TMagellanSerialHost FHost;
  QObject FContext;  // receiver of the timer's signal
  QTimer FTimer;
  TNMEALineSplitter FLines;
  std::vector<std::string_view> FFields;
  TState FState = TState::Idle;
  double FTimeout = 5;

  std::vector<TSentence> FOut;
  size_t FNext = 0;
  int FTries = 0;
  std::string FLastConfirmed;

  int32_t FProductID = 0;
  uint32_t FVersion = 0;
  KvString FName;
};

}  // namespace

std::unique_ptr<IMagellanSerial> MagellanSerialCreate(TMagellanSerialHost Host) {
  return std::make_unique<TMagellanSerial>(std::move(Host));
}
