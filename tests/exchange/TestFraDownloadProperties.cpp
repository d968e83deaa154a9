/*
 * Tests the download properties page, which chooses where downloaded waypoints go (in no group, a
 * new named group or an existing group), their type and the radius used for route points. The
 * fixture creates a private waypoint manager and adds groups to its "User" database. Each test
 * builds the page over that database and reads the choices back through the page's accessors. A
 * parameterised suite checks which controls are enabled for each mix of downloaded waypoints,
 * routes and existing groups.
 */
#include <exchange/FraDownloadProperties.h>

#include <core/AppReg.h>
#include <core/KvEdits.h>
#include <core/KvLibWaypoints.h>

#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class TFraDownloadPropertiesTest : public TKvLibTest {
 protected:
  // Adds and names a group, optionally marks it read-only, and reports any error through a
  // non-fatal EXPECT, returning the group in either case.
  IWaypointGroup* AddGroup(const QString& Name, bool ReadOnly = false) {
    IKvError* E = nullptr;
    IWaypointGroup* G = FUser->AddGroup(E);
    SetWaypointItemName(G, Name, E);
    if (ReadOnly) G->SetReadOnly(true, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return G;
  }

  // FWaypoints is declared before FUser, so it is built first; FUser's initialiser needs it.
  TKvPtr<IWaypointManager> FWaypoints{WaypointManagerCreate({}, WaypointManagerPrivate)};
  IWaypointDatabase* FUser = FWaypoints->FindDatabase("User");
};

TEST_F(TFraDownloadPropertiesTest, StartsWithNoGroupTheDefaultTypeAndTheProgramsRouteRadius) {
  IKvError* E = nullptr;
  // The program's route radius is written before the page is built, and the page is expected to
  // show it as Radius().
  AppRegWriteFloat(GetAppReg(), 1, QStringLiteral("Routes"), QStringLiteral("DefaultRadius"), 75.0, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  TFrameDownloadProperties Page(FUser);
  EXPECT_EQ(Page.PageControl()->tabText(0), "Properties");
  EXPECT_EQ(Page.LabelInformation()->text(), "Specify the properties for the downloaded waypoints and routes");
  EXPECT_EQ(Page.LabelWaypointProperties()->text(), "Waypoint properties");
  EXPECT_EQ(Page.LabelRouteProperties()->text(), "Route properties");
  EXPECT_EQ(Page.LabelRadiusInfo()->text(), "Use the following radius for all route points");
  EXPECT_EQ(Page.ButtonType()->text(), "Select type...");
  EXPECT_EQ(Page.RadioButtonGroupNone()->text(), "Do not place in a waypoint group");
  EXPECT_EQ(Page.RadioButtonGroupNew()->text(), "Place in a new waypoint group");
  EXPECT_EQ(Page.RadioButtonGroupExisting()->text(), "Place in an existing waypoint group");
  EXPECT_TRUE(Page.RadioButtonGroupNone()->isChecked());
  EXPECT_EQ(Page.LabelTypeValue()->text(), "Default type");
  // With no type chosen, the page reports the manager's default type.
  EXPECT_EQ(Page.WaypointType(), FWaypoints->GetDefaultType());
  EXPECT_EQ(Page.Group(), nullptr);
  EXPECT_EQ(Page.NewGroupName(), "");
  EXPECT_DOUBLE_EQ(Page.Radius(), 75.0);
}

TEST_F(TFraDownloadPropertiesTest, OffersTheOrdinaryGroupsInIndexOrder) {
  AddGroup("Harbours");
  AddGroup("Charted", true);
  IWaypointGroup* Buoys = AddGroup("Buoys");
  TFrameDownloadProperties Page(FUser);
  QStringList Listed;
  for (int I = 0; I < Page.ComboBoxWaypointGroups()->count(); ++I) Listed << Page.ComboBoxWaypointGroups()->itemText(I);
  // Charted is left out as read-only, and index order is kept: Harbours comes before Buoys,
  // although alphabetical order would put Buoys first.
  EXPECT_EQ(Listed, (QStringList{"Harbours", "Buoys"})) << "neither the ungrouped waypoints nor a read-only group";
  EXPECT_EQ(Page.ComboBoxWaypointGroups()->currentIndex(), 0);
  // The combo box is disabled until Existing is chosen.
  EXPECT_FALSE(Page.ComboBoxWaypointGroups()->isEnabled());
  Page.RadioButtonGroupExisting()->click();
  EXPECT_TRUE(Page.ComboBoxWaypointGroups()->isEnabled());
  // Choosing Existing picks the first listed group.
  EXPECT_EQ(GetWaypointItemName(Page.Group()), "Harbours");
  Page.ComboBoxWaypointGroups()->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, so the signal is emitted as a user's pick would emit
  // it.
  emit Page.ComboBoxWaypointGroups()->activated(1);
  EXPECT_EQ(Page.Group(), Buoys);
  // None clears Group even though the combo box keeps its index.
  Page.RadioButtonGroupNone()->click();
  EXPECT_EQ(Page.Group(), nullptr);
}

// Which controls may be used, by what was downloaded and whether the user has groups.
struct TEnabledCase {
  const char* Name;
  bool Waypoints, Routes, Groups;
  bool TypeButton, NewGroup, ExistingGroup, Radius;
};

class TDownloadPropertiesEnabled : public TFraDownloadPropertiesTest,
                                   public ::testing::WithParamInterface<TEnabledCase> {};

TEST_P(TDownloadPropertiesEnabled, FollowWhatWasDownloaded) {
  const TEnabledCase& C = GetParam();
  if (C.Groups) AddGroup("Harbours");
  TFrameDownloadProperties Page(FUser);
  Page.SetWaypointsEnabled(C.Waypoints);
  Page.SetRoutesEnabled(C.Routes);
  EXPECT_EQ(Page.ButtonType()->isEnabled(), C.TypeButton);
  EXPECT_EQ(Page.LabelWaypointProperties()->isEnabled(), C.TypeButton);
  EXPECT_EQ(Page.RadioButtonGroupNew()->isEnabled(), C.NewGroup);
  // The None radio is enabled exactly when the New radio is.
  EXPECT_EQ(Page.RadioButtonGroupNone()->isEnabled(), C.NewGroup);
  EXPECT_EQ(Page.RadioButtonGroupExisting()->isEnabled(), C.ExistingGroup);
  EXPECT_EQ(Page.EditRadius()->isEnabled(), C.Radius);
  EXPECT_EQ(Page.LabelRouteProperties()->isEnabled(), C.Radius);
  EXPECT_FALSE(Page.EditWaypointGroup()->isEnabled()) << "only with a new group chosen";
}

INSTANTIATE_TEST_SUITE_P(Cases, TDownloadPropertiesEnabled,
                         ::testing::Values(TEnabledCase{"Both", true, true, true, true, true, true, true},
                                           TEnabledCase{"NoUserGroups", true, true, false, true, true, false, true},
                                           TEnabledCase{"RoutesOnly", false, true, true, false, false, false, true},
                                           TEnabledCase{"WaypointsOnly", true, false, true, true, true, true, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TFraDownloadPropertiesTest, ANewGroupNeedsANameAndIsNotMadeByThePage) {
  TFrameDownloadProperties Page(FUser);
  Page.show();
  const int32_t Groups = FUser->GetGroupCount();
  Page.RadioButtonGroupNew()->click();
  EXPECT_TRUE(Page.EditWaypointGroup()->isEnabled());
  {
    TMessageAnswer Answer;
    // With New chosen and no name, Validate shows the message once and fails.
    EXPECT_FALSE(Page.Validate());
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_EQ(Answer.Text, "You have not entered a waypoint group name.\r\n\r\nPlease enter a waypoint group name and "
                           "try again.");
  }
  // The name is typed with surrounding spaces; NewGroupName is expected trimmed.
  QTest::keyClicks(Page.EditWaypointGroup(), " Trip 2026 ");
  // Finish pressed twice (a later step failed): still nothing written, one name.
  EXPECT_TRUE(Page.Validate());
  EXPECT_TRUE(Page.Validate());
  EXPECT_EQ(FUser->GetGroupCount(), Groups) << "the wizard's commit makes the group";
  EXPECT_EQ(Page.NewGroupName(), "Trip 2026");
  // A new group is reported only by name; Group() stays null.
  EXPECT_EQ(Page.Group(), nullptr);
  // Without downloaded waypoints there is nothing to put in a group.
  Page.SetWaypointsEnabled(false);
  // Disabling waypoints drops the new group's name.
  EXPECT_EQ(Page.NewGroupName(), "");
}

TEST_F(TFraDownloadPropertiesTest, Pictures) {
  AddGroup("Harbours");
  SaveWindowPictures("DownloadProperties", 3, [this] {
    auto Page = std::make_unique<TFrameDownloadProperties>(FUser);
    // A fixed size keeps the pictures the same from run to run.
    Page->resize(664, 410);
    return Page;
  });
}

}  // namespace
