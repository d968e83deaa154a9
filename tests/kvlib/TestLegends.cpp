/*
 * Checks TLegend's reader against legends that the TestLegendBytes fixture builds in memory: the
 * byte layout itself, pictures, a node tree with texts per language, and the refusal of damaged or
 * foreign input. Every refused load must leave no pictures and no nodes, and this includes reading
 * a legend again after one has loaded. Caption and LegendText follow the current language, so
 * tests that change it restore English through LanguageGuard.
 */
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/charts/KvLegends.h>

#include "support/LegendFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Two pictures; a section with a column header and a table row below it, and a picture entry.
TTestLegend SampleLegend() {
  TTestLegend L;
  L.Pictures = {{8, 8, 0xFF0000}, {5, 20, 0x00FF00}};
  TTestLegendNode Row{"row", 1, 1, {{"en", "Buoy"}}, {{{"en", "Red"}, {"de", "Rot"}}, {{"en", "Port"}}}, {}};
  TTestLegendNode Header{"columns", 2, -1, {}, {{{"en", "Symbol"}}, {{"en", "Colour"}}}, {Row}};
  TTestLegendNode Section{"buoys", 2, -1, {{"en", "Buoys"}, {"de", "Tonnen"}, {"xx", "skipped"}}, {}, {Header}};
  TTestLegendNode Entry{"light", 0, 0, {{"nl", "Licht"}}, {{{"en", "Light"}}}, {}};
  L.Nodes = {Section, Entry};
  return L;
}

class LanguageGuard {
 public:
  // Puts English back when the test ends, even after a failed assertion, so later tests read
  // English texts.
  ~LanguageGuard() { SetCurrentLanguage(1); }
};

}  // namespace

TEST(Legends, FixtureBytesFollowTheDescribedLayout) {
  TTestLegend L;
  L.Title = QStringLiteral("T");
  L.Nodes = {{"n", 2, -1, {{"en", "A"}}, {}, {}}};
  const QByteArray Expected = QByteArray("LegendFileHeader") +
                              QByteArray::fromHex("00000001" "0600" "01000000" "54" "00000000" "01000000"
                                                  "01000000" "6e" "02000000" "ffffffff" "01000000"
                                                  "02000000" "656e" "01000000" "41" "00000000" "00000000");
  EXPECT_EQ(TestLegendBytes(L).toHex(), Expected.toHex());
}

TEST(Legends, ReadsPicturesTextsAndTree) {
  LanguageGuard Guard;
  TLegend L;
  // A legend that has not been loaded yet already has both flags set.
  EXPECT_EQ(L.Flags, 0x03);
  ASSERT_TRUE(L.LoadFromBytes(TestLegendBytes(SampleLegend())));
  EXPECT_EQ(L.Title, QStringLiteral("Test legend"));
  EXPECT_EQ(L.Flags, 0x03);  // bits 1 and 2 of the word are flags 0 and 1
  ASSERT_EQ(L.ImageCount(), 2);
  EXPECT_EQ(L.GetImage(0)->format(), QImage::Format_ARGB32);
  // The fixture's colour 0xFF0000 comes back fully opaque, with an alpha of FF.
  EXPECT_EQ(L.GetImage(0)->pixel(3, 3), 0xFFFF0000u);
  EXPECT_EQ(L.GetImage(1)->size(), QSize(5, 20));
  EXPECT_EQ(L.GetImage(2), nullptr);
  EXPECT_EQ(L.GetImage(-1), nullptr);

  ASSERT_EQ(L.Root.ChildCount(), 2);
  const TLegendNode* Section = L.Root.GetChild(0);
  EXPECT_EQ(Section->Name, QStringLiteral("buoys"));
  EXPECT_EQ(Section->Parent, &L.Root);
  EXPECT_EQ(Section->Caption(), QStringLiteral("Buoys"));
  const TLegendNode* Header = Section->GetChild(0);
  ASSERT_NE(Header, nullptr);
  EXPECT_EQ(Header->StringCount(), 2);
  // The header's height is that of its row's picture. Index 1 is the 5 by 20 picture, so the
  // height is 20.
  EXPECT_EQ(Header->MaxImageHeight(), 20);
  const TLegendNode* Row = Header->GetChild(0);
  EXPECT_EQ(Row->ImageIndex, 1);
  EXPECT_EQ(Row->ImageAlignment, 1);
  EXPECT_EQ(LegendText(Row->GetString(0)->Texts), QStringLiteral("Red"));
  // The row has two strings, so index 2 is past the end.
  EXPECT_EQ(Row->GetString(2), nullptr);
  EXPECT_EQ(Row->GetChild(0), nullptr);
  EXPECT_EQ(Row->MaxImageHeight(), 0);

  // Texts follow the language, English when the language has none; a node without English text
  // has an empty English caption.
  SetCurrentLanguage(3);
  EXPECT_EQ(Section->Caption(), QStringLiteral("Tonnen"));
  EXPECT_EQ(LegendText(Row->GetString(0)->Texts), QStringLiteral("Rot"));
  // "Port" has no German text, so the English one is used.
  EXPECT_EQ(LegendText(Row->GetString(1)->Texts), QStringLiteral("Port"));
  SetCurrentLanguage(2);
  EXPECT_EQ(L.Root.GetChild(1)->Caption(), QStringLiteral("Licht"));
  SetCurrentLanguage(1);
  // The entry has only Dutch text, so its English caption is empty.
  EXPECT_EQ(L.Root.GetChild(1)->Caption(), QString());
}

TEST(Legends, ForeignNewerAndDamagedFilesGiveAnEmptyLegend) {
  const QByteArray Good = TestLegendBytes(SampleLegend());
  struct Case {
    const char* Name;
    QByteArray Bytes;
  };
  TTestLegend Newer = SampleLegend();
  Newer.Version = 0x01000001;
  TTestLegend Foreign = SampleLegend();
  Foreign.Magic = "LegendFileHeadeX";
  QByteArray HugeCount = Good;
  // The picture count (after magic, version, flags and the 11-byte title) claims 2^31-1 pictures.
  HugeCount.replace(16 + 4 + 2 + 4 + 11, 4, QByteArray::fromHex("ffffff7f"));
  QByteArray BadPicture = Good;
  // Offset 41, just past the 4-byte count, is the first byte of the first picture.
  BadPicture[16 + 4 + 2 + 4 + 11 + 4] = 'X';
  const Case Cases[] = {
      {"empty", QByteArray()},
      {"newer version", TestLegendBytes(Newer)},
      {"foreign magic", TestLegendBytes(Foreign)},
      {"cut in the nodes", Good.left(Good.size() - 3)},
      {"cut in the pictures", Good.left(120)},
      {"count beyond the file", HugeCount},
      {"picture not a bitmap", BadPicture},
  };
  for (const Case& C : Cases) {
    TLegend L;
    EXPECT_FALSE(L.LoadFromBytes(C.Bytes)) << C.Name;
    EXPECT_EQ(L.ImageCount(), 0) << C.Name;
    EXPECT_EQ(L.Root.ChildCount(), 0) << C.Name;
  }
  // Magic compared without regard to case.
  TTestLegend Lower = SampleLegend();
  Lower.Magic = "legendfileheader";
  TLegend L;
  EXPECT_TRUE(L.LoadFromBytes(TestLegendBytes(Lower)));
  // A second read replaces the first.
  EXPECT_FALSE(L.LoadFromBytes(Good.left(40)));
  EXPECT_EQ(L.Root.ChildCount(), 0);
}

TEST(Legends, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  TTestLegendNode Deep{"d", 2, -1, {}, {}, {}};
  // Wraps the node 100 times, giving 101 levels in all. The loader must fail here rather than
  // recurse through every level.
  for (int I = 0; I < 100; ++I) Deep = TTestLegendNode{"d", 2, -1, {}, {}, {Deep}};
  TTestLegend L;
  L.Nodes = {Deep};
  TLegend Legend;
  EXPECT_FALSE(Legend.LoadFromBytes(TestLegendBytes(L)));
}

TEST(Legends, LoadFromFileReadsTheFileAndRaisesWhenItIsMissing) {
  const QString Name = TestHome() + QStringLiteral("/legend.lgd");
  WriteTestLegend(Name, SampleLegend());
  TLegend L;
  L.LoadFromFile(Name);
  EXPECT_EQ(L.Root.ChildCount(), 2);
  // Loading from a missing file raises EStreamError, whereas LoadFromBytes signals failure by
  // returning false.
  EXPECT_THROW(L.LoadFromFile(Name + QStringLiteral(".missing")), EStreamError);
}
