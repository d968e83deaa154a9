#pragma once
// Water almanac files made by the tests and the benchmarks, written byte by byte (the program
// only reads them), with the small pictures they name.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct TTestHarbour {
  double Latitude = 52.37;  // degrees
  double Longitude = 4.89;
  // Stored as written: relative to the almanac's folder.
  QStringList Pictures;
  QStringList Names;  // one per picture; "" when shorter
};

struct TTestAlmanac {
  uint32_t Version = 0x01010000;  // 1.1.0.0; 1.0.0.0 has no title field
  QString Title = QStringLiteral("Test Almanac");
  std::vector<TTestHarbour> Harbours;
};

// The file's bytes. GroupCount, when given, is written instead of the real count.
QByteArray TestAlmanacBytes(const TTestAlmanac& Almanac, std::optional<int32_t> GroupCount = std::nullopt);
// An entry file (".wal") listing Lines; LineCount as above.
QByteArray TestEntryFileBytes(const QStringList& Lines, std::optional<int32_t> LineCount = std::nullopt);

// Harbours harbours at distinct positions near 52° N 4° E, each with PicturesPerHarbour pictures
// "<Prefix>/h<harbour>_<n>.png".
TTestAlmanac MakeTestAlmanac(const QString& Title, int Harbours, int PicturesPerHarbour,
                             const QString& Prefix = QStringLiteral("pictures"));

// Writes the almanac to FileName and, with Pictures, every picture it names beside it (a small
// card with the picture's number). Throws std::runtime_error when a file cannot be written.
void WriteTestAlmanac(const QString& FileName, const TTestAlmanac& Almanac, bool Pictures = true);
// A Width x Height card in Color ($FFRRGGBB) with Text in its middle.
void WriteTestPicture(const QString& FileName, int Width, int Height, uint32_t Color, const QString& Text);
