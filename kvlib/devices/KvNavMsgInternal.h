#pragma once
// Inside the device family: the port table, serial line set-up shared by the manager and the
// detector, and the hooks between the manager and the GPS receiver. Not for program code.

#include "KvNavGPS.h"
#include "KvNavMsgDevices.h"
#include "KvNavMsgTransfer.h"

#include <QString>

#include <memory>
#include <string_view>
#include <vector>

class QSerialPort;

// One serial port the system offers. Name is the lasting identity (a /dev/serial/by-id link when
// there is one, else the device path); Number its stable number from the settings store.
struct TNavMsgPortInfo {
  QString Name;
  QString Path;
  QString Description;
  int32_t Number = 0;
};

// The ports present now: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, and (WithPseudoTerminals) the
// character devices listed in the setting "SerialPorts" / "PseudoTerminals" (paths separated by
// ";"); in the order of their numbers. Numbers are kept below "SerialPorts\Numbers" so that a
// port keeps its number from run to run; a new port gets the next free one.
std::vector<TNavMsgPortInfo> NavMsgReadPorts(bool WithPseudoTerminals);
// NavMsgReadPorts in two halves: the system's devices, without numbers (reads only udev, sysfs and
// /dev, so any thread may ask), and then, on the UI thread, the pseudo-terminals and the numbers.
std::vector<TNavMsgPortInfo> NavMsgScanSystemPorts();
std::vector<TNavMsgPortInfo> NavMsgNumberPorts(std::vector<TNavMsgPortInfo> Ports, bool WithPseudoTerminals);
// Leaves the system's own serial devices out of NavMsgReadPorts, so that tests see a computer
// without serial ports; the typed and pseudo-terminal paths stay.
void NavMsgHideSystemPorts(bool Hide);
// The number of a port name, assigning (and storing) a new one when it has none.
int32_t NavMsgPortNumber(const QString& Name);

// Opens the device file Path on Port with the line settings, dropping what waited in the driver;
// on failure Error gets the family's code and texts and the port is closed.
bool NavMsgOpenSerialPort(QSerialPort& Port, const QString& Path, int32_t BaudRate, int32_t DataBits,
                          int32_t StopBits, int32_t LineOptions, TNavMsgErrorInfo& Error);
// Applies the line settings to an open port; false when the port refuses them.
bool NavMsgConfigureSerialPort(QSerialPort& Port, int32_t BaudRate, int32_t DataBits, int32_t StopBits,
                               int32_t LineOptions);
TNavMsgErrorInfo NavMsgMakeError(int32_t Code, std::string_view Text1, const QString& Text2);

// What the manager asks of its GPS receiver.
class TNavMsgGPSBase : public INavGPS {
 public:
  // A reading of the receiver's port that a receiver sends: updates the fix state and the clock,
  // filters position, SOG and COG in place.
  virtual void ReadingReceived(TNavMsgReading& Reading) = 0;
  // Called from the manager's Update: watches the fix over time.
  virtual void CheckTimeout(double TickTime) = 0;
  // Communication opened (true) or closed: the fix state starts over.
  virtual void CommunicationChanged(bool Open) = 0;
  // The manager is going first (a wrong order of release): the receiver forgets it and its port.
  virtual void ManagerGone() = 0;
};

// What the GPS receiver and the detector ask of the manager.
class TNavMsgManagerBase : public INavMsgDeviceManager {
 public:
  virtual void AttachGPS(TNavMsgGPSBase* GPS) = 0;
  virtual void DetachGPS(TNavMsgGPSBase* GPS) = 0;
  // The port of that name, made (absent) when it is not known yet; null for an empty name.
  virtual INavMsgDevice* FindOrAddPort(const QString& Name) = 0;
};

class TNavMsgDetectorBase : public INavMsgDetector {
 public:
  virtual ~TNavMsgDetectorBase() = default;
};

std::unique_ptr<TNavMsgDetectorBase> NavMsgDetectorCreate();

class TNavMsgTransferBase : public INavMsgTransferDevice {
 public:
  virtual ~TNavMsgTransferBase() = default;
};

std::unique_ptr<TNavMsgTransferBase> NavMsgTransferDeviceCreate(TNavMsgManagerBase& Manager);
