/*
 * A modal tool window that shows a warning in the current language on a coloured panel, with one
 * OK button. OK accepts; the close button, and the timer once it runs out, reject. The panel
 * colour and header image are registered with the night screen, and NightChanged sets the panel
 * colour again after each change. The destructor undoes those registrations in reverse order.
 * ShowDisclaimer builds the form on the stack, restarts the timer with the caller's time and
 * reports whether OK was pressed.
 */
#include "FrmMsgDisclaimer.h"

#include "KvControls.h"
#include "KvImage.h"
#include "KvNightscreen.h"
#include "LanguageStrings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr TLanguageStrings TextCaption = {"Disclaimer", "Waarschuwing", "Warnung", "Avertissement",
                                          "Aviso legal", "Avvertenza", "Ansvarsfraskrivelse", "Ansvarsfriskrivning"};
constexpr TLanguageStrings TextHeader = {"Warning", "Waarschuwing", "Warnung", "Avertissement",
                                         "Advertencia", "Avvertenza", "Advarsel", "Varning"};
// "\r\n\r\n" leaves an empty line between the two sentences of each entry; the label wraps the
// rest.
constexpr TLanguageStrings TextDisclaimer = {
    "The use of this program and the charts is at your own risk.\r\n\r\n"
    "Quenzor Software cannot be held responsible for any damage caused by the use of this program.",
    "Het gebruik van dit programma en de kaarten is op eigen risico.\r\n\r\n"
    "Quenzor Software kan niet aansprakelijk worden gesteld voor schade die door het gebruik van dit programma "
    "is ontstaan.",
    "Die Benutzung dieses Programms und der Karten erfolgt auf eigene Gefahr.\r\n\r\n"
    "Quenzor Software haftet nicht für Schäden, die durch die Benutzung dieses Programms entstehen.",
    "L'utilisation de ce programme et des cartes se fait à vos propres risques.\r\n\r\n"
    "Quenzor Software ne peut être tenu responsable d'aucun dommage causé par l'utilisation de ce programme.",
    "El uso de este programa y de las cartas es bajo su propia responsabilidad.\r\n\r\n"
    "Quenzor Software no se hace responsable de ningún daño causado por el uso de este programa.",
    "L'uso di questo programma e delle carte è a proprio rischio.\r\n\r\n"
    "Quenzor Software non può essere ritenuta responsabile per danni causati dall'uso di questo programma.",
    "Brug af dette program og søkortene sker på eget ansvar.\r\n\r\n"
    "Quenzor Software kan ikke holdes ansvarlig for skader forårsaget af brugen af dette program.",
    "Användning av detta program och sjökorten sker på egen risk.\r\n\r\n"
    "Quenzor Software kan inte hållas ansvarigt för skador som orsakas av användningen av detta program."};

}  // namespace

TFormMsgDisclaimer::TFormMsgDisclaimer(QWidget* Owner) : TFormScaled(Owner) {
  setObjectName(QStringLiteral("FormMsgDisclaimer"));
  // A tool window with only a title and a close button; the close button rejects, as QDialog does.
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  FPanelDisclaimer = new TPanelEx(this);
  FPanelDisclaimer->setObjectName(QStringLiteral("PanelDisclaimer"));
  FImageHeader = new TImage(FPanelDisclaimer);
  // The style's warning icon at 32 by 32, as a day image that the night screen converts once it is
  // registered below.
  FImageHeader->SetPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage());
  FLabelHeader = new QLabel(FPanelDisclaimer);
  QFont Bold = FLabelHeader->font();
  Bold.setBold(true);
  // 1.3 times the label's size: a 9 pt font becomes 11.7 pt.
  Bold.setPointSizeF(Bold.pointSizeF() * 1.3);
  FLabelHeader->setFont(Bold);
  FLabelDisclaimer = new QLabel(FPanelDisclaimer);
  FLabelDisclaimer->setWordWrap(true);
  // Keeps wrapped lines from getting too narrow when adjustSize shrinks the window to its
  // contents.
  FLabelDisclaimer->setMinimumWidth(360);
  // The panel stays light yellow by day whatever the desktop's colours: its texts stay black.
  for (QLabel* L : {FLabelHeader, FLabelDisclaimer}) {
    QPalette P = L->palette();
    P.setColor(QPalette::WindowText, Qt::black);
    L->setPalette(P);
  }

  auto* Header = new QHBoxLayout;
  Header->addWidget(FImageHeader);
  Header->addWidget(FLabelHeader, 1);
  auto* PanelLayout = new QVBoxLayout(FPanelDisclaimer);
  PanelLayout->setContentsMargins(16, 12, 16, 16);
  PanelLayout->setSpacing(10);
  PanelLayout->addLayout(Header);
  PanelLayout->addWidget(FLabelDisclaimer);

  FButtonOk = new QPushButton(this);
  FButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  FButtonOk->setDefault(true);
  // Enter on the focused OK accepts the dialog.
  FButtonOk->setAutoDefault(true);
  connect(FButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* Buttons = new QHBoxLayout;
  Buttons->setContentsMargins(8, 8, 8, 8);
  Buttons->addStretch();
  Buttons->addWidget(FButtonOk);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(FPanelDisclaimer, 1);
  Layout->addLayout(Buttons);

  setWindowTitle(LangStr(TextCaption));
  FLabelHeader->setText(LangStr(TextHeader));
  FLabelDisclaimer->setText(LangStr(TextDisclaimer));
  FButtonOk->setText(LangStr(HarvexTexts::OK));

  // Kept so the destructor unregisters from the same night screen; without one, no registration
  // happens and the panel still gets FPanelColor.
  FNight = NightScreen();
  if (FNight) {
    FNight->RegisterColor(FPanelColor);
    // The form itself is passed as the listener's data, and NightChanged reads it back.
    FNight->AddListener(&TFormMsgDisclaimer::NightChanged, this);
    RegisterNightScreenImage(FNight, FImageHeader);
  }
  FPanelDisclaimer->SetColor(FPanelColor);

  FTimerClose = new QTimer(this);
  FTimerClose->setObjectName(QStringLiteral("TimerClose"));
  FTimerClose->setSingleShot(true);
  // Starts with the default time at once; ShowDisclaimer restarts it with its own time.
  FTimerClose->setInterval(DisclaimerCloseTime);
  connect(FTimerClose, &QTimer::timeout, this, &TFormMsgDisclaimer::TimerCloseTimer);
  FTimerClose->start();

  // Sized before centring, so the centre used is that of the final size.
  adjustSize();
  // Centred on the primary screen's free area, leaving out task bars; without a screen the window
  // stays where it was placed.
  if (const QScreen* S = QGuiApplication::primaryScreen()) move(S->availableGeometry().center() - rect().center());
  // OK gets the focus, so Enter or Space accepts at once.
  FButtonOk->setFocus();
}

// Undoes the constructor's three registrations in reverse order, and only if they were made.
TFormMsgDisclaimer::~TFormMsgDisclaimer() {
  if (FNight) {
    UnregisterNightScreenImage(FNight, FImageHeader);
    FNight->RemoveListener(&TFormMsgDisclaimer::NightChanged, this);
    FNight->UnregisterColor(FPanelColor);
  }
}

// A static callback: Data is the form that was passed with AddListener.
void TFormMsgDisclaimer::NightChanged(void* Data, INightScreen*, int32_t) {
  auto* Form = static_cast<TFormMsgDisclaimer*>(Data);
  Form->FPanelDisclaimer->SetColor(Form->FPanelColor);
}

void TFormMsgDisclaimer::TimerCloseTimer() {
  FTimerClose->stop();
  // Rejected makes ShowDisclaimer return false when the time runs out without OK.
  done(QDialog::Rejected);
}

bool TFormMsgDisclaimer::ShowDisclaimer(int CloseTime) {
  // With no active window the form has no owner.
  TFormMsgDisclaimer Form(QApplication::activeWindow());
  // start(CloseTime) replaces the default interval and counts from now, not from construction.
  Form.FTimerClose->start(CloseTime);
  // True only for OK; the close button and the timer both give Rejected.
  return Form.exec() == QDialog::Accepted;
}
