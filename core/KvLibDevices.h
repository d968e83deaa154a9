#pragma once
// The program's side of the engine's device settings: the multilingual names of receiver brands
// and models, names fitted to a device's character rules, and program strings in and out of the
// GPS and port settings objects. Error is handed through unchecked. UI thread.

#include <kvlib/base/KvError.h>

#include <QString>

#include <cstdint>

class INavGPS;
class INavMsgDetectPort;
class INavMsgDevice;
class INavMsgDeviceManager;
class INavMsgGPSSettings;
class INavMsgInstrument;
class INavMsgPortSettings;
class INavMsgTransferDevice;
struct TNavMsgCharRules;
struct TNavMsgErrorInfo;

// Brands 1..6 in the current language; any other number throws Exception
// "NavMsgDeviceBrandToStr: Unhandled case (aDeviceBrand = <n>)".
QString NavMsgDeviceBrandToStr(int32_t Brand);
// The model's name in the current language, "Unspecified" for model 0 and for any unknown brand
// or model; never throws.
QString NavMsgDeviceModelToStr(int32_t Brand, int32_t Model);

// What the transfer device's receiver said of itself: Index 0 its model name; "" when it said
// nothing.
QString GetGPSInfoModelName(const INavMsgTransferDevice* Device, int32_t Index);

// Name as the device can take it: each character mapped by the rules (dropped when the device has
// none for it), stopping once Result holds the rules' maximum length of mapped characters (a
// maximum of 0 or less never stops it).
void MapNameToDeviceChars(const QString& Name, const TNavMsgCharRules* Rules, QString& Result);

// Path: a full key path (AppRegGetKeyPath), for example of "NavMsgDeviceManager\Devices\GPS".
void LoadGPSSettings(INavMsgGPSSettings* Settings, const QString& Path, IKvError*& Error);
void SaveGPSSettings(const INavMsgGPSSettings* Settings, const QString& Path, IKvError*& Error);
void SetGPSSettingsName(INavMsgGPSSettings* Settings, const QString& Name);
void SavePortSettings(const INavMsgPortSettings* Settings, const QString& Path, IKvError*& Error);
void SetPortSettingsName(INavMsgPortSettings* Settings, const QString& Name);
void SetPortSettingsDescription(INavMsgPortSettings* Settings, const QString& Text);

// The stable name of a port (how settings find it again) and the text shown for it.
QString GetPortName(const INavMsgDevice* Port);
QString GetPortDescription(const INavMsgDevice* Port);
// The name the user gave an instrument; empty when none.
QString GetDeviceName(const INavMsgInstrument* Instrument);
// The name a detected device gave of itself; empty when it gave none.
QString GetDetectedDeviceName(const INavMsgDetectPort* Entry);
// The text of a device family error code (as reported with port and connection errors).
QString NavMsgErrorToStr(int32_t Code);
// The two texts of a port error: what was being done ("open", "read", ...) and the system's
// message; empty for null.
QString KvErrorText1(const TNavMsgErrorInfo* Error);
QString KvErrorText2(const TNavMsgErrorInfo* Error);
// Index of the port named Name among the manager's ports (GetPortCount/GetPort), exact match.
bool FindPortByName(const INavMsgDeviceManager* List, const QString& Name, int32_t& Index);
void SetDeviceManagerRegistryPath(INavMsgDeviceManager* Manager, const QString& Path);
// Loads the device set-up with Device as the receiver; Path is the receiver's key (the manager's
// registry path + "\Devices\GPS").
void LoadDeviceManagerSettings(INavMsgDeviceManager* Manager, INavGPS* Device, const QString& Path,
                               IKvError*& Error);
