// Draws the message dialog icons into the program folder at build time:
// <base>+1 at 16 pixels and <base>+3 at 32 pixels, for the bases 100 confirmation,
// 110 error, 120 information and 130 warning; and the program's own icon, a white sail over a
// wave on a night-blue tile, as Harvex-<size>.png for the desktop's menus and the windows.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

enum TKind { Confirmation, Error, Information, Warning };

// Every mark is placed in fractions of S, the image side. At S = 32, for example, the error cross
// runs from (10.88, 10.88) to (21.12, 21.12). The painter starts with no pen and a white brush,
// which the information case uses as it stands.
void DrawGlyph(QPainter& P, TKind Kind, double S) {
  P.setPen(Qt::NoPen);
  P.setBrush(Qt::white);
  switch (Kind) {
    case Error: {
      QPen Pen(Qt::white, S * 0.12, Qt::SolidLine, Qt::RoundCap);
      P.setPen(Pen);
      P.drawLine(QPointF(S * 0.34, S * 0.34), QPointF(S * 0.66, S * 0.66));
      P.drawLine(QPointF(S * 0.66, S * 0.34), QPointF(S * 0.34, S * 0.66));
      break;
    }
    case Information:
      P.drawEllipse(QPointF(S * 0.5, S * 0.28), S * 0.075, S * 0.075);
      P.drawRoundedRect(QRectF(S * 0.43, S * 0.42, S * 0.14, S * 0.36), S * 0.04, S * 0.04);
      break;
    case Warning:
      // The warning mark is black, drawn over the yellow triangle that Icon fills.
      P.setBrush(Qt::black);
      P.drawRoundedRect(QRectF(S * 0.45, S * 0.36, S * 0.10, S * 0.30), S * 0.03, S * 0.03);
      P.drawEllipse(QPointF(S * 0.5, S * 0.76), S * 0.06, S * 0.06);
      break;
    case Confirmation: {
      QPen Pen(Qt::white, S * 0.11, Qt::SolidLine, Qt::RoundCap);
      P.setPen(Pen);
      // The hook is only stroked. With a brush, drawPath would also fill the area the open curve
      // closes.
      P.setBrush(Qt::NoBrush);
      QPainterPath Q;
      Q.moveTo(S * 0.36, S * 0.38);
      Q.cubicTo(S * 0.36, S * 0.18, S * 0.66, S * 0.18, S * 0.64, S * 0.38);
      Q.cubicTo(S * 0.63, S * 0.50, S * 0.50, S * 0.50, S * 0.50, S * 0.60);
      P.drawPath(Q);
      // The pen is cleared before the dot so that it gets no outline.
      P.setPen(Qt::NoPen);
      P.setBrush(Qt::white);
      P.drawEllipse(QPointF(S * 0.5, S * 0.76), S * 0.06, S * 0.06);
      break;
    }
  }
}

// Returns a Size x Size image: a yellow triangle for warnings and a disk for the other kinds, then
// the glyph on top.
QImage Icon(TKind Kind, int Size) {
  // The corners outside the disk or triangle stay transparent in the saved PNG.
  QImage Img(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Img.fill(Qt::transparent);
  QPainter P(&Img);
  P.setRenderHint(QPainter::Antialiasing);
  const double S = Size;
  if (Kind == Warning) {
    QPainterPath Tri;
    Tri.moveTo(S * 0.5, S * 0.04);
    Tri.lineTo(S * 0.97, S * 0.92);
    Tri.lineTo(S * 0.03, S * 0.92);
    Tri.closeSubpath();
    // The outline is S / 32 wide: one pixel at 32, half a pixel at 16.
    P.setPen(QPen(QColor(0x8A, 0x6A, 0x00), S / 32.0));
    P.setBrush(QColor(0xFF, 0xC8, 0x20));
    P.drawPath(Tri);
  } else {
    // Error is red; confirmation and information share the blue.
    const QColor Fill = Kind == Error ? QColor(0xD0, 0x30, 0x30) : QColor(0x2A, 0x6E, 0xC8);
    P.setPen(QPen(Fill.darker(140), S / 32.0));
    P.setBrush(Fill);
    P.drawEllipse(QRectF(S * 0.04, S * 0.04, S * 0.92, S * 0.92));
  }
  // The glyph is drawn after the background so that it lies over it.
  DrawGlyph(P, Kind, S);
  return Img;
}

// The shapes are painted back to front: tile, sails, hull, then the wave, each covering what lies
// under it.
QImage ProgramIcon(int Size) {
  QImage Img(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Img.fill(Qt::transparent);
  QPainter P(&Img);
  P.setRenderHint(QPainter::Antialiasing);
  const double S = Size;
  // The gradient runs from the image's top to its bottom, lighter blue above and darker below.
  QLinearGradient Sky(0, 0, 0, S);
  Sky.setColorAt(0, QColor(0x1C, 0x4E, 0x8C));
  Sky.setColorAt(1, QColor(0x0B, 0x24, 0x48));
  P.setPen(Qt::NoPen);
  P.setBrush(Sky);
  P.drawRoundedRect(QRectF(S * 0.03, S * 0.03, S * 0.94, S * 0.94), S * 0.18, S * 0.18);
  // Mainsail and jib either side of the mast.
  QPainterPath Main;
  Main.moveTo(S * 0.50, S * 0.14);
  Main.cubicTo(S * 0.62, S * 0.30, S * 0.70, S * 0.50, S * 0.74, S * 0.66);
  Main.lineTo(S * 0.50, S * 0.66);
  Main.closeSubpath();
  QPainterPath Jib;
  Jib.moveTo(S * 0.47, S * 0.22);
  Jib.lineTo(S * 0.47, S * 0.66);
  Jib.lineTo(S * 0.26, S * 0.66);
  Jib.closeSubpath();
  P.setBrush(Qt::white);
  P.drawPath(Main);
  P.setBrush(QColor(0xD8, 0xE6, 0xF4));
  P.drawPath(Jib);
  // Hull and the wave under it.
  QPainterPath Hull;
  Hull.moveTo(S * 0.20, S * 0.70);
  Hull.lineTo(S * 0.80, S * 0.70);
  Hull.lineTo(S * 0.70, S * 0.78);
  Hull.lineTo(S * 0.30, S * 0.78);
  Hull.closeSubpath();
  P.setBrush(QColor(0xF2, 0xB1, 0x34));
  P.drawPath(Hull);
  QPainterPath Wave;
  Wave.moveTo(S * 0.10, S * 0.86);
  Wave.cubicTo(S * 0.25, S * 0.80, S * 0.35, S * 0.92, S * 0.50, S * 0.86);
  Wave.cubicTo(S * 0.65, S * 0.80, S * 0.75, S * 0.92, S * 0.90, S * 0.86);
  P.setPen(QPen(QColor(0x6F, 0xC3, 0xF0), S * 0.045, Qt::SolidLine, Qt::RoundCap));
  P.setBrush(Qt::NoBrush);
  P.drawPath(Wave);
  return Img;
}

}  // namespace

// Takes exactly one argument. Exits with 2 on wrong usage, 1 at the first file that cannot be
// saved, and 0 when all ten are written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const QString Folder = QString::fromLocal8Bit(argv[1]);
  // The result of mkpath is not checked. A folder that cannot be made shows up as a failed save
  // below.
  QDir().mkpath(Folder);
  const struct {
    TKind Kind;
    int Base;
  } Icons[] = {{Confirmation, 100}, {Error, 110}, {Information, 120}, {Warning, 130}};
  for (const auto& I : Icons) {
    // For the base 110 (error) this writes 111.png at 16 pixels and 113.png at 32. If the first
    // save fails, the second is not tried.
    if (!Icon(I.Kind, 16).save(Folder + QStringLiteral("/%1.png").arg(I.Base + 1)) ||
        !Icon(I.Kind, 32).save(Folder + QStringLiteral("/%1.png").arg(I.Base + 3))) {
      std::fprintf(stderr, "could not write icons to %s\n", argv[1]);
      return 1;
    }
  }
  // Writes Harvex-48.png and Harvex-256.png.
  for (const int Size : {48, 256})
    if (!ProgramIcon(Size).save(Folder + QStringLiteral("/Harvex-%1.png").arg(Size))) {
      std::fprintf(stderr, "could not write the program icon to %s\n", argv[1]);
      return 1;
    }
  return 0;
}
