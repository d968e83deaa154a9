// Tracks: the visible tracks, the boat's current track and the replayed one, their hit test,
// showing a whole track; and the marks of the boat's logbook entries.
#include "KvNavViewerImpl.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTimeZone>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace KvViewerImpl {

namespace {

constexpr double TrackHit = 6;    // pixels around a track point
constexpr double LogbookHit = 8;  // pixels around a logbook entry's mark

TGeoPoint PointPosition(const TNavTrackPoint& P) {
  return {P.Latitude / NavTrackAngleScale, P.Longitude / NavTrackAngleScale};
}

constexpr double SecondsPerDay = 86400;
constexpr double LabelSpacing = 48;  // pixels at least between two time labels on screen
constexpr double TickSpacing = 4;    // and between two ticks

// Where the track is at a UTC time, in view pixels; nothing outside the track.
using TPlaceAt = std::function<std::optional<QPointF>(double Utc)>;

// Marks every Interval seconds of local time within each of the UTC time spans (in time order):
// ticks, and with Labels a flag with the time pointing at the mark.
void DrawMarks(QPainter& Painter, const std::vector<std::pair<double, double>>& Spans, const TPlaceAt& Place,
               int32_t Interval, bool Labels, double Offset) {
  if (Interval <= 0) return;
  QPointF Last(-1e9, -1e9);
  const QFontMetrics M(Painter.font());
  // A view never needs more marks than this; a long track at a small interval stops early.
  int Count = 0;
  for (const auto& [Start, End] : Spans) {
    if (!(Start > 0)) continue;
    for (double Time = NavTrackFirstMark(Start + Offset, Interval); Time - Offset <= End && Count < 5000;
         Time += Interval / SecondsPerDay, ++Count) {
      const std::optional<QPointF> At = Place(Time - Offset);
      if (!At) continue;
      const QPointF P = *At;
      const double Gap = std::hypot(P.x() - Last.x(), P.y() - Last.y());
      if (Gap < (Labels ? LabelSpacing : TickSpacing)) continue;
      Last = P;
      Painter.fillRect(QRectF(P.x() - 2, P.y() - 2, 4, 4), Qt::black);
      if (!Labels) continue;
      const QString Text = NavTrackMarkText(Time, Interval);
      const int W = M.horizontalAdvance(Text), H = M.height(), Hh = H / 2;
      const QPointF P1(P.x() - Hh - 2, P.y() - Hh - 2), P2(P1.x() - W - 2, P1.y()), P3(P2.x(), P1.y() + H + 2),
          P4(P1.x(), P3.y());
      Painter.setPen(Qt::black);
      Painter.setBrush(Qt::white);
      Painter.drawPolygon(QPolygonF({P, P1, P2, P3, P4}));
      Painter.drawText(QRectF(P.x() - Hh - W - 2, P.y() - Hh - 1, W + 1, H), Qt::AlignLeft | Qt::AlignTop, Text);
      Painter.setBrush(Qt::NoBrush);
    }
  }
}

std::array<double, 3> PointKey(const TNavTrackPoint& P) { return {P.Time, double(P.Latitude), double(P.Longitude)}; }

// Levels of detail kept per track: a view zooms through a few at a time.
constexpr size_t MaxLevels = 6;

}  // namespace

TTrackShape& TNavViewerImpl::TrackShape(const INavTrack& T) const {
  TTrackShape& S = FTrackShapes[&T];
  S.Used = true;
  const int32_t N = T.GetPointCount();
  TNavTrackPoint P;
  // Tracks only grow; anything else (a reload, another track at the same address) starts over.
  if (S.Count > 0 && (N < S.Count || !T.GetPoint(0, P) || PointKey(P) != S.First || !T.GetPoint(S.Count - 1, P) ||
                      PointKey(P) != S.Last)) {
    S = TTrackShape();
    S.Used = true;
  }
  if (N <= S.Count) return S;
  S.Map.reserve(size_t(N));
  for (int32_t I = S.Count; I < N; ++I) {
    TGeoMapPoint M;
    if (T.GetPoint(I, P) && GeoToMapNear(PointPosition(P), S.NearX, M)) {
      S.NearX = M.X;
    } else {
      M = {std::nan(""), std::nan("")};
      S.AllValid = false;
    }
    if (I == 0) S.First = PointKey(P);
    S.Map.push_back(M);
  }
  if (T.GetPoint(N - 1, P)) S.Last = PointKey(P);
  S.Count = N;
  return S;
}

const TTrackShape::TLevel& TNavViewerImpl::TrackLevel(TTrackShape& S) const {
  const int32_t L = int32_t(std::floor(std::log2(std::max(FScale, 1e-6))));
  auto It = std::find_if(S.Levels.begin(), S.Levels.end(), [&](const auto& E) { return E.first == L; });
  if (It == S.Levels.end()) {
    if (S.Levels.size() >= MaxLevels) {
      // The level farthest from this one is the least likely to be needed soon.
      S.Levels.erase(std::max_element(S.Levels.begin(), S.Levels.end(), [&](const auto& A, const auto& B) {
        return std::abs(A.first - L) < std::abs(B.first - L);
      }));
    }
    TTrackShape::TLevel Level;
    // Half a pixel at the finest scale of the level (a quarter at its coarsest): the line looks
    // the same as with every point.
    Level.Tolerance = std::ldexp(1.0, L) * 0.5;
    S.Levels.emplace_back(L, std::move(Level));
    It = S.Levels.end() - 1;
  }
  TTrackShape::TLevel& V = It->second;
  if (V.Done == S.Count) return V;
  const size_t OldKept = V.Kept.size();
  for (int32_t I = V.Done; I < S.Count; ++I) {
    const TGeoMapPoint& M = S.Map[size_t(I)];
    if (!std::isfinite(M.X)) continue;
    if (!V.Kept.empty()) {
      const TGeoMapPoint& K = S.Map[size_t(V.Kept.back())];
      if (std::fabs(M.X - K.X) < V.Tolerance && std::fabs(M.Y - K.Y) < V.Tolerance) continue;
    }
    V.Kept.push_back(I);
  }
  V.Done = S.Count;
  // The chunks the new points reach, the last old one among them.
  const size_t K = TTrackShape::ChunkSize, Size = V.Kept.size();
  if (Size == 0) return V;
  const size_t Chunks = Size == 1 ? 1 : (Size - 1 + K - 1) / K;
  const size_t From = OldKept > 1 ? (OldKept - 2) / K : 0;
  V.Boxes.resize(Chunks);
  for (size_t C = From; C < Chunks; ++C) {
    std::array<double, 4> B{1e300, 1e300, -1e300, -1e300};
    for (size_t J = C * K; J <= std::min((C + 1) * K, Size - 1); ++J) {
      const TGeoMapPoint& M = S.Map[size_t(V.Kept[J])];
      B = {std::min(B[0], M.X), std::min(B[1], M.Y), std::max(B[2], M.X), std::max(B[3], M.Y)};
    }
    V.Boxes[C] = B;
  }
  return V;
}

void TNavViewerImpl::DrawTrackShape(QPainter& Painter, const INavTrack& T, TTrackShape& S, bool Marks,
                                    double Offset) const {
  const TTrackShape::TLevel& V = TrackLevel(S);
  if (V.Kept.empty()) return;
  // The view in map coordinates, with room for the pen and the marks.
  double X0 = 1e300, Y0 = 1e300, X1 = -1e300, Y1 = -1e300;
  const double Margin = 8;
  for (const auto& [X, Y] : {std::pair{-Margin, -Margin}, {FWidth + Margin, -Margin}, {-Margin, FHeight + Margin},
                             {FWidth + Margin, FHeight + Margin}}) {
    const TGeoMapPoint M = PixelToMap(X, Y);
    X0 = std::min(X0, M.X), Y0 = std::min(Y0, M.Y), X1 = std::max(X1, M.X), Y1 = std::max(Y1, M.Y);
  }
  const auto Shows = [&](const std::array<double, 4>& B, double Shift) {
    return B[2] + Shift >= X0 && B[0] + Shift <= X1 && B[3] >= Y0 && B[1] <= Y1;
  };
  const auto ShiftOf = [&](double X) { return MapXNear(X, FCentre.X) - X; };
  const auto Pixel = [&](int32_t I, double Shift) {
    const TGeoMapPoint& M = S.Map[size_t(I)];
    const TViewerPixel P = MapToPixel({M.X + Shift, M.Y});
    return QPointF(P.X, P.Y);
  };
  QPolygonF Run;
  double RunShift = 0;
  const auto Flush = [&] {
    if (Run.size() >= 2) DrawLegs(Painter, Run);
    Run.clear();
  };
  // The spans of points drawn, as indices of the track's points, for the time marks.
  std::vector<std::pair<int32_t, int32_t>> Drawn;
  const auto Note = [&](int32_t From, int32_t To) {
    if (!Drawn.empty() && Drawn.back().second == From)
      Drawn.back().second = To;
    else
      Drawn.emplace_back(From, To);
  };
  const size_t K = TTrackShape::ChunkSize, Size = V.Kept.size();
  for (size_t C = 0; C < V.Boxes.size(); ++C) {
    const std::array<double, 4>& B = V.Boxes[C];
    const double Shift = ShiftOf((B[0] + B[2]) / 2);
    if (!Shows(B, Shift)) {
      Flush();
      continue;
    }
    if (!Run.isEmpty() && Shift != RunShift) Flush();
    RunShift = Shift;
    const size_t First = C * K, Last = std::min((C + 1) * K, Size - 1);
    for (size_t J = Run.isEmpty() ? First : First + 1; J <= Last; ++J) Run << Pixel(V.Kept[J], Shift);
    Note(V.Kept[First], V.Kept[Last]);
  }
  // The newest point, nearer to the last kept one than the level's tolerance, ends the line.
  const int32_t End = S.Count - 1, Tail = V.Kept.back();
  if (End != Tail && std::isfinite(S.Map[size_t(End)].X)) {
    const TGeoMapPoint &A = S.Map[size_t(Tail)], &Z = S.Map[size_t(End)];
    const std::array<double, 4> B{std::min(A.X, Z.X), std::min(A.Y, Z.Y), std::max(A.X, Z.X), std::max(A.Y, Z.Y)};
    const double Shift = ShiftOf(A.X);
    if (Shows(B, Shift)) {
      if (Run.isEmpty() || Shift != RunShift) {
        Flush();
        Run << Pixel(Tail, Shift);
      }
      Run << Pixel(End, Shift);
      Note(Tail, End);
    }
  }
  Flush();
  if (FShowTrackNames) {
    const TGeoMapPoint& M = S.Map[size_t(V.Kept[0])];
    const double Shift = ShiftOf(M.X);
    if (Shows({M.X, M.Y, M.X, M.Y}, Shift)) {
      Painter.setPen(QColor::fromRgba(T.GetColor()));
      Painter.drawText(Pixel(V.Kept[0], Shift) + QPointF(6, -6), KvToQString(T.GetName()));
    }
  }
  // Time marks only where every point has its place, in time order.
  if (!Marks || !S.AllValid || Drawn.empty()) return;
  std::vector<std::pair<double, double>> Spans;
  TNavTrackPoint P;
  for (const auto& [From, To] : Drawn) {
    double A = 0, Z = 0;
    if (T.GetPoint(From, P)) A = P.Time;
    if (T.GetPoint(To, P)) Z = P.Time;
    Spans.emplace_back(A, Z);
  }
  const TPlaceAt Place = [&](double Utc) -> std::optional<QPointF> {
    const int32_t I = T.FindPointAtTime(Utc);
    TNavTrackPoint A, Z;
    if (I < 0 || I + 1 >= S.Count || !T.GetPoint(I, A) || !T.GetPoint(I + 1, Z)) return std::nullopt;
    const double Span = Z.Time - A.Time;
    const double F = Span > 0 ? (Utc - A.Time) / Span : 0;
    const TGeoMapPoint &MA = S.Map[size_t(I)], &MZ = S.Map[size_t(I + 1)];
    const double Shift = ShiftOf(MA.X);
    const TViewerPixel Px = MapToPixel({MA.X + (MZ.X - MA.X) * F + Shift, MA.Y + (MZ.Y - MA.Y) * F});
    if (Px.X < -Margin || Px.Y < -Margin || Px.X > FWidth + Margin || Px.Y > FHeight + Margin) return std::nullopt;
    return QPointF(Px.X, Px.Y);
  };
  DrawMarks(Painter, Spans, Place, FTrackPointInterval, false, Offset);
  DrawMarks(Painter, Spans, Place, FTrackTimeInterval, true, Offset);
}

void TNavViewerImpl::DrawTracks(QPainter& Painter) {
  const IGPSClock* Clock = NavMsgGetGPSClock();
  const double Offset = (Clock ? Clock->GetUTCOffset() : 0) / 1440.0;
  QFont LabelFont = Painter.font();
  LabelFont.setPointSize(7);
  for (auto& Entry : FTrackShapes) Entry.second.Used = false;
  auto PlaceAt = [&](INavTrack* T, TDateTime Time) -> std::optional<QPointF> {
    TGeoPoint At;
    TViewerPixel Pixel;
    if (!T->GetPositionAt(Time, At) || !GeoToPixel(At, Pixel)) return std::nullopt;
    return QPointF(Pixel.X, Pixel.Y);
  };
  // The shown tracks: only what the view needs of each, at the level of detail of the view's scale.
  auto DrawShown = [&](QPainter& P) {
    const QFont Saved = P.font();
    P.setFont(LabelFont);
    const auto Draw = [&](INavTrack* T) {
      P.setPen(QPen(QColor::fromRgba(T->GetColor()), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      DrawTrackShape(P, *T, TrackShape(*T), T->HasTimes(), Offset);
    };
    if (FVisibleTracks && FShowVisibleTracks)
      for (int32_t I = 0; I < FVisibleTracks->GetCount(); ++I)
        if (INavTrackDrawItem* Item = FVisibleTracks->GetItem(I))
          if (INavTrack* T = Item->GetTrack()) Draw(T);
    if (INavTrack* T = ActiveTrack()) Draw(T);
    P.setFont(Saved);
  };
  // A replay runs from the boat's place at the start of the replay time, between two fixes, to
  // its place at the end, which it marks.
  auto DrawReplay = [&](INavTrack* T) {
    const int32_t N = T->GetPointCount();
    std::vector<TNavTrackPoint> Points;
    std::vector<QPointF> Pixels;
    QPolygonF Line;
    TNavTrackPoint P;
    QPointF Last(-1e9, -1e9);
    const bool FromStart = FReplayStart > 0;
    if (FromStart)
      if (const std::optional<QPointF> First = PlaceAt(T, FReplayStart)) {
        Last = *First;
        Line << Last;
      }
    for (int32_t I = 0; I < N; ++I) {
      if (!T->GetPoint(I, P)) continue;
      if (FromStart && P.Time <= FReplayStart) continue;
      if (FReplayEnd > 0 && P.Time > FReplayEnd) break;
      TViewerPixel V;
      if (!GeoToPixel(PointPosition(P), V)) continue;
      Points.push_back(P);
      Pixels.emplace_back(V.X, V.Y);
      // Points closer than half a pixel add nothing to the line.
      if (std::fabs(V.X - Last.x()) < 0.5 && std::fabs(V.Y - Last.y()) < 0.5) continue;
      Last = {V.X, V.Y};
      Line << Last;
    }
    const std::optional<QPointF> ReplayAt = FReplayEnd > 0 ? PlaceAt(T, FReplayEnd) : std::nullopt;
    if (ReplayAt) Line << *ReplayAt;
    if (Line.size() < 2) return;
    Painter.setPen(QPen(QColor::fromRgba(T->GetColor()), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    DrawLegs(Painter, Line);
    if (ReplayAt) {
      Painter.setPen(QPen(Qt::black, 1));
      Painter.setBrush(QColor::fromRgba(T->GetColor()));
      Painter.drawEllipse(*ReplayAt, 5.0, 5.0);
      Painter.setBrush(Qt::NoBrush);
    }
    // Time marks only where the points are the track's own, in time order.
    if (T->HasTimes() && Points.size() == size_t(N)) {
      const QFont Saved = Painter.font();
      Painter.setFont(LabelFont);
      const TPlaceAt Place = [&](double Utc) -> std::optional<QPointF> {
        const int32_t I = T->FindPointAtTime(Utc);
        if (I < 0 || size_t(I) + 1 >= Points.size()) return std::nullopt;
        const double Span = Points[I + 1].Time - Points[I].Time;
        const double F = Span > 0 ? (Utc - Points[I].Time) / Span : 0;
        return Pixels[I] + (Pixels[I + 1] - Pixels[I]) * F;
      };
      const std::vector<std::pair<double, double>> Spans{{Points.front().Time, Points.back().Time}};
      DrawMarks(Painter, Spans, Place, FTrackPointInterval, false, Offset);
      DrawMarks(Painter, Spans, Place, FTrackTimeInterval, true, Offset);
      Painter.setFont(Saved);
    }
    if (FShowTrackNames) {
      Painter.setPen(QColor::fromRgba(T->GetColor()));
      Painter.drawText(Line.front() + QPointF(6, -6), KvToQString(T->GetName()));
    }
  };
  // On the view's own picture the shown tracks go through the track layer; elsewhere (night
  // view's overlay, printing) they are drawn directly.
  const TPixelsView View = FRenderingCalibrated ? TPixelsView() : ViewPixels(Painter);
  const uint64_t Key = TrackLayerKey(Offset);
  TViewLayer& L = FTrackLayer;
  bool Reused = false;
  if (!View.Bits || Key == 0) {
    L = TViewLayer();
    DrawShown(Painter);
  } else {
    // A pan by a fraction of a pixel (the view following the boat) moves the layer by whole
    // pixels: half a pixel at the most off, which a line two pixels wide does not show, and the
    // layer is made again whenever a track grows.
    QPoint Corner;
    Reused = L.Key == Key && LayerPlace(L, Corner);
    if (!Reused) {
      MakeLayer(L, Painter, Key, [&](QPainter& Layer) { DrawShown(Layer); });
      LayerPlace(L, Corner);
    }
    BlendLayer(View, L.Sprite, Corner.x(), Corner.y());
  }
  if (FTrackReplay && FReplayTrack) DrawReplay(FReplayTrack);
  // A frame that blended the kept layer looked at no shape: the layer's tracks still need theirs
  // when it is drawn again (a live track's next fix), or all their points are placed anew.
  if (!Reused) std::erase_if(FTrackShapes, [](const auto& E) { return !E.second.Used; });
}

uint64_t TNavViewerImpl::TrackLayerKey(double Offset) const {
  // FNV-1a over everything the shown tracks' drawing depends on besides the view; 0 for nothing shown.
  uint64_t H = 1469598103934665603ull;
  bool Any = false;
  const auto Mix = [&](uint64_t V) {
    for (int I = 0; I < 8; ++I) H = (H ^ ((V >> (8 * I)) & 0xFF)) * 1099511628211ull;
  };
  const auto Add = [&](const INavTrack* T) {
    Any = true;
    Mix(reinterpret_cast<uintptr_t>(T));
    Mix(uint64_t(T->GetPointCount()));
    // A track read again with as many points is another track.
    Mix(std::bit_cast<uint64_t>(T->GetStartTime()));
    Mix(std::bit_cast<uint64_t>(T->GetEndTime()));
    Mix(T->GetColor());
    Mix(T->HasTimes());
    if (FShowTrackNames) Mix(qHash(KvToQString(T->GetName())));
  };
  if (FVisibleTracks && FShowVisibleTracks)
    for (int32_t I = 0; I < FVisibleTracks->GetCount(); ++I)
      if (INavTrackDrawItem* Item = FVisibleTracks->GetItem(I))
        if (const INavTrack* T = Item->GetTrack()) Add(T);
  if (const INavTrack* T = ActiveTrack()) Add(T);
  if (!Any) return 0;
  Mix(FShowTrackNames);
  Mix(uint64_t(uint32_t(FTrackPointInterval)));
  Mix(uint64_t(uint32_t(FTrackTimeInterval)));
  Mix(std::bit_cast<uint64_t>(Offset));
  return H ? H : 1;
}

INavTrack* TNavViewerImpl::ActiveTrack() const {
  // The current track is one of the tracks: the "tracks" switch hides it too.
  if (!FShowTrackActive || !FShowVisibleTracks || !FBoat || !FBoat->HasTrack()) return nullptr;
  INavTrack* T = FBoat->GetTrack();
  if (!T || !FVisibleTracks) return T;
  for (int32_t I = 0; I < FVisibleTracks->GetCount(); ++I)
    if (INavTrackDrawItem* Item = FVisibleTracks->GetItem(I))
      if (Item->GetTrack() == T) return nullptr;  // drawn with the visible ones already
  return T;
}

namespace {

// The mark of a logbook entry: a small closed book, its spine on the left, with the entry's
// position at its centre.
void DrawBook(QPainter& Painter, const QPointF& C) {
  const QRectF Cover(C.x() - 5, C.y() - 6, 10, 12);
  Painter.setPen(QPen(Qt::white, 1.5));
  Painter.setBrush(QColor(0x1E, 0x3C, 0x8C));
  Painter.drawRect(Cover);
  Painter.setPen(QPen(Qt::white, 1));
  Painter.drawLine(QPointF(Cover.left() + 2.5, Cover.top() + 1), QPointF(Cover.left() + 2.5, Cover.bottom() - 1));
  Painter.setBrush(Qt::NoBrush);
}

}  // namespace

void TNavViewerImpl::DrawLogbook(QPainter& Painter) const {
  const INavLogbook* Book = FShowActiveLogbook && FBoat ? FBoat->GetLogbook() : nullptr;
  if (!Book) return;
  const TGeoBox Box = ViewGeoBox(10);
  for (int32_t I = 0; I < Book->GetEntryCount(); ++I) {
    const INavLogbookEntry* E = Book->GetEntry(I);
    TViewerPixel P;
    if (!E || !E->GetVisible() || !E->HasPosition() || !Box.Contains(E->GetPosition()) ||
        !GeoToPixel(E->GetPosition(), P))
      continue;
    if (P.X < -8 || P.Y < -8 || P.X > FWidth + 8 || P.Y > FHeight + 8) continue;
    DrawBook(Painter, QPointF(P.X, P.Y));
  }
}

void TNavViewerImpl::HitLogbook(double X, double Y, THits& Hits) const {
  const INavLogbook* Book = FShowActiveLogbook && FBoat ? FBoat->GetLogbook() : nullptr;
  if (!Book) return;
  double Best = LogbookHit;
  const TGeoBox Box = ViewGeoBox(LogbookHit + 1);
  // The last entry is drawn on top, so it wins a tie.
  for (int32_t I = 0; I < Book->GetEntryCount(); ++I) {
    INavLogbookEntry* E = Book->GetEntry(I);
    TViewerPixel P;
    if (!E || !E->GetVisible() || !E->HasPosition() || !Box.Contains(E->GetPosition()) ||
        !GeoToPixel(E->GetPosition(), P))
      continue;
    const double D = std::hypot(P.X - X, P.Y - Y);
    if (D <= Best) {
      Best = D;
      Hits.LogbookEntry = E;
    }
  }
}

void TNavViewerImpl::HitTracks(double X, double Y, THits& Hits) const {
  std::vector<INavTrack*> Shown;
  if (FVisibleTracks && FShowVisibleTracks)
    for (int32_t I = 0; I < FVisibleTracks->GetCount(); ++I)
      if (INavTrackDrawItem* Item = FVisibleTracks->GetItem(I))
        if (INavTrack* T = Item->GetTrack()) Shown.push_back(T);
  if (INavTrack* T = ActiveTrack()) Shown.push_back(T);
  double Best = TrackHit;
  const auto Try = [&](INavTrack* T, int32_t From, int32_t To) {
    TNavTrackPoint P;
    for (int32_t J = From; J <= To; ++J) {
      TViewerPixel V;
      if (!T->GetPoint(J, P) || !GeoToPixel(PointPosition(P), V)) continue;
      const double D = std::hypot(V.X - X, V.Y - Y);
      if (D < Best) {
        Best = D;
        Hits.Track = T;
        Hits.TrackTime = P.Time;
      }
    }
  };
  const TGeoMapPoint Mouse = PixelToMap(X, Y);
  for (INavTrack* T : Shown) {
    // A drawn track is searched only in the chunks of its shape near the mouse.
    const auto It = FTrackShapes.find(T);
    const TTrackShape::TLevel* Level = nullptr;
    if (It != FTrackShapes.end() && It->second.Count == T->GetPointCount())
      for (const auto& [L, Candidate] : It->second.Levels)
        if (Candidate.Done == It->second.Count) Level = &Candidate;
    if (!Level) {
      Try(T, 0, T->GetPointCount() - 1);
      continue;
    }
    const TTrackShape& S = It->second;
    const TTrackShape::TLevel& V = *Level;
    const size_t K = TTrackShape::ChunkSize;
    // The points a chunk leaves out lie within the level's tolerance of one it keeps.
    const double Reach = (TrackHit + 1) * FScale + V.Tolerance;
    for (size_t C = 0; C < V.Boxes.size(); ++C) {
      const std::array<double, 4>& B = V.Boxes[C];
      const double MX = MapXNear(Mouse.X, (B[0] + B[2]) / 2);
      if (MX < B[0] - Reach || MX > B[2] + Reach || Mouse.Y < B[1] - Reach || Mouse.Y > B[3] + Reach) continue;
      Try(T, V.Kept[C * K], V.Kept[std::min((C + 1) * K, V.Kept.size() - 1)]);
    }
    // The points after the last kept one.
    if (!V.Kept.empty()) Try(T, V.Kept.back(), S.Count - 1);
  }
}

void TNavViewerImpl::ShowTrack(INavTrack* Track) {
  if (!Track || Track->GetPointCount() == 0) return;
  double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
  TNavTrackPoint P;
  // Each point at its copy nearest the one before: a track across ±180° stays in one piece.
  bool First = true;
  double LastX = 0;
  for (int32_t I = 0; I < Track->GetPointCount(); ++I) {
    TGeoMapPoint M;
    if (!Track->GetPoint(I, P) || !(First ? GeoToMap(PointPosition(P), M) : GeoToMapNear(PointPosition(P), LastX, M)))
      continue;
    First = false;
    LastX = M.X;
    MinX = std::min(MinX, M.X);
    MaxX = std::max(MaxX, M.X);
    MinY = std::min(MinY, M.Y);
    MaxY = std::max(MaxY, M.Y);
  }
  if (MinX > MaxX) return;
  // The whole track with a tenth of the view to spare on each side.
  const double Fit = std::max((MaxX - MinX) / std::max(1, FWidth), (MaxY - MinY) / std::max(1, FHeight)) * 1.25;
  SetViewFrom({(MinX + MaxX) / 2, (MinY + MaxY) / 2}, Fit > 0 ? Fit : FScale, FRotation);
  ViewChanged(false);
}

}  // namespace KvViewerImpl

TDateTime NavTrackFirstMark(TDateTime LocalStart, int32_t Interval) {
  if (Interval == 86400) return std::round(LocalStart) + 0.5;
  // The first multiple of the interval at or after the start, in double precision.
  return std::ceil(LocalStart * KvViewerImpl::SecondsPerDay / Interval - 1e-9) / KvViewerImpl::SecondsPerDay * Interval;
}

QString NavTrackMarkText(TDateTime LocalTime, int32_t Interval) {
  // Whole seconds, so that a time a hair before midnight is midnight.
  const qint64 Seconds = std::llround(LocalTime * KvViewerImpl::SecondsPerDay);
  const QDateTime T = QDateTime(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc()).addSecs(Seconds);
  const bool Midnight = ((Seconds % 86400) + 86400) % 86400 == 0;
  return T.toString(Midnight || Interval == 86400 ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("HH:mm"));
}
