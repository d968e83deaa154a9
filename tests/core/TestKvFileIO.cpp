/*
 * Tests the file and process helpers against a real temporary folder. They cover listing by masks,
 * temporary and unique names, folder-tree deletion that must not cross symbolic links, and error
 * wrappers that hand back an IKvError. They also cover file creation by disposition, copying, text
 * writing, running child processes, and reading version stamps from program files. The fixture
 * builds on TKvLibTest and gives each test a fresh QTemporaryDir, with helpers to build paths
 * under it and strip them back. Links, permissions and pipes for the helpers to handle are set up
 * directly with POSIX calls.
 */
#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <core/KvUtils.h>

#include <kvlib/base/KvBuildInfo.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvPaths.h>

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An ASSERT in a void helper ends only the helper, not the test that called it.
void WriteFile(const QString& Path, const QByteArray& Data = "x") { ASSERT_TRUE(WriteFileBytes(Path, Data)) << qPrintable(Path); }

// lstat reports a link's own mode, not its target's. Masking with 07777 keeps only the permission
// and special bits. An unreadable path yields 0, which matches none of the modes the tests expect.
mode_t ModeOf(const QString& Path) {
  struct stat St {};
  return ::lstat(QFile::encodeName(Path).constData(), &St) == 0 ? (St.st_mode & 07777) : 0;
}

class TFileIOTest : public TKvLibTest {
protected:
  // The base setup must run first; the assertion stops the test when the temporary folder could
  // not be created. FRoot has no trailing slash, so At adds one.
  void SetUp() override {
    TKvLibTest::SetUp();
    ASSERT_TRUE(FDir.isValid());
    FRoot = FDir.path();
  }
  QString At(const QString& Relative) const { return FRoot + u'/' + Relative; }
  // Strips FRoot plus the slash from each entry, so every path given must lie under FRoot.
  QStringList Relative(const QStringList& Full) const {
    QStringList Result;
    for (const QString& F : Full) Result.append(F.mid(FRoot.size() + 1));
    return Result;
  }
  // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
  QTemporaryDir FDir;
  QString FRoot;
};

}  // namespace

TEST_F(TFileIOTest, FindFilesListsMaskByMaskThenSubFolders) {
  for (const char* Name : {"b.txt", "a.gpx", "c.GPX", "README", ".hidden.gpx", "sub/d.gpx", "sub/e.txt",
                           "sub/deeper/f.txt", "other/g.gpx"})
    WriteFile(At(QString::fromLatin1(Name)));
  QDir().mkpath(At(QStringLiteral("outside")));
  WriteFile(At(QStringLiteral("outside/h.gpx")));
  // The link inside "sub" points to a folder that is also listed in its own right, so following
  // the link would list h.gpx a second time.
  ASSERT_EQ(::symlink(QFile::encodeName(At(QStringLiteral("outside"))).constData(),
                      QFile::encodeName(At(QStringLiteral("sub/link"))).constData()), 0);
  // The stale entry checks that FindFiles clears the list before filling it.
  QStringList List{QStringLiteral("stale")};
  FindFiles(FRoot + u'/', QStringLiteral("*.gpx;*.txt"), true, &List, false);
  // Order is mask by mask within a folder (every *.gpx, then every *.txt), sorted by name within
  // each mask, and then the subfolders in name order. Masks match regardless of case (c.GPX),
  // hidden files are included, and the link is not followed.
  EXPECT_EQ(Relative(List), (QStringList{".hidden.gpx", "a.gpx", "c.GPX", "b.txt", "other/g.gpx",
                                         "outside/h.gpx", "sub/d.gpx", "sub/e.txt", "sub/deeper/f.txt"}));
  FindFiles(FRoot, QStringLiteral("*.gpx; a*"), false, &List, true);
  // The blank after ';' is ignored, and a.gpx appears twice because it matches both masks.
  EXPECT_EQ(Relative(List), (QStringList{".hidden.gpx", "a.gpx", "c.GPX", "a.gpx"}));  // twice: two masks
  FindFiles(FRoot, QStringLiteral("*.*"), false, &List, false);
  // "*.*" also matches names without a dot (README). Sorting ignores case, so README comes after
  // c.GPX.
  EXPECT_EQ(Relative(List), (QStringList{".hidden.gpx", "a.gpx", "b.txt", "c.GPX", "README"}));
  FindFiles(FRoot, QStringLiteral("?.t?t"), false, &List, false);
  EXPECT_EQ(Relative(List), QStringList{"b.txt"});
  // A missing folder gives an empty list, with no exception.
  FindFiles(At(QStringLiteral("missing")), QStringLiteral("*"), true, &List, false);
  EXPECT_TRUE(List.isEmpty());
  // A null list pointer is accepted.
  FindFiles(FRoot, QStringLiteral("*"), true, nullptr, false);
}

TEST_F(TFileIOTest, TemporaryFoldersArePrivateAndUnpredictable) {
  const QString Root = KvTempRoot();
  // Each call yields a new folder named after the prefix plus '-' and further characters, ending
  // in '/', with mode 0700.
  const QString A = KvCreateTempDir(QStringLiteral("Harvex4"));
  const QString B = KvCreateTempDir(QStringLiteral("Harvex4"));
  EXPECT_NE(A, B);
  for (const QString& Folder : {A, B}) {
    EXPECT_TRUE(Folder.endsWith(u'/'));
    EXPECT_TRUE(Folder.startsWith(Root + QStringLiteral("/Harvex4-"))) << qPrintable(Folder);
    EXPECT_TRUE(QFileInfo(Folder).isDir());
    EXPECT_EQ(ModeOf(Folder), 0700u);
  }
  const QString Temp = KvGetTempDir();
  // KvGetTempDir returns the same folder on repeated calls.
  EXPECT_EQ(KvGetTempDir(), Temp);
  EXPECT_TRUE(Temp.startsWith(Root + u'/'));
  EXPECT_TRUE(Temp.endsWith(u'/'));
  EXPECT_EQ(ModeOf(Temp), 0700u);
  // A name cannot lead the folder elsewhere.
  EXPECT_TRUE(KvCreateTempDir(QStringLiteral("../x")).startsWith(Root + QStringLiteral("/.._x-")));
}

TEST_F(TFileIOTest, UniqueNames) {
  QDir().mkpath(At(QStringLiteral("Data")));
  QDir().mkpath(At(QStringLiteral("Data (1)")));
  // "Data" and "Data (1)" exist, so the next free name is "Data (2)", given with a trailing slash
  // like the input.
  EXPECT_EQ(UniqueFolderName(At(QStringLiteral("Data/"))), At(QStringLiteral("Data (2)/")));
  // A free name is returned unchanged apart from the trailing slash that is added.
  EXPECT_EQ(UniqueFolderName(At(QStringLiteral("New"))), At(QStringLiteral("New/")));

  EXPECT_EQ(KvFileGetUniqueName(FRoot, QStringLiteral("Track"), QStringLiteral(".trk")), At(QStringLiteral("Track.trk")));
  WriteFile(At(QStringLiteral("Track.trk")));
  WriteFile(At(QStringLiteral("Track (1).trk")));
  // The folder may be given with or without a trailing slash. With "Track" and "Track (1)" taken,
  // the next is "Track (2)".
  EXPECT_EQ(KvFileGetUniqueName(FRoot + u'/', QStringLiteral("Track"), QStringLiteral(".trk")),
            At(QStringLiteral("Track (2).trk")));
  // Path separators in the name become '_', so the file cannot land outside the folder.
  EXPECT_EQ(KvFileGetUniqueName(FRoot, QStringLiteral("../../etc/x"), QStringLiteral(".trk")),
            At(QStringLiteral(".._.._etc_x.trk")));
}

TEST_F(TFileIOTest, DeleteFolderTreeNeverFollowsLinks) {
  const QString Outside = At(QStringLiteral("keep"));
  WriteFile(Outside + QStringLiteral("/precious.txt"), "keep me");
  const QString Tree = At(QStringLiteral("tree"));
  WriteFile(Tree + QStringLiteral("/a.txt"));
  WriteFile(Tree + QStringLiteral("/.hidden"));
  WriteFile(Tree + QStringLiteral("/sub/b.txt"));
  WriteFile(Tree + QStringLiteral("/sub/deeper/c.txt"));
  WriteFile(Tree + QStringLiteral("/locked/d.txt"));
  ::chmod(QFile::encodeName(Tree + QStringLiteral("/a.txt")).constData(), 0444);
  ::chmod(QFile::encodeName(Tree + QStringLiteral("/locked")).constData(), 0555);
  ASSERT_EQ(::symlink(QFile::encodeName(Outside).constData(), QFile::encodeName(Tree + QStringLiteral("/sub/link")).constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(Outside + QStringLiteral("/precious.txt")).constData(),
                      QFile::encodeName(Tree + QStringLiteral("/file-link")).constData()), 0);

  // With false, only the contents go; the folder itself stays. Both links are removed, not what
  // they point to.
  DeleteFolderTree(Tree, false);
  EXPECT_TRUE(QFileInfo(Tree).isDir());
  EXPECT_TRUE(QDir(Tree).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_EQ(ReadFileBytes(Outside + QStringLiteral("/precious.txt")), QByteArray("keep me"));

  WriteFile(Tree + QStringLiteral("/again.txt"));
  // With true, the folder itself goes too; a trailing slash is accepted.
  DeleteFolderTree(Tree + u'/', true);
  EXPECT_FALSE(QFileInfo::exists(Tree));
  EXPECT_EQ(ReadFileBytes(Outside + QStringLiteral("/precious.txt")), QByteArray("keep me"));
}

TEST_F(TFileIOTest, DeleteFolderTreeOnALinkRemovesOnlyTheLink) {
  const QString Outside = At(QStringLiteral("keep"));
  WriteFile(Outside + QStringLiteral("/precious.txt"), "keep me");
  const QString Link = At(QStringLiteral("GPXTracks"));
  ASSERT_EQ(::symlink(QFile::encodeName(Outside).constData(), QFile::encodeName(Link).constData()), 0);
  // Deleting through a link must not empty its target, whichever flag is given.
  DeleteFolderTree(Link, false);
  EXPECT_EQ(ReadFileBytes(Outside + QStringLiteral("/precious.txt")), QByteArray("keep me"));
  DeleteFolderTree(Link, true);
  // With true, the link itself is removed.
  EXPECT_FALSE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(ReadFileBytes(Outside + QStringLiteral("/precious.txt")), QByteArray("keep me"));

  DeleteFolderTree(At(QStringLiteral("missing")), true);  // nothing to do
  // An empty path and the root folder, even written as "//", are refused with an exception.
  EXPECT_THROW(DeleteFolderTree(QString(), true), Exception);
  EXPECT_THROW(DeleteFolderTree(QStringLiteral("/"), false), Exception);
  EXPECT_THROW(DeleteFolderTree(QStringLiteral("//"), false), Exception);
}

TEST_F(TFileIOTest, DeleteFolderTreeIfEmpty) {
  QDir().mkpath(At(QStringLiteral("empty/a/b")));
  // Nested folders that hold nothing are all removed, including the top one.
  DeleteFolderTreeIfEmpty(At(QStringLiteral("empty")));
  EXPECT_FALSE(QFileInfo::exists(At(QStringLiteral("empty"))));

  WriteFile(At(QStringLiteral("full/a/b/file")));
  // One file anywhere below keeps the whole tree.
  DeleteFolderTreeIfEmpty(At(QStringLiteral("full")));
  EXPECT_TRUE(QFileInfo::exists(At(QStringLiteral("full/a/b/file"))));

  // A link counts as something that is there.
  QDir().mkpath(At(QStringLiteral("linked/a")));
  // The link is dangling on purpose: it still counts as content.
  ASSERT_EQ(::symlink("nowhere", QFile::encodeName(At(QStringLiteral("linked/a/l"))).constData()), 0);
  DeleteFolderTreeIfEmpty(At(QStringLiteral("linked")));
  EXPECT_TRUE(QFileInfo(At(QStringLiteral("linked/a/l"))).isSymLink());
}

TEST(KvFileIO, MakeFileNameSafe) {
  const struct {
    const char* In;
    const char* Out;
  } Cases[] = {
      {"Route: North?", "Route_ North_"},
      {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"plain name.txt", "plain name.txt"},
      {"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(MakeFileNameSafe(QString::fromLatin1(C.In)), QString::fromLatin1(C.Out));
}

TEST_F(TFileIOTest, FileOperationsHandBackErrors) {
  IKvError* Error = nullptr;
  // On success, Error is left null.
  KvDirCreate(At(QStringLiteral("x/y/z")), Error);
  EXPECT_EQ(Error, nullptr);
  EXPECT_TRUE(QFileInfo(At(QStringLiteral("x/y/z"))).isDir());
  // Creating a folder that already exists is no error.
  KvDirCreate(At(QStringLiteral("x/y/z")), Error);
  EXPECT_EQ(Error, nullptr);
  WriteFile(At(QStringLiteral("file")));
  KvDirCreate(At(QStringLiteral("file/sub")), Error);
  ASSERT_NE(Error, nullptr);
  // Creating below a plain file fails, and the error text names the path that was asked for.
  EXPECT_TRUE(KvErrorToStr(Error).contains(At(QStringLiteral("file/sub"))));

  EXPECT_EQ(KvFileGetAttributes(At(QStringLiteral("file")), Error), KvFileAttributeNormal);
  EXPECT_EQ(Error, nullptr);
  KvFileSetReadOnly(At(QStringLiteral("file")), true, Error);
  // Attributes reflect the read-only switch, and turning it off again restores the normal
  // attribute.
  EXPECT_EQ(KvFileGetAttributes(At(QStringLiteral("file")), Error), KvFileAttributeReadOnly);
  KvFileSetReadOnly(At(QStringLiteral("file")), false, Error);
  EXPECT_EQ(KvFileGetAttributes(At(QStringLiteral("file")), Error), KvFileAttributeNormal);
  EXPECT_EQ(KvFileGetAttributes(At(QStringLiteral("x")), Error), KvFileAttributeDirectory);
  // A missing path returns KvInvalidFileAttributes and sets Error.
  EXPECT_EQ(KvFileGetAttributes(At(QStringLiteral("missing")), Error), KvInvalidFileAttributes);
  EXPECT_NE(Error, nullptr);

  EXPECT_TRUE(KvFileDelete(At(QStringLiteral("file")), Error));
  EXPECT_EQ(Error, nullptr);
  // A second delete of the same file fails and sets Error.
  EXPECT_FALSE(KvFileDelete(At(QStringLiteral("file")), Error));
  EXPECT_NE(Error, nullptr);
  // RaiseKvError turns a set error into an Exception.
  EXPECT_THROW(RaiseKvError(Error), Exception);
}

TEST_F(TFileIOTest, FileCreateFollowsTheDisposition) {
  IKvError* Error = nullptr;
  const QString Name = At(QStringLiteral("Harvex4.url"));
  {
    // The inner block ends H's lifetime before the same file is created again.
    TKvFileHandle H = KvFileCreate(Name, KvGenericRead | KvGenericWrite, 0, KvFileAttributeNormal, KvCreateNew, Error);
    EXPECT_TRUE(H.IsValid());
    EXPECT_EQ(Error, nullptr);
    EXPECT_EQ(::write(H.Handle(), "abc", 3), 3);
  }
  // KvCreateNew refuses an existing file.
  TKvFileHandle Again = KvFileCreate(Name, KvGenericWrite, 0, KvFileAttributeNormal, KvCreateNew, Error);
  EXPECT_FALSE(Again.IsValid());
  EXPECT_NE(Error, nullptr);
  // KvCreateAlways opens the existing file and truncates it, so the three bytes written before are
  // gone.
  TKvFileHandle Truncated = KvFileCreate(Name, KvGenericWrite, 0, KvFileAttributeNormal, KvCreateAlways, Error);
  EXPECT_TRUE(Truncated.IsValid());
  EXPECT_EQ(QFileInfo(Name).size(), 0);
  // KvOpenExisting fails on a missing file.
  TKvFileHandle Missing = KvFileCreate(At(QStringLiteral("none")), KvGenericRead, 0, 0, KvOpenExisting, Error);
  EXPECT_FALSE(Missing.IsValid());

  const QString Temp = KvFileCreateTemp(FRoot, QStringLiteral("part"), Error);
  EXPECT_EQ(Error, nullptr);
  EXPECT_TRUE(QFileInfo(Temp).isFile());
  // Temporary files start with the given prefix and '-', and each call gives a new name.
  EXPECT_TRUE(QFileInfo(Temp).fileName().startsWith(QStringLiteral("part-")));
  EXPECT_NE(KvFileCreateTemp(FRoot, QStringLiteral("part"), Error), Temp);
}

TEST_F(TFileIOTest, CopyIsWholeOrNothing) {
  IKvError* Error = nullptr;
  QByteArray Data;
  // 100000 bytes with a period of 251. That period does not divide the 4096 or 32768 buffer sizes,
  // so a block copied to the wrong place would change the contents.
  for (int I = 0; I < 100000; ++I) Data.append(static_cast<char>(I % 251));
  WriteFile(At(QStringLiteral("src.jpg")), Data);
  const QDateTime Old = QDateTime::fromSecsSinceEpoch(1000000000);
  {
    QFile F(At(QStringLiteral("src.jpg")));
    ASSERT_TRUE(F.open(QIODevice::ReadWrite));
    ASSERT_TRUE(F.setFileTime(Old, QFileDevice::FileModificationTime));
  }
  KvFileCopy(At(QStringLiteral("src.jpg")), At(QStringLiteral("dst.jpg")), 4096, Error, 0, 0, 0);
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(ReadFileBytes(At(QStringLiteral("dst.jpg"))), Data);
  // The copy also takes over the source's modification time.
  EXPECT_EQ(QFileInfo(At(QStringLiteral("dst.jpg"))).lastModified(), Old);

  WriteFile(At(QStringLiteral("dst.jpg")), "older copy");
  // KvCopyFailIfExists leaves the existing destination untouched.
  KvFileCopy(At(QStringLiteral("src.jpg")), At(QStringLiteral("dst.jpg")), 32768, Error, KvCopyFailIfExists);
  EXPECT_NE(Error, nullptr);
  EXPECT_EQ(ReadFileBytes(At(QStringLiteral("dst.jpg"))), QByteArray("older copy"));
  // A missing source sets Error and must not replace the destination.
  KvFileCopy(At(QStringLiteral("missing.jpg")), At(QStringLiteral("dst.jpg")), 4096, Error);
  EXPECT_NE(Error, nullptr);
  EXPECT_EQ(ReadFileBytes(At(QStringLiteral("dst.jpg"))), QByteArray("older copy"));
  KvFileCopy(At(QStringLiteral("src.jpg")), At(QStringLiteral("no/such/folder.jpg")), 4096, Error);
  EXPECT_NE(Error, nullptr);
}

TEST_F(TFileIOTest, WriteText) {
  IKvError* Error = nullptr;
  const QString Name = At(QStringLiteral("route.txt"));
  // KvWriteTextCRLF turns "\n" into "\r\n" without doubling a "\r\n" already there, and text is
  // written as UTF-8 (ü as C3 BC).
  KvFileWriteText(Name, QStringLiteral("Wijk\nBrücke\r\n"), KvWriteTextReplace | KvWriteTextCRLF, Error);
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(ReadFileBytes(Name), QByteArray("Wijk\r\nBr\xc3\xbc" "cke\r\n"));
  // Without KvWriteTextReplace, an existing file is an error.
  KvFileWriteText(Name, QStringLiteral("new"), 0, Error);  // no replacing without the mode
  EXPECT_NE(Error, nullptr);
  KvFileWriteText(Name, QStringLiteral("a\nb"), KvWriteTextReplace, Error);
  EXPECT_EQ(ReadFileBytes(Name), QByteArray("a\nb"));
  KvFileSetReadOnly(Name, true, Error);
  KvFileWriteText(Name, QStringLiteral("over"), KvWriteTextReplace, Error);
  // A read-only file is not replaced, even with KvWriteTextReplace, and its contents stay.
  EXPECT_NE(Error, nullptr);
  EXPECT_EQ(ReadFileBytes(Name), QByteArray("a\nb"));
}

TEST_F(TFileIOTest, FileSizeByName) {
  WriteFile(At(QStringLiteral("f")), QByteArray(12345, 'x'));
  EXPECT_EQ(FileSizeByName(At(QStringLiteral("f"))), 12345);
  try {
    FileSizeByName(QStringLiteral("no/such"));
    ADD_FAILURE() << "no error";
  } catch (const EStreamError& E) {
    // A missing file raises EStreamError, whose message names the path.
    EXPECT_EQ(E.Message(), QStringLiteral("Cannot open file no/such"));
  }
}

TEST_F(TFileIOTest, ShellExecuteAndWaitPassesArgumentsAsTheyAre) {
  uint32_t ExitCode = 0;
  // The argument holds blanks, a quote and a semicolon; a shell splitting our text would break it.
  const QString Argument = QStringLiteral("a b;c'd $HOME");
  // Each parameter reaches the program as its own argument: sh sets $1 to Argument exactly, and
  // pwd shows that FRoot is the working folder.
  const QStringList Parameters{QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" > out.txt; pwd >> out.txt; exit 3"),
                               QStringLiteral("sh"), Argument};
  for (const bool ProcessMessages : {false, true}) {
    ExitCode = 0;
    ASSERT_TRUE(ShellExecuteAndWait(QStringLiteral("/bin/sh"), Parameters, FRoot, ExitCode, ProcessMessages));
    // The child's exit status 3 is handed back both with and without processing messages while
    // waiting.
    EXPECT_EQ(ExitCode, 3u);
    EXPECT_EQ(ReadFileBytes(At(QStringLiteral("out.txt"))), (Argument + FRoot + u'\n').toUtf8());
  }
  ExitCode = 77;
  // A program that cannot be started returns false and leaves ExitCode as it was.
  EXPECT_FALSE(ShellExecuteAndWait(At(QStringLiteral("no-such-program")), {}, QString(), ExitCode, true));
  EXPECT_EQ(ExitCode, 77u);
  ASSERT_TRUE(ShellExecuteAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")},
                                  QString(), ExitCode, false));
  // A child killed by a signal still counts as run, with KvExitCrashed as its code.
  EXPECT_EQ(ExitCode, KvExitCrashed);
}

// A program that quits while it waits leaves the child to finish: ending it would cut its own
// writes short.
TEST_F(TFileIOTest, QuittingWhileWaitingLeavesTheChildRunning) {
  // After 100 ms, the application's aboutToQuit signal is raised by name, as if the program were
  // quitting during the wait.
  QTimer::singleShot(100, [] { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); });
  uint32_t ExitCode = 0;
  const QString Done = At(QStringLiteral("done.txt"));
  QElapsedTimer Clock;
  Clock.start();
  ASSERT_TRUE(ShellExecuteAndWait(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("sleep 1; echo done > \"$1\""), QStringLiteral("sh"), Done}, QString(),
      ExitCode, true));
  // The wait ends without an exit status, so the code reported is KvStillActive.
  EXPECT_EQ(ExitCode, KvStillActive);
  EXPECT_LT(Clock.elapsed(), 900);  // the wait ended with the quit, not with the child
  while (ReadFileBytes(Done) != "done\n" && Clock.elapsed() < 10000) QThread::msleep(20);
  EXPECT_EQ(ReadFileBytes(Done), QByteArray("done\n"));
}

TEST(KvFileIO, Drives) {
  EXPECT_TRUE(IsDriveReady(QStringLiteral("/")));
  EXPECT_FALSE(IsDriveReady(QStringLiteral("/no/such/mount")));
  EXPECT_FALSE(IsDriveReady(QString()));
  EXPECT_EQ(DriveTypeOf(QStringLiteral("/no/such/mount")), 1);
  EXPECT_EQ(DriveTypeOf(QStringLiteral("/dev/shm")), 6);  // tmpfs is memory
  const int32_t Root = DriveTypeOf(QStringLiteral("/"));
  // Either value is accepted for the root folder, since it varies with the machine the test runs
  // on.
  EXPECT_TRUE(Root == 2 || Root == 3) << Root;
}

TEST_F(TFileIOTest, FileFindGivesMatchingEntriesInNameOrderWithAttributes) {
  for (const char* Name : {"b.trk", "a.TRK", "c.txt", "noext", ".hidden.trk", "sub/inner.trk"})
    WriteFile(At(QString::fromLatin1(Name)));
  // A link to a folder, which the listing must report as a link.
  ASSERT_EQ(::symlink(QFile::encodeName(At(QStringLiteral("sub"))).constData(),
                      QFile::encodeName(At(QStringLiteral("link"))).constData()),
            0);
  const int32_t Dir = KvFileAttributeDirectory;
  const struct {
    const char* Mask;
    QList<QPair<QString, int32_t>> Expected;
  } Cases[] = {
      {"*.trk",
       {{".hidden.trk", KvFileAttributeHidden}, {"a.TRK", KvFileAttributeNormal}, {"b.trk", KvFileAttributeNormal}}},
      {"*.*",
       {{".hidden.trk", KvFileAttributeHidden},
        {"a.TRK", KvFileAttributeNormal},
        {"b.trk", KvFileAttributeNormal},
        {"c.txt", KvFileAttributeNormal},
        {"link", Dir | KvFileAttributeSymLink},
        {"noext", KvFileAttributeNormal},
        {"sub", Dir}}},
      {"?.T?T", {{"c.txt", KvFileAttributeNormal}}},
      {"s*", {{"sub", Dir}}},
      {"none*", {}},
      {"missing/*.*", {}},
  };
  for (const auto& Case : Cases) {
    const QString Mask = QString::fromLatin1(Case.Mask);
    SCOPED_TRACE(qPrintable(Mask));
    QList<QPair<QString, int32_t>> Found;
    // Presetting a non-null handle checks that KvFileFindFirst writes the handle whether or not it
    // finds anything.
    IKvFileFind* Handle = reinterpret_cast<IKvFileFind*>(this);  // overwritten either way
    int32_t Attributes = 0;
    QString Name;
    bool More = KvFileFindFirst(At(Mask), Handle, Attributes, Name);
    // FindFirst returns true exactly when it hands back a handle.
    EXPECT_EQ(Handle != nullptr, More);
    while (More) {
      Found.append({Name, Attributes});
      More = KvFileFindNext(Handle, Attributes, Name);
    }
    EXPECT_FALSE(KvFileFindNext(Handle, Attributes, Name));  // stays at the end
    KvFileFindClose(Handle);
    // Closing sets the handle to null, and closing a null handle from a failed search is accepted.
    EXPECT_EQ(Handle, nullptr);
    EXPECT_EQ(Found, Case.Expected);
  }
}

TEST_F(TFileIOTest, ProgramVersionComesFromTheStampOfOurExecutables) {
  const struct {
    const char* Program;
    const char* Name;
    uint32_t Version;
  } Programs[] = {
      {"harvex", "Harvex 4", HARVEX_VERSION_PACKED},
      {"ZRCManager", "ZRC Manager", MakeVersion(1, 0, 1, 0)},
  };
  for (const auto& P : Programs) {
    QString Name;
    uint32_t Version = 0;
    // Error is preset to a non-null value to check that success clears it.
    IKvError* Error = reinterpret_cast<IKvError*>(this);
    // TestBinPath locates the built executables, whose stamps must give exactly these names and
    // packed versions.
    EXPECT_TRUE(GetProgNameAndVersion(TestBinPath(QString::fromLatin1(P.Program)), Name, Version, Error)) << P.Program;
    EXPECT_EQ(Error, nullptr) << qPrintable(KvErrorToStr(Error));
    EXPECT_EQ(Name, QString::fromLatin1(P.Name));
    EXPECT_EQ(Version, P.Version) << P.Program;
  }
}

TEST_F(TFileIOTest, ProgramVersionOfAnyOtherFileIsAnError) {
  const QByteArray Program = ReadFileBytes(TestBinPath(QStringLiteral("ZRCManager")));
  // The program must be larger than 8192 bytes so that keeping only its first half cuts into it.
  ASSERT_GT(Program.size(), 8192);
  QByteArray Elf32 = Program.left(64);
  // Byte 4 of an ELF header is the class; 1 marks a 32-bit file, while the rest of the header is
  // left as it was.
  Elf32[4] = 1;
  const struct {
    const char* File;
    QByteArray Contents;  // empty: leave the file out
    const char* Problem;
  } Cases[] = {
      {"missing", {}, "Cannot open"},
      {"text.exe", "just some text, long enough to fill a header of sixty-four bytes, more or less",
       "is not a program file"},
      {"short", Program.left(10), "is not a program file"},
      {"elf32", Elf32, "is not a 64-bit little-endian program file"},
      {"truncated", Program.left(Program.size() / 2), "is damaged"},
  };
  for (const auto& Case : Cases) {
    const QString File = At(QString::fromLatin1(Case.File));
    // An empty Contents leaves the file out, so "missing" tests the open failure.
    if (!Case.Contents.isEmpty()) WriteFile(File, Case.Contents);
    QString Name = QStringLiteral("kept");
    uint32_t Version = 7;
    IKvError* Error = nullptr;
    EXPECT_FALSE(GetProgNameAndVersion(File, Name, Version, Error)) << Case.File;
    const QString Text = KvErrorToStr(Error);
    EXPECT_TRUE(Text.contains(QString::fromLatin1(Case.Problem)) && Text.contains(File)) << qPrintable(Text);
    // On failure, Name and Version keep their earlier values.
    EXPECT_EQ(Name, QStringLiteral("kept"));
    EXPECT_EQ(Version, 7u);
  }
  // A named pipe would block the open until someone writes to it; a folder is no program either.
  for (const QString& Path : {At(QStringLiteral("pipe")), At(QString())}) {
    if (Path.endsWith(QStringLiteral("pipe"))) {
      ASSERT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0);
    }
    QString Name;
    uint32_t Version = 0;
    IKvError* Error = nullptr;
    EXPECT_FALSE(GetProgNameAndVersion(Path, Name, Version, Error)) << qPrintable(Path);
    EXPECT_TRUE(KvErrorToStr(Error).contains(QStringLiteral("not a regular file"))) << qPrintable(KvErrorToStr(Error));
  }
  // A program of ours built without a stamp: this test program.
  QString Name;
  uint32_t Version = 0;
  IKvError* Error = nullptr;
  // The running test executable is a program file without a stamp, so it must give the no-version
  // error.
  EXPECT_FALSE(GetProgNameAndVersion(QCoreApplication::applicationFilePath(), Name, Version, Error));
  EXPECT_TRUE(KvErrorToStr(Error).endsWith(QStringLiteral("carries no version information")))
      << qPrintable(KvErrorToStr(Error));
}
