// The GRIB manager, its files and their parameters (KvGRIB.h).

#include "KvGRIB.h"

#include "KvGRIBDecoder.h"
#include "KvGRIBGrid.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/geo/KvAngleText.h>

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Positions reach the parameters in radians and the grid works in degrees, so every call into the
// grid multiplies by this; for example 0.5 rad becomes about 28.65°.
constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;
// Times closer than half a millisecond count as equal: callers compute times from dates and
// clocks, and must still hit a forecast step exactly.
constexpr double TimeTolerance = 0.0005 / 86400.0;
// Full alpha byte. SetColor ORs it into every colour it stores, so a colour given as 0x00336699 is
// kept as 0xFF336699.
constexpr uint32_t Opaque = 0xFF000000u;

// Declared ahead because each parameter keeps a pointer back to the file that owns it, and GetFile
// hands that pointer out.
class TGRIBFile;

// One decoded parameter of a file. GetValue finds the grid cell for a position, then brackets the
// time between forecast steps, then samples one or two steps and applies the level factor. The
// grid belongs to the file, so a parameter must not outlive its file.
class TGRIBParameter final : public IGRIBParameter {
public:
  TGRIBParameter(TGRIBFile* File, const TGRIBGrid& Grid, TGRIBDecodedParameter Data)
      : FFile(File), FGrid(Grid), FData(std::move(Data)) {}

  int32_t GetKind() const override { return FData.Kind; }
  bool GetValue(TGRIBValue& Value, double Lat, double Lon, TDateTime Time, uint32_t Flags) const override;
  // Only precipitation reports its accumulation period; every other kind reports 0, whatever
  // period was decoded.
  double GetPeriodSeconds() const override { return FData.Kind == GRIBKindPrecipitation ? FData.PeriodSeconds : 0.0; }
  bool Covers(double Lat, double Lon) const override {
    TGRIBGrid::TCell Cell;
    // Only the position is checked, not the time, so a point on the grid's edge counts as covered
    // even where the parameter has no value at a given time.
    return FGrid.Locate(Lat * DegreesPerRadian, Lon * DegreesPerRadian, Cell);
  }
  int32_t GetTimeCount() const override { return static_cast<int32_t>(FData.Times.size()); }
  TDateTime GetTime(int32_t Index) const override {
    // An index out of range yields 0.0 rather than failing.
    return Index >= 0 && Index < GetTimeCount() ? FData.Times[static_cast<size_t>(Index)] : 0.0;
  }
  void GetSeries(int32_t ValueKind, double Lat, double Lon, TDateTime Start, TDateTime End,
                 std::vector<TGRIBSeriesPoint>& Series) const override;

  IGRIBFile* GetFile() const override;
  bool IsActive() const override { return FActive; }
  void SetActive(bool Active) override { FActive = Active; }
  uint32_t GetColor() const override { return FColor; }
  void SetColor(uint32_t Color) override { FColor = Color | Opaque; }
  int32_t GetLevelType() const override { return FData.LevelType; }
  double GetLevel() const override { return FData.Level; }
  // Mean sea level and surface parameters are never scaled. Every other level has its values
  // multiplied by FLevelFactor in GetValue.
  bool HasLevelFactor() const override {
    return FData.LevelType != GRIBLevelMSL && FData.LevelType != GRIBLevelSurface;
  }
  float GetLevelFactor() const override { return FLevelFactor; }
  void SetLevelFactor(float Factor) override {
    // A NaN, infinite, negative or above-100 factor leaves the current one in place; for example
    // 150 is ignored.
    if (std::isfinite(Factor) && Factor >= 0.0f && Factor <= 100.0f) FLevelFactor = Factor;
  }

  const TGRIBGrid& Grid() const { return FGrid; }

private:
  // The steps around Time and the weight of the second; false outside the forecast times.
  bool Bracket(TDateTime Time, uint32_t Flags, size_t& K0, size_t& K1, double& Weight) const;
  bool SampleStep(size_t Step, const TGRIBGrid::TCell& Cell, TGRIBValue& Value) const;

  TGRIBFile* FFile;
  const TGRIBGrid& FGrid;
  // Bracket's binary searches rely on Times being ascending. WindowStarts, when present, holds one
  // start per time.
  const TGRIBDecodedParameter FData;
  // Display settings are set on the UI thread and read by drawing and planning threads.
  std::atomic<bool> FActive{true};
  std::atomic<uint32_t> FColor{Opaque};
  std::atomic<float> FLevelFactor{1.0f};
};

// One loaded GRIB file. It owns the grid and the parameters built on it, and it merges all
// parameter times into one sorted list without duplicates. The manager's choice between files
// reads its reference time and CellSize.
class TGRIBFile final : public IGRIBFile {
public:
  TGRIBFile(const QString& FileName, int32_t TimeOffset, TGRIBDecodedFile Decoded)
      : FFileName(FileName.toStdString()),
        FLoadWarning(Decoded.Warning.toStdString()),
        FTimeOffset(TimeOffset),
        FEdition(Decoded.Edition),
        FReferenceTime(Decoded.ReferenceTime),
        FGrid(std::move(Decoded.Grid)) {
    for (auto& Data : Decoded.Parameters) {
      FTimes.insert(FTimes.end(), Data.Times.begin(), Data.Times.end());
      FParameters.push_back(std::make_unique<TGRIBParameter>(this, FGrid, std::move(Data)));
    }
    // Parameter steps {0, 6} and {0, 3, 6} merge to {0, 3, 6}. std::unique drops only exactly
    // equal times, not those within TimeTolerance.
    std::sort(FTimes.begin(), FTimes.end());
    FTimes.erase(std::unique(FTimes.begin(), FTimes.end()), FTimes.end());
  }

  const KvString* GetFileName() const override { return &FFileName; }
  int32_t GetSource() const override { return FSource; }
  void SetSource(int32_t Source) override { FSource = Source; }
  const KvString* GetSourceValues() const override { return &FSourceValues; }
  void SetSourceValues(KvStrView Values) override { FSourceValues.Assign(Values.View()); }
  int32_t GetTimeOffset() const override { return FTimeOffset; }
  const KvString* GetLoadWarning() const override { return &FLoadWarning; }
  int32_t GetEdition() const override { return FEdition; }
  TDateTime GetReferenceTime() const override { return FReferenceTime; }
  int32_t GetTimeCount() const override { return static_cast<int32_t>(FTimes.size()); }
  TDateTime GetTime(int32_t Index) const override {
    return Index >= 0 && Index < GetTimeCount() ? FTimes[static_cast<size_t>(Index)] : 0.0;
  }
  TGRIBArea GetArea() const override {
    const double Radians = 1.0 / DegreesPerRadian;
    // The grid's extent in degrees is converted to radians for the interface. LonEast may exceed
    // π, as the grid allows.
    return {FGrid.LatSouth() * Radians, FGrid.LatNorth() * Radians, FGrid.LonWest() * Radians,
            FGrid.LonEast() * Radians, FGrid.Global()};
  }
  TGRIBGridInfo GetGrid() const override {
    // The grid signs DLat by row order, for example negative for rows running north to south,
    // while the interface reports a positive spacing.
    return {FGrid.Ni(), FGrid.Nj(), FGrid.DLon() / DegreesPerRadian, std::fabs(FGrid.DLat()) / DegreesPerRadian};
  }
  int32_t GetParameterCount() const override { return static_cast<int32_t>(FParameters.size()); }
  IGRIBParameter* GetParameter(int32_t Index) const override {
    return Index >= 0 && Index < GetParameterCount() ? FParameters[static_cast<size_t>(Index)].get() : nullptr;
  }
  IGRIBParameter* FindParameter(int32_t Kind) const override {
    // Only the first parameter of a kind is found; a later one of the same kind is never returned
    // here.
    for (const auto& Parameter : FParameters)
      if (Parameter->GetKind() == Kind) return Parameter.get();
    return nullptr;
  }

  // Grid cell size in square degrees, to prefer the finer of two files.
  double CellSize() const { return FGrid.DLon() * std::fabs(FGrid.DLat()); }

  // Takes over what the user set on Old: source, source values and per kind the display settings.
  void KeepSettingsOf(const IGRIBFile& Old) {
    FSource = Old.GetSource();
    FSourceValues.Assign(Old.GetSourceValues()->View());
    for (const auto& Parameter : FParameters) {
      // Settings are matched by kind. A parameter with no counterpart in Old keeps its defaults:
      // active, opaque, level factor 1.
      const IGRIBParameter* Before = Old.FindParameter(Parameter->GetKind());
      if (!Before) continue;
      Parameter->SetActive(Before->IsActive());
      Parameter->SetColor(Before->GetColor());
      // The setters validate again, so a factor Old holds is copied only if it lies in [0, 100].
      Parameter->SetLevelFactor(Before->GetLevelFactor());
    }
  }

private:
  KvString FFileName;
  KvString FLoadWarning;
  int32_t FSource = 0;
  KvString FSourceValues;
  int32_t FTimeOffset;
  int32_t FEdition;
  TDateTime FReferenceTime;
  const TGRIBGrid FGrid;
  std::vector<TDateTime> FTimes;
  // Each parameter sits behind its own pointer, so its address, which callers and the manager
  // hold, does not move as the vector grows.
  std::vector<std::unique_ptr<TGRIBParameter>> FParameters;
};

IGRIBFile* TGRIBParameter::GetFile() const { return FFile; }

// This works in two modes. With WindowStarts, each time is the end of a window and only the window
// holding Time is taken, never interpolated. Otherwise Time falls between two steps, within
// TimeTolerance of their ends.
bool TGRIBParameter::Bracket(TDateTime Time, uint32_t Flags, size_t& K0, size_t& K1, double& Weight) const {
  const auto& Times = FData.Times;
  // On this failure K0, K1 and Weight are left untouched.
  if (Times.empty() || !std::isfinite(Time)) return false;
  Weight = 0.0;
  if (!FData.WindowStarts.empty()) {
    // The first window that has not ended at Time; it must have begun by then.
    const auto Open = std::lower_bound(Times.begin(), Times.end(), Time - TimeTolerance);
    if (Open == Times.end()) return false;
    K0 = K1 = static_cast<size_t>(Open - Times.begin());
    return Time >= FData.WindowStarts[K0] - TimeTolerance;
  }
  // A time just outside the first or last step, by less than TimeTolerance, still counts as
  // inside.
  if (Time < Times.front() - TimeTolerance || Time > Times.back() + TimeTolerance) return false;
  const auto Above = std::upper_bound(Times.begin(), Times.end(), Time);
  // upper_bound gives the first step after Time, and K0 is the one before it. A time slightly
  // before the first step gives begin, so K0 is 0.
  K0 = Above == Times.begin() ? 0 : static_cast<size_t>(Above - Times.begin()) - 1;
  K1 = K0;
  Weight = 0.0;
  // A time on K0 within tolerance, or on the last step, uses that single step.
  if (K0 + 1 < Times.size() && std::fabs(Time - Times[K0]) > TimeTolerance) {
    // A time just below the next step snaps to that step instead of interpolating with a tiny
    // weight.
    if (std::fabs(Times[K0 + 1] - Time) <= TimeTolerance) {
      K0 = K1 = K0 + 1;
    } else {
      K1 = K0 + 1;
      // With steps 0 and 0.25 days and Time 0.0625, Weight is 0.25.
      Weight = (Time - Times[K0]) / (Times[K1] - Times[K0]);
      if (!(Flags & GRIBValueInterpolate)) {
        // Without GRIBValueInterpolate the nearest step is taken, and a time exactly halfway goes
        // to the later step.
        if (Weight >= 0.5) K0 = K1;
        K1 = K0;
        Weight = 0.0;
      }
    }
  }
  return true;
}

bool TGRIBParameter::SampleStep(size_t Step, const TGRIBGrid::TCell& Cell, TGRIBValue& Value) const {
  // A step with no stored values fails. An empty Y means a scalar, so Y reads 0 and only X can be
  // missing.
  if (FData.X[Step].empty()) return false;
  Value.X = FGrid.Sample(FData.X[Step].data(), Cell);
  Value.Y = FData.Y.empty() ? 0.0f : FGrid.Sample(FData.Y[Step].data(), Cell);
  // A NaN in either component, where the cell's points hold no value, fails the whole step.
  return !std::isnan(Value.X) && !std::isnan(Value.Y);
}

// Both bracketing steps must hold a value. If the second lacks one the call fails, rather than
// falling back to the first.
bool TGRIBParameter::GetValue(TGRIBValue& Value, double Lat, double Lon, TDateTime Time, uint32_t Flags) const {
  TGRIBGrid::TCell Cell;
  size_t K0 = 0;
  size_t K1 = 0;
  double Weight = 0.0;
  if (!FGrid.Locate(Lat * DegreesPerRadian, Lon * DegreesPerRadian, Cell) || !Bracket(Time, Flags, K0, K1, Weight))
    return false;
  TGRIBValue First;
  if (!SampleStep(K0, Cell, First)) return false;
  TGRIBValue Result = First;
  if (K1 != K0) {
    TGRIBValue Second;
    if (!SampleStep(K1, Cell, Second)) return false;
    // Components are interpolated one by one. X values 10 and 20 at weight 0.25 give 12.5. Two
    // opposite vectors can therefore interpolate to a shorter one than either.
    Result.X = static_cast<float>(First.X + (Second.X - First.X) * Weight);
    Result.Y = static_cast<float>(First.Y + (Second.Y - First.Y) * Weight);
  }
  if (HasLevelFactor()) {
    // The atomic is read once, so both components get the same factor even if the UI changes it at
    // the same moment.
    const float Factor = FLevelFactor;
    Result.X *= Factor;
    Result.Y *= Factor;
  }
  // Value is written only on success; on every failure the caller's value stays as it was.
  Value = Result;
  return true;
}

// Values come at Start, at each forecast step strictly between Start and End, and at End. A point
// is appended for each time whether or not a value was found there.
void TGRIBParameter::GetSeries(int32_t ValueKind, double Lat, double Lon, TDateTime Start, TDateTime End,
                               std::vector<TGRIBSeriesPoint>& Series) const {
  Series.clear();
  // Non-finite or reversed bounds give an empty series. With Start equal to End the series has one
  // point.
  if (!std::isfinite(Start) || !std::isfinite(End) || End < Start) return;
  std::vector<TDateTime> Times{Start};
  for (TDateTime Time : FData.Times)
    if (Time > Start && Time < End) Times.push_back(Time);
  // With steps at 0, 3, 6 and 9 and the range 2 to 7, the times are 2, 3, 6 and 7.
  if (End > Start) Times.push_back(End);
  const bool Vector = !FData.Y.empty();
  for (TDateTime Time : Times) {
    TGRIBSeriesPoint Point;
    Point.Time = Time;
    TGRIBValue Value;
    // The series always interpolates, whatever flags other callers use.
    if (GetValue(Value, Lat, Lon, Time, GRIBValueInterpolate)) {
      if (Vector) {
        // Any ValueKind other than GRIBValueDirection yields the speed.
        Point.Value = ValueKind == GRIBValueDirection ? GRIBVectorDirection(Value, FData.Kind) : GRIBVectorSpeed(Value);
        Point.Valid = true;
      } else if (FData.Kind == GRIBKindPrecipitation) {
        // An amount over the accumulation period becomes a rate, and the point is valid only when
        // that conversion succeeds.
        Point.Valid = GRIBPrecipitationRate(Value.X, FData.PeriodSeconds, Point.Value);
      } else {
        Point.Value = Value.X;
        Point.Valid = true;
      }
    }
    Series.push_back(Point);
  }
}

// Holds the loaded files in order. Their index breaks ties between equally good files, so
// inserting at a place changes which file wins.
class TGRIBManager final : public IGRIBManager {
public:
  explicit TGRIBManager(uint32_t Options) : FOptions(Options) {}

  // Returns the new index, or -1 with ErrorCode and Error set by Load.
  int32_t AddFile(KvStrView FileName, int32_t& ErrorCode, int32_t TimeOffset, IKvError*& Error) override {
    auto File = Load(KvToQString(FileName), TimeOffset, ErrorCode, Error);
    if (!File) return -1;
    FFiles.push_back(std::move(File));
    return GetCount() - 1;
  }

  IGRIBFile* LoadFile(KvStrView FileName, int32_t& ErrorCode, int32_t TimeOffset, IKvError*& Error) const override {
    // The file is not added to the list. The caller takes ownership of it, or of nullptr on
    // failure.
    return Load(KvToQString(FileName), TimeOffset, ErrorCode, Error).release();
  }

  int32_t InsertFile(IGRIBFile* File) override {
    if (!File) return -1;
    // File must be a TGRIBFile, such as one from LoadFile, since it is cast to one. The manager
    // takes ownership.
    FFiles.push_back(std::unique_ptr<TGRIBFile>(static_cast<TGRIBFile*>(File)));
    return GetCount() - 1;
  }

  int32_t InsertFileAt(IGRIBFile* File, int32_t Index) override {
    if (!File) return -1;
    // Index -5 becomes 0, and an index past the end appends the file.
    Index = std::clamp(Index, 0, GetCount());
    FFiles.insert(FFiles.begin() + Index, std::unique_ptr<TGRIBFile>(static_cast<TGRIBFile*>(File)));
    return Index;
  }

  // The same path is read again with the same time offset. On failure the old file stays in place.
  int32_t ReloadFile(int32_t Index, int32_t& ErrorCode, IKvError*& Error) override {
    const IGRIBFile* Old = GetFile(Index);
    if (!Old) {
      ErrorCode = GRIBErrorRead;
      KvSetError(Error, KvLangText({"There is no GRIB file number %1 to reload.",
                                    "Er is geen GRIB-bestand met nummer %1 om opnieuw te laden.",
                                    "Es gibt keine GRIB-Datei Nummer %1 zum erneuten Laden.",
                                    "Il n'y a pas de fichier GRIB numéro %1 à recharger.",
                                    "No hay ningún archivo GRIB número %1 para volver a cargar.",
                                    "Non esiste alcun file GRIB numero %1 da ricaricare.",
                                    "Der er ingen GRIB-fil nummer %1 at genindlæse.",
                                    "Det finns ingen GRIB-fil nummer %1 att läsa in igen."})
                            .arg(Index));
      return -1;
    }
    const std::string_view Name = Old->GetFileName()->View();
    auto File = Load(KvToQString(Name), Old->GetTimeOffset(), ErrorCode,
                     Error);
    if (!File) return -1;
    File->KeepSettingsOf(*Old);
    FFiles[static_cast<size_t>(Index)] = std::move(File);
    return Index;
  }

  int32_t GetCount() const override { return static_cast<int32_t>(FFiles.size()); }
  IGRIBFile* GetFile(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FFiles[static_cast<size_t>(Index)].get() : nullptr;
  }
  // Files are compared by address, in a linear search.
  int32_t IndexOf(const IGRIBFile* File) const override {
    for (size_t I = 0; I < FFiles.size(); ++I)
      if (FFiles[I].get() == File) return static_cast<int32_t>(I);
    return -1;
  }
  // The file is destroyed, so pointers to it or its parameters become invalid. A pointer the
  // manager does not hold is ignored.
  void RemoveFile(IGRIBFile* File) override {
    const int32_t Index = IndexOf(File);
    if (Index >= 0) FFiles.erase(FFiles.begin() + Index);
  }

  // A file counts when its first parameter of Kind is active, whatever its coverage.
  int32_t GetKindCount(int32_t Kind) const override {
    int32_t Count = 0;
    for (const auto& File : FFiles) {
      const IGRIBParameter* Parameter = File->FindParameter(Kind);
      if (Parameter && Parameter->IsActive()) ++Count;
    }
    return Count;
  }

  // A single pass keeps the best of the usable parameters, and gives the same parameter that
  // Candidates would put first.
  IGRIBParameter* GetField(int32_t Kind, double Lat, double Lon) const override {
    // Called for every sample of a drawn view: pick the best without building the ordered list.
    TGRIBParameter* Best = nullptr;
    size_t BestOrder = 0;
    for (size_t I = 0; I < FFiles.size(); ++I) {
      auto* Parameter = Usable(I, Kind, Lat, Lon);
      // With equal reference times and cell sizes 0.25 and 0.0625, the second file wins.
      if (Parameter && (!Best || Better(*FFiles[I], I, *FFiles[BestOrder], BestOrder))) {
        Best = Parameter;
        BestOrder = I;
      }
    }
    return Best;
  }

  // Parameters are tried best first. A better file that covers the position but has no value at
  // Time, for example because its steps end earlier, gives way to the next.
  bool GetValue(int32_t Kind, double Lat, double Lon, TDateTime Time, uint32_t Flags, TGRIBValue& Value) const override {
    for (const IGRIBParameter* Field : Candidates(Kind, Lat, Lon))
      if (Field->GetValue(Value, Lat, Lon, Time, Flags)) return true;
    return false;
  }

  // Only active parameters contribute, and exactly equal times are kept once.
  void GetForecastTimes(std::vector<TDateTime>& Times) const override {
    Times.clear();
    for (const auto& File : FFiles)
      for (int32_t P = 0; P < File->GetParameterCount(); ++P) {
        const IGRIBParameter* Parameter = File->GetParameter(P);
        if (!Parameter->IsActive()) continue;
        for (int32_t T = 0; T < Parameter->GetTimeCount(); ++T) Times.push_back(Parameter->GetTime(T));
      }
    std::sort(Times.begin(), Times.end());
    Times.erase(std::unique(Times.begin(), Times.end()), Times.end());
  }

private:
  std::unique_ptr<TGRIBFile> Load(const QString& Name, int32_t TimeOffset, int32_t& ErrorCode, IKvError*& Error) const {
    ErrorCode = GRIBErrorNone;
    // An absolute path lets ReloadFile find the same file later. An empty name is passed on
    // unchanged.
    const QString FileName = Name.isEmpty() ? Name : QFileInfo(Name).absoluteFilePath();
    // The time offset is checked before anything is decoded.
    if (TimeOffset < -GRIBMaxTimeOffset || TimeOffset > GRIBMaxTimeOffset) {
      ErrorCode = GRIBErrorTimeOffset;
      KvSetError(Error, KvLangText({"The time offset %1 s of the GRIB file \"%2\" is not in [-%3, %3].",
                                    "De tijdverschuiving %1 s van het GRIB-bestand \"%2\" ligt niet in [-%3, %3].",
                                    "Der Zeitversatz %1 s der GRIB-Datei \"%2\" liegt nicht in [-%3, %3].",
                                    "Le décalage horaire de %1 s du fichier GRIB \"%2\" n'est pas dans [-%3, %3].",
                                    "El desfase horario de %1 s del archivo GRIB \"%2\" no está en [-%3, %3].",
                                    "Lo scostamento orario di %1 s del file GRIB \"%2\" non è in [-%3, %3].",
                                    "Tidsforskydningen %1 s for GRIB-filen \"%2\" ligger ikke i [-%3, %3].",
                                    "Tidsförskjutningen %1 s för GRIB-filen \"%2\" ligger inte i [-%3, %3]."})
                            .arg(QString::number(TimeOffset), FileName, QString::number(GRIBMaxTimeOffset)));
      return nullptr;
    }
    try {
      // Only decoder errors and lack of memory are caught here; any other exception propagates to
      // the caller.
      return std::make_unique<TGRIBFile>(FileName, TimeOffset, GRIBDecodeFile(FileName, FOptions, TimeOffset));
    } catch (const EGRIBDecodeError& Failure) {
      ErrorCode = Failure.Code();
      KvSetError(Error, Failure.Message());
    } catch (const std::bad_alloc&) {
      ErrorCode = GRIBErrorTooLarge;
      KvSetError(Error, KvLangText({"There is not enough memory to load the GRIB file \"%1\".",
                                    "Er is onvoldoende geheugen om het GRIB-bestand \"%1\" te laden.",
                                    "Es ist nicht genug Speicher vorhanden, um die GRIB-Datei \"%1\" zu laden.",
                                    "Mémoire insuffisante pour charger le fichier GRIB \"%1\".",
                                    "No hay memoria suficiente para cargar el archivo GRIB \"%1\".",
                                    "Memoria insufficiente per caricare il file GRIB \"%1\".",
                                    "Der er ikke nok hukommelse til at indlæse GRIB-filen \"%1\".",
                                    "Det finns inte tillräckligt med minne för att läsa in GRIB-filen \"%1\"."})
                            .arg(FileName));
    }
    return nullptr;
  }

  // File I's active parameter of Kind when it covers the position.
  TGRIBParameter* Usable(size_t I, int32_t Kind, double Lat, double Lon) const {
    auto* Parameter = static_cast<TGRIBParameter*>(FFiles[I]->FindParameter(Kind));
    return Parameter && Parameter->IsActive() && Parameter->Covers(Lat, Lon) ? Parameter : nullptr;
  }

  // GetField's order: the latest reference time, then the finest grid, then the file added last.
  static bool Better(const TGRIBFile& A, size_t OrderA, const TGRIBFile& B, size_t OrderB) {
    // A later reference time wins even over a finer grid.
    if (A.GetReferenceTime() != B.GetReferenceTime()) return A.GetReferenceTime() > B.GetReferenceTime();
    if (A.CellSize() != B.CellSize()) return A.CellSize() < B.CellSize();
    // On a full tie the file at the higher index wins.
    return OrderA > OrderB;
  }

  // Active parameters of Kind covering the position, best first.
  std::vector<IGRIBParameter*> Candidates(int32_t Kind, double Lat, double Lon) const {
    std::vector<size_t> Found;
    for (size_t I = 0; I < FFiles.size(); ++I)
      if (Usable(I, Kind, Lat, Lon)) Found.push_back(I);
    std::sort(Found.begin(), Found.end(), [this](size_t A, size_t B) { return Better(*FFiles[A], A, *FFiles[B], B); });
    std::vector<IGRIBParameter*> Result;
    for (size_t I : Found) Result.push_back(FFiles[I]->FindParameter(Kind));
    return Result;
  }

  uint32_t FOptions;
  std::vector<std::unique_ptr<TGRIBFile>> FFiles;
};

}  // namespace

// The caller owns the returned manager.
IGRIBManager* GRIBManagerCreate(uint32_t Options) { return new TGRIBManager(Options); }

bool GRIBPrecipitationRate(double Amount, double PeriodSeconds, double& MmPerHour) {
  if (!std::isfinite(Amount) || !std::isfinite(PeriodSeconds) || PeriodSeconds <= 0.0) return false;
  // 6 mm over 21,600 s gives 1 mm/h. A zero or negative period fails, and MmPerHour is left
  // untouched.
  MmPerHour = Amount / (PeriodSeconds / 3600.0);
  return true;
}

double GRIBVectorSpeed(const TGRIBValue& Value) { return std::hypot(static_cast<double>(Value.X), Value.Y); }

double GRIBVectorDirection(const TGRIBValue& Value, int32_t Kind) {
  // This is the angle of the vector from the X axis, in radians.
  double Direction = std::atan2(static_cast<double>(Value.Y), static_cast<double>(Value.X));
  // For wind the direction is turned half a turn, so it points opposite to the components.
  if (Kind == GRIBKindWind) Direction += std::numbers::pi;
  return ReduceAngle0D(Direction);
}
