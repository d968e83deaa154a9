/*
 * Builds water almanac and entry files byte by byte for the tests, and writes an almanac together
 * with the PNG cards it names. TestAlmanacBytes lays out a marker string, the version, a harbour
 * count, a title for one version only and, for each harbour, two extended-precision coordinates
 * and four length-prefixed strings per picture, three of them scrambled. MakeTestAlmanac fills a
 * TTestAlmanac with generated positions and picture paths. WriteTestAlmanac writes those bytes and
 * then a card for each picture whose path stays inside the almanac's folder. Every integer goes
 * out little-endian through Int32.
 */
#include "AlmanacFixtures.h"

#include <core/KvStreams.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace {

// The reader's keys, restated here so that a change on either side shows.
constexpr int32_t KeyText = 0x5B;
constexpr int32_t KeyFile = 0xA7;

// Least significant byte first; a negative V goes out in two's complement, so -1 becomes FF FF FF
// FF.
void Int32(QByteArray& B, int32_t V) {
  for (int I = 0; I < 4; ++I) B.append(static_cast<char>((static_cast<uint32_t>(V) >> (8 * I)) & 0xFF));
}

// A 32-bit length, then the bytes with no terminator.
void Str(QByteArray& B, const QByteArray& S) {
  Int32(B, static_cast<int32_t>(S.size()));
  B.append(S);
}

// Byte i (from 1) exclusive-or the low byte of Key + i.
QByteArray Scramble(int32_t Key, QByteArray S) {
  // Key + I + 1 wraps through & 0xFF: for KeyFile (0xA7) the byte at I = 88 meets 0x00 and is left
  // unchanged. Applying Scramble twice with the same key restores S.
  for (int I = 0; I < S.size(); ++I) S[I] = static_cast<char>(S[I] ^ static_cast<char>((Key + I + 1) & 0xFF));
  return S;
}

void Extended(QByteArray& B, double V) {
  // Appends every byte of the array DoubleToExtended80 returns, in the order it holds them.
  const TExtended80 E = DoubleToExtended80(V);
  B.append(reinterpret_cast<const char*>(E.data()), static_cast<qsizetype>(E.size()));
}

void WriteFile(const QString& FileName, const QByteArray& Bytes) {
  // Creates missing parent folders so that a nested FileName can be written.
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  QFile F(FileName);
  // A short write counts as a failure, just as a failed open does.
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Bytes) != Bytes.size())
    throw std::runtime_error("Cannot write " + FileName.toStdString());
}

}  // namespace

QByteArray TestAlmanacBytes(const TTestAlmanac& Almanac, std::optional<int32_t> GroupCount) {
  QByteArray B("VaduWaterAlmanac");
  Int32(B, static_cast<int32_t>(Almanac.Version));
  // An override changes only the count field; every harbour is still written, so the count and the
  // data that follows can disagree.
  Int32(B, GroupCount.value_or(static_cast<int32_t>(Almanac.Harbours.size())));
  // Only this exact version carries the title; any other version goes straight from the count to
  // the harbours.
  if (Almanac.Version == 0x01010000) Str(B, Almanac.Title.toUtf8());
  for (const TTestHarbour& H : Almanac.Harbours) {
    Extended(B, H.Latitude);
    Extended(B, H.Longitude);
    Int32(B, static_cast<int32_t>(H.Pictures.size()));
    // The loop follows Pictures: extra Names are dropped, and value(I) yields an empty name where
    // Names is shorter.
    for (int I = 0; I < H.Pictures.size(); ++I) {
      Str(B, Scramble(KeyText, H.Names.value(I).toUtf8()));
      Str(B, Scramble(KeyFile, H.Pictures[I].toUtf8()));
      Str(B, Scramble(KeyFile, QByteArrayLiteral("Text 3")));
      Str(B, Scramble(KeyText, QByteArrayLiteral("Text 4")));
    }
  }
  return B;
}

QByteArray TestEntryFileBytes(const QStringList& Lines, std::optional<int32_t> LineCount) {
  QByteArray B("VaduWaterAlmanacEntryFile");
  Int32(B, 0x01000000);
  Int32(B, LineCount.value_or(static_cast<int32_t>(Lines.size())));
  for (const QString& L : Lines) Str(B, L.toUtf8());
  return B;
}

TTestAlmanac MakeTestAlmanac(const QString& Title, int Harbours, int PicturesPerHarbour, const QString& Prefix) {
  TTestAlmanac A;
  A.Title = Title;
  for (int H = 0; H < Harbours; ++H) {
    TTestHarbour Harbour;
    // Rows of 50 harbours 0.01 degrees apart. Harbour 123 sits at 52.02, 4.23, so every index gets
    // its own position.
    Harbour.Latitude = 52.0 + (H / 50) * 0.01;
    Harbour.Longitude = 4.0 + (H % 50) * 0.01;
    for (int P = 0; P < PicturesPerHarbour; ++P) {
      Harbour.Pictures << QStringLiteral("%1/h%2_%3.png").arg(Prefix).arg(H).arg(P);
      Harbour.Names << QStringLiteral("Harbour %1, page %2").arg(H).arg(P + 1);
    }
    A.Harbours.push_back(Harbour);
  }
  return A;
}

void WriteTestPicture(const QString& FileName, int Width, int Height, uint32_t Color, const QString& Text) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.fill(QColor::fromRgb(Color));
  if (!Text.isEmpty()) {
    QPainter P(&Image);
    P.setPen(Qt::black);
    P.drawRect(0, 0, Width - 1, Height - 1);
    QFont F = P.font();
    // A quarter of the height, at least 8: a card 60 high gets 15-pixel text.
    F.setPixelSize(std::max(8, Height / 4));
    P.setFont(F);
    P.drawText(Image.rect(), Qt::AlignCenter, Text);
  }
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  if (!Image.save(FileName, "PNG")) throw std::runtime_error("Cannot write " + FileName.toStdString());
}

void WriteTestAlmanac(const QString& FileName, const TTestAlmanac& Almanac, bool Pictures) {
  WriteFile(FileName, TestAlmanacBytes(Almanac));
  if (!Pictures) return;
  const QString Folder = QFileInfo(FileName).absolutePath() + QLatin1Char('/');
  static constexpr uint32_t Colors[] = {0xFFB3D9FF, 0xFFFFE0B3, 0xFFC8F0C8, 0xFFF0C8F0};
  int N = 0;
  for (const TTestHarbour& H : Almanac.Harbours)
    for (const QString& P : H.Pictures) {
      QString Rel = P;
      Rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
      // Backslashes become slashes before cleanPath folds "..". A name such as "../x.png" then
      // resolves outside Folder.
      const QString Path = QDir::cleanPath(Folder + Rel);
      if (!Path.startsWith(Folder)) continue;  // a name that leads out stays unwritten
      // Heights cycle through 60, 80 and 100, and colours through the four entries. Only written
      // cards advance N. The text is the file name without its suffix, such as "h3_1".
      WriteTestPicture(Path, 160, 60 + 20 * (N % 3), Colors[N % 4], QFileInfo(P).completeBaseName());
      ++N;
    }
}
