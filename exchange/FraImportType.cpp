/*
 * Builds the import wizard's page for choosing what to import and turns that choice into the
 * number GetImportKind returns. The main kinds share one exclusive button group. The
 * waypoints/routes pair has a second group, so its choice survives while another main kind is
 * checked. RadioButtonClick enables the pair only while the text kind is checked.
 */
#include "FraImportType.h"

#include "DataSelectPages.h"

#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Each table holds eight captions in one fixed language order shared by every table below, and
// LangStr picks one of them.
constexpr TLanguageStrings TextInformation = {
    "Select what type of data you want to import", "Kies welk soort gegevens u wilt importeren",
    "Wählen Sie, welche Art von Daten Sie importieren möchten", "Choisissez le type de données à importer",
    "Seleccione el tipo de datos que desea importar", "Selezionare il tipo di dati da importare",
    "Vælg, hvilken type data du vil importere", "Välj vilken typ av data du vill importera"};
constexpr TLanguageStrings TextBinary = {"Harvex 4 data file",         "Harvex 4-gegevensbestand",
                                         "Harvex 4-Datendatei",        "Fichier de données Harvex 4",
                                         "Archivo de datos Harvex 4",  "File di dati Harvex 4",
                                         "Harvex 4-datafil",           "Harvex 4-datafil"};
constexpr TLanguageStrings TextGPX = {"GPS exchange files (*.gpx)",       "GPS-uitwisselingsbestanden (*.gpx)",
                                      "GPS-Austauschdateien (*.gpx)",     "Fichiers d'échange GPS (*.gpx)",
                                      "Archivos de intercambio GPS (*.gpx)", "File di scambio GPS (*.gpx)",
                                      "GPS-udvekslingsfiler (*.gpx)",     "GPS-utbytesfiler (*.gpx)"};
constexpr TLanguageStrings TextPolars = {"Polar diagram files",        "Polaire diagrambestanden",
                                         "Polardiagrammdateien",       "Fichiers de diagramme polaire",
                                         "Archivos de diagrama polar", "File di diagramma polare",
                                         "Polardiagramfiler",          "Polardiagramfiler"};
constexpr TLanguageStrings TextText = {"Text files", "Tekstbestanden", "Textdateien", "Fichiers texte",
                                       "Archivos de texto", "File di testo", "Tekstfiler", "Textfiler"};
constexpr TLanguageStrings TextRoutes = {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"};
constexpr TLanguageStrings TextWaypoints = {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints",
                                            "Waypoints", "Waypoint",  "Waypoints", "Waypoints"};
constexpr TLanguageStrings TextTracks = {"Track files",       "Trackbestanden", "Trackdateien", "Fichiers de trace",
                                         "Archivos de traza", "File traccia",   "Sporfiler",    "Spårfiler"};

}  // namespace

TFrameImportType::TFrameImportType(QWidget* Parent) : TFrameScaled(Parent) {
  QWidget* Information = CreateInformationStrip(this, FImageInformation, FLabelInformation);
  auto* Kinds = new QButtonGroup(this);
  // A separate group, so picking Waypoints or Routes does not uncheck Text and the pair keeps its
  // own one-of-two choice.
  auto* TextKinds = new QButtonGroup(this);
  auto Radio = [this](QButtonGroup* Group) {
    auto* B = new QRadioButton(this);
    Group->addButton(B);
    return B;
  };
  FRadioButtonBinary = Radio(Kinds);
  FRadioButtonText = Radio(Kinds);
  FRadioButtonPolars = Radio(Kinds);
  FRadioButtonTracks = Radio(Kinds);
  FRadioButtonGPX = Radio(Kinds);
  FRadioButtonTextWaypoints = Radio(TextKinds);
  FRadioButtonTextRoutes = Radio(TextKinds);
  // Waypoints stays the text sub-choice until the user picks Routes, so choosing Text alone gives
  // kind 4.
  FRadioButtonTextWaypoints->setChecked(true);
  FRadioButtonPolars->hide();  // polar diagrams are never offered

  // The kinds spread evenly down the page, their left edges in one line a little left of the
  // page's centre.
  auto* Column = new QVBoxLayout;
  // Each row is its own horizontal layout so a left margin can indent it: 0 for main kinds, 20 for
  // the text sub-choices under Text.
  auto AddRow = [Column](QWidget* W, int Indent) {
    auto* Row = new QHBoxLayout;
    Row->setContentsMargins(Indent, 0, 0, 0);
    Row->addWidget(W);
    Column->addLayout(Row);
  };
  Column->addStretch(1);
  AddRow(FRadioButtonBinary, 0);
  Column->addStretch(1);
  AddRow(FRadioButtonText, 0);
  AddRow(FRadioButtonTextWaypoints, 20);
  AddRow(FRadioButtonTextRoutes, 20);
  Column->addStretch(1);
  AddRow(FRadioButtonTracks, 0);
  Column->addStretch(1);
  AddRow(FRadioButtonGPX, 0);
  Column->addStretch(1);
  auto* Centre = new QHBoxLayout;
  // With 2 parts of spare width on the left and 3 on the right, the column's left edge sits at two
  // fifths of the leftover width, a little left of centre.
  Centre->addStretch(2);
  Centre->addLayout(Column);
  Centre->addStretch(3);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Information);
  Layout->addLayout(Centre, 1);

  // Binary is checked before RadioButtonClick runs below, so the text sub-choices start disabled.
  FRadioButtonBinary->setChecked(true);
  // Only the four visible main kinds are wired. Qt emits clicked on user clicks but not on
  // setChecked, hence the explicit call at the end.
  for (QRadioButton* B : {FRadioButtonBinary, FRadioButtonText, FRadioButtonTracks, FRadioButtonGPX})
    connect(B, &QRadioButton::clicked, this, &TFrameImportType::RadioButtonClick);
  ApplyCaptions();
  RadioButtonClick();
}

void TFrameImportType::ApplyCaptions() {
  FLabelInformation->setText(LangStr(TextInformation));
  FRadioButtonBinary->setText(LangStr(TextBinary));
  FRadioButtonGPX->setText(LangStr(TextGPX));
  FRadioButtonPolars->setText(LangStr(TextPolars));
  FRadioButtonText->setText(LangStr(TextText));
  FRadioButtonTextRoutes->setText(LangStr(TextRoutes));
  FRadioButtonTextWaypoints->setText(LangStr(TextWaypoints));
  FRadioButtonTracks->setText(LangStr(TextTracks));
}

// Reads the Text button's state rather than which button was clicked, so after any click the pair
// is enabled exactly while Text is checked.
void TFrameImportType::RadioButtonClick() {
  FRadioButtonTextWaypoints->setEnabled(FRadioButtonText->isChecked());
  FRadioButtonTextRoutes->setEnabled(FRadioButtonText->isChecked());
}

// Tests the main kinds in a fixed order. Since they share one exclusive group, at most one is
// checked. For Text, the second group decides: Waypoints gives 4, otherwise 5. Tracks is not
// tested: whenever none of the tested kinds is checked, the result is 6.
int TFrameImportType::GetImportKind() const {
  if (FRadioButtonBinary->isChecked()) return 1;
  if (FRadioButtonGPX->isChecked()) return 2;
  if (FRadioButtonPolars->isChecked()) return 3;
  if (FRadioButtonText->isChecked()) return FRadioButtonTextWaypoints->isChecked() ? 4 : 5;
  return 6;
}

// Unregisters the information image from night-screen handling while the frame's child widgets
// still exist.
TFrameImportType::~TFrameImportType() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }
