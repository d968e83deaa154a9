/*
 * Checks the rename lists that fit waypoints and routes to the capabilities NavMsgGetDeviceCaps
 * reports. Each list is given caps with SetCaps, then items through Add. Add renames the database
 * item itself to a name unique in the device's form, keeps the initial name or comment on the
 * entry and, for routes, numbers entries from 1. The fixture makes the items in the DatabaseUpload
 * database of a private waypoint manager.
 */
#include <exchange/UploadRenameLists.h>

#include <core/KvLibWaypoints.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QStringList>

namespace {

// Case kept, printable ASCII: the rules of a receiver with long mixed-case names, cut to Length.
TWaypointCaps MixedCaps(int32_t Length) {
  // Starts from the caps NavMsgGetDeviceCaps gives for the arguments 4 and 2, failing the test if
  // there are none, and overrides only the name length; the no-length-limit case shows that 0 sets
  // no limit.
  TWaypointCaps W;
  TRouteCaps R;
  EXPECT_TRUE(NavMsgGetDeviceCaps(4, 2, W, R));
  W.Name.MaxLength = Length;
  return W;
}

class TRenameListTest : public TKvLibTest {
 protected:
  // Adds a waypoint at the default position, with no group, to the upload database and names it;
  // Why(E) puts the error text in the failure message.
  IWaypoint* Waypoint(const QString& Name) {
    IKvError* E = nullptr;
    IWaypoint* W = FDatabase->AddWaypoint({}, nullptr, E);
    SetWaypointItemName(W, Name, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return W;
  }
  IWaypointRoute* Route(const QString& Name) {
    IKvError* E = nullptr;
    IWaypointRoute* R = FDatabase->AddRoute(E);
    SetWaypointItemName(R, Name, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return R;
  }
  // A new list per call, so names are unique only among this call's names. Each result is read
  // back from the waypoint after Add, since Add renames the waypoint itself.
  QStringList WaypointNames(const TWaypointCaps& Caps, const QStringList& Names) {
    TRenameWaypointList List;
    List.SetCaps(Caps);
    QStringList Result;
    for (const QString& N : Names) Result << GetWaypointItemName(List.Add(Waypoint(N))->Waypoint);
    return Result;
  }

  TKvPtr<IWaypointManager> FManager{WaypointManagerCreate({}, WaypointManagerPrivate)};
  // Declared after FManager, so the manager exists when this member is initialised from it.
  IWaypointDatabase* FDatabase = FManager->FindDatabase("DatabaseUpload");
};

TEST_F(TRenameListTest, WaypointNamesAreUniqueInTheDevicesForm) {
  // Upper has the caps of NavMsgGetDeviceCaps(2, 0) with a name length of 10, which turns names
  // into capitals.
  TWaypointCaps Upper, Furuno;
  TRouteCaps R;
  ASSERT_TRUE(NavMsgGetDeviceCaps(2, 0, Furuno, R));  // six capitals, digits, blank and hyphen
  Upper = Furuno;
  Upper.Name.MaxLength = 10;
  // WPT007 loses its leading zeros to become WPT7, so the next WPT7 collides and takes the first
  // number, WPT1; when WPT1 is already taken, the collision gets WPT2. With six characters,
  // Harbour 12 keeps its 12 on the base cut to Harb, and its duplicate becomes Harb1. 0042 becomes
  // 42, so the second 42 becomes 421, and names with no character the device has become plain
  // numbers from 1.
  struct TCase {
    const char* What;
    TWaypointCaps Caps;
    QStringList Names;
    QStringList Expected;
  } const Cases[] = {
      {"names compare without case", MixedCaps(20), {"Buoy", "buoy"}, {"Buoy", "buoy1"}},
      {"the same in capitals", Upper, {"Buoy", "buoy"}, {"BUOY", "BUOY1"}},
      {"leading zeros go, a collision renumbers", MixedCaps(6), {"WPT007", "WPT7"}, {"WPT7", "WPT1"}},
      {"the next free number", MixedCaps(6), {"WPT1", "WPT007", "WPT7"}, {"WPT1", "WPT7", "WPT2"}},
      {"nothing the device has", Furuno, {"#€", "€€", "{}"}, {"1", "2", "3"}},
      {"no length limit", MixedCaps(0), {"Harbour entrance", "Harbour entrance"},
       {"Harbour entrance", "Harbour entrance1"}},
      {"the base is cut for the number", MixedCaps(6), {"Harbour 12", "Harbour 12"}, {"Harb12", "Harb1"}},
      {"a name that is a number", MixedCaps(6), {"0042", "42"}, {"42", "421"}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(WaypointNames(C.Caps, C.Names), C.Expected) << C.What;
}

// The base is cut so that base and number fit six characters: WPT007 gives WPT and 7, Harbour 12
// gives Harb and 12, and the all-digit 123456789 is cut to 123456 with no number.
TEST_F(TRenameListTest, SplitNameKeepsTheNumberWithinTheLength) {
  TRenameWaypointList List;
  List.SetCaps(MixedCaps(6));
  struct TCase {
    const char* Name;
    const char* Base;
    const char* Number;
  } const Cases[] = {{"WPT007", "WPT", "7"}, {"Harbour 12", "Harb", "12"}, {"123456789", "123456", ""},
                     {"Buoy", "Buoy", ""},  {"A1234567", "1234567", ""}};
  for (const TCase& C : Cases) {
    QString Base, Number;
    List.SplitName(C.Name, Base, Number);
    EXPECT_EQ(Base, C.Base) << C.Name;
    EXPECT_EQ(Number, C.Number) << C.Name;
  }
}

// The caps give a negative comment length. Add keeps the comment on the entry as InitialComment
// and leaves the waypoint's own comment empty, and FindWaypoint maps the waypoint back to that
// entry.
TEST_F(TRenameListTest, CommentsAreFittedToTheCommentRules) {
  TWaypointCaps Caps;
  TRouteCaps R;
  ASSERT_TRUE(NavMsgGetDeviceCaps(1, 0, Caps, R));  // generic NMEA: no comments, no limit
  ASSERT_LT(Caps.Comment.MaxLength, 0);
  TRenameWaypointList List;
  List.SetCaps(Caps);
  IWaypoint* W = Waypoint("Rock");
  IKvError* E = nullptr;
  SetWaypointComment(W, "Dangerous, keep 50 m off", E);
  TRenameWaypoint* Entry = List.Add(W);
  EXPECT_EQ(Entry->InitialComment, "Dangerous, keep 50 m off");
  EXPECT_EQ(GetWaypointComment(W), "") << "a device without comments has no characters for them";
  EXPECT_EQ(List.FindWaypoint(W), Entry);
}

// Numbers start at 1 also where the device's start at 0 (the active route of many receivers).
TEST_F(TRenameListTest, RoutesGetUniqueNamesAndNumbersFromOne) {
  // Names have six characters and device numbers run 0 to 2. HARBOUR is cut to HARBOU, and Harbour
  // collides with it regardless of case and becomes HARBO1 in capitals. The three routes take
  // numbers 1 to 3, so 3 is the one number out of range, and NameExists finds harbo1 regardless of
  // case.
  TWaypointCaps W;
  TRouteCaps Caps;
  ASSERT_TRUE(NavMsgGetDeviceCaps(3, 0, W, Caps));
  Caps.Name.MaxLength = 6;
  Caps.NumberMin = 0;
  Caps.NumberMax = 2;
  TRenameRouteList List;
  List.SetCaps(Caps);
  List.Add(Route("HARBOUR"));
  List.Add(Route("Harbour"));
  List.Add(Route("Bay"));
  EXPECT_EQ(GetWaypointItemName(List.Items(0)->Route), "HARBOU");
  EXPECT_EQ(GetWaypointItemName(List.Items(1)->Route), "HARBO1");
  EXPECT_EQ(List.Items(1)->InitialName, "Harbour");
  EXPECT_EQ(List.Items(0)->Number, 1);
  EXPECT_EQ(List.Items(2)->Number, 3);
  EXPECT_EQ(List.NumbersOutOfRange(), 1) << "three routes for the numbers 1 and 2";
  EXPECT_TRUE(List.NameExists("harbo1"));
}

// Without SetCaps, numbers still run from 1 and none counts as out of range.
TEST_F(TRenameListTest, RouteNumbersStartAtOneWithoutADeviceRange) {
  TRenameRouteList List;
  List.Add(Route("A"));
  List.Add(Route("B"));
  EXPECT_EQ(List.Items(0)->Number, 1);
  EXPECT_EQ(List.Items(1)->Number, 2);
  EXPECT_EQ(List.NumbersOutOfRange(), 0);
}

}  // namespace
