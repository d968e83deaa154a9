#include "KvVolumes.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>

namespace {

// Blanks, tabs, new lines and backslashes in the mount table's fields are written as octal escapes.
QByteArray UnescapeMountField(const QByteArray& Escaped) {
  QByteArray Field;
  for (qsizetype I = 0; I < Escaped.size(); ++I) {
    if (Escaped[I] == '\\' && I + 3 < Escaped.size()) {
      bool Ok = false;
      const int Code = Escaped.mid(I + 1, 3).toInt(&Ok, 8);
      if (Ok && Code < 256) {
        Field += static_cast<char>(Code);
        I += 3;
        continue;
      }
    }
    Field += Escaped[I];
  }
  return Field;
}

// udev names a label's link with "\xHH" for each byte it does not keep as it is (a blank is "\x20").
QByteArray UnescapeLabel(const QByteArray& Name) {
  QByteArray Label;
  for (qsizetype I = 0; I < Name.size(); ++I) {
    if (Name[I] == '\\' && I + 3 < Name.size() && Name[I + 1] == 'x') {
      bool Ok = false;
      const int Code = Name.mid(I + 2, 2).toInt(&Ok, 16);
      if (Ok) {
        Label += static_cast<char>(Code);
        I += 3;
        continue;
      }
    }
    Label += Name[I];
  }
  return Label;
}

// The path with every link resolved; "" when it cannot be.
std::string RealPath(const std::string& Path) {
  std::unique_ptr<char, decltype(&std::free)> Real(::realpath(Path.c_str(), nullptr), &std::free);
  return Real ? std::string(Real.get()) : std::string();
}

// The roots a thread is still looking at. Never destroyed: such a thread may come back while the
// program ends.
struct TLooksAway {
  std::mutex Lock;
  std::set<std::string> Roots;
};

TLooksAway& LooksAway() {
  static auto* Away = new TLooksAway;
  return *Away;
}

// One call's looks, shared with its threads, which may outlive the call.
struct TLookRun {
  std::mutex Lock;
  std::condition_variable Done;
  std::vector<TVolumeLook> Looks;
  size_t Left = 0;
};

// Plain system calls on plain data: the thread may still run while the program ends.
TVolumeLook Look(const std::string& Root, const std::vector<std::string>& SubFolders) {
  TVolumeLook Result;
  Result.Answered = true;
  struct statvfs Sizes {};
  if (::statvfs(Root.c_str(), &Sizes) == 0) {
    Result.Ready = true;
    Result.TotalBytes = static_cast<int64_t>(Sizes.f_blocks) * static_cast<int64_t>(Sizes.f_frsize);
    Result.FreeBytes = static_cast<int64_t>(Sizes.f_bavail) * static_cast<int64_t>(Sizes.f_frsize);
  }
  for (const std::string& Sub : SubFolders) {
    struct stat St {};
    Result.Has.push_back(::stat((Root + '/' + Sub).c_str(), &St) == 0 && S_ISDIR(St.st_mode));
  }
  return Result;
}

}  // namespace

std::vector<TMediaMount> MediaMounts(const QString& MountTable) {
  std::vector<TMediaMount> Mounts;
  QFile Table(MountTable);
  if (!Table.open(QIODevice::ReadOnly)) return Mounts;
  for (const QByteArray& Line : Table.readAll().split('\n')) {
    const QList<QByteArray> Fields = Line.split(' ');
    if (Fields.size() < 3) continue;
    TMediaMount Mount{QString::fromUtf8(UnescapeMountField(Fields[1])), QString::fromUtf8(UnescapeMountField(Fields[0])),
                      QString::fromUtf8(UnescapeMountField(Fields[2]))};
    const bool Below = Mount.Root.startsWith(u"/media/") || Mount.Root.startsWith(u"/run/media/") ||
                       Mount.Root.startsWith(u"/mnt/");
    if (Below && !IsNetworkFileSystem(Mount.Type)) Mounts.push_back(std::move(Mount));
  }
  return Mounts;
}

std::vector<QString> MediaMountRoots(const QString& MountTable) {
  std::vector<QString> Roots;
  for (const TMediaMount& Mount : MediaMounts(MountTable)) Roots.push_back(Mount.Root);
  return Roots;
}

bool IsNetworkFileSystem(const QString& Type) {
  // A FUSE file system is whatever its program makes of it: a share (sshfs, rclone, the desktop's
  // gvfs), a phone, an archive. Only fuseblk is known to sit on a device of this computer.
  if (Type == u"fuse" || Type.startsWith(u"fuse.")) return true;
  static const std::set<QString> Network = {
      // Shares of a file server.
      QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
      QStringLiteral("smbfs"), QStringLiteral("smb"), QStringLiteral("ncpfs"), QStringLiteral("ncp"),
      QStringLiteral("9p"), QStringLiteral("afs"), QStringLiteral("coda"), QStringLiteral("davfs"),
      QStringLiteral("sshfs"), QStringLiteral("ftpfs"),
      // Distributed and cluster file systems, which wait for their network.
      QStringLiteral("ceph"), QStringLiteral("glusterfs"), QStringLiteral("lustre"), QStringLiteral("gpfs"),
      QStringLiteral("beegfs"), QStringLiteral("orangefs"), QStringLiteral("pvfs2"), QStringLiteral("ocfs2"),
      QStringLiteral("gfs2"),
      // A virtual machine's shares of its host's folders.
      QStringLiteral("vboxsf"), QStringLiteral("vmhgfs"), QStringLiteral("virtiofs"),
      // An automounter's trigger: the first touch mounts what it stands for, which may be a share.
      QStringLiteral("autofs")};
  return Network.count(Type) > 0;
}

TMountTable::TMountTable(const QString& MountInfo) {
  // A line: "36 35 98:0 /root /mount/point options [optional fields] - type source super-options".
  QFile Table(MountInfo);
  if (!Table.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& Line : Table.readAll().split('\n')) {
    const QList<QByteArray> Fields = Line.split(' ');
    const qsizetype Dash = Fields.indexOf("-");
    if (Dash < 6 || Dash + 1 >= Fields.size()) continue;
    const QList<QByteArray> Numbers = Fields[2].split(':');
    bool MajorOk = false, MinorOk = false;
    const unsigned Major = Numbers.value(0).toUInt(&MajorOk), Minor = Numbers.value(1).toUInt(&MinorOk);
    if (Numbers.size() != 2 || !MajorOk || !MinorOk) continue;
    FMounts.push_back({uint64_t(makedev(Major, Minor)), QString::fromUtf8(UnescapeMountField(Fields[4])),
                       QString::fromUtf8(UnescapeMountField(Fields[Dash + 1]))});
  }
}

bool TMountTable::IsNetworkDevice(uint64_t Device) const {
  return std::any_of(FMounts.begin(), FMounts.end(),
                     [Device](const TMount& M) { return M.Device == Device && IsNetworkFileSystem(M.Type); });
}

QString TMountTable::NetworkMountOf(const QString& Path) const {
  // A later mount on the same point hides the earlier one.
  const TMount* Found = nullptr;
  for (const TMount& M : FMounts) {
    const QString& P = M.Point;
    const bool Above = P == u"/" || Path == P || (Path.startsWith(P) && Path[P.size()] == u'/');
    if (Above && (!Found || P.size() >= Found->Point.size())) Found = &M;
  }
  return Found && IsNetworkFileSystem(Found->Type) ? Found->Point : QString();
}

QString VolumeLabel(const QString& Device, const QString& ByLabel) {
  const std::string Real = RealPath(QFile::encodeName(Device).toStdString());
  if (Real.empty()) return {};
  const QByteArray Folder = QFile::encodeName(ByLabel);
  const auto Close = [](DIR* D) { ::closedir(D); };
  std::unique_ptr<DIR, decltype(Close)> Links(::opendir(Folder.constData()), Close);
  if (!Links) return {};
  while (const dirent* Entry = ::readdir(Links.get())) {
    const QByteArray Name(Entry->d_name);
    if (Name == "." || Name == "..") continue;
    if (RealPath((Folder + '/' + Name).toStdString()) == Real) return QFile::decodeName(UnescapeLabel(Name));
  }
  return {};
}

QString MediaLabel(const TMediaMount& Medium) {
  // Only devices: another source could be a path on a share that does not answer.
  return Medium.Source.startsWith(u"/dev/") ? VolumeLabel(Medium.Source) : QString();
}

std::vector<TVolumeLook> LookAtVolumes(const std::vector<QString>& Roots, const std::vector<QString>& SubFolders,
                                       std::chrono::milliseconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  std::vector<std::string> Subs;
  for (const QString& Sub : SubFolders) Subs.push_back(QFile::encodeName(Sub).toStdString());
  auto Run = std::make_shared<TLookRun>();
  Run->Looks.resize(Roots.size());
  // A root named twice is looked at once.
  std::map<std::string, size_t> First;
  std::vector<size_t> Source(Roots.size());
  TLooksAway& Away = LooksAway();
  for (size_t I = 0; I < Roots.size(); ++I) {
    const std::string Root = QFile::encodeName(Roots[I]).toStdString();
    const auto [Known, New] = First.emplace(Root, I);
    Source[I] = Known->second;
    if (!New) continue;
    {
      const std::lock_guard Lock(Away.Lock);
      if (!Away.Roots.insert(Root).second) continue;  // still away since an earlier call
    }
    {
      const std::lock_guard Lock(Run->Lock);
      ++Run->Left;
    }
    try {
      std::thread([Run, I, Root, Subs] {
        TVolumeLook Found = Look(Root, Subs);
        {
          TLooksAway& Back = LooksAway();
          const std::lock_guard Lock(Back.Lock);
          Back.Roots.erase(Root);
        }
        const std::lock_guard Lock(Run->Lock);
        Run->Looks[I] = std::move(Found);
        --Run->Left;
        Run->Done.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: this root stays unasked.
      {
        const std::lock_guard Lock(Away.Lock);
        Away.Roots.erase(Root);
      }
      const std::lock_guard Lock(Run->Lock);
      --Run->Left;
    }
  }
  std::unique_lock Lock(Run->Lock);
  Run->Done.wait_until(Lock, Deadline, [&Run] { return Run->Left == 0; });
  std::vector<TVolumeLook> Looks(Roots.size());
  for (size_t I = 0; I < Roots.size(); ++I) Looks[I] = Run->Looks[Source[I]];
  return Looks;
}
