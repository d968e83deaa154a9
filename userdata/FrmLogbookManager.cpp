/*
 * Lists the logbook files that FindFiles returns for "Logbook.hvlb" in the logbook folder, one
 * tree row each, showing the name, local creation time and entry count read by LoadNavLogbookInfo.
 * The raw values are kept in item data roles, which TLogbookItem uses for sorting and
 * UpdateButtons uses to enable buttons. View, Add and Delete act on the files at once; Open only
 * closes the dialog, after which Execute hands back the focused row's file. The logbook the
 * program has open, matched by file name, is shown bold and green; Delete skips it and the Open
 * button is disabled for it. Rows that fail to read are red, marked invalid, and can be neither
 * viewed nor opened.
 */
#include "FrmLogbookManager.h"

#include "FrmLogbookViewer.h"

#include <core/Harvex4ListViewPopup.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvFileIO.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvGPSClock.h>

#include <QBoxLayout>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <cmath>

namespace {

constexpr int HelpLogbookManager = 9001;

constexpr TLanguageStrings TextCaption = {"Logbook Manager",   "Logboekbeheer",         "Logbuchverwaltung",
                                          "Gestionnaire de journaux de bord", "Administrador de cuadernos de bitácora",
                                          "Gestione giornali di bordo", "Logbogshåndtering", "Loggbokshantering"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextCreated = {"Date created", "Aanmaakdatum",  "Erstellt am", "Date de création",
                                          "Fecha de creación", "Data di creazione", "Oprettet", "Skapad"};
constexpr TLanguageStrings TextEntries = {"Entries", "Items",   "Einträge", "Entrées",
                                          "Entradas", "Voci",   "Poster",   "Poster"};
constexpr TLanguageStrings TextInvalid = {"Invalid", "Ongeldig", "Ungültig", "Invalide",
                                          "No válido", "Non valido", "Ugyldig", "Ogiltig"};
constexpr TLanguageStrings TextView = {"View...", "Bekijken...", "Anzeigen...", "Afficher...",
                                       "Ver...",  "Visualizza...", "Vis...",   "Visa..."};
constexpr TLanguageStrings TextOpen = {"Open...", "Openen...", "Öffnen...", "Ouvrir...",
                                       "Abrir...", "Apri...",  "Åbn...",    "Öppna..."};
constexpr TLanguageStrings TextAdd = {"Add...",   "Toevoegen...", "Hinzufügen...", "Ajouter...",
                                      "Añadir...", "Aggiungi...", "Tilføj...",     "Lägg till..."};
constexpr TLanguageStrings TextDelete = {"Delete",  "Verwijderen", "Löschen", "Supprimer",
                                         "Eliminar", "Elimina",    "Slet",    "Ta bort"};
constexpr TLanguageStrings TextHelp = {"&Help",  "&Help",  "&Hilfe", "&Aide",
                                       "A&yuda", "&Guida", "&Hjælp", "&Hjälp"};
constexpr TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
constexpr TLanguageStrings TextDeleteOne = {
    "Are you sure you want to delete the selected logbook?", "Weet u zeker dat u het geselecteerde logboek wilt verwijderen?",
    "Möchten Sie das ausgewählte Logbuch wirklich löschen?", "Voulez-vous vraiment supprimer le journal de bord sélectionné ?",
    "¿Seguro que desea eliminar el cuaderno de bitácora seleccionado?", "Eliminare davvero il giornale di bordo selezionato?",
    "Er du sikker på, at du vil slette den valgte logbog?", "Vill du verkligen ta bort den valda loggboken?"};
constexpr TLanguageStrings TextDeleteMany = {
    "Are you sure you want to delete the selected logbooks?", "Weet u zeker dat u de geselecteerde logboeken wilt verwijderen?",
    "Möchten Sie die ausgewählten Logbücher wirklich löschen?", "Voulez-vous vraiment supprimer les journaux de bord sélectionnés ?",
    "¿Seguro que desea eliminar los cuadernos de bitácora seleccionados?", "Eliminare davvero i giornali di bordo selezionati?",
    "Er du sikker på, at du vil slette de valgte logbøger?", "Vill du verkligen ta bort de valda loggböckerna?"};
constexpr TLanguageStrings TextNotAllDeleted = {
    "Not all selected logbooks have been deleted. ", "Niet alle geselecteerde logboeken zijn verwijderd. ",
    "Nicht alle ausgewählten Logbücher wurden gelöscht. ", "Les journaux de bord sélectionnés n'ont pas tous été supprimés. ",
    "No se han eliminado todos los cuadernos seleccionados. ", "Non tutti i giornali di bordo selezionati sono stati eliminati. ",
    "Ikke alle valgte logbøger er blevet slettet. ", "Alla valda loggböcker har inte tagits bort. "};
constexpr TLanguageStrings TextActiveOne = {
    "One of the selected logbooks is the active logbook.", "Een van de geselecteerde logboeken is het actieve logboek.",
    "Eines der ausgewählten Logbücher ist das aktive Logbuch.", "L'un des journaux sélectionnés est le journal actif.",
    "Uno de los cuadernos seleccionados es el cuaderno activo.", "Uno dei giornali selezionati è il giornale attivo.",
    "En af de valgte logbøger er den aktive logbog.", "En av de valda loggböckerna är den aktiva loggboken."};

// Roles on column 0 hold the unformatted values: full path, name, local creation time in days, and
// entry count (-1 when the file could not be read).
enum : int { RoleFile = Qt::UserRole + 1, RoleName, RoleLocal, RoleEntries };

// Uses the same day count as TDateTime elsewhere: Local 1.25 is 1899-12-31 06:00, formatted by
// DateTimeText with the pattern given.
QString LocalTimeText(TDateTime Local) {
  const QDateTime Base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  return DateTimeText(Base.addMSecs(std::llround(Local * 86400000.0)), QStringLiteral("dd-MMM-yyyy (hh:mm:ss)"));
}

// Sorts on the raw role values of the current sort column, so dates compare by time and counts by
// number rather than as text ("9" before "10"). Names compare case-insensitively. Invalid rows,
// with -1 entries, come first in ascending count order.
class TLogbookItem : public QTreeWidgetItem {
 public:
  bool operator<(const QTreeWidgetItem& Other) const override {
    switch (treeWidget() ? treeWidget()->sortColumn() : 0) {
      case TFormLogbookManager::ColumnCreated:
        return data(0, RoleLocal).toDouble() < Other.data(0, RoleLocal).toDouble();
      case TFormLogbookManager::ColumnEntries: return data(0, RoleEntries).toInt() < Other.data(0, RoleEntries).toInt();
      default:
        return data(0, RoleName).toString().compare(Other.data(0, RoleName).toString(), Qt::CaseInsensitive) < 0;
    }
  }
};

}  // namespace

TFormLogbookManager::TFormLogbookManager(THarvex4NavEnv* Env, INavLogbook* ActiveLogbook, QWidget* Parent)
    : TFormScaled(Parent), FEnv(Env), FActive(ActiveLogbook) {
  setWindowTitle(LangStr(TextCaption));
  setMinimumSize(700, 500);
  setSizeGripEnabled(true);
  // The offset is read once and used for every logbook created or loaded in this dialog.
  FUTCOffset = FEnv->GetUTCOffset();
  // Without an active logbook, FActiveFile stays empty and IsActive is false for every row.
  if (FActive) FActiveFile = GetNavLogbookFileName(FActive);

  FList = new QTreeWidget(this);
  FList->setRootIsDecorated(false);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setAlternatingRowColors(true);
  FList->setHeaderLabels({LangStr(TextName), LangStr(TextCreated), LangStr(TextEntries)});
  FList->header()->setStretchLastSection(false);
  FList->header()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
  FList->setColumnWidth(ColumnCreated, 170);
  FList->setColumnWidth(ColumnEntries, 75);
  FPopup = new TListViewPopup(FList, false);

  FButtonView = new QPushButton(LangStr(TextView), this);
  FButtonOpen = new QPushButton(LangStr(TextOpen), this);
  FButtonAdd = new QPushButton(LangStr(TextAdd), this);
  FButtonDelete = new QPushButton(LangStr(TextDelete), this);
  FButtonHelp = new QPushButton(LangStr(TextHelp) + QStringLiteral(" (F1)"), this);
  FButtonClose = new QPushButton(LangStr(TextClose), this);
  auto* Row = new QHBoxLayout;
  Row->addWidget(FButtonView);
  Row->addWidget(FButtonOpen);
  Row->addStretch(1);
  Row->addWidget(FButtonAdd);
  Row->addWidget(FButtonDelete);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FButtonHelp);
  Bottom->addStretch(1);
  Bottom->addWidget(FButtonClose);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FList, 1);
  Layout->addLayout(Row);
  Layout->addLayout(Bottom);

  // Both signals refresh the buttons, because their rules depend on the number of selected rows
  // and on the focused row.
  connect(FList, &QTreeWidget::itemSelectionChanged, this, &TFormLogbookManager::UpdateButtons);
  connect(FList, &QTreeWidget::currentItemChanged, this, &TFormLogbookManager::UpdateButtons);
  // A double-click views the row only when the View button would allow it.
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (FButtonView->isEnabled()) ViewClick();
  });
  connect(FButtonView, &QPushButton::clicked, this, &TFormLogbookManager::ViewClick);
  connect(FButtonOpen, &QPushButton::clicked, this, &TFormLogbookManager::OpenClick);
  connect(FButtonAdd, &QPushButton::clicked, this, &TFormLogbookManager::AddClick);
  connect(FButtonDelete, &QPushButton::clicked, this, &TFormLogbookManager::DeleteClick);
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpLogbookManager); });

  QStringList Files;
  FindFiles(FEnv->LogbookFolder, QStringLiteral("Logbook.hvlb"), true, &Files, false);
  // Sorting is switched on before the rows are added, so each row takes its sorted place as it
  // arrives.
  FList->setSortingEnabled(true);
  FList->sortByColumn(ColumnName, Qt::AscendingOrder);
  for (const QString& File : Files) AddRow(File);
  // No row is focused or selected at first, so View, Open and Delete all start disabled.
  FList->setCurrentItem(nullptr);
  UpdateButtons();
  resize(760, 520);
}

TFormLogbookManager::~TFormLogbookManager() = default;

QString TFormLogbookManager::FileOf(const QTreeWidgetItem* Item) { return Item->data(0, RoleFile).toString(); }

int TFormLogbookManager::EntriesOf(const QTreeWidgetItem* Item) { return Item->data(0, RoleEntries).toInt(); }

QString TFormLogbookManager::FocusedFile() const {
  return FList->currentItem() ? FileOf(FList->currentItem()) : QString();
}

// File paths compare case-insensitively. Returns false for a null row or when no logbook is
// active.
bool TFormLogbookManager::IsActive(const QTreeWidgetItem* Row) const {
  return Row && !FActiveFile.isEmpty() && FileOf(Row).compare(FActiveFile, Qt::CaseInsensitive) == 0;
}

QTreeWidgetItem* TFormLogbookManager::AddRow(const QString& File) {
  auto* Row = new TLogbookItem;
  Row->setData(0, RoleFile, File);
  ReadRow(Row);
  FList->addTopLevelItem(Row);
  return Row;
}

// Reads the file's header and fills the row's roles and texts. The creation time is shown in the
// logbook's own offset: Created 100.5 with Offset -300 minutes gives 100.5 - 0.2083 = 100.2917,
// five hours earlier. On a read error the count becomes -1, the date is left blank and the row is
// painted red; the active row is bold and green. ViewClick calls this again to pick up changes.
void TFormLogbookManager::ReadRow(QTreeWidgetItem* Row) {
  uint32_t Unused = 0;
  TDateTime Created = 0, First = 0, Last = 0;
  int32_t Offset = 0, Entries = 0;
  QString Name, Info;
  IKvError* Error = nullptr;
  LoadNavLogbookInfo(FileOf(Row), Unused, Created, Offset, Name, Info, First, Last, Entries, Error);
  if (Error) Entries = -1;
  const TDateTime Local = Created + Offset / 1440.0;
  Row->setData(0, RoleName, Name);
  Row->setData(0, RoleLocal, Local);
  Row->setData(0, RoleEntries, Entries);
  Row->setText(ColumnName, Name);
  Row->setText(ColumnCreated, Error ? QString() : LocalTimeText(Local));
  Row->setText(ColumnEntries, Entries < 0 ? LangStr(TextInvalid) : QString::number(Entries));
  Row->setTextAlignment(ColumnCreated, Qt::AlignRight | Qt::AlignVCenter);
  Row->setTextAlignment(ColumnEntries, Qt::AlignRight | Qt::AlignVCenter);
  QFont Font = FList->font();
  Font.setBold(IsActive(Row));
  for (int C = 0; C < 3; ++C) {
    Row->setFont(C, Font);
    if (IsActive(Row))
      Row->setForeground(C, QColor(0x00, 0x7F, 0x00));
    else if (Entries < 0)
      Row->setForeground(C, QColor(0x7F, 0x00, 0x00));
  }
}

// Delete needs either one selected row that is not the active logbook, or several rows
// (DeleteClick then skips the active one). View needs exactly one selected row and a readable
// focused row; Open also needs that row not to be the active logbook.
void TFormLogbookManager::UpdateButtons() {
  const int Selected = FList->selectedItems().size();
  const QTreeWidgetItem* Focused = FList->currentItem();
  const bool Active = IsActive(Focused);
  const int Entries = Focused ? EntriesOf(Focused) : -1;
  FButtonDelete->setEnabled((Selected == 1 && !Active) || Selected > 1);
  FButtonView->setEnabled(Selected == 1 && Entries >= 0);
  FButtonOpen->setEnabled(Selected == 1 && Entries >= 0 && !Active);
}

// Creates a logbook file in the logbook folder, renames it if its name is already taken, and opens
// it in the viewer. Afterwards its row is added and made the only selected row. A create error
// shows its message and adds nothing.
void TFormLogbookManager::AddClick() {
  IKvError* Error = nullptr;
  // The receiver's time while one gives it: a computer clock that is off must not date the book.
  TKvPtr<INavLogbook> Logbook =
      CreateNavLogbook(FEnv->LogbookFolder, FUTCOffset, Error, NavMsgGetGPSClock()->GetTime());
  if (!Logbook) {
    MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
    return;
  }
  // A new logbook takes a name no other has ("Logbook (2)"), so that the list tells them apart.
  const QString Base = GetNavLogbookName(Logbook.get());
  const auto Taken = [this](const QString& Name) {
    for (int I = 0; I < FList->topLevelItemCount(); ++I)
      if (FList->topLevelItem(I)->data(0, RoleName).toString().compare(Name, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  QString Name = Base;
  // Example: with "Logbook" and "Logbook (2)" listed, Base "Logbook" first tries "Logbook (2)",
  // finds it taken, and takes "Logbook (3)".
  for (int N = 2; Taken(Name); ++N) Name = QStringLiteral("%1 (%2)").arg(Base).arg(N);
  // The file is saved again only when the name had to change.
  if (Name != Base) {
    SetNavLogbookName(Logbook.get(), Name);
    Logbook->Save(Error);
    if (Error) {
      MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
      return;
    }
  }
  TFormLogbookViewer::Execute(Logbook.get(), FEnv);
  // The row is read from the file only after the viewer closes.
  QTreeWidgetItem* Row = AddRow(GetNavLogbookFileName(Logbook.get()));
  FList->clearSelection();
  FList->setCurrentItem(Row);
  Row->setSelected(true);
  UpdateButtons();
}

// Asks once for the whole selection, then deletes each selected file in turn. The active logbook's
// row is deselected and kept, and a note at the end says so. A failing delete shows its error and
// ends the loop.
void TFormLogbookManager::DeleteClick() {
  const QList<QTreeWidgetItem*> Selected = FList->selectedItems();
  if (Selected.isEmpty()) return;
  if (MessageDlg(LangStr(Selected.size() == 1 ? TextDeleteOne : TextDeleteMany), mtConfirmation, {mbYes, mbNo}, 0) !=
      mrYes)
    return;
  bool ActiveKept = false;
  // selectedItems returned a copy, so deleting items during the loop does not disturb the list
  // being walked.
  for (QTreeWidgetItem* Row : Selected) {
    if (IsActive(Row)) {
      ActiveKept = true;
      Row->setSelected(false);
      continue;
    }
    IKvError* Error = nullptr;
    DeleteNavLogbook(FileOf(Row), Error);
    if (Error) {
      // The rows of the logbooks deleted so far go; this one and the rest stay.
      MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
      break;
    }
    // Deleting a tree item removes it from the tree.
    delete Row;
  }
  UpdateButtons();
  if (ActiveKept)
    MessageDlg(LangStr(TextNotAllDeleted) + QStringLiteral("\r\n\r\n") + LangStr(TextActiveOne), mtInformation,
               {mbOK}, 0);
}

// The active logbook is shown from the program's own object rather than reloaded from its file.
// Any other logbook is loaded with FUTCOffset just for the viewer. Afterwards the row is re-read,
// so a name or entry count changed in the viewer shows at once.
void TFormLogbookManager::ViewClick() {
  QTreeWidgetItem* Row = FList->currentItem();
  if (!Row || EntriesOf(Row) < 0) return;
  // The manager stays shown under the viewer: hiding a dialog that runs modally ends its run.
  if (IsActive(Row)) {
    TFormLogbookViewer::Execute(FActive, FEnv);
  } else {
    IKvError* Error = nullptr;
    TKvPtr<INavLogbook> Logbook = LoadNavLogbookFromFile(FileOf(Row), FUTCOffset, Error);
    if (Logbook)
      TFormLogbookViewer::Execute(Logbook.get(), FEnv);
    else
      MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
  }
  ReadRow(Row);
  UpdateButtons();
}

// Open only closes the dialog as accepted; Execute then reads the focused row's file.
void TFormLogbookManager::OpenClick() {
  if (FList->currentItem()) accept();
}

// F1 opens the same help page as the Help button; every other key goes to the base dialog.
void TFormLogbookManager::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F1) {
    HTMLHelper().ShowContext(HelpLogbookManager);
    return;
  }
  TFormScaled::keyPressEvent(Event);
}

// FileName stays empty unless the dialog ends accepted, so Cancel, Close and a null Env all give
// an empty name.
void TFormLogbookManager::Execute(THarvex4NavEnv* Env, INavLogbook* ActiveLogbook, QString& FileName) {
  FileName.clear();
  if (!Env) return;
  TFormLogbookManager Form(Env, ActiveLogbook);
  if (Form.exec() == QDialog::Accepted) FileName = Form.FocusedFile();
}
