#include "KvGRIBDecoder.h"

#include "KvGRIB.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/geo/KvGDALSupport.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gdal.h>
#include <ogr_srs_api.h>
#include <cpl_error.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// GRIB writers mark missing points with huge values when a file carries no bitmap.
constexpr double MissingMagnitude = 1e19;
constexpr double SecondsPerDay = 86400.0;
constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 as TDateTime

[[noreturn]] void Fail(int32_t Code, const std::array<const char*, 8>& Texts, const QString& FileName,
                       const QString& Detail = {}) {
  QString Message = KvLangText(Texts);
  if (Message.contains(QLatin1String("%2")))
    Message = Message.arg(FileName, Detail);
  else
    Message = Message.arg(FileName);
  throw EGRIBDecodeError(Code, Message);
}

// GDAL refused the file or one of its bands; its own last message is the reason.
[[noreturn]] void Undecodable(const QString& FileName) {
  Fail(GRIBErrorCorrupt,
       {"The GRIB file \"%1\" could not be decoded: %2", "Het GRIB-bestand \"%1\" kon niet worden gedecodeerd: %2",
        "Die GRIB-Datei \"%1\" konnte nicht dekodiert werden: %2", "Le fichier GRIB \"%1\" n'a pas pu être décodé : %2",
        "No se pudo decodificar el archivo GRIB \"%1\": %2", "Impossibile decodificare il file GRIB \"%1\": %2",
        "GRIB-filen \"%1\" kunne ikke afkodes: %2", "GRIB-filen \"%1\" kunde inte avkodas: %2"},
       FileName, TQuietGDAL::LastMessage(QStringLiteral("no reason given by the decoder")));
}

// --- The message layer, read by ourselves: it tells a truncated or damaged file apart from one
// that is merely unsupported, finds fields on other grids than the first (GDAL shows every band on
// the first field's grid), and gives the accumulation periods of edition 1 messages, which GDAL
// does not report.

// A field (one GDAL band) as its message describes it.
struct TField {
  int Edition = 0;
  int Grid = 0;                // index of its grid definition among the file's distinct ones
  int64_t PeriodSeconds = -1;  // edition 1 accumulations
  int64_t EndSeconds = -1;     // edition 1: end of the product's time range after the reference
};

struct TScan {
  std::vector<TField> Fields;  // in file order
  int Edition = 0;             // of the first message
  int GridCount = 0;
  bool Complete = true;        // every message was walked
};

uint32_t BigEndian(const uchar* P, int Bytes) {
  uint32_t Value = 0;
  for (int I = 0; I < Bytes; ++I) Value = (Value << 8) | P[I];
  return Value;
}

int64_t Grib1UnitSeconds(int Unit) {
  switch (Unit) {
    case 0: return 60;
    case 1: return 3600;
    case 2: return 86400;
    case 10: return 3 * 3600;
    case 11: return 6 * 3600;
    case 12: return 12 * 3600;
    case 13: return 15 * 60;
    case 14: return 30 * 60;
    case 254: return 1;
    default: return -1;
  }
}

class TScanner {
public:
  TScanner(const uchar* Data, int64_t Size, const QString& FileName)
      : FData(Data), FSize(Size), FBytes(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)),
        FFileName(FileName) {}

  // Walks the messages: each starts with "GRIB", declares its length and ends with "7777". Bytes
  // between messages (padding, bulletin headers) are skipped. Stops (without failing) at an
  // edition 1 message longer than its 24-bit length can say.
  TScan Run() {
    for (int64_t Pos = 0;;) {
      const int64_t Start = FindGrib(Pos);
      if (Start < 0) break;
      if (Start + 16 > FSize) Truncated();
      const int Edition = FData[Start + 7];
      if (FResult.Fields.empty()) FResult.Edition = Edition;
      int64_t Length = 0;
      if (Edition == 1) {
        Length = BigEndian(FData + Start + 4, 3);
        if (Length & 0x800000) {
          FResult.Complete = false;
          break;
        }
      } else {
        const uint64_t Length64 = (static_cast<uint64_t>(BigEndian(FData + Start + 8, 4)) << 32) | BigEndian(FData + Start + 12, 4);
        Length = Length64 > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? -1 : static_cast<int64_t>(Length64);
      }
      if (Length < 20) Damaged(Start);
      if (Length > FSize - Start) Truncated();
      if (std::memcmp(FData + Start + Length - 4, "7777", 4) != 0) Damaged(Start);
      if (Edition == 1)
        ReadEdition1(Start, Start + Length - 4);
      else
        ReadEdition2(Start, Start + Length - 4);
      Pos = Start + Length;
    }
    FResult.GridCount = static_cast<int>(FGrids.size());
    return std::move(FResult);
  }

private:
  // "GRIB" followed by edition 1 or 2 in its eighth byte; the word alone in a text is no message.
  int64_t FindGrib(int64_t From) const {
    for (size_t Found = FBytes.find("GRIB", static_cast<size_t>(From)); Found != std::string_view::npos;
         Found = FBytes.find("GRIB", Found + 1)) {
      if (static_cast<int64_t>(Found) + 8 > FSize) return -1;
      if (FData[Found + 7] == 1 || FData[Found + 7] == 2) return static_cast<int64_t>(Found);
    }
    return -1;
  }
  [[noreturn]] void Truncated() const {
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
  }
  [[noreturn]] void Damaged(int64_t Start) const {
    Fail(GRIBErrorCorrupt,
         {"The GRIB file \"%1\" is damaged: the message at byte %2 does not hold together.",
          "Het GRIB-bestand \"%1\" is beschadigd: het bericht bij byte %2 is niet samenhangend.",
          "Die GRIB-Datei \"%1\" ist beschädigt: die Nachricht bei Byte %2 ist nicht schlüssig.",
          "Le fichier GRIB \"%1\" est endommagé : le message à l'octet %2 est incohérent.",
          "El archivo GRIB \"%1\" está dañado: el mensaje en el byte %2 es incoherente.",
          "Il file GRIB \"%1\" è danneggiato: il messaggio al byte %2 non è coerente.",
          "GRIB-filen \"%1\" er beskadiget: meddelelsen ved byte %2 hænger ikke sammen.",
          "GRIB-filen \"%1\" är skadad: meddelandet vid byte %2 hänger inte ihop."},
         FFileName, QString::number(Start));
  }
  int GridOf(QByteArray Definition) {
    const auto Found = std::find(FGrids.begin(), FGrids.end(), Definition);
    if (Found != FGrids.end()) return static_cast<int>(Found - FGrids.begin());
    FGrids.push_back(std::move(Definition));
    return static_cast<int>(FGrids.size()) - 1;
  }
  QByteArray Bytes(int64_t From, int64_t To) const {
    return QByteArray(reinterpret_cast<const char*>(FData + From), static_cast<qsizetype>(To - From));
  }

  // Sections: indicator (8 bytes), product definition, optional grid definition, optional bitmap,
  // data; one field per message.
  void ReadEdition1(int64_t Start, int64_t End) {
    const int64_t Pds = Start + 8;
    if (Pds + 28 > End) Damaged(Start);
    const int64_t PdsLength = BigEndian(FData + Pds, 3);
    if (PdsLength < 28 || Pds + PdsLength > End) Damaged(Start);
    TField Field;
    Field.Edition = 1;
    const uchar* Product = FData + Pds;
    if (Product[7] & 0x80) {
      const int64_t Gds = Pds + PdsLength;
      if (Gds + 6 > End) Damaged(Start);
      const int64_t GdsLength = BigEndian(FData + Gds, 3);
      if (GdsLength < 6 || Gds + GdsLength > End) Damaged(Start);
      Field.Grid = GridOf(Bytes(Gds + 3, Gds + GdsLength));
    } else {
      // A grid known by its number at the producing centre.
      Field.Grid = GridOf(QByteArray("catalogue ") + QByteArray::number(Product[4]) + ' ' + QByteArray::number(Product[6]));
    }
    const int64_t Unit = Grib1UnitSeconds(Product[17]);
    const int P1 = Product[18];
    const int P2 = Product[19];
    // Time range indicator 4: accumulation from P1 to P2.
    if (Unit > 0 && Product[20] == 4 && P2 >= P1) {
      Field.PeriodSeconds = (P2 - P1) * Unit;
      Field.EndSeconds = P2 * Unit;
    }
    FResult.Fields.push_back(Field);
  }

  // Sections after the 16-byte indicator: length (4 bytes) and number, repeated; a message may
  // hold several fields, each ending with a data section (7) and using the last grid section (3).
  void ReadEdition2(int64_t Start, int64_t End) {
    int Grid = -1;
    for (int64_t Section = Start + 16; Section < End;) {
      if (Section + 5 > End) Damaged(Start);
      const int64_t Length = BigEndian(FData + Section, 4);
      if (Length < 5 || Section + Length > End) Damaged(Start);
      const int Number = FData[Section + 4];
      if (Number == 3) Grid = GridOf(Bytes(Section + 5, Section + Length));
      if (Number == 7) {
        if (Grid < 0) Damaged(Start);
        TField Field;
        Field.Edition = 2;
        Field.Grid = Grid;
        FResult.Fields.push_back(Field);
      }
      Section += Length;
    }
  }

  const uchar* FData;
  int64_t FSize;
  std::string_view FBytes;
  QString FFileName;
  std::vector<QByteArray> FGrids;
  TScan FResult;
};

// --- The band layer, from GDAL's metadata.

enum class TRole { WindU, WindV, Pressure, Accumulation, Rate, CurrentU, CurrentV };

struct TBand {
  int Index = 0;  // GDAL band number
  TRole Role = TRole::Pressure;
  int Rank = 0;      // pressure: 0 PRMSL, 1 PRES at MSL, 2 other MSL reductions, 3 PRES at surface
  double Depth = 0;  // currents: metres below the surface
  int64_t Reference = 0;
  int64_t Valid = 0;
  int64_t Period = -1;
};

std::optional<int64_t> LeadingInteger(const char* Text) {
  if (!Text) return std::nullopt;
  static const QRegularExpression Number(QStringLiteral("^\\s*(-?\\d+)"));
  const auto Match = Number.match(QString::fromLatin1(Text));
  if (!Match.hasMatch()) return std::nullopt;
  bool Ok = false;
  const qlonglong Value = Match.captured(1).toLongLong(&Ok);
  return Ok ? std::optional<int64_t>(Value) : std::nullopt;
}

// "10-HTGL", "0-SFC", "0-MSL", "5-DBSL": the level value and its kind.
bool ParseLevel(const char* ShortName, double& Value, QString& Kind) {
  if (!ShortName) return false;
  static const QRegularExpression Level(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)-([A-Z]+)$"));
  const auto Match = Level.match(QString::fromLatin1(ShortName).trimmed());
  if (!Match.hasMatch()) return false;
  Value = Match.captured(1).toDouble();
  Kind = Match.captured(2);
  return true;
}

std::optional<TBand> ClassifyBand(GDALRasterBandH Band, int Index) {
  const QString Element = QString::fromLatin1(GDALGetMetadataItem(Band, "GRIB_ELEMENT", nullptr)).trimmed();
  double LevelValue = 0;
  QString LevelKind;
  if (!ParseLevel(GDALGetMetadataItem(Band, "GRIB_SHORT_NAME", nullptr), LevelValue, LevelKind)) return std::nullopt;
  const bool MSL = LevelKind == QLatin1String("MSL");
  const bool Surface = LevelKind == QLatin1String("SFC");
  TBand Result;
  Result.Index = Index;
  static const QRegularExpression Accumulation(QStringLiteral("^APCP[0-9]*$"));
  if ((Element == QLatin1String("UGRD") || Element == QLatin1String("VGRD")) && LevelKind == QLatin1String("HTGL") &&
      LevelValue == 10.0) {
    Result.Role = Element[0] == u'U' ? TRole::WindU : TRole::WindV;
  } else if (Element == QLatin1String("PRMSL") && MSL) {
    Result.Role = TRole::Pressure;
    Result.Rank = 0;
  } else if (Element == QLatin1String("PRES") && MSL) {
    Result.Role = TRole::Pressure;
    Result.Rank = 1;
  } else if ((Element == QLatin1String("MSLET") || Element == QLatin1String("MSLMA")) && MSL) {
    Result.Role = TRole::Pressure;
    Result.Rank = 2;
  } else if (Element == QLatin1String("PRES") && Surface) {
    Result.Role = TRole::Pressure;
    Result.Rank = 3;
  } else if (Accumulation.match(Element).hasMatch() && Surface) {
    Result.Role = TRole::Accumulation;
  } else if (Element == QLatin1String("PRATE") && Surface) {
    Result.Role = TRole::Rate;
  } else if ((Element == QLatin1String("UOGRD") || Element == QLatin1String("VOGRD")) &&
             (Surface || LevelKind == QLatin1String("DBSL"))) {
    Result.Role = Element[0] == u'U' ? TRole::CurrentU : TRole::CurrentV;
    Result.Depth = Surface ? 0.0 : LevelValue;
  } else {
    return std::nullopt;
  }
  const auto Reference = LeadingInteger(GDALGetMetadataItem(Band, "GRIB_REF_TIME", nullptr));
  const auto Valid = LeadingInteger(GDALGetMetadataItem(Band, "GRIB_VALID_TIME", nullptr));
  if (!Reference || !Valid) return std::nullopt;
  Result.Reference = *Reference;
  Result.Valid = *Valid;
  // Statistically processed products (templates 4.8, 4.11, 4.12) give the start of their interval
  // as the forecast time and its end as the valid time.
  const auto Template = LeadingInteger(GDALGetMetadataItem(Band, "GRIB_PDS_PDTN", nullptr));
  const auto Forecast = LeadingInteger(GDALGetMetadataItem(Band, "GRIB_FORECAST_SECONDS", nullptr));
  if (Template && Forecast && (*Template == 8 || *Template == 11 || *Template == 12)) {
    const int64_t Period = Result.Valid - (Result.Reference + *Forecast);
    if (Period >= 0) Result.Period = Period;
  }
  return Result;
}

TDateTime ToDateTime(int64_t UnixSeconds) { return UnixEpochDays + static_cast<double>(UnixSeconds) / SecondsPerDay; }

// Bands of one role keyed by valid time; the first band for a time wins.
std::map<int64_t, const TBand*> ByTime(const std::vector<const TBand*>& Bands) {
  std::map<int64_t, const TBand*> Result;
  for (const TBand* Band : Bands) Result.emplace(Band->Valid, Band);
  return Result;
}

class TDecoder {
public:
  TDecoder(const QString& FileName, uint32_t Options, int32_t TimeOffset)
      : FFileName(FileName), FOptions(Options), FTimeOffset(TimeOffset) {}
  TGRIBDecodedFile Run();

private:
  TScan Scan();
  void OpenDataset();
  void ReadGrid();
  void ClassifyBands(const TScan& Scan);
  void CheckSize() const;
  std::vector<float> ReadBand(int Index);
  void AddScalar(int32_t Kind, int32_t LevelType, const std::vector<const TBand*>& Bands);
  void AddVector(int32_t Kind, int32_t LevelType, double Level, const std::vector<const TBand*>& North,
                 const std::vector<const TBand*>& East);
  bool AddAccumulations(const std::vector<const TBand*>& Bands);
  void AddRates(const std::vector<const TBand*>& Bands);
  void Build();
  TDateTime Shifted(int64_t UnixSeconds) const { return ToDateTime(UnixSeconds + FTimeOffset); }

  QString FFileName;
  uint32_t FOptions;
  int32_t FTimeOffset;
  TDataset FDataset;
  TGRIBDecodedFile FResult;
  bool FFlipColumns = false;
  std::vector<TBand> FBands;
  std::vector<const TBand*> FUsed;  // bands that made it into a parameter
};

TScan TDecoder::Scan() {
  QFile File(FFileName);
  const QFileInfo Info(FFileName);
  if (!Info.isFile() || !File.open(QIODevice::ReadOnly))
    Fail(GRIBErrorRead,
         {"Could not open the GRIB file \"%1\": %2", "Kon het GRIB-bestand \"%1\" niet openen: %2",
          "Die GRIB-Datei \"%1\" konnte nicht geöffnet werden: %2", "Impossible d'ouvrir le fichier GRIB \"%1\" : %2",
          "No se pudo abrir el archivo GRIB \"%1\": %2", "Impossibile aprire il file GRIB \"%1\": %2",
          "GRIB-filen \"%1\" kunne ikke åbnes: %2", "Det gick inte att öppna GRIB-filen \"%1\": %2"},
         FFileName,
         !Info.exists()   ? QStringLiteral("there is no such file")
         : !Info.isFile() ? QStringLiteral("it is not a file")
                          : File.errorString());
  if (File.size() == 0)
    Fail(GRIBErrorCorrupt,
         {"The GRIB file \"%1\" is empty.", "Het GRIB-bestand \"%1\" is leeg.", "Die GRIB-Datei \"%1\" ist leer.",
          "Le fichier GRIB \"%1\" est vide.", "El archivo GRIB \"%1\" está vacío.", "Il file GRIB \"%1\" è vuoto.",
          "GRIB-filen \"%1\" er tom.", "GRIB-filen \"%1\" är tom."},
         FFileName);
  const uchar* Data = File.map(0, File.size());
  if (!Data)
    Fail(GRIBErrorRead,
         {"Could not read the GRIB file \"%1\": %2", "Kon het GRIB-bestand \"%1\" niet lezen: %2",
          "Die GRIB-Datei \"%1\" konnte nicht gelesen werden: %2", "Impossible de lire le fichier GRIB \"%1\" : %2",
          "No se pudo leer el archivo GRIB \"%1\": %2", "Impossibile leggere il file GRIB \"%1\": %2",
          "GRIB-filen \"%1\" kunne ikke læses: %2", "Det gick inte att läsa GRIB-filen \"%1\": %2"},
         FFileName, File.errorString());
  TScan Result = TScanner(Data, File.size(), FFileName).Run();
  File.unmap(const_cast<uchar*>(Data));
  if (Result.Fields.empty() && Result.Complete)
    Fail(GRIBErrorCorrupt,
         {"\"%1\" is not a GRIB file.", "\"%1\" is geen GRIB-bestand.", "\"%1\" ist keine GRIB-Datei.",
          "\"%1\" n'est pas un fichier GRIB.", "\"%1\" no es un archivo GRIB.", "\"%1\" non è un file GRIB.",
          "\"%1\" er ikke en GRIB-fil.", "\"%1\" är inte en GRIB-fil."},
         FFileName);
  FResult.Edition = Result.Edition;
  const bool Wanted = (Result.Edition == 1 && (FOptions & GRIBManagerEdition1)) ||
                      (Result.Edition == 2 && (FOptions & GRIBManagerEdition2));
  if (!Wanted)
    Fail(GRIBErrorUnsupported,
         {"GRIB edition %2 files are not read here: \"%1\".",
          "GRIB-bestanden van editie %2 worden hier niet gelezen: \"%1\".",
          "GRIB-Dateien der Edition %2 werden hier nicht gelesen: \"%1\".",
          "Les fichiers GRIB de l'édition %2 ne sont pas lus ici : \"%1\".",
          "Los archivos GRIB de la edición %2 no se leen aquí: \"%1\".",
          "I file GRIB dell'edizione %2 non vengono letti qui: \"%1\".",
          "GRIB-filer af udgave %2 læses ikke her: \"%1\".", "GRIB-filer av utgåva %2 läses inte här: \"%1\"."},
         FFileName, QString::number(Result.Edition));
  return Result;
}

void TDecoder::OpenDataset() {
  RegisterGDAL();
  const char* const Drivers[] = {"GRIB", nullptr};
  const QByteArray Name = QFile::encodeName(FFileName);
  FDataset.reset(GDALOpenEx(Name.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, Drivers, nullptr, nullptr));
  if (!FDataset)
    Undecodable(FFileName);
  if (GDALGetRasterCount(FDataset.get()) <= 0)
    Fail(
        GRIBErrorCorrupt,
        {"The GRIB file \"%1\" holds no readable field.", "Het GRIB-bestand \"%1\" bevat geen leesbaar veld.",
         "Die GRIB-Datei \"%1\" enthält kein lesbares Feld.", "Le fichier GRIB \"%1\" ne contient aucun champ lisible.",
         "El archivo GRIB \"%1\" no contiene ningún campo legible.",
         "Il file GRIB \"%1\" non contiene alcun campo leggibile.", "GRIB-filen \"%1\" indeholder intet læsbart felt.",
         "GRIB-filen \"%1\" innehåller inget läsbart fält."},
        FFileName);
}

void TDecoder::ReadGrid() {
  const GDALDatasetH Dataset = FDataset.get();
  const int Ni = GDALGetRasterXSize(Dataset);
  const int Nj = GDALGetRasterYSize(Dataset);
  double Transform[6] = {};
  const char* Projection = GDALGetProjectionRef(Dataset);
  bool Geographic = false;
  if (Projection && *Projection) {
    OGRSpatialReferenceH Srs = OSRNewSpatialReference(Projection);
    Geographic = Srs && OSRIsGeographic(Srs);
    if (Srs) OSRDestroySpatialReference(Srs);
  }
  const bool Regular = GDALGetGeoTransform(Dataset, Transform) == CE_None && Transform[2] == 0.0 &&
                       Transform[4] == 0.0 && Transform[1] != 0.0 && Transform[5] != 0.0;
  if (!Geographic || !Regular || Ni <= 0 || Nj <= 0)
    Fail(GRIBErrorUnsupported,
         {"The GRIB file \"%1\" is not on a regular latitude/longitude grid.",
          "Het GRIB-bestand \"%1\" gebruikt geen regelmatig breedte/lengte-raster.",
          "Die GRIB-Datei \"%1\" liegt nicht auf einem regelmäßigen Breiten-/Längengitter.",
          "Le fichier GRIB \"%1\" n'est pas sur une grille régulière en latitude/longitude.",
          "El archivo GRIB \"%1\" no está en una rejilla regular de latitud/longitud.",
          "Il file GRIB \"%1\" non è su una griglia regolare di latitudine/longitudine.",
          "GRIB-filen \"%1\" ligger ikke på et regelmæssigt bredde/længde-gitter.",
          "GRIB-filen \"%1\" ligger inte på ett regelbundet latitud/longitud-rutnät."},
         FFileName);
  // GDAL's transform gives pixel corners; grid points are the pixel centres.
  double DLon = Transform[1];
  double Lon0 = Transform[0] + DLon / 2;
  if (DLon < 0) {
    FFlipColumns = true;
    Lon0 = Transform[0] + DLon * (Ni - 0.5);
    DLon = -DLon;
  }
  const double DLat = Transform[5];
  const double Lat0 = Transform[3] + DLat / 2;
  const double LatLast = Lat0 + DLat * (Nj - 1);
  constexpr double Slack = 1e-6;
  if (std::fabs(Lat0) > 90.0 + Slack || std::fabs(LatLast) > 90.0 + Slack || DLon * (Ni - 1) > 360.0 + Slack)
    Fail(
        GRIBErrorCorrupt,
        {"The grid of the GRIB file \"%1\" lies outside the earth.",
         "Het raster van het GRIB-bestand \"%1\" ligt buiten de aarde.",
         "Das Gitter der GRIB-Datei \"%1\" liegt außerhalb der Erde.",
         "La grille du fichier GRIB \"%1\" se trouve hors de la Terre.",
         "La rejilla del archivo GRIB \"%1\" está fuera de la Tierra.",
         "La griglia del file GRIB \"%1\" si trova fuori dalla Terra.",
         "Gitteret i GRIB-filen \"%1\" ligger uden for jorden.", "Rutnätet i GRIB-filen \"%1\" ligger utanför jorden."},
        FFileName);
  FResult.Grid = TGRIBGrid(Ni, Nj, Lon0, Lat0, DLon, DLat);
}

void TDecoder::ClassifyBands(const TScan& Scan) {
  const int Count = GDALGetRasterCount(FDataset.get());
  // Bands pair with the scanned fields one to one when both count the same.
  const bool Paired = Scan.Complete && static_cast<int>(Scan.Fields.size()) == Count;
  if (!Paired && Scan.GridCount > 1)
    Fail(GRIBErrorUnsupported,
         {"The GRIB file \"%1\" holds fields on several grids that cannot be told apart.",
          "Het GRIB-bestand \"%1\" bevat velden op meerdere rasters die niet van elkaar te onderscheiden zijn.",
          "Die GRIB-Datei \"%1\" enthält Felder auf mehreren Gittern, die nicht zu unterscheiden sind.",
          "Le fichier GRIB \"%1\" contient des champs sur plusieurs grilles impossibles à distinguer.",
          "El archivo GRIB \"%1\" contiene campos en varias rejillas que no se pueden distinguir.",
          "Il file GRIB \"%1\" contiene campi su più griglie che non si possono distinguere.",
          "GRIB-filen \"%1\" indeholder felter på flere gitre, som ikke kan skelnes fra hinanden.",
          "GRIB-filen \"%1\" innehåller fält på flera rutnät som inte går att skilja åt."},
         FFileName);
  for (int Index = 1; Index <= Count; ++Index) {
    const TField* Field = Paired ? &Scan.Fields[static_cast<size_t>(Index - 1)] : nullptr;
    // GDAL places every band on the first field's grid; a field on another grid would be misplaced.
    if (Field && Field->Grid != Scan.Fields.front().Grid) continue;
    auto Band = ClassifyBand(GDALGetRasterBand(FDataset.get(), Index), Index);
    if (!Band) continue;
    // Trust an edition 1 period only when its message ends where GDAL says the band is valid.
    if (Band->Role == TRole::Accumulation && Field && Field->Edition == 1 && Field->PeriodSeconds >= 0 &&
        Band->Reference + Field->EndSeconds == Band->Valid)
      Band->Period = Field->PeriodSeconds;
    if ((Band->Role == TRole::CurrentU || Band->Role == TRole::CurrentV) && !(FOptions & GRIBManagerCurrents)) continue;
    FBands.push_back(*Band);
  }
}

std::vector<float> TDecoder::ReadBand(int Index) {
  const GDALRasterBandH Band = GDALGetRasterBand(FDataset.get(), Index);
  const TGRIBGrid& Grid = FResult.Grid;
  std::vector<float> Values(Grid.PointCount());
  if (GDALRasterIO(Band, GF_Read, 0, 0, Grid.Ni(), Grid.Nj(), Values.data(), Grid.Ni(), Grid.Nj(), GDT_Float32, 0, 0) !=
      CE_None)
    Undecodable(FFileName);
  int HasNoData = 0;
  const double NoData = GDALGetRasterNoDataValue(Band, &HasNoData);
  for (float& Value : Values) {
    if (!std::isfinite(Value) || std::fabs(Value) >= MissingMagnitude || (HasNoData && Value == static_cast<float>(NoData)))
      Value = NaN;
  }
  if (FFlipColumns) {
    for (int32_t J = 0; J < Grid.Nj(); ++J) {
      auto Row = Values.begin() + static_cast<ptrdiff_t>(J) * Grid.Ni();
      std::reverse(Row, Row + Grid.Ni());
    }
  }
  return Values;
}

void TDecoder::AddScalar(int32_t Kind, int32_t LevelType, const std::vector<const TBand*>& Bands) {
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = Kind;
  Parameter.LevelType = LevelType;
  for (const auto& [Valid, Band] : ByTime(Bands)) {
    Parameter.Times.push_back(Shifted(Valid));
    Parameter.X.push_back(ReadBand(Band->Index));
    FUsed.push_back(Band);
  }
  FResult.Parameters.push_back(std::move(Parameter));
}

void TDecoder::AddVector(int32_t Kind, int32_t LevelType, double Level, const std::vector<const TBand*>& North,
                         const std::vector<const TBand*>& East) {
  const auto NorthByTime = ByTime(North);
  const auto EastByTime = ByTime(East);
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = Kind;
  Parameter.LevelType = LevelType;
  Parameter.Level = Level;
  for (const auto& [Valid, NorthBand] : NorthByTime) {
    const auto EastBand = EastByTime.find(Valid);
    if (EastBand == EastByTime.end()) continue;
    Parameter.Times.push_back(Shifted(Valid));
    Parameter.X.push_back(ReadBand(NorthBand->Index));
    Parameter.Y.push_back(ReadBand(EastBand->second->Index));
    FUsed.push_back(NorthBand);
    FUsed.push_back(EastBand->second);
  }
  if (!Parameter.Times.empty()) FResult.Parameters.push_back(std::move(Parameter));
}

bool TDecoder::AddAccumulations(const std::vector<const TBand*>& Bands) {
  std::vector<std::vector<float>> Amounts;
  Amounts.reserve(Bands.size());
  for (const TBand* Band : Bands) Amounts.push_back(ReadBand(Band->Index));
  std::vector<TGRIBAccumulation> Items;
  for (size_t I = 0; I < Bands.size(); ++I) Items.push_back({Bands[I]->Valid, Bands[I]->Period, &Amounts[I]});
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = GRIBKindPrecipitation;
  Parameter.LevelType = GRIBLevelSurface;
  std::vector<int64_t> Ends;
  Parameter.PeriodSeconds = GRIBAccumulationsToSteps(Items, Ends, Parameter.X);
  for (int64_t End : Ends) Parameter.Times.push_back(Shifted(End));
  FUsed.insert(FUsed.end(), Bands.begin(), Bands.end());
  const bool Usable = Parameter.PeriodSeconds > 0;
  FResult.Parameters.push_back(std::move(Parameter));
  return Usable;
}

void TDecoder::AddRates(const std::vector<const TBand*>& Bands) {
  AddScalar(GRIBKindPrecipitation, GRIBLevelSurface, Bands);
  // kg/(m²·s) is mm/s: keep the amount of an hour.
  auto& Parameter = FResult.Parameters.back();
  Parameter.PeriodSeconds = 3600.0;
  for (auto& Step : Parameter.X)
    for (float& Value : Step) Value *= 3600.0f;
}

void TDecoder::CheckSize() const {
  const int64_t Points = static_cast<int64_t>(FResult.Grid.PointCount());
  if (Points > 0 && static_cast<int64_t>(FBands.size()) > GRIBMaxValues / Points)
    Fail(GRIBErrorTooLarge,
         {"The GRIB file \"%1\" is too large: %2 values, more than can be held.",
          "Het GRIB-bestand \"%1\" is te groot: %2 waarden, meer dan kan worden opgeslagen.",
          "Die GRIB-Datei \"%1\" ist zu groß: %2 Werte, mehr als gespeichert werden können.",
          "Le fichier GRIB \"%1\" est trop volumineux : %2 valeurs, plus qu'il n'est possible d'en contenir.",
          "El archivo GRIB \"%1\" es demasiado grande: %2 valores, más de los que se pueden almacenar.",
          "Il file GRIB \"%1\" è troppo grande: %2 valori, più di quanti se ne possano contenere.",
          "GRIB-filen \"%1\" er for stor: %2 værdier, flere end der er plads til.",
          "GRIB-filen \"%1\" är för stor: %2 värden, fler än vad som får plats."},
         FFileName, QString::number(Points * static_cast<int64_t>(FBands.size())));
}

void TDecoder::Build() {
  const auto Select = [&](auto Predicate) {
    std::vector<const TBand*> Result;
    for (const TBand& Band : FBands)
      if (Predicate(Band)) Result.push_back(&Band);
    return Result;
  };

  // Precipitation: accumulations when they give a period, else rates, else the unusable
  // accumulations (a parameter without values, so that the user sees it exists).
  const auto Accumulations = Select([](const TBand& B) { return B.Role == TRole::Accumulation; });
  const auto Rates = Select([](const TBand& B) { return B.Role == TRole::Rate; });
  if (!Accumulations.empty()) {
    if (!AddAccumulations(Accumulations) && !Rates.empty()) {
      FResult.Parameters.pop_back();
      AddRates(Rates);
    }
  } else if (!Rates.empty()) {
    AddRates(Rates);
  }

  for (int Rank = 0; Rank <= 3; ++Rank) {
    const auto Pressure = Select([&](const TBand& B) { return B.Role == TRole::Pressure && B.Rank == Rank; });
    if (Pressure.empty()) continue;
    AddScalar(GRIBKindPressure, Rank == 3 ? GRIBLevelSurface : GRIBLevelMSL, Pressure);
    break;
  }

  AddVector(GRIBKindWind, GRIBLevelHeight, 10.0, Select([](const TBand& B) { return B.Role == TRole::WindV; }),
            Select([](const TBand& B) { return B.Role == TRole::WindU; }));

  std::vector<double> Depths;
  for (const TBand& Band : FBands)
    if (Band.Role == TRole::CurrentU) Depths.push_back(Band.Depth);
  std::sort(Depths.begin(), Depths.end());
  Depths.erase(std::unique(Depths.begin(), Depths.end()), Depths.end());
  for (double Depth : Depths) {
    const size_t Before = FResult.Parameters.size();
    AddVector(GRIBKindCurrent, Depth == 0.0 ? GRIBLevelSurface : GRIBLevelDepth, Depth,
              Select([&](const TBand& B) { return B.Role == TRole::CurrentV && B.Depth == Depth; }),
              Select([&](const TBand& B) { return B.Role == TRole::CurrentU && B.Depth == Depth; }));
    if (FResult.Parameters.size() > Before) break;
  }
}

TGRIBDecodedFile TDecoder::Run() {
  TQuietGDAL Quiet;
  const TScan Messages = Scan();
  OpenDataset();
  ReadGrid();
  ClassifyBands(Messages);
  CheckSize();
  Build();
  if (FResult.Parameters.empty())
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
  int64_t Reference = std::numeric_limits<int64_t>::max();
  for (const TBand* Band : FUsed) Reference = std::min(Reference, Band->Reference);
  FResult.ReferenceTime = Shifted(Reference);
  return std::move(FResult);
}

}  // namespace

double GRIBAccumulationsToSteps(const std::vector<TGRIBAccumulation>& Items, std::vector<int64_t>& Ends,
                                std::vector<std::vector<float>>& Steps) {
  Ends.clear();
  Steps.clear();
  size_t GridSize = 0;
  for (const auto& Item : Items) {
    Ends.push_back(Item.EndSeconds);
    if (Item.Amounts) GridSize = std::max(GridSize, Item.Amounts->size());
  }
  std::sort(Ends.begin(), Ends.end());
  Ends.erase(std::unique(Ends.begin(), Ends.end()), Ends.end());
  const auto Usable = [&](const TGRIBAccumulation& Item) {
    return Item.LengthSeconds > 0 && Item.Amounts && Item.Amounts->size() == GridSize;
  };
  const auto StartOf = [](const TGRIBAccumulation& Item) { return Item.EndSeconds - Item.LengthSeconds; };

  // Per step: the rate in mm/s over the interval since the previous end, and that interval.
  std::vector<std::vector<double>> Rates(Ends.size());
  std::vector<int64_t> Intervals(Ends.size(), 0);
  for (size_t K = 0; K < Ends.size(); ++K) {
    const int64_t End = Ends[K];
    const TGRIBAccumulation* Since = nullptr;   // the window since the previous end (first step: the shortest)
    const TGRIBAccumulation* Longer = nullptr;  // the shortest other window ending here
    for (const auto& Item : Items) {
      if (Item.EndSeconds != End || !Usable(Item)) continue;
      if (K == 0 || StartOf(Item) == Ends[K - 1]) {
        if (!Since || Item.LengthSeconds < Since->LengthSeconds) Since = &Item;
      } else if (!Longer || Item.LengthSeconds < Longer->LengthSeconds) {
        Longer = &Item;
      }
    }
    // A longer window less the latest earlier window with the same start is the amount since then.
    const TGRIBAccumulation* Earlier = nullptr;
    if (!Since && Longer) {
      for (const auto& Item : Items) {
        if (!Usable(Item) || Item.EndSeconds >= End || StartOf(Item) != StartOf(*Longer)) continue;
        if (!Earlier || Item.EndSeconds > Earlier->EndSeconds) Earlier = &Item;
      }
    }
    std::vector<double> Rate(GridSize, std::numeric_limits<double>::quiet_NaN());
    if (Since || Longer) {
      const TGRIBAccumulation& Window = Since ? *Since : *Longer;
      const bool Difference = !Since && Earlier;
      Intervals[K] = Difference ? End - Earlier->EndSeconds : Window.LengthSeconds;
      for (size_t I = 0; I < GridSize; ++I) {
        double Amount = (*Window.Amounts)[I];
        // Packing rounds both totals, so their difference may dip a little below zero.
        if (Difference) Amount = std::max(0.0, Amount - (*Earlier->Amounts)[I]);
        if (std::isnan((*Window.Amounts)[I]) || (Difference && std::isnan((*Earlier->Amounts)[I])))
          Amount = std::numeric_limits<double>::quiet_NaN();
        Rate[I] = Amount / static_cast<double>(Intervals[K]);
      }
    }
    Rates[K] = std::move(Rate);
  }

  int64_t Period = 0;
  for (int64_t Interval : Intervals)
    if (Interval > 0 && (Period == 0 || Interval < Period)) Period = Interval;
  for (size_t K = 0; K < Ends.size(); ++K) {
    std::vector<float> Step(GridSize, NaN);
    if (Intervals[K] > 0)
      for (size_t I = 0; I < GridSize; ++I) Step[I] = static_cast<float>(Rates[K][I] * static_cast<double>(Period));
    Steps.push_back(std::move(Step));
  }
  return static_cast<double>(Period);
}

TGRIBDecodedFile GRIBDecodeFile(const QString& FileName, uint32_t Options, int32_t TimeOffset) {
  return TDecoder(FileName, Options, TimeOffset).Run();
}
