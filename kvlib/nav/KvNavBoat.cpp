// The own vessel, its navigation data and its inputs (KvNavBoat.h).

#include "KvNavBoat.h"

#include "KvNavSimulatorModel.h"

#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/grib/KvGRIB.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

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

double Reduce0(double Angle) {
  const double A = std::fmod(Angle, 2.0 * Pi);
  return A < 0 ? A + 2.0 * Pi : A;
}

TDateTime SystemNow() { return UnixEpochDays + QDateTime::currentMSecsSinceEpoch() / (SecondsPerDay * 1000.0); }

bool Finite(const TNavVector& V) { return std::isfinite(V.Speed) && std::isfinite(V.Direction); }

// North and east components of a vector, and back.
struct TNE {
  double N = 0;
  double E = 0;
};
TNE ToNE(const TNavVector& V) { return {V.Speed * std::cos(V.Direction), V.Speed * std::sin(V.Direction)}; }
TNavVector FromNE(const TNE& C) {
  const double Speed = std::hypot(C.N, C.E);
  return {Speed, Speed > 0 ? Reduce0(std::atan2(C.E, C.N)) : 0.0};
}

class TNavBoat;

// The navigation values; the boat writes them directly, the program through the setters.
class TNavDataImpl final : public INavData {
 public:
  explicit TNavDataImpl(TNavBoat* Boat) : FBoat(Boat) {}

  double GetSOG() const override { return FState.Velocity.Speed; }
  double GetCOG() const override { return FState.Velocity.Direction; }
  double GetHeadingTrue() const override { return FState.HeadingTrue; }
  TNavVector GetCurrent() const override { return FState.ZeroCurrent ? TNavVector{} : FState.Current; }
  void SetCurrent(const TNavVector& Current) override;
  TNavVector GetWindTrue() const override { return FState.WindTrue; }
  void SetWindTrue(const TNavVector& Wind) override;
  TNavVector GetWindRelative() const override { return RelativeOf(FState.WindTrue); }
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

  // The apparent wind of a true wind: the air's movement less the boat's over the ground.
  TNavVector RelativeOf(const TNavVector& True) const {
    const TNE T = ToNE(True);
    const TNE V = ToNE(FState.Velocity);
    return FromNE({T.N - V.N, T.E - V.E});
  }
  TNavVector TrueOf(const TNavVector& Relative) const {
    const TNE R = ToNE(Relative);
    const TNE V = ToNE(FState.Velocity);
    return FromNE({R.N + V.N, R.E + V.E});
  }

  TNavDataState FState;
  double FDepth = 0;
  // NavData… bits of the values known (the position bit lives in the boat).
  uint32_t FKnown = 0;

 private:
  static void SetTack(TNavTack& Kept, const TNavTack& Tack) {
    if (std::isfinite(Tack.Radius) && std::isfinite(Tack.Angle) && Tack.Radius > 0) Kept = Tack;
  }
  TNavLayline Layline(const TNavTack& Tack, double Side) const {
    return {Reduce0(FState.WindTrue.Direction + Pi + Side * Tack.Angle), Tack.Radius};
  }
  void ValuesChanged();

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

class TNavBoat final : public INavBoat, public INavMsgDataListener {
 public:
  TNavBoat(IGRIBManager* GRIBManager, const TNavBoatCallbacks& Callbacks)
      : FGRIBManager(GRIBManager), FCallbacks(Callbacks) {}

  int32_t GetCommunicationState() const override { return FCommState; }
  bool IsSimulation() const override { return FCommState != NavCommClosed && FSimulation; }
  bool OpenCommunication(bool Simulation) override;
  void CloseCommunication() override;

  bool GetPosition(TGeoPoint& Position) const override {
    if (FPosition) Position = *FPosition;
    return FPosition.has_value();
  }
  bool IsPositionValid() const override { return FPosition && FPositionValid; }
  TGeoPoint GetCurrentPosition() const override { return FPosition.value_or(TGeoPoint{}); }
  void SetPosition(double Latitude, double Longitude) override;
  bool HasData(uint32_t Mask) const override { return (Known() & Mask) == Mask; }

  INavData* GetNavData() const override { return FData.get(); }
  INavSimulator* GetSimulator() const override { return FSimulator.get(); }
  // TODO(issue 8): the receiver object comes with the device engine's INavGPS.
  INavGPS* GetGPS() const override { return nullptr; }
  INavBoatInput* GetInputA() const override { return FInputA.get(); }
  INavBoatInput* GetInputB() const override { return FInputB.get(); }
  INavMsgDataListener* GetDataListener() override { return this; }

  void Update(const TNavTick& Tick, double TimeOffset, uint32_t& Changes) override;

  double GetDOG() const override { return FDOG; }
  void SetDOG(double DOG) override {
    if (std::isfinite(DOG) && DOG >= 0) FDOG = DOG;
  }

  int32_t GetInputModeCurrent() const override { return FInputModeCurrent; }
  void SetInputModeCurrent(int32_t Mode) override {
    FInputModeCurrent = Mode >= NavInputCurrentMeasured && Mode <= NavInputCurrentManual ? Mode : NavInputCurrentMeasured;
  }
  int32_t GetInputModeWind() const override { return FInputModeWind; }
  void SetInputModeWind(int32_t Mode) override { FInputModeWind = Mode == NavInputWindGRIB ? Mode : NavInputWindManual; }
  bool GetInterpolation() const override { return FInterpolation; }
  void SetInterpolation(bool Interpolation) override { FInterpolation = Interpolation; }

  void GetLogData(TNavLogData& Data) const override;

  INavRouter* GetRouter() const override { return nullptr; }
  void StopRoute() override {}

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

  void DevicePortError(INavMsgDevice* Port, int32_t Code, IKvError* Error, bool WhileOpening) override {
    if (DeviceMessagesOpen() && FCallbacks.PortError)
      FCallbacks.PortError(FCallbacks.PortErrorData, Port, Code, Error, WhileOpening);
  }
  void DeviceConnectionError(INavMsgInstrument* Instrument, int32_t Code, bool WhileConnecting) override {
    if (DeviceMessagesOpen() && FCallbacks.ConnectionError)
      FCallbacks.ConnectionError(FCallbacks.ConnectionErrorData, Instrument, Code, WhileConnecting);
  }
  void DeviceMissingData(INavMsgInstrument* Instrument, int32_t NoDataKind) override {
    if (DeviceMessagesOpen() && FCallbacks.MissingData)
      FCallbacks.MissingData(FCallbacks.MissingDataData, Instrument, NoDataKind);
  }

  void NavMsgDataReceived(const TNavMsgReading& Reading) override;

  // Called by the navigation data when the program changed a value.
  void ValuesChangedByProgram() { FPending |= NavChangeValues; }
  bool IsSimulating() const { return IsSimulation(); }

 private:
  uint32_t Known() const {
    uint32_t Bits = FData->FKnown;
    if (FPosition) Bits |= NavDataPosition;
    if (Bits & NavDataWindTrue) {
      Bits |= NavDataLaylinePort | NavDataLaylineStarboard;
      if (Bits & NavDataVelocity) Bits |= NavDataWindRelative;
    }
    return Bits;
  }
  bool DeviceMessagesOpen() const { return FCommState != NavCommClosed && FDialogState != 0; }
  // A new fix at Position; counts the distance sailed.
  void NewFix(const TGeoPoint& Position);
  void FixLost();
  void CountDistance();
  void UpdateCurrent(TDateTime Time);
  void UpdateGRIBWind(TDateTime Time);
  void Simulate(double Seconds, TDateTime Time);
  void ApplyWindReading(const TNavMsgWind& Wind);

  IGRIBManager* FGRIBManager;
  TNavBoatCallbacks FCallbacks;
  std::unique_ptr<TNavDataImpl> FData = std::make_unique<TNavDataImpl>(this);
  std::unique_ptr<TNavSimulatorModel> FSimulator = std::make_unique<TNavSimulatorModel>();
  std::unique_ptr<TNavBoatInputImpl> FInputA = std::make_unique<TNavBoatInputImpl>();
  std::unique_ptr<TNavBoatInputImpl> FInputB = std::make_unique<TNavBoatInputImpl>();

  int32_t FCommState = NavCommClosed;
  bool FSimulation = false;
  std::optional<TGeoPoint> FPosition;
  bool FPositionValid = false;
  bool FFixWasLost = false;
  double FSecondsSinceFix = 0;
  // Magnetic variation of the last reading that gave one, east positive.
  std::optional<double> FVariation;

  double FDOG = 0;
  std::optional<TGeoPoint> FDistanceFrom;

  int32_t FInputModeCurrent = NavInputCurrentMeasured;
  int32_t FInputModeWind = NavInputWindManual;
  bool FInterpolation = false;
  int32_t FDialogState = 1;
  TGeoPoint FAnchor;
  double FAnchorRadius = 100.0;

  TDateTime FNow = 0;
  TDateTime FLastTick = 0;
  // Flags gathered from readings and calls since the last Update.
  uint32_t FPending = 0;
  bool FStateDirty = false;
  bool FDistanceDirty = false;
  double FSincePersist = 0;
  // Communication closed with unsaved changes: the next Update asks for them to be stored.
  bool FPersistAfterClose = false;
};

void TNavDataImpl::ValuesChanged() { FBoat->ValuesChangedByProgram(); }

bool TNavDataImpl::IsWakeLocked() const { return FBoat->IsSimulating(); }

void TNavDataImpl::SetCurrent(const TNavVector& Current) {
  if (!Finite(Current) || Current.Speed < 0) return;
  FState.Current = {Current.Speed, Reduce0(Current.Direction)};
  FKnown |= NavDataCurrent;
  ValuesChanged();
}

void TNavDataImpl::SetWindTrue(const TNavVector& Wind) {
  if (!Finite(Wind) || Wind.Speed < 0) return;
  FState.WindTrue = {Wind.Speed, Reduce0(Wind.Direction)};
  FKnown |= NavDataWindTrue;
  ValuesChanged();
}

void TNavDataImpl::SetWindRelative(const TNavVector& Wind) {
  if (!Finite(Wind) || Wind.Speed < 0) return;
  FState.WindTrue = TrueOf({Wind.Speed, Reduce0(Wind.Direction)});
  FKnown |= NavDataWindTrue;
  ValuesChanged();
}

TNavDataState TNavDataImpl::GetState() const {
  TNavDataState State = FState;
  State.WindRelative = GetWindRelative();
  return State;
}

void TNavDataImpl::SetState(const TNavDataState& State) {
  const bool Ok = Finite(State.Velocity) && Finite(State.Current) && Finite(State.WindTrue) &&
                  std::isfinite(State.HeadingTrue) && std::isfinite(State.Run) && std::isfinite(State.CWD) &&
                  State.Velocity.Speed >= 0 && State.Current.Speed >= 0 && State.WindTrue.Speed >= 0 && State.Run >= 0;
  if (!Ok) return;
  FState = State;
  FState.Velocity.Direction = Reduce0(State.Velocity.Direction);
  FState.Current.Direction = Reduce0(State.Current.Direction);
  FState.WindTrue.Direction = Reduce0(State.WindTrue.Direction);
  FState.HeadingTrue = Reduce0(State.HeadingTrue);
  FState.CWD = std::clamp(State.CWD, 0.0, 1.0);
  // The relative wind follows from the true wind and the velocity; the stored one is not needed.
  FState.WindRelative = {};
  FKnown |= NavDataVelocity | NavDataCurrent | NavDataWindTrue | NavDataHeading;
  ValuesChanged();
}

bool TNavBoat::OpenCommunication(bool Simulation) {
  if (Simulation && !FPosition) return false;
  if (FCommState != NavCommClosed) CloseCommunication();
  FSimulation = Simulation;
  FCommState = NavCommActive;
  FSecondsSinceFix = 0;
  FSincePersist = 0;
  FLastTick = 0;
  FPending |= NavChangeCommunication;
  if (Simulation) {
    FSimulator->Stop();
    FPositionValid = true;
    FFixWasLost = false;
    FDistanceFrom = FPosition;
  }
  // TODO(issue 8): open the device manager's ports here once its header is on main.
  if (FCallbacks.CommunicationOpened) FCallbacks.CommunicationOpened(FCallbacks.CommunicationOpenedData);
  return true;
}

void TNavBoat::CloseCommunication() {
  if (FCommState == NavCommClosed) return;
  FCommState = NavCommClosed;
  FSimulation = false;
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
  FPending |= NavChangePosition;
}

void TNavBoat::NewFix(const TGeoPoint& Position) {
  if (!std::isfinite(Position.Latitude) || !std::isfinite(Position.Longitude) ||
      std::abs(Position.Latitude) > Pi / 2)
    return;
  const bool Restored = FFixWasLost;
  if (!FPositionValid || !FPosition || !(*FPosition == Position)) FStateDirty = true;
  FPosition = Position;
  FPositionValid = true;
  FFixWasLost = false;
  FSecondsSinceFix = 0;
  FPending |= NavChangePosition | (Restored ? NavChangeFixRestored : 0u);
  CountDistance();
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
  if (!FPositionValid) return;
  FPositionValid = false;
  FFixWasLost = true;
  FPending |= NavChangePosition | NavChangeFixLost;
  FStateDirty = true;
}

void TNavBoat::ApplyWindReading(const TNavMsgWind& Wind) {
  if (!std::isfinite(Wind.AngleFrom) || !std::isfinite(Wind.Speed) || Wind.Speed < 0) return;
  TNavDataState& S = FData->FState;
  // Without a heading the bow is taken to point where the boat goes.
  const double Heading = (FData->FKnown & NavDataHeading) ? S.HeadingTrue : S.Velocity.Direction;
  const double From = Wind.FromNorth ? Wind.AngleFrom : Heading + Wind.AngleFrom;
  const TNavVector Moving{Wind.Speed, Reduce0(From + Pi)};
  S.WindTrue = Wind.Reference == TNavMsgWindReference::Relative ? FData->TrueOf(Moving) : Moving;
  FData->FKnown |= NavDataWindTrue;
}

void TNavBoat::NavMsgDataReceived(const TNavMsgReading& Reading) {
  if (FCommState == NavCommClosed || FSimulation) return;
  TNavDataState& S = FData->FState;
  uint32_t& K = FData->FKnown;
  // Receivers repeat themselves many times a second: only a real change is news.
  const TNavDataState OldState = S;
  const double OldDepth = FData->FDepth;
  const uint32_t OldKnown = K;
  if (Reading.MagneticVariation && std::isfinite(*Reading.MagneticVariation)) FVariation = *Reading.MagneticVariation;
  if (Reading.SOG && Reading.COG && std::isfinite(*Reading.SOG) && std::isfinite(*Reading.COG) && *Reading.SOG >= 0) {
    S.Velocity = {*Reading.SOG, Reduce0(*Reading.COG)};
    K |= NavDataVelocity;
  } else if (Reading.SOG && std::isfinite(*Reading.SOG) && *Reading.SOG >= 0) {
    S.Velocity.Speed = *Reading.SOG;
  }
  if (FInputA->IsEnabled()) {
    if (Reading.HeadingTrue && std::isfinite(*Reading.HeadingTrue)) {
      S.HeadingTrue = Reduce0(*Reading.HeadingTrue);
      K |= NavDataHeading;
    } else if (Reading.HeadingMagnetic && std::isfinite(*Reading.HeadingMagnetic) && FVariation) {
      S.HeadingTrue = Reduce0(*Reading.HeadingMagnetic + *FVariation);
      K |= NavDataHeading;
    }
    if (Reading.Depth && std::isfinite(*Reading.Depth) && *Reading.Depth >= 0) {
      FData->FDepth = *Reading.Depth;
      K |= NavDataDepth;
    }
    if (Reading.WaterSpeed && std::isfinite(*Reading.WaterSpeed) && *Reading.WaterSpeed >= 0) {
      S.Run = *Reading.WaterSpeed;
      K |= NavDataRun;
    }
  }
  if (Reading.Wind && FInputB->IsEnabled() && FInputModeWind == NavInputWindManual) ApplyWindReading(*Reading.Wind);
  if (!(S == OldState) || FData->FDepth != OldDepth || K != OldKnown) {
    FPending |= NavChangeValues;
    FStateDirty = true;
  }
  if (Reading.PositionLost)
    FixLost();
  else if (Reading.Position)
    NewFix(*Reading.Position);
  if (FCallbacks.DataReceived) FCallbacks.DataReceived(FCallbacks.DataReceivedData, Reading.Instrument);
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
    FData->FKnown |= NavDataWindTrue;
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

  TNavSimulatorBoat Boat{*FPosition, S.HeadingTrue, S.Velocity};
  // TODO(issue 8): with a router, the active point (and the leg's start) become the target.
  FSimulator->Step(Seconds, Boat, Current, Wind, S.ZeroDrift ? 0.0 : FSimulator->GetCWD(), std::nullopt);

  const bool Moved = !(Boat.Position == *FPosition);
  S.HeadingTrue = Boat.Heading;
  S.Velocity = Boat.GroundVelocity;
  S.Run = FSimulator->GetSpeed();
  S.Current = Current;
  S.WindTrue = Wind;
  S.CWD = FSimulator->GetCWD();
  FData->FDepth = FSimulator->GetDepth();
  FData->FKnown |= NavDataHeading | NavDataVelocity | NavDataRun | NavDataCurrent | NavDataWindTrue | NavDataDepth;
  FPending |= NavChangeValues;
  if (Moved) {
    FPosition = Boat.Position;
    FPositionValid = true;
    FPending |= NavChangePosition;
    FStateDirty = true;
    CountDistance();
  }
}

void TNavBoat::Update(const TNavTick& Tick, double TimeOffset, uint32_t& Changes) {
  const TDateTime Now = Tick.Time > 0 ? Tick.Time : SystemNow();
  double Seconds = FLastTick > 0 ? (Now - FLastTick) * SecondsPerDay : Tick.Interval;
  if (!std::isfinite(Seconds) || Seconds < 0) Seconds = 0;
  FNow = Now;
  FLastTick = Now;
  const TDateTime SampleTime = Now + (std::isfinite(TimeOffset) ? TimeOffset : 0.0) / SecondsPerDay;

  if (FCommState == NavCommActive && FSimulation && FPosition) {
    Simulate(std::min(Seconds, MaxSimulationStep), SampleTime);
  } else {
    if (FCommState == NavCommActive) {
      FSecondsSinceFix += Seconds;
      if (FPositionValid && FSecondsSinceFix > NavBoatFixTimeout) FixLost();
    }
    UpdateCurrent(SampleTime);
    UpdateGRIBWind(SampleTime);
  }

  uint32_t C = FPending;
  FPending = 0;
  if (FCommState == NavCommActive) {
    FSincePersist += Seconds;
    if ((FStateDirty || FDistanceDirty) && FSincePersist >= NavBoatPersistInterval) {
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
}

void TNavBoat::GetLogData(TNavLogData& Data) const {
  Data = {};
  Data.Time = FNow > 0 ? FNow : SystemNow();
  const TNavDataState& S = FData->FState;
  if (IsPositionValid()) Data.Position = FPosition;
  if (HasData(NavDataVelocity)) {
    Data.SOG = S.Velocity.Speed;
    Data.COG = S.Velocity.Direction;
  }
  if (HasData(NavDataHeading)) Data.HeadingTrue = S.HeadingTrue;
  if (HasData(NavDataDepth)) Data.Depth = FData->FDepth;
  Data.DOG = FDOG;
  if (HasData(NavDataWindTrue)) {
    Data.WindAbsSpeed = S.WindTrue.Speed;
    Data.WindAbsDir = Reduce0(S.WindTrue.Direction + Pi);
    const TNavVector Relative = FData->GetWindRelative();
    const double Heading = HasData(NavDataHeading) ? S.HeadingTrue : S.Velocity.Direction;
    Data.WindRelSpeed = Relative.Speed;
    Data.WindRelDir = Reduce0(Relative.Direction - Heading + Pi);
  }
}

bool TNavBoat::GetAnchorDistance(double& Distance) const {
  if (!IsPositionValid()) return false;
  const double D = DistAlongGreatCircle(FAnchor, *FPosition);
  if (!std::isfinite(D)) return false;
  Distance = D;
  return true;
}

}  // namespace

INavBoat* NavBoatCreate(IWaypointManager* WaypointManager, INavMsgDeviceManager* DeviceManager,
                        INavRoutePlannerManager* RoutePlannerManager, IGRIBManager* GRIBManager, IKvObject* Reserved,
                        int32_t Options, uint8_t Kind, const TNavBoatCallbacks& Callbacks) {
  // The waypoint and route planner managers serve route following, which arrives with the route
  // engine; Reserved, Options and Kind carry nothing for this engine.
  (void)WaypointManager;
  (void)RoutePlannerManager;
  (void)Reserved;
  (void)Options;
  (void)Kind;
  // TODO(issue 8): register the boat as DeviceManager's data listener once its header is on main.
  (void)DeviceManager;
  return new TNavBoat(GRIBManager, Callbacks);
}
