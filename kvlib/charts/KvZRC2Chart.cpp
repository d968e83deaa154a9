#include "KvZRC2Chart.h"

#include "KvZRC2ChartSource.h"
#include "KvZRC2TileManager.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/base/KvVolumes.h>
#include <kvlib/geo/KvGDALSupport.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <fcntl.h>
#include <gdal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ogr_srs_api.h>
#include <proj.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double SecondsPerYear = 365.25 * 86400.0;
// The BSB text header ends at the first $1A; real headers are a few KiB, this bounds a bad file.
constexpr qint64 MaxBSBHeader = 1 << 20;
constexpr qint64 GuidSampleBytes = 64 * 1024;
constexpr quint32 CacheSignature = 0x48564349;  // "HVCI"
constexpr quint32 CacheFormatVersion = 3;
// A cache file beyond this is not ours (a few KiB per chart).
constexpr qint64 MaxCacheFile = 256 << 20;
constexpr size_t MaxReadersPerChart = 8;

// Chart files opened in this process, for their header or their pixels (ZRC2ChartFileOpens).
std::atomic<int64_t> ChartFileOpens{0};

// What one stat says of a file: a chart list of thousands asks this of every chart at each start,
// where QFileInfo costs several calls and a conversion to local time per file.
struct TFileState {
  bool Exists = false;
  bool Regular = false;
  int64_t Stamp = 0;  // modified, ms since the epoch (UTC)
  int64_t Size = -1;
  uint64_t Device = 0;  // st_dev: the file system it lies on
  // The system would not say whether the file is there (a folder on its way this process may not
  // enter): the file may well be there, it only cannot be read. Why says what refused it.
  bool Denied = false;
  QString Why;
};

TFileState StatFile(const QString& FileName) {
  TFileState F;
  struct stat St {};
  if (::stat(QFile::encodeName(FileName).constData(), &St) != 0) {
    const int Error = errno;
    // No such file, or a file where a folder should be: not there. Anything else keeps the
    // answer from us.
    F.Denied = Error != ENOENT && Error != ENOTDIR;
    if (F.Denied) F.Why = QString::fromLocal8Bit(std::strerror(Error));
    return F;
  }
  F.Exists = true;
  F.Regular = S_ISREG(St.st_mode);
  F.Stamp = int64_t(St.st_mtim.tv_sec) * 1000 + St.st_mtim.tv_nsec / 1000000;
  F.Size = St.st_size;
  F.Device = St.st_dev;
  return F;
}

// Whether this process may read FileName, asked of the system as the decoder will ask it: the
// file's mode, its owner, access lists and the process's privileges all count (mode 000 stops
// another user, not a process that may override file permissions). Why says what refused it.
// Only opened and closed: no byte is read, so the file counts as opened by no one.
bool MayReadFile(const QString& FileName, QString& Why) {
  const int Fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Fd < 0) {
    Why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  ::close(Fd);
  return true;
}

QString NotReadableReason(const QString& FileName, const QString& Why) {
  return QStringLiteral("The chart file cannot be read: %1 (%2)").arg(FileName, Why);
}

QString NoAnswerReason(const QString& FileName) {
  return QStringLiteral("The chart file did not answer within %1 seconds: %2 (it may lie on a drive or network share "
                        "that does not answer)")
      .arg((ZRC2AnswerWait() + 999) / 1000)
      .arg(FileName);
}

std::atomic<int32_t> AnswerWait{10000};
// The mount table set for tests; "" for the system's. Made once and never freed: read by looks
// that come back after the exit handlers ran.
std::mutex& MountTableLock() {
  static auto* Lock = new std::mutex;
  return *Lock;
}
QString& MountTableFile() {
  static auto* File = new QString;
  return *File;
}
// Trivially destroyed: read after the exit handlers too.
std::atomic<int32_t> LeftWaiting{0};

using TClock = std::chrono::steady_clock;

// How often a caller that waits for looks checks how long they take.
std::chrono::milliseconds LookTick() {
  return std::chrono::milliseconds(std::clamp(ZRC2AnswerWait() / 4, 10, 100));
}

// A folder (a module's path, a file's folder) as the stalled folders know it: no trailing "/".
QString FolderKey(const QString& Folder) {
  QString Key = Folder;
  while (Key.size() > 1 && Key.endsWith(u'/')) Key.chop(1);
  return Key;
}

// What a look that did not answer in Folder holds back: the whole share where Folder lies on a
// network file system (a share that stops answering does so for every folder on it), else Folder
// alone. Reads the mount table, never the file system.
QString StallKey(const QString& Folder, const TMountTable& Mounts = ZRC2MountTable()) {
  const QString Mount = Mounts.NetworkMountOf(FolderKey(Folder));
  return Mount.isEmpty() ? FolderKey(Folder) : Mount;
}

// The folders (StallKey) where a look still waits that did not answer in time: a share that
// stopped answering. A file below one of them is not asked while the look waits, which would only
// wait as well. Made once and never freed: a look that comes back after the exit handlers ran
// still finds it.
class TStalledFolders {
 public:
  void Add(const QString& Folder) {
    const std::lock_guard Guard(FLock);
    ++FFolders[FolderKey(Folder)];
  }
  void Remove(const QString& Folder) {
    const std::lock_guard Guard(FLock);
    const auto It = FFolders.find(FolderKey(Folder));
    if (It != FFolders.end() && --It->second <= 0) FFolders.erase(It);
  }
  // Path is one of the folders or lies below one.
  bool Covers(const QString& Path) const {
    const std::lock_guard Guard(FLock);
    for (const auto& [Folder, Count] : FFolders)
      if (Path == Folder || (Path.startsWith(Folder) && Path.size() > Folder.size() &&
                             (Folder.endsWith(u'/') || Path[Folder.size()] == u'/')))
        return true;
    return false;
  }

 private:
  mutable std::mutex FLock;
  std::map<QString, int> FFolders;
};

TStalledFolders& StalledFolders() {
  static auto* Folders = new TStalledFolders;
  return *Folders;
}

// Look() on a thread of its own, waited for at most ZRC2AnswerWait: nothing when it did not answer
// in time (Folder then counts as stalled until it does) or Path lies in a stalled folder.
template <class R, class F>
std::optional<R> LookWithin(const QString& Folder, const QString& Path, F Look) {
  if (StalledFolders().Covers(Path)) return std::nullopt;
  struct TJob {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Abandoned = false;
    QString Stalled;  // the StallKey held back while abandoned
    R Result{};
  };
  const auto Job = std::make_shared<TJob>();
  try {
    std::thread([Job, Look] {
      R Result = Look();
      const std::lock_guard Guard(Job->Lock);
      Job->Result = std::move(Result);
      Job->Finished = true;
      if (Job->Abandoned) {
        StalledFolders().Remove(Job->Stalled);
        --LeftWaiting;
      }
      Job->Done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: looked at here, as it is done without a wait.
    return Look();
  }
  std::unique_lock Guard(Job->Lock);
  if (!Job->Done.wait_for(Guard, std::chrono::milliseconds(ZRC2AnswerWait()), [&] { return Job->Finished; })) {
    Job->Abandoned = true;
    Job->Stalled = StallKey(Folder);
    StalledFolders().Add(Job->Stalled);
    ++LeftWaiting;
    return std::nullopt;
  }
  return std::move(Job->Result);
}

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

// What the BSB header adds to the georeference GDAL reads: the shift to WGS 84, the horizontal
// datum and the border. False with Reason for a value that is not a number, also in a reference
// point (GDAL would read it as 0 and place the chart wrongly without a word).
struct TBSBGeo {
  bool HasShift = false;
  double ShiftLat = 0, ShiftLon = 0;  // degrees added to the chart's positions for WGS 84
  QString Datum;
  std::vector<std::pair<double, double>> Border;  // (latitude, longitude), degrees, the chart's datum
};

// What places a chart's pixels, read with its header and kept in the cache: a chart is opened
// from these without reading its file, which is read only when its pixels are.
struct TGeoInputs {
  std::array<double, 6> Gt{0, 1, 0, 0, 0, 1};
  bool Fitted = true;
  QString Srs;  // WKT of the chart's coordinate system; "" when none was read
  bool IsBSB = false;
  TBSBGeo Bsb;
};

// A chart's place on the earth, sampled once from its georeference when its header is read and
// kept in the cache: a viewer places, sorts and hit-tests a chart by it before (or without) the
// chart's transformations being built.
struct TFootprint {
  std::vector<TZRC2Pixel> Border;    // the border in pixels
  std::vector<TZRC2LatLon> Outline;  // see IZRC2Chart::GetFootprint
  bool HasCentre = false, HasEast = false;
  TZRC2LatLon Centre, East;
  // Every position the chart covers lies within these (radians; longitudes relative to the
  // centre's), unless HasBounds is false.
  bool HasBounds = false;
  double South = 0, North = 0, West = 0, EastLon = 0;

  bool Outside(const TZRC2LatLon& P) const {
    if (!HasBounds) return false;
    const double Lon = std::remainder(P.Lon - Centre.Lon, 2 * std::numbers::pi);
    return !(P.Lat >= South && P.Lat <= North && Lon >= West && Lon <= EastLon);
  }
};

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
  bool DatumUnknown = false;
  TGeoInputs Geo;
  bool HasDusk = false, HasNight = false;
  TFootprint Foot;

  QString& Text(TZRC2HeaderText T) { return Texts[static_cast<size_t>(T)]; }
};

void WriteHeader(QDataStream& S, const THeaderData& H) {
  for (const QString& T : H.Texts) S << T;
  S << H.Edition << H.HeaderFlag << H.Guid << H.ChartIndex << H.ProductCode << H.DatumKind << H.DatumName1
    << H.DatumName2 << H.ShiftLat << H.ShiftLon << H.HasVariation << H.Variation << H.Drift << H.VariationDate
    << H.Rotation << H.UpdateDate << static_cast<qint32>(H.Items.size());
  for (const auto& I : H.Items) S << I.Kind << I.FileName << I.Caption;
  S << H.Width << H.Height << H.Version << H.DatumUnknown;
  const TGeoInputs& G = H.Geo;
  for (const double V : G.Gt) S << V;
  S << G.Fitted << G.Srs.toUtf8() << G.IsBSB << G.Bsb.HasShift << G.Bsb.ShiftLat << G.Bsb.ShiftLon << G.Bsb.Datum
    << static_cast<qint32>(G.Bsb.Border.size());
  for (const auto& [Lat, Lon] : G.Bsb.Border) S << Lat << Lon;
  S << H.HasDusk << H.HasNight;
  const TFootprint& F = H.Foot;
  S << static_cast<qint32>(F.Border.size());
  for (const TZRC2Pixel& P : F.Border) S << P.X << P.Y;
  S << static_cast<qint32>(F.Outline.size());
  for (const TZRC2LatLon& P : F.Outline) S << P.Lat << P.Lon;
  S << F.HasCentre << F.Centre.Lat << F.Centre.Lon << F.HasEast << F.East.Lat << F.East.Lon << F.HasBounds << F.South
    << F.North << F.West << F.EastLon;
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
  S >> H.Width >> H.Height >> H.Version >> H.DatumUnknown;
  TGeoInputs& G = H.Geo;
  for (double& V : G.Gt) S >> V;
  qint32 Points = 0;
  QByteArray Srs;
  S >> G.Fitted >> Srs >> G.IsBSB >> G.Bsb.HasShift >> G.Bsb.ShiftLat >> G.Bsb.ShiftLon >> G.Bsb.Datum >> Points;
  if (S.status() != QDataStream::Ok || Points < 0 || Points > 100000) return false;
  G.Srs = QString::fromUtf8(Srs);
  G.Bsb.Border.resize(static_cast<size_t>(Points));
  for (auto& [Lat, Lon] : G.Bsb.Border) S >> Lat >> Lon;
  S >> H.HasDusk >> H.HasNight;
  TFootprint& F = H.Foot;
  S >> Points;
  if (S.status() != QDataStream::Ok || Points < 0 || Points > 100000) return false;
  F.Border.resize(static_cast<size_t>(Points));
  for (TZRC2Pixel& P : F.Border) S >> P.X >> P.Y;
  S >> Points;
  if (S.status() != QDataStream::Ok || Points < 0 || Points > 1000000) return false;
  F.Outline.resize(static_cast<size_t>(Points));
  for (TZRC2LatLon& P : F.Outline) S >> P.Lat >> P.Lon;
  S >> F.HasCentre >> F.Centre.Lat >> F.Centre.Lon >> F.HasEast >> F.East.Lat >> F.East.Lon >> F.HasBounds >> F.South >>
      F.North >> F.West >> F.EastLon;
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

void FillFromBSB(const std::vector<TBSBRecord>& Records, THeaderData& H) {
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

OGRSpatialReferenceH SrsOf(const TSrs& Srs) { return static_cast<OGRSpatialReferenceH>(Srs.get()); }

TSrs Wgs84Srs() {
  TSrs Wgs(OSRNewSpatialReference(nullptr));
  OSRSetWellKnownGeogCS(SrsOf(Wgs), "WGS84");
  OSRSetAxisMappingStrategy(SrsOf(Wgs), OAMS_TRADITIONAL_GIS_ORDER);
  return Wgs;
}

// Whether x grows evenly with longitude in Srs (geographic, Mercator, equirectangular systems).
bool EvenInLongitude(OGRSpatialReferenceH Srs) {
  if (OSRIsGeographic(Srs)) return true;
  const char* Name = OSRGetAttrValue(Srs, "PROJECTION", 0);
  const QByteArray Projection(Name ? Name : "");
  return OSRIsProjected(Srs) && (Projection.startsWith("Mercator") || Projection == "Equirectangular");
}

// The change of x over one turn of longitude where x grows evenly with longitude (Even), else 0.
// Project takes a geographic system's longitude and latitude to x and y; Lon (degrees) is a
// longitude inside the chart where the step is measured.
double TurnOf(bool Even, OGRCoordinateTransformationH Project, double Lon) {
  if (!Even) return 0;
  // Half-degree steps either side: one of them may cross the projection's own seam.
  std::array<double, 3> X{Lon - 0.5, Lon, Lon + 0.5}, Y{0, 0, 0};
  if (!OCTTransform(Project, 3, X.data(), Y.data(), nullptr)) return 0;
  const double West = X[1] - X[0], East = X[2] - X[1];
  const double Step = std::fabs(West) < std::fabs(East) ? West : East;
  return std::isfinite(Step) && Step > 0 ? 720 * Step : 0;
}

// The projection of a projected system from its own geographic one, longitude (degrees) and
// latitude to easting and northing: a PROJ pipeline read from the system itself, and whether x
// grows evenly with longitude in it.
struct TProjection {
  std::string Pipeline;  // empty where the system is no plain projected one or PROJ cannot write it
  bool Even = false;
};

// Asking PROJ (or GDAL) for the transformation between the two systems instead searches PROJ's
// database and writes both systems out, milliseconds per chart, and a start opens dozens of charts.
TProjection ProjectionOf(const QString& Wkt) {
  struct TContext {
    PJ_CONTEXT* Context = proj_context_create();
    ~TContext() { proj_context_destroy(Context); }
  };
  thread_local TContext Own;
  PJ_CONTEXT* Context = Own.Context;
  TProjection P;
  PJ* Crs = proj_create(Context, Wkt.toUtf8().constData());
  PJ* Conversion =
      Crs && proj_get_type(Crs) == PJ_TYPE_PROJECTED_CRS ? proj_crs_get_coordoperation(Context, Crs) : nullptr;
  // The conversion knows both systems' axes: in the order GDAL's traditional order gives them.
  PJ* Ordered = Conversion ? proj_normalize_for_visualization(Context, Conversion) : nullptr;
  if (Ordered) {
    if (const char* Text = proj_as_proj_string(Context, Ordered, PJ_PROJ_5, nullptr)) P.Pipeline = Text;
    const char* Method = nullptr;
    if (proj_coordoperation_get_method_info(Context, Conversion, &Method, nullptr, nullptr) && Method) {
      const QByteArray Name(Method);
      P.Even = Name.startsWith("Mercator") || Name.contains("Pseudo Mercator") ||
               Name.startsWith("Equidistant Cylindrical");
    }
  }
  for (PJ* Object : {Ordered, Conversion, Crs})
    if (Object) proj_destroy(Object);
  return P;
}

// The transformation the pipeline is (Reverse: backwards), on longitude and latitude as given.
TTransform TransformBy(const std::string& Pipeline, bool Reverse) {
  OGRCoordinateTransformationOptionsH Options = OCTNewCoordinateTransformationOptions();
  OCTCoordinateTransformationOptionsSetOperation(Options, Pipeline.c_str(), Reverse);
  TTransform T(OCTNewCoordinateTransformationEx(nullptr, nullptr, Options));
  OCTDestroyCoordinateTransformationOptions(Options);
  return T;
}

// A datum name reduced to letters and digits, upper case ("World Geodetic System 1984" and
// "WGS-84" compare as what they are).
QString DatumKey(const QString& Name) {
  QString Key;
  for (const QChar C : Name.toUpper())
    if (C.isLetterOrNumber()) Key += C;
  return Key;
}

bool IsWgs84Name(const QString& Name) {
  const QString Key = DatumKey(Name);
  return Key.isEmpty() || Key == QLatin1String("WGS84") || Key == QLatin1String("WGS1984") ||
         Key == QLatin1String("WORLDGEODETICSYSTEM1984");
}

// The geographic coordinate system of a datum that a chart names, in the spellings charts use and
// PROJ's own names; nullptr when neither knows it.
TSrs GeogCSOfDatum(const QString& Name) {
  static const std::map<QString, int> Aliases{
      {QStringLiteral("NAD27"), 4267},           {QStringLiteral("NORTHAMERICAN1927"), 4267},
      {QStringLiteral("NORTHAMERICANDATUM1927"), 4267}, {QStringLiteral("NAD83"), 4269},
      {QStringLiteral("NORTHAMERICAN1983"), 4269}, {QStringLiteral("NORTHAMERICANDATUM1983"), 4269},
      {QStringLiteral("ED50"), 4230},            {QStringLiteral("EUROPEAN1950"), 4230},
      {QStringLiteral("EUROPEANDATUM1950"), 4230}, {QStringLiteral("OSGB36"), 4277},
      {QStringLiteral("OSGB1936"), 4277},        {QStringLiteral("ORDNANCESURVEYOFGREATBRITAIN1936"), 4277},
      {QStringLiteral("WGS72"), 4322},           {QStringLiteral("WORLDGEODETICSYSTEM1972"), 4322},
      {QStringLiteral("ETRS89"), 4258},          {QStringLiteral("TOKYO"), 4301},
      {QStringLiteral("GDA94"), 4283},           {QStringLiteral("NZGD49"), 4272},
      {QStringLiteral("PULKOVO1942"), 4284},     {QStringLiteral("SOUTHAMERICAN1969"), 4618},
      {QStringLiteral("ARC1950"), 4209},         {QStringLiteral("AUSTRALIANGEODETIC1966"), 4202},
      {QStringLiteral("AUSTRALIANGEODETIC1984"), 4203}};
  TSrs Srs(OSRNewSpatialReference(nullptr));
  if (const auto It = Aliases.find(DatumKey(Name)); It != Aliases.end()) {
    if (OSRImportFromEPSG(SrsOf(Srs), It->second) == OGRERR_NONE) return Srs;
    return nullptr;
  }
  // PROJ's database by the exact name of a geographic system.
  PJ_CONTEXT* Context = proj_context_create();
  const QByteArray Query = Name.trimmed().toUtf8();
  const PJ_TYPE Types[] = {PJ_TYPE_GEOGRAPHIC_2D_CRS};
  PJ_OBJ_LIST* List = proj_create_from_name(Context, nullptr, Query.constData(), Types, 1, 0, 1, nullptr);
  bool Found = false;
  if (List && proj_list_get_count(List) == 1) {
    if (PJ* Crs = proj_list_get(Context, List, 0)) {
      if (const char* Wkt = proj_as_wkt(Context, Crs, PJ_WKT2_2019, nullptr)) {
        std::string Text(Wkt);
        char* Cursor = Text.data();
        Found = OSRImportFromWkt(SrsOf(Srs), &Cursor) == OGRERR_NONE;
      }
      proj_destroy(Crs);
    }
  }
  if (List) proj_list_destroy(List);
  proj_context_destroy(Context);
  return Found ? std::move(Srs) : nullptr;
}

bool ParseNumber(const QString& Text, double& Value) {
  bool Ok = false;
  Value = Text.trimmed().toDouble(&Ok);
  return Ok && std::isfinite(Value);
}

// What the BSB header adds to the georeference GDAL reads: the shift to WGS 84, the horizontal
// datum and the border. False with Reason for a value that is not a number, also in a reference
// point (GDAL would read it as 0 and place the chart wrongly without a word).

bool ReadBSBGeo(const std::vector<TBSBRecord>& Records, TBSBGeo& G, QString& Reason) {
  G.Datum = Field(FindRecord(Records, "KNP"), "GD");
  for (const TBSBRecord& R : Records) {
    const bool Ref = R.Type == QLatin1String("REF"), Ply = R.Type == QLatin1String("PLY");
    const bool Dtm = R.Type == QLatin1String("DTM");
    if (!Ref && !Ply && !Dtm) continue;
    const QStringList Parts = R.Raw.split(QLatin1Char(','));
    const qsizetype First = Dtm ? 0 : 1, Count = Ref ? 4 : 2;
    std::array<double, 4> V{};
    if (Parts.size() < First + Count) {
      Reason = QStringLiteral("The record %1/%2 has too few values").arg(R.Type, R.Raw);
      return false;
    }
    for (qsizetype I = 0; I < Count; ++I)
      if (!ParseNumber(Parts[First + I], V[size_t(I)])) {
        Reason = QStringLiteral("The record %1/%2 holds \"%3\", which is not a number")
                     .arg(R.Type, R.Raw, Parts[First + I].trimmed());
        return false;
      }
    if (Dtm) {
      G.HasShift = true;
      G.ShiftLat = V[0] / 3600;
      G.ShiftLon = V[1] / 3600;
    } else if (Ply) {
      G.Border.emplace_back(V[0], V[1]);
    }
  }
  return true;
}

// The bearing on the view's Mercator (WGS 84's ellipsoid) from A to B (degrees in, radians out).
double MercatorBearing(double LatA, double LonA, double LatB, double LonB) {
  static const double E = std::sqrt(1 / 298.257223563 * (2 - 1 / 298.257223563));
  auto Y = [](double Lat) {
    const double S = std::sin(Lat * DegToRad);
    return std::atanh(S) - E * std::atanh(E * S);
  };
  const double Bearing = std::atan2(std::remainder(LonB - LonA, 360.0) * DegToRad, Y(LatB) - Y(LatA));
  return Bearing < 0 ? Bearing + 2 * std::numbers::pi : Bearing;
}

// Pixels to WGS 84 and back for one chart: GDAL's transform to the chart's coordinate system,
// PROJ from there to WGS 84 (for a BSB chart in two steps: to the positions the file names, then
// from its datum), and the header's shift.
struct TGeoref {
  std::array<double, 6> Gt{0, 1, 0, 0, 0, 1};
  std::array<double, 6> Inv{0, 1, 0, 0, 0, 1};
  TTransform ToWgs;  // to WGS 84, or to the file's positions where DatumToWgs follows
  TTransform FromWgs;
  TTransform DatumToWgs;  // nullptr where the positions are WGS 84 (or shifted, or unknown)
  TTransform WgsToDatum;
  double ShiftLat = 0, ShiftLon = 0;  // degrees
  double CentreLon = 0;  // degrees, as the chart's coordinate system gives it
  double CentreX = 0;    // in the chart's coordinate system
  double Turn = 0;       // its x for one turn of longitude; 0 where x does not repeat
  bool DatumUnknown = false;
  std::vector<TZRC2Pixel> Border;
  double Rotation = 0;

  bool PixelToLatLon(double X, double Y, TZRC2LatLon& Position) const {
    double Px = Gt[0] + X * Gt[1] + Y * Gt[2];
    double Py = Gt[3] + X * Gt[4] + Y * Gt[5];
    if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(ToWgs.get()), 1, &Px, &Py, nullptr)) return false;
    if (DatumToWgs && !OCTTransform(static_cast<OGRCoordinateTransformationH>(DatumToWgs.get()), 1, &Px, &Py, nullptr))
      return false;
    if (!std::isfinite(Px) || !std::isfinite(Py)) return false;
    Px += ShiftLon;
    Py += ShiftLat;
    // East of a chart across the date line comes out above 180 degrees.
    double Lon = std::remainder(Px, 360.0);
    if (Lon <= -180.0) Lon += 360.0;
    Position.Lat = Py * DegToRad;
    Position.Lon = Lon * DegToRad;
    return true;
  }
  bool LatLonToPixel(const TZRC2LatLon& Position, double& X, double& Y) const {
    // The copy of the longitude a whole number of turns away that lies nearest the chart.
    double Px = Position.Lon / DegToRad - ShiftLon;
    if (!std::isfinite(Px)) return false;
    Px += 360.0 * std::round((CentreLon - Px) / 360.0);
    double Py = Position.Lat / DegToRad - ShiftLat;
    if (WgsToDatum && !OCTTransform(static_cast<OGRCoordinateTransformationH>(WgsToDatum.get()), 1, &Px, &Py, nullptr))
      return false;
    if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(FromWgs.get()), 1, &Px, &Py, nullptr)) return false;
    // The projection may bring the longitude back into its own range: its eastings repeat.
    if (Turn > 0 && std::isfinite(Px)) Px += Turn * std::round((CentreX - Px) / Turn);
    X = Inv[0] + Px * Inv[1] + Py * Inv[2];
    Y = Inv[3] + Px * Inv[4] + Py * Inv[5];
    return std::isfinite(X) && std::isfinite(Y);
  }
};

// Even-odd rule; a border of fewer than three points is none.
bool InsidePolygon(const std::vector<TZRC2Pixel>& Polygon, double X, double Y) {
  if (Polygon.size() < 3) return true;
  bool Inside = false;
  for (size_t I = 0, J = Polygon.size() - 1; I < Polygon.size(); J = I++) {
    const TZRC2Pixel& A = Polygon[I];
    const TZRC2Pixel& B = Polygon[J];
    if ((A.Y > Y) != (B.Y > Y) && X < (B.X - A.X) * (Y - A.Y) / (B.Y - A.Y) + A.X) Inside = !Inside;
  }
  return Inside;
}

// Reads what places the pixels from the opened dataset D and, for a BSB chart, its header
// records. False with Reason for values that are no numbers or no georeference at all.
bool ReadGeoInputs(GDALDatasetH D, const std::vector<TBSBRecord>* Bsb, const QString& FileName, TGeoInputs& In,
                   QString& Reason) {
  In.IsBSB = Bsb != nullptr;
  if (Bsb && !ReadBSBGeo(*Bsb, In.Bsb, Reason)) {
    Reason = QStringLiteral("%1: %2").arg(Reason, FileName);
    return false;
  }
  OGRSpatialReferenceH Srs = nullptr;
  In.Fitted = true;
  if (OwnGeoTransform(D, In.Gt)) {
    Srs = GDALGetSpatialRef(D);
  } else if (GDALGetGCPCount(D) >= 3 && GDALGetGCPSpatialRef(D)) {
    Srs = GDALGetGCPSpatialRef(D);
    In.Fitted = GDALGCPsToGeoTransform(GDALGetGCPCount(D), GDALGetGCPs(D), In.Gt.data(), TRUE);
  }
  char* Wkt = nullptr;
  const char* const Options[] = {"FORMAT=WKT2_2019", nullptr};
  if (Srs && OSRExportToWktEx(Srs, &Wkt, Options) == OGRERR_NONE && Wkt) In.Srs = QString::fromUtf8(Wkt);
  CPLFree(Wkt);
  if (In.Srs.isEmpty()) {
    Reason = QStringLiteral("The chart has no georeference: %1").arg(FileName);
    return false;
  }
  return true;
}

// Builds G for a chart of Width x Height pixels from In. False with Reason when the chart cannot
// be placed: a georeference that cannot be inverted, or reference points that contradict the
// chart's border.
bool BuildGeoref(const TGeoInputs& In, int Width, int Height, const QString& FileName, TGeoref& G, QString& Reason) {
  const TBSBGeo& Header = In.Bsb;
  const bool Bsb = In.IsBSB;
  const bool Fitted = In.Fitted;
  G.Gt = In.Gt;
  TSrs Imported(OSRNewSpatialReference(nullptr));
  {
    const QByteArray Wkt = In.Srs.toUtf8();
    char* Cursor = const_cast<char*>(Wkt.constData());
    if (In.Srs.isEmpty() || OSRImportFromWkt(SrsOf(Imported), &Cursor) != OGRERR_NONE) {
      Reason = QStringLiteral("The chart has no georeference: %1").arg(FileName);
      return false;
    }
  }
  const OGRSpatialReferenceH Srs = SrsOf(Imported);
  // Reference points on one line (or all at one place) give no transform, or one that squeezes
  // the plane onto a line: it has no inverse worth the name.
  const double Det = G.Gt[1] * G.Gt[5] - G.Gt[2] * G.Gt[4];
  const double Size = std::max({std::fabs(G.Gt[1]), std::fabs(G.Gt[2]), std::fabs(G.Gt[4]), std::fabs(G.Gt[5])});
  if (!Fitted || !std::isfinite(Det) || !(std::fabs(Det) > 1e-9 * Size * Size) ||
      !GDALInvGeoTransform(G.Gt.data(), G.Inv.data())) {
    Reason = QStringLiteral("The chart's reference points lie on one line, so pixels cannot be placed: %1").arg(FileName);
    return false;
  }
  TSrs Source(OSRClone(Srs));
  OSRSetAxisMappingStrategy(SrsOf(Source), OAMS_TRADITIONAL_GIS_ORDER);
  // The chart's own geographic system, on the ellipsoid GDAL projected its reference points with:
  // from the projection to there is pure arithmetic and gives back the numbers the file holds.
  TSrs Geographic(OSRCloneGeogCS(SrsOf(Source)));
  OSRSetAxisMappingStrategy(SrsOf(Geographic), OAMS_TRADITIONAL_GIS_ORDER);
  TSrs Wgs = Wgs84Srs();
  // The datum those numbers are in, when it is not WGS 84 (nullptr: they are, or taken as).
  TSrs Datum;
  std::optional<bool> Even;  // known from the projection itself
  if (Bsb) {
    // A zero shift on a chart in another datum says nothing (producers write "DTM/0.0,0.0" as a
    // default): its datum decides.
    const bool Shifted = Header.HasShift && (Header.ShiftLat != 0 || Header.ShiftLon != 0);
    if (Shifted || IsWgs84Name(Header.Datum)) {
      G.ShiftLat = Header.ShiftLat;
      G.ShiftLon = Header.ShiftLon;
    } else if (TSrs Named = GeogCSOfDatum(Header.Datum)) {
      Datum = std::move(Named);
    } else if (!OSRIsSameGeogCS(SrsOf(Geographic), SrsOf(Wgs))) {
      Datum.reset(OSRClone(SrsOf(Geographic)));  // a name GDAL knows and we do not
    } else {
      G.DatumUnknown = true;
    }
    // Between a projected system and its own geographic one lies only the projection.
    if (const TProjection P = ProjectionOf(In.Srs); !P.Pipeline.empty()) {
      G.ToWgs = TransformBy(P.Pipeline, true);
      G.FromWgs = TransformBy(P.Pipeline, false);
      Even = P.Even;
    }
    if (!G.ToWgs || !G.FromWgs) {
      G.ToWgs.reset(OCTNewCoordinateTransformation(SrsOf(Source), SrsOf(Geographic)));
      G.FromWgs.reset(OCTNewCoordinateTransformation(SrsOf(Geographic), SrsOf(Source)));
      Even.reset();
    }
    if (Datum) {
      OSRSetAxisMappingStrategy(SrsOf(Datum), OAMS_TRADITIONAL_GIS_ORDER);
      G.DatumToWgs.reset(OCTNewCoordinateTransformation(SrsOf(Datum), SrsOf(Wgs)));
      G.WgsToDatum.reset(OCTNewCoordinateTransformation(SrsOf(Wgs), SrsOf(Datum)));
      if (!G.DatumToWgs || !G.WgsToDatum) {
        Reason = QStringLiteral("The chart's datum %1 cannot be converted to WGS 84: %2").arg(Header.Datum, FileName);
        return false;
      }
    }
  } else {
    G.ToWgs.reset(OCTNewCoordinateTransformation(SrsOf(Source), SrsOf(Wgs)));
    G.FromWgs.reset(OCTNewCoordinateTransformation(SrsOf(Wgs), SrsOf(Source)));
  }
  if (!G.ToWgs || !G.FromWgs) {
    Reason = QStringLiteral("The chart's coordinate system cannot be converted to WGS 84: %1").arg(FileName);
    return false;
  }
  // The chart's centre, for positions given a full turn away from it: a chart across the date
  // line runs past 180 degrees, while the engine names longitudes in (-180, 180].
  G.CentreX = G.Gt[0] + Width / 2.0 * G.Gt[1] + Height / 2.0 * G.Gt[2];
  const double CentreY = G.Gt[3] + Width / 2.0 * G.Gt[4] + Height / 2.0 * G.Gt[5];
  double Lon = G.CentreX, Lat = CentreY;
  if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(G.ToWgs.get()), 1, &Lon, &Lat, nullptr) ||
      !std::isfinite(Lon)) {
    Reason = QStringLiteral("The chart's centre lies outside its coordinate system: %1").arg(FileName);
    return false;
  }
  G.CentreLon = Lon;
  G.Turn = TurnOf(Even ? *Even : EvenInLongitude(SrsOf(Source)),
                  static_cast<OGRCoordinateTransformationH>(G.FromWgs.get()), Lon);
  TZRC2LatLon Centre, Up;
  if (!G.PixelToLatLon(Width / 2.0, Height / 2.0, Centre) || !G.PixelToLatLon(Width / 2.0, Height / 2.0 - 1, Up)) {
    Reason = QStringLiteral("The chart's centre lies outside its coordinate system: %1").arg(FileName);
    return false;
  }
  G.Rotation = MercatorBearing(Centre.Lat / DegToRad, Centre.Lon / DegToRad, Up.Lat / DegToRad, Up.Lon / DegToRad);
  if (Header.Border.size() >= 3) {
    // The border is given in the chart's datum: projected as the chart is, without any shift.
    const auto Project = static_cast<OGRCoordinateTransformationH>(G.FromWgs.get());
    // A border point this far outside the raster (a tenth of it, and some pixels for small charts)
    // means positions and pixels disagree, as with latitude and longitude swapped.
    const double MarginX = 16 + Width / 10.0, MarginY = 16 + Height / 10.0;
    for (size_t I = 0; I < Header.Border.size(); ++I) {
      const auto [BLat, BLon] = Header.Border[I];
      double Px = BLon, Py = BLat;
      if (!OCTTransform(Project, 1, &Px, &Py, nullptr)) {
        Reason = QStringLiteral("The chart's border point %1 (%2, %3) lies outside its projection: %4")
                     .arg(I + 1).arg(BLat).arg(BLon).arg(FileName);
        return false;
      }
      if (G.Turn > 0 && std::isfinite(Px)) Px += G.Turn * std::round((G.CentreX - Px) / G.Turn);
      const TZRC2Pixel P{G.Inv[0] + Px * G.Inv[1] + Py * G.Inv[2], G.Inv[3] + Px * G.Inv[4] + Py * G.Inv[5]};
      if (!(P.X > -MarginX && P.X < Width + MarginX && P.Y > -MarginY && P.Y < Height + MarginY)) {
        Reason = QStringLiteral("The chart's reference points contradict its border: border point %1 (%2, %3) falls at "
                                "pixel (%4, %5), outside the raster of %6 x %7 pixels: %8")
                     .arg(I + 1).arg(BLat).arg(BLon).arg(P.X, 0, 'f', 0).arg(P.Y, 0, 'f', 0).arg(Width).arg(Height)
                     .arg(FileName);
        return false;
      }
      G.Border.push_back(P);
    }
  }
  return true;
}

// Samples F from G for a chart of Width x Height pixels.
void SampleFootprint(const TGeoref& G, int Width, int Height, TFootprint& F) {
  F = TFootprint{};
  F.Border = G.Border;
  const double W = Width, H = Height;
  auto Add = [&](double X, double Y) {
    TZRC2LatLon P;
    if (G.PixelToLatLon(X, Y, P)) F.Outline.push_back(P);
  };
  if (F.Border.size() >= 3) {
    const size_t Count = F.Border.size();
    for (size_t I = 0; I < Count; ++I) {
      const TZRC2Pixel& P = F.Border[I];
      const TZRC2Pixel& Q = F.Border[(I + 1) % Count];
      for (int S = 0; S < ZRC2FootprintEdgeSteps; ++S)
        Add(P.X + (Q.X - P.X) * S / ZRC2FootprintEdgeSteps, P.Y + (Q.Y - P.Y) * S / ZRC2FootprintEdgeSteps);
    }
  } else {
    constexpr int Steps = ZRC2FootprintSideSteps;
    for (int I = 0; I < Steps; ++I) Add(W * I / Steps, 0);
    for (int I = 0; I < Steps; ++I) Add(W, H * I / Steps);
    for (int I = Steps; I > 0; --I) Add(W * I / Steps, H);
    for (int I = Steps; I > 0; --I) Add(0, H * I / Steps);
  }
  F.HasCentre = G.PixelToLatLon(W / 2, H / 2, F.Centre);
  F.HasEast = F.HasCentre && G.PixelToLatLon(W / 2 + 1, H / 2, F.East);
  // The bounds of the raster's own sides (a border lies within them), widened by a quarter of
  // their extent for the bends between the samples; none where the chart is too wide for
  // longitudes to order (around a pole).
  std::vector<TZRC2LatLon> Sides;
  constexpr int Steps = ZRC2FootprintSideSteps;
  for (int I = 0; I <= Steps; ++I)
    for (const auto& [X, Y] : {std::pair{W * I / Steps, 0.0}, std::pair{W * I / Steps, H}, std::pair{0.0, H * I / Steps},
                               std::pair{W, H * I / Steps}}) {
      TZRC2LatLon P;
      if (!G.PixelToLatLon(X, Y, P)) return;  // a side the georeference cannot place: no bounds
      Sides.push_back(P);
    }
  if (!F.HasCentre) return;
  double South = F.Centre.Lat, North = South, West = 0, East = 0;
  for (const TZRC2LatLon& P : Sides) {
    const double Lon = std::remainder(P.Lon - F.Centre.Lon, 2 * std::numbers::pi);
    South = std::min(South, P.Lat);
    North = std::max(North, P.Lat);
    West = std::min(West, Lon);
    East = std::max(East, Lon);
  }
  const double MarginLat = (North - South) / 4 + 1e-6, MarginLon = (East - West) / 4 + 1e-6;
  if (East - West + 2 * MarginLon > std::numbers::pi) return;
  F.South = South - MarginLat;
  F.North = North + MarginLat;
  F.West = West - MarginLon;
  F.EastLon = East + MarginLon;
  F.HasBounds = F.South > -std::numbers::pi / 2 && F.North < std::numbers::pi / 2;
}

// The pixels of the row at Offset of a BSB image whose pixels have Bits bits: a row number, then
// runs (the colour in the high bits of the first byte, the count less one in its low bits and in
// 7-bit bytes that follow while the top bit is set) up to a 0 byte. -1 when the row is cut short.
qint64 BSBRowPixels(QFile& File, qint64 Offset, int Bits, qint64 MaxBytes) {
  if (Bits < 1 || Bits > 7 || !File.seek(Offset)) return -1;
  const QByteArray Row = File.read(MaxBytes);
  qsizetype I = 0;
  while (I < Row.size() && (uint8_t(Row[I]) & 0x80)) ++I;  // the row number
  ++I;
  const int CountBits = 7 - Bits;
  qint64 Pixels = 0;
  while (I < Row.size()) {
    uint8_t B = uint8_t(Row[I++]);
    if (B == 0) return Pixels;
    qint64 Count = B & ((1 << CountBits) - 1);
    while ((B & 0x80) && I < Row.size()) {
      B = uint8_t(Row[I++]);
      Count = (Count << 7) | (B & 0x7F);
    }
    Pixels += Count + 1;
  }
  return -1;
}

// Whether the image of a BSB file holds the Width x Height pixels its header states, by its row
// index (the last four bytes give the index's offset, the index one offset per row) and the first
// and last rows. GDAL fills what is missing with the first colour, which would show as chart.
// A file without a usable index (cut short) passes: GDAL finds its rows itself, and what it cannot
// read shows as tiles that cannot be read.
bool BSBImageHoldsRaster(const QString& FileName, int Width, int Height, QString& Reason) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly) || File.size() < 8) return true;
  const QByteArray Head = File.read(MaxBSBHeader);
  const qsizetype End = Head.indexOf('\x1A');
  if (End < 0 || End + 2 >= Head.size() || !File.seek(File.size() - 4)) return true;
  const int Bits = uint8_t(Head[End + 2]);
  auto BigEndian = [](const QByteArray& B, qsizetype At) {
    return qint64(uint8_t(B[At])) << 24 | qint64(uint8_t(B[At + 1])) << 16 | qint64(uint8_t(B[At + 2])) << 8 |
           qint64(uint8_t(B[At + 3]));
  };
  const QByteArray Tail = File.read(4);
  if (Tail.size() != 4) return true;
  const qint64 Index = BigEndian(Tail, 0);
  if (Index < 4 || Index > File.size() - 4 || (File.size() - 4 - Index) % 4 != 0) return true;
  const qint64 Rows = (File.size() - 4 - Index) / 4;
  if (Rows < Height) {
    Reason = QStringLiteral("The chart states a raster of %1 x %2 pixels, but its image holds only %3 rows: %4")
                 .arg(Width).arg(Height).arg(Rows).arg(FileName);
    return false;
  }
  if (!File.seek(Index)) return true;
  const QByteArray Offsets = File.read(Rows * 4);
  if (Offsets.size() != Rows * 4 || Height < 1) return true;
  // A run takes a byte at least, so a full row fits in this.
  const qint64 MaxBytes = std::min<qint64>(qint64(Width) * 2 + 16, 4 << 20);
  for (const qint64 Row : {qint64(0), qint64(Height - 1)}) {
    const qint64 Pixels = BSBRowPixels(File, BigEndian(Offsets, Row * 4), Bits, MaxBytes);
    if (Pixels >= 0 && Pixels < Width) {
      Reason = QStringLiteral("The chart states a raster of %1 x %2 pixels, but row %3 of its image holds only %4 "
                              "pixels: %5")
                   .arg(Width).arg(Height).arg(Row + 1).arg(Pixels).arg(FileName);
      return false;
    }
  }
  return true;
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
  ++ChartFileOpens;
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
  const bool IsBSB = Format == QLatin1String("BSB");
  std::vector<TBSBRecord> Records;
  if (IsBSB) {
    Records = ReadBSBHeader(FileName);
    FillFromBSB(Records, H);
  } else {
    FillFromMetadata(D, H);
    if (const OGRSpatialReferenceH Srs = GDALGetSpatialRef(D)) {
      H.DatumName1 = QString::fromUtf8(OSRGetAttrValue(Srs, "DATUM", 0));
    }
  }
  H.Guid = MakeGuid(FileName, Format, H);
  if (!HasGeoreference(D)) {
    Status = ZRC2StatusNotGeoreferenced;
    Reason = QStringLiteral("The chart has no georeference: %1").arg(FileName);
    return H;
  }
  if (IsBSB && (H.Version >> 24) > 3) {
    Status = ZRC2StatusNewerVersion;
    Reason = QStringLiteral("The chart is made for a newer chart format (version %1): %2")
                 .arg(H.Version >> 24)
                 .arg(FileName);
    return H;
  }
  if (IsBSB) {
    H.HasDusk = FindRecord(Records, "DSK") != nullptr;
    H.HasNight = FindRecord(Records, "NGT") != nullptr;
  }
  TGeoref Geo;
  if (!ReadGeoInputs(D, IsBSB ? &Records : nullptr, FileName, H.Geo, Reason) ||
      !BuildGeoref(H.Geo, H.Width, H.Height, FileName, Geo, Reason)) {
    Status = ZRC2StatusNotGeoreferenced;
    return H;
  }
  H.Rotation = Geo.Rotation;
  H.DatumUnknown = Geo.DatumUnknown;
  SampleFootprint(Geo, H.Width, H.Height, H.Foot);
  if (IsBSB && !BSBImageHoldsRaster(FileName, H.Width, H.Height, Reason)) Status = ZRC2StatusUnreadable;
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
    FDatum.Unknown = H.DatumUnknown;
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
  void SetCanBeOpened(bool Can) { FCanBeOpened = Can; }
  int64_t Size() const { return FSize; }
  const THeaderData& HeaderData() const { return FHeader.Data(); }
  QString Reason() const { return KvToQString(FReason); }

  const KvString* GetFileName() const override { return &FFileName; }
  int32_t GetStatus() const override { return FStatus; }
  const KvString* GetStatusText() const override { return &FReason; }
  const IZRC2ChartHeader* GetHeader() const override { return &FHeader; }
  int64_t GetFileStamp() const override { return FStamp; }
  bool CanBeOpened() const override { return FCanBeOpened; }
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
  bool FCanBeOpened = true;
};

// What the entry kept of a file says of it, for a look on another thread.
struct TKeptEntry {
  int64_t Size = -1;
  int64_t Stamp = 0;
  bool Missing = true;
};

// One look at a chart file: its state on the disk, whether it may be opened and, where the kept
// entry does not hold the file any more, its header read anew. Any thread.
struct TChartLook {
  TFileState File;
  bool Shut = false;  // there, but it may not be opened (Why says why)
  QString Why;
  bool HeaderRead = false;
  int32_t ReadStatus = 0;
  QString Reason;
  THeaderData Header;
};

TChartLook LookAtChart(const QString& Name, const TKeptEntry& Kept) {
  TChartLook L;
  L.File = StatFile(Name);
  L.Why = L.File.Why;
  if (L.File.Denied || (L.File.Regular && !MayReadFile(Name, L.Why))) {
    L.Shut = true;
    return L;
  }
  const bool Known = Kept.Size >= 0 && Kept.Size == L.File.Size && Kept.Stamp == L.File.Stamp && !Kept.Missing;
  if (!Known) {
    L.HeaderRead = true;
    L.Header = ReadChartHeader(Name, L.ReadStatus, L.Reason);
  }
  return L;
}

// Whether Name is a folder; not there when the system says so or keeps it from us.
bool LookAtFolder(const QString& Name) {
  struct stat St {};
  return ::stat(QFile::encodeName(Name).constData(), &St) == 0 && S_ISDIR(St.st_mode);
}

// The look before a chart's file is opened: whether it is still there and may be opened; no
// header is read. Any thread.
TChartLook LookBeforeOpening(const QString& Name) {
  TChartLook L;
  L.File = StatFile(Name);
  L.Why = L.File.Why;
  L.Shut = L.File.Denied || (L.File.Regular && !MayReadFile(Name, L.Why));
  return L;
}

// The look-ups of one IZRC2ChartInfoManager::LookUp, shared with the threads that make them: a
// thread that waits on a share that stopped answering comes back to this, long after the call.
struct TLookUpRun {
  // What is asked of a name: whether it is a folder, a chart's information (LookAtChart), or the
  // look before its file is opened (LookBeforeOpening).
  enum class TKind { Folder, Chart, Opening };
  struct TJob {
    QString Name;
    TKind Kind = TKind::Chart;
    TKeptEntry Kept;
    bool Done = false;
    bool Found = false;
    TChartLook Look;
  };
  struct TGroup {
    std::vector<size_t> Jobs;
    QString Folder;
    QString Stalled;  // the StallKey held back while given up
    bool Started = false;
    bool Ended = false;    // looked at whole, or given up
    bool GivenUp = false;  // a look waited too long: what it had not looked at did not answer
    TClock::time_point Since;
  };
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<TJob> Jobs;
  std::vector<TGroup> Groups;
  size_t NextGroup = 0;
  int Threads = 0;   // looking, not given up
  int Starting = 0;  // of them started and not yet at their first group

  // Looks at groups until none is left; a thread given up ends when it comes back.
  static void Work(const std::shared_ptr<TLookUpRun>& Run) {
    TLookUpRun& R = *Run;
    bool First = true;
    for (;;) {
      size_t G = 0;
      {
        const std::lock_guard Guard(R.Lock);
        if (First) --R.Starting;
        First = false;
        if (R.NextGroup >= R.Groups.size()) {
          --R.Threads;
          R.Changed.notify_all();
          return;
        }
        G = R.NextGroup++;
        R.Groups[G].Started = true;
        R.Groups[G].Since = TClock::now();
        // An earlier look in this folder still waits: this one would wait as well.
        if (StalledFolders().Covers(R.Groups[G].Folder)) {
          R.Groups[G].Ended = R.Groups[G].GivenUp = true;
          R.Changed.notify_all();
          continue;
        }
      }
      for (const size_t J : R.Groups[G].Jobs) {
        QString Name;
        TKind Kind = TKind::Chart;
        TKeptEntry Kept;
        {
          const std::lock_guard Guard(R.Lock);
          R.Groups[G].Since = TClock::now();
          Name = R.Jobs[J].Name;
          Kind = R.Jobs[J].Kind;
          Kept = R.Jobs[J].Kept;
        }
        TChartLook Look;
        bool Found = false;
        if (Kind == TKind::Folder)
          Found = LookAtFolder(Name);
        else if (Kind == TKind::Opening)
          Look = LookBeforeOpening(Name);
        else
          Look = LookAtChart(Name, Kept);
        const std::lock_guard Guard(R.Lock);
        if (R.Groups[G].GivenUp) {
          // Back from a wait the caller gave up on: the folder answers again.
          StalledFolders().Remove(R.Groups[G].Stalled);
          --LeftWaiting;
          return;
        }
        // No word to the caller for each look: it wakes for the group's end, and to time the
        // looks by itself; a word per look would cost a start of thousands of charts its time.
        R.Jobs[J].Look = std::move(Look);
        R.Jobs[J].Found = Found;
        R.Jobs[J].Done = true;
      }
      const std::lock_guard Guard(R.Lock);
      R.Groups[G].Ended = true;
      R.Changed.notify_all();
    }
  }

  // Adds Folders, groups of the look-ups in one folder each (Folder set), to be looked at. The
  // folders of one network share are shared out among at most ShareThreads groups, each looked at
  // one after another: the share is looked at by a few threads at once, and were it to stop
  // answering it would hold those few, not a thread for each of its folders. Reads the mount
  // table, never a file system.
  void Plan(std::vector<TGroup> Folders) {
    constexpr size_t ShareThreads = 4;
    const TMountTable Mounts = ZRC2MountTable();
    struct TShare {
      std::vector<size_t> Groups;
      size_t Folders = 0;
    };
    std::map<QString, TShare> Shares;
    for (TGroup& G : Folders) {
      const QString Mount = Mounts.NetworkMountOf(G.Folder);
      if (Mount.isEmpty()) {
        Groups.push_back(std::move(G));
        continue;
      }
      TShare& Share = Shares[Mount];
      const size_t Slot = Share.Folders++ % ShareThreads;
      if (Slot < Share.Groups.size()) {
        std::vector<size_t>& Jobs = Groups[Share.Groups[Slot]].Jobs;
        Jobs.insert(Jobs.end(), G.Jobs.begin(), G.Jobs.end());
        continue;
      }
      G.Folder = Mount;
      Share.Groups.push_back(Groups.size());
      Groups.push_back(std::move(G));
    }
  }

  // Runs the look-ups and waits until every group is looked at or given up.
  static void Wait(const std::shared_ptr<TLookUpRun>& Run) {
    // Enough threads that a few shares that stopped answering leave the others looked at.
    constexpr int MaxThreads = 16;
    TLookUpRun& R = *Run;
    std::unique_lock Guard(R.Lock);
    const auto Wait = std::chrono::milliseconds(ZRC2AnswerWait());
    for (;;) {
      const TClock::time_point Now = TClock::now();
      bool All = true;
      for (TGroup& G : R.Groups) {
        if (G.Started && !G.Ended && Now - G.Since > Wait) {
          G.Ended = G.GivenUp = true;
          --R.Threads;
          G.Stalled = StallKey(G.Folder);
          StalledFolders().Add(G.Stalled);
          ++LeftWaiting;
        }
        All = All && G.Ended;
      }
      if (All) return;
      // A thread for each group no thread will take: one started takes its first group only
      // once it runs, and a thread too many costs its start and end.
      while (R.Threads < MaxThreads && R.NextGroup + size_t(R.Starting) < R.Groups.size()) {
        try {
          std::thread([Run] { Work(Run); }).detach();
          ++R.Threads;
          ++R.Starting;
        } catch (const std::system_error&) {
          if (R.Threads > 0) break;
          // No thread to be had: the rest is looked at here, as it is done without a wait.
          ++R.Threads;
          ++R.Starting;
          Guard.unlock();
          Work(Run);
          Guard.lock();
        }
      }
      R.Changed.wait_for(Guard, LookTick());
    }
  }
};

class TZRC2ChartInfoManager final : public IZRC2ChartInfoManager {
 public:
  explicit TZRC2ChartInfoManager(uint32_t ProgramVersion) : FProgramVersion(ProgramVersion) {}

  IZRC2ChartInfo* GetChartInfo(KvStrView FileName, int32_t& Status) override {
    const QString Name = KvToQString(FileName);
    TZRC2ChartInfo& Slot = SlotOf(Name);
    return Take(Name, Slot, LookAtChart(Name, KeptOf(Slot)), Status);
  }

  void LookUp(TZRC2ChartLookUp* LookUps, int32_t Count) override {
    if (Count <= 0) return;
    const auto Run = std::make_shared<TLookUpRun>();
    Run->Jobs.resize(size_t(Count));
    std::map<int32_t, size_t> GroupOf;
    std::vector<TLookUpRun::TGroup> Groups;
    for (int32_t I = 0; I < Count; ++I) {
      TZRC2ChartLookUp& L = LookUps[I];
      TLookUpRun::TJob& J = Run->Jobs[size_t(I)];
      J.Name = KvToQString(L.FileName);
      J.Kind = L.FolderOnly ? TLookUpRun::TKind::Folder : TLookUpRun::TKind::Chart;
      if (!L.FolderOnly) J.Kept = KeptOf(SlotOf(J.Name));
      const auto [It, New] = GroupOf.emplace(L.Group, Groups.size());
      if (New) {
        Groups.emplace_back();
        Groups.back().Folder = FolderKey(L.FolderOnly ? J.Name : QFileInfo(J.Name).path());
      }
      Groups[It->second].Jobs.push_back(size_t(I));
    }
    Run->Plan(std::move(Groups));
    TLookUpRun::Wait(Run);
    const std::lock_guard Guard(Run->Lock);
    for (int32_t I = 0; I < Count; ++I) {
      TZRC2ChartLookUp& L = LookUps[I];
      const TLookUpRun::TJob& J = Run->Jobs[size_t(I)];
      L.Answered = J.Done;
      L.Found = J.Done && J.Found;
      if (L.FolderOnly) continue;
      if (J.Done) {
        L.Info = Take(J.Name, SlotOf(J.Name), J.Look, L.Status);
      } else {
        L.Info = Unanswered(J.Name);
        L.Status = ZRC2StatusNoAnswer;
      }
    }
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
    if (const QString Why = KvSaveFileWhole(Name, Bytes); !Why.isEmpty()) {
      KvSetError(Error, QStringLiteral("Could not write the chart cache file %1: %2").arg(Name, Why));
      return;
    }
    FSavedAs = Name;
  }

  int32_t GetCount() const override { return static_cast<int32_t>(FInfos.size()); }

 private:
  TZRC2ChartInfo& SlotOf(const QString& Name) {
    auto& Slot = FInfos[Name];
    if (!Slot) Slot = std::make_unique<TZRC2ChartInfo>(Name);
    return *Slot;
  }

  static TKeptEntry KeptOf(const TZRC2ChartInfo& Slot) {
    return {Slot.Size(), Slot.GetFileStamp(), Slot.GetStatus() == ZRC2StatusFileMissing};
  }

  // The entry of Name brought in line with a look at the file.
  IZRC2ChartInfo* Take(const QString& Name, TZRC2ChartInfo& Slot, const TChartLook& Look, int32_t& Status) {
    Slot.SetCanBeOpened(!Look.Shut);
    if (Look.Shut) {
      // A change of permissions leaves size and time as they were: a header read before would
      // pass for the file, and its tiles would come out grey. Without a size the entry is read
      // anew once the file may be read again.
      const QString Reason = NotReadableReason(Name, Look.Why);
      if (Slot.GetStatus() != ZRC2StatusUnreadable || Slot.Size() >= 0 || Slot.Reason() != Reason) {
        Slot.Set(ZRC2StatusUnreadable, Reason, THeaderData{}, Look.File.Stamp, -1);
        FSavedAs.clear();
      }
    } else if (Look.HeaderRead) {
      Slot.Set(Look.ReadStatus, Look.Reason, Look.Header, Look.File.Stamp,
               Look.ReadStatus == ZRC2StatusFileMissing ? -1 : Look.File.Size);
      FSavedAs.clear();
    }
    Status = Slot.GetStatus();
    return &Slot;
  }

  // The entry of a file that did not answer: of the manager, never saved, alive as long as it.
  IZRC2ChartInfo* Unanswered(const QString& Name) {
    auto& Entry = FUnanswered[Name];
    if (!Entry) Entry = std::make_unique<TZRC2ChartInfo>(Name);
    Entry->Set(ZRC2StatusNoAnswer, NoAnswerReason(Name), THeaderData{}, 0, -1);
    return Entry.get();
  }

  uint32_t FProgramVersion = 0;
  std::map<QString, std::unique_ptr<TZRC2ChartInfo>> FInfos;
  std::map<QString, std::unique_ptr<TZRC2ChartInfo>> FUnanswered;
  // The cache file that holds exactly FInfos (loaded into an empty manager or saved, and no
  // header read since); "" when none does.
  QString FSavedAs;
};

}  // namespace

// --- The pixels of an opened chart.

class TZRC2ChartSource {
 public:
  enum class TKind { Palette, Gray, GrayAlpha, RGB, RGBA };

  // The file is not read here: the first decode opens it (see EnsureOpen). Width, Height and the
  // palettes the chart carries are its header's; Device is the file system the file lay on when
  // it was last looked at.
  TZRC2ChartSource(const QString& FileName, int32_t Width, int32_t Height, bool HasDusk, bool HasNight,
                   uint64_t Device)
      : FSerial(NextSerial()), FWidth(Width), FHeight(Height), FDevice(Device), FFileName(FileName),
        FFolder(FolderKey(QFileInfo(FileName).path())) {
    FHas = {true, HasDusk, HasNight};
  }

  // Opens the file on first use, on whichever thread decodes first. A file that cannot be opened
  // (or no longer holds the raster its header states) is tried once: every decode after reports
  // the same reason, and the tile manager shows and keeps such tiles as damaged.
  bool EnsureOpen(QString& Error) {
    std::lock_guard Lock(FOpenLock);
    if (FOpenState == 0) {
      FOpenState = OpenFirst(FOpenError) ? 1 : 2;
    }
    if (FOpenState == 2) Error = FOpenError;
    return FOpenState == 1;
  }

  bool GetOpenError(QString& Reason) {
    std::lock_guard Lock(FOpenLock);
    if (FOpenState == 2) Reason = FOpenError;
    return FOpenState == 2;
  }

  ~TZRC2ChartSource() {
    // Closing a file on a share that stopped answering may wait as long as the share: the readers
    // are closed on a thread of their own, which nothing waits for.
    if (FReaders.empty()) return;
    try {
      std::thread([Readers = std::move(FReaders)]() mutable { Readers.clear(); }).detach();
    } catch (const std::system_error&) {
      // Closed here.
    }
  }
  TZRC2ChartSource(const TZRC2ChartSource&) = delete;
  TZRC2ChartSource& operator=(const TZRC2ChartSource&) = delete;

  // The chart file's folder: where a share that stopped answering holds every file alike.
  const QString& Folder() const { return FFolder; }

  static std::array<uint32_t, 256> ReadPalette(GDALColorTableH Table) {
    std::array<uint32_t, 256> Colours{};
    const int Count = std::min(GDALGetColorEntryCount(Table), 256);
    for (int I = 0; I < Count; ++I) {
      GDALColorEntry E{};
      GDALGetColorEntryAsRGB(Table, I, &E);
      Colours[static_cast<size_t>(I)] =
          uint32_t(E.c4 & 0xFF) << 24 | uint32_t(E.c1 & 0xFF) << 16 | uint32_t(E.c2 & 0xFF) << 8 | uint32_t(E.c3 & 0xFF);
    }
    return Colours;
  }

  bool HasPalette(int32_t Palette) const { return Palette >= 0 && Palette < 3 && FHas[size_t(Palette)]; }

  static const char* PaletteRecord(int32_t Palette) { return Palette == ZRC2PaletteNight ? "NGT" : "DSK"; }

  // The colours of Palette (one the chart carries), read on first use from any thread: GDAL gives
  // a BSB chart's other palettes when asked by name, in a dataset opened once more for it. One that
  // cannot be read leaves the day colours.
  const std::array<uint32_t, 256>& PaletteColours(int32_t Palette) {
    if (Palette == ZRC2PaletteDay || !HasPalette(Palette)) return FPalettes[ZRC2PaletteDay];
    std::call_once(FLoaded[size_t(Palette)], [this, Palette] {
      FPalettes[size_t(Palette)] = FPalettes[ZRC2PaletteDay];
      TQuietGDAL Quiet;
      const std::string Saved = CPLGetThreadLocalConfigOption("BSB_PALETTE", "");
      CPLSetThreadLocalConfigOption("BSB_PALETTE", PaletteRecord(Palette));
      TDataset Other = OpenDataset(FFileName);
      CPLSetThreadLocalConfigOption("BSB_PALETTE", Saved.empty() ? nullptr : Saved.c_str());
      if (const GDALColorTableH Table = Other ? GDALGetRasterColorTable(GDALGetRasterBand(Other.get(), 1)) : nullptr)
        FPalettes[size_t(Palette)] = ReadPalette(Table);
    });
    return FPalettes[size_t(Palette)];
  }

  bool Decode(int32_t Level, int32_t Column, int32_t Row, int32_t Palette, uint32_t* Pixels, QString& Error,
              bool& OutOfMemory) {
    OutOfMemory = false;
    if (!EnsureOpen(Error)) {
      std::fill(Pixels, Pixels + ZRC2TileSize * ZRC2TileSize, 0u);
      return false;
    }
    const std::array<uint32_t, 256>& Colours = FKind == TKind::Palette ? PaletteColours(Palette) : FPalettes[0];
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
          case TKind::Palette: Out[C] = Colours[In[0]]; break;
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
  uint64_t FDevice = 0;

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
  static uint64_t NextSerial() {
    static std::atomic<uint64_t> Next{1};
    return Next++;
  }

  bool OpenFirst(QString& Reason) {
    TQuietGDAL Quiet;
    ++ChartFileOpens;
    TDataset Ds = OpenDataset(FFileName);
    if (!Ds || GDALGetRasterCount(Ds.get()) < 1) {
      Reason = QStringLiteral("Could not open the chart %1 (%2)")
                   .arg(FFileName, TQuietGDAL::LastMessage(QStringLiteral("no reason given by the reader")));
      return false;
    }
    const GDALDatasetH D = Ds.get();
    // The file changed since its header was read: its pixels would not match its georeference.
    if (GDALGetRasterXSize(D) != FWidth || GDALGetRasterYSize(D) != FHeight) {
      Reason = QStringLiteral("The chart %1 no longer holds the raster of %2 x %3 pixels its header stated")
                   .arg(FFileName).arg(FWidth).arg(FHeight);
      return false;
    }
    const int Bands = GDALGetRasterCount(D);
    const GDALRasterBandH First = GDALGetRasterBand(D, 1);
    if (Bands >= 3) {
      FKind = Bands >= 4 && GDALGetRasterColorInterpretation(GDALGetRasterBand(D, 4)) == GCI_AlphaBand ? TKind::RGBA
                                                                                                       : TKind::RGB;
    } else if (const GDALColorTableH Table = GDALGetRasterColorTable(First);
               Table && GDALGetRasterColorInterpretation(First) == GCI_PaletteIndex) {
      FKind = TKind::Palette;
      FPalettes[ZRC2PaletteDay] = ReadPalette(Table);
    } else {
      FKind = Bands == 2 ? TKind::GrayAlpha : TKind::Gray;
    }
    std::lock_guard Lock(FLock);
    FReaders.push_back(std::move(Ds));
    return true;
  }

  QString FFileName;
  QString FFolder;
  std::mutex FOpenLock;
  int FOpenState = 0;  // 0 not tried, 1 open, 2 failed
  QString FOpenError;
  TKind FKind = TKind::Gray;
  std::array<std::array<uint32_t, 256>, 3> FPalettes{};  // by ZRC2Palette...
  std::array<bool, 3> FHas{};
  std::array<std::once_flag, 3> FLoaded;
  std::mutex FLock;
  std::vector<TDataset> FReaders;
};

int32_t ZRC2ReadChartFile(const QString& FileName, int64_t MaxBytes, QByteArray& Bytes) {
  struct TRead {
    int32_t Status = ZRC2StatusUnreadable;
    QByteArray Bytes;
  };
  const std::optional<TRead> Read =
      LookWithin<TRead>(FolderKey(QFileInfo(FileName).path()), FileName, [FileName, MaxBytes] {
        TRead R;
        const TFileState File = StatFile(FileName);
        if (!File.Denied && !File.Regular) {
          R.Status = ZRC2StatusFileMissing;
          return R;
        }
        QFile F(FileName);
        if (File.Denied || File.Size > MaxBytes || !F.open(QIODevice::ReadOnly)) return R;
        R.Bytes = F.read(MaxBytes + 1);
        if (F.error() == QFileDevice::NoError && R.Bytes.size() <= MaxBytes) R.Status = ZRC2StatusOk;
        return R;
      });
  if (!Read) return ZRC2StatusNoAnswer;
  if (Read->Status == ZRC2StatusOk) Bytes = Read->Bytes;
  return Read->Status;
}

int32_t ZRC2AnswerWait() { return AnswerWait; }
int32_t ZRC2ThreadsLeftWaiting() { return LeftWaiting; }
void ZRC2CountLeftWaiting(int32_t Delta) { LeftWaiting += Delta; }
void ZRC2SetAnswerWait(int32_t Milliseconds) { AnswerWait = std::max(1, Milliseconds); }

void ZRC2SetMountTable(const QString& MountInfo) {
  const std::lock_guard Guard(MountTableLock());
  MountTableFile() = MountInfo;
}

TMountTable ZRC2MountTable() {
  QString File;
  {
    const std::lock_guard Guard(MountTableLock());
    File = MountTableFile();
  }
  return File.isEmpty() ? TMountTable() : TMountTable(File);
}

uint64_t ZRC2SourceSerial(const TZRC2ChartSource& Source) { return Source.FSerial; }
const QString& ZRC2SourceFolder(const TZRC2ChartSource& Source) { return Source.Folder(); }
uint64_t ZRC2SourceDevice(const TZRC2ChartSource& Source) { return Source.FDevice; }
int64_t ZRC2ChartFileOpens() { return ChartFileOpens; }
int32_t ZRC2SourceWidth(const TZRC2ChartSource& Source) { return Source.FWidth; }
int32_t ZRC2SourceHeight(const TZRC2ChartSource& Source) { return Source.FHeight; }
bool ZRC2SourceHasPalette(const TZRC2ChartSource& Source, int32_t Palette) { return Source.HasPalette(Palette); }
bool ZRC2DecodeTile(TZRC2ChartSource& Source, int32_t Level, int32_t Column, int32_t Row, int32_t Palette,
                    uint32_t* Pixels, QString& Error, bool& OutOfMemory) {
  return Source.Decode(Level, Column, Row, Palette, Pixels, Error, OutOfMemory);
}

namespace {

class TZRC2Chart final : public IZRC2Chart {
 public:
  TZRC2Chart(const IZRC2ChartInfo* Info, std::shared_ptr<TZRC2ChartSource> Source)
      : FInfo(Info), FSource(std::move(Source)) {}

  // False with Reason when the chart cannot be placed. A header of ours holds what places the
  // pixels and the chart's footprint: the transformations are then built on first use, and
  // nothing is read. Only a header without them (none of ours) reads the file, now.
  bool OpenGeoreference(const THeaderData& Header, QString& Reason) {
    const QString FileName = KvToQString(*FInfo->GetFileName());
    const int Width = FInfo->GetHeader()->GetWidth(), Height = FInfo->GetHeader()->GetHeight();
    if (!Header.Geo.Srs.isEmpty()) {
      FInputs = Header.Geo;
      FFoot = Header.Foot;
      return true;
    }
    TQuietGDAL Quiet;
    ++ChartFileOpens;
    TDataset Ds = OpenDataset(FileName);
    if (!Ds) {
      Reason = QStringLiteral("Could not open the chart %1").arg(FileName);
      return false;
    }
    const GDALDatasetH D = Ds.get();
    const bool IsBSB = QByteArray(GDALGetDriverShortName(GDALGetDatasetDriver(D))) == "BSB";
    std::vector<TBSBRecord> Records;
    if (IsBSB) Records = ReadBSBHeader(FileName);
    if (!ReadGeoInputs(D, IsBSB ? &Records : nullptr, FileName, FInputs, Reason) || !Geo(&Reason)) return false;
    SampleFootprint(FGeo, Width, Height, FFoot);
    return true;
  }

  // The transformations, built on first use; nullptr (with Reason) where they cannot be, which
  // the header read ruled out for charts of ours.
  const TGeoref* Geo(QString* Reason = nullptr) const {
    if (!FGeoTried) {
      FGeoTried = true;
      const int Width = FInfo->GetHeader()->GetWidth(), Height = FInfo->GetHeader()->GetHeight();
      QString Why;
      FGeoOk = BuildGeoref(FInputs, Width, Height, KvToQString(*FInfo->GetFileName()), FGeo, Why);
      if (Reason) *Reason = Why;
    }
    return FGeoOk ? &FGeo : nullptr;
  }

  void PrepareGeoreference() const override { Geo(); }

  bool GetFileError(KvString* Reason) const override {
    QString Why;
    if (!FSource->GetOpenError(Why)) return false;
    if (Reason) Reason->Assign(Why.toStdString());
    return true;
  }

  void GetFootprint(TZRC2Footprint& F) const override {
    F.Outline = FFoot.Outline.data();
    F.OutlineCount = static_cast<int32_t>(FFoot.Outline.size());
    F.HasCentre = FFoot.HasCentre;
    F.Centre = FFoot.Centre;
    F.HasEast = FFoot.HasEast;
    F.East = FFoot.East;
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
    const TGeoref* G = Geo();
    return G && G->PixelToLatLon(X, Y, Position);
  }
  bool LatLonToPixel(const TZRC2LatLon& Position, double& X, double& Y) const override {
    const TGeoref* G = Geo();
    return G && G->LatLonToPixel(Position, X, Y);
  }
  int32_t GetBorderCount() const override { return static_cast<int32_t>(FFoot.Border.size()); }
  const TZRC2Pixel* GetBorder() const override { return FFoot.Border.data(); }
  bool Covers(const TZRC2LatLon& Position) const override {
    // Most charts of a large collection lie far from a position: their footprint says so without
    // building their transformations.
    if (FFoot.Outside(Position)) return false;
    double X = 0, Y = 0;
    return LatLonToPixel(Position, X, Y) && X >= 0 && Y >= 0 && X < GetWidth() && Y < GetHeight() &&
           InsidePolygon(FFoot.Border, X, Y);
  }
  bool HasPalette(int32_t Palette) const override { return ZRC2SourceHasPalette(*FSource, Palette); }
  void SetPalette(int32_t Palette) override {
    if (HasPalette(Palette)) FPalette = Palette;
  }
  int32_t GetPalette() const override { return FPalette; }

 private:
  const IZRC2ChartInfo* FInfo = nullptr;
  std::shared_ptr<TZRC2ChartSource> FSource;
  bool FEnabled = false;
  TGeoInputs FInputs;
  TFootprint FFoot;
  mutable TGeoref FGeo;
  mutable bool FGeoTried = false;
  mutable bool FGeoOk = false;
  int32_t FPalette = ZRC2PaletteDay;
};

}  // namespace

std::shared_ptr<TZRC2ChartSource> ZRC2ChartSourceOf(const IZRC2Chart* Chart, int32_t* Palette) {
  const auto* C = dynamic_cast<const TZRC2Chart*>(Chart);
  if (Palette) *Palette = C ? C->GetPalette() : ZRC2PaletteDay;
  return C ? C->SharedSource() : nullptr;
}

IZRC2ChartInfoManager* ZRC2ChartInfoManagerCreate(uint32_t ProgramVersion) {
  return new TZRC2ChartInfoManager(ProgramVersion);
}

namespace {

// The chart Info describes, its file looked at by Look (LookBeforeOpening); nullptr with Status
// where it cannot be opened.
IZRC2Chart* CreateLooked(const IZRC2ChartInfo* Info, const std::optional<TChartLook>& Look, int32_t& Status) {
  if (!Look) {
    Status = ZRC2StatusNoAnswer;
    return nullptr;
  }
  if (Look->File.Denied) {
    Status = ZRC2StatusUnreadable;
    return nullptr;
  }
  if (!Look->File.Regular) {
    Status = ZRC2StatusFileMissing;
    return nullptr;
  }
  if (Look->Shut) {
    Status = ZRC2StatusUnreadable;
    return nullptr;
  }
  QString Reason;
  // The file itself is read when the chart's pixels are first decoded.
  const auto* Known = dynamic_cast<const TZRC2ChartInfo*>(Info);
  const THeaderData Foreign;
  const THeaderData& Header = Known ? Known->HeaderData() : Foreign;
  auto Source = std::make_shared<TZRC2ChartSource>(KvToQString(*Info->GetFileName()), Info->GetHeader()->GetWidth(),
                                                   Info->GetHeader()->GetHeight(), Header.HasDusk, Header.HasNight,
                                                   Look->File.Device);
  auto Chart = std::make_unique<TZRC2Chart>(Info, std::move(Source));
  if (!Chart->OpenGeoreference(Header, Reason)) {
    Status = ZRC2StatusNotGeoreferenced;
    return nullptr;
  }
  return Chart.release();
}

}  // namespace

void ZRC2ChartCreateMany(const IZRC2ChartInfo* const* Infos, int32_t Count, IZRC2Chart** Charts, int32_t* Statuses) {
  if (Count <= 0) return;
  // The information may be older than the files' state: they are asked again, where a share that
  // stopped answering holds no caller. One group per folder (TLookUpRun::Plan shares a network
  // share's folders out among a few), in the order of the first file of each: one that does not
  // answer ends at its first file, the others are looked at meanwhile.
  const auto Run = std::make_shared<TLookUpRun>();
  Run->Jobs.resize(size_t(Count));
  std::vector<TLookUpRun::TGroup> Folders;
  std::map<QString, size_t> GroupOf;  // by folder
  for (int32_t I = 0; I < Count; ++I) {
    Charts[I] = nullptr;
    const IZRC2ChartInfo* Info = Infos[I];
    Statuses[I] = Info ? Info->GetStatus() : ZRC2StatusUnreadable;
    if (Statuses[I] != ZRC2StatusOk) continue;
    TLookUpRun::TJob& J = Run->Jobs[size_t(I)];
    J.Name = KvToQString(*Info->GetFileName());
    J.Kind = TLookUpRun::TKind::Opening;
    const auto [It, New] = GroupOf.emplace(FolderKey(QFileInfo(J.Name).path()), Folders.size());
    if (New) {
      Folders.emplace_back();
      Folders.back().Folder = It->first;
    }
    Folders[It->second].Jobs.push_back(size_t(I));
  }
  if (Folders.empty()) return;
  Run->Plan(std::move(Folders));
  TLookUpRun::Wait(Run);
  std::vector<std::optional<TChartLook>> Looks(static_cast<size_t>(Count));
  {
    const std::lock_guard Guard(Run->Lock);
    for (int32_t I = 0; I < Count; ++I)
      if (Run->Jobs[size_t(I)].Done) Looks[size_t(I)] = std::move(Run->Jobs[size_t(I)].Look);
  }
  for (int32_t I = 0; I < Count; ++I)
    if (Statuses[I] == ZRC2StatusOk) Charts[I] = CreateLooked(Infos[I], Looks[size_t(I)], Statuses[I]);
}

IZRC2Chart* ZRC2ChartCreate1(const IZRC2ChartInfo* Info, int32_t& Extra, int32_t& Status) {
  Extra = 0;
  IZRC2Chart* Chart = nullptr;
  ZRC2ChartCreateMany(&Info, 1, &Chart, &Status);
  return Chart;
}
