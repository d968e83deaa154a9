/*
 * Drives the route manager dialog and its tree model against a test environment that holds a user
 * database plus two extra databases, Beta 9 and Beta 10, made in SetUp. Each test adds routes and
 * builds a TFormRouteManager. It then works the form through its model (setData, SetChecked,
 * CheckedRoutes), its tree's selection model and its buttons. The checks cover the tree's texts,
 * flags and check states, the enabled buttons, the messages shown, and what ApplyVisibility writes
 * to the environment's visible routes. Some tests run the dialog modally through Execute and
 * answer it from zero-delay timers that fire inside its event loop.
 */
#include <core/FrmMsg.h>
#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/KvDrawing.h>
#include <core/KvUnits.h>

#include <kvlib/nav/KvNavBoat.h>

#include <userdata/FrameRoutes.h>
#include <userdata/FrmRouteInfo.h>
#include <userdata/FrmRouteManager.h>
#include <userdata/RouteManagerModel.h>

#include "RouteTestEnv.h"
#include "support/MessageAnswer.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using M = TRouteManagerModel;

// Fixture adding the two extra databases, with helpers that read the tree back as text and that
// select routes and refresh the buttons.
class RouteManager : public TRouteTestEnv {
 protected:
  void SetUp() override {
    TRouteTestEnv::SetUp();
    // The databases are made after the base SetUp, which provides FEnv, and each gets its own
    // GUID.
    FBeta9 = FEnv->WaypointManager->CreateDatabase("Beta 9", 1, TGUID{9, 0, 0, {}});
    FBeta10 = FEnv->WaypointManager->CreateDatabase("Beta 10", 1, TGUID{10, 0, 0, {}});
  }
  // Column 1 of every row, databases and their children, in tree order.
  static QStringList Texts(const TRouteManagerModel& Model) {
    QStringList Rows;
    // Database rows sit at the top level; their routes, or a placeholder row when there are none,
    // are their children.
    for (int D = 0; D < Model.rowCount(); ++D) {
      const QModelIndex Database = Model.index(D, 0);
      Rows << Database.data().toString();
      for (int R = 0; R < Model.rowCount(Database); ++R)
        Rows << QStringLiteral("  ") + Model.index(R, M::ColName, Database).data().toString();
    }
    return Rows;
  }
  IWaypointRoute* Stored(INavRoute* Route) { return Route->GetStoredRoute(); }
  // Replaces the selection with the whole rows of the given routes and makes the first one current
  // without changing the selection. Routes must not be empty, since its first element is read.
  // UpdateButtons is called by hand so the button states follow the new selection at once.
  void Select(TFormRouteManager& Form, std::initializer_list<IWaypointRoute*> Routes) {
    Form.Tree()->selectionModel()->clear();
    for (IWaypointRoute* Route : Routes)
      Form.Tree()->selectionModel()->select(Form.Model()->IndexOf(Route),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Form.Tree()->selectionModel()->setCurrentIndex(Form.Model()->IndexOf(*Routes.begin()), QItemSelectionModel::NoUpdate);
    Form.UpdateButtons();
  }
  IWaypointDatabase* FBeta9 = nullptr;
  IWaypointDatabase* FBeta10 = nullptr;
};

// Databases sort with the user database first whatever the direction. Routes sort by name without
// regard to case and with numbers by value, so r9 comes before R10 and Beta 9 before Beta 10.
TEST_F(RouteManager, DatabasesWithTheUserDatabaseFirstInBothDirectionsAndRoutesByName) {
  AddRoute(QStringLiteral("R10"), 2);
  AddRoute(QStringLiteral("r9"), 3);
  AddRoute(QStringLiteral("Short"), 0);
  AddRoute(QStringLiteral("Far"), 2, FBeta10);
  TFormRouteManager Form(FEnv.get());
  // The tester checks the model's structure and signals for the rest of the test and stops it at
  // the first violation.
  QAbstractItemModelTester Tester(Form.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(Form.Model()->headerData(M::ColPoints, Qt::Horizontal).toString(), QStringLiteral("Route points"));
  EXPECT_EQ(Texts(*Form.Model()),
            (QStringList{"User database", "  r9", "  R10", "  Short", "Beta 9", "  No routes present in this database",
                         "Beta 10", "  Far"}));
  // A click on the name column reverses the order: routes descend, Beta 10 moves ahead of Beta 9,
  // and the user database stays first.
  Form.Tree()->header()->sectionClicked(M::ColName);
  EXPECT_EQ(Texts(*Form.Model()),
            (QStringList{"User database", "  Short", "  R10", "  r9", "Beta 10", "  Far", "Beta 9",
                         "  No routes present in this database"}));
  // Another column keeps the direction: by point count, most first.
  Form.Tree()->header()->sectionClicked(M::ColPoints);
  // r9 was added with 3 points, R10 with 2 and Short with 0, which gives this order.
  EXPECT_EQ(Texts(*Form.Model()).mid(0, 4), (QStringList{"User database", "  r9", "  R10", "  Short"}));
  // The visibility column does not become the sort column when clicked.
  Form.Tree()->header()->sectionClicked(M::ColVisible);
  EXPECT_EQ(Form.Model()->SortColumn(), M::ColPoints);

  const QModelIndex User = Form.Model()->index(0, 0);
  // A route with no points shows an empty length but a point count of 0.
  const QModelIndex Short = Form.Model()->IndexOf(FEnv->UserDatabase->GetRoute(2), M::ColName);
  EXPECT_EQ(Form.Model()->index(Short.row(), M::ColLength, User).data().toString(), QString());
  EXPECT_EQ(Form.Model()->index(Short.row(), M::ColPoints, User).data().toString(), QStringLiteral("0"));
  // The length is formatted with two decimals and the nautical mile unit text.
  const QModelIndex R9 = Form.Model()->IndexOf(FEnv->UserDatabase->GetRoute(1), M::ColLength);
  EXPECT_EQ(R9.data().toString(), QStringLiteral("2.00 ") + UnitToStr(UnitNauticalMile));
  // Database rows and the placeholder cannot be selected, checked or renamed.
  const QModelIndex Placeholder = Form.Model()->index(0, M::ColName, Form.Model()->index(2, 0));
  ASSERT_TRUE(Form.Model()->IsPlaceholderRow(Placeholder));
  EXPECT_EQ(Form.Model()->flags(Placeholder), Qt::ItemIsEnabled);
  // A database with routes has a box for all of them; one without routes has none.
  EXPECT_EQ(Form.Model()->flags(User), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  // Only the database row's first column carries the box; its name column is merely enabled.
  EXPECT_EQ(Form.Model()->flags(User.siblingAtColumn(M::ColName)), Qt::ItemIsEnabled);
  EXPECT_EQ(Form.Model()->flags(Form.Model()->index(2, 0)), Qt::ItemIsEnabled);
  // Beta 9 has no routes, so it reports no check state at all and refuses a check, as does the
  // placeholder's first column.
  EXPECT_FALSE(Form.Model()->index(2, 0).data(Qt::CheckStateRole).isValid());
  EXPECT_FALSE(Form.Model()->setData(Form.Model()->index(2, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_FALSE(Form.Model()->setData(Placeholder.siblingAtColumn(0), Qt::Checked, Qt::CheckStateRole));
  // Selecting a database row leaves the selection empty, as its flags lack ItemIsSelectable.
  Form.Tree()->selectionModel()->select(User, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_TRUE(Form.Tree()->selectionModel()->selectedRows().isEmpty());
}

// A route without points allows only edit and delete, a selection of several routes disables edit,
// and a read-only route can be started but neither edited nor deleted.
TEST_F(RouteManager, ARouteWithoutPointsCanOnlyBeEditedOrDeleted) {
  INavRoute* Empty = AddRoute(QStringLiteral("Empty"), 0);
  INavRoute* Full = AddRoute(QStringLiteral("Full"), 2);
  TFormRouteManager Form(FEnv.get());
  Select(Form, {Stored(Empty)});
  EXPECT_TRUE(Form.ButtonEdit()->isEnabled());
  EXPECT_TRUE(Form.ButtonDelete()->isEnabled());
  EXPECT_FALSE(Form.ButtonStart()->isEnabled());
  EXPECT_FALSE(Form.ButtonFind()->isEnabled());
  EXPECT_FALSE(Form.ButtonOverview()->isEnabled());
  Select(Form, {Stored(Empty), Stored(Full)});
  EXPECT_FALSE(Form.ButtonEdit()->isEnabled());
  EXPECT_TRUE(Form.ButtonDelete()->isEnabled());
  IKvError* Error = nullptr;
  Stored(Full)->SetReadOnly(true, Error);
  Select(Form, {Stored(Full)});
  EXPECT_FALSE(Form.ButtonEdit()->isEnabled());
  EXPECT_FALSE(Form.ButtonDelete()->isEnabled());
  EXPECT_TRUE(Form.ButtonStart()->isEnabled());
}

// Neither the navigated route nor the edited one can be unchecked: setData refuses and a message
// says why, while other routes uncheck freely.
TEST_F(RouteManager, TheNavigatedAndTheEditedRouteCannotBeHidden) {
  INavRoute* Active = AddRoute(QStringLiteral("Active"), 2);
  INavRoute* Edited = AddRoute(QStringLiteral("Edited"), 2);
  INavRoute* Other = AddRoute(QStringLiteral("Other"), 2);
  IKvError* Error = nullptr;
  // Both states are set before the form is built and must hold, or the checks below prove nothing.
  FEnv->Boat->StartRoute(Active, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  FEnv->EditRoute(Edited, nullptr, false);
  ASSERT_EQ(FEnv->EditedRoute, Edited);
  TFormRouteManager Form(FEnv.get());
  // All three are made visible first, so each case tries to uncheck a checked box.
  for (INavRoute* Route : {Active, Edited, Other})
    Form.Model()->SetChecked(Stored(Route), true);
  struct Case {
    INavRoute* Route;
    const char* Message;
  };
  for (const Case& C :
       {Case{Active, "The route you are navigating on (current route) cannot be made invisible."},
        Case{Edited, "The route you are currently editing cannot be made invisible."}, Case{Other, nullptr}}) {
    // A fresh TMessageAnswer per case catches only that case's message; for Other the expected
    // text is empty.
    TMessageAnswer Answer;
    const QModelIndex Box = Form.Model()->IndexOf(Stored(C.Route), M::ColVisible);
    const bool Changed = Form.Model()->setData(Box, Qt::Unchecked, Qt::CheckStateRole);
    // Lets queued events run before the answer and the box are read.
    QApplication::processEvents();
    EXPECT_EQ(Changed, C.Message == nullptr);
    EXPECT_EQ(Answer.Text, QString::fromLatin1(C.Message ? C.Message : "")) << C.Message;
    EXPECT_EQ(Box.data(Qt::CheckStateRole).toInt(), C.Message ? Qt::Checked : Qt::Unchecked);
  }
  // The navigated route's name is bold and green, the edited one's red.
  EXPECT_TRUE(Form.Model()->IndexOf(Stored(Active), M::ColName).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(Form.Model()->IndexOf(Stored(Active), M::ColName).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 127, 0));
  EXPECT_EQ(Form.Model()->IndexOf(Stored(Edited), M::ColName).data(Qt::ForegroundRole).value<QColor>(), QColor(127, 0, 0));

  // Closed: the checked routes are the visible ones, in tree order.
  Form.ApplyVisibility();
  // Other was unchecked above, so only two remain, in tree order: Active before Edited.
  ASSERT_EQ(FEnv->VisibleRoutes->GetCount(), 2);
  EXPECT_EQ(FEnv->VisibleRoutes->GetItem(0), Stored(Active));
  EXPECT_EQ(FEnv->VisibleRoutes->GetItem(1), Stored(Edited));
  // Editing and navigation are ended so no route stays edited or navigated when the test ends.
  FEnv->EndEditRoute(false);
  FEnv->Boat->StopRoute();
}

// While a route is navigated, its Start button reads Stop and stops navigation without closing the
// dialog. Start, Find and Edit on another route accept the dialog with their own action code and
// make that route visible.
TEST_F(RouteManager, StopKeepsTheDialogOpenStartClosesItWithTheRoute) {
  INavRoute* Active = AddRoute(QStringLiteral("Active"), 2);
  INavRoute* Next = AddRoute(QStringLiteral("Next"), 2);
  IKvError* Error = nullptr;
  FEnv->Boat->StartRoute(Active, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  TFormRouteManager Form(FEnv.get());
  Form.show();
  Select(Form, {Stored(Active)});
  EXPECT_EQ(Form.ButtonStart()->text(), QStringLiteral("Stop"));
  Form.ButtonStart()->click();
  EXPECT_EQ(FEnv->GetActiveRoute(), nullptr);
  EXPECT_TRUE(Form.isVisible());
  EXPECT_EQ(Form.ButtonStart()->text(), QStringLiteral("Start"));
  // Stop leaves the result's action at 0, the same value that closing the dialog leaves in
  // ExecuteAppliesTheVisibilityWhateverTheResult.
  EXPECT_EQ(Form.Result().Action, 0);
  // The stopped route may now be hidden.
  EXPECT_TRUE(Form.Model()->setData(Form.Model()->IndexOf(Stored(Active)), Qt::Unchecked, Qt::CheckStateRole));

  struct Case {
    QPushButton* Button;
    uint8_t Action;
  };
  // Each button gives its action code: Start 3, Find 2, Edit 1. Before each click Next is
  // unchecked and the dialog is shown again, since the previous click accepted and hid it. The
  // last check thus proves that the click itself made Next visible.
  for (const Case& C : {Case{Form.ButtonStart(), 3}, Case{Form.ButtonFind(), 2}, Case{Form.ButtonEdit(), 1}}) {
    Form.Model()->SetChecked(Stored(Next), false);
    Form.show();
    Select(Form, {Stored(Next)});
    C.Button->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_EQ(Form.Result().Action, C.Action);
    EXPECT_EQ(Form.Result().Route, Stored(Next));
    EXPECT_EQ(Form.Model()->IndexOf(Stored(Next)).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  }
}

// Deleting a selection that holds a read-only route asks once about all of them, marking the
// read-only one. It deletes the others, says once that not all could go, and hides every selected
// route.
TEST_F(RouteManager, DeleteKeepsReadOnlyRoutesAndSaysSoOnce) {
  INavRoute* Plain = AddRoute(QStringLiteral("Plain"), 2);
  INavRoute* Locked = AddRoute(QStringLiteral("Locked"), 2, FBeta9);
  INavRoute* Kept = AddRoute(QStringLiteral("Kept"), 2);
  IKvError* Error = nullptr;
  Stored(Locked)->SetReadOnly(true, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  IWaypointRoute* LockedRoute = Stored(Locked);
  TFormRouteManager Form(FEnv.get());
  // All three start visible, so the test can see which ones leave VisibleRoutes.
  for (INavRoute* Route : {Plain, Locked, Kept}) Form.Model()->SetChecked(Stored(Route), true);
  Form.ApplyVisibility();
  ASSERT_EQ(FEnv->VisibleRoutes->GetCount(), 3);
  Select(Form, {Stored(Plain), LockedRoute});
  QStringList Asked;
  TMessageAnswer* Told = nullptr;
  // The zero-delay timer fires inside the confirmation's own modal loop, started by the Delete
  // click below. It records each listed route as database/name, with " ro" for read-only ones, and
  // answers Yes.
  QTimer::singleShot(0, [&] {
    auto* Confirm = qobject_cast<TFormMsg*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Confirm);
    for (int I = 0; I < Confirm->List().Count(); ++I)
      Asked << Confirm->List().Items(I)->Group + u'/' + Confirm->List().Items(I)->Text +
                   (Confirm->List().Items(I)->ReadOnly ? QStringLiteral(" ro") : QString());
    // The catcher is made only now, so it counts just the messages after the confirmation; it
    // outlives the lambda and is deleted further down.
    Told = new TMessageAnswer;
    Confirm->ButtonYes()->click();
  });
  Form.ButtonDelete()->click();
  EXPECT_TRUE(Asked.contains(QStringLiteral("User database/Plain")));
  EXPECT_TRUE(Asked.contains(QStringLiteral("Beta 9/Locked ro")));
  ASSERT_TRUE(Told);
  EXPECT_EQ(Told->Shown, 1);
  EXPECT_EQ(Told->Text,
            QStringLiteral("Not all selected routes could be deleted, because the selection contained 'read-only' routes."));
  delete Told;
  // Plain is gone, Locked stays in Beta 9 and Kept is untouched.
  EXPECT_EQ(Texts(*Form.Model()), (QStringList{"User database", "  Kept", "Beta 9", "  Locked", "Beta 10",
                                               "  No routes present in this database"}));
  // Every selected route left the visible ones, the kept read-only one too.
  ASSERT_EQ(FEnv->VisibleRoutes->GetCount(), 1);
  EXPECT_EQ(FEnv->VisibleRoutes->GetItem(0), Stored(Kept));
  EXPECT_EQ(Form.Model()->IndexOf(LockedRoute).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

// An empty name is accepted but changes nothing, and a 300-character name is cut to 255
// characters; the renamed route then sorts after B.
TEST_F(RouteManager, RenamingInPlaceKeepsANameAndSortsAgain) {
  INavRoute* A = AddRoute(QStringLiteral("A"), 2);
  AddRoute(QStringLiteral("B"), 2);
  TFormRouteManager Form(FEnv.get());
  const QModelIndex Name = Form.Model()->IndexOf(Stored(A), M::ColName);
  EXPECT_TRUE(Form.Model()->flags(Name) & Qt::ItemIsEditable);
  EXPECT_TRUE(Form.Model()->setData(Name, QString(), Qt::EditRole));
  EXPECT_EQ(GetWaypointItemName(Stored(A)), QStringLiteral("A"));
  EXPECT_TRUE(Form.Model()->setData(Name, QString(300, u'C'), Qt::EditRole));
  // Lets any deferred work run before the name and the order are read.
  QApplication::processEvents();
  EXPECT_EQ(GetWaypointItemName(Stored(A)), QString(255, u'C'));
  EXPECT_EQ(Texts(*Form.Model()).mid(1, 2), (QStringList{"  B", "  " + QString(255, u'C')}));
}

// The database row's box: clicked on screen, it shows and hides all of its routes, and shows a
// part checked while only some of them are visible.
TEST_F(RouteManager, DatabaseBoxShowsAndHidesAllItsRoutesInThreeStates) {
  INavRoute* A = AddRoute(QStringLiteral("A"), 2);
  INavRoute* B = AddRoute(QStringLiteral("B"), 2);
  INavRoute* Far = AddRoute(QStringLiteral("Far"), 2, FBeta10);
  INavRoute* Active = AddRoute(QStringLiteral("Active"), 2);
  TFormRouteManager Form(FEnv.get());
  QAbstractItemModelTester Tester(Form.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Form.show();
  // Lets the shown tree lay itself out, so the rectangles used for clicking are valid.
  QApplication::processEvents();
  const QModelIndex User = Form.Model()->index(0, 0);
  ASSERT_TRUE(Form.Model()->IsDatabaseRow(User));
  const auto State = [&] { return User.data(Qt::CheckStateRole).toInt(); };
  // Clicks the centre of the box drawn in the database row's group cell, as on screen, rather than
  // calling setData.
  const auto ClickBox = [&] {
    const QRect Box = CellCheckBoxRect(Form.Tree()->GroupCheckCell(Form.Tree()->visualRect(User)));
    QTest::mouseClick(Form.Tree()->viewport(), Qt::LeftButton, {}, Box.center());
  };
  const auto Checked = [&](INavRoute* Route) {
    return Form.Model()->IndexOf(Stored(Route)).data(Qt::CheckStateRole).toInt() == Qt::Checked;
  };
  EXPECT_EQ(State(), Qt::Unchecked);
  ClickBox();
  EXPECT_EQ(State(), Qt::Checked);
  for (INavRoute* Route : {A, B, Active}) EXPECT_TRUE(Checked(Route));
  EXPECT_FALSE(Checked(Far));  // another database's routes stay as they were
  // One route hidden by its own box: a part checked.
  const QModelIndex BoxB = Form.Model()->IndexOf(Stored(B));
  QTest::mouseClick(Form.Tree()->viewport(), Qt::LeftButton, {},
                    CellCheckBoxRect(Form.Tree()->visualRect(BoxB)).center());
  EXPECT_FALSE(Checked(B));
  EXPECT_EQ(State(), Qt::PartiallyChecked);
  // A part checked box checks all, then unchecks all.
  ClickBox();
  EXPECT_EQ(State(), Qt::Checked);
  EXPECT_TRUE(Checked(B));
  ClickBox();
  EXPECT_EQ(State(), Qt::Unchecked);
  for (INavRoute* Route : {A, B, Active}) EXPECT_FALSE(Checked(Route));
  // The navigated route stays visible, with its message: the database is left part checked.
  ClickBox();
  IKvError* Error = nullptr;
  FEnv->Boat->StartRoute(Active, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  // A second form is built after navigation starts. Unchecking its database through setData hides
  // A and B but leaves Active checked, so the box reads part checked and Active is the only
  // checked route.
  TFormRouteManager Navigating(FEnv.get());
  Navigating.show();
  for (INavRoute* Route : {A, B, Active}) Navigating.Model()->SetChecked(Stored(Route), true);
  const QModelIndex NavUser = Navigating.Model()->index(0, 0);
  EXPECT_EQ(NavUser.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  {
    TMessageAnswer Answer;
    EXPECT_TRUE(Navigating.Model()->setData(NavUser, Qt::Unchecked, Qt::CheckStateRole));
    QApplication::processEvents();
    EXPECT_EQ(Answer.Text, QStringLiteral("The route you are navigating on (current route) cannot be made invisible."));
  }
  EXPECT_EQ(NavUser.data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  ASSERT_EQ(Navigating.Model()->CheckedRoutes().size(), 1u);
  EXPECT_EQ(Navigating.Model()->CheckedRoutes()[0], Stored(Active));
  FEnv->Boat->StopRoute();
}

// The popup's check and uncheck actions act on every selected route, here both A and B.
TEST_F(RouteManager, PopupChecksAndUnchecksTheSelection) {
  INavRoute* A = AddRoute(QStringLiteral("A"), 2);
  INavRoute* B = AddRoute(QStringLiteral("B"), 2);
  TFormRouteManager Form(FEnv.get());
  Select(Form, {Stored(A), Stored(B)});
  Form.Popup()->ActionCheck()->trigger();
  EXPECT_EQ(Form.Model()->CheckedRoutes().size(), 2u);
  Form.Popup()->ActionUncheck()->trigger();
  EXPECT_TRUE(Form.Model()->CheckedRoutes().empty());
}

// Execute applies the checked routes to VisibleRoutes even when the dialog is just closed, and
// Close turns the preset action 3 into 0.
TEST_F(RouteManager, ExecuteAppliesTheVisibilityWhateverTheResult) {
  INavRoute* A = AddRoute(QStringLiteral("A"), 2);
  // Queued before Execute, the timer runs inside the dialog's modal loop, checks A and clicks
  // Close.
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<TFormRouteManager*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    Form->Model()->setData(Form->Model()->IndexOf(Stored(A)), Qt::Checked, Qt::CheckStateRole);
    Form->ButtonClose()->click();
  });
  TRouteManagerResult Result{3, nullptr};
  TFormRouteManager::Execute(FEnv.get(), Result);
  EXPECT_EQ(Result.Action, 0);
  ASSERT_EQ(FEnv->VisibleRoutes->GetCount(), 1);
  EXPECT_EQ(FEnv->VisibleRoutes->GetItem(0), Stored(A));
}

// Once the overview opened from the manager is closed, the manager is again the active modal
// widget and still visible.
TEST_F(RouteManager, TheOverviewReturnsToTheOpenDialog) {
  INavRoute* A = AddRoute(QStringLiteral("A"), 2);
  bool OverviewShown = false, BackUnderTheHand = false;
  QTimer::singleShot(0, [&] {
    // The QPointer turns null if the form is destroyed before the later timer runs, and that timer
    // checks it before use.
    QPointer<TFormRouteManager> Form = qobject_cast<TFormRouteManager*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    Select(*Form, {Stored(A)});
    // Queued before the Overview click, this timer runs inside the overview's own modal loop,
    // records whether it is the active modal widget, and rejects it.
    QTimer::singleShot(0, [&] {
      auto* Info = qobject_cast<TFormRouteInfo*>(QApplication::activeModalWidget());
      OverviewShown = Info != nullptr;
      if (Info) Info->reject();
    });
    Form->ButtonOverview()->click();
    // Once the overview is closed the dialog still runs, shown and modal, until it is closed.
    QTimer::singleShot(0, [&, Form] {
      if (!Form) return;
      BackUnderTheHand = QApplication::activeModalWidget() == Form && Form->isVisible();
      Form->ButtonClose()->click();
    });
  });
  TRouteManagerResult Result{3, nullptr};
  TFormRouteManager::Execute(FEnv.get(), Result);
  // Leftover queued events run before the flags are checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(OverviewShown);
  EXPECT_TRUE(BackUnderTheHand);
}

// With no routes the info dialog has an empty list and no route. Otherwise it lists routes by name
// across databases and shows the first one, Alpha in Beta 9, unless a route is given.
TEST_F(RouteManager, RouteInfoShowsTheGivenOrTheFirstRouteByName) {
  {
    TFormRouteInfo Empty(nullptr, FEnv.get());
    EXPECT_EQ(Empty.ComboBoxRoutes()->count(), 0);
    EXPECT_EQ(Empty.Frame()->Route(), nullptr);
    Empty.ButtonExport()->click();  // nothing to export: no dialog opens
    Empty.ButtonPrint()->click();
  }
  INavRoute* Zulu = AddRoute(QStringLiteral("Zulu"), 2);
  INavRoute* Alpha = AddRoute(QStringLiteral("Alpha"), 3, FBeta9);
  TFormRouteInfo First(nullptr, FEnv.get());
  EXPECT_EQ(First.ComboBoxRoutes()->itemText(0), QStringLiteral("Alpha"));
  EXPECT_EQ(First.ComboBoxRoutes()->itemText(1), QStringLiteral("Zulu"));
  EXPECT_EQ(First.Frame()->Route(), Alpha);
  // Alpha was added with 3 points, so the frame has 3 rows.
  EXPECT_EQ(First.Frame()->RowCount(), 3);
  EXPECT_TRUE(First.Frame()->RouteInfoMode());
  TFormRouteInfo Given(Zulu, FEnv.get());
  EXPECT_EQ(Given.Frame()->Route(), Zulu);
  Given.ComboBoxRoutes()->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
  // emitted by hand to make the frame switch to Alpha.
  Given.ComboBoxRoutes()->activated(0);
  EXPECT_EQ(Given.Frame()->Route(), Alpha);
}

// Saves pictures of the manager, showing a navigated, an edited, an empty and another database's
// route, and of the info dialog for the navigated route.
TEST_F(RouteManager, Pictures) {
  INavRoute* Active = AddRoute(QStringLiteral("Harbour to Island"), 5);
  FEnv->DistanceLargeUnit = UnitMetre;  // long numbers must not be cut
  INavRoute* Edited = AddRoute(QStringLiteral("Evening return"), 4);
  AddRoute(QStringLiteral("Empty"), 0);
  AddRoute(QStringLiteral("Coast 10"), 3, FBeta10);
  IKvError* Error = nullptr;
  FEnv->Boat->StartRoute(Active, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error);
  FEnv->EditRoute(Edited, nullptr, false);
  // The check and the selection are set inside the factory, so every form it returns shows them.
  SaveWindowPictures(QStringLiteral("RouteManager"), 4, [&]() -> std::unique_ptr<QWidget> {
    auto Form = std::make_unique<TFormRouteManager>(FEnv.get());
    Form->Model()->SetChecked(Stored(Active), true);
    Form->Tree()->selectionModel()->select(Form->Model()->IndexOf(Stored(Active)),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Form->Tree()->selectionModel()->setCurrentIndex(Form->Model()->IndexOf(Stored(Active)), QItemSelectionModel::NoUpdate);
    Form->UpdateButtons();
    return Form;
  });
  SaveWindowPictures(QStringLiteral("RouteInfo"), 4, [&] { return std::make_unique<TFormRouteInfo>(Active, FEnv.get()); });
  FEnv->EndEditRoute(false);
  FEnv->Boat->StopRoute();
}

}  // namespace
