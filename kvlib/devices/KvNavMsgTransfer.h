#pragma once
// The GPS transfer device of the device manager: asks the receiver who it is and what it takes,
// sends it the waypoints and routes of a waypoint database (and tracks), and receives them. It borrows the GPS's
// port while navigation leaves it closed, opens it itself and keeps it open from the device
// request until Abort or ReleasePort. A receiver set to Garmin's protocol is spoken to in Garmin's
// binary serial protocol (product request, transfers with ACK/NAK, a packet refused three times
// fails the transfer, silence for the answer timeout means it does not respond); a Magellan
// receiver in Magellan's NMEA-style protocol with its confirmation handshake (KvMagellanSerial.h);
// every other receiver (generic NMEA, Furuno, MLR, Valsat) gets the plain NMEA 0183 sentences WPL
// and RTE, one every sentence interval, as it cannot answer.
//
// UI thread; event driven, never blocking. Every callback and progress report is posted to the
// event loop, never made from inside a call of the device, so a handler may Abort, release the
// port or close its window; Abort and ReleasePort drop the reports still on their way.
//
// Device-information flags: bits 0..3 the receiver can give routes, tracks, waypoints, proximity
// waypoints; bits 4..7 it can take the same. Error codes besides those of KvNavMsgDevices.h:
// 0xC0010 aborted, 0x30010 the receiver refused a packet, 0x30011 the receiver speaks no record
// type we can write, 0x30012 a request or transfer is already running.

#include "KvNavMsgDeviceTables.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvString.h>

#include <cstdint>

class INavMsgDevice;
class INavMsgGPSSettings;
class INavTrackList;
class IWaypointDatabase;
struct TProgressStage;

constexpr int32_t NavMsgErrorAborted = 0xC0010;
constexpr int32_t NavMsgErrorRefused = 0x30010;
constexpr int32_t NavMsgErrorUnsupported = 0x30011;
constexpr int32_t NavMsgErrorBusy = 0x30012;

constexpr uint8_t NavMsgTransferGetRoutes = 0x01;
constexpr uint8_t NavMsgTransferGetTracks = 0x02;
constexpr uint8_t NavMsgTransferGetWaypoints = 0x04;
constexpr uint8_t NavMsgTransferGetProximity = 0x08;
constexpr uint8_t NavMsgTransferPutRoutes = 0x10;
constexpr uint8_t NavMsgTransferPutTracks = 0x20;
constexpr uint8_t NavMsgTransferPutWaypoints = 0x40;
constexpr uint8_t NavMsgTransferPutProximity = 0x80;

// What Download is asked to receive. Not the device-information flags: these are the download
// wizard's kinds.
constexpr int32_t NavMsgDownloadProximity = 0x01;
constexpr int32_t NavMsgDownloadRoutes = 0x02;
constexpr int32_t NavMsgDownloadTracks = 0x04;
constexpr int32_t NavMsgDownloadWaypoints = 0x08;

using TNavMsgTransferReady = void (*)(void* Data);
using TNavMsgTransferFailed = void (*)(void* Data, int32_t Code);
using TNavMsgTransferPortFailed = void (*)(void* Data, INavMsgDevice* Port, int32_t Code, bool WhileOpening);

// One point of a track to upload; angles in radians, Time a UTC TDateTime (0 none).
struct TNavMsgTrackPoint {
  double Latitude = 0;
  double Longitude = 0;
  double Time = 0;
};

class INavMsgTransferDevice {
 public:
  // Brand, model, protocol and port of the receiver's settings (the port found by its name among
  // the manager's ports). Aborts what runs.
  virtual void ApplyGPSSettings(const INavMsgGPSSettings* Settings, IKvError*& Error) = 0;
  virtual int32_t GetBrand() const = 0;
  virtual int32_t GetModel() const = 0;
  virtual int32_t GetProtocol() const = 0;
  // Garmin receivers only take the Garmin protocol (1) or NMEA (2); Error otherwise.
  virtual void SetProtocol(int32_t Protocol, IKvError*& Error) = 0;
  virtual void SelectModel(int32_t Brand, int32_t Model, IKvError*& Error) = 0;
  // The port borrowed; null when the settings named none.
  virtual INavMsgDevice* GetPort() const = 0;
  // Ends what runs and closes the port, so that navigation can open it again. Error when the port
  // could not be closed cleanly (the line failed meanwhile); it is closed nonetheless.
  virtual void ReleasePort(IKvError*& Error) = 0;

  // Opens the port and asks the receiver; then exactly one of: Ready (the information can be read
  // with the getters below), Failed (3 no answer, 0x30011, 0x30012), PortFailed (the port did not
  // open or failed; 0x30001 also when navigation still has it open).
  virtual void RequestDeviceInfo(TNavMsgTransferReady Ready, void* ReadyData, TNavMsgTransferFailed Failed,
                                 void* FailedData, TNavMsgTransferPortFailed PortFailed, void* PortData) = 0;
  // True while the port is open: from a request until Abort, ReleasePort or a failure.
  virtual bool IsBusy() const = 0;
  // Ends what runs and closes the port; no callback follows.
  virtual void Abort() = 0;
  // After Ready: the flags above. Error before it.
  virtual void GetDeviceInfo(uint8_t& Flags, IKvError*& Error) const = 0;
  // The name and comment rules and route limits of the receiver (model tables, narrowed by what a
  // Garmin receiver said of its records).
  virtual void GetRouteCaps(TRouteCaps& Caps, IKvError*& Error) const = 0;
  virtual void GetWaypointCaps(TWaypointCaps& Caps, IKvError*& Error) const = 0;
  // What a Garmin receiver said of itself: its product number, its software version packed as
  // major << 24 | minor << 16, and its texts (Index 0 the model name); 0 and empty otherwise.
  virtual int32_t GetUnitID() const = 0;
  virtual uint32_t GetSoftwareVersion() const = 0;
  virtual const KvString* GetModelName(int32_t Index) const = 0;

  // Sends every waypoint and route of Database: waypoints with a proximity distance first as
  // proximity waypoints when SendProximity and the receiver keeps them, then the waypoints, then
  // the routes, route i under RouteNumbers[i] (its index + 1 without numbers or for -1). Options
  // must be 0. Progress reaches Stage's callback as TTransferProgress records: stage 0, one per
  // record sent, then stage 5, or a record whose Error is set (after which the port is closed).
  // Error (and no report) when nothing can start: no port, busy, a kind the receiver cannot take.
  virtual void Upload(IWaypointDatabase* Database, int32_t Options, const int32_t* RouteNumbers,
                      int32_t RouteNumberCount, bool SendProximity, TProgressStage& Stage, IKvError*& Error) = 0;
  // Sends one track under Name, as Upload does (stage 4). Receivers without track transfer: Error.
  virtual void UploadTrack(KvStrView Name, const TNavMsgTrackPoint* Points, int32_t Count, TProgressStage& Stage,
                           IKvError*& Error) = 0;
  // Receives the kinds of Kinds (NavMsgDownload*) from the receiver: waypoints (and proximity
  // waypoints) and routes into Database, each track as a new track added to Tracks. Progress as
  // Upload: stage 0, one record per record received in the stage of its kind, then stage 5, or a
  // record whose Error is set (3 when the receiver does not answer). A receiver that is asked
  // (Garmin) ends by itself; one that sends when its user tells it to (NMEA) is listened to until
  // EndDownload. Error (and no report) when nothing can start: no port, busy, a Garmin receiver
  // not asked yet, a kind the receiver cannot give (0x30011; NMEA gives no tracks and no
  // proximity waypoints), tracks without a list.
  // A Garmin receiver is asked for the kinds in the order proximity waypoints, waypoints, routes,
  // tracks; TransferMax is the count its Records packet announces, TotalMax the number of kinds.
  // Listening has no bar (TransferMax -1); its routes are made at the end, from the waypoints
  // received by then (KvNavMsgDownload.h holds the rules of both). The counts are of what went
  // into Database and Tracks.
  virtual void Download(IWaypointDatabase* Database, INavTrackList* Tracks, int32_t Kinds, TProgressStage& Stage,
                        IKvError*& Error) = 0;
  // Ends a download: one that listens, or a Garmin download under way (the receiver is told to
  // stop). What was received stays, stage 5 follows. Nothing while none runs.
  virtual void EndDownload(IKvError*& Error) = 0;
  // Seconds to wait for an answer (5 until set) and between two NMEA sentences (0.1).
  virtual void SetTimings(double AnswerTimeout, double SentenceInterval) = 0;

 protected:
  ~INavMsgTransferDevice() = default;
};
