#pragma once
// Raster charts: any georeferenced raster that GDAL opens (BSB/KAP, GeoTIFF and the others).
// IZRC2ChartInfoManager keeps the information of every chart file it has seen (its header and a
// stamp of the file) and persists it as the chart information cache, so that a start with many
// charts does not reopen every file. IZRC2Chart is an opened chart: georeference and pixels.
// Angles are radians, times UTC TDateTime. Texts are UTF-8. Objects are used on one thread at a
// time; the pixels of a chart are decoded by the tile manager (KvZRC2TileManager.h).
//
// The cache file (QDataStream, Qt 6.4 encoding, big-endian): "HVCI" ($48564349), format version 3,
// the program version it was written by, the entry count, then per entry the file name, status,
// reason, modification stamp, size, the header's values, what places the chart's pixels (its
// transform, coordinate system as WKT, BSB shift, datum and border) and its footprint (see
// TZRC2Footprint). Written to a temporary name and renamed. A cache of another format or program
// version is not loaded: the headers are read anew. Opening a chart reads nothing but this: its
// file is opened when its pixels are first decoded.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>

#include <QByteArray>
#include <QString>

#include <cstdint>

// Status of a chart file (IZRC2ChartInfo::GetStatus and ZRC2ChartCreate1).
constexpr int32_t ZRC2StatusOk = 0;
constexpr int32_t ZRC2StatusFileMissing = 0x10000;
// No raster reader takes the file, its image does not hold the raster its header states, or this
// process may not read it (its permissions, another user's file, a folder it may not enter).
constexpr int32_t ZRC2StatusUnreadable = 0x10001;
// No georeference, or one that cannot place the pixels: reference points on one line, values that
// are no numbers, reference points that contradict the chart's border.
constexpr int32_t ZRC2StatusNotGeoreferenced = 0x10002;
// The file or its folder did not answer within ZRC2AnswerWait (a drive or network share that
// stopped answering): for that look only; the next look asks the file again.
constexpr int32_t ZRC2StatusNoAnswer = 0x10003;
constexpr int32_t ZRC2StatusNewerVersion = 0x10022;   // a chart format version this engine does not know

// How long one look at a chart file (its state, whether it may be opened, its header) or the
// decoding of one tile may take before the file counts as not answering, in milliseconds; 10000
// unless set. Any thread.
int32_t ZRC2AnswerWait();
void ZRC2SetAnswerWait(int32_t Milliseconds);
// The mount table (the format of /proc/self/mountinfo) that tells the engine which file systems
// are network shares, which stop answering for all their folders at once; "" for the system's own,
// as unless set. For tests. Any thread.
void ZRC2SetMountTable(const QString& MountInfo);
// Threads of the chart engine given up while they wait on a file system that does not answer (a
// look at a chart file, the decoding of a tile); each ends when its file answers. A process that
// ends while one waits must end without its exit handlers: the C library's take every open file's
// position, and would wait for such a file as long as the thread does.
int32_t ZRC2ThreadsLeftWaiting();

// The packed version (major<<24 | minor<<16 | release<<8 | build) of a generic GDAL raster; BSB
// charts carry their own "VER/" (1, 2 and 3 are known; 4 and later count as newer).
constexpr uint32_t ZRC2RasterVersion = 0x01000000;

// Texts of a chart header. Where a format has nothing for a text it is "".
//   BSB/KAP: Title BSB/NA, Number BSB/NU, ChartSet CHT/NA, OriginalScale "1:" + KNP/SC,
//     DepthUnits KNP/UN, RevisionDate CED/ED, SourceName BSB/NA, SourceCopyright CRR/,
//     UpdateInfo "NTM/NE" text; Publisher, CopyMaker, Disclaimer and the rest: "".
//   Other rasters: the metadata items CHART_TITLE, CHART_NUMBER, CHART_SET, CHART_SCALE
//     (the scale's denominator), CHART_DEPTH_UNITS, CHART_HEIGHT_UNITS, CHART_REVISION_DATE,
//     CHART_COPY_MAKER, CHART_DISCLAIMER, CHART_LEGEND, CHART_SOURCE_NAME, CHART_SOURCE_COPYRIGHT,
//     CHART_SOURCE_PUBLISHER, CHART_PRODUCT_ID, CHART_MODULE_ID, CHART_UPDATE_INFO; the title falls
//     back to TIFFTAG_DOCUMENTNAME, the copyright to TIFFTAG_COPYRIGHT, the publisher to
//     TIFFTAG_ARTIST, the revision date to TIFFTAG_DATETIME.
enum class TZRC2HeaderText : int32_t {
  Title = 0, Number, ChartSetName, ModuleID, ProductID, CopyMaker, LegendFileName, Disclaimer,
  RevisionDate, OriginalScale, SourceName, SourceCopyright, SourcePublisher, DepthUnits,
  HeightUnits, UpdateInfo, Count
};

// Kind 0: Name1 and Name2 name the horizontal and the sounding datum; kind 1: the chart is shifted
// by ShiftLat/ShiftLon (radians) relative to WGS 84 (BSB "DTM/"); kind 2: given by parameters.
// Unknown: the chart names a horizontal datum that is not WGS 84, gives no shift and PROJ does not
// know the name: its positions are taken as WGS 84 and may be off (the chart information says
// "datum unknown, positions may be off").
struct TZRC2ChartDatum {
  int32_t Kind = 0;
  KvString Name1;
  KvString Name2;
  double ShiftLat = 0;
  double ShiftLon = 0;
  bool Unknown = false;
};

// Other rasters: CHART_VARIATION (degrees east), CHART_VARIATION_DRIFT (degrees per year) and
// CHART_VARIATION_DATE (yyyy-mm-dd).
struct TZRC2MagneticVariation {
  bool Present = false;
  double Variation = 0;     // radians, east positive
  double AnnualDrift = 0;   // radians per second
  TDateTime MeasuringDate = 0;
};

class IZRC2ChartHeader : public IKvObject {
 public:
  // Owned by the header; never null.
  virtual const KvString* GetText(TZRC2HeaderText Text) const = 0;
  // BSB: CED/SE; others CHART_EDITION; 0 when none.
  virtual int32_t GetEditionNumber() const = 0;
  virtual uint8_t GetHeaderFlag() const = 0;
  // 16 bytes, stable for a chart wherever its file lies: made from its format, chart set, number,
  // title and raster size when it has a number or title, otherwise from the file's size and its
  // first and last 64 KiB.
  virtual const TGUID* GetGUID() const = 0;
  virtual int32_t GetChartIndex() const = 0;
  virtual int32_t GetProductCode() const = 0;
  virtual const TZRC2ChartDatum* GetDatum() const = 0;
  virtual const TZRC2MagneticVariation* GetMagneticVariation() const = 0;
  // The chart's own rotation: the bearing of the raster's up direction at its centre (clockwise
  // from north, in [0, 2 pi)), as the georeference gives it: a view turned by it shows the chart
  // upright. 0 for a chart without a usable georeference.
  virtual double GetRotation() const = 0;
  // The date of the chart's last update (BSB NTM/ND, others CHART_UPDATE_DATE); 0 when none.
  virtual TDateTime GetUpdateDate() const = 0;
  virtual int32_t GetAdditionalInfoCount() const = 0;
  // Item Index (CHART_INFO_<n>_FILE and CHART_INFO_<n>_CAPTION, n from 1); false and nothing
  // written past the end. FileName is relative to the chart's folder.
  virtual bool GetAdditionalInfo(int32_t Index, int32_t& Kind, KvString* FileName, KvString* Caption) const = 0;
  // Raster size in pixels.
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
};

// The update of a chart (date and information text); owned by its chart information.
class IZRC2ChartUpdate : public IKvObject {
 public:
  virtual TDateTime GetDate() const = 0;
  virtual const KvString* GetInfo() const = 0;
};

// The information of one chart file; owned by its manager and alive as long as the manager.
class IZRC2ChartInfo : public IKvObject {
 public:
  virtual const KvString* GetFileName() const = 0;
  virtual int32_t GetStatus() const = 0;
  // Why the chart cannot be used ("" when its status is 0).
  virtual const KvString* GetStatusText() const = 0;
  // Valid only when the status is 0 or ZRC2StatusNewerVersion.
  virtual const IZRC2ChartHeader* GetHeader() const = 0;
  // Modification time of the file when it was read, milliseconds since 1970 (UTC).
  virtual int64_t GetFileStamp() const = 0;
  // False when the file could not be opened at its last look (its permissions, a folder this
  // process may not enter, a share that refused it): unreadable without being damaged.
  virtual bool CanBeOpened() const = 0;
  virtual const uint32_t* GetVersion() const = 0;
  // nullptr when the chart has no update date.
  virtual const IZRC2ChartUpdate* GetUpdate() const = 0;
};

// One look of IZRC2ChartInfoManager::LookUp: what is asked, then what was found.
struct TZRC2ChartLookUp {
  KvStrView FileName;
  // Look-ups of one group are made one after another, in their order, on a thread of their own;
  // groups are looked at all at once, except that the groups on one network share are shared out
  // among a few threads (4), each looking at its groups one after another. A look that does not
  // answer within ZRC2AnswerWait ends its group: it and the group's look-ups after it did not
  // answer.
  int32_t Group = 0;
  // Only whether FileName is a folder (Found); no chart information.
  bool FolderOnly = false;
  bool Answered = false;
  bool Found = false;
  // Chart files: as GetChartInfo gives them; a file that did not answer gets an entry of its own
  // with ZRC2StatusNoAnswer, and the entry kept of it stays for the next look.
  IZRC2ChartInfo* Info = nullptr;
  int32_t Status = 0;
};

class IZRC2ChartInfoManager : public IKvObject {
 public:
  // The entry of FileName, read from the file when the manager has none or the file changed size
  // or time since; a file this process may not read or reach (a folder it may not enter) is
  // unreadable whatever was read of it before. Status receives the entry's status. Never null.
  // The file is looked at on the calling thread.
  virtual IZRC2ChartInfo* GetChartInfo(KvStrView FileName, int32_t& Status) = 0;
  // GetChartInfo for many files (and whether folders are there) for a caller that must not wait on
  // a drive or share that stopped answering: no file is touched on the calling thread, and the
  // call ends at the latest ZRC2AnswerWait after the last look that still answered. A folder
  // where a look of an earlier call still waits is not asked again, nor any folder of a network
  // share where one waits: their files do not answer.
  virtual void LookUp(TZRC2ChartLookUp* LookUps, int32_t Count) = 0;
  // A missing, unreadable or foreign file leaves the manager as it was.
  virtual void LoadFromFile(KvStrView FileName, IKvError*& Error) = 0;
  // Written to a temporary name and renamed; the folder is created when missing. Nothing is
  // written when FileName holds the manager's entries already (this manager loaded it while empty
  // or saved it, and has read no header since).
  virtual void SaveToFile(KvStrView FileName, IKvError*& Error) = 0;
  virtual int32_t GetCount() const = 0;
};

// ProgramVersion (packed) is kept in the cache file: a cache of another version is not loaded.
IZRC2ChartInfoManager* ZRC2ChartInfoManagerCreate(uint32_t ProgramVersion);

// A geographic position in radians.
struct TZRC2LatLon {
  double Lat = 0;
  double Lon = 0;
};

// A point of a chart's raster in pixels (X to the right, Y down).
struct TZRC2Pixel {
  double X = 0;
  double Y = 0;
};

// The palettes a chart may carry (BSB "RGB/", "DSK/", "NGT/"); every chart has the day palette.
constexpr int32_t ZRC2PaletteDay = 0;
constexpr int32_t ZRC2PaletteDusk = 1;
constexpr int32_t ZRC2PaletteNight = 2;

// How a chart's footprint samples its outline: each edge of its border in this many steps, or
// without a border each side of its raster (clockwise from the top left corner).
constexpr int ZRC2FootprintEdgeSteps = 8;
constexpr int ZRC2FootprintSideSteps = 16;

// A chart's place on the earth, sampled from its georeference when its header was read (kept in
// the chart information cache): it needs no file and no transformation. Owned by the chart.
struct TZRC2Footprint {
  // The outline in the steps above, without the positions the georeference cannot place.
  const TZRC2LatLon* Outline = nullptr;
  int32_t OutlineCount = 0;
  bool HasCentre = false;  // the position of the raster's centre (Width / 2, Height / 2)
  TZRC2LatLon Centre;
  bool HasEast = false;  // and of the point one pixel east of it
  TZRC2LatLon East;
};

class IZRC2Chart : public IKvObject {
 public:
  virtual const IZRC2ChartInfo* GetInfo() const = 0;
  // "Number - Title", the title, or the file name without folder, in that order of preference.
  virtual void GetName(KvString* Name) const = 0;
  virtual void SetEnabled(bool Enabled) = 0;
  virtual bool GetEnabled() const = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual double GetRotation() const = 0;
  // Pixel (X to the right, Y down; pixel centres at .5) to WGS 84 and back; false where the
  // transformation fails (for example outside the chart's projection).
  virtual bool PixelToLatLon(double X, double Y, TZRC2LatLon& Position) const = 0;
  virtual bool LatLonToPixel(const TZRC2LatLon& Position, double& X, double& Y) const = 0;
  // Builds the transformations the two above use, which they otherwise build on first use (some
  // milliseconds of PROJ). Distinct charts may be prepared on distinct threads at once.
  virtual void PrepareGeoreference() const = 0;
  // The chart's border (BSB "PLY/"), a polygon in pixels owned by the chart: what lies outside it
  // (a collar, the margin of an inset) is no chart. 0 points: the raster's rectangle.
  virtual int32_t GetBorderCount() const = 0;
  virtual const TZRC2Pixel* GetBorder() const = 0;
  // True where Position lies inside the raster and inside the border.
  virtual bool Covers(const TZRC2LatLon& Position) const = 0;
  virtual void GetFootprint(TZRC2Footprint& Footprint) const = 0;
  // Why the chart's file could not be read when its pixels were first asked for; false (Reason
  // untouched) while it has not failed. Its tiles then show the failed look; it is not tried again.
  virtual bool GetFileError(KvString* Reason) const = 0;
  // Whether the chart carries Palette (ZRC2PaletteDay, ...); the day palette always.
  virtual bool HasPalette(int32_t Palette) const = 0;
  // The palette its tiles are decoded in from now on; one it does not carry is ignored.
  virtual void SetPalette(int32_t Palette) = 0;
  virtual int32_t GetPalette() const = 0;
};

// Reads a file that belongs to a chart (its legend, a page of its additional information) whole,
// on a thread of its own for at most ZRC2AnswerWait, as the chart files are looked at: 0 with
// Bytes, or ZRC2StatusFileMissing (not a file), ZRC2StatusUnreadable (it cannot be read, or is
// larger than MaxBytes) or ZRC2StatusNoAnswer (its folder did not answer in time).
int32_t ZRC2ReadChartFile(const QString& FileName, int64_t MaxBytes, QByteArray& Bytes);

// Chart files opened since the process started, for their header or, once per chart, for their
// pixels. Opening a chart reads no file: its georeference comes from its information, its file is
// opened when a tile is first decoded.
int64_t ZRC2ChartFileOpens();

// Opens the chart that Info describes. Extra is set to 0 (reserved); Status receives 0 or the
// reason (the ZRC2Status codes) and the result is then nullptr. Info must outlive the chart. The
// file is looked at (whether it is still there and may be opened) on a thread of its own, for at
// most ZRC2AnswerWait: a file that does not answer, or lies in a folder (or on a network share)
// where an earlier look still waits, is ZRC2StatusNoAnswer.
IZRC2Chart* ZRC2ChartCreate1(const IZRC2ChartInfo* Info, int32_t& Extra, int32_t& Status);
// ZRC2ChartCreate1 for Count charts at once (Charts and Statuses receive Count results), so that
// many charts cost the calling thread one wait rather than one a chart: their files are looked at
// on threads of their own, a folder of a local disk on each and the folders of a network share
// shared out among a few (4), each folder's files in their order; a look that does not answer
// within ZRC2AnswerWait makes its file and those after it on that thread ZRC2StatusNoAnswer.
void ZRC2ChartCreateMany(const IZRC2ChartInfo* const* Infos, int32_t Count, IZRC2Chart** Charts, int32_t* Statuses);
