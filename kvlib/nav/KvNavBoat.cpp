// The own vessel, its navigation data and its inputs (KvNavBoat.h).

#include "KvNavBoat.h"
#include "KvNavAISTargets.h"

#include "KvNavMakingWay.h"
#include "KvNavSimulatorModel.h"

#include <kvlib/base/KvGPSClock.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double SecondsPerDay = 86400.0;
// Days from 1899-12-30 to the Unix epoch.
constexpr double UnixEpochDays = 25569.0;
// A tick later than this after the previous one (a suspended machine, a debugger) moves the
// simulator by this much at most, so the boat never jumps.
constexpr double MaxSimulationStep = 5.0;
// Fixes closer than this to the point the distance was last counted from are not counted yet:
// a boat at anchor must not log metres from the receiver's noise.
constexpr double DistanceStep = 5.0;
constexpr double MetresPerSecondPerKnot = 1852.0 / 3600.0;
// Below this speed over ground (0.2 knots) a receiver's course is noise, no heading.
constexpr double MinCourseSpeed = 0.1;
// 2000-01-01 as TDateTime: a receiver's time before it is a week-number rollover or garbage, as
// the program's clock judges it too.
constexpr TDateTime Year2000 = 36526;

bool Finite(const TNavVector& V) { return std::isfinite(V.Speed) && std::isfinite(V.Direction); }

// North and east components of a vector, and back.
struct TNE {
  double N = 0;
  double E = 0;
};
TNE ToNE(const TNavVector& V) { return {V.Speed * std::cos(V.Direction), V.Speed * std::sin(V.Direction)}; }
TNavVector FromNE(const TNE& C) {
  const double Speed = std::hypot(C.N, C.E);
  return {Speed, Speed > 0 ? ReduceAngle0D(std::atan2(C.E, C.N)) : 0.0};
}

// "ddmm.mmmm,N" or "dddmm.mmmm,E" of an angle in radians.
std::string NMEAAngle(double Angle, bool Latitude) {
  const double Degrees = std::abs(Angle) * 180.0 / Pi;
  int Whole = static_cast<int>(Degrees);
  double Minutes = (Degrees - Whole) * 60.0;
  if (Minutes >= 59.99995) {  // would print as 60.0000
    ++Whole;
    Minutes = 0;
  }
  char Text[32];
  std::snprintf(Text, sizeof Text, Latitude ? "%02d%07.4f,%c" : "%03d%07.4f,%c", Whole, Minutes,
                Latitude ? (Angle < 0 ? 'S' : 'N') : (Angle < 0 ? 'W' : 'E'));
  return Text;
}

// What a receiver would send for the simulated boat: RMC (position, SOG, COG, date) and GGA.
std::string SimulatedSentences(const TGeoPoint& Position, const TNavVector& Velocity, TDateTime Time) {
  const QDateTime At = QDateTime::fromMSecsSinceEpoch(
      static_cast<qint64>(std::llround((Time - UnixEpochDays) * SecondsPerDay * 1000.0)), Qt::UTC);
  const QByteArray Clock = At.toString(QStringLiteral("HHmmss.zzz")).left(9).toLatin1();
  const QByteArray Date = At.toString(QStringLiteral("ddMMyy")).toLatin1();
  const std::string Lat = NMEAAngle(Position.Latitude, true);
  const std::string Lon = NMEAAngle(Position.Longitude, false);
  char Numbers[64];
  std::snprintf(Numbers, sizeof Numbers, "%.2f,%.1f", Velocity.Speed / MetresPerSecondPerKnot,
                ReduceAngle0D(Velocity.Direction) * 180.0 / Pi);
  std::string Out = NMEAMakeSentence("GPRMC," + Clock.toStdString() + ",A," + Lat + "," + Lon + "," + Numbers + "," +
                                     Date.toStdString() + ",,,A");
  Out += NMEAMakeSentence("GPGGA," + Clock.toStdString() + "," + Lat + "," + Lon + ",1,08,1.0,0.0,M,0.0,M,,");
  return Out;
}

class TNavBoat;

// The navigation values; the boat writes them directly, the program through the setters.
class TNavDataImpl final : public INavData {
 public:
  explicit TNavDataImpl(TNavBoat* Boat) : FBoat(Boat) {}

  double GetSOG() const override { return FState.Velocity.Speed; }
  double GetCOG() const override { return FState.Velocity.Direction; }
  // Without a compass the bow is taken to point where the boat goes, once it goes somewhere.
  double GetHeadingTrue() const override {
    const bool Course = !(FKnown & NavDataHeading) && (FKnown & NavDataVelocity) && FState.Velocity.Speed >= MinCourseSpeed;
    return Course ? FState.Velocity.Direction : FState.HeadingTrue;
  }
  TNavVector GetCurrent() const override { return FState.ZeroCurrent ? TNavVector{} : FState.Current; }
  void SetCurrent(const TNavVector& Current) override;
  TNavVector GetWindTrue() const override { return TrueWind().value_or(FState.WindTrue); }
  void SetWindTrue(const TNavVector& Wind) override;
  TNavVector GetWindRelative() const override { return FApparent ? ApparentNorth() : RelativeOf(FState.WindTrue); }
  void SetWindRelative(const TNavVector& Wind) override;
  double GetRun() const override { return FState.Run; }
  double GetCWD() const override { return FState.CWD; }
  double GetDepth() const override { return FDepth; }
  bool GetZeroCurrent() const override { return FState.ZeroCurrent; }
  bool GetZeroDrift() const override { return FState.ZeroDrift; }
  bool IsWakeLocked() const override;
  int32_t GetEnabledDevices() const override { return FState.EnabledDevices; }
  TNavTack GetTackPort() const override { return FTackPort; }
  TNavTack GetTackStarboard() const override { return FTackStarboard; }
  void SetTackPort(const TNavTack& Tack) override { SetTack(FTackPort, Tack); }
  void SetTackStarboard(const TNavTack& Tack) override { SetTack(FTackStarboard, Tack); }
  TNavLayline GetLaylinePort() const override { return Layline(FTackPort, +1.0); }
  TNavLayline GetLaylineStarboard() const override { return Layline(FTackStarboard, -1.0); }
  TNavDataState GetState() const override;
  void SetState(const TNavDataState& State) override;

  // Where the bow points is known: from a compass (or the simulator) whose reading has not timed
  // out, or from the course over ground while the boat makes way along it. The heading left from
  // a compass that fell silent, or the 0 of a boat that never had one, is no heading; nor is the
  // course of a receiver at rest, which its positions' noise turns round the compass at speeds
  // of up to several knots.
  bool HeadingKnown() const { return (FKnown & NavDataHeading) || CourseIsHeading(); }
  // The receiver's course stands for the bow: the boat's fixes show it making way along it.
  bool CourseIsHeading() const {
    return (FKnown & NavDataVelocity) && FState.Velocity.Speed >= MinCourseSpeed &&
           FWay.Along(FState.Velocity.Direction);
  }
  // The boat's movement that turns an apparent wind into a true one, and back: over the ground
  // while the receiver gives it (with a fix), else through the water where a log and a compass
  // give speed and heading. A speed over ground without a course (receivers leave the course out
  // at low speed) moves the boat the way the compass says its bow points: at such speeds the
  // direction hardly changes the true wind. None without a known heading, since the apparent
  // wind is measured off the bow: a boat at rest without a compass has no true wind of its
  // sensor's, nor a speed no longer measured.
  std::optional<TNavVector> WindVelocity() const {
    if (!HeadingKnown()) return std::nullopt;
    if (FKnown & NavDataVelocity) return FState.Velocity;
    // A known heading without a course to make it is the compass's.
    if (FKnown & NavDataSpeed) return TNavVector{FState.Velocity.Speed, FState.HeadingTrue};
    if (FKnown & NavDataRun) return TNavVector{FState.Run, FState.HeadingTrue};
    return std::nullopt;
  }
  // The apparent wind of a true wind: the air's movement less the boat's. Without a speed known it
  // is not known either (HasData); the state's own velocity then keeps the stored state whole.
  TNavVector RelativeOf(const TNavVector& True) const {
    const TNE T = ToNE(True);
    const TNE V = ToNE(WindVelocity().value_or(FState.Velocity));
    return FromNE({T.N - V.N, T.E - V.E});
  }
  TNavVector TrueOf(const TNavVector& Relative, const TNavVector& Velocity) const {
    const TNE R = ToNE(Relative);
    const TNE V = ToNE(Velocity);
    return FromNE({R.N + V.N, R.E + V.E});
  }
  // The sensor's apparent wind turned from the bow to north by the heading of now.
  TNavVector ApparentNorth() const {
    return {FApparent->Speed, ReduceAngle0D(FApparent->Direction + GetHeadingTrue())};
  }
  // The true wind made of the apparent one, while that is the boat's wind and a speed is known;
  // none otherwise (the wind is then FState.WindTrue, or the last one made while the speed was known).
  std::optional<TNavVector> TrueWind() const {
    if (!FApparent) return std::nullopt;
    const std::optional<TNavVector> Velocity = WindVelocity();
    if (!Velocity) return std::nullopt;
    return TrueOf(ApparentNorth(), *Velocity);
  }

  TNavDataState FState;
  // The fixes of the boat's recent passage (the boat adds them).
  TNavMakingWay FWay;
  double FDepth = 0;
  // NavData… bits of the values known (the position bit lives in the boat).
  uint32_t FKnown = 0;
  // The true wind is only the one of the state restored (SetState), nothing measured or set since:
  // it is shown and drawn, but no logbook entry records it, and no laylines are drawn from it until
  // a reading, GRIB, the simulator or the sailor sets a wind of this session.
  bool FWindRestored = false;
  // The wind sensor's apparent wind while it is the boat's wind (NavDataWindTrue then says that
  // it is measured): its speed and where the air goes, off the bow. It is shown as it comes; the
  // true wind is made of it only while the boat's speed is known (WindVelocity). None while the
  // wind is a true one (the sailor's, GRIB's, the simulator's, a true-wind sensor's).
  std::optional<TNavVector> FApparent;

 private:
  void SetTack(TNavTack& Kept, const TNavTack& Tack) {
    if (!std::isfinite(Tack.Radius) || !std::isfinite(Tack.Angle) || Tack.Radius <= 0) return;
    Kept = Tack;
    ValuesChanged();
  }
  TNavLayline Layline(const TNavTack& Tack, double Side) const {
    return {ReduceAngle0D(GetWindTrue().Direction + Pi + Side * Tack.Angle), Tack.Radius};
  }
  // Bits: the NavData… values the program set (they no longer expire as readings do).
  void ValuesChanged(uint32_t Bits = 0);

  TNavBoat* FBoat;
  TNavTack FTackPort;
  TNavTack FTackStarboard;
};

class TNavBoatInputImpl final : public INavBoatInput {
 public:
  void SetEnabled(bool Enabled, IKvError*& Error) override {
    Error = nullptr;
    FEnabled = Enabled;
  }
  bool IsEnabled() const override { return FEnabled; }

 private:
  bool FEnabled = true;
};

class TNavBoat final : public INavBoat, public INavMsgDataListener, public INavMsgDeviceEvents {
 public:
  TNavBoat(INavMsgDeviceManager* DeviceManager, INavRoutePlannerManager* Planner, IGRIBManager* GRIBManager,
           const TNavBoatCallbacks& Callbacks);
  ~TNavBoat() override;

  int32_t GetCommunicationState() const override { return FCommState; }
  bool IsSimulation() const override { return FCommState != NavCommClosed && FSimulation; }
  bool OpenCommunication(bool Simulation) override;
  void CloseCommunication() override;

  bool GetPosition(TGeoPoint& Position) const override {
    if (IsPositionValid()) Position = *FPosition;
    return IsPositionValid();
  }
  bool GetLastPosition(TGeoPoint& Position) const override {
    if (FPosition) Position = *FPosition;
    return FPosition.has_value();
  }
  bool IsPositionValid() const override { return FPosition && FPositionValid; }
  TGeoPoint GetCurrentPosition() const override { return FPosition.value_or(TGeoPoint{}); }
  void SetPosition(double Latitude, double Longitude) override;
  bool HasData(uint32_t Mask) const override { return (Known() & Mask) == Mask; }

  INavData* GetNavData() const override { return FData.get(); }
  INavSimulator* GetSimulator() const override { return FSimulator.get(); }
  INavGPS* GetGPS() const override { return FGPS.get(); }
  INavBoatInput* GetInputA() const override { return FInputA.get(); }
  INavBoatInput* GetInputB() const override { return FInputB.get(); }
  INavMsgDataListener* GetDataListener() override { return this; }
  INavMsgDeviceEvents* GetDeviceEvents() override { return this; }

  void Update(const TNavTick& Tick, double TimeOffset, uint32_t& Changes) override;

  double GetDOG() const override { return FDOG; }
  void SetDOG(double DOG) override {
    if (!std::isfinite(DOG) || DOG < 0) return;
    FDOG = DOG;
    FProgramEdit |= NavChangeState | NavChangeDistance;
  }

  int32_t GetInputModeCurrent() const override { return FInputModeCurrent; }
  void SetInputModeCurrent(int32_t Mode) override {
    FInputModeCurrent = Mode >= NavInputCurrentMeasured && Mode <= NavInputCurrentManual ? Mode : NavInputCurrentMeasured;
    FProgramEdit |= NavChangeState;
  }
  int32_t GetInputModeWind() const override { return FInputModeWind; }
  void SetInputModeWind(int32_t Mode) override {
    FInputModeWind = Mode == NavInputWindGRIB ? Mode : NavInputWindManual;
    // The GRIB wind is sampled anew on every Update; no reading's time-out applies to it.
    FMeasured.erase(NavDataWindTrue);
    FProgramEdit |= NavChangeState;
  }
  bool GetInterpolation() const override { return FInterpolation; }
  void SetInterpolation(bool Interpolation) override { FInterpolation = Interpolation; }

  void GetLogData(TNavLogData& Data) const override;

  void SetLogbook(INavLogbook* Logbook) override {
    if (Logbook == FLogbook) return;
    if (FLogbook && FLogbook->IsStarted()) FLogbook->Stop();
    FLogbook = Logbook;
    FLastLogSecond.reset();
  }
  INavLogbook* GetLogbook() const override { return FLogbook; }
  void StartLogging(bool Persist) override;
  void StopLogging(bool Persist) override;

  void SetTrack(INavTrack* Track) override {
    FTrack = Track;
    FTrackOnComputerClock = false;
  }
  INavTrack* GetTrack() const override { return FTrack; }
  bool HasTrack() const override { return FTrack != nullptr; }
  TNavAISTargets* GetAISTargets() override { return &FAISTargets; }
  const TNavAISTargets* GetAISTargets() const override { return &FAISTargets; }

  INavRouter* GetRouter() const override { return FRouter.get(); }
  void StartRoute(INavRoute* Route, int32_t Options, TNavRouterChanged Changed, void* ChangedData,
                  TNavRoutePointEvent Passed, void* PassedData, TNavRoutePointEvent Reached, void* ReachedData,
                  IKvError*& Error) override;
  void StartGoTo(IWaypoint* Waypoint, int32_t Options, IKvError*& Error) override;
  void StopRoute() override;

  void SetAnchorPosition(const TGeoPoint& Position) override {
    if (std::isfinite(Position.Latitude) && std::isfinite(Position.Longitude) && std::abs(Position.Latitude) <= Pi / 2)
      FAnchor = Position;
  }
  TGeoPoint GetAnchorPosition() const override { return FAnchor; }
  void SetAnchorRadius(double Radius) override {
    if (std::isfinite(Radius) && Radius > 0) FAnchorRadius = Radius;
  }
  double GetAnchorRadius() const override { return FAnchorRadius; }
  bool GetAnchorDistance(double& Distance) const override;

  int32_t GetDialogState() const override { return FDialogState; }
  void SetDialogState(int32_t State) override { FDialogState = State; }

  void NavMsgPortError(INavMsgDevice* Port, const TNavMsgErrorInfo& Error, bool WhileOpening) override {
    if (DeviceMessagesOpen() && FCallbacks.PortError)
      FCallbacks.PortError(FCallbacks.PortErrorData, Port, Error, WhileOpening);
  }
  void NavMsgConnectionError(INavMsgInstrument* Instrument, int32_t Code, bool WhileConnecting) override {
    if (DeviceMessagesOpen() && FCallbacks.ConnectionError)
      FCallbacks.ConnectionError(FCallbacks.ConnectionErrorData, Instrument, Code, WhileConnecting);
  }
  void NavMsgNoData(INavMsgInstrument* Instrument, int32_t NoDataKind) override {
    if (DeviceMessagesOpen() && FCallbacks.MissingData)
      FCallbacks.MissingData(FCallbacks.MissingDataData, Instrument, NoDataKind);
  }
  void NavMsgDataReceived(INavMsgInstrument* Instrument) override {
    if (FCommState != NavCommClosed && FCallbacks.DataReceived)
      FCallbacks.DataReceived(FCallbacks.DataReceivedData, Instrument);
  }
  void NavMsgPortRestored(INavMsgDevice* Port) override {
    if (FCommState != NavCommClosed && FCallbacks.PortRestored) FCallbacks.PortRestored(FCallbacks.PortRestoredData, Port);
  }

  void NavMsgDataReceived(const TNavMsgReading& Reading) override;

  // Called by the navigation data when the program changed a value; Bits are the values it set.
  void ValuesChangedByProgram(uint32_t Bits) {
    FPending |= NavChangeValues;
    FProgramEdit |= NavChangeState;
    for (auto It = FMeasured.begin(); It != FMeasured.end();)
      It = (It->first & Bits) ? FMeasured.erase(It) : std::next(It);
  }

 private:
  uint32_t Known() const {
    uint32_t Bits = FData->FKnown;
    if (IsPositionValid()) Bits |= NavDataPosition;
    if (Bits & NavDataWindTrue) {
      // A measured apparent wind is known as it comes, its true wind only with a speed; a true
      // wind is known, its apparent one only with a speed.
      const bool Moving = FData->WindVelocity().has_value();
      if (FData->FApparent || Moving) Bits |= NavDataWindRelative;
      if (FData->FApparent && !Moving) Bits &= ~NavDataWindTrue;
      if ((Bits & NavDataWindTrue) && !FData->FWindRestored) Bits |= NavDataLaylinePort | NavDataLaylineStarboard;
    }
    return Bits;
  }
  bool DeviceMessagesOpen() const { return FCommState != NavCommClosed && FDialogState != 0; }
  // A new fix at Position, at the receiver's time when its reading gave one; counts the distance
  // sailed.
  void NewFix(const TGeoPoint& Position, std::optional<TDateTime> ReceiverTime);
  // The fix to the attached track, while communicating with a valid one. ReceiverTime: the
  // receiver's time of the fix, when its reading gave one.
  void RecordTrack(std::optional<TDateTime> ReceiverTime = std::nullopt);
  // The time of a point of the attached track, on one clock for the whole track; none while a
  // fix has to wait to learn whether the receiver gives time.
  std::optional<TDateTime> TrackTime(std::optional<TDateTime> ReceiverTime);
  void ReportRecording(int32_t What, bool& Failing, IKvError* Error, bool Wrote);
  // The attached, started logbook ticked once per second of the boat's time.
  void TickLogbook();
  TDateTime BoatTime() const { return FNow > 0 ? FNow : KvNowUTC(); }
  void FixLost();
  // Speed and course over ground (and the current made of them) are the fix's: without one they
  // are unknown at once, not only once their time-out has passed.
  void ForgetFixValues();
  // The values of Gone are unknown from now on, measured or not.
  void ForgetValues(uint32_t Gone);
  // A reading renewed the values of Bits: they stay known for the time-out of its instrument.
  void Measured(uint32_t Bits, const TNavMsgReading& Reading);
  // Forgets the measured values whose time-out passed by Clock (tick seconds).
  void ExpireValues(double Clock);
  void CountDistance();
  void UpdateCurrent(TDateTime Time);
  void UpdateGRIBWind(TDateTime Time);
  void Simulate(double Seconds, TDateTime Time);
  // False when the reading held no usable wind.
  bool ApplyWindReading(const TNavMsgWind& Wind);
  std::optional<TNavSimulatorTarget> SimulatorTarget() const;
  uint32_t FollowRoute(TDateTime Now);

  static void RouterChanged(void* Data, INavRouter* Router, uint32_t Flags);
  static void RoutePointPassed(void* Data, INavRouter* Router, INavRoutePoint* Point);
  static void RoutePointReached(void* Data, INavRouter* Router, INavRoutePoint* Point);

  INavMsgDeviceManager* FDeviceManager;
  INavRoutePlannerManager* FPlanner;
  IGRIBManager* FGRIBManager;
  TNavBoatCallbacks FCallbacks;
  TKvPtr<INavGPS> FGPS;

  // The active route: its router, the go-to route the boat made (released after the router),
  // and the program's router callbacks, which the boat's own pass on.
  TKvPtr<INavRouter> FRouter;
  TKvPtr<INavRoute> FGoToRoute;
  TNavRouterChanged FRouterChanged = nullptr;
  void* FRouterChangedData = nullptr;
  TNavRoutePointEvent FPointPassed = nullptr;
  void* FPointPassedData = nullptr;
  TNavRoutePointEvent FPointReached = nullptr;
  void* FPointReachedData = nullptr;
  bool FRouteFinished = false;
  std::unique_ptr<TNavDataImpl> FData = std::make_unique<TNavDataImpl>(this);
  std::unique_ptr<TNavSimulatorModel> FSimulator = std::make_unique<TNavSimulatorModel>();
  std::unique_ptr<TNavBoatInputImpl> FInputA = std::make_unique<TNavBoatInputImpl>();
  std::unique_ptr<TNavBoatInputImpl> FInputB = std::make_unique<TNavBoatInputImpl>();
  // Borrowed from the program.
  INavLogbook* FLogbook = nullptr;
  INavTrack* FTrack = nullptr;
  TNavAISTargets FAISTargets;
  // The whole second of the boat's time of the logbook's last tick; none before the first.
  std::optional<int64_t> FLastLogSecond;
  bool FTrackFailing = false;
  bool FLogbookFailing = false;
  // A reading of this communication session gave the receiver's time (a fix's or ZDA's), and the
  // fixes that came without one before any did.
  bool FReceiverTimeHeard = false;
  int32_t FUntimedFixes = 0;
  // The attached track's points are stamped with the computer's clock (the receiver gave no
  // time when it began), so that a receiver's time heard later does not mix a second clock in.
  bool FTrackOnComputerClock = false;

  int32_t FCommState = NavCommClosed;
  bool FSimulation = false;
  std::optional<TGeoPoint> FPosition;
  bool FPositionValid = false;
  bool FFixWasLost = false;
  // The receiver's last fix sentence said it has no fix (communicating, not simulating).
  bool FReceiverNoFix = false;
  // What the receiver said of its fix at the last Update: a change is news for the program's
  // GPS status, also when nothing of the boat changes (a lost fix whose satellites drop to none).
  struct TReceiverState {
    int32_t FixKind = 0;
    std::optional<int32_t> InUse, InView;
    std::optional<double> HDOP;
    bool operator==(const TReceiverState&) const = default;
  };
  TReceiverState ReceiverState() const;
  TReceiverState FReceiverState;
  double FSecondsSinceFix = 0;
  // A fix came since the last Update: it counts as of that Update, as the values' readings do.
  bool FFixSinceTick = false;
  // The time-out of the instrument that gave the last position.
  double FFixTimeout = NavBoatFixTimeout;
  // A value read from an instrument: the tick clock of its last reading (below 0 until the next
  // Update stamps it) and how long it stays good without another.
  struct TMeasured {
    double Time = -1;
    double Timeout = NavBoatValueTimeout;
  };
  // By NavData… bit; only values that came from readings (and the current made of them).
  std::map<uint32_t, TMeasured> FMeasured;
  // Magnetic variation of the last reading that gave one, east positive.
  std::optional<double> FVariation;

  double FDOG = 0;
  std::optional<TGeoPoint> FDistanceFrom;
  // The last fix of this communication session and the tick clock when it came: the step from it
  // to the next one tells a passage from a jump.
  std::optional<TGeoPoint> FLastFix;
  double FLastFixClock = 0;

  int32_t FInputModeCurrent = NavInputCurrentMeasured;
  int32_t FInputModeWind = NavInputWindManual;
  bool FInterpolation = false;
  int32_t FDialogState = 1;
  TGeoPoint FAnchor;
  double FAnchorRadius = 100.0;

  TDateTime FNow = 0;
  // Tick.Time of the Update running or last run.
  double FClock = 0;
  // Tick.Time of the last Update; none before the first.
  std::optional<double> FLastTick;
  // Flags gathered from readings and calls since the last Update.
  uint32_t FPending = 0;
  bool FStateDirty = false;
  bool FDistanceDirty = false;
  double FSincePersist = 0;
  // Communication closed with unsaved changes: the next Update asks for them to be stored.
  bool FPersistAfterClose = false;
  // NavChangeState/Distance for values the program set (the user's edits, a restored state):
  // asked for on the next Update whether communicating or not, since nothing else would store
  // an edit made while communication is closed.
  uint32_t FProgramEdit = 0;
};

void TNavDataImpl::ValuesChanged(uint32_t Bits) { FBoat->ValuesChangedByProgram(Bits); }

bool TNavDataImpl::IsWakeLocked() const { return FBoat->IsSimulation(); }

void TNavDataImpl::SetCurrent(const TNavVector& Current) {
  if (!Finite(Current) || Current.Speed < 0) return;
  FState.Current = {Current.Speed, ReduceAngle0D(Current.Direction)};
  FKnown |= NavDataCurrent;
  ValuesChanged(NavDataCurrent);
}

void TNavDataImpl::SetWindTrue(const TNavVector& Wind) {
  if (!Finite(Wind) || Wind.Speed < 0) return;
  FState.WindTrue = {Wind.Speed, ReduceAngle0D(Wind.Direction)};
  FApparent.reset();
  FKnown |= NavDataWindTrue;
  FWindRestored = false;
  ValuesChanged(NavDataWindTrue);
}

void TNavDataImpl::SetWindRelative(const TNavVector& Wind) {
  if (!Finite(Wind) || Wind.Speed < 0) return;
  // With the boat's speed known it is a true wind from now on; without one it stays the apparent
  // wind the sailor gave, and a true wind is made of it once a speed is known.
  if (const std::optional<TNavVector> Velocity = WindVelocity()) {
    FState.WindTrue = TrueOf({Wind.Speed, ReduceAngle0D(Wind.Direction)}, *Velocity);
    FApparent.reset();
  } else {
    FApparent = TNavVector{Wind.Speed, ReduceAngle0D(Wind.Direction - GetHeadingTrue())};
  }
  FKnown |= NavDataWindTrue;
  FWindRestored = false;
  ValuesChanged(NavDataWindTrue);
}

TNavDataState TNavDataImpl::GetState() const {
  TNavDataState State = FState;
  State.WindTrue = GetWindTrue();
  State.WindRelative = GetWindRelative();
  return State;
}

void TNavDataImpl::SetState(const TNavDataState& State) {
  const bool Ok = Finite(State.Velocity) && Finite(State.Current) && Finite(State.WindTrue) &&
                  std::isfinite(State.HeadingTrue) && std::isfinite(State.Run) && std::isfinite(State.CWD) &&
                  State.Velocity.Speed >= 0 && State.Current.Speed >= 0 && State.WindTrue.Speed >= 0 && State.Run >= 0;
  if (!Ok) return;
  FState = State;
  FState.Velocity.Direction = ReduceAngle0D(State.Velocity.Direction);
  FState.Current.Direction = ReduceAngle0D(State.Current.Direction);
  FState.WindTrue.Direction = ReduceAngle0D(State.WindTrue.Direction);
  FState.HeadingTrue = ReduceAngle0D(State.HeadingTrue);
  FState.CWD = std::clamp(State.CWD, 0.0, 1.0);
  // The relative wind follows from the true wind and the velocity; the stored one is not needed.
  FState.WindRelative = {};
  FApparent.reset();
  // A stored heading is no compass reading: until one comes, the course stands in for it. A
  // stored velocity is no reading either (the state restored at start, the vectors reset by hand):
  // whether the boat's speed and course are known, and for how long, stays as the receiver made it.
  FKnown |= NavDataCurrent | NavDataWindTrue;
  FWindRestored = true;
  ValuesChanged(NavDataCurrent | NavDataWindTrue);
}

bool TNavBoat::OpenCommunication(bool Simulation) {
  if (Simulation && !FPosition) return false;
  if (FCommState != NavCommClosed) CloseCommunication();
  FSimulation = Simulation;
  FCommState = NavCommActive;
  // What the instruments (or the simulator) measured before is no reading of this session.
  const uint32_t Stale = NavDataVelocity | NavDataSpeed | NavDataHeading | NavDataDepth | NavDataRun;
  if (FData->FKnown & Stale) FPending |= NavChangeValues;
  FData->FKnown &= ~Stale;
  FMeasured.clear();
  FReceiverNoFix = false;
  FReceiverTimeHeard = false;
  FUntimedFixes = 0;
  FSecondsSinceFix = 0;
  // Distance is counted from the first fix of this session: the way from where the simulator (or
  // another receiver) left the boat to the first real fix was never sailed.
  FDistanceFrom.reset();
  FLastFix.reset();
  FData->FWay.Clear();
  FSincePersist = 0;
  FPending |= NavChangeCommunication;
  if (Simulation) {
    FSimulator->Stop();
    FPositionValid = true;
    FFixWasLost = false;
    FDistanceFrom = FPosition;
  } else if (FPositionValid) {
    // The position from before (the simulator's, a position put by hand) is no fix of the
    // receiver's: the boat waits for its first one, and is not reported as having lost it.
    FPositionValid = false;
    FPending |= NavChangePosition;
  }
  FFixTimeout = NavBoatFixTimeout;
  if (FDeviceManager) FDeviceManager->OpenCommunication(Simulation);
  if (FCallbacks.CommunicationOpened) FCallbacks.CommunicationOpened(FCallbacks.CommunicationOpenedData);
  return true;
}

void TNavBoat::CloseCommunication() {
  if (FCommState == NavCommClosed) return;
  FCommState = NavCommClosed;
  FSimulation = false;
  if (FDeviceManager) FDeviceManager->CloseCommunication();
  // Nothing measures any more: what the instruments (or the simulator) said is no longer live.
  uint32_t Gone = NavDataVelocity | NavDataSpeed | NavDataHeading | NavDataRun | NavDataDepth;
  for (const auto& M : FMeasured) Gone |= M.first;
  ForgetValues(Gone);
  FPending |= NavChangeCommunication;
  FPersistAfterClose = FStateDirty || FDistanceDirty;
}

void TNavBoat::SetPosition(double Latitude, double Longitude) {
  if (!std::isfinite(Latitude) || !std::isfinite(Longitude) || std::abs(Latitude) > Pi / 2) return;
  const double Lon = std::remainder(Longitude, 2.0 * Pi);
  FPosition = TGeoPoint{Latitude, Lon == -Pi ? Pi : Lon};
  FPositionValid = true;
  FFixWasLost = false;
  FSecondsSinceFix = 0;
  // A position put by hand is a jump, not a passage: no distance is counted for it.
  FDistanceFrom = FPosition;
  FData->FWay.Clear();
  FPending |= NavChangePosition;
  FProgramEdit |= NavChangeState;
}

void TNavBoat::NewFix(const TGeoPoint& Position, std::optional<TDateTime> ReceiverTime) {
  if (!std::isfinite(Position.Latitude) || !std::isfinite(Position.Longitude) ||
      std::abs(Position.Latitude) > Pi / 2)
    return;
  const bool Restored = FFixWasLost;
  // Measured from the last fix, not from where the distance was last counted: that may lie hours
  // back at anchor, and the way from there was sailed in the fixes between.
  bool Jumped = false;
  if (FLastFix) {
    const double Step = DistAlongGreatCircle(*FLastFix, Position);
    const double Seconds = std::max(0.0, FClock - FLastFixClock) + NavBoatPassageSlack;
    Jumped = std::isfinite(Step) && Step > NavBoatMaxPassageSpeed * Seconds;
  }
  FLastFix = Position;
  FLastFixClock = FClock;
  // The stored state holds the place; a fix regained where the boat was (or a receiver confirming
  // a position put by hand) is nothing new to store. A lost fix regained is news of its own.
  if (!FPosition || !(*FPosition == Position)) FStateDirty = true;
  FPosition = Position;
  FPositionValid = true;
  FFixWasLost = false;
  FSecondsSinceFix = 0;
  FFixSinceTick = true;
  FPending |= NavChangePosition | (Restored ? NavChangeFixRestored : 0u);
  if (Jumped) {
    // No way sailed: the distance counts on from here, and the way made good too.
    FDistanceFrom = FPosition;
    FData->FWay.Clear();
    if (FCallbacks.PositionJumped) FCallbacks.PositionJumped(FCallbacks.PositionJumpedData);
  } else {
    CountDistance();
  }
  // With the receiver's motion of the moment: the reading's own, or the cycle's sentence before.
  const TNavDataState& S = FData->FState;
  const uint32_t K = FData->FKnown;
  const bool WasHeading = FData->CourseIsHeading();
  FData->FWay.AddFix(Position, FClock, ReceiverTime,
                     (K & NavDataSpeed) ? std::optional<double>(S.Velocity.Speed) : std::nullopt,
                     (K & NavDataVelocity) ? std::optional<double>(S.Velocity.Direction) : std::nullopt);
  // The true wind comes or goes with it.
  if (FData->CourseIsHeading() != WasHeading) FPending |= NavChangeValues;
  RecordTrack(ReceiverTime);
}

void TNavBoat::RecordTrack(std::optional<TDateTime> ReceiverTime) {
  if (!FTrack || FCommState != NavCommActive || !IsPositionValid()) return;
  const std::optional<TDateTime> Stamp = TrackTime(ReceiverTime);
  if (!Stamp) return;
  // Never before the track's last point, which the track would refuse: a track attached with
  // points of a clock running ahead, a receiver's clock set back (a log replayed from its start).
  const TDateTime Time = std::max(*Stamp, FTrack->HasPoints() ? FTrack->GetEndTime() : 0.0);
  IKvError* Error = nullptr;
  // A point the track could not write is not retried: the next fix is the next try, and a full
  // disk must not stop the boat. The sailor hears of it once per run of failures.
  const int32_t Before = FTrack->GetPointCount();
  FTrack->RecordFix(Time, *FPosition, Error);
  ReportRecording(NavBoatRecordTrack, FTrackFailing, Error, FTrack->GetPointCount() != Before);
}

// The computer's clock may be minutes or years off the receiver's (a replayed log is), and the
// program's clock (BoatTime) follows the receiver only from its first time on: a track stamped
// with both would hold points of the later clock at the time of the earlier, its speed and
// duration made up. So a track keeps the receiver's time for every point, the first included,
// when the receiver gives time, and the computer's when it gives none.
std::optional<TDateTime> TNavBoat::TrackTime(std::optional<TDateTime> ReceiverTime) {
  // The simulator's passage happens on the program's clock.
  if (FSimulation) return BoatTime();
  if (FTrackOnComputerClock) return KvNowUTC();
  if (ReceiverTime) return ReceiverTime;
  if (FReceiverTimeHeard) {
    // A fix without a time of its own: the program's clock, which follows the receiver.
    const IGPSClock* Clock = NavMsgGetGPSClock();
    return Clock->HasGPSTime() ? Clock->GetTime() : BoatTime();
  }
  // Not yet known whether the receiver gives time: the fix waits, and is not recorded.
  if (FUntimedFixes <= NavBoatUntimedFixes) return std::nullopt;
  // A receiver without time: the computer's clock for this track, also once a time is heard.
  FTrackOnComputerClock = true;
  return KvNowUTC();
}

// Wrote: something was written without an error (a fix kept, an entry saved); a call that had
// nothing to write leaves the state as it was.
void TNavBoat::ReportRecording(int32_t What, bool& Failing, IKvError* Error, bool Wrote) {
  if (!Error) {
    if (Wrote) Failing = false;
    return;
  }
  if (Failing) return;
  Failing = true;
  if (FCallbacks.RecordingFailed) FCallbacks.RecordingFailed(FCallbacks.RecordingFailedData, What, Error);
}

void TNavBoat::StartLogging(bool Persist) {
  (void)Persist;
  if (!FLogbook || FLogbook->IsStarted()) return;
  FLogbook->Start(BoatTime());
  FLastLogSecond.reset();
}

void TNavBoat::StopLogging(bool Persist) {
  (void)Persist;
  if (FLogbook && FLogbook->IsStarted()) FLogbook->Stop();
}

void TNavBoat::TickLogbook() {
  if (!FLogbook || !FLogbook->IsStarted()) return;
  const int64_t Second = static_cast<int64_t>(std::floor(BoatTime() * SecondsPerDay));
  if (FLastLogSecond && *FLastLogSecond == Second) return;
  FLastLogSecond = Second;
  TNavLogData Data;
  GetLogData(Data);
  IKvError* Error = nullptr;
  // The entry stays in the logbook when its save fails; the next successful save writes it.
  const int32_t Before = FLogbook->GetEntryCount();
  FLogbook->Tick(Data, Error);
  ReportRecording(NavBoatRecordLogbook, FLogbookFailing, Error, FLogbook->GetEntryCount() != Before);
}

void TNavBoat::CountDistance() {
  if (!FDistanceFrom) {
    FDistanceFrom = FPosition;
    return;
  }
  const double D = DistAlongGreatCircle(*FDistanceFrom, *FPosition);
  // The simulator has no noise: every step counts.
  if (!std::isfinite(D) || (!FSimulation && D < DistanceStep)) return;
  FDOG += D;
  FDistanceFrom = FPosition;
  FDistanceDirty = true;
}

void TNavBoat::FixLost() {
  ForgetFixValues();
  if (!FPositionValid) return;
  FPositionValid = false;
  FFixWasLost = true;
  FPending |= NavChangePosition | NavChangeFixLost;
  FStateDirty = true;
}

void TNavBoat::ForgetFixValues() {
  uint32_t Gone = NavDataVelocity | NavDataSpeed;
  // Only a current measured from the velocity; one from GRIB or set by hand stays.
  if (FMeasured.count(NavDataCurrent)) Gone |= NavDataCurrent;
  ForgetValues(Gone);
}

void TNavBoat::ForgetValues(uint32_t Gone) {
  for (auto It = FMeasured.begin(); It != FMeasured.end();)
    It = (It->first & Gone) ? FMeasured.erase(It) : std::next(It);
  if (FData->FKnown & Gone) FPending |= NavChangeValues;
  FData->FKnown &= ~Gone;
}

bool TNavBoat::ApplyWindReading(const TNavMsgWind& Wind) {
  if (!std::isfinite(Wind.AngleFrom) || !std::isfinite(Wind.Speed) || Wind.Speed < 0) return false;
  TNavDataState& S = FData->FState;
  const double Heading = FData->GetHeadingTrue();
  if (Wind.Reference == TNavMsgWindReference::Relative) {
    const double Off = Wind.FromNorth ? Wind.AngleFrom - Heading : Wind.AngleFrom;
    FData->FApparent = TNavVector{Wind.Speed, ReduceAngle0D(Off + Pi)};
    // Kept as the last true wind known, for the state stored while no speed is.
    if (const std::optional<TNavVector> True = FData->TrueWind()) S.WindTrue = *True;
  } else {
    // A true wind off the bow (MWV T, VWT) points nowhere without a known heading: it is not
    // taken, and an apparent wind of the same sensor stays the boat's wind.
    if (!Wind.FromNorth && !FData->HeadingKnown()) return false;
    const double From = Wind.FromNorth ? Wind.AngleFrom : Heading + Wind.AngleFrom;
    S.WindTrue = {Wind.Speed, ReduceAngle0D(From + Pi)};
    FData->FApparent.reset();
  }
  FData->FKnown |= NavDataWindTrue;
  FData->FWindRestored = false;
  return true;
}

void TNavBoat::NavMsgDataReceived(const TNavMsgReading& Reading) {
  if (FCommState == NavCommClosed || FSimulation) return;
  if (Reading.AIS) {
    FAISTargets.Add(*Reading.AIS, BoatTime());
    return;
  }
  TNavDataState& S = FData->FState;
  uint32_t& K = FData->FKnown;
  // Receivers repeat themselves many times a second: only a real change is news.
  const TNavDataState OldState = S;
  const double OldDepth = FData->FDepth;
  const uint32_t OldKnown = K;
  const std::optional<TNavVector> OldApparent = FData->FApparent;
  if (Reading.MagneticVariation && std::isfinite(*Reading.MagneticVariation)) FVariation = *Reading.MagneticVariation;
  // The receiver's time, as the program's clock takes it: not of a sentence that says it has no
  // fix (its clock may be a battery-backed guess then).
  std::optional<TDateTime> ReceiverTime;
  if (Reading.UTCTime && !Reading.PositionLost && std::isfinite(*Reading.UTCTime) && *Reading.UTCTime >= Year2000) {
    ReceiverTime = Reading.UTCTime;
    FReceiverTimeHeard = true;
  }
  // Speed and course over ground are a fix's: while the receiver's last fix sentence says it has
  // none, no sentence gives them (a VTG of mode A, the speed field of an RMC of status V).
  if (Reading.PositionLost)
    FReceiverNoFix = true;
  else if (Reading.Position)
    FReceiverNoFix = false;
  const bool Velocity = !FReceiverNoFix && Reading.SOG && std::isfinite(*Reading.SOG) && *Reading.SOG >= 0;
  if (Velocity && Reading.COG && std::isfinite(*Reading.COG)) {
    S.Velocity = {*Reading.SOG, ReduceAngle0D(*Reading.COG)};
    K |= NavDataVelocity | NavDataSpeed;
    Measured(NavDataVelocity, Reading);
    Measured(NavDataSpeed, Reading);
  } else if (Velocity) {
    // The course known before stays until its own time-out: a receiver may give it in one
    // sentence and leave it out of another.
    S.Velocity.Speed = *Reading.SOG;
    K |= NavDataSpeed;
    Measured(NavDataSpeed, Reading);
  }
  if (FInputA->IsEnabled()) {
    if (Reading.HeadingTrue && std::isfinite(*Reading.HeadingTrue)) {
      S.HeadingTrue = ReduceAngle0D(*Reading.HeadingTrue);
      K |= NavDataHeading;
      Measured(NavDataHeading, Reading);
    } else if (Reading.HeadingMagnetic && std::isfinite(*Reading.HeadingMagnetic) && FVariation) {
      S.HeadingTrue = ReduceAngle0D(*Reading.HeadingMagnetic + *FVariation);
      K |= NavDataHeading;
      Measured(NavDataHeading, Reading);
    }
    if (Reading.Depth && std::isfinite(*Reading.Depth) && *Reading.Depth >= 0) {
      FData->FDepth = *Reading.Depth;
      K |= NavDataDepth;
      Measured(NavDataDepth, Reading);
    }
    if (Reading.WaterSpeed && std::isfinite(*Reading.WaterSpeed) && *Reading.WaterSpeed >= 0) {
      S.Run = *Reading.WaterSpeed;
      K |= NavDataRun;
      Measured(NavDataRun, Reading);
    }
  }
  if (Reading.Wind && FInputB->IsEnabled() && FInputModeWind == NavInputWindManual && ApplyWindReading(*Reading.Wind))
    Measured(NavDataWindTrue, Reading);
  if (!(S == OldState) || FData->FDepth != OldDepth || K != OldKnown || FData->FApparent != OldApparent) {
    FPending |= NavChangeValues;
    FStateDirty = true;
  }
  if (Reading.PositionLost) {
    FixLost();
  } else if (Reading.Position) {
    if (!FReceiverTimeHeard) ++FUntimedFixes;
    NewFix(*Reading.Position, ReceiverTime);
    const double Timeout = Reading.Instrument ? Reading.Instrument->GetTimeout() : NavBoatFixTimeout;
    FFixTimeout = std::isfinite(Timeout) && Timeout > 0 ? Timeout : NavBoatFixTimeout;
  }
}

void TNavBoat::Measured(uint32_t Bits, const TNavMsgReading& Reading) {
  const double Timeout = Reading.Instrument ? Reading.Instrument->GetTimeout() : NavBoatValueTimeout;
  FMeasured[Bits] = {-1, std::isfinite(Timeout) && Timeout > 0 ? Timeout : NavBoatValueTimeout};
}

void TNavBoat::ExpireValues(double Clock) {
  for (auto It = FMeasured.begin(); It != FMeasured.end();) {
    TMeasured& M = It->second;
    if (M.Time < 0) M.Time = Clock;
    if (Clock - M.Time <= M.Timeout) {
      ++It;
      continue;
    }
    if (FData->FKnown & It->first) FPending |= NavChangeValues;
    FData->FKnown &= ~It->first;
    It = FMeasured.erase(It);
  }
}

void TNavBoat::UpdateCurrent(TDateTime Time) {
  TNavDataState& S = FData->FState;
  uint32_t& K = FData->FKnown;
  if (FInputModeCurrent == NavInputCurrentGRIB) {
    TGRIBValue Value;
    if (FGRIBManager && FPosition &&
        FGRIBManager->GetValue(GRIBKindCurrent, FPosition->Latitude, FPosition->Longitude, Time, GRIBValueInterpolate,
                               Value)) {
      S.Current = FromNE({Value.X, Value.Y});
      K |= NavDataCurrent;
    } else {
      K &= ~NavDataCurrent;
    }
  } else if (FInputModeCurrent == NavInputCurrentMeasured && !FSimulation) {
    // Over the ground minus through the water: what the water itself does.
    const uint32_t Need = NavDataVelocity | NavDataHeading | NavDataRun;
    if ((K & Need) == Need) {
      const TNE G = ToNE(S.Velocity);
      const TNE W = ToNE({S.Run, S.HeadingTrue});
      S.Current = FromNE({G.N - W.N, G.E - W.E});
      K |= NavDataCurrent;
      // Made of readings, it lasts as long as the shortest-lived of them.
      TMeasured Made{FClock, NavBoatValueTimeout};
      bool First = true;
      for (const uint32_t Bit : {NavDataVelocity, NavDataHeading, NavDataRun}) {
        const auto It = FMeasured.find(Bit);
        if (It == FMeasured.end()) continue;
        Made.Timeout = First ? It->second.Timeout : std::min(Made.Timeout, It->second.Timeout);
        First = false;
      }
      FMeasured[NavDataCurrent] = Made;
    }
  }
}

void TNavBoat::UpdateGRIBWind(TDateTime Time) {
  if (FInputModeWind != NavInputWindGRIB) return;
  TGRIBValue Value;
  if (FGRIBManager && FPosition &&
      FGRIBManager->GetValue(GRIBKindWind, FPosition->Latitude, FPosition->Longitude, Time, GRIBValueInterpolate,
                             Value)) {
    // GRIB vectors point where the air moves, as the boat's do.
    FData->FState.WindTrue = FromNE({Value.X, Value.Y});
    FData->FApparent.reset();
    FData->FKnown |= NavDataWindTrue;
    FData->FWindRestored = false;
  } else {
    FData->FKnown &= ~NavDataWindTrue;
  }
}

void TNavBoat::Simulate(double Seconds, TDateTime Time) {
  TNavDataState& S = FData->FState;
  TNavVector Current = FSimulator->GetCurrent();
  TNavVector Wind = FSimulator->GetWind();
  if (FInputModeCurrent == NavInputCurrentGRIB) {
    UpdateCurrent(Time);
    Current = (FData->FKnown & NavDataCurrent) ? S.Current : TNavVector{};
  }
  if (FInputModeWind == NavInputWindGRIB) {
    UpdateGRIBWind(Time);
    Wind = (FData->FKnown & NavDataWindTrue) ? S.WindTrue : TNavVector{};
  }
  if (S.ZeroCurrent) Current = {};

  TNavSimulatorBoat Boat{*FPosition, FData->GetHeadingTrue(), S.Velocity};
  FSimulator->Step(Seconds, Boat, Current, Wind, S.ZeroDrift ? 0.0 : FSimulator->GetCWD(), SimulatorTarget());

  const bool Moved = !(Boat.Position == *FPosition);
  S.HeadingTrue = Boat.Heading;
  S.Velocity = Boat.GroundVelocity;
  S.Run = FSimulator->GetSpeed();
  S.Current = Current;
  S.WindTrue = Wind;
  FData->FApparent.reset();
  S.CWD = FSimulator->GetCWD();
  FData->FDepth = FSimulator->GetDepth();
  FData->FKnown |=
      NavDataHeading | NavDataVelocity | NavDataSpeed | NavDataRun | NavDataCurrent | NavDataWindTrue | NavDataDepth;
  FData->FWindRestored = false;
  FPending |= NavChangeValues;
  if (Moved) {
    FPosition = Boat.Position;
    FPositionValid = true;
    FPending |= NavChangePosition;
    FStateDirty = true;
    CountDistance();
  }
  // At anchor too: the track's time interval keeps a point a minute then.
  RecordTrack();
  if (FDeviceManager && FDeviceManager->IsSimulation()) {
    const std::string Sentences = SimulatedSentences(*FPosition, S.Velocity, FNow);
    FDeviceManager->SimulateInput(Sentences.data(), static_cast<int32_t>(Sentences.size()));
  }
}

void TNavBoat::Update(const TNavTick& Tick, double TimeOffset, uint32_t& Changes) {
  const TDateTime Now = Tick.UTC > 0 ? Tick.UTC : KvNowUTC();
  double Seconds = FLastTick ? Tick.Time - *FLastTick : 0.0;
  if (!std::isfinite(Seconds) || Seconds < 0) Seconds = 0;
  FNow = Now;
  FLastTick = Tick.Time;
  FClock = Tick.Time;
  const TDateTime SampleTime = Now + (std::isfinite(TimeOffset) ? TimeOffset : 0.0) / SecondsPerDay;

  if (FCommState == NavCommActive && FSimulation && FPosition) {
    Simulate(std::min(Seconds, MaxSimulationStep), SampleTime);
  } else {
    if (FCommState == NavCommActive) {
      FSecondsSinceFix = FFixSinceTick ? 0.0 : FSecondsSinceFix + Seconds;
      FFixSinceTick = false;
      if (FPositionValid && FSecondsSinceFix > FFixTimeout) FixLost();
      ExpireValues(Tick.Time);
    }
    UpdateCurrent(SampleTime);
    UpdateGRIBWind(SampleTime);
  }
  if (FRouter) FPending |= FollowRoute(Now);
  TickLogbook();
  std::optional<TAISOwnShip> Own;
  if (FPosition && FPositionValid && (FData->FKnown & NavDataVelocity))
    Own = TAISOwnShip{*FPosition, FData->FState.Velocity.Speed, FData->FState.Velocity.Direction};
  FAISTargets.Update(Now, Own);

  if (const TReceiverState Receiver = ReceiverState(); !(Receiver == FReceiverState)) {
    FReceiverState = Receiver;
    FPending |= NavChangeValues;
  }
  uint32_t C = FPending;
  FPending = 0;
  if (FProgramEdit) {
    C |= FProgramEdit;
    FStateDirty = false;
    if (FProgramEdit & NavChangeDistance) FDistanceDirty = false;
    FProgramEdit = 0;
  }
  if (FCommState == NavCommActive) {
    FSincePersist += Seconds;
    // Losing or regaining the fix is news at once (the chart views look at the fix then).
    const bool FixNews = (C & (NavChangeFixLost | NavChangeFixRestored)) != 0;
    if ((FStateDirty || FDistanceDirty) && (FixNews || FSincePersist >= NavBoatPersistInterval)) {
      C |= NavChangeState | (FDistanceDirty ? NavChangeDistance : 0u);
      FStateDirty = FDistanceDirty = false;
      FSincePersist = 0;
    }
  } else if (FPersistAfterClose) {
    C |= NavChangeState | (FDistanceDirty ? NavChangeDistance : 0u);
    FStateDirty = FDistanceDirty = false;
    FPersistAfterClose = false;
  }
  Changes = C;
  // Last: the program stops the route from this callback, which frees the router.
  if (FRouteFinished) {
    FRouteFinished = false;
    if (FCallbacks.RouteFinished) FCallbacks.RouteFinished(FCallbacks.RouteFinishedData);
  }
}

TNavBoat::TReceiverState TNavBoat::ReceiverState() const {
  TReceiverState State;
  if (!FGPS) return State;
  if (!FGPS->HasFix(State.FixKind)) State.FixKind = 0;
  int32_t Count = 0;
  if (FGPS->GetSatellitesInUse(Count)) State.InUse = Count;
  if (FGPS->GetSatellitesInView(Count)) State.InView = Count;
  double HDOP = 0;
  if (FGPS->GetHDOP(HDOP)) State.HDOP = HDOP;
  return State;
}

uint32_t TNavBoat::FollowRoute(TDateTime Now) {
  const TNavDataState& S = FData->FState;
  const TGeoPoint P = FPosition.value_or(TGeoPoint{});
  // A speed and course no longer measured (or only restored) make no VMG, TTG or ETA.
  const bool Moving = (FData->FKnown & NavDataVelocity) != 0;
  const double Unknown = std::numeric_limits<double>::quiet_NaN();
  FRouter->SetBoatState(P.Latitude, P.Longitude, IsPositionValid(), Moving ? S.Velocity.Speed : Unknown,
                        Moving ? S.Velocity.Direction : Unknown);
  uint32_t RouterChanges = 0;
  FRouter->Update(RouterChanges, Now);
  // The router recalculates its values on every update: the route's display follows the boat.
  return NavChangeRoute;
}

std::optional<TNavSimulatorTarget> TNavBoat::SimulatorTarget() const {
  if (!FRouter || !FSimulator->GetAutoRoute()) return std::nullopt;
  const INavRoutePoint* Active = FRouter->GetActivePoint();
  if (!Active) return std::nullopt;
  const TWaypointPosition To = Active->GetPosition();
  TNavSimulatorTarget Target{{To.Latitude, To.Longitude}, std::nullopt};
  if (const INavRoutePoint* Previous = FRouter->GetRoute()->GetPrevPoint(Active)) {
    const TWaypointPosition From = Previous->GetPosition();
    Target.LegStart = TGeoPoint{From.Latitude, From.Longitude};
  }
  return Target;
}

void TNavBoat::StartRoute(INavRoute* Route, int32_t Options, TNavRouterChanged Changed, void* ChangedData,
                          TNavRoutePointEvent Passed, void* PassedData, TNavRoutePointEvent Reached,
                          void* ReachedData, IKvError*& Error) {
  Error = nullptr;
  if (!Route || Route->GetPointCount() == 0) {
    KvSetError(Error, QStringLiteral("A route without points cannot be followed"));
    return;
  }
  // A route already followed by another router (the chart view's editor) cannot take a second.
  if (Route->GetRouter() && Route->GetRouter() != FRouter.get()) {
    KvSetError(Error, QStringLiteral("The route is followed by another router"));
    return;
  }
  StopRoute();
  FRouterChanged = Changed;
  FRouterChangedData = ChangedData;
  FPointPassed = Passed;
  FPointPassedData = PassedData;
  FPointReached = Reached;
  FPointReachedData = ReachedData;
  FRouter.reset(NavRouterCreate(Route, Options, 0, &TNavBoat::RouterChanged, this, &TNavBoat::RoutePointPassed, this,
                                &TNavBoat::RoutePointReached, this));
}

void TNavBoat::StartGoTo(IWaypoint* Waypoint, int32_t Options, IKvError*& Error) {
  Error = nullptr;
  if (!FPlanner) {
    KvSetError(Error, QStringLiteral("Going to a waypoint needs the route planner"));
    return;
  }
  TKvPtr<INavRoute> Route(FPlanner->CreateGoToRoute(Waypoint, Error));
  if (Error || !Route) return;
  StopRoute();
  FRouter.reset(
      NavRouterCreate(Route.get(), Options, 0, nullptr, nullptr, nullptr, nullptr, &TNavBoat::RoutePointReached, this));
  FGoToRoute = std::move(Route);
}

void TNavBoat::StopRoute() {
  FRouter.reset();
  FGoToRoute.reset();
  FRouterChanged = nullptr;
  FPointPassed = nullptr;
  FPointReached = nullptr;
  FRouteFinished = false;
}

void TNavBoat::RouterChanged(void* Data, INavRouter* Router, uint32_t Flags) {
  auto* Boat = static_cast<TNavBoat*>(Data);
  if (Boat->FRouterChanged) Boat->FRouterChanged(Boat->FRouterChangedData, Router, Flags);
}

void TNavBoat::RoutePointPassed(void* Data, INavRouter* Router, INavRoutePoint* Point) {
  auto* Boat = static_cast<TNavBoat*>(Data);
  if (Boat->FPointPassed) Boat->FPointPassed(Boat->FPointPassedData, Router, Point);
}

void TNavBoat::RoutePointReached(void* Data, INavRouter* Router, INavRoutePoint* Point) {
  auto* Boat = static_cast<TNavBoat*>(Data);
  if (Point && Point == Router->GetRoute()->GetLastPoint()) Boat->FRouteFinished = true;
  if (Boat->FPointReached) Boat->FPointReached(Boat->FPointReachedData, Router, Point);
}

void TNavBoat::GetLogData(TNavLogData& Data) const {
  Data = {};
  Data.Time = BoatTime();
  const TNavDataState& S = FData->FState;
  if (IsPositionValid()) {
    Data.HasPosition = true;
    Data.Position = *FPosition;
  }
  if (HasData(NavDataSpeed)) {
    Data.HasSOG = true;
    Data.SOG = S.Velocity.Speed;
  }
  if (HasData(NavDataVelocity)) {
    Data.HasCOG = true;
    Data.COG = S.Velocity.Direction;
  }
  Data.DOG = FDOG;
  // A wind of this session: the true one where it is known, the apparent one as measured or as
  // the true wind less the boat's measured movement.
  const bool Live = !FData->FWindRestored;
  if (Live && HasData(NavDataWindTrue)) {
    const TNavVector True = FData->GetWindTrue();
    Data.HasWindAbs = true;
    Data.WindAbsSpeed = True.Speed;
    Data.WindAbsDir = ReduceAngle0D(True.Direction + Pi);
  }
  if (Live && HasData(NavDataWindRelative)) {
    Data.HasWindRel = true;
    const TNavVector Relative = FData->GetWindRelative();
    const double Heading = FData->GetHeadingTrue();
    Data.WindRelSpeed = Relative.Speed;
    Data.WindRelDir = ReduceAngle0D(Relative.Direction - Heading + Pi);
  }
}

bool TNavBoat::GetAnchorDistance(double& Distance) const {
  if (!IsPositionValid()) return false;
  const double D = DistAlongGreatCircle(FAnchor, *FPosition);
  if (!std::isfinite(D)) return false;
  Distance = D;
  return true;
}

TNavBoat::TNavBoat(INavMsgDeviceManager* DeviceManager, INavRoutePlannerManager* Planner, IGRIBManager* GRIBManager,
                   const TNavBoatCallbacks& Callbacks)
    : FDeviceManager(DeviceManager), FPlanner(Planner), FGRIBManager(GRIBManager), FCallbacks(Callbacks) {
  if (!FDeviceManager) return;
  FGPS.reset(NavGPSCreate(FDeviceManager));
  // The receiver watches its own fix as well (with its sounds): its loss is the boat's.
  FGPS->SetOnLost(
      [](void* Data, INavGPS*) {
        auto* Boat = static_cast<TNavBoat*>(Data);
        if (!Boat->FSimulation) Boat->FixLost();
      },
      this);
  FDeviceManager->AddDataListener(this);
  FDeviceManager->AddEventListener(this);
}

TNavBoat::~TNavBoat() {
  StopRoute();
  if (FDeviceManager) {
    if (FCommState != NavCommClosed) FDeviceManager->CloseCommunication();
    FDeviceManager->RemoveDataListener(this);
    FDeviceManager->RemoveEventListener(this);
  }
  FGPS.reset();
}

}  // namespace

INavBoat* NavBoatCreate(IWaypointManager* WaypointManager, INavMsgDeviceManager* DeviceManager,
                        INavRoutePlannerManager* RoutePlannerManager, IGRIBManager* GRIBManager, IKvObject* Reserved,
                        int32_t Options, uint8_t Kind, const TNavBoatCallbacks& Callbacks) {
  // Waypoints reach the boat through the planner's routes; Reserved, Options and Kind carry
  // nothing for this engine.
  (void)WaypointManager;
  (void)Reserved;
  (void)Options;
  (void)Kind;
  return new TNavBoat(DeviceManager, RoutePlannerManager, GRIBManager, Callbacks);
}
