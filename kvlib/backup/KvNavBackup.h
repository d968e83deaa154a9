#pragma once
// The navigation backup container: the data file of the exchange wizards (".hvdb") and the backup
// file (".hvbu") are the same zip archive holding a manifest and copies of the user's data. A
// container is written whole by NavBackupWrite (to a temporary name, then renamed) and read
// through INavBackup, which lists its items by kind; INavBackupItem::ExtractTo writes one item's
// files into a folder. UI thread only.
//
// Archive layout, format version 1 (NavBackupFormatVersion):
// - "Database.hvdb" (only with NavBackupDatabase): the waypoint database, stored uncompressed as
//   the archive's first entry, so that IWaypointManager::OpenDatabase reads it in place at the
//   byte position GetDatabasePosition reports.
// - "manifest.json", UTF-8 JSON: {"format": "Harvex backup", "version": 1, "contents": flags,
//   "flag": n, "text": "...", "routePlans": [names], "items": [{"kind": "NAVBACKUP_…", "name": "...",
//   "files": [{"name": plain file name, "entry": archive entry}]}]}.
// - "RoutePlans.db" (only with NavBackupDatabase, and only in the program's own backups): the
//   route plan file, named in the manifest as "routePlanFile".
// - the items' files, "items/<n>/<plain file name>" (the manifest's "entry" is only looked up in
//   the archive, never used as a path).
// Item files: a track is its ".trk" file; a logbook its "Logbook.hvlb" and the attached files
// (thumbnails are made again on extraction); a chart collection a collection file holding that
// one collection; a profile a profile file holding that one profile; a polar diagram its file.
//
// A container is untrusted input: every stored file name is reduced to a plain file name inside
// the target folder, sizes are checked against NavBackupMaxFileSize and the target disk's free
// space before anything is written, and symbolic links in the target are never followed.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/logbook/KvNavLogbook.h>

#include <cstdint>
#include <string>

class IWaypointGroupList;
class IWaypointList;
class IWaypointRouteList;
class IWaypointTypeList;
class IZRC2ChartCollectionList;
class ITxtFormatProfileList;

// Contents flags: one bit per kind of item (GetContents, NavBackupWrite, INavBackupItem::GetKind).
constexpr int32_t NavBackupCollections = 1;
constexpr int32_t NavBackupDatabase = 2;  // the waypoint database (groups, routes, types, waypoints)
constexpr int32_t NavBackupLogbooks = 4;
constexpr int32_t NavBackupRouteProfiles = 8;
constexpr int32_t NavBackupWaypointProfiles = 16;
constexpr int32_t NavBackupTracks = 32;
constexpr int32_t NavBackupPolars = 64;
constexpr int32_t NavBackupAll = 127;

constexpr int32_t NavBackupFormatVersion = 1;

// Error codes (ErrorToCode) of NavBackupCreate: a container of a newer format version, and a file
// that is no readable container at all.
constexpr int32_t NavBackupErrorNewer = 0x10022;
constexpr int32_t NavBackupErrorInvalid = 0x10021;

// The largest file an item may hold; a larger one is refused as damaged before extraction.
constexpr int64_t NavBackupMaxFileSize = int64_t(1) << 30;

// NavBackupCreate modes: how the caller uses the container (both read the manifest and list the
// items; neither reads the items' files before ExtractTo).
constexpr int32_t NavBackupModeImport = 0;
constexpr int32_t NavBackupModeContents = 1;

// One stored item; owned by its container.
class INavBackupItem : public IKvObject {
public:
  virtual const KvString* GetName() const = 0;
  // One contents flag (NavBackupCollections, NavBackupLogbooks, …).
  virtual int32_t GetKind() const = 0;
  // A mark for the caller's choice; true when the container is opened.
  virtual bool IsSelected() const = 0;
  virtual void SetSelected(bool Selected) = 0;
  // The plain file names the item extracts to; the first is its main file.
  virtual int32_t GetFileCount() const = 0;
  virtual const KvString* GetFileName(int32_t Index) const = 0;
  // The size in bytes a file extracts to, as the container stores it; -1 out of range.
  virtual int64_t GetFileSize(int32_t Index) const = 0;
  // Writes the item's files into Folder (which must exist) under their plain names, each to a
  // temporary name renamed over an existing regular file of that name; a symbolic link of that
  // name is refused. FileName (may be nullptr) receives the full name of the main file. A
  // logbook's pictures get their thumbnails through the container's picture callback. False with
  // Error set (files written before the failure stay).
  virtual bool ExtractTo(KvStrView Folder, KvString* FileName, IKvError*& Error) const = 0;
};

class INavBackup : public IKvObject {
public:
  virtual const KvString* GetFileName() const = 0;
  virtual int32_t GetContents() const = 0;
  // The byte offset of the embedded waypoint database in the file; 0 without one.
  virtual int64_t GetDatabasePosition() const = 0;
  // Flag and Text as NavBackupWrite got them.
  virtual uint8_t GetFlag() const = 0;
  virtual const KvString* GetText() const = 0;

  // Items per kind in the order they were written; nullptr out of range.
  virtual int32_t GetCollectionCount() const = 0;
  virtual INavBackupItem* GetCollection(int32_t Index) const = 0;
  virtual int32_t GetLogbookCount() const = 0;
  virtual INavBackupItem* GetLogbook(int32_t Index) const = 0;
  virtual int32_t GetRouteProfileCount() const = 0;
  virtual INavBackupItem* GetRouteProfile(int32_t Index) const = 0;
  virtual int32_t GetWaypointProfileCount() const = 0;
  virtual INavBackupItem* GetWaypointProfile(int32_t Index) const = 0;
  virtual int32_t GetTrackCount() const = 0;
  virtual INavBackupItem* GetTrack(int32_t Index) const = 0;
  virtual int32_t GetPolarCount() const = 0;
  virtual INavBackupItem* GetPolar(int32_t Index) const = 0;
  // The route-plan entry names the writer was given.
  virtual int32_t GetRoutePlanCount() const = 0;
  virtual const KvString* GetRoutePlanName(int32_t Index) const = 0;
  // The route plan file stored beside the database (NavBackupWriteFiles); false without one.
  virtual bool HasRoutePlanFile() const = 0;
  // Writes the stored route plan file to TargetFile (a temporary name renamed over it; a symbolic
  // link there is refused). False with Error set.
  virtual bool ExtractRoutePlanFile(KvStrView TargetFile, IKvError*& Error) const = 0;
};

// Opens a container for reading; nullptr with Error set (naming the file) when it cannot be:
// code NavBackupErrorNewer for a newer format version, NavBackupErrorInvalid otherwise. Callback
// (may be nullptr) makes the thumbnails of extracted logbook pictures. The caller owns the result.
INavBackup* NavBackupCreate(KvStrView FileName, int32_t Mode, TNavLogbookPictureCallback Callback, IKvError*& Error);

// Writes a container of the kinds in Contents; kinds whose bit is clear are left out whatever
// their lists hold, and nullptr lists count as empty. With NavBackupDatabase the groups, routes,
// types and waypoints are copied (with what they need: a waypoint's type, a route's waypoints)
// into a new database. TrackFiles, PolarFiles: full file names; LogbookFiles: full names of
// "Logbook.hvlb" files; RoutePlanNames are kept as names. The file is written to a temporary name
// and renamed over FileName only when everything was written. False with Error set, naming the
// file that failed.
bool NavBackupWrite(KvStrView FileName, int32_t Contents, uint8_t Flag, KvStrView Text,
                    const IWaypointGroupList* Groups, const IWaypointRouteList* Routes,
                    const IWaypointTypeList* Types, const IWaypointList* Waypoints, const IKvStrList* TrackFiles,
                    const IKvStrList* PolarFiles, const IKvStrList* LogbookFiles, const IKvStrList* RoutePlanNames,
                    const IZRC2ChartCollectionList* Collections, const ITxtFormatProfileList* RouteProfiles,
                    const ITxtFormatProfileList* WaypointProfiles, IKvError*& Error);

// What the program's own backup holds, the databases as files the caller made consistent while
// they stay in use (IWaypointDatabase::SaveToFile, NavBackupSnapshotDatabase). DatabaseFile: a
// waypoint database file; RoutePlanFile: the route plan file; "" leaves either out. The other
// members are as for NavBackupWrite.
struct TNavBackupFiles {
  std::string DatabaseFile;
  std::string RoutePlanFile;
  const IKvStrList* TrackFiles = nullptr;
  const IKvStrList* PolarFiles = nullptr;
  const IKvStrList* LogbookFiles = nullptr;
  const IZRC2ChartCollectionList* Collections = nullptr;
  const ITxtFormatProfileList* RouteProfiles = nullptr;
  const ITxtFormatProfileList* WaypointProfiles = nullptr;
};

// NavBackupWrite for a backup of the program's own data (flag 0, no text).
bool NavBackupWriteFiles(KvStrView FileName, int32_t Contents, const TNavBackupFiles& Files, IKvError*& Error);

// Copies the SQLite database Source to TargetFile as one consistent snapshot, taken inside a read
// transaction through SQLite's backup API, so that a database another connection keeps writing
// (in WAL mode) is copied as it was at one commit. The copy stands alone (no journal) and is
// written to a temporary name, then renamed. With Untrusted the source is opened read-only and
// defensively, checked (quick_check) and refused when it holds anything but tables and indexes
// (triggers and views would run our statements' side effects). False with Error set.
bool NavBackupSnapshotDatabase(KvStrView Source, KvStrView TargetFile, bool Untrusted, IKvError*& Error);
