#pragma once
// Legend files written by the tests, field by field as the legend reader's header describes them,
// with small solid-colour pictures (24-bit BMP files made byte by byte).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// (language identifier, text) pairs: {{"en", "Buoy"}, {"de", "Tonne"}}.
using TTestLegendTexts = std::vector<std::pair<QString, QString>>;

struct TTestLegendNode {
  QString Name;
  int32_t Alignment = 2;
  int32_t ImageIndex = -1;
  TTestLegendTexts Texts;
  std::vector<TTestLegendTexts> Strings;
  std::vector<TTestLegendNode> Children;
};

struct TTestLegendPicture {
  int Width = 8;
  int Height = 8;
  uint32_t Rgb = 0xFF0000;
};

struct TTestLegend {
  QByteArray Magic = "LegendFileHeader";
  uint32_t Version = 0x01000000;
  uint16_t Flags = 0x0006;
  QString Title = QStringLiteral("Test legend");
  std::vector<TTestLegendPicture> Pictures;
  std::vector<TTestLegendNode> Nodes;
};

// A complete BMP file: 24 bits per pixel, bottom-up rows padded to 4 bytes, one colour.
QByteArray TestBmpBytes(const TTestLegendPicture& Picture);
QByteArray TestLegendBytes(const TTestLegend& Legend);
// Throws std::runtime_error when the file cannot be written.
void WriteTestLegend(const QString& FileName, const TTestLegend& Legend);
