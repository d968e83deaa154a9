#pragma once
// Engine-internal: the one implementation of IZRC2ChartViewer and INavViewer (a plain chart
// viewer is a navigation viewer without data sources). Its parts live in several .cpp files:
// geometry and charts (KvNavViewerCharts.cpp), the layers (KvNavViewerLayers.cpp, the boat in
// KvNavViewerBoat.cpp, routes in KvNavViewerRoutes.cpp), the mouse (KvNavViewerMouse.cpp).

#include "KvNavViewer.h"

#include <kvlib/geo/KvGeoRef.h>
#include <kvlib/geo/KvGeodeticCalibration.h>

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QLineF>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class INavLogbookEntry;
class INavRouter;
class IZRC2Tile;
class IWaypointRoute;
class IWaypointType;
class QPainter;
class QPolygonF;
class QTimer;
struct TAISTarget;

namespace KvViewerImpl {

// A tide label's line laid out once, with its width in the label font.
struct TTideText {
  QStaticText Text;
  int Width = 0;
};

// One chart of the viewer with what drawing needs of it, computed once.
class TLayer final : public IZRC2ChartLayer {
 public:
  IZRC2Chart* GetChart() const override { return Chart; }
  bool GetBorderHidden() const override { return BorderHidden; }
  void SetBorderHidden(bool Hidden) override { BorderHidden = Hidden; }

  IZRC2Chart* Chart = nullptr;
  bool BorderHidden = false;
  int32_t Added = 0;            // order of addition, ties of equal detail keep it
  double Detail = 0;            // map metres per chart pixel at the chart's centre
  // The chart's outline in map coordinates, its longitudes within half a turn of the chart's
  // centre (at map x CentreX), so that a chart across ±180° keeps one piece; a view shifts it
  // by whole turns to the copy nearest its own centre.
  std::vector<TGeoMapPoint> Outline;
  TGeoMapPoint OutlineMin, OutlineMax;  // the outline's bounds
  double CentreX = 0;
  // The outline is the chart's own border (BSB "PLY/"), which clips its pixels; otherwise it is
  // the raster's rectangle.
  bool Clipped = false;
  // The chart's transformations were built (PrepareGeoreference).
  bool Prepared = false;
  // The chart pixel under every grid node of the view, for the view it was made for.
  struct TGrid {
    uint64_t ViewKey = 0;
    int32_t Columns = 0;
    int32_t Rows = 0;
    std::vector<double> X;  // NaN where the chart's transformation fails
    std::vector<double> Y;
    std::vector<char> Done;  // nodes found so far: a band of the view needs only its own
  };
  TGrid Grid;
};

// A waypoint label or icon, or a layer drawn apart over the whole view, prepared for fast drawing.
struct TSprite {
  QImage Image;  // premultiplied; a layer lets it go once packed
  QPointF Origin;
  // Runs of pixels that are not fully transparent: row, first and end column, and where the run's
  // pixels start in Packed. Text and lines are thin, so most pixels are skipped before blending.
  struct TSpan {
    int32_t Row = 0;
    int32_t X0 = 0;
    int32_t X1 = 0;
    uint32_t Offset = 0;
  };
  std::vector<TSpan> Spans;
  // The runs' pixels one after another: a blend reads them in order instead of a row of the
  // picture at a time, which for a layer the size of the view waits on memory at every row.
  std::vector<uint32_t> Packed;
  // Spans[RowStart[R]] .. Spans[RowStart[R + 1] - 1] lie in row R (one entry more than rows), so
  // that a band of the view finds its rows without walking every span of the picture.
  std::vector<int32_t> RowStart;
  // The picture's size as MakeSpans found it, read without going to the picture (a layer lets it
  // go; thousands of labels each in its own place in memory would each cost a wait).
  int32_t Width = 0;
  int32_t Height = 0;
};

// The pixels of a 32-bit picture (rows Stride pixels apart): the opaque view, or with
// Premultiplied a layer drawn apart that may be transparent.
struct TPixelsView {
  uint32_t* Bits = nullptr;
  qsizetype Stride = 0;  // in pixels
  int Width = 0;
  int Height = 0;
  bool Premultiplied = false;
};

// The view's own picture when Painter draws on it (an opaque 32-bit image, moved at most); with
// Layers also a premultiplied picture drawn apart; else a view without Bits, and the painter must draw.
TPixelsView ViewPixels(QPainter& Painter, bool Layers = false);

// Blends a premultiplied sprite over the view picture with its top-left corner at (X, Y):
// for thousands of small pictures far cheaper than the painter's general path. Only the rows
// Y0 .. Y1 - 1 of the target are touched, so that threads can share a picture.
void BlendSprite(const TPixelsView& Target, const TSprite& Sprite, int X, int Y, int Y0, int Y1);
// The sprite's runs of pixels that are not fully transparent.
void MakeSpans(TSprite& Sprite);

// A sprite and the place of its top-left corner on the view.
struct TSpriteAt {
  const TSprite* Sprite = nullptr;
  QPoint At;
};
// BlendSprite for many sprites in order, the rows Y0 .. Y1 - 1 only.
void BlendSprites(const TPixelsView& Target, const std::vector<TSpriteAt>& Sprites, int Y0, int Y1);
// A layer drawn apart over the view and a margin round it, blended with its corner at (X, Y),
// its rows shared out among threads.
void BlendLayer(const TPixelsView& Target, const TSprite& Layer, int X, int Y);

// A label's picture: Text in a font of Size points and Style (waypoint font bits), in Color with a
// white halo; its origin at the left end of its middle line. Not kept anywhere.
TSprite MakeLabelSprite(const QString& Text, int32_t Size, uint8_t Style, uint32_t Color);
// The memory a sprite holds: its picture and its runs.
int64_t SpriteBytes(const TSprite& S);

// The label of one waypoint as last drawn, found by the waypoint without building its text.
struct TWaypointLabel {
  QByteArray Name;
  int32_t Size = 0;
  uint8_t Style = 0;
  uint32_t Color = 0;
  TSprite Sprite;
};

// The latitudes and longitudes a view shows (with a margin), to pass over positions far outside
// it without projecting them. Longitudes may run beyond ±π where the view does.
struct TGeoBox {
  bool Valid = false;  // false: everything may be in view
  double LatMin = 0, LatMax = 0, LonMin = 0, LonMax = 0, LonCentre = 0;
  bool Contains(const TGeoPoint& P) const;
};

// The bytes of everything a kept layer's drawing reads besides the view: equal bytes, an equal
// layer. Values are added one by one (never whole structs, whose padding is undefined).
class TSignature {
 public:
  template <class T>
  void Add(T Value) {
    static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T>);
    Append(&Value, sizeof Value);
  }
  void Add(const QString& Text) {
    Add(Text.size());
    Append(Text.constData(), size_t(Text.size()) * sizeof(QChar));
  }
  void Add(const char* Data, size_t Size) {
    Add(Size);
    Append(Data, Size);
  }
  bool operator==(const TSignature& Other) const = default;

 private:
  void Append(const void* Data, size_t Size) {
    const auto* Bytes = static_cast<const char*>(Data);
    FBytes.insert(FBytes.end(), Bytes, Bytes + Size);
  }
  std::vector<char> FBytes;
};

// A picture of some of the layers drawn apart over the view and a margin round it, and the view
// it was drawn for: a pan blends it at its new offset instead of drawing it again.
struct TViewLayer {
  static constexpr int32_t Margin = 128;  // pixels on every side
  TSprite Sprite;
  uint64_t Key = 0;             // 0: nothing kept
  double Scale = 0;
  double Rotation = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  TGeoMapPoint Centre;          // the view's centre when it was drawn
  TViewerPixel CentrePixel;     // and its pixel
};

struct TDistancePoint {
  int32_t Id = 0;
  TGeoPoint Position;
};

// A track prepared for drawing at any zoom, kept between frames and extended as the track grows:
// its points in map coordinates (each at the copy nearest the point before, so that a track
// across ±180° stays in one piece), and per zoom level the points that matter at that level,
// in chunks with their bounds, so that a frame walks only the chunks it shows.
struct TTrackShape {
  static constexpr int32_t ChunkSize = 128;
  struct TLevel {
    double Tolerance = 0;          // map metres: a point nearer than this to the last kept one is left out
    std::vector<int32_t> Kept;     // indices into Map
    // Bounds (min x, min y, max x, max y) of chunk c: Kept[c * ChunkSize] to Kept[(c + 1) * ChunkSize]
    // (the next chunk's first point included, so that the leg between them is in both).
    std::vector<std::array<double, 4>> Boxes;
    int32_t Done = 0;  // points of Map looked at so far
  };
  // The points the shape was made from: fewer, or another first or last point, is another track.
  int32_t Count = 0;
  std::array<double, 3> First{};
  std::array<double, 3> Last{};
  bool AllValid = true;             // every point has a place on the map (else no time marks)
  double NearX = 0;                 // map x of the last point placed
  std::vector<TGeoMapPoint> Map;    // NaN for a point without one
  std::vector<std::pair<int32_t, TLevel>> Levels;  // by level (floor of log2 of map metres per pixel)
  bool Used = false;                // drawn in the current frame
};

// What lies under the mouse, found on every move.
struct THits {
  IWaypoint* Waypoint = nullptr;
  INavRoute* Route = nullptr;
  INavRoutePoint* RoutePoint = nullptr;
  int32_t RouteLeg = -1;  // index of the leg's end point on the edited route
  int32_t RouteEditHit = 0;
  INavTrack* Track = nullptr;
  TDateTime TrackTime = 0;
  INavLogbookEntry* LogbookEntry = nullptr;
  int32_t DistancePoint = -1;
  bool Boat = false;
  bool Mark = false;
  bool Anchor = false;
  bool ScaleBar = false;
};

class TNavViewerImpl final : public INavViewer {
 public:
  TNavViewerImpl(QObject* Window, uint16_t ViewerMask);
  ~TNavViewerImpl() override;

  // IZRC2ChartViewer
  void SetViewport(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
  void SetInvalidateCallback(TViewerCallback Callback, void* Data) override;
  void SetRepaintCallback(TViewerCallback Callback, void* Data) override;
  void AttachWindow(QObject* Window) override;
  void DetachWindow() override;
  void Render(IBmp32& Target) override;
  void RenderCalibrated(const IGeodeticCalibration& Calibration, IBmp32& Target) override;
  int32_t GetUndrawnChartCount() const override { return static_cast<int32_t>(FUndrawn.size()); }
  IZRC2Chart* GetUndrawnChart(int32_t Index) const override {
    return Index >= 0 && Index < GetUndrawnChartCount() ? FUndrawn[size_t(Index)] : nullptr;
  }
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y, IKvError*& Error) override;
  void MouseMove(uint8_t Shift, int32_t X, int32_t Y, IKvError*& Error) override;
  void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y, IKvError*& Error) override;
  void MouseLeave() override;
  void Update() override;
  int32_t AddChart(IZRC2Chart* Chart) override;
  void RemoveChart(IZRC2Chart* Chart) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  const IGeodeticCalibration* GetCalibration() const override;
  const IGeodeticCalibration* GetViewCalibration() const override;
  void SetCalibration(const IGeodeticCalibration& Calibration) override;
  void SetOnUpdateCalibration(TViewerCallback Callback, void* Data) override;
  const TGeoPoint* GetViewPosition() const override;
  const TViewerPixel* GetViewCenterPixel() const override;
  void SetPositionAtPixel(TGeoPoint Position, const TViewerPixel& Pixel) override;
  void ZoomAt(double Factor, const TViewerPixel& Pivot) override;
  void Pan(int32_t DX, int32_t DY) override;
  void SetRotation(double Angle) override;
  double GetRotation() const override { return FRotation; }
  double GetScale() const override { return FScale; }
  IZRC2ChartLayer* FindChart(const IZRC2Chart* After) const override;
  IZRC2ChartLayer* GetActiveChart() const override;
  IZRC2Chart* GetBackChart() const override { return FBackChart; }
  IZRC2Chart* GetFrontChart() const override { return FFrontChart; }
  void SendChartToBack(IZRC2Chart* Chart) override;
  void BringChartToFront(IZRC2Chart* Chart) override;
  void ApplyChartOrder() override;
  int32_t GetChartCount() const override { return static_cast<int32_t>(FLayers.size()); }
  IZRC2ChartLayer* GetChartAtMouse(int32_t Index) const override;
  int32_t GetChartAtMouseCount() const override { return static_cast<int32_t>(FChartsAtMouse.size()); }
  void SelectChart(IZRC2Chart* Chart) override;
  bool GetShowChartBounds() const override { return FShowChartBounds; }
  void SetShowChartBounds(bool Show) override;
  bool GetHighlightChartAtMouse() const override { return FHighlightChartAtMouse; }
  void SetHighlightChartAtMouse(bool Highlight) override;
  uint16_t GetViewerMask() const override { return FViewerMask; }
  const TGeoPoint* GetMousePosition() const override { return &FMousePosition; }
  const TViewerPixelInt* GetMousePixel() const override { return &FMousePixel; }
  void SetChartFadeColor(uint32_t Color) override;
  void SetClearColor(uint32_t Color) override;
  void SetTileManager(IZRC2TileManager* TileManager) override;

  // INavViewer
  bool CanPan() const override;
  bool CanZoom() const override;
  bool CanTrack() const override;
  int32_t GetMouseState() const override { return FMouseState; }
  int32_t GetMouseMode() const override { return FMouseMode; }
  void SetMouseMode(int32_t Mode) override;
  bool IsObjectAtMouseA() const override { return FHits.Waypoint != nullptr; }
  bool IsObjectAtMouseB() const override { return FHits.RouteEditHit == NavRouteHitPoint || FHits.RouteEditHit == NavRouteHitDelete; }
  bool IsObjectAtMouseC() const override { return FHits.RouteEditHit == NavRouteHitLeg; }
  bool IsObjectAtMouseD() const override { return FHits.Route != nullptr; }
  bool IsObjectAtMouseE() const override { return FHits.DistancePoint >= 0; }
  bool IsObjectAtMouseF() const override { return FHits.Track != nullptr; }
  bool IsObjectAtMouseG() const override { return FHits.Boat; }
  bool IsObjectAtMouseH() const override { return FHits.Mark; }
  bool IsObjectAtMouseI() const override { return FHits.Anchor; }
  bool IsObjectAtMouseJ() const override { return FHits.ScaleBar; }
  IWaypoint* GetWaypointAtMouse() const override { return FHits.Waypoint; }
  INavRoute* GetRouteAtMouse() const override { return FHits.Route; }
  INavRoutePoint* GetRoutePointAtMouse() const override { return FHits.RoutePoint; }
  int32_t GetRouteEditHit() const override { return FHits.RouteEditHit; }
  INavTrack* GetTrackAtMouse() const override { return FHits.Track; }
  TDateTime GetTrackTimeAtMouse() const override { return FHits.TrackTime; }
  int32_t GetDistancePointAtMouse() const override { return FHits.DistancePoint; }
  bool IsTrackingActive() const override;
  int32_t GetTrackingMode() const override { return FTrackingMode; }
  void SetTrackingMode(int32_t Mode) override;
  void GetTrackingPoint(float& X, float& Y) const override;
  void SetTrackingPoint(float X, float Y) override;
  bool GetTrackingPixel(TGeoMapPoint& Point) const override;
  bool GetAutoCursor() const override { return FAutoCursor; }
  void SetAutoCursor(bool Auto) override { FAutoCursor = Auto; }
  bool GetLockAt100() const override { return FLockAt100; }
  void SetLockAt100(bool Lock) override;
  void UpdateView() override;
  // The view draws nothing of its own for the keyboard focus.
  void SetFocused(bool) override {}
  uint32_t GetGPSOptions() const override { return FGPSOptions; }
  void SetGPSOptions(uint32_t Options) override;
  uint32_t GetAISOptions() const override { return FAISOptions; }
  void SetAISOptions(uint32_t Options) override;
  TViewerLabelStats GetLabelStats() const override;
  uint32_t GetGRIBOptions() const override { return FGRIBOptions; }
  void SetGRIBOptions(uint32_t Options) override;
  int32_t GetGRIBIsobarInterval() const override { return FGRIBIsobarInterval; }
  void SetGRIBIsobarInterval(int32_t Pascal) override;
  uint32_t GetRouteOptions() const override { return FRouteOptions; }
  void SetRouteOptions(uint32_t Options) override;
  uint32_t GetRouteExtraOptions() const override { return FRouteExtraOptions; }
  void SetRouteExtraOptions(uint32_t Options) override;
  uint32_t GetTideOptions() const override { return FTideOptions; }
  void SetTideOptions(uint32_t Options) override {
    FTideOptions = Options;
    Invalidate();
  }
  uint32_t GetWaypointOptions() const override { return FWaypointOptions; }
  void SetWaypointOptions(uint32_t Options) override;
  void GetScaleInfo(INavScaleInfo& Info) const override;
  void SetScaleInfo(const INavScaleInfo& Info) override;
  bool GetShowBearingLine() const override { return FShowBearingLine; }
  void SetShowBearingLine(bool Show) override;
  bool GetShowCompassNeedle() const override { return FShowCompassNeedle; }
  void SetShowCompassNeedle(bool Show) override;
  bool GetShowScaleBar() const override { return FShowScaleBar; }
  void SetShowScaleBar(bool Show) override;
  bool GetShowTrackActive() const override { return FShowTrackActive; }
  void SetShowTrackActive(bool Show) override;
  bool GetShowTrackNames() const override { return FShowTrackNames; }
  void SetShowTrackNames(bool Show) override;
  uint8_t GetShowVisibleTracks() const override { return FShowVisibleTracks; }
  void SetShowVisibleTracks(uint8_t Show) override;
  bool GetShowActiveLogbook() const override { return FShowActiveLogbook; }
  void SetShowActiveLogbook(bool Show) override;
  bool GetShowAnchorGuard() const override { return FShowAnchorGuard; }
  void SetShowAnchorGuard(bool Show) override;
  double GetCursorScale() const override { return FCursorScale; }
  void SetCursorScale(double Scale) override;
  float GetDistanceCircles() const override { return FDistanceCircles; }
  void SetDistanceCircles(float Metres) override;
  int32_t GetDistanceCirclesCount() const override { return FDistanceCirclesCount; }
  void SetDistanceCirclesCount(int32_t Count) override;
  int32_t GetTrackPointInterval() const override { return FTrackPointInterval; }
  void SetTrackPointInterval(int32_t Seconds) override;
  int32_t GetTrackTimeInterval() const override { return FTrackTimeInterval; }
  void SetTrackTimeInterval(int32_t Seconds) override;
  void SetGPSFixColor(uint32_t Color) override;
  void SetGPSNoFixColor(uint32_t Color) override;
  void SetDepthUnit(int32_t Unit) override { FDepthUnit = Unit; }
  void SetDistanceLargeUnit(int32_t Unit) override;
  void SetDistanceSmallUnit(int32_t Unit) override;
  void SetSpeedUnit(int32_t Unit) override { FSpeedUnit = Unit; }
  void SetOwnVesselDimensions(double A, double B, double C, double D) override;
  void SetPanelWidth(int32_t Pixels) override { FPanelWidth = Pixels; }
  void SetViewFlag(int32_t, bool) override {}
  void SetDataSources(IWaypointManager* Waypoints, IWaypointDatabase* UserDatabase, INavBoat* Boat,
                      INavRoutePlannerManager* Routes, IGRIBManager* GRIB, IKvObject* Reserved1, int32_t Reserved2,
                      IKvObject* Reserved3) override;
  void SetVisibleRoutes(IWaypointRouteList* Routes) override;
  void SetVisibleTracks(INavTrackDrawList* Tracks) override;
  void SetVisibleWaypoints(IWaypointList* Waypoints) override;
  IWaypoint* GetSelectedWaypoint() const override { return FSelectedWaypoint; }
  void SetSelectedWaypoint(IWaypoint* Waypoint) override;
  INavRoute* GetEditRoute() const override { return FEditRoute; }
  void SetEditRoute(INavRoute* Route) override;
  int32_t GetRouteEditMode() const override { return FRouteEditMode; }
  void SetRouteEditMode(int32_t Mode) override { FRouteEditMode = Mode; }
  void SetEditRoutePoint(INavRoutePoint* Point) override;
  void ShowTrack(INavTrack* Track) override;
  bool GetTrackReplay() const override { return FTrackReplay; }
  void SetTrackReplay(bool Replay) override;
  void SetReplayTrack(INavTrack* Track) override;
  void SetReplayTime(TDateTime Start, TDateTime End) override;
  void SetAnchorPosition(TGeoPoint Position) override;
  void SetAnchorRadius(double Metres) override;
  TGeoPoint GetMarkPosition() const override { return FMarkPosition; }
  void SetMarkPosition(TGeoPoint Position) override;
  void SetTime(TDateTime Time) override;
  void SetGRIBSelectedTime(TDateTime Time) override;
  TDateTime GetGRIBSelectedTime() const override { return FGRIBTime; }
  void UpdateGRIB() override;
  void DeleteDistancePoint(int32_t Id) override;
  void ClearDistancePoints() override;
  INavTrackDrawList* GetVisibleTracks() const override { return FVisibleTracks; }
  INavBoat* GetBoat() const override { return FBoat; }
  void SetOnViewerEvent(TNavViewerEventProc Proc, void* Data) override;
  void SetOnNotify(TNavViewerEventProc Proc, void* Data) override;

  // --- internal, shared by the parts ---
  // The view's affine map between pixels and Mercator map coordinates. The map's x runs on
  // past ±180° (x = a · longitude for every copy of a longitude); the view's centre is kept
  // within ±half a turn, positions are placed at their copy nearest to it, and positions
  // handed out have longitudes in (-π, π].
  TGeoMapPoint PixelToMap(double X, double Y) const;
  TViewerPixel MapToPixel(const TGeoMapPoint& Map) const;
  bool PixelToGeo(double X, double Y, TGeoPoint& Pos) const;
  bool GeoToPixel(const TGeoPoint& Pos, TViewerPixel& Pixel) const;
  // The copy of Pos nearest the view's centre.
  bool GeoToMap(const TGeoPoint& Pos, TGeoMapPoint& Map) const;
  // The copy of Pos nearest the map x NearX (a neighbouring point, so that a step across
  // ±180° stays a short step).
  bool GeoToMapNear(const TGeoPoint& Pos, double NearX, TGeoMapPoint& Map) const;
  bool MapToGeo(const TGeoMapPoint& Map, TGeoPoint& Pos) const;
  // Map x of the calibration (GetCalibration, GetTrackingPixel) = the view's map x - this.
  // Its Mercator is centred on 0° or on 180°, whichever is nearer the view, so that the whole
  // view lies within half a turn of the calibration's central meridian.
  double CalibrationOffset() const;
  // Metres on the ground per view pixel at the view's centre.
  double GroundScale() const;
  // What the view shows with Margin pixels around it.
  TGeoBox ViewGeoBox(double Margin) const;
  // The outline of L placed at its copy nearest the view.
  double OutlineShift(const TLayer& L) const;

 private:
  // Geometry and charts (KvNavViewerCharts.cpp).
  void ViewChanged(bool ByUser);
  void SetViewFrom(const TGeoMapPoint& CentreMap, double Scale, double Rotation);
  // The view Calibration shows, its pixel Centre at the view's centre; false where the
  // calibration has no positions there.
  bool SetViewFromCalibration(const IGeodeticCalibration& Calibration, const TViewerPixel& Centre);
  uint64_t ViewKey() const;
  // Draws the charts into Area of Target (the whole view, or a band a shifted frame left open).
  void RenderCharts(IBmp32& Target, bool Complete, const QRect& Area);
  // The kept frame of the charts into the whole of Target, and Area of Target into the kept frame.
  void CopyKeptFrame(IBmp32& Target) const;
  void KeepFrameArea(const IBmp32& Target, const QRect& Area);
  // Builds, side by side, the transformations of the charts InArea takes that have none yet.
  void PrepareCharts(const std::function<bool(const TLayer&)>& InArea);
  void DrawChartBounds(QPainter& Painter) const;
  void PrepareLayer(TLayer& Layer) const;
  void SortLayers();
  // Whether A is drawn before (behind) B.
  bool LayerBefore(const TLayer& A, const TLayer& B) const;
  bool LayerCovers(const TLayer& Layer, const TGeoPoint& Pos) const;
  TLayer* FindLayer(const IZRC2Chart* Chart) const;
  TLayer* FrontLayerAt(const TGeoPoint& Pos) const;
  // The chart one reads at Pos: the front one there, passing over charts shown far smaller than
  // they are printed (more than 8 of their pixels across one view pixel) for a coarser one behind
  // them; the front one when no chart there suits the view's scale. It decides where a chart's
  // turn ends; the active chart stays the front one.
  TLayer* ActiveLayerAt(const TGeoPoint& Pos) const;
  // The turn, radians, the charts at Pos give the view: that of the chart one reads there; north
  // up where even that is a speck of the view (nothing readable behind it, or it is the chart the
  // user brought to the front), or where no chart is.
  double ChartTurnAt(const TGeoPoint& Pos) const;
  void CheckActiveChart();
  void PollTiles();
  void Invalidate();
  void Repaint();
  void RaiseEvent(int32_t Code, void* Object);
  void RaiseNotify(int32_t Code, void* Object);

  // Layers (KvNavViewerLayers.cpp).
  void RenderLayers(QPainter& Painter);
  void DrawWaypoints(QPainter& Painter);
  // Routes, the edited route and waypoints, through FMarkLayer where it can be kept.
  void DrawRoutesAndWaypoints(QPainter& Painter);
  // What DrawWaypoints draws from, added to Signature.
  void WaypointsSignature(TSignature& Signature) const;
  // Where Layer lies on the view now, by whole pixels (its corner); false when it no longer fits
  // the view: another scale, turn or size, or panned beyond its margin.
  bool LayerPlace(const TViewLayer& Layer, QPoint& Corner) const;
  // Draws Layer anew at the view with Draw, which paints as on the view itself.
  void MakeLayer(TViewLayer& Layer, const QPainter& Like, uint64_t Key, const std::function<void(QPainter&)>& Draw);
  void DrawDistancePoints(QPainter& Painter) const;
  void DrawMarkAndAnchor(QPainter& Painter) const;
  void DrawScaleBar(QPainter& Painter);
  void DrawCompassNeedle(QPainter& Painter);
  // A small picture drawn alike frame after frame (the scale bar, the compass needle), kept with
  // what it shows.
  struct TKeptMark {
    TSignature Key;
    TSprite Sprite;
    QPoint At;
  };
  // Draws what Draw paints within Area of the view, from Mark while Key stays the same.
  void DrawKept(QPainter& Painter, TKeptMark& Mark, TSignature Key, const QRect& Area,
                const std::function<void(QPainter&)>& Draw);
  void DrawGRIB(QPainter& Painter);
  void DrawTides(QPainter& Painter) const;
  void DrawTracks(QPainter& Painter);
  // The shape of T brought up to date with its points, and its level for the view's scale.
  TTrackShape& TrackShape(const INavTrack& T) const;
  const TTrackShape::TLevel& TrackLevel(TTrackShape& Shape) const;
  // Draws the shape's chunks that the view shows, and the time marks along them (HasTimes).
  void DrawTrackShape(QPainter& Painter, const INavTrack& T, TTrackShape& Shape, bool Marks, double UTCOffset) const;
  // What the shown tracks (not the replay) look like in the view's scale and rotation: a change
  // of any of it draws the track layer anew.
  uint64_t TrackLayerKey(double UTCOffset) const;
  // The boat's current track when shown and not already among the visible tracks, else nullptr.
  INavTrack* ActiveTrack() const;
  void DrawLogbook(QPainter& Painter) const;
  const TSprite& WaypointIcon(const IWaypointType* Type);
  const TSprite& LabelSprite(const QString& Text, int32_t Size, uint8_t Style, uint32_t Color);
  QRectF ScaleBarRect() const;

  // The boat (KvNavViewerBoat.cpp).
  bool BoatPosition(TGeoPoint& Pos) const;
  bool BoatValid() const;
  double BoatCourse() const;
  double BoatHeading() const;
  double BoatSpeed() const;
  double ActiveLegCourse(bool& Valid) const;
  void DrawBoat(QPainter& Painter) const;
  // The boat's further layers around its pixel C (the GPS option bits).
  void DrawIMORings(QPainter& Painter, const QPointF& C) const;
  // The wind arrows, or (Vane) the apparent wind's vane drawn over the boat.
  void DrawWind(QPainter& Painter, const QPointF& C, bool Vane) const;
  void DrawLaylines(QPainter& Painter, const QPointF& C) const;
  void DrawCurrent(QPainter& Painter, const QPointF& C) const;
  void DrawBearingLine(QPainter& Painter) const;

  // AIS targets (KvNavViewerAIS.cpp).
  // The targets, and the CPA range circle under the boat (drawn after them).
  void DrawAIS(QPainter& Painter);
  void DrawCPARing(QPainter& Painter);
  // The key in FAISSymbols of a target's symbol, made when new: State 0 normal, 1 dangerous,
  // 2 lost; Angle on the screen (radians).
  uint32_t AISSymbol(bool ClassB, bool HasDirection, int32_t State, double Angle);
  double VectorPixels(double Speed) const;
  INavRouter* BoatRouter() const;

  // Routes (KvNavViewerRoutes.cpp).
  // With Signature only what would be drawn is added to it, and nothing drawn.
  void DrawRoutes(QPainter& Painter, TSignature* Signature = nullptr);
  const TSprite& PointSprite(uint32_t Colour);
  void DrawEditRoute(QPainter& Painter) const;
  // Names, distances and leg information of one route's points (pixels Line, positions Points,
  // their names and distances from the first point in metres) as the route options ask.
  void DrawRouteLabels(QPainter& Painter, const QString& RouteName, const std::vector<TGeoPoint>& Points,
                       const QPolygonF& Line, const std::vector<QString>& Names, const std::vector<double>& Distances,
                       const std::vector<QString>& Times, const QColor& Colour, bool LegInfo);
  // Metres in the view's large distance unit with its symbol.
  QString DistanceText(double Metres) const;
  void HitRoutes(double X, double Y, THits& Hits) const;
  INavRoute* PlannedRouteOf(IWaypointRoute* Stored) const;
  bool MoveRoutePoint(INavRoutePoint* Point, const TGeoPoint& Pos);
  INavRoutePoint* AppendRoutePoint(const TGeoPoint& Pos);
  INavRoutePoint* InsertRoutePoint(int32_t Index, const TGeoPoint& Pos);

  // Mouse (KvNavViewerMouse.cpp).
  void FindHits(double X, double Y, THits& Hits) const;
  void HitTracks(double X, double Y, THits& Hits) const;
  void HitLogbook(double X, double Y, THits& Hits) const;
  void UpdateMouse(int32_t X, int32_t Y);

  friend class TViewerPoll;

  QPointer<QObject> FWindow;
  uint16_t FViewerMask = 1;
  TKvPtr<IGeodeticRef> FMercator;
  mutable TKvPtr<IGeodeticRef> FMercator180;  // centred on 180°, made when a view first needs it
  IZRC2TileManager* FTileManager = nullptr;
  std::unique_ptr<QObject> FPoll;  // posts the deferred update once requested tiles arrive
  QTimer* FPollTimer = nullptr;    // owned by FPoll
  std::vector<std::pair<const IZRC2Chart*, std::array<int32_t, 5>>> FMissing;

  TViewerCallback FInvalidate = nullptr;
  void* FInvalidateData = nullptr;
  TViewerCallback FRepaint = nullptr;
  void* FRepaintData = nullptr;
  TViewerCallback FOnUpdateCalibration = nullptr;
  void* FOnUpdateCalibrationData = nullptr;
  TNavViewerEventProc FOnEvent = nullptr;
  void* FOnEventData = nullptr;
  TNavViewerEventProc FOnNotify = nullptr;
  void* FOnNotifyData = nullptr;

  // The view.
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FHasView = false;
  TGeoMapPoint FCentre;      // map point at the centre pixel
  double FScale = 10;        // map metres per pixel
  double FRotation = 0;
  double FCos = 1;
  double FSin = 0;
  TGeoPoint FViewPosition;
  TViewerPixel FCentrePixel{-0.5, -0.5};  // of a view of no pixels
  mutable TKvPtr<IGeodeticCalibration> FCalibration;
  mutable bool FCalibrationValid = false;
  int32_t FUpdateCount = 0;
  bool FRenderingCalibrated = false;
  // Charts the last RenderCalibrated left out, in part or whole.
  std::vector<IZRC2Chart*> FUndrawn;

  // Charts, back to front.
  std::vector<std::unique_ptr<TLayer>> FLayers;
  int32_t FAddedCount = 0;
  IZRC2Chart* FBackChart = nullptr;
  IZRC2Chart* FFrontChart = nullptr;
  IZRC2Chart* FActiveChart = nullptr;
  double FActiveChartRotation = 0;  // FActiveChart's own rotation, radians
  bool FTurningToCharts = false;     // chart-up tracking is turning the view to the charts' turn
  bool FChoosingChart = false;       // SelectChart is showing the chart chosen
  std::vector<TLayer*> FChartsAtMouse;
  bool FShowChartBounds = false;
  bool FHighlightChartAtMouse = false;
  uint32_t FFadeColor = 0;
  // The charts of the last complete frame: a repaint of an unchanged view (the boat moved, a
  // waypoint was added) copies them instead of reprojecting every pixel again.
  // While the view is panned by whole pixels, the frame is shifted and only the band it leaves
  // open is drawn; so it is kept with the view it shows.
  // The kept frame wraps round: view pixel (x, y) is kept at ((x + OriginX) mod width,
  // (y + OriginY) mod height), so that a pan moves the origin instead of every kept pixel, and
  // only the band it leaves open is stored again.
  std::vector<uint32_t> FChartFrame;
  int32_t FChartFrameOriginX = 0;
  int32_t FChartFrameOriginY = 0;
  uint64_t FChartFrameKey = 0;
  bool FChartFrameComplete = false;  // no tile was missing; else it serves until a tile comes
  int64_t FChartFrameArrivals = 0;   // the tile manager's arrivals when it was drawn
  TGeoMapPoint FChartFrameCentre;
  double FChartFrameScale = 0;
  double FChartFrameRotation = 0;
  uint64_t FChartFrameVersion = 0;
  int32_t FChartFrameWidth = 0;
  int32_t FChartFrameHeight = 0;
  uint64_t FChartsVersion = 1;  // changes with anything that changes the charts' pixels
  uint64_t FNightKey = 0;       // the night look the charts were last drawn in (NightKey)
  bool FLastRenderMissing = false;
  // The last picture showed tiles whose chart file did not answer: they are drawn anew once a
  // decode comes in (the file may answer again), watched at the tile manager's arrivals.
  bool FLastRenderUnanswered = false;
  bool FWatchUnanswered = false;
  int64_t FUnansweredArrivals = 0;
  uint32_t FClearColor = 0xFFE0E0E0u;

  // Mouse.
  TGeoPoint FMousePosition;
  TViewerPixelInt FMousePixel;
  bool FMouseInside = false;
  int32_t FMouseMode = NavMouseNormal;
  int32_t FMouseState = NavMouseStateIdle;
  THits FHits;
  TViewerPixelInt FDownPixel;
  TViewerPixelInt FLastDragPixel;
  bool FDragged = false;
  bool FDownLeft = false;
  THits FDownHits;
  bool FDragActive = false;      // an object follows the mouse
  TGeoPoint FDragPosition;       // where the dragged object is now

  // Tracking.
  int32_t FTrackingMode = NavTrackingNone;
  float FTrackingX = 0.5f;
  float FTrackingY = 0.5f;
  bool FAutoCursor = false;
  bool FLockAt100 = false;

  // Options.
  uint32_t FGPSOptions = NavGPSShow | NavGPSVectors;
  uint32_t FAISOptions = 0;
  uint32_t FGRIBOptions = 0;
  int32_t FGRIBIsobarInterval = 400;
  uint32_t FRouteOptions = NavRouteShow;
  uint32_t FRouteExtraOptions = 0;
  uint32_t FTideOptions = 0;
  uint32_t FWaypointOptions = NavWaypointShow | NavWaypointNames;
  int32_t FScaleMode = 1;
  double FPixelScale = 0.1715;
  int32_t FTimeCount = 6;
  double FTimeLength = 360;
  float FDepthScale = 1;
  bool FCurrent10x = false;
  bool FShowBearingLine = true;
  bool FShowCompassNeedle = true;
  bool FShowScaleBar = true;
  bool FShowTrackActive = true;
  bool FShowTrackNames = false;
  uint8_t FShowVisibleTracks = 1;
  bool FShowActiveLogbook = false;
  bool FShowAnchorGuard = false;
  double FCursorScale = 1.0;
  float FDistanceCircles = 1852;
  int32_t FDistanceCirclesCount = 3;
  int32_t FTrackPointInterval = 600;
  int32_t FTrackTimeInterval = 3600;
  uint32_t FGPSFixColor = 0xFF000000u;
  uint32_t FGPSNoFixColor = 0xFFFF0000u;
  int32_t FDepthUnit = 0;
  int32_t FDistanceLargeUnit = 0;
  int32_t FDistanceSmallUnit = 0;
  int32_t FSpeedUnit = 0;
  double FVesselA = 0, FVesselB = 0, FVesselC = 0, FVesselD = 0;
  int32_t FPanelWidth = 210;

  // Data.
  IWaypointDatabase* FUserDatabase = nullptr;
  INavBoat* FBoat = nullptr;
  INavRoutePlannerManager* FRoutePlanner = nullptr;
  IGRIBManager* FGRIB = nullptr;
  IWaypointRouteList* FVisibleRoutes = nullptr;
  INavTrackDrawList* FVisibleTracks = nullptr;
  IWaypointList* FVisibleWaypoints = nullptr;
  IWaypoint* FSelectedWaypoint = nullptr;
  INavRoute* FEditRoute = nullptr;
  INavRoutePoint* FEditRoutePoint = nullptr;
  int32_t FRouteEditMode = NavRouteEditAdd | NavRouteEditMove | NavRouteEditVectors;
  bool FTrackReplay = false;
  INavTrack* FReplayTrack = nullptr;
  TDateTime FReplayStart = 0;
  TDateTime FReplayEnd = 0;
  TGeoPoint FAnchorPosition;
  double FAnchorRadius = 0;
  TGeoPoint FMarkPosition;
  TDateTime FTime = 0;
  TDateTime FGRIBTime = 0;
  std::vector<TDistancePoint> FDistancePoints;
  int32_t FNextDistanceId = 1;

  // Drawing caches (pictures of waypoint types and label texts).
  QHash<const void*, TSprite> FIconCache;
  QHash<QString, TSprite> FLabelCache;
  int64_t FLabelCacheBytes = 0;
  QHash<const IWaypoint*, TWaypointLabel> FWaypointLabels;
  QHash<uint32_t, TSprite> FPointCache;
  QHash<uint32_t, TSprite> FAISSymbols;
  // The labels of each AIS target (by MMSI) as last drawn, with what they show. They are the
  // target's own (not in the shared label cache): a moving target's CPA text changes every few
  // frames, and each text it ever showed would otherwise stay in memory.
  struct TAISLabels {
    std::string Name;
    TSprite NameSprite;
    // The values behind the CPA text as last looked at: while they stay, the text is not made again.
    std::array<int64_t, 5> CPAKey{};
    QString CPAText;
    uint32_t CPAColour = 0;
    TSprite CPASprite;
    bool Used = false;
  };
  QHash<uint32_t, TAISLabels> FAISLabels;
  int64_t FAISLabelsMade = 0;
  // The lists one frame of the AIS layer fills, kept with their room from frame to frame: hundreds
  // of targets would otherwise grow them anew on every frame. What to blend where is a symbol (by
  // its key) or a target's name or CPA label (by MMSI), found only once every picture is made.
  struct TAISBlit {
    int32_t Kind = 0;  // 0 symbol, 1 name, 2 CPA
    uint32_t Key = 0;
    QPoint At;
  };
  std::vector<std::pair<const TAISTarget*, QPointF>> FAISShown;
  std::vector<TAISBlit> FAISBlits;
  std::vector<TSpriteAt> FAISSprites;
  std::array<QVector<QLineF>, 2> FAISVectors;
  // One character of the AIS labels drawn as MakeLabelSprite draws text, its white halo and its
  // ink apart, by character and colour. A label whose text changed is put together from them: a
  // text drawn as a path costs a hundred times more, and moving targets change their CPA texts
  // all the time. Few characters in few colours; node-based, so entries stay where they are.
  struct TGlyphPiece {
    QImage Halo, Ink;
    int Advance = 0;
  };
  std::unordered_map<uint64_t, TGlyphPiece> FGlyphPieces;
  int FGlyphHeight = 0;
  double FGlyphAscent = 0;
  // An AIS label (8 points, plain, Color with a white halo, as MakeLabelSprite makes it) put
  // together from the pictures of its characters.
  TSprite ComposedLabel(const QString& Text, uint32_t Color);
  const TGlyphPiece& GlyphPiece(QChar C, uint32_t Color);
  // Tracks prepared for drawing; a track no frame draws any more is forgotten after that frame.
  mutable std::unordered_map<const INavTrack*, TTrackShape> FTrackShapes;
  // The tide labels' lines laid out once: station names and the few height and rate texts repeat
  // from frame to frame, and laying a line out costs more than drawing it.
  mutable QHash<QString, TTideText> FTideTexts;
  mutable QFont FTideTextFont;
  // The shown tracks drawn apart: a panned frame blends the layer instead of drawing every leg again.
  TViewLayer FTrackLayer;
  // The routes and waypoints drawn apart (no route edited, nothing dragged), with what they showed.
  TViewLayer FMarkLayer;
  TSignature FMarkSignature;
  // The scale and turn of the view the routes and waypoints were last drawn in: while they change
  // (zooming) the layer would be drawn anew every frame, so they are drawn directly.
  double FMarkViewScale = 0;
  double FMarkViewRotation = 0;
  TKeptMark FScaleBarMark;
  TKeptMark FCompassMark;
};

// Where a bearing (radians from true north) points on a view turned by Rotation.
QPointF ScreenDirection(double Bearing, double Rotation);
// A line from From to To with Heads open arrowheads at To (the second a little behind the first).
void DrawArrow(QPainter& Painter, const QPointF& From, const QPointF& To, int32_t Heads);
// The colours of the true wind and of the current (or stream), at the boat and along routes.
inline constexpr uint32_t NavTrueWindColour = 0xFF0064DCu;
inline constexpr uint32_t NavCurrentColour = 0xFFAA5A00u;

// Map x moved by whole turns to the copy nearest NearX.
double MapXNear(double X, double NearX);

// Draws Line leg by leg: a long polyline that crosses itself makes the painter fill one huge
// self-intersecting outline, which costs far more than stroking its segments one by one.
void DrawLegs(QPainter& Painter, const QPolygonF& Line);

// Runs Work over bands of rows [Y0, Y1) on up to four threads when the job (Pixels) is large
// enough to pay for them, else at once on this thread.
void ParallelRows(int32_t Height, int64_t Pixels, const std::function<void(int32_t, int32_t)>& Work);

// The built-in boat shape or the one given to SetCursorBoat.
const std::vector<QPointF>& CursorBoat();

}  // namespace KvViewerImpl
