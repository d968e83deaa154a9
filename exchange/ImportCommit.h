#pragma once
// The import step shared by the import wizard, the GPS download and restore: copies the chosen
// waypoint data, track files, logbooks, text format profiles, chart collections and polar diagram
// files into the user data. Every duplicate question is asked before anything is written, so that
// cancelling a question leaves the user data untouched; then the kinds are copied in a fixed order
// (types, groups, waypoints, routes, tracks, logbooks, profiles, chart collections, polar
// diagrams) and a failure stops the step there: what was copied stays and is reported, the kinds
// after it are not touched. The waypoint data goes in one copy: whatever the answers, each item
// comes once, and a waypoint's type and groups and a route's points follow what the step made of
// theirs (a new copy, the user's item kept, or the user's item overwritten). Stored names are
// untrusted: the files of tracks and logbooks get plain names of the step's choosing inside their
// folders. The source database is the caller's private copy and is read only; the items of each
// kind are copied in its order (that of the file it was read from), whatever the order of the
// request's lists. UI thread.

#include <QString>
#include <QStringList>

#include <vector>

class INavBackupItem;
class ITxtFormatProfileManager;
class IWaypointDatabase;
class IWaypointGroup;
class IWaypointGroupList;
class IWaypointList;
class IWaypointRouteList;
class IWaypointType;
class IWaypointTypeList;
class IZRC2ChartCollectionManager;

enum class TDuplicateKind { Group, Route, Track, Type, Waypoint, RouteProfile, WaypointProfile, ChartCollection };

enum class TDuplicateAction {
  AddNew,       // keep both: a new item of the same name (a track: renamed)
  UseExisting,  // skip the new item
  Overwrite,    // the existing item takes the new one's contents
  Merge,        // groups: the new group's waypoints join the existing group
  Cancel        // abort the step before anything is written
};

// One item as the question shows it: its name and up to three lines of properties.
struct TDuplicateItem {
  QString Name;
  QStringList Lines;
};

struct TDuplicateQuestion {
  TDuplicateKind Kind = TDuplicateKind::Waypoint;
  TDuplicateItem New;
  // One: side by side; several: a list to choose from. The user's item of the new one's GUID, else
  // the user's items of its name that no other item of the import overwrites, in the user's order:
  // the first is the one the new item pairs with.
  std::vector<TDuplicateItem> Existing;
  std::vector<TDuplicateAction> Actions;  // offered, the first the default
};

struct TDuplicateAnswer {
  TDuplicateAction Action = TDuplicateAction::Cancel;
  int ExistingIndex = 0;    // the chosen one of several existing items
  bool ApplyToAll = false;  // the action holds for every further duplicate of the kind
};

// What the step asks the user; the window gives the dialogs, tests give answers.
class IImportQuestions {
 public:
  virtual ~IImportQuestions() = default;
  virtual TDuplicateAnswer AskDuplicate(const TDuplicateQuestion& Question) = 0;
  // A track or logbook that failed: true goes on with the rest.
  virtual bool AskContinue(const QString& Message) = 0;
};

struct TImportRequest {
  // Items of the source database; nullptr lists are empty.
  const IWaypointTypeList* Types = nullptr;
  const IWaypointGroupList* Groups = nullptr;
  const IWaypointList* Waypoints = nullptr;
  const IWaypointRouteList* Routes = nullptr;
  // Track files on disk (".trk", also the temporary ones of a GPX file), and stored items of a data
  // file, each of its kind.
  QStringList TrackFiles;
  // Polar diagram tables on disk.
  QStringList PolarFiles;
  std::vector<const INavBackupItem*> Tracks, Logbooks, RouteProfiles, WaypointProfiles;
  std::vector<const INavBackupItem*> Collections;
  // The GPS download's choices, for the copied waypoints and route points: a user group (nullptr:
  // none, or GroupName names a group made at the commit), a user type (nullptr: as copied), a
  // radius in metres (0: as copied).
  IWaypointGroup* Group = nullptr;
  QString GroupName;
  IWaypointType* Type = nullptr;
  double RouteRadius = 0;
};

struct TImportTarget {
  IWaypointDatabase* UserDatabase = nullptr;
  QString TracksFolder;
  QString LogbookFolder;
  // Where polar diagrams go; needed only when the request holds polar files.
  QString PolarFolder;
  ITxtFormatProfileManager* RouteProfiles = nullptr;
  ITxtFormatProfileManager* WaypointProfiles = nullptr;
  // The user's chart collections (saved to their file when collections were imported); needed
  // only when the request holds collections.
  IZRC2ChartCollectionManager* Collections = nullptr;
  // A folder for the extracted files of stored items (a private temporary one is made in it).
  QString TempFolder;
};

struct TImportSummary {
  int Types = 0, Groups = 0, Waypoints = 0, Routes = 0, Tracks = 0, TracksUnreadable = 0, TracksNotCopied = 0,
      TracksAlreadyThere = 0, Logbooks = 0, RouteProfiles = 0, WaypointProfiles = 0;
  int Collections = 0;
  int Polars = 0;
  int DuplicatesSkipped = 0;  // new items left out for an existing one of the same name
  // New items added, unasked, beside the user's items of their name because each of those was
  // already overwritten by (or, a track, found equal to) another item of the import.
  int AddedBesideTaken = 0;
  bool Aborted = false;
  QString Error;  // why it stopped; empty when it did not fail
  // "Import completed." or "Import aborted.", the error, then a line per kind that was copied.
  QString Text() const;
};

// Never throws: a failure ends in the summary. While it writes, a mark in the settings store
// holds the user database's counts, so that a kill half way is told at the next start.
TImportSummary RunImportCommit(const TImportRequest& Request, const TImportTarget& Target,
                               IImportQuestions& Questions);

// At start, once the user database is open: the message about an import that a kill or crash
// stopped half way, with how many waypoints, routes and groups of it came in (they are kept);
// "" when there was none. The mark is removed.
QString InterruptedImportText(const IWaypointDatabase* UserDatabase);

// A plain file name from an untrusted stored name: no folders, no "." or "..", no characters that
// file systems refuse or that hide (control characters); Fallback when nothing is left.
QString SafeFileBaseName(const QString& Name, const QString& Fallback);
