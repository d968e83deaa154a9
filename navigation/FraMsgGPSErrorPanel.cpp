/*
 * Lays the panel out as a column: a row with a stack of four icons beside a painted, word-wrapped
 * text, then a sunken horizontal line. SetImage shows exactly the icon whose index equals Type and
 * hides the other three. SetText stores the text and asks the layout to ask heightForWidth again.
 * heightForWidth takes the margins, the icon column and the row spacing off the width and measures
 * the wrapped text for what remains.
 */
#include "FraMsgGPSErrorPanel.h"

#include <core/KvControls.h>
#include <core/KvImage.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int Border = 5;
constexpr int ImageWidth = 32;
constexpr int MinTextHeight = 32;
constexpr int BevelHeight = 2;
constexpr int TextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

}  // namespace

TFrameMsgGPSErrorPanel::TFrameMsgGPSErrorPanel(QWidget* Parent) : TFrameScaled(Parent) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(Border, Border, Border, 0);
  Column->setSpacing(Border);
  auto* Row = new QHBoxLayout;
  Row->setSpacing(Border * 2);
  auto* Images = new QVBoxLayout;
  for (size_t I = 0; I < FImages.size(); ++I) {
    FImages[I] = new TImage(this);
    QImage Icon;
    LoadMessageIcon(static_cast<TMsgDlgType>(I), true, 32, Icon, false);
    FImages[I]->SetPicture(Icon);
    FImages[I]->setFixedWidth(ImageWidth);
    FImages[I]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FImages[I]->hide();
    Images->addWidget(FImages[I]);
    // Each icon stays registered until the destructor unregisters it.
    RegisterNightScreenImage(NightScreen(), FImages[I], true);
  }
  Images->addStretch(1);
  FPaintBoxMsg = new TPaintBoxEx(this);
  FPaintBoxMsg->setObjectName(QStringLiteral("PaintBoxMsg"));
  FPaintBoxMsg->OnPaint = [this](QPainter& P) {
    P.setPen(FPaintBoxMsg->palette().color(QPalette::WindowText));
    P.drawText(FPaintBoxMsg->rect(), TextFlags, FText);
  };
  Row->addLayout(Images);
  Row->addWidget(FPaintBoxMsg, 1);
  Column->addLayout(Row, 1);
  auto* Bevel = new QFrame(this);
  Bevel->setFrameShape(QFrame::HLine);
  Bevel->setFrameShadow(QFrame::Sunken);
  Bevel->setFixedHeight(BevelHeight);
  Column->addWidget(Bevel);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Every icon was hidden above; this makes the first one visible.
  SetImage(0);
}

TFrameMsgGPSErrorPanel::~TFrameMsgGPSErrorPanel() {
  for (TImage* Image : FImages) UnregisterNightScreenImage(NightScreen(), Image);
}

void TFrameMsgGPSErrorPanel::SetText(const QString& Text) {
  FText = Text;
  // Only CR LF pairs are rewritten, so painting and TextHeight see the same single line breaks.
  FText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  updateGeometry();
  FPaintBoxMsg->update();
}

void TFrameMsgGPSErrorPanel::SetImage(int Type) {
  FImageType = Type;
  for (size_t I = 0; I < FImages.size(); ++I) FImages[I]->setVisible(static_cast<int>(I) == Type);
}

int TFrameMsgGPSErrorPanel::TextHeight(int TextWidth) const {
  // The tall rectangle keeps height from limiting the wrap, and the width is at least 1 so an
  // unlaid-out panel still measures.
  const QRect Needed = fontMetrics().boundingRect(QRect(0, 0, std::max(TextWidth, 1), 100000), TextFlags, FText);
  return std::max(MinTextHeight, Needed.height());
}

int TFrameMsgGPSErrorPanel::heightForWidth(int Width) const {
  // For a width of 400 the text gets 400 − 10 − 32 − 10 = 348 pixels; a text of one 32-pixel line
  // then gives a height of 15 + 32 + 2 = 49.
  const int TextWidth = Width - 2 * Border - ImageWidth - 2 * Border;
  return 3 * Border + TextHeight(TextWidth) + BevelHeight;
}

QSize TFrameMsgGPSErrorPanel::sizeHint() const {
  // Before the first layout, width() is small, so 400 pixels are assumed.
  const int Width = std::max(width(), 400);
  return {Width, heightForWidth(Width)};
}
