/*
 * The upload wizard copies the user's chosen waypoints and routes into a private upload database,
 * drops routes with more points than the device takes, gives every free route point a waypoint of
 * its own, and lets the user settle names and route numbers. It then sends the database through
 * the transfer device, or writes Magellan files to a drive. DeviceInfoKnown must run before the
 * data page is left, because it sets the page bits and the capability limits that
 * PrepareUploadData and NamesDone read. The wizard builds its own row of buttons and sends F1 to
 * the Help button.
 */
#include "FrmGPSUpload.h"
#include "TransferSession.h"

#include "FraDataSelect.h"
#include "FraTransferGPSInfo.h"
#include "FraTransferInstructions.h"
#include "FraTransferProgress.h"
#include "FraTransferSelectDevice.h"
#include "FraUploadEdit.h"
#include "KvMagellan.h"
#include "WizardButtons.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvProgInfo.h>
#include <kvlib/devices/KvMglDevices.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// Each text holds eight languages, one entry per language, in the same order in every table of
// this file.
constexpr TLanguageStrings TextCaption = {"Upload to GPS", "Uploaden naar GPS", "Zum GPS hochladen", "Envoyer au GPS",
                                          "Enviar al GPS", "Carica sul GPS", "Send til GPS", "Skicka till GPS"};
constexpr TLanguageStrings TextHelp = {"&Help (F1)", "&Help (F1)", "&Hilfe (F1)", "&Aide (F1)",
                                       "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
constexpr TLanguageStrings TextPrevious = {"Previous", "Vorige", "Zurück", "Précédent",
                                           "Anterior", "Indietro", "Forrige", "Föregående"};
constexpr TLanguageStrings TextNext = {"Next", "Volgende", "Weiter", "Suivant", "Siguiente", "Avanti", "Næste", "Nästa"};
constexpr TLanguageStrings TextClose = {"&Close", "&Sluiten", "&Schließen", "&Fermer",
                                        "&Cerrar", "&Chiudi", "&Luk", "&Stäng"};
constexpr TLanguageStrings TextStopSimulation = {
    "The GPS-simulation has to be stopped To be able to upload data to your GPS.",
    "De GPS-simulatie moet worden gestopt om gegevens naar uw GPS te kunnen uploaden.",
    "Die GPS-Simulation muss beendet werden, um Daten zu Ihrem GPS hochladen zu können.",
    "La simulation GPS doit être arrêtée pour pouvoir envoyer des données à votre GPS.",
    "La simulación GPS debe detenerse para poder enviar datos a su GPS.",
    "La simulazione GPS deve essere interrotta per poter caricare dati sul GPS.",
    "GPS-simuleringen skal stoppes for at kunne sende data til din GPS.",
    "GPS-simuleringen måste stoppas för att kunna skicka data till din GPS."};
constexpr TLanguageStrings TextStopSimulationNow = {
    "Do you wish to stop the simulation now?", "Wilt u de simulatie nu stoppen?",
    "Möchten Sie die Simulation jetzt beenden?", "Voulez-vous arrêter la simulation maintenant ?",
    "¿Desea detener la simulación ahora?", "Interrompere la simulazione adesso?",
    "Vil du stoppe simuleringen nu?", "Vill du stoppa simuleringen nu?"};
constexpr TLanguageStrings TextStopCommunication = {
    "The communication to you GPS has to be stopped to be able to upload data to your GPS.",
    "De communicatie met uw GPS moet worden gestopt om gegevens naar uw GPS te kunnen uploaden.",
    "Die Kommunikation mit Ihrem GPS muss beendet werden, um Daten zu Ihrem GPS hochladen zu können.",
    "La communication avec votre GPS doit être arrêtée pour pouvoir lui envoyer des données.",
    "La comunicación con su GPS debe detenerse para poder enviarle datos.",
    "La comunicazione con il GPS deve essere interrotta per poter caricare dati sul GPS.",
    "Kommunikationen med din GPS skal stoppes for at kunne sende data til den.",
    "Kommunikationen med din GPS måste stoppas för att kunna skicka data till den."};
constexpr TLanguageStrings TextStopCommunicationNow = {
    "Do you wish to stop the communication now and continue?", "Wilt u de communicatie nu stoppen en doorgaan?",
    "Möchten Sie die Kommunikation jetzt beenden und fortfahren?",
    "Voulez-vous arrêter la communication maintenant et continuer ?",
    "¿Desea detener la comunicación ahora y continuar?", "Interrompere la comunicazione adesso e continuare?",
    "Vil du stoppe kommunikationen nu og fortsætte?", "Vill du stoppa kommunikationen nu och fortsätta?"};
constexpr TLanguageStrings TextNoUpload = {
    "The connected GPS does not support uploading of data.", "De aangesloten GPS ondersteunt geen uploaden van gegevens.",
    "Das angeschlossene GPS unterstützt das Hochladen von Daten nicht.",
    "Le GPS connecté n'accepte pas l'envoi de données.", "El GPS conectado no admite el envío de datos.",
    "Il GPS collegato non supporta il caricamento di dati.", "Den tilsluttede GPS understøtter ikke afsendelse af data.",
    "Den anslutna GPS:en stöder inte överföring av data."};
constexpr TLanguageStrings TextFinished = {"Uploading has finshed.", "Het uploaden is voltooid.",
                                           "Das Hochladen ist abgeschlossen.", "L'envoi est terminé.",
                                           "El envío ha finalizado.", "Il caricamento è terminato.",
                                           "Afsendelsen er færdig.", "Överföringen är klar."};
// The %d is filled by FormatNumbers, not by QString::arg.
constexpr TLanguageStrings TextRoutesTooLong = {
    "These routes have more points than the GPS takes (%d) and are not uploaded:",
    "Deze routes hebben meer punten dan de GPS aanneemt (%d) en worden niet geüpload:",
    "Diese Routen haben mehr Punkte, als das GPS annimmt (%d), und werden nicht hochgeladen:",
    "Ces routes ont plus de points que le GPS n'en accepte (%d) et ne sont pas envoyées :",
    "Estas rutas tienen más puntos de los que admite el GPS (%d) y no se envían:",
    "Queste rotte hanno più punti di quanti il GPS ne accetti (%d) e non vengono caricate:",
    "Disse ruter har flere punkter, end GPS'en tager (%d), og sendes ikke:",
    "De här rutterna har fler punkter än GPS:en tar emot (%d) och skickas inte:"};
constexpr TLanguageStrings TextTooManyRoutes = {
    "The GPS numbers its routes from %d to %d only. Please choose fewer routes.",
    "De GPS nummert zijn routes alleen van %d tot %d. Kies minder routes.",
    "Das GPS nummeriert seine Routen nur von %d bis %d. Bitte wählen Sie weniger Routen.",
    "Le GPS ne numérote ses routes que de %d à %d. Veuillez choisir moins de routes.",
    "El GPS solo numera sus rutas del %d al %d. Elija menos rutas.",
    "Il GPS numera le rotte solo da %d a %d. Scegliere meno rotte.",
    "GPS'en nummererer kun sine ruter fra %d til %d. Vælg færre ruter.",
    "GPS:en numrerar bara sina rutter från %d till %d. Välj färre rutter."};

constexpr int HelpContextUpload = 5007;
const QString Breaks = QStringLiteral("\n\n");

// Replaces each "%d" in turn with the next number: the route-number text with {1, 20} becomes
// "from 1 to 20". Numbers left over when the text runs out of "%d" are dropped, and any further
// "%d" stays in the text.
QString FormatNumbers(const TLanguageStrings& Text, std::initializer_list<int32_t> Numbers) {
  QString S = LangStr(Text);
  for (const int32_t N : Numbers) {
    const auto At = S.indexOf(QLatin1String("%d"));
    if (At >= 0) S.replace(At, 2, QString::number(N));
  }
  return S;
}

// The copy's answer for every conflicting item, of any kind: replace it, with ApplyToAll set so
// the answer covers the remaining items too.
int32_t ReplaceAll(void*, const IWaypointItem*, IWaypointItem*, bool& ApplyToAll) {
  ApplyToAll = true;
  return WaypointCopyReplace;
}

}  // namespace

TFormGPSUpload::TFormGPSUpload(IWaypointDatabase* UserDatabase, int32_t DistanceUnit,
                               INavMsgTransferDevice* TransferDevice, QWidget* Parent)
    : TFormGPSWizard(TransferDevice, LangStr(TextCaption), HelpContextUpload, 0xF0, LangStr(TextNoUpload), Parent),
      FUserDatabase(UserDatabase) {
  // The upload database lives in a manager of its own, created like the user's, so the editing
  // done before sending never reaches the user data.
  FUploadManager = CreateWaypointManagerLike(UserDatabase->GetManager());
  FUploadDatabase = FindWaypointDatabase(FUploadManager.get(), QStringLiteral("DatabaseUpload"));

  // The wizard lays out its own content panel and button row rather than using the shared wizard
  // buttons.
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(10, 10, 10, 10);
  FPanelContents->layout()->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FPanelContents, 1);
  auto* Buttons = new QHBoxLayout;
  TWizardButtons B;
  B.Help = new QPushButton(LangStr(TextHelp));
  B.Prev = new QPushButton(LangStr(TextPrevious));
  B.Next = new QPushButton(LangStr(TextNext));
  B.Close = new QPushButton(LangStr(TextClose));
  B.Next->setDefault(true);
  Buttons->addWidget(B.Help);
  Buttons->addStretch(1);
  Buttons->addWidget(B.Prev);
  Buttons->addWidget(B.Next);
  Buttons->addSpacing(8);
  Buttons->addWidget(B.Close);
  Layout->addLayout(Buttons);
  // The connections below go through FButtons, so they come after UseButtons has taken the
  // buttons.
  UseButtons(B);
  connect(FButtons.Help, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
  connect(FButtons.Close, &QPushButton::clicked, this, [this] { reject(); });

  // Unlike the download, the selection frame lists the user's own manager and database.
  FFrameDataSelect = new TFrameDataSelect(UserDatabase->GetManager(), UserDatabase, UserDatabaseText(), 3,
                                          DistanceUnit);
  FFrameDataSelect->ShowPointsColumn(true);
  FFrameNames = new TFrameUploadEdit(FUploadDatabase);
  FFrameGPSInfo = new TFrameTransferGPSInfo(3);
  FFrameInstructions = new TFrameTransferInstructions;
  FFrameProgress = new TFrameTransferProgress(3);
  FFrameDevice = new TFrameTransferSelectDevice(3, TransferDevice);
  AddFrames({FFrameDataSelect, FFrameNames, FFrameGPSInfo, FFrameInstructions, FFrameProgress, FFrameDevice});
}

// The device may still be sending the upload database, which goes with this wizard.
TFormGPSUpload::~TFormGPSUpload() { AbortTransfer(); }

void TFormGPSUpload::keyPressEvent(QKeyEvent* Event) {
  // F1 clicks the Help button, so the key and the button share one handler; the key is not passed
  // on to the base class.
  if (Event->key() == Qt::Key_F1) {
    FButtons.Help->click();
    return;
  }
  TFormGPSWizard::keyPressEvent(Event);
}

void TFormGPSUpload::Start() {
  // Without an automatic choice the device page is shown for the user to choose.
  if (FFrameDevice->IsAutomatic())
    DeviceChosen();
  else
    ShowPage(PageDevice);
}

void TFormGPSUpload::PreparePage(int Page) {
  // Only the information and device pages reset the Next label, so any other text left on the
  // button stays on the remaining pages.
  if (Page == PageInfo || Page == PageDevice) FButtons.Next->setText(LangStr(TextNext));
  switch (Page) {
    case PageData:
    case PageInstructions: SetButtons(true, true, true); break;
    case PageNames:
      FFrameNames->Rebuild();
      SetButtons(true, true, true);
      break;
    // The progress page disables the first two buttons, leaving only the third enabled while data
    // is sent.
    case PageProgress: SetButtons(false, false, true); break;
    case PageDevice: SetButtons(false, true, true); break;
    default: break;
  }
}

void TFormGPSUpload::PageShown(int Page) {
  if (Page == PageProgress) StartUpload();
}

void TFormGPSUpload::ButtonNextClick() {
  switch (FPage) {
    case PageData: PrepareUploadData(); break;
    case PageNames: NamesDone(); break;
    case PageInfo: ShowPage(PageData); break;
    case PageInstructions: ShowPage(PageProgress); break;
    case PageDevice: DeviceChosen(); break;
    default: break;
  }
}

void TFormGPSUpload::ButtonPrevClick() {
  switch (FPage) {
    case PageData: ShowPage(PageInfo); break;
    case PageNames: ShowPage(PageData); break;
    case PageInfo:
      AbortTransfer();
      ShowPage(PageDevice);
      break;
    case PageInstructions: ShowPage(PageNames); break;
    default: break;
  }
}

void TFormGPSUpload::DeviceInfoKnown(const TMagellanDeviceInfo* Drive, int32_t Flags) {
  // Bit 0x40 of Flags gives page bit 1 and bit 0x10 gives page bit 8, so flags with both bits set
  // offer both pages; bit 0x80 shows the proximity column.
  FFrameDataSelect->SetPages(((Flags & 0x40) ? 1u : 0u) | ((Flags & 0x10) ? 8u : 0u));
  FFrameDataSelect->ShowProximityColumn(Flags & 0x80);
  // With a drive the limits come from the library's Explorist tables; otherwise the transfer
  // device is asked, and each answer's error goes to RaiseKvError before the next call.
  if (Drive) {
    MglExploristGetCapsRoute(FRouteCaps);
    MglExploristGetCapsWaypoint(FWaypointCaps);
  } else {
    IKvError* Error = nullptr;
    FTransferDevice->GetRouteCaps(FRouteCaps, Error);
    RaiseKvError(Error);
    FTransferDevice->GetWaypointCaps(FWaypointCaps, Error);
    RaiseKvError(Error);
  }
  FFrameNames->SetDeviceInfo(Flags, FWaypointCaps, FRouteCaps);
}

void TFormGPSUpload::PrepareUploadData() {
  // An invalid selection keeps the data page; otherwise the upload database is cleared, so an
  // earlier pass through this page leaves nothing behind.
  if (!FFrameDataSelect->Validate(true)) return;
  IKvError* Error = nullptr;
  FUploadDatabase->Clear(Error);
  RaiseKvError(Error);
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  const IWaypointManager* Manager = FUserDatabase->GetManager();
  // Every type of the user's manager is offered for the copy, added from last to first.
  for (int32_t I = Manager->GetTypeCount() - 1; I >= 0; --I) Types->Add(Manager->GetType(I));
  FFrameDataSelect->GetSelection(nullptr, Waypoints.get(), Routes.get(), nullptr);
  // Routes the device cannot hold are left out, and the user is told which.
  QStringList TooLong;
  // Routes are checked from the end, so deleting one leaves the indices of those not yet checked
  // intact, and prepending keeps the names in list order: with a limit of 30, routes of 25, 40 and
  // 31 points leave only the first, and the message lists the other two in that order. A limit of
  // 0 or less skips the check.
  for (int32_t I = Routes->GetCount() - 1; I >= 0; --I) {
    if (FRouteCaps.MaxPoints > 0 && Routes->GetItem(I)->GetPointCount() > FRouteCaps.MaxPoints) {
      TooLong.prepend(GetWaypointItemName(Routes->GetItem(I)));
      Routes->Delete(I);
    }
  }
  TWaypointCopyItems Items;
  Items.Types = Types.get();
  Items.TypeAnswer = ReplaceAll;
  Items.Waypoints = Waypoints.get();
  Items.WaypointAnswer = ReplaceAll;
  Items.Routes = Routes.get();
  Items.RouteAnswer = ReplaceAll;
  // Any conflict within the copy is answered by ReplaceAll.
  FUploadDatabase->CopyItems(Items, Error);
  RaiseKvError(Error);
  // Every route point reaches the device as a waypoint; the free ones follow the others in the
  // order of their routes, as the device then lists them.
  for (int32_t R = 0; R < FUploadDatabase->GetRouteCount(); ++R) {
    IWaypointRoute* Route = FUploadDatabase->GetRoute(R);
    for (int32_t P = 0; P < Route->GetPointCount(); ++P) {
      IWaypointRoutePoint* Point = Route->GetPoint(P);
      // A point that already has a waypoint is skipped; a free one gets a new waypoint at its
      // position, named like the point and linked to it.
      if (Point->GetWaypoint()) continue;
      IWaypoint* W = FUploadDatabase->AddWaypoint(Point->GetPosition(), nullptr, Error);
      RaiseKvError(Error);
      SetWaypointItemName(W, GetRoutePointName(Point), Error);
      RaiseKvError(Error);
      Point->SetWaypoint(W, Error);
      RaiseKvError(Error);
    }
  }
  // The user learns of the dropped routes only after the rest has been copied; the remaining
  // routes still go on to the names page.
  if (!TooLong.isEmpty())
    MessageDlg(FormatNumbers(TextRoutesTooLong, {FRouteCaps.MaxPoints}) + Breaks + TooLong.join(QLatin1Char('\n')),
               mtInformation, {mbOK}, 0);
  ShowPage(PageNames);
}

void TFormGPSUpload::NamesDone() {
  // Any route number outside the device's range keeps the names page on screen, and the message
  // gives the range from NumberMin to NumberMax.
  if (FFrameNames->RouteNumbersOutOfRange() > 0) {
    MessageDlg(FormatNumbers(TextTooManyRoutes, {FRouteCaps.NumberMin, FRouteCaps.NumberMax}), mtInformation, {mbOK},
               0);
    return;
  }
  FRouteNumbers.clear();
  // The numbers are collected in the upload database's route order, so entry i belongs to route i
  // when they reach the device.
  for (int32_t I = 0; I < FUploadDatabase->GetRouteCount(); ++I)
    FRouteNumbers.push_back(FFrameNames->GetRouteNumber(FUploadDatabase->GetRoute(I)));
  if (FMagellanDrive) {
    const QString Title = ProgInfoProductTitle(GetProgInfo());
    // Writing to a drive ends the wizard here: the callback puts each of the writer's questions to
    // the user as Yes or No, a successful write finishes, and a failed or declined one rejects the
    // wizard.
    const bool Written = WriteMagellanFiles(FUploadDatabase, FMagellanDrive->Drive, Title, [](const QString& Q) {
      return MessageDlg(Q, mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
    });
    if (Written) UploadFinished();
    else reject();
    return;
  }
  const int32_t Brand = FTransferDevice->GetBrand();
  // Brands 3 and 4 go straight to the progress page; every other brand shows the instructions page
  // first.
  ShowPage(Brand == 3 || Brand == 4 ? PageProgress : PageInstructions);
}

void TFormGPSUpload::StartUpload() {
  // Progress is followed before Upload is called, so the device's first report already reaches the
  // page.
  FollowProgress();
  IKvError* Error = nullptr;
  // An empty number list is passed as nullptr with a count of 0.
  FTransferDevice->Upload(FUploadDatabase, 0, FRouteNumbers.empty() ? nullptr : FRouteNumbers.data(),
                          static_cast<int32_t>(FRouteNumbers.size()), FFrameNames->SendProximity(), FStage, Error);
  if (Error) StartFailed(Error);
}

void TFormGPSUpload::TransferEnded() { UploadFinished(); }

void TFormGPSUpload::UploadFinished() {
  // The finish message is shown before the wizard is accepted, on both the device path and the
  // drive path.
  Tell(LangStr(TextFinished), false);
  accept();
}

void TFormGPSUpload::Execute(THarvex4NavEnv* Env) {
  // Each question is the reason and the yes-or-no question, separated by a blank line.
  const QString StopSimulation = LangStr(TextStopSimulation) + Breaks + LangStr(TextStopSimulationNow);
  const QString StopCommunication = LangStr(TextStopCommunication) + Breaks + LangStr(TextStopCommunicationNow);
  // The wizard is created for each device the session hands over and destroyed when the lambda
  // returns, after its modal loop has ended; the model the user selected is returned to the
  // session.
  RunTransferWizard(Env, StopSimulation, StopCommunication, [Env](INavMsgTransferDevice* Device) {
    TFormGPSUpload Form(Env->UserDatabase, Env->DistanceSmallUnit, Device);
    Form.exec();
    return Form.SelectedModel();
  });
}
