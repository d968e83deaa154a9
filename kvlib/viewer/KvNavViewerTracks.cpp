// Tracks: the visible tracks and the replayed one, their hit test, and showing a whole track.
#include "KvNavViewerImpl.h"

#include <kvlib/tracks/KvNavTrack.h>

#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace KvViewerImpl {

namespace {

constexpr double TrackHit = 6;  // pixels around a track point

QString Text(const KvString* S) { return S ? QString::fromUtf8(S->Data(), qsizetype(S->Length())) : QString(); }

TGeoPoint PointPosition(const TNavTrackPoint& P) {
  return {P.Latitude / NavTrackAngleScale, P.Longitude / NavTrackAngleScale};
}

}  // namespace

void TNavViewerImpl::DrawTracks(QPainter& Painter) const {
  auto Draw = [&](INavTrack* T, bool Replay) {
    const int32_t N = T->GetPointCount();
    QPolygonF Line;
    Line.reserve(N);
    TNavTrackPoint P;
    QPointF Last(-1e9, -1e9);
    for (int32_t I = 0; I < N; ++I) {
      if (!T->GetPoint(I, P)) continue;
      if (Replay && FReplayEnd > 0 && P.Time > FReplayEnd) break;
      TViewerPixel V;
      if (!GeoToPixel(PointPosition(P), V)) continue;
      // Points closer than half a pixel add nothing to the line.
      if (std::fabs(V.X - Last.x()) < 0.5 && std::fabs(V.Y - Last.y()) < 0.5) continue;
      Last = {V.X, V.Y};
      Line << Last;
    }
    if (Line.size() < 2) return;
    Painter.setPen(QPen(QColor::fromRgba(T->GetColor()), Replay ? 3 : 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    DrawLegs(Painter, Line);
    if (FShowTrackNames) {
      Painter.setPen(QColor::fromRgba(T->GetColor()));
      Painter.drawText(Line.front() + QPointF(6, -6), Text(T->GetName()));
    }
  };
  if (FVisibleTracks && FShowVisibleTracks) {
    for (int32_t I = 0; I < FVisibleTracks->GetCount(); ++I)
      if (INavTrackDrawItem* Item = FVisibleTracks->GetItem(I))
        if (INavTrack* T = Item->GetTrack()) Draw(T, false);
  }
  if (FTrackReplay && FReplayTrack) Draw(FReplayTrack, true);
}

void TNavViewerImpl::HitTracks(double X, double Y, THits& Hits) const {
  if (!FVisibleTracks || !FShowVisibleTracks) return;
  double Best = TrackHit;
  for (int32_t I = 0; I < FVisibleTracks->GetCount(); ++I) {
    INavTrackDrawItem* Item = FVisibleTracks->GetItem(I);
    INavTrack* T = Item ? Item->GetTrack() : nullptr;
    if (!T) continue;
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
  for (int32_t I = 0; I < Track->GetPointCount(); ++I) {
    TGeoMapPoint M;
    if (!Track->GetPoint(I, P) || !GeoToMap(PointPosition(P), M)) continue;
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
