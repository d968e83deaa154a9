/*
 * Gets a Timex recorder's memory image, either from the recorder library or from a "Timex GPS
 * data" file, and parses it into named sessions of decoded records. ReadFromDevice and
 * LoadFromFile check every size before use, then hand the bytes to SetImage, which stores them and
 * calls ParseSessions. ParseImage walks the length-prefixed sessions, and DecodeRecord decodes
 * each record by its kind. The program's library API is one static TTimexApi, built on the first
 * call to TimexProgramApi; a TTimex can borrow another one instead. SaveToFile writes the held
 * image back behind the file header.
 */
#include "KvTimex.h"

#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvSafeSave.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <set>

namespace {

// %1 is the larger of the data and header sizes that the library reported.
constexpr TLanguageStrings TextTooLarge = {
    "The data recorder reports %1 bytes of data, more than a recorder can hold.",
    "De datarecorder meldt %1 bytes aan gegevens, meer dan een recorder kan bevatten.",
    "Der Datenrekorder meldet %1 Bytes Daten, mehr als ein Rekorder fassen kann.",
    "L'enregistreur annonce %1 octets de données, plus qu'un enregistreur ne peut contenir.",
    "El registrador indica %1 bytes de datos, más de los que puede contener.",
    "Il registratore segnala %1 byte di dati, più di quanti ne possa contenere.",
    "Dataoptageren melder %1 byte data, mere end en optager kan rumme.",
    "Dataloggaren anger %1 byte data, mer än en loggare kan rymma."};
// %1 is GetLastDeviceError's code after GetDeviceData failed or reported a negative data size.
constexpr TLanguageStrings TextReadFailed = {
    "The data could not be read from the data recorder (error %1).",
    "De gegevens konden niet van de datarecorder worden gelezen (fout %1).",
    "Die Daten konnten nicht vom Datenrekorder gelesen werden (Fehler %1).",
    "Les données n'ont pas pu être lues depuis l'enregistreur (erreur %1).",
    "No se pudieron leer los datos del registrador (error %1).",
    "Impossibile leggere i dati dal registratore (errore %1).",
    "Dataene kunne ikke læses fra dataoptageren (fejl %1).",
    "Data kunde inte läsas från dataloggaren (fel %1)."};
// %2 is QFile's errorString, used for both a failed open and a short read.
constexpr TLanguageStrings TextCannotOpen = {
    "The file %1 cannot be read: %2", "Het bestand %1 kan niet worden gelezen: %2",
    "Die Datei %1 kann nicht gelesen werden: %2", "Le fichier %1 ne peut pas être lu : %2",
    "No se puede leer el archivo %1: %2", "Impossibile leggere il file %1: %2",
    "Filen %1 kan ikke læses: %2", "Filen %1 kan inte läsas: %2"};
constexpr TLanguageStrings TextNotTimexFile = {
    "The file %1 is no Timex GPS data file, or it is damaged.",
    "Het bestand %1 is geen Timex GPS-gegevensbestand, of het is beschadigd.",
    "Die Datei %1 ist keine Timex-GPS-Datendatei oder sie ist beschädigt.",
    "Le fichier %1 n'est pas un fichier de données GPS Timex, ou il est endommagé.",
    "El archivo %1 no es un archivo de datos GPS de Timex o está dañado.",
    "Il file %1 non è un file di dati GPS Timex oppure è danneggiato.",
    "Filen %1 er ikke en Timex GPS-datafil, eller den er beskadiget.",
    "Filen %1 är ingen Timex GPS-datafil, eller så är den skadad."};
constexpr TLanguageStrings TextLaterVersion = {
    "The file %1 was written by a later version of the program (version %2).",
    "Het bestand %1 is geschreven door een nieuwere versie van het programma (versie %2).",
    "Die Datei %1 wurde von einer neueren Programmversion geschrieben (Version %2).",
    "Le fichier %1 a été écrit par une version plus récente du programme (version %2).",
    "El archivo %1 fue escrito por una versión posterior del programa (versión %2).",
    "Il file %1 è stato scritto da una versione successiva del programma (versione %2).",
    "Filen %1 er skrevet af en nyere version af programmet (version %2).",
    "Filen %1 skrevs av en senare version av programmet (version %2)."};
// %2 is the reason text that KvSaveFileWhole returns.
constexpr TLanguageStrings TextCannotSave = {
    "The file %1 cannot be saved: %2", "Het bestand %1 kan niet worden opgeslagen: %2",
    "Die Datei %1 kann nicht gespeichert werden: %2", "Le fichier %1 ne peut pas être enregistré : %2",
    "No se puede guardar el archivo %1: %2", "Impossibile salvare il file %1: %2",
    "Filen %1 kan ikke gemmes: %2", "Filen %1 kan inte sparas: %2"};

constexpr char FileSignature[] = "Timex GPS data";
// The signature goes into the file without its terminating zero, so it takes 14 bytes.
constexpr int SignatureLength = 14;
constexpr int32_t FileVersion = 1;
// 22 bytes: the 14-byte signature, the int32 version and the int32 image size.
constexpr int FileHeaderSize = SignatureLength + 8;
// One byte per decimal digit of yyyyMMddhhmmss.
constexpr int TimeLength = 14;
// Latitude and longitude: signed 24-bit, full scale -pi to just under pi.
constexpr double AngleUnit = std::numbers::pi / 8388608.0;
constexpr double SpeedUnit = 0.044704;               // 0.1 mile per hour in m/s
constexpr double HeadingUnit = 0.03490658503988659;  // 2 degrees

// Reads a big-endian 24-bit two's-complement value. For example, 0x800000 becomes -8388608, which
// is -pi, and 0x400000 becomes 4194304, which is pi/2.
double Angle24(const uint8_t* P) {
  int32_t V = (int32_t(P[0]) << 16) | (int32_t(P[1]) << 8) | int32_t(P[2]);
  if (V & 0x800000) V -= 0x1000000;
  return V * AngleUnit;
}

bool IsZero24(const uint8_t* P) { return P[0] == 0 && P[1] == 0 && P[2] == 0; }

double Speed12(const uint8_t* High, const uint8_t* Low) { return ((int(*High >> 4) << 8) | *Low) * SpeedUnit; }

// The byte offsets depend on the kind, and each stays inside that kind's length from
// TimexRecordLength; ParseImage checks that length before calling this. An unused or unknown kind
// only sets Kind.
TTimexRecord DecodeRecord(const uint8_t* P) {
  TTimexRecord R;
  R.Kind = uint8_t(P[0] >> 4);
  const uint8_t* Position = nullptr;
  if (R.Kind == TimexRecordPosition) Position = P + 1;
  if (R.Kind == TimexRecordMotion) {
    R.Speed = Speed12(P + 2, P + 3);
    R.Heading = P[7] * HeadingUnit;
  }
  if (R.Kind == TimexRecordMotionPosition) {
    R.Speed = Speed12(P + 3, P + 4);
    R.Heading = P[8] * HeadingUnit;
    Position = P + 10;
  }
  if (Position) {
    // A motion-only record never reaches this, so it keeps the default NoPosition of true, in step
    // with HasPosition being false.
    R.NoPosition = IsZero24(Position) && IsZero24(Position + 3);
    R.Latitude = Angle24(Position);
    R.Longitude = Angle24(Position + 3);
  }
  return R;
}

// False for a digit above 9 or a date or time that does not exist.
bool DecodeTime(const uint8_t* P, TDateTime& Time) {
  int Fields[6] = {};
  const int Widths[6] = {4, 2, 2, 2, 2, 2};
  for (int F = 0, I = 0; F < 6; ++F)
    for (int W = 0; W < Widths[F]; ++W, ++I) {
      // The digits are byte values 0..9, not ASCII characters, so a character digit such as 0x30
      // fails here.
      if (P[I] > 9) return false;
      Fields[F] = Fields[F] * 10 + P[I];
    }
  const QDate Date(Fields[0], Fields[1], Fields[2]);
  if (!Date.isValid() || Fields[3] > 23 || Fields[4] > 59 || Fields[5] > 59) return false;
  // The result is the number of days from the day-zero QDate plus the fraction of the day. For
  // example, 12:00:00 adds 43200 / 86400 = 0.5.
  Time = double(QDate(1899, 12, 30).daysTo(Date)) + (Fields[3] * 3600 + Fields[4] * 60 + Fields[5]) / 86400.0;
  return true;
}

// Dots and a comma stand in for colons so that the name can serve as a file name. Two sessions
// that start in the same second get the same base name.
QString SessionBaseName(TDateTime StartTime) {
  return TimexDateTime(StartTime).toString(QStringLiteral("yyyy-MM-dd, hh.mm.ss"));
}

// Stops at the first damaged session and returns false. Sessions parsed before that point stay in
// Sessions, and Error names the session (counted from 1) and its byte offset.
bool ParseImage(const QByteArray& Image, std::vector<TTimexSession>& Sessions, QString& Error) {
  const auto* Bytes = reinterpret_cast<const uint8_t*>(Image.constData());
  const qsizetype Size = Image.size();
  qsizetype Pos = 0;
  auto Fail = [&](const QString& What) {
    // Pos is still the offset of the failing session's length field, because it advances only
    // after a whole session.
    Error = QStringLiteral("Session %1 at byte %2: %3").arg(Sessions.size() + 1).arg(Pos).arg(What);
    return false;
  };
  while (Pos < Size) {
    if (Size - Pos < 4) return Fail(QStringLiteral("%1 bytes left for a length field of 4").arg(Size - Pos));
    const uint32_t L = qFromBigEndian<uint32_t>(Bytes + Pos);
    if (L < TimexSessionOverhead) return Fail(QStringLiteral("length %1 below %2").arg(L).arg(TimexSessionOverhead));
    // The qint64 cast keeps the comparison signed. The earlier check that at least 4 bytes remain
    // means Size - Pos - 4 is never negative here.
    if (qint64(L) > Size - Pos - 4)
      return Fail(QStringLiteral("length %1 beyond the %2 bytes left").arg(L).arg(Size - Pos - 4));
    const uint8_t* S = Bytes + Pos + 4;
    TTimexSession Session;
    Session.Profile = S[0];
    // The end time is the last 14 bytes of the session. With the smallest L of 29, the records
    // area between the two times is empty.
    if (!DecodeTime(S + 1, Session.StartTime) || !DecodeTime(S + L - TimeLength, Session.EndTime))
      return Fail(QStringLiteral("a time that is no date"));
    const uint8_t* Record = S + 1 + TimeLength;
    const uint8_t* RecordsEnd = S + L - TimeLength;
    while (Record < RecordsEnd) {
      const int Length = TimexRecordLength(uint8_t(*Record >> 4));
      // An unknown kind has no length to skip by; a record cut short by the end time is no record.
      if (Length == 0 || Length > RecordsEnd - Record) break;
      Session.Records.push_back(DecodeRecord(Record));
      Record += Length;
    }
    Sessions.push_back(std::move(Session));
    // The next session starts after this length field and its L bytes.
    Pos += 4 + qsizetype(L);
  }
  return true;
}

}  // namespace

QDateTime TimexDateTime(TDateTime Time) {
  // The fraction of a day becomes rounded milliseconds. For example, 0.5 adds 43200000 ms, which
  // is 12:00.
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(std::llround(Time * 86400000.0));
}

// A length of 0 makes ParseImage stop reading a session's records.
int TimexRecordLength(uint8_t Kind) {
  switch (Kind) {
    case TimexRecordPosition: return 7;
    case TimexRecordUnused: return 5;
    case TimexRecordMotion: return 9;
    case TimexRecordMotionPosition: return 17;
    default: return 0;
  }
}

TTimexApi::TTimexApi(const QString& FileName) {
  // A bare or relative name would be looked for along the library search path.
  if (!QDir::isAbsolutePath(FileName) || !QFile::exists(FileName)) return;
  FLibrary = std::make_unique<QLibrary>(FileName);
  // A library that fails to load leaves FLoaded false. Every entry point is then unused, because
  // each TTimex call checks Loaded first.
  if (!FLibrary->load()) return;
  // QLibrary::resolve gives nullptr for a symbol the library does not export.
  auto Resolve = [this](const char* Name) { return FLibrary->resolve(Name); };
  ConnectToDevice = reinterpret_cast<TIntCall>(Resolve("ConnectToDevice"));
  ReleaseDevice = reinterpret_cast<TVoidCall>(Resolve("ReleaseDevice"));
  GetDeviceDataSize = reinterpret_cast<TIntCall>(Resolve("GetDeviceDataSize"));
  GetDeviceData = reinterpret_cast<TGetDeviceData>(Resolve("GetDeviceData"));
  GetLastDeviceError = reinterpret_cast<TIntCall>(Resolve("GetLastDeviceError"));
  ClearDeviceMemory = reinterpret_cast<TIntCall>(Resolve("ClearDeviceMemory"));
  // All six entry points are required, GetDeviceDataSize among them, even though this code never
  // calls it.
  FLoaded = ConnectToDevice && ReleaseDevice && GetDeviceDataSize && GetDeviceData && GetLastDeviceError &&
            ClearDeviceMemory;
}

TTimexApi::~TTimexApi() = default;

QString TimexLoggerFileName() {
  // The path is relative to the executable's folder; cleanPath removes the "..", so the result is
  // an absolute path.
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/harvex/libharvex-logger.so"));
}

const TTimexApi& TimexProgramApi() {
  // A function-local static: it is built on the first call and kept until the program exits.
  static const TTimexApi Api(TimexLoggerFileName());
  return Api;
}

bool TimexLoggerLoaded() { return TimexProgramApi().Loaded(); }

// A borrowed Api must outlive this TTimex.
TTimex::TTimex(const TTimexApi* Api) : FApi(Api ? Api : &TimexProgramApi()) {}

bool TTimex::Connect() { return FApi->Loaded() && FApi->ConnectToDevice() != 0; }

void TTimex::Release() {
  if (FApi->Loaded()) FApi->ReleaseDevice();
}

bool TTimex::ClearDeviceMemory() { return FApi->Loaded() && FApi->ClearDeviceMemory() != 0; }

bool TTimex::ReadFromDevice() {
  // Clearing first means that every false return or throw below leaves no image and no sessions.
  FSessions.clear();
  FImage.clear();
  FParseError.clear();
  if (!FApi->Loaded()) return false;
  int32_t HeaderSize = 0;
  int32_t DataSize = 0;
  // The first call passes null buffers, so the library only reports the two sizes.
  FApi->GetDeviceData(nullptr, &HeaderSize, nullptr, &DataSize);
  if (DataSize <= 0) return false;
  // The sizes are checked before any buffer is allocated.
  if (DataSize > TimexMaxImageSize || HeaderSize < 0 || HeaderSize > TimexMaxImageSize)
    throw Exception(LangStr(TextTooLarge).arg(std::max(DataSize, HeaderSize)));
  // At least one byte, so that the header buffer is a real buffer even for a header size of 0. The
  // header itself is read but not used.
  QByteArray Header(std::max(HeaderSize, 1), '\0');
  QByteArray Data(DataSize, '\0');
  int32_t GotHeader = HeaderSize;
  int32_t GotData = DataSize;
  if (!FApi->GetDeviceData(reinterpret_cast<uint8_t*>(Header.data()), &GotHeader,
                           reinterpret_cast<uint8_t*>(Data.data()), &GotData) ||
      GotData < 0)
    throw Exception(LangStr(TextReadFailed).arg(FApi->GetLastDeviceError()));
  // Never trust a size beyond the buffer the library was given.
  Data.truncate(std::min(GotData, DataSize));
  SetImage(Data);
  return true;
}

void TTimex::LoadFromFile(const QString& FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) throw Exception(LangStr(TextCannotOpen).arg(FileName, File.errorString()));
  const qint64 Size = File.size();
  // The size is checked before readAll, so a file larger than 22 bytes plus TimexMaxImageSize is
  // refused without being read.
  if (Size < FileHeaderSize || Size > FileHeaderSize + qint64(TimexMaxImageSize))
    throw Exception(LangStr(TextNotTimexFile).arg(FileName));
  const QByteArray Bytes = File.readAll();
  if (Bytes.size() != Size) throw Exception(LangStr(TextCannotOpen).arg(FileName, File.errorString()));
  if (!Bytes.startsWith(QByteArray(FileSignature, SignatureLength)))
    throw Exception(LangStr(TextNotTimexFile).arg(FileName));
  const auto* P = reinterpret_cast<const uint8_t*>(Bytes.constData()) + SignatureLength;
  const int32_t Version = qFromLittleEndian<int32_t>(P);
  const int32_t N = qFromLittleEndian<int32_t>(P + 4);
  // A later version gets its own message. An older version, a negative N, or an N that disagrees
  // with the file size counts as no Timex file.
  if (Version > FileVersion) throw Exception(LangStr(TextLaterVersion).arg(FileName).arg(Version));
  if (Version < FileVersion || N < 0 || qint64(N) != Size - FileHeaderSize)
    throw Exception(LangStr(TextNotTimexFile).arg(FileName));
  // Every check comes before this line, so a throw keeps the image and sessions held before.
  SetImage(Bytes.mid(FileHeaderSize));
}

void TTimex::SaveToFile(const QString& FileName) const {
  QByteArray Bytes(FileSignature, SignatureLength);
  // The resize makes room for the version and the size; qToLittleEndian writes both into place.
  Bytes.resize(FileHeaderSize);
  auto* P = reinterpret_cast<uint8_t*>(Bytes.data()) + SignatureLength;
  qToLittleEndian<int32_t>(FileVersion, P);
  qToLittleEndian<int32_t>(int32_t(FImage.size()), P + 4);
  Bytes += FImage;
  if (const QString Why = KvSaveFileWhole(FileName, Bytes); !Why.isEmpty())
    throw Exception(LangStr(TextCannotSave).arg(FileName, Why));
}

void TTimex::SetImage(const QByteArray& Image) {
  FImage = Image;
  // The result of ParseSessions is dropped here; ParseError keeps the reason for any damage.
  ParseSessions();
}

// Names are given even when the image is damaged, so that the sessions kept before the damage have
// unique names too.
bool TTimex::ParseSessions() {
  FSessions.clear();
  FParseError.clear();
  const bool Ok = ParseImage(FImage, FSessions, FParseError);
  // Later sessions that start in the same second as an earlier one take a number.
  std::set<QString> Taken;
  for (TTimexSession& Session : FSessions) {
    const QString Base = SessionBaseName(Session.StartTime);
    Session.Name = Base;
    // Taken covers the whole image. For example, three sessions in one second become Base, "Base
    // (2)" and "Base (3)".
    for (int N = 2; !Taken.insert(Session.Name).second; ++N) Session.Name = QStringLiteral("%1 (%2)").arg(Base).arg(N);
  }
  return Ok;
}
