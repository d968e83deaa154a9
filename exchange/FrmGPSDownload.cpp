/*
 * Fetches waypoints, routes and tracks into a private download database and track list, then hands
 * what the user chooses to the import step, or saves recorder sessions as track files. The base
 * wizard drives the pages: PreparePage sets up a page before it appears, PageShown reacts once it
 * is visible, and the Next and Previous handlers pick the following page from what was received. A
 * reception runs from StartDownload through TransferProgress to TransferEnded, and FAction records
 * whether Next or Previous ended it. A Magellan drive skips the progress page: ReadMagellanDrive
 * reads it at once and goes straight to the data page. The user database is written only in
 * CommitDownload and SaveRecorderTracks.
 */
#include "FrmGPSDownload.h"
#include "TransferSession.h"

#include "FraDataSelect.h"
#include "FraDownloadProperties.h"
#include "FraDownloadTimex.h"
#include "FraTransferGPSInfo.h"
#include "FraTransferProgress.h"
#include "FraTransferSelectDevice.h"
#include "FrmImportDuplicate.h"
#include "ImportCommit.h"
#include "ImportShown.h"
#include "KvMagellan.h"
#include "KvTimex.h"
#include "TimexUtils.h"
#include "WizardButtons.h"
#include "WizardTexts.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/devices/KvMglDevices.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <set>

namespace {

constexpr int HelpContextDownload = 5008;
const QString Breaks = QStringLiteral("\n\n");
// The kind of a downloaded track among the offered items: the object is the track itself.
const QString TrackKind = QStringLiteral("TRACK");

// Each text holds eight languages, one entry per language, in the same order in every table of
// this file.
constexpr TLanguageStrings TextCaption = {"Download", "Downloaden", "Herunterladen", "Télécharger",
                                          "Descargar", "Scarica",   "Hent",          "Hämta"};
constexpr TLanguageStrings TextStopSimulation = {
    "To download data from your GPS, the simulation has to be stopped.",
    "Om gegevens van uw GPS te downloaden, moet de simulatie worden gestopt.",
    "Um Daten von Ihrem GPS herunterzuladen, muss die Simulation beendet werden.",
    "Pour télécharger des données de votre GPS, la simulation doit être arrêtée.",
    "Para descargar datos de su GPS, debe detenerse la simulación.",
    "Per scaricare dati dal GPS, la simulazione deve essere interrotta.",
    "For at hente data fra din GPS skal simuleringen stoppes.",
    "För att hämta data från din GPS måste simuleringen stoppas."};
constexpr TLanguageStrings TextStopSimulationNow = {
    "Do you want to stop the simulation now?", "Wilt u de simulatie nu stoppen?",
    "Möchten Sie die Simulation jetzt beenden?", "Voulez-vous arrêter la simulation maintenant ?",
    "¿Desea detener la simulación ahora?", "Interrompere la simulazione adesso?",
    "Vil du stoppe simuleringen nu?", "Vill du stoppa simuleringen nu?"};
constexpr TLanguageStrings TextStopCommunication = {
    "To download data from your GPS, the communication has to be stopped.",
    "Om gegevens van uw GPS te downloaden, moet de communicatie worden gestopt.",
    "Um Daten von Ihrem GPS herunterzuladen, muss die Kommunikation beendet werden.",
    "Pour télécharger des données de votre GPS, la communication doit être arrêtée.",
    "Para descargar datos de su GPS, debe detenerse la comunicación.",
    "Per scaricare dati dal GPS, la comunicazione deve essere interrotta.",
    "For at hente data fra din GPS skal kommunikationen stoppes.",
    "För att hämta data från din GPS måste kommunikationen stoppas."};
constexpr TLanguageStrings TextStopCommunicationNow = {
    "Do you want to stop the communication now and continue?", "Wilt u de communicatie nu stoppen en doorgaan?",
    "Möchten Sie die Kommunikation jetzt beenden und fortfahren?",
    "Voulez-vous arrêter la communication maintenant et continuer ?",
    "¿Desea detener la comunicación ahora y continuar?", "Interrompere la comunicazione adesso e continuare?",
    "Vil du stoppe kommunikationen nu og fortsætte?", "Vill du stoppa kommunikationen nu och fortsätta?"};
constexpr TLanguageStrings TextNoDownload = {
    "The connected GPS does not support downloading of data.",
    "De aangesloten GPS ondersteunt geen downloaden van gegevens.",
    "Das angeschlossene GPS unterstützt das Herunterladen von Daten nicht.",
    "Le GPS connecté n'accepte pas le téléchargement de données.",
    "El GPS conectado no admite la descarga de datos.", "Il GPS collegato non supporta lo scaricamento di dati.",
    "Den tilsluttede GPS understøtter ikke hentning af data.", "Den anslutna GPS:en stöder inte hämtning av data."};
constexpr TLanguageStrings TextNoData = {
    "No data has been received from the GPS.", "Er zijn geen gegevens van de GPS ontvangen.",
    "Vom GPS wurden keine Daten empfangen.",     "Aucune donnée n'a été reçue du GPS.",
    "No se han recibido datos del GPS.",         "Nessun dato è stato ricevuto dal GPS.",
    "Der er ikke modtaget data fra GPS'en.",     "Inga data har tagits emot från GPS:en."};
constexpr TLanguageStrings TextCompleted = {"Download completed.",   "Downloaden voltooid.",
                                            "Download abgeschlossen.", "Téléchargement terminé.",
                                            "Descarga finalizada.",  "Scaricamento completato.",
                                            "Hentning fuldført.",    "Hämtningen är klar."};
constexpr TLanguageStrings TextAborted = {"Download aborted.",        "Downloaden afgebroken.",
                                          "Download abgebrochen.",    "Téléchargement interrompu.",
                                          "Descarga interrumpida.",   "Scaricamento interrotto.",
                                          "Hentning afbrudt.",        "Hämtningen avbröts."};
// The %1 receives the track's name through QString::arg in CommitDownload.
constexpr TLanguageStrings TextTrackNotKept = {
    "The downloaded track '%1' could not be kept for storing:", "Het gedownloade spoor '%1' kon niet worden bewaard:",
    "Der heruntergeladene Track '%1' konnte nicht zwischengespeichert werden:",
    "La trace téléchargée '%1' n'a pas pu être conservée :", "No se ha podido conservar la traza descargada '%1':",
    "Impossibile conservare la traccia scaricata '%1':", "Det hentede spor '%1' kunne ikke gemmes:",
    "Det hämtade spåret '%1' kunde inte sparas:"};

}  // namespace

TFormGPSDownload::TFormGPSDownload(THarvex4NavEnv* Env, INavMsgTransferDevice* TransferDevice, QWidget* Parent,
                                   const TTimexApi* Recorder)
    : TFormGPSWizard(TransferDevice, LangStr(TextCaption), HelpContextDownload, 0x0F, LangStr(TextNoDownload), Parent),
      FEnv(Env),
      FUserDatabase(Env->UserDatabase),
      FRecorderApi(Recorder),
      FWaypointList(WaypointListCreate(0)),
      FRouteList(WaypointRouteListCreate(0)),
      FTrackList(NavTrackListCreate()) {
  // The download database sits in a manager of its own, created like the user's, so received items
  // never enter the user data before the import step.
  FDownloadManager = CreateWaypointManagerLike(FUserDatabase->GetManager());
  FDownloadDatabase = FindWaypointDatabase(FDownloadManager.get(), QStringLiteral("Downloaded data"));
  FTrackList->SetOwnership(1);

  FPanelContents->layout()->setContentsMargins(10, 10, 10, 10);
  UseButtons(CreateWizardButtons(this, FPanelContents, HelpContextDownload));

  // The selection frame lists the download database and compares it with the user database.
  FFrameDataSelect = new TFrameDataSelect(FDownloadDatabase, FUserDatabase, UserDatabaseText(), 2,
                                          Env->DistanceSmallUnit);
  FFrameDataSelectOther =
      new TFrameDataSelectOther(FPanelContents, nullptr, nullptr, nullptr, nullptr, nullptr, &FTrackItems, 2);
  FFrameDataSelectOther->SetPages(16);
  FFrameGPSInfo = new TFrameTransferGPSInfo(2);
  FFrameProgress = new TFrameTransferProgress(2);
  FFrameProperties = new TFrameDownloadProperties(FUserDatabase);
  // A recorder library passed in takes the place of the program's own; the device frame offers the
  // recorder only when the chosen library reports that it is loaded.
  const bool RecorderLoaded = Recorder ? Recorder->Loaded() : TimexLoggerLoaded();
  FFrameDevice = new TFrameTransferSelectDevice(2, TransferDevice, RecorderLoaded);
  // The frames come in the order of the page numbers, data selection 0 through device 5; the
  // recorder frame is added later, when the recorder is first chosen.
  AddFrames({FFrameDataSelect, FFrameDataSelectOther, FFrameGPSInfo, FFrameProgress, FFrameProperties, FFrameDevice});
}

// The device may still be filling the download database and track list, which go with this wizard.
TFormGPSDownload::~TFormGPSDownload() { AbortTransfer(); }

void TFormGPSDownload::Start() {
  // With an automatic device choice the wizard moves on without showing the device page.
  if (FFrameDevice->IsAutomatic()) DeviceChosen();
  // The automatic choice may be refused (no recorder connected): the user chooses then.
  if (FPage < 0 && !FClosing) ShowPage(PageDevice);
}

bool TFormGPSDownload::WaypointsDownloaded() const { return FDownloadDatabase->GetWaypointCount() > 0; }

bool TFormGPSDownload::TracksDownloaded() const { return FTrackList->GetCount() > 0; }

void TFormGPSDownload::PreparePage(int Page) {
  // Only the last page of each path, properties or recorder, labels the Next button as Finish.
  FButtons.Next->setText(
      LangStr(Page == PageProperties || Page == PageRecorder ? WizardTexts::Finish : WizardTexts::Next));
  switch (Page) {
    case PageData:
      EnterData();
      SetButtons(true, true, true);
      break;
    case PageTracks: SetButtons(true, true, true); break;
    case PageProgress: SetButtons(true, true, true); break;
    case PageProperties:
      EnterProperties();
      SetButtons(true, true, true);
      break;
    case PageDevice:
    // The device and recorder pages pass false as the first button flag, unlike every other page
    // handled here.
    case PageRecorder: SetButtons(false, true, true); break;
    default: break;
  }
}

void TFormGPSDownload::PageShown(int Page) {
  // The reception starts only once the progress page is visible, because TransferProgress drops
  // reports that arrive on any other page.
  if (Page == PageProgress) StartDownload();
}

void TFormGPSDownload::ButtonNextClick() {
  switch (FPage) {
    case PageData:
      // When tracks came as well, the tracks page comes between data and properties, and
      // TracksDone moves on from there; otherwise the selection is checked here and the properties
      // page follows.
      if (TracksDownloaded())
        ShowPage(PageTracks);
      else if (FFrameDataSelect->Validate(true))
        ShowPage(PageProperties);
      break;
    case PageTracks: TracksDone(); break;
    case PageInfo:
      // A failed kind check keeps the information page on screen.
      if (!FFrameGPSInfo->ValidateKinds()) break;
      // A drive is read at once: there is nothing to follow.
      if (FMagellanDrive)
        ReadMagellanDrive();
      else
        ShowPage(PageProgress);
      break;
    // Ending the reception does not change the page itself; TransferEnded picks the next page when
    // the device reports the end.
    case PageProgress: EndDownload(ActionNext); break;
    case PageProperties:
      // The properties page ends the waypoint path, so a valid page commits with the waypoint
      // settings.
      if (FFrameProperties->Validate()) CommitDownload(true);
      break;
    case PageDevice: DeviceChosen(); break;
    case PageRecorder: SaveRecorderTracks(); break;
    default: break;
  }
}

void TFormGPSDownload::ButtonPrevClick() {
  switch (FPage) {
    case PageData: ShowPage(PageInfo); break;
    // Without waypoints the data page was skipped on the way in, so Previous skips it too.
    case PageTracks: ShowPage(WaypointsDownloaded() ? PageData : PageInfo); break;
    case PageInfo:
      // Leaving the information page for the device page stops any transfer that is still running.
      AbortTransfer();
      ShowPage(PageDevice);
      break;
    // With ActionPrevious recorded, the end of the reception leads back to the information page
    // instead of the data pages.
    case PageProgress: EndDownload(ActionPrevious); break;
    case PageProperties: ShowPage(TracksDownloaded() ? PageTracks : PageData); break;
    case PageRecorder: ShowPage(PageDevice); break;
    default: break;
  }
}

void TFormGPSDownload::DeviceChosen() {
  // Every choice other than 3 is handled by the base wizard; choice 3 keeps the frame's Magellan
  // drive, resets the selected model to 0 and turns to the recorder.
  if (FFrameDevice->GetChoice() != 3) {
    TFormGPSWizard::DeviceChosen();
    return;
  }
  FMagellanDrive = FFrameDevice->GetMagellanDrive();
  FSelectedModel = 0;
  ChooseRecorder();
}

void TFormGPSDownload::ChooseRecorder() {
  if (!FFrameRecorder) {
    // The frame is created on the first choice only and reused if the user returns to the device
    // page and chooses again.
    FFrameRecorder = new TFrameDownloadTimex(FRecorderApi, FPanelContents);
    AddFrames({FFrameRecorder});
  }
  // The page tells the user itself why it cannot read the recorder.
  if (FFrameRecorder->Download()) ShowPage(PageRecorder);
}

void TFormGPSDownload::StartDownload() {
  // A new reception counts as running until Next or Previous on the progress page records how it
  // ended.
  FAction = ActionRunning;
  IKvError* Error = nullptr;
  // What an earlier reception brought (also one left with Previous) goes now.
  FDownloadDatabase->Clear(Error);
  FFrameDataSelect->Clear();
  FFrameDataSelectOther->Clear();
  FTrackItems.clear();
  FTrackList->Clear();
  // Each of the first four check boxes adds one kind: with boxes 0 and 2 checked, FKinds is
  // NavMsgDownloadWaypoints | NavMsgDownloadRoutes.
  FKinds = (FFrameGPSInfo->CheckBox(0)->isChecked() ? NavMsgDownloadWaypoints : 0) |
           (FFrameGPSInfo->CheckBox(1)->isChecked() ? NavMsgDownloadProximity : 0) |
           (FFrameGPSInfo->CheckBox(2)->isChecked() ? NavMsgDownloadRoutes : 0) |
           (FFrameGPSInfo->CheckBox(3)->isChecked() ? NavMsgDownloadTracks : 0);
  // For a drive only the clearing and the kinds are needed here; ReadMagellanDrive performs the
  // read itself.
  if (FMagellanDrive) return;
  // Progress is followed before Download is called, so the device's first report already reaches
  // the page.
  FollowProgress();
  // The error left by clearing the database is dropped here, so it is not taken for a failed
  // start.
  Error = nullptr;
  FTransferDevice->Download(FDownloadDatabase, FTrackList.get(), FKinds, FStage, Error);
  if (Error) StartFailed(Error);
}

void TFormGPSDownload::ReadMagellanDrive() {
  // StartDownload clears the earlier data and computes FKinds, then returns before the transfer
  // device is involved.
  StartDownload();
  IKvError* Error = nullptr;
  // The read fills the download database only; the track list stays as StartDownload left it,
  // empty, so the tracks page is not reached from a drive.
  MglReadData(TKvStrArg(FMagellanDrive->Drive), FDownloadDatabase, FKinds, Error);
  // What was read before a bad file stays offered; the user learns which file was bad.
  if (Error) MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
  FFrameDataSelect->Refill();
  FillTrackItems();
  // The data page follows even when the read brought nothing.
  ShowPage(PageData);
}

void TFormGPSDownload::EndDownload(TAction Action) {
  // The action is stored before the device is told to end, since TransferEnded reads it when the
  // end is reported.
  FAction = Action;
  IKvError* Error = nullptr;
  FTransferDevice->EndDownload(Error);
  // A failing end is reported and the wizard rejected.
  if (Error) TellAndReject(KvErrorToStr(Error), true);
}

void TFormGPSDownload::TransferProgress(TProgressStage* Stage) {
  // Only the progress page follows a reception: a report arriving on another page is dropped.
  if (FPage == PageProgress) TFormGPSWizard::TransferProgress(Stage);
}

void TFormGPSDownload::TransferEnded() {
  if (FAction == ActionPrevious)
    ShowPage(PageInfo);
  else
    ReceptionEnded();
}

// The frames are refilled first so the page shown next lists the new data.
void TFormGPSDownload::ReceptionEnded() {
  FFrameDataSelect->Refill();
  FillTrackItems();
  // Waypoints lead to the data page, tracks alone to the tracks page; with neither, the user is
  // told and the wizard is rejected.
  if (WaypointsDownloaded()) {
    ShowPage(PageData);
  } else if (TracksDownloaded()) {
    ShowPage(PageTracks);
  } else {
    TellAndReject(LangStr(TextNoData), false);
  }
}

// The items hold raw pointers into FTrackList, so they are rebuilt after every reception and
// cleared along with the list in StartDownload.
void TFormGPSDownload::FillTrackItems() {
  FTrackItems.clear();
  for (int32_t I = 0; I < FTrackList->GetCount(); ++I) {
    INavTrack* Track = FTrackList->GetItem(I);
    FTrackItems.push_back(std::make_unique<TDataItem>(TDataItem{TrackKind, GetNavTrackName(Track), Track}));
  }
  FFrameDataSelectOther->Refill();
}

void TFormGPSDownload::EnterData() {
  FFrameDataSelect->ShowProximityColumn(FKinds & NavMsgDownloadProximity);
  // Page bit 1 appears when waypoints or proximity points were asked for and bit 8 when routes
  // were: waypoints with routes give 9, routes alone give 8.
  FFrameDataSelect->SetPages(((FKinds & (NavMsgDownloadWaypoints | NavMsgDownloadProximity)) ? 1u : 0u) |
                             ((FKinds & NavMsgDownloadRoutes) ? 8u : 0u));
}

void TFormGPSDownload::EnterProperties() {
  // Both lists are emptied first, so returning to the properties page does not add the selection
  // twice.
  FWaypointList->Clear();
  FRouteList->Clear();
  FFrameDataSelect->GetSelection(nullptr, FWaypointList.get(), FRouteList.get(), nullptr);
  const unsigned Pages = FFrameDataSelect->Pages();
  // Each group of settings is enabled only when its page is present and at least one item of that
  // kind was chosen.
  FFrameProperties->SetWaypointsEnabled((Pages & 1) && FWaypointList->GetCount() > 0);
  FFrameProperties->SetRoutesEnabled((Pages & 8) && FRouteList->GetCount() > 0);
}

void TFormGPSDownload::TracksDone() {
  // When waypoints were received but the selection does not validate, the tracks alone are
  // committed if any are chosen; with none chosen the tracks page stays on screen.
  if (WaypointsDownloaded() && FFrameDataSelect->Validate(false))
    ShowPage(PageProperties);
  else if (TracksDownloaded() && FFrameDataSelectOther->HasSelection())
    CommitDownload(false);
}

void TFormGPSDownload::CommitDownload(bool WithWaypoints) {
  TImportRequest Request;
  // Without waypoints the request carries only track files, and the properties page's settings are
  // left unset.
  if (WithWaypoints) {
    Request.Waypoints = FWaypointList.get();
    Request.Routes = FRouteList.get();
    if (FFrameProperties->WaypointsEnabled()) {
      Request.Group = FFrameProperties->Group();
      Request.GroupName = FFrameProperties->NewGroupName();
      Request.Type = FFrameProperties->WaypointType();
    }
    if (FFrameProperties->RoutesEnabled()) Request.RouteRadius = FFrameProperties->Radius();
  }
  // The chosen tracks reach the import step as track files of a private folder, in the order
  // they came.
  TDataItemNames Chosen;
  // Only the last argument is filled: the chosen track items with their names.
  FFrameDataSelectOther->GetSelection(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Chosen);
  std::set<const TDataItem*> ChosenItems;
  for (const auto& [Name, Item] : Chosen) ChosenItems.insert(Item);
  // QTemporaryDir removes its folder when Staging goes out of scope at the end of this method, so
  // the import has to run, as it does, before the method returns.
  QTemporaryDir Staging(QDir(QDir::tempPath()).filePath(QStringLiteral("harvex-download-XXXXXX")));
  for (size_t I = 0; I < FTrackItems.size(); ++I) {
    const TDataItem* Item = FTrackItems[I].get();
    if (!ChosenItems.contains(Item)) continue;
    // The file is named after the track's index in FTrackItems, so the third track becomes "2.trk"
    // and every name is unique within the folder.
    const QString File = Staging.filePath(QStringLiteral("%1.trk").arg(I));
    IKvError* Error = nullptr;
    if (Staging.isValid()) SaveNavTrackToFile(static_cast<INavTrack*>(Item->Object), File, Error);
    // A folder that could not be created, or a track that could not be saved, stops the whole
    // commit before anything is imported; the message names the track and gives the save error or,
    // when the folder failed, the temporary path.
    if (!Staging.isValid() || Error) {
      MessageDlg(LangStr(TextTrackNotKept).arg(Item->Name) + Breaks +
                     (Error ? KvErrorToStr(Error) : QDir::toNativeSeparators(QDir::tempPath())),
                 mtError, {mbOK}, 0);
      return;
    }
    Request.TrackFiles << File;
  }
  TImportTarget Target;
  Target.UserDatabase = FUserDatabase;
  Target.TracksFolder = FEnv->TracksFolder;
  // An empty temp folder in the environment falls back to the system's temporary path.
  Target.TempFolder = FEnv->TempFolder.isEmpty() ? QDir::tempPath() : FEnv->TempFolder;
  TImportDialogQuestions Questions(this);
  // The shown-items helper is built from the user database before the commit and asked to show the
  // result after it.
  const TImportedItemsShown Shown(FUserDatabase);
  const TImportSummary Summary = RunImportCommit(Request, Target, Questions);
  Shown.Show(*FEnv);
  // The step's report under the download's own heading.
  QStringList Lines = Summary.Text().split(QStringLiteral("\r\n"));
  // Only the first line of the step's report is replaced with the download's own heading, so a
  // three-line report keeps its second and third lines unchanged.
  Lines.front() = LangStr(Summary.Aborted ? TextAborted : TextCompleted);
  FLastReport = Lines.join(QStringLiteral("\r\n"));
  MessageDlg(FLastReport, Summary.Aborted ? mtError : mtInformation, {mbOK}, 0);
  // An aborted import leaves the wizard open on its page after the error message.
  if (!Summary.Aborted) accept();
}

void TFormGPSDownload::SaveRecorderTracks() {
  std::vector<TTimexSession> Sessions;
  // Nothing happens without a recorder frame, or when the frame yields no selected sessions.
  if (!FFrameRecorder || !FFrameRecorder->GetSelectedSessions(Sessions)) return;
  const TTimexSaveResult Result = SaveTimexSessionTracks(Sessions, FEnv->GetUTCOffset(), FEnv->TracksFolder);
  // A non-empty error text keeps the wizard open, so the user can change the selection and try
  // again.
  if (!Result.Error.isEmpty()) {
    MessageDlg(Result.Error, mtError, {mbOK}, 0);
    return;
  }
  accept();
}

void TFormGPSDownload::Execute(THarvex4NavEnv* Env) {
  // Each question is the reason and the yes-or-no question, separated by a blank line.
  const QString StopSimulation = LangStr(TextStopSimulation) + Breaks + LangStr(TextStopSimulationNow);
  const QString StopCommunication = LangStr(TextStopCommunication) + Breaks + LangStr(TextStopCommunicationNow);
  // The wizard is created for each device the session hands over and destroyed when the lambda
  // returns, after its modal loop has ended; the model the user selected is returned to the
  // session.
  RunTransferWizard(Env, StopSimulation, StopCommunication, [Env](INavMsgTransferDevice* Device) {
    TFormGPSDownload Form(Env, Device);
    Form.exec();
    return Form.SelectedModel();
  });
}
