// The main window's commands: what each menu and toolbar command does, the states the commands
// are enabled and checked by, and the commands that run a chain of steps after a dialog.

#include "FrmHarvex4Main.h"

#include "FraViewer.h"
#include "FrmAbout.h"
#include "FrmPrint.h"
#include "FrmSettingsView.h"
#include "KvNavViewerControl.h"
#include "MainActions.h"
#include "MainDocking.h"
#include "MainMenu.h"
#include "MainToolbars.h"
#include "RouteManagerCommand.h"

#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <exchange/FrmBackup.h>
#include <exchange/UserDataBackup.h>
#include <exchange/FrmCheckUpdates.h>
#include <exchange/FrmExport.h>
#include <exchange/FrmGPSDownload.h>
#include <exchange/FrmGPSUpload.h>
#include <exchange/FrmGRIBManager.h>
#include <exchange/FrmImport.h>
#include <navigation/FraAnchorGuard.h>
#include <navigation/FraGRIBControl.h>
#include <navigation/FraNavInfo.h>
#include <navigation/FraProximityAlarm.h>
#include <navigation/FraRoute.h>
#include <navigation/FraSimulation.h>
#include <navigation/FraTimeControl.h>
#include <navigation/FraTrackInfo.h>
#include <navigation/FrmDefaultSettings.h>
#include <navigation/FrmSettingsGPS.h>
#include <navigation/FrmSettingsLocale.h>
#include <navigation/FrmSettingsShip.h>
#include <userdata/FrameRoutes.h>
#include <userdata/FrameWaypoints.h>
#include <userdata/FrmLogbookEditor.h>
#include <userdata/FrmLogbookEntryEditor.h>
#include <userdata/FrmLogbookManager.h>
#include <userdata/FrmLogbookViewer.h>
#include <userdata/FrmMsgGroupVisible.h>
#include <userdata/FrmRouteInfo.h>
#include <userdata/FrmRouteManager.h>
#include <userdata/FrmTrackManager.h>
#include <userdata/FrmWaypointGroupManager.h>
#include <userdata/FrmWaypointManager.h>
#include <userdata/FrmWaypointTypeManager.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

using A = TMainAction;

// Confirmation and message texts, eight translations each; the logbook and waypoint commands below
// show them through LangStr.
const TLanguageStrings TextStopLogging = {
    "Do you want to stop the automatic logging?", "Wilt u het automatisch loggen stoppen?",
    "Möchten Sie die automatische Aufzeichnung beenden?", "Voulez-vous arrêter l'enregistrement automatique ?",
    "¿Desea detener el registro automático?", "Interrompere la registrazione automatica?",
    "Vil du stoppe den automatiske logning?", "Vill du stoppa den automatiska loggningen?"};
const TLanguageStrings TextCloseLogbook = {
    "Do you want to close the logbook?", "Wilt u het logboek sluiten?", "Möchten Sie das Logbuch schließen?",
    "Voulez-vous fermer le journal de bord ?", "¿Desea cerrar la bitácora?", "Chiudere il giornale di bordo?",
    "Vil du lukke logbogen?", "Vill du stänga loggboken?"};
const TLanguageStrings TextOpenNewLogbook = {
    "Do you want to open logbook and start the automatic logging?",
    "Wilt u het logboek openen en het automatisch loggen starten?",
    "Möchten Sie das Logbuch öffnen und die automatische Aufzeichnung starten?",
    "Voulez-vous ouvrir le journal de bord et démarrer l'enregistrement automatique ?",
    "¿Desea abrir la bitácora e iniciar el registro automático?",
    "Aprire il giornale di bordo e avviare la registrazione automatica?",
    "Vil du åbne logbogen og starte den automatiske logning?",
    "Vill du öppna loggboken och starta den automatiska loggningen?"};
const TLanguageStrings TextStartLoggingOpened = {
    "Do you want to start the automatic logging in the opened logbook?",
    "Wilt u het automatisch loggen in het geopende logboek starten?",
    "Möchten Sie die automatische Aufzeichnung im geöffneten Logbuch starten?",
    "Voulez-vous démarrer l'enregistrement automatique dans le journal de bord ouvert ?",
    "¿Desea iniciar el registro automático en la bitácora abierta?",
    "Avviare la registrazione automatica nel giornale di bordo aperto?",
    "Vil du starte den automatiske logning i den åbnede logbog?",
    "Vill du starta den automatiska loggningen i den öppnade loggboken?"};
const TLanguageStrings TextOpenLogbookFailed = {
    "Could not open the logbook", "Het logboek kon niet worden geopend", "Das Logbuch konnte nicht geöffnet werden",
    "Impossible d'ouvrir le journal de bord", "No se pudo abrir la bitácora",
    "Impossibile aprire il giornale di bordo", "Logbogen kunne ikke åbnes", "Loggboken kunde inte öppnas"};
const TLanguageStrings TextNewLogbookEntry = {
    "New logbook entry", "Nieuwe logboekregel", "Neuer Logbucheintrag", "Nouvelle entrée du journal",
    "Nueva entrada de bitácora", "Nuova voce del giornale", "Ny logbogspost", "Ny loggbokspost"};
const TLanguageStrings TextWaypointGroupHidden = {
    "The selected waypoint is located in an invisible waypoint group.",
    "Het gekozen waypoint ligt in een onzichtbare waypointgroep.",
    "Der gewählte Wegpunkt liegt in einer unsichtbaren Wegpunktgruppe.",
    "Le waypoint choisi se trouve dans un groupe de waypoints invisible.",
    "El waypoint elegido está en un grupo de waypoints invisible.",
    "Il waypoint scelto si trova in un gruppo di waypoint invisibile.",
    "Det valgte waypoint ligger i en usynlig waypointgruppe.",
    "Den valda waypointen ligger i en osynlig waypointgrupp."};
const TLanguageStrings TextWaypointGroupMadeVisible = {
    "The waypoint group will be made visible in order to make the waypoint visible.",
    "De waypointgroep wordt zichtbaar gemaakt om het waypoint zichtbaar te maken.",
    "Die Wegpunktgruppe wird sichtbar gemacht, damit der Wegpunkt sichtbar wird.",
    "Le groupe de waypoints sera rendu visible afin de rendre le waypoint visible.",
    "El grupo de waypoints se hará visible para que el waypoint sea visible.",
    "Il gruppo di waypoint verrà reso visibile per rendere visibile il waypoint.",
    "Waypointgruppen gøres synlig, så waypointet bliver synligt.",
    "Waypointgruppen görs synlig så att waypointen blir synlig."};



// Writes Logbook's file (nothing without one); a failure is raised with the engine's message.
void SaveLogbook(INavLogbook* Logbook) {
  if (!Logbook) return;
  // Error starts out null, so RaiseKvError only gets what Save itself put there and has nothing to
  // raise when the save went through.
  IKvError* Error = nullptr;
  Logbook->Save(Error);
  RaiseKvError(Error);
}

}  // namespace

// Builds the snapshot that the commands are enabled and checked by. The chart-view fields are read
// only when the main frame has a viewer, and the boat fields only when the environment has a boat.
// Otherwise they keep TMainActionState's defaults, so a window without a boat or viewer still gets
// a complete state.
TMainActionState TFormHarvex4Main::ActionState() const {
  TMainActionState S;
  const TNavViewerControl* V = FViewerMain ? FViewerMain->Viewer() : nullptr;
  if (V) {
    S.Calibrated = V->GetCalibration() != nullptr;
    S.MouseMode = V->GetMouseMode();
    S.AnchorGuardShown = V->GetShowAnchorGuard();
    S.TrackReplay = V->GetTrackReplay();
    S.ShowActiveLogbook = V->GetShowActiveLogbook();
    S.WaypointFlags = FViewerMain->GetWaypointFlags();
    S.GRIBFlags = FViewerMain->GetGRIBFlags();
    S.TideFlags = FViewerMain->GetTideFlags();
    // The viewer keeps the route edit tools as bits in one value; only the add and move bits are
    // split out here. The delete toggle is taken from the window's own RouteEditDelete further
    // down.
    const int32_t RouteFlags = FViewerMain->GetRouteEditFlags();
    S.RouteEditAdd = (RouteFlags & NavRouteEditAdd) != 0;
    S.RouteEditMove = (RouteFlags & NavRouteEditMove) != 0;
    S.ChartToolbarShown = FViewerMain->GetToolbarVisible();
  }
  if (FEnv && FEnv->Boat) {
    INavBoat* Boat = FEnv->Boat.get();
    S.Communicating = Boat->GetCommunicationState() != 0;
    S.Simulating = Boat->IsSimulation();
    S.PositionValid = Boat->IsPositionValid();
    S.RouteActive = Boat->GetRouter() != nullptr;
    if (INavLogbook* Logbook = Boat->GetLogbook()) {
      S.LogbookOpen = true;
      S.LogbookStarted = Logbook->IsStarted();
    }
    S.SoundEnabled = FEnv->SoundEnabled;
    // With no waypoint manager the route count reads as zero, as if there were no routes.
    S.RouteCount = FEnv->WaypointManager ? FEnv->WaypointManager->GetRouteCount() : 0;
    S.ChartManagerFound = !FEnv->ChartManagerProgram.isEmpty();
  }
  // Set after both blocks, so it stays at its default whenever no viewer was read.
  S.TrackReplayActive = S.TrackReplay;
  S.NightActive = FNight && FNight->IsActive();
  S.HelpFileExists = FHelpFileExists;
  S.EditMode = FEditMode;
  S.RouteEditDelete = RouteEditDelete;
  S.MainToolbarShown = MainToolbarShown;
  S.TimeToolbarShown = TimeToolbarShown;
  // The panel and full-screen states come only from the docking layout; without one they keep
  // their defaults.
  if (FDocking) {
    using D = TDockPanel;
    S.ShowChartLegend = FDocking->Shown(D::ChartLegend);
    S.ShowChartInfo = FDocking->Shown(D::ChartInfo);
    S.ShowChartStatus = FDocking->Shown(D::ChartStatus);
    S.ShowNMEA = FDocking->Shown(D::NMEA);
    S.ShowAISInfo = FDocking->Shown(D::AISTargetInfo);
    S.ShowAISList = FDocking->Shown(D::AISTargetList);
    S.ShowNavCurrent = FDocking->Shown(D::NavInfoCurrent);
    S.ShowGRIB = FDocking->Shown(D::GRIB);
    S.ShowAlmanac = FDocking->Shown(D::VaduAlmanac);
    S.ShowNavRoute = FDocking->Shown(D::NavInfoRoute);
    S.ShowRouteOverview = FDocking->Shown(D::Route);
    S.ShowViewerExtra1 = FDocking->Shown(D::ViewerExtra1);
    S.FullScreen = FDocking->FullScreen();
  }
  return S;
}

// Does nothing before the toolbars exist. Once they do, it also reads the menu and the main view's
// chart boxes.
void TFormHarvex4Main::UpdateToolbars(const TMainActionState& State) {
  if (!FMainToolbars) return;
  // The logbook button and submenu only open the active logbook's commands.
  FMainToolbars->ToolButtonLogbook()->setEnabled(State.LogbookOpen);
  if (QMenu* Active = FMainMenu->Find("Active logbook")) Active->menuAction()->setEnabled(State.LogbookOpen);
  // An empty chart or collection box gives nothing to choose.
  if (QMenu* Charts = FMainMenu->Find("Select chart")) Charts->menuAction()->setEnabled(FViewerMain->ComboBoxCharts()->count() > 0);
  if (QMenu* Collections = FMainMenu->Find("Select chart collection"))
    Collections->menuAction()->setEnabled(FViewerMain->ComboBoxChartCollections()->count() > 0);
}

// Re-run after a language change so the chart toolbar's title follows the caption of its View
// command.
void TFormHarvex4Main::SetPanelCaptions() {
  // The panels and toolbars are named by the layout; the chart view's toolbar after its command.
  if (FViewerMain) FViewerMain->ToolbarMain()->setWindowTitle(MainActionCaption(A::ViewToolbarChart, GetCurrentLanguage()));
}

// The main chart view's own command that clears the measured distance, shown in the Navigation
// menu after the distance command with its key. The item follows the command's caption and state.
void TFormHarvex4Main::BindDistanceClear() {
  // Without the Navigation menu or the viewer's clear command, no item is added and nothing else
  // changes.
  QMenu* Navigation = FMainMenu->Find("&Navigation");
  QAction* Command = FViewerMain->Action(TViewerAction::ClearDistance);
  if (!Navigation || !Command) return;
  auto* Item = new QAction(this);
  Item->setObjectName(QStringLiteral("MenuItemNavigationDistanceClear"));
  // The key sits on the menu item, not on the viewer's own action.
  Item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  // Follow copies the caption, tooltip and enabled state from the viewer command. It runs once now
  // and again on each changed signal, so the item never lags behind.
  const auto Follow = [Item, Command] {
    Item->setText(Command->text());
    Item->setToolTip(Command->text());
    Item->setEnabled(Command->isEnabled());
  };
  Follow();
  connect(Command, &QAction::changed, Item, Follow);
  // The item only triggers the viewer's command and then refreshes the window's states. The
  // connection's context is Command, so it is dropped together with that action.
  connect(Item, &QAction::triggered, Command, [this, Command] {
    Command->trigger();
    UpdateActions();
  });
  // Inserts before the entry that follows the distance command. With [A, Distance, B], After is 1
  // and the item goes before B. With [A, Distance], After + 1 equals the size, so nullptr appends
  // it, which still lands after Distance. If the distance command is not found, the item is
  // appended at the end.
  const QList<QAction*> Items = Navigation->actions();
  const qsizetype After = Items.indexOf((*FActions)[A::NavigationDistance]);
  Navigation->insertAction(After >= 0 && After + 1 < Items.size() ? Items[After + 1] : nullptr, Item);
}

// The chart submenus list the entries of the main view's boxes as they are when opened; an entry
// chosen there works as if chosen in the box.
void TFormHarvex4Main::FillChartMenus() {
  // The entries are rebuilt on each aboutToShow rather than once. Charts and collections can
  // change while the window runs, and the menu always shows the boxes' current lists.
  const std::pair<const char*, QComboBox*> Menus[] = {
      {"Select chart", FViewerMain->ComboBoxCharts()},
      {"Select chart collection", FViewerMain->ComboBoxChartCollections()}};
  for (const auto& Entry : Menus) {
    QMenu* Menu = FMainMenu->Find(Entry.first);
    QComboBox* Combo = Entry.second;
    if (!Menu || !Combo) continue;
    // Clearing the menu deletes the previous entries, together with their connections to the box.
    connect(Menu, &QMenu::aboutToShow, this, [Menu, Combo] {
      Menu->clear();
      for (int I = 0; I < Combo->count(); ++I) {
        QAction* Item = Menu->addAction(MenuItemText(Combo->itemText(I)));
        Item->setCheckable(true);
        // Only the box's current entry is checked; with no current entry (index -1) none is.
        Item->setChecked(I == Combo->currentIndex());
        QObject::connect(Item, &QAction::triggered, Combo, [Combo, I] {
          Combo->setCurrentIndex(I);
          emit Combo->activated(I);
        });
      }
    });
  }
}

void TFormHarvex4Main::CreateActions() {
  // The order matters. The menu is built from the actions, the toolbars get the menu's Active
  // logbook submenu, and the chart menus and distance item need both the menu and the main chart
  // frame.
  FActions = std::make_unique<TMainActions>(this);
  FMainMenu = std::make_unique<TMainMenu>(menuBar(), *FActions);
  FMainToolbars = std::make_unique<TMainToolbars>(this, *FActions, FMainMenu->Find("Active logbook"), FNight);
  FillChartMenus();
  BindDistanceClear();
  // Every command ends with the states brought up to date: a command changes what others may do.
  auto On = [this](A Action, std::function<void()> Effect) {
    connect((*FActions)[Action], &QAction::triggered, this, [this, Effect = std::move(Effect)] {
      Effect();
      UpdateActions();
    });
  };
  // Read each time a command fires, not once here, so the instrument commands see the boat's state
  // at that moment.
  auto Communicating = [this] { return FEnv->Boat->GetCommunicationState() != 0; };
  TNavViewerControl* Main = FViewerMain->Viewer();
  // The panels, toolbars and full screen switch through the layout, first, so that the commands'
  // own effects below see the new state.
  FDocking->ConnectActions(*FActions);

  // File
  On(A::FileImport, [this] {
    // An import may add routes, waypoints and chart collections. Each list that shows them is
    // refreshed, then both views are redrawn.
    TFormImport::Execute(FEnv.get());
    FFrameNavRoute->UpdateRouteList();
    FEnv->DataChanged();
    FEnv->UpdateVisibleWaypoints();
    RefreshChartCollections();
    InvalidateViewers();
  });
  On(A::FileExport, [this] { TFormExport::Execute(FEnv.get()); });
  On(A::FileBackupCreate, [this] { RunBackupAction(*FEnv); });
  // A restore needs every user data file let go: the window stops what writes, closes with the
  // program's own shut-down, and the program restores before it opens the window again.
  On(A::FileBackupRestore, [this] {
    QString FileName;
    uint32_t Contents = 0;
    // A cancelled dialog leaves nothing stopped and nothing pending.
    if (!TFormBackup::Execute(true, FileName, Contents)) return;
    StopForRestore(*FEnv);
    // Contents is passed on as a signed 32-bit value. The places to restore to are taken from the
    // environment now, while it is still open.
    PendingRestore = TPendingRestore{FileName, int32_t(Contents), UserDataPlaces(*FEnv)};
    // If closing is refused, the pending restore is dropped, so a later close does not restore.
    if (!close()) PendingRestore.reset();
  });
  On(A::FilePrint, [this] { PrintChartView(*FViewerMain, *FPrintSettings); });
  On(A::FileExit, [this] { close(); });
  On(A::FilePropertiesLocale, [this] { ShowLocaleSettings(); });
  On(A::FilePropertiesShip, [this] { ShowShipSettings(); });
  On(A::FilePropertiesSimulator, [this] {
    TFormSettingsSimulator::Execute(*FEnv);
    FFrameSimulation->UpdateLabels();
  });

  // Charts
  On(A::ChartUpdate, [this] {
    // After the chart manager's update, both chart frames refill their collection lists and
    // redraw, since either may show an updated chart.
    FEnv->RunChartManagerUpdate();
    for (TFrameViewer* Frame : {FViewerMain, FViewerExtra1}) {
      Frame->FillChartCollectionList();
      Frame->Viewer()->Update();
    }
  });
  On(A::ChartManager, [this] { FViewerMain->ShowChartManager(); });
  On(A::ChartManagerMain, [this] { FViewerMain->ShowChartManager(); });

  // Instruments
  On(A::InstrumentsCommunication, [this, Communicating] {
    // A single toggle: while communicating it closes, with the stop question. Otherwise it opens,
    // and if opening fails it returns before the navigation panel is refreshed; On still refreshes
    // the commands.
    if (Communicating())
      FEnv->CloseCommunication(StopCommunicationQuestion(), true);
    else if (!FEnv->OpenCommunication(false))
      return;
    FFrameNavCurrent->RefreshStates();
  });
  On(A::InstrumentsSimulation, [this, Communicating] {
    // Like the communication command, but closing asks nothing and opening passes true. The
    // navigation panel is refreshed either way.
    if (Communicating())
      FEnv->CloseCommunication(QString(), true);
    else
      FEnv->OpenCommunication(true);
    FFrameNavCurrent->RefreshStates();
  });
  On(A::InstrumentsGPSDownload, [this] { TFormGPSDownload::Execute(FEnv.get()); });
  On(A::InstrumentsGPSUpload, [this] { TFormGPSUpload::Execute(FEnv.get()); });
  On(A::InstrumentsGPSProperties, [this] { ShowGPSSettings(false); });

  // Navigation
  On(A::NavigationDistance, [this] {
    // Edit mode 3 is the one this command toggles: from it, the command returns to mode 0; from
    // any other mode it starts distance measuring. The waypoint and route edit commands follow the
    // same pattern with modes 1 and 2.
    if (FEditMode == 3)
      SetEditMode(0);
    else
      BeginDistanceMode();
  });
  On(A::NavigationAnchorGuard, [this, Main] {
    // The new state is the opposite of what the main viewer shows. Turning the guard on also moves
    // the anchor to the boat, and that only happens when the boat has a position.
    const bool Show = !Main->GetShowAnchorGuard();
    SetAnchorGuard(Show);
    if (Show) SetAnchorAtBoat();
  });
  On(A::NavigationGRIBManager, [this] { ShowGRIBManager(); });

  // Waypoints
  On(A::WaypointEdit, [this] {
    if (FEditMode == 1)
      SetEditMode(0);
    else
      BeginWaypointEdit();
  });
  On(A::WaypointTypeManager, [this] {
    TFormWaypointTypeManager::Execute(FEnv->UserDatabase);
    FEnv->DataChanged();
    FFrameWaypoints->ValidateNewType();
    InvalidateViewers();
  });
  On(A::WaypointGroupManager, [this] {
    // The group manager edits the environment's visible group set directly. That set is saved, and
    // the visible waypoints are recomputed from it before the views redraw.
    TFormWaypointGroupManager::Execute(FEnv->UserDatabase, FEnv->VisibleGroups.get());
    FEnv->SaveVisibility();
    FEnv->DataChanged();
    FEnv->UpdateVisibleWaypoints();
    FFrameWaypoints->FillGroupCombo();
    InvalidateViewers();
  });
  On(A::WaypointManager, [this] {
    IWaypoint* Waypoint = nullptr;
    uint8_t Action = 0;
    // The dialog reports back the waypoint and an action code. While it is open, the callback runs
    // the waypoint frame's OnSelect, if one is set.
    TFormWaypointManager::Execute(
        FEnv.get(), Waypoint,
        [this] {
          if (FFrameWaypoints->OnSelect) FFrameWaypoints->OnSelect();
        },
        Action);
    FEnv->DataChanged();
    FEnv->UpdateVisibleWaypoints();
    InvalidateViewers();
    // Applied after the data refresh, so that making hidden groups visible starts from the current
    // waypoint data.
    WaypointManagerChosen(Waypoint, Action);
  });

  // Routes
  On(A::RouteEdit, [this] {
    // Opens route editing with true as the last argument; the New route command below passes
    // false.
    if (FEditMode == 2)
      SetEditMode(0);
    else
      BeginRouteEdit(nullptr, nullptr, true);
  });
  On(A::RouteNew, [this] { BeginRouteEdit(nullptr, nullptr, false); });
  On(A::RouteStop, [this] { FEnv->StopRoute(); });
  On(A::RouteOverview, [this] { TFormRouteInfo::Execute(FEnv->GetActiveRoute(), FEnv.get()); });
  On(A::RouteManager, [this] {
    TRouteManagerResult Result;
    // UpdateActions runs before the result is applied, so route commands that the manager's
    // changes enabled or disabled are current first. On refreshes them again afterwards.
    TFormRouteManager::Execute(FEnv.get(), Result);
    FEnv->DataChanged();
    UpdateActions();
    RouteManagerChosen(Result);
  });
  On(A::RouteSettings, [this] { TFormRouteSettingsGeneral::Execute(*FEnv); });

  // Tracks
  On(A::TrackManager, [this, Main] {
    INavTrack* Track = nullptr;
    // A track chosen in the dialog is shown on the main view only. The track panel takes the
    // visible track list whether or not a track was chosen.
    TFormTrackManager::Execute(FEnv.get(), Track);
    if (Track) Main->ShowTrack(Track);
    FFrameTrackInfo->SetTrack(FEnv->VisibleTracks.get());
    FEnv->SaveVisibility();
    InvalidateViewers();
  });
  On(A::TrackReplay, [this, Main] {
    // The new state is the opposite of the main viewer's. Both views and the replay panel are set
    // to it, so they never disagree.
    const bool Replay = !Main->GetTrackReplay();
    for (TFrameViewer* Frame : {FViewerMain, FViewerExtra1}) Frame->Viewer()->SetTrackReplay(Replay);
    FDockablePanelTrackReplay->setVisible(Replay);
    InvalidateViewers();
  });
  On(A::TrackSettings, [this] { TFormTrackSettings::Execute(*FEnv); });

  // Logbook
  On(A::LogbookNew, [this] { NewLogbook(); });
  On(A::LogbookActiveEntry, [this] { NewLogbookEntry(); });
  // Starts logging in the open logbook without asking; stopping asks first.
  On(A::LogbookActiveStart, [this] { FEnv->StartLogbook(true); });
  On(A::LogbookActiveStop, [this] {
    if (MessageDlg(LangStr(TextStopLogging), mtConfirmation, {mbYes, mbNo}, 0) == mrYes) FEnv->StopLogbook(true);
  });
  On(A::LogbookActiveView, [this] {
    if (INavLogbook* Logbook = FEnv->Boat->GetLogbook()) TFormLogbookViewer::Execute(Logbook, FEnv.get());
    // The logbook status is refreshed even when no logbook was open to view.
    UpdateStatusPanel(NavStatusLogbook);
  });
  On(A::LogbookActiveProperties, [this] {
    INavLogbook* Logbook = FEnv->Boat->GetLogbook();
    if (!Logbook) return;
    // The editor changes the logbook object in memory; the save after it writes those changes to
    // the file.
    TFormLogbookEditor::Execute(Logbook, FEnv->SpeedUnit);
    SaveLogbook(Logbook);
    UpdateStatusPanel(NavStatusLogbook);
  });
  On(A::LogbookActiveClose, [this] {
    if (MessageDlg(LangStr(TextCloseLogbook), mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
    // Closing lets go of the logbook object: what is not in its file yet is written first.
    SaveLogbook(FEnv->Boat->GetLogbook());
    FEnv->CloseLogbook();
  });
  On(A::LogbookActiveShow, [this, Main] {
    // Toggled from the main viewer's state and applied to both views. It is also written to the
    // settings, so the choice lasts across runs.
    const bool Show = !Main->GetShowActiveLogbook();
    for (TFrameViewer* Frame : {FViewerMain, FViewerExtra1}) Frame->Viewer()->SetShowActiveLogbook(Show);
    WriteShowActiveLogbook(Show);
    InvalidateViewers();
  });
  On(A::LogbookManager, [this] {
    QString FileName;
    // The manager reports the file name chosen there. An empty name leaves the open logbook as it
    // is.
    TFormLogbookManager::Execute(FEnv.get(), FEnv->Boat->GetLogbook(), FileName);
    LogbookManagerChosen(FileName);
  });

  // View
  On(A::ViewWaypoints, [this] { FViewerMain->SetWaypointFlags((FViewerMain->GetWaypointFlags() ^ 1) | 2); });
  On(A::ViewNightScreen, [this] { FEnv->NightScreenExecute(); });
  On(A::ViewNightScreenDarker, [this] { FEnv->NightScreenDarkerExecute(); });
  On(A::ViewNightScreenLighter, [this] { FEnv->NightScreenLighterExecute(); });
  // The docking switched the time control; the views follow its clock.
  On(A::ViewToolbarTime, [this] {
    // SyncTime brings the views' time in line with the time control, which the docking has just
    // shown or hidden.
    SyncTime();
    InvalidateViewers();
  });
  On(A::ViewProperties, [this] {
    TFormSettingsView::Execute(*FEnv, *FViewerMain, nullptr, nullptr);
    InvalidateViewers();
  });
  // Flips only bit 0 of the main view's GRIB flags; the other bits stay.
  On(A::ViewMainGRIB, [this] { FViewerMain->SetGRIBFlags(FViewerMain->GetGRIBFlags() ^ 1); });
  On(A::ViewMainTide, [this] {
    uint32_t F = FViewerMain->GetTideFlags();
    // The toggle is unchecked while tides show without a layer: then it turns the layers on.
    if (!(F & 1) || (F & 0x0A))
      F ^= 1;
    else
      F |= 0x0A;
    FViewerMain->SetTideFlags(F);
  });
  // Toggled from the environment's current sound setting.
  On(A::Sound, [this] { FEnv->SetSoundEnabled(!FEnv->SoundEnabled); });

  // Help
  On(A::HelpContents, [] { HTMLHelper().ShowContext(HelpContextContents); });
  On(A::HelpKeyboard, [] { TFormHelpKeyboard::Execute(KeyboardHelpFile()); });
  On(A::HelpUpdate, [this] {
    if (!TFormCheckUpdates::Execute()) return;
    // The flag is set before close() so that the close handling can see the window is closing for
    // an update.
    ClosingForUpdate = true;
    close();
  });
  On(A::HelpLinkHomepage, [this] { FEnv->HelpLinkHomepageExecute(); });
  On(A::HelpLinkShop, [this] { FEnv->HelpLinkShopExecute(); });
  On(A::HelpLinkForum, [this] { FEnv->HelpLinkForumExecute(); });
  On(A::HelpAbout, [] { ShowAboutDialog(); });

  // All three route edit tools go through RouteEditToggle with their own bit.
  On(A::RouteEditAdd, [this] { RouteEditToggle(NavRouteEditAdd); });
  On(A::RouteEditMove, [this] { RouteEditToggle(NavRouteEditMove); });
  On(A::RouteEditDelete, [this] { RouteEditToggle(NavRouteEditDelete); });
}

// ---- Composite commands ----

void TFormHarvex4Main::SetAnchorAtBoat() {
  TGeoPoint Position;
  // Without a valid boat position, no anchor is moved and nothing is stored.
  if (!FEnv->Boat->GetPosition(Position)) return;
  Trace("SetAnchorAtBoat");
  // The same position goes to both views, the anchor guard panel and the settings, so all of them
  // show one anchor.
  for (TFrameViewer* Frame : {FViewerMain, FViewerExtra1}) Frame->Viewer()->SetAnchorPosition(Position);
  FFrameAnchorGuard->AnchorPosition = Position;
  WriteAnchorGuardPos(Position);
}

// Sets the guard on both views, its panel and the settings together. It then refreshes the
// commands itself, so their checked state follows even when this is called outside a command.
void TFormHarvex4Main::SetAnchorGuard(bool Shown) {
  for (TFrameViewer* Frame : {FViewerMain, FViewerExtra1}) Frame->Viewer()->SetShowAnchorGuard(Shown);
  FFrameAnchorGuard->SetActive(Shown);
  FDockablePanelAnchorGuard->setVisible(Shown);
  WriteAnchorGuardOpen(Shown);
  UpdateActions();
}

void TFormHarvex4Main::ShowLocaleSettings() {
  // A cancelled dialog changes nothing; after a confirmed one, each panel and view that shows
  // units, positions or texts is refreshed.
  if (!TFormSettingsLocale::Execute(*FEnv)) return;
  Trace("LocaleChanged");
  FFrameAnchorGuard->UpdateUnits();
  FFrameNavCurrent->UpdateUnits();
  FFrameNavRoute->UpdateUnits();
  FFrameProximityAlarm->UpdateUnits();
  FFrameRoutes->Rebuild();
  FFrameSimulation->ApplySettings();
  FFrameTrackInfo->UpdateUnits();
  FViewerMain->ApplyUnits();
  FViewerExtra1->ApplyUnits();
  FFrameWaypoints->ApplyPositionFormat();
  SetLanguageTexts();
  UpdateActions();
  // The open logbook takes the GPS clock's current UTC offset, so its entries use the offset now
  // in force.
  if (INavLogbook* Logbook = FEnv->Boat->GetLogbook()) Logbook->SetUTCOffset(NavMsgGetGPSClock()->GetUTCOffset());
  InvalidateViewers();
}

void TFormHarvex4Main::ShowShipSettings() {
  // After a confirmed dialog, the vessel outline on both views and the route planner's standard
  // speed take the new ship values, and the route list is rebuilt.
  if (!TFormSettingsShip::Execute(*FEnv)) return;
  Trace("ShipChanged");
  for (TFrameViewer* Frame : {FViewerMain, FViewerExtra1})
    Frame->Viewer()->SetOwnVesselDimensions(FEnv->OwnVesselDimensionA, FEnv->OwnVesselDimensionB,
                                            FEnv->OwnVesselDimensionC, FEnv->OwnVesselDimensionD);
  FEnv->RoutePlannerManager->SetStandardSpeed(FEnv->StandardSpeed);
  FFrameRoutes->FillList(nullptr);
  FFrameRoutes->RepaintGrid();
  InvalidateViewers();
}

void TFormHarvex4Main::ShowGPSSettings(bool AutoDetect) {
  // The GPS dialog talks to the devices itself: the boat's own dialog state waits meanwhile.
  const int32_t State = FEnv->Boat->GetDialogState();
  FEnv->Boat->SetDialogState(0);
  // The dialog gets the communication command itself, along with the device manager and the boat's
  // GPS.
  TFormSettingsGPS::Execute((*FActions)[A::InstrumentsCommunication], FEnv->DeviceManager.get(), AutoDetect,
                            FEnv->Boat->GetGPS());
  FEnv->Boat->SetDialogState(State);
  FFrameNavCurrent->RefreshStates();
  UpdateActions();
}

void TFormHarvex4Main::GRIBFilesChanged() {
  // Passed to the GRIB manager as its callback, so both views reload GRIB data while the dialog is
  // still open.
  for (TFrameViewer* Frame : {FViewerMain, FViewerExtra1}) Frame->Viewer()->UpdateGRIB();
}

void TFormHarvex4Main::ShowGRIBManager() {
  TFormGRIBManager::Execute(FEnv.get(), FViewerMain->Viewer()->GetCalibration(), [this] { GRIBFilesChanged(); });
  // After the dialog, the GRIB list is refreshed once more for whatever the dialog left behind.
  GRIBListChanged();
}

void TFormHarvex4Main::NewLogbook() {
  IGPSClock* Clock = NavMsgGetGPSClock();
  IKvError* Error = nullptr;
  // The new logbook is created in the logbook folder with the GPS clock's UTC offset and time. A
  // creation error is raised before the viewer opens.
  TKvPtr<INavLogbook> Logbook = CreateNavLogbook(FEnv->LogbookFolder, Clock->GetUTCOffset(), Error, Clock->GetTime());
  RaiseKvError(Error);
  Trace("NewLogbook");
  // The new logbook is shown before the question, so its first contents can be edited first.
  TFormLogbookViewer::Execute(Logbook.get(), FEnv.get());
  if (MessageDlg(LangStr(TextOpenNewLogbook), mtConfirmation, {mbYes, mbNo}, 0) == mrYes) {
    // Logging stops before the switch, so that nothing is written into the logbook being let go
    // of.
    FEnv->StopLogbook(true);
    // The environment owns the open logbook: it takes the new one over from its file, which
    // holds everything the viewer changed. The logbook it lets go of is written first.
    SaveLogbook(Logbook.get());
    SaveLogbook(FEnv->Boat->GetLogbook());
    const QString FileName = GetNavLogbookFileName(Logbook.get());
    // The local object is released before the environment opens the same file.
    Logbook.reset();
    QString OpenError;
    FEnv->OpenLogbook(FileName, OpenError);
    // Logging starts only when the file opened without an error message; otherwise the error is
    // shown after the fixed text.
    if (OpenError.isEmpty())
      FEnv->StartLogbook(true);
    else
      MessageDlg(LangStr(TextOpenLogbookFailed) + TwoLineBreaks() + OpenError, mtError, {mbOK}, 0);
  }
  // No: the logbook object goes, its file stays for the logbook manager.
  UpdateActions();
}

void TFormHarvex4Main::NewLogbookEntry() {
  INavLogbook* Logbook = FEnv->Boat->GetLogbook();
  if (!Logbook) return;
  TNavLogData Data;
  // The entry is prefilled with the boat's current log data and a manual kind.
  FEnv->Boat->GetLogData(Data);
  INavLogbookEntry* Entry =
      AddLogbookEntry(Logbook, LangStr(TextNewLogbookEntry), QString(), NavLogbookKindManual, &Data, false, false);
  // The entry is added before the editor opens, so a cancel has to delete it again.
  if (TFormLogbookEntryEditor::Execute(Entry, FEnv.get()) == mrCancel) {
    Logbook->DeleteEntry(Entry, true);
    return;
  }
  // A written entry is kept at once: the program may end before the logbook is saved otherwise.
  SaveLogbook(Logbook);
  UpdateStatusPanel(NavStatusLogbook);
}

void TFormHarvex4Main::LogbookManagerChosen(const QString& FileName) {
  // Nothing is switched for an empty name or for the file that is already open. The logbook status
  // is still refreshed.
  INavLogbook* Open = FEnv->Boat->GetLogbook();
  if (!FileName.isEmpty() && (!Open || FileName != GetNavLogbookFileName(Open))) {
    Trace("OpenChosenLogbook");
    FEnv->StopLogbook(true);
    // The logbook that is let go of keeps everything written into it.
    SaveLogbook(Open);
    QString Error;
    FEnv->OpenLogbook(FileName, Error);
    if (Error.isEmpty()) {
      // The commands are refreshed before the question, so the menus already show the newly opened
      // logbook while it is asked.
      UpdateActions();
      if (MessageDlg(LangStr(TextStartLoggingOpened), mtConfirmation, {mbYes, mbNo}, 0) == mrYes)
        FEnv->StartLogbook(true);
    } else {
      MessageDlg(LangStr(TextOpenLogbookFailed) + TwoLineBreaks() + Error, mtError, {mbOK}, 0);
    }
  }
  UpdateStatusPanel(NavStatusLogbook);
}

void TFormHarvex4Main::RouteManagerChosen(const TRouteManagerResult& Result) {
  // The result is applied to the environment and the main viewer. When the result leads to editing
  // a route, that route is opened with BeginRouteEdit.
  ApplyRouteManagerResult(Result, *FEnv, *FViewerMain->Viewer(),
                          [this](INavRoute* R) { BeginRouteEdit(R, nullptr, false); });
  InvalidateViewers();
}

void TFormHarvex4Main::WaypointManagerChosen(IWaypoint* Waypoint, uint8_t Action) {
  // With no waypoint or action 0, the dialog's choice is not applied; only the edit mode sync at
  // the end runs.
  if (Waypoint && Action != 0) {
    // Visibility is checked for the main view's own bit, so a waypoint shown only in the other
    // view still counts as hidden.
    const uint16_t Mask = FViewerMain->ViewerBit();
    if (!Waypoint->IsVisible(Mask)) {
      TKvPtr<IWaypointGroupList> Hidden(WaypointGroupListCreate(0));
      Waypoint->GetHiddenGroups(Hidden.get(), Mask);
      // One hidden group is made visible after a notice. Several groups need the group dialog's
      // consent. Refusing returns before the choice is applied and before the edit mode sync.
      if (Hidden->GetCount() == 1) {
        MessageDlg(LangStr(TextWaypointGroupHidden) + TwoLineBreaks() + LangStr(TextWaypointGroupMadeVisible),
                   mtInformation, {mbOK}, 0);
      } else if (Hidden->GetCount() > 1 && !TFormMsgGroupVisible::Execute(Hidden.get())) {
        return;
      }
      // Every hidden group from the list is added to the visible set, starting from the last. The
      // visible waypoints and views are then refreshed once.
      for (int32_t I = Hidden->GetCount() - 1; I >= 0; --I) FEnv->VisibleGroups->Add(Hidden->GetItem(I));
      FEnv->UpdateVisibleWaypoints();
      InvalidateViewers();
    }
    // Action 1 centres the view on the waypoint and action 2 goes to it; any other value only
    // makes it visible.
    if (Action == 1)
      WaypointsCentre(Waypoint);
    else if (Action == 2)
      FEnv->GoToWaypoint(Waypoint);
  }
  // In edit mode 1, the waypoint panel follows the main viewer's selection, which the dialog's
  // choice may have changed.
  if (FEditMode == 1) FFrameWaypoints->SetCurrentWaypoint(FViewerMain->Viewer()->GetSelectedWaypoint());
}

void TFormHarvex4Main::WaypointsCentre(IWaypoint* Waypoint) {
  if (!Waypoint) return;
  // Places the waypoint's latitude and longitude at the view's centre pixel, which centres it
  // without changing the scale.
  FViewerMain->Viewer()->SetPositionAtPixel({Waypoint->GetLatitude(), Waypoint->GetLongitude()},
                                            *FViewerMain->Viewer()->GetViewCenterPixel());
  InvalidateViewers();
}
