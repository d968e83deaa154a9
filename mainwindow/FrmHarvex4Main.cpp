/*
 * Builds and runs the application's main window. The constructor makes the navigation environment,
 * the main chart view, the additional view in a dock panel and the docked frames in a fixed order,
 * then posts a start-up event whose handler, WMStartup, finishes the start once the event loop
 * runs. A registry flag "Initializing" is set early in construction and cleared at the end of
 * WMStartup, or by ClearStartMark after a no-room failure, so that the next start can find one
 * that never got there. The environment's callbacks and the views' events arrive through
 * NavEnvEvent, ViewerEvent and ViewerNotify, which pass each kind on to the frames concerned and
 * repaint the views. FEditMode holds one editing mode at a time and changes only through
 * SetEditMode, which ends the old mode first. The destructor frees the frames and panels before
 * the environment they use.
 */
#include "FrmHarvex4Main.h"

#include "FraViewer.h"
#include "FrmPrint.h"
#include "FrmSettingsView.h"
#include "KvNavViewerControl.h"
#include "DockablePanel.h"
#include "FraChartInfo.h"
#include "FraChartStatus.h"
#include "FraLegend.h"
#include "MainActions.h"
#include "MainDocking.h"
#include "MainMenu.h"
#include "MainToolbars.h"
#include "MainStatusBar.h"

#include <core/AppReg.h>
#include <core/ExceptionHooks.h>
#include <core/FraHTMLViewer.h>
#include <core/FrmSplash.h>
#include <core/Harvex4Registry.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Startup.h>
#include <core/KvHTMLHelp.h>
#include <core/KvInstalledCharts.h>
#include <core/KvDrawing.h>
#include <core/KvGeodetics.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvNightPalette.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <core/WorldBaseChart.h>
#include <exchange/ImportCommit.h>
#include <exchange/UserDataBackup.h>
#include <navigation/FraAnchorGuard.h>
#include <navigation/FraGRIBControl.h>
#include <navigation/FraVaduWaterAlmanac.h>
#include <navigation/FrmDefaultSettings.h>
#include <navigation/FrmSettingsGPS.h>
#include <navigation/FrmSettingsLocale.h>
#include <navigation/FrmSettingsShip.h>
#include <navigation/FraNMEAMonitor.h>
#include <navigation/FraNavInfo.h>
#include <navigation/FraProximityAlarm.h>
#include <navigation/ProximityListModel.h>
#include <navigation/FraRoute.h>
#include <navigation/FraSimulation.h>
#include <navigation/FraTimeControl.h>
#include <navigation/FraTrackInfo.h>
#include <navigation/FrmMsgGPSError.h>
#include <userdata/FrameRoutes.h>
#include <userdata/FrameWaypoints.h>
#include <userdata/FrmLogbookEntryEditor.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvNavTick.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/registry/KvApplication.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/sound/KvSound.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTimeZone>
#include <QTimer>

#include <cmath>

namespace {

const TLanguageStrings TextStarting = {"Starting...", "Opstarten...", "Starten...", "Démarrage...", "Iniciando...",
                                       "Avvio...", "Starter...", "Startar..."};
const TLanguageStrings TextInitializing = {"Initializing", "Initialiseren", "Initialisieren", "Initialisation",
                                           "Inicializando", "Inizializzazione", "Initialiserer", "Initierar"};
const TLanguageStrings TextRevertSettings = {
    "Last time the application did not start properly, do you want to revert to the default settings?",
    "De vorige keer is het programma niet goed opgestart, wilt u de standaardinstellingen terugzetten?",
    "Beim letzten Mal wurde das Programm nicht richtig gestartet. Möchten Sie die Standardeinstellungen "
    "wiederherstellen?",
    "Au dernier lancement, le programme n'a pas démarré correctement. Voulez-vous rétablir les paramètres par "
    "défaut ?",
    "La última vez el programa no se inició correctamente. ¿Desea restablecer la configuración predeterminada?",
    "L'ultima volta il programma non si è avviato correttamente. Ripristinare le impostazioni predefinite?",
    "Sidste gang startede programmet ikke korrekt. Vil du gendanne standardindstillingerne?",
    "Förra gången startade programmet inte korrekt. Vill du återställa standardinställningarna?"};
const TLanguageStrings TextKeepInstrumentSettings = {
    "Do you want to keep the instrument manager settings?",
    "Wilt u de instellingen van de instrumentbeheerder behouden?",
    "Möchten Sie die Einstellungen der Instrumentverwaltung behalten?",
    "Voulez-vous conserver les paramètres du gestionnaire d'instruments ?",
    "¿Desea conservar la configuración del administrador de instrumentos?",
    "Mantenere le impostazioni del gestore degli strumenti?",
    "Vil du beholde indstillingerne for instrumenthåndteringen?",
    "Vill du behålla inställningarna för instrumenthanteraren?"};
const TLanguageStrings TextNoSettingsFolder = {
    "Could not find the program settings folder. Please reinstall the program.",
    "De map met programma-instellingen is niet gevonden. Installeer het programma opnieuw.",
    "Der Ordner mit den Programmeinstellungen wurde nicht gefunden. Bitte installieren Sie das Programm neu.",
    "Le dossier des paramètres du programme est introuvable. Veuillez réinstaller le programme.",
    "No se encontró la carpeta de configuración del programa. Vuelva a instalar el programa.",
    "Impossibile trovare la cartella delle impostazioni del programma. Reinstallare il programma.",
    "Programmets mappe med indstillinger blev ikke fundet. Geninstaller programmet.",
    "Programmets inställningsmapp hittades inte. Installera om programmet."};
const TLanguageStrings TextRouteFinished = {
    "Route \"%1\" finished: its last point has been reached.",
    "Route \"%1\" voltooid: het laatste punt is bereikt.",
    "Route \"%1\" beendet: Ihr letzter Punkt ist erreicht.",
    "Route « %1 » terminée : son dernier point est atteint.",
    "Ruta \"%1\" terminada: se ha alcanzado su último punto.",
    "Rotta \"%1\" conclusa: l'ultimo punto è stato raggiunto.",
    "Ruten \"%1\" er afsluttet: det sidste punkt er nået.",
    "Rutten \"%1\" är avslutad: den sista punkten är nådd."};
const TLanguageStrings TextUnnamedRouteFinished = {
    "The route is finished: its last point has been reached.",
    "De route is voltooid: het laatste punt is bereikt.",
    "Die Route ist beendet: Ihr letzter Punkt ist erreicht.",
    "La route est terminée : son dernier point est atteint.",
    "La ruta ha terminado: se ha alcanzado su último punto.",
    "La rotta è conclusa: l'ultimo punto è stato raggiunto.",
    "Ruten er afsluttet: det sidste punkt er nået.",
    "Rutten är avslutad: den sista punkten är nådd."};
const TLanguageStrings TextStopCommunication = {
    "Do you want to stop the GPS communication?", "Wilt u de GPS-communicatie stoppen?",
    "Möchten Sie die GPS-Kommunikation beenden?", "Voulez-vous arrêter la communication GPS ?",
    "¿Desea detener la comunicación GPS?", "Interrompere la comunicazione GPS?",
    "Vil du stoppe GPS-kommunikationen?", "Vill du stoppa GPS-kommunikationen?"};
const TLanguageStrings TextStopCommunicationNote = {
    "NOTE: When the communication is ended the current track will also be stopped.",
    "LET OP: Als de communicatie stopt, wordt ook de huidige track gestopt.",
    "HINWEIS: Wenn die Kommunikation endet, wird auch der aktuelle Track beendet.",
    "REMARQUE : à la fin de la communication, la trace en cours s'arrête aussi.",
    "NOTA: Al terminar la comunicación también se detiene la traza actual.",
    "NOTA: terminata la comunicazione, si ferma anche la traccia corrente.",
    "BEMÆRK: Når kommunikationen stopper, stoppes det aktuelle spor også.",
    "OBS! När kommunikationen avslutas stoppas även det aktuella spåret."};
const TLanguageStrings TextDeleteRoute = {
    "Route \"%1\" will be deleted. When this route is active, this route will be stopped.",
    "Route \"%1\" wordt verwijderd. Als deze route actief is, wordt deze route gestopt.",
    "Route \"%1\" wird gelöscht. Wenn diese Route aktiv ist, wird sie beendet.",
    "La route \"%1\" va être supprimée. Si cette route est active, elle sera arrêtée.",
    "La ruta \"%1\" se eliminará. Si esta ruta está activa, se detendrá.",
    "La rotta \"%1\" verrà eliminata. Se questa rotta è attiva, verrà fermata.",
    "Ruten \"%1\" slettes. Hvis ruten er aktiv, stoppes den.",
    "Rutten \"%1\" tas bort. Om rutten är aktiv stoppas den."};
const TLanguageStrings TextDeleteRoutePoint = {
    "Route point \"%1\" will be deleted. When the accompanying route is active, it might be stopped.",
    "Routepunt \"%1\" wordt verwijderd. Als de bijbehorende route actief is, kan deze worden gestopt.",
    "Routenpunkt \"%1\" wird gelöscht. Wenn die zugehörige Route aktiv ist, wird sie eventuell beendet.",
    "Le point de route \"%1\" va être supprimé. Si la route correspondante est active, elle peut être arrêtée.",
    "El punto de ruta \"%1\" se eliminará. Si la ruta correspondiente está activa, puede detenerse.",
    "Il punto di rotta \"%1\" verrà eliminato. Se la rotta relativa è attiva, potrebbe essere fermata.",
    "Rutepunktet \"%1\" slettes. Hvis den tilhørende rute er aktiv, kan den blive stoppet.",
    "Ruttpunkten \"%1\" tas bort. Om den tillhörande rutten är aktiv kan den stoppas."};
const TLanguageStrings TextContinue = {"Do you want to continue?", "Wilt u doorgaan?", "Möchten Sie fortfahren?",
                                       "Voulez-vous continuer ?", "¿Desea continuar?", "Continuare?",
                                       "Vil du fortsætte?", "Vill du fortsätta?"};
// Uses "%s", which BeginWaypointEdit fills with replace rather than with arg.
const TLanguageStrings TextWaypointGroupVisible = {
    "Waypoint group '%s' has been made visible.", "Waypointgroep '%s' is zichtbaar gemaakt.",
    "Die Wegpunktgruppe '%s' wurde sichtbar gemacht.", "Le groupe de waypoints '%s' a été rendu visible.",
    "El grupo de waypoints '%s' se ha hecho visible.", "Il gruppo di waypoint '%s' è stato reso visibile.",
    "Waypointgruppen '%s' er gjort synlig.", "Waypointgruppen '%s' har gjorts synlig."};
const TLanguageStrings TextWaypointGroupVisibleWhy = {
    "Because this is the group in which new waypoints are added.",
    "Omdat dit de groep is waarin nieuwe waypoints worden toegevoegd.",
    "Weil dies die Gruppe ist, in die neue Wegpunkte aufgenommen werden.",
    "Car c'est le groupe dans lequel les nouveaux waypoints sont ajoutés.",
    "Porque es el grupo en el que se añaden los nuevos waypoints.",
    "Perché è il gruppo in cui vengono aggiunti i nuovi waypoint.",
    "Fordi det er den gruppe, som nye waypoints føjes til.",
    "Eftersom det är gruppen som nya waypoints läggs till i."};
const TLanguageStrings TextUngrouped = {"Ungrouped", "Niet gegroepeerd", "Ohne Gruppe", "Sans groupe",
                                        "Sin grupo", "Senza gruppo", "Ugrupperet", "Ogrupperade"};
const TLanguageStrings TextMainViewer = {"Main chart viewer", "Hoofdkaartvenster", "Hauptkartenansicht",
                                         "Vue de carte principale", "Visor de cartas principal",
                                         "Vista carta principale", "Hovedkortvisning", "Huvudkortvy"};
const TLanguageStrings TextExtraViewer = {"Additional chart viewer 1", "Extra kaartvenster 1",
                                          "Zusätzliche Kartenansicht 1", "Vue de carte supplémentaire 1",
                                          "Visor de cartas adicional 1", "Vista carta aggiuntiva 1",
                                          "Ekstra kortvisning 1", "Extra kortvy 1"};

// The start-up event posted to the window at the end of construction.
const QEvent::Type WMStartupEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Boat cursor in pixels, y down, bow up; the last point closes the outline.
constexpr TViewerPixel CursorBoat[10] = {{0, -12}, {4, -6}, {6, 0},  {5, 6},   {3, 12},
                                         {-3, 12}, {-5, 6}, {-6, 0}, {-4, -6}, {0, -12}};

// Poll period of CheckSystemTime: a change of zone, offset or clock is noticed within about two
// seconds.
constexpr int SystemTimeCheckInterval = 2000;  // milliseconds
// A clock step smaller than this is drift or a late timer, not a change of the system time.
constexpr qint64 ClockStepTolerance = 2000;  // milliseconds

QString RootKey() { return QString(); }

// Whether Error is a write that found no room: a full disk, or a file past the size limit the
// system sets this process. A start that ends on one did start properly as far as the program
// goes; the next start must not offer to throw the settings away for it.
bool NoRoomFailure(const std::exception_ptr& Error) {
  // Rethrown only to look at the exception; the caller's exception_ptr still holds it. Only an
  // Exception whose message contains one of the two texts counts as a no-room failure; any other
  // type gives false.
  try {
    std::rethrow_exception(Error);
  } catch (const Exception& E) {
    return E.Message().contains(KvDiskFullText()) || E.Message().contains(KvFileTooLargeText());
  } catch (...) {
    return false;
  }
}

// Says, when even the start mark could not be cleared for lack of room, that the start ended
// cleanly all the same: an empty file, which takes none of the disk's room.
QString NoRoomMarkFile() { return KvSettingsFolder() + QStringLiteral("/StartEndedWithoutRoom"); }

// The start is over, though not all of it ran: its mark goes.
void ClearStartMark() {
  // Writes the mark the same way WMStartup does. Only when that write fails is the marker file
  // made, and UnfinishedStart reads and deletes that file at the next start.
  IKvError* Error = nullptr;
  AppRegWriteBool(GetAppReg(), 1, RootKey(), QStringLiteral("Initializing"), false, Error);
  if (!Error) return;
  qWarning("The start mark could not be cleared: %s", qUtf8Printable(KvErrorToStr(Error)));
  QFile Mark(NoRoomMarkFile());
  // Failures here are only logged: both callers are handling another exception, which must go on
  // to be reported.
  if (!Mark.open(QIODevice::WriteOnly)) qWarning("%s: %s", qUtf8Printable(Mark.fileName()), qUtf8Printable(Mark.errorString()));
}

// Registered in the constructor for the message dialogs' Help buttons and unregistered in the
// destructor.
void HelpContextHandler(int Context) { HTMLHelper().ShowContext(Context); }


}  // namespace

// F is in days and UTCOffset in minutes; the offset is turned into days, the date is floored in
// local time, and the result is shifted back to UTC. Example: F = 45000.9 (21:36 UTC) with an
// offset of 120 gives floor(45000.9833) - 0.0833 = 44999.9167, which is 22:00 UTC, the local
// midnight.
TDateTime LocalMidnightUTC(TDateTime F, int32_t UTCOffset) {
  const double Offset = UTCOffset / 1440.0;
  return std::floor(F + Offset) - Offset;
}

// Returns the canonical path of an almanac entry the link points to, or an empty string for any
// other link.
QString WaypointLinkAlmanacFile(const QString& Link, const QString& AlmanacFolder) {
  if (!Link.startsWith(QStringLiteral("file://")) || AlmanacFolder.isEmpty()) return QString();
  const QString Name = Link.mid(7);
  const QFileInfo File(Name);
  // The file must exist, and its suffix is compared in lower case, so "X.WAL" passes as well.
  if (!File.isFile() || File.suffix().toLower() != QStringLiteral("wal")) return QString();
  // Links come with waypoints from other people's files: only an entry of the almanac itself
  // opens, never an arbitrary file that happens to carry the extension.
  const QString Canonical = File.canonicalFilePath();
  const QString Folder = QFileInfo(AlmanacFolder).canonicalFilePath();
  // canonicalFilePath resolves ".." and symbolic links, and is empty for a path that does not
  // exist. The '/' after the folder keeps "/data/almanac2/x.wal" from matching a folder
  // "/data/almanac".
  if (Canonical.isEmpty() || Folder.isEmpty() || !Canonical.startsWith(Folder + u'/')) return QString();
  return Canonical;
}

// A function try block: when its catch handler ends, the exception is rethrown automatically, so a
// failed construction still reaches the caller after the start mark is dealt with.
TFormHarvex4Main::TFormHarvex4Main(const TMainWindowParams& Params) try
    : FParams(Params), FPrintSettings(std::make_unique<TPrintSettings>()) {
  setObjectName(QStringLiteral("FormHarvex4Main"));
  IAppRegistry* Reg = GetAppReg();
  IKvError* Error = nullptr;

  // 1, 2: a start that never reached its end leaves "Initializing" set.
  UnfinishedStart();
  // UnfinishedStart has read last start's mark above. Setting the mark before that read would make
  // every start look unfinished.
  Trace("WriteInitializing");
  // Stays set until WMStartup clears it. A start that is killed, or that fails in between for a
  // reason other than lack of room, leaves it set for the next UnfinishedStart.
  AppRegWriteBool(Reg, 1, RootKey(), QStringLiteral("Initializing"), true, Error);
  RaiseKvError(Error);

  // 3, 5: without a settings folder nothing else is built.
  const QString SettingsFolder = CheckSettingsFolder();
  // Construction returns normally with nothing built and no start-up event posted. FTerminated
  // also makes WMStartup do nothing.
  if (SettingsFolder.isEmpty()) {
    Trace("Terminate");
    FTerminated = true;
    return;
  }

  // A restore that a kill cut short is finished before any user data is opened.
  Trace("InterruptedRestore");
  // Runs before CreateEnv opens the user data, and before the splash screen, so its message is
  // shown on its own.
  if (const QString Restore = FinishInterruptedRestore(SettingsFolder); !Restore.isEmpty())
    MessageDlg(Restore, mtInformation, {mbOK}, 0);

  // 7
  Trace("Caption");
  QString Caption = QString::fromUtf8(Harvex4Identity::ApplicationTitle);
  // The debug suffix changes only the caption.
  if (IsDebugBuild()) Caption += QStringLiteral(" - DEBUG KvLib.dll");
  setWindowTitle(Caption);

  // 8
  Trace("ShowSplash");
  // The splash screen is hidden again in the catch below if CreateEnv fails, and otherwise once
  // construction is done.
  ShowSplash(this, FParams.SplashMinTime);
  SetSplashStatus(LangStr(TextStarting));

  // 9
  SetEditMode(0);

  // 10: the world base chart comes first, so that the environment reads it with the others.
  if (FParams.OfferWorldBaseChart) {
    Trace("WorldBaseChart");
    // A failed install is only logged; the start goes on, and FWorldChartInstalled stays false.
    const TWorldBaseChartResult World = InstallWorldBaseChart(FParams.ChartInstaller);
    FWorldChartInstalled = World.Installed;
    if (!World.Error.isEmpty()) qWarning("World base chart: %s", qUtf8Printable(World.Error));
  }
  try {
    // The only step of construction with its own catch, so that the splash screen goes and
    // FTerminated is set before the exception leaves.
    CreateEnv(SettingsFolder);
  } catch (...) {
    // The environment could not be built (a folder it needs cannot be made): its message is
    // shown and the program ends without the start-up work that would need it.
    Trace("Terminate");
    // FEnv is reset so that nothing built before the failure outlives the window as a half-made
    // environment.
    FTerminated = true;
    HideSplash();
    FEnv.reset();
    throw;
  }
  // The user database is still being read: whatever the user does first waits for it, so that no
  // command finds the waypoints missing (the program's own steps ask the environment themselves).
  if (FEnv->UserDatabaseLoading()) qApp->installEventFilter(this);

  // 11
  Trace("BoatInputs");
  // Either input may be missing. An input that cannot be enabled raises its error and ends the
  // construction.
  for (INavBoatInput* Input : {FEnv->Boat->GetInputA(), FEnv->Boat->GetInputB()}) {
    if (!Input) continue;
    Input->SetEnabled(true, Error);
    RaiseKvError(Error);
  }

  // 12
  Trace("EnvEvents");
  // The callbacks are bound only now that the environment exists. Most of them reach frames made
  // further down, so the environment must not fire them before those frames exist.
  FEnv->OnNavChange = [this](TNavChange& C) { NavEnvEvent(C); };
  FEnv->OnConfirmDelete = [this](TNavConfirmDelete& C) { ConfirmDelete(C); };
  FEnv->OnFastTick = [this](const TNavTick& T) { CommunicationTick(T); };
  FEnv->OnSlowTick = [this](const TNavTick& T, uint32_t Flags) { NavTick(T, Flags); };
  FEnv->OnChangesTick = [this](const TNavTick& T, uint32_t Flags) { NavDataChanged(T, Flags); };
  FEnv->OnChange = [this] { UpdateActions(); };
  FEnv->OnStatusChanged = [this](int Kind) { UpdateStatusPanel(Kind); };

  // 15: night view, for this window and for every window of the application.
  Trace("NightScreen");
  // May be null; every use of FNight in this window checks it first.
  FNight = NightScreen();
  if (FNight) {
    // The listener is a static function with this as its data; the destructor removes the same
    // pair.
    FNight->AddListener(&TFormHarvex4Main::NightScreenChanged, this);
    FNight->SetMaxIntensity(0.6f);
    FNight->SetMinIntensity(0.03f);
  }
  // Parented to this window, and deleted explicitly in the destructor after the environment.
  FNightPalette = new TNightApplicationPalette(this);
  // Message dialogs' Help buttons open the program's help.
  SetHelpContextHandler(&HelpContextHandler);
  // 6 (the panels of the status bar take their night colours from here on) and the layout.
  FStatusBar = new TMainStatusBar(statusBar(), FNight);
  // Made before the viewers and the panels, which are all placed into its dock panels.
  FDocking = new TMainDocking(*this);
  // Closing a panel by its close button also ends what the panel controls, then refreshes the
  // actions.
  FDocking->OnPanelClosed = [this](TDockPanel Which) {
    switch (Which) {
      case TDockPanel::Waypoints:
        SetEditMode(0);
        break;
      case TDockPanel::Simulation:
        // Closing the simulation panel closes the communication with an empty question.
        FEnv->CloseCommunication(QString(), true);
        break;
      case TDockPanel::AnchorGuard:
        // The guard ends with its panel.
        for (TFrameViewer* V : {FViewerMain, FViewerExtra1}) V->Viewer()->SetShowAnchorGuard(false);
        // The stored open state is written as closed, so the next start does not reopen the guard.
        FFrameAnchorGuard->SetActive(false);
        WriteAnchorGuardOpen(false);
        break;
      case TDockPanel::TrackReplay:
        for (TFrameViewer* V : {FViewerMain, FViewerExtra1}) {
          V->Viewer()->SetReplayTrack(nullptr);
          V->Viewer()->SetTrackReplay(false);
        }
        WriteTrackInfoOpen(false);
        // The replay panel writes its settings now, because the panel is no longer shown.
        FDocking->DockablePanelWriteReg(FDocking->Panel(TDockPanel::TrackReplay));
        break;
      default:
        break;
    }
    UpdateActions();
  };

  // 17
  Trace("ViewerMain");
  // Frames put themselves into their owner's layout; the window and the dock place them instead.
  FViewerMain = new TFrameViewer(nullptr, QStringLiteral("ViewerMain"), LangStr(TextMainViewer), 1, 1, *FEnv);
  // The main window takes ownership of the main view and makes it its centre.
  setCentralWidget(FViewerMain);
  FViewerMain->Viewer()->SetShowScaleBar(true);
  FViewerMain->Viewer()->SetShowCompassNeedle(true);
  FViewerMain->Viewer()->SetHighlightChartAtMouse(true);
  FViewerMain->OnViewerEvent = [this](TFrameViewer* F, TNavViewerEvent& E) { ViewerEvent(F, E); };
  FViewerMain->OnNotify = [this](TFrameViewer* F, const TNavViewerEvent& E) { ViewerNotify(F, E); };
  FViewerMain->OnFrameViewerProperties = [this](TFrameViewer* F) { ViewerProperties(F); };
  FViewerMain->OnEditRoute = [this](TFrameViewer* F, INavRoute* R, const TGeoPoint* P) { ViewerEditRoute(F, R, P); };
  // A change of charts from the view's own chart list refreshes the collection lists of both
  // views.
  FViewerMain->OnChartsChanged = [this](TFrameViewer*) { RefreshChartCollections(); };
  FViewerMain->OnWaypointDeleting = [this](TFrameViewer*, IWaypoint* W) {
    // Runs before the waypoint is deleted, so the waypoint panel can let go of it first.
    if (FFrameWaypoints) FFrameWaypoints->ClearCurrentIf(W);
  };
  FViewerMain->OnViewChanged = [this](TFrameViewer*) { UpdateActions(); };
  // The status panel for Kind is taken from the view that sent it, not always from the main view.
  FViewerMain->OnStatusChanged = [this](TNavViewerControl* Control, uint8_t Kind) { UpdateStatusPanel(Kind, Control); };

  // 18: the additional view shows charts only; its events stay unbound.
  Trace("ViewerExtra1");
  FDockablePanelViewerExtra1 = FDocking->Panel(TDockPanel::ViewerExtra1);
  FViewerExtra1 =
      new TFrameViewer(nullptr, QStringLiteral("ViewerExtra1"), LangStr(TextExtraViewer), 2, 2, *FEnv);
  FDockablePanelViewerExtra1->setWidget(FViewerExtra1);
  // The additional view gets neither its top bar, nor a context menu, nor key handling.
  FViewerExtra1->DockTop()->hide();
  FViewerExtra1->PopupEnabled = false;
  FViewerExtra1->KeysEnabled = false;

  // 19
  CreatePanels();

  // 20
  SetSplashStatus(LangStr(TextInitializing));
  FFormMsgGPSError = new TFormMsgGPSError(this);

  // 21
  Trace("CursorBoat");
  // Ten points, the last repeating the first to close the outline.
  SetCursorBoat(CursorBoat, 10);

  // The actions are made before the desktop is loaded, but UpdateActions does nothing until
  // LoadDesktop has set FDesktopLoaded.
  CreateActions();

  // 22
  MainToolbarShown = true;
  // Starting values of the toolbar switches. The time toolbar starts hidden, so SyncTime follows
  // the clock until it is shown.
  ChartToolbarShown = true;
  TimeToolbarShown = false;

  // 23, 24
  LoadDesktop();
  // Both views repaint with the loaded settings.
  InvalidateViewers();

  // 26, 27
  RefreshChartCollections();
  // The first call that has an effect, now that the desktop is loaded.
  UpdateActions();
  SetLanguageTexts();

  // 28
  Trace("HideSplash");
  // The splash screen goes before the start-up event, so the disclaimer in WMStartup is not hidden
  // behind it.
  HideSplash();

  // The system's time zone and clock as they are now; later changes are found by polling.
  FTimeZoneId = QTimeZone::systemTimeZoneId();
  // Offset in seconds, compared as it is by CheckSystemTime.
  FUTCOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
  FMonotonic.start();
  // The starting point for clock steps; the monotonic timer was started just before, so the skew
  // starts as the wall clock's epoch value at that moment.
  FClockSkew = ClockSkew();
  FTimerSystemTime = new QTimer(this);
  FTimerSystemTime->setInterval(SystemTimeCheckInterval);
  connect(FTimerSystemTime, &QTimer::timeout, this, &TFormHarvex4Main::CheckSystemTime);
  FTimerSystemTime->start();

  // 30
  Trace("PostStartup");
  // Posted, not called: WMStartup runs only once the event loop delivers it, after the constructor
  // has returned and the caller has had the window.
  QCoreApplication::postEvent(this, new QEvent(WMStartupEvent));
} catch (...) {
  // The exception goes on to be told; a start that ran out of room ends there, cleanly.
  if (NoRoomFailure(std::current_exception())) ClearStartMark();
}

TFormHarvex4Main::~TFormHarvex4Main() {
  // Every frame and panel holds objects of the environment (routers, sounds, the boat, charts):
  // they all go before it.
  Trace("FreeViewerExtra1");
  // The frames are deleted while FEnv still exists, because they hold objects that the environment
  // owns.
  delete FViewerExtra1;
  FViewerExtra1 = nullptr;
  Trace("FreeViewerMain");
  delete FViewerMain;
  FViewerMain = nullptr;
  delete FFrameNMEAMonitor;
  FFrameNMEAMonitor = nullptr;
  Trace("FreePanels");
  delete FFormMsgGPSError;
  FFormMsgGPSError = nullptr;
  delete FFrameNavRoute;
  FFrameNavRoute = nullptr;
  delete FFrameNavCurrent;
  FFrameNavCurrent = nullptr;
  delete FFrameTimeControl;
  FFrameTimeControl = nullptr;
  delete FFrameTrackInfo;
  FFrameTrackInfo = nullptr;
  delete FFrameSimulation;
  FFrameSimulation = nullptr;
  delete FFrameAnchorGuard;
  FFrameAnchorGuard = nullptr;
  delete FFrameProximityAlarm;
  FFrameProximityAlarm = nullptr;
  delete FFrameWaypoints;
  FFrameWaypoints = nullptr;
  delete FFrameRoutes;
  FFrameRoutes = nullptr;
  delete FFrameHTMLViewer;
  FFrameHTMLViewer = nullptr;
  delete FFrameChartStatus;
  FFrameChartStatus = nullptr;
  delete FFrameChartInfo;
  FFrameChartInfo = nullptr;
  delete FFrameLegend;
  FFrameLegend = nullptr;
  delete FFrameGRIBControl;
  FFrameGRIBControl = nullptr;
  delete FFrameVaduWaterAlmanac;
  FFrameVaduWaterAlmanac = nullptr;
  // Null when construction ended before or in CreateEnv.
  if (FEnv) {
    Trace("EnvShutdown");
    try {
      // A second shut-down after FormClose; any failure is swallowed.
      FEnv->Shutdown();
    } catch (...) {
      // Reported at close already (FormClose runs the same shut-down first); a destructor
      // must not throw.
    }
    Trace("FreeEnv");
    FEnv.reset();
  }
  if (FNight) {
    // Undone with the same function and data that the constructor registered.
    FNight->RemoveListener(&TFormHarvex4Main::NightScreenChanged, this);
    FNight->SetActive(false);
  }
  delete FNightPalette;
  // The handler is unhooked, so Help buttons of dialogs shown after this window is gone no longer
  // reach it.
  SetHelpContextHandler(nullptr);
  Trace("Destroyed");
}

// Does nothing when the parameters carry no trace callback.
void TFormHarvex4Main::Trace(std::string_view Step) const {
  if (FParams.Trace) FParams.Trace(Step);
}

// Returns whether the last start was unfinished, whether or not the settings were reset.
bool TFormHarvex4Main::UnfinishedStart() {
  Trace("ReadInitializing");
  IAppRegistry* Reg = GetAppReg();
  const bool WithoutRoom = QFile::exists(NoRoomMarkFile());
  // The marker file is removed whenever it is found, so it excuses only the one start that follows
  // it.
  if (WithoutRoom) QFile::remove(NoRoomMarkFile());
  if (!AppRegReadBoolDef(Reg, 1, RootKey(), QStringLiteral("Initializing"), false)) return false;
  // The last start ended cleanly for lack of room, with no room left to clear its mark.
  if (WithoutRoom) return false;
  // On No, nothing is cleared; the settings and the unfinished start are both kept as they are.
  if (MessageDlg(LangStr(TextRevertSettings), mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return true;
  IKvError* Error = nullptr;
  // Yes keeps the device manager's key and clears the rest; No clears every setting under the root
  // key.
  if (MessageDlg(LangStr(TextKeepInstrumentSettings), mtConfirmation, {mbYes, mbNo}, 0) == mrYes) {
    Trace("ClearSettingsExceptDevices");
    AppRegClearKeyExcept(Reg, 1, RootKey(), QStringLiteral("NavMsgDeviceManager"), Error);
  } else {
    Trace("ClearSettings");
    AppRegClearKey(Reg, 1, RootKey(), Error);
  }
  // A failed reset leaves the settings as they were; the start goes on with them (Error is the
  // engine's to keep).
  RegWriteLanguage();
  // True even after a failed reset: the start still was unfinished.
  return true;
}

// Returns the settings folder with a trailing '/', or an empty string after telling the user that
// it is missing.
QString TFormHarvex4Main::CheckSettingsFolder() {
  Trace("SettingsFolder");
  const QString Folder = AppRegReadStringDef(GetAppReg(), 0, QString::fromLatin1(KvAppFoldersKey),
                                             QString::fromLatin1(KvAppDataValue), QString());
  // A path that exists but is a file counts as missing.
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) {
    MessageDlg(LangStr(TextNoSettingsFolder), mtError, {mbOK}, 0);
    return QString();
  }
  // "D:/Data" becomes "D:/Data/"; "D:/Data/" stays as it is.
  const QString WithDelimiter = Folder.endsWith(u'/') ? Folder : Folder + u'/';
  // The exception log moves into the settings folder and keeps its own file name.
  SetExceptionLogFile(WithDelimiter + QFileInfo(ExceptionLogFileName()).fileName());
  return WithDelimiter;
}

// Builds the environment with the callbacks it calls back into this window with.
void TFormHarvex4Main::CreateEnv(const QString& SettingsFolder) {
  Trace("CreateEnv");
  TNavEnvParams P;
  P.MainWindow = this;
  P.UserFolder = SettingsFolder;
  P.ViewerMask = 3;
  // This callback can fire while the environment is still being built; ChartsChanged returns until
  // both views exist.
  P.OnChartsChanged = [this](TInstalledCharts* Sender, const std::vector<TInstalledChart*>&) { ChartsChanged(Sender); };
  P.OnGetStartPosition = [this](TGeoPoint& Position, bool& OK) { NeedStartPosition(Position, OK); };
  // The instrument messages go to the one instrument error window, shown without modality.
  P.OnPortError = [this](INavMsgDevice* Port, const TNavMsgErrorInfo& Error, bool Flag) {
    Trace("DevicePortError");
    FFormMsgGPSError->AddPortError(Port, Error.Code, &Error, Flag);
    // The error window is shown without modality and collects every message; a later message is
    // added to the same window.
    FFormMsgGPSError->show();
  };
  P.OnConnectionError = [this](INavMsgInstrument* Instrument, int32_t Code, bool Flag) {
    Trace("DeviceConnectionError");
    FFormMsgGPSError->AddConnectionError(Instrument, Code, Flag);
    FFormMsgGPSError->show();
  };
  P.OnMissingData = [this](INavMsgInstrument* Instrument, int32_t Kind) {
    Trace("DeviceNoData");
    FFormMsgGPSError->AddNoDataMessage(Instrument, Kind);
    FFormMsgGPSError->show();
  };
  P.OnDataReceived = [this](INavMsgInstrument* Instrument) {
    // The checks for a null window here and below let data arrive before the window exists, or
    // after it is gone.
    if (!FFormMsgGPSError) return;
    FFormMsgGPSError->RemoveNoDataMessage(Instrument);
    // The window closes itself once its last message is removed.
    if (FFormMsgGPSError->GetMessageCount() == 0) FFormMsgGPSError->close();
  };
  P.OnPortRestored = [this](INavMsgDevice* Port) {
    Trace("DevicePortRestored");
    if (!FFormMsgGPSError) return;
    FFormMsgGPSError->RemovePortMessage(Port);
    if (FFormMsgGPSError->GetMessageCount() == 0) FFormMsgGPSError->close();
  };
  P.OnRoutePointReached = [this](INavRoutePoint*) { RoutePointReached(); };
  P.OnRouteFinished = [this](const QString& Name) { RouteFinished(Name); };
  P.Trace = FParams.Trace;
  // The first chart does not wait for the waypoints: they come when read (UserDatabaseArrived).
  P.UserDatabaseLater = true;
  // The user database is loaded after this, so the first chart can show before the waypoints.
  FEnv = std::make_unique<THarvex4NavEnv>(P);
  // Only a world chart installed during this start is put in use, and only in the views of the
  // mask.
  if (FWorldChartInstalled && SelectWorldBaseChart(*FEnv->InstalledCharts, P.ViewerMask)) Trace("SelectWorldBaseChart");
  // The first run puts the charts installed before it (as the README tells) in use; later runs
  // keep the user's choice, an empty one too.
  const TInstalledCharts& Charts = *FEnv->InstalledCharts;
  // On a first run the loop only traces whether a product already has a use mask; it changes
  // nothing.
  if (Charts.FirstRun())
    for (int32_t I = 0; I < Charts.ProductCount(); ++I)
      if (Charts.GetProduct(I)->UseMask != 0) {
        Trace("UseInstalledCharts");
        break;
      }
}

// Makes each docked frame, hooks its callbacks to the views and the environment, and places it in
// its panel.
void TFormHarvex4Main::CreatePanels() {
  Trace("Panels");
  using D = TDockPanel;
  // Each frame is made inside its panel and becomes the panel's content.
  auto Host = [this](D Which) { return FDocking->Panel(Which); };
  // Makes Frame the panel's content and returns the panel, for the fields that keep it.
  auto Place = [this](D Which, QWidget* Frame) {
    FDocking->Panel(Which)->setWidget(Frame);
    return FDocking->Panel(Which);
  };
  // Both views already exist at this point, which the loops below over both of them need.
  FFrameAnchorGuard = new TFrameAnchorGuard(Host(D::AnchorGuard), FEnv.get());
  FDockablePanelAnchorGuard = Place(D::AnchorGuard, FFrameAnchorGuard);
  FFrameAnchorGuard->OnRadiusChange = [this](TFrameAnchorGuard& Frame) {
    for (TFrameViewer* V : {FViewerMain, FViewerExtra1}) V->Viewer()->SetAnchorRadius(Frame.Radius());
    WriteAnchorGuardRadius(Frame.Radius());
  };
  // The guard measures the boat against the stored anchor and radius; without them it would
  // sound at once with a radius of 0 m.
  FFrameAnchorGuard->Boat = FEnv->Boat.get();
  FFrameAnchorGuard->AlarmSound = FEnv->SoundAnchorGuard.get();
  FFrameAnchorGuard->AnchorPosition = ReadAnchorGuardPos();
  FFrameAnchorGuard->SetRadius(ReadAnchorGuardRadius());
  // Both views start with the same anchor and radius as the guard.
  for (TFrameViewer* V : {FViewerMain, FViewerExtra1}) {
    V->Viewer()->SetAnchorPosition(FFrameAnchorGuard->AnchorPosition);
    V->Viewer()->SetAnchorRadius(FFrameAnchorGuard->Radius());
  }
  FFrameGRIBControl = new TFrameGRIBControl(Host(D::GRIB), FEnv.get());
  Place(D::GRIB, FFrameGRIBControl);
  FFrameGRIBControl->OnCursorChange = [this] { GRIBCursorChanged(); };
  FFrameProximityAlarm = new TFrameProximityAlarm(Host(D::ProximityAlarm), FEnv.get());
  FDockablePanelProximityAlarm = Place(D::ProximityAlarm, FFrameProximityAlarm);
  FFrameLegend = new TFrameLegend(Host(D::ChartLegend));
  Place(D::ChartLegend, FFrameLegend);
  // The HTML frame works in the environment's temporary folder.
  FFrameHTMLViewer = new TFrameHTMLViewer(Host(D::HTML), FEnv->TempFolder);
  FDockablePanelHTML = Place(D::HTML, FFrameHTMLViewer);
  FFrameChartInfo = new TFrameChartInfo(Host(D::ChartInfo), *FEnv);
  Place(D::ChartInfo, FFrameChartInfo);
  // Chart information goes to the HTML frame made just above, so its creation must come first.
  FFrameChartInfo->SetHTMLViewer(FFrameHTMLViewer);
  // The routes frame is given the main view only.
  FFrameRoutes = new TFrameRoutes(Host(D::Route), false, FViewerMain, FEnv.get());
  FDockablePanelRoute = Place(D::Route, FFrameRoutes);

  FFrameSimulation = new TFrameSimulation(Host(D::Simulation), FEnv.get());
  FDockablePanelSimulation = Place(D::Simulation, FFrameSimulation);
  FFrameTrackInfo = new TFrameTrackInfo(Host(D::TrackReplay), FEnv.get());
  FDockablePanelTrackReplay = Place(D::TrackReplay, FFrameTrackInfo);
  FFrameTrackInfo->OnTimeChange = [this](TFrameTrackInfo& Frame) {
    for (TFrameViewer* V : {FViewerMain, FViewerExtra1}) V->Viewer()->SetReplayTime(Frame.RangeStart(), Frame.RangeEnd());
  };
  FFrameTrackInfo->OnTrackChange = [this](TFrameTrackInfo& Frame) {
    for (TFrameViewer* V : {FViewerMain, FViewerExtra1}) V->Viewer()->SetReplayTrack(Frame.SelectedTrack());
  };
  FFrameVaduWaterAlmanac = new TFrameVaduWaterAlmanac(Host(D::VaduAlmanac));
  Place(D::VaduAlmanac, FFrameVaduWaterAlmanac);
  FFrameVaduWaterAlmanac->SetAlmanacFolders(FEnv->AlmanacFolder, FEnv->AlmanacPictureFolders);

  FFrameWaypoints = new TFrameWaypoints(Host(D::Waypoints), FEnv.get());
  FDockablePanelWaypoints = Place(D::Waypoints, FFrameWaypoints);
  // A change in the waypoint panel repaints the main view only; a selection also rebuilds the
  // visible waypoints and repaints both views.
  FFrameWaypoints->OnChange = [this] { FViewerMain->Viewer()->update(); };
  FFrameWaypoints->OnCentre = [this](IWaypoint* W) { WaypointsCentre(W); };
  FFrameWaypoints->OnSelect = [this] {
    FViewerMain->Viewer()->SetSelectedWaypoint(FFrameWaypoints->CurrentWaypoint());
    FEnv->UpdateVisibleWaypoints();
    InvalidateViewers();
  };
  FFrameWaypoints->ViewerMask = 1;
  FFrameWaypoints->GroupList = FEnv->VisibleGroups.get();

  // These two frames are made with their panels as parent; they are not placed with setWidget
  // here.
  FDockablePanelNavInfoCurrent = Host(D::NavInfoCurrent);
  FFrameNavCurrent = new TFrameNavCurrent(FDockablePanelNavInfoCurrent, *FEnv);
  FFrameNavCurrent->OnChange = [this](QObject*) { InvalidateViewers(); };
  FDockablePanelNavInfoRoute = Host(D::NavInfoRoute);
  FFrameNavRoute = new TFrameNavRoute(FDockablePanelNavInfoRoute, *FEnv);
  FFrameNMEAMonitor = new TFrameNMEAMonitor(Host(D::NMEA), FEnv.get());
  FDockablePanelNMEA = Place(D::NMEA, FFrameNMEAMonitor);
  FFrameChartStatus = new TFrameChartStatus(Host(D::ChartStatus), FEnv.get());
  Place(D::ChartStatus, FFrameChartStatus);
  // The strip's own close button hides its panel through the docking.
  FFrameChartStatus->OnClose = [this](TFrameChartStatus*) { FDocking->SetShow(TDockPanel::ChartStatus, false); };
  // The strip has a grip and a close button of its own instead of a title bar.
  Host(D::ChartStatus)->setTitleBarWidget(new QWidget(Host(D::ChartStatus)));
  // A drag on the strip's grip moves its dock panel.
  FFrameChartStatus->OnStartMove = [this](TFrameChartStatus* Sender, const QPoint& GlobalPos) {
    FDocking->Panel(TDockPanel::ChartStatus)->StartMove(Sender->PaintBoxChartStatusGrip(), GlobalPos);
  };
  FToolWindowTime = FDocking->ToolWindowTime();
  // Every change of the time control syncs the time and repaints the views.
  FFrameTimeControl = new TFrameTimeControl(
      FToolWindowTime,
      [this](TFrameTimeControl*) {
        Trace("TimeControlChanged");
        SyncTime();
        InvalidateViewers();
      },
      *FEnv);
  FToolWindowTime->setWidget(FFrameTimeControl);
  // Placeholders are filled only after every frame has been placed.
  FDocking->FillPlaceholders();
}

void TFormHarvex4Main::LoadDesktop() {
  Trace("LoadDesktop");
  // Only the main view is loaded with true.
  FViewerMain->LoadSettings(true);
  FViewerExtra1->LoadSettings(false);
  FViewerMain->Viewer()->SetShowActiveLogbook(ReadShowActiveLogbook());
  FDocking->LoadPanels();
  FFrameSimulation->LoadSettings();
  // Auto route starts disabled; NavEnvEvent enables it only when a route starts.
  FFrameSimulation->SetAutoRouteEnabled(false);
  FDocking->LoadWindow();
  const bool Guard = ReadAnchorGuardOpen();
  // The radius is read again, so the guard and both views show the stored value.
  FFrameAnchorGuard->SetRadius(ReadAnchorGuardRadius());
  for (TFrameViewer* V : {FViewerMain, FViewerExtra1}) {
    V->Viewer()->SetShowAnchorGuard(Guard);
    V->Viewer()->SetAnchorPosition(ReadAnchorGuardPos());
    V->Viewer()->SetAnchorRadius(FFrameAnchorGuard->Radius());
  }
  // The guard is active only when its panel was open at the last close.
  if (Guard) FFrameAnchorGuard->SetActive(true);
  // From here on UpdateActions runs. Every call before this returned at once.
  FDesktopLoaded = true;
  FDocking->SetDesktopLoaded();
  UpdateActions();
}

void TFormHarvex4Main::SaveDesktop() {
  Trace("SaveDesktop");
  FDocking->SaveDesktop();
  SaveGRIBList();
}

// False while the docking is not made.
bool TFormHarvex4Main::SetPanelVisible(QStringView Name, bool Value) { return FDocking && FDocking->SetPanelVisible(Name, Value); }

void TFormHarvex4Main::SetLanguageTexts() {
  Trace("SetLanguageTexts");
  // Menus, actions and toolbars exist only after CreateActions; before that they are skipped.
  if (FActions) {
    FMainMenu->SetLanguageTexts(GetCurrentLanguage());
    FActions->SetLanguageTexts(GetCurrentLanguage());
    // The toolbars take the title of the "&Logbook" menu from the main menu, whose text was set
    // just above.
    FMainToolbars->SetLanguageTexts(GetCurrentLanguage(), FMainMenu->Find("&Logbook")->title());
  }
  SetPanelCaptions();
  // Checked on each language change, since the help file depends on the language.
  FHelpFileExists = !HelpPageFile(HelpContextContents, GetCurrentLanguage()).isEmpty();
  if (FEnv) FEnv->UpdateTileManagerTexts();
  if (FDocking) FDocking->SetLanguageTexts();
  if (FFrameRoutes) FFrameRoutes->SetLanguageTexts();
  if (FFrameWaypoints) FFrameWaypoints->SetLanguageTexts();
  // One check stands for the frames that CreatePanels makes together.
  if (FFrameNavCurrent) {
    FFrameAnchorGuard->SetLanguageTexts();
    FFrameProximityAlarm->SetLanguageTexts();
    FFrameSimulation->SetLanguageTexts();
    FFrameTrackInfo->SetLanguageTexts();
    FFrameNavCurrent->SetLanguageTexts();
    FFrameNavRoute->SetLanguageTexts();
    FFrameNMEAMonitor->SetLanguageTexts();
    FFrameTimeControl->SetLanguageTexts();
    FFrameChartInfo->UpdateLanguage();
    FFrameChartStatus->UpdateLanguage();
    FFrameGRIBControl->SetLanguageTexts();
    FFrameLegend->UpdateLanguage();
    FFrameVaduWaterAlmanac->SetLanguageTexts();
    UpdateStatusPanel(2);
  }
  if (FViewerMain) FViewerMain->UpdateLanguage();
  if (FViewerExtra1) FViewerExtra1->UpdateLanguage();
  if (FFormMsgGPSError) FFormMsgGPSError->SetLanguageTexts();
}

bool TFormHarvex4Main::event(QEvent* Event) {
  // Progress events only move the status bar; they are consumed even when there is no status bar.
  if (Event->type() == TKvProgressEvent::EventType) {
    const auto* Progress = static_cast<TKvProgressEvent*>(Event);
    if (FStatusBar) FStatusBar->Progress(Progress->Maximum(), Progress->Position());
    return true;
  }
  if (Event->type() == WMStartupEvent) {
    // A failure of the deferred start is reported as any handler's; the window stays.
    try {
      WMStartup();
    } catch (...) {
      // Handled here and not passed on, so the event loop keeps running.
      HandleHandlerException(std::current_exception());
      // Told; the window stays, and the start is over though not all of it ran.
      if (NoRoomFailure(std::current_exception())) ClearStartMark();
    }
    return true;
  }
  return THandlerBoundary<QMainWindow>::event(Event);
}

void TFormHarvex4Main::WMStartup() {
  // Nothing to finish when the start ended during construction.
  if (FTerminated || !FEnv || FStarted) return;
  // Set first, so that a second start-up event does nothing.
  FStarted = true;
  Trace("Startup.Disclaimer");
  TFormMsgDisclaimer::ShowDisclaimer(FParams.DisclaimerCloseTime);
  Trace("Startup.Initialize");
  // The environment's own start comes after the disclaimer, and before anything below that reads
  // its values.
  FEnv->Initialize();
  FFrameTimeControl->SetFixedTime(FEnv->StartTime);
  TNavViewerControl* Main = FViewerMain->Viewer();
  TNavViewerControl* Extra = FViewerExtra1->Viewer();
  Trace("Startup.ViewerColors");
  // Both views take the vessel dimensions and colours that Initialize has set.
  for (TNavViewerControl* V : {Main, Extra}) {
    V->SetOwnVesselDimensions(FEnv->OwnVesselDimensionA, FEnv->OwnVesselDimensionB, FEnv->OwnVesselDimensionC,
                              FEnv->OwnVesselDimensionD);
    V->SetClearColor(FEnv->ColorClear);
    V->SetGPSFixColor(FEnv->ColorGPSFix);
    V->SetGPSNoFixColor(FEnv->ColorGPSNoFix);
  }
  FFrameNavCurrent->RefreshValues();
  FFrameNavCurrent->RefreshStates();
  FFrameRoutes->UpdateHeader();
  FFrameNavRoute->UpdateValues();
  FFrameTrackInfo->SetTrack(FEnv->VisibleTracks.get());
  Trace("Startup.ApplySelection");
  // The world base chart this start installed and put in use is saved as the selection at once
  // (the installed charts saved what their reading put in use themselves).
  FEnv->InstalledCharts->ApplySelection(FWorldChartInstalled);
  Trace("Startup.LoadCalibration");
  FViewerMain->LoadCalibration();
  FViewerExtra1->LoadCalibration();
  // The view came back where it was: the chart panels show its chart from the start, not only once
  // the view moves on to another.
  if (IZRC2ChartLayer* Active = Main->GetActiveChart()) SelectChartInPanels(Active->GetChart());
  // GRIB times and the time mode are set before SyncTime, which reads both.
  FFrameTimeControl->FillGRIBTimes();
  FFrameTimeControl->SetCurrentTimeMode();
  Trace("Startup.SyncTime");
  SyncTime();
  FFrameWaypoints->ApplyPositionFormat();
  FFrameGRIBControl->RebuildParameters();
  // Only a view without a mark gets the boat's position as its mark.
  const TGeoPoint Mark = Main->GetMarkPosition();
  TGeoPoint Boat;
  // Only an exact 0,0 counts as no mark; when the boat has no position, the mark stays at 0,0.
  if (Mark.Latitude == 0 && Mark.Longitude == 0 && FEnv->Boat->GetPosition(Boat)) {
    Trace("Startup.Mark");
    Main->SetMarkPosition(Boat);
    Extra->SetMarkPosition(Boat);
    FFrameGRIBControl->SetPosition(Boat.Latitude, Boat.Longitude);
  }
  UpdateActions();
  Trace("Startup.WriteInitialized");
  IKvError* Error = nullptr;
  // Cleared only when every step above has passed; an exception before this leaves the mark set
  // for the next start.
  AppRegWriteBool(GetAppReg(), 1, RootKey(), QStringLiteral("Initializing"), false, Error);
  RaiseKvError(Error);
  FViewerMain->setFocus();
  // Focus goes first to the frame, then to its view, so that keys reach the chart.
  Main->setFocus();
  // A view that paints no chart (hidden, or without charts) has no first chart to wait for.
  if (!Main->isVisible() || !Main->GetCalibration()) FEnv->TakeUserDatabaseWhenRead();
  // The GRIB load starts last, after the start mark is cleared.
  StartGRIBLoad();
  Trace("Startup.Done");
}

// The window closes only when the communication is closed; otherwise the close event is ignored
// and the window stays.
void TFormHarvex4Main::closeEvent(QCloseEvent* Event) {
  bool CanClose = false;
  FormCloseQuery(CanClose);
  if (!CanClose) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
}

void TFormHarvex4Main::FormCloseQuery(bool& CanClose) {
  Trace("FormCloseQuery");
  CanClose = false;
  // There is nothing to close without an environment, or when the communication is already closed.
  if (FEnv && FEnv->Boat->GetCommunicationState() != NavCommClosed) {
    QString Question;
    if (!ClosingForUpdate && !FEnv->Boat->IsSimulation())
      Question = StopCommunicationQuestion();
    // The question stays empty when closing for an update or when running a simulation.
    FEnv->CloseCommunication(Question, false);
  }
  // The state after the attempt decides: a user who refuses to stop the communication keeps the
  // window open.
  CanClose = !FEnv || FEnv->Boat->GetCommunicationState() == NavCommClosed;
}

QString TFormHarvex4Main::StopCommunicationQuestion() {
  return LangStr(TextStopCommunication) + TwoLineBreaks() + LangStr(TextStopCommunicationNote);
}

// Runs once the close is allowed; the destructor later calls Shutdown again and swallows its
// errors.
void TFormHarvex4Main::FormClose() {
  Trace("FormClose");
  if (!FEnv) return;
  FEnv->StopLogbook(false);
  // The edit mode is left before the desktop is saved, so the mode's clean-up, such as ending a
  // route edit, runs first.
  SetEditMode(0);
  SaveDesktop();
  FEnv->Shutdown();
}

void TFormHarvex4Main::SetEditMode(uint8_t Mode) {
  Trace("SetEditMode");
  // Asking for the current mode does nothing, not even UpdateActions.
  if (Mode == FEditMode) return;
  // The old mode is left with its clean-up before the new one counts.
  switch (FEditMode) {
    case 1:
      EndWaypointEdit();
      break;
    case 2:
      EndRouteEdit();
      break;
    case 3:
      EndDistanceMode();
      break;
    default:
      break;
  }
  // The new mode only becomes current after the old one's clean-up, which may itself read
  // FEditMode.
  FEditMode = Mode;
  UpdateActions();
}

void TFormHarvex4Main::BeginWaypointEdit() {
  Trace("BeginWaypointEdit");
  SetEditMode(1);
  FViewerMain->Viewer()->SetSelectedWaypoint(nullptr);
  FViewerMain->SetViewerMode(1);
  FFrameWaypoints->SetCurrentWaypoint(nullptr);
  // New waypoints go into this group: one the view hides would vanish as it is placed.
  IWaypointGroup* Group = FFrameWaypoints->GetNewGroup();
  // The view mask of the waypoints frame decides which views' visibility is checked and set.
  const uint16_t Mask = FFrameWaypoints->ViewerMask;
  if (Group && !Group->IsVisible(Mask)) {
    // The ungrouped group is named by the language text, not by its own name.
    const QString Name = Group->IsUngrouped() ? LangStr(TextUngrouped) : GetWaypointItemName(Group);
    MessageDlg(LangStr(TextWaypointGroupVisible).replace(QStringLiteral("%s"), Name) + TwoLineBreaks() +
                   LangStr(TextWaypointGroupVisibleWhy),
               mtInformation, {mbOK}, 0);
    // The group is made visible, added to the visible groups, and the visible waypoints are
    // rebuilt, in this order.
    Group->SetVisible(true, Mask);
    FEnv->VisibleGroups->Add(Group);
    FEnv->UpdateVisibleWaypoints();
    InvalidateViewers();
  }
  UpdateActions();
}

void TFormHarvex4Main::EndWaypointEdit() {
  Trace("EndWaypointEdit");
  FFrameWaypoints->SetCurrentWaypoint(nullptr);
  // The waypoints panel writes its settings as the edit ends.
  FDocking->DockablePanelWriteReg(FDocking->Panel(TDockPanel::Waypoints));
  FViewerMain->SetViewerMode(0);
  // Lets the environment know that waypoint data may have changed.
  FEnv->DataChanged();
  UpdateActions();
}

void TFormHarvex4Main::BeginRouteEdit(INavRoute* Route, const TGeoPoint* FirstPoint, bool RestoreLast) {
  Trace("BeginRouteEdit");
  if (!FEnv) return;
  // Entering mode 2 first ends whatever mode was on.
  SetEditMode(2);
  FViewerMain->SetViewerMode(2);
  // Without a route to edit (none given, none to restore, no place for a new one) no mode is left on.
  if (!FEnv->EditRoute(Route, FirstPoint, RestoreLast)) SetEditMode(0);
  // When EditRoute fails, SetEditMode(0) has already left mode 2 through EndRouteEdit.
  UpdateActions();
}

void TFormHarvex4Main::EndRouteEdit() {
  Trace("EndRouteEdit");
  // A route left without points is removed.
  FEnv->EndEditRoute(true);
  // The environment hears of the data change after the route edit ends.
  FEnv->DataChanged();
  FViewerMain->SetViewerMode(0);
}

void TFormHarvex4Main::BeginDistanceMode() {
  Trace("BeginDistanceMode");
  SetEditMode(3);
  FViewerMain->SetViewerMode(3);
  UpdateActions();
  InvalidateViewers();
}

void TFormHarvex4Main::EndDistanceMode() {
  Trace("EndDistanceMode");
  FViewerMain->SetViewerMode(0);
  InvalidateViewers();
}

void TFormHarvex4Main::RouteEditToggle(int32_t Bit) {
  // XOR flips the one bit. With Add|Move and Bit equal to Delete, Flags becomes Add|Move|Delete,
  // and EditPointDelete is written as true.
  const int32_t Flags = FViewerMain->GetRouteEditFlags() ^ Bit;
  FViewerMain->SetRouteEditFlags(Flags);
  // Any bit other than Add or Delete is stored under "EditPointMove".
  const char* Name = Bit == NavRouteEditAdd ? "EditPointAdd" : Bit == NavRouteEditDelete ? "EditPointDelete" : "EditPointMove";
  IKvError* Error = nullptr;
  AppRegWriteBool(GetAppReg(), 1, QStringLiteral("Routes"), QString::fromLatin1(Name), (Flags & Bit) != 0, Error);
  if (Error) qWarning("Setting Routes\\%s not written: %s", Name, qUtf8Printable(KvErrorToStr(Error)));
  // Delete is also kept in RouteEditDelete, and that field, not the registry, is what the next
  // route edit in NavEnvEvent starts from.
  if (Bit == NavRouteEditDelete) RouteEditDelete = (Flags & Bit) != 0;
  UpdateActions();
}

// ---- Dispatch ----

void TFormHarvex4Main::InvalidateViewers() {
  Trace("InvalidateViewers");
  // update only schedules a repaint; repaints asked for at once are merged into one.
  if (FViewerMain) FViewerMain->Viewer()->update();
  if (FViewerExtra1) FViewerExtra1->Viewer()->update();
}

void TFormHarvex4Main::UpdateActions() {
  // Nothing happens until LoadDesktop has run, because the views and the docking read loaded
  // settings.
  if (!FDesktopLoaded) return;
  Trace("UpdateActions");
  FViewerMain->UpdateActions();
  FViewerExtra1->UpdateActions();
  const TMainActionState State = ActionState();
  if (FActions) {
    FActions->Apply(State);
    UpdateToolbars(State);
  }
  TDockPanelStates Panels;
  Panels.EditMode = FEditMode;
  Panels.AnchorGuardShown = State.AnchorGuardShown;
  // The simulation panel counts only while communicating, not just because a simulation boat is
  // set.
  Panels.Simulating = State.Communicating && State.Simulating;
  Panels.TrackReplay = State.TrackReplay;
  Panels.WaypointEdit = FEditMode == 1;
  // The proximity panel is shown only while its list has rows.
  Panels.ProximityAlarm = FFrameProximityAlarm && FFrameProximityAlarm->Model->rowCount() > 0;
  FDocking->ApplyVisibility(Panels);
}

void TFormHarvex4Main::UpdateStatusPanel(int Kind, TNavViewerControl* Sender) {
  Trace("UpdateStatusPanel");
  if (!FStatusBar || !FEnv) return;
  // Without a sender, the main view's control is used.
  TNavViewerControl* Control = Sender ? Sender : (FViewerMain ? FViewerMain->Viewer() : nullptr);
  // Only the low 7 bits choose the panel: a Kind of 0x82 updates the same panel as 2. Values above
  // 4 do nothing.
  switch (Kind & 0x7F) {
    case 0:
      UpdateChartStatusPanel(Control);
      break;
    case 1:
      FStatusBar->UpdateDateTimePanels(NavMsgGetGPSClock()->GetTime(), NavMsgGetGPSClock()->GetUTCOffset());
      break;
    case 2:
      FStatusBar->UpdateLogbookPanel(FEnv->Boat->GetLogbook());
      break;
    case 3:
      UpdateCursorPanel(Control);
      break;
    case 4:
      FStatusBar->UpdateSoundPanel(FEnv->SoundEnabled);
      break;
    default:
      break;
  }
}

void TFormHarvex4Main::UpdateChartStatusPanel(TNavViewerControl* Control) {
  if (!Control || !FFrameChartStatus) return;
  if (IZRC2ChartLayer* Layer = Control->GetActiveChart()) FFrameChartStatus->SetChart(Layer->GetChart());
}

void TFormHarvex4Main::UpdateCursorPanel(TNavViewerControl* Control) {
  QString Text;
  if (Control && Control->GetCalibration())
    if (const TGeoPoint* Mouse = Control->GetMousePosition())
      PositionToText(*Mouse, PositionTextPointer, GeoDefaultDatum(), FEnv->PositionFormat, Text);
  // The text is empty when the view has no calibration or the mouse is not over it, which clears
  // the cursor panel.
  FStatusBar->SetCursorText(Text);
}

void TFormHarvex4Main::NavEnvEvent(TNavChange& Event) {
  // Forwards to the routes frame, with a trace around it.
  auto Routes = [this](TNavChange& E) {
    Trace("Routes.NavEnvEvent");
    FFrameRoutes->NavEnvEvent(E);
  };
  switch (Event.Kind) {
    case 1: {
      // The NMEA monitor follows the port of the boat's GPS, or shows none when there is no GPS.
      INavGPS* GPS = FEnv->Boat->GetGPS();
      FFrameNMEAMonitor->SetDevice(GPS ? GPS->GetPort() : nullptr);
      InvalidateViewers();
      break;
    }
    case 2:
      FFrameNMEAMonitor->ReleasePorts();
      FFrameNavCurrent->RefreshValues();
      InvalidateViewers();
      break;
    case 5:
      // 0 only stops showing the track: its file stays with the other tracks.
      Event.Param = FViewerMain->Viewer()->GetShowTrackActive() || FViewerExtra1->Viewer()->GetShowTrackActive() ? -1 : 0;
      // The track panel reloads the visible tracks, whatever Param was set to.
      FFrameTrackInfo->SetTrack(FEnv->VisibleTracks.get());
      break;
    case 6:
      FFrameNavRoute->NavEnvEvent(Event);
      break;
    case 7:
    case 11:
    case 13:
      InvalidateViewers();
      FFrameNavRoute->NavEnvEvent(Event);
      Routes(Event);
      break;
    case 18:
      InvalidateViewers();
      FFrameNavRoute->NavEnvEvent(Event);
      Routes(Event);
      FFrameTimeControl->NavEnvEvent(Event);
      break;
    case 8:
    case 9:
    case 14:
      if (Event.Kind == 8) {
        // The route is sailed now, not drawn: a click on the chart must not add a leg to it. The
        // environment resumes editing a started route that was being edited once it has started
        // it, so the mode ends after that, when the start is complete.
        if (FEditMode == 2)
          QTimer::singleShot(0, this, [this] {
            // Checked again when the deferred call runs: the mode may have changed meanwhile, or
            // the route may not have become active.
            if (FEditMode == 2 && FEnv && FEnv->GetActiveRoute()) SetEditMode(0);
          });
        // Clears a route-finished message left in the status bar.
        if (FStatusBar) FStatusBar->ShowMessage(QString());
      }
      InvalidateViewers();
      FFrameNavRoute->NavEnvEvent(Event);
      Routes(Event);
      if (Event.Kind == 9)
        FFrameTimeControl->SetActiveRoute(nullptr);
      else
        FFrameTimeControl->NavEnvEvent(Event);
      // Kind 14 leaves the simulation's auto route as it is; kinds 8 and 9 switch it off, and only
      // 8 enables it.
      if (Event.Kind != 14) {
        FFrameSimulation->SetAutoRoute(false);
        FFrameSimulation->SetAutoRouteEnabled(Event.Kind == 8);
      }
      UpdateActions();
      break;
    case 10:
      // Leaves route editing when the environment no longer has a route being edited.
      if (FEditMode == 2 && !FEnv->EditedRoute) SetEditMode(0);
      InvalidateViewers();
      FFrameNavRoute->UpdateRouteList();
      break;
    case 12:
      FFrameNavRoute->NavEnvEvent(Event);
      Routes(Event);
      break;
    case 15: {
      INavRoutePoint* P = nullptr;
      // The point is looked up again in the planner's copy of its route, and that copy is what the
      // view and the routes frame select.
      if (Event.Point && Event.Point->GetRoute())
        // A route the planner does not know (being deleted) selects nothing.
        if (INavRoute* Plan = FEnv->RoutePlannerManager->FindRoute(Event.Point->GetRoute()))
          P = Plan->FindPoint(Event.Point);
      Trace("SetEditRoutePoint");
      FViewerMain->Viewer()->SetEditRoutePoint(P);
      InvalidateViewers();
      Trace("Routes.SelectRoutePoint");
      FFrameRoutes->SelectRoutePoint(P);
      break;
    }
    case 16: {
      // The view edits the planner's copy of the route, which is null when there is none.
      INavRoute* R = Event.Route ? FEnv->RoutePlannerManager->FindRoute(Event.Route) : nullptr;
      int32_t Flags = NavRouteEditAdd | NavRouteEditMove;
      // A Param of 1 starts with Add and Move only, and also turns Delete off for later edits.
      if (Event.Param == 1) {
        RouteEditDelete = false;
      } else {
        IAppRegistry* Reg = GetAppReg();
        const QString Key = QStringLiteral("Routes");
        Flags = (AppRegReadBoolDef(Reg, 1, Key, QStringLiteral("EditPointAdd"), true) ? NavRouteEditAdd : 0) |
                (AppRegReadBoolDef(Reg, 1, Key, QStringLiteral("EditPointMove"), true) ? NavRouteEditMove : 0) |
                (AppRegReadBoolDef(Reg, 1, Key, QStringLiteral("EditPointVectors"), true) ? NavRouteEditVectors : 0);
        if (RouteEditDelete) Flags |= NavRouteEditDelete;
      }
      // In the registry branch, Add, Move and Vectors each default to on when unset, and Delete
      // follows RouteEditDelete.
      FViewerMain->SetRouteEditFlags(Flags);
      RouteEditTail(Event, R);
      break;
    }
    case 17:
      RouteEditTail(Event, nullptr);
      break;
    case 19:
      InvalidateViewers();
      break;
    case 20:
      // The tide stations came: the tide layers and the route's streams and heights fill in.
      InvalidateViewers();
      Routes(Event);
      break;
    case 21:
      // A non-zero Number means the database opened.
      UserDatabaseArrived(Event.Number != 0);
      break;
    default:
      break;
  }
}

void TFormHarvex4Main::UserDatabaseArrived(bool Opened) {
  Trace("UserDatabaseArrived");
  // Removed first, on both outcomes, so user input no longer waits for the database.
  qApp->removeEventFilter(this);
  // Taken over by the shut-down of a window whose views and panels are gone already.
  if (!FViewerMain) return;
  if (!Opened) {
    // As at a start that could not open it: the message, and the end, rather than an empty
    // database in its place.
    const QString Message = FEnv->UserDatabaseError;
    // Deferred, so the message box and the close do not run inside the environment's callback.
    QTimer::singleShot(0, this, [this, Message] {
      MessageDlg(Message, mtError, {mbOK}, 0);
      close();
    });
    return;
  }
  // Both views, then the waypoints panel, take the database now that it has arrived.
  for (TFrameViewer* V : {FViewerMain, FViewerExtra1})
    if (V) V->UserDatabaseArrived();
  if (FFrameWaypoints) FFrameWaypoints->UserDatabaseArrived();
  InvalidateViewers();
  UpdateActions();
  // An import that a kill stopped half way is told, with what of it came in.
  if (const QString Import = InterruptedImportText(FEnv->UserDatabase); !Import.isEmpty())
    QTimer::singleShot(0, this, [Import] { MessageDlg(Import, mtWarning, {mbOK}, 0); });
}

bool TFormHarvex4Main::eventFilter(QObject* Watched, QEvent* Event) {
  // Installed on the application only while the user database loads, so it sees events of every
  // widget during that time.
  switch (Event->type()) {
    case QEvent::Paint:
      // The first chart is on its way to the screen: the waypoints come right after it.
      if (FStarted && FEnv && FViewerMain && Watched == FViewerMain->Viewer() && FViewerMain->Viewer()->GetCalibration())
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (FEnv) FEnv->TakeUserDatabaseWhenRead();
            },
            Qt::QueuedConnection);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Drop:
      // The answer removes this filter.
      if (FEnv) FEnv->WaitForUserDatabase();
      break;
    default:
      break;
  }
  // Events are never swallowed; the base class decides as before.
  return THandlerBoundary<QMainWindow>::eventFilter(Watched, Event);
}

void TFormHarvex4Main::GRIBCursorChanged() {
  // The charts show the GRIB values at the time under the mouse over the meteogram, while it is there.
  const TDateTime Time = FFrameGRIBControl->MouseOverMeteogram() ? FFrameGRIBControl->GetCursorTime() : 0;
  // A Time of 0 means the mouse is off the meteogram, and each view is told so.
  for (TFrameViewer* Frame : {FViewerMain, FViewerExtra1}) {
    Frame->Viewer()->SetGRIBSelectedTime(Time);
    Frame->Viewer()->update();
  }
}

void TFormHarvex4Main::RouteEditTail(TNavChange& Event, INavRoute* Route) {
  Trace("SetEditRoute");
  // A null Route ends the view's route edit.
  FViewerMain->Viewer()->SetEditRoute(Route);
  InvalidateViewers();
  Trace("Routes.NavEnvEvent");
  // The grid binds to the edited route from this very event: an empty one would leave it blank.
  FFrameRoutes->NavEnvEvent(Event);
  // The time control follows the same route as the view.
  FFrameTimeControl->SetEditedRoute(Route);
  UpdateActions();
}

void TFormHarvex4Main::ConfirmDelete(TNavConfirmDelete& Record) {
  QString Text;
  // Kinds other than 0 and 1 return without touching Record.Confirm.
  if (Record.Kind == 0)
    Text = LangStr(TextDeleteRoute).arg(GetWaypointItemName(Record.Route));
  else if (Record.Kind == 1)
    Text = LangStr(TextDeleteRoutePoint).arg(GetRoutePointName(Record.Point));
  else
    return;
  // Confirm is true only when the user answers Yes.
  Record.Confirm = MessageDlg(Text + TwoLineBreaks() + LangStr(TextContinue), mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
}

void TFormHarvex4Main::CommunicationTick(const TNavTick& Tick) {
  // The toolbar's communication icon follows the environment's blink phase on each fast tick.
  if (FMainToolbars && FEnv) FMainToolbars->SetCommunicationPhase(FEnv->BlinkPhase);
  FFrameTimeControl->UpdateClock(Tick.UTC);
  UpdateStatusPanel(1);
}

void TFormHarvex4Main::NavTick(const TNavTick&, uint32_t Flags) {
  // The current values are refreshed and the views repainted only when bit 0x01 is set; the other
  // steps run on every slow tick.
  if (Flags & 0x01) {
    FFrameNavCurrent->RefreshValues();
    InvalidateViewers();
  }
  // The simulation labels are refreshed only while simulating.
  if (FEnv->Boat->IsSimulation()) FFrameSimulation->UpdateLabels();
  Trace("SyncTime");
  SyncTime();
  FFrameProximityAlarm->CheckProximity();
  FFrameTimeControl->RefreshRouteTime();
}

void TFormHarvex4Main::NavDataChanged(const TNavTick&, uint32_t Flags) {
  // The views' GPS fix is updated only when one of bits 0x04 and 0x08 is set; the current values
  // when any of the low five bits is set.
  if (Flags & 0x0C) {
    Trace("GPSFixChanged");
    FViewerMain->GPSFixChanged();
    FViewerExtra1->GPSFixChanged();
  }
  if (Flags & 0x1F) FFrameNavCurrent->RefreshValues();
  // The route values and list are refreshed only while a route is active.
  if (FEnv->GetActiveRoute()) {
    Trace("Routes.RepaintList");
    FFrameNavRoute->UpdateValues();
    FFrameRoutes->RepaintList();
  }
  InvalidateViewers();
}

void TFormHarvex4Main::RoutePointReached() {
  Trace("RoutePointReached");
  // The sound plays only when the environment has one.
  if (FEnv && FEnv->SoundRoutePointReached) FEnv->SoundRoutePointReached->Play();
  if (FFrameNavRoute) FFrameNavRoute->UpdateValues();
}

void TFormHarvex4Main::RouteFinished(const QString& Name) {
  Trace("RouteFinished");
  // The arrival's sound came with the last point; the route panel now says "<no route>", and the
  // status bar says why, until the next route starts.
  if (!FStatusBar) return;
  // A name of only spaces counts as no name.
  FStatusBar->ShowMessage(Name.trimmed().isEmpty() ? LangStr(TextUnnamedRouteFinished)
                                                   : LangStr(TextRouteFinished).arg(Name));
}

void TFormHarvex4Main::ChartsChanged(TInstalledCharts* Charts) {
  // The environment reads its charts before the views exist.
  if (!FViewerMain || !FViewerExtra1) return;
  // Both views refill their chart lists before the panels take the new charts.
  Trace("ChartsChanged");
  FViewerMain->FillChartList(*Charts);
  FViewerExtra1->FillChartList(*Charts);
  // The chart objects may have been released: the panels let go of the ones they show.
  FFrameChartStatus->SetChart(nullptr);
  // The chart info and legend panels take the new installed charts.
  FFrameChartInfo->SetInstalledCharts(*Charts);
  FFrameLegend->SetInstalledCharts(*Charts);
  UpdateActions();
}

void TFormHarvex4Main::NeedStartPosition(TGeoPoint& Position, bool& OK) {
  // OK is false without a calibration; Position is set only when OK.
  OK = FViewerMain && FViewerMain->Viewer()->GetCalibration() != nullptr;
  if (OK) Position = *FViewerMain->Viewer()->GetViewPosition();
}

TNavViewerControl* TFormHarvex4Main::OtherViewer(TFrameViewer* Frame) const {
  // Any frame that is not the main one gets the main view; the main frame gets the additional
  // view.
  return (Frame == FViewerMain ? FViewerExtra1 : FViewerMain)->Viewer();
}

void TFormHarvex4Main::SelectChartInPanels(void* Chart) {
  Trace("SelectChartInPanels");
  // Chart is passed as an untyped pointer from the view's events and read as a chart.
  const auto* Chosen = static_cast<const IZRC2Chart*>(Chart);
  FFrameChartInfo->SetChart(Chosen);
  FFrameLegend->SelectChart(Chosen);
}

void TFormHarvex4Main::ViewerEvent(TFrameViewer* Frame, TNavViewerEvent& Event) {
  switch (Event.Code) {
    // Each code repaints only what it touches; codes not listed are ignored.
    case 0:
      InvalidateViewers();
      break;
    case 1:
      SelectChartInPanels(Event.Object);
      break;
    case 2:
    case 6:
    case 13:
    case 14:
    case 15:
    case 17:
    case 23:
    case 24:
      Trace("RepaintOtherViewer");
      // repaint draws at once, not merely scheduled, so the other view and the current values keep
      // pace with this one.
      OtherViewer(Frame)->repaint();
      FFrameNavCurrent->RefreshValues();
      FFrameNavCurrent->repaint();
      break;
    case 12:
      Trace("Routes.FillList");
      FFrameRoutes->FillList(nullptr);
      break;
    case 16:
      FFrameTrackInfo->SelectSegment(Frame->Viewer()->GetTrackAtMouse());
      FFrameTrackInfo->SetTime(Frame->Viewer()->GetTrackTimeAtMouse());
      InvalidateViewers();
      break;
    case 18: {
      // A waypoint that the view has just placed: it takes the type and group chosen in the
      // waypoints panel.
      auto* Waypoint = static_cast<IWaypoint*>(Event.Object);
      IKvError* Error = nullptr;
      Trace("AssignNewWaypoint");
      Waypoint->AssignType(FFrameWaypoints->GetNewType(), Error);
      RaiseKvError(Error);
      IWaypointGroup* Group = FFrameWaypoints->GetNewGroup();
      // A waypoint is not added to the ungrouped group, or when there is no group.
      if (Group && !Group->IsUngrouped()) {
        Group->AddWaypoint(Waypoint, Error);
        RaiseKvError(Error);
      }
      FEnv->UpdateVisibleWaypoints();
      InvalidateViewers();
      break;
    }
    case 19:
    case 21:
      Trace("UpdateVisibleWaypoints");
      FEnv->UpdateVisibleWaypoints();
      InvalidateViewers();
      break;
    case 20:
      FFrameWaypoints->RefreshPosition();
      InvalidateViewers();
      break;
    case 22:
      Trace("Waypoints.SetCurrentWaypoint");
      FFrameWaypoints->SetCurrentWaypoint(static_cast<IWaypoint*>(Event.Object));
      InvalidateViewers();
      break;
    default:
      break;
  }
}

void TFormHarvex4Main::ViewerNotify(TFrameViewer* Frame, const TNavViewerEvent& Notify) {
  switch (Notify.Code) {
    case NavNotifyChartChosen:
      SelectChartInPanels(Notify.Object);
      break;
    case NavNotifyLogbookEntry:
      Trace("EditLogbookEntry");
      TFormLogbookEntryEditor::Execute(static_cast<INavLogbookEntry*>(Notify.Object), FEnv.get());
      break;
    case NavNotifyWaypointLink:
      OpenWaypointLink(static_cast<IWaypoint*>(Notify.Object));
      break;
    case NavNotifySetMark:
      // Nothing happens when the mouse is not over the view that sent the notification.
      if (const TGeoPoint* P = Frame->Viewer()->GetMousePosition()) {
        Trace("SetMark");
        FViewerMain->Viewer()->SetMarkPosition(*P);
        FViewerExtra1->Viewer()->SetMarkPosition(*P);
        FFrameGRIBControl->SetPosition(P->Latitude, P->Longitude);
      }
      break;
    default:
      break;
  }
}

void TFormHarvex4Main::ViewerProperties(TFrameViewer* Frame) {
  // The additional view's settings are not offered: it shows charts only.
  if (Frame == FViewerMain) TFormSettingsViewChartViewer::Execute(*FEnv, *FViewerMain, nullptr, nullptr);
  // The actions are refreshed and the views repainted even when no dialog was shown.
  UpdateActions();
  InvalidateViewers();
}

void TFormHarvex4Main::ViewerEditRoute(TFrameViewer*, INavRoute* Route, const TGeoPoint* Position) {
  BeginRouteEdit(Route, Position, false);
}

void TFormHarvex4Main::RefreshChartCollections() {
  Trace("RefreshChartCollections");
  if (FViewerMain) FViewerMain->FillChartCollectionList();
  if (FViewerExtra1) FViewerExtra1->FillChartCollectionList();
}

void TFormHarvex4Main::OpenWaypointLink(IWaypoint* Waypoint) {
  // Only the first link of a waypoint is opened.
  if (!Waypoint || Waypoint->GetLinkCount() == 0) return;
  const QString Link = GetWaypointLinkTarget(Waypoint->GetLink(0));
  // A link that is not an almanac entry is refused quietly: only a trace records it.
  const QString File = WaypointLinkAlmanacFile(Link, FEnv->AlmanacFolder);
  if (File.isEmpty()) {
    Trace("WaypointLinkRefused");
    return;
  }
  Trace("WaypointLinkAlmanac");
  FDocking->SetShow(TDockPanel::VaduAlmanac, true);
  FFrameVaduWaterAlmanac->OpenFile(File);
}

void TFormHarvex4Main::SyncTime() {
  // Returns until the environment, the main view and both time-related frames exist, so early
  // ticks do nothing.
  if (!FEnv || !FViewerMain || !FFrameTimeControl || !FFrameGRIBControl) return;
  INavRouter* R = FEnv->GetRouter();
  // When the edited route has the active route's router, it is planned only once, as R.
  INavRouter* E = FEnv->EditRouter == R ? nullptr : FEnv->EditRouter;
  const TDateTime Now = NavMsgGetGPSClock()->GetTime();
  uint32_t Changes = 0;
  // Each router is given its plan time and then updated with the clock's present time.
  auto Plan = [&Changes, Now](INavRouter* Router, TDateTime T) {
    if (!Router) return;
    Router->SetPlanTime(T);
    Router->Update(Changes, Now);
  };
  // A hidden time toolbar means live time everywhere, whatever mode the control was left in.
  if (!TimeToolbarShown) {
    // Without the time control every display shows now and the routers plan for no fixed time.
    FEnv->TimeOffset = 0;
    Plan(R, 0);
    Plan(E, 0);
    FFrameGRIBControl->SetStartTime(Now);
    FFrameGRIBControl->SetSelectedTime(Now);
    FViewerMain->Viewer()->SetTime(Now);
    FViewerExtra1->Viewer()->SetTime(Now);
    return;
  }
  const uint8_t Mode = FFrameTimeControl->Mode();
  // The time offset applies only in mode 0; the other modes leave it at zero.
  FEnv->TimeOffset = Mode == 0 ? FFrameTimeControl->GetTimeOffset() : 0;
  const TDateTime T = FFrameTimeControl->GetDisplayTime();
  Plan(R, T);
  // The edited route follows the display time only while the time control shows that route.
  Plan(E, Mode == 2 && FFrameTimeControl->GetSelectedRoute() == FEnv->EditedRoute ? T : 0);
  // In fixed-time mode the meteogram shows the fixed day from its local midnight: the fixed time's
  // day, not the display time's, which the track bar moves across midnight.
  FFrameGRIBControl->SetStartTime(
      Mode == 1 ? LocalMidnightUTC(FFrameTimeControl->FixedTime(), NavMsgGetGPSClock()->GetUTCOffset()) : Now);
  // While the mouse is over the meteogram, GRIBCursorChanged owns the selected time, so it is not
  // overwritten here.
  if (!FFrameGRIBControl->MouseOverMeteogram()) FFrameGRIBControl->SetSelectedTime(T);
  FViewerMain->Viewer()->SetTime(T);
  FViewerExtra1->Viewer()->SetTime(T);
}

qint64 TFormHarvex4Main::ClockSkew() const {
  // The wall clock minus the monotonic time since start. It stays constant while the clock runs
  // freely and jumps when the system time is set.
  return QDateTime::currentMSecsSinceEpoch() - FMonotonic.elapsed();
}

void TFormHarvex4Main::TimeChanged() {
  Trace("TimeChanged");
  if (FEnv) FEnv->RefreshUTCOffset();
}

void TFormHarvex4Main::CheckSystemTime() {
  const QByteArray Zone = QTimeZone::systemTimeZoneId();
  const int Offset = QDateTime::currentDateTime().offsetFromUtc();
  const qint64 Skew = ClockSkew();
  // Example: setting the clock one minute ahead moves the skew by 60000 ms, above the 2000 ms
  // tolerance. A change of zone, or of offset such as 3600 to 7200 seconds, counts as well.
  const bool Moved = Zone != FTimeZoneId || Offset != FUTCOffsetSeconds || std::abs(Skew - FClockSkew) > ClockStepTolerance;
  // The baseline moves every time, so one step calls TimeChanged once, not on every later poll.
  FTimeZoneId = Zone;
  FUTCOffsetSeconds = Offset;
  FClockSkew = Skew;
  if (Moved) TimeChanged();
}

void TFormHarvex4Main::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  // Only theme and style changes repaint the whole tree of child widgets.
  if (Event->type() == QEvent::ThemeChange || Event->type() == QEvent::StyleChange) {
    Trace("ThemeChanged");
    InvalidateControlTree(this);
  }
}

void TFormHarvex4Main::InvalidateControlTree(QWidget* Control) {
  // The widget repaints itself, then its child widgets, taken in reverse order and each with its
  // own children.
  Control->update();
  const QObjectList& Children = Control->children();
  for (auto It = Children.crbegin(); It != Children.crend(); ++It)
    if (auto* W = qobject_cast<QWidget*>(*It)) InvalidateControlTree(W);
}

void TFormHarvex4Main::NightScreenChanged(void* Data, INightScreen*, int32_t) {
  // A static callback: Data is the window registered in the constructor.
  auto* Self = static_cast<TFormHarvex4Main*>(Data);
  Self->Trace("NightScreenChanged");
  // Bright almanac pictures and meteogram colours would spoil the eyes' adaptation to the dark.
  if (Self->FFrameVaduWaterAlmanac && Self->FDocking->Panel(TDockPanel::VaduAlmanac)->isVisible())
    Self->FFrameVaduWaterAlmanac->Rebuild();
  // Each frame that exists takes the night colours; the almanac is rebuilt only when its panel is
  // shown.
  if (Self->FFrameGRIBControl) Self->FFrameGRIBControl->UpdateColors();
  // One check stands for the four frames made together with it.
  if (Self->FFrameNavCurrent) {
    Self->FFrameNavCurrent->UpdateColors();
    Self->FFrameNavRoute->UpdateColors();
    Self->FFrameProximityAlarm->UpdateColors();
    Self->FFrameSimulation->UpdateColors();
  }
  Self->UpdateStatusPanel(2);
  Self->UpdateActions();
  if (Self->FViewerMain) Self->FViewerMain->Viewer()->Update();
  if (Self->FViewerExtra1) Self->FViewerExtra1->Viewer()->Update();
}
