#pragma once
// Lines of waypoint and route point text files as a text format profile lays them out: the export
// writes one line per point (FormatProfileLine); the import splits a file into lines of fields,
// checks every cell by its column (ValidateColumn) and builds a point from the valid cells of a
// line (ReadAngle, BuildRow). A field holding the separator or a quote is written in double quotes
// with its quotes doubled, and read back so; a line break inside a text is written as a blank, as a
// field never spans lines. Every column has its field, an undefined one an empty field. Lengths
// metres, angles radians. UI thread (the profile objects).

#include <kvlib/base/KvTypes.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QString>
#include <QStringList>

#include <vector>

class ITxtFormatProfile;
struct TFormatSettings;

// One point the import takes from a valid line.
struct TPointData {
  QString FileName;
  QString GroupName;
  TGUID GroupGUID;
  int Index = 0;
  bool Selected = true;
  QString Name;
  double Latitude = 0;
  double Longitude = 0;
  double Height = 0;
  double Proximity = -1;  // -1: the profile has no proximity column
  double Radius = -1;     // -1: the profile has no radius column
  QString RouteName;
  QString SubName;
  QString TypeName;
  bool UseDefaultType = false;
  TGUID TypeGUID;
};

// A line of a file split into cells (one per column), each with its check, and the point the
// line gives with its own check.
struct TTxtFormatRow {
  QStringList Cells;
  std::vector<bool> CellValid;
  bool Valid = false;
  TPointData Point;
};

// The line of one point: for a waypoint its name, sub name, type name, first group name,
// position, proximity and radius 0; for a route point its name, empty texts, position,
// proximity 0 and radius. Numbers in fixed notation with the profile's decimal separator.
void FormatProfileLine(const QString& Name, const QString& SubName, const QString& TypeName, const QString& GroupName,
                       const TWaypointPosition& Position, float Proximity, float Radius, ITxtFormatProfile* Profile,
                       QString& Line);

// The lines of a file's text as fields: lines end at CR, LF or CR LF; empty lines are left out. A
// field that starts with a double quote whose closing quote (the first one not doubled) stands
// right before a separator or the line end runs to that quote ("" is one quote inside),
// separators included; any other quote is a plain character of its field, so that it cannot take
// the fields or lines after it. A separator of code 0 never matches.
std::vector<QStringList> SplitProfileLines(const QString& Text, char32_t FieldSeparator);
// Cells for ColumnCount columns: missing fields are empty, surplus ones left out; all unchecked.
TTxtFormatRow MakeTxtFormatRow(const QStringList& Fields, int ColumnCount);

// Format with the profile's decimal separator, the rest as Base (the user's locale).
TFormatSettings ProfileNumberFormat(const ITxtFormatProfile* Profile, const TFormatSettings& Base);

// Whether Text is a valid cell of column Column (its kind's rules and the range of its type).
bool ValidateCell(ITxtFormatProfile* Profile, int Column, const QString& Text, const TFormatSettings& Format);
// Checks the cell of column Column in every row.
void ValidateColumn(ITxtFormatProfile* Profile, int Column, std::vector<TTxtFormatRow>& Rows,
                    const TFormatSettings& Format);
// The angle of KindKey (KIND_LATITUDE or KIND_LONGITUDE) from the row's checked cells: the
// columns of the kind must hold exactly one of the type sets radians; decimal degrees; degrees
// and decimal minutes; degrees, minutes and decimal seconds; position text, each cell valid.
// A leading "-" of the degrees makes the whole angle negative, also for "-0".
bool ReadAngle(ITxtFormatProfile* Profile, const TTxtFormatRow& Row, const QString& KindKey, double& Angle,
               const TFormatSettings& Format);
// Fills Row.Point from the checked cells and sets Row.Valid: a position, and a proximity
// (waypoints) or radius (routes) when the profile has a column of it.
void BuildRow(ITxtFormatProfile* Profile, TTxtFormatRow& Row, const TFormatSettings& Format);
// BuildRow for every row.
void BuildRows(ITxtFormatProfile* Profile, std::vector<TTxtFormatRow>& Rows, const TFormatSettings& Format);
