#include "KvZRC2Chart.h"

#include "KvZRC2ChartSource.h"
#include "KvZRC2TileManager.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/geo/KvGDALSupport.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double SecondsPerYear = 365.25 * 86400.0;
// The BSB text header ends at the first $1A; real headers are a few KiB, this bounds a bad file.
constexpr qint64 MaxBSBHeader = 1 << 20;
constexpr qint64 GuidSampleBytes = 64 * 1024;
constexpr quint32 CacheSignature = 0x48564349;  // "HVCI"
constexpr quint32 CacheFormatVersion = 1;
// A cache file beyond this is not ours (a few hundred bytes per chart).
constexpr qint64 MaxCacheFile = 256 << 20;
constexpr size_t MaxReadersPerChart = 8;

TDataset OpenDataset(const QString& FileName) {
  RegisterGDAL();
  const QByteArray Name = QFile::encodeName(FileName);
  return TDataset(GDALOpenEx(Name.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

struct TSrsDeleter {
  void operator()(void* Srs) const {
    if (Srs) OSRDestroySpatialReference(static_cast<OGRSpatialReferenceH>(Srs));
  }
};
using TSrs = std::unique_ptr<void, TSrsDeleter>;
struct TTransformDeleter {
  void operator()(void* T) const {
    if (T) OCTDestroyCoordinateTransformation(static_cast<OGRCoordinateTransformationH>(T));
  }
};
using TTransform = std::unique_ptr<void, TTransformDeleter>;

TDateTime DateToDateTime(const QDate& Date) {
  return Date.isValid() ? static_cast<double>(QDate(1899, 12, 30).daysTo(Date)) : 0.0;
}

QDate ParseDate(const QString& Text) {
  const QString T = Text.trimmed();
  for (const char* Pattern : {"M/d/yyyy", "MM/dd/yyyy", "yyyy-MM-dd", "yyyy:MM:dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
    QDate Date = QDate::fromString(T, QLatin1String(Pattern));
    if (!Date.isValid()) Date = QDateTime::fromString(T, QLatin1String(Pattern)).date();
    if (Date.isValid()) return Date;
  }
  return {};
}

TGUID UuidToGUID(const QUuid& Uuid) {
  TGUID G;
  G.D1 = Uuid.data1;
  G.D2 = Uuid.data2;
  G.D3 = Uuid.data3;
  for (size_t I = 0; I < 8; ++I) G.D4[I] = Uuid.data4[I];
  return G;
}

// What a chart file's header says; plain values, streamed into the cache file.
struct THeaderData {
  std::array<QString, static_cast<size_t>(TZRC2HeaderText::Count)> Texts;
  int32_t Edition = 0;
  uint8_t HeaderFlag = 0;
  TGUID Guid;
  int32_t ChartIndex = 0;
  int32_t ProductCode = 0;
  int32_t DatumKind = 0;
  QString DatumName1, DatumName2;
  double ShiftLat = 0, ShiftLon = 0;
  bool HasVariation = false;
  double Variation = 0, Drift = 0;
  TDateTime VariationDate = 0;
  double Rotation = 0;
  TDateTime UpdateDate = 0;
  struct TItem {
    int32_t Kind = 0;
    QString FileName, Caption;
  };
  std::vector<TItem> Items;
  int32_t Width = 0, Height = 0;
  uint32_t Version = ZRC2RasterVersion;

  QString& Text(TZRC2HeaderText T) { return Texts[static_cast<size_t>(T)]; }
};

void WriteHeader(QDataStream& S, const THeaderData& H) {
  for (const QString& T : H.Texts) S << T;
  S << H.Edition << H.HeaderFlag << H.Guid << H.ChartIndex << H.ProductCode << H.DatumKind << H.DatumName1
    << H.DatumName2 << H.ShiftLat << H.ShiftLon << H.HasVariation << H.Variation << H.Drift << H.VariationDate
    << H.Rotation << H.UpdateDate << static_cast<qint32>(H.Items.size());
  for (const auto& I : H.Items) S << I.Kind << I.FileName << I.Caption;
  S << H.Width << H.Height << H.Version;
}

bool ReadHeader(QDataStream& S, THeaderData& H) {
  for (QString& T : H.Texts) S >> T;
  qint32 Count = 0;
  S >> H.Edition >> H.HeaderFlag >> H.Guid >> H.ChartIndex >> H.ProductCode >> H.DatumKind >> H.DatumName1 >>
      H.DatumName2 >> H.ShiftLat >> H.ShiftLon >> H.HasVariation >> H.Variation >> H.Drift >> H.VariationDate >>
      H.Rotation >> H.UpdateDate >> Count;
  if (S.status() != QDataStream::Ok || Count < 0 || Count > 1000) return false;
  H.Items.resize(static_cast<size_t>(Count));
  for (auto& I : H.Items) S >> I.Kind >> I.FileName >> I.Caption;
  S >> H.Width >> H.Height >> H.Version;
  return S.status() == QDataStream::Ok;
}

// --- BSB/KAP text header: records "XXX/KEY=VALUE,KEY=VALUE", continued on lines that begin with
// blanks. A field without "=" belongs to the value before it ("RA=1000,800").
struct TBSBRecord {
  QString Type;
  QString Raw;
  std::map<QString, QString> Fields;
};

std::vector<TBSBRecord> ReadBSBHeader(const QString& FileName) {
  std::vector<TBSBRecord> Records;
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return Records;
  QByteArray Bytes = File.read(MaxBSBHeader);
  // NO1 files store every byte raised by 9 ("NOS/" reads "WX\8").
  if (!Bytes.contains("BSB/") && !Bytes.contains("NOS/") && Bytes.contains("WX\\8"))
    for (char& C : Bytes) C = static_cast<char>(static_cast<uint8_t>(C) - 9);
  const qsizetype End = Bytes.indexOf('\x1A');
  if (End >= 0) Bytes.truncate(End);
  QStringList Lines;
  for (const QByteArray& Line : Bytes.split('\n')) {
    QString Text = QString::fromLatin1(Line);
    Text.remove(QLatin1Char('\r'));
    if (Text.startsWith(QLatin1Char(' ')) && !Lines.isEmpty()) {
      Lines.last() += QLatin1Char(',') + Text.trimmed();
    } else if (Text.size() > 4 && Text[3] == QLatin1Char('/')) {
      Lines.append(Text);
    }
  }
  for (const QString& Line : Lines) {
    TBSBRecord R;
    R.Type = Line.left(3).toUpper();
    R.Raw = Line.mid(4).trimmed();
    QString Key;
    for (const QString& Part : R.Raw.split(QLatin1Char(','))) {
      const qsizetype Eq = Part.indexOf(QLatin1Char('='));
      if (Eq > 0) {
        Key = Part.left(Eq).trimmed().toUpper();
        R.Fields[Key] = Part.mid(Eq + 1).trimmed();
      } else if (!Key.isEmpty()) {
        R.Fields[Key] += QLatin1Char(',') + Part.trimmed();
      }
    }
    Records.push_back(std::move(R));
  }
  return Records;
}

const TBSBRecord* FindRecord(const std::vector<TBSBRecord>& Records, const char* Type) {
  for (const auto& R : Records)
    if (R.Type == QLatin1String(Type)) return &R;
  return nullptr;
}

QString Field(const TBSBRecord* R, const char* Key) {
  if (!R) return {};
  const auto It = R->Fields.find(QLatin1String(Key));
  return It == R->Fields.end() ? QString() : It->second;
}

void FillFromBSB(const QString& FileName, THeaderData& H) {
  const auto Records = ReadBSBHeader(FileName);
  const TBSBRecord* Bsb = FindRecord(Records, "BSB");
  if (!Bsb) Bsb = FindRecord(Records, "NOS");
  const TBSBRecord* Knp = FindRecord(Records, "KNP");
  const TBSBRecord* Ced = FindRecord(Records, "CED");
  const TBSBRecord* Ntm = FindRecord(Records, "NTM");
  H.Text(TZRC2HeaderText::Title) = Field(Bsb, "NA");
  H.Text(TZRC2HeaderText::Number) = Field(Bsb, "NU");
  H.Text(TZRC2HeaderText::SourceName) = Field(Bsb, "NA");
  H.Text(TZRC2HeaderText::ChartSetName) = Field(FindRecord(Records, "CHT"), "NA");
  const QString Scale = Field(Knp, "SC");
  if (!Scale.isEmpty()) H.Text(TZRC2HeaderText::OriginalScale) = QStringLiteral("1:") + Scale;
  H.Text(TZRC2HeaderText::DepthUnits) = Field(Knp, "UN");
  H.Text(TZRC2HeaderText::RevisionDate) = Field(Ced, "ED");
  if (const TBSBRecord* Crr = FindRecord(Records, "CRR")) H.Text(TZRC2HeaderText::SourceCopyright) = Crr->Raw;
  H.Edition = Field(Ced, "SE").toInt();
  H.DatumName1 = Field(Knp, "GD");
  H.DatumName2 = Field(Knp, "SD");
  H.Rotation = Field(Knp, "SK").toDouble() * DegToRad;
  if (const TBSBRecord* Dtm = FindRecord(Records, "DTM")) {
    // Shifts in seconds of arc, latitude first.
    const QStringList Parts = Dtm->Raw.split(QLatin1Char(','));
    if (Parts.size() >= 2) {
      const double Lat = Parts[0].trimmed().toDouble() / 3600.0 * DegToRad;
      const double Lon = Parts[1].trimmed().toDouble() / 3600.0 * DegToRad;
      if (Lat != 0 || Lon != 0) {
        H.DatumKind = 1;
        H.ShiftLat = Lat;
        H.ShiftLon = Lon;
      }
    }
  }
  const QString Notice = Field(Ntm, "NE");
  if (!Notice.isEmpty()) H.Text(TZRC2HeaderText::UpdateInfo) = QStringLiteral("Notice to Mariners ") + Notice;
  H.UpdateDate = DateToDateTime(ParseDate(Field(Ntm, "ND")));
  if (const TBSBRecord* Ver = FindRecord(Records, "VER")) {
    const QStringList Parts = Ver->Raw.split(QLatin1Char('.'));
    const uint32_t Major = static_cast<uint32_t>(std::clamp(Parts.value(0).toInt(), 0, 255));
    const uint32_t Minor = static_cast<uint32_t>(std::clamp(Parts.value(1).left(2).toInt(), 0, 255));
    H.Version = Major << 24 | Minor << 16;
  } else {
    H.Version = 0x02000000;  // files without "VER/" are taken as version 2
  }
}

QString Meta(GDALDatasetH Ds, const char* Name) {
  return QString::fromUtf8(GDALGetMetadataItem(Ds, Name, nullptr)).trimmed();
}

void FillFromMetadata(GDALDatasetH Ds, THeaderData& H) {
  static const std::array<std::pair<TZRC2HeaderText, const char*>, 16> Items{{
      {TZRC2HeaderText::Title, "CHART_TITLE"},
      {TZRC2HeaderText::Number, "CHART_NUMBER"},
      {TZRC2HeaderText::ChartSetName, "CHART_SET"},
      {TZRC2HeaderText::ModuleID, "CHART_MODULE_ID"},
      {TZRC2HeaderText::ProductID, "CHART_PRODUCT_ID"},
      {TZRC2HeaderText::CopyMaker, "CHART_COPY_MAKER"},
      {TZRC2HeaderText::LegendFileName, "CHART_LEGEND"},
      {TZRC2HeaderText::Disclaimer, "CHART_DISCLAIMER"},
      {TZRC2HeaderText::RevisionDate, "CHART_REVISION_DATE"},
      {TZRC2HeaderText::SourceName, "CHART_SOURCE_NAME"},
      {TZRC2HeaderText::SourceCopyright, "CHART_SOURCE_COPYRIGHT"},
      {TZRC2HeaderText::SourcePublisher, "CHART_SOURCE_PUBLISHER"},
      {TZRC2HeaderText::DepthUnits, "CHART_DEPTH_UNITS"},
      {TZRC2HeaderText::HeightUnits, "CHART_HEIGHT_UNITS"},
      {TZRC2HeaderText::UpdateInfo, "CHART_UPDATE_INFO"},
      {TZRC2HeaderText::OriginalScale, "CHART_SCALE"},
  }};
  for (const auto& [Text, Name] : Items) H.Text(Text) = Meta(Ds, Name);
  QString& Scale = H.Text(TZRC2HeaderText::OriginalScale);
  if (!Scale.isEmpty() && !Scale.contains(QLatin1Char(':'))) Scale = QStringLiteral("1:") + Scale;
  auto Fallback = [&](TZRC2HeaderText Text, const char* Name) {
    if (H.Text(Text).isEmpty()) H.Text(Text) = Meta(Ds, Name);
  };
  Fallback(TZRC2HeaderText::Title, "TIFFTAG_DOCUMENTNAME");
  Fallback(TZRC2HeaderText::SourceCopyright, "TIFFTAG_COPYRIGHT");
  Fallback(TZRC2HeaderText::SourcePublisher, "TIFFTAG_ARTIST");
  Fallback(TZRC2HeaderText::RevisionDate, "TIFFTAG_DATETIME");
  H.Edition = Meta(Ds, "CHART_EDITION").toInt();
  H.ChartIndex = std::clamp(Meta(Ds, "CHART_INDEX").toInt(), 0, 63);
  H.ProductCode = Meta(Ds, "CHART_PRODUCT_CODE").toInt();
  H.UpdateDate = DateToDateTime(ParseDate(Meta(Ds, "CHART_UPDATE_DATE")));
  bool HasVariation = false;
  const double Variation = Meta(Ds, "CHART_VARIATION").toDouble(&HasVariation);
  if (HasVariation) {
    H.HasVariation = true;
    H.Variation = Variation * DegToRad;
    H.Drift = Meta(Ds, "CHART_VARIATION_DRIFT").toDouble() * DegToRad / SecondsPerYear;
    H.VariationDate = DateToDateTime(ParseDate(Meta(Ds, "CHART_VARIATION_DATE")));
  }
  for (int N = 1; N <= 1000; ++N) {
    const QString File = Meta(Ds, QStringLiteral("CHART_INFO_%1_FILE").arg(N).toLatin1().constData());
    if (File.isEmpty()) break;
    H.Items.push_back({0, File, Meta(Ds, QStringLiteral("CHART_INFO_%1_CAPTION").arg(N).toLatin1().constData())});
  }
}

TGUID MakeGuid(const QString& FileName, const QString& Format, const THeaderData& H) {
  static const QUuid Namespace(QStringLiteral("{6b1d7f2e-3c55-4d0a-9a57-0c2f4e8b1a61}"));
  const QString Number = H.Texts[static_cast<size_t>(TZRC2HeaderText::Number)];
  const QString Title = H.Texts[static_cast<size_t>(TZRC2HeaderText::Title)];
  const QString Set = H.Texts[static_cast<size_t>(TZRC2HeaderText::ChartSetName)];
  // The raster size keeps apart the panels of one chart that share its number and title.
  if (!Number.isEmpty() || !Title.isEmpty())
    return UuidToGUID(QUuid::createUuidV5(
        Namespace, QStringLiteral("%1|%2|%3|%4|%5x%6").arg(Format, Set, Number, Title).arg(H.Width).arg(H.Height).toUtf8()));
  QFile File(FileName);
  QCryptographicHash Hash(QCryptographicHash::Sha1);
  if (File.open(QIODevice::ReadOnly)) {
    const qint64 Size = File.size();
    Hash.addData(QByteArray::number(Size));
    Hash.addData(File.read(GuidSampleBytes));
    if (Size > GuidSampleBytes && File.seek(std::max(GuidSampleBytes, Size - GuidSampleBytes)))
      Hash.addData(File.read(GuidSampleBytes));
  }
  return UuidToGUID(QUuid::createUuidV5(Namespace, Hash.result()));
}

// The dataset's own transform from pixels to its coordinate system; false when it has none (GDAL
// then gives the identity) or no coordinate system to go with it.
bool OwnGeoTransform(GDALDatasetH Ds, std::array<double, 6>& Gt) {
  constexpr std::array<double, 6> Identity{0, 1, 0, 0, 0, 1};
  return GDALGetGeoTransform(Ds, Gt.data()) == CE_None && Gt != Identity && GDALGetSpatialRef(Ds);
}

bool HasGeoreference(GDALDatasetH Ds) {
  std::array<double, 6> Gt{};
  return OwnGeoTransform(Ds, Gt) || (GDALGetGCPCount(Ds) >= 3 && GDALGetGCPSpatialRef(Ds));
}

// Reads the header of FileName; Status and Reason say why it cannot be used.
THeaderData ReadChartHeader(const QString& FileName, int32_t& Status, QString& Reason) {
  THeaderData H;
  Status = ZRC2StatusOk;
  Reason.clear();
  if (!QFileInfo(FileName).isFile()) {
    Status = ZRC2StatusFileMissing;
    Reason = QStringLiteral("The chart file does not exist: %1").arg(FileName);
    return H;
  }
  TQuietGDAL Quiet;
  TDataset Ds = OpenDataset(FileName);
  if (!Ds || GDALGetRasterCount(Ds.get()) < 1) {
    Status = ZRC2StatusUnreadable;
    Reason = QStringLiteral("Not a raster chart that can be read: %1 (%2)").arg(FileName, TQuietGDAL::LastMessage(QStringLiteral("no reason given by the reader")));
    return H;
  }
  const GDALDatasetH D = Ds.get();
  H.Width = GDALGetRasterXSize(D);
  H.Height = GDALGetRasterYSize(D);
  const QString Format = QString::fromLatin1(GDALGetDriverShortName(GDALGetDatasetDriver(D)));
  if (Format == QLatin1String("BSB")) {
    FillFromBSB(FileName, H);
  } else {
    FillFromMetadata(D, H);
    std::array<double, 6> Gt{};
    if (GDALGetGeoTransform(D, Gt.data()) == CE_None && (Gt[2] != 0 || Gt[4] != 0))
      H.Rotation = std::atan2(-Gt[4], Gt[1]);
    if (const OGRSpatialReferenceH Srs = GDALGetSpatialRef(D)) {
      H.DatumName1 = QString::fromUtf8(OSRGetAttrValue(Srs, "DATUM", 0));
    }
  }
  H.Guid = MakeGuid(FileName, Format, H);
  if (!HasGeoreference(D)) {
    Status = ZRC2StatusNotGeoreferenced;
    Reason = QStringLiteral("The chart has no georeference: %1").arg(FileName);
  } else if ((H.Version >> 24) > 3 && Format == QLatin1String("BSB")) {
    Status = ZRC2StatusNewerVersion;
    Reason = QStringLiteral("The chart is made for a newer chart format (version %1): %2")
                 .arg(H.Version >> 24)
                 .arg(FileName);
  }
  return H;
}

// --- Objects of the header and the information.

class TZRC2ChartHeader final : public IZRC2ChartHeader {
 public:
  void Assign(const THeaderData& H) {
    FData = H;
    for (size_t I = 0; I < FTexts.size(); ++I) FTexts[I].Assign(H.Texts[I].toStdString());
    FDatum.Kind = H.DatumKind;
    FDatum.Name1.Assign(H.DatumName1.toStdString());
    FDatum.Name2.Assign(H.DatumName2.toStdString());
    FDatum.ShiftLat = H.ShiftLat;
    FDatum.ShiftLon = H.ShiftLon;
    FVariation = {H.HasVariation, H.Variation, H.Drift, H.VariationDate};
  }
  const THeaderData& Data() const { return FData; }

  const KvString* GetText(TZRC2HeaderText Text) const override {
    static const KvString Empty;
    const auto I = static_cast<size_t>(Text);
    return I < FTexts.size() ? &FTexts[I] : &Empty;
  }
  int32_t GetEditionNumber() const override { return FData.Edition; }
  uint8_t GetHeaderFlag() const override { return FData.HeaderFlag; }
  const TGUID* GetGUID() const override { return &FData.Guid; }
  int32_t GetChartIndex() const override { return FData.ChartIndex; }
  int32_t GetProductCode() const override { return FData.ProductCode; }
  const TZRC2ChartDatum* GetDatum() const override { return &FDatum; }
  const TZRC2MagneticVariation* GetMagneticVariation() const override { return &FVariation; }
  double GetRotation() const override { return FData.Rotation; }
  TDateTime GetUpdateDate() const override { return FData.UpdateDate; }
  int32_t GetAdditionalInfoCount() const override { return static_cast<int32_t>(FData.Items.size()); }
  bool GetAdditionalInfo(int32_t Index, int32_t& Kind, KvString* FileName, KvString* Caption) const override {
    if (Index < 0 || Index >= GetAdditionalInfoCount()) return false;
    const auto& Item = FData.Items[static_cast<size_t>(Index)];
    Kind = Item.Kind;
    if (FileName) FileName->Assign(Item.FileName.toStdString());
    if (Caption) Caption->Assign(Item.Caption.toStdString());
    return true;
  }
  int32_t GetWidth() const override { return FData.Width; }
  int32_t GetHeight() const override { return FData.Height; }

 private:
  THeaderData FData;
  std::array<KvString, static_cast<size_t>(TZRC2HeaderText::Count)> FTexts;
  TZRC2ChartDatum FDatum;
  TZRC2MagneticVariation FVariation;
};

class TZRC2ChartUpdate final : public IZRC2ChartUpdate {
 public:
  TDateTime FDate = 0;
  KvString FInfo;
  TDateTime GetDate() const override { return FDate; }
  const KvString* GetInfo() const override { return &FInfo; }
};

class TZRC2ChartInfo final : public IZRC2ChartInfo {
 public:
  explicit TZRC2ChartInfo(const QString& FileName) : FFileName(FileName.toStdString()) {}

  void Set(int32_t Status, const QString& Reason, const THeaderData& Header, int64_t Stamp, int64_t Size) {
    FStatus = Status;
    FReason.Assign(Reason.toStdString());
    FHeader.Assign(Header);
    FStamp = Stamp;
    FSize = Size;
    FVersion = Header.Version;
    FUpdate.FDate = Header.UpdateDate;
    FUpdate.FInfo.Assign(Header.Texts[static_cast<size_t>(TZRC2HeaderText::UpdateInfo)].toStdString());
  }
  int64_t Size() const { return FSize; }
  const THeaderData& HeaderData() const { return FHeader.Data(); }
  QString Reason() const { return KvToQString(FReason); }

  const KvString* GetFileName() const override { return &FFileName; }
  int32_t GetStatus() const override { return FStatus; }
  const KvString* GetStatusText() const override { return &FReason; }
  const IZRC2ChartHeader* GetHeader() const override { return &FHeader; }
  int64_t GetFileStamp() const override { return FStamp; }
  const uint32_t* GetVersion() const override { return &FVersion; }
  const IZRC2ChartUpdate* GetUpdate() const override { return FUpdate.FDate > 0 ? &FUpdate : nullptr; }

 private:
  KvString FFileName;
  int32_t FStatus = ZRC2StatusFileMissing;
  KvString FReason;
  TZRC2ChartHeader FHeader;
  int64_t FStamp = 0;
  int64_t FSize = -1;
  uint32_t FVersion = 0;
  TZRC2ChartUpdate FUpdate;
};

class TZRC2ChartInfoManager final : public IZRC2ChartInfoManager {
 public:
  explicit TZRC2ChartInfoManager(uint32_t ProgramVersion) : FProgramVersion(ProgramVersion) {}

  IZRC2ChartInfo* GetChartInfo(KvStrView FileName, int32_t& Status) override {
    const QString Name = KvToQString(FileName);
    auto& Slot = FInfos[Name];
    if (!Slot) Slot = std::make_unique<TZRC2ChartInfo>(Name);
    const QFileInfo File(Name);
    const int64_t Stamp = File.exists() ? File.lastModified().toMSecsSinceEpoch() : 0;
    const int64_t Size = File.exists() ? File.size() : -1;
    const bool Known = Slot->Size() >= 0 && Slot->Size() == Size && Slot->GetFileStamp() == Stamp &&
                       Slot->GetStatus() != ZRC2StatusFileMissing;
    if (!Known) {
      int32_t ReadStatus = 0;
      QString Reason;
      const THeaderData Header = ReadChartHeader(Name, ReadStatus, Reason);
      Slot->Set(ReadStatus, Reason, Header, Stamp, ReadStatus == ZRC2StatusFileMissing ? -1 : Size);
      FSavedAs.clear();
    }
    Status = Slot->GetStatus();
    return Slot.get();
  }

  void LoadFromFile(KvStrView FileName, IKvError*& Error) override {
    Error = nullptr;
    const QString Name = KvToQString(FileName);
    // Whatever comes of it, that file may no longer hold what this manager holds.
    if (FSavedAs == Name) FSavedAs.clear();
    QFile File(Name);
    if (!File.open(QIODevice::ReadOnly)) {
      KvSetError(Error, QStringLiteral("Could not open the chart cache file %1").arg(Name));
      return;
    }
    if (File.size() > MaxCacheFile) {
      KvSetError(Error, QStringLiteral("The chart cache file %1 is too large").arg(Name));
      return;
    }
    QDataStream S(File.readAll());
    S.setVersion(QDataStream::Qt_6_4);
    quint32 Signature = 0, Format = 0, Program = 0;
    qint32 Count = 0;
    S >> Signature >> Format >> Program >> Count;
    if (S.status() != QDataStream::Ok || Signature != CacheSignature || Format != CacheFormatVersion || Count < 0) {
      KvSetError(Error, QStringLiteral("Not a chart cache file of this program: %1").arg(Name));
      return;
    }
    if (Program != FProgramVersion) return;  // another program version reads its headers anew
    std::map<QString, std::unique_ptr<TZRC2ChartInfo>> Loaded;
    for (qint32 I = 0; I < Count; ++I) {
      QString Chart, Reason;
      qint32 Status = 0;
      qint64 Stamp = 0, Size = 0;
      THeaderData Header;
      S >> Chart >> Status >> Reason >> Stamp >> Size;
      if (S.status() != QDataStream::Ok || !ReadHeader(S, Header)) {
        KvSetError(Error, QStringLiteral("The chart cache file %1 is damaged").arg(Name));
        return;
      }
      auto Info = std::make_unique<TZRC2ChartInfo>(Chart);
      Info->Set(Status, Reason, Header, Stamp, Size);
      Loaded[Chart] = std::move(Info);
    }
    // Entries handed out already stay where they are.
    const bool Whole = FInfos.empty();
    for (auto& [Key, Info] : Loaded)
      if (!FInfos.count(Key)) FInfos[Key] = std::move(Info);
    FSavedAs = Whole ? Name : QString();
  }

  void SaveToFile(KvStrView FileName, IKvError*& Error) override {
    Error = nullptr;
    const QString Name = KvToQString(FileName);
    // The program saves at every start and end; a start that found every header in the cache
    // would write the same bytes again.
    if (Name == FSavedAs && QFileInfo::exists(Name)) return;
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QByteArray Bytes;
    {
      QDataStream S(&Bytes, QIODevice::WriteOnly);
      S.setVersion(QDataStream::Qt_6_4);
      S << CacheSignature << CacheFormatVersion << FProgramVersion << static_cast<qint32>(FInfos.size());
      for (const auto& [Key, Info] : FInfos) {
        S << Key << Info->GetStatus() << Info->Reason() << static_cast<qint64>(Info->GetFileStamp())
          << static_cast<qint64>(Info->Size());
        WriteHeader(S, Info->HeaderData());
      }
    }
    QSaveFile File(Name);
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit()) {
      KvSetError(Error, QStringLiteral("Could not write the chart cache file %1: %2").arg(Name, File.errorString()));
      return;
    }
    FSavedAs = Name;
  }

  int32_t GetCount() const override { return static_cast<int32_t>(FInfos.size()); }

 private:
  uint32_t FProgramVersion = 0;
  std::map<QString, std::unique_ptr<TZRC2ChartInfo>> FInfos;
  // The cache file that holds exactly FInfos (loaded into an empty manager or saved, and no
  // header read since); "" when none does.
  QString FSavedAs;
};

}  // namespace

// --- The pixels of an opened chart.

class TZRC2ChartSource {
 public:
  enum class TKind { Palette, Gray, GrayAlpha, RGB, RGBA };

  static std::shared_ptr<TZRC2ChartSource> Open(const QString& FileName, QString& Reason) {
    static std::atomic<uint64_t> NextSerial{1};
    TQuietGDAL Quiet;
    TDataset Ds = OpenDataset(FileName);
    if (!Ds) {
      Reason = QStringLiteral("Could not open the chart %1 (%2)").arg(FileName, TQuietGDAL::LastMessage(QStringLiteral("no reason given by the reader")));
      return nullptr;
    }
    auto S = std::make_shared<TZRC2ChartSource>();
    S->FFileName = FileName;
    S->FSerial = NextSerial++;
    const GDALDatasetH D = Ds.get();
    S->FWidth = GDALGetRasterXSize(D);
    S->FHeight = GDALGetRasterYSize(D);
    const int Bands = GDALGetRasterCount(D);
    const GDALRasterBandH First = GDALGetRasterBand(D, 1);
    if (Bands >= 3) {
      S->FKind = Bands >= 4 && GDALGetRasterColorInterpretation(GDALGetRasterBand(D, 4)) == GCI_AlphaBand
                     ? TKind::RGBA
                     : TKind::RGB;
    } else if (const GDALColorTableH Table = GDALGetRasterColorTable(First);
               Table && GDALGetRasterColorInterpretation(First) == GCI_PaletteIndex) {
      S->FKind = TKind::Palette;
      const int Count = std::min(GDALGetColorEntryCount(Table), 256);
      for (int I = 0; I < Count; ++I) {
        GDALColorEntry E{};
        GDALGetColorEntryAsRGB(Table, I, &E);
        S->FPalette[static_cast<size_t>(I)] = uint32_t(E.c4 & 0xFF) << 24 | uint32_t(E.c1 & 0xFF) << 16 |
                                              uint32_t(E.c2 & 0xFF) << 8 | uint32_t(E.c3 & 0xFF);
      }
    } else {
      S->FKind = Bands == 2 ? TKind::GrayAlpha : TKind::Gray;
    }
    S->FReaders.push_back(std::move(Ds));
    return S;
  }

  ~TZRC2ChartSource() = default;

  bool Decode(int32_t Level, int32_t Column, int32_t Row, uint32_t* Pixels, QString& Error, bool& OutOfMemory) {
    OutOfMemory = false;
    std::fill(Pixels, Pixels + ZRC2TileSize * ZRC2TileSize, 0u);
    const int64_t Span = int64_t(ZRC2TileSize) << Level;
    const int64_t X = Column * Span, Y = Row * Span;
    if (X >= FWidth || Y >= FHeight) return true;
    const int W = static_cast<int>(std::min<int64_t>(Span, FWidth - X));
    const int H = static_cast<int>(std::min<int64_t>(Span, FHeight - Y));
    const int BW = std::max(1, static_cast<int>((W + (int64_t(1) << Level) - 1) >> Level));
    const int BH = std::max(1, static_cast<int>((H + (int64_t(1) << Level) - 1) >> Level));
    const int Channels = FKind == TKind::RGBA ? 4 : FKind == TKind::RGB ? 3 : FKind == TKind::GrayAlpha ? 2 : 1;
    std::vector<uint8_t> Buffer;
    try {
      Buffer.resize(size_t(BW) * BH * Channels);
    } catch (const std::bad_alloc&) {
      OutOfMemory = true;
      Error = QStringLiteral("Out of memory decoding %1").arg(FFileName);
      return false;
    }
    TDataset Reader = Borrow(Error);
    if (!Reader) return false;
    TQuietGDAL Quiet;
    std::array<int, 4> BandMap{1, 2, 3, 4};
    const CPLErr Result = GDALDatasetRasterIO(Reader.get(), GF_Read, static_cast<int>(X), static_cast<int>(Y), W, H,
                                              Buffer.data(), BW, BH, GDT_Byte, Channels, BandMap.data(), Channels,
                                              BW * Channels, 1);
    if (Result != CE_None) {
      Error = QStringLiteral("Could not decode %1 (%2)").arg(FFileName, TQuietGDAL::LastMessage(QStringLiteral("no reason given by the reader")));
      Return(std::move(Reader));
      return false;
    }
    Return(std::move(Reader));
    for (int R = 0; R < BH; ++R) {
      const uint8_t* In = Buffer.data() + size_t(R) * BW * Channels;
      uint32_t* Out = Pixels + size_t(R) * ZRC2TileSize;
      for (int C = 0; C < BW; ++C, In += Channels) {
        switch (FKind) {
          case TKind::Palette: Out[C] = FPalette[In[0]]; break;
          case TKind::Gray: Out[C] = 0xFF000000u | uint32_t(In[0]) * 0x010101u; break;
          case TKind::GrayAlpha: Out[C] = uint32_t(In[1]) << 24 | uint32_t(In[0]) * 0x010101u; break;
          case TKind::RGB: Out[C] = 0xFF000000u | uint32_t(In[0]) << 16 | uint32_t(In[1]) << 8 | In[2]; break;
          case TKind::RGBA:
            Out[C] = uint32_t(In[3]) << 24 | uint32_t(In[0]) << 16 | uint32_t(In[1]) << 8 | In[2];
            break;
        }
      }
    }
    return true;
  }

  uint64_t FSerial = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;

  // GDAL datasets serve one thread at a time: each user takes a reader of its own and gives it
  // back when done.
  TDataset Borrow(QString& Error) {
    {
      std::lock_guard Lock(FLock);
      if (!FReaders.empty()) {
        TDataset R = std::move(FReaders.back());
        FReaders.pop_back();
        return R;
      }
    }
    TQuietGDAL Quiet;
    TDataset R = OpenDataset(FFileName);
    if (!R) Error = QStringLiteral("Could not open the chart %1 (%2)").arg(FFileName, TQuietGDAL::LastMessage(QStringLiteral("no reason given by the reader")));
    return R;
  }
  void Return(TDataset Reader) {
    std::lock_guard Lock(FLock);
    if (FReaders.size() < MaxReadersPerChart) FReaders.push_back(std::move(Reader));
  }

 private:
  QString FFileName;
  TKind FKind = TKind::Gray;
  std::array<uint32_t, 256> FPalette{};
  std::mutex FLock;
  std::vector<TDataset> FReaders;
};

uint64_t ZRC2SourceSerial(const TZRC2ChartSource& Source) { return Source.FSerial; }
int32_t ZRC2SourceWidth(const TZRC2ChartSource& Source) { return Source.FWidth; }
int32_t ZRC2SourceHeight(const TZRC2ChartSource& Source) { return Source.FHeight; }
bool ZRC2DecodeTile(TZRC2ChartSource& Source, int32_t Level, int32_t Column, int32_t Row, uint32_t* Pixels,
                    QString& Error, bool& OutOfMemory) {
  return Source.Decode(Level, Column, Row, Pixels, Error, OutOfMemory);
}

namespace {

// The change of x in Srs over one turn of longitude, for systems whose x grows evenly with
// longitude (geographic, Mercator, equirectangular); 0 for any other. Lon (degrees) is a
// longitude inside the chart where the step is measured.
double TurnOf(OGRSpatialReferenceH Srs, double Lon) {
  if (OSRIsGeographic(Srs)) {
    const double Unit = OSRGetAngularUnits(Srs, nullptr);  // radians per unit
    return Unit > 0 ? 2 * std::numbers::pi / Unit : 0;
  }
  const char* Name = OSRGetAttrValue(Srs, "PROJECTION", 0);
  const QByteArray Projection(Name ? Name : "");
  if (!OSRIsProjected(Srs) || !(Projection.startsWith("Mercator") || Projection == "Equirectangular")) return 0;
  TSrs Wgs(OSRNewSpatialReference(nullptr));
  OSRSetWellKnownGeogCS(static_cast<OGRSpatialReferenceH>(Wgs.get()), "WGS84");
  OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(Wgs.get()), OAMS_TRADITIONAL_GIS_ORDER);
  TTransform T(OCTNewCoordinateTransformation(static_cast<OGRSpatialReferenceH>(Wgs.get()), Srs));
  if (!T) return 0;
  // Half-degree steps either side: one of them may cross the projection's own seam.
  std::array<double, 3> X{Lon - 0.5, Lon, Lon + 0.5}, Y{0, 0, 0};
  if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(T.get()), 3, X.data(), Y.data(), nullptr)) return 0;
  const double West = X[1] - X[0], East = X[2] - X[1];
  const double Step = std::fabs(West) < std::fabs(East) ? West : East;
  return std::isfinite(Step) && Step > 0 ? 720 * Step : 0;
}

class TZRC2Chart final : public IZRC2Chart {
 public:
  TZRC2Chart(const IZRC2ChartInfo* Info, std::shared_ptr<TZRC2ChartSource> Source)
      : FInfo(Info), FSource(std::move(Source)) {}

  // False with Reason when the file has no usable georeference.
  bool OpenGeoreference(QString& Reason) {
    TQuietGDAL Quiet;
    const QString FileName = KvToQString(*FInfo->GetFileName());
    // The reader the source opened already; given back for decoding afterwards.
    struct TBorrowed {
      TZRC2ChartSource& Source;
      TDataset Reader;
      ~TBorrowed() {
        if (Reader) Source.Return(std::move(Reader));
      }
    } Ds{*FSource, FSource->Borrow(Reason)};
    if (!Ds.Reader) return false;
    const GDALDatasetH D = Ds.Reader.get();
    OGRSpatialReferenceH Srs = nullptr;
    if (OwnGeoTransform(D, FGt)) {
      Srs = GDALGetSpatialRef(D);
    } else if (GDALGetGCPCount(D) >= 3 && GDALGetGCPSpatialRef(D) &&
               GDALGCPsToGeoTransform(GDALGetGCPCount(D), GDALGetGCPs(D), FGt.data(), TRUE)) {
      Srs = GDALGetGCPSpatialRef(D);
    }
    if (!Srs || !GDALInvGeoTransform(FGt.data(), FInv.data())) {
      Reason = QStringLiteral("The chart has no georeference: %1").arg(FileName);
      return false;
    }
    TSrs Source(OSRClone(Srs));
    TSrs Wgs(OSRNewSpatialReference(nullptr));
    OSRSetWellKnownGeogCS(static_cast<OGRSpatialReferenceH>(Wgs.get()), "WGS84");
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(Source.get()), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(Wgs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    FToWgs.reset(OCTNewCoordinateTransformation(static_cast<OGRSpatialReferenceH>(Source.get()),
                                                static_cast<OGRSpatialReferenceH>(Wgs.get())));
    FFromWgs.reset(OCTNewCoordinateTransformation(static_cast<OGRSpatialReferenceH>(Wgs.get()),
                                                  static_cast<OGRSpatialReferenceH>(Source.get())));
    if (!FToWgs || !FFromWgs) {
      Reason = QStringLiteral("The chart's coordinate system cannot be converted to WGS 84: %1").arg(FileName);
      return false;
    }
    // The chart's centre, for positions given a full turn away from it: a chart across the date
    // line runs past 180 degrees, while the engine names longitudes in (-180, 180].
    FCentreX = FGt[0] + FSource->FWidth / 2.0 * FGt[1] + FSource->FHeight / 2.0 * FGt[2];
    const double CentreY = FGt[3] + FSource->FWidth / 2.0 * FGt[4] + FSource->FHeight / 2.0 * FGt[5];
    double Lon = FCentreX, Lat = CentreY;
    if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(FToWgs.get()), 1, &Lon, &Lat, nullptr) ||
        !std::isfinite(Lon)) {
      Reason = QStringLiteral("The chart's centre lies outside its coordinate system: %1").arg(FileName);
      return false;
    }
    FCentreLon = Lon;
    FTurn = TurnOf(static_cast<OGRSpatialReferenceH>(Source.get()), Lon);
    return true;
  }

  std::shared_ptr<TZRC2ChartSource> SharedSource() const { return FSource; }

  const IZRC2ChartInfo* GetInfo() const override { return FInfo; }
  void GetName(KvString* Name) const override {
    const IZRC2ChartHeader* H = FInfo->GetHeader();
    const std::string_view Number = H->GetText(TZRC2HeaderText::Number)->View();
    std::string Text(H->GetText(TZRC2HeaderText::Title)->View());
    if (Text.empty()) Text = QFileInfo(QString::fromUtf8(FInfo->GetFileName()->Data())).fileName().toStdString();
    if (!Number.empty()) Text = std::string(Number) + " - " + Text;
    Name->Assign(Text);
  }
  void SetEnabled(bool Enabled) override { FEnabled = Enabled; }
  bool GetEnabled() const override { return FEnabled; }
  int32_t GetWidth() const override { return FSource->FWidth; }
  int32_t GetHeight() const override { return FSource->FHeight; }
  double GetRotation() const override { return FInfo->GetHeader()->GetRotation(); }

  bool PixelToLatLon(double X, double Y, TZRC2LatLon& Position) const override {
    double Px = FGt[0] + X * FGt[1] + Y * FGt[2];
    double Py = FGt[3] + X * FGt[4] + Y * FGt[5];
    if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(FToWgs.get()), 1, &Px, &Py, nullptr)) return false;
    if (!std::isfinite(Px) || !std::isfinite(Py)) return false;
    // East of a chart across the date line comes out above 180 degrees.
    double Lon = std::remainder(Px, 360.0);
    if (Lon <= -180.0) Lon += 360.0;
    Position.Lat = Py * DegToRad;
    Position.Lon = Lon * DegToRad;
    return true;
  }
  bool LatLonToPixel(const TZRC2LatLon& Position, double& X, double& Y) const override {
    // The copy of the longitude a whole number of turns away that lies nearest the chart.
    double Px = Position.Lon / DegToRad;
    if (!std::isfinite(Px)) return false;
    Px += 360.0 * std::round((FCentreLon - Px) / 360.0);
    double Py = Position.Lat / DegToRad;
    if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(FFromWgs.get()), 1, &Px, &Py, nullptr)) return false;
    // The projection may bring the longitude back into its own range: its eastings repeat.
    if (FTurn > 0 && std::isfinite(Px)) Px += FTurn * std::round((FCentreX - Px) / FTurn);
    X = FInv[0] + Px * FInv[1] + Py * FInv[2];
    Y = FInv[3] + Px * FInv[4] + Py * FInv[5];
    return std::isfinite(X) && std::isfinite(Y);
  }

 private:
  const IZRC2ChartInfo* FInfo = nullptr;
  std::shared_ptr<TZRC2ChartSource> FSource;
  bool FEnabled = false;
  std::array<double, 6> FGt{0, 1, 0, 0, 0, 1};
  std::array<double, 6> FInv{0, 1, 0, 0, 0, 1};
  TTransform FToWgs;
  TTransform FFromWgs;
  double FCentreLon = 0;  // degrees, as the chart's coordinate system gives it
  double FCentreX = 0;    // in the chart's coordinate system
  double FTurn = 0;       // its x for one turn of longitude; 0 where x does not repeat
};

}  // namespace

std::shared_ptr<TZRC2ChartSource> ZRC2ChartSourceOf(const IZRC2Chart* Chart) {
  const auto* C = dynamic_cast<const TZRC2Chart*>(Chart);
  return C ? C->SharedSource() : nullptr;
}

IZRC2ChartInfoManager* ZRC2ChartInfoManagerCreate(uint32_t ProgramVersion) {
  return new TZRC2ChartInfoManager(ProgramVersion);
}

IZRC2Chart* ZRC2ChartCreate1(const IZRC2ChartInfo* Info, int32_t& Extra, int32_t& Status) {
  Extra = 0;
  if (!Info) {
    Status = ZRC2StatusUnreadable;
    return nullptr;
  }
  Status = Info->GetStatus();
  if (Status != ZRC2StatusOk) return nullptr;
  const QString FileName = KvToQString(*Info->GetFileName());
  if (!QFileInfo(FileName).isFile()) {
    Status = ZRC2StatusFileMissing;
    return nullptr;
  }
  QString Reason;
  auto Source = TZRC2ChartSource::Open(FileName, Reason);
  if (!Source) {
    Status = ZRC2StatusUnreadable;
    return nullptr;
  }
  auto Chart = std::make_unique<TZRC2Chart>(Info, std::move(Source));
  if (!Chart->OpenGeoreference(Reason)) {
    Status = ZRC2StatusNotGeoreferenced;
    return nullptr;
  }
  return Chart.release();
}
