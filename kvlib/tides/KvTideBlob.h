#pragma once
// Engine-internal: the layout in which the TideFileReader program hands a TCD file's contents to the
// engine (it is read in a process of its own, see TideFileRead in KvTideData.h). No Qt here: the
// reader program is built without it.

#include <cstdint>

// What TideFileReader writes to its standard output, little-endian as the machine's own:
//   the 8 bytes of TideBlobMagic; u32 constituents, i32 start year, u32 years;
//   per constituent: f64 speed (degrees per hour), f32 × years equilibrium arguments (degrees),
//   f32 × years node factors;
//   u32 records; per record: u8 type (1 reference, 2 subordinate), f64 latitude, f64 longitude,
//   i32 reference record, then the texts name, time zone, id context, id, datum, level units,
//   direction units (each u32 length + the file's own bytes, ISO-8859-1), i32 min direction,
//   i32 max direction, f32 datum offset, u32 terms + per term (u16 constituent, f32 amplitude, f32 epoch), i32 min
//   time add, f32 min level add, f32 min level multiply, i32 max time add, f32 max level add,
//   f32 max level multiply, i32 flood begins, i32 ebb begins.
// The counts are checked against these limits on both sides.
constexpr char TideBlobMagic[8] = {'H', 'X', 'T', 'C', 'D', 'v', '1', '\n'};
constexpr uint32_t TideBlobMaxRecords = 1000000;
constexpr uint32_t TideBlobMaxConstituents = 255;
constexpr uint32_t TideBlobMaxYears = 2000;

// What the reader may take (it sets these limits on itself before it opens the file): a file whose
// header asks for more (a crafted record size or count) is refused instead of stalling the machine.
// Debian's 5,400 stations take 8 MiB and under 0.1 s; a header size raised to 2·10⁹ in that file
// had the library read 1.9 GB for 25 s before it found the file damaged.
constexpr uint64_t TideReaderMaxMemory = 256ull << 20;  // bytes of address space
constexpr uint32_t TideReaderMaxSeconds = 5;            // of processor time
