#include "KvGRIBDecoder.h"

#include "KvGRIB.h"

#include <kvlib/base/KvInternal.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <eccodes.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Stands for a missing point while ecCodes decodes (it writes this where the bitmap has none).
constexpr double MissingMark = 9.87654e30;
// GRIB writers mark missing points with huge values when a file carries no bitmap.
constexpr double MissingMagnitude = 1e19;
constexpr double SecondsPerDay = 86400.0;
constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 as TDateTime
// ecCodes' code for seconds as the unit of its step keys.
constexpr long StepUnitSeconds = 13;
// Degrees within which two of ecCodes' positions are the same row or column.
constexpr double SamePosition = 1e-6;

[[noreturn]] void Fail(int32_t Code, const std::array<const char*, 8>& Texts, const QString& FileName,
                       const QString& Detail = {}) {
  QString Message = KvLangText(Texts);
  if (Message.contains(QLatin1String("%2")))
    Message = Message.arg(FileName, Detail);
  else
    Message = Message.arg(FileName);
  throw EGRIBDecodeError(Code, Message);
}

// --- ecCodes: its diagnostics never reach the terminal; the last one of this thread is kept as
// the reason of a failure.

thread_local std::string LastLibraryMessage;

void KeepLibraryMessage(const codes_context*, int, const char* Message) { LastLibraryMessage = Message ? Message : ""; }

void QuietLibrary() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    codes_context* Context = codes_context_get_default();
    codes_context_set_logging_proc(Context, KeepLibraryMessage);
    // A GRIB 2 message may hold several fields (wind's two components in one, say); without this
    // the reader gives the first of them only.
    codes_grib_multi_support_on(Context);
  });
}

// The reader keeps the fields of a message it has begun per open file, in state its context
// shares among all files: nothing of another file that had the same FILE address may be left,
// nothing of this one may stay, and one file is read at a time.
class TFieldsOfFile {
 public:
  explicit TFieldsOfFile(FILE* File) : FLock(ReadMutex()), FFile(File) {
    codes_grib_multi_support_reset_file(codes_context_get_default(), File);
  }
  ~TFieldsOfFile() { codes_grib_multi_support_reset_file(codes_context_get_default(), FFile); }
  TFieldsOfFile(const TFieldsOfFile&) = delete;
  TFieldsOfFile& operator=(const TFieldsOfFile&) = delete;

 private:
  static std::mutex& ReadMutex() {
    static std::mutex Mutex;
    return Mutex;
  }
  std::lock_guard<std::mutex> FLock;
  FILE* FFile;
};

struct THandleDelete {
  void operator()(codes_handle* Handle) const { codes_handle_delete(Handle); }
};
using THandle = std::unique_ptr<codes_handle, THandleDelete>;

struct TIteratorDelete {
  void operator()(codes_iterator* Iterator) const { codes_grib_iterator_delete(Iterator); }
};

struct TFileClose {
  void operator()(FILE* File) const { std::fclose(File); }
};
using TFile = std::unique_ptr<FILE, TFileClose>;

std::optional<long> GetLong(codes_handle* Handle, const char* Key) {
  long Value = 0;
  if (codes_get_long(Handle, Key, &Value) != CODES_SUCCESS) return std::nullopt;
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
// without asking the library for each; empty when the message has none.
std::string GridDefinition(codes_handle* Handle) {
  const void* Data = nullptr;
  size_t Size = 0;
  if (codes_get_message(Handle, &Data, &Size) != CODES_SUCCESS || !Data || Size < 16) return {};
  const auto* Bytes = static_cast<const unsigned char*>(Data);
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
    return GridLength >= 6 && Grid + GridLength <= Size ? Slice(Grid, GridLength) : std::string();
  }
  for (size_t Section = 16; Section + 5 <= Size;) {
    const size_t Length = Unsigned(Section, 4);
    if (Length < 5 || Section + Length > Size) return {};
    if (Bytes[Section + 4] == 3) return Slice(Section, Length);
    Section += Length;
  }
  return {};
}

// --- What a message is to the program.

enum class TRole { WindU, WindV, Pressure, Accumulation, Rate, CurrentU, CurrentV };

struct TIdentity {
  TRole Role = TRole::Pressure;
  int Rank = 0;       // pressure: 0 reduced to MSL, 1 pressure at MSL, 2 other MSL reductions
  double Depth = 0;   // currents: metres below the surface
  double Scale = 1;   // to the engine's units (ECMWF's precipitation in metres to mm)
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

std::optional<TIdentity> Identify2(codes_handle* Handle, long Centre) {
  const auto Discipline = GetLong(Handle, "discipline");
  const auto Category = GetLong(Handle, "parameterCategory");
  const auto Number = GetLong(Handle, "parameterNumber");
  const auto Surface = GetLong(Handle, "typeOfFirstFixedSurface");
  if (!Discipline || !Category || !Number || !Surface) return std::nullopt;
  constexpr long Ground = 1, MSL = 101, AboveGround = 103, BelowSea = 160;
  const auto Is = [&](long D, long C, long N) { return *Discipline == D && *Category == C && *Number == N; };
  TIdentity Id;
  if ((Is(0, 2, 2) || Is(0, 2, 3)) && *Surface == AboveGround && std::fabs(Grib2Level(Handle) - 10.0) < 1e-6) {
    Id.Role = *Number == 2 ? TRole::WindU : TRole::WindV;
  } else if (Is(0, 3, 1) && *Surface == MSL) {
    Id.Rank = 0;
  } else if (Is(0, 3, 0) && *Surface == MSL) {
    Id.Rank = 1;
  } else if (Centre == NCEP && (Is(0, 3, 192) || Is(0, 3, 198)) && *Surface == MSL) {
    Id.Rank = 2;
  } else if (Is(0, 1, 8) && *Surface == Ground) {
    Id.Role = TRole::Accumulation;
  } else if (Centre == ECMWF && Is(0, 1, 193) && *Surface == Ground) {
    Id.Role = TRole::Accumulation;
    Id.Scale = 1000.0;
  } else if (Is(0, 1, 7) && *Surface == Ground) {
    Id.Role = TRole::Rate;
  } else if ((Is(10, 1, 2) || Is(10, 1, 3)) && (*Surface == Ground || *Surface == BelowSea)) {
    Id.Role = *Number == 2 ? TRole::CurrentU : TRole::CurrentV;
    Id.Depth = *Surface == Ground ? 0.0 : Grib2Level(Handle);
    if (!(Id.Depth >= 0.0)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return Id;
}

std::optional<TIdentity> Identify1(codes_handle* Handle, long Centre) {
  const auto Table = GetLong(Handle, "table2Version");
  const auto Parameter = GetLong(Handle, "indicatorOfParameter");
  const auto LevelType = GetLong(Handle, "indicatorOfTypeOfLevel");
  const auto Level = GetLong(Handle, "level");
  if (!Table || !Parameter || !LevelType || !Level) return std::nullopt;
  constexpr long Ground = 1, MSL = 102, AboveGround = 105, BelowSea = 160;
  const long P = *Parameter;
  TIdentity Id;
  if (*Table == 128) {
    // ECMWF's own table: its 10 m wind, sea-level pressure and precipitation (metres) are
    // coded at the surface.
    if (P == 165 || P == 166)
      Id.Role = P == 165 ? TRole::WindU : TRole::WindV;
    else if (P == 151)
      Id.Rank = 1;
    else if (P == 228) {
      Id.Role = TRole::Accumulation;
      Id.Scale = 1000.0;
    } else
      return std::nullopt;
    return Id;
  }
  // Versions 1 to 3 are the WMO table; above 127 its numbers belong to the centre.
  if (*Table < 1 || *Table > 3) return std::nullopt;
  if ((P == 33 || P == 34) && *LevelType == AboveGround && *Level == 10) {
    Id.Role = P == 33 ? TRole::WindU : TRole::WindV;
  } else if (P == 2 && *LevelType == MSL) {
    Id.Rank = 0;
  } else if (P == 1 && *LevelType == MSL) {
    Id.Rank = 1;
  } else if (Centre == NCEP && P == 130 && *LevelType == MSL) {
    Id.Rank = 2;
  } else if (P == 61 && *LevelType == Ground) {
    Id.Role = TRole::Accumulation;
  } else if (P == 59 && *LevelType == Ground) {
    Id.Role = TRole::Rate;
  } else if ((P == 49 || P == 50) && (*LevelType == Ground || *LevelType == BelowSea)) {
    Id.Role = P == 49 ? TRole::CurrentU : TRole::CurrentV;
    Id.Depth = *LevelType == Ground ? 0.0 : static_cast<double>(*Level);
  } else {
    return std::nullopt;
  }
  return Id;
}

// A message taken, with its values on the file's grid.
struct TMessage {
  TIdentity Id;
  int64_t Reference = 0;  // Unix seconds
  int64_t Start = 0;      // Unix seconds: the start of an accumulation, else the valid time
  int64_t Valid = 0;      // Unix seconds
  bool Accumulated = false;
  std::vector<float> Values;
};

// Reference and valid times in Unix seconds, or nothing when the message's times are unusable
// (out of range, or in steps ecCodes cannot give in seconds).
bool MessageTimes(codes_handle* Handle, TMessage& Message) {
  const auto Date = GetLong(Handle, "dataDate");
  const auto Time = GetLong(Handle, "dataTime");
  if (!Date || !Time || *Date < 0 || *Time < 0) return false;
  const QDate Day(static_cast<int>(*Date / 10000), static_cast<int>(*Date / 100 % 100), static_cast<int>(*Date % 100));
  const QTime Clock(static_cast<int>(*Time / 100), static_cast<int>(*Time % 100));
  if (*Date > 99991231 || !Day.isValid() || !Clock.isValid()) return false;
  const int64_t Reference = QDateTime(Day, Clock, Qt::UTC).toSecsSinceEpoch();
  if (codes_set_long(Handle, "stepUnits", StepUnitSeconds) != CODES_SUCCESS) return false;
  const auto Start = GetLong(Handle, "startStep");
  const auto End = GetLong(Handle, "endStep");
  // Bounded operands: the sums below cannot overflow.
  const auto InRange = [](int64_t Seconds) { return Seconds >= -GRIBMaxSeconds && Seconds <= GRIBMaxSeconds; };
  if (!Start || !End || !InRange(Reference) || !InRange(*Start) || !InRange(*End)) return false;
  Message.Reference = Reference;
  Message.Start = Reference + *Start;
  Message.Valid = Reference + *End;
  return InRange(Message.Start) && InRange(Message.Valid);
}

TDateTime ToDateTime(int64_t UnixSeconds) { return UnixEpochDays + static_cast<double>(UnixSeconds) / SecondsPerDay; }

// --- Placing a grid: ecCodes' own position of every point, mapped onto rows (north to south) and
// columns (west to east).

struct TPlacement {
  TGRIBGrid Grid;
  std::vector<uint32_t> Target;  // message order to row-by-row order; empty when they agree
};

double Normalised(double Lon) {
  double Result = std::fmod(Lon, 360.0);
  if (Result < 0.0) Result += 360.0;
  return Result >= 360.0 ? 0.0 : Result;
}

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

// Empty on success, else why the points do not form a grid of rows and evenly spaced columns.
std::string Place(codes_handle* Handle, TPlacement& Placement) {
  const auto Ni = GetLong(Handle, "Ni");
  const auto Nj = GetLong(Handle, "Nj");
  const auto Count = GetLong(Handle, "numberOfDataPoints");
  // Divided rather than multiplied: the file's sizes may be large enough to overflow.
  if (!Ni || !Nj || !Count || *Ni < 2 || *Nj < 1 || *Count % *Ni != 0 || *Count / *Ni != *Nj)
    return "the number of points does not match its rows and columns";
  // Placing takes 16 bytes a point for a while: a quarter of what a file may hold in all (finer
  // than any forecast grid).
  if (*Count > GRIBMaxValues / 4) return "it has more points than can be placed";
  const size_t N = static_cast<size_t>(*Count);
  std::vector<double> Lats(N);
  std::vector<double> Lons(N);
  {
    int Error = 0;
    std::unique_ptr<codes_iterator, TIteratorDelete> Iterator(codes_grib_iterator_new(Handle, 0, &Error));
    if (!Iterator) return "its positions cannot be computed";
    size_t K = 0;
    double Lat = 0, Lon = 0, Value = 0;
    while (K < N && codes_grib_iterator_next(Iterator.get(), &Lat, &Lon, &Value)) {
      Lats[K] = Lat;
      Lons[K] = Normalised(Lon);
      ++K;
    }
    if (K != N) return "its positions cannot be computed";
  }
  // Rows of alternating direction: ecCodes 2.28 gives every row the first row's direction; turn
  // every second one round unless the library already did.
  const size_t Line = GetLong(Handle, "jPointsAreConsecutive").value_or(0) ? static_cast<size_t>(*Nj) : static_cast<size_t>(*Ni);
  if (GetLong(Handle, "alternativeRowScanning").value_or(0) && Line >= 2 && N >= 2 * Line) {
    const auto Step = [&](size_t A, size_t B) {
      return std::remainder(Lons[B] - Lons[A], 360.0) + (Lats[B] - Lats[A]);
    };
    if ((Step(0, 1) > 0) == (Step(Line, Line + 1) > 0))
      for (size_t From = Line; From + Line <= N; From += 2 * Line) {
        std::reverse(Lats.begin() + static_cast<std::ptrdiff_t>(From), Lats.begin() + static_cast<std::ptrdiff_t>(From + Line));
        std::reverse(Lons.begin() + static_cast<std::ptrdiff_t>(From), Lons.begin() + static_cast<std::ptrdiff_t>(From + Line));
      }
  }

  std::vector<double> Rows = Distinct(Repeats(Lats, static_cast<size_t>(*Ni), static_cast<size_t>(*Nj)));
  std::reverse(Rows.begin(), Rows.end());  // north first
  const std::vector<double> Columns = Distinct(Repeats(Lons, static_cast<size_t>(*Ni), static_cast<size_t>(*Nj)));
  if (Rows.size() != static_cast<size_t>(*Nj) || Columns.size() != static_cast<size_t>(*Ni))
    return "its points do not lie on rows and columns";
  if (Rows.front() > 90.0 + SamePosition || Rows.back() < -90.0 - SamePosition) return "it lies outside the earth";

  // The west edge follows the widest gap between columns around the circle; a grid whose gaps are
  // all equal closes around the earth.
  const size_t NCols = Columns.size();
  size_t Widest = NCols - 1;
  double WidestGap = Columns.front() + 360.0 - Columns.back();
  double GapSum = 0.0;
  for (size_t K = 0; K + 1 < NCols; ++K) {
    const double Gap = Columns[K + 1] - Columns[K];
    GapSum += Gap;
    if (Gap > WidestGap) {
      WidestGap = Gap;
      Widest = K;
    }
  }
  GapSum += Columns.front() + 360.0 - Columns.back();
  const double DLon = (GapSum - WidestGap) / static_cast<double>(NCols - 1);
  const double Tolerance = 1e-4 * DLon;
  const bool Closed = WidestGap - DLon <= Tolerance;
  const size_t First = Closed ? 0 : (Widest + 1) % NCols;
  for (size_t K = 0; K + 1 < NCols; ++K) {
    const double Gap = Normalised(Columns[(First + K + 1) % NCols] - Columns[(First + K) % NCols]);
    if (std::fabs(Gap - DLon) > Tolerance) return "its columns are not evenly spaced";
  }
  double Lon0 = Columns[First];
  if (Lon0 > 180.0) Lon0 -= 360.0;

  std::vector<uint32_t> Target(N);
  std::vector<bool> Taken(N, false);
  bool Identity = true;
  for (size_t K = 0; K < N; ++K) {
    const double X = Normalised(Lons[K] - Lon0) / DLon;
    int64_t I = std::llround(X);
    if (std::fabs(X - static_cast<double>(I)) * DLon > Tolerance) return "its points do not lie on rows and columns";
    if (I == *Ni && Closed) I = 0;
    const auto Row = std::lower_bound(Rows.begin(), Rows.end(), Lats[K] + SamePosition, std::greater<double>());
    if (I < 0 || I >= *Ni || Row == Rows.end() || std::fabs(*Row - Lats[K]) > SamePosition)
      return "its points do not lie on rows and columns";
    const size_t To = static_cast<size_t>(Row - Rows.begin()) * static_cast<size_t>(*Ni) + static_cast<size_t>(I);
    if (Taken[To]) return "two of its points lie at the same position";
    Taken[To] = true;
    Target[K] = static_cast<uint32_t>(To);
    Identity = Identity && To == K;
  }
  Placement.Grid = TGRIBGrid(static_cast<int32_t>(*Ni), Lon0, DLon, std::move(Rows));
  if (Identity)
    Placement.Target.clear();
  else
    Placement.Target = std::move(Target);
  return {};
}

// --- The decoder.

class TDecoder {
public:
  TDecoder(const QString& FileName, uint32_t Options, int32_t TimeOffset)
      : FFileName(FileName), FOptions(Options), FTimeOffset(TimeOffset) {}
  TGRIBDecodedFile Run(FILE* File);

private:
  void Read(FILE* File);
  void Take(codes_handle* Handle, int Number, bool FirstField);
  // Once per message, however many of its fields fail.
  void NoteDamaged(int Number) {
    if (FDamaged.empty() || FDamaged.back() != Number) FDamaged.push_back(Number);
  }
  bool Decode(codes_handle* Handle, TMessage& Message);
  void AddScalar(int32_t Kind, int32_t LevelType, const std::vector<TMessage*>& Messages);
  void AddVector(int32_t Kind, int32_t LevelType, double Level, const std::vector<TMessage*>& North,
                 const std::vector<TMessage*>& East);
  bool AddAccumulations(const std::vector<TMessage*>& Messages);
  void AddRates(const std::vector<TMessage*>& Messages);
  void Build();
  void CheckSize(size_t More);
  [[noreturn]] void NothingTaken() const;
  QString Warning() const;
  TDateTime Shifted(int64_t UnixSeconds) const { return ToDateTime(UnixSeconds + FTimeOffset); }

  QString FFileName;
  uint32_t FOptions;
  int32_t FTimeOffset;
  TGRIBDecodedFile FResult;
  int FComplete = 0;               // messages read whole
  int FOtherEdition = 0;           // the edition of complete messages left out for it, 0 when none
  std::vector<int> FDamaged;       // numbers (from 1) of messages that could not be read or decoded
  int FCut = 0;                    // the number of the message the file ends in, 0 when none
  std::string FUnplaced;           // the first grid that could not be placed: its type and why
  std::string FGrid;               // the definition of the grid taken
  TPlacement FPlacement;
  std::vector<double> FBuffer;     // one message's values as ecCodes gives them
  size_t FValueCount = 0;
  std::vector<TMessage> FMessages;
  std::vector<const TMessage*> FUsed;  // messages that made it into a parameter
};

void TDecoder::Read(FILE* File) {
  const TFieldsOfFile Fields(File);
  // Numbers count messages, not fields: the further fields of a message come without the file
  // being read on.
  bool InMessage = false;
  for (int Number = 1;; ++Number) {
    int Error = 0;
    const long Before = std::ftell(File);
    THandle Handle(codes_handle_new_from_file(nullptr, File, PRODUCT_GRIB, &Error));
    const bool FurtherField = Handle && InMessage && std::ftell(File) == Before;
    if (FurtherField) --Number;
    InMessage = Handle != nullptr;
    if (std::ferror(File))
      Fail(GRIBErrorRead,
           {"Could not read the GRIB file \"%1\": %2", "Kon het GRIB-bestand \"%1\" niet lezen: %2",
            "Die GRIB-Datei \"%1\" konnte nicht gelesen werden: %2", "Impossible de lire le fichier GRIB \"%1\" : %2",
            "No se pudo leer el archivo GRIB \"%1\": %2", "Impossibile leggere il file GRIB \"%1\": %2",
            "GRIB-filen \"%1\" kunne ikke læses: %2", "Det gick inte att läsa GRIB-filen \"%1\": %2"},
           FFileName, QString::fromLocal8Bit(std::strerror(errno)));
    if (!Handle) {
      // The reader finds no further message.
      if (Error == CODES_SUCCESS || Error == CODES_END_OF_FILE) break;
      // The word "GRIB" without an edition after it (in a text, say) is no message.
      if (Error == GRIB_UNSUPPORTED_EDITION && std::ftell(File) > Before) {
        --Number;
        continue;
      }
      if (std::feof(File) || Error == CODES_PREMATURE_END_OF_FILE) {
        FCut = Number;
        break;
      }
      NoteDamaged(Number);
      if (std::ftell(File) <= Before) break;  // the reader would never move on
      continue;
    }
    Take(Handle.get(), Number, !FurtherField);
  }
}

void TDecoder::Take(codes_handle* Handle, int Number, bool FirstField) {
  const auto Edition = GetLong(Handle, "editionNumber");
  if (!Edition || (*Edition != 1 && *Edition != 2)) {
    NoteDamaged(Number);
    return;
  }
  if (FirstField) ++FComplete;
  if (FResult.Edition == 0) FResult.Edition = static_cast<int32_t>(*Edition);
  if (!(FOptions & (*Edition == 1 ? GRIBManagerEdition1 : GRIBManagerEdition2))) {
    FOtherEdition = static_cast<int>(*Edition);
    return;
  }
  const long Centre = GetLong(Handle, "centre").value_or(0);
  const auto Id = *Edition == 1 ? Identify1(Handle, Centre) : Identify2(Handle, Centre);
  if (!Id) return;
  if ((Id->Role == TRole::CurrentU || Id->Role == TRole::CurrentV) && !(FOptions & GRIBManagerCurrents)) return;

  const std::string Grid = GridDefinition(Handle);
  if (Grid.empty()) {
    NoteDamaged(Number);
    return;
  }
  // The file's grid is the first one placed; a field elsewhere would be drawn in the wrong place.
  if (Grid != FGrid) {
    const std::string GridType = GetString(Handle, "gridType");
    if (GridType != "regular_ll" && GridType != "regular_gg") {
      if (FUnplaced.empty()) FUnplaced = GridType.empty() ? std::string("unknown") : GridType;
      return;
    }
    if (!FGrid.empty()) return;
    const std::string Why = Place(Handle, FPlacement);
    if (!Why.empty()) {
      if (FUnplaced.empty()) FUnplaced = GridType + ": " + Why;
      return;
    }
    FGrid = Grid;
  }

  TMessage Message;
  Message.Id = *Id;
  if (!MessageTimes(Handle, Message) || !Decode(Handle, Message)) {
    NoteDamaged(Number);
    return;
  }
  Message.Accumulated = Id->Role == TRole::Accumulation && GetString(Handle, "stepType") == "accum";
  // ECMWF's precipitation accumulates from the start of the forecast, also where a message codes
  // only its step.
  if (Id->Role == TRole::Accumulation && Id->Scale != 1.0 && !Message.Accumulated && Message.Start == Message.Valid) {
    Message.Start = Message.Reference;
    Message.Accumulated = true;
  }
  FMessages.push_back(std::move(Message));
}

bool TDecoder::Decode(codes_handle* Handle, TMessage& Message) {
  const size_t Points = FPlacement.Grid.PointCount();
  size_t Size = 0;
  if (codes_get_size(Handle, "values", &Size) != CODES_SUCCESS || Size != Points) return false;
  CheckSize(Points);
  FBuffer.resize(Points);
  // Without a bitmap no point is missing (but for writers' huge marks): the library's mark is
  // only set where it will be written.
  if ((GetLong(Handle, "bitmapPresent").value_or(0) &&
       codes_set_double(Handle, "missingValue", MissingMark) != CODES_SUCCESS) ||
      codes_get_double_array(Handle, "values", FBuffer.data(), &Size) != CODES_SUCCESS || Size != Points)
    return false;
  const auto& Target = FPlacement.Target;
  const double Scale = Message.Id.Scale;
  const auto Stored = [Scale](double Value) {
    return Value == MissingMark || !std::isfinite(Value) || std::fabs(Value) >= MissingMagnitude
               ? NaN
               : static_cast<float>(Value * Scale);
  };
  if (Target.empty()) {
    Message.Values.reserve(Points);
    for (size_t K = 0; K < Points; ++K) Message.Values.push_back(Stored(FBuffer[K]));
  } else {
    Message.Values.resize(Points);
    for (size_t K = 0; K < Points; ++K) Message.Values[Target[K]] = Stored(FBuffer[K]);
  }
  FValueCount += Points;
  return true;
}

void TDecoder::CheckSize(size_t More) {
  if (static_cast<int64_t>(FValueCount + More) > GRIBMaxValues)
    Fail(GRIBErrorTooLarge,
         {"The GRIB file \"%1\" is too large: %2 values, more than can be held.",
          "Het GRIB-bestand \"%1\" is te groot: %2 waarden, meer dan kan worden opgeslagen.",
          "Die GRIB-Datei \"%1\" ist zu groß: %2 Werte, mehr als gespeichert werden können.",
          "Le fichier GRIB \"%1\" est trop volumineux : %2 valeurs, plus qu'il n'est possible d'en contenir.",
          "El archivo GRIB \"%1\" es demasiado grande: %2 valores, más de los que se pueden almacenar.",
          "Il file GRIB \"%1\" è troppo grande: %2 valori, più di quanti se ne possano contenere.",
          "GRIB-filen \"%1\" er for stor: %2 værdier, flere end der er plads til.",
          "GRIB-filen \"%1\" är för stor: %2 värden, fler än vad som får plats."},
         FFileName, QString::number(FValueCount + More));
}

// Messages of one role keyed by valid time; the first message for a time wins.
std::map<int64_t, TMessage*> ByTime(const std::vector<TMessage*>& Messages) {
  std::map<int64_t, TMessage*> Result;
  for (TMessage* Message : Messages) Result.emplace(Message->Valid, Message);
  return Result;
}

void TDecoder::AddScalar(int32_t Kind, int32_t LevelType, const std::vector<TMessage*>& Messages) {
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = Kind;
  Parameter.LevelType = LevelType;
  for (const auto& [Valid, Message] : ByTime(Messages)) {
    Parameter.Times.push_back(Shifted(Valid));
    Parameter.X.push_back(std::move(Message->Values));
    FUsed.push_back(Message);
  }
  FResult.Parameters.push_back(std::move(Parameter));
}

void TDecoder::AddVector(int32_t Kind, int32_t LevelType, double Level, const std::vector<TMessage*>& North,
                         const std::vector<TMessage*>& East) {
  const auto NorthByTime = ByTime(North);
  const auto EastByTime = ByTime(East);
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = Kind;
  Parameter.LevelType = LevelType;
  Parameter.Level = Level;
  for (const auto& [Valid, NorthMessage] : NorthByTime) {
    const auto EastMessage = EastByTime.find(Valid);
    if (EastMessage == EastByTime.end()) continue;
    Parameter.Times.push_back(Shifted(Valid));
    Parameter.X.push_back(std::move(NorthMessage->Values));
    Parameter.Y.push_back(std::move(EastMessage->second->Values));
    FUsed.push_back(NorthMessage);
    FUsed.push_back(EastMessage->second);
  }
  if (!Parameter.Times.empty()) FResult.Parameters.push_back(std::move(Parameter));
}

bool TDecoder::AddAccumulations(const std::vector<TMessage*>& Messages) {
  std::vector<TGRIBAccumulation> Items;
  Items.reserve(Messages.size());
  for (TMessage* Message : Messages)
    Items.push_back({Message->Valid, Message->Accumulated ? Message->Valid - Message->Start : -1,
                     std::move(Message->Values)});
  TGRIBPrecipitationSteps Steps = GRIBAccumulationsToSteps(std::move(Items));
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = GRIBKindPrecipitation;
  Parameter.LevelType = GRIBLevelSurface;
  Parameter.PeriodSeconds = static_cast<double>(Steps.PeriodSeconds);
  for (size_t K = 0; K < Steps.Ends.size(); ++K) {
    Parameter.Times.push_back(Shifted(Steps.Ends[K]));
    Parameter.WindowStarts.push_back(Shifted(Steps.Starts[K]));
  }
  Parameter.X = std::move(Steps.Amounts);
  FUsed.insert(FUsed.end(), Messages.begin(), Messages.end());
  const bool Usable = Steps.PeriodSeconds > 0;
  FResult.Parameters.push_back(std::move(Parameter));
  return Usable;
}

void TDecoder::AddRates(const std::vector<TMessage*>& Messages) {
  AddScalar(GRIBKindPrecipitation, GRIBLevelSurface, Messages);
  // kg/(m²·s) is mm/s: keep the amount of an hour.
  auto& Parameter = FResult.Parameters.back();
  Parameter.PeriodSeconds = 3600.0;
  for (auto& Step : Parameter.X)
    for (float& Value : Step) Value *= 3600.0f;
}

void TDecoder::Build() {
  const auto Select = [&](auto Predicate) {
    std::vector<TMessage*> Result;
    for (TMessage& Message : FMessages)
      if (Predicate(Message.Id)) Result.push_back(&Message);
    return Result;
  };

  // Precipitation: accumulations when they give a period, else rates, else the unusable
  // accumulations (a parameter without values, so that the user sees it exists).
  const auto Accumulations = Select([](const TIdentity& I) { return I.Role == TRole::Accumulation; });
  const auto Rates = Select([](const TIdentity& I) { return I.Role == TRole::Rate; });
  if (!Accumulations.empty()) {
    if (!AddAccumulations(Accumulations) && !Rates.empty()) {
      FResult.Parameters.pop_back();
      AddRates(Rates);
    }
  } else if (!Rates.empty()) {
    AddRates(Rates);
  }

  for (int Rank = 0; Rank <= 2; ++Rank) {
    const auto Pressure = Select([&](const TIdentity& I) { return I.Role == TRole::Pressure && I.Rank == Rank; });
    if (Pressure.empty()) continue;
    AddScalar(GRIBKindPressure, GRIBLevelMSL, Pressure);
    break;
  }

  AddVector(GRIBKindWind, GRIBLevelHeight, 10.0, Select([](const TIdentity& I) { return I.Role == TRole::WindV; }),
            Select([](const TIdentity& I) { return I.Role == TRole::WindU; }));

  std::vector<double> Depths;
  for (const TMessage& Message : FMessages)
    if (Message.Id.Role == TRole::CurrentU) Depths.push_back(Message.Id.Depth);
  std::sort(Depths.begin(), Depths.end());
  Depths.erase(std::unique(Depths.begin(), Depths.end()), Depths.end());
  for (double Depth : Depths) {
    const size_t Before = FResult.Parameters.size();
    AddVector(GRIBKindCurrent, Depth == 0.0 ? GRIBLevelSurface : GRIBLevelDepth, Depth,
              Select([&](const TIdentity& I) { return I.Role == TRole::CurrentV && I.Depth == Depth; }),
              Select([&](const TIdentity& I) { return I.Role == TRole::CurrentU && I.Depth == Depth; }));
    if (FResult.Parameters.size() > Before) break;
  }
}

void TDecoder::NothingTaken() const {
  if (FComplete == 0 && FCut > 0 && FDamaged.empty())
    Fail(GRIBErrorCorrupt,
         {"The GRIB file \"%1\" is truncated: its last message is incomplete.",
          "Het GRIB-bestand \"%1\" is afgekapt: het laatste bericht is onvolledig.",
          "Die GRIB-Datei \"%1\" ist abgeschnitten: ihre letzte Nachricht ist unvollständig.",
          "Le fichier GRIB \"%1\" est tronqué : son dernier message est incomplet.",
          "El archivo GRIB \"%1\" está truncado: su último mensaje está incompleto.",
          "Il file GRIB \"%1\" è troncato: l'ultimo messaggio è incompleto.",
          "GRIB-filen \"%1\" er afkortet: dens sidste meddelelse er ufuldstændig.",
          "GRIB-filen \"%1\" är avkortad: dess sista meddelande är ofullständigt."},
         FFileName);
  if (!FDamaged.empty() || FCut > 0) {
    QString Reason = QString::fromStdString(LastLibraryMessage).trimmed();
    if (Reason.isEmpty()) Reason = QStringLiteral("no reason given by the decoder");
    Fail(GRIBErrorCorrupt,
         {"The GRIB file \"%1\" is damaged: none of its messages could be read (%2).",
          "Het GRIB-bestand \"%1\" is beschadigd: geen van de berichten kon worden gelezen (%2).",
          "Die GRIB-Datei \"%1\" ist beschädigt: keine ihrer Nachrichten konnte gelesen werden (%2).",
          "Le fichier GRIB \"%1\" est endommagé : aucun de ses messages n'a pu être lu (%2).",
          "El archivo GRIB \"%1\" está dañado: no se pudo leer ninguno de sus mensajes (%2).",
          "Il file GRIB \"%1\" è danneggiato: nessuno dei suoi messaggi è stato letto (%2).",
          "GRIB-filen \"%1\" er beskadiget: ingen af dens meddelelser kunne læses (%2).",
          "GRIB-filen \"%1\" är skadad: inget av dess meddelanden kunde läsas (%2)."},
         FFileName, Reason);
  }
  if (FComplete == 0)
    Fail(GRIBErrorCorrupt,
         {"\"%1\" is not a GRIB file.", "\"%1\" is geen GRIB-bestand.", "\"%1\" ist keine GRIB-Datei.",
          "\"%1\" n'est pas un fichier GRIB.", "\"%1\" no es un archivo GRIB.", "\"%1\" non è un file GRIB.",
          "\"%1\" er ikke en GRIB-fil.", "\"%1\" är inte en GRIB-fil."},
         FFileName);
  if (!FUnplaced.empty())
    Fail(GRIBErrorUnsupported,
         {"The GRIB file \"%1\" uses a grid that cannot be placed on the chart: %2.",
          "Het GRIB-bestand \"%1\" gebruikt een raster dat niet op de kaart kan worden geplaatst: %2.",
          "Die GRIB-Datei \"%1\" verwendet ein Gitter, das nicht auf der Karte platziert werden kann: %2.",
          "Le fichier GRIB \"%1\" utilise une grille qui ne peut pas être placée sur la carte : %2.",
          "El archivo GRIB \"%1\" usa una rejilla que no se puede situar en la carta: %2.",
          "Il file GRIB \"%1\" usa una griglia che non può essere collocata sulla carta: %2.",
          "GRIB-filen \"%1\" bruger et gitter, der ikke kan placeres på kortet: %2.",
          "GRIB-filen \"%1\" använder ett rutnät som inte kan placeras på sjökortet: %2."},
         FFileName, QString::fromStdString(FUnplaced));
  if (FOtherEdition != 0)
    Fail(GRIBErrorUnsupported,
         {"GRIB edition %2 files are not read here: \"%1\".",
          "GRIB-bestanden van editie %2 worden hier niet gelezen: \"%1\".",
          "GRIB-Dateien der Edition %2 werden hier nicht gelesen: \"%1\".",
          "Les fichiers GRIB de l'édition %2 ne sont pas lus ici : \"%1\".",
          "Los archivos GRIB de la edición %2 no se leen aquí: \"%1\".",
          "I file GRIB dell'edizione %2 non vengono letti qui: \"%1\".",
          "GRIB-filer af udgave %2 læses ikke her: \"%1\".", "GRIB-filer av utgåva %2 läses inte här: \"%1\"."},
         FFileName, QString::number(FOtherEdition));
  Fail(GRIBErrorUnsupported,
       {"The GRIB file \"%1\" holds no wind at 10 m, pressure, precipitation or current.",
        "Het GRIB-bestand \"%1\" bevat geen wind op 10 m, luchtdruk, neerslag of stroming.",
        "Die GRIB-Datei \"%1\" enthält weder Wind in 10 m Höhe noch Luftdruck, Niederschlag oder Strömung.",
        "Le fichier GRIB \"%1\" ne contient ni vent à 10 m, ni pression, ni précipitations, ni courant.",
        "El archivo GRIB \"%1\" no contiene viento a 10 m, presión, precipitación ni corriente.",
        "Il file GRIB \"%1\" non contiene vento a 10 m, pressione, precipitazioni né corrente.",
        "GRIB-filen \"%1\" indeholder hverken vind i 10 m, lufttryk, nedbør eller strøm.",
        "GRIB-filen \"%1\" innehåller varken vind på 10 m, lufttryck, nederbörd eller ström."},
       FFileName);
}

QString TDecoder::Warning() const {
  QStringList Parts;
  if (!FDamaged.empty()) {
    QStringList Numbers;
    for (int Number : FDamaged) Numbers << QString::number(Number);
    Parts << KvLangText({"The GRIB file \"%1\" holds damaged messages that were left out: number %2.",
                         "Het GRIB-bestand \"%1\" bevat beschadigde berichten die zijn overgeslagen: nummer %2.",
                         "Die GRIB-Datei \"%1\" enthält beschädigte Nachrichten, die ausgelassen wurden: Nummer %2.",
                         "Le fichier GRIB \"%1\" contient des messages endommagés qui ont été ignorés : numéro %2.",
                         "El archivo GRIB \"%1\" contiene mensajes dañados que se han omitido: número %2.",
                         "Il file GRIB \"%1\" contiene messaggi danneggiati che sono stati tralasciati: numero %2.",
                         "GRIB-filen \"%1\" indeholder beskadigede meddelelser, som blev udeladt: nummer %2.",
                         "GRIB-filen \"%1\" innehåller skadade meddelanden som hoppades över: nummer %2."})
                  .arg(FFileName, Numbers.join(QStringLiteral(", ")));
  }
  if (FCut > 0)
    Parts << KvLangText({"The GRIB file \"%1\" is cut off in message %2; the %3 messages before it were read.",
                         "Het GRIB-bestand \"%1\" is afgebroken in bericht %2; de %3 berichten ervoor zijn gelezen.",
                         "Die GRIB-Datei \"%1\" bricht in Nachricht %2 ab; die %3 Nachrichten davor wurden gelesen.",
                         "Le fichier GRIB \"%1\" est coupé au message %2 ; les %3 messages précédents ont été lus.",
                         "El archivo GRIB \"%1\" está cortado en el mensaje %2; se leyeron los %3 mensajes anteriores.",
                         "Il file GRIB \"%1\" è interrotto al messaggio %2; i %3 messaggi precedenti sono stati letti.",
                         "GRIB-filen \"%1\" er afbrudt i meddelelse %2; de %3 meddelelser før den blev læst.",
                         "GRIB-filen \"%1\" är avbruten i meddelande %2; de %3 meddelandena före det lästes."})
                 .arg(FFileName, QString::number(FCut), QString::number(FComplete));
  return Parts.join(QLatin1Char('\n'));
}

TGRIBDecodedFile TDecoder::Run(FILE* File) {
  QuietLibrary();
  LastLibraryMessage.clear();
  Read(File);
  Build();
  FBuffer = {};
  if (FResult.Parameters.empty()) NothingTaken();
  FResult.Grid = std::move(FPlacement.Grid);
  int64_t Reference = std::numeric_limits<int64_t>::max();
  for (const TMessage* Message : FUsed) Reference = std::min(Reference, Message->Reference);
  FResult.ReferenceTime = Shifted(Reference);
  FResult.Warning = Warning();
  return std::move(FResult);
}

[[noreturn]] void FailEmpty(const QString& FileName) {
  Fail(GRIBErrorCorrupt,
       {"The GRIB file \"%1\" is empty.", "Het GRIB-bestand \"%1\" is leeg.", "Die GRIB-Datei \"%1\" ist leer.",
        "Le fichier GRIB \"%1\" est vide.", "El archivo GRIB \"%1\" está vacío.", "Il file GRIB \"%1\" è vuoto.",
        "GRIB-filen \"%1\" er tom.", "GRIB-filen \"%1\" är tom."},
       FileName);
}

}  // namespace

TGRIBPrecipitationSteps GRIBAccumulationsToSteps(std::vector<TGRIBAccumulation> Items) {
  TGRIBPrecipitationSteps Result;
  const auto InRange = [](int64_t Seconds) { return Seconds >= -GRIBMaxSeconds && Seconds <= GRIBMaxSeconds; };
  // Times beyond the range are no forecast: dropped before any arithmetic on them.
  Items.erase(std::remove_if(Items.begin(), Items.end(), [&](const TGRIBAccumulation& Item) { return !InRange(Item.EndSeconds); }),
              Items.end());
  size_t GridSize = 0;
  for (const auto& Item : Items) {
    Result.Ends.push_back(Item.EndSeconds);
    GridSize = std::max(GridSize, Item.Amounts.size());
  }
  std::sort(Result.Ends.begin(), Result.Ends.end());
  Result.Ends.erase(std::unique(Result.Ends.begin(), Result.Ends.end()), Result.Ends.end());
  const auto Usable = [&](const TGRIBAccumulation& Item) {
    return Item.LengthSeconds > 0 && Item.LengthSeconds <= GRIBMaxSeconds && Item.Amounts.size() == GridSize &&
           GridSize > 0;
  };
  const auto StartOf = [](const TGRIBAccumulation& Item) { return Item.EndSeconds - Item.LengthSeconds; };

  // Per step: the window that ends there, and the earlier window to subtract (same start).
  struct TPlan {
    TGRIBAccumulation* Window = nullptr;
    TGRIBAccumulation* Earlier = nullptr;
    int64_t Start = 0;
  };
  const size_t Count = Result.Ends.size();
  std::vector<TPlan> Plans(Count);
  for (size_t K = 0; K < Count; ++K) {
    const int64_t End = Result.Ends[K];
    TGRIBAccumulation* Since = nullptr;   // the window since the previous end (first step: the shortest)
    TGRIBAccumulation* Longer = nullptr;  // the shortest other window ending here
    for (auto& Item : Items) {
      if (Item.EndSeconds != End || !Usable(Item)) continue;
      if (K == 0 || StartOf(Item) == Result.Ends[K - 1]) {
        if (!Since || Item.LengthSeconds < Since->LengthSeconds) Since = &Item;
      } else if (!Longer || Item.LengthSeconds < Longer->LengthSeconds) {
        Longer = &Item;
      }
    }
    TPlan& Plan = Plans[K];
    Plan.Start = End;
    if (Since) {
      Plan.Window = Since;
      Plan.Start = StartOf(*Since);
    } else if (Longer) {
      // A longer window less the latest earlier window with the same start is the amount since then.
      Plan.Window = Longer;
      Plan.Start = StartOf(*Longer);
      for (auto& Item : Items) {
        if (!Usable(Item) || Item.EndSeconds >= End || StartOf(Item) != StartOf(*Longer)) continue;
        if (!Plan.Earlier || Item.EndSeconds > Plan.Earlier->EndSeconds) Plan.Earlier = &Item;
      }
      if (Plan.Earlier) Plan.Start = Plan.Earlier->EndSeconds;
    }
  }

  for (size_t K = 0; K < Count; ++K) {
    const int64_t Length = Result.Ends[K] - Plans[K].Start;
    if (Plans[K].Window && (Result.PeriodSeconds == 0 || Length < Result.PeriodSeconds)) Result.PeriodSeconds = Length;
  }

  // Latest first, each step written over its own window's values: an earlier window subtracted
  // from a later one is still whole when the later one is worked out.
  Result.Amounts.resize(Count);
  Result.Starts.resize(Count);
  for (size_t K = Count; K-- > 0;) {
    const TPlan& Plan = Plans[K];
    Result.Starts[K] = Plan.Start;
    if (!Plan.Window) continue;
    const double Scale = static_cast<double>(Result.PeriodSeconds) / static_cast<double>(Result.Ends[K] - Plan.Start);
    // No step uses this window after it: later steps were worked out already, earlier ones end before it.
    std::vector<float> Step = std::move(Plan.Window->Amounts);
    const std::vector<float>* Earlier = Plan.Earlier ? &Plan.Earlier->Amounts : nullptr;
    for (size_t I = 0; I < GridSize; ++I) {
      double Amount = Step[I];
      // Packing rounds both totals, so their difference may dip a little below zero.
      if (Earlier)
        Amount = std::isnan(Amount) || std::isnan((*Earlier)[I]) ? std::numeric_limits<double>::quiet_NaN()
                                                                 : std::max(0.0, Amount - (*Earlier)[I]);
      Step[I] = static_cast<float>(Amount * Scale);
    }
    Result.Amounts[K] = std::move(Step);
  }
  return Result;
}

TGRIBDecodedFile GRIBDecodeFile(const QString& FileName, uint32_t Options, int32_t TimeOffset) {
  const QFileInfo Info(FileName);
  errno = 0;
  TFile File(Info.isFile() ? std::fopen(QFile::encodeName(FileName).constData(), "rb") : nullptr);
  if (!File)
    Fail(GRIBErrorRead,
         {"Could not open the GRIB file \"%1\": %2", "Kon het GRIB-bestand \"%1\" niet openen: %2",
          "Die GRIB-Datei \"%1\" konnte nicht geöffnet werden: %2", "Impossible d'ouvrir le fichier GRIB \"%1\" : %2",
          "No se pudo abrir el archivo GRIB \"%1\": %2", "Impossibile aprire il file GRIB \"%1\": %2",
          "GRIB-filen \"%1\" kunne ikke åbnes: %2", "Det gick inte att öppna GRIB-filen \"%1\": %2"},
         FileName,
         !Info.exists()   ? QStringLiteral("there is no such file")
         : !Info.isFile() ? QStringLiteral("it is not a file")
                          : QString::fromLocal8Bit(std::strerror(errno)));
  if (Info.size() == 0) FailEmpty(FileName);
  return TDecoder(FileName, Options, TimeOffset).Run(File.get());
}

TGRIBDecodedFile GRIBDecodeBytes(const QByteArray& Bytes, const QString& Name, uint32_t Options, int32_t TimeOffset) {
  if (Bytes.isEmpty()) FailEmpty(Name);
  // The reader only reads: the buffer is never written through the stream.
  TFile File(fmemopen(const_cast<char*>(Bytes.constData()), static_cast<size_t>(Bytes.size()), "rb"));
  if (!File) throw std::bad_alloc();
  return TDecoder(Name, Options, TimeOffset).Run(File.get());
}
