/*
 * Checks the text-format profile helpers against the real profile engine: translated captions of
 * column kind and value type keys, longest captions, default profile names, the default route and
 * waypoint layouts, saving and reloading profile files, refusal of a damaged file, parsing of
 * distance text into metres, and filling of combo boxes from a column. Kinds and Columns flatten a
 * profile into key strings, so a whole layout compares as one string list. The current language is
 * process-wide state set by SetCurrentLanguage, and the fixture puts it back to 1 after each test
 * so that no test leaves another language behind.
 */
#include <core/Harvex4FormatTypes.h>

#include <core/KvUtils.h>

#include <kvlib/base/KvLanguage.h>

#include "support/TestSupport.h"

#include <QComboBox>
#include <QStringList>

#include <limits>

namespace {

// Fixture whose only addition is restoring the process-wide current language after each test, so
// captions and profile names in later tests are not read in a language an earlier test switched
// to.
class THarvex4FormatTypesTest : public TKvLibTest {
protected:
  void TearDown() override {
    // Language 1 gives the English captions and names that several tests below expect.
    SetCurrentLanguage(1);
    TKvLibTest::TearDown();
  }
};

// Kind keys of the profile's kinds in their order, and of each column: its kind key and its type key.
QStringList Kinds(const ITxtFormatProfile* P) {
  QStringList Keys;
  for (int I = 0; I < P->GetColumnKindCount(); ++I) Keys << TxtFormatProfileKindKey(P, I);
  return Keys;
}

// One "kind/type" cell per column. The column's kind index looks the key up in the profile's kind
// list, and its type index looks it up in that column's own type list, so a wrong index in either
// shows up as a different key.
QStringList Columns(ITxtFormatProfile* P) {
  QStringList Cells;
  for (int I = 0; I < P->GetColumnCount(); ++I) {
    const ITxtFormatColumn* C = P->GetColumn(I);
    Cells << TxtFormatProfileKindKey(P, C->GetKindIndex()) + u'/' + TxtFormatColumnTypeKey(C, C->GetTypeIndex());
  }
  return Cells;
}

// Every kind key and every type key. Each language is checked for a non-empty caption of each one.
const QStringList AllKinds{"KIND_GROUP",     "KIND_HEIGHT", "KIND_LATITUDE", "KIND_LONGITUDE", "KIND_NAME",
                           "KIND_PROXIMITY", "KIND_RADIUS", "KIND_SUBNAME",  "KIND_TYPE",      "KIND_UNDEFINED"};
const QStringList AllTypes{"TYPE_DIST_MM",   "TYPE_DIST_CM",      "TYPE_DIST_DM",      "TYPE_DIST_FATHOM",
                           "TYPE_DIST_FOOT", "TYPE_DIST_INCH",    "TYPE_DIST_KM",      "TYPE_DIST_M",
                           "TYPE_DIST_NMILE", "TYPE_DIST_SMILE",  "TYPE_DIST_YARD",    "TYPE_GEO_DEGFLOAT",
                           "TYPE_GEO_DEGINT", "TYPE_GEO_MINFLOAT", "TYPE_GEO_MININT",  "TYPE_GEO_RAD",
                           "TYPE_GEO_SECFLOAT", "TYPE_TEXT"};

TEST_F(THarvex4FormatTypesTest, CaptionsInTheUsersLanguage) {
  const struct Case {
    int Language;
    QString Key;
    QString Caption;
  } Cases[] = {
      {1, "KIND_SUBNAME", "Sub name"},
      {2, "KIND_UNDEFINED", "Ongedefiniëerd"},
      {3, "KIND_UNDEFINED", "Nicht definiert"},
      {3, "KIND_HEIGHT", "Höhe"},
      {2, "KIND_PROXIMITY", "Proximity"},
      {5, "KIND_LATITUDE", "Latitud"},
      {6, "KIND_GROUP", "Gruppo"},
      {1, "kind_name", ""},
      {1, "KIND_NAME ", ""},
      {1, "TYPE_GEO_DEGFLOAT", "Degrees (D.dd0"},
      {2, "TYPE_GEO_DEGFLOAT", "Graden (G.gg)"},
      {4, "TYPE_GEO_DEGFLOAT", "Degrés (D.dd)"},
      {7, "TYPE_GEO_DEGFLOAT", "Grader (D.dd0)"},
      {2, "TYPE_DIST_NMILE", "Mijl (Nautisch)"},
      {8, "TYPE_DIST_NMILE", "DM (Distansminut)"},
      {2, "TYPE_DIST_FATHOM", "Vadem"},
      {1, "TYPE_DIST_SMILE", "Mile (Statute)"},
      {1, "TYPE_UNKNOWN", ""},
  };
  for (const Case& C : Cases) {
    SetCurrentLanguage(C.Language);
    // Keys beginning with upper- or lower-case "KIND" go to the kind captions and all others to
    // the type captions. The "kind_name" and trailing-space cases then show that the lookup is
    // exact, neither case-folded nor trimmed.
    const QString Caption = C.Key.startsWith(u"KIND") || C.Key.startsWith(u"kind") ? FormatKindCaption(C.Key)
                                                                                    : FormatTypeCaption(C.Key);
    EXPECT_EQ(Caption, C.Caption) << C.Language << " " << C.Key.toStdString();
  }
  // Languages are numbered from 1 to KvLanguageCount inclusive.
  for (int L = 1; L <= KvLanguageCount; ++L) {
    SetCurrentLanguage(L);
    for (const QString& K : AllKinds) EXPECT_FALSE(FormatKindCaption(K).isEmpty()) << L << K.toStdString();
    for (const QString& T : AllTypes) EXPECT_FALSE(FormatTypeCaption(T).isEmpty()) << L << T.toStdString();
    // The type lookup does not find kind keys, even valid ones.
    EXPECT_EQ(FormatTypeCaption(QStringLiteral("KIND_NAME")), QString()) << "kinds and types are apart";
  }
}

TEST_F(THarvex4FormatTypesTest, LongestCaptions) {
  SetCurrentLanguage(1);
  // With language 1 this caption has 15 characters, one more than the 14 of "Mile (Statute)".
  EXPECT_EQ(LongestValueTypeCaption(), QStringLiteral("Mile (Nautical)"));
  // "Longitude", "Proximity" and "Undefined" are equally long: the last wins.
  EXPECT_EQ(LongestFieldKindCaption(), QStringLiteral("Undefined"));
  SetCurrentLanguage(2);
  EXPECT_EQ(LongestFieldKindCaption(), QStringLiteral("Ongedefiniëerd"));
  SetCurrentLanguage(8);
  EXPECT_EQ(LongestValueTypeCaption(), QStringLiteral("DM (Distansminut)"));
}

TEST_F(THarvex4FormatTypesTest, ProfileNames) {
  SetCurrentLanguage(1);
  EXPECT_EQ(DefaultProfileName(TxtProfileKindWaypoint), QStringLiteral("Default waypoint profile"));
  EXPECT_EQ(DefaultProfileName(TxtProfileKindRoute), QStringLiteral("Default route profile"));
  EXPECT_EQ(NewProfileName(TxtProfileKindWaypoint), QStringLiteral("New waypoint profile"));
  EXPECT_EQ(NewProfileName(TxtProfileKindRoute), QStringLiteral("New route profile"));
  // A value that names neither profile kind gives an empty name rather than a fallback.
  EXPECT_EQ(DefaultProfileName(0), QString());
  EXPECT_EQ(NewProfileName(3), QString());
  SetCurrentLanguage(3);
  EXPECT_EQ(NewProfileName(TxtProfileKindRoute), QStringLiteral("Neues Routenprofil"));
}

TEST_F(THarvex4FormatTypesTest, DefaultLayoutsOfRouteAndWaypointProfiles) {
  TKvPtr<ITxtFormatProfileManager> M = CreateEmptyTxtFormatProfileManager();
  ITxtFormatProfile* Route = M->GetDefaultProfile();
  Route->GetColumn(6);  // an earlier layout is replaced
  InitRouteFormatProfile(Route, true);
  EXPECT_EQ(Route->GetKind(), TxtProfileKindRoute);
  EXPECT_EQ(Kinds(Route), (QStringList{"KIND_UNDEFINED", "KIND_NAME", "KIND_LATITUDE", "KIND_LONGITUDE", "KIND_RADIUS"}));
  EXPECT_EQ(Columns(Route), (QStringList{"KIND_NAME/TYPE_TEXT", "KIND_LATITUDE/TYPE_GEO_DEGFLOAT",
                                         "KIND_LONGITUDE/TYPE_GEO_DEGFLOAT", "KIND_RADIUS/TYPE_DIST_M"}));
  EXPECT_EQ(Route->GetColumn(1)->GetAngleType(), 3);
  EXPECT_EQ(Route->GetColumn(3)->GetDistanceType(), 4);

  // The name comes from NewProfileName in the current language, which this test does not set
  // itself.
  ITxtFormatProfile* Waypoint = TxtFormatProfileManagerAddProfile(M.get(), NewProfileName(TxtProfileKindWaypoint));
  InitWaypointFormatProfile(Waypoint, true);
  EXPECT_EQ(Waypoint->GetKind(), TxtProfileKindWaypoint);
  EXPECT_EQ(Kinds(Waypoint), (QStringList{"KIND_UNDEFINED", "KIND_NAME", "KIND_LATITUDE", "KIND_LONGITUDE",
                                          "KIND_SUBNAME", "KIND_PROXIMITY", "KIND_GROUP", "KIND_TYPE"}));
  EXPECT_EQ(Columns(Waypoint), (QStringList{"KIND_NAME/TYPE_TEXT", "KIND_LATITUDE/TYPE_GEO_DEGFLOAT",
                                            "KIND_LONGITUDE/TYPE_GEO_DEGFLOAT", "KIND_SUBNAME/TYPE_TEXT"}));
  EXPECT_EQ(TxtFormatProfileGetName(Waypoint), QStringLiteral("New waypoint profile")) << "a new profile keeps its name";

  // A new profile gets the kinds but no layout; it still offers every kind in each column.
  ITxtFormatProfile* Bare = TxtFormatProfileManagerAddProfile(M.get(), QStringLiteral("Bare"));
  InitRouteFormatProfile(Bare, false);
  EXPECT_EQ(Bare->GetColumnCount(), 0);
  EXPECT_EQ(Bare->GetColumnKindCount(), 5);
  // The profile has no columns, yet the column returned here still lists all five kinds and sits
  // on the first one, KIND_UNDEFINED.
  ITxtFormatColumn* C = Bare->GetColumn(0);
  EXPECT_EQ(C->GetKindCount(), 5);
  EXPECT_EQ(TxtFormatColumnKindKey(C, 4), QStringLiteral("KIND_RADIUS"));
  EXPECT_EQ(TxtFormatProfileKindKey(Bare, C->GetKindIndex()), QStringLiteral("KIND_UNDEFINED"));
  // On this profile the add reports -1 instead of a column index.
  EXPECT_EQ(TxtFormatProfileAddColumn(Bare, QStringLiteral("KIND_NAME"), TxtValueClassText), -1);
}

TEST_F(THarvex4FormatTypesTest, DefaultProfilesSaveAndReloadEqual) {
  const struct Case {
    const char* File;
    void (*Init)(ITxtFormatProfile*, bool);
  } Cases[] = {{"Harvex 4.ProfilesRTE", &InitRouteFormatProfile}, {"Harvex 4.ProfilesWPT", &InitWaypointFormatProfile}};
  for (const Case& K : Cases) {
    const QString Name = FHome + u'/' + QLatin1String(K.File);
    TKvPtr<ITxtFormatProfileManager> M = CreateEmptyTxtFormatProfileManager();
    SetTxtFormatProfileManagerFileName(M.get(), Name);
    EXPECT_EQ(GetTxtFormatProfileManagerFileName(M.get()), Name);
    K.Init(M->GetDefaultProfile(), true);
    IKvError* E = nullptr;
    // Save reports failure through E, which stays null on success; E is then reused for the load's
    // error.
    M->Save(E);
    ASSERT_EQ(E, nullptr) << K.File;

    TKvPtr<ITxtFormatProfileManager> L = LoadTxtFormatProfileManager(Name, E);
    ASSERT_NE(L, nullptr) << K.File;
    ASSERT_EQ(L->GetCount(), 1) << K.File;
    ITxtFormatProfile* P = L->GetDefaultProfile();
    EXPECT_TRUE(P->IsDefault());
    // A freshly loaded profile must not count as modified.
    EXPECT_FALSE(P->IsModified()) << K.File;
    EXPECT_EQ(Kinds(P), Kinds(M->GetDefaultProfile())) << K.File;
    EXPECT_EQ(Columns(P), Columns(M->GetDefaultProfile())) << K.File;
    EXPECT_EQ(P->GetKind(), M->GetDefaultProfile()->GetKind()) << K.File;
  }
  // Only the route file is compared byte for byte with the stored reference JSON, which pins its
  // exact on-disk form and not just what loads back.
  EXPECT_EQ(ReadFileBytes(FHome + QStringLiteral("/Harvex 4.ProfilesRTE")),
            ReadFileBytes(TestDataPath(QStringLiteral("profiles/default-route.json"))));
}

TEST_F(THarvex4FormatTypesTest, DamagedProfileFileIsRefusedAndKept) {
  const QString Name = FHome + QStringLiteral("/Harvex 4.ProfilesWPT");
  // A profile file cut off inside its first profile, so the JSON cannot be parsed.
  const QByteArray Damaged("{\"format\": \"Harvex text format profiles\", \"version\": 1, \"profiles\": [{\"default\": ");
  ASSERT_TRUE(WriteFileBytes(Name, Damaged));
  // The expected words of the message are English, hence language 1.
  SetCurrentLanguage(1);
  IKvError* E = nullptr;
  EXPECT_EQ(LoadTxtFormatProfileManager(Name, E), nullptr);
  ASSERT_NE(E, nullptr);
  const QString Message = QString::fromUtf8(ErrorToStr(E)->View());
  EXPECT_TRUE(Message.contains(QStringLiteral("damaged")) && Message.contains(Name)) << Message.toStdString();

  // What the program does at start-up and shut-down: an empty manager on the same file, saved.
  TKvPtr<ITxtFormatProfileManager> M = CreateEmptyTxtFormatProfileManager();
  SetTxtFormatProfileManagerFileName(M.get(), Name);
  InitWaypointFormatProfile(M->GetDefaultProfile(), true);
  E = nullptr;
  M->Save(E);
  // Saving over the refused file must report an error and leave its bytes as they were, so a
  // default layout never replaces a file the loader could not read.
  EXPECT_NE(E, nullptr);
  EXPECT_EQ(ReadFileBytes(Name), Damaged);
}

TEST_F(THarvex4FormatTypesTest, ParseFormatValueConvertsDistancesToMetres) {
  TFormatSettings Comma = FormatSettingsUS();
  // Comma swaps the US separators: comma for decimals, point for thousands.
  Comma.DecimalSeparator = u',';
  Comma.ThousandSeparator = u'.';
  const TFormatSettings& Point = FormatSettingsUS();
  // Type selects the unit. Each expected value is the text times a per-type factor, e.g. 1.5 ×
  // 1852 = 2778 for type 11 and 2 × 1.8288 = 3.6576 for type 9, while types 0 and 12 return the
  // number unchanged. A wrong or repeated separator, thousands separators, empty text, words, NaN,
  // infinity and an overflowing exponent all fail.
  const struct Case {
    const char* Text;
    int Type;
    const TFormatSettings* Format;
    bool Ok;
    double Value;
  } Cases[] = {
      {"1,5", 11, &Comma, true, 2778.0},  // nautical miles
      {"1,5", 4, &Comma, true, 1.5},      // metres stay
      {"12", 1, &Point, true, 0.012},
      {"25", 2, &Point, true, 0.25},
      {"7", 3, &Point, true, 0.7},
      {"2", 5, &Point, true, 2000.0},
      {"1", 6, &Point, true, 0.0254},
      {"3", 7, &Point, true, 0.9144},
      {"1", 8, &Point, true, 0.9144},
      {"2", 9, &Point, true, 3.6576},
      {"1", 10, &Point, true, 1609.344},
      {"-2,5", 11, &Comma, true, -4630.0},
      {" 3 ", 4, &Point, true, 3.0},
      {"1e3", 4, &Point, true, 1000.0},
      {"1.5", 0, &Point, true, 1.5},   // not a distance: as read
      {"1.5", 12, &Point, true, 1.5},  // not a distance: as read
      {"1.5", 11, &Comma, false, 0},   // a point where a comma belongs
      {"1,5", 11, &Point, false, 0},
      {"", 4, &Point, false, 0},
      {"abc", 4, &Point, false, 0},
      {"1,5,0", 4, &Comma, false, 0},
      {"1.000,5", 4, &Comma, false, 0},  // no thousands separators
      {"NaN", 4, &Point, false, 0},
      {"inf", 4, &Point, false, 0},
      {"1e999", 4, &Point, false, 0},
  };
  for (const Case& C : Cases) {
    // -7.25 is a sentinel: a failing parse must leave it in place, which shows ParseFormatValue
    // writes V only on success.
    double V = -7.25;
    EXPECT_EQ(ParseFormatValue(QString::fromUtf8(C.Text), V, C.Type, *C.Format), C.Ok) << C.Text << " " << C.Type;
    if (C.Ok) {
      // The tolerance is relative with a floor of 1: 1e-12 for 0.012, and about 2.8e-9 for 2778.
      EXPECT_NEAR(V, C.Value, 1e-12 * std::max(1.0, std::abs(C.Value))) << C.Text << " " << C.Type;
    } else {
      EXPECT_EQ(V, -7.25) << "untouched on failure: " << C.Text;
    }
  }
}

TEST_F(THarvex4FormatTypesTest, CombosListTheColumnsChoices) {
  SetCurrentLanguage(1);
  TKvPtr<ITxtFormatProfileManager> M = CreateEmptyTxtFormatProfileManager();
  InitRouteFormatProfile(M->GetDefaultProfile(), true);
  QComboBox Box;
  // A leftover item shows that filling clears the box first.
  Box.addItem(QStringLiteral("stale"));
  ITxtFormatColumn* Latitude = M->GetDefaultProfile()->GetColumn(1);
  FillFieldKindCombo(Latitude, &Box);
  QStringList Items;
  for (int I = 0; I < Box.count(); ++I) Items << Box.itemText(I);
  EXPECT_EQ(Items, (QStringList{"Undefined", "Name", "Latitude", "Longitude", "Radius"}));
  // Index 2 is the Latitude column's kind in the route kind order Undefined, Name, Latitude,
  // Longitude, Radius.
  EXPECT_EQ(Box.currentIndex(), 2);
  // The item data carries the kind key, not the translated caption.
  EXPECT_EQ(Box.itemData(4).toString(), QStringLiteral("KIND_RADIUS"));

  // The same box is refilled with the types this latitude column offers: angle types plus Text,
  // and no distance types.
  FillValueTypeCombo(Latitude, &Box);
  Items.clear();
  for (int I = 0; I < Box.count(); ++I) Items << Box.itemText(I);
  EXPECT_EQ(Items, (QStringList{"Radians", "Degrees (D)", "Degrees (D.dd0", "Minutes (M)", "Minutes (M.mm)",
                                "Seconds (S.ss)", "Text"}));
  EXPECT_EQ(Box.currentText(), QStringLiteral("Degrees (D.dd0"));

  // Column 0 is the name column, whose only type is Text.
  FillValueTypeCombo(M->GetDefaultProfile()->GetColumn(0), &Box);
  EXPECT_EQ(Box.count(), 1) << "a text column has one type";
  EXPECT_EQ(Box.currentText(), QStringLiteral("Text"));
}

}  // namespace
