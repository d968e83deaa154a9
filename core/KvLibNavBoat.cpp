/*
 * Creates the engine boat and moves the stored boat record into and out of it. ApplyBoatState
 * writes the position through the boat, and the vectors, heading, run and tacks through its
 * navigation data. GetBoatState reads the same places back, plus the zero flags, enabled devices
 * and input modes.
 */
#include "KvLibNavBoat.h"

TKvPtr<INavBoat> CreateNavBoat(IWaypointManager* WaypointManager, INavMsgDeviceManager* DeviceManager,
                               INavRoutePlannerManager* RoutePlannerManager, IGRIBManager* GRIBManager,
                               IKvObject* Reserved, int32_t Options, int32_t Kind, const TNavBoatCallbacks& Callbacks) {
  // The cast keeps only the low byte of Kind, so 257 reaches the engine as 1.
  return TKvPtr<INavBoat>(NavBoatCreate(WaypointManager, DeviceManager, RoutePlannerManager, GRIBManager, Reserved,
                                        Options, static_cast<uint8_t>(Kind), Callbacks));
}

void ApplyBoatState(INavBoat* Boat, const TBoatState& State) {
  // Without a stored position the boat keeps the position it already has.
  if (State.HasPosition) Boat->SetPosition(State.Lat, State.Long);
  INavData* Data = Boat->GetNavData();
  // Reads the current state first and overwrites only the record's fields, so every other field of
  // TNavDataState goes back to the engine unchanged.
  TNavDataState S = Data->GetState();
  S.Velocity = {State.VAbsL, State.VAbsA};
  S.Current = {State.CurrentL, State.CurrentA};
  S.WindTrue = {State.WindAbsL, State.WindAbsA};
  S.WindRelative = {State.WindRelHDGL, State.WindRelHDGA};
  S.HeadingTrue = State.HDGTrue;
  S.Run = State.Run;
  S.CWD = State.CWD;
  Data->SetState(S);
  Data->SetTackPort({State.TackRadiusP, State.TackAngleP});
  Data->SetTackStarboard({State.TackRadiusS, State.TackAngleS});
  Boat->SetInputModeCurrent(State.InputModeCurrent);
  Boat->SetInputModeWind(State.InputModeWind);
}

TBoatState GetBoatState(const INavBoat* Boat) {
  TBoatState State;
  TGeoPoint Position;
  State.HasPosition = Boat->GetPosition(Position);
  // Lat and Long keep their default values when the boat reports no position.
  if (State.HasPosition) {
    State.Lat = Position.Latitude;
    State.Long = Position.Longitude;
  }
  const INavData* Data = Boat->GetNavData();
  const TNavDataState S = Data->GetState();
  State.VAbsL = S.Velocity.Speed;
  State.VAbsA = S.Velocity.Direction;
  State.CurrentL = S.Current.Speed;
  State.CurrentA = S.Current.Direction;
  State.WindAbsL = S.WindTrue.Speed;
  State.WindAbsA = S.WindTrue.Direction;
  State.WindRelHDGL = S.WindRelative.Speed;
  State.WindRelHDGA = S.WindRelative.Direction;
  State.HDGTrue = S.HeadingTrue;
  State.Run = S.Run;
  State.CWD = S.CWD;
  const TNavTack Port = Data->GetTackPort();
  const TNavTack Starboard = Data->GetTackStarboard();
  State.TackRadiusP = Port.Radius;
  State.TackAngleP = Port.Angle;
  State.TackRadiusS = Starboard.Radius;
  State.TackAngleS = Starboard.Angle;
  State.ZeroCurrent = S.ZeroCurrent;
  State.ZeroDrift = S.ZeroDrift;
  State.EnabledDevices = S.EnabledDevices;
  State.InputModeCurrent = Boat->GetInputModeCurrent();
  State.InputModeWind = Boat->GetInputModeWind();
  return State;
}
