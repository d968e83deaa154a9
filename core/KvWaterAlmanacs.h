#pragma once
// Water almanacs: publications of marina facilities, one position and a set of pictures per
// harbour. Finds the installed almanacs (machine-wide settings, root 2), reads almanac files and
// reads and writes the small entry files (".wal") that list the pictures of one harbour.
// UI thread (the objects themselves are plain data and may be used by one thread at a time).
//
// Almanac file (integers little-endian; a string is an Int32 length and that many bytes, UTF-8):
//   16 bytes  "VaduWaterAlmanac" (compared without regard to case)
//    4 bytes  packed version, 1.0.0.0 or 1.1.0.0 (bytes on disk: build, release, minor, major)
//    Int32    GroupCount
//   string    Title (version 1.1 only; version 1.0 always has the first volume's title)
//   GroupCount groups:
//     10 + 10 bytes  latitude and longitude in degrees, 80-bit extended floats
//     Int32          EntryCount
//     EntryCount entries of four scrambled strings (ScrambleStr): Name (key WaterAlmanacKeyText),
//                    picture file (WaterAlmanacKeyFile), Text3 (WaterAlmanacKeyFile), Text4
//                    (WaterAlmanacKeyText). The picture file is relative to the almanac file's
//                    folder, "/" or "\" separated.
// Entry file (".wal"): 25 bytes "VaduWaterAlmanacEntryFile", packed version 1.0.0.0, Int32
// LineCount, LineCount strings (full picture file names, not scrambled).
// Every count and length is checked against the bytes left in the file before anything is
// allocated, so a truncated or hostile file is refused without a large allocation.

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvWaterAlmanacFormat.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

class IBmp32;
class IKvError;
class TStream;

// Failures of the almanac readers (stream errors pass through as EStreamError).
class EWAError : public Exception {
 public:
  using Exception::Exception;
};

constexpr uint32_t WaterAlmanacEntryFileVersion = 0x01000000;
// The scrambling keys of the entry texts.
constexpr int32_t WaterAlmanacKeyText = 0x5B;
constexpr int32_t WaterAlmanacKeyFile = 0xA7;
// Root 2 key of the edition that shipped the legacy almanac: "RootDir" names its folder, the
// almanac lies at RootDir + "Data/Vadu2004.Almanac".
inline constexpr char WaterAlmanacLegacyKey[] = "Software\\Quenzor\\Vadu2004";
inline constexpr char WaterAlmanacLegacyFile[] = "Data/Vadu2004.Almanac";
// The title a version 1.0 file always has.
inline constexpr char WaterAlmanacFirstTitle[] = "Vadu Almanak Noord-Holland (Editie 2004/2005)";

class TWAEntryList;
class TWaterAlmanac;

// One picture of a harbour.
class TWAEntry {
 public:
  QString Name;
  // The almanac file's folder + the stored relative name; "" when the stored name is absolute or
  // leads out of that folder (such a picture counts as missing).
  QString EntryFileName;
  QString Text3;
  QString Text4;
  TWAEntryList* Group = nullptr;
};

// One harbour: its position and its pictures.
class TWAEntryList {
 public:
  // Degrees, WGS 84: Position[0] latitude in [-90, 90], Position[1] longitude in [-180, 180].
  double Position[2] = {0, 0};
  std::vector<std::unique_ptr<TWAEntry>> Entries;
  TWaterAlmanac* Almanac = nullptr;

  int32_t GetEntryCount() const { return static_cast<int32_t>(Entries.size()); }
  TWAEntry* GetEntry(int32_t Index) const { return Entries[static_cast<size_t>(Index)].get(); }
};

class TWaterAlmanac {
 public:
  std::vector<std::unique_ptr<TWAEntryList>> Groups;
  QString FileName;
  QString Title;
  uint32_t Version = 0;
  // False once an entry's picture file was found missing.
  bool Valid = true;

  // Throws EWAError (not an almanac, unsupported version, a position outside the globe, a count
  // larger than the file) or EStreamError (cannot open, cut short).
  void LoadFromFile(const QString& FileName);
  void LoadFromStream(TStream& Stream);
  int32_t GetGroupCount() const { return static_cast<int32_t>(Groups.size()); }
  TWAEntryList* GetGroup(int32_t Index) const { return Groups[static_cast<size_t>(Index)].get(); }
  // The folder of FileName with a trailing "/": the pictures must lie below it.
  QString Folder() const;
};

// The picture list of one harbour.
class TWAEntryFile {
 public:
  QStringList Lines;

  TWAEntryFile() = default;
  // A missing file gives an empty list; throws EWAError or EStreamError for a bad one.
  static std::unique_ptr<TWAEntryFile> CreateFromFile(const QString& FileName);
  // The same, but a missing file throws EStreamError too.
  static std::unique_ptr<TWAEntryFile> LoadFromFile(const QString& FileName);
  // One line per entry, its EntryFileName, in entry order.
  static std::unique_ptr<TWAEntryFile> CreateFromEntryList(const TWAEntryList& Group);
  // Through a temporary file renamed at the end; throws EStreamError.
  void SaveToFile(const QString& FileName) const;
  int32_t GetLineCount() const { return static_cast<int32_t>(Lines.size()); }
  const QString& GetLine(int32_t Index) const { return Lines[Index]; }
};

// A scan of the installed almanacs begun (TInstalledWaterAlmanacs::Begin): the settings read, the
// almanac files being read on other threads.
struct TWaterAlmanacScan {
  std::vector<std::future<std::unique_ptr<TWaterAlmanac>>> Loads;  // in the settings' order
  std::future<std::unique_ptr<TWaterAlmanac>> Legacy;              // not valid when none is set
};

// The installed almanacs that load and whose pictures all exist; never throws.
class TInstalledWaterAlmanacs {
 public:
  TInstalledWaterAlmanacs();
  // Ends a scan begun with Begin.
  explicit TInstalledWaterAlmanacs(TWaterAlmanacScan&& Scan);
  // Reads the settings on the calling thread (they are its own) and starts reading the almanacs
  // they name, so that the caller can go on with other work meanwhile.
  static TWaterAlmanacScan Begin();
  std::vector<std::unique_ptr<TWaterAlmanac>> Items;

  int32_t GetCount() const { return static_cast<int32_t>(Items.size()); }
  // nullptr when Index is out of range.
  TWaterAlmanac* GetItem(int32_t Index) const;
  // The last almanac whose title matches without regard to case, or nullptr.
  TWaterAlmanac* FindByTitle(const QString& Title) const;
};

// True when Link is "file://" + a path ending in ".wal" (scheme and extension without regard to
// case); FileName then receives the path with its case kept (file names on Linux are
// case-sensitive). False leaves FileName empty.
bool ParseAlmanacLink(const QString& Link, QString& FileName);

// Whether FileName (after resolving links) is a regular file inside Folder.
bool IsFileInsideFolder(const QString& FileName, const QString& Folder);

// Reads the picture of one entry line (PNG, BMP, TGA or JPEG) into Bmp; Error is set on failure
// (a missing file, not a regular file, not a picture).
void ReadAlmanacImage(const QString& FileName, IBmp32& Bmp, IKvError*& Error);
