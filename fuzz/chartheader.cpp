// Chart files (BSB/KAP and every raster GDAL reads) as the chart list reads their headers, the
// chart opened from a header that reads, and the chart list's cache file.

#include "FuzzSupport.h"

#include <kvlib/base/KvError.h>
#include <kvlib/charts/KvZRC2Chart.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The first byte chooses what the rest is: a chart (by its file name's extension) or a cache.
  if (Size == 0) return 0;
  const char* const Names[] = {"input.kap", "input.tif", "ChartInfo.cif"};
  const int Kind = Data[0] % 3;
  const QString File = FuzzInputFile(Data + 1, Size - 1, QString::fromLatin1(Names[Kind]));
  TKvPtr<IZRC2ChartInfoManager> Manager(ZRC2ChartInfoManagerCreate(0x04000000));
  if (Kind == 2) {
    IKvError* Error = nullptr;
    Manager->LoadFromFile(File.toStdString(), Error);
    return 0;
  }
  int32_t Status = 0;
  IZRC2ChartInfo* Info = Manager->GetChartInfo(File.toStdString(), Status);
  if (Status != 0) return 0;
  int32_t Extra = 0;
  TKvPtr<IZRC2Chart> Chart(ZRC2ChartCreate1(Info, Extra, Status));
  if (!Chart) return 0;
  TZRC2LatLon Position;
  double X = 0, Y = 0;
  if (Chart->PixelToLatLon(Chart->GetWidth() / 2.0, Chart->GetHeight() / 2.0, Position))
    Chart->LatLonToPixel(Position, X, Y);
  return 0;
}
