/*
 * Shows the environment's GRIB manager as a checkable, sorted tree and lets the user add, delete,
 * download and update files and pick parameter colours. Execute waits for the start's load, runs
 * the form modally and commits afterwards however the dialog closed. Each change to the manager or
 * to the missing-file records is followed by Rebuild, which rebuilds TGRIBManagerModel, expands
 * the tree and refreshes the buttons. Before files or missing records are removed, the model hands
 * its active states over and lets go of its rows. AddFiles loads through LoadGRIBFiles and reports
 * every file that was skipped, refused or only read in part in one message.
 */
#include "FrmGRIBManager.h"

#include "FrmGRIBDownload.h"
#include "GRIBManagerModel.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/FrmMsg.h>
#include <core/GRIBLoader.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/KvHTMLHelp.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QApplication>
#include <QColorDialog>
#include <QDebug>
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Icons of the Add dialog by name alone: the system's choice reads each file's first bytes to know
// its type, on the thread that draws the dialog, so that one file on a share that stopped
// answering would freeze the dialog for ever. The icons are made once, on the UI thread: the
// dialog's lister asks from a thread of its own.
class TNameIconProvider final : public QAbstractFileIconProvider {
public:
  // All seven icons are taken from the application style here, so the lister thread only ever
  // returns copies of icons that are already made.
  TNameIconProvider() {
    const QStyle* Style = QApplication::style();
    FFolder = Style->standardIcon(QStyle::SP_DirIcon);
    FFile = Style->standardIcon(QStyle::SP_FileIcon);
    FDrive = Style->standardIcon(QStyle::SP_DriveHDIcon);
    FComputer = Style->standardIcon(QStyle::SP_ComputerIcon);
    FNetwork = Style->standardIcon(QStyle::SP_DriveNetIcon);
    FDesktop = Style->standardIcon(QStyle::SP_DesktopIcon);
    FTrash = Style->standardIcon(QStyle::SP_TrashIcon);
  }
  // Any type the switch does not name, File included, falls through to the plain file icon.
  QIcon icon(IconType Type) const override {
    switch (Type) {
      case Computer:
        return FComputer;
      case Desktop:
        return FDesktop;
      case Trashcan:
        return FTrash;
      case Network:
        return FNetwork;
      case Drive:
        return FDrive;
      case Folder:
        return FFolder;
      case File:
        break;
    }
    return FFile;
  }
  // What the lister found already (it looks at every entry to list it); nothing more is read.
  QIcon icon(const QFileInfo& Info) const override {
    // Roots are tested before isDir because a root is also a directory and would otherwise get the
    // folder icon.
    if (Info.isRoot()) return FDrive;
    return Info.isDir() ? FFolder : FFile;
  }
  // In Qt's own words (and translations) for these types.
  QString type(const QFileInfo& Info) const override {
    // The context and source texts are Qt's own, so Qt's translations are found for them; for
    // example "chart.grb2" gives "grb2 File" in English, and a name without a suffix gives just
    // "File".
    if (Info.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    const QString Suffix = Info.suffix();
    if (Suffix.isEmpty()) return QCoreApplication::translate("QAbstractFileIconProvider", "File");
    return QCoreApplication::translate("QAbstractFileIconProvider", "%1 File", "%1 is a file name suffix, for example txt")
        .arg(Suffix);
  }

private:
  QIcon FFolder, FFile, FDrive, FComputer, FNetwork, FDesktop, FTrash;
};

constexpr int HelpContext = 16003;

// Each TLanguageStrings holds eight texts in one fixed language order and LangStr gives the one
// shown; an ampersand marks the accelerator letter.
const TLanguageStrings TextHelp = {"&Help (F1)", "&Help (F1)", "&Hilfe (F1)", "&Aide (F1)", "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
const TLanguageStrings TextCaption = {"GRIB Manager", "GRIB-beheer", "GRIB-Verwaltung", "Gestionnaire GRIB",
                                      "Gestor GRIB", "Gestione GRIB", "GRIB-håndtering", "GRIB-hanterare"};
const TLanguageStrings TextAdd = {"&Add", "&Toevoegen", "Hin&zufügen", "A&jouter", "&Añadir", "&Aggiungi", "&Tilføj", "&Lägg till"};
const TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
const TLanguageStrings TextDelete = {"&Delete", "&Verwijderen", "&Löschen", "&Supprimer", "&Eliminar", "&Elimina", "&Slet", "&Ta bort"};
const TLanguageStrings TextDownload = {"D&ownload", "D&ownloaden", "Her&unterladen", "Télé&charger", "&Descargar",
                                       "&Scarica", "H&ent", "Hä&mta"};
const TLanguageStrings TextUpdate = {"&Update", "&Bijwerken", "A&ktualisieren", "&Mettre à jour", "Ac&tualizar",
                                     "A&ggiorna", "&Opdater", "&Uppdatera"};
const TLanguageStrings TextInfo = {"Check the GRIB data you wish to activate", "Vink de GRIB-gegevens aan die u wilt activeren",
                                   "Markieren Sie die GRIB-Daten, die Sie aktivieren möchten",
                                   "Cochez les données GRIB que vous souhaitez activer",
                                   "Marque los datos GRIB que desea activar", "Selezionare i dati GRIB da attivare",
                                   "Markér de GRIB-data, du vil aktivere", "Markera de GRIB-data du vill aktivera"};
const TLanguageStrings TextOpenTitle = {"Select a GRIB file to load", "Kies een GRIB-bestand om te laden",
                                        "GRIB-Datei zum Laden wählen", "Choisir un fichier GRIB à charger",
                                        "Seleccione un archivo GRIB para cargar", "Selezionare un file GRIB da caricare",
                                        "Vælg en GRIB-fil der skal indlæses", "Välj en GRIB-fil att läsa in"};
// Two filters separated by ";;", Qt's file-dialog syntax: the GRIB suffixes first, so they are the
// default, then all files.
const TLanguageStrings TextOpenFilter = {"GRIB files (*.grb *.grb2 *.grib *.grib2);;All files (*)",
                                         "GRIB-bestanden (*.grb *.grb2 *.grib *.grib2);;Alle bestanden (*)",
                                         "GRIB-Dateien (*.grb *.grb2 *.grib *.grib2);;Alle Dateien (*)",
                                         "Fichiers GRIB (*.grb *.grb2 *.grib *.grib2);;Tous les fichiers (*)",
                                         "Archivos GRIB (*.grb *.grb2 *.grib *.grib2);;Todos los archivos (*)",
                                         "File GRIB (*.grb *.grb2 *.grib *.grib2);;Tutti i file (*)",
                                         "GRIB-filer (*.grb *.grb2 *.grib *.grib2);;Alle filer (*)",
                                         "GRIB-filer (*.grb *.grb2 *.grib *.grib2);;Alla filer (*)"};
// The %1 is filled in AddFiles with the product title, or with the application's display name when
// no program info is found.
const TLanguageStrings TextUnsupported = {
    "The following GRIB files contain parameters that are unsupported by %1:",
    "De volgende GRIB-bestanden bevatten parameters die %1 niet ondersteunt:",
    "Die folgenden GRIB-Dateien enthalten Parameter, die %1 nicht unterstützt:",
    "Les fichiers GRIB suivants contiennent des paramètres non pris en charge par %1 :",
    "Los siguientes archivos GRIB contienen parámetros que %1 no admite:",
    "I seguenti file GRIB contengono parametri non supportati da %1:",
    "Følgende GRIB-filer indeholder parametre, som %1 ikke understøtter:",
    "Följande GRIB-filer innehåller parametrar som %1 inte stöder:"};
const TLanguageStrings TextAlreadyAdded = {
    "The following GRIB files have already been added:", "De volgende GRIB-bestanden zijn al toegevoegd:",
    "Die folgenden GRIB-Dateien wurden bereits hinzugefügt:", "Les fichiers GRIB suivants ont déjà été ajoutés :",
    "Los siguientes archivos GRIB ya se han añadido:", "I seguenti file GRIB sono già stati aggiunti:",
    "Følgende GRIB-filer er allerede tilføjet:", "Följande GRIB-filer har redan lagts till:"};
const TLanguageStrings TextReadErrors = {
    "An error has occurred reading the following GRIB files:", "Er is een fout opgetreden bij het lezen van de volgende GRIB-bestanden:",
    "Beim Lesen der folgenden GRIB-Dateien ist ein Fehler aufgetreten:", "Une erreur s'est produite à la lecture des fichiers GRIB suivants :",
    "Se produjo un error al leer los siguientes archivos GRIB:", "Si è verificato un errore durante la lettura dei seguenti file GRIB:",
    "Der opstod en fejl under læsning af følgende GRIB-filer:", "Ett fel uppstod när följande GRIB-filer lästes:"};
const TLanguageStrings TextInvalid = {"These might be invalid GRIB files.", "Dit zijn mogelijk ongeldige GRIB-bestanden.",
                                      "Dies sind möglicherweise ungültige GRIB-Dateien.", "Ces fichiers GRIB sont peut-être invalides.",
                                      "Puede que sean archivos GRIB no válidos.", "Potrebbero essere file GRIB non validi.",
                                      "Det kan være ugyldige GRIB-filer.", "Det kan vara ogiltiga GRIB-filer."};
const TLanguageStrings TextReadInPart = {
    "The following GRIB files were read in part:", "De volgende GRIB-bestanden zijn gedeeltelijk gelezen:",
    "Die folgenden GRIB-Dateien wurden nur zum Teil gelesen:", "Les fichiers GRIB suivants n'ont été lus qu'en partie :",
    "Los siguientes archivos GRIB se leyeron solo en parte:", "I seguenti file GRIB sono stati letti solo in parte:",
    "Følgende GRIB-filer blev kun læst delvist:", "Följande GRIB-filer lästes bara delvis:"};
const TLanguageStrings TextDeleteCaption = {"Delete GRIB files", "GRIB-bestanden verwijderen", "GRIB-Dateien löschen",
                                            "Supprimer des fichiers GRIB", "Eliminar archivos GRIB", "Elimina file GRIB",
                                            "Slet GRIB-filer", "Ta bort GRIB-filer"};
const TLanguageStrings TextDeleteMessage = {
    "U have selected the following GRIB-files which will be deleted from the list.",
    "U hebt de volgende GRIB-bestanden gekozen, die uit de lijst worden verwijderd.",
    "Sie haben die folgenden GRIB-Dateien gewählt, die aus der Liste entfernt werden.",
    "Vous avez choisi les fichiers GRIB suivants, qui seront retirés de la liste.",
    "Ha elegido los siguientes archivos GRIB, que se quitarán de la lista.",
    "Sono stati scelti i seguenti file GRIB, che verranno tolti dall'elenco.",
    "Du har valgt følgende GRIB-filer, som fjernes fra listen.",
    "Du har valt följande GRIB-filer, som tas bort från listan."};
const TLanguageStrings TextDeleteColumn = {"GRIB file(s)", "GRIB-bestand(en)", "GRIB-Datei(en)", "Fichier(s) GRIB",
                                           "Archivo(s) GRIB", "File GRIB", "GRIB-fil(er)", "GRIB-fil(er)"};
const TLanguageStrings TextDeleteQuestion = {
    "Are you sure you wish to delete these GRIB-files from the list?",
    "Weet u zeker dat u deze GRIB-bestanden uit de lijst wilt verwijderen?",
    "Möchten Sie diese GRIB-Dateien wirklich aus der Liste entfernen?",
    "Voulez-vous vraiment retirer ces fichiers GRIB de la liste ?",
    "¿Seguro que desea quitar estos archivos GRIB de la lista?",
    "Togliere davvero questi file GRIB dall'elenco?",
    "Er du sikker på, at du vil fjerne disse GRIB-filer fra listen?",
    "Vill du verkligen ta bort dessa GRIB-filer från listan?"};

// Each file on its own line; below it, indented, what the engine said of it (when it said something).
QString ListPart(const QString& Head, const QStringList& Files, const QHash<QString, QString>& Reasons = {}) {
  // Example: Head "X", Files ["a.grb"] and Reasons {"a.grb": "bad\nmore"} give "X\r\n\n -
  // a.grb\r\n   bad\r\n   more\r\n".
  QString Text = Head + QStringLiteral("\r\n\n");
  for (const QString& File : Files) {
    Text += QStringLiteral(" - ") + File + QStringLiteral("\r\n");
    // A file with no entry in Reasons gets an empty string, so no indented line follows it;
    // SkipEmptyParts also drops blank lines inside a reason.
    for (const QString& Line : Reasons.value(File).split(u'\n', Qt::SkipEmptyParts))
      Text += QStringLiteral("   ") + Line + QStringLiteral("\r\n");
  }
  return Text;
}

}  // namespace

void TFormGRIBManager::Execute(THarvex4NavEnv* Env, const IGeodeticCalibration* Calibration,
                               const std::function<void()>& OnChanged) {
  // The list it shows is whole only once the stored files are in: it waits for the start's load,
  // and a Cancel there leaves it closed.
  if (Env->GRIBStartLoad && !Env->GRIBStartLoad->Wait(QApplication::activeWindow(), LangStr(TextCaption))) return;
  TFormGRIBManager Form(Env, OnChanged, Calibration, QApplication::activeWindow());
  Form.exec();
  // Commit runs whether the dialog was accepted or rejected; Close is wired to reject, so every
  // way of closing writes the states and the file list.
  Form.Commit();
}

TFormGRIBManager::TFormGRIBManager(THarvex4NavEnv* Env, const std::function<void()>& OnChanged,
                                   const IGeodeticCalibration* Calibration, QWidget* Parent)
    : TFormScaled(Parent), FEnv(Env), FOnChanged(OnChanged), FCalibration(Calibration) {
  auto* Main = new QVBoxLayout(this);
  FLabelInfo = new QLabel(this);
  Main->addWidget(FLabelInfo);
  FListView = new TGroupedTreeView(this);
  FListView->SetCellCheckBoxes(true);
  // The model gets a pointer to the missing-file records and shows them as rows, which is why any
  // erase from that list is followed by a Rebuild.
  FModel = new TGRIBManagerModel(Env->GRIBManager.get(), Env->GetUTCOffset(), &Env->GRIBMissingFiles, this);
  FListView->setModel(FModel);
  FListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Only double-click and the edit key start editing; a single click goes to ListViewClicked for
  // buttons and the colour swatch.
  FListView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  FListView->setSortingEnabled(true);
  FListView->header()->setSortIndicator(TGRIBManagerModel::ColName, Qt::AscendingOrder);
  // Wider than the 96-dpi design so that kind names, both times and the longest titles fit.
  const int Widths[] = {75, 210, 320, 80, 125};
  for (int C = 0; C < TGRIBManagerModel::ColumnCount; ++C) FListView->setColumnWidth(C, Widths[C]);
  FListView->setMinimumSize(830, 260);
  Main->addWidget(FListView, 1);
  auto* Buttons = new QHBoxLayout;
  FButtonAdd = new QPushButton(this);
  FButtonDelete = new QPushButton(this);
  FButtonDownload = new QPushButton(this);
  FButtonUpdate = new QPushButton(this);
  FButtonClose = new QPushButton(this);
  auto* ButtonHelp = new QPushButton(LangStr(TextHelp), this);
  // The four action buttons and Help sit on the left, and the stretch pushes Close alone to the
  // right edge.
  for (QPushButton* Button : {FButtonAdd, FButtonDelete, FButtonDownload, FButtonUpdate}) Buttons->addWidget(Button);
  Buttons->addWidget(ButtonHelp);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonClose);
  Main->addLayout(Buttons);
  // Close is the default button, so Enter closes the dialog rather than adding or deleting.
  FButtonClose->setDefault(true);
  connect(ButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpContext); });
  // F1 clicks the Help button, so the key and the mouse take the same path to the help context.
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ButtonHelp, &QPushButton::click);
  SetLanguageTexts();

  connect(FButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
  connect(FButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
  connect(FButtonDownload, &QPushButton::clicked, this, [this] { ButtonDownloadClick(); });
  connect(FButtonUpdate, &QPushButton::clicked, this, [this] { ButtonUpdateClick(); });
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  // Every selection change re-decides whether Delete and Update are enabled.
  connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { RefreshButtons(); });
  connect(FListView, &QAbstractItemView::clicked, this, [this](const QModelIndex& Index) { ListViewClicked(Index); });
  // The first fill of the model; until here the tree has no rows.
  Rebuild();
}

TFormGRIBManager::~TFormGRIBManager() = default;

void TFormGRIBManager::SetLanguageTexts() {
  setWindowTitle(LangStr(TextCaption));
  FLabelInfo->setText(LangStr(TextInfo));
  FButtonAdd->setText(LangStr(TextAdd));
  FButtonClose->setText(LangStr(TextClose));
  FButtonDelete->setText(LangStr(TextDelete));
  FButtonDownload->setText(LangStr(TextDownload));
  FButtonUpdate->setText(LangStr(TextUpdate));
}

// Rebuilding the model resets it, which drops expansion and selection, so the tree is expanded
// again and the buttons re-evaluated for the empty selection.
void TFormGRIBManager::Rebuild() {
  FModel->Rebuild();
  FListView->expandAll();
  RefreshButtons();
}

// The model's check states go onto the parameters first, then the manager's current file list is
// written to the settings.
void TFormGRIBManager::Commit() {
  FModel->Apply();
  WriteGRIBFiles(FEnv->GRIBFileList());
}

// Delete needs any selected row; Update needs exactly one selected row that maps to a file with a
// positive source. Files added from disk get source 0 in AddFiles and never enable it.
void TFormGRIBManager::RefreshButtons() {
  const QModelIndexList Rows = FListView->selectionModel()->selectedRows();
  FButtonDelete->setEnabled(!Rows.isEmpty());
  const IGRIBFile* File = Rows.size() == 1 ? FModel->FileOf(Rows.first()) : nullptr;
  FButtonUpdate->setEnabled(File && File->GetSource() > 0);
}

void TFormGRIBManager::ButtonAddClick() {
  // The folder of the last Add is kept under this registry section and value; on a first run the
  // home folder is used.
  const QString Section = QStringLiteral("Desktop\\GRIBManager"), Value = QStringLiteral("AddFolder");
  const QString Folder = FileDialogFolder(AppRegReadStringDef(GetAppReg(), 1, Section, Value, QDir::homePath()));
  QFileDialog Dialog(this, LangStr(TextOpenTitle), Folder, LangStr(TextOpenFilter));
  Dialog.setFileMode(QFileDialog::ExistingFiles);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  TNameIconProvider Icons;
  // The provider is a local that outlives exec; the dialog only points at it.
  Dialog.setIconProvider(&Icons);
  if (Dialog.exec() != QDialog::Accepted) return;
  const QStringList Files = Dialog.selectedFiles();
  if (Files.isEmpty()) return;
  IKvError* Error = nullptr;
  // The folder of the first chosen file is remembered for the next Add; a failed write only loses
  // that folder and does not stop the add.
  AppRegWriteString(GetAppReg(), 1, Section, Value, QFileInfo(Files.first()).absolutePath(), Error);
  AddFiles(Files);
}

void TFormGRIBManager::AddFiles(const QStringList& Files) {
  IGRIBManager* Manager = FEnv->GRIBManager.get();
  QStringList Unsupported;
  QStringList Already;
  QStringList Unreadable;
  QStringList InPart;
  QHash<QString, QString> Reasons;
  // An unreadable file that may be no GRIB file at all (not one that only took too long to read).
  bool MaybeInvalid = false;
  QStringList ToLoad;
  // A file that the list keeps as missing (its stick plugged in again) is loaded with that
  // record's time offset and takes the record's place with its stored settings.
  std::vector<int32_t> Offsets;
  std::vector<int> MissingIndex;
  // Each name is either set aside as already present or queued in ToLoad, with MissingIndex and
  // Offsets filled in step, so the R-th entry of each belongs to the R-th queued name.
  for (const QString& Name : Files) {
    // Case-insensitive against both the names queued earlier in this selection and the files
    // already in the manager; selecting "A.GRB" and "a.grb" together puts the second under
    // Already.
    bool Loaded = ToLoad.contains(Name, Qt::CaseInsensitive);
    for (int32_t I = 0; I < Manager->GetCount() && !Loaded; ++I)
      Loaded = GetGRIBFileName(Manager->GetFile(I)).compare(Name, Qt::CaseInsensitive) == 0;
    if (Loaded) {
      Already << Name;
      continue;
    }
    ToLoad << Name;
    const auto& Missing = FEnv->GRIBMissingFiles;
    const auto Kept = std::find_if(Missing.begin(), Missing.end(),
                                   [&Name](const TGRIBFileSetting& F) { return SameGRIBFileName(F.FileName, Name); });
    // -1 and offset 0 mark a file that no missing record knows; a matched file carries the
    // record's index and stored time offset.
    MissingIndex.push_back(Kept == Missing.end() ? -1 : static_cast<int>(Kept - Missing.begin()));
    Offsets.push_back(Kept == Missing.end() ? 0 : Kept->TimeOffset);
  }
  // Off the UI thread, with a progress window whose Cancel adds nothing.
  std::vector<TGRIBLoaded> Results = LoadGRIBFiles(ProgramGRIBOptions, ToLoad, Offsets, this, LangStr(TextCaption));
  // An empty result for a non-empty queue is taken as the Cancel of the progress window: nothing
  // is added and no message is shown. With an empty queue (all names already present) it goes on
  // so that those names are still reported.
  if (Results.empty() && !ToLoad.isEmpty()) return;
  std::vector<int> Found;  // missing records whose files are in now
  // The R-th result is matched to MissingIndex[R], the entry made for the R-th queued name.
  for (size_t R = 0; R < Results.size(); ++R) {
    TGRIBLoaded& Result = Results[R];
    const QString& Name = Result.FileName;
    // A failed file keeps the engine's reason for the message; only GRIBErrorUnsupported goes to
    // the unsupported list, every other code counts as unreadable.
    if (!Result.File) {
      Reasons.insert(Name, Result.Error);
      (Result.Code == GRIBErrorUnsupported ? Unsupported : Unreadable) << Name;
      // Example: one file failing with GRIBErrorTooSlow and one with GRIBErrorUnsupported leave
      // MaybeInvalid false, so the closing hint about invalid files is not added.
      MaybeInvalid = MaybeInvalid || (Result.Code != GRIBErrorUnsupported && Result.Code != GRIBErrorTooSlow);
      continue;
    }
    // Released from the result so the manager's insert below holds the file.
    IGRIBFile* File = Result.File.release();
    if (const int Index = MissingIndex[R]; Index >= 0) {
      // The record's stored settings go onto the new file before it is inserted, and its index is
      // kept so the record can be erased after the loop.
      ApplyGRIBFileSetting(File, FEnv->GRIBMissingFiles[static_cast<size_t>(Index)]);
      Found.push_back(Index);
      // At its place of the stored list: the order decides which of two overlapping files shows.
      QStringList Loaded;
      // The current names are gathered for each file, since inserts earlier in this loop change
      // the manager's list.
      for (int32_t I = 0; I < Manager->GetCount(); ++I) Loaded << GetGRIBFileName(Manager->GetFile(I));
      Manager->InsertFileAt(File, GRIBStoredPlace(Loaded, Name, FEnv->GRIBStoredOrder()));
    } else {
      // Source 0 marks a file added from disk, which RefreshButtons never offers for Update.
      File->SetSource(0);
      Manager->InsertFile(File);
    }
    // Damaged messages and time steps left out are told, though the file loaded.
    const QString Warning = QString::fromUtf8(File->GetLoadWarning()->View());
    if (!Warning.isEmpty()) {
      InPart << Name;
      Reasons.insert(Name, Warning);
    }
  }
  // The list's rows point into the missing records: it is built again at once, before anything
  // (the message below) lets the view read them.
  std::sort(Found.rbegin(), Found.rend());
  Found.erase(std::unique(Found.begin(), Found.end()), Found.end());
  for (const int Index : Found) FEnv->GRIBMissingFiles.erase(FEnv->GRIBMissingFiles.begin() + Index);
  Rebuild();
  QString Text;
  if (!Unsupported.isEmpty()) {
    IProgInfo* Info = GetProgInfo();
    Text += ListPart(LangStr(TextUnsupported).arg(Info ? ProgInfoProductTitle(Info) : QGuiApplication::applicationDisplayName()),
                     Unsupported, Reasons);
    // A blank line separates this part from the next one only when another part follows.
    if (!Already.isEmpty() || !Unreadable.isEmpty()) Text += QStringLiteral("\r\n");
  }
  if (!Already.isEmpty()) {
    Text += ListPart(LangStr(TextAlreadyAdded), Already);
    if (!Unreadable.isEmpty()) Text += QStringLiteral("\r\n");
  }
  if (!Unreadable.isEmpty()) {
    Text += ListPart(LangStr(TextReadErrors), Unreadable, Reasons);
    // The closing line follows the list's last line break; without it, that break goes too.
    if (MaybeInvalid)
      Text += LangStr(TextInvalid);
    else
      Text.chop(2);
  }
  if (!InPart.isEmpty()) {
    // The read-in-part list is set off from any earlier part by an empty line.
    if (!Text.isEmpty()) Text += QStringLiteral("\r\n\r\n");
    Text += ListPart(LangStr(TextReadInPart), InPart, Reasons);
  }
  // One information message for everything, and none when every file was added cleanly.
  if (!Text.isEmpty()) MessageDlg(Text, mtInformation, {mbOK}, 0);
}

void TFormGRIBManager::ButtonDeleteClick() {
  const QModelIndexList Rows = FListView->selectionModel()->selectedRows();
  if (Rows.isEmpty()) return;
  std::vector<IGRIBFile*> Files;
  // Collects the selected rows into the confirmation list, keeping missing records and loaded
  // files apart, since they are removed in different places.
  TFormMsg Msg(3, false);
  Msg.SetCaption(LangStr(TextDeleteCaption));
  Msg.SetMessage(LangStr(TextDeleteMessage));
  Msg.SetColumnTitle(LangStr(TextDeleteColumn));
  Msg.SetQuestion(LangStr(TextDeleteQuestion));
  std::vector<int> Missing;
  for (const QModelIndex& Row : Rows) {
    // A row of a missing record is listed once per record index; its file name comes from the
    // record because no file is loaded for it.
    if (const int Index = FModel->MissingOf(Row); Index >= 0) {
      if (std::find(Missing.begin(), Missing.end(), Index) != Missing.end()) continue;
      Missing.push_back(Index);
      Msg.AddItem(QFileInfo(FEnv->GRIBMissingFiles[static_cast<size_t>(Index)].FileName).fileName(), QString(), nullptr,
                  false, false);
      continue;
    }
    IGRIBFile* File = FModel->FileOf(Row);
    if (!File) continue;
    Msg.AddItem(QFileInfo(GetGRIBFileName(File)).fileName(), QString(), nullptr, false, false);
    // The list shows a name for each selected file row, while Files keeps each file once so that
    // RemoveFile is called once per file.
    if (std::find(Files.begin(), Files.end(), File) == Files.end()) Files.push_back(File);
  }
  // Cancelling the question leaves the manager, the records and the model as they were.
  if (!Msg.Execute()) return;
  IGRIBManager* Manager = FEnv->GRIBManager.get();
  // The rows point into the files: the list goes before they do.
  FModel->ApplyAndForget();
  // Files are removed in reverse of the order they were collected.
  for (auto It = Files.rbegin(); It != Files.rend(); ++It) Manager->RemoveFile(*It);
  // Highest index first, so each erase leaves the lower indices of the records still to erase
  // valid.
  std::sort(Missing.rbegin(), Missing.rend());
  for (const int Index : Missing) FEnv->GRIBMissingFiles.erase(FEnv->GRIBMissingFiles.begin() + Index);
  // The caller is told only when loaded files left the manager; erasing missing records alone does
  // not call OnChanged.
  if (FOnChanged && !Files.empty()) FOnChanged();
  Rebuild();
}

void TFormGRIBManager::ButtonDownloadClick() {
  // -1 is passed here, where Update passes the selected file's index; the tree is rebuilt only
  // when the download dialog returns true.
  if (ShowGRIBDownload(FEnv, -1, FCalibration)) Rebuild();
}

void TFormGRIBManager::ButtonUpdateClick() {
  const QModelIndexList Rows = FListView->selectionModel()->selectedRows();
  if (Rows.size() != 1) return;
  const IGRIBFile* File = FModel->FileOf(Rows.first());
  // The same test as RefreshButtons, repeated because the click can come with a selection that
  // changed since the button was enabled.
  if (!File || File->GetSource() <= 0) return;
  // The active states chosen so far belong to the old file's parameters: hand them over first.
  const int32_t Index = FEnv->GRIBManager->IndexOf(File);
  FModel->ApplyAndForget();
  // The file's index tells the download dialog which file to update; Rebuild below runs whether or
  // not the update went through, as ApplyAndForget was already called.
  const bool Updated = ShowGRIBDownload(FEnv, Index, FCalibration);
  if (Updated && FOnChanged) FOnChanged();
  Rebuild();
}

void TFormGRIBManager::ListViewClicked(const QModelIndex& Index) {
  RefreshButtons();
  // Clicks outside the name column only refresh the buttons.
  if (Index.column() != TGRIBManagerModel::ColName) return;
  IGRIBParameter* Param = FModel->ParameterOf(Index);
  // Rows without a parameter (files and missing records) and parameters of kind 0 have no colour
  // to pick.
  if (!Param || Param->GetKind() == 0) return;
  // Only a click on the swatch at the cell's left edge picks a colour.
  const QRect Cell = FListView->visualRect(Index);
  // The cursor is mapped to viewport coordinates, the ones visualRect uses, so the two x values
  // can be compared.
  const QPoint At = FListView->viewport()->mapFromGlobal(QCursor::pos());
  if (At.x() > Cell.left() + 22) return;
  // The alpha byte is forced to opaque for the dialog and for the stored value; for example a
  // stored 0x0000FF opens as 0xFF0000FF.
  const QColor Chosen = QColorDialog::getColor(QColor::fromRgb(Param->GetColor() | 0xFF000000u), this);
  if (!Chosen.isValid()) return;
  Param->SetColor(Chosen.rgb() | 0xFF000000u);
  // The viewport is repainted so the swatch shows the new colour at once.
  FListView->viewport()->update();
}
