#include "KvAIS.h"
#include "KvGarmin.h"
#include "KvGarminUSB.h"
#include "KvNMEA.h"
#include "KvNavMsgInternal.h"
#include "KvNavMsgSettings.h"

#include <kvlib/base/KvGPSClock.h>
#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvNavTick.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QFileInfo>
#include <QObject>
#include <QSerialPort>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace {

// Seconds between two tries to open a port again that failed.
constexpr double NavMsgReopenInterval = 2.0;

class TNavMsgDeviceManager;

// An instrument other than the GPS: its settings and the port it is connected to.
class TInstrument final : public INavMsgInstrument {
 public:
  explicit TInstrument(int32_t Type) : FType(Type) {}
  int32_t GetType() const override { return FType; }
  const KvString* GetName() const override { return &FName; }
  void SetName(KvStrView Name) override { FName.Assign(Name.View()); }
  int32_t GetProtocol() const override { return NavMsgProtocolNMEA; }
  INavMsgDevice* GetDevice() const override { return FDevice; }
  double GetTimeout() const override { return FTimeout; }
  bool IsEnabled() const override { return FEnabled; }

  int32_t FType;
  KvString FName;
  INavMsgDevice* FDevice = nullptr;
  double FTimeout = 10;
  bool FEnabled = true;
};

// One port: a serial port of the port table (kind 0), a Garmin receiver on USB (kind 1) or the
// simulator's (kind 2). A serial port is read through Qt's event loop: readyRead hands every chunk
// to the monitor, the line splitter and the decoder. A USB receiver's packets come from its link.
class TDevice final : public INavMsgDevice {
 public:
  TDevice(TNavMsgDeviceManager& Manager, int32_t Kind) : FManager(Manager), FKind(Kind) {}
  ~TDevice() { Close(); }

  int32_t GetKind() const override { return FKind; }
  int32_t GetPortNumber() const override { return FNumber; }
  const KvString* GetPortName() const override { return &FName; }
  const KvString* GetPortDescription() const override { return &FDescription; }
  const KvString* GetDevicePath() const override { return &FPath; }
  bool IsPresent() const override { return FPresent; }
  bool IsActive() const override { return FActive; }
  bool SupportsProtocol(int32_t Protocol) const override {
    // Garmin's binary protocol runs on serial and USB ports; the simulator speaks NMEA only.
    return Protocol == NavMsgProtocolNMEA || (Protocol == NavMsgProtocolGarmin && FKind != NavMsgPortOther);
  }

  int32_t GetBaudRate() const override { return FSettings->GetBaudRate(); }
  void SetBaudRate(int32_t V, IKvError*& Error) override {
    FSettings->SetBaudRate(V, Error);
    Reconfigure(Error);
  }
  int32_t GetDataBits() const override { return FSettings->GetDataBits(); }
  void SetDataBits(int32_t V, IKvError*& Error) override {
    FSettings->SetDataBits(V, Error);
    Reconfigure(Error);
  }
  int32_t GetStopBits() const override { return FSettings->GetStopBits(); }
  void SetStopBits(int32_t V, IKvError*& Error) override {
    FSettings->SetStopBits(V, Error);
    Reconfigure(Error);
  }
  int32_t GetLineMode() const override { return FSettings->GetLineMode(); }
  void SetLineMode(int32_t V, IKvError*& Error) override { FSettings->SetLineMode(V, Error); }
  int32_t GetLineOption() const override { return FSettings->GetLineOptions(); }
  void SetLineOption(int32_t V, IKvError*& Error) override {
    FSettings->SetLineOptions(V, Error);
    Reconfigure(Error);
  }
  void ApplySettings(const INavMsgPortSettings* S, IKvError*& Error) override {
    // All or nothing: checked on a copy first.
    TKvPtr<INavMsgPortSettings> Copy(NavMsgCommPortSettingsCreate());
    Copy->SetBaudRate(S->GetBaudRate(), Error);
    if (!Error) Copy->SetDataBits(S->GetDataBits(), Error);
    if (!Error) Copy->SetStopBits(S->GetStopBits(), Error);
    if (!Error) Copy->SetLineMode(S->GetLineMode(), Error);
    if (!Error) Copy->SetLineOptions(S->GetLineOptions(), Error);
    if (Error) return;
    FSettings->SetBaudRate(S->GetBaudRate(), Error);
    FSettings->SetDataBits(S->GetDataBits(), Error);
    FSettings->SetStopBits(S->GetStopBits(), Error);
    FSettings->SetLineMode(S->GetLineMode(), Error);
    FSettings->SetLineOptions(S->GetLineOptions(), Error);
    Reconfigure(Error);
  }
  void SaveSettings(INavMsgPortSettings* S) const override {
    IKvError* Error = nullptr;  // the values come from a settings object: always valid
    S->SetPortName(FName.View());
    S->SetDescription(FDescription.View());
    S->SetBaudRate(GetBaudRate(), Error);
    S->SetDataBits(GetDataBits(), Error);
    S->SetStopBits(GetStopBits(), Error);
    S->SetLineMode(GetLineMode(), Error);
    S->SetLineOptions(GetLineOption(), Error);
  }

  int32_t GetInstrumentCount() const override;
  INavMsgInstrument* GetInstrument(int32_t Index) const override;

  void SetInputMonitor(TNavMsgMonitor Monitor, void* Data) override {
    FInputMonitor = Monitor;
    FInputData = Monitor ? Data : nullptr;
  }
  void SetOutputMonitor(TNavMsgMonitor Monitor, void* Data) override {
    FOutputMonitor = Monitor;
    FOutputData = Monitor ? Data : nullptr;
  }

  void Write(const char* Bytes, int32_t Count, IKvError*& Error) override;

  // Opens the serial port for communication, speaking Garmin's binary protocol or reading NMEA;
  // false with Error filled when it fails.
  bool Open(bool Garmin, TNavMsgErrorInfo& Error);
  void Close();
  void SetSimulatorActive(bool Active) {
    FActive = Active;
    FSplitter.Clear();
    FDecoder.Reset();
    FAIS.Reset();
  }
  // Bytes received (from the port, or given to the simulator's port).
  void Received(const uint8_t* Bytes, size_t Count);

  TNavMsgDeviceManager& FManager;
  int32_t FKind;
  int32_t FNumber = 0;
  KvString FName;
  KvString FDescription;
  KvString FPath;
  bool FPresent = false;
  bool FActive = false;
  bool FPaused = false;
  bool FGarminMode = false;
  // Any Garmin packet since opening: a receiver that sent none does not respond.
  bool FAnyPacket = false;
  // Failed while communicating (unplugged, not there when communication opened): Update opens it
  // again once its device is back. FGarminWanted: how it was to be opened.
  bool FWaiting = false;
  bool FGarminWanted = false;
  double FLastTry = -1;  // tick clock of the last try to open it again
  TKvPtr<INavMsgPortSettings> FSettings{NavMsgCommPortSettingsCreate()};

 private:
  void Reconfigure(IKvError*& Error) {
    if (Error || !FPort) return;
    if (!NavMsgConfigureSerialPort(*FPort, GetBaudRate(), GetDataBits(), GetStopBits(), GetLineOption()))
      KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorPortSettings)));
  }
  void ReadAvailable();
  void PortFailed(QSerialPort::SerialPortError Error);
  bool OpenUSB(TNavMsgErrorInfo& Error);
  void SendGarmin(uint8_t Id, std::span<const uint8_t> Data);

  TNavMsgMonitor FInputMonitor = nullptr;
  void* FInputData = nullptr;
  TNavMsgMonitor FOutputMonitor = nullptr;
  void* FOutputData = nullptr;
  void GarminPacket(uint8_t Id, std::span<const uint8_t> Data);

  std::unique_ptr<QSerialPort> FPort;
  std::unique_ptr<TGarminUSBLink> FUSB;
  TGarminPacketReader FGarmin;
  TNMEALineSplitter FSplitter;
  TNMEADecoder FDecoder;
  TAISDecoder FAIS;
};

// What Update watches of one instrument while communicating: when data last came, and what was
// reported (0 nothing, 1 or 2 the no-data kind).
struct TWatch {
  bool DataSinceUpdate = false;
  bool EverReceived = false;
  double LastData = -1;
  int32_t Reported = 0;
};

class TNavMsgDeviceManager final : public TNavMsgManagerBase {
 public:
  TNavMsgDeviceManager() {
    FSimulator = std::make_unique<TDevice>(*this, NavMsgPortOther);
    const std::string Text =
        KvLangText({"Simulator", "Simulator", "Simulator", "Simulateur", "Simulador", "Simulatore", "Simulator",
                    "Simulator"})
            .toStdString();
    FSimulator->FName.Assign("Simulator");
    FSimulator->FDescription.Assign(Text);
    FSimulator->FPresent = true;
    FDetector = NavMsgDetectorCreate();
    FTransfer = NavMsgTransferDeviceCreate(*this);
    // The first look at the serial devices runs beside the rest of the start (reading udev and
    // sysfs takes long on a busy machine); whatever needs the ports takes its result first.
    FFirstScan = std::async(std::launch::async, [] { return NavMsgScanSystemPorts(); });
  }
  ~TNavMsgDeviceManager() override {
    TakeFirstScan();
    CloseCommunication();
    if (FGPS) FGPS->ManagerGone();
    FTransfer.reset();
    FDetector.reset();
  }

  int32_t GetDeviceCount() const override { return static_cast<int32_t>(Listed().size()); }
  INavMsgDevice* GetDevice(int32_t I) const override {
    const std::vector<TDevice*> List = Listed();
    return I >= 0 && I < static_cast<int32_t>(List.size()) ? List[static_cast<size_t>(I)] : nullptr;
  }
  int32_t GetUSBDeviceCount() const override { return static_cast<int32_t>(Listed(NavMsgPortGarminUSB).size()); }
  INavMsgDevice* GetUSBDevice(int32_t I) const override {
    const std::vector<TDevice*> List = Listed(NavMsgPortGarminUSB);
    return I >= 0 && I < static_cast<int32_t>(List.size()) ? List[static_cast<size_t>(I)] : nullptr;
  }
  int32_t GetPortCount() const override { return GetDeviceCount() + GetUSBDeviceCount(); }
  INavMsgDevice* GetPort(int32_t I) const override {
    return I < GetDeviceCount() ? GetDevice(I) : GetUSBDevice(I - GetDeviceCount());
  }
  INavMsgDevice* GetSimulatorDevice() const override { return FSimulator.get(); }

  void RefreshPorts(int32_t Flags) override {
    TakeFirstScan();
    ApplyPorts(NavMsgReadPorts((Flags & 1) != 0));
  }
  void ApplyPorts(const std::vector<TNavMsgPortInfo>& Present) {
    for (const auto& D : FDevices) D->FPresent = false;
    for (const TNavMsgPortInfo& P : Present) {
      TDevice* D = Find(P.Name);
      if (!D) D = Add(P.Name);
      D->FPath.Assign(P.Path.toStdString());
      D->FDescription.Assign(P.Description.toStdString());
      D->FNumber = P.Number;
      D->FPresent = true;
    }
    // Garmin receivers on USB: the first is "Garmin USB", further ones are numbered, in bus order.
    const std::vector<TGarminUSBDeviceInfo> Receivers = GarminUSBBus().List();
    for (size_t I = 0; I < Receivers.size(); ++I) {
      const QString Name = GarminUSBPortName(I);
      TDevice* D = Find(Name);
      if (!D) D = Add(Name);
      D->FPath.Assign("usb:" + Receivers[I].Key);
      D->FDescription.Assign(QStringLiteral("%1 (%2)").arg(Name, Receivers[I].Location).toStdString());
      D->FNumber = NavMsgPortNumber(Name);
      D->FPresent = true;
    }
  }

  int32_t GetInstrumentCount() const override { return static_cast<int32_t>(FInstruments.size()); }
  INavMsgInstrument* GetInstrument(int32_t I) const override {
    return I >= 0 && I < GetInstrumentCount() ? FInstruments[static_cast<size_t>(I)].get() : nullptr;
  }
  INavMsgInstrument* AddInstrument(int32_t Type, IKvError*& Error) override {
    if (Type < NavMsgAIS || Type > NavMsgWind || Type == NavMsgGPS) {
      KvSetError(Error, QStringLiteral("AddInstrument: no instrument type %1").arg(Type));
      return nullptr;
    }
    FInstruments.push_back(std::make_unique<TInstrument>(Type));
    return FInstruments.back().get();
  }
  void RemoveInstrument(INavMsgInstrument* Instrument) override {
    FWatches.erase(Instrument);
    std::erase_if(FInstruments, [&](const auto& I) { return I.get() == Instrument; });
  }
  void ConnectInstrument(INavMsgInstrument* Instrument, INavMsgDevice* Port, IKvError*& Error) override {
    TInstrument* I = Own(Instrument);
    if (!I) return KvSetError(Error, QStringLiteral("ConnectInstrument: not an instrument of this manager"));
    if (Port && !Port->SupportsProtocol(I->GetProtocol()))
      return KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorProtocol)));
    I->FDevice = Port;
  }
  void SetInstrumentEnabled(INavMsgInstrument* Instrument, bool Enabled) override {
    if (TInstrument* I = Own(Instrument)) I->FEnabled = Enabled;
  }
  void SetInstrumentTimeout(INavMsgInstrument* Instrument, double Seconds, IKvError*& Error) override {
    TInstrument* I = Own(Instrument);
    if (!I) return KvSetError(Error, QStringLiteral("SetInstrumentTimeout: not an instrument of this manager"));
    if (!(Seconds >= 1 && Seconds <= 3600))
      return KvSetError(Error, QStringLiteral("Timeout %1 s not in [1, 3600]").arg(Seconds));
    I->FTimeout = Seconds;
  }

  void SetRegistryPath(KvStrView Path) override { FRegistryPath.Assign(Path.View()); }
  const KvString* GetRegistryPath() const override { return &FRegistryPath; }
  void LoadFromRegistry(INavGPS* GPS, KvStrView GPSPath, IKvError*& Error) override;
  void SaveToRegistry(INavGPS* GPS, IKvError*& Error) override;
  void WriteSettings(INavGPS* GPS, IKvError*& Error);

  void OpenCommunication(bool Simulation) override;
  void CloseCommunication() override;
  bool IsCommunicating() const override { return FCommunicating; }
  bool IsSimulation() const override { return FCommunicating && FSimulation; }
  void Pause(bool Paused) override {
    for (const auto& D : Devices()) D->FPaused = Paused;
    FSimulator->FPaused = Paused;
  }
  void Update(const TNavTick& Tick) override;
  void SimulateInput(const char* Bytes, int32_t Count) override {
    if (FSimulator->IsActive() && Bytes && Count > 0)
      FSimulator->Received(reinterpret_cast<const uint8_t*>(Bytes), static_cast<size_t>(Count));
  }

  int32_t SendSentence(int32_t Type, KvStrView Body, IKvError*& Error) override {
    if (!FCommunicating) return 0;
    const std::string Sentence = NMEAMakeSentence(Body.View());
    std::vector<INavMsgDevice*> Sent;
    for (const auto& I : FInstruments) {
      INavMsgDevice* D = I->FDevice;
      if (I->FType != Type || !I->FEnabled || !D || std::find(Sent.begin(), Sent.end(), D) != Sent.end()) continue;
      if (!D->IsActive()) continue;
      Sent.push_back(D);
      IKvError* E = nullptr;
      D->Write(Sentence.data(), static_cast<int32_t>(Sentence.size()), E);
      if (E && !Error) Error = E;
    }
    return static_cast<int32_t>(Sent.size());
  }

  void AddDataListener(INavMsgDataListener* L) override {
    if (L && std::find(FDataListeners.begin(), FDataListeners.end(), L) == FDataListeners.end())
      FDataListeners.push_back(L);
  }
  void RemoveDataListener(INavMsgDataListener* L) override { std::erase(FDataListeners, L); }
  void AddEventListener(INavMsgDeviceEvents* L) override {
    if (L && std::find(FEventListeners.begin(), FEventListeners.end(), L) == FEventListeners.end())
      FEventListeners.push_back(L);
  }
  void RemoveEventListener(INavMsgDeviceEvents* L) override { std::erase(FEventListeners, L); }

  int64_t GetSentenceCount() const override { return FSentences; }
  int64_t GetErrorCount() const override { return FErrors; }
  INavMsgDetector* GetDetector() override { return FDetector.get(); }
  INavMsgTransferDevice* GetTransferDevice() override { return FTransfer.get(); }

  void AttachGPS(TNavMsgGPSBase* GPS) override { FGPS = GPS; }
  void DetachGPS(TNavMsgGPSBase* GPS) override {
    if (FGPS != GPS) return;
    FWatches.erase(GPS);
    FGPS = nullptr;
  }
  INavMsgDevice* FindOrAddPort(const QString& Name) override {
    if (Name.isEmpty()) return nullptr;
    if (Name == KvToQString(FSimulator->FName)) return FSimulator.get();
    TDevice* D = Find(Name.toStdString());
    if (!D) {
      D = Add(Name);
      D->FNumber = NavMsgPortNumber(Name);
      D->FDescription.Assign(Name.toStdString());
    }
    return D;
  }

  // The instruments connected to a port, enabled or not (the GPS first), in a stable order.
  std::vector<INavMsgInstrument*> InstrumentsOf(const INavMsgDevice* Device) const {
    std::vector<INavMsgInstrument*> Result;
    if (FGPS && FGPS->GetDevice() == Device) Result.push_back(FGPS);
    for (const auto& I : FInstruments)
      if (I->GetDevice() == Device) Result.push_back(I.get());
    return Result;
  }

  // The enabled instrument of Type on a port that takes its readings: the first in the order of
  // InstrumentsOf. Asked for every sentence, so it builds no list.
  INavMsgInstrument* ReceiverOf(const TDevice& Device, int32_t Type) const {
    if (FGPS && FGPS->GetDevice() == &Device && FGPS->IsEnabled() && FGPS->GetType() == Type) return FGPS;
    for (const auto& I : FInstruments)
      if (I->FDevice == &Device && I->FEnabled && I->FType == Type) return I.get();
    return nullptr;
  }

  // A sentence of a port: counted, decoded, handed on. AIS sentences go on to the port's AIS
  // decoder; a fragment that waits for the rest of its message is data all the same.
  void LineReceived(TDevice& Device, TNMEADecoder& Decoder, TAISDecoder& AIS, std::string_view Line) {
    TNavMsgReading Reading;
    const TNMEAResult Result = Decoder.Decode(Line, Reading);
    if (Result == TNMEAResult::BadChecksum || Result == TNMEAResult::Malformed) {
      ++FErrors;
      return;
    }
    const std::string_view Name(Reading.Sentence);
    if (Result == TNMEAResult::Ignored && (Name == "VDM" || Name == "VDO")) {
      TAISMessage Message;
      const TAISResult R = AIS.Decode(Line, Message);
      if (R != TAISResult::Decoded && R != TAISResult::Pending && R != TAISResult::Unsupported) {
        ++FErrors;
        return;
      }
      ++FSentences;
      if (R == TAISResult::Decoded) Reading.AIS = &Message;
      Dispatch(Device, Reading, R == TAISResult::Decoded);
      return;
    }
    ++FSentences;
    Dispatch(Device, Reading, Result == TNMEAResult::Decoded);
  }

  void PacketsDropped(int64_t Count) { FErrors += Count; }

  // Tries the ports that failed, at most every NavMsgReopenInterval seconds each, once their
  // device is there again: a receiver unplugged and plugged back in is heard again without the
  // sailor's help. A try that fails is not reported again (the port's message says it waits).
  void ReopenPorts(double Clock) {
    for (const auto& D : Devices()) {
      if (!D->FWaiting || D->IsActive()) continue;
      if (D->FLastTry >= 0 && Clock - D->FLastTry < NavMsgReopenInterval) continue;
      D->FLastTry = Clock;
      // The lasting name (a link below /dev/serial/by-id, a multiplexer's link) finds the device
      // again when it came back under another node.
      const QFileInfo Name(KvToQString(D->FName));
      if (Name.isAbsolute() && Name.exists()) D->FPath.Assign(Name.canonicalFilePath().toStdString());
      if (!QFileInfo::exists(KvToQString(D->FPath))) continue;
      TNavMsgErrorInfo Error;
      if (!D->Open(D->FGarminWanted, Error)) continue;
      D->FWaiting = false;
      D->FLastTry = -1;
      // Its instruments start afresh: their silence counts from now, not from the unplugging.
      for (INavMsgInstrument* I : InstrumentsOf(D.get())) {
        const auto W = FWatches.find(I);
        if (W == FWatches.end()) continue;
        W->second.LastData = Clock;
        W->second.Reported = 0;
      }
      NotifyEvents([&](INavMsgDeviceEvents* L) { L->NavMsgPortRestored(D.get()); });
    }
  }

  // A reading of a port: to the instrument that sends such data (the receiver filters it and
  // sets the clock), then, when it holds values, to every data listener.
  void Dispatch(TDevice& Device, TNavMsgReading& Reading, bool Decoded) {
    INavMsgInstrument* Instrument = ReceiverOf(Device, Reading.InstrumentType);
    // The simulator's port feeds the GPS whatever port the receiver is set to.
    if (!Instrument && Device.FKind == NavMsgPortOther && Reading.InstrumentType == NavMsgGPS && FGPS)
      Instrument = FGPS;
    Reading.Instrument = Instrument;
    if (Instrument) {
      const bool Counts = Reading.InstrumentType != NavMsgGPS || Instrument != FGPS ||
                          NMEAIsPositionSentence(Reading) || std::string_view(Reading.Sentence) == "PVT";
      if (Counts) DataArrived(Instrument);
      if (Instrument == FGPS) FGPS->ReadingReceived(Reading);
    }
    if (!Decoded) return;
    const std::vector<INavMsgDataListener*> Listeners = FDataListeners;
    for (INavMsgDataListener* L : Listeners)
      if (std::find(FDataListeners.begin(), FDataListeners.end(), L) != FDataListeners.end())
        L->NavMsgDataReceived(Reading);
  }

  // Calls Call for each event listener; a listener may add or remove listeners meanwhile, and
  // one that was removed is not called any more, also within this notification.
  template <class F>
  void NotifyEvents(F&& Call) {
    const std::vector<INavMsgDeviceEvents*> Listeners = FEventListeners;
    for (INavMsgDeviceEvents* L : Listeners)
      if (std::find(FEventListeners.begin(), FEventListeners.end(), L) != FEventListeners.end()) Call(L);
  }

  void PortError(TDevice& Device, const TNavMsgErrorInfo& Error, bool WhileOpening) {
    NotifyEvents([&](INavMsgDeviceEvents* L) { L->NavMsgPortError(&Device, Error, WhileOpening); });
  }

 private:
  // The first scan's ports in the list; UI thread.
  void TakeFirstScan() const {
    if (!FFirstScan.valid()) return;
    std::vector<TNavMsgPortInfo> Ports = FFirstScan.get();
    const_cast<TNavMsgDeviceManager*>(this)->ApplyPorts(NavMsgNumberPorts(std::move(Ports), true));
  }
  const std::vector<std::unique_ptr<TDevice>>& Devices() const {
    TakeFirstScan();
    return FDevices;
  }
  TDevice* Find(std::string_view Name) const {
    for (const auto& D : Devices())
      if (D->FName.View() == Name) return D.get();
    return nullptr;
  }
  TDevice* Find(const QString& Name) const { return Find(Name.toStdString()); }
  TDevice* Add(const QString& Name) {
    FDevices.push_back(std::make_unique<TDevice>(*this, IsGarminUSBPortName(Name) ? NavMsgPortGarminUSB
                                                                                   : NavMsgPortSerial));
    FDevices.back()->FName.Assign(Name.toStdString());
    return FDevices.back().get();
  }
  static QString GarminUSBPortName(size_t Index) {
    return Index == 0 ? QStringLiteral("Garmin USB") : QStringLiteral("Garmin USB %1").arg(Index + 1);
  }
  static bool IsGarminUSBPortName(const QString& Name) { return Name.startsWith(QLatin1String("Garmin USB")); }
  TInstrument* Own(INavMsgInstrument* Instrument) const {
    for (const auto& I : FInstruments)
      if (I.get() == Instrument) return I.get();
    return nullptr;
  }
  // The listed ports of a kind: present ones, and absent ones an instrument still uses, by number.
  std::vector<TDevice*> Listed(int32_t Kind = NavMsgPortSerial) const {
    std::vector<TDevice*> List;
    for (const auto& D : Devices())
      if (D->FKind == Kind && (D->FPresent || !InstrumentsOf(D.get()).empty())) List.push_back(D.get());
    std::stable_sort(List.begin(), List.end(),
                     [](const TDevice* A, const TDevice* B) { return A->FNumber < B->FNumber; });
    return List;
  }

  void DataArrived(INavMsgInstrument* Instrument) {
    if (!FCommunicating) return;
    TWatch& W = FWatches[Instrument];
    W.DataSinceUpdate = true;
    // The first data, and the first after a no-data report, are announced.
    if (!W.EverReceived || W.Reported != 0) {
      W.EverReceived = true;
      W.Reported = 0;
      NotifyEvents([&](INavMsgDeviceEvents* L) { L->NavMsgDataReceived(Instrument); });
    }
  }
  void ConnectionError(INavMsgInstrument* Instrument, int32_t Code) {
    NotifyEvents([&](INavMsgDeviceEvents* L) { L->NavMsgConnectionError(Instrument, Code, true); });
  }
  // The instruments Update watches: enabled, receiving, with an open port.
  std::vector<INavMsgInstrument*> Watched() const {
    std::vector<INavMsgInstrument*> Result;
    const auto Receiving = [](const INavMsgInstrument* I) {
      return I->IsEnabled() && I->GetType() != NavMsgAutopilot && I->GetType() != NavMsgRepeater;
    };
    if (FSimulation) {
      if (FGPS && FGPS->IsEnabled()) Result.push_back(FGPS);
      return Result;
    }
    if (FGPS && Receiving(FGPS) && FGPS->GetDevice() && FGPS->GetDevice()->IsActive()) Result.push_back(FGPS);
    for (const auto& I : FInstruments)
      if (Receiving(I.get()) && I->GetDevice() && I->GetDevice()->IsActive()) Result.push_back(I.get());
    return Result;
  }

  std::vector<std::unique_ptr<TDevice>> FDevices;
  mutable std::future<std::vector<TNavMsgPortInfo>> FFirstScan;
  std::unique_ptr<TDevice> FSimulator;
  std::vector<std::unique_ptr<TInstrument>> FInstruments;
  TNavMsgGPSBase* FGPS = nullptr;
  std::vector<INavMsgDataListener*> FDataListeners;
  std::vector<INavMsgDeviceEvents*> FEventListeners;
  std::map<INavMsgInstrument*, TWatch> FWatches;
  std::unique_ptr<TNavMsgDetectorBase> FDetector;
  std::unique_ptr<TNavMsgTransferBase> FTransfer;
  KvString FRegistryPath;
  bool FCommunicating = false;
  bool FSimulation = false;
  double FOpenTime = -1;  // tick time of the first Update after opening; -1 before it
  int64_t FSentences = 0;
  int64_t FErrors = 0;
};

int32_t TDevice::GetInstrumentCount() const { return static_cast<int32_t>(FManager.InstrumentsOf(this).size()); }

INavMsgInstrument* TDevice::GetInstrument(int32_t Index) const {
  const auto List = FManager.InstrumentsOf(this);
  return Index >= 0 && Index < static_cast<int32_t>(List.size()) ? List[static_cast<size_t>(Index)] : nullptr;
}

bool TDevice::Open(bool Garmin, TNavMsgErrorInfo& Error) {
  if (FPort || FUSB) return true;
  if (FKind == NavMsgPortGarminUSB) return OpenUSB(Error);
  auto Port = std::make_unique<QSerialPort>();
  if (!NavMsgOpenSerialPort(*Port, KvToQString(FPath), GetBaudRate(), GetDataBits(), GetStopBits(), GetLineOption(),
                            Error))
    return false;
  FPort = std::move(Port);
  QObject::connect(FPort.get(), &QSerialPort::readyRead, FPort.get(), [this] { ReadAvailable(); });
  QObject::connect(FPort.get(), &QSerialPort::errorOccurred, FPort.get(),
                   [this](QSerialPort::SerialPortError E) { PortFailed(E); });
  FSplitter.Clear();
  FDecoder.Reset();
  FAIS.Reset();
  FGarmin.Clear();
  FGarminMode = Garmin;
  FAnyPacket = false;
  FActive = true;
  if (Garmin) {
    // Who is there, then positions once a second.
    IKvError* E = nullptr;
    const std::string Request = GarminMakePacket(GarminProductRequest, {});
    Write(Request.data(), static_cast<int32_t>(Request.size()), E);
    const std::string Start = GarminMakeCommand(GarminStartPVT);
    if (!E) Write(Start.data(), static_cast<int32_t>(Start.size()), E);
  }
  // A failed first write has closed the port and reported itself.
  return true;
}

bool TDevice::OpenUSB(TNavMsgErrorInfo& Error) {
  const QString Path = KvToQString(FPath);
  TGarminUSBStatus Status = TGarminUSBStatus::NoDevice;
  std::unique_ptr<IGarminUSBHandle> Handle;
  if (FPresent && Path.startsWith(QLatin1String("usb:"))) Handle = GarminUSBBus().Open(Path.mid(4).toStdString(), Status);
  if (!Handle) {
    const int32_t Code = Status == TGarminUSBStatus::NoDevice                                   ? NavMsgErrorPortMissing
                         : Status == TGarminUSBStatus::Busy || Status == TGarminUSBStatus::Access ? NavMsgErrorPortInUse
                                                                                                  : NavMsgErrorPortOpen;
    Error = NavMsgMakeError(Code, "open", GarminUSBStatusText(Status));
    return false;
  }
  FUSB = std::make_unique<TGarminUSBLink>(
      std::move(Handle), nullptr,
      [this](uint16_t Id, std::span<const uint8_t> Data) {
        if (FPaused || Id > 0xFF) return;
        if (FInputMonitor) FInputMonitor(FInputData, this, Data.data(), static_cast<int32_t>(Data.size()));
        GarminPacket(static_cast<uint8_t>(Id), Data);
      },
      [this](TGarminUSBStatus Lost) {
        const TNavMsgErrorInfo Info = NavMsgMakeError(NavMsgErrorPortRead, "read", GarminUSBStatusText(Lost));
        Close();
        FManager.PortError(*this, Info, false);
      });
  FDecoder.Reset();
  FGarminMode = true;
  FAnyPacket = false;
  FActive = true;
  // Who is there, then positions once a second; both wait for the session.
  SendGarmin(GarminProductRequest, {});
  const uint8_t Start[2] = {static_cast<uint8_t>(GarminStartPVT & 0xFF), static_cast<uint8_t>(GarminStartPVT >> 8)};
  if (FUSB) SendGarmin(GarminCommand, Start);
  return true;
}

void TDevice::SendGarmin(uint8_t Id, std::span<const uint8_t> Data) {
  if (!FUSB || FUSB->Send(Id, Data)) return;
  const TNavMsgErrorInfo Info = NavMsgMakeError(NavMsgErrorPortWrite, "write", GarminUSBStatusText(TGarminUSBStatus::Error));
  Close();
  FManager.PortError(*this, Info, false);
}

void TDevice::GarminPacket(uint8_t Id, std::span<const uint8_t> Data) {
  FAnyPacket = true;
  // The USB layer is reliable: no acknowledgements there.
  if (Id != GarminAck && Id != GarminNak && FKind != NavMsgPortGarminUSB) {
    const std::string Ack = GarminMakeAck(Id);
    IKvError* E = nullptr;  // a failed write closes the port and is reported as a port error
    Write(Ack.data(), static_cast<int32_t>(Ack.size()), E);
  }
  if (Id == GarminPVT) {
    TNavMsgReading Reading;
    if (GarminDecodePVT(Data, Reading)) FManager.Dispatch(*this, Reading, true);
  }
}

void TDevice::Close() {
  FActive = false;
  TGarminUSBLink::Dispose(std::move(FUSB));
  if (!FPort) return;
  // The port may be closing from inside one of its own signals: let Qt delete it afterwards.
  QSerialPort* Port = FPort.release();
  QObject::disconnect(Port, nullptr, nullptr, nullptr);
  Port->close();
  Port->deleteLater();
}

void TDevice::ReadAvailable() {
  if (!FPort) return;
  const QByteArray Bytes = FPort->readAll();
  if (Bytes.isEmpty() || FPaused) return;
  Received(reinterpret_cast<const uint8_t*>(Bytes.constData()), static_cast<size_t>(Bytes.size()));
}

void TDevice::Received(const uint8_t* Bytes, size_t Count) {
  if (FPaused) return;
  if (FInputMonitor) FInputMonitor(FInputData, this, Bytes, static_cast<int32_t>(Count));
  if (FGarminMode) {
    const int64_t Bad = FGarmin.GetBad();
    FGarmin.Add(Bytes, Count, [this](uint8_t Id, std::span<const uint8_t> Data) { GarminPacket(Id, Data); });
    FManager.PacketsDropped(FGarmin.GetBad() - Bad);
  } else {
    FSplitter.Add(Bytes, Count, [this](std::string_view Line) { FManager.LineReceived(*this, FDecoder, FAIS, Line); });
  }
}

void TDevice::PortFailed(QSerialPort::SerialPortError Error) {
  if (Error == QSerialPort::NoError || !FPort) return;
  // Timeouts of blocking calls are not failures of the line.
  if (Error == QSerialPort::TimeoutError) return;
  const bool Writing = Error == QSerialPort::WriteError;
  const TNavMsgErrorInfo Info =
      NavMsgMakeError(Writing ? NavMsgErrorPortWrite : NavMsgErrorPortRead, Writing ? "write" : "read",
                      FPort->errorString());
  Close();
  FWaiting = FManager.IsCommunicating();
  FManager.PortError(*this, Info, false);
}

void TDevice::Write(const char* Bytes, int32_t Count, IKvError*& Error) {
  if (Count <= 0) return;
  if (FKind == NavMsgPortOther) {
    // The simulator's port has no line: what is sent only reaches the monitor.
    if (FOutputMonitor && FActive)
      FOutputMonitor(FOutputData, this, reinterpret_cast<const uint8_t*>(Bytes), Count);
    return;
  }
  if (!FPort) return KvSetError(Error, KvToQString(NavMsgErrorCodeToStr(NavMsgErrorPortWrite)));
  if (FPort->write(Bytes, Count) != Count) {
    const TNavMsgErrorInfo Info = NavMsgMakeError(NavMsgErrorPortWrite, "write", FPort->errorString());
    KvSetError(Error, KvToQString(Info.Text2));
    Close();
    FWaiting = FManager.IsCommunicating();
    FManager.PortError(*this, Info, false);
    return;
  }
  if (FOutputMonitor) FOutputMonitor(FOutputData, this, reinterpret_cast<const uint8_t*>(Bytes), Count);
}

void TNavMsgDeviceManager::OpenCommunication(bool Simulation) {
  CloseCommunication();
  FCommunicating = true;
  FSimulation = Simulation;
  FOpenTime = -1;
  FWatches.clear();
  if (FGPS) FGPS->CommunicationChanged(true);
  if (Simulation) {
    FSimulator->SetSimulatorActive(true);
    return;
  }
  std::vector<INavMsgInstrument*> All;
  if (FGPS) All.push_back(FGPS);
  for (const auto& I : FInstruments) All.push_back(I.get());
  std::vector<TDevice*> Failed;
  for (INavMsgInstrument* I : All) {
    if (!I->IsEnabled()) continue;
    auto* Device = static_cast<TDevice*>(I->GetDevice());
    if (!Device) {
      ConnectionError(I, NavMsgErrorNoPort);
      continue;
    }
    if (!Device->SupportsProtocol(I->GetProtocol())) {
      ConnectionError(I, NavMsgErrorProtocol);
      continue;
    }
    if (Device->IsActive() || std::find(Failed.begin(), Failed.end(), Device) != Failed.end()) continue;
    TNavMsgErrorInfo Error;
    Device->FGarminWanted = I->GetProtocol() == NavMsgProtocolGarmin;
    if (!Device->Open(Device->FGarminWanted, Error)) {
      Failed.push_back(Device);
      // A device not plugged in yet is opened as soon as it comes.
      Device->FWaiting = true;
      PortError(*Device, Error, true);
    }
  }
}

void TNavMsgDeviceManager::CloseCommunication() {
  for (const auto& D : Devices()) {
    D->Close();
    D->FWaiting = false;
    D->FLastTry = -1;
  }
  FSimulator->SetSimulatorActive(false);
  const bool Was = FCommunicating;
  FCommunicating = false;
  FSimulation = false;
  FWatches.clear();
  if (Was) {
    if (FGPS) FGPS->CommunicationChanged(false);
    NavMsgGetGPSClock()->ClearGPSTime();
  }
}

void TNavMsgDeviceManager::Update(const TNavTick& Tick) {
  if (!FCommunicating) return;
  if (FOpenTime < 0) FOpenTime = Tick.Time;
  if (!FSimulation) ReopenPorts(Tick.Time);
  for (INavMsgInstrument* I : Watched()) {
    TWatch& W = FWatches[I];
    if (W.DataSinceUpdate) {
      W.DataSinceUpdate = false;
      W.LastData = Tick.Time;
      continue;
    }
    const double Timeout = I->GetTimeout();
    // A Garmin receiver answers every packet: silence from the start is no answer at all.
    auto* Device = static_cast<TDevice*>(I->GetDevice());
    if (I == FGPS && Device && Device->FGarminMode && !Device->FAnyPacket) {
      if (W.Reported == 0 && Tick.Time - FOpenTime >= Timeout) {
        W.Reported = 1;
        NotifyEvents([&](INavMsgDeviceEvents* L) { L->NavMsgConnectionError(I, NavMsgErrorNotResponding, true); });
      }
      continue;
    }
    int32_t Kind = 0;
    if (W.LastData < 0 && Tick.Time - FOpenTime >= Timeout)
      Kind = 1;
    else if (W.LastData >= 0 && Tick.Time - W.LastData >= Timeout)
      Kind = 2;
    if (Kind == 0 || W.Reported == Kind) continue;
    W.Reported = Kind;
    NotifyEvents([&](INavMsgDeviceEvents* L) { L->NavMsgNoData(I, Kind); });
  }
  if (FGPS) FGPS->CheckTimeout(Tick.Time);
}

// Settings below the registry path: "Devices\GPS" (the receiver), "Devices\Instrument<n>" (the
// others: "Type", "Name", "Enabled", "PortName", "Timeout"), "Ports\Port<n>" (line settings of
// every port an instrument uses, the receiver's first).
void TNavMsgDeviceManager::LoadFromRegistry(INavGPS* GPS, KvStrView GPSPath, IKvError*& Error) {
  IAppRegistry* Reg = GetAppReg();
  const QString Base = KvToQString(FRegistryPath);
  int Root = 0;
  QString Key;
  IKvError* First = nullptr;
  IKvError* E = nullptr;
  if (GPS) {
    TKvPtr<INavMsgGPSSettings> S(NavMsgGPSSettingsCreate());
    S->LoadFromRegistry(GPSPath, E);
    if (!E) GPS->LoadSettings(S.get(), E);
    if (E && !First) First = E;
  }
  // Without a registry path there is only the receiver to load.
  if (FRegistryPath.Length() == 0) {
    Error = First;
    return;
  }
  if (!AppRegSplitKeyPath(FRegistryPath.View(), Root, Key)) {
    if (!First) KvSetError(First, QStringLiteral("\"%1\" is not a path of the settings store.").arg(Base));
    Error = First;
    return;
  }
  TKvPtr<IKvStrList> Names(StrListCreate());
  E = nullptr;
  Reg->GetSubKeyNames(Root, (Key + QStringLiteral("\\Ports")).toStdString(), Names.get(), E);
  if (E && !First) First = E;
  for (int32_t I = 0; I < Names->Count(); ++I) {
    TKvPtr<INavMsgPortSettings> S(NavMsgCommPortSettingsCreate());
    E = nullptr;
    S->LoadFromRegistry((Base + QStringLiteral("\\Ports\\") + KvToQString(*Names->Get(I))).toStdString(), E);
    if (!E && S->GetKind() == NavMsgPortSerial)
      if (INavMsgDevice* D = FindOrAddPort(KvToQString(*S->GetPortName()))) D->ApplySettings(S.get(), E);
    if (E && !First) First = E;
  }
  // The instruments are replaced only by a list that could be read: a store that fails here must
  // not leave the boat without them, nor have them saved over as none.
  E = nullptr;
  Reg->GetSubKeyNames(Root, (Key + QStringLiteral("\\Devices")).toStdString(), Names.get(), E);
  if (E) {
    Error = First ? First : E;
    return;
  }
  for (const auto& I : FInstruments) FWatches.erase(I.get());
  FInstruments.clear();
  for (int32_t I = 0; I < Names->Count(); ++I) {
    const std::string Sub = (Key + QStringLiteral("\\Devices\\") + KvToQString(*Names->Get(I))).toStdString();
    const int32_t Type = Reg->ReadIntegerDef(Root, Sub, "Type", -1);
    if (Type == NavMsgGPS) continue;
    E = nullptr;
    auto* Instrument = static_cast<TInstrument*>(AddInstrument(Type, E));
    if (!Instrument) {
      if (!First) First = E;
      continue;
    }
    Reg->ReadStringDef(Root, Sub, "Name", "", &Instrument->FName);
    Instrument->FEnabled = Reg->ReadBoolDef(Root, Sub, "Enabled", 1);
    const double Timeout = Reg->ReadFloatDef(Root, Sub, "Timeout", 10);
    if (Timeout >= 1 && Timeout <= 3600) Instrument->FTimeout = Timeout;
    KvString PortName;
    Reg->ReadStringDef(Root, Sub, "PortName", "", &PortName);
    Instrument->FDevice = FindOrAddPort(KvToQString(PortName));
  }
  Error = First;
}

void TNavMsgDeviceManager::SaveToRegistry(INavGPS* GPS, IKvError*& Error) {
  // The whole set-up is stored together or not at all: a crash half-way must not leave new
  // instruments pointing at ports whose settings were not written yet.
  IAppRegistry* Reg = GetAppReg();
  Reg->BeginUpdate(Error);
  if (!Error) WriteSettings(GPS, Error);
  IKvError* EndError = nullptr;
  Reg->EndUpdate(EndError);
  if (!Error) Error = EndError;
}

void TNavMsgDeviceManager::WriteSettings(INavGPS* GPS, IKvError*& Error) {
  IAppRegistry* Reg = GetAppReg();
  int Root = 0;
  QString Key;
  if (!AppRegSplitKeyPath(FRegistryPath.View(), Root, Key))
    return KvSetError(Error,
                      QStringLiteral("\"%1\" is not a path of the settings store.").arg(KvToQString(FRegistryPath)));
  const QString Base = KvToQString(FRegistryPath);
  if (GPS) {
    TKvPtr<INavMsgGPSSettings> S(NavMsgGPSSettingsCreate());
    GPS->SaveSettings(S.get());
    S->SaveToRegistry((Base + QStringLiteral("\\Devices\\GPS")).toStdString(), Error);
    if (Error) return;
  }
  std::vector<const INavMsgDevice*> Ports;
  if (GPS && GPS->GetPort() && GPS->GetPort()->GetKind() != NavMsgPortOther) Ports.push_back(GPS->GetPort());
  int32_t N = 0;
  for (const auto& I : FInstruments) {
    const std::string Sub = (Key + QStringLiteral("\\Devices\\Instrument%1").arg(++N)).toStdString();
    Reg->WriteInteger(Root, Sub, "Type", I->FType, Error);
    if (!Error) Reg->WriteString(Root, Sub, "Name", I->FName.View(), Error);
    if (!Error) Reg->WriteBool(Root, Sub, "Enabled", I->FEnabled, Error);
    if (!Error) Reg->WriteFloat(Root, Sub, "Timeout", I->FTimeout, Error);
    if (!Error)
      Reg->WriteString(Root, Sub, "PortName", I->FDevice ? I->FDevice->GetPortName()->View() : std::string_view(),
                       Error);
    if (Error) return;
    if (I->FDevice && I->FDevice->GetKind() != NavMsgPortOther &&
        std::find(Ports.begin(), Ports.end(), I->FDevice) == Ports.end())
      Ports.push_back(I->FDevice);
  }
  for (size_t P = 0; P < Ports.size(); ++P) {
    TKvPtr<INavMsgPortSettings> S(NavMsgCommPortSettingsCreate());
    Ports[P]->SaveSettings(S.get());
    S->SaveToRegistry((Base + QStringLiteral("\\Ports\\Port%1").arg(P + 1)).toStdString(), Error);
    if (Error) return;
  }
  // Only now the keys of what is no longer there.
  TKvPtr<IKvStrList> Names(StrListCreate());
  for (const auto& [Folder, Keep] : {std::pair{QStringLiteral("Devices"), N}, std::pair{QStringLiteral("Ports"), 0}}) {
    Reg->GetSubKeyNames(Root, (Key + u'\\' + Folder).toStdString(), Names.get(), Error);
    if (Error) return;
    for (int32_t I = 0; I < Names->Count(); ++I) {
      const QString Name = KvToQString(*Names->Get(I));
      bool Used = false;
      if (Folder == QLatin1String("Devices")) {
        Used = Name.compare(QLatin1String("GPS"), Qt::CaseInsensitive) == 0 && GPS;
        for (int32_t J = 1; J <= Keep && !Used; ++J)
          Used = Name.compare(QStringLiteral("Instrument%1").arg(J), Qt::CaseInsensitive) == 0;
      } else {
        for (size_t J = 1; J <= Ports.size() && !Used; ++J)
          Used = Name.compare(QStringLiteral("Port%1").arg(J), Qt::CaseInsensitive) == 0;
      }
      if (!Used) Reg->DeleteKey(Root, (Key + u'\\' + Folder + u'\\' + Name).toStdString(), Error);
      if (Error) return;
    }
  }
}

}  // namespace

INavMsgDeviceManager* NavMsgDeviceManagerCreate() { return new TNavMsgDeviceManager(); }
