/*
 * Tests the text-format profile manager: building profiles from column kinds and value types,
 * saving them to a JSON file, reloading them, and refusing damaged files without overwriting them.
 * MakeTwoProfiles builds, call by call, the same content as the data file two-profiles.json, so a
 * save can be compared byte for byte with that file and then reloaded and compared field by field.
 * Profiles always come from a manager through GetDefaultProfile, AddProfile or GetProfile, and
 * columns come from GetColumn, which grows the column list on demand. Calls that can fail take an
 * IKvError pointer that is reset to null before each call and read through ErrorToStr. Test files
 * are written under the fixture's FHome folder.
 */
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvLanguage.h>

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace {

// Copies the view into a std::string so gtest can compare it and print it on failure.
std::string Text(const KvString& S) { return std::string(S.View()); }

// Reads the name through the out-parameter getter, so tests can compare names as plain strings.
std::string NameOf(const ITxtFormatProfile* P) {
  KvString S;
  P->GetName(&S);
  return Text(S);
}

// Gives the key of type Index for the column's current kind; the value-type test expects an empty
// string one past the last type.
std::string TypeKey(const ITxtFormatColumn* C, int32_t Index) {
  KvString S;
  C->GetTypeKey(Index, &S);
  return Text(S);
}

// The waypoint kinds with the default columns (name, latitude and longitude in decimal degrees,
// sub name), as the program sets up its default waypoint profile.
void SetUpWaypointDefault(ITxtFormatProfile* P) {
  // Clear comes first because AddColumn refuses a key that is already defined; on a profile that
  // already had these kinds every add below would fail.
  P->Clear();
  P->SetKind(TxtProfileKindWaypoint);
  // Kinds get indices in the order added, from 0 for KIND_UNDEFINED to 7 for KIND_TYPE; the column
  // setup below refers to these indices, and the value-type test shows that class 4 is refused.
  for (const auto& [Key, Class] : std::vector<std::pair<const char*, int32_t>>{
           {"KIND_UNDEFINED", 3}, {"KIND_NAME", 3}, {"KIND_LATITUDE", 2}, {"KIND_LONGITUDE", 2},
           {"KIND_SUBNAME", 3}, {"KIND_PROXIMITY", 1}, {"KIND_GROUP", 3}, {"KIND_TYPE", 3}})
    P->AddColumn(Key, Class);
  // GetColumn grows the list to the asked index, and each new column starts at kind 0, type 0.
  P->GetColumn(0)->SetKindIndex(1);
  P->GetColumn(1)->SetKindIndex(2);
  // Type 2 of the angle class is TYPE_GEO_DEGFLOAT, the decimal degrees named above.
  P->GetColumn(1)->SetTypeIndex(2);
  P->GetColumn(2)->SetKindIndex(3);
  P->GetColumn(2)->SetTypeIndex(2);
  // Sub name is a text kind whose only type is index 0, so no type is set.
  P->GetColumn(3)->SetKindIndex(4);
}

// The content of tests/data/profiles/two-profiles.json.
TKvPtr<ITxtFormatProfileManager> MakeTwoProfiles() {
  // The save test compares bytes with the data file, so any change to these calls must be matched
  // in that file.
  TKvPtr<ITxtFormatProfileManager> M(TxtFormatProfileManagerCreateEmpty());
  SetUpWaypointDefault(M->GetDefaultProfile());
  // The name holds the profile's own field separator and a non-ASCII letter; reloading must still
  // give the name back unchanged.
  ITxtFormatProfile* P = M->AddProfile("Sjöbod; export");
  P->SetKind(TxtProfileKindWaypoint);
  // With the two adds below, the kinds are 0 undefined, 1 name, 2 latitude and 3 proximity.
  for (const char* Key : {"KIND_UNDEFINED", "KIND_NAME"}) P->AddColumn(Key, TxtValueClassText);
  P->AddColumn("KIND_LATITUDE", TxtValueClassAngle);
  P->AddColumn("KIND_PROXIMITY", TxtValueClassDistance);
  // The damaged-file test searches for these separators and the header count in the data file's
  // text, so they must stay in the file.
  P->SetFieldSeparator(U';');
  P->SetDecimalSeparator(U',');
  P->SetHeaderLines(2);
  P->GetColumn(0)->SetKindIndex(1);
  P->GetColumn(1)->SetKindIndex(2);
  // Type 1 of the angle class is TYPE_GEO_DEGINT.
  P->GetColumn(1)->SetTypeIndex(1);  // whole degrees
  P->GetColumn(2)->SetKindIndex(2);
  // Type 4 of the angle class is TYPE_GEO_MINFLOAT; two columns may share one kind.
  P->GetColumn(2)->SetTypeIndex(4);  // decimal minutes
  // Asking for column 4 grows the profile to five columns, and column 3 keeps kind 0, type 0; the
  // edit test later expects exactly 5 columns.
  P->GetColumn(4)->SetKindIndex(3);  // column 3 stays blank
  // Index 10 is TYPE_DIST_NMILE, the last of the 11 distance types; its code is 11, and the
  // damaged-file test turns this 10 into 11 to go past the class.
  P->GetColumn(4)->SetTypeIndex(10);  // nautical miles
  return M;
}

// FHome comes from TKvLibTest; the save test lists that folder and expects to find only its own
// file there.
class TTxtFormatProfilesTest : public TKvLibTest {
protected:
  QString File(const QString& Name) const { return FHome + u'/' + Name; }
};

// AddColumn returns the index of the new kind and -1 for a duplicate key, an empty key or class 4.
TEST_F(TTxtFormatProfilesTest, ValueTypesFollowTheKindsClass) {
  TKvPtr<ITxtFormatProfileManager> M(TxtFormatProfileManagerCreateEmpty());
  ITxtFormatProfile* P = M->GetDefaultProfile();
  EXPECT_EQ(P->AddColumn("KIND_UNDEFINED", TxtValueClassText), 0);
  EXPECT_EQ(P->AddColumn("KIND_LATITUDE", TxtValueClassAngle), 1);
  EXPECT_EQ(P->AddColumn("KIND_LONGITUDE", TxtValueClassAngle), 2);
  EXPECT_EQ(P->AddColumn("KIND_RADIUS", TxtValueClassDistance), 3);
  EXPECT_EQ(P->AddColumn("KIND_RADIUS", TxtValueClassText), -1) << "a kind is defined once";
  EXPECT_EQ(P->AddColumn("", TxtValueClassText), -1);
  EXPECT_EQ(P->AddColumn("KIND_HEIGHT", 4), -1);

  // Kind holds indices into P's kinds above: 0 is text, 1 is latitude (angle) and 3 is radius
  // (distance).
  const struct Case {
    const char* Name;
    int32_t Kind;
    std::vector<std::string> Types;
  } Cases[] = {
      {"text", 0, {"TYPE_TEXT"}},
      {"angle",
       1,
       {"TYPE_GEO_RAD", "TYPE_GEO_DEGINT", "TYPE_GEO_DEGFLOAT", "TYPE_GEO_MININT", "TYPE_GEO_MINFLOAT",
        "TYPE_GEO_SECFLOAT", "TYPE_TEXT"}},
      {"distance",
       3,
       {"TYPE_DIST_MM", "TYPE_DIST_CM", "TYPE_DIST_DM", "TYPE_DIST_M", "TYPE_DIST_KM", "TYPE_DIST_INCH",
        "TYPE_DIST_FOOT", "TYPE_DIST_YARD", "TYPE_DIST_FATHOM", "TYPE_DIST_SMILE", "TYPE_DIST_NMILE"}},
  };
  // One column is switched through the kinds, and its type list follows the class of whichever
  // kind it has.
  ITxtFormatColumn* C = P->GetColumn(0);
  for (const Case& K : Cases) {
    // ASSERT, because the loop below indexes the type list by the expected count.
    ASSERT_TRUE(C->SetKindIndex(K.Kind)) << K.Name;
    ASSERT_EQ(C->GetTypeCount(), static_cast<int32_t>(K.Types.size())) << K.Name;
    for (size_t I = 0; I < K.Types.size(); ++I) {
      EXPECT_EQ(TypeKey(C, static_cast<int32_t>(I)), K.Types[I]) << K.Name;
      EXPECT_EQ(C->IndexOfType(K.Types[I]), static_cast<int32_t>(I)) << K.Name;
    }
    // One past the last type gives an empty key rather than an error.
    EXPECT_EQ(TypeKey(C, static_cast<int32_t>(K.Types.size())), "") << K.Name;
  }
  EXPECT_EQ(C->IndexOfType("type_dist_m"), -1) << "keys are exact";

  // Codes count from 1 in the type order; a kind of the same class keeps the type.
  ASSERT_TRUE(C->SetTypeIndex(10));
  // The column still has kind 3 (distance); type index 10 gives code 10 + 1 = 11, and the angle
  // code is 0 because the kind is not an angle.
  EXPECT_EQ(C->GetDistanceType(), 11);
  EXPECT_EQ(C->GetAngleType(), 0);
  // With 11 types the indices run 0 to 10, so 11 is refused.
  EXPECT_FALSE(C->SetTypeIndex(11));
  // Going from distance to angle resets the type to index 0.
  ASSERT_TRUE(C->SetKindIndex(1));
  EXPECT_EQ(C->GetTypeIndex(), 0) << "another class starts at its first type";
  ASSERT_TRUE(C->SetTypeIndex(4));
  // Kind 2 (longitude) has the same angle class as kind 1, so type index 4 survives and the angle
  // code is 4 + 1 = 5.
  ASSERT_TRUE(C->SetKindIndex(2));
  EXPECT_EQ(C->GetTypeIndex(), 4);
  EXPECT_EQ(C->GetAngleType(), 5);
  // Only kinds 0 to 3 exist; the refused call leaves the kind at 2.
  EXPECT_FALSE(C->SetKindIndex(4));
  EXPECT_EQ(C->GetKindIndex(), 2);
}

TEST_F(TTxtFormatProfilesTest, ColumnsGrowOnDemandUpToTheLimit) {
  TKvPtr<ITxtFormatProfileManager> M(TxtFormatProfileManagerCreateEmpty());
  ITxtFormatProfile* P = M->AddProfile("Wide");
  P->AddColumn("KIND_UNDEFINED", TxtValueClassText);
  // AddColumn defines a column kind but adds no column, so the count stays 0.
  EXPECT_EQ(P->GetColumnCount(), 0);
  // The highest allowed index grows the list in one step, filling every column up to it with kind
  // 0, type 0.
  ITxtFormatColumn* Last = P->GetColumn(TxtFormatMaxColumns - 1);
  ASSERT_NE(Last, nullptr);
  EXPECT_EQ(P->GetColumnCount(), TxtFormatMaxColumns);
  for (int32_t I = 0; I < TxtFormatMaxColumns; ++I) {
    EXPECT_EQ(P->GetColumn(I)->GetKindIndex(), 0);
    EXPECT_EQ(P->GetColumn(I)->GetTypeIndex(), 0);
  }
  // An index at the limit or below 0 gives null and does not grow the list.
  EXPECT_EQ(P->GetColumn(TxtFormatMaxColumns), nullptr);
  EXPECT_EQ(P->GetColumn(-1), nullptr);
  EXPECT_EQ(P->GetColumn(TxtFormatMaxColumns - 1), Last) << "a column object stays the same";
}

TEST_F(TTxtFormatProfilesTest, SavesTheFileByteExactAndReloadsEqual) {
  TKvPtr<ITxtFormatProfileManager> M = MakeTwoProfiles();
  const QString Name = File(QStringLiteral("Harvex 4.ProfilesWPT"));
  // Save needs a file name first; without one it reports an error, as the missing-file test shows.
  M->SetFileName(Name.toStdString());
  IKvError* E = nullptr;
  M->Save(E);
  ASSERT_EQ(E, nullptr) << ErrorToStr(E)->View();
  // Byte-exact output requires a stable key order, indentation and number format in the writer.
  EXPECT_EQ(ReadFileBytes(Name), ReadFileBytes(TestDataPath(QStringLiteral("profiles/two-profiles.json"))));
  // QDir::Hidden is included so that a leftover hidden temporary file would also fail the check.
  EXPECT_EQ(QDir(FHome).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Harvex 4.ProfilesWPT")})
      << "no temporary file is left";

  // Create returns null and sets E when loading fails, so E is printed on failure.
  TKvPtr<ITxtFormatProfileManager> L(TxtFormatProfileManagerCreate(Name.toStdString(), E));
  ASSERT_NE(L, nullptr) << ErrorToStr(E)->View();
  ASSERT_EQ(L->GetCount(), 2);
  KvString FileName;
  L->GetFileName(&FileName);
  EXPECT_EQ(Text(FileName), Name.toStdString());
  for (int32_t I = 0; I < 2; ++I) {
    const ITxtFormatProfile* A = M->GetProfile(I);
    ITxtFormatProfile* B = L->GetProfile(I);
    EXPECT_EQ(B->IsDefault(), A->IsDefault());
    // A freshly loaded profile matches its file and so is not modified.
    EXPECT_FALSE(B->IsModified()) << I;
    EXPECT_EQ(NameOf(B), NameOf(A));
    EXPECT_EQ(B->GetKind(), A->GetKind());
    EXPECT_EQ(B->GetFieldSeparator(), A->GetFieldSeparator());
    EXPECT_EQ(B->GetDecimalSeparator(), A->GetDecimalSeparator());
    EXPECT_EQ(B->GetHeaderLines(), A->GetHeaderLines());
    ASSERT_EQ(B->GetColumnKindCount(), A->GetColumnKindCount());
    for (int32_t K = 0; K < A->GetColumnKindCount(); ++K) {
      KvString KA, KB;
      A->GetColumnKind(K, &KA);
      B->GetColumnKind(K, &KB);
      EXPECT_EQ(Text(KB), Text(KA));
      EXPECT_EQ(B->GetColumnKindClass(K), A->GetColumnKindClass(K));
    }
    ASSERT_EQ(B->GetColumnCount(), A->GetColumnCount());
    for (int32_t C = 0; C < A->GetColumnCount(); ++C) {
      EXPECT_EQ(B->GetColumn(C)->GetKindIndex(), M->GetProfile(I)->GetColumn(C)->GetKindIndex());
      EXPECT_EQ(B->GetColumn(C)->GetTypeIndex(), M->GetProfile(I)->GetColumn(C)->GetTypeIndex());
    }
  }
  // The name with the separator and the non-ASCII letter is found again after the round trip.
  EXPECT_EQ(L->FindProfile("Sjöbod; export"), L->GetProfile(1));
}

TEST_F(TTxtFormatProfilesTest, DamagedOrNewerFilesAreRefusedAndKept) {
  const QByteArray Good = ReadFileBytes(TestDataPath(QStringLiteral("profiles/two-profiles.json")));
  ASSERT_FALSE(Good.isEmpty());
  // QByteArray::replace changes every match; the From text must match the data file exactly,
  // indentation included, otherwise the copy stays valid, loads and fails the case.
  const auto Replace = [&](const char* From, const char* To) {
    QByteArray B = Good;
    return B.replace(From, To);
  };
  const struct Case {
    const char* Name;
    QByteArray Bytes;
    const char* Says;
  } Cases[] = {
      {"empty", QByteArray(), "damaged"},
      {"truncated", Good.left(Good.size() / 2), "damaged"},
      {"another format", Replace("Harvex text format profiles", "Harvex collections"), "damaged"},
      {"newer version", Replace("\"version\": 1", "\"version\": 2"), "newer version"},
      {"version zero", Replace("\"version\": 1", "\"version\": 0"), "damaged"},
      {"two defaults", Replace("\"default\": false", "\"default\": true"), "damaged"},
      {"kind index beyond the kinds", Replace("\"kind\": 3,\n                    \"type\": 10", "\"kind\": 4,\n                    \"type\": 0"), "damaged"},
      {"type beyond the class", Replace("\"type\": 10", "\"type\": 11"), "damaged"},
      {"fractional type", Replace("\"type\": 10", "\"type\": 1.5"), "damaged"},
      {"kind defined twice", Replace("\"key\": \"KIND_PROXIMITY\"\n                }\n            ],\n            \"name\": \"Sj",
                                     "\"key\": \"KIND_NAME\"\n                }\n            ],\n            \"name\": \"Sj"), "damaged"},
      {"value class 0", Replace("\"class\": 1,\n                    \"key\": \"KIND_PROXIMITY\"", "\"class\": 0,\n                    \"key\": \"KIND_PROXIMITY\""), "damaged"},
      {"two-character separator", Replace("\"fieldSeparator\": \";\"", "\"fieldSeparator\": \";;\""), "damaged"},
      {"decimal separator other than point or comma", Replace("\"decimalSeparator\": \",\"", "\"decimalSeparator\": \";\""), "damaged"},
      {"named default", Replace("\"name\": \"\"", "\"name\": \"Mine\""), "damaged"},
      {"header lines negative", Replace("\"headerLines\": 2", "\"headerLines\": -2"), "damaged"},
      {"too large", QByteArray(TxtProfileFileMaxSize + 1, ' '), "too large"},
  };
  // The expected words are matched literally, so one message language is set for the whole loop.
  SetCurrentLanguage(1);
  for (const Case& C : Cases) {
    // Each case writes its own file, named after the case, so the error messages can be told
    // apart.
    const QString Name = File(QStringLiteral("bad ") + QString::fromLatin1(C.Name));
    ASSERT_TRUE(WriteFileBytes(Name, C.Bytes));
    IKvError* E = nullptr;
    TKvPtr<ITxtFormatProfileManager> L(TxtFormatProfileManagerCreate(Name.toStdString(), E));
    EXPECT_EQ(L, nullptr) << C.Name;
    ASSERT_NE(E, nullptr) << C.Name;
    const QString Message = QString::fromUtf8(ErrorToStr(E)->View());
    EXPECT_TRUE(Message.contains(QLatin1String(C.Says))) << C.Name << ": " << Message.toStdString();
    // Each error message must name the file it refers to.
    EXPECT_TRUE(Message.contains(Name)) << C.Name << ": " << Message.toStdString();

    // The program then works with an empty manager of that file name; saving must not replace it.
    TKvPtr<ITxtFormatProfileManager> M = MakeTwoProfiles();
    // The manager holds different profiles under the refused file's name, and its save must fail
    // rather than overwrite.
    M->SetFileName(Name.toStdString());
    E = nullptr;
    M->Save(E);
    ASSERT_NE(E, nullptr) << C.Name;
    EXPECT_TRUE(QString::fromUtf8(ErrorToStr(E)->View()).contains(Name)) << C.Name;
    // The refused file keeps exactly the bytes written above.
    EXPECT_EQ(ReadFileBytes(Name), C.Bytes) << C.Name;
  }
}

TEST_F(TTxtFormatProfilesTest, MissingFileNoFileNameAndMissingFolderReportErrors) {
  IKvError* E = nullptr;
  const QString Missing = File(QStringLiteral("missing"));
  // A missing file is an error that names the path, not an empty manager.
  EXPECT_EQ(TxtFormatProfileManagerCreate(Missing.toStdString(), E), nullptr);
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(QString::fromUtf8(ErrorToStr(E)->View()).contains(Missing));

  TKvPtr<ITxtFormatProfileManager> M(TxtFormatProfileManagerCreateEmpty());
  E = nullptr;
  M->Save(E);
  EXPECT_NE(E, nullptr) << "no file name";

  // Save does not create the missing folder, so it fails and names the full path.
  const QString InMissingFolder = File(QStringLiteral("no folder/Harvex 4.ProfilesRTE"));
  M->SetFileName(InMissingFolder.toStdString());
  E = nullptr;
  M->Save(E);
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(QString::fromUtf8(ErrorToStr(E)->View()).contains(InMissingFolder));
  EXPECT_TRUE(M->GetDefaultProfile()->IsModified()) << "a failed save leaves the profiles unsaved";
}

TEST_F(TTxtFormatProfilesTest, ModifiedComparesWithTheFile) {
  const QString Name = File(QStringLiteral("Harvex 4.ProfilesWPT"));
  ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("profiles/two-profiles.json")), Name));
  // Makes the copy writable by its owner so that the Save below can replace it.
  QFile::setPermissions(Name, QFile::ReadOwner | QFile::WriteOwner);
  IKvError* E = nullptr;
  TKvPtr<ITxtFormatProfileManager> M(TxtFormatProfileManagerCreate(Name.toStdString(), E));
  ASSERT_NE(M, nullptr);
  ITxtFormatProfile* P = M->GetProfile(1);
  ASSERT_FALSE(P->IsModified());

  // CreateCopy gives a profile outside the manager (IndexOf is -1) and never a default one.
  TKvPtr<ITxtFormatProfile> Saved(M->CreateCopy(P));
  EXPECT_EQ(M->IndexOf(Saved.get()), -1) << "a copy is detached";
  EXPECT_FALSE(Saved->IsDefault());
  // Blank columns added at the end do not count as a change, because modification is judged
  // against the loaded content.
  P->GetColumn(TxtFormatMaxColumns - 1);
  EXPECT_FALSE(P->IsModified()) << "blank columns at the end change nothing";
  P->SetFieldSeparator(U'\t');
  P->GetColumn(0)->SetKindIndex(3);
  EXPECT_TRUE(P->IsModified());
  // Assigning the saved copy back clears the modified state, so IsModified compares content rather
  // than keeping a flag set by edits.
  P->Assign(Saved.get());
  EXPECT_FALSE(P->IsModified()) << "undoing the edits";
  EXPECT_EQ(P->GetFieldSeparator(), U';');
  EXPECT_EQ(P->GetColumnCount(), 5);

  P->Rename("Sjöbod");
  EXPECT_TRUE(P->IsModified());
  // A successful save makes the file the new reference, so the renamed profile is no longer
  // modified.
  M->Save(E);
  ASSERT_EQ(E, nullptr);
  EXPECT_FALSE(P->IsModified());
  // A new profile has nothing in the file to match, so it counts as modified.
  ITxtFormatProfile* Added = M->AddProfile("New waypoint profile");
  EXPECT_TRUE(Added->IsModified()) << "never saved";
}

TEST_F(TTxtFormatProfilesTest, ManagerFindsAddsCopiesAndDeletes) {
  TKvPtr<ITxtFormatProfileManager> M = MakeTwoProfiles();
  ITxtFormatProfile* Default = M->GetDefaultProfile();
  ITxtFormatProfile* Export = M->GetProfile(1);
  // AddProfile accepts a name that is already taken.
  ITxtFormatProfile* Second = M->AddProfile("Sjöbod; export");
  EXPECT_EQ(M->GetCount(), 3);
  EXPECT_EQ(M->IndexOf(Second), 2);
  EXPECT_EQ(M->FindProfile("Sjöbod; export"), Export) << "the first of equal names";
  EXPECT_EQ(M->FindProfile("sjöbod; export"), nullptr) << "names compare exactly";
  EXPECT_EQ(M->FindProfile(""), nullptr) << "the default profile is not found by its empty name";
  EXPECT_EQ(M->GetProfile(3), nullptr);
  EXPECT_EQ(M->GetProfile(-1), nullptr);

  // The default profile ignores SetName and keeps its empty name.
  Default->SetName("Mine");
  EXPECT_EQ(NameOf(Default), "") << "the default profile has no name";
  // Assign copies the content but not the name or the default flag.
  Default->Assign(Export);
  EXPECT_EQ(NameOf(Default), "");
  EXPECT_EQ(Default->GetFieldSeparator(), U';');
  EXPECT_TRUE(Default->IsDefault());
  // Only a point or a comma is taken as the decimal separator, so ';' is ignored and ',' stays.
  Default->SetDecimalSeparator(U';');
  EXPECT_EQ(Default->GetDecimalSeparator(), U',');
  // A lone surrogate value is not a character and is refused; 0 is accepted.
  EXPECT_FALSE(Default->SetFieldSeparator(0xD800));
  EXPECT_TRUE(Default->SetFieldSeparator(0));
  // A negative header count is clamped to 0.
  Default->SetHeaderLines(-4);
  EXPECT_EQ(Default->GetHeaderLines(), 0);

  TKvPtr<ITxtFormatProfileManager> Other(TxtFormatProfileManagerCreateEmpty());
  // A copy can come from a profile of another manager; it keeps the name and the distance code 11.
  TKvPtr<ITxtFormatProfile> Copy(Other->CreateCopy(Export));
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(NameOf(Copy.get()), "Sjöbod; export");
  EXPECT_EQ(Copy->GetColumn(4)->GetDistanceType(), 11);
  EXPECT_EQ(M->CreateCopy(nullptr), nullptr);

  // The default profile cannot be deleted, and neither can a profile that is not in this manager.
  EXPECT_FALSE(M->Delete(Default));
  EXPECT_FALSE(M->Delete(Copy.get()));
  EXPECT_TRUE(M->Delete(Export));
  EXPECT_EQ(M->GetCount(), 2);
  // With Export gone, the duplicate name now finds Second.
  EXPECT_EQ(M->FindProfile("Sjöbod; export"), Second);

  // Clear removes the kinds and columns and resets the separators, but keeps the name.
  Second->Clear();
  EXPECT_EQ(NameOf(Second), "Sjöbod; export") << "clearing keeps the name";
  EXPECT_EQ(Second->GetColumnKindCount(), 0);
  EXPECT_EQ(Second->GetColumnCount(), 0);
  EXPECT_EQ(Second->GetFieldSeparator(), TxtDefaultFieldSeparator);
}

}  // namespace
