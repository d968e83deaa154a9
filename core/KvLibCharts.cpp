/*
 * Each wrapper turns program strings into one engine call: arguments go in as TKvStrArg for the
 * length of the call, texts the engine fills are made as empty engine strings held by TKvStringPtr
 * and copied out to QString, and header texts all pass through HeaderText, keyed by
 * TZRC2HeaderText. The batch calls LookUpChartInfos and CreateCharts copy the program's records
 * into engine arrays of the same length and order, make a single engine call and copy the answers
 * back by index.
 */
#include "KvLibCharts.h"

#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2Collections.h>

#include <QDir>
#include <QFileInfo>

namespace {

// A null header gives "" for every text, so callers need no check of their own.
QString HeaderText(const IZRC2ChartHeader* Header, TZRC2HeaderText Text) {
  return Header ? KvStrToString(Header->GetText(Text)) : QString();
}

constexpr TLanguageStrings DatumUnknown = {
    "datum unknown, positions may be off",       "datum onbekend, posities kunnen afwijken",
    "Datum unbekannt, Positionen können abweichen", "datum inconnu, les positions peuvent être décalées",
    "datum desconocido, las posiciones pueden estar desplazadas", "datum sconosciuto, le posizioni possono essere spostate",
    "datum ukendt, positioner kan være forskudt",   "datum okänt, positioner kan vara förskjutna"};

}  // namespace

QString GetChartTitle(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::Title); }
QString GetChartNumber(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::Number); }
QString GetChartCopyMaker(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::CopyMaker); }
QString GetChartLegendFileName(const IZRC2ChartHeader* Header) {
  return HeaderText(Header, TZRC2HeaderText::LegendFileName);
}
QString GetChartDisclaimer(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::Disclaimer); }
QString GetChartSetName(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::ChartSetName); }
QString GetChartRevisionDate(const IZRC2ChartHeader* Header) {
  return HeaderText(Header, TZRC2HeaderText::RevisionDate);
}
QString GetChartOriginalScale(const IZRC2ChartHeader* Header) {
  return HeaderText(Header, TZRC2HeaderText::OriginalScale);
}
QString GetChartSourceName(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::SourceName); }
QString GetChartSourceCopyright(const IZRC2ChartHeader* Header) {
  return HeaderText(Header, TZRC2HeaderText::SourceCopyright);
}
QString GetChartSourcePublisher(const IZRC2ChartHeader* Header) {
  return HeaderText(Header, TZRC2HeaderText::SourcePublisher);
}
QString GetChartDepthUnits(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::DepthUnits); }
QString GetChartHeightUnits(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::HeightUnits); }
QString GetChartDatumNote(const IZRC2ChartHeader* Header) {
  // The note needs both a header and its datum's Unknown flag; a null header gives "".
  return Header && Header->GetDatum()->Unknown ? LangStr(DatumUnknown) : QString();
}
QString GetChartModuleID(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::ModuleID); }
QString GetChartProductID(const IZRC2ChartHeader* Header) { return HeaderText(Header, TZRC2HeaderText::ProductID); }

void GetChartAdditionalInfo(const IZRC2ChartHeader* Header, int32_t Index, int32_t& Kind, QString& FileName,
                            QString& Caption) {
  FileName.clear();
  Caption.clear();
  if (!Header) return;
  // Empty engine strings the engine writes into; they are copied to the QStrings and freed when
  // the function returns.
  TKvStringPtr File = KvStrCreateEmpty();
  TKvStringPtr Text = KvStrCreateEmpty();
  if (!Header->GetAdditionalInfo(Index, Kind, File.get(), Text.get())) return;
  FileName = KvStrToString(File.get());
  Caption = KvStrToString(Text.get());
}

QString GetChartUpdateInfo(const IZRC2ChartUpdate* Update) {
  return Update ? KvStrToString(Update->GetInfo()) : QString();
}

QString ChartFolderFileName(const QString& ChartFileName, const QString& RelativeName) {
  // Backslashes become "/" on every system, so a header naming "legend\a.pdf" is read the same
  // everywhere; surrounding spaces are dropped.
  const QString Relative = QDir::fromNativeSeparators(QString(RelativeName).replace(u'\\', u'/')).trimmed();
  if (Relative.isEmpty() || QDir::isAbsolutePath(Relative)) return {};
  const QString Folder = QDir::cleanPath(QFileInfo(ChartFileName).absolutePath());
  const QString Full = QDir::cleanPath(Folder + u'/' + Relative);
  // Example: chart "/c/charts/a.kap" and "legend/x.pdf" give Folder "/c/charts" and Full
  // "/c/charts/legend/x.pdf", which is kept; "../x.pdf" cleans to "/c/x.pdf", which lacks the
  // "/c/charts/" prefix and gives "". The added "/" keeps a sibling folder such as "/c/charts2"
  // from passing.
  return Full.startsWith(Folder + u'/') ? Full : QString();
}

QString GetChartName(const IZRC2Chart* Chart) {
  if (!Chart) return {};
  TKvStringPtr Name = KvStrCreateEmpty();
  // GetName fills the empty engine string Name, which is then copied out; a null chart gives ""
  // with no engine call.
  Chart->GetName(Name.get());
  return KvStrToString(Name.get());
}

QString GetChartFileName(const IZRC2ChartInfo* Info) { return Info ? KvStrToString(Info->GetFileName()) : QString(); }

// The engine hands the version back by pointer; a null Info gives 0.
uint32_t GetChartVersion(const IZRC2ChartInfo* Info) { return Info ? *Info->GetVersion() : 0; }

IZRC2ChartInfo* GetChartInfo(IZRC2ChartInfoManager* Manager, const QString& FileName, int32_t& Status) {
  // Manager is used without a check, so it must not be null; the same holds for the manager,
  // collection and list arguments below.
  return Manager->GetChartInfo(TKvStrArg(FileName), Status);
}

void LookUpChartInfos(IZRC2ChartInfoManager* Manager, std::vector<TChartLookUp>& LookUps) {
  // The names live until the call ends: the engine's look-ups point into them.
  std::vector<QByteArray> Names;
  // Reserved so the vector never grows while Engine's views point into its items.
  Names.reserve(LookUps.size());
  std::vector<TZRC2ChartLookUp> Engine(LookUps.size());
  for (size_t I = 0; I < LookUps.size(); ++I) {
    Names.push_back(LookUps[I].FileName.toUtf8());
    Engine[I].FileName = std::string_view(Names.back().constData(), size_t(Names.back().size()));
    Engine[I].Group = LookUps[I].Group;
    Engine[I].FolderOnly = LookUps[I].FolderOnly;
  }
  Manager->LookUp(Engine.data(), static_cast<int32_t>(Engine.size()));
  // Only the answer fields are copied back; FileName, Group and FolderOnly stay as the caller set
  // them.
  for (size_t I = 0; I < LookUps.size(); ++I) {
    LookUps[I].Answered = Engine[I].Answered;
    LookUps[I].Found = Engine[I].Found;
    LookUps[I].Info = Engine[I].Info;
    LookUps[I].Status = Engine[I].Status;
  }
}

void CreateCharts(std::vector<TChartCreation>& Creations) {
  std::vector<const IZRC2ChartInfo*> Infos;
  Infos.reserve(Creations.size());
  for (const TChartCreation& C : Creations) Infos.push_back(C.Info);
  std::vector<IZRC2Chart*> Charts(Creations.size());
  std::vector<int32_t> Statuses(Creations.size());
  // The engine fills Charts and Statuses in place; neither array is read before this call.
  ZRC2ChartCreateMany(Infos.data(), static_cast<int32_t>(Infos.size()), Charts.data(), Statuses.data());
  for (size_t I = 0; I < Creations.size(); ++I) {
    Creations[I].Chart = Charts[I];
    Creations[I].Status = Statuses[I];
  }
}

void LoadChartInfoCache(IZRC2ChartInfoManager* Manager, const QString& FileName) {
  IKvError* Error = nullptr;
  // Error is left unread, so LoadChartInfoCache never reports a failure to its caller.
  Manager->LoadFromFile(TKvStrArg(FileName), Error);
  // The cache only spares reading headers: without it every chart is read again.
}

void SaveChartInfoCache(IZRC2ChartInfoManager* Manager, const QString& FileName, IKvError*& Error) {
  Manager->SaveToFile(TKvStrArg(FileName), Error);
}

IZRC2TileManager* CreateTileManager(int64_t CacheSize, TZRC2TileCallback Callback, void* Data) {
  return ZRC2TileManagerCreate(CacheSize, Callback, Data);
}

void SetTileManagerTexts(IZRC2TileManager* TileManager, const QString& Text1, const QString& Text2,
                         const QString& Unanswered) {
  TileManager->SetTileTexts(TKvStrArg(Text1), TKvStrArg(Text2));
  TileManager->SetUnansweredTileText(TKvStrArg(Unanswered));
}

IZRC2ChartCollectionManager* CreateChartCollectionManager(const QString& FileName, IKvError*& Error) {
  // The creating calls take an engine string rather than a view; it is freed when the function
  // returns.
  TKvStringPtr Name = KvStrCreate(FileName);
  return ZRC2ChartCollectionManagerCreate(Name.get(), Error);
}

IZRC2ChartCollectionManager* CreateEmptyChartCollectionManager() { return ZRC2ChartCollectionManagerCreateEmpty(); }

void SetChartCollectionFileName(IZRC2ChartCollectionManager* Manager, const QString& FileName) {
  Manager->SetFileName(TKvStrArg(FileName));
}

QString GetChartCollectionFileName(const IZRC2ChartCollectionManager* Manager) {
  return KvStrToString(Manager->GetFileName());
}

IZRC2ChartCollection* AddChartCollection(IZRC2ChartCollectionManager* Manager, const QString& Name) {
  return Manager->CreateCollection(TKvStrArg(Name));
}

IZRC2ChartCollection* FindChartCollection(const IZRC2ChartCollectionManager* Manager, const QString& Name) {
  return Manager->FindCollection(TKvStrArg(Name));
}

QString GetChartCollectionName(const IZRC2ChartCollection* Collection) {
  TKvStringPtr Name = KvStrCreateEmpty();
  Collection->GetName(Name.get());
  return KvStrToString(Name.get());
}

void SetChartCollectionName(IZRC2ChartCollection* Collection, const QString& Name) {
  Collection->SetName(TKvStrArg(Name));
}

IZRC2FileList* LoadChartFileList(const QString& FileName, IKvError*& Error) {
  TKvStringPtr Name = KvStrCreate(FileName);
  return ZRC2FileListCreate1(Name.get(), Error);
}

void AddChartFileEntry(IZRC2FileList* List, const QString& FileName, uint16_t Mask) {
  List->Add(TKvStrArg(FileName), Mask);
}

bool FindChartFileEntry(const IZRC2FileList* List, const QString& FileName, int16_t& Mask) {
  return List->Find(TKvStrArg(FileName), Mask);
}

void SaveChartFileList(const IZRC2FileList* List, const QString& FileName, IKvError*& Error) {
  // The list is saved as it stands; any failure comes back only in Error.
  List->SaveToFile(TKvStrArg(FileName), Error);
}
