/*
 * Chart viewer control that owns a navigation viewer engine and adds keyboard panning and zooming,
 * forwards focus and resize to the engine, and prints with two overlays: time marks along tracks
 * and a title box. Until CreateViewer has run, every handler falls back to the base behaviour.
 * PrintView stores the print options and sets the printer's job name and orientation before
 * printing. DoPrintOverlay reads those options to decide on track times, then draws the title box
 * and finally the base overlay.
 */
#include "KvNavViewerControl.h"

#include <core/Harvex4Startup.h>
#include <core/KvLibBinding.h>
#include <core/KvMath.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPolygon>
#include <QPrinter>

#include <cmath>
#include <vector>

namespace {

constexpr TLanguageStrings PrintJobTitle = {
    "%1 - Print Job (%2 copies)", "%1 - Afdruktaak (%2 exemplaren)", "%1 - Druckauftrag (%2 Kopien)",
    "%1 - Tâche d'impression (%2 copies)", "%1 - Trabajo de impresión (%2 copias)", "%1 - Stampa (%2 copie)",
    "%1 - Udskrift (%2 kopier)", "%1 - Utskrift (%2 kopior)"};
// The maker's notice in the print's title box.
constexpr TLanguageStrings MakerNotice = {
    "Printed with Harvex 4. Check every position against official charts.",
    "Afgedrukt met Harvex 4. Controleer elke positie op officiële kaarten.",
    "Gedruckt mit Harvex 4. Jede Position mit amtlichen Seekarten prüfen.",
    "Imprimé avec Harvex 4. Vérifiez chaque position sur les cartes officielles.",
    "Impreso con Harvex 4. Compruebe cada posición en las cartas oficiales.",
    "Stampato con Harvex 4. Verificare ogni posizione sulle carte ufficiali.",
    "Udskrevet med Harvex 4. Kontrollér hver position på officielle søkort.",
    "Utskriven med Harvex 4. Kontrollera varje position mot officiella sjökort."};

// Turns an interval in seconds into TDateTime days.
constexpr double SecondsPerDay = 86400.0;

QFont LabelFont() {
  // Tahoma when it is installed, else Arial, at 7 points, for the track time labels.
  QFont F(QFontDatabase::families().contains(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                         : QStringLiteral("Arial"));
  F.setPointSize(7);
  return F;
}

// Restores the control's colour however printing ends.
struct TColorGuard {
  TZRC2ChartViewerControl& Control;
  QColor Saved;
  // Runs on every exit from PrintView, including an exception thrown by Print.
  ~TColorGuard() { Control.SetColor(Saved); }
};

}  // namespace

TNavViewerControl::TNavViewerControl(QWidget* Parent) : TZRC2ChartViewerControl(Parent) {}

void TNavViewerControl::CreateViewer(uint16_t ViewerMask) {
  // FEngine takes ownership of the engine; FNavViewer keeps the same pointer for the navigation
  // calls.
  INavViewer* V = NavViewerCreate(this, ViewerMask);
  FEngine.reset(V);
  FNavViewer = V;
}

void TNavViewerControl::focusInEvent(QFocusEvent* Event) {
  TZRC2ChartViewerControl::focusInEvent(Event);
  // The engine hears of focus after the base class has handled it; before CreateViewer nothing is
  // forwarded.
  if (FNavViewer) FNavViewer->SetFocused(true);
}

void TNavViewerControl::focusOutEvent(QFocusEvent* Event) {
  TZRC2ChartViewerControl::focusOutEvent(Event);
  if (FNavViewer) FNavViewer->SetFocused(false);
}

void TNavViewerControl::resizeEvent(QResizeEvent* Event) {
  TZRC2ChartViewerControl::resizeEvent(Event);
  // The view is recomputed for the new size.
  if (FNavViewer) FNavViewer->UpdateView();
}

void TNavViewerControl::keyPressEvent(QKeyEvent* Event) {
  if (FNavViewer) {
    // The shift state must match exactly; the keypad flag is not a shift key, so the keypad's
    // arrows (NumLock off) pan as the arrow keys do.
    const Qt::KeyboardModifiers Mods =
        Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool Keypad = Event->modifiers() & Qt::KeypadModifier;
    const bool None = Mods == Qt::NoModifier, Ctrl = Mods == Qt::ControlModifier;
    // Zooms about the view's centre pixel, 2 to zoom in and 0.5 to zoom out, then redraws.
    auto ZoomCentre = [this](double Factor) {
      FNavViewer->ZoomAt(Factor, *FNavViewer->GetViewCenterPixel());
      FNavViewer->UpdateView();
    };
    switch (Event->key()) {
      case Qt::Key_Left:
        // Arrows pan by 50 only with no modifier and when panning is allowed; Ctrl with up or down
        // zooms instead.
        if (None && FNavViewer->CanPan()) return FNavViewer->Pan(50, 0);
        break;
      case Qt::Key_Right:
        if (None && FNavViewer->CanPan()) return FNavViewer->Pan(-50, 0);
        break;
      case Qt::Key_Up:
        if (None && FNavViewer->CanPan()) return FNavViewer->Pan(0, 50);
        if (Ctrl && FNavViewer->CanZoom()) return ZoomCentre(2.0);
        break;
      case Qt::Key_Down:
        if (None && FNavViewer->CanPan()) return FNavViewer->Pan(0, -50);
        if (Ctrl && FNavViewer->CanZoom()) return ZoomCentre(0.5);
        break;
      case Qt::Key_Plus:
        // Plus and minus zoom only from the keypad; the main keyboard's keys go on to the
        // inherited handler.
        if (Keypad && None && FNavViewer->CanZoom()) return ZoomCentre(2.0);
        break;
      case Qt::Key_Minus:
        if (Keypad && None && FNavViewer->CanZoom()) return ZoomCentre(0.5);
        break;
      default:
        break;
    }
  }
  // Keys not handled above, and every key before CreateViewer, go to the inherited handler.
  InheritedKeyDown(Event);
}

void TNavViewerControl::PrintView(QPrinter& Printer, int32_t Width, int32_t Height, uint8_t Options,
                                  uint8_t Orientation) {
  // Stored for DoPrintOverlay, which reads it while the page is drawn.
  FPrintOptions = Options;
  // The job name carries the application title and the copy count.
  Printer.setDocName(LangStr(PrintJobTitle).arg(QString::fromUtf8(Harvex4Identity::ApplicationTitle), QString::number(Printer.copyCount())));
  switch (Orientation) {
    case 0:
      // Orientation 0 follows the control's shape, so a control wider than tall prints landscape;
      // values above 2 keep the printer's setting.
      Printer.setPageOrientation(height() < width() ? QPageLayout::Landscape : QPageLayout::Portrait);
      break;
    case 1:
      Printer.setPageOrientation(QPageLayout::Portrait);
      break;
    case 2:
      Printer.setPageOrientation(QPageLayout::Landscape);
      break;
    default:
      break;
  }
  TColorGuard Guard{*this, Color()};
  // The background is white while printing; the guard puts the saved colour back.
  SetColor(Qt::white);
  Print(Printer, Width, Height);
}

QString TNavViewerControl::TimeLabelText(TDateTime T, int32_t L) { return NavTrackMarkText(T, L); }

// Draws a callout: a white five-sided box whose point touches Anchor, extending right for
// Direction 1 and left for -1, with the text inside. With a text height of 12 (Hh 6) and anchor
// (100, 50), Direction 1 gives a box from x 108 to 110 + W and y 42 to 56, with the text at (108,
// 44).
void TNavViewerControl::DrawTimeLabel(QPainter& Canvas, const QString& Text, const QPointF& Anchor, int32_t Direction,
                                      const QColor& Colour) {
  const QFontMetrics M(Canvas.font(), Canvas.device());
  const int W = M.horizontalAdvance(Text), H = M.height(), Hh = H / 2;
  const double X = Anchor.x(), Y = Anchor.y();
  const QPoint A(int(std::lround(X)), int(std::lround(Y)));
  const QPoint P1(int(std::lround(X + Direction * (Hh + 2))), int(std::lround(Y - Hh - 2)));
  const QPoint P2(P1.x() + Direction * (W + 2), P1.y());
  const QPoint P3(P2.x(), P1.y() + H + 2);
  const QPoint P4(P1.x(), P3.y());
  Canvas.setPen(Colour);
  Canvas.setBrush(Qt::white);
  Canvas.drawPolygon(QPolygon({A, P1, P2, P3, P4, A}));
  // For Direction -1 the text starts Hh + W left of the anchor, inside the box that runs leftward
  // from P1.
  const int TX = Direction >= 0 ? int(std::lround(X + Hh + 2)) : int(std::lround(X - Hh - W));
  Canvas.drawText(QRect(TX, int(std::lround(Y - Hh)), W + 1, H), Qt::AlignLeft | Qt::AlignTop, Text);
  // The brush is cleared so later drawing is not filled white.
  Canvas.setBrush(Qt::NoBrush);
}

// Needs at least two points; each mark is placed by linear interpolation in time between the two
// track points around it.
void TNavViewerControl::DrawTrackTimeLabels(const INavTrack& Track, int32_t LabelInterval, int32_t TickInterval,
                                            const QString& StartText, const QString& EndText, const QFont& Font,
                                            QPainter& Canvas, const IGeodeticCalibration& C, int32_t UTCOffset) {
  const int32_t N = Track.GetPointCount();
  if (N < 2) return;
  const QFont Saved = Canvas.font();
  Canvas.setFont(Font);
  std::vector<TNavTrackPoint> Points(static_cast<size_t>(N));
  std::vector<QPoint> Pixels(static_cast<size_t>(N));
  for (int32_t I = 0; I < N; ++I) {
    Track.GetPoint(I, Points[I]);
    TGeoPixel P;
    // Track angles are stored scaled and are divided by NavTrackAngleScale before conversion.
    C.GeoToPixel({Points[I].Latitude / NavTrackAngleScale, Points[I].Longitude / NavTrackAngleScale}, P);
    // Rounds half up to whole pixels.
    Pixels[I] = QPoint(int(std::floor(P.X + 0.5)), int(std::floor(P.Y + 0.5)));
  }
  Canvas.setPen(QPen(Qt::black, 0));
  for (int32_t I = 1; I < N; ++I)
    if (Pixels[I] != Pixels[I - 1]) Canvas.drawLine(Pixels[I - 1], Pixels[I]);
  const QPaintDevice& Dev = *Canvas.device();
  // Marks are squares with a half-size of 0.4 mm, about 0.8 mm across at any printer resolution.
  const int HX = MmToPixelsX(Dev, 0.4), HY = MmToPixelsY(Dev, 0.4);
  // UTCOffset is in minutes and becomes days: 120 gives 0.0833, so marks fall on round local times
  // while point times stay in UTC.
  const double Offset = UTCOffset / 1440.0;
  auto Marks = [&](int32_t Interval, bool Labels) {
    if (Interval <= 0) return;
    // Starts at the first mark from the first point's local time and steps by Interval seconds;
    // 600 adds 600 / 86400 of a day each step.
    for (TDateTime T = NavTrackFirstMark(Points[0].Time + Offset, Interval);; T += Interval / SecondsPerDay) {
      const double Utc = T - Offset;
      const int32_t I = Track.FindPointAtTime(Utc);
      // Stops once no point is found or the found point has no segment after it.
      if (I < 0 || I >= N - 1) break;
      const double Span = Points[I + 1].Time - Points[I].Time;
      // A segment of zero duration puts the mark on its first point.
      const double F = Span > 0 ? (Utc - Points[I].Time) / Span : 0;
      const int X = RoundSingle(float(Pixels[I].x() + (Pixels[I + 1].x() - Pixels[I].x()) * F));
      const int Y = RoundSingle(float(Pixels[I].y() + (Pixels[I + 1].y() - Pixels[I].y()) * F));
      Canvas.fillRect(QRect(QPoint(X - HX, Y - HY), QPoint(X + HX, Y + HY)), Qt::black);
      // Labels point left and show the mark's local time.
      if (Labels) DrawTimeLabel(Canvas, TimeLabelText(T, Interval), QPointF(X, Y), -1, Qt::black);
    }
  };
  Marks(LabelInterval, true);
  // Ticks are drawn after the labels, without text.
  Marks(TickInterval, false);
  // The start and end texts point right from the first and last track pixels.
  if (!StartText.isEmpty()) DrawTimeLabel(Canvas, StartText, Pixels.front(), 1, Qt::black);
  if (!EndText.isEmpty()) DrawTimeLabel(Canvas, EndText, Pixels.back(), 1, Qt::black);
  Canvas.setFont(Saved);
}

// Track time marks are drawn only when PrintTrackTimes is set: each visible track and the boat's
// track gets labels at the viewer's time interval, ticks at its point interval and its name at
// both ends.
void TNavViewerControl::DoPrintOverlay(QPainter& Canvas, const QRect& R, const IGeodeticCalibration& C) {
  const QFont Label = LabelFont();
  const QPaintDevice& Dev = *Canvas.device();
  if ((FPrintOptions & PrintTrackTimes) && FNavViewer) {
    // Without a GPS clock the labels use UTC.
    const int32_t Offset = NavMsgGetGPSClock() ? NavMsgGetGPSClock()->GetUTCOffset() : 0;
    auto Labels = [&](const INavTrack* T) {
      if (!T) return;
      const QString Name = KvStrToString(T->GetName());
      DrawTrackTimeLabels(*T, FNavViewer->GetTrackTimeInterval(), FNavViewer->GetTrackPointInterval(), Name, Name,
                          Label, Canvas, C, Offset);
    };
    if (INavTrackDrawList* Tracks = FNavViewer->GetVisibleTracks())
      for (int32_t I = 0; I < Tracks->GetCount(); ++I)
        if (INavTrackDrawItem* Item = Tracks->GetItem(I)) Labels(Item->GetTrack());
    if (const INavBoat* Boat = FNavViewer->GetBoat(); Boat && Boat->HasTrack()) Labels(Boat->GetTrack());
  }
  QFont Font(QStringLiteral("Arial"));
  Canvas.setPen(QPen(Qt::black, 0));
  Canvas.setBrush(Qt::NoBrush);
  // Frames the printed area.
  Canvas.drawRect(R);
  const QString Title = QString::fromUtf8(Harvex4Identity::ApplicationTitle) + u' ';
  const QString Date = DateTimeText(QDateTime::currentDateTime(), QStringLiteral("d MMMM yyyy hh:mm"));
  const QStringList Lines{LangStr(MakerNotice)};
  QFont TitleFont = Font, DateFont = Font, LineFont = Font;
  TitleFont.setPointSize(10);
  TitleFont.setBold(true);
  DateFont.setPointSize(10);
  LineFont.setPointSize(8);
  const QFontMetricsF TM(TitleFont, Canvas.device()), DM(DateFont, Canvas.device()),
      LM(LineFont, Canvas.device());
  const double TitleH = PixelsToMmY(Dev, TM.height()), TitleW = PixelsToMmX(Dev, TM.horizontalAdvance(Title));
  const double DateW = PixelsToMmX(Dev, DM.horizontalAdvance(Date)), LineH = PixelsToMmY(Dev, LM.height());
  double MaxW = TitleW + DateW;
  for (const QString& L : Lines) MaxW = std::max(MaxW, PixelsToMmX(Dev, LM.horizontalAdvance(L)));
  const int N = int(Lines.size());
  const int Bottom = R.bottom() + 1;  // the rectangle's edge, as the box measures from it
  // The box sits 2 mm from the left and bottom edges; its top lies N * (LineH + 0.5) + TitleH + 6
  // mm above the bottom edge, and its width is the widest text plus 4 mm, as text begins 4 mm in,
  // leaving 2 mm on each side.
  const QRect Box(QPoint(R.left() + MmToPixelsX(Dev, 2), Bottom - MmToPixelsY(Dev, N * (LineH + 0.5) + 6 + TitleH)),
                  QPoint(R.left() + MmToPixelsX(Dev, 6 + MaxW) - 1, Bottom - MmToPixelsY(Dev, 2) - 1));
  Canvas.fillRect(Box, Qt::white);
  auto TextAt = [&Canvas](int X, int Y, const QFont& F, const QString& S) {
    Canvas.setFont(F);
    Canvas.drawText(QRect(X, Y, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, S);
  };
  // The title line starts 2 mm below the box's top; the date follows on the same line, after the
  // title's width.
  const int TitleY = Bottom - MmToPixelsY(Dev, N * (LineH + 0.5) + 4 + TitleH);
  TextAt(R.left() + MmToPixelsX(Dev, 4), TitleY, TitleFont, Title);
  TextAt(R.left() + MmToPixelsX(Dev, 4 + TitleW), TitleY, DateFont, Date);
  for (int I = 0; I < N; ++I)
    TextAt(R.left() + MmToPixelsX(Dev, 4), Bottom - MmToPixelsY(Dev, (I + 1) * (LineH + 0.5) + 3.5), LineFont, Lines[I]);
  // The border is four filled strips inside the box, 0.3 mm thick but at least one pixel.
  const int PenX = std::max(1, MmToPixelsX(Dev, 0.3)), PenY = std::max(1, MmToPixelsY(Dev, 0.3));
  Canvas.fillRect(QRect(Box.left(), Box.top(), Box.width(), PenY), Qt::black);
  Canvas.fillRect(QRect(Box.left(), Box.bottom() - PenY + 1, Box.width(), PenY), Qt::black);
  Canvas.fillRect(QRect(Box.left(), Box.top(), PenX, Box.height()), Qt::black);
  Canvas.fillRect(QRect(Box.right() - PenX + 1, Box.top(), PenX, Box.height()), Qt::black);
  // The base overlay comes last, so it draws over the title box.
  TZRC2ChartViewerControl::DoPrintOverlay(Canvas, R, C);
}
