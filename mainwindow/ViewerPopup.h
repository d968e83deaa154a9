#pragma once
// The items of a chart view's right-click menu and the rules that show and enable them, as a pure
// function of what lies under the mouse, so that each rule can be checked on its own.

#include <core/LanguageStrings.h>

#include <cstdint>

enum class TViewerPopupItem : uint8_t {
  BringToFront, SendToBack, ResetChartOrder, HideChart, PutChartUpright, Zoom100, ChartBorder,
  GPS, FindGPS, SetGPS, SetTrackingPosition, Properties, Count
};

struct TViewerPopupState {
  int ChartsAtMouse = 0;
  bool FrontOrBackSet = false, ChartActive = false, BorderShown = false, CanZoom = false, CanPan = false;
  bool TrackingActive = false;
  int32_t TrackingMode = 0;
  bool Calibrated = false, PositionValid = false, CommunicationClosed = true, AutoCursor = false;
};

struct TViewerPopupRule {
  bool Shown = true;
  bool Enabled = true;
};

TViewerPopupRule ViewerPopupRule(TViewerPopupItem Item, const TViewerPopupState& State);
// The item's caption in the current language; the border item names what a click does.
QString ViewerPopupCaption(TViewerPopupItem Item, const TViewerPopupState& State);
