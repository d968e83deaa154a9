/*
 * Runs the dialog that edits the properties of one waypoint or of several selected waypoints at
 * once. WaypointEditDifferences first sets a bit for each property on which the selection
 * disagrees. LoadValues fills the controls from the first waypoint, skipping every property whose
 * bit is set, and each user edit of such a property clears its bit. WriteWaypoints then writes
 * only properties whose bit is clear, and the radius only once it was touched. A single waypoint
 * is written field by field; many are written in one batch per database under a progress window.
 * TFormWaypointDifference is the small note behind the "more information" button, and both forms
 * register their icons with the night screen on creation and unregister them on destruction.
 */
#include "FrmWaypointEdit.h"

#include <core/FrmWorkProgress.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvEdits.h>
#include <core/KvImage.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMath.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>

#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FrmWaypointEditType.h>
#include <userdata/WaypointTypeTools.h>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int HelpContextWaypointEdit = 13003;
// The largest proximity radius, in metres.
constexpr double ProximityMaxMetres = 10000;

// Each table holds eight texts, one per language, in the same language order in every table;
// LangStr gives the QString the dialog shows.
constexpr TLanguageStrings TextCaption = {"Waypoint properties",     "Waypointeigenschappen",     "Wegpunkteigenschaften",
                                          "Propriétés du waypoint",  "Propiedades del waypoint", "Proprietà del waypoint",
                                          "Waypointegenskaber",      "Waypointegenskaper"};
constexpr TLanguageStrings TextWriting = {"Writing the waypoints...",          "Waypoints worden opgeslagen...",
                                          "Wegpunkte werden gespeichert...",    "Enregistrement des waypoints...",
                                          "Guardando los waypoints...",         "Salvataggio dei waypoint...",
                                          "Waypoints gemmes...",                "Waypoints sparas..."};
constexpr TLanguageStrings TextSelect = {"Select...",     "Kiezen...",    "Auswählen...", "Choisir...",
                                         "Seleccionar...", "Seleziona...", "Vælg...",      "Välj..."};
constexpr TLanguageStrings TextMoreInformation = {
    "more information...", "meer informatie...", "weitere Informationen...", "plus d'informations...",
    "más información...",  "altre informazioni...", "flere oplysninger...",  "mer information..."};
constexpr TLanguageStrings TextProximityWaypoint = {
    "Proximity waypoint",      "Naderingswaypoint",        "Annäherungswegpunkt",     "Waypoint de proximité",
    "Waypoint de proximidad",  "Waypoint di prossimità",   "Nærhedswaypoint",         "Närhetswaypoint"};
constexpr TLanguageStrings TextGeneral = {"General", "Algemeen", "Allgemein", "Général",
                                          "General", "Generale", "Generelt",  "Allmänt"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextSubtext = {"Subtext",   "Subtekst",      "Untertext", "Sous-texte",
                                          "Subtexto",  "Sottotesto",    "Undertekst", "Undertext"};
constexpr TLanguageStrings TextNamePosition = {"Name position",      "Naampositie",       "Namensposition",
                                               "Position du nom",    "Posición del nombre", "Posizione del nome",
                                               "Navneposition",      "Namnposition"};
constexpr TLanguageStrings TextNamePosInfo = {
    "click on the image to change the name position",
    "klik op de afbeelding om de naampositie te wijzigen",
    "klicken Sie auf das Bild, um die Namensposition zu ändern",
    "cliquez sur l'image pour changer la position du nom",
    "haga clic en la imagen para cambiar la posición del nombre",
    "fare clic sull'immagine per cambiare la posizione del nome",
    "klik på billedet for at ændre navnets position",
    "klicka på bilden för att ändra namnets position"};
constexpr TLanguageStrings TextType = {"Type", "Type", "Typ", "Type", "Tipo", "Tipo", "Type", "Typ"};
constexpr TLanguageStrings TextPosition = {"Position", "Positie",  "Position", "Position",
                                           "Posición", "Posizione", "Position", "Position"};
constexpr TLanguageStrings TextLatitude = {"Latitude", "Breedte",  "Breite",  "Latitude",
                                           "Latitud",  "Latitudine", "Bredde", "Latitud"};
constexpr TLanguageStrings TextLongitude = {"Longitude", "Lengte",     "Länge",   "Longitude",
                                            "Longitud",  "Longitudine", "Længde", "Longitud"};
constexpr TLanguageStrings TextDistance = {"Distance",  "Afstand", "Abstand", "Distance",
                                           "Distancia", "Distanza", "Afstand", "Avstånd"};
constexpr TLanguageStrings TextDifferencesFound = {
    "Differences have been found in the selection",
    "Er zijn verschillen gevonden in de selectie",
    "In der Auswahl wurden Unterschiede gefunden",
    "Des différences ont été trouvées dans la sélection",
    "Se han encontrado diferencias en la selección",
    "Sono state trovate differenze nella selezione",
    "Der er fundet forskelle i markeringen",
    "Skillnader har hittats i markeringen"};
constexpr TLanguageStrings TextWaypointsSelected = {
    "waypoints selected",       "waypoints geselecteerd",  "Wegpunkte ausgewählt",   "waypoints sélectionnés",
    "waypoints seleccionados",  "waypoint selezionati",    "waypoints valgt",        "waypointer valda"};
constexpr TLanguageStrings TextDifferentValues = {
    "<different values>",     "<verschillende waarden>", "<unterschiedliche Werte>", "<valeurs différentes>",
    "<valores diferentes>",   "<valori diversi>",        "<forskellige værdier>",    "<olika värden>"};
constexpr TLanguageStrings TextDifferenceCaption = {
    "Different values",     "Verschillende waarden", "Unterschiedliche Werte", "Valeurs différentes",
    "Valores diferentes",   "Valori diversi",        "Forskellige værdier",    "Olika värden"};
constexpr TLanguageStrings TextDifferenceNote = {
    "Waypoint properties with this icon contain different values for the selected waypoints.\r\n\r\n"
    "When one of these values is changed all different values for all selected waypoint will be overwritten "
    "with the new value.",
    "Waypointeigenschappen met dit pictogram bevatten verschillende waarden voor de geselecteerde waypoints.\r\n\r\n"
    "Wanneer een van deze waarden wordt gewijzigd, worden alle verschillende waarden van alle geselecteerde "
    "waypoints overschreven met de nieuwe waarde.",
    "Wegpunkteigenschaften mit diesem Symbol enthalten unterschiedliche Werte für die ausgewählten Wegpunkte.\r\n\r\n"
    "Wird einer dieser Werte geändert, werden alle unterschiedlichen Werte aller ausgewählten Wegpunkte mit dem "
    "neuen Wert überschrieben.",
    "Les propriétés marquées de cette icône contiennent des valeurs différentes pour les waypoints "
    "sélectionnés.\r\n\r\nLorsque l'une de ces valeurs est modifiée, toutes les valeurs différentes de tous les "
    "waypoints sélectionnés sont remplacées par la nouvelle valeur.",
    "Las propiedades con este icono contienen valores diferentes para los waypoints seleccionados.\r\n\r\n"
    "Cuando se cambia uno de estos valores, todos los valores diferentes de todos los waypoints seleccionados se "
    "sobrescriben con el nuevo valor.",
    "Le proprietà con questa icona contengono valori diversi per i waypoint selezionati.\r\n\r\n"
    "Quando uno di questi valori viene modificato, tutti i valori diversi di tutti i waypoint selezionati vengono "
    "sovrascritti con il nuovo valore.",
    "Waypointegenskaber med dette ikon indeholder forskellige værdier for de valgte waypoints.\r\n\r\n"
    "Når en af disse værdier ændres, overskrives alle forskellige værdier for alle valgte waypoints med den nye "
    "værdi.",
    "Waypointegenskaper med den här ikonen innehåller olika värden för de valda waypointerna.\r\n\r\n"
    "När ett av dessa värden ändras skrivs alla olika värden för alla valda waypointer över med det nya värdet."};
constexpr TLanguageStrings TextCloseButton = {"&Close",  "&Sluiten", "&Schließen", "&Fermer",
                                              "&Cerrar", "&Chiudi",  "&Luk",       "&Stäng"};

// Field label text with a trailing colon, e.g. "Name" becomes "Name:".
QString Colon(const TLanguageStrings& Text) { return LangStr(Text) + u':'; }

// A bold label used as a section heading; the parent widget owns it.
QLabel* Heading(const TLanguageStrings& Text, QWidget* Parent) {
  auto* Label = new QLabel(LangStr(Text), Parent);
  QFont Bold = Label->font();
  Bold.setBold(true);
  Label->setFont(Bold);
  return Label;
}

// The 12 pixel indent sets field labels in from the bold section headings above them.
QLabel* FieldLabel(const QString& Text, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent);
  Label->setIndent(12);
  return Label;
}

// A picture of the message icons, registered with the night screen by its form.
TImage* MessageImage(TMsgDlgType Kind, int Size, QWidget* Parent) {
  auto* Image = new TImage(Parent);
  QImage Icon;
  LoadMessageIcon(Kind, true, Size, Icon, false);
  Image->SetPicture(Icon);
  // The fixed size keeps the layouts from stretching the icon beyond its loaded size.
  Image->setFixedSize(Size, Size);
  return Image;
}

// An info-coloured bar.
QFrame* InfoPanel(QWidget* Parent) {
  auto* Panel = new QFrame(Parent);
  Panel->setFrameShape(QFrame::StyledPanel);
  // Without auto fill the tooltip background role would not be painted, and the panel would take
  // the dialog colour.
  Panel->setAutoFillBackground(true);
  Panel->setBackgroundRole(QPalette::ToolTipBase);
  Panel->setForegroundRole(QPalette::ToolTipText);
  return Panel;
}

// A sunken horizontal line separating the information and warning panels from the fields.
QFrame* Bevel(QWidget* Parent) {
  auto* Line = new QFrame(Parent);
  Line->setFrameShape(QFrame::HLine);
  Line->setFrameShadow(QFrame::Sunken);
  return Line;
}

// No range check: callers keep Index within 0 to GetCount() - 1.
IWaypoint* WaypointAt(const IWaypointList* Waypoints, int32_t Index) { return Waypoints->GetItem(Index); }

}  // namespace

// Returns one wd bit per property on which the waypoints disagree, comparing each waypoint with
// the last one. For example, types A, A, B: waypoint 0 (A) differs from the last (B), so wdType is
// set. A null list or fewer than two waypoints gives 0.
uint8_t WaypointEditDifferences(const IWaypointList* Waypoints) {
  const int32_t Count = Waypoints ? Waypoints->GetCount() : 0;
  if (Count < 2) return 0;
  // One reference is enough: if any two waypoints differ, at least one of them differs from the
  // last.
  const IWaypoint* Last = WaypointAt(Waypoints, Count - 1);
  const QString Light = KvStrToString(Last->GetLightChar());
  const QString SubName = GetWaypointComment(Last);
  uint8_t Bits = 0;
  // Each property is compared only until it is found to differ.
  for (int32_t I = 0; I < Count - 1; ++I) {
    const IWaypoint* W = WaypointAt(Waypoints, I);
    if (!(Bits & wdLight) && KvStrToString(W->GetLightChar()) != Light) Bits |= wdLight;
    if (!(Bits & wdNamePosition) && W->GetNamePosition() != Last->GetNamePosition()) Bits |= wdNamePosition;
    if (!(Bits & wdProximity) && W->GetProximity() != Last->GetProximity()) Bits |= wdProximity;
    if (!(Bits & wdScale) && W->GetScale() != Last->GetScale()) Bits |= wdScale;
    if (!(Bits & wdSubName) && GetWaypointComment(W) != SubName) Bits |= wdSubName;
    if (!(Bits & wdType) && W->GetType() != Last->GetType()) Bits |= wdType;
  }
  return Bits;
}

// Waypoints must hold at least one item, because LoadValues reads item 0; Execute refuses null or
// empty lists before constructing.
TFormWaypointEdit::TFormWaypointEdit(IWaypointList* Waypoints, THarvex4NavEnv* Env)
    : FWaypoints(Waypoints), FEnv(Env) {
  setWindowTitle(LangStr(TextCaption));
  // Help is reached through the dialog's button row (CreateDialogButtons below), not through the
  // title bar.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // Shows the selection count; UpdateControls makes it visible only when several waypoints are
  // edited.
  FPanelInformation = InfoPanel(this);
  FImageInformation = MessageImage(mtInformation, 16, FPanelInformation);
  FLabelInformation = new QLabel(FPanelInformation);
  auto* InfoRow = new QHBoxLayout(FPanelInformation);
  InfoRow->addWidget(FImageInformation);
  InfoRow->addWidget(FLabelInformation, 1);
  FBevelSpacer01 = Bevel(this);

  // General.
  auto* General = new QGridLayout;
  // Column 1 holds the 16 pixel warning icons and column 2, the edits, takes the spare width; the
  // Position and Proximity grids use the same columns so all sections line up.
  General->setColumnMinimumWidth(1, 16);
  General->setColumnStretch(2, 1);
  General->addWidget(Heading(TextGeneral, this), 0, 0, 1, 3);
  FLabelName = FieldLabel(Colon(TextName), this);
  FEditName = new QLineEdit(this);
  FLabelName->setBuddy(FEditName);
  General->addWidget(FLabelName, 1, 0);
  General->addWidget(FEditName, 1, 2);
  auto* LabelSubtext = FieldLabel(Colon(TextSubtext), this);
  FImageWarningSubName = MessageImage(mtWarning, 16, this);
  FEditSubName = new QLineEdit(this);
  LabelSubtext->setBuddy(FEditSubName);
  General->addWidget(LabelSubtext, 2, 0);
  General->addWidget(FImageWarningSubName, 2, 1);
  General->addWidget(FEditSubName, 2, 2);
  auto* LabelNamePos = FieldLabel(Colon(TextNamePosition), this);
  FImageWarningNamePos = MessageImage(mtWarning, 16, this);
  auto* PanelNameOrigin = new QFrame(this);
  PanelNameOrigin->setFrameShape(QFrame::StyledPanel);
  // NameOriginMouseUp splits this 116 by 76 box into a 3 by 3 grid of name positions.
  FPaintBoxNameOrigin = new TPaintBoxEx(PanelNameOrigin);
  FPaintBoxNameOrigin->setFixedSize(116, 76);
  FPaintBoxNameOrigin->setCursor(Qt::PointingHandCursor);
  auto* OriginLayout = new QHBoxLayout(PanelNameOrigin);
  OriginLayout->setContentsMargins(1, 1, 1, 1);
  OriginLayout->addWidget(FPaintBoxNameOrigin);
  General->addWidget(LabelNamePos, 3, 0, Qt::AlignTop);
  General->addWidget(FImageWarningNamePos, 3, 1, Qt::AlignTop);
  General->addWidget(PanelNameOrigin, 3, 2, Qt::AlignLeft);
  // The information icon beside the hint on clicking the name position picture.
  FImageNamePos = MessageImage(mtInformation, 16, this);
  auto* LabelNamePosInfo = new QLabel(LangStr(TextNamePosInfo), this);
  LabelNamePosInfo->setWordWrap(true);
  auto* NamePosInfo = new QHBoxLayout;
  NamePosInfo->addWidget(FImageNamePos, 0, Qt::AlignTop);
  NamePosInfo->addWidget(LabelNamePosInfo, 1);
  General->addLayout(NamePosInfo, 4, 2);

  // Type: the name sits on the warning icon's place while the types agree.
  auto* TypeGrid = new QVBoxLayout;
  TypeGrid->addWidget(Heading(TextType, this));
  auto* PanelIcon = new QFrame(this);
  PanelIcon->setFrameShape(QFrame::StyledPanel);
  FPaintBoxIcon = new TPaintBoxEx(PanelIcon);
  // Painted by the OnPaint handler set further down, from the chosen type's icon.
  FPaintBoxIcon->setFixedSize(32, 32);
  auto* IconLayout = new QHBoxLayout(PanelIcon);
  IconLayout->setContentsMargins(1, 1, 1, 1);
  IconLayout->addWidget(FPaintBoxIcon);
  FImageWarningType = MessageImage(mtWarning, 16, this);
  FLabelTypeValue = new TLabelEx(this);
  FLabelTypeValue->setTextFormat(Qt::PlainText);
  FLabelTypeValue->SetEllipsis(leEnd);
  FLabelTypeValue->SetAutoHint(true);
  FButtonType = new QPushButton(LangStr(TextSelect), this);
  // Without auto default this button would become the default while focused and take Enter from
  // the dialog's OK.
  FButtonType->setAutoDefault(false);
  auto* TypeRow = new QHBoxLayout;
  TypeRow->addSpacing(12);
  TypeRow->addWidget(PanelIcon);
  TypeRow->addSpacing(6);
  TypeRow->addWidget(FImageWarningType);
  TypeRow->addSpacing(4);
  TypeRow->addWidget(FLabelTypeValue, 1);
  TypeRow->addWidget(FButtonType);
  TypeGrid->addLayout(TypeRow);

  // Position.
  auto* Position = new QGridLayout;
  Position->setColumnMinimumWidth(1, 16);
  Position->setColumnStretch(2, 1);
  FLabelPosition = Heading(TextPosition, this);
  Position->addWidget(FLabelPosition, 0, 0, 1, 3);
  FLabelLatitude = FieldLabel(Colon(TextLatitude), this);
  FEditLatitude = new TGeoEdit(this);
  FEditLatitude->SetGeoEditType(getLat);
  FLabelLatitude->setBuddy(FEditLatitude);
  FLabelLongitude = FieldLabel(Colon(TextLongitude), this);
  FEditLongitude = new TGeoEdit(this);
  FEditLongitude->SetGeoEditType(getLong);
  for (TGeoEdit* E : {FEditLatitude, FEditLongitude}) E->SetKeepRefusedText(true);
  FLabelLongitude->setBuddy(FEditLongitude);
  Position->addWidget(FLabelLatitude, 1, 0);
  Position->addWidget(FEditLatitude, 1, 2);
  Position->addWidget(FLabelLongitude, 2, 0);
  Position->addWidget(FEditLongitude, 2, 2);

  // Proximity.
  auto* Proximity = new QGridLayout;
  Proximity->setColumnMinimumWidth(1, 16);
  // The bold check box doubles as the heading of the proximity section.
  FCheckBoxProximity = new TCheckBoxEx(LangStr(TextProximityWaypoint), this);
  QFont Bold = FCheckBoxProximity->font();
  Bold.setBold(true);
  FCheckBoxProximity->setFont(Bold);
  Proximity->addWidget(FCheckBoxProximity, 0, 0, 1, 4);
  FLabelProximity = FieldLabel(Colon(TextDistance), this);
  FImageWarningProximity = MessageImage(mtWarning, 16, this);
  FEditProximity = new TNumberEdit(this);
  FEditProximity->setAlignment(Qt::AlignRight);
  FEditProximity->SetEditType(etFloatGeneral);
  FEditProximity->SetDigits(3);
  FEditProximity->SetPrecision(7);
  FEditProximity->SetStep(1);
  // The undefined state is how the edit shows differing radii; UpdateControls switches it from the
  // wdProximity bit.
  FEditProximity->SetUndefinedEnable(true);
  FEditProximity->setMaximumWidth(100);
  FLabelProximity->setBuddy(FEditProximity);
  FLabelProximityUnit = new QLabel(this);
  Proximity->addWidget(FLabelProximity, 1, 0);
  Proximity->addWidget(FImageWarningProximity, 1, 1);
  Proximity->addWidget(FEditProximity, 1, 2);
  Proximity->addWidget(FLabelProximityUnit, 1, 3);
  Proximity->setColumnStretch(4, 1);

  // The three label columns line up across the sections.
  const int LabelWidth = std::max({FLabelName->sizeHint().width(), LabelSubtext->sizeHint().width(),
                                   LabelNamePos->sizeHint().width(), FLabelLatitude->sizeHint().width(),
                                   FLabelLongitude->sizeHint().width(), FLabelProximity->sizeHint().width()});
  for (QGridLayout* Grid : {General, Position, Proximity}) Grid->setColumnMinimumWidth(0, LabelWidth);

  FBevelSpacer02 = Bevel(this);
  // Shown only when several waypoints are edited and at least one property differs.
  FPanelWarning = InfoPanel(this);
  FImageWarning = MessageImage(mtWarning, 16, FPanelWarning);
  auto* LabelWarning = new TLabelEx(LangStr(TextDifferencesFound), FPanelWarning);
  LabelWarning->SetEllipsis(leEnd);
  LabelWarning->SetAutoHint(true);
  FButtonWarning = new QPushButton(LangStr(TextMoreInformation), FPanelWarning);
  FButtonWarning->setAutoDefault(false);
  auto* WarningRow = new QHBoxLayout(FPanelWarning);
  WarningRow->addWidget(FImageWarning);
  WarningRow->addWidget(LabelWarning, 1);
  WarningRow->addWidget(FButtonWarning);

  TDialogButtons Buttons;
  // CreateDialogButtons fills Buttons and returns the row to place; only the OK button is kept.
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContextWaypointEdit, Buttons);
  FButtonOk = Buttons.Ok;

  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FPanelInformation);
  Main->addWidget(FBevelSpacer01);
  Main->addLayout(General);
  Main->addSpacing(6);
  Main->addLayout(TypeGrid);
  Main->addSpacing(6);
  Main->addLayout(Position);
  Main->addSpacing(6);
  Main->addLayout(Proximity);
  Main->addStretch(1);
  Main->addWidget(FBevelSpacer02);
  Main->addWidget(FPanelWarning);
  Main->addLayout(ButtonRow);

  // The destructor unregisters this same list of seven images, so an image added here must be
  // added there too.
  for (TImage* Image : {FImageInformation, FImageNamePos, FImageWarning, FImageWarningNamePos, FImageWarningProximity,
                        FImageWarningSubName, FImageWarningType})
    RegisterNightScreenImage(NightScreen(), Image, true);

  // The proximity limit is 10000 metres converted into the user's small distance unit and rounded;
  // without Env the unit is the metre, so the limit is 10000.
  const int32_t SmallUnit = FEnv ? FEnv->DistanceSmallUnit : UnitMetre;
  FEditProximity->SetMax(RoundDouble(UnitConvert(ProximityMaxMetres, UnitMetre, SmallUnit)));
  // The default radius; LoadValues overwrites it when all radii agree, and keeps it when they
  // differ.
  FEditProximity->SetValue(1);
  // Without Env a fixed format is used for both coordinates.
  const int32_t PositionFormat = FEnv ? FEnv->PositionFormat : 2;
  FEditLatitude->SetAngleFormat(PositionFormat);
  FEditLongitude->SetAngleFormat(PositionFormat);

  FPaintBoxNameOrigin->OnPaint = [this](QPainter& P) { PaintNameOrigin(P); };
  FPaintBoxNameOrigin->OnMouseUp = [this](QMouseEvent& E) { NameOriginMouseUp(E.position().toPoint()); };
  // FWaypointType is null while the types differ, so nothing but the empty frame is shown then.
  FPaintBoxIcon->OnPaint = [this](QPainter& P) {
    const IBmp32* Icon = FWaypointType ? FWaypointType->GetIcon() : nullptr;
    DrawPictureShown(Icon, P, FPaintBoxIcon->rect(), 0.5, 3);
  };
  // Only what the user types counts; texts set by loading change nothing.
  connect(FEditSubName, &QLineEdit::textEdited, this, [this] {
    FDifferences &= ~wdSubName;
    UpdateControls();
  });
  // ProximityEdited marks the radius as touched and may clear its difference bit.
  connect(FEditProximity, &QLineEdit::textEdited, this, [this] { ProximityEdited(); });
  // Leaving the edit refreshes the controls, so the undefined state follows the bit that
  // ProximityEdited may have cleared while typing.
  FEditProximity->OnExit = [this] { UpdateControls(); };
  // A click on the check box alone counts as a radius edit, so unchecking it writes a radius of 0.
  FCheckBoxProximity->OnClick = [this] {
    FProximityTouched = true;
    UpdateControls();
  };
  connect(FButtonType, &QPushButton::clicked, this, [this] { ButtonTypeClick(); });
  connect(FButtonWarning, &QPushButton::clicked, this, [this] { ButtonWarningClick(); });

  // Runs last, after every widget exists and every handler is connected.
  LoadValues();
  // The dialog is at least 442 pixels wide, or wider if its contents need it.
  resize(std::max(442, sizeHint().width()), sizeHint().height());
}

TFormWaypointEdit::~TFormWaypointEdit() {
  for (TImage* Image : {FImageInformation, FImageNamePos, FImageWarning, FImageWarningNamePos, FImageWarningProximity,
                        FImageWarningSubName, FImageWarningType})
    UnregisterNightScreenImage(NightScreen(), Image);
}

// Returns false without showing anything for a null or empty list, and true only when OK wrote the
// waypoints.
bool TFormWaypointEdit::Execute(IWaypointList* Waypoints, THarvex4NavEnv* Env) {
  if (!Waypoints || Waypoints->GetCount() == 0) return false;
  TFormWaypointEdit Form(Waypoints, Env);
  return Form.exec() == QDialog::Accepted;
}

bool TFormWaypointEdit::Several() const { return FWaypoints->GetCount() > 1; }

// Fills the controls from the first waypoint, skipping each property whose difference bit is set.
// With several waypoints the position and name are zeroed or cleared, since they are disabled and
// never written for many.
void TFormWaypointEdit::LoadValues() {
  FDifferences = WaypointEditDifferences(FWaypoints);
  const IWaypoint* First = WaypointAt(FWaypoints, 0);
  if (!Several()) {
    FEditLatitude->SetValue(First->GetLatitude());
    FEditLongitude->SetValue(First->GetLongitude());
    // Only for a single waypoint: WriteWaypoints writes a coordinate only when its text no longer
    // matches this shown text.
    FShownLatitude = FEditLatitude->text();
    FShownLongitude = FEditLongitude->text();
    FEditName->setText(GetWaypointItemName(First));
  } else {
    FEditLatitude->SetValue(0);
    FEditLongitude->SetValue(0);
    FEditName->clear();
  }
  // With differing name positions FNamePosition keeps its prior value until the user clicks the
  // picture.
  if (!(FDifferences & wdNamePosition)) FNamePosition = First->GetNamePosition();
  if (!(FDifferences & wdProximity))
    FEditProximity->SetValue(UnitConvert(First->GetProximity(), UnitMetre, FEnv ? FEnv->DistanceSmallUnit : UnitMetre));
  // With differing radii the box starts checked (the edit keeps its 1).
  FCheckBoxProximity->setChecked(FEditProximity->Value() > 0);
  if (!(FDifferences & wdSubName)) FEditSubName->setText(GetWaypointComment(First));
  // A null type stands for differing types; ChooseType sets a real one.
  FWaypointType = (FDifferences & wdType) ? nullptr : First->GetType();
  UpdateControls();
}

// Recomputes every visibility, enabled state and label from the selection size, FDifferences and
// the check box; every change of these calls it.
void TFormWaypointEdit::UpdateControls() {
  const bool Many = Several();
  FPanelInformation->setVisible(Many);
  FBevelSpacer01->setVisible(Many);
  FLabelInformation->setText(QString::number(FWaypoints->GetCount()) + u' ' + LangStr(TextWaypointsSelected));
  const bool Warn = Many && FDifferences != 0;
  FPanelWarning->setVisible(Warn);
  FBevelSpacer02->setVisible(Warn);
  // Name and position are per waypoint, so they can only be edited when a single waypoint is
  // selected.
  for (QWidget* W : std::initializer_list<QWidget*>{FEditLatitude, FEditLongitude, FEditName, FLabelLatitude,
                                                    FLabelLongitude, FLabelName, FLabelPosition})
    W->setEnabled(!Many);
  const bool Checked = FCheckBoxProximity->isChecked();
  FEditProximity->setEnabled(Checked);
  FLabelProximity->setEnabled(Checked);
  FLabelProximityUnit->setEnabled(Checked);
  FLabelProximityUnit->setText(UnitToStr(FEnv ? FEnv->DistanceSmallUnit : UnitMetre));
  // The edit stays undefined while the radii still differ; once typing clears the bit, the next
  // update makes it defined again.
  if (FEditProximity->Undefined() != bool(FDifferences & wdProximity))
    FEditProximity->SetUndefined(FDifferences & wdProximity);
  // Warning icons appear only beside properties that still differ, and only with several
  // waypoints.
  FImageWarningNamePos->setVisible(Many && (FDifferences & wdNamePosition));
  FImageWarningProximity->setVisible(Many && (FDifferences & wdProximity));
  FImageWarningSubName->setVisible(Many && (FDifferences & wdSubName));
  FImageWarningType->setVisible(Many && (FDifferences & wdType));
  FLabelTypeValue->setText((FDifferences & wdType) ? LangStr(TextDifferentValues)
                                                   : GetWaypointItemName(FWaypointType));
  FPaintBoxIcon->update();
  FPaintBoxNameOrigin->update();
}

// Does not call UpdateControls, so the edit is not reset while the user types; the undefined state
// follows on exit.
void TFormWaypointEdit::ProximityEdited() {
  FProximityTouched = true;
  // An empty field is no value: passing through it, or clearing it, leaves differing radii alone.
  if (FEditProximity->text().trimmed().isEmpty()) return;
  if (FDifferences & wdProximity) {
    FDifferences &= ~wdProximity;
    FImageWarningProximity->setVisible(false);
  }
}

void TFormWaypointEdit::PaintNameOrigin(QPainter& Painter) {
  // No icon is drawn while the types differ or none is chosen.
  const IBmp32* Icon = (FDifferences & wdType) || !FWaypointType ? nullptr : FWaypointType->GetIcon();
  // The last flag is false while the name positions still differ.
  DrawNameOriginPreview(Painter, FPaintBoxNameOrigin->width(), FPaintBoxNameOrigin->height(), Icon, FNamePosition,
                        FPaintBoxNameOrigin->font(), !(FDifferences & wdNamePosition));
}

// Maps a release in the picture to one of nine name positions, numbered down each column. For the
// 116 by 76 box each cell is about 38.7 by 25.3 pixels; a release at (50, 60) lies in column 1 and
// row 2, giving position 2 + 3 * 1 = 5.
void TFormWaypointEdit::NameOriginMouseUp(const QPoint& Pos) {
  const double W = FPaintBoxNameOrigin->width() / 3.0, H = FPaintBoxNameOrigin->height() / 3.0;
  int Column = -1, Row = -1;
  for (int I = 0; I < 3; ++I) {
    // Intervals are half open, so a point on a cell border belongs to the right or lower cell, and
    // only the first match is kept.
    if (Column < 0 && I * W <= Pos.x() && Pos.x() < (I + 1) * W) Column = I;
    if (Row < 0 && I * H <= Pos.y() && Pos.y() < (I + 1) * H) Row = I;
  }
  // A release outside the picture (after pressing in it) lies in no cell and changes nothing.
  if (Column < 0 || Row < 0) return;
  // Clicking always sets a single position for the whole selection, so the name position no longer
  // differs.
  FNamePosition = Row + 3 * Column;
  FDifferences &= ~wdNamePosition;
  UpdateControls();
}

void TFormWaypointEdit::ButtonTypeClick() {
  // Hiding a dialog that runs its own modal loop would end that loop, so the chooser opens over it.
  IWaypointType* Type = (FDifferences & wdType) ? nullptr : FWaypointType;
  // Execute updates Type through its reference; with differing types it starts from none, and only
  // an accepted, non-null choice is applied.
  if (TFormWaypointEditType::Execute(Type, WaypointAt(FWaypoints, 0)->GetDatabase()) && Type) ChooseType(Type);
}

// Picking a type makes it the one value for every selected waypoint, clearing the type difference.
void TFormWaypointEdit::ChooseType(IWaypointType* Type) {
  FDifferences &= ~wdType;
  FWaypointType = Type;
  UpdateControls();
}

// Shows the note on what the warning icons mean; nothing is changed.
void TFormWaypointEdit::ButtonWarningClick() { TFormWaypointDifference::Execute(); }

// Only a successful write closes the dialog; a refused entry, a cancel or an error keeps it open
// with the user's input.
void TFormWaypointEdit::accept() {
  if (FWaypoints->GetCount() == 1) {
    // Refused entries keep the dialog open with the field to correct in focus.
    double Unused = 0;
    // A single waypoint needs a name, because WriteWaypoints always writes it.
    if (FEditName->text().trimmed().isEmpty()) return RefuseEntry(FEditName, EntryNameMissingMessage());
    // The parsed value is not used here; WriteWaypoints reads the coordinates again.
    if (!FEditLatitude->ReadEntry(Unused, FLabelLatitude->text())) return;
    if (!FEditLongitude->ReadEntry(Unused, FLabelLongitude->text())) return;
  }
  // Errors raised while writing are reported in a message box, and the dialog stays open.
  try {
    // Cancelled: every waypoint is as it was and the dialog stays open.
    if (!WriteWaypoints()) return;
  } catch (const Exception& E) {
    MessageDlg(E.Message(), mtError, {mbOK}, 0);
    return;
  }
  TFormScaled::accept();
}

// Returns false only when the progress window was cancelled with several waypoints; write errors
// end it through the exception that accept catches.
bool TFormWaypointEdit::WriteWaypoints() {
  const int32_t Count = FWaypoints->GetCount();
  const int32_t SmallUnit = FEnv ? FEnv->DistanceSmallUnit : UnitMetre;
  // Read before any write: the edits keep what the user typed whatever happens below.
  double Latitude = FEditLatitude->Value(), Longitude = FEditLongitude->Value();
  // TryParse may replace the edit's value with the parsed text; with several waypoints the
  // coordinates are never written.
  if (Count == 1) {
    FEditLatitude->TryParse(Latitude);
    FEditLongitude->TryParse(Longitude);
  }
  // The radius is written only when it no longer differs, the user touched the check box or edit,
  // and a checked box does not sit on an undefined edit. For example, with differing radii,
  // ticking the box alone writes nothing; typing 50 clears the bit, so 50 small units are written.
  const bool WriteProximity =
      !(FDifferences & wdProximity) && FProximityTouched &&
      !(FCheckBoxProximity->isChecked() && FEditProximity->Undefined());
  // Distance starts as the edit's value and TryGetValue may replace it with the parsed text, but
  // only while the box is checked.
  long double Distance = FEditProximity->Value();
  if (FCheckBoxProximity->isChecked()) FEditProximity->TryGetValue(Distance);
  // Unchecked writes 0 metres, which removes the proximity; otherwise the radius is converted from
  // the small unit to metres.
  const float Metres = FCheckBoxProximity->isChecked() ? float(UnitConvert(double(Distance), SmallUnit, UnitMetre)) : 0.f;
  IKvError* Error = nullptr;
  if (Count > 1) {
    // Many waypoints: the values the dialog shows go to all of them in one step per database, under
    // the progress window, instead of a write per value and waypoint.
    TWaypointValues Values;
    // Each Set flag is the inverse of a difference bit, so properties that still differ keep each
    // waypoint's own value.
    Values.SetNamePosition = !(FDifferences & wdNamePosition);
    Values.NamePosition = FNamePosition;
    Values.SetProximity = WriteProximity;
    Values.Proximity = Metres;
    Values.SetComment = !(FDifferences & wdSubName);
    Values.Comment = FEditSubName->text().toStdString();
    Values.SetType = !(FDifferences & wdType);
    Values.Type = FWaypointType;
    // Groups the waypoints by database in list order, using a linear search; each group's list
    // starts empty and is owned by its TKvPtr.
    std::vector<std::pair<IWaypointDatabase*, TKvPtr<IWaypointList>>> Batches;
    for (int32_t I = 0; I < Count; ++I) {
      IWaypoint* W = WaypointAt(FWaypoints, I);
      IWaypointDatabase* Database = W->GetDatabase();
      auto It = std::find_if(Batches.begin(), Batches.end(), [&](const auto& B) { return B.first == Database; });
      if (It == Batches.end())
        It = Batches.insert(Batches.end(), {Database, TKvPtr<IWaypointList>(WaypointListCreate(0))});
      It->second->Add(W);
    }
    // The progress window lives until all batches are written; StepOf is passed with it as the
    // callback for each database.
    TFormWorkProgress Progress(this, windowTitle(), LangStr(TextWriting));
    for (const auto& [Database, List] : Batches) {
      Database->SetWaypointValues(List.get(), Values, &TFormWorkProgress::StepOf, &Progress, Error);
      RaiseKvError(Error);
      // Cancel is checked after each database's batch.
      if (Progress.Cancelled()) return false;
    }
    return true;
  }
  // A single waypoint is written property by property; each write that fails raises before the
  // next one runs.
  IWaypoint* W = WaypointAt(FWaypoints, 0);
  if (FEditLatitude->text() != FShownLatitude) {
    W->SetLatitude(Latitude, Error);
    RaiseKvError(Error);
  }
  if (FEditLongitude->text() != FShownLongitude) {
    W->SetLongitude(Longitude, Error);
    RaiseKvError(Error);
  }
  // The name is always written; accept has already refused an empty one.
  SetWaypointItemName(W, FEditName->text(), Error);
  RaiseKvError(Error);
  if (!(FDifferences & wdNamePosition)) {
    W->SetNamePosition(FNamePosition, Error);
    RaiseKvError(Error);
  }
  if (WriteProximity) {
    W->SetProximity(Metres, Error);
    RaiseKvError(Error);
  }
  if (!(FDifferences & wdSubName)) {
    SetWaypointComment(W, FEditSubName->text(), Error);
    RaiseKvError(Error);
  }
  if (!(FDifferences & wdType)) {
    W->SetType(FWaypointType, Error);
    RaiseKvError(Error);
  }
  return true;
}

// A tool window showing the warning icon beside the note on differing values, with one Close
// button.
TFormWaypointDifference::TFormWaypointDifference() {
  setWindowTitle(LangStr(TextDifferenceCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::Tool, true);
  auto* Panel = InfoPanel(this);
  FImageWarning = MessageImage(mtWarning, 32, Panel);
  auto* Label = new QLabel(LangStr(TextDifferenceNote), Panel);
  Label->setWordWrap(true);
  auto* PanelRow = new QHBoxLayout(Panel);
  PanelRow->addWidget(FImageWarning, 0, Qt::AlignTop);
  PanelRow->addWidget(Label, 1);
  auto* ButtonClose = new QPushButton(LangStr(TextCloseButton), this);
  ButtonClose->setDefault(true);
  // Closing accepts the dialog; Execute ignores the result.
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* ButtonRow = new QHBoxLayout;
  ButtonRow->addStretch();
  ButtonRow->addWidget(ButtonClose);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(Panel, 1);
  Main->addWidget(Bevel(this));
  Main->addLayout(ButtonRow);
  RegisterNightScreenImage(NightScreen(), FImageWarning, true);
  // The wrapped note decides the height for the width.
  constexpr int Width = 380;
  // The height is whichever is larger, the size hint or the layout's height at 380 pixels wide, so
  // the wrapped note is not cut off.
  resize(Width, std::max(sizeHint().height(), Main->totalHeightForWidth(Width)));
}

TFormWaypointDifference::~TFormWaypointDifference() { UnregisterNightScreenImage(NightScreen(), FImageWarning); }

void TFormWaypointDifference::Execute() {
  TFormWaypointDifference Form;
  Form.exec();
}
