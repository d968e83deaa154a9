#pragma once
// The legend of a chart: pictures, a title, eight flags and a tree of entries whose texts exist in
// up to eight languages, read from the legend file that the chart's header names (relative to the
// chart's folder). The legend window draws the tree. UI thread; a legend owns its whole tree.
//
// Legend file, little-endian throughout; a string is an Int32 byte count and that many bytes of
// UTF-8 (count 0: empty):
//   Magic      16 bytes  "LegendFileHeader" (compared without regard to case)
//   Version    UInt32    packed major<<24 | minor<<16 | release<<8 | build, 1.0.0.0 ($01000000)
//   Flags      UInt16    bit n (1..8) is flag n-1; bit 0 and bits 9..15 are ignored
//   Title      string
//   ImageCount Int32, then that many pictures, each a complete BMP file (file header, info header,
//              palette, pixels) whose length is the file header's size field (bytes 2..5)
//   NodeCount  Int32, then that many top-level nodes
// Node: Name (string); ImageAlignment (Int32: 0 left, 1 right, 2 centred); ImageIndex (Int32, -1
// none); TextCount (Int32) pairs of strings (language identifier "en", "nl", "de", "fr", "es",
// "it", "da", "sv"; text); StringCount (Int32) legend strings, each a PairCount (Int32) and that
// many (language identifier, text) pairs; ChildCount (Int32) nodes.
// Texts under an identifier the program does not know are skipped.
//
// A file that is not a legend, of another version or damaged anywhere gives an empty legend and no
// error: the chart is usable without it. Every count and length is checked against the bytes left
// before anything is allocated, nesting is limited and pictures are decoded under a size limit.

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TLegend;

using TLegendTexts = std::array<QString, 8>;  // English, Dutch, German, French, Spanish, Italian, Danish, Swedish

// The current language's text, or the English one when that is empty.
QString LegendText(const TLegendTexts& Texts);

class TLegendString {
 public:
  TLegendTexts Texts;
};

class TLegendNode {
 public:
  TLegendNode(TLegend* Legend, TLegendNode* Parent) : Legend(Legend), Parent(Parent) {}
  TLegendNode(const TLegendNode&) = delete;
  TLegendNode& operator=(const TLegendNode&) = delete;

  int32_t ChildCount() const { return static_cast<int32_t>(FChildren.size()); }
  TLegendNode* GetChild(int32_t Index) const;                 // nullptr out of range
  int32_t StringCount() const { return static_cast<int32_t>(FStrings.size()); }
  const TLegendString* GetString(int32_t Index) const;        // nullptr out of range
  // The tallest picture the children refer to; 0 without children or pictures.
  int32_t MaxImageHeight() const;
  QString Caption() const { return LegendText(Texts); }

  TLegendNode* AddChild();
  TLegendString& AddString();
  void ClearChildren() { FChildren.clear(); }

  TLegendTexts Texts;
  int32_t ImageIndex = -1;
  uint8_t ImageAlignment = 2;
  TLegend* Legend = nullptr;
  QString Name;
  TLegendNode* Parent = nullptr;

 private:
  std::vector<std::unique_ptr<TLegendNode>> FChildren;
  std::vector<TLegendString> FStrings;
};

class TLegend {
 public:
  static constexpr uint32_t FileVersion = 0x01000000;

  TLegend() : Root(this, nullptr) {}
  TLegend(const TLegend&) = delete;
  TLegend& operator=(const TLegend&) = delete;

  // Throws EStreamError when the file cannot be opened or read; its content never throws.
  void LoadFromFile(const QString& FileName);
  // Reads a whole legend file held in Bytes (see above); false (and the legend empty) when it is
  // not a legend of this version or is damaged.
  bool LoadFromBytes(QByteArrayView Bytes);
  // nullptr when Index lies outside the pictures.
  const QImage* GetImage(int32_t Index) const;
  int32_t ImageCount() const { return static_cast<int32_t>(Images.size()); }

  std::vector<QImage> Images;  // 32 bits per pixel
  uint8_t Flags = 0x03;
  QString Title;
  TLegendNode Root;
};
