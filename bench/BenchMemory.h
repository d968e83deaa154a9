#pragma once
// Resident memory of the benchmark process (Linux): the set now and its peak since the last
// reset, in bytes, so that a benchmark can report the peak of one piece of work. TBenchLoadMemory
// adds the programs the process runs beside itself.

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct TBenchMemory {
  // Freed memory goes back to the system first, so that no run draws on what the one before it
  // left resident.
  static void ResetPeak() {
    malloc_trim(0);
    std::ofstream ClearRefs("/proc/self/clear_refs");
    ClearRefs << "5";
  }
  // Field "VmRSS:" (now) or "VmHWM:" (peak), in bytes.
  static double Bytes(const char* Field) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
      if (Line.rfind(Field, 0) == 0) return std::stod(Line.substr(std::string(Field).size())) * 1024.0;
    return 0.0;
  }
};

// The memory of a piece of work done by this process together with every program it runs (its
// descendants) while they live at once, sampled by a thread of its own about every millisecond:
// - each process's proportional set (Pss of /proc/PID/smaps_rollup): a page that several of them
//   map (a library, the file they all read, memory they share) is split between them, so that the
//   sum counts it once;
// - plus the memory files (memfd) this process holds: their pages lie in no process's set while
//   nobody maps them (the GRIB decoders write values into them and the engine reads them back
//   with pread), so they are counted by the space the file takes (st_blocks). A memory file that
//   is also mapped would be counted twice: an upper bound, never less.
// Peak(): the highest sample above the first one (taken when the object is made); Before(): that
// first sample, and BeforeOthers() the descendants' part of it.
class TBenchLoadMemory {
public:
  TBenchLoadMemory() {
    FBefore = Sample(&FBeforeOthers);
    FPeak = FBefore;
    FThread = std::thread([this] {
      while (!FStop.load()) {
        const double Now = Sample(nullptr);
        FPeak = std::max(FPeak.load(), Now);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  ~TBenchLoadMemory() { Stop(); }
  TBenchLoadMemory(const TBenchLoadMemory&) = delete;
  TBenchLoadMemory& operator=(const TBenchLoadMemory&) = delete;

  // Ends the sampling (with a last sample); the peak above the start, in bytes.
  double Stop() {
    if (FThread.joinable()) {
      FStop = true;
      FThread.join();
      FPeak = std::max(FPeak.load(), Sample(nullptr));
    }
    return FPeak.load() - FBefore;
  }
  double Before() const { return FBefore; }
  double BeforeOthers() const { return FBeforeOthers; }

  // This process, its descendants and its memory files now, in bytes; Others: the descendants'
  // part.
  static double Sample(double* Others) {
    std::vector<long> Pids{static_cast<long>(getpid())};
    for (size_t K = 0; K < Pids.size(); ++K) Children(Pids[K], Pids);
    double Sum = 0.0, Descendants = 0.0;
    for (size_t K = 0; K < Pids.size(); ++K) {
      const double Bytes = Pss(Pids[K]);
      Sum += Bytes;
      if (K > 0) Descendants += Bytes;
    }
    if (Others) *Others = Descendants;
    return Sum + MemoryFiles();
  }

private:
  // Children of every thread of Pid (a program is the child of the thread that started it).
  static void Children(long Pid, std::vector<long>& Pids) {
    const std::string Tasks = "/proc/" + std::to_string(Pid) + "/task";
    DIR* Folder = opendir(Tasks.c_str());
    if (!Folder) return;
    while (const dirent* Entry = readdir(Folder)) {
      if (Entry->d_name[0] == '.') continue;
      std::ifstream List(Tasks + "/" + Entry->d_name + "/children");
      for (long Child = 0; List >> Child;)
        if (std::find(Pids.begin(), Pids.end(), Child) == Pids.end()) Pids.push_back(Child);
    }
    closedir(Folder);
  }
  static double Pss(long Pid) {
    std::ifstream Rollup("/proc/" + std::to_string(Pid) + "/smaps_rollup");
    std::string Line;
    while (std::getline(Rollup, Line))
      if (Line.rfind("Pss:", 0) == 0) return std::stod(Line.substr(4)) * 1024.0;
    return 0.0;
  }
  static double MemoryFiles() {
    double Sum = 0.0;
    std::set<ino_t> Seen;
    DIR* Folder = opendir("/proc/self/fd");
    if (!Folder) return 0.0;
    while (const dirent* Entry = readdir(Folder)) {
      if (Entry->d_name[0] == '.') continue;
      const std::string Path = std::string("/proc/self/fd/") + Entry->d_name;
      char Target[256] = {};
      const ssize_t Length = readlink(Path.c_str(), Target, sizeof(Target) - 1);
      if (Length <= 0 || std::string(Target, static_cast<size_t>(Length)).rfind("/memfd:", 0) != 0) continue;
      struct stat Status;
      if (stat(Path.c_str(), &Status) == 0 && Seen.insert(Status.st_ino).second)
        Sum += static_cast<double>(Status.st_blocks) * 512.0;
    }
    closedir(Folder);
    return Sum;
  }

  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<double> FPeak{0.0};
  double FBefore = 0.0;
  double FBeforeOthers = 0.0;
};
