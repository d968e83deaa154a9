#pragma once
// Reads a GRIB file (editions 1 and 2, through ecCodes, field by field) into the display
// parameters the manager offers. Messages are known by their parameter identity: wind at 10 m,
// pressure reduced to mean sea level (surface pressure is left out: it is not sea-level pressure),
// precipitation (accumulations, else rates; ECMWF's metres become mm) and currents (at the surface
// or the shallowest depth), in the WMO tables and the local tables of NCEP and ECMWF. Other
// messages are passed over without decoding their values. Any thread.
//
// ecCodes runs in the decoding program beside Harvex (KvGRIBReader.h), kept between files: a
// damaged file that makes it abort or crash, or compute on and on (TGRIBDecoderLimits), is told as
// damaged in the message it stopped in, and read again without that message. A program that waits
// without doing anything is ended, and when a new one waits too the file is refused as taking too
// long (GRIBErrorTooSlow), not as damaged. Regular grids are placed from their corners and counts, every
// other grid from ecCodes' own latitudes and longitudes of the first message taken (Lambert and
// polar stereographic grids that ecCodes places elsewhere than their first point and projection
// say: from the projection, through PROJ); messages on
// other grids are left out and named, grids that cannot be placed are refused with their type's
// name. Complete messages of a cut or damaged file are kept; the others are named in Warning.
//
// Precipitation is kept as amounts over one common period, per accumulation window: every step's
// amount over its window (from windows that start at the previous end, or the difference of two
// windows with the same start), scaled to the shortest window. Rates over a window (mean rates)
// are their amounts over it and are worked out the same way; rates at an instant are kept as
// they are.

#include "KvGRIBGrid.h"
#include "KvGRIBReader.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvTypes.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct TGRIBDecodedParameter {
  int32_t Kind = -1;
  int32_t LevelType = 0;
  double Level = 0.0;                // metres, for height and depth levels
  std::vector<TDateTime> Times;      // ascending, distinct
  std::vector<std::vector<float>> X; // a grid per time: the scalar, or the north component; empty: no value
  std::vector<std::vector<float>> Y; // a grid per time: the east component (vectors only)
  double PeriodSeconds = 0.0;        // precipitation
  // Accumulated precipitation: the start of each step's window (its end is the step's time).
  // Empty for every other parameter.
  std::vector<TDateTime> WindowStarts;
};

struct TGRIBDecodedFile {
  int32_t Edition = 0;
  TGRIBGrid Grid;
  TDateTime ReferenceTime = 0.0;
  std::vector<TGRIBDecodedParameter> Parameters;  // kind order, at most one per kind
  // Cut or damaged messages that were left out, in the user's language; empty when none.
  QString Warning;
};

// A decoding failure with its GRIBError… code (KvGRIB.h) and a message naming the file.
class EGRIBDecodeError : public Exception {
public:
  EGRIBDecodeError(int32_t Code, QString Message) : Exception(std::move(Message)), FCode(Code) {}
  int32_t Code() const { return FCode; }

private:
  int32_t FCode;
};

// What a decoding program found at a file's name, before it read anything of it.
struct TGRIBFileLook {
  bool Found = false;    // something is there
  bool Regular = false;  // … and it is a file
  int Error = 0;         // errno of the look or open that failed; 0 when the file opened
  uint64_t Size = 0;     // bytes, when it opened
  QString Canonical;     // the name its links lead to, when it opened
};

// Looks at FileName through a decoding program: no thread of this process looks at, opens or reads
// a GRIB file itself, since one that waits on a share that stopped answering could never end, nor
// let the process end. Throws EGRIBDecodeError: GRIBErrorTooSlow when the program waits without
// doing anything for the wait limit, and a new one after it too (a program that does not end when
// killed is left behind, and no other is started on the file while it lives), GRIBErrorCancelled
// after GRIBCancelLoads.
TGRIBFileLook GRIBLookAtFile(const QString& FileName);

// Options: the GRIBManager… bits of KvGRIB.h. TimeOffset: seconds added to every time. Runs the
// decoding program (GRIBDecoderProgram); one file at a time per process. Large files are read by
// several programs at once (one per processor but one, up to 4), with the result one program gives; a
// program that stops makes the file be read again by one, which tells the message it stopped in.
// The file is looked at and read only by decoding programs (GRIBLookAtFile). Throws
// EGRIBDecodeError, and std::bad_alloc when memory runs out.
TGRIBDecodedFile GRIBDecodeFile(const QString& FileName, uint32_t Options, int32_t TimeOffset);
// The same with Parts programs at once (1 to 4; 0: as above).
TGRIBDecodedFile GRIBDecodeFile(const QString& FileName, uint32_t Options, int32_t TimeOffset, int Parts);
// How long a decoding program may go without a record before it is ended: Processor, in processor
// time its reading thread uses (a busy computer does not make it longer), and beyond that, while
// it decodes a message, the time the message's size and packing ask for (per point: 0.5 µs simple,
// 1.5 µs complex, 3 µs JPEG 2000, 0.8 µs CCSDS and 3 µs any other; 1 µs more when a projected grid
// is placed from it) times WorkScale (tests stand for a computer 1 / WorkScale times slower); Wait, in time
// its reading thread (named before the program touches the file) uses none at all.
struct TGRIBDecoderLimits {
  int ProcessorMilliseconds = 15000;
  int WaitMilliseconds = 60000;
  double WorkScale = 1.0;
};
// For every load that starts after (any thread); for tests, which cannot wait out the defaults.
void GRIBSetDecoderLimits(const TGRIBDecoderLimits& Limits);
TGRIBDecoderLimits GRIBDecoderLimits();
// The decoding program: beside the running executable.
QString GRIBDecoderProgram();
// The same as GRIBDecodeFile for a file's bytes, decoded in this process (ecCodes' aborts are
// not caught: for files known to be whole); Name stands for the file in messages.
TGRIBDecodedFile GRIBDecodeBytes(const QByteArray& Bytes, const QString& Name, uint32_t Options, int32_t TimeOffset);
// A decoding program's answer (its records, KvGRIBReader.h) built into the file, checked as every
// answer is; a record that does not hold together refuses the file as a broken decoder's. Shared:
// the descriptor of the memory file that holds the values the records place there (-1: none); the
// bytes taken from it are given back to the system.
TGRIBDecodedFile GRIBDecodeRecords(const std::vector<uint8_t>& Records, const QString& Name, int32_t TimeOffset,
                                   int Shared = -1);

// One accumulation message: amounts in mm over the LengthSeconds before EndSeconds (Unix seconds);
// LengthSeconds < 0 when the file does not say.
struct TGRIBAccumulation {
  int64_t EndSeconds = 0;
  int64_t LengthSeconds = -1;
  std::vector<float> Amounts;
};

// Per distinct end time (Ends, ascending): the window that ends there (Starts; equal to the end
// when no usable window does) and the amount over PeriodSeconds at the window's rate (empty when
// no usable window). PeriodSeconds is the shortest window found, 0 when none is usable.
struct TGRIBPrecipitationSteps {
  std::vector<int64_t> Starts;
  std::vector<int64_t> Ends;
  std::vector<std::vector<float>> Amounts;
  int64_t PeriodSeconds = 0;
};

// Takes the accumulations' amounts over (one copy of the values at any time). Times beyond
// ±GRIBMaxSeconds and windows longer than that are not usable.
TGRIBPrecipitationSteps GRIBAccumulationsToSteps(std::vector<TGRIBAccumulation> Items);
