/*
 * Holds the arithmetic for an icon's origin track bar and for fitting a picture, and reads or
 * rewrites the alpha of a 32-bit picture row by row using its pitch. DrawPictureShown is the path
 * by which these widgets put a picture on screen: while a night screen is active it converts a
 * copy of the picture, then centres it over a checkerboard or a plain background. TPictureView
 * maps a mouse release back to a picture pixel through PixelAt, using the same centring, and
 * reports it to OnPixel or OnMiss.
 */
#include "WaypointTypeTools.h"

#include <core/KvDrawing.h>
#include <core/KvHTMLHelp.h>
#include <core/KvMath.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/graphics/KvNightScreen.h>

#include <QBoxLayout>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace {

constexpr TLanguageStrings TextHelp = {"&Help (F1)", "&Help (F1)",  "&Hilfe (F1)", "&Aide (F1)",
                                       "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};

}  // namespace

float TypeOriginReset(int Size, bool Half) {
  const float Middle = static_cast<float>(Size) / 2.0f;
  // Size 31: 15 (centre of pixel 15), or 15.5 when Half; Size 32: 16, or 15.5 (the edge between
  // pixels 15 and 16) when Half.
  return ((Size % 2 == 0) == Half) ? Middle - 0.5f : Middle;
}

// Half has one position more because it counts edges: Size 32 gives 0..32 rather than 0..31.
int TypeOriginBarMax(int Size, bool Half) { return Half ? Size : Size - 1; }

// The inverse of TypeOriginFromBar: with Half, origin 15.5 becomes position 16.
int TypeOriginBarPos(float Origin, bool Half) { return RoundHalfUpSingle(Half ? Origin + 0.5f : Origin); }

float TypeOriginFromBar(int Position, bool Half) {
  return Half ? static_cast<float>(Position) - 0.5f : static_cast<float>(Position);
}

double TypePictureFitFactor(int Width, int Height, int MaxSize) {
  if (Width <= MaxSize && Height <= MaxSize) return 1.0;
  // Only shrinks: 64 x 32 into 32 gives min(0.5, 1) = 0.5.
  return std::min(double(MaxSize) / Width, double(MaxSize) / Height);
}

TTransparency AnalyseTransparency(const IBmp32& Picture) {
  TTransparency Result;
  const auto* Row = reinterpret_cast<const uint8_t*>(Picture.GetPixels());
  // A picture without pixels gives CanPick true and no colour, as does a fully opaque one.
  if (!Row) return Result;
  // Rows advance by the pitch in bytes; alpha is the top byte of each 32-bit pixel.
  for (int32_t Y = 0; Y < Picture.GetHeight(); ++Y, Row += Picture.GetPitch()) {
    const auto* Pixel = reinterpret_cast<const uint32_t*>(Row);
    for (int32_t X = 0; X < Picture.GetWidth(); ++X) {
      const uint32_t Value = Pixel[X];
      const uint32_t Alpha = Value >> 24;
      if (Alpha == 255) continue;
      // A partly transparent pixel, or a transparent pixel whose full value differs from the first
      // one seen, ends the scan with CanPick false.
      if (Alpha != 0 || (Result.Colour && *Result.Colour != Value)) {
        Result.CanPick = false;
        Result.Colour.reset();
        return Result;
      }
      Result.Colour = Value;
    }
  }
  return Result;
}

void ApplyTransparentColour(IBmp32& Picture, std::optional<uint32_t> Colour) {
  if (!Colour) {
    Picture.SetAlpha(255);
    return;
  }
  // The whole value counts, alpha included: a picture whose background is transparent black keeps
  // its opaque black pixels.
  auto* Row = reinterpret_cast<uint8_t*>(Picture.GetPixels());
  if (!Row) return;
  for (int32_t Y = 0; Y < Picture.GetHeight(); ++Y, Row += Picture.GetPitch()) {
    auto* Pixel = reinterpret_cast<uint32_t*>(Row);
    for (int32_t X = 0; X < Picture.GetWidth(); ++X)
      Pixel[X] = (Pixel[X] & 0x00FFFFFFu) | (Pixel[X] == *Colour ? 0u : 0xFF000000u);
  }
}

QBoxLayout* CreateDialogButtons(QDialog* Dialog, int HelpContext, TDialogButtons& Buttons) {
  Buttons.Help = new QPushButton(LangStr(TextHelp), Dialog);
  // Only OK is the default, so Enter accepts even while Help or Cancel has focus.
  Buttons.Help->setAutoDefault(false);
  Buttons.Ok = new QPushButton(LangStr(HarvexTexts::OK), Dialog);
  Buttons.Ok->setDefault(true);
  Buttons.Cancel = new QPushButton(LangStr(HarvexTexts::Cancel), Dialog);
  Buttons.Cancel->setAutoDefault(false);
  // With context 0 neither the click handler nor the F1 shortcut is created.
  if (HelpContext != 0) {
    QObject::connect(Buttons.Help, &QPushButton::clicked, Dialog, [HelpContext] { HTMLHelper().ShowContext(HelpContext); });
    auto* F1 = new QShortcut(QKeySequence(Qt::Key_F1), Dialog);
    // F1 clicks the button, so the key and the mouse share one handler.
    QObject::connect(F1, &QShortcut::activated, Buttons.Help, &QPushButton::click);
  }
  QObject::connect(Buttons.Ok, &QPushButton::clicked, Dialog, &QDialog::accept);
  QObject::connect(Buttons.Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
  // The layout is returned without a parent; the caller has to add it to the dialog.
  auto* Row = new QHBoxLayout;
  Row->addWidget(Buttons.Help);
  Row->addStretch();
  Row->addWidget(Buttons.Ok);
  Row->addWidget(Buttons.Cancel);
  return Row;
}

namespace {

INightScreen* ActiveNightScreen() {
  INightScreen* Screen = NightScreen();
  return Screen && Screen->IsActive() ? Screen : nullptr;
}

}  // namespace

uint32_t ShownBmp32Colour(uint32_t Colour) {
  INightScreen* Screen = ActiveNightScreen();
  // Only RGB goes through the night conversion; the alpha byte is kept.
  return Screen ? (Colour & 0xFF000000u) | (Screen->ConvertRGB(Colour) & 0x00FFFFFFu) : Colour;
}

QColor ShownColour(uint32_t Colour) { return QColor::fromRgba(ShownBmp32Colour(Colour) | 0xFF000000u); }

void DrawPictureShown(const IBmp32* Picture, QPainter& Painter, const QRect& Rect, double Scale, int Cells,
                      const QColor& Background) {
  TKvPtr<IBmp32> Night;
  // Night receives Picture's content through Assign and is converted; the drawing then uses Night.
  if (INightScreen* Screen = ActiveNightScreen(); Screen && Picture) {
    Night.reset(Bmp32Create(0, 0, 0));
    Night->Assign(*Picture);
    Screen->ConvertBmp32(*Night);
    Picture = Night.get();
  }
  // The checkerboard's white and light grey go through the night conversion as well.
  if (Cells > 0)
    DrawIconCentered(Picture, Painter, Rect, Scale, Cells, ShownBmp32Colour(0xFFFFFFFF), ShownBmp32Colour(0xFFDDDDDD),
                     false);
  else
    DrawIconCentered(Picture, Painter, Rect, Scale, 0, Background.rgba(), Background.rgba(), false);
}

TColourSwatch::TColourSwatch(QWidget* Parent) : THandlerBoundary(Parent) { setFixedSize(41, 21); }

void TColourSwatch::SetColour(uint32_t Colour) {
  FColour = Colour;
  update();
}

void TColourSwatch::paintEvent(QPaintEvent*) {
  QPainter P(this);
  // The inner fill is inset by 1 pixel, leaving a 1-pixel frame in the window text colour.
  P.fillRect(rect(), palette().color(QPalette::WindowText));
  P.fillRect(rect().adjusted(1, 1, -1, -1), ShownColour(FColour));
}

TPictureView::TPictureView(int Size, int Zoom, int Cells, QWidget* Parent)
    : THandlerBoundary(Parent), FZoom(Zoom), FCells(Cells) {
  setFixedSize(Size, Size);
  setCursor(Qt::CrossCursor);
}

void TPictureView::SetPicture(const IBmp32* Picture) {
  // Borrowed: the picture must outlive the view or be replaced first.
  FPicture = Picture;
  update();
}

bool TPictureView::PixelAt(const QPoint& Pos, const QSize& Box, int Zoom, int Width, int Height, QPoint& Pixel) {
  // Box 100, Zoom 4, Width 16: Left is 18; x 17 gives floor(-0.25) = -1, a miss; x 81 gives pixel
  // 15; x 82 gives 16, which lies outside.
  const double Left = (Box.width() - double(Zoom) * Width) / 2;
  const double Top = (Box.height() - double(Zoom) * Height) / 2;
  // Floor, not truncation: a click just left of or above the picture lies in the margin.
  const auto Column = static_cast<int>(std::floor((Pos.x() - Left) / Zoom));
  const auto Row = static_cast<int>(std::floor((Pos.y() - Top) / Zoom));
  if (Column < 0 || Row < 0 || Column >= Width || Row >= Height) return false;
  Pixel = QPoint(Column, Row);
  return true;
}

void TPictureView::paintEvent(QPaintEvent*) {
  QPainter P(this);
  DrawPictureShown(FPicture, P, rect(), FZoom, FCells);
}

void TPictureView::mouseReleaseEvent(QMouseEvent* Event) {
  QPoint Pixel;
  // With no picture every release counts as a miss; the view repaints either way.
  if (FPicture && PixelAt(Event->position().toPoint(), size(), FZoom, FPicture->GetWidth(), FPicture->GetHeight(), Pixel)) {
    if (OnPixel) OnPixel(Pixel);
  } else if (OnMiss) {
    OnMiss();
  }
  update();
}
