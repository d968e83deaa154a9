#pragma once
// What a receiver gives in a download, built into a waypoint database and a track list: by the
// transfer device (Garmin's records, NMEA's WPL and RTE) and by the Magellan drive reader.
//
// One waypoint per name and place: a record with the name of a waypoint received before in this
// download and its position (within a metre) is that waypoint again. It then gains the proximity
// distance and the comment it lacked; the rest stays. A record of the same name elsewhere is a
// waypoint of its own, so nothing the receiver holds is lost. Proximity distances are kept from
// the proximity list and, when the download asks for proximity waypoints, from waypoint records
// that carry one. Route points lie at waypoints (found or made as above); points that name a
// waypoint never received are left out, and a route left with fewer than two points is not
// made. A track keeps its times when every point has one and they never go back; otherwise it is
// kept without times, every point of it. UI thread.

#include "KvGarminRecords.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvProgress.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class INavTrackList;
class IWaypoint;
class IWaypointDatabase;

class TNavMsgDownloadSink {
 public:
  // Kinds: NavMsgDownload*. Tracks may be nullptr when no track is asked for.
  TNavMsgDownloadSink(IWaypointDatabase& Database, INavTrackList* Tracks, int32_t Kinds);
  int32_t GetKinds() const { return FKinds; }
  // A waypoint record; ProximityRecord for one of the receiver's proximity list. New tells
  // whether it made a waypoint. nullptr with Error when the database refused it.
  IWaypoint* AddWaypoint(const TGarminWaypoint& Waypoint, bool ProximityRecord, bool& New, IKvError*& Error);
  // A route whose points come whole (Garmin); one without points is not made.
  bool AddRoute(const std::string& Name, const std::vector<TGarminWaypoint>& Points, IKvError*& Error);
  // A route whose points name waypoints received before (NMEA, Magellan's files): the latest
  // waypoint of each name. The number of points made; 0 when the route was not made.
  int32_t AddNamedRoute(const std::string& Name, const std::vector<std::string>& Names, IKvError*& Error);
  // True when a waypoint of that name was received.
  bool Knows(const std::string& Name) const { return FByName.contains(Name); }
  // A track; an empty name gives the UTC time of its first point (or "Track n"). False when it has
  // no point with a position.
  bool AddTrack(const std::string& Name, const std::vector<TGarminTrackPoint>& Points);

 private:
  IWaypoint* Find(const std::string& Name, double Latitude, double Longitude) const;
  IWaypoint* Make(const TGarminWaypoint& Waypoint, float Proximity, IKvError*& Error);

  IWaypointDatabase& FDatabase;
  INavTrackList* FTracks;
  int32_t FKinds;
  int32_t FTracksMade = 0;
  // The waypoints received, by name, in the order they came.
  std::unordered_map<std::string, std::vector<IWaypoint*>> FByName;
};

// Garmin: which kinds a receiver can give, and the records of one transfer read into the sink.
class TGarminDownload {
 public:
  struct TStep {
    uint16_t Command = 0;
    int32_t Stage = 0;
  };
  enum class TResult { Ignored, Record, Done };

  // Whether the receiver gives Kind (one NavMsgDownload* bit) in records we can read.
  static bool CanGive(const TGarminProtocols& Protocols, int32_t Kind);
  // The transfers for Kinds in the order they run (proximity waypoints, waypoints, routes,
  // tracks); false when one of them cannot be given.
  static bool Plan(const TGarminProtocols& Protocols, int32_t Kinds, std::vector<TStep>& Steps);

  TGarminDownload(const TGarminProtocols& Protocols, TNavMsgDownloadSink& Sink);
  void Start(const TStep& Step);
  // A packet of the running transfer (not an ACK or NAK), with P updated: Record for a record of
  // the transfer, Done at its end, Ignored for anything else. Error when the sink failed.
  TResult Packet(uint8_t Id, std::span<const uint8_t> Data, TTransferProgress& P, IKvError*& Error);
  // Keeps the route or track under way (the transfer ends early).
  void Flush(IKvError*& Error);

 private:
  const TGarminProtocols& FProtocols;
  TNavMsgDownloadSink& FSink;
  TStep FStep;
  uint16_t FHeaderType = 0;
  uint16_t FPointType = 0;
  bool FTrackHeaders = false;
  bool FOpen = false;  // a route or track is under way
  std::string FName;
  std::vector<TGarminWaypoint> FRoutePoints;
  std::vector<TGarminTrackPoint> FTrackPoints;
};

// NMEA: WPL and RTE sentences as a receiver sends them when its user tells it to. Waypoints go
// into the sink at once; routes wait for the end, as their points may come after them. A
// sentence with a wrong checksum, without one, or that cannot be read is left out and listening
// goes on. A route sent again (receivers repeat the active route) replaces the earlier one of the
// same identifier.
class TNMEADownload {
 public:
  explicit TNMEADownload(TNavMsgDownloadSink& Sink) : FSink(Sink) {}
  // One line; true when P changed.
  bool Line(std::string_view Line, TTransferProgress& P, IKvError*& Error);
  // Makes the routes; P gets the routes and points made.
  void Finish(TTransferProgress& P, IKvError*& Error);

 private:
  struct TRoute {
    std::string Id;
    std::vector<std::string> Names;
    int32_t Parts = 0;
    int32_t Next = 1;  // the part expected next
  };
  TNavMsgDownloadSink& FSink;
  std::vector<TRoute> FRoutes;  // complete, in the order they came
  TRoute FPending;
  std::vector<std::string_view> FFields;
};

// "ddmm.mmm" and its hemisphere letter in radians; false when it cannot be read.
bool NMEAReadAngle(std::string_view Value, std::string_view Hemisphere, int DegreeDigits, double& Radians);
