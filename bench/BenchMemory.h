#pragma once
// Resident memory of the benchmark process (Linux): the set now and its peak since the last
// reset, in bytes, so that a benchmark can report the peak of one piece of work.

#include <malloc.h>

#include <fstream>
#include <string>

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
