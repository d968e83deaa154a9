/*
 * Wraps POSIX and Qt calls in the program's file and folder operations: copying, creating, writing
 * and deleting files, unique names, temporary folders, file searches, drive types, and starting a
 * child program and waiting for it. Most functions report failure through an IKvError
 * out-parameter that they first reset to null and then fill with "What Path: reason".
 * DeleteFolderTree, KvGetTempDir and KvCreateTempDir throw Exception instead. The private
 * temporary folders of a run live in a map keyed by temporary root and guarded by TempFoldersLock.
 * Tree deletion walks open folder handles relative to their parents, so links are never followed.
 */
#include "KvFileIO.h"

#include "FileDialogPlaces.h"
#include "KvLibBinding.h"
#include "KvStreams.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvPaths.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Converts a path to the file system's byte encoding for the POSIX calls below.
QByteArray Native(const QString& Path) { return QFile::encodeName(Path); }

QString Reason(int Error) { return QString::fromStdString(std::generic_category().message(Error)); }

// Returns false so that a caller can return its result directly, as KvFileDelete does.
bool SetError(IKvError*& Error, const QString& What, const QString& Path, int Code) {
  KvSetError(Error, What + u' ' + Path + QStringLiteral(": ") + Reason(Code));
  return false;
}

// Keeps a lone "/" so the root stays the root: "/a//" gives "/a", "/" stays "/".
QString WithoutTrailingSlash(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

// Appends the files of Folder grouped by mask in the order of Masks, each group sorted by name
// ignoring case, so a file matching two masks appears twice. With ProcessMessages, events are
// handled once per folder, but never user input, so no click can start another action during the
// walk.
void CollectFiles(const QString& Folder, const QStringList& Masks, bool Recursive, QStringList& List,
                  bool ProcessMessages) {
  if (ProcessMessages && QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const QDir Dir(Folder);
  // Plain files and links to them; devices, pipes and sockets are no files to open.
  const QStringList Files = Dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  // Avoids "//" when Folder is the root itself.
  const QString Prefix = Folder == u"/" ? Folder : Folder + u'/';
  for (const QString& Mask : Masks)
    for (const QString& Name : Files)
      if (FileNameMatchesMask(Name, Mask)) List.append(Prefix + Name);
  if (!Recursive) return;
  // Links to folders are not entered, so a link loop cannot make the recursion endless.
  const QStringList Folders =
      Dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
  for (const QString& Name : Folders) CollectFiles(Prefix + Name, Masks, true, List, ProcessMessages);
}

// True when anything but a folder lies below the open folder Handle.
bool HoldsAnyFile(int Handle, int Depth) {
  // fdopendir takes over Handle; when it fails, the handle must be closed here, because closedir
  // never will.
  DIR* Dir = ::fdopendir(Handle);
  if (!Dir) {
    ::close(Handle);
    return false;
  }
  bool Found = false;
  while (!Found) {
    const dirent* Entry = ::readdir(Dir);
    if (!Entry) break;
    const QByteArray Name(Entry->d_name);
    if (Name == "." || Name == "..") continue;
    struct stat St {};
    // An entry that vanished or cannot be examined counts as nothing.
    if (::fstatat(::dirfd(Dir), Entry->d_name, &St, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // With AT_SYMLINK_NOFOLLOW a link, even one to a folder, counts as a file, so its folder is
    // kept.
    if (!S_ISDIR(St.st_mode)) {
      Found = true;
    } else if (Depth < 256) {
      // O_NOFOLLOW stops a link swapped in since fstatat from being entered; if the open fails,
      // the entry counts as empty.
      const int Sub = ::openat(::dirfd(Dir), Entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (Sub >= 0) Found = HoldsAnyFile(Sub, Depth + 1);
    } else {
      Found = true;  // too deep to look: assume something is there rather than delete it
    }
  }
  ::closedir(Dir);
  return Found;
}

// Deletes what lies in the open folder Handle (taken over) at Path, never following a link: each
// entry is examined and removed relative to its parent's handle, so a link swapped in meanwhile
// is removed as a link as well.
void EmptyFolder(int Handle, const QString& Path, int Depth) {
  DIR* Dir = ::fdopendir(Handle);
  if (!Dir) {
    ::close(Handle);
    return;
  }
  // Closes the folder, and with it Handle, on every exit, including the throws below.
  std::unique_ptr<DIR, int (*)(DIR*)> Holder(Dir, ::closedir);
  // Tested after Holder exists, so throwing at depth 257 still closes the handle.
  if (Depth > 256) throw Exception(QStringLiteral("DeleteFolderTree: Folders nested too deeply in ") + Path);
  // All names are read before anything is removed, so the deletions cannot disturb readdir.
  std::vector<QByteArray> Names;
  while (const dirent* Entry = ::readdir(Dir)) {
    const QByteArray Name(Entry->d_name);
    if (Name != "." && Name != "..") Names.push_back(Name);
  }
  for (const QByteArray& Name : Names) {
    const QString EntryPath = Path + u'/' + QFile::decodeName(Name);
    struct stat St {};
    if (::fstatat(::dirfd(Dir), Name.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Both branches work relative to ::dirfd(Dir), never by the full path, so a renamed parent
    // cannot redirect them.
    if (S_ISDIR(St.st_mode)) {
      // A folder without write permission is the read-only attribute here: lift it so its
      // entries can go, as the files' read-only attribute would be lifted.
      if ((St.st_mode & (S_IWUSR | S_IXUSR | S_IRUSR)) != (S_IWUSR | S_IXUSR | S_IRUSR))
        (void)::fchmodat(::dirfd(Dir), Name.constData(), (St.st_mode & 07777) | S_IRWXU, 0);
      // If the folder cannot be opened, the unlinkat below fails because it is not empty, and that
      // failure is ignored.
      const int Sub = ::openat(::dirfd(Dir), Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (Sub >= 0) EmptyFolder(Sub, EntryPath, Depth + 1);
      (void)::unlinkat(::dirfd(Dir), Name.constData(), AT_REMOVEDIR);
    } else if (::unlinkat(::dirfd(Dir), Name.constData(), 0) != 0 && errno != ENOENT) {
      // A file that cannot be deleted ends the whole walk with an exception. ENOENT above means it
      // is already gone, which is what was wanted.
      IKvError* Error = nullptr;
      SetError(Error, QStringLiteral("Cannot delete file"), EntryPath, errno);
      RaiseKvError(Error);
    }
  }
}

// The private folders of this run, one per temporary root (tests change the root), removed when
// the program ends.
std::mutex TempFoldersLock;
// Constructed on first use and destroyed at program exit, when each QTemporaryDir removes its
// folder. Callers hold TempFoldersLock.
std::map<QString, std::unique_ptr<QTemporaryDir>>& TempFolders() {
  static std::map<QString, std::unique_ptr<QTemporaryDir>> Folders;
  return Folders;
}

QString RandomSuffixTemplate(const QString& Folder, const QString& Name) {
  // QTemporaryFile and QTemporaryDir replace the XXXXXX with random characters. Name is made safe
  // first, so it cannot lead into another folder.
  return WithoutTrailingSlash(Folder) + u'/' + MakeFileNameSafe(Name) + QStringLiteral("-XXXXXX");
}

QString ReadSmallFile(const QString& Path) {
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly)) return {};
  // At most 64 bytes, trimmed; empty when the file cannot be opened.
  return QString::fromLatin1(F.read(64)).trimmed();
}

// Whether the block device holding a file system is removable: its own "removable" flag, or that
// of the disk a partition belongs to.
bool IsRemovableDevice(const QByteArray& Device) {
  if (!Device.startsWith("/dev/")) return false;
  // A partition's sysfs entry resolves inside its disk's folder, so "/dev/sdb1" leads to
  // ".../block/sdb/sdb1", and the second test reads ".../block/sdb/removable".
  const QString Block = QStringLiteral("/sys/class/block/") + QString::fromLocal8Bit(Device.mid(5));
  const QString Real = QFileInfo(Block).canonicalFilePath();
  if (Real.isEmpty()) return false;
  if (ReadSmallFile(Real + QStringLiteral("/removable")) == u"1") return true;
  return ReadSmallFile(QFileInfo(Real).path() + QStringLiteral("/removable")) == u"1";
}

}  // namespace

TKvFileHandle& TKvFileHandle::operator=(TKvFileHandle&& Other) noexcept {
  // A self-move changes nothing. Otherwise the old handle is closed before Other's is taken, and
  // Other no longer owns it.
  if (this != &Other) {
    Close();
    FHandle = Other.FHandle;
    Other.FHandle = -1;
  }
  return *this;
}

void TKvFileHandle::Close() {
  // -1 means no handle, so Close can be called again safely.
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

void KvDirCreate(const QString& Folder, IKvError*& Error) {
  Error = nullptr;
  // A dangling link reports isSymLink while exists is false; it is refused like any non-folder at
  // the path.
  const QFileInfo Info(Folder);
  if (Info.isDir()) return;
  if (Info.exists() || Info.isSymLink()) {
    SetError(Error, QStringLiteral("Cannot create folder"), Folder, EEXIST);
    return;
  }
  // If the retried mkdir succeeds, for example because another process has just made the parents,
  // no error is set.
  if (!QDir().mkpath(Folder)) {
    // mkpath gives no reason; the last step tells it.
    const int Code = ::mkdir(Native(Folder).constData(), 0777) == 0 ? 0 : errno;
    if (Code != 0) SetError(Error, QStringLiteral("Cannot create folder"), Folder, Code);
  }
}

void KvFileCopy(const QString& Source, const QString& Dest, int32_t BufferSize, IKvError*& Error, int32_t Flags,
                int32_t, int32_t) {
  Error = nullptr;
  struct stat SourceStat {};
  // The source is examined first, so a missing source reports its own errno rather than the
  // stream's message. FailIfExists is a plain existence test made before copying.
  if (::stat(Native(Source).constData(), &SourceStat) != 0) {
    SetError(Error, QStringLiteral("Cannot copy file"), Source, errno);
    return;
  }
  if ((Flags & KvCopyFailIfExists) && QFileInfo::exists(Dest)) {
    SetError(Error, QStringLiteral("Cannot copy to"), Dest, EEXIST);
    return;
  }
  try {
    TBufferedFileStream In(Source, fmOpenRead | fmShareDenyWrite, 32768);
    TBufferedFileStream Out(Dest, fmCreate, 32768);
    // The buffer has at least 1024 bytes: BufferSize 0 gives 1024.
    std::vector<char> Buffer(static_cast<size_t>(std::max(BufferSize, 1024)));
    // Exactly the size found at opening is copied. If the file shrinks meanwhile, a read of 0 ends
    // the copy with an error.
    for (int64_t Left = In.GetSize(); Left > 0;) {
      const int64_t N = In.Read(Buffer.data(), std::min<int64_t>(Left, static_cast<int64_t>(Buffer.size())));
      if (N <= 0) throw EStreamError(QStringLiteral("Read failed in ") + In.FileName());
      if (Out.Write(Buffer.data(), N) != N) throw EStreamError(QStringLiteral("Write failed in ") + Out.FileName());
      Left -= N;
    }
    // Closed inside the try, so that a failing final write becomes an error.
    Out.Close();
  } catch (const Exception& E) {
    KvSetError(Error, E.Message());
    return;
  }
  // The source's access and modification times are set on the destination only after it is closed,
  // so the last write cannot change them again. A failure here is ignored.
  const struct timespec Times[2] = {SourceStat.st_atim, SourceStat.st_mtim};
  (void)::utimensat(AT_FDCWD, Native(Dest).constData(), Times, 0);
}

TKvFileHandle KvFileCreate(const QString& FileName, uint32_t Access, uint32_t, uint32_t Attributes,
                           uint32_t Disposition, IKvError*& Error) {
  Error = nullptr;
  int Flags = O_CLOEXEC;
  // Write only gives O_WRONLY. Neither flag, or read alone, gives O_RDONLY. The share mode
  // parameter is ignored.
  const bool Read = (Access & KvGenericRead) != 0;
  const bool Write = (Access & KvGenericWrite) != 0;
  Flags |= (Read && Write) ? O_RDWR : (Write ? O_WRONLY : O_RDONLY);
  switch (Disposition) {
    case KvCreateNew: Flags |= O_CREAT | O_EXCL; break;
    case KvCreateAlways: Flags |= O_CREAT | O_TRUNC; break;
    case KvOpenExisting: break;
    case KvOpenAlways: Flags |= O_CREAT; break;
    case KvTruncateExisting: Flags |= O_TRUNC; break;
    default: SetError(Error, QStringLiteral("Cannot create file"), FileName, EINVAL); return {};
  }
  // The mode matters only when the file is created, and the umask still narrows it.
  const mode_t Mode = (Attributes & KvFileAttributeReadOnly) ? 0444 : 0666;
  const int Handle = ::open(Native(FileName).constData(), Flags, Mode);
  // On failure the returned handle holds the negative value and Error is set.
  if (Handle < 0) SetError(Error, QStringLiteral("Cannot create file"), FileName, errno);
  return TKvFileHandle(Handle);
}

QString KvFileCreateTemp(const QString& Folder, const QString& NamePart, IKvError*& Error) {
  Error = nullptr;
  // An empty Folder means the run's private temporary folder. The name becomes
  // "Base/NamePart-XXXXXX.tmp".
  const QString Base = Folder.isEmpty() ? KvGetTempDir() : Folder;
  QTemporaryFile File(RandomSuffixTemplate(Base, NamePart) + QStringLiteral(".tmp"));
  // The file stays on disk after File goes out of scope; removing it is the caller's task.
  File.setAutoRemove(false);
  if (!File.open()) {
    KvSetError(Error, QStringLiteral("Cannot create a temporary file in ") + Base + QStringLiteral(": ") +
                          File.errorString());
    return {};
  }
  return QFileInfo(File.fileName()).absoluteFilePath();
}

bool KvFileDelete(const QString& FileName, IKvError*& Error) {
  Error = nullptr;
  // unlink removes a link itself, not its target, and fails on a folder.
  if (::unlink(Native(FileName).constData()) == 0) return true;
  return SetError(Error, QStringLiteral("Cannot delete file"), FileName, errno);
}

int32_t KvFileGetAttributes(const QString& FileName, IKvError*& Error) {
  return FileGetAttributes(TKvStrArg(FileName), Error);
}

bool KvFileFindFirst(const QString& Mask, IKvFileFind*& Handle, int32_t& Attributes, QString& Name) {
  const TKvStringPtr Found = KvStrCreateEmpty();
  // Name is set only when a file was found.
  if (!FileFindFirst(TKvStrArg(Mask), Handle, Attributes, Found.get())) return false;
  Name = KvStrToString(Found.get());
  return true;
}

bool KvFileFindNext(IKvFileFind* Handle, int32_t& Attributes, QString& Name) {
  const TKvStringPtr Found = KvStrCreateEmpty();
  if (!FileFindNext(Handle, Attributes, Found.get())) return false;
  Name = KvStrToString(Found.get());
  return true;
}

void KvFileFindClose(IKvFileFind*& Handle) {
  // The caller's pointer is cleared before the search is closed, so it never points to a closed
  // search.
  IKvFileFind* Copy = Handle;
  Handle = nullptr;
  FileFindClose(Copy);
}

QString KvFileGetUniqueName(const QString& Folder, const QString& BaseName, const QString& Extension) {
  QString Base = BaseName;
  // Slashes and NUL characters become '_', so the name stays in Folder.
  Base.replace(u'/', u'_').replace(QChar(0), u'_');
  QString Ext = Extension;
  Ext.replace(u'/', u'_').replace(QChar(0), u'_');
  const QString Prefix = WithoutTrailingSlash(Folder) + u'/';
  QString Name = Prefix + Base + Ext;
  struct stat St {};
  // lstat, so that a dangling link also counts as taken. With "a.txt" and "a (1).txt" present,
  // Base "a" and Extension ".txt" give "a (2).txt". The name is only free at the moment it is
  // tested.
  for (int N = 1; ::lstat(Native(Name).constData(), &St) == 0; ++N)
    Name = Prefix + Base + QStringLiteral(" (") + QString::number(N) + u')' + Ext;
  return Name;
}

void KvFileSetReadOnly(const QString& FileName, bool ReadOnly, IKvError*& Error) {
  Error = nullptr;
  struct stat St {};
  if (::stat(Native(FileName).constData(), &St) != 0) {
    SetError(Error, QStringLiteral("Cannot change the attributes of"), FileName, errno);
    return;
  }
  // Setting read-only clears every write bit; clearing it adds only the owner's. For example, 0664
  // becomes 0444, and 0444 becomes 0644.
  const mode_t Mode = ReadOnly ? (St.st_mode & 07777 & ~mode_t{0222}) : ((St.st_mode & 07777) | S_IWUSR);
  if (::chmod(Native(FileName).constData(), Mode) != 0)
    SetError(Error, QStringLiteral("Cannot change the attributes of"), FileName, errno);
}

void KvFileWriteText(const QString& FileName, const QString& Text, int32_t Mode, IKvError*& Error) {
  Error = nullptr;
  struct stat St {};
  // lstat sees a link itself. Without Replace, any existing entry is refused. With Replace, only a
  // folder, or an entry with no write bit at all, is refused.
  if (::lstat(Native(FileName).constData(), &St) == 0) {
    if (!(Mode & KvWriteTextReplace)) {
      SetError(Error, QStringLiteral("Cannot write file"), FileName, EEXIST);
      return;
    }
    if ((St.st_mode & 0222) == 0 || S_ISDIR(St.st_mode)) {
      SetError(Error, QStringLiteral("Cannot write file"), FileName, EACCES);
      return;
    }
  }
  QString Body = Text;
  // Existing CRLF pairs are reduced first, so none becomes "\r\r\n": "a\r\nb\nc" becomes
  // "a\nb\nc", then "a\r\nb\r\nc".
  if (Mode & KvWriteTextCRLF) {
    Body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Body.replace(u'\n', QStringLiteral("\r\n"));
  }
  // UTF-8 without a byte order mark.
  const QByteArray Bytes = Body.toUtf8();
  try {
    // fmCreate replaces whatever the file held.
    TBufferedFileStream Out(FileName, fmCreate, 8192);
    if (Out.Write(Bytes.constData(), Bytes.size()) != Bytes.size())
      throw EStreamError(QStringLiteral("Write failed in ") + Out.FileName());
    Out.Close();
  } catch (const Exception& E) {
    KvSetError(Error, E.Message());
  }
}

QString KvGetTempDir() {
  // The lock stops two threads from making two folders for the same root. The folder is made on
  // the first call for each root.
  const std::lock_guard<std::mutex> Guard(TempFoldersLock);
  const QString Root = KvTempRoot();
  auto& Folders = TempFolders();
  auto It = Folders.find(Root);
  if (It == Folders.end()) {
    // The result is ignored; if the root is missing, the isValid test below reports it.
    QDir().mkpath(Root);
    auto Dir = std::make_unique<QTemporaryDir>(Root + QStringLiteral("/harvex-XXXXXX"));
    if (!Dir->isValid())
      throw Exception(QStringLiteral("Cannot create a temporary folder below ") + Root + QStringLiteral(": ") +
                      Dir->errorString());
    It = Folders.emplace(Root, std::move(Dir)).first;
  }
  // Always ends with a slash.
  return It->second->path() + u'/';
}

void FindFiles(const QString& Folder, const QString& Masks, bool Recursive, QStringList* List, bool ProcessMessages) {
  if (!List) return;
  List->clear();
  QStringList MaskList;
  // "*.txt; ;*.csv" gives the two masks "*.txt" and "*.csv". List is cleared even when no mask
  // remains.
  for (const QString& Mask : Masks.split(u';', Qt::SkipEmptyParts)) {
    const QString M = Mask.trimmed();
    if (!M.isEmpty()) MaskList.append(M);
  }
  if (MaskList.isEmpty()) return;
  CollectFiles(WithoutTrailingSlash(Folder), MaskList, Recursive, *List, ProcessMessages);
}

QString KvCreateTempDir(const QString& Name) {
  const QString Root = KvTempRoot();
  QDir().mkpath(Root);
  // Unlike KvGetTempDir's folder, this one lies directly below the root and stays after the run;
  // the caller removes it.
  QTemporaryDir Dir(RandomSuffixTemplate(Root, Name));
  if (!Dir.isValid())
    throw Exception(QStringLiteral("KvCreateTempDir: Cannot create directory (") + Root + u'/' + MakeFileNameSafe(Name) +
                    u')');
  Dir.setAutoRemove(false);
  return Dir.path() + u'/';
}

QString UniqueFolderName(const QString& Folder) {
  const QString Base = WithoutTrailingSlash(Folder);
  QString Name = Base;
  struct stat St {};
  // Tries "X", then "X (1)", "X (2)"..., using lstat as KvFileGetUniqueName does.
  for (int N = 1; ::lstat(Native(Name).constData(), &St) == 0; ++N)
    Name = Base + QStringLiteral(" (") + QString::number(N) + u')';
  return Name + u'/';
}

void DeleteFolderTree(const QString& Folder, bool DeleteSelf) {
  const QString Path = WithoutTrailingSlash(Folder);
  // Refuses "" and anything that resolves to the root, such as "//" (reduced to "/" above). A
  // relative path is resolved against the current folder.
  if (Path.isEmpty() || QDir::cleanPath(QFileInfo(Path).absoluteFilePath()) == u"/")
    throw Exception(QStringLiteral("DeleteFolderTree: Refusing to delete \"") + Folder + u'"');
  struct stat St {};
  if (::lstat(Native(Path).constData(), &St) != 0) return;
  // The lstat result decides the case. A missing path and a plain file are left alone.
  if (S_ISLNK(St.st_mode)) {
    // Only the link goes; what it points to is not ours to empty.
    if (DeleteSelf) (void)::unlink(Native(Path).constData());
    return;
  }
  if (!S_ISDIR(St.st_mode)) return;
  // If a link replaced the folder after lstat, O_NOFOLLOW makes the open fail and nothing is
  // emptied.
  const int Handle = ::open(Native(Path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Handle >= 0) EmptyFolder(Handle, Path, 0);
  // The rmdir error is ignored; a folder that still holds something stays.
  if (DeleteSelf) (void)::rmdir(Native(Path).constData());
}

void DeleteFolderTreeIfEmpty(const QString& Folder) {
  const QString Path = WithoutTrailingSlash(Folder);
  // The folder goes only when no file, link or other non-folder lies anywhere below it. Its empty
  // subfolders go with it. HoldsAnyFile takes over Handle.
  const int Handle = ::open(Native(Path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Handle < 0) return;
  if (!HoldsAnyFile(Handle, 0)) DeleteFolderTree(Path, true);
}

int64_t FileSizeByName(const QString& FileName) {
  // Throws as the stream does when the file cannot be opened.
  TBufferedFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite, 8192);
  return Stream.GetSize();
}

QString MakeFileNameSafe(const QString& S) {
  QString Result = S;
  // "a/b:c" gives "a_b_c".
  for (QChar& C : Result)
    if (QStringView(u"\\/:*?\"<>|").contains(C)) C = u'_';
  return Result;
}

bool GetProgNameAndVersion(const QString& FileName, QString& Name, uint32_t& Version, IKvError*& Error) {
  const TKvStringPtr Found = KvStrCreateEmpty();
  if (!VersionInfoGetProgNameAndVersion(TKvStrArg(FileName), Found.get(), Version, Error)) return false;
  Name = KvStrToString(Found.get());
  return true;
}

bool IsDriveReady(const QString& Root) {
  struct statvfs Info {};
  // Ready means statvfs can read the file system at Root.
  return !Root.isEmpty() && ::statvfs(Native(Root).constData(), &Info) == 0;
}

int32_t DriveTypeOf(const QString& Root) {
  if (Root.isEmpty()) return 0;
  if (!QFileInfo(Root).isDir()) return 1;
  const QStorageInfo Storage(Root);
  if (!Storage.isValid()) return 0;
  const QByteArray Type = Storage.fileSystemType();
  // Remote, optical and memory file systems are recognized by type before the device is looked at,
  // so a network mount never reaches IsRemovableDevice.
  static const char* const Remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                       "9p", "afs", "ceph", "glusterfs", "fuse.glusterfs", "davfs", "fuse.davfs2"};
  for (const char* R : Remote)
    if (Type == R) return 4;
  if (Type == "iso9660" || Type == "udf") return 5;
  if (Type == "tmpfs" || Type == "ramfs") return 6;
  if (IsRemovableDevice(Storage.device())) return 2;
  return 3;
}

namespace {

// The exit code of a child that ended, as ShellExecuteAndWait gives it.
uint32_t ExitCodeOf(int Status) {
  // A child killed by a signal has no exit status and gives KvExitCrashed.
  return WIFEXITED(Status) ? static_cast<uint32_t>(WEXITSTATUS(Status)) : KvExitCrashed;
}

// Whether Pid ended (its exit code then in ExitCode); Options WNOHANG asks without waiting, 0
// waits for the end.
bool Ended(pid_t Pid, uint32_t& ExitCode, int Options = WNOHANG) {
  int Status = 0;
  pid_t R;
  // Retried when a signal interrupts the wait. With WNOHANG, a result of 0 means the child still
  // runs.
  do R = ::waitpid(Pid, &Status, Options);
  while (R < 0 && errno == EINTR);
  if (R == 0) return false;
  // Reaped elsewhere (R < 0): nothing more can be learnt of it.
  ExitCode = R == Pid ? ExitCodeOf(Status) : KvExitCrashed;
  return true;
}

}  // namespace

bool ShellExecuteAndWait(const QString& FileName, const QStringList& Parameters, const QString& Directory,
                         uint32_t& ExitCode, bool ProcessMessages) {
  // Started by hand rather than through QProcess: a QProcess ends its child when it is destroyed,
  // and a program quitting while it waits must leave the child to finish its work.
  std::vector<QByteArray> Args;
  // Argv points into the buffers of Args, so Args must stay unchanged until the spawn.
  Args.push_back(Native(FileName));
  for (const QString& P : Parameters) Args.push_back(P.toLocal8Bit());
  std::vector<char*> Argv;
  for (QByteArray& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const QByteArray Dir = Native(Directory);

  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  posix_spawn_file_actions_init(&Actions);
  posix_spawnattr_init(&Attr);
  // No input; output goes where the program's own goes, which outlives the program.
  bool Prepared = posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
  // posix_spawn_file_actions_addchdir_np is a glibc extension. An empty Directory keeps the
  // program's current folder.
  if (!Directory.isEmpty()) Prepared = Prepared && posix_spawn_file_actions_addchdir_np(&Actions, Dir.constData()) == 0;
  sigset_t Signals;
  sigemptyset(&Signals);
  // The child starts with no signal blocked, whatever this thread blocks, and with SIGPIPE reset
  // to its default.
  posix_spawnattr_setsigmask(&Attr, &Signals);
  sigaddset(&Signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&Attr, &Signals);
  posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // posix_spawnp searches PATH when FileName has no slash. When preparation failed, the nonzero Rc
  // means nothing is started.
  pid_t Pid = 0;
  // A child without its input closed or in another folder than asked is not started at all.
  const int Rc = Prepared ? ::posix_spawnp(&Pid, Argv[0], &Actions, &Attr, Argv.data(), environ) : ENOMEM;
  posix_spawnattr_destroy(&Attr);
  posix_spawn_file_actions_destroy(&Actions);
  // False only when no child was started; ExitCode is then untouched.
  if (Rc != 0) return false;

  if (ProcessMessages && QCoreApplication::instance()) {
    QEventLoop Loop;
    QTimer Poll;
    bool Done = false;
    // Polled every 20 ms. The loop also ends when the application is about to quit, leaving Done
    // false.
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
      // A child already collected cannot be asked again: its exit code stays as read.
      if (!Done && Ended(Pid, ExitCode)) {
        Done = true;
        Loop.quit();
      }
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &Loop, &QEventLoop::quit);
    Poll.start(20);
    // Asked once before the loop, so a child that ends at once does not wait for the timer.
    Done = Ended(Pid, ExitCode);
    if (!Done) Loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The application quits: the child runs on, and ends on its own.
    if (!Done && !Ended(Pid, ExitCode)) ExitCode = KvStillActive;
  } else {
    // Without message processing, this blocks until the child ends.
    Ended(Pid, ExitCode, 0);
  }
  return true;
}

QString UserDocumentFolder(const QString& Stored) {
  const auto WithSlash = [](const QString& F) { return F.endsWith(u'/') ? F : F + u'/'; };
  // The slash is added before comparing, so "/opt/prog2" does not count as inside "/opt/prog/".
  const QString Program = WithSlash(QDir::cleanPath(KvProgramFolder()));
  // A folder stored by an older version may be the program's own, where a user cannot write.
  // Looked at off the UI thread: a stored folder may lie on a share that stopped answering since.
  if (QDir::isAbsolutePath(Stored) && !WithSlash(QDir::cleanPath(Stored)).startsWith(Program) &&
      LookAtFolder(Stored) == TFolderAnswer::Folder)
    return WithSlash(QDir::cleanPath(Stored));
  // The fallback is the documents folder, created if needed, and the home folder if that fails;
  // both end with a slash.
  const QString Documents = KvDocumentsFolder();
  if (QDir().mkpath(Documents)) return WithSlash(Documents);
  return WithSlash(QDir::homePath());
}
