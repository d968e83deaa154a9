#include <core/KvWinAPI.h>

#include "support/TestSupport.h"

#include <QResource>

#include <sys/sysinfo.h>

TEST(KvWinAPI, MemoryStatusAgreesWithTheKernel) {
  struct sysinfo Info {};
  ASSERT_EQ(::sysinfo(&Info), 0);
  TMemoryStatusEx Status;
  Status.TotalPhys = 1;  // everything is filled in anew
  GetMemoryStatus(Status);
  EXPECT_EQ(Status.Length, 64u);
  EXPECT_EQ(Status.TotalPhys, static_cast<uint64_t>(Info.totalram) * Info.mem_unit);
  EXPECT_GT(Status.AvailPhys, 0u);
  EXPECT_LE(Status.AvailPhys, Status.TotalPhys);
  EXPECT_LE(Status.MemoryLoad, 100u);
  EXPECT_EQ(Status.TotalPageFile, Status.TotalPhys + static_cast<uint64_t>(Info.totalswap) * Info.mem_unit);
  EXPECT_GE(Status.AvailPageFile, Status.AvailPhys);
  EXPECT_GT(Status.TotalVirtual, Status.AvailVirtual);
  EXPECT_GT(Status.AvailVirtual, 0u);
  EXPECT_EQ(Status.AvailExtendedVirtual, 0u);
}

TEST(KvWinAPI, LoadResourceData) {
  const QString Rcc = TestDataPath(QStringLiteral("resources/TestResources.rcc"));
  ASSERT_TRUE(QResource::registerResource(Rcc));
  EXPECT_EQ(LoadResourceData(QStringLiteral("CR_TEST"), QStringLiteral("CURSOR")), QByteArray("hand cursor bytes\n"));
  EXPECT_TRUE(LoadResourceData(QStringLiteral("CR_NONE"), QStringLiteral("CURSOR")).isEmpty());
  EXPECT_TRUE(LoadResourceData(QStringLiteral("CR_TEST"), QStringLiteral("ICON")).isEmpty());
  QResource::unregisterResource(Rcc);
}
