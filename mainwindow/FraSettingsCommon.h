#pragma once
// The "Common" page of the view settings dialog: the settings all chart views share or that the
// navigation environment keeps (cursor size, night view intensity, vector scale, track intervals,
// colours). It edits a snapshot taken from the environment and the main view at creation; nothing
// reaches them before Apply and ApplyToViewer. UI thread.

#include "FraSettingsCategories.h"

#include <kvlib/base/KvObject.h>

#include <cstdint>
#include <functional>
#include <string_view>

class INavScaleInfo;
class TFrameViewer;
class THarvex4NavEnv;

// The cursor scale table of the size track bar (index 0..6).
inline constexpr float CursorScales[7] = {0.8f, 0.85f, 0.92f, 1.0f, 1.25f, 1.65f, 2.0f};
// The first index whose scale is at least Scale, 6 when none is.
int CursorSizeIndexOf(double Scale);
// The pixel scale page's number: whole speed units per pixel (1..60). A pixel scale of 0 or less
// (or no number) shows as 60, the slowest the page offers, never as a division by zero.
int PixelScaleToShown(double MetresPerSecondPerPixel, int32_t SpeedUnit);

struct TCommonViewSettings {
  uint32_t GPSFixColor = 0, GPSNoFixColor = 0, ClearColor = 0;  // TColor
  int32_t CursorSizeIndex = 3;
  float NightViewIntensity = 0.5f;
  float RefreshInterval = 1;  // seconds, 0.1 .. 10
  TKvPtr<INavScaleInfo> ScaleInfo;
  int32_t SpeedUnit = 0;
  int32_t DistanceSmallUnit = 0;
  int32_t TrackPointInterval = 0, TrackTimeInterval = 0;  // seconds
};

class TFrameSettingsCommon final : public TFrameSettingsCategories {
  Q_OBJECT
 public:
  TFrameSettingsCommon(QWidget* Parent, THarvex4NavEnv& Env, TFrameViewer& Viewer);
  ~TFrameSettingsCommon() override;

  // Environment colours, refresh interval, night view intensity, in this order.
  void Apply();
  // Cursor scale, vector scale and track intervals, then the environment's colours; nothing for
  // nullptr.
  void ApplyToViewer(TFrameViewer* Viewer);

  const TCommonViewSettings& Settings() const { return FSettings; }
  // Hears the name of every setter Apply and ApplyToViewer call, as they call it.
  std::function<void(std::string_view Step)> Trace;

 private:
  void Step(std::string_view Name) const;

  THarvex4NavEnv& FEnv;
  TCommonViewSettings FSettings;
};
