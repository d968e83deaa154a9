#pragma once
// Files, folders and processes for the program: file operations that hand failures back as an
// engine error object (IKvError, nullptr on success; raise it with RaiseKvError), folder walks,
// private temporary folders, recursive deletes that never follow symbolic links, drive checks and
// starting another program. UI thread for the routines that process events; otherwise any thread.
// Attribute and creation values keep the meanings of the Windows file API that callers pass.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvFiles.h>

#include <QString>
#include <QStringList>

#include <cstdint>

constexpr uint32_t KvGenericRead = 0x80000000u;
constexpr uint32_t KvGenericWrite = 0x40000000u;
constexpr uint32_t KvCreateNew = 1;
constexpr uint32_t KvCreateAlways = 2;
constexpr uint32_t KvOpenExisting = 3;
constexpr uint32_t KvOpenAlways = 4;
constexpr uint32_t KvTruncateExisting = 5;
// File attributes: KvFileAttributeReadOnly ... KvInvalidFileAttributes of the engine's file functions.
// KvFileWriteText modes: replace an existing file; write line ends as CR LF.
constexpr int32_t KvWriteTextReplace = 1;
constexpr int32_t KvWriteTextCRLF = 2;
// KvFileCopy flag: fail when Dest exists.
constexpr int32_t KvCopyFailIfExists = 1;
// ShellExecuteAndWait's exit code of a program that is still running, and of one that crashed.
constexpr uint32_t KvStillActive = 259;
constexpr uint32_t KvExitCrashed = 0xC0000005u;

// An open file; closed when the holder ends.
class TKvFileHandle {
public:
  TKvFileHandle() = default;
  explicit TKvFileHandle(int Handle) : FHandle(Handle) {}
  ~TKvFileHandle() { Close(); }
  TKvFileHandle(TKvFileHandle&& Other) noexcept : FHandle(Other.FHandle) { Other.FHandle = -1; }
  TKvFileHandle& operator=(TKvFileHandle&& Other) noexcept;
  TKvFileHandle(const TKvFileHandle&) = delete;
  TKvFileHandle& operator=(const TKvFileHandle&) = delete;

  bool IsValid() const { return FHandle >= 0; }
  int Handle() const { return FHandle; }
  void Close();

private:
  int FHandle = -1;
};

// Creates Folder and any missing parents; an existing folder is no error.
void KvDirCreate(const QString& Folder, IKvError*& Error);
// Copies through a temporary file beside Dest, so Dest is whole or as it was; keeps the source's
// modification time. BufferSize is the size of the pieces copied (at least 1024 bytes is used).
void KvFileCopy(const QString& Source, const QString& Dest, int32_t BufferSize, IKvError*& Error,
                int32_t Flags = 0, int32_t Reserved1 = 0, int32_t Reserved2 = 0);
// Access KvGenericRead/KvGenericWrite; Disposition KvCreateNew ... KvTruncateExisting;
// Attributes KvFileAttributeReadOnly makes a new file read-only; ShareMode is not enforced.
TKvFileHandle KvFileCreate(const QString& FileName, uint32_t Access, uint32_t ShareMode, uint32_t Attributes,
                           uint32_t Disposition, IKvError*& Error);
// A new empty file in Folder (KvGetTempDir() when empty) named NamePart + random letters + ".tmp",
// created exclusively; its full name, or empty on failure.
QString KvFileCreateTemp(const QString& Folder, const QString& NamePart, IKvError*& Error);
// Deletes a file (not a folder); a symbolic link itself is deleted, never its target.
bool KvFileDelete(const QString& FileName, IKvError*& Error);
// The Kv attributes above, or KvInvalidFileAttributes with Error set.
int32_t KvFileGetAttributes(const QString& FileName, IKvError*& Error);
// Mask is a folder and a wildcard ("*" and "?", case ignored, "*.*" is everything), such as
// Folder + "/*.trk". Gives the first matching entry in name order (never "." or ".."), its
// attributes and its name without the folder, and an enumeration handle that KvFileFindNext
// continues and KvFileFindClose releases. False when the folder cannot be read or nothing
// matches; Handle is then nullptr.
bool KvFileFindFirst(const QString& Mask, IKvFileFind*& Handle, int32_t& Attributes, QString& Name);
// The next matching entry; false after the last one.
bool KvFileFindNext(IKvFileFind* Handle, int32_t& Attributes, QString& Name);
// Releases the enumeration and clears Handle; nullptr does nothing.
void KvFileFindClose(IKvFileFind*& Handle);
// Folder + BaseName + Extension, or with " (1)", " (2)" ... after BaseName, whichever does not
// exist yet. Path separators in BaseName become "_" so the name stays inside Folder.
QString KvFileGetUniqueName(const QString& Folder, const QString& BaseName, const QString& Extension);
// Read-only removes every write permission; not read-only gives the owner write permission.
void KvFileSetReadOnly(const QString& FileName, bool ReadOnly, IKvError*& Error);
// Writes Text (UTF-8) through a temporary file; Mode KvWriteTextReplace and/or KvWriteTextCRLF.
// Without KvWriteTextReplace an existing file is an error; a read-only file is always one.
void KvFileWriteText(const QString& FileName, const QString& Text, int32_t Mode, IKvError*& Error);
// A private folder of this run (mode 0700, unpredictable name below KvTempRoot()), with a
// trailing "/"; made on first use and removed with everything in it when the program ends.
// Throws Exception when it cannot be made.
QString KvGetTempDir();

// Clears List and adds the full names of the files (not folders) in Folder that match any of
// the ";"-separated masks ("*" and "?", case ignored, "*.*" is everything), mask by mask, each in
// name order; then, with Recursive, the same for every sub-folder, depth first. Symbolic links
// to folders are not followed; folders that cannot be read are left out. ProcessMessages
// handles pending events (not user input) once per folder. A null List does nothing.
void FindFiles(const QString& Folder, const QString& Masks, bool Recursive, QStringList* List, bool ProcessMessages);
// A new private folder (mode 0700) below KvTempRoot() named Name + "-" + random letters, with a
// trailing "/". Throws Exception "KvCreateTempDir: Cannot create directory (<folder>)".
QString KvCreateTempDir(const QString& Name);
// Folder, or Folder + " (1)", " (2)" ... whichever does not exist, with a trailing "/".
QString UniqueFolderName(const QString& Folder);
// Deletes everything in Folder, and with DeleteSelf the folder itself (a failure of that last
// step is ignored). Symbolic links are deleted, never followed, also when Folder is one. A
// missing Folder does nothing. Throws Exception when a file cannot be deleted, and refuses an
// empty path and "/".
void DeleteFolderTree(const QString& Folder, bool DeleteSelf);
// DeleteFolderTree(Folder, true) when nothing but folders lies below Folder.
void DeleteFolderTreeIfEmpty(const QString& Folder);
// Throws EStreamError "Cannot open file <name>" when the file cannot be opened.
int64_t FileSizeByName(const QString& FileName);
// Each of \ / : * ? " < > | replaced by "_".
QString MakeFileNameSafe(const QString& S);

// The product name and packed version (major<<24 | minor<<16 | release<<8 | build) stamped into
// one of our executables. False with Error set for any other file; Name and Version then stay.
bool GetProgNameAndVersion(const QString& FileName, QString& Name, uint32_t& Version, IKvError*& Error);

// Whether the free space of the file system holding Root can be read.
bool IsDriveReady(const QString& Root);
// 0 unknown, 1 no such folder, 2 removable, 3 fixed, 4 remote, 5 optical disc, 6 RAM disk.
int32_t DriveTypeOf(const QString& Root);
// Starts the program FileName with Parameters as separate arguments (never through a shell) in
// Directory (empty: the current one) and waits until it ends. With ProcessMessages the events
// (not user input) of the program are handled meanwhile, and the wait ends when the application
// quits (ExitCode then KvStillActive; the child is not ended with us but runs on to its own end).
// The child reads no input and writes to the program's own output. False when it could not be
// started (ExitCode untouched).
bool ShellExecuteAndWait(const QString& FileName, const QStringList& Parameters, const QString& Directory,
                         uint32_t& ExitCode, bool ProcessMessages);

// Where the program proposes to write a document for the user (a printed PDF, an exported page):
// Stored when it is an existing absolute folder outside the program's own installed folder (that
// answered within the file dialogs' wait, FileDialogPlaces.h), else the user's documents folder,
// made when missing; with a trailing "/". The user's home when the documents folder cannot be made.
QString UserDocumentFolder(const QString& Stored = {});
