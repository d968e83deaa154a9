#pragma once
// The display settings of one chart view as a page of category pages (GPS cursor, waypoints,
// routes, tracks, charts, GRIB). The pages edit a snapshot read from the view at creation; Apply
// writes it back through the view's setters, which apply and store each value. UI thread.

#include "FraSettingsCategories.h"

#include <cstdint>
#include <functional>
#include <string_view>

class TFrameViewer;
class THarvex4NavEnv;

// The isobar interval in whole hectopascals, typed as HPa, stored in pascals: the typed value is
// rounded to whole hectopascals and converted by rounding, so 3 hPa is 300 Pa (never 299).
int32_t IsobarIntervalToPascal(double HPa);

struct TViewerSettings {
  uint32_t AISFlags = 0, GPSFlags = 0, WaypointFlags = 0, GRIBFlags = 0, RouteFlags = 0, RouteExtraFlags = 0,
           TideFlags = 0;
  int32_t DistanceCirclesCount = 0;
  float DistanceCircles = 0;  // metres
  int32_t GRIBIsobarInterval = 0;  // pascals
  bool HighlightChartAtMouse = false, ShowBearingLine = false, ShowChartBounds = false, ShowCompassNeedle = false,
       ShowScaleBar = false, ShowTrackActive = false, ShowTrackNames = false, ShowVisibleTracks = false;
};

class TFrameSettingsViewer final : public TFrameSettingsCategories {
  Q_OBJECT
 public:
  TFrameSettingsViewer(QWidget* Parent, THarvex4NavEnv& Env, TFrameViewer& Viewer);
  ~TFrameSettingsViewer() override;

  // Writes the snapshot to the view; the predicted-track bit of the GPS flags ends up set.
  void Apply();
  const TViewerSettings& Settings() const { return FSettings; }
  TFrameViewer& Viewer() const { return FViewer; }
  // Hears the name of every setter Apply calls, as it calls it.
  std::function<void(std::string_view Step)> Trace;

 private:
  TFrameViewer& FViewer;
  TViewerSettings FSettings;
};
