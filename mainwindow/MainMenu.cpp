/*
 * Builds the main menu bar once from a fixed table of menus, separators and nested submenus that
 * name the window's commands, then sets every menu title in the chosen language. The constructor
 * walks the table depth first and creates each QMenu with an empty title. It keeps each menu,
 * submenus included, paired with its caption strings in FMenus, so SetLanguageTexts must run
 * before the titles show any text. Find looks menus up in that same list by their English caption.
 */
#include "MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <variant>

namespace {

using A = TMainAction;

// Each caption holds eight strings in one fixed language order, English first, which is the entry
// Find compares against. The '&' marks the mnemonic letter, and each language picks its own, as
// "Beel&d" does.
const TLanguageStrings MenuFile = {"&File", "&Bestand", "&Datei", "&Fichier", "&Archivo", "&File", "&Filer", "&Arkiv"};
const TLanguageStrings MenuCharts = {"&Charts", "&Kaarten", "&Karten", "&Cartes", "&Cartas", "&Carte", "&Kort", "&Sjökort"};
// The same text in every language and no '&', so this menu has no mnemonic letter.
const TLanguageStrings MenuGPS = {"GPS", "GPS", "GPS", "GPS", "GPS", "GPS", "GPS", "GPS"};
const TLanguageStrings MenuNavigation = {"&Navigation", "&Navigatie",  "&Navigation", "&Navigation",
                                         "&Navegación", "&Navigazione", "&Navigation", "&Navigation"};
const TLanguageStrings MenuWaypoints = {"&Waypoints", "W&aypoints", "&Wegpunkte", "&Waypoints",
                                        "&Waypoints", "&Waypoint",  "&Waypoints", "&Waypoints"};
const TLanguageStrings MenuRoutes = {"&Routes", "&Routes", "&Routen", "&Routes", "&Rutas", "&Rotte", "&Ruter", "&Rutter"};
const TLanguageStrings MenuTracks = {"&Tracks", "&Tracks", "&Tracks", "&Traces", "&Tracks", "&Tracce", "&Spor", "S&pår"};
const TLanguageStrings MenuLogbook = {"&Logbook", "&Logboek", "&Logbuch", "&Journal de bord",
                                      "&Bitácora", "&Giornale di bordo", "&Logbog", "&Loggbok"};
const TLanguageStrings MenuView = {"&View", "Beel&d", "&Ansicht", "&Affichage", "&Ver", "&Visualizza", "&Vis", "&Visa"};
const TLanguageStrings MenuHelp = {"&Help", "&Help", "&Hilfe", "Aid&e", "Ay&uda", "&Aiuto", "&Hjælp", "&Hjälp"};
const TLanguageStrings MenuProperties = {"Properties", "Eigenschappen", "Eigenschaften", "Propriétés",
                                         "Propiedades", "Proprietà",     "Egenskaber",    "Egenskaper"};
const TLanguageStrings MenuSelectChart = {"Select chart",      "Kaart kiezen", "Karte wählen",   "Choisir une carte",
                                          "Elegir carta",      "Scegli carta", "Vælg kort",      "Välj sjökort"};
const TLanguageStrings MenuSelectCollection = {
    "Select chart collection", "Kaartcollectie kiezen",  "Kartensammlung wählen",   "Choisir une collection de cartes",
    "Elegir colección de cartas", "Scegli raccolta carte", "Vælg kortsamling", "Välj sjökortssamling"};
const TLanguageStrings MenuAIS = {"AIS", "AIS", "AIS", "AIS", "AIS", "AIS", "AIS", "AIS"};
const TLanguageStrings MenuActiveLogbook = {"Active logbook", "Actief logboek", "Aktives Logbuch", "Journal actif",
                                            "Bitácora activa", "Giornale attivo", "Aktiv logbog", "Aktiv loggbok"};

// An empty tag type that only marks where a separator line goes.
struct TSeparator {};
// Declared ahead so that the variant below can hold a pointer to a submenu before TSubMenu is
// complete.
struct TSubMenu;
using TEntry = std::variant<A, TSeparator, const TSubMenu*>;
struct TSubMenu {
  const TLanguageStrings* Caption;
  std::vector<TEntry> Entries;
};

// Filled from the main chart view's boxes each time they open.
const TSubMenu SubSelectChart = {&MenuSelectChart, {}};
const TSubMenu SubSelectCollection = {&MenuSelectCollection, {}};
// A submenu's entries are added in the order listed, and a nested submenu reuses its Caption's
// strings for its title.
const TSubMenu SubProperties = {&MenuProperties, {A::FilePropertiesLocale, A::FilePropertiesShip, A::FilePropertiesSimulator}};
const TSubMenu SubAIS = {&MenuAIS, {A::InstrumentsAISTargetList, A::InstrumentsAISTargetInformation}};
const TSubMenu SubGPS = {&MenuGPS, {A::InstrumentsGPSDownload, A::InstrumentsGPSUpload}};
const TSubMenu SubActiveLogbook = {&MenuActiveLogbook,
                                   {A::LogbookActiveEntry, TSeparator{}, A::LogbookActiveStart, A::LogbookActiveStop,
                                    TSeparator{}, A::LogbookActiveView, A::LogbookActiveProperties,
                                    A::LogbookActiveClose, TSeparator{}, A::LogbookActiveShow}};

// The table is a function-local static, built on the first call and then kept for the program's
// life, so the submenu pointers it holds stay valid.
const std::vector<TSubMenu>& Menus() {
  static const std::vector<TSubMenu> Bar = {
      {&MenuFile,
       {A::FileImport, A::FileExport, TSeparator{}, A::FileBackupCreate, A::FileBackupRestore, TSeparator{},
        &SubProperties, A::FilePrint, TSeparator{}, A::FileExit}},
      {&MenuCharts,
       {&SubSelectChart, &SubSelectCollection, TSeparator{}, A::ChartLegend, A::ChartInformation, A::ChartStatus, TSeparator{}, A::ChartUpdate, TSeparator{},
        A::ChartManager}},
      {&MenuGPS,
       {A::InstrumentsCommunication, A::InstrumentsSimulation, A::NavigationInformation, TSeparator{}, &SubAIS,
        &SubGPS, A::InstrumentsGPSDownload, A::InstrumentsGPSUpload, TSeparator{}, A::InstrumentsNMEAMonitor, TSeparator{}, A::InstrumentsGPSProperties}},
      {&MenuNavigation,
       {A::NavigationInformation, TSeparator{}, A::NavigationDistance, TSeparator{}, A::NavigationAnchorGuard,
        TSeparator{}, A::NavigationGRIB, A::NavigationGRIBManager}},
      {&MenuWaypoints,
       {A::WaypointEdit, TSeparator{}, A::WaypointTypeManager, A::WaypointGroupManager, A::WaypointManager,
        TSeparator{}, A::WaypointAlmanac}},
      {&MenuRoutes,
       {A::RouteInformation, TSeparator{}, A::RouteEdit, A::RouteNew, A::RouteStop, TSeparator{},
        A::RouteOverview, A::RouteManager, TSeparator{}, A::RouteSettings}},
      {&MenuTracks,
       {A::InstrumentsGPSDownload, TSeparator{}, A::TrackReplay, A::TrackManager, TSeparator{}, A::TrackSettings}},
      {&MenuLogbook, {A::LogbookNew, &SubActiveLogbook, TSeparator{}, A::LogbookManager}},
      {&MenuView,
       {A::ViewWaypoints, A::ViewFullscreen, TSeparator{}, A::ViewNightScreen, A::ViewNightScreenDarker,
        A::ViewNightScreenLighter, TSeparator{}, A::ViewViewerExtra1, TSeparator{}, A::ViewToolbarMain,
        A::ViewToolbarChart, A::ViewToolbarTime, TSeparator{}, A::ViewProperties}},
      {&MenuHelp,
       {A::HelpContents, A::HelpKeyboard, TSeparator{}, A::HelpUpdate, TSeparator{}, A::HelpLinkHomepage,
        A::HelpLinkShop, A::HelpLinkForum, TSeparator{}, A::HelpAbout}},
  };
  return Bar;
}

}  // namespace

TMainMenu::TMainMenu(QMenuBar* Bar, const TMainActions& Actions) {
  // A generic lambda cannot name itself, so it takes itself as Self to recurse into submenus. It
  // records each menu in FMenus before adding the menu's entries, so a parent always comes before
  // its children in that list.
  auto Fill = [&](auto& Self, QMenu* Menu, const TSubMenu& Sub) -> void {
    FMenus.emplace_back(Menu, Sub.Caption);
    for (const TEntry& Entry : Sub.Entries) {
      // A command adds the window's existing QAction. Qt lets one action sit in several menus, so
      // a command listed twice shows in both places.
      if (const A* Action = std::get_if<A>(&Entry))
        Menu->addAction(Actions[*Action]);
      else if (std::holds_alternative<TSeparator>(Entry))
        Menu->addSeparator();
      else
        Self(Self, Menu->addMenu(QString()), *std::get<const TSubMenu*>(Entry));
    }
  };
  // Top menus go into the bar in table order, and FTop keeps only these, while FMenus also holds
  // their submenus.
  for (const TSubMenu& Sub : Menus()) {
    QMenu* Menu = Bar->addMenu(QString());
    FTop.push_back(Menu);
    Fill(Fill, Menu, Sub);
  }
}

// Retitles every menu, submenus included, with the caption for Language.
void TMainMenu::SetLanguageTexts(int Language) {
  for (auto& [Menu, Caption] : FMenus) Menu->setTitle(LangStrFor(*Caption, Language));
}

// Returns the first menu in FMenus whose English caption matches exactly, mnemonic included. The
// top GPS menu and its GPS submenu share one caption. Because Fill records the top menu before
// recursing, Find("GPS") returns the top menu.
QMenu* TMainMenu::Find(const char* EnglishCaption) const {
  for (const auto& [Menu, Caption] : FMenus)
    if (std::strcmp((*Caption)[0], EnglishCaption) == 0) return Menu;
  return nullptr;
}
