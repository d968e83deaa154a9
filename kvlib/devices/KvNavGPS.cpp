#include "KvNavGPS.h"

#include "KvNMEA.h"
#include "KvNavMsgDeviceTables.h"
#include "KvNavMsgInternal.h"
#include "KvNavMsgSettings.h"

#include <kvlib/base/KvGPSClock.h>
#include <kvlib/base/KvInternal.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/sound/KvSound.h>

#include <QString>

#include <cmath>
#include <numbers>

namespace {

constexpr double EarthRadius = 6371008.8;
// Share of a new value in the smoothed one: speed and course follow within a few fixes; the
// position only trims the jitter of single fixes.
constexpr double SpeedCourseWeight = 0.4;
constexpr double PositionWeight = 0.5;
// A step larger than this is a real move (or a new fix after a gap), never smoothed.
constexpr double PositionJump = 50;

class TNavGPS final : public TNavMsgGPSBase {
 public:
  explicit TNavGPS(TNavMsgManagerBase* Manager) : FManager(Manager) {
    FName.Assign("GPS receiver");
    if (FManager) FManager->AttachGPS(this);
  }
  ~TNavGPS() override {
    if (FManager) FManager->DetachGPS(this);
  }

  int32_t GetType() const override { return NavMsgGPS; }
  const KvString* GetName() const override { return &FName; }
  void SetName(KvStrView Name) override { FName.Assign(Name.View()); }
  int32_t GetProtocol() const override { return FProtocol; }
  INavMsgDevice* GetDevice() const override { return FPort; }
  double GetTimeout() const override { return FTimeout; }
  bool IsEnabled() const override { return FEnabled; }

  int32_t GetBrand() const override { return FBrand; }
  int32_t GetModel() const override { return FModel; }
  void SelectModel(int32_t Brand, int32_t Model, IKvError*& Error) override {
    if (Model < 0 || Model >= NavMsgGetDeviceModelCount(Brand))
      return KvSetError(Error, QStringLiteral("No receiver model %1 of brand %2").arg(Model).arg(Brand));
    FBrand = Brand;
    FModel = Model;
  }
  void SetProtocol(int32_t Protocol, IKvError*& Error) override {
    if (Protocol != NavMsgProtocolGarmin && Protocol != NavMsgProtocolNMEA)
      return KvSetError(Error, QStringLiteral("No protocol %1").arg(Protocol));
    if (FPort && !FPort->SupportsProtocol(Protocol))
      return KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorProtocol)));
    FProtocol = Protocol;
  }
  INavMsgDevice* GetPort() const override { return FPort; }
  void SetPort(INavMsgDevice* Port, IKvError*& Error) override {
    if (IsCommunicating())
      return KvSetError(Error, QStringLiteral("The receiver's port cannot change while communicating"));
    if (Port && !Port->SupportsProtocol(FProtocol))
      return KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorProtocol)));
    FPort = Port;
  }
  void SetEnabled(bool Enabled) override { FEnabled = Enabled; }
  void SetTimeout(double Seconds, IKvError*& Error) override {
    if (!(Seconds >= 1 && Seconds <= 3600))
      return KvSetError(Error, QStringLiteral("Timeout %1 s not in [1, 3600]").arg(Seconds));
    FTimeout = Seconds;
  }
  bool IsCommunicating() const override {
    return FManager && FManager->IsCommunicating() &&
           (FManager->IsSimulation() || (FPort && FPort->IsActive()));
  }

  bool GetFilter() const override { return FPositionFilter || FSpeedCourseFilter; }
  bool GetPositionFilter() const override { return FPositionFilter; }
  bool GetSpeedCourseFilter() const override { return FSpeedCourseFilter; }
  void SetPositionFilter(bool Filter) override {
    FPositionFilter = Filter;
    FSmoothPosition.reset();
  }
  void SetSpeedCourseFilter(bool Filter) override {
    FSpeedCourseFilter = Filter;
    FSmoothNorth.reset();
  }

  bool HasFix(int32_t& FixKind) const override {
    FixKind = 0;
    if (!IsCommunicating() || !FFixKind || FLost) return false;
    FixKind = *FFixKind;
    return FixKind > 0;
  }
  bool GetSatellitesInUse(int32_t& Count) const override { return Give(FInUse, Count); }
  bool GetSatellitesInView(int32_t& Count) const override { return Give(FInView, Count); }
  bool GetHDOP(double& HDOP) const override { return Give(FHDOP, HDOP); }
  bool IsLost() const override { return FLost; }

  void SetSoundLost(ISound* Sound) override { FSoundLost = Sound; }
  void SetSoundRestored(ISound* Sound) override { FSoundRestored = Sound; }
  void SetOnLost(TNavGPSNotify Handler, void* Data) override {
    FOnLost = Handler;
    FOnLostData = Data;
  }
  void SetOnRestored(TNavGPSNotify Handler, void* Data) override {
    FOnRestored = Handler;
    FOnRestoredData = Data;
  }

  void SaveSettings(INavMsgGPSSettings* S) const override {
    IKvError* Error = nullptr;  // the receiver holds only values the settings accept
    S->SetName(FName.View());
    S->SelectModel(FBrand, FModel, Error);
    S->SetProtocol(FProtocol, Error);
    S->SetEnabled(FEnabled);
    S->SetPortName(FPort ? FPort->GetPortName()->View() : std::string_view());
    S->SetFilter(GetFilter());
    S->SetTimeout(FTimeout, Error);
  }
  void LoadSettings(const INavMsgGPSSettings* S, IKvError*& Error) override {
    if (IsCommunicating())
      return KvSetError(Error, QStringLiteral("The receiver's settings cannot change while communicating"));
    FName.Assign(S->GetName()->View());
    FBrand = S->GetBrand();
    FModel = S->GetModel();
    FProtocol = S->GetProtocol();
    FEnabled = S->GetEnabled();
    FPositionFilter = FSpeedCourseFilter = S->GetFilter();
    FTimeout = S->GetTimeout();
    FPort = FManager ? FManager->FindOrAddPort(KvToQString(*S->GetPortName())) : nullptr;
  }

  void ReadingReceived(TNavMsgReading& R) override {
    if (R.SatellitesInUse) FInUse = *R.SatellitesInUse;
    if (R.SatellitesInView) FInView = *R.SatellitesInView;
    // A receiver in its simulator mode (GGA quality 8) may still say status V in RMC and GLL
    // without naming the simulator: that is its simulator's fix, not a loss. Real data ends it.
    if (R.Simulated) {
      FSimulator = true;
    } else if (FSimulator && R.PositionLost && R.FixQuality.value_or(0) == 0 && !IsQualitySentence(R)) {
      R.PositionLost = false;
      R.FixQuality.reset();
    } else if (R.Position || (R.FixQuality && IsQualitySentence(R))) {
      FSimulator = false;
    }
    // Speed and course are a fix's: while the last fix sentence says there is none, whatever
    // sentence still carries them (a VTG of mode A, the speed field of an RMC of status V) gives
    // no measurement, and would seed the smoothing of the fix found again.
    if (R.PositionLost)
      FNoFix = true;
    else if (R.Position)
      FNoFix = false;
    if (FNoFix) {
      R.SOG.reset();
      R.COG.reset();
    }
    // The precision of a fix: none without one. A sentence that says it has no fix (GSA fix type
    // 1 of a system not used, GGA quality 0 with the dilution of satellites it does not use)
    // gives no precision; a lost fix ends the last one's at once.
    if (R.PositionLost)
      FHDOP.reset();
    else if (R.HDOP && R.FixQuality.value_or(1) != 0)
      FHDOP = *R.HDOP;
    if (FSimulator) {
      // Shown as the simulator's fix; it neither loses nor restores a real one, nor sets the clock.
      FFixKind = 4;
      if (R.Position) FFixSinceCheck = true;
      return;
    }
    if (R.FixQuality) FFixKind = *R.FixQuality;
    // A receiver that sends no fix kind (RMC or GLL only) has a plain fix while it gives positions.
    if (R.Position && !R.FixQuality && (!FFixKind || *FFixKind == 0 || *FFixKind == 4)) FFixKind = 1;
    if (R.UTCTime && !R.PositionLost) NavMsgGetGPSClock()->SetGPSTime(*R.UTCTime);
    if (R.PositionLost) {
      // The fix found again starts its own smoothing, not one of the speed from before the loss.
      FSmoothPosition.reset();
      FSmoothNorth.reset();
      if (FHadFix && !FLost) Lose();
    }
    if (R.Position) {
      FFixSinceCheck = true;
      FHadFix = true;
      if (FLost) Restore();
      if (FPositionFilter && !Simulating()) FilterPosition(*R.Position);
    }
    if (R.SOG && R.COG && FSpeedCourseFilter && !Simulating()) FilterSpeedCourse(*R.SOG, *R.COG);
  }

  void CheckTimeout(double TickTime) override {
    if (FFixSinceCheck) {
      FFixSinceCheck = false;
      FLastFix = TickTime;
      return;
    }
    if (FHadFix && !FLost && FLastFix >= 0 && TickTime - FLastFix >= FTimeout) {
      // Silent: what it last said of its satellites and precision is no longer so.
      FInUse.reset();
      FInView.reset();
      FHDOP.reset();
      Lose();
    }
  }

  void ManagerGone() override {
    FManager = nullptr;
    FPort = nullptr;
  }

  void CommunicationChanged(bool) override {
    FFixKind.reset();
    FInUse.reset();
    FInView.reset();
    FHDOP.reset();
    FSmoothPosition.reset();
    FSmoothNorth.reset();
    FHadFix = FLost = FFixSinceCheck = FSimulator = FNoFix = false;
    FLastFix = -1;
  }

 private:
  bool Simulating() const { return FManager && FManager->IsSimulation(); }
  // GGA and GNS state the fix's quality for every constellation; RMC and GLL only a status.
  static bool IsQualitySentence(const TNavMsgReading& R) {
    const std::string_view S(R.Sentence);
    return S == "GGA" || S == "GNS";
  }

  template <class T>
  bool Give(const std::optional<T>& Value, T& Out) const {
    if (!IsCommunicating() || !Value) return false;
    Out = *Value;
    return true;
  }

  void Lose() {
    FLost = true;
    FFixKind = 0;
    if (FSoundLost) FSoundLost->Play();
    if (FOnLost) FOnLost(FOnLostData, this);
  }
  void Restore() {
    FLost = false;
    if (FSoundRestored) FSoundRestored->Play();
    if (FOnRestored) FOnRestored(FOnRestoredData, this);
  }

  void FilterPosition(TGeoPoint& P) {
    if (FSmoothPosition) {
      // Small steps only, so a flat local approximation is exact enough.
      const double North = (P.Latitude - FSmoothPosition->Latitude) * EarthRadius;
      const double East = (P.Longitude - FSmoothPosition->Longitude) * EarthRadius * std::cos(P.Latitude);
      const bool CrossesDateLine = std::fabs(P.Longitude - FSmoothPosition->Longitude) > std::numbers::pi;
      if (!CrossesDateLine && std::hypot(North, East) < PositionJump) {
        P.Latitude = FSmoothPosition->Latitude + PositionWeight * (P.Latitude - FSmoothPosition->Latitude);
        P.Longitude = FSmoothPosition->Longitude + PositionWeight * (P.Longitude - FSmoothPosition->Longitude);
      }
    }
    FSmoothPosition = P;
  }
  // Smoothed as a velocity vector, so that courses around north average correctly.
  void FilterSpeedCourse(double& SOG, double& COG) {
    const double North = SOG * std::cos(COG);
    const double East = SOG * std::sin(COG);
    if (FSmoothNorth) {
      FSmoothNorth = *FSmoothNorth + SpeedCourseWeight * (North - *FSmoothNorth);
      FSmoothEast += SpeedCourseWeight * (East - FSmoothEast);
    } else {
      FSmoothNorth = North;
      FSmoothEast = East;
    }
    SOG = std::hypot(*FSmoothNorth, FSmoothEast);
    // Standing still: keep the last course the receiver gave rather than an angle of noise.
    if (SOG > 1e-6) COG = ReduceAngle0D(std::atan2(FSmoothEast, *FSmoothNorth));
  }

  TNavMsgManagerBase* FManager;
  KvString FName;
  int32_t FBrand = 1;
  int32_t FModel = 0;
  int32_t FProtocol = NavMsgProtocolNMEA;
  INavMsgDevice* FPort = nullptr;
  bool FEnabled = true;
  double FTimeout = 10;
  bool FPositionFilter = true;
  bool FSpeedCourseFilter = true;

  std::optional<int32_t> FFixKind;
  // The receiver runs its own simulator: its data is shown as such and never taken for a fix.
  bool FSimulator = false;
  // The last fix sentence (RMC, GGA, GNS, GLL) said the receiver has no fix.
  bool FNoFix = false;
  std::optional<int32_t> FInUse;
  std::optional<int32_t> FInView;
  std::optional<double> FHDOP;
  bool FHadFix = false;
  bool FLost = false;
  bool FFixSinceCheck = false;
  double FLastFix = -1;
  std::optional<TGeoPoint> FSmoothPosition;
  std::optional<double> FSmoothNorth;
  double FSmoothEast = 0;

  ISound* FSoundLost = nullptr;
  ISound* FSoundRestored = nullptr;
  TNavGPSNotify FOnLost = nullptr;
  void* FOnLostData = nullptr;
  TNavGPSNotify FOnRestored = nullptr;
  void* FOnRestoredData = nullptr;
};

}  // namespace

INavGPS* NavGPSCreate(INavMsgDeviceManager* Manager) {
  return new TNavGPS(dynamic_cast<TNavMsgManagerBase*>(Manager));
}
