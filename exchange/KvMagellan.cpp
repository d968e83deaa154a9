/*
 * Bridges a Magellan device library and the waypoint database. It copies one device's description
 * into a TMagellanDeviceInfo and names storage kinds in the current language. It writes the
 * database's waypoints, then its routes, to the drive through file writer objects. Each write goes
 * through Save, which turns a reported error into an exception.
 */
#include "KvMagellan.h"

#include <core/KvLibBinding.h>
#include <core/LanguageStrings.h>

#include <kvlib/devices/KvMglDevices.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QFileInfo>

namespace {

constexpr TLanguageStrings TextFlash = {"internal flash memory", "intern flashgeheugen", "internen Flash-Speicher",
                                        "mémoire flash interne", "memoria flash interna", "memoria flash interna",
                                        "intern flashhukommelse", "internt flashminne"};
constexpr TLanguageStrings TextSD = {"SD card", "SD-kaart", "SD-Karte", "carte SD", "tarjeta SD", "scheda SD",
                                     "SD-kort", "SD-kort"};
constexpr TLanguageStrings TextCF = {"CF card", "CF-kaart", "CF-Karte", "carte CF", "tarjeta CF", "scheda CF",
                                     "CF-kort", "CF-kort"};
constexpr TLanguageStrings TextDisk = {"disk", "schijf", "Festplatte", "disque", "disco", "disco", "disk", "disk"};
constexpr TLanguageStrings TextWaypointsExist = {
    "Waypoints file already exists, overwrite?", "Het waypointbestand bestaat al, overschrijven?",
    "Die Wegpunktdatei existiert bereits, überschreiben?", "Le fichier de waypoints existe déjà, l'écraser ?",
    "El archivo de waypoints ya existe, ¿sobrescribirlo?", "Il file dei waypoint esiste già, sovrascriverlo?",
    "Waypointfilen findes allerede, overskriv?", "Waypointfilen finns redan, skriva över?"};
constexpr TLanguageStrings TextRoutesExist = {
    "Route file already exists, overwrite?", "Het routebestand bestaat al, overschrijven?",
    "Die Routendatei existiert bereits, überschreiben?", "Le fichier de routes existe déjà, l'écraser ?",
    "El archivo de rutas ya existe, ¿sobrescribirlo?", "Il file delle rotte esiste già, sovrascriverlo?",
    "Rutefilen findes allerede, overskriv?", "Ruttfilen finns redan, skriva över?"};

// The writer is given the items, then saves them; RaiseKvError throws when the library reported an
// error.
void Save(IMglFile* File, const IKvObject* Items, const QString& FileName) {
  File->SetItems(Items);
  IKvError* Error = nullptr;
  File->SaveToFile(FileName.toStdString(), Error);
  RaiseKvError(Error);
}

}  // namespace

void GetMagellanDeviceInfo(const IMglDeviceList* DeviceList, int32_t Index, TMagellanDeviceInfo& Info) {
  // The record is reset first, so fields the device list does not fill keep their defaults.
  Info = TMagellanDeviceInfo();
  KvString Drive, Name;
  DeviceList->GetDeviceInfo(Index, &Drive, &Name, Info.UnitID, Info.SoftwareVersion, Info.StorageKind, Info.OtherSize,
                            Info.TotalBytes, Info.FreeBytes);
  Info.Drive = KvStrToString(&Drive);
  Info.Name = KvStrToString(&Name);
}

QString MagellanStorageName(int32_t Kind) {
  switch (Kind) {
    case 1: return LangStr(TextFlash);
    case 2: return LangStr(TextSD);
    case 3: return LangStr(TextCF);
    case 4: return LangStr(TextDisk);
    default: return {};
  }
}

bool WriteMagellanFiles(const IWaypointDatabase* Database, const QString& Drive, const QString& Title,
                        const std::function<bool(const QString& Question)>& Confirm) {
  // Drive is expected to end in "/", so the folder name is joined directly.
  const QString WaypointFile = Drive + QStringLiteral("My POIs/") + Title + QStringLiteral(" Waypoints.upt");
  if (QFileInfo::exists(WaypointFile) && !Confirm(LangStr(TextWaypointsExist))) return false;
  {
    TKvPtr<IWaypointList> List(WaypointListCreate(0));
    // The loop runs from the last database waypoint to the first, so the file holds them in
    // reverse order.
    for (int32_t I = Database->GetWaypointCount() - 1; I >= 0; --I) List->Add(Database->GetWaypoint(I));
    TKvPtr<IMglFile> Writer(MglUPTFileCreate());
    Save(Writer.get(), List.get(), WaypointFile);
  }
  const QString RouteFile = Drive + QStringLiteral("Routes/") + Title + QStringLiteral(" Routes.rte");
  // Declining here returns false, but the waypoint file written above stays on the drive.
  if (QFileInfo::exists(RouteFile) && !Confirm(LangStr(TextRoutesExist))) return false;
  TKvPtr<IWaypointRouteList> List(WaypointRouteListCreate(0));
  for (int32_t I = Database->GetRouteCount() - 1; I >= 0; --I) List->Add(Database->GetRoute(I));
  TKvPtr<IMglFile> Writer(MglRTEFileCreate());
  Save(Writer.get(), List.get(), RouteFile);
  return true;
}
