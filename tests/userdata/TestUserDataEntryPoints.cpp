/*
 * Checks the user-data windows that are not available yet. Each waypoint dialog entry point is
 * handed engine objects it must not use, and its out-values must match those of a cancelled
 * dialog. The waypoints frame must show the not-available label while still reading its remembered
 * group and type from the application registry. The parameterised suite runs the shared
 * not-available check once per named case. The frame test builds a fresh navigation environment
 * around the user database for each test.
 */
#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/NotAvailableYet.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FrameWaypoints.h>
#include <userdata/FrmWaypointEdit.h>
#include <userdata/FrmWaypointGroupManager.h>
#include <userdata/FrmWaypointManager.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"

#include <QLabel>

#include <memory>

namespace {

// Stands for an engine object the entry points must not touch.
template <class T>
T* Foreign() {
  // The address is non-null, so a case can tell whether an entry point cleared a pointer it was
  // given; these tests only compare it.
  return reinterpret_cast<T*>(uintptr_t(0x10));
}

class UserDataEntryPoints : public TKvLibTest, public ::testing::WithParamInterface<TNotAvailableCase> {};

TEST_P(UserDataEntryPoints, SayTheyAreNotAvailableAndReturnWhatACancelledDialogReturns) {
  ExpectNotAvailable(GetParam());
}

// Each case's Name becomes the suffix of its generated test name.
INSTANTIATE_TEST_SUITE_P(
    Windows, UserDataEntryPoints,
    ::testing::Values(TNotAvailableCase{"WaypointEdit",
                                        [] { return !TFormWaypointEdit::Execute(Foreign<IWaypointList>(), nullptr); }},
                      TNotAvailableCase{"WaypointManager",
                                        [] {
                                          IWaypoint* Waypoint = Foreign<IWaypoint>();
                                          // The waypoint and Action start at values other than
                                          // those a cancelled dialog leaves, so the check below
                                          // proves the entry point wrote nullptr and 0 itself.
                                          uint8_t Action = 2;
                                          bool Changed = false;
                                          TFormWaypointManager::Execute(
                                              nullptr, Waypoint, [&] { Changed = true; }, Action);
                                          return Waypoint == nullptr && Action == 0 && !Changed;
                                        }},
                      TNotAvailableCase{"WaypointGroupManager",
                                        [] {
                                          TFormWaypointGroupManager::Execute(Foreign<IWaypointDatabase>(),
                                                                             Foreign<IWaypointGroupList>());
                                          // This entry point has no out-values, so the lambda
                                          // returns true once the call comes back.
                                          return true;
                                        }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class UserDataFrames : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    // Points the environment's user folder at KvUserDataFolder(), where the user database below is
    // created.
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
  }
  void TearDown() override {
    // Released before the base tear-down, the reverse of the order SetUp built them in.
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  std::unique_ptr<THarvex4NavEnv> FEnv;
};

TEST_F(UserDataFrames, WaypointsWindowGivesTheRememberedGroupAndTypeOrTheDefaults) {
  IWaypointManager* Manager = FEnv->WaypointManager.get();
  IKvError* Error = nullptr;
  IWaypointGroup* Group = FEnv->UserDatabase->AddGroup(Error);
  ASSERT_TRUE(Group) << Why(Error);
  const QString Key = QStringLiteral("Desktop\\FloatWindowWaypoints");
  {
    // Nothing is stored under Key yet, so the frame falls back to the manager's defaults; the
    // inner scope ends this frame before any value is written.
    QWidget Panel;
    TFrameWaypoints Frame(&Panel, FEnv.get());
    EXPECT_EQ(Frame.GetNewGroup(), Manager->GetDefaultGroup());
    EXPECT_EQ(Frame.GetNewType(), Manager->GetDefaultType());
    EXPECT_EQ(Frame.findChild<QLabel*>()->text(), LangStr(TextNotAvailableYet));
  }
  // Stores the new group's GUID so the frame built below reads it back as the remembered group.
  AppRegWriteGUID(GetAppReg(), 1, Key, QStringLiteral("NewGroup"), Group->GetGUID(), Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  // A type that no longer exists gives way to the default one.
  AppRegWriteGUID(GetAppReg(), 1, Key, QStringLiteral("NewType"), TGUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  QWidget Panel;
  TFrameWaypoints Frame(&Panel, FEnv.get());
  EXPECT_EQ(Frame.GetNewGroup(), Group);
  EXPECT_EQ(Frame.GetNewType(), Manager->GetDefaultType());
  // The frame hands back the very pointer it was given, without needing a real waypoint.
  Frame.SetCurrentWaypoint(Foreign<IWaypoint>());
  EXPECT_EQ(Frame.CurrentWaypoint(), Foreign<IWaypoint>());
}

}  // namespace
