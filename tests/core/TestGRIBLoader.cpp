#include <core/GRIBLoader.h>

#include <core/Harvex4Registry.h>
#include <core/KvLibNavigation.h>
#include <kvlib/grib/KvGRIB.h>

#include "support/DamagedGRIB.h"
#include "support/EventWait.h"
#include "support/FailingShares.h"
#include "support/GRIBDecoderLimits.h"
#include "support/HangingFiles.h"
#include "support/UnansweredReads.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

class GRIBStartLoadTest : public TKvLibTest {};

// What the start's message says above the files kept in the list though not read, above those
// missing, and above those taken off it.
constexpr const char* KeptHeading =
    "These GRIB files of the list could not be read at this start; they stay in the GRIB manager's list";
constexpr const char* MissingHeading = "These GRIB files of the list are missing; they stay in the GRIB manager's list";
constexpr const char* LeftOutHeading = "These GRIB files of the list could not be loaded and were taken off it";

// The stored list goes into the manager in its stored order whatever order its files finish in (a
// large file first, small ones after it), each with its stored settings; until then the files not
// in the manager are those it keeps as stored.
TEST_F(GRIBStartLoadTest, StoredListGoesInInItsOrderWithItsSettings) {
  const char* Names[] = {"large.grb", "ecmwf.grb2", "ecmwf.grb"};
  std::vector<TGRIBFileSetting> Stored;
  for (size_t I = 0; I < std::size(Names); ++I) {
    TGRIBFileSetting F;
    F.FileName = FHome + QStringLiteral("/%1-%2").arg(I).arg(QLatin1String(Names[I]));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Names[I]), F.FileName));
    F.Source = static_cast<int32_t>(I) + 1;
    F.SourceValues = QStringLiteral("values %1").arg(I);
    F.TimeOffset = 600 * static_cast<int32_t>(I);
    F.Parameters = {{GRIBKindPressure, I != 1, 0xFF112233, 1.0f}};
    Stored.push_back(F);
  }
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  TGRIBStartLoad Load(Manager.get(), ProgramGRIBOptions, Stored);
  QSignalSpy Finished(&Load, &TGRIBStartLoad::Finished);
  EXPECT_EQ(Load.NotLoaded(), Stored);
  QTRY_VERIFY_WITH_TIMEOUT(Load.IsFinished(), 30000);
  EXPECT_EQ(Finished.count(), 1);
  EXPECT_TRUE(Load.Problems().isEmpty()) << Load.Problems().toStdString();
  EXPECT_TRUE(Load.Missing().empty());
  EXPECT_TRUE(Load.NotLoaded().empty());
  ASSERT_EQ(Manager->GetCount(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    const IGRIBFile* File = Manager->GetFile(I);
    EXPECT_EQ(File->GetSource(), I + 1);
    EXPECT_EQ(File->GetTimeOffset(), 600 * I);
    const IGRIBParameter* Pressure = File->FindParameter(GRIBKindPressure);
    ASSERT_NE(Pressure, nullptr);
    EXPECT_EQ(Pressure->IsActive(), I != 1);
    EXPECT_EQ(Pressure->GetColor(), 0xFF112233u);
  }
  EXPECT_EQ(GRIBFileSettings(Manager.get())[1].FileName, Stored[1].FileName);
}

// A stored file whose decoding program stands still (a share that does not answer) is told as
// taking too long and keeps its place and settings, as a missing file does; it is not dropped.
TEST_F(GRIBStartLoadTest, AFileThatTakesTooLongKeepsItsPlace) {
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  TGRIBFileSetting F;
  F.FileName = FHome + QStringLiteral("/slow.grb");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/large.grb"), F.FileName));
  F.Source = 2;
  F.TimeOffset = 600;
  TGRIBDecoderStopper Stopper;
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  TGRIBStartLoad Load(Manager.get(), ProgramGRIBOptions, {F});
  QTRY_VERIFY_WITH_TIMEOUT(Load.IsFinished(), 120000);
  Stopper.Release();
  ASSERT_FALSE(Stopper.Stopped().empty()) << "no decoding program was caught at work";
  EXPECT_EQ(Manager->GetCount(), 0);
  EXPECT_TRUE(Load.Problems().startsWith(QLatin1String(KeptHeading))) << Load.Problems().toStdString();
  EXPECT_TRUE(Load.Problems().contains(QLatin1String("took too long"))) << Load.Problems().toStdString();
  EXPECT_FALSE(Load.Problems().contains(QLatin1String("taken off"))) << Load.Problems().toStdString();
  ASSERT_EQ(Load.Missing().size(), 1u);
  EXPECT_EQ(Load.Missing()[0], F);
}

// A stored file on a share whose every look waits (its stat) is given up after the wait limit and
// kept in its place; the file after it loads meanwhile, and the same file named again through a
// link loads once.
TEST_F(GRIBStartLoadTest, AFileWhoseShareDoesNotAnswerIsKeptAndTheOthersLoad) {
  THangingFileSystem Dead;
  if (!Dead.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  std::vector<TGRIBFileSetting> Stored(3);
  Stored[0].FileName = Dead.Path() + QStringLiteral("/forecast.grb");
  Stored[0].Source = 3;
  Stored[1].FileName = FHome + QStringLiteral("/good.grb2");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2"), Stored[1].FileName));
  Stored[2].FileName = FHome + QStringLiteral("/link.grb2");
  ASSERT_TRUE(QFile::link(Stored[1].FileName, Stored[2].FileName));
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(ProgramGRIBOptions));
  TGRIBStartLoad Load(Manager.get(), ProgramGRIBOptions, Stored);
  QTRY_VERIFY_WITH_TIMEOUT(Load.IsFinished(), 60000);
  ASSERT_EQ(Manager->GetCount(), 1);
  EXPECT_EQ(GetGRIBFileName(Manager->GetFile(0)), Stored[1].FileName);
  ASSERT_EQ(Load.Missing().size(), 1u);
  EXPECT_EQ(Load.Missing()[0], Stored[0]);
  const QString& Text = Load.Problems();
  EXPECT_TRUE(Text.startsWith(QLatin1String(KeptHeading))) << Text.toStdString();
  // The time it says is the time it was waited for: two programs, each the whole wait limit.
  const QRegularExpressionMatch Said =
      QRegularExpression(
          QRegularExpression::escape(QStringLiteral("\"%1\" did not answer within ").arg(Stored[0].FileName)) +
          QStringLiteral("(\\d+) seconds"))
          .match(Text);
  ASSERT_TRUE(Said.hasMatch()) << Text.toStdString();
  EXPECT_GE(Said.captured(1).toInt(), 2) << Text.toStdString();
  EXPECT_FALSE(Text.contains(QLatin1String("taken off"))) << Text.toStdString();
  EXPECT_FALSE(Text.contains(Stored[2].FileName)) << Text.toStdString();
}

// Files on shares that stop answering, one at its first look and one in the reads of its decoding:
// the files between them load, the stop ends at once with both kept as stored, and a new load of
// the same list (the next start) loads those files again.
TEST_F(GRIBStartLoadTest, SharesThatStopAnsweringHoldBackNeitherTheOtherFilesNorTheStop) {
  THangingFileSystem Dead;
  TUnansweredReads Unreadable(QStringLiteral("forecast.grb2"), 1 << 20);
  if (!Dead.Mounted() || !Unreadable.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  std::vector<TGRIBFileSetting> Stored(4);
  Stored[0].FileName = Dead.Path() + QStringLiteral("/forecast.grb");
  const char* Good[] = {"ecmwf.grb2", "ecmwf.grb"};
  for (size_t I = 0; I < 2; ++I) {
    Stored[I + 1].FileName = FHome + QStringLiteral("/") + QLatin1String(Good[I]);
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Good[I]), Stored[I + 1].FileName));
  }
  Stored[3].FileName = Unreadable.FilePath();
  Stored[3].TimeOffset = 3600;
  for (int Start = 0; Start < 2; ++Start) {
    SCOPED_TRACE(Start);
    TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(ProgramGRIBOptions));
    auto Load = std::make_unique<TGRIBStartLoad>(Manager.get(), ProgramGRIBOptions, Stored);
    QTRY_COMPARE_WITH_TIMEOUT(Manager->GetCount(), 2, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(Unreadable.Reads() > 0 || Load->IsFinished(), 60000);
    const std::vector<TGRIBFileSetting> Kept = Load->IsFinished() ? Load->Missing() : Load->NotLoaded();
    EXPECT_EQ(Kept, (std::vector<TGRIBFileSetting>{Stored[0], Stored[3]}));
    // Without the stop a close would wait for ever; the bound only tells that failure apart.
    QElapsedTimer Clock;
    Clock.start();
    Load->Stop();
    Load.reset();
    EXPECT_LT(Clock.elapsed(), 10000);
  }
}

// A stored list whose first file lies on a share that answers every look but no read (and reads
// ahead in the background, so that the next open of the file waits behind the first program's
// read-ahead, where no kill ends it): the files after it come in meanwhile, in the list's order,
// and the file is named kept. The next start (a process of its own, with the share still dead and
// a program still waiting in it) loads the list to its end and its process ends.
TEST_F(GRIBStartLoadTest, AStoredFileWhoseReadsNeverAnswerHoldsBackNeitherTheFilesAfterItNorTheNextStartsEnd) {
  // The next start: loads the list it is given, tells its report and its decoding programs, ends.
  if (const QByteArray List = qgetenv("HARVEX_TEST_START_LIST"); !List.isEmpty()) {
    const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
    std::vector<TGRIBFileSetting> Stored;
    for (const QByteArray& Name : List.split('\n')) Stored.emplace_back().FileName = QFile::decodeName(Name);
    TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(ProgramGRIBOptions));
    TGRIBStartLoad Load(Manager.get(), ProgramGRIBOptions, Stored);
    ASSERT_TRUE(WaitUntil([&] { return Load.IsFinished(); }, 60));
    std::printf("loaded %d\n", Manager->GetCount());
    for (const pid_t Pid : StuckGRIBDecoders()) std::printf("program %d\n", static_cast<int>(Pid));
    std::printf("report %s\n", Load.Problems().simplified().toUtf8().constData());
    std::fflush(stdout);
    return;
  }
  auto Unreadable = std::make_unique<TUnansweredReads>(QStringLiteral("forecast.grb2"), 1 << 20, true);
  if (!Unreadable->Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  std::vector<TGRIBFileSetting> Stored(3);
  Stored[0].FileName = Unreadable->FilePath();
  Stored[0].Source = 2;
  const char* Good[] = {"ecmwf.grb2", "ecmwf.grb"};
  for (size_t I = 0; I < 2; ++I) {
    Stored[I + 1].FileName = FHome + QStringLiteral("/") + QLatin1String(Good[I]);
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Good[I]), Stored[I + 1].FileName));
    Stored[I + 1].TimeOffset = 600 * static_cast<int32_t>(I + 1);
  }
  {
    TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(ProgramGRIBOptions));
    TGRIBStartLoad Load(Manager.get(), ProgramGRIBOptions, Stored);
    QTRY_COMPARE_WITH_TIMEOUT(Manager->GetCount(), 2, 60000);
    EXPECT_FALSE(Load.IsFinished()) << "the file whose reads never answer was given up before the others came in";
    QTRY_VERIFY_WITH_TIMEOUT(Load.IsFinished(), 60000);
    ASSERT_EQ(Manager->GetCount(), 2);
    for (int32_t I = 0; I < 2; ++I) {
      EXPECT_EQ(GetGRIBFileName(Manager->GetFile(I)), Stored[static_cast<size_t>(I) + 1].FileName);
      EXPECT_EQ(Manager->GetFile(I)->GetTimeOffset(), Stored[static_cast<size_t>(I) + 1].TimeOffset);
    }
    EXPECT_EQ(Load.Missing(), (std::vector<TGRIBFileSetting>{Stored[0]}));
    EXPECT_TRUE(Load.Problems().startsWith(QLatin1String(KeptHeading))) << Load.Problems().toStdString();
    EXPECT_TRUE(Load.Problems().contains(Stored[0].FileName)) << Load.Problems().toStdString();
    EXPECT_FALSE(Load.Problems().contains(QLatin1String("taken off"))) << Load.Problems().toStdString();
  }
  // A program of this process still waits in the share, where no kill reaches it.
  std::vector<pid_t> Left = StuckGRIBDecoders();
  EXPECT_FALSE(Left.empty()) << "no decoding program waits behind the read-ahead";

  QProcess Next;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  QStringList Names;
  for (const TGRIBFileSetting& F : Stored) Names << F.FileName;
  Environment.insert(QStringLiteral("HARVEX_TEST_START_LIST"), Names.join(QLatin1Char('\n')));
  Next.setProcessEnvironment(Environment);
  Next.start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=GRIBStartLoadTest.") +
              QLatin1String(::testing::UnitTest::GetInstance()->current_test_info()->name())});
  ASSERT_TRUE(Next.waitForStarted());
  // Without its end the process stayed for ever; the ceiling only tells that failure apart.
  const bool Ended = Next.waitForFinished(120000);
  const QString Output = QString::fromUtf8(Next.readAllStandardOutput());
  for (const QString& Line : Output.split(QLatin1Char('\n')))
    if (Line.startsWith(QLatin1String("program "))) Left.push_back(static_cast<pid_t>(Line.mid(8).toInt()));
  if (!Ended) {
    ADD_FAILURE() << "the next start's process did not end";
    Next.kill();
  }
  EXPECT_EQ(Next.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Next.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains(QLatin1String("loaded 2"))) << Output.toStdString();
  EXPECT_TRUE(Output.contains(QLatin1String(KeptHeading))) << Output.toStdString();
  EXPECT_TRUE(Output.contains(Stored[0].FileName)) << Output.toStdString();
  // The share goes: every program left waiting in it ends.
  Unreadable.reset();
  if (!Ended) Next.waitForFinished(60000);
  for (const pid_t Pid : Left) EXPECT_TRUE(WaitUntil([Pid] { return !ProcessRuns(Pid); }, 60)) << Pid;
}

// A stored file that cannot be reached, in each way a computer gives (a share whose server died, a
// link loop, a folder the share does not let anyone read, a disk that fails at the look or at the
// read, a share that never answers), made as the world makes it: the files around it load, and it
// keeps its place and every setting in the list written at the close, named as kept with why (a
// file that is not there as missing). Only a file that was read and found damaged leaves the list.
TEST_F(GRIBStartLoadTest, AFileThatCannotBeReachedKeepsItsPlaceAndSettingsOnlyADamagedOneLeaves) {
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  TFailingShare Gone(QStringLiteral("forecast.grb2"), 1 << 16, TFailingShare::TFault::ServerGone);
  TFailingShare Denied(QStringLiteral("forecast.grb2"), 1 << 16, TFailingShare::TFault::Refused, EACCES);
  TFailingShare Failing(QStringLiteral("forecast.grb2"), 1 << 16, TFailingShare::TFault::Refused, EIO);
  TFailingShare ReadFails(QStringLiteral("forecast.grb2"), 1 << 16, TFailingShare::TFault::ReadFails, EIO);
  THangingFileSystem Dead;
  if (!Gone.Mounted() || !Denied.Mounted() || !Failing.Mounted() || !ReadFails.Mounted() || !Dead.Mounted())
    GTEST_SKIP() << "no FUSE file system can be mounted here";
  // A folder that is a link to itself.
  ASSERT_TRUE(QFile::link(FHome + QStringLiteral("/loop"), FHome + QStringLiteral("/loop")));
  const QString Damaged = FHome + QStringLiteral("/damaged.grb2");
  ASSERT_TRUE(WriteFileBytes(Damaged, DamagedGRIB()));
  const struct {
    const char* Name;
    QString FileName;
    const char* Heading;
    const char* Why;  // in the message below the file's name; nullptr: nothing
  } Cases[] = {
      {"NoSuchFile", FHome + QStringLiteral("/stick/forecast.grb2"), MissingHeading, nullptr},
      {"ServerGone", Gone.FilePath(), KeptHeading, "Transport endpoint is not connected"},
      {"LinkLoop", FHome + QStringLiteral("/loop/forecast.grb2"), KeptHeading, "Too many levels of symbolic links"},
      {"NoRightToRead", Denied.FilePath(), KeptHeading, "Permission denied"},
      {"IOError", Failing.FilePath(), KeptHeading, "Input/output error"},
      // Its pages are read as its decoding program touches them: the program ends by the error.
      {"IOErrorInRead", ReadFails.FilePath(), KeptHeading, "Bus error"},
      {"NeverAnswers", Dead.Path() + QStringLiteral("/forecast.grb2"), KeptHeading, "did not answer within"},
      {"Damaged", Damaged, LeftOutHeading, "damaged"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const bool Leaves = Case.Heading == LeftOutHeading;
    std::vector<TGRIBFileSetting> Stored(3);
    const char* Good[] = {"ecmwf.grb2", "ecmwf.grb"};
    for (size_t I = 0; I < 2; ++I) {
      TGRIBFileSetting& F = Stored[I * 2];
      F.FileName = FHome + QStringLiteral("/") + QLatin1String(Good[I]);
      if (!QFile::exists(F.FileName)) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Good[I]), F.FileName));
      }
    }
    TGRIBFileSetting& Unreached = Stored[1];
    Unreached.FileName = Case.FileName;
    Unreached.Source = 3;
    Unreached.SourceValues = QStringLiteral("52.0, 49.0, -6.0, 3.0");
    Unreached.TimeOffset = 3600;
    Unreached.Parameters = {{GRIBKindWind, false, 0xFF3366CC, 2.5f}, {GRIBKindPressure, true, 0xFF00AA00, 0.5f}};
    TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(ProgramGRIBOptions));
    TGRIBStartLoad Load(Manager.get(), ProgramGRIBOptions, Stored);
    QTRY_VERIFY_WITH_TIMEOUT(Load.IsFinished(), 60000);
    ASSERT_EQ(Manager->GetCount(), 2);
    EXPECT_EQ(GetGRIBFileName(Manager->GetFile(0)), Stored[0].FileName);
    EXPECT_EQ(GetGRIBFileName(Manager->GetFile(1)), Stored[2].FileName);
    const QString& Text = Load.Problems();
    // Named once, under its heading, with why.
    const QString Named = QStringLiteral(" - ") + QDir::toNativeSeparators(Case.FileName);
    EXPECT_TRUE(Text.startsWith(QLatin1String(Case.Heading))) << Text.toStdString();
    EXPECT_EQ(Text.count(Named), 1) << Text.toStdString();
    if (Case.Why) {
      EXPECT_TRUE(Text.section(Named, 1).contains(QLatin1String(Case.Why))) << Text.toStdString();
    }
    EXPECT_EQ(Text.contains(QLatin1String("taken off")), Leaves) << Text.toStdString();
    // Marked missing, and written back at its place as it was stored.
    EXPECT_EQ(Load.Missing(), Leaves ? std::vector<TGRIBFileSetting>{} : std::vector<TGRIBFileSetting>{Unreached});
    QStringList Order;
    for (const TGRIBFileSetting& F : Stored) Order << F.FileName;
    const std::vector<TGRIBFileSetting> Written = GRIBFileSettings(Manager.get(), Load.Missing(), Order);
    ASSERT_EQ(Written.size(), Leaves ? 2u : 3u);
    EXPECT_EQ(Written.front().FileName, Stored[0].FileName);
    EXPECT_EQ(Written.back().FileName, Stored[2].FileName);
    if (!Leaves) {
      EXPECT_EQ(Written[1], Unreached);
    }
  }
}

}  // namespace
