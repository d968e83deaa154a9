#include "FrmGPSUpload.h"
#include "TransferSession.h"

#include "FraDataSelect.h"
#include "FraTransferGPSInfo.h"
#include "FraTransferInstructions.h"
#include "FraTransferProgress.h"
#include "FraTransferSelectDevice.h"
#include "FraUploadEdit.h"
#include "KvMagellan.h"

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
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

const QEvent::Type StartEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr TLanguageStrings TextCaption = {"Upload to GPS", "Uploaden naar GPS", "Zum GPS hochladen", "Envoyer au GPS",
                                          "Enviar al GPS", "Carica sul GPS", "Send til GPS", "Skicka till GPS"};
constexpr TLanguageStrings TextHelp = {"&Help (F1)", "&Help (F1)", "&Hilfe (F1)", "&Aide (F1)",
                                       "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
constexpr TLanguageStrings TextPrevious = {"Previous", "Vorige", "Zurück", "Précédent",
                                           "Anterior", "Indietro", "Forrige", "Föregående"};
constexpr TLanguageStrings TextNext = {"Next", "Volgende", "Weiter", "Suivant", "Siguiente", "Avanti", "Næste", "Nästa"};
constexpr TLanguageStrings TextClose = {"&Close", "&Sluiten", "&Schließen", "&Fermer",
                                        "&Cerrar", "&Chiudi", "&Luk", "&Stäng"};
constexpr TLanguageStrings TextUserDatabase = {"User database", "Gebruikersdatabase", "Benutzerdatenbank",
                                               "Base de données utilisateur", "Base de datos del usuario",
                                               "Database utente", "Brugerdatabase", "Användardatabas"};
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
constexpr TLanguageStrings TextNotResponding = {
    "The GPS does not respond.", "De GPS reageert niet.", "Das GPS antwortet nicht.", "Le GPS ne répond pas.",
    "El GPS no responde.",       "Il GPS non risponde.",   "GPS'en svarer ikke.",      "GPS:en svarar inte."};
constexpr TLanguageStrings TextCheckSettings = {
    "Please check the GPS settings in Harvex 4 and on the GPS.",
    "Controleer de GPS-instellingen in Harvex 4 en op de GPS.",
    "Bitte prüfen Sie die GPS-Einstellungen in Harvex 4 und am GPS.",
    "Veuillez vérifier les réglages GPS dans Harvex 4 et sur le GPS.",
    "Compruebe la configuración del GPS en Harvex 4 y en el GPS.",
    "Controllare le impostazioni GPS in Harvex 4 e sul GPS.",
    "Kontroller GPS-indstillingerne i Harvex 4 og på GPS'en.",
    "Kontrollera GPS-inställningarna i Harvex 4 och på GPS:en."};
constexpr TLanguageStrings TextFinished = {"Uploading has finshed.", "Het uploaden is voltooid.",
                                           "Das Hochladen ist abgeschlossen.", "L'envoi est terminé.",
                                           "El envío ha finalizado.", "Il caricamento è terminato.",
                                           "Afsendelsen er færdig.", "Överföringen är klar."};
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

QString FormatNumbers(const TLanguageStrings& Text, std::initializer_list<int32_t> Numbers) {
  QString S = LangStr(Text);
  for (const int32_t N : Numbers) {
    const auto At = S.indexOf(QLatin1String("%d"));
    if (At >= 0) S.replace(At, 2, QString::number(N));
  }
  return S;
}

int32_t ReplaceAll(void*, const IWaypointItem*, IWaypointItem*, bool& ApplyToAll) {
  ApplyToAll = true;
  return WaypointCopyReplace;
}

}  // namespace

TFormGPSUpload::TFormGPSUpload(IWaypointDatabase* UserDatabase, int32_t DistanceUnit,
                               INavMsgTransferDevice* TransferDevice, QWidget* Parent)
    : TFormScaled(Parent), FUserDatabase(UserDatabase), FTransferDevice(TransferDevice) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(684, 464);
  setMinimumSize(692 - 8, 498 - 34);

  FUploadManager = CreateWaypointManagerLike(UserDatabase->GetManager());
  FUploadDatabase = FindWaypointDatabase(FUploadManager.get(), QStringLiteral("DatabaseUpload"));

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(10, 10, 10, 10);
  FPanelContents = new QWidget;
  auto* Contents = new QVBoxLayout(FPanelContents);
  Contents->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FPanelContents, 1);
  auto* Buttons = new QHBoxLayout;
  FButtonHelp = new QPushButton(LangStr(TextHelp));
  FButtonPrev = new QPushButton(LangStr(TextPrevious));
  FButtonNext = new QPushButton(LangStr(TextNext));
  FButtonClose = new QPushButton(LangStr(TextClose));
  FButtonNext->setDefault(true);
  Buttons->addWidget(FButtonHelp);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonPrev);
  Buttons->addWidget(FButtonNext);
  Buttons->addSpacing(8);
  Buttons->addWidget(FButtonClose);
  Layout->addLayout(Buttons);
  connect(FButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
  connect(FButtonPrev, &QPushButton::clicked, this, [this] { ButtonPrevClick(); });
  connect(FButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  connect(FButtonClose, &QPushButton::clicked, this, [this] { reject(); });

  FFrameDataSelect = new TFrameDataSelect(UserDatabase->GetManager(), UserDatabase, LangStr(TextUserDatabase), 3,
                                          DistanceUnit);
  FFrameDataSelect->ShowPointsColumn(true);
  FFrameNames = new TFrameUploadEdit(FUploadDatabase);
  FFrameGPSInfo = new TFrameTransferGPSInfo(3);
  FFrameInstructions = new TFrameTransferInstructions;
  FFrameProgress = new TFrameTransferProgress(3);
  FFrameDevice = new TFrameTransferSelectDevice(3, TransferDevice);
  for (QWidget* F : std::initializer_list<QWidget*>{FFrameDataSelect, FFrameNames, FFrameGPSInfo, FFrameInstructions,
                                                    FFrameProgress, FFrameDevice}) {
    Contents->addWidget(F);
    F->setVisible(false);
  }
  ProgressStageInit1(FStage, 1.0f, 0, nullptr, nullptr, 0);
  QCoreApplication::postEvent(this, new QEvent(StartEvent));
}

TFormGPSUpload::~TFormGPSUpload() { AbortTransfer(); }

void TFormGPSUpload::AbortTransfer() {
  if (FTransferDevice->IsBusy()) FTransferDevice->Abort();
}

void TFormGPSUpload::done(int Result) {
  // Whatever runs ends with the wizard; nothing the device still sends reaches it.
  FClosing = true;
  AbortTransfer();
  TFormScaled::done(Result);
}

bool TFormGPSUpload::event(QEvent* Event) {
  if (Event->type() == StartEvent) {
    if (!FClosing) Start();
    return true;
  }
  return TFormScaled::event(Event);
}

void TFormGPSUpload::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F1) {
    FButtonHelp->click();
    return;
  }
  TFormScaled::keyPressEvent(Event);
}

void TFormGPSUpload::Start() {
  if (FFrameDevice->IsAutomatic())
    DeviceChosen();
  else
    ShowPage(PageDevice);
}

void TFormGPSUpload::SetButtons(bool Prev, bool Next, bool Close) {
  FButtonPrev->setEnabled(Prev);
  FButtonNext->setEnabled(Next);
  FButtonClose->setEnabled(Close);
}

void TFormGPSUpload::ShowPage(int Page, bool Enter) {
  QWidget* Frames[] = {FFrameDataSelect, FFrameNames,    FFrameGPSInfo,
                       FFrameInstructions, FFrameProgress, FFrameDevice};
  for (QWidget* F : Frames) F->setVisible(false);
  FPage = Page;
  if (Page == PageInfo || Page == PageDevice) FButtonNext->setText(LangStr(TextNext));
  switch (Page) {
    case PageData:
    case PageInstructions: SetButtons(true, true, true); break;
    case PageNames:
      FFrameNames->Rebuild();
      SetButtons(true, true, true);
      break;
    case PageInfo:
      FFrameGPSInfo->Reset();
      break;
    case PageProgress: SetButtons(false, false, true); break;
    case PageDevice: SetButtons(false, true, true); break;
    default: break;
  }
  Frames[Page]->setVisible(true);
  if (Page == PageInfo && Enter) EnterDeviceInfo();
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

void TFormGPSUpload::ButtonHelpClick() { HTMLHelper().ShowContext(HelpContextUpload); }

void TFormGPSUpload::Tell(const QString& Text, bool Error) {
  AbortTransfer();
  MessageDlg(Text, Error ? mtError : mtInformation, {mbOK}, 0);
}

void TFormGPSUpload::DeviceChosen() {
  FMagellanDrive = FFrameDevice->GetMagellanDrive();
  FSelectedModel = 0;
  if (ApplyTransferDeviceChoice(*FFrameDevice, FTransferDevice, FSelectedModel)) ShowPage(PageInfo);
}

void TFormGPSUpload::EnterDeviceInfo() {
  SetButtons(false, false, false);
  const auto Settled = [this] { SetButtons(!FFrameDevice->IsAutomatic(), true, true); };
  if (FMagellanDrive) {
    ApplyDeviceInfo(FMagellanDrive, MagellanDriveFlags);
    Settled();
  } else if (!FTransferDevice->IsBusy()) {
    FTransferDevice->RequestDeviceInfo([](void* D) { static_cast<TFormGPSUpload*>(D)->DeviceInfoReady(); }, this,
                                       [](void* D, int32_t Code) { static_cast<TFormGPSUpload*>(D)->DeviceInfoFailed(Code); },
                                       this,
                                       [](void* D, INavMsgDevice* Port, int32_t Code, bool Opening) {
                                         static_cast<TFormGPSUpload*>(D)->PortFailed(Port, Code, Opening);
                                       },
                                       this);
  } else {
    // The connection of an earlier visit is still open: its answer holds.
    DeviceInfoReady();
  }
}

void TFormGPSUpload::DeviceInfoReady() {
  if (FClosing) return;
  uint8_t Flags = 0;
  IKvError* Error = nullptr;
  FTransferDevice->GetDeviceInfo(Flags, Error);
  if (Error) {
    Tell(KvErrorToStr(Error), true);
    reject();
    return;
  }
  if ((Flags & 0xF0) == 0) {
    Tell(LangStr(TextNoUpload), false);
    reject();
    return;
  }
  ApplyDeviceInfo(nullptr, Flags);
  SetButtons(!FFrameDevice->IsAutomatic(), true, true);
}

void TFormGPSUpload::DeviceInfoFailed(int32_t Code) {
  if (FClosing || Code == 0) return;
  if (Code != NavMsgErrorAborted) {
    if (FPage != PageInfo) ShowPage(PageInfo, false);
    FFrameGPSInfo->ShowError(Code);
  }
  SetButtons(false, false, true);
}

void TFormGPSUpload::PortFailed(INavMsgDevice* Port, int32_t Code, bool WhileOpening) {
  if (FClosing) return;
  if (FPage != PageInfo) ShowPage(PageInfo, false);
  FFrameGPSInfo->ShowPortError(Port, Code, WhileOpening);
  // The request is over: nothing else will come for it.
  SetButtons(false, false, true);
}

void TFormGPSUpload::ApplyDeviceInfo(const TMagellanDeviceInfo* Drive, int32_t Flags) {
  FFrameDataSelect->SetPages(((Flags & 0x40) ? 1u : 0u) | ((Flags & 0x10) ? 8u : 0u));
  FFrameDataSelect->ShowProximityColumn(Flags & 0x80);
  FFrameGPSInfo->ShowDeviceInfo(Drive, FTransferDevice, Flags);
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
  if (!FFrameDataSelect->Validate(true)) return;
  IKvError* Error = nullptr;
  FUploadDatabase->Clear(Error);
  RaiseKvError(Error);
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  const IWaypointManager* Manager = FUserDatabase->GetManager();
  for (int32_t I = Manager->GetTypeCount() - 1; I >= 0; --I) Types->Add(Manager->GetType(I));
  FFrameDataSelect->GetSelection(nullptr, Waypoints.get(), Routes.get(), nullptr);
  // Routes the device cannot hold are left out, and the user is told which.
  QStringList TooLong;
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
  FUploadDatabase->CopyItems(Items, Error);
  RaiseKvError(Error);
  // Every route point reaches the device as a waypoint.
  for (int32_t R = FUploadDatabase->GetRouteCount() - 1; R >= 0; --R) {
    IWaypointRoute* Route = FUploadDatabase->GetRoute(R);
    for (int32_t P = Route->GetPointCount() - 1; P >= 0; --P) {
      IWaypointRoutePoint* Point = Route->GetPoint(P);
      if (Point->GetWaypoint()) continue;
      IWaypoint* W = FUploadDatabase->AddWaypoint(Point->GetPosition(), nullptr, Error);
      RaiseKvError(Error);
      SetWaypointItemName(W, GetRoutePointName(Point), Error);
      RaiseKvError(Error);
      Point->SetWaypoint(W, Error);
      RaiseKvError(Error);
    }
  }
  if (!TooLong.isEmpty())
    MessageDlg(FormatNumbers(TextRoutesTooLong, {FRouteCaps.MaxPoints}) + Breaks + TooLong.join(QLatin1Char('\n')),
               mtInformation, {mbOK}, 0);
  ShowPage(PageNames);
}

void TFormGPSUpload::NamesDone() {
  if (FFrameNames->RouteNumbersOutOfRange() > 0) {
    MessageDlg(FormatNumbers(TextTooManyRoutes, {FRouteCaps.NumberMin, FRouteCaps.NumberMax}), mtInformation, {mbOK},
               0);
    return;
  }
  FRouteNumbers.clear();
  for (int32_t I = 0; I < FUploadDatabase->GetRouteCount(); ++I)
    FRouteNumbers.push_back(FFrameNames->GetRouteNumber(FUploadDatabase->GetRoute(I)));
  if (FMagellanDrive) {
    const QString Title = ProgInfoProductTitle(GetProgInfo());
    const bool Written = WriteMagellanFiles(FUploadDatabase, FMagellanDrive->Drive, Title, [](const QString& Q) {
      return MessageDlg(Q, mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
    });
    if (Written) UploadFinished();
    else reject();
    return;
  }
  const int32_t Brand = FTransferDevice->GetBrand();
  ShowPage(Brand == 3 || Brand == 4 ? PageProgress : PageInstructions);
}

void TFormGPSUpload::StartUpload() {
  ProgressStageInit1(FStage, 1.0f, 0, [](void* D, TProgressStage* S) { static_cast<TFormGPSUpload*>(D)->UploadProgress(S); },
                     this, 0);
  IKvError* Error = nullptr;
  FTransferDevice->Upload(FUploadDatabase, 0, FRouteNumbers.empty() ? nullptr : FRouteNumbers.data(),
                          static_cast<int32_t>(FRouteNumbers.size()), FFrameNames->SendProximity(), FStage, Error);
  if (Error) {
    Tell(ErrorToCode(Error) == NavMsgErrorNotResponding ? ErrorText(NavMsgErrorNotResponding) : KvErrorToStr(Error),
         true);
    reject();
  }
}

void TFormGPSUpload::UploadProgress(TProgressStage* Stage) {
  if (FClosing || !Stage->Progress) return;
  const TTransferProgress& P = *Stage->Progress;
  if (P.Error != 0) {
    Tell(ErrorText(P.Error), true);
    reject();
  } else if (P.Stage == 5) {
    UploadFinished();
  } else {
    FFrameProgress->ShowProgress(P, FTransferDevice);
  }
}

QString TFormGPSUpload::ErrorText(int32_t Error) const {
  if (Error == NavMsgErrorNotResponding) return LangStr(TextNotResponding) + Breaks + LangStr(TextCheckSettings);
  return NavMsgErrorToStr(Error);
}

void TFormGPSUpload::UploadFinished() {
  Tell(LangStr(TextFinished), false);
  accept();
}

void TFormGPSUpload::Execute(THarvex4NavEnv* Env) {
  const QString StopSimulation = LangStr(TextStopSimulation) + Breaks + LangStr(TextStopSimulationNow);
  const QString StopCommunication = LangStr(TextStopCommunication) + Breaks + LangStr(TextStopCommunicationNow);
  RunTransferWizard(Env, StopSimulation, StopCommunication, [Env](INavMsgTransferDevice* Device) {
    TFormGPSUpload Form(Env->UserDatabase, Env->DistanceSmallUnit, Device);
    Form.exec();
    return Form.SelectedModel();
  });
}
