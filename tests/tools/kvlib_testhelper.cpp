// A second process for tests:
//   kvlib_testhelper write-and-die ROOT KEY NAME VALUE  writes an integer, then is killed (SIGKILL)
//   kvlib_testhelper replace-and-die ROOT KEY NAME...    in one group of the settings store, deletes KEY,
//                                                       creates it again and writes an integer 0 for each
//                                                       NAME, then is killed (SIGKILL) before the group ends
//   kvlib_testhelper hold-instance NAME                 holds the instance lock until stdin closes
//   kvlib_testhelper waypoint-change-and-die NAME       adds a waypoint NAME in a new group of the user
//                                                       waypoint database, then is killed (SIGKILL)
//   kvlib_testhelper gps-time SENTENCES                 feeds the NMEA sentences to a receiver as its
//                                                       port would and prints the computer's clock, the
//                                                       program's clock (IGPSClock) and whether it
//                                                       follows the receiver: "%.6f %.6f %d" (TDateTime),
//                                                       for tests that run it under a clock set years off
// HARVEX_HOME is taken from the environment, as the test set it.

#include <kvlib/base/KvGPSClock.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/registry/KvApplication.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void ChooseEnglish(void*, int& Language, bool&) { Language = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string Mode = argv[1];
  KvLibInitialize("KvLib");
  if (Mode == "write-and-die" && argc == 6) {
    IKvError* Error = nullptr;
    GetAppReg()->WriteInteger(std::atoi(argv[2]), argv[3], argv[4], std::atoi(argv[5]), Error);
    if (Error) return 3;
    std::raise(SIGKILL);
  }
  if (Mode == "replace-and-die" && argc >= 4) {
    IAppRegistry* Reg = GetAppReg();
    const int Root = std::atoi(argv[2]);
    IKvError* Error = nullptr;
    Reg->BeginUpdate(Error);
    Reg->DeleteKey(Root, argv[3], Error);
    Reg->CreateKey(Root, argv[3], Error);
    for (int I = 4; I < argc; ++I) Reg->WriteInteger(Root, argv[3], argv[I], 0, Error);
    if (Error) return 3;
    std::raise(SIGKILL);
  }
  if (Mode == "waypoint-change-and-die" && argc == 3) {
    IKvError* Error = nullptr;
    IWaypointManager* Manager = WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerUser);
    Manager->BeginLoad(1);
    Manager->EndLoad(Error);
    IWaypointDatabase* Database = Manager->FindDatabase(WaypointUserDatabaseName);
    if (Error || !Database) return 3;
    IWaypoint* Waypoint = Database->AddWaypoint({0.9, 0.08, 0}, nullptr, Error);
    if (!Waypoint) return 3;
    Waypoint->SetName(argv[2], Error);
    Waypoint->SetProximity(150, Error);
    IWaypointGroup* Group = Database->AddGroup(Error);
    if (!Group) return 3;
    Group->AddWaypoint(Waypoint, Error);
    if (Error) return 3;
    std::raise(SIGKILL);
  }
  if (Mode == "hold-instance" && argc == 3) {
    IKvError* Error = nullptr;
    if (!InitApplication(1, TGUID{}, "Harvex\\4", argv[2], 0, ChooseEnglish, nullptr, nullptr, nullptr, Error))
      return 4;
    std::puts("locked");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    KvLibFinalize();
    return 0;
  }
  if (Mode == "gps-time" && argc == 3) {
    INavMsgDeviceManager* Manager = NavMsgDeviceManagerCreate();
    INavGPS* GPS = NavGPSCreate(Manager);
    // The simulator's port hands its bytes to the receiver as a serial port would.
    Manager->OpenCommunication(true);
    const std::string Sentences = argv[2];
    Manager->SimulateInput(Sentences.data(), static_cast<int32_t>(Sentences.size()));
    const IGPSClock* Clock = NavMsgGetGPSClock();
    std::printf("%.6f %.6f %d\n", KvNowUTC(), Clock->GetTime(), Clock->HasGPSTime() ? 1 : 0);
    Manager->CloseCommunication();
    ObjectDelete(GPS);
    ObjectDelete(Manager);
    return 0;
  }
  return 2;
}
