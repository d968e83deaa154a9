/*
 * Implements IBmp32 over one QImage of Format_ARGB32 with straight alpha, created through
 * Bmp32Create. Opaque fills, alpha edits, flips, resampling and loading write FImage directly.
 * Every operation that must blend (DrawTo, a translucent FillRect, DrawText, DrawTextEx) paints on
 * a premultiplied scratch layer through PaintLayer, which clips to the picture and merges the
 * layer back pixel by pixel with BlendOver. Draw alone paints FImage onto a caller's QPainter.
 * Loading goes through KvReadPictureFile, which hands back an ARGB32 image and the file's own bit
 * count.
 */
#include "KvBmp32.h"

#include "KvPictureFile.h"

#include <kvlib/base/KvInternal.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// TKvRect keeps Right and Bottom exclusive, so its Width and Height become the QRect's size; for
// example (2, 3, 10, 7) becomes a QRect at (2, 3) of 8 x 4.
QRect ToQRect(const TKvRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

class TBmp32 final : public IBmp32 {
 public:
  // SetSize has already cleared every pixel to 0, so only the opaque case needs a second fill.
  TBmp32(int32_t Width, int32_t Height, bool Opaque) {
    SetSize(Width, Height);
    if (Opaque) Clear(0xFF000000u);
  }

  int32_t GetWidth() const override { return FImage.width(); }
  int32_t GetHeight() const override { return FImage.height(); }
  void GetBounds(TKvRect& R) const override { R = {0, 0, FImage.width(), FImage.height()}; }

  void SetSize(int32_t Width, int32_t Height) override {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    // Sizes above four times KvMaxPicturePixels give an empty picture instead of an allocation
    // attempt; the product is taken in 64 bits, so two large int32 sizes cannot overflow before
    // the test.
    if (int64_t(Width) * Height > KvMaxPicturePixels * 4) Width = Height = 0;
    FImage = QImage(Width, Height, QImage::Format_ARGB32);
    // QImage is null when its memory cannot be had; it is replaced by a 0 x 0 ARGB32 image so
    // FImage always keeps its format.
    if (FImage.isNull()) FImage = QImage(0, 0, QImage::Format_ARGB32);
    FImage.fill(0u);
  }

  void Clear(uint32_t Color) override { FImage.fill(Color); }

  uint32_t* GetPixels() override {
    // A 0 x 0 picture gives nullptr, so callers never walk an empty buffer; the non-const bits()
    // detaches FImage from any QImage sharing its data, so writes through the pointer stay with
    // this picture.
    return FImage.isNull() || FImage.width() == 0 ? nullptr : reinterpret_cast<uint32_t*>(FImage.bits());
  }
  const uint32_t* GetPixels() const override {
    return FImage.isNull() || FImage.width() == 0 ? nullptr : reinterpret_cast<const uint32_t*>(FImage.constBits());
  }
  // Callers step between rows by this byte count rather than by Width * 4.
  int32_t GetPitch() const override { return static_cast<int32_t>(FImage.bytesPerLine()); }

  // Describes the live pixels, so routines that take a TBitmapDesc, such as the night screen's
  // ConvertBmp32, can change GetPixels in place.
  TBitmapDesc GetDesc() const override { return {KvPixel32, GetPitch(), FImage.width(), FImage.height(), KvTopDown}; }

  const QImage& GetImage() const override { return FImage; }

  // A null image or a failed conversion empties the picture rather than leaving FImage null, so
  // later calls always see a valid ARGB32 image, possibly 0 x 0.
  void AssignImage(const QImage& Image) override {
    if (Image.isNull()) {
      SetSize(0, 0);
      return;
    }
    QImage Copy = Image.convertToFormat(QImage::Format_ARGB32);
    if (Copy.isNull()) {
      SetSize(0, 0);
      return;
    }
    FImage = std::move(Copy);
  }

  // Copies the QImage handle; Qt shares the pixel data until one side writes, and that side then
  // takes its own copy.
  void Assign(const IBmp32& Source) override { FImage = Source.GetImage(); }

  void Draw(QPainter& Painter, const TKvRect& Dest, const TKvRect& Source) const override {
    if (FImage.isNull() || Dest.Width() <= 0 || Dest.Height() <= 0) return;
    // Smooth filtering is used only when the size changes, so a 1:1 copy keeps its pixels exact.
    const bool Stretch = Dest.Width() != Source.Width() || Dest.Height() != Source.Height();
    // The painter's earlier hint is restored after drawing, so the caller's own later drawing is
    // unaffected.
    const bool WasSmooth = Painter.testRenderHint(QPainter::SmoothPixmapTransform);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, Stretch);
    Painter.drawImage(ToQRect(Dest), FImage, ToQRect(Source));
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, WasSmooth);
  }

  void DrawTo(IBmp32& Target, double X, double Y, double Scale) const override {
    if (FImage.isNull() || FImage.width() == 0 || Scale <= 0 || &Target == this) return;
    // Bmp32Create makes every IBmp32, so every target is a TBmp32.
    auto& Dest = static_cast<TBmp32&>(Target);
    if (Scale == 1.0) {
      // At scale 1 the corner is rounded to whole pixels, so (3.6, -0.4) lands at (4, 0) and the
      // source maps one to one with no filtering.
      const QPoint At(static_cast<int>(std::round(X)), static_cast<int>(std::round(Y)));
      Dest.PaintLayer(QRect(At, FImage.size()), [&](QPainter& P) { P.drawImage(At, FImage); });
      return;
    }
    // Other scales keep sub-pixel placement; toAlignedRect widens the layer to whole pixels, so X
    // 1.5 with a width of 10 x 0.5 = 5 gives a layer from x 1 to 7.
    const QRectF Area(X, Y, FImage.width() * Scale, FImage.height() * Scale);
    Dest.PaintLayer(Area.toAlignedRect(), [&](QPainter& P) {
      P.setRenderHint(QPainter::SmoothPixmapTransform, true);
      P.drawImage(Area, FImage);
    });
  }

  void FillRect(double Left, double Top, double Right, double Bottom, uint32_t Color) override {
    if (FImage.isNull() || FImage.width() == 0) return;
    // Each edge is rounded, then clamped into the picture. On a 10-wide picture, Left -3.2 and
    // Right 4.5 give L 0 and R 5 (columns 0 to 4). A rectangle wholly outside the picture or
    // inverted ends up empty.
    const int L = std::clamp(static_cast<int>(std::round(Left)), 0, FImage.width());
    const int T = std::clamp(static_cast<int>(std::round(Top)), 0, FImage.height());
    const int R = std::clamp(static_cast<int>(std::round(Right)), 0, FImage.width());
    const int B = std::clamp(static_cast<int>(std::round(Bottom)), 0, FImage.height());
    if (L >= R || T >= B) return;
    if ((Color >> 24) == 0xFF) {
      // Opaque: written straight, so the stored value is exactly Color.
      for (int Y = T; Y < B; ++Y) std::fill_n(reinterpret_cast<uint32_t*>(FImage.scanLine(Y)) + L, R - L, Color);
      return;
    }
    // Every other alpha, 0 included, goes through the layer; a fill of alpha 0 changes nothing,
    // because BlendOver returns the destination for source alpha 0.
    const QRect Area(L, T, R - L, B - T);
    PaintLayer(Area, [&](QPainter& P) { P.fillRect(Area, QColor::fromRgba(Color)); });
  }

  void SetAlpha(uint8_t Alpha) override {
    // The low 24 colour bits stay and the top byte is replaced, so $80123456 with Alpha $FF
    // becomes $FF123456.
    ForEachPixel([Alpha](uint32_t& P) { P = (P & 0x00FFFFFFu) | uint32_t(Alpha) << 24; });
  }

  void SetTransparentColor(uint8_t Tolerance, uint8_t Alpha, uint32_t Color) override {
    // Compares the one 8-bit channel selected by Shift: Tolerance 0 demands equality, and 255
    // accepts any value.
    const auto Near = [Tolerance](uint32_t A, uint32_t B, int Shift) {
      return std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) <= Tolerance;
    };
    ForEachPixel([&](uint32_t& P) {
      // Tolerance 2 against Color $00102030 matches pixel $FF112131, because each channel differs
      // by 1, so that pixel's alpha becomes 0.
      const bool Match = Near(P, Color, 16) && Near(P, Color, 8) && Near(P, Color, 0);
      P = (P & 0x00FFFFFFu) | (Match ? 0u : uint32_t(Alpha) << 24);
    });
  }

  // mirrored returns a new image, which replaces FImage; a flip in both directions takes two
  // calls.
  void FlipHorizontal() override { FImage = FImage.mirrored(true, false); }
  void FlipVertical() override { FImage = FImage.mirrored(false, true); }

  void Resample(int32_t Width, int32_t Height) override {
    // A non-positive target or an empty picture goes to SetSize, which gives a cleared picture
    // with negative dimensions counted as 0.
    if (Width <= 0 || Height <= 0 || FImage.width() == 0 || FImage.height() == 0) {
      SetSize(Width, Height);
      return;
    }
    // The same size returns at once, so the pixels are not filtered for nothing.
    if (Width == FImage.width() && Height == FImage.height()) return;
    // AssignImage converts the scaled result back to ARGB32 and empties the picture if scaling
    // failed.
    AssignImage(FImage.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }

  bool LoadFromFile(KvStrView FileName, int32_t Flags, IKvError*& Error, TBitmapDesc* Desc,
                    int32_t FormatHint) override {
    // Cleared first, so after a success the caller never finds an earlier error object in Error.
    Error = nullptr;
    TPictureFile Picture;
    QString Message;
    // TGA is forced only by FormatHint KvFormatTGA; the KvLoadKeepAlpha bit decides whether the
    // file's alpha survives.
    if (!KvReadPictureFile(KvToQString(FileName), FormatHint == KvFormatTGA, (Flags & KvLoadKeepAlpha) != 0, Picture,
                           Message)) {
      KvSetError(Error, Message);
      return false;
    }
    // FImage is replaced only after the read succeeds, which is what leaves the picture as it was
    // on failure.
    FImage = std::move(Picture.Image);
    if (Desc) {
      // Desc describes the file, not FImage: the kind and pitch come from the file's bit count, an
      // unknown count gives KvPixelNone, and the orientation is KvUnspecified.
      const int32_t Kind = KindOfBitCount(Picture.BitCount);
      *Desc = {Kind, CalcPitch(FImage.width(), Picture.BitCount, 32), FImage.width(), FImage.height(), KvUnspecified};
    }
    return true;
  }

  void DrawText(int32_t X, int32_t Y, KvStrView Text, const QFont& Font, uint32_t Color) override {
    const QString S = KvToQString(Text);
    const QFont F = LayerFont(Font);
    const QFontMetrics Metrics(F);
    // The caller gives the top of the line box, so the baseline lies one ascent below Y.
    const QPoint Baseline(X, Y + Metrics.ascent());
    // The layer covers the text's bounding box at that baseline plus 2 pixels on each side,
    // leaving room for antialiased edges just outside the metric box.
    const QRect Area = Metrics.boundingRect(S).translated(Baseline).adjusted(-2, -2, 2, 2);
    PaintLayer(Area, [&](QPainter& P) {
      P.setFont(F);
      P.setPen(QColor::fromRgba(Color));
      P.drawText(Baseline, S);
    });
  }

  void DrawTextEx(const TKvRect& R, KvStrView Text, const QFont& Font, uint32_t Color, int32_t Flags) override {
    const QString S = KvToQString(Text);
    // The layer is R itself, so text that spills past R is cut off.
    PaintLayer(ToQRect(R), [&](QPainter& P) {
      P.setFont(LayerFont(Font));
      P.setPen(QColor::fromRgba(Color));
      P.drawText(ToQRect(R), Flags, S);
    });
  }

  void GetTextExtent(KvStrView Text, const QFont& Font, TKvSize& Size) const override {
    const QFontMetrics Metrics(Font);
    // Measures with Font as given, on one line: the width is the horizontal advance and the height
    // is the font's line height.
    Size = {Metrics.horizontalAdvance(KvToQString(Text)), Metrics.height()};
  }

 private:
  // Painting on Format_ARGB32 straight does not blend text correctly (glyphs come out
  // premultiplied), so everything that blends is painted on a premultiplied layer over Area and
  // laid onto the picture here, source over, pixel by pixel. Pixels the layer leaves transparent
  // are not touched.
  template <class F>
  void PaintLayer(const QRect& Wanted, F&& Paint) {
    // Clipping to the picture first keeps every scan line and column index in the merge loop in
    // range.
    const QRect Area = Wanted.intersected(FImage.rect());
    if (Area.isEmpty()) return;
    QImage Layer(Area.size(), QImage::Format_ARGB32_Premultiplied);
    // If the layer cannot be allocated, the drawing is skipped entirely.
    if (Layer.isNull()) return;
    // Starts fully transparent, so only pixels the painter touches carry any alpha into BlendOver.
    Layer.fill(0u);
    {
      QPainter P(&Layer);
      // Paint can use picture coordinates: the point (Area.left, Area.top) lands on layer pixel
      // (0, 0).
      P.translate(-Area.topLeft());
      Paint(P);
    }
    for (int Y = 0; Y < Area.height(); ++Y) {
      const auto* Src = reinterpret_cast<const uint32_t*>(Layer.constScanLine(Y));
      auto* Dst = reinterpret_cast<uint32_t*>(FImage.scanLine(Area.top() + Y)) + Area.left();
      for (int X = 0; X < Area.width(); ++X) Dst[X] = BlendOver(Src[X], Dst[X]);
    }
  }

  // Premultiplied source over a straight (not premultiplied) destination, giving a straight result.
  static uint32_t BlendOver(uint32_t Src, uint32_t Dst) {
    const uint32_t Sa = Src >> 24;
    // At alpha 255, premultiplied and straight colour are equal, so the source itself is the
    // result.
    if (Sa == 0) return Dst;
    if (Sa == 255) return Src;
    const double Da = double(Dst >> 24) / 255.0;
    const double Keep = Da * (255.0 - Sa) / 255.0;  // share of the destination's colour that stays
    const double OutA = Sa / 255.0 + Keep;
    uint32_t Out = static_cast<uint32_t>(std::lround(OutA * 255.0)) << 24;
    for (int Shift = 0; Shift <= 16; Shift += 8) {
      const double S = double((Src >> Shift) & 0xFF);
      const double D = double((Dst >> Shift) & 0xFF);
      // Dividing by OutA turns the premultiplied sum back into straight colour. For example,
      // $80400000 over opaque $FF0000FF gives Keep = 127/255, OutA = 1, red 64 and blue 127, which
      // is $FF40007F.
      const double C = (S + D * Keep) / OutA;
      // The clamp keeps each channel within 0..255 when rounding pushes it past the ends.
      Out |= static_cast<uint32_t>(std::clamp(std::lround(C), 0L, 255L)) << Shift;
    }
    return Out;
  }

  // Colour fringes of sub-pixel smoothing mean nothing on a picture that is drawn anywhere.
  static QFont LayerFont(const QFont& Font) {
    QFont F = Font;
    // Adds NoSubpixelAntialias to whatever strategy the font already has, so grey-level
    // antialiasing remains.
    F.setStyleStrategy(QFont::StyleStrategy(F.styleStrategy() | QFont::NoSubpixelAntialias));
    return F;
  }

  template <class F>
  void ForEachPixel(F&& Fn) {
    // Rows are reached through scanLine, so any padding between rows is never touched; on a 0 x 0
    // picture the loop does not run.
    for (int Y = 0; Y < FImage.height(); ++Y) {
      auto* Row = reinterpret_cast<uint32_t*>(FImage.scanLine(Y));
      for (int X = 0; X < FImage.width(); ++X) Fn(Row[X]);
    }
  }

  // Any bit count not listed, including the 0 of an unreadable header, gives KvPixelNone.
  static int32_t KindOfBitCount(int32_t Bits) {
    switch (Bits) {
      case 1:
        return KvPixel1;
      case 4:
        return KvPixel4;
      case 8:
        return KvPixel8;
      case 15:
        return KvPixel15;
      case 16:
        return KvPixel16;
      case 24:
        return KvPixel24;
      case 32:
        return KvPixel32;
      default:
        return KvPixelNone;
    }
  }

  QImage FImage;
};

}  // namespace

// Only the KvBmp32Opaque bit of Flags is read.
IBmp32* Bmp32Create(int32_t Width, int32_t Height, int32_t Flags) {
  return new TBmp32(Width, Height, (Flags & KvBmp32Opaque) != 0);
}
