#pragma once
// Polar diagrams: a boat's speed through the water by true wind angle and true wind speed, read
// from and written to the plain text table that sailing and routing programs exchange:
//
//   TWA\TWS  6    8    10   ...      first line: the wind speeds in knots, increasing
//   52       5.1  6.0  6.6  ...      each further line: a wind angle in degrees (0..180,
//   60       5.4  6.3  6.9  ...      increasing), then the boat speeds in knots
//
// Cells are separated by tabs, semicolons or blanks; a decimal comma is read as a point; an empty
// cell (or a short line) is a missing value, filled from the lines above and below in its column
// (0 where only one side has a value). The diagram's name is the file's base name and its GUID is
// made from that name, so the same file names the same diagram on every machine and in backups.
// Units: radians, m/s. UI thread only.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>

#include <cstdint>

// Error codes of LoadFromFile (IKvError::Code); the text names the line in the user's language.
constexpr int32_t PolarErrorRead = 0x1B0001;      // the file cannot be opened, is empty or too large
constexpr int32_t PolarErrorHeader = 0x1B0002;    // the first line is not "TWA\TWS" and wind speeds
constexpr int32_t PolarErrorValue = 0x1B0003;     // a cell is not a number, or out of range
constexpr int32_t PolarErrorTooMany = 0x1B0004;   // a line holds more speeds than there are wind speeds
constexpr int32_t PolarErrorOrder = 0x1B0005;     // an angle not above the one before it
constexpr int32_t PolarErrorNoAngles = 0x1B0006;  // no line of boat speeds

// Files larger than this are not polar tables; they are refused before being read.
constexpr int64_t PolarMaxFileSize = 1 << 20;
// A folder is not a place for thousands of boats: a diagram list reads at most this many files of
// its folder (the first by name).
constexpr int PolarMaxFolderFiles = 1000;

class IPolarDiagram : public IKvObject {
 public:
  virtual const KvString* GetName() const = 0;
  virtual void SetName(KvStrView Name) = 0;
  virtual const TGUID& GetGUID() const = 0;
  // The file last loaded or saved; empty for a new diagram.
  virtual const KvString* GetFileName() const = 0;
  // Replaces the table with the file's; on failure the diagram is unchanged and Error names the
  // line. Sets the name and GUID from the file name.
  virtual void LoadFromFile(KvStrView FileName, IKvError*& Error) = 0;
  // Writes the table (tab separated, knots and degrees) to a temporary name and renames it.
  virtual void SaveToFile(KvStrView FileName, IKvError*& Error) const = 0;
  // The 1-based line of the last failed load, 0 when the failure was not about one line.
  virtual int32_t GetErrorLine() const = 0;

  // The table as read: wind speeds (m/s) and angles (radians) in increasing order, and the boat
  // speed (m/s) at a row and column.
  virtual int32_t GetWindSpeedCount() const = 0;
  virtual double GetWindSpeed(int32_t Index) const = 0;
  virtual int32_t GetAngleCount() const = 0;
  virtual double GetAngle(int32_t Index) const = 0;
  virtual double GetTableSpeed(int32_t AngleIndex, int32_t WindIndex) const = 0;

  // Boat speed at a true wind angle (either side; any value, reduced) and speed, bilinear between
  // the table's points; 0 outside the table's wind speeds or angles.
  virtual double GetSpeed(double TWA, double TWS) const = 0;
  // The best velocity made good to windward (Downwind false) or to leeward, and the true wind
  // angle that gives it; false when the table gives none at this wind speed.
  virtual bool GetBestVMG(double TWS, bool Downwind, double& Angle, double& VMG) const = 0;
  // Speed made good along a course at a true wind angle: the direct speed, or, closer to the wind
  // than the best windward angle (or further off than the best leeward one), the speed along the
  // course of tacks (gybes) at that angle, whichever is greater.
  virtual double GetCourseSpeed(double TWA, double TWS) const = 0;
};

// An empty diagram (no name, null GUID, no table: every speed 0).
IPolarDiagram* NavPolarDiagramCreate();

// The GUID a diagram of this name has.
TGUID PolarDiagramGUID(const QString& Name);

// The polar diagrams of one folder, each file read once and read again when it changed.
class IPolarDiagramList : public IKvObject {
 public:
  virtual int32_t GetCount() const = 0;
  // Sorted by name; owned by the list, valid until the next Load or Refresh that changes it.
  virtual const IPolarDiagram* GetDiagram(int32_t Index) const = 0;
  // nullptr for the null GUID and a GUID of no diagram in the folder.
  virtual const IPolarDiagram* Find(const TGUID& Guid) const = 0;
  virtual const KvString* GetFolder() const = 0;
  // Reads every file of Folder ("" = none); files that are no polar table are left out and
  // listed with their reasons. A second file of the same name (another extension) is left out.
  virtual void Load(KvStrView Folder) = 0;
  // Reads the folder again when a file came, went or changed; true when the list changed.
  virtual bool Refresh() = 0;
  // Files of the folder that were left out, and why (the load error's text).
  virtual int32_t GetSkippedCount() const = 0;
  virtual const KvString* GetSkippedFile(int32_t Index) const = 0;
  virtual const KvString* GetSkippedReason(int32_t Index) const = 0;
};

IPolarDiagramList* NavPolarDiagramListCreate();
