#pragma once
// The program's side of the engine's chart family: chart headers, the chart information cache,
// the tile cache, chart collections and chart file lists, in program strings. Each wrapper is one
// engine call; Error is handed through unchecked (the caller raises it with its own context).
// An empty header text is "", never an error. UI thread.

#include <kvlib/base/KvError.h>
#include <kvlib/charts/KvZRC2TileManager.h>

#include <QString>

#include <cstdint>
#include <vector>

class IZRC2Chart;
class IZRC2ChartCollection;
class IZRC2ChartCollectionManager;
class IZRC2ChartHeader;
class IZRC2ChartInfo;
class IZRC2ChartInfoManager;
class IZRC2ChartUpdate;
class IZRC2FileList;

QString GetChartTitle(const IZRC2ChartHeader* Header);
QString GetChartNumber(const IZRC2ChartHeader* Header);
QString GetChartCopyMaker(const IZRC2ChartHeader* Header);
// Relative to the chart's folder; ChartFolderFileName makes it a full name.
QString GetChartLegendFileName(const IZRC2ChartHeader* Header);
QString GetChartDisclaimer(const IZRC2ChartHeader* Header);
// Item Index: Kind, the file name relative to the chart's folder and its caption. Both texts are
// cleared first, so an index past the end leaves them empty (and Kind unchanged).
void GetChartAdditionalInfo(const IZRC2ChartHeader* Header, int32_t Index, int32_t& Kind, QString& FileName,
                            QString& Caption);
QString GetChartSetName(const IZRC2ChartHeader* Header);
QString GetChartRevisionDate(const IZRC2ChartHeader* Header);
QString GetChartOriginalScale(const IZRC2ChartHeader* Header);
QString GetChartSourceName(const IZRC2ChartHeader* Header);
QString GetChartSourceCopyright(const IZRC2ChartHeader* Header);
QString GetChartSourcePublisher(const IZRC2ChartHeader* Header);
QString GetChartDepthUnits(const IZRC2ChartHeader* Header);
QString GetChartHeightUnits(const IZRC2ChartHeader* Header);
// The chart information's note on the chart's datum: "datum unknown, positions may be off" in the
// user's language when the chart names a datum the engine does not know (its positions are taken
// as WGS 84), else "". Shown beside the datum's names.
QString GetChartDatumNote(const IZRC2ChartHeader* Header);
QString GetChartModuleID(const IZRC2ChartHeader* Header);
QString GetChartProductID(const IZRC2ChartHeader* Header);
QString GetChartUpdateInfo(const IZRC2ChartUpdate* Update);

// A file named in a chart's header, relative to the chart's folder, as a full name; "" when the
// name is empty or would lead outside that folder ("..", an absolute name).
QString ChartFolderFileName(const QString& ChartFileName, const QString& RelativeName);

QString GetChartName(const IZRC2Chart* Chart);
QString GetChartFileName(const IZRC2ChartInfo* Info);
uint32_t GetChartVersion(const IZRC2ChartInfo* Info);
// The cache's entry of FileName (owned by the manager); Status receives its status.
IZRC2ChartInfo* GetChartInfo(IZRC2ChartInfoManager* Manager, const QString& FileName, int32_t& Status);
// One look of LookUpChartInfos (see IZRC2ChartInfoManager::LookUp): what is asked, then found.
struct TChartLookUp {
  QString FileName;
  int32_t Group = 0;
  bool FolderOnly = false;
  bool Answered = false;
  bool Found = false;
  IZRC2ChartInfo* Info = nullptr;
  int32_t Status = 0;
};
// The entries of many chart files (and whether folders are there), with no file touched on the
// calling thread; files that did not answer in time have ZRC2StatusNoAnswer.
void LookUpChartInfos(IZRC2ChartInfoManager* Manager, std::vector<TChartLookUp>& LookUps);
// One chart of CreateCharts: its information, then the chart opened (the caller owns it) or the
// status why it was not.
struct TChartCreation {
  const IZRC2ChartInfo* Info = nullptr;
  IZRC2Chart* Chart = nullptr;
  int32_t Status = 0;
};
// ZRC2ChartCreate1 for many charts, their files looked at all at once with no file touched on the
// calling thread (ZRC2ChartCreateMany).
void CreateCharts(std::vector<TChartCreation>& Creations);
// A missing or unreadable cache file is no error: the charts are read again.
void LoadChartInfoCache(IZRC2ChartInfoManager* Manager, const QString& FileName);
void SaveChartInfoCache(IZRC2ChartInfoManager* Manager, const QString& FileName, IKvError*& Error);

// The one tile cache of the program; the caller owns the result.
IZRC2TileManager* CreateTileManager(int64_t CacheSize, TZRC2TileCallback Callback, void* Data);
// Text1 above Text2 on tiles that cannot be decoded, Text1 above Unanswered on those whose file
// did not answer.
void SetTileManagerTexts(IZRC2TileManager* TileManager, const QString& Text1, const QString& Text2,
                         const QString& Unanswered);

// nullptr with Error when the file is missing or cannot be read.
IZRC2ChartCollectionManager* CreateChartCollectionManager(const QString& FileName, IKvError*& Error);
IZRC2ChartCollectionManager* CreateEmptyChartCollectionManager();
void SetChartCollectionFileName(IZRC2ChartCollectionManager* Manager, const QString& FileName);
QString GetChartCollectionFileName(const IZRC2ChartCollectionManager* Manager);
IZRC2ChartCollection* AddChartCollection(IZRC2ChartCollectionManager* Manager, const QString& Name);
// nullptr when absent (names compare without regard to case).
IZRC2ChartCollection* FindChartCollection(const IZRC2ChartCollectionManager* Manager, const QString& Name);
QString GetChartCollectionName(const IZRC2ChartCollection* Collection);
void SetChartCollectionName(IZRC2ChartCollection* Collection, const QString& Name);

// The caller owns the list; nullptr with Error when the file is missing or cannot be read.
IZRC2FileList* LoadChartFileList(const QString& FileName, IKvError*& Error);
void AddChartFileEntry(IZRC2FileList* List, const QString& FileName, uint16_t Mask);
// False and Mask unchanged when the file is not in the list.
bool FindChartFileEntry(const IZRC2FileList* List, const QString& FileName, int16_t& Mask);
void SaveChartFileList(const IZRC2FileList* List, const QString& FileName, IKvError*& Error);
