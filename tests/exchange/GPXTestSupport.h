#pragma once
// The GPX tests' fixture: a private waypoint manager with its import database, a track folder, the
// reader's results, and a sample of waypoints, a route and two track files with the values they
// must read back with.

#include <exchange/KvNavGPX.h>

#include <kvlib/base/KvObject.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TGPXTest : public TKvLibTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ReadGPX into FDatabase and FTrackFolder.
  void Read(const QString& FileName, bool RoutesAsTracks = false);
  // The same over a byte buffer, with the base name "Buffer".
  void ReadText(const QByteArray& Xml);
  TKvPtr<INavTrack> LoadTrack(qsizetype Index) const;
  QString TrackName(qsizetype Index) const;

  // FWaypoints, FRoutes (in FSampleDatabase) and FSampleTracks (files).
  void FillSample();
  // gpx/Sample.gpx with this program's creator text.
  QByteArray ExpectedSampleFile() const;
  // FDatabase and FTrackFiles hold what FillSample made.
  void ExpectSampleRead() const;

  TKvPtr<IWaypointManager> FManager;
  IWaypointDatabase* FDatabase = nullptr;
  IWaypointDatabase* FSampleDatabase = nullptr;
  QString FTrackFolder;
  QStringList FTrackFiles;
  int FSkipped = -1;
  KvNavGPX::TGPXReadReport FReport;
  TKvPtr<IWaypointList> FWaypoints;
  TKvPtr<IWaypointRouteList> FRoutes;
  QStringList FSampleTracks;
};

// The waypoint names gpsbabel (installed by scripts/setup) reads from a GPX file, in its order;
// empty when it cannot.
QStringList PeerWaypointNames(const QString& File);
