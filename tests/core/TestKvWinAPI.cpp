/*
 * Checks the Windows-style helpers against what Linux and Qt report. The memory status is compared
 * with sysinfo, resource lookups with a registered Qt resource file, and the performance counter
 * with real time spent sleeping.
 */
#include <core/KvWinAPI.h>

#include "support/TestSupport.h"

#include <QResource>

#include <chrono>
#include <thread>

#include <sys/sysinfo.h>

TEST(KvWinAPI, MemoryStatusAgreesWithTheKernel) {
  struct sysinfo Info {};
  ASSERT_EQ(::sysinfo(&Info), 0);
  TMemoryStatusEx Status;
  Status.TotalPhys = 1;  // everything is filled in anew
  GetMemoryStatus(Status);
  EXPECT_EQ(Status.Length, 64u);
  // The kernel counts memory in units of mem_unit bytes, so the physical total is totalram times
  // mem_unit.
  EXPECT_EQ(Status.TotalPhys, static_cast<uint64_t>(Info.totalram) * Info.mem_unit);
  EXPECT_GT(Status.AvailPhys, 0u);
  EXPECT_LE(Status.AvailPhys, Status.TotalPhys);
  EXPECT_LE(Status.MemoryLoad, 100u);
  // The page file total here is physical memory plus swap, both scaled by mem_unit.
  EXPECT_EQ(Status.TotalPageFile, Status.TotalPhys + static_cast<uint64_t>(Info.totalswap) * Info.mem_unit);
  EXPECT_GE(Status.AvailPageFile, Status.AvailPhys);
  EXPECT_GT(Status.TotalVirtual, Status.AvailVirtual);
  EXPECT_GT(Status.AvailVirtual, 0u);
  EXPECT_EQ(Status.AvailExtendedVirtual, 0u);
}

TEST(KvWinAPI, LoadResourceData) {
  const QString Rcc = TestDataPath(QStringLiteral("resources/TestResources.rcc"));
  ASSERT_TRUE(QResource::registerResource(Rcc));
  // A resource is found only by its name and type together; with either one wrong, the result is
  // an empty array.
  EXPECT_EQ(LoadResourceData(QStringLiteral("CR_TEST"), QStringLiteral("CURSOR")), QByteArray("hand cursor bytes\n"));
  EXPECT_TRUE(LoadResourceData(QStringLiteral("CR_NONE"), QStringLiteral("CURSOR")).isEmpty());
  EXPECT_TRUE(LoadResourceData(QStringLiteral("CR_TEST"), QStringLiteral("ICON")).isEmpty());
  QResource::unregisterResource(Rcc);
}

TEST(KvWinAPI, CounterFrequencyAndItsReciprocal) {
  const TCounterFrequency& F = CounterFrequency();
  EXPECT_GE(F.CountsPerSecond, 1000000);
  EXPECT_DOUBLE_EQ(F.SecondsPerCount * static_cast<double>(F.CountsPerSecond), 1.0);
  // CounterFrequency hands back one shared object, so repeated calls give the same address.
  EXPECT_EQ(&CounterFrequency(), &F);
  const int64_t Start = CounterNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double Seconds = static_cast<double>(CounterNow() - Start) * F.SecondsPerCount;
  // A 20 ms sleep lasts at least 0.02 s; the 5 s bound only catches a wrongly scaled frequency.
  EXPECT_GE(Seconds, 0.02);
  EXPECT_LT(Seconds, 5.0);
}
