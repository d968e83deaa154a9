#pragma once
// The own vessel: its position, the navigation values merged from the instruments' readings (or
// moved by the simulator), the distances sailed, the anchor watch and the communication state.
// The boat owns its navigation data and its simulator; the managers handed to NavBoatCreate are
// borrowed and must outlive it. UI thread only: readings, Update and every callback run there.
// Units: radians (courses clockwise from true north), metres, metres per second, UTC TDateTime.
//
// The boat's vectors (TNavVector) point where the movement goes TO, wind included (unlike the
// route planner's wind): a true wind of direction 0 blows towards the north (a southerly wind); a
// display of where the wind comes from adds π. The relative (apparent) wind is given in the same
// north-based frame, so that its direction minus the heading is the angle off the bow of the
// apparent air movement.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/geo/KvGeoTypes.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavLoop.h>
#include <kvlib/routes/KvNavRoute.h>

#include <cstdint>
#include <optional>

class IGRIBManager;
class INavTrack;
class INavData;
class INavGPS;
class INavMsgDataListener;
class INavSimulator;
class TNavAISTargets;
class IWaypoint;
class IWaypointManager;

// A tack setting: the length of the layline drawn (Radius, m) and the angle sailed off the true
// wind on that tack (Angle, rad).
struct TNavTack {
  double Radius = 2500.0;
  double Angle = 0.7853981633974483;

  bool operator==(const TNavTack&) const = default;
};

// The course the boat sails on one tack, close-hauled at the tack angle, and how far it is drawn.
struct TNavLayline {
  double Bearing = 0;
  double Length = 0;
};

// Everything INavData::GetState gives and SetState takes, as the boat state is stored.
struct TNavDataState {
  TNavVector Velocity;  // SOG and COG
  TNavVector Current;
  TNavVector WindTrue;
  TNavVector WindRelative;
  double HeadingTrue = 0;
  double Run = 0;  // speed through the water
  double CWD = 0;  // leeway coefficient: drift through the water per m/s of true wind, 0..1
  bool ZeroCurrent = false;
  bool ZeroDrift = false;
  int32_t EnabledDevices = 8;

  bool operator==(const TNavDataState&) const = default;
};

// Change flags of INavBoat::Update. The program persists the boat state when Changes & $C is not
// 0 and the distances too when Changes & 8 is not 0; those two bits are raised for a change at
// most once every NavBoatPersistInterval seconds while communicating (at once when the fix is lost
// or restored), and once more on the first Update after communication closed, never merely
// because a tick passed. A value the program sets (SetPosition, SetDOG, the input modes, the
// navigation data's setters) is asked to be stored on the next Update, communicating or not.
// SOG, COG, heading, wind, depth or current changed, or the receiver's fix kind, satellite counts
// or HDOP (INavGPS) since the Update before.
constexpr uint32_t NavChangeValues = 0x01;
constexpr uint32_t NavChangePosition = 0x02;    // the position moved or its validity changed
constexpr uint32_t NavChangeState = 0x04;       // the boat state is due to be stored
constexpr uint32_t NavChangeDistance = 0x08;    // the distances sailed are due to be stored
constexpr uint32_t NavChangeRoute = 0x10;       // the router's values changed
constexpr uint32_t NavChangeFixLost = 0x20;     // the position fix was lost
constexpr uint32_t NavChangeFixRestored = 0x40; // a fix came back after a loss
constexpr uint32_t NavChangeCommunication = 0x80;  // communication opened or closed
constexpr double NavBoatPersistInterval = 10.0;

// HasData bits: which navigation values are known now.
constexpr uint32_t NavDataPosition = 0x001;  // a current fix (IsPositionValid)
constexpr uint32_t NavDataHeading = 0x002;
// The laylines: with a true wind of this session (read, from GRIB, simulated or set by the
// sailor), never with the one only restored by INavData::SetState.
constexpr uint32_t NavDataLaylinePort = 0x004;
constexpr uint32_t NavDataLaylineStarboard = 0x008;
constexpr uint32_t NavDataDepth = 0x010;
// COG and SOG; a receiver that gives a speed without a course (many do at low speed) gives
// NavDataSpeed alone.
constexpr uint32_t NavDataVelocity = 0x020;
constexpr uint32_t NavDataCurrent = 0x040;
constexpr uint32_t NavDataWindTrue = 0x080;
constexpr uint32_t NavDataWindRelative = 0x100;
constexpr uint32_t NavDataRun = 0x200;
constexpr uint32_t NavDataSpeed = 0x400;  // SOG, with or without COG

// Communication states.
constexpr int32_t NavCommClosed = 0;
constexpr int32_t NavCommActive = 2;

// Input modes of the current: measured (ground velocity minus velocity through the water), taken
// from the GRIB manager at the boat's position and time, or as set by hand (SetState/SetCurrent).
constexpr int32_t NavInputCurrentMeasured = 0;
constexpr int32_t NavInputCurrentGRIB = 1;
constexpr int32_t NavInputCurrentManual = 2;
// Input modes of the wind: as set by hand or measured by a wind instrument, or from GRIB.
constexpr int32_t NavInputWindManual = 0;
constexpr int32_t NavInputWindGRIB = 1;

// The boat's navigation values (owned by the boat).
class INavData : public IKvObject {
 public:
  virtual double GetSOG() const = 0;
  virtual double GetCOG() const = 0;
  // The compass's (or simulator's) heading; without one (HasData without NavDataHeading) the
  // course over ground at 0.1 m/s or more (where the boat is drawn pointing), else the last
  // heading set. Without a compass the wind sensor's apparent wind gives a true wind (and
  // laylines) of that course only while the boat's fixes show it making way along it
  // (KvNavMakingWay.h): at rest a receiver's course is its positions' noise.
  virtual double GetHeadingTrue() const = 0;
  virtual TNavVector GetCurrent() const = 0;
  virtual void SetCurrent(const TNavVector& Current) = 0;
  virtual TNavVector GetWindTrue() const = 0;
  // Either setter also recomputes the other from the boat's velocity and heading.
  virtual void SetWindTrue(const TNavVector& Wind) = 0;
  virtual TNavVector GetWindRelative() const = 0;
  virtual void SetWindRelative(const TNavVector& Wind) = 0;
  virtual double GetRun() const = 0;
  virtual double GetCWD() const = 0;
  // Depth below the transducer, 0 when unknown (see INavBoat::HasData).
  virtual double GetDepth() const = 0;
  virtual bool GetZeroCurrent() const = 0;
  virtual bool GetZeroDrift() const = 0;
  // Leeway cannot be switched off while the simulator drives the boat.
  virtual bool IsWakeLocked() const = 0;
  virtual int32_t GetEnabledDevices() const = 0;
  virtual TNavTack GetTackPort() const = 0;
  virtual TNavTack GetTackStarboard() const = 0;
  // Radii not above 0 and non-finite values are refused (the tack stays).
  virtual void SetTackPort(const TNavTack& Tack) = 0;
  virtual void SetTackStarboard(const TNavTack& Tack) = 0;
  // Port tack: the wind over the port bow, course = wind's from-direction + tack angle;
  // starboard: minus. Meaningful only while HasData shows the layline.
  virtual TNavLayline GetLaylinePort() const = 0;
  virtual TNavLayline GetLaylineStarboard() const = 0;
  virtual TNavDataState GetState() const = 0;
  // Non-finite values are refused as a whole (nothing changes).
  virtual void SetState(const TNavDataState& State) = 0;
};

// Simple physics of a motor boat: speed through the water follows throttle × maximum speed with a
// time constant of NavSimulatorSpeedLag seconds; the rudder turns it on a circle of the minimum
// radius / |rudder|; current and leeway carry it over the ground; the position is advanced along
// geodesics of the WGS 84 ellipsoid. Owned by the boat.
constexpr double NavSimulatorSpeedLag = 4.0;

class INavSimulator : public IKvObject {
 public:
  // 0..1 and -1..1 (negative: to port); values outside are clamped, non-finite ones ignored.
  virtual void SetThrottle(double Throttle) = 0;
  virtual double GetThrottle() const = 0;
  virtual void SetRudder(double Rudder) = 0;
  virtual double GetRudder() const = 0;
  // m/s, > 0; minimum turning radius in metres, > 0. Other values are refused.
  virtual void SetMaxSpeed(double Speed) = 0;
  virtual double GetMaxSpeed() const = 0;
  virtual void SetMinRadius(double Radius) = 0;
  virtual double GetMinRadius() const = 0;
  // Simulated depth in metres (>= 0), current and true wind.
  virtual void SetDepth(double Depth) = 0;
  virtual double GetDepth() const = 0;
  virtual void SetCurrent(const TNavVector& Current) = 0;
  virtual TNavVector GetCurrent() const = 0;
  virtual void SetWind(const TNavVector& Wind) = 0;
  virtual TNavVector GetWind() const = 0;
  virtual void SetCWD(double CWD) = 0;
  virtual double GetCWD() const = 0;
  // Speed through the water now.
  virtual double GetSpeed() const = 0;
  // With AutoRoute the simulator steers itself to the active point of the boat's router (the
  // rudder setting is then ignored); PrecisionSteering also steers back onto the leg.
  virtual void SetAutoRoute(bool AutoRoute) = 0;
  virtual bool GetAutoRoute() const = 0;
  virtual void SetPrecisionSteering(bool Precision) = 0;
  virtual bool GetPrecisionSteering() const = 0;
  // Configuration of the simulated receiver; accepted, they change nothing in the model.
  virtual void SetOptionWord(uint16_t Word) = 0;
  virtual void SetOptionFlag(int32_t Flag) = 0;
  // Each record: an Int32 followed by Size bytes.
  virtual void SetOptionRecordA(const void* Record, int32_t Size) = 0;
  virtual void SetOptionRecordB(const void* Record, int32_t Size) = 0;
  virtual void SetOptionRecordC(const void* Record, int32_t Size) = 0;
  virtual void SetOptionRecordD(const void* Record, int32_t Size) = 0;
  virtual void SetOptionRecordE(const void* Record, int32_t Size) = 0;
  virtual void SetOptionRecordF(const void* Record, int32_t Size) = 0;
  virtual void SetOptionRecordG(const void* Record, int32_t Size) = 0;
};

// A data input of the boat that can be switched on and off (A: heading, depth and log readings;
// B: wind readings). Both are on by default; readings of a switched-off input are ignored.
class INavBoatInput : public IKvObject {
 public:
  virtual void SetEnabled(bool Enabled, IKvError*& Error) = 0;
  virtual bool IsEnabled() const = 0;
};

// Callbacks of the boat, each called with the data pointer registered with it.
using TNavBoatNotifyProc = void (*)(void* Data);
// Port: a serial port failed to open (WhileOpening) or failed in use.
using TNavBoatPortErrorProc = void (*)(void* Data, INavMsgDevice* Port, const TNavMsgErrorInfo& Error,
                                       bool WhileOpening);
// Port: a port that had failed is open again (it came back) and its instruments are heard again.
using TNavBoatPortRestoredProc = void (*)(void* Data, INavMsgDevice* Port);
using TNavBoatConnectionErrorProc = void (*)(void* Data, INavMsgInstrument* Instrument, int32_t Code,
                                             bool WhileConnecting);
// NoDataKind 1: nothing since communication opened; 2: nothing during the instrument's time-out.
using TNavBoatMissingDataProc = void (*)(void* Data, INavMsgInstrument* Instrument, int32_t NoDataKind);
// Data arrived from Instrument: the first after opening and the first after a missing-data report.
using TNavBoatDataReceivedProc = void (*)(void* Data, INavMsgInstrument* Instrument);
// The attached track could not write a fix (What = NavBoatRecordTrack) or the attached logbook
// could not save an automatic entry (NavBoatRecordLogbook); Error is borrowed for the call. Called
// once when writing starts to fail, not again until a write has succeeded, so that a full disk
// gives one message, not one a second. The boat goes on; the logbook keeps the entry for its next
// save.
constexpr int32_t NavBoatRecordTrack = 1;
constexpr int32_t NavBoatRecordLogbook = 2;
using TNavBoatRecordingFailedProc = void (*)(void* Data, int32_t What, IKvError* Error);

struct TNavBoatCallbacks {
  TNavBoatNotifyProc CommunicationOpened = nullptr;
  void* CommunicationOpenedData = nullptr;
  TNavBoatPortErrorProc PortError = nullptr;
  void* PortErrorData = nullptr;
  TNavBoatPortRestoredProc PortRestored = nullptr;
  void* PortRestoredData = nullptr;
  TNavBoatConnectionErrorProc ConnectionError = nullptr;
  void* ConnectionErrorData = nullptr;
  TNavBoatMissingDataProc MissingData = nullptr;
  void* MissingDataData = nullptr;
  TNavBoatDataReceivedProc DataReceived = nullptr;
  void* DataReceivedData = nullptr;
  TNavBoatNotifyProc RouteFinished = nullptr;
  void* RouteFinishedData = nullptr;
  TNavBoatRecordingFailedProc RecordingFailed = nullptr;
  void* RecordingFailedData = nullptr;
  // A fix came that no boat could have sailed to from the one before in the time between them
  // (another receiver on the port, a replayed log, a wild fix; see NavBoatMaxPassageSpeed). It
  // added nothing to the distance sailed; called before the fix goes to the attached track, so
  // that the program can attach a new track for it (the step is drawn as no passage).
  TNavBoatNotifyProc PositionJumped = nullptr;
  void* PositionJumpedData = nullptr;
};

class INavBoat : public IKvObject {
 public:
  // NavCommClosed or NavCommActive.
  virtual int32_t GetCommunicationState() const = 0;
  virtual bool IsSimulation() const = 0;
  // Opens communication with the instruments or starts the simulator; reports the opening
  // through the communication-opened callback. Simulation needs a known position: without one
  // nothing opens and false is returned. Opening while open closes the running one first.
  virtual bool OpenCommunication(bool Simulation) = 0;
  virtual void CloseCommunication() = 0;

  // The current position: false (Position untouched) without a fix, so that a lost position is
  // reported as lost, never as 0/0 or as a stale place.
  virtual bool GetPosition(TGeoPoint& Position) const = 0;
  // The last position known, also after the fix was lost; false when the boat never had one.
  // For storing and drawing the boat's last place.
  virtual bool GetLastPosition(TGeoPoint& Position) const = 0;
  // A current fix: set by hand or by the simulator, or the last reading gave one and it has not
  // been lost (a reading marked invalid, or no position for NavBoatFixTimeout seconds).
  virtual bool IsPositionValid() const = 0;
  // The last known position (see GetLastPosition); callers check IsPositionValid first.
  virtual TGeoPoint GetCurrentPosition() const = 0;
  // Latitude within ±π/2, finite; the longitude is reduced to (-π, π]. Other values are refused.
  // The position counts as a fix (valid).
  virtual void SetPosition(double Latitude, double Longitude) = 0;
  // True when every bit of Mask (NavData…) is known. A value read from an instrument stays known
  // only while readings renew it: it is gone once none came for the instrument's time-out
  // (INavMsgInstrument::GetTimeout; NavBoatValueTimeout for a reading without an instrument),
  // and at once when communication closes. Values set by the program do not expire.
  virtual bool HasData(uint32_t Mask) const = 0;

  virtual INavData* GetNavData() const = 0;
  virtual INavSimulator* GetSimulator() const = 0;
  // The receiver, made by the boat on its device manager; nullptr for a boat without one.
  virtual INavGPS* GetGPS() const = 0;
  virtual INavBoatInput* GetInputA() const = 0;
  virtual INavBoatInput* GetInputB() const = 0;
  // The boat as the device manager's data listener (registered by NavBoatCreate when a manager
  // is given; tests feed readings through it directly).
  virtual INavMsgDataListener* GetDataListener() = 0;
  // The same for the device manager's events (port and connection errors, missing data).
  virtual INavMsgDeviceEvents* GetDeviceEvents() = 0;

  // Advances the boat to the tick: the simulator moves by the seconds since the last tick
  // (Tick.Time), the GRIB inputs are sampled at Tick.UTC + TimeOffset seconds, fixes time out,
  // distances grow, the router follows the boat. Changes receives NavChange… bits.
  virtual void Update(const TNavTick& Tick, double TimeOffset, uint32_t& Changes) = 0;

  // Distance over ground sailed in total (trip log), metres. A fix that jumped (the PositionJumped
  // callback) adds nothing.
  virtual double GetDOG() const = 0;
  virtual void SetDOG(double DOG) = 0;

  virtual int32_t GetInputModeCurrent() const = 0;
  virtual void SetInputModeCurrent(int32_t Mode) = 0;
  virtual int32_t GetInputModeWind() const = 0;
  virtual void SetInputModeWind(int32_t Mode) = 0;
  // Whether positions are interpolated between slow ticks for drawing.
  virtual bool GetInterpolation() const = 0;
  virtual void SetInterpolation(bool Interpolation) = 0;

  // The values of a logbook entry at the boat's time (the last Update's UTC, the system's clock
  // before the first): the position only with a fix, SOG and COG only when known, the wind only
  // when the true wind was measured, set or taken from GRIB since the state was last restored
  // (else none), the distance sailed in total. Wind directions there are
  // where the wind comes FROM: the true one from north, the relative one off the bow, in [0, 2π).
  virtual void GetLogData(TNavLogData& Data) const = 0;

  // The logbook the boat writes automatic entries into; borrowed (the program owns it and
  // releases it after detaching it with nullptr). Attaching another one, or none, stops the
  // logging of the one attached before, since nothing would tick it any more.
  virtual void SetLogbook(INavLogbook* Logbook) = 0;
  virtual INavLogbook* GetLogbook() const = 0;
  // Starts the attached logbook at the boat's time (nothing without one or when it is started);
  // from then on every Update that begins a new second of the boat's time ticks it with the log
  // data, so that it adds its automatic entries at its own interval and saves them. Persist is
  // the program's (whether it stores the started state); the boat logs the same either way. An
  // entry whose save failed stays in the logbook and is written by the next successful save.
  virtual void StartLogging(bool Persist) = 0;
  virtual void StopLogging(bool Persist) = 0;

  // The track the boat records into; borrowed like the logbook, nullptr detaches it. While
  // communicating with a valid fix, every fix (a position reading, a simulator step) goes to
  // INavTrack::RecordFix, whose intervals decide which points are kept; a lost fix and a position
  // set by hand record nothing. A track keeps one clock: a reading's fix is stamped with the
  // receiver's time (the reading's own, else the program's clock, which follows the receiver),
  // the first fix included. A fix without a time before the receiver told any in this session
  // waits (is not recorded) until more than NavBoatUntimedFixes such fixes show that it
  // gives none; that track is then stamped with the computer's clock to its end. The
  // simulator's steps are stamped with the boat's time. A fix that jumped (see the PositionJumped
  // callback) goes to the track attached once that callback returned.
  virtual void SetTrack(INavTrack* Track) = 0;
  virtual INavTrack* GetTrack() const = 0;
  virtual bool HasTrack() const = 0;

  // The AIS targets heard while communicating (the AIS receiver's messages), aged and measured
  // against the boat on every Update; belongs to the boat.
  virtual TNavAISTargets* GetAISTargets() = 0;
  virtual const TNavAISTargets* GetAISTargets() const = 0;

  // The router of the active route, nullptr when no route is active.
  virtual INavRouter* GetRouter() const = 0;
  // Follows Route (a planned route of the route planner manager) from its start point: stops the
  // active route and makes a router with the callbacks, which it calls from inside Update. When
  // the last point is reached, the route-finished callback follows after the router's Update has
  // returned. Options must be 0. Error for a route without points.
  virtual void StartRoute(INavRoute* Route, int32_t Options, TNavRouterChanged Changed, void* ChangedData,
                          TNavRoutePointEvent Passed, void* PassedData, TNavRoutePointEvent Reached,
                          void* ReachedData, IKvError*& Error) = 0;
  // Straight to Waypoint with a go-to route of the boat's own (no router callbacks). Error
  // without a route planner manager.
  virtual void StartGoTo(IWaypoint* Waypoint, int32_t Options, IKvError*& Error) = 0;
  // Releases the router (and a go-to route); nothing without an active route.
  virtual void StopRoute() = 0;

  // Anchor watch: the anchor's position and the radius the boat may swing in.
  virtual void SetAnchorPosition(const TGeoPoint& Position) = 0;
  virtual TGeoPoint GetAnchorPosition() const = 0;
  virtual void SetAnchorRadius(double Radius) = 0;
  virtual double GetAnchorRadius() const = 0;
  // Distance of the current fix from the anchor; false without a valid fix.
  virtual bool GetAnchorDistance(double& Distance) const = 0;

  // Non-zero: the device messages (port, connection, missing data) reach their callbacks;
  // 0 while the program shows a dialog of its own about communication (they are dropped).
  virtual int32_t GetDialogState() const = 0;
  virtual void SetDialogState(int32_t State) = 0;

};

// A position reading older than this many seconds, while communicating with instruments, makes
// the fix invalid, when the reading named no instrument whose time-out says otherwise.
constexpr double NavBoatFixTimeout = 10.0;
// The same for the other values read (see INavBoat::HasData).
constexpr double NavBoatValueTimeout = 10.0;
// Two fixes of one communication session further apart than this speed (200 knots, in m/s)
// sails in the seconds between them, plus NavBoatPassageSlack seconds, are no passage: fast craft
// make 40 to 60 knots, the fastest racing boats not much over 100. The slack covers fixes that
// arrive between the once-a-second updates and a busy event loop delivering them late.
constexpr double NavBoatMaxPassageSpeed = 200 * 1852.0 / 3600.0;
constexpr double NavBoatPassageSlack = 5.0;
// A receiver that gives its time gives it with its first fixes (a GGA's date comes with the RMC
// of the same second); one whose first this many fixes of a session came without any gives none.
constexpr int32_t NavBoatUntimedFixes = 5;

// The managers are borrowed (any may be nullptr) and must outlive the boat. With a device manager
// the boat makes its GPS receiver on it and listens to its readings and events; with a route
// planner manager it can go to a waypoint. Reserved must be nullptr; Options (0) and Kind (5)
// select nothing in this engine.
INavBoat* NavBoatCreate(IWaypointManager* WaypointManager, INavMsgDeviceManager* DeviceManager,
                        INavRoutePlannerManager* RoutePlannerManager, IGRIBManager* GRIBManager, IKvObject* Reserved,
                        int32_t Options, uint8_t Kind, const TNavBoatCallbacks& Callbacks);
