/*
 * Builds the export wizard's choice of file kind on a single tab page. Five radio buttons share
 * one exclusive group; the polar diagram button is hidden and left out of the layout. Two text
 * sub-choices, waypoints and routes, have a second group of their own and are indented under "Text
 * files". Every toggle of a main button calls RadioButtonClick, which enables the sub-choices only
 * while Text files is checked. Kind maps the checked buttons to a number from 1 to 6.
 */
#include "FraExportType.h"

#include <core/LanguageStrings.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

constexpr TLanguageStrings TextInformation = {"Select the type of file you want to export to",
                                              "Selecteer naar welk type bestand u wilt exporteren",
                                              "Wählen Sie, in welche Art von Datei Sie exportieren möchten",
                                              "Sélectionnez le type de fichier vers lequel vous voulez exporter",
                                              "Seleccione el tipo de archivo al que desea exportar",
                                              "Selezionate il tipo di file in cui volete esportare",
                                              "Vælg hvilken type fil du vil eksportere til",
                                              "Välj vilken typ av fil du vill exportera till"};
constexpr TLanguageStrings TextBinary = {"Harvex 4 data file",         "Harvex 4 databestand",
                                         "Harvex 4 Datendatei",        "Fichier de données Harvex 4",
                                         "Archivo de datos Harvex 4",  "File di dati Harvex 4",
                                         "Harvex 4 datafil",           "Harvex 4 datafil"};
constexpr TLanguageStrings TextGPX = {"GPS exchange files (*.gpx)",
                                      "GPS-uitwisselingsbestanden (*.gpx)",
                                      "GPS-Austauschdateien (*.gpx)",
                                      "Fichiers d'échange GPS (*.gpx)",
                                      "Archivos de intercambio GPS (*.gpx)",
                                      "File di scambio GPS (*.gpx)",
                                      "GPS-udvekslingsfiler (*.gpx)",
                                      "GPS-utbytesfiler (*.gpx)"};
constexpr TLanguageStrings TextPolars = {"Polar diagram files",         "Polaire diagrambestanden",
                                         "Polardiagrammdateien",        "Fichiers de diagrammes polaires",
                                         "Archivos de diagramas polares", "File di diagrammi polari",
                                         "Polardiagramfiler",           "Polardiagramfiler"};
constexpr TLanguageStrings TextText = {"Text files",         "Tekstbestanden", "Textdateien", "Fichiers texte",
                                       "Archivos de texto", "File di testo",  "Tekstfiler",  "Textfiler"};
constexpr TLanguageStrings TextWaypoints = {"Waypoints", "Waypoints",   "Wegpunkte", "Waypoints",
                                            "Waypoints", "Waypoint",    "Waypoints", "Waypoints"};
constexpr TLanguageStrings TextRoutes = {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"};
constexpr TLanguageStrings TextTracks = {"Track files",         "Trackbestanden", "Trackdateien", "Fichiers de traces",
                                         "Archivos de tracks", "File di tracce", "Sporfiler",    "Spårfiler"};
constexpr TLanguageStrings TextTab = {"Export type",         "Exporttype",          "Exportart",
                                      "Type d'exportation",  "Tipo de exportación", "Tipo di esportazione",
                                      "Eksporttype",         "Exporttyp"};

}  // namespace

TFrameExportType::TFrameExportType(QWidget* Owner) : TFrameScaled(Owner) {
  // The page comes first, because every button below is created inside FPage.Selection.
  FPage = AddSingleDataSelectPage(this, FPageControl, LangStr(TextTab));
  FPage.Label->setText(LangStr(TextInformation));

  QWidget* Area = FPage.Selection;
  FBinary = new QRadioButton(LangStr(TextBinary), Area);
  FText = new QRadioButton(LangStr(TextText), Area);
  FPolars = new QRadioButton(LangStr(TextPolars), Area);
  FTracks = new QRadioButton(LangStr(TextTracks), Area);
  FGPX = new QRadioButton(LangStr(TextGPX), Area);
  FTextWaypoints = new QRadioButton(LangStr(TextWaypoints), Area);
  FTextRoutes = new QRadioButton(LangStr(TextRoutes), Area);
  // The two text sub-choices keep their own exclusive group beside the five main ones.
  auto* Main = new QButtonGroup(this);
  // toggled fires for the button being unchecked as well as for the one being checked, so
  // RadioButtonClick runs twice per switch; it only reads the buttons' state, so the second run
  // changes nothing.
  for (QRadioButton* B : {FBinary, FText, FPolars, FTracks, FGPX}) {
    Main->addButton(B);
    connect(B, &QRadioButton::toggled, this, [this] { RadioButtonClick(); });
  }
  auto* Sub = new QButtonGroup(this);
  Sub->addButton(FTextWaypoints);
  Sub->addButton(FTextRoutes);
  // With waypoints preset, choosing Text files without touching the sub-choices gives kind 4.
  // Because the sub-choices have their own group, picking one never unchecks Text files.
  FTextWaypoints->setChecked(true);
  // No polar diagram source exists yet, so that choice is never offered.
  FPolars->hide();

  // The choices spread evenly over the height, a left edge a little left of the middle.
  auto* Grid = new QGridLayout(Area);
  // Column 1 holds the buttons, and the spare width is split 2:3 around it: with 500 pixels spare,
  // 200 go to the left and 300 to the right.
  Grid->setColumnStretch(0, 2);
  Grid->setColumnStretch(2, 3);
  Grid->setRowStretch(0, 1);
  // Widgets go in the odd rows 1, 3, 5, 7 and 9, and each following even row stretches. The row
  // after Text files gets a stretch of 0 instead, so the sub-choices stay right under it.
  int Row = 1;
  auto* SubPanel = new QWidget(Area);
  auto* SubLayout = new QVBoxLayout(SubPanel);
  // The 20-pixel left margin indents the sub-choices under Text files.
  SubLayout->setContentsMargins(20, 0, 0, 0);
  SubLayout->addWidget(FTextWaypoints);
  SubLayout->addWidget(FTextRoutes);
  // FPolars is not in this list, so besides being hidden it has no place in the grid.
  for (QWidget* W : std::initializer_list<QWidget*>{FBinary, FText, SubPanel, FTracks, FGPX}) {
    Grid->addWidget(W, Row, 1);
    Grid->setRowStretch(Row + 1, W == FText ? 0 : 1);
    Row += 2;
  }
  // Checking the data file button fires toggled. The direct call below sets the sub-choices' state
  // without relying on that signal, so they start disabled.
  FBinary->setChecked(true);
  RadioButtonClick();
}

TFrameExportType::~TFrameExportType() { ReleaseDataSelectPage(FPage); }

int TFrameExportType::Kind() const {
  // Text files is tested first, because its sub-choice decides between 4 and 5. When no other main
  // button is checked, the result falls through to 1, the data file.
  if (FText->isChecked() && FTextWaypoints->isChecked()) return 4;
  if (FText->isChecked() && FTextRoutes->isChecked()) return 5;
  if (FGPX->isChecked()) return 2;
  if (FPolars->isChecked()) return 3;
  if (FTracks->isChecked()) return 6;
  return 1;
}

void TFrameExportType::RadioButtonClick() {
  // Disabling a sub-choice leaves its checked state alone, so going back to Text files brings back
  // the earlier waypoints or routes choice.
  const bool Text = FText->isChecked();
  FTextWaypoints->setEnabled(Text);
  FTextRoutes->setEnabled(Text);
}
