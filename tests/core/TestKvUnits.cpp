// The program's unit texts over the engine's units.

#include "support/LocaleGuard.h"

#include <core/KvUnits.h>

#include <kvlib/geo/KvUnitConvert.h>

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TFormatDistanceStr, GivesNumberAndUnitApart) {
  const TLocaleGuard Locale(QLocale::c());
  QString Value = QStringLiteral("old"), Unit = QStringLiteral("old");
  // The route panel's distance to go: large unit nautical miles, small unit metres.
  EXPECT_EQ(FormatDistanceStr(UnitNauticalMile, UnitMetre, Value, 3.25 * 1852, Unit), UnitNauticalMile);
  EXPECT_EQ(Value, QStringLiteral("3.25"));
  EXPECT_EQ(Unit, QStringLiteral("nmile"));
  EXPECT_EQ(FormatDistanceStr(UnitNauticalMile, UnitMetre, Value, 420, Unit), UnitMetre);
  EXPECT_EQ(Value, QStringLiteral("420"));
  EXPECT_EQ(Unit, QStringLiteral("m"));
}

TEST(TFormatDistanceStr, ClearsBothTextsWhenNothingCanBeShown) {
  QString Value = QStringLiteral("old"), Unit = QStringLiteral("old");
  EXPECT_EQ(FormatDistanceStr(UnitKnot, UnitMetre, Value, 100, Unit), 0);
  EXPECT_TRUE(Value.isEmpty());
  EXPECT_TRUE(Unit.isEmpty());
  Value = Unit = QStringLiteral("old");
  EXPECT_EQ(FormatDistanceStr(UnitKilometre, UnitMetre, Value, NAN, Unit), 0);
  EXPECT_TRUE(Value.isEmpty());
  EXPECT_TRUE(Unit.isEmpty());
}

TEST(TFormatDistanceStr, FollowsTheUserLocale) {
  const TLocaleGuard Locale(QLocale(QLocale::German, QLocale::Germany));
  QString Value, Unit;
  FormatDistanceStr(UnitKilometre, UnitMetre, Value, 12345, Unit);
  EXPECT_EQ(Value, QStringLiteral("12,3"));
  EXPECT_EQ(Unit, QStringLiteral("km"));
}

TEST(TGetDisplayValueStr, ConvertsAndAddsTheSymbol) {
  const TLocaleGuard Locale(QLocale::c());
  // As the upload rename frame asks for it: no decimals, metres to metres.
  EXPECT_EQ(GetDisplayValueStr(0, UnitMetre, UnitMetre, 25.4), QStringLiteral("25 m"));
  EXPECT_EQ(GetDisplayValueStr(1, UnitMetresPerSecond, UnitKnot, 5), QStringLiteral("9.7 kn"));
  EXPECT_EQ(GetDisplayValueStr(0, UnitMetre, UnitKnot, 5), QString());
}

TEST(TUnitToStr, GivesTheSymbols) {
  EXPECT_EQ(UnitToStr(UnitMetre), QStringLiteral("m"));
  EXPECT_EQ(UnitToStr(0x6800B), QStringLiteral("m"));
  EXPECT_EQ(UnitToStr(UnitKnot), QStringLiteral("kn"));
  EXPECT_EQ(UnitToStr(UnitWindForce), QStringLiteral("Bft"));
  EXPECT_EQ(UnitToStr(UnitHectopascal), QStringLiteral("hPa"));
  EXPECT_EQ(UnitToStr(12345), QString());
}

}  // namespace
