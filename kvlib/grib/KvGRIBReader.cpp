#include "KvGRIBReader.h"

#include "KvGRIB.h"
#include "KvGRIBMessages.h"

#include <eccodes.h>
#include <proj.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace GRIBStream;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Stands for a missing point while ecCodes decodes (it writes this where the bitmap or the packing
// marks one): beyond MissingMagnitude, so that no value a field holds is taken for it that would
// not be missing anyway.
constexpr double MissingMark = 9.87654e30;
// GRIB writers mark missing points with huge values when a file carries no bitmap.
constexpr double MissingMagnitude = 1e19;
// ecCodes' code for seconds as the unit of its step keys.
constexpr long StepUnitSeconds = 13;
// Degrees within which two of ecCodes' positions are the same row or column.
constexpr double SamePosition = 1e-6;
// The largest single allocation ecCodes may make: the values of the largest grid the engine
// places as doubles, with room for its packed data. A damaged length asks for far more.
constexpr size_t LargestAllocation = static_cast<size_t>(GRIBMaxValues / 4) * sizeof(double) * 2;
constexpr uint32_t Dropped = std::numeric_limits<uint32_t>::max();

thread_local std::string LastLibraryMessage;

void KeepLibraryMessage(const codes_context*, int, const char* Message) { LastLibraryMessage = Message ? Message : ""; }

struct THandleDelete {
  void operator()(codes_handle* Handle) const { codes_handle_delete(Handle); }
};
using THandle = std::unique_ptr<codes_handle, THandleDelete>;

struct TIteratorDelete {
  void operator()(codes_iterator* Iterator) const { codes_grib_iterator_delete(Iterator); }
};

std::optional<long> GetLong(codes_handle* Handle, const char* Key) {
  long Value = 0;
  if (codes_get_long(Handle, Key, &Value) != CODES_SUCCESS) return std::nullopt;
  return Value;
}

std::optional<double> GetDouble(codes_handle* Handle, const char* Key) {
  double Value = 0;
  if (codes_get_double(Handle, Key, &Value) != CODES_SUCCESS || !std::isfinite(Value)) return std::nullopt;
  return Value;
}

std::string GetString(codes_handle* Handle, const char* Key) {
  char Buffer[128] = {};
  size_t Length = sizeof(Buffer);
  if (codes_get_string(Handle, Key, Buffer, &Length) != CODES_SUCCESS) return {};
  return std::string(Buffer);
}

// The bytes of a message's grid definition (edition 1: the grid section, or the catalogue number
// of a grid without one; edition 2: section 3), to tell messages on the file's grid from others
// without asking the library for each; empty when the message has none. The resolution and
// component flags are left out: whether vectors are given along the grid or along east and north
// is the message's own matter, not where its points are.
std::string GridDefinition(const uint8_t* Bytes, size_t Size) {
  if (Size < 16) return {};
  const auto Unsigned = [Bytes](size_t At, int Count) {
    size_t Value = 0;
    for (int I = 0; I < Count; ++I) Value = (Value << 8) | Bytes[At + static_cast<size_t>(I)];
    return Value;
  };
  const auto Slice = [Bytes](size_t At, size_t Length) { return std::string(reinterpret_cast<const char*>(Bytes + At), Length); };
  if (Bytes[7] == 1) {
    const size_t Product = 8;
    if (Product + 28 > Size) return {};
    const size_t ProductLength = Unsigned(Product, 3);
    if (!(Bytes[Product + 7] & 0x80)) return "catalogue " + std::to_string(Bytes[Product + 4]) + " " + std::to_string(Bytes[Product + 6]);
    const size_t Grid = Product + ProductLength;
    if (Grid + 6 > Size) return {};
    const size_t GridLength = Unsigned(Grid, 3);
    if (GridLength < 6 || Grid + GridLength > Size) return {};
    std::string Definition = Slice(Grid, GridLength);
    // Octet 17 of every grid type that carries one.
    if (Definition.size() > 16) Definition[16] = 0;
    return Definition;
  }
  for (size_t Section = 16; Section + 5 <= Size;) {
    const size_t Length = Unsigned(Section, 4);
    if (Length < 5 || Section + Length > Size) return {};
    if (Bytes[Section + 4] == 3) {
      std::string Definition = Slice(Section, Length);
      if (Definition.size() >= 14) {
        const size_t Template = Unsigned(Section + 12, 2);
        // The octet of the flags in the templates of latitude/longitude, Gaussian, Mercator,
        // polar stereographic and Lambert grids.
        size_t Flags = 0;
        if (Template <= 3 || (Template >= 40 && Template <= 43)) Flags = 55;
        else if (Template == 10 || Template == 20 || Template == 30 || Template == 31) Flags = 47;
        if (Flags > 0 && Definition.size() >= Flags) Definition[Flags - 1] = 0;
      }
      return Definition;
    }
    Section += Length;
  }
  return {};
}

bool SetString(codes_handle* Handle, const char* Key, const char* Value) {
  size_t Length = std::strlen(Value);
  return codes_set_string(Handle, Key, Value, &Length) == CODES_SUCCESS;
}

// --- What a message is to the program.

struct TIdentity {
  TGRIBRole Role = TGRIBRole::Pressure;
  int Rank = 0;
  double Depth = 0;
  double Scale = 1;  // to the engine's units (ECMWF's precipitation in metres to mm)
};

constexpr int NCEP = 7;
constexpr int ECMWF = 98;

// Level of a fixed surface of edition 2 in its unit (metres for heights and depths); NaN when
// the file leaves it out.
double Grib2Level(codes_handle* Handle) {
  const auto Factor = GetLong(Handle, "scaleFactorOfFirstFixedSurface");
  const auto Scaled = GetLong(Handle, "scaledValueOfFirstFixedSurface");
  // A missing value has all its bits set: far from any level looked for.
  constexpr long Missing = 0xFFFFFFFFL;
  if (!Factor || !Scaled || *Scaled == Missing || *Factor == 0xFF) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(*Scaled) * std::pow(10.0, -static_cast<double>(*Factor));
}

std::optional<TIdentity> Identify2(codes_handle* Handle, long Centre, bool& Unreadable) {
  const auto Discipline = GetLong(Handle, "discipline");
  const auto Category = GetLong(Handle, "parameterCategory");
  const auto Number = GetLong(Handle, "parameterNumber");
  const auto Surface = GetLong(Handle, "typeOfFirstFixedSurface");
  Unreadable = !Discipline || !Category || !Number || !Surface;
  if (Unreadable) return std::nullopt;
  constexpr long Ground = 1, MSL = 101, AboveGround = 103, BelowSea = 160;
  const auto Is = [&](long D, long C, long N) { return *Discipline == D && *Category == C && *Number == N; };
  TIdentity Id;
  if ((Is(0, 2, 2) || Is(0, 2, 3)) && *Surface == AboveGround && std::fabs(Grib2Level(Handle) - 10.0) < 1e-6) {
    Id.Role = *Number == 2 ? TGRIBRole::WindU : TGRIBRole::WindV;
  } else if (Is(0, 3, 1) && *Surface == MSL) {
    Id.Rank = 0;
  } else if (Is(0, 3, 0) && *Surface == MSL) {
    Id.Rank = 1;
  } else if (Centre == NCEP && (Is(0, 3, 192) || Is(0, 3, 198)) && *Surface == MSL) {
    Id.Rank = 2;
  } else if (Is(0, 1, 8) && *Surface == Ground) {
    Id.Role = TGRIBRole::Accumulation;
  } else if (Centre == ECMWF && Is(0, 1, 193) && *Surface == Ground) {
    Id.Role = TGRIBRole::Accumulation;
    Id.Scale = 1000.0;
  } else if ((Is(0, 1, 7) || Is(0, 1, 52)) && *Surface == Ground) {
    // Precipitation rate (7) and total precipitation rate (52), kg/(m²·s).
    Id.Role = TGRIBRole::Rate;
  } else if ((Is(10, 1, 2) || Is(10, 1, 3)) && (*Surface == Ground || *Surface == BelowSea)) {
    Id.Role = *Number == 2 ? TGRIBRole::CurrentU : TGRIBRole::CurrentV;
    Id.Depth = *Surface == Ground ? 0.0 : Grib2Level(Handle);
    if (!(Id.Depth >= 0.0)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return Id;
}

std::optional<TIdentity> Identify1(codes_handle* Handle, long Centre, bool& Unreadable) {
  const auto Table = GetLong(Handle, "table2Version");
  const auto Parameter = GetLong(Handle, "indicatorOfParameter");
  const auto LevelType = GetLong(Handle, "indicatorOfTypeOfLevel");
  const auto Level = GetLong(Handle, "level");
  Unreadable = !Table || !Parameter || !LevelType || !Level;
  if (Unreadable) return std::nullopt;
  constexpr long Ground = 1, MSL = 102, AboveGround = 105, BelowSea = 160;
  const long P = *Parameter;
  TIdentity Id;
  if (*Table == 128) {
    // ECMWF's own table: its 10 m wind, sea-level pressure and precipitation (metres) are
    // coded at the surface.
    if (P == 165 || P == 166)
      Id.Role = P == 165 ? TGRIBRole::WindU : TGRIBRole::WindV;
    else if (P == 151)
      Id.Rank = 1;
    else if (P == 228) {
      Id.Role = TGRIBRole::Accumulation;
      Id.Scale = 1000.0;
    } else
      return std::nullopt;
    return Id;
  }
  // ECMWF's table of mean rates: the mean total precipitation rate, kg/(m²·s).
  if (*Table == 235 && Centre == ECMWF) {
    if (P != 55) return std::nullopt;
    Id.Role = TGRIBRole::Rate;
    return Id;
  }
  // Versions 1 to 3 are the WMO table; above 127 its numbers belong to the centre.
  if (*Table < 1 || *Table > 3) return std::nullopt;
  if ((P == 33 || P == 34) && *LevelType == AboveGround && *Level == 10) {
    Id.Role = P == 33 ? TGRIBRole::WindU : TGRIBRole::WindV;
  } else if (P == 2 && *LevelType == MSL) {
    Id.Rank = 0;
  } else if (P == 1 && *LevelType == MSL) {
    Id.Rank = 1;
  } else if (Centre == NCEP && P == 130 && *LevelType == MSL) {
    Id.Rank = 2;
  } else if (P == 61 && *LevelType == Ground) {
    Id.Role = TGRIBRole::Accumulation;
  } else if (P == 59 && *LevelType == Ground) {
    Id.Role = TGRIBRole::Rate;
  } else if ((P == 49 || P == 50) && (*LevelType == Ground || *LevelType == BelowSea)) {
    Id.Role = P == 49 ? TGRIBRole::CurrentU : TGRIBRole::CurrentV;
    Id.Depth = *LevelType == Ground ? 0.0 : static_cast<double>(*Level);
  } else {
    return std::nullopt;
  }
  return Id;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t Year, int64_t Month, int64_t Day) {
  Year -= Month <= 2;
  const int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
  const int64_t YearOfEra = Year - Era * 400;
  const int64_t DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;
}

bool ValidDate(long Year, long Month, long Day) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1) return false;
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Day <= Days[Month - 1] + (Month == 2 && Leap ? 1 : 0);
}

// Seconds of a unit of GRIB 2's code table 4.4; nothing for months, years and the like, whose
// length varies, and for codes not in the table.
std::optional<int64_t> UnitSeconds(long Unit) {
  switch (Unit) {
    case 0: return 60;
    case 1: return 3600;
    case 2: return 86400;
    case 10: return 3 * 3600;
    case 11: return 6 * 3600;
    case 12: return 12 * 3600;
    case 13: return 1;
    default: return std::nullopt;
  }
}

// The end of the overall time interval that an edition 2 statistical product states, in Unix
// seconds; nothing where the message has none or states no date.
std::optional<int64_t> StatedIntervalEnd(codes_handle* Handle) {
  const auto Year = GetLong(Handle, "yearOfEndOfOverallTimeInterval");
  const auto Month = GetLong(Handle, "monthOfEndOfOverallTimeInterval");
  const auto Day = GetLong(Handle, "dayOfEndOfOverallTimeInterval");
  const auto Hour = GetLong(Handle, "hourOfEndOfOverallTimeInterval");
  const auto Minute = GetLong(Handle, "minuteOfEndOfOverallTimeInterval");
  const auto Second = GetLong(Handle, "secondOfEndOfOverallTimeInterval");
  if (!Year || !Month || !Day || !Hour || !Minute || !Second || !ValidDate(*Year, *Month, *Day)) return std::nullopt;
  if (*Hour < 0 || *Hour > 23 || *Minute < 0 || *Minute > 59 || *Second < 0 || *Second > 59) return std::nullopt;
  return DaysFromCivil(*Year, *Month, *Day) * 86400 + *Hour * 3600 + *Minute * 60 + *Second;
}

// The window of an edition 2 statistical product with one time range, as the product states it:
// its length, ending at the stated end of the overall interval (for a product written as ecCodes
// reads it, the window of its steps). Producers of analyses over the past day write the length
// counted back from that end, as a negative 32-bit number (2^32 - 24 hours for a day; ecCodes'
// steps then reach far beyond any date): the window still ends there and is as long as the number
// says. Nothing for other products.
struct TStatedWindow {
  bool Readable = false;  // false: a length counted back whose end or unit cannot be read
  int64_t Start = 0;
  int64_t End = 0;
};
std::optional<TStatedWindow> StatedWindow(codes_handle* Handle) {
  const auto Ranges = GetLong(Handle, "numberOfTimeRange");
  const auto Length = GetLong(Handle, "lengthOfTimeRange");
  if (!Ranges || *Ranges != 1 || !Length || *Length < 0 || *Length > 0xFFFFFFFFL) return std::nullopt;
  constexpr long TopBit = 0x80000000L;
  const bool Back = *Length >= TopBit;
  const int64_t Count = Back ? (int64_t(1) << 32) - *Length : *Length;
  const auto End = StatedIntervalEnd(Handle);
  const auto Unit = UnitSeconds(GetLong(Handle, "indicatorOfUnitForTimeRange").value_or(255));
  // Below 2^32 units of at most a day: the product cannot overflow.
  if (End && Unit && Count * *Unit <= GRIBMaxSeconds)
    return TStatedWindow{true, *End - Count * *Unit, *End};
  if (!Back) return std::nullopt;
  return TStatedWindow{};
}

// Reference, start and valid time in Unix seconds; false when the message's times are unusable
// (out of range, or in steps ecCodes cannot give in seconds).
bool MessageTimes(codes_handle* Handle, TMessageHead& Head) {
  const auto Date = GetLong(Handle, "dataDate");
  const auto Time = GetLong(Handle, "dataTime");
  if (!Date || !Time || *Date < 0 || *Time < 0 || *Date > 99991231) return false;
  const long Hour = *Time / 100, Minute = *Time % 100;
  if (!ValidDate(*Date / 10000, *Date / 100 % 100, *Date % 100) || Hour > 23 || Minute > 59) return false;
  const int64_t Reference = DaysFromCivil(*Date / 10000, *Date / 100 % 100, *Date % 100) * 86400 + Hour * 3600 + Minute * 60;
  if (codes_set_long(Handle, "stepUnits", StepUnitSeconds) != CODES_SUCCESS) return false;
  const auto Start = GetLong(Handle, "startStep");
  const auto End = GetLong(Handle, "endStep");
  // Bounded operands: the sums below cannot overflow.
  const auto InRange = [](int64_t Seconds) { return Seconds >= -GRIBMaxSeconds && Seconds <= GRIBMaxSeconds; };
  if (!Start || !InRange(Reference) || !InRange(*Start)) return false;
  // The valid time as ecCodes gives it: the end of a statistical window is its own date and time
  // in the file, which holds where a window's length is written oddly (2^32 - 24 hours for a day).
  std::optional<int64_t> Valid;
  if (End && InRange(*End)) Valid = Reference + *End;
  const auto ValidDay = GetLong(Handle, "validityDate");
  const auto ValidTime = GetLong(Handle, "validityTime");
  if (ValidDay && ValidTime && *ValidDay >= 0 && *ValidDay <= 99991231 && *ValidTime >= 0 && *ValidTime % 100 < 60 &&
      *ValidTime / 100 < 24 && ValidDate(*ValidDay / 10000, *ValidDay / 100 % 100, *ValidDay % 100)) {
    const int64_t Stated = DaysFromCivil(*ValidDay / 10000, *ValidDay / 100 % 100, *ValidDay % 100) * 86400 +
                           *ValidTime / 100 * 3600 + *ValidTime % 100 * 60;
    // validityTime is to the minute: a step with seconds keeps its own.
    if (!Valid || std::llabs(*Valid - Stated) >= 60) Valid = Stated;
  }
  Head.Reference = Reference;
  if (const auto Window = StatedWindow(Handle)) {
    // A window that cannot be read is one of no length at the valid time: it gives no amount, and
    // the engine names the file for it.
    if (!Window->Readable && !Valid) return false;
    Head.Start = Window->Readable ? Window->Start : *Valid;
    Head.Valid = Window->Readable ? Window->End : *Valid;
    return InRange(Head.Start) && InRange(Head.Valid);
  }
  if (!Valid) return false;
  Head.Start = Reference + *Start;
  Head.Valid = *Valid;
  return InRange(Head.Start) && InRange(Head.Valid);
}

// --- Placing a grid: where every point of the message goes in the grid's storage.

struct TPlacement {
  TGRIBGrid Grid;  // grids of rows
  // Projected grids: points a line, lines and the points' positions (the engine builds its grid
  // from them; no lookup of positions is needed here).
  bool Projected = false;
  int32_t Ni = 0;
  int32_t Nj = 0;
  // Only where this reader tells the grid (the other parts' readers need no positions).
  std::vector<double> Lats;
  std::vector<double> Lons;
  size_t PointCount() const { return Projected ? static_cast<size_t>(Ni) * static_cast<size_t>(Nj) : Grid.PointCount(); }
  GRIBStream::TGridHead Axes;  // the axes' part of the grid's head
  std::vector<uint32_t> Target;  // message order to storage order (Dropped: left out); empty when they agree
};

double Normalised(double Lon) {
  double Result = std::fmod(Lon, 360.0);
  if (Result < 0.0) Result += 360.0;
  return Result >= 360.0 ? 0.0 : Result;
}

double Westward(double Lon) { return Lon > 180.0 ? Lon - 360.0 : Lon; }

// Sorted distinct values (within SamePosition).
std::vector<double> Distinct(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  std::vector<double> Result;
  for (double Value : Values)
    if (Result.empty() || Value - Result.back() > SamePosition) Result.push_back(Value);
  return Result;
}

// Values less those that repeat the one before them or the one a row, two rows or a column back:
// the same distinct values, but few enough to sort in any scanning order.
std::vector<double> Repeats(const std::vector<double>& Values, size_t Ni, size_t Nj) {
  std::vector<double> Result;
  const auto Same = [&](size_t K, size_t Back) { return K >= Back && std::fabs(Values[K] - Values[K - Back]) <= SamePosition; };
  for (size_t K = 0; K < Values.size(); ++K)
    if (!Same(K, 1) && !Same(K, Ni) && !Same(K, 2 * Ni) && !Same(K, Nj)) Result.push_back(Values[K]);
  return Result;
}

struct TSize {
  long Ni = 0;
  long Nj = 0;
  size_t Count = 0;
};

// The grid's rows and columns as the file states them; empty on success, else why not.
std::string GridSize(codes_handle* Handle, TSize& Size, bool Structured) {
  const auto Count = GetLong(Handle, "numberOfDataPoints");
  if (!Count || *Count < 1) return "the number of points does not match its rows and columns";
  // Placing takes 16 bytes a point for a while: a quarter of what a file may hold in all (finer
  // than any forecast grid).
  if (*Count > GRIBMaxValues / 4) return "it has more points than can be placed";
  Size.Count = static_cast<size_t>(*Count);
  if (!Structured) return {};
  const auto Ni = GetLong(Handle, "Ni");
  auto Nj = GetLong(Handle, "Nj");
  // Gaussian rows come from N (ecCodes places them so): an Nj that disagrees with the points is
  // taken from them when they fill whole rows, at most the 2N rows of the grid.
  const auto N = GetLong(Handle, "N");
  if (N && Ni && Nj && *Ni >= 2 && *N >= 1 && *Count % *Ni == 0 && *Count / *Ni != *Nj && *Count / *Ni <= 2 * *N)
    Nj = *Count / *Ni;
  // Divided rather than multiplied: the file's sizes may be large enough to overflow.
  if (!Ni || !Nj || *Ni < 2 || *Nj < 1 || *Count % *Ni != 0 || *Count / *Ni != *Nj)
    return "the number of points does not match its rows and columns";
  Size.Ni = *Ni;
  Size.Nj = *Nj;
  return {};
}

// Every position on the earth: a latitude within the poles and a longitude at all.
std::string OnEarth(const std::vector<double>& Lats, const std::vector<double>& Lons) {
  for (size_t I = 0; I < Lats.size(); ++I)
    if (!(std::fabs(Lats[I]) <= 90.0 + SamePosition) || !std::isfinite(Lons[I])) return "it lies outside the earth";
  return {};
}

// ecCodes' position of every point, in the message's order of values. ecCodes' iterator walks some
// grids (Lambert, polar stereographic …) in an order of its own whatever the scanning mode says,
// handing out the values reordered to match: which value goes with which position is asked of the
// iterator itself, on a copy of the message whose values are their own indices.
std::string Positions(codes_handle* Handle, size_t N, std::vector<double>& Lats, std::vector<double>& Lons) {
  Lats.assign(N, 0.0);
  Lons.assign(N, 0.0);
  if (N > (size_t(1) << 30)) return "it has more points than can be placed";
  THandle Probe(codes_handle_clone(Handle));
  if (!Probe) return "its positions cannot be computed";
  std::vector<double> Indices(N);
  for (size_t K = 0; K < N; ++K) Indices[K] = static_cast<double>(K);
  // Simple packing without a bitmap and without a decimal scale holds every index exactly in one
  // bit more than the largest needs; no more, since the library packs them bit by bit. The
  // message's own decimal scale would stay (NCEP's rates keep 6: 18,048 indices × 10⁶ do not fit
  // the bits and come back rounded, or cannot be packed at all).
  if ((GetLong(Probe.get(), "bitmapPresent").value_or(0) && codes_set_long(Probe.get(), "bitmapPresent", 0) != CODES_SUCCESS) ||
      (GetString(Probe.get(), "packingType") != "grid_simple" && !SetString(Probe.get(), "packingType", "grid_simple")) ||
      codes_set_long(Probe.get(), "decimalScaleFactor", 0) != CODES_SUCCESS ||
      codes_set_long(Probe.get(), "bitsPerValue", static_cast<long>(std::bit_width(N)) + 1) != CODES_SUCCESS ||
      codes_set_double_array(Probe.get(), "values", Indices.data(), N) != CODES_SUCCESS)
    return "its positions cannot be computed";
  int Error = 0;
  std::unique_ptr<codes_iterator, TIteratorDelete> Iterator(codes_grib_iterator_new(Probe.get(), 0, &Error));
  if (!Iterator) return "its positions cannot be computed";
  std::vector<bool> Seen(N, false);
  size_t K = 0;
  double Lat = 0, Lon = 0, Value = 0;
  while (K < N && codes_grib_iterator_next(Iterator.get(), &Lat, &Lon, &Value)) {
    const double Index = std::nearbyint(Value);
    if (!(Index >= 0.0 && Index < static_cast<double>(N)) || Seen[static_cast<size_t>(Index)]) return "its positions cannot be computed";
    const size_t To = static_cast<size_t>(Index);
    Seen[To] = true;
    Lats[To] = Lat;
    Lons[To] = Lon;
    ++K;
  }
  if (K != N) return "its positions cannot be computed";
  return OnEarth(Lats, Lons);
}

// How ecCodes' iterator walks a grid of rows and columns against the message's order of values:
// whole columns or whole rows one after another, and which way each runs. The same for a grid of
// any size, so that a few points tell it for all.
struct TWalk {
  bool ColumnsOuter = false;
  bool IBackwards = false;
  bool JBackwards = false;
};

// The message's index of the iterator's K-th point on an Ni × Nj grid (columns first: the values
// run down each column).
size_t WalkIndex(const TWalk& Walk, size_t K, size_t Ni, size_t Nj, bool ColumnsFirst) {
  size_t I = Walk.ColumnsOuter ? K / Nj : K % Ni;
  size_t J = Walk.ColumnsOuter ? K % Nj : K / Ni;
  if (Walk.IBackwards) I = Ni - 1 - I;
  if (Walk.JBackwards) J = Nj - 1 - J;
  return ColumnsFirst ? I * Nj + J : J * Ni + I;
}

// The walk of the iterator over a copy of the message cut down to a few points whose values are
// their own indices; nothing when the copy cannot be made so or the order is none of the walks.
// Rows and columns of different lengths, so that no two walks give the same order.
std::optional<TWalk> ProbeWalk(codes_handle* Handle, bool ColumnsFirst) {
  constexpr size_t Ni = 4, Nj = 3, N = Ni * Nj;
  THandle Probe(codes_handle_clone(Handle));
  double Indices[N];
  for (size_t K = 0; K < N; ++K) Indices[K] = static_cast<double>(K);
  if (!Probe || codes_set_long(Probe.get(), "Ni", Ni) != CODES_SUCCESS || codes_set_long(Probe.get(), "Nj", Nj) != CODES_SUCCESS)
    return std::nullopt;
  // Packed as the message is (whichever packing holds small whole numbers exactly; checked below),
  // without its decimal scale, which would take the indices past the bits.
  codes_set_long(Probe.get(), "decimalScaleFactor", 0);
  codes_set_long(Probe.get(), "bitsPerValue", 8);
  if (codes_set_double_array(Probe.get(), "values", Indices, N) != CODES_SUCCESS) return std::nullopt;
  int Error = 0;
  std::unique_ptr<codes_iterator, TIteratorDelete> Iterator(codes_grib_iterator_new(Probe.get(), 0, &Error));
  if (!Iterator) return std::nullopt;
  size_t Order[N];
  size_t K = 0;
  double Lat = 0, Lon = 0, Value = 0;
  while (K < N && codes_grib_iterator_next(Iterator.get(), &Lat, &Lon, &Value)) {
    if (!(Value >= 0.0 && Value < static_cast<double>(N)) || Value != std::nearbyint(Value)) return std::nullopt;
    Order[K++] = static_cast<size_t>(Value);
  }
  if (K != N || codes_grib_iterator_next(Iterator.get(), &Lat, &Lon, &Value)) return std::nullopt;
  for (int Bits = 0; Bits < 8; ++Bits) {
    const TWalk Walk{(Bits & 1) != 0, (Bits & 2) != 0, (Bits & 4) != 0};
    bool Same = true;
    for (size_t Step = 0; Step < N && Same; ++Step) Same = WalkIndex(Walk, Step, Ni, Nj, ColumnsFirst) == Order[Step];
    if (Same) return Walk;
  }
  return std::nullopt;
}

// The same positions as Positions for a grid of rows and columns whose lines all run one way: the
// walk is told by a few points, and the positions come from the iterator over the message itself,
// its values checked at a few points against the message's. Else as Positions does.
std::string GridPositions(codes_handle* Handle, const TSize& Size, bool ColumnsFirst, std::vector<double>& Lats,
                          std::vector<double>& Lons) {
  const size_t N = Size.Count, Ni = static_cast<size_t>(Size.Ni), Nj = static_cast<size_t>(Size.Nj);
  const auto Walk = N <= (size_t(1) << 30) ? ProbeWalk(Handle, ColumnsFirst) : std::nullopt;
  if (!Walk) return Positions(Handle, N, Lats, Lons);
  // Written once each, in the iterator's order: not cleared first.
  Lats.resize(N);
  Lons.resize(N);
  int Error = 0;
  std::unique_ptr<codes_iterator, TIteratorDelete> Iterator(codes_grib_iterator_new(Handle, 0, &Error));
  if (!Iterator) return Positions(Handle, N, Lats, Lons);
  constexpr size_t Checks = 16;
  std::vector<int> CheckIndex;
  std::vector<double> CheckValue;
  const size_t Every = std::max<size_t>(1, N / Checks);
  size_t K = 0;
  double Lat = 0, Lon = 0, Value = 0;
  while (K < N && codes_grib_iterator_next(Iterator.get(), &Lat, &Lon, &Value)) {
    const size_t To = WalkIndex(*Walk, K, Ni, Nj, ColumnsFirst);
    Lats[To] = Lat;
    Lons[To] = Lon;
    if (K % Every == 0 || K + 1 == N) {
      CheckIndex.push_back(static_cast<int>(To));
      CheckValue.push_back(Value);
    }
    ++K;
  }
  if (K != N) return Positions(Handle, N, Lats, Lons);
  std::vector<double> Stored(CheckIndex.size());
  if (codes_get_double_elements(Handle, "values", CheckIndex.data(), static_cast<long>(CheckIndex.size()), Stored.data()) !=
          CODES_SUCCESS ||
      Stored != CheckValue)
    return Positions(Handle, N, Lats, Lons);
  return OnEarth(Lats, Lons);
}

// --- Positions on a conic or azimuthal grid from its own parameters.

struct TProjContextDelete {
  void operator()(PJ_CONTEXT* Context) const { proj_context_destroy(Context); }
};
struct TProjDelete {
  void operator()(PJ* Projection) const { proj_destroy(Projection); }
};

std::string ProjNumber(double Value) {
  // Not printf: the locale's decimal comma would reach PROJ where the program set one.
  char Buffer[32];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
  return std::string(Buffer, Result.ptr);
}

// Great-circle distance in metres (a sphere of the earth's mean radius: enough to tell a point from
// its neighbours).
double Distance(double Lat1, double Lon1, double Lat2, double Lon2) {
  constexpr double Rad = std::numbers::pi / 180.0;
  const double DLat = (Lat2 - Lat1) * Rad, DLon = std::remainder(Lon2 - Lon1, 360.0) * Rad;
  const double H = std::sin(DLat / 2) * std::sin(DLat / 2) + std::cos(Lat1 * Rad) * std::cos(Lat2 * Rad) * std::sin(DLon / 2) * std::sin(DLon / 2);
  return 2 * 6371000.0 * std::asin(std::sqrt(std::clamp(H, 0.0, 1.0)));
}

// A Lambert or polar stereographic grid as its parameters define it: Ni × Nj points Dx and Dy apart
// on the projection's plane, along the plane's axes. The first grid point (La1, Lo1) lies at the
// plane's west end (least x) whatever the rows' direction, and the scanning mode tells where each
// value lies from there. Edition 2 puts it at the south edge (least y) also where the rows run
// from north to south, as ecCodes and GDAL read that edition; edition 1 puts the first value at
// it, at the north edge for such rows, as the WMO defines La1 and GDAL reads that edition (ecCodes
// 2.28 reads it as edition 2, a grid height off).
class TGridPlane {
public:
  // Empty with Plane made, else why the grid's own parameters make no plane a sound grid lies on.
  static std::string Of(codes_handle* Handle, const std::string& GridType, const TSize& Size, TGridPlane& Plane);
  // The first grid point's position.
  double Lat1() const { return FLat1; }
  double Lon1() const { return FLon1; }
  // The plane row of the first grid point: 0 or the last.
  size_t Row1() const { return FRow1; }
  // The smaller step (metres).
  double Step() const { return std::min(FDx, FDy); }
  // The message's index of the value at plane column I, row J.
  size_t Index(size_t I, size_t J) const;
  // The position of plane column I, row J; false where the projection has none.
  bool Position(double I, double J, double& Lat, double& Lon) const;
  // Every value's position, in the message's order.
  std::string Positions(std::vector<double>& Lats, std::vector<double>& Lons) const;
  // Empty where the grid is one a forecast can lie on, else why not.
  std::string Sound() const;

private:
  size_t FNi = 0;
  size_t FNj = 0;
  bool FIBackwards = false;   // the message's lines run towards smaller x
  bool FJForwards = false;    // the message's lines follow each other towards greater y
  bool FColumnsFirst = false;
  bool FAlternating = false;
  bool FSouth = false;        // the projection's pole is the South Pole
  size_t FRow1 = 0;
  double FLat1 = 0.0;
  double FLon1 = 0.0;
  double FDx = 0.0;
  double FDy = 0.0;
  double FX1 = 0.0;  // the plane's corner of least x and y (metres)
  double FY1 = 0.0;
  std::shared_ptr<PJ_CONTEXT> FContext;
  std::shared_ptr<PJ> FProjection;
};

std::string TGridPlane::Of(codes_handle* Handle, const std::string& GridType, const TSize& Size, TGridPlane& Plane) {
  const auto Lat1 = GetDouble(Handle, "latitudeOfFirstGridPointInDegrees");
  const auto Lon1 = GetDouble(Handle, "longitudeOfFirstGridPointInDegrees");
  const auto Dx = GetDouble(Handle, "DxInMetres");
  const auto Dy = GetDouble(Handle, "DyInMetres");
  if (!Lat1 || !Lon1) return "its first grid point is not given";
  if (std::fabs(*Lat1) > 90.0) return "its first grid point lies outside the earth";
  if (!Dx || !Dy || !(*Dx > 0.0) || !(*Dy > 0.0)) return "its grid steps are not positive";
  if (Size.Ni < 2 || Size.Nj < 2) return "it has fewer than two points each way";
  Plane.FNi = static_cast<size_t>(Size.Ni);
  Plane.FNj = static_cast<size_t>(Size.Nj);
  Plane.FIBackwards = GetLong(Handle, "iScansNegatively").value_or(0) != 0;
  Plane.FJForwards = GetLong(Handle, "jScansPositively").value_or(0) != 0;
  Plane.FColumnsFirst = GetLong(Handle, "jPointsAreConsecutive").value_or(0) != 0;
  Plane.FAlternating = GetLong(Handle, "alternativeRowScanning").value_or(0) != 0;
  Plane.FRow1 = GetLong(Handle, "edition").value_or(2) == 1 && !Plane.FJForwards ? Plane.FNj - 1 : 0;
  Plane.FLat1 = *Lat1;
  Plane.FLon1 = *Lon1;
  Plane.FDx = *Dx;
  Plane.FDy = *Dy;

  // Edition 2 gives the latitude where Dx and Dy hold for either projection; edition 1 none.
  if (const auto True = GetDouble(Handle, "LaDInDegrees"); True && std::fabs(*True) > 90.0)
    return "its latitude of true scale lies beyond a pole";
  std::string Definition;
  if (GridType == "lambert") {
    const auto Latin1 = GetDouble(Handle, "Latin1InDegrees");
    const auto Latin2 = GetDouble(Handle, "Latin2InDegrees");
    const auto Meridian = GetDouble(Handle, "LoVInDegrees");
    if (!Latin1 || !Latin2 || !Meridian) return "its projection is not given";
    // A cone touching the earth at a pole is a plane: no Lambert grid.
    if (!(std::fabs(*Latin1) < 90.0) || !(std::fabs(*Latin2) < 90.0)) return "its cone touches the earth at a pole";
    Plane.FSouth = *Latin1 + *Latin2 < 0.0;
    // The latitude of the plane's origin moves no point against the first one.
    Definition = "+proj=lcc +lat_1=" + ProjNumber(*Latin1) + " +lat_2=" + ProjNumber(*Latin2) + " +lat_0=" + ProjNumber(*Latin1) +
                 " +lon_0=" + ProjNumber(*Meridian);
  } else if (GridType == "polar_stereographic") {
    const auto Meridian = GetDouble(Handle, "orientationOfTheGridInDegrees");
    const auto True = GetDouble(Handle, "LaDInDegrees");
    if (!Meridian || !True) return "its projection is not given";
    // The grid is true at its latitude in the hemisphere of its pole: edition 1 does not give it,
    // and ecCodes 2.28 fixes it at 60° N also for grids around the South Pole.
    Plane.FSouth = GetLong(Handle, "southPoleOnProjectionPlane").value_or(0) != 0;
    Definition = std::string("+proj=stere +lat_0=") + (Plane.FSouth ? "-90" : "90") + " +lat_ts=" +
                 ProjNumber(Plane.FSouth ? -std::fabs(*True) : std::fabs(*True)) + " +lon_0=" + ProjNumber(*Meridian);
  } else {
    return "its projection is not known";
  }
  // The earth the message gives, as ecCodes reads it.
  if (GetLong(Handle, "earthIsOblate").value_or(0)) {
    const auto Major = GetDouble(Handle, "earthMajorAxisInMetres");
    const auto Minor = GetDouble(Handle, "earthMinorAxisInMetres");
    if (!Major || !Minor || !(*Minor > 0.0) || !(*Major >= *Minor)) return "its earth is not a spheroid";
    Definition += " +a=" + ProjNumber(*Major) + " +b=" + ProjNumber(*Minor);
  } else {
    const auto Radius = GetDouble(Handle, "radius");
    if (!Radius || !(*Radius > 0.0)) return "its earth is not a sphere";
    Definition += " +R=" + ProjNumber(*Radius);
  }
  Plane.FContext.reset(proj_context_create(), TProjContextDelete());
  if (!Plane.FContext) return "its projection cannot be made";
  proj_log_level(Plane.FContext.get(), PJ_LOG_NONE);
  proj_context_set_enable_network(Plane.FContext.get(), 0);
  std::shared_ptr<PJ> Projection(proj_create(Plane.FContext.get(), Definition.c_str()), TProjDelete());
  if (!Projection) return "its projection cannot be made";
  constexpr double Rad = std::numbers::pi / 180.0;
  const PJ_COORD First = proj_trans(Projection.get(), PJ_FWD, proj_coord(*Lon1 * Rad, *Lat1 * Rad, 0, 0));
  // The pole opposite the projection's lies nowhere on its plane.
  if (!std::isfinite(First.xy.x) || !std::isfinite(First.xy.y)) return "its first grid point has no place on its projection";
  Plane.FX1 = First.xy.x;
  Plane.FY1 = First.xy.y - static_cast<double>(Plane.FRow1) * Plane.FDy;
  Plane.FProjection = std::move(Projection);
  return {};
}

size_t TGridPlane::Index(size_t I, size_t J) const {
  const size_t Column = FIBackwards ? FNi - 1 - I : I;
  const size_t Row = FJForwards ? J : FNj - 1 - J;
  if (FColumnsFirst) return Column * FNj + (FAlternating && Column % 2 == 1 ? FNj - 1 - Row : Row);
  return Row * FNi + (FAlternating && Row % 2 == 1 ? FNi - 1 - Column : Column);
}

bool TGridPlane::Position(double I, double J, double& Lat, double& Lon) const {
  if (!FProjection) return false;
  const PJ_COORD At = proj_trans(FProjection.get(), PJ_INV, proj_coord(FX1 + I * FDx, FY1 + J * FDy, 0, 0));
  constexpr double Deg = 180.0 / std::numbers::pi;
  Lat = At.lp.phi * Deg;
  Lon = Normalised(At.lp.lam * Deg);
  return std::isfinite(Lat) && std::isfinite(Lon) && std::fabs(Lat) <= 90.0;
}

std::string TGridPlane::Positions(std::vector<double>& Lats, std::vector<double>& Lons) const {
  Lats.assign(FNi * FNj, 0.0);
  Lons.assign(FNi * FNj, 0.0);
  for (size_t J = 0; J < FNj; ++J)
    for (size_t I = 0; I < FNi; ++I) {
      const size_t K = Index(I, J);
      if (!Position(static_cast<double>(I), static_cast<double>(J), Lats[K], Lons[K])) return "its positions cannot be computed";
    }
  return {};
}

// Both projections stretch distances on their plane without bound towards the pole opposite
// their own, so that a grid reaching far into that hemisphere holds no forecast: at 30° beyond
// the equator a plane true at 60° stretches them fourfold against its true latitude, while the
// hemispheric polar grids of the large centres reach 20° beyond it at their corners. The point of
// a grid farthest from the projection's pole is one of its corners (latitude falls with the
// distance on the plane from the pole's point). A Lambert cone's plane shows the earth once in a
// sector around its apex; a grid that goes beyond the sector lies over itself, its points there
// taken back by the projection to another place on the plane: told along the grid's edges, which
// go round the sector wherever the grid does.
std::string TGridPlane::Sound() const {
  constexpr double Farthest = 30.0;  // degrees beyond the equator
  const double Ni = static_cast<double>(FNi - 1), Nj = static_cast<double>(FNj - 1);
  const double Corners[4][2] = {{0, 0}, {Ni, 0}, {0, Nj}, {Ni, Nj}};
  for (const auto& Corner : Corners) {
    double Lat = 0.0, Lon = 0.0;
    if (!Position(Corner[0], Corner[1], Lat, Lon)) return "its positions cannot be computed";
    if ((FSouth ? Lat : -Lat) > Farthest) return "its points reach too far beyond the equator for its projection";
  }
  const auto Back = [this](size_t I, size_t J) {
    const double X = FX1 + static_cast<double>(I) * FDx, Y = FY1 + static_cast<double>(J) * FDy;
    const PJ_COORD At = proj_trans(FProjection.get(), PJ_INV, proj_coord(X, Y, 0, 0));
    const PJ_COORD Again = proj_trans(FProjection.get(), PJ_FWD, At);
    // PROJ's own precision is far finer; a point on another turn of the sector lies a large part
    // of the grid away.
    return std::hypot(Again.xy.x - X, Again.xy.y - Y) <= 1e-3 * std::min(FDx, FDy);
  };
  for (size_t I = 0; I < FNi; ++I)
    if (!Back(I, 0) || !Back(I, FNj - 1)) return "its points wrap around the earth";
  for (size_t J = 0; J < FNj; ++J)
    if (!Back(0, J) || !Back(FNi - 1, J)) return "its points wrap around the earth";
  return {};
}

// ecCodes' positions of a Lambert or polar stereographic grid (Why: why there are none) held
// against the grid's own plane (Plane: made from them and Sound, so that ecCodes never walks a grid
// its parameters make none of: a point the decoder puts anywhere is no reason to draw it there,
// and some such grids make it crash). ecCodes 2.28 lays Lambert grids of the
// southern hemisphere in the northern one, makes edition 1's polar grids around the South Pole
// true at 60° N, which shrinks them to a few degrees, and puts the first grid point of edition 1
// grids whose rows run north to south at their south edge. Its point at the first grid point must
// lie there, and its point at the opposite corner where the projection puts it, each within half
// a step; where either does not (or ecCodes gives none), every position is worked out on the
// projection's plane.
std::string CheckedOnPlane(const TGridPlane& Plane, const TSize& Size, std::string Why, std::vector<double>& Lats,
                           std::vector<double>& Lons) {
  const size_t Ni = static_cast<size_t>(Size.Ni), Nj = static_cast<size_t>(Size.Nj);
  const double Tolerance = 0.5 * Plane.Step();
  const size_t Row1 = Plane.Row1(), Opposite = Nj - 1 - Row1;
  bool Agrees = Why.empty();
  if (Agrees) {
    const size_t First = Plane.Index(0, Row1);
    Agrees = Distance(Lats[First], Lons[First], Plane.Lat1(), Plane.Lon1()) <= Tolerance;
  }
  double Lat = 0.0, Lon = 0.0;
  if (Agrees && Plane.Position(static_cast<double>(Ni - 1), static_cast<double>(Opposite), Lat, Lon)) {
    const size_t Last = Plane.Index(Ni - 1, Opposite);
    Agrees = Distance(Lats[Last], Lons[Last], Lat, Lon) <= Tolerance;
  }
  if (Agrees) return {};
  return Plane.Positions(Lats, Lons);
}

// A step of the grid as it states it (Key: in degrees or metres); nothing where it states none
// (increments not given, or the value marked missing), as grids whose positions come from their
// corners may.
std::optional<double> StatedStep(codes_handle* Handle, const char* Key) {
  if (GetLong(Handle, "ijDirectionIncrementGiven").value_or(1) == 0) return std::nullopt;
  const auto Step = GetDouble(Handle, Key);
  if (!Step || *Step <= CODES_MISSING_DOUBLE) return std::nullopt;
  return Step;
}

// The parameters that ecCodes places the points of a regular, Gaussian, reduced, rotated or
// Mercator grid by, checked before it walks them: a point on none of them is no reason to draw it anywhere, and
// some make ecCodes crash (a Mercator grid's first point beyond a pole) or spread the grid over the
// earth (a Mercator grid true beyond a pole). Empty when they make a grid, else why not.
std::string CheckedFields(codes_handle* Handle, const std::string& GridType, const TSize& Size) {
  const bool Regular = GridType == "regular_ll" || GridType == "rotated_ll";
  const bool Gaussian = GridType == "regular_gg";
  const bool Mercator = GridType == "mercator";
  const bool Reduced = GridType == "reduced_gg" || GridType == "reduced_ll";
  if (!Regular && !Gaussian && !Mercator && !Reduced) return {};
  const auto Lat1 = GetDouble(Handle, "latitudeOfFirstGridPointInDegrees");
  const auto Lat2 = GetDouble(Handle, "latitudeOfLastGridPointInDegrees");
  if (!Lat1 || !GetDouble(Handle, "longitudeOfFirstGridPointInDegrees")) return "its first grid point is not given";
  if (!(std::fabs(*Lat1) <= 90.0)) return "its first grid point lies outside the earth";
  if (Lat2 && !(std::fabs(*Lat2) <= 90.0)) return "its last grid point lies outside the earth";
  if (Gaussian) {
    const auto N = GetLong(Handle, "N");
    if (!N || *N < 1 || *N > 100000) return "its number of Gaussian rows is not given";
    if (Size.Nj > 2 * *N) return "it has more rows than its Gaussian latitudes";
  }
  if (Regular || Gaussian) {
    // Positions come from the corners, but a grid that states a step of nothing is no grid.
    const auto Di = StatedStep(Handle, "iDirectionIncrementInDegrees");
    const auto Dj = Regular ? StatedStep(Handle, "jDirectionIncrementInDegrees") : std::nullopt;
    if ((Size.Ni > 1 && Di && !(*Di > 0.0)) || (Size.Nj > 1 && Dj && !(*Dj > 0.0))) return "its grid steps are not positive";
    // Rows at one latitude: every point of a column at one place.
    if (Regular && Size.Nj > 1 && Lat2 && std::fabs(*Lat1 - *Lat2) <= SamePosition) return "its points do not lie on rows and columns";
  }
  if (GridType == "rotated_ll") {
    const auto PoleLat = GetDouble(Handle, "latitudeOfSouthernPoleInDegrees");
    if (!PoleLat || !GetDouble(Handle, "longitudeOfSouthernPoleInDegrees")) return "its pole is not given";
    if (!(std::fabs(*PoleLat) <= 90.0)) return "its pole lies outside the earth";
    // ecCodes turns every longitude by the angle as it stands: an angle of 1e30° (or the largest
    // number edition 1 holds) puts every point at a longitude of that size, where nothing is drawn.
    double Angle = 0.0;
    if (codes_get_double(Handle, "angleOfRotationInDegrees", &Angle) == CODES_SUCCESS && !(std::fabs(Angle) <= 360.0))
      return "its angle of rotation is more than a full turn";
  }
  if (Mercator) {
    // The projection reaches neither pole, and its scale is true at a latitude between them.
    if (std::fabs(*Lat1) >= 90.0 || (Lat2 && std::fabs(*Lat2) >= 90.0)) return "its first or last grid point has no place on its projection";
    const auto True = GetDouble(Handle, "LaDInDegrees");
    if (!True) return "its projection is not given";
    if (!(std::fabs(*True) < 90.0)) return "its latitude of true scale lies at or beyond a pole";
    const auto Di = GetDouble(Handle, "DiInMetres");
    const auto Dj = GetDouble(Handle, "DjInMetres");
    if (!Di || !Dj || !(*Di > 0.0) || !(*Dj > 0.0)) return "its grid steps are not positive";
    // The parallel of true scale is as long as the equator of a cylinder whose whole width is one
    // turn: a row longer than that lies over itself (a step whose top bit is a writer's sign).
    double Radius = GetDouble(Handle, "radius").value_or(0.0);
    if (GetLong(Handle, "earthIsOblate").value_or(0)) Radius = GetDouble(Handle, "earthMajorAxisInMetres").value_or(0.0);
    if (!(Radius > 0.0)) return "its earth is not a sphere";
    const double Turn = 2.0 * std::numbers::pi * Radius * std::cos(*True * std::numbers::pi / 180.0);
    if (static_cast<double>(Size.Ni - 1) * *Di > Turn * (1.0 + 1e-6)) return "its points wrap around the earth";
  }
  return {};
}

// A regular latitude/longitude grid from its first and last point and its counts, never from its
// increments: those are rounded to millidegrees in edition 1 (1/12° becomes 0.083°, and rows
// drift kilometres from their latitude) and may disagree with the end points. A last column that
// repeats the first one a full turn east is merged into it.
// Gaussian: the latitudes of the rows from north to south (the grid's own, not evenly spaced);
// empty for a regular grid.
std::string PlaceRows(codes_handle* Handle, TPlacement& Placement, const TSize& Size, std::vector<double> Gaussian) {
  const auto Lat1 = GetDouble(Handle, "latitudeOfFirstGridPointInDegrees");
  const auto Lat2 = GetDouble(Handle, "latitudeOfLastGridPointInDegrees");
  const auto Lon1 = GetDouble(Handle, "longitudeOfFirstGridPointInDegrees");
  const auto Lon2 = GetDouble(Handle, "longitudeOfLastGridPointInDegrees");
  if (!Lat1 || !Lat2 || !Lon1 || !Lon2) return "its corners are not given";
  if (std::fabs(*Lat1) > 90.0 + SamePosition || std::fabs(*Lat2) > 90.0 + SamePosition) return "it lies outside the earth";
  const bool Westwards = GetLong(Handle, "iScansNegatively").value_or(0) != 0;
  const bool ColumnsFirst = GetLong(Handle, "jPointsAreConsecutive").value_or(0) != 0;
  const bool Alternating = GetLong(Handle, "alternativeRowScanning").value_or(0) != 0;
  const long Ni = Size.Ni, Nj = Size.Nj;
  if (Nj > 1 && std::fabs(*Lat1 - *Lat2) <= SamePosition) return "its points do not lie on rows and columns";
  double Span = Westwards ? Normalised(*Lon1 - *Lon2) : Normalised(*Lon2 - *Lon1);
  // First and last column at the same longitude: the grid goes a full turn round.
  if (Span < SamePosition || 360.0 - Span < SamePosition) Span = 360.0;
  const double DLon = Span / static_cast<double>(Ni - 1);
  const bool Repeated = std::fabs(Span - 360.0) < 1e-3 * DLon;
  const long Columns = Repeated ? Ni - 1 : Ni;
  const double West = Westward(Normalised(Westwards ? *Lon2 : *Lon1));
  const bool NorthFirst = *Lat1 >= *Lat2;
  const double North = std::max(*Lat1, *Lat2), South = std::min(*Lat1, *Lat2);
  std::vector<double> Rows = std::move(Gaussian);
  if (Rows.empty()) {
    Rows.resize(static_cast<size_t>(Nj));
    for (long J = 0; J < Nj; ++J)
      Rows[static_cast<size_t>(J)] = Nj == 1 ? North : North - (North - South) * static_cast<double>(J) / static_cast<double>(Nj - 1);
  }

  std::vector<uint32_t> Target(Size.Count);
  bool Identity = !Repeated;
  for (size_t K = 0; K < Size.Count; ++K) {
    long I = 0, J = 0;
    if (ColumnsFirst) {
      I = static_cast<long>(K / static_cast<size_t>(Nj));
      J = static_cast<long>(K % static_cast<size_t>(Nj));
      if (Alternating && I % 2 == 1) J = Nj - 1 - J;
    } else {
      J = static_cast<long>(K / static_cast<size_t>(Ni));
      I = static_cast<long>(K % static_cast<size_t>(Ni));
      if (Alternating && J % 2 == 1) I = Ni - 1 - I;
    }
    const long Column = Westwards ? Ni - 1 - I : I;
    const long Row = NorthFirst ? J : Nj - 1 - J;
    if (Column == Columns) {
      Target[K] = Dropped;
      continue;
    }
    const size_t To = static_cast<size_t>(Row) * static_cast<size_t>(Columns) + static_cast<size_t>(Column);
    Target[K] = static_cast<uint32_t>(To);
    Identity = Identity && To == K;
  }
  Placement.Grid = TGRIBGrid(static_cast<int32_t>(Columns), West, DLon, std::move(Rows));
  if (Identity)
    Placement.Target.clear();
  else
    Placement.Target = std::move(Target);
  return {};
}

// Rows at ecCodes' latitudes, columns evenly spaced (Gaussian grids): ecCodes' own position of
// every point mapped onto them.
std::string PlaceRegular(codes_handle* Handle, TPlacement& Placement) {
  TSize Size;
  if (std::string Why = GridSize(Handle, Size, true); !Why.empty()) return Why;
  if (std::string Why = CheckedFields(Handle, "regular_ll", Size); !Why.empty()) return Why;
  return PlaceRows(Handle, Placement, Size, {});
}

// A Gaussian grid whose Nj disagrees with its points (taken from them): ecCodes' iterator walks
// only the rows written, so the rows are N's Gaussian latitudes from the first point's to the
// last's, and the columns are placed as on a regular grid.
std::string PlaceGaussianFromN(codes_handle* Handle, TPlacement& Placement, const TSize& Size) {
  const auto N = GetLong(Handle, "N");
  const auto Lat1 = GetDouble(Handle, "latitudeOfFirstGridPointInDegrees");
  const auto Lat2 = GetDouble(Handle, "latitudeOfLastGridPointInDegrees");
  if (!N || *N < 1 || *N > 100000 || !Lat1 || !Lat2) return "its points do not lie on rows and columns";
  std::vector<double> Latitudes(static_cast<size_t>(2 * *N));
  if (codes_get_gaussian_latitudes(*N, Latitudes.data()) != CODES_SUCCESS) return "its rows cannot be computed";
  // Edition 1 rounds latitudes to millidegrees.
  const auto Row = [&](double Lat) {
    const auto Nearest = std::min_element(Latitudes.begin(), Latitudes.end(),
                                          [Lat](double A, double B) { return std::fabs(A - Lat) < std::fabs(B - Lat); });
    return std::fabs(*Nearest - Lat) <= 1e-3 ? Nearest - Latitudes.begin() : std::ptrdiff_t(-1);
  };
  const std::ptrdiff_t First = Row(std::max(*Lat1, *Lat2)), Last = Row(std::min(*Lat1, *Lat2));
  if (First < 0 || Last < 0 || Last - First + 1 != Size.Nj) return "its points do not lie on rows and columns";
  return PlaceRows(Handle, Placement, Size,
                   std::vector<double>(Latitudes.begin() + First, Latitudes.begin() + Last + 1));
}

std::string PlaceGaussian(codes_handle* Handle, TPlacement& Placement) {
  TSize Size;
  if (std::string Why = GridSize(Handle, Size, true); !Why.empty()) return Why;
  if (std::string Why = CheckedFields(Handle, "regular_gg", Size); !Why.empty()) return Why;
  if (GetLong(Handle, "Nj").value_or(0) != Size.Nj) return PlaceGaussianFromN(Handle, Placement, Size);
  const size_t N = Size.Count;
  std::vector<double> Lats, Lons;
  if (std::string Why = Positions(Handle, N, Lats, Lons); !Why.empty()) return Why;
  for (double& Lon : Lons) Lon = Normalised(Lon);
  // Rows of alternating direction: ecCodes 2.28 gives every row the first row's direction; turn
  // every second one round unless the library already did.
  const size_t Line = GetLong(Handle, "jPointsAreConsecutive").value_or(0) ? static_cast<size_t>(Size.Nj) : static_cast<size_t>(Size.Ni);
  if (GetLong(Handle, "alternativeRowScanning").value_or(0) && Line >= 2 && N >= 2 * Line) {
    const auto Step = [&](size_t A, size_t B) { return std::remainder(Lons[B] - Lons[A], 360.0) + (Lats[B] - Lats[A]); };
    if ((Step(0, 1) > 0) == (Step(Line, Line + 1) > 0))
      for (size_t From = Line; From + Line <= N; From += 2 * Line) {
        std::reverse(Lats.begin() + static_cast<std::ptrdiff_t>(From), Lats.begin() + static_cast<std::ptrdiff_t>(From + Line));
        std::reverse(Lons.begin() + static_cast<std::ptrdiff_t>(From), Lons.begin() + static_cast<std::ptrdiff_t>(From + Line));
      }
  }
  const size_t Ni = static_cast<size_t>(Size.Ni), Nj = static_cast<size_t>(Size.Nj);
  std::vector<double> Rows = Distinct(Repeats(Lats, Ni, Nj));
  std::reverse(Rows.begin(), Rows.end());  // north first
  const std::vector<double> Columns = Distinct(Repeats(Lons, Ni, Nj));
  if (Rows.size() != Nj || Columns.size() != Ni) return "its points do not lie on rows and columns";

  // The west edge follows the widest gap between columns around the circle; a grid whose gaps are
  // all equal closes around the earth.
  const size_t NCols = Columns.size();
  size_t Widest = NCols - 1;
  double WidestGap = Columns.front() + 360.0 - Columns.back();
  double GapSum = WidestGap;
  for (size_t K = 0; K + 1 < NCols; ++K) {
    const double Gap = Columns[K + 1] - Columns[K];
    GapSum += Gap;
    if (Gap > WidestGap) {
      WidestGap = Gap;
      Widest = K;
    }
  }
  const double DLon = (GapSum - WidestGap) / static_cast<double>(NCols - 1);
  const double Tolerance = 1e-4 * DLon;
  const bool Closed = WidestGap - DLon <= Tolerance;
  const size_t First = Closed ? 0 : (Widest + 1) % NCols;
  for (size_t K = 0; K + 1 < NCols; ++K) {
    const double Gap = Normalised(Columns[(First + K + 1) % NCols] - Columns[(First + K) % NCols]);
    if (std::fabs(Gap - DLon) > Tolerance) return "its columns are not evenly spaced";
  }
  const double Lon0 = Westward(Columns[First]);

  std::vector<uint32_t> Target(N);
  std::vector<bool> Taken(N, false);
  bool Identity = true;
  for (size_t K = 0; K < N; ++K) {
    const double X = Normalised(Lons[K] - Lon0) / DLon;
    int64_t I = std::llround(X);
    if (std::fabs(X - static_cast<double>(I)) * DLon > Tolerance) return "its points do not lie on rows and columns";
    if (I == static_cast<int64_t>(Ni) && Closed) I = 0;
    const auto Row = std::lower_bound(Rows.begin(), Rows.end(), Lats[K] + SamePosition, std::greater<double>());
    if (I < 0 || I >= static_cast<int64_t>(Ni) || Row == Rows.end() || std::fabs(*Row - Lats[K]) > SamePosition)
      return "its points do not lie on rows and columns";
    const size_t To = static_cast<size_t>(Row - Rows.begin()) * Ni + static_cast<size_t>(I);
    if (Taken[To]) return "two of its points lie at the same position";
    Taken[To] = true;
    Target[K] = static_cast<uint32_t>(To);
    Identity = Identity && To == K;
  }
  Placement.Grid = TGRIBGrid(static_cast<int32_t>(Ni), Lon0, DLon, std::move(Rows));
  if (Identity)
    Placement.Target.clear();
  else
    Placement.Target = std::move(Target);
  return {};
}

// Reduced grids: rows of their own length (the list "pl"), each evenly spaced west to east.
std::string PlaceReduced(codes_handle* Handle, TPlacement& Placement) {
  TSize Size;
  if (std::string Why = GridSize(Handle, Size, false); !Why.empty()) return Why;
  size_t RowCount = 0;
  if (codes_get_size(Handle, "pl", &RowCount) != CODES_SUCCESS || RowCount < 1 || RowCount > Size.Count)
    return "its rows are not given";
  std::vector<long> Counts(RowCount);
  if (codes_get_long_array(Handle, "pl", Counts.data(), &RowCount) != CODES_SUCCESS) return "its rows are not given";
  size_t Sum = 0;
  for (long Count : Counts) {
    if (Count < 0 || static_cast<size_t>(Count) > Size.Count) return "its rows are not given";
    Sum += static_cast<size_t>(Count);
  }
  if (Sum != Size.Count) return "the number of points does not match its rows";
  if (GetLong(Handle, "iScansNegatively").value_or(0)) return "its rows run from east to west";
  if (std::string Why = CheckedFields(Handle, GetString(Handle, "gridType"), Size); !Why.empty()) return Why;
  std::vector<double> Lats, Lons;
  if (std::string Why = Positions(Handle, Size.Count, Lats, Lons); !Why.empty()) return Why;
  std::vector<TGRIBGrid::TRow> Rows;
  std::vector<uint32_t> Target(Size.Count, Dropped);
  size_t From = 0, To = 0;
  for (long Count : Counts) {
    if (Count == 0) continue;
    const size_t N = static_cast<size_t>(Count);
    TGRIBGrid::TRow Row;
    Row.Lat = Lats[From];
    Row.Count = static_cast<int32_t>(Count);
    Row.Lon0 = Westward(Normalised(Lons[From]));
    Row.DLon = N > 1 ? Normalised(Lons[From + N - 1] - Lons[From]) / static_cast<double>(N - 1) : 0.0;
    Row.Global = N > 1 && std::fabs(static_cast<double>(N) * Row.DLon - 360.0) < 0.5 * Row.DLon;
    // Rows strictly one way in latitude, as the first two go.
    if (!Rows.empty() && std::fabs(Row.Lat - Rows.back().Lat) <= SamePosition) return "its rows are not in order";
    if (Rows.size() >= 2 && (Rows[1].Lat - Rows[0].Lat) * (Row.Lat - Rows.back().Lat) <= 0.0)
      return "its rows are not in order";
    for (size_t K = 0; K < N; ++K) {
      if (std::fabs(Lats[From + K] - Row.Lat) > SamePosition) return "its points do not lie on rows";
      Target[From + K] = static_cast<uint32_t>(To + K);
    }
    Rows.push_back(Row);
    From += N;
    To += N;
  }
  Placement.Grid = TGRIBGrid(std::move(Rows));
  Placement.Target.clear();
  if (To != Size.Count) Placement.Target = std::move(Target);
  return {};
}

// A space view (a satellite's picture of the earth, GRIB 2 template 3.90) as ecCodes 2.28 places
// it: right only where its points run as the picture's lines do (scanning mode 0: lines from
// north to south, each from west to east; ecCodes shifts the others by a line or a column), and
// every point off the earth's disk at 0° N 0° E. Empty when ecCodes places the grid's points.
std::string SpaceViewScanning(codes_handle* Handle) {
  for (const char* Key : {"iScansNegatively", "jScansPositively", "jPointsAreConsecutive", "alternativeRowScanning"})
    if (GetLong(Handle, Key).value_or(1) != 0) return "its points run in an order whose positions are not known";
  return {};
}

// Points off the disk of a space view, at 0° N 0° E as ecCodes gives them, have no position: no
// cell reaches from the disk's edge to such a point. Of the points ecCodes puts there, the one at
// the sub-satellite point itself (Xp, Yp from the sector's origin Xo, Yo, where it is a point of
// the grid) lies on the disk: there when the satellite stands over 0° E.
void OffTheDisk(codes_handle* Handle, const TSize& Size, std::vector<double>& Lats, std::vector<double>& Lons) {
  std::optional<size_t> Centre;
  const auto Xp = GetDouble(Handle, "XpInGridLengths"), Yp = GetDouble(Handle, "YpInGridLengths");
  const auto Xo = GetLong(Handle, "Xo"), Yo = GetLong(Handle, "Yo");
  if (Xp && Yp && Xo && Yo) {
    const double I = *Xp - static_cast<double>(*Xo), J = *Yp - static_cast<double>(*Yo);
    if (I == std::floor(I) && J == std::floor(J) && I >= 0.0 && J >= 0.0 && I < static_cast<double>(Size.Ni) &&
        J < static_cast<double>(Size.Nj))
      Centre = static_cast<size_t>(J) * static_cast<size_t>(Size.Ni) + static_cast<size_t>(I);
  }
  constexpr double Nowhere = std::numeric_limits<double>::quiet_NaN();
  for (size_t K = 0; K < Lats.size(); ++K)
    if (Lats[K] == 0.0 && Lons[K] == 0.0 && K != Centre) Lats[K] = Lons[K] = Nowhere;
}

// Any other grid of rows and columns (Lambert, polar stereographic, rotated, Mercator, space view
// …): ecCodes' position of every point, kept line by line; left out without Told (another part
// tells the grid).
std::string PlaceProjected(codes_handle* Handle, const std::string& GridType, TPlacement& Placement, bool Told) {
  TSize Size;
  if (std::string Why = GridSize(Handle, Size, true); !Why.empty()) return Why;
  const bool ColumnsFirst = GetLong(Handle, "jPointsAreConsecutive").value_or(0) != 0;
  const bool Alternating = GetLong(Handle, "alternativeRowScanning").value_or(0) != 0;
  if (std::string Why = CheckedFields(Handle, GridType, Size); !Why.empty()) return Why;
  const bool SpaceView = GridType == "space_view";
  if (SpaceView)
    if (std::string Why = SpaceViewScanning(Handle); !Why.empty()) return Why;
  std::vector<double> Lats, Lons;
  if (Told) {
    const bool OnPlane = GridType == "lambert" || GridType == "polar_stereographic";
    TGridPlane Plane;
    if (OnPlane) {
      if (std::string Why = TGridPlane::Of(Handle, GridType, Size, Plane); !Why.empty()) return Why;
      if (std::string Why = Plane.Sound(); !Why.empty()) return Why;
    }
    std::string Why =
        Alternating ? Positions(Handle, Size.Count, Lats, Lons) : GridPositions(Handle, Size, ColumnsFirst, Lats, Lons);
    if (OnPlane) Why = CheckedOnPlane(Plane, Size, std::move(Why), Lats, Lons);
    if (!Why.empty()) return Why;
    if (SpaceView) OffTheDisk(Handle, Size, Lats, Lons);
  }
  const size_t Line = static_cast<size_t>(ColumnsFirst ? Size.Nj : Size.Ni);
  const size_t Lines = Size.Count / Line;
  if (Line < 2 || Lines < 2) return "it has fewer than two points each way";
  // Every second line turned round by the file: brought back in line with the others.
  std::vector<uint32_t> Target;
  if (Alternating) {
    Target.resize(Size.Count);
    for (size_t K = 0; K < Size.Count; ++K) {
      const size_t L = K / Line, P = K % Line;
      Target[K] = static_cast<uint32_t>(L * Line + (L % 2 == 1 ? Line - 1 - P : P));
    }
    if (Told) {
      std::vector<double> TurnedLats(Size.Count), TurnedLons(Size.Count);
      for (size_t K = 0; K < Size.Count; ++K) {
        TurnedLats[Target[K]] = Lats[K];
        TurnedLons[Target[K]] = Lons[K];
      }
      Lats = std::move(TurnedLats);
      Lons = std::move(TurnedLons);
    }
  }
  Placement.Grid = TGRIBGrid();
  Placement.Projected = true;
  Placement.Ni = static_cast<int32_t>(Line);
  Placement.Nj = static_cast<int32_t>(Lines);
  Placement.Lats = std::move(Lats);
  Placement.Lons = std::move(Lons);
  Placement.Target = std::move(Target);
  return {};
}

// The projection's own turn of its axes against north, for vectors given along them: exact for
// the conic and azimuthal projections and rotated grids, from the neighbouring points otherwise.
void ProjectionAxes(codes_handle* Handle, const std::string& GridType, GRIBStream::TGridHead& Head) {
  constexpr double Rad = 3.14159265358979323846 / 180.0;
  Head.Axes = AxesFromPoints;
  if (GridType == "lambert") {
    const auto Latin1 = GetDouble(Handle, "Latin1InDegrees");
    const auto Latin2 = GetDouble(Handle, "Latin2InDegrees");
    const auto Meridian = GetDouble(Handle, "LoVInDegrees");
    if (!Latin1 || !Latin2 || !Meridian || std::fabs(*Latin1) >= 90.0 || std::fabs(*Latin2) >= 90.0) return;
    const double P1 = *Latin1 * Rad, P2 = *Latin2 * Rad;
    // The cone constant: tangent at one parallel, or secant through two.
    double Cone = std::sin(P1);
    if (std::fabs(P1 - P2) > 1e-9)
      Cone = std::log(std::cos(P1) / std::cos(P2)) /
             std::log(std::tan(std::numbers::pi / 4 + P2 / 2) / std::tan(std::numbers::pi / 4 + P1 / 2));
    if (!std::isfinite(Cone)) return;
    Head.Axes = AxesCone;
    Head.Cone = Cone;
    Head.Meridian = *Meridian;
  } else if (GridType == "polar_stereographic") {
    const auto Meridian = GetDouble(Handle, "orientationOfTheGridInDegrees");
    if (!Meridian) return;
    Head.Axes = AxesCone;
    Head.Cone = GetLong(Handle, "southPoleOnProjectionPlane").value_or(0) ? -1.0 : 1.0;
    Head.Meridian = *Meridian;
  } else if (GridType == "rotated_ll") {
    const auto Lat = GetDouble(Handle, "latitudeOfSouthernPoleInDegrees");
    const auto Lon = GetDouble(Handle, "longitudeOfSouthernPoleInDegrees");
    if (!Lat || !Lon || std::fabs(*Lat) > 90.0) return;
    // The rotated north pole lies opposite the rotated south pole.
    Head.Axes = AxesPole;
    Head.PoleLat = -*Lat;
    Head.PoleLon = *Lon + 180.0;
  } else if (GridType == "mercator") {
    Head.Axes = AxesEarth;
  }
}

// The reason Place gives for a kind of grid it does not place at all.
constexpr const char* NoPoints = "it is not a grid of points that can be placed";

// A refusal of the grid by Place that says the file is damaged: a kind of grid the engine places
// whose own parameters make no grid. Any other kind (an unknown projection), and rows the engine
// does not read (a reduced grid running east to west), are grids it does not support.
bool DamagedGrid(const std::string& GridType, const std::string& Why) {
  static const char* const Placed[] = {"regular_ll", "regular_gg", "reduced_gg", "reduced_ll", "rotated_ll",
                                       "mercator", "lambert", "polar_stereographic"};
  return std::find(std::begin(Placed), std::end(Placed), GridType) != std::end(Placed) && Why != NoPoints &&
         Why != "its rows run from east to west";
}

// Kinds of grid Place refuses whatever their parameters: spectral and unstructured fields have no
// rows and columns of points; reduced grids other than Gaussian and latitude/longitude ones are
// not read; ecCodes 2.28 gives the points of a rotated Gaussian grid where they would lie
// unrotated, whatever its pole.
bool NotPlaced(const std::string& GridType) {
  if (GridType == "reduced_gg" || GridType == "reduced_ll") return false;
  return GridType.empty() || GridType == "rotated_gg" || GridType.rfind("sh", 0) == 0 ||
         GridType.find("spectral") != std::string::npos || GridType.find("unstructured") != std::string::npos ||
         GridType.find("reduced") != std::string::npos;
}

// The row counts of a grid that lists them ("pl": reduced grids), checked before ecCodes is asked
// for anything that walks the grid, the size of its values among them. Edition 1 gives its number
// of points only through them, and ecCodes 2.28 counts a reduced Gaussian grid's row by row: it
// loops for ever where no row has a point, and aborts at any row without one (a reduced
// latitude/longitude grid may have rows of none: ecCodes' own sample has 116). Empty when the
// grid may be walked (or lists no rows), else why not.
std::string CheckedRowCounts(codes_handle* Handle, const std::string& GridType, long Edition) {
  if (NotPlaced(GridType)) return NoPoints;
  size_t RowCount = 0;
  if (codes_get_size(Handle, "pl", &RowCount) != CODES_SUCCESS || RowCount == 0) return {};
  std::vector<long> Counts(RowCount);
  if (codes_get_long_array(Handle, "pl", Counts.data(), &RowCount) != CODES_SUCCESS) return "its rows are not given";
  bool EmptyRow = false;
  uint64_t Sum = 0;
  for (long Count : Counts) {
    if (Count < 0) return "its rows are not given";
    EmptyRow = EmptyRow || Count == 0;
    Sum += static_cast<uint64_t>(Count);
  }
  // No message has no values.
  if (Sum == 0) return "the number of points does not match its rows";
  if (Edition == 1 && EmptyRow && GridType == "reduced_gg") return "a row of it has no points";
  return {};
}

// Told: this reader tells the grid (else it only needs to know how the values lie).
std::string Place(codes_handle* Handle, const std::string& GridType, TPlacement& Placement, bool Told) {
  Placement.Axes = GRIBStream::TGridHead{};
  Placement.Projected = false;
  Placement.Lats.clear();
  Placement.Lons.clear();
  ProjectionAxes(Handle, GridType, Placement.Axes);
  if (GridType == "regular_ll") return PlaceRegular(Handle, Placement);
  if (GridType == "regular_gg") return PlaceGaussian(Handle, Placement);
  if (GridType == "reduced_gg" || GridType == "reduced_ll") return PlaceReduced(Handle, Placement);
  if (NotPlaced(GridType)) return NoPoints;
  return PlaceProjected(Handle, GridType, Placement, Told);
}

// --- The reader.

class TReader {
public:
  TReader(uint32_t Options, const std::vector<int>& Skip, TGRIBRecordSink& Sink, uint32_t Part, uint32_t Parts)
      : FOptions(Options), FSkip(Skip), FSink(Sink), FPart(Part), FParts(std::max<uint32_t>(Parts, 1)) {}
  void Field(const TGRIBFrame& Frame);
  // After the last field.
  void End() { Finish(); }

private:
  // Records of another part's messages are left to it; the state they change is kept alike in
  // every part, so that each takes the same grid.
  void Put(uint32_t Type, uint32_t Number, const void* Data, size_t Size, const void* More = nullptr, size_t MoreSize = 0,
           const void* Rest = nullptr, size_t RestSize = 0) {
    if (FOwn) FSink.Put(Type, Number, Data, Size, More, MoreSize, Rest, RestSize);
  }
  void Tell(uint32_t Type, uint32_t Number, const std::string& Text = {}) { Put(Type, Number, Text.data(), Text.size()); }
  void Damaged(int Number) {
    Tell(GRIBStream::Damaged, static_cast<uint32_t>(Number), LastLibraryMessage);
    LastLibraryMessage.clear();
  }
  void Finish() {
    if (FCurrent > 0 && Own(FCurrent)) FSink.Put(Finished, static_cast<uint32_t>(FCurrent), nullptr, 0);
  }
  bool Own(int Number) const { return Number >= 1 && static_cast<uint32_t>(Number - 1) % FParts == FPart; }
  // This reader tells the file's grid with its positions: the only one, or the part of its own
  // that reads nothing else (part Parts of Parts).
  bool TellsGrid() const { return FParts == 1 || FPart == FParts; }
  void SendGrid();
  // The grid of message Number (its definition Grid) cannot be placed, for Why: told, and kept so
  // that the messages after it on the same grid are refused alike.
  void RefuseGrid(uint32_t Number, const std::string& Grid, const std::string& GridType, const std::string& Why);
  // Tells that message Number is decoded now (and its grid placed first, when Placing).
  void TellWork(codes_handle* Handle, uint32_t Number, bool Placing);
  // The message's values (times Scale, then times Window) into the shared memory, else FValues.
  bool Decode(codes_handle* Handle, double Scale, double Window, TMessageHead& Head);

  uint32_t FOptions;
  const std::vector<int>& FSkip;
  TGRIBRecordSink& FSink;
  uint32_t FPart;
  uint32_t FParts;
  int FCurrent = 0;    // the number of the message being read
  bool FOwn = true;    // its values are this part's
  bool FEditionTold = false;
  std::string FGrid;  // the definition of the grid taken
  std::string FFailedGrid;  // the definition of the last grid that could not be placed, and why
  std::string FFailedWhy;
  uint32_t FFailedType = Unplaced;  // how it is told: Unplaced, or Unsound for a damaged grid
  TPlacement FPlacement;
  std::vector<double> FBuffer;  // one message's values as ecCodes gives them
  std::vector<float> FValues;  // the values of the message (or a piece of them) as told
};

void TReader::RefuseGrid(uint32_t Number, const std::string& Grid, const std::string& GridType,
                         const std::string& Why) {
  FFailedGrid = Grid;
  FFailedWhy = (GridType.empty() ? std::string("unknown") : GridType) + ": " + Why;
  FFailedType = DamagedGrid(GridType, Why) ? GRIBStream::Unsound : Unplaced;
  if (FParts > 1 && TellsGrid())
    FSink.Put(FFailedType, Number, FFailedWhy.data(), FFailedWhy.size());
  else
    Tell(FFailedType, Number, FFailedWhy);
}

void TReader::SendGrid() {
  if (!TellsGrid()) return;
  const TGRIBGrid& Grid = FPlacement.Grid;
  TGridHead Head = FPlacement.Axes;
  Head.Projected = FPlacement.Projected ? 1 : 0;
  Head.Ni = Head.Projected ? FPlacement.Ni : Grid.Ni();
  Head.Nj = Head.Projected ? FPlacement.Nj : Grid.Nj();
  if (Head.Projected) {
    FSink.Put(GRIBStream::Grid, 0, &Head, sizeof(Head), FPlacement.Lats.data(), FPlacement.Lats.size() * sizeof(double),
        FPlacement.Lons.data(), FPlacement.Lons.size() * sizeof(double));
    // Told once: the positions are not needed for the values, and held on they would weigh on
    // every message after.
    std::vector<double>().swap(FPlacement.Lats);
    std::vector<double>().swap(FPlacement.Lons);
  } else {
    Head.Rows = Grid.Rows().size();
    FSink.Put(GRIBStream::Grid, 0, &Head, sizeof(Head), Grid.Rows().data(), Grid.Rows().size() * sizeof(TGRIBGrid::TRow));
  }
}

void TReader::Field(const TGRIBFrame& Frame) {
  if (Frame.Number != FCurrent) {
    Finish();
    FCurrent = Frame.Number;
  }
  FOwn = Own(Frame.Number);
  // Another part's message changes nothing once the grid is taken: not even opened.
  if (!FOwn && !FGrid.empty()) return;
  if (Frame.Kind == TGRIBFrame::Cut) {
    Tell(Cut, static_cast<uint32_t>(Frame.Number));
    return;
  }
  if (Frame.Kind == TGRIBFrame::Damaged) {
    Tell(GRIBStream::Damaged, static_cast<uint32_t>(Frame.Number), "its length or its sections do not hold together");
    return;
  }
  const uint32_t Number = static_cast<uint32_t>(Frame.Number);
  if (std::find(FSkip.begin(), FSkip.end(), Frame.Number) != FSkip.end()) {
    if (Frame.FirstOfMessage) Damaged(Frame.Number);
    return;
  }
  Tell(Start, Number);
  THandle Handle(codes_handle_new_from_message(nullptr, Frame.Data, Frame.Size));
  const auto Edition = Handle ? GetLong(Handle.get(), "editionNumber") : std::nullopt;
  if (!Edition || *Edition != Frame.Edition) {
    Damaged(Frame.Number);
    return;
  }
  if (Frame.FirstOfMessage) Tell(Complete, Number);
  if (!FEditionTold) {
    Tell(GRIBStream::Edition, static_cast<uint32_t>(*Edition));
    FEditionTold = true;
  }
  if (!(FOptions & (*Edition == 1 ? GRIBManagerEdition1 : GRIBManagerEdition2))) {
    Tell(OtherEdition, static_cast<uint32_t>(*Edition));
    return;
  }
  const long Centre = GetLong(Handle.get(), "centre").value_or(0);
  bool Unreadable = false;
  const auto Id = *Edition == 1 ? Identify1(Handle.get(), Centre, Unreadable) : Identify2(Handle.get(), Centre, Unreadable);
  // A product section whose parameter cannot be read is damaged, not a parameter of no use.
  if (Unreadable) {
    if (LastLibraryMessage.empty()) LastLibraryMessage = "its product definition cannot be read";
    Damaged(Frame.Number);
    return;
  }
  if (!Id) return;
  if ((Id->Role == TGRIBRole::CurrentU || Id->Role == TGRIBRole::CurrentV) && !(FOptions & GRIBManagerCurrents)) return;

  TMessageHead Head;
  Head.Role = static_cast<int32_t>(Id->Role);
  Head.Rank = Id->Rank;
  Head.Depth = Id->Depth;
  const std::string Grid = GridDefinition(Frame.Data, Frame.Size);
  if (Grid.empty() || !MessageTimes(Handle.get(), Head)) {
    Damaged(Frame.Number);
    return;
  }
  // Placing the file's grid and decoding the values are what takes long in a message (a minute
  // and more for the largest on a small computer), and nothing is told while ecCodes works: the
  // engine learns beforehand how much there is to do.
  // Only a message whose values are decoded or whose grid is placed is sized: ecCodes walks some
  // grids to tell the size, and a grid is walked only once its rows have been checked.
  const bool Placing = Grid != FGrid && FGrid.empty() && Grid != FFailedGrid;
  const std::string GridType = Placing ? GetString(Handle.get(), "gridType") : std::string();
  if (Placing) {
    if (std::string Why = CheckedRowCounts(Handle.get(), GridType, *Edition); !Why.empty()) {
      RefuseGrid(Number, Grid, GridType, Why);
      return;
    }
  }
  if ((Grid == FGrid || Placing) && (FOwn || (Placing && TellsGrid()))) TellWork(Handle.get(), Number, Placing);
  // The file's grid is the first one placed; a field elsewhere would be drawn in the wrong place.
  if (Grid != FGrid) {
    if (!FGrid.empty()) {
      TDroppedHead Drop{Head.Valid, Head.Role};
      Put(GRIBStream::Dropped, Number, &Drop, sizeof(Drop));
      return;
    }
    // Every such message is named: the first one's reason refuses a file with nothing else. A grid
    // that failed before is not placed again.
    if (Grid == FFailedGrid) {
      Tell(FFailedType, Number, FFailedWhy);
      return;
    }
    // A part that does not tell the grid takes it without ecCodes' positions, the costliest part of
    // placing it. Should the part that tells it refuse it, the engine reads the file again by one
    // reader.
    const std::string Why = Place(Handle.get(), GridType, FPlacement, TellsGrid());
    if (!Why.empty()) {
      RefuseGrid(Number, Grid, GridType, Why);
      return;
    }
    FGrid = Grid;
    SendGrid();
  }
  if (!FOwn) return;

  const bool Accumulated = GetString(Handle.get(), "stepType") == "accum";
  double Window = 1.0;  // seconds of a rate's window: its values become the amounts over it
  // The statistical processing decides amount or rate, not the parameter's number: a rate code
  // accumulated over its window holds the amount that fell in it (kg/m², as ecCodes' own total
  // precipitation 0/1/52 with an accumulation).
  if (Id->Role == TGRIBRole::Rate && Accumulated) {
    Head.Role = static_cast<int32_t>(TGRIBRole::Accumulation);
    Head.Accumulated = 1;
  } else if (Id->Role == TGRIBRole::Accumulation) {
    Head.Accumulated = Accumulated ? 1 : 0;
    // ECMWF's precipitation accumulates from the start of the forecast, also where a message
    // codes only its step.
    if (Id->Scale != 1.0 && !Accumulated && Head.Start == Head.Valid) {
      Head.Start = Head.Reference;
      Head.Accumulated = 1;
    }
  } else if (Id->Role == TGRIBRole::Rate && Head.Start < Head.Valid) {
    // A rate over a window (its mean): the amount that fell in it, so that windows are worked
    // out as those of accumulations are.
    Window = static_cast<double>(Head.Valid - Head.Start);
    Head.Role = static_cast<int32_t>(TGRIBRole::RateWindow);
    Head.Accumulated = 1;
  }
  if (!Decode(Handle.get(), Id->Scale, Window, Head)) {
    Damaged(Frame.Number);
    return;
  }
  if (Id->Role == TGRIBRole::WindU || Id->Role == TGRIBRole::WindV || Id->Role == TGRIBRole::CurrentU ||
      Id->Role == TGRIBRole::CurrentV)
    // Bit 3 (value 8) of the flags says it in every grid template of both editions; ecCodes has no
    // name for it in some (polar stereographic in edition 2).
    Head.GridRelative = (GetLong(Handle.get(), "resolutionAndComponentFlags").value_or(0) & 8) != 0 ||
                                GetLong(Handle.get(), "uvRelativeToGrid").value_or(0) != 0
                            ? 1
                            : 0;
  if (Head.Shared)
    FSink.Put(GRIBStream::Message, Number, &Head, sizeof(Head));
  else
    FSink.Put(GRIBStream::Message, Number, &Head, sizeof(Head), FValues.data(), Head.Count * sizeof(float));
}

GRIBStream::TPacking PackingOf(const std::string& Type) {
  if (Type == "grid_simple" || Type == "grid_ieee" || Type == "grid_simple_matrix" ||
      Type == "grid_simple_log_preprocessing")
    return PackingSimple;
  if (Type.rfind("grid_complex", 0) == 0 || Type.rfind("grid_second_order", 0) == 0) return PackingComplex;
  if (Type == "grid_jpeg") return PackingJpeg;
  if (Type == "grid_ccsds") return PackingCcsds;
  return PackingOther;
}

void TReader::TellWork(codes_handle* Handle, uint32_t Number, bool Placing) {
  size_t Points = 0;
  // Without a size the values cannot be decoded either: the message is damaged at once.
  if (codes_get_size(Handle, "values", &Points) != CODES_SUCCESS) return;
  TWorkHead Head;
  Head.Points = Points;
  Head.Packing = PackingOf(GetString(Handle, "packingType"));
  // Rows of points are placed from a few numbers; every other grid from each point's position.
  const std::string GridType = Placing ? GetString(Handle, "gridType") : std::string();
  Head.Placing = Placing && GridType != "regular_ll" && GridType != "regular_gg" && GridType != "reduced_gg" &&
                         GridType != "reduced_ll"
                     ? 1
                     : 0;
  FSink.Put(Work, Number, &Head, sizeof(Head));
}

bool TReader::Decode(codes_handle* Handle, double Scale, double Window, TMessageHead& Head) {
  const size_t Points = FPlacement.PointCount();
  const auto& Target = FPlacement.Target;
  const size_t Given = Target.empty() ? Points : Target.size();
  size_t Size = 0;
  if (codes_get_size(Handle, "values", &Size) != CODES_SUCCESS || Size != Given) return false;
  FBuffer.resize(Given);
  // Points are marked missing by a bitmap in any packing, and inside the packed values by complex
  // packing (primary and secondary missing values, with no bitmap): ecCodes writes its missing
  // value at both, 9999 unless told otherwise, which a field may hold as a value of its own. Where
  // a message can mark none, no point is missing (but for writers' huge marks) and the mark is not
  // set.
  const bool Marked = GetLong(Handle, "bitmapPresent").value_or(0) != 0 ||
                      GetLong(Handle, "missingValueManagementUsed").value_or(0) != 0;
  if ((Marked && codes_set_double(Handle, "missingValue", MissingMark) != CODES_SUCCESS) ||
      codes_get_double_array(Handle, "values", FBuffer.data(), &Size) != CODES_SUCCESS || Size != Given)
    return false;
  // The library's mark, writers' huge marks and values that are not finite all fail the one
  // comparison (NaN compares false), so that the loop stays free of branches. A window of 1 s
  // leaves a value as it is (a float times one is itself).
  static_assert(MissingMark >= MissingMagnitude);
  const auto Stored = [Scale, Window](double Value) {
    const float Amount = std::fabs(Value) < MissingMagnitude ? static_cast<float>(Value * Scale) : NaN;
    return static_cast<float>(Amount * Window);
  };
  Head.Count = Points;
  Head.Shared = FSink.SharedValues(Points, Head.Offset) ? 1 : 0;
  if (Head.Shared && Target.empty()) {
    // Straight into the shared memory in pieces: no copy of the whole message's values is held
    // beside ecCodes' own.
    constexpr size_t Piece = 1 << 16;
    FValues.resize(std::min(Piece, Points));
    for (size_t From = 0; From < Points; From += Piece) {
      const size_t Count = std::min(Piece, Points - From);
      for (size_t K = 0; K < Count; ++K) FValues[K] = Stored(FBuffer[From + K]);
      FSink.WriteShared(Head.Offset + From * sizeof(float), FValues.data(), Count);
    }
    return true;
  }
  FValues.resize(Points);
  if (Target.empty()) {
    for (size_t K = 0; K < Points; ++K) FValues[K] = Stored(FBuffer[K]);
  } else {
    std::fill(FValues.begin(), FValues.end(), NaN);
    for (size_t K = 0; K < Given; ++K)
      if (Target[K] != Dropped) FValues[Target[K]] = Stored(FBuffer[K]);
  }
  if (Head.Shared) FSink.WriteShared(Head.Offset, FValues.data(), Points);
  return true;
}

// --- The decoding program.

// Writes records to a descriptor, values into the memory file Memory (-1: none; then they follow
// their records); a failed write ends the program (the engine has gone). The values are written
// into the file, never mapped here: a mapping would make every page the engine frees after it took
// them cost both sides a walk through the other's page tables.
class TSocketSink final : public TGRIBRecordWriter {
public:
  TSocketSink(int Descriptor, int Memory) : FDescriptor(Descriptor), FMemory(Memory) {}
  // A request's values start at the memory's beginning again: the engine freed the last one's.
  void Restart() { FNext = 0; }
  bool SharedValues(size_t Count, uint64_t& Offset) override {
    if (FMemory < 0) return false;
    static const size_t Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Offset = FNext;
    FNext += (Count * sizeof(float) + Page - 1) / Page * Page;
    return true;
  }
  void WriteShared(uint64_t Offset, const float* Values, size_t Count) override {
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Values);
    for (size_t Done = 0, Total = Count * sizeof(float); Done < Total;) {
      const ssize_t Written = ::pwrite(FMemory, Bytes + Done, Total - Done, static_cast<off_t>(Offset + Done));
      if (Written < 0 && errno == EINTR) continue;
      if (Written <= 0) _exit(4);
      Done += static_cast<size_t>(Written);
    }
  }

private:
  void Write(const void* Data, size_t Size) override {
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    while (Size > 0) {
      const ssize_t Written = ::send(FDescriptor, Bytes, Size, MSG_NOSIGNAL);
      if (Written < 0 && errno == EINTR) continue;
      if (Written <= 0) _exit(4);
      Bytes += Written;
      Size -= static_cast<size_t>(Written);
    }
  }
  int FDescriptor;
  int FMemory;
  uint64_t FNext = 0;
};

TSocketSink* ActiveSink = nullptr;
uint32_t ActiveMessage = 0;

// ecCodes' failed assertions end the program after telling the engine why.
void AssertionFailed(const char* Message) {
  if (ActiveSink) {
    const std::string Text = Message ? Message : "assertion failed";
    ActiveSink->Put(Damaged, ActiveMessage, Text.data(), Text.size());
  }
  _exit(3);
}

// Allocations of ecCodes above any grid the engine places come from damaged lengths: refused, so
// that the decoder ends at once instead of asking the system for hundreds of gigabytes.
void* CappedMalloc(const codes_context*, size_t Length) { return Length > LargestAllocation ? nullptr : std::malloc(Length); }
void CappedFree(const codes_context*, void* Data) { std::free(Data); }
void* CappedRealloc(const codes_context*, void* Data, size_t Length) {
  return Length > LargestAllocation ? nullptr : std::realloc(Data, Length);
}

bool ReadAll(int Descriptor, void* Data, size_t Size) {
  auto* Bytes = static_cast<uint8_t*>(Data);
  while (Size > 0) {
    const ssize_t Got = ::read(Descriptor, Bytes, Size);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return false;
    Bytes += Got;
    Size -= static_cast<size_t>(Got);
  }
  return true;
}

// The records the reader gives, with the message each Start names kept for a failed assertion.
// Area, Length: the file's pages as mapped (nullptr: not mapped).
class TTrackingSink final : public TGRIBRecordSink {
public:
  explicit TTrackingSink(TSocketSink& Out, uint8_t* Area = nullptr, size_t Length = 0)
      : FOut(Out), FArea(Area), FLength(Length) {}
  void Put(uint32_t Type, uint32_t Number, const void* Data, size_t Size, const void* More = nullptr,
           size_t MoreSize = 0, const void* Rest = nullptr, size_t RestSize = 0) override {
    if (Type == Start) ActiveMessage = Number;
    if (Type == GRIBStream::Grid) FGridTold = true;
    FOut.Put(Type, Number, Data, Size, More, MoreSize, Rest, RestSize);
  }
  bool SharedValues(size_t Count, uint64_t& Offset) override { return FOut.SharedValues(Count, Offset); }
  void WriteShared(uint64_t Offset, const float* Values, size_t Count) override { FOut.WriteShared(Offset, Values, Count); }
  // The messages read are let go of, a few megabytes at a time (each call makes the system
  // stop every processor this program ran on: one per message costs small messages dearly):
  // their pages stay in the system's cache of the file, but no longer in this program's memory
  // until the file is read to its end.
  void Handled(const uint8_t* Data, size_t Size) override {
    // What placing the grid took (ecCodes' positions and their copies) goes back to the system
    // once the grid is told, not when the file is read.
    if (FGridTold) {
      FGridTold = false;
      malloc_trim(0);
    }
    if (!FArea || Data < FArea || Size > FLength || static_cast<size_t>(Data - FArea) > FLength - Size) return;
    constexpr uintptr_t Batch = 2 << 20;
    static const uintptr_t Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t From = std::max(FDropped, reinterpret_cast<uintptr_t>(FArea));
    // The page the message ends in may hold the next one's start.
    const uintptr_t To = (reinterpret_cast<uintptr_t>(Data) + Size) / Page * Page;
    if (To < From + Batch) return;
    ::madvise(reinterpret_cast<void*>(From), To - From, MADV_DONTNEED);
    FDropped = To;
  }

private:
  TSocketSink& FOut;
  uint8_t* FArea;
  size_t FLength;
  uintptr_t FDropped = 0;  // where the pages not let go of yet start
  bool FGridTold = false;
};

}  // namespace

void TGRIBRecordWriter::Put(uint32_t Type, uint32_t Number, const void* Data, size_t Size, const void* More,
                            size_t MoreSize, const void* Rest, size_t RestSize) {
  const THeader Header{Type, Number, static_cast<uint64_t>(Size + MoreSize + RestSize)};
  Write(&Header, sizeof(Header));
  if (Size > 0) Write(Data, Size);
  if (MoreSize > 0) Write(More, MoreSize);
  if (RestSize > 0) Write(Rest, RestSize);
}

void GRIBQuietLibrary() {
  static std::once_flag Once;
  std::call_once(Once, [] { codes_context_set_logging_proc(codes_context_get_default(), KeepLibraryMessage); });
}

namespace {

// The Hello record: this thread is the one that reads.
void Greet(TGRIBRecordSink& Sink) {
  const THelloBody Body{static_cast<uint32_t>(::gettid())};
  Sink.Put(Hello, Version, &Body, sizeof(Body));
}

// GRIBReadMessages after its Hello.
void ReadGreeted(const uint8_t* Data, size_t Size, uint32_t Options, const std::vector<int>& Skip, TGRIBRecordSink& Sink,
                 uint32_t Part, uint32_t Parts) {
  GRIBQuietLibrary();
  LastLibraryMessage.clear();
  TReader Reader(Options, Skip, Sink, Part, Parts);
  GRIBWalkMessages(Data, Size, [&](const TGRIBFrame& Frame) {
    Reader.Field(Frame);
    if (Frame.Kind == TGRIBFrame::Field) Sink.Handled(Frame.Data, Frame.Size);
  });
  Reader.End();
  Sink.Put(Done, 0, nullptr, 0);
}

// Looks at Name, opens it and tells what it found (Look); the descriptor, or -1 (Error says why).
int LookAndOpen(const std::string& Name, TGRIBRecordSink& Sink, int& Error) {
  TLookBody Body;
  std::string Canonical;
  int File = -1;
  struct stat Status;
  if (::stat(Name.c_str(), &Status) != 0) {
    Body.Error = errno;
  } else {
    Body.Found = 1;
    Body.Regular = S_ISREG(Status.st_mode) ? 1 : 0;
    // Nothing else is opened: a FIFO's open would wait for a writer.
    File = Body.Regular ? ::open(Name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (Body.Regular && File < 0) {
      Body.Error = errno;
    } else if (::fstat(File, &Status) == 0) {
      Body.Regular = S_ISREG(Status.st_mode) ? 1 : 0;
      Body.Size = Status.st_size > 0 ? static_cast<uint64_t>(Status.st_size) : 0;
    }
    if (File >= 0)
      if (char* Resolved = ::realpath(Name.c_str(), nullptr)) {
        Canonical = Resolved;
        std::free(Resolved);
      }
  }
  if (Canonical.size() > MaxLookName) Canonical.clear();
  Sink.Put(GRIBStream::Look, 0, &Body, sizeof(Body), Canonical.data(), Canonical.size());
  Error = Body.Error;
  return File;
}

}  // namespace

void GRIBReadMessages(const uint8_t* Data, size_t Size, uint32_t Options, const std::vector<int>& Skip,
                      TGRIBRecordSink& Sink, uint32_t Part, uint32_t Parts) {
  Greet(Sink);
  ReadGreeted(Data, Size, Options, Skip, Sink, Part, Parts);
}

int GRIBDecoderMain(int argc, char** argv) {
  constexpr int Channel = 3;
  constexpr int Memory = 4;
  // Ends with Harvex: the system kills it when the thread that started it ends, and Harvex starts
  // its decoding programs from one thread that lives as long as it does. A Harvex that ended
  // before the signal was asked for is no longer its parent. Nothing here watches by using
  // processor time: a program that waits on a file that does not answer uses none at all, which
  // is how the engine tells it. Never leaves a core file behind for a damaged forecast.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc > 1) {
    long long Parent = 0;
    const std::string_view Text(argv[1]);
    if (std::from_chars(Text.data(), Text.data() + Text.size(), Parent).ec != std::errc() ||
        static_cast<long long>(::getppid()) != Parent)
      _exit(0);
  }
  const rlimit NoCore{0, 0};
  setrlimit(RLIMIT_CORE, &NoCore);
  // The C library's thresholds are set for each request (below) and never changed by the library
  // itself as it sees large blocks freed.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  GRIBQuietLibrary();
  codes_context* Context = codes_context_get_default();
  codes_context_set_memory_proc(Context, CappedMalloc, CappedFree, CappedRealloc);
  codes_context_set_buffer_memory_proc(Context, CappedMalloc, CappedFree, CappedRealloc);
  codes_context_set_persistent_memory_proc(Context, CappedMalloc, CappedFree);
  codes_set_codes_assertion_failed_proc(AssertionFailed);
  // Without the memory file (started by hand) values go through the socket.
  TSocketSink Out(Channel, ::fcntl(Memory, F_GETFD) >= 0 ? Memory : -1);
  ActiveSink = &Out;
  for (;;) {
    uint32_t Options = 0, Part = 0, Parts = 0, SkipCount = 0, NameLength = 0;
    if (!ReadAll(Channel, &Options, sizeof(Options)) || !ReadAll(Channel, &Part, sizeof(Part)) ||
        !ReadAll(Channel, &Parts, sizeof(Parts)) || Part > Parts || (Part == Parts && Parts == 1) ||
        !ReadAll(Channel, &SkipCount, sizeof(SkipCount)) || SkipCount > 100000)
      _exit(0);
    std::vector<int> Skip(SkipCount);
    if (!ReadAll(Channel, Skip.data(), Skip.size() * sizeof(int)) || !ReadAll(Channel, &NameLength, sizeof(NameLength)) ||
        NameLength > 65536)
      _exit(0);
    std::string Name(NameLength, '\0');
    if (!ReadAll(Channel, Name.data(), Name.size())) _exit(0);
    ActiveMessage = 0;
    Out.Restart();
    // A file's buffers (a message's values as doubles, ecCodes' own for each message) come from the
    // heap and are used again message after message, without the system clearing fresh pages for
    // every message; all of it goes back to the system when the file is read (below), so that the
    // program holds next to nothing between files. The part that only tells the grid reads no
    // values: its large blocks (ecCodes' positions and their copies) are mapped for themselves and
    // go back as soon as they are freed, while the other parts' values still arrive.
    mallopt(M_MMAP_THRESHOLD, Parts > 1 && Part == Parts ? 4 << 20 : 32 << 20);
    std::vector<uint8_t> Bytes;
    // Told before anything is asked of the file: a look or an open that waits for ever is this
    // thread's waiting, which the engine sees from the start.
    Greet(Out);
    int Error = 0;
    const int File = LookAndOpen(Name, Out, Error);
    if (Parts == 0) {
      if (File >= 0) ::close(File);
      Out.Put(GRIBStream::Done, 0, nullptr, 0);
      continue;
    }
    bool Read = File >= 0;
    // A file is seen through its pages, not copied: several programs read it at once.
    struct stat Status;
    if (Read && ::fstat(File, &Status) == 0 && S_ISREG(Status.st_mode) && Status.st_size > 0) {
      const size_t Length = static_cast<size_t>(Status.st_size);
      // A damaged message can send the library reading past the file's end: a page that is never
      // mapped follows it, so that such a read always ends the program (the message is named
      // damaged) instead of reading whatever memory happens to lie there.
      const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
      const size_t Span = (Length + Page - 1) / Page * Page + Page;
      void* Area = ::mmap(nullptr, Span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      // Writable copy on write: the library may change a message it was handed in place.
      void* Mapped = Area == MAP_FAILED ? MAP_FAILED
                                        : ::mmap(Area, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, File, 0);
      if (Mapped != MAP_FAILED) {
        ::close(File);
        TTrackingSink Tracking(Out, static_cast<uint8_t*>(Mapped), Length);
        ReadGreeted(static_cast<const uint8_t*>(Mapped), Length, Options, Skip, Tracking, Part, Parts);
        ::munmap(Area, Span);
        malloc_trim(0);
        continue;
      }
      if (Area != MAP_FAILED) ::munmap(Area, Span);
    }
    if (const off_t Length = Read ? ::lseek(File, 0, SEEK_END) : -1; Length > 0) {
      Bytes.reserve(static_cast<size_t>(Length));
      ::lseek(File, 0, SEEK_SET);
    }
    for (uint8_t Chunk[1 << 16]; Read;) {
      const ssize_t Got = ::read(File, Chunk, sizeof(Chunk));
      if (Got < 0 && errno == EINTR) continue;
      if (Got < 0) Read = false;
      if (Got <= 0) break;
      Bytes.insert(Bytes.end(), Chunk, Chunk + Got);
    }
    if (File >= 0 && !Read) Error = errno;
    if (File >= 0) ::close(File);
    if (!Read) {
      const std::string Reason = std::strerror(Error);
      Out.Put(ReadFailure, 0, Reason.data(), Reason.size());
      Out.Put(GRIBStream::Done, 0, nullptr, 0);
      continue;
    }
    TTrackingSink Tracking(Out);
    ReadGreeted(Bytes.data(), Bytes.size(), Options, Skip, Tracking, Part, Parts);
    std::vector<uint8_t>().swap(Bytes);
    malloc_trim(0);
  }
}
