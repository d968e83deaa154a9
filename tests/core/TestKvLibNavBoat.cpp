/*
 * Checks that a boat's state makes a full trip through the settings store. GetBoatState takes the
 * state from one boat, WriteBoatState and ReadBoatState pass it through the store, and
 * ApplyBoatState puts it on a new boat. The write must come before the read for the new boat to
 * get these values. A second test shows that a boat without a position passes "no position" along,
 * rather than a zero position.
 */
#include <core/KvLibNavBoat.h>

#include <core/Harvex4Registry.h>

#include "support/TestSupport.h"

#include <numbers>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;

TKvPtr<INavBoat> NewBoat() { return CreateNavBoat(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}); }

class TKvLibNavBoatTest : public TKvLibTest {};

// The boat's state goes through the settings store and comes back into a new boat unchanged.
TEST_F(TKvLibNavBoatTest, BoatStateSurvivesTheStore) {
  TKvPtr<INavBoat> Boat = NewBoat();
  Boat->SetPosition(52.5 * Rad, -4.25 * Rad);
  TNavDataState S;
  // Angles are given in radians through Rad.
  S.Velocity = {3.5, 20 * Rad};
  S.Current = {0.7, 100 * Rad};
  S.WindTrue = {9, 250 * Rad};
  S.HeadingTrue = 15 * Rad;
  S.Run = 3.1;
  S.CWD = 0.02;
  Boat->GetNavData()->SetState(S);
  Boat->GetNavData()->SetTackPort({1500, 40 * Rad});
  Boat->GetNavData()->SetTackStarboard({1800, 50 * Rad});
  Boat->SetInputModeCurrent(NavInputCurrentManual);
  Boat->SetInputModeWind(NavInputWindGRIB);

  // The new boat gets only what went through the store, because its state comes from
  // ReadBoatState, not from Boat.
  WriteBoatState(GetBoatState(Boat.get()));
  TKvPtr<INavBoat> Restored = NewBoat();
  ApplyBoatState(Restored.get(), ReadBoatState());

  TGeoPoint P;
  ASSERT_TRUE(Restored->GetPosition(P));
  EXPECT_EQ(P, (TGeoPoint{52.5 * Rad, -4.25 * Rad}));
  EXPECT_TRUE(Restored->IsPositionValid());
  // The heading is not stored: a restored boat heads north until told otherwise.
  TNavDataState Expected = Boat->GetNavData()->GetState();
  Expected.HeadingTrue = 0;
  EXPECT_EQ(Restored->GetNavData()->GetState(), Expected);
  EXPECT_EQ(Restored->GetNavData()->GetTackPort(), (TNavTack{1500, 40 * Rad}));
  EXPECT_EQ(Restored->GetNavData()->GetTackStarboard(), (TNavTack{1800, 50 * Rad}));
  EXPECT_EQ(Restored->GetInputModeCurrent(), NavInputCurrentManual);
  EXPECT_EQ(Restored->GetInputModeWind(), NavInputWindGRIB);
}

TEST_F(TKvLibNavBoatTest, ABoatWithoutPositionStaysWithout) {
  TKvPtr<INavBoat> Boat = NewBoat();
  const TBoatState State = GetBoatState(Boat.get());
  // HasPosition is false for a new boat, and this must survive the store.
  EXPECT_FALSE(State.HasPosition);
  WriteBoatState(State);
  TKvPtr<INavBoat> Restored = NewBoat();
  ApplyBoatState(Restored.get(), ReadBoatState());
  TGeoPoint P;
  EXPECT_FALSE(Restored->GetPosition(P));
  EXPECT_FALSE(Restored->IsPositionValid());
}

}  // namespace
