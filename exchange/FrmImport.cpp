/*
 * Runs the import wizard: the page number FPage picks which of nine frames is shown, and
 * ButtonNextClick and ButtonPrevClick move between pages by the import kind FKind chosen on page
 * 11. Kinds up to 2 read one file, kind 1 as a data file and the others as GPX, into a private
 * import manager and offer its waypoints, routes and other items on pages 0 to 3. Kinds 4 and 5
 * read text files through the format, properties and selection pages and build a database from
 * them; other kinds send the chosen files on directly. Each Finish ends in RunImportStep, which
 * hands the selection to RunImportCommit and closes unless the commit was aborted. ResetImport
 * drops the import database, backup and offered lists before each new read.
 */
#include "FrmImport.h"

#include "FraDataSelect.h"
#include "FraImportFile.h"
#include "FraImportFiles.h"
#include "FraImportFormat.h"
#include "FraImportPropertiesRoute.h"
#include "FraImportPropertiesWaypoint.h"
#include "FraImportSelect.h"
#include "FraImportType.h"
#include "FrmImportDuplicate.h"
#include "ImportCommit.h"
#include "ImportShown.h"
#include "KvNavGPX.h"
#include "WizardButtons.h"
#include "WizardTexts.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int HelpContext = 4013;

constexpr TLanguageStrings TextCaption = {"Import",  "Importeren", "Importieren", "Importer",
                                          "Importar", "Importa",   "Importér",    "Importera"};
constexpr TLanguageStrings TextGPXFile = {"GPS exchange file",        "GPS-uitwisselingsbestand",
                                          "GPS-Austauschdatei",       "Fichier d'échange GPS",
                                          "Archivo de intercambio GPS", "File di scambio GPS",
                                          "GPS-udvekslingsfil",       "GPS-utbytesfil"};
constexpr TLanguageStrings TextDataFile = {"Harvex 4 data file",        "Harvex 4-gegevensbestand",
                                           "Harvex 4-Datendatei",       "Fichier de données Harvex 4",
                                           "Archivo de datos Harvex 4", "File di dati Harvex 4",
                                           "Harvex 4-datafil",          "Harvex 4-datafil"};
constexpr TLanguageStrings TextCannotOpen = {
    "Cannot open the file '%1'.\r\n\r\n%2", "Kan het bestand '%1' niet openen.\r\n\r\n%2",
    "Die Datei '%1' kann nicht geöffnet werden.\r\n\r\n%2", "Impossible d'ouvrir le fichier '%1'.\r\n\r\n%2",
    "No se puede abrir el archivo '%1'.\r\n\r\n%2", "Impossibile aprire il file '%1'.\r\n\r\n%2",
    "Filen '%1' kan ikke åbnes.\r\n\r\n%2", "Det går inte att öppna filen '%1'.\r\n\r\n%2"};
constexpr TLanguageStrings TextNoValidData = {
    "Cannot import GPS exchange file.\r\n\r\nNo valid import data has been found.",
    "Kan het GPS-uitwisselingsbestand niet importeren.\r\n\r\nEr zijn geen geldige importgegevens gevonden.",
    "Die GPS-Austauschdatei kann nicht importiert werden.\r\n\r\nEs wurden keine gültigen Importdaten gefunden.",
    "Impossible d'importer le fichier d'échange GPS.\r\n\r\nAucune donnée valide à importer n'a été trouvée.",
    "No se puede importar el archivo de intercambio GPS.\r\n\r\nNo se han encontrado datos de importación válidos.",
    "Impossibile importare il file di scambio GPS.\r\n\r\nNon sono stati trovati dati validi da importare.",
    "GPS-udvekslingsfilen kan ikke importeres.\r\n\r\nDer blev ikke fundet gyldige importdata.",
    "Det går inte att importera GPS-utbytesfilen.\r\n\r\nInga giltiga importdata hittades."};
constexpr TLanguageStrings TextErrorReading = {
    "Cannot import GPS exchange file.\r\n\r\nError reading '%1'.",
    "Kan het GPS-uitwisselingsbestand niet importeren.\r\n\r\nFout bij het lezen van '%1'.",
    "Die GPS-Austauschdatei kann nicht importiert werden.\r\n\r\nFehler beim Lesen von '%1'.",
    "Impossible d'importer le fichier d'échange GPS.\r\n\r\nErreur de lecture de '%1'.",
    "No se puede importar el archivo de intercambio GPS.\r\n\r\nError al leer '%1'.",
    "Impossibile importare il file di scambio GPS.\r\n\r\nErrore durante la lettura di '%1'.",
    "GPS-udvekslingsfilen kan ikke importeres.\r\n\r\nFejl ved læsning af '%1'.",
    "Det går inte att importera GPS-utbytesfilen.\r\n\r\nFel vid läsning av '%1'."};
constexpr TLanguageStrings TextSomeTracksInvalid = {
    "Some of the tracks from the GPS exchange file are invalid.\r\n\r\nThe invalid tracks will be ignored.",
    "Enkele tracks uit het GPS-uitwisselingsbestand zijn ongeldig.\r\n\r\nDe ongeldige tracks worden genegeerd.",
    "Einige Tracks der GPS-Austauschdatei sind ungültig.\r\n\r\nDie ungültigen Tracks werden ignoriert.",
    "Certaines traces du fichier d'échange GPS ne sont pas valides.\r\n\r\nLes traces non valides seront ignorées.",
    "Algunos tracks del archivo de intercambio GPS no son válidos.\r\n\r\nLos tracks no válidos se ignorarán.",
    "Alcune tracce del file di scambio GPS non sono valide.\r\n\r\nLe tracce non valide verranno ignorate.",
    "Nogle af sporene i GPS-udvekslingsfilen er ugyldige.\r\n\r\nDe ugyldige spor ignoreres.",
    "Några av spåren i GPS-utbytesfilen är ogiltiga.\r\n\r\nDe ogiltiga spåren ignoreras."};
constexpr TLanguageStrings TextAllTracksInvalid = {
    "All tracks from the GPS exchange file are invalid.\r\n\r\nThe tracks will be ignored.",
    "Alle tracks uit het GPS-uitwisselingsbestand zijn ongeldig.\r\n\r\nDe tracks worden genegeerd.",
    "Alle Tracks der GPS-Austauschdatei sind ungültig.\r\n\r\nDie Tracks werden ignoriert.",
    "Toutes les traces du fichier d'échange GPS sont non valides.\r\n\r\nLes traces seront ignorées.",
    "Todos los tracks del archivo de intercambio GPS no son válidos.\r\n\r\nLos tracks se ignorarán.",
    "Tutte le tracce del file di scambio GPS non sono valide.\r\n\r\nLe tracce verranno ignorate.",
    "Alle spor i GPS-udvekslingsfilen er ugyldige.\r\n\r\nSporene ignoreres.",
    "Alla spår i GPS-utbytesfilen är ogiltiga.\r\n\r\nSpåren ignoreras."};
constexpr TLanguageStrings TextNothingSelected = {
    "You have selected nothing to import.\r\n\r\nPlease select at least one item to import.",
    "U heeft niets geselecteerd om te importeren.\r\n\r\nSelecteer ten minste één item om te importeren.",
    "Sie haben nichts zum Importieren ausgewählt.\r\n\r\nBitte wählen Sie mindestens ein Element zum Importieren aus.",
    "Vous n'avez rien sélectionné à importer.\r\n\r\nVeuillez sélectionner au moins un élément à importer.",
    "No ha seleccionado nada para importar.\r\n\r\nSeleccione al menos un elemento para importar.",
    "Non è stato selezionato nulla da importare.\r\n\r\nSelezionare almeno un elemento da importare.",
    "Du har ikke valgt noget at importere.\r\n\r\nVælg mindst ét element at importere.",
    "Du har inte valt något att importera.\r\n\r\nVälj minst ett objekt att importera."};

// Shows Text as a modal error message with only an OK button.
void Error(const QString& Text) { MessageDlg(Text, mtError, {mbOK}, 0); }

// Copies the pointers into a vector of const pointers, the form TImportRequest takes.
template <class T>
std::vector<const T*> Const(const std::vector<T*>& Items) {
  return {Items.begin(), Items.end()};
}

}  // namespace

TFormImport::TFormImport(THarvex4NavEnv* Env) : FEnv(Env) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  FUserDatabase = Env->UserDatabase;
  FUserManager = FUserDatabase->GetManager();
  // A manager of the same kind as the user's but separate from it, so that reading an import file
  // never touches the user's own databases.
  FImportManager = CreateWaypointManagerLike(FUserManager);
  // Private to this wizard: made anew (mode 0700, a name no one else can foresee), never a shared
  // fixed name another user or a second instance could have made or linked.
  FGPXTrackFolder = KvCreateTempDir(QStringLiteral("GPXTracks"));

  FContents = new QWidget(this);
  auto* ContentsLayout = new QVBoxLayout(FContents);
  ContentsLayout->setContentsMargins(10, 10, 10, 10);
  // Made without a parent and given FContents in the loop below, like the other frames.
  FFrameData = new TFrameDataSelect(FImportManager.get(), nullptr, QString(), 0, Env->DistanceSmallUnit);
  FFrameOther = new TFrameDataSelectOther(FContents, &FOfferedCollections, &FOfferedLogbooks, &FOfferedRouteProfiles,
                                          &FOfferedWaypointProfiles, &FOfferedPolars, &FOfferedTracks, 0);
  FFrameFile = new TFrameImportFile(FContents);
  FFrameFiles = new TFrameImportFiles(Env, FContents);
  FFrameFiles->DefaultPolarFolder = ProgInfoProgramFolder(GetProgInfo()) + QStringLiteral("Polars/");
  FFrameFormat = new TFrameImportFormat(FContents);
  FFrameType = new TFrameImportType(FContents);
  FFrameRoute = new TFrameImportPropertiesRoute(FContents);
  FFrameWaypoint = new TFrameImportPropertiesWaypoint(FUserDatabase, FContents);
  FFrameSelect = new TFrameImportSelect(Env, FContents);
  // Every frame starts hidden in one vertical layout; ShowFrame then shows exactly one of them.
  for (QWidget* F : std::initializer_list<QWidget*>{FFrameData, FFrameOther, FFrameFile, FFrameFiles, FFrameFormat,
                                                    FFrameType, FFrameRoute, FFrameWaypoint, FFrameSelect}) {
    F->setParent(FContents);
    ContentsLayout->addWidget(F);
    F->hide();
  }

  FButtons = CreateWizardButtons(this, FContents, HelpContext);
  connect(FButtons.Prev, &QPushButton::clicked, this, [this] { ButtonPrevClick(); });
  connect(FButtons.Next, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  setWindowTitle(LangStr(TextCaption));
  resize(684, 464);
  setMinimumSize(692, 498);
  // The wizard opens on page 11, the import-type page, which is also the only page with Prev
  // disabled.
  SetPage(11);
}

TFormImport::~TFormImport() {
  // The frames read the offered lists and the import manager, which die with the fields after this body.
  for (QWidget* F : std::initializer_list<QWidget*>{FFrameData, FFrameOther, FFrameFile, FFrameFiles, FFrameFormat,
                                                    FFrameType, FFrameRoute, FFrameWaypoint, FFrameSelect})
    delete F;
  // The backup goes before its folder is removed; the offered items that pointed into it were
  // freed with the frames' lists above.
  FBackup.reset();
  try {
    // true here, where ResetImport passes false and keeps using the folder afterwards.
    DeleteFolderTree(FGPXTrackFolder, true);
  } catch (const Exception&) {
    // A file left in the private folder goes with the run's temporary folder at the end.
  }
}

void TFormImport::Execute(THarvex4NavEnv* Env) {
  TFormImport Form(Env);
  Form.exec();
}

// All frames but Frame are hidden before Frame is shown, so at most one frame is visible at a
// time.
void TFormImport::ShowFrame(QWidget* Frame) {
  for (QWidget* F : std::initializer_list<QWidget*>{FFrameData, FFrameOther, FFrameFile, FFrameFiles, FFrameFormat,
                                                    FFrameType, FFrameRoute, FFrameWaypoint, FFrameSelect})
    if (F != Frame) F->hide();
  Frame->show();
}

bool TFormImport::HasWaypointData() const {
  const IWaypointDatabase* D = FImportDatabase;
  // A null database, or one with no waypoints, groups, routes or types, counts as no waypoint
  // data.
  return D && D->GetWaypointCount() + D->GetGroupCount() + D->GetRouteCount() + D->GetTypeCount() > 0;
}

bool TFormImport::HasOtherItems() const {
  for (const TDataItemList* L : {&FOfferedCollections, &FOfferedLogbooks, &FOfferedPolars, &FOfferedRouteProfiles,
                                 &FOfferedWaypointProfiles, &FOfferedTracks})
    if (!L->empty()) return true;
  return false;
}

// Pages 1, 3, 9 and 10 always end the wizard; page 0 ends it when no tracks are offered, page 2
// when no other items are, and page 5 when FKind is 6, matching what ButtonNextClick does from
// each page.
QString TFormImport::NextCaption(int Page) const {
  bool Finish = false;
  switch (Page) {
    case 0: Finish = FOfferedTracks.empty(); break;
    case 2: Finish = !HasOtherItems(); break;
    case 5: Finish = FKind == 6; break;
    case 1:
    case 3:
    case 9:
    case 10: Finish = true; break;
    default: break;
  }
  return LangStr(Finish ? WizardTexts::Finish : WizardTexts::Next);
}

void TFormImport::SetPage(int Page) {
  // Showing the current page again is skipped, so the frame is not refilled and its choices are
  // kept.
  if (Page == FPage) return;
  FButtons.Prev->setEnabled(false);
  FPage = Page;
  FButtons.Next->setText(NextCaption(Page));
  FButtons.Prev->setEnabled(Page != 11);
  // Example for page 0: a database with 3 waypoints and no routes gives 1 | 0 = 1, so only the
  // frame page for bit 1 is offered.
  auto Bit = [](bool Has, unsigned Mask) { return Has ? Mask : 0u; };
  const IWaypointDatabase* D = FImportDatabase;
  switch (Page) {
    case 0:
      ShowFrame(FFrameData);
      FFrameData->SetReferenceDatabase(FImportDatabase);
      FFrameData->SetReferenceCaption(LangStr(TextGPXFile));
      FFrameData->SetPages(D ? Bit(D->GetWaypointCount() > 0, 1) | Bit(D->GetRouteCount() > 0, 8) : 0);
      FFrameData->Refill();
      break;
    case 1:
      ShowFrame(FFrameOther);
      FFrameOther->SetPages(Bit(!FOfferedTracks.empty(), 16));
      FFrameOther->Refill();
      break;
    case 2:
      ShowFrame(FFrameData);
      FFrameData->SetReferenceDatabase(FImportDatabase);
      FFrameData->SetReferenceCaption(LangStr(TextDataFile));
      // Bits for page 2: waypoints 1, groups 2, types 4, routes 8.
      FFrameData->SetPages(D ? Bit(D->GetWaypointCount() > 0, 1) | Bit(D->GetGroupCount() > 0, 2) |
                                   Bit(D->GetRouteCount() > 0, 8) | Bit(D->GetTypeCount() > 0, 4)
                             : 0);
      FFrameData->Refill();
      break;
    case 3:
      ShowFrame(FFrameOther);
      FFrameOther->SetPages(Bit(!FOfferedCollections.empty(), 1) | Bit(!FOfferedLogbooks.empty(), 2) |
                            Bit(!FOfferedRouteProfiles.empty() || !FOfferedWaypointProfiles.empty(), 8) |
                            Bit(!FOfferedTracks.empty(), 16));
      FFrameOther->Refill();
      break;
    case 4:
      FFrameFile->SetKind(FKind);
      ShowFrame(FFrameFile);
      break;
    case 5:
      FFrameFiles->SetKind(FKind);
      ShowFrame(FFrameFiles);
      break;
    case 6:
      ShowFrame(FFrameFormat);
      FFrameFormat->ClearFiles();
      if (FKind == 5) FFrameFormat->SetProfiles(FEnv->RTEProfiles.get(), 2, FEnv);
      else FFrameFormat->SetProfiles(FEnv->WPTProfiles.get(), 1, FEnv);
      try {
        FFrameFormat->LoadFiles(FFrameFiles->FileNames());
      } catch (const Exception& E) {
        Error(E.Message());
        // A file the format page cannot load sends the wizard back to the file list; FPage is
        // already 6 here, so this SetPage is not skipped.
        SetPage(5);
      }
      break;
    case 7:
      // The records are read from the format frame again on every visit, so going back and
      // changing the format is seen here.
      CollectRecords();
      FFrameRoute->SetRecords(FPointRecords);
      FFrameRoute->SetRadiusDataEnabled(FCounts.RadiusCount > 0);
      ShowFrame(FFrameRoute);
      break;
    case 8:
      CollectRecords();
      FFrameWaypoint->SetGroupDataEnabled(FCounts.GroupCount > 0);
      FFrameWaypoint->SetProximityDataEnabled(FCounts.ProximityCount > 0);
      FFrameWaypoint->SetTypeDataEnabled(FCounts.TypeCount > 0);
      ShowFrame(FFrameWaypoint);
      break;
    case 9:
    case 10:
      FFrameSelect->SetKind(FKind);
      FFrameSelect->SetRecords(FPointRecords);
      ShowFrame(FFrameSelect);
      break;
    default: ShowFrame(FFrameType); break;
  }
}

void TFormImport::ButtonNextClick() {
  switch (FPage) {
    case 11:
      // Kinds up to 2 read a single file on page 4; all others pick several files on page 5.
      FKind = FFrameType->GetImportKind();
      SetPage(FKind <= 2 ? 4 : 5);
      break;
    case 4:
      if (!FFrameFile->Validate()) break;
      // Each Next from the file page starts from scratch, so nothing of an earlier file is offered
      // with the new one.
      ResetImport();
      if (FKind == 1) ReadDataFile(FFrameFile->FileName());
      else ReadGPXFile(FFrameFile->FileName());
      break;
    case 5:
      if (!FFrameFiles->Validate()) break;
      ResetImport();
      // Kinds 4 and 5 go on to the format page; kind 3 sends the files as polar files and any
      // other kind as track files, straight to the commit.
      if (FKind == 4 || FKind == 5) {
        SetPage(6);
      } else {
        (FKind == 3 ? FPolarFiles : FTrackFiles) = FFrameFiles->FileNames();
        RunImportStep();
      }
      break;
    case 6:
      // Kind 4 goes to the waypoint properties on page 8, kind 5 to the route properties on page
      // 7.
      if (FFrameFormat->CanContinue()) SetPage(FKind == 4 ? 8 : 7);
      break;
    case 7:
      FFrameRoute->ApplyToRecords(FPointRecords);
      SetPage(10);
      break;
    case 8:
      if (!FFrameWaypoint->Validate()) break;
      FFrameWaypoint->ApplyToRecords(FPointRecords);
      SetPage(9);
      break;
    case 9:
    case 10:
      if (!FFrameSelect->Validate()) break;
      try {
        BuildFromText();
      } catch (const Exception& E) {
        // The build stops at the engine's refusal; the user data was not touched.
        Error(E.Message());
        break;
      }
      RunImportStep();
      break;
    case 0:
      // With tracks offered the GPX choice goes on to page 1; otherwise the choice made here is
      // committed at once.
      if (!FOfferedTracks.empty()) SetPage(1);
      else if (ValidGPXChoice()) RunImportStep();
      break;
    case 1:
      if (ValidGPXChoice()) RunImportStep();
      break;
    case 2:
      if (HasOtherItems()) SetPage(3);
      else if (ValidDataFileChoice()) RunImportStep();
      break;
    case 3:
      if (ValidDataFileChoice()) RunImportStep();
      break;
    default: break;
  }
}

void TFormImport::ButtonPrevClick() {
  switch (FPage) {
    case 0:
    case 2: SetPage(4); break;
    // Page 1 returns to page 0 only when the GPX file gave waypoints or routes, the same test
    // ReadGPXFile uses to choose page 0.
    case 1: SetPage(FImportDatabase && FImportDatabase->GetWaypointCount() + FImportDatabase->GetRouteCount() > 0 ? 0 : 4); break;
    // Page 3 returns to page 2 only when the data file had waypoint data, matching ReadDataFile's
    // choice.
    case 3: SetPage(HasWaypointData() ? 2 : 4); break;
    case 4:
    case 5: SetPage(11); break;
    case 6: SetPage(5); break;
    case 7:
    case 8: SetPage(6); break;
    case 9: SetPage(8); break;
    case 10: SetPage(7); break;
    default: break;
  }
}

// Undoes everything read from the previous source: frame contents, choices, file lists, offered
// items, import database, backup and GPX track files, in that order.
void TFormImport::ResetImport() {
  FFrameData->Clear();
  FFrameOther->Clear();
  ClearChoice();
  FPolarFiles.clear();
  FTrackFiles.clear();
  // The frames list nothing of the old source any more before it goes.
  for (TDataItemList* L : {&FOfferedCollections, &FOfferedLogbooks, &FOfferedPolars, &FOfferedRouteProfiles,
                           &FOfferedWaypointProfiles, &FOfferedTracks})
    L->clear();
  FFrameData->SetReferenceDatabase(nullptr);
  // The database belongs to the import manager: deleted through it, never freed here.
  if (FImportDatabase) {
    FImportDatabase->Delete();
    FImportDatabase = nullptr;
  }
  FBackup.reset();
  // Track files of an earlier GPX file go with it.
  DeleteFolderTree(FGPXTrackFolder, false);
}

void TFormImport::ReadDataFile(const QString& FileName) {
  IKvError* E = nullptr;
  // On failure BackupOpen leaves a null pointer and its reason in E, which goes into the message.
  FBackup = BackupOpen(FileName, NavBackupModeImport, E);
  if (!FBackup) {
    Error(LangStr(TextCannotOpen).arg(FileName, KvErrorToStr(E)));
    return;
  }
  if (FBackup->GetContents() & NavBackupDatabase) {
    FImportManager->BeginLoad(1);
    // The database is read from the backup's database position inside a BeginLoad/EndLoad pair on
    // the private manager.
    FImportDatabase = OpenWaypointDatabase(FImportManager.get(), FileName, E, FBackup->GetDatabasePosition(), 0, 0);
    // The reason is taken from E before E is reset and reused for EndLoad.
    const QString Text = FImportDatabase ? QString() : KvErrorToStr(E);
    E = nullptr;
    // A private manager opens nothing of its own at the end of a load.
    FImportManager->EndLoad(E);
    // On a failed open the backup is dropped and the wizard stays on the file page.
    if (!FImportDatabase) {
      Error(LangStr(TextCannotOpen).arg(FileName, Text));
      FBackup.reset();
      return;
    }
  }
  FillOtherItems();
  // Waypoint data leads to page 2, other items only to page 3; with neither, an error and back to
  // the type page.
  if (HasWaypointData()) {
    SetPage(2);
  } else if (HasOtherItems()) {
    SetPage(3);
  } else {
    Error(LangStr(TextNoValidData));
    SetPage(11);
  }
}

void TFormImport::ReadGPXFile(const QString& FileName) {
  try {
    // The GPX reader fills this database in the private manager; it also writes each track to its
    // own file in FGPXTrackFolder and lists those files in FTrackFiles.
    FImportDatabase = FindWaypointDatabase(FImportManager.get(), QStringLiteral("Import database"));
    int Skipped = 0;
    KvNavGPX::ReadGPX(FileName, FImportManager.get(), FImportDatabase, FGPXTrackFolder, FTrackFiles, Skipped, false,
                      &FGPXReport);
    // FBackup was reset by ResetImport before this read, so FillOtherItems offers the track files
    // just written.
    FillOtherItems();
    if (Skipped > 0) {
      // The tracks left out by name, so that the user knows which are missing.
      QString Text = LangStr(FOfferedTracks.empty() ? TextAllTracksInvalid : TextSomeTracksInvalid);
      const QString Names = KvNavGPX::ShortTracksText(FGPXReport);
      if (!Names.isEmpty()) Text += QStringLiteral("\r\n\r\n") + Names;
      MessageDlg(Text, mtWarning, {mbOK}, 0);
    }
  } catch (const Exception& E) {
    // The reader's reason names the line and column, so that the file can be mended.
    Error(LangStr(TextErrorReading).arg(QFileInfo(FileName).fileName()) + QStringLiteral("\r\n\r\n") +
          E.Message());
    SetPage(11);
    return;
  }
  // Waypoints or routes lead to page 0, tracks only to page 1; with neither, an error and back to
  // the type page.
  if (FImportDatabase->GetWaypointCount() + FImportDatabase->GetRouteCount() > 0) {
    SetPage(0);
  } else if (!FOfferedTracks.empty()) {
    SetPage(1);
  } else {
    Error(LangStr(TextNoValidData));
    SetPage(11);
  }
}

// Fills the offered lists either from the opened backup or, without one, from the GPX track files,
// then lets the other-items frame show them.
void TFormImport::FillOtherItems() {
  for (TDataItemList* L : {&FOfferedCollections, &FOfferedLogbooks, &FOfferedPolars, &FOfferedRouteProfiles,
                           &FOfferedWaypointProfiles, &FOfferedTracks})
    L->clear();
  if (FBackup) {
    const INavBackup& B = *FBackup;
    const int32_t Contents = B.GetContents();
    // Offers one kind of backup item only when its flag is set in the backup's contents, each item
    // tagged with Kind and named by BackupItemGetName.
    auto Offer = [&](int32_t Flag, int32_t Count, INavBackupItem* (INavBackup::*Item)(int32_t) const, const char* Kind,
                     TDataItemList& List) {
      if (!(Contents & Flag)) return;
      // Items are added from the last index down, so the list holds them in reverse; a count of 3
      // adds items 2, 1, 0.
      for (int32_t I = Count - 1; I >= 0; --I) {
        INavBackupItem* It = (B.*Item)(I);
        List.push_back(std::make_unique<TDataItem>(TDataItem{QString::fromLatin1(Kind), BackupItemGetName(It), It}));
      }
    };
    // Without a collection store (no chart installation known) there is nowhere to put them.
    if (FEnv->InstalledCharts && FEnv->InstalledCharts->CollectionManager())
      Offer(NavBackupCollections, B.GetCollectionCount(), &INavBackup::GetCollection, "NAVBACKUP_COLLECTION",
            FOfferedCollections);
    Offer(NavBackupLogbooks, B.GetLogbookCount(), &INavBackup::GetLogbook, "NAVBACKUP_LOGBOOK", FOfferedLogbooks);
    Offer(NavBackupRouteProfiles, B.GetRouteProfileCount(), &INavBackup::GetRouteProfile, "NAVBACKUP_PROFILE_RTE",
          FOfferedRouteProfiles);
    Offer(NavBackupWaypointProfiles, B.GetWaypointProfileCount(), &INavBackup::GetWaypointProfile,
          "NAVBACKUP_PROFILE_WPT", FOfferedWaypointProfiles);
    Offer(NavBackupTracks, B.GetTrackCount(), &INavBackup::GetTrack, "NAVBACKUP_TRACK", FOfferedTracks);
  } else {
    // Track files are also taken from the last down; each item keeps its file name and the track
    // name read from that file, with no backup item.
    for (qsizetype I = FTrackFiles.size() - 1; I >= 0; --I) {
      IKvError* E = nullptr;
      const QString Name = GetNavTrackNameFromFile(FTrackFiles[I], E);
      // Any error from reading the name goes to RaiseKvError before the track is offered.
      RaiseKvError(E);
      FOfferedTracks.push_back(std::make_unique<TDataItem>(TDataItem{FTrackFiles[I], Name, nullptr}));
    }
  }
  FFrameOther->Refill();
}

void TFormImport::CollectRecords() {
  FFrameFormat->GetPointRecords(FPointRecords);
  FCounts = CountImportRecords(FPointRecords);
}

// The data frame fills the four selection lists; the other frame fills the chosen backup items and
// the file/item pairs for polars and tracks.
void TFormImport::GetFrameSelections() {
  FFrameData->GetSelection(FSelection.Groups.get(), FSelection.Waypoints.get(), FSelection.Routes.get(),
                           FSelection.Types.get());
  TDataItemNames PolarNames, TrackNames;
  FFrameOther->GetSelection(&FSelectedCollections, &FSelectedRouteProfiles, &FSelectedWaypointProfiles,
                            &FSelectedLogbooks, &FSelectedPolars, &FSelectedTracks, &PolarNames, &TrackNames);
  // The polar and track file lists are rebuilt from what was chosen, so for a GPX file only the
  // chosen tracks remain in FTrackFiles.
  FPolarFiles.clear();
  FTrackFiles.clear();
  for (const auto& [File, Item] : PolarNames) FPolarFiles << File;
  for (const auto& [File, Item] : TrackNames) FTrackFiles << File;
}

void TFormImport::ClearChoice() {
  FSelection.Clear();
  for (std::vector<INavBackupItem*>* L : {&FSelectedCollections, &FSelectedLogbooks, &FSelectedPolars,
                                          &FSelectedRouteProfiles, &FSelectedWaypointProfiles, &FSelectedTracks})
    L->clear();
}

bool TFormImport::ValidGPXChoice() {
  ClearChoice();
  GetFrameSelections();
  // At least one waypoint, route or track file must be chosen; groups and types are not offered
  // for GPX.
  if (FSelection.Waypoints->GetCount() + FSelection.Routes->GetCount() > 0 || !FTrackFiles.isEmpty()) return true;
  Error(LangStr(TextNothingSelected));
  return false;
}

bool TFormImport::ValidDataFileChoice() {
  ClearChoice();
  GetFrameSelections();
  const TImportSelection& S = FSelection;
  // Any chosen waypoint item or backup item of any kind lets the import go on.
  if (S.Groups->GetCount() + S.Waypoints->GetCount() + S.Routes->GetCount() + S.Types->GetCount() > 0 ||
      !FSelectedCollections.empty() || !FSelectedRouteProfiles.empty() || !FSelectedWaypointProfiles.empty() ||
      !FSelectedLogbooks.empty() || !FSelectedTracks.empty() || !FSelectedPolars.empty())
    return true;
  Error(LangStr(TextNothingSelected));
  return false;
}

void TFormImport::BuildFromText() {
  // A database of an earlier Finish is deleted through its manager before the new one is built.
  FImportDatabase = RenewImportDatabase(FImportManager.get());
  // The database is built from the point records and the properties set on pages 7 or 8, with the
  // user database and manager passed as well; failures reach ButtonNextClick as an Exception.
  BuildImportFromText(FKind, FPointRecords, FImportManager.get(), FImportDatabase, FUserDatabase, FUserManager,
                      FSelection);
}

void TFormImport::RunImportStep() {
  // Every selection and file list goes into one request, empty ones included; what kinds were
  // chosen decides what RunImportCommit has to do.
  TImportRequest Request;
  Request.Types = FSelection.Types.get();
  Request.Groups = FSelection.Groups.get();
  Request.Waypoints = FSelection.Waypoints.get();
  Request.Routes = FSelection.Routes.get();
  Request.TrackFiles = FTrackFiles;
  Request.PolarFiles = FPolarFiles;
  Request.Tracks = Const(FSelectedTracks);
  Request.Logbooks = Const(FSelectedLogbooks);
  Request.RouteProfiles = Const(FSelectedRouteProfiles);
  Request.WaypointProfiles = Const(FSelectedWaypointProfiles);
  Request.Collections = Const(FSelectedCollections);
  TImportTarget Target;
  Target.UserDatabase = FUserDatabase;
  Target.TracksFolder = FEnv->TracksFolder;
  Target.LogbookFolder = FEnv->LogbookFolder;
  Target.PolarFolder = FEnv->PolarFolder;
  Target.RouteProfiles = FEnv->RTEProfiles.get();
  Target.WaypointProfiles = FEnv->WPTProfiles.get();
  if (FEnv->InstalledCharts) Target.Collections = FEnv->InstalledCharts->CollectionManager();
  Target.TempFolder = FGPXTrackFolder;
  TImportDialogQuestions Questions(this);
  // Shown is made from the user database before the commit and shown after it, so it can tell what
  // the commit added.
  const TImportedItemsShown Shown(FUserDatabase);
  const TImportSummary Summary = RunImportCommit(Request, Target, Questions);
  // The route planner reloads its polar diagrams only when polars were imported and a planner
  // exists.
  if (Summary.Polars > 0 && FEnv->RoutePlannerManager) FEnv->RoutePlannerManager->RefreshPolarDiagrams();
  Shown.Show(*FEnv);
  FLastSummary = Summary.Text();
  // Only the GPX kind adds the reader's report on the chosen track files to the summary.
  if (FKind == 2) {
    const QString Changed = KvNavGPX::GPXReadReportText(FGPXReport, FTrackFiles);
    if (!Changed.isEmpty()) FLastSummary += QStringLiteral("\r\n") + Changed;
  }
  MessageDlg(FLastSummary, Summary.Aborted ? mtError : mtInformation, {mbOK}, 0);
  // An aborted commit shows the summary as an error and leaves the wizard open; otherwise it
  // closes with accept.
  if (!Summary.Aborted) accept();
}
