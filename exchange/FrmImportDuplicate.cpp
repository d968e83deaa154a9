#include "FrmImportDuplicate.h"

#include "DuplicateListModel.h"
#include "ImportTexts.h"

#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The kinds in the order of TDuplicateKind: the noun, its plural, and whether the item lives in
// the user database (profiles do not).
struct TNouns {
  TLanguageStrings One, Many;
  bool InUserDatabase;
};

constexpr TNouns Nouns[] = {
    {{"waypoint group", "waypointgroep", "Wegpunktgruppe", "groupe de waypoints", "grupo de waypoints",
      "gruppo di waypoint", "waypointgruppe", "waypointgrupp"},
     {"waypoint groups", "waypointgroepen", "Wegpunktgruppen", "groupes de waypoints", "grupos de waypoints",
      "gruppi di waypoint", "waypointgrupper", "waypointgrupper"},
     true},
    {{"route", "route", "Route", "route", "ruta", "rotta", "rute", "rutt"},
     {"routes", "routes", "Routen", "routes", "rutas", "rotte", "ruter", "rutter"},
     true},
    {{"track", "track", "Track", "trace", "traza", "traccia", "spor", "spår"},
     {"tracks", "tracks", "Tracks", "traces", "trazas", "tracce", "spor", "spår"},
     true},
    {{"waypoint type", "waypointtype", "Wegpunkttyp", "type de waypoint", "tipo de waypoint", "tipo di waypoint",
      "waypointtype", "waypointtyp"},
     {"waypoint types", "waypointtypen", "Wegpunkttypen", "types de waypoint", "tipos de waypoint",
      "tipi di waypoint", "waypointtyper", "waypointtyper"},
     true},
    {{"waypoint", "waypoint", "Wegpunkt", "waypoint", "waypoint", "waypoint", "waypoint", "waypoint"},
     {"waypoints", "waypoints", "Wegpunkte", "waypoints", "waypoints", "waypoint", "waypoints", "waypoints"},
     true},
    {{"route profile", "routeprofiel", "Routenprofil", "profil de route", "perfil de ruta", "profilo di rotta",
      "ruteprofil", "ruttprofil"},
     {"route profiles", "routeprofielen", "Routenprofile", "profils de route", "perfiles de ruta",
      "profili di rotta", "ruteprofiler", "ruttprofiler"},
     false},
    {{"waypoint profile", "waypointprofiel", "Wegpunktprofil", "profil de waypoint", "perfil de waypoint",
      "profilo di waypoint", "waypointprofil", "waypointprofil"},
     {"waypoint profiles", "waypointprofielen", "Wegpunktprofile", "profils de waypoint", "perfiles de waypoint",
      "profili di waypoint", "waypointprofiler", "waypointprofiler"},
     false},
    {{"chart collection", "kaartcollectie", "Kartensammlung", "collection de cartes", "colección de cartas",
      "raccolta di carte", "søkortsamling", "sjökortssamling"},
     {"chart collections", "kaartcollecties", "Kartensammlungen", "collections de cartes", "colecciones de cartas",
      "raccolte di carte", "søkortsamlinger", "sjökortssamlinger"},
     false},
};
static_assert(std::size(Nouns) == static_cast<size_t>(TDuplicateKind::ChartCollection) + 1);

constexpr TLanguageStrings Caption = {"Duplicate %1", "Dubbele %1", "Doppelt: %1", "Doublon : %1",
                                      "Duplicado: %1", "Duplicato: %1", "Dublet: %1", "Dubblett: %1"};
// The English caption of the track question is kept as it was always written.
constexpr TLanguageStrings CaptionTrack = {"Dulpicate track", "Dubbele track", "Doppelt: Track", "Doublon : trace",
                                           "Duplicado: traza", "Duplicato: traccia", "Dublet: spor", "Dubblett: spår"};
constexpr TLanguageStrings ExistingTitle = {"Existing %1", "Bestaande %1", "Vorhanden: %1", "Existant : %1",
                                            "Existente: %1", "Esistente: %1", "Eksisterende %1", "Befintlig: %1"};
constexpr TLanguageStrings NewTitle = {"New %1", "Nieuwe %1", "Neu: %1", "Nouveau : %1",
                                       "Nuevo: %1", "Nuovo: %1", "Ny %1", "Ny: %1"};
constexpr TLanguageStrings ExplainUser = {
    "A %1 with the same name already exists in the user database.",
    "Er bestaat al een %1 met dezelfde naam in de gebruikersdatabase.",
    "In der Benutzerdatenbank gibt es bereits dieses Element (%1) mit demselben Namen.",
    "Un élément (%1) du même nom existe déjà dans la base de données utilisateur.",
    "Ya existe un elemento (%1) con el mismo nombre en la base de datos del usuario.",
    "Esiste già un elemento (%1) con lo stesso nome nel database utente.",
    "Der findes allerede en %1 med samme navn i brugerdatabasen.",
    "Det finns redan en %1 med samma namn i användardatabasen."};
constexpr TLanguageStrings Explain = {
    "A %1 with the same name already exists.", "Er bestaat al een %1 met dezelfde naam.",
    "Es gibt bereits dieses Element (%1) mit demselben Namen.", "Un élément (%1) du même nom existe déjà.",
    "Ya existe un elemento (%1) con el mismo nombre.", "Esiste già un elemento (%1) con lo stesso nome.",
    "Der findes allerede en %1 med samme navn.", "Det finns redan en %1 med samma namn."};
constexpr TLanguageStrings Several = {
    "The user database already contains %1 %2 with the same name.",
    "De gebruikersdatabase bevat al %1 %2 met dezelfde naam.",
    "Die Benutzerdatenbank enthält bereits %1 %2 mit demselben Namen.",
    "La base de données utilisateur contient déjà %1 %2 du même nom.",
    "La base de datos del usuario ya contiene %1 %2 con el mismo nombre.",
    "Il database utente contiene già %1 %2 con lo stesso nome.",
    "Brugerdatabasen indeholder allerede %1 %2 med samme navn.",
    "Användardatabasen innehåller redan %1 %2 med samma namn."};
constexpr TLanguageStrings AddNew = {"Create a new %1 with the same name", "Maak een nieuwe %1 met dezelfde naam",
                                     "Neu anlegen (%1) mit demselben Namen", "Créer un nouvel élément (%1) du même nom",
                                     "Crear un nuevo elemento (%1) con el mismo nombre",
                                     "Crea un nuovo elemento (%1) con lo stesso nome",
                                     "Opret en ny %1 med samme navn", "Skapa en ny %1 med samma namn"};
constexpr TLanguageStrings RenameNew = {"Rename the new %1", "Hernoem de nieuwe %1", "Neues Element umbenennen (%1)",
                                        "Renommer le nouvel élément (%1)", "Cambiar el nombre del nuevo elemento (%1)",
                                        "Rinomina il nuovo elemento (%1)", "Omdøb den nye %1", "Byt namn på den nya %1"};
constexpr TLanguageStrings UseExisting = {
    "Use the existing %1 instead of the new %1", "Gebruik de bestaande %1 in plaats van de nieuwe",
    "Vorhandenes Element verwenden (%1) statt des neuen", "Utiliser l'élément existant (%1) au lieu du nouveau",
    "Usar el elemento existente (%1) en lugar del nuevo", "Usa l'elemento esistente (%1) invece del nuovo",
    "Brug den eksisterende %1 i stedet for den nye", "Använd den befintliga %1 i stället för den nya"};
constexpr TLanguageStrings UseSelected = {
    "Use the selected %1 instead of the new %1", "Gebruik de geselecteerde %1 in plaats van de nieuwe",
    "Ausgewähltes Element verwenden (%1) statt des neuen", "Utiliser l'élément sélectionné (%1) au lieu du nouveau",
    "Usar el elemento seleccionado (%1) en lugar del nuevo", "Usa l'elemento selezionato (%1) invece del nuovo",
    "Brug den valgte %1 i stedet for den nye", "Använd den valda %1 i stället för den nya"};
constexpr TLanguageStrings Overwrite = {
    "Overwrite the existing %1 with the new %1", "Overschrijf de bestaande %1 met de nieuwe",
    "Vorhandenes Element überschreiben (%1) mit dem neuen", "Remplacer l'élément existant (%1) par le nouveau",
    "Sobrescribir el elemento existente (%1) con el nuevo", "Sovrascrivi l'elemento esistente (%1) con il nuovo",
    "Overskriv den eksisterende %1 med den nye", "Skriv över den befintliga %1 med den nya"};
constexpr TLanguageStrings OverwriteSelected = {
    "Overwrite the selected %1 with the new %1", "Overschrijf de geselecteerde %1 met de nieuwe",
    "Ausgewähltes Element überschreiben (%1) mit dem neuen", "Remplacer l'élément sélectionné (%1) par le nouveau",
    "Sobrescribir el elemento seleccionado (%1) con el nuevo", "Sovrascrivi l'elemento selezionato (%1) con il nuovo",
    "Overskriv den valgte %1 med den nye", "Skriv över den valda %1 med den nya"};
constexpr TLanguageStrings Merge = {
    "Add the waypoints from the new waypoint group to the existing waypoint group",
    "Voeg de waypoints van de nieuwe waypointgroep toe aan de bestaande waypointgroep",
    "Die Wegpunkte der neuen Wegpunktgruppe der vorhandenen Wegpunktgruppe hinzufügen",
    "Ajouter les waypoints du nouveau groupe au groupe de waypoints existant",
    "Añadir los waypoints del nuevo grupo al grupo de waypoints existente",
    "Aggiungi i waypoint del nuovo gruppo al gruppo di waypoint esistente",
    "Tilføj waypoints fra den nye waypointgruppe til den eksisterende waypointgruppe",
    "Lägg till waypoints från den nya waypointgruppen i den befintliga waypointgruppen"};
constexpr TLanguageStrings MergeSelected = {
    "Add the waypoints from the new waypoint group to the selected waypoint group",
    "Voeg de waypoints van de nieuwe waypointgroep toe aan de geselecteerde waypointgroep",
    "Die Wegpunkte der neuen Wegpunktgruppe der ausgewählten Wegpunktgruppe hinzufügen",
    "Ajouter les waypoints du nouveau groupe au groupe de waypoints sélectionné",
    "Añadir los waypoints del nuevo grupo al grupo de waypoints seleccionado",
    "Aggiungi i waypoint del nuovo gruppo al gruppo di waypoint selezionato",
    "Tilføj waypoints fra den nye waypointgruppe til den valgte waypointgruppe",
    "Lägg till waypoints från den nya waypointgruppen i den valgte waypointgruppen"};

const TNouns& NounsOf(TDuplicateKind Kind) { return Nouns[static_cast<int>(Kind)]; }

QString ActionText(TDuplicateKind Kind, TDuplicateAction Action, bool Selected) {
  const QString Noun = LangStr(NounsOf(Kind).One);
  switch (Action) {
    case TDuplicateAction::AddNew:
      return LangStr(Kind == TDuplicateKind::Track ? RenameNew : AddNew).arg(Noun);
    case TDuplicateAction::UseExisting:
      return LangStr(Selected ? UseSelected : UseExisting).arg(Noun);
    case TDuplicateAction::Overwrite:
      return LangStr(Selected ? OverwriteSelected : Overwrite).arg(Noun);
    case TDuplicateAction::Merge:
      return LangStr(Selected ? MergeSelected : Merge);
    case TDuplicateAction::Cancel:
      break;
  }
  return LangStr(HarvexTexts::Cancel);
}

}  // namespace

TFormImportDuplicate::TFormImportDuplicate(const TDuplicateQuestion& Question, QWidget* Parent)
    : TFormScaled(Parent), FQuestion(Question) {
  const TNouns& N = NounsOf(Question.Kind);
  const QString Noun = LangStr(N.One);
  setWindowTitle(Question.Kind == TDuplicateKind::Track ? LangStr(CaptionTrack) : LangStr(Caption).arg(Noun));
  const bool Many = Question.Existing.size() > 1;

  auto* Layout = new QVBoxLayout(this);
  auto* Explanation = new QLabel(this);
  Explanation->setWordWrap(true);
  Explanation->setText(Many ? LangStr(Several).arg(Question.Existing.size()).arg(LangStr(N.Many))
                            : LangStr(N.InUserDatabase ? ExplainUser : Explain).arg(Noun));
  Layout->addWidget(Explanation);

  auto* Sides = new QHBoxLayout;
  if (Many) {
    auto* Box = new QGroupBox(LangStr(ExistingTitle).arg(LangStr(N.Many)), this);
    auto* BoxLayout = new QVBoxLayout(Box);
    FList = new QListView(Box);
    FList->setModel(new TDuplicateListModel(Question.Existing, FList));
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setCurrentIndex(FList->model()->index(0, 0));
    FList->setMinimumHeight(90);
    BoxLayout->addWidget(FList);
    Sides->addWidget(Box, 1);
  } else if (!Question.Existing.empty()) {
    Sides->addWidget(MakeSide(LangStr(ExistingTitle).arg(Noun), Question.Existing.front()), 1);
  }
  Sides->addWidget(MakeSide(LangStr(NewTitle).arg(Noun), Question.New), 1);
  Layout->addLayout(Sides);

  auto* Heading = new QLabel(LangStr(ImportTexts::Heading), this);
  QFont Bold = Heading->font();
  Bold.setBold(true);
  Heading->setFont(Bold);
  Layout->addWidget(Heading);
  auto* Group = new QButtonGroup(this);
  for (const TDuplicateAction A : Question.Actions) {
    auto* Button = new QRadioButton(ActionText(Question.Kind, A, Many), this);
    Button->setMinimumWidth(Button->sizeHint().width());  // never clipped, in any language
    Group->addButton(Button);
    FActions.push_back(Button);
    Layout->addWidget(Button);
  }
  if (!FActions.empty()) FActions.front()->setChecked(true);
  FCheckBoxAll = new QCheckBox(LangStr(ImportTexts::ApplyToAll).arg(LangStr(N.Many)), this);
  FCheckBoxAll->setMinimumWidth(FCheckBoxAll->sizeHint().width());
  Layout->addWidget(FCheckBoxAll);

  FButtonOK = new QPushButton(LangStr(HarvexTexts::OK), this);
  FButtonOK->setDefault(true);
  auto* ButtonCancel = new QPushButton(LangStr(HarvexTexts::Cancel), this);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonOK);
  Buttons->addWidget(ButtonCancel);
  Layout->addStretch(1);
  Layout->addLayout(Buttons);
  connect(FButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(520);
  Layout->activate();
  resize(Layout->totalMinimumSize().expandedTo(sizeHint()));
}

QWidget* TFormImportDuplicate::MakeSide(const QString& Title, const TDuplicateItem& Item) {
  auto* Box = new QGroupBox(Title, this);
  auto* BoxLayout = new QVBoxLayout(Box);
  auto* Name = new QLabel(Item.Name, Box);
  QFont Bold = Name->font();
  Bold.setBold(true);
  Name->setFont(Bold);
  Name->setTextFormat(Qt::PlainText);
  BoxLayout->addWidget(Name);
  for (qsizetype I = 0; I < Item.Lines.size() && I < 3; ++I) {
    auto* Line = new QLabel(Item.Lines[I], Box);
    Line->setTextFormat(Qt::PlainText);
    BoxLayout->addWidget(Line);
  }
  BoxLayout->addStretch(1);
  return Box;
}

TDuplicateAnswer TFormImportDuplicate::Answer() const {
  TDuplicateAnswer A;
  for (size_t I = 0; I < FActions.size(); ++I)
    if (FActions[I]->isChecked()) A.Action = FQuestion.Actions[I];
  A.ApplyToAll = FCheckBoxAll->isChecked();
  if (FList && FList->currentIndex().isValid()) A.ExistingIndex = FList->currentIndex().row();
  return A;
}

QRadioButton* TFormImportDuplicate::ActionButton(TDuplicateAction Action) const {
  for (size_t I = 0; I < FActions.size(); ++I)
    if (FQuestion.Actions[I] == Action) return FActions[I];
  return nullptr;
}

TDuplicateAnswer TFormImportDuplicate::Execute(const TDuplicateQuestion& Question, QWidget* Parent) {
  TFormImportDuplicate Form(Question, Parent);
  if (Form.exec() != QDialog::Accepted) return {TDuplicateAction::Cancel};
  return Form.Answer();
}

TDuplicateAnswer TImportDialogQuestions::AskDuplicate(const TDuplicateQuestion& Question) {
  return TFormImportDuplicate::Execute(Question, FParent);
}

bool TImportDialogQuestions::AskContinue(const QString& Message) {
  return MessageDlg(Message, mtWarning, {mbYes, mbNo}, 0) == mrYes;
}
