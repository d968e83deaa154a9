/*
 * Drives the waypoint edit dialog through its widgets against a list of waypoints from the user
 * database. The fixture sets metres and position format 1, creates three icon types and adds
 * waypoints at one fixed position. Each test then opens a TFormWaypointEdit on FList, edits fields
 * by clicks and keys, presses OK or Escape and reads the waypoints back. The differences bitmask,
 * from WaypointEditDifferences and from the form, decides which fields stay blank and show a
 * warning image. Modal windows the dialog opens are answered ahead of time, by a TMessageAnswer in
 * scope or by a zero-delay QTimer that runs inside the modal loop.
 */
#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvEdits.h>
#include <core/KvImage.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUnits.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FrmWaypointEdit.h>
#include <userdata/FrmWaypointEditType.h>
#include <userdata/WaypointTypeTree.h>

#include <core/GroupedTreeView.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <bit>
#include <functional>
#include <memory>
#include <numbers>

namespace {

// Degrees to radians: the waypoint calls take and return radians, so 53.5 * Deg is what the text
// 53°30.000'N reads back as.
constexpr double Deg = std::numbers::pi / 180;

class WaypointEdit : public TNavEnvTest {
 protected:
  void SetUp() override {
    TNavEnvTest::SetUp();
    // With metres, a typed proximity of 75 is stored as 75 and the unit label reads "m".
    FEnv->SetDistanceSmallUnit(UnitMetre);
    // Tests that type degree-and-minute texts do so under this format; the exact-bits test
    // switches formats and sets this one back.
    FEnv->SetPositionFormat(1);
    FList.reset(WaypointListCreate(0));
    // Types are named after the icon's base name, so FTypes[0] shows as "Port buoy" and FTypes[2]
    // as "Flag" in the dialog.
    for (const char* Icon : {"Icons/Port buoy.png", "Icons/Starboard buoy.png", "Icons/Flag.bmp"})
      FTypes.push_back(AddType(QString::fromUtf8(Icon)));
  }
  void TearDown() override {
    // The list is released before the base tear-down runs.
    FList.reset();
    TNavEnvTest::TearDown();
  }
  // Loads the icon from the program folder into a fresh bitmap, registers it as a waypoint type in
  // the user database and names the type after the file's base name, e.g. "Icons/Flag.bmp" gives
  // "Flag".
  IWaypointType* AddType(const QString& IconFile) {
    TKvPtr<IBmp32> Icon(Bmp32Create(0, 0, 0));
    int32_t Bits = 0;
    LoadImageToBmp32(KvProgramFolder() + IconFile, *Icon, Bits);
    IKvError* Error = nullptr;
    IWaypointType* Type = AddWaypointType(FEnv->UserDatabase, Icon.get(), nullptr, false, Icon->GetWidth() / 2,
                                          Icon->GetHeight() / 2, 8, 0, 0xFF000000, 7, 0, 0xFF000000, 8, 0, 0xFF000000,
                                          Error);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void.
    EXPECT_EQ(Error, nullptr) << Why(Error);
    SetWaypointItemName(Type, QFileInfo(IconFile).completeBaseName(), Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return Type;
  }
  // A waypoint of the user database, listed in FList.
  IWaypoint* Add(const QString& Name, const QString& SubName, float Proximity, IWaypointType* Type = nullptr) {
    IKvError* Error = nullptr;
    // Every waypoint starts at 52°N 4.5°E, with the first type unless one is given; the
    // refused-values test checks the position is still this after each refused OK.
    IWaypoint* W = FEnv->UserDatabase->AddWaypoint({52 * Deg, 4.5 * Deg, 0}, Type ? Type : FTypes[0], Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    SetWaypointItemName(W, Name, Error);
    SetWaypointComment(W, SubName, Error);
    W->SetProximity(Proximity, Error);
    // Name position 5 is the value the form reports when all name positions agree.
    W->SetNamePosition(5, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    FList->Add(W);
    return W;
  }
  // Equal sub names and, by default, equal proximities, so three fresh waypoints differ in nothing
  // and a test changes exactly the field it checks.
  void AddThree(float P0 = 10, float P1 = 10, float P2 = 10) {
    Add(QStringLiteral("WP1"), QStringLiteral("Common"), P0);
    Add(QStringLiteral("WP2"), QStringLiteral("Common"), P1);
    Add(QStringLiteral("WP3"), QStringLiteral("Common"), P2);
  }
  IWaypoint* At(int I) const { return FList->GetItem(I); }

  TKvPtr<IWaypointList> FList;
  std::vector<IWaypointType*> FTypes;
};

// The proximity edit's text as the user leaves it: focus in, then Tab out.
void TabThrough(TFormWaypointEdit& Form, QWidget* Edit) {
  Form.show();
  // Focus only arrives in an active window, so the form is shown and activated first; the wait
  // allows up to 60 seconds.
  QApplication::setActiveWindow(&Form);
  Edit->setFocus();
  // This ASSERT returns from the helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Edit->hasFocus(); }, 60000));
  // Tab takes the focus away as a user leaving the field does; the check after it proves the focus
  // really left.
  QTest::keyClick(Edit, Qt::Key_Tab);
  EXPECT_FALSE(Edit->hasFocus());
}

TEST_F(WaypointEdit, DifferencesMatrixMarksOnlyTheFieldsThatDiffer) {
  struct TCase {
    const char* Name;
    std::function<void(IWaypoint&, IWaypointType* Other)> Change;  // made to the first of three
    uint8_t Bits;
  };
  // Each case changes one field of the first waypoint and expects exactly its own bit; "common"
  // against "Common" shows the sub-name comparison tells letter case apart.
  const TCase Cases[] = {
      {"equal", [](IWaypoint&, IWaypointType*) {}, 0},
      {"sub name (case)", [](IWaypoint& W, IWaypointType*) {
         IKvError* E = nullptr;
         SetWaypointComment(&W, QStringLiteral("common"), E);
       }, wdSubName},
      {"proximity", [](IWaypoint& W, IWaypointType*) {
         IKvError* E = nullptr;
         W.SetProximity(25, E);
       }, wdProximity},
      {"type", [](IWaypoint& W, IWaypointType* Other) {
         IKvError* E = nullptr;
         W.SetType(Other, E);
       }, wdType},
      {"name position", [](IWaypoint& W, IWaypointType*) {
         IKvError* E = nullptr;
         W.SetNamePosition(0, E);
       }, wdNamePosition},
      {"light only", [](IWaypoint& W, IWaypointType*) {
         IKvError* E = nullptr;
         W.SetLightChar("Fl(2) 10s", E);
       }, wdLight},
      {"scale only", [](IWaypoint& W, IWaypointType*) {
         IKvError* E = nullptr;
         W.SetScale(2, E);
       }, wdScale},
      // Names and positions are not compared: they are written only to a single waypoint.
      {"name", [](IWaypoint& W, IWaypointType*) {
         IKvError* E = nullptr;
         SetWaypointItemName(&W, QStringLiteral("Other"), E);
       }, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    FList->Clear();
    AddThree();
    C.Change(*At(0), FTypes[1]);
    // The free function and the form must agree on the bitmask.
    EXPECT_EQ(WaypointEditDifferences(FList.get()), C.Bits);
    TFormWaypointEdit Form(FList.get(), FEnv.get());
    EXPECT_EQ(Form.Differences(), C.Bits);
    EXPECT_TRUE(Form.PanelInformation()->isVisibleTo(&Form));
    EXPECT_EQ(Form.LabelInformation()->text(), QStringLiteral("3 waypoints selected"));
    EXPECT_EQ(Form.PanelWarning()->isVisibleTo(&Form), C.Bits != 0);
    // With several waypoints the name and position fields are disabled, whatever differs.
    EXPECT_FALSE(Form.EditName()->isEnabled());
    EXPECT_FALSE(Form.EditLatitude()->isEnabled());
    EXPECT_EQ(Form.ImageWarningSubName()->isVisibleTo(&Form), bool(C.Bits & wdSubName));
    // A differing field is left blank rather than showing the first waypoint's value.
    EXPECT_EQ(Form.EditSubName()->text(), C.Bits & wdSubName ? QString() : QStringLiteral("Common"));
    EXPECT_EQ(Form.ImageWarningProximity()->isVisibleTo(&Form), bool(C.Bits & wdProximity));
    EXPECT_EQ(Form.EditProximity()->text(), C.Bits & wdProximity ? QString() : QStringLiteral("10"));
    EXPECT_TRUE(Form.CheckBoxProximity()->isChecked());
    EXPECT_EQ(Form.ImageWarningType()->isVisibleTo(&Form), bool(C.Bits & wdType));
    EXPECT_EQ(Form.LabelTypeValue()->text(),
              C.Bits & wdType ? QStringLiteral("<different values>") : QStringLiteral("Port buoy"));
    // With differing types the form holds no type, nullptr, and the label shows "<different
    // values>" instead of a type name.
    EXPECT_EQ(Form.WaypointType(), C.Bits & wdType ? nullptr : FTypes[0]);
    EXPECT_EQ(Form.ImageWarningNamePos()->isVisibleTo(&Form), bool(C.Bits & wdNamePosition));
    // Differing name positions make the form report 0 instead of the shared 5.
    EXPECT_EQ(Form.NamePosition(), C.Bits & wdNamePosition ? 0 : 5);
  }
}

TEST_F(WaypointEdit, OneWaypointIsEditedWholeAndWrittenOnOk) {
  IWaypoint* W = Add(QStringLiteral("WP1"), QStringLiteral("Old"), 0);
  EXPECT_EQ(WaypointEditDifferences(FList.get()), 0);
  TFormWaypointEdit Form(FList.get(), FEnv.get());
  EXPECT_FALSE(Form.PanelInformation()->isVisibleTo(&Form));
  EXPECT_FALSE(Form.PanelWarning()->isVisibleTo(&Form));
  EXPECT_TRUE(Form.EditName()->isEnabled());
  EXPECT_EQ(Form.EditName()->text(), QStringLiteral("WP1"));
  // A proximity of 0 shows as an unchecked box with the distance edit disabled; clicking the box
  // below enables the edit.
  EXPECT_FALSE(Form.CheckBoxProximity()->isChecked());
  EXPECT_FALSE(Form.EditProximity()->isEnabled());
  EXPECT_EQ(Form.LabelProximityUnit()->text(), QStringLiteral("m"));

  Form.EditName()->setText(QStringLiteral("Harbour"));
  Form.EditSubName()->setText(QStringLiteral("Entrance"));
  // Under the fixture's format, 53°30' is 53.5° and 005°15' is 5.25°, the values checked after OK.
  Form.EditLatitude()->setText(QStringLiteral("53°30.000'N"));
  Form.EditLongitude()->setText(QStringLiteral("005°15.000'E"));
  QTest::mouseClick(Form.CheckBoxProximity(), Qt::LeftButton);
  EXPECT_TRUE(Form.EditProximity()->isEnabled());
  // Selecting first makes the typed digits replace the edit's text rather than add to it.
  Form.EditProximity()->selectAll();
  QTest::keyClicks(Form.EditProximity(), QStringLiteral("75"));
  // (110, 70) lies in the right column and bottom row of the 116 by 76 picture, which is cell 8 by
  // the thirds rule tested below.
  QTest::mouseClick(Form.PaintBoxNameOrigin(), Qt::LeftButton, {}, QPoint(110, 70));
  Form.ChooseType(FTypes[2]);
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  ASSERT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_EQ(GetWaypointItemName(W), QStringLiteral("Harbour"));
  EXPECT_EQ(GetWaypointComment(W), QStringLiteral("Entrance"));
  EXPECT_NEAR(W->GetLatitude(), 53.5 * Deg, 1e-9);
  EXPECT_NEAR(W->GetLongitude(), 5.25 * Deg, 1e-9);
  EXPECT_EQ(W->GetProximity(), 75.f);
  EXPECT_EQ(W->GetNamePosition(), 8);
  EXPECT_EQ(W->GetType(), FTypes[2]);
}

// The texts hold a position to a tenth of a second or less: OK with the position untouched keeps the
// waypoint's own, to the bit, however often it is opened, and a changed latitude leaves the
// longitude alone.
TEST_F(WaypointEdit, OkWithoutAPositionChangeKeepsThePositionToTheBit) {
  IWaypoint* W = Add(QStringLiteral("WP1"), QString(), 0);
  IKvError* Error = nullptr;
  // These values carry more digits than the shown texts hold, so parsing a text back would change
  // the bits.
  const double Latitude = 52.123456789012 * Deg, Longitude = -4.987654321098 * Deg;
  W->SetLatitude(Latitude, Error);
  W->SetLongitude(Longitude, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  for (const int Format : {0, 1, 2}) {
    FEnv->SetPositionFormat(Format);
    // Each pass renames the waypoint, so OK has a real change to write; reopening five times per
    // format shows the position does not drift.
    for (int Rename = 1; Rename <= 5; ++Rename) {
      SCOPED_TRACE(QStringLiteral("format %1, rename %2").arg(Format).arg(Rename).toStdString());
      TFormWaypointEdit Form(FList.get(), FEnv.get());
      // Through both position fields as a user tabs on to the name.
      ASSERT_NO_FATAL_FAILURE(TabThrough(Form, Form.EditLatitude()));
      ASSERT_NO_FATAL_FAILURE(TabThrough(Form, Form.EditLongitude()));
      Form.EditName()->setText(QStringLiteral("Renamed %1").arg(Rename));
      QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
      ASSERT_EQ(Form.result(), QDialog::Accepted);
      EXPECT_EQ(GetWaypointItemName(W), QStringLiteral("Renamed %1").arg(Rename));
      // Bit-for-bit comparison, since even a change in the last bit would fail here, where
      // EXPECT_NEAR would hide it.
      EXPECT_EQ(std::bit_cast<uint64_t>(W->GetLatitude()), std::bit_cast<uint64_t>(Latitude));
      EXPECT_EQ(std::bit_cast<uint64_t>(W->GetLongitude()), std::bit_cast<uint64_t>(Longitude));
    }
  }
  FEnv->SetPositionFormat(1);
  TFormWaypointEdit Form(FList.get(), FEnv.get());
  // Only the latitude is edited, so it takes the typed 53.5° while the longitude keeps its exact
  // bits.
  Form.EditLatitude()->setText(QStringLiteral("53°30.000'N"));
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  ASSERT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_NEAR(W->GetLatitude(), 53.5 * Deg, 1e-9);
  EXPECT_EQ(std::bit_cast<uint64_t>(W->GetLongitude()), std::bit_cast<uint64_t>(Longitude));
}

// Values the dialog refuses: the field's message, the dialog stays open with that field in focus
// and the waypoint keeps what it had.
TEST_F(WaypointEdit, RefusedValuesAreToldAndTheFieldGetsTheFocusBack) {
  struct TCase {
    const char* Name;
    int Field;  // 0 name, 1 latitude, 2 longitude
    const char* Typed;
    const char* Message;
  };
  // The first case for each coordinate also checks the range hint after the message; the others
  // check only the message's start, which startsWith allows.
  const TCase Cases[] = {
      {"LatitudeBeyondThePole", 1, "95", "Latitude: \"95\" is not accepted.\n\nEnter a value from 90° S to 90° N."},
      {"SixtyOneMinutes", 1, "42 61'", "Latitude: \"42 61'\" is not accepted."},
      {"LatitudeNoNumber", 1, "abc", "Latitude: \"abc\" is not accepted."},
      {"LatitudeNegativeBeyond", 1, "-95.5", "Latitude: \"-95.5\" is not accepted."},
      {"LongitudeBeyond", 2, "200", "Longitude: \"200\" is not accepted.\n\nEnter a value from 180° W to 180° E."},
      {"LongitudeWestBeyond", 2, "181 W", "Longitude: \"181 W\" is not accepted."},
      {"EmptyName", 0, "  ", "Please enter a name."},
  };
  // One waypoint serves every case; each case opens a fresh form on it and checks that it is still
  // unchanged.
  IWaypoint* W = Add(QStringLiteral("WP1"), QStringLiteral("Old"), 0);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFormWaypointEdit Form(FList.get(), FEnv.get());
    Form.show();
    QApplication::setActiveWindow(&Form);
    QLineEdit* Field = C.Field == 0   ? Form.EditName()
                       : C.Field == 1 ? static_cast<QLineEdit*>(Form.EditLatitude())
                                      : static_cast<QLineEdit*>(Form.EditLongitude());
    Field->setFocus();
    Field->setText(QString::fromUtf8(C.Typed));  // as pasted: the keys' filter lets letters of no hemisphere pass
    // Created before the click, so the message box that OK raises is answered and counted.
    TMessageAnswer Answer;
    // Pressing OK takes the focus from the field first, as a click does.
    QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_TRUE(Answer.Text.startsWith(QString::fromUtf8(C.Message))) << Answer.Text.toStdString();
    EXPECT_NE(Form.result(), QDialog::Accepted);
    EXPECT_TRUE(Form.isVisible());
    // The focus goes back to the refused field, not to the OK button that took it.
    EXPECT_EQ(Form.focusWidget(), Field);
    EXPECT_EQ(GetWaypointItemName(W), QStringLiteral("WP1"));
    EXPECT_NEAR(W->GetLatitude(), 52 * Deg, 1e-12);
    EXPECT_NEAR(W->GetLongitude(), 4.5 * Deg, 1e-12);
  }
}

TEST_F(WaypointEdit, NamePictureCellFollowsTheThirdsClicked) {
  Add(QStringLiteral("WP1"), QString(), 0);
  TFormWaypointEdit Form(FList.get(), FEnv.get());
  TPaintBoxEx* Box = Form.PaintBoxNameOrigin();
  // The column and row boundaries below follow from this size.
  ASSERT_EQ(Box->size(), QSize(116, 76));
  struct TCase {
    QPoint Pos;
    int Cell;
  };
  // Columns end at 38.67 and 77.33, rows at 25.33 and 50.67 ((0, 0) would mean the centre to QTest).
  for (const TCase& C : {TCase{{110, 70}, 8}, TCase{{58, 38}, 4}, TCase{{1, 1}, 0}, TCase{{38, 25}, 0},
                         TCase{{39, 26}, 4}, TCase{{10, 60}, 2}, TCase{{100, 5}, 6}}) {
    // Cell is column * 3 + row, both counted from 0. (10, 60) is column 0, row 2, so cell 2; (100,
    // 5) is column 2, row 0, so cell 6. (38, 25) is still column 0, row 0, while (39, 26) crosses
    // into cell 4.
    QTest::mouseClick(Box, Qt::LeftButton, {}, C.Pos);
    EXPECT_EQ(Form.NamePosition(), C.Cell) << C.Pos.x() << "," << C.Pos.y();
  }
  // A release outside the picture lies in no cell.
  QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(130, 10));
  // The cell from the last click inside the picture, (100, 5), stays.
  EXPECT_EQ(Form.NamePosition(), 6);
}

TEST_F(WaypointEdit, TabbingThroughTheEmptyDistanceLeavesDifferingProximities) {
  // Three different proximities leave the edit empty, with the proximity bit set.
  AddThree(10, 20, 30);
  {
    TFormWaypointEdit Form(FList.get(), FEnv.get());
    EXPECT_EQ(Form.EditProximity()->text(), QString());
    ASSERT_NO_FATAL_FAILURE(TabThrough(Form, Form.EditProximity()));
    // Leaving the empty edit does not count as a value, so the proximities still differ and none
    // is written.
    EXPECT_EQ(Form.Differences(), wdProximity);
    Form.EditSubName()->setText(QStringLiteral("ignored"));  // set, not typed: no user edit
    QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
    ASSERT_EQ(Form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(At(0)->GetProximity(), 10.f);
  EXPECT_EQ(At(1)->GetProximity(), 20.f);
  EXPECT_EQ(At(2)->GetProximity(), 30.f);
  // The equal sub name is written back as it was shown.
  for (int I = 0; I < 3; ++I) EXPECT_EQ(GetWaypointComment(At(I)), QStringLiteral("ignored"));
  {
    // Only unchecking the box writes nothing either.
    TFormWaypointEdit Form(FList.get(), FEnv.get());
    // The box starts checked for these non-zero proximities, so one click unchecks it; OK
    // afterwards still leaves 20.
    QTest::mouseClick(Form.CheckBoxProximity(), Qt::LeftButton);
    EXPECT_FALSE(Form.CheckBoxProximity()->isChecked());
    QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  }
  EXPECT_EQ(At(1)->GetProximity(), 20.f);
  {
    // Typing a distance makes it everybody's.
    TFormWaypointEdit Form(FList.get(), FEnv.get());
    // Typing into the empty edit is a user edit, so the difference clears and the warning image
    // hides before OK.
    QTest::keyClicks(Form.EditProximity(), QStringLiteral("50"));
    EXPECT_EQ(Form.Differences(), 0);
    EXPECT_FALSE(Form.ImageWarningProximity()->isVisibleTo(&Form));
    QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  }
  for (int I = 0; I < 3; ++I) EXPECT_EQ(At(I)->GetProximity(), 50.f);
}

TEST_F(WaypointEdit, AStoredProximityBeyondTheMaximumIsKeptUnlessChanged) {
  // Proximities are stored in metres; the form shows and takes them in feet.
  FEnv->SetDistanceSmallUnit(UnitFoot);
  // 20000 m is about 65617 ft, above the edit's limit.
  IWaypoint* W = Add(QStringLiteral("WP1"), QString(), 20000);
  {
    TFormWaypointEdit Form(FList.get(), FEnv.get());
    EXPECT_EQ(Form.EditProximity()->Max(), 32808);
    // The edit shows its maximum, not the stored value, yet OK without touching it leaves the
    // stored 20000 m.
    EXPECT_EQ(Form.EditProximity()->Value(), 32808);
    EXPECT_EQ(Form.LabelProximityUnit()->text(), UnitToStr(UnitFoot));
    QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  }
  EXPECT_EQ(W->GetProximity(), 20000.f);
  {
    TFormWaypointEdit Form(FList.get(), FEnv.get());
    Form.EditProximity()->selectAll();
    QTest::keyClicks(Form.EditProximity(), QStringLiteral("100"));
    QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  }
  // 100 ft typed is 100 * 0.3048 = 30.48 m.
  EXPECT_EQ(W->GetProximity(), 30.48f);
}

// Several waypoints are written in one step: a read-only one among them is reported and none changes.
TEST_F(WaypointEdit, AFailureOnTheSecondOfThreeIsReportedAndNoneIsWritten) {
  AddThree();
  IKvError* Error = nullptr;
  // Only the middle waypoint refuses writes, so a partial write would show on the first.
  At(1)->SetReadOnly(true, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  TFormWaypointEdit Form(FList.get(), FEnv.get());
  Form.EditSubName()->selectAll();
  QTest::keyClicks(Form.EditSubName(), QStringLiteral("New"));
  {
    TMessageAnswer Answer;
    QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_FALSE(Answer.Text.isEmpty());
  }
  // Not accepted, and the edit keeps "New" for a second OK.
  EXPECT_NE(Form.result(), QDialog::Accepted);
  EXPECT_EQ(GetWaypointComment(At(2)), QStringLiteral("Common"));
  EXPECT_EQ(GetWaypointComment(At(1)), QStringLiteral("Common"));
  EXPECT_EQ(GetWaypointComment(At(0)), QStringLiteral("Common"));
  EXPECT_EQ(Form.EditSubName()->text(), QStringLiteral("New"));
  // Corrected, a second OK writes them all.
  At(1)->SetReadOnly(false, Error);
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  for (int I = 0; I < 3; ++I) EXPECT_EQ(GetWaypointComment(At(I)), QStringLiteral("New"));
}

TEST_F(WaypointEdit, ATypeChosenForDifferingTypesGoesToAll) {
  Add(QStringLiteral("WP1"), QString(), 0, FTypes[0]);
  Add(QStringLiteral("WP2"), QString(), 0, FTypes[1]);
  TFormWaypointEdit Form(FList.get(), FEnv.get());
  // Two types differ, so the chooser must open with no type selected.
  EXPECT_EQ(Form.Differences(), wdType);
  IWaypointType* Wanted = FTypes[2];
  // The chooser is modal, so it is answered from a zero-delay timer that fires inside its event
  // loop; if no modal widget is found, the lambda does nothing.
  QTimer::singleShot(0, [Wanted] {
    auto* Chooser = qobject_cast<TFormWaypointEditType*>(QApplication::activeModalWidget());
    if (!Chooser) return;
    EXPECT_EQ(Chooser->WaypointType(), nullptr);
    Chooser->ListView()->selectionModel()->select(Chooser->ListModel()->IndexOf(Wanted),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::mouseClick(Chooser->ButtonOk(), Qt::LeftButton);
  });
  // Returns once the timer's click has closed the chooser; the chosen type then clears the type
  // difference and shows its name.
  Form.ButtonTypeClick();
  EXPECT_EQ(Form.Differences(), 0);
  EXPECT_EQ(Form.LabelTypeValue()->text(), QStringLiteral("Flag"));
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  EXPECT_EQ(At(0)->GetType(), Wanted);
  EXPECT_EQ(At(1)->GetType(), Wanted);
}

TEST_F(WaypointEdit, CancelWritesNothingAndTheNoteCloses) {
  AddThree(10, 20, 30);
  TFormWaypointEdit Form(FList.get(), FEnv.get());
  // Typing into the empty, differing proximity edit makes a change that Escape must discard.
  QTest::keyClicks(Form.EditProximity(), QStringLiteral("40"));
  // The difference note is modal; the timer closes it with Return from inside its loop.
  QTimer::singleShot(0, [] {
    if (auto* Note = qobject_cast<TFormWaypointDifference*>(QApplication::activeModalWidget()))
      QTest::keyClick(Note, Qt::Key_Return);
  });
  Form.ButtonWarningClick();
  // Escape rejects the dialog, and the typed 40 is not written, so At(0) keeps 10.
  QTest::keyClick(&Form, Qt::Key_Escape);
  EXPECT_EQ(Form.result(), QDialog::Rejected);
  EXPECT_EQ(At(0)->GetProximity(), 10.f);
}

TEST_F(WaypointEdit, Pictures) {
  IKvError* Error = nullptr;
  // Three waypoints with differing types and proximities make the several-waypoint pictures show
  // their warnings; A's name position 7 also differs from the others' 5.
  IWaypoint* A = Add(QStringLiteral("WP 1"), QStringLiteral("Entrance"), 50, FTypes[0]);
  Add(QStringLiteral("WP 2"), QStringLiteral("Entrance"), 100, FTypes[1]);
  Add(QStringLiteral("WP 3"), QStringLiteral("Entrance"), 100, FTypes[2]);
  A->SetNamePosition(7, Error);
  SaveWindowPictures(QStringLiteral("WaypointEditSeveral"), 4,
                     [&] { return std::make_unique<TFormWaypointEdit>(FList.get(), FEnv.get()); });
  // A one-waypoint list holding only A gives the full single-waypoint dialog.
  TKvPtr<IWaypointList> One(WaypointListCreate(0));
  One->Add(A);
  SaveWindowPictures(QStringLiteral("WaypointEditOne"), 4,
                     [&] { return std::make_unique<TFormWaypointEdit>(One.get(), FEnv.get()); });
  SaveWindowPictures(QStringLiteral("WaypointDifference"), 4, [] { return std::make_unique<TFormWaypointDifference>(); });
}

}  // namespace
