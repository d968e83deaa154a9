/*
 * Writes a fixed seed's pseudo-random data, so every run gives the same file: waypoints scattered
 * over the globe, then each track as a random walk with points five seconds apart.
 */
#pragma once
// The GPX file of the GPX benchmarks: 20,000 waypoints and 50 tracks of 10,000 points each (about
// 49 MB), written as a plain text stream, never by the code under test. Aborts when it cannot be
// written.

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace GPXBenchFile {

constexpr int WaypointCount = 20000;
constexpr int TrackCount = 50;
constexpr int PointsPerTrack = 10000;

inline void Write(const QString& FileName) {
  std::FILE* F = std::fopen(FileName.toLocal8Bit().constData(), "w");
  if (!F) std::abort();
  std::fprintf(F, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
                  "version=\"1.1\" creator=\"generator\">\n");
  uint32_t Seed = 12345;
  // Next advances a 32-bit linear congruential generator, whose arithmetic wraps modulo 2^32.
  auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
  // Latitudes fall in -80 to 80 and longitudes in -180 to 180, both with 1e-6 degree steps.
  for (int I = 0; I < WaypointCount; ++I)
    std::fprintf(F,
                 "  <wpt lat=\"%.7f\" lon=\"%.7f\">\n    <ele>%d</ele>\n    <time>2026-06-%02dT%02d:%02d:%02dZ</time>\n"
                 "    <name>WPT%05d</name>\n    <cmt>Waypoint number %d of the passage</cmt>\n  </wpt>\n",
                 (Next() % 160000000) * 1e-6 - 80, (Next() % 360000000) * 1e-6 - 180, int(Next() % 50), 1 + I % 28,
                 I % 24, I % 60, (I * 7) % 60, I, I);
  for (int T = 0; T < TrackCount; ++T) {
    std::fprintf(F, "  <trk>\n    <name>Track %d</name>\n    <trkseg>\n", T);
    // Each track starts 0.1° further north and east: track 0 at 50, -5, track 49 at 54.9, -0.1.
    double Lat = 50 + T * 0.1, Lon = -5 + T * 0.1;
    for (int P = 0; P < PointsPerTrack; ++P) {
      // A step moves at most 1000 × 1e-7 = 0.0001° on each axis.
      Lat += (static_cast<int>(Next() % 2001) - 1000) * 1e-7;
      Lon += (static_cast<int>(Next() % 2001) - 1000) * 1e-7;
      // The last point, 9999, lands at 49995 s (13:53:15), so the hour stays below 24.
      const int Seconds = P * 5;
      std::fprintf(F, "      <trkpt lat=\"%.7f\" lon=\"%.7f\"><time>2026-07-%02dT%02d:%02d:%02dZ</time></trkpt>\n", Lat,
                   Lon, 1 + T % 28, Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
    }
    std::fprintf(F, "    </trkseg>\n  </trk>\n");
  }
  std::fprintf(F, "</gpx>\n");
  if (std::fclose(F) != 0) std::abort();
}

}  // namespace GPXBenchFile
