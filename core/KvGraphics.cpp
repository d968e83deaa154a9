#include "KvGraphics.h"

#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/graphics/KvPictureFile.h>

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

namespace {

// Largest JPEG decoded, in pixels: as large as the engine reads other pictures.
constexpr int64_t MaxJPEGPixels = int64_t(8192) * 8192;

// Most scans a JPEG may have. Real progressive files have about ten; every scan of a progressive
// file costs a pass over the whole picture, so a small file of many empty scans would otherwise
// keep the decoder busy for minutes.
constexpr int MaxJPEGScans = 200;

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JpegFail(j_common_ptr Info) { std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1); }

// A warning about the picture data (damaged or missing data, a file cut short, a scan out of
// order) makes the picture a failed one, not a picture with grey or smeared parts. Warnings about
// header details alone leave the picture good, and so do stray bytes before a marker: many cameras
// write them, and the decoder skips them without losing picture data.
void JpegEmitMessage(j_common_ptr Info, int Level) {
  if (Level >= 0) return;
  const int Code = Info->err->msg_code;
  if (Code == JWRN_JFIF_MAJOR || Code == JWRN_ADOBE_XFORM || Code == JWRN_BOGUS_ICC || Code == JWRN_EXTRANEOUS_DATA)
    return;
  JpegFail(Info);
}

void JpegOutputMessage(j_common_ptr) {}

// Points the error manager of a compressor or decompressor at Error: an error jumps to
// Error.Jump, and nothing is ever printed.
jpeg_error_mgr* JpegErrorManager(TJpegError& Error) {
  jpeg_std_error(&Error.Manager);
  Error.Manager.error_exit = JpegFail;
  Error.Manager.output_message = JpegOutputMessage;
  return &Error.Manager;
}

void JpegProgress(j_common_ptr Info) {
  if (Info->is_decompressor && reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > MaxJPEGScans)
    JpegFail(Info);
}

// Bytes B, G, R, A of Format_ARGB32 from a CMYK row. Adobe's files store the inks inverted (0 is
// full ink), others as they are.
void CmykToBgra(const JSAMPLE* Cmyk, uchar* Bgra, JDIMENSION Width, bool Inverted) {
  const auto Light = [Inverted](JSAMPLE V) { return Inverted ? unsigned(V) : 255u - V; };
  const auto Mix = [](unsigned A, unsigned B) { return static_cast<uchar>((A * B + 127) / 255); };
  for (JDIMENSION X = 0; X < Width; ++X, Cmyk += 4, Bgra += 4) {
    const unsigned K = Light(Cmyk[3]);
    Bgra[0] = Mix(Light(Cmyk[2]), K);
    Bgra[1] = Mix(Light(Cmyk[1]), K);
    Bgra[2] = Mix(Light(Cmyk[0]), K);
    Bgra[3] = 255;
  }
}

// Decodes into Out (Format_ARGB32, opaque). Nothing here owns a C++ object across setjmp, so the
// long jump of an error leaves nothing behind but the decompressor, destroyed below.
bool DecodeJpeg(const QByteArray& Data, QImage* Out) {
  jpeg_decompress_struct Info;
  TJpegError Error;
  jpeg_progress_mgr Progress;
  Info.err = JpegErrorManager(Error);
  Error.Manager.emit_message = JpegEmitMessage;
  Progress.progress_monitor = JpegProgress;
  jpeg_create_decompress(&Info);
  if (setjmp(Error.Jump)) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  Info.progress = &Progress;
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Data.constData()),
               static_cast<unsigned long>(Data.size()));
  jpeg_read_header(&Info, TRUE);
  // Huffman coding spends at least a bit on each 8 x 8 block of a component: 512 pixels a byte.
  if (int64_t(Info.image_width) * Info.image_height > MaxJPEGPixels ||
      !KvPlausiblePictureSize(Info.image_width, Info.image_height, 8, Data.size(), 512)) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  // libjpeg turns CMYK into no RGB form of its own: those rows come as CMYK and are mixed here.
  const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  // Bytes B, G, R, A are the little-endian $AARRGGBB words of Format_ARGB32.
  Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&Info);
  *Out = QImage(static_cast<int>(Info.output_width), static_cast<int>(Info.output_height), QImage::Format_ARGB32);
  if (Out->isNull()) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  // From the decompressor's own pool: released with it, also after a long jump.
  JSAMPARRAY CmykRow =
      Cmyk ? (*Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE, Info.output_width * 4, 1)
           : nullptr;
  while (Info.output_scanline < Info.output_height) {
    uchar* Line = Out->scanLine(static_cast<int>(Info.output_scanline));
    JSAMPROW Row = Cmyk ? CmykRow[0] : Line;
    if (jpeg_read_scanlines(&Info, &Row, 1) == 1 && Cmyk)
      CmykToBgra(CmykRow[0], Line, Info.output_width, Info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return true;
}

// Writes libjpeg's output straight to a device through a buffer of our own: nothing is allocated
// that an error in the middle of the picture could leave behind or free twice.
struct TJpegDestination {
  jpeg_destination_mgr Manager;
  QIODevice* Device;
  JOCTET Buffer[16384];
};

TJpegDestination* DestinationOf(j_compress_ptr Info) { return reinterpret_cast<TJpegDestination*>(Info->dest); }

void JpegInitDestination(j_compress_ptr Info) {
  TJpegDestination* D = DestinationOf(Info);
  D->Manager.next_output_byte = D->Buffer;
  D->Manager.free_in_buffer = sizeof D->Buffer;
}

bool WriteToDevice(QIODevice* Device, const JOCTET* Bytes, size_t Count) {
  try {
    return Device->write(reinterpret_cast<const char*>(Bytes), static_cast<qint64>(Count)) ==
           static_cast<qint64>(Count);
  } catch (...) {
    return false;  // no exception may pass through libjpeg's C frames
  }
}

boolean JpegEmptyOutputBuffer(j_compress_ptr Info) {
  TJpegDestination* D = DestinationOf(Info);
  if (!WriteToDevice(D->Device, D->Buffer, sizeof D->Buffer)) ERREXIT(Info, JERR_FILE_WRITE);
  D->Manager.next_output_byte = D->Buffer;
  D->Manager.free_in_buffer = sizeof D->Buffer;
  return TRUE;
}

void JpegTermDestination(j_compress_ptr Info) {
  TJpegDestination* D = DestinationOf(Info);
  if (!WriteToDevice(D->Device, D->Buffer, sizeof D->Buffer - D->Manager.free_in_buffer))
    ERREXIT(Info, JERR_FILE_WRITE);
}

// Encodes Image (Format_RGB32) as a progressive JPEG onto Out. Nothing here owns a C++ object
// across setjmp; the long jump of an error leaves only the compressor, destroyed below.
bool EncodeJpeg(const QImage* Image, int Quality, QIODevice* Out) {
  jpeg_compress_struct Info;
  TJpegError Error;
  TJpegDestination Destination;
  Info.err = JpegErrorManager(Error);
  Destination.Manager.init_destination = JpegInitDestination;
  Destination.Manager.empty_output_buffer = JpegEmptyOutputBuffer;
  Destination.Manager.term_destination = JpegTermDestination;
  Destination.Device = Out;
  jpeg_create_compress(&Info);
  if (setjmp(Error.Jump)) {
    jpeg_destroy_compress(&Info);
    return false;
  }
  Info.dest = &Destination.Manager;
  Info.image_width = static_cast<JDIMENSION>(Image->width());
  Info.image_height = static_cast<JDIMENSION>(Image->height());
  // Bytes B, G, R, X are the little-endian words of Format_RGB32.
  Info.input_components = 4;
  Info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, Quality, TRUE);
  jpeg_simple_progression(&Info);
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = const_cast<JSAMPROW>(Image->constScanLine(static_cast<int>(Info.next_scanline)));
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  return true;
}

QImage FlatPicture(const IBmp32& Picture) {
  // Transparent parts of a picture show as white paper: JPEG has no alpha.
  QImage Flat(Picture.GetWidth(), Picture.GetHeight(), QImage::Format_RGB32);
  Flat.fill(Qt::white);
  {
    QPainter P(&Flat);
    P.drawImage(0, 0, Picture.GetImage());
  }
  return Flat;
}

bool IsJpegName(const QString& FileName) {
  const QString Ext = QFileInfo(FileName).suffix().toLower();
  return Ext == u"jpg" || Ext == u"jpeg";
}

}  // namespace

void KvBitmapLoadFile(IBmp32& Bmp, const QString& FileName, int32_t Flags, IKvError*& Error, int32_t FormatHint) {
  Bmp.LoadFromFile(TKvStrArg(FileName), Flags, Error, nullptr, FormatHint);
}

void LoadImageIntoBmp32(IBmp32& Bmp, const QString& FileName, int32_t Flags, IKvError*& Error, TBitmapDesc* Desc,
                        int32_t FormatHint) {
  Error = nullptr;
  if (!IsJpegName(FileName)) {
    Bmp.LoadFromFile(TKvStrArg(FileName), Flags, Error, Desc, FormatHint);
    return;
  }
  int32_t Code = 0;
  LoadJPEGIntoBmp32(Bmp, FileName, Desc, Code);
  if (Code != 0) {
    static constexpr TLanguageStrings Text = {"Could not read the JPEG picture.\n\nFile name: %1",
                                              "Kon de JPEG-afbeelding niet lezen.\n\nBestandsnaam: %1",
                                              "Das JPEG-Bild konnte nicht gelesen werden.\n\nDateiname: %1",
                                              "Impossible de lire l'image JPEG.\n\nNom du fichier : %1",
                                              "No se pudo leer la imagen JPEG.\n\nNombre del archivo: %1",
                                              "Impossibile leggere l'immagine JPEG.\n\nNome del file: %1",
                                              "JPEG-billedet kunne ikke læses.\n\nFilnavn: %1",
                                              "Det gick inte att läsa JPEG-bilden.\n\nFilnamn: %1"};
    KvSetError(Error, LangStr(Text).arg(FileName));
  }
}

void LoadJPEGIntoBmp32(IBmp32& Bmp, const QString& FileName, TBitmapDesc* Desc, int32_t& Error) {
  Error = 0;
  QFile File(FileName);
  // A JPEG larger than this cannot hold a picture we would decode (a few bytes a pixel at most).
  if (!File.open(QIODevice::ReadOnly) || File.size() > MaxJPEGPixels * 4) {
    Error = KvErrorJPEGDecode;
    return;
  }
  QImage Picture;
  if (!DecodeJpeg(File.readAll(), &Picture)) {
    Error = KvErrorJPEGDecode;
    return;
  }
  Bmp.SetSize(Picture.width(), Picture.height());
  Bmp.AssignImage(Picture);
  if (Desc) *Desc = {KvPixelNone, 0, Picture.width(), Picture.height(), KvUnspecified};
}

bool WritePictureAsJPEG(const IBmp32& Picture, QIODevice& Out, int Quality) {
  const QImage Flat = FlatPicture(Picture);
  return !Flat.isNull() && EncodeJpeg(&Flat, std::clamp(Quality, 1, 100), &Out);
}

void KvDrawText(IBmp32& Canvas, const QString& Text, int32_t X, int32_t Y, const QFont& Font, uint32_t Color) {
  Canvas.DrawText(X, Y, TKvStrArg(Text), Font, Color);
}

void KvDrawTextEx(IBmp32& Canvas, const QString& Text, const TKvRect& R, const QFont& Font, uint32_t Color,
                  int32_t Flags) {
  Canvas.DrawTextEx(R, TKvStrArg(Text), Font, Color, Flags);
}

void KvGetTextExtent(const IBmp32& Canvas, const QString& Text, const QFont& Font, TKvSize& Size) {
  Canvas.GetTextExtent(TKvStrArg(Text), Font, Size);
}
