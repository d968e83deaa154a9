/*
 * Checks that GetGeodeticNames rebuilds the list from the datum table, numbering entries by their
 * index, and that CheckKvError throws only for a set error, prefixing the context and a colon.
 */
#include <core/KvGeodetics.h>

#include <kvlib/base/KvException.h>

#include "support/TestSupport.h"

TEST(KvGeodetics, NamesFollowTheTableAndErrorsCarryTheContext) {
  // The stale entry must be dropped rather than kept, because the size check counts only table
  // rows.
  std::vector<std::pair<QString, int>> Names{{QStringLiteral("stale"), 9}};
  GetGeodeticNames(GeoDatumTable(), Names, GeoTableKindDatum);
  ASSERT_EQ(static_cast<int32_t>(Names.size()), GeoDatumTable().GetCount(GeoTableKindDatum));
  ASSERT_FALSE(Names.empty());
  for (size_t I = 0; I < Names.size(); ++I) {
    EXPECT_EQ(Names[I].second, static_cast<int>(I));
    EXPECT_FALSE(Names[I].first.isEmpty());
  }
  GetGeodeticNames(GeoDatumTable(), Names, 99);
  EXPECT_TRUE(Names.empty());

  EXPECT_NO_THROW(CheckKvError(QStringLiteral("Datum"), nullptr));
  IKvError* E = nullptr;
  KvSetError(E, QStringLiteral("inverse flattening 5 out of range"));
  try {
    CheckKvError(QStringLiteral("Datum"), E);
    FAIL();
  } catch (const Exception& X) {
    EXPECT_EQ(X.Message(), QStringLiteral("Datum: inverse flattening 5 out of range"));
  }
}
