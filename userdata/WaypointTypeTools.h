#pragma once
// What the waypoint type dialogs share: the arithmetic of an icon's origin and of fitting a
// picture into a square, the check whether a picture's transparency is one colour, the row of
// Help / OK / Cancel buttons, a colour swatch and a picture view that reports the pixel clicked.
// UI thread only, except the pure functions.

#include <core/HandlerBoundary.h>
#include <core/LanguageStrings.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class IBmp32;
class QBoxLayout;
class QDialog;
class QPainter;
class QPushButton;

// Texts of more than one of the type dialogs.
namespace WaypointTypeTexts {
inline constexpr TLanguageStrings General = {"General", "Algemeen", "Allgemein", "Général",
                                             "General", "Generale", "Generelt",  "Allmänt"};
inline constexpr TLanguageStrings Sample = {"Sample",  "Voorbeeld", "Beispiel", "Exemple",
                                            "Muestra", "Esempio",   "Eksempel", "Exempel"};
inline constexpr TLanguageStrings Edit = {"Edit...",   "Wijzigen...", "Bearbeiten...", "Modifier...",
                                          "Editar...", "Modifica...", "Rediger...",    "Redigera..."};
inline constexpr TLanguageStrings Add = {"Add...",    "Toevoegen...", "Hinzufügen...", "Ajouter...",
                                         "Añadir...", "Aggiungi...",  "Tilføj...",     "Lägg till..."};
inline constexpr TLanguageStrings WaypointTypes = {"Waypoint types",    "Waypointtypes",    "Wegpunkttypen",
                                                   "Types de waypoint", "Tipos de waypoint", "Tipi di waypoint",
                                                   "Waypointtyper",     "Waypointtyper"};
}  // namespace WaypointTypeTexts

// ---- origin of an icon (pixel centres at whole numbers)

// The origin after a reset: the middle of Size pixels, on a pixel centre, or on a pixel edge when
// Half (the overlay drawn over it has an even size).
float TypeOriginReset(int Size, bool Half);
// The track bar over Size pixels: its maximum and the position that shows Origin.
int TypeOriginBarMax(int Size, bool Half);
int TypeOriginBarPos(float Origin, bool Half);
// The origin a track bar position stands for.
float TypeOriginFromBar(int Position, bool Half);

// The factor that fits Width x Height into MaxSize x MaxSize (1 when it fits already).
double TypePictureFitFactor(int Width, int Height, int MaxSize);

// ---- transparency

struct TTransparency {
  bool CanPick = true;                // no partly transparent pixels and one transparent value at most
  std::optional<uint32_t> Colour;     // the value of the fully transparent pixels, if any
};
TTransparency AnalyseTransparency(const IBmp32& Picture);
// Colour: every pixel of exactly that value (alpha included) fully transparent, all others
// opaque. None: all opaque.
void ApplyTransparentColour(IBmp32& Picture, std::optional<uint32_t> Colour);

// ---- widgets

struct TDialogButtons {
  QPushButton* Help = nullptr;
  QPushButton* Ok = nullptr;
  QPushButton* Cancel = nullptr;
};
// "&Help (F1)" at the left (F1 presses it; HelpContext 0: the button does nothing), "OK" (default,
// accepts) and "Cancel" (rejects, as Escape does) at the right.
QBoxLayout* CreateDialogButtons(QDialog* Dialog, int HelpContext, TDialogButtons& Buttons);

// A framed rectangle of one colour ($AARRGGBB shown opaque), in night colours while night view is on.
class TColourSwatch : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  explicit TColourSwatch(QWidget* Parent = nullptr);
  void SetColour(uint32_t Colour);
  uint32_t Colour() const { return FColour; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  uint32_t FColour = 0xFF000000;
};

// A picture drawn at Zoom, centred over a checkerboard of Cells x Cells; a mouse release reports
// the picture's pixel under the mouse (OnPixel), or nothing in the margin (OnMiss).
class TPictureView : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  TPictureView(int Size, int Zoom, int Cells, QWidget* Parent = nullptr);
  void SetPicture(const IBmp32* Picture);
  int Zoom() const { return FZoom; }
  // The pixel of a Width x Height picture under Pos in a view of Box, at Zoom; false outside it.
  static bool PixelAt(const QPoint& Pos, const QSize& Box, int Zoom, int Width, int Height, QPoint& Pixel);

  std::function<void(const QPoint& Pixel)> OnPixel;
  std::function<void()> OnMiss;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  const IBmp32* FPicture = nullptr;
  int FZoom;
  int FCells;
};

// A colour of the Parts' $AARRGGBB pictures as the screen shows it now (night view converts it).
QColor ShownColour(uint32_t Colour);
uint32_t ShownBmp32Colour(uint32_t Colour);
// DrawIconCentered with the picture in night colours while night view is on, over a white / light
// grey checkerboard of Cells x Cells (in night colours too) or, for Cells 0, over Background.
void DrawPictureShown(const IBmp32* Picture, QPainter& Painter, const QRect& Rect, double Scale, int Cells,
                      const QColor& Background = QColor());
