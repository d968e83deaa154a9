#include "KvNavGPX.h"

#include <core/AppReg.h>
#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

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
constexpr TLanguageStrings TextBadCoordinate = {
    "'%1' is not a valid value of %2 (line %3).",
    "'%1' is geen geldige waarde van %2 (regel %3).",
    "'%1' ist kein gültiger Wert für %2 (Zeile %3).",
    "'%1' n'est pas une valeur valide de %2 (ligne %3).",
    "'%1' no es un valor válido de %2 (línea %3).",
    "'%1' non è un valore valido di %2 (riga %3).",
    "'%1' er ikke en gyldig værdi af %2 (linje %3).",
    "'%1' är inte ett giltigt värde för %2 (rad %3)."};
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
  char Buffer[64];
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

// ---- reading ----

// The first of each named child of a point; other children are passed over.
struct TPointValues {
  QString Lat;
  QString Lon;
  QString Name;
  QString Desc;
  QString Cmt;
  QString Ele;
  QString Time;
  bool HasName = false, HasDesc = false, HasCmt = false, HasEle = false, HasTime = false;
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

class TReader {
 public:
  TReader(QIODevice& Device, const QString& BaseName, const QString& TrackFolder, QStringList& TrackFiles,
          int& Skipped)
      : FXml(&Device), FBaseName(BaseName), FTrackFolder(TrackFolder), FTrackFiles(TrackFiles), FSkipped(Skipped) {
    // Elements are known by their names as written; resolving namespaces would only cost time.
    FXml.setNamespaceProcessing(false);
    if (!FTrackFolder.isEmpty() && !FTrackFolder.endsWith(u'/')) FTrackFolder += u'/';
  }

  void Read(IWaypointManager* Manager, IWaypointDatabase* Database, bool RoutesAsTracks) {
    if (!FXml.readNextStartElement()) {
      CheckXml();
      return;
    }
    if (FXml.qualifiedName().compare(QLatin1String("gpx"), Qt::CaseInsensitive) != 0) {
      // Nothing is read, but a damaged file is still told as such.
      while (!FXml.atEnd()) FXml.readNext();
      CheckXml();
      return;
    }
    IWaypointType* Type = Manager->GetDefaultType();
    while (FXml.readNextStartElement()) {
      const auto Name = FXml.qualifiedName();
      if (Name.compare(QLatin1String("wpt"), Qt::CaseInsensitive) == 0) {
        ReadWaypoint(Database, Type);
      } else if (Name.compare(QLatin1String("rte"), Qt::CaseInsensitive) == 0) {
        if (RoutesAsTracks)
          ReadTrack(true);
        else
          ReadRoute(Database);
      } else if (Name.compare(QLatin1String("trk"), Qt::CaseInsensitive) == 0) {
        ReadTrack(false);
      } else {
        FXml.skipCurrentElement();
      }
    }
    while (!FXml.atEnd() && !FXml.hasError()) FXml.readNext();
    CheckXml();
  }

 private:
  void CheckXml() {
    if (!FXml.hasError()) return;
    throw Exception(LangStr(TextNotWellFormed)
                        .arg(FXml.errorString())
                        .arg(FXml.lineNumber())
                        .arg(FXml.columnNumber()));
  }

  // Reads the point element the reader stands on, up to its end.
  TPointValues ReadPointValues() {
    TPointValues V;
    V.Line = FXml.lineNumber();
    const QXmlStreamAttributes Attributes = FXml.attributes();
    V.Lat = Attributes.value(QLatin1String("lat")).toString();
    V.Lon = Attributes.value(QLatin1String("lon")).toString();
    while (FXml.readNextStartElement()) {
      const auto Name = FXml.qualifiedName();
      auto Take = [&](QString& Value, bool& Has) {
        if (Has) return false;
        Value = FXml.readElementText(QXmlStreamReader::IncludeChildElements);
        Has = true;
        return true;
      };
      bool Taken = false;
      if (Name == QLatin1String("name"))
        Taken = Take(V.Name, V.HasName);
      else if (Name == QLatin1String("desc"))
        Taken = Take(V.Desc, V.HasDesc);
      else if (Name == QLatin1String("cmt"))
        Taken = Take(V.Cmt, V.HasCmt);
      else if (Name == QLatin1String("ele"))
        Taken = Take(V.Ele, V.HasEle);
      else if (Name == QLatin1String("time"))
        Taken = Take(V.Time, V.HasTime);
      if (!Taken) FXml.skipCurrentElement();
    }
    CheckXml();
    return V;
  }

  double Coordinate(const QString& Text, const char* Attribute, qint64 Line) const {
    double Degrees = 0;
    if (!ParseFixedNumber(Text, Degrees))
      throw Exception(LangStr(TextBadCoordinate).arg(Text, QLatin1String(Attribute)).arg(Line));
    return Degrees * RadiansPerDegree;
  }

  TWaypointPosition Position(const TPointValues& V) const {
    TWaypointPosition P;
    P.Latitude = Coordinate(V.Lat, "lat", V.Line);
    P.Longitude = Coordinate(V.Lon, "lon", V.Line);
    double Height = 0;
    if (ParseFixedNumber(V.Ele, Height)) P.Height = Height;
    return P;
  }

  void ReadWaypoint(IWaypointDatabase* Database, IWaypointType* Type) {
    const TPointValues V = ReadPointValues();
    const TWaypointPosition P = Position(V);
    TDateTime Time = 0;
    TryParseGPXTime(V.Time, Time);
    IKvError* Error = nullptr;
    IWaypoint* Waypoint = Database->AddWaypoint(P, Type, Error);
    Check(Error);
    SetWaypointItemName(Waypoint, CutName(V.Name), Error);
    Check(Error);
    // A new waypoint has neither sub name nor time: only values are set.
    const QString Comment = CutName(V.Desc.isEmpty() ? V.Cmt : V.Desc);
    if (!Comment.isEmpty()) {
      SetWaypointComment(Waypoint, Comment, Error);
      Check(Error);
    }
    if (Time != 0) {
      Waypoint->SetTime(Time, Error);
      Check(Error);
    }
  }

  QString NextUnnamed() {
    const QString Name = FCounter == 0 ? FBaseName : QStringLiteral("%1 (%2)").arg(FBaseName).arg(FCounter);
    ++FCounter;
    return Name;
  }

  void ReadRoute(IWaypointDatabase* Database) {
    IKvError* Error = nullptr;
    IWaypointRoute* Route = Database->AddRoute(Error);
    Check(Error);
    while (FXml.readNextStartElement()) {
      const auto Name = FXml.qualifiedName();
      if (Name == QLatin1String("name")) {
        // Cut as waypoint and track names are, so that one long name cannot end the whole read.
        SetWaypointItemName(Route, CutName(FXml.readElementText(QXmlStreamReader::IncludeChildElements)), Error);
        Check(Error);
      } else if (Name == QLatin1String("rtept")) {
        const TPointValues V = ReadPointValues();
        IWaypointRoutePoint* Point = Route->AddPoint(Position(V), ImportedRoutePointRadius, Error);
        Check(Error);
        SetRoutePointName(Point, CutName(V.Name), Error);
        Check(Error);
      } else {
        FXml.skipCurrentElement();
      }
    }
    CheckXml();
    if (GetWaypointItemName(Route).isEmpty()) {
      // A failure to name it leaves the route unnamed; the user names it in the wizard.
      IKvError* NameError = nullptr;
      SetWaypointItemName(Route, NextUnnamed(), NameError);
    }
  }

  void AddTrackPoint(INavTrack* Track, const TPointValues& V, bool WithTime) {
    const TGeoPoint P{Coordinate(V.Lat, "lat", V.Line), Coordinate(V.Lon, "lon", V.Line)};
    if (Track->GetPointCount() == 0 && WithTime) Track->SetHasTimes(!V.Time.isEmpty());
    TDateTime Time = 0;
    if (WithTime && Track->HasTimes() && !TryParseGPXTime(V.Time, Time)) return;
    // A point the track refuses (beyond a pole, back in time) is left out; the rest still counts.
    IKvError* Error = nullptr;
    Track->AddPoint(Time, P, Error);
  }

  void ReadTrack(bool IsRoute) {
    TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
    if (IsRoute) {
      Track->SetHasTimes(false);
      Track->SetColor(RouteAsTrackColor);
    }
    QString FileName;
    while (FXml.readNextStartElement()) {
      const auto Name = FXml.qualifiedName();
      if (Name == QLatin1String("name")) {
        const QString Text = FXml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!Text.isEmpty()) {
          SetNavTrackName(Track.get(), CutName(Text));
          FileName = KvFileGetUniqueName(FTrackFolder, TrackFileBaseName(GetNavTrackName(Track.get())),
                                         QStringLiteral(".trk"));
        }
      } else if (Name == QLatin1String("trkseg")) {
        while (FXml.readNextStartElement()) {
          if (FXml.qualifiedName() == QLatin1String("trkpt"))
            AddTrackPoint(Track.get(), ReadPointValues(), true);
          else
            FXml.skipCurrentElement();
        }
      } else if (Name == QLatin1String("rtept")) {
        AddTrackPoint(Track.get(), ReadPointValues(), false);
      } else {
        FXml.skipCurrentElement();
      }
    }
    CheckXml();
    if (Track->GetPointCount() < 2) {
      ++FSkipped;
      return;
    }
    if (GetNavTrackName(Track.get()).isEmpty()) SetNavTrackName(Track.get(), NextUnnamed());
    if (FileName.isEmpty())
      FileName = KvFileGetUniqueName(FTrackFolder, TrackFileBaseName(GetNavTrackName(Track.get())),
                                     QStringLiteral(".trk"));
    IKvError* Error = nullptr;
    SaveNavTrackToFile(Track.get(), FileName, Error);
    if (Error)
      ++FSkipped;
    else
      FTrackFiles.append(FileName);
  }

  QXmlStreamReader FXml;
  QString FBaseName;
  QString FTrackFolder;
  QStringList& FTrackFiles;
  int& FSkipped;
  // One count numbers the unnamed routes and tracks together.
  int FCounter = 0;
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
    WriteNumberAttribute(W, Lon, Waypoint->GetLongitude() * DegreesPerRadian);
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
      WriteNumberAttribute(W, Lon, Point->GetLongitude() * DegreesPerRadian);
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
      W.writeStartElement(TrackPoint);
      WriteNumberAttribute(W, Lat, Point.Latitude / NavTrackAngleScale * DegreesPerRadian);
      WriteNumberAttribute(W, Lon, Point.Longitude / NavTrackAngleScale * DegreesPerRadian);
      if (HasTimes && Point.Time != 0) W.writeTextElement(Time, FormatGPXTime(Point.Time));
      W.writeEndElement();
      Output.Drain();
    }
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
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly))
    throw Exception(LangStr(TextCannotWrite).arg(QDir::toNativeSeparators(FileName), File.errorString()));
  WriteDocument(File, Waypoints, Routes, TrackFiles);
  if (!File.commit())
    throw Exception(LangStr(TextCannotWrite).arg(QDir::toNativeSeparators(FileName), File.errorString()));
}

void ReadGPX(const QString& FileName, IWaypointManager* Manager, IWaypointDatabase* ImportDatabase,
             const QString& TrackFolder, QStringList& TrackFiles, int& Skipped, bool RoutesAsTracks) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw Exception(LangStr(TextCannotOpen).arg(QDir::toNativeSeparators(FileName)));
  ReadGPXFrom(File, QFileInfo(FileName).completeBaseName(), Manager, ImportDatabase, TrackFolder, TrackFiles,
              Skipped, RoutesAsTracks);
}

void ReadGPXFrom(QIODevice& Device, const QString& BaseName, IWaypointManager* Manager,
                 IWaypointDatabase* ImportDatabase, const QString& TrackFolder, QStringList& TrackFiles,
                 int& Skipped, bool RoutesAsTracks) {
  IKvError* Error = nullptr;
  ImportDatabase->Clear(Error);
  Check(Error);
  TrackFiles.clear();
  Skipped = 0;
  // Many single changes: the database's listeners hear them once, at the end.
  ImportDatabase->SetUpdating(WaypointUpdateBegin);
  struct TEndUpdate {
    IWaypointDatabase* Database;
    ~TEndUpdate() { Database->SetUpdating(WaypointUpdateEnd); }
  } EndUpdate{ImportDatabase};
  TReader(Device, BaseName, TrackFolder, TrackFiles, Skipped).Read(Manager, ImportDatabase, RoutesAsTracks);
}

bool TryParseGPXTime(QStringView Text, TDateTime& Time) {
  Time = 0;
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
  if (!Expect(Text, I, u'Z')) return false;
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, int(Month)) ||
      Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59)
    return false;
  const double Date = static_cast<double>(DaysFromCivil(Year, Month, Day) - DayZeroFromUnixEpoch);
  const double TimeOfDay = static_cast<double>(((Hour * 60 + Minute) * 60 + Second) * 1000 + MSec) / MSecsPerDay;
  // Before day 0 the time of day still counts forwards from midnight.
  Time = Date < 0 ? Date - TimeOfDay : Date + TimeOfDay;
  return true;
}

QString FormatGPXTime(TDateTime Time) {
  // Whole milliseconds first, as times are held, so that 09:59:59.9996 is 10:00:00.
  const int64_t Total = std::llround(Time * MSecsPerDay);
  const int64_t Days = Total / MSecsPerDay;
  const int64_t MSec = std::llabs(Total) % MSecsPerDay;
  int64_t Year = 0;
  int Month = 0, Day = 0;
  CivilFromDays(Days + DayZeroFromUnixEpoch, Year, Month, Day);
  const int64_t Seconds = MSec / 1000;
  char Buffer[32];
  char* P = Buffer;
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
  return QString::fromLatin1(Buffer, P - Buffer);
}

QString FormatGPXNumber(double Value) {
  if (!std::isfinite(Value)) return QStringLiteral("0");
  if (Value == 0) return QStringLiteral("0");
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
  QString Text;
  Text.reserve(24);
  if (Negative) Text += u'-';
  if (Exponent < -5 || Exponent >= 15) {
    Text += QLatin1Char(Digits[0]);
    if (Count > 1) {
      Text += u'.';
      Text += QLatin1String(Digits + 1, Count - 1);
    }
    Text += u'E';
    if (Exponent < 0) Text += u'-';
    Text += QString::number(std::abs(Exponent));
  } else if (Exponent < 0) {
    Text += QLatin1String("0.");
    Text += QString(-Exponent - 1, u'0');
    Text += QLatin1String(Digits, Count);
  } else {
    for (int I = 0; I <= Exponent; ++I) Text += QLatin1Char(I < Count ? Digits[I] : '0');
    if (Count > Exponent + 1) {
      Text += u'.';
      Text += QLatin1String(Digits + Exponent + 1, Count - Exponent - 1);
    }
  }
  return Text;
}

}  // namespace KvNavGPX
