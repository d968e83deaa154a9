#pragma once
// Settings of the GPS receiver and of the port it talks through, as plain values: the device
// manager applies them, the settings dialogs fill them, and each object keeps itself in the
// settings store below a full key path (IAppRegistry::GetKeyPath). No port is opened here.
// Numbers as the device family counts them: port kinds 0 serial, 1 Garmin USB; protocols
// 1 Garmin, 2 NMEA; stop bits 0 (one) or 2 (two); line modes 0 binary, 2 NMEA; line options
// bit 0 RTS/CTS. Setters refuse a value outside these with Error and keep the old one. UI thread.
//
// Values below the path: receiver "Type" (3), "Name", "Brand", "Model", "Protocol", "Enabled",
// "PortName", "Filter", "Timeout", "DiagramX", "DiagramY"; port "Kind", "PortName",
// "Description", "BaudRate", "DataBits", "StopBits", "LineMode", "LineOptions", "DiagramX",
// "DiagramY".

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>

#include <cstdint>

class INavMsgPortSettings : public IKvObject {
 public:
  virtual int32_t GetKind() const = 0;
  // Stable name of the port (as the port table names it) and the text shown for it.
  virtual const KvString* GetPortName() const = 0;
  virtual void SetPortName(KvStrView Name) = 0;
  virtual const KvString* GetDescription() const = 0;
  virtual void SetDescription(KvStrView Text) = 0;
  // Baud rates of the usual series 300..921600; data bits 7 or 8.
  virtual int32_t GetBaudRate() const = 0;
  virtual void SetBaudRate(int32_t BaudRate, IKvError*& Error) = 0;
  virtual int32_t GetDataBits() const = 0;
  virtual void SetDataBits(int32_t DataBits, IKvError*& Error) = 0;
  virtual int32_t GetStopBits() const = 0;
  virtual void SetStopBits(int32_t Code, IKvError*& Error) = 0;
  virtual int32_t GetLineMode() const = 0;
  virtual void SetLineMode(int32_t Mode, IKvError*& Error) = 0;
  virtual int32_t GetLineOptions() const = 0;
  virtual void SetLineOptions(int32_t Options, IKvError*& Error) = 0;
  // Where the port's box stands in the instrument diagram, in pixels.
  virtual void GetDiagramPosition(int32_t& X, int32_t& Y) const = 0;
  virtual void SetDiagramPosition(int32_t X, int32_t Y) = 0;
  // Load takes every value that is there and valid; a missing key, or a stored value out of
  // range, gives Error and leaves the object as it was.
  virtual void LoadFromRegistry(KvStrView Path, IKvError*& Error) = 0;
  virtual void SaveToRegistry(KvStrView Path, IKvError*& Error) const = 0;
};

// A serial port at 4800 baud, 8 data bits, one stop bit, NMEA lines; a Garmin USB port.
INavMsgPortSettings* NavMsgCommPortSettingsCreate();
INavMsgPortSettings* NavMsgGarminUSBPortSettingsCreate();

class INavMsgGPSSettings : public IKvObject {
 public:
  // The name of the receiver, "GPS receiver" until set.
  virtual const KvString* GetName() const = 0;
  virtual void SetName(KvStrView Name) = 0;
  // Brand 1..6 with one of its models (KvNavMsgDeviceTables.h).
  virtual int32_t GetBrand() const = 0;
  virtual int32_t GetModel() const = 0;
  virtual void SelectModel(int32_t Brand, int32_t Model, IKvError*& Error) = 0;
  // A model of the current brand.
  virtual void SetModel(int32_t Model, IKvError*& Error) = 0;
  virtual int32_t GetProtocol() const = 0;
  virtual void SetProtocol(int32_t Protocol, IKvError*& Error) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool Enabled) = 0;
  // The stable name of the receiver's port; empty for none.
  virtual const KvString* GetPortName() const = 0;
  virtual void SetPortName(KvStrView Name) = 0;
  // Position, speed and course filtered.
  virtual bool GetFilter() const = 0;
  virtual void SetFilter(bool Filter) = 0;
  // Seconds without data after which the receiver counts as silent, 1..3600.
  virtual double GetTimeout() const = 0;
  virtual void SetTimeout(double Seconds, IKvError*& Error) = 0;
  virtual void GetDiagramPosition(int32_t& X, int32_t& Y) const = 0;
  virtual void SetDiagramPosition(int32_t X, int32_t Y) = 0;
  virtual void LoadFromRegistry(KvStrView Path, IKvError*& Error) = 0;
  virtual void SaveToRegistry(KvStrView Path, IKvError*& Error) const = 0;
};

INavMsgGPSSettings* NavMsgGPSSettingsCreate();
