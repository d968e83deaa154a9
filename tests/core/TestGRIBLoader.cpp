#include <core/GRIBLoader.h>

#include <core/Harvex4Registry.h>
#include <kvlib/grib/KvGRIB.h>

#include "support/GRIBDecoderLimits.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

class GRIBStartLoadTest : public TKvLibTest {};

// The stored list goes into the manager in its stored order whatever order its files finish in (a
// large file first, small ones after it), each with its stored settings; until then the files not
// in the manager are those it keeps as stored.
TEST_F(GRIBStartLoadTest, StoredListGoesInInItsOrderWithItsSettings) {
  const char* Names[] = {"large.grb", "ecmwf.grb2", "ecmwf.grb"};
  std::vector<TGRIBFileSetting> Stored;
  for (size_t I = 0; I < std::size(Names); ++I) {
    TGRIBFileSetting F;
    F.FileName = FHome + QStringLiteral("/%1-%2").arg(I).arg(QLatin1String(Names[I]));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Names[I]), F.FileName));
    F.Source = static_cast<int32_t>(I) + 1;
    F.SourceValues = QStringLiteral("values %1").arg(I);
    F.TimeOffset = 600 * static_cast<int32_t>(I);
    F.Parameters = {{GRIBKindPressure, I != 1, 0xFF112233, 1.0f}};
    Stored.push_back(F);
  }
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  TGRIBStartLoad Load(Manager.get(), Stored);
  QSignalSpy Finished(&Load, &TGRIBStartLoad::Finished);
  EXPECT_EQ(Load.NotLoaded(), Stored);
  QTRY_VERIFY_WITH_TIMEOUT(Load.IsFinished(), 30000);
  EXPECT_EQ(Finished.count(), 1);
  EXPECT_TRUE(Load.Problems().isEmpty()) << Load.Problems().toStdString();
  EXPECT_TRUE(Load.Missing().empty());
  EXPECT_TRUE(Load.NotLoaded().empty());
  ASSERT_EQ(Manager->GetCount(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    const IGRIBFile* File = Manager->GetFile(I);
    EXPECT_EQ(File->GetSource(), I + 1);
    EXPECT_EQ(File->GetTimeOffset(), 600 * I);
    const IGRIBParameter* Pressure = File->FindParameter(GRIBKindPressure);
    ASSERT_NE(Pressure, nullptr);
    EXPECT_EQ(Pressure->IsActive(), I != 1);
    EXPECT_EQ(Pressure->GetColor(), 0xFF112233u);
  }
  EXPECT_EQ(GRIBFileSettings(Manager.get())[1].FileName, Stored[1].FileName);
}

// A stored file whose decoding program stands still (a share that does not answer) is told as
// taking too long and keeps its place and settings, as a missing file does; it is not dropped.
TEST_F(GRIBStartLoadTest, AFileThatTakesTooLongKeepsItsPlace) {
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  TGRIBFileSetting F;
  F.FileName = FHome + QStringLiteral("/slow.grb");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/large.grb"), F.FileName));
  F.Source = 2;
  F.TimeOffset = 600;
  TGRIBDecoderStopper Stopper;
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  TGRIBStartLoad Load(Manager.get(), {F});
  QTRY_VERIFY_WITH_TIMEOUT(Load.IsFinished(), 120000);
  Stopper.Release();
  ASSERT_FALSE(Stopper.Stopped().empty()) << "no decoding program was caught at work";
  EXPECT_EQ(Manager->GetCount(), 0);
  EXPECT_TRUE(Load.Problems().contains(QLatin1String("took too long"))) << Load.Problems().toStdString();
  ASSERT_EQ(Load.Missing().size(), 1u);
  EXPECT_EQ(Load.Missing()[0], F);
}

}  // namespace
