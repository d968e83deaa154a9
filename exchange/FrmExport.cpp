/*
 * Runs an export wizard over the user's waypoint database and the files around it: tracks,
 * logbooks, polar diagrams, chart collections and text-format profiles. Page 9 picks one of six
 * kinds (1 data file, 2 GPX, 3 polar diagrams, 4 waypoint text, 5 route texts, 6 tracks). Pages 0
 * to 7 reuse two selection frames with page masks, and page 8 asks for the destination. The
 * selection ends up in shared lists that ClearSelection empties, the frames fill and
 * KeepWrittenKinds trims to what the kind writes. ExportWithProgress then runs one exporter with
 * the buttons disabled and a progress frame shown, and Summary counts what those lists held.
 */
#include "FrmExport.h"

#include "ExportTexts.h"
#include "FraDataSelect.h"
#include "FraExportDestination.h"
#include "FraExportProgress.h"
#include "FraExportType.h"
#include "FrmExportDuplicateAction.h"
#include "KvNavGPX.h"
#include "TxtFormatLine.h"
#include "WizardButtons.h"
#include "WizardTexts.h"

#include <core/Harvex4FormatTypes.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvFileIO.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibBinding.h>
#include <core/KvLibCharts.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibRoutes.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvException.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/profiles/KvTxtFormatProfileList.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>
#include <userdata/WaypointGroupRows.h>

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Help context passed to the wizard buttons.
constexpr int HelpContext = 4012;
// Codes ExportWriteErrorMessage recognises, whether ErrorToCode or the file-system checks in
// ExportWriteErrorCode produced them; any other code gets the error's own text.
constexpr int32_t ErrorDiskFull = 32;
constexpr int32_t ErrorAccessDenied = 0x10005;
constexpr int32_t ErrorWriteProtected = 0x10006;
// File system names are limited to 255 bytes; room is left for " (nnn)", the extension and the
// 14 bytes the copy's temporary name beside the target adds.
constexpr int MaxTrackNameBytes = 224;

constexpr TLanguageStrings TextCaption = {"Export",    "Exporteren",  "Exportieren", "Exporter",
                                          "Exportar",  "Esporta",     "Eksporter",   "Exportera"};
constexpr const TLanguageStrings& TextNext = WizardTexts::Next;
constexpr const TLanguageStrings& TextFinish = WizardTexts::Finish;
constexpr TLanguageStrings TextNoData = {
    "There is no data present that can be exported.", "Er zijn geen gegevens aanwezig die geëxporteerd kunnen worden.",
    "Es sind keine Daten vorhanden, die exportiert werden können.", "Il n'y a aucune donnée à exporter.",
    "No hay datos que se puedan exportar.", "Non ci sono dati da esportare.",
    "Der er ingen data, der kan eksporteres.", "Det finns inga data som kan exporteras."};
constexpr TLanguageStrings TextNoPolars = {
    "There are no polar diagrams available that can be exported.",
    "Er zijn geen polaire diagrammen beschikbaar die geëxporteerd kunnen worden.",
    "Es sind keine Polardiagramme vorhanden, die exportiert werden können.",
    "Il n'y a aucun diagramme polaire à exporter.", "No hay diagramas polares que se puedan exportar.",
    "Non ci sono diagrammi polari da esportare.", "Der er ingen polardiagrammer, der kan eksporteres.",
    "Det finns inga polardiagram som kan exporteras."};
constexpr TLanguageStrings TextNoWaypoints = {
    "There are no waypoints present in de database that can be exported.",
    "Er zijn geen waypoints in de database aanwezig die geëxporteerd kunnen worden.",
    "In der Datenbank sind keine Wegpunkte vorhanden, die exportiert werden können.",
    "Il n'y a dans la base de données aucun waypoint à exporter.",
    "No hay waypoints en la base de datos que se puedan exportar.",
    "Nel database non ci sono waypoint da esportare.",
    "Der er ingen waypoints i databasen, der kan eksporteres.",
    "Det finns inga waypoints i databasen som kan exporteras."};
constexpr TLanguageStrings TextNoRoutes = {
    "There are no routes present in de database that can be exported.",
    "Er zijn geen routes in de database aanwezig die geëxporteerd kunnen worden.",
    "In der Datenbank sind keine Routen vorhanden, die exportiert werden können.",
    "Il n'y a dans la base de données aucune route à exporter.",
    "No hay rutas en la base de datos que se puedan exportar.",
    "Nel database non ci sono rotte da esportare.",
    "Der er ingen ruter i databasen, der kan eksporteres.",
    "Det finns inga rutter i databasen som kan exporteras."};
constexpr TLanguageStrings TextNoTracks = {
    "There are no tracks available that can be exported.", "Er zijn geen tracks beschikbaar die geëxporteerd kunnen worden.",
    "Es sind keine Tracks vorhanden, die exportiert werden können.", "Il n'y a aucune trace à exporter.",
    "No hay tracks que se puedan exportar.", "Non ci sono tracce da esportare.",
    "Der er ingen spor, der kan eksporteres.", "Det finns inga spår som kan exporteras."};
constexpr TLanguageStrings TextNothingSelected = {
    "You have selected nothing to export.", "U heeft niets geselecteerd om te exporteren.",
    "Sie haben nichts zum Exportieren ausgewählt.", "Vous n'avez rien sélectionné à exporter.",
    "No ha seleccionado nada para exportar.", "Non avete selezionato nulla da esportare.",
    "Du har ikke valgt noget at eksportere.", "Du har inte valt något att exportera."};
constexpr TLanguageStrings TextSelectOne = {
    "Please select at least one item to export.", "Selecteer ten minste één item om te exporteren.",
    "Bitte wählen Sie mindestens ein Element zum Exportieren aus.", "Veuillez sélectionner au moins un élément à exporter.",
    "Seleccione al menos un elemento para exportar.", "Selezionate almeno un elemento da esportare.",
    "Vælg mindst ét element at eksportere.", "Välj minst ett objekt att exportera."};
constexpr TLanguageStrings TextReason = {"Reason: %1", "Reden: %1", "Grund: %1",  "Raison : %1",
                                         "Motivo: %1", "Motivo: %1", "Årsag: %1", "Orsak: %1"};
constexpr TLanguageStrings TextReadTrackFailed = {
    "Failed reading track file '%1'.", "Het lezen van trackbestand '%1' is mislukt.",
    "Die Trackdatei '%1' konnte nicht gelesen werden.", "Échec de la lecture du fichier de trace '%1'.",
    "No se pudo leer el archivo de track '%1'.", "Lettura del file di traccia '%1' non riuscita.",
    "Sporfilen '%1' kunne ikke læses.", "Det gick inte att läsa spårfilen '%1'."};
constexpr TLanguageStrings TextCopyTrackFailed = {
    "Failed to copy track file '%1' to '%2'.", "Het kopiëren van trackbestand '%1' naar '%2' is mislukt.",
    "Die Trackdatei '%1' konnte nicht nach '%2' kopiert werden.",
    "Échec de la copie du fichier de trace '%1' vers '%2'.", "No se pudo copiar el archivo de track '%1' a '%2'.",
    "Copia del file di traccia '%1' in '%2' non riuscita.", "Sporfilen '%1' kunne ikke kopieres til '%2'.",
    "Det gick inte att kopiera spårfilen '%1' till '%2'."};
constexpr TLanguageStrings TextReadPolarFailed = {
    "Failed reading polar diagram file '%1'.",
    "Het lezen van polair diagrambestand '%1' is mislukt.",
    "Die Polardiagrammdatei '%1' konnte nicht gelesen werden.",
    "Échec de la lecture du fichier de diagramme polaire '%1'.",
    "No se pudo leer el archivo de diagrama polar '%1'.",
    "Lettura del file di diagramma polare '%1' non riuscita.",
    "Polardiagramfilen '%1' kunne ikke læses.",
    "Det gick inte att läsa polardiagramfilen '%1'."};
constexpr TLanguageStrings TextCopyPolarFailed = {
    "Failed to copy polar diagram file '%1' to '%2'.",
    "Het kopiëren van polair diagrambestand '%1' naar '%2' is mislukt.",
    "Die Polardiagrammdatei '%1' konnte nicht nach '%2' kopiert werden.",
    "Échec de la copie du fichier de diagramme polaire '%1' vers '%2'.",
    "No se pudo copiar el archivo de diagrama polar '%1' a '%2'.",
    "Copia del file di diagramma polare '%1' in '%2' non riuscita.",
    "Polardiagramfilen '%1' kunne ikke kopieres til '%2'.",
    "Det gick inte att kopiera polardiagramfilen '%1' till '%2'."};
constexpr TLanguageStrings TextAborted = {"Export aborted.",        "Exporteren afgebroken.", "Export abgebrochen.",
                                          "Exportation annulée.",   "Exportación cancelada.", "Esportazione annullata.",
                                          "Eksport afbrudt.",       "Exporten avbröts."};
constexpr TLanguageStrings TextRoutePlansNotSaved = {
    "The route plans could not be saved; the data file holds their names as they are now.",
    "De routeplannen konden niet worden opgeslagen; het databestand bevat hun namen zoals ze nu zijn.",
    "Die Routenpläne konnten nicht gespeichert werden; die Datendatei enthält ihre Namen im jetzigen Stand.",
    "Les plans de route n'ont pas pu être enregistrés ; le fichier de données contient leurs noms actuels.",
    "No se pudieron guardar los planes de ruta; el archivo de datos contiene sus nombres actuales.",
    "Non è stato possibile salvare i piani di rotta; il file di dati contiene i loro nomi attuali.",
    "Ruteplanerne kunne ikke gemmes; datafilen indeholder deres navne, som de er nu.",
    "Ruttplanerna kunde inte sparas; datafilen innehåller deras namn som de är nu."};
constexpr TLanguageStrings TextCompleted = {"Export completed.",        "Exporteren voltooid.",
                                            "Export abgeschlossen.",    "Exportation terminée.",
                                            "Exportación finalizada.",  "Esportazione completata.",
                                            "Eksport fuldført.",        "Exporten är klar."};
constexpr TLanguageStrings TextExported = {"exported.", "geëxporteerd.", "exportiert.", "exporté(s).",
                                           "exportado(s).", "esportato/i.", "eksporteret.", "exporterade."};
// Indexed like the Counts array in Summary: waypoints, groups, types, polar diagrams, routes,
// tracks, logbooks, chart collections, route profiles, waypoint profiles.
constexpr TLanguageStrings TextNouns[10] = {
    {"waypoint(s)", "waypoint(s)", "Wegpunkt(e)", "waypoint(s)", "waypoint(s)", "waypoint", "waypoint(s)", "waypoint(s)"},
    {"waypointgroup(s)", "waypointgroep(en)", "Wegpunktgruppe(n)", "groupe(s) de waypoints", "grupo(s) de waypoints",
     "gruppo/i di waypoint", "waypointgruppe(r)", "waypointgrupp(er)"},
    {"waypoint type(s)", "waypointtype(n)", "Wegpunkttyp(en)", "type(s) de waypoints", "tipo(s) de waypoints",
     "tipo/i di waypoint", "waypointtype(r)", "waypointtyp(er)"},
    {"Polar diagram(s)", "Polair(e) diagram(men)", "Polardiagramm(e)", "Diagramme(s) polaire(s)",
     "Diagrama(s) polar(es)", "Diagramma/i polare/i", "Polardiagram(mer)", "Polardiagram"},
    {"route(s)", "route(s)", "Route(n)", "route(s)", "ruta(s)", "rotta/e", "rute(r)", "rutt(er)"},
    {"track(s)", "track(s)", "Track(s)", "trace(s)", "track(s)", "traccia/e", "spor", "spår"},
    {"logbook(s)", "logboek(en)", "Logbuch/Logbücher", "journal(aux) de bord", "cuaderno(s) de bitácora",
     "giornale/i di bordo", "logbog(bøger)", "loggbok(böcker)"},
    {"chart collection(s)", "kaartcollectie(s)", "Kartensammlung(en)", "collection(s) de cartes",
     "colección(es) de cartas", "raccolta/e di carte", "kortsamling(er)", "sjökortssamling(ar)"},
    {"route profile(s)", "routeprofiel(en)", "Routenprofil(e)", "profil(s) de routes", "perfil(es) de rutas",
     "profilo/i di rotta", "ruteprofil(er)", "ruttprofil(er)"},
    {"waypoint profile(s)", "waypointprofiel(en)", "Wegpunktprofil(e)", "profil(s) de waypoints",
     "perfil(es) de waypoints", "profilo/i di waypoint", "waypointprofil(er)", "waypointprofil(er)"}};

// Joins two texts with an empty line between them, e.g. a failure and its reason.
QString Two(const QString& First, const QString& Second) { return First + QStringLiteral("\n\n") + Second; }

// A box that asks or tells something during an export is answered with the ordinary cursor; the
// busy one comes back after it.
class TNormalCursor {
 public:
  TNormalCursor() {
    const QCursor* C = QApplication::overrideCursor();
    // Only a wait cursor is swapped; any other override cursor, or none, is left alone and not
    // restored.
    FBusy = C && C->shape() == Qt::WaitCursor;
    if (FBusy) QApplication::changeOverrideCursor(Qt::ArrowCursor);
  }
  ~TNormalCursor() {
    if (FBusy) QApplication::changeOverrideCursor(Qt::WaitCursor);
  }
  TNormalCursor(const TNormalCursor&) = delete;
  TNormalCursor& operator=(const TNormalCursor&) = delete;

 private:
  bool FBusy = false;
};

// Every box in this wizard goes through here, so the user answers it with the arrow cursor even
// mid-export.
void Message(const QString& Text, TMsgDlgType Type) {
  const TNormalCursor Normal;
  MessageDlg(Text, Type, {mbOK}, 0);
}

void Error(const QString& Text) { Message(Text, mtError); }

QString NameOnly(const QString& FileName) { return QFileInfo(FileName).fileName(); }

QString ReasonText(const QString& Reason) { return LangStr(TextReason).arg(Reason); }

// A file whose attributes cannot be read, or that does not exist, counts as not read-only.
bool IsReadOnlyFile(const QString& FileName) {
  IKvError* E = nullptr;
  const int32_t Attributes = KvFileGetAttributes(FileName, E);
  return !E && Attributes != KvInvalidFileAttributes && (Attributes & KvFileAttributeReadOnly);
}

// Copies the strings into a new library string list for the backup writer.
TKvPtr<IKvStrList> StrList(const QStringList& Strings) {
  TKvPtr<IKvStrList> List(StrListCreate());
  StringsToKvStrList(List.get(), Strings);
  return List;
}

// Cut to at most MaxBytes of UTF-8, never inside a character.
QString CutToBytes(QString Name, int MaxBytes) {
  while (Name.toUtf8().size() > MaxBytes) Name.chop(Name.size() >= 2 && Name.back().isLowSurrogate() ? 2 : 1);
  // For a name of 230 ASCII characters and a limit of 224, six chops leave 224 bytes; a character
  // outside the Basic Multilingual Plane is removed as its whole surrogate pair.
  return Name;
}

}  // namespace

// Builds the message for a failed write from the file's bare name. Disk full and access denied add
// their cause to the "cannot save" text; write protection gets its own text and a hint.
QString ExportWriteErrorMessage(const QString& FileName, int32_t Code, const QString& Reason) {
  const QString Name = NameOnly(FileName);
  switch (Code) {
    case ErrorDiskFull: return Two(LangStr(ExportTexts::CannotSave).arg(Name), LangStr(ExportTexts::DiskFull));
    case ErrorAccessDenied: return Two(LangStr(ExportTexts::CannotSave).arg(Name), LangStr(ExportTexts::AccessDenied));
    case ErrorWriteProtected:
      return Two(LangStr(ExportTexts::FileWriteProtected).arg(Name), LangStr(ExportTexts::RemoveProtection));
    default: {
      // Any trailing dots of the reason are cut and one is added: "Disk error.." becomes "Disk
      // error.".
      QString Text = Reason;
      while (Text.endsWith(u'.')) Text.chop(1);
      return Two(LangStr(ExportTexts::CannotSave).arg(Name), Text + u'.');
    }
  }
}

// Uses the code carried by the error if it has one. Otherwise it checks the file system in this
// order: the file exists with no write bit for anyone, the folder's file system is mounted
// read-only, the process cannot write and enter the folder, the file system has no free block for
// it. If none of these applies it returns 0, which gives the default message.
int32_t ExportWriteErrorCode(const QString& FileName, const IKvError* Error) {
  if (const int32_t Code = ErrorToCode(Error)) return Code;
  const QByteArray File = QFile::encodeName(FileName);
  const QByteArray Folder = QFile::encodeName(QFileInfo(FileName).absolutePath());
  struct stat St {};
  // stat fails for a file that does not exist yet, so a new file skips this check.
  if (::stat(File.constData(), &St) == 0 && (St.st_mode & 0222) == 0) return ErrorWriteProtected;
  struct statvfs Fs {};
  if (::statvfs(Folder.constData(), &Fs) == 0) {
    if (Fs.f_flag & ST_RDONLY) return ErrorWriteProtected;
    if (::access(Folder.constData(), W_OK | X_OK) != 0) return ErrorAccessDenied;
    if (Fs.f_bavail == 0) return ErrorDiskFull;
  }
  return 0;
}

// Creates the empty selection lists and gathers what can be exported before any frame exists,
// since TFrameDataSelectOther keeps pointers to the available lists and CountAvailableItems reads
// them.
TFormExport::TFormExport(THarvex4NavEnv* Env) : FEnv(Env) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  FDatabase = Env->UserDatabase;
  FManager = FDatabase->GetManager();
  FCollections.reset(ZRC2ChartCollectionListCreate());
  FGroups.reset(WaypointGroupListCreate(0));
  FRouteProfiles.reset(TxtFormatProfileListCreate());
  FWaypointProfiles.reset(TxtFormatProfileListCreate());
  FRoutes.reset(WaypointRouteListCreate(0));
  FTypes.reset(WaypointTypeListCreate(0));
  FWaypoints.reset(WaypointListCreate(0));
  GatherAvailableItems();

  FContents = new QWidget(this);
  auto* ContentsLayout = new QVBoxLayout(FContents);
  ContentsLayout->setContentsMargins(10, 10, 10, 10);
  FFrameType = new TFrameExportType(FContents);
  // This frame is created without a parent; the loop below gives it FContents like the others.
  FFrameData = new TFrameDataSelect(FManager, FDatabase, LangStr(WaypointGroupTexts::UserDatabase), 1,
                                    Env->DistanceSmallUnit);
  FFrameOther = new TFrameDataSelectOther(FContents, &FAvailCollections, &FAvailLogbooks, &FAvailRouteProfiles,
                                          &FAvailWaypointProfiles, &FAvailPolars, &FAvailTracks, 1);
  FFrameDestination =
      new TFrameExportDestination(FContents, Env->RTEProfiles.get(), Env->WPTProfiles.get(), Env);
  FFrameProgress = new TFrameExportProgress(FContents);
  // All frames share one layout and start hidden; PlaceFrame shows one at a time.
  for (QWidget* F :
       std::initializer_list<QWidget*>{FFrameType, FFrameData, FFrameOther, FFrameDestination, FFrameProgress}) {
    F->setParent(FContents);
    ContentsLayout->addWidget(F);
    F->hide();
  }
  CountAvailableItems();

  FButtons = CreateWizardButtons(this, FContents, HelpContext);
  connect(FButtons.Prev, &QPushButton::clicked, this, [this] { ButtonPrevClick(); });
  connect(FButtons.Next, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  setWindowTitle(LangStr(TextCaption));
  resize(684, 464);
  setMinimumSize(684, 464);
  // Starts on the kind page.
  ShowPage(9);
}

TFormExport::~TFormExport() {
  // The frames read the available lists, which die with the wizard's fields after this body.
  delete FFrameType;
  delete FFrameData;
  delete FFrameOther;
  delete FFrameDestination;
  delete FFrameProgress;
}

// Modal; the wizard gives no result back, as Summary or the error boxes already told the user.
void TFormExport::Execute(THarvex4NavEnv* Env) {
  TFormExport Form(Env);
  Form.exec();
}

// Fills the available lists: text-format profiles that are not the default, installed chart
// collections, polar diagrams, and track and logbook files whose headers can be read. A file whose
// name or info fails to load is left out without a message.
void TFormExport::GatherAvailableItems() {
  auto Profiles = [](ITxtFormatProfileManager* Manager, const char* Kind, TDataItemList& List) {
    if (!Manager) return;
    for (int32_t I = 0; I < Manager->GetCount(); ++I) {
      ITxtFormatProfile* P = Manager->GetProfile(I);
      if (!P->IsDefault())
        List.push_back(std::make_unique<TDataItem>(TDataItem{QString::fromLatin1(Kind), TxtFormatProfileGetName(P), P}));
    }
  };
  Profiles(FEnv->RTEProfiles.get(), "RTE", FAvailRouteProfiles);
  Profiles(FEnv->WPTProfiles.get(), "WPT", FAvailWaypointProfiles);
  if (FEnv->InstalledCharts)
    if (IZRC2ChartCollectionManager* Collections = FEnv->InstalledCharts->Collections())
      for (int32_t I = 0; I < Collections->GetCount(); ++I) {
        IZRC2ChartCollection* C = Collections->GetCollection(I);
        // Chart collections carry no file name; the collection itself is the item's payload.
        FAvailCollections.push_back(std::make_unique<TDataItem>(TDataItem{QString(), GetChartCollectionName(C), C}));
      }
  // The polar diagrams the route planner reads from the polar folder, as it finds them now.
  if (INavRoutePlannerManager* Planner = FEnv->RoutePlannerManager.get()) {
    Planner->RefreshPolarDiagrams();
    const IPolarDiagramList* Polars = Planner->GetPolarDiagrams();
    for (int32_t I = 0; I < Polars->GetCount(); ++I) {
      const IPolarDiagram* D = Polars->GetDiagram(I);
      FAvailPolars.push_back(
          std::make_unique<TDataItem>(TDataItem{KvStrToString(D->GetFileName()), GetPolarDiagramName(D), nullptr}));
    }
  }
  QStringList Files;
  if (!FEnv->TracksFolder.isEmpty()) FindFiles(FEnv->TracksFolder, QStringLiteral("*.trk"), false, &Files, false);
  for (const QString& File : Files) {
    IKvError* E = nullptr;
    const QString Name = GetNavTrackNameFromFile(File, E);
    if (!E) FAvailTracks.push_back(std::make_unique<TDataItem>(TDataItem{File, Name, nullptr}));
  }
  Files.clear();
  if (!FEnv->LogbookFolder.isEmpty()) FindFiles(FEnv->LogbookFolder, QStringLiteral("*.hvlb"), true, &Files, false);
  for (const QString& File : Files) {
    uint32_t Unused = 0;
    TDateTime Created = 0, First = 0, Last = 0;
    int32_t Offset = 0, Entries = 0;
    QString Name, Info;
    IKvError* E = nullptr;
    LoadNavLogbookInfo(File, Unused, Created, Offset, Name, Info, First, Last, Entries, E);
    if (!E) FAvailLogbooks.push_back(std::make_unique<TDataItem>(TDataItem{File, Name, nullptr}));
  }
}

// Database items count only when IsExportable; gathered files, collections and profiles all count,
// because the gathering already dropped those it could not read.
void TFormExport::CountAvailableItems() {
  auto Exportable = [this](auto Count, auto Item) {
    int N = 0;
    // Count and Item are member pointers into IWaypointManager, so one lambda counts waypoints,
    // groups, types and routes.
    for (int32_t I = 0; I < (FManager->*Count)(); ++I)
      if ((FManager->*Item)(I)->IsExportable()) ++N;
    return N;
  };
  FCounts.Waypoints = Exportable(&IWaypointManager::GetWaypointCount, &IWaypointManager::GetWaypoint);
  FCounts.Groups = Exportable(&IWaypointManager::GetGroupCount, &IWaypointManager::GetGroup);
  FCounts.Types = Exportable(&IWaypointManager::GetTypeCount, &IWaypointManager::GetType);
  FCounts.Routes = Exportable(&IWaypointManager::GetRouteCount, &IWaypointManager::GetRoute);
  FCounts.Collections = static_cast<int>(FAvailCollections.size());
  FCounts.Logbooks = static_cast<int>(FAvailLogbooks.size());
  FCounts.Polars = static_cast<int>(FAvailPolars.size());
  FCounts.RouteProfiles = static_cast<int>(FAvailRouteProfiles.size());
  FCounts.WaypointProfiles = static_cast<int>(FAvailWaypointProfiles.size());
  FCounts.Tracks = static_cast<int>(FAvailTracks.size());
}

// Hides every frame but the given one and then shows it, so exactly one frame is visible.
void TFormExport::PlaceFrame(QWidget* Frame) {
  for (QWidget* F :
       std::initializer_list<QWidget*>{FFrameType, FFrameData, FFrameOther, FFrameDestination, FFrameProgress})
    if (F != Frame) F->hide();
  Frame->show();
}

// Showing the same page again does nothing, so a frame keeps its state. The Next button reads
// Finish only on page 8, and Prev is off only on page 9.
void TFormExport::ShowPage(int Page) {
  if (Page == FPage) return;
  FButtons.Prev->setEnabled(false);
  FPage = Page;
  FButtons.Prev->setEnabled(Page != 9);
  FButtons.Next->setText(LangStr(Page == 8 ? TextFinish : TextNext));
  const TCounts& C = FCounts;
  // Each selection tab is turned on only when its kind has items: with 5 waypoints, no groups, 2
  // types and no routes, page 0 gets 1 | 4 = 5.
  auto Bit = [](int Count, unsigned Mask) { return Count > 0 ? Mask : 0u; };
  switch (Page) {
    case 0:
      FFrameData->SetPages(Bit(C.Waypoints, 1) | Bit(C.Groups, 2) | Bit(C.Types, 4) | Bit(C.Routes, 8));
      PlaceFrame(FFrameData);
      break;
    case 1:
      // The route and waypoint profiles share one tab, bit 8, which is on when either kind has
      // any.
      FFrameOther->SetPages(Bit(C.Collections, 1) | Bit(C.Logbooks, 2) | Bit(C.RouteProfiles + C.WaypointProfiles, 8) |
                            Bit(C.Tracks, 16));
      PlaceFrame(FFrameOther);
      break;
    case 2:
      FFrameData->SetPages(Bit(C.Waypoints, 1) | Bit(C.Routes, 8));
      PlaceFrame(FFrameData);
      break;
    // Pages 3 and 5 show the same track tab: page 3 on the GPX path and page 5 for track export.
    case 3:
    case 5:
      FFrameOther->SetPages(Bit(C.Tracks, 16));
      PlaceFrame(FFrameOther);
      break;
    case 4:
      FFrameOther->SetPages(Bit(C.Polars, 4));
      PlaceFrame(FFrameOther);
      break;
    case 6:
      // Fixed masks: kind 5 only reaches page 6 with routes and kind 4 only reaches page 7 with
      // waypoints, so the tab is never empty.
      FFrameData->SetPages(8);
      PlaceFrame(FFrameData);
      break;
    case 7:
      FFrameData->SetPages(1);
      PlaceFrame(FFrameData);
      break;
    case 8:
      FFrameDestination->SetKind(FKind);
      PlaceFrame(FFrameDestination);
      break;
    default: PlaceFrame(FFrameType); break;
  }
}

void TFormExport::ClearSelection() {
  FCollections->Clear();
  FGroups->Clear();
  FRouteProfiles->Clear();
  FWaypointProfiles->Clear();
  FRoutes->Clear();
  FTypes->Clear();
  FWaypoints->Clear();
  FLogbookFiles.clear();
  FRoutePlanNames.clear();
  FPolarFiles.clear();
  FTrackFiles.clear();
  // A frame keeps the pages of the path that showed it last; without any, it adds nothing to the
  // lists until the new path shows it.
  FFrameData->SetPages(0);
  FFrameOther->SetPages(0);
}

// Next from page 9 starts a path for the chosen kind and skips pages with nothing to show: a data
// file with no database items goes straight to page 1. A kind with nothing at all shows an error
// and stays on page 9.
void TFormExport::ButtonNextClick() {
  const TCounts& C = FCounts;
  switch (FPage) {
    case 9:
      FKind = FFrameType->Kind();
      // Lists left from an earlier path are emptied before the new path fills them.
      ClearSelection();
      switch (FKind) {
        case 1:
          if (C.UserData()) ShowPage(0);
          else if (C.OtherData()) ShowPage(1);
          else Error(LangStr(TextNoData));
          break;
        case 2:
          if (C.Waypoints + C.Routes > 0) ShowPage(2);
          else if (C.Tracks > 0) ShowPage(3);
          else Error(LangStr(TextNoData));
          break;
        case 3:
          if (C.Polars > 0) ShowPage(4);
          else Error(LangStr(TextNoPolars));
          break;
        case 4:
          if (C.Waypoints > 0) ShowPage(7);
          else Error(LangStr(TextNoWaypoints));
          break;
        case 5:
          if (C.Routes > 0) ShowPage(6);
          else Error(LangStr(TextNoRoutes));
          break;
        case 6:
          if (C.Tracks > 0) ShowPage(5);
          else Error(LangStr(TextNoTracks));
          break;
        default: break;
      }
      break;
    case 0:
      // After the database tabs, the other-data page follows only if there is other data;
      // otherwise the selection is checked and page 8 follows.
      if (C.OtherData()) ShowPage(1);
      else if (ValidateDataSelection()) ShowPage(8);
      break;
    case 1:
    case 4:
      if (ValidateDataSelection()) ShowPage(8);
      break;
    case 2:
      if (C.Tracks > 0) ShowPage(3);
      else if (ValidateGPXSelection()) ShowPage(8);
      break;
    case 3:
    case 5:
      if (ValidateGPXSelection()) ShowPage(8);
      break;
    case 6:
    case 7:
      // Routes and waypoint texts need one frame only; the frame checks its own selection and
      // reports it.
      if (FFrameData->Validate(true)) {
        FFrameData->GetSelection(FGroups.get(), FWaypoints.get(), FRoutes.get(), FTypes.get());
        ShowPage(8);
      }
      break;
    case 8:
      // Trimmed before the size estimate and the export, so neither counts items that another
      // path's frame left in the lists.
      KeepWrittenKinds();
      FFrameDestination->SetRequiredSpace(EstimatedSize());
      // The dialog closes only after a successful export; a failed one leaves page 8 open to be
      // changed and tried again.
      if (FFrameDestination->Validate() && ExportWithProgress()) {
        MessageDlg(Summary(), mtInformation, {mbOK}, 0);
        accept();
      }
      break;
    default: break;
  }
}

// Goes back along the same skips Next made: from page 8 on the data-file path it lands on page 0
// when there is no other data.
void TFormExport::ButtonPrevClick() {
  const TCounts& C = FCounts;
  switch (FPage) {
    case 0:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7: ShowPage(9); break;
    case 1: ShowPage(C.UserData() ? 0 : 9); break;
    case 3: ShowPage(C.Waypoints + C.Routes > 0 ? 2 : 9); break;
    case 8:
      switch (FKind) {
        case 1: ShowPage(C.OtherData() ? 1 : 0); break;
        case 2: ShowPage(C.Tracks > 0 ? 3 : 2); break;
        case 3: ShowPage(4); break;
        case 4: ShowPage(7); break;
        case 5: ShowPage(6); break;
        case 6: ShowPage(5); break;
        default: ShowPage(9); break;
      }
      break;
    default: break;
  }
}

// Reads both frames, including a frame the current path never showed, whose pages were set to 0 by
// ClearSelection.
void TFormExport::GetFrameSelections() {
  FFrameData->GetSelection(FGroups.get(), FWaypoints.get(), FRoutes.get(), FTypes.get());
  FFrameOther->GetExportSelection(FCollections.get(), FRouteProfiles.get(), FWaypointProfiles.get(), &FLogbookFiles,
                                  &FPolarFiles, &FTrackFiles);
}

// Also collects the plan names of the selected routes that the route planner knows, so the data
// file can carry those plans.
bool TFormExport::ValidateDataSelection() {
  FFrameData->GetSelection(FGroups.get(), FWaypoints.get(), FRoutes.get(), FTypes.get());
  FRoutePlanNames.clear();
  if (INavRoutePlannerManager* Plans = FEnv->RoutePlannerManager.get())
    for (int32_t I = 0; I < FRoutes->GetCount(); ++I) {
      const int32_t Index = Plans->FindRouteIndex(FRoutes->GetItem(I));
      if (Index >= 0) FRoutePlanNames << GetRoutePlanEntryName(Plans->GetRoute(Index));
    }
  FFrameOther->GetExportSelection(FCollections.get(), FRouteProfiles.get(), FWaypointProfiles.get(), &FLogbookFiles,
                                  &FPolarFiles, &FTrackFiles);
  // Nothing selected means every list and every file list is empty; one item of any kind is
  // enough.
  const bool Empty = FGroups->GetCount() + FWaypoints->GetCount() + FRoutes->GetCount() + FTypes->GetCount() +
                         FCollections->GetCount() + FRouteProfiles->GetCount() + FWaypointProfiles->GetCount() ==
                         0 &&
                     FLogbookFiles.isEmpty() && FTrackFiles.isEmpty() && FPolarFiles.isEmpty();
  if (Empty) Error(Two(LangStr(TextNothingSelected), LangStr(TextSelectOne)));
  return !Empty;
}

// For GPX only waypoints, routes and tracks count; other lists filled by GetFrameSelections are
// dropped later by KeepWrittenKinds.
bool TFormExport::ValidateGPXSelection() {
  GetFrameSelections();
  const bool Empty = FWaypoints->GetCount() + FRoutes->GetCount() == 0 && FTrackFiles.isEmpty();
  if (Empty) Error(Two(LangStr(TextNothingSelected), LangStr(TextSelectOne)));
  return !Empty;
}

// Kind 1 keeps everything. Kind 2 keeps waypoints, routes and tracks; kind 3 keeps polar files;
// kind 4 keeps waypoints; kind 5 keeps routes; kind 6 keeps tracks.
void TFormExport::KeepWrittenKinds() {
  if (FKind == 1) return;
  FCollections->Clear();
  FGroups->Clear();
  FTypes->Clear();
  FRouteProfiles->Clear();
  FWaypointProfiles->Clear();
  FLogbookFiles.clear();
  FRoutePlanNames.clear();
  if (FKind != 3) FPolarFiles.clear();
  if (FKind != 2 && FKind != 4) FWaypoints->Clear();
  if (FKind != 2 && FKind != 5) FRoutes->Clear();
  if (FKind != 2 && FKind != 6) FTrackFiles.clear();
}

// With 10 waypoints, a route of 20 points and a 1 MB track, the estimate is 2560 + 2560 + 1048576
// bytes.
int64_t TFormExport::EstimatedSize() const {
  // Text lines and GPX elements of a point stay well below these sizes; files are copied whole.
  int64_t Bytes = int64_t(FWaypoints->GetCount()) * 256;
  for (int32_t I = 0; I < FRoutes->GetCount(); ++I) Bytes += int64_t(FRoutes->GetItem(I)->GetPointCount()) * 128;
  for (const QStringList* Files : {&FTrackFiles, &FLogbookFiles, &FPolarFiles})
    for (const QString& F : *Files) Bytes += QFileInfo(F).size();
  return Bytes;
}

bool TFormExport::RunExporter() {
  switch (FKind) {
    case 1: return ExportDataFile();
    case 2: return ExportGPX();
    case 3: return ExportPolarDiagrams();
    case 4: return ExportWaypointText();
    case 5: return ExportRouteTexts();
    case 6: return ExportTracks();
    default: return false;
  }
}

// While an export runs, Escape and the close button are ignored, so the wizard cannot be destroyed
// inside its own processEvents calls.
void TFormExport::reject() {
  if (!FExporting) TFormScaled::reject();
}

// The guard's destructor calls EndExport on every way out of RunExporter, an exception included.
bool TFormExport::ExportWithProgress() {
  BeginExport();
  struct TEnd {
    TFormExport* Form;
    ~TEnd() { Form->EndExport(); }
  } End{this};
  return RunExporter();
}

// Stores each button's enabled state before disabling it, so EndExport restores the page as it was
// and not simply all enabled.
void TFormExport::BeginExport() {
  FExporting = true;
  const auto Buttons = FButtons.All();
  for (size_t I = 0; I < Buttons.size(); ++I) {
    FButtonsEnabled[I] = Buttons[I]->isEnabled();
    Buttons[I]->setEnabled(false);
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  PlaceFrame(FFrameProgress);
  const int Steps = ExportSteps();
  FFrameProgress->Start(FKind, Steps);
  FStepShown = 0;
  // About a hundred repaints: 250 steps give a step size of 2, and 50 steps give 1.
  FStepSize = std::max(1, Steps / 100);
  // The page is drawn before the first step, which may be the whole export.
  QCoreApplication::processEvents();
}

// Returns to the destination frame; on success ButtonNextClick then shows the summary and closes.
void TFormExport::EndExport() {
  QApplication::restoreOverrideCursor();
  const auto Buttons = FButtons.All();
  for (size_t I = 0; I < Buttons.size(); ++I) Buttons[I]->setEnabled(FButtonsEnabled[I]);
  PlaceFrame(FFrameDestination);
  FExporting = false;
}

// Must match the positions the exporters pass to Step, so the bar ends at its maximum.
int TFormExport::ExportSteps() const {
  switch (FKind) {
    case 1:
    case 2: return 2;  // saving the route plans or starting the file, then writing it
    case 3: return static_cast<int>(FPolarFiles.size());
    case 4: return FWaypoints->GetCount();
    case 5: return FRoutes->GetCount();
    case 6: return static_cast<int>(FTrackFiles.size());
    default: return 1;
  }
}

void TFormExport::Step(int Position) {
  // Each shown step repaints: about a hundred per export whatever its size. The input events
  // are handled too, against disabled buttons and an ignored close, so none waits for later.
  if (Position < FStepShown + FStepSize && Position < FFrameProgress->ProgressBar()->maximum()) return;
  FStepShown = Position;
  FFrameProgress->SetPosition(Position);
  QCoreApplication::processEvents();
}

// Reports the failure itself, with its cause worked out by ExportWriteErrorCode.
bool TFormExport::WriteTextFile(const QString& FileName, const QString& Text, int32_t Mode) {
  IKvError* E = nullptr;
  KvFileWriteText(FileName, Text, Mode, E);
  if (!E) return true;
  Error(ExportWriteErrorMessage(FileName, ExportWriteErrorCode(FileName, E), KvErrorToStr(E)));
  return false;
}

bool TFormExport::ExportDataFile() {
  const QString FileName = FFrameDestination->FileName();
  // The plans are saved first so the file and the plans agree; a failure there is told on its
  // own, since the data file itself may well be written.
  if (INavRoutePlannerManager* Plans = FEnv->RoutePlannerManager.get()) {
    IKvError* SaveError = nullptr;
    Plans->Save(SaveError);
    if (SaveError) Message(Two(LangStr(TextRoutePlansNotSaved), ReasonText(KvErrorToStr(SaveError))), mtWarning);
  }
  // Step 1 comes after the plans are saved, step 2 after the file is written.
  Step(1);
  // Each flag tells the backup writer which parts the file holds; an empty list leaves its flag
  // off.
  int32_t Contents = 0;
  if (FCollections->GetCount() > 0) Contents |= NavBackupCollections;
  if (FGroups->GetCount() + FRoutes->GetCount() + FTypes->GetCount() + FWaypoints->GetCount() > 0)
    Contents |= NavBackupDatabase;
  if (!FLogbookFiles.isEmpty()) Contents |= NavBackupLogbooks;
  if (FRouteProfiles->GetCount() > 0) Contents |= NavBackupRouteProfiles;
  if (FWaypointProfiles->GetCount() > 0) Contents |= NavBackupWaypointProfiles;
  if (!FTrackFiles.isEmpty()) Contents |= NavBackupTracks;
  if (!FPolarFiles.isEmpty()) Contents |= NavBackupPolars;
  const TKvPtr<IKvStrList> Tracks = StrList(FTrackFiles), Polars = StrList(FPolarFiles),
                           Logbooks = StrList(FLogbookFiles), Plans = StrList(FRoutePlanNames);
  IKvError* WriteError = nullptr;
  const QByteArray Name = FileName.toUtf8();
  // The file name goes to the writer as UTF-8 bytes.
  NavBackupWrite(std::string_view(Name.constData(), size_t(Name.size())), Contents, 0, std::string_view(), FGroups.get(), FRoutes.get(),
                 FTypes.get(), FWaypoints.get(), Tracks.get(), Polars.get(), Logbooks.get(), Plans.get(),
                 FCollections.get(), FRouteProfiles.get(), FWaypointProfiles.get(), WriteError);
  Step(2);
  if (!WriteError) return true;
  Error(ExportWriteErrorMessage(FileName, ExportWriteErrorCode(FileName, WriteError), KvErrorToStr(WriteError)));
  return false;
}

bool TFormExport::ExportGPX() {
  const QString FileName = FFrameDestination->FileName();
  Step(1);
  // Streamed into a temporary file renamed over the destination at the end: the document is
  // never held in memory whole, and a failed export leaves an existing file as it was.
  try {
    KvNavGPX::WriteGPXFile(FileName, FWaypoints.get(), FRoutes.get(), FTrackFiles);
  } catch (const Exception& E) {
    // No library error is at hand here, so the cause comes from the file-system checks alone.
    Error(ExportWriteErrorMessage(FileName, ExportWriteErrorCode(FileName, nullptr), E.Message()));
    return false;
  }
  Step(2);
  return true;
}

// Each diagram is loaded to get its name, which gives the file name in the destination; the source
// file is then copied byte for byte. The first failure stops the export.
bool TFormExport::ExportPolarDiagrams() {
  const QString Folder = FFrameDestination->Folder();
  for (qsizetype I = FPolarFiles.size() - 1; I >= 0; --I) {
    const QString& Source = FPolarFiles[I];
    const TKvPtr<IPolarDiagram> Diagram(NavPolarDiagramCreate());
    IKvError* E = nullptr;
    LoadPolarDiagramFromFile(Diagram.get(), Source, E);
    if (E) {
      Error(Two(LangStr(TextReadPolarFailed).arg(Source), ReasonText(KvErrorToStr(E))));
      return false;
    }
    const QString Target =
        KvFileGetUniqueName(Folder, MakeFileNameSafe(GetPolarDiagramName(Diagram.get())), QStringLiteral(".spd"));
    KvFileCopy(Source, Target, 4096, E);
    if (E) {
      Error(Two(LangStr(TextCopyPolarFailed).arg(Source, Target), ReasonText(KvErrorToStr(E))));
      return false;
    }
    Step(static_cast<int>(FPolarFiles.size() - I));
  }
  return true;
}

// Only the waypoint's first group is written; a waypoint in no group gets an empty group name.
void TFormExport::WaypointLine(const IWaypoint* Waypoint, ITxtFormatProfile* Profile, QString& Line) const {
  QString GroupName;
  if (Waypoint->GetGroupCount() > 0) {
    const TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
    Waypoint->GetGroups(Groups.get());
    if (Groups->GetCount() > 0) GroupName = GetWaypointItemName(Groups->GetItem(0));
  }
  const IWaypointType* Type = Waypoint->GetType();
  FormatProfileLine(GetWaypointItemName(Waypoint), GetWaypointComment(Waypoint),
                    Type ? GetWaypointItemName(Type) : QString(), GroupName, Waypoint->GetPosition(),
                    Waypoint->GetProximity(), 0, Profile, Line);
}

// A route point has no comment, type or group; its radius goes where a waypoint's proximity goes.
void TFormExport::RoutePointLine(const IWaypointRoutePoint* Point, ITxtFormatProfile* Profile, QString& Line) const {
  FormatProfileLine(GetRoutePointName(Point), QString(), QString(), QString(), Point->GetPosition(), 0,
                    Point->GetRadius(), Profile, Line);
}

namespace {

// The lines joined by CR LF; an empty line is left out, and the last point's line ends the text.
// Done(n) follows each line, n lines made.
template <class TLine, class TDone>
QString JoinLines(int32_t Count, const TLine& Line, const TDone& Done) {
  // Lines "A", "", "C" give "A\r\nC"; if the last line is the empty one, "A", "B", "" give
  // "A\r\nB\r\n", so the text ends with CR LF.
  QString Text;
  QString L;
  for (int32_t I = 0; I < Count; ++I) {
    L.clear();
    Line(I, L);
    Done(I + 1);
    if (L.isEmpty()) continue;
    Text += L;
    if (I < Count - 1) Text += QStringLiteral("\r\n");
  }
  return Text;
}

}  // namespace

bool TFormExport::ExportWaypointText() {
  // The selection comes in the order of the user's list (that in which the points were made or
  // imported: a passage stays a passage), never sorted by name.
  ITxtFormatProfile* Profile = FFrameDestination->SelectedProfile();
  // The lines are made before the file is checked, so the progress runs through all waypoints even
  // when the write is refused.
  const QString FileName = FFrameDestination->FileName();
  const QString Text = JoinLines(
      FWaypoints->GetCount(),
      [this, Profile](int32_t I, QString& Line) { WaypointLine(FWaypoints->GetItem(I), Profile, Line); },
      [this](int32_t Done) { Step(Done); });
  // Nothing was written: the wizard stays open so that the user can mend it and finish again.
  if (QFileInfo::exists(FileName) && IsReadOnlyFile(FileName)) {
    Error(ExportWriteErrorMessage(FileName, ErrorWriteProtected, QString()));
    return false;
  }
  // With no waypoint there is nothing to write, and an existing file stays as it was.
  if (FWaypoints->GetCount() == 0) return true;
  return WriteTextFile(FileName, Text, KvWriteTextReplace | KvWriteTextCRLF);
}

bool TFormExport::ExportRouteTexts() {
  ITxtFormatProfile* Profile = FFrameDestination->SelectedProfile();
  const QString Folder = FFrameDestination->Folder();
  uint8_t Action = 0;
  bool ApplyToAll = false;
  // In the user's order, so that the questions come in that order and, of two routes of one name,
  // the first keeps the plain file name. I steps back when a route leaves the list.
  const int32_t Count = FRoutes->GetCount();
  for (int32_t I = 0, Done = 0; I < FRoutes->GetCount(); ++I, ++Done) {
    Step(Done);
    const IWaypointRoute* Route = FRoutes->GetItem(I);
    const QString Text = JoinLines(
        Route->GetPointCount(),
        [Route, Profile, this](int32_t P, QString& Line) { RoutePointLine(Route->GetPoint(P), Profile, Line); },
        [](int32_t) {});
    const QString SafeName = MakeFileNameSafe(GetWaypointItemName(Route));
    // A new name is written directly; the duplicate dialog is shown only for an existing file.
    QString File = Folder + SafeName + QStringLiteral(".txt");
    const int32_t Mode = KvWriteTextReplace | KvWriteTextCRLF;
    if (!QFileInfo::exists(File)) {
      if (!WriteTextFile(File, Text, Mode)) return false;
      continue;
    }
    // Once "apply to all" is ticked, the last answer is reused without asking again.
    if (!ApplyToAll) {
      const TNormalCursor Normal;
      if (!TFormExportDuplicateAction::Execute(NameOnly(File), Action, ApplyToAll)) {
        Message(LangStr(TextAborted), mtInformation);
        return false;
      }
    }
    switch (Action) {
      // Skipped routes leave FRoutes, so Summary counts only the routes written.
      case 0: FRoutes->Delete(I--); break;
      case 1:
        // A read-only file is reported, the route is dropped, and the export goes on with the next
        // route.
        if (IsReadOnlyFile(File)) {
          Error(ExportWriteErrorMessage(File, ErrorWriteProtected, QString()));
          FRoutes->Delete(I--);
        } else if (!WriteTextFile(File, Text, Mode)) {
          return false;
        }
        break;
      default:
        // Any other answer writes next to the existing file under a unique name.
        File = KvFileGetUniqueName(Folder, SafeName, QStringLiteral(".txt"));
        if (!WriteTextFile(File, Text, Mode)) return false;
        break;
    }
  }
  Step(Count);
  return true;
}

// Unlike the other exporters, a failing track is reported and skipped; the others are still
// copied, and the result is false if any failed.
bool TFormExport::ExportTracks() {
  QString Folder = FFrameDestination->Folder();
  if (!Folder.endsWith(u'/')) Folder += u'/';
  bool Result = true;
  // In the folder's order: of two tracks of one name, the first keeps the plain file name.
  const qsizetype Count = FTrackFiles.size();
  for (qsizetype I = 0; I < Count; ++I) {
    Step(static_cast<int>(I));
    const QString& Source = FTrackFiles[I];
    QString TrackName;
    IKvError* E = nullptr;
    const QByteArray SourceName = Source.toUtf8();
    KvString Name;
    if (!NavTrackGetNameFromFile(std::string_view(SourceName.constData(), size_t(SourceName.size())), Name, E)) {
      Error(Two(LangStr(TextReadTrackFailed).arg(Source), ReasonText(KvErrorToStr(E))));
      Result = false;
      continue;
    }
    // The track's own name, not its file name, gives the target name, cut so the name plus any
    // suffix fits the file system's limit.
    const QString Safe = CutToBytes(MakeFileNameSafe(KvStrToString(&Name)), MaxTrackNameBytes);
    QString Target = Folder + Safe + QStringLiteral(".trk");
    // An existing file of that name holding an equal track is left alone and counts as exported; a
    // different or unreadable one gets a unique name instead.
    if (QFileInfo::exists(Target)) {
      const TKvPtr<INavTrack> Own = CreateNavTrackFromFile(Source, E);
      if (!Own) {
        Error(Two(LangStr(TextReadTrackFailed).arg(Source), ReasonText(KvErrorToStr(E))));
        Result = false;
        continue;
      }
      IKvError* TargetError = nullptr;
      const TKvPtr<INavTrack> There = CreateNavTrackFromFile(Target, TargetError);
      // Both tracks are loaded and compared when the names clash.
      if (There && Own->IsEqual(There.get())) continue;
      Target = KvFileGetUniqueName(Folder, Safe, QStringLiteral(".trk"));
    }
    KvFileCopy(Source, Target, 4096, E);
    if (E) {
      Error(Two(LangStr(TextCopyTrackFailed).arg(Source, Target), ReasonText(KvErrorToStr(E))));
      Result = false;
    }
  }
  // Positions run from 0 to Count - 1 in the loop; this sets the bar to its maximum.
  Step(static_cast<int>(Count));
  return Result;
}

QString TFormExport::Summary() const {
  QString Text = LangStr(TextCompleted) + u'\n';
  // Same order as TextNouns; with 3 waypoints and 1 route the text lists "3 waypoint(s) exported."
  // and then "1 route(s) exported.", and kinds with no items are left out.
  const int Counts[10] = {FWaypoints->GetCount(),         FGroups->GetCount(),
                          FTypes->GetCount(),             static_cast<int>(FPolarFiles.size()),
                          FRoutes->GetCount(),            static_cast<int>(FTrackFiles.size()),
                          static_cast<int>(FLogbookFiles.size()), FCollections->GetCount(),
                          FRouteProfiles->GetCount(),     FWaypointProfiles->GetCount()};
  for (int I = 0; I < 10; ++I)
    if (Counts[I] > 0)
      Text += QStringLiteral("\n\r ") + QString::number(Counts[I]) + u' ' + LangStr(TextNouns[I]) + u' ' +
              LangStr(TextExported);
  return Text;
}
