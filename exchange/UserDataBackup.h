#pragma once
// Backup and restore of the user's data (waypoint database with the route plans, tracks,
// logbooks with their attachments, chart collections, text format profiles) in a backup file
// (".hvbu", the navigation backup container).
//
// A backup is taken while everything stays open: the databases are copied as consistent
// snapshots through SQLite's backup API, the other files as they are between two ticks (the loop
// runs on this thread). A restore stages everything from the backup first, then lets go of the
// user data (TRestoreSteps::Close), moves the current data aside into a dated folder of the user
// folder, puts the staged files in place, opens the data again (Reopen) and has the views
// refreshed (Refresh). When anything fails after the current data was moved, what was put in
// place is removed, the moved data goes back and the data is opened again. The moves are one
// switch: the staged data is synced and a marker written before the first of them, so that a
// kill half way is finished at the next start (FinishInterruptedRestore). UI thread only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class THarvex4NavEnv;

// Where the user data lives (the environment's file names).
struct TUserDataPlaces {
  QString UserFolder;  // with a trailing "/"
  QString WaypointDatabaseFile, RoutePlansFile, TracksFolder, LogbookFolder, CollectionsFile, RTEProfilesFile,
      WPTProfilesFile;
  QString PolarFolder;
};
TUserDataPlaces UserDataPlaces(const THarvex4NavEnv& Env);

// Writes a backup of the kinds in Contents (NavBackup… flags; polar diagrams: every file of the
// polar folder) to FileName, through a temporary name. False with Error set (a text for the user
// naming what failed).
bool WriteUserBackup(const THarvex4NavEnv& Env, const QString& FileName, int32_t Contents, QString& Error);

// Stops everything that writes user data before a restore: communication (with it the boat's
// logging and track recording), the active route and route editing; closes the active logbook.
void StopForRestore(THarvex4NavEnv& Env);

struct TRestoreSteps {
  // Lets go of every user data file (for the program: the environment shut down and released).
  // May throw Exception; nothing is moved then.
  std::function<void()> Close;
  // Opens the user data again (a new environment). Throws Exception when it cannot.
  std::function<void()> Reopen;
  // Every view shows the data again.
  std::function<void()> Refresh;
  // For tests: called after each step of the switch (staged, marker written, each rename) with its
  // number from 0; true stops the restore there and leaves the disk as a kill would.
  std::function<bool(int Step)> StopAfterStep;
};

struct TRestoreResult {
  bool Restored = false;
  // The user's text when not restored; says too whether the previous data is back.
  QString Error;
  // Where the previous data was moved ("" when nothing was moved or it went back).
  QString AsideFolder;
  // Files of the backup left out because no reader of their kind would take them, "name: reason"
  // in the user's language.
  QStringList LeftOut;
};

// Restores the kinds in Contents (as far as the backup holds them) from the backup FileName into
// Places. The backup's names are reduced to plain file names inside their target folders; its
// databases are read defensively and written anew.
TRestoreResult RestoreUserBackup(const QString& FileName, int32_t Contents, const TUserDataPlaces& Places,
                                 const TRestoreSteps& Steps);

// At start, before any user data is opened: a restore switch that a kill cut short is finished
// (or its undo, when it was being undone), and staging folders of earlier restores are removed.
// The message for the user about the interrupted restore; "" when there was none.
QString FinishInterruptedRestore(const QString& UserFolder);

// The main window's backup action: the dialog (TFormBackup), then the backup, remembered as the
// last one; a failure is shown. True when a backup was made.
bool RunBackupAction(const THarvex4NavEnv& Env);

// The main window's restore action: the dialog, then the restore. Steps are the main window's:
// Close releases the environment (StopForRestore has run on it by then), Reopen makes it anew,
// Refresh brings every view up to date. The outcome is shown (on success with the folder the
// previous data was moved to). True when restored. Env must not be used after Close.
bool RunRestoreAction(THarvex4NavEnv& Env, const TRestoreSteps& Steps);

// Tells the user how a restore ended: the error (which says whether the previous data is back),
// or that it was restored, where the previous data was moved and which files were left out.
void ShowRestoreResult(const TRestoreResult& R);
// The text of a restore that succeeded, as ShowRestoreResult shows it.
QString RestoredText(const TRestoreResult& R);
