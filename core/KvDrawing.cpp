/*
 * Painting helpers for the forms: list-view group rows with a fold button, and centred check boxes
 * and combo-box cells drawn by the current style. Engine pictures are composed on an opaque IBmp32
 * canvas, over a checkerboard, a plain colour or the copied background, and then drawn through a
 * QPainter. Further helpers build difference masks for editing several waypoints or types, lay out
 * and colour navigation panels, and produce a position's status text. Calls without a widget use
 * the application's style and palette.
 */
#include "KvDrawing.h"

#include "HemisphereLetters.h"
#include "KvColors.h"
#include "KvLibNavigation.h"
#include "KvLibWaypoints.h"
#include "KvNightColors.h"
#include "KvNightscreen.h"

#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvGeoDatum.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

QColor TColorToQColor(TColor Color) {
  const TColor C = KvColorToRGB(Color);
  return QColor(TColorRed(C), TColorGreen(C), TColorBlue(C));
}

// ---- list views

QRect GroupRowButtonRect(const QRect& Row) {
  // An 11-pixel square, 16 pixels in from the row's right edge and centred vertically. Example: a
  // row from x 0 to 199 and y 20 to 39 gives left 184 and top 20 + (20 - 11) / 2 = 24.
  constexpr int Size = 11;
  const int Top = Row.top() + (Row.height() - Size) / 2;
  return QRect(Row.right() + 1 - 16, Top, Size, Size);
}

bool GroupRowButtonHitTest(const QAbstractItemView& View, const QPoint& Pos, QModelIndex& Index) {
  Index = View.indexAt(Pos);
  // Only top-level rows whose first column has children carry the button; any other hit returns
  // false, with Index still set to the item under Pos.
  if (!Index.isValid() || Index.parent().isValid() || !View.model()->hasChildren(Index.siblingAtColumn(0)))
    return false;
  QRect Row = View.visualRect(Index);
  // The row is widened to the whole viewport, so the button is tested at the viewport's right edge
  // whichever column was hit.
  Row.setLeft(0);
  Row.setRight(View.viewport()->width() - 1);
  return GroupRowButtonRect(Row).contains(Pos);
}

void DrawGroupRowButton(QPainter& Painter, const QWidget* Widget, const QRect& Row, bool Expanded, bool Pressed,
                        bool Hot) {
  const QRect R = GroupRowButtonRect(Row);
  QStyle* Style = Widget ? Widget->style() : QApplication::style();
  // Hot or pressed rows get a raised tool-button panel, sunken while pressed; otherwise the button
  // is a thin frame in the Dark colour.
  if (Hot || Pressed) {
    QStyleOptionToolButton Opt;
    Opt.rect = R;
    Opt.state = QStyle::State_Enabled | QStyle::State_AutoRaise | QStyle::State_MouseOver | QStyle::State_Raised;
    if (Pressed) Opt.state |= QStyle::State_Sunken;
    Style->drawPrimitive(QStyle::PE_PanelButtonTool, &Opt, &Painter, Widget);
  } else {
    Painter.save();
    Painter.setPen((Widget ? Widget->palette() : QApplication::palette()).color(QPalette::Dark));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(R.adjusted(0, 0, -1, -1));
    Painter.restore();
  }
  // A 5 x 5 triangle: its base 5 pixels wide, its height 3 rows, centred in the button.
  const QPointF C = QRectF(R).center();
  QPainterPath Path;
  // When expanded the apex is above the centre and the triangle points up; when collapsed it
  // points down.
  if (Expanded) {
    Path.moveTo(C.x() - 2.5, C.y() + 1.5);
    Path.lineTo(C.x() + 2.5, C.y() + 1.5);
    Path.lineTo(C.x(), C.y() - 1.5);
  } else {
    Path.moveTo(C.x() - 2.5, C.y() - 1.5);
    Path.lineTo(C.x() + 2.5, C.y() - 1.5);
    Path.lineTo(C.x(), C.y() + 1.5);
  }
  Path.closeSubpath();
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing, true);
  Painter.fillPath(Path, QColor(Qt::black));
  Painter.restore();
}

void PaintGroupRowCell(QPainter& Painter, const QRect& Rect, bool First, bool Last, const QColor& Brush,
                       const QColor& Pen, bool RightLine) {
  // Each cell is inset by one pixel at top and bottom, and also at the left of the first cell and
  // the right of the last. The row's cells thus form one framed bar whose side edges are drawn
  // only at its ends, or after a cell with RightLine.
  QRect R = Rect.adjusted(First ? 1 : 0, 1, Last ? -1 : 0, -1);
  Painter.save();
  Painter.fillRect(R, Brush);
  Painter.setPen(Pen);
  Painter.drawLine(R.topLeft(), R.topRight());
  Painter.drawLine(R.bottomLeft(), R.bottomRight());
  if (First) Painter.drawLine(R.topLeft(), R.bottomLeft());
  if (Last || RightLine) Painter.drawLine(R.topRight(), R.bottomRight());
  Painter.restore();
}

void DrawBottomLine(QPainter& Painter, const QRect& Rect, const QColor& ButtonFace) {
  Painter.save();
  Painter.setPen(ButtonFace);
  Painter.drawLine(Rect.bottomLeft(), Rect.bottomRight());
  Painter.restore();
}

QRect CellCheckBoxRect(const QRect& Cell) {
  constexpr int Size = 16;
  // A 16-pixel square centred in the cell and moved one pixel down. Example: a 60 x 20 cell at
  // (100, 40) gives (122, 43).
  return QRect(Cell.left() + (Cell.width() - Size) / 2, Cell.top() + (Cell.height() - Size) / 2 + 1, Size, Size);
}

void DrawCellCheckBox(QPainter& Painter, const QStyleOptionViewItem& Option, int State) {
  QStyleOptionViewItem Opt(Option);
  Opt.rect = CellCheckBoxRect(Option.rect);
  // The incoming check flags are cleared so that exactly one of On, NoChange and Off follows
  // State.
  Opt.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
  Opt.state |= State == Qt::Checked             ? QStyle::State_On
               : State == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                : QStyle::State_Off;
  QStyle* Style = Option.widget ? Option.widget->style() : QApplication::style();
  Style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Opt, &Painter, Option.widget);
}

bool ToggleCellCheckBoxAt(QAbstractItemView& View, const QPoint& Pos) {
  const QModelIndex Index = View.indexAt(Pos);
  // Only a first-column cell with a check state can toggle; otherwise the result is false and the
  // model is untouched.
  if (!Index.isValid() || Index.column() != 0) return false;
  const QVariant State = Index.data(Qt::CheckStateRole);
  if (!State.isValid()) return false;
  const QRect Cell = View.visualRect(Index);
  const QRect Box = CellCheckBoxRect(Cell);
  // Only the box's x range is tested, so a click at any height of the cell within those columns
  // toggles the state.
  if (Pos.x() < Box.left() || Pos.x() > Box.right()) return false;
  // A partially checked cell goes to Checked, as an unchecked one does; the return value is the
  // model's answer to setData.
  const auto Next = State.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
  return View.model()->setData(Index, Next, Qt::CheckStateRole);
}

void DrawInvertedFocusRect(QPainter& Painter, const QRect& Rect) {
  Painter.save();
  // Opaque mode fills the gaps of the white dotted pen with black.
  Painter.setBackgroundMode(Qt::OpaqueMode);
  Painter.setBackground(Qt::black);
  Painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(Rect.adjusted(0, 0, -1, -1));
  Painter.restore();
}

void DrawComboBoxCell(QPainter& Painter, const QRect& Rect, const QString& Text, const QFont& Font, bool ShowButton,
                      const QWidget* Widget) {
  QStyle* Style = Widget ? Widget->style() : QApplication::style();
  const QPalette Pal = Widget ? Widget->palette() : QApplication::palette();
  Painter.save();
  // Clipping is turned off so the cell covers its whole Rect even when the painter was clipped
  // more narrowly.
  Painter.setClipping(false);
  Painter.fillRect(Rect, Pal.color(QPalette::Base));
  QStyleOptionComboBox Opt;
  Opt.rect = Rect;
  Opt.palette = Pal;
  Opt.state = QStyle::State_Enabled;
  Opt.frame = true;
  Opt.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField | QStyle::SC_ComboBoxArrow;
  QRect Content = Rect.adjusted(1, 1, -1, -1);
  if (ShowButton) {
    Style->drawComplexControl(QStyle::CC_ComboBox, &Opt, &Painter, Widget);
    Content = Style->subControlRect(QStyle::CC_ComboBox, &Opt, QStyle::SC_ComboBoxEditField, Widget);
  } else {
    // Styles draw a combo box's arrow whatever its sub-controls say: without a choice the cell is
    // the box's frame alone.
    Painter.setPen(Pal.color(QPalette::Mid));
    Painter.drawRect(Rect.adjusted(0, 0, -1, -1));
  }
  Painter.setFont(Font);
  Painter.setPen(Pal.color(QPalette::Text));
  Painter.drawText(Content.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Text);
  Painter.restore();
}

// ---- pictures

uint32_t ColorToBmp32Color(TColor Color, uint8_t Alpha) { return ColorToARGB(Color, Alpha); }

TColor Bmp32ColorToColor(uint32_t Value) {
  return MakeTColor(static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value));
}

void DrawCheckerboard(int Columns, int Rows, uint32_t Color1, uint32_t Color2, IBmp32& Bitmap) {
  if (Columns <= 0 || Rows <= 0) return;
  // Cell sizes are fractional so the cells cover the bitmap evenly. Each rectangle starts half a
  // pixel up and to the left and reaches one pixel past its share. Example: width 100 in 6 columns
  // gives W = 16.67, so column 1 spans 16.17 to 33.83.
  const double W = double(Bitmap.GetWidth()) / Columns;
  const double H = double(Bitmap.GetHeight()) / Rows;
  for (int Row = 0; Row < Rows; ++Row)
    for (int Col = 0; Col < Columns; ++Col) {
      const double X = -0.5 + Col * W, Y = -0.5 + Row * H;
      Bitmap.FillRect(X, Y, X + W + 1, Y + H + 1, (Col + Row) % 2 == 0 ? Color1 : Color2);
    }
}

void ScaleBmp32(IBmp32& Bitmap, double Factor) {
  // Otherwise both sides are rounded to the nearest pixel, with ties to even: 1.5 x 33 = 49.5
  // becomes 50.
  if (Factor == 1.0) return;
  const auto Scaled = [Factor](int32_t N) { return static_cast<int32_t>(std::nearbyint(Factor * N)); };
  Bitmap.Resample(Scaled(Bitmap.GetWidth()), Scaled(Bitmap.GetHeight()));
}

void DrawIconCentered(const IBmp32* Picture, QPainter& Painter, const QRect& Rect, double Scale, int CheckerCells,
                      uint32_t Color1, uint32_t Color2, bool CopyBackground) {
  if (Rect.isEmpty()) return;
  TKvPtr<IBmp32> Canvas(Bmp32Create(Rect.width(), Rect.height(), KvBmp32Opaque));
  // The background is the painter's device content under Rect, else a CheckerCells x CheckerCells
  // checkerboard, else Color1 alone. A device that is not an image, pixmap or widget leaves the
  // canvas as it was created.
  if (CopyBackground && Painter.device()) {
    // The painter's transformation is not applied: callers paint in device coordinates.
    QPaintDevice* Device = Painter.device();
    if (const auto* Image = dynamic_cast<const QImage*>(Device))
      Canvas->AssignImage(Image->copy(Rect));
    else if (const auto* Pixmap = dynamic_cast<const QPixmap*>(Device))
      Canvas->AssignImage(Pixmap->copy(Rect).toImage());
    else if (auto* Widget = dynamic_cast<QWidget*>(Device))
      Canvas->AssignImage(Widget->grab(Rect).toImage());
  } else if (CheckerCells > 0) {
    DrawCheckerboard(CheckerCells, CheckerCells, Color1, Color2, *Canvas);
  } else {
    Canvas->Clear(Color1);
  }
  if (Picture && Picture->GetWidth() > 0 && Picture->GetHeight() > 0) {
    const double W = Picture->GetWidth() * Scale, H = Picture->GetHeight() * Scale;
    // Centred at Scale and shifted half a pixel like the checkerboard cells. Example: a 32-pixel
    // picture at Scale 2 in a 100-pixel rect starts at (100 - 64) / 2 - 0.5 = 17.5.
    Picture->DrawTo(*Canvas, (Rect.width() - W) / 2 - 0.5, (Rect.height() - H) / 2 - 0.5, Scale);
  }
  // The destination uses QRect's inclusive right and bottom edges plus one, matching the source
  // rectangle's full width and height.
  Canvas->Draw(Painter, TKvRect{Rect.left(), Rect.top(), Rect.right() + 1, Rect.bottom() + 1},
               TKvRect{0, 0, Rect.width(), Rect.height()});
}

void DrawNameOriginPreview(QPainter& Painter, int Width, int Height, const IBmp32* Picture, int Cell, const QFont& Font,
                           bool ShowName) {
  if (Width <= 0 || Height <= 0) return;
  TKvPtr<IBmp32> Canvas(Bmp32Create(Width, Height, KvBmp32Opaque));
  DrawCheckerboard(6, 6, CheckerColor1(), CheckerColor2(), *Canvas);
  if (Picture && Picture->GetWidth() > 0)
    Picture->DrawTo(*Canvas, (Width - Picture->GetWidth() * 0.5) / 2 - 0.5, (Height - Picture->GetHeight() * 0.5) / 2 - 0.5,
                    0.5);
  Canvas->Draw(Painter, TKvRect{0, 0, Width, Height}, TKvRect{0, 0, Width, Height});
  // Cell 0 to 8 picks a square of a 3 x 3 grid, with the column Cell / 3 and the row Cell % 3. Any
  // other Cell, or ShowName off, draws only the preview. Example: Cell 5 is column 1, row 2, which
  // in a 90 x 60 box is the rectangle at (30, 40), 30 x 20.
  if (!ShowName || Cell < 0 || Cell > 8) return;
  uint32_t Fill = 0x80E0E0FF, Border = 0xFF8080FF;
  // While the night screen is active, the highlight's fill and border go through its RGB
  // conversion.
  if (INightScreen* Night = NightScreen(); Night && Night->IsActive()) {
    Fill = Night->ConvertRGB(Fill);
    Border = Night->ConvertRGB(Border);
  }
  const auto ToQ = [](uint32_t C) { return QColor::fromRgba(C); };
  const int Col = Cell / 3, Row = Cell % 3;
  // Every edge comes from integer division of its own boundary, so the three cells tile the box
  // without gaps even when its size is not divisible by 3.
  const QRect R(Col * Width / 3, Row * Height / 3, (Col + 1) * Width / 3 - Col * Width / 3,
                (Row + 1) * Height / 3 - Row * Height / 3);
  Painter.save();
  Painter.fillRect(R, ToQ(Fill));
  Painter.setPen(ToQ(Border));
  Painter.drawRect(R.adjusted(0, 0, -1, -1));
  Painter.setFont(Font);
  Painter.setPen(TColorToQColor(clBlack));
  // The word stands for the waypoint's name, in the user's language.
  static constexpr TLanguageStrings TextName = {"name", "naam", "Name", "nom", "nombre", "nome", "navn", "namn"};
  Painter.drawText(R, Qt::AlignCenter | Qt::TextSingleLine, LangStr(TextName));
  Painter.restore();
}

void LoadImageToBmp32(const QString& FileName, IBmp32& Picture, int32_t& BitsPerPixel) {
  LoadPictureFile(FileName, Picture, &BitsPerPixel);
}

// ---- several waypoints at once

int GetWaypointsDifferences(std::span<IWaypoint* const> Waypoints) {
  // Fewer than two waypoints cannot differ, giving 0. Each other waypoint is compared with the
  // last, setting 1 name, 2 type, 4 proximity, 8 scale, 16 comment and 32 database.
  if (Waypoints.size() < 2) return 0;
  const IWaypoint* Last = Waypoints.back();
  const QString Name = GetWaypointItemName(Last);
  const QString Comment = GetWaypointComment(Last);
  int Bits = 0;
  for (const IWaypoint* W : Waypoints.first(Waypoints.size() - 1)) {
    if (GetWaypointItemName(W) != Name) Bits |= 1;
    if (W->GetType() != Last->GetType()) Bits |= 2;
    if (W->GetProximity() != Last->GetProximity()) Bits |= 4;
    if (W->GetScale() != Last->GetScale()) Bits |= 8;
    if (GetWaypointComment(W) != Comment) Bits |= 16;
    if (W->GetDatabase() != Last->GetDatabase()) Bits |= 32;
  }
  return Bits;
}

uint8_t GetWaypointTypesFontDifferences(std::span<IWaypointType* const> Types) {
  // The same scheme for waypoint types: each is compared with the last, setting 1 for
  // GetLightCharFont, 2 for the main text font and 4 for the subtext font.
  if (Types.size() < 2) return 0;
  const IWaypointType* Last = Types.back();
  uint8_t Bits = 0;
  for (const IWaypointType* T : Types.first(Types.size() - 1)) {
    if (!(T->GetLightCharFont() == Last->GetLightCharFont())) Bits |= 1;
    if (!(T->GetMainTextFont() == Last->GetMainTextFont())) Bits |= 2;
    if (!(T->GetSubtextFont() == Last->GetSubtextFont())) Bits |= 4;
  }
  return Bits;
}

// ---- navigation panels

void SetPanelTextColor(QLabel* Control, uint32_t Color, bool Enabled, bool UseColor) {
  if (!Control) return;
  QColor C;
  // Disabled text takes NavPanelColor2. Enabled text with UseColor takes the engine colour, where
  // 0 counts as none; otherwise the active WindowText colour already in the palette stays. The
  // colour is then written to all three palette groups.
  if (!Enabled)
    C = TColorToQColor(NavPanelColor2());
  else if (UseColor && Color != 0)
    C = TColorToQColor(Bmp32ColorToColor(Color));
  else
    C = Control->palette().color(QPalette::Active, QPalette::WindowText);
  QPalette P = Control->palette();
  P.setColor(QPalette::Active, QPalette::WindowText, C);
  P.setColor(QPalette::Inactive, QPalette::WindowText, C);
  P.setColor(QPalette::Disabled, QPalette::WindowText, C);
  Control->setPalette(P);
}

namespace {

// Unit's top beside Value, following the unit's vertical alignment.
int UnitTop(const QLabel& Value, const QLabel& Unit) {
  const Qt::Alignment V = Unit.alignment() & Qt::AlignVertical_Mask;
  // Top- and bottom-aligned units sit 2 pixels inside the value's top or bottom edge; any other
  // alignment keeps the unit's own y.
  if (V & Qt::AlignTop) return Value.y() + 2;
  if (V & Qt::AlignBottom) return Value.geometry().bottom() + 1 - Unit.height() - 2;
  return Unit.y();
}

// Centres Value, Unit (and Extra) in Panel's width, 2 pixels apart.
void CentreRow(const QWidget& Panel, QLabel& Value, QLabel& Unit, QWidget* Extra) {
  int Width = Value.width() + 2 + Unit.width();
  if (Extra) Width += 2 + Extra->width();
  // Example: a 200-wide panel with a value 60 wide and a unit 30 wide gives 92 in all, so the
  // value starts at 54 and the unit at 116.
  int X = (Panel.width() - Width) / 2;
  Value.move(X, Value.y());
  X += Value.width() + 2;
  Unit.move(X, UnitTop(Value, Unit));
  if (Extra) Extra->move(X + Unit.width() + 2, Extra->y());
}

}  // namespace

void ArrangeNavPanelControls(QWidget* Panel, QLabel* Caption, QLabel* Value, QLabel* Unit, QLabel* Caption2,
                             QLabel* Value2, QLabel* Unit2, QWidget* Button, QWidget* Extra, uint32_t Color,
                             bool Enabled, bool UseColor) {
  // Value and Unit are required. The second row needs Caption2, Value2 and Unit2, and Extra is
  // placed only on that row; null labels are skipped when colouring.
  if (!Panel || !Value || !Unit) return;
  CentreRow(*Panel, *Value, *Unit, nullptr);
  const bool Second = Caption2 && Unit2 && Value2;
  if (Second) CentreRow(*Panel, *Value2, *Unit2, Extra);
  for (QLabel* L : {Value, Unit, Value2, Unit2}) SetPanelTextColor(L, Color, Enabled, UseColor);
  // Captions follow Enabled only and never take Color.
  for (QLabel* L : {Caption, Caption2}) SetPanelTextColor(L, 0, Enabled, false);
  if (Button) Button->setEnabled(Enabled);
}

// ---- texts

void PositionToText(const TGeoPoint& Position, int32_t Mode, const TGeodeticDatum& Datum, int32_t Format,
                    QString& Text) {
  Text.clear();
  // Text stays empty unless Mode is PositionTextPointer.
  if (Mode != PositionTextPointer) return;
  TGeoPoint P;
  IKvError* Error = nullptr;
  // A position the datum cannot take (beyond a pole) has no text: the status bar shows none.
  if (!GeodeticDatumTransform2(Position, GeodeticsGetGlobals().DefaultDatum, Datum, P, Error)) return;
  // Format is clamped to 0..2 only to pick the decimals; the angle texts still receive Format as
  // given.
  const int32_t Decimals = GetDefAngleDecimals()[static_cast<size_t>(std::clamp(Format, 0, 2))];
  QString Lat, Lon;
  AngleToHemisphereText(Decimals, LangStr(LetterNorth).front(), LangStr(LetterSouth).front(), P.Latitude, Format,
                        AngleKindLatitude, AngleFlagHemisphere, Lat);
  AngleToHemisphereText(Decimals, LangStr(LetterEast).front(), LangStr(LetterWest).front(), P.Longitude, Format,
                        AngleKindLongitude, AngleFlagHemisphere, Lon);
  // If either angle gives no text, there is no text at all.
  if (Lat.isEmpty() || Lon.isEmpty()) return;
  Text = Lat + QStringLiteral(" / ") + Lon;
  // The suffix names the datum the coordinates are in: its name, or "(shift)" or "(params)" for
  // the other kinds.
  switch (Datum.Kind) {
    case TGeoDatumKind::Named: Text += QStringLiteral(" (") + QString::fromStdString(Datum.Name) + u')'; break;
    case TGeoDatumKind::Shift: Text += QStringLiteral(" (shift)"); break;
    case TGeoDatumKind::Params: Text += QStringLiteral(" (params)"); break;
  }
}
