// The chart view's display settings: read once at start, written at once by every setter, in the
// settings section named after the frame.

#include "FraViewer.h"

#include "KvNavViewerControl.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibBinding.h>
#include <core/KvMath.h>
#include <kvlib/base/KvError.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QAction>
#include <QDebug>
#include <QToolBar>

#include <span>

namespace {

// Passed as the root argument to every read, write and update of the store in this file.
constexpr int Root = 1;

// One bit of a flag word and the Boolean value that stores it.
struct TFlagValue {
  // The mask of one flag; a word's bits with no entry in a table are never stored.
  uint32_t Bit;
  // The Boolean's name in the frame's section.
  const char* Name;
};

// SetAISFlags writes all six; LoadSettings reads none of them and passes 0, so each start stores
// every one as false.
constexpr TFlagValue AISValues[] = {{0x01, "AISShowTargets"},        {0x02, "AISShowNameLabels"},
                                    {0x04, "AISShowCPATCPALabels"},  {0x08, "AISShowScaledOutlines"},
                                    {0x10, "AISHideOwnVessel"},      {0x20, "AISFilterRNGMax"}};
// In the order they are written.
constexpr TFlagValue GPSValues[] = {{NavGPSIMOCircles, "GPSIMOCircles"},
                                    {NavGPSScaledOutline, "GPSScaledOutlines"},
                                    {NavGPSVectors, "GPSVectors"},
                                    {NavGPSWindVectors, "GPSVectorsWind"},
                                    {NavGPSLaylines, "GPSVectorsLaylines"},
                                    {NavGPSWindVane, "GPSVectorsRelWindAsVane"},
                                    {NavGPSPredictedTrack, "GPSPredictedTrack"},
                                    {NavGPSDistanceCircles, "GPSDistanceCircles"},
                                    {NavGPSAISRing, "GPSAISCPARangeCircle"},
                                    {NavGPSCurrentVectors, "GPSVectorsCurrent"}};
// Named so that LoadSettings can leave exactly this bit off while reading the other GRIB values.
constexpr uint32_t GRIBParamCurrent = 0x02;
constexpr TFlagValue GRIBValues[] = {{0x01, "GRIBShow"},          {GRIBParamCurrent, "GRIBShowParamCurrent"},
                                     {0x04, "GRIBShowParamPrecipitation"}, {0x08, "GRIBShowParamPressure"},
                                     {0x10, "GRIBShowParamWind"}, {0x20, "GRIBShowSpeedLabels"}};
// 0x10 is written but LoadSettings does not read it, so relative time starts off and is stored
// false at each start.
constexpr TFlagValue RouteValues[] = {{0x01, "RTECommonRoutes"},
                                      {0x02, "RTECommonNameLabels"},
                                      {0x04, "RTECommonPointNameLabels"},
                                      {0x08, "RTECommonTotalDistanceLabels"},
                                      {0x10, "RTECommonTimeRelative"}};
// Leg information first; bit 5 has no value of its own.
constexpr TFlagValue RouteExtraValues[] = {{0x008, "RTEExtraLegInfo"},      {0x001, "RTEExtraTimeLabels"},
                                           {0x002, "RTEExtraVectors"},      {0x004, "RTEExtraVectorLabels"},
                                           {0x080, "RTEExtraDepths"},       {0x100, "RTEExtraDepthLabels"}};
// Like AIS, tide starts at 0 at each start, so all six are written false then.
constexpr TFlagValue TideValues[] = {{0x01, "TideShow"},          {0x02, "TideShowZeelvak"},
                                     {0x04, "TideShowZeelvakLabels"}, {0x08, "TideShowStations"},
                                     {0x10, "TideShowStationsLabels"}, {0x20, "TideShowStationsHeights"}};
constexpr TFlagValue WaypointValues[] = {{NavWaypointShow, "WPTShowWaypoints"}, {NavWaypointNames, "WPTShowNameLabels"}};

// Leg information on the visible routes and on the active route.
constexpr uint32_t RouteExtraLegInfoOnLoad = 40;

// The cursor scale's range; ClampCursorScale keeps a stored value in it.
constexpr float CursorScaleMin = 0.8f;
constexpr float CursorScaleMax = 2.0f;
// Chart visibility runs 0..10; 10 gives the fade colour alpha 255.
constexpr int32_t ChartVisibilityMax = 10;

// Asks for the store at each call rather than holding it.
IAppRegistry* Reg() { return GetAppReg(); }
QString N(const char* Name) { return QString::fromLatin1(Name); }

// Each reader gets one value of section Key under Root, with the caller's default.
bool RdBool(const QString& Key, const char* Name, bool Default) {
  return AppRegReadBoolDef(Reg(), Root, Key, N(Name), Default);
}
int32_t RdInt(const QString& Key, const char* Name, int32_t Default) {
  return AppRegReadIntegerDef(Reg(), Root, Key, N(Name), Default);
}
float RdSingle(const QString& Key, const char* Name, float Default) {
  return AppRegReadSingleDef(Reg(), Root, Key, N(Name), Default);
}
double RdDouble(const QString& Key, const char* Name, double Default) {
  return AppRegReadFloatDef(Reg(), Root, Key, N(Name), Default);
}

// A failed write is logged and goes no further: the view keeps working with its value.
template <class Writer, class T>
void Wr(Writer AppRegWrite, const QString& Key, const char* Name, const T& Value) {
  // Set by the writer only when the write fails; checked right after.
  IKvError* E = nullptr;
  AppRegWrite(Reg(), Root, Key, N(Name), Value, E);
  // The message names the value as Key\Name, the path it has in the store.
  if (E) qWarning().noquote() << "Setting" << Key + u'\\' + N(Name) << "not written:" << KvErrorToStr(E);
}
void WrBool(const QString& Key, const char* Name, bool Value) { Wr(&AppRegWriteBool, Key, Name, Value); }
void WrInt(const QString& Key, const char* Name, int32_t Value) { Wr(&AppRegWriteInteger, Key, Name, Value); }
void WrSingle(const QString& Key, const char* Name, float Value) { Wr(&AppRegWriteSingle, Key, Name, Value); }
void WrDouble(const QString& Key, const char* Name, double Value) { Wr(&AppRegWriteFloat, Key, Name, Value); }

// Each table entry becomes one Boolean. Example with RouteValues and Flags 0x05: RTECommonRoutes
// and RTECommonPointNameLabels are written true, the other three false.
void WriteFlags(const QString& Key, std::span<const TFlagValue> Values, uint32_t Flags) {
  for (const TFlagValue& V : Values) WrBool(Key, V.Name, (Flags & V.Bit) != 0);
}

// The writes of one call as one transaction of the store: a start rewrites the whole section,
// and a view's calibration is many values that belong together.
class TWriteGroup {
 public:
  // A failed BeginUpdate is only logged; the writes still go ahead one by one.
  TWriteGroup() {
    IKvError* E = nullptr;
    Reg()->BeginUpdate(E);
    if (E) qWarning().noquote() << "Settings store busy:" << KvErrorToStr(E);
  }
  // Runs at the end of the scope that made the group, so every write of that call is inside it;
  // EndUpdate is called even when BeginUpdate failed.
  ~TWriteGroup() {
    IKvError* E = nullptr;
    Reg()->EndUpdate(E);
    if (E) qWarning().noquote() << "View settings not written:" << KvErrorToStr(E);
  }
  // Not copyable, so one group gives one BeginUpdate and one EndUpdate.
  TWriteGroup(const TWriteGroup&) = delete;
  TWriteGroup& operator=(const TWriteGroup&) = delete;
};

// Examples: 2.5 gives 2.0, 0.5 gives 0.8, 1.2 stays 1.2; NaN fails the first test and gives 0.8.
float ClampCursorScale(double Value) {
  // Written so that a value that is no number takes the smallest scale.
  if (!(Value >= CursorScaleMin)) return CursorScaleMin;
  return Value > CursorScaleMax ? CursorScaleMax : static_cast<float>(Value);
}

}  // namespace

// Each setter called here writes its value back. Values the read leaves out, such as four GPS bits
// or AIS and tide, are stored as off. So the section holds the full current state after a start.
void TFrameViewer::LoadSettings(bool DefaultVectors) {
  const QString Key = Name();
  // Holds every write of the setters below in one update, which ends when LoadSettings returns.
  const TWriteGroup Group;

  {
    // The scale object lives only in this block; SetScaleInfo applies it and writes its values
    // before the block ends.
    const TKvPtr<INavScaleInfo> Info(NavScaleInfoCreate());
    Info->SetDepthScale(RdSingle(Key, "ScaleDepth", 25.0f));
    // Other modes leave the new object's own.
    if (const int32_t Mode = RdInt(Key, "ScaleMode", 0); Mode == 0 || Mode == 1) Info->SetMode(Mode);
    // The default pixel scale is one third of a knot converted to metres per second.
    Info->SetPixelScale(RdSingle(Key, "ScalePixV", static_cast<float>(UnitConvert(1.0 / 3, UnitKnot, UnitMetresPerSecond))));
    Info->SetCurrent10x(RdBool(Key, "ScaleCurrent10x", true));
    Info->SetTimeCount(RdInt(Key, "ScaleTimeCount", 5));
    Info->SetTimeLength(RdInt(Key, "ScaleTimeLen", 120));
    SetScaleInfo(*Info);
  }

  // AIS display starts off at every start, whatever is stored.
  SetAISFlags(0);

  // Starts with NavGPSShow; SetGPSFlags forces it anyway, and GPSValues never stores it.
  uint32_t GPS = NavGPSShow;
  const struct {
    uint32_t Bit;
    const char* Name;
    bool Default;
  } GPSRead[] = {{NavGPSIMOCircles, "GPSIMOCircles", true},     {NavGPSScaledOutline, "GPSScaledOutlines", false},
                 {NavGPSVectors, "GPSVectors", DefaultVectors}, {NavGPSWindVectors, "GPSVectorsWind", false},
                 {NavGPSLaylines, "GPSVectorsLaylines", false}, {NavGPSWindVane, "GPSVectorsRelWindAsVane", false}};
  // Only these six GPS bits are read. Predicted track, distance circles, the AIS ring and current
  // vectors start off. SetGPSFlags then writes them as false.
  for (const auto& R : GPSRead)
    if (RdBool(Key, R.Name, R.Default)) GPS |= R.Bit;
  SetGPSFlags(GPS);

  // Current is off at every start.
  uint32_t GRIB = 0;
  for (const TFlagValue& V : GRIBValues)
    if (V.Bit != GRIBParamCurrent && RdBool(Key, V.Name, true)) GRIB |= V.Bit;
  // Default isobar interval 500 Pa.
  SetGRIBIsobarInterval(RdInt(Key, "GRIBIsobarInterval", 500));
  SetGRIBFlags(GRIB);

  uint32_t Routes = 0;
  if (RdBool(Key, "RTECommonRoutes", true)) Routes |= 0x01;
  if (RdBool(Key, "RTECommonNameLabels", true)) Routes |= 0x02;
  if (RdBool(Key, "RTECommonPointNameLabels", true)) Routes |= 0x04;
  if (RdBool(Key, "RTECommonTotalDistanceLabels", false)) Routes |= 0x08;
  SetRouteFlags(Routes);
  // The single stored Boolean turns on both leg-information bits of RouteExtraLegInfoOnLoad.
  SetRouteExtraFlags(RdBool(Key, "RTEExtraLegInfo", false) ? RouteExtraLegInfoOnLoad : 0);

  SetTideFlags(0);

  uint32_t Waypoints = 0;
  if (RdBool(Key, "WPTShowWaypoints", true)) Waypoints |= NavWaypointShow;
  if (RdBool(Key, "WPTShowNameLabels", false)) Waypoints |= NavWaypointNames;
  SetWaypointFlags(Waypoints);

  // Stored as a double. It is clamped to 0.8..2.0 and narrowed to float, then written back
  // clamped.
  SetCursorScale(ClampCursorScale(RdDouble(Key, "CursorScale", 1.0)));
  // Auto cursor always starts off, and false is written for it.
  SetAutoCursor(false);
  // Clamped to 0..10 inside the setter.
  SetChartVisibility(RdInt(Key, "ChartVisibility", 0));
  SetDistanceCirclesCount(RdInt(Key, "DistanceCirclesCount", 5));
  // Default one nautical mile, in metres.
  SetDistanceCircles(static_cast<float>(RdDouble(Key, "DistanceCircles", UnitConvert(1, UnitNauticalMile, UnitMetre))));

  SetHighlightChartAtMouse(RdBool(Key, "HighlightChartAtMouse", true));
  SetShowChartBounds(RdBool(Key, "ShowChartBounds", false));
  SetShowBearingLine(RdBool(Key, "ShowBearingLine", false));
  SetShowCompassNeedle(RdBool(Key, "ShowCompassNeedle", true));
  SetShowScaleBar(RdBool(Key, "ShowScaleBar", true));
  SetShowTrackActive(RdBool(Key, "ShowTrackActive", true));
  SetShowTrackNames(RdBool(Key, "ShowTrackNames", true));
  SetShowVisibleTracks(RdBool(Key, "ShowVisibleTracks", true));
  // Written even while the collapse panel is hidden and the toolbar is left as is.
  SetToolbarVisible(RdBool(Key, "ToolbarVisible", true));

  // SetTrackingMode may replace the stored mode with the viewer's current one before writing it
  // back.
  SetTrackingMode(ReadTrackingMode(Key));
  SetLockAt100(ReadTrackingZoom100(Key));

  // Defaults: a track point every 600 s, a track time interval of 3600 s.
  SetTrackPointInterval(RdInt(Key, "TrackPointInterval", 600));
  SetTrackTimeInterval(RdInt(Key, "TrackTimeInterval", 3600));
}

// Three outcomes: the stored view is applied; with no charts, nothing is done; otherwise the first
// chart is shown, centred on the boat when it has a position.
void TFrameViewer::LoadCalibration() {
  const TKvPtr<IGeodeticCalibration> Calibration(GeodeticCalibrationCreate());
  // The view comes back around the centre it was left at. The viewer may not have its final size
  // yet (the window system lays the window out when it likes): a view fitted to an early size
  // would put a centre off by half the difference, which the viewer then keeps, across resizes.
  // The stored view itself gives the engine its centre, scale and turn; the engine keeps the
  // centre whatever size comes later.
  if (ReadChartCalibrationAsStored(Name() + QStringLiteral("\\Calibration"), *Calibration)) {
    FViewer->SetCalibration(*Calibration);
    ShowChartInUse();
    return;
  }
  // With no chart the view is left as it is, and ShowChartInUse is not called either.
  if (FViewer->GetChartCount() <= 0) return;
  SelectFirstChart();
  TGeoPoint Position;
  // Without a boat or a position, the first chart keeps the placement SelectFirstChart gave it.
  if (FEnv.Boat && FEnv.Boat->GetPosition(Position))
    FViewer->SetPositionAtPixel(Position, *FViewer->GetViewCenterPixel());
  ShowChartInUse();
}

bool TFrameViewer::ChartsAwayAtThisStart() const {
  // No installed charts yet counts as no chart away.
  const TInstalledCharts* Charts = FEnv.InstalledCharts.get();
  if (!Charts) return false;
  for (int32_t I = 0; I < Charts->ProductCount(); ++I) {
    const TInstalledChart* C = Charts->GetProduct(I);
    // A product that cannot be opened now (not valid) still blocks the write when its kept use
    // mask has this view's bit.
    if (!C->IsValid() && (C->KeptUseMask & FViewerBit)) return true;
  }
  return false;
}

void TFrameViewer::ViewerUpdateCalibration(void* Data) {
  auto* Self = static_cast<TFrameViewer*>(Data);
  // A view empty only because its charts cannot be opened at this start is not a view the user
  // left: it shows north up what may be a turned view of a turned chart. The view stored stays,
  // for the start that opens the charts again, till the view shows a chart.
  if (Self->FViewer->GetChartCount() == 0 && Self->ChartsAwayAtThisStart()) return;
  // The calibration's many values go to the store as one update.
  const TWriteGroup Group;
  // The view as left, also when it shows no chart: the next start comes back to it.
  WriteChartCalibration(Self->Name() + QStringLiteral("\\Calibration"), Self->FViewer->GetViewCalibration());
}

// ---- Getters

uint32_t TFrameViewer::GetAISFlags() const { return FViewer->GetAISOptions(); }
// Callers always see NavGPSShow set, matching what SetGPSFlags gives the viewer.
uint32_t TFrameViewer::GetGPSFlags() const { return FViewer->GetGPSOptions() | NavGPSShow; }
uint32_t TFrameViewer::GetGRIBFlags() const { return FViewer->GetGRIBOptions(); }
int32_t TFrameViewer::GetGRIBIsobarInterval() const { return FViewer->GetGRIBIsobarInterval(); }
uint32_t TFrameViewer::GetRouteFlags() const { return FViewer->GetRouteOptions(); }
uint32_t TFrameViewer::GetRouteExtraFlags() const { return FViewer->GetRouteExtraOptions(); }
uint32_t TFrameViewer::GetTideFlags() const { return FViewer->GetTideOptions(); }
uint32_t TFrameViewer::GetWaypointFlags() const { return FViewer->GetWaypointOptions(); }
double TFrameViewer::GetCursorScale() const { return FViewer->GetCursorScale(); }
float TFrameViewer::GetDistanceCircles() const { return FViewer->GetDistanceCircles(); }
int32_t TFrameViewer::GetDistanceCirclesCount() const { return FViewer->GetDistanceCirclesCount(); }
bool TFrameViewer::GetHighlightChartAtMouse() const { return FViewer->GetHighlightChartAtMouse(); }
bool TFrameViewer::GetShowChartBounds() const { return FViewer->GetShowChartBounds(); }
bool TFrameViewer::GetShowBearingLine() const { return FViewer->GetShowBearingLine(); }
bool TFrameViewer::GetShowCompassNeedle() const { return FViewer->GetShowCompassNeedle(); }
bool TFrameViewer::GetShowScaleBar() const { return FViewer->GetShowScaleBar(); }
bool TFrameViewer::GetShowTrackActive() const { return FViewer->GetShowTrackActive(); }
bool TFrameViewer::GetShowTrackNames() const { return FViewer->GetShowTrackNames(); }
bool TFrameViewer::GetShowVisibleTracks() const { return FViewer->GetShowVisibleTracks(); }
int32_t TFrameViewer::GetTrackPointInterval() const { return FViewer->GetTrackPointInterval(); }
int32_t TFrameViewer::GetTrackTimeInterval() const { return FViewer->GetTrackTimeInterval(); }
// isHidden is the toolbar's own flag, so the answer holds before the frame is on screen.
bool TFrameViewer::GetToolbarVisible() const { return !FToolbarMain->isHidden(); }

// ---- Setters: the viewer first unless said otherwise, then the settings

void TFrameViewer::SetAISFlags(uint32_t Flags) {
  FViewer->SetAISOptions(Flags);
  WriteFlags(Name(), AISValues, Flags);
}

void TFrameViewer::SetGPSFlags(uint32_t Flags) {
  // NavGPSShow is forced for the viewer but not stored; the stored bits are those of Flags.
  FViewer->SetGPSOptions(Flags | NavGPSShow);
  WriteFlags(Name(), GPSValues, Flags);
  // The toolbar's actions are brought in line with the new GPS options.
  UpdateActions();
}

void TFrameViewer::SetGRIBFlags(uint32_t Flags) {
  FViewer->SetGRIBOptions(Flags);
  WriteFlags(Name(), GRIBValues, Flags);
}

void TFrameViewer::SetGRIBIsobarInterval(int32_t Pascal) {
  FViewer->SetGRIBIsobarInterval(Pascal);
  WrInt(Name(), "GRIBIsobarInterval", Pascal);
}

void TFrameViewer::SetRouteFlags(uint32_t Flags) {
  FViewer->SetRouteOptions(Flags);
  WriteFlags(Name(), RouteValues, Flags);
}

void TFrameViewer::SetRouteExtraFlags(uint32_t Flags) {
  FViewer->SetRouteExtraOptions(Flags);
  WriteFlags(Name(), RouteExtraValues, Flags);
}

void TFrameViewer::SetTideFlags(uint32_t Flags) {
  FViewer->SetTideOptions(Flags);
  WriteFlags(Name(), TideValues, Flags);
}

void TFrameViewer::SetWaypointFlags(uint32_t Flags) {
  FViewer->SetWaypointOptions(Flags);
  WriteFlags(Name(), WaypointValues, Flags);
}

void TFrameViewer::SetScaleInfo(const INavScaleInfo& Info) {
  FViewer->SetScaleInfo(Info);
  const QString Key = Name();
  WrSingle(Key, "ScaleDepth", Info.GetDepthScale());
  // Other modes leave the stored mode as it was, matching LoadSettings, which applies only 0 and
  // 1.
  if (const int32_t Mode = Info.GetMode(); Mode == 0 || Mode == 1) WrInt(Key, "ScaleMode", Mode);
  WrSingle(Key, "ScalePixV", static_cast<float>(Info.GetPixelScale()));
  WrBool(Key, "ScaleCurrent10x", Info.GetCurrent10x());
  WrInt(Key, "ScaleTimeCount", Info.GetTimeCount());
  // The time length is rounded to whole units for storage: 120.4 is stored as 120.
  WrInt(Key, "ScaleTimeLen", static_cast<int32_t>(std::lround(Info.GetTimeLength())));
}

void TFrameViewer::SetCursorScale(float Value) {
  FViewer->SetCursorScale(Value);
  WrDouble(Name(), "CursorScale", Value);
}

void TFrameViewer::SetChartVisibility(int32_t Value) {
  // A stored value out of range would overflow the fade colour's alpha.
  Value = std::clamp(Value, 0, ChartVisibilityMax);
  // An unchanged value skips the viewer and the write, as at a start that reads 0 while
  // FChartVisibility is already 0; the action states below are still set.
  if (Value != FChartVisibility) {
    FChartVisibility = Value;
    // The alpha is Value times 25.5, rounded, over white. Example: 4 gives 102 (0x66), colour
    // 0x66FFFFFF; 10 gives 255, fully white.
    FViewer->SetChartFadeColor(static_cast<uint32_t>(RoundSingle(static_cast<float>(Value) * 25.5f)) << 24 |
                               0x00FFFFFFu);
    WrInt(Name(), "ChartVisibility", Value);
  }
  // Darker is off at 0 and lighter is off at 10, the two ends of the range.
  ActionChartDarker()->setEnabled(Value > 0);
  ActionChartLighter()->setEnabled(Value < ChartVisibilityMax);
}

void TFrameViewer::SetDistanceCirclesCount(int32_t Value) {
  WrInt(Name(), "DistanceCirclesCount", Value);
  FViewer->SetDistanceCirclesCount(Value);
}

void TFrameViewer::SetDistanceCircles(float Metres) {
  WrDouble(Name(), "DistanceCircles", Metres);
  FViewer->SetDistanceCircles(Metres);
}

void TFrameViewer::SetHighlightChartAtMouse(bool Value) {
  WrBool(Name(), "HighlightChartAtMouse", Value);
  FViewer->SetHighlightChartAtMouse(Value);
}

void TFrameViewer::SetShowChartBounds(bool Value) {
  WrBool(Name(), "ShowChartBounds", Value);
  FViewer->SetShowChartBounds(Value);
}

void TFrameViewer::SetShowBearingLine(bool Value) {
  WrBool(Name(), "ShowBearingLine", Value);
  FViewer->SetShowBearingLine(Value);
}

void TFrameViewer::SetShowCompassNeedle(bool Value) {
  WrBool(Name(), "ShowCompassNeedle", Value);
  FViewer->SetShowCompassNeedle(Value);
}

void TFrameViewer::SetShowScaleBar(bool Value) {
  WrBool(Name(), "ShowScaleBar", Value);
  FViewer->SetShowScaleBar(Value);
}

void TFrameViewer::SetShowTrackActive(bool Value) {
  WrBool(Name(), "ShowTrackActive", Value);
  FViewer->SetShowTrackActive(Value);
}

void TFrameViewer::SetShowTrackNames(bool Value) {
  WrBool(Name(), "ShowTrackNames", Value);
  FViewer->SetShowTrackNames(Value);
}

void TFrameViewer::SetShowVisibleTracks(bool Value) {
  WrBool(Name(), "ShowVisibleTracks", Value);
  FViewer->SetShowVisibleTracks(Value);
}

void TFrameViewer::SetToolbarVisible(bool Value) {
  // The panel's own flag, not whether it is on screen: the frame may not be shown yet.
  if (!FPanelToolbarCollapse->isHidden()) {
    // The panel's flag is the one the code tests here. While the panel is hidden the toolbar is
    // untouched, but the value is still stored.
    FToolbarMain->setVisible(Value);
    FPanelToolbarCollapse->update();
  }
  WrBool(Name(), "ToolbarVisible", Value);
}

void TFrameViewer::SetTrackPointInterval(int32_t Seconds) {
  WrInt(Name(), "TrackPointInterval", Seconds);
  FViewer->SetTrackPointInterval(Seconds);
}

void TFrameViewer::SetTrackTimeInterval(int32_t Seconds) {
  WrInt(Name(), "TrackTimeInterval", Seconds);
  FViewer->SetTrackTimeInterval(Seconds);
}

void TFrameViewer::SetTrackingMode(int32_t Mode) {
  // A request for centre, course up, head up, leg up or polar is replaced by the viewer's current
  // mode. Example: in north up, asking for polar stays north up and stores north up.
  switch (Mode) {
    case NavTrackingCentre:
    case NavTrackingCourseUp:
    case NavTrackingHeadUp:
    case NavTrackingLegUp:
    case NavTrackingPolar:
      Mode = FViewer->GetTrackingMode();
      break;
    default:
      break;
  }
  // The mode actually applied is also the one written.
  FViewer->SetTrackingMode(Mode);
  WriteTrackingMode(Name(), Mode);
  // Tracking, lock at 100 and auto cursor each tell the owner through RaiseViewChanged after
  // applying.
  RaiseViewChanged();
}

void TFrameViewer::SetLockAt100(bool Value) {
  FViewer->SetLockAt100(Value);
  WriteTrackingZoom100(Name(), Value);
  RaiseViewChanged();
}

void TFrameViewer::SetAutoCursor(bool Value) {
  // Here the store is written before the viewer changes.
  WriteTrackingAutoPos(Name(), Value);
  FViewer->SetAutoCursor(Value);
  RaiseViewChanged();
}
