/*
 * Builds the single page that asks the user to get the GPS ready and then press Next. An
 * information icon sits beside a bold, wrapping instruction text. The tab widget is used only as a
 * frame: its tab bar is hidden because there is just one page. The icon is registered with the
 * night screen for the frame's lifetime.
 */
#include "FraTransferInstructions.h"

#include <core/KvImage.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <QBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

namespace {

constexpr TLanguageStrings TextInstructions = {
    "Please click 'Next' when the GPS is ready to receive data.",
    "Klik op 'Volgende' zodra de GPS klaar is om gegevens te ontvangen.",
    "Bitte klicken Sie auf 'Weiter', sobald das GPS bereit ist, Daten zu empfangen.",
    "Veuillez cliquer sur 'Suivant' lorsque le GPS est prêt à recevoir des données.",
    "Haga clic en 'Siguiente' cuando el GPS esté listo para recibir datos.",
    "Fare clic su 'Avanti' quando il GPS è pronto a ricevere i dati.",
    "Klik på 'Næste', når GPS'en er klar til at modtage data.",
    "Klicka på 'Nästa' när GPS:en är redo att ta emot data."};

}  // namespace

TFrameTransferInstructions::TFrameTransferInstructions(QWidget* Parent) : TFrameScaled(Parent) {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  auto* Pages = new QTabWidget;
  // With one unnamed tab, hiding the bar keeps the framed look without showing an empty tab.
  Pages->tabBar()->setVisible(false);
  Outer->addWidget(Pages);
  auto* Tab = new QWidget;
  Pages->addTab(Tab, QString());
  auto* Layout = new QHBoxLayout(Tab);
  Layout->setContentsMargins(16, 16, 16, 16);
  FImage = new TImage;
  QImage Icon;
  LoadMessageIcon(mtInformation, true, 32, Icon, false);
  FImage->SetPicture(Icon);
  FLabelInstructions = new QLabel(LangStr(TextInstructions));
  FLabelInstructions->setWordWrap(true);
  QFont Bold = FLabelInstructions->font();
  Bold.setBold(true);
  FLabelInstructions->setFont(Bold);
  Layout->addWidget(FImage, 0, Qt::AlignTop);
  Layout->addWidget(FLabelInstructions, 1, Qt::AlignTop);
  // Paired with the unregistration in the destructor.
  RegisterNightScreenImage(NightScreen(), FImage, true);
}

TFrameTransferInstructions::~TFrameTransferInstructions() { UnregisterNightScreenImage(NightScreen(), FImage); }
