/*
 * Tests UnpackFiles, which extracts a packed-HTML container into a target folder. One test checks
 * a real fixture byte for byte. The others build containers in memory and check that bad names,
 * counts, sizes, versions and signatures are refused with an error before any file is written.
 * Each test gets a fresh temporary folder with "target" and "outside" subfolders, and the
 * container sits beside them. FilesWritten lists every file extraction could have left, so an
 * empty result proves that nothing landed in target, in outside or in the test folder itself.
 */
#include "CoreTestSupport.h"
#include "support/TestSupport.h"

#include <core/KvPackedHTML.h>
#include <core/KvStreams.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One member for Container. Size lets a test write a directory size that disagrees with Data,
// which is how the damaged containers are built.
struct TMember {
  QByteArray Name;
  QByteArray Data;
  std::optional<int64_t> Size;  // the size written into the directory; none: Data's length
};

// A container as another program would write it; without Count the number of members is written.
QByteArray Container(const std::vector<TMember>& Members, std::optional<int32_t> Count = {}) {
  TMemoryStream S;
  S.Write("PckdHTML", 8);
  StreamWriteVersion(S, 0x01000000);
  // Passing Count writes a count that disagrees with the directory, for example 100000000 or -2,
  // while the directory still holds one entry per member.
  StreamWriteLongint(S, Count.value_or(static_cast<int32_t>(Members.size())));
  for (const TMember& M : Members) {
    // Each directory entry is a zero int64, then the size, then the length-prefixed name.
    StreamWriteInt64(S, 0);
    StreamWriteInt64(S, M.Size.value_or(M.Data.size()));
    StreamWriteStr(S, M.Name);
  }
  // The data of all members follows the whole directory in member order, so a member's offset is
  // the sum of the sizes before it.
  for (const TMember& M : Members) S.Write(M.Data.constData(), M.Data.size());
  return S.Data();
}

class TPackedHTMLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // "outside" is the folder the refused names aim at. Its files count in FilesWritten, so a name
    // that escapes the target is caught even if the error is never raised.
    ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("target")));
    ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("outside")));
  }
  QString Path(const QString& Name) const { return QDir(FDir.path()).filePath(Name); }
  QString Target() const { return Path(QStringLiteral("target")); }
  // Every call overwrites the same page.pckd, so the looped tests rewrite it for each case. EXPECT
  // is used because ASSERT cannot return from a function that yields a value.
  QString Write(const QByteArray& Data) const {
    const QString File = Path(QStringLiteral("page.pckd"));
    EXPECT_TRUE(WriteFileBytes(File, Data));
    return File;
  }
  // Every file below the test folder but the container itself.
  QStringList FilesWritten() const {
    QStringList Files;
    // The empty entry stands for the test folder itself, where a name climbing one level out of
    // target would land.
    for (const QString& Sub : {QStringLiteral("target"), QStringLiteral("outside"), QString()})
      for (const QString& F : QDir(Path(Sub)).entryList(QDir::Files | QDir::Hidden))
        if (F != QLatin1String("page.pckd")) Files << Sub + QLatin1Char('/') + F;
    return Files;
  }
  QTemporaryDir FDir;
};

// The name list is compared exactly, so an extra or missing file fails as well as a differing
// byte.
TEST_F(TPackedHTMLTest, FixtureUnpacksByteForByte) {
  UnpackFiles(TestDataPath(QStringLiteral("packedhtml/Harbour.pckd")), Target());
  const QStringList Names = {QStringLiteral("Harbour.html"), QStringLiteral("empty.css"), QStringLiteral("harbour.png"),
                             QStringLiteral("notes.txt")};
  QStringList Written = QDir(Target()).entryList(QDir::Files);
  // Sorting makes the comparison independent of listing order. Names is already sorted with
  // uppercase first: "Harbour.html" comes before "empty.css" because 'H' sorts below 'e'.
  Written.sort();
  EXPECT_EQ(Written, Names);
  for (const QString& N : Names) {
    SCOPED_TRACE(N.toStdString());
    EXPECT_EQ(ReadFileBytes(QDir(Target()).filePath(N)),
              ReadFileBytes(TestDataPath(QStringLiteral("packedhtml/members/") + N)));
  }
  // A zero-length member must still produce an empty file rather than being skipped.
  EXPECT_EQ(ReadFileBytes(QDir(Target()).filePath(QStringLiteral("empty.css"))), QByteArray());
}

// A count of zero is a valid container and yields no files.
TEST_F(TPackedHTMLTest, NoFilesWritesNothing) {
  UnpackFiles(Write(Container({})), Target());
  EXPECT_TRUE(FilesWritten().isEmpty());
}

// The offsets are a.css 0 bytes at 0, b.html 8 bytes at 0 and c.js 0 bytes at 8. A reader that
// mishandled zero sizes would shift b.html.
TEST_F(TPackedHTMLTest, EmptyMemberKeepsTheFollowingOnes) {
  UnpackFiles(Write(Container({{"a.css", ""}, {"b.html", "<p>b</p>"}, {"c.js", ""}})), Target());
  EXPECT_EQ(ReadFileBytes(QDir(Target()).filePath(QStringLiteral("a.css"))), QByteArray());
  EXPECT_EQ(ReadFileBytes(QDir(Target()).filePath(QStringLiteral("b.html"))), QByteArray("<p>b</p>"));
  EXPECT_EQ(ReadFileBytes(QDir(Target()).filePath(QStringLiteral("c.js"))), QByteArray());
}

// A backslash acts as a folder separator, but only into a folder that already exists.
TEST_F(TPackedHTMLTest, BackslashesNameExistingSubFolders) {
  ASSERT_TRUE(QDir(Target()).mkpath(QStringLiteral("img")));
  UnpackFiles(Write(Container({{"img\\logo.png", "PNG"}})), Target());
  EXPECT_EQ(ReadFileBytes(QDir(Target()).filePath(QStringLiteral("img/logo.png"))), QByteArray("PNG"));
}

// Extraction does not create missing subfolders. It fails to create the file and leaves nothing
// behind.
TEST_F(TPackedHTMLTest, MissingSubFolderCannotBeCreated) {
  const QString File = Write(Container({{"img/logo.png", "PNG"}}));
  EXPECT_TRUE(ErrorOf([&] { UnpackFiles(File, Target()); }).startsWith(QStringLiteral("Cannot create file ")));
  EXPECT_TRUE(FilesWritten().isEmpty());
}

TEST_F(TPackedHTMLTest, NamesLeavingTheFolderAreRefusedBeforeAnythingIsWritten) {
  // target/link points at outside, so "link/evil.html" stays inside the target as text but
  // resolves outside it.
  ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), QDir(Target()).filePath(QStringLiteral("link"))));
  const struct {
    const char* Row;
    QByteArray Name;
  } Cases[] = {
      {"parent", "../outside/evil.html"},
      {"parent backslash", "..\\outside\\evil.html"},
      {"parent in the middle", "x/../../outside/evil.html"},
      {"absolute", QDir(Path(QStringLiteral("outside"))).filePath(QStringLiteral("evil.html")).toUtf8()},
      {"drive", "C:\\evil.html"},
      {"drive relative", "C:evil.html"},
      {"dot", "./evil.html"},
      {"empty part", "a//evil.html"},
      {"empty", ""},
      {"control character", QByteArray("evil\n.html")},
      {"link out of the folder", "link/evil.html"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    // A good file first: a damaged directory must stop the whole container.
    const QString File = Write(Container({{"good.html", "<p>good</p>"}, {C.Name, "evil"}}));
    const QString Error = ErrorOf([&] { UnpackFiles(File, Target()); });
    EXPECT_TRUE(Error.contains(QStringLiteral("lies outside the target folder"))) << Error.toStdString();
    // good.html comes before the bad name. An empty listing therefore proves that every name is
    // checked before the first file is written.
    EXPECT_TRUE(FilesWritten().isEmpty()) << FilesWritten().join(QLatin1Char(' ')).toStdString();
  }
}

// The two sizes cases work like this. 1 << 30 is 1073741824 bytes against two bytes of data. In
// the last case each size of 2 fits the two data bytes "ab" alone, but together they need 4.
TEST_F(TPackedHTMLTest, CountsAndSizesBeyondTheFileAreRefused) {
  const struct {
    const char* Row;
    QByteArray Data;
    const char* Error;
  } Cases[] = {
      {"huge count", Container({{"a.html", "a"}}, 100000000), "files cannot be listed in it"},
      {"negative count", Container({}, -2), "files cannot be listed in it"},
      {"size beyond the data", Container({{"a.html", "a"}, {"b.html", "b", 1 << 30}}), "is larger than the data"},
      {"negative size", Container({{"a.html", "a", -5}}), "is larger than the data"},
      {"sizes adding up beyond the data", Container({{"a.html", "ab", 2}, {"b.html", "", 2}}), "is larger than the data"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    const QString File = Write(C.Data);
    const QString Error = ErrorOf([&] { UnpackFiles(File, Target()); });
    EXPECT_TRUE(Error.contains(QLatin1String(C.Error))) << Error.toStdString();
    EXPECT_TRUE(FilesWritten().isEmpty());
  }
}

TEST_F(TPackedHTMLTest, ForeignFilesKeepTheirMessages) {
  // Byte 8 is the first after the 8-byte signature, the low byte of the little-endian version
  // 0x01000000. The messages are compared whole, exactly as they stand.
  QByteArray Version = Container({});
  Version[8] = 1;  // 1.0.0.1
  QByteArray Signature = Container({});
  Signature[0] = 'p';
  QString File = Write(Version);
  EXPECT_EQ(ErrorOf([&] { UnpackFiles(File, Target()); }), QStringLiteral("UnpackFiles: ") + File + QStringLiteral(" invalid version."));
  File = Write(Signature);
  EXPECT_EQ(ErrorOf([&] { UnpackFiles(File, Target()); }),
            QStringLiteral("UnpackFiles: ") + File + QStringLiteral(" is not valid a Packed HTML file."));
}

}  // namespace
