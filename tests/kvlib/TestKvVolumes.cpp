#include <kvlib/base/KvVolumes.h>

#include "support/EventWait.h"
#include "support/HangingFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using namespace std::chrono_literals;

// Writes a mount table of one line per row; its path.
QString WriteTable(const QTemporaryDir& Dir, const QByteArray& Lines) {
  const QString Path = Dir.filePath(QStringLiteral("mounts"));
  EXPECT_TRUE(WriteFileBytes(Path, Lines));
  return Path;
}

TEST(MediaMounts, NetworkFileSystemsAndProgramsSharesAreNoMedia) {
  struct TCase {
    const char* Type;
    bool Medium;
  };
  const TCase Cases[] = {
      // Media: file systems of a device of this computer, FUSE ones on a device included.
      {"vfat", true}, {"exfat", true}, {"ntfs3", true}, {"fuseblk", true}, {"ext4", true},
      {"iso9660", true}, {"udf", true}, {"hfsplus", true}, {"btrfs", true}, {"tmpfs", true},
      // Shares of a server, distributed file systems, a host's shares, an automounter's trigger.
      {"nfs", false}, {"nfs4", false}, {"cifs", false}, {"smb3", false}, {"smbfs", false},
      {"ncpfs", false}, {"9p", false}, {"afs", false}, {"ceph", false}, {"glusterfs", false},
      {"lustre", false}, {"virtiofs", false}, {"vboxsf", false}, {"autofs", false},
      // FUSE file systems served by a program.
      {"fuse", false}, {"fuse.sshfs", false}, {"fuse.rclone", false}, {"fuse.gvfsd-fuse", false},
      {"fuse.glusterfs", false}, {"fuse.s3fs", false}};
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QByteArray Lines;
  std::vector<QString> Expected;
  int Row = 0;
  for (const TCase& Case : Cases) {
    // Each type below each of the three places media are mounted.
    for (const char* Place : {"/media/skipper/", "/run/media/skipper/", "/mnt/"}) {
      const QByteArray Root = Place + QByteArray("v") + QByteArray::number(++Row);
      Lines += "src" + QByteArray::number(Row) + ' ' + Root + ' ' + Case.Type + " rw 0 0\n";
      if (Case.Medium) Expected.push_back(QString::fromLatin1(Root));
    }
    EXPECT_EQ(IsNetworkFileSystem(QString::fromLatin1(Case.Type)), !Case.Medium) << Case.Type;
  }
  EXPECT_EQ(MediaMountRoots(WriteTable(Dir, Lines)), Expected);
}

TEST(MediaMounts, GiveSourceAndTypeUnescaped) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Table = WriteTable(Dir,
                                   "/dev/sda1 / ext4 rw 0 0\n"
                                   "/dev/disk/by-label/MY\\040CARD /media/skipper/MY\\040CARD vfat rw 0 0\n"
                                   "/dev/sdc1 /mnt/ntfs fuseblk rw 0 0\n"
                                   "nas:/boats /mnt/nas nfs4 rw,hard 0 0\n");
  const std::vector<TMediaMount> Expected = {
      {QStringLiteral("/media/skipper/MY CARD"), QStringLiteral("/dev/disk/by-label/MY CARD"), QStringLiteral("vfat")},
      {QStringLiteral("/mnt/ntfs"), QStringLiteral("/dev/sdc1"), QStringLiteral("fuseblk")}};
  EXPECT_EQ(MediaMounts(Table), Expected);
}

// A table as the kernel writes it: optional fields before the dash, escapes in the mount points,
// and a later mount on the same point that hides the earlier one.
constexpr char MountInfoTable[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:40 / /home/skipper/nas rw,relatime shared:20 - nfs4 nas:/boats rw,hard\n"
    "31 22 0:41 / /home/skipper/nas\\040charts rw,nosuid - fuse.sshfs skipper@nas:/charts rw\n"
    "32 22 8:17 / /media/skipper/CARD rw - vfat /dev/sdb1 rw\n"
    "33 22 0:42 / /mnt/over rw - cifs //nas/over rw\n"
    "34 22 8:33 / /mnt/over rw - ext4 /dev/sdc1 rw\n"
    "35 22 0:43 / /mnt/nfs/inner rw - ext4 /dev/loop0 rw\n"
    "36 22 0:44 / /mnt/nfs rw - nfs nas:/x rw\n"
    "damaged line\n";

TEST(MountTable, TheNetworkMountOfAPathIsTheMountPointOfTheShareItLiesInByItsLetters) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const TMountTable Table(WriteTable(Dir, MountInfoTable));
  struct TCase {
    const char* Path;
    const char* Mount;
  };
  const TCase Cases[] = {
      {"/home/skipper/nas/12205/12205_1.KAP", "/home/skipper/nas"},
      {"/home/skipper/nas", "/home/skipper/nas"},
      {"/home/skipper/nas charts/a.kap", "/home/skipper/nas charts"},
      {"/home/skipper/nasty/a.kap", ""},  // a name that only begins like the share's
      {"/home/skipper/charts/a.kap", ""},
      {"/media/skipper/CARD/a.kap", ""},
      {"/mnt/over/a.kap", ""},                // the local disk mounted over the share hides it
      {"/mnt/nfs/inner/a.kap", ""},           // a local mount inside the share
      {"/mnt/nfs/other/a.kap", "/mnt/nfs"},
      {"/", ""}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(Table.NetworkMountOf(QString::fromUtf8(Case.Path)), QString::fromUtf8(Case.Mount)) << Case.Path;
  EXPECT_EQ(TMountTable(Dir.filePath(QStringLiteral("none"))).NetworkMountOf(QStringLiteral("/home/skipper/nas/a")), QString())
      << "without a table nothing is a share";
}

TEST(MountTable, NetworkDevicesByTheirNumbers) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const TMountTable Table(WriteTable(Dir, MountInfoTable));
  EXPECT_TRUE(Table.IsNetworkDevice(makedev(0, 40)));
  EXPECT_TRUE(Table.IsNetworkDevice(makedev(0, 41)));
  EXPECT_TRUE(Table.IsNetworkDevice(makedev(0, 42))) << "hidden, still a share";
  EXPECT_FALSE(Table.IsNetworkDevice(makedev(8, 1)));
  EXPECT_FALSE(Table.IsNetworkDevice(makedev(8, 17)));
  EXPECT_FALSE(Table.IsNetworkDevice(makedev(0, 99))) << "not in the table";
  // The system's own table of this process: its proc file system is no share.
  struct stat St {};
  ASSERT_EQ(::stat("/proc/self/mountinfo", &St), 0);
  EXPECT_FALSE(TMountTable().IsNetworkDevice(St.st_dev));
}

TEST(VolumeLabel, ComesFromTheLinksOfLabelsWithTheirEscapesUndone) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString ByLabel = Dir.filePath(QStringLiteral("by-label"));
  ASSERT_TRUE(QDir().mkpath(ByLabel));
  for (const char* Device : {"sdb1", "sdc1", "sdd1"}) ASSERT_TRUE(WriteFileBytes(Dir.filePath(QLatin1String(Device)), ""));
  ASSERT_TRUE(QFile::link(QStringLiteral("../sdb1"), ByLabel + QStringLiteral("/MY\\x20CARD")));
  ASSERT_TRUE(QFile::link(QStringLiteral("../sdc1"), ByLabel + QStringLiteral("/GPS")));
  // A device named through a link of its own, as the mount table may name it.
  ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("sdb1")), Dir.filePath(QStringLiteral("by-uuid"))));
  EXPECT_EQ(VolumeLabel(Dir.filePath(QStringLiteral("sdb1")), ByLabel), QStringLiteral("MY CARD"));
  EXPECT_EQ(VolumeLabel(Dir.filePath(QStringLiteral("by-uuid")), ByLabel), QStringLiteral("MY CARD"));
  EXPECT_EQ(VolumeLabel(Dir.filePath(QStringLiteral("sdc1")), ByLabel), QStringLiteral("GPS"));
  EXPECT_EQ(VolumeLabel(Dir.filePath(QStringLiteral("sdd1")), ByLabel), QString());
  EXPECT_EQ(VolumeLabel(Dir.filePath(QStringLiteral("none")), ByLabel), QString());
  // A source that is no device is not even looked at.
  EXPECT_EQ(MediaLabel({QStringLiteral("/mnt/x"), Dir.filePath(QStringLiteral("sdb1")), QStringLiteral("vfat")}),
            QString());
}

// A volume that never answers is left out within the limit, and a later look does not ask it
// again (nor wait for it) until it has answered the first.
TEST(LookAtVolumes, AVolumeThatNeverAnswersIsLeftOutWithinTheLimitAndAskedOnlyOnce) {
  THangingFileSystem Dead;
  if (!Dead.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  QTemporaryDir Drive;
  ASSERT_TRUE(Drive.isValid());
  ASSERT_TRUE(QDir().mkpath(Drive.filePath(QStringLiteral("My POIs"))));
  ASSERT_TRUE(WriteFileBytes(Drive.filePath(QStringLiteral("Routes")), "a file, not a folder"));
  const std::vector<QString> Roots = {Drive.path(), Dead.Path(), Drive.path()};
  const std::vector<QString> Subs = {QStringLiteral("My POIs"), QStringLiteral("Routes")};
  const auto LookWithin = [&](std::chrono::milliseconds Limit) {
    auto Looking = std::async(std::launch::async, [&Roots, &Subs, Limit] { return LookAtVolumes(Roots, Subs, Limit); });
    // Only a look that waits for the dead volume without a limit comes near this ceiling.
    if (Looking.wait_for(120s) != std::future_status::ready) {
      Dead.Release();
      ADD_FAILURE() << "the look waited for the volume that never answers";
    }
    return Looking.get();
  };

  const std::vector<TVolumeLook> First = LookWithin(500ms);
  ASSERT_EQ(First.size(), 3u);
  EXPECT_TRUE(First[0].Answered);
  EXPECT_TRUE(First[0].Ready);
  EXPECT_GT(First[0].TotalBytes, 0);
  EXPECT_GE(First[0].TotalBytes, First[0].FreeBytes);
  EXPECT_EQ(First[0].Has, (std::vector<bool>{true, false}));
  EXPECT_FALSE(First[1].Answered);
  // Named twice, looked at once: the same answer.
  EXPECT_TRUE(First[2].Answered);
  EXPECT_EQ(First[2].Has, First[0].Has);

  // Still away: not asked again, so not waited for even with a limit of hours.
  const int Held = ThreadsHeldInTheSystem();
  const std::vector<TVolumeLook> Second = LookWithin(std::chrono::hours(10));
  EXPECT_FALSE(Second[1].Answered);
  EXPECT_TRUE(Second[0].Answered);
  EXPECT_EQ(ThreadsHeldInTheSystem(), Held) << "a second thread waits in the dead volume";

  // Once it has answered (here: as a share that went), it is asked again.
  Dead.Release();
  std::vector<TVolumeLook> Third;
  EXPECT_TRUE(WaitUntil([&] {
    Third = LookWithin(10s);
    return Third[1].Answered;
  }));
  EXPECT_FALSE(Third[1].Ready);
}

}  // namespace
