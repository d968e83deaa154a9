/*
 * Builds and drives a panel with two halves: one shows and edits the selected waypoint, the other
 * sets how new waypoints are made (group, type, name prefix) and adds them. Edits go straight to
 * the waypoint objects of the manager taken from the environment. Hosts hear of them through the
 * OnChange, OnSelect and OnCentre hooks, and all editing passes through EditWaypoints, which
 * defaults to the waypoint edit form. A listener on the manager keeps the group list and the
 * selection in step with changes made elsewhere; the destructor removes it. The chosen group, type
 * and prefix live in the application registry: they are read on construction and again when the
 * user database arrives, the prefix is written on every change, and group and type are written on
 * destruction.
 */
#include "FrameWaypoints.h"

#include "FrmWaypointEdit.h"
#include "FrmWaypointEditType.h"
#include "WaypointGroupRows.h"
#include "WaypointTypeTools.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace {

// Each table holds one text per language for LangStr to pick from.
constexpr TLanguageStrings TextCurrent = {"Selected waypoint",      "Geselecteerde waypoint", "Ausgewählter Wegpunkt",
                                          "Waypoint sélectionné",   "Waypoint seleccionado",  "Waypoint selezionato",
                                          "Valgt waypoint",         "Vald waypoint"};
constexpr TLanguageStrings TextLatitude = {"Latitude", "Breedte",  "Breite",     "Latitude",
                                           "Latitud",  "Latitudine", "Bredde",   "Latitud"};
constexpr TLanguageStrings TextLongitude = {"Longitude", "Lengte",      "Länge",      "Longitude",
                                            "Longitud",  "Longitudine", "Længde",     "Longitud"};
constexpr TLanguageStrings TextType = {"Type", "Type", "Typ", "Type", "Tipo", "Tipo", "Type", "Typ"};
constexpr TLanguageStrings TextDeleteButton = {"Delete...",   "Verwijderen...", "Löschen...", "Supprimer...",
                                               "Eliminar...", "Elimina...",     "Slet...",    "Ta bort..."};
constexpr TLanguageStrings TextSearch = {"Search", "Zoeken", "Suchen", "Rechercher", "Buscar", "Cerca", "Søg", "Sök"};
constexpr TLanguageStrings TextSelect = {"Select...",     "Kiezen...",   "Auswählen...", "Choisir...",
                                         "Seleccionar...", "Scegli...",  "Vælg...",      "Välj..."};
constexpr TLanguageStrings TextNew = {"New waypoint",   "Nieuwe waypoint", "Neuer Wegpunkt", "Nouveau waypoint",
                                      "Nuevo waypoint", "Nuovo waypoint",  "Nyt waypoint",   "Ny waypoint"};
constexpr TLanguageStrings TextNewGroup = {"Add in group",       "Toevoegen in groep", "In Gruppe einfügen",
                                           "Ajouter au groupe",  "Añadir al grupo",    "Aggiungi al gruppo",
                                           "Tilføj i gruppe",    "Lägg till i grupp"};
constexpr TLanguageStrings TextNewType = {"Add as type",       "Toevoegen als type", "Als Typ einfügen",
                                          "Ajouter comme type", "Añadir como tipo",  "Aggiungi come tipo",
                                          "Tilføj som type",   "Lägg till som typ"};
constexpr TLanguageStrings TextPrefix = {"Prefix",  "Voorvoegsel", "Präfix",   "Préfixe",
                                         "Prefijo", "Prefisso",    "Præfiks",  "Prefix"};
constexpr TLanguageStrings TextSpace = {"Insert space",       "Spatie invoegen",  "Leerzeichen einfügen",
                                        "Insérer une espace", "Insertar espacio", "Inserisci spazio",
                                        "Indsæt mellemrum",   "Infoga mellanslag"};
constexpr TLanguageStrings TextNewAdd = {"New waypoint...",   "Nieuwe waypoint...", "Neuer Wegpunkt...",
                                         "Nouveau waypoint...", "Nuevo waypoint...", "Nuovo waypoint...",
                                         "Nyt waypoint...",   "Ny waypoint..."};
constexpr TLanguageStrings TextDefaultType = {"Default type",  "Standaardtype", "Standardtyp",  "Type par défaut",
                                              "Tipo predeterminado", "Tipo predefinito", "Standardtype", "Standardtyp"};
constexpr TLanguageStrings TextDeleteQuestion = {
    "Are you sure you want to delete the selected waypoint ?",
    "Weet u zeker dat u de geselecteerde waypoint wilt verwijderen ?",
    "Möchten Sie den ausgewählten Wegpunkt wirklich löschen ?",
    "Voulez-vous vraiment supprimer le waypoint sélectionné ?",
    "¿Seguro que desea eliminar el waypoint seleccionado ?", "Eliminare davvero il waypoint selezionato ?",
    "Er du sikker på, at du vil slette det valgte waypoint ?", "Vill du verkligen ta bort den valda waypointen ?"};
constexpr TLanguageStrings TextHiddenGroup = {
    "You have selected a waypoint group that is not visible.",
    "U hebt een waypointgroep gekozen die niet zichtbaar is.",
    "Sie haben eine Wegpunktgruppe gewählt, die nicht sichtbar ist.",
    "Vous avez choisi un groupe de waypoints qui n'est pas visible.",
    "Ha elegido un grupo de waypoints que no es visible.",
    "È stato scelto un gruppo di waypoint non visibile.",
    "Du har valgt en waypointgruppe, som ikke er synlig.",
    "Du har valt en waypointgrupp som inte är synlig."};
constexpr TLanguageStrings TextMadeVisible = {
    "This waypoint group shall be made visible.", "Deze waypointgroep wordt zichtbaar gemaakt.",
    "Diese Wegpunktgruppe wird sichtbar gemacht.", "Ce groupe de waypoints va être rendu visible.",
    "Este grupo de waypoints se hará visible.",    "Questo gruppo di waypoint verrà reso visibile.",
    "Denne waypointgruppe bliver gjort synlig.",   "Denna waypointgrupp kommer att göras synlig."};
// The three parts of the question ButtonNewAddClick asks when a kept waypoint has a coordinate of
// exactly zero, joined with BlockBreak.
constexpr TLanguageStrings TextZero1 = {
    "Either the latitude or longitude value of the new waypoint is exactly 0.",
    "De breedte of de lengte van de nieuwe waypoint is precies 0.",
    "Breite oder Länge des neuen Wegpunkts ist genau 0.",
    "La latitude ou la longitude du nouveau waypoint vaut exactement 0.",
    "La latitud o la longitud del nuevo waypoint es exactamente 0.",
    "La latitudine o la longitudine del nuovo waypoint è esattamente 0.",
    "Enten bredden eller længden af det nye waypoint er præcis 0.",
    "Antingen latituden eller longituden för den nya waypointen är exakt 0."};
constexpr TLanguageStrings TextZero2 = {"Are you sure you want to add this waypoint?",
                                        "Weet u zeker dat u deze waypoint wilt toevoegen?",
                                        "Möchten Sie diesen Wegpunkt wirklich hinzufügen?",
                                        "Voulez-vous vraiment ajouter ce waypoint ?",
                                        "¿Seguro que desea añadir este waypoint?",
                                        "Aggiungere davvero questo waypoint?",
                                        "Er du sikker på, at du vil tilføje dette waypoint?",
                                        "Vill du verkligen lägga till denna waypoint?"};
constexpr TLanguageStrings TextZero3 = {
    "By choosing 'Cancel' you can change the latitude or longitude value.",
    "Met 'Annuleren' kunt u de breedte of de lengte aanpassen.",
    "Mit 'Abbrechen' können Sie Breite oder Länge ändern.",
    "En choisissant 'Annuler', vous pouvez modifier la latitude ou la longitude.",
    "Eligiendo 'Cancelar' puede cambiar la latitud o la longitud.",
    "Scegliendo 'Annulla' è possibile modificare la latitudine o la longitudine.",
    "Ved at vælge 'Annuller' kan du ændre bredden eller længden.",
    "Genom att välja 'Avbryt' kan du ändra latituden eller longituden."};

// Registry place of the panel's remembered choices: the values NewGroup, NewType and Prefix sit
// under SettingsKey.
constexpr int SettingsRoot = 1;
const QString SettingsKey = QStringLiteral("Desktop\\FloatWindowWaypoints");
// Blank line between paragraphs of a message box text.
const QString BlockBreak = QStringLiteral("\r\n\r\n");
// Side of the square type icon boxes, which never grow or shrink.
constexpr int TypeBoxSize = 32;

// The icon of a type at half size over a light grey and white checkerboard.
class TTypeIconBox final : public THandlerBoundary<QWidget> {
 public:
  // Source is asked for the type on every paint, so a plain update() is enough to follow a new
  // selection; a null type is passed on as a null icon.
  TTypeIconBox(QWidget* Parent, std::function<const IWaypointType*()> Source)
      : THandlerBoundary(Parent), FSource(std::move(Source)) {
    setFixedSize(TypeBoxSize, TypeBoxSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    const IWaypointType* Type = FSource();
    DrawPictureShown(Type ? Type->GetIcon() : nullptr, Painter, rect(), 0.5, 3);
  }

 private:
  std::function<const IWaypointType*()> FSource;
};

// Drops trailing whitespace only; e.g. "WP  " becomes "WP", while leading spaces stay.
QString TrimRight(const QString& Text) {
  qsizetype End = Text.size();
  while (End > 0 && Text.at(End - 1).isSpace()) --End;
  return Text.left(End);
}

QLabel* BoldLabel(QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  QFont Bold = Label->font();
  Bold.setBold(true);
  Label->setFont(Bold);
  return Label;
}

}  // namespace

TFrameWaypoints::TFrameWaypoints(QWidget* Panel, THarvex4NavEnv* Env)
    : TFrameScaled(Panel), FEnv(Env), FManager(Env->WaypointManager.get()) {
  // Group and type start at the manager's defaults, so LoadSettings, which keeps them when the
  // registry holds nothing usable, always starts from a known pair.
  FNewGroup = FManager->GetDefaultGroup()->GetGUID();
  FNewType = FManager->GetDefaultType()->GetGUID();
  // Both editing the current waypoint and adding a new one go through this hook.
  EditWaypoints = [this](IWaypointList* Waypoints) { return TFormWaypointEdit::Execute(Waypoints, FEnv); };

  FLabelCurrent = BoldLabel(this);
  FLabelCurrentName = new QLabel(this);
  FLabelCurrentLatitude = new QLabel(this);
  FLabelCurrentLongitude = new QLabel(this);
  FLabelCurrentType = new QLabel(this);
  FEditCurrentName = new QLineEdit(this);
  FEditLatitude = new TGeoEdit(this);
  FEditLatitude->SetGeoEditType(getLat);
  FEditLongitude = new TGeoEdit(this);
  FEditLongitude->SetGeoEditType(getLong);
  // Shows the manager's type with the current waypoint's type GUID, falling back to the default
  // type when that GUID is unknown; with no waypoint or no type, nothing.
  FPaintBoxCurrent = new TTypeIconBox(this, [this]() -> const IWaypointType* {
    if (!FCurrent || !FCurrent->GetType()) return nullptr;
    IWaypointType* Type = FindType(FCurrent->GetType()->GetGUID());
    return Type ? Type : FManager->GetDefaultType();
  });
  FLabelCurrentTypeValue = new QLabel(this);
  FLabelCurrentTypeValue->setTextFormat(Qt::PlainText);
  FButtonCurrentType = new QPushButton(this);
  FButtonCurrentEdit = new QPushButton(this);
  FButtonCurrentDelete = new QPushButton(this);
  FButtonCurrentSearch = new QPushButton(this);
  auto* ShapeLine01 = new QFrame(this);
  ShapeLine01->setFrameShape(QFrame::HLine);
  ShapeLine01->setFrameShadow(QFrame::Sunken);
  FLabelNew = BoldLabel(this);
  FLabelNewGroup = new QLabel(this);
  FLabelNewType = new QLabel(this);
  FLabelPrefix = new QLabel(this);
  FComboBoxNewGroup = new QComboBox(this);
  FComboBoxNewGroup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FComboBoxNewGroup->setMinimumContentsLength(10);
  // The remembered new type, or the default type once that GUID is no longer known.
  FPaintBoxNew = new TTypeIconBox(this, [this]() -> const IWaypointType* {
    IWaypointType* Type = FindType(FNewType);
    return Type ? Type : FManager->GetDefaultType();
  });
  FLabelNewTypeValue = new QLabel(this);
  FLabelNewTypeValue->setTextFormat(Qt::PlainText);
  FButtonNewType = new QPushButton(this);
  FEditPrefix = new QLineEdit(this);
  FCheckBoxSpace = new QCheckBox(this);
  FButtonNewAdd = new QPushButton(this);
  FLabelCurrentName->setBuddy(FEditCurrentName);
  FLabelCurrentLatitude->setBuddy(FEditLatitude);
  FLabelCurrentLongitude->setBuddy(FEditLongitude);
  FLabelNewGroup->setBuddy(FComboBoxNewGroup);
  FLabelPrefix->setBuddy(FEditPrefix);

  // Icon box, then the type name taking the spare width, then the select button.
  const auto TypeRow = [](QWidget* Box, QLabel* Value, QPushButton* Button) {
    auto* Row = new QHBoxLayout;
    Row->addWidget(Box);
    Row->addWidget(Value, 1);
    Row->addWidget(Button);
    return Row;
  };
  auto* Grid = new QGridLayout(this);
  int Line = 0;
  Grid->addWidget(FLabelCurrent, Line++, 0, 1, 2);
  Grid->addWidget(FLabelCurrentName, Line, 0);
  Grid->addWidget(FEditCurrentName, Line++, 1);
  Grid->addWidget(FLabelCurrentLatitude, Line, 0);
  Grid->addWidget(FEditLatitude, Line++, 1);
  Grid->addWidget(FLabelCurrentLongitude, Line, 0);
  Grid->addWidget(FEditLongitude, Line++, 1);
  Grid->addWidget(FLabelCurrentType, Line, 0);
  Grid->addLayout(TypeRow(FPaintBoxCurrent, FLabelCurrentTypeValue, FButtonCurrentType), Line++, 1);
  auto* CurrentButtons = new QHBoxLayout;
  CurrentButtons->addStretch();
  for (QPushButton* B : {FButtonCurrentEdit, FButtonCurrentDelete, FButtonCurrentSearch}) CurrentButtons->addWidget(B);
  Grid->addLayout(CurrentButtons, Line++, 0, 1, 2);
  Grid->addWidget(ShapeLine01, Line++, 0, 1, 2);
  Grid->addWidget(FLabelNew, Line++, 0, 1, 2);
  Grid->addWidget(FLabelNewGroup, Line, 0);
  Grid->addWidget(FComboBoxNewGroup, Line++, 1);
  Grid->addWidget(FLabelNewType, Line, 0);
  Grid->addLayout(TypeRow(FPaintBoxNew, FLabelNewTypeValue, FButtonNewType), Line++, 1);
  Grid->addWidget(FLabelPrefix, Line, 0);
  Grid->addWidget(FEditPrefix, Line++, 1);
  Grid->addWidget(FCheckBoxSpace, Line++, 1);
  auto* NewButtons = new QHBoxLayout;
  NewButtons->addStretch();
  NewButtons->addWidget(FButtonNewAdd);
  Grid->addLayout(NewButtons, Line++, 0, 1, 2);
  // An empty stretching row below the last one takes spare height, so the controls stay packed at
  // the top.
  Grid->setRowStretch(Line, 1);
  Grid->setColumnStretch(1, 1);

  connect(FEditCurrentName, &QLineEdit::textEdited, this, &TFrameWaypoints::EditCurrentNameChange);
  connect(FEditCurrentName, &QLineEdit::editingFinished, this, &TFrameWaypoints::EditCurrentNameExit);
  // TGeoEdit reports leaving through OnExit; the flag tells which coordinate to write.
  FEditLatitude->OnExit = [this] { EditPositionExit(true); };
  FEditLongitude->OnExit = [this] { EditPositionExit(false); };
  connect(FButtonCurrentType, &QPushButton::clicked, this, &TFrameWaypoints::ButtonCurrentTypeClick);
  connect(FButtonCurrentEdit, &QPushButton::clicked, this, &TFrameWaypoints::ButtonCurrentEditClick);
  connect(FButtonCurrentDelete, &QPushButton::clicked, this, &TFrameWaypoints::ButtonCurrentDeleteClick);
  connect(FButtonCurrentSearch, &QPushButton::clicked, this, [this] {
    if (FCurrent && OnCentre) OnCentre(FCurrent);
  });
  connect(FComboBoxNewGroup, &QComboBox::activated, this, &TFrameWaypoints::ComboBoxNewGroupSelect);
  connect(FButtonNewType, &QPushButton::clicked, this, &TFrameWaypoints::ButtonNewTypeClick);
  // The prefix is applied on every keystroke and every toggle of the space box, and each time it
  // is written to the registry.
  connect(FEditPrefix, &QLineEdit::textEdited, this, &TFrameWaypoints::ApplyPrefix);
  connect(FCheckBoxSpace, &QCheckBox::clicked, this, &TFrameWaypoints::ApplyPrefix);
  connect(FButtonNewAdd, &QPushButton::clicked, this, &TFrameWaypoints::ButtonNewAddClick);
  // Registered with this frame as data; WaypointChanged casts it back, so the destructor has to
  // remove it.
  FManager->AddListener(&TFrameWaypoints::WaypointChanged, this);

  // Order matters: LoadSettings may replace the defaults chosen above before the combo and type
  // labels are built from them, and SetLanguageTexts finds the combo still empty and leaves its
  // first item to FillGroupCombo.
  LoadSettings();
  ApplyPositionFormat();
  SetLanguageTexts();
  FillGroupCombo();
  ValidateNewType();
  RefreshCurrent();
}

TFrameWaypoints::~TFrameWaypoints() {
  // The listener goes first, so no change notice reaches the frame while it is being torn down.
  FManager->RemoveListener(&TFrameWaypoints::WaypointChanged, this);
  // A setting that cannot be kept costs only the remembered choice; a closing window has no one
  // to tell.
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), SettingsRoot, SettingsKey, QStringLiteral("NewGroup"), GUIDToStr(FNewGroup), Error);
  // Reset so the second write does not start with the first one's error.
  Error = nullptr;
  AppRegWriteString(GetAppReg(), SettingsRoot, SettingsKey, QStringLiteral("NewType"), GUIDToStr(FNewType), Error);
}

void TFrameWaypoints::WaypointChanged(void* Data, const TWaypointChange& Change) {
  // Data is the frame passed to AddListener.
  auto* Self = static_cast<TFrameWaypoints*>(Data);
  using K = TWaypointChangeKind;
  // The groups offered for new waypoints follow every change of the groups.
  const bool GroupItem = Change.Item && Change.Item->GetItemKind() == TWaypointItemKind::Group &&
                         (Change.Kind == K::ItemAdded || Change.Kind == K::ItemChanged || Change.Kind == K::ItemDeleted);
  if (GroupItem || Change.Kind == K::DatabaseChanged || Change.Kind == K::DatabaseAdded ||
      Change.Kind == K::DatabaseRemoved)
    Self->FillGroupCombo();
  // The rest concerns only the selected waypoint.
  if (!Self->FCurrent) return;
  // A waypoint deleted with a change of many stays readable (dead) while its database lives.
  const bool Gone = (Change.Kind == K::ItemDeleted && Change.Item == Self->FCurrent) ||
                    (Change.Kind == K::DatabaseRemoved && Change.Database == Self->FCurrentDatabase) ||
                    (Change.Kind == K::DatabaseChanged && Change.Database == Self->FCurrentDatabase &&
                     Self->FCurrent->IsDeleted());
  // Any DatabaseChanged refreshes the panel, not only one for the current waypoint's database;
  // e.g. a change in another database still rereads name, position and type.
  if (Gone)
    Self->SetCurrentWaypoint(nullptr);
  else if ((Change.Kind == K::ItemChanged && Change.Item == Self->FCurrent) || Change.Kind == K::DatabaseChanged)
    Self->RefreshCurrent();
}

// Falls back to the default group when the remembered GUID is no longer among the manager's
// groups, e.g. for a group deleted since it was chosen.
IWaypointGroup* TFrameWaypoints::GetNewGroup() const {
  const int32_t Index = FManager->FindGroupByGUID(FNewGroup);
  return Index >= 0 ? FManager->GetGroup(Index) : FManager->GetDefaultGroup();
}

// Null when the manager knows no type with this GUID; callers choose their own fallback.
IWaypointType* TFrameWaypoints::FindType(const TGUID& Guid) const {
  const int32_t Index = FManager->FindTypeByGUID(Guid);
  return Index >= 0 ? FManager->GetType(Index) : nullptr;
}

IWaypointType* TFrameWaypoints::GetNewType() const {
  IWaypointType* Type = FindType(FNewType);
  return Type ? Type : FManager->GetDefaultType();
}

// Each stored GUID is taken only if it parses and names a group or type the manager has now;
// otherwise the current value stays, and that value is also the read default.
void TFrameWaypoints::LoadSettings() {
  IAppRegistry* Reg = GetAppReg();
  TGUID Guid;
  if (TryStrToGUID(AppRegReadStringDef(Reg, SettingsRoot, SettingsKey, QStringLiteral("NewGroup"), GUIDToStr(FNewGroup)),
                   Guid) &&
      FManager->FindGroupByGUID(Guid) >= 0)
    FNewGroup = Guid;
  if (TryStrToGUID(AppRegReadStringDef(Reg, SettingsRoot, SettingsKey, QStringLiteral("NewType"), GUIDToStr(FNewType)),
                   Guid) &&
      FindType(Guid))
    FNewType = Guid;
  // A trailing space in the stored prefix is shown by the checkbox and the rest by the edit; e.g.
  // "WP " gives "WP" with the box ticked.
  const QString Prefix =
      AppRegReadStringDef(Reg, SettingsRoot, SettingsKey, QStringLiteral("Prefix"), GetWaypointNamePrefixStr());
  FCheckBoxSpace->setChecked(Prefix.endsWith(QLatin1Char(' ')));
  FEditPrefix->setText(TrimRight(Prefix));
  // Applies the loaded prefix at once and writes it back, so it is in force before any edit.
  ApplyPrefix();
}

void TFrameWaypoints::ApplyPrefix() {
  // The prefix is the trimmed edit text plus one space if the box is ticked; e.g. "WP  " typed
  // with the box clear gives "WP".
  QString Prefix = TrimRight(FEditPrefix->text());
  if (FCheckBoxSpace->isChecked()) Prefix += QLatin1Char(' ');
  SetWaypointNamePrefixStr(Prefix);
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), SettingsRoot, SettingsKey, QStringLiteral("Prefix"), GetWaypointNamePrefixStr(), Error);
  // Errors from the registry write are raised only after the prefix is already in force.
  RaiseKvError(Error);
}

void TFrameWaypoints::SetLanguageTexts() {
  const QString Colon = QStringLiteral(":");
  FLabelCurrent->setText(LangStr(TextCurrent));
  FLabelCurrentName->setText(LangStr(WaypointGroupTexts::Name) + Colon);
  FLabelCurrentLatitude->setText(LangStr(TextLatitude) + Colon);
  FLabelCurrentLongitude->setText(LangStr(TextLongitude) + Colon);
  FLabelCurrentType->setText(LangStr(TextType) + Colon);
  FButtonCurrentEdit->setText(LangStr(WaypointTypeTexts::Edit));
  FButtonCurrentDelete->setText(LangStr(TextDeleteButton));
  FButtonCurrentSearch->setText(LangStr(TextSearch));
  FButtonCurrentType->setText(LangStr(TextSelect));
  FButtonNewType->setText(LangStr(TextSelect));
  FLabelNew->setText(LangStr(TextNew));
  FLabelNewGroup->setText(LangStr(TextNewGroup) + Colon);
  FLabelNewType->setText(LangStr(TextNewType) + Colon);
  FLabelPrefix->setText(LangStr(TextPrefix) + Colon);
  FCheckBoxSpace->setText(LangStr(TextSpace));
  FButtonNewAdd->setText(LangStr(TextNewAdd));
  FEditLatitude->SetLanguageTexts();
  FEditLongitude->SetLanguageTexts();
  // Item 0 is always the Ungrouped entry made by FillGroupCombo, so it is renamed in place and the
  // selection is kept.
  if (FComboBoxNewGroup->count() > 0) FComboBoxNewGroup->setItemText(0, LangStr(WaypointGroupTexts::Ungrouped));
  // The default type's label is a language text too.
  RefreshTypes();
}

void TFrameWaypoints::ApplyPositionFormat() {
  FEditLatitude->SetAngleFormat(FEnv->PositionFormat);
  FEditLongitude->SetAngleFormat(FEnv->PositionFormat);
}

void TFrameWaypoints::SetCurrentWaypoint(IWaypoint* Waypoint) {
  FCurrent = Waypoint;
  // The database is remembered with the waypoint, so a DatabaseRemoved notice can be matched
  // without asking the waypoint.
  FCurrentDatabase = Waypoint ? Waypoint->GetDatabase() : nullptr;
  RefreshCurrent();
}

void TFrameWaypoints::ClearCurrentIf(const IWaypoint* Waypoint) {
  // Lets a host drop the selection when the waypoint it removes is the one shown; null matches
  // nothing.
  if (Waypoint && Waypoint == FCurrent) SetCurrentWaypoint(nullptr);
}

void TFrameWaypoints::RefreshCurrent() {
  const bool Has = FCurrent != nullptr;
  // A read-only waypoint (an almanac's) is shown, found and no more.
  const bool Changeable = Has && !FCurrent->IsReadOnly();
  // Labels and Search need only a waypoint; the editing controls need a changeable one.
  for (QWidget* W : std::initializer_list<QWidget*>{FLabelCurrentName, FLabelCurrentLatitude, FLabelCurrentLongitude,
                                                    FLabelCurrentType, FLabelCurrentTypeValue, FButtonCurrentSearch})
    W->setEnabled(Has);
  for (QWidget* W : std::initializer_list<QWidget*>{FEditCurrentName, FEditLatitude, FEditLongitude, FButtonCurrentType,
                                                    FButtonCurrentEdit, FButtonCurrentDelete})
    W->setEnabled(Changeable);
  // FRefreshing makes the name handlers ignore this setText. Comparing first leaves an edit that
  // already shows the name, and its cursor, untouched.
  FRefreshing = true;
  const QString Name = Has ? GetWaypointItemName(FCurrent) : QString();
  if (FEditCurrentName->text() != Name) FEditCurrentName->setText(Name);
  FRefreshing = false;
  RefreshPosition();
  RefreshTypes();
}

void TFrameWaypoints::RefreshPosition() {
  // With no waypoint both edits show 0.
  FEditLatitude->SetValue(FCurrent ? FCurrent->GetLatitude() : 0);
  FEditLongitude->SetValue(FCurrent ? FCurrent->GetLongitude() : 0);
  update();
}

void TFrameWaypoints::ShowType(const TGUID& Guid, QLabel* Label) const {
  // The default type has no name of its own.
  const IWaypointType* Type = FindType(Guid);
  // An unknown GUID or an empty name also gives the default type text.
  const QString Name = Type && !Type->IsDefault() ? GetWaypointItemName(Type) : QString();
  Label->setText(Name.isEmpty() ? LangStr(TextDefaultType) : Name);
}

void TFrameWaypoints::RefreshTypes() {
  // "<...>" marks either no waypoint or a waypoint without a type.
  if (FCurrent && FCurrent->GetType())
    ShowType(FCurrent->GetType()->GetGUID(), FLabelCurrentTypeValue);
  else
    FLabelCurrentTypeValue->setText(QStringLiteral("<...>"));
  ShowType(FNewType, FLabelNewTypeValue);
  FPaintBoxCurrent->update();
  FPaintBoxNew->update();
}

// Each keystroke writes the name, so the waypoint follows the edit as it is typed.
void TFrameWaypoints::EditCurrentNameChange(const QString& Text) {
  // An empty name is no name: the waypoint keeps its own until the edit is left.
  if (FRefreshing || !FCurrent || Text.trimmed().isEmpty()) return;
  IKvError* Error = nullptr;
  SetWaypointItemName(FCurrent, Text, Error);
  if (Error) {
    // The edit shows what is stored, not what was refused.
    FRefreshing = true;
    FEditCurrentName->setText(GetWaypointItemName(FCurrent));
    FRefreshing = false;
    RaiseKvError(Error);
  }
  // OnChange is called even when the name was refused.
  if (OnChange) OnChange();
}

// Acts only when the edit is left blank: it restores the stored name and refuses the entry.
// FRefreshing stays set throughout, so a handler call during the refusal returns early.
void TFrameWaypoints::EditCurrentNameExit() {
  if (FRefreshing || !FCurrent || !FEditCurrentName->text().trimmed().isEmpty()) return;
  FRefreshing = true;
  FEditCurrentName->setText(GetWaypointItemName(FCurrent));
  RefuseEntry(FEditCurrentName, EntryNameMissingMessage());
  FRefreshing = false;
}

// Writes the coordinate only when it differs exactly from the stored one. On error the edit is put
// back to the old value, and OnChange is called either way.
void TFrameWaypoints::EditPositionExit(bool Latitude) {
  if (!FCurrent || FCurrent->IsReadOnly()) return;
  TGeoEdit* Edit = Latitude ? FEditLatitude : FEditLongitude;
  const double Old = Latitude ? FCurrent->GetLatitude() : FCurrent->GetLongitude();
  if (Edit->Value() == Old) return;
  IKvError* Error = nullptr;
  if (Latitude)
    FCurrent->SetLatitude(Edit->Value(), Error);
  else
    FCurrent->SetLongitude(Edit->Value(), Error);
  if (Error) {
    Edit->SetValue(Old);
    RaiseKvError(Error);
  }
  if (OnChange) OnChange();
}

// The dialog starts from the manager's own type with the current waypoint's type GUID. No type or
// an unknown GUID opens nothing, but OnChange is still called.
void TFrameWaypoints::ButtonCurrentTypeClick() {
  if (FCurrent && FCurrent->GetType()) {
    if (IWaypointType* Type = FindType(FCurrent->GetType()->GetGUID());
        Type && TFormWaypointEditType::Execute(Type, FEnv->UserDatabase)) {
      IKvError* Error = nullptr;
      FCurrent->SetType(Type, Error);
      RaiseKvError(Error);
      RefreshTypes();
    }
  }
  if (OnChange) OnChange();
}

void TFrameWaypoints::ButtonNewTypeClick() {
  // FNewType is taken from Type once the dialog is accepted; a cancelled dialog changes nothing
  // but still calls OnChange.
  if (IWaypointType* Type = FindType(FNewType); Type && TFormWaypointEditType::Execute(Type, FEnv->UserDatabase)) {
    FNewType = Type->GetGUID();
    RefreshTypes();
  }
  if (OnChange) OnChange();
}

// The edit hook takes a list, so the waypoint is wrapped in a one-item list; a cancelled edit
// returns before anything is refreshed or announced.
void TFrameWaypoints::ButtonCurrentEditClick() {
  if (!FCurrent) return;
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  Waypoints->Add(FCurrent);
  if (!EditWaypoints(Waypoints.get())) return;
  RefreshCurrent();
  if (OnSelect) OnSelect();
  FEnv->DataChanged();
}

void TFrameWaypoints::ButtonCurrentDeleteClick() {
  // Read-only waypoints are refused here as well as by the disabled button.
  if (!FCurrent || FCurrent->IsReadOnly()) return;
  if (MessageDlg(LangStr(TextDeleteQuestion), mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
  IKvError* Error = nullptr;
  FCurrent->Delete(Error);
  RaiseKvError(Error);
  SetCurrentWaypoint(nullptr);  // the engine's notice has done it already; said for clarity
  if (OnSelect) OnSelect();
}

// Lists the changeable named groups sorted by name, with the default group first under the
// Ungrouped label; each item carries its GUID as text.
void TFrameWaypoints::FillGroupCombo() {
  struct TEntry {
    QString Name;
    TGUID Guid;
  };
  std::vector<TEntry> Groups;
  for (int32_t I = 0; I < FManager->GetGroupCount(); ++I) {
    const IWaypointGroup* Group = FManager->GetGroup(I);
    if (!Group->IsUngrouped() && !Group->IsReadOnly()) Groups.push_back({GetWaypointItemName(Group), Group->GetGUID()});
  }
  // The stable sort keeps manager order among equal names; localeAwareCompare orders by the user's
  // locale.
  std::stable_sort(Groups.begin(), Groups.end(),
                   [](const TEntry& A, const TEntry& B) { return A.Name.localeAwareCompare(B.Name) < 0; });
  Groups.insert(Groups.begin(), {LangStr(WaypointGroupTexts::Ungrouped), FManager->GetDefaultGroup()->GetGUID()});
  FComboBoxNewGroup->clear();
  // If FNewGroup is not listed, e.g. a read-only or removed group, the first item is shown while
  // FNewGroup itself is left as is.
  int Chosen = 0;
  for (const TEntry& E : Groups) {
    if (E.Guid == FNewGroup) Chosen = FComboBoxNewGroup->count();
    FComboBoxNewGroup->addItem(E.Name, GUIDToStr(E.Guid));
  }
  FComboBoxNewGroup->setCurrentIndex(Chosen);
}

// Runs only on a user's choice, as activated is not emitted by setCurrentIndex.
void TFrameWaypoints::ComboBoxNewGroupSelect(int Index) {
  TGUID Guid;
  if (!TryStrToGUID(FComboBoxNewGroup->itemData(Index).toString(), Guid)) return;
  // The choice is kept before the lookup; a GUID the manager no longer has changes nothing else.
  FNewGroup = Guid;
  const int32_t Found = FManager->FindGroupByGUID(Guid);
  if (Found < 0) return;
  IWaypointGroup* Group = FManager->GetGroup(Found);
  // A group hidden for ViewerMask is announced and added to GroupList once, and hosts are told
  // through OnSelect.
  if (Group->IsVisible(ViewerMask)) return;
  MessageDlg(LangStr(TextHiddenGroup) + BlockBreak + LangStr(TextMadeVisible), mtInformation, {mbOK}, 0);
  if (GroupList && !GroupList->Find(Group)) GroupList->Add(Group);
  if (OnSelect) OnSelect();
}

// Repeats the constructor's loading, so stored group and type GUIDs refused before the user
// database arrived can be accepted now.
void TFrameWaypoints::UserDatabaseArrived() {
  LoadSettings();
  FillGroupCombo();
  ValidateNewType();
  RefreshCurrent();
}

void TFrameWaypoints::ValidateNewType() {
  // Falls back to the default type when the remembered one is gone.
  if (!FindType(FNewType)) FNewType = FManager->GetDefaultType()->GetGUID();
  RefreshTypes();
}

void TFrameWaypoints::ButtonNewAddClick() {
  // Without the user database (it could not be opened: the program is ending) nothing is added.
  IWaypointDatabase* Database = FEnv->WaitForUserDatabase();
  if (!Database) return;
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  IKvError* Error = nullptr;
  // The waypoint is created in the user database at a default position with the new type before
  // the editor opens; it joins a group only once it is kept.
  IWaypoint* Waypoint = Database->AddWaypoint(TWaypointPosition{}, GetNewType(), Error);
  RaiseKvError(Error);
  Waypoints->Add(Waypoint);
  // Shares Error with the code above; used on every way out that does not keep the waypoint.
  const auto Discard = [&] {
    Waypoint->Delete(Error);
    RaiseKvError(Error);
  };
  try {
    bool Keep = EditWaypoints(Waypoints.get());
    // A zero in either coordinate asks again: Yes keeps, No discards, Cancel reopens the editor,
    // whose own cancel then discards. E.g. latitude 52.1 with longitude 0 asks; 52.1 with 4.3 does
    // not.
    while (Keep && (Waypoint->GetLatitude() == 0 || Waypoint->GetLongitude() == 0)) {
      const int Answer = MessageDlg(LangStr(TextZero1) + BlockBreak + LangStr(TextZero2) + BlockBreak + LangStr(TextZero3),
                                    mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
      if (Answer == mrYes) break;
      Keep = Answer != mrNo && EditWaypoints(Waypoints.get());
    }
    if (!Keep) {
      Discard();
      return;
    }
  } catch (...) {
    // Whatever went wrong, no half-made waypoint is left behind.
    Discard();
    // The exception is passed on after the cleanup.
    throw;
  }
  // The group is resolved only now, so a group deleted while the editor was open yields the
  // default group.
  GetNewGroup()->AddWaypoint(Waypoint, Error);
  RaiseKvError(Error);
  SetCurrentWaypoint(Waypoint);
  if (OnSelect) OnSelect();
  FEnv->DataChanged();
}
