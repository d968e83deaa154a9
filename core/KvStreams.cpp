/*
 * Implements the in-memory and buffered-file byte streams and the little-endian typed readers and
 * writers built on them. TMemoryStream keeps a QByteArray and a position. TBufferedFileStream maps
 * its position onto one block buffer (FBufferStart + FBufferPos): it loads a block with pread on
 * first access and writes it back with pwrite when the position leaves the block, on Flush and on
 * Close. In fmCreate mode every write goes to a temporary file beside the target, which Close
 * syncs, renames over the target and then follows with a sync of the folder. The 80-bit float
 * conversions work on raw bit patterns without using long double, and short reads or writes become
 * EStreamError carrying the calling routine's name.
 */
#include "KvStreams.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper bound for the block buffer. The constructor rounds requests up to whole kilobytes and caps
// them here, so block offsets always fit the int32_t fields FBufferPos and FBufferCount.
constexpr int32_t MaxBufferSize = 32768;

// Latin-1 conversion for the routine names that callers pass as C strings into error texts.
QString Str(const char* Text) { return QString::fromLatin1(Text); }

// pread/pwrite until everything moved, the file ends or an error other than an interruption.
int64_t ReadAt(int Handle, uint8_t* Data, int64_t Count, int64_t Offset) {
  int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::pread(Handle, Data + Done, static_cast<size_t>(Count - Done), Offset + Done);
    // An interrupted call moved nothing, so it is retried at the same offset.
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return -1;
    // A return of 0 means the offset is at or past the end of the file. The count so far is
    // returned, so the caller sees a short read rather than -1.
    if (N == 0) break;
    Done += N;
  }
  return Done;
}

// Unlike ReadAt, a failure or a zero-byte write only stops the loop and returns the count so far.
// Callers detect it by comparing with Count, as FlushBuffer does.
int64_t WriteAt(int Handle, const uint8_t* Data, int64_t Count, int64_t Offset) {
  int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::pwrite(Handle, Data + Done, static_cast<size_t>(Count - Done), Offset + Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

// A new file beside Target with an unpredictable name, created exclusively (never through a
// link), with the permissions Target has, or the usual ones for a new file.
int CreateTemporaryBeside(const QString& Target, QString& TempName) {
  const QFileInfo Info(Target);
  struct stat TargetStat {};
  // The target is examined only to copy its permission bits. A target that exists but is not a
  // regular file, such as a folder or a device, gives -1 here, so Close never renames over it.
  const bool TargetExists = ::stat(QFile::encodeName(Target).constData(), &TargetStat) == 0;
  if (TargetExists && !S_ISREG(TargetStat.st_mode)) return -1;
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Up to 100 names are tried. Only a name clash (EEXIST) moves on to a new name; any other open
  // error ends the search at once.
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    QString Suffix;
    // Eight characters drawn from the 36 letters and digits. For the target /data/file.bin a name
    // looks like /data/.file.bin.k3x9q0zb.tmp, hidden by its leading dot.
    for (int I = 0; I < 8; ++I) Suffix += QLatin1Char(Letters[QRandomGenerator::system()->bounded(36)]);
    const QString Name = Info.absolutePath() + QStringLiteral("/.") + Info.fileName() + u'.' + Suffix +
                         QStringLiteral(".tmp");
    // O_CREAT with O_EXCL fails if anything already has that name, a symbolic link included, and
    // O_NOFOLLOW refuses a link as the last component. The 0666 mode is reduced by the process
    // umask.
    const int Handle = ::open(QFile::encodeName(Name).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (Handle >= 0) {
      // fchmod ignores the umask, so the new file gets the target's permission bits exactly,
      // special bits included. Its result is ignored, so on failure the umask-reduced mode stays.
      if (TargetExists) (void)::fchmod(Handle, TargetStat.st_mode & 07777);
      TempName = Name;
      return Handle;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Rounds Value / 2^Shift to an integer, ties to even.
uint64_t ShiftRoundEven(uint64_t Value, int Shift) {
  // A shift of zero or less returns Value unchanged, and a shift above 64 leaves nothing, so it
  // gives 0.
  if (Shift <= 0) return Value;
  if (Shift > 64) return 0;
  // With a shift of 64 the quotient is 0 and the half is 2^63. Anything above the half rounds up
  // to 1, and exactly the half ties to the even 0.
  if (Shift == 64) return Value > (uint64_t{1} << 63) ? 1 : 0;
  const uint64_t Quotient = Value >> Shift;
  const uint64_t Rest = Value & ((uint64_t{1} << Shift) - 1);
  const uint64_t Half = uint64_t{1} << (Shift - 1);
  // Example with Shift 2: 11 gives Quotient 2 and Rest 3 > Half 2, so 3 (11/4 = 2.75). 10 gives
  // Rest 2 == Half with an even quotient, so it stays 2 (2.5 → 2). 14 gives 3.5, which rounds to
  // 4.
  return (Rest > Half || (Rest == Half && (Quotient & 1))) ? Quotient + 1 : Quotient;
}

template <size_t N>
void ReadExactly(TStream& Stream, uint8_t (&Bytes)[N], const char* Routine) {
  // Any short read, including the end of the stream, throws with the routine's name, so callers
  // never receive a partly read value.
  if (Stream.Read(Bytes, N) != static_cast<int64_t>(N))
    throw EStreamError(Str(Routine) + QStringLiteral(": Read beyond end of stream."));
}

// A short write throws with the routine's name.
void WriteExactly(TStream& Stream, const void* Bytes, int64_t Count, const char* Routine) {
  if (Stream.Write(Bytes, Count) != Count)
    throw EStreamError(Str(Routine) + QStringLiteral(": Cannot write to stream."));
}

// The bytes are read into a local array and decoded with qFromLittleEndian, so the result does not
// depend on the host byte order.
template <class T>
T ReadLittleEndian(TStream& Stream, const char* Routine) {
  uint8_t Bytes[sizeof(T)];
  ReadExactly(Stream, Bytes, Routine);
  return qFromLittleEndian<T>(Bytes);
}

template <class T>
void WriteLittleEndian(TStream& Stream, T Value, const char* Routine) {
  uint8_t Bytes[sizeof(T)];
  qToLittleEndian<T>(Value, Bytes);
  WriteExactly(Stream, Bytes, sizeof(T), Routine);
}

}  // namespace

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  // The count is the bytes left after the position, clamped to [0, Count]. A position beyond the
  // end (which Seek allows) or a negative Count reads nothing and leaves the position as it was.
  const int64_t N = std::clamp<int64_t>(FData.size() - FPosition, 0, std::max<int64_t>(Count, 0));
  if (N > 0) std::memcpy(Buffer, FData.constData() + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // Writing past the end grows the data through SetSize, which zero-fills any gap. Example: at
  // size 4 and position 10, a 2-byte write gives size 12, with bytes 4 to 9 zero.
  if (FPosition + Count > FData.size()) SetSize(FPosition + Count);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t New = 0;
  switch (Origin) {
    case TSeekOrigin::soBeginning: New = Offset; break;
    case TSeekOrigin::soCurrent: New = FPosition + Offset; break;
    case TSeekOrigin::soEnd: New = FData.size() + Offset; break;
    default: throw EStreamError(QStringLiteral("TMemoryStream.Seek: Invalid origin."));
  }
  // Positions beyond the end are accepted; only negative ones throw.
  if (New < 0) throw EStreamError(QStringLiteral("TMemoryStream.Seek: Invalid new position."));
  FPosition = New;
  return New;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(QStringLiteral("TMemoryStream.SetSize: Invalid size."));
  const int64_t Old = FData.size();
  FData.resize(NewSize);
  if (NewSize > Old) std::memset(FData.data() + Old, 0, static_cast<size_t>(NewSize - Old));
  // Shrinking pulls the position back to the new end.
  FPosition = std::min(FPosition, NewSize);
}

// ---- TBufferedFileStream

TBufferedFileStream::TBufferedFileStream(const QString& FileName, uint16_t Mode, int32_t BufferSize)
    : FUncaughtAtStart(std::uncaught_exceptions()) {
  // The absolute path is fixed once. FileName(), the temporary file's folder and the rename in
  // Close all use it, whatever the working directory is later.
  const QString Full = QFileInfo(FileName).absoluteFilePath();
  // fmCreate (0xFFFF) is tested before masking. Masked, its low two bits would be 3, which the
  // switch below rejects.
  if (Mode == fmCreate) {
    FHandle = CreateTemporaryBeside(Full, FTempName);
    if (FHandle < 0) throw EStreamError(QStringLiteral("Cannot create file ") + FileName);
  } else {
    int Flags = O_CLOEXEC;
    // Only the two low bits choose the access; the sharing bits above them are ignored.
    switch (Mode & 3) {
      case fmOpenRead:
        Flags |= O_RDONLY;
        FReadOnly = true;
        break;
      case fmOpenWrite: Flags |= O_WRONLY; break;
      case fmOpenReadWrite: Flags |= O_RDWR; break;
      default: throw EStreamError(QStringLiteral("Cannot open file ") + FileName);
    }
    FHandle = ::open(QFile::encodeName(Full).constData(), Flags);
    struct stat St {};
    // A handle to anything other than a regular file is closed again and reported as an open
    // failure.
    if (FHandle >= 0 && (::fstat(FHandle, &St) != 0 || !S_ISREG(St.st_mode))) {
      ::close(FHandle);
      FHandle = -1;
    }
    if (FHandle < 0) throw EStreamError(QStringLiteral("Cannot open file ") + FileName);
  }
  FFileName = Full;
  // Rounded up to whole kilobytes; a size below one byte would never move the position.
  const int64_t Rounded = (std::max<int64_t>(BufferSize, 1) + 1023) / 1024 * 1024;
  // Examples: 1000 becomes 1024, 5000 becomes 5120, 100000 becomes 32768, and 0 or a negative size
  // becomes 1024.
  FBufferSize = static_cast<int32_t>(std::min<int64_t>(Rounded, MaxBufferSize));
  FBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(FBufferSize));
  // The file size comes from a seek to the end, which gives 0 for the fresh temporary file of
  // fmCreate. All later transfers use pread and pwrite with explicit offsets, so the descriptor's
  // own position does not matter.
  const off_t End = ::lseek(FHandle, 0, SEEK_END);
  if (End < 0) {
    // A constructor that throws has no destructor run, so the temporary file is removed and the
    // handle closed here.
    DiscardTemporary();
    ::close(FHandle);
    throw EStreamError(QStringLiteral("Seek EOF failed in ") + FFileName);
  }
  FFileSize = End;
}

TBufferedFileStream::~TBufferedFileStream() {
  if (FHandle < 0) return;
  // FUncaughtAtStart holds the count of uncaught exceptions at construction. A higher count now
  // means this stream is being destroyed while an exception unwinds.
  if (!FTempName.isEmpty() && std::uncaught_exceptions() > FUncaughtAtStart) {
    // Written while an error was unwinding: the file is incomplete, keep the old one.
    DiscardTemporary();
    ::close(FHandle);
    return;
  }
  // Close may throw, but a destructor must not let an exception out, so the error is only logged.
  try {
    Close();
  } catch (const std::exception& E) {
    qWarning("%s", E.what());
  }
}

void TBufferedFileStream::CheckOpen() const {
  if (FHandle < 0) throw EStreamError(QStringLiteral("File is closed: ") + FFileName);
}

// The unlink result is ignored. Clearing FTempName keeps Close from renaming a file that is gone.
void TBufferedFileStream::DiscardTemporary() noexcept {
  if (FTempName.isEmpty()) return;
  ::unlink(QFile::encodeName(FTempName).constData());
  FTempName.clear();
}

void TBufferedFileStream::FillBuffer() {
  // Loads one whole block from FBufferStart. Near the end of the file fewer bytes arrive, and
  // FBufferCount records just those.
  const int64_t N = ReadAt(FHandle, FBuffer.get(), FBufferSize, FBufferStart);
  // Reading nothing, or an error, throws.
  if (N <= 0) throw EStreamError(QStringLiteral("Read failed in ") + FFileName);
  FBufferCount = static_cast<int32_t>(N);
}

void TBufferedFileStream::FlushBuffer() {
  // FWritten is set before the write, so the next Flush calls fsync even when this write fails
  // partway.
  FWritten = true;
  // Only FBufferCount bytes are written, so the last block does not extend the file past its valid
  // bytes.
  if (WriteAt(FHandle, FBuffer.get(), FBufferCount, FBufferStart) != FBufferCount)
    throw EStreamError(QStringLiteral("Write failed in ") + FFileName);
}

void TBufferedFileStream::LeaveBlock() {
  // A changed block is written before the buffer moves on, whichever way the position left it.
  if (FDirty) {
    FlushBuffer();
    FDirty = false;
  }
  // Called when the position reaches the end of the block. It moves on to the next block, left
  // unloaded until the next Read or Write.
  FBufferStart += FBufferSize;
  FBufferPos = 0;
  FBufferCount = 0;
}

int64_t TBufferedFileStream::Read(void* Buffer, int64_t Count) {
  CheckOpen();
  auto* Target = static_cast<uint8_t*>(Buffer);
  const int64_t Position = FBufferStart + FBufferPos;
  // Count is cut to the bytes before the end of the file. FFileSize already includes bytes written
  // into the buffer but not yet flushed.
  Count = std::max<int64_t>(0, std::min(Count, FFileSize - Position));
  // At the end of the file there is nothing to fetch: an empty file or a block-sized one read to
  // its end gives 0, not an error.
  if (Count == 0) return 0;
  // An empty buffer means the current block is not loaded yet, for example after Seek or
  // LeaveBlock.
  if (FBufferCount == 0) FillBuffer();
  int64_t Last = std::clamp<int64_t>(FBufferCount - FBufferPos, 0, Count);
  std::memcpy(Target, FBuffer.get() + FBufferPos, static_cast<size_t>(Last));
  int64_t Done = Last;
  // Each further block is written back if changed, then the stream advances to it, refills and
  // copies from its start.
  while (Done < Count) {
    if (FDirty) {
      FlushBuffer();
      FDirty = false;
    }
    FBufferStart += FBufferSize;
    FBufferPos = 0;
    FillBuffer();
    Last = std::min<int64_t>(Count - Done, FBufferCount);
    std::memcpy(Target + Done, FBuffer.get(), static_cast<size_t>(Last));
    Done += Last;
  }
  // Last is the number of bytes taken from the final block. Example with 1024-byte blocks,
  // FBufferPos 1000 and Count 100: 24 bytes come from this block and 76 from the next, leaving
  // FBufferPos at 76.
  FBufferPos += static_cast<int32_t>(Last);
  // Ending exactly at a block's end moves to the next block, so FBufferPos stays below
  // FBufferSize.
  if (FBufferPos >= FBufferSize) LeaveBlock();
  return Count;
}

int64_t TBufferedFileStream::Write(const void* Buffer, int64_t Count) {
  CheckOpen();
  if (FReadOnly) throw EStreamError(QStringLiteral("Write failed in ") + FFileName);
  if (Count <= 0) return 0;
  const auto* Source = static_cast<const uint8_t*>(Buffer);
  // The existing block is loaded before part of it is overwritten, so the bytes around the write
  // survive when the whole block is written back. A block past the end of the file has nothing to
  // load.
  if (FBufferCount == 0 && FFileSize > FBufferStart) FillBuffer();
  int64_t Last = std::min<int64_t>(Count, FBufferSize - FBufferPos);
  std::memcpy(FBuffer.get() + FBufferPos, Source, static_cast<size_t>(Last));
  FDirty = true;
  int64_t Done = Last;
  while (Done < Count) {
    // A block left in the middle of a write is full to its end, so its whole size is written.
    FBufferCount = FBufferSize;
    FlushBuffer();
    FBufferStart += FBufferSize;
    FBufferPos = 0;
    FBufferCount = 0;
    // The next block is loaded only if the file reaches into it, so writing in place over existing
    // data keeps that block's other bytes.
    if (FFileSize > FBufferStart) FillBuffer();
    Last = std::min<int64_t>(Count - Done, FBufferSize);
    std::memcpy(FBuffer.get(), Source + Done, static_cast<size_t>(Last));
    Done += Last;
  }
  FBufferPos += static_cast<int32_t>(Last);
  // Example on an empty file with 1024-byte blocks and a 1500-byte write: the first block is
  // flushed, and the second holds 476 bytes. FBufferPos and FBufferCount become 476 and FFileSize
  // becomes 1500.
  FBufferCount = std::max(FBufferCount, FBufferPos);
  FFileSize = std::max(FFileSize, FBufferStart + FBufferCount);
  if (FBufferPos == FBufferSize) LeaveBlock();
  return Count;
}

int64_t TBufferedFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  CheckOpen();
  int64_t New = 0;
  switch (Origin) {
    case TSeekOrigin::soBeginning: New = Offset; break;
    case TSeekOrigin::soCurrent: New = FBufferStart + FBufferPos + Offset; break;
    case TSeekOrigin::soEnd: New = FFileSize + Offset; break;
    default: throw EStreamError(QStringLiteral("TBufferedFileStream.Seek: Invalid origin."));
  }
  // Files grow only by writing at their end, so the end itself is the last valid position.
  if (New < 0 || New > FFileSize) throw EStreamError(QStringLiteral("Invalid new position in ") + FFileName);
  // The block holding the new position. Example with 1024-byte blocks: position 2500 gives
  // BlockStart 2048 and FBufferPos 452.
  const int64_t BlockStart = New / FBufferSize * FBufferSize;
  // Staying in the same block keeps the loaded bytes and the dirty flag. Moving away writes back a
  // changed block first and leaves the new block unloaded.
  if (BlockStart != FBufferStart) {
    if (FDirty) {
      FlushBuffer();
      FDirty = false;
    }
    FBufferStart = BlockStart;
    FBufferCount = 0;
  }
  FBufferPos = static_cast<int32_t>(New - BlockStart);
  return New;
}

void TBufferedFileStream::SetSize(int64_t NewSize) {
  CheckOpen();
  if (NewSize == FFileSize) return;
  if (NewSize < 0)
    throw EStreamError(QStringLiteral("TBufferedFileStream.SetSize: Set end of file failed in ") + FFileName);
  // When shrinking, a position past the new end is pulled back to it. Loaded bytes beyond the end
  // are dropped from FBufferCount, so they are never written back.
  if (NewSize < FFileSize) {
    FFileSize = NewSize;
    if (FBufferStart + FBufferPos > NewSize) Seek(NewSize, TSeekOrigin::soBeginning);
    if (FBufferStart + FBufferCount > NewSize)
      FBufferCount = static_cast<int32_t>(std::max<int64_t>(0, NewSize - FBufferStart));
  } else {
    // Only a loaded block that already reaches the old end of the file can gain bytes from the
    // growth.
    if (FBufferCount > 0 && FBufferStart + FBufferSize > FFileSize) {
      // The block now reaches further into the file; what it gains is zeros, as in the file,
      // never what the buffer held from an earlier block.
      const auto NewCount = static_cast<int32_t>(std::min<int64_t>(NewSize - FBufferStart, FBufferSize));
      std::memset(FBuffer.get() + FBufferCount, 0, static_cast<size_t>(NewCount - FBufferCount));
      FBufferCount = NewCount;
    }
    FFileSize = NewSize;
  }
  // The file itself is cut, or extended with zero bytes, by ftruncate.
  if (::ftruncate(FHandle, NewSize) != 0)
    throw EStreamError(QStringLiteral("TBufferedFileStream.SetSize: Set end of file failed in ") + FFileName);
  // Marks the size change, so the next Flush syncs it.
  FWritten = true;
}

void TBufferedFileStream::Flush() {
  CheckOpen();
  if (FDirty) {
    FlushBuffer();
    FDirty = false;
  }
  // fsync runs only after something reached the file, so repeated Flush calls on an unchanged
  // stream cost nothing.
  if (FWritten) {
    if (::fsync(FHandle) != 0) throw EStreamError(QStringLiteral("Write failed in ") + FFileName);
    FWritten = false;
  }
}

void TBufferedFileStream::Close() {
  // A second call finds the handle cleared and returns at once.
  if (FHandle < 0) return;
  try {
    Flush();
    if (!FTempName.isEmpty()) {
      // The temporary file sits in the target's folder, so rename stays within one file system and
      // replaces the target in a single step.
      if (::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FFileName).constData()) != 0)
        throw EStreamError(QStringLiteral("Write failed in ") + FFileName);
      FTempName.clear();
      // The new name must survive a power cut as well as the bytes.
      const int Folder = ::open(QFile::encodeName(QFileInfo(FFileName).absolutePath()).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // Failing to open or sync the folder is ignored, because the rename has already succeeded.
      if (Folder >= 0) {
        (void)::fsync(Folder);
        ::close(Folder);
      }
    }
  } catch (...) {
    // On any failure the handle is closed and the temporary file removed before rethrowing. The
    // stream then counts as closed, and the target keeps its old contents if the rename did not
    // happen.
    DiscardTemporary();
    ::close(FHandle);
    FHandle = -1;
    throw;
  }
  // FHandle is cleared before close, so a failing close still leaves the stream closed and the
  // destructor with nothing more to do.
  const int Handle = FHandle;
  FHandle = -1;
  if (::close(Handle) != 0) throw EStreamError(QStringLiteral("Write failed in ") + FFileName);
}

// ---- 80-bit extended floats

TExtended80 DoubleToExtended80(double Value) {
  // The bits split into the sign (bit 63), an 11-bit biased exponent and a 52-bit fraction.
  const auto Bits = std::bit_cast<uint64_t>(Value);
  const uint16_t Sign = static_cast<uint16_t>(Bits >> 63) << 15;
  const auto Exponent = static_cast<int>((Bits >> 52) & 0x7FF);
  const uint64_t Fraction = Bits & ((uint64_t{1} << 52) - 1);
  uint64_t Mantissa = 0;
  int Exponent80 = 0;
  if (Exponent == 0x7FF) {
    Exponent80 = 0x7FFF;
    // Infinity gets only the explicit integer bit. A NaN gets the integer bit and the top fraction
    // bit, so any payload is dropped.
    Mantissa = Fraction == 0 ? uint64_t{1} << 63 : uint64_t{3} << 62;
  } else if (Exponent == 0) {
    // Zero keeps an all-zero mantissa and exponent; only the sign survives.
    if (Fraction != 0) {
      // A double denormal is Fraction * 2^-1074; the 80-bit format holds it normalised.
      const int Top = 63 - std::countl_zero(Fraction);
      // Example: Fraction 1, the smallest denormal 2^-1074, gives Top 0, Mantissa 2^63 and
      // Exponent80 15309 (-1074 + 16383).
      Mantissa = Fraction << (63 - Top);
      Exponent80 = Top - 1074 + 16383;
    }
  } else {
    // For a normal number the hidden integer bit is made explicit and the fraction sits just below
    // it, with the bias changed from 1023 to 16383. 1.0 gives exponent 16383 and mantissa 2^63.
    Mantissa = (uint64_t{1} << 63) | (Fraction << 11);
    Exponent80 = Exponent - 1023 + 16383;
  }
  TExtended80 Result{};
  qToLittleEndian<quint64>(Mantissa, Result.data());
  qToLittleEndian<quint16>(static_cast<quint16>(Sign | Exponent80), Result.data() + 8);
  return Result;
}

double Extended80ToDouble(const TExtended80& Bytes) {
  uint64_t Mantissa = qFromLittleEndian<quint64>(Bytes.data());
  const quint16 SignExponent = qFromLittleEndian<quint16>(Bytes.data() + 8);
  const bool Negative = (SignExponent & 0x8000) != 0;
  const int Exponent = SignExponent & 0x7FFF;
  const bool IntegerBit = (Mantissa >> 63) != 0;
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  double Magnitude = 0;
  if (Exponent == 0x7FFF) {
    // With the exponent all ones, only the integer bit alone means infinity. A clear integer bit
    // or any fraction bit gives NaN.
    if (!IntegerBit || (Mantissa << 1) != 0) return NaN;
    Magnitude = std::numeric_limits<double>::infinity();
  } else if (Exponent != 0 && !IntegerBit) {
    return NaN;  // an unnormal: the x87 refuses to load it
  } else if (Mantissa != 0) {
    // Value = Mantissa * 2^Weight; denormals (exponent 0) share the exponent of 1.
    int Weight = (Exponent == 0 ? 1 : Exponent) - 16383 - 63;
    const int Top = 63 - std::countl_zero(Mantissa);
    // ValueExponent is the power of two of the leading one bit. For 1.0 (exponent 16383, Mantissa
    // 2^63): Weight -63 and Top 63, so ValueExponent is 0.
    const int ValueExponent = Top + Weight;
    if (ValueExponent > 1023) {
      Magnitude = std::numeric_limits<double>::infinity();
    } else if (ValueExponent >= -1022) {
      // The shift cuts the mantissa to 53 significant bits. With fewer bits the shift is negative,
      // the mantissa stays as it is and Weight is not changed.
      const int Shift = Top - 52;
      Mantissa = ShiftRoundEven(Mantissa, Shift);
      Weight += std::max(Shift, 0);
      Magnitude = std::ldexp(static_cast<double>(Mantissa), Weight);  // exact; a carry may overflow to inf
    } else {
      // Below the normal range: round once, straight onto the denormal grid of 2^-1074.
      const int Shift = -1074 - Weight;
      const uint64_t Units = Shift > 0 ? ShiftRoundEven(Mantissa, Shift) : Mantissa << -Shift;
      Magnitude = std::ldexp(static_cast<double>(Units), -1074);
    }
  }
  return Negative ? -Magnitude : Magnitude;
}

// ---- typed readers and writers

int32_t StreamReadLongint(TStream& Stream) { return ReadLittleEndian<qint32>(Stream, "StreamReadLongint"); }

int64_t StreamReadInt64(TStream& Stream) { return ReadLittleEndian<qint64>(Stream, "StreamReadInt64"); }

double StreamReadExtended(TStream& Stream) {
  // The ten bytes are read whole before conversion, so a short stream throws before any decoding.
  uint8_t B[10];
  ReadExactly(Stream, B, "StreamReadExtended");
  TExtended80 E;
  std::memcpy(E.data(), B, E.size());
  return Extended80ToDouble(E);
}

uint32_t StreamReadVersion(TStream& Stream) { return ReadLittleEndian<quint32>(Stream, "StreamReadVersion"); }

QByteArray StreamReadStr(TStream& Stream) {
  const int32_t Length = ReadLittleEndian<qint32>(Stream, "StreamReadStr");
  // The length is checked against the bytes left before anything is allocated. A negative length
  // passes the check and gives an empty array without reading further.
  if (static_cast<int64_t>(Length) > Stream.GetSize() - Stream.GetPosition())
    throw EStreamError(
        QStringLiteral("StreamReadStr: Length of string exceeds amount of bytes that are left in the stream."));
  QByteArray Result;
  if (Length > 0) {
    Result.resize(Length);
    if (Stream.Read(Result.data(), Length) != Length)
      throw EStreamError(QStringLiteral("StreamReadStr: Read beyond end of stream."));
  }
  return Result;
}

void StreamWriteLongint(TStream& Stream, int32_t Value) {
  WriteLittleEndian<qint32>(Stream, Value, "StreamWriteLongint");
}

void StreamWriteInt64(TStream& Stream, int64_t Value) { WriteLittleEndian<qint64>(Stream, Value, "StreamWriteInt64"); }

void StreamWriteExtended(TStream& Stream, double Value) {
  const TExtended80 E = DoubleToExtended80(Value);
  WriteExactly(Stream, E.data(), static_cast<int64_t>(E.size()), "StreamWriteExtended");
}

void StreamWriteVersion(TStream& Stream, uint32_t Version) {
  WriteLittleEndian<quint32>(Stream, Version, "StreamWriteVersion");
}

void StreamWriteStr(TStream& Stream, const QByteArray& S) {
  // Lengths beyond the int32 range throw before anything is written.
  if (S.size() > std::numeric_limits<int32_t>::max())
    throw EStreamError(QStringLiteral("StreamWriteStr: Cannot write to stream."));
  const auto Length = static_cast<int32_t>(S.size());
  WriteLittleEndian<qint32>(Stream, Length, "StreamWriteStr");
  // An empty array writes only its length, 0.
  if (Length < 1) return;
  WriteExactly(Stream, S.constData(), Length, "StreamWriteStr");
}

bool StreamCheckSignature(TStream& Stream, const QByteArray& S) {
  // The buffer starts zero-filled. A short read returns false, and either way the stream has moved
  // past the bytes read.
  QByteArray Found(S.size(), '\0');
  const int64_t N = Stream.Read(Found.data(), S.size());
  return N == S.size() && Found == S;
}
