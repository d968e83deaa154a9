#include <core/FrmMsg.h>
#include <core/FrmWorkProgress.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <exchange/FrmGRIBManager.h>
#include <exchange/GRIBManagerModel.h>
#include <kvlib/grib/KvGRIB.h>

#include "LocalHttpServer.h"
#include "support/GRIBDecoderLimits.h"
#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/UnansweredReads.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTimer>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <vector>

namespace {

const QString Fixture = QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb");

class GRIBManagerDialog : public TNavEnvTest {
 protected:
  IGRIBManager* Manager() const { return FEnv->GRIBManager.get(); }
  QString Copy(const QString& Name) {
    const QString Path = FFolder.path() + QLatin1Char('/') + Name;
    QFile::copy(Fixture, Path);
    return Path;
  }
  QTemporaryDir FFolder;
};

TEST_F(GRIBManagerDialog, AddsFilesAndTellsWhichCouldNotBeAdded) {
  const QString Good = Copy(QStringLiteral("good.grb"));
  const QString Bad = FFolder.path() + QStringLiteral("/bad.grb");
  ASSERT_TRUE(WriteFileBytes(Bad, "this is no GRIB file"));
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  QAbstractItemModelTester Tester(Form.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  {
    TMessageAutoAnswer Answers;
    Form.AddFiles({Good});
    EXPECT_EQ(Answers.Texts, QStringList());
  }
  ASSERT_EQ(Manager()->GetCount(), 1);
  EXPECT_EQ(Manager()->GetFile(0)->GetSource(), 0);
  // The same name in another case counts as loaded.
  TMessageAutoAnswer Answers;
  Form.AddFiles({Good.toUpper(), Bad});
  ASSERT_EQ(Answers.Texts.size(), 1);
  // Below each file that could not be read, what is wrong with it.
  EXPECT_EQ(Answers.Texts[0], QStringLiteral("The following GRIB files have already been added:\r\n\n - ") + Good.toUpper() +
                                  QStringLiteral("\r\n\r\nAn error has occurred reading the following GRIB files:\r\n\n - ") +
                                  Bad + QStringLiteral("\r\n   \"") + Bad +
                                  QStringLiteral("\" is not a GRIB file.\r\nThese might be invalid GRIB files."));
  EXPECT_EQ(Manager()->GetCount(), 1);
  EXPECT_EQ(Form.Model()->rowCount(), 1);
  EXPECT_EQ(Form.Model()->rowCount(Form.Model()->index(0, 0)), Manager()->GetFile(0)->GetParameterCount());
}

// A file cut in its last message loads with what it holds, and the message says which message
// was cut; a file whose ecCodes decoding crashes is an error that names it damaged.
TEST_F(GRIBManagerDialog, TellsWhatIsWrongWithDamagedAndCutFiles) {
  const QByteArray Whole = ReadFileBytes(Fixture);
  const QString Cut = FFolder.path() + QStringLiteral("/cut.grb");
  ASSERT_TRUE(WriteFileBytes(Cut, Whole + Whole.left(60)));
  QByteArray Broken = ReadFileBytes(QStringLiteral(HARVEX_GRIB_FIXTURES "/damage-complex.grb2"));
  qsizetype Section = 16;
  while (Section + 5 < Broken.size() && Broken[Section + 4] != 5)
    Section += static_cast<qsizetype>(Broken.mid(Section, 4).toHex().toUInt(nullptr, 16));
  ASSERT_LT(Section + 33, Broken.size());
  Broken[Section + 33] = static_cast<char>(Broken[Section + 33] ^ 0x80);
  const QString Damaged = FFolder.path() + QStringLiteral("/damaged.grb2");
  ASSERT_TRUE(WriteFileBytes(Damaged, Broken));
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  TMessageAutoAnswer Answers;
  Form.AddFiles({Cut, Damaged});
  ASSERT_EQ(Answers.Texts.size(), 1);
  const QString& Text = Answers.Texts[0];
  EXPECT_TRUE(Text.startsWith(QStringLiteral("An error has occurred reading the following GRIB files:\r\n\n - ") + Damaged +
                              QStringLiteral("\r\n   The GRIB file \"") + Damaged +
                              QStringLiteral("\" is damaged: none of its messages could be read")))
      << Text.toStdString();
  EXPECT_TRUE(Text.contains(QStringLiteral("The following GRIB files were read in part:\r\n\n - ") + Cut +
                            QStringLiteral("\r\n   The GRIB file \"") + Cut + QStringLiteral("\" is cut off in message 7")))
      << Text.toStdString();
  EXPECT_EQ(Manager()->GetCount(), 1);
}

// A file whose grid's own parameters make no grid (no step, a first point beyond a pole, a
// Mercator grid true beyond a pole) is listed as one that could not be read, with why; only a kind
// of grid the engine never places makes a file with contents it does not support.
TEST_F(GRIBManagerDialog, DamagedGridsAreErrorsReadingNotUnsupported) {
  const auto Copied = [this](const char* Name) {
    const QString Path = FFolder.path() + QLatin1Char('/') + QLatin1String(Name);
    QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Name), Path);
    return Path;
  };
  const QString NoStep = Copied("degenerate-lambert-dx0.grb2");
  const QString BeyondThePole = Copied("degenerate-mercator-beyond-pole.grb2");
  const QString Spread = Copied("degenerate-mercator-lad100.grb2");
  const QString Spectral = Copied("spectral.grb2");
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  TMessageAutoAnswer Answers;
  Form.AddFiles({NoStep, BeyondThePole, Spread, Spectral});
  ASSERT_EQ(Answers.Texts.size(), 1);
  const QString& Text = Answers.Texts[0];
  const qsizetype Reading = Text.indexOf(QStringLiteral("An error has occurred reading the following GRIB files:\r\n\n"));
  ASSERT_GT(Reading, 0) << Text.toStdString();
  const QString Unsupported = Text.left(Reading), Errors = Text.mid(Reading);
  EXPECT_TRUE(Unsupported.contains(QStringLiteral(" - ") + Spectral + QStringLiteral("\r\n"))) << Text.toStdString();
  for (const QString& Name : {NoStep, BeyondThePole, Spread}) {
    EXPECT_FALSE(Unsupported.contains(Name)) << Text.toStdString();
    EXPECT_TRUE(Errors.contains(QStringLiteral(" - ") + Name + QStringLiteral("\r\n   The GRIB file \"") + Name +
                                QStringLiteral("\" is damaged: its grid cannot be placed on the chart (")))
        << Text.toStdString();
  }
  EXPECT_TRUE(Errors.contains(QStringLiteral("(lambert: its grid steps are not positive)"))) << Text.toStdString();
  EXPECT_TRUE(Errors.contains(QStringLiteral("(mercator: its first grid point lies outside the earth)"))) << Text.toStdString();
  EXPECT_TRUE(Errors.contains(QStringLiteral("(mercator: its latitude of true scale lies at or beyond a pole)"))) << Text.toStdString();
  EXPECT_TRUE(Text.endsWith(QStringLiteral("\r\nThese might be invalid GRIB files."))) << Text.toStdString();
  EXPECT_EQ(Manager()->GetCount(), 0);
}

TEST_F(GRIBManagerDialog, ClearedVariablesBecomeInactiveAndAreStoredOnClosing) {
  int32_t Index = -1;
  IKvError* Error = nullptr;
  ASSERT_EQ(AddGRIBFile(Manager(), Copy(QStringLiteral("a.grb")), Index, 0, Error), GRIBErrorNone);
  IGRIBFile* File = Manager()->GetFile(Index);
  ASSERT_GT(File->GetParameterCount(), 0);
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  const QModelIndex Group = Form.Model()->index(0, 0);
  const QModelIndex First = Form.Model()->index(0, TGRIBManagerModel::ColActive, Group);
  IGRIBParameter* Param = Form.Model()->ParameterOf(First);
  ASSERT_TRUE(Param);
  ASSERT_TRUE(Param->IsActive());
  ASSERT_TRUE(Form.Model()->setData(First, Qt::Unchecked, Qt::CheckStateRole));
  // Nothing changes before the dialog closes.
  EXPECT_TRUE(Param->IsActive());
  Form.Commit();
  EXPECT_FALSE(Param->IsActive());
  const std::vector<TGRIBFileSetting> Stored = ReadGRIBFiles();
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_FALSE(Stored[0].Parameter(Param->GetKind()).Active);
}

TEST_F(GRIBManagerDialog, TheLevelFactorTakesNumbersFrom0To100Only) {
  int32_t Index = -1;
  IKvError* Error = nullptr;
  ASSERT_EQ(AddGRIBFile(Manager(), Copy(QStringLiteral("a.grb")), Index, 0, Error), GRIBErrorNone);
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  const QModelIndex Group = Form.Model()->index(0, 0);
  for (int Row = 0; Row < Form.Model()->rowCount(Group); ++Row) {
    const QModelIndex Cell = Form.Model()->index(Row, TGRIBManagerModel::ColLevelFactor, Group);
    IGRIBParameter* Param = Form.Model()->ParameterOf(Cell);
    if (!Param->HasLevelFactor()) {
      EXPECT_FALSE(Form.Model()->flags(Cell) & Qt::ItemIsEditable);
      EXPECT_EQ(Cell.data().toString(), QStringLiteral("---"));
      continue;
    }
    const float Before = Param->GetLevelFactor();
    EXPECT_FALSE(Form.Model()->setData(Cell, QStringLiteral("150"), Qt::EditRole));
    EXPECT_FALSE(Form.Model()->setData(Cell, QStringLiteral("abc"), Qt::EditRole));
    EXPECT_EQ(Param->GetLevelFactor(), Before);
    EXPECT_TRUE(Form.Model()->setData(Cell, QStringLiteral("50"), Qt::EditRole));
    EXPECT_EQ(Param->GetLevelFactor(), 50.0f);
  }
}

TEST_F(GRIBManagerDialog, DeletesAFileOnceWhenItsRowAndAVariableRowAreSelected) {
  int32_t Index = -1;
  IKvError* Error = nullptr;
  ASSERT_EQ(AddGRIBFile(Manager(), Copy(QStringLiteral("a.grb")), Index, 0, Error), GRIBErrorNone);
  ASSERT_EQ(AddGRIBFile(Manager(), Copy(QStringLiteral("b.grb")), Index, 0, Error), GRIBErrorNone);
  int Changed = 0;
  TFormGRIBManager Form(FEnv.get(), [&Changed] { ++Changed; }, nullptr);
  Form.show();
  const QModelIndex Group = Form.Model()->index(0, 0);
  const QString Removed = GetGRIBFileName(Form.Model()->FileOf(Group));
  auto* Selection = Form.ListView()->selectionModel();
  Selection->select(Group, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Selection->select(Form.Model()->index(0, 0, Group), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_FALSE(Form.ButtonUpdate()->isEnabled());  // several rows, and files added by hand
  ASSERT_TRUE(Form.ButtonDelete()->isEnabled());
  OnModal<TFormMsg>([](TFormMsg& Msg) { Msg.ButtonYes()->click(); });
  QTest::mouseClick(Form.ButtonDelete(), Qt::LeftButton);
  EXPECT_EQ(Changed, 1);
  ASSERT_EQ(Manager()->GetCount(), 1);
  EXPECT_NE(GetGRIBFileName(Manager()->GetFile(0)), Removed);
  EXPECT_TRUE(QFile::exists(Removed));
  EXPECT_EQ(Form.Model()->rowCount(), 1);
}

// A file of the stored list that was missing at start (an unplugged stick) is listed, marked
// missing, and stays in the stored list until the user deletes it.
TEST_F(GRIBManagerDialog, MissingFileStaysListedUntilDeleted) {
  int32_t Index = -1;
  IKvError* Error = nullptr;
  ASSERT_EQ(AddGRIBFile(Manager(), Copy(QStringLiteral("a.grb")), Index, 0, Error), GRIBErrorNone);
  TGRIBFileSetting Gone;
  Gone.FileName = QStringLiteral("/media/stick/gone.grb");
  Gone.TimeOffset = 3600;
  FEnv->GRIBMissingFiles = {Gone};
  int Changed = 0;
  TFormGRIBManager Form(FEnv.get(), [&Changed] { ++Changed; }, nullptr);
  QAbstractItemModelTester Tester(Form.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Form.show();
  ASSERT_EQ(Form.Model()->rowCount(), 2);
  QModelIndex Missing;
  for (int Row = 0; Row < 2; ++Row)
    if (Form.Model()->MissingOf(Form.Model()->index(Row, 0)) == 0) Missing = Form.Model()->index(Row, 0);
  ASSERT_TRUE(Missing.isValid());
  EXPECT_EQ(Missing.data().toString(), QStringLiteral("gone.grb (missing)"));
  ASSERT_EQ(Form.Model()->rowCount(Missing), 1);
  EXPECT_EQ(Form.Model()->index(0, TGRIBManagerModel::ColName, Missing).data().toString(), QStringLiteral("Not found"));
  EXPECT_EQ(Form.Model()->index(0, TGRIBManagerModel::ColTimespan, Missing).data().toString(),
            QStringLiteral("/media/stick/gone.grb"));
  EXPECT_EQ(Form.Model()->FileOf(Missing), nullptr);
  Form.Commit();
  std::vector<TGRIBFileSetting> Stored = ReadGRIBFiles();
  ASSERT_EQ(Stored.size(), 2u);
  EXPECT_EQ(Stored[1], Gone);

  Form.ListView()->selectionModel()->select(Form.Model()->index(0, 0, Missing),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(Form.ListView()->selectionModel()->selectedRows().size(), 1);
  ASSERT_TRUE(Form.ButtonDelete()->isEnabled());
  OnModal<TFormMsg>([](TFormMsg& Msg) { Msg.ButtonYes()->click(); });
  QTest::mouseClick(Form.ButtonDelete(), Qt::LeftButton);
  EXPECT_TRUE(FEnv->GRIBMissingFiles.empty());
  EXPECT_EQ(Manager()->GetCount(), 1);
  EXPECT_EQ(Changed, 0) << "no loaded file went";
  EXPECT_EQ(Form.Model()->rowCount(), 1);
  Form.Commit();
  Stored = ReadGRIBFiles();
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_NE(Stored[0].FileName, Gone.FileName);
}

// A file missing at start (its stick unplugged) and added again once it is back takes its missing
// record's place: listed once, with the record's source, time offset, active states, colours and
// level factors, and stored once.
TEST_F(GRIBManagerDialog, AMissingFileAddedAgainTakesItsPlace) {
  int32_t Index = -1;
  IKvError* Error = nullptr;
  ASSERT_EQ(AddGRIBFile(Manager(), Copy(QStringLiteral("a.grb")), Index, 0, Error), GRIBErrorNone);
  TGRIBFileSetting Gone;
  Gone.FileName = FFolder.path() + QStringLiteral("/stick/back.grb");
  Gone.Source = 3;
  Gone.SourceValues = QStringLiteral("52.0, 49.0, -6.0, 3.0");
  Gone.TimeOffset = 3600;
  Gone.Parameters = {{GRIBKindWind, false, 0xFF3366CC, 2.5f}, {GRIBKindPressure, true, 0xFF00AA00, 1.0f}};
  FEnv->GRIBMissingFiles = {Gone};
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  QAbstractItemModelTester Tester(Form.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Form.show();
  ASSERT_EQ(Form.Model()->rowCount(), 2);

  ASSERT_TRUE(QDir(FFolder.path()).mkdir(QStringLiteral("stick")));
  ASSERT_TRUE(QFile::copy(Fixture, Gone.FileName));
  {
    TMessageAutoAnswer Answers;
    Form.AddFiles({Gone.FileName});
    EXPECT_EQ(Answers.Texts, QStringList());
  }
  EXPECT_TRUE(FEnv->GRIBMissingFiles.empty());
  ASSERT_EQ(Manager()->GetCount(), 2);
  IGRIBFile* Back = Manager()->GetFile(1);
  EXPECT_EQ(GetGRIBFileName(Back), Gone.FileName);
  EXPECT_EQ(Back->GetSource(), 3);
  EXPECT_EQ(KvStrToString(Back->GetSourceValues()), Gone.SourceValues);
  EXPECT_EQ(Back->GetTimeOffset(), 3600);
  const IGRIBParameter* Wind = Back->FindParameter(GRIBKindWind);
  ASSERT_NE(Wind, nullptr);
  EXPECT_FALSE(Wind->IsActive());
  EXPECT_EQ(Wind->GetColor(), 0xFF3366CCu);
  EXPECT_EQ(Wind->GetLevelFactor(), 2.5f);
  ASSERT_NE(Back->FindParameter(GRIBKindPressure), nullptr);
  EXPECT_EQ(Back->FindParameter(GRIBKindPressure)->GetColor(), 0xFF00AA00u);

  // Listed once: two files, neither of them missing.
  ASSERT_EQ(Form.Model()->rowCount(), 2);
  QStringList Rows;
  for (int Row = 0; Row < 2; ++Row) {
    const QModelIndex Group = Form.Model()->index(Row, 0);
    EXPECT_LT(Form.Model()->MissingOf(Group), 0);
    Rows << Group.data().toString();
  }
  Rows.sort();
  EXPECT_EQ(Rows, (QStringList{QStringLiteral("a.grb"), QStringLiteral("back.grb")}));
  SaveWidgetPicture(Form, QStringLiteral("GRIBManagerMissingFileBack"));

  Form.Commit();
  const std::vector<TGRIBFileSetting> Stored = ReadGRIBFiles();
  ASSERT_EQ(Stored.size(), 2u);
  EXPECT_EQ(Stored[1].FileName, Gone.FileName);
  EXPECT_EQ(Stored[1].Source, 3);
  EXPECT_EQ(Stored[1].TimeOffset, 3600);
  EXPECT_EQ(Stored[1].Parameter(GRIBKindWind), Gone.Parameters[0]);
}

// Files load off the UI thread: the window's events go on meanwhile (a timer keeps firing), and
// Cancel in the progress window adds nothing.
TEST_F(GRIBManagerDialog, LoadKeepsTheWindowAnsweringAndCancels) {
  const QString Large = QStringLiteral(HARVEX_GRIB_FIXTURES "/large.grb");
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  Form.show();
  // A timer of no interval fires each time the event loop is served; how often a busy computer
  // serves it is not known, only that a load that blocks the window never does.
  int Ticks = 0;
  QTimer Timer;
  QObject::connect(&Timer, &QTimer::timeout, [&Ticks] { ++Ticks; });
  Timer.start(0);
  {
    TMessageAutoAnswer Answers;
    Form.AddFiles({Large});
    Timer.stop();
    EXPECT_EQ(Answers.Texts, QStringList());
  }
  EXPECT_EQ(Manager()->GetCount(), 1);
  EXPECT_GE(Ticks, 1) << "the event loop was served while the file loaded";

  // Cancel as soon as the progress window is there.
  QTimer Canceller;
  QObject::connect(&Canceller, &QTimer::timeout, [] {
    for (QWidget* Window : QApplication::topLevelWidgets())
      if (auto* Progress = qobject_cast<TFormWorkProgress*>(Window); Progress && Progress->ButtonCancel()->isEnabled())
        Progress->ButtonCancel()->click();
  });
  Canceller.start(5);
  const QString Other = FFolder.path() + QStringLiteral("/large-copy.grb");
  ASSERT_TRUE(QFile::copy(Large, Other));
  TMessageAutoAnswer Answers;
  Form.AddFiles({Other});
  EXPECT_EQ(Answers.Texts, QStringList());
  EXPECT_EQ(Manager()->GetCount(), 1) << "a cancelled load adds nothing";
}

// A decoding program ended or stopped from outside while the dialog loads a file: the file loads
// whole all the same, and the window's events are served all the while (the stopped program is
// given up after its silence and the message read again by a new one).
TEST_F(GRIBManagerDialog, DecoderEndedOrStoppedDuringTheLoadCostsNothing) {
  // A stopped program is given up after a second of standing still, not a minute.
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 2000});
  const QString Large = QStringLiteral(HARVEX_GRIB_FIXTURES "/large.grb");
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  Form.show();
  for (const int Signal : {SIGKILL, SIGSTOP}) {
    SCOPED_TRACE(Signal);
    std::vector<pid_t> Signalled;
    QTimer Catcher;
    QObject::connect(&Catcher, &QTimer::timeout, [&] {
      if (!Signalled.empty()) return;
      for (const pid_t Pid : BusyGRIBDecoders())
        if (::kill(Pid, Signal) == 0) Signalled.push_back(Pid);
    });
    Catcher.start(1);
    // Ticks counted once the program was signalled: with it stopped, the load waits seconds for
    // it, and the window's events must be served all the while.
    int Ticks = 0;
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&Ticks, &Signalled] {
      if (!Signalled.empty()) ++Ticks;
    });
    Ticker.start(0);
    {
      TMessageAutoAnswer Answers;
      Form.AddFiles({Large});
      Ticker.stop();
      EXPECT_EQ(Answers.Texts, QStringList()) << "nothing named damaged, nothing read in part";
    }
    Catcher.stop();
    ASSERT_FALSE(Signalled.empty()) << "the decoder was never caught at work";
    ASSERT_EQ(Manager()->GetCount(), 1);
    IGRIBFile* File = Manager()->GetFile(0);
    EXPECT_TRUE(QString::fromUtf8(File->GetLoadWarning()->View()).isEmpty());
    EXPECT_NE(File->FindParameter(GRIBKindPressure), nullptr);
    if (Signal == SIGSTOP) {
      EXPECT_GE(Ticks, 1) << "the window's events were served while the program stood still";
    }
    Form.Model()->ApplyAndForget();
    Manager()->RemoveFile(File);
    // The stopped program was ended by the load that gave it up; one still there goes on.
    if (Signal == SIGSTOP)
      for (const pid_t Pid : Signalled) ::kill(Pid, SIGCONT);
  }
}

// A file whose decoding programs wait forever (every one stopped from outside and never let go on,
// as on a drive that does not answer) is told as taking too long, not as a file that might be
// invalid; the file is not added.
TEST_F(GRIBManagerDialog, AFileWhoseDecoderWaitsForeverIsToldAsTakingTooLong) {
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 2000});
  const QString Large = FFolder.path() + QStringLiteral("/large.grb");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/large.grb"), Large));
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  Form.show();
  TGRIBDecoderStopper Stopper;
  TMessageAutoAnswer Answers;
  Form.AddFiles({Large});
  Stopper.Release();
  EXPECT_GE(Stopper.Stopped().size(), 2u);
  EXPECT_EQ(Answers.Texts, QStringList(QStringLiteral("An error has occurred reading the following GRIB files:\r\n\n - ") +
                                       Large + QStringLiteral("\r\n   Reading the GRIB file \"") + Large +
                                       QStringLiteral("\" took too long: the decoding program made no progress for 2 "
                                                      "seconds. The file may be on a drive or a network share that does "
                                                      "not answer.")));
  EXPECT_EQ(Manager()->GetCount(), 0);
}

// The Add dialog shows a folder on a share that answers every look but no read: each file gets its
// icon and type by its name, and nothing of a file is read (a read there would hold the dialog for
// ever).
TEST_F(GRIBManagerDialog, TheAddDialogReadsNoFileToChooseItsIcon) {
  TUnansweredReads Share(QStringLiteral("forecast.grb2"), 1 << 20);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const QString Folder = QFileInfo(Share.FilePath()).path();
  TFormGRIBManager Form(FEnv.get(), {}, nullptr);
  Form.show();
  bool Shown = false;
  QVariant Icon;
  QString Type;
  OnModal<QFileDialog>([&](QFileDialog& Dialog) {
    Shown = true;
    Dialog.setDirectory(Folder);
    auto* Files = Dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(Files, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return Files->rowCount(Files->index(Folder)) == 1; }, 30000));
    // Drawn, with the icons and types the list shows.
    EXPECT_TRUE(WaitUntil([&] { return Dialog.isVisible(); }, 30000));
    QCoreApplication::processEvents();
    Icon = Files->data(Files->index(Share.FilePath()), Qt::DecorationRole);
    Type = Files->data(Files->index(Share.FilePath()).siblingAtColumn(2)).toString();
    Dialog.reject();
  });
  Form.ButtonAdd()->click();
  ASSERT_TRUE(Shown);
  EXPECT_FALSE(Icon.value<QIcon>().isNull());
  EXPECT_EQ(Type, QStringLiteral("grb2 File"));
  EXPECT_EQ(Share.Reads(), 0) << "a file was read to choose its icon";
  EXPECT_EQ(Manager()->GetCount(), 0);
}

TEST_F(GRIBManagerDialog, Pictures) {
  int32_t Index = -1;
  IKvError* Error = nullptr;
  ASSERT_EQ(AddGRIBFile(Manager(), Copy(QStringLiteral("gulf_of_biscay_48h.grb")), Index, 0, Error), GRIBErrorNone);
  Manager()->GetFile(Index)->SetSource(2);
  ASSERT_EQ(AddGRIBFile(Manager(), Copy(QStringLiteral("north_sea.grb")), Index, 0, Error), GRIBErrorNone);
  TGRIBFileSetting Gone;
  Gone.FileName = QStringLiteral("/media/stick/atlantic_5days.grb");
  FEnv->GRIBMissingFiles = {Gone};
  SaveWindowPictures(QStringLiteral("GRIBManager"), 4, [this]() -> std::unique_ptr<QWidget> {
    auto Form = std::make_unique<TFormGRIBManager>(FEnv.get(), [] {}, nullptr);
    Form->ListView()->setCurrentIndex(Form->Model()->index(1, 0, Form->Model()->index(0, 0)));
    return Form;
  });
}

}  // namespace
