#pragma once
// Magellan receivers in file-transfer mode, seen from the program: the record of one connected
// drive, the names of its storage kinds, and the upload of the wizard's copy as the drive's
// waypoint and route files. UI thread.

#include <QString>

#include <cstdint>
#include <functional>

class IMglDeviceList;
class IWaypointDatabase;

struct TMagellanDeviceInfo {
  QString Drive;  // the root, ending in "/": the file paths are appended to it
  QString Name;
  int32_t UnitID = 0;
  uint32_t SoftwareVersion = 0;  // major << 24 | minor << 16 | release << 8 | build
  int32_t StorageKind = 0;       // 0 not given, 1 internal flash memory, 2 SD card, 3 CF card, 4 disk
  int64_t OtherSize = 0;
  int64_t TotalBytes = 0;
  int64_t FreeBytes = 0;
};

// The capability flags of a drive: waypoints, routes and tracks both ways, no proximity.
constexpr int32_t MagellanDriveFlags = 0x77;

void GetMagellanDeviceInfo(const IMglDeviceList* DeviceList, int32_t Index, TMagellanDeviceInfo& Info);
// The storage kind in the current language; "" for 0 and unknown kinds.
QString MagellanStorageName(int32_t Kind);

// Writes every waypoint of Database to Drive + "My POIs/" + Title + " Waypoints.upt", then every
// route to Drive + "Routes/" + Title + " Routes.rte", each in reverse order of the database. An
// existing file is replaced only when Confirm (asked with the question) says yes; false when the
// user declined (what was written before stays). Throws Exception when a file cannot be written.
bool WriteMagellanFiles(const IWaypointDatabase* Database, const QString& Drive, const QString& Title,
                        const std::function<bool(const QString& Question)>& Confirm);
