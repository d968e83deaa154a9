#pragma once
// Reads a GRIB file (editions 1 and 2, through GDAL's GRIB driver) into the display parameters
// the manager offers: wind at 10 m (UGRD/VGRD), pressure (PRMSL, or PRES at mean sea level or at
// the surface), precipitation (APCP accumulations, else PRATE) and currents (UOGRD/VOGRD at the
// surface or the shallowest depth). Other messages are passed over. Any thread; each call opens
// its own dataset.
//
// Precipitation is kept as amounts over one common period: every step's amount over the time
// since the previous step (from windows that start there, or the difference of two windows with
// the same start), scaled to the shortest such interval.

#include "KvGRIBGrid.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvTypes.h>

#include <QString>

#include <cstdint>
#include <vector>

struct TGRIBDecodedParameter {
  int32_t Kind = -1;
  int32_t LevelType = 0;
  double Level = 0.0;                // metres, for height and depth levels
  std::vector<TDateTime> Times;      // ascending, distinct
  std::vector<std::vector<float>> X; // a grid per time: the scalar, or the north component
  std::vector<std::vector<float>> Y; // a grid per time: the east component (vectors only)
  double PeriodSeconds = 0.0;        // precipitation
};

struct TGRIBDecodedFile {
  int32_t Edition = 0;
  TGRIBGrid Grid;
  TDateTime ReferenceTime = 0.0;
  std::vector<TGRIBDecodedParameter> Parameters;  // kind order, at most one per kind
};

// A decoding failure with its GRIBError… code (KvGRIB.h) and a message naming the file.
class EGRIBDecodeError : public Exception {
public:
  EGRIBDecodeError(int32_t Code, QString Message) : Exception(std::move(Message)), FCode(Code) {}
  int32_t Code() const { return FCode; }

private:
  int32_t FCode;
};

// Options: the GRIBManager… bits of KvGRIB.h. TimeOffset: seconds added to every time.
// Throws EGRIBDecodeError.
TGRIBDecodedFile GRIBDecodeFile(const QString& FileName, uint32_t Options, int32_t TimeOffset);

// One accumulation message: amounts in mm over the LengthSeconds before EndSeconds (Unix seconds);
// LengthSeconds < 0 when the file does not say.
struct TGRIBAccumulation {
  int64_t EndSeconds = 0;
  int64_t LengthSeconds = -1;
  const std::vector<float>* Amounts = nullptr;
};

// Turns accumulations into one amount grid per distinct end time (Ends, ascending), each the
// amount over Period seconds at the rate of the interval since the previous end; returns Period,
// the shortest interval found, or 0 when none is usable. Steps without a usable window are NaN.
double GRIBAccumulationsToSteps(const std::vector<TGRIBAccumulation>& Items, std::vector<int64_t>& Ends,
                                std::vector<std::vector<float>>& Steps);
