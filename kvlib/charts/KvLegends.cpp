/*
 * Reads a binary legend into a tree: a checked header, a title, a list of BMP pictures, then
 * nested nodes with a name, a picture index, texts in up to eight languages, extra strings and
 * children. TLegendReader walks a byte view in little-endian order and throws TBadLegend on any
 * read past the end or any count that the bytes left cannot hold. LoadFromBytes catches it,
 * empties the pictures and nodes, and returns false. LegendText picks the current language's text
 * and falls back to the first slot.
 */
#include "KvLegends.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvLanguage.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace {

// Deeper nesting than any legend needs; a file nesting further is damaged (or made to exhaust the stack).
constexpr int MaxDepth = 32;
// Pictures are symbols, a few hundred pixels at most; a larger one is refused rather than allocated.
constexpr int MaxPictureMegabytes = 16;
// Together these are 26 bytes, the least a BMP file can take; this bounds both the picture count
// and the declared size.
constexpr int BmpFileHeaderSize = 14;
constexpr int BmpInfoHeaderSize = 12;  // the smallest (core) info header

struct TBadLegend {};

class TLegendReader {
 public:
  explicit TLegendReader(QByteArrayView Bytes) : FBytes(Bytes) {}

  qsizetype Left() const { return FBytes.size() - FPos; }
  QByteArrayView Take(qsizetype Count) {
    if (Count < 0 || Count > Left()) throw TBadLegend{};
    const QByteArrayView Result = FBytes.sliced(FPos, Count);
    FPos += Count;
    return Result;
  }
  uint32_t UInt(int Size) {
    const QByteArrayView B = Take(Size);
    uint32_t V = 0;
    // The last byte taken ends up most significant; for example, the bytes 42 4D give 0x4D42.
    for (int I = Size - 1; I >= 0; --I) V = (V << 8) | uint8_t(B[I]);
    return V;
  }
  int32_t Int32() { return static_cast<int32_t>(UInt(4)); }
  // A count of elements of at least MinSize bytes each, which the bytes left must be able to hold.
  int32_t Count(qsizetype MinSize) {
    const int32_t N = Int32();
    // Dividing avoids overflowing N * MinSize; for example, with 100 bytes left and a MinSize of
    // 24, at most 4 elements pass.
    if (N < 0 || N > Left() / MinSize) throw TBadLegend{};
    return N;
  }
  QString String() {
    const int32_t Length = Int32();
    // Take refuses a negative length or one past the end, so a string never reads outside the
    // bytes.
    return QString::fromUtf8(Take(Length));
  }

 private:
  QByteArrayView FBytes;
  qsizetype FPos = 0;
};

// Fills the language's slot of Texts; unknown identifiers are skipped.
void ReadTexts(TLegendReader& R, TLegendTexts& Texts) {
  // Each pair is two strings, each with at least its 4-byte length, hence 8.
  const int32_t Pairs = R.Count(8);
  for (int32_t I = 0; I < Pairs; ++I) {
    const QByteArray ID = R.String().toUtf8();
    const QString Text = R.String();
    const int Language = StrToLanguage(KvStrView(std::string_view(ID.constData(), size_t(ID.size()))));
    // Slots 0 to 7 hold languages 1 to 8, and a later pair for the same language overwrites an
    // earlier one.
    if (Language >= 1 && Language <= 8) Texts[size_t(Language - 1)] = Text;
  }
}

void ReadNode(TLegendReader& R, TLegendNode& Node, int Depth) {
  if (Depth > MaxDepth) throw TBadLegend{};
  Node.Name = R.String();
  // Only the low byte of the 32-bit value is kept.
  Node.ImageAlignment = static_cast<uint8_t>(R.Int32());
  Node.ImageIndex = R.Int32();
  ReadTexts(R, Node.Texts);
  const int32_t Strings = R.Count(4);
  for (int32_t I = 0; I < Strings; ++I) ReadTexts(R, Node.AddString().Texts);
  // The smallest node: an empty name and five counts or numbers.
  const int32_t Children = R.Count(24);
  for (int32_t I = 0; I < Children; ++I) ReadNode(R, *Node.AddChild(), Depth + 1);
}

QImage ReadPicture(TLegendReader& R) {
  if (R.Left() < BmpFileHeaderSize) throw TBadLegend{};
  TLegendReader Header(R.Take(6));
  if (Header.UInt(2) != 0x4D42) throw TBadLegend{};  // "BM"
  const uint32_t Size = Header.UInt(4);
  // Size counts the 6 bytes already taken; for example, a Size of 1000 with 500 bytes left is
  // refused before anything is copied.
  if (Size < BmpFileHeaderSize + BmpInfoHeaderSize || Size - 6 > uint64_t(R.Left())) throw TBadLegend{};
  // The file is rebuilt with its header so that QImageReader gets a whole BMP; the size bytes are
  // written back in little-endian order.
  QByteArray File(6, '\0');
  File[0] = 'B';
  File[1] = 'M';
  for (int I = 0; I < 4; ++I) File[2 + I] = char((Size >> (8 * I)) & 0xFF);
  File.append(R.Take(Size - 6).toByteArray());
  QBuffer Buffer(&File);
  QImageReader Reader(&Buffer, "BMP");
  Reader.setAllocationLimit(MaxPictureMegabytes);
  QImage Picture = Reader.read();
  if (Picture.isNull()) throw TBadLegend{};
  // Every picture ends up as ARGB32, whatever depth the file had.
  return Picture.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

QString LegendText(const TLegendTexts& Texts) {
  const int Language = GetCurrentLanguage();
  // An empty text in the current language's slot falls back to slot 0.
  if (Language >= 1 && Language <= 8 && !Texts[size_t(Language - 1)].isEmpty()) return Texts[size_t(Language - 1)];
  return Texts[0];
}

TLegendNode* TLegendNode::GetChild(int32_t Index) const {
  return Index >= 0 && Index < ChildCount() ? FChildren[size_t(Index)].get() : nullptr;
}

const TLegendString* TLegendNode::GetString(int32_t Index) const {
  return Index >= 0 && Index < StringCount() ? &FStrings[size_t(Index)] : nullptr;
}

int32_t TLegendNode::MaxImageHeight() const {
  int32_t Result = 0;
  // Only the children's pictures count; a child with no valid index adds nothing.
  for (const auto& Child : FChildren)
    if (Child->ImageIndex >= 0)
      if (const QImage* Picture = Legend->GetImage(Child->ImageIndex)) Result = std::max(Result, Picture->height());
  return Result;
}

TLegendNode* TLegendNode::AddChild() {
  // The children are held through unique_ptr, so their addresses stay fixed as more children are
  // added.
  FChildren.push_back(std::make_unique<TLegendNode>(Legend, this));
  return FChildren.back().get();
}

// The reference is invalid after the next AddString, so ReadNode fills it at once.
TLegendString& TLegendNode::AddString() { return FStrings.emplace_back(); }

const QImage* TLegend::GetImage(int32_t Index) const {
  return Index >= 0 && Index < ImageCount() ? &Images[size_t(Index)] : nullptr;
}

void TLegend::LoadFromFile(const QString& FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EStreamError(QStringLiteral("Cannot open legend file %1: %2").arg(FileName, File.errorString()));
  const QByteArray Bytes = File.readAll();
  // A failed read stops here instead of being parsed as a short file.
  if (File.error() != QFileDevice::NoError)
    throw EStreamError(QStringLiteral("Cannot read legend file %1: %2").arg(FileName, File.errorString()));
  LoadFromBytes(Bytes);
}

bool TLegend::LoadFromBytes(QByteArrayView Bytes) {
  // Clearing first means that an early false return leaves an empty legend rather than the
  // previous one.
  Images.clear();
  Root.ClearChildren();
  Title.clear();
  try {
    TLegendReader R(Bytes);
    if (R.Left() < 16 || QString::fromLatin1(R.Take(16)).compare(QLatin1String("LegendFileHeader"), Qt::CaseInsensitive) != 0)
      return false;
    if (R.UInt(4) != FileVersion) return false;
    // The flags are bits 1 to 8 of the 16-bit field; for example, 0x0006 gives 3.
    Flags = static_cast<uint8_t>((R.UInt(2) >> 1) & 0xFF);
    Title = R.String();
    const int32_t Pictures = R.Count(BmpFileHeaderSize + BmpInfoHeaderSize);
    for (int32_t I = 0; I < Pictures; ++I) Images.push_back(ReadPicture(R));
    const int32_t Nodes = R.Count(24);
    // Top-level nodes start at depth 1, so at most MaxDepth levels nest below Root.
    for (int32_t I = 0; I < Nodes; ++I) ReadNode(R, *Root.AddChild(), 1);
    return true;
  } catch (const TBadLegend&) {
    // Title and Flags read before the failure stay set.
    Images.clear();
    Root.ClearChildren();
    return false;
  }
}
