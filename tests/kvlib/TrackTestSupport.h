#pragma once
// What the track manager is told of a track file, for the tests of tracks.

#include <kvlib/tracks/KvNavTrack.h>

#include <QString>

// The outputs of NavTrackGetInfoFromFile, read by Read.
struct TTrackInfo {
  KvString Name;
  bool HasTimes = false;
  uint32_t Color = 0;
  int32_t Count = 0;
  double Length = 0, MaxSpeed = 0;
  TDateTime Start = 0, End = 0;

  bool Read(const QString& File, IKvError*& E) {
    return NavTrackGetInfoFromFile(File.toStdString(), &Name, HasTimes, Color, Count, Length, Start, End, MaxSpeed, E);
  }
};
