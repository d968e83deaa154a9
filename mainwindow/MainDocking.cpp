#include "MainDocking.h"

#include "DockablePanel.h"
#include "FraViewer.h"
#include "FrmHarvex4Main.h"
#include "KvNavViewerControl.h"
#include "KvRegDesktop.h"
#include "MainActions.h"
#include "DesktopSettings.h"

#include <core/LanguageStrings.h>
#include <navigation/FraTimeControl.h>

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

using P = TDockPanel;
constexpr int Own = DockablePanelOwn;

// In the order of TDockPanel.
const TDockPanelInfo Infos[DockPanelCount] = {
    {"DockablePanelAISTargetInfo", "Desktop\\ToolWindowAISTargetInfo", 2355, 2355, Own, Own, 300, 0, 300, 0, 300, 0},
    {"DockablePanelAISTargetList", "Desktop\\ToolWindowAISTargetList", 2355, 2355, 0, 100, 225, 300, 0, 0, 300, 0},
    {"DockablePanelAnchorGuard", "Desktop\\FloatWindowAnchorGuard", 1168, 1168, 95, 95, 325, 110, 0, 0, 325, 650},
    {"DockablePanelVaduAlmanac", "Desktop\\ToolWindowVaduAlmanac", 2355, 2355, 0, 150, 300, 250, 0, 0, 300, 0},
    {"DockablePanelChartInfo", "Desktop\\ToolWindowChartInfo", 2355, 2355, 0, 150, 300, 250, 0, 0, 300, 0},
    {"DockablePanelChartLegend", "Desktop\\ToolWindowChartLegend", 2355, 2355, 0, 150, 300, 250, 0, 0, 300, 0},
    {"DockablePanelChartStatus", "Desktop\\ToolWindowChartStatus", 2355, 2355, 17, 17, 650, 17, 0, 0, 0, 0},
    {"DockablePanelDepthViewer", "Desktop\\ToolWindowDepthViewer", 2419, 2419, 0, 325, 225, 325, 0, 0, 225, 0},
    {"DockablePanelGRIB", "Desktop\\ToolWindowGRIBControl", 2419, 2355, 0, 325, 370, 300, 0, 0, 370, 0},
    {"DockablePanelHTML", "Desktop\\FloatWindowHTML", 144, 144, 0, 200, 500, 300, 0, 0, 300, 0},
    {"DockablePanelNavInfoCurrent", "Desktop\\FloatWindowNavCurrent", 2355, 6451, Own, Own, 325, 0, 325, 0, 325, 0},
    {"DockablePanelNavInfoRoute", "Desktop\\FloatWindowNavRoute", 2355, 2355, Own, Own, 300, 0, 300, 0, 300, 0},
    {"DockablePanelNMEA", "Desktop\\FloatWindowNMEA", 144, 144, 0, 0, 0, 0, 0, 0, 400, 0},
    {"DockablePanelPolarDiagram", "Desktop\\ToolWindowPolarDiagram", 2419, 2355, 0, 325, 500, 300, 0, 0, 310, 0},
    {"DockablePanelProximityAlarm", "Desktop\\FloatWindowProximityAlarm", 400, 400, 0, 110, 325, 110, 0, 0, 325, 650},
    {"DockablePanelRoute", "Desktop\\ToolWindowRoutes", 2419, 6451, 0, 185, 225, 300, 0, 0, 415, 0},
    {"DockablePanelSimulation", "Desktop\\FloatWindowSimulation", 1168, 1168, 150, 150, 325, 145, 0, 0, 325, 650},
    {"DockablePanelTides", "Desktop\\ToolWindowTides", 2419, 2355, 0, 325, 325, 300, 0, 0, 300, 0},
    {"DockablePanelTrackReplay", "Desktop\\FloatWindowTrackInfo", 2448, 2448, 0, 190, 450, 190, 0, 0, 450, 0},
    {"DockablePanelViewerExtra1", "Desktop\\ToolWindowViewerExtra1", 2355, 6451, 0, 150, 300, 250, 0, 0, 300, 0},
    {"DockablePanelViewerExtra2", "Desktop\\ToolWindowViewerExtra2", 2355, 2355, 0, 150, 300, 250, 0, 0, 300, 0},
    {"DockablePanelWaypoints", "Desktop\\FloatWindowWaypoints", 144, 144, 340, 340, 386, 320, 0, 0, 386, 386},
};

// Brings the layouts below Widget up to date at once, the innermost first, so that its minimum
// size says what its content needs now: each level otherwise learns a change of its children's
// texts only at a later turn of the event loop, one level a turn.
void ActivateLayouts(QWidget* Widget) {
  for (QObject* Child : Widget->children())
    if (auto* W = qobject_cast<QWidget*>(Child); W && !W->isWindow() && !W->isHidden()) ActivateLayouts(W);
  if (QLayout* L = Widget->layout()) L->activate();
}

// Where each panel docks before any layout is restored.
constexpr Qt::DockWidgetArea FirstArea[DockPanelCount] = {
    Qt::RightDockWidgetArea, Qt::RightDockWidgetArea, Qt::RightDockWidgetArea, Qt::RightDockWidgetArea,
    Qt::RightDockWidgetArea, Qt::RightDockWidgetArea, Qt::TopDockWidgetArea,   Qt::RightDockWidgetArea,
    Qt::RightDockWidgetArea, Qt::RightDockWidgetArea, Qt::LeftDockWidgetArea,  Qt::LeftDockWidgetArea,
    Qt::BottomDockWidgetArea, Qt::RightDockWidgetArea, Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea,
    Qt::RightDockWidgetArea, Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea, Qt::RightDockWidgetArea,
    Qt::RightDockWidgetArea, Qt::LeftDockWidgetArea};

const TLanguageStrings Captions[DockPanelCount] = {
    {"AIS target information", "AIS-doelinformatie", "AIS-Zielinformation", "Informations sur la cible AIS",
     "Información del objetivo AIS", "Informazioni bersaglio AIS", "AIS-målinformation", "AIS-målinformation"},
    {"AIS targets", "AIS-doelenlijst", "AIS-Zielliste", "Liste des cibles AIS", "Lista de objetivos AIS",
     "Elenco bersagli AIS", "AIS-målliste", "AIS-mållista"},
    {"Anchor watch", "Ankerwacht", "Ankerwache", "Surveillance de mouillage", "Vigilancia de fondeo",
     "Guardia all'ancora", "Ankervagt", "Ankarvakt"},
    {"Marina facilities", "Havenfaciliteiten", "Hafeneinrichtungen", "Équipements portuaires",
     "Servicios del puerto", "Servizi del porto", "Havnefaciliteter", "Hamnfaciliteter"},
    {"Chart information", "Kaartinformatie", "Karteninformation", "Informations sur la carte",
     "Información de la carta", "Informazioni carta", "Kortinformation", "Sjökortsinformation"},
    {"Legend", "Legenda", "Legende", "Légende", "Leyenda", "Legenda", "Signaturforklaring", "Teckenförklaring"},
    {"Chart status", "Kaartstatus", "Kartenstatus", "État de la carte", "Estado de la carta", "Stato carta",
     "Kortstatus", "Sjökortsstatus"},
    {"Depth viewer", "Dieptevenster", "Tiefenanzeige", "Visualiseur de profondeur", "Visor de profundidad",
     "Visualizzatore profondità", "Dybdevisning", "Djupvy"},
    {"GRIB meteogram", "GRIB-meteogram", "GRIB-Meteogramm", "Météogramme GRIB", "Meteograma GRIB",
     "Meteogramma GRIB", "GRIB-meteogram", "GRIB-meteogram"},
    {"Additional information", "Aanvullende informatie", "Zusätzliche Informationen", "Informations complémentaires",
     "Información adicional", "Informazioni aggiuntive", "Yderligere oplysninger", "Ytterligare information"},
    {"Navigation info", "Navigatie-info", "Navigationsinfo", "Infos de navigation", "Información de navegación",
     "Info navigazione", "Navigationsinfo", "Navigationsinfo"},
    {"Route info", "Route-info", "Routeninfo", "Infos sur la route", "Información de la ruta", "Info rotta",
     "Ruteinfo", "Ruttinfo"},
    {"NMEA monitor", "NMEA-monitor", "NMEA-Monitor", "Moniteur NMEA", "Monitor NMEA", "Monitor NMEA",
     "NMEA-monitor", "NMEA-monitor"},
    {"Polar diagram", "Polairdiagram", "Polardiagramm", "Diagramme polaire", "Diagrama polar", "Diagramma polare",
     "Polardiagram", "Polardiagram"},
    {"Proximity Alarm", "Nabijheidsalarm", "Näherungsalarm", "Alarme de proximité", "Alarma de proximidad",
     "Allarme di prossimità", "Nærhedsalarm", "Närhetslarm"},
    {"Edit route", "Route bewerken", "Route bearbeiten", "Modifier la route", "Editar ruta", "Modifica rotta", "Rediger rute", "Redigera rutt"},
    {"Simulation", "Simulatie", "Simulation", "Simulation", "Simulación", "Simulazione", "Simulering",
     "Simulering"},
    {"Tide plotter", "Getijdenplotter", "Gezeitenplotter", "Traceur de marées", "Trazador de mareas", "Plotter maree", "Tidevandsplotter", "Tidvattenplotter"},
    {"Track replay", "Track afspelen", "Trackwiedergabe", "Relecture de trace", "Reproducir track",
     "Riproduci traccia", "Afspil spor", "Spela upp spår"},
    {"Additional chart viewer", "Extra kaartvenster", "Zusätzliche Kartenansicht", "Vue de carte supplémentaire",
     "Visor de cartas adicional", "Vista carta aggiuntiva", "Ekstra kortvisning", "Extra kortvy"},
    {"Additional chart viewer 2", "Extra kaartvenster 2", "Zusätzliche Kartenansicht 2",
     "Vue de carte supplémentaire 2", "Visor de cartas adicional 2", "Vista carta aggiuntiva 2",
     "Ekstra kortvisning 2", "Extra kortvy 2"},
    {"Edit waypoints", "Waypoints bewerken", "Wegpunkte bearbeiten", "Modifier les waypoints", "Editar waypoints", "Modifica waypoint", "Rediger waypoints", "Redigera waypoints"},
};

// The panels that hold no frame of their own, and what they would show.
struct TPlaceholder {
  TDockPanel Panel;
  TLanguageStrings Text;
};
const TPlaceholder Placeholders[] = {
    {P::AISTargetInfo,
     {"Shows the details of the AIS target chosen on the chart.",
      "Toont de gegevens van het AIS-doel dat op de kaart is gekozen.",
      "Zeigt die Angaben des auf der Karte gewählten AIS-Ziels.",
      "Affiche les détails de la cible AIS choisie sur la carte.",
      "Muestra los datos del objetivo AIS elegido en la carta.",
      "Mostra i dati del bersaglio AIS scelto sulla carta.",
      "Viser oplysningerne om det AIS-mål, der er valgt på kortet.",
      "Visar uppgifterna om AIS-målet som valts på sjökortet."}},
    {P::AISTargetList,
     {"Lists the AIS targets that are received.", "Toont de AIS-doelen die worden ontvangen.",
      "Listet die empfangenen AIS-Ziele auf.", "Liste les cibles AIS reçues.",
      "Muestra los objetivos AIS recibidos.", "Elenca i bersagli AIS ricevuti.",
      "Viser de AIS-mål, der modtages.", "Listar de AIS-mål som tas emot."}},
    {P::DepthViewer,
     {"Shows the depth below the boat over time.", "Toont de diepte onder de boot in de tijd.",
      "Zeigt die Tiefe unter dem Boot im Zeitverlauf.", "Affiche la profondeur sous le bateau au fil du temps.",
      "Muestra la profundidad bajo el barco a lo largo del tiempo.",
      "Mostra la profondità sotto la barca nel tempo.", "Viser dybden under båden over tid.",
      "Visar djupet under båten över tid."}},
    {P::PolarDiagram,
     {"Shows the boat's speed for each wind angle.", "Toont de snelheid van de boot per windhoek.",
      "Zeigt die Bootsgeschwindigkeit für jeden Windwinkel.",
      "Affiche la vitesse du bateau pour chaque angle de vent.",
      "Muestra la velocidad del barco para cada ángulo de viento.",
      "Mostra la velocità della barca per ogni angolo del vento.", "Viser bådens fart for hver vindvinkel.",
      "Visar båtens fart för varje vindvinkel."}},
    {P::Tides,
     {"Shows the tide heights of the nearest tide station.", "Toont de getijhoogten van het dichtstbijzijnde getijstation.",
      "Zeigt die Gezeitenhöhen der nächsten Gezeitenstation.",
      "Affiche les hauteurs de marée de la station la plus proche.",
      "Muestra las alturas de marea de la estación más cercana.",
      "Mostra le altezze di marea della stazione più vicina.", "Viser tidevandshøjderne for den nærmeste station.",
      "Visar tidvattenhöjderna för närmaste station."}},
    {P::ViewerExtra2,
     {"A second additional chart view.", "Een tweede extra kaartvenster.", "Eine zweite zusätzliche Kartenansicht.",
      "Une deuxième vue de carte supplémentaire.", "Un segundo visor de cartas adicional.",
      "Una seconda vista carta aggiuntiva.", "En anden ekstra kortvisning.", "En andra extra kortvy."}},
};

const TLanguageStrings TextMainToolbar = {"Main toolbar", "Hoofdwerkbalk", "Hauptsymbolleiste",
                                          "Barre d'outils principale", "Barra de herramientas principal",
                                          "Barra strumenti principale", "Hovedværktøjslinje", "Huvudverktygsfält"};
const TLanguageStrings TextRouteToolbar = {"Route editing", "Route bewerken", "Routenbearbeitung",
                                           "Modification de route", "Edición de ruta", "Modifica rotta",
                                           "Redigering af rute", "Ruttredigering"};
const TLanguageStrings TextTimeToolbar = {"Time control toolbar", "Tijdbesturingswerkbalk", "Zeitsteuerungsleiste",
                                          "Barre de contrôle du temps", "Barra de control de tiempo",
                                          "Barra controllo tempo", "Tidsstyringslinje", "Tidsstyrningsfält"};

const QString WindowKey = QStringLiteral("Window");
const QString ToolbarMainKey = QStringLiteral("Desktop\\ToolbarMain");
const QString ToolbarRouteKey = QStringLiteral("Desktop\\ToolbarRoute");
const QString ToolbarTimeKey = QStringLiteral("Desktop\\ToolbarTime");
constexpr uint32_t ToolbarLoadMask = 6451, ToolbarSaveMask = 2355, ToolbarRouteMask = 307;
constexpr uint32_t WindowLoadMask = 0x4C000, WindowBoundsMask = 0xC000, WindowStateMask = 0x40000;

// A panel whose stored layout is always floating may dock nowhere.
bool FloatsOnly(const TDockPanelInfo& Info) {
  return !(Info.LoadMask & DesktopFloating) && (Info.LoadMask & DesktopFloatingForced);
}

// The panels whose visibility follows a wanted flag of the window.
bool HasFlag(TDockPanel Which) {
  switch (Which) {
    case P::AISTargetInfo: case P::AISTargetList: case P::VaduAlmanac: case P::ChartInfo: case P::ChartLegend:
    case P::ChartStatus: case P::GRIB: case P::NavInfoCurrent: case P::NavInfoRoute: case P::NMEA: case P::Route:
    case P::ViewerExtra1:
      return true;
    default:
      return false;
  }
}

QRect WorkArea() {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  return Screen ? Screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

const TDockPanelInfo& DockPanelInfo(TDockPanel Panel) { return Infos[size_t(Panel)]; }

TMainDocking::TMainDocking(TFormHarvex4Main& Main) : QObject(&Main), FMain(Main) {
  // Qt's own menu of docks and toolbars would show and hide them behind the window's flags.
  FMain.setContextMenuPolicy(Qt::NoContextMenu);
  // Panels share a dock side by stacking; tabs would hide one panel behind another.
  FMain.setDockOptions(QMainWindow::AnimatedDocks);
  FSizeMove = new QTimer(this);
  FSizeMove->setSingleShot(true);
  FSizeMove->setInterval(TDockablePanel::SettleTime);
  connect(FSizeMove, &QTimer::timeout, this, &TMainDocking::WMExitSizeMove);
  FMain.installEventFilter(this);
  WatchScreens();
}

TMainDocking::~TMainDocking() = default;

TDockablePanel* TMainDocking::NewPanel(TDockPanel Which) {
  const TDockPanelInfo& Info = Infos[size_t(Which)];
  auto* Panel = new TDockablePanel(QString::fromLatin1(Info.Name), &FMain);
  Panel->setWindowTitle(LangStr(Captions[size_t(Which)]));
  FMain.addDockWidget(FirstArea[size_t(Which)], Panel);
  Panel->hide();
  if (FloatsOnly(Info)) {
    Panel->setAllowedAreas(Qt::NoDockWidgetArea);
    Panel->setFloating(true);
  }
  Panel->OnLayoutChanged = [this](TDockablePanel* Sender) {
    if (Sender == FPanels[size_t(P::Route)]) LimitRoutePanelHeight(FMain.dockWidgetArea(Sender));
    DockablePanelWriteReg(Sender);
  };
  Panel->OnClose = [this](TDockablePanel* Sender) { PanelClosed(Sender); };
  Panel->OnPlaceFloating = [this](TDockablePanel* Sender) { PlaceFloating(Sender); };
  return Panel;
}

TDockablePanel* TMainDocking::Panel(TDockPanel Which) {
  TDockablePanel*& Panel = FPanels[size_t(Which)];
  if (!Panel) Panel = NewPanel(Which);
  return Panel;
}

TDockablePanel* TMainDocking::Panel(QStringView Name) {
  for (int I = 0; I < DockPanelCount; ++I)
    if (Name == QLatin1String(Infos[I].Name)) return Panel(TDockPanel(I));
  return nullptr;
}

TDockablePanel* TMainDocking::ToolWindowTime() {
  if (!FToolWindowTime) {
    FToolWindowTime = new TDockablePanel(QStringLiteral("ToolWindowTime"), &FMain);
    FToolWindowTime->setWindowTitle(LangStr(TextTimeToolbar));
    FMain.addDockWidget(Qt::TopDockWidgetArea, FToolWindowTime);
    FToolWindowTime->hide();
    FToolWindowTime->OnLayoutChanged = [this](TDockablePanel* Sender) {
      if (FLoaded && !FClosing) KvRegDesktop::SaveToolWindow(*Sender, ToolbarTimeKey, ToolbarSaveMask);
    };
    FToolWindowTime->OnClose = [this](TDockablePanel*) {
      if (!FClosing) SetTimeToolbarShown(false);
    };
  }
  return FToolWindowTime;
}

QToolBar* TMainDocking::ToolbarMain() {
  if (FToolbarMain) return FToolbarMain;
  FToolbarMain = FMain.findChild<QToolBar*>(QStringLiteral("ToolbarMain"), Qt::FindDirectChildrenOnly);
  if (FToolbarMain) return FToolbarMain;
  FToolbarMain = new QToolBar(&FMain);
  FToolbarMain->setObjectName(QStringLiteral("ToolbarMain"));
  FToolbarMain->setWindowTitle(LangStr(TextMainToolbar));
  FMain.addToolBar(Qt::TopToolBarArea, FToolbarMain);
  if (const TMainActions* A = FMain.Actions()) {
    using M = TMainAction;
    const M Groups[][3] = {{M::InstrumentsCommunication, M::NavigationInformation, M::RouteInformation},
                           {M::WaypointEdit, M::RouteEdit, M::Count},
                           {M::ViewNightScreen, M::Count, M::Count},
                           {M::ViewMainGRIB, M::ViewMainTide, M::Count},
                           {M::Sound, M::Count, M::Count},
                           {M::HelpContents, M::Count, M::Count}};
    for (const auto& Group : Groups) {
      if (!FToolbarMain->actions().isEmpty()) FToolbarMain->addSeparator();
      for (M Action : Group)
        if (Action != M::Count) FToolbarMain->addAction((*A)[Action]);
    }
  }
  return FToolbarMain;
}

QToolBar* TMainDocking::ToolbarRoute() {
  if (FToolbarRoute) return FToolbarRoute;
  FToolbarRoute = FMain.findChild<QToolBar*>(QStringLiteral("ToolbarRoute"), Qt::FindDirectChildrenOnly);
  if (FToolbarRoute) return FToolbarRoute;
  FToolbarRoute = new QToolBar(&FMain);
  FToolbarRoute->setObjectName(QStringLiteral("ToolbarRoute"));
  FToolbarRoute->setWindowTitle(LangStr(TextRouteToolbar));
  FMain.addToolBar(Qt::LeftToolBarArea, FToolbarRoute);
  FToolbarRoute->hide();
  if (const TMainActions* A = FMain.Actions()) {
    using M = TMainAction;
    FToolbarRoute->addAction((*A)[M::RouteEditAdd]);
    FToolbarRoute->addAction((*A)[M::RouteEditMove]);
    FToolbarRoute->addSeparator();
    FToolbarRoute->addAction((*A)[M::RouteEditDelete]);
    FToolbarRoute->addSeparator();
    FToolbarRoute->addAction((*A)[M::RouteEditOverview]);
  }
  return FToolbarRoute;
}

void TMainDocking::FillPlaceholders() {
  for (const TPlaceholder& Item : Placeholders) {
    TDockablePanel* Host = Panel(Item.Panel);
    auto* Label = new QLabel(Host);
    Label->setObjectName(QStringLiteral("LabelPlaceholder"));
    Label->setWordWrap(true);
    Label->setAlignment(Qt::AlignCenter);
    Label->setMargin(8);
    Host->setWidget(Label);
    FPlaceholders[size_t(Item.Panel)] = Label;
  }
  SetLanguageTexts();
}

void TMainDocking::SetLanguageTexts() {
  for (int I = 0; I < DockPanelCount; ++I)
    if (FPanels[size_t(I)]) FPanels[size_t(I)]->setWindowTitle(LangStr(Captions[I]));
  for (const TPlaceholder& Item : Placeholders)
    if (QLabel* Label = FPlaceholders[size_t(Item.Panel)]) Label->setText(LangStr(Item.Text));
  if (FToolWindowTime) FToolWindowTime->setWindowTitle(LangStr(TextTimeToolbar));
  if (FToolbarMain) FToolbarMain->setWindowTitle(LangStr(TextMainToolbar));
  if (FToolbarRoute) FToolbarRoute->setWindowTitle(LangStr(TextRouteToolbar));
  // The panels' texts of the new language may need more width than the side panels were given:
  // fitted again once the panels have taken their texts (after this call).
  QTimer::singleShot(0, this, &TMainDocking::FitSidePanels);
}

// ---- Visibility ----

void TMainDocking::SetShow(TDockPanel Which, bool Value) {
  FShow[size_t(Which)] = Value;
  Panel(Which)->WantedVisible = Value;
  if (Which == P::AISTargetInfo || Which == P::AISTargetList) ShowPanel(Panel(Which), Value);
  FMain.UpdateActions();
  DockablePanelWriteReg(Panel(Which));
}

bool TMainDocking::SetPanelVisible(QStringView Name, bool Value) {
  for (int I = 0; I < DockPanelCount; ++I)
    if (Name == QLatin1String(Infos[I].Name) && HasFlag(TDockPanel(I))) {
      SetShow(TDockPanel(I), Value);
      return true;
    }
  return false;
}

void TMainDocking::SetMainToolbarShown(bool Value) {
  FMain.MainToolbarShown = Value;
  FMain.UpdateActions();
  if (FLoaded && !FClosing) KvRegDesktop::SaveToolbar(*ToolbarMain(), ToolbarMainKey, ToolbarSaveMask);
}

void TMainDocking::SetChartToolbarShown(bool Value) {
  // The chart view frame owns its toolbar's visibility (its collapse button and Space set it too).
  FMain.ChartToolbarShown = Value;
  if (TFrameViewer* Frame = FMain.ViewerMain()) Frame->SetToolbarVisible(Value);
  FMain.UpdateActions();
}

void TMainDocking::SetTimeToolbarShown(bool Value) {
  FMain.TimeToolbarShown = Value;
  FMain.UpdateActions();
  if (TFrameTimeControl* Time = FMain.FrameTimeControl()) Time->SetPosition(0);
  if (FLoaded && !FClosing) KvRegDesktop::SaveToolWindow(*ToolWindowTime(), ToolbarTimeKey, ToolbarSaveMask);
}

void TMainDocking::ShowPanel(TDockablePanel* Panel, bool Value) {
  const bool Appears = Value && Panel->isHidden();
  // Taken before it shows: the resize of its appearing records what the dock has to spare.
  const int Width = Panel->DockedWidth;
  int Height = Panel->DockedHeight;
  Panel->setVisible(Value);
  if (!Appears || Panel->isFloating()) return;
  // The route grid's minimum height shows little more than one route point: until the sailor has
  // given it a height of its own, it opens at the height its grid asks for.
  if (Panel == this->Panel(P::Route) && !std::exchange(FRouteHeightOwn, true))
    Height = std::max(Height, Panel->sizeHint().height());
  // A docked panel comes back at the size it had, not at what the dock has to spare.
  const Qt::DockWidgetArea Area = FMain.dockWidgetArea(Panel);
  const bool Side = Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea;
  const int Size = Side ? Width : Height;
  if (Size > 0) FMain.resizeDocks({Panel}, {Size}, Side ? Qt::Horizontal : Qt::Vertical);
}

void TMainDocking::ApplyVisibility(const TDockPanelStates& S) {
  ToolbarMain()->setVisible(FMain.MainToolbarShown);
  ToolWindowTime()->setVisible(FMain.TimeToolbarShown);
  ToolbarRoute()->setVisible(S.EditMode == 2);
  auto Show = [this](TDockPanel Which, bool Value) { ShowPanel(Panel(Which), Value); };
  // The alarm's frame shows its panel while waypoints are near; hiding it here would only make
  // it flicker until the next tick.
  if (!S.ProximityAlarm) Show(P::ProximityAlarm, false);
  Show(P::AnchorGuard, S.AnchorGuardShown);
  for (TDockPanel Which : {P::VaduAlmanac, P::ChartInfo, P::ChartLegend, P::ChartStatus, P::GRIB, P::NavInfoCurrent,
                           P::NavInfoRoute, P::NMEA, P::ViewerExtra1})
    Show(Which, Shown(Which));
  Show(P::Route, Shown(P::Route) && S.EditMode == 2);
  Show(P::Simulation, S.Simulating);
  Show(P::TrackReplay, S.TrackReplay);
  Show(P::Waypoints, S.WaypointEdit);
  for (TDockPanel Which : {P::DepthViewer, P::PolarDiagram, P::Tides, P::ViewerExtra2}) Show(Which, false);
}

// ---- Layout store ----

void TMainDocking::SetDockablePanelDefaults(TDockPanel Which) {
  const TDockPanelInfo& I = Infos[size_t(Which)];
  TDockablePanel* Panel = this->Panel(Which);
  // Qt scales logical pixels to the screen itself: the sizes at 96 dots per inch stay as they are.
  auto Value = [](int V) { return V == Own ? 0 : V; };
  Panel->MaxClientHeight = Value(I.MaxClientHeight);
  Panel->MaxClientWidth = Value(I.MaxClientWidth);
  Panel->MinClientHeight = Value(I.MinClientHeight);
  Panel->MinClientWidth = Value(I.MinClientWidth);
  Panel->DockedHeight = I.DockedHeight;
  Panel->DockedWidth = I.DockedWidth;
  Panel->FloatingHeight = I.FloatingHeight;
  Panel->FloatingWidth = I.FloatingWidth;
  Panel->ApplyClientLimits();
  if (!Panel->CanDock()) Panel->setFloating(true);
}

void TMainDocking::LoadPanels() {
  TDockablePanel* Time = ToolWindowTime();
  Time->DockRow = 0;
  Time->DockPos = 2;
  KvRegDesktop::LoadToolbar(*ToolbarMain(), ToolbarMainKey, FMain, ToolbarLoadMask);
  KvRegDesktop::LoadToolbar(*ToolbarRoute(), ToolbarRouteKey, FMain, ToolbarRouteMask);
  KvRegDesktop::LoadToolWindow(*Time, ToolbarTimeKey, FMain, ToolbarLoadMask);
  FMain.MainToolbarShown = !ToolbarMain()->isHidden();
  FMain.TimeToolbarShown = !Time->isHidden();
  if (TFrameViewer* Frame = FMain.ViewerMain()) FMain.ChartToolbarShown = Frame->GetToolbarVisible();
  for (int I = 0; I < DockPanelCount; ++I) SetDockablePanelDefaults(TDockPanel(I));
  for (int I = 0; I < DockPanelCount; ++I)
    KvRegDesktop::LoadDockablePanel(*Panel(TDockPanel(I)), QString::fromLatin1(Infos[I].Key), FMain, Infos[I].LoadMask);
  FRouteHeightOwn = ReadDesktopInteger(QString::fromLatin1(Infos[size_t(P::Route)].Key), "DockHeight", -1) >= 0;
  for (int I = 0; I < DockPanelCount; ++I)
    if (HasFlag(TDockPanel(I))) FShow[size_t(I)] = !FPanels[size_t(I)]->isHidden();
  // The NMEA monitor starts hidden whatever it was.
  FShow[size_t(P::NMEA)] = false;
  for (int I = 0; I < DockPanelCount; ++I)
    if (HasFlag(TDockPanel(I))) FPanels[size_t(I)]->WantedVisible = FShow[size_t(I)];
  std::vector<TDockablePanel*> Docked(FPanels.begin(), FPanels.end());
  Docked.push_back(Time);
  KvRegDesktop::ArrangeDockablePanels(FMain, Docked);
  QToolBar* const Bars[] = {ToolbarMain(), ToolbarRoute()};
  KvRegDesktop::ArrangeToolbars(FMain, Bars);
}

void TMainDocking::LoadWindow() {
  const QRect Work = WorkArea();
  KvRegDesktop::LoadFormBounds(FMain, WindowKey, WindowLoadMask, 10, 10, Work.width() - 20, Work.height() - 20);
  FRestoredPos = FMain.pos();
  FProgramPos = FMain.pos();
  FProgramSize = FMain.size();
  if (ReadDesktopBool(WindowKey, "FullScreen", false)) SetFullScreen(true);
}

void TMainDocking::SaveDesktop() {
  // A move or resize that has not settled yet is stored now.
  if (FSizeMove->isActive()) WMExitSizeMove();
  for (TDockablePanel* Panel : FPanels)
    if (Panel) Panel->FlushLayout();
  if (FToolWindowTime) FToolWindowTime->FlushLayout();
  if (FFullScreen)
    KvRegDesktop::SaveWindowState(FSavedWindowState, WindowKey);
  else
    KvRegDesktop::SaveFormBounds(FMain, WindowKey, WindowStateMask);
  KvRegDesktop::SaveToolbar(*ToolbarMain(), ToolbarMainKey, ToolbarSaveMask);
  KvRegDesktop::SaveToolbar(*ToolbarRoute(), ToolbarRouteKey, ToolbarRouteMask);
  KvRegDesktop::SaveToolWindow(*ToolWindowTime(), ToolbarTimeKey, ToolbarSaveMask);
  DockablePanelWriteReg(Panel(P::ChartStatus));
  // What the window does while it closes (hiding panels, leaving modes) is no layout of the user's.
  FClosing = true;
}

void TMainDocking::DockablePanelWriteReg(TDockablePanel* Sender) {
  if (!FLoaded || FClosing) return;
  const int I = IndexOf(Sender);
  if (I < 0) return;
  KvRegDesktop::SaveDockablePanel(*Sender, QString::fromLatin1(Infos[I].Key), Infos[I].SaveMask);
}

int TMainDocking::IndexOf(const TDockablePanel* Panel) const {
  for (int I = 0; I < DockPanelCount; ++I)
    if (Panel && FPanels[size_t(I)] == Panel) return I;
  return -1;
}

void TMainDocking::PanelClosed(TDockablePanel* Sender) {
  if (FClosing) return;
  const int I = IndexOf(Sender);
  if (I < 0) return;
  const TDockPanel Which = TDockPanel(I);
  if (HasFlag(Which))
    SetShow(Which, false);
  else if (OnPanelClosed)
    OnPanelClosed(Which);
}

// ---- Window ----

void TMainDocking::SetFullScreen(bool Value) {
  FFullScreen = Value;
  if (Value) {
    FSavedWindowState = FMain.isMaximized() ? 2 : 0;
    FMain.statusBar()->setSizeGripEnabled(false);
    FMain.setWindowState(Qt::WindowFullScreen);
  } else {
    FMain.statusBar()->setSizeGripEnabled(true);
    FMain.setWindowState(Qt::WindowNoState);
    const QRect Work = WorkArea();
    KvRegDesktop::LoadFormBounds(FMain, WindowKey, WindowBoundsMask, 10, 10, Work.width() - 20, Work.height() - 20);
    FProgramPos = FMain.pos();
    FProgramSize = FMain.size();
    if (FSavedWindowState == 2) FMain.setWindowState(Qt::WindowMaximized);
  }
  WriteDesktopBool(WindowKey, "FullScreen", Value);
  FMain.UpdateActions();
}

void TMainDocking::LimitRoutePanelHeight(int Area) {
  TDockablePanel* Route = Panel(P::Route);
  if (Area == Qt::TopDockWidgetArea || Area == Qt::BottomDockWidgetArea) {
    int Top = FMain.menuBar() ? FMain.menuBar()->height() : 0;
    for (QToolBar* Bar : FMain.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
      if (!Bar->isHidden() && !Bar->isFloating() && FMain.toolBarArea(Bar) == Qt::TopToolBarArea)
        Top = std::max(Top, Bar->geometry().bottom() + 1);
    const int Status = FMain.statusBar() && !FMain.statusBar()->isHidden() ? FMain.statusBar()->height() : 0;
    // The remembered height stays as it is: the window may still grow to give it room (a start
    // lays the panels out before the window has its size), and the limit below bounds what shows.
    Route->MaxClientHeight = std::max(0, (FMain.height() - Top - Status) / 2);
  } else {
    Route->MaxClientHeight = 0;
  }
  Route->ApplyClientLimits();
}

void TMainDocking::ClampFloatingPanel(TDockablePanel* Panel) {
  const QSize Hint = Panel->sizeHint();
  const int H = Panel->FloatingHeight > 0 ? Panel->FloatingHeight : Hint.height();
  const int W = Panel->FloatingWidth > 0 ? Panel->FloatingWidth : Hint.width();
  Panel->FloatingPos = KvRegDesktop::ClampToScreen(Panel->FloatingPos, H, W);
  if (Panel->isFloating()) Panel->move(Panel->FloatingPos);
}

void TMainDocking::WMDisplayChange() {
  for (TDockablePanel* Panel : FPanels)
    if (Panel) ClampFloatingPanel(Panel);
  if (FToolWindowTime) ClampFloatingPanel(FToolWindowTime);
  // The window itself, too, when it lies wholly off the screens left; a place the sailor did not
  // choose is not written.
  if (FMain.windowState() == Qt::WindowNoState) {
    const QPoint Pos = KvRegDesktop::ClampToScreen(FMain.pos(), FMain.height(), FMain.width());
    if (Pos != FMain.pos()) {
      FMain.move(Pos);
      FProgramPos = Pos;
    }
  }
}

void TMainDocking::WMExitSizeMove() {
  FSizeMove->stop();
  // Only the normal window's bounds are its own; a maximised or full-screen one keeps them.
  if (!FLoaded || FClosing) return;
  // A window made narrower: the chart keeps its share.
  FitSidePanels();
  if (FMain.windowState() != Qt::WindowNoState) return;
  // Until the window has settled on the screens its bounds are the start's and the window
  // manager's, and after that only a place and a size that differ from what the program gave it
  // are the sailor's: a window cut down to the desktop keeps its own size in the store.
  if (!FSettled) return;
  uint32_t Mask = 0;
  if (FMain.pos() != FProgramPos) Mask |= DesktopWindowPos;
  if (FMain.size() != FProgramSize) Mask |= DesktopWindowSize;
  if (!Mask) return;
  KvRegDesktop::SaveFormBounds(FMain, WindowKey, Mask);
  // Once the sailor's, always written: even back to what the program had given.
  if (Mask & DesktopWindowPos) FProgramPos = QPoint(INT_MIN, INT_MIN);
  if (Mask & DesktopWindowSize) FProgramSize = QSize();
}

void TMainDocking::WatchScreens() {
  auto Watch = [this](QScreen* Screen) {
    connect(Screen, &QScreen::geometryChanged, this, &TMainDocking::WMDisplayChange);
    connect(Screen, &QScreen::availableGeometryChanged, this, &TMainDocking::WMDisplayChange);
  };
  for (QScreen* Screen : QGuiApplication::screens()) Watch(Screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, Watch](QScreen* Screen) {
    Watch(Screen);
    WMDisplayChange();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { WMDisplayChange(); });
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { WMDisplayChange(); });
}

void TMainDocking::ShownFirst() {
  // Panels restored floating were shown before the window: shown again now, they stay above it.
  for (TDockablePanel* Panel : FPanels)
    if (Panel && Panel->isFloating() && !Panel->isHidden()) {
      Panel->hide();
      Panel->show();
    }
  FitFrame(10);
}

void TMainDocking::FitFrame(int Tries) {
  if (FMain.windowState() != Qt::WindowNoState) {
    Settled(FMain.pos(), FMain.size());
    return;
  }
  // The stored and default bounds are the window's own; the window manager's frame comes on top
  // of them. Before the window was shown its frame was unknown, and a window manager may have
  // placed the frame where the window was asked to be, or pushed a frame too tall for the screen
  // over its top edge: the window goes where it was asked to be (else it would creep by the frame
  // at every start), and then, frame and all, inside the whole desktop's work area (all screens),
  // moved only where it lies off it and giving up only what does not fit on it.
  const QRect Frame = FMain.frameGeometry();
  const QSize Margins = Frame.size() - FMain.size();
  // A busy window manager may not have framed the window yet: its frame comes a little later.
  // Without any (no window manager) nothing pushes the window anywhere.
  if (Margins.isNull()) {
    if (Tries > 0)
      QTimer::singleShot(FrameSettleTime, this, [this, Tries] { FitFrame(Tries - 1); });
    else
      Settled(FMain.pos(), FMain.size());
    return;
  }
  QPoint Pos = FMain.pos();
  const QPoint Creep = Pos - FRestoredPos;
  if (std::abs(Creep.x()) <= Margins.width() && std::abs(Creep.y()) <= Margins.height()) Pos = FRestoredPos;
  const QRect Fitted = KvRegDesktop::FitFrameToDesktop(QRect(Pos, FMain.size() + Margins),
                                                       FMain.minimumSize() + Margins,
                                                       KvRegDesktop::DesktopAvailableArea());
  const QSize Size = Fitted.size() - Margins;
  if (Fitted.topLeft() != FMain.pos()) FMain.move(Fitted.topLeft());
  if (Size != FMain.size()) {
    FMain.resize(Size);
    QTimer::singleShot(0, this, &TMainDocking::FitSidePanels);
  }
  Settled(Fitted.topLeft(), Size);
}

void TMainDocking::Settled(QPoint Pos, QSize Size) {
  FSettled = true;
  FProgramPos = Pos;
  FProgramSize = Size;
}

void TMainDocking::FitSidePanels() {
  const QWidget* Central = FMain.centralWidget();
  if (!Central || !FLoaded || FMain.width() <= 0) return;
  // Their widths at 96 dpi suit a window of this width; a narrower one scales them down.
  constexpr double FullWidth = 1366;
  constexpr double LeastShare = 0.6;
  const double Scale = std::clamp(FMain.width() / FullWidth, LeastShare, 1.0);
  QList<QDockWidget*> Side;
  QList<int> Widths;
  bool Raised = false;
  for (int I = 0; I < DockPanelCount; ++I) {
    TDockablePanel* Panel = FPanels[size_t(I)];
    if (!Panel || Panel->isHidden() || Panel->isFloating()) continue;
    const Qt::DockWidgetArea Area = FMain.dockWidgetArea(Panel);
    if (Area != Qt::LeftDockWidgetArea && Area != Qt::RightDockWidgetArea) continue;
    const int Table = Infos[size_t(I)].MinClientWidth;
    // What the content itself needs now, not the limit set on it before.
    if (Panel->widget()) ActivateLayouts(Panel->widget());
    const int Own = Panel->widget() ? Panel->widget()->minimumSizeHint().width() : 0;
    const int Least = std::max(Own, int(std::lround(std::max(Table, 0) * Scale)));
    if (Table > 0 && Panel->MinClientWidth != Least) {
      Raised = Raised || Least > Panel->MinClientWidth;
      Panel->MinClientWidth = Least;
      Panel->ApplyClientLimits();
      // The window's layout learns the panel's new minimum now, so that activating it below acts.
      Panel->updateGeometry();
    }
    Side << Panel;
    Widths << std::max(Least, int(std::lround(Panel->width() * Scale)));
  }
  // Only a chart squeezed below half of the window takes width back from the sides.
  const bool Squeezed = !Side.isEmpty() && Central->width() * 2 < FMain.width();
  if (Squeezed) FMain.resizeDocks(Side, Widths, Qt::Horizontal);
  // Laid out now, not at some later turn of the event loop: the views' sizes settle at once. A
  // raised minimum has already widened the panel's content, which would otherwise stick out of
  // its narrower dock (cutting off the view's right edge) until that later turn.
  if (!Squeezed && !Raised) return;
  if (QLayout* Layout = FMain.layout()) Layout->activate();
}

void TMainDocking::PlaceFloating(TDockablePanel* Panel) {
  TFrameViewer* Frame = FMain.ViewerMain();
  if (!Frame || !FMain.isVisible()) return;
  const QWidget* Chart = Frame->Viewer();
  const QRect ChartRect(Chart->mapToGlobal(QPoint(0, 0)), Chart->size());
  const QRect Window = FMain.frameGeometry();
  // From the title bar down to the chart itself: menus, toolbars, the chart's own bar.
  const QRect Menus(Window.left(), Window.top(), Window.width(), std::max(0, ChartRect.top() - Window.top()));
  // The compass rose in the chart's top right corner stays in sight.
  constexpr int Compass = 60;
  std::vector<QRect> Taken{QRect(ChartRect.right() + 1 - Compass, ChartRect.top(), Compass, Compass)};
  for (const TDockablePanel* Other : FMain.findChildren<TDockablePanel*>(Qt::FindDirectChildrenOnly))
    if (Other != Panel && Other->isVisible())
      Taken.push_back(Other->isFloating() ? Other->frameGeometry() : QRect(Other->mapToGlobal(QPoint(0, 0)), Other->size()));
  const QScreen* Screen = FMain.screen();
  const QRect Work = Screen ? Screen->availableGeometry() : WorkArea();
  const QRect Current(Panel->pos(), Panel->frameGeometry().size().expandedTo(Panel->size()));
  // The sailor's own place stays; the centred first place (stored by earlier versions) and the
  // screen's corner (where a panel without a place lands) are nobody's choice.
  const QPoint Centred = KvRegDesktop::ClampToScreen(QPoint(), Current.height(), Current.width());
  // Near it: the stored place differs by the frame and the title bar the window manager added.
  constexpr int Slack = 40;
  const bool Nowhere = (Current.topLeft() - Centred).manhattanLength() <= Slack ||
                       (Current.topLeft() - Work.topLeft()).manhattanLength() <= Slack || Current.topLeft().isNull();
  if (Panel->UserPlaced && !Nowhere) return;
  Panel->MoveFloating(KvRegDesktop::FreeFloatingPlace(Current, Work, Menus, ChartRect, ChartRect.center(), Taken));
}

bool TMainDocking::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &FMain) {
    if (Event->type() == QEvent::Show && !FShownOnce) {
      FShownOnce = true;
      // Once Qt has laid the shown window out.
      QTimer::singleShot(0, this, &TMainDocking::FitSidePanels);
      // The frame is known once the window manager has put it around the window.
      QTimer::singleShot(FrameSettleTime, this, &TMainDocking::ShownFirst);
    }
    if (Event->type() == QEvent::Move || Event->type() == QEvent::Resize) FSizeMove->start();
    if (Event->type() == QEvent::Resize && FPanels[size_t(P::Route)])
      LimitRoutePanelHeight(FMain.dockWidgetArea(FPanels[size_t(P::Route)]));
  }
  return QObject::eventFilter(Watched, Event);
}

void TMainDocking::ConnectActions(const TMainActions& Actions) {
  using M = TMainAction;
  // Each command takes the state its check mark shows after the click.
  const std::pair<M, TDockPanel> Panels[] = {
      {M::ChartLegend, P::ChartLegend},       {M::ChartInformation, P::ChartInfo},
      {M::ChartStatus, P::ChartStatus},       {M::InstrumentsNMEAMonitor, P::NMEA},
      {M::InstrumentsAISTargetInformation, P::AISTargetInfo}, {M::InstrumentsAISTargetList, P::AISTargetList},
      {M::NavigationInformation, P::NavInfoCurrent}, {M::NavigationGRIB, P::GRIB},
      {M::WaypointAlmanac, P::VaduAlmanac},   {M::RouteInformation, P::NavInfoRoute},
      {M::RouteEditOverview, P::Route},       {M::ViewViewerExtra1, P::ViewerExtra1}};
  for (const auto& [Action, Which] : Panels) {
    const TDockPanel W = Which;
    connect(Actions[Action], &QAction::triggered, this, [this, W](bool Checked) { SetShow(W, Checked); });
  }
  connect(Actions[M::ViewFullscreen], &QAction::triggered, this, [this](bool Checked) { SetFullScreen(Checked); });
  connect(Actions[M::ViewToolbarMain], &QAction::triggered, this, [this](bool Checked) { SetMainToolbarShown(Checked); });
  connect(Actions[M::ViewToolbarChart], &QAction::triggered, this, [this](bool Checked) { SetChartToolbarShown(Checked); });
  connect(Actions[M::ViewToolbarTime], &QAction::triggered, this, [this](bool Checked) { SetTimeToolbarShown(Checked); });
}
