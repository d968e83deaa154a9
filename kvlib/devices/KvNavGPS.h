#pragma once
// The boat's GPS receiver: an instrument (type 3) of the device manager with its brand, model,
// protocol and port, the state of its fix from the sentences it sends (fix kind, satellites,
// HDOP), the filters of position, SOG and COG, and the watch over its fix: losing the position
// (an invalid fix, or no position during the timeout while communicating) and getting it back
// play the given sounds and call the given handlers, once per change. Belongs to its creator
// (the boat) and must be released before the manager. UI thread.

#include "KvNavMsgDevices.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>

#include <cstdint>

class INavMsgGPSSettings;
class ISound;

using TNavGPSNotify = void (*)(void* Data, INavGPS* GPS);

class INavGPS : public IKvObject, public INavMsgInstrument {
 public:
  virtual int32_t GetBrand() const = 0;
  virtual int32_t GetModel() const = 0;
  virtual void SelectModel(int32_t Brand, int32_t Model, IKvError*& Error) = 0;
  virtual void SetProtocol(int32_t Protocol, IKvError*& Error) = 0;
  // The port: null disconnects. Error while communicating, or when the port does not take the
  // protocol.
  virtual INavMsgDevice* GetPort() const = 0;
  virtual void SetPort(INavMsgDevice* Port, IKvError*& Error) = 0;
  virtual void SetEnabled(bool Enabled) = 0;
  virtual void SetTimeout(double Seconds, IKvError*& Error) = 0;
  // True while communication runs with this receiver's port open.
  virtual bool IsCommunicating() const = 0;

  // Position and SOG/COG smoothing; both may change while communicating.
  virtual bool GetFilter() const = 0;
  virtual bool GetPositionFilter() const = 0;
  virtual bool GetSpeedCourseFilter() const = 0;
  virtual void SetPositionFilter(bool Filter) = 0;
  virtual void SetSpeedCourseFilter(bool Filter) = 0;

  // The receiver's last report while communicating; false when it gave none (or has no fix, for
  // HasFix). FixKind: 0 none, 1 GPS, 2 differential, 3 estimated or other, 4 the receiver's own
  // simulator (GGA quality 8, mode S: its positions are handed on, but never lose or restore a
  // real fix, nor set the clock).
  virtual bool HasFix(int32_t& FixKind) const = 0;
  virtual bool GetSatellitesInUse(int32_t& Count) const = 0;
  virtual bool GetSatellitesInView(int32_t& Count) const = 0;
  // False without a fix: a lost fix ends it at once, and a sentence without one gives none.
  virtual bool GetHDOP(double& HDOP) const = 0;
  // True after a lost fix until it is restored.
  virtual bool IsLost() const = 0;

  // Borrowed; null for none.
  virtual void SetSoundLost(ISound* Sound) = 0;
  virtual void SetSoundRestored(ISound* Sound) = 0;
  virtual void SetOnLost(TNavGPSNotify Handler, void* Data) = 0;
  virtual void SetOnRestored(TNavGPSNotify Handler, void* Data) = 0;

  // Everything above that is kept, into or out of a settings object. Load finds the port by its
  // stored name among the manager's ports (none when it is not known).
  virtual void SaveSettings(INavMsgGPSSettings* Settings) const = 0;
  virtual void LoadSettings(const INavMsgGPSSettings* Settings, IKvError*& Error) = 0;
};

// A receiver attached to Manager (generic NMEA, no port, enabled, filters on, timeout 10 s).
INavGPS* NavGPSCreate(INavMsgDeviceManager* Manager);
