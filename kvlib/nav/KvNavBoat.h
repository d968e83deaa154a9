#pragma once
// The own vessel: its position, the navigation values merged from the instruments' readings (or
// moved by the simulator), the distances sailed, the anchor watch and the communication state.
// The boat owns its navigation data and its simulator; the managers handed to NavBoatCreate are
// borrowed and must outlive it. UI thread only: readings, Update and every callback run there.
// Units: radians (courses clockwise from true north), metres, metres per second, UTC TDateTime.
//
// Vectors (TNavVector) point where the movement goes TO: a true wind of direction 0 blows towards
// the north (a southerly wind); a display of where the wind comes from adds π. The relative
// (apparent) wind is given in the same north-based frame, so that its direction minus the heading
// is the angle off the bow of the apparent air movement.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/geo/KvGeoTypes.h>

#include <cstdint>
#include <optional>

class IGRIBManager;
class INavData;
class INavGPS;
class INavMsgDataListener;
class INavMsgDevice;
class INavMsgDeviceManager;
class INavMsgInstrument;
class INavRoute;
class INavRoutePlannerManager;
class INavRouter;
class INavSimulator;
class IWaypoint;
class IWaypointManager;

struct TNavVector {
  double Speed = 0;
  double Direction = 0;

  bool operator==(const TNavVector&) const = default;
};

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

// The navigation values of a logbook entry at one moment. Wind directions are where the wind
// comes FROM: the true one from north, the relative one off the bow, both in [0, 2π).
struct TNavLogData {
  TDateTime Time = 0;
  std::optional<TGeoPoint> Position;
  std::optional<double> SOG;
  std::optional<double> COG;
  std::optional<double> HeadingTrue;
  std::optional<double> Depth;
  double DOG = 0;
  double WindAbsDir = 0;
  double WindAbsSpeed = 0;
  double WindRelDir = 0;
  double WindRelSpeed = 0;
};

// The loop's tick as the boat reads it: the UTC time of the tick and the seconds since the last.
struct TNavTick {
  TDateTime Time = 0;
  double Interval = 0;
};

// Change flags of INavBoat::Update. The program persists the boat state when Changes & $C is not
// 0 and the distances too when Changes & 8 is not 0; those two bits are raised at most once every
// NavBoatPersistInterval seconds while communicating, and once more on the first Update after
// communication closed, never merely because a tick passed.
constexpr uint32_t NavChangeValues = 0x01;      // SOG, COG, heading, wind, depth or current changed
constexpr uint32_t NavChangePosition = 0x02;    // the position moved or its validity changed
constexpr uint32_t NavChangeState = 0x04;       // the boat state is due to be stored
constexpr uint32_t NavChangeDistance = 0x08;    // the distances sailed are due to be stored
constexpr uint32_t NavChangeRoute = 0x10;       // the router's values changed
constexpr uint32_t NavChangeFixLost = 0x20;     // the position fix was lost
constexpr uint32_t NavChangeFixRestored = 0x40; // a fix came back after a loss
constexpr uint32_t NavChangeCommunication = 0x80;  // communication opened or closed
constexpr double NavBoatPersistInterval = 10.0;

// HasData bits: which navigation values are known now.
constexpr uint32_t NavDataPosition = 0x001;
constexpr uint32_t NavDataHeading = 0x002;
constexpr uint32_t NavDataLaylinePort = 0x004;
constexpr uint32_t NavDataLaylineStarboard = 0x008;
constexpr uint32_t NavDataDepth = 0x010;
constexpr uint32_t NavDataVelocity = 0x020;  // COG and SOG
constexpr uint32_t NavDataCurrent = 0x040;
constexpr uint32_t NavDataWindTrue = 0x080;
constexpr uint32_t NavDataWindRelative = 0x100;
constexpr uint32_t NavDataRun = 0x200;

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
  // Configuration of the simulated receiver; accepted and kept, they change nothing in the model.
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
// Port: a serial port failed to open (WhileOpening) or failed in use; Error may be nullptr.
using TNavBoatPortErrorProc = void (*)(void* Data, INavMsgDevice* Port, int32_t Code, IKvError* Error,
                                       bool WhileOpening);
using TNavBoatConnectionErrorProc = void (*)(void* Data, INavMsgInstrument* Instrument, int32_t Code,
                                             bool WhileConnecting);
// NoDataKind 1: nothing since communication opened; 2: nothing during the instrument's time-out.
using TNavBoatMissingDataProc = void (*)(void* Data, INavMsgInstrument* Instrument, int32_t NoDataKind);
using TNavBoatDataReceivedProc = void (*)(void* Data, INavMsgInstrument* Instrument);

struct TNavBoatCallbacks {
  TNavBoatNotifyProc CommunicationOpened = nullptr;
  void* CommunicationOpenedData = nullptr;
  TNavBoatPortErrorProc PortError = nullptr;
  void* PortErrorData = nullptr;
  TNavBoatConnectionErrorProc ConnectionError = nullptr;
  void* ConnectionErrorData = nullptr;
  TNavBoatMissingDataProc MissingData = nullptr;
  void* MissingDataData = nullptr;
  TNavBoatDataReceivedProc DataReceived = nullptr;
  void* DataReceivedData = nullptr;
  TNavBoatNotifyProc RouteFinished = nullptr;
  void* RouteFinishedData = nullptr;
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

  // The last known position: true once a position is known, and still after the fix was lost
  // (then IsPositionValid is false). Never a made-up 0/0.
  virtual bool GetPosition(TGeoPoint& Position) const = 0;
  // A current fix: set by hand or by the simulator, or the last reading gave one and it has not
  // been lost (a reading marked invalid, or no position for NavBoatFixTimeout seconds).
  virtual bool IsPositionValid() const = 0;
  virtual TGeoPoint GetCurrentPosition() const = 0;
  // Latitude within ±π/2, finite; the longitude is reduced to (-π, π]. Other values are refused.
  // The position counts as a fix (valid).
  virtual void SetPosition(double Latitude, double Longitude) = 0;
  // True when every bit of Mask (NavData…) is known.
  virtual bool HasData(uint32_t Mask) const = 0;

  virtual INavData* GetNavData() const = 0;
  virtual INavSimulator* GetSimulator() const = 0;
  // The receiver of the device manager; nullptr until the device engine provides it.
  virtual INavGPS* GetGPS() const = 0;
  virtual INavBoatInput* GetInputA() const = 0;
  virtual INavBoatInput* GetInputB() const = 0;
  // The boat as the device manager's data listener (registered by NavBoatCreate when a manager
  // is given; tests feed readings through it directly).
  virtual INavMsgDataListener* GetDataListener() = 0;

  // Advances the boat to Tick.Time: the simulator moves, the GRIB inputs are sampled at Tick.Time
  // + TimeOffset seconds, fixes time out, distances grow. Changes receives NavChange… bits.
  virtual void Update(const TNavTick& Tick, double TimeOffset, uint32_t& Changes) = 0;

  // Distance over ground sailed in total (trip log), metres.
  virtual double GetDOG() const = 0;
  virtual void SetDOG(double DOG) = 0;

  virtual int32_t GetInputModeCurrent() const = 0;
  virtual void SetInputModeCurrent(int32_t Mode) = 0;
  virtual int32_t GetInputModeWind() const = 0;
  virtual void SetInputModeWind(int32_t Mode) = 0;
  // Whether positions are interpolated between slow ticks for drawing.
  virtual bool GetInterpolation() const = 0;
  virtual void SetInterpolation(bool Interpolation) = 0;

  // The values of a logbook entry at the boat's time.
  virtual void GetLogData(TNavLogData& Data) const = 0;
  // TODO(issue 7): SetLogbook/GetLogbook, StartLogging/StopLogging and SetTrack/GetTrack/HasTrack
  // attach once the logbook and track engines exist.

  // The router of the active route, nullptr when no route is active.
  virtual INavRouter* GetRouter() const = 0;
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

  // Device events, called by the device manager; each reaches its callback while communicating
  // and the dialog state is not 0.
  virtual void DevicePortError(INavMsgDevice* Port, int32_t Code, IKvError* Error, bool WhileOpening) = 0;
  virtual void DeviceConnectionError(INavMsgInstrument* Instrument, int32_t Code, bool WhileConnecting) = 0;
  virtual void DeviceMissingData(INavMsgInstrument* Instrument, int32_t NoDataKind) = 0;
};

// A position reading older than this many seconds, while communicating with instruments, makes
// the fix invalid.
constexpr double NavBoatFixTimeout = 10.0;

// The managers are borrowed (any may be nullptr); Options and Kind are kept for the program's
// reference values (0 and 5) and change nothing.
INavBoat* NavBoatCreate(IWaypointManager* WaypointManager, INavMsgDeviceManager* DeviceManager,
                        INavRoutePlannerManager* RoutePlannerManager, IGRIBManager* GRIBManager, IKvObject* Reserved,
                        int32_t Options, uint8_t Kind, const TNavBoatCallbacks& Callbacks);
