/*
 * Tests the water almanac code: entry files (lists of picture paths), almanac files made of a
 * header and groups of entries, the scan of installed almanacs, almanac links, and picture
 * reading. Test files are created under the almanacs folder of the test home, either from byte
 * arrays or through the TTestAlmanac fixtures, and are then loaded through TWAEntryFile,
 * TWaterAlmanac or TInstalledWaterAlmanacs. Damaged input must fail with a specific exception
 * message. Counts are checked against the size of the file, so corrupt counts are refused with a
 * message. Picture names are resolved against the almanac's own folder, and a missing picture or
 * one outside that folder clears the almanac's Valid flag.
 */
#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <core/KvStreams.h>
#include <core/KvWaterAlmanacs.h>
#include <kvlib/base/KvError.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/AlmanacFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <string>

namespace {

// The registry root under which Install and the legacy entry are written. The scan finds the
// almanacs registered there.
constexpr int MachineRoot = 2;

class TWaterAlmanacTest : public TKvLibTest {
 protected:
  // Keeps every file of a test under one almanacs folder of the test home.
  QString Path(const QString& Name) const { return FHome + QStringLiteral("/almanacs/") + Name; }

  // Registers FileName as installed almanac Name.
  static void Install(const QString& Name, const QString& FileName) {
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), MachineRoot, QString::fromLatin1(WaterAlmanacsKey) + QLatin1Char('\\') + Name,
                      QStringLiteral("FileName"), FileName, Error);
    // A fatal assertion inside a helper only returns from the helper, so callers wrap Install in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_EQ(Error, nullptr) << Why(Error);
  }

  // Gives the titles in the order the scan produced, so tests check both which almanacs are listed
  // and their sequence.
  static QStringList Titles(const TInstalledWaterAlmanacs& Installed) {
    QStringList Result;
    for (int32_t I = 0; I < Installed.GetCount(); ++I) Result << Installed.GetItem(I)->Title;
    return Result;
  }
};

// The reader's error for Bytes as an almanac file ("" when it loads).
std::string AlmanacError(const QByteArray& Bytes) {
  TMemoryStream Stream(Bytes);
  TWaterAlmanac Almanac;
  // Only Exception is caught. A stream that loads gives an empty string, which the damaged-almanac
  // test uses for its good case.
  try {
    Almanac.LoadFromStream(Stream);
  } catch (const Exception& E) {
    return E.Message().toStdString();
  }
  return {};
}

TEST_F(TWaterAlmanacTest, EntryFileIsWrittenByteExactAndReadsBack) {
  TWAEntryFile File;
  File.Lines = {QStringLiteral("/a/b.png"), QString()};
  const QString Name = Path(QStringLiteral("Entries_0000.wal"));
  // SaveToFile is given a folder that already exists, created here beforehand.
  QDir().mkpath(QFileInfo(Name).absolutePath());
  File.SaveToFile(Name);
  const QByteArray Expected = QByteArrayLiteral("VaduWaterAlmanacEntryFile") +
                              QByteArray::fromHex(
                                  "00000001"
                                  "02000000"
                                  "08000000") +
                              "/a/b.png" + QByteArray::fromHex("00000000");
  // The written file, the fixture's byte builder and the expected layout must agree byte for byte.
  // The empty second line is stored too.
  EXPECT_EQ(ReadFileBytes(Name), Expected);
  EXPECT_EQ(TestEntryFileBytes(File.Lines), Expected);
  // Reading the file back restores both lines, including the empty one.
  EXPECT_EQ(TWAEntryFile::CreateFromFile(Name)->Lines, File.Lines);
  // A missing file gives an entry file with no lines rather than an exception.
  EXPECT_EQ(TWAEntryFile::CreateFromFile(Path(QStringLiteral("missing.wal")))->GetLineCount(), 0);
}

TEST_F(TWaterAlmanacTest, BadEntryFilesAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    const char* Error;
  };
  const QByteArray Good = TestEntryFileBytes({QStringLiteral("x")});
  QByteArray Version = Good;
  // The magic text is 25 characters long, so byte 25 is the first version byte and Good.mid(25) is
  // everything after the magic.
  Version[25] = 1;  // build number: 1.0.0.1
  const Case Cases[] = {
      {"other magic", QByteArrayLiteral("VaduWaterAlmanacEntryFilX") + Good.mid(25), "Not a valid Water Almanac Entry"},
      {"newer version", Version, "Unsupported Water Almanac Entry file version (1.0.0.1)"},
      {"huge count", TestEntryFileBytes({}, 0x7FFFFFFF), "LineCount 2147483647 exceeds the size of the file"},
      {"negative count", TestEntryFileBytes({}, -1) + QByteArray(8, '\0'), "LineCount -1 exceeds"},
      {"count beyond lines", TestEntryFileBytes({QStringLiteral("x")}, 3), "LineCount 3 exceeds"},
      {"cut in a line", Good.left(Good.size() - 1), "StreamReadStr: Length of string exceeds"},
      {"far too large", TestEntryFileBytes({QString(2 << 20, QLatin1Char('x'))}), "File too large"},
  };
  // Every case overwrites the same bad.wal, and the message is searched for a fragment, so added
  // detail in the message does not break the test.
  for (const Case& C : Cases) {
    const QString Name = Path(QStringLiteral("bad.wal"));
    ASSERT_TRUE(WriteFileBytes(Name, C.Bytes));
    std::string Message;
    try {
      TWAEntryFile::CreateFromFile(Name);
    } catch (const Exception& E) {
      Message = E.Message().toStdString();
    }
    EXPECT_NE(Message.find(C.Error), std::string::npos) << C.Name << ": " << Message;
  }
}

TEST_F(TWaterAlmanacTest, AlmanacBytesAreReadAsLaidOut) {
  TTestAlmanac A;
  A.Title = QStringLiteral("T");
  TTestHarbour H;
  H.Latitude = 1.0;
  H.Longitude = 0.0;
  H.Pictures = {QStringLiteral("p.png")};
  H.Names = {QStringLiteral("A")};
  A.Harbours = {H};
  // Scrambled: byte i exclusive-or (key + i); "A" with 0x5B, "p.png" and "Text 3" with 0xA7.
  const QByteArray Expected = QByteArrayLiteral("VaduWaterAlmanac") +
                              QByteArray::fromHex(
                                  "00000101"
                                  "01000000"
                                  "01000000"
                                  "54"
                                  "0000000000000080ff3f"
                                  "00000000000000000000"
                                  "01000000"
                                  "01000000"
                                  "1d"
                                  "05000000"
                                  "d887dac5cb") +
                              TestAlmanacBytes(A).right(4 + 6 + 4 + 6);
  ASSERT_EQ(TestAlmanacBytes(A), Expected);

  const QString File = Path(QStringLiteral("one/One.almanac"));
  WriteTestAlmanac(File, A);
  TWaterAlmanac Almanac;
  // Picture names are resolved against the almanac's own folder, so p.png becomes one/p.png under
  // the almanacs path.
  Almanac.LoadFromFile(File);
  EXPECT_EQ(Almanac.Version, WaterAlmanacVersion11);
  EXPECT_EQ(Almanac.Title, QStringLiteral("T"));
  ASSERT_EQ(Almanac.GetGroupCount(), 1);
  const TWAEntryList* G = Almanac.GetGroup(0);
  EXPECT_EQ(G->Position[0], 1.0);
  EXPECT_EQ(G->Position[1], 0.0);
  ASSERT_EQ(G->GetEntryCount(), 1);
  EXPECT_EQ(G->GetEntry(0)->Name, QStringLiteral("A"));
  EXPECT_EQ(G->GetEntry(0)->EntryFileName, Path(QStringLiteral("one/p.png")));
  EXPECT_EQ(G->GetEntry(0)->Text3, QStringLiteral("Text 3"));
  EXPECT_EQ(G->GetEntry(0)->Text4, QStringLiteral("Text 4"));
  // Valid holds because WriteTestAlmanac also writes the pictures, unless its last argument is
  // false as for Broken below.
  EXPECT_TRUE(Almanac.Valid);
  // CreateFromEntryList turns one group's resolved picture paths into the lines of an entry file.
  EXPECT_EQ(TWAEntryFile::CreateFromEntryList(*G)->Lines, QStringList{Path(QStringLiteral("one/p.png"))});
}

TEST_F(TWaterAlmanacTest, TitlesOfBothVersions) {
  struct Case {
    uint32_t Version;
    const char* Stored;
    const char* Title;
  };
  const Case Cases[] = {
      {WaterAlmanacVersion10, "anything", WaterAlmanacFirstTitle},
      {WaterAlmanacVersion11, "Vadu Almanak Zuid Holland", "Vadu Almanak Zuid-Holland (Editie 2004/2005)"},
      {WaterAlmanacVersion11, "Vadu Almanak Noord-Holland", WaterAlmanacFirstTitle},
      {WaterAlmanacVersion11, "Vadu Almanak Zeeland", "Vadu Almanak Zeeland (Editie 2004/2005)"},
      {WaterAlmanacVersion11, "vadu almanak zeeland", "vadu almanak zeeland"},
      {WaterAlmanacVersion11, "Friesland 2009", "Friesland 2009"},
  };
  // Version 1.0 always gets WaterAlmanacFirstTitle, whatever title is stored. Under 1.1 a few
  // stored titles are replaced by fixed full titles, others pass through unchanged, and the
  // lower-case Zeeland case shows the match is case-sensitive.
  for (const Case& C : Cases) {
    TTestAlmanac A = MakeTestAlmanac(QString::fromUtf8(C.Stored), 2, 1);
    A.Version = C.Version;
    TMemoryStream Stream(TestAlmanacBytes(A));
    TWaterAlmanac Almanac;
    Almanac.LoadFromStream(Stream);
    EXPECT_EQ(Almanac.Title, QString::fromUtf8(C.Title)) << C.Stored;
    EXPECT_EQ(Almanac.GetGroupCount(), 2) << C.Stored;
  }
}

TEST_F(TWaterAlmanacTest, BadAlmanacsAreRefusedBeforeAnythingIsAllocated) {
  const TTestAlmanac A = MakeTestAlmanac(QStringLiteral("A"), 2, 2);
  const QByteArray Good = TestAlmanacBytes(A);
  TTestAlmanac Off = A;
  Off.Harbours[1].Latitude = 91;
  QByteArray Version = Good;
  // The magic is 16 characters, so byte 16 starts the version. Changing it gives a version newer
  // than the reader supports.
  Version[16] = 1;
  // The first group's entry count lies after the header (16 + 4 + 4 + 4 + 1 title byte) and the
  // position (20).
  QByteArray HugeEntries = Good;
  HugeEntries.replace(49, 4, QByteArray::fromHex("ffffff7f"));
  struct Case {
    const char* Name;
    QByteArray Bytes;
    const char* Error;
  };
  const Case Cases[] = {
      {"good", Good, ""},
      {"other magic", QByteArrayLiteral("VaduWaterAlmanaX") + Good.mid(16), "Not a valid Water Almanac file"},
      {"newer version", Version, "Unsupported Water Almanac version (1.1.0.1)"},
      {"huge group count", TestAlmanacBytes(A, 0x7FFFFFFF), "GroupCount 2147483647 exceeds the size of the file"},
      {"huge entry count", HugeEntries, "EntryCount 2147483647 exceeds the size of the file"},
      {"cut short", Good.left(Good.size() - 3), "StreamReadStr: Length of string exceeds"},
      {"cut in the header", Good.left(22), "Read beyond end of stream"},
      {"position off the globe", TestAlmanacBytes(Off), "Position 91, 4.01 of group 1 is not on the globe"},
  };
  for (const Case& C : Cases) {
    const std::string Message = AlmanacError(C.Bytes);
    // An empty expected error marks the case that must load without any exception.
    if (*C.Error == 0)
      EXPECT_EQ(Message, "") << C.Name;
    else
      EXPECT_NE(Message.find(C.Error), std::string::npos) << C.Name << ": " << Message;
  }
}

TEST_F(TWaterAlmanacTest, PicturesMissingOrOutsideTheFolderMakeTheAlmanacInvalid) {
  WriteTestPicture(Path(QStringLiteral("outside.png")), 10, 10, 0xFFFF0000, {});
  // Outside: the stored name leads out of the almanac's folder, so it is not even looked up.
  struct Case {
    const char* Name;
    const char* Picture;
    bool Valid;
    bool Outside;
  };
  const Case Cases[] = {
      {"inside", "pics/h0_0.png", true, false},   {"backslashes", "pics\\h0_0.png", true, false},
      {"missing", "pics/none.png", false, false}, {"leads out", "../outside.png", false, true},
      {"absolute", "/etc/hostname", false, true}, {"a folder", "pics", false, false},
  };
  const QString File = Path(QStringLiteral("a/A.almanac"));
  // A first almanac is written so that its picture files exist on disk. Each case then overwrites
  // only the almanac bytes and keeps those pictures.
  WriteTestAlmanac(File, MakeTestAlmanac(QStringLiteral("A"), 1, 1, QStringLiteral("pics")));
  for (const Case& C : Cases) {
    TTestAlmanac A = MakeTestAlmanac(QStringLiteral("A"), 2, 1, QStringLiteral("pics"));
    A.Harbours[0].Pictures = {QStringLiteral("pics/h0_0.png")};
    A.Harbours[1].Pictures = {QString::fromUtf8(C.Picture)};
    ASSERT_TRUE(WriteFileBytes(File, TestAlmanacBytes(A)));
    TWaterAlmanac Almanac;
    Almanac.LoadFromFile(File);
    EXPECT_EQ(Almanac.Valid, C.Valid) << C.Name;
    // Backslashes are accepted as separators. A folder name or a missing file keeps its resolved
    // name but makes the almanac invalid, while a name leading out of the folder is left empty.
    EXPECT_EQ(Almanac.GetGroup(1)->GetEntry(0)->EntryFileName.isEmpty(), C.Outside) << C.Name;
  }
}

TEST_F(TWaterAlmanacTest, ScanListsValidAlmanacsAndTheLegacyOneOnlyUnderANewTitle) {
  WriteTestAlmanac(Path(QStringLiteral("n/North.almanac")), MakeTestAlmanac(QStringLiteral("North"), 2, 1));
  WriteTestAlmanac(Path(QStringLiteral("s/South.almanac")), MakeTestAlmanac(QStringLiteral("South"), 2, 1));
  // Its pictures are never written.
  WriteTestAlmanac(Path(QStringLiteral("b/Broken.almanac")), MakeTestAlmanac(QStringLiteral("Broken"), 2, 1), false);
  ASSERT_TRUE(WriteFileBytes(Path(QStringLiteral("g/Garbage.almanac")), QByteArray(100, 'x')));
  ASSERT_NO_FATAL_FAILURE(Install(QStringLiteral("North"), Path(QStringLiteral("n/North.almanac"))));
  ASSERT_NO_FATAL_FAILURE(
      Install(QStringLiteral("Broken"), QStringLiteral("  ") + Path(QStringLiteral("b/Broken.almanac"))));
  ASSERT_NO_FATAL_FAILURE(Install(QStringLiteral("Gone"), Path(QStringLiteral("nothing.almanac"))));
  ASSERT_NO_FATAL_FAILURE(Install(QStringLiteral("Garbage"), Path(QStringLiteral("g/Garbage.almanac"))));
  ASSERT_NO_FATAL_FAILURE(Install(QStringLiteral("South"), Path(QStringLiteral("s/South.almanac")) + QLatin1Char(' ')));
  // Gone has no file, Garbage fails on its magic and Broken is invalid, so only North and South
  // remain. South's registered name ends in a blank and still finds its file.
  EXPECT_EQ(Titles(TInstalledWaterAlmanacs()), (QStringList{QStringLiteral("North"), QStringLiteral("South")}));

  // The legacy almanac: skipped under a title already listed (any case), listed under a new one.
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), MachineRoot, QString::fromLatin1(WaterAlmanacLegacyKey), QStringLiteral("RootDir"),
                    Path(QStringLiteral("legacy")), Error);
  ASSERT_EQ(Error, nullptr);
  const QString Legacy = Path(QStringLiteral("legacy/")) + QLatin1String(WaterAlmanacLegacyFile);
  WriteTestAlmanac(Legacy, MakeTestAlmanac(QStringLiteral("NORTH"), 1, 1));
  // The legacy title NORTH equals North when case is ignored, so it is skipped.
  EXPECT_EQ(Titles(TInstalledWaterAlmanacs()), (QStringList{QStringLiteral("North"), QStringLiteral("South")}));
  WriteTestAlmanac(Legacy, MakeTestAlmanac(QStringLiteral("Old"), 1, 1));
  // Under a title not yet listed, the legacy almanac is added after the registered ones.
  const TInstalledWaterAlmanacs Installed;
  EXPECT_EQ(Titles(Installed), (QStringList{QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("Old")}));
  // FindByTitle ignores case and returns the same item pointer that GetItem gives, or nullptr if
  // no title matches.
  EXPECT_EQ(Installed.FindByTitle(QStringLiteral("south")), Installed.GetItem(1));
  EXPECT_EQ(Installed.FindByTitle(QStringLiteral("East")), nullptr);
  // Indexes outside 0..GetCount()-1 return nullptr instead of failing.
  EXPECT_EQ(Installed.GetItem(3), nullptr);
  EXPECT_EQ(Installed.GetItem(-1), nullptr);
}

TEST_F(TWaterAlmanacTest, AlmanacLinksKeepThePathsCase) {
  struct Case {
    const char* Link;
    bool Result;
    const char* FileName;
  };
  const Case Cases[] = {
      {"file:///Home/Sea/Entries_0000.wal", true, "/Home/Sea/Entries_0000.wal"},
      {"FILE:///Home/Sea/Entries_0000.WAL", true, "/Home/Sea/Entries_0000.WAL"},
      {"file:///Home/Sea/Entries_0000.txt", false, ""},
      {"http://example.org/Entries_0000.wal", false, ""},
      {"/Home/Sea/Entries_0000.wal", false, ""},
      {"", false, ""},
  };
  // The file scheme and the .wal extension may be in any case, but the path keeps its case. Every
  // failed parse clears FileName instead of leaving the old text.
  for (const Case& C : Cases) {
    QString FileName = QStringLiteral("left over");
    EXPECT_EQ(ParseAlmanacLink(QString::fromUtf8(C.Link), FileName), C.Result) << C.Link;
    EXPECT_EQ(FileName, QString::fromUtf8(C.FileName)) << C.Link;
  }
}

TEST_F(TWaterAlmanacTest, PicturesAreReadFromRegularFilesOnly) {
  WriteTestPicture(Path(QStringLiteral("p.png")), 30, 20, 0xFF00FF00, {});
  // The bitmap starts at 0 by 0, and the reader sizes it from the picture, here 30 by 20.
  TKvPtr<IBmp32> Bmp(Bmp32Create(0, 0, 0));
  IKvError* Error = nullptr;
  ReadAlmanacImage(Path(QStringLiteral("p.png")), *Bmp, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  EXPECT_EQ(Bmp->GetWidth(), 30);
  EXPECT_EQ(Bmp->GetHeight(), 20);
  // A missing file, the almanacs folder itself and a device such as /dev/zero all report through
  // Error. Only regular files are read.
  for (const QString& Bad : {Path(QStringLiteral("none.png")), Path(QString()), QStringLiteral("/dev/zero")}) {
    ReadAlmanacImage(Bad, *Bmp, Error);
    EXPECT_NE(Error, nullptr) << qPrintable(Bad);
  }
  EXPECT_TRUE(IsFileInsideFolder(Path(QStringLiteral("p.png")), Path(QString())));
  EXPECT_FALSE(IsFileInsideFolder(Path(QStringLiteral("p.png")), Path(QStringLiteral("sub"))));
  // The '..' is resolved first, so the file is almanacs/p.png, which lies outside almanacs/a.
  EXPECT_FALSE(IsFileInsideFolder(Path(QStringLiteral("../almanacs/p.png")), Path(QStringLiteral("a"))));
}

}  // namespace
