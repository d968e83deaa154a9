/*
 * Reads PNG, BMP and TGA files into Format_ARGB32 QImages. KvReadPictureFile opens the file and
 * picks the format from its signature, from the caller's request for TGA, or from a .tga
 * extension. TGA is decoded by TTgaReader from the whole file in memory; PNG and BMP go through
 * ReadWithQt, which first checks the header's size against the pixel limit and the file's length.
 * Every path ends by converting to ARGB32 and, unless alpha is kept, making every pixel opaque.
 * The reported bit count comes from the file header, and failures return false with a translated
 * message naming the file.
 */
#include "KvPictureFile.h"

#include <kvlib/base/KvInternal.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <vector>

namespace {

// A little-endian 16-bit read; the caller must make sure At + 1 lies inside B.
uint16_t Le16(const QByteArray& B, int At) { return static_cast<uint16_t>(uint8_t(B[At]) | uint8_t(B[At + 1]) << 8); }

// Bits per pixel as the file stores them, read from its header; 0 when the header is too short.
int32_t HeaderBitCount(const QByteArray& Head, const QByteArray& Format) {
  // BMP: the 16-bit field at 28. PNG: the bit depth times the channels of the colour type, so
  // depth 8 with type 6 gives 32. TGA: the byte at 16.
  if (Format == "bmp") return Head.size() >= 30 ? Le16(Head, 28) : 0;
  if (Format == "png") {
    if (Head.size() < 26) return 0;
    const int Depth = uint8_t(Head[24]);
    switch (uint8_t(Head[25])) {  // colour type: channels per pixel
      case 0:
      case 3:
        return Depth;
      case 2:
        return Depth * 3;
      case 4:
        return Depth * 2;
      case 6:
        return Depth * 4;
      default:
        return 0;
    }
  }
  if (Format == "tga") return Head.size() >= 17 ? uint8_t(Head[16]) : 0;
  return 0;
}

// TGA (Truevision) reading of our own: Qt's plugin takes only files with the version 2 footer,
// and most TGA files have none. Types 1, 2, 3 and their run-length forms 9, 10, 11; 8, 15, 16,
// 24 and 32 bits; either origin. Every count is checked against the bytes there are.
class TTgaReader {
 public:
  // Keeps a reference to Data, which must outlive the reader.
  explicit TTgaReader(const QByteArray& Data) : FData(Data) {}

  bool Read(QImage& Image) {
    // Every header field below is read from these fixed first 18 bytes.
    if (FData.size() < 18) return false;
    const int IdLength = Byte(0), MapType = Byte(1), Type = Byte(2);
    const int MapFirst = Le16(FData, 3), MapLength = Le16(FData, 5), MapBits = Byte(7);
    const int Width = Le16(FData, 12), Height = Le16(FData, 14);
    FBits = Byte(16);
    const int Descriptor = Byte(17);
    // The low four descriptor bits give the alpha bits per pixel; they decide whether 16-bit and
    // 32-bit pixels carry alpha.
    FAlphaBits = Descriptor & 0x0F;
    const bool Rle = Type >= 9;
    // Types 9 to 11 are the run-length forms of 1 to 3, so subtracting 8 gives the base kind; any
    // other type fails the next test.
    const int Kind = Rle ? Type - 8 : Type;
    if (Kind < 1 || Kind > 3 || Width == 0 || Height == 0) return false;
    // Width and height are each at most 65535, so the product is taken in 64 bits.
    if (int64_t(Width) * Height > KvMaxPicturePixels) return false;
    // The image ID is skipped; the colour map, if any, follows it.
    FPos = 18 + IdLength;
    if (MapType == 1) {
      if (MapBits != 15 && MapBits != 16 && MapBits != 24 && MapBits != 32) return false;
      const int EntryBytes = (MapBits + 7) / 8;
      // The whole map must lie inside the data before any entry is read.
      if (int64_t(FPos) + int64_t(MapLength) * EntryBytes > FData.size()) return false;
      // The map is indexed by the stored pixel value, so it starts with MapFirst opaque black
      // slots ahead of the entries.
      FMap.assign(size_t(MapFirst) + MapLength, 0xFF000000u);
      for (int I = 0; I < MapLength; ++I, FPos += EntryBytes) FMap[size_t(MapFirst) + I] = Colour(FPos, MapBits, true);
    } else if (MapType != 0) {
      return false;
    }
    if (Kind == 1 && (MapType != 1 || FBits != 8)) return false;
    if (Kind == 2 && FBits != 15 && FBits != 16 && FBits != 24 && FBits != 32) return false;
    if (Kind == 3 && FBits != 8) return false;
    FKind = Kind;
    const int PixelBytes = (FBits + 7) / 8;
    // Stored pixels take PixelBytes each; a run-length packet of up to 128 pixels takes at least
    // 1 + PixelBytes.
    const int64_t Left = FData.size() - FPos;
    // An upper bound on the pixels the remaining bytes could describe. With 3-byte pixels and 100
    // bytes left, run-length data allows 103 / 4 * 128 = 3200 pixels and stored data allows 33.
    const int64_t Fits = Rle ? (Left + PixelBytes) / (1 + PixelBytes) * 128 : Left / PixelBytes;
    // Rejecting here avoids allocating a picture the data could never fill.
    if (int64_t(Width) * Height > Fits) return false;

    QImage Result(Width, Height, QImage::Format_ARGB32);
    if (Result.isNull()) return false;
    // Pixels are decoded in file order here and put in place by origin afterwards.
    std::vector<uint32_t> Pixels(size_t(Width) * Height);
    size_t Done = 0;
    while (Done < Pixels.size()) {
      int Count = 1;
      bool Run = false;
      if (Rle) {
        if (FPos >= FData.size()) return false;
        // In the packet header, the top bit marks a run of one repeated pixel and the low 7 bits
        // plus 1 give the count, from 1 to 128.
        const int Header = Byte(FPos++);
        Run = (Header & 0x80) != 0;
        Count = (Header & 0x7F) + 1;
        // A packet reaching past the end of the image rejects the file.
        if (Done + Count > Pixels.size()) return false;
      } else {
        // Without run-length packets the whole image is one stored block.
        Count = static_cast<int>(Pixels.size());
      }
      // A run needs the bytes of one pixel and a stored block needs Count pixels; both are checked
      // before reading.
      const int64_t Needed = int64_t(Run ? 1 : Count) * PixelBytes;
      if (FPos + Needed > FData.size()) return false;
      if (Run) {
        const uint32_t P = Pixel(FPos);
        FPos += PixelBytes;
        std::fill_n(Pixels.begin() + Done, Count, P);
      } else {
        for (int I = 0; I < Count; ++I, FPos += PixelBytes) Pixels[Done + I] = Pixel(FPos);
      }
      Done += Count;
    }
    // Bit 4 stores rows right to left and bit 5 top to bottom; without bit 5, file row Y goes to
    // image row Height - 1 - Y.
    const bool RightToLeft = Descriptor & 0x10, TopDown = Descriptor & 0x20;
    for (int Y = 0; Y < Height; ++Y) {
      auto* Row = reinterpret_cast<uint32_t*>(Result.scanLine(TopDown ? Y : Height - 1 - Y));
      const uint32_t* Src = Pixels.data() + size_t(Y) * Width;
      for (int X = 0; X < Width; ++X) Row[RightToLeft ? Width - 1 - X : X] = Src[X];
    }
    // Image is written only on success.
    Image = std::move(Result);
    return true;
  }

  // The pixel depth from the header, valid once Read has parsed it.
  int BitCount() const { return FBits; }

 private:
  int Byte(int At) const { return uint8_t(FData[At]); }

  uint32_t Colour(int At, int Bits, bool FromMap) const {
    switch (Bits) {
      case 15:
      case 16: {
        const int W = Le16(FData, At);
        // Expands 5 bits to 8 by repeating the top bits, so 31 becomes 255 and 0 stays 0.
        const auto Expand = [](int V) { return uint32_t((V << 3) | (V >> 2)); };
        // Bit 15 counts as alpha only for 16-bit map entries, or for 16-bit pixels whose
        // descriptor declares one alpha bit.
        const bool UseAlpha = Bits == 16 && (FromMap || FAlphaBits == 1);
        const uint32_t A = UseAlpha && !(W & 0x8000) ? 0u : 0xFFu;
        return A << 24 | Expand((W >> 10) & 31) << 16 | Expand((W >> 5) & 31) << 8 | Expand(W & 31);
      }
      case 24:
        // Stored as blue, green, red; alpha is always opaque.
        return 0xFF000000u | uint32_t(Byte(At + 2)) << 16 | uint32_t(Byte(At + 1)) << 8 | Byte(At);
      case 32: {
        // The fourth byte is alpha for every map entry, but for pixels only when the descriptor
        // declares at least 8 alpha bits.
        const uint32_t A = (FromMap || FAlphaBits >= 8) ? uint32_t(Byte(At + 3)) : 0xFFu;
        return A << 24 | uint32_t(Byte(At + 2)) << 16 | uint32_t(Byte(At + 1)) << 8 | Byte(At);
      }
      default:
        return 0xFF000000u;
    }
  }

  uint32_t Pixel(int At) const {
    // Multiplying by $010101 copies the grey byte into red, green and blue, so $80 becomes
    // $FF808080.
    if (FKind == 3) return 0xFF000000u | uint32_t(Byte(At)) * 0x010101u;
    if (FKind == 1) {
      const size_t Index = size_t(Byte(At));
      // An index outside the map gives opaque black.
      return Index < FMap.size() ? FMap[Index] : 0xFF000000u;
    }
    return Colour(At, FBits, false);
  }

  const QByteArray& FData;
  // Walks through FData as the map and the packets are read.
  int FPos = 0;
  int FBits = 0;
  int FAlphaBits = 0;
  int FKind = 0;
  std::vector<uint32_t> FMap;
};

// The shared message for content that cannot be read as a picture.
QString NotAPicture(const QString& FileName) {
  return KvLangText({"The file is not a PNG, BMP or TGA picture, or it is damaged.\n\nFile name: %1",
                     "Het bestand is geen PNG-, BMP- of TGA-afbeelding, of het is beschadigd.\n\nBestandsnaam: %1",
                     "Die Datei ist kein PNG-, BMP- oder TGA-Bild, oder sie ist beschädigt.\n\nDateiname: %1",
                     "Le fichier n'est pas une image PNG, BMP ou TGA, ou il est endommagé.\n\nNom du fichier : %1",
                     "El archivo no es una imagen PNG, BMP o TGA, o está dañado.\n\nNombre del archivo: %1",
                     "Il file non è un'immagine PNG, BMP o TGA, oppure è danneggiato.\n\nNome del file: %1",
                     "Filen er ikke et PNG-, BMP- eller TGA-billede, eller den er beskadiget.\n\nFilnavn: %1",
                     "Filen är inte en PNG-, BMP- eller TGA-bild, eller så är den skadad.\n\nFilnamn: %1"})
      .arg(FileName);
}

// Declared here because KvReadPictureFile uses it before its definition below.
bool ReadWithQt(QFile& File, const QByteArray& Format, QImage& Image, const QString& FileName, QString& Message);

}  // namespace

bool KvPlausiblePictureSize(int64_t Width, int64_t Height, int Bits, int64_t FileBytes, int64_t MaxRatio) {
  // Checks that a file of FileBytes could hold the pixels: for 100 x 100 at 24 bits, rows of 300
  // bytes times 100 give 30000, so with MaxRatio 1 the file needs at least 30000 bytes.
  if (Width <= 0 || Height <= 0 || Width * Height > KvMaxPicturePixels) return false;
  // A bit count below 1 counts as 1, so an unknown depth still gives a nonzero byte count.
  const int64_t RawBytes = (Width * std::max(Bits, 1) + 7) / 8 * Height;
  return RawBytes <= FileBytes * MaxRatio;
}

bool KvReadPictureFile(const QString& FileName, bool ForceTGA, bool KeepAlpha, TPictureFile& Picture,
                       QString& Message) {
  QFile File(FileName);
  // A directory or other non-regular file is refused before opening.
  if (!QFileInfo(FileName).isFile() || !File.open(QIODevice::ReadOnly)) {
    Message = KvLangText({"Could not open the picture file.\n\nFile name: %1",
                          "Kon het afbeeldingsbestand niet openen.\n\nBestandsnaam: %1",
                          "Die Bilddatei konnte nicht geöffnet werden.\n\nDateiname: %1",
                          "Impossible d'ouvrir le fichier d'image.\n\nNom du fichier : %1",
                          "No se pudo abrir el archivo de imagen.\n\nNombre del archivo: %1",
                          "Impossibile aprire il file immagine.\n\nNome del file: %1",
                          "Billedfilen kunne ikke åbnes.\n\nFilnavn: %1",
                          "Det gick inte att öppna bildfilen.\n\nFilnamn: %1"})
                  .arg(FileName);
    return false;
  }
  // peek does not move the read position, so the decoders below still start at byte 0.
  const QByteArray Head = File.peek(32);

  QByteArray Format;
  // ForceTGA overrides even a PNG or BMP signature; the extension is consulted only when no
  // signature matched.
  if (Head.startsWith("\x89PNG\r\n\x1a\n"))
    Format = "png";
  else if (Head.startsWith("BM"))
    Format = "bmp";
  // TGA has no signature: it is taken on the caller's word or by the file's extension.
  if (ForceTGA || (Format.isEmpty() && QFileInfo(FileName).suffix().compare(u"tga", Qt::CaseInsensitive) == 0))
    Format = "tga";
  if (Format.isEmpty()) {
    Message = NotAPicture(FileName);
    return false;
  }

  // The size check in the header path below covers PNG and BMP; TGA checks its own header.
  QImage Image;
  // Taken from the header for PNG and BMP; TGA replaces it with the reader's value.
  int32_t BitCount = HeaderBitCount(Head, Format);
  if (Format == "tga") {
    // The whole TGA file is read into memory, so a file larger than the largest picture at 4 bytes
    // per pixel plus 1 MiB is refused first.
    if (File.size() > KvMaxPicturePixels * 4 + (1 << 20)) {
      Message = NotAPicture(FileName);
      return false;
    }
    const QByteArray Data = File.readAll();
    TTgaReader Tga(Data);
    if (!Tga.Read(Image)) {
      Message = NotAPicture(FileName);
      return false;
    }
    BitCount = Tga.BitCount();
  } else if (!ReadWithQt(File, Format, Image, FileName, Message)) {
    return false;
  }

  // Decided before the conversion, because an image converted to ARGB32 always reports an alpha
  // channel.
  const bool Opaque = !KeepAlpha || !Image.hasAlphaChannel();
  Image.convertTo(QImage::Format_ARGB32);
  if (Image.isNull()) {
    Message = NotAPicture(FileName);
    return false;
  }
  // Setting the top byte leaves each decoded colour unchanged, so the file's alpha is discarded,
  // not multiplied in.
  if (Opaque) {
    for (int Y = 0; Y < Image.height(); ++Y) {
      auto* Row = reinterpret_cast<uint32_t*>(Image.scanLine(Y));
      for (int X = 0; X < Image.width(); ++X) Row[X] |= 0xFF000000u;
    }
  }
  // Picture is filled only on success.
  Picture.Image = std::move(Image);
  Picture.BitCount = BitCount;
  return true;
}

namespace {

// The most raw pixel bytes a byte of the file can hold: deflate packs at most 1032 to 1, and we
// take no run-length BMP packed tighter than that either (its skips could pack anything in bytes).
int64_t PackingRatio(const QByteArray& Head, const QByteArray& Format) {
  if (Format == "bmp" && Head.size() >= 34) {
    // The BMP compression field at 30; the values 0 and 3 mean stored pixels, so the file must
    // hold every raw byte.
    const uint32_t Compression = Le16(Head, 30) | uint32_t(Le16(Head, 32)) << 16;
    if (Compression == 0 || Compression == 3) return 1;  // stored pixels (bit fields are too)
  }
  return 1032;
}

bool ReadWithQt(QFile& File, const QByteArray& Format, QImage& Image, const QString& FileName, QString& Message) {
  // Before the reader looks at the header: it may leave the file anywhere.
  const QByteArray Head = File.peek(34);
  // Reads from the file's current position, which peek left at the start.
  QImageReader Reader(&File, Format);
  // The format was already chosen by signature, so the reader must not choose another from the
  // content.
  Reader.setDecideFormatFromContent(false);
  // Orientation metadata is ignored, so pixels come in their stored order.
  Reader.setAutoTransform(false);
  // Taken from the header alone; an invalid size skips both checks below and leaves the problem to
  // the allocation limit and the check after decoding.
  const QSize Size = Reader.size();
  if (Size.isValid() && int64_t(Size.width()) * Size.height() > KvMaxPicturePixels) {
    Message = KvLangText({"The picture is too large (%1 x %2 pixels).\n\nFile name: %3",
                          "De afbeelding is te groot (%1 x %2 pixels).\n\nBestandsnaam: %3",
                          "Das Bild ist zu groß (%1 x %2 Pixel).\n\nDateiname: %3",
                          "L'image est trop grande (%1 x %2 pixels).\n\nNom du fichier : %3",
                          "La imagen es demasiado grande (%1 x %2 píxeles).\n\nNombre del archivo: %3",
                          "L'immagine è troppo grande (%1 x %2 pixel).\n\nNome del file: %3",
                          "Billedet er for stort (%1 x %2 pixels).\n\nFilnavn: %3",
                          "Bilden är för stor (%1 x %2 pixlar).\n\nFilnamn: %3"})
                  .arg(Size.width())
                  .arg(Size.height())
                  .arg(FileName);
    return false;
  }
  // PackingRatio bounds how many raw pixel bytes each byte of this file can stand for.
  if (Size.isValid() && !KvPlausiblePictureSize(Size.width(), Size.height(), HeaderBitCount(Head, Format), File.size(),
                                                PackingRatio(Head, Format))) {
    Message = NotAPicture(FileName);
    return false;
  }
  // A header that lies about its size still cannot make the decoder take more than this.
  Reader.setAllocationLimit(static_cast<int>(KvMaxPicturePixels * 4 / (1024 * 1024)) + 1);

  // Checked again after decoding, because the header's size may have been missing or wrong.
  if (!Reader.read(&Image) || Image.isNull() || int64_t(Image.width()) * Image.height() > KvMaxPicturePixels) {
    Message = NotAPicture(FileName);
    return false;
  }
  return true;
}

}  // namespace
