/*
 * Turns what a GPS receiver sends during a download into waypoints, routes and tracks of the
 * database. For Garmin's protocol, Plan picks the transfer commands from the receiver's protocol
 * list; each step is then begun with Start and fed packets, and a route or track is buffered until
 * the next header or the end of the transfer flushes it into the sink. For NMEA,
 * TNMEADownload::Line takes one sentence at a time: WPL sentences become waypoints at once, while
 * RTE sentences are gathered across their parts and kept until Finish resolves their waypoint
 * names. Both feed one TNavMsgDownloadSink, which merges a waypoint with one of the same name at
 * nearly the same place and indexes every waypoint it makes or meets by name.
 */
#include "KvNavMsgDownload.h"

#include "KvNMEA.h"
#include "KvNavMsgTransfer.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDateTime>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// About a metre: the receivers keep positions to a centimetre, NMEA to a few metres.
constexpr double SamePlace = 1.5e-7;

// Keeps only the first error: an Error already set is never replaced, so it names the first
// problem of the download.
void Check(IKvError* From, IKvError*& Error) {
  if (From && !Error) Error = From;
}

// 1970-01-01 as TDateTime.
constexpr double UnixEpoch = 25569;

// Time counts days from the TDateTime origin, read as UTC; for example 25569.5 gives 43 200 000
// ms, shown as "1970-01-01 12:00".
std::string TimeName(double Time) {
  return QDateTime::fromMSecsSinceEpoch(std::llround((Time - UnixEpoch) * 86400000.0), QTimeZone::utc())
      .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
      .toStdString();
}

}  // namespace

TNavMsgDownloadSink::TNavMsgDownloadSink(IWaypointDatabase& Database, INavTrackList* Tracks, int32_t Kinds)
    : FDatabase(Database), FTracks(Tracks), FKinds(Kinds) {}

// Only waypoints indexed under exactly this name are compared. Angles are radians: remainder
// brings the longitude difference into -pi..pi, so points on either side of 180° still match, and
// cos(latitude) turns it into an east-west distance comparable to the latitude difference.
IWaypoint* TNavMsgDownloadSink::Find(const std::string& Name, double Latitude, double Longitude) const {
  const auto It = FByName.find(Name);
  if (It == FByName.end()) return nullptr;
  for (IWaypoint* W : It->second) {
    const double DLon = std::remainder(W->GetLongitude() - Longitude, 2 * std::numbers::pi);
    if (std::fabs(W->GetLatitude() - Latitude) < SamePlace && std::fabs(DLon) * std::cos(Latitude) < SamePlace)
      return W;
  }
  return nullptr;
}

// A setter that fails does not undo the new waypoint: it is still indexed and returned, with the
// error passed on.
IWaypoint* TNavMsgDownloadSink::Make(const TGarminWaypoint& From, float Proximity, IKvError*& Error) {
  IKvError* E = nullptr;
  IWaypoint* W = FDatabase.AddWaypoint({From.Latitude, From.Longitude, From.Height}, nullptr, E);
  if (!W) {
    Check(E, Error);
    return nullptr;
  }
  // A waypoint without a name keeps the one the database gave it.
  if (!From.Ident.empty()) W->SetName(From.Ident, E);
  if (!From.Comment.empty()) W->SetComment(From.Comment, E);
  if (Proximity > 0) W->SetProximity(Proximity, E);
  Check(E, Error);
  // Indexed under the name the waypoint really has (the database's own when Ident was empty), so
  // later route lookups by name find it.
  FByName[std::string(W->GetName()->View())].push_back(W);
  return W;
}

// New is true only when a waypoint was created; a match already known is completed but never
// overwritten.
IWaypoint* TNavMsgDownloadSink::AddWaypoint(const TGarminWaypoint& Waypoint, bool ProximityRecord, bool& New,
                                            IKvError*& Error) {
  // Proximity is taken only from proximity records, or from any record when proximities were asked
  // for; 0 means none.
  const float Proximity = ProximityRecord || (FKinds & NavMsgDownloadProximity) ? Waypoint.Proximity : 0;
  New = false;
  if (IWaypoint* W = Find(Waypoint.Ident, Waypoint.Latitude, Waypoint.Longitude)) {
    IKvError* E = nullptr;
    if (Proximity > 0 && W->GetProximity() <= 0) W->SetProximity(Proximity, E);
    if (!Waypoint.Comment.empty() && W->GetComment()->View().empty()) W->SetComment(Waypoint.Comment, E);
    Check(E, Error);
    return W;
  }
  IWaypoint* W = Make(Waypoint, Proximity, Error);
  New = W != nullptr;
  return W;
}

// Points not found are made without proximity. If any point cannot be made, no route is created,
// though the waypoints made before it stay.
bool TNavMsgDownloadSink::AddRoute(const std::string& Name, const std::vector<TGarminWaypoint>& Points,
                                   IKvError*& Error) {
  if (Points.empty()) return false;
  std::vector<IWaypoint*> Waypoints;
  for (const TGarminWaypoint& P : Points) {
    IWaypoint* W = Find(P.Ident, P.Latitude, P.Longitude);
    if (!W) W = Make(P, 0, Error);
    if (!W) return false;
    Waypoints.push_back(W);
  }
  IKvError* E = nullptr;
  IWaypointRoute* Route = FDatabase.AddRoute(E);
  if (!Route) {
    Check(E, Error);
    return false;
  }
  Route->SetName(Name, E);
  for (IWaypoint* W : Waypoints) Route->InsertPoint(Route->GetPointCount(), {}, 50, W, E);
  Check(E, Error);
  return true;
}

// Names never indexed are skipped; for a name held by several waypoints the last one indexed is
// used. Fewer than two points found gives no route and 0; otherwise the number of points.
int32_t TNavMsgDownloadSink::AddNamedRoute(const std::string& Name, const std::vector<std::string>& Names,
                                           IKvError*& Error) {
  std::vector<IWaypoint*> Waypoints;
  for (const std::string& N : Names) {
    const auto It = FByName.find(N);
    if (It != FByName.end()) Waypoints.push_back(It->second.back());
  }
  if (Waypoints.size() < 2) return 0;
  IKvError* E = nullptr;
  IWaypointRoute* Route = FDatabase.AddRoute(E);
  if (!Route) {
    Check(E, Error);
    return 0;
  }
  Route->SetName(Name, E);
  for (IWaypoint* W : Waypoints) Route->InsertPoint(Route->GetPointCount(), {}, 50, W, E);
  Check(E, Error);
  return static_cast<int32_t>(Waypoints.size());
}

// First pass: a point with a non-finite latitude is a gap and is skipped. Times are kept only when
// every placed point has a positive time that never goes back; for example times 1, 2, 1.5 drop
// them all.
bool TNavMsgDownloadSink::AddTrack(const std::string& Name, const std::vector<TGarminTrackPoint>& Points) {
  if (!FTracks) return false;
  bool Times = true;
  double Last = 0;
  double First = 0;
  size_t Placed = 0;
  for (const TGarminTrackPoint& P : Points) {
    if (!std::isfinite(P.Latitude)) continue;
    ++Placed;
    if (P.Time <= 0 || P.Time < Last) Times = false;
    if (First == 0) First = P.Time;
    Last = P.Time;
  }
  if (Placed == 0) return false;
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  Track->SetHasTimes(Times);
  ++FTracksMade;
  // Without a given name: the start time when times are kept, else "Track " and the count of
  // tracks this sink has made.
  Track->SetName(!Name.empty() ? Name : Times ? TimeName(First) : "Track " + std::to_string(FTracksMade));
  for (const TGarminTrackPoint& P : Points) {
    if (!std::isfinite(P.Latitude)) continue;
    // A point the track refuses (beyond a pole) is left out; the rest still counts.
    IKvError* E = nullptr;
    Track->AddPoint(Times ? P.Time : 0, {P.Latitude, P.Longitude}, E);
  }
  // The track leaves the TKvPtr here, so the list holds it from now on.
  FTracks->Add(Track.release());
  return true;
}

// Types gives the data types of application protocol A only when the receiver lists A with at
// least Count of them. For routes A201 is preferred to A200 and, once listed, its answer stands
// even when false; tracks try A301, A302, then headerless A300.
bool TGarminDownload::CanGive(const TGarminProtocols& Protocols, int32_t Kind) {
  const auto Types = [&](uint16_t A, size_t Count) {
    std::vector<uint16_t> T = Protocols.Has('A', A) ? Protocols.DataTypes(A) : std::vector<uint16_t>();
    if (T.size() < Count) T.clear();
    return T;
  };
  switch (Kind) {
    case NavMsgDownloadWaypoints: {
      const auto T = Types(100, 1);
      return !T.empty() && GarminReadsWaypoint(T[0]);
    }
    case NavMsgDownloadProximity: {
      const auto T = Types(400, 1);
      return !T.empty() && GarminReadsWaypoint(T[0]);
    }
    case NavMsgDownloadRoutes:
      for (const uint16_t A : {201, 200}) {
        const auto T = Types(A, 2);
        if (!T.empty()) return GarminReadsRouteHeader(T[0]) && GarminReadsWaypoint(T[1]);
      }
      return false;
    case NavMsgDownloadTracks:
      for (const uint16_t A : {301, 302}) {
        const auto T = Types(A, 2);
        if (!T.empty()) return GarminReadsTrackHeader(T[0]) && GarminReadsTrackPoint(T[1]);
      }
      if (const auto T = Types(300, 1); !T.empty()) return GarminReadsTrackPoint(T[0]);
      return false;
    default:
      return false;
  }
}

// Steps follow the fixed order proximity, waypoints, routes, tracks, whatever the order of the
// bits in Kinds. One requested kind that cannot be given fails the whole plan, leaving Steps with
// the steps before it.
bool TGarminDownload::Plan(const TGarminProtocols& Protocols, int32_t Kinds, std::vector<TStep>& Steps) {
  static constexpr struct {
    int32_t Kind;
    uint16_t Command;
    int32_t Stage;
  } Order[] = {{NavMsgDownloadProximity, GarminCmndTransferPrx, 1},
               {NavMsgDownloadWaypoints, GarminCmndTransferWpt, 2},
               {NavMsgDownloadRoutes, GarminCmndTransferRte, 3},
               {NavMsgDownloadTracks, GarminCmndTransferTrk, 4}};
  Steps.clear();
  for (const auto& O : Order) {
    if (!(Kinds & O.Kind)) continue;
    if (!CanGive(Protocols, O.Kind)) return false;
    Steps.push_back({O.Command, O.Stage});
  }
  return true;
}

TGarminDownload::TGarminDownload(const TGarminProtocols& Protocols, TNavMsgDownloadSink& Sink)
    : FProtocols(Protocols), FSink(Sink) {}

// Step must come from Plan with the same protocols: the types are chosen the same way CanGive
// checked them, and at() throws when a protocol is absent.
void TGarminDownload::Start(const TStep& Step) {
  FStep = Step;
  FOpen = false;
  FName.clear();
  FRoutePoints.clear();
  FTrackPoints.clear();
  FHeaderType = FPointType = 0;
  FTrackHeaders = false;
  const auto First = [&](std::initializer_list<uint16_t> Protocols, size_t Count) {
    for (const uint16_t A : Protocols) {
      const auto T = FProtocols.DataTypes(A);
      if (FProtocols.Has('A', A) && T.size() >= Count) return T;
    }
    return std::vector<uint16_t>();
  };
  switch (Step.Stage) {
    case 1: FPointType = First({400}, 1).at(0); break;
    case 2: FPointType = First({100}, 1).at(0); break;
    case 3: {
      const auto T = First({201, 200}, 2);
      FHeaderType = T.at(0);
      FPointType = T.at(1);
      break;
    }
    default: {
      const auto T = First({301, 302}, 2);
      FTrackHeaders = !T.empty();
      if (FTrackHeaders) {
        FHeaderType = T[0];
        FPointType = T[1];
      } else {
        FPointType = First({300}, 1).at(0);
      }
    }
  }
}

// Nothing buffered is a no-op; the route or track goes to the sink and the buffers are emptied for
// the next one.
void TGarminDownload::Flush(IKvError*& Error) {
  if (!FOpen) return;
  FOpen = false;
  if (FStep.Stage == 3)
    FSink.AddRoute(FName, FRoutePoints, Error);
  else
    FSink.AddTrack(FName, FTrackPoints);
  FName.clear();
  FRoutePoints.clear();
  FTrackPoints.clear();
}

// Every counted packet raises TransferPosition; Open flushes the buffered route or track before
// starting the next.
TGarminDownload::TResult TGarminDownload::Packet(uint8_t Id, std::span<const uint8_t> Data, TTransferProgress& P,
                                                 IKvError*& Error) {
  const auto Record = [&] {
    ++P.TransferPosition;
    return TResult::Record;
  };
  const auto Open = [&](std::string Name) {
    Flush(Error);
    FOpen = true;
    FName = std::move(Name);
  };
  if (Id == GarminRecords) {
    // The record count is little-endian 16-bit: bytes 0x2C 0x01 give 300.
    P.TransferMax = Data.size() >= 2 ? Data[0] | Data[1] << 8 : 0;
    P.TransferPosition = 0;
    return TResult::Record;
  }
  if (Id == GarminXferCmplt) {
    Flush(Error);
    return TResult::Done;
  }
  switch (FStep.Stage) {
    case 1:
    case 2:
      // Stage 1 takes only proximity waypoint packets, stage 2 only plain waypoint packets; a
      // waypoint that cannot be read still counts as a record.
      if (Id != (FStep.Stage == 1 ? GarminPrxWptData : GarminWptData)) return TResult::Ignored;
      if (const auto W = GarminReadWaypoint(FPointType, Data)) {
        bool New = false;
        FSink.AddWaypoint(*W, FStep.Stage == 1, New, Error);
        if (New) ++P.WaypointCount;
      }
      return Record();
    case 3:
      // An unreadable route header still opens a route, unnamed; link packets are only counted.
      if (Id == GarminRteHdr) {
        const auto H = GarminReadRouteHeader(FHeaderType, Data);
        Open(H ? H->Name : std::string());
        ++P.RouteCount;
      } else if (Id == GarminRteWptData) {
        if (!FOpen) {
          // Points before any header: a route of its own rather than lost.
          Open({});
          ++P.RouteCount;
        }
        if (const auto W = GarminReadWaypoint(FPointType, Data)) {
          FRoutePoints.push_back(*W);
          ++P.RoutePointCount;
        }
      } else if (Id != GarminRteLinkData) {
        return TResult::Ignored;
      }
      return Record();
    default:
      // Track headers are read only when the chosen protocol has them.
      if (Id == GarminTrkHdr && FTrackHeaders) {
        const auto Name = GarminReadTrackHeader(FHeaderType, Data);
        Open(Name ? *Name : std::string());
        ++P.TrackCount;
      } else if (Id == GarminTrkData) {
        const auto Point = GarminReadTrackPoint(FPointType, Data);
        // Without headers the receiver marks where each track of its log starts.
        if (!FOpen || (!FTrackHeaders && Point && Point->NewTrack && !FTrackPoints.empty())) {
          Open({});
          ++P.TrackCount;
        }
        if (Point) {
          FTrackPoints.push_back(*Point);
          // A gap point is kept in the buffer for AddTrack but not counted.
          if (std::isfinite(Point->Latitude)) ++P.TrackPointCount;
        }
      } else {
        return TResult::Ignored;
      }
      return Record();
  }
}

// The value must be ddmm.mmm (latitude) or dddmm.mmm (longitude) with exactly that many digits
// before the dot. For example "4807.038" N gives 48° 7.038' = 48.1173° ≈ 0.8398 rad; !(V >= 0)
// also refuses NaN.
bool NMEAReadAngle(std::string_view Value, std::string_view Hemisphere, int DegreeDigits, double& Radians) {
  const size_t Dot = Value.find('.');
  if ((Dot == std::string_view::npos ? Value.size() : Dot) != static_cast<size_t>(DegreeDigits) + 2) return false;
  double V = 0;
  const auto [Ptr, Ec] = std::from_chars(Value.data(), Value.data() + Value.size(), V);
  if (Ec != std::errc() || Ptr != Value.data() + Value.size() || !(V >= 0)) return false;
  const double Degrees = std::floor(V / 100);
  const double Minutes = V - Degrees * 100;
  const double Angle = Degrees + Minutes / 60;
  if (Minutes >= 60 || Angle > (DegreeDigits == 2 ? 90 : 180)) return false;
  if (Hemisphere.size() != 1) return false;
  const char H = Hemisphere[0];
  const bool Positive = H == (DegreeDigits == 2 ? 'N' : 'E');
  if (!Positive && H != (DegreeDigits == 2 ? 'S' : 'W')) return false;
  Radians = (Positive ? Angle : -Angle) * std::numbers::pi / 180;
  return true;
}

// True only when a new waypoint or a complete route was taken; a sentence needs a valid checksum.
bool TNMEADownload::Line(std::string_view Line, TTransferProgress& P, IKvError*& Error) {
  std::string_view Body;
  bool Checked = false;
  if (NMEASentenceBody(Line, Body, Checked) != TNMEAResult::Decoded || !Checked || Body.size() < 5) {
    // A torn or garbled line is no waypoint; what the receiver sends next still counts.
    return false;
  }
  NMEASplitFields(Body, FFields);
  // The last three characters of the address, so "GPWPL" and "IIWPL" both give "WPL".
  const std::string_view Name = FFields[0].substr(FFields[0].size() >= 3 ? FFields[0].size() - 3 : 0);
  if (Name == "WPL") {
    TGarminWaypoint W;
    if (FFields.size() < 6 || !NMEAReadAngle(FFields[1], FFields[2], 2, W.Latitude) ||
        !NMEAReadAngle(FFields[3], FFields[4], 3, W.Longitude) || FFields[5].empty()) {
      return false;
    }
    W.Ident = std::string(FFields[5]);
    bool New = false;
    // Kept also when only routes are asked for: their points lie at these waypoints.
    FSink.AddWaypoint(W, false, New, Error);
    // A waypoint already known is not counted; a negative WaypointCount means waypoints were not
    // asked for, so they are stored but not reported.
    if (!New || P.WaypointCount < 0) return false;
    P.Stage = 2;
    ++P.WaypointCount;
    return true;
  }
  // RTE fields: total parts, part number, mode c or w, route id, then waypoint names. A negative
  // RouteCount means routes were not asked for.
  if (Name != "RTE" || P.RouteCount < 0) return false;
  int32_t Total = 0;
  int32_t Number = 0;
  const auto Int = [](std::string_view S, int32_t& V) {
    const auto [Ptr, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
    return Ec == std::errc() && Ptr == S.data() + S.size() && V > 0;
  };
  if (FFields.size() < 5 || !Int(FFields[1], Total) || !Int(FFields[2], Number) || Number > Total ||
      (FFields[3] != "c" && FFields[3] != "w")) {
    return false;
  }
  const std::string Id(FFields[4]);
  // Part 1 always starts the route afresh, dropping any unfinished one.
  if (Number == 1) {
    FPending = TRoute{Id, {}, Total, 1};
  } else if (Number != FPending.Next || Total != FPending.Parts || Id != FPending.Id) {
    // A part of a route whose beginning was missed: the route waits for its next sending.
    FPending = TRoute();
    return false;
  }
  for (size_t I = 5; I < FFields.size(); ++I)
    if (!FFields[I].empty()) FPending.Names.emplace_back(FFields[I]);
  FPending.Next = Number + 1;
  // More parts are awaited before the route counts.
  if (Number < Total) return false;
  // A route sent again replaces its earlier copy: a route of 4 points received twice counts 1
  // route and 4 points.
  const auto Same = std::find_if(FRoutes.begin(), FRoutes.end(), [&](const TRoute& R) { return R.Id == Id; });
  if (Same != FRoutes.end()) {
    P.RoutePointCount -= static_cast<int32_t>(Same->Names.size());
    FRoutes.erase(Same);
  } else {
    ++P.RouteCount;
  }
  P.RoutePointCount += static_cast<int32_t>(FPending.Names.size());
  FRoutes.push_back(std::move(FPending));
  FPending = TRoute();
  P.Stage = 3;
  return true;
}

// During Line the counts were names received; they are recounted here from the points each route
// actually resolved, and routes with fewer than two are left out. FRoutes is emptied, so a second
// call adds nothing.
void TNMEADownload::Finish(TTransferProgress& P, IKvError*& Error) {
  if (P.RouteCount < 0) return;
  P.RouteCount = P.RoutePointCount = 0;
  for (const TRoute& R : FRoutes) {
    const int32_t Points = FSink.AddNamedRoute(R.Id, R.Names, Error);
    if (Points == 0) continue;
    ++P.RouteCount;
    P.RoutePointCount += Points;
  }
  FRoutes.clear();
}
