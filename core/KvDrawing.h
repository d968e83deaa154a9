#pragma once
// Drawing routines shared by the windows of every subsystem: the parts of grouped list views
// (group rows with their expand button, bottom lines, check boxes in cells), engine pictures on
// checkerboards, the layout of the navigation panels' value rows, the comparison of waypoints for
// editing several at once, and the position text of the status bar. UI thread only.

#include <kvlib/geo/KvGeoTypes.h>
#include <kvlib/graphics/KvColor.h>

#include <QString>

#include <cstdint>
#include <span>

class IBmp32;
class IWaypoint;
class IWaypointType;
class QAbstractItemView;
class QColor;
class QFont;
class QLabel;
class QModelIndex;
class QPainter;
class QPoint;
class QRect;
class QStyleOptionViewItem;
class QWidget;
struct TGeodeticDatum;

// The colour of Color (system colours resolved), opaque.
QColor TColorToQColor(TColor Color);

// ---- list views

// The group row's expand button inside the row rectangle Row: 11 x 11, vertically centred, from
// 16 to 5 pixels left of the right edge.
QRect GroupRowButtonRect(const QRect& Row);
// Whether Pos (viewport coordinates) lies on the expand button of a group row (a top-level row
// with children) of View; Index becomes the row under Pos (invalid when none). The row's
// rectangle spans the whole width of the viewport, as group rows do.
bool GroupRowButtonHitTest(const QAbstractItemView& View, const QPoint& Pos, QModelIndex& Index);
// The button in its rectangle in Row, drawn as a tool button (hot, pressed) with a black 5 x 5
// triangle pointing up when Expanded, down when collapsed.
void DrawGroupRowButton(QPainter& Painter, const QWidget* Widget, const QRect& Row, bool Expanded, bool Pressed,
                        bool Hot);
// A cell of a group row like a header: Rect shrunk by 1 pixel at top and bottom, filled with
// Brush, lines in Pen at top and bottom, a left line when First, a right line when Last (or
// RightLine). The first and last cells are also narrowed by 1 pixel on their outer side.
void PaintGroupRowCell(QPainter& Painter, const QRect& Rect, bool First, bool Last, const QColor& Brush,
                       const QColor& Pen, bool RightLine);
// A line in the button-face colour along the bottom row of Rect (between list items).
void DrawBottomLine(QPainter& Painter, const QRect& Rect, const QColor& ButtonFace);
// The 16 x 16 rectangle of a check box in a cell: centred in the cell's width, its centre one
// pixel below the cell's vertical centre.
QRect CellCheckBoxRect(const QRect& Cell);
// The check box of State in CellCheckBoxRect(Option.rect), drawn by the style.
void DrawCellCheckBox(QPainter& Painter, const QStyleOptionViewItem& Option, int State);
// On a mouse release at Pos (viewport coordinates): when a row is hit in column 0 and Pos lies
// over the check box of that cell, its check state toggles (checked becomes unchecked, anything
// else checked). Returns whether it toggled.
bool ToggleCellCheckBoxAt(QAbstractItemView& View, const QPoint& Pos);

// A focus rectangle in white dots on black.
void DrawInvertedFocusRect(QPainter& Painter, const QRect& Rect);
// A cell that looks like a combo box showing Text (3 pixels in from its content's edge), with the
// drop-down button at its right when ShowButton; drawn by Widget's style.
void DrawComboBoxCell(QPainter& Painter, const QRect& Rect, const QString& Text, const QFont& Font, bool ShowButton,
                      const QWidget* Widget);

// ---- pictures

// Alpha << 24 with red, green and blue of Color (system colours resolved first).
uint32_t ColorToBmp32Color(TColor Color, uint8_t Alpha);
// The reverse, alpha dropped.
TColor Bmp32ColorToColor(uint32_t Value);
// Columns x Rows cells of fractional size starting at (-0.5, -0.5), each filled one pixel larger
// than its size so that no gaps remain; Color1 where column + row is even.
void DrawCheckerboard(int Columns, int Rows, uint32_t Color1, uint32_t Color2, IBmp32& Bitmap);
// Resampled to Round(Factor x Width) by Round(Factor x Height), ties to even; nothing for Factor 1.
void ScaleBmp32(IBmp32& Bitmap, double Factor);
// Draws into Rect a picture of its size: the background is a copy of what Painter's device holds
// under Rect (CopyBackground), or a CheckerCells x CheckerCells checkerboard (CheckerCells > 0),
// or Color1; Picture (may be nullptr) scaled by Scale is blended on top, centred.
void DrawIconCentered(const IBmp32* Picture, QPainter& Painter, const QRect& Rect, double Scale, int CheckerCells,
                      uint32_t Color1, uint32_t Color2, bool CopyBackground);

// The chooser of where a waypoint type writes the name: a 6 x 6 checkerboard of Width x Height,
// Picture (may be nullptr) at half size in the centre and, with ShowName, cell Cell of a 3 x 3 grid
// (numbered down the columns: 0 top left, 1 middle left ... 8 bottom right) in translucent light
// blue with a blue border and the word "naam" in Font.
void DrawNameOriginPreview(QPainter& Painter, int Width, int Height, const IBmp32* Picture, int Cell, const QFont& Font,
                           bool ShowName);
// As LoadPictureFile (KvLibNavigation.h), with the file's bits per pixel.
void LoadImageToBmp32(const QString& FileName, IBmp32& Picture, int32_t& BitsPerPixel);

// ---- several waypoints at once

// Bits of the properties in which any waypoint differs from the last: 1 name (with case),
// 2 type, 4 proximity radius, 8 scale, 16 comment (with case), 32 database. 0 for fewer than two.
int GetWaypointsDifferences(std::span<IWaypoint* const> Waypoints);
// Bits of the label fonts whose colour, size or style differ between any type and the last:
// 1 light characteristic, 2 main text, 4 subtext.
uint8_t GetWaypointTypesFontDifferences(std::span<IWaypointType* const> Types);

// ---- navigation panels

// The text colour of a panel label: the disabled panel colour when not Enabled, the picture
// colour Color when UseColor and Color is not 0, else the window text colour. Nothing for nullptr.
void SetPanelTextColor(QLabel* Control, uint32_t Color, bool Enabled, bool UseColor);
// Centres the row Value + Unit in Panel, 2 pixels apart, Unit's top following its vertical
// alignment; likewise Value2 + Unit2 (+ Extra) when Caption2 and Unit2 are given. Values and
// units take Color, captions the window text colour; Button (may be nullptr) follows Enabled.
void ArrangeNavPanelControls(QWidget* Panel, QLabel* Caption, QLabel* Value, QLabel* Unit, QLabel* Caption2,
                             QLabel* Value2, QLabel* Unit2, QWidget* Button, QWidget* Extra, uint32_t Color,
                             bool Enabled, bool UseColor);

// ---- texts

// Mode of PositionToText for the pointer position in the status bar (the only mode).
constexpr int32_t PositionTextPointer = 1;
// Position (WGS 84, radians) in Datum as "lat / lon (datum)": the datum's name for a named one,
// "shift" or "params" for the others; Format 0..2 with its default decimals and the hemisphere
// letters of the current language. Text is "" when the position cannot be converted.
void PositionToText(const TGeoPoint& Position, int32_t Mode, const TGeodeticDatum& Datum, int32_t Format,
                    QString& Text);
