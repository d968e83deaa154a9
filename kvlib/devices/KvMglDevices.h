#pragma once
// Magellan receivers in file-transfer mode: they appear as a removable drive whose root holds the
// folders "My POIs" (waypoint files, .upt) and "Routes" (route files, .rte). The list is of the
// media of the mount table (MediaMounts: below /media, /run/media and /mnt, no network shares)
// that hold both folders, plus the folders of the setting "MagellanDrives" / "Folders" (paths
// separated by ";"), which is how a receiver mounted elsewhere (and the tests' drive folders) is
// found. Drives are asked off the calling thread: one that does not answer within a few seconds
// is left out of that list (LookAtVolumes), so a dead share never holds the search. Both files
// are text in the receivers' own NMEA-style sentences, one per line:
//   $PMGNWPL,ddmm.mmm,N,dddmm.mmm,E,altitude,M,name,comment,icon*hh
//   $PMGNRTE,total,number,c,route,point,icon,point,icon...*hh (at most two points per sentence)
// UI thread.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TNavMsgCharRules;
struct TRouteCaps;
struct TWaypointCaps;
class IWaypointDatabase;
class IWaypointList;
class IWaypointRouteList;

class IMglDeviceList : public IKvObject {
 public:
  virtual int32_t GetCount() const = 0;
  // Drive: the root with a trailing "/". Name: the volume's label (the folder name without one).
  // UnitID and SoftwareVersion: 0 (the drive does not say). StorageKind: 0 not given, 1 internal
  // flash memory, 2 SD card, 3 CF card, 4 disk. OtherSize: 0. Sizes in bytes.
  virtual void GetDeviceInfo(int32_t Index, KvString* Drive, KvString* Name, int32_t& UnitID,
                             uint32_t& SoftwareVersion, int32_t& StorageKind, int64_t& OtherSize,
                             int64_t& TotalBytes, int64_t& FreeBytes) const = 0;
};

IMglDeviceList* MglDeviceListCreate();

// A waypoint (.upt) or route (.rte) file being written: SetItems takes the list of the kind the
// file holds (borrowed; read when saving), SaveToFile writes it through a temporary file.
class IMglFile : public IKvObject {
 public:
  virtual void SetItems(const IKvObject* Items) = 0;
  virtual void SaveToFile(KvStrView FileName, IKvError*& Error) = 0;
};

IMglFile* MglUPTFileCreate();
IMglFile* MglRTEFileCreate();

// Reads the drive's files into Target: Kinds as the download's (8 waypoints, 1 waypoints with a
// proximity distance, 2 routes, 4 tracks). Waypoints come from "My POIs/*.upt", routes from
// "Routes/*.rte" (files in name order, the extension in any case); routes alone bring the
// waypoints of their points; tracks give nothing (the drive keeps none in these files), and
// neither do proximity distances. Each line must carry a right checksum; other sentences of the
// receiver are passed over. A file that cannot be read or a line that is not the receiver's
// format gives Error naming the file and the line, with what was read before it kept in Target.
// Route points and names follow the download's rules (KvNavMsgDownload.h).
void MglReadData(KvStrView Drive, IWaypointDatabase* Target, int32_t Kinds, IKvError*& Error);

// The receivers' sentences, as the drive files and the serial line carry them (each ended by CR LF):
// a waypoint (angles in radians, Height in metres), and a route in sentences of two points each
// (Route its name on a drive, its number on the serial line). Reserved characters are dropped.
std::string MglWaypointSentence(std::string_view Name, std::string_view Comment, double Lat, double Lon, double Height);
std::vector<std::string> MglRouteSentences(std::string_view Route, const std::vector<std::string>& Points);

// The name rules and route limits of the receivers that use a drive.
void MglExploristGetCapsRoute(TRouteCaps& Caps);
void MglExploristGetCapsWaypoint(TWaypointCaps& Caps);
