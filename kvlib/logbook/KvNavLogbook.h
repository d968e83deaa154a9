#pragma once
// Logbooks: a named journal of entries (time, position, speeds, wind, a text, attached files and
// web links), kept as "Logbook.hvlb" in a folder of its own that also holds the attached files.
// Changes live in memory until Save, which writes a temporary file and renames it over the old
// one; attached files are copied in under names the engine chooses and never leave the folder.
// UI thread only. Angles radians, speeds m/s, distances metres, times UTC TDateTime, UTC
// offsets in minutes (local = UTC + offset).
//
// The ".hvlb" file is UTF-8 JSON: {"format": "Harvex logbook", "version": 1, "name", "info",
// "created", "utcOffset", "autoInterval", "entries": [{"name", "text", "kind", "time",
// "utcOffset", "position": [lat, lon] | absent, "sog" | absent, "cog" | absent, "dog",
// "windAbsDir" and "windAbsSpeed" | both absent, "windRelDir" and "windRelSpeed" | both absent,
// "visible", "readOnly",
// "links": [{"kind": 0 file | 1 web link, "target", "description"}]}]}. A file target is a plain
// file name inside the logbook's folder.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/geo/KvGeoTypes.h>

#include <cstdint>

constexpr int32_t NavLogbookFileVersion = 1;

// Entry kinds.
constexpr uint8_t NavLogbookKindManual = 1;
constexpr uint8_t NavLogbookKindAutomatic = 2;  // written at the logbook's interval while started
constexpr uint8_t NavLogbookKindRoute = 6;      // route started, route point passed

// Attachment kinds.
constexpr int32_t NavLogbookLinkFile = 0;
constexpr int32_t NavLogbookLinkWeb = 1;

// GetHTML modes.
constexpr int32_t NavLogbookHTMLView = 0;    // with the ":e<n>", ":d<n>" and ":t" links
constexpr int32_t NavLogbookHTMLPrint = 1;   // pictures relative to the logbook's folder
constexpr int32_t NavLogbookHTMLExport = 2;  // pictures in "Images/" beside the HTML file

// The automatic entry interval that writes one entry a day at local noon.
constexpr int32_t NavLogbookNoon = 86400;

// The largest side of the thumbnail the picture callback makes of an attached picture.
constexpr int32_t NavLogbookThumbSize = 400;

// The boat's navigation values at one moment (INavBoat::GetLogData fills it).
struct TNavLogData {
  TDateTime Time = 0;
  bool HasPosition = false;
  TGeoPoint Position;
  bool HasSOG = false;
  double SOG = 0;
  bool HasCOG = false;
  double COG = 0;
  double DOG = 0;  // distance sailed
  // Only a wind measured, set by the user or taken from GRIB counts: a wind restored with the
  // boat's state at start is none.
  bool HasWindAbs = false;
  bool HasWindRel = false;
  double WindAbsDir = 0;
  double WindAbsSpeed = 0;
  double WindRelDir = 0;
  double WindRelSpeed = 0;
};

// The program's picture routine: makes TargetFile, a JPEG of SourceFile no larger than MaxWidth x
// MaxHeight, or nothing for a file that is no picture. May throw; the engine reports that in the
// call's Error.
using TNavLogbookPictureCallback = void (*)(const char* SourceFile, const char* TargetFile, int32_t MaxWidth,
                                            int32_t MaxHeight);

class INavLogbook;

// One entry; owned by its logbook.
class INavLogbookEntry : public IKvObject {
 public:
  virtual INavLogbook* GetLogbook() const = 0;
  virtual uint8_t GetKind() const = 0;
  virtual const KvString* GetName() const = 0;
  virtual void SetName(KvStrView Name) = 0;
  virtual const KvString* GetInfo() const = 0;
  virtual void SetInfo(KvStrView Text) = 0;
  virtual TDateTime GetTime() const = 0;
  virtual void SetTime(TDateTime Time) = 0;
  // The UTC offset the entry was written with.
  virtual int32_t GetUTCOffset() const = 0;
  virtual bool HasPosition() const = 0;
  virtual TGeoPoint GetPosition() const = 0;
  virtual void SetPosition(const TGeoPoint& Position) = 0;
  virtual void ClearPosition() = 0;
  virtual bool HasSOG() const = 0;
  virtual double GetSOG() const = 0;
  virtual void SetSOG(double SOG) = 0;
  virtual void ClearSOG() = 0;
  virtual bool HasCOG() const = 0;
  virtual double GetCOG() const = 0;
  virtual void SetCOG(double COG) = 0;
  virtual void ClearCOG() = 0;
  virtual double GetDOG() const = 0;
  virtual void SetDOG(double DOG) = 0;
  // True and apparent wind, each a direction and a speed or none; setting either part gives the
  // entry that wind (the other part 0 until set).
  virtual bool HasWindAbs() const = 0;
  virtual void ClearWindAbs() = 0;
  virtual bool HasWindRel() const = 0;
  virtual void ClearWindRel() = 0;
  virtual double GetWindAbsDir() const = 0;
  virtual void SetWindAbsDir(double Dir) = 0;
  virtual double GetWindAbsSpeed() const = 0;
  virtual void SetWindAbsSpeed(double Speed) = 0;
  virtual double GetWindRelDir() const = 0;
  virtual void SetWindRelDir(double Dir) = 0;
  virtual double GetWindRelSpeed() const = 0;
  virtual void SetWindRelSpeed(double Speed) = 0;
  // Whether the page shows the entry's navigation values.
  virtual bool GetVisible() const = 0;
  virtual void SetVisible(bool Visible) = 0;
  // An entry the engine wrote (route events): its time and navigation values are kept, its text,
  // visibility and attachments may change.
  virtual bool IsReadOnly() const = 0;

  // Attachments. GetLink: Kind NavLogbookLinkFile (Target a file name inside the logbook's
  // folder) or NavLogbookLinkWeb (Target the address as given); false for an index out of range.
  virtual int32_t GetLinkCount() const = 0;
  virtual bool GetLink(int32_t Index, int32_t& Kind, KvString* Target, KvString* Description) const = 0;
  // Copies FileName (a full path) into the logbook's folder under a free name and, for a
  // picture, has the picture callback make "<name> Thumb.jpg" beside it.
  virtual void AddFile(KvStrView FileName, KvStrView Description, IKvError*& Error) = 0;
  virtual void AddLink(KvStrView Address, KvStrView Description) = 0;
  // Target equal to the attachment's own name changes only the description; a full path of
  // another file replaces the attachment by a copy of it (and makes it a file attachment).
  virtual void SetFile(int32_t Index, KvStrView Target, KvStrView Description, IKvError*& Error) = 0;
  virtual void SetLink(int32_t Index, KvStrView Address, KvStrView Description, IKvError*& Error) = 0;
  // Removes the attachment; its copied file goes at the next successful Save.
  virtual void DeleteLink(int32_t Index) = 0;
};

class INavLogbook : public IKvObject {
 public:
  // The full name of "Logbook.hvlb".
  virtual const KvString* GetFileName() const = 0;
  // The folder of the attached files, ending in "/".
  virtual const KvString* GetFolder() const = 0;
  virtual const KvString* GetName() const = 0;
  virtual void SetName(KvStrView Name) = 0;
  virtual const KvString* GetInfo() const = 0;
  virtual void SetInfo(KvStrView Text) = 0;
  virtual TDateTime GetCreated() const = 0;
  // The offset given to new entries.
  virtual int32_t GetUTCOffset() const = 0;
  virtual void SetUTCOffset(int32_t Minutes) = 0;

  virtual int32_t GetEntryCount() const = 0;
  // nullptr for an index out of range.
  virtual INavLogbookEntry* GetEntry(int32_t Index) const = 0;
  // A new entry at the end with the values of Data (nullptr: none, time now). Flag1: the
  // navigation values are hidden on the page; Flag2: the entry is read-only.
  virtual INavLogbookEntry* AddEntry(KvStrView Name, KvStrView Text, uint8_t Kind, const TNavLogData* Data,
                                     bool Flag1, bool Flag2) = 0;
  // DeleteFiles: the entry's copied files go too, at the next successful Save.
  virtual void DeleteEntryAt(int32_t Index, bool DeleteFiles) = 0;
  virtual void DeleteEntry(INavLogbookEntry* Entry, bool DeleteFiles) = 0;
  virtual void Save(IKvError*& Error) = 0;

  // Seconds between automatic entries (0 = none); entries fall on local multiples of it, a day
  // (NavLogbookNoon) at local noon.
  virtual int32_t GetAutoInterval() const = 0;
  virtual void SetAutoInterval(int32_t Seconds) = 0;
  virtual bool IsStarted() const = 0;
  virtual void Start(TDateTime Now) = 0;
  virtual void Stop() = 0;
  // Called by the boat every second while started: when a new interval has begun since the last
  // call, adds an automatic entry with Data and saves; returns that entry, else nullptr.
  virtual INavLogbookEntry* Tick(const TNavLogData& Data, IKvError*& Error) = 0;

  // The logbook as one HTML page (every text escaped). Units are unit codes; PositionFormat 0..2;
  // WindDisplay 1 wind force (Beaufort), 0 wind speed in SpeedUnit.
  virtual void GetHTML(KvString* Html, int32_t Mode, int32_t SpeedUnit, int32_t DistanceUnit, int32_t PositionFormat,
                       uint8_t WindDisplay) const = 0;
};

// A new logbook in a new folder below Folder (named after the local time), saved at once.
INavLogbook* NavLogbookCreate(KvStrView Folder, TDateTime Time, int32_t UTCOffset,
                              TNavLogbookPictureCallback Callback, IKvError*& Error);
INavLogbook* NavLogbookLoadFromFile(KvStrView FileName, int32_t UTCOffset, TNavLogbookPictureCallback Callback,
                                    IKvError*& Error);
// A logbook's summary: Created (UTC), its UTC offset, name, information text, the times of its
// first and last entry (0 without entries) and the entry count. Unused is 0. False with Error
// set when the file cannot be read.
bool NavLogbookLoadInfoFromFile(KvStrView FileName, uint32_t& Unused, TDateTime& Created, int32_t& UTCOffset,
                                KvString* Name, KvString* Info, TDateTime& FirstEntry, TDateTime& LastEntry,
                                int32_t& Entries, IKvError*& Error);
// Deletes the logbook file, the files it names inside its folder, and the folder once empty.
bool NavLogbookDelete(KvStrView FileName, IKvError*& Error);
