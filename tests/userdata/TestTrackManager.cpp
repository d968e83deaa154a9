/*
 * Tests the track manager dialog against real track files written into the environment's tracks
 * folder. The fixture builds a navigation environment for each test and writes tracks with chosen
 * point counts and time spans. It then opens the form over that folder and finds rows by file
 * path. Modal steps (the colour dialog, the confirmation, Execute) are driven from zero-delay
 * timers that fire once the modal loop runs. Results are checked in the row texts and in the files
 * themselves, reread through the track library, and the last test records a track from NMEA
 * sentences sent through a pseudo-terminal while ticking the environment by hand.
 */
#include <userdata/FrmTrackManager.h>

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/nav/KvNavLoop.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <core/FrmMsg.h>

#include "support/MessageAnswer.h"
#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QColorDialog>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr TDateTime Day = 46000;  // 2025-12-09
constexpr double Second = 1.0 / 86400;

class TrackManager : public TKvLibTest {
 protected:
  // The environment is built over the test's user data folder. The tracks folder is created up
  // front because Write saves straight into it.
  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->Initialize();
    QDir().mkpath(FEnv->TracksFolder);
  }
  // Shutdown runs before the environment is released, and only if SetUp got as far as creating it.
  void TearDown() override {
    if (FEnv) FEnv->Shutdown();
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  // A track going north: Points points from Day, the last one Span seconds after the first.
  QString Write(const QString& File, const QString& Name, bool Times, int Points, double Span) {
    TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
    SetNavTrackName(T.get(), Name);
    T->SetHasTimes(Times);
    IKvError* E = nullptr;
    for (int I = 0; I < Points; ++I) {
      // Points are spread evenly from 0 to 1. With 3 points the fractions are 0, 0.5 and 1, so
      // latitude runs 0.5, 0.5005, 0.501 and times run Day, Day + Span/2, Day + Span. A single
      // point gets fraction 0 without dividing by zero.
      const double Fraction = Points > 1 ? double(I) / (Points - 1) : 0;
      // Untimed tracks store time 0 for every point. Second turns Span seconds into the day units
      // of TDateTime.
      T->AddPoint(Times ? Day + Fraction * Span * Second : 0, TGeoPoint{0.5 + Fraction * 0.001, 0.1}, E);
      EXPECT_EQ(E, nullptr) << Why(E);
    }
    const QString Path = FEnv->TracksFolder + File;
    SaveNavTrackToFile(T.get(), Path, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return Path;
  }
  // Linear search by file path. A missing row is reported as a test failure and nullptr is
  // returned.
  static QTreeWidgetItem* Row(const TFormTrackManager& Form, const QString& Path) {
    for (int I = 0; I < Form.List()->topLevelItemCount(); ++I)
      if (TFormTrackManager::FileOf(Form.List()->topLevelItem(I)) == Path) return Form.List()->topLevelItem(I);
    ADD_FAILURE() << "no row for " << Path.toStdString();
    return nullptr;
  }
  static QStringList Texts(const QTreeWidgetItem* Row) {
    QStringList L;
    // Collects texts from ColumnStart through ColumnSpeed inclusive, so indexes into the list
    // count from the start column.
    for (int C = TFormTrackManager::ColumnStart; C <= TFormTrackManager::ColumnSpeed; ++C) L << Row->text(C);
    return L;
  }
  // What the engine reads of a track file: its colour, and why it does not read (empty if it does).
  static std::pair<uint32_t, QString> FileInfo(const QString& Path) {
    QString Name;
    bool Times = false;
    uint32_t Color = 0;
    int32_t Points = 0;
    double Length = 0, MaxSpeed = 0;
    TDateTime Start = 0, End = 0;
    IKvError* E = nullptr;
    // Only the colour and the error are kept; the other outputs are there because the call takes
    // them.
    GetNavTrackInfoFromFile(Path, Name, Times, Color, Points, Length, Start, End, MaxSpeed, E);
    return {Color, E ? KvErrorToStr(E) : QString()};
  }
  static uint32_t FileColor(const QString& Path) { return FileInfo(Path).first; }
  std::unique_ptr<THarvex4NavEnv> FEnv;
};

TEST(TrackManagerDuration, WholeSecondsAreRoundedNotCut) {
  // Rounded to the nearest second: 3599.99999 s gives 3600, 59.4 s gives 59, and equal times give
  // 0.
  EXPECT_EQ(TFormTrackManager::DurationSeconds(Day, Day + 3599.99999 * Second), 3600);
  EXPECT_EQ(TFormTrackManager::DurationSeconds(Day, Day + 59.4 * Second), 59);
  EXPECT_EQ(TFormTrackManager::DurationSeconds(Day, Day), 0);
}

TEST_F(TrackManager, SummaryOfEmptyTimelessAndAlmostHourLongTracks) {
  // Four files get four rows: a track with no points, an unnamed one with three untimed points,
  // one with two points almost an hour apart, and a file that is not a track.
  const QString Empty = Write("empty.trk", "Empty", true, 0, 0);
  const QString Timeless = Write("timeless.trk", "", false, 3, 0);
  const QString Hour = Write("hour.trk", "Hour", true, 2, 3599.99999);
  WriteFileBytes(FEnv->TracksFolder + "broken.trk", "not a track");
  TFormTrackManager Form(FEnv.get());
  ASSERT_EQ(Form.List()->topLevelItemCount(), 4);
  EXPECT_EQ(Row(Form, Empty)->text(TFormTrackManager::ColumnStart), "Empty track");
  const QStringList T = Texts(Row(Form, Timeless));
  // Without times, start and duration show dashes, while the third column still has a value.
  EXPECT_EQ(T.mid(0, 2), (QStringList{"---", "---"}));
  EXPECT_FALSE(T[2].isEmpty() || T[2] == "---");
  // Without times there is no speed to tell: "---", not a speed of 0.
  EXPECT_EQ(T[3], "---");
  // A track without a name shows its file name.
  EXPECT_EQ(Row(Form, Timeless)->text(TFormTrackManager::ColumnName), "timeless.trk");
  // 3599.99999 s is an hour, not 59m 59s (zero minutes are left out, their blank kept).
  EXPECT_EQ(Texts(Row(Form, Hour)).mid(0, 2), (QStringList{"2025-12-09 00:00:00", "1h  00s"}));
  // The unreadable file: its error, no check box, last whatever the direction.
  QTreeWidgetItem* Broken = Row(Form, FEnv->TracksFolder + "broken.trk");
  EXPECT_FALSE(Broken->text(TFormTrackManager::ColumnStart).isEmpty());
  EXPECT_FALSE(Broken->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(Form.List()->topLevelItem(3), Broken);
  // Emitting sectionClicked directly runs the header's sort handler without a mouse event.
  Form.List()->header()->sectionClicked(TFormTrackManager::ColumnStart);
  EXPECT_EQ(Form.List()->topLevelItem(3), Broken);
  // Nothing is mailed or found with the unreadable row among the selection.
  Broken->setSelected(true);
  EXPECT_FALSE(Form.ButtonEMail()->isEnabled());
  EXPECT_FALSE(Form.ButtonFind()->isEnabled());
  EXPECT_TRUE(Form.ButtonDelete()->isEnabled());
}

// A folder large enough to be read on several threads: every row still shows its own file's
// summary, and an unreadable file its own reason.
TEST_F(TrackManager, EachRowOfALargeFolderShowsItsOwnFile) {
  QStringList Broken;
  for (int I = 0; I < 60; ++I) {
    if (I % 9 == 4) {
      Broken << FEnv->TracksFolder + QStringLiteral("broken%1.trk").arg(I);
      WriteFileBytes(Broken.back(), I % 2 ? QByteArray("not a track") : QByteArray());
    } else {
      Write(QStringLiteral("t%1.trk").arg(I), QStringLiteral("Track %1").arg(I), true, 2 + I, (I + 1) * 60);
    }
  }
  TFormTrackManager Form(FEnv.get());
  ASSERT_EQ(Form.List()->topLevelItemCount(), 60);
  for (int I = 0; I < 60; ++I) {
    if (I % 9 == 4) continue;
    const QTreeWidgetItem* R = Row(Form, FEnv->TracksFolder + QStringLiteral("t%1.trk").arg(I));
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->text(TFormTrackManager::ColumnName), QStringLiteral("Track %1").arg(I));
    // The expected text comes from the same formatter with that track's own span, e.g. 60 s for I
    // = 0. A row showing a neighbour's summary would fail.
    EXPECT_EQ(R->text(TFormTrackManager::ColumnDuration), FormatDuration(15, "d", "h", (I + 1) * 60, "m", "s", false));
  }
  for (const QString& File : Broken) {
    // The expected reason is read from the file itself, so each broken row must show the text the
    // engine gives for that exact file.
    const QString Error = FileInfo(File).second;
    ASSERT_FALSE(Error.isEmpty());
    const QTreeWidgetItem* R = Row(Form, File);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->text(TFormTrackManager::ColumnStart), Error);
    EXPECT_FALSE(R->flags() & Qt::ItemIsUserCheckable);
  }
}

TEST_F(TrackManager, RecolourAndRenameAreSavedAndAFailedSaveLeavesTheRow) {
  const QString A = Write("a.trk", "A", true, 2, 60);
  TFormTrackManager Form(FEnv.get());
  QTreeWidgetItem* R = Row(Form, A);
  ASSERT_TRUE(R);
  // Recolour writes the colour both into the file and into the row, and 0x123456 is read back from
  // each.
  ASSERT_TRUE(Form.Recolour(R, QColor(0x12, 0x34, 0x56)));
  EXPECT_EQ(FileColor(A), 0x123456u);
  EXPECT_EQ(TFormTrackManager::ColorOf(R), 0x123456u);
  // Editing the name cell saves the new name into the file, as reloading it shows.
  R->setText(TFormTrackManager::ColumnName, "Renamed");
  TKvPtr<INavTrack> Loaded;
  IKvError* E = nullptr;
  Loaded = CreateNavTrackFromFile(A, E);
  ASSERT_TRUE(Loaded) << Why(E);
  EXPECT_EQ(GetNavTrackName(Loaded.get()), "Renamed");
  // The file went away under the dialog: the error is told and the row keeps its colour.
  QFile::remove(A);
  // TMessageAnswer counts the message boxes shown while it lives.
  TMessageAnswer Answer;
  EXPECT_FALSE(Form.Recolour(R, QColor(0xAB, 0xCD, 0xEF)));
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_EQ(TFormTrackManager::ColorOf(R), 0x123456u);
}

// In night view the swatch shows the night colour; the dialog still edits the track's own.
TEST_F(TrackManager, ColourDialogOKAtNightWithNothingChangedLeavesTheFile) {
  const QString A = Write("a.trk", "A", true, 2, 60);
  {
    // The green is set by a separate form that is destroyed before the file bytes are taken, so
    // Before already holds the saved colour.
    TFormTrackManager Setup(FEnv.get());
    ASSERT_TRUE(Setup.Recolour(Row(Setup, A), QColor(0x00, 0xC0, 0x00)));
  }
  const QByteArray Before = ReadFileBytes(A);
  // Night view is on before the form opens, so the swatch is drawn in night colours.
  NightScreenAttach(GetNightScreen());
  NightScreen()->SetActive(true);
  TFormTrackManager Form(FEnv.get());
  Form.show();
  QTreeWidgetItem* R = Row(Form, A);
  ASSERT_TRUE(R);
  QColor Offered;
  // The zero-delay timer fires inside the colour dialog's modal loop. It records the colour
  // offered and accepts without changing it.
  QTimer::singleShot(0, &Form, [&Offered] {
    auto* Dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Dialog);
    Offered = Dialog->currentColor();
    Dialog->accept();
  });
  const QRect Cell = Form.List()->visualRect(Form.List()->indexFromItem(R, TFormTrackManager::ColumnName));
  // Clicking 8 pixels into the name cell opens the modal colour dialog. The click returns only
  // after the timer has accepted it.
  QTest::mouseClick(Form.List()->viewport(), Qt::LeftButton, {}, QPoint(Cell.left() + 8, Cell.center().y()));
  NightScreen()->SetActive(false);
  NightScreenFinalize();
  EXPECT_EQ(Offered.rgb(), QColor(0x00, 0xC0, 0x00).rgb());
  EXPECT_EQ(FileColor(A) & 0xFFFFFF, 0x00C000u);
  // Identical bytes show that accepting an unchanged colour does not rewrite the file.
  EXPECT_EQ(ReadFileBytes(A), Before);
  EXPECT_EQ(TFormTrackManager::ColorOf(R), 0x00C000u);
}

TEST_F(TrackManager, SortIsKeptAndAStoredColumnOutOfRangeFallsBackToStartTime) {
  Write("old.trk", "Old", true, 2, 60);
  TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
  IKvError* E = nullptr;
  // This point is five days after Day, so new.trk starts later than old.trk.
  T->AddPoint(Day + 5, TGeoPoint{0.5, 0.1}, E);
  SaveNavTrackToFile(T.get(), FEnv->TracksFolder + "new.trk", E);
  {
    TFormTrackManager Form(FEnv.get());
    // Newest first.
    EXPECT_EQ(TFormTrackManager::FileOf(Form.List()->topLevelItem(0)), FEnv->TracksFolder + "new.trk");
    // The first form lists newest first, and clicking the start header reverses that. The second
    // form opens in the reversed order, so the choice is kept across forms.
    Form.List()->header()->sectionClicked(TFormTrackManager::ColumnStart);
    EXPECT_EQ(TFormTrackManager::FileOf(Form.List()->topLevelItem(0)), FEnv->TracksFolder + "old.trk");
    Form.reject();
  }
  {
    TFormTrackManager Form(FEnv.get());
    EXPECT_EQ(TFormTrackManager::FileOf(Form.List()->topLevelItem(0)), FEnv->TracksFolder + "old.trk");
  }
  // Column 7 and direction 5 are stored in the registry. The form then sorts by start time with
  // newest first, as with no stored sort.
  AppRegWriteInteger(GetAppReg(), 1, "Tracks", "SortColumn", 7, E);
  AppRegWriteInteger(GetAppReg(), 1, "Tracks", "SortDirection", 5, E);
  TFormTrackManager Form(FEnv.get());
  EXPECT_EQ(Form.List()->sortColumn(), TFormTrackManager::ColumnStart);
  EXPECT_EQ(TFormTrackManager::FileOf(Form.List()->topLevelItem(0)), FEnv->TracksFolder + "new.trk");
}

TEST_F(TrackManager, MailHandsTheSelectedFilesToTheMailProgram) {
  const QString A = Write("a.trk", "A", true, 2, 60);
  // A stub xdg-email placed first on PATH writes each argument it receives, one per line, to
  // mail-args.
  const QString Bin = FHome + "/bin";
  QDir().mkpath(Bin);
  const QString Stub = Bin + "/xdg-email";
  WriteFileBytes(Stub, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + FHome + "/mail-args'\n").toUtf8());
  QFile::setPermissions(Stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray OldPath = qgetenv("PATH");
  qputenv("PATH", Bin.toUtf8() + ":" + OldPath);
  TFormTrackManager Form(FEnv.get());
  Row(Form, A)->setSelected(true);
  ASSERT_TRUE(Form.ButtonEMail()->isEnabled());
  Form.ButtonEMail()->click();
  // PATH is restored right after the click, before any check can end the test.
  qputenv("PATH", OldPath);
  const QStringList Args = QString::fromUtf8(ReadFileBytes(FHome + "/mail-args")).split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(Args.contains("Travelled track(s) - Harvex 4")) << Args.join('|').toStdString();
  // The file path must be the argument directly after --attach.
  EXPECT_EQ(Args.indexOf(A), Args.indexOf("--attach") + 1);
}

TEST_F(TrackManager, ExecuteShowsTheCheckedTracksAndFindAddsTheChosenOne) {
  const QString A = Write("a.trk", "A", true, 2, 60);
  const QString B = Write("b.trk", "B", true, 2, 60);
  // Execute runs the form modally, so the timer acts from inside it: it checks A, selects B and
  // clicks Find.
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<TFormTrackManager*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    Row(*Form, A)->setCheckState(TFormTrackManager::ColumnVisible, Qt::Checked);
    Row(*Form, B)->setSelected(true);
    Form->ButtonFind()->click();
  });
  INavTrack* Track = nullptr;
  // Track comes back as B, the found track. The visible list holds two tracks with A first.
  TFormTrackManager::Execute(FEnv.get(), Track);
  ASSERT_TRUE(Track);
  EXPECT_EQ(GetNavTrackFileName(Track), B);
  ASSERT_EQ(FEnv->VisibleTracks->GetCount(), 2);
  EXPECT_EQ(GetNavTrackFileName(FEnv->VisibleTracks->GetItem(0)->GetTrack()), A);
  // Unchecking everything leaves nothing shown.
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<TFormTrackManager*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Form);
    for (const QString& F : {A, B}) Row(*Form, F)->setCheckState(TFormTrackManager::ColumnVisible, Qt::Unchecked);
    Form->ButtonClose()->click();
  });
  // In the second run both tracks are unchecked and the form is closed, so Track is reset to
  // nullptr and nothing is visible.
  TFormTrackManager::Execute(FEnv.get(), Track);
  EXPECT_EQ(Track, nullptr);
  EXPECT_EQ(FEnv->VisibleTracks->GetCount(), 0);
}

TEST_F(TrackManager, DeleteAsksWithTheNamesAndRemovesFilesAndRows) {
  const QString A = Write("a.trk", "Morning", true, 2, 60);
  const QString B = Write("b.trk", "Evening", true, 2, 60);
  TFormTrackManager Form(FEnv.get());
  Row(Form, A)->setSelected(true);
  QStringList Asked;
  // The confirmation lists the selected tracks' names, not their file names. Yes is pressed from
  // inside its modal loop.
  QTimer::singleShot(0, [&] {
    auto* Confirm = qobject_cast<TFormMsg*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Confirm);
    for (int I = 0; I < Confirm->List().Count(); ++I) Asked << Confirm->List().Items(I)->Text;
    Confirm->ButtonYes()->click();
  });
  Form.ButtonDelete()->click();
  EXPECT_EQ(Asked, QStringList{"Morning"});
  EXPECT_FALSE(QFile::exists(A));
  EXPECT_TRUE(QFile::exists(B));
  ASSERT_EQ(Form.List()->topLevelItemCount(), 1);
  EXPECT_EQ(TFormTrackManager::FileOf(Form.List()->topLevelItem(0)), B);
  // With the selected row removed nothing is selected, so Delete is disabled again.
  EXPECT_FALSE(Form.ButtonDelete()->isEnabled());
}

// Counts each reading the device manager passes on. The recording test waits until three more
// arrive for each second it sends.
class TReadingCounter final : public INavMsgDataListener {
 public:
  void NavMsgDataReceived(const TNavMsgReading&) override { ++Count; }
  size_t Count = 0;
};

// Converts TDateTime days to UTC. Subtracting 25569 days and scaling by 86400 * 1000 gives
// milliseconds since the Unix epoch, rounded to the nearest one.
QDateTime AsQDateTime(TDateTime Time) {
  return QDateTime::fromMSecsSinceEpoch(std::llround((Time - 25569.0) * 86400 * 1000), Qt::UTC);
}

// A receiver on its port sails north at 6 knots, its first fix coming while the program's clock is
// still the computer's: a minute ahead of the receiver's, or years ahead of a log of 2019 replayed
// through the port. The track recorded keeps the receiver's time from its first point on: it is
// named after the first fix's time, and the track manager tells the time the passage took and the
// boat's speed (not a track frozen at the computer's time and sailed in a fraction of it).
TEST_F(TrackManager, ARecordingBegunWhileTheComputersClockRanAheadTellsTheBoatsTimeAndSpeed) {
  struct Case {
    const char* Name;
    TDateTime Receiver0;  // the receiver's time of its first fix, a whole second
  };
  // The first case floors the current UTC time to whole seconds and steps back 60 s. The second
  // case is a fixed time.
  const Case Cases[] = {
      {"the computer a minute ahead", (std::floor(KvNowUTC() * 86400) - 60) / 86400},
      {"a log of 2019 replayed", 43567.0 + (39 * 60 + 56) / 86400.0},  // 2019-04-12 00:39:56
  };
  FEnv->SpeedUnit = UnitKnot;
  // The test is the loop's clock.
  FEnv->NavLoop->SetActive(false);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case opens a fresh pseudo-terminal. Its slave side is allowed, found as a port after a
    // refresh, and set as the boat's GPS port.
    TPseudoTerminal Pty;
    ASSERT_FALSE(Pty.Slave().empty());
    AllowPseudoTerminals({Pty.Slave()});
    FEnv->DeviceManager->RefreshPorts(1);
    INavMsgDevice* Port = FindPort(*FEnv->DeviceManager, Pty.Slave());
    ASSERT_NE(Port, nullptr);
    IKvError* E = nullptr;
    FEnv->Boat->GetGPS()->SetPort(Port, E);
    ASSERT_EQ(E, nullptr) << Why(E);
    TReadingCounter Readings;
    FEnv->DeviceManager->AddDataListener(&Readings);
    FEnv->EnableTrackRecording();
    ASSERT_TRUE(FEnv->OpenCommunication(false));
    double Clock = 0;
    uint32_t Count = 0;
    // As the loop ticks: with the program's clock, the computer's until the receiver tells its time.
    const auto Tick = [&] {
      // Clock advances by one for each call. The tick carries whatever time the GPS clock holds at
      // that moment, and Count numbers the ticks.
      Clock += 1;
      const TNavTick T{Clock, NavMsgGetGPSClock()->GetTime(), ++Count};
      FEnv->SlowTick(T);
      FEnv->ChangesTick(T);
    };
    // This first tick comes before any sentence is sent, so the GPS clock still holds the
    // computer's time.
    Tick();
    constexpr int Seconds = 90;
    for (int N = 0; N < Seconds; ++N) {
      char Lat[32];
      // At 6 knots latitude grows by 6 minutes an hour, i.e. N * 6 / 3600 minutes after N seconds.
      // N = 60 gives 52 degrees 00.10000 minutes.
      std::snprintf(Lat, sizeof Lat, "52%08.5f,N,00400.00000,E", N * 6.0 / 3600);
      const QDateTime At = AsQDateTime(C.Receiver0 + N / 86400.0);
      const std::string Time = At.toString(QStringLiteral("HHmmss.00")).toStdString();
      const std::string Date = At.toString(QStringLiteral("ddMMyy")).toStdString();
      // Each second sends an RMC, a VTG and a GGA sentence for the same fix and time.
      const std::string Bytes = NMEAMakeSentence("GPRMC," + Time + ",A," + Lat + ",6.0,0.0," + Date + ",,,A") +
                                NMEAMakeSentence("GPVTG,0.0,T,,M,6.0,N,11.1,K,A") +
                                NMEAMakeSentence("GPGGA," + Time + "," + Lat + ",1,08,0.9,2.0,M,47.0,M,,");
      const size_t Before = Readings.Count;
      ASSERT_EQ(::write(Pty.Master(), Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
      // Waits up to 60 s for all three sentences to arrive as readings before ticking, so each
      // tick sees that second's fix.
      ASSERT_TRUE(QTest::qWaitFor([&] { return Readings.Count >= Before + 3; }, 60000));
      Tick();
    }
    ASSERT_NE(FEnv->GetTrack(), nullptr);
    const QString File = KvStrToString(FEnv->GetTrack()->GetFileName());
    FEnv->DeviceManager->RemoveDataListener(&Readings);
    ASSERT_TRUE(FEnv->CloseCommunication(QString(), false));
    ASSERT_TRUE(QFile::exists(File));
    // The file is named after the receiver's first fix time, not the computer's.
    EXPECT_EQ(QFileInfo(File).fileName().toStdString(),
              AsQDateTime(C.Receiver0).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toStdString() + ".trk");

    TFormTrackManager Form(FEnv.get());
    const QTreeWidgetItem* Recorded = Row(Form, File);
    ASSERT_TRUE(Recorded);
    // A point every 10 m, every fourth second at 6 knots: the last at 88 s.
    EXPECT_EQ(Recorded->text(TFormTrackManager::ColumnStart).toStdString(),
              AsQDateTime(C.Receiver0 + FEnv->GetUTCOffset() / 1440.0)
                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                  .toStdString());
    // The start column shows the first fix shifted by the UTC offset, converted from minutes to
    // days by dividing by 1440. Speed reads in knots because SpeedUnit was set to UnitKnot.
    EXPECT_EQ(Recorded->text(TFormTrackManager::ColumnDuration).toStdString(), "1m 28s");
    EXPECT_EQ(Recorded->text(TFormTrackManager::ColumnSpeed).toStdString(), "6.0 kn");
  }
}

TEST_F(TrackManager, Pictures) {
  // Three tracks for the pictures: a named timed one, an unnamed untimed one and an empty one.
  Write("a.trk", "Morning sail", true, 20, 7200);
  Write("b.trk", "", false, 5, 0);
  Write("c.trk", "Empty", true, 0, 0);
  SaveWindowPictures(QStringLiteral("TrackManager"), 3, [&] { return std::make_unique<TFormTrackManager>(FEnv.get()); });
}

}  // namespace
