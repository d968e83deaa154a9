#pragma once
// The Timex GPS data recorder: its library (loaded only by absolute path from the program's own
// library folder, so a missing library just hides the recorder), the parser of the recorder's
// memory image into sessions of records, and the "Timex GPS data" file that keeps an image on
// disk. Every length in an image or file is checked before use: a damaged image keeps the sessions
// before the damage. UI thread.
//
// The library's entry points (C calling convention; every int result is nonzero for success):
//   int32_t ConnectToDevice(void);       the recorder answers
//   void ReleaseDevice(void);
//   int32_t GetDeviceDataSize(void);     looked up, not used
//   int32_t GetDeviceData(uint8_t* Header, int32_t* HeaderSize, uint8_t* Data, int32_t* DataSize);
//       with null buffers it only sets both sizes; otherwise it fills at most the sizes given and
//       sets the sizes it wrote
//   int32_t GetLastDeviceError(void);
//   int32_t ClearDeviceMemory(void);
//
// The image: sessions back to back, each {uint32 big-endian L = bytes after this field; profile
// byte; start time; records; end time}. A time is 14 bytes of decimal digits 0..9: yyyyMMddhhmmss,
// UTC. A record's kind is the high nibble of its first byte: 3 position (7 bytes), 4 unused (5),
// 5 motion (9), 15 motion and position (17). The "Timex GPS data" file, little-endian: the 14
// characters "Timex GPS data", int32 version 1, int32 image size N, the N bytes of the image.

#include <kvlib/base/KvTypes.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QLibrary;

// No recorder holds more; a larger size can only come from damaged data.
constexpr int32_t TimexMaxImageSize = 16 * 1024 * 1024;
// A session's bytes after its length field without records: profile and the two times.
constexpr uint32_t TimexSessionOverhead = 29;
// Kinds of records.
constexpr uint8_t TimexRecordPosition = 3;
constexpr uint8_t TimexRecordUnused = 4;
constexpr uint8_t TimexRecordMotion = 5;
constexpr uint8_t TimexRecordMotionPosition = 15;

// The recorder library's entry points, resolved from one file.
class TTimexApi {
 public:
  using TIntCall = int32_t (*)();
  using TVoidCall = void (*)();
  using TGetDeviceData = int32_t (*)(uint8_t* Header, int32_t* HeaderSize, uint8_t* Data, int32_t* DataSize);

  // Loads FileName when it is an absolute path and exports all six entry points; anything else
  // (a relative name would be searched for) leaves the API unloaded.
  explicit TTimexApi(const QString& FileName);
  ~TTimexApi();
  TTimexApi(const TTimexApi&) = delete;
  TTimexApi& operator=(const TTimexApi&) = delete;

  bool Loaded() const { return FLoaded; }

  TIntCall ConnectToDevice = nullptr;
  TVoidCall ReleaseDevice = nullptr;
  TIntCall GetDeviceDataSize = nullptr;
  TGetDeviceData GetDeviceData = nullptr;
  TIntCall GetLastDeviceError = nullptr;
  TIntCall ClearDeviceMemory = nullptr;

 private:
  std::unique_ptr<QLibrary> FLibrary;
  bool FLoaded = false;
};

// The program's recorder library: <program>/lib/harvex/libharvex-logger.so beside bin/ of the
// running executable (never the working folder, never a search path).
QString TimexLoggerFileName();
// The program's API, loaded on first use and kept for the program's life.
const TTimexApi& TimexProgramApi();
// The recorder library is there: only then is the recorder offered.
bool TimexLoggerLoaded();

// One record, decoded. Angles radians (latitude, longitude, heading from north like a course),
// speed metres per second; a kind without a value leaves it 0.
struct TTimexRecord {
  uint8_t Kind = 0;
  // The raw 24-bit values are both 0: the recorder had no position.
  bool NoPosition = true;
  double Latitude = 0;
  double Longitude = 0;
  double Speed = 0;
  double Heading = 0;

  bool HasPosition() const { return Kind == TimexRecordPosition || Kind == TimexRecordMotionPosition; }
  bool HasMotion() const { return Kind == TimexRecordMotion || Kind == TimexRecordMotionPosition; }
};

class TTimexSession {
 public:
  // Profile, times, name and records; the copy is independent of Source.
  void Assign(const TTimexSession& Source) { *this = Source; }

  int32_t Profile = 0;
  TDateTime StartTime = 0;  // UTC
  TDateTime EndTime = 0;    // UTC
  // Unique among the sessions of one image and fit for a file name: the UTC start time
  // "yyyy-MM-dd, hh.mm.ss", with " (2)", " (3)" ... after it for later sessions of the same second.
  QString Name;
  std::vector<TTimexRecord> Records;
};

class TTimex {
 public:
  // Api: the recorder library to use (borrowed); nullptr takes the program's.
  explicit TTimex(const TTimexApi* Api = nullptr);

  // The recorder calls; false (nothing called) when the library is not loaded.
  bool Connect();
  void Release();
  bool ClearDeviceMemory();
  // Reads the recorder's memory as the image and parses it. False when the recorder holds no data.
  // Throws Exception (in the user's language) when the recorder reports a size beyond
  // TimexMaxImageSize or fails to hand the data over; the sessions are then empty.
  bool ReadFromDevice();
  // Reads a "Timex GPS data" file and parses its image. Throws Exception naming the file when it
  // cannot be read, is no such file, is of a later version or its sizes disagree; the image and
  // sessions held before are then kept.
  void LoadFromFile(const QString& FileName);
  // Writes the image through a temporary file renamed over FileName; throws Exception naming the
  // file on failure (an existing file is then untouched).
  void SaveToFile(const QString& FileName) const;
  // Takes Image as the recorder's image and parses it.
  void SetImage(const QByteArray& Image);

  // Parses the image into sessions. False when the image is damaged (a length field cut short, a
  // session shorter than its fixed part or longer than the rest of the image, a time that is no
  // valid date); the sessions before the damage stay and ParseError says what was wrong. A record
  // of an unknown kind, or one that would cross the end of its session's records, ends the
  // records of that session only.
  bool ParseSessions();
  const QString& ParseError() const { return FParseError; }

  const QByteArray& Image() const { return FImage; }
  int GetSessionCount() const { return static_cast<int>(FSessions.size()); }
  // Index in 0..GetSessionCount()-1.
  const TTimexSession& GetSession(int Index) const { return FSessions[static_cast<size_t>(Index)]; }

 private:
  const TTimexApi* FApi;
  QByteArray FImage;
  std::vector<TTimexSession> FSessions;
  QString FParseError;
};

// A UTC TDateTime as a QDateTime in UTC, to the millisecond.
QDateTime TimexDateTime(TDateTime Time);

// The length of a record of Kind, 0 for an unknown kind.
int TimexRecordLength(uint8_t Kind);
