// Reads one TCD file of tide stations with libtcd and writes what predictions need to standard
// output, in the layout described in kvlib/tides/KvTideData.h. Started by the engine for each file:
// libtcd ends the process that reads a damaged file, and here that costs nothing but this process.
//   TideFileReader FILE
// Exit status 0 when the whole file was written, 2 for a wrong call, 3 when the file cannot be read,
// 4 when the reader cannot limit itself; ended by SIGXCPU (or a failed allocation) past its limits.
#include <kvlib/tides/KvTideBlob.h>

#include <tcd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

class TBlobWriter {
 public:
  template <class T>
  void Put(T Value) {
    FData.append(reinterpret_cast<const char*>(&Value), sizeof(T));
  }
  void Text(const char* S) {
    const size_t N = S ? strnlen(S, MONOLOGUE_LENGTH) : 0;
    Put(static_cast<uint32_t>(N));
    if (N) FData.append(S, N);
  }
  void Bytes(const char* Data, size_t Size) { FData.append(Data, Size); }
  const std::string& Data() const { return FData; }

 private:
  std::string FData;
};

bool Read(char* Path, TBlobWriter& W) {
  if (!open_tide_db(Path)) return false;
  const DB_HEADER_PUBLIC H = get_tide_db_header();
  if (H.constituents > TideBlobMaxConstituents || H.number_of_years > TideBlobMaxYears ||
      H.number_of_records > TideBlobMaxRecords)
    return false;
  W.Bytes(TideBlobMagic, sizeof(TideBlobMagic));
  W.Put(H.constituents);
  W.Put(H.start_year);
  W.Put(H.number_of_years);
  for (uint32_t C = 0; C < H.constituents; ++C) {
    W.Put(get_speed(static_cast<NV_INT32>(C)));
    const NV_FLOAT32* Eq = get_equilibriums(static_cast<NV_INT32>(C));
    const NV_FLOAT32* Node = get_node_factors(static_cast<NV_INT32>(C));
    if (!Eq || !Node) return false;
    for (uint32_t Y = 0; Y < H.number_of_years; ++Y) W.Put(Eq[Y]);
    for (uint32_t Y = 0; Y < H.number_of_years; ++Y) W.Put(Node[Y]);
  }
  W.Put(H.number_of_records);
  // The record is large (three texts of 10,000 bytes): one, reused.
  static TIDE_RECORD R;
  for (uint32_t I = 0; I < H.number_of_records; ++I) {
    if (read_tide_record(static_cast<NV_INT32>(I), &R) < 0) return false;
    W.Put(R.header.record_type);
    W.Put(R.header.latitude);
    W.Put(R.header.longitude);
    W.Put(R.header.reference_station);
    W.Text(R.header.name);
    W.Text(get_tzfile(R.header.tzfile));
    W.Text(R.station_id_context);
    W.Text(R.station_id);
    W.Text(get_datum(R.datum));
    W.Text(get_level_units(R.level_units));
    W.Text(get_dir_units(R.direction_units));
    W.Put(R.min_direction);
    W.Put(R.max_direction);
    W.Put(R.datum_offset);
    uint32_t Terms = 0;
    for (uint32_t C = 0; C < H.constituents; ++C) Terms += R.amplitude[C] != 0.0f;
    W.Put(Terms);
    for (uint32_t C = 0; C < H.constituents; ++C) {
      if (R.amplitude[C] == 0.0f) continue;
      W.Put(static_cast<uint16_t>(C));
      W.Put(R.amplitude[C]);
      W.Put(R.epoch[C]);
    }
    W.Put(R.min_time_add);
    W.Put(R.min_level_add);
    W.Put(R.min_level_multiply);
    W.Put(R.max_time_add);
    W.Put(R.max_level_add);
    W.Put(R.max_level_multiply);
    W.Put(R.flood_begins);
    W.Put(R.ebb_begins);
  }
  close_tide_db();
  return true;
}

bool WriteAll(int Fd, const std::string& Data) {
  size_t Done = 0;
  while (Done < Data.size()) {
    const ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Done += static_cast<size_t>(N);
  }
  return true;
}

// The file is outside input: a header number can make the library allocate gigabytes or spin.
// The limits end such a read here (a failed allocation, SIGXCPU) and the engine names the file.
bool Limit(int Resource, rlim_t Soft, rlim_t Hard) {
  rlimit Now{};
  if (getrlimit(Resource, &Now) != 0) return false;
  // Never above a lower limit the reader was started under.
  const rlimit New{std::min(Soft, Now.rlim_max), std::min(Hard, Now.rlim_max)};
  return setrlimit(Resource, &New) == 0;
}

// The address sanitizer reserves terabytes of address space for its shadow memory at start: under
// it an address-space limit would keep the reader from running at all, so only time is limited.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARVEX_ADDRESS_SANITIZER 1
#endif
#endif

bool LimitSelf() {
#ifndef HARVEX_ADDRESS_SANITIZER
  if (!Limit(RLIMIT_AS, TideReaderMaxMemory, TideReaderMaxMemory)) return false;
#endif
  return Limit(RLIMIT_CPU, TideReaderMaxSeconds, TideReaderMaxSeconds + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!LimitSelf()) return 4;
  // The stations are read while the program starts, and nothing waits for them: on a computer
  // with few processors the program's own start goes first. A reader left at its priority reads
  // all the same.
  setpriority(PRIO_PROCESS, 0, 10);
  std::vector<char> Path(argv[1], argv[1] + std::strlen(argv[1]) + 1);
  TBlobWriter W;
  return Read(Path.data(), W) && WriteAll(STDOUT_FILENO, W.Data()) ? 0 : 3;
}
