/*
 * Tests the main window's action set. A table of named states is applied in turn to one
 * TMainActions object, and the enabled and checked flags of the resulting QActions are compared
 * with each row's expectations. Further tests check four things: actions that are not checkable
 * never show a check in any table state; every caption is non-empty and ends in an ellipsis
 * exactly when its info says so, in languages 1 to 8; shortcuts and language texts reach the
 * QActions; and TMainMenu builds a titled menu for every language. The same Actions object is
 * reused across rows, so the expectations only hold if Apply derives each flag from the given
 * state and not from the previous row.
 */
#include <mainwindow/MainActions.h>
#include <mainwindow/MainMenu.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>

#include <functional>
#include <vector>

namespace {

using A = TMainAction;
using TState = TMainActionState;

// One row of the rule table: a trace name, a change made to a default-constructed state, and the
// actions whose flags are compared afterwards. Only the listed actions are compared in that row.
struct TRuleCase {
  const char* Name;
  std::function<void(TState&)> Set;
  // Expected {enabled, checked} of the named actions; every other action keeps its default-state rule.
  std::vector<std::pair<A, TMainActionRule>> Expect;
};

// Builds an expected rule in {Enabled, Checked} order, the same order as the aggregate
// TMainActionRule.
TMainActionRule Rule(bool Enabled, bool Checked) { return {Enabled, Checked}; }

// Function-local static, so the table is built on first use and both rule tests share it.
const std::vector<TRuleCase>& Cases() {
  static const std::vector<TRuleCase> Table = {
      {"no chart", [](TState&) {},
       {{A::FilePrint, Rule(false, false)}, {A::InstrumentsSimulation, Rule(false, false)},
        {A::NavigationDistance, Rule(false, false)}, {A::RouteNew, Rule(false, false)},
        {A::WaypointEdit, Rule(false, false)}, {A::InstrumentsCommunication, Rule(true, false)},
        {A::RouteEdit, Rule(true, false)}}},
      {"calibrated", [](TState& S) { S.Calibrated = true; },
       {{A::FilePrint, Rule(true, false)}, {A::InstrumentsSimulation, Rule(true, false)},
        {A::NavigationDistance, Rule(true, false)}, {A::RouteNew, Rule(true, false)},
        {A::WaypointEdit, Rule(true, false)}}},
      {"communicating",
       [](TState& S) {
         // Communicating is set together with Calibrated. The row expects communication enabled
         // and checked, with simulation and track replay disabled.
         S.Calibrated = true;
         S.Communicating = true;
       },
       {{A::InstrumentsCommunication, Rule(true, true)}, {A::InstrumentsSimulation, Rule(false, false)},
        {A::TrackReplay, Rule(false, false)}}},
      {"simulating",
       [](TState& S) {
         // Simulating is added on top of Communicating, and the expectations flip: communication
         // becomes disabled and unchecked while simulation becomes enabled and checked.
         S.Calibrated = true;
         S.Communicating = true;
         S.Simulating = true;
       },
       {{A::InstrumentsCommunication, Rule(false, false)}, {A::InstrumentsSimulation, Rule(true, true)},
        {A::TrackReplay, Rule(false, false)}}},
      {"track replay running",
       [](TState& S) {
         // Both TrackReplayActive and TrackReplay are set. Replay is expected enabled and checked,
         // with communication and simulation both disabled.
         S.Calibrated = true;
         S.TrackReplayActive = true;
         S.TrackReplay = true;
       },
       {{A::InstrumentsCommunication, Rule(false, false)}, {A::InstrumentsSimulation, Rule(false, false)},
        {A::TrackReplay, Rule(true, true)}}},
      {"logbook open", [](TState& S) { S.LogbookOpen = true; },
       {{A::LogbookActiveEntry, Rule(true, false)}, {A::LogbookActiveView, Rule(true, false)},
        {A::LogbookActiveProperties, Rule(true, false)}, {A::LogbookActiveClose, Rule(true, false)},
        {A::LogbookActiveStart, Rule(true, false)}, {A::LogbookActiveStop, Rule(false, false)}}},
      {"logbook started",
       [](TState& S) {
         // Once the logbook is started, Start and Stop swap. In the next row LogbookStarted is set
         // without LogbookOpen, and all active-logbook actions are expected disabled, so Started
         // counts for nothing on its own.
         S.LogbookOpen = true;
         S.LogbookStarted = true;
       },
       {{A::LogbookActiveStart, Rule(false, false)}, {A::LogbookActiveStop, Rule(true, false)}}},
      {"no logbook", [](TState& S) { S.LogbookStarted = true; },
       {{A::LogbookActiveEntry, Rule(false, false)}, {A::LogbookActiveView, Rule(false, false)},
        {A::LogbookActiveProperties, Rule(false, false)}, {A::LogbookActiveClose, Rule(false, false)},
        {A::LogbookActiveStart, Rule(false, false)}, {A::LogbookActiveStop, Rule(false, false)}}},
      {"waypoint editing",
       [](TState& S) {
         // In this row WaypointEdit is checked, ViewWaypoints is checked yet disabled, and
         // RouteEditOverview is disabled.
         S.Calibrated = true;
         S.EditMode = 1;
         S.MouseMode = 1;
         S.WaypointFlags = 3;
       },
       {{A::WaypointEdit, Rule(true, true)}, {A::RouteEdit, Rule(true, false)},
        {A::NavigationDistance, Rule(true, false)}, {A::ViewWaypoints, Rule(false, true)},
        {A::RouteEditOverview, Rule(false, false)}}},
      {"route editing, deleting points",
       [](TState& S) {
         // Calibrated is not set, yet the route editing actions are expected enabled. RouteEditAdd
         // is disabled but still checked, RouteEditDelete is enabled and checked, and
         // RouteEditMove is neither.
         S.EditMode = 2;
         S.RouteEditDelete = true;
         S.RouteEditAdd = true;
         S.ShowRouteOverview = true;
       },
       {{A::RouteEdit, Rule(true, true)}, {A::RouteEditOverview, Rule(true, true)},
        {A::RouteEditAdd, Rule(false, true)}, {A::RouteEditMove, Rule(false, false)},
        {A::RouteEditDelete, Rule(true, true)}, {A::ViewWaypoints, Rule(true, false)}}},
      {"distance mode",
       [](TState& S) {
         // Only NavigationDistance is checked here; WaypointEdit and RouteEdit stay enabled but
         // unchecked. Together with the waypoint and route rows, this shows the three edit actions
         // are checked one at a time according to EditMode.
         S.Calibrated = true;
         S.EditMode = 3;
       },
       {{A::NavigationDistance, Rule(true, true)}, {A::WaypointEdit, Rule(true, false)},
        {A::RouteEdit, Rule(true, false)}}},
      {"boat, routes and night",
       [](TState& S) {
         // The next row sets only ShowNavRoute and expects these actions disabled.
         // RouteInformation is still checked there, so its check follows ShowNavRoute while its
         // enable needs flags from this row.
         S.PositionValid = true;
         S.AnchorGuardShown = true;
         S.RouteCount = 2;
         S.ShowNavRoute = true;
         S.RouteActive = true;
         S.NightActive = true;
         S.HelpFileExists = true;
         S.ChartManagerFound = true;
       },
       {{A::NavigationAnchorGuard, Rule(true, true)}, {A::RouteInformation, Rule(true, true)},
        {A::RouteStop, Rule(true, false)}, {A::ViewNightScreen, Rule(true, true)},
        {A::ViewNightScreenDarker, Rule(true, false)}, {A::ViewNightScreenLighter, Rule(true, false)},
        {A::HelpContents, Rule(true, false)}, {A::ChartUpdate, Rule(true, false)}}},
      {"nothing of those", [](TState& S) { S.ShowNavRoute = true; },
       {{A::NavigationAnchorGuard, Rule(false, false)}, {A::RouteInformation, Rule(false, true)},
        {A::RouteStop, Rule(false, false)}, {A::ViewNightScreenDarker, Rule(false, false)},
        {A::HelpContents, Rule(false, false)}, {A::ChartUpdate, Rule(false, false)}}},
      // Tides shown but neither layer: the toggle is unchecked, so a click turns the layers on.
      {"tides without layers", [](TState& S) { S.TideFlags = 1; }, {{A::ViewMainTide, Rule(true, false)}}},
      {"tides with a layer", [](TState& S) { S.TideFlags = 1 | 8; }, {{A::ViewMainTide, Rule(true, true)}}},
      {"layer without tides", [](TState& S) { S.TideFlags = 2; }, {{A::ViewMainTide, Rule(true, false)}}},
      {"panels and toggles",
       [](TState& S) {
         // Every panel and toolbar visibility flag is set at once, without calibration. Each
         // matching action is expected both enabled and checked.
         S.ShowChartLegend = S.ShowChartInfo = S.ShowChartStatus = S.ShowNMEA = true;
         S.ShowAISInfo = S.ShowAISList = S.ShowNavCurrent = S.ShowGRIB = S.ShowAlmanac = true;
         S.ShowActiveLogbook = S.FullScreen = S.ShowViewerExtra1 = S.SoundEnabled = true;
         S.MainToolbarShown = S.ChartToolbarShown = S.TimeToolbarShown = true;
         // GRIBFlags 1 is enough for ViewMainGRIB to be checked and WaypointFlags 1 for
         // ViewWaypoints; in the waypoint editing row, WaypointFlags 3 with MouseMode 1 left
         // ViewWaypoints checked but disabled.
         S.GRIBFlags = 1;
         S.WaypointFlags = 1;
       },
       {{A::ChartLegend, Rule(true, true)}, {A::ChartInformation, Rule(true, true)},
        {A::ChartStatus, Rule(true, true)}, {A::InstrumentsNMEAMonitor, Rule(true, true)},
        {A::InstrumentsAISTargetInformation, Rule(true, true)}, {A::InstrumentsAISTargetList, Rule(true, true)},
        {A::NavigationInformation, Rule(true, true)}, {A::NavigationGRIB, Rule(true, true)},
        {A::WaypointAlmanac, Rule(true, true)}, {A::LogbookActiveShow, Rule(true, true)},
        {A::ViewFullscreen, Rule(true, true)}, {A::ViewViewerExtra1, Rule(true, true)},
        {A::Sound, Rule(true, true)}, {A::ViewToolbarMain, Rule(true, true)},
        {A::ViewToolbarChart, Rule(true, true)}, {A::ViewToolbarTime, Rule(true, true)},
        {A::ViewMainGRIB, Rule(true, true)}, {A::ViewWaypoints, Rule(true, true)}}},
  };
  return Table;
}

}  // namespace

// The rules read through the window's QAction objects: what the user sees in the menus.
TEST(MainActions, EnableAndCheckRulesOverEveryState) {
  // TMainActions takes an owner object; a plain QObject is enough here, so no window is needed.
  QObject Owner;
  TMainActions Actions(&Owner);
  // One Actions object serves every row in turn, so a flag left over from the previous row would
  // show up as a mismatch.
  for (const TRuleCase& Case : Cases()) {
    SCOPED_TRACE(Case.Name);
    // Each row starts from a default-constructed state, and only Set's changes differ from it.
    TState State;
    Case.Set(State);
    Actions.Apply(State);
    for (const auto& [Action, Expected] : Case.Expect) {
      // The nested trace names the action, so a failure reports both the row and the action.
      SCOPED_TRACE(MainActionInfo(Action).Name);
      EXPECT_EQ(Actions[Action]->isEnabled(), Expected.Enabled);
      EXPECT_EQ(Actions[Action]->isChecked(), Expected.Checked);
    }
  }
}

// A command that is not a toggle never shows a check, whatever the state.
TEST(MainActions, OnlyTogglesAreChecked) {
  QObject Owner;
  TMainActions Actions(&Owner);
  for (const TRuleCase& Case : Cases()) {
    TState State;
    Case.Set(State);
    Actions.Apply(State);
    // Walks indexes 0 to MainActionCount - 1 cast to TMainAction, which relies on the enum values
    // running contiguously from zero.
    for (int I = 0; I < MainActionCount; ++I) {
      // Checkable actions may be either checked or unchecked; only the non-checkable ones are held
      // to unchecked.
      if (!MainActionInfo(TMainAction(I)).Checkable) {
        EXPECT_FALSE(Actions[TMainAction(I)]->isChecked()) << MainActionInfo(TMainAction(I)).Name;
      }
    }
  }
}

TEST(MainActions, EveryCaptionInEveryLanguage) {
  for (int I = 0; I < MainActionCount; ++I) {
    const TMainActionInfo& Info = MainActionInfo(TMainAction(I));
    // ASSERT stops at the first action without a name, because the messages that follow stream
    // Info.Name.
    ASSERT_NE(Info.Name, nullptr) << I;
    for (const char* Text : Info.Caption) EXPECT_TRUE(Text && *Text) << Info.Name;
    for (int Language = 1; Language <= 8; ++Language)
      EXPECT_EQ(MainActionCaption(TMainAction(I), Language).endsWith(QStringLiteral("...")), Info.Ellipsis)
          << Info.Name;
  }
  // Spot checks that pin real texts: FileImport has its ellipsis in two languages, and
  // ViewNightScreenLighter ends without one.
  EXPECT_EQ(MainActionCaption(A::FileImport, 1), QStringLiteral("Import..."));
  EXPECT_EQ(MainActionCaption(A::FileImport, 3), QStringLiteral("Importieren..."));
  EXPECT_EQ(MainActionCaption(A::ViewNightScreenLighter, 1), QStringLiteral("Night view Lighter"));
}

TEST(MainActions, ShortcutsAndLanguageTexts) {
  QObject Owner;
  TMainActions Actions(&Owner);
  // Shortcuts are compared in PortableText form, so the expected strings use the portable modifier
  // names.
  const std::vector<std::pair<A, const char*>> Keys = {
      {A::FilePrint, "Ctrl+P"},       {A::ChartLegend, "Ctrl+L"},  {A::ChartInformation, "Ctrl+I"},
      {A::InstrumentsCommunication, "F3"}, {A::InstrumentsSimulation, "Ctrl+S"}, {A::NavigationInformation, "F4"},
      {A::NavigationDistance, "Ctrl+D"}, {A::NavigationAnchorGuard, "Ctrl+G"}, {A::RouteInformation, "Ctrl+F4"},
      {A::ViewFullscreen, "F10"},     {A::ViewNightScreen, "Ctrl+N"}, {A::ViewNightScreenDarker, "F11"},
      {A::ViewNightScreenLighter, "F12"}, {A::ViewViewerExtra1, "Shift+F1"}, {A::ViewProperties, "Alt+Return"},
      {A::HelpContents, "F1"},        {A::HelpKeyboard, "Ctrl+F1"}, {A::FileExit, "Alt+F4"}};
  for (const auto& [Action, Key] : Keys)
    EXPECT_EQ(Actions[Action]->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(Key))
        << MainActionInfo(Action).Name;
  // SetLanguageTexts replaces the text and tooltip of the actions. Switching back to language 1
  // shows the tooltip is rewritten, not kept from language 8.
  Actions.SetLanguageTexts(8);
  EXPECT_EQ(Actions[A::LogbookNew]->text(), QStringLiteral("Ny loggbok..."));
  EXPECT_EQ(Actions[A::InstrumentsCommunication]->toolTip(), QStringLiteral("Starta kommunikation"));
  Actions.SetLanguageTexts(1);
  EXPECT_EQ(Actions[A::InstrumentsCommunication]->toolTip(), QStringLiteral("Start communication"));
  // The object name is unchanged after both language switches.
  EXPECT_EQ(Actions[A::FileExit]->objectName(), QStringLiteral("ActionFileExit"));
}

// Every menu and submenu is captioned in each language, the chart submenus among them.
TEST(MainActions, EveryMenuHasACaptionInEveryLanguage) {
  // findChildren below searches this bar, so every menu TMainMenu builds must end up as its
  // descendant.
  QMenuBar Bar;
  QObject Owner;
  TMainActions Actions(&Owner);
  TMainMenu Menu(&Bar, Actions);
  // Both chart selection submenus must be found by these names before the titles are checked.
  ASSERT_NE(Menu.Find("Select chart"), nullptr);
  ASSERT_NE(Menu.Find("Select chart collection"), nullptr);
  for (int Language = 1; Language <= 8; ++Language) {
    Menu.SetLanguageTexts(Language);
    // findChildren is recursive, so nested submenus are counted too; at least 15 menus are
    // expected.
    const QList<QMenu*> Menus = Bar.findChildren<QMenu*>();
    EXPECT_GE(Menus.size(), 15);
    for (const QMenu* Sub : Menus) EXPECT_FALSE(Sub->title().isEmpty()) << Language;
  }
}
