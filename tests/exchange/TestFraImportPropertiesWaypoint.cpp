/*
 * Tests the waypoint properties page, which chooses the group, proximity and type given to
 * imported records. SetUp creates a private waypoint manager, adds a group named "Harbours" to its
 * "User" database, and builds the page on that database. It then prepares two records: the first
 * carries a group, a proximity of 30 and a type from the file, and the second has a proximity of
 * -1 for a missing value. ApplyToRecords writes the current choices into the records. Validate
 * checks that a new group has a name.
 */
#include <exchange/FraImportPropertiesWaypoint.h>

#include <core/KvEdits.h>
#include <core/KvLibWaypoints.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class TFraImportPropertiesWaypointTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // WaypointManagerCreate returns the manager, and reset takes ownership of it.
    FManager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    FUser = FindWaypointDatabase(FManager.get(), QStringLiteral("User"));
    IKvError* Error = nullptr;
    FGroup = FUser->AddGroup(Error);
    SetWaypointItemName(FGroup, QStringLiteral("Harbours"), Error);
    ASSERT_EQ(Error, nullptr);
    // The page is built on the User database, so its existing-group combo box lists "Harbours" as
    // its only entry.
    FFrame = std::make_unique<TFrameImportPropertiesWaypoint>(FUser);
    FRecords.resize(2);
    FRecords[0].GroupName = QStringLiteral("From file");
    FRecords[0].Proximity = 30;
    FRecords[0].TypeName = QStringLiteral("Buoy");
    FRecords[1].Proximity = -1;
  }
  void TearDown() override {
    FFrame.reset();
    FManager.reset();
    TKvLibTest::TearDown();
  }

  TKvPtr<IWaypointManager> FManager;
  IWaypointDatabase* FUser = nullptr;
  IWaypointGroup* FGroup = nullptr;
  std::unique_ptr<TFrameImportPropertiesWaypoint> FFrame;
  std::vector<TPointData> FRecords;
};

TEST_F(TFraImportPropertiesWaypointTest, StartsWithNoGroupNoProximityAndTheDefaultType) {
  EXPECT_TRUE(FFrame->RadioButtonGroupNone()->isChecked());
  EXPECT_TRUE(FFrame->RadioButtonProxNone()->isChecked());
  EXPECT_TRUE(FFrame->RadioButtonTypeExisting()->isChecked());
  EXPECT_EQ(FFrame->LabelTypeValue()->text(), "Default type");
  EXPECT_EQ(FFrame->ComboBoxWaypointGroups()->count(), 1);
  EXPECT_FALSE(FFrame->EditWaypointGroup()->isEnabled());
  // The default choices override the file's values: the group is cleared, the proximity becomes 0
  // and the default type is used.
  FFrame->ApplyToRecords(FRecords);
  EXPECT_TRUE(FRecords[0].GroupName.isEmpty());
  EXPECT_EQ(FRecords[0].Proximity, 0);
  EXPECT_TRUE(FRecords[0].UseDefaultType);
}

// A "from the import data" choice that is disabled while checked gives way to the default one:
// the -1 of a missing column never reaches the records.
TEST_F(TFraImportPropertiesWaypointTest, ADisabledDataChoiceIsNeverKept) {
  FFrame->RadioButtonGroupData()->click();
  FFrame->RadioButtonProxData()->click();
  FFrame->RadioButtonTypeData()->click();
  // Data choices copy each record's own values, including the -1 of the second record.
  FFrame->ApplyToRecords(FRecords);
  EXPECT_EQ(FRecords[0].GroupName, "From file");
  EXPECT_EQ(FRecords[0].Proximity, 30);
  EXPECT_EQ(FRecords[0].TypeName, "Buoy");
  EXPECT_EQ(FRecords[1].Proximity, -1);

  // Each disable moves its checked data choice to the default choice: none for group and
  // proximity, existing for type.
  FFrame->SetGroupDataEnabled(false);
  FFrame->SetProximityDataEnabled(false);
  FFrame->SetTypeDataEnabled(false);
  EXPECT_FALSE(FFrame->RadioButtonProxData()->isEnabled());
  EXPECT_FALSE(FFrame->RadioButtonProxData()->isChecked());
  EXPECT_TRUE(FFrame->RadioButtonProxNone()->isChecked());
  EXPECT_TRUE(FFrame->RadioButtonGroupNone()->isChecked());
  EXPECT_TRUE(FFrame->RadioButtonTypeExisting()->isChecked());
  FFrame->ApplyToRecords(FRecords);
  EXPECT_EQ(FRecords[1].Proximity, 0);
  EXPECT_TRUE(FRecords[0].GroupName.isEmpty());

  // Enabling again checks nothing by itself.
  FFrame->SetProximityDataEnabled(true);
  EXPECT_TRUE(FFrame->RadioButtonProxNone()->isChecked());
}

TEST_F(TFraImportPropertiesWaypointTest, GroupAndProximityChoices) {
  FFrame->RadioButtonGroupNew()->click();
  {
    TMessageAnswer Answer(mbOK);
    // "New" with an empty name is refused, and a message names what is missing.
    EXPECT_FALSE(FFrame->Validate());
    EXPECT_EQ(Answer.Text,
              "You have not entered a waypoint group name.\r\n\r\nPlease enter a waypoint group name and try again.");
  }
  // Leading and trailing spaces are trimmed, so the group becomes "Trip 2026".
  QTest::keyClicks(FFrame->EditWaypointGroup(), QStringLiteral("  Trip 2026 "));
  EXPECT_TRUE(FFrame->Validate());
  FFrame->RadioButtonProxNew()->click();
  FFrame->EditProximity()->SetValue(12.4L);
  FFrame->ApplyToRecords(FRecords);
  EXPECT_EQ(FRecords[1].GroupName, "Trip 2026");
  // The proximity of 12.4 is stored in the records as 12.
  EXPECT_EQ(FRecords[1].Proximity, 12);

  FFrame->RadioButtonGroupExisting()->click();
  FFrame->ApplyToRecords(FRecords);
  EXPECT_EQ(FRecords[0].GroupName, "Harbours");
  // An existing group writes both its name and its GUID.
  EXPECT_EQ(FRecords[0].GroupGUID, FGroup->GetGUID());
}

TEST_F(TFraImportPropertiesWaypointTest, Pictures) {
  // Each picture gets a fresh page on the same database.
  SaveWindowPictures(QStringLiteral("ImportPropertiesWaypoint"), 3,
                     [&] { return std::make_unique<TFrameImportPropertiesWaypoint>(FUser); });
}

}  // namespace
