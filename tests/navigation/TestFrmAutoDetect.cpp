/*
 * Tests the auto-detect dialog TFormAutoDetect and its per-port line TFrameAutoDetectProgress. A
 * scripted detector stands in for the real one: its Run walks a list of steps, each changing
 * TScriptedEntry fields and then calling the progress callback, and waits before a step until
 * Allowed lets it run or Abort is called, so tests can look at the dialog mid-run. Parameterised
 * cases map each entry state to the line's state number, texts and visible widgets, and verdict
 * cases cover mode 1, the test mode. Last, the real detector runs over pseudo-terminals, one
 * sending NMEA at 4800 baud and one silent, to check the port found, that the dialog stays
 * responsive, and that Cancel ends the run quickly.
 */
#include <navigation/FraAutoDetectProgress.h>
#include <navigation/FrmAutoDetect.h>

#include <core/KvImage.h>
#include <core/KvLibDevices.h>

#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>

#include "PseudoPortsTest.h"
#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <termios.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Builds a detect settings trial with the given protocol, baud rate and stop bits; the setters
// report a failure through E.
TKvPtr<INavMsgDetectSettings> MakeTrial(int32_t Protocol, int32_t Baud, int32_t StopBits) {
  TKvPtr<INavMsgDetectSettings> T(NavMsgDetectSettingsCreate());
  IKvError* E = nullptr;
  T->SetProtocol(Protocol);
  T->GetPortSettings()->SetBaudRate(Baud, E);
  T->GetPortSettings()->SetStopBits(StopBits, E);
  EXPECT_EQ(E, nullptr);
  return T;
}

// A detector port entry whose results the test sets: as the detector's worker thread would, but
// from the script of TScriptedDetector.
class TScriptedEntry final : public INavMsgDetectPort {
 public:
  // Keeps the port pointer without owning it.
  explicit TScriptedEntry(INavMsgDevice* Port) : FPort(Port) {}
  INavMsgDevice* GetPort() const override { return FPort; }
  // The TKvPtr takes the trial, which is why AddTrials below releases its own pointer.
  void AddTrial(INavMsgDetectSettings* Trial) override { FTrials.emplace_back(Trial); }
  int32_t GetTrialCount() const override { return static_cast<int32_t>(FTrials.size()); }
  INavMsgDetectSettings* GetTrial(int32_t I) const override { return FTrials[static_cast<size_t>(I)].get(); }
  int32_t GetStatus() const override { return Status; }
  double GetProgress() const override { return Progress; }
  INavMsgDetectSettings* GetCurrentTrial() const override { return Current; }
  INavMsgDetectSettings* GetFoundSettings() const override { return Found; }
  int32_t GetFlags() const override { return Flags; }
  // Tests set only the code; GetErrorInfo returns the whole record.
  int32_t GetError() const override { return Error.Code; }
  const TNavMsgErrorInfo& GetErrorInfo() const override { return Error; }
  int32_t GetBrand() const override { return Brand; }
  int32_t GetModel() const override { return 0; }
  const KvString* GetDetectedName() const override { return &Name; }

  INavMsgDevice* FPort;
  std::vector<TKvPtr<INavMsgDetectSettings>> FTrials;
  int32_t Status = 0;
  double Progress = 0;
  // Current and Found point at trials the test fixture holds, not at entries of FTrials.
  INavMsgDetectSettings* Current = nullptr;
  INavMsgDetectSettings* Found = nullptr;
  int32_t Flags = 0;
  TNavMsgErrorInfo Error;
  // Brand 1 unless a case sets another; the state cases expect brand 1 to read "Generic NMEA" and
  // 5 "Unknown".
  int32_t Brand = 1;
  KvString Name;
};

// A detector that plays a script: each step changes the entries and reports progress, and the
// run waits before each step until the test lets it go on (or aborts).
class TScriptedDetector final : public INavMsgDetector {
 public:
  std::vector<std::unique_ptr<TScriptedEntry>> Entries;
  std::vector<std::function<void()>> Steps;
  // Steps whose index is below Allowed may run: the large default never holds a run back, 0 holds
  // it before its first step.
  std::atomic<int> Allowed{1 << 30};
  // Number of steps finished, for the tests to wait on.
  std::atomic<int> Done{0};
  std::atomic<bool> Aborted{false};
  std::atomic<bool> Running{false};
  // Set by Run to whether it was called on the application's GUI thread.
  std::atomic<bool> RanOnUIThread{false};
  // Counts Clear calls; Clear does nothing else.
  int Clears = 0;

  INavMsgDetectPort* AddPort(INavMsgDevice* Port) override {
    Entries.push_back(std::make_unique<TScriptedEntry>(Port));
    return Entries.back().get();
  }
  int32_t GetPortEntryCount() const override { return static_cast<int32_t>(Entries.size()); }
  INavMsgDetectPort* GetPortEntry(int32_t I) const override { return Entries[static_cast<size_t>(I)].get(); }
  void Prepare(bool) override {}
  // Runs the steps in order on the calling thread, polling every 2 ms while a step's index is not
  // yet allowed; after each step it calls Progress with Data and raises Done. An abort while
  // waiting leaves the remaining steps unrun and returns 2, otherwise 0.
  int32_t Run(bool, TNavMsgDetectProgress Progress, void* Data, IKvError*&) override {
    Running = true;
    RanOnUIThread = QThread::currentThread() == qApp->thread();
    for (size_t I = 0; I < Steps.size(); ++I) {
      while (static_cast<int>(I) >= Allowed && !Aborted) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (Aborted) break;
      Steps[I]();
      Progress(Data);
      Done = static_cast<int>(I) + 1;
    }
    Running = false;
    return Aborted ? 2 : 0;
  }
  void Abort() override { Aborted = true; }
  bool IsRunning() const override { return Running; }
  // The results are the entries with Found set, in the order they were added.
  int32_t GetResultCount() const override {
    return static_cast<int32_t>(std::count_if(Entries.begin(), Entries.end(), [](const auto& E) { return E->Found; }));
  }
  INavMsgDetectPort* GetResult(int32_t Index) const override {
    // Counts Index down over the found entries and returns the one at which it reaches zero, or
    // null past the end.
    for (const auto& E : Entries)
      if (E->Found && Index-- == 0) return E.get();
    return nullptr;
  }
  void Clear() override { ++Clears; }
};

class TAutoDetectTest : public TPseudoPortsTest {
 protected:
  void SetUp() override {
    TPseudoPortsTest::SetUp();
    if (HasFatalFailure()) return;
    FTrialNMEA = MakeTrial(NavMsgProtocolNMEA, 4800, 0);
    FTrialGarmin = MakeTrial(NavMsgProtocolGarmin, 9600, 2);
  }
  // The port whose description sorts first, and the other.
  INavMsgDevice* First() const {
    // Uses the locale-aware order, so the tests hold whichever port description sorts first.
    return QString::localeAwareCompare(GetPortDescription(FPortA), GetPortDescription(FPortB)) < 0 ? FPortA : FPortB;
  }
  INavMsgDevice* Second() const { return First() == FPortA ? FPortB : FPortA; }

  TKvPtr<INavMsgDetectSettings> FTrialNMEA, FTrialGarmin;
};

// One case: the entry's fields and mode, and the frame's expected state, state text, error text
// and whether the progress bar and the trial labels show.
struct TStateCase {
  const char* Name;
  int Mode;
  int32_t Status;
  bool Current, Found;
  int32_t FoundProtocol, Flags, Error, Brand;
  const char* DeviceName;
  // The frame's state number; in these cases 0 and 1 while trying, 2 for a port error, 3 silent, 4
  // a device without positions, 5 a GPS found.
  int State;
  const char* StateText;
  const char* ErrorText;  // "" when hidden
  bool Progress, Trial;
};

// FoundProtocol 1 picks the 9600-baud trial with two stop bits, any other value the 4800-baud NMEA
// trial; mode 1 turns "Detecting" into "Testing".
const TStateCase StateCases[] = {
    {"TryingSettings", 0, 1, true, false, 0, 0, 0, 1, "", 0, "Detecting port settings...", "", true, true},
    {"Listening", 1, 2, true, false, 0, 0, 0, 1, "", 0, "Testing port settings...", "", true, true},
    {"AskingDevice", 0, 3, true, false, 0, 0, 0, 1, "", 1, "Detecting GPS-type...", "", true, true},
    {"AskingDeviceTest", 1, 3, true, false, 0, 0, 0, 1, "", 1, "Testing GPS-type...", "", true, true},
    {"PortInUse", 0, 0, false, false, 0, 0, 0x30001, 1, "", 2, "No GPS found", "The port is in use", false, false},
    {"PortMissing", 0, 0, false, false, 0, 0, 0x30000, 1, "", 2, "No GPS found", "The port does not exist", false,
     false},
    {"CannotOpen", 0, 0, false, false, 0, 0, 0x30002, 1, "", 2, "No GPS found", "Cannot open the port", false, false},
    {"BadSettings", 0, 0, false, false, 0, 0, 0x3000D, 1, "", 2, "No GPS found", "Invalid port settings", false, false},
    {"Silent", 0, 0, false, false, 0, 0, 0, 1, "", 3, "No GPS found", "", false, false},
    {"NoNMEAPositions", 1, 0, false, true, 2, 0, 0, 2, "", 4, "Device found: \"Furuno\"",
     "No NMEA position sentences received", false, true},
    {"NoGarminPositions", 0, 0, false, true, 1, 0, 0, 3, "eTrex", 4, "Device found: \"eTrex\"",
     "Garmin protocol doesn't support positions on this device", false, true},
    {"GPSFound", 0, 0, false, true, 2, 0x100, 0, 1, "", 5, "GPS found: \"Generic NMEA\"", "", true, true},
    {"UnknownBrandFound", 0, 0, false, true, 2, 0x100, 0, 5, "", 5, "GPS found: \"Unknown\"", "", true, true},
    // A name a device gives of itself is shown as it is, never as markup.
    {"NameAsPlainText", 0, 0, false, true, 2, 0x100, 0, 1, "<b>X</b>", 5, "GPS found: \"<b>X</b>\"", "", true, true},
};

class TFrameStates : public TAutoDetectTest, public ::testing::WithParamInterface<TStateCase> {};

TEST_P(TFrameStates, ShowTheEntrysState) {
  const TStateCase& C = GetParam();
  TScriptedEntry Entry(FPortA);
  QWidget Host;
  // Host owns the frame as its Qt parent; C.Mode chooses the detect or the test wording.
  auto* Frame = new TFrameAutoDetectProgress(&Host, &Entry, C.Mode);
  Host.show();
  EXPECT_EQ(Frame->State(), 0);
  EXPECT_EQ(Frame->LabelName()->text(), GetPortDescription(FPortA));
  Entry.Status = C.Status;
  Entry.Progress = 0.25;
  Entry.Current = C.Current ? FTrialNMEA.get() : nullptr;
  Entry.Found = C.Found ? (C.FoundProtocol == 1 ? FTrialGarmin.get() : FTrialNMEA.get()) : nullptr;
  Entry.Flags = C.Flags;
  Entry.Error.Code = C.Error;
  Entry.Brand = C.Brand;
  Entry.Name.Assign(C.DeviceName);
  // The frame is updated from the state read out of the entry by ReadDetectPortState.
  Frame->UpdateFromDetector(ReadDetectPortState(Entry));
  EXPECT_EQ(Frame->State(), C.State);
  EXPECT_EQ(Frame->LabelState()->text(), QString::fromUtf8(C.StateText));
  // Plain text, so a name with markup shows literally, as the last case checks.
  EXPECT_EQ(Frame->LabelState()->textFormat(), Qt::PlainText);
  EXPECT_EQ(Frame->LabelError()->isVisible(), *C.ErrorText != 0);
  if (*C.ErrorText) {
    EXPECT_EQ(Frame->LabelError()->text(), QString::fromUtf8(C.ErrorText));
  }
  EXPECT_EQ(Frame->ProgressBar()->isVisible(), C.Progress);
  // A found GPS fills the bar to 100; while still trying it shows Progress 0.25 as 25.
  if (C.State == 5) {
    EXPECT_EQ(Frame->ProgressBar()->value(), 100);
  }
  if (C.State < 2) {
    EXPECT_EQ(Frame->ProgressBar()->value(), 25);
  }
  EXPECT_EQ(Frame->LabelComProtocol()->isVisible(), C.Trial);
  EXPECT_EQ(Frame->LabelComBaudrate()->isVisible(), C.Trial);
  // The NMEA trial, made with stop bits 0, is expected to read "Stop bits: 1", the other trial,
  // made with 2, "Stop bits: 2".
  if (C.Trial && C.FoundProtocol == 1) {
    EXPECT_EQ(Frame->LabelComProtocol()->text(), QStringLiteral("Protocol: Garmin"));
    EXPECT_EQ(Frame->LabelComBaudrate()->text(), QStringLiteral("Baudrate: 9600"));
    EXPECT_EQ(Frame->LabelComStopBits()->text(), QStringLiteral("Stop bits: 2"));
  } else if (C.Trial) {
    EXPECT_EQ(Frame->LabelComProtocol()->text(), QStringLiteral("Protocol: NMEA"));
    EXPECT_EQ(Frame->LabelComBaudrate()->text(), QStringLiteral("Baudrate: 4800"));
    EXPECT_EQ(Frame->LabelComStopBits()->text(), QStringLiteral("Stop bits: 1"));
  }
}

// Each test takes the Name of its case.
INSTANTIATE_TEST_SUITE_P(AutoDetect, TFrameStates, ::testing::ValuesIn(StateCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Both entries of a scripted run; the first detector entry is the port that sorts last.
class TScriptedRun : public TAutoDetectTest {
 protected:
  void SetUp() override {
    TAutoDetectTest::SetUp();
    // The last-sorting port is added first, so the detector's order differs from the dialog's
    // sorted order.
    FLast = static_cast<TScriptedEntry*>(FDetector.AddPort(Second()));
    FFirst = static_cast<TScriptedEntry*>(FDetector.AddPort(First()));
  }
  // Marks E as finished with the NMEA trial found, with or without the positions flag.
  void Find(TScriptedEntry* E, bool Positions) {
    E->Status = 0;
    E->Found = FTrialNMEA.get();
    E->Flags = Positions ? NavMsgDetectPositions : 0;
  }
  TScriptedDetector FDetector;
  TScriptedEntry* FLast = nullptr;
  TScriptedEntry* FFirst = nullptr;
};

TEST_F(TScriptedRun, ProgressArrivesWhileTheRunWaitsAndCancelAbortsIt) {
  // Only the first step may run; the second waits until Cancel aborts the run.
  FDetector.Allowed = 1;
  FDetector.Steps = {[&] {
                       FFirst->Status = 1;
                       FFirst->Current = FTrialNMEA.get();
                     },
                     [&] { Find(FFirst, true); }};
  // Showing the dialog starts the run on its own.
  TFormAutoDetect Form(nullptr, 0, &FDetector);
  Form.show();
  // The run started on its own, off the UI thread, and its first step is shown while it waits.
  QTRY_VERIFY(FDetector.Done == 1);
  ASSERT_EQ(Form.Frames().size(), 2u);
  QTRY_COMPARE(Form.Frames()[0]->LabelState()->text(), QStringLiteral("Detecting port settings..."));
  EXPECT_FALSE(FDetector.RanOnUIThread);
  EXPECT_TRUE(Form.Running());
  EXPECT_EQ(Form.LabelInformation()->text(), QStringLiteral("Busy detecting..."));
  EXPECT_EQ(Form.Frames()[0]->Entry(), FFirst);  // sorted by description
  EXPECT_EQ(Form.GetResult(), nullptr);
  // Cancel aborts the waiting run, which breaks off before the second step, and rejects the
  // dialog.
  QTest::mouseClick(Form.ButtonCancel(), Qt::LeftButton);
  QTRY_VERIFY(!Form.isVisible());
  EXPECT_EQ(Form.result(), QDialog::Rejected);
  EXPECT_EQ(FDetector.Done, 1);  // the second step never ran
  EXPECT_FALSE(Form.Running());
}

TEST_F(TScriptedRun, EscapeAndClosingAbortTheRunning) {
  // Each pass has its own detector held before its first step, so the run is still going when the
  // dialog is dismissed.
  for (const bool Escape : {false, true}) {
    TScriptedDetector Detector;
    Detector.AddPort(FPortA);
    Detector.Allowed = 0;
    Detector.Steps = {[] {}};
    TFormAutoDetect Form(nullptr, 0, &Detector);
    Form.show();
    QTRY_VERIFY(Detector.Running);
    if (Escape)
      QTest::keyClick(&Form, Qt::Key_Escape);
    else
      Form.close();
    // The abort is asked for at once, before the dialog has finished closing.
    EXPECT_TRUE(Detector.Aborted);
    QTRY_VERIFY(!Form.isVisible());
    EXPECT_FALSE(Form.Running());
    EXPECT_EQ(Form.result(), QDialog::Rejected);
  }
}

TEST_F(TScriptedRun, TheReportedPortIsThePortApplied) {
  // Both ports have a GPS; the detector's first result is the port that sorts first.
  FDetector.Steps = {[&] { Find(FLast, true); }, [&] { Find(FFirst, true); }};
  TFormAutoDetect Form(nullptr, 0, &FDetector);
  Form.show();
  QTRY_VERIFY(!Form.Running() && FDetector.Done == 2);
  // FLast was added first, so it is the detector's result 0 although its port sorts last.
  ASSERT_EQ(FDetector.GetResult(0), FLast);
  // The line nearest the end with a GPS is named...
  EXPECT_EQ(Form.LabelInformation()->text(), QStringLiteral("GPS found on ") + GetPortDescription(Second()));
  // ...and it is the one Apply takes over.
  ASSERT_NE(Form.GetResult(), nullptr);
  EXPECT_EQ(Form.GetResult()->GetPort(), Second());
  EXPECT_TRUE(Form.ButtonApply()->isEnabled());
  EXPECT_FALSE(Form.ImageError()->isVisible());
  EXPECT_EQ(Form.ButtonCancel()->text(), QStringLiteral("Cancel"));
  QTest::mouseClick(Form.ButtonApply(), Qt::LeftButton);
  EXPECT_EQ(Form.result(), QDialog::Accepted);
}

TEST_F(TScriptedRun, DetectWithoutAGPSGreysTheLinesOut) {
  // The last-sorting port fails as in use and the first finds a device without positions, so no
  // line has a GPS.
  FDetector.Steps = {[&] { FLast->Error.Code = NavMsgErrorPortInUse; }, [&] { Find(FFirst, false); }};
  TFormAutoDetect Form(nullptr, 0, &FDetector);
  Form.show();
  QTRY_VERIFY(!Form.Running() && FDetector.Done == 2);
  EXPECT_EQ(Form.LabelInformation()->text(), QStringLiteral("No GPS found"));
  EXPECT_TRUE(Form.ImageError()->isVisible());
  EXPECT_FALSE(Form.ButtonApply()->isEnabled());
  EXPECT_EQ(Form.GetResult(), FFirst);  // a device without positions, as the detector's first result
  // Without a GPS every line is greyed.
  for (TFrameAutoDetectProgress* F : Form.Frames()) EXPECT_FALSE(F->ActiveLook());
  // Frame 1 is FLast's line, in state 2 for its port error.
  EXPECT_EQ(Form.Frames()[1]->State(), 2);
  EXPECT_EQ(Form.Frames()[1]->LabelError()->text(), QStringLiteral("The port is in use"));
}

struct TVerdictCase {
  const char* Name;
  bool Found, Positions;
  const char* Text;
  bool Error;
};
const TVerdictCase VerdictCases[] = {
    {"Working", true, true, "The GPS is working.", false},
    {"NoPositions", true, false, "The GPS is not working.", true},
    {"Silent", false, false, "The GPS is not working.", true},
};

class TTestVerdicts : public TScriptedRun, public ::testing::WithParamInterface<TVerdictCase> {};

TEST_P(TTestVerdicts, SayWhetherTheGPSWorks) {
  const TVerdictCase& C = GetParam();
  TScriptedDetector Detector;
  auto* Entry = static_cast<TScriptedEntry*>(Detector.AddPort(FPortA));
  Detector.Steps = {[&] {
    if (C.Found) Find(Entry, C.Positions);
  }};
  // Mode 1 is the test mode: the title reads "GPS Test", Apply is hidden and Cancel becomes
  // "&Close".
  TFormAutoDetect Form(nullptr, 1, &Detector);
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("GPS Test"));
  Form.show();
  EXPECT_FALSE(Form.ButtonApply()->isVisible());
  QTRY_VERIFY(!Form.Running() && Detector.Done == 1);
  EXPECT_EQ(Form.LabelInformation()->text(), QString::fromUtf8(C.Text));
  EXPECT_EQ(Form.ImageError()->isVisible(), C.Error);
  EXPECT_EQ(Form.ButtonCancel()->text(), QStringLiteral("&Close"));
  EXPECT_TRUE(Form.Frames()[0]->ActiveLook());  // never grey in a test
}

INSTANTIATE_TEST_SUITE_P(AutoDetect, TTestVerdicts, ::testing::ValuesIn(VerdictCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The real detector over pseudo-terminals: one that talks NMEA at 4800 baud, one that is silent.
class TRealDetection : public TKvLibTest {
 protected:
  // The pseudo-terminals are allowed before RefreshPorts, and both ports must then be listed by
  // the manager.
  void SetUp() override {
    TKvLibTest::SetUp();
    ASSERT_FALSE(FTalker.Slave().empty());
    ASSERT_FALSE(FSilent.Slave().empty());
    AllowPseudoTerminals({FTalker.Slave(), FSilent.Slave()});
    FManager.reset(NavMsgDeviceManagerCreate());
    FManager->RefreshPorts(1);
    FTalkerPort = FindPort(*FManager, FTalker.Slave());
    FSilentPort = FindPort(*FManager, FSilent.Slave());
    ASSERT_NE(FTalkerPort, nullptr);
    ASSERT_NE(FSilentPort, nullptr);
  }
  // The GPS settings' trials, listening briefly.
  static void AddTrials(INavMsgDetectPort* Entry) {
    // One 9600-baud trial of the other protocol, then NMEA at seven baud rates with stop bits 0
    // and 2, fifteen trials, each waiting only briefly through SetWaitTimes.
    const auto Add = [&](int32_t Protocol, int32_t Baud, int32_t Stop) {
      TKvPtr<INavMsgDetectSettings> T = MakeTrial(Protocol, Baud, Stop);
      IKvError* E = nullptr;
      // Line mode 2 for NMEA trials, 0 for the other.
      T->GetPortSettings()->SetLineMode(Protocol == NavMsgProtocolNMEA ? 2 : 0, E);
      T->SetWaitTimes(0.3, 0.4);
      Entry->AddTrial(T.release());
    };
    Add(NavMsgProtocolGarmin, 9600, 0);
    for (const int32_t Stop : {0, 2})
      for (const int32_t Baud : {4800, 9600, 14400, 19200, 38400, 57600, 115200}) Add(NavMsgProtocolNMEA, Baud, Stop);
  }
  // The talker sends at 4800 baud, the rate of one of the NMEA trials.
  TNMEATalker FTalker{B4800};
  TPseudoTerminal FSilent;
  TKvPtr<INavMsgDeviceManager> FManager;
  INavMsgDevice* FTalkerPort = nullptr;
  INavMsgDevice* FSilentPort = nullptr;
};

TEST_F(TRealDetection, FindsTheTalkingPortAndNotTheSilentOne) {
  // Qt's complaints about the ports' notifiers on a thread it does not know.
  static QStringList Complaints;
  Complaints.clear();
  // Keeps only the messages about QSocketNotifier; the handler is a lambda without captures, hence
  // the static list.
  const QtMessageHandler Previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& M) {
    if (M.contains(QLatin1String("QSocketNotifier"))) Complaints << M;
  });
  TFormAutoDetect Form(nullptr, 0, FManager.get());
  AddTrials(Form.Detector()->AddPort(FSilentPort));
  AddTrials(Form.Detector()->AddPort(FTalkerPort));
  Form.show();
  QTRY_VERIFY_WITH_TIMEOUT(Form.Running(), 2000);
  // The dialog answers while the detector works.
  QTRY_VERIFY_WITH_TIMEOUT(!Form.Running(), 30000);
  // The earlier handler is put back before the results are checked.
  qInstallMessageHandler(Previous);
  EXPECT_TRUE(Complaints.isEmpty()) << Complaints.join(u'\n').toStdString();
  // The line whose entry has the given port, or null.
  const auto Line = [&](const INavMsgDevice* Port) {
    for (TFrameAutoDetectProgress* F : Form.Frames())
      if (F->Entry()->GetPort() == Port) return F;
    return static_cast<TFrameAutoDetectProgress*>(nullptr);
  };
  ASSERT_NE(Line(FTalkerPort), nullptr);
  // The talker's line reaches state 5 at 4800 baud and stays active; the silent one ends at state
  // 3, greyed.
  EXPECT_EQ(Line(FTalkerPort)->State(), 5);
  EXPECT_EQ(Line(FTalkerPort)->LabelComBaudrate()->text(), QStringLiteral("Baudrate: 4800"));
  EXPECT_TRUE(Line(FTalkerPort)->ActiveLook());
  EXPECT_EQ(Line(FSilentPort)->State(), 3);
  EXPECT_FALSE(Line(FSilentPort)->ActiveLook());
  EXPECT_EQ(Form.LabelInformation()->text(), QStringLiteral("GPS found on ") + GetPortDescription(FTalkerPort));
  ASSERT_NE(Form.GetResult(), nullptr);
  EXPECT_EQ(Form.GetResult()->GetPort(), FTalkerPort);
  EXPECT_TRUE(Form.ButtonApply()->isEnabled());
  SaveWidgetPicture(Form, QStringLiteral("FrmAutoDetect-found"));
}

TEST_F(TRealDetection, CancelStopsTheRealDetectorAtOnce) {
  TFormAutoDetect Form(nullptr, 0, FManager.get());
  AddTrials(Form.Detector()->AddPort(FSilentPort));
  Form.show();
  QTRY_VERIFY_WITH_TIMEOUT(Form.Running(), 2000);
  // Lets detection get under way before cancelling.
  QTest::qWait(200);
  const auto Start = std::chrono::steady_clock::now();
  QTest::mouseClick(Form.ButtonCancel(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!Form.Running(), 5000);
  // Cancel must end the run within two seconds even while trials are still listening.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
  EXPECT_EQ(Form.result(), QDialog::Rejected);
}

TEST_F(TScriptedRun, Pictures) {
  const auto Make = [this]() -> std::unique_ptr<QWidget> {
    // Shared, so the lambda connected to destroyed keeps the detector alive until the dialog is
    // gone.
    auto Detector = std::make_shared<TScriptedDetector>();
    auto* Last = static_cast<TScriptedEntry*>(Detector->AddPort(Second()));
    auto* FirstEntry = static_cast<TScriptedEntry*>(Detector->AddPort(First()));
    // One step: the last-sorting port is in use and the first finds a GPS with positions that
    // calls itself "GPS 128".
    Detector->Steps = {[=, this] {
      Last->Error.Code = NavMsgErrorPortInUse;
      FirstEntry->Status = 0;
      FirstEntry->Found = FTrialNMEA.get();
      FirstEntry->Flags = NavMsgDetectPositions;
      FirstEntry->Name.Assign("GPS 128");
    }};
    auto Form = std::make_unique<TFormAutoDetect>(nullptr, 0, Detector.get());
    Form->show();
    // Waits up to a minute for the run to finish before the picture is taken.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->Running() && Detector->Done == 1; }, 60000));
    // The detector lives as long as the dialog.
    QObject::connect(Form.get(), &QObject::destroyed, [Detector] {});
    return Form;
  };
  SaveWindowPictures(QStringLiteral("FrmAutoDetect"), 3, Make);
}

}  // namespace
