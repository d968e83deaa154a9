#pragma once
// Operating-system helpers: the memory status of the machine and data compiled into the program.
// Any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>

// Sizes in bytes. Page file = physical memory plus swap; virtual = this process's address space.
struct TMemoryStatusEx {
  uint32_t Length = 64;
  uint32_t MemoryLoad = 0;  // percent of physical memory in use
  uint64_t TotalPhys = 0;
  uint64_t AvailPhys = 0;
  uint64_t TotalPageFile = 0;
  uint64_t AvailPageFile = 0;
  uint64_t TotalVirtual = 0;
  uint64_t AvailVirtual = 0;
  uint64_t AvailExtendedVirtual = 0;  // always 0
};

void GetMemoryStatus(TMemoryStatusEx& Status);

// The Qt resource ":/<ResType>/<Name>" (uncompressed); empty when there is none.
QByteArray LoadResourceData(const QString& Name, const QString& ResType);

// The high-resolution counter that times short intervals: its ticks per second and the seconds
// one tick lasts. Fixed for the life of the program.
struct TCounterFrequency {
  int64_t CountsPerSecond;
  double SecondsPerCount;
};
const TCounterFrequency& CounterFrequency();
// The counter now; only differences of two readings mean anything.
int64_t CounterNow();
