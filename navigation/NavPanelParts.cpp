/*
 * Holds small helpers for the navigation panels and TNavAlarmStrips, which builds two widgets
 * under one parent. The top one is a strip of nested panels holding a picture, a bold label and a
 * picture; the bottom one is a bar painted by a callback. Paint stores FLight and recolours both.
 * The bottom bar's callback reads FLight at each repaint, so Paint sets it before asking for the
 * repaint. The strips start hidden and in the dark colours.
 */
#include "NavPanelParts.h"

#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvEdits.h>
#include <core/KvImage.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr TLanguageStrings TextAlarm = {"!!! ALARM !!!", "!!! ALARM !!!", "!!! ALARM !!!", "!!! ALARME !!!",
                                        "!!! ALARMA !!!", "!!! ALLARME !!!", "!!! ALARM !!!", "!!! LARM !!!"};

// A warning sign: a yellow triangle with a black border and exclamation mark.
QImage AlarmPicture() {
  // The picture is 16 by 16 with a transparent background, so only the triangle covers what lies
  // behind it.
  QImage Picture(16, 16, QImage::Format_ARGB32);
  Picture.fill(Qt::transparent);
  QPainter P(&Picture);
  P.setRenderHint(QPainter::Antialiasing);
  QPainterPath Triangle;
  Triangle.moveTo(8, 1);
  Triangle.lineTo(15, 14.5);
  Triangle.lineTo(1, 14.5);
  Triangle.closeSubpath();
  P.setPen(QPen(Qt::black, 1.2));
  P.setBrush(QColor(255, 210, 0));
  P.drawPath(Triangle);
  P.setPen(Qt::NoPen);
  P.setBrush(Qt::black);
  P.drawRect(QRectF(7.2, 5, 1.6, 5.5));
  P.drawRect(QRectF(7.2, 11.5, 1.6, 1.6));
  return Picture;
}

class TLabelClickFilter : public QObject {
 public:
  // The filter is parented to the label, so it is deleted together with it.
  TLabelClickFilter(QLabel* Label, std::function<void()> Click) : QObject(Label), FClick(std::move(Click)) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Only a left-button release runs the callback, and that event is swallowed; every other event
    // goes on to the label as usual.
    if (Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton && FClick) {
      FClick();
      return true;
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> FClick;
};

}  // namespace

void ConnectLabelClick(QLabel* Label, std::function<void()> Click) {
  Label->installEventFilter(new TLabelClickFilter(Label, std::move(Click)));
}

void PlaceInDockablePanel(QWidget* DockablePanel, QWidget* Frame) {
  // A panel that already has a layout is left alone, so a second call does not add Frame again.
  if (!DockablePanel || DockablePanel->layout()) return;
  auto* Host = new QVBoxLayout(DockablePanel);
  Host->setContentsMargins(0, 0, 0, 0);
  Host->addWidget(Frame);
}

QString NavFixedText(double Value, int Decimals) {
  return FormatFloatText(Value, etFloatFixed, 7, Decimals, FormatSettingsLocal().DecimalSeparator);
}

TNavAlarmStrips::TNavAlarmStrips(QWidget* Parent) {
  FBorder = new TPanelEx(Parent);
  FBorder->setObjectName(QStringLiteral("PanelAlarmTopBorder"));
  auto* BorderLayout = new QHBoxLayout(FBorder);
  // The 1-pixel margin lets the border panel's alarm colour show as a frame around the contents
  // panel.
  BorderLayout->setContentsMargins(1, 1, 1, 1);
  FContents = new TPanelEx(FBorder);
  FContents->setObjectName(QStringLiteral("PanelAlarmTopContents"));
  BorderLayout->addWidget(FContents);
  auto* Row = new QHBoxLayout(FContents);
  Row->setContentsMargins(6, 4, 6, 4);
  FImageLeft = new TImage(FContents);
  FImageRight = new TImage(FContents);
  FImageLeft->SetPicture(AlarmPicture());
  FImageRight->SetPicture(AlarmPicture());
  FLabelAlarm = new QLabel(FContents);
  FLabelAlarm->setObjectName(QStringLiteral("LabelAlarm"));
  FLabelAlarm->setAlignment(Qt::AlignCenter);
  QFont Bold = FLabelAlarm->font();
  Bold.setBold(true);
  FLabelAlarm->setFont(Bold);
  Row->addWidget(FImageLeft);
  Row->addWidget(FLabelAlarm, 1);
  Row->addWidget(FImageRight);
  FShapeBottom = new TPaintBoxEx(Parent);
  FShapeBottom->setObjectName(QStringLiteral("ShapeAlarmBottom"));
  FShapeBottom->setFixedHeight(5);
  FShapeBottom->OnPaint = [this](QPainter& P) {
    P.setPen(TColorToQColor(AlarmColor()));
    P.setBrush(TColorToQColor(FLight ? AlarmColorLight() : AlarmColor()));
    // The outline is always the alarm colour; shrinking the rect by one pixel keeps its right and
    // bottom edges inside the widget.
    P.drawRect(FShapeBottom->rect().adjusted(0, 0, -1, -1));
  };
  RegisterNightScreenImage(NightScreen(), FImageLeft);
  RegisterNightScreenImage(NightScreen(), FImageRight);
  // The order is texts, then dark colours, then hidden, so the strips appear only when the owner
  // calls SetVisible(true).
  SetLanguageTexts();
  Paint(false);
  SetVisible(false);
}

TNavAlarmStrips::~TNavAlarmStrips() {
  UnregisterNightScreenImage(NightScreen(), FImageLeft);
  UnregisterNightScreenImage(NightScreen(), FImageRight);
}

QWidget* TNavAlarmStrips::Top() const { return FBorder; }
QWidget* TNavAlarmStrips::Bottom() const { return FShapeBottom; }

void TNavAlarmStrips::SetVisible(bool Visible) {
  FBorder->setVisible(Visible);
  FShapeBottom->setVisible(Visible);
}

// isHidden reads the top strip's own hidden flag, so the result follows SetVisible even while the
// parent window is not shown.
bool TNavAlarmStrips::IsVisible() const { return !FBorder->isHidden(); }

void TNavAlarmStrips::Paint(bool Light) {
  FLight = Light;
  FBorder->SetColor(AlarmColor());
  FContents->SetColor(Light ? AlarmColorLight() : AlarmColor());
  QPalette Palette = FLabelAlarm->palette();
  // In the light state the label text takes the alarm colour. Otherwise it takes the label
  // palette's Base colour against the red background.
  Palette.setColor(QPalette::WindowText,
                   Light ? TColorToQColor(AlarmColor()) : FLabelAlarm->palette().color(QPalette::Base));
  FLabelAlarm->setPalette(Palette);
  FShapeBottom->update();
}

void TNavAlarmStrips::SetLanguageTexts() { FLabelAlarm->setText(LangStr(TextAlarm)); }
