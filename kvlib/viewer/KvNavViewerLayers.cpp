#include "KvNavViewerImpl.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/grib/KvGRIBDraw.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KvViewerImpl {

namespace {

// Waypoints further than this outside the view are not drawn (labels reach in from outside).
constexpr double ViewMargin = 64;
// A label cache grows with the names seen; beyond this many, or this many bytes of pictures, it
// starts again.
constexpr int MaxLabels = 20000;
constexpr int64_t MaxLabelBytes = int64_t(48) << 20;

std::mutex& CursorLock() {
  static std::mutex M;
  return M;
}

// The built-in boat, pointing up, centred on the boat's position.
const QPointF DefaultCursor[] = {{0, -12}, {4, -6}, {6, 0},  {5, 6},   {3, 12},
                                 {-3, 12}, {-5, 6}, {-6, 0}, {-4, -6}, {0, -12}};

std::vector<QPointF>& CursorShape() {
  static std::vector<QPointF> Shape(std::begin(DefaultCursor), std::end(DefaultCursor));
  return Shape;
}

// The view's mapping for the GRIB drawing.
class TGRIBMapping final : public IGRIBViewMapping {
 public:
  explicit TGRIBMapping(const TNavViewerImpl& V, int32_t W, int32_t H) : FV(V), FW(W), FH(H) {}
  bool GeoToPixel(double Lat, double Lon, QPointF& Pixel) const override {
    TViewerPixel P;
    if (!FV.GeoToPixel({Lat, Lon}, P)) return false;
    Pixel = {P.X, P.Y};
    return true;
  }
  bool PixelToGeo(const QPointF& Pixel, double& Lat, double& Lon) const override {
    TGeoPoint G;
    if (!FV.PixelToGeo(Pixel.x(), Pixel.y(), G)) return false;
    Lat = G.Latitude;
    Lon = G.Longitude;
    return true;
  }
  QSize ViewSize() const override { return {FW, FH}; }

 private:
  const TNavViewerImpl& FV;
  int32_t FW, FH;
};

class TNavScaleInfo final : public INavScaleInfo {
 public:
  int32_t GetMode() const override { return FMode; }
  void SetMode(int32_t Mode) override { FMode = Mode; }
  double GetPixelScale() const override { return FPixelScale; }
  void SetPixelScale(double Scale) override {
    if (std::isfinite(Scale) && Scale > 0) FPixelScale = Scale;
  }
  int32_t GetTimeCount() const override { return FTimeCount; }
  void SetTimeCount(int32_t Count) override { FTimeCount = std::clamp(Count, 0, 100); }
  double GetTimeLength() const override { return FTimeLength; }
  void SetTimeLength(double Seconds) override {
    if (std::isfinite(Seconds) && Seconds > 0) FTimeLength = Seconds;
  }
  float GetDepthScale() const override { return FDepthScale; }
  void SetDepthScale(float Scale) override { FDepthScale = Scale; }
  bool GetCurrent10x() const override { return FCurrent10x; }
  void SetCurrent10x(bool Enlarge) override { FCurrent10x = Enlarge; }
  void Assign(const INavScaleInfo& S) override {
    FMode = S.GetMode();
    FPixelScale = S.GetPixelScale();
    FTimeCount = S.GetTimeCount();
    FTimeLength = S.GetTimeLength();
    FDepthScale = S.GetDepthScale();
    FCurrent10x = S.GetCurrent10x();
  }

 private:
  int32_t FMode = 1;
  double FPixelScale = 1852.0 / 3600.0 / 3.0;  // 1/3 kn per pixel
  int32_t FTimeCount = 6;
  double FTimeLength = 360;
  float FDepthScale = 1;
  bool FCurrent10x = false;
};

}  // namespace

// GCC vectorizes this loop only when asked (before -O3); clang does at -O2 and knows no such attribute.
#if defined(__clang__)
#define HARVEX_VECTORIZE
#else
#define HARVEX_VECTORIZE __attribute__((optimize("tree-vectorize")))
#endif

TPixelsView ViewPixels(QPainter& Painter, bool Layers) {
  QPaintDevice* Device = Painter.device();
  if (!Device || Device->devType() != QInternal::Image || Painter.transform().type() > QTransform::TxTranslate)
    return {};
  auto* Image = static_cast<QImage*>(Device);
  const bool Premultiplied = Image->format() == QImage::Format_ARGB32_Premultiplied;
  if (Image->format() != QImage::Format_RGB32 && !(Layers && Premultiplied)) return {};
  return {reinterpret_cast<uint32_t*>(Image->bits()), Image->bytesPerLine() / 4, Image->width(), Image->height(),
          Premultiplied};
}

HARVEX_VECTORIZE void BlendSprite(const TPixelsView& Target, const TSprite& Sprite, int X, int Y, int Y0, int Y1) {
  // Only the spans of the rows inside the band and the target: most sprites lie in another band.
  const int Rows = int(Sprite.RowStart.size()) - 1;
  const int R0 = std::max({0, Y0 - Y, -Y}), R1 = std::min({Rows, Y1 - Y, Target.Height - Y});
  if (R0 >= R1) return;
  const TSprite::TSpan* const Begin = Sprite.Spans.data() + Sprite.RowStart[size_t(R0)];
  const TSprite::TSpan* const End = Sprite.Spans.data() + Sprite.RowStart[size_t(R1)];
  // The view's rows of the spans a few ahead are asked for while this one is blended: a layer's
  // spans jump from row to row of a picture larger than the caches.
  constexpr ptrdiff_t Ahead = 6;
  // The view's own picture stays opaque whatever its alpha bytes held.
  const uint32_t Opaque = Target.Premultiplied ? 0 : 0xFF000000u;
  for (const TSprite::TSpan* It = Begin; It != End; ++It) {
    if (End - It > Ahead) {
      const TSprite::TSpan& Next = It[Ahead];
      const int Nx = std::clamp(X + Next.X0, 0, std::max(0, Target.Width - 1));
      __builtin_prefetch(Target.Bits + (Y + Next.Row) * Target.Stride + Nx, 1);
    }
    const TSprite::TSpan& Span = *It;
    const int Ty = Y + Span.Row;
    const int X0 = std::max(0, X + Span.X0), X1 = std::min(Target.Width, X + Span.X1);
    uint32_t* D = Target.Bits + Ty * Target.Stride;
    // S[Tx] is the span's pixel under view column Tx.
    const uint32_t* S = Sprite.Packed.data() + Span.Offset - (X + Span.X0);
    int Tx = X0;
#if defined(__SSE2__)
    // Four pixels at a time, each channel in a 16-bit lane: the same sums as below, whose 32-bit
    // products the compiler can only make from SSE2 with shuffles.
    {
      const __m128i Zero = _mm_setzero_si128(), Full = _mm_set1_epi32(255), Half = _mm_set1_epi16(0x80);
      const __m128i Alpha = _mm_set1_epi32(int(Opaque));
      for (; Tx + 4 <= X1; Tx += 4) {
        const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + Tx));
        const __m128i Q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + Tx));
        __m128i Inv = _mm_sub_epi32(Full, _mm_srli_epi32(P, 24));
        Inv = _mm_or_si128(Inv, _mm_slli_epi32(Inv, 16));
        __m128i Lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(Q, Zero), _mm_unpacklo_epi32(Inv, Inv)), Half);
        __m128i Hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(Q, Zero), _mm_unpackhi_epi32(Inv, Inv)), Half);
        Lo = _mm_srli_epi16(_mm_add_epi16(Lo, _mm_srli_epi16(Lo, 8)), 8);
        Hi = _mm_srli_epi16(_mm_add_epi16(Hi, _mm_srli_epi16(Hi, 8)), 8);
        const __m128i Out = _mm_or_si128(_mm_add_epi8(_mm_packus_epi16(Lo, Hi), P), Alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D + Tx), Out);
      }
    }
#endif
    // Without branches (the formula gives the source for opaque and the target for transparent
    // pixels), so that the compiler can blend several pixels at once.
    for (; Tx < X1; ++Tx) {
      const uint32_t P = S[Tx];
      const uint32_t Q = D[Tx], Inv = 255 - (P >> 24);
      // Premultiplied source over the target, two channels at a time (alpha with green).
      const uint32_t RB = (Q & 0x00FF00FFu) * Inv + 0x00800080u;
      const uint32_t AG = ((Q >> 8) & 0x00FF00FFu) * Inv + 0x00800080u;
      const uint32_t RB2 = ((RB + ((RB >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
      const uint32_t AG2 = ((AG + ((AG >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
      D[Tx] = Opaque | ((P & 0x00FF00FFu) + RB2) | ((((P >> 8) & 0x00FF00FFu) + AG2) << 8);
    }
  }
}

namespace {

// Asks for the cache lines the sprite will read and write in rows Y0 .. Y1 - 1 of the target.
// Thousands of small sprites lie scattered over a picture larger than the caches: without this
// every row of every sprite waits for memory in turn.
void PrefetchSprite(const TPixelsView& Target, const TSprite& Sprite, int X, int Y, int Y0, int Y1) {
  const int Rows = int(Sprite.RowStart.size()) - 1;
  const int R0 = std::max({0, Y0 - Y, -Y}), R1 = std::min({Rows, Y1 - Y, Target.Height - Y});
  if (R0 >= R1) return;
  const int X0 = std::max(0, X), X1 = std::min(Target.Width, X + Sprite.Width);
  if (X0 >= X1) return;
  constexpr int Line = 16;  // pixels in a cache line
  for (int R = R0; R < R1; ++R) {
    if (Sprite.RowStart[size_t(R)] == Sprite.RowStart[size_t(R) + 1]) continue;
    const uint32_t* D = Target.Bits + (Y + R) * Target.Stride;
    for (int Px = X0; Px < X1; Px += Line) __builtin_prefetch(D + Px, 1);
    __builtin_prefetch(D + X1 - 1, 1);
  }
  // The packed pixels of those rows.
  const size_t From = size_t(Sprite.RowStart[size_t(R0)]), To = size_t(Sprite.RowStart[size_t(R1)]);
  if (From == To) return;
  const size_t P1 = To < Sprite.Spans.size() ? Sprite.Spans[To].Offset : Sprite.Packed.size();
  for (size_t P = Sprite.Spans[From].Offset; P < P1; P += Line) __builtin_prefetch(Sprite.Packed.data() + P, 0);
}

}  // namespace

void BlendSprites(const TPixelsView& Target, const std::vector<TSpriteAt>& Sprites, int Y0, int Y1) {
  // The memory of the sprite a few places ahead is fetched while this one is blended.
  constexpr size_t Ahead = 2;
  for (size_t I = 0; I < Sprites.size() && I < Ahead; ++I)
    PrefetchSprite(Target, *Sprites[I].Sprite, Sprites[I].At.x(), Sprites[I].At.y(), Y0, Y1);
  for (size_t I = 0; I < Sprites.size(); ++I) {
    if (I + Ahead < Sprites.size()) {
      const TSpriteAt& Next = Sprites[I + Ahead];
      PrefetchSprite(Target, *Next.Sprite, Next.At.x(), Next.At.y(), Y0, Y1);
    }
    BlendSprite(Target, *Sprites[I].Sprite, Sprites[I].At.x(), Sprites[I].At.y(), Y0, Y1);
  }
}

void BlendLayer(const TPixelsView& Target, const TSprite& Layer, int X, int Y) {
  ParallelRows(Target.Height, int64_t(Layer.Spans.size()) * 16,
               [&](int32_t Y0, int32_t Y1) { BlendSprite(Target, Layer, X, Y, Y0, Y1); });
}

void MakeSpans(TSprite& Sprite) {
  Sprite.Spans.clear();
  Sprite.Packed.clear();
  const QImage& I = Sprite.Image;
  // A layer has millions of pixels, mostly transparent: the loop reads the size once and passes
  // over transparent pixels (0 when premultiplied) eight at a time.
  const int W = I.width(), H = I.height();
  Sprite.Width = W;
  Sprite.Height = H;
  Sprite.RowStart.assign(size_t(H) + 1, 0);
  for (int Y = 0; Y < H; ++Y) {
    Sprite.RowStart[size_t(Y)] = int32_t(Sprite.Spans.size());
    const auto* Row = reinterpret_cast<const uint32_t*>(I.constScanLine(Y));
    int X = 0;
    while (X < W) {
      while (X + 8 <= W && (Row[X] | Row[X + 1] | Row[X + 2] | Row[X + 3] | Row[X + 4] | Row[X + 5] | Row[X + 6] |
                            Row[X + 7]) == 0)
        X += 8;
      while (X < W && (Row[X] >> 24) == 0) ++X;
      const int Start = X;
      while (X < W && (Row[X] >> 24) != 0) ++X;
      if (X > Start) {
        Sprite.Spans.push_back({Y, Start, X, uint32_t(Sprite.Packed.size())});
        Sprite.Packed.insert(Sprite.Packed.end(), Row + Start, Row + X);
      }
    }
  }
  Sprite.RowStart.back() = int32_t(Sprite.Spans.size());
}

namespace {

// A straight leg of a line with round ends (what the painter strokes for a segment with a round
// cap), antialiased by the distance of each pixel's centre from the leg: full colour within
// HalfWidth - 0.5, fading to nothing at HalfWidth + 0.5. A, B in the picture's pixel coordinates
// (pixel centres at whole numbers); Colour ARGB, blended over the opaque picture, or with
// Premultiplied over a premultiplied one that may be transparent (a layer drawn apart).
void BlendCapsule(const TPixelsView& T, QPointF A, QPointF B, double HalfWidth, uint32_t Colour, bool Premultiplied) {
  const double R = HalfWidth + 0.5;  // nothing lies beyond this
  const double MinY = std::min(A.y(), B.y()) - R, MaxY = std::max(A.y(), B.y()) + R;
  const double MinX = std::min(A.x(), B.x()) - R, MaxX = std::max(A.x(), B.x()) + R;
  if (MaxY < 0 || MaxX < 0 || MinY > T.Height - 1 || MinX > T.Width - 1) return;
  const double DX = B.x() - A.x(), DY = B.y() - A.y(), L2 = DX * DX + DY * DY;
  const double Len = std::sqrt(L2);
  const uint32_t Alpha = Colour >> 24;
  const uint32_t CR = (Colour >> 16) & 255, CG = (Colour >> 8) & 255, CB = Colour & 255;
  const int Y0 = std::max(0, int(std::ceil(MinY))), Y1 = std::min(T.Height - 1, int(std::floor(MaxY)));
  const double R2 = R * R, Full2 = R > 1 ? (R - 1) * (R - 1) : -1;
  // Where row Y meets the leg's thick outline. It is convex, so that is one run: the union of
  // where the row meets the two end discs and the band between them.
  auto Run = [&](int Y, double& Left, double& Right) {
    auto Disc = [&](const QPointF& C) {
      const double H = R2 - (Y - C.y()) * (Y - C.y());
      if (H < 0) return;
      const double W = std::sqrt(H);
      Left = std::min(Left, C.x() - W);
      Right = std::max(Right, C.x() + W);
    };
    Disc(A);
    Disc(B);
    if (Len > 0 && std::fabs(DY) > 1e-12) {
      // The band: |cross(U, P - A)| <= R and 0 <= dot(U, P - A) <= Len, U the leg's direction.
      const double Ux = DX / Len, Uy = DY / Len, Py = Y - A.y();
      double Lo = -1e300, Hi = 1e300;
      auto Clip = [&](double K, double C, double Min, double Max) {  // Min <= K x + C <= Max
        if (std::fabs(K) < 1e-12) {
          if (C < Min || C > Max) Lo = 1e300, Hi = -1e300;
          return;
        }
        double X1 = (Min - C) / K, X2 = (Max - C) / K;
        if (X1 > X2) std::swap(X1, X2);
        Lo = std::max(Lo, X1);
        Hi = std::min(Hi, X2);
      };
      // With x = P.x - A.x: cross = Ux Py - Uy x, dot = Ux x + Uy Py.
      Clip(-Uy, Ux * Py, -R, R);
      Clip(Ux, Uy * Py, 0, Len);
      if (Lo <= Hi) {
        Left = std::min(Left, Lo + A.x());
        Right = std::max(Right, Hi + A.x());
      }
    } else if (Len > 0 && std::fabs(Y - A.y()) <= R) {
      Left = std::min(Left, std::min(A.x(), B.x()));
      Right = std::max(Right, std::max(A.x(), B.x()));
    }
  };
  // A short leg's few pixels are all tried; a long one's rows only where they meet it.
  const bool Short = MaxX - MinX < 12;
  for (int Y = Y0; Y <= Y1; ++Y) {
    double Left = MinX, Right = MaxX;
    if (!Short) {
      Left = 1e300;
      Right = -1e300;
      Run(Y, Left, Right);
    }
    if (Left > Right) continue;
    const int X0 = std::max(0, int(std::ceil(Left))), X1 = std::min(T.Width - 1, int(std::floor(Right)));
    uint32_t* Row = T.Bits + qsizetype(Y) * T.Stride;
    for (int X = X0; X <= X1; ++X) {
      const double Px = X - A.x(), Py = Y - A.y();
      const double F = L2 > 0 ? std::clamp((Px * DX + Py * DY) / L2, 0.0, 1.0) : 0.0;
      const double Ex = Px - F * DX, Ey = Py - F * DY, D2 = Ex * Ex + Ey * Ey;
      if (D2 >= R2) continue;
      const double Cover = D2 <= Full2 ? 1.0 : std::min(1.0, R - std::sqrt(D2));
      const uint32_t K = uint32_t(Cover * Alpha + 0.5);
      if (K == 0) continue;
      const uint32_t D = Row[X], Inv = 255 - K;
      const uint32_t NR = (CR * K + ((D >> 16) & 255) * Inv + 127) / 255;
      const uint32_t NG = (CG * K + ((D >> 8) & 255) * Inv + 127) / 255;
      const uint32_t NB = (CB * K + (D & 255) * Inv + 127) / 255;
      const uint32_t NA = Premultiplied ? (255 * K + (D >> 24) * Inv + 127) / 255 : 255;
      Row[X] = (NA << 24) | (NR << 16) | (NG << 8) | NB;
    }
  }
}

}  // namespace

void DrawLegs(QPainter& Painter, const QPolygonF& Line) {
  if (Line.size() < 2) return;
  // Legs of a plain solid line on one of our pictures are drawn here: the painter strokes and
  // fills every short leg as a path of its own, which costs far more than the leg's few pixels.
  const QPen& Pen = Painter.pen();
  QPaintDevice* Device = Painter.device();
  const bool Plain = Device && Device->devType() == QInternal::Image &&
                     Painter.transform().type() <= QTransform::TxTranslate && !Painter.hasClipping() &&
                     Painter.opacity() >= 1.0 && Painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                     Painter.testRenderHint(QPainter::Antialiasing);
  if (Plain && Pen.style() == Qt::SolidLine && Pen.capStyle() == Qt::RoundCap &&
      Pen.brush().style() == Qt::SolidPattern && !Pen.isCosmetic() && Pen.widthF() > 0) {
    auto* Image = static_cast<QImage*>(Device);
    const bool Premultiplied = Image->format() == QImage::Format_ARGB32_Premultiplied;
    if (Image->format() == QImage::Format_RGB32 || Premultiplied) {
      const TPixelsView View{reinterpret_cast<uint32_t*>(Image->bits()), Image->bytesPerLine() / 4, Image->width(),
                             Image->height()};
      // Device pixel centres lie at .5; the painter's translation moves the line onto them.
      const QPointF Shift(Painter.transform().dx() - 0.5, Painter.transform().dy() - 0.5);
      const uint32_t Colour = Pen.color().rgba();
      for (qsizetype I = 1; I < Line.size(); ++I) {
        const QPointF A = Line[I - 1] + Shift, B = Line[I] + Shift;
        if (!std::isfinite(A.x()) || !std::isfinite(A.y()) || !std::isfinite(B.x()) || !std::isfinite(B.y())) continue;
        BlendCapsule(View, A, B, Pen.widthF() / 2, Colour, Premultiplied);
      }
      return;
    }
  }
  QVector<QLineF> Legs;
  Legs.reserve(Line.size());
  for (qsizetype I = 1; I < Line.size(); ++I) Legs.append(QLineF(Line[I - 1], Line[I]));
  Painter.drawLines(Legs);
}

const std::vector<QPointF>& CursorBoat() {
  std::lock_guard Lock(CursorLock());
  return CursorShape();
}

// --- options ---

void TNavViewerImpl::SetGPSOptions(uint32_t Options) {
  FGPSOptions = Options | NavGPSShow;
  Invalidate();
}
void TNavViewerImpl::SetGRIBOptions(uint32_t Options) {
  FGRIBOptions = Options;
  Invalidate();
}
void TNavViewerImpl::SetGRIBIsobarInterval(int32_t Pascal) {
  FGRIBIsobarInterval = std::max(0, Pascal);
  Invalidate();
}
void TNavViewerImpl::SetRouteOptions(uint32_t Options) {
  FRouteOptions = Options;
  Invalidate();
}
void TNavViewerImpl::SetRouteExtraOptions(uint32_t Options) {
  FRouteExtraOptions = Options;
  Invalidate();
}
void TNavViewerImpl::SetWaypointOptions(uint32_t Options) {
  FWaypointOptions = Options;
  Invalidate();
}
void TNavViewerImpl::GetScaleInfo(INavScaleInfo& Info) const {
  Info.SetMode(FScaleMode);
  Info.SetPixelScale(FPixelScale);
  Info.SetTimeCount(FTimeCount);
  Info.SetTimeLength(FTimeLength);
  Info.SetDepthScale(FDepthScale);
  Info.SetCurrent10x(FCurrent10x);
}
void TNavViewerImpl::SetScaleInfo(const INavScaleInfo& Info) {
  FScaleMode = Info.GetMode();
  FPixelScale = Info.GetPixelScale();
  FTimeCount = Info.GetTimeCount();
  FTimeLength = Info.GetTimeLength();
  FDepthScale = Info.GetDepthScale();
  FCurrent10x = Info.GetCurrent10x();
  Invalidate();
}
void TNavViewerImpl::SetShowBearingLine(bool Show) {
  FShowBearingLine = Show;
  Invalidate();
}
void TNavViewerImpl::SetShowCompassNeedle(bool Show) {
  FShowCompassNeedle = Show;
  Invalidate();
}
void TNavViewerImpl::SetShowScaleBar(bool Show) {
  FShowScaleBar = Show;
  Invalidate();
}
void TNavViewerImpl::SetShowTrackActive(bool Show) {
  FShowTrackActive = Show;
  Invalidate();
}
void TNavViewerImpl::SetShowActiveLogbook(bool Show) {
  FShowActiveLogbook = Show;
  Invalidate();
}
void TNavViewerImpl::SetShowTrackNames(bool Show) {
  FShowTrackNames = Show;
  Invalidate();
}
void TNavViewerImpl::SetShowVisibleTracks(uint8_t Show) {
  FShowVisibleTracks = Show;
  Invalidate();
}
void TNavViewerImpl::SetShowAnchorGuard(bool Show) {
  FShowAnchorGuard = Show;
  Invalidate();
}
void TNavViewerImpl::SetCursorScale(double Scale) {
  if (std::isfinite(Scale)) FCursorScale = std::clamp(Scale, 0.8, 2.0);
  Invalidate();
}
void TNavViewerImpl::SetDistanceCircles(float Metres) {
  if (std::isfinite(Metres) && Metres > 0) FDistanceCircles = Metres;
  Invalidate();
}
void TNavViewerImpl::SetDistanceCirclesCount(int32_t Count) {
  FDistanceCirclesCount = std::clamp(Count, 0, 50);
  Invalidate();
}
void TNavViewerImpl::SetTrackPointInterval(int32_t Seconds) {
  FTrackPointInterval = std::max(0, Seconds);
  Invalidate();
}
void TNavViewerImpl::SetTrackTimeInterval(int32_t Seconds) {
  FTrackTimeInterval = std::max(0, Seconds);
  Invalidate();
}
void TNavViewerImpl::SetGPSFixColor(uint32_t Color) {
  FGPSFixColor = Color;
  Invalidate();
}
void TNavViewerImpl::SetGPSNoFixColor(uint32_t Color) {
  FGPSNoFixColor = Color;
  Invalidate();
}
void TNavViewerImpl::SetDistanceLargeUnit(int32_t Unit) {
  FDistanceLargeUnit = Unit;
  Invalidate();
}
void TNavViewerImpl::SetDistanceSmallUnit(int32_t Unit) {
  FDistanceSmallUnit = Unit;
  Invalidate();
}
void TNavViewerImpl::SetOwnVesselDimensions(double A, double B, double C, double D) {
  FVesselA = A;
  FVesselB = B;
  FVesselC = C;
  FVesselD = D;
  Invalidate();
}

void TNavViewerImpl::SetDataSources(IWaypointManager*, IWaypointDatabase* UserDatabase, INavBoat* Boat,
                                    INavRoutePlannerManager* Routes, IGRIBManager* GRIB, IKvObject*, int32_t,
                                    IKvObject*) {
  FUserDatabase = UserDatabase;
  FBoat = Boat;
  FRoutePlanner = Routes;
  FGRIB = GRIB;
  FHits = {};
  Invalidate();
}
void TNavViewerImpl::SetVisibleRoutes(IWaypointRouteList* Routes) {
  FVisibleRoutes = Routes;
  FHits = {};
  Invalidate();
}
void TNavViewerImpl::SetVisibleTracks(INavTrackDrawList* Tracks) {
  FVisibleTracks = Tracks;
  FHits = {};
  Invalidate();
}
void TNavViewerImpl::SetVisibleWaypoints(IWaypointList* Waypoints) {
  FVisibleWaypoints = Waypoints;
  FHits = {};
  Invalidate();
}
void TNavViewerImpl::SetSelectedWaypoint(IWaypoint* Waypoint) {
  FSelectedWaypoint = Waypoint;
  Invalidate();
}
void TNavViewerImpl::SetEditRoute(INavRoute* Route) {
  FEditRoute = Route;
  FEditRoutePoint = nullptr;
  FHits = {};
  Invalidate();
}
void TNavViewerImpl::SetEditRoutePoint(INavRoutePoint* Point) {
  FEditRoutePoint = Point;
  Invalidate();
}
void TNavViewerImpl::SetTrackReplay(bool Replay) {
  FTrackReplay = Replay;
  RaiseEvent(NavEventReplayChanged, nullptr);
  Invalidate();
}
void TNavViewerImpl::SetReplayTrack(INavTrack* Track) {
  FReplayTrack = Track;
  Invalidate();
}
void TNavViewerImpl::SetReplayTime(TDateTime Start, TDateTime End) {
  FReplayStart = Start;
  FReplayEnd = End;
  Invalidate();
}
void TNavViewerImpl::SetAnchorPosition(TGeoPoint Position) {
  FAnchorPosition = Position;
  Invalidate();
}
void TNavViewerImpl::SetAnchorRadius(double Metres) {
  if (std::isfinite(Metres) && Metres >= 0) FAnchorRadius = Metres;
  Invalidate();
}
void TNavViewerImpl::SetMarkPosition(TGeoPoint Position) {
  FMarkPosition = Position;
  RaiseEvent(NavEventMarkChanged, nullptr);
  Invalidate();
}
void TNavViewerImpl::SetTime(TDateTime Time) {
  FTime = Time;
  Invalidate();
}
void TNavViewerImpl::SetGRIBSelectedTime(TDateTime Time) {
  FGRIBTime = Time;
  Invalidate();
}
void TNavViewerImpl::UpdateGRIB() { Invalidate(); }
void TNavViewerImpl::DeleteDistancePoint(int32_t Id) {
  const auto Old = FDistancePoints.size();
  std::erase_if(FDistancePoints, [Id](const TDistancePoint& P) { return P.Id == Id; });
  if (Old != FDistancePoints.size()) {
    FHits.DistancePoint = -1;
    RaiseEvent(NavEventDistancePointsChanged, nullptr);
    Invalidate();
  }
}
void TNavViewerImpl::ClearDistancePoints() {
  if (FDistancePoints.empty()) return;
  FDistancePoints.clear();
  FHits.DistancePoint = -1;
  RaiseEvent(NavEventDistancePointsChanged, nullptr);
  Invalidate();
}
void TNavViewerImpl::SetMouseMode(int32_t Mode) {
  FMouseMode = std::clamp(Mode, 0, 3);
  FMouseState = NavMouseStateIdle;
  FDragActive = false;
  Invalidate();
}

// --- drawing ---

void TNavViewerImpl::RenderLayers(QPainter& Painter) {
  if (FGRIB && (FGRIBOptions & GRIBShow)) DrawGRIB(Painter);
  DrawTides(Painter);
  DrawTracks(Painter);
  DrawLogbook(Painter);
  DrawRoutesAndWaypoints(Painter);
  DrawDistancePoints(Painter);
  DrawMarkAndAnchor(Painter);
  DrawBearingLine(Painter);
  DrawAIS(Painter);
  DrawBoat(Painter);
  // The scale bar and compass belong to the view's frame, not to the pieces of a print.
  if (FShowScaleBar && !FRenderingCalibrated) DrawScaleBar(Painter);
  if (FShowCompassNeedle && !FRenderingCalibrated) DrawCompassNeedle(Painter);
}

const TSprite& TNavViewerImpl::WaypointIcon(const IWaypointType* Type) {
  const IBmp32* Icon = Type ? Type->GetIcon() : nullptr;
  const void* Key = Icon;
  auto It = FIconCache.find(Key);
  if (It != FIconCache.end()) return *It;
  TSprite S;
  if (Icon && Icon->GetWidth() > 0 && Icon->GetHeight() > 0) {
    S.Image = Icon->GetImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    S.Origin = {Type->GetOriginX() + 0.5, Type->GetOriginY() + 0.5};
  } else {
    // No picture: a small ringed dot.
    S.Image = QImage(11, 11, QImage::Format_ARGB32_Premultiplied);
    S.Image.fill(Qt::transparent);
    QPainter P(&S.Image);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(Qt::black, 1.5));
    P.setBrush(QColor(255, 255, 0));
    P.drawEllipse(QPointF(5.5, 5.5), 4, 4);
    S.Origin = {5.5, 5.5};
  }
  MakeSpans(S);
  return *FIconCache.insert(Key, S);
}

TSprite MakeLabelSprite(const QString& Text, int32_t Size, uint8_t Style, uint32_t Color) {
  QFont Font;
  Font.setPointSizeF(std::clamp(Size, 4, 72));
  Font.setBold(Style & WaypointFontBold);
  Font.setItalic(Style & WaypointFontItalic);
  Font.setUnderline(Style & WaypointFontUnderline);
  Font.setStrikeOut(Style & WaypointFontStrikeOut);
  const QFontMetricsF M(Font);
  const QSizeF Ext(M.horizontalAdvance(Text) + 4, M.height() + 2);
  TSprite S;
  S.Image = QImage(int(std::ceil(Ext.width())), int(std::ceil(Ext.height())), QImage::Format_ARGB32_Premultiplied);
  S.Image.fill(Qt::transparent);
  {
    QPainter P(&S.Image);
    P.setRenderHint(QPainter::Antialiasing);
    P.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath Path;
    Path.addText(2, 1 + M.ascent(), Font, Text);
    // A white halo keeps the name readable on any chart colour.
    P.setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawPath(Path);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor::fromRgba(Color | 0xFF000000u));
    P.drawPath(Path);
  }
  S.Origin = {0, S.Image.height() / 2.0};
  MakeSpans(S);
  return S;
}

int64_t SpriteBytes(const TSprite& S) {
  return int64_t(S.Image.sizeInBytes()) + int64_t(S.Packed.capacity() * sizeof(uint32_t)) +
         int64_t(S.Spans.capacity() * sizeof(TSprite::TSpan)) + int64_t(S.RowStart.capacity() * sizeof(int32_t));
}

const TSprite& TNavViewerImpl::LabelSprite(const QString& Text, int32_t Size, uint8_t Style, uint32_t Color) {
  const QString Key = Text + QChar(0) + QString::number(Size) + QChar(0) + QString::number(Style) + QChar(0) +
                      QString::number(Color);
  auto It = FLabelCache.find(Key);
  if (It != FLabelCache.end()) return *It;
  // Bounded by count and by the pictures' bytes: a few long labels must not hold more memory than
  // many short names.
  if (FLabelCache.size() > MaxLabels || FLabelCacheBytes > MaxLabelBytes) {
    FLabelCache.clear();
    FLabelCacheBytes = 0;
  }
  TSprite S = MakeLabelSprite(Text, Size, Style, Color);
  FLabelCacheBytes += SpriteBytes(S);
  return *FLabelCache.insert(Key, std::move(S));
}

namespace {

// Where a waypoint's name goes: NamePosition is a cell of the 3 x 3 grid around the icon, counted
// down the columns (0 top left, 1 middle left, 2 bottom left, ... 8 bottom right); the centre
// cell puts the name over the icon. Out-of-range values are stored by older files: middle right.
QPoint LabelPlace(QPoint IconAt, QSize IconSize, const TViewerPixel& P, const TSprite& Label, int32_t NamePosition) {
  if (NamePosition < 0 || NamePosition >= WaypointNamePositionCount) NamePosition = 7;
  const int Row = NamePosition % 3, Column = NamePosition / 3;
  const int W = Label.Image.width(), H = Label.Image.height();
  const int X = Column == 0   ? IconAt.x() - W - 1
                : Column == 1 ? IconAt.x() + (IconSize.width() - W) / 2
                              : IconAt.x() + IconSize.width();
  const int Y = Row == 0   ? IconAt.y() - H
                : Row == 1 ? int(std::lround(P.Y - Label.Origin.y()))
                           : IconAt.y() + IconSize.height();
  return {X, Y};
}

}  // namespace

bool TNavViewerImpl::LayerPlace(const TViewLayer& L, QPoint& Corner) const {
  if (L.Key == 0 || L.Scale != FScale || L.Rotation != FRotation || L.Width != FWidth || L.Height != FHeight)
    return false;
  // Where the layer's view centre is now.
  const TViewerPixel Now = MapToPixel(L.Centre);
  const double DX = Now.X - L.CentrePixel.X, DY = Now.Y - L.CentrePixel.Y;
  if (!(std::fabs(DX) <= TViewLayer::Margin && std::fabs(DY) <= TViewLayer::Margin)) return false;
  Corner = {int(std::lround(DX)) - TViewLayer::Margin, int(std::lround(DY)) - TViewLayer::Margin};
  return true;
}

void TNavViewerImpl::MakeLayer(TViewLayer& L, const QPainter& Like, uint64_t Key,
                               const std::function<void(QPainter&)>& Draw) {
  constexpr int32_t M = TViewLayer::Margin;
  L = TViewLayer();
  L.Sprite.Image = QImage(FWidth + 2 * M, FHeight + 2 * M, QImage::Format_ARGB32_Premultiplied);
  L.Sprite.Image.fill(Qt::transparent);
  {
    QPainter P(&L.Sprite.Image);
    P.setRenderHints(Like.renderHints());
    P.setFont(Like.font());
    P.setTransform(Like.transform());
    // Drawn as a view grown by the margin on every side, so that what a pan brings into view is
    // in the layer and not left out as lying outside.
    const int32_t W = FWidth, H = FHeight;
    const TViewerPixel C = FCentrePixel;
    FWidth += 2 * M;
    FHeight += 2 * M;
    FCentrePixel = {C.X + M, C.Y + M};
    const auto Restore = [&] {
      FWidth = W;
      FHeight = H;
      FCentrePixel = C;
    };
    try {
      Draw(P);
    } catch (...) {
      Restore();
      throw;
    }
    Restore();
  }
  MakeSpans(L.Sprite);
  // Blending reads the packed pixels only: the picture (the size of the view and more) goes.
  L.Sprite.Image = QImage();
  L.Key = Key;
  L.Scale = FScale;
  L.Rotation = FRotation;
  L.Width = FWidth;
  L.Height = FHeight;
  L.Centre = FCentre;
  L.CentrePixel = FCentrePixel;
}

void TNavViewerImpl::WaypointsSignature(TSignature& Sig) const {
  Sig.Add(FWaypointOptions);
  Sig.Add(FSelectedWaypoint);
  if (!FVisibleWaypoints || !(FWaypointOptions & NavWaypointShow)) return;
  const bool Names = FWaypointOptions & NavWaypointNames;
  const int32_t N = FVisibleWaypoints->GetCount();
  Sig.Add(N);
  for (int32_t I = 0; I < N; ++I) {
    IWaypoint* W = FVisibleWaypoints->GetItem(I);
    Sig.Add(W);
    if (!W) continue;
    const TWaypointPosition Pos = W->GetPosition();
    Sig.Add(Pos.Latitude);
    Sig.Add(Pos.Longitude);
    const IWaypointType* Type = W->GetType();
    Sig.Add(Type ? Type->GetIcon() : nullptr);
    if (Type) {
      Sig.Add(Type->GetOriginX());
      Sig.Add(Type->GetOriginY());
    }
    if (!Names) continue;
    const TWaypointLabelFont F = Type ? Type->GetMainTextFont() : TWaypointLabelFont{};
    Sig.Add(F.Size);
    Sig.Add(F.Style);
    Sig.Add(F.Color);
    const KvString* Name = W->GetName();
    Sig.Add(Name ? Name->Data() : "", Name ? size_t(Name->Length()) : 0);
    Sig.Add(W->GetNamePosition());
  }
}

void TNavViewerImpl::DrawRoutesAndWaypoints(QPainter& Painter) {
  const TPixelsView View = FRenderingCalibrated ? TPixelsView() : ViewPixels(Painter);
  const bool Steady = FScale == FMarkViewScale && FRotation == FMarkViewRotation;
  FMarkViewScale = FScale;
  FMarkViewRotation = FRotation;
  const auto Direct = [&] {
    FMarkLayer = TViewLayer();
    DrawRoutes(Painter);
    DrawEditRoute(Painter);
    DrawWaypoints(Painter);
  };
  // A route being edited is drawn between the routes and the waypoints, and a dragged waypoint
  // changes every frame: then, as while zooming, at night and in a print, all is drawn directly.
  if (!View.Bits || !Steady || FEditRoute || FDragActive) {
    FMarkSignature = TSignature();
    Direct();
    return;
  }
  TSignature Sig;
  DrawRoutes(Painter, &Sig);
  WaypointsSignature(Sig);
  // The layer is made once what it shows stayed the same from one frame to the next: what
  // changes every frame (waypoints moved by a program, times counting) is cheaper drawn directly.
  // A kept layer always shows FMarkSignature.
  const bool Same = Sig == FMarkSignature;
  FMarkSignature = std::move(Sig);
  if (!Same) {
    Direct();
    return;
  }
  QPoint Corner;
  if (!LayerPlace(FMarkLayer, Corner)) {
    MakeLayer(FMarkLayer, Painter, 1, [this](QPainter& Layer) {
      DrawRoutes(Layer);
      DrawWaypoints(Layer);
    });
    LayerPlace(FMarkLayer, Corner);
  }
  BlendLayer(View, FMarkLayer.Sprite, Corner.x(), Corner.y());
}

void TNavViewerImpl::DrawWaypoints(QPainter& Painter) {
  if (!FVisibleWaypoints || !(FWaypointOptions & NavWaypointShow)) return;
  const bool Names = FWaypointOptions & NavWaypointNames;
  const TPixelsView View = ViewPixels(Painter, true);
  const TPixelsView* Target = View.Bits ? &View : nullptr;
  // First every picture is found or made (the caches may grow), then they are blended in
  // order, the rows of the view split among threads: the blending waits on memory.
  struct TPlaced {
    const void* IconKey = nullptr;
    const IWaypoint* LabelKey = nullptr;
    QPoint IconAt;
    QPoint LabelAt;
  };
  std::vector<TPlaced> Placed;
  // Centre and radius of the ring around the selected waypoint's icon.
  std::vector<std::pair<QPointF, double>> Selected;
  const int32_t N = FVisibleWaypoints->GetCount();
  Placed.reserve(size_t(N));
  const TGeoBox Box = ViewGeoBox(ViewMargin + 1);
  for (int32_t I = 0; I < N; ++I) {
    IWaypoint* W = FVisibleWaypoints->GetItem(I);
    if (!W) continue;
    TWaypointPosition Pos = W->GetPosition();
    if (FDragActive && FDownHits.Waypoint == W && FMouseMode == NavMouseWaypointEdit)
      Pos = {FDragPosition.Latitude, FDragPosition.Longitude, Pos.Height};
    TViewerPixel P;
    if (!Box.Contains({Pos.Latitude, Pos.Longitude}) || !GeoToPixel({Pos.Latitude, Pos.Longitude}, P)) continue;
    if (P.X < -ViewMargin || P.Y < -ViewMargin || P.X > FWidth + ViewMargin || P.Y > FHeight + ViewMargin) continue;
    const IWaypointType* Type = W->GetType();
    const TSprite& Icon = WaypointIcon(Type);
    TPlaced Item;
    Item.IconKey = Type ? static_cast<const void*>(Type->GetIcon()) : nullptr;
    Item.IconAt = QPoint(int(std::floor(P.X - Icon.Origin.x() + 1.0)), int(std::floor(P.Y - Icon.Origin.y() + 1.0)));
    if (W == FSelectedWaypoint) {
      // Around the icon, clear of it: a ring on the icon's own edge goes unseen on round icons.
      const QSize S = Icon.Image.size();
      Selected.emplace_back(QPointF(Item.IconAt.x() + S.width() / 2.0, Item.IconAt.y() + S.height() / 2.0),
                            std::max(10.0, std::hypot(S.width(), S.height()) / 2 + 3));
    }
    if (Names) {
      const TWaypointLabelFont F = Type ? Type->GetMainTextFont() : TWaypointLabelFont{};
      const KvString* Name = W->GetName();
      const char* NameData = Name ? Name->Data() : "";
      const qsizetype NameLength = Name ? Name->Length() : 0;
      TWaypointLabel* Entry = &FWaypointLabels[W];
      if (Entry->Sprite.Image.isNull() || Entry->Size != F.Size || Entry->Style != F.Style || Entry->Color != F.Color ||
          Entry->Name.size() != NameLength || std::memcmp(Entry->Name.constData(), NameData, size_t(NameLength)) != 0) {
        if (FWaypointLabels.size() > MaxLabels) {
          FWaypointLabels.clear();
          FLabelCache.clear();
          FLabelCacheBytes = 0;
          Entry = &FWaypointLabels[W];
        }
        Entry->Name = QByteArray(NameData, NameLength);
        Entry->Size = F.Size;
        Entry->Style = F.Style;
        Entry->Color = F.Color;
        Entry->Sprite = LabelSprite(QString::fromUtf8(Entry->Name), F.Size, F.Style, F.Color);
      }
      Item.LabelKey = W;
      Item.LabelAt = LabelPlace(Item.IconAt, Icon.Image.size(), P, Entry->Sprite, W->GetNamePosition());
    }
    Placed.push_back(Item);
  }
  // The caches no longer change: their entries stay where they are.
  std::vector<TSpriteAt> Blits;
  Blits.reserve(Placed.size() * 2);
  for (const TPlaced& Item : Placed) {
    if (const auto It = FIconCache.constFind(Item.IconKey); It != FIconCache.constEnd()) Blits.push_back({&*It, Item.IconAt});
    if (Item.LabelKey)
      if (const auto It = FWaypointLabels.constFind(Item.LabelKey); It != FWaypointLabels.constEnd())
        Blits.push_back({&It->Sprite, Item.LabelAt});
  }
  if (Target) {
    ParallelRows(FHeight, int64_t(Blits.size()) * 1000, [&](int32_t Y0, int32_t Y1) {
      BlendSprites(*Target, Blits, Y0, Y1);
    });
  } else {
    for (const TSpriteAt& B : Blits) Painter.drawImage(B.At, B.Sprite->Image);
  }
  Painter.setPen(QPen(QColor(255, 0, 0), 2));
  Painter.setBrush(Qt::NoBrush);
  for (const auto& [Centre, Radius] : Selected) Painter.drawEllipse(Centre, Radius, Radius);
}

void TNavViewerImpl::DrawDistancePoints(QPainter& Painter) const {
  if (FDistancePoints.empty()) return;
  QPolygonF Line;
  std::vector<TGeoPoint> Points;
  for (const TDistancePoint& D : FDistancePoints) {
    TGeoPoint G = D.Position;
    if (FDragActive && FMouseMode == NavMouseDistance && FDownHits.DistancePoint == D.Id) G = FDragPosition;
    Points.push_back(G);
    TViewerPixel P;
    if (GeoToPixel(G, P)) Line << QPointF(P.X, P.Y);
  }
  Painter.setPen(QPen(QColor(0, 0, 160), 2, Qt::DashLine));
  DrawLegs(Painter, Line);
  Painter.setPen(QPen(QColor(0, 0, 160), 2));
  Painter.setBrush(Qt::white);
  for (const QPointF& P : Line) Painter.drawEllipse(P, 4, 4);
  // Total distance along the points at the last one.
  double Total = 0;
  for (size_t I = 1; I < Points.size(); ++I)
    if (const auto R = GeodesicInverse(Points[I - 1], Points[I])) Total += R->Distance;
  if (Points.size() > 1 && !Line.isEmpty()) {
    Painter.setPen(QColor(0, 0, 160));
    Painter.drawText(Line.back() + QPointF(8, -6), DistanceText(Total));
  }
}

void TNavViewerImpl::DrawMarkAndAnchor(QPainter& Painter) const {
  if (FMarkPosition.Latitude != 0 || FMarkPosition.Longitude != 0) {
    TViewerPixel P;
    if (GeoToPixel(FMarkPosition, P)) {
      Painter.setPen(QPen(QColor(255, 0, 0), 2));
      Painter.drawLine(QPointF(P.X - 8, P.Y - 8), QPointF(P.X + 8, P.Y + 8));
      Painter.drawLine(QPointF(P.X - 8, P.Y + 8), QPointF(P.X + 8, P.Y - 8));
    }
  }
  if (FShowAnchorGuard && FAnchorRadius > 0) {
    TViewerPixel P;
    if (GeoToPixel(FAnchorPosition, P)) {
      const double R = FAnchorRadius / GroundScale();
      Painter.setPen(QPen(QColor(200, 0, 0), 2, Qt::DashLine));
      Painter.setBrush(QColor(255, 0, 0, 25));
      Painter.drawEllipse(QPointF(P.X, P.Y), R, R);
      Painter.setBrush(Qt::NoBrush);
      // The anchor: a shank with its crown.
      Painter.setPen(QPen(QColor(200, 0, 0), 2));
      Painter.drawLine(QPointF(P.X, P.Y - 7), QPointF(P.X, P.Y + 6));
      Painter.drawLine(QPointF(P.X - 4, P.Y - 4), QPointF(P.X + 4, P.Y - 4));
      Painter.drawArc(QRectF(P.X - 6, P.Y - 2, 12, 9), 180 * 16, 180 * 16);
    }
  }
}

QRectF TNavViewerImpl::ScaleBarRect() const { return {10, FHeight - 34.0, 160, 26}; }

void TNavViewerImpl::DrawKept(QPainter& Painter, TKeptMark& Mark, TSignature Key, const QRect& Area,
                              const std::function<void(QPainter&)>& Draw) {
  const TPixelsView View = ViewPixels(Painter);
  if (!View.Bits) {
    Draw(Painter);
    return;
  }
  Key.Add(Painter.font().toString());
  if (Mark.Sprite.RowStart.empty() || !(Key == Mark.Key) || Mark.At != Area.topLeft()) {
    Mark.Sprite = TSprite();
    Mark.Sprite.Image = QImage(Area.size(), QImage::Format_ARGB32_Premultiplied);
    Mark.Sprite.Image.fill(Qt::transparent);
    {
      QPainter P(&Mark.Sprite.Image);
      P.setRenderHints(Painter.renderHints());
      P.setFont(Painter.font());
      P.setTransform(Painter.transform());
      P.translate(-Area.left(), -Area.top());
      Draw(P);
    }
    MakeSpans(Mark.Sprite);
    Mark.Key = std::move(Key);
    Mark.At = Area.topLeft();
  }
  BlendSprite(View, Mark.Sprite, Mark.At.x(), Mark.At.y(), 0, View.Height);
}

void TNavViewerImpl::DrawScaleBar(QPainter& Painter) {
  const double Ground = GroundScale();
  if (!(Ground > 0) || FHeight < 60) return;
  const int32_t Unit = FDistanceLargeUnit ? FDistanceLargeUnit : UnitNauticalMile;
  const double UnitMetres = UnitConvert(1, Unit, UnitMetre);
  const double PerPixel = Ground / (UnitMetres > 0 ? UnitMetres : 1852.0);
  // The longest round length (1, 2 or 5 times a power of ten) that fits 140 pixels.
  const double Max = 140 * PerPixel;
  double Step = std::pow(10.0, std::floor(std::log10(Max)));
  for (double F : {5.0, 2.0, 1.0})
    if (F * Step <= Max) {
      Step *= F;
      break;
    }
  const double Len = Step / PerPixel;
  const QRectF R = ScaleBarRect();
  KvString Symbol;
  const QString UnitText = KvUnitToStr(Unit, &Symbol) ? KvToQString(Symbol) : QStringLiteral("NM");
  TSignature Key;
  Key.Add(Len);
  Key.Add(Step);
  Key.Add(UnitText);
  // Room beyond the bar's box for a long unit name.
  const QRect Area = R.toAlignedRect().adjusted(-4, -4, 4 + 240, 4);
  DrawKept(Painter, FScaleBarMark, std::move(Key), Area, [&](QPainter& P) {
    const double X = R.left() + 4, Y = R.bottom() - 6;
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(255, 255, 255, 190));
    P.drawRect(QRectF(R.left(), R.top(), Len + 8 + 60, R.height()));
    P.setPen(QPen(Qt::black, 2));
    P.drawLine(QPointF(X, Y), QPointF(X + Len, Y));
    P.drawLine(QPointF(X, Y - 5), QPointF(X, Y));
    P.drawLine(QPointF(X + Len, Y - 5), QPointF(X + Len, Y));
    P.drawText(QPointF(X + 2, Y - 6), QStringLiteral("%1 %2").arg(Step, 0, 'g', 6).arg(UnitText));
  });
}

void TNavViewerImpl::DrawCompassNeedle(QPainter& Painter) {
  if (FWidth < 60 || FHeight < 60) return;
  const QPointF C(FWidth - 28.0, 28.0);
  TSignature Key;
  Key.Add(FRotation);
  DrawKept(Painter, FCompassMark, std::move(Key), QRect(FWidth - 56, 0, 56, 56), [&](QPainter& P) {
    // North on the screen: the view's rotation turns north the other way.
    const double A = -FRotation;
    const QPointF Up(std::sin(A), -std::cos(A)), Side(std::cos(A), std::sin(A));
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(QColor(255, 255, 255, 190));
    P.drawEllipse(C, 22, 22);
    QPolygonF North{C + Up * 18, C + Side * 5, C - Side * 5};
    QPolygonF South{C - Up * 18, C + Side * 5, C - Side * 5};
    P.setBrush(QColor(200, 0, 0));
    P.drawPolygon(North);
    P.setBrush(Qt::white);
    P.drawPolygon(South);
    P.setBrush(Qt::NoBrush);
  });
}

void TNavViewerImpl::DrawGRIB(QPainter& Painter) {
  TGRIBDrawOptions Options;
  Options.Flags = FGRIBOptions;
  Options.IsobarInterval = FGRIBIsobarInterval;
  const TGRIBMapping Mapping(*this, FWidth, FHeight);
  const TDateTime Time = FGRIBTime != 0 ? FGRIBTime : FTime;
  GRIBPaintLayer(Painter, GRIBBuildLayer(*FGRIB, Mapping, Time, Options));
}

}  // namespace KvViewerImpl

INavScaleInfo* NavScaleInfoCreate() { return new KvViewerImpl::TNavScaleInfo(); }

void SetCursorBoat(const TViewerPixel* Points, int32_t Count) {
  std::lock_guard Lock(KvViewerImpl::CursorLock());
  auto& Shape = KvViewerImpl::CursorShape();
  if (!Points || Count < 3) {
    Shape.assign(std::begin(KvViewerImpl::DefaultCursor), std::end(KvViewerImpl::DefaultCursor));
    return;
  }
  Shape.clear();
  for (int32_t I = 0; I < Count; ++I) Shape.emplace_back(Points[I].X, Points[I].Y);
}
