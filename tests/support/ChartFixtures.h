#pragma once
// Chart files made by the tests: a BSB/KAP chart written byte by byte, and GeoTIFF charts written
// with GDAL. Both carry the same picture: 32 x 32 pixel squares coloured from a small palette,
// so a pixel's colour is known at every position (TestChartPixel).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct TTestChart {
  QString Title = QStringLiteral("Test Harbour");
  QString Number = QStringLiteral("T-001");
  int Width = 600;
  int Height = 400;
  // Degrees; the corners of the raster. East may run past 180 for a chart across the date line
  // (the KAP file then names it as the engine does, in (-180, 180]).
  double North = 54.2;
  double South = 54.1;
  double West = 10.0;
  double East = 10.2;
  int Edition = 37;
  QString EditionDate = QStringLiteral("06/01/2010");
  // Written into the header when not empty ("VER/").
  QString Version = QStringLiteral("3.0");
  // GeoTIFF only: written in World Mercator (EPSG:3395) instead of geographic WGS 84.
  bool Mercator = false;
  // Degrees clockwise from the raster's up direction to north ("KNP/SK"). A skewed chart keeps the
  // centre and the scale of the unskewed one (in World Mercator, so a GeoTIFF needs Mercator).
  double Skew = 0;
  // KAP only. The horizontal datum ("KNP/GD") and its shift to WGS 84 in seconds ("DTM/"): the
  // picture stays where North..East say in WGS 84, and the file's positions are the datum's
  // (WGS 84 less the shift).
  QString Datum = QStringLiteral("WGS84");
  double ShiftLat = 0;
  double ShiftLon = 0;
  // KAP only: the border ("PLY/"), WGS 84 (latitude, longitude) in degrees; empty writes the
  // one-point record of older tests, which is no border.
  std::vector<std::pair<double, double>> Border;
  // KAP only: written instead of the computed "REF/" records when not empty.
  QStringList Refs;
  // KAP only: the dusk and night palettes ("DSK/", "NGT/"), TestChartDuskPixel/NightPixel.
  bool OwnPalettes = false;
  // KAP only: header lines added after the others.
  QStringList ExtraLines;
};

// $FFRRGGBB of the fixture picture at pixel (X, Y).
uint32_t TestChartPixel(int X, int Y);
// The same pixel in the chart's own dusk and night palettes.
uint32_t TestChartDuskPixel(int X, int Y);
uint32_t TestChartNightPixel(int X, int Y);

// Both throw std::runtime_error when the file cannot be written.
void WriteTestKap(const QString& FileName, const TTestChart& Chart);
// Count small KAP charts "c0.kap" ... in Folder (made when missing): 64 x 64 pixels, 0.1 degree
// squares in rows of 40 from 50 N 5 W, titled "Harbour <i>", numbered "B-0000" ...
void WriteTestKapGrid(const QString& Folder, int Count);
// Metadata items are written into the file's default domain (CHART_TITLE and the like).
void WriteTestGeoTiff(const QString& FileName, const TTestChart& Chart,
                      const std::map<QString, QString>& Metadata = {}, bool Georeferenced = true);

// Drops the last Bytes bytes of FileName (a chart list cut short, as by a full disk); Kept receives
// what stays. False when the file cannot be read or shortened.
bool CutFileShort(const QString& FileName, int Bytes, QByteArray& Kept);
