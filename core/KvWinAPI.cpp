/*
 * Fills a memory status from Linux sources, loads data compiled into Qt resources and reads the
 * steady clock as a tick counter. GetMemoryStatus takes physical memory and swap from
 * /proc/meminfo and uses sysinfo only when MemTotal cannot be found there. It takes the virtual
 * figures from the address-space limit and /proc/self/statm. CounterFrequency and CounterNow read
 * the same steady clock, so the difference of two CounterNow readings divided by CountsPerSecond
 * gives seconds.
 */
#include "KvWinAPI.h"

#include <QFile>
#include <QResource>

#include <algorithm>
#include <chrono>

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

// The user address space of a 64-bit process on Linux with four-level page tables.
constexpr uint64_t UserAddressSpace = uint64_t{1} << 47;

// Values of /proc/meminfo in bytes; a missing key is 0.
uint64_t MemInfoValue(const QByteArray& MemInfo, const char* Key) {
  // The colon makes the key match whole: "MemTotal:" cannot match a longer key that only begins
  // with "MemTotal". For "MemAvailable:   8123456 kB" the rest simplifies to "8123456 kB", which
  // gives 8123456 * 1024 bytes.
  const QByteArray Prefix = QByteArray(Key) + ':';
  for (const QByteArray& Line : MemInfo.split('\n')) {
    if (!Line.startsWith(Prefix)) continue;
    const QList<QByteArray> Parts = Line.mid(Prefix.size()).simplified().split(' ');
    bool Ok = false;
    const uint64_t Value = Parts.value(0).toULongLong(&Ok);
    const bool Kilobytes = Parts.value(1) == "kB";
    // Only the first matching line counts. A value without "kB" is returned unscaled, and a number
    // that does not parse gives 0.
    return Ok ? (Kilobytes ? Value * 1024 : Value) : 0;
  }
  return 0;
}

QByteArray ReadProcFile(const char* Name) {
  QFile File(QString::fromLatin1(Name));
  // /proc files report size 0, so read until the end rather than by size.
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

}  // namespace

void GetMemoryStatus(TMemoryStatusEx& Status) {
  // Starts from the defaults, so Length stays 64 and AvailExtendedVirtual stays 0.
  Status = TMemoryStatusEx{};
  const QByteArray MemInfo = ReadProcFile("/proc/meminfo");
  Status.TotalPhys = MemInfoValue(MemInfo, "MemTotal");
  Status.AvailPhys = MemInfoValue(MemInfo, "MemAvailable");
  uint64_t SwapTotal = MemInfoValue(MemInfo, "SwapTotal");
  uint64_t SwapFree = MemInfoValue(MemInfo, "SwapFree");
  struct sysinfo Info {};
  // sysinfo replaces all four values only when MemTotal was 0 or missing. Free plus buffer memory
  // then stands for the available memory.
  if (Status.TotalPhys == 0 && ::sysinfo(&Info) == 0) {
    Status.TotalPhys = static_cast<uint64_t>(Info.totalram) * Info.mem_unit;
    Status.AvailPhys = static_cast<uint64_t>(Info.freeram + Info.bufferram) * Info.mem_unit;
    SwapTotal = static_cast<uint64_t>(Info.totalswap) * Info.mem_unit;
    SwapFree = static_cast<uint64_t>(Info.freeswap) * Info.mem_unit;
  }
  // Clamped so that the subtraction below cannot wrap around.
  Status.AvailPhys = std::min(Status.AvailPhys, Status.TotalPhys);
  // Rounds to the nearest percent and is skipped when the total is 0, which avoids dividing by
  // zero. With Total 3 and Avail 1 it computes (200 + 1) / 3 = 67.
  if (Status.TotalPhys > 0)
    Status.MemoryLoad = static_cast<uint32_t>((100 * (Status.TotalPhys - Status.AvailPhys) + Status.TotalPhys / 2) /
                                              Status.TotalPhys);
  // Page-file figures are physical memory plus swap.
  Status.TotalPageFile = Status.TotalPhys + SwapTotal;
  Status.AvailPageFile = Status.AvailPhys + SwapFree;

  // The address space starts at 2^47 bytes and is lowered to the soft RLIMIT_AS limit when one is
  // set.
  Status.TotalVirtual = UserAddressSpace;
  struct rlimit Limit {};
  if (::getrlimit(RLIMIT_AS, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY)
    Status.TotalVirtual = std::min<uint64_t>(Status.TotalVirtual, Limit.rlim_cur);
  // statm: total program size in pages first.
  const QByteArray Statm = ReadProcFile("/proc/self/statm");
  // Pages times the page size. An unreadable statm gives 0 used, so AvailVirtual equals
  // TotalVirtual.
  const uint64_t Used = Statm.split(' ').value(0).toULongLong() * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // Gives 0 instead of wrapping around when more is used than the limit allows.
  Status.AvailVirtual = Used < Status.TotalVirtual ? Status.TotalVirtual - Used : 0;
}

QByteArray LoadResourceData(const QString& Name, const QString& ResType) {
  // For ResType "Images" and Name "a.png" the path is ":/Images/a.png".
  const QResource Resource(QStringLiteral(":/") + ResType + u'/' + Name);
  if (!Resource.isValid()) return {};
  return Resource.uncompressedData();
}

const TCounterFrequency& CounterFrequency() {
  using Period = std::chrono::steady_clock::period;
  // The assertion makes den the exact number of ticks per second; a nanosecond clock gives
  // 1000000000 counts and 1e-9 seconds per count.
  static_assert(Period::num == 1, "a tick of the steady clock is a whole fraction of a second");
  static constexpr TCounterFrequency Frequency{Period::den, 1.0 / static_cast<double>(Period::den)};
  return Frequency;
}

// Ticks since the clock's epoch, in the same unit as CountsPerSecond.
int64_t CounterNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
