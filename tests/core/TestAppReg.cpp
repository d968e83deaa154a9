/*
 * Checks the typed registry helpers against registry 1 and the program-info accessors. The helpers
 * must round-trip strings, GUIDs and singles, and return the default when a value is missing. They
 * must also list subkeys, report a missing value through the error out-parameter, and give a key's
 * full path.
 */
#include <core/AppReg.h>
#include <core/KvLibBinding.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

class TAppRegTest : public TKvLibTest {};

TEST_F(TAppRegTest, TypedFunctionsRoundTripInProgramStrings) {
  IAppRegistry* Reg = GetAppReg();
  IKvError* E = nullptr;
  const TGUID G = KvCreateGUID();
  AppRegWriteString(Reg, 1, QStringLiteral("Logbook"), QStringLiteral("ActiveLogbook"), QStringLiteral("Reis naar Ærø"), E);
  AppRegWriteGUID(Reg, 1, QStringLiteral("Groups\\Visible"), QStringLiteral("G"), G, E);
  AppRegWriteSingle(Reg, 1, QStringLiteral("GRIB\\Files\\0"), QStringLiteral("TimeOffset"), 1.5f, E);
  // E is still null after all three writes, so none of them reported an error.
  ASSERT_EQ(E, nullptr);
  // The key and value names are written in lower case here but still find the value, so this
  // lookup ignores case.
  EXPECT_EQ(AppRegReadStringDef(Reg, 1, QStringLiteral("logbook"), QStringLiteral("activelogbook"), QString()),
            QStringLiteral("Reis naar Ærø"));
  EXPECT_EQ(AppRegReadGUIDDef(Reg, 1, QStringLiteral("Groups\\Visible"), QStringLiteral("G"), TGUID{}), G);
  EXPECT_EQ(AppRegReadSingleDef(Reg, 1, QStringLiteral("GRIB\\Files\\0"), QStringLiteral("TimeOffset"), 0), 1.5f);
  EXPECT_EQ(AppRegReadIntegerDef(Reg, 1, QStringLiteral("Nothing"), QStringLiteral("X"), -1), -1);

  // Names starts out non-empty, so the next check proves that a missing key clears the list.
  QStringList Names{QStringLiteral("stale")};
  AppRegGetSubKeyNames(Reg, 1, QStringLiteral("Missing"), Names, E);
  EXPECT_TRUE(Names.isEmpty());
  AppRegGetSubKeyNames(Reg, 1, QString(), Names, E);
  // The subkeys come back in the order they were first written, not sorted.
  EXPECT_EQ(Names, (QStringList{QStringLiteral("Logbook"), QStringLiteral("Groups"), QStringLiteral("GRIB")}));

  AppRegReadString(Reg, 1, QStringLiteral("Logbook"), QStringLiteral("Missing"), E);
  // The failed read left an error in E, which RaiseKvError turns into an Exception.
  EXPECT_THROW(RaiseKvError(E, QStringLiteral("context")), Exception);
  EXPECT_EQ(AppRegGetKeyPath(Reg, 1, QStringLiteral("Logbook"), E), QStringLiteral("Program\\Logbook"));
}

TEST(ProgInfoAccess, FolderTitleVersion) {
  IProgInfo* P = GetProgInfo();
  EXPECT_TRUE(ProgInfoProgramFolder(P).endsWith(u'/'));
  EXPECT_EQ(ProgInfoProductTitle(P), QStringLiteral("Harvex 4"));
  EXPECT_EQ(ProgInfoVersion(P), 0x04000000u);
  EXPECT_EQ(ProgInfoProductGUID(P), KvHarvexProductGUID);
}
