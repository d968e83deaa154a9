/*
 * Shows the active chart's edition, name and update date in a one-line strip. Its grip and close
 * button are plain widgets that this frame paints and handles through its own event filter.
 * SetChart and UpdateLanguage both end in Refresh, which rewrites the value labels from the
 * chart's header. The close button's look is kept in FCloseState, changed through SetCloseState by
 * mouse events. A release over the button hides the parent panel and then calls OnClose, while a
 * press on the grip goes to OnStartMove so the owner can drag the panel.
 */
#include "FraChartStatus.h"

#include "ChartDialogTexts.h"
#include "ChartTexts.h"

#include <core/Harvex4NavEnv.h>
#include <core/LanguageStrings.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <core/KvLibCharts.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr TLanguageStrings TextEdition = {"Edition", "Editie", "Ausgabe", "Édition", "Edición", "Edizione", "Udgave", "Utgåva"};

// Plain text format means a label's text is never read as markup. Only the value labels are bold.
QLabel* NewLabel(QWidget* Parent, const char* Name, bool Bold) {
  auto* L = new QLabel(Parent);
  L->setObjectName(QString::fromLatin1(Name));
  L->setTextFormat(Qt::PlainText);
  if (Bold) {
    QFont F = L->font();
    F.setBold(true);
    L->setFont(F);
  }
  return L;
}

// The layout has no spacing, so two spaces on each side keep a caption apart from the value before
// it.
QString Padded(const TLanguageStrings& Text) { return QStringLiteral("  ") + LangStr(Text) + QStringLiteral("  "); }

}  // namespace

TFrameChartStatus::TFrameChartStatus(QWidget* DockablePanel, const THarvex4NavEnv* Env)
    : TFrameScaled(DockablePanel), FEnv(Env) {
  setObjectName(QStringLiteral("FrameChartStatus"));
  FPaintBoxChartStatusGrip = new QWidget(this);
  FPaintBoxChartStatusGrip->setObjectName(QStringLiteral("PaintBoxChartStatusGrip"));
  // The fixed width of 12 px is what PaintGrip draws its lines across.
  FPaintBoxChartStatusGrip->setFixedWidth(12);
  FPaintBoxChartStatusGrip->setCursor(Qt::SizeAllCursor);
  FLabelChartEdition = NewLabel(this, "LabelChartEdition", false);
  FLabelChartEditionValue = NewLabel(this, "LabelChartEditionValue", true);
  FLabelChartUpdated = NewLabel(this, "LabelChartUpdated", false);
  FLabelChartUpdatedValue = NewLabel(this, "LabelChartUpdatedValue", true);
  FLabelChartName = NewLabel(this, "LabelChartName", false);
  // Plain text: an "&" in a chart name is shown as itself, never taken as a mnemonic. The name
  // gives way (clipped) before the close button does.
  FLabelChartNameValue = NewLabel(this, "LabelChartNameValue", true);
  // With an ignored horizontal policy, the name's length does not set the strip's width. The
  // layout's stretch factor of 1 gives this label the spare room.
  FLabelChartNameValue->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FLabelChartNameValue->setMinimumWidth(120);
  FPaintBoxChartStatusClose = new QWidget(this);
  FPaintBoxChartStatusClose->setObjectName(QStringLiteral("PaintBoxChartStatusClose"));
  FPaintBoxChartStatusClose->setFixedSize(18, 18);
  // The hover attribute makes Qt repaint the button when the mouse enters or leaves it.
  FPaintBoxChartStatusClose->setAttribute(Qt::WA_Hover);
  // Both widgets get their paint and mouse handling through this frame's eventFilter.
  for (QWidget* W : {FPaintBoxChartStatusGrip, FPaintBoxChartStatusClose}) W->installEventFilter(this);

  auto* L = new QHBoxLayout(this);
  L->setContentsMargins(2, 1, 2, 1);
  L->setSpacing(0);
  L->addWidget(FPaintBoxChartStatusGrip);
  L->addWidget(FLabelChartEdition);
  L->addWidget(FLabelChartEditionValue);
  L->addWidget(FLabelChartUpdated);
  L->addWidget(FLabelChartUpdatedValue);
  L->addWidget(FLabelChartName);
  L->addWidget(FLabelChartNameValue, 1);
  L->addWidget(FPaintBoxChartStatusClose, 0, Qt::AlignVCenter);
  UpdateLanguage();
}

void TFrameChartStatus::SetChart(const IZRC2Chart* Chart) {
  FChart = Chart;
  Refresh();
}

void TFrameChartStatus::UpdateLanguage() {
  FLabelChartEdition->setText(Padded(TextEdition));
  FLabelChartName->setText(Padded(ChartTexts::Name));
  FLabelChartUpdated->setText(Padded(ChartTexts::Updated));
  Refresh();
}

// With no header, every value shows "..."; the name keeps the same two leading spaces that a real
// name gets.
void TFrameChartStatus::Refresh() {
  const IZRC2ChartInfo* Info = FChart ? FChart->GetInfo() : nullptr;
  const IZRC2ChartHeader* Header = Info ? Info->GetHeader() : nullptr;
  if (!Header) {
    FLabelChartEditionValue->setText(QStringLiteral("..."));
    FLabelChartNameValue->setText(QStringLiteral("  ..."));
    FLabelChartUpdatedValue->setText(QStringLiteral("..."));
    return;
  }
  FLabelChartEditionValue->setText(QString::number(Header->GetEditionNumber()));
  FLabelChartNameValue->setText(QStringLiteral("  ") + GetChartName(FChart));
  const IZRC2ChartUpdate* Update = Info->GetUpdate();
  // Without Env the offset is 0 (UTC). With no update, or a date not above 0, the label shows the
  // "never" text.
  FLabelChartUpdatedValue->setText(Update && Update->GetDate() > 0
                                       ? LocalLongDate(Update->GetDate(), FEnv ? FEnv->GetUTCOffset() : 0)
                                       : LangStr(ChartTexts::Never));
}

// Stores the state and repaints only the button.
void TFrameChartStatus::SetCloseState(uint8_t State) {
  FCloseState = State;
  FPaintBoxChartStatusClose->update();
}

bool TFrameChartStatus::eventFilter(QObject* Watched, QEvent* Event) {
  // Grip paints are consumed here. A press is reported to OnStartMove but not consumed, since
  // false is returned.
  if (Watched == FPaintBoxChartStatusGrip) {
    if (Event->type() == QEvent::Paint) {
      PaintGrip();
      return true;
    }
    if (Event->type() == QEvent::MouseButtonPress && OnStartMove)
      OnStartMove(this, static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
    return false;
  }
  if (Watched != FPaintBoxChartStatusClose) return TFrameScaled::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::Paint:
      PaintClose();
      return true;
    case QEvent::MouseButtonPress:
      SetCloseState(ClosePressed);
      return true;
    // The states nest their bits (1, 3 = 1|2, 7 = 3|4), so the test against 2 holds for both hot
    // and pressed. Entering from either of those gives ClosePressed; entering from normal gives
    // CloseHot.
    case QEvent::Enter:
      SetCloseState((FCloseState & 2) ? ClosePressed : CloseHot);
      return false;
    case QEvent::Leave:
      // The test against 4 holds only for pressed: leaving from pressed gives CloseHot, and
      // leaving from any other state gives CloseNormal.
      SetCloseState((FCloseState & 4) ? CloseHot : CloseNormal);
      return false;
    // The button always returns to normal on release, but it closes the panel only when released
    // inside its own rectangle, so dragging off the button first closes nothing.
    case QEvent::MouseButtonRelease: {
      SetCloseState(CloseNormal);
      if (FPaintBoxChartStatusClose->rect().contains(static_cast<QMouseEvent*>(Event)->position().toPoint())) {
        // The parent dock panel is hidden first, so OnClose runs with the panel already hidden.
        if (parentWidget()) parentWidget()->hide();
        if (OnClose) OnClose(this);
      }
      return true;
    }
    default:
      return false;
  }
}

void TFrameChartStatus::PaintGrip() {
  QPainter P(FPaintBoxChartStatusGrip);
  const QPalette& Pal = palette();
  P.fillRect(FPaintBoxChartStatusGrip->rect(), Pal.color(QPalette::Button));
  P.setPen(Pal.color(QPalette::Dark));
  const int W = FPaintBoxChartStatusGrip->width(), H = FPaintBoxChartStatusGrip->height();
  // Example: a grip 18 px high gets lines at Y = 3, 5, …, 13 (six lines), each drawn from x 3 to 9
  // across its 12 px width.
  for (int Y = 3; Y < H - 3; Y += 2) P.drawLine(3, Y, W - 3, Y);
}

void TFrameChartStatus::PaintClose() {
  QPainter P(FPaintBoxChartStatusClose);
  QStyleOptionToolButton Option;
  Option.initFrom(FPaintBoxChartStatusClose);
  Option.rect = FPaintBoxChartStatusClose->rect();
  // Auto-raise draws a flat tool button that shows a frame only when hot or pressed.
  Option.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
  if (FCloseState == CloseHot) Option.state |= QStyle::State_MouseOver | QStyle::State_Raised;
  if (FCloseState == ClosePressed) Option.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
  style()->drawPrimitive(QStyle::PE_PanelButtonTool, &Option, &P, FPaintBoxChartStatusClose);
  // On the 18 × 18 button the cross fills an 8 × 8 square, shifted 1 px right and down while
  // pressed so the button looks pushed in.
  const QRect R = Option.rect.adjusted(5, 5, -5, -5).translated(FCloseState == ClosePressed ? QPoint(1, 1) : QPoint());
  P.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
  P.setRenderHint(QPainter::Antialiasing);
  P.drawLine(R.topLeft(), R.bottomRight());
  P.drawLine(R.topRight(), R.bottomLeft());
}
