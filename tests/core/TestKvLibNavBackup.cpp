/*
 * Runs a logbook and a track through a backup file. It builds a logbook with one picture entry and
 * a two-point track, writes both into a backup, opens it to list its contents, and extracts the
 * logbook into a new folder. All files live in the fixture's temporary directory, which goes away
 * with the fixture. A second test opens a file that is not a backup and expects the error to name
 * it.
 */
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <numbers>

namespace {

// Track points take radians, so degrees are multiplied by this factor.
constexpr double Deg = std::numbers::pi / 180;

class TKvLibNavBackupTest : public TKvLibTest {
 protected:
  QTemporaryDir FDir;
};

// A backup written and read through the program's wrappers: names come back as program strings,
// and a restored logbook picture gets a real thumbnail from the program's picture routine.
TEST_F(TKvLibNavBackupTest, LogbookAndTrackRoundTripWithThumbnail) {
  IKvError* E = nullptr;
  TKvPtr<INavLogbook> Book = CreateNavLogbook(FDir.filePath("Logbooks"), 0, E, 46000.5);
  ASSERT_TRUE(Book) << KvErrorToStr(E).toStdString();
  SetNavLogbookName(Book.get(), QStringLiteral("Zomer – Ærø"));
  QImage Picture(1200, 900, QImage::Format_ARGB32);
  Picture.fill(QColor(30, 120, 200));
  const QString PictureFile = FDir.filePath("Sunset.png");
  ASSERT_TRUE(Picture.save(PictureFile));
  INavLogbookEntry* Entry = AddLogbookEntry(Book.get(), "Photo", "", NavLogbookKindManual, nullptr, false, false);
  // Attaching the picture copies it into the logbook. The extract step later checks both the copy
  // and its thumbnail.
  AddLogbookEntryFile(Entry, PictureFile, "Sunset", E);
  Book->Save(E);
  RaiseKvError(E);

  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  SetNavTrackName(Track.get(), QStringLiteral("Île d'Yeu"));
  Track->AddPoint(46000, {46.7 * Deg, -2.3 * Deg}, E);
  Track->AddPoint(46000.01, {46.71 * Deg, -2.31 * Deg}, E);
  const QString TrackFile = FDir.filePath("Yeu.trk");
  SaveNavTrackToFile(Track.get(), TrackFile, E);
  RaiseKvError(E);

  const QString File = FDir.filePath("Backup (05-Mar-2009).hvbu");
  // Track files and logbook files go in separate list arguments, and the flags choose which
  // sections are written.
  BackupWrite(File, NavBackupLogbooks | NavBackupTracks, 0, QString(), nullptr, nullptr, nullptr, nullptr,
              {TrackFile}, {}, {GetNavLogbookFileName(Book.get())}, {}, nullptr, nullptr, nullptr, E);
  RaiseKvError(E);

  TKvPtr<INavBackup> Backup = BackupOpen(File, NavBackupModeContents, E);
  ASSERT_TRUE(Backup) << KvErrorToStr(E).toStdString();
  // The contents read back must equal the flags given to BackupWrite.
  EXPECT_EQ(Backup->GetContents(), NavBackupLogbooks | NavBackupTracks);
  ASSERT_EQ(Backup->GetTrackCount(), 1);
  EXPECT_EQ(BackupItemGetName(Backup->GetTrack(0)), QStringLiteral("Île d'Yeu"));
  ASSERT_EQ(Backup->GetLogbookCount(), 1);
  EXPECT_EQ(BackupItemGetName(Backup->GetLogbook(0)), QStringLiteral("Zomer – Ærø"));

  const QString Target = FDir.filePath("restored");
  // ExtractTo writes into an existing folder, so the folder is made first.
  ASSERT_TRUE(QDir().mkpath(Target));
  ASSERT_TRUE(Backup->GetLogbook(0)->ExtractTo(TKvStrArg(Target), nullptr, E)) << KvErrorToStr(E).toStdString();
  EXPECT_EQ(ReadFileBytes(Target + "/Sunset.png"), ReadFileBytes(PictureFile));
  // The 1200 by 900 picture is 4:3 and keeps its shape, so a width of NavLogbookThumbSize goes
  // with a height of 300.
  EXPECT_EQ(QImage(Target + "/Sunset Thumb.jpg").size(), QSize(NavLogbookThumbSize, 300));
  TKvPtr<INavLogbook> Restored = LoadNavLogbookFromFile(Target + "/Logbook.hvlb", 0, E);
  ASSERT_TRUE(Restored) << KvErrorToStr(E).toStdString();
  EXPECT_EQ(GetNavLogbookName(Restored.get()), QStringLiteral("Zomer – Ærø"));
}

// The file has a backup's extension but not its content.
TEST_F(TKvLibNavBackupTest, OpeningSomethingElseNamesTheFile) {
  const QString File = FDir.filePath("notes.hvbu");
  ASSERT_TRUE(WriteFileBytes(File, "not a backup"));
  IKvError* E = nullptr;
  EXPECT_FALSE(BackupOpen(File, NavBackupModeImport, E));
  EXPECT_EQ(ErrorToCode(E), NavBackupErrorInvalid);
  // The error text must contain the file's name, not just the code.
  EXPECT_TRUE(KvErrorToStr(E).contains("notes.hvbu")) << KvErrorToStr(E).toStdString();
}

}  // namespace
