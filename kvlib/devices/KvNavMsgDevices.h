#pragma once
// The device family: the device manager with its ports (INavMsgDevice: serial ports of the port
// table, a Garmin USB port kind, and the simulator's port), the instruments attached to them
// (INavMsgInstrument), and the GPS detector. Ports are read on the UI thread through Qt's event
// loop (never blocking it): every NMEA sentence, or Garmin position packet of a receiver set to
// Garmin's protocol, is decoded into a TNavMsgReading and handed to the data listeners;
// communication and data problems go to the event listeners. Every object here
// belongs to the manager and lives as long as it (a port that disappears stays, not present), so
// callers may keep the pointers. UI thread only.
//
// Error codes of the family (NavMsgErrorCodeToStr gives their text):
//   0x3      the device does not respond (a Garmin receiver sent nothing within its timeout)
//   0xC000F  the instrument is not connected to a port
//   0x30000  the port does not exist          0x30001  the port is in use
//   0x30002  the port cannot be opened        0x30003  reading failed, port closed
//   0x30004  writing failed, port closed      0x30005  the protocol is not supported on this port
//   0x3000D  invalid port settings

#include "KvNavMsgData.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>

#include <cstdint>

struct TNavTick;
class INavGPS;
class INavMsgDevice;
class INavMsgPortSettings;
class INavMsgTransferDevice;

constexpr int32_t NavMsgErrorNotResponding = 0x3;
constexpr int32_t NavMsgErrorNoPort = 0xC000F;
constexpr int32_t NavMsgErrorPortMissing = 0x30000;
constexpr int32_t NavMsgErrorPortInUse = 0x30001;
constexpr int32_t NavMsgErrorPortOpen = 0x30002;
constexpr int32_t NavMsgErrorPortRead = 0x30003;
constexpr int32_t NavMsgErrorPortWrite = 0x30004;
constexpr int32_t NavMsgErrorProtocol = 0x30005;
constexpr int32_t NavMsgErrorPortSettings = 0x3000D;

// The text of an error code, in the current language; "Error <hex>" for an unknown code.
KvString NavMsgErrorCodeToStr(int32_t Code);

// The details of a port error: what was being done ("open", "read", "write"; may be empty) and
// the system's own message.
struct TNavMsgErrorInfo {
  int32_t Code = 0;
  KvString Text1;
  KvString Text2;
};

// Port kinds, instrument types and protocols as the family counts them.
constexpr int32_t NavMsgPortSerial = 0;
constexpr int32_t NavMsgPortGarminUSB = 1;
constexpr int32_t NavMsgPortOther = 2;
constexpr int32_t NavMsgProtocolGarmin = 1;
constexpr int32_t NavMsgProtocolNMEA = 2;
enum TNavMsgInstrumentType : int32_t {
  NavMsgAIS = 0,
  NavMsgAutopilot = 1,
  NavMsgCompass = 2,
  NavMsgGPS = 3,
  NavMsgLog = 4,
  NavMsgRepeater = 5,
  NavMsgSounder = 6,
  NavMsgWind = 7,
};

// Called with every chunk of bytes received on (input) or sent to (output) a port.
using TNavMsgMonitor = void (*)(void* Data, INavMsgDevice* Device, const uint8_t* Bytes, int32_t Count);

class INavMsgInstrument {
 public:
  virtual int32_t GetType() const = 0;
  // The user's name; empty when none was given.
  virtual const KvString* GetName() const = 0;
  virtual void SetName(KvStrView Name) = 0;
  virtual int32_t GetProtocol() const = 0;
  // The port it is connected to; null for none.
  virtual INavMsgDevice* GetDevice() const = 0;
  // Seconds without data after which it is reported silent.
  virtual double GetTimeout() const = 0;
  virtual bool IsEnabled() const = 0;

 protected:
  ~INavMsgInstrument() = default;
};

class INavMsgDevice {
 public:
  // 0 serial, 1 Garmin USB, 2 other (the simulator's port).
  virtual int32_t GetKind() const = 0;
  // The port's stable number in the port table (1, 2, ...); 0 for the simulator's port.
  virtual int32_t GetPortNumber() const = 0;
  // Stable name (the device's lasting path, for example below /dev/serial/by-id), by which the
  // settings find the port again; and the text shown for it (the device path, with the
  // adapter's own description when it has one).
  virtual const KvString* GetPortName() const = 0;
  virtual const KvString* GetPortDescription() const = 0;
  // The device file opened, for example "/dev/ttyUSB0".
  virtual const KvString* GetDevicePath() const = 0;
  virtual bool IsPresent() const = 0;
  // Open in the running communication.
  virtual bool IsActive() const = 0;
  virtual bool SupportsProtocol(int32_t Protocol) const = 0;

  // Line settings (INavMsgPortSettings gives the values allowed); applied at once to an open
  // port. Bad values give Error and change nothing.
  virtual int32_t GetBaudRate() const = 0;
  virtual void SetBaudRate(int32_t BaudRate, IKvError*& Error) = 0;
  virtual int32_t GetDataBits() const = 0;
  virtual void SetDataBits(int32_t DataBits, IKvError*& Error) = 0;
  virtual int32_t GetStopBits() const = 0;
  virtual void SetStopBits(int32_t Code, IKvError*& Error) = 0;
  virtual int32_t GetLineMode() const = 0;
  virtual void SetLineMode(int32_t Mode, IKvError*& Error) = 0;
  virtual int32_t GetLineOption() const = 0;
  virtual void SetLineOption(int32_t Options, IKvError*& Error) = 0;
  // Copies the line settings from or into a settings object.
  virtual void ApplySettings(const INavMsgPortSettings* Settings, IKvError*& Error) = 0;
  virtual void SaveSettings(INavMsgPortSettings* Settings) const = 0;

  virtual int32_t GetInstrumentCount() const = 0;
  virtual INavMsgInstrument* GetInstrument(int32_t Index) const = 0;

  // Null Monitor detaches. One monitor per direction.
  virtual void SetInputMonitor(TNavMsgMonitor Monitor, void* Data) = 0;
  virtual void SetOutputMonitor(TNavMsgMonitor Monitor, void* Data) = 0;

  // Sends bytes on the open port (NMEA output); Error when it is not open or writing fails.
  virtual void Write(const char* Bytes, int32_t Count, IKvError*& Error) = 0;

 protected:
  ~INavMsgDevice() = default;
};

// Events of the running communication, on the UI thread. NoDataKind: 1 nothing received since
// communication was opened, 2 nothing received during the instrument's timeout. DataReceived
// follows the first data after opening and after every no-data report.
class INavMsgDeviceEvents {
 public:
  virtual void NavMsgPortError(INavMsgDevice* Port, const TNavMsgErrorInfo& Error, bool WhileOpening) = 0;
  virtual void NavMsgConnectionError(INavMsgInstrument* Instrument, int32_t Code, bool WhileConnecting) = 0;
  virtual void NavMsgNoData(INavMsgInstrument* Instrument, int32_t NoDataKind) = 0;
  virtual void NavMsgDataReceived(INavMsgInstrument* Instrument) = 0;
  // A port that failed (in use, or when communication opened) is open again: its device came back.
  virtual void NavMsgPortRestored(INavMsgDevice* Port) { (void)Port; }

 protected:
  ~INavMsgDeviceEvents() = default;
};

// One trial of the detector: a protocol and the line settings to try, and how long to listen
// (seconds): for any valid sentence, then for position sentences once the device answered.
class INavMsgDetectSettings : public IKvObject {
 public:
  virtual int32_t GetProtocol() const = 0;
  virtual void SetProtocol(int32_t Protocol) = 0;
  // Belongs to the trial.
  virtual INavMsgPortSettings* GetPortSettings() const = 0;
  // Each clamped to 0.05 .. 60 s; 2.5 and 3.0 s until set.
  virtual void SetWaitTimes(double DataWait, double PositionWait) = 0;
  virtual double GetDataWait() const = 0;
  virtual double GetPositionWait() const = 0;
};

INavMsgDetectSettings* NavMsgDetectSettingsCreate();

// Flag of GetFlags: position sentences were received on the found settings.
constexpr int32_t NavMsgDetectPositions = 0x100;

// One port under detection with its trials, tried in the order added.
class INavMsgDetectPort {
 public:
  virtual INavMsgDevice* GetPort() const = 0;
  // Takes Trial over.
  virtual void AddTrial(INavMsgDetectSettings* Trial) = 0;
  virtual int32_t GetTrialCount() const = 0;
  virtual INavMsgDetectSettings* GetTrial(int32_t Index) const = 0;
  // 0 finished (or not started), 1 opening the port with a trial's settings, 2 listening,
  // 3 asking the device (waiting for positions).
  virtual int32_t GetStatus() const = 0;
  // 0..1 over all trials of the port.
  virtual double GetProgress() const = 0;
  // Null when none.
  virtual INavMsgDetectSettings* GetCurrentTrial() const = 0;
  virtual INavMsgDetectSettings* GetFoundSettings() const = 0;
  virtual int32_t GetFlags() const = 0;
  // The last port error code of the run (0 none) with its texts.
  virtual int32_t GetError() const = 0;
  virtual const TNavMsgErrorInfo& GetErrorInfo() const = 0;
  // What the device said of itself: brand 1..6 (1 generic NMEA when it said nothing), model,
  // name ("" when unknown).
  virtual int32_t GetBrand() const = 0;
  virtual int32_t GetModel() const = 0;
  virtual const KvString* GetDetectedName() const = 0;

 protected:
  ~INavMsgDetectPort() = default;
};

using TNavMsgDetectProgress = void (*)(void* Data);

// Runs the trials of every port, one port after the other, each trial opening the port with its
// settings and listening. Runs inside Run, calling Progress several times a second from the thread
// that called Run (the caller may process events there). Run may be called on a worker thread:
// then the entries are the run's until Run returns, and only Abort and IsRunning may be called
// meanwhile, from any thread.
class INavMsgDetector {
 public:
  // The entry belongs to the detector.
  virtual INavMsgDetectPort* AddPort(INavMsgDevice* Port) = 0;
  virtual int32_t GetPortEntryCount() const = 0;
  virtual INavMsgDetectPort* GetPortEntry(int32_t Index) const = 0;
  // Resets every entry's results before a run (keeps ports and trials).
  virtual void Prepare(bool ResetResults) = 0;
  // 0 finished, 2 aborted, 1 failed (Error set). A port's trials stop at the first that finds a
  // device; test and detect mode run alike (the caller gives a test one trial).
  virtual int32_t Run(bool TestMode, TNavMsgDetectProgress Progress, void* Data, IKvError*& Error) = 0;
  // Safe at any time, also from inside Progress; Run ends soon after.
  virtual void Abort() = 0;
  virtual bool IsRunning() const = 0;
  // The entries that found a device, in the order of the entries.
  virtual int32_t GetResultCount() const = 0;
  virtual INavMsgDetectPort* GetResult(int32_t Index) const = 0;
  // Forgets every entry.
  virtual void Clear() = 0;

 protected:
  ~INavMsgDetector() = default;
};

class INavMsgDeviceManager : public IKvObject {
 public:
  // Serial ports of the port table (present ones, and absent ones still used by an instrument),
  // in the order of their numbers.
  virtual int32_t GetDeviceCount() const = 0;
  virtual INavMsgDevice* GetDevice(int32_t Index) const = 0;
  // Garmin receivers on USB (present ones, and absent ones still used by an instrument), named
  // "Garmin USB", "Garmin USB 2", ... in bus order; their device path is "usb:" and the bus and port.
  virtual int32_t GetUSBDeviceCount() const = 0;
  virtual INavMsgDevice* GetUSBDevice(int32_t Index) const = 0;
  // Every port: serial, then Garmin USB.
  virtual int32_t GetPortCount() const = 0;
  virtual INavMsgDevice* GetPort(int32_t Index) const = 0;
  // The port of the simulator (kind 2); always there.
  virtual INavMsgDevice* GetSimulatorDevice() const = 0;
  // Reads the system's ports again; Flags bit 0: also the pseudo-terminals of the settings.
  virtual void RefreshPorts(int32_t Flags) = 0;

  // Instruments other than the GPS (which NavGPSCreate attaches). Owned by the manager.
  virtual int32_t GetInstrumentCount() const = 0;
  virtual INavMsgInstrument* GetInstrument(int32_t Index) const = 0;
  virtual INavMsgInstrument* AddInstrument(int32_t Type, IKvError*& Error) = 0;
  virtual void RemoveInstrument(INavMsgInstrument* Instrument) = 0;
  // Port null disconnects; Error for a protocol the port does not support.
  virtual void ConnectInstrument(INavMsgInstrument* Instrument, INavMsgDevice* Port, IKvError*& Error) = 0;
  virtual void SetInstrumentEnabled(INavMsgInstrument* Instrument, bool Enabled) = 0;
  virtual void SetInstrumentTimeout(INavMsgInstrument* Instrument, double Seconds, IKvError*& Error) = 0;

  // The full key path of the manager's settings (IAppRegistry::GetKeyPath).
  virtual void SetRegistryPath(KvStrView Path) = 0;
  virtual const KvString* GetRegistryPath() const = 0;
  // Reads the GPS's settings at GPSPath, the ports' line settings below <path>\Ports and the
  // other instruments below <path>\Devices; the GPS is connected to its stored port when that
  // port is known. Values that are missing keep their defaults; Error names the first problem.
  // Without a registry path only the GPS is loaded.
  virtual void LoadFromRegistry(INavGPS* GPS, KvStrView GPSPath, IKvError*& Error) = 0;
  // Writes all of it below the registry path: every value is written over the old one, and only
  // then are the keys of ports and instruments no longer in use deleted, so that a failure midway
  // never leaves less than was stored before.
  virtual void SaveToRegistry(INavGPS* GPS, IKvError*& Error) = 0;

  // Opens the ports of the enabled instruments (or only the simulator's port). Failures are
  // reported as events, not here; communication counts as open even when a port failed.
  virtual void OpenCommunication(bool Simulation) = 0;
  virtual void CloseCommunication() = 0;
  virtual bool IsCommunicating() const = 0;
  virtual bool IsSimulation() const = 0;
  // Pauses reading (the ports stay open; bytes that arrive meanwhile are dropped); for transfers.
  virtual void Pause(bool Paused) = 0;
  // Timeouts: no-data reports and the GPS's lost fix. Tick.Time is the clock of the timeouts.
  virtual void Update(const TNavTick& Tick) = 0;
  // Bytes as if received on the simulator's port (the simulator's NMEA).
  virtual void SimulateInput(const char* Bytes, int32_t Count) = 0;
  // NMEA output: "$" + Body + checksum + CR LF to the open port of every enabled instrument of
  // Type (repeater and autopilot take sentences); the number of ports written. Error for the
  // first port that failed (which is then closed and reported as a port error).
  virtual int32_t SendSentence(int32_t Type, KvStrView Body, IKvError*& Error) = 0;

  virtual void AddDataListener(INavMsgDataListener* Listener) = 0;
  virtual void RemoveDataListener(INavMsgDataListener* Listener) = 0;
  virtual void AddEventListener(INavMsgDeviceEvents* Listener) = 0;
  virtual void RemoveEventListener(INavMsgDeviceEvents* Listener) = 0;

  // Sentences decoded and sentences refused (bad checksum or malformed) since creation.
  virtual int64_t GetSentenceCount() const = 0;
  virtual int64_t GetErrorCount() const = 0;

  virtual INavMsgDetector* GetDetector() = 0;
  // The GPS transfer device (KvNavMsgTransfer.h); belongs to the manager.
  virtual INavMsgTransferDevice* GetTransferDevice() = 0;
};

INavMsgDeviceManager* NavMsgDeviceManagerCreate();

// A device path the user typed (a multiplexer's pseudo-terminal, a link of its own making): kept
// in the port table with the pseudo-terminals, so that it is listed from now on, and its port is
// returned. Error (in the user's language) and nullptr for a path that is not an absolute path of
// a character device that exists now.
INavMsgDevice* NavMsgAddPortPath(INavMsgDeviceManager* Manager, KvStrView Path, IKvError*& Error);
