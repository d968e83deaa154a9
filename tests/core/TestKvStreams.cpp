/*
 * Tests the stream layer. This covers conversion between doubles and the 10-byte 80-bit extended
 * format, the little-endian typed readers and writers with their error messages, signature checks,
 * and TBufferedFileStream, which caches one block of a file in a buffer. The file tests check what
 * reaches disk at each step. Writes land only in whole blocks until Flush or Close, and reads
 * through the buffer see unsaved changes. Growing and shrinking keep size and position consistent,
 * and fmCreate leaves the old file untouched until the stream finishes, and leaves no extra file
 * after an exception. Pattern, Make80 and Bits build inputs and compare doubles exactly.
 */
#include <core/KvStreams.h>

#include "CoreTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// The I / 256 term makes the bytes differ between 256-byte periods, so a block written at the
// wrong place shows. Index 0 gives byte 0, but index 256 gives 1792 + 1 = 1793, whose low byte is
// 1.
QByteArray Pattern(int Size) {
  QByteArray Data(Size, '\0');
  for (int I = 0; I < Size; ++I) Data[I] = static_cast<char>(I * 7 + I / 256);
  return Data;
}

// Lays the mantissa into bytes 0 to 7, low byte first, then the sign/exponent into bytes 8 and 9.
// For example, Make80(0x3FFF, 1 << 63) gives 00 .. 00 80 FF 3F, which is 1.0.
TExtended80 Make80(uint16_t SignExponent, uint64_t Mantissa) {
  TExtended80 E{};
  for (int I = 0; I < 8; ++I) E[static_cast<size_t>(I)] = static_cast<uint8_t>(Mantissa >> (8 * I));
  E[8] = static_cast<uint8_t>(SignExponent);
  E[9] = static_cast<uint8_t>(SignExponent >> 8);
  return E;
}

// Comparing bit images tells -0.0 from 0.0, which == treats as equal.
uint64_t Bits(double V) { return std::bit_cast<uint64_t>(V); }

class TStreamFileTest : public ::testing::Test {
protected:
  QString Path(const QString& Name) const { return FDir.path() + u'/' + Name; }
  QTemporaryDir FDir;
};

}  // namespace

// The fixture holds five 80-bit values, 10 bytes each: 8 bytes of mantissa (bit 63 the explicit
// integer bit), then sign and 15-bit exponent (bias 16383), all little-endian. Worked out by hand:
//  0:        everything zero.
//  1:        1.0 * 2^0: exponent 16383 = $3FFF, mantissa $8000000000000000
//            -> 00 00 00 00 00 00 00 80 FF 3F
//  -2.5:     -1.25 * 2^1: sign and exponent $8000 | 16384 = $C000, 1.01b -> mantissa $A000000000000000
//            -> 00 00 00 00 00 00 00 A0 00 C0
//  2^-1074:  the smallest double denormal. The 80-bit format holds it normalised: exponent
//            -1074 + 16383 = 15309 = $3BCD, mantissa $8000000000000000 -> 00 .. 00 80 CD 3B
//  1e300:    the double $7E37E43C8800759C: biased exponent $7E3 = 2019, so 2^996; exponent
//            996 + 16383 = 17379 = $43E3; fraction $7E43C8800759C shifted left by 11 with the
//            integer bit set: $BF21E44003ACE000 -> 00 E0 AC 03 40 E4 21 BF E3 43
TEST(KvStreams, ExtendedFixtureReadsExactly) {
  // The fixture is 50 bytes, five values of 10 bytes each.
  TBufferedFileStream Stream(TestDataPath(QStringLiteral("streams/Extended80.bin")), fmOpenRead | fmShareDenyWrite, 8192);
  ASSERT_EQ(Stream.GetSize(), 50);
  const double Expected[] = {0.0, 1.0, -2.5, std::numeric_limits<double>::denorm_min(), 1e300};
  for (const double V : Expected) EXPECT_EQ(Bits(StreamReadExtended(Stream)), Bits(V)) << V;
}

TEST_F(TStreamFileTest, ExtendedWriterMatchesFixtureByteForByte) {
  {
    TBufferedFileStream Stream(Path(QStringLiteral("x.bin")), fmCreate, 8192);
    for (const double V : {0.0, 1.0, -2.5, std::numeric_limits<double>::denorm_min(), 1e300})
      StreamWriteExtended(Stream, V);
    // Close writes the still-buffered bytes before the file is read back outside the block.
    Stream.Close();
  }
  EXPECT_EQ(ReadFileBytes(Path(QStringLiteral("x.bin"))),
            ReadFileBytes(TestDataPath(QStringLiteral("streams/Extended80.bin"))));
}

struct TDecodeCase {
  const char* Name;
  uint16_t SignExponent;
  uint64_t Mantissa;
  double Expected;  // NaN: any NaN
};

TEST(KvStreams, Extended80DecodesEdgeEncodings) {
  const double Inf = std::numeric_limits<double>::infinity();
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Max = std::numeric_limits<double>::max();
  const double MinDenormal = std::numeric_limits<double>::denorm_min();
  // One is the explicit integer bit alone: with exponent E it means 2^(E - 16383).
  const uint64_t One = uint64_t{1} << 63;
  // A double keeps 52 of the 63 fraction bits, so mantissa bits 0 to 10 are dropped and bit 10 is
  // the half ulp. With bit 11 clear, a lone bit 10 ties down to even, and any lower bit pushes the
  // value up. With bit 11 set, the tie goes up to 1 + 2^-51. Near DBL_MAX, 0xFC00 is the same tie
  // with the kept bits odd, so it rounds to 2^1024 and overflows. One | One >> 1 at 2^-1075 is 1.5
  // times half of the smallest denormal, which is above the tie, so it rounds up.
  const TDecodeCase Cases[] = {
      {"80-bit denormal underflows to +0", 0x0000, 1, 0.0},
      {"negative 80-bit denormal underflows to -0", 0x8000, 1, -0.0},
      {"pseudo-denormal 2^-16382 underflows", 0x0000, One, 0.0},
      {"infinity", 0x7FFF, One, Inf},
      {"negative infinity", 0xFFFF, One, -Inf},
      {"quiet NaN", 0x7FFF, uint64_t{3} << 62, NaN},
      {"pseudo-infinity is refused", 0x7FFF, 0, NaN},
      {"unnormal is refused", 0x3FFF, uint64_t{1} << 62, NaN},
      {"largest 80-bit value overflows", 0x7FFE, ~uint64_t{0}, Inf},
      {"2^1024 overflows", 16383 + 1024, One, Inf},
      {"DBL_MAX exactly", 16383 + 1023, 0xFFFFFFFFFFFFF800u, Max},
      {"just below DBL_MAX + half ulp rounds down", 16383 + 1023, 0xFFFFFFFFFFFFFBFFu, Max},
      {"DBL_MAX + half ulp ties to even: overflow", 16383 + 1023, 0xFFFFFFFFFFFFFC00u, Inf},
      {"1 + 2^-53 ties to even 1", 16383, One | (uint64_t{1} << 10), 1.0},
      {"1 + 2^-53 + 2^-63 rounds up", 16383, One | (uint64_t{1} << 10) | 1, 1.0 + std::ldexp(1.0, -52)},
      {"1 + 3*2^-53 ties to even upwards", 16383, One | (uint64_t{3} << 10), 1.0 + std::ldexp(1.0, -51)},
      {"smallest double denormal exactly", 16383 - 1074, One, MinDenormal},
      {"2^-1075 ties to even 0", 16383 - 1075, One, 0.0},
      {"3*2^-1076 rounds to 2^-1074", 16383 - 1075, One | (One >> 1), MinDenormal},
      {"denormal 5*2^-1074 exactly", 16383 - 1072, One | (One >> 2), 5 * MinDenormal},
  };
  for (const TDecodeCase& C : Cases) {
    // A NaN result cannot be compared bit for bit because its payload is not fixed, so any NaN
    // passes those cases.
    const double V = Extended80ToDouble(Make80(C.SignExponent, C.Mantissa));
    if (std::isnan(C.Expected))
      EXPECT_TRUE(std::isnan(V)) << C.Name;
    else
      EXPECT_EQ(Bits(V), Bits(C.Expected)) << C.Name << ": " << V;
  }
}

// DBL_MIN is 2^-1022, so it needs exponent 16383 - 1022 with only the integer bit. The denormal 3
// * 2^-1074 is 1.1b * 2^-1073 once normalised, giving mantissa 3 << 62.
TEST(KvStreams, Extended80EncodesSpecialValues) {
  const struct {
    const char* Name;
    double Value;
    uint16_t SignExponent;
    uint64_t Mantissa;
  } Cases[] = {
      {"-0", -0.0, 0x8000, 0},
      {"infinity", std::numeric_limits<double>::infinity(), 0x7FFF, uint64_t{1} << 63},
      {"-infinity", -std::numeric_limits<double>::infinity(), 0xFFFF, uint64_t{1} << 63},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 0x7FFF, uint64_t{3} << 62},
      {"DBL_MIN", std::numeric_limits<double>::min(), 16383 - 1022, uint64_t{1} << 63},
      {"3 * 2^-1074", 3 * std::numeric_limits<double>::denorm_min(), 16383 - 1073, uint64_t{3} << 62},
      {"DBL_MAX", std::numeric_limits<double>::max(), 16383 + 1023, 0xFFFFFFFFFFFFF800u},
  };
  for (const auto& C : Cases) EXPECT_EQ(DoubleToExtended80(C.Value), Make80(C.SignExponent, C.Mantissa)) << C.Name;
  // These round trips compare bit images, so encoding and then decoding must be exact, including
  // for a denormal such as denorm_min * 12345.
  for (const double V : {0.1, -123.456e-300, 6.02214076e23, std::numeric_limits<double>::denorm_min() * 12345})
    EXPECT_EQ(Bits(Extended80ToDouble(DoubleToExtended80(V))), Bits(V)) << V;
}

// The expected bytes run as follows. -2 is fe ff ff ff. The version 0x04020D07 is stored low byte
// first as 07 0d 02 04. A string is a 4-byte length followed by its bytes, so the empty string
// takes only its 4 zero bytes: 27 bytes in all.
TEST(KvStreams, TypedWritersAreLittleEndian) {
  TMemoryStream S;
  StreamWriteLongint(S, -2);
  StreamWriteInt64(S, 0x0102030405060708);
  StreamWriteVersion(S, 0x04020D07);  // 4.2.13.7
  StreamWriteStr(S, "abc");
  StreamWriteStr(S, "");
  EXPECT_EQ(S.Data().toHex(' '),
            QByteArray("fe ff ff ff 08 07 06 05 04 03 02 01 07 0d 02 04 03 00 00 00 61 62 63 00 00 00 00"));
  S.SetPosition(0);
  EXPECT_EQ(StreamReadLongint(S), -2);
  EXPECT_EQ(StreamReadInt64(S), 0x0102030405060708);
  EXPECT_EQ(StreamReadVersion(S), 0x04020D07u);
  EXPECT_EQ(StreamReadStr(S), QByteArray("abc"));
  EXPECT_EQ(StreamReadStr(S), QByteArray());
  // Reading everything back must consume exactly the 27 bytes written.
  EXPECT_EQ(S.GetPosition(), S.GetSize());
}

// Three bytes are too few for every reader, including StreamReadStr, whose length field alone
// needs four. Each message names the reader that failed.
TEST(KvStreams, ReadersReportTheirOwnShortReads) {
  const struct {
    const char* Expected;
    void (*Read)(TStream&);
  } Cases[] = {
      {"StreamReadLongint: Read beyond end of stream.", [](TStream& S) { StreamReadLongint(S); }},
      {"StreamReadInt64: Read beyond end of stream.", [](TStream& S) { StreamReadInt64(S); }},
      {"StreamReadExtended: Read beyond end of stream.", [](TStream& S) { StreamReadExtended(S); }},
      {"StreamReadVersion: Read beyond end of stream.", [](TStream& S) { StreamReadVersion(S); }},
      {"StreamReadStr: Read beyond end of stream.", [](TStream& S) { StreamReadStr(S); }},
  };
  for (const auto& C : Cases) {
    // A fresh stream for each case keeps one failed read from moving the position for the next.
    TMemoryStream S(QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(ErrorOf([&] { C.Read(S); }), QString::fromLatin1(C.Expected));
  }
}

TEST(KvStreams, StringLengthsAreCheckedAgainstTheStream) {
  // The declared length is larger than the bytes that follow it, so the read fails before taking
  // any data.
  TMemoryStream TooLong(QByteArray::fromHex("05000000616263"));
  EXPECT_EQ(ErrorOf([&] { StreamReadStr(TooLong); }),
            QStringLiteral("StreamReadStr: Length of string exceeds amount of bytes that are left in the stream."));
  // A huge length must fail before anything is allocated.
  TMemoryStream Huge(QByteArray::fromHex("ffffff7f61"));
  EXPECT_THROW(StreamReadStr(Huge), EStreamError);
  // A negative length reads as empty and consumes only the length.
  TMemoryStream Negative(QByteArray::fromHex("feffffff6162"));
  EXPECT_EQ(StreamReadStr(Negative), QByteArray());
  // Position 4 is just past the length field.
  EXPECT_EQ(Negative.GetPosition(), 4);
}

// A match consumes the signature, leaving the position at 8. A mismatch, or a stream shorter than
// the signature, returns false instead of throwing.
TEST(KvStreams, CheckSignature) {
  TMemoryStream Match(QByteArray("PckdHTML\x01"));
  EXPECT_TRUE(StreamCheckSignature(Match, "PckdHTML"));
  EXPECT_EQ(Match.GetPosition(), 8);
  TMemoryStream Other(QByteArray("PckdHTMX"));
  EXPECT_FALSE(StreamCheckSignature(Other, "PckdHTML"));
  TMemoryStream Short(QByteArray("Pckd"));
  EXPECT_FALSE(StreamCheckSignature(Short, "PckdHTML"));
}

TEST(KvStreams, BufferSizeIsRoundedToWholeKilobytesUpTo32K) {
  QTemporaryDir Dir;
  const QString File = Dir.path() + QStringLiteral("/f");
  ASSERT_TRUE(WriteFileBytes(File, "x"));
  // Sizes are rounded up to whole kilobytes, with at least 1024 and at most 32768. For example,
  // 1025 becomes 2048, and 31745 becomes 32768 because 31 * 1024 = 31744. Both 0 and 1 become
  // 1024, and 40000 is capped.
  const struct {
    int32_t Requested;
    int32_t Used;
  } Cases[] = {{8192, 8192}, {40000, 32768}, {1000, 1024}, {31745, 32768}, {1025, 2048}, {1, 1024}, {0, 1024}};
  for (const auto& C : Cases)
    EXPECT_EQ(TBufferedFileStream(File, fmOpenRead, C.Requested).BufferSize(), C.Used) << C.Requested;
}

// With 8192-byte blocks, 20000 bytes fill two whole blocks (16384) that reach the disk, while 3616
// wait in the buffer. GetSize still reports the logical 20000.
TEST_F(TStreamFileTest, WritesReachTheFileOnlyByWholeBlocksUntilFlush) {
  const QString File = Path(QStringLiteral("w.bin"));
  ASSERT_TRUE(WriteFileBytes(File, {}));
  TBufferedFileStream Stream(File, fmOpenReadWrite, 8192);
  const QByteArray Data = Pattern(20000);
  EXPECT_EQ(Stream.Write(Data.constData(), Data.size()), 20000);
  EXPECT_EQ(Stream.GetSize(), 20000);
  EXPECT_EQ(QFileInfo(File).size(), 16384);
  Stream.Flush();
  EXPECT_EQ(ReadFileBytes(File), Data);
}

// Only 10 bytes change inside the first block. Close must write that block back with the original
// bytes around the change.
TEST_F(TStreamFileTest, OverwritingInTheMiddleKeepsTheRestOfTheBlock) {
  const QString File = Path(QStringLiteral("m.bin"));
  const QByteArray Data = Pattern(10000);
  ASSERT_TRUE(WriteFileBytes(File, Data));
  {
    TBufferedFileStream Stream(File, fmOpenReadWrite, 8192);
    Stream.Seek(100, TSeekOrigin::soBeginning);
    EXPECT_EQ(Stream.Write("XXXXXXXXXX", 10), 10);
    Stream.Close();
  }
  QByteArray Expected = Data;
  Expected.replace(100, 10, "XXXXXXXXXX");
  EXPECT_EQ(ReadFileBytes(File), Expected);
}

// The write at 10 stays buffered while the read at 8000 ends exactly at 8192. The following
// longint needs the next block, so the changed block must be saved before the buffer is reused,
// which the final file check proves.
TEST_F(TStreamFileTest, ReadEndingAtABlockBoundaryKeepsUnsavedChanges) {
  const QString File = Path(QStringLiteral("b.bin"));
  const QByteArray Data = Pattern(16384);
  ASSERT_TRUE(WriteFileBytes(File, Data));
  QByteArray Block(192, '\0');
  {
    TBufferedFileStream Stream(File, fmOpenReadWrite, 8192);
    Stream.Seek(10, TSeekOrigin::soBeginning);
    Stream.Write("ABCD", 4);
    Stream.Seek(8000, TSeekOrigin::soBeginning);  // same block: the change is still only in the buffer
    ASSERT_EQ(Stream.Read(Block.data(), Block.size()), 192);  // ends exactly at 8192
    EXPECT_EQ(Block, Data.mid(8000, 192));
    EXPECT_EQ(StreamReadLongint(Stream), qFromLittleEndian<qint32>(Data.constData() + 8192));
    Stream.Close();
  }
  QByteArray Expected = Data;
  Expected.replace(10, 4, "ABCD");
  EXPECT_EQ(ReadFileBytes(File), Expected);
}

// Reading at the end returns 0 bytes rather than throwing, both for an empty file and for a file
// ending exactly on a block boundary.
TEST_F(TStreamFileTest, ReadingAtTheEndGivesNothingAndNoError) {
  struct TCase {
    const char* Name;
    int Size;  // the file's size; 8192 is one whole block of the stream
  };
  for (const TCase& C : {TCase{"Empty", 0}, TCase{"OneWholeBlock", 8192}}) {
    SCOPED_TRACE(C.Name);
    const QString File = Path(QString::fromLatin1(C.Name));
    ASSERT_TRUE(WriteFileBytes(File, Pattern(C.Size)));
    TBufferedFileStream Stream(File, fmOpenRead, 8192);
    QByteArray Whole(C.Size, '\0');
    ASSERT_EQ(Stream.Read(Whole.data(), C.Size), C.Size);
    char Byte = 0;
    EXPECT_EQ(Stream.Read(&Byte, 1), 0);
    EXPECT_FALSE(StreamCheckSignature(Stream, "PckdHTML"));
  }
}

// The buffer last held a full block of 0xAA. The block at 16384 has only 20000 - 16384 = 3616 real
// bytes. The bytes from 20000 up to the new size of 30000 must read as zero, not as leftover 0xAA
// from the buffer.
TEST_F(TStreamFileTest, GrowingAFileNeverShowsStaleBufferBytes) {
  const QString File = Path(QStringLiteral("g.bin"));
  ASSERT_TRUE(WriteFileBytes(File, QByteArray(20000, '\xAA')));
  {
    TBufferedFileStream Stream(File, fmOpenReadWrite, 8192);
    QByteArray Scratch(100, '\0');
    Stream.Read(Scratch.data(), 100);              // the buffer holds a full block of $AA
    Stream.Seek(16384, TSeekOrigin::soBeginning);
    Stream.Write("Z", 1);                          // the last block: 3616 bytes, the rest is stale
    Stream.SetSize(30000);
    EXPECT_EQ(Stream.GetSize(), 30000);
    Stream.Seek(20000, TSeekOrigin::soBeginning);
    ASSERT_EQ(Stream.Read(Scratch.data(), 100), 100);
    EXPECT_EQ(Scratch, QByteArray(100, '\0'));
    Stream.Close();
  }
  QByteArray Expected(20000, '\xAA');
  Expected[16384] = 'Z';
  Expected.append(QByteArray(10000, '\0'));
  EXPECT_EQ(ReadFileBytes(File), Expected);
}

// The position is 20000 before the shrink and must drop to 9000, so the written 'E' becomes byte
// 9000 of a 9001-byte file.
TEST_F(TStreamFileTest, ShrinkingMovesThePositionToTheNewEnd) {
  const QString File = Path(QStringLiteral("s.bin"));
  ASSERT_TRUE(WriteFileBytes(File, Pattern(20000)));
  TBufferedFileStream Stream(File, fmOpenReadWrite, 8192);
  Stream.Seek(0, TSeekOrigin::soEnd);
  Stream.SetSize(9000);
  EXPECT_EQ(Stream.GetPosition(), 9000);
  Stream.Write("E", 1);
  Stream.Close();
  QByteArray Expected = Pattern(9000);
  Expected.append('E');
  EXPECT_EQ(ReadFileBytes(File), Expected);
}

// A 1024-byte buffer with records of 18 or more bytes makes many records straddle block
// boundaries. I / 7.0 must return exactly, because an 80-bit value holds any double. ASSERT stops
// at the first mismatch instead of reporting thousands.
TEST_F(TStreamFileTest, TypedValuesRoundTripAcrossManyBlocks) {
  const QString File = Path(QStringLiteral("t.bin"));
  {
    TBufferedFileStream Stream(File, fmCreate, 1024);
    for (int32_t I = 0; I < 5000; ++I) {
      StreamWriteLongint(Stream, I * 7919 - 100000);
      StreamWriteExtended(Stream, I / 7.0);
      StreamWriteStr(Stream, QByteArray::number(I));
    }
    Stream.Close();
  }
  TBufferedFileStream Stream(File, fmOpenRead, 1024);
  for (int32_t I = 0; I < 5000; ++I) {
    ASSERT_EQ(StreamReadLongint(Stream), I * 7919 - 100000);
    ASSERT_EQ(StreamReadExtended(Stream), I / 7.0);
    ASSERT_EQ(StreamReadStr(Stream), QByteArray::number(I));
  }
  EXPECT_EQ(Stream.GetPosition(), Stream.GetSize());
}

// Seek and write errors name the absolute path (Full), while open and create errors name the path
// as given (Missing).
TEST_F(TStreamFileTest, FailuresNameTheFile) {
  const QString Whole = Path(QStringLiteral("whole.bin"));
  const QString Short = Path(QStringLiteral("short.bin"));
  ASSERT_TRUE(WriteFileBytes(Whole, Pattern(1024)));
  ASSERT_TRUE(WriteFileBytes(Short, "12345678"));
  {
    // At the end of a file of whole blocks, with nothing loaded, there is nothing to read: the
    // typed reader reports the short read, not a failing disk ...
    TBufferedFileStream Stream(Whole, fmOpenRead, 1024);
    Stream.Seek(1024, TSeekOrigin::soBeginning);
    EXPECT_EQ(ErrorOf([&] { StreamReadLongint(Stream); }), QStringLiteral("StreamReadLongint: Read beyond end of stream."));
  }
  const QString Full = QFileInfo(Short).absoluteFilePath();
  {
    // ... as it does with the block loaded.
    TBufferedFileStream Stream(Short, fmOpenRead, 8192);
    // This reads the whole 8-byte file, so the block is loaded and the position sits at its end.
    StreamReadInt64(Stream);
    EXPECT_EQ(ErrorOf([&] { StreamReadLongint(Stream); }), QStringLiteral("StreamReadLongint: Read beyond end of stream."));
    // Positions must stay within 0 to the size: 9 is past the 8 bytes, and -9 from the end would
    // be -1.
    EXPECT_EQ(ErrorOf([&] { Stream.Seek(9, TSeekOrigin::soBeginning); }), QStringLiteral("Invalid new position in ") + Full);
    EXPECT_EQ(ErrorOf([&] { Stream.Seek(-9, TSeekOrigin::soEnd); }), QStringLiteral("Invalid new position in ") + Full);
    EXPECT_EQ(Stream.Seek(-1, TSeekOrigin::soCurrent), 7);
    EXPECT_EQ(Stream.Seek(0, TSeekOrigin::soEnd), 8);
    EXPECT_EQ(ErrorOf([&] { Stream.Seek(0, static_cast<TSeekOrigin>(7)); }),
              QStringLiteral("TBufferedFileStream.Seek: Invalid origin."));
    // The stream was opened with fmOpenRead, so writing fails.
    EXPECT_EQ(ErrorOf([&] { Stream.Write("x", 1); }), QStringLiteral("Write failed in ") + Full);
  }
  const QString Missing = QStringLiteral("no-such-folder/x.bin");
  EXPECT_EQ(ErrorOf([&] { TBufferedFileStream S(Missing, fmOpenRead, 8192); }), QStringLiteral("Cannot open file ") + Missing);
  EXPECT_EQ(ErrorOf([&] { TBufferedFileStream S(Missing, fmCreate, 8192); }), QStringLiteral("Cannot create file ") + Missing);
  EXPECT_EQ(ErrorOf([&] { TBufferedFileStream S(FDir.path(), fmOpenRead, 8192); }),
            QStringLiteral("Cannot open file ") + FDir.path());
}

// The exception destroys the stream during unwinding, and the half-written data must not replace
// "old".
TEST_F(TStreamFileTest, CreatedFileReplacesTheOldOneOnlyWhenComplete) {
  const QString File = Path(QStringLiteral("c.bin"));
  ASSERT_TRUE(WriteFileBytes(File, "old"));
  // An error while writing leaves the old file and no leftovers.
  try {
    TBufferedFileStream Stream(File, fmCreate, 8192);
    StreamWriteStr(Stream, "half");
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadFileBytes(File), QByteArray("old"));
  // Hidden is included so that a dot-named leftover would also show up.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("c.bin")});
  {
    TBufferedFileStream Stream(File, fmCreate, 8192);
    StreamWriteLongint(Stream, 7);
    // While the stream is alive, the file on disk still holds "old". The new contents appear only
    // once the stream is destroyed at the end of the scope.
    EXPECT_EQ(ReadFileBytes(File), QByteArray("old"));  // untouched until the stream is done
  }
  EXPECT_EQ(ReadFileBytes(File), QByteArray::fromHex("07000000"));
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("c.bin")});
}
