// A stand-in for the data recorder's library: it serves the bytes of an image file as the
// recorder's memory. Tests steer it through the Fake* entry points after loading it.

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Switches and counters shared by the entry points, all set back by FakeLoggerReset.
bool Connected = true;
bool ClearWorks = true;
bool ReadWorks = true;
int32_t Connects = 0;
int32_t Releases = 0;
int32_t Clears = 0;
std::string ImageFile = HARVEX_TIMEX_FIXTURE;
// Once a clear has worked, the memory reads as empty until a reset.
bool Cleared = false;

// The file is read again on each call, so a change of ImageFile takes effect at once; a file that
// cannot be opened reads as empty.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> Bytes;
  if (Cleared) return Bytes;
  if (FILE* F = std::fopen(ImageFile.c_str(), "rb")) {
    uint8_t Buffer[4096];
    for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0;) Bytes.insert(Bytes.end(), Buffer, Buffer + N);
    std::fclose(F);
  }
  return Bytes;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t ConnectToDevice() {
  ++Connects;
  // Each call is counted, whether or not it connects.
  return Connected ? 1 : 0;
}
__attribute__((visibility("default"))) void ReleaseDevice() { ++Releases; }
__attribute__((visibility("default"))) int32_t GetDeviceDataSize() { return static_cast<int32_t>(Image().size()); }
__attribute__((visibility("default"))) int32_t GetDeviceData(uint8_t* Header, int32_t* HeaderSize, uint8_t* Data,
                                                             int32_t* DataSize) {
  const std::vector<uint8_t> Bytes = Image();
  // With a null Header or Data this answers a size query: 16 header bytes and the image's size,
  // giving 1 even while reads fail.
  if (!Header || !Data) {
    *HeaderSize = 16;
    *DataSize = static_cast<int32_t>(Bytes.size());
    return 1;
  }
  if (!ReadWorks) return 0;
  // Up to 16 header bytes get a fixed pattern; at most *DataSize image bytes are copied, and
  // *DataSize is set to the count: a 100-byte buffer and a 60-byte image give 60.
  std::memset(Header, 0xA5, static_cast<size_t>(std::min<int32_t>(*HeaderSize, 16)));
  const int32_t N = std::min<int32_t>(*DataSize, static_cast<int32_t>(Bytes.size()));
  if (N > 0) std::memcpy(Data, Bytes.data(), static_cast<size_t>(N));
  *DataSize = N;
  return 1;
}
// A fixed nonzero code only while reads are switched off.
__attribute__((visibility("default"))) int32_t GetLastDeviceError() { return ReadWorks ? 0 : 17; }
__attribute__((visibility("default"))) int32_t ClearDeviceMemory() {
  // Every call is counted, but the memory is emptied only when clearing works.
  ++Clears;
  if (ClearWorks) Cleared = true;
  return ClearWorks ? 1 : 0;
}

// The controls of the tests: everything back to the start, then the behaviour to change.
__attribute__((visibility("default"))) void FakeLoggerReset() {
  // Set back to connected, working and unread, with the counters at zero and the memory no longer
  // cleared.
  Connected = ClearWorks = ReadWorks = true;
  Connects = Releases = Clears = 0;
  ImageFile = HARVEX_TIMEX_FIXTURE;
  Cleared = false;
}
__attribute__((visibility("default"))) void FakeLoggerSetConnected(int32_t Value) { Connected = Value != 0; }
__attribute__((visibility("default"))) void FakeLoggerSetClearWorks(int32_t Value) { ClearWorks = Value != 0; }
__attribute__((visibility("default"))) void FakeLoggerSetReadWorks(int32_t Value) { ReadWorks = Value != 0; }
// The name is copied, so the caller's string need not outlive the call.
__attribute__((visibility("default"))) void FakeLoggerSetImageFile(const char* FileName) { ImageFile = FileName; }
// The counters count calls since the last reset.
__attribute__((visibility("default"))) int32_t FakeLoggerConnects() { return Connects; }
__attribute__((visibility("default"))) int32_t FakeLoggerReleases() { return Releases; }
__attribute__((visibility("default"))) int32_t FakeLoggerClears() { return Clears; }
}
