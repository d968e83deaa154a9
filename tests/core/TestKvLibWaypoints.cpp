/*
 * Checks the waypoint wrappers that carry program strings and styles. SetUp builds a 24 by 24 icon
 * and creates a manager with fonts and styles. It runs a BeginLoad/EndLoad pair and then finds the
 * user database by name. Every test works in that database, and TearDown releases the manager
 * before the base teardown.
 */
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>

#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QImage>

namespace {

class TKvLibWaypointsTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    QImage Image(24, 24, QImage::Format_ARGB32);
    Image.fill(0xFF336699);
    FIcon->AssignImage(Image);
    // The hot spot is the icon's centre in pixel coordinates: 24 / 2 - 0.5 = 11.5, the value the
    // Like test expects.
    FManager = CreateWaypointManager(FIcon.get(), FIcon.get(), 0, FIcon->GetWidth() / 2 - 0.5f,
                                     FIcon->GetHeight() / 2 - 0.5f, QStringLiteral("Tahoma"), 10, 0, 0xFF000000, 8,
                                     0xF4, 0xFF000000, 8, 0, 0xFF000000, WaypointManagerUser);
    IKvError* E = nullptr;
    // The user database is looked up only after EndLoad, once loading has finished.
    FManager->BeginLoad(1);
    FManager->EndLoad(E);
    FDatabase = FindWaypointDatabase(FManager.get(), QStringLiteral("Harvex4 User Database"));
    ASSERT_NE(FDatabase, nullptr);
  }
  void TearDown() override {
    FManager.reset();
    TKvLibTest::TearDown();
  }

  TKvPtr<IBmp32> FIcon{Bmp32Create(0, 0, 0)};
  TKvPtr<IWaypointManager> FManager;
  IWaypointDatabase* FDatabase = nullptr;
  IKvError* FError = nullptr;
};

// Styles reach the engine and come back with only their four font bits.
TEST_F(TKvLibWaypointsTest, FontStylesAreFourBits) {
  // Only the low four bits of each style are kept: 0x31 becomes 0x01 and 0xFF becomes 0x0F.
  IWaypointType* T = AddWaypointType(FDatabase, FIcon.get(), nullptr, false, 11.5f, 11.5f, 10, 0x31, 0xFF000000, 8,
                                     0x02, 0xFF000000, 8, 0xFF, 0xFF000000, FError);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(GetTypeMainTextStyle(T), 0x01);
  EXPECT_EQ(GetTypeSubtextStyle(T), 0x02);
  EXPECT_EQ(GetTypeLightCharStyle(T), 0x0F);
  // The setters mask the same way: 0xF6 becomes 0x06, 0x18 becomes 0x08, and 0x40 becomes 0.
  SetTypeMainTextStyle(T, 0xF6, FError);
  SetTypeSubtextStyle(T, 0x18, FError);
  SetTypeLightCharStyle(T, 0x40, FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_EQ(T->GetMainTextFont().Style, 0x06);
  EXPECT_EQ(T->GetSubtextFont().Style, 0x08);
  EXPECT_EQ(T->GetLightCharFont().Style, 0x00);
  EXPECT_EQ(FManager->GetDefaultType()->GetSubtextFont().Style, 0x04);  // 0xF4 given to the manager
}

TEST_F(TKvLibWaypointsTest, ManagerLikeAnotherDrawsTheSame) {
  // The copy is checked against the original's draw settings field by field.
  TKvPtr<IWaypointManager> Like = CreateWaypointManagerLike(FManager.get());
  TWaypointDrawSettings A, B;
  FManager->GetDrawSettings(A);
  Like->GetDrawSettings(B);
  EXPECT_EQ(B.Icon->GetImage(), FIcon->GetImage());
  EXPECT_EQ(B.Overlay->GetImage(), A.Overlay->GetImage());
  EXPECT_EQ(B.HotSpotX, 11.5f);
  EXPECT_EQ(B.HotSpotY, 11.5f);
  EXPECT_EQ(B.FontName.View(), "Tahoma");
  EXPECT_EQ(B.MainText, A.MainText);
  EXPECT_EQ(B.Subtext, A.Subtext);
  EXPECT_EQ(B.LightChar, A.LightChar);
  // Private: it makes the database a wizard asks for, which the user's manager does not.
  EXPECT_NE(FindWaypointDatabase(Like.get(), QStringLiteral("Import database")), nullptr);
  EXPECT_EQ(FindWaypointDatabase(FManager.get(), QStringLiteral("Import database")), nullptr);
}

TEST_F(TKvLibWaypointsTest, NamesAndTextsInProgramStrings) {
  // The prefix is set by a free function and so outlives this test. It is set back to "WP" at the
  // end.
  SetWaypointNamePrefixStr(QStringLiteral("Boei "));
  EXPECT_EQ(GetWaypointNamePrefixStr(), QStringLiteral("Boei "));  // the blank stays
  IWaypoint* W = FDatabase->AddWaypoint({0.9, 0.08, 0}, nullptr, FError);
  ASSERT_NE(W, nullptr);
  // A new waypoint's name is the prefix followed by a number, giving "Boei 1" here.
  EXPECT_EQ(GetWaypointItemName(W), QStringLiteral("Boei 1"));
  SetWaypointItemName(W, QStringLiteral("Zeegat \u00E4 2"), FError);
  EXPECT_EQ(GetWaypointItemName(W), QStringLiteral("Zeegat \u00E4 2"));
  SetWaypointComment(W, QStringLiteral("Ingang"), FError);
  EXPECT_EQ(GetWaypointComment(W), QStringLiteral("Ingang"));
  W->SetLightChar("Iso 4s", FError);
  // Once a light character is set, the name text shows it instead of the name.
  EXPECT_EQ(GetWaypointNameText(W), QStringLiteral("Iso 4s"));
  IWaypointLink* L =
      AddWaypointLink(W, QStringLiteral("WaterAlmanac"), QStringLiteral("file:///a/Entries_0001.wal"), FError);
  EXPECT_EQ(GetWaypointLinkTarget(L), QStringLiteral("file:///a/Entries_0001.wal"));
  // An empty name is accepted, and reading a null item also gives an empty string.
  SetWaypointItemName(W, QString(), FError);
  EXPECT_EQ(GetWaypointItemName(W), QString());
  EXPECT_EQ(GetWaypointItemName(nullptr), QString());
  ASSERT_EQ(FError, nullptr);

  IWaypointGroup* G = FDatabase->AddGroup(FError);
  SetWaypointItemName(G, QStringLiteral("Havens"), FError);
  int32_t Index = -1;
  EXPECT_TRUE(FindWaypointGroupByName(FDatabase, QStringLiteral("Havens"), Index));
  EXPECT_EQ(Index, 0);
  // Finding a group by name is case-sensitive, so "havens" is not found.
  EXPECT_FALSE(FindWaypointGroupByName(FDatabase, QStringLiteral("havens"), Index));

  IWaypointRoute* R = FDatabase->AddRoute(FError);
  IWaypointRoutePoint* P = R->AddPoint({0.1, 0.1, 0}, 50, FError);
  SetRoutePointName(P, QStringLiteral("Start"), FError);
  EXPECT_EQ(GetRoutePointName(P), QStringLiteral("Start"));
  EXPECT_EQ(GetWaypointDatabaseName(FDatabase), QStringLiteral("Harvex4 User Database"));
  SetWaypointNamePrefixStr(QStringLiteral("WP"));
}

TEST_F(TKvLibWaypointsTest, TextsOrderByTrailingNumberIgnoringCase) {
  const struct Case {
    const char* A;
    const char* B;
    int Sign;
  } Cases[] = {{"WP2", "wp10", -1}, {"wp2", "WP10", -1}, {"Buoy 3", "buoy 10", -1}, {"WP1", "wp1", 0}, {"b", "A", 1}};
  for (const Case& C : Cases) {
    const int R = CompareTextByTrailingNumber(QString::fromUtf8(C.A), QString::fromUtf8(C.B));
    EXPECT_EQ((R > 0) - (R < 0), C.Sign) << C.A << " vs " << C.B;
  }
  const struct Find {
    const char* Text;
    int64_t Value;
    int Pos;
  } Finds[] = {{"WP12", 12, 3}, {"WP", 0, 0}, {"Zeeg\xC3\xA4t 5", 5, 8}, {"X1234567890123456789", 0, 0}};
  for (const Find& F : Finds) {
    // Prefilling with -7 shows that Pos is written even when no number is found.
    int Pos = -7;
    EXPECT_EQ(FindTrailingNumber(QString::fromUtf8(F.Text), Pos), F.Value) << F.Text;
    EXPECT_EQ(Pos, F.Pos) << F.Text;
  }
}

}  // namespace
