/*
 * Converts waypoint-type pictures between QImage, ARGB32, PNG bytes and SQL values, checks picture
 * size, label font size and icon origin, and composes an icon with an overlay. A non-null picture
 * is encoded as an ARGB32 PNG, and decoding reads the header size before the pixels so that
 * oversized data is refused early. The Check functions return true, or set the caller's error to a
 * localized message and return false. DrawIconOverlay adapts WpComposeIcon to IBmp32 objects.
 */
#include "KvWaypointPicture.h"

#include <kvlib/base/KvInternal.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

QImage WpArgbPicture(const QImage& Picture) {
  return Picture.isNull() ? QImage() : Picture.convertToFormat(QImage::Format_ARGB32);
}

QImage WpPictureOf(const IBmp32* Picture) { return Picture ? Picture->GetImage() : QImage(); }

QByteArray WpEncodePicture(const QImage& Picture) {
  QByteArray Png;
  // A null picture yields an empty array, which WpDecodePicture turns back into a null image and
  // WpPictureValue into std::monostate.
  if (Picture.isNull()) return Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  QImageWriter Writer(&Buffer, "png");
  Writer.write(WpArgbPicture(Picture));
  return Png;
}

QImage WpDecodePicture(const QByteArray& Png) {
  if (Png.isEmpty()) return QImage();
  QBuffer Buffer;
  Buffer.setData(Png);
  Buffer.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buffer, "png");
  // The size comes from the PNG header without decoding pixels, so oversized or unreadable data is
  // rejected before any large allocation.
  const QSize Size = Reader.size();
  if (!Size.isValid() || Size.width() > WpMaxPictureSize || Size.height() > WpMaxPictureSize) return QImage();
  return WpArgbPicture(Reader.read());
}

TSqlValue WpPictureValue(const QByteArray& Png) {
  if (Png.isEmpty()) return std::monostate();
  return TSqlBlob{Png.constData(), static_cast<int>(Png.size())};
}

bool WpCheckPicture(const QImage& Picture, IKvError*& Error) {
  // The bounds are inclusive, and a null picture (0 x 0) passes.
  if (Picture.width() <= WpMaxPictureSize && Picture.height() <= WpMaxPictureSize) return true;
  KvSetError(
      Error,
      KvLangText({"A picture of %1 x %2 pixels is too large for a waypoint type (at most %3 x %3).",
                  "Een afbeelding van %1 x %2 pixels is te groot voor een waypointtype (hoogstens %3 x "
                  "%3).",
                  "Ein Bild von %1 x %2 Pixeln ist für einen Wegpunkttyp zu groß (höchstens %3 x %3).",
                  "Une image de %1 x %2 pixels est trop grande pour un type de waypoint (au plus %3 x %3).",
                  "Una imagen de %1 x %2 píxeles es demasiado grande para un tipo de waypoint (como máximo %3 x %3).",
                  "Un'immagine di %1 x %2 pixel è troppo grande per un tipo di waypoint (al massimo %3 x %3).",
                  "Et billede på %1 x %2 pixel er for stort til en waypointtype (højst %3 x %3).",
                  "En bild på %1 x %2 pixlar är för stor för en waypointtyp (högst %3 x %3)."})
          .arg(Picture.width())
          .arg(Picture.height())
          .arg(WpMaxPictureSize));
  return false;
}

bool WpCheckFont(const TWaypointLabelFont& Font, IKvError*& Error) {
  // Inclusive range: size 0 fails, sizes 1 and 200 pass.
  if (Font.Size >= 1 && Font.Size <= 200) return true;
  KvSetError(
      Error,
      KvLangText({"Font size %1 is not in [1, 200].", "Lettergrootte %1 ligt niet in [1, 200].",
                  "Schriftgröße %1 liegt nicht in [1, 200].", "La taille de police %1 n'est pas dans [1, 200].",
                  "El tamaño de fuente %1 no está en [1, 200].", "La dimensione del carattere %1 non è in [1, 200].",
                  "Skriftstørrelsen %1 ligger ikke i [1, 200].", "Teckenstorleken %1 ligger inte i [1, 200]."})
          .arg(Font.Size));
  return false;
}

bool WpOriginValid(float OriginX, float OriginY) {
  // NaN fails both comparisons.
  return std::abs(OriginX) <= WpMaxOrigin && std::abs(OriginY) <= WpMaxOrigin;
}

bool WpCheckOrigin(float OriginX, float OriginY, IKvError*& Error) {
  if (WpOriginValid(OriginX, OriginY)) return true;
  KvSetError(Error, KvLangText({"The origin (%1, %2) of the icon is not in [-%3, %3].",
                                "De oorsprong (%1, %2) van het pictogram ligt niet in [-%3, %3].",
                                "Der Ursprung (%1, %2) des Symbols liegt nicht in [-%3, %3].",
                                "L'origine (%1, %2) de l'icône n'est pas dans [-%3, %3].",
                                "El origen (%1, %2) del icono no está en [-%3, %3].",
                                "L'origine (%1, %2) dell'icona non è in [-%3, %3].",
                                "Ikonets udgangspunkt (%1, %2) ligger ikke i [-%3, %3].",
                                "Ikonens origo (%1, %2) ligger inte i [-%3, %3]."})
                        .arg(QString::number(OriginX, 'g', 10), QString::number(OriginY, 'g', 10),
                             QString::number(WpMaxOrigin, 'g', 10)));
  return false;
}

void DrawIconOverlay(IBmp32* Target, const IBmp32* Icon, const IBmp32* Overlay, float OriginX, float OriginY) {
  // A null target does nothing, and a null Icon or Overlay becomes a null image.
  if (Target) Target->AssignImage(WpComposeIcon(WpPictureOf(Icon), WpPictureOf(Overlay), OriginX, OriginY));
}

QImage WpComposeIcon(const QImage& Icon, const QImage& Overlay, float OriginX, float OriginY) {
  // With no overlay the icon is returned as given, without conversion to ARGB32.
  if (Overlay.isNull()) return Icon;
  // Stored origins are bounded; a caller's may be anything, and a float beyond int is undefined.
  if (!std::isfinite(OriginX)) OriginX = 0;
  if (!std::isfinite(OriginY)) OriginY = 0;
  OriginX = std::clamp(OriginX, -WpMaxOrigin, WpMaxOrigin);
  OriginY = std::clamp(OriginY, -WpMaxOrigin, WpMaxOrigin);
  // The overlay's own centre is ((w - 1) / 2, (h - 1) / 2) in its pixel coordinates.
  const int OX = static_cast<int>(std::floor(OriginX - (Overlay.width() - 1) / 2.0 + 0.5));
  const int OY = static_cast<int>(std::floor(OriginY - (Overlay.height() - 1) / 2.0 + 0.5));
  // The canvas is the union of icon and overlay boxes, and Left/Top are never positive: icon 16 x
  // 16 with OX = -2 and overlay width 5 gives Left = -2, Right = 16, width 18, the icon at x = 2
  // and the overlay at x = 0.
  const int Left = std::min(0, OX), Top = std::min(0, OY);
  const int Right = std::max(Icon.width(), OX + Overlay.width());
  const int Bottom = std::max(Icon.height(), OY + Overlay.height());
  QImage Result(Right - Left, Bottom - Top, QImage::Format_ARGB32);
  // The new image's pixels are not initialized, so it is cleared to transparent before painting.
  Result.fill(0);
  QPainter Painter(&Result);
  // A null icon counts as 0 x 0, so the canvas reduces to the overlay's box.
  if (!Icon.isNull()) Painter.drawImage(-Left, -Top, Icon);
  // Drawn after the icon so the overlay sits on top.
  Painter.drawImage(OX - Left, OY - Top, Overlay);
  Painter.end();
  return Result;
}
