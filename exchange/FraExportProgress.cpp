/*
 * Shows, while an export runs, a bold line naming what is being written above a progress bar
 * without text, both centred on a single tab page that AddSingleDataSelectPage builds with the
 * wizard's information text. Start picks the line from the kind and resets the bar's range to the
 * step count. SetPosition then moves the bar, never past its maximum. The destructor releases the
 * page again.
 */
#include "FraExportProgress.h"

#include <core/LanguageStrings.h>

#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextTab = {"Exporting",  "Exporteren",   "Exportieren", "Exportation",
                                      "Exportando", "Esportazione", "Eksporterer", "Exporterar"};
constexpr TLanguageStrings TextInformation = {"Please wait while the data is being exported.",
                                              "Even geduld, de gegevens worden geëxporteerd.",
                                              "Bitte warten Sie, während die Daten exportiert werden.",
                                              "Veuillez patienter pendant l'exportation des données.",
                                              "Espere mientras se exportan los datos.",
                                              "Attendere l'esportazione dei dati.",
                                              "Vent venligst, mens dataene eksporteres.",
                                              "Vänta medan data exporteras."};
// Kinds 1..6.
constexpr TLanguageStrings TextKinds[6] = {
    {"Writing the Harvex 4 data file...", "Harvex 4 databestand schrijven...",
     "Harvex 4 Datendatei wird geschrieben...", "Écriture du fichier de données Harvex 4...",
     "Escribiendo el archivo de datos Harvex 4...", "Scrittura del file di dati Harvex 4...",
     "Skriver Harvex 4 datafilen...", "Skriver Harvex 4 datafilen..."},
    {"Writing the GPS exchange file...", "GPS-uitwisselingsbestand schrijven...",
     "GPS-Austauschdatei wird geschrieben...", "Écriture du fichier d'échange GPS...",
     "Escribiendo el archivo de intercambio GPS...", "Scrittura del file di scambio GPS...",
     "Skriver GPS-udvekslingsfilen...", "Skriver GPS-utbytesfilen..."},
    {"Copying polar diagrams...", "Polaire diagrammen kopiëren...", "Polardiagramme werden kopiert...",
     "Copie des diagrammes polaires...", "Copiando diagramas polares...", "Copia dei diagrammi polari...",
     "Kopierer polardiagrammer...", "Kopierar polardiagram..."},
    {"Exporting waypoints...", "Waypoints exporteren...", "Wegpunkte werden exportiert...",
     "Exportation des waypoints...", "Exportando waypoints...", "Esportazione dei waypoint...",
     "Eksporterer waypoints...", "Exporterar waypoints..."},
    {"Exporting routes...", "Routes exporteren...", "Routen werden exportiert...", "Exportation des routes...",
     "Exportando rutas...", "Esportazione delle rotte...", "Eksporterer ruter...", "Exporterar rutter..."},
    {"Copying track files...", "Trackbestanden kopiëren...", "Trackdateien werden kopiert...",
     "Copie des fichiers de traces...", "Copiando archivos de tracks...", "Copia dei file di tracce...",
     "Kopierer sporfiler...", "Kopierar spårfiler..."}};

}  // namespace

// The page and its information text come first, because the label and the bar are created as
// children of FPage.Selection.
TFrameExportProgress::TFrameExportProgress(QWidget* Owner) : TFrameScaled(Owner) {
  FPage = AddSingleDataSelectPage(this, FPageControl, LangStr(TextTab));
  FPage.Label->setText(LangStr(TextInformation));

  FLabelProgress = new QLabel(FPage.Selection);
  FLabelProgress->setWordWrap(true);
  QFont Bold = FLabelProgress->font();
  Bold.setBold(true);
  FLabelProgress->setFont(Bold);
  FProgressBar = new QProgressBar(FPage.Selection);
  FProgressBar->setTextVisible(false);
  // Text and bar in the middle of the page, where the other pages have their choices.
  auto* Area = new QVBoxLayout(FPage.Selection);
  // Twenty pixels on each side keep the wrapped text and the bar off the page's edges. The equal
  // stretches above and below centre them vertically at any page height.
  Area->setContentsMargins(20, 0, 20, 0);
  Area->addStretch(1);
  Area->addWidget(FLabelProgress);
  Area->addWidget(FProgressBar);
  Area->addStretch(1);
}

// Gives back the page that AddSingleDataSelectPage made in the constructor.
TFrameExportProgress::~TFrameExportProgress() { ReleaseDataSelectPage(FPage); }

void TFrameExportProgress::Start(int Kind, int Max) {
  // Kind counts TextKinds from 1, so Kind 4 shows entry 3, the waypoints line. A kind outside 1..6
  // leaves the label empty instead of reading past the table.
  FLabelProgress->setText(Kind >= 1 && Kind <= 6 ? LangStr(TextKinds[Kind - 1]) : QString());
  // A Max of 0 or less becomes 1, because a QProgressBar whose range is 0..0 shows a busy
  // indicator instead of an empty bar; Start(2, 0) gives a range of 0..1.
  FProgressBar->setRange(0, std::max(1, Max));
  FProgressBar->setValue(0);
}

void TFrameExportProgress::SetPosition(int Position) {
  // QProgressBar ignores values outside its range, so an overshoot is pinned to the end instead:
  // with Max 10, position 12 shows a full bar.
  FProgressBar->setValue(std::min(Position, FProgressBar->maximum()));
}
