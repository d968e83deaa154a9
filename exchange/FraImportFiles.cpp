/*
 * Keeps the list of files to import for polar diagrams (kind 3), waypoints (4), routes (5) or
 * tracks (6). The list lives in a TImportFileListModel, shown by a sortable tree view that allows
 * several rows to be selected. Add opens a file dialog in the folder last used for the kind, and
 * AddFiles screens the picks before handing them to the model. Delete removes the selected rows
 * after a confirmation. SetKind empties the list and recaptions the page whenever the kind
 * changes, and Validate checks the list before the wizard moves on.
 */
#include "FraImportFiles.h"

#include "ImportFileListModel.h"
#include "DataSelectPages.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The same section as the single-file import page. This page keeps its folders under ImportFolder
// and ImportFolderPolars.
const QString Section = QStringLiteral("Desktop\\Import");

constexpr TLanguageStrings TextPolarFiles = {"Polar diagram files",        "Polaire diagrambestanden",
                                             "Polardiagrammdateien",       "Fichiers de diagramme polaire",
                                             "Archivos de diagrama polar", "File di diagramma polare",
                                             "Polardiagramfiler",          "Polardiagramfiler"};
constexpr TLanguageStrings TextWaypointFiles = {"Waypoint files",        "Waypointbestanden", "Wegpunktdateien",
                                                "Fichiers de waypoints", "Archivos de waypoints",
                                                "File di waypoint",      "Waypointfiler",     "Waypointfiler"};
constexpr TLanguageStrings TextRouteFiles = {"Route files",       "Routebestanden", "Routendateien", "Fichiers de route",
                                             "Archivos de ruta",  "File di rotta",  "Rutefiler",     "Ruttfiler"};
constexpr TLanguageStrings TextTrackFiles = {"Track files",       "Trackbestanden", "Trackdateien", "Fichiers de trace",
                                             "Archivos de traza", "File traccia",   "Sporfiler",    "Spårfiler"};
constexpr TLanguageStrings TextAdd = {"Add", "Toevoegen", "Hinzufügen", "Ajouter", "Añadir", "Aggiungi", "Tilføj", "Lägg till"};
constexpr TLanguageStrings TextDelete = {"Delete", "Verwijderen", "Löschen", "Supprimer",
                                         "Eliminar", "Elimina", "Slet", "Ta bort"};
constexpr TLanguageStrings TextInformation = {
    "Add the %1 you wish to import to the list below.", "Voeg de %1 die u wilt importeren toe aan de lijst hieronder.",
    "Fügen Sie die %1, die Sie importieren möchten, der Liste unten hinzu.",
    "Ajoutez à la liste ci-dessous les %1 à importer.", "Añada a la lista los %1 que desea importar.",
    "Aggiungere all'elenco sottostante i %1 da importare.", "Føj de %1, du vil importere, til listen nedenfor.",
    "Lägg till de %1 som du vill importera i listan nedan."};
constexpr TLanguageStrings TextAllFiles = {"All files (*.*)", "Alle bestanden (*.*)", "Alle Dateien (*.*)",
                                           "Tous les fichiers (*.*)", "Todos los archivos (*.*)",
                                           "Tutti i file (*.*)", "Alle filer (*.*)", "Alla filer (*.*)"};
constexpr TLanguageStrings TextTextFiles = {
    "Text files (*.txt, *.csv)", "Tekstbestanden (*.txt, *.csv)", "Textdateien (*.txt, *.csv)",
    "Fichiers texte (*.txt, *.csv)", "Archivos de texto (*.txt, *.csv)", "File di testo (*.txt, *.csv)",
    "Tekstfiler (*.txt, *.csv)", "Textfiler (*.txt, *.csv)"};
constexpr TLanguageStrings TextInTrackFolder = {
    "The selected track files are already in the track folder of %1 and can therefore not be imported.",
    "De gekozen trackbestanden staan al in de trackmap van %1 en kunnen daarom niet worden geïmporteerd.",
    "Die gewählten Trackdateien liegen bereits im Trackordner von %1 und können daher nicht importiert werden.",
    "Les fichiers de trace choisis sont déjà dans le dossier des traces de %1 et ne peuvent donc pas être importés.",
    "Los archivos de traza elegidos ya están en la carpeta de trazas de %1 y por eso no se pueden importar.",
    "I file traccia scelti sono già nella cartella delle tracce di %1 e quindi non possono essere importati.",
    "De valgte sporfiler ligger allerede i spormappen for %1 og kan derfor ikke importeres.",
    "De valda spårfilerna finns redan i spårmappen för %1 och kan därför inte importeras."};
constexpr TLanguageStrings TextCannotAdd = {
    "Cannot add the file \"%1\".\r\n\r\n%2.", "Kan het bestand \"%1\" niet toevoegen.\r\n\r\n%2.",
    "Die Datei \"%1\" kann nicht hinzugefügt werden.\r\n\r\n%2.", "Impossible d'ajouter le fichier \"%1\".\r\n\r\n%2.",
    "No se puede añadir el archivo \"%1\".\r\n\r\n%2.", "Impossibile aggiungere il file \"%1\".\r\n\r\n%2.",
    "Filen \"%1\" kan ikke tilføjes.\r\n\r\n%2.", "Filen \"%1\" kan inte läggas till.\r\n\r\n%2."};
constexpr TLanguageStrings TextConfirmDelete = {
    "Are you sure you want to delete the selected files from the import file list?",
    "Weet u zeker dat u de gekozen bestanden uit de importlijst wilt verwijderen?",
    "Möchten Sie die gewählten Dateien wirklich aus der Importliste entfernen?",
    "Voulez-vous vraiment retirer les fichiers choisis de la liste d'importation ?",
    "¿Seguro que desea quitar los archivos seleccionados de la lista de importación?",
    "Rimuovere davvero i file selezionati dall'elenco di importazione?",
    "Er du sikker på, at du vil fjerne de valgte filer fra importlisten?",
    "Vill du verkligen ta bort de valda filerna från importlistan?"};
constexpr TLanguageStrings TextNoFiles = {
    "No import files have been selected.\r\n\r\nPlease add at least one import file to the import file list.",
    "Er zijn geen importbestanden gekozen.\r\n\r\nVoeg ten minste één bestand toe aan de importlijst.",
    "Es wurden keine Importdateien gewählt.\r\n\r\nBitte fügen Sie der Importliste mindestens eine Datei hinzu.",
    "Aucun fichier à importer n'a été choisi.\r\n\r\nVeuillez ajouter au moins un fichier à la liste.",
    "No se ha seleccionado ningún archivo.\r\n\r\nAñada al menos un archivo a la lista de importación.",
    "Nessun file da importare è stato selezionato.\r\n\r\nAggiungere almeno un file all'elenco.",
    "Der er ikke valgt nogen importfiler.\r\n\r\nFøj mindst én fil til importlisten.",
    "Inga importfiler har valts.\r\n\r\nLägg till minst en fil i importlistan."};
constexpr TLanguageStrings TextMissingFiles = {
    "Invalid or non existing import files have been selected.\r\n\r\nPlease add only valid and existing import files "
    "to the import file list.",
    "Er zijn ongeldige of niet bestaande importbestanden gekozen.\r\n\r\nVoeg alleen geldige, bestaande bestanden toe.",
    "Es wurden ungültige oder nicht vorhandene Importdateien gewählt.\r\n\r\nBitte fügen Sie nur gültige, vorhandene "
    "Dateien hinzu.",
    "Des fichiers non valides ou inexistants ont été choisis.\r\n\r\nVeuillez n'ajouter que des fichiers valides et "
    "existants.",
    "Se han seleccionado archivos no válidos o inexistentes.\r\n\r\nAñada solo archivos válidos y existentes.",
    "Sono stati selezionati file non validi o inesistenti.\r\n\r\nAggiungere solo file validi ed esistenti.",
    "Der er valgt ugyldige eller ikke-eksisterende importfiler.\r\n\r\nTilføj kun gyldige, eksisterende filer.",
    "Ogiltiga eller obefintliga importfiler har valts.\r\n\r\nLägg bara till giltiga, befintliga filer."};

// The file's absolute folder, cleaned so that it can be compared: "/data/trk/../trk/a.trk" gives
// "/data/trk".
QString FolderOf(const QString& File) { return QDir::cleanPath(QFileInfo(File).absolutePath()); }

}  // namespace

// Env is used only for the track folder check in AddFiles and may be nullptr, which skips that
// check.
TFrameImportFiles::TFrameImportFiles(THarvex4NavEnv* Env, QWidget* Parent) : TFrameScaled(Parent), FEnv(Env) {
  FModel = new TImportFileListModel(this);
  QWidget* Information = CreateInformationStrip(this, FImageInformation, FLabelInformation);
  FListView = new QTreeView(this);
  FListView->setModel(FModel);
  FListView->setRootIsDecorated(false);
  FListView->setAlternatingRowColors(true);
  FListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows are read-only and are selected whole, several at once, which ButtonDeleteClick relies on
  // when it collects the selected rows.
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListView->setSortingEnabled(true);
  // The list starts sorted ascending on its first column, and a header click sorts it again.
  FListView->sortByColumn(0, Qt::AscendingOrder);
  FButtonAdd = new QPushButton(this);
  FButtonDelete = new QPushButton(this);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonAdd);
  Buttons->addWidget(FButtonDelete);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Information);
  Layout->addSpacing(5);
  Layout->addWidget(FListView, 1);
  Layout->addLayout(Buttons);
  connect(FButtonAdd, &QPushButton::clicked, this, &TFrameImportFiles::ButtonAddClick);
  connect(FButtonDelete, &QPushButton::clicked, this, &TFrameImportFiles::ButtonDeleteClick);
  // Delete's state is recomputed on every selection change and every model reset.
  connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFrameImportFiles::UpdateButtons);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TFrameImportFiles::UpdateButtons);
  ApplyCaptions();
  // Called once directly, so that Delete starts in the right state before any signal arrives.
  UpdateButtons();
}

const QStringList& TFrameImportFiles::FileNames() const { return FModel->Files(); }

QString TFrameImportFiles::Noun() const {
  // Kinds 3, 4 and 5 have their own noun; every other kind falls back to track files.
  switch (FKind) {
    case 3:
      return LangStr(TextPolarFiles);
    case 4:
      return LangStr(TextWaypointFiles);
    case 5:
      return LangStr(TextRouteFiles);
    default:
      return LangStr(TextTrackFiles);
  }
}

void TFrameImportFiles::ApplyCaptions() {
  FButtonAdd->setText(LangStr(TextAdd));
  FButtonDelete->setText(LangStr(TextDelete));
  // Within the sentence the noun is written small, but German nouns keep their capital.
  const bool German = LanguageID(GetCurrentLanguage()) == QLatin1String("de");
  FLabelInformation->setText(LangStr(TextInformation).arg(German ? Noun() : Noun().toLower()));
  // The same noun heads the list's column and titles the frame.
  FModel->SetHeader(Noun());
  setWindowTitle(Noun());
}

void TFrameImportFiles::SetKind(int Kind) {
  if (Kind == FKind) return;
  FKind = Kind;
  // Files added for one kind are never carried over to another, while the same kind again leaves
  // the list untouched.
  FModel->Clear();
  ApplyCaptions();
}

void TFrameImportFiles::UpdateButtons() {
  // Delete needs both rows and a selection; with an empty list or nothing selected it stays
  // disabled.
  FButtonDelete->setEnabled(FModel->rowCount() > 0 && FListView->selectionModel()->hasSelection());
}

void TFrameImportFiles::AddFiles(const QStringList& FileNames) {
  // An empty list returns at once, which also keeps first() below from being called on an empty
  // list.
  if (FileNames.isEmpty()) return;
  // Files picked in one dialog share a folder, so the first file's folder stands for all of them.
  // If that folder matches the tracks folder, compared case-insensitively after cleaning, a
  // warning is shown and nothing at all is added.
  if (FKind == 6 && FEnv &&
      FolderOf(FileNames.first()).compare(QDir::cleanPath(FEnv->TracksFolder), Qt::CaseInsensitive) == 0) {
    MessageDlg(LangStr(TextInTrackFolder).arg(ProgInfoProductTitle(GetProgInfo())), mtWarning, {mbOK}, 0);
    return;
  }
  QStringList Accepted;
  for (const QString& File : FileNames) {
    // Only track files are test-read here. A file whose track name cannot be read is reported with
    // its error and skipped, while the rest still go in. Files of kinds 3 to 5 are accepted
    // without being read.
    if (FKind == 6) {
      IKvError* Error = nullptr;
      GetNavTrackNameFromFile(File, Error);
      if (Error) {
        MessageDlg(LangStr(TextCannotAdd).arg(QFileInfo(File).fileName(), KvErrorToStr(Error)), mtError, {mbOK}, 0);
        continue;
      }
    }
    Accepted << File;
  }
  // If three tracks are picked and one fails, the model receives the other two in a single call.
  FModel->AddFiles(Accepted);
}

void TFrameImportFiles::ButtonAddClick() {
  // Files to import lie in the user's folders; only the polar diagrams that come with the program
  // are proposed from its own folder.
  const QString Home = QDir::homePath();
  // Polar diagrams keep a folder of their own, starting from DefaultPolarFolder. The other kinds
  // share ImportFolder, starting from the home folder.
  const QString Value = FKind == 3 ? QStringLiteral("ImportFolderPolars") : QStringLiteral("ImportFolder");
  const QString Folder = FileDialogFolder(
      AppRegReadStringDef(GetAppReg(), 1, Section, Value, FKind == 3 ? DefaultPolarFolder : Home), Home);
  QString Filter;
  // Qt filters read "Name (patterns);;Name (patterns)", with the patterns separated by spaces. The
  // text files' caption therefore has its comma removed, because "(*.txt, *.csv)" would make
  // "*.txt," a pattern of its own. Track files get no all-files choice.
  if (FKind == 3)
    Filter = LangStr(TextPolarFiles) + QStringLiteral(" (*.spd);;") + LangStr(TextAllFiles);
  else if (FKind == 6)
    Filter = LangStr(TextTrackFiles) + QStringLiteral(" (*.trk)");
  else
    Filter = LangStr(TextTextFiles).replace(QStringLiteral("*.txt, *.csv"), QStringLiteral("*.txt *.csv")) +
             QStringLiteral(";;") + LangStr(TextAllFiles);
  const QStringList Files = QFileDialog::getOpenFileNames(this, Noun(), Folder, Filter);
  // A cancelled dialog returns no files and leaves both the list and the stored folder as they
  // were.
  if (Files.isEmpty()) return;
  AddFiles(Files);
  IKvError* Error = nullptr;
  // The folder is stored even when AddFiles refused every file, so the next Add opens there again.
  AppRegWriteString(GetAppReg(), 1, Section, Value, FolderOf(Files.first()), Error);
}

void TFrameImportFiles::ButtonDeleteClick() {
  // Any answer but Yes, including closing the box, keeps the list as it is.
  if (MessageDlg(LangStr(TextConfirmDelete), mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
  QStringList Selected;
  // selectedRows gives one index per fully selected row, in column 0. The display text of that
  // index is what RemoveFiles is asked to drop.
  for (const QModelIndex& I : FListView->selectionModel()->selectedRows()) Selected << I.data().toString();
  FModel->RemoveFiles(Selected);
}

bool TFrameImportFiles::Validate() {
  // An empty list is refused with the no-files message before any file is looked at.
  if (FModel->Files().isEmpty()) {
    MessageDlg(LangStr(TextNoFiles), mtError, {mbOK}, 0);
    return false;
  }
  // The first entry that is not an existing regular file stops the check with one message for the
  // whole list: of a.txt, gone.txt and c.txt, gone.txt fails them all.
  for (const QString& F : FModel->Files())
    if (!QFileInfo(F).isFile()) {
      MessageDlg(LangStr(TextMissingFiles), mtError, {mbOK}, 0);
      return false;
    }
  return true;
}

// As on the single-file page, the information strip's image is unregistered from the night screen.
TFrameImportFiles::~TFrameImportFiles() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }
