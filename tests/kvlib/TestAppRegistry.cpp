/*
 * Tests the application registry reached through GetAppReg, which holds typed values under
 * numbered roots and backslash-separated keys in an SQLite file that outlasts KvLibFinalize and
 * KvLibInitialize. Most tests write through the registry, call Reopen so that reads come from the
 * file, and read back. Other tests change the file from outside, through raw sqlite3 calls, a
 * second connection, or a helper process killed mid-write. They then check that the registry
 * reports an error, leaves the file's bytes alone, or sets a damaged file aside and starts afresh.
 */
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "OtherStoreConnection.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies a string list into std::string values so a whole listing compares in one EXPECT_EQ; an
// empty list gives an empty vector.
std::vector<std::string> Names(IKvStrList* List) {
  std::vector<std::string> R;
  for (int I = 0; I < List->Count(); ++I) R.emplace_back(List->Get(I)->View());
  return R;
}

// Fixture for the registry tests: Reg gives the registry and Reopen restarts the library around
// it.
class TAppRegistryTest : public TKvLibTest {
protected:
  IAppRegistry* Reg() { return GetAppReg(); }
  // Closes and reopens the store, as a restart of the program would.
  void Reopen() {
    // Finalize must come first, so that the next initialize opens the store file again and reads
    // what earlier calls stored.
    KvLibFinalize();
    KvLibInitialize("KvLib");
  }
  // Shared error slot: tests hand it to a run of calls and check it once afterwards, while calls
  // expected to fail use a local pointer instead.
  IKvError* FError = nullptr;
};

TEST_F(TAppRegistryTest, EachKindReadsBackWithItsKind) {
  // Every field is non-zero, so a read that fell back to the TGUID{} default could not compare
  // equal.
  const TGUID G = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  Reg()->WriteBool(1, "K", "Bool", true, FError);
  Reg()->WriteInteger(1, "K", "Int", -123456789, FError);
  Reg()->WriteSingle(1, "K", "Single", 0.1f, FError);
  Reg()->WriteFloat(1, "K", "Float", M_PI, FError);
  Reg()->WriteDateTime(1, "K", "Time", 46000.75, FError);
  Reg()->WriteGUID(1, "K", "Guid", G, FError);
  // The explicit length 9 keeps the embedded zero byte and the bytes above 0x7F; a bare char
  // pointer would end the text at the zero.
  Reg()->WriteString(1, "K", "Text", std::string("Zeeg\xC3\xA4t\0b", 9), FError);
  ASSERT_EQ(FError, nullptr);
  // From here on the checks cover what was stored in the file, not only what the open session
  // wrote.
  Reopen();

  const struct {
    const char* Name;
    TKvRegKind Kind;
  } Kinds[] = {{"Bool", TKvRegKind::Bool},         {"Int", TKvRegKind::Integer}, {"Single", TKvRegKind::Single},
               {"Float", TKvRegKind::Float},       {"Time", TKvRegKind::DateTime}, {"Guid", TKvRegKind::GUID},
               {"Text", TKvRegKind::String}};
  // The name is streamed into the failure message so a mismatch says which kind broke.
  for (const auto& K : Kinds) EXPECT_EQ(Reg()->GetValueKind(1, "K", K.Name), K.Kind) << K.Name;

  EXPECT_TRUE(Reg()->ReadBoolDef(1, "K", "Bool", 0));
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "K", "Int", 0), -123456789);
  EXPECT_EQ(Reg()->ReadSingleDef(1, "K", "Single", 0), 0.1f);  // exact: no detour through text
  EXPECT_EQ(Reg()->ReadFloatDef(1, "K", "Float", 0), M_PI);
  EXPECT_EQ(Reg()->ReadDateTimeDef(1, "K", "Time", 0), 46000.75);
  EXPECT_EQ(Reg()->ReadGUIDDef(1, "K", "Guid", TGUID{}), G);
  KvString Text;
  Reg()->ReadString(1, "K", "Text", &Text, FError);
  EXPECT_EQ(FError, nullptr);
  EXPECT_EQ(Text.View(), std::string_view("Zeeg\xC3\xA4t\0b", 9));  // the zero byte survives
}

TEST_F(TAppRegistryTest, NonFiniteNumbersAreRefused) {
  Reg()->WriteFloat(1, "Boat", "Speed", 3.5, FError);
  // NaN and both infinities each get a fresh error pointer, so each of the three must fail on its
  // own.
  for (double Bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    IKvError* E = nullptr;
    Reg()->WriteFloat(1, "Boat", "Speed", Bad, E);
    EXPECT_NE(E, nullptr);
  }
  EXPECT_EQ(Reg()->ReadFloatDef(1, "Boat", "Speed", 0), 3.5);  // the stored value is untouched
}

// The second write differs only in case and a trailing backslash, and the read adds a leading
// backslash; all three reach one value, so the read gives 20, while listings keep the spelling of
// the first write.
TEST_F(TAppRegistryTest, KeysAndNamesIgnoreCaseAndKeepFirstSpelling) {
  Reg()->WriteInteger(1, "Desktop\\ToolWindowRoutes", "Width", 10, FError);
  Reg()->WriteInteger(1, "desktop\\TOOLWINDOWROUTES\\", "WIDTH", 20, FError);
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "\\DESKTOP\\toolwindowroutes", "width", 0), 20);
  const TKvPtr<IKvStrList> List(StrListCreate());
  Reg()->GetSubKeyNames(1, "DESKTOP", List.get(), FError);
  EXPECT_EQ(Names(List.get()), std::vector<std::string>{"ToolWindowRoutes"});
  Reg()->GetValueNames(1, "Desktop\\ToolWindowRoutes", List.get(), FError);
  EXPECT_EQ(Names(List.get()), std::vector<std::string>{"Width"});
}

TEST_F(TAppRegistryTest, ListsInFirstInsertionOrder) {
  // Neither numeric nor alphabetic sorting gives 2, 10, 1, B, a, so a listing in this order can
  // only come from the order of first writes.
  for (const char* N : {"2", "10", "1", "B", "a"}) Reg()->WriteInteger(1, "GRIB\\Files", N, 0, FError);
  // CreateKey makes keys without values; their listing order is checked the same way.
  for (const char* N : {"Zulu", "Alpha", "10", "9"}) Reg()->CreateKey(1, std::string("Routes\\") + N, FError);
  Reg()->WriteInteger(1, "GRIB\\Files", "2", 5, FError);  // an overwrite keeps its place
  Reopen();
  const TKvPtr<IKvStrList> List(StrListCreate());
  Reg()->GetValueNames(1, "GRIB\\Files", List.get(), FError);
  EXPECT_EQ(Names(List.get()), (std::vector<std::string>{"2", "10", "1", "B", "a"}));
  Reg()->GetSubKeyNames(1, "Routes", List.get(), FError);
  EXPECT_EQ(Names(List.get()), (std::vector<std::string>{"Zulu", "Alpha", "10", "9"}));
}

TEST_F(TAppRegistryTest, EmptyKeyStaysAndDiffersFromMissingKey) {
  // A key created with no values must still exist after a reopen, unlike a key never created.
  Reg()->CreateKey(1, "Groups\\Visible", FError);
  ASSERT_EQ(FError, nullptr);
  Reopen();
  EXPECT_TRUE(Reg()->KeyExists(1, "Groups\\Visible"));
  EXPECT_FALSE(Reg()->KeyExists(1, "Routes\\Visible"));
  const TKvPtr<IKvStrList> List(StrListCreate());
  // Pre-filled so the test can see that listing a missing key clears the list rather than leaving
  // it as passed.
  List->Add("stale");
  Reg()->GetValueNames(1, "Routes\\Visible", List.get(), FError);  // missing: cleared, no error
  EXPECT_EQ(FError, nullptr);
  EXPECT_EQ(List->Count(), 0);
}

TEST_F(TAppRegistryTest, StrictReadsFailWhereDefReadsGiveTheDefault) {
  Reg()->WriteString(1, "Locale", "Name", "x", FError);
  Reg()->WriteInteger(1, "Locale", "Offset", 60, FError);
  // Def reads fall back both for a missing name and for a value of another kind, such as text read
  // as an integer or an integer read as text.
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "Locale", "Missing", 42), 42);
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "Locale", "Name", 42), 42);  // text is no number
  KvString S;
  Reg()->ReadStringDef(1, "Locale", "Offset", "def", &S);
  EXPECT_EQ(S.View(), "def");

  struct Case {
    const char* Name;
    bool Numeric;
  } Cases[] = {{"Missing", true}, {"Missing", false}, {"Name", true}, {"Offset", false}};
  for (const auto& C : Cases) {
    IKvError* E = nullptr;
    if (C.Numeric)
      Reg()->ReadInteger(1, "Locale", C.Name, E);
    else
      Reg()->ReadString(1, "Locale", C.Name, &S, E);
    ASSERT_NE(E, nullptr) << C.Name;
    EXPECT_NE(std::string(ErrorToStr(E)->View()).find(C.Name), std::string::npos) << ErrorToStr(E)->View();
  }
  IKvError* E = nullptr;
  // A strict float read accepts the stored integer 60 and gives 60.0, unlike a strict integer read
  // of text.
  EXPECT_EQ(Reg()->ReadFloat(1, "Locale", "Offset", E), 60.0);  // numbers read across numeric kinds
  EXPECT_EQ(E, nullptr);
}

TEST_F(TAppRegistryTest, ClearKeyEmptiesARootAndClearKeyExceptKeepsOneSubkey) {
  // A value under root 0 shows that the clears below stay within root 1.
  Reg()->WriteInteger(0, "AppFolders", "Keep", 1, FError);
  Reg()->WriteInteger(1, "", "Language", 2, FError);
  Reg()->WriteInteger(1, "View", "Zoom", 3, FError);
  Reg()->WriteInteger(1, "NavMsgDeviceManager\\Ports\\Port1", "Baud", 4800, FError);
  // The empty key names root 1 itself; the exception, given in lower case, still keeps
  // NavMsgDeviceManager with everything under it, while the root's own values and its other
  // subkeys go.
  Reg()->ClearKeyExcept(1, "", "navmsgdevicemanager", FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_FALSE(Reg()->ValueExists(1, "", "Language"));
  EXPECT_FALSE(Reg()->KeyExists(1, "View"));
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "NavMsgDeviceManager\\Ports\\Port1", "Baud", 0), 4800);

  // Without an exception, clearing the root removes the kept subtree as well.
  Reg()->ClearKey(1, "", FError);
  EXPECT_FALSE(Reg()->KeyExists(1, "NavMsgDeviceManager"));
  EXPECT_EQ(Reg()->ReadIntegerDef(0, "AppFolders", "Keep", 0), 1);  // other roots untouched
}

TEST_F(TAppRegistryTest, DeleteKeyRemovesTheWholeBranch) {
  Reg()->WriteInteger(3, "Products\\A\\Modules\\M1", "Charts", 5, FError);
  Reg()->WriteInteger(3, "Products\\B", "X", 1, FError);
  // The path differs in case from the stored one and still removes A together with Modules\M1
  // under it.
  Reg()->DeleteKey(3, "PRODUCTS\\a", FError);
  EXPECT_EQ(FError, nullptr);
  EXPECT_FALSE(Reg()->KeyExists(3, "Products\\A\\Modules"));
  EXPECT_TRUE(Reg()->KeyExists(3, "Products\\B"));
  // Deleting a key that does not exist reports no error.
  Reg()->DeleteKey(3, "Products\\Nothing", FError);
  EXPECT_EQ(FError, nullptr);
}

TEST_F(TAppRegistryTest, KeyPathsSplitBackIntoRootAndKey) {
  KvString Path;
  // Root 1 maps to the Program prefix, and AppRegSplitKeyPath turns such a path back into root 1
  // with the rest as key.
  Reg()->GetKeyPath(1, "NavMsgDeviceManager", &Path, FError);
  EXPECT_EQ(Path.View(), "Program\\NavMsgDeviceManager");
  int Root = -1;
  QString Key;
  ASSERT_TRUE(AppRegSplitKeyPath(std::string(Path.View()) + "\\Devices\\GPS", Root, Key));
  EXPECT_EQ(Root, 1);
  EXPECT_EQ(Key, QStringLiteral("NavMsgDeviceManager\\Devices\\GPS"));
  // A path whose first part is no root prefix is refused, and GetKeyPath gives an error for root
  // 9.
  EXPECT_FALSE(AppRegSplitKeyPath("Elsewhere\\X", Root, Key));
  Reg()->GetKeyPath(9, "", &Path, FError);
  EXPECT_NE(FError, nullptr);
}

TEST_F(TAppRegistryTest, AWriteSurvivesAKillRightAfterIt) {
  QProcess Child;
  // The helper gets a mode, a root, a key, a name and a value, and is expected to die once it has
  // written.
  Child.start(TestBinPath(QStringLiteral("kvlib_testhelper")),
              {QStringLiteral("write-and-die"), QStringLiteral("1"), QStringLiteral("Boat"), QStringLiteral("Log"),
               QStringLiteral("4711")});
  ASSERT_TRUE(Child.waitForFinished(60000));
  // The helper never ran its own shutdown, so the value read after Reopen must have reached the
  // file with the write itself.
  ASSERT_EQ(Child.exitStatus(), QProcess::CrashExit);  // killed, not ended
  Reopen();
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "Boat", "Log", 0), 4711);
}

// A file that is not ours, or is of a newer version, is refused and left as it is.
TEST_F(TAppRegistryTest, ForeignOrNewerFileIsRefusedAndKept) {
  const QString File = AppRegFileName();
  // The store is closed so its file can be replaced by hand.
  KvLibFinalize();

  struct Case {
    const char* Name;
    const char* Sql;
  } Cases[] = {{"foreign", "CREATE TABLE other(x); PRAGMA application_id=7;"},
               {"newer", "CREATE TABLE keys(x); PRAGMA application_id=1213618228; PRAGMA user_version=99;"}};
  // Each case builds a fresh SQLite file: the first has another table and application id, the
  // second a keys table and a user_version of 99.
  for (const auto& C : Cases) {
    QFile::remove(File);
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(File).constData(), &Db), SQLITE_OK);
    sqlite3_exec(Db, C.Sql, nullptr, nullptr, nullptr);
    sqlite3_close(Db);
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // The bytes before opening are kept to prove that a refused file is not changed.
    const QByteArray Before = F.readAll();
    F.close();

    KvLibInitialize("KvLib");
    // Opening reports an error, after which writes fail and Def reads give their default.
    EXPECT_FALSE(AppRegOpenError().isEmpty()) << C.Name;
    IKvError* E = nullptr;
    Reg()->WriteInteger(1, "A", "B", 1, E);
    EXPECT_NE(E, nullptr) << C.Name;
    EXPECT_EQ(Reg()->ReadIntegerDef(1, "A", "B", 9), 9);
    KvLibFinalize();
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Before) << C.Name;
    F.close();
  }
  // Reinitialised so the test ends with the library open, as it began.
  KvLibInitialize("KvLib");
}

TEST_F(TAppRegistryTest, GarbageFileGivesAClearError) {
  const QString File = AppRegFileName();
  KvLibFinalize();
  // Four kilobytes of one repeated letter are no SQLite file; the open error must name the path.
  ASSERT_TRUE(WriteFileBytes(File, QByteArray(4096, 'x')));
  KvLibInitialize("KvLib");
  EXPECT_TRUE(AppRegOpenError().contains(File)) << AppRegOpenError().toStdString();
}

// A store whose values table lost one byte is kept aside whole and a fresh one started: writes
// then read back instead of vanishing.
TEST_F(TAppRegistryTest, DamagedStoreIsKeptAsideAndAFreshOneStarted) {
  const struct Case {
    const char* Name;
    int Offset;  // into the values table's first page
    char Byte;
  } Cases[] = {{"page type", 0, '\x07'}, {"cell count", 3, '\x7F'}};
  for (const Case& C : Cases) {
    // Twenty values give the values table content before one byte of its first page is
    // overwritten; in the second pass they go into the fresh store the first pass started.
    for (int I = 0; I < 20; ++I) Reg()->WriteInteger(1, "Boat", QStringLiteral("V%1").arg(I).toStdString(), I, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    const QString File = AppRegFileName();
    KvLibFinalize();
    // The store stays closed while the file is changed, and the damaged bytes are read before
    // initialising so the set-aside copy can be compared byte for byte.
    ASSERT_TRUE(DamageTablePage(File, "vals", C.Offset, C.Byte)) << C.Name;
    const QByteArray Damaged = ReadFileBytes(File);
    KvLibInitialize("KvLib");

    // Damage is not an open error: the registry sets the file aside and starts a new store that
    // holds none of the twenty values.
    EXPECT_TRUE(AppRegOpenError().isEmpty()) << C.Name << ": " << AppRegOpenError().toStdString();
    const QString Aside = AppRegSetAsideFile();
    ASSERT_FALSE(Aside.isEmpty()) << C.Name;
    EXPECT_NE(Aside, File);
    EXPECT_EQ(ReadFileBytes(Aside), Damaged) << C.Name;
    EXPECT_FALSE(Reg()->ValueExists(1, "Boat", "V1")) << C.Name;  // started as at the first start
    Reg()->WriteInteger(1, "Boat", "Log", 4711, FError);
    EXPECT_EQ(FError, nullptr) << C.Name << ": " << Why(FError);
    // The write reaches the fresh store's file, starting again sets nothing aside, and the earlier
    // copy still holds the damaged bytes.
    Reopen();
    EXPECT_EQ(Reg()->ReadIntegerDef(1, "Boat", "Log", 0), 4711) << C.Name;
    EXPECT_TRUE(AppRegSetAsideFile().isEmpty()) << C.Name;  // the fresh store is sound
    EXPECT_EQ(ReadFileBytes(Aside), Damaged) << C.Name;
  }
}

// An index that no longer matches its table passes SQLite's quick check but not its full one: such
// a store is kept aside as a damaged one is, and a fresh one takes writes that read back.
TEST_F(TAppRegistryTest, AStoreWhoseIndexNoLongerMatchesItsTableIsKeptAside) {
  for (int I = 0; I < 20; ++I)
    Reg()->WriteInteger(1, QStringLiteral("Boat\\K%1").arg(I).toStdString(), "V", I, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  const QString File = AppRegFileName();
  KvLibFinalize();
  const auto Check = [&File](const char* Pragma) {
    sqlite3* Db = nullptr;
    sqlite3_open(QFile::encodeName(File).constData(), &Db);
    sqlite3_stmt* S = nullptr;
    QString Result;
    if (sqlite3_prepare_v2(Db, Pragma, -1, &S, nullptr) == SQLITE_OK && sqlite3_step(S) == SQLITE_ROW)
      Result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, 0)));
    sqlite3_finalize(S);
    sqlite3_close(Db);
    return Result;
  };
  {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(File).constData(), &Db), SQLITE_OK);
    // Rewriting the stored definition of keys_parent to index keys(root) leaves the index's
    // entries as they were, so they no longer match what the definition would build.
    ASSERT_EQ(sqlite3_exec(Db,
                           "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='CREATE INDEX keys_parent ON "
                           "keys(root)' WHERE name='keys_parent'; PRAGMA writable_schema=OFF;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(Db);
    sqlite3_close(Db);
  }
  ASSERT_EQ(Check("PRAGMA quick_check"), QStringLiteral("ok"));
  ASSERT_NE(Check("PRAGMA integrity_check"), QStringLiteral("ok"));
  const QByteArray Damaged = ReadFileBytes(File);
  KvLibInitialize("KvLib");

  EXPECT_TRUE(AppRegOpenError().isEmpty()) << AppRegOpenError().toStdString();
  const QString Aside = AppRegSetAsideFile();
  ASSERT_FALSE(Aside.isEmpty());
  EXPECT_EQ(ReadFileBytes(Aside), Damaged);
  Reg()->WriteInteger(1, "Boat\\K3", "Log", 4711, FError);
  EXPECT_EQ(FError, nullptr) << Why(FError);
  Reopen();
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "Boat\\K3", "Log", 0), 4711);
  EXPECT_TRUE(AppRegSetAsideFile().isEmpty());
}

// Deletes that the database refuses (here a trigger of another program) are errors, and delete
// nothing.
TEST_F(TAppRegistryTest, RefusedDeletesAreReportedAndKeepEverything) {
  Reg()->WriteInteger(1, "A\\B", "V", 1, FError);
  Reg()->WriteInteger(1, "A", "W", 2, FError);
  ASSERT_EQ(FError, nullptr);
  // A second connection to the same file, standing for another program, adds triggers that abort
  // every delete on both tables.
  TOtherConnection Other;
  ASSERT_TRUE(Other.Exec("CREATE TRIGGER keep_keys BEFORE DELETE ON keys BEGIN SELECT RAISE(ABORT, 'kept'); END;"
                         "CREATE TRIGGER keep_vals BEFORE DELETE ON vals BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
  const struct Case {
    const char* Name;
    std::function<void(IKvError*&)> Delete;
  } Cases[] = {
      {"DeleteKey", [this](IKvError*& E) { Reg()->DeleteKey(1, "A\\B", E); }},
      {"ClearKeyExcept", [this](IKvError*& E) { Reg()->ClearKeyExcept(1, "A", "Other", E); }},
      {"ClearKey", [this](IKvError*& E) { Reg()->ClearKey(1, "A", E); }},
      {"DeleteValue", [this](IKvError*& E) { Reg()->DeleteValue(1, "A", "W", E); }},
  };
  // Each delete path must report the refusal and leave both values, including V under A\B, which
  // DeleteKey, ClearKeyExcept and ClearKey would remove.
  for (const Case& C : Cases) {
    IKvError* E = nullptr;
    C.Delete(E);
    EXPECT_NE(E, nullptr) << C.Name << " reported success";
    EXPECT_TRUE(Reg()->ValueExists(1, "A\\B", "V")) << C.Name;
    EXPECT_TRUE(Reg()->ValueExists(1, "A", "W")) << C.Name;
  }
}

// A listing the store cannot read is an error, never an empty list that a caller would take for
// "nothing stored" (and then save over what is there).
TEST_F(TAppRegistryTest, AListingThatCannotBeReadIsAnError) {
  Reg()->WriteInteger(1, "Devices\\Sounder", "Type", 6, FError);
  ASSERT_EQ(FError, nullptr);
  TOtherConnection Other;
  // Renaming the keys table makes the listing query fail, so the listing must come with an error.
  ASSERT_TRUE(Other.Exec("ALTER TABLE keys RENAME TO keys_elsewhere"));
  TKvPtr<IKvStrList> List(StrListCreate());
  IKvError* E = nullptr;
  Reg()->GetSubKeyNames(1, "Devices", List.get(), E);
  EXPECT_NE(E, nullptr);
  // Renamed back, the same call succeeds and lists the key, so the earlier failure came from the
  // rename alone.
  ASSERT_TRUE(Other.Exec("ALTER TABLE keys_elsewhere RENAME TO keys"));
  E = nullptr;
  Reg()->GetSubKeyNames(1, "Devices", List.get(), E);
  EXPECT_EQ(E, nullptr);
  EXPECT_EQ(Names(List.get()), std::vector<std::string>{"Sounder"});
}

TEST_F(TAppRegistryTest, DeleteWhileAnotherProgramWritesIsAnError) {
  Reg()->WriteInteger(1, "K", "V", 5, FError);
  ASSERT_EQ(FError, nullptr);
  // A short busy timeout keeps the delete below from waiting long for the lock the other
  // connection holds.
  AppRegSetBusyTimeout(20);
  TOtherConnection Other;
  // BEGIN IMMEDIATE takes the write lock on the other connection, so the delete cannot run and
  // must report failure.
  ASSERT_TRUE(Other.Exec("BEGIN IMMEDIATE"));
  IKvError* E = nullptr;
  Reg()->DeleteValue(1, "K", "V", E);
  EXPECT_NE(E, nullptr);
  ASSERT_TRUE(Other.Exec("ROLLBACK"));
  // After the rollback frees the lock, the value is still there.
  EXPECT_TRUE(Reg()->ValueExists(1, "K", "V"));
}

// A group is stored whole or not at all: a failure inside rolls back what came before it, also
// from a nested group, and the changes after it are refused.
TEST_F(TAppRegistryTest, AGroupWithAFailureStoresNothing) {
  IKvError* E = nullptr;
  // Groups nest: the inner EndUpdate closes only the inner group, and reads inside the outer group
  // see its changes.
  Reg()->BeginUpdate(E);
  Reg()->WriteInteger(1, "G", "A", 1, E);
  Reg()->BeginUpdate(E);
  Reg()->WriteInteger(1, "G", "B", 2, E);
  Reg()->EndUpdate(E);
  ASSERT_EQ(E, nullptr);
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "G", "B", 0), 2) << "a group reads its own changes";
  // The NaN write fails inside the open group, and from then on the group is spoilt.
  Reg()->WriteFloat(1, "G", "C", std::nan(""), E);
  EXPECT_NE(E, nullptr);
  IKvError* After = nullptr;
  Reg()->WriteInteger(1, "G", "D", 4, After);
  EXPECT_NE(After, nullptr) << "a change after the failure";
  IKvError* End = nullptr;
  // Ending the failed group reports the error, and nothing written in it is stored, including A
  // from before the nested group.
  Reg()->EndUpdate(End);
  EXPECT_NE(End, nullptr);
  EXPECT_FALSE(Reg()->KeyExists(1, "G"));

  // The next group starts afresh and is stored.
  E = nullptr;
  Reg()->BeginUpdate(E);
  Reg()->WriteInteger(1, "G", "A", 1, E);
  Reg()->EndUpdate(E);
  EXPECT_EQ(E, nullptr);
  Reopen();
  EXPECT_EQ(Reg()->ReadIntegerDef(1, "G", "A", 0), 1);
}

TEST_F(TAppRegistryTest, AGroupCutShortByAKillLeavesTheStoredList) {
  // Two values stored outside any group form the list the helper will try to replace.
  for (const char* N : {"Old0", "Old1"}) Reg()->WriteInteger(1, "Groups\\Visible", N, 0, FError);
  ASSERT_EQ(FError, nullptr);
  QProcess Child;
  // The helper replaces the values of Groups\Visible with three new names inside a group and is
  // killed before the group ends.
  Child.start(TestBinPath(QStringLiteral("kvlib_testhelper")),
              {QStringLiteral("replace-and-die"), QStringLiteral("1"), QStringLiteral("Groups\\Visible"),
               QStringLiteral("New0"), QStringLiteral("New1"), QStringLiteral("New2")});
  ASSERT_TRUE(Child.waitForFinished(60000));
  ASSERT_EQ(Child.exitStatus(), QProcess::CrashExit);  // killed inside the group
  Reopen();
  const TKvPtr<IKvStrList> List(StrListCreate());
  Reg()->GetValueNames(1, "Groups\\Visible", List.get(), FError);
  // The list after the reopen is the old one, with none of the new names mixed in.
  EXPECT_EQ(Names(List.get()), (std::vector<std::string>{"Old0", "Old1"}));
}

}  // namespace
