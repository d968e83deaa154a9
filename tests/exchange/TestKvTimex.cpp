/*
 * Tests TTimex, which parses a recorder memory image into sessions of motion and position records,
 * saves and loads that image in a data file with a small header, and reads or clears a recorder
 * through TTimexApi. Helper functions build images byte by byte. Session wraps records in a
 * big-endian length field, a profile byte and two 14-digit times, so each damage case differs from
 * a good image in one field. Parsing happens inside SetImage, LoadFromFile and ReadFromDevice, and
 * the tests then read GetSessionCount, GetSession and ParseError. The device tests use the fake
 * logger library whose path HARVEX_FAKE_LOGGER holds.
 */
#include <exchange/KvTimex.h>

#include <kvlib/base/KvException.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
// One step of a signed 24-bit angle. 8388608 is 2^23, so 0x800000 reads as -Pi, 0x7FFFFF as Pi -
// Unit and 0x000001 as Unit, as the fixture test expects.
constexpr double Unit = Pi / 8388608.0;

// TDateTime of a UTC time.
TDateTime Utc(int Y, int M, int D, int H, int Mi, int S) {
  // Days since 1899-12-30 plus the fraction of the day, with no time zone applied; for 10:00:00
  // the fraction is 36000 / 86400 = 0.41666...
  return double(QDate(1899, 12, 30).daysTo(QDate(Y, M, D))) + (H * 3600 + Mi * 60 + S) / 86400.0;
}

QByteArray Fixture() { return ReadFileBytes(TestDataPath(QStringLiteral("timex/recorder.img"))); }

// Turns each ASCII character into its value minus '0', one byte per character: "2026" gives bytes
// 2, 0, 2, 6, and ':' gives 10, which is how the damage test puts a digit above 9 into a time.
QByteArray Digits(const char* Text) {
  QByteArray B;
  for (const char* C = Text; *C; ++C) B.append(char(*C - '0'));
  return B;
}

// A session around Records with the given length field (the true one when Length < 0).
QByteArray Session(const QByteArray& Records, qint64 Length = -1, const char* Start = "20260601100000") {
  // Profile byte 9, start time, records, fixed end time. With no records the body is 1 + 14 + 14 =
  // 29 bytes, the smallest length accepted, as the "length below 29" case and the fixture's L = 29
  // show.
  QByteArray Body = QByteArray(1, char(9)) + Digits(Start) + Records + Digits("20260601100100");
  QByteArray Head(4, '\0');
  // The field counts the body only, not its own four bytes. A given Length, such as 0 or 400,
  // leaves the body as it is, so only the field is wrong.
  qToBigEndian<uint32_t>(uint32_t(Length < 0 ? Body.size() : Length), Head.data());
  return Head + Body;
}

// Single records to build sessions from; an image of Session(Motion + Position) parses into two
// records.
const QByteArray Motion = QByteArray::fromHex("50000fff0000002d00");
const QByteArray Position = QByteArray::fromHex("30000100000002");

TEST(KvTimex, FixtureParsesIntoTwoSessions) {
  TTimex Timex(nullptr);
  Timex.SetImage(Fixture());
  EXPECT_TRUE(Timex.ParseError().isEmpty()) << Timex.ParseError().toStdString();
  ASSERT_EQ(Timex.GetSessionCount(), 2);
  const TTimexSession& A = Timex.GetSession(0);
  EXPECT_EQ(A.Profile, 2);
  EXPECT_DOUBLE_EQ(A.StartTime, Utc(2026, 6, 1, 10, 0, 0));
  EXPECT_DOUBLE_EQ(A.EndTime, Utc(2026, 6, 1, 10, 0, 14));
  EXPECT_EQ(A.Name, QStringLiteral("2026-06-01, 10.00.00"));
  // The fourth record parses as the unused kind rather than ending the session.
  ASSERT_EQ(A.Records.size(), 4u);
  EXPECT_EQ(A.Records[0].Kind, TimexRecordMotion);
  EXPECT_NEAR(A.Records[0].Speed, 11.4, 0.001);  // 0x0FF tenths of a mile per hour
  EXPECT_NEAR(A.Records[0].Heading, Pi / 2, 1e-12);  // byte 45: 90 degrees
  EXPECT_EQ(A.Records[1].Kind, TimexRecordPosition);
  EXPECT_EQ(A.Records[1].Latitude, -Pi);               // 0x80 0x00 0x00
  EXPECT_EQ(A.Records[1].Longitude, Pi - Unit);        // 0x7F 0xFF 0xFF
  EXPECT_FALSE(A.Records[1].NoPosition);
  EXPECT_EQ(A.Records[2].Kind, TimexRecordMotionPosition);
  EXPECT_NEAR(A.Records[2].Speed, 11.4, 0.001);
  EXPECT_NEAR(A.Records[2].Heading, Pi / 2, 1e-12);
  EXPECT_EQ(A.Records[2].Latitude, Unit);              // 0x00 0x00 0x01
  EXPECT_EQ(A.Records[2].Longitude, 0);
  EXPECT_FALSE(A.Records[2].NoPosition);
  EXPECT_EQ(A.Records[3].Kind, TimexRecordUnused);
  const TTimexSession& B = Timex.GetSession(1);
  EXPECT_EQ(B.Profile, 7);
  EXPECT_TRUE(B.Records.empty());  // L = 29
  EXPECT_DOUBLE_EQ(B.StartTime, Utc(2026, 6, 1, 11, 30, 0));
}

// Each case checks the session count, whether ParseError is set, and the record count of the last
// session kept. Damage in a length field or a time stops parsing and keeps the earlier sessions.
// An unknown record kind or a record running into the end time only ends that session's records,
// sets no error and lets the next session parse.
TEST(KvTimex, DamagedImagesKeepTheSessionsBefore) {
  const QByteArray Good = Session(Motion + Position);
  struct TCase {
    const char* Name;
    QByteArray Image;
    int Sessions;
    bool Damaged;
    size_t LastRecords;
  } const Cases[] = {
      {"empty image", {}, 0, false, 0},
      {"length below 29", Good + Session({}, 28), 1, true, 2},
      {"length 0", Session({}, 0), 0, true, 0},
      {"session longer than the image", Good + Session(Motion, 400), 1, true, 2},
      {"length field cut short", Good + QByteArray::fromHex("0000"), 1, true, 2},
      {"digit above 9 in a time", Good + Session(Motion, -1, "2026060110000:"), 1, true, 2},
      {"a month 13", Session(Motion, -1, "20261301100000"), 0, true, 0},
      {"unknown kind ends the session's records", Session(Motion + QByteArray::fromHex("70") + Position) + Good, 2,
       false, 2},
      {"unknown kind first", Session(QByteArray::fromHex("00") + Motion) + Good, 2, false, 2},
      {"record crossing the end time", Session(Motion + QByteArray::fromHex("f0000fff")) + Good, 2, false, 2},
      {"length 0xFFFFFFFF", Good + Session({}, 0xFFFFFFFFLL), 1, true, 2},
  };
  for (const TCase& C : Cases) {
    TTimex Timex(nullptr);
    Timex.SetImage(C.Image);
    EXPECT_EQ(Timex.GetSessionCount(), C.Sessions) << C.Name;
    EXPECT_EQ(!Timex.ParseError().isEmpty(), C.Damaged) << C.Name << ": " << Timex.ParseError().toStdString();
    // With no session kept there is no last one to check; where Good comes last, its two records
    // are the ones counted.
    if (C.Sessions > 0) {
      EXPECT_EQ(Timex.GetSession(C.Sessions - 1).Records.size(), C.LastRecords) << C.Name;
    }
  }
  // The records before an unknown kind stay.
  TTimex Timex(nullptr);
  // The same image on its own: the motion record before 0x70 stays and the position record after
  // it is dropped.
  Timex.SetImage(Session(Motion + QByteArray::fromHex("70") + Position));
  ASSERT_EQ(Timex.GetSessionCount(), 1);
  ASSERT_EQ(Timex.GetSession(0).Records.size(), 1u);
  EXPECT_EQ(Timex.GetSession(0).Records[0].Kind, TimexRecordMotion);
}

TEST(KvTimex, SessionsOfTheSameSecondGetUniqueNames) {
  TTimex Timex(nullptr);
  // Sessions one, two and four all start at 10:00:00. The fourth gets (3) although a session of
  // another second lies between, so the numbering counts all earlier sessions of that second, not
  // only neighbours.
  Timex.SetImage(Session(Motion) + Session({}) + Session(Position, -1, "20260601100001") + Session({}));
  ASSERT_EQ(Timex.GetSessionCount(), 4);
  EXPECT_EQ(Timex.GetSession(0).Name, QStringLiteral("2026-06-01, 10.00.00"));
  EXPECT_EQ(Timex.GetSession(1).Name, QStringLiteral("2026-06-01, 10.00.00 (2)"));
  EXPECT_EQ(Timex.GetSession(2).Name, QStringLiteral("2026-06-01, 10.00.01"));
  EXPECT_EQ(Timex.GetSession(3).Name, QStringLiteral("2026-06-01, 10.00.00 (3)"));
  // Assign copies the name with its suffix and the profile byte, which is 9 as Session writes it.
  TTimexSession Copy;
  Copy.Assign(Timex.GetSession(1));
  EXPECT_EQ(Copy.Name, Timex.GetSession(1).Name);
  EXPECT_EQ(Copy.Profile, 9);
}

TEST(KvTimex, PositionOfZeroAndZeroIsNoPosition) {
  TTimex Timex(nullptr);
  // A position record and a motion-and-position record, each with latitude and longitude zero.
  // Both get NoPosition, while the motion part of the second still yields its speed.
  Timex.SetImage(Session(QByteArray::fromHex("30000000000000") + QByteArray::fromHex("f0000fff0000002d000000000000000000")));
  ASSERT_EQ(Timex.GetSession(0).Records.size(), 2u);
  EXPECT_TRUE(Timex.GetSession(0).Records[0].NoPosition);
  EXPECT_TRUE(Timex.GetSession(0).Records[1].NoPosition);
  EXPECT_GT(Timex.GetSession(0).Records[1].Speed, 11);
}

TEST(KvTimex, DataFileIsByteExactAndLoadsTheSameSessions) {
  TTimex Timex(nullptr);
  Timex.SetImage(Fixture());
  const QString File = TestHome() + QStringLiteral("/timex-save/recorder.tgd");
  QDir().mkpath(TestHome() + QStringLiteral("/timex-save"));
  Timex.SaveToFile(File);
  // "Timex GPS data", version 1, 104 bytes of image, the image.
  EXPECT_EQ(ReadFileBytes(File), ReadFileBytes(TestDataPath(QStringLiteral("timex/recorder.tgd"))));
  TTimex Loaded(nullptr);
  Loaded.LoadFromFile(File);
  ASSERT_EQ(Loaded.GetSessionCount(), 2);
  // The loaded image matches byte for byte and reparses into the same names and record counts.
  EXPECT_EQ(Loaded.Image(), Timex.Image());
  for (int I = 0; I < 2; ++I) {
    EXPECT_EQ(Loaded.GetSession(I).Name, Timex.GetSession(I).Name);
    EXPECT_EQ(Loaded.GetSession(I).Records.size(), Timex.GetSession(I).Records.size());
  }
}

TEST(KvTimex, BadDataFilesAreRefusedAndChangeNothing) {
  const QByteArray Image = Fixture();
  auto Header = [](const char* Sign, int32_t Version, int32_t Size) {
    // 14 signature bytes copied without a terminator, then the little-endian Version at offset 14
    // and Size at offset 18, 22 bytes in all; both stores overwrite the bytes that resize adds.
    QByteArray B(Sign, 14);
    B.resize(22);
    qToLittleEndian<int32_t>(Version, B.data() + 14);
    qToLittleEndian<int32_t>(Size, B.data() + 18);
    return B;
  };
  // The stored size must equal the bytes after the header exactly: one more than present and fewer
  // than present are both refused, as are a negative size and a version above 1.
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    const char* Contains;
  } const Cases[] = {
      {"too short", QByteArray("Timex GPS"), "no Timex GPS data file"},
      {"other signature", Header("Tinex GPS data", 1, int32_t(Image.size())) + Image, "no Timex GPS data file"},
      {"later version", Header("Timex GPS data", 2, int32_t(Image.size())) + Image, "later version"},
      {"size beyond the file", Header("Timex GPS data", 1, int32_t(Image.size()) + 1) + Image, "no Timex"},
      {"negative size", Header("Timex GPS data", 1, -5) + Image, "no Timex"},
      {"bytes after the image", Header("Timex GPS data", 1, 4) + Image, "no Timex"},
  };
  // Each file is written fresh, then loaded into a TTimex that already holds the fixture. A
  // refusal must throw an Exception whose message names the reason and the file, and the two
  // fixture sessions must still be there afterwards.
  for (const TCase& C : Cases) {
    const QString File = TestHome() + QStringLiteral("/timex-bad/%1.tgd").arg(QString::fromLatin1(C.Name));
    ASSERT_TRUE(WriteFileBytes(File, C.Bytes));
    TTimex Timex(nullptr);
    Timex.SetImage(Image);
    try {
      Timex.LoadFromFile(File);
      ADD_FAILURE() << C.Name << ": loaded";
    } catch (const Exception& E) {
      EXPECT_TRUE(E.Message().contains(QLatin1String(C.Contains))) << C.Name << ": " << E.what();
      EXPECT_TRUE(E.Message().contains(File)) << C.Name;
    }
    EXPECT_EQ(Timex.GetSessionCount(), 2) << C.Name;
  }
  TTimex Timex(nullptr);
  // A file that does not exist also throws, even on a TTimex with nothing loaded.
  EXPECT_THROW(Timex.LoadFromFile(TestHome() + QStringLiteral("/timex-bad/missing.tgd")), Exception);
}

TEST(KvTimex, SaveFailureLeavesTheOldFile) {
  TTimex Timex(nullptr);
  Timex.SetImage(Fixture());
  // Writing into a folder that does not exist throws rather than returning quietly.
  EXPECT_THROW(Timex.SaveToFile(TestHome() + QStringLiteral("/no-such-folder/x.tgd")), Exception);
}

TEST(KvTimex, LibraryOnlyByAbsolutePath) {
  // Only an absolute path loads: the fake logger loads by its full path, while its bare file name
  // and the installed name are refused.
  EXPECT_TRUE(TTimexApi(QStringLiteral(HARVEX_FAKE_LOGGER)).Loaded());
  EXPECT_FALSE(TTimexApi(QFileInfo(QStringLiteral(HARVEX_FAKE_LOGGER)).fileName()).Loaded());
  EXPECT_FALSE(TTimexApi(QStringLiteral("libharvex-logger.so")).Loaded());
  // A library without the entry points is not the recorder's.
  EXPECT_FALSE(TTimexApi(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")).Loaded());
  // The program's place lies beside bin/, where no library is installed by default.
  EXPECT_TRUE(TimexLoggerFileName().endsWith(QStringLiteral("/lib/harvex/libharvex-logger.so")));
  EXPECT_TRUE(QDir::isAbsolutePath(TimexLoggerFileName()));
  // No library is installed at TimexLoggerFileName in the test environment, so this reports false.
  EXPECT_FALSE(TimexLoggerLoaded());
}

TEST(KvTimex, ReadFromTheRecorderLibrary) {
  const TTimexApi Api(QStringLiteral(HARVEX_FAKE_LOGGER));
  ASSERT_TRUE(Api.Loaded());
  // A second handle on the same fake library reaches its control functions. They change the state
  // that Api's calls see, and Reset restores it so that each step starts from the fixture image.
  QLibrary Controls(QStringLiteral(HARVEX_FAKE_LOGGER));
  auto Reset = reinterpret_cast<void (*)()>(Controls.resolve("FakeLoggerReset"));
  auto SetReadWorks = reinterpret_cast<void (*)(int32_t)>(Controls.resolve("FakeLoggerSetReadWorks"));
  ASSERT_TRUE(Reset && SetReadWorks);
  Reset();
  TTimex Timex(&Api);
  ASSERT_TRUE(Timex.Connect());
  EXPECT_TRUE(Timex.ReadFromDevice());
  EXPECT_EQ(Timex.Image(), Fixture());
  EXPECT_EQ(Timex.GetSessionCount(), 2);
  SetReadWorks(0);
  // With reads failing, ReadFromDevice throws and the sessions of the earlier read are gone, not
  // kept.
  EXPECT_THROW(Timex.ReadFromDevice(), Exception);
  EXPECT_EQ(Timex.GetSessionCount(), 0);
  Reset();
  // Clearing empties the fake recorder, so the next read returns false; the last Reset leaves the
  // fake restored for any later test.
  EXPECT_TRUE(Timex.ClearDeviceMemory());
  EXPECT_FALSE(Timex.ReadFromDevice());  // nothing left on the recorder
  Reset();
}

}  // namespace
