// Gaussian grids whose row count disagrees with 2N, written here with ecCodes' own tools: the rows
// lie at the Gaussian latitudes of N, and every point holds the value ecCodes' grib_get_data lists
// at its position.

#include <kvlib/grib/KvGRIB.h>

#include "GRIBTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;

// The fixtures' field at ecCodes' own position of a point: 100000 Pa + 100 Pa per degree north +
// 10 Pa per degree east of Greenwich (west negative).
double Field(double Lat, double Lon) { return 100000 + 100 * Lat + 10 * (Lon > 180 ? Lon - 360 : Lon); }

// Runs one of ecCodes' tools; its standard output, or why it failed in Error.
QByteArray Tool(const QString& Program, const QStringList& Arguments, QString& Error) {
  QProcess Process;
  Process.start(Program, Arguments);
  if (!Process.waitForFinished(60000) || Process.exitStatus() != QProcess::NormalExit || Process.exitCode() != 0)
    Error = Program + QStringLiteral(" ") + Arguments.join(u' ') + QStringLiteral(": ") +
            QString::fromLocal8Bit(Process.readAllStandardError());
  return Process.readAllStandardOutput();
}

// grib_get_data's list of a file: latitude, longitude (degrees) and value of every point.
struct TPoint {
  double Lat, Lon, Value;
};
std::vector<TPoint> Listed(const QByteArray& Output) {
  std::vector<TPoint> Points;
  const QList<QByteArray> Lines = Output.split('\n');
  for (qsizetype I = 1; I < Lines.size(); ++I) {
    const QList<QByteArray> Fields = Lines[I].simplified().split(' ');
    if (Fields.size() == 3) Points.push_back({Fields[0].toDouble(), Fields[1].toDouble(), Fields[2].toDouble()});
  }
  return Points;
}

// The N 48 grids (Gaussian latitudes of 192 rows around the earth, 192 columns of 1.875°), with
// the field at ecCodes' position of every point, made once for all cases.
class TGaussianFiles {
 public:
  TGaussianFiles() {
    if (!FFolder.isValid()) {
      Error = QStringLiteral("no temporary folder");
      return;
    }
    const QString Sample = QStringLiteral("/usr/share/eccodes/samples/regular_gg_sfc_grib2.tmpl");
    // All 96 rows, then a band of the first 64 (its last latitude taken from the whole grid).
    const QString Whole = Made(Sample, QStringLiteral("whole"), 96, QStringLiteral("-88.572169"));
    if (!Error.isEmpty()) return;
    const std::vector<TPoint> Points = Listed(Tool(QStringLiteral("grib_get_data"), {QStringLiteral("-L"),
                                                  QStringLiteral("%.6f %.6f"), Whole}, Error));
    if (Points.size() != 96u * 192u) {
      if (Error.isEmpty()) Error = QStringLiteral("the whole grid lists %1 points").arg(Points.size());
      return;
    }
    Made(Sample, QStringLiteral("band"), 64, QString::number(Points[63 * 192].Lat, 'f', 6));
    if (!Error.isEmpty()) return;
    // ECMWF's slip: Nj written as 64 for the 96 rows of N 48, the values all there.
    Tool(QStringLiteral("grib_set"), {QStringLiteral("-s"), QStringLiteral("Nj=64"), Whole, Path(QStringLiteral("short"))},
         Error);
  }
  QString Path(const QString& Name) const { return FFolder.filePath(Name + QStringLiteral(".grb2")); }
  QString Error;

 private:
  // Rows rows of N 48 from the north, the field at ecCodes' positions: a copy whose values are
  // their own indices tells which value goes where.
  QString Made(const QString& Sample, const QString& Name, int Rows, const QString& LastLatitude) {
    const QString Grid = QStringLiteral("set N = 48; set Ni = 192; set Nj = %1; set bitsPerValue = 24;\n"
                                        "set latitudeOfFirstGridPointInDegrees = 88.572169;\n"
                                        "set latitudeOfLastGridPointInDegrees = %2;\n"
                                        "set longitudeOfFirstGridPointInDegrees = 0;\n"
                                        "set longitudeOfLastGridPointInDegrees = 358.125;\n"
                                        "set iDirectionIncrementInDegrees = 1.875;\n"
                                        "set centre = 7; set dataDate = 20231114; set dataTime = 0; set discipline = 0;\n"
                                        "set parameterCategory = 3; set parameterNumber = 1; set typeOfFirstFixedSurface = 101;\n")
                                 .arg(Rows)
                                 .arg(LastLatitude);
    const int Count = Rows * 192;
    QStringList Indices;
    for (int I = 0; I < Count; ++I) Indices << QString::number(I);
    const QString Probe = Path(Name + QStringLiteral("-indices"));
    if (!Rules(Name + QStringLiteral("-indices"),
               Grid + QStringLiteral("set values = { %1 };\nwrite \"%2\";\n").arg(Indices.join(u','), Probe), Sample))
      return {};
    std::map<long, double> Values;
    for (const TPoint& P : Listed(Tool(QStringLiteral("grib_get_data"),
                                       {QStringLiteral("-L"), QStringLiteral("%.9f %.9f"), QStringLiteral("-F"),
                                        QStringLiteral("%.0f"), Probe},
                                       Error)))
      Values[std::lround(P.Value)] = Field(P.Lat, P.Lon);
    if (static_cast<int>(Values.size()) != Count) {
      if (Error.isEmpty()) Error = QStringLiteral("%1 lists %2 positions for %3 points").arg(Name).arg(Values.size()).arg(Count);
      return {};
    }
    QStringList Field;
    for (const auto& [Index, Value] : Values) Field << QString::number(Value, 'f', 3);
    const QString Result = Path(Name);
    if (!Rules(Name, QStringLiteral("set values = { %1 };\nwrite \"%2\";\n").arg(Field.join(u','), Result), Probe)) return {};
    return Result;
  }
  bool Rules(const QString& Name, const QString& Text, const QString& Input) {
    const QString File = FFolder.filePath(Name + QStringLiteral(".rules"));
    if (!WriteFileBytes(File, Text.toUtf8())) {
      Error = QStringLiteral("cannot write ") + File;
      return false;
    }
    Tool(QStringLiteral("grib_filter"), {File, Input}, Error);
    return Error.isEmpty();
  }

  QTemporaryDir FFolder;
};

const TGaussianFiles& Files() {
  static const TGaussianFiles Made;
  return Made;
}

struct TGaussianCase {
  const char* Name;
  const char* File;
  const char* Reference;  // the file grib_get_data lists as the reference
  int Rows;
};

class TGRIBGaussianTest : public ::testing::TestWithParam<TGaussianCase> {};

// Every point of grib_get_data's list holds its value at its position; the grid has the rows of
// N's latitudes that its points fill.
TEST_P(TGRIBGaussianTest, RowsFromNAndEveryPointAsEcCodesLists) {
  const TGaussianCase& Case = GetParam();
  ASSERT_TRUE(Files().Error.isEmpty()) << Files().Error.toStdString();
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  const QByteArray Name = Files().Path(QLatin1String(Case.File)).toUtf8();
  int32_t Code = -1;
  IKvError* Error = nullptr;
  const int32_t Index = Manager->AddFile(std::string_view(Name.constData(), size_t(Name.size())), Code, 0, Error);
  ASSERT_GE(Index, 0) << (Error ? ErrorToStr(Error)->View() : std::string_view());
  const IGRIBFile* File = Manager->GetFile(Index);
  EXPECT_EQ(File->GetGrid().Ni, 192);
  EXPECT_EQ(File->GetGrid().Nj, Case.Rows);
  const IGRIBParameter* Pressure = File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);

  QString ToolError;
  const std::vector<TPoint> Points =
      Listed(Tool(QStringLiteral("grib_get_data"),
                  {QStringLiteral("-L"), QStringLiteral("%.9f %.9f"), QStringLiteral("-F"), QStringLiteral("%.4f"),
                   Files().Path(QLatin1String(Case.Reference))},
                  ToolError));
  ASSERT_TRUE(ToolError.isEmpty()) << ToolError.toStdString();
  ASSERT_EQ(Points.size(), static_cast<size_t>(Case.Rows) * 192u);
  // The outermost rows lie at N 48's latitudes, not at those of the Nj written.
  EXPECT_NEAR(File->GetArea().LatNorth / Rad, Points.front().Lat, 1e-4);
  EXPECT_NEAR(File->GetArea().LatSouth / Rad, Points.back().Lat, 1e-4);
  int Wrong = 0;
  for (const TPoint& P : Points) {
    TGRIBValue Value;
    // Floats near 1e5 are 0.008 apart at 24 bits; the next point lies at least 18 Pa away.
    if (!Pressure->GetValue(Value, P.Lat * Rad, P.Lon * Rad, At(0), 0) || std::fabs(Value.X - P.Value) > 0.05) {
      if (++Wrong <= 5) ADD_FAILURE() << "at " << P.Lat << " " << P.Lon << ": " << Value.X << " for " << P.Value;
    }
  }
  EXPECT_EQ(Wrong, 0) << "of " << Points.size();
}

const TGaussianCase GaussianCases[] = {
    // 64 rows of N 48 from the north: Nj is the rows the points fill, 2N is not.
    {"Band", "band", "band", 64},
    // All 96 rows of N 48 with Nj written as such.
    {"Whole", "whole", "whole", 96},
};
INSTANTIATE_TEST_SUITE_P(Gaussian, TGRIBGaussianTest, ::testing::ValuesIn(GaussianCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Nj written as 64 for the 96 rows of N 48. ecCodes' iterator walks only the 64 rows written and
// gives the points after them no true position, so the reference is the same file with Nj as its
// points fill it.
const TGaussianCase ShortNjCases[] = {{"NjWrittenShort", "short", "whole", 96}};
INSTANTIATE_TEST_SUITE_P(GaussianShortNj, TGRIBGaussianTest, ::testing::ValuesIn(ShortNjCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
