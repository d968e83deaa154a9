#pragma once
// Where file system models go to die without holding anyone. A QFileSystemModel lists folders on
// a thread of its own, and its destructor waits for that thread without a limit (Qt 6.4's
// ~QFileInfoGatherer sets its abort flag, which the thread reads only between two entries, and
// then waits for it). A share that stopped answering inside a listed folder holds that thread in
// a stat for as long as it is dead, so destroying the model, or the file dialog, print dialog or
// folder tree that owns it, would hold the UI thread just as long. Models are therefore handed
// here instead: each is deleted once its thread has come back, shown by a listing of an empty
// folder asked after everything else it was asked. Models whose thread never comes back are
// never deleted (not even at the program's end, which they must not hold either). UI thread.

class QFileSystemModel;
class QWidget;

// Takes Model over from its owner, which uses it no more: it is deleted once its listing thread is
// free. Its icons are no longer asked for (its icon provider may go with its owner).
void ReapFileSystemModel(QFileSystemModel* Model);

// Takes the file system models inside the window Window out of it (a file dialog's, the file-name
// completer's of a print dialog), so that destroying Window never waits for them; they keep
// serving Window while it lives and are reaped when it is destroyed. Models taken before are left
// as they are. The application calls it for every window it hides (a modal dialog is hidden when
// it closes, before it is destroyed).
void KeepFileSystemModelsOutOf(QWidget* Window);
