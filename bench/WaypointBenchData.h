#pragma once
// The user waypoint database of the waypoint benchmarks: WaypointCount waypoints with names as
// users give them ("Buoy 17", "harbour 3"), spread over GroupCount groups ("Group 1" ...) in turn,
// built in memory and saved to FileName in one piece (the same file as as many single changes
// would give). Aborts when it cannot be written.

#include <kvlib/base/KvTypes.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

inline void WriteBenchWaypointDatabase(const QString& FileName, int WaypointCount, int GroupCount) {
  static const char* const Words[] = {"Buoy", "harbour", "Wreck", "anchorage", "Light", "rock", "Marina", "bridge"};
  IKvError* Error = nullptr;
  IWaypointManager* Manager = WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate);
  IWaypointDatabase* Database = Manager->CreateDatabase(WaypointUserDatabaseName, 0, KvCreateGUID());
  std::vector<IWaypointGroup*> Groups;
  for (int G = 0; G < GroupCount; ++G) {
    Groups.push_back(Database->AddGroup(Error));
    Groups.back()->SetName("Group " + std::to_string(G + 1), Error);
  }
  uint32_t Seed = 12345;  // a fixed sequence: every run measures the same file
  auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
  for (int I = 0; I < WaypointCount; ++I) {
    IWaypoint* W = Database->AddWaypoint({(Next() % 1500000) * 1e-6, (Next() % 3000000) * 1e-6, 0}, nullptr, Error);
    if (!W) std::abort();
    W->SetName(std::string(Words[Next() % 8]) + " " + std::to_string(Next() % 20000), Error);
    Groups[static_cast<size_t>(I % GroupCount)]->AddWaypoint(W, Error);
  }
  Database->SaveToFile(FileName.toStdString(), Error);
  ObjectDelete(Manager);
  if (Error) std::abort();
}
