#include "ChartFixtures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::array<uint32_t, 7> Palette{0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFF00FF00,
                                          0xFF0000FF, 0xFFFFFF00, 0xFF808080};
constexpr int BitsPerPixel = 4;

// Longitude in (-180, 180], as chart files name it.
double Reduced(double Lon) {
  while (Lon > 180) Lon -= 360;
  while (Lon <= -180) Lon += 360;
  return Lon;
}

int PaletteIndex(int X, int Y) { return (X / 32 + 2 * (Y / 32)) % static_cast<int>(Palette.size()); }

void PutBigEndian(QByteArray& Out, uint32_t V) {
  Out.append(char(V >> 24)).append(char(V >> 16)).append(char(V >> 8)).append(char(V));
}

// 7-bit groups, most significant first, the top bit set on every byte but the last.
void PutVarint(QByteArray& Out, uint32_t V) {
  std::vector<uint8_t> Groups;
  do {
    Groups.push_back(uint8_t(V & 0x7F));
    V >>= 7;
  } while (V);
  for (size_t I = Groups.size(); I-- > 0;) Out.append(char(Groups[I] | (I ? 0x80 : 0)));
}

// A run of Count equal pixels of Value (1-based colour): the value in the high bits of the first
// byte, Count - 1 in its low bits and in following 7-bit bytes.
void PutRun(QByteArray& Out, int Value, uint32_t Count) {
  const int CountBits = 7 - BitsPerPixel;
  uint32_t N = Count - 1;
  int Extra = 0;
  while ((N >> (7 * Extra)) > uint32_t((1 << CountBits) - 1)) ++Extra;
  uint8_t First = uint8_t(Value << CountBits) | uint8_t(N >> (7 * Extra));
  if (Extra) First |= 0x80;
  Out.append(char(First));
  for (int I = Extra - 1; I >= 0; --I) Out.append(char(((N >> (7 * I)) & 0x7F) | (I ? 0x80 : 0)));
}

}  // namespace

uint32_t TestChartPixel(int X, int Y) { return Palette[static_cast<size_t>(PaletteIndex(X, Y))]; }

void WriteTestKap(const QString& FileName, const TTestChart& C) {
  QByteArray Out;
  auto Line = [&](const QString& Text) { Out.append(Text.toLatin1()).append("\r\n"); };
  Line(QStringLiteral("! Test chart written by the Harvex tests"));
  if (!C.Version.isEmpty()) Line(QStringLiteral("VER/") + C.Version);
  Line(QStringLiteral("CRR/Test copyright notice"));
  Line(QStringLiteral("BSB/NA=%1,NU=%2,RA=%3,%4,DU=254").arg(C.Title, C.Number).arg(C.Width).arg(C.Height));
  Line(QStringLiteral("KNP/SC=25000,GD=WGS84,PR=MERCATOR,PP=%1,PI=UNKNOWN,SP=UNKNOWN,SK=0.0,TA=90.0")
           .arg((C.North + C.South) / 2));
  Line(QStringLiteral("    UN=METERS,SD=MEAN LOWER LOW WATER,DX=10.0,DY=10.0"));
  Line(QStringLiteral("CED/SE=%1,RE=1,ED=%2").arg(C.Edition).arg(C.EditionDate));
  Line(QStringLiteral("NTM/NE=37.4,ND=03/15/2011"));
  for (size_t I = 0; I < Palette.size(); ++I)
    Line(QStringLiteral("RGB/%1,%2,%3,%4")
             .arg(I + 1)
             .arg((Palette[I] >> 16) & 0xFF)
             .arg((Palette[I] >> 8) & 0xFF)
             .arg(Palette[I] & 0xFF));
  // Corners; the rows between follow Mercator, as the projection line says.
  const std::array<std::array<double, 4>, 4> Refs{{{0, 0, C.North, C.West},
                                                    {double(C.Width), 0, C.North, C.East},
                                                    {double(C.Width), double(C.Height), C.South, C.East},
                                                    {0, double(C.Height), C.South, C.West}}};
  for (size_t I = 0; I < Refs.size(); ++I)
    Line(QStringLiteral("REF/%1,%2,%3,%4,%5")
             .arg(I + 1)
             .arg(Refs[I][0])
             .arg(Refs[I][1])
             .arg(Refs[I][2], 0, 'f', 8)
             .arg(Reduced(Refs[I][3]), 0, 'f', 8));
  Line(QStringLiteral("PLY/1,%1,%2").arg(C.North, 0, 'f', 8).arg(C.West, 0, 'f', 8));
  Line(QStringLiteral("DTM/0.0,0.0"));
  // The reader wants at least 1000 bytes before the data; comments fill the header up.
  while (Out.size() < 1100) Line(QStringLiteral("! padding"));
  Out.append('\x1A').append('\0').append(char(BitsPerPixel));
  std::vector<uint32_t> Offsets;
  for (int Y = 0; Y < C.Height; ++Y) {
    Offsets.push_back(uint32_t(Out.size()));
    PutVarint(Out, uint32_t(Y + 1));
    int X = 0;
    while (X < C.Width) {
      const int Index = PaletteIndex(X, Y);
      int End = X;
      while (End < C.Width && PaletteIndex(End, Y) == Index) ++End;
      PutRun(Out, Index + 1, uint32_t(End - X));
      X = End;
    }
    Out.append('\0');
  }
  const uint32_t Table = uint32_t(Out.size());
  for (uint32_t O : Offsets) PutBigEndian(Out, O);
  PutBigEndian(Out, Table);
  QFile File(FileName);
  if (!File.open(QIODevice::WriteOnly) || File.write(Out) != Out.size())
    throw std::runtime_error("could not write " + FileName.toStdString());
}

void WriteTestGeoTiff(const QString& FileName, const TTestChart& C, const std::map<QString, QString>& Metadata,
                      bool Georeferenced) {
  GDALAllRegister();
  GDALDriverH Driver = GDALGetDriverByName("GTiff");
  const QByteArray Name = QFile::encodeName(FileName);
  GDALDatasetH Ds = GDALCreate(Driver, Name.constData(), C.Width, C.Height, 3, GDT_Byte, nullptr);
  if (!Ds) throw std::runtime_error("could not create " + FileName.toStdString());
  if (Georeferenced) {
    OGRSpatialReferenceH Srs = OSRNewSpatialReference(nullptr);
    std::array<double, 6> Gt{C.West, (C.East - C.West) / C.Width, 0, C.North, 0, -(C.North - C.South) / C.Height};
    if (C.Mercator) {
      // Eastings grow linearly with longitude; taken from a degree at the equator so that a
      // chart past 180 degrees keeps growing instead of wrapping round.
      OSRImportFromEPSG(Srs, 3395);
      OSRSetAxisMappingStrategy(Srs, OAMS_TRADITIONAL_GIS_ORDER);
      OGRSpatialReferenceH Wgs = OSRNewSpatialReference(nullptr);
      OSRSetWellKnownGeogCS(Wgs, "WGS84");
      OSRSetAxisMappingStrategy(Wgs, OAMS_TRADITIONAL_GIS_ORDER);
      OGRCoordinateTransformationH T = OCTNewCoordinateTransformation(Wgs, Srs);
      std::array<double, 4> X{0, 1, 0, 0}, Y{0, 0, C.North, C.South};
      const bool Ok = T && OCTTransform(T, 4, X.data(), Y.data(), nullptr);
      if (T) OCTDestroyCoordinateTransformation(T);
      OSRDestroySpatialReference(Wgs);
      if (!Ok) throw std::runtime_error("could not project " + FileName.toStdString());
      const double PerDegree = X[1] - X[0];
      Gt = {C.West * PerDegree, (C.East - C.West) * PerDegree / C.Width, 0, Y[2], 0, -(Y[2] - Y[3]) / C.Height};
    } else {
      OSRSetWellKnownGeogCS(Srs, "WGS84");
    }
    GDALSetGeoTransform(Ds, Gt.data());
    GDALSetSpatialRef(Ds, Srs);
    OSRDestroySpatialReference(Srs);
  }
  for (const auto& [Key, Value] : Metadata)
    GDALSetMetadataItem(Ds, Key.toUtf8().constData(), Value.toUtf8().constData(), nullptr);
  std::vector<uint8_t> Row(static_cast<size_t>(C.Width));
  for (int Band = 1; Band <= 3; ++Band) {
    const int Shift = 8 * (3 - Band);
    for (int Y = 0; Y < C.Height; ++Y) {
      for (int X = 0; X < C.Width; ++X) Row[size_t(X)] = uint8_t(TestChartPixel(X, Y) >> Shift);
      if (GDALRasterIO(GDALGetRasterBand(Ds, Band), GF_Write, 0, Y, C.Width, 1, Row.data(), C.Width, 1, GDT_Byte, 0,
                       0) != CE_None)
        throw std::runtime_error("could not write " + FileName.toStdString());
    }
  }
  GDALClose(Ds);
}

bool CutFileShort(const QString& FileName, int Bytes, QByteArray& Kept) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadWrite)) return false;
  Kept = File.readAll();
  Kept.chop(Bytes);
  return File.resize(Kept.size());
}

void WriteTestKapGrid(const QString& Folder, int Count) {
  QDir().mkpath(Folder);
  for (int I = 0; I < Count; ++I) {
    TTestChart Chart;
    Chart.Title = QStringLiteral("Harbour %1").arg(I);
    Chart.Number = QStringLiteral("B-%1").arg(I, 4, 10, QLatin1Char('0'));
    Chart.Width = 64;
    Chart.Height = 64;
    Chart.South = 50.0 + (I / 40) * 0.1;
    Chart.North = Chart.South + 0.1;
    Chart.West = -5.0 + (I % 40) * 0.1;
    Chart.East = Chart.West + 0.1;
    WriteTestKap(Folder + QStringLiteral("/c%1.kap").arg(I), Chart);
  }
}
