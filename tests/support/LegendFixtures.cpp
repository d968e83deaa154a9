/*
 * Serializes a test legend into bytes. Integers are little-endian of a given width, strings are a
 * 4-byte byte count and then UTF-8, and texts and nodes are a count and then their items, with
 * nodes recursing into their children. Pictures are whole BMP files appended one after another.
 */
#include "LegendFixtures.h"

#include <QFile>

#include <stdexcept>

namespace {

void PutUInt(QByteArray& B, uint32_t V, int Size) {
  for (int I = 0; I < Size; ++I) B.append(char((V >> (8 * I)) & 0xFF));
}

void PutString(QByteArray& B, const QString& S) {
  const QByteArray U = S.toUtf8();
  PutUInt(B, uint32_t(U.size()), 4);
  B.append(U);
}

void PutTexts(QByteArray& B, const TTestLegendTexts& Texts) {
  PutUInt(B, uint32_t(Texts.size()), 4);
  for (const auto& [ID, Text] : Texts) {
    PutString(B, ID);
    PutString(B, Text);
  }
}

void PutNode(QByteArray& B, const TTestLegendNode& N) {
  PutString(B, N.Name);
  PutUInt(B, uint32_t(N.Alignment), 4);
  PutUInt(B, uint32_t(N.ImageIndex), 4);
  PutTexts(B, N.Texts);
  PutUInt(B, uint32_t(N.Strings.size()), 4);
  for (const auto& S : N.Strings) PutTexts(B, S);
  PutUInt(B, uint32_t(N.Children.size()), 4);
  for (const auto& C : N.Children) PutNode(B, C);
}

}  // namespace

QByteArray TestBmpBytes(const TTestLegendPicture& P) {
  // Rows round up to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 16.
  const int RowSize = (P.Width * 3 + 3) / 4 * 4;
  const uint32_t PixelBytes = uint32_t(RowSize * P.Height);
  QByteArray B("BM");
  // File size: the 14-byte file header and the 40-byte info header make 54, then the pixels.
  PutUInt(B, 54 + PixelBytes, 4);
  PutUInt(B, 0, 4);
  PutUInt(B, 54, 4);
  PutUInt(B, 40, 4);
  PutUInt(B, uint32_t(P.Width), 4);
  PutUInt(B, uint32_t(P.Height), 4);
  PutUInt(B, 1, 2);
  PutUInt(B, 24, 2);
  PutUInt(B, 0, 4);
  PutUInt(B, PixelBytes, 4);
  PutUInt(B, 2835, 4);
  PutUInt(B, 2835, 4);
  PutUInt(B, 0, 4);
  PutUInt(B, 0, 4);
  for (int Y = 0; Y < P.Height; ++Y) {
    for (int X = 0; X < P.Width; ++X) PutUInt(B, P.Rgb, 3);  // blue, green, red
    B.append(QByteArray(RowSize - P.Width * 3, '\0'));
  }
  return B;
}

QByteArray TestLegendBytes(const TTestLegend& L) {
  // The magic goes in raw, with no length prefix, unlike the title.
  QByteArray B = L.Magic;
  PutUInt(B, L.Version, 4);
  PutUInt(B, L.Flags, 2);
  PutString(B, L.Title);
  PutUInt(B, uint32_t(L.Pictures.size()), 4);
  for (const auto& P : L.Pictures) B.append(TestBmpBytes(P));
  PutUInt(B, uint32_t(L.Nodes.size()), 4);
  for (const auto& N : L.Nodes) PutNode(B, N);
  return B;
}

void WriteTestLegend(const QString& FileName, const TTestLegend& Legend) {
  QFile F(FileName);
  const QByteArray Bytes = TestLegendBytes(Legend);
  if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size())
    throw std::runtime_error("cannot write " + FileName.toStdString());
}
