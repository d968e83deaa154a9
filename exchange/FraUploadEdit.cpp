/*
 * Builds the upload names page as a tab widget with a waypoints tab (rename frame, name generator,
 * proximity option) and a routes tab (rename frame), each headed by an information icon and text.
 * SetDeviceInfo only stores the device flags and caps, and Rebuild must follow it: Rebuild refills
 * FWaypointList and FRouteList from the upload database under those caps, then configures and
 * fills the two frames, which were handed pointers to these same lists in the constructor. The
 * prefix validator points at FWaypointCaps.Name, so each SetDeviceInfo also changes what the
 * prefix edit accepts.
 */
#include "FraUploadEdit.h"

#include "DeviceCharValidator.h"
#include "FraRenameRoute.h"
#include "FraRenameWaypoint.h"

#include <core/KvImage.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Each text holds eight translations and is handed to LangStr for the labels, tabs and information
// lines of this page.
constexpr TLanguageStrings TextWaypoints = {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints",
                                            "Waypoints", "Waypoint",  "Waypoints", "Waypoints"};
constexpr TLanguageStrings TextRoutes = {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"};
constexpr TLanguageStrings TextApply = {"Apply", "Toepassen", "Anwenden", "Appliquer",
                                        "Aplicar", "Applica", "Anvend", "Verkställ"};
constexpr TLanguageStrings TextSendProximity = {
    "Send proximity distances", "Naderingsafstanden verzenden", "Annäherungsabstände senden",
    "Envoyer les distances de proximité", "Enviar distancias de proximidad", "Invia distanze di prossimità",
    "Send nærhedsafstande", "Skicka närhetsavstånd"};
constexpr TLanguageStrings TextGenerate = {
    "Generate waypoint names", "Waypointnamen maken", "Wegpunktnamen erzeugen", "Générer les noms des waypoints",
    "Generar nombres de waypoints", "Genera nomi dei waypoint", "Lav waypointnavne", "Skapa waypointnamn"};
constexpr TLanguageStrings TextPrefix = {"Prefix", "Voorvoegsel", "Präfix", "Préfixe",
                                         "Prefijo", "Prefisso", "Præfiks", "Prefix"};
constexpr TLanguageStrings TextStartAt = {"Start numbering at", "Nummeren vanaf", "Nummerierung beginnen bei",
                                          "Commencer la numérotation à", "Empezar a numerar en",
                                          "Inizia la numerazione da", "Start nummerering ved",
                                          "Börja numreringen på"};
constexpr TLanguageStrings TextInfoWaypoints = {
    "Press 'F2' to change the name or 'F3' to change the comment of the selected waypoint",
    "Druk op 'F2' om de naam of op 'F3' om het commentaar van het gekozen waypoint te wijzigen",
    "Drücken Sie 'F2', um den Namen, oder 'F3', um den Kommentar des gewählten Wegpunkts zu ändern",
    "Appuyez sur 'F2' pour modifier le nom ou sur 'F3' pour modifier le commentaire du waypoint choisi",
    "Pulse 'F2' para cambiar el nombre o 'F3' para cambiar el comentario del waypoint elegido",
    "Premere 'F2' per cambiare il nome o 'F3' per cambiare il commento del waypoint selezionato",
    "Tryk på 'F2' for at ændre navnet eller 'F3' for at ændre kommentaren til det valgte waypoint",
    "Tryck på 'F2' för att ändra namnet eller 'F3' för att ändra kommentaren till vald waypoint"};
constexpr TLanguageStrings TextInfoRouteBoth = {
    "Press 'F2' to change the name or 'F3' to change the number of the selected route",
    "Druk op 'F2' om de naam of op 'F3' om het nummer van de gekozen route te wijzigen",
    "Drücken Sie 'F2', um den Namen, oder 'F3', um die Nummer der gewählten Route zu ändern",
    "Appuyez sur 'F2' pour modifier le nom ou sur 'F3' pour modifier le numéro de la route choisie",
    "Pulse 'F2' para cambiar el nombre o 'F3' para cambiar el número de la ruta elegida",
    "Premere 'F2' per cambiare il nome o 'F3' per cambiare il numero della rotta selezionata",
    "Tryk på 'F2' for at ændre navnet eller 'F3' for at ændre nummeret på den valgte rute",
    "Tryck på 'F2' för att ändra namnet eller 'F3' för att ändra numret på vald rutt"};
constexpr TLanguageStrings TextInfoRouteName = {
    "Press 'F2' to change the name of the selected route", "Druk op 'F2' om de naam van de gekozen route te wijzigen",
    "Drücken Sie 'F2', um den Namen der gewählten Route zu ändern",
    "Appuyez sur 'F2' pour modifier le nom de la route choisie", "Pulse 'F2' para cambiar el nombre de la ruta elegida",
    "Premere 'F2' per cambiare il nome della rotta selezionata", "Tryk på 'F2' for at ændre navnet på den valgte rute",
    "Tryck på 'F2' för att ändra namnet på vald rutt"};
constexpr TLanguageStrings TextInfoRouteNumber = {
    "Press 'F2' to change the number of the selected route",
    "Druk op 'F2' om het nummer van de gekozen route te wijzigen",
    "Drücken Sie 'F2', um die Nummer der gewählten Route zu ändern",
    "Appuyez sur 'F2' pour modifier le numéro de la route choisie",
    "Pulse 'F2' para cambiar el número de la ruta elegida",
    "Premere 'F2' per cambiare il numero della rotta selezionata",
    "Tryk på 'F2' for at ændre nummeret på den valgte rute", "Tryck på 'F2' för att ändra numret på vald rutt"};
constexpr TLanguageStrings TextOptions = {"Options", "Opties", "Optionen", "Options",
                                          "Opciones", "Opzioni", "Indstillinger", "Alternativ"};

// Builds a row with a 16-pixel information icon, aligned to the top, and a word-wrapping label
// that takes the spare width. Image and Label are returned through the references so the caller
// can set the text later and register the image for the night screen.
QWidget* InfoPanel(TImage*& Image, QLabel*& Label) {
  auto* Panel = new QWidget;
  auto* Row = new QHBoxLayout(Panel);
  Row->setContentsMargins(0, 0, 0, 4);
  Image = new TImage;
  QImage Icon;
  LoadMessageIcon(mtInformation, true, 16, Icon, false);
  Image->SetPicture(Icon);
  Label = new QLabel;
  Label->setWordWrap(true);
  Row->addWidget(Image, 0, Qt::AlignTop);
  Row->addWidget(Label, 1);
  return Panel;
}

}  // namespace

TFrameUploadEdit::TFrameUploadEdit(IWaypointDatabase* UploadDatabase, QWidget* Parent)
    : TFrameScaled(Parent), FUploadDatabase(UploadDatabase) {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  FPageControl = new QTabWidget;
  Outer->addWidget(FPageControl);

  FTabWaypoints = new QWidget;
  auto* W = new QVBoxLayout(FTabWaypoints);
  W->addWidget(InfoPanel(FImageInformationWaypoints, FLabelInformationWaypoints));
  // Both frames work on the lists owned by this page, by pointer; they show nothing until Rebuild
  // fills those lists and calls BuildTree and Fill.
  FWaypointFrame = new TFrameRenameWaypoint(&FWaypointList, &FRouteList);
  W->addWidget(FWaypointFrame, 1);
  auto* Names = new QGridLayout;
  auto* LabelGenerate = new QLabel(LangStr(TextGenerate));
  QFont Bold = LabelGenerate->font();
  Bold.setBold(true);
  LabelGenerate->setFont(Bold);
  Names->addWidget(LabelGenerate, 0, 0, 1, 5);
  auto* LabelPrefix = new QLabel(LangStr(TextPrefix) + QLatin1Char(':'));
  FEditGeneratePrefix = new QLineEdit;
  // The validator keeps a pointer into FWaypointCaps rather than a copy, so it checks against
  // whatever caps the last SetDeviceInfo stored.
  FEditGeneratePrefix->setValidator(new TDeviceCharValidator(&FWaypointCaps.Name, FEditGeneratePrefix));
  LabelPrefix->setBuddy(FEditGeneratePrefix);
  auto* LabelStart = new QLabel(LangStr(TextStartAt) + QLatin1Char(':'));
  FEditGenerateStart = new QSpinBox;
  // Start numbers run from 0 to 9999, 1 by default; Apply passes this value with the prefix to
  // GenerateNames.
  FEditGenerateStart->setRange(0, 9999);
  FEditGenerateStart->setValue(1);
  LabelStart->setBuddy(FEditGenerateStart);
  FButtonApply = new QPushButton(LangStr(TextApply));
  Names->addWidget(LabelPrefix, 1, 0);
  Names->addWidget(FEditGeneratePrefix, 1, 1);
  Names->addWidget(LabelStart, 1, 2);
  Names->addWidget(FEditGenerateStart, 1, 3);
  Names->addWidget(FButtonApply, 1, 4);
  Names->setColumnStretch(1, 1);
  W->addLayout(Names);
  FPanelProximity = new QWidget;
  auto* Proximity = new QHBoxLayout(FPanelProximity);
  Proximity->setContentsMargins(0, 4, 0, 0);
  auto* LabelProximity = new QLabel(LangStr(TextOptions) + QLatin1Char(':'));
  FCheckBoxProximity = new QCheckBox(LangStr(TextSendProximity));
  Proximity->addWidget(LabelProximity);
  Proximity->addWidget(FCheckBoxProximity, 1);
  W->addWidget(FPanelProximity);
  FPageControl->addTab(FTabWaypoints, LangStr(TextWaypoints));

  FTabRoutes = new QWidget;
  auto* R = new QVBoxLayout(FTabRoutes);
  R->addWidget(InfoPanel(FImageInformationRoutes, FLabelInformationRoutes));
  FRouteFrame = new TFrameRenameRoute(&FRouteList);
  R->addWidget(FRouteFrame, 1);
  FPageControl->addTab(FTabRoutes, LangStr(TextRoutes));

  // The waypoint information is fixed here; the route information depends on which route fields
  // the device has and is set at the end of Rebuild.
  FLabelInformationWaypoints->setText(LangStr(TextInfoWaypoints));
  connect(FButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
  // The destructor unregisters these same two images, so the night screen keeps no pointer to them
  // once the page is gone.
  for (TImage* I : {FImageInformationWaypoints, FImageInformationRoutes}) RegisterNightScreenImage(NightScreen(), I, true);
}

TFrameUploadEdit::~TFrameUploadEdit() {
  for (TImage* I : {FImageInformationWaypoints, FImageInformationRoutes})
    UnregisterNightScreenImage(NightScreen(), I);
}

// Only stores the values: nothing on screen changes until Rebuild runs.
void TFrameUploadEdit::SetDeviceInfo(int32_t Flags, const TWaypointCaps& WaypointCaps, const TRouteCaps& RouteCaps) {
  FFlags = Flags;
  FWaypointCaps = WaypointCaps;
  FRouteCaps = RouteCaps;
}

void TFrameUploadEdit::Rebuild() {
  // Each list is cleared and given its caps before the database items are added, so every Rebuild
  // lists the database's current waypoints and routes afresh.
  FWaypointList.Clear();
  FWaypointList.SetCaps(FWaypointCaps);
  for (int32_t I = 0; I < FUploadDatabase->GetWaypointCount(); ++I) FWaypointList.Add(FUploadDatabase->GetWaypoint(I));
  FRouteList.Clear();
  FRouteList.SetCaps(FRouteCaps);
  for (int32_t I = 0; I < FUploadDatabase->GetRouteCount(); ++I) FRouteList.Add(FUploadDatabase->GetRoute(I));

  FWaypointFrame->SetCaps(FWaypointCaps);
  // Bit 0x80 of the stored device flags turns the proximity column on; the proximity panel further
  // down is shown from the frame's ShowProximity after this.
  FWaypointFrame->SetProximityColumn(FFlags & 0x80);
  // A negative comment length marks a device without comments; zero or more shows the comment
  // columns.
  FWaypointFrame->SetCommentColumns(FWaypointCaps.Comment.MaxLength >= 0);
  FWaypointFrame->BuildTree();
  const bool Names = FRouteCaps.Name.MaxLength >= 0;
  // Numbers need both limits non-negative; for example NumberMin 1 with NumberMax -1 leaves the
  // number column off.
  const bool Numbers = FRouteCaps.NumberMin >= 0 && FRouteCaps.NumberMax >= 0;
  FRouteFrame->SetCaps(FRouteCaps);
  FRouteFrame->SetNameColumn(Names);
  FRouteFrame->SetNumberColumn(Numbers);
  FRouteFrame->Fill();

  FPanelProximity->setVisible(FWaypointFrame->ShowProximity());
  // A name length above zero caps the prefix, e.g. 6 allows at most six characters; zero or a
  // negative length leaves the edit at 32767, Qt's own default.
  FEditGeneratePrefix->setMaxLength(FWaypointCaps.Name.MaxLength > 0 ? FWaypointCaps.Name.MaxLength : 32767);
  QString Prefix;
  // The default prefix WPT goes through the same device name caps as the validator, so it is
  // offered in the device's characters.
  MapNameToDeviceChars(QStringLiteral("WPT"), &FWaypointCaps.Name, Prefix);
  FEditGeneratePrefix->setText(Prefix);

  const bool HasWaypoints = FWaypointList.Count() > 0;
  const bool HasRoutes = FRouteList.Count() > 0;
  // The waypoints tab shows when there are waypoints or when there are no routes, so one tab is
  // always visible. With 0 waypoints and 3 routes only the routes tab shows, it becomes current,
  // and the tab bar is hidden.
  FPageControl->setTabVisible(0, HasWaypoints || !HasRoutes);
  FPageControl->setTabVisible(1, HasRoutes);
  // A page alone shows no tab.
  FPageControl->tabBar()->setVisible(HasWaypoints && HasRoutes);
  FPageControl->setCurrentIndex(HasWaypoints || !HasRoutes ? 0 : 1);
  // Names and numbers both give the two-key text, names alone the name text, and every other case
  // the number text.
  FLabelInformationRoutes->setText(LangStr(Names && Numbers ? TextInfoRouteBoth
                                           : Names          ? TextInfoRouteName
                                                            : TextInfoRouteNumber));
}

// Answered by the route frame.
int32_t TFrameUploadEdit::GetRouteNumber(const IWaypointRoute* Route) const { return FRouteFrame->GetRouteNumber(Route); }

bool TFrameUploadEdit::SendProximity() const { return FCheckBoxProximity->isChecked(); }

void TFrameUploadEdit::ButtonApplyClick() {
  // Names are generated into the rename frame from the current prefix and start number; nothing is
  // written to the database here.
  FWaypointFrame->GenerateNames(FEditGeneratePrefix->text(), FEditGenerateStart->value());
}
