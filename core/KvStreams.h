#pragma once
// Byte streams for the program's own binary files, and the typed little-endian readers and writers
// every file format of the program is built from: 4-byte integers, 8-byte integers, 80-bit extended
// floats, packed version numbers and strings as a 4-byte length followed by raw 8-bit bytes.
// Streams are used by one thread at a time. Every failure throws EStreamError.

#include <kvlib/base/KvException.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A sequence of bytes with a position, read and written in pieces.
class TStream {
public:
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Both return how many bytes moved, which may be fewer than Count (never more).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t GetSize() const = 0;
  virtual void SetSize(int64_t NewSize) = 0;
  virtual int64_t GetPosition() const = 0;
  void SetPosition(int64_t Position) { Seek(Position, TSeekOrigin::soBeginning); }

protected:
  TStream() = default;
};

// A stream held in memory; writing past the end grows it, seeking past the end is allowed and
// the gap reads as zero bytes once something is written behind it.
class TMemoryStream final : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(QByteArray Data) : FData(std::move(Data)) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() const override { return FData.size(); }
  void SetSize(int64_t NewSize) override;
  int64_t GetPosition() const override { return FPosition; }
  const QByteArray& Data() const { return FData; }

private:
  QByteArray FData;
  int64_t FPosition = 0;
};

// Open modes: fmCreate, or one access mode combined with a sharing mode. Linux has no mandatory
// locks, so the sharing modes are accepted and not enforced.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;

// A file read and written through one block buffer (BufferSize rounded up to a multiple of 1024,
// at most 32768). The stream position is BufferStart + BufferPos; a block reaches the file when the
// position leaves it, on Flush and on Close. Writers call Close to learn of failures: a destructor
// cannot report them. Streams opened on an existing file write in place.
class TBufferedFileStream final : public TStream {
public:
  // fmCreate never touches an existing file before Close: the bytes go to a private temporary file
  // in the same folder, which Close moves over the target in one step, so a failed or interrupted
  // write leaves the old file whole. Destroying the stream without Close moves the file into place
  // as well, unless an exception is unwinding: then the temporary file goes and the target stays.
  // Throws EStreamError "Cannot create file " / "Cannot open file " + FileName as passed in.
  TBufferedFileStream(const QString& FileName, uint16_t Mode, int32_t BufferSize);
  ~TBufferedFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() const override { return FFileSize; }
  void SetSize(int64_t NewSize) override;
  int64_t GetPosition() const override { return FBufferStart + FBufferPos; }

  // Writes a changed block and asks the system to put the file's data on disk.
  void Flush();
  // Flush, then (fmCreate) move the file into place; the stream is closed afterwards, also when
  // this throws. Calling it again does nothing.
  void Close();
  // The expanded full path.
  const QString& FileName() const { return FFileName; }
  int32_t BufferSize() const { return FBufferSize; }

private:
  void FillBuffer();
  void FlushBuffer();
  void LeaveBlock();
  void CheckOpen() const;
  void DiscardTemporary() noexcept;

  std::unique_ptr<uint8_t[]> FBuffer;
  int32_t FBufferSize = 0;
  int64_t FBufferStart = 0;
  int32_t FBufferPos = 0;
  int32_t FBufferCount = 0;
  int64_t FFileSize = 0;
  int FHandle = -1;
  bool FDirty = false;
  bool FReadOnly = false;
  bool FWritten = false;  // something reached the file since the last Flush: Flush then syncs
  QString FFileName;
  QString FTempName;       // fmCreate: where the bytes go until Close
  int FUncaughtAtStart = 0;
};

// An 80-bit extended float as stored: 8 bytes of mantissa (explicit integer bit), then 2 bytes of
// sign and 15-bit exponent, little-endian.
using TExtended80 = std::array<uint8_t, 10>;

// Exact: every double has an 80-bit form. NaNs are written as the quiet NaN.
TExtended80 DoubleToExtended80(double Value);
// Rounded to the nearest double (ties to even); values beyond the double range give ±infinity or
// ±0. Encodings the x87 refuses (unnormals, pseudo-infinities, pseudo-NaNs) read as NaN.
double Extended80ToDouble(const TExtended80& Bytes);

// Readers throw EStreamError "<name>: Read beyond end of stream." when the bytes run out.
int32_t StreamReadLongint(TStream& Stream);
int64_t StreamReadInt64(TStream& Stream);
double StreamReadExtended(TStream& Stream);
// The packed version: Major << 24 | Minor << 16 | Release << 8 | Build (file bytes: Build first).
uint32_t StreamReadVersion(TStream& Stream);
// A 4-byte length, then that many bytes. A negative length gives an empty string; a length beyond
// the end of the stream throws before anything is allocated.
QByteArray StreamReadStr(TStream& Stream);

// Writers throw EStreamError "<name>: Cannot write to stream." on a short write.
void StreamWriteLongint(TStream& Stream, int32_t Value);
void StreamWriteInt64(TStream& Stream, int64_t Value);
void StreamWriteExtended(TStream& Stream, double Value);
void StreamWriteVersion(TStream& Stream, uint32_t Version);
void StreamWriteStr(TStream& Stream, const QByteArray& S);

// Reads S.size() bytes (a short read is no error) and tells whether they equal S.
bool StreamCheckSignature(TStream& Stream, const QByteArray& S);
