/*
 * Holds helpers shared by the settings dialogs: a button box wired to accept, reject and a help
 * context, number edits made and committed in one way, and TColorSwatch. The swatch's paint box
 * holds a reference to the swatch's FColor. SetColor and the colour dialog therefore only change
 * that field and ask for a repaint. The box draws the colour through the night screen, with a
 * shaded overlay on top.
 */
#include <core/HandlerBoundary.h>
#include "SettingsDialogKit.h"

#include <core/KvColors.h>
#include <core/KvDrawing.h>
#include <core/KvEdits.h>
#include <core/KvNightscreen.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <core/KvHTMLHelp.h>

#include <QColorDialog>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

QDialogButtonBox* MakeSettingsButtons(QDialog* Dialog, int HelpContext) {
  auto* B = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, Dialog);
  // OK is the default button, so Enter in an edit accepts the dialog.
  B->button(QDialogButtonBox::Ok)->setDefault(true);
  SetSettingsButtonTexts(B);
  QObject::connect(B, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
  QObject::connect(B, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
  QObject::connect(B, &QDialogButtonBox::helpRequested, Dialog, [HelpContext] { HTMLHelper().ShowContext(HelpContext); });
  // F1 anywhere in the dialog opens the same help context as the Help button.
  auto* F1 = new QShortcut(QKeySequence(Qt::Key_F1), Dialog);
  QObject::connect(F1, &QShortcut::activated, Dialog, [HelpContext] { HTMLHelper().ShowContext(HelpContext); });
  return B;
}

void SetSettingsButtonTexts(QDialogButtonBox* Buttons) {
  Buttons->button(QDialogButtonBox::Ok)->setText(LangStr(HarvexTexts::OK));
  Buttons->button(QDialogButtonBox::Cancel)->setText(LangStr(HarvexTexts::Cancel));
  Buttons->button(QDialogButtonBox::Help)->setText(LangStr(SettingsTexts::Help) + QStringLiteral(" (F1)"));
}

QString WithColon(const TLanguageStrings& Text) { return LangStr(Text) + QLatin1Char(':'); }

TNumberEdit* NewNumberEdit(QWidget* Parent, int Decimals, double Min, double Max) {
  auto* E = new TNumberEdit(Parent);
  // Zero decimals gives an integer edit; any other number gives a fixed-point edit with that many
  // digits after the separator.
  if (Decimals == 0) {
    E->SetEditType(etIntDecimal);
  } else {
    E->SetEditType(etFloatFixed);
    E->SetDigits(Decimals);
    E->SetPrecision(15);
  }
  E->SetMin(Min);
  E->SetMax(Max);
  E->SetStep(1);
  E->setAlignment(Qt::AlignRight);
  return E;
}

double CommitNumberEdit(TNumberEdit* Edit) {
  // V starts as the current value, so the old value is written back whenever TryGetValue does not
  // replace it. The result is read back from the edit after SetValue.
  long double V = Edit->Value();
  Edit->TryGetValue(V);
  Edit->SetValue(V);
  return static_cast<double>(Edit->Value());
}

namespace {

// The overlay drawn over a colour swatch: a soft light from the top and a dark rim, so that any
// colour reads as a button face. Made once, in night colours while night view is on.
QImage ColorOverlay() {
  QImage Image(64, 24, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  QLinearGradient Light(0, 0, 0, 24);
  Light.setColorAt(0, QColor(255, 255, 255, 120));
  Light.setColorAt(0.5, QColor(255, 255, 255, 20));
  Light.setColorAt(1, QColor(0, 0, 0, 40));
  P.fillRect(Image.rect(), Light);
  P.setPen(QColor(0, 0, 0, 140));
  P.drawRect(Image.rect().adjusted(0, 0, -1, -1));
  P.end();
  // The overlay is converted only if night view is active when it is built, and each paint box
  // builds its own at construction.
  if (INightScreen* Night = NightScreen(); Night && Night->IsActive()) NightScreenConvertPNG(Night, Image);
  return Image;
}

class TSwatchPaintBox final : public THandlerBoundary<QWidget> {
 public:
  TSwatchPaintBox(const uint32_t& Color, QWidget* Parent) : THandlerBoundary(Parent), FColor(Color), FOverlay(ColorOverlay()) {
    setMinimumSize(48, 22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    INightScreen* Night = NightScreen();
    // The swatch colour goes through ConvertColor on each paint whenever a night screen exists.
    const TColor Shown = Night ? Night->ConvertColor(FColor) : FColor;
    P.fillRect(rect(), TColorToQColor(Shown));
    P.drawImage(rect(), FOverlay);
  }

 private:
  const uint32_t& FColor;
  QImage FOverlay;
};

}  // namespace

TColorSwatch::TColorSwatch(uint32_t Color, QWidget* Parent) : THandlerBoundary(Parent), FColor(Color) {
  auto* L = new QHBoxLayout(this);
  L->setContentsMargins(0, 0, 0, 0);
  FPaintBox = new TSwatchPaintBox(FColor, this);
  FButton = new QPushButton(this);
  L->addWidget(FPaintBox, 1);
  L->addWidget(FButton);
  SetButtonText(LangStr(SettingsTexts::SelectColor) + QStringLiteral("..."));
  connect(FButton, &QPushButton::clicked, this, &TColorSwatch::ButtonSelectColorClick);
}

void TColorSwatch::SetColor(uint32_t Color) {
  FColor = Color;
  FPaintBox->update();
}

void TColorSwatch::SetButtonText(const QString& Text) { FButton->setText(Text); }

void TColorSwatch::ButtonSelectColorClick() {
  // The colour dialog starts from the current colour. An invalid result means it was cancelled,
  // and FColor is kept. Example: red 0x12, green 0x34 and blue 0x56 give 0x563412.
  const QColor Chosen = QColorDialog::getColor(TColorToQColor(FColor), this);
  // TColor keeps red in the low byte.
  if (Chosen.isValid()) FColor = uint32_t(Chosen.red()) | uint32_t(Chosen.green()) << 8 | uint32_t(Chosen.blue()) << 16;
  FPaintBox->update();
}
