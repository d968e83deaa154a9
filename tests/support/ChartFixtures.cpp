/*
 * Writes chart files for the tests whose pixel colours are known in advance. PaletteIndex tiles
 * every raster with 32 x 32 squares from a seven-colour palette. WriteTestKap builds a KAP file in
 * this order: text header records, padding, a marker and the bit depth, one run-length coded row
 * per raster line, and a big-endian table of row offsets. WriteTestGeoTiff hands the same picture
 * to GDAL as three byte bands. TMercator wraps GDAL/OGR transforms between WGS 84 and World
 * Mercator, which MercatorTransform and ChartGeo use to place skewed or Mercator charts.
 * WriteTestKapGrid and CutFileShort make many small charts and shortened files.
 */
#include "ChartFixtures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::array<uint32_t, 7> Palette{0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFF00FF00,
                                          0xFF0000FF, 0xFFFFFF00, 0xFF808080};
// KAP pixel depth. With 4 bits, PutRun keeps 3 bits of the first byte for the count.
constexpr int BitsPerPixel = 4;

// Longitude in (-180, 180], as chart files name it.
double Reduced(double Lon) {
  while (Lon > 180) Lon -= 360;
  while (Lon <= -180) Lon += 360;
  // 190 becomes -170; 180 stays, and -180 becomes 180.
  return Lon;
}

// Pixel (70, 40) gives (2 + 2 * 1) % 7 = 4, the blue entry. Each row of squares is shifted two
// colours against the row above.
int PaletteIndex(int X, int Y) { return (X / 32 + 2 * (Y / 32)) % static_cast<int>(Palette.size()); }

void PutBigEndian(QByteArray& Out, uint32_t V) {
  // Most significant byte first: 0x490 goes out as 00 00 04 90.
  Out.append(char(V >> 24)).append(char(V >> 16)).append(char(V >> 8)).append(char(V));
}

// 7-bit groups, most significant first, the top bit set on every byte but the last.
void PutVarint(QByteArray& Out, uint32_t V) {
  std::vector<uint8_t> Groups;
  do {
    Groups.push_back(uint8_t(V & 0x7F));
    V >>= 7;
  } while (V);
  // 200 = 1 * 128 + 72 splits into groups [72, 1] and goes out as 0x81 0x48. Zero still writes one
  // 0x00 byte, since the do loop runs once.
  for (size_t I = Groups.size(); I-- > 0;) Out.append(char(Groups[I] | (I ? 0x80 : 0)));
}

// A run of Count equal pixels of Value (1-based colour): the value in the high bits of the first
// byte, Count - 1 in its low bits and in following 7-bit bytes.
void PutRun(QByteArray& Out, int Value, uint32_t Count) {
  // The first byte holds the continuation flag in bit 7, Value in bits 3 to 6 and the top of Count
  // - 1 in bits 0 to 2.
  const int CountBits = 7 - BitsPerPixel;
  uint32_t N = Count - 1;
  int Extra = 0;
  while ((N >> (7 * Extra)) > uint32_t((1 << CountBits) - 1)) ++Extra;
  uint8_t First = uint8_t(Value << CountBits) | uint8_t(N >> (7 * Extra));
  if (Extra) First |= 0x80;
  Out.append(char(First));
  for (int I = Extra - 1; I >= 0; --I) Out.append(char(((N >> (7 * I)) & 0x7F) | (I ? 0x80 : 0)));
}

uint32_t Scaled(uint32_t C, int R, int G, int B) {
  // Each channel is scaled by a percentage with truncating division, and alpha is forced to FF. In
  // dusk, 0xFFFFFF00 becomes 0xFF7F7F00.
  return 0xFF000000u | uint32_t(((C >> 16) & 255) * R / 100) << 16 | uint32_t(((C >> 8) & 255) * G / 100) << 8 |
         uint32_t((C & 255) * B / 100);
}
uint32_t DuskOf(uint32_t C) { return Scaled(C, 50, 50, 50); }
uint32_t NightOf(uint32_t C) { return Scaled(C, 30, 10, 10); }

// World Mercator (EPSG:3395) and back, for skewed charts.
class TMercator {
 public:
  TMercator() {
    GDALAllRegister();
    FWgs = OSRNewSpatialReference(nullptr);
    OSRSetWellKnownGeogCS(FWgs, "WGS84");
    // Longitude or easting in X and latitude or northing in Y, which is the layout Run's arrays
    // are filled in.
    OSRSetAxisMappingStrategy(FWgs, OAMS_TRADITIONAL_GIS_ORDER);
    FMerc = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(FMerc, 3395);
    OSRSetAxisMappingStrategy(FMerc, OAMS_TRADITIONAL_GIS_ORDER);
    FTo = OCTNewCoordinateTransformation(FWgs, FMerc);
    FFrom = OCTNewCoordinateTransformation(FMerc, FWgs);
    if (!FTo || !FFrom) throw std::runtime_error("no World Mercator");
  }
  ~TMercator() {
    OCTDestroyCoordinateTransformation(FTo);
    OCTDestroyCoordinateTransformation(FFrom);
    OSRDestroySpatialReference(FWgs);
    OSRDestroySpatialReference(FMerc);
  }
  // Eastings grow linearly with longitude; taken from a degree at the equator so that a chart past
  // 180 degrees keeps growing instead of wrapping round.
  double PerDegree() const {
    std::array<double, 2> X{0, 1}, Y{0, 0};
    Run(FTo, X, Y);
    // The easting of 1 degree of longitude at the equator, less that of 0 degrees.
    return X[1] - X[0];
  }
  double Northing(double Lat) const {
    std::array<double, 1> X{0}, Y{Lat};
    Run(FTo, X, Y);
    return Y[0];
  }
  // (latitude, longitude) of a Mercator point whose easting is Lon * PerDegree.
  std::pair<double, double> Geo(double E, double N) const {
    // Longitude comes back linearly rather than through the inverse transform, so an easting past
    // 180 degrees stays past it; only the latitude is transformed.
    const double Lon = E / PerDegree();
    std::array<double, 1> X{0}, Y{N};
    Run(FFrom, X, Y);
    return {Y[0], Lon};
  }

 private:
  template <size_t N>
  static void Run(OGRCoordinateTransformationH T, std::array<double, N>& X, std::array<double, N>& Y) {
    // OCTTransform rewrites X and Y in place; a failure of any point throws.
    if (!OCTTransform(T, int(N), X.data(), Y.data(), nullptr)) throw std::runtime_error("World Mercator failed");
  }
  OGRSpatialReferenceH FWgs = nullptr, FMerc = nullptr;
  OGRCoordinateTransformationH FTo = nullptr, FFrom = nullptr;
};

// The affine map from pixels to World Mercator of a (possibly skewed) chart, as a GDAL transform.
std::array<double, 6> MercatorTransform(const TTestChart& C, const TMercator& M) {
  const double PerDegree = M.PerDegree();
  // One scale serves both axes in the skewed case. The unskewed case below gives rows their own
  // vertical scale.
  const double S = (C.East - C.West) * PerDegree / C.Width;  // metres per pixel
  if (C.Skew == 0) {
    const double Top = M.Northing(C.North), Bottom = M.Northing(C.South);
    // GDAL order: origin easting, pixel width, row term, origin northing, column term, pixel
    // height. The height is negative because rows run south.
    return {C.West * PerDegree, S, 0, Top, 0, -(Top - Bottom) / C.Height};
  }
  const double CX = (C.West + C.East) / 2 * PerDegree, CY = (M.Northing(C.North) + M.Northing(C.South)) / 2;
  // The raster's up direction has the bearing -Skew; right is up turned a quarter clockwise.
  const double Up = -C.Skew * std::numbers::pi / 180;
  // (RX, RY) is one pixel step right in Mercator and (DX, DY) one step down. With Skew 0 they are
  // (1, 0) and (0, -1), the unskewed layout.
  const double RX = std::cos(Up), RY = -std::sin(Up), DX = -std::sin(Up), DY = -std::cos(Up);
  // The origin is the centre less half the width along right and half the height along down, so
  // the raster's middle lands on CX, CY.
  return {CX - C.Width / 2.0 * S * RX - C.Height / 2.0 * S * DX, S * RX, S * DX,
          CY - C.Width / 2.0 * S * RY - C.Height / 2.0 * S * DY, S * RY, S * DY};
}

// (latitude, longitude) in WGS 84 of pixel (X, Y) of a chart as the KAP writer lays it out.
std::pair<double, double> ChartGeo(const TTestChart& C, const TMercator& M, double X, double Y) {
  // Unskewed corners are returned exactly as given, without a Mercator round trip, so an East past
  // 180 comes back unchanged.
  if (C.Skew == 0 && (X == 0 || X == C.Width) && (Y == 0 || Y == C.Height))
    return {Y == 0 ? C.North : C.South, X == 0 ? C.West : C.East};
  const auto Gt = MercatorTransform(C, M);
  return M.Geo(Gt[0] + X * Gt[1] + Y * Gt[2], Gt[3] + X * Gt[4] + Y * Gt[5]);
}

}  // namespace

uint32_t TestChartPixel(int X, int Y) { return Palette[static_cast<size_t>(PaletteIndex(X, Y))]; }
uint32_t TestChartDuskPixel(int X, int Y) { return DuskOf(TestChartPixel(X, Y)); }
uint32_t TestChartNightPixel(int X, int Y) { return NightOf(TestChartPixel(X, Y)); }

void WriteTestKap(const QString& FileName, const TTestChart& C) {
  QByteArray Out;
  // Each record is Latin-1 text ended by CR LF.
  auto Line = [&](const QString& Text) { Out.append(Text.toLatin1()).append("\r\n"); };
  Line(QStringLiteral("! Test chart written by the Harvex tests"));
  if (!C.Version.isEmpty()) Line(QStringLiteral("VER/") + C.Version);
  Line(QStringLiteral("CRR/Test copyright notice"));
  Line(QStringLiteral("BSB/NA=%1,NU=%2,RA=%3,%4,DU=254").arg(C.Title, C.Number).arg(C.Width).arg(C.Height));
  // PP is the mid latitude, and SK is written with one decimal.
  Line(QStringLiteral("KNP/SC=25000,GD=%1,PR=MERCATOR,PP=%2,PI=UNKNOWN,SP=UNKNOWN,SK=%3,TA=90.0")
           .arg(C.Datum)
           .arg((C.North + C.South) / 2)
           .arg(C.Skew, 0, 'f', 1));
  Line(QStringLiteral("    UN=METERS,SD=MEAN LOWER LOW WATER,DX=10.0,DY=10.0"));
  Line(QStringLiteral("CED/SE=%1,RE=1,ED=%2").arg(C.Edition).arg(C.EditionDate));
  Line(QStringLiteral("NTM/NE=37.4,ND=03/15/2011"));
  // Palette entries are numbered from 1, matching the Index + 1 that PutRun stores.
  auto PaletteLines = [&](const char* Record, uint32_t (*Of)(uint32_t)) {
    for (size_t I = 0; I < Palette.size(); ++I) {
      const uint32_t P = Of(Palette[I]);
      Line(QStringLiteral("%1/%2,%3,%4,%5")
               .arg(QLatin1String(Record))
               .arg(I + 1)
               .arg((P >> 16) & 0xFF)
               .arg((P >> 8) & 0xFF)
               .arg(P & 0xFF));
    }
  };
  PaletteLines("RGB", [](uint32_t P) { return P; });
  if (C.OwnPalettes) {
    PaletteLines("DSK", DuskOf);
    PaletteLines("NGT", NightOf);
  }
  // The file's positions are the datum's: WGS 84 less the shift.
  auto LatText = [&](double Lat) { return QString::number(Lat - C.ShiftLat / 3600, 'f', 8); };
  auto LonText = [&](double Lon) { return QString::number(Reduced(Lon - C.ShiftLon / 3600), 'f', 8); };
  const TMercator Mercator;
  // Given Refs replace all four computed corner records.
  if (!C.Refs.isEmpty()) {
    for (const QString& R : C.Refs) Line(R);
  } else {
    // Corners; the rows between follow Mercator, as the projection line says.
    const std::array<std::array<double, 2>, 4> Corners{
        {{0, 0}, {double(C.Width), 0}, {double(C.Width), double(C.Height)}, {0, double(C.Height)}}};
    for (size_t I = 0; I < Corners.size(); ++I) {
      // Corners run clockwise from the top left, in pixel coordinates then latitude and longitude.
      const auto [Lat, Lon] = ChartGeo(C, Mercator, Corners[I][0], Corners[I][1]);
      Line(QStringLiteral("REF/%1,%2,%3,%4,%5")
               .arg(I + 1)
               .arg(Corners[I][0])
               .arg(Corners[I][1])
               .arg(LatText(Lat), LonText(Lon)));
    }
  }
  if (C.Border.empty()) {
    // A single point, numbered 1.
    Line(QStringLiteral("PLY/1,%1,%2").arg(LatText(C.North), LonText(C.West)));
  } else {
    for (size_t I = 0; I < C.Border.size(); ++I)
      Line(QStringLiteral("PLY/%1,%2,%3").arg(I + 1).arg(LatText(C.Border[I].first), LonText(C.Border[I].second)));
  }
  Line(QStringLiteral("DTM/%1,%2").arg(C.ShiftLat, 0, 'f', 2).arg(C.ShiftLon, 0, 'f', 2));
  for (const QString& Extra : C.ExtraLines) Line(Extra);
  // The reader wants at least 1000 bytes before the data; comments fill the header up.
  while (Out.size() < 1100) Line(QStringLiteral("! padding"));
  // After the 0x1A marker and a zero byte comes the bit depth the rows are coded in.
  Out.append('\x1A').append('\0').append(char(BitsPerPixel));
  std::vector<uint32_t> Offsets;
  for (int Y = 0; Y < C.Height; ++Y) {
    // Records where each row starts, then the row number from 1 as a varint.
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
    // A zero byte ends the row.
    Out.append('\0');
  }
  const uint32_t Table = uint32_t(Out.size());
  for (uint32_t O : Offsets) PutBigEndian(Out, O);
  // The file's last four bytes give where the offset table starts.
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
    // Degrees per pixel for a geographic chart, which ignores Skew.
    std::array<double, 6> Gt{C.West, (C.East - C.West) / C.Width, 0, C.North, 0, -(C.North - C.South) / C.Height};
    if (C.Mercator) {
      OSRImportFromEPSG(Srs, 3395);
      // Only a Mercator GeoTIFF carries Skew, through MercatorTransform.
      Gt = MercatorTransform(C, TMercator());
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
    // Band 1 takes red (shift 16), band 2 green (shift 8) and band 3 blue.
    const int Shift = 8 * (3 - Band);
    for (int Y = 0; Y < C.Height; ++Y) {
      for (int X = 0; X < C.Width; ++X) Row[size_t(X)] = uint8_t(TestChartPixel(X, Y) >> Shift);
      if (GDALRasterIO(GDALGetRasterBand(Ds, Band), GF_Write, 0, Y, C.Width, 1, Row.data(), C.Width, 1, GDT_Byte, 0,
                       0) != CE_None)
        throw std::runtime_error("could not write " + FileName.toStdString());
    }
  }
  // The dataset goes to disk here, on close.
  GDALClose(Ds);
}

bool CutFileShort(const QString& FileName, int Bytes, QByteArray& Kept) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadWrite)) return false;
  Kept = File.readAll();
  // Chopping more than the file holds leaves Kept empty, and the file is then cut to zero bytes.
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
    // Rows of 40 charts, 0.1 degrees apart: chart 85 gets South 50.2, West -4.5 and number
    // "B-0085".
    Chart.South = 50.0 + (I / 40) * 0.1;
    Chart.North = Chart.South + 0.1;
    Chart.West = -5.0 + (I % 40) * 0.1;
    Chart.East = Chart.West + 0.1;
    WriteTestKap(Folder + QStringLiteral("/c%1.kap").arg(I), Chart);
  }
}
