/*
 * Tests the port detector against a pseudo-terminal whose slave end is driven by a talker at 38400
 * baud. The fixture allows the slave path, creates a device manager and looks up the port for that
 * path. AddWithTrials then registers the port with the detector and queues fifteen trial settings
 * in a fixed order, since the tests refer to trials by index. Each test calls Prepare before Run.
 * Run reports progress through a callback with a data pointer, and the outcome is read back from
 * the port entry.
 */
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>

#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

class TDetectorTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // An empty slave path means the pseudo-terminal did not open, so there is no port to test.
    ASSERT_FALSE(FTalker.Slave().empty());
    // The allowance comes before the manager is created, and FindPort then looks the slave up in
    // that manager's list.
    AllowPseudoTerminals({FTalker.Slave()});
    FManager.reset(NavMsgDeviceManagerCreate());
    FPort = FindPort(*FManager, FTalker.Slave());
    ASSERT_NE(FPort, nullptr);
  }
  // The trials of the GPS settings: Garmin at 9600, then NMEA at seven rates with one stop bit and
  // again with two.
  INavMsgDetectPort* AddWithTrials(INavMsgDetector* Detector) {
    INavMsgDetectPort* Entry = Detector->AddPort(FPort);
    const auto Add = [&](int32_t Protocol, int32_t Baud, int32_t Stop, int32_t Mode) {
      INavMsgDetectSettings* T = NavMsgDetectSettingsCreate();
      // E is shared by the five port setters and checked only after all of them, so a failure in
      // any one shows as a non-null E.
      IKvError* E = nullptr;
      T->SetProtocol(Protocol);
      T->GetPortSettings()->SetBaudRate(Baud, E);
      T->GetPortSettings()->SetLineMode(Mode, E);
      T->GetPortSettings()->SetLineOptions(0, E);
      T->GetPortSettings()->SetStopBits(Stop, E);
      T->GetPortSettings()->SetDataBits(8, E);
      T->SetWaitTimes(0.4, 0.4);
      EXPECT_EQ(E, nullptr);
      // The order of AddTrial calls sets the indices that GetTrial uses: index 0 is Garmin, 1–7
      // are NMEA with stop bits 0, and 8–14 are NMEA with stop bits 2.
      Entry->AddTrial(T);
    };
    Add(NavMsgProtocolGarmin, 9600, 0, 0);
    for (const int32_t Stop : {0, 2})
      for (const int32_t Baud : {4800, 9600, 14400, 19200, 38400, 57600, 115200})
        Add(NavMsgProtocolNMEA, Baud, Stop, 2);
    return Entry;
  }

  TNMEATalker FTalker{B38400};
  TKvPtr<INavMsgDeviceManager> FManager;
  INavMsgDevice* FPort = nullptr;
};

TEST_F(TDetectorTest, FindsTheTalkerAtTheRightBaudTrial) {
  INavMsgDetector* Detector = FManager->GetDetector();
  INavMsgDetectPort* Entry = AddWithTrials(Detector);
  Detector->Prepare(true);
  int Calls = 0;
  IKvError* Error = nullptr;
  const int32_t Result = Detector->Run(
      false, [](void* Data) { ++*static_cast<int*>(Data); }, &Calls, Error);
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(Error, nullptr);
  // More than five progress calls show that Run reported during the trials and not just once at
  // the end.
  EXPECT_GT(Calls, 5);
  ASSERT_EQ(Detector->GetResultCount(), 1);
  EXPECT_EQ(Detector->GetResult(0), Entry);
  ASSERT_NE(Entry->GetFoundSettings(), nullptr);
  // Trial 5 follows Garmin (0) and the stop-bits-0 rates 4800, 9600, 14400 and 19200 (1–4), so it
  // is NMEA at 38400, the talker's rate.
  EXPECT_EQ(Entry->GetFoundSettings(), Entry->GetTrial(5));
  EXPECT_EQ(Entry->GetFoundSettings()->GetPortSettings()->GetBaudRate(), 38400);
  EXPECT_EQ(Entry->GetFoundSettings()->GetPortSettings()->GetStopBits(), 0);
  EXPECT_EQ(Entry->GetFoundSettings()->GetProtocol(), NavMsgProtocolNMEA);
  EXPECT_EQ(Entry->GetFlags() & NavMsgDetectPositions, NavMsgDetectPositions);
  EXPECT_EQ(Entry->GetBrand(), 3);  // it spoke Garmin's proprietary sentences
  EXPECT_EQ(Entry->GetStatus(), 0);
  EXPECT_EQ(Entry->GetError(), 0);
  // The detector leaves the port closed after its run.
  EXPECT_FALSE(FPort->IsActive());
  Detector->Clear();
  EXPECT_EQ(Detector->GetPortEntryCount(), 0);
}

TEST_F(TDetectorTest, AbortFromTheProgressCallbackEndsTheRun) {
  INavMsgDetector* Detector = FManager->GetDetector();
  INavMsgDetectPort* Entry = AddWithTrials(Detector);
  Detector->Prepare(true);
  struct TState {
    INavMsgDetector* Detector;
    int Calls = 0;
  } State{Detector};
  IKvError* Error = nullptr;
  const int32_t Result = Detector->Run(
      false,
      [](void* Data) {
        auto* S = static_cast<TState*>(Data);
        // The abort is requested from inside the third progress call, so Run must notice it
        // between trials rather than finish all fifteen.
        if (++S->Calls == 3) S->Detector->Abort();
      },
      &State, Error);
  // Result 2 is what an aborted run returns, and it leaves no results.
  EXPECT_EQ(Result, 2);
  EXPECT_EQ(Detector->GetResultCount(), 0);
  EXPECT_EQ(Entry->GetStatus(), 0);
  EXPECT_LT(State.Calls, 10);
}

TEST_F(TDetectorTest, PortInUseByTheCommunicationIsReportedAsInUse) {
  TKvPtr<INavGPS> GPS(NavGPSCreate(FManager.get()));
  IKvError* Error = nullptr;
  GPS->SetPort(FPort, Error);
  // The GPS holds the port and communication is opened, so the detector finds the port already
  // active.
  FManager->OpenCommunication(false);
  ASSERT_TRUE(FPort->IsActive());
  INavMsgDetector* Detector = FManager->GetDetector();
  INavMsgDetectPort* Entry = AddWithTrials(Detector);
  Detector->Prepare(true);
  // The run itself succeeds; the conflict is reported only on the entry, as PortInUse with no
  // settings found.
  EXPECT_EQ(Detector->Run(true, nullptr, nullptr, Error), 0);
  EXPECT_EQ(Entry->GetError(), NavMsgErrorPortInUse);
  EXPECT_EQ(Entry->GetFoundSettings(), nullptr);
  FManager->CloseCommunication();
}

}  // namespace
