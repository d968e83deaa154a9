/*
 * Implements the chart collection manager and the Save As dialog, both modal forms made on the
 * stack under the active window. Each lists the collections of its InstalledCharts' collection
 * manager through a TChartCollectionListModel in a sorted, single-selection tree view. The manager
 * renames collections through the view's in-place editor. It deletes the selected collection and
 * saves the manager right after each delete. Save As proposes a free name and copies a clicked
 * collection's name into the edit box. It checks the name in done before closing, and on success
 * replaces any collection of that name with a new one built for the viewer bit, writing nothing to
 * disk.
 */
#include "FrmChartCollections.h"

#include "ChartCollectionListModel.h"
#include "ChartDialogTexts.h"

#include <core/KvHTMLHelp.h>
#include <core/KvImage.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibBinding.h>
#include <core/KvLibCharts.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/charts/KvZRC2Collections.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Help context numbers that each dialog's Help button and F1 pass to HTMLHelper().ShowContext.
constexpr int HelpCollectionManager = 11001;
constexpr int HelpSaveAs = 11002;

constexpr TLanguageStrings TextManagerCaption = {
    "Chart collection manager", "Kaartcollectiebeheer",      "Kartensammlungen verwalten", "Gestionnaire de collections de cartes",
    "Gestor de colecciones de cartas", "Gestione raccolte di carte", "Kortsamlinger",  "Hantera sjökortssamlingar"};
constexpr TLanguageStrings TextEdit = {"&Edit...",    "&Bewerken...", "&Bearbeiten...", "&Modifier...",
                                       "&Editar...", "&Modifica...", "&Rediger...",   "&Redigera..."};
constexpr TLanguageStrings TextDelete = {"&Delete...",  "&Verwijderen...", "&Löschen...", "&Supprimer...",
                                         "&Eliminar...", "&Elimina...",     "S&let...",    "&Ta bort..."};
constexpr TLanguageStrings TextAskDelete = {
    "Are you sure you want to delete the selected chart collection?",
    "Weet u zeker dat u de geselecteerde kaartcollectie wilt verwijderen?",
    "Möchten Sie die ausgewählte Kartensammlung wirklich löschen?",
    "Voulez-vous vraiment supprimer la collection de cartes sélectionnée ?",
    "¿Seguro que desea eliminar la colección de cartas seleccionada?",
    "Eliminare davvero la raccolta di carte selezionata?",
    "Er du sikker på, at du vil slette den valgte kortsamling?",
    "Vill du verkligen ta bort den valda sjökortssamlingen?"};
constexpr TLanguageStrings TextSaveAsCaption = {
    "Save chart collection",        "Kaartcollectie opslaan",     "Kartensammlung speichern", "Enregistrer la collection de cartes",
    "Guardar colección de cartas", "Salva raccolta di carte",    "Gem kortsamling",          "Spara sjökortssamling"};
constexpr TLanguageStrings TextExisting = {
    "Existing chart collections",  "Bestaande kaartcollecties", "Vorhandene Kartensammlungen", "Collections de cartes existantes",
    "Colecciones de cartas existentes", "Raccolte di carte esistenti", "Eksisterende kortsamlinger", "Befintliga sjökortssamlingar"};
constexpr TLanguageStrings TextName = {"&Name:", "&Naam:", "&Name:", "&Nom :", "&Nombre:", "&Nome:", "&Navn:", "&Namn:"};
constexpr TLanguageStrings TextInformation = {
    "Save a new chart collection from the current chart manager",
    "Een nieuwe kaartcollectie opslaan uit het huidige kaartbeheer",
    "Eine neue Kartensammlung aus der aktuellen Kartenverwaltung speichern",
    "Enregistrer une nouvelle collection de cartes à partir du gestionnaire de cartes actuel",
    "Guardar una nueva colección de cartas desde el gestor de cartas actual",
    "Salva una nuova raccolta di carte dalla gestione carte attuale",
    "Gem en ny kortsamling fra den aktuelle korthåndtering",
    "Spara en ny sjökortssamling från den aktuella sjökortshanteraren"};
constexpr TLanguageStrings TextNewCollection = {
    "New chart collection", "Nieuwe kaartcollectie", "Neue Kartensammlung", "Nouvelle collection de cartes",
    "Nueva colección de cartas", "Nuova raccolta di carte", "Ny kortsamling", "Ny sjökortssamling"};
constexpr TLanguageStrings TextEmptyName = {
    "The chart collection name cannot be empty.",     "De naam van de kaartcollectie mag niet leeg zijn.",
    "Der Name der Kartensammlung darf nicht leer sein.", "Le nom de la collection de cartes ne peut pas être vide.",
    "El nombre de la colección de cartas no puede estar vacío.", "Il nome della raccolta di carte non può essere vuoto.",
    "Kortsamlingens navn må ikke være tomt.",         "Sjökortssamlingens namn får inte vara tomt."};
// Shown above TextOverwrite, joined to it by two line breaks, in a single confirmation.
constexpr TLanguageStrings TextExists = {
    "A chart collection with this name already exists. ", "Er bestaat al een kaartcollectie met deze naam. ",
    "Eine Kartensammlung mit diesem Namen ist bereits vorhanden. ", "Une collection de cartes portant ce nom existe déjà. ",
    "Ya existe una colección de cartas con este nombre. ",  "Esiste già una raccolta di carte con questo nome. ",
    "Der findes allerede en kortsamling med dette navn. ",  "Det finns redan en sjökortssamling med detta namn. "};
constexpr TLanguageStrings TextOverwrite = {
    "Do you wish to overwrite the existing chart collection?", "Wilt u de bestaande kaartcollectie overschrijven?",
    "Möchten Sie die vorhandene Kartensammlung überschreiben?", "Voulez-vous remplacer la collection de cartes existante ?",
    "¿Desea sobrescribir la colección de cartas existente?",  "Sovrascrivere la raccolta di carte esistente?",
    "Vil du overskrive den eksisterende kortsamling?",        "Vill du skriva över den befintliga sjökortssamlingen?"};

// Shared by both dialogs: one row per collection, whole rows selected one at a time, sorted
// ascending on the first column from the start. Each dialog sets its own edit triggers afterwards.
QTreeView* NewCollectionList(QWidget* Parent, TChartCollectionListModel* Model) {
  auto* View = new QTreeView(Parent);
  View->setObjectName(QStringLiteral("ListView"));
  View->setRootIsDecorated(false);
  View->setUniformRowHeights(true);
  View->setAlternatingRowColors(true);
  View->setSelectionMode(QAbstractItemView::SingleSelection);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->setModel(Model);
  View->setSortingEnabled(true);
  View->sortByColumn(0, Qt::AscendingOrder);
  View->header()->setStretchLastSection(true);
  return View;
}

// With autoDefault off, a focused button does not capture Enter, so Enter goes to the one button
// marked default (Close or OK).
QPushButton* NewButton(QWidget* Parent, const char* Name) {
  auto* B = new QPushButton(Parent);
  B->setObjectName(QString::fromLatin1(Name));
  B->setAutoDefault(false);
  return B;
}

// F1 clicks the help button, as the help key does in every dialog.
void BindHelpKey(QWidget* Form, QPushButton* Help) {
  // The shortcut is a child of Form, so it is destroyed with the dialog and fires while that
  // dialog's window is active.
  auto* Key = new QShortcut(QKeySequence(Qt::Key_F1), Form);
  QObject::connect(Key, &QShortcut::activated, Help, &QPushButton::click);
}

}  // namespace

// ---- collection manager

void ShowChartCollectionManager(TInstalledCharts& InstalledCharts) {
  TFormChartCollectionManager Form(InstalledCharts, QApplication::activeWindow());
  Form.exec();
}

// Renaming uses the view's editor. It is started by the edit key, by a click on an already
// selected row, or by the Edit button on the current row.
TFormChartCollectionManager::TFormChartCollectionManager(TInstalledCharts& InstalledCharts, QWidget* Parent)
    : TFormScaled(Parent), FInstalledCharts(InstalledCharts) {
  setObjectName(QStringLiteral("FormChartCollectionManager"));
  setMinimumSize(420, 320);
  FModel = new TChartCollectionListModel(InstalledCharts.CollectionManager(), true, this);
  FListView = NewCollectionList(this, FModel);
  FListView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FButtonEdit = NewButton(this, "ButtonEdit");
  FButtonDelete = NewButton(this, "ButtonDelete");
  FButtonClose = NewButton(this, "ButtonClose");
  // Close is the default button, so Enter closes the manager through accept.
  FButtonClose->setDefault(true);
  FButtonHelp = NewButton(this, "ButtonHelp");

  auto* Buttons = new QVBoxLayout;
  Buttons->addWidget(FButtonEdit);
  Buttons->addWidget(FButtonDelete);
  Buttons->addStretch(1);
  auto* Top = new QHBoxLayout;
  Top->addWidget(FListView, 1);
  Top->addLayout(Buttons);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FButtonHelp);
  Bottom->addStretch(1);
  Bottom->addWidget(FButtonClose);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Top, 1);
  Main->addLayout(Bottom);

  connect(FButtonEdit, &QPushButton::clicked, this, [this] {
    const QModelIndex Current = FListView->currentIndex();
    if (Current.isValid()) FListView->edit(Current);
  });
  connect(FButtonDelete, &QPushButton::clicked, this, &TFormChartCollectionManager::ButtonDeleteClick);
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpCollectionManager); });
  BindHelpKey(this, FButtonHelp);
  connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFormChartCollectionManager::UpdateButtons);
  // Buttons start disabled because nothing is selected yet; after that, selectionChanged keeps
  // them in step.
  SetLanguageTexts();
  UpdateButtons();
}

void TFormChartCollectionManager::SetLanguageTexts() {
  setWindowTitle(LangStr(TextManagerCaption));
  FButtonClose->setText(LangStr(ChartTexts::Close));
  FButtonEdit->setText(LangStr(TextEdit));
  FButtonDelete->setText(LangStr(TextDelete));
  FButtonHelp->setText(LangStr(ChartTexts::Help));
}

// Exactly one selected row yields its collection. No rows, or several, yield nullptr, which
// disables Edit and Delete.
IZRC2ChartCollection* TFormChartCollectionManager::SelectedCollection() const {
  const QModelIndexList Rows = FListView->selectionModel()->selectedRows();
  return Rows.size() == 1 ? FModel->Collection(Rows.front()) : nullptr;
}

void TFormChartCollectionManager::UpdateButtons() {
  const bool One = SelectedCollection() != nullptr;
  FButtonEdit->setEnabled(One);
  FButtonDelete->setEnabled(One);
}

void TFormChartCollectionManager::ButtonDeleteClick() {
  IZRC2ChartCollection* Collection = SelectedCollection();
  // Nothing happens without a selection or when the user answers anything but Yes.
  if (Collection && MessageDlg(LangStr(TextAskDelete), mtConfirmation, {mbYes, mbNo}, 0) == mrYes) {
    // The row leaves the model while the collection is still in the manager. Only then does the
    // manager delete it and write the collection file.
    FModel->RemoveCollection(Collection);
    IZRC2ChartCollectionManager* Manager = FInstalledCharts.CollectionManager();
    Manager->DeleteCollection(Collection);
    IKvError* Error = nullptr;
    Manager->Save(Error);
    // This runs before RaiseKvError. If the error surfaces as an exception, the trailing
    // UpdateButtons is skipped, and the buttons must still match the shortened list.
    UpdateButtons();
    RaiseKvError(Error);
  }
  UpdateButtons();
}

// An unmodified Delete key acts like the Delete button. click does nothing while the button is
// disabled, so without a selection the key has no effect. Other keys, and Delete with modifiers,
// go to TFormScaled.
void TFormChartCollectionManager::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Delete && Event->modifiers() == Qt::NoModifier) {
    FButtonDelete->click();
    return;
  }
  TFormScaled::keyPressEvent(Event);
}

// ---- Save As

bool ExecuteChartCollectionSaveAs(TInstalledCharts& InstalledCharts, uint16_t ViewerBit, QString& Name) {
  TFormChartCollectionSaveAs Form(InstalledCharts, Name, ViewerBit, QApplication::activeWindow());
  if (Form.exec() != QDialog::Accepted) return false;
  Name = Form.EditChartCollectionName()->text().trimmed();
  return true;
}

TFormChartCollectionSaveAs::TFormChartCollectionSaveAs(TInstalledCharts& InstalledCharts, const QString& Name,
                                                       uint16_t ViewerBit, QWidget* Parent)
    : TFormScaled(Parent), FInstalledCharts(InstalledCharts), FViewerBit(ViewerBit) {
  setObjectName(QStringLiteral("FormChartCollectionSaveAs"));
  setMinimumSize(420, 360);
  FModel = new TChartCollectionListModel(InstalledCharts.CollectionManager(), false, this);
  FLabelChartCollectionExisting = new QLabel(this);
  FListView = NewCollectionList(this, FModel);
  // Save As only reads the list; the name is chosen in the edit box below it.
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FLabelChartCollectionName = new QLabel(this);
  FEditChartCollectionName = new QLineEdit(this);
  FEditChartCollectionName->setObjectName(QStringLiteral("EditChartCollectionName"));
  FLabelChartCollectionName->setBuddy(FEditChartCollectionName);
  FPanelInformation = new QWidget(this);
  FPanelInformation->setObjectName(QStringLiteral("PanelInformation"));
  // The information panel uses the tooltip background and text colours, which set it apart from
  // the rest of the form.
  FPanelInformation->setAutoFillBackground(true);
  FPanelInformation->setBackgroundRole(QPalette::ToolTipBase);
  FImageInformation = new TImage(FPanelInformation);
  FImageInformation->SetPicture(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32).toImage());
  FLabelInformation = new QLabel(FPanelInformation);
  FLabelInformation->setWordWrap(true);
  FLabelInformation->setForegroundRole(QPalette::ToolTipText);
  FButtonOk = NewButton(this, "ButtonOk");
  FButtonOk->setDefault(true);
  FButtonCancel = NewButton(this, "ButtonCancel");
  FButtonHelp = NewButton(this, "ButtonHelp");

  auto* Info = new QHBoxLayout(FPanelInformation);
  Info->addWidget(FImageInformation, 0, Qt::AlignTop);
  Info->addWidget(FLabelInformation, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FButtonHelp);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonOk);
  Buttons->addWidget(FButtonCancel);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FPanelInformation);
  Main->addWidget(FLabelChartCollectionExisting);
  Main->addWidget(FListView, 1);
  Main->addWidget(FLabelChartCollectionName);
  Main->addWidget(FEditChartCollectionName);
  Main->addLayout(Buttons);

  // The image is registered with the night screen here and unregistered in the destructor, so it
  // is not left registered after the form that owns it is destroyed.
  RegisterNightScreenImage(NightScreen(), FImageInformation);
  // The caller's name is proposed unchanged; an empty name gets a free default name from
  // ProposeName.
  FEditChartCollectionName->setText(ProposeName(InstalledCharts, Name));
  connect(FButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpSaveAs); });
  BindHelpKey(this, FButtonHelp);
  connect(FListView, &QTreeView::clicked, this, &TFormChartCollectionSaveAs::ListViewClick);
  SetLanguageTexts();
  // Focus and a full selection let typing replace the proposed name at once.
  FEditChartCollectionName->setFocus();
  FEditChartCollectionName->selectAll();
}

TFormChartCollectionSaveAs::~TFormChartCollectionSaveAs() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }

// Each step tries the base name, then the base plus " (N)" while FindChartCollection reports that
// name as taken. With "New chart collection" and "New chart collection (1)" both taken, the result
// is "New chart collection (2)".
QString TFormChartCollectionSaveAs::ProposeName(TInstalledCharts& InstalledCharts, const QString& Name) {
  if (!Name.isEmpty()) return Name;
  const QString Base = LangStr(TextNewCollection);
  QString Proposal = Base;
  for (int N = 1; FindChartCollection(InstalledCharts.CollectionManager(), Proposal); ++N)
    Proposal = Base + QStringLiteral(" (") + QString::number(N) + u')';
  return Proposal;
}

void TFormChartCollectionSaveAs::SetLanguageTexts() {
  setWindowTitle(LangStr(TextSaveAsCaption));
  FButtonOk->setText(LangStr(HarvexTexts::OK));
  FButtonCancel->setText(LangStr(HarvexTexts::Cancel));
  FButtonHelp->setText(LangStr(ChartTexts::Help));
  FLabelChartCollectionExisting->setText(LangStr(TextExisting));
  FLabelChartCollectionName->setText(LangStr(TextName));
  FLabelInformation->setText(LangStr(TextInformation));
}

// Clicking a collection copies its name into the edit box, which is how an existing collection is
// chosen for overwriting. Without exactly one selected row, the edit keeps its text.
void TFormChartCollectionSaveAs::ListViewClick() {
  const QModelIndexList Rows = FListView->selectionModel()->selectedRows();
  if (Rows.size() == 1) FEditChartCollectionName->setText(GetChartCollectionName(FModel->Collection(Rows.front())));
}

// Only acceptance is checked; Cancel and Escape pass straight through. When FormCloseQuery returns
// false, the base done is not called, so the dialog stays open with the user's text intact.
void TFormChartCollectionSaveAs::done(int Result) {
  if (Result == QDialog::Accepted && !FormCloseQuery()) return;
  TFormScaled::done(Result);
}

// The name is trimmed first, so "  " counts as empty and " Coast " is checked and stored as
// "Coast". Answering No to the overwrite question keeps the dialog open without touching the
// existing collection.
bool TFormChartCollectionSaveAs::FormCloseQuery() {
  const QString Name = FEditChartCollectionName->text().trimmed();
  if (Name.isEmpty()) {
    MessageDlg(LangStr(TextEmptyName), mtError, {mbOK}, 0);
    return false;
  }
  IZRC2ChartCollectionManager* Manager = FInstalledCharts.CollectionManager();
  if (IZRC2ChartCollection* Existing = FindChartCollection(Manager, Name)) {
    if (MessageDlg(LangStr(TextExists) + QStringLiteral("\n\n") + LangStr(TextOverwrite), mtConfirmation,
                   {mbYes, mbNo}, 0) != mrYes)
      return false;
    // The old collection is deleted before the new one is created, so afterwards only the new
    // collection carries this name.
    Manager->DeleteCollection(Existing);
  }
  // The new collection is built from what CreateViewerFileList selects for FViewerBit and then
  // given the name. Nothing is saved to the collection file here.
  if (IZRC2ChartCollection* New = FInstalledCharts.CreateViewerFileList(FViewerBit)) SetChartCollectionName(New, Name);
  return true;
}
