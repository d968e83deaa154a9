#pragma once
// Where the program's file and folder dialogs start, so that a share that stopped answering holds
// none of them. Qt's file dialog goes, on the UI thread and before it shows, to the folder it
// remembers (the last one any of its dialogs showed in this process, or, kept in Qt's per-user
// settings, in an earlier start) and then to the folder it is given; a share that went away in
// between would hold it there for as long as it stays dead. The program remembers its own folders
// per task; the dialog is made to forget its own and is given only a folder that answered. The
// folders a window keeps (a destination, the last backup's) are looked at in the same way before
// anything on the UI thread touches them. UI thread.

#include <QString>

#include <chrono>
#include <optional>

// Qt's own per-user settings (its dialogs' last folders, history and shortcuts) are kept in the
// program's settings folder instead of those shared by every Qt program of the user, which the
// program may then change. Once, before the first window.
void KeepQtSettingsPrivate();

// Forgets the folders Qt's file dialogs remember, so that the next one starts only where it is
// told. At the start, and after every file dialog (the application's hook).
void ForgetFileDialogFolders();

// How long a look at a folder a dialog would start in may take: a share that answers at all
// answers sooner.
std::chrono::milliseconds FileDialogWait();

enum class TFolderAnswer { Folder, NoFolder, NoAnswer };

// Whether Folder is a folder, asked on a thread of its own within FileDialogWait: NoAnswer when its
// file system did not answer in that time (or a look at it from before still waits there), NoFolder
// for anything else that is not a folder, "" among them.
TFolderAnswer LookAtFolder(const QString& Folder);

// The nearest folder at or above Folder (an absolute path, cleaned) that exists, each looked at as
// LookAtFolder does, all within one FileDialogWait; nothing when one of them did not answer in that
// time, "/" at the last. "" for a relative path.
std::optional<QString> NearestFolder(const QString& Folder);

// Wanted when it is a folder that answered within FileDialogWait; otherwise Fallback, or the home
// folder when Fallback is empty. Never empty, so that the dialog does not go looking for a folder
// of its own.
QString FileDialogFolder(const QString& Wanted, const QString& Fallback = {});

// The user's message for a folder that did not answer within FileDialogWait, naming it.
QString FolderNoAnswerText(const QString& Folder);

// Why Folder cannot be written to, looked at as LookAtFolder does: "" when it is a folder,
// FolderNoAnswerText when it did not answer, else Missing.
QString FolderRefusal(const QString& Folder, const QString& Missing);
