#include "KvNavGPX.h"

#include <core/AppReg.h>
#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

namespace KvNavGPX {
namespace {

constexpr double DegreesPerRadian = 57.29577951308232;
constexpr double RadiansPerDegree = 0.017453292519943295;
constexpr int64_t MSecsPerDay = 86400000;
// 1899-12-30, the day 0 of TDateTime, counted from 1970-01-01.
constexpr int64_t DayZeroFromUnixEpoch = -25569;
constexpr int NameMaxLength = 255;
constexpr float ImportedRoutePointRadius = 50.0f;
constexpr uint32_t RouteAsTrackColor = 0xFF9C2DB0;
const QString GPXNamespace = QStringLiteral("http://www.topografix.com/GPX/1/1");

constexpr TLanguageStrings TextNotWellFormed = {
    "The GPX file cannot be read: %1 (line %2, column %3).",
    "Het GPX-bestand kan niet worden gelezen: %1 (regel %2, kolom %3).",
    "Die GPX-Datei kann nicht gelesen werden: %1 (Zeile %2, Spalte %3).",
    "Le fichier GPX ne peut pas être lu : %1 (ligne %2, colonne %3).",
    "No se puede leer el archivo GPX: %1 (línea %2, columna %3).",
    "Impossibile leggere il file GPX: %1 (riga %2, colonna %3).",
    "GPX-filen kan ikke læses: %1 (linje %2, kolonne %3).",
    "GPX-filen kan inte läsas: %1 (rad %2, kolumn %3)."};
constexpr TLanguageStrings TextCannotOpen = {
    "The file cannot be opened: %1",
    "Het bestand kan niet worden geopend: %1",
    "Die Datei kann nicht geöffnet werden: %1",
    "Le fichier ne peut pas être ouvert : %1",
    "No se puede abrir el archivo: %1",
    "Impossibile aprire il file: %1",
    "Filen kan ikke åbnes: %1",
    "Filen kan inte öppnas: %1"};
constexpr TLanguageStrings TextCannotWrite = {
    "The file cannot be written: %1 (%2)",
    "Het bestand kan niet worden geschreven: %1 (%2)",
    "Die Datei kann nicht geschrieben werden: %1 (%2)",
    "Le fichier ne peut pas être écrit : %1 (%2)",
    "No se puede escribir el archivo: %1 (%2)",
    "Impossibile scrivere il file: %1 (%2)",
    "Filen kan ikke skrives: %1 (%2)",
    "Filen kan inte skrivas: %1 (%2)"};

constexpr TLanguageStrings TextPointDropped = {
    "1 point was left out because its position is missing or invalid (line %1).",
    "1 punt is weggelaten omdat de positie ontbreekt of ongeldig is (regel %1).",
    "1 Punkt wurde ausgelassen, weil seine Position fehlt oder ungültig ist (Zeile %1).",
    "1 point a été omis car sa position est absente ou invalide (ligne %1).",
    "Se ha omitido 1 punto porque su posición falta o no es válida (línea %1).",
    "1 punto è stato omesso perché la sua posizione manca o non è valida (riga %1).",
    "1 punkt er udeladt, fordi dets position mangler eller er ugyldig (linje %1).",
    "1 punkt har utelämnats eftersom dess position saknas eller är ogiltig (rad %1)."};
constexpr TLanguageStrings TextPointsDropped = {
    "%1 points were left out because their position is missing or invalid (lines %2).",
    "%1 punten zijn weggelaten omdat hun positie ontbreekt of ongeldig is (regels %2).",
    "%1 Punkte wurden ausgelassen, weil ihre Position fehlt oder ungültig ist (Zeilen %2).",
    "%1 points ont été omis car leur position est absente ou invalide (lignes %2).",
    "Se han omitido %1 puntos porque su posición falta o no es válida (líneas %2).",
    "%1 punti sono stati omessi perché la loro posizione manca o non è valida (righe %2).",
    "%1 punkter er udeladt, fordi deres position mangler eller er ugyldig (linjer %2).",
    "%1 punkter har utelämnats eftersom deras position saknas eller är ogiltig (rader %2)."};
constexpr TLanguageStrings TextPointRetimed = {
    "1 track point had a time that was missing, unreadable or out of order; it was kept with a time "
    "taken from the points around it.",
    "1 trackpunt had een tijd die ontbrak, onleesbaar was of niet op volgorde lag; het is behouden met een "
    "tijd afgeleid van de punten eromheen.",
    "1 Trackpunkt hatte eine fehlende, unlesbare oder nicht chronologische Zeit; er wurde mit einer aus den "
    "umliegenden Punkten abgeleiteten Zeit übernommen.",
    "1 point de trace avait une heure manquante, illisible ou hors d'ordre ; il a été conservé avec une heure "
    "déduite des points voisins.",
    "1 punto de track tenía una hora ausente, ilegible o fuera de orden; se ha conservado con una hora tomada "
    "de los puntos vecinos.",
    "1 punto della traccia aveva un'ora mancante, illeggibile o fuori ordine; è stato mantenuto con un'ora "
    "ricavata dai punti vicini.",
    "1 sporpunkt havde en tid, der manglede, var ulæselig eller ude af rækkefølge; det er beholdt med en tid "
    "udledt af punkterne omkring det.",
    "1 spårpunkt hade en tid som saknades, var oläslig eller i fel ordning; den har behållits med en tid "
    "hämtad från punkterna runt den."};
constexpr TLanguageStrings TextPointsRetimed = {
    "%1 track points had a time that was missing, unreadable or out of order; they were kept with a time "
    "taken from the points around them.",
    "%1 trackpunten hadden een tijd die ontbrak, onleesbaar was of niet op volgorde lag; ze zijn behouden met "
    "een tijd afgeleid van de punten eromheen.",
    "%1 Trackpunkte hatten eine fehlende, unlesbare oder nicht chronologische Zeit; sie wurden mit einer aus "
    "den umliegenden Punkten abgeleiteten Zeit übernommen.",
    "%1 points de trace avaient une heure manquante, illisible ou hors d'ordre ; ils ont été conservés avec "
    "une heure déduite des points voisins.",
    "%1 puntos de track tenían una hora ausente, ilegible o fuera de orden; se han conservado con una hora "
    "tomada de los puntos vecinos.",
    "%1 punti della traccia avevano un'ora mancante, illeggibile o fuori ordine; sono stati mantenuti con "
    "un'ora ricavata dai punti vicini.",
    "%1 sporpunkter havde en tid, der manglede, var ulæselig eller ude af rækkefølge; de er beholdt med en "
    "tid udledt af punkterne omkring dem.",
    "%1 spårpunkter hade en tid som saknades, var oläslig eller i fel ordning; de har behållits med en tid "
    "hämtad från punkterna runt dem."};

constexpr TLanguageStrings TextNameCut = {
    "1 name longer than 255 characters was shortened to 255: \"%1\".",
    "1 naam langer dan 255 tekens is ingekort tot 255: \"%1\".",
    "1 Name mit mehr als 255 Zeichen wurde auf 255 gekürzt: \"%1\".",
    "1 nom de plus de 255 caractères a été raccourci à 255 : « %1 ».",
    "1 nombre de más de 255 caracteres se ha acortado a 255: \"%1\".",
    "1 nome più lungo di 255 caratteri è stato accorciato a 255: \"%1\".",
    "1 navn på mere end 255 tegn er forkortet til 255: \"%1\".",
    "1 namn längre än 255 tecken har kortats till 255: \"%1\"."};
constexpr TLanguageStrings TextNamesCut = {
    "%1 names longer than 255 characters were shortened to 255, the first: \"%2\".",
    "%1 namen langer dan 255 tekens zijn ingekort tot 255, de eerste: \"%2\".",
    "%1 Namen mit mehr als 255 Zeichen wurden auf 255 gekürzt, der erste: \"%2\".",
    "%1 noms de plus de 255 caractères ont été raccourcis à 255, le premier : « %2 ».",
    "%1 nombres de más de 255 caracteres se han acortado a 255, el primero: \"%2\".",
    "%1 nomi più lunghi di 255 caratteri sono stati accorciati a 255, il primo: \"%2\".",
    "%1 navne på mere end 255 tegn er forkortet til 255, det første: \"%2\".",
    "%1 namn längre än 255 tecken har kortats till 255, det första: \"%2\"."};
constexpr TLanguageStrings TextShortTracks = {
    "Left out for fewer than two points:",        "Weggelaten wegens minder dan twee punten:",
    "Wegen weniger als zwei Punkten ausgelassen:", "Ignorées car elles ont moins de deux points :",
    "Omitidos por tener menos de dos puntos:",     "Omesse perché hanno meno di due punti:",
    "Udeladt på grund af færre end to punkter:",   "Utelämnade för att de har färre än två punkter:"};
constexpr TLanguageStrings TextUnnamedTrackAt = {
    "track without a name, line %1", "track zonder naam, regel %1",  "Track ohne Namen, Zeile %1",
    "trace sans nom, ligne %1",      "track sin nombre, línea %1",   "traccia senza nome, riga %1",
    "spor uden navn, linje %1",      "spår utan namn, rad %1"};

void Check(IKvError* Error) { RaiseKvError(Error); }

// ---- dates ----

int64_t DaysFromCivil(int64_t Y, int64_t M, int64_t D) {
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t YearOfEra = Y - Era * 400;
  const int64_t DayOfYear = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;
}

void CivilFromDays(int64_t Z, int64_t& Y, int& M, int& D) {
  Z += 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int64_t DayOfEra = Z - Era * 146097;
  const int64_t YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const int64_t MP = (5 * DayOfYear + 2) / 153;
  D = static_cast<int>(DayOfYear - (153 * MP + 2) / 5 + 1);
  M = static_cast<int>(MP < 10 ? MP + 3 : MP - 9);
  Y = YearOfEra + Era * 400 + (M <= 2);
}

bool IsLeapYear(int64_t Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

int DaysInMonth(int64_t Y, int M) {
  static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeapYear(Y) ? 29 : Days[M - 1];
}

// An optional sign and one or more digits; false when there are none or the value is absurd.
bool ReadTimeNumber(QStringView Text, qsizetype& I, int64_t& Value) {
  bool Negative = false;
  if (I < Text.size() && (Text[I] == u'+' || Text[I] == u'-')) Negative = Text[I++] == u'-';
  const qsizetype Start = I;
  int64_t V = 0;
  while (I < Text.size() && Text[I] >= u'0' && Text[I] <= u'9') {
    V = V * 10 + (Text[I].unicode() - u'0');
    if (V > 1000000000) return false;
    ++I;
  }
  if (I == Start) return false;
  Value = Negative ? -V : V;
  return true;
}

bool Expect(QStringView Text, qsizetype& I, char16_t Ch) {
  if (I >= Text.size() || Text[I] != Ch) return false;
  ++I;
  return true;
}

// ---- numbers ----

// Strict, in the fixed format ("." as decimal point, an optional exponent), blanks around it
// allowed; anything else makes it no number, as do infinities and NaN.
bool ParseFixedNumber(QStringView Text, double& Value) {
  Text = Text.trimmed();
  if (Text.startsWith(u'+')) Text = Text.mid(1);
  // Room for every double in plain decimals, as the writer makes them.
  char Buffer[400];
  if (Text.isEmpty() || Text.size() >= qsizetype(sizeof Buffer))
    return false;
  for (qsizetype I = 0; I < Text.size(); ++I) {
    const char16_t Ch = Text[I].unicode();
    if (Ch > 0x7F) return false;
    Buffer[I] = static_cast<char>(Ch);
  }
  double V = 0;
  const auto [End, Error] = std::from_chars(Buffer, Buffer + Text.size(), V);
  if (Error != std::errc() || End != Buffer + Text.size() || !std::isfinite(V)) return false;
  Value = V;
  return true;
}

// The writers' texts into P, which has room for them (32 bytes for a time, 352 for a number); each
// returns the end of what it wrote.
char* PutGPXTime(char* P, TDateTime Time) {
  // Whole milliseconds first, as times are held, so that 09:59:59.9996 is 10:00:00.
  const int64_t Total = std::llround(Time * MSecsPerDay);
  const int64_t Days = Total / MSecsPerDay;
  const int64_t MSec = std::llabs(Total) % MSecsPerDay;
  int64_t Year = 0;
  int Month = 0, Day = 0;
  CivilFromDays(Days + DayZeroFromUnixEpoch, Year, Month, Day);
  const int64_t Seconds = MSec / 1000;
  auto Put = [&P](int64_t Value, int Width) {
    if (Value < 0) {
      *P++ = '-';
      Value = -Value;
    }
    char Digits[24];
    int N = 0;
    do {
      Digits[N++] = static_cast<char>('0' + Value % 10);
      Value /= 10;
    } while (Value > 0);
    for (int I = N; I < Width; ++I) *P++ = '0';
    while (N > 0) *P++ = Digits[--N];
  };
  Put(Year, 4);
  *P++ = '-';
  Put(Month, 2);
  *P++ = '-';
  Put(Day, 2);
  *P++ = 'T';
  Put(Seconds / 3600, 2);
  *P++ = ':';
  Put(Seconds / 60 % 60, 2);
  *P++ = ':';
  Put(Seconds % 60, 2);
  *P++ = 'Z';
  return P;
}

char* PutGPXNumber(char* T, double Value) {
  if (!std::isfinite(Value) || Value == 0) {
    *T++ = '0';
    return T;
  }
  char Buffer[64];
  // d.dddddddddddddde±XX: the 15 significant digits and the exponent after rounding.
  *std::to_chars(Buffer, Buffer + sizeof Buffer - 1, Value, std::chars_format::scientific, 14).ptr = 0;
  const char* P = Buffer;
  const bool Negative = *P == '-';
  if (Negative) ++P;
  char Digits[16];
  int Count = 0;
  for (; *P && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9') Digits[Count++] = *P;
  const int Exponent = std::atoi(P + 1);
  while (Count > 1 && Digits[Count - 1] == '0') --Count;
  // At most: "-0." and 323 zeros before 15 digits (the smallest double), or 309 digits.
  if (Negative) *T++ = '-';
  if (Exponent < 0) {
    *T++ = '0';
    *T++ = '.';
    for (int I = 1; I < -Exponent; ++I) *T++ = '0';
    for (int I = 0; I < Count; ++I) *T++ = Digits[I];
  } else {
    for (int I = 0; I <= Exponent; ++I) *T++ = I < Count ? Digits[I] : '0';
    if (Count > Exponent + 1) {
      *T++ = '.';
      for (int I = Exponent + 1; I < Count; ++I) *T++ = Digits[I];
    }
  }
  return T;
}

char* PutGPXLongitude(char* T, double Degrees) {
  if (!std::isfinite(Degrees)) return PutGPXNumber(T, Degrees);
  double D = std::fmod(Degrees, 360.0);
  if (D >= 180) D -= 360;
  if (D < -180) D += 360;
  // A value just below 180 that rounds up to it in 15 digits is the same meridian as -180.
  char* End = PutGPXNumber(T, D);
  if (std::string_view(T, size_t(End - T)) == "180") return std::copy_n("-180", 4, T);
  return End;
}

// ---- reading ----

// A point as read: lat and lon converted where they could be, the first of each named child,
// other children passed over.
struct TPointValues {
  double Lat = 0;
  double Lon = 0;
  bool LatValid = false;  // a number in [-90, 90]
  bool LonValid = false;  // a finite number
  double Ele = 0;  // 0 when missing or no number
  TDateTime Time = 0;  // 0 when missing or invalid
  bool HasTimeText = false;  // a time child with some text
  bool TimeValid = false;
  QString Name;
  QString Desc;
  QString Cmt;
  qint64 Line = 0;
};

QString CutName(const QString& Text) {
  if (Text.size() <= NameMaxLength) return Text;
  // Never half of a surrogate pair.
  return Text.left(Text[NameMaxLength - 1].isHighSurrogate() ? NameMaxLength - 1 : NameMaxLength);
}

// A track's file name from its name: safe characters, and short enough for every file system
// once a number and the extension are added.
QString TrackFileBaseName(const QString& TrackName) {
  QString Name = MakeFileNameSafe(TrackName);
  while (Name.toUtf8().size() > 200) Name.chop(Name.size() > 1 && Name.back().isLowSurrogate() ? 2 : 1);
  return Name;
}

// What the parser found, in document order, for the builder to act on.
struct TGPXEvent {
  enum TKind : uint8_t {
    Waypoint,
    RouteBegin,
    RouteName,
    RoutePoint,
    RouteEnd,
    TrackBegin,  // IsRoute: a route read as a track
    TrackName,
    TrackPoint,       // of a trkseg: with its time
    TrackRoutePoint,  // an rtept of a track or of a route read as a track: without time
    TrackEnd,
    Failed,  // Text: the reader's reason, at Line and Column
  };
  TKind Kind = Waypoint;
  bool IsRoute = false;
  QString Text;
  qint64 Line = 0;
  qint64 Column = 0;
  TPointValues Values;
};

using TGPXBatch = std::vector<TGPXEvent>;

// Batches from the parser's thread to the builder, a few at a time so that memory stays small
// for a file of any size. Either side may stop: the parser at the end of the document, the
// builder when it fails.
class TGPXQueue {
 public:
  explicit TGPXQueue(size_t MaxBatches = 16) : FMaxBatches(MaxBatches) {}
  // False when the builder has stopped.
  bool Push(TGPXBatch&& Batch) {
    std::unique_lock Lock(FMutex);
    FChanged.wait(Lock, [this] { return FBatches.size() < FMaxBatches || FStopped; });
    if (FStopped) return false;
    FBatches.push_back(std::move(Batch));
    FChanged.notify_all();
    return true;
  }
  // False after the last batch.
  bool Pop(TGPXBatch& Batch) {
    std::unique_lock Lock(FMutex);
    FChanged.wait(Lock, [this] { return !FBatches.empty() || FFinished; });
    if (FBatches.empty()) return false;
    Batch = std::move(FBatches.front());
    FBatches.pop_front();
    FChanged.notify_all();
    return true;
  }
  void Finish() {
    std::lock_guard Lock(FMutex);
    FFinished = true;
    FChanged.notify_all();
  }
  void Stop() {
    std::lock_guard Lock(FMutex);
    FStopped = true;
    FChanged.notify_all();
  }

 private:
  const size_t FMaxBatches;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<TGPXBatch> FBatches;
  bool FFinished = false;
  bool FStopped = false;
};

// Walks the document on a thread of its own and hands on what it finds; touches nothing but the
// device and the queue, so that the engine stays on the caller's thread.
class TGPXParser {
 public:
  // LineOffset: added to the reader's line numbers (for a part of a document).
  TGPXParser(QIODevice& Device, TGPXQueue& Queue, bool RoutesAsTracks, qint64 LineOffset = 0)
      : FXml(&Device), FQueue(Queue), FRoutesAsTracks(RoutesAsTracks), FLineOffset(LineOffset) {
    // Elements are known by their names as written; resolving namespaces would only cost time.
    FXml.setNamespaceProcessing(false);
    FBatch.reserve(BatchSize);
  }

  void Run() {
    // The thread's boundary: whatever goes wrong here reaches the caller as a failed read.
    try {
      Parse();
      if (FXml.hasError()) Fail(FXml.errorString());
    } catch (const std::exception& E) {
      Fail(QString::fromUtf8(E.what()));
    }
    if (!FBatch.empty()) FQueue.Push(std::move(FBatch));
    FQueue.Finish();
  }

 private:
  static constexpr size_t BatchSize = 256;

  void Emit(TGPXEvent::TKind Kind, QString Text = {}, TPointValues* Values = nullptr, bool IsRoute = false) {
    // An element cut short by an error is not handed on: the read ends before it.
    if (FXml.hasError()) return;
    TGPXEvent& E = FBatch.emplace_back();
    E.Kind = Kind;
    E.Text = std::move(Text);
    E.IsRoute = IsRoute;
    E.Line = FXml.lineNumber() + FLineOffset;
    if (Values) E.Values = std::move(*Values);
    if (FBatch.size() >= BatchSize) {
      if (!FQueue.Push(std::move(FBatch))) FStopped = true;
      FBatch = TGPXBatch();
      FBatch.reserve(BatchSize);
    }
  }

  // The last event: Run hands on the batch after it.
  void Fail(const QString& Why) {
    TGPXEvent& E = FBatch.emplace_back();
    E.Kind = TGPXEvent::Failed;
    E.Text = Why;
    E.Line = FXml.lineNumber() + FLineOffset;
    E.Column = FXml.columnNumber();
  }

  // A child loop that also ends when the builder has stopped.
  bool NextChild() { return !FStopped && FXml.readNextStartElement(); }

  void Parse() {
    if (!FXml.readNextStartElement()) return;
    if (FXml.qualifiedName().compare(QLatin1String("gpx"), Qt::CaseInsensitive) != 0) {
      // Nothing is read, but a damaged file is still told as such.
      while (!FXml.atEnd() && !FStopped) FXml.readNext();
      return;
    }
    while (NextChild()) {
      const auto Name = FXml.qualifiedName();
      if (Name.compare(QLatin1String("wpt"), Qt::CaseInsensitive) == 0) {
        TPointValues V = ReadPointValues();
        Emit(TGPXEvent::Waypoint, {}, &V);
      } else if (Name.compare(QLatin1String("rte"), Qt::CaseInsensitive) == 0) {
        ParseItem(FRoutesAsTracks, true);
      } else if (Name.compare(QLatin1String("trk"), Qt::CaseInsensitive) == 0) {
        ParseItem(true, false);
      } else {
        FXml.skipCurrentElement();
      }
    }
    while (!FXml.atEnd() && !FXml.hasError() && !FStopped) FXml.readNext();
  }

  // Reads the point element the reader stands on, up to its end. Numbers and times are converted
  // here, on the parser's thread.
  TPointValues ReadPointValues() {
    TPointValues V;
    V.Line = FXml.lineNumber() + FLineOffset;
    {
      const QXmlStreamAttributes Attributes = FXml.attributes();
      const QStringView Lat = Attributes.value(QLatin1String("lat")), Lon = Attributes.value(QLatin1String("lon"));
      V.LatValid = ParseFixedNumber(Lat, V.Lat) && std::abs(V.Lat) <= 90;
      V.LonValid = ParseFixedNumber(Lon, V.Lon);
    }
    bool HasName = false, HasDesc = false, HasCmt = false, HasEle = false, HasTime = false;
    while (FXml.readNextStartElement()) {
      const auto Name = FXml.qualifiedName();
      auto First = [&](bool& Has) {
        if (Has) return false;
        Has = true;
        return true;
      };
      if (Name == QLatin1String("name") && First(HasName)) {
        V.Name = ElementText();
      } else if (Name == QLatin1String("desc") && First(HasDesc)) {
        V.Desc = ElementText();
      } else if (Name == QLatin1String("cmt") && First(HasCmt)) {
        V.Cmt = ElementText();
      } else if (Name == QLatin1String("ele") && First(HasEle)) {
        if (!ParseFixedNumber(ElementText(), V.Ele)) V.Ele = 0;
      } else if (Name == QLatin1String("time") && First(HasTime)) {
        const QString Text = ElementText();
        V.HasTimeText = !Text.isEmpty();
        V.TimeValid = TryParseGPXTime(Text, V.Time);
      } else {
        FXml.skipCurrentElement();
      }
    }
    return V;
  }

  QString ElementText() { return FXml.readElementText(QXmlStreamReader::IncludeChildElements); }

  // A route, a track, or a route read as a track (IsRoute).
  void ParseItem(bool AsTrack, bool IsRoute) {
    Emit(AsTrack ? TGPXEvent::TrackBegin : TGPXEvent::RouteBegin, {}, nullptr, IsRoute);
    while (NextChild()) {
      const auto Name = FXml.qualifiedName();
      if (Name == QLatin1String("name")) {
        Emit(AsTrack ? TGPXEvent::TrackName : TGPXEvent::RouteName, ElementText());
      } else if (Name == QLatin1String("rtept")) {
        TPointValues V = ReadPointValues();
        Emit(AsTrack ? TGPXEvent::TrackRoutePoint : TGPXEvent::RoutePoint, {}, &V);
      } else if (AsTrack && Name == QLatin1String("trkseg")) {
        while (NextChild()) {
          if (FXml.qualifiedName() == QLatin1String("trkpt")) {
            TPointValues V = ReadPointValues();
            Emit(TGPXEvent::TrackPoint, {}, &V);
          } else {
            FXml.skipCurrentElement();
          }
        }
      } else {
        FXml.skipCurrentElement();
      }
    }
    Emit(AsTrack ? TGPXEvent::TrackEnd : TGPXEvent::RouteEnd);
  }

  QXmlStreamReader FXml;
  TGPXQueue& FQueue;
  bool FRoutesAsTracks;
  qint64 FLineOffset;
  TGPXBatch FBatch;
  bool FStopped = false;
};

// A track point as read: its position and, when it had one that was understood, its time.
struct TTrackPointRead {
  TGeoPoint Position;
  TDateTime Time = 0;
  bool HasTime = false;
};

// A track's times must never run back. Keeps the longest sequence of the file's times that does
// not (so that one time that jumps ahead, as a receiver's clock may, or a few that fall back
// stand out of it, and never cut the rest), and gives every other point a time between the kept
// times around it, by its place between them (before the first or after the last kept time: that
// time). Returns how many points got such a time; -1, changing nothing, when no point has a time.
int KeepOrderedTimes(std::vector<TTrackPointRead>& Points) {
  const auto Count = static_cast<int32_t>(Points.size());
  int32_t I = 0;
  for (; I < Count; ++I)
    if (!Points[size_t(I)].HasTime || (I > 0 && Points[size_t(I)].Time < Points[size_t(I) - 1].Time)) break;
  if (I == Count) return 0;
  // Patience sorting: Tails[K] ends the sequence of length K + 1 with the smallest last time,
  // Before links each point to the one before it in its sequence.
  std::vector<int32_t> Tails, Before(size_t(Count), -1);
  for (I = 0; I < Count; ++I) {
    if (!Points[size_t(I)].HasTime) continue;
    const auto Place = std::upper_bound(Tails.begin(), Tails.end(), Points[size_t(I)].Time,
                                        [&Points](TDateTime T, int32_t J) { return T < Points[size_t(J)].Time; });
    if (Place != Tails.begin()) Before[size_t(I)] = *(Place - 1);
    if (Place == Tails.end())
      Tails.push_back(I);
    else
      *Place = I;
  }
  if (Tails.empty()) return -1;
  std::vector<bool> Kept(size_t(Count), false);
  for (int32_t J = Tails.back(); J >= 0; J = Before[size_t(J)]) Kept[size_t(J)] = true;
  int Retimed = 0;
  int32_t Previous = -1;
  for (I = 0; I <= Count; ++I) {
    if (I < Count && !Kept[size_t(I)]) continue;
    // Points between the kept ones at Previous and I (either may be missing at the ends).
    for (int32_t J = Previous + 1; J < I; ++J) {
      TDateTime& T = Points[size_t(J)].Time;
      if (Previous < 0) {
        T = Points[size_t(I)].Time;
      } else if (I == Count) {
        T = Points[size_t(Previous)].Time;
      } else {
        const TDateTime From = Points[size_t(Previous)].Time, To = Points[size_t(I)].Time;
        // Whole milliseconds, as times are held, never beyond the two it lies between.
        const double MSec = std::round((From + (To - From) * (J - Previous) / (I - Previous)) * MSecsPerDay);
        T = std::clamp(MSec / MSecsPerDay, From, To);
      }
      ++Retimed;
    }
    Previous = I;
  }
  return Retimed;
}

// Puts what the parser found into the import database and the track folder, on the caller's
// thread, while the parser reads on.
class TGPXBuilder {
 public:
  TGPXBuilder(const QString& BaseName, IWaypointManager* Manager, IWaypointDatabase* Database,
              const QString& TrackFolder, QStringList& TrackFiles, int& Skipped, TGPXReadReport& Report)
      : FBaseName(BaseName),
        FDatabase(Database),
        FType(Manager->GetDefaultType()),
        FTrackFolder(TrackFolder),
        FTrackFiles(TrackFiles),
        FSkipped(Skipped),
        FReport(Report) {
    if (!FTrackFolder.isEmpty() && !FTrackFolder.endsWith(u'/')) FTrackFolder += u'/';
  }

  void Apply(TGPXEvent& E) {
    if (E.Kind == TGPXEvent::Waypoint) return QueueWaypoint(E.Values);
    Flush();
    switch (E.Kind) {
      case TGPXEvent::Waypoint:
        break;
      case TGPXEvent::RouteBegin: {
        IKvError* Error = nullptr;
        FRoute = FDatabase->AddRoute(Error);
        Check(Error);
        break;
      }
      case TGPXEvent::RouteName: {
        // Cut as waypoint and track names are, so that one long name cannot end the whole read.
        IKvError* Error = nullptr;
        SetWaypointItemName(FRoute, Cut(E.Text), Error);
        Check(Error);
        break;
      }
      case TGPXEvent::RoutePoint: {
        TWaypointPosition At;
        if (!Position(E.Values, At)) break;
        IKvError* Error = nullptr;
        IWaypointRoutePoint* Point = FRoute->AddPoint(At, ImportedRoutePointRadius, Error);
        Check(Error);
        SetRoutePointName(Point, Cut(E.Values.Name), Error);
        Check(Error);
        break;
      }
      case TGPXEvent::RouteEnd:
        if (GetWaypointItemName(FRoute).isEmpty()) {
          // A failure to name it leaves the route unnamed; the user names it in the wizard.
          IKvError* NameError = nullptr;
          SetWaypointItemName(FRoute, NextUnnamed(), NameError);
        }
        break;
      case TGPXEvent::TrackBegin:
        FTrackLine = E.Line;
        FTrack.reset(NavTrackCreate1(NavTrackKindPlain));
        FTrackFileName.clear();
        FTrackPoints.clear();
        FTrackTimed = false;
        if (E.IsRoute) {
          FTrack->SetHasTimes(false);
          FTrack->SetColor(RouteAsTrackColor);
        }
        break;
      case TGPXEvent::TrackName:
        if (!E.Text.isEmpty()) {
          SetNavTrackName(FTrack.get(), Cut(E.Text));
          FTrackFileName = UniqueTrackFile();
        }
        break;
      case TGPXEvent::TrackPoint:
        AddTrackPoint(E.Values, true);
        break;
      case TGPXEvent::TrackRoutePoint:
        AddTrackPoint(E.Values, false);
        break;
      case TGPXEvent::TrackEnd:
        EndTrack();
        break;
      case TGPXEvent::Failed:
        throw Exception(LangStr(TextNotWellFormed).arg(E.Text).arg(E.Line).arg(E.Column));
    }
  }

 private:
  // False for a point without a usable latitude or longitude: it is left out, and its line told
  // in the report. Longitudes come into (-180, 180], as the engine keeps them.
  bool Place(const TPointValues& V, TGeoPoint& P) {
    if (!V.LatValid || !V.LonValid) {
      ++FReport.DroppedPoints;
      if (FReport.DroppedLines.size() < TGPXReadReport::DroppedLinesKept) FReport.DroppedLines.append(V.Line);
      return false;
    }
    double Lon = V.Lon;
    if (Lon <= -180 || Lon > 180) {
      Lon = std::remainder(Lon, 360.0);
      if (Lon <= -180) Lon = 180;
    }
    P.Latitude = V.Lat * RadiansPerDegree;
    P.Longitude = Lon * RadiansPerDegree;
    return true;
  }

  bool Position(const TPointValues& V, TWaypointPosition& Position) {
    TGeoPoint P;
    if (!Place(V, P)) return false;
    Position = {P.Latitude, P.Longitude, V.Ele};
    return true;
  }

  // Waypoints are added many at a time: one by one, each its own transaction, they would cost
  // more than all the rest of the read. Whatever ends the read adds those before it first.
  void QueueWaypoint(const TPointValues& V) {
    TWaypointPosition At;
    if (!Position(V, At)) return;
    TNewWaypoint& W = FPending.emplace_back();
    W.Position = At;
    W.Type = FType;
    W.Name = Cut(V.Name).toStdString();
    W.Comment = Cut(V.Desc.isEmpty() ? V.Cmt : V.Desc).toStdString();
    W.Time = V.Time;
    if (FPending.size() >= PendingMax) Flush();
  }

 public:
  void Flush() {
    if (FPending.empty()) return;
    IKvError* Error = nullptr;
    FDatabase->AddWaypoints(FPending.data(), static_cast<int32_t>(FPending.size()), nullptr, Error);
    FPending.clear();
    Check(Error);
  }

 private:
  static constexpr size_t PendingMax = 4096;

  // A name cut to what an item keeps is told in the read's report.
  QString Cut(const QString& Text) {
    const QString Kept = CutName(Text);
    if (Kept.size() < Text.size()) {
      ++FReport.CutNames;
      if (FReport.CutNamesKept.size() < TGPXReadReport::DroppedLinesKept) FReport.CutNamesKept << Kept;
    }
    return Kept;
  }

  void TrackTooShort(const INavTrack& Track) {
    ++FSkipped;
    FReport.ShortTracks.append({GetNavTrackName(&Track), FTrackLine});
  }

  QString NextUnnamed() {
    const QString Name = FCounter == 0 ? FBaseName : QStringLiteral("%1 (%2)").arg(FBaseName).arg(FCounter);
    ++FCounter;
    return Name;
  }

  QString UniqueTrackFile() const {
    return KvFileGetUniqueName(FTrackFolder, TrackFileBaseName(GetNavTrackName(FTrack.get())), QStringLiteral(".trk"));
  }

  // The points of a track wait until its end: only then is it known which of their times run in
  // order.
  void AddTrackPoint(const TPointValues& V, bool WithTime) {
    TTrackPointRead& Point = FTrackPoints.emplace_back();
    if (!Place(V, Point.Position)) {
      FTrackPoints.pop_back();
      return;
    }
    // Any point with a time makes a track with times, whichever point it is: a receiver may write
    // its first points before it knows the time.
    if (WithTime && V.HasTimeText) FTrackTimed = true;
    Point.HasTime = WithTime && V.TimeValid;
    Point.Time = V.Time;
  }

  void EndTrack() {
    TKvPtr<INavTrack> Track = std::move(FTrack);
    // Emptied for the next track, keeping its memory.
    std::vector<TTrackPointRead>& Points = FTrackPoints;
    struct TEmpty {
      std::vector<TTrackPointRead>& Points;
      ~TEmpty() { Points.clear(); }
    } Empty{Points};
    if (Points.size() < 2) {
      TrackTooShort(*Track);
      return;
    }
    Track->SetHasTimes(FTrackTimed);
    int Retimed = 0;
    if (Track->HasTimes()) {
      Retimed = KeepOrderedTimes(Points);
      // Not one time understood: the track keeps its points without times.
      if (Retimed < 0) {
        Track->SetHasTimes(false);
        Retimed = int(Points.size());
      }
    }
    const bool HasTimes = Track->HasTimes();
    for (const TTrackPointRead& P : Points) {
      // Only a time outside the calendar can still be refused; such a point is left out.
      IKvError* Error = nullptr;
      Track->AddPoint(HasTimes ? P.Time : 0, P.Position, Error);
    }
    if (Track->GetPointCount() < 2) {
      TrackTooShort(*Track);
      return;
    }
    if (GetNavTrackName(Track.get()).isEmpty()) SetNavTrackName(Track.get(), NextUnnamed());
    FTrack = std::move(Track);
    if (FTrackFileName.isEmpty()) FTrackFileName = UniqueTrackFile();
    IKvError* Error = nullptr;
    SaveNavTrackToFile(FTrack.get(), FTrackFileName, Error);
    FTrack.reset();
    if (Error) {
      ++FSkipped;
    } else {
      FTrackFiles.append(FTrackFileName);
      if (Retimed > 0) FReport.RetimedPoints.insert(FTrackFileName, Retimed);
    }
  }

  QString FBaseName;
  IWaypointDatabase* FDatabase;
  IWaypointType* FType;
  QString FTrackFolder;
  QStringList& FTrackFiles;
  int& FSkipped;
  TGPXReadReport& FReport;
  IWaypointRoute* FRoute = nullptr;
  std::vector<TNewWaypoint> FPending;
  TKvPtr<INavTrack> FTrack;
  std::vector<TTrackPointRead> FTrackPoints;
  // A point of the track being read has a time text (understood or not).
  bool FTrackTimed = false;
  QString FTrackFileName;
  qint64 FTrackLine = 0;
  // One count numbers the unnamed routes and tracks together.
  int FCounter = 0;
};

// ---- reading in parts ----

// A part of a document for a parser of its own: the bytes [Begin, End) of the document, after a
// start tag of the document's root when the part is not the first, and before its end tag when the
// part is not the last. Parts begin at the start of a line, so that the reader's columns are the
// document's and its lines are the document's less LineOffset.
struct TGPXPart {
  qsizetype Begin = 0;
  qsizetype End = 0;
  qint64 LineOffset = 0;
};

// Finds where a document may be cut into parts: before a child element of the root that starts a
// line (after white space only), about every PartSize bytes. It follows comments, CDATA sections,
// processing instructions and quoted attribute values, so that it never cuts inside them. Gives
// no part for a document it cannot be sure of: a byte order mark of UTF-16 or UTF-32, another
// encoding than UTF-8 declared, a document type declaration (its entities would reach every
// part), a root that is not gpx, or nothing to cut.
class TGPXPartScanner {
 public:
  TGPXPartScanner(const char* Data, qsizetype Size) : FData(Data), FSize(Size) {}

  bool Scan(qsizetype PartSize, std::vector<TGPXPart>& Parts) {
    Parts.clear();
    if (FSize >= 2 && ((uchar(FData[0]) == 0xFE && uchar(FData[1]) == 0xFF) ||
                       (uchar(FData[0]) == 0xFF && uchar(FData[1]) == 0xFE) || FData[0] == 0 || FData[1] == 0))
      return false;
    int Depth = 0;
    qsizetype LastCut = 0;
    qsizetype Pos = 0;
    while (true) {
      const char* Open = static_cast<const char*>(std::memchr(FData + Pos, '<', size_t(FSize - Pos)));
      if (!Open) break;
      const qsizetype At = Open - FData;
      if (At + 1 >= FSize) return false;
      const char Next = FData[At + 1];
      if (Next == '?') {
        if (Depth == 0 && !FoundRoot() && !DeclarationIsUtf8(At)) return false;
        if (!SkipPast(At + 2, "?>", Pos)) return false;
      } else if (Next == '!') {
        if (StartsWith(At, "<!--")) {
          if (!SkipPast(At + 4, "-->", Pos)) return false;
        } else if (StartsWith(At, "<![CDATA[")) {
          if (!SkipPast(At + 9, "]]>", Pos)) return false;
        } else {
          return false;  // a document type declaration, or not well-formed
        }
      } else if (Next == '/') {
        --Depth;
        if (!SkipTag(At + 2, Pos)) return false;
      } else {
        if (Depth == 1 && At - LastCut >= PartSize && StartsLine(At)) {
          const qsizetype Cut = LineStart(At);
          if (Cut > LastCut) {
            FCuts.push_back(Cut);
            LastCut = Cut;
          }
        }
        if (Depth == 0) {
          if (FoundRoot()) return false;  // a second root: the reader tells of it
          FRoot = QByteArray(FData + At + 1, NameLength(At + 1));
          if (FRoot.compare("gpx", Qt::CaseInsensitive) != 0) return false;
        }
        bool Empty = false;
        if (!SkipTag(At + 1, Pos, &Empty)) return false;
        if (!Empty) ++Depth;
      }
    }
    if (FCuts.empty() || !FoundRoot()) return false;
    qsizetype Begin = 0;
    qint64 Lines = 0;  // line breaks before Begin
    for (size_t I = 0; I <= FCuts.size(); ++I) {
      const qsizetype End = I < FCuts.size() ? FCuts[I] : FSize;
      // A part after the first begins on the line after its root start tag: line 2.
      Parts.push_back({Begin, End, I == 0 ? 0 : Lines + 1 - 2});
      Lines += LineBreaks(Begin, End);
      Begin = End;
    }
    return true;
  }

  const QByteArray& Root() const { return FRoot; }

 private:
  bool FoundRoot() const { return !FRoot.isEmpty(); }
  bool StartsWith(qsizetype At, const char* Text) const {
    const qsizetype N = qsizetype(std::strlen(Text));
    return At + N <= FSize && std::memcmp(FData + At, Text, size_t(N)) == 0;
  }
  // Pos past the next End from From; false when there is none.
  bool SkipPast(qsizetype From, const char* End, qsizetype& Pos) const {
    const std::string_view Rest(FData + From, size_t(FSize - From));
    const size_t Found = Rest.find(End);
    if (Found == std::string_view::npos) return false;
    Pos = From + qsizetype(Found + std::strlen(End));
    return true;
  }
  // Pos past the ">" of a tag, passing over quoted values; Empty: it ended in "/>".
  bool SkipTag(qsizetype From, qsizetype& Pos, bool* Empty = nullptr) const {
    char Quote = 0;
    for (qsizetype I = From; I < FSize; ++I) {
      const char C = FData[I];
      if (Quote) {
        if (C == Quote) Quote = 0;
      } else if (C == '"' || C == '\'') {
        Quote = C;
      } else if (C == '>') {
        if (Empty) *Empty = I > From && FData[I - 1] == '/';
        Pos = I + 1;
        return true;
      }
    }
    return false;
  }
  qsizetype NameLength(qsizetype From) const {
    qsizetype I = From;
    while (I < FSize && !std::strchr(" \t\r\n/>", FData[I])) ++I;
    return I - From;
  }
  qsizetype LineStart(qsizetype At) const {
    while (At > 0 && (FData[At - 1] == ' ' || FData[At - 1] == '\t')) --At;
    return At;
  }
  bool StartsLine(qsizetype At) const {
    const qsizetype Start = LineStart(At);
    return Start > 0 && FData[Start - 1] == '\n';
  }
  // The reader's count: LF, CR LF and a lone CR each end a line.
  qint64 LineBreaks(qsizetype Begin, qsizetype End) const {
    qint64 N = 0;
    for (qsizetype I = Begin; I < End; ++I)
      if (FData[I] == '\n' || (FData[I] == '\r' && (I + 1 >= FSize || FData[I + 1] != '\n'))) ++N;
    return N;
  }
  // The XML declaration at At names no encoding, or UTF-8.
  bool DeclarationIsUtf8(qsizetype At) const {
    if (!StartsWith(At, "<?xml")) return true;
    const char* End = static_cast<const char*>(std::memchr(FData + At, '>', size_t(FSize - At)));
    if (!End) return false;
    const QByteArray Declaration(FData + At, End - (FData + At));
    const qsizetype Key = Declaration.indexOf("encoding");
    if (Key < 0) return true;
    const qsizetype Open = Declaration.indexOf('=', Key);
    if (Open < 0) return false;
    const QByteArray Value = Declaration.mid(Open + 1).trimmed();
    return Value.size() >= 7 && Value.mid(1, 5).compare("UTF-8", Qt::CaseInsensitive) == 0 &&
           (Value[6] == '"' || Value[6] == '\'');
  }

  const char* FData;
  qsizetype FSize;
  QByteArray FRoot;
  std::vector<qsizetype> FCuts;
};

// One part as a device: a root start tag and a line break before it, a root end tag after it.
class TGPXPartDevice final : public QIODevice {
 public:
  TGPXPartDevice(const char* Data, const TGPXPart& Part, qsizetype DocumentSize, const QByteArray& Root) {
    if (Part.Begin > 0) FPieces.push_back(QByteArray("<" + Root + ">\n"));
    FPieces.push_back(QByteArray::fromRawData(Data + Part.Begin, Part.End - Part.Begin));
    if (Part.End < DocumentSize) FPieces.push_back(QByteArray("</" + Root + ">"));
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* Data, qint64 MaxSize) override {
    qint64 Done = 0;
    while (Done < MaxSize && FPiece < FPieces.size()) {
      const QByteArray& Piece = FPieces[FPiece];
      const qint64 N = std::min<qint64>(MaxSize - Done, Piece.size() - FAt);
      std::memcpy(Data + Done, Piece.constData() + FAt, size_t(N));
      Done += N;
      FAt += N;
      if (FAt == Piece.size()) {
        ++FPiece;
        FAt = 0;
      }
    }
    return Done;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::vector<QByteArray> FPieces;
  size_t FPiece = 0;
  qint64 FAt = 0;
};

// Several parsers over the parts, a few parts ahead of the builder, each into a queue of its own;
// the builder takes the queues in document order, so it sees what one parser of the whole
// document would have handed on, up to the same first failure. A part's queue holds a whole part
// of track points, so that a parser ahead finishes its part instead of waiting for the builder to
// reach it; no parser starts a part more than a few parts ahead, so that memory stays bounded
// whatever the builder's pace.
class TGPXPartParsers {
 public:
  TGPXPartParsers(const char* Data, qsizetype Size, const std::vector<TGPXPart>& Parts, const QByteArray& Root,
                  bool RoutesAsTracks)
      : FData(Data), FSize(Size), FParts(Parts), FRoot(Root), FRoutesAsTracks(RoutesAsTracks) {
    for (size_t I = 0; I < Parts.size(); ++I) FQueues.push_back(std::make_unique<TGPXQueue>(PartBatches));
    const int Threads = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
    FWindow = size_t(Threads) + 2;
    for (int I = 0; I < Threads; ++I) FThreads.emplace_back([this] { Work(); });
  }
  ~TGPXPartParsers() {
    {
      std::lock_guard Lock(FMutex);
      FStopped = true;
    }
    FWindowMoved.notify_all();
    for (auto& Queue : FQueues) Queue->Stop();
    for (std::thread& T : FThreads) T.join();
  }
  // The builder's next part: parts up to a window beyond it may be started.
  TGPXQueue& Queue(size_t Part) {
    {
      std::lock_guard Lock(FMutex);
      FBuilding = Part;
    }
    FWindowMoved.notify_all();
    return *FQueues[Part];
  }

 private:
  // 64 batches of 256 events: a part of 1 MiB holds about 10,000 track points.
  static constexpr size_t PartBatches = 64;

  void Work() {
    while (true) {
      size_t Part;
      {
        std::unique_lock Lock(FMutex);
        FWindowMoved.wait(Lock, [this] { return FStopped || FNext >= FParts.size() || FNext < FBuilding + FWindow; });
        if (FStopped || FNext >= FParts.size()) return;
        Part = FNext++;
      }
      TGPXPartDevice Device(FData, FParts[Part], FSize, FRoot);
      TGPXParser Parser(Device, *FQueues[Part], FRoutesAsTracks, FParts[Part].LineOffset);
      Parser.Run();
    }
  }

  const char* FData;
  qsizetype FSize;
  const std::vector<TGPXPart>& FParts;
  QByteArray FRoot;
  bool FRoutesAsTracks;
  std::vector<std::unique_ptr<TGPXQueue>> FQueues;
  std::mutex FMutex;
  std::condition_variable FWindowMoved;
  size_t FNext = 0;
  size_t FBuilding = 0;
  size_t FWindow = 1;
  bool FStopped = false;
  std::vector<std::thread> FThreads;
};

// ---- writing ----

// The writer's many small pieces gather in memory and reach the target in large blocks.
class TBlockOutput {
 public:
  explicit TBlockOutput(QIODevice& Target) : FTarget(Target) { FBuffer.open(QIODevice::WriteOnly); }
  QIODevice* Device() { return &FBuffer; }
  // Passes what has gathered on once it is a block, or now with Force.
  void Drain(bool Force = false) {
    if (FBuffer.size() < BlockSize && !Force) return;
    if (FTarget.write(FBuffer.data()) != FBuffer.size())
      throw Exception(LangStr(TextCannotWrite).arg(DeviceName(FTarget), FTarget.errorString()));
    FBuffer.buffer().clear();
    FBuffer.seek(0);
  }

 private:
  static QString DeviceName(const QIODevice& Device) {
    const auto* File = qobject_cast<const QFileDevice*>(&Device);
    return File ? QDir::toNativeSeparators(File->fileName()) : QString();
  }
  static constexpr qint64 BlockSize = 1 << 20;
  QIODevice& FTarget;
  QBuffer FBuffer;
};

char* PutText(char* T, std::string_view Text) { return std::copy(Text.begin(), Text.end(), T); }

void WriteNumberAttribute(QXmlStreamWriter& W, const QString& Name, double Value) {
  W.writeAttribute(Name, FormatGPXNumber(Value));
}

void WriteDocument(QIODevice& Device, const IWaypointList* Waypoints, const IWaypointRouteList* Routes,
                   const QStringList& TrackFiles) {
  TBlockOutput Output(Device);
  QXmlStreamWriter W(Output.Device());
  const QString Lat = QStringLiteral("lat"), Lon = QStringLiteral("lon"), Ele = QStringLiteral("ele"),
                Time = QStringLiteral("time"), Name = QStringLiteral("name");
  W.setAutoFormatting(true);
  W.setAutoFormattingIndent(2);
  W.writeStartDocument();
  W.writeStartElement(QStringLiteral("gpx"));
  W.writeDefaultNamespace(GPXNamespace);
  W.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
  IProgInfo* Info = GetProgInfo();
  W.writeAttribute(QStringLiteral("creator"),
                   ProgInfoProductTitle(Info) + QStringLiteral(" v") + VersionToStr(ProgInfoVersion(Info), 4));
  // Children in the schema's order, so that validating readers take the file; a time of 0 is
  // no time and stays out.
  for (int32_t I = 0; Waypoints && I < Waypoints->GetCount(); ++I) {
    const IWaypoint* Waypoint = Waypoints->GetItem(I);
    W.writeStartElement(QStringLiteral("wpt"));
    WriteNumberAttribute(W, Lat, Waypoint->GetLatitude() * DegreesPerRadian);
    W.writeAttribute(Lon, FormatGPXLongitude(Waypoint->GetLongitude() * DegreesPerRadian));
    W.writeTextElement(Ele, FormatGPXNumber(Waypoint->GetHeight()));
    if (Waypoint->GetTime() != 0) W.writeTextElement(Time, FormatGPXTime(Waypoint->GetTime()));
    W.writeTextElement(Name, GetWaypointItemName(Waypoint));
    W.writeTextElement(QStringLiteral("cmt"), GetWaypointComment(Waypoint));
    W.writeEndElement();
    Output.Drain();
  }
  for (int32_t I = 0; Routes && I < Routes->GetCount(); ++I) {
    const IWaypointRoute* Route = Routes->GetItem(I);
    W.writeStartElement(QStringLiteral("rte"));
    W.writeTextElement(Name, GetWaypointItemName(Route));
    for (int32_t P = 0; P < Route->GetPointCount(); ++P) {
      const IWaypointRoutePoint* Point = Route->GetPoint(P);
      W.writeStartElement(QStringLiteral("rtept"));
      WriteNumberAttribute(W, Lat, Point->GetLatitude() * DegreesPerRadian);
      W.writeAttribute(Lon, FormatGPXLongitude(Point->GetLongitude() * DegreesPerRadian));
      W.writeTextElement(Ele, FormatGPXNumber(Point->GetHeight()));
      W.writeTextElement(Name, GetRoutePointName(Point));
      W.writeEndElement();
      Output.Drain();
    }
    W.writeEndElement();
  }
  const QString TrackPoint = QStringLiteral("trkpt");
  for (const QString& FileName : TrackFiles) {
    IKvError* Error = nullptr;
    TKvPtr<INavTrack> Track = CreateNavTrackFromFile(FileName, Error);
    Check(Error);
    W.writeStartElement(QStringLiteral("trk"));
    W.writeTextElement(Name, GetNavTrackName(Track.get()));
    W.writeStartElement(QStringLiteral("trkseg"));
    const bool HasTimes = Track->HasTimes();
    const int32_t Count = Track->GetPointCount();
    TNavTrackPoint Point;
    for (int32_t P = 0; P < Count; ++P) {
      Track->GetPoint(P, Point);
      const double Latitude = Point.Latitude / NavTrackAngleScale * DegreesPerRadian,
                   Longitude = Point.Longitude / NavTrackAngleScale * DegreesPerRadian;
      const bool Timed = HasTimes && Point.Time != 0;
      if (P == 0) {
        W.writeStartElement(TrackPoint);
        WriteNumberAttribute(W, Lat, Latitude);
        W.writeAttribute(Lon, FormatGPXLongitude(Longitude));
        if (Timed) W.writeTextElement(Time, FormatGPXTime(Point.Time));
        W.writeEndElement();
        continue;
      }
      // After the first point the XML writer stands after a closed element, and the points that
      // are most of a file are made here as it makes them, byte for byte (ASCII, nothing to
      // escape), at a fraction of its cost.
      char Text[1024];
      char* T = PutText(Text, "\n      <trkpt lat=\"");
      T = PutGPXNumber(T, Latitude);
      T = PutText(T, "\" lon=\"");
      T = PutGPXLongitude(T, Longitude);
      if (Timed) {
        T = PutText(T, "\">\n        <time>");
        T = PutGPXTime(T, Point.Time);
        T = PutText(T, "</time>\n      </trkpt>");
      } else {
        T = PutText(T, "\"/>");
      }
      Output.Device()->write(Text, T - Text);
      Output.Drain();
    }
    Output.Drain();
    W.writeEndElement();
    W.writeEndElement();
  }
  W.writeEndElement();
  W.writeEndDocument();
  Output.Drain(true);
}

}  // namespace

void WriteGPX(QString& XML, const IWaypointList* Waypoints, const IWaypointRouteList* Routes,
              const QStringList& TrackFiles) {
  XML.clear();
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  WriteGPXTo(Buffer, Waypoints, Routes, TrackFiles);
  XML = QString::fromUtf8(Buffer.data());
}

void WriteGPXTo(QIODevice& Device, const IWaypointList* Waypoints, const IWaypointRouteList* Routes,
                const QStringList& TrackFiles) {
  WriteDocument(Device, Waypoints, Routes, TrackFiles);
}

void WriteGPXFile(const QString& FileName, const IWaypointList* Waypoints, const IWaypointRouteList* Routes,
                  const QStringList& TrackFiles) {
  TKvSafeFile File(FileName);
  if (!File.Open())
    throw Exception(LangStr(TextCannotWrite).arg(QDir::toNativeSeparators(FileName), File.ErrorString()));
  WriteDocument(File.Device(), Waypoints, Routes, TrackFiles);
  if (!File.Commit())
    throw Exception(LangStr(TextCannotWrite).arg(QDir::toNativeSeparators(FileName), File.ErrorString()));
}

namespace {

struct TFreeMemory {
  void operator()(char* Memory) const { std::free(Memory); }
};

}  // namespace

void ReadGPX(const QString& FileName, IWaypointManager* Manager, IWaypointDatabase* ImportDatabase,
             const QString& TrackFolder, QStringList& TrackFiles, int& Skipped, bool RoutesAsTracks,
             TGPXReadReport* Report) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) throw Exception(LangStr(TextCannotOpen).arg(QDir::toNativeSeparators(FileName)));
  const QString BaseName = QFileInfo(FileName).completeBaseName();
  // In memory, a file is parsed in parts on several threads at once. Read rather than mapped: a
  // file cut short by another program while it is read must end the read with an error, never
  // with a crash. Beyond the bound, or with too few processors for parts to gain, it is streamed,
  // in little memory.
  constexpr qint64 InMemoryBound = 256 << 20;
  if (File.isSequential() || File.size() > InMemoryBound || QThread::idealThreadCount() < 3) {
    ReadGPXFrom(File, BaseName, Manager, ImportDatabase, TrackFolder, TrackFiles, Skipped, RoutesAsTracks, Report);
    return;
  }
  // Into memory the kernel gives in large pages: a fresh buffer of small ones costs a page fault
  // every 4 KiB, which took longer than the copy itself. One byte more than the file, to see its
  // end; a file that grew meanwhile is read to its new end, as readAll would.
  constexpr size_t LargePage = 2 << 20;
  const size_t Capacity = (static_cast<size_t>(File.size()) + LargePage) / LargePage * LargePage;
  const std::unique_ptr<char, TFreeMemory> Buffer(static_cast<char*>(std::aligned_alloc(LargePage, Capacity)));
  if (!Buffer) throw std::bad_alloc();
  madvise(Buffer.get(), Capacity, MADV_HUGEPAGE);
  qint64 Size = 0;
  for (qint64 Got = 0; Size < qint64(Capacity); Size += Got)
    if ((Got = File.read(Buffer.get() + Size, qint64(Capacity) - Size)) <= 0) break;
  QByteArray Data = QByteArray::fromRawData(Buffer.get(), Size);
  if (Size == qint64(Capacity)) Data = Data + File.readAll();
  if (File.error() != QFileDevice::NoError)
    throw Exception(LangStr(TextCannotOpen).arg(QDir::toNativeSeparators(FileName)));
  ReadGPXData(Data, BaseName, Manager, ImportDatabase, TrackFolder, TrackFiles, Skipped, RoutesAsTracks, 1 << 20,
              Report);
}

namespace {

// Empties the import database and brackets the building into it, for the readers below.
class TGPXRead {
 public:
  TGPXRead(const QString& BaseName, IWaypointManager* Manager, IWaypointDatabase* ImportDatabase,
           const QString& TrackFolder, QStringList& TrackFiles, int& Skipped, TGPXReadReport* Report)
      : FDatabase(ImportDatabase),
        FReport(Report ? *Report : FOwnReport),
        Builder(BaseName, Manager, ImportDatabase, TrackFolder, TrackFiles, Skipped, FReport) {
    FReport = TGPXReadReport();
    IKvError* Error = nullptr;
    ImportDatabase->Clear(Error);
    Check(Error);
    TrackFiles.clear();
    Skipped = 0;
    // Many single changes: the database's listeners hear them once, at the end.
    ImportDatabase->SetUpdating(WaypointUpdateBegin);
  }
  ~TGPXRead() { FDatabase->SetUpdating(WaypointUpdateEnd); }
  TGPXRead(const TGPXRead&) = delete;
  TGPXRead& operator=(const TGPXRead&) = delete;

  // Builds from the queue until its parser has finished.
  void Build(TGPXQueue& Queue) {
    TGPXBatch Batch;
    while (Queue.Pop(Batch))
      for (TGPXEvent& E : Batch) Builder.Apply(E);
  }

 private:
  IWaypointDatabase* FDatabase;
  TGPXReadReport FOwnReport;  // when the caller wants none
  TGPXReadReport& FReport;

 public:
  TGPXBuilder Builder;
};

}  // namespace

void ReadGPXFrom(QIODevice& Device, const QString& BaseName, IWaypointManager* Manager,
                 IWaypointDatabase* ImportDatabase, const QString& TrackFolder, QStringList& TrackFiles, int& Skipped,
                 bool RoutesAsTracks, TGPXReadReport* Report) {
  TGPXRead Read(BaseName, Manager, ImportDatabase, TrackFolder, TrackFiles, Skipped, Report);
  // The document is parsed on a second thread while this one fills the database and writes the
  // track files: the two halves of the work overlap. The engine is only called from here.
  TGPXQueue Queue;
  TGPXParser Parser(Device, Queue, RoutesAsTracks);
  std::thread Thread([&Parser] { Parser.Run(); });
  struct TJoin {
    TGPXQueue& Queue;
    std::thread& Thread;
    ~TJoin() {
      Queue.Stop();
      Thread.join();
    }
  } Join{Queue, Thread};
  Read.Build(Queue);
  Read.Builder.Flush();
}

void ReadGPXData(const QByteArray& Data, const QString& BaseName, IWaypointManager* Manager,
                 IWaypointDatabase* ImportDatabase, const QString& TrackFolder, QStringList& TrackFiles, int& Skipped,
                 bool RoutesAsTracks, qsizetype PartSize, TGPXReadReport* Report) {
  std::vector<TGPXPart> Parts;
  TGPXPartScanner Scanner(Data.constData(), Data.size());
  if (!Scanner.Scan(std::max<qsizetype>(PartSize, 1), Parts)) {
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    ReadGPXFrom(Buffer, BaseName, Manager, ImportDatabase, TrackFolder, TrackFiles, Skipped, RoutesAsTracks, Report);
    return;
  }
  TGPXRead Read(BaseName, Manager, ImportDatabase, TrackFolder, TrackFiles, Skipped, Report);
  TGPXPartParsers Parsers(Data.constData(), Data.size(), Parts, Scanner.Root(), RoutesAsTracks);
  for (size_t Part = 0; Part < Parts.size(); ++Part) Read.Build(Parsers.Queue(Part));
  Read.Builder.Flush();
}

int GPXPartCount(const QByteArray& Data, qsizetype PartSize) {
  std::vector<TGPXPart> Parts;
  TGPXPartScanner Scanner(Data.constData(), Data.size());
  return Scanner.Scan(std::max<qsizetype>(PartSize, 1), Parts) ? int(Parts.size()) : 1;
}

QString GPXReadReportText(const TGPXReadReport& Report, const QStringList& TrackFiles) {
  QStringList Lines;
  if (Report.DroppedPoints == 1) {
    Lines << LangStr(TextPointDropped).arg(Report.DroppedLines.value(0));
  } else if (Report.DroppedPoints > 1) {
    QStringList Numbers;
    for (const qint64 Line : Report.DroppedLines) Numbers << QString::number(Line);
    if (Report.DroppedPoints > Report.DroppedLines.size()) Numbers << QStringLiteral("…");
    Lines << LangStr(TextPointsDropped).arg(Report.DroppedPoints).arg(Numbers.join(QStringLiteral(", ")));
  }
  int Retimed = 0;
  for (const QString& File : TrackFiles) Retimed += Report.RetimedPoints.value(File);
  if (Retimed == 1) Lines << LangStr(TextPointRetimed);
  if (Retimed > 1) Lines << LangStr(TextPointsRetimed).arg(Retimed);
  if (Report.CutNames == 1) Lines << LangStr(TextNameCut).arg(Report.CutNamesKept.value(0));
  if (Report.CutNames > 1) Lines << LangStr(TextNamesCut).arg(Report.CutNames).arg(Report.CutNamesKept.value(0));
  return Lines.join(QStringLiteral("\r\n"));
}

QString ShortTracksText(const TGPXReadReport& Report) {
  if (Report.ShortTracks.isEmpty()) return {};
  constexpr qsizetype Shown = 20;
  QStringList Lines = {LangStr(TextShortTracks)};
  for (qsizetype I = 0; I < std::min(Shown, Report.ShortTracks.size()); ++I) {
    const TGPXReadReport::TShortTrack& T = Report.ShortTracks[I];
    Lines << QStringLiteral("- ") + (T.Name.isEmpty() ? LangStr(TextUnnamedTrackAt).arg(T.Line) : T.Name);
  }
  if (Report.ShortTracks.size() > Shown) Lines << QStringLiteral("- …");
  return Lines.join(QStringLiteral("\r\n"));
}

bool TryParseGPXTime(QStringView Text, TDateTime& Time) {
  Time = 0;
  // The element's text may stand between blanks and line breaks, as the schema's white space
  // rule for dates allows.
  Text = Text.trimmed();
  qsizetype I = 0;
  int64_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  if (!ReadTimeNumber(Text, I, Year) || !Expect(Text, I, u'-') || !ReadTimeNumber(Text, I, Month) ||
      !Expect(Text, I, u'-') || !ReadTimeNumber(Text, I, Day) || !Expect(Text, I, u'T') ||
      !ReadTimeNumber(Text, I, Hour) || !Expect(Text, I, u':') || !ReadTimeNumber(Text, I, Minute) ||
      !Expect(Text, I, u':') || !ReadTimeNumber(Text, I, Second))
    return false;
  int64_t MSec = 0;
  if (Expect(Text, I, u'.')) {
    int Digits = 0;
    for (; I < Text.size() && Text[I] >= u'0' && Text[I] <= u'9'; ++I)
      if (Digits < 3) {
        MSec = MSec * 10 + (Text[I].unicode() - u'0');
        ++Digits;
      }
    for (; Digits > 0 && Digits < 3; ++Digits) MSec *= 10;
  }
  // The zone: "Z", an offset from UTC (+hh:mm as the schema writes it; +hhmm and +hh as other
  // programs do), or none, which other GPX programs take as UTC too. What follows a "Z" is not
  // looked at; anything else after the time makes it no time.
  int64_t OffsetMinutes = 0;
  if (I < Text.size() && (Text[I] == u'+' || Text[I] == u'-')) {
    const bool Negative = Text[I++] == u'-';
    auto IsDigit = [](QChar C) { return C >= u'0' && C <= u'9'; };
    auto TwoDigits = [&](int64_t& Value) {
      if (I + 2 > Text.size() || !IsDigit(Text[I]) || !IsDigit(Text[I + 1])) return false;
      Value = (Text[I].unicode() - u'0') * 10 + (Text[I + 1].unicode() - u'0');
      I += 2;
      return true;
    };
    int64_t OffsetHours = 0, OffsetMins = 0;
    if (!TwoDigits(OffsetHours)) return false;
    if (I < Text.size()) {
      Expect(Text, I, u':');
      if (!TwoDigits(OffsetMins) || I != Text.size()) return false;
    }
    if (OffsetHours > 14 || OffsetMins > 59 || (OffsetHours == 14 && OffsetMins > 0)) return false;
    OffsetMinutes = (OffsetHours * 60 + OffsetMins) * (Negative ? -1 : 1);
  } else if (!Expect(Text, I, u'Z') && I != Text.size()) {
    return false;
  }
  // 24:00:00 is the midnight that ends the day.
  const bool EndOfDay = Hour == 24 && Minute == 0 && Second == 0 && MSec == 0;
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, int(Month)) ||
      Hour < 0 || (Hour > 23 && !EndOfDay) || Minute < 0 || Minute > 59 || Second < 0 || Second > 59)
    return false;
  // Into UTC in whole milliseconds, where an offset may move the date by a day either way.
  const int64_t Total = (DaysFromCivil(Year, Month, Day) - DayZeroFromUnixEpoch) * MSecsPerDay +
                        ((Hour * 60 + Minute - OffsetMinutes) * 60 + Second) * 1000 + MSec;
  const int64_t Days = Total >= 0 ? Total / MSecsPerDay : -((-Total + MSecsPerDay - 1) / MSecsPerDay);
  const int64_t OfDay = Total - Days * MSecsPerDay;
  if (Days < DaysFromCivil(1, 1, 1) - DayZeroFromUnixEpoch || Days > DaysFromCivil(9999, 12, 31) - DayZeroFromUnixEpoch)
    return false;
  const double Date = static_cast<double>(Days);
  const double TimeOfDay = static_cast<double>(OfDay) / MSecsPerDay;
  // Before day 0 the time of day still counts forwards from midnight.
  Time = Date < 0 ? Date - TimeOfDay : Date + TimeOfDay;
  return true;
}

QString FormatGPXTime(TDateTime Time) {
  char Text[32];
  return QString::fromLatin1(Text, PutGPXTime(Text, Time) - Text);
}

QString FormatGPXNumber(double Value) {
  char Text[352];
  return QString::fromLatin1(Text, PutGPXNumber(Text, Value) - Text);
}

QString FormatGPXLongitude(double Degrees) {
  char Text[352];
  return QString::fromLatin1(Text, PutGPXLongitude(Text, Degrees) - Text);
}

}  // namespace KvNavGPX
