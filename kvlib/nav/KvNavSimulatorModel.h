#pragma once
// The boat simulator's model (INavSimulator, KvNavBoat.h): settings from the simulator panel and
// the step that moves a boat over the WGS 84 ellipsoid. Owned by the boat, UI thread.

#include "KvNavBoat.h"

#include <optional>

// Where the simulator steers itself with AutoRoute: the active point, and the point the leg
// starts from when there is one (precision steering holds the leg's line).
struct TNavSimulatorTarget {
  TGeoPoint Point;
  std::optional<TGeoPoint> LegStart;
};

// The boat's kinematic state that one step advances.
struct TNavSimulatorBoat {
  TGeoPoint Position;
  double Heading = 0;
  TNavVector GroundVelocity;
};

class TNavSimulatorModel final : public INavSimulator {
 public:
  void SetThrottle(double Throttle) override;
  double GetThrottle() const override { return FThrottle; }
  void SetRudder(double Rudder) override;
  double GetRudder() const override { return FRudder; }
  void SetMaxSpeed(double Speed) override;
  double GetMaxSpeed() const override { return FMaxSpeed; }
  void SetMinRadius(double Radius) override;
  double GetMinRadius() const override { return FMinRadius; }
  void SetDepth(double Depth) override;
  double GetDepth() const override { return FDepth; }
  void SetCurrent(const TNavVector& Current) override;
  TNavVector GetCurrent() const override { return FCurrent; }
  void SetWind(const TNavVector& Wind) override;
  TNavVector GetWind() const override { return FWind; }
  void SetCWD(double CWD) override;
  double GetCWD() const override { return FCWD; }
  double GetSpeed() const override { return FSpeed; }
  void SetAutoRoute(bool AutoRoute) override { FAutoRoute = AutoRoute; }
  bool GetAutoRoute() const override { return FAutoRoute; }
  void SetPrecisionSteering(bool Precision) override { FPrecision = Precision; }
  bool GetPrecisionSteering() const override { return FPrecision; }
  // Nothing in the model depends on the receiver's configuration.
  void SetOptionWord(uint16_t) override {}
  void SetOptionFlag(int32_t) override {}
  void SetOptionRecordA(const void*, int32_t) override {}
  void SetOptionRecordB(const void*, int32_t) override {}
  void SetOptionRecordC(const void*, int32_t) override {}
  void SetOptionRecordD(const void*, int32_t) override {}
  void SetOptionRecordE(const void*, int32_t) override {}
  void SetOptionRecordF(const void*, int32_t) override {}
  void SetOptionRecordG(const void*, int32_t) override {}

  // Speed through the water back to rest (a new simulation starts from standstill).
  void Stop() { FSpeed = 0; }
  // Advances Boat by Seconds (> 0) with the given current, true wind and leeway coefficient (the
  // simulator's own or GRIB's, as the boat decides); Target steers when AutoRoute is on.
  void Step(double Seconds, TNavSimulatorBoat& Boat, const TNavVector& Current, const TNavVector& Wind, double CWD,
            const std::optional<TNavSimulatorTarget>& Target);

 private:
  double SteeringRudder(const TNavSimulatorBoat& Boat, const TNavSimulatorTarget& Target) const;

  double FThrottle = 0;
  double FRudder = 0;
  double FMaxSpeed = 10.0;
  double FMinRadius = 10.0;
  double FDepth = 1000.0;
  TNavVector FCurrent;
  TNavVector FWind;
  double FCWD = 0;
  double FSpeed = 0;
  bool FAutoRoute = false;
  bool FPrecision = false;
};
