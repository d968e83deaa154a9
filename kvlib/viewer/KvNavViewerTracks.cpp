// Tracks: the visible tracks, the boat's current track and the replayed one, their hit test,
// showing a whole track; and the marks of the boat's logbook entries.
#include "KvNavViewerImpl.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/devices/KvGPSClock.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTimeZone>
#include <QPolygonF>

#include <cmath>
#include <optional>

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

// Marks along a track every Interval seconds of local time: ticks, and with Labels a flag with
// the time pointing at the mark.
void DrawMarks(QPainter& Painter, const INavTrack& T, const std::vector<TNavTrackPoint>& Points,
               const std::vector<QPointF>& Pixels, int32_t Interval, bool Labels, double Offset) {
  const size_t N = Points.size();
  if (Interval <= 0 || N < 2 || Points.front().Time <= 0) return;
  double Time = NavTrackFirstMark(Points.front().Time + Offset, Interval);
  QPointF Last(-1e9, -1e9);
  const QFontMetrics M(Painter.font());
  // A view never needs more marks than this; a long track at a small interval stops early.
  for (int Count = 0; Count < 5000; ++Count, Time += Interval / SecondsPerDay) {
    const double Utc = Time - Offset;
    const int32_t I = T.FindPointAtTime(Utc);
    if (I < 0 || size_t(I) + 1 >= N) break;
    const double Span = Points[I + 1].Time - Points[I].Time;
    const double F = Span > 0 ? (Utc - Points[I].Time) / Span : 0;
    const QPointF P = Pixels[I] + (Pixels[I + 1] - Pixels[I]) * F;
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

}  // namespace

void TNavViewerImpl::DrawTracks(QPainter& Painter) const {
  const IGPSClock* Clock = NavMsgGetGPSClock();
  const double Offset = (Clock ? Clock->GetUTCOffset() : 0) / 1440.0;
  QFont LabelFont = Painter.font();
  LabelFont.setPointSize(7);
  auto PlaceAt = [&](INavTrack* T, TDateTime Time) -> std::optional<QPointF> {
    TGeoPoint At;
    TViewerPixel Pixel;
    if (!T->GetPositionAt(Time, At) || !GeoToPixel(At, Pixel)) return std::nullopt;
    return QPointF(Pixel.X, Pixel.Y);
  };
  auto Draw = [&](INavTrack* T, bool Replay) {
    const int32_t N = T->GetPointCount();
    std::vector<TNavTrackPoint> Points;
    std::vector<QPointF> Pixels;
    Points.reserve(size_t(N));
    Pixels.reserve(size_t(N));
    QPolygonF Line;
    TNavTrackPoint P;
    QPointF Last(-1e9, -1e9);
    // A replay runs from the boat's place at the start of the replay time, between two fixes, to
    // its place at the end, which it marks.
    const bool FromStart = Replay && FReplayStart > 0;
    if (FromStart)
      if (const std::optional<QPointF> First = PlaceAt(T, FReplayStart)) {
        Last = *First;
        Line << Last;
      }
    for (int32_t I = 0; I < N; ++I) {
      if (!T->GetPoint(I, P)) continue;
      if (FromStart && P.Time <= FReplayStart) continue;
      if (Replay && FReplayEnd > 0 && P.Time > FReplayEnd) break;
      TViewerPixel V;
      if (!GeoToPixel(PointPosition(P), V)) continue;
      Points.push_back(P);
      Pixels.emplace_back(V.X, V.Y);
      // Points closer than half a pixel add nothing to the line.
      if (std::fabs(V.X - Last.x()) < 0.5 && std::fabs(V.Y - Last.y()) < 0.5) continue;
      Last = {V.X, V.Y};
      Line << Last;
    }
    const std::optional<QPointF> ReplayAt = Replay && FReplayEnd > 0 ? PlaceAt(T, FReplayEnd) : std::nullopt;
    if (ReplayAt) Line << *ReplayAt;
    if (Line.size() < 2) return;
    Painter.setPen(QPen(QColor::fromRgba(T->GetColor()), Replay ? 3 : 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
      DrawMarks(Painter, *T, Points, Pixels, FTrackPointInterval, false, Offset);
      DrawMarks(Painter, *T, Points, Pixels, FTrackTimeInterval, true, Offset);
      Painter.setFont(Saved);
    }
    if (FShowTrackNames) {
      Painter.setPen(QColor::fromRgba(T->GetColor()));
      Painter.drawText(Line.front() + QPointF(6, -6), KvToQString(T->GetName()));
    }
  };
  if (FVisibleTracks && FShowVisibleTracks) {
    for (int32_t I = 0; I < FVisibleTracks->GetCount(); ++I)
      if (INavTrackDrawItem* Item = FVisibleTracks->GetItem(I))
        if (INavTrack* T = Item->GetTrack()) Draw(T, false);
  }
  if (INavTrack* T = ActiveTrack()) Draw(T, false);
  if (FTrackReplay && FReplayTrack) Draw(FReplayTrack, true);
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
  for (INavTrack* T : Shown) {
    TNavTrackPoint P;
    for (int32_t J = 0; J < T->GetPointCount(); ++J) {
      TViewerPixel V;
      if (!T->GetPoint(J, P) || !GeoToPixel(PointPosition(P), V)) continue;
      const double D = std::hypot(V.X - X, V.Y - Y);
      if (D < Best) {
        Best = D;
        Hits.Track = T;
        Hits.TrackTime = P.Time;
      }
    }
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
