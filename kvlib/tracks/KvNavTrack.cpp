#include "KvNavTrack.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvGeodesic.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr char Magic[8] = {'H', 'V', 'T', 'R', 'A', 'C', 'K', 0x1A};
constexpr int64_t FixedHeaderSize = 28;
constexpr int64_t PointSize = 16;
// Far above any real name; a larger length marks a damaged header.
constexpr uint32_t MaxNameLength = 64 * 1024;
// Two billion points are more than an int32 count holds; a larger file is refused as damaged.
constexpr int64_t MaxFileSize = FixedHeaderSize + MaxNameLength + PointSize * int64_t(INT32_MAX);
constexpr uint32_t FlagHasTimes = 1;
constexpr double SecondsPerDay = 86400.0;
// Fixes closer in time than this give no speed: no receiver reports that often, and a damaged time
// would divide a distance by almost nothing.
constexpr double MinSpeedSeconds = 0.001;
constexpr double HalfPi = std::numbers::pi / 2;

void PutU32(QByteArray& B, uint32_t V) {
  for (int I = 0; I < 4; ++I) B.append(static_cast<char>((V >> (8 * I)) & 0xFF));
}

uint32_t GetU32(const char* P) {
  uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = V << 8 | static_cast<uint8_t>(P[I]);
  return V;
}

void PutPoint(QByteArray& B, const TNavTrackPoint& P) {
  uint64_t Bits = 0;
  std::memcpy(&Bits, &P.Time, 8);
  PutU32(B, static_cast<uint32_t>(Bits));
  PutU32(B, static_cast<uint32_t>(Bits >> 32));
  PutU32(B, static_cast<uint32_t>(P.Latitude));
  PutU32(B, static_cast<uint32_t>(P.Longitude));
}

TNavTrackPoint GetPointAt(const char* P) {
  TNavTrackPoint Point;
  const uint64_t Bits = uint64_t(GetU32(P)) | uint64_t(GetU32(P + 4)) << 32;
  std::memcpy(&Point.Time, &Bits, 8);
  Point.Latitude = static_cast<int32_t>(GetU32(P + 8));
  Point.Longitude = static_cast<int32_t>(GetU32(P + 12));
  return Point;
}

TGeoPoint ToGeo(const TNavTrackPoint& P) { return {P.Latitude / NavTrackAngleScale, P.Longitude / NavTrackAngleScale}; }

QByteArray HeaderBytes(const std::string& Name, bool HasTimes, uint32_t Color) {
  QByteArray B(Magic, 8);
  PutU32(B, NavTrackFileVersion);
  PutU32(B, static_cast<uint32_t>(FixedHeaderSize + static_cast<int64_t>(Name.size())));
  PutU32(B, HasTimes ? FlagHasTimes : 0);
  PutU32(B, Color);
  PutU32(B, static_cast<uint32_t>(Name.size()));
  B.append(Name.data(), static_cast<qsizetype>(Name.size()));
  return B;
}

QString NotTrackText(const QString& FileName) {
  return KvFileMessage(
      {"The file is not a Harvex track file.", "Het bestand is geen track-bestand van Harvex.",
       "Die Datei ist keine Track-Datei von Harvex.", "Le fichier n'est pas une trace de Harvex.",
       "El archivo no es un archivo de track de Harvex.", "Il file non è un file di traccia di Harvex.",
       "Filen er ikke en sporfil fra Harvex.", "Filen är inte en spårfil från Harvex."},
      FileName);
}

QString NewerText(const QString& FileName) {
  return KvFileMessage(
      {"The track file was written by a newer version of Harvex; it is left as it is.",
       "Het track-bestand is geschreven door een nieuwere versie van Harvex; het blijft ongewijzigd.",
       "Die Track-Datei wurde von einer neueren Version von Harvex geschrieben; sie bleibt unverändert.",
       "Le fichier de trace a été écrit par une version plus récente de Harvex ; il reste inchangé.",
       "El archivo de track fue escrito por una versión más reciente de Harvex; no se modifica.",
       "Il file di traccia è stato scritto da una versione più recente di Harvex; non viene modificato.",
       "Sporfilen er skrevet af en nyere version af Harvex; den forbliver uændret.",
       "Spårfilen skrevs av en nyare version av Harvex; den lämnas oförändrad."},
      FileName);
}

QString DamagedText(const QString& Reason, const QString& FileName) {
  return KvFileMessage(
      {"The track file is damaged (%1); it is left as it is.",
       "Het track-bestand is beschadigd (%1); het blijft ongewijzigd.",
       "Die Track-Datei ist beschädigt (%1); sie bleibt unverändert.",
       "Le fichier de trace est endommagé (%1) ; il reste inchangé.",
       "El archivo de track está dañado (%1); no se modifica.",
       "Il file di traccia è danneggiato (%1); non viene modificato.",
       "Sporfilen er beskadiget (%1); den forbliver uændret.", "Spårfilen är skadad (%1); den lämnas oförändrad."},
      FileName, Reason);
}

QString ReadFailText(const QString& Reason, const QString& FileName) {
  return KvFileMessage(
      {"Could not read the track file: %1", "Kon het track-bestand niet lezen: %1",
       "Die Track-Datei konnte nicht gelesen werden: %1", "Impossible de lire le fichier de trace : %1",
       "No se pudo leer el archivo de track: %1", "Impossibile leggere il file di traccia: %1",
       "Sporfilen kunne ikke læses: %1", "Det gick inte att läsa spårfilen: %1"},
      FileName, Reason);
}

QString WriteFailText(const QString& Reason, const QString& FileName) {
  return KvFileMessage(
      {"Could not write the track file: %1", "Kon het track-bestand niet schrijven: %1",
       "Die Track-Datei konnte nicht geschrieben werden: %1", "Impossible d'écrire le fichier de trace : %1",
       "No se pudo escribir el archivo de track: %1", "Impossibile scrivere il file di traccia: %1",
       "Sporfilen kunne ikke skrives: %1", "Det gick inte att skriva spårfilen: %1"},
      FileName, Reason);
}

// What a track file holds, read and checked as untrusted input.
struct TTrackFile {
  std::string Name;
  bool HasTimes = true;
  uint32_t Color = NavTrackDefaultColor;
  std::vector<TNavTrackPoint> Points;
};

enum class TReadResult { Ok, Missing, NotTrack, Newer, Damaged, Failed };

// Judges the header only, before anything else of the file is read.
TReadResult JudgeHeader(const QByteArray& Head, int64_t FileSize, uint32_t* HeaderSize, QString& Reason) {
  if (Head.size() < FixedHeaderSize || std::memcmp(Head.constData(), Magic, 8) != 0) return TReadResult::NotTrack;
  const uint32_t Version = GetU32(Head.constData() + 8);
  if (Version > NavTrackFileVersion) return TReadResult::Newer;
  if (Version == 0) {
    Reason = QStringLiteral("version 0");
    return TReadResult::Damaged;
  }
  const uint32_t Size = GetU32(Head.constData() + 12);
  const uint32_t NameLength = GetU32(Head.constData() + 24);
  if (NameLength > MaxNameLength || Size != FixedHeaderSize + NameLength || Size > FileSize) {
    Reason = QStringLiteral("header size %1 in a file of %2 bytes").arg(Size).arg(FileSize);
    return TReadResult::Damaged;
  }
  if (HeaderSize) *HeaderSize = Size;
  return TReadResult::Ok;
}

bool PointValid(const TNavTrackPoint& P) {
  return InCalendar(P.Time) && std::abs(P.Latitude / NavTrackAngleScale) <= HalfPi &&
         std::abs(P.Longitude / NavTrackAngleScale) <= 2 * std::numbers::pi;
}

TReadResult ReadTrackFile(const QString& FileName, TTrackFile& Track, QString& Reason) {
  QFile F(FileName);
  if (!F.exists()) return TReadResult::Missing;
  if (!F.open(QIODevice::ReadOnly)) {
    Reason = F.errorString();
    return TReadResult::Failed;
  }
  const int64_t Size = F.size();
  // The header is judged before anything else is read: a large file of another program is
  // refused without reading it.
  const QByteArray Fixed = F.read(FixedHeaderSize);
  if (Fixed.size() < FixedHeaderSize && F.error() != QFileDevice::NoError) {
    Reason = F.errorString();
    return TReadResult::Failed;
  }
  uint32_t HeaderSize = 0;
  const TReadResult Judged = JudgeHeader(Fixed, Size, &HeaderSize, Reason);
  if (Judged != TReadResult::Ok) return Judged;
  if (Size > MaxFileSize) {
    Reason = QStringLiteral("%1 bytes").arg(Size);
    return TReadResult::Damaged;
  }
  const QByteArray Name = F.read(HeaderSize - FixedHeaderSize);
  if (Name.size() != HeaderSize - FixedHeaderSize) {
    Reason = F.errorString();
    return TReadResult::Failed;
  }
  Track.HasTimes = (GetU32(Fixed.constData() + 16) & FlagHasTimes) != 0;
  Track.Color = GetU32(Fixed.constData() + 20);
  Track.Name.assign(Name.constData(), static_cast<size_t>(Name.size()));
  // The size allows no more points than this; a torn last point, left by a write cut short while
  // recording, is dropped.
  const int64_t Count = (Size - HeaderSize) / PointSize;
  Track.Points.clear();
  try {
    // Asked first without an exception: a sanitizer build ends the process on a failed throwing
    // allocation instead of throwing, and the user must learn why the file does not open there too.
    void* Probe = ::operator new(static_cast<size_t>(Count) * sizeof(TNavTrackPoint), std::nothrow);
    if (!Probe) throw std::bad_alloc();
    ::operator delete(Probe);
    Track.Points.reserve(static_cast<size_t>(Count));
  } catch (const std::bad_alloc&) {
    // A file of a size no recording reaches, most likely damaged: the user learns why it does not
    // open instead of the program ending.
    Reason = KvLangText({"not enough memory for %1 points", "onvoldoende geheugen voor %1 punten",
                         "nicht genug Speicher für %1 Punkte", "mémoire insuffisante pour %1 points",
                         "memoria insuficiente para %1 puntos", "memoria insufficiente per %1 punti",
                         "ikke nok hukommelse til %1 punkter", "inte tillräckligt med minne för %1 punkter"})
                 .arg(Count);
    return TReadResult::Failed;
  }
  // Read in blocks: the points are held once, not a second time as the file's bytes.
  constexpr int64_t BlockPoints = 16384;
  std::vector<char> Block(static_cast<size_t>(std::min(BlockPoints, Count) * PointSize));
  for (int64_t First = 0; First < Count; First += BlockPoints) {
    const int64_t N = std::min(BlockPoints, Count - First);
    if (F.read(Block.data(), N * PointSize) != N * PointSize) {
      Reason = F.error() != QFileDevice::NoError ? F.errorString() : QStringLiteral("the file became shorter");
      return TReadResult::Failed;
    }
    for (int64_t J = 0; J < N; ++J) {
      const int64_t I = First + J;
      const TNavTrackPoint Point = GetPointAt(Block.data() + J * PointSize);
      if (!PointValid(Point)) {
        Reason = QStringLiteral("point %1 out of range").arg(I + 1);
        return TReadResult::Damaged;
      }
      if (Track.HasTimes && !Track.Points.empty() && Point.Time < Track.Points.back().Time) {
        Reason = QStringLiteral("point %1 earlier than the one before").arg(I + 1);
        return TReadResult::Damaged;
      }
      Track.Points.push_back(Point);
    }
  }
  return TReadResult::Ok;
}

QString ReadErrorText(TReadResult R, const QString& Reason, const QString& FileName) {
  switch (R) {
    case TReadResult::Missing:
      return ReadFailText(KvFileMissingText(), FileName);
    case TReadResult::NotTrack:
      return NotTrackText(FileName);
    case TReadResult::Newer:
      return NewerText(FileName);
    case TReadResult::Damaged:
      return DamagedText(Reason, FileName);
    case TReadResult::Failed:
    case TReadResult::Ok:
      break;
  }
  return ReadFailText(Reason, FileName);
}

// Whether a save may replace FileName: absent, or a sound track file of this or an older
// version. What the loader refused and promised to leave as it is (another program's file, a newer
// version's, a damaged one the user may still rescue) is refused with the loader's words.
// ReadTrackFile for the loaders: false with Error set to the reader's message.
bool ReadTrackFile(const QString& FileName, TTrackFile& Track, IKvError*& Error) {
  QString Reason;
  const TReadResult R = ReadTrackFile(FileName, Track, Reason);
  if (R == TReadResult::Ok) return true;
  KvSetError(Error, ReadErrorText(R, Reason, FileName));
  return false;
}

bool MayReplace(const QString& FileName, QString& Why) {
  TTrackFile Existing;
  QString Reason;
  const TReadResult R = ReadTrackFile(FileName, Existing, Reason);
  if (R == TReadResult::Ok || R == TReadResult::Missing) return true;
  Why = ReadErrorText(R, Reason, FileName);
  return false;
}

double LegLength(const TNavTrackPoint& A, const TNavTrackPoint& B) {
  const double D = DistAlongGreatCircle(ToGeo(A), ToGeo(B));
  return std::isfinite(D) ? D : 0.0;
}

struct TStats {
  double Length = 0;
  double MaxSpeed = 0;

  void AddLeg(const TNavTrackPoint& A, const TNavTrackPoint& B, bool HasTimes) {
    const double D = LegLength(A, B);
    Length += D;
    const double Dt = (B.Time - A.Time) * SecondsPerDay;
    if (HasTimes && Dt >= MinSpeedSeconds) MaxSpeed = std::max(MaxSpeed, D / Dt);
  }
};

TStats ComputeStats(const std::vector<TNavTrackPoint>& Points, bool HasTimes) {
  TStats S;
  for (size_t I = 1; I < Points.size(); ++I) S.AddLeg(Points[I - 1], Points[I], HasTimes);
  return S;
}

class TNavTrack final : public INavTrack {
 public:
  explicit TNavTrack(int32_t Kind) : FKind(Kind) {
    if (Kind == NavTrackKindRecording) SetRecordIntervals(NavTrackRecordTimeInterval, NavTrackRecordDistanceInterval);
  }

  bool Load(const QString& FileName, IKvError*& Error) {
    TTrackFile File;
    if (!ReadTrackFile(FileName, File, Error)) return false;
    FName.Assign(File.Name);
    FHasTimes = File.HasTimes;
    FColor = File.Color;
    FPoints = std::move(File.Points);
    FStats.reset();
    FFileName.Assign(FileName.toStdString());
    return true;
  }

  const KvString* GetFileName() const override { return &FFileName; }
  const KvString* GetName() const override { return &FName; }
  void SetName(KvStrView Name) override { FName.Assign(Name.View()); }
  void SetFolder(KvStrView Folder) override { FFolder = KvToQString(Folder); }

  void SaveToFile(KvStrView FileNameView, IKvError*& Error) override {
    const QString FileName = KvToQString(FileNameView);
    QString Why;
    if (!MayReplace(FileName, Why)) {
      KvSetError(Error, Why);
      return;
    }
    // A recording track saved under another name leaves a copy there and goes on recording into
    // its own file; any other track takes the new file as its own.
    const QString Own = KvToQString(FFileName);
    const bool Copy = FKind == NavTrackKindRecording && !Own.isEmpty() &&
                      QFileInfo(Own).absoluteFilePath() != QFileInfo(FileName).absoluteFilePath();
    if (!Copy) FAppend.reset();
    QByteArray Bytes = HeaderBytes(std::string(FName.View()), FHasTimes, FColor);
    Bytes.reserve(Bytes.size() + static_cast<qsizetype>(FPoints.size()) * PointSize);
    for (const TNavTrackPoint& P : FPoints) PutPoint(Bytes, P);
    Why = KvSaveFileWhole(FileName, Bytes);
    if (!Why.isEmpty()) {
      KvSetError(Error, WriteFailText(Why, FileName));
      if (!Copy) ReopenAppend(Error);
      return;
    }
    if (Copy) return;
    FFileName.Assign(FileName.toStdString());
    FHeaderSize = FixedHeaderSize + FName.Length();
    ReopenAppend(Error);
  }

  void DeleteFile(IKvError*& Error) override {
    if (FFileName.Length() == 0) return;
    FAppend.reset();
    const QString Name = KvToQString(FFileName);
    QFile F(Name);
    if (F.exists() && !F.remove()) {
      KvSetError(Error, WriteFailText(F.errorString(), Name));
      ReopenAppend(Error);
      return;
    }
    FFileName.Assign("");
  }

  uint32_t GetColor() const override { return FColor; }
  void SetColor(uint32_t Color) override { FColor = Color; }
  bool HasTimes() const override { return FHasTimes; }
  void SetHasTimes(bool HasTimes) override {
    if (FPoints.empty()) FHasTimes = HasTimes;
  }
  bool HasPoints() const override { return !FPoints.empty(); }
  int32_t GetPointCount() const override { return static_cast<int32_t>(FPoints.size()); }
  bool GetPoint(int32_t Index, TNavTrackPoint& Point) const override {
    if (Index < 0 || Index >= GetPointCount()) return false;
    Point = FPoints[static_cast<size_t>(Index)];
    return true;
  }
  TDateTime GetStartTime() const override { return FPoints.empty() ? 0 : FPoints.front().Time; }
  TDateTime GetEndTime() const override { return FPoints.empty() ? 0 : FPoints.back().Time; }

  // The leg that holds Time and the point reached along its geodesic by the time's fraction of
  // the leg; nullopt outside [start, end], without times or with fewer than two points.
  struct TLegAt {
    TGeoPoint From;
    TGeoInverse Inverse;
    std::optional<TGeoDirect> Direct;  // nullopt on a leg of length 0
    double Seconds = 0;
  };
  std::optional<TLegAt> LegAt(TDateTime Time) const {
    if (!FHasTimes || FPoints.size() < 2 || !(Time >= GetStartTime() && Time <= GetEndTime())) return std::nullopt;
    int32_t I = std::min(FindPointAtTime(Time), GetPointCount() - 2);
    // At the very end, points sharing the last time have no duration: use the leg before them.
    while (I > 0 && FPoints[static_cast<size_t>(I) + 1].Time <= FPoints[static_cast<size_t>(I)].Time) --I;
    const TNavTrackPoint& A = FPoints[static_cast<size_t>(I)];
    const TNavTrackPoint& B = FPoints[static_cast<size_t>(I) + 1];
    const double Dt = (B.Time - A.Time) * SecondsPerDay;
    if (!(Dt > 0)) return std::nullopt;
    const auto Inverse = GeodesicInverse(ToGeo(A), ToGeo(B));
    if (!Inverse) return std::nullopt;
    const double Fraction = std::clamp((Time - A.Time) * SecondsPerDay / Dt, 0.0, 1.0);
    TLegAt Leg{ToGeo(A), *Inverse, std::nullopt, Dt};
    if (Inverse->Distance > 0) Leg.Direct = GeodesicDirect(ToGeo(A), Inverse->Course1, Inverse->Distance * Fraction);
    return Leg;
  }

  int32_t FindPointAtTime(TDateTime Time) const override {
    const auto It = std::upper_bound(FPoints.begin(), FPoints.end(), Time,
                                     [](TDateTime T, const TNavTrackPoint& P) { return T < P.Time; });
    return static_cast<int32_t>(It - FPoints.begin()) - 1;
  }

  bool GetSpeedCourseAt(TDateTime Time, double& SOG, double& COG) const override {
    const auto Leg = LegAt(Time);
    if (!Leg || Leg->Seconds < MinSpeedSeconds) return false;
    SOG = Leg->Inverse.Distance / Leg->Seconds;
    COG = ReduceAngle0D(Leg->Direct ? Leg->Direct->Course2 : Leg->Inverse.Course1);
    return true;
  }

  bool GetPositionAt(TDateTime Time, TGeoPoint& Position) const override {
    const auto Leg = LegAt(Time);
    if (!Leg) return false;
    Position = Leg->Direct ? Leg->Direct->Position : Leg->From;
    return true;
  }

  void AddPoint(TDateTime Time, const TGeoPoint& Position, IKvError*& Error) override {
    if (!InCalendar(Time)) {
      KvSetError(
          Error,
          KvLangText(
              {"Track point time out of range: %1 (days)", "Tijd van het trackpunt buiten bereik: %1 (dagen)",
               "Zeit des Trackpunkts außerhalb des Bereichs: %1 (Tage)",
               "Heure du point de trace hors limites : %1 (jours)", "Hora del punto de track fuera de rango: %1 (días)",
               "Ora del punto della traccia fuori intervallo: %1 (giorni)",
               "Sporpunktets tid uden for området: %1 (dage)", "Spårpunktens tid utanför intervallet: %1 (dagar)"})
              .arg(Time));
      return;
    }
    if (!std::isfinite(Position.Latitude) || !std::isfinite(Position.Longitude) ||
        std::abs(Position.Latitude) > HalfPi) {
      KvSetError(Error, KvLangText({"Track point out of range: latitude %1, longitude %2 (radians)",
                                    "Trackpunt buiten bereik: breedte %1, lengte %2 (radialen)",
                                    "Trackpunkt außerhalb des Bereichs: Breite %1, Länge %2 (Radiant)",
                                    "Point de trace hors limites : latitude %1, longitude %2 (radians)",
                                    "Punto de track fuera de rango: latitud %1, longitud %2 (radianes)",
                                    "Punto della traccia fuori intervallo: latitudine %1, longitudine %2 (radianti)",
                                    "Sporpunkt uden for området: bredde %1, længde %2 (radianer)",
                                    "Spårpunkt utanför intervallet: latitud %1, longitud %2 (radianer)"})
                            .arg(Position.Latitude)
                            .arg(Position.Longitude));
      return;
    }
    if (FHasTimes && !FPoints.empty() && Time < FPoints.back().Time) {
      KvSetError(Error, KvLangText({"Track point time %1 lies before the last point's time %2",
                                    "Tijd %1 van het trackpunt ligt voor die van het laatste punt (%2)",
                                    "Zeit %1 des Trackpunkts liegt vor der des letzten Punkts (%2)",
                                    "L'heure %1 du point de trace est antérieure à celle du dernier point (%2)",
                                    "La hora %1 del punto de track es anterior a la del último punto (%2)",
                                    "L'ora %1 del punto della traccia precede quella dell'ultimo punto (%2)",
                                    "Sporpunktets tid %1 ligger før det sidste punkts tid (%2)",
                                    "Spårpunktens tid %1 ligger före den sista punktens tid (%2)"})
                            .arg(Time, 0, 'f', 8)
                            .arg(FPoints.back().Time, 0, 'f', 8));
      return;
    }
    // Longitudes are kept in (-π, π] so that the int32 never overflows.
    double Lon = std::remainder(Position.Longitude, 2 * std::numbers::pi);
    if (Lon <= -std::numbers::pi) Lon += 2 * std::numbers::pi;
    TNavTrackPoint P;
    P.Time = FHasTimes ? Time : 0;
    // A pole rounds up past π/2 in the int32: kept at the last unit inside it, which the loader
    // takes back.
    const auto Pole = static_cast<long>(HalfPi * NavTrackAngleScale);
    P.Latitude = static_cast<int32_t>(std::clamp(std::lround(Position.Latitude * NavTrackAngleScale), -Pole, Pole));
    P.Longitude = static_cast<int32_t>(std::lround(Lon * NavTrackAngleScale));
    if (FKind == NavTrackKindRecording && !WriteRecorded(P, Error)) return;
    if (FStats && !FPoints.empty()) FStats->AddLeg(FPoints.back(), P, FHasTimes);
    FPoints.push_back(P);
  }

  bool RecordFix(TDateTime Time, const TGeoPoint& Position, IKvError*& Error) override {
    if (!FPoints.empty()) {
      const TNavTrackPoint& Last = FPoints.back();
      // Half a millisecond of slack: whole seconds do not survive the days of a TDateTime exactly.
      const bool TimeDue = FTimeInterval > 0 && (Time - Last.Time) * SecondsPerDay >= FTimeInterval - 0.0005;
      const double D = DistAlongGreatCircle(ToGeo(Last), Position);
      const bool DistanceDue = FDistanceInterval > 0 && std::isfinite(D) && D >= FDistanceInterval;
      const bool EveryFix = FTimeInterval <= 0 && FDistanceInterval <= 0;
      if (!EveryFix && !TimeDue && !DistanceDue) return false;
    }
    const int32_t Before = GetPointCount();
    AddPoint(Time, Position, Error);
    return GetPointCount() > Before;
  }

  void SetRecordIntervals(double TimeInterval, double DistanceInterval) override {
    FTimeInterval = std::isfinite(TimeInterval) ? std::max(0.0, TimeInterval) : 0.0;
    FDistanceInterval = std::isfinite(DistanceInterval) ? std::max(0.0, DistanceInterval) : 0.0;
  }

  double GetLength() const override { return Stats().Length; }
  double GetMaxSpeed() const override { return Stats().MaxSpeed; }
  int64_t GetDuration() const override { return FHasTimes ? NavSecondsBetween(GetStartTime(), GetEndTime()) : 0; }
  double GetAverageSpeed() const override {
    const int64_t Seconds = GetDuration();
    const double Length = GetLength();
    return Seconds > 0 && Length > 0 ? Length / static_cast<double>(Seconds) : 0;
  }
  bool IsEqual(const INavTrack* Other) const override {
    if (!Other || Other->GetName()->View() != FName.View() || Other->HasTimes() != FHasTimes ||
        Other->GetPointCount() != GetPointCount())
      return false;
    TNavTrackPoint P;
    for (int32_t I = 0; I < GetPointCount(); ++I)
      if (!Other->GetPoint(I, P) || !(P == FPoints[static_cast<size_t>(I)])) return false;
    return true;
  }

 private:
  const TStats& Stats() const {
    if (!FStats) FStats = ComputeStats(FPoints, FHasTimes);
    return *FStats;
  }

  // A recording track makes its file at the first point, named after the point's UTC time.
  bool WriteRecorded(const TNavTrackPoint& P, IKvError*& Error) {
    if (FFileName.Length() == 0) {
      if (FFolder.isEmpty()) return true;  // nowhere to record: kept in memory only
      const QDateTime T =
          QDateTime::fromMSecsSinceEpoch(std::llround((P.Time - 25569.0) * SecondsPerDay * 1000.0), Qt::UTC);
      const QString Base = QDir(FFolder).filePath(T.isValid() && FHasTimes ? T.toString("yyyy-MM-dd hh.mm.ss")
                                                                           : QStringLiteral("Track"));
      QString Name = Base + ".trk";
      for (int N = 2; QFileInfo::exists(Name); ++N) Name = QStringLiteral("%1 (%2).trk").arg(Base).arg(N);
      const QByteArray Header = HeaderBytes(std::string(FName.View()), FHasTimes, FColor);
      if (const QString Why = KvSaveFileWhole(Name, Header); !Why.isEmpty()) {
        KvSetError(Error, WriteFailText(Why, Name));
        return false;
      }
      FFileName.Assign(Name.toStdString());
      FHeaderSize = Header.size();
      if (!ReopenAppend(Error)) return false;
    }
    if (!FAppend && !ReopenAppend(Error)) return false;
    // A torn record at the end (a write cut short before) is cut off first, so that every record
    // after it stays on its 16-byte boundary; when that fails nothing is appended.
    if (!CutTornRecord()) {
      KvSetError(Error, WriteFailText(FAppend->errorString(), FAppend->fileName()));
      return false;
    }
    QByteArray Bytes;
    PutPoint(Bytes, P);
    // One write of the whole record straight to the file (FAppend is unbuffered): a crash leaves
    // at most a torn last record.
    const qint64 Written = FAppend->write(Bytes);
    if (Written != Bytes.size()) {
      const QString Name = FAppend->fileName();
      const QString Reason =
          FAppend->error() != QFileDevice::NoError
              ? FAppend->errorString()
              : QStringLiteral("%1 of %2 bytes written").arg(std::max<qint64>(0, Written)).arg(Bytes.size());
      KvSetError(Error, WriteFailText(Reason, Name));
      // The torn record is cut off at once, so that the file on disk holds only whole points;
      // should that fail too, the next point cuts it before it writes.
      CutTornRecord();
      return false;
    }
    return true;
  }

  // Truncates the file to its last whole record and checks that it holds exactly that.
  bool CutTornRecord() {
    const int64_t Size = FAppend->size();
    const int64_t Whole = Size - std::max<int64_t>(0, Size - FHeaderSize) % PointSize;
    return Whole == Size || (FAppend->resize(Whole) && FAppend->size() == Whole);
  }

  bool ReopenAppend(IKvError*& Error) {
    FAppend.reset();
    if (FKind != NavTrackKindRecording || FFileName.Length() == 0) return true;
    const QString Name = KvToQString(FFileName);
    auto F = std::make_unique<QFile>(Name);
    // Unbuffered: a write cut short must not leave bytes in a buffer that a later flush would
    // put ahead of the next record.
    if (!F->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      KvSetError(Error, WriteFailText(F->errorString(), Name));
      return false;
    }
    FAppend = std::move(F);
    return true;
  }

  int32_t FKind;
  KvString FFileName;
  KvString FName;
  QString FFolder;
  uint32_t FColor = NavTrackDefaultColor;
  bool FHasTimes = true;
  std::vector<TNavTrackPoint> FPoints;
  // Computed when first asked for: a replay or a chart view of a long track never needs them,
  // and they cost a geodesic per point.
  mutable std::optional<TStats> FStats;
  double FTimeInterval = 0;
  double FDistanceInterval = 0;
  std::unique_ptr<QFile> FAppend;         // open while a recording track has its file
  int64_t FHeaderSize = FixedHeaderSize;  // of the file FAppend writes
};

class TNavTrackDrawItem final : public INavTrackDrawItem {
 public:
  explicit TNavTrackDrawItem(INavTrack* Track) : FTrack(Track) {}
  INavTrack* GetTrack() const override { return FTrack.get(); }

 private:
  TKvPtr<INavTrack> FTrack;
};

class TNavTrackDrawList final : public INavTrackDrawList {
 public:
  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  INavTrackDrawItem* GetItem(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
  }
  void Add(INavTrack* Track) override {
    if (Track) FItems.push_back(std::make_unique<TNavTrackDrawItem>(Track));
  }
  void Clear() override { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TNavTrackDrawItem>> FItems;
};

class TNavTrackList final : public INavTrackList {
 public:
  ~TNavTrackList() override { Clear(); }
  int32_t GetCount() const override { return static_cast<int32_t>(FTracks.size()); }
  INavTrack* GetItem(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FTracks[static_cast<size_t>(Index)] : nullptr;
  }
  void Add(INavTrack* Track) override {
    if (Track) FTracks.push_back(Track);
  }
  void Clear() override {
    if (FOwns)
      for (INavTrack* T : FTracks) ObjectDelete(T);
    FTracks.clear();
  }
  void SetOwnership(int32_t Owns) override { FOwns = Owns != 0; }

 private:
  std::vector<INavTrack*> FTracks;  // owned when FOwns
  bool FOwns = false;
};

}  // namespace

int64_t NavSecondsBetween(TDateTime From, TDateTime To) { return std::llround((To - From) * SecondsPerDay); }

INavTrackList* NavTrackListCreate() { return new TNavTrackList(); }

INavTrack* NavTrackCreate1(int32_t Kind) {
  return new TNavTrack(Kind == NavTrackKindRecording ? NavTrackKindRecording : NavTrackKindPlain);
}

INavTrack* NavTrackCreate2(KvStrView FileName, IKvError*& Error) {
  auto Track = std::make_unique<TNavTrack>(NavTrackKindPlain);
  if (!Track->Load(KvToQString(FileName), Error)) return nullptr;
  return Track.release();
}

bool NavTrackGetInfoFromFile(KvStrView FileNameView, KvString* Name, bool& HasTimes, uint32_t& Color,
                             int32_t& PointCount, double& Length, TDateTime& StartTime, TDateTime& EndTime,
                             double& MaxSpeed, IKvError*& Error) {
  TTrackFile File;
  if (!ReadTrackFile(KvToQString(FileNameView), File, Error)) return false;
  const TStats S = ComputeStats(File.Points, File.HasTimes);
  if (Name) Name->Assign(File.Name);
  HasTimes = File.HasTimes;
  Color = File.Color & 0x00FFFFFF;
  PointCount = static_cast<int32_t>(File.Points.size());
  Length = S.Length;
  StartTime = File.Points.empty() ? 0 : File.Points.front().Time;
  EndTime = File.Points.empty() ? 0 : File.Points.back().Time;
  MaxSpeed = S.MaxSpeed;
  return true;
}

bool NavTrackGetNameFromFile(KvStrView FileNameView, KvString& Name, IKvError*& Error) {
  TTrackFile File;
  if (!ReadTrackFile(KvToQString(FileNameView), File, Error)) return false;
  Name.Assign(File.Name);
  return true;
}

INavTrackDrawList* NavTrackDrawListCreate() { return new TNavTrackDrawList(); }
