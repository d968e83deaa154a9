/*
 * Tests a logbook that keeps timed entries with navigation values, attached files and links in a
 * JSON file inside a folder of its own. A fixture creates logbooks in a temporary directory at a
 * fixed creation time and UTC offset, with a picture routine that records each thumbnail request
 * and writes a marker file. Tests add entries, save, load back through NavLogbookLoadFromFile or
 * the lighter NavLogbookLoadInfoFromFile, and compare values, generated HTML and bytes on disk.
 * Several tests edit the saved JSON by hand to give the loader damaged, newer or outward-pointing
 * content, and the attachment tests follow files through copying, renaming on name clashes,
 * thumbnails, removal at save and deletion of the whole logbook.
 */
#include <kvlib/logbook/KvNavLogbook.h>

#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Degrees to radians, the unit of every angle in the log data.
constexpr double Deg = std::numbers::pi / 180;
// TDateTime counts days, so a minute is 1/1440 and the tests write times as T0 plus minutes over
// 1440.
constexpr TDateTime T0 = 46000.5;  // 2025-12-09 12:00 UTC

// Both copy a KvString for comparison; QText decodes UTF-8 with the explicit length, so no
// terminator is needed.
std::string Text(const KvString* S) { return std::string(S->View()); }
QString QText(const KvString* S) { return QString::fromUtf8(S->Data(), S->Length()); }

// The picture routine of the tests: records its calls and writes a marker file.
std::vector<std::string> GPictureCalls;
// Each call is logged as "source -> target WxH", the form the saved-entries test checks; the
// marker file at Target lets tests see a thumbnail on disk.
void FakePicture(const char* Source, const char* Target, int32_t MaxWidth, int32_t MaxHeight) {
  GPictureCalls.push_back(std::string(Source) + " -> " + Target + " " + std::to_string(MaxWidth) + "x" +
                          std::to_string(MaxHeight));
  QFile F(QString::fromUtf8(Target));
  if (F.open(QIODevice::WriteOnly)) F.write("thumb");
}

// Throws on every call, so a test can see how AddFile reports a picture routine that fails.
void ThrowingPicture(const char*, const char*, int32_t, int32_t) { throw std::runtime_error("picture broken"); }

// Every value is set, and the HTML test's figures follow from them: 3 m/s × 3600 / 1852 ≈ 5.8 kn,
// 1852 × 12.5 m is 12.50 nmile, 7 m/s ≈ 13.6 kn and 10 m/s ≈ 19.4 kn.
TNavLogData Data(TDateTime Time) {
  TNavLogData D;
  D.Time = Time;
  D.HasPosition = true;
  D.Position = {52.5 * Deg, 4.25 * Deg};
  D.HasSOG = true;
  D.SOG = 3.0;
  D.HasCOG = true;
  D.COG = 45 * Deg;
  D.DOG = 1852 * 12.5;
  D.WindAbsDir = 270 * Deg;
  D.WindAbsSpeed = 7.0;  // 4 Bft (5.45 to 7.95 m/s)
  D.WindRelDir = -30 * Deg;
  D.WindRelSpeed = 10.0;
  return D;
}

class TNavLogbookTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // GPictureCalls is global, so it is cleared for each test to see only its own calls.
    GPictureCalls.clear();
  }

  // Creation time is always T0, so two logbooks made in one test share a folder name and the
  // second gets " (2)".
  TKvPtr<INavLogbook> NewLogbook(int32_t Offset = 60) {
    IKvError* E = nullptr;
    TKvPtr<INavLogbook> B(NavLogbookCreate(FDir.path().toStdString(), T0, Offset, FakePicture, E));
    // EXPECT rather than ASSERT: a failed create still returns, handing the caller a null pointer.
    EXPECT_TRUE(B) << Why(E);
    return B;
  }

  // The temporary directory and everything written in it go when the fixture is destroyed.
  QTemporaryDir FDir;
};

TEST_F(TNavLogbookTest, CreatedInAFolderOfItsOwnAndSavedAtOnce) {
  TKvPtr<INavLogbook> A = NewLogbook();
  TKvPtr<INavLogbook> B = NewLogbook();
  const QString File = QText(A->GetFileName());
  EXPECT_EQ(QFileInfo(File).fileName(), "Logbook.hvlb");
  EXPECT_TRUE(QFileInfo::exists(File));
  // The folder name uses local creation time, 12:00 UTC plus 60 minutes, while the default name
  // has the date only.
  EXPECT_EQ(QFileInfo(File).dir().dirName(), "Logbook 2025-12-09 13.00.00");  // local time, +60 min
  // The folder path ends with a separator; tests append file names to it directly.
  EXPECT_EQ(QText(B->GetFolder()), FDir.filePath("Logbook 2025-12-09 13.00.00 (2)/"));
  EXPECT_EQ(Text(A->GetName()), "Logbook 2025-12-09");
}

TEST_F(TNavLogbookTest, SavedEntriesComeBackWithEveryValueAndAttachment) {
  TKvPtr<INavLogbook> B = NewLogbook();
  B->SetName("Summer 2025");
  B->SetInfo("Crew: Anna & Piet");
  B->SetAutoInterval(120);
  const TNavLogData D = Data(T0 + 0.01);
  INavLogbookEntry* E1 = B->AddEntry("Left port", "Wind <4>", NavLogbookKindManual, &D, false, false);
  // Created with both flags true, this entry loads back hidden and read-only; the first entry,
  // with both false, visible and editable.
  INavLogbookEntry* E2 = B->AddEntry("Route started", "", NavLogbookKindRoute, nullptr, true, true);
  E2->SetTime(T0 + 0.02);
  // 1e300 days is no calendar date, so the time stays T0 + 0.02.
  E2->SetTime(1e300);  // no date at all: the entry keeps its time
  const QString Photo = FDir.filePath("Harbour view.JPG");
  ASSERT_TRUE(WriteFileBytes(Photo, "not really a jpeg"));
  IKvError* Err = nullptr;
  // AddFile copies the file into the folder and asks for a thumbnail named after the base name
  // plus " Thumb.jpg", at most 400 by 400, also for an upper-case extension.
  E1->AddFile(Photo.toStdString(), "The harbour", Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  E1->AddLink("www.example.org/tides", "Tides");
  B->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  ASSERT_EQ(GPictureCalls.size(), 1u);
  EXPECT_EQ(GPictureCalls[0], Photo.toStdString() + " -> " + QText(B->GetFolder()).toStdString() +
                                  "Harbour view Thumb.jpg 400x400");
  EXPECT_EQ(ReadFileBytes(QText(B->GetFolder()) + "Harbour view.JPG"), "not really a jpeg");

  // Loaded with offset 120: the logbook reports that offset, while each entry keeps the 60 it was
  // written with.
  TKvPtr<INavLogbook> L(NavLogbookLoadFromFile(B->GetFileName()->View(), 120, FakePicture, Err));
  ASSERT_TRUE(L) << Why(Err);
  EXPECT_EQ(Text(L->GetName()), "Summer 2025");
  EXPECT_EQ(Text(L->GetInfo()), "Crew: Anna & Piet");
  EXPECT_EQ(L->GetAutoInterval(), 120);
  EXPECT_EQ(L->GetCreated(), T0);
  EXPECT_EQ(L->GetUTCOffset(), 120);
  ASSERT_EQ(L->GetEntryCount(), 2);
  const INavLogbookEntry* R1 = L->GetEntry(0);
  EXPECT_EQ(Text(R1->GetName()), "Left port");
  EXPECT_EQ(Text(R1->GetInfo()), "Wind <4>");
  EXPECT_EQ(R1->GetKind(), NavLogbookKindManual);
  EXPECT_EQ(R1->GetTime(), T0 + 0.01);
  EXPECT_EQ(R1->GetUTCOffset(), 60);
  ASSERT_TRUE(R1->HasPosition());
  EXPECT_EQ(R1->GetPosition(), D.Position);
  EXPECT_EQ(R1->GetSOG(), 3.0);
  EXPECT_EQ(R1->GetCOG(), 45 * Deg);
  EXPECT_EQ(R1->GetDOG(), D.DOG);
  EXPECT_EQ(R1->GetWindRelDir(), -30 * Deg);
  EXPECT_EQ(R1->GetWindAbsSpeed(), 7.0);
  EXPECT_TRUE(R1->GetVisible());
  EXPECT_FALSE(R1->IsReadOnly());
  // Links keep the order they were added in; a file link's target is the name inside the folder,
  // not the source path.
  ASSERT_EQ(R1->GetLinkCount(), 2);
  int32_t Kind = -1;
  KvString Target, Description;
  ASSERT_TRUE(R1->GetLink(0, Kind, &Target, &Description));
  EXPECT_EQ(Kind, NavLogbookLinkFile);
  EXPECT_EQ(Text(&Target), "Harbour view.JPG");
  EXPECT_EQ(Text(&Description), "The harbour");
  ASSERT_TRUE(R1->GetLink(1, Kind, &Target, &Description));
  EXPECT_EQ(Kind, NavLogbookLinkWeb);
  EXPECT_EQ(Text(&Target), "www.example.org/tides");
  const INavLogbookEntry* R2 = L->GetEntry(1);
  EXPECT_FALSE(R2->HasPosition());
  EXPECT_FALSE(R2->HasSOG());
  EXPECT_FALSE(R2->GetVisible());
  EXPECT_TRUE(R2->IsReadOnly());
  EXPECT_EQ(R2->GetTime(), T0 + 0.02);

  // Preset to a non-zero value so the check below proves the info loader writes it.
  uint32_t Unused = 9;
  TDateTime Created = 0, First = 0, Last = 0;
  int32_t Offset = 0, Entries = 0;
  KvString Name, Info;
  // The info load reports the offset stored in the file, 60, not the 120 the full load above was
  // given, together with the entry count and the first and last entry times.
  ASSERT_TRUE(NavLogbookLoadInfoFromFile(B->GetFileName()->View(), Unused, Created, Offset, &Name, &Info, First, Last,
                                         Entries, Err));
  EXPECT_EQ(Unused, 0u);
  EXPECT_EQ(Created, T0);
  EXPECT_EQ(Offset, 60);
  EXPECT_EQ(Text(&Name), "Summer 2025");
  EXPECT_EQ(Entries, 2);
  EXPECT_EQ(First, T0 + 0.01);
  EXPECT_EQ(Last, T0 + 0.02);
}

TEST_F(TNavLogbookTest, HtmlEscapesEveryTextAndKeepsTheLinkContract) {
  // Offset 0, so the entry heading shows 12:00, the UTC time.
  TKvPtr<INavLogbook> B = NewLogbook(0);
  B->SetName("<b>Log</b>");
  B->SetInfo("Line 1\nLine \"2\"");
  const TNavLogData D = Data(T0);
  // Each text holds characters HTML reads as markup; they must come out escaped.
  INavLogbookEntry* E = B->AddEntry("A & B", "<script>alert(1)</script>", NavLogbookKindManual, &D, false, false);
  // The javascript: link must not appear at all; the https and mailto links pass, with & escaped
  // in the href.
  E->AddLink("javascript:alert(2)", "bad");
  E->AddLink("https://example.org/?a=1&b=2", "good");
  E->AddLink("mailto:crew@example.org", "");
  const QString Photo = FDir.filePath("Pier 1.png");
  ASSERT_TRUE(WriteFileBytes(Photo, "x"));
  IKvError* Err = nullptr;
  E->AddFile(Photo.toStdString(), "<pier>", Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  B->AddEntry("Second", "", NavLogbookKindManual, nullptr, true, false);

  KvString Out;
  // The view form keeps internal links named ":e1", ":d1", ":e2" and ":t", percent-encodes file
  // names in href and src, turns newlines into <br>, and gives wind as compass point and Beaufort.
  B->GetHTML(&Out, NavLogbookHTMLView, 0x90002, 0x60006, 1, 1);
  const QString H = QText(&Out);
  for (const char* Bad : {"<script>", "<b>Log", "javascript:", "A & B"})
    EXPECT_FALSE(H.contains(QString::fromUtf8(Bad))) << Bad;
  for (const char* Good : {"&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;b&gt;Log&lt;/b&gt;", "A &amp; B",
                           "Line 1<br>Line &quot;2&quot;", "href=\":e1\"", "href=\":d1\"", "href=\":e2\"",
                           "href=\":t\"",
                           "href=\"https://example.org/?a=1&amp;b=2\"", "href=\"mailto:crew@example.org\"",
                           "href=\"Pier%201.png\"", "src=\"Pier%201%20Thumb.jpg\"", "&lt;pier&gt;",
                           "2025-12-09 12:00 &ndash; A &amp; B", "52° 30.000' N  004° 15.000' E", "5.8 kn",
                           "045°", "12.50 nmile", "W - 4 Bft", "NNW - 5 Bft"})
    EXPECT_TRUE(H.contains(QString::fromUtf8(Good))) << Good;

  // The print form drops the internal links and writes wind in degrees and knots: relative -30°
  // shows as 360 − 30 = 330° at 19.4 kn.
  B->GetHTML(&Out, NavLogbookHTMLPrint, 0x90002, 0x60006, 1, 0);
  const QString P = QText(&Out);
  EXPECT_FALSE(P.contains(":e1"));
  EXPECT_FALSE(P.contains(":t\""));
  EXPECT_TRUE(P.contains("270° - 13.6 kn"));  // exact wind: degrees and the speed in the speed unit
  EXPECT_TRUE(P.contains("330° - 19.4 kn"));
  // Anchors, tables and the style sheet only where a web browser reads the page: Qt's rich text
  // engine, which shows and prints the others, slows down with the square of their number.
  for (const char* Slow : {"<a name=", "<table", "<style>"}) {
    EXPECT_FALSE(H.contains(QString::fromUtf8(Slow))) << Slow;
    EXPECT_FALSE(P.contains(QString::fromUtf8(Slow))) << Slow;
  }
  // The export form, for a web browser, puts thumbnails under Images/, an anchor per entry
  // numbered from 1, a table class and the style sheet.
  B->GetHTML(&Out, NavLogbookHTMLExport, 0x90002, 0x60006, 1, 1);
  const QString X = QText(&Out);
  for (const char* Good : {"src=\"Images/Pier%201%20Thumb.jpg\"", "<a name=\"1\"></a>", "<a name=\"2\"></a>",
                           "<table class=\"nav\">", "<style>"})
    EXPECT_TRUE(X.contains(QString::fromUtf8(Good))) << Good;
}

TEST_F(TNavLogbookTest, ForeignDamagedOrNewerFilesGiveAClearErrorAndAreNotOverwritten) {
  TKvPtr<INavLogbook> B = NewLogbook();
  const QString File = QText(B->GetFileName());
  // Bad contents built from the real saved file: version raised to 2; an entry whose name is a
  // number; an entry time of 1e300; and a creation time of -1e6 days, before any calendar date.
  QJsonObject Root = QJsonDocument::fromJson(ReadFileBytes(File)).object();
  Root["version"] = 2;
  const QByteArray Newer = QJsonDocument(Root).toJson();
  Root["version"] = 1;
  Root["entries"] = QJsonArray{QJsonObject{{"name", 5}}};
  const QByteArray WrongType = QJsonDocument(Root).toJson();
  // A flipped exponent bit in a time: finite, but no date at all.
  Root["entries"] = QJsonArray{QJsonObject{{"time", 1e300}}};
  const QByteArray EntryTimeOutOfCalendar = QJsonDocument(Root).toJson();
  Root["entries"] = QJsonArray{};
  Root["created"] = -1e6;
  const QByteArray CreatedOutOfCalendar = QJsonDocument(Root).toJson();
  // Each case gives the bytes written over the file and a part the error message must contain.
  struct Case {
    const char* Name;
    QByteArray Content;
    const char* Message;
  } const Cases[] = {
      {"not JSON", "\x00\x01garbage", "not a Harvex logbook"},
      {"other JSON", "{\"format\": \"something else\", \"version\": 1}", "not a Harvex logbook"},
      {"newer", Newer, "newer version"},
      {"wrong field type", WrongType, "damaged (field \"name\")"},
      {"entry time out of the calendar", EntryTimeOutOfCalendar, "damaged (field \"time\")"},
      {"created out of the calendar", CreatedOutOfCalendar, "damaged (field \"created\")"},
      {"cut short", ReadFileBytes(File).left(40), "not a Harvex logbook"},
  };
  // For every case the full load and the info load fail, and the still-open logbook refuses to
  // save, leaving the foreign bytes exactly as written.
  for (const Case& C : Cases) {
    ASSERT_TRUE(WriteFileBytes(File, C.Content));
    IKvError* Err = nullptr;
    EXPECT_EQ(NavLogbookLoadFromFile(File.toStdString(), 0, FakePicture, Err), nullptr) << C.Name;
    EXPECT_NE(Why(Err).find(C.Message), std::string::npos) << C.Name << ": " << Why(Err);
    uint32_t U;
    TDateTime T1, T2, T3;
    int32_t O, N;
    IKvError* InfoErr = nullptr;
    // The outputs are not read after the expected failure; null name and info pointers are
    // accepted.
    EXPECT_FALSE(NavLogbookLoadInfoFromFile(File.toStdString(), U, T1, O, nullptr, nullptr, T2, T3, N, InfoErr));
    EXPECT_NE(InfoErr, nullptr) << C.Name;
    // The logbook still open in the program must not write over what is now there.
    IKvError* SaveErr = nullptr;
    B->Save(SaveErr);
    EXPECT_NE(SaveErr, nullptr) << C.Name;
    EXPECT_EQ(ReadFileBytes(File), C.Content) << C.Name;
  }
}

// The file is written without Qt's JSON writer: it must still be exactly what that writer makes of
// the same document (key order, indents, empty arrays, escapes, number forms), and read back whole.
TEST_F(TNavLogbookTest, TheFileIsByteForByteWhatQtsJsonWriterWritesOfIt) {
  TKvPtr<INavLogbook> B = NewLogbook();
  // The name mixes characters JSON must escape (quote, backslash, tab, CR, a control byte) with
  // ones it may leave (slash, DEL); the info holds multi-byte UTF-8 and a byte that is not valid
  // UTF-8.
  B->SetName("Quote \" backslash \\ slash / tab \t cr \r bell \x07 del \x7f");
  B->SetInfo("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a \xff broken");
  struct Case {
    const char* Name;
    double Value;
  };
  // One value for each number form the writer must match Qt on, from zero and a subnormal to NaN,
  // infinity and the largest double.
  const Case Cases[] = {{"zero", 0.0},          {"negative", -7.5},          {"tenth", 0.1},
                        {"small", 1.25e-7},     {"large", 1e20},             {"integral", 123456789.0},
                        {"shortest", 1.0 / 3},  {"subnormal", -2.5e-310},    {"not a number", std::nan("")},
                        {"infinite", HUGE_VAL}, {"day time", 46000.0208333}, {"max", 1.7976931348623157e308}};
  for (const Case& C : Cases) {
    TNavLogData D = Data(T0 + 0.01);
    // Each value is written twice, as DOG and as 10 minus it, and COG is left out so absent fields
    // are tried too.
    D.DOG = C.Value;
    D.WindAbsSpeed = 10 - C.Value;
    D.HasCOG = false;
    INavLogbookEntry* E = B->AddEntry(C.Name, "line 1\nline 2", NavLogbookKindManual, &D, false, true);
    // NaN > 1 is false like the small values, so several entries keep an empty links array.
    if (C.Value > 1) E->AddLink("www.example.org/?a=1&b=\"2\"", "Link \\ one");
  }
  B->AddEntry("No data", "", NavLogbookKindRoute, nullptr, true, false);
  IKvError* Err = nullptr;
  B->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  const QByteArray Bytes = ReadFileBytes(QText(B->GetFileName()));
  QJsonParseError Parse;
  const QJsonDocument Doc = QJsonDocument::fromJson(Bytes, &Parse);
  ASSERT_EQ(Parse.error, QJsonParseError::NoError) << Parse.errorString().toStdString();
  // The whole file is compared with Qt's own indented writing of the parsed document, so any
  // difference in key order, indent, escape or number form fails.
  EXPECT_EQ(QString::fromUtf8(Bytes).toStdString(), QString::fromUtf8(Doc.toJson(QJsonDocument::Indented)).toStdString());
  EXPECT_TRUE(Bytes.contains("\"name\": \"Quote \\\" backslash \\\\ slash / tab \\t cr \\r bell \\u0007 del \x7f\""));

  TKvPtr<INavLogbook> L(NavLogbookLoadFromFile(B->GetFileName()->View(), 60, FakePicture, Err));
  ASSERT_TRUE(L) << Why(Err);
  EXPECT_EQ(Text(L->GetName()), Text(B->GetName()));
  EXPECT_EQ(QText(L->GetInfo()), QText(B->GetInfo()));
  ASSERT_EQ(L->GetEntryCount(), B->GetEntryCount());
  for (int32_t I = 0; I < L->GetEntryCount(); ++I) {
    EXPECT_EQ(Text(L->GetEntry(I)->GetName()), Text(B->GetEntry(I)->GetName()));
    EXPECT_EQ(Text(L->GetEntry(I)->GetInfo()), Text(B->GetEntry(I)->GetInfo()));
  }
}

TEST_F(TNavLogbookTest, AChangeThatKeepsSizeAndModificationTimeIsStillNoticed) {
  TKvPtr<INavLogbook> B = NewLogbook();
  const QString File = QText(B->GetFileName());
  // Taken before the overwrite, to be put back on the changed file.
  const QDateTime Time = QFileInfo(File).lastModified();
  // A newer version's file of the very same size, written within the file system's time
  // resolution: size and time are as this logbook left them.
  QByteArray Newer = ReadFileBytes(File);
  ASSERT_TRUE(Newer.contains("\"version\": 1"));
  // Replacing one digit keeps the file's size.
  Newer.replace("\"version\": 1", "\"version\": 2");
  ASSERT_TRUE(WriteFileBytes(File, Newer));
  {
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadWrite));
    // Restoring the old modification time leaves content as the only difference.
    ASSERT_TRUE(F.setFileTime(Time, QFileDevice::FileModificationTime));
  }
  ASSERT_EQ(QFileInfo(File).lastModified(), Time);
  IKvError* Err = nullptr;
  // Save must notice the change from the content and refuse with the newer-version error, writing
  // nothing.
  B->Save(Err);
  EXPECT_NE(Why(Err).find("newer version"), std::string::npos) << Why(Err);
  EXPECT_EQ(ReadFileBytes(File), Newer);
}

TEST_F(TNavLogbookTest, AutomaticEntriesFallOnLocalMultiplesOfTheInterval) {
  // Interval is in seconds and Offset in minutes; start, tick and entry times are minutes after
  // T0.
  struct Case {
    const char* Name;
    int32_t Interval;
    int32_t Offset;
    double StartMinutes;  // after T0 (12:00 UTC)
    std::vector<double> TickMinutes;
    std::vector<double> EntryMinutes;
  } const Cases[] = {
      {"quarter hours", 900, 0, 7, {14, 15, 20, 29.9, 30, 31, 46}, {15, 30, 46}},
      {"noon local at UTC+2", NavLogbookNoon, 120, -300, {-121, -120, -60, 1319, 1320}, {-120, 1320}},
      {"none", 0, 0, 0, {15, 60, 600}, {}},
  };
  for (const Case& C : Cases) {
    TKvPtr<INavLogbook> B = NewLogbook(C.Offset);
    B->SetAutoInterval(C.Interval);
    // Start is needed: the never-started logbook below gets no entry from Tick.
    B->Start(T0 + C.StartMinutes / 1440);
    ASSERT_TRUE(B->IsStarted());
    std::vector<double> Got;
    for (double M : C.TickMinutes) {
      IKvError* Err = nullptr;
      // Tick returns the new entry, or null when no boundary was crossed.
      if (INavLogbookEntry* E = B->Tick(Data(T0 + M / 1440), Err)) {
        Got.push_back(M);
        EXPECT_EQ(E->GetKind(), NavLogbookKindAutomatic);
        EXPECT_TRUE(E->IsReadOnly());
        EXPECT_EQ(Text(E->GetName()), "Automatic entry");
      }
      EXPECT_EQ(Err, nullptr) << Why(Err);
    }
    EXPECT_EQ(Got, C.EntryMinutes) << C.Name;
    // Each automatic entry is on disk at once.
    uint32_t U;
    TDateTime T1, T2, T3;
    int32_t O, N = -1;
    IKvError* Err = nullptr;
    // Read back without a Save, showing Tick stored each automatic entry itself.
    ASSERT_TRUE(NavLogbookLoadInfoFromFile(B->GetFileName()->View(), U, T1, O, nullptr, nullptr, T2, T3, N, Err));
    EXPECT_EQ(N, static_cast<int32_t>(C.EntryMinutes.size())) << C.Name;
  }
  TKvPtr<INavLogbook> Stopped = NewLogbook();
  Stopped->SetAutoInterval(60);
  IKvError* Err = nullptr;
  EXPECT_EQ(Stopped->Tick(Data(T0 + 1), Err), nullptr);
  // A clock reading that is no date writes nothing and does not move the interval.
  TKvPtr<INavLogbook> Started = NewLogbook();
  Started->SetAutoInterval(60);
  Started->Start(T0);
  // The 1e300 reading is ignored, so the tick two minutes after start still crosses a 60-second
  // boundary and makes an entry.
  EXPECT_EQ(Started->Tick(Data(1e300), Err), nullptr);
  EXPECT_NE(Started->Tick(Data(T0 + 2.0 / 1440), Err), nullptr);
}

TEST_F(TNavLogbookTest, AttachedFilesStayInsideTheLogbookFolder) {
  TKvPtr<INavLogbook> B = NewLogbook();
  const QString Folder = QText(B->GetFolder());
  INavLogbookEntry* E = B->AddEntry("Files", "", NavLogbookKindManual, nullptr, false, false);
  // A file whose name holds backslashes and dots, as names from other systems may.
  const QString Odd = FDir.filePath("..\\..\\evil.txt");
  ASSERT_TRUE(WriteFileBytes(Odd, "odd"));
  IKvError* Err = nullptr;
  E->AddFile(Odd.toStdString(), "", Err);
  E->AddFile(Odd.toStdString(), "", Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  KvString T1, T2;
  int32_t Kind;
  E->GetLink(0, Kind, &T1, nullptr);
  E->GetLink(1, Kind, &T2, nullptr);
  EXPECT_EQ(Text(&T1), "evil.txt");
  EXPECT_EQ(Text(&T2), "evil (2).txt");
  EXPECT_TRUE(QFileInfo::exists(Folder + "evil (2).txt"));
  // A .txt file gets no thumbnail request.
  EXPECT_TRUE(GPictureCalls.empty());  // not a picture

  // A logbook file from elsewhere that names files outside its folder.
  B->Save(Err);
  const QString Victim = FDir.filePath("victim.txt");
  ASSERT_TRUE(WriteFileBytes(Victim, "keep me"));
  QJsonObject Root = QJsonDocument::fromJson(ReadFileBytes(QText(B->GetFileName()))).object();
  QJsonArray Entries = Root["entries"].toArray();
  QJsonObject Entry = Entries[0].toObject();
  // Hand-made file links of kind 0: a relative path that climbs out, an absolute path outside the
  // folder, and the logbook file itself.
  Entry["links"] = QJsonArray{QJsonObject{{"kind", 0}, {"target", "../victim.txt"}, {"description", ""}},
                              QJsonObject{{"kind", 0}, {"target", Victim}, {"description", ""}},
                              QJsonObject{{"kind", 0}, {"target", "Logbook.hvlb"}, {"description", ""}}};
  Entries[0] = Entry;
  Root["entries"] = Entries;
  ASSERT_TRUE(WriteFileBytes(QText(B->GetFileName()), QJsonDocument(Root).toJson()));
  TKvPtr<INavLogbook> L(NavLogbookLoadFromFile(B->GetFileName()->View(), 0, FakePicture, Err));
  ASSERT_TRUE(L) << Why(Err);
  // The loader cuts the climbing target down to its file name, which then points inside the
  // folder.
  L->GetEntry(0)->GetLink(0, Kind, &T1, nullptr);
  EXPECT_EQ(Text(&T1), "victim.txt");
  // Removing the link that names the logbook file keeps the logbook.
  L->GetEntry(0)->DeleteLink(2);
  L->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  ASSERT_TRUE(QFileInfo::exists(QText(B->GetFileName())));
  // Delete removes only what the links name inside the folder; the victim outside is never
  // touched.
  ASSERT_TRUE(NavLogbookDelete(B->GetFileName()->View(), Err)) << Why(Err);
  EXPECT_EQ(ReadFileBytes(Victim), "keep me");
  EXPECT_FALSE(QFileInfo::exists(QText(B->GetFileName())));
  // The files it did not name stay, and with them the folder.
  EXPECT_TRUE(QFileInfo::exists(Folder + "evil.txt"));
}

TEST_F(TNavLogbookTest, RemovedAttachmentsLeaveTheFolderOnlyAtSave) {
  TKvPtr<INavLogbook> B = NewLogbook();
  const QString Folder = QText(B->GetFolder());
  // Two adds of one photo become "Deck.jpeg" and "Deck (2).jpeg", each with its own thumbnail.
  INavLogbookEntry* E = B->AddEntry("Photos", "", NavLogbookKindManual, nullptr, false, false);
  const QString Photo = FDir.filePath("Deck.jpeg");
  ASSERT_TRUE(WriteFileBytes(Photo, "x"));
  IKvError* Err = nullptr;
  E->AddFile(Photo.toStdString(), "", Err);
  E->AddFile(Photo.toStdString(), "", Err);
  B->Save(Err);
  ASSERT_TRUE(QFileInfo::exists(Folder + "Deck Thumb.jpg"));
  // Removing a link only marks its file: copy and thumbnail stay until the next Save.
  E->DeleteLink(0);
  EXPECT_TRUE(QFileInfo::exists(Folder + "Deck.jpeg"));
  B->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  EXPECT_FALSE(QFileInfo::exists(Folder + "Deck.jpeg"));
  EXPECT_FALSE(QFileInfo::exists(Folder + "Deck Thumb.jpg"));
  EXPECT_TRUE(QFileInfo::exists(Folder + "Deck (2).jpeg"));
  // Deleting the whole entry with its files.
  B->DeleteEntry(E, true);
  EXPECT_EQ(B->GetEntryCount(), 0);
  B->Save(Err);
  EXPECT_FALSE(QFileInfo::exists(Folder + "Deck (2).jpeg"));
  EXPECT_FALSE(QFileInfo::exists(Folder + "Deck (2) Thumb.jpg"));
  ASSERT_TRUE(NavLogbookDelete(B->GetFileName()->View(), Err));
  // After the last attachments went, deleting the logbook also removes its now empty folder.
  EXPECT_FALSE(QFileInfo::exists(Folder));
}

TEST_F(TNavLogbookTest, DeletingALogbookRemovesItsAttachmentsThumbnailsAndFolder) {
  TKvPtr<INavLogbook> B = NewLogbook();
  const QString Folder = QText(B->GetFolder());
  INavLogbookEntry* E = B->AddEntry("Harbour", "", NavLogbookKindManual, nullptr, false, false);
  const QString Photo = FDir.filePath("Quay.jpg");
  const QString Notes = FDir.filePath("Crew.txt");
  ASSERT_TRUE(WriteFileBytes(Photo, "x"));
  ASSERT_TRUE(WriteFileBytes(Notes, "y"));
  IKvError* Err = nullptr;
  E->AddFile(Photo.toStdString(), "", Err);
  E->AddFile(Notes.toStdString(), "", Err);
  B->AddEntry("Again", "", NavLogbookKindManual, nullptr, false, false)->AddFile(Photo.toStdString(), "", Err);
  B->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  for (const char* Name : {"Quay.jpg", "Quay Thumb.jpg", "Crew.txt", "Quay (2).jpg", "Quay (2) Thumb.jpg"})
    ASSERT_TRUE(QFileInfo::exists(Folder + Name)) << Name;
  ASSERT_TRUE(NavLogbookDelete(B->GetFileName()->View(), Err)) << Why(Err);
  // Copies, thumbnails and the folder all go with the logbook.
  EXPECT_FALSE(QFileInfo::exists(Folder));
  EXPECT_EQ(ReadFileBytes(Photo), "x");  // the originals outside stay
  EXPECT_EQ(ReadFileBytes(Notes), "y");
}

TEST_F(TNavLogbookTest, RemovingAnAttachmentKeepsAThumbnailAnotherPictureUses) {
  TKvPtr<INavLogbook> B = NewLogbook();
  const QString Folder = QText(B->GetFolder());
  INavLogbookEntry* E = B->AddEntry("Photos", "", NavLogbookKindManual, nullptr, false, false);
  const QString Notes = FDir.filePath("Photo.txt");
  const QString Picture = FDir.filePath("Photo.jpg");
  ASSERT_TRUE(WriteFileBytes(Notes, "notes"));
  ASSERT_TRUE(WriteFileBytes(Picture, "picture"));
  IKvError* Err = nullptr;
  E->AddFile(Notes.toStdString(), "", Err);
  E->AddFile(Picture.toStdString(), "", Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  // "Photo.jpg" would share "Photo Thumb.jpg" with "Photo.txt": it takes a name of its own.
  int32_t Kind = -1;
  KvString Target;
  ASSERT_TRUE(E->GetLink(1, Kind, &Target, nullptr));
  // The thumbnail name comes from the stored target's complete base name, whatever name the
  // picture was given.
  const QString Thumb = Folder + QFileInfo(QText(&Target)).completeBaseName() + " Thumb.jpg";
  ASSERT_TRUE(QFileInfo::exists(Thumb)) << Thumb.toStdString();
  // Removing the text file must leave the picture and its thumbnail.
  E->DeleteLink(0);
  B->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  EXPECT_FALSE(QFileInfo::exists(Folder + "Photo.txt"));
  EXPECT_TRUE(QFileInfo::exists(Folder + QText(&Target)));
  EXPECT_TRUE(QFileInfo::exists(Thumb));

  // A logbook that already has two attachments sharing one thumbnail name keeps the thumbnail
  // while either of them is attached.
  ASSERT_TRUE(WriteFileBytes(Folder + "Bow.txt", "notes"));
  ASSERT_TRUE(WriteFileBytes(Folder + "Bow.jpg", "picture"));
  ASSERT_TRUE(WriteFileBytes(Folder + "Bow Thumb.jpg", "thumb"));
  QJsonObject Root = QJsonDocument::fromJson(ReadFileBytes(QText(B->GetFileName()))).object();
  QJsonArray Entries = Root["entries"].toArray();
  QJsonObject Entry = Entries[0].toObject();
  Entry["links"] = QJsonArray{QJsonObject{{"kind", 0}, {"target", "Bow.txt"}, {"description", ""}},
                              QJsonObject{{"kind", 0}, {"target", "Bow.jpg"}, {"description", ""}}};
  Entries[0] = Entry;
  Root["entries"] = Entries;
  ASSERT_TRUE(WriteFileBytes(QText(B->GetFileName()), QJsonDocument(Root).toJson()));
  TKvPtr<INavLogbook> L(NavLogbookLoadFromFile(B->GetFileName()->View(), 0, FakePicture, Err));
  ASSERT_TRUE(L) << Why(Err);
  // The thumbnail stays while Bow.jpg is still attached, and goes with the second removal.
  L->GetEntry(0)->DeleteLink(0);
  L->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  EXPECT_FALSE(QFileInfo::exists(Folder + "Bow.txt"));
  EXPECT_TRUE(QFileInfo::exists(Folder + "Bow Thumb.jpg"));
  L->GetEntry(0)->DeleteLink(0);
  L->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  EXPECT_FALSE(QFileInfo::exists(Folder + "Bow.jpg"));
  EXPECT_FALSE(QFileInfo::exists(Folder + "Bow Thumb.jpg"));
}

TEST_F(TNavLogbookTest, ChangingAnAttachmentReplacesItsFileAtSave) {
  TKvPtr<INavLogbook> B = NewLogbook();
  const QString Folder = QText(B->GetFolder());
  INavLogbookEntry* E = B->AddEntry("Changes", "", NavLogbookKindManual, nullptr, false, false);
  const QString Chart = FDir.filePath("chart.pdf");
  const QString Plan = FDir.filePath("plan.txt");
  ASSERT_TRUE(WriteFileBytes(Chart, "chart"));
  ASSERT_TRUE(WriteFileBytes(Plan, "plan"));
  IKvError* Err = nullptr;
  E->AddFile(Chart.toStdString(), "Chart", Err);
  E->AddFile(Plan.toStdString(), "Plan", Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);

  E->SetFile(0, "chart.pdf", "Passage chart", Err);  // its own name: the description only
  E->SetFile(1, Chart.toStdString(), "Chart again", Err);  // another file: copied in its place
  ASSERT_EQ(Err, nullptr) << Why(Err);
  int32_t Kind = -1;
  KvString Target, Description;
  ASSERT_TRUE(E->GetLink(0, Kind, &Target, &Description));
  EXPECT_EQ(Text(&Target), "chart.pdf");
  EXPECT_EQ(Text(&Description), "Passage chart");
  ASSERT_TRUE(E->GetLink(1, Kind, &Target, &Description));
  // The copy of the chart in place of the plan takes "chart (2).pdf", as chart.pdf is taken.
  EXPECT_EQ(Text(&Target), "chart (2).pdf");
  // SetLink turns the file attachment into a web link, so chart.pdf is no longer named and leaves
  // at save.
  E->SetLink(0, "https://example.org/chart", "Online chart", Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  ASSERT_TRUE(E->GetLink(0, Kind, &Target, nullptr));
  EXPECT_EQ(Kind, NavLogbookLinkWeb);

  // An index past the last attachment fails with an error naming it; Err is reset so the next
  // check sees only its own error.
  E->SetFile(5, Chart.toStdString(), "", Err);
  EXPECT_NE(Why(Err).find("Attachment 5"), std::string::npos) << Why(Err);
  Err = nullptr;
  // A missing source fails with "does not exist".
  E->SetFile(1, FDir.filePath("gone.pdf").toStdString(), "", Err);
  EXPECT_NE(Why(Err).find("does not exist"), std::string::npos) << Why(Err);
  ASSERT_TRUE(E->GetLink(1, Kind, &Target, nullptr));
  EXPECT_EQ(Text(&Target), "chart (2).pdf");  // a failed change keeps the attachment

  Err = nullptr;
  // The replaced plan copy is still there: replaced and unlinked files leave only at save.
  EXPECT_TRUE(QFileInfo::exists(Folder + "plan.txt"));
  B->Save(Err);
  ASSERT_EQ(Err, nullptr) << Why(Err);
  EXPECT_FALSE(QFileInfo::exists(Folder + "chart.pdf"));
  EXPECT_FALSE(QFileInfo::exists(Folder + "plan.txt"));
  // The copy in the folder holds the chart's bytes.
  EXPECT_EQ(ReadFileBytes(Folder + "chart (2).pdf"), "chart");
}

TEST_F(TNavLogbookTest, APictureRoutineThatFailsLeavesTheFileAttachedAndSaysSo) {
  IKvError* Err = nullptr;
  TKvPtr<INavLogbook> B(NavLogbookCreate(FDir.path().toStdString(), T0, 0, ThrowingPicture, Err));
  ASSERT_TRUE(B) << Why(Err);
  INavLogbookEntry* E = B->AddEntry("Photo", "", NavLogbookKindManual, nullptr, false, false);
  const QString Photo = FDir.filePath("deck.png");
  ASSERT_TRUE(WriteFileBytes(Photo, "x"));
  // The routine's exception becomes an error carrying its message, yet the file is copied and
  // attached.
  E->AddFile(Photo.toStdString(), "", Err);
  EXPECT_NE(Why(Err).find("picture broken"), std::string::npos) << Why(Err);
  EXPECT_EQ(E->GetLinkCount(), 1);
  EXPECT_TRUE(QFileInfo::exists(QText(B->GetFolder()) + "deck.png"));
}

}  // namespace
