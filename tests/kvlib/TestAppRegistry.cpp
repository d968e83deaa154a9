#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

class TAppRegistryTest : public TKvLibTest {};

TEST_F(TAppRegistryTest, OpensEmpty) {
  EXPECT_TRUE(AppRegOpenError().isEmpty());
  EXPECT_EQ(GetAppReg()->ReadIntegerDef(1, "A", "B", 7), 7);
}
