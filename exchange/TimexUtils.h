#pragma once
// Tracks from the sessions of the Timex data recorder. A session holds a record every 3.57 s:
// fixes and motion (speed, heading). The fixes are taken into a local horizontal frame, the path
// is dead-reckoned from interpolated speed and heading in blocks of four record intervals and
// bent so that every block ends on the interpolated fix, and the result is sampled once a second.
// Positions of exactly 0/0 are the recorder's "no position" and never taken as fixes. UI thread.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

class TTimexSession;

constexpr double TimexRecordInterval = 3.57;  // seconds

// The displacement of one record interval in metres (north, east) at Speed (m/s) and Heading
// (radians from north).
std::pair<double, double> TimexDeadReckoningStep(float Speed, float Heading);

// A new plain track with a point a second, starting at the first fix after the first motion
// record with a speed above 0, named after the session's start time in local time (UTCOffset:
// local minus UTC, minutes) as "yyyy-MM-dd, hh.mm.ss". Without such a fix, or with fewer than two
// fixes from it on, the track has no points but its name. When a point is refused, Error holds
// why, the track keeps the points before and has no name. The caller owns the track.
TKvPtr<INavTrack> CreateTrackFromTimexSession(const TTimexSession& Session, int32_t UTCOffset, IKvError*& Error);

struct TTimexSaveResult {
  QStringList Files;  // the track files written, in the order of the sessions
  QString Error;      // empty on success; otherwise in the user's language, for a message
};

// Builds a track from every session in order and saves it into TrackFolder as the session's name
// + ".trk", with " (1)", " (2)" ... added when such a file exists already: nothing is ever
// overwritten. All or nothing: when a track cannot be built or saved, the files written by this
// call are removed again and Error says what failed.
TTimexSaveResult SaveTimexSessionTracks(const std::vector<TTimexSession>& Sessions, int32_t UTCOffset,
                                        const QString& TrackFolder);
