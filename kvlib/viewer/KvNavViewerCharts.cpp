#include "KvNavViewerImpl.h"

#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/geo/KvGeoDatum.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/graphics/KvNightScreen.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace KvViewerImpl {

namespace {

constexpr double Pi = 3.14159265358979323846;
// WGS 84, the Mercator the view is drawn in (the same as the calibration's PROJ reference, but
// computed here because the grid and the layers convert thousands of points per frame).
constexpr double WgsA = 6378137.0;
constexpr double WgsF = 1 / 298.257223563;
const double WgsE = std::sqrt(WgsF * (2 - WgsF));
// Map metres of one turn of longitude.
constexpr double World = 2 * Pi * WgsA;
// Grid step: chart pixels are found exactly at every GridStep-th view pixel and interpolated
// linearly between; over 32 pixels the projections of charts bend by far less than a pixel.
constexpr int32_t GridStep = 32;
// Tiles are decoded on the workers while the view shows what the cache has; checked this often.
constexpr int PollMilliseconds = 25;
// While only tiles whose chart file did not answer are watched: the share may stay away for hours.
constexpr int WatchMilliseconds = 500;
// Rows per thread below which one thread draws the whole view.
constexpr int64_t ParallelPixels = 200000;
// A chart drawn with more of its pixels than this across one view pixel is a speck of the view,
// too small to read: zoomed out that far, one looks at the coarser chart around it.
constexpr double ActiveChartMostPixelsPerViewPixel = 8;
// Two turns, radians, are the same within this (a turn read back from a stored view is computed
// anew from three of its corners).
bool SameTurn(double A, double B) { return std::fabs(std::remainder(A - B, 2 * Pi)) < 1e-6; }

struct TTileRef {
  const uint32_t* Pixels = nullptr;
  int32_t Shift = 0;  // levels above the wanted one (a coarser tile standing in)
  bool Opaque = false;
};

// The chart pixel P with its alpha A (neither 0 nor 255) over the opaque pixel D.
inline uint32_t BlendOver(uint32_t P, uint32_t A, uint32_t D) {
  const uint32_t R = (((P >> 16) & 255) * A + ((D >> 16) & 255) * (255 - A) + 127) / 255;
  const uint32_t G = (((P >> 8) & 255) * A + ((D >> 8) & 255) * (255 - A) + 127) / 255;
  const uint32_t B = ((P & 255) * A + (D & 255) * (255 - A) + 127) / 255;
  return 0xFF000000u | (R << 16) | (G << 8) | B;
}

// The night screen's transform of chart pixels, by tables.
struct TNightTables {
  bool Active = false;
  std::array<uint32_t, 256> OfLuma{};  // $00RRGGBB of the night colour of a luma
  // The palette of its own a chart is drawn in: the dusk one once the night view is made lighter
  // than it starts (a step of 1.5 above the default intensity), else the night one.
  int32_t OwnPalette = ZRC2PaletteNight;

  // Night colours when the night screen is on, except for printing.
  static TNightTables Now(bool Printing) {
    TNightTables T;
    const INightScreen* Screen = GetNightScreen();
    if (Printing || !Screen || !Screen->IsActive()) return T;
    T.Active = true;
    if (Screen->GetIntensity() >= KvNightDefaultIntensity * 1.5f) T.OwnPalette = ZRC2PaletteDusk;
    for (uint32_t Y = 0; Y < 256; ++Y) T.OfLuma[Y] = KvNightColorOf(Y * 0x010101u, Screen->GetIntensity()) & 0xFFFFFFu;
    return T;
  }
  // As the night screen computes it.
  static uint32_t Luma(uint32_t P) {
    return (299 * ((P >> 16) & 255) + 587 * ((P >> 8) & 255) + 114 * (P & 255) + 500) / 1000;
  }
  uint32_t Convert(uint32_t P) const { return Active ? (P & 0xFF000000u) | OfLuma[Luma(P)] : P; }
};

// What decides the night look of a frame: off, or on at an intensity.
uint64_t NightKey() {
  const INightScreen* Screen = GetNightScreen();
  if (!Screen || !Screen->IsActive()) return 0;
  const float Intensity = Screen->GetIntensity();
  uint32_t Bits = 0;
  std::memcpy(&Bits, &Intensity, sizeof Bits);
  return uint64_t(Bits) + 1;
}

class TTileSet {
 public:
  ~TTileSet() {
    for (IZRC2Tile* T : FHeld) ObjectDelete(T);
  }
  void Hold(IZRC2Tile* Tile) { FHeld.push_back(Tile); }

 private:
  std::vector<IZRC2Tile*> FHeld;
};

}  // namespace

double MapXNear(double X, double NearX) {
  const double Turns = std::round((NearX - X) / World);
  return Turns != 0 ? X + World * Turns : X;
}

namespace {

// Threads kept for the bands of ParallelRows: starting three threads for every layer of every
// frame costs more than blending what they share. One caller at a time; a second one (another
// viewer's thread, or a band that splits again) gets false and does its work alone.
class TBandPool {
 public:
  explicit TBandPool(int Workers) {
    for (int I = 0; I < Workers; ++I) FThreads.emplace_back([this] { Serve(); });
  }
  ~TBandPool() {
    {
      std::lock_guard Lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    for (std::thread& T : FThreads) T.join();
  }
  int32_t Workers() const { return int32_t(FThreads.size()); }

  bool Run(int32_t Height, int32_t Bands, const std::function<void(int32_t, int32_t)>& Work) {
    std::unique_lock Busy(FBusy, std::try_to_lock);
    if (!Busy) return false;
    {
      std::lock_guard Lock(FMutex);
      FWork = &Work;
      FHeight = Height;
      FBand = (Height + Bands - 1) / Bands;
      FNext = 0;
      FBands = Bands;
      FLeft = Bands;
    }
    FWake.notify_all();
    // This thread takes bands too, so that a worker slow to wake on a busy machine delays nothing.
    std::unique_lock Lock(FMutex);
    while (FNext < FBands) RunBand(Lock);
    FDone.wait(Lock, [this] { return FLeft == 0; });
    FWork = nullptr;
    return true;
  }

 private:
  // Runs the next band with the lock released; called with it held.
  void RunBand(std::unique_lock<std::mutex>& Lock) {
    const int32_t I = FNext++;
    const int32_t Y0 = I * FBand, Y1 = std::min(FHeight, Y0 + FBand);
    const auto* Work = FWork;
    Lock.unlock();
    if (Y0 < Y1) (*Work)(Y0, Y1);
    Lock.lock();
    if (--FLeft == 0) FDone.notify_all();
  }
  void Serve() {
    std::unique_lock Lock(FMutex);
    for (;;) {
      FWake.wait(Lock, [this] { return FStop || FNext < FBands; });
      if (FStop) return;
      RunBand(Lock);
    }
  }

  std::mutex FBusy;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FDone;
  const std::function<void(int32_t, int32_t)>* FWork = nullptr;
  int32_t FHeight = 0;
  int32_t FBand = 0;
  int32_t FNext = 0;
  int32_t FBands = 0;
  int32_t FLeft = 0;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

TBandPool& BandPool() {
  static TBandPool Pool(std::clamp<int>(int(std::thread::hardware_concurrency()), 1, 4) - 1);
  return Pool;
}

}  // namespace

void ParallelRows(int32_t Height, int64_t Pixels, const std::function<void(int32_t, int32_t)>& Work) {
  if (Pixels >= ParallelPixels && Height > 1) {
    TBandPool& Pool = BandPool();
    const int32_t Bands = std::min(Height, Pool.Workers() + 1);
    if (Bands > 1 && Pool.Run(Height, Bands, Work)) return;
  }
  Work(0, Height);
}

// Posts the deferred update when the tiles a render missed have been decoded.
class TViewerPoll final : public QObject {
 public:
  explicit TViewerPoll(TNavViewerImpl& Viewer) : FViewer(Viewer) {}
  void Check() { FViewer.PollTiles(); }

 private:
  TNavViewerImpl& FViewer;
};

TNavViewerImpl::TNavViewerImpl(QObject* Window, uint16_t ViewerMask) : FWindow(Window), FViewerMask(ViewerMask) {
  IKvError* Error = nullptr;
  const auto* Wgs84 = GeodeticsGetGlobals().DatumTable.FindDatum("WGS84");
  FMercator.reset(GeodeticRefInitMercator(0, Wgs84 ? *Wgs84 : GeodeticsGetGlobals().DefaultDatum, Error));
  if (!FMercator) {
    Error = nullptr;
    FMercator.reset(GeodeticRefInitMercator(0, GeodeticsGetGlobals().DefaultDatum, Error));
  }
  FCalibration.reset(GeodeticCalibrationCreate());
  auto* Poll = new TViewerPoll(*this);
  FPoll.reset(Poll);
  FPollTimer = new QTimer(Poll);
  FPollTimer->setInterval(PollMilliseconds);
  QObject::connect(FPollTimer, &QTimer::timeout, Poll, [Poll] { Poll->Check(); });
}

TNavViewerImpl::~TNavViewerImpl() = default;

// --- geometry ---

TGeoMapPoint TNavViewerImpl::PixelToMap(double X, double Y) const {
  const double DX = X - FCentrePixel.X, DY = Y - FCentrePixel.Y;
  return {FCentre.X + FScale * (DX * FCos - DY * FSin), FCentre.Y + FScale * (-DX * FSin - DY * FCos)};
}

TViewerPixel TNavViewerImpl::MapToPixel(const TGeoMapPoint& Map) const {
  const double UX = (Map.X - FCentre.X) / FScale, UY = (Map.Y - FCentre.Y) / FScale;
  return {FCentrePixel.X + UX * FCos - UY * FSin, FCentrePixel.Y - UX * FSin - UY * FCos};
}

bool TNavViewerImpl::GeoToMapNear(const TGeoPoint& Pos, double NearX, TGeoMapPoint& Map) const {
  if (!std::isfinite(Pos.Latitude) || !std::isfinite(Pos.Longitude) || std::fabs(Pos.Latitude) >= Pi / 2 - 1e-9)
    return false;
  const double S = std::sin(Pos.Latitude);
  Map.X = MapXNear(WgsA * Pos.Longitude, NearX);
  Map.Y = WgsA * (std::atanh(S) - WgsE * std::atanh(WgsE * S));
  return true;
}

bool TNavViewerImpl::GeoToMap(const TGeoPoint& Pos, TGeoMapPoint& Map) const {
  return GeoToMapNear(Pos, FCentre.X, Map);
}

bool TNavViewerImpl::MapToGeo(const TGeoMapPoint& Map, TGeoPoint& Pos) const {
  if (!std::isfinite(Map.X) || !std::isfinite(Map.Y)) return false;
  const double T = std::exp(-Map.Y / WgsA);
  double Lat = Pi / 2 - 2 * std::atan(T);
  for (int I = 0; I < 12; ++I) {
    const double ES = WgsE * std::sin(Lat);
    const double Next = Pi / 2 - 2 * std::atan(T * std::pow((1 - ES) / (1 + ES), WgsE / 2));
    const bool Done = std::fabs(Next - Lat) < 1e-13;
    Lat = Next;
    if (Done) break;
  }
  Pos.Latitude = Lat;
  Pos.Longitude = Map.X / WgsA;
  if (!(Pos.Longitude > -Pi && Pos.Longitude <= Pi)) {
    Pos.Longitude = std::remainder(Pos.Longitude, 2 * Pi);
    if (Pos.Longitude <= -Pi) Pos.Longitude += 2 * Pi;
  }
  return true;
}

bool TNavViewerImpl::PixelToGeo(double X, double Y, TGeoPoint& Pos) const {
  return MapToGeo(PixelToMap(X, Y), Pos);
}

bool TNavViewerImpl::GeoToPixel(const TGeoPoint& Pos, TViewerPixel& Pixel) const {
  TGeoMapPoint Map;
  if (!GeoToMap(Pos, Map)) return false;
  Pixel = MapToPixel(Map);
  return true;
}

TGeoBox TNavViewerImpl::ViewGeoBox(double Margin) const {
  TGeoBox Box;
  if (!FHasView || FWidth <= 0 || FHeight <= 0) return Box;
  double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
  for (const auto& [X, Y] : {std::pair{-Margin, -Margin}, {FWidth + Margin, -Margin}, {-Margin, FHeight + Margin},
                             {FWidth + Margin, FHeight + Margin}}) {
    const TGeoMapPoint M = PixelToMap(X, Y);
    MinX = std::min(MinX, M.X);
    MaxX = std::max(MaxX, M.X);
    MinY = std::min(MinY, M.Y);
    MaxY = std::max(MaxY, M.Y);
  }
  TGeoPoint Low, High;
  // Mercator keeps latitude and longitude apart, each growing with its map coordinate.
  if (!MapToGeo({MinX, MinY}, Low) || !MapToGeo({MaxX, MaxY}, High)) return Box;
  // The longitudes as the map runs, past ±180° where the view does.
  if (MaxX - MinX >= World) return Box;
  Box.LatMin = Low.Latitude;
  Box.LatMax = High.Latitude;
  Box.LonMin = MinX / WgsA;
  Box.LonMax = MaxX / WgsA;
  Box.LonCentre = FCentre.X / WgsA;
  Box.Valid = std::isfinite(Box.LatMin) && std::isfinite(Box.LatMax) && std::isfinite(Box.LonMin) &&
              std::isfinite(Box.LonMax);
  return Box;
}

bool TGeoBox::Contains(const TGeoPoint& P) const {
  if (!Valid) return true;
  if (!(P.Latitude >= LatMin && P.Latitude <= LatMax)) return false;
  // The copy of the position nearest the view's centre, as the view draws it.
  const double Lon = P.Longitude + 2 * Pi * std::round((LonCentre - P.Longitude) / (2 * Pi));
  return Lon >= LonMin && Lon <= LonMax;
}

double TNavViewerImpl::OutlineShift(const TLayer& L) const { return MapXNear(L.CentreX, FCentre.X) - L.CentreX; }

double TNavViewerImpl::CalibrationOffset() const {
  // The view's centre is within half a turn of 0.
  if (std::fabs(FCentre.X) <= World / 4) return 0;
  return FCentre.X > 0 ? World / 2 : -World / 2;
}

double TNavViewerImpl::GroundScale() const {
  // Mercator stretches by 1 / cos(latitude) (the ellipsoid's factor differs by < 0.7 %).
  return FScale * std::cos(FViewPosition.Latitude) /
         std::sqrt(1 - WgsE * WgsE * std::sin(FViewPosition.Latitude) * std::sin(FViewPosition.Latitude));
}

uint64_t TNavViewerImpl::ViewKey() const {
  uint64_t H = 1469598103934665603ull;
  auto Mix = [&H](double V) {
    uint64_t B = 0;
    std::memcpy(&B, &V, sizeof B);
    H = (H ^ B) * 1099511628211ull;
  };
  Mix(FCentre.X);
  Mix(FCentre.Y);
  Mix(FScale);
  Mix(FRotation);
  Mix(FWidth);
  Mix(FHeight);
  return H;
}

void TNavViewerImpl::SetViewFrom(const TGeoMapPoint& CentreMap, double Scale, double Rotation) {
  FCentre = CentreMap;
  // A view panned across ±180° goes on at the same place of the other copy of the map.
  if (std::isfinite(FCentre.X)) FCentre.X = MapXNear(FCentre.X, 0);
  if (std::isfinite(Scale) && Scale > 1e-6 && Scale < 1e8) FScale = Scale;
  FRotation = std::remainder(Rotation, 2 * Pi);
  if (FRotation < 0) FRotation += 2 * Pi;
  FCos = std::cos(FRotation);
  FSin = std::sin(FRotation);
  FHasView = true;
}

void TNavViewerImpl::ViewChanged(bool ByUser) {
  FCalibrationValid = false;
  TGeoPoint Pos;
  if (MapToGeo(FCentre, Pos)) FViewPosition = Pos;
  if (ByUser) RaiseEvent(NavEventViewChanged, nullptr);
  // A view without pixels (a viewer not laid out yet, a hidden panel's) has no view to keep: its
  // calibration is a stand-in of one pixel, half a pixel off its centre.
  if (FOnUpdateCalibration && FWidth > 0 && FHeight > 0 && GetViewCalibration())
    FOnUpdateCalibration(FOnUpdateCalibrationData);
  CheckActiveChart();
  Invalidate();
}

void TNavViewerImpl::SetViewport(int32_t, int32_t, int32_t Width, int32_t Height) {
  Width = std::max(0, Width);
  Height = std::max(0, Height);
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  FCentrePixel = {FWidth / 2.0 - 0.5, FHeight / 2.0 - 0.5};
  if (FHasView) ViewChanged(false);
}

const IGeodeticCalibration* TNavViewerImpl::GetCalibration() const {
  return FLayers.empty() ? nullptr : GetViewCalibration();
}

const IGeodeticCalibration* TNavViewerImpl::GetViewCalibration() const {
  if (!FHasView || !FMercator) return nullptr;
  if (!FCalibrationValid) {
    const double Offset = CalibrationOffset();
    if (Offset != 0 && !FMercator180) {
      IKvError* Error = nullptr;
      FMercator180.reset(GeodeticRefInitMercator(Pi, *FMercator->GetDatum(), Error));
      if (!FMercator180) return nullptr;
    }
    const int32_t W = std::max(1, FWidth), H = std::max(1, FHeight);
    // Three corners of the view; the calibration is the view's affine map whatever points it
    // was fitted to, and with (0, 0) first a print scales it about the origin.
    const TGeoPixel P1{0, 0}, P2{double(W), 0}, P3{double(W), double(H)};
    TGeoMapPoint M1 = PixelToMap(P1.X, P1.Y), M2 = PixelToMap(P2.X, P2.Y), M3 = PixelToMap(P3.X, P3.Y);
    for (TGeoMapPoint* M : {&M1, &M2, &M3}) M->X -= Offset;
    IKvError* Error = nullptr;
    if (!FCalibration->SetFrom3Points(P1, P2, P3, M1, M2, M3, W, H, Offset != 0 ? *FMercator180 : *FMercator, Error))
      return nullptr;
    FCalibrationValid = true;
  }
  return FCalibration.get();
}

bool TNavViewerImpl::SetViewFromCalibration(const IGeodeticCalibration& Calibration, const TViewerPixel& Centre) {
  const TGeoPixel C{Centre.X, Centre.Y};
  TGeoPoint G0, G1, G2;
  if (!Calibration.PixelToGeo(C, G0) || !Calibration.PixelToGeo({C.X + 1, C.Y}, G1) ||
      !Calibration.PixelToGeo({C.X, C.Y - 1}, G2))
    return false;
  TGeoMapPoint M0, M1, M2;
  if (!GeoToMap(G0, M0) || !GeoToMapNear(G1, M0.X, M1) || !GeoToMapNear(G2, M0.X, M2)) return false;
  const double Scale = std::hypot(M1.X - M0.X, M1.Y - M0.Y);
  // The bearing of the view's up direction.
  const double Rotation = std::atan2(M2.X - M0.X, M2.Y - M0.Y);
  SetViewFrom(M0, Scale, Rotation);
  return true;
}

void TNavViewerImpl::SetCalibration(const IGeodeticCalibration& Calibration) {
  const int32_t W = Calibration.GetWidth(), H = Calibration.GetHeight();
  if (W > 0 && H > 0 && SetViewFromCalibration(Calibration, {W / 2.0 - 0.5, H / 2.0 - 0.5})) ViewChanged(false);
}

void TNavViewerImpl::SetOnUpdateCalibration(TViewerCallback Callback, void* Data) {
  FOnUpdateCalibration = Callback;
  FOnUpdateCalibrationData = Data;
}

const TGeoPoint* TNavViewerImpl::GetViewPosition() const { return &FViewPosition; }
const TViewerPixel* TNavViewerImpl::GetViewCenterPixel() const { return &FCentrePixel; }

void TNavViewerImpl::SetPositionAtPixel(TGeoPoint Position, const TViewerPixel& Pixel) {
  TGeoMapPoint Map;
  if (!GeoToMap(Position, Map)) return;
  double Scale = FScale;
  if (const TLayer* L = FrontLayerAt(Position)) {
    // 100 %: one chart pixel per view pixel where the position is.
    double CX = 0, CY = 0;
    TZRC2LatLon P{Position.Latitude, Position.Longitude}, Q;
    TGeoMapPoint MQ;
    if (L->Chart->LatLonToPixel(P, CX, CY) && L->Chart->PixelToLatLon(CX + 1, CY, Q) &&
        GeoToMapNear({Q.Lat, Q.Lon}, Map.X, MQ))
      Scale = std::hypot(MQ.X - Map.X, MQ.Y - Map.Y);
    else
      Scale = L->Detail;
  }
  SetViewFrom(Map, Scale, FRotation);
  // The centre may have moved to the other copy of Map.
  Map = FCentre;
  const TGeoMapPoint At = PixelToMap(Pixel.X, Pixel.Y);
  SetViewFrom({FCentre.X + (Map.X - At.X), FCentre.Y + (Map.Y - At.Y)}, FScale, FRotation);
  ViewChanged(false);
}

void TNavViewerImpl::ZoomAt(double Factor, const TViewerPixel& Pivot) {
  if (!FHasView || !std::isfinite(Factor) || Factor <= 0) return;
  const TGeoMapPoint Before = PixelToMap(Pivot.X, Pivot.Y);
  SetViewFrom(FCentre, FScale / Factor, FRotation);
  const TGeoMapPoint After = PixelToMap(Pivot.X, Pivot.Y);
  SetViewFrom({FCentre.X + (Before.X - After.X), FCentre.Y + (Before.Y - After.Y)}, FScale, FRotation);
  ViewChanged(false);
}

void TNavViewerImpl::Pan(int32_t DX, int32_t DY) {
  if (!FHasView) return;
  SetViewFrom(PixelToMap(FCentrePixel.X - DX, FCentrePixel.Y - DY), FScale, FRotation);
  ViewChanged(false);
}

void TNavViewerImpl::SetRotation(double Angle) {
  if (!std::isfinite(Angle)) return;
  // Without a view the rotation waits for the first one; it must not make a view of its own.
  const bool HadView = FHasView;
  SetViewFrom(FCentre, FScale, Angle);
  FHasView = HadView;
  if (FHasView) ViewChanged(false);
}

// --- charts ---

// From the chart's footprint: a chart that is never drawn never builds its transformations nor
// opens its file.
void TNavViewerImpl::PrepareLayer(TLayer& Layer) const {
  const IZRC2Chart* C = Layer.Chart;
  TZRC2Footprint F;
  C->GetFootprint(F);
  Layer.Outline.clear();
  Layer.CentreX = 0;
  TGeoMapPoint MA, MB;
  const bool HaveCentre = F.HasCentre && GeoToMapNear({F.Centre.Lat, F.Centre.Lon}, 0, MA);
  if (HaveCentre) Layer.CentreX = MA.X;
  // Straight on the raster, so bent on the map where the projections differ.
  Layer.Clipped = C->GetBorderCount() >= 3;
  Layer.Outline.reserve(static_cast<size_t>(F.OutlineCount));
  for (int32_t I = 0; I < F.OutlineCount; ++I) {
    TGeoMapPoint M;
    if (GeoToMapNear({F.Outline[I].Lat, F.Outline[I].Lon}, Layer.CentreX, M)) Layer.Outline.push_back(M);
  }
  Layer.OutlineMin = Layer.OutlineMax = Layer.Outline.empty() ? TGeoMapPoint{} : Layer.Outline.front();
  for (const TGeoMapPoint& M : Layer.Outline) {
    Layer.OutlineMin = {std::min(Layer.OutlineMin.X, M.X), std::min(Layer.OutlineMin.Y, M.Y)};
    Layer.OutlineMax = {std::max(Layer.OutlineMax.X, M.X), std::max(Layer.OutlineMax.Y, M.Y)};
  }
  Layer.Detail = 1;
  if (HaveCentre && F.HasEast && GeoToMapNear({F.East.Lat, F.East.Lon}, MA.X, MB))
    Layer.Detail = std::max(1e-3, std::hypot(MB.X - MA.X, MB.Y - MA.Y));
}

bool TNavViewerImpl::LayerBefore(const TLayer& A, const TLayer& B) const {
  auto Rank = [this](const TLayer& L) { return L.Chart == FBackChart ? 0 : L.Chart == FFrontChart ? 2 : 1; };
  if (Rank(A) != Rank(B)) return Rank(A) < Rank(B);
  // The coarser chart behind: the most detailed chart shows in front.
  if (A.Detail != B.Detail) return A.Detail > B.Detail;
  return A.Added < B.Added;
}

void TNavViewerImpl::SortLayers() {
  ++FChartsVersion;
  std::stable_sort(FLayers.begin(), FLayers.end(), [this](const auto& A, const auto& B) { return LayerBefore(*A, *B); });
}

TLayer* TNavViewerImpl::FindLayer(const IZRC2Chart* Chart) const {
  for (const auto& L : FLayers)
    if (L->Chart == Chart) return L.get();
  return nullptr;
}

bool TNavViewerImpl::LayerCovers(const TLayer& Layer, const TGeoPoint& Pos) const {
  return Layer.Chart->Covers({Pos.Latitude, Pos.Longitude});
}

TLayer* TNavViewerImpl::FrontLayerAt(const TGeoPoint& Pos) const {
  for (auto It = FLayers.rbegin(); It != FLayers.rend(); ++It)
    if (LayerCovers(**It, Pos)) return It->get();
  return nullptr;
}

int32_t TNavViewerImpl::AddChart(IZRC2Chart* Chart) {
  if (!Chart) return -1;
  if (!FindLayer(Chart)) {
    auto L = std::make_unique<TLayer>();
    L->Chart = Chart;
    L->Added = FAddedCount++;
    PrepareLayer(*L);
    // Within an update the layers are sorted once at its end: a thousand charts added then cost
    // no thousand passes over the layers.
    if (FUpdateCount > 0) {
      FLayers.push_back(std::move(L));
      ++FChartsVersion;
      return static_cast<int32_t>(FLayers.size() - 1);
    }
    // Layers in order take a new one at its place (as sorting all would put it, the order being
    // total), which keeps adding a thousand charts from sorting a thousand times.
    const auto Before = [this](const auto& A, const auto& B) { return LayerBefore(*A, *B); };
    if (std::is_sorted(FLayers.begin(), FLayers.end(), Before)) {
      FLayers.insert(std::upper_bound(FLayers.begin(), FLayers.end(), L, Before), std::move(L));
      ++FChartsVersion;
    } else {
      FLayers.push_back(std::move(L));
      SortLayers();
    }
    ViewChanged(false);
  }
  for (size_t I = 0; I < FLayers.size(); ++I)
    if (FLayers[I]->Chart == Chart) return static_cast<int32_t>(I);
  return -1;
}

void TNavViewerImpl::RemoveChart(IZRC2Chart* Chart) {
  const auto It = std::find_if(FLayers.begin(), FLayers.end(), [Chart](const auto& L) { return L->Chart == Chart; });
  if (It == FLayers.end()) return;
  FChartsAtMouse.clear();
  FLayers.erase(It);
  ++FChartsVersion;
  if (FBackChart == Chart) FBackChart = nullptr;
  if (FFrontChart == Chart) FFrontChart = nullptr;
  FMissing.erase(std::remove_if(FMissing.begin(), FMissing.end(), [Chart](const auto& M) { return M.first == Chart; }),
                 FMissing.end());
  if (FUpdateCount == 0) ViewChanged(false);
}

void TNavViewerImpl::BeginUpdate() { ++FUpdateCount; }

void TNavViewerImpl::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) {
    SortLayers();
    ViewChanged(false);
  }
}

IZRC2ChartLayer* TNavViewerImpl::FindChart(const IZRC2Chart* After) const {
  if (FLayers.empty()) return nullptr;
  if (!After) return FLayers.front().get();
  for (size_t I = 0; I + 1 < FLayers.size(); ++I)
    if (FLayers[I]->Chart == After) return FLayers[I + 1].get();
  return nullptr;
}

TLayer* TNavViewerImpl::ActiveLayerAt(const TGeoPoint& Pos) const {
  TLayer* Front = nullptr;
  for (auto It = FLayers.rbegin(); It != FLayers.rend(); ++It) {
    TLayer* L = It->get();
    if (!LayerCovers(*L, Pos)) continue;
    if (!Front) Front = L;
    // A chart brought to the front by the user stays the one looked at.
    if (L->Chart == FFrontChart || FScale <= L->Detail * ActiveChartMostPixelsPerViewPixel) return L;
  }
  return Front;
}

IZRC2ChartLayer* TNavViewerImpl::GetActiveChart() const {
  if (!FHasView) return nullptr;
  return FrontLayerAt(FViewPosition);
}

double TNavViewerImpl::ChartTurnAt(const TGeoPoint& Pos) const {
  const TLayer* L = ActiveLayerAt(Pos);
  if (!L || !L->Chart || FScale > L->Detail * ActiveChartMostPixelsPerViewPixel) return 0;
  return L->Chart->GetRotation();
}

void TNavViewerImpl::CheckActiveChart() {
  IZRC2ChartLayer* L = GetActiveChart();
  IZRC2Chart* C = L ? L->GetChart() : nullptr;
  const bool Changed = C != FActiveChart;
  // The chart that is left may be on its way out (RemoveChart): only its rotation, taken while
  // it was active, is read.
  const double LeftTurn = FActiveChart ? FActiveChartRotation : 0;
  FActiveChart = C;
  FActiveChartRotation = C ? C->GetRotation() : 0;
  if (FHasView && !FTurningToCharts) {
    // A chart chosen is shown as chosen: chart up would put the boat back at the tracking point
    // (the caller ends tracking after the choice).
    const bool Tracking = IsTrackingActive() && !FChoosingChart;
    TGeoPoint Boat;
    if (Tracking && FTrackingMode == NavTrackingChartUp && BoatPosition(Boat)) {
      // Chart up follows the charts at the boat as the view shows them now (zoomed, or a chart
      // added or removed), not only at the boat's next position.
      if (!SameTurn(FRotation, ChartTurnAt(Boat))) {
        FTurningToCharts = true;
        UpdateView();
        FTurningToCharts = false;
      }
    } else if (!Tracking || FTrackingMode == NavTrackingCentre) {
      // Elsewhere tracking turns the view itself. A stored tracking mode without a boat position
      // turns nothing, so the turns of the charts are the view's.
      // A turn belongs to the chart that has it: a view turned as the chart it leaves is printed
      // (chosen, or put upright) comes back north up, unless the next chart is printed turned
      // alike.
      const bool Left = Changed && !SameTurn(LeftTurn, 0) && SameTurn(FRotation, LeftTurn) &&
                        !(C && SameTurn(FActiveChartRotation, LeftTurn));
      // Zoomed out until the turned chart is a speck of the view, one looks at the coarser chart
      // behind it, or at nothing readable: the turn the speck gave the view goes with it.
      const bool Speck = C && !SameTurn(FActiveChartRotation, 0) && SameTurn(FRotation, FActiveChartRotation) &&
                         !SameTurn(ChartTurnAt(FViewPosition), FActiveChartRotation);
      // A view without any chart has no chart to be turned by (one kept turned from before, when
      // such a view was not stored, comes back north up).
      const bool Bare = FLayers.empty() && !SameTurn(FRotation, 0);
      if (Left || Speck || Bare) {
        SetViewFrom(FCentre, FScale, 0);
        // Turned about its centre, the view keeps its position and so its active chart.
        ViewChanged(false);
      }
    }
  }
  // Turned to the charts, a tracked view may have moved on to another chart, already told.
  if (Changed && FActiveChart == C) RaiseNotify(NavNotifyChartChosen, C);
}

void TNavViewerImpl::SendChartToBack(IZRC2Chart* Chart) {
  FBackChart = Chart;
  if (Chart && FFrontChart == Chart) FFrontChart = nullptr;
}

void TNavViewerImpl::BringChartToFront(IZRC2Chart* Chart) {
  FFrontChart = Chart;
  if (Chart && FBackChart == Chart) FBackChart = nullptr;
}

void TNavViewerImpl::ApplyChartOrder() {
  SortLayers();
  CheckActiveChart();
  Invalidate();
}

IZRC2ChartLayer* TNavViewerImpl::GetChartAtMouse(int32_t Index) const {
  return Index >= 0 && Index < GetChartAtMouseCount() ? FChartsAtMouse[Index] : nullptr;
}

void TNavViewerImpl::SelectChart(IZRC2Chart* Chart) {
  TLayer* L = Chart ? FindLayer(Chart) : nullptr;
  if (!L) return;
  TZRC2LatLon P;
  TGeoMapPoint M;
  if (!Chart->PixelToLatLon(Chart->GetWidth() / 2.0, Chart->GetHeight() / 2.0, P) || !GeoToMap({P.Lat, P.Lon}, M))
    return;
  SetViewFrom(M, L->Detail, Chart->GetRotation());
  FChoosingChart = true;
  ViewChanged(false);
  FChoosingChart = false;
}

void TNavViewerImpl::SetShowChartBounds(bool Show) {
  FShowChartBounds = Show;
  Invalidate();
}

void TNavViewerImpl::SetHighlightChartAtMouse(bool Highlight) {
  FHighlightChartAtMouse = Highlight;
  Invalidate();
}

void TNavViewerImpl::SetChartFadeColor(uint32_t Color) {
  FFadeColor = Color;
  ++FChartsVersion;
  Invalidate();
}

void TNavViewerImpl::SetClearColor(uint32_t Color) {
  FClearColor = Color | 0xFF000000u;
  ++FChartsVersion;
  Invalidate();
}

void TNavViewerImpl::SetTileManager(IZRC2TileManager* TileManager) {
  FTileManager = TileManager;
  FMissing.clear();
  ++FChartsVersion;
  Invalidate();
}

// --- callbacks ---

void TNavViewerImpl::SetInvalidateCallback(TViewerCallback Callback, void* Data) {
  FInvalidate = Callback;
  FInvalidateData = Data;
}

void TNavViewerImpl::SetRepaintCallback(TViewerCallback Callback, void* Data) {
  FRepaint = Callback;
  FRepaintData = Data;
}

void TNavViewerImpl::AttachWindow(QObject* Window) { FWindow = Window; }
void TNavViewerImpl::DetachWindow() { FWindow = nullptr; }

void TNavViewerImpl::Invalidate() {
  if (FUpdateCount == 0 && FInvalidate) FInvalidate(FInvalidateData);
}

void TNavViewerImpl::Repaint() {
  // What follows the mouse is drawn at once, not at the next paint, so that it keeps up with it.
  if (FUpdateCount > 0) return;
  if (FRepaint)
    FRepaint(FRepaintData);
  else
    Invalidate();
}

void TNavViewerImpl::Update() {
  CheckActiveChart();
  Invalidate();
}

void TNavViewerImpl::RaiseEvent(int32_t Code, void* Object) {
  if (FOnEvent) FOnEvent(FOnEventData, TNavViewerEvent{Code, Object});
}

void TNavViewerImpl::RaiseNotify(int32_t Code, void* Object) {
  if (FOnNotify) FOnNotify(FOnNotifyData, TNavViewerEvent{Code, Object});
}

void TNavViewerImpl::SetOnViewerEvent(TNavViewerEventProc Proc, void* Data) {
  FOnEvent = Proc;
  FOnEventData = Data;
}

void TNavViewerImpl::SetOnNotify(TNavViewerEventProc Proc, void* Data) {
  FOnNotify = Proc;
  FOnNotifyData = Data;
}

void TNavViewerImpl::PollTiles() {
  if (!FTileManager) {
    FPollTimer->stop();
    return;
  }
  if (FWatchUnanswered) {
    const auto AllIn = [this] {
      for (const auto& [Chart, R] : FMissing)
        for (int32_t Row = R[2]; Row < R[4]; ++Row)
          for (int32_t Col = R[1]; Col < R[3]; ++Col)
            if (!FTileManager->HasTile(Chart, R[0], Col, Row)) return false;
      return true;
    };
    const bool MissingIn = !FMissing.empty() && AllIn();
    const bool Answered = FTileManager->GetArrivalCount() != FUnansweredArrivals;
    if (!MissingIn && !Answered) return;
    if (MissingIn) FMissing.clear();
    FWatchUnanswered = !Answered;
    if (FMissing.empty() && !FWatchUnanswered) FPollTimer->stop();
    if (FMissing.empty()) FPollTimer->setInterval(WatchMilliseconds);
    if (FWindow)
      QCoreApplication::postEvent(FWindow, new TViewerUpdateEvent());
    else
      Invalidate();
    return;
  }
  for (const auto& [Chart, R] : FMissing)
    for (int32_t Row = R[2]; Row < R[4]; ++Row)
      for (int32_t Col = R[1]; Col < R[3]; ++Col)
        if (!FTileManager->HasTile(Chart, R[0], Col, Row)) return;
  FPollTimer->stop();
  FMissing.clear();
  if (FWindow)
    QCoreApplication::postEvent(FWindow, new TViewerUpdateEvent());
  else
    Invalidate();
}

// --- rendering ---

void TNavViewerImpl::Render(IBmp32& Target) {
  if (Target.GetWidth() != FWidth || Target.GetHeight() != FHeight)
    SetViewport(0, 0, Target.GetWidth(), Target.GetHeight());
  if (FWidth <= 0 || FHeight <= 0 || !Target.GetPixels()) return;
  // Night view changes every chart pixel: no kept frame of the other look may be reused.
  if (const uint64_t Night = NightKey(); Night != FNightKey) {
    FNightKey = Night;
    ++FChartsVersion;
  }
  const uint64_t FrameKey = (ViewKey() ^ (FChartsVersion * 0x9E3779B97F4A7C15ull)) + (FHasView ? 1 : 0);
  const int32_t W = FWidth, H = FHeight;
  const bool HaveFrame = FChartFrameKey != 0 && FChartFrameWidth == W && FChartFrameHeight == H;
  // Read before drawing: a tile that comes in while the frame is drawn makes the next one draw.
  const int64_t Arrivals = FTileManager ? FTileManager->GetArrivalCount() : 0;
  // A frame drawn while tiles were missing serves again until one of them comes (a view asked
  // to paint again and again while its tiles are decoded would otherwise draw every chart each
  // time, taking the processors the decoding needs).
  if (HaveFrame && FrameKey == FChartFrameKey && (FChartFrameComplete || Arrivals == FChartFrameArrivals)) {
    CopyKeptFrame(Target);
  } else {
    // Panned by whole pixels since the kept frame: where its centre lies now tells by how much.
    int32_t SX = 0, SY = 0;
    bool Shift = false;
    if (HaveFrame && FChartFrameComplete && FHasView && FChartFrameVersion == FChartsVersion &&
        FChartFrameScale == FScale && FChartFrameRotation == FRotation) {
      const TViewerPixel P = MapToPixel({MapXNear(FChartFrameCentre.X, FCentre.X), FChartFrameCentre.Y});
      const double DX = P.X - FCentrePixel.X, DY = P.Y - FCentrePixel.Y;
      if (std::fabs(DX) < W / 2.0 && std::fabs(DY) < H / 2.0) {
        SX = int32_t(std::lround(DX));
        SY = int32_t(std::lround(DY));
        Shift = std::fabs(DX - SX) < 1e-3 && std::fabs(DY - SY) < 1e-3;
      }
    }
    FLastRenderMissing = false;
    FLastRenderUnanswered = false;
    std::vector<QRect> Open;
    if (Shift) {
      // The kept pixel of (X, Y) is now the one of (X + SX, Y + SY); the bands the pan opened
      // show what wrapped round from the other side until they are drawn.
      FChartFrameOriginX = ((FChartFrameOriginX - SX) % W + W) % W;
      FChartFrameOriginY = ((FChartFrameOriginY - SY) % H + H) % H;
      CopyKeptFrame(Target);
      if (SX > 0) Open.emplace_back(0, 0, SX, H);
      if (SX < 0) Open.emplace_back(W + SX, 0, -SX, H);
      if (SY > 0) Open.emplace_back(0, 0, W, SY);
      if (SY < 0) Open.emplace_back(0, H + SY, W, -SY);
    } else {
      FChartFrameOriginX = FChartFrameOriginY = 0;
      Open.emplace_back(0, 0, W, H);
    }
    for (const QRect& R : Open) RenderCharts(Target, false, R);
    FChartFrame.resize(size_t(W) * H);
    FChartFrameWidth = W;
    FChartFrameHeight = H;
    for (const QRect& R : Open) KeepFrameArea(Target, R);
    FChartFrameKey = FrameKey;
    FChartFrameComplete = !FLastRenderMissing && !FLastRenderUnanswered;
    FChartFrameArrivals = Arrivals;
    if (FLastRenderUnanswered && FTileManager) {
      FWatchUnanswered = true;
      FUnansweredArrivals = Arrivals;
      if (!FPollTimer->isActive()) {
        FPollTimer->setInterval(WatchMilliseconds);
        FPollTimer->start();
      }
    }
    FChartFrameCentre = FCentre;
    FChartFrameScale = FScale;
    FChartFrameRotation = FRotation;
    FChartFrameVersion = FChartsVersion;
  }
  // The buffer is opaque after the charts, so the painter may treat it as RGB32, which it
  // draws on much faster than on unpremultiplied ARGB.
  QImage Image(reinterpret_cast<uchar*>(Target.GetPixels()), FWidth, FHeight, Target.GetPitch(), QImage::Format_RGB32);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing, true);
  // The painter puts pixel centres at .5; the view's pixels have theirs at whole numbers.
  Painter.translate(0.5, 0.5);
  if (!FHasView) return;
  if (!FNightKey) {
    if (FShowChartBounds || FHighlightChartAtMouse) DrawChartBounds(Painter);
    RenderLayers(Painter);
    return;
  }
  // At night what is drawn over the charts is drawn apart, turned into night colours by the night
  // screen and laid over them.
  QImage Over(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
  Over.fill(Qt::transparent);
  {
    QPainter OverPainter(&Over);
    OverPainter.setRenderHint(QPainter::Antialiasing, true);
    OverPainter.translate(0.5, 0.5);
    if (FShowChartBounds || FHighlightChartAtMouse) DrawChartBounds(OverPainter);
    RenderLayers(OverPainter);
  }
  const TBitmapDesc Desc{KvPixel32Premultiplied, int32_t(Over.bytesPerLine()), FWidth, FHeight, KvTopDown};
  GetNightScreen()->ConvertPixels32(Over.bits(), Desc);
  Painter.resetTransform();
  Painter.drawImage(0, 0, Over);
}

void TNavViewerImpl::CopyKeptFrame(IBmp32& Target) const {
  const int32_t W = FChartFrameWidth, H = FChartFrameHeight, OX = FChartFrameOriginX, OY = FChartFrameOriginY;
  auto* Bits = reinterpret_cast<uint8_t*>(Target.GetPixels());
  const size_t Pitch = size_t(Target.GetPitch());
  // A copy of the whole view waits on memory: threads fetch more of it at once.
  ParallelRows(H, int64_t(W) * H, [&](int32_t Y0, int32_t Y1) {
    for (int32_t Y = Y0; Y < Y1; ++Y) {
      const uint32_t* Row = FChartFrame.data() + size_t((Y + OY) % H) * W;
      auto* Out = reinterpret_cast<uint32_t*>(Bits + size_t(Y) * Pitch);
      std::memcpy(Out, Row + OX, size_t(W - OX) * 4);
      if (OX > 0) std::memcpy(Out + (W - OX), Row, size_t(OX) * 4);
    }
  });
}

void TNavViewerImpl::KeepFrameArea(const IBmp32& Target, const QRect& Area) {
  const int32_t W = FChartFrameWidth, H = FChartFrameHeight, OX = FChartFrameOriginX, OY = FChartFrameOriginY;
  const auto* Bits = reinterpret_cast<const uint8_t*>(Target.GetPixels());
  const size_t Pitch = size_t(Target.GetPitch());
  const QRect A = Area & QRect(0, 0, W, H);
  if (A.isEmpty()) return;
  const auto Work = [&](int32_t Y0, int32_t Y1) {
    for (int32_t Y = A.top() + Y0; Y < A.top() + Y1; ++Y) {
      uint32_t* Row = FChartFrame.data() + size_t((Y + OY) % H) * W;
      const auto* In = reinterpret_cast<const uint32_t*>(Bits + size_t(Y) * Pitch);
      // The view's columns [X0, X1) wrap round the kept row at view column W - OX.
      const int32_t X0 = A.left(), X1 = A.right() + 1, Split = W - OX;
      if (X0 < Split) std::memcpy(Row + X0 + OX, In + X0, size_t(std::min(X1, Split) - X0) * 4);
      if (X1 > Split) {
        const int32_t From = std::max(X0, Split);
        std::memcpy(Row + (From - Split), In + From, size_t(X1 - From) * 4);
      }
    }
  };
  ParallelRows(A.height(), int64_t(A.width()) * A.height(), Work);
}

void TNavViewerImpl::RenderCalibrated(const IGeodeticCalibration& Calibration, IBmp32& Target) {
  // The view is set to the calibration's area for this picture and restored afterwards.
  const auto SavedCentre = FCentre;
  const double SavedScale = FScale, SavedRotation = FRotation;
  const bool SavedHasView = FHasView;
  const int32_t SavedW = FWidth, SavedH = FHeight;
  const TViewerPixel SavedCentrePixel = FCentrePixel;
  const TGeoPoint SavedPosition = FViewPosition;
  auto SavedUpdate = FOnUpdateCalibration;
  FOnUpdateCalibration = nullptr;
  ++FUpdateCount;
  FRenderingCalibrated = true;
  FUndrawn.clear();
  Target.SetSize(Calibration.GetWidth(), Calibration.GetHeight());
  FWidth = Target.GetWidth();
  FHeight = Target.GetHeight();
  FCentrePixel = {FWidth / 2.0 - 0.5, FHeight / 2.0 - 0.5};
  if (SetViewFromCalibration(Calibration, FCentrePixel)) {
    MapToGeo(FCentre, FViewPosition);
    RenderCharts(Target, true, QRect(0, 0, FWidth, FHeight));
    QImage Image(reinterpret_cast<uchar*>(Target.GetPixels()), FWidth, FHeight, Target.GetPitch(),
                 QImage::Format_RGB32);
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.translate(0.5, 0.5);
    RenderLayers(Painter);
  } else {
    Target.Clear(0xFFFFFFFFu);
  }
  SetViewFrom(SavedCentre, SavedScale, SavedRotation);
  FHasView = SavedHasView;
  FWidth = SavedW;
  FHeight = SavedH;
  FCentrePixel = SavedCentrePixel;
  FViewPosition = SavedPosition;
  FCalibrationValid = false;  // rebuilt from the restored view on the next request
  FOnUpdateCalibration = SavedUpdate;
  FRenderingCalibrated = false;
  --FUpdateCount;
}

void TNavViewerImpl::PrepareCharts(const std::function<bool(const TLayer&)>& InArea) {
  // The first picture of a view (the program's start) may show dozens of charts whose
  // transformations are not built yet: built one after another they take most of the start.
  std::vector<TLayer*> Todo;
  for (const auto& L : FLayers)
    if (!L->Prepared && InArea(*L)) Todo.push_back(L.get());
  const int Threads = std::clamp<int>(int(std::thread::hardware_concurrency()), 1, 4);
  if (Todo.size() >= 2 && Threads > 1) {
    std::atomic<size_t> Next{0};
    const auto Work = [&] {
      for (size_t I = Next++; I < Todo.size(); I = Next++) Todo[I]->Chart->PrepareGeoreference();
    };
    std::vector<std::thread> Pool;
    for (int T = 1; T < std::min<int>(Threads, int(Todo.size())); ++T) Pool.emplace_back(Work);
    Work();
    for (auto& T : Pool) T.join();
  }
  for (TLayer* L : Todo) L->Prepared = true;
}

void TNavViewerImpl::RenderCharts(IBmp32& Target, bool Complete, const QRect& AreaIn) {
  const int32_t W = FWidth, H = FHeight;
  if (W <= 0 || H <= 0 || !Target.GetPixels()) return;
  const QRect Area = AreaIn & QRect(0, 0, W, H);
  if (Area.isEmpty()) return;
  uint32_t* Out = Target.GetPixels();
  const int32_t Pitch = Target.GetPitch() / 4;
  // At night a chart is drawn in its own night (or dusk) palette where it carries one, otherwise
  // turned into night colours like everything else; a print is always in day colours.
  const TNightTables Night = TNightTables::Now(FRenderingCalibrated);
  const uint32_t Clear = Night.Convert(FClearColor);
  if (Area == QRect(0, 0, W, H))
    Target.Clear(Clear);
  else
    for (int32_t Y = Area.top(); Y <= Area.bottom(); ++Y)
      std::fill_n(Out + size_t(Y) * Pitch + Area.left(), Area.width(), Clear);
  if (!FHasView) return;
  const int32_t AX0 = Area.left(), AX1 = Area.right() + 1, AY0 = Area.top(), AY1 = Area.bottom() + 1;

  // The fade colour blended over chart pixels, one table per channel.
  const uint32_t FadeColor = Night.Convert(FFadeColor);
  const uint32_t FadeA = FadeColor >> 24;
  std::array<std::array<uint8_t, 256>, 3> Fade{};
  for (int Ch = 0; Ch < 3; ++Ch) {
    const uint32_t F = (FadeColor >> (16 - 8 * Ch)) & 0xFF;
    for (uint32_t V = 0; V < 256; ++V) Fade[Ch][V] = static_cast<uint8_t>((V * (255 - FadeA) + F * FadeA + 127) / 255);
  }

  const uint64_t Key = ViewKey();
  const int32_t Columns = (W - 1 + GridStep - 1) / GridStep + 1;
  const int32_t Rows = (H - 1 + GridStep - 1) / GridStep + 1;
  // The grid nodes Area needs: those of the cells its pixels lie in (the last cell of a row or
  // column reaches to the view's edge).
  auto Cell = [](int32_t Pixel, int32_t Count) { return std::max(0, std::min(Pixel / GridStep, Count - 2)); };
  const int32_t NI0 = Cell(AX0, Columns), NI1 = std::min(Columns - 1, Cell(AX1 - 1, Columns) + 1);
  const int32_t NJ0 = Cell(AY0, Rows), NJ1 = std::min(Rows - 1, Cell(AY1 - 1, Rows) + 1);
  std::vector<TGeoPoint> NodeGeo(size_t(Columns) * Rows);
  std::vector<char> NodeOk(NodeGeo.size());  // 0 not yet found, 1 found, 2 off the earth

  // Quick rejection: the chart's outline against the view.
  const auto InArea = [&](const TLayer& L) {
    if (L.Chart->GetWidth() <= 0 || L.Chart->GetHeight() <= 0 || L.Outline.empty()) return false;
    double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
    const double Shift = OutlineShift(L);
    // The outline's bounds first: they hold the outline, so a view they miss the outline misses
    // too, and most of a thousand charts are done with in four points.
    for (const TGeoMapPoint& M : {L.OutlineMin, L.OutlineMax, TGeoMapPoint{L.OutlineMin.X, L.OutlineMax.Y},
                                  TGeoMapPoint{L.OutlineMax.X, L.OutlineMin.Y}}) {
      const TViewerPixel P = MapToPixel({M.X + Shift, M.Y});
      MinX = std::min(MinX, P.X);
      MaxX = std::max(MaxX, P.X);
      MinY = std::min(MinY, P.Y);
      MaxY = std::max(MaxY, P.Y);
    }
    if (MaxX < AX0 - 1 || MaxY < AY0 - 1 || MinX > AX1 || MinY > AY1) return false;
    MinX = MinY = 1e300;
    MaxX = MaxY = -1e300;
    for (const TGeoMapPoint& M : L.Outline) {
      const TViewerPixel P = MapToPixel({M.X + Shift, M.Y});
      MinX = std::min(MinX, P.X);
      MaxX = std::max(MaxX, P.X);
      MinY = std::min(MinY, P.Y);
      MaxY = std::max(MaxY, P.Y);
    }
    return !(MaxX < AX0 - 1 || MaxY < AY0 - 1 || MinX > AX1 || MinY > AY1);
  };
  PrepareCharts(InArea);

  for (const auto& LayerPtr : FLayers) {
    TLayer& L = *LayerPtr;
    IZRC2Chart* Chart = L.Chart;
    const int32_t CW = Chart->GetWidth(), CH = Chart->GetHeight();
    if (CW <= 0 || CH <= 0) continue;
    const int32_t Palette = !Night.Active                          ? ZRC2PaletteDay
                            : Chart->HasPalette(Night.OwnPalette)  ? Night.OwnPalette
                            : Chart->HasPalette(ZRC2PaletteNight)  ? ZRC2PaletteNight
                            : Chart->HasPalette(ZRC2PaletteDusk)   ? ZRC2PaletteDusk
                                                                   : ZRC2PaletteDay;
    Chart->SetPalette(Palette);
    if (!InArea(L)) continue;
    TLayer::TGrid& G = L.Grid;
    if (G.ViewKey != Key || G.Columns != Columns || G.Rows != Rows) {
      G.ViewKey = Key;
      G.Columns = Columns;
      G.Rows = Rows;
      G.X.assign(NodeGeo.size(), NAN);
      G.Y.assign(NodeGeo.size(), NAN);
      G.Done.assign(NodeGeo.size(), 0);
    }
    // The chart takes each longitude in the turn around its own centre, so its pixels jump from
    // one end of the turn to the other at the meridian opposite: a node beyond it, seen from the
    // copy of the chart in the view, lies on no part of that copy, and the pixels between it and
    // a node on the near side must not be interpolated across the jump.
    const double NearCentreX = L.CentreX + OutlineShift(L);
    for (int32_t J = NJ0; J <= NJ1; ++J)
      for (int32_t I = NI0; I <= NI1; ++I) {
        const size_t N = size_t(J) * Columns + I;
        if (G.Done[N]) continue;
        G.Done[N] = 1;
        const double NX = std::min(I * GridStep, W - 1), NY = std::min(J * GridStep, H - 1);
        if (!NodeOk[N]) NodeOk[N] = PixelToGeo(NX, NY, NodeGeo[N]) ? 1 : 2;
        if (std::fabs(PixelToMap(NX, NY).X - NearCentreX) > World / 2) continue;
        double X = 0, Y = 0;
        if (NodeOk[N] == 1 && Chart->LatLonToPixel({NodeGeo[N].Latitude, NodeGeo[N].Longitude}, X, Y) &&
            std::fabs(X) < 1e8 && std::fabs(Y) < 1e8) {
          G.X[N] = X;
          G.Y[N] = Y;
        }
      }
    // The part of the chart in Area, and the level whose pixels are about the view's.
    double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
    for (int32_t J = NJ0; J <= NJ1; ++J)
      for (int32_t I = NI0; I <= NI1; ++I) {
        const size_t N = size_t(J) * Columns + I;
        if (std::isnan(G.X[N])) continue;
        MinX = std::min(MinX, G.X[N]);
        MaxX = std::max(MaxX, G.X[N]);
        MinY = std::min(MinY, G.Y[N]);
        MaxY = std::max(MaxY, G.Y[N]);
      }
    MinX = std::max(MinX, 0.0);
    MinY = std::max(MinY, 0.0);
    MaxX = std::min(MaxX, CW - 1.0);
    MaxY = std::min(MaxY, CH - 1.0);
    if (MinX > MaxX || MinY > MaxY) continue;
    const double ChartPerView = L.Detail > 0 ? FScale / L.Detail : 1;
    int32_t Level = 0;
    while (ChartPerView >= double(2 << Level) && (int64_t(ZRC2TileSize) << (Level + 1)) < 2 * std::max(CW, CH) &&
           Level < 20)
      ++Level;
    const int32_t Span = ZRC2TileSize << Level;
    const int32_t Col0 = int32_t(MinX) / Span, Col1 = int32_t(MaxX) / Span;
    const int32_t Row0 = int32_t(MinY) / Span, Row1 = int32_t(MaxY) / Span;
    const int32_t NCols = Col1 - Col0 + 1, NRows = Row1 - Row0 + 1;
    std::vector<TTileRef> Tiles(size_t(NCols) * NRows);
    TTileSet Held;
    bool Missing = false;
    if (FTileManager) {
      // The whole picture is waited for: its tiles are decoded side by side, not one by one.
      if (Complete) FTileManager->RequestTiles(Chart, Level, Col0, Row0, Col1 + 1, Row1 + 1);
      for (int32_t R = Row0; R <= Row1; ++R)
        for (int32_t C = Col0; C <= Col1; ++C) {
          TTileRef& Ref = Tiles[size_t(R - Row0) * NCols + (C - Col0)];
          IKvError* Error = nullptr;
          // Its file did not answer: kept so, and asked for no more until the file answers again.
          const IZRC2Tile* Unanswered = nullptr;
          if (Complete || FTileManager->HasTile(Chart, Level, C, R)) {
            if (IZRC2Tile* T = FTileManager->GetTile(Chart, Level, C, R, Error)) {
              Held.Hold(T);
              if (!T->IsUnanswered()) {
                Ref.Pixels = T->GetPixels();
                Ref.Opaque = T->IsOpaque();
                continue;
              }
              Unanswered = T;
            }
            // A print leaves out what it could not have, and says so: neither the failed look nor
            // a coarser tile, which would pass for the chart, is printed in its place.
            if (FRenderingCalibrated) {
              if (std::find(FUndrawn.begin(), FUndrawn.end(), Chart) == FUndrawn.end()) FUndrawn.push_back(Chart);
              Missing = Missing || !Unanswered;
              continue;
            }
          }
          Missing = Missing || !Unanswered;
          // A coarser tile stands in until the wanted one is decoded, or while its file does not
          // answer; without one, the failed look shows that it does not.
          for (int32_t Up = 1; Up <= 3 && Level + Up <= 20; ++Up) {
            if (FTileManager->HasTile(Chart, Level + Up, C >> Up, R >> Up)) {
              if (IZRC2Tile* T = FTileManager->GetTile(Chart, Level + Up, C >> Up, R >> Up, Error)) {
                Held.Hold(T);
                if (T->IsUnanswered()) continue;
                Ref.Pixels = T->GetPixels();
                Ref.Shift = Up;
                break;
              }
            }
          }
          if (!Ref.Pixels && Unanswered) {
            Ref.Pixels = Unanswered->GetPixels();
            Ref.Opaque = Unanswered->IsOpaque();
          }
          FLastRenderUnanswered = FLastRenderUnanswered || Unanswered;
        }
      if (Missing) {
        FLastRenderMissing = true;
        FTileManager->RequestTiles(Chart, Level, Col0, Row0, Col1 + 1, Row1 + 1);
        const std::pair<const IZRC2Chart*, std::array<int32_t, 5>> Wanted{Chart, {Level, Col0, Row0, Col1 + 1, Row1 + 1}};
        if (std::find(FMissing.begin(), FMissing.end(), Wanted) == FMissing.end()) FMissing.push_back(Wanted);
        FPollTimer->setInterval(PollMilliseconds);
        if (!FPollTimer->isActive()) FPollTimer->start();
      }
    }

    const double* GX = G.X.data();
    const double* GY = G.Y.data();
    // The border in view pixels: the chart draws only inside it.
    std::vector<TViewerPixel> Border;
    if (L.Clipped) {
      const double Shift = OutlineShift(L);
      Border.reserve(L.Outline.size());
      for (const TGeoMapPoint& M : L.Outline) Border.push_back(MapToPixel({M.X + Shift, M.Y}));
    }
    // The generic night colours where the chart has no night picture of its own.
    const uint32_t* NightOf = Night.Active && Chart->GetPalette() == ZRC2PaletteDay ? Night.OfLuma.data() : nullptr;
    const bool Plain = !FadeA && !NightOf;
    // Draws view pixels XStart..XEnd-1 of Row, whose chart coordinates (16.16) start at FX, FYc and
    // step by DX, DY.
    auto Run = [&](uint32_t* Row, int32_t XStart, int32_t XEnd, int64_t FX, int64_t FYc, int64_t DX, int64_t DY) {
      // Fast runs: without a colour change, the pixels of the run that lie in one decoded tile of
      // the wanted level are copied straight; the run is straight, so they follow each other.
      // Where a tile is missing or stood in for, the pixel by pixel loop below takes over.
      if (Plain) {
        const int Sh = 16 + Level;
        while (XStart < XEnd) {
          const int64_t CX = FX >> 16, CY = FYc >> 16;
          if (uint64_t(CX) >= uint64_t(CW) || uint64_t(CY) >= uint64_t(CH)) break;
          const int32_t TC = int32_t(CX >> (Level + 8)) - Col0, TR = int32_t(CY >> (Level + 8)) - Row0;
          if (uint32_t(TC) >= uint32_t(NCols) || uint32_t(TR) >= uint32_t(NRows)) break;
          const TTileRef& T = Tiles[size_t(TR) * NCols + TC];
          if (!T.Pixels || T.Shift != 0) break;
          // How many pixels of the run stay in this tile (and on the chart).
          const int64_t X0 = int64_t(TC + Col0) * Span, X1 = std::min<int64_t>(X0 + Span, CW);
          const int64_t Y0 = int64_t(TR + Row0) * Span, Y1 = std::min<int64_t>(Y0 + Span, CH);
          int64_t N = XEnd - XStart;
          if (DX > 0) N = std::min(N, ((X1 << 16) - 1 - FX) / DX + 1);
          if (DX < 0) N = std::min(N, (FX - (X0 << 16)) / -DX + 1);
          if (DY > 0) N = std::min(N, ((Y1 << 16) - 1 - FYc) / DY + 1);
          if (DY < 0) N = std::min(N, (FYc - (Y0 << 16)) / -DY + 1);
          const uint32_t* Pixels = T.Pixels;
          const int32_t End = XStart + int32_t(N);
          if (T.Opaque) {
            for (; XStart < End; ++XStart, FX += DX, FYc += DY)
              Row[XStart] = Pixels[((uint32_t(FYc >> Sh) & 255) << 8) | (uint32_t(FX >> Sh) & 255)];
            continue;
          }
          for (; XStart < End; ++XStart, FX += DX, FYc += DY) {
            const uint32_t P = Pixels[((uint32_t(FYc >> Sh) & 255) << 8) | (uint32_t(FX >> Sh) & 255)];
            const uint32_t A = P >> 24;
            if (A == 255)
              Row[XStart] = P;
            else if (A != 0)
              Row[XStart] = BlendOver(P, A, Row[XStart]);
          }
        }
      }
      for (int32_t X = XStart; X < XEnd; ++X, FX += DX, FYc += DY) {
        const int64_t CX = FX >> 16, CY = FYc >> 16;
        if (uint64_t(CX) >= uint64_t(CW) || uint64_t(CY) >= uint64_t(CH)) continue;
        const int32_t LXp = int32_t(CX) >> Level, LYp = int32_t(CY) >> Level;
        const int32_t TC = (LXp >> 8) - Col0, TR = (LYp >> 8) - Row0;
        if (uint32_t(TC) >= uint32_t(NCols) || uint32_t(TR) >= uint32_t(NRows)) continue;
        const TTileRef& T = Tiles[size_t(TR) * NCols + TC];
        if (!T.Pixels) continue;
        uint32_t P = T.Pixels[(((LYp >> T.Shift) & 255) << 8) | ((LXp >> T.Shift) & 255)];
        const uint32_t A = P >> 24;
        if (A == 0) continue;
        if (NightOf) P = (P & 0xFF000000u) | NightOf[Night.Luma(P)];
        uint32_t C = A == 255 ? P : BlendOver(P, A, Row[X]);
        if (FadeA)
          C = 0xFF000000u | (uint32_t(Fade[0][(C >> 16) & 255]) << 16) | (uint32_t(Fade[1][(C >> 8) & 255]) << 8) |
              Fade[2][C & 255];
        Row[X] = C;
      }
    };
    // A cell's pixels lie between its corners' chart coordinates: a cell whose corners all lie
    // beyond one side of the chart holds none of its pixels. Only the rows and cells that may are
    // drawn (a small chart among a thousand would otherwise cost a pass over the whole view).
    const int32_t CellColumns = std::max(1, Columns - 1), CellRows = std::max(1, Rows - 1);
    std::vector<char> CellOn(size_t(CellColumns) * CellRows, 0);
    int32_t OnJ0 = CellRows, OnJ1 = -1;
    for (int32_t J = NJ0; J <= std::min(NJ1, CellRows - 1); ++J)
      for (int32_t I = NI0; I <= std::min(NI1, CellColumns - 1); ++I) {
        const size_t N00 = size_t(J) * Columns + I;
        const size_t N10 = Columns > 1 ? N00 + 1 : N00;
        const size_t N01 = Rows > 1 ? N00 + Columns : N00;
        const size_t N11 = Rows > 1 ? N10 + Columns : N10;
        const std::array<double, 4> CX{GX[N00], GX[N10], GX[N01], GX[N11]}, CY{GY[N00], GY[N10], GY[N01], GY[N11]};
        if (std::any_of(CX.begin(), CX.end(), [](double V) { return std::isnan(V); })) continue;
        const auto [XMin, XMax] = std::minmax_element(CX.begin(), CX.end());
        const auto [YMin, YMax] = std::minmax_element(CY.begin(), CY.end());
        if (*XMax < -1 || *XMin > CW + 1 || *YMax < -1 || *YMin > CH + 1) continue;
        CellOn[size_t(J) * CellColumns + I] = 1;
        OnJ0 = std::min(OnJ0, J);
        OnJ1 = std::max(OnJ1, J);
      }
    if (OnJ1 < 0) continue;
    // The rows of those cells (the last row of cells reaches to the view's bottom).
    const int32_t RowFrom = std::max(AY0, OnJ0 * GridStep);
    const int32_t RowTo = std::min(AY1, OnJ1 >= Rows - 2 ? H : (OnJ1 + 1) * GridStep);
    if (RowTo <= RowFrom) continue;
    auto Work = [&](int32_t Y0, int32_t Y1) {
      std::vector<double> Crossings;
      for (int32_t Y = RowFrom + Y0; Y < RowFrom + Y1; ++Y) {
        int32_t J = std::min(Y / GridStep, Rows - 2);
        if (Rows < 2) J = 0;
        const int32_t NodeY0 = J * GridStep, NodeY1 = std::min((J + 1) * GridStep, H - 1);
        const double FY = NodeY1 > NodeY0 ? double(Y - NodeY0) / (NodeY1 - NodeY0) : 0;
        uint32_t* Row = Out + size_t(Y) * Pitch;
        if (L.Clipped) {
          // Where the row (through the pixels' centres) crosses the border: inside between pairs.
          Crossings.clear();
          for (size_t K = 0, M = Border.size() - 1; K < Border.size(); M = K++) {
            const TViewerPixel& A = Border[K];
            const TViewerPixel& B = Border[M];
            if ((A.Y > Y) != (B.Y > Y)) Crossings.push_back(A.X + (Y - A.Y) * (B.X - A.X) / (B.Y - A.Y));
          }
          if (Crossings.empty()) continue;
          std::sort(Crossings.begin(), Crossings.end());
        }
        for (int32_t I = NI0; I + 1 < Columns || (Columns == 1 && I == 0); ++I) {
          const int32_t NodeX0 = I * GridStep;
          if (NodeX0 >= AX1) break;
          if (!CellOn[size_t(J) * CellColumns + I]) continue;
          const int32_t NodeX1 = std::min((I + 1) * GridStep, W - 1);
          const size_t N00 = size_t(J) * Columns + I;
          const size_t N10 = Columns > 1 ? N00 + 1 : N00;
          const size_t N01 = Rows > 1 ? N00 + Columns : N00;
          const size_t N11 = Rows > 1 ? N10 + Columns : N10;
          if (std::isnan(GX[N00]) || std::isnan(GX[N10]) || std::isnan(GX[N01]) || std::isnan(GX[N11])) continue;
          const double LX = GX[N00] + (GX[N01] - GX[N00]) * FY, LY = GY[N00] + (GY[N01] - GY[N00]) * FY;
          const double RX = GX[N10] + (GX[N11] - GX[N10]) * FY, RY = GY[N10] + (GY[N11] - GY[N10]) * FY;
          const double Len = NodeX1 > NodeX0 ? NodeX1 - NodeX0 : 1;
          // Chart coordinates in 16.16 fixed point, stepped along the row.
          // Truncation costs at most 1/65536 of a chart pixel.
          const int64_t FX = int64_t(LX * 65536.0), FYc = int64_t(LY * 65536.0);
          const int64_t DX = int64_t((RX - LX) / Len * 65536.0), DY = int64_t((RY - LY) / Len * 65536.0);
          // The cell's pixels inside Area; stepping there from the cell's left node gives the
          // same chart coordinates as drawing the whole cell.
          const int32_t XStart = std::max(NodeX0, AX0);
          const int32_t XEnd = std::min((I + 2 >= Columns) ? W : NodeX1, AX1);
          if (XEnd <= XStart) continue;
          if (!L.Clipped) {
            Run(Row, XStart, XEnd, FX + DX * (XStart - NodeX0), FYc + DY * (XStart - NodeX0), DX, DY);
            continue;
          }
          for (size_t K = 0; K + 1 < Crossings.size(); K += 2) {
            const int32_t S = std::max(XStart, int32_t(std::clamp(std::ceil(Crossings[K]), -1.0, double(W))));
            const int32_t E = std::min(XEnd, int32_t(std::clamp(std::ceil(Crossings[K + 1]), -1.0, double(W))));
            if (S < E) Run(Row, S, E, FX + DX * (S - NodeX0), FYc + DY * (S - NodeX0), DX, DY);
          }
        }
      }
    };
    ParallelRows(RowTo - RowFrom, int64_t(Area.width()) * (RowTo - RowFrom), Work);
  }
}

void TNavViewerImpl::DrawChartBounds(QPainter& Painter) const {
  const TLayer* Highlight = FHighlightChartAtMouse && FMouseInside && !FChartsAtMouse.empty() ? FChartsAtMouse.front() : nullptr;
  for (const auto& L : FLayers) {
    const bool Lit = L.get() == Highlight;
    if (!Lit && (!FShowChartBounds || L->BorderHidden)) continue;
    QPolygonF Poly;
    const double Shift = OutlineShift(*L);
    for (const TGeoMapPoint& M : L->Outline) {
      const TViewerPixel P = MapToPixel({M.X + Shift, M.Y});
      Poly << QPointF(P.X, P.Y);
    }
    if (Lit) {
      // A light wash: enough to tell which chart is under the mouse, not enough to hide the
      // chart's own colours (a base chart of many tiles lights one tile at a time).
      Painter.setPen(QPen(QColor(255, 0, 255), 2));
      Painter.setBrush(QColor(255, 0, 255, 16));
    } else {
      Painter.setPen(QPen(QColor(200, 0, 200), 1, Qt::DashLine));
      Painter.setBrush(Qt::NoBrush);
    }
    Painter.drawPolygon(Poly);
  }
  Painter.setBrush(Qt::NoBrush);
}

}  // namespace KvViewerImpl

using namespace KvViewerImpl;

IZRC2ChartViewer* ZRC2ChartViewerCreate(QObject* Window, uint16_t ViewerMask) {
  return new TNavViewerImpl(Window, ViewerMask);
}

INavViewer* NavViewerCreate(QObject* Window, uint16_t ViewerMask) { return new TNavViewerImpl(Window, ViewerMask); }
