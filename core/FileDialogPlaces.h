#pragma once
// Where the program's file dialogs start, so that a share that stopped answering holds none of
// them. Qt's file dialog goes, on the UI thread and before it shows, to the folder it remembers
// (the last one any of its dialogs showed in this process, or, kept in Qt's per-user settings,
// in an earlier start) and then to the folder it is given; a share that went away in between
// would hold it there for as long as it stays dead. The program remembers its own folders per
// task; the dialog is made to forget its own and is given only a folder that answered. UI thread.

#include <QString>

// Qt's own per-user settings (its dialogs' last folders, history and shortcuts) are kept in the
// program's settings folder instead of those shared by every Qt program of the user, which the
// program may then change. Once, before the first window.
void KeepQtSettingsPrivate();

// Forgets the folders Qt's file dialogs remember, so that the next one starts only where it is
// told. At the start, and after every file dialog (the application's hook).
void ForgetFileDialogFolders();

// Wanted when it is a folder that answered within a short wait (asked on a thread of its own);
// otherwise Fallback, or the home folder when Fallback is empty. Never empty, so that the dialog
// does not go looking for a folder of its own.
QString FileDialogFolder(const QString& Wanted, const QString& Fallback = {});
