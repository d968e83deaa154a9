#pragma once
// Magellan's serial transfer protocol, spoken by the transfer device to a receiver set to Magellan:
// NMEA 0183-style sentences with the maker's prefix "PMGN". The host asks "$PMGNCMD,VERSION" and
// the receiver answers "$PMGNVER,product,version,name". A transfer runs with the handshake on
// ("$PMGNCMD,HANDON"): whoever receives a sentence confirms it with "$PMGNCSM,hh", hh the
// checksum of the sentence received, and its sender sends the next one only then; a sentence left
// unconfirmed for the answer timeout is sent again, three times in all. Uploads are "$PMGNWPL"
// waypoints, "$PMGNRTE" routes (by number, two points per sentence), "$PMGNTRK" track points, each
// transfer closed by "$PMGNCMD,END" and the handshake turned off again ("$PMGNCMD,HANDOFF"), so
// that the receiver talks plain NMEA to navigation afterwards. A download asks for each kind in
// turn ("$PMGNCMD,WAYPOINT", "ROUTE", "TRACK,2"); the receiver sends the same sentences, each
// confirmed by the host, and ends the kind with "$PMGNCMD,END". Sentences of other kinds that the
// receiver sends meanwhile (its positions) are ignored.
//
// The transfer device owns one and lends it the line: bytes go out through the host's Send, what
// the port reads comes in through Received. UI thread; never blocks (the answer timer runs in the
// event loop). Callbacks come straight from Received or the timer; the host posts them on.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class INavTrackList;
class IWaypointDatabase;
struct TNavMsgTrackPoint;
struct TTransferProgress;

struct TMagellanSerialHost {
  // Bytes onto the line. May end the session (a failed write): the engine checks after each call.
  std::function<void(const std::string& Bytes)> Send;
  // The version answer was read: the getters hold the receiver's.
  std::function<void()> Identified;
  // The version request failed (3: no answer within the timeout).
  std::function<void(int32_t Code)> Failed;
  // A record of the transfer running: stage 0 first, one per sentence confirmed, then stage 5, or a
  // record whose Error is set (3 a sentence never confirmed, 0x30010 one refused three times).
  std::function<void(const TTransferProgress& Progress)> Progress;
};

// What a Magellan serial receiver gives and takes (the transfer device's flags).
constexpr uint8_t MagellanSerialFlags = 0x77;

class IMagellanSerial {
 public:
  virtual ~IMagellanSerial() = default;
  // Timeout: seconds to wait for an answer or a confirmation.
  virtual void RequestVersion(double Timeout) = 0;
  // Sends every waypoint, then every route of Database (route i under Numbers[i], its index + 1
  // without numbers or for -1). False and Error (nothing sent) while a request or transfer runs.
  virtual bool Upload(const IWaypointDatabase& Database, const int32_t* Numbers, int32_t NumberCount, double Timeout,
                      IKvError*& Error) = 0;
  virtual bool UploadTrack(KvStrView Name, const TNavMsgTrackPoint* Points, int32_t Count, double Timeout,
                           IKvError*& Error) = 0;
  // Receives the kinds of Kinds (the transfer device's NavMsgDownload*; the receiver keeps no
  // proximity waypoints): waypoints and routes into Database, each track (a run of points of one
  // name) a new track added to Tracks. Asking for routes brings the receiver's waypoints too, as
  // the routes' points are found among them. Progress as Upload's, one record per sentence heard;
  // a receiver silent for the timeout while it should send fails it with 3.
  virtual bool Download(IWaypointDatabase& Database, INavTrackList& Tracks, int32_t Kinds, double Timeout,
                        IKvError*& Error) = 0;
  virtual void Received(const char* Bytes, size_t Count) = 0;
  // A transfer that runs is broken off: the receiver is told it ended and the handshake is turned
  // off (not waited for); then as Stop.
  virtual void Abort() = 0;
  // Forgets what runs; nothing more is sent or reported.
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;

  // The version answer: the receiver's product number, its software version packed as
  // major << 24 | hundredths << 16 ("3.02" is 3, 2), its name without a leading "MAGELLAN " (the
  // brand is shown before it); 0 and empty before it.
  virtual int32_t GetProductID() const = 0;
  virtual uint32_t GetSoftwareVersion() const = 0;
  virtual const KvString& GetModelName() const = 0;
};

std::unique_ptr<IMagellanSerial> MagellanSerialCreate(TMagellanSerialHost Host);
