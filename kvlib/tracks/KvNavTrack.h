#pragma once
// Tracks: the boat's travelled path as points {UTC time, latitude, longitude}, kept in ".trk"
// files, and the list of tracks the chart views draw. A track being recorded appends each point
// to its file at once, so a crash loses at most the point being written. UI thread only.
// Angles in the points are radians x NavTrackAngleScale as int32; lengths metres, speeds m/s.
//
// The ".trk" file, little-endian: a header {magic "HVTRACK" 0x1A; uint32 version (1); uint32
// header size (28 + name length); uint32 flags (bit 0: the points carry times); uint32 colour
// $AARRGGBB; uint32 name length; the name in UTF-8} followed by 16-byte points {double time;
// int32 latitude; int32 longitude}. A torn last point (a write cut short) is dropped on load.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/geo/KvGeoTypes.h>

#include <cstdint>

// radians = value / NavTrackAngleScale (the equatorial radius in decimetres: 1 unit ~ 1 cm).
constexpr double NavTrackAngleScale = 63781370.0;
constexpr uint32_t NavTrackFileVersion = 1;
constexpr uint32_t NavTrackDefaultColor = 0xFFFF0000;

struct TNavTrackPoint {
  TDateTime Time = 0;  // UTC; 0 in a track without times
  int32_t Latitude = 0;
  int32_t Longitude = 0;

  bool operator==(const TNavTrackPoint&) const = default;
};

// A recording track keeps a fix a minute at anchor and one every 10 m under way: a day at one
// fix a second stays well below 100,000 points, and a tack still shows.
constexpr double NavTrackRecordTimeInterval = 60;
constexpr double NavTrackRecordDistanceInterval = 10;

// NavTrackCreate1 kinds: a track in memory (imports), or one that records into its folder.
constexpr int32_t NavTrackKindPlain = 0;
constexpr int32_t NavTrackKindRecording = 1;

class INavTrack : public IKvObject {
 public:
  // The file the track was loaded from, saved to or records into; "" while it has none.
  virtual const KvString* GetFileName() const = 0;
  virtual const KvString* GetName() const = 0;
  // Renames in memory; SaveToFile writes it.
  virtual void SetName(KvStrView Name) = 0;
  // The folder in which a recording track makes its file at its first point.
  virtual void SetFolder(KvStrView Folder) = 0;
  // Writes the whole track to FileName (a temporary file renamed over it); the track then keeps
  // that file, except a recording track that has a file already: it leaves a copy and goes on
  // appending to its own. An existing file that the loader would refuse (another program's file,
  // a newer version's, a damaged track file) is not replaced; Error then says why.
  virtual void SaveToFile(KvStrView FileName, IKvError*& Error) = 0;
  // Removes the track's file (a discarded recording); the points stay in memory and the track has
  // no file afterwards. Nothing when it has none.
  virtual void DeleteFile(IKvError*& Error) = 0;
  virtual uint32_t GetColor() const = 0;
  virtual void SetColor(uint32_t Color) = 0;
  virtual bool HasTimes() const = 0;
  // Only while the track has no point.
  virtual void SetHasTimes(bool HasTimes) = 0;

  virtual bool HasPoints() const = 0;
  virtual int32_t GetPointCount() const = 0;
  // False (Point untouched) for an index out of range.
  virtual bool GetPoint(int32_t Index, TNavTrackPoint& Point) const = 0;
  // Times of the first and last point; 0 without points.
  virtual TDateTime GetStartTime() const = 0;
  virtual TDateTime GetEndTime() const = 0;
  // The index of the last point whose time is at or before Time; -1 before the first point or
  // without points. Times of a track never decrease, so this is a binary search.
  virtual int32_t FindPointAtTime(TDateTime Time) const = 0;
  // Speed over ground (m/s) and course (radians, [0, 2π)) at Time between two fixes: the leg's
  // mean speed, and the geodesic's course at the point reached by the time's fraction of the leg.
  // False (values untouched) outside [start, end], without times or with fewer than two points.
  virtual bool GetSpeedCourseAt(TDateTime Time, double& SOG, double& COG) const = 0;
  // The position at Time along the geodesic of the leg that holds it, by the time's fraction of
  // the leg (for replay). False (Position untouched) in the same cases as GetSpeedCourseAt.
  virtual bool GetPositionAt(TDateTime Time, TGeoPoint& Position) const = 0;

  // Appends a point. Refused: a latitude beyond ±90° or a value that is not finite, and in a
  // track with times a time before the last point's. A recording track writes it to its file.
  virtual void AddPoint(TDateTime Time, const TGeoPoint& Position, IKvError*& Error) = 0;
  // For the boat: appends the fix only when TimeInterval seconds have passed since the last
  // point or the boat moved DistanceInterval metres from it (0 switches that test off; both 0:
  // every fix). True when the point was added. A recording track starts with
  // NavTrackRecordTimeInterval and NavTrackRecordDistanceInterval, a plain one with 0 and 0.
  virtual bool RecordFix(TDateTime Time, const TGeoPoint& Position, IKvError*& Error) = 0;
  virtual void SetRecordIntervals(double TimeInterval, double DistanceInterval) = 0;

  // Geodesic length of the path (metres), and the highest leg speed (m/s, 0 without times).
  virtual double GetLength() const = 0;
  virtual double GetMaxSpeed() const = 0;
  // Whole seconds from the first to the last point, rounded (a truncated day fraction would lose
  // a second); 0 without times.
  virtual int64_t GetDuration() const = 0;
  // Length / duration; 0 when either is 0.
  virtual double GetAverageSpeed() const = 0;
  // Same name, times flag and points.
  virtual bool IsEqual(const INavTrack* Other) const = 0;
};

// NavTrackKindPlain or NavTrackKindRecording; a new track has times and NavTrackDefaultColor.
INavTrack* NavTrackCreate1(int32_t Kind);
// The track in FileName, or nullptr with Error set.
INavTrack* NavTrackCreate2(KvStrView FileName, IKvError*& Error);
// The summary of a track file, read without keeping its points: name, times flag, colour as
// $00RRGGBB, point count, length in metres, UTC times of the first and the last point, and the
// highest leg speed (m/s). False with Error set when the file cannot be read; the outputs are
// then untouched.
bool NavTrackGetInfoFromFile(KvStrView FileName, KvString* Name, bool& HasTimes, uint32_t& Color, int32_t& PointCount,
                             double& Length, TDateTime& StartTime, TDateTime& EndTime, double& MaxSpeed,
                             IKvError*& Error);
// The name of the track in FileName, with the file checked as the loader checks it but nothing
// computed from its points. False with Error set when the file cannot be read.
bool NavTrackGetNameFromFile(KvStrView FileName, KvString& Name, IKvError*& Error);

// One track of a draw list.
class INavTrackDrawItem : public IKvObject {
 public:
  virtual INavTrack* GetTrack() const = 0;
};

// The tracks the chart views draw. The list owns the tracks added to it.
class INavTrackDrawList : public IKvObject {
 public:
  virtual int32_t GetCount() const = 0;
  // nullptr for an index out of range.
  virtual INavTrackDrawItem* GetItem(int32_t Index) const = 0;
  // Takes Track over; nullptr is ignored.
  virtual void Add(INavTrack* Track) = 0;
  // Releases every track.
  virtual void Clear() = 0;
};

INavTrackDrawList* NavTrackDrawListCreate();

// A list of tracks, such as those read from a GPS device. With ownership 1 the list releases its
// tracks; with 0 (the default) they stay the caller's.
class INavTrackList : public IKvObject {
 public:
  virtual int32_t GetCount() const = 0;
  // nullptr for an index out of range.
  virtual INavTrack* GetItem(int32_t Index) const = 0;
  virtual void Add(INavTrack* Track) = 0;
  // Empties the list, releasing the tracks when it owns them.
  virtual void Clear() = 0;
  virtual void SetOwnership(int32_t Owns) = 0;
};

INavTrackList* NavTrackListCreate();

// Whole seconds between two times, rounded to the nearest.
int64_t NavSecondsBetween(TDateTime From, TDateTime To);
