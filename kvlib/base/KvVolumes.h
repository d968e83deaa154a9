#pragma once
// Mounted volumes a user plugs in (memory cards, sticks, receivers in file-transfer mode), found
// from the system's mount table alone, and a look at them that never holds its caller: what a
// volume whose file system stopped answering would make wait is asked on threads of their own,
// within a limit. Any thread.

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

// One removable medium of the mount table: its mount point, its source (a device such as
// "/dev/sdb1") and its file system type, as the table gives them.
struct TMediaMount {
  QString Root;
  QString Source;
  QString Type;
  bool operator==(const TMediaMount&) const = default;
};

// The media of the mount table MountTable (the format of /proc/self/mounts), in its order: the
// mount points below /media/, /run/media/ and /mnt/ whose file system is no network file system
// (IsNetworkFileSystem). Only the table is read: no mounted file system is asked anything, so a
// share that stopped answering cannot hold the caller.
std::vector<TMediaMount> MediaMounts(const QString& MountTable = QStringLiteral("/proc/self/mounts"));
// The mount points of MediaMounts.
std::vector<QString> MediaMountRoots(const QString& MountTable = QStringLiteral("/proc/self/mounts"));

// Whether a file system of the mount table's Type is reached through a network or a program
// rather than a device of this computer, so that it may stop answering for ever: NFS, SMB/CIFS,
// NCP, 9P, AFS, Ceph, GlusterFS and the other network and cluster file systems, the shares of a
// virtual machine's host, an automounter's trigger (touching it mounts what may be a share), and
// every FUSE file system served by a program ("fuse", "fuse.sshfs", "fuse.rclone",
// "fuse.gvfsd-fuse" ...). "fuseblk" is a device (NTFS or exFAT media read through FUSE) and is not.
bool IsNetworkFileSystem(const QString& Type);

// The mount table (the format of /proc/self/mountinfo) as it was when read, for what waits on a
// file that stopped answering to hold back the rest of that file's file system where it is a
// network share (a share that stops answering does so for every folder on it; a slow folder of a
// local disk says nothing of its others). Only the table is read, never a mounted file system.
class TMountTable {
 public:
  explicit TMountTable(const QString& MountInfo = QStringLiteral("/proc/self/mountinfo"));
  // Whether the file system of Device (a file's st_dev) is a network one (IsNetworkFileSystem).
  bool IsNetworkDevice(uint64_t Device) const;
  // The mount point of the network file system that the absolute Path lies in by its letters (the
  // longest mount point above it; links are not followed); "" when that file system is no network
  // one.
  QString NetworkMountOf(const QString& Path) const;

 private:
  struct TMount {
    uint64_t Device = 0;
    QString Point;
    QString Type;
  };
  std::vector<TMount> FMounts;
};

// The label of the volume on Device (a device path such as "/dev/sdb1", or a link to one), from
// the system's links of labels in ByLabel (udev's escapes such as "\x20" undone); "" without one.
// Reads only Device's links and that folder of links, never the volume.
QString VolumeLabel(const QString& Device, const QString& ByLabel = QStringLiteral("/dev/disk/by-label"));
// The label of a medium whose source is a device; "" for any other source, which is not touched.
QString MediaLabel(const TMediaMount& Medium);

// What a look at a volume's root found.
struct TVolumeLook {
  bool Answered = false;    // its file system answered within the limit
  bool Ready = false;       // it gave its sizes (statvfs)
  int64_t TotalBytes = 0;
  int64_t FreeBytes = 0;    // available to this user
  std::vector<bool> Has;    // whether each of the sub-folders asked for is a folder in it
};

// Looks at each of Roots (its sizes, and whether each of SubFolders is a folder in it), all at
// once, each on a thread of its own, and waits at most Limit for them all. A root that has not
// answered by then is Answered false; its thread is left to end when its file system answers.
// A root still being looked at by an earlier call (its file system has not answered that one yet)
// is not asked again: Answered false at once, so that a share that stays dead holds each caller at
// most once, and leaves behind one waiting thread, not one a call.
std::vector<TVolumeLook> LookAtVolumes(const std::vector<QString>& Roots, const std::vector<QString>& SubFolders,
                                       std::chrono::milliseconds Limit);
