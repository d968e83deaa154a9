#pragma once
// The part of reading a GRIB file that runs ecCodes, and the records it hands on. It runs in the
// decoding program beside Harvex (tools/GRIBDecoder), so that an abort or a crash inside ecCodes on
// a damaged file ends that program, never Harvex: the engine reads the records from a socket and
// knows by the last Start record which message the decoder stopped in. Everything here is free of
// Qt, so that the decoding program starts fast.
//
// Records: a THeader, then Size bytes. Numbers count messages from 1. Values are floats in the
// grid's point order (KvGRIBGrid.h), NaN where missing, already in the engine's units; they lie in
// memory shared with the engine (a file the engine hands the program at descriptor 4), so that
// they are not copied through the socket, or follow their record where there is no such memory.
//
// A file may be read by several programs at once, each a part: part P of N decodes the values of
// messages P + 1, P + 1 + N, … and tells only their records, each message's closed by a Finished
// record, so that the engine takes the parts in turn and sees the records one program would give.
// The file's grid is then told by one more program of its own, part N of N, which reads no values
// and tells only the grid with its positions (or that it refuses the grid), so that the positions
// of a projected grid are worked out while the others decode.

#include "KvGRIBGrid.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest time (Unix seconds, either sign) and window length the decoder works with: far
// beyond any forecast, and small enough that sums and differences of two never overflow.
constexpr int64_t GRIBMaxSeconds = int64_t(1) << 40;

namespace GRIBStream {

// Raised when a record's layout changes: the engine refuses a decoder of another version.
constexpr uint32_t Version = 8;

enum TType : uint32_t {
  Hello = 1,     // Number: Version; THelloBody
  Start,         // a field of message Number goes to ecCodes now
  Complete,      // message Number holds together (its first field)
  Edition,       // Number: the edition of the first complete message
  OtherEdition,  // Number: an edition the engine was not asked to read
  Unplaced,      // text: the grid's type and why it cannot be placed
  Damaged,       // message Number cannot be read; text: ecCodes' last complaint
  Cut,           // the file ends inside message Number
  Dropped,       // TDroppedHead: a wanted field of message Number lies on another grid
  Grid,          // TGridHead, then rows (TGRIBGrid::TRow each) or the points' latitudes and longitudes
  Message,       // TMessageHead, then Count floats
  ReadFailure,   // text: the file could not be read
  Done,          // the file is read to its end
  Finished,      // the records of message Number are all told
  Unsound,       // text: as Unplaced, for a kind of grid the engine places whose own parameters make none
  Work,          // TWorkHead: message Number is decoded now (its grid placed first, when Placing), with
                 // no record until its values are told
  Look,          // TLookBody, then the name the file's links lead to (empty when it cannot be opened):
                 // what the program found at the file's name, before it reads anything of it
};

struct THeader {
  uint32_t Type = 0;
  uint32_t Number = 0;
  uint64_t Size = 0;
};

struct THelloBody {
  uint32_t Thread = 0;  // the thread that reads the file (0: not known)
};

struct TLookBody {
  int32_t Found = 0;    // something is there at the name
  int32_t Regular = 0;  // … and it is a file (not a folder or a device)
  int32_t Error = 0;    // errno of the first look or open that failed; 0 when it opened
  int32_t Reserved = 0;
  uint64_t Size = 0;    // bytes, when it opened
};

// The longest name a Look record holds.
constexpr uint64_t MaxLookName = 1 << 16;

// How a message's values are packed, as far as what decoding them costs goes.
enum TPacking : int32_t {
  PackingSimple = 0,   // simple, IEEE, matrix
  PackingComplex = 1,  // complex, with or without spatial differencing; second order
  PackingJpeg = 2,     // JPEG 2000
  PackingCcsds = 3,    // CCSDS (AEC)
  PackingOther = 4,    // any other (PNG, …), or not known
};

struct TWorkHead {
  uint64_t Points = 0;
  int32_t Packing = PackingOther;
  int32_t Placing = 0;  // 1: the position of every point of the file's grid is worked out from it first
};

struct TMessageHead {
  int32_t Role = 0;
  int32_t Rank = 0;      // pressure: 0 reduced to MSL, 1 pressure at MSL, 2 other MSL reductions
  double Depth = 0.0;    // currents: metres below the surface
  int64_t Reference = 0; // Unix seconds
  int64_t Start = 0;     // Unix seconds: the start of an accumulation window, else the valid time
  int64_t Valid = 0;     // Unix seconds
  int32_t Accumulated = 0;
  int32_t GridRelative = 0;  // vector components along the grid's own axes, not east and north
  int32_t Shared = 0;  // 1: the values lie in the shared memory at Offset; 0: they follow the head
  uint64_t Count = 0;
  uint64_t Offset = 0;  // bytes
};

struct TDroppedHead {
  int64_t Valid = 0;
  int32_t Role = 0;
  int32_t Reserved = 0;
};

// How the axes of a projected grid lie against east and north, for vectors given along them.
enum TAxes : int32_t {
  AxesFromPoints = 0,  // not known from the projection: from the neighbouring points along each line
  AxesCone = 1,        // conic and azimuthal (Lambert, polar stereographic): turned by Cone × (lon − Meridian)
  AxesPole = 2,        // rotated grids: the grid's north points to the position Pole
  AxesEarth = 3,       // along east and north already (Mercator)
};

struct TGridHead {
  int32_t Projected = 0;
  int32_t Ni = 0;
  int32_t Nj = 0;
  int32_t Axes = AxesFromPoints;
  uint64_t Rows = 0;  // rows that follow (not projected)
  // The axes' turn clockwise from north (degrees) at longitude Lon: Cone × (Lon − Meridian).
  double Cone = 0.0;
  double Meridian = 0.0;
  double PoleLat = 0.0;  // degrees
  double PoleLon = 0.0;
};

}  // namespace GRIBStream

// What a message is to the program. Rates in kg/(m²·s); a rate over a window arrives as its
// amount over the window (an Accumulation from RateWindow).
enum class TGRIBRole : int32_t { WindU, WindV, Pressure, Accumulation, Rate, CurrentU, CurrentV, RateWindow };

class TGRIBRecordSink {
public:
  virtual ~TGRIBRecordSink() = default;
  // Data (Size bytes), More (MoreSize bytes) and Rest (RestSize bytes) make one record's contents.
  virtual void Put(uint32_t Type, uint32_t Number, const void* Data, size_t Size, const void* More = nullptr,
                   size_t MoreSize = 0, const void* Rest = nullptr, size_t RestSize = 0) = 0;
  // Room for the Count values of the next Message record in memory shared with the engine: their
  // place there (bytes); false when the values go with the record.
  virtual bool SharedValues(size_t Count, uint64_t& Offset) {
    (void)Count;
    (void)Offset;
    return false;
  }
  // Count values written at Offset bytes of that memory (inside the room given), before the
  // record that names them is put.
  virtual void WriteShared(uint64_t Offset, const float* Values, size_t Count) {
    (void)Offset;
    (void)Values;
    (void)Count;
  }
  // The reader is done with these bytes of what it reads (a field's message).
  virtual void Handled(const uint8_t* Data, size_t Size) {
    (void)Data;
    (void)Size;
  }
};

// A sink that writes each record as its bytes: the header, then its contents.
class TGRIBRecordWriter : public TGRIBRecordSink {
public:
  void Put(uint32_t Type, uint32_t Number, const void* Data, size_t Size, const void* More = nullptr,
           size_t MoreSize = 0, const void* Rest = nullptr, size_t RestSize = 0) override;

protected:
  virtual void Write(const void* Data, size_t Size) = 0;
};

// Reads every message of the file's bytes and tells Sink (Hello first, Done last). Options: the
// GRIBManager… bits of KvGRIB.h. Messages numbered in Skip are told as Damaged without ecCodes
// seeing them (the decoder stopped in them before). Part of Parts: the messages whose values this
// reader decodes and tells (above); 0 of 1 reads them all; Parts of Parts tells only the grid.
void GRIBReadMessages(const uint8_t* Data, size_t Size, uint32_t Options, const std::vector<int>& Skip,
                      TGRIBRecordSink& Sink, uint32_t Part = 0, uint32_t Parts = 1);

// ecCodes' diagnostics kept from the terminal; the last one is the reason of a failure.
void GRIBQuietLibrary();

// The decoding program: serves requests on the socket at descriptor 3 until it closes, values
// written into the memory file at descriptor 4 from its start for each request (grown as needed;
// the engine frees what it took). A request: uint32 Options, uint32 Part, uint32 Parts, uint32 skip
// count, the skipped numbers (int32 each), uint32 name length, the file's name (UTF-8); the answer:
// its records, Hello (naming the thread that then touches the file) before any call on the file,
// then Look, then what was read. Parts 0 asks only for the look (Hello, Look, Done). argv[1]: the
// process that started it, decimal; the program ends when that process does.
int GRIBDecoderMain(int argc, char** argv);
