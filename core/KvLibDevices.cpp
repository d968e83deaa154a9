/*
 * Turns brand and model numbers into names in the current language from constant tables, fits
 * names to a device's character rules, and passes program strings to and from the engine's device,
 * port and GPS settings objects. Strings go in wrapped by TKvStrArg and come back through
 * KvStrToString. Errors are left in the caller's Error without being examined. The brand lookup
 * indexes BrandNames from 1, while the model lookup searches ModelNames for a brand and model
 * pair.
 */
#include "KvLibDevices.h"

#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvException.h>
#include <kvlib/devices/KvNavMsgDeviceTables.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>

#include <array>

namespace {

// Eight translations per brand, in the order TLanguageStrings holds them. The row at position n-1
// names brand n, so inserting a row renumbers every brand after it.
constexpr TLanguageStrings BrandNames[] = {
    {"Generic NMEA", "Standaard NMEA", "Standard NMEA", "Standard NMEA", "NMEA estándar", "NMEA standard",
     "Standard NMEA", "Standard NMEA"},
    {"Furuno", "Furuno", "Furuno", "Furuno", "Furuno", "Furuno", "Furuno", "Furuno"},
    {"Garmin", "Garmin", "Garmin", "Garmin", "Garmin", "Garmin", "Garmin", "Garmin"},
    {"Magellan", "Magellan", "Magellan", "Magellan", "Magellan", "Magellan", "Magellan", "Magellan"},
    {"MLR", "MLR", "MLR", "MLR", "MLR", "MLR", "MLR", "MLR"},
    {"Valsat", "Valsat", "Valsat", "Valsat", "Valsat", "Valsat", "Valsat", "Valsat"},
};

// Fallback for NavMsgDeviceModelToStr whenever no row of ModelNames matches.
constexpr TLanguageStrings Unspecified = {"Unspecified",     "Niet gespecificeerd", "nicht spezifisch", "Non spécifié",
                                          "No especificado", "Non specificato",     "Ikke angivet",     "Ej angiven"};

// One row of the model table: a brand number as used by NavMsgDeviceBrandToStr, a model number
// within that brand, and its translated name.
struct TModelName {
  int32_t Brand;
  int32_t Model;
  TLanguageStrings Name;
};

// NavMsgDeviceModelToStr searches this table row by row. Brands without rows, and model numbers
// not listed, read as Unspecified. A repeated brand and model pair would be hidden by its first
// row.
constexpr TModelName ModelNames[] = {
    {2,
     1,
     {"GP-30 series", "GP-30 serie", "GP-30 Serie", "Série GP-30", "Serie GP-30", "Serie GP-30", "GP-30-serien",
      "GP-30-serien"}},
    {2,
     2,
     {"GD-1700/1900, Marine Radar 1700/1800/1900 series", "GD-1700/1900, Marine Radar 1700/1800/1900 serie",
      "GD-1700/1900, Marine Radar 1700/1800/1900 Serie", "GD-1700/1900, série Marine Radar 1700/1800/1900",
      "GD-1700/1900, serie Marine Radar 1700/1800/1900", "GD-1700/1900, serie Marine Radar 1700/1800/1900",
      "GD-1700/1900, Marine Radar 1700/1800/1900-serien", "GD-1700/1900, Marine Radar 1700/1800/1900-serien"}},
    {4, 1, {"NMEA", "NMEA", "NMEA", "NMEA", "NMEA", "NMEA", "NMEA", "NMEA"}},
    {4,
     2,
     {"eXplorist USB series", "eXplorist USB serie", "eXplorist USB Serie", "Série eXplorist USB",
      "Serie eXplorist USB", "Serie eXplorist USB", "eXplorist USB-serien", "eXplorist USB-serien"}},
    {5,
     1,
     {"FX112, FX312(XC), FX412(XC)", "FX112, FX312(XC), FX412(XC)", "FX112, FX312(XC), FX412(XC)",
      "FX112, FX312(XC), FX412(XC)", "FX112, FX312(XC), FX412(XC)", "FX112, FX312(XC), FX412(XC)",
      "FX112, FX312(XC), FX412(XC)", "FX112, FX312(XC), FX412(XC)"}},
    {5,
     2,
     {"SP24(XC), FX312 4x4", "SP24(XC), FX312 4x4", "SP24(XC), FX312 4x4", "SP24(XC), FX312 4x4", "SP24(XC), FX312 4x4",
      "SP24(XC), FX312 4x4", "SP24(XC), FX312 4x4", "SP24(XC), FX312 4x4"}},
    {6, 1, {"SP, SP12X", "SP, SP12X", "SP, SP12X", "SP, SP12X", "SP, SP12X", "SP, SP12X", "SP, SP12X", "SP, SP12X"}},
    {6, 2, {"02L", "02L", "02L", "02L", "02L", "02L", "02L", "02L"}},
    {6,
     3,
     {"2008 Mark II", "2008 Mark II", "2008 Mark II", "2008 Mark II", "2008 Mark II", "2008 Mark II", "2008 Mark II",
      "2008 Mark II"}},
    {6, 4, {"03, P", "03, P", "03, P", "03, P", "03, P", "03, P", "03, P", "03, P"}},
};

}  // namespace

QString NavMsgDeviceBrandToStr(int32_t Brand) {
  // The bounds check keeps the 1-based index inside the table. With six rows, 1 gives row 0 and 6
  // gives row 5, while 0 or 7 throw.
  if (Brand < 1 || Brand > static_cast<int32_t>(std::size(BrandNames)))
    throw Exception(QStringLiteral("NavMsgDeviceBrandToStr: Unhandled case (aDeviceBrand = %1)").arg(Brand));
  return LangStr(BrandNames[Brand - 1]);
}

QString GetGPSInfoModelName(const INavMsgTransferDevice* Device, int32_t Index) {
  return KvStrToString(Device->GetModelName(Index));
}

QString NavMsgDeviceModelToStr(int32_t Brand, int32_t Model) {
  // The first row matching both numbers wins; for example brand 6, model 3 gives that brand's
  // third listed name.
  for (const TModelName& M : ModelNames)
    if (M.Brand == Brand && M.Model == Model) return LangStr(M.Name);
  return LangStr(Unspecified);
}

void MapNameToDeviceChars(const QString& Name, const TNavMsgCharRules* Rules, QString& Result) {
  // Result is cleared first, so a null Rules or an empty Name leaves it empty.
  Result.clear();
  if (!Rules) return;
  for (const char32_t Char : Name.toUcs4()) {
    const char32_t Mapped = NavMsgMapChar(Rules, Char);
    // A mapping of 0 drops the character.
    if (Mapped == 0) continue;
    Result.append(QString::fromUcs4(&Mapped, 1));
    // The limit is checked after each append and counts UTF-16 code units, so a mapped character
    // outside the Basic Multilingual Plane counts as two. With MaxLength 3 and "abcd" all mapped,
    // the loop stops at "abc".
    if (Rules->MaxLength > 0 && Result.size() >= Rules->MaxLength) break;
  }
}

void LoadGPSSettings(INavMsgGPSSettings* Settings, const QString& Path, IKvError*& Error) {
  Settings->LoadFromRegistry(TKvStrArg(Path), Error);
}

void SaveGPSSettings(const INavMsgGPSSettings* Settings, const QString& Path, IKvError*& Error) {
  Settings->SaveToRegistry(TKvStrArg(Path), Error);
}

void SetGPSSettingsName(INavMsgGPSSettings* Settings, const QString& Name) { Settings->SetName(TKvStrArg(Name)); }

void SavePortSettings(const INavMsgPortSettings* Settings, const QString& Path, IKvError*& Error) {
  Settings->SaveToRegistry(TKvStrArg(Path), Error);
}

void SetPortSettingsName(INavMsgPortSettings* Settings, const QString& Name) { Settings->SetPortName(TKvStrArg(Name)); }

void SetPortSettingsDescription(INavMsgPortSettings* Settings, const QString& Text) {
  Settings->SetDescription(TKvStrArg(Text));
}

QString GetPortName(const INavMsgDevice* Port) { return KvStrToString(Port->GetPortName()); }

QString GetPortDescription(const INavMsgDevice* Port) { return KvStrToString(Port->GetPortDescription()); }

QString GetDeviceName(const INavMsgInstrument* Instrument) { return KvStrToString(Instrument->GetName()); }

QString GetDetectedDeviceName(const INavMsgDetectPort* Entry) { return KvStrToString(Entry->GetDetectedName()); }

QString NavMsgErrorToStr(int32_t Code) {
  // Kept in a local so the pointer handed to KvStrToString stays valid for the conversion.
  const KvString Text = NavMsgErrorCodeToStr(Code);
  return KvStrToString(&Text);
}

QString KvErrorText1(const TNavMsgErrorInfo* Error) { return Error ? KvStrToString(&Error->Text1) : QString(); }

QString KvErrorText2(const TNavMsgErrorInfo* Error) { return Error ? KvStrToString(&Error->Text2) : QString(); }

bool FindPortByName(const INavMsgDeviceManager* List, const QString& Name, int32_t& Index) {
  // The port count is read again on each pass. The first port whose name matches exactly is taken,
  // and Index is left untouched when none does.
  for (int32_t I = 0; I < List->GetPortCount(); ++I) {
    if (GetPortName(List->GetPort(I)) == Name) {
      Index = I;
      return true;
    }
  }
  return false;
}

void SetDeviceManagerRegistryPath(INavMsgDeviceManager* Manager, const QString& Path) {
  Manager->SetRegistryPath(TKvStrArg(Path));
}

void LoadDeviceManagerSettings(INavMsgDeviceManager* Manager, INavGPS* Device, const QString& Path,
                               IKvError*& Error) {
  Manager->LoadFromRegistry(Device, TKvStrArg(Path), Error);
}
