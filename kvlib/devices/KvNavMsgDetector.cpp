/*
 * Finds which serial or Garmin USB port a receiver answers on by trying each port entry's list of
 * protocol and line settings in turn. Run walks the entries in order, and RunEntry runs each trial
 * in two phases: it listens for a checksummed NMEA sentence or a Garmin product answer within the
 * data wait, then for a position within the position wait. The first trial that answered becomes
 * the entry's found settings, with its brand, name and flags. Progress goes to the caller's
 * callback about every 50 ms. Prepare resets the entries before a run; Abort and Clear may come
 * from another thread, are checked before each trial and at each listening step, and the results
 * are the entries with found settings, in entry order.
 */
#include "KvGarmin.h"
#include "KvGarminUSB.h"
#include "KvNMEA.h"
#include "KvNavMsgInternal.h"
#include "KvNavMsgSettings.h"

#include <kvlib/base/KvInternal.h>

#include <QElapsedTimer>
#include <QSerialPort>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// How often the detector reports progress while it listens, in milliseconds.
constexpr int ProgressStep = 50;

class TDetectSettings final : public INavMsgDetectSettings {
 public:
  int32_t GetProtocol() const override { return FProtocol; }
  void SetProtocol(int32_t Protocol) override { FProtocol = Protocol; }
  INavMsgPortSettings* GetPortSettings() const override { return FPort.get(); }
  void SetWaitTimes(double DataWait, double PositionWait) override {
    // A non-finite wait falls back to its default, and every wait is clamped to 0.05..60 s:
    // SetWaitTimes(NaN, 100) gives 2.5 and 60.
    FDataWait = std::clamp(std::isfinite(DataWait) ? DataWait : 2.5, 0.05, 60.0);
    FPositionWait = std::clamp(std::isfinite(PositionWait) ? PositionWait : 3.0, 0.05, 60.0);
  }
  double GetDataWait() const override { return FDataWait; }
  double GetPositionWait() const override { return FPositionWait; }

 private:
  int32_t FProtocol = NavMsgProtocolNMEA;
  TKvPtr<INavMsgPortSettings> FPort{NavMsgCommPortSettingsCreate()};
  // A receiver talks once a second: long enough for two or three sentences.
  double FDataWait = 2.5;
  // Second phase: how long to wait for a position once the port has answered; the trial counts as
  // found even when none comes.
  double FPositionWait = 3.0;
};

class TDetectPort final : public INavMsgDetectPort {
 public:
  explicit TDetectPort(INavMsgDevice* Port) : FPort(Port) {}

  INavMsgDevice* GetPort() const override { return FPort; }
  void AddTrial(INavMsgDetectSettings* Trial) override {
    // Null trials are skipped; each trial is held in the entry's list for the entry's lifetime.
    if (Trial) FTrials.emplace_back(Trial);
  }
  int32_t GetTrialCount() const override { return static_cast<int32_t>(FTrials.size()); }
  INavMsgDetectSettings* GetTrial(int32_t I) const override {
    return I >= 0 && I < GetTrialCount() ? FTrials[static_cast<size_t>(I)].get() : nullptr;
  }
  int32_t GetStatus() const override { return FStatus; }
  double GetProgress() const override { return FProgress; }
  INavMsgDetectSettings* GetCurrentTrial() const override { return FCurrent; }
  INavMsgDetectSettings* GetFoundSettings() const override { return FFound; }
  int32_t GetFlags() const override { return FFlags; }
  int32_t GetError() const override { return FError.Code; }
  const TNavMsgErrorInfo& GetErrorInfo() const override { return FError; }
  int32_t GetBrand() const override { return FBrand; }
  int32_t GetModel() const override { return FModel; }
  const KvString* GetDetectedName() const override { return &FName; }

  // Back to the state before any run: status 0, no result, no error, brand 1 and an empty name;
  // the trials stay.
  void Reset() {
    FStatus = 0;
    FProgress = 0;
    FCurrent = FFound = nullptr;
    FFlags = 0;
    FError = TNavMsgErrorInfo();
    FBrand = 1;
    FModel = 0;
    FName.Assign("");
  }

  INavMsgDevice* FPort;
  std::vector<TKvPtr<INavMsgDetectSettings>> FTrials;
  // 0 idle, 1 a trial is starting, 2 listening for any answer, 3 listening for a position.
  int32_t FStatus = 0;
  // Fraction of the entry's trials begun, 0..1; it is 1 once the entry is done.
  double FProgress = 0;
  INavMsgDetectSettings* FCurrent = nullptr;
  // One of FTrials, so it stays valid while the entry keeps its trials.
  INavMsgDetectSettings* FFound = nullptr;
  int32_t FFlags = 0;
  TNavMsgErrorInfo FError;
  int32_t FBrand = 1;
  int32_t FModel = 0;
  KvString FName;
};

// What one trial heard.
struct THeard {
  // A checksummed sentence or a Garmin product answer: the trial's settings reach the receiver.
  bool Sentence = false;
  bool Position = false;
  // Stays 1 when nothing identified the maker.
  int32_t Brand = 1;
  std::string Name;
};

class TNavMsgDetector final : public TNavMsgDetectorBase {
 public:
  INavMsgDetectPort* AddPort(INavMsgDevice* Port) override {
    // Entries are held by unique_ptr, so the returned pointer survives later growth of the vector
    // and stays valid until the list is cleared.
    FEntries.push_back(std::make_unique<TDetectPort>(Port));
    return FEntries.back().get();
  }
  int32_t GetPortEntryCount() const override { return static_cast<int32_t>(FEntries.size()); }
  INavMsgDetectPort* GetPortEntry(int32_t I) const override {
    return I >= 0 && I < GetPortEntryCount() ? FEntries[static_cast<size_t>(I)].get() : nullptr;
  }
  // The flag is not used; clears a pending abort and every entry's results before a run.
  void Prepare(bool) override {
    FAbort = false;
    for (const auto& E : FEntries) E->Reset();
  }
  int32_t Run(bool TestMode, TNavMsgDetectProgress Progress, void* Data, IKvError*& Error) override;
  void Abort() override { FAbort = true; }
  bool IsRunning() const override { return FRunning; }
  int32_t GetResultCount() const override {
    return static_cast<int32_t>(std::count_if(FEntries.begin(), FEntries.end(), [](const auto& E) { return E->FFound; }));
  }
  INavMsgDetectPort* GetResult(int32_t Index) const override {
    // Counts Index down at each found entry: with entries found, not found, found, Index 1 returns
    // the third.
    for (const auto& E : FEntries)
      if (E->FFound && Index-- == 0) return E.get();
    return nullptr;
  }
  void Clear() override {
    // Entries are in use while running; the run's end clears them then.
    if (FRunning) {
      FAbort = FClearAfterRun = true;
      return;
    }
    FEntries.clear();
  }

 private:
  // Listens on an open port for Seconds, until Done says enough; false when aborted.
  template <class F>
  bool Listen(QSerialPort& Port, double Seconds, TNavMsgDetectProgress Progress, void* Data, F&& Done) {
    QElapsedTimer Clock;
    Clock.start();
    // Each pass waits up to ProgressStep ms for data, so a silent port makes about 50 passes in a
    // 2.5 s wait, each reporting progress and checking Done.
    while (Clock.elapsed() < Seconds * 1000) {
      if (FAbort) return false;
      if (Port.waitForReadyRead(ProgressStep)) {
        const QByteArray Bytes = Port.readAll();
        const auto* Received = reinterpret_cast<const uint8_t*>(Bytes.constData());
        if (FGarminMode)
          FGarmin.Add(Received, static_cast<size_t>(Bytes.size()),
                      [&](uint8_t Id, std::span<const uint8_t> Packet) { GarminHeard(Port, Id, Packet); });
        else
          FSplitter.Add(Received, static_cast<size_t>(Bytes.size()), [&](std::string_view Line) { Heard(Line); });
      }
      if (Progress) Progress(Data);
      if (Done()) return true;
    }
    // Time ran out: true unless an abort came during the last pass.
    return !FAbort;
  }
  void Heard(std::string_view Line) {
    TNavMsgReading R;
    const TNMEAResult Result = FDecoder.Decode(Line, R);
    // Only a sentence with a matching checksum proves the rate: noise at a wrong rate can look like
    // anything else.
    if (Line.find('*') == std::string_view::npos ||
        (Result != TNMEAResult::Decoded && Result != TNMEAResult::Ignored))
      return;
    // Ignored counts too: a valid sentence the decoder does not use still proves the line
    // settings.
    FHeard.Sentence = true;
    if (NMEAIsPositionSentence(R)) FHeard.Position = true;
    const std::string_view Name(R.Sentence);
    // Proprietary prefixes set the brand number; PGRM gives 3, the number a Garmin product answer
    // also sets, and a later sentence may replace an earlier brand.
    if (Name.starts_with("PGRM")) FHeard.Brand = 3;
    else if (Name.starts_with("PFEC")) FHeard.Brand = 2;
    else if (Name.starts_with("PMGN")) FHeard.Brand = 4;
  }
  void GarminHeard(QSerialPort& Port, uint8_t Id, std::span<const uint8_t> Data) {
    // Every packet other than an ack or nak is answered with an ack.
    if (Id != GarminAck && Id != GarminNak) Send(Port, GarminMakeAck(Id));
    if (Id == GarminProductData) {
      FHeard.Sentence = true;
      FHeard.Brand = 3;
      FHeard.Name = GarminProductName(Data);
    } else if (Id == GarminPVT) {
      TNavMsgReading R;
      if (GarminDecodePVT(Data, R)) FHeard.Position = true;
    }
  }
  static void Send(QSerialPort& Port, const std::string& Bytes) {
    Port.write(Bytes.data(), static_cast<qint64>(Bytes.size()));
    // Waits at most one progress step for the bytes to go out; the outcome of the write is not
    // checked.
    Port.waitForBytesWritten(ProgressStep);
  }
  // Runs the trials of one entry; false when aborted.
  bool RunEntry(TDetectPort& E, TNavMsgDetectProgress Progress, void* Data);
  // A Garmin receiver on USB: asked who it is, then for positions. False when aborted.
  bool RunUSBTrial(TDetectPort& E, INavMsgDetectSettings& Trial, TNavMsgDetectProgress Progress, void* Data);
  // Reads the session's packets for Seconds, until Done says enough; false when aborted or when
  // the receiver went (E.FError then says so).
  template <class F>
  bool ListenUSB(TGarminUSBSession& Session, TDetectPort& E, double Seconds, TNavMsgDetectProgress Progress,
                 void* Data, F&& Done);

  std::vector<std::unique_ptr<TDetectPort>> FEntries;
  // Abort, IsRunning and Clear may come from another thread than the one in Run.
  std::atomic<bool> FAbort{false};
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FClearAfterRun{false};
  TNMEALineSplitter FSplitter;
  TNMEADecoder FDecoder;
  TGarminPacketReader FGarmin;
  bool FGarminMode = false;
  THeard FHeard;
};

bool TNavMsgDetector::RunEntry(TDetectPort& E, TNavMsgDetectProgress Progress, void* Data) {
  const int32_t Count = E.GetTrialCount();
  // A rate the driver refuses is no fault of the port when other rates opened.
  bool AnyOpened = false;
  // Stops at the first trial that answered; the later trials are not tried.
  for (int32_t T = 0; T < Count && !E.FFound; ++T) {
    INavMsgDetectSettings* Trial = E.GetTrial(T);
    E.FCurrent = Trial;
    // With 4 trials, the third begins at 0.5.
    E.FProgress = static_cast<double>(T) / Count;
    E.FStatus = 1;
    if (Progress) Progress(Data);
    if (FAbort) return false;
    // A port already open for communication cannot be probed, so no further trial is tried.
    if (E.FPort->IsActive()) {
      E.FError = NavMsgMakeError(NavMsgErrorPortInUse, "open", QString());
      break;
    }
    if (E.FPort->GetKind() == NavMsgPortGarminUSB) {
      // USB ports take only Garmin trials; RunUSBTrial returns false only on abort.
      if (Trial->GetProtocol() != NavMsgProtocolGarmin) continue;
      if (!RunUSBTrial(E, *Trial, Progress, Data)) return false;
      continue;
    }
    // Any other kind, such as the simulator's port, is skipped.
    if (E.FPort->GetKind() != NavMsgPortSerial) continue;
    const INavMsgPortSettings* S = Trial->GetPortSettings();
    QSerialPort Port;
    TNavMsgErrorInfo Error;
    if (!NavMsgOpenSerialPort(Port, KvToQString(*E.FPort->GetDevicePath()), S->GetBaudRate(), S->GetDataBits(),
                              S->GetStopBits(), S->GetLineOptions(), Error)) {
      E.FError = Error;
      // A port that is not there or not free stays so for every further trial.
      if (Error.Code == NavMsgErrorPortMissing || Error.Code == NavMsgErrorPortInUse) break;
      continue;
    }
    AnyOpened = true;
    FSplitter.Clear();
    FDecoder.Reset();
    FGarmin.Clear();
    FGarminMode = Trial->GetProtocol() == NavMsgProtocolGarmin;
    // Each trial starts with empty decoders and a fresh THeard, so that bytes read at the previous
    // rate do not count.
    FHeard = THeard();
    E.FStatus = 2;
    // A Garmin receiver is asked who it is; an NMEA talker is only listened to.
    if (FGarminMode) Send(Port, GarminMakePacket(GarminProductRequest, {}));
    if (!Listen(Port, Trial->GetDataWait(), Progress, Data, [&] { return FHeard.Sentence; })) return false;
    // Nothing heard at this rate: the next trial runs, and the QSerialPort closes as it leaves
    // scope.
    if (!FHeard.Sentence) continue;
    E.FStatus = 3;
    if (FGarminMode) Send(Port, GarminMakeCommand(GarminStartPVT));
    if (!Listen(Port, Trial->GetPositionWait(), Progress, Data, [&] { return FHeard.Position; })) return false;
    // Found whether or not a position came; FFlags tells which.
    E.FFound = Trial;
    E.FBrand = FHeard.Brand;
    E.FName.Assign(FHeard.Name);
    E.FFlags = FHeard.Position ? NavMsgDetectPositions : 0;
    // A port that finally answered has no error to show.
    E.FError = TNavMsgErrorInfo();
  }
  // Trial 1 refused its rate and trial 2 opened but heard nothing: the entry ends with no error
  // instead of the settings one.
  if (AnyOpened && E.FError.Code == NavMsgErrorPortSettings) E.FError = TNavMsgErrorInfo();
  E.FStatus = 0;
  E.FProgress = 1;
  E.FCurrent = nullptr;
  return true;
}

template <class F>
bool TNavMsgDetector::ListenUSB(TGarminUSBSession& Session, TDetectPort& E, double Seconds,
                                TNavMsgDetectProgress Progress, void* Data, F&& Done) {
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < Seconds * 1000) {
    if (FAbort) return false;
    TGarminUSBPacket P;
    const TGarminUSBStatus S = Session.Read(P, ProgressStep);
    // Any status other than Ok or Timeout ends listening and sets a read error on the entry.
    if (S != TGarminUSBStatus::Ok && S != TGarminUSBStatus::Timeout) {
      E.FError = NavMsgMakeError(NavMsgErrorPortRead, "read", GarminUSBStatusText(S));
      return false;
    }
    if (S == TGarminUSBStatus::Ok) {
      if (P.Type == GarminUSBLayer && P.Id == GarminUSBSessionStarted) {
        // The session is open: now the receiver can be asked.
        if (Session.Send(GarminProductRequest, {}) != TGarminUSBStatus::Ok) return false;
      } else if (P.Type == GarminUSBApplication && P.Id == GarminProductData) {
        FHeard.Sentence = true;
        FHeard.Brand = 3;
        FHeard.Name = GarminProductName(P.Data);
      } else if (P.Type == GarminUSBApplication && P.Id == GarminPVT) {
        TNavMsgReading R;
        if (GarminDecodePVT(P.Data, R)) FHeard.Position = true;
      }
    }
    if (Progress) Progress(Data);
    if (Done()) return true;
  }
  return !FAbort;
}

bool TNavMsgDetector::RunUSBTrial(TDetectPort& E, INavMsgDetectSettings& Trial, TNavMsgDetectProgress Progress,
                                  void* Data) {
  const QString Path = KvToQString(*E.FPort->GetDevicePath());
  TGarminUSBStatus Status = TGarminUSBStatus::NoDevice;
  std::unique_ptr<IGarminUSBHandle> Handle;
  // The path is "usb:" followed by the key that the bus opens.
  if (E.FPort->IsPresent() && Path.startsWith(QLatin1String("usb:")))
    Handle = GarminUSBBus().Open(Path.mid(4).toStdString(), Status);
  if (!Handle) {
    // Any status other than NoDevice is reported as port in use.
    E.FError = NavMsgMakeError(Status == TGarminUSBStatus::NoDevice ? NavMsgErrorPortMissing : NavMsgErrorPortInUse,
                               "open", GarminUSBStatusText(Status));
    // True: the failure is recorded on the entry and the next trial may still run.
    return true;
  }
  TGarminUSBSession Session(std::move(Handle));
  FHeard = THeard();
  E.FStatus = 2;
  // A session that would not start leaves the trial unfound, with no error recorded.
  if (Session.Start() != TGarminUSBStatus::Ok) return true;
  const bool Heard = ListenUSB(Session, E, Trial.GetDataWait(), Progress, Data, [&] { return FHeard.Sentence; });
  if (FAbort) return false;
  if (!Heard || !FHeard.Sentence) return true;
  E.FStatus = 3;
  // The command id goes out as two bytes, low byte first.
  const uint8_t Start[2] = {static_cast<uint8_t>(GarminStartPVT & 0xFF), static_cast<uint8_t>(GarminStartPVT >> 8)};
  Session.Send(GarminCommand, Start);
  // The result is not needed: a receiver that named itself is found with or without a position.
  ListenUSB(Session, E, Trial.GetPositionWait(), Progress, Data, [&] { return FHeard.Position; });
  if (FAbort) return false;
  E.FFound = &Trial;
  E.FBrand = 3;
  E.FName.Assign(FHeard.Name);
  E.FFlags = FHeard.Position ? NavMsgDetectPositions : 0;
  E.FError = TNavMsgErrorInfo();
  return true;
}

int32_t TNavMsgDetector::Run(bool, TNavMsgDetectProgress Progress, void* Data, IKvError*& Error) {
  // exchange makes a second, concurrent Run fail with code 1 instead of sharing the entries.
  if (FRunning.exchange(true)) {
    KvSetError(Error, QStringLiteral("The detection is already running"));
    return 1;
  }
  bool Aborted = false;
  for (size_t I = 0; I < FEntries.size() && !Aborted; ++I) {
    TDetectPort& E = *FEntries[I];
    if (!RunEntry(E, Progress, Data)) {
      // An abort leaves the interrupted entry idle; the later entries keep the state Prepare gave
      // them.
      E.FStatus = 0;
      E.FCurrent = nullptr;
      Aborted = true;
    }
  }
  // One final progress call after all entries, skipped on abort.
  if (Progress && !Aborted) Progress(Data);
  // An abort that came after the last check still makes the result 2.
  Aborted = Aborted || FAbort;
  FAbort = false;
  if (FClearAfterRun.exchange(false)) FEntries.clear();
  // Last: once it reads false, another thread may use the entries.
  FRunning = false;
  return Aborted ? 2 : 0;
}

}  // namespace

INavMsgDetectSettings* NavMsgDetectSettingsCreate() { return new TDetectSettings(); }

std::unique_ptr<TNavMsgDetectorBase> NavMsgDetectorCreate() { return std::make_unique<TNavMsgDetector>(); }
