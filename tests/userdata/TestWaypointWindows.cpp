/*
 * Tests the user-data waypoint windows: the tool frame, the group edit dialog, the group manager,
 * and the waypoint manager with its model. Each test builds a real navigation environment over the
 * user data folder and adds waypoints and groups through the user database. It then drives the
 * widgets with QTest clicks, key clicks, emitted signals or direct handler calls, and checks both
 * the widgets and the engine. Message boxes are answered by TMessageAnswer, TMessageAutoAnswer or
 * OnModal objects, which are set up before the action that shows them. Progress windows of long
 * steps are cancelled through an event filter, and some tests save pictures of the windows.
 */
#include <core/AppReg.h>
#include <core/FrmMsg.h>
#include <core/FrmWorkProgress.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataFilter.h>
#include <userdata/FraDataSelectItems.h>
#include <userdata/FrameWaypoints.h>
#include <userdata/FrmWaypointEdit.h>
#include <userdata/FrmWaypointGroupEdit.h>
#include <userdata/FrmWaypointGroupManager.h>
#include <userdata/FrmWaypointManager.h>
#include <userdata/WaypointManagerModel.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Converts degrees to the radians the engine works in, e.g. 52 * Deg is about 0.9076.
constexpr double Deg = M_PI / 180;
// Registry section of the tool window's settings; the tests read Prefix from it and write NewType
// into it with AppReg calls at the same level, 1.
const QString ToolKey = QStringLiteral("Desktop\\FloatWindowWaypoints");

// FEnv owns the whole environment; FUser and FManager are borrowed from it and must not be used
// once TearDown has reset FEnv.
class WaypointWindows : public TKvLibTest {
 protected:
  void SetUp() override {
    // The base setup runs first; the environment then takes its user folder from KvUserDataFolder.
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FUser = FEnv->UserDatabase;
    // The manager stays owned by the environment; only a raw pointer is kept.
    FManager = FEnv->WaypointManager.get();
  }
  // A change listener that keeps the kind of every change in the vector it is given.
  static void HearKind(void* Kinds, const TWaypointChange& C) {
    // Kinds is the context pointer given to AddListener, so the vector must outlive the
    // registration until RemoveListener.
    static_cast<std::vector<TWaypointChangeKind>*>(Kinds)->push_back(C.Kind);
  }
  // Count waypoints "W0", "W1", ... in the user database in one step, into Added when given.
  void AddNumbered(size_t Count, IWaypointList* Added) {
    std::vector<TNewWaypoint> New(Count);
    // Only the name is set: with Count 3000 the names run W0 to W2999, and the rest of each
    // TNewWaypoint keeps its defaults.
    for (size_t I = 0; I < New.size(); ++I) New[I].Name = "W" + std::to_string(I);
    IKvError* Error = nullptr;
    // All names go in one AddWaypoints call, so the database takes them as one batch.
    FUser->AddWaypoints(New.data(), static_cast<int32_t>(New.size()), Added, Error);
    // An ASSERT in a void helper only leaves the helper; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so the test stops too.
    ASSERT_EQ(Error, nullptr) << Why(Error);
  }
  void TearDown() override {
    // The environment goes before the base teardown, the reverse of the order SetUp built them in.
    FEnv.reset();
    TKvLibTest::TearDown();
  }

  IWaypoint* AddWaypoint(const QString& Name, double LatDeg = 52, double LonDeg = 4, IWaypointDatabase* D = nullptr) {
    IKvError* Error = nullptr;
    // The position is given in radians at altitude 0 with the manager's default type, in D or,
    // when D is null, in the user database.
    IWaypoint* W = (D ? D : FUser)->AddWaypoint({LatDeg * Deg, LonDeg * Deg, 0}, FManager->GetDefaultType(), Error);
    EXPECT_TRUE(W) << Why(Error);
    // The name is set after the add, so the engine first holds the waypoint unnamed.
    SetWaypointItemName(W, Name, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return W;
  }
  IWaypointGroup* AddGroup(const QString& Name, const std::vector<IWaypoint*>& Members = {},
                           IWaypointDatabase* D = nullptr) {
    IKvError* Error = nullptr;
    // Same choice of database as AddWaypoint: D when given, else the user database.
    IWaypointGroup* G = (D ? D : FUser)->AddGroup(Error);
    EXPECT_TRUE(G) << Why(Error);
    SetWaypointItemName(G, Name, Error);
    // Members join in the given order and share one Error, which is checked once after the loop.
    for (IWaypoint* W : Members) G->AddWaypoint(W, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return G;
  }
  static std::vector<IWaypoint*> Members(const IWaypointGroup* G) {
    std::vector<IWaypoint*> V;
    for (int32_t I = 0; I < G->GetWaypointCount(); ++I) V.push_back(G->GetWaypoint(I));
    // Sorted by pointer value, so two results compare equal whatever order the group keeps its
    // members in.
    std::sort(V.begin(), V.end());
    return V;
  }

  std::unique_ptr<THarvex4NavEnv> FEnv;
  IWaypointDatabase* FUser = nullptr;
  IWaypointManager* FManager = nullptr;
};

// ---- the tool window

class WaypointsToolWindow : public WaypointWindows {
 protected:
  void SetUp() override {
    WaypointWindows::SetUp();
    // FPanel owns the frame as its Qt parent, so resetting FPanel destroys the frame as well.
    FPanel = std::make_unique<QWidget>();
    FFrame = new TFrameWaypoints(FPanel.get(), FEnv.get());
    // 1 is the same viewer value the tests later pass to IsVisible.
    FFrame->ViewerMask = 1;
    FFrame->GroupList = FEnv->VisibleGroups.get();
    // Each selection callback counts one data change and rebuilds the visible waypoint list, as
    // the host would.
    FFrame->OnSelect = [this] {
      ++FDataChanges;
      FEnv->UpdateVisibleWaypoints();
    };
  }
  void TearDown() override {
    // The frame holds FEnv.get(), so the panel must go before the environment is reset.
    FPanel.reset();
    WaypointWindows::TearDown();
  }
  // The properties dialog answers with each step in turn: the step may move the waypoint and arm
  // the answer of the next message; true is OK.
  void ScriptEdits(std::vector<std::function<bool(IWaypoint*)>> Steps) {
    // FEdits counts how often the properties dialog opened; once the steps run out, every further
    // opening answers false (Cancel).
    FSteps = std::move(Steps);
    FEdits = 0;
    FFrame->EditWaypoints = [this](IWaypointList* List) {
      // The frame is expected to open the properties dialog for one waypoint at a time.
      EXPECT_EQ(List->GetCount(), 1);
      if (FEdits >= static_cast<int>(FSteps.size())) return false;
      // The step gets the single waypoint and its result stands for the dialog's OK or Cancel;
      // FEdits rises before the step runs.
      return FSteps[static_cast<size_t>(FEdits++)](List->GetItem(0));
    };
  }
  static std::function<bool(IWaypoint*)> MoveTo(double LatDeg, double LonDeg, bool Ok = true) {
    return [=](IWaypoint* W) {
      IKvError* Error = nullptr;
      // Any error from SetPosition is ignored; the step still answers Ok.
      W->SetPosition({LatDeg * Deg, LonDeg * Deg, 0}, Error);
      return Ok;
    };
  }

  std::unique_ptr<QWidget> FPanel;
  TFrameWaypoints* FFrame = nullptr;
  // Counts OnSelect callbacks, i.e. the times the frame reported changed data.
  int FDataChanges = 0;
  // Scripted answers of the properties dialog, used in order by the EditWaypoints callback.
  std::vector<std::function<bool(IWaypoint*)>> FSteps;
  int FEdits = 0;
  // An answer armed from inside a step, so it is alive for a message that comes after the dialog
  // returns.
  std::unique_ptr<TMessageAnswer> FNextAnswer;
};

TEST_F(WaypointsToolWindow, NewWaypointThenCancelLeavesNothing) {
  // The only step cancels the dialog opened for the new waypoint.
  ScriptEdits({[](IWaypoint*) { return false; }});
  QTest::mouseClick(FFrame->ButtonNewAdd(), Qt::LeftButton);
  EXPECT_EQ(FEdits, 1);
  // The waypoint made for the dialog is gone again: nothing is left in the database, nothing is
  // current, and no select callback ran.
  EXPECT_EQ(FUser->GetWaypointCount(), 0);
  EXPECT_EQ(FFrame->CurrentWaypoint(), nullptr);
  EXPECT_EQ(FDataChanges, 0);
}

// One run of the zero-position question: Answer replies to it, Waypoints is what remains (0 or 1)
// and Edits is how often the dialog opened.
struct TZeroCase {
  const char* Name;
  TMsgDlgBtn Answer;
  bool SecondEditOk;  // the properties dialog opened again after Cancel: OK with a non-zero position
  int Waypoints;
  int Edits;
};

// Runs the tool-window fixture once for each TZeroCase given below.
class ZeroPositionLoop : public WaypointsToolWindow, public ::testing::WithParamInterface<TZeroCase> {};

TEST_P(ZeroPositionLoop, AsksAgainUntilThePositionIsKeptOrTheWaypointGoes) {
  const TZeroCase& C = GetParam();
  // The group is picked as the new-waypoint group so that a kept waypoint is expected to end up in
  // it.
  IWaypointGroup* Group = AddGroup(QStringLiteral("Harbour"));
  FEnv->UpdateVisibleWaypoints();
  FFrame->FillGroupCombo();
  // Index 0 is "Ungrouped", so 1 is the only other group.
  FFrame->ComboBoxNewGroup()->setCurrentIndex(1);
  TMessageAnswer Visible;  // the group is hidden: it is made visible first
  // setCurrentIndex does not emit activated; the signal is emitted by hand to act like a user's
  // choice.
  emit FFrame->ComboBoxNewGroup()->activated(1);
  ASSERT_EQ(Visible.Shown, 1);
  // Made after Visible has answered its one message, so this object meets the zero-position
  // question.
  TMessageAnswer Answer(C.Answer);
  // The first step leaves longitude 0, which brings the question; the second, only reached after
  // Cancel, moves to 52.1, 4.5 and answers OK or Cancel.
  ScriptEdits({MoveTo(52.1, 0), MoveTo(52.1, 4.5, C.SecondEditOk)});
  QTest::mouseClick(FFrame->ButtonNewAdd(), Qt::LeftButton);
  // The question comes once in every case: after Cancel the second position is non-zero.
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_TRUE(Answer.Text.startsWith(QStringLiteral("Either the latitude or longitude value")));
  EXPECT_EQ(FEdits, C.Edits);
  EXPECT_EQ(FUser->GetWaypointCount(), C.Waypoints);
  EXPECT_EQ(Group->GetWaypointCount(), C.Waypoints);
  // A waypoint is current exactly when it was kept.
  EXPECT_EQ(FFrame->CurrentWaypoint() != nullptr, C.Waypoints == 1);
}

// Yes: kept after 1 edit. No: deleted after 1. Cancel reopens the dialog, so 2 edits: OK keeps it,
// Cancel deletes it.
INSTANTIATE_TEST_SUITE_P(Answers, ZeroPositionLoop,
                         ::testing::Values(TZeroCase{"YesKeepsIt", mbYes, true, 1, 1},
                                           TZeroCase{"NoDeletesIt", mbNo, true, 0, 1},
                                           TZeroCase{"CancelEditsAgainThenOk", mbCancel, true, 1, 2},
                                           TZeroCase{"CancelEditsAgainThenCancel", mbCancel, false, 0, 2}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(WaypointsToolWindow, ZeroPositionAskedAgainAfterAnEditThatKeepsAZero) {
  // Cancel, then the dialog leaves longitude 0: the question comes again, and No ends it.
  TMessageAnswer First(mbCancel);
  // Step 1 leaves longitude 0; First answers Cancel, so the dialog opens again. Step 2 keeps that
  // position, arms No for the next question and answers OK, so the question returns and No deletes
  // the waypoint.
  ScriptEdits({MoveTo(52.1, 0), [this](IWaypoint*) {
                 // Armed inside the step so it cannot take the first question, which First
                 // answers.
                 FNextAnswer = std::make_unique<TMessageAnswer>(mbNo);
                 return true;
               }});
  QTest::mouseClick(FFrame->ButtonNewAdd(), Qt::LeftButton);
  EXPECT_EQ(First.Shown, 1);
  ASSERT_TRUE(FNextAnswer);
  EXPECT_EQ(FNextAnswer->Shown, 1);
  EXPECT_EQ(FUser->GetWaypointCount(), 0);
}

TEST_F(WaypointsToolWindow, ReadOnlyWaypointCannotBeRenamedMovedOrDeleted) {
  IWaypoint* W = AddWaypoint(QStringLiteral("Lighthouse"));
  IKvError* Error = nullptr;
  // Read-only is set in the engine before the frame shows the waypoint.
  W->SetReadOnly(true, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  FFrame->SetCurrentWaypoint(W);
  EXPECT_EQ(FFrame->EditCurrentName()->text(), QStringLiteral("Lighthouse"));
  // Name, position, delete, edit and type controls are all disabled for a read-only waypoint.
  for (QWidget* Control : std::initializer_list<QWidget*>{FFrame->EditCurrentName(), FFrame->EditLatitude(),
                                                          FFrame->EditLongitude(), FFrame->ButtonCurrentDelete(),
                                                          FFrame->ButtonCurrentEdit(), FFrame->ButtonCurrentType()})
    EXPECT_FALSE(Control->isEnabled()) << Control->metaObject()->className();
  // Search only looks at the waypoint, so it stays enabled.
  EXPECT_TRUE(FFrame->ButtonCurrentSearch()->isEnabled());
  // Even when asked directly, nothing changes and nothing is asked.
  TMessageAnswer Never(mbYes);
  // The handler is called directly, bypassing the disabled button.
  FFrame->ButtonCurrentDeleteClick();
  // Lets queued events run, so a message posted for later would have been shown before the check.
  QTest::qWait(0);
  EXPECT_EQ(Never.Shown, 0);
  EXPECT_FALSE(W->IsDeleted());
  EXPECT_EQ(FUser->GetWaypointCount(), 1);
}

TEST_F(WaypointsToolWindow, EditsApplyAndARefusedOneShowsTheErrorAndTheStoredValue) {
  IWaypoint* W = AddWaypoint(QStringLiteral("Buoy 7"), 52, 4);
  FFrame->SetCurrentWaypoint(W);
  int Changes = 0;
  FFrame->OnChange = [&] { ++Changes; };
  // The typed letter is appended to "Buoy 7" and reaches the engine without any separate confirm
  // step.
  QTest::keyClicks(FFrame->EditCurrentName(), QStringLiteral("A"));
  EXPECT_EQ(GetWaypointItemName(W), QStringLiteral("Buoy 7A"));
  TGeoEdit* Latitude = FFrame->EditLatitude();
  // SetValue only fills the edit; OnExit, as on leaving the field, is what writes the value.
  Latitude->SetValue(53.25 * Deg);
  Latitude->OnExit();
  EXPECT_DOUBLE_EQ(W->GetLatitude(), 53.25 * Deg);
  // One change for the name and one for the latitude.
  EXPECT_EQ(Changes, 2);
  // The engine refuses a latitude beyond the pole: the error goes up to the event boundary (which
  // shows it) and the edit shows the stored value again.
  Latitude->SetValue(2.0);
  // 2.0 radians is about 114.6 degrees, past the pole; OnExit lets the engine's exception through.
  EXPECT_THROW(Latitude->OnExit(), Exception);
  EXPECT_DOUBLE_EQ(W->GetLatitude(), 53.25 * Deg);
  // The edit shows the stored 53.25 degrees again rather than the refused value.
  EXPECT_DOUBLE_EQ(Latitude->Value(), 53.25 * Deg);
}

TEST_F(WaypointsToolWindow, DeleteAsksThenClearsTheCurrentWaypoint) {
  IWaypoint* W = AddWaypoint(QStringLiteral("Wreck"));
  FFrame->SetCurrentWaypoint(W);
  TMessageAnswer Yes(mbYes);
  // A real click, which must show the confirmation that Yes answers.
  QTest::mouseClick(FFrame->ButtonCurrentDelete(), Qt::LeftButton);
  EXPECT_EQ(Yes.Shown, 1);
  EXPECT_EQ(Yes.Text, QStringLiteral("Are you sure you want to delete the selected waypoint ?"));
  EXPECT_EQ(FUser->GetWaypointCount(), 0);
  EXPECT_EQ(FFrame->CurrentWaypoint(), nullptr);
  EXPECT_FALSE(FFrame->EditCurrentName()->isEnabled());
  EXPECT_EQ(FFrame->EditCurrentName()->text(), QString());
  // With nothing current, the type label shows its empty placeholder.
  EXPECT_EQ(FFrame->LabelCurrentTypeValue()->text(), QStringLiteral("<...>"));
  // Deleting counts as one data change for the host.
  EXPECT_EQ(FDataChanges, 1);
}

TEST_F(WaypointsToolWindow, WaypointDeletedElsewhereStopsBeingCurrent) {
  IWaypoint* A = AddWaypoint(QStringLiteral("A"));
  IWaypoint* B = AddWaypoint(QStringLiteral("B"));
  FFrame->SetCurrentWaypoint(A);
  // Deleting some other waypoint leaves the current one alone.
  FFrame->ClearCurrentIf(B);
  EXPECT_EQ(FFrame->CurrentWaypoint(), A);
  FFrame->ClearCurrentIf(A);
  EXPECT_EQ(FFrame->CurrentWaypoint(), nullptr);
  FFrame->SetCurrentWaypoint(B);
  IKvError* Error = nullptr;
  // A delete done in the engine, not in the window, still clears the frame's current waypoint.
  B->Delete(Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  EXPECT_EQ(FFrame->CurrentWaypoint(), nullptr);
}

TEST_F(WaypointsToolWindow, HiddenGroupIsMadeVisibleOnceWithItsMessage) {
  IWaypointGroup* Group = AddGroup(QStringLiteral("Anchorages"));
  // The group is not in the visible list, so rebuilding the list leaves it hidden for viewer 1.
  FEnv->UpdateVisibleWaypoints();  // a group not in the visible list is hidden
  EXPECT_FALSE(Group->IsVisible(1));
  // The new group is offered at once: the window follows the engine's changes.
  QComboBox* Combo = FFrame->ComboBoxNewGroup();
  // FillGroupCombo is not called here: the new group is already listed with "Ungrouped" before it.
  ASSERT_EQ(Combo->count(), 2);
  EXPECT_EQ(Combo->itemText(0), QStringLiteral("Ungrouped"));
  EXPECT_EQ(Combo->itemText(1), QStringLiteral("Anchorages"));
  TMessageAnswer First;
  Combo->setCurrentIndex(1);
  // activated is emitted by hand, as setCurrentIndex does not emit it.
  emit Combo->activated(1);
  EXPECT_EQ(First.Shown, 1);
  EXPECT_EQ(First.Text, QStringLiteral("You have selected a waypoint group that is not visible.\r\n\r\n"
                                       "This waypoint group shall be made visible."));
  // Accepting the message puts the group in the visible list and makes it the new-waypoint group.
  EXPECT_TRUE(FEnv->VisibleGroups->Find(Group));
  EXPECT_EQ(FFrame->GetNewGroup(), Group);
  TMessageAnswer Second;
  // The group is visible now, so choosing it again asks nothing; qWait(0) gives a posted message
  // its chance.
  emit Combo->activated(1);
  QTest::qWait(0);
  EXPECT_EQ(Second.Shown, 0);
}

TEST_F(WaypointsToolWindow, PrefixWithSpaceRoundTrips) {
  FFrame->EditPrefix()->clear();
  // The typed prefix ends in two spaces.
  QTest::keyClicks(FFrame->EditPrefix(), QStringLiteral("WP  "));
  // Clicked only when unchecked, so the box ends up checked whatever state it started in.
  if (!FFrame->CheckBoxSpace()->isChecked()) QTest::mouseClick(FFrame->CheckBoxSpace(), Qt::LeftButton);
  // The stored prefix ends in a single space, and the name prefix used by the engine agrees.
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, ToolKey, QStringLiteral("Prefix"), QString()), QStringLiteral("WP "));
  EXPECT_EQ(GetWaypointNamePrefixStr(), QStringLiteral("WP "));
  // Destroying the first frame leaves the new one as the only frame reading the settings.
  FPanel.reset();
  QWidget Panel;
  TFrameWaypoints Frame(&Panel, FEnv.get());
  EXPECT_TRUE(Frame.CheckBoxSpace()->isChecked());
  // The new frame shows the trailing space as the checked box, with the text itself trimmed to
  // "WP".
  EXPECT_EQ(Frame.EditPrefix()->text(), QStringLiteral("WP"));
}

TEST_F(WaypointsToolWindow, RememberedGroupAndTypeFallBackWhenGone) {
  IWaypointGroup* Group = AddGroup(QStringLiteral("Fuel"));
  FFrame->FillGroupCombo();
  FFrame->ComboBoxNewGroup()->setCurrentIndex(1);
  TMessageAnswer Visible;
  // Answering Visible makes the hidden group visible and selects it for new waypoints.
  emit FFrame->ComboBoxNewGroup()->activated(1);
  FPanel.reset();  // saves the group
  IKvError* Error = nullptr;
  // A GUID that no waypoint type has, so the restored type has to fall back.
  AppRegWriteGUID(GetAppReg(), 1, ToolKey, QStringLiteral("NewType"), TGUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, Error);
  {
    QWidget Panel;
    // Scoped so this frame is gone before the group is deleted.
    TFrameWaypoints Frame(&Panel, FEnv.get());
    EXPECT_EQ(Frame.GetNewGroup(), Group);
    EXPECT_EQ(Frame.ComboBoxNewGroup()->currentText(), QStringLiteral("Fuel"));
    // The unknown type GUID falls back to the default type.
    EXPECT_EQ(Frame.GetNewType(), FManager->GetDefaultType());
  }
  // The group the settings still name no longer exists.
  Group->Delete(Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  QWidget Panel;
  TFrameWaypoints Frame(&Panel, FEnv.get());
  // A remembered group that is gone falls back to row 0, "Ungrouped", which is the default group.
  EXPECT_EQ(Frame.ComboBoxNewGroup()->currentIndex(), 0);
  EXPECT_EQ(Frame.GetNewGroup(), FManager->GetDefaultGroup());
  EXPECT_EQ(Frame.LabelNewTypeValue()->text(), QStringLiteral("Default type"));
}

TEST_F(WaypointsToolWindow, Pictures) {
  IWaypoint* W = AddWaypoint(QStringLiteral("Harbour entrance"), 53.4712, 5.0131);
  AddGroup(QStringLiteral("Harbours"), {W});
  // The lambda builds a fresh panel each time SaveWindowPictures calls it and returns it as the
  // owner of the frame.
  SaveWindowPictures(QStringLiteral("WaypointsToolWindow"), 3, [&] {
    auto Panel = std::make_unique<QWidget>();
    auto* Frame = new TFrameWaypoints(Panel.get(), FEnv.get());
    auto* Layout = new QVBoxLayout(Panel.get());
    // Zero margins so the frame fills the 300 x 440 panel.
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Frame);
    // A waypoint in a group is made current so the picture shows filled fields.
    Frame->SetCurrentWaypoint(W);
    Panel->resize(300, 440);
    return Panel;
  });
}

// ---- the group edit dialog

TEST_F(WaypointWindows, GroupEditRenamesAndSetsTheExactMembership) {
  IWaypoint* A = AddWaypoint(QStringLiteral("A"));
  IWaypoint* B = AddWaypoint(QStringLiteral("B"));
  IWaypoint* C = AddWaypoint(QStringLiteral("C"));
  // The dialog starts with A and B as members; C only appears on the left.
  IWaypointGroup* G = AddGroup(QStringLiteral("Old"), {A, B});
  TFormWaypointGroupEdit Form(FUser, G);
  EXPECT_EQ(Form.Picker()->GetSelectedCount(), 2);
  // 300 characters, more than the 255 a name is stored with.
  Form.EditName()->setText(QString(300, QLatin1Char('x')));
  // B back to the left, C to the right.
  TGroupedTreeView* Right = Form.Picker()->ListViewSelected();
  TGroupedTreeView* Left = Form.Picker()->ListViewFiltered();
  // An ASSERT inside the lambda only leaves the lambda; each name must match exactly one row,
  // wherever it sits in the tree.
  const auto Pick = [](TGroupedTreeView* View, const QString& Name) {
    const QModelIndexList Found = View->model()->match(View->model()->index(0, 0), Qt::DisplayRole, Name, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(Found.size(), 1) << Name.toStdString();
    View->selectionModel()->select(Found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  };
  Pick(Right, QStringLiteral("B"));
  // B goes back to the left.
  Form.Picker()->ButtonRemoveClick();
  Pick(Left, QStringLiteral("C"));
  // C goes to the right.
  Form.Picker()->ButtonAddClick();
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  // On OK the name is cut to 255 characters.
  EXPECT_EQ(GetWaypointItemName(G), QString(255, QLatin1Char('x')));
  std::vector<IWaypoint*> Expected{A, C};
  std::sort(Expected.begin(), Expected.end());
  // Membership becomes exactly what the right list held: A and C.
  EXPECT_EQ(Members(G), Expected);
}

TEST_F(WaypointWindows, GroupEditWithAnEmptyNameKeepsTheName) {
  IWaypointGroup* G = AddGroup(QStringLiteral("Moorings"), {AddWaypoint(QStringLiteral("A"))});
  TFormWaypointGroupEdit Form(FUser, G);
  // The name edit is left empty.
  Form.EditName()->clear();
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  // OK with an empty name keeps the old name and leaves the membership as it was.
  EXPECT_EQ(GetWaypointItemName(G), QStringLiteral("Moorings"));
  EXPECT_EQ(G->GetWaypointCount(), 1);
}

TEST_F(WaypointWindows, GroupEditWithAFailingAddKeepsTheOldMembershipAndStaysOpen) {
  IWaypoint* A = AddWaypoint(QStringLiteral("A"));
  IWaypoint* B = AddWaypoint(QStringLiteral("B"));
  IWaypoint* C = AddWaypoint(QStringLiteral("C"));
  IWaypointGroup* G = AddGroup(QStringLiteral("Mine"), {A, B});
  // A waypoint of another database cannot join a group of the user database.
  IWaypointDatabase* Other = CreateWaypointDatabase(FManager, QStringLiteral("Almanac"), 1, TGUID{7, 7, 7, {7}});
  ASSERT_TRUE(Other);
  IWaypoint* Foreign = AddWaypoint(QStringLiteral("Foreign"), 51, 3, Other);
  // Foreign also becomes a member of a group in Other.
  AddGroup(QStringLiteral("Theirs"), {Foreign}, Other);
  const std::vector<IWaypoint*> Before = Members(G);
  TFormWaypointGroupEdit Form(FUser, G);
  Form.EditName()->setText(QStringLiteral("Renamed"));
  // Every waypoint to the right, then A back: the add of Foreign fails after C went in, and the
  // removal of A must not stay either.
  Form.Picker()->ListViewFiltered()->selectAll();
  Form.Picker()->ButtonAddClick();
  TGroupedTreeView* Right = Form.Picker()->ListViewSelected();
  const QModelIndexList Found = Right->model()->match(Right->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("A"),
                                                      1, Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(Found.size(), 1);
  Right->selectionModel()->select(Found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Form.Picker()->ButtonRemoveClick();
  // A was moved back, leaving three on the right.
  ASSERT_EQ(Form.Picker()->GetSelectedCount(), 3);  // B, C, Foreign
  TMessageAnswer Error(mbOK);
  // Shown so that isVisible tells whether OK closed it.
  Form.show();
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  // The failed add shows one error, which mbOK acknowledges.
  EXPECT_EQ(Error.Shown, 1);
  EXPECT_TRUE(Form.isVisible());
  // Old members, old name, and no C: the partial changes are undone and the dialog stays open.
  EXPECT_EQ(Members(G), Before);
  EXPECT_EQ(GetWaypointItemName(G), QStringLiteral("Mine"));
  EXPECT_FALSE(G->Contains(C));
}

TEST_F(WaypointWindows, GroupEditPictures) {
  // Two groups with members, so both halves of the picker show content.
  IWaypointGroup* G = AddGroup(QStringLiteral("Harbours"), {AddWaypoint(QStringLiteral("Den Helder")),
                                                            AddWaypoint(QStringLiteral("Harlingen"))});
  AddGroup(QStringLiteral("Anchorages"), {AddWaypoint(QStringLiteral("Texel roads"))});
  SaveWindowPictures(QStringLiteral("WaypointGroupEdit"), 3,
                     [&] { return std::make_unique<TFormWaypointGroupEdit>(FUser, G); });
}

// ---- the group manager

TEST_F(WaypointWindows, GroupManagerNeverHighlightsRenamesOrDeletesUngrouped) {
  IWaypointGroup* G = AddGroup(QStringLiteral("Harbours"));
  // The manager lists the groups and edits the environment's visible groups.
  TFormWaypointGroupManager Form(FUser, FEnv->VisibleGroups.get());
  QTreeWidgetItem* Ungrouped = Form.RowOf(FManager->GetDefaultGroup());
  ASSERT_TRUE(Ungrouped);
  // The default group's row is labelled "Ungrouped".
  EXPECT_EQ(Ungrouped->text(TFormWaypointGroupManager::ColumnName), QStringLiteral("Ungrouped"));
  // Ungrouped is the first top-level row.
  EXPECT_EQ(Form.ListView()->indexOfTopLevelItem(Ungrouped), 0);
  // Ungrouped cannot be renamed.
  EXPECT_FALSE(Ungrouped->flags() & Qt::ItemIsEditable);
  // Select all picks only G: Ungrouped is never highlighted.
  Form.ListView()->selectAll();
  const QList<QTreeWidgetItem*> Selected = Form.ListView()->selectedItems();
  ASSERT_EQ(Selected.size(), 1);
  EXPECT_EQ(TFormWaypointGroupManager::GroupOf(Selected.first()), G);
  EXPECT_TRUE(Form.ButtonDelete()->isEnabled());
  // The confirmation lists a heading line and one line for the one group; Yes confirms.
  OnModal<TFormMsg>([](TFormMsg& Msg) {
    EXPECT_EQ(Msg.List().Count(), 2);  // the heading and the one group
    Msg.ButtonYes()->click();
  });
  QTest::mouseClick(Form.ButtonDelete(), Qt::LeftButton);
  // Only the default group is left.
  EXPECT_EQ(FManager->GetGroupCount(), 1);
  EXPECT_FALSE(FManager->GetDefaultGroup()->IsDeleted());
  // Reverse order: Ungrouped stays on top.
  Form.show();
  // A click 5 pixels into section 1 of the header sorts by that column, reversing the order.
  QTest::mouseClick(Form.ListView()->header()->viewport(), Qt::LeftButton, {},
                    QPoint(Form.ListView()->header()->sectionViewportPosition(1) + 5, 5));
  EXPECT_EQ(Form.ListView()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  // Even in descending order, Ungrouped stays the first row.
  EXPECT_EQ(Form.ListView()->indexOfTopLevelItem(Form.RowOf(FManager->GetDefaultGroup())), 0);
}

TEST_F(WaypointWindows, GroupManagerBoxesChangeTheVisibleGroupsAtOnce) {
  IWaypointGroup* A = AddGroup(QStringLiteral("A"));
  IWaypointGroup* B = AddGroup(QStringLiteral("B"));
  IWaypointGroupList* Visible = FEnv->VisibleGroups.get();
  // Starts with no visible groups, so every box in the manager starts unchecked.
  Visible->Clear();
  TFormWaypointGroupManager Form(FUser, Visible);
  // The parent of a group row is its database row.
  QTreeWidgetItem* Database = Form.RowOf(A)->parent();
  ASSERT_TRUE(Database);
  EXPECT_EQ(Database->text(TFormWaypointGroupManager::ColumnName), QStringLiteral("User database"));
  // Checking the database row puts every group of that database in the visible list.
  Database->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(Visible->Find(A));
  EXPECT_TRUE(Visible->Find(B));
  Form.RowOf(B)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(Visible->Find(B));
  // With one group unchecked, the database row shows a partial check.
  EXPECT_EQ(Database->checkState(0), Qt::PartiallyChecked);
  // Deleting a visible group takes it out of the list as well.
  Form.ListView()->clearSelection();
  Form.RowOf(A)->setSelected(true);
  // Yes confirms the delete.
  OnModal<TFormMsg>([](TFormMsg& Msg) { Msg.ButtonYes()->click(); });
  QTest::mouseClick(Form.ButtonDelete(), Qt::LeftButton);
  EXPECT_TRUE(A->IsDeleted());
  // Deleting A empties the visible list, which held only A.
  EXPECT_EQ(Visible->GetCount(), 0);
}

TEST_F(WaypointWindows, GroupManagerAddMakesACheckedHighlightedGroupToName) {
  TFormWaypointGroupManager Form(FUser, FEnv->VisibleGroups.get());
  // With no groups, the database row after Ungrouped holds one placeholder child.
  QTreeWidgetItem* Placeholder = Form.ListView()->topLevelItem(1)->child(0);
  EXPECT_EQ(Placeholder->text(1), QStringLiteral("No waypoint groups present in this database"));
  // Shown so the in-place editor can open.
  Form.show();
  QTest::mouseClick(Form.ButtonAdd(), Qt::LeftButton);
  ASSERT_EQ(FUser->GetGroupCount(), 1);
  IWaypointGroup* G = FUser->GetGroup(0);
  QTreeWidgetItem* Row = Form.RowOf(G);
  ASSERT_TRUE(Row);
  // The new row replaced the placeholder, leaving one child.
  EXPECT_EQ(Row->parent()->childCount(), 1);  // the placeholder went
  EXPECT_EQ(Row->checkState(0), Qt::Checked);
  // A new group is checked and visible at once.
  EXPECT_TRUE(FEnv->VisibleGroups->Find(G));
  EXPECT_TRUE(Row->isSelected());
  // Named in place: the editor is open on the name.
  auto* Editor = Form.ListView()->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(Editor);
  EXPECT_EQ(Editor->text(), GetWaypointItemName(G));
  // What the editor commits, 300 characters long: stored cut to 255.
  Row->setText(TFormWaypointGroupManager::ColumnName, QString(300, QLatin1Char('n')));
  EXPECT_EQ(GetWaypointItemName(G), QString(255, QLatin1Char('n')));
  // The row shows the cut name, matching what was stored.
  EXPECT_EQ(Row->text(TFormWaypointGroupManager::ColumnName), QString(255, QLatin1Char('n')));
  // An empty name is refused: told, the group keeps its name and the row opens for another.
  TMessageAutoAnswer Told;
  // A name of only spaces counts as empty.
  Row->setText(TFormWaypointGroupManager::ColumnName, QStringLiteral("  "));
  // The row shows the old name again at once.
  EXPECT_EQ(Row->text(TFormWaypointGroupManager::ColumnName), QString(255, QLatin1Char('n')));
  // The message comes asynchronously; the wait gives up after 60000 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Told.Texts.isEmpty(); }, 60000));
  // Runs what follows the message, such as reopening the editor.
  QApplication::processEvents();
  EXPECT_EQ(Told.Texts, QStringList{QStringLiteral("Please enter a name.")});
  EXPECT_EQ(GetWaypointItemName(G), QString(255, QLatin1Char('n')));
  EXPECT_EQ(Form.ListView()->currentItem(), Row);
  // The row is current again with an editor widget on the name column.
  EXPECT_NE(Form.ListView()->itemWidget(Row, TFormWaypointGroupManager::ColumnName), nullptr);
}

TEST_F(WaypointWindows, GroupManagerPictures) {
  AddGroup(QStringLiteral("Harbours"), {AddWaypoint(QStringLiteral("Den Helder"))});
  AddGroup(QStringLiteral("Anchorages"));
  // A second, empty database, so the picture shows two database rows.
  CreateWaypointDatabase(FManager, QStringLiteral("Almanac"), 1, TGUID{7, 7, 7, {7}});
  SaveWindowPictures(QStringLiteral("WaypointGroupManager"), 3, [&] {
    return std::make_unique<TFormWaypointGroupManager>(FUser, FEnv->VisibleGroups.get());
  });
}

// ---- the waypoint manager

TEST_F(WaypointWindows, ManagerModelPassesTheModelTesterThroughFillsSortsAndDeletes) {
  // WP1 to WP12: names where text order and number order differ.
  for (int I = 1; I <= 12; ++I) AddWaypoint(QStringLiteral("WP%1").arg(I));
  IWaypointDatabase* Other = CreateWaypointDatabase(FManager, QStringLiteral("Almanac"), 1, TGUID{7, 7, 7, {7}});
  AddWaypoint(QStringLiteral("Light"), 50, 1, Other);
  TWaypointManagerModel Model(FUser, UnitMetre);
  // Fatal mode stops the test on the first breach of the item model rules during the sorts, fills
  // and deletes below.
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // All waypoints the manager reports, from both databases.
  TKvPtr<IWaypointList> All(WaypointListCreate(0));
  for (int32_t I = 0; I < FManager->GetWaypointCount(); ++I) All->Add(FManager->GetWaypoint(I));
  // Sorted before the first Fill, so the fill has to apply the order already set.
  Model.sort(0, Qt::AscendingOrder);
  Model.Fill(All.get());
  // Two top-level rows, one per database.
  ASSERT_EQ(Model.rowCount(), 2);
  EXPECT_EQ(Model.index(0, 0).data().toString(), QStringLiteral("User database"));
  const QModelIndex User = Model.index(0, 0);
  EXPECT_EQ(Model.rowCount(User), 12);
  // Numbers are compared as numbers: WP2 follows WP1 instead of WP10.
  EXPECT_EQ(Model.index(1, 0, User).data().toString(), QStringLiteral("WP2"));  // numbers as numbers
  Model.sort(0, Qt::DescendingOrder);
  // The database row keeps its place when the sort reverses.
  EXPECT_EQ(Model.index(0, 0).data().toString(), QStringLiteral("User database"));
  // Descending by number puts WP12 first.
  EXPECT_EQ(Model.index(0, 0, Model.index(0, 0)).data().toString(), QStringLiteral("WP12"));
  // Drops the list's first entry, which the count of 11 afterwards shows was a user waypoint.
  All->Delete(0);
  Model.Fill(All.get());
  EXPECT_EQ(Model.rowCount(Model.index(0, 0)), 11);
}

TEST_F(WaypointWindows, ManagerShowsProximityInTheUsersUnit) {
  IWaypoint* Near = AddWaypoint(QStringLiteral("Near"));
  AddWaypoint(QStringLiteral("None"));
  IKvError* Error = nullptr;
  // The proximity is 150, in metres.
  Near->SetProximity(150, Error);
  // Shown in feet: 150 / 0.3048 is about 492.1, which reads as "492".
  FEnv->DistanceSmallUnit = UnitFoot;
  TFormWaypointManager Form(FEnv.get());
  TWaypointManagerModel* Model = Form.ListModel();
  EXPECT_EQ(Model->headerData(1, Qt::Horizontal).toString().startsWith(QStringLiteral("Proximity [")), true);
  const QModelIndex User = Model->index(0, 0);
  ASSERT_EQ(Model->rowCount(User), 2);
  EXPECT_EQ(Model->index(0, 1, User).data().toString(), QStringLiteral("492"));
  // A waypoint without a proximity shows "---" in dimmed text.
  EXPECT_EQ(Model->index(1, 1, User).data().toString(), QStringLiteral("---"));
  EXPECT_TRUE(Model->index(1, 1, User).data(TGroupedTreeModel::DimTextRole).toBool());
}

TEST_F(WaypointWindows, ManagerButtonsFollowTheHighlightedWaypoints) {
  IWaypoint* Editable = AddWaypoint(QStringLiteral("A"));
  IWaypoint* Fixed = AddWaypoint(QStringLiteral("B"));
  IKvError* Error = nullptr;
  // Fixed becomes read-only; Editable stays writable.
  Fixed->SetReadOnly(true, Error);
  TFormWaypointManager Form(FEnv.get());
  TWaypointManagerModel* Model = Form.ListModel();
  QItemSelectionModel* Selection = Form.ListView()->selectionModel();
  const QModelIndex User = Model->index(0, 0);
  // setCurrentIndex with NoUpdate only moves the current row, then select highlights it; the last
  // row given ends up current.
  const auto Highlight = [&](std::initializer_list<int> Rows) {
    Selection->clearSelection();
    for (int R : Rows) {
      Selection->setCurrentIndex(Model->index(R, 0, User), QItemSelectionModel::NoUpdate);
      Selection->select(Model->index(R, 0, User), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  };
  Highlight({1});
  EXPECT_EQ(Model->WaypointAt(Selection->currentIndex()), Fixed);
  // With only a read-only waypoint highlighted, Edit and Delete are disabled.
  EXPECT_FALSE(Form.ButtonEdit()->isEnabled());
  EXPECT_FALSE(Form.ButtonDelete()->isEnabled());
  // Find works on a single highlighted waypoint, even a read-only one.
  EXPECT_TRUE(Form.ButtonFind()->isEnabled());
  EXPECT_FALSE(Form.ButtonGroup()->isEnabled());  // only "Ungrouped" exists
  Highlight({0, 1});
  // Edit and Delete are enabled as soon as one highlighted waypoint can change.
  EXPECT_TRUE(Form.ButtonEdit()->isEnabled());
  EXPECT_TRUE(Form.ButtonDelete()->isEnabled());
  // With two waypoints highlighted, Find is disabled.
  EXPECT_FALSE(Form.ButtonFind()->isEnabled());
  // Deleting both deletes the editable one and says once that not all went.
  int Changed = 0;
  Form.OnChanged = [&] { ++Changed; };
  OnModal<TFormMsg>([](TFormMsg& Msg) {
    // The read-only waypoint is marked in the confirmation's list as item 2.
    EXPECT_TRUE(Msg.List().Items(2)->ReadOnly);
    Msg.ButtonYes()->click();
  });
  TMessageAutoAnswer Info;  // the note that not all went, whenever it comes
  QTest::mouseClick(Form.ButtonDelete(), Qt::LeftButton);
  // The note comes once for the whole delete, not once per waypoint.
  EXPECT_EQ(Info.Texts.size(), 1);
  EXPECT_TRUE(Editable->IsDeleted());
  EXPECT_FALSE(Fixed->IsDeleted());
  // OnChanged runs once for the whole delete.
  EXPECT_EQ(Changed, 1);
  // The list shows only the waypoint that is left.
  EXPECT_EQ(Model->rowCount(Model->index(0, 0)), 1);
}

// Presses Cancel in the progress window of the next long step of Form as soon as the step serves
// the event loop (at its start).
class TCancelProgress final : public QObject {
 public:
  // The filter watches only Form, for children added directly to it.
  explicit TCancelProgress(QWidget* Form) : FForm(Form) { Form->installEventFilter(this); }
  // Returning false lets every event go on to Form unchanged.
  bool eventFilter(QObject*, QEvent* Event) override {
    // Told while the window is still being made: it is looked for once the loop runs again.
    if (Event->type() == QEvent::ChildAdded && !Pressed)
      QTimer::singleShot(0, this, [this] {
        // findChild searches recursively, so a progress window anywhere under Form is found.
        auto* Progress = FForm->findChild<TFormWorkProgress*>();
        // Pressed keeps it to one press across the many ChildAdded events.
        if (!Progress || Pressed) return;
        Pressed = true;
        Progress->ButtonCancel()->click();
      });
    // Every event still reaches Form.
    return false;
  }
  // Read by ClickWithProgress after the click to tell whether Cancel was pressed.
  bool Pressed = false;

 private:
  QWidget* FForm;
};

// Clicks Button of Form; with Cancel, the progress window that opens for the work gets Cancel
// pressed, and the test fails when none opened.
void ClickWithProgress(QWidget& Form, QPushButton* Button, bool Cancel) {
  // Without Cancel no filter is installed and the work runs to the end.
  std::unique_ptr<TCancelProgress> Canceller = Cancel ? std::make_unique<TCancelProgress>(&Form) : nullptr;
  // The click returns only after the work, which serves events while it runs, so the timer has
  // fired by then.
  QTest::mouseClick(Button, Qt::LeftButton);
  if (Canceller) {
    // The filter object is destroyed when the function returns, and Qt then stops calling it.
    EXPECT_TRUE(Canceller->Pressed);
  }
}

// All highlighted waypoints go in one step; a Cancel in its progress window keeps every one of them
// (the engine's test stops one half way), and the list shows what is there either way.
TEST_F(WaypointWindows, ManagerDeleteGoesInOneStepOrNotAtAll) {
  // 3000 waypoints, enough for the delete to run as a long step with a progress window.
  ASSERT_NO_FATAL_FAILURE(AddNumbered(3000, nullptr));
  std::vector<TWaypointChangeKind> Heard;
  const TWaypointChangeListener Hear = HearKind;
  // Heard collects every change the manager announces while the test runs.
  FManager->AddListener(Hear, &Heard);
  TFormWaypointManager Form(FEnv.get());
  TWaypointManagerModel* Model = Form.ListModel();
  int Changed = 0;
  Form.OnChanged = [&] { ++Changed; };
  // The cancelled pass runs first so that the done pass still has all 3000 waypoints to delete.
  for (const bool Cancel : {true, false}) {
    SCOPED_TRACE(Cancel ? "cancelled" : "done");
    // Every waypoint row is highlighted, and Yes confirms the delete.
    Form.ListView()->selectAll();
    OnModal<TFormMsg>([](TFormMsg& Msg) { Msg.ButtonYes()->click(); });
    ClickWithProgress(Form, Form.ButtonDelete(), Cancel);
    EXPECT_EQ(FUser->GetWaypointCount(), Cancel ? 3000 : 0);
    EXPECT_EQ(Model->rowCount(Model->index(0, 0)), Cancel ? 3000 : 0);
    // The progress window is destroyed when its step ends, cancelled or not.
    EXPECT_EQ(Form.findChild<TFormWorkProgress*>(), nullptr);  // gone with its step
  }
  // The cancelled pass announces nothing; the done pass announces once for all 3000.
  EXPECT_EQ(Heard, std::vector<TWaypointChangeKind>{TWaypointChangeKind::DatabaseChanged});
  // OnChanged runs on both passes, including the cancelled one.
  EXPECT_EQ(Changed, 2);
  FManager->RemoveListener(Hear, &Heard);
}

// A group's new members join in one step and its old ones leave in another; a Cancel in the
// progress window leaves name and membership as they were and the dialog open.
TEST_F(WaypointWindows, GroupEditOfThousandsGoesInOneStepOrNotAtAll) {
  TKvPtr<IWaypointList> Added(WaypointListCreate(0));
  ASSERT_NO_FATAL_FAILURE(AddNumbered(3000, Added.get()));
  IKvError* Error = nullptr;
  IWaypointGroup* G = AddGroup(QStringLiteral("Harbour"));
  TKvPtr<IWaypointList> First(WaypointListCreate(0));
  for (int32_t I = 0; I < 1000; ++I) First->Add(Added->GetItem(I));  // W0 .. W999
  // W0 to W999 become members in one SetGroupMembers call, which returns the 1000 that joined.
  ASSERT_EQ(FUser->SetGroupMembers(First.get(), G, true, nullptr, nullptr, Error), 1000) << Why(Error);
  const std::vector<IWaypoint*> Before = Members(G);
  std::vector<TWaypointChangeKind> Heard;
  const TWaypointChangeListener Hear = HearKind;
  FManager->AddListener(Hear, &Heard);
  // The cancelled pass comes first, so the done pass still starts from Before.
  for (const bool Cancel : {true, false}) {
    SCOPED_TRACE(Cancel ? "cancelled" : "done");
    Heard.clear();
    // Each pass opens a fresh dialog on G.
    TFormWaypointGroupEdit Form(FUser, G);
    Form.EditName()->setText(QStringLiteral("Marina"));
    Form.Picker()->ListViewSelected()->selectAll();
    // All current members move back to the left.
    Form.Picker()->ButtonRemoveClick();
    TGroupedTreeView* Left = Form.Picker()->ListViewFiltered();
    // W1* matches W1, W10-W19, W100-W199 and W1000-W1999: 1 + 10 + 100 + 1000 = 1111 rows.
    const QModelIndexList Found =
        Left->model()->match(Left->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("W1*"), -1,
                             Qt::MatchWildcard | Qt::MatchRecursive);
    ASSERT_GE(Found.size(), 1000);  // W1000 .. W1999 at least
    QItemSelection Pick;
    for (const QModelIndex& Index : Found) Pick.select(Index, Index);
    Left->selectionModel()->select(Pick, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Of the 1111 picked, 111 were members already and 1000 are new.
    Form.Picker()->ButtonAddClick();
    // After: what was picked, most of it new, most of the old members gone.
    std::vector<IWaypoint*> After;
    for (int I = 0; I < Form.Picker()->GetSelectedCount(); ++I)
      After.push_back(static_cast<IWaypoint*>(Form.Picker()->GetSelected(I)));
    std::sort(After.begin(), After.end());
    // The right list holds exactly the rows that were picked.
    ASSERT_EQ(After.size(), Found.size());
    Form.show();
    // With Cancel, the progress window of the OK step gets Cancel pressed.
    ClickWithProgress(Form, Form.ButtonOk(), Cancel);
    // A cancelled OK keeps the dialog open; a finished one closes it.
    EXPECT_EQ(Form.isVisible(), Cancel);
    EXPECT_EQ(Members(G), Cancel ? Before : After);
    EXPECT_EQ(GetWaypointItemName(G), Cancel ? QStringLiteral("Harbour") : QStringLiteral("Marina"));
    EXPECT_EQ(Form.findChild<TFormWorkProgress*>(), nullptr);  // gone with its step
    if (!Cancel) {
      // The name, the joins, the leaves: three announcements, not one per waypoint.
      EXPECT_EQ(std::count(Heard.begin(), Heard.end(), TWaypointChangeKind::DatabaseChanged), 2);
      // At most one more, for the name.
      EXPECT_LE(Heard.size(), 3u);
    }
  }
  FManager->RemoveListener(Hear, &Heard);
}

// The properties of thousands of waypoints go in one step; a Cancel in its progress window leaves
// every waypoint as it was and the dialog open.
TEST_F(WaypointWindows, PropertiesOfThousandsGoInOneStepOrNotAtAll) {
  TKvPtr<IWaypointList> Added(WaypointListCreate(0));
  ASSERT_NO_FATAL_FAILURE(AddNumbered(3000, Added.get()));
  std::vector<TWaypointChangeKind> Heard;
  const TWaypointChangeListener Hear = HearKind;
  FManager->AddListener(Hear, &Heard);
  for (const bool Cancel : {true, false}) {
    SCOPED_TRACE(Cancel ? "cancelled" : "done");
    Heard.clear();
    // One dialog edits all 3000 waypoints at once.
    TFormWaypointEdit Form(Added.get(), FEnv.get());
    // The text reaches each waypoint as its comment, which the check below reads.
    Form.EditSubName()->setText(QStringLiteral("Mooring"));
    Form.show();
    ClickWithProgress(Form, Form.ButtonOk(), Cancel);
    EXPECT_EQ(Form.isVisible(), Cancel);
    int32_t Written = 0;
    for (int32_t I = 0; I < Added->GetCount(); ++I)
      Written += GetWaypointComment(Added->GetItem(I)) == QStringLiteral("Mooring") ? 1 : 0;
    // Cancel writes nothing; done writes all 3000.
    EXPECT_EQ(Written, Cancel ? 0 : 3000);
    // The finished write is announced once, and the cancelled one not at all.
    EXPECT_EQ(Heard, Cancel ? std::vector<TWaypointChangeKind>{}
                            : std::vector<TWaypointChangeKind>{TWaypointChangeKind::DatabaseChanged});
    EXPECT_EQ(Form.findChild<TFormWorkProgress*>(), nullptr);  // gone with its step
  }
  FManager->RemoveListener(Hear, &Heard);
}

TEST_F(WaypointWindows, ManagerFindAndNavigateReturnTheFocusedWaypoint) {
  AddWaypoint(QStringLiteral("A"));
  IWaypoint* B = AddWaypoint(QStringLiteral("B"));
  // Action 1 clicks Find and 2 clicks Navigate to; Result gives back the one clicked.
  for (uint8_t Action : {uint8_t(1), uint8_t(2)}) {
    // OnModal acts on the dialog once Execute shows it.
    OnModal<TFormWaypointManager>([Action](TFormWaypointManager& Form) {
      // Row 1 under the user database is B, after A.
      const QModelIndex Row = Form.ListModel()->index(1, 0, Form.ListModel()->index(0, 0));
      Form.ListView()->setCurrentIndex(Row);
      QTest::mouseClick(Action == 1 ? Form.ButtonFind() : Form.ButtonNavigateTo(), Qt::LeftButton);
    });
    IWaypoint* Chosen = nullptr;
    uint8_t Result = 0;
    // Execute shows the dialog modally and fills Chosen and Result when it closes.
    TFormWaypointManager::Execute(FEnv.get(), Chosen, {}, Result);
    EXPECT_EQ(Chosen, B);
    EXPECT_EQ(Result, Action);
  }
  // Rejecting closes the dialog without a choice.
  OnModal<TFormWaypointManager>([](TFormWaypointManager& Form) { Form.reject(); });
  IWaypoint* Chosen = B;
  uint8_t Result = 2;
  TFormWaypointManager::Execute(FEnv.get(), Chosen, {}, Result);
  // Cancel clears Chosen and Result, even though they held B and 2 beforehand.
  EXPECT_EQ(Chosen, nullptr);
  EXPECT_EQ(Result, 0);
}

TEST_F(WaypointWindows, ManagerListFollowsTheFilterAndKeepsItsVisibility) {
  IWaypoint* A = AddWaypoint(QStringLiteral("A"));
  IWaypoint* B = AddWaypoint(QStringLiteral("B"));
  AddGroup(QStringLiteral("First"), {A});
  AddGroup(QStringLiteral("Second"), {B});
  TFormWaypointManager Form(FEnv.get());
  TWaypointManagerModel* Model = Form.ListModel();
  // Both waypoints are listed before any filter is applied.
  EXPECT_EQ(Model->rowCount(Model->index(0, 0)), 2);
  // Uncheck "Second" in the filter.
  QTreeWidget* Tree = Form.Filter()->Tree();
  // Any filter row whose text begins with "Second", at any depth.
  const QList<QTreeWidgetItem*> Rows = Tree->findItems(QStringLiteral("Second"), Qt::MatchStartsWith | Qt::MatchRecursive);
  ASSERT_EQ(Rows.size(), 1);
  Rows.first()->setCheckState(0, Qt::Unchecked);
  // The list follows the filter at once: only A is left.
  ASSERT_EQ(Model->rowCount(Model->index(0, 0)), 1);
  EXPECT_EQ(Model->WaypointAt(Model->index(0, 0, Model->index(0, 0))), A);
  // The refill leaves nothing highlighted, so the Group button is off.
  EXPECT_TRUE(Form.ButtonGroup()->isEnabled() == false);  // nothing highlighted
  // Shown so isVisible reflects the real panel state.
  Form.show();
  EXPECT_TRUE(Form.PanelFilter()->isVisible());
  // Collapse hides the filter panel and stores that it is hidden.
  QTest::mouseClick(Form.ButtonCollapse(), Qt::LeftButton);
  EXPECT_FALSE(Form.PanelFilter()->isVisible());
  // The hidden state is stored under the manager's settings key.
  EXPECT_FALSE(AppRegReadBoolDef(GetAppReg(), 1, QStringLiteral("Desktop\\WaypointSettings"),
                                 QStringLiteral("FilterVisible"), true));
  TFormWaypointManager Again(FEnv.get());
  // A new manager starts with the filter panel hidden.
  EXPECT_TRUE(Again.PanelFilter()->isHidden());
}

TEST_F(WaypointWindows, ManagerPictures) {
  const char* Names[] = {"Den Helder", "Harlingen", "Texel roads", "Vlieland", "Terschelling", "Ameland"};
  std::vector<IWaypoint*> Ws;
  for (const char* N : Names) Ws.push_back(AddWaypoint(QString::fromUtf8(N), 53, 5));
  IKvError* Error = nullptr;
  // The first three waypoints get a comment, a proximity and read-only, so the picture shows each
  // kind of cell.
  SetWaypointComment(Ws[0], QStringLiteral("Fuel and water"), Error);
  Ws[1]->SetProximity(200, Error);
  Ws[2]->SetReadOnly(true, Error);
  // A group with two of the waypoints, so the filter shows a named group as well as Ungrouped.
  AddGroup(QStringLiteral("Harbours"), {Ws[0], Ws[1]});
  SaveWindowPictures(QStringLiteral("WaypointManager"), 4,
                     [&] { return std::make_unique<TFormWaypointManager>(FEnv.get()); });
}

// The group filter's own texts ("Base de données utilisateur", "Sans groupe", its caption) show whole
// in every language.
TEST_F(WaypointWindows, TheGroupFilterShowsItsTextsWholeInEveryLanguage) {
  AddGroup(QStringLiteral("Harbours"), {AddWaypoint(QStringLiteral("Den Helder"), 53, 5)});
  // Every language from 1 to 8 in turn, each in its own scope.
  for (int Language = 1; Language <= 8; ++Language) {
    SCOPED_TRACE(Language);
    TLanguageScope Scope(Language);
    TFormWaypointManager Form(FEnv.get());
    Form.show();
    // Waits until the window is on screen so the viewport width is the real one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    QTreeWidget* Tree = Form.PanelFilter()->findChild<QTreeWidget*>();
    ASSERT_TRUE(Tree);
    // Expanded so the child rows count in the width hint.
    Tree->expandAll();
    // QTreeView's override of sizeHintForColumn is protected; the call goes through the public
    // QAbstractItemView declaration and still runs the tree's override.
    EXPECT_LE(static_cast<QAbstractItemView*>(Tree)->sizeHintForColumn(0), Tree->viewport()->width());
    // The header's hint for the caption must fit in the viewport too.
    EXPECT_LE(Tree->header()->sectionSizeHint(0), Tree->viewport()->width());
  }
}

}  // namespace
