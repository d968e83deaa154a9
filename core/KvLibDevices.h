#pragma once
// The program's side of the engine's device settings: the multilingual names of receiver brands
// and models, names fitted to a device's character rules, and program strings in and out of the
// GPS and port settings objects. Error is handed through unchecked. UI thread.

#include <kvlib/base/KvError.h>

#include <QString>

#include <cstdint>

class INavMsgGPSSettings;
class INavMsgPortSettings;
struct TNavMsgCharRules;

// Brands 1..6 in the current language; any other number throws Exception
// "NavMsgDeviceBrandToStr: Unhandled case (aDeviceBrand = <n>)".
QString NavMsgDeviceBrandToStr(int32_t Brand);
// The model's name in the current language, "Unspecified" for model 0 and for any unknown brand
// or model; never throws.
QString NavMsgDeviceModelToStr(int32_t Brand, int32_t Model);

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
