#include "KvMagellanSerial.h"

#include "KvMglDevices.h"
#include "KvNMEA.h"
#include "KvNavMsgDevices.h"
#include "KvNavMsgTransfer.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvProgress.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDate>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

// What the receiver sends when asked for a kind: waypoints, routes, track points.
enum class TKind { None, Waypoints, Routes, Tracks };

// A sentence to send and the record that holds once the receiver confirmed it; for a request,
// the kind the receiver then sends until its "END".
struct TSentence {
  std::string Bytes;
  TTransferProgress After;
  TKind Listen = TKind::None;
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

// An angle field pair ("4807.038", "N") in radians; false when it is no angle.
bool ReadAngle(std::string_view Value, std::string_view Hemisphere, double Limit, double& Radians) {
  const std::string Text(Value);
  char* End = nullptr;
  const double V = std::strtod(Text.c_str(), &End);
  if (Text.empty() || *End != 0 || !std::isfinite(V) || V < 0) return false;
  const double Whole = std::floor(V / 100);
  const double Minutes = V - Whole * 100;
  const double Degrees = Whole + Minutes / 60;
  if (Minutes >= 60 || Degrees > Limit) return false;
  if (Hemisphere == "S" || Hemisphere == "W") {
    Radians = -Degrees * std::numbers::pi / 180;
    return true;
  }
  Radians = Degrees * std::numbers::pi / 180;
  return Hemisphere == "N" || Hemisphere == "E";
}

// "hhmmss.ss" and "ddmmyy" as a UTC TDateTime; 0 when either is missing or wrong.
TDateTime ReadTime(std::string_view Time, std::string_view Date) {
  if (Time.size() < 6 || Date.size() != 6) return 0;
  const auto Number = [](std::string_view T) {
    int V = 0;
    for (const char C : T) {
      if (C < '0' || C > '9') return -1;
      V = V * 10 + (C - '0');
    }
    return V;
  };
  const int H = Number(Time.substr(0, 2)), M = Number(Time.substr(2, 2)), Day = Number(Date.substr(0, 2)),
            Month = Number(Date.substr(2, 2)), Year = Number(Date.substr(4, 2));
  const double S = std::atof(std::string(Time.substr(4)).c_str());
  // Two-digit years: the receivers of this protocol are of this century or the end of the last.
  const QDate D(Year < 80 ? 2000 + Year : 1900 + Year, Month, Day);
  if (H < 0 || H > 23 || M < 0 || M > 59 || S < 0 || S >= 61 || !D.isValid()) return 0;
  return static_cast<double>(QDate(1899, 12, 30).daysTo(D)) + (H * 3600 + M * 60 + S) / 86400;
}

// The product name without the maker's, which the information page puts before it.
std::string ModelName(std::string_view Name) {
  constexpr std::string_view Maker = "MAGELLAN ";
  const bool Prefixed = Name.size() > Maker.size() &&
                        std::equal(Maker.begin(), Maker.end(), Name.begin(),
                                   [](char A, char B) { return A == std::toupper(static_cast<unsigned char>(B)); });
  std::string_view Rest = Prefixed ? Name.substr(Maker.size()) : Name;
  while (!Rest.empty() && Rest.front() == ' ') Rest.remove_prefix(1);
  return std::string(Rest.empty() ? Name : Rest);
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
    FDownload = false;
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
    FDownload = false;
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

  bool Download(IWaypointDatabase& Db, INavTrackList& Tracks, int32_t Kinds, double Timeout,
                IKvError*& Error) override {
    if (!Idle(Error)) return false;
    FDatabase = &Db;
    FTracks = &Tracks;
    FNames.clear();
    FRoute = nullptr;
    FTrack = nullptr;
    FLastLine.clear();
    const bool Routes = Kinds & NavMsgDownloadRoutes;
    // A route names its points only: they are found among the receiver's waypoints.
    const bool Waypoints = (Kinds & NavMsgDownloadWaypoints) || Routes;
    const bool TrackPoints = Kinds & NavMsgDownloadTracks;
    FLive = EmptyProgress();
    if (Waypoints) FLive.WaypointCount = 0;
    if (Routes) FLive.RouteCount = FLive.RoutePointCount = 0;
    if (TrackPoints) FLive.TrackCount = FLive.TrackPointCount = 0;
    std::vector<TSentence> Out;
    Out.push_back({Command("HANDON"), {}});
    if (Waypoints) Out.push_back({Command("WAYPOINT"), {}, TKind::Waypoints});
    if (Routes) Out.push_back({Command("ROUTE"), {}, TKind::Routes});
    // Format 2: the points carry their dates.
    if (TrackPoints) Out.push_back({Command("TRACK,2"), {}, TKind::Tracks});
    FDownload = true;
    Begin(std::move(Out), Timeout);
    return true;
  }

  void Received(const char* Bytes, size_t Count) override {
    if (FState == TState::Idle) return;
    FLines.Add(reinterpret_cast<const uint8_t*>(Bytes), Count, [this](std::string_view Line) { LineReceived(Line); });
  }

  void Abort() override {
    const bool Sending = FState == TState::Sending || FState == TState::Receiving;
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
  enum class TState { Idle, AskingVersion, Sending, Receiving };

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
    TTransferProgress Start = Record(0);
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
    if (FState == TState::Receiving) return DataReceived(Line, Body);
    if (FState == TState::Sending && FOut[FNext].Listen != TKind::None && FFields[0].starts_with("PMGN") &&
        FFields[0] != "PMGNCSM") {
      // The receiver answers the request with its data before confirming it.
      FTimer.stop();
      Listen();
      if (FState == TState::Receiving) DataReceived(Line, Body);
      return;
    }
    if (FState == TState::AskingVersion && FFields[0] == "PMGNVER") {
      FTimer.stop();
      FState = TState::Idle;
      if (FFields.size() > 1) FProductID = std::atoi(std::string(FFields[1]).c_str());
      if (FFields.size() > 2) {
        const double V = std::atof(std::string(FFields[2]).c_str());
        const auto Hundredths = V > 0 && V < 10000 ? static_cast<uint32_t>(std::lround(V * 100)) : 0u;
        FVersion = (Hundredths / 100) << 24 | (Hundredths % 100) << 16;
      }
      if (FFields.size() > 3) FName.Assign(ModelName(FFields[3]));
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
      if (FOut[FNext].Listen != TKind::None) return Listen();
      Advance();
      return;
    }
    // A late second confirmation of the sentence before, after it was sent again: not an answer.
    if (SameHex(Hex, FLastConfirmed)) return;
    // The receiver confirmed what it heard, and it heard something else: send it again.
    FTimer.stop();
    if (FTries < MaxTries) return SendCurrent();
    Fail(NavMsgErrorRefused);
  }

  // The sentence FNext is through: its record, then the next one or the end.
  void Advance() {
    TTransferProgress P = Record(FNext);
    ++FNext;
    P.TotalMax = static_cast<int32_t>(FOut.size());
    P.TotalPosition = static_cast<int32_t>(FNext);
    FState = TState::Sending;
    FHost.Progress(P);
    if (FState != TState::Sending) return;  // the host broke off
    if (FNext < FOut.size()) return SendNext();
    Finish();
  }

  // What the receiver sends of the kind asked for by sentence FNext, until its "END".
  void Listen() {
    FState = TState::Receiving;
    FLive.Stage = StageOf(FOut[FNext].Listen);
    FLive.TotalMax = static_cast<int32_t>(FOut.size());
    FLive.TotalPosition = static_cast<int32_t>(FNext);
    FHost.Progress(FLive);
    if (FState == TState::Receiving) StartTimer();
  }

  static int32_t StageOf(TKind Kind) { return Kind == TKind::Waypoints ? 2 : Kind == TKind::Routes ? 3 : 4; }

  // The record of sentence Index: fixed for an upload, what came so far for a download.
  TTransferProgress Record(size_t Index) const { return FDownload ? FLive : FOut[Index].After; }

  void DataReceived(std::string_view Line, std::string_view Body) {
    if (!FFields[0].starts_with("PMGN") || FFields[0] == "PMGNCSM") return;  // its positions
    char Sum[4];
    std::snprintf(Sum, sizeof Sum, "%02X", NMEAChecksum(Body));
    FHost.Send(NMEAMakeSentence("PMGNCSM," + std::string(Sum)));
    if (FState != TState::Receiving) return;
    FTimer.stop();
    if (Body == "PMGNCMD,END") return Advance();
    StartTimer();
    // Sent again: our confirmation did not reach the receiver.
    if (Line == FLastLine) return;
    FLastLine = std::string(Line);
    const TKind Kind = FOut[FNext].Listen;
    if (Kind == TKind::Waypoints && FFields[0] == "PMGNWPL") StoreWaypoint();
    if (Kind == TKind::Routes && FFields[0] == "PMGNRTE") StoreRoute();
    if (Kind == TKind::Tracks && FFields[0] == "PMGNTRK") StoreTrackPoint();
    FHost.Progress(FLive);
  }

  // $PMGNWPL,lat,N,lon,E,altitude,M,name,comment,icon
  void StoreWaypoint() {
    double Lat = 0, Lon = 0;
    if (FFields.size() < 8 || !ReadAngle(FFields[1], FFields[2], 90, Lat) ||
        !ReadAngle(FFields[3], FFields[4], 180, Lon))
      return;
    const double Height = std::atof(std::string(FFields[5]).c_str());
    IKvError* E = nullptr;
    IWaypoint* W = FDatabase->AddWaypoint({Lat, Lon, std::isfinite(Height) ? Height : 0}, nullptr, E);
    if (!W) return;
    W->SetName(FFields[7], E);
    if (FFields.size() > 8) W->SetComment(FFields[8], E);
    FNames[std::string(FFields[7])] = W;
    ++FLive.WaypointCount;
  }

  // $PMGNRTE,sentences,sentence,c,route,point,icon,point,icon: a route starts with its sentence 1.
  void StoreRoute() {
    if (FFields.size() < 5) return;
    const std::string Id(FFields[4]);
    IKvError* E = nullptr;
    if (FFields[2] == "1" || !FRoute || Id != FRouteId) {
      FRoute = FDatabase->AddRoute(E);
      if (!FRoute) return;
      FRoute->SetName(Id, E);
      FRouteId = Id;
      ++FLive.RouteCount;
    }
    // The receiver keeps no arrival radius: the user's default one.
    const double Default = GetDefaultRadius(E);
    const auto Radius = static_cast<float>(!E && Default > 0 ? Default : 100);
    E = nullptr;
    for (size_t I = 5; I < FFields.size(); I += 2) {
      const auto W = FNames.find(std::string(FFields[I]));
      // A point the receiver did not list among its waypoints has no position to take.
      if (W == FNames.end()) continue;
      if (FRoute->InsertPoint(FRoute->GetPointCount(), {}, Radius, W->second, E)) ++FLive.RoutePointCount;
    }
    if (FFields[1] == FFields[2]) FRoute = nullptr;
  }

  // $PMGNTRK,lat,N,lon,E,altitude,M,hhmmss.ss,A,name,ddmmyy: a new name starts a new track.
  void StoreTrackPoint() {
    double Lat = 0, Lon = 0;
    if (FFields.size() < 10 || !ReadAngle(FFields[1], FFields[2], 90, Lat) ||
        !ReadAngle(FFields[3], FFields[4], 180, Lon))
      return;
    const TDateTime Time = ReadTime(FFields[7], FFields.size() > 10 ? FFields[10] : std::string_view());
    const std::string Name(FFields[9]);
    IKvError* E = nullptr;
    // A point without a time among timed ones, or one going back in time, starts a track of its own.
    if (FTrack && Name == FTrackName && (Time > 0) == FTrack->HasTimes()) {
      FTrack->AddPoint(Time, {Lat, Lon}, E);
      if (!E) {
        ++FLive.TrackPointCount;
        return;
      }
    }
    FTrack = NavTrackCreate1(NavTrackKindPlain);
    FTrack->SetName(Name.empty() ? "Track " + std::to_string(FLive.TrackCount + 1) : Name);
    FTrack->SetHasTimes(Time > 0);
    FTrackName = Name;
    FTracks->Add(FTrack);
    ++FLive.TrackCount;
    E = nullptr;
    FTrack->AddPoint(Time, {Lat, Lon}, E);
    if (!E) ++FLive.TrackPointCount;
  }

  void TimedOut() {
    if (FState == TState::AskingVersion) {
      FState = TState::Idle;
      FHost.Failed(NavMsgErrorNotResponding);
    } else if (FState == TState::Sending) {
      if (FTries < MaxTries) return SendCurrent();
      Fail(NavMsgErrorNotResponding);
    } else if (FState == TState::Receiving) {
      Fail(NavMsgErrorNotResponding);
    }
  }

  void Finish() {
    TTransferProgress Done = Record(FOut.size() - 1);
    Done.Stage = 5;
    Done.TotalMax = Done.TotalPosition = static_cast<int32_t>(FOut.size());
    Stop();
    // Not confirmed: once it is off, the receiver has no more to say about it.
    FHost.Send(Command("HANDOFF"));
    FHost.Progress(Done);
  }

  void Fail(int32_t Code) {
    TTransferProgress P = Record(FNext);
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

  // A download: where it goes, what came so far.
  bool FDownload = false;
  TTransferProgress FLive;
  IWaypointDatabase* FDatabase = nullptr;
  INavTrackList* FTracks = nullptr;
  std::map<std::string, IWaypoint*> FNames;
  IWaypointRoute* FRoute = nullptr;
  std::string FRouteId;
  INavTrack* FTrack = nullptr;
  std::string FTrackName;
  std::string FLastLine;

  int32_t FProductID = 0;
  uint32_t FVersion = 0;
  KvString FName;
};

}  // namespace

std::unique_ptr<IMagellanSerial> MagellanSerialCreate(TMagellanSerialHost Host) {
  return std::make_unique<TMagellanSerial>(std::move(Host));
}
