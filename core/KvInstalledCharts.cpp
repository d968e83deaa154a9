#include "KvInstalledCharts.h"

#include "AppReg.h"
#include "KvLibBinding.h"
#include "KvLibCharts.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvProgInfo.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <map>

namespace {

constexpr int ChartsRoot = 3;

constexpr TLanguageStrings TextEdition = {"Edition", "Editie", "Ausgabe", "Édition",
                                          "Edición", "Edizione", "Udgave", "Utgåva"};

const QString VaduProduct = QStringLiteral("Vadu2004");

// Display names of the modules of the 2004/2005 product that carry none of their own.
struct TVaduModule {
  const char* ID;
  const char* Name;
};
constexpr std::array<TVaduModule, 6> VaduModules{{
    {"A", "A: IJsselmeer"},
    {"B", "B: Waddenzee"},
    {"C", "C: Zeeland"},
    {"D", "D: Friesland"},
    {"E", "E: Rivieren"},
    {"NL", "NL: Nederland"},
}};

// Chart files of module "A" of that product that older installations did not register.
constexpr std::array<const char*, 16> VaduModuleAFiles{"02", "04", "06", "08", "10", "12", "14", "16",
                                                       "18", "20", "22", "24", "26", "28", "29", "30"};

bool SameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

QString Trimmed(IAppRegistry* Reg, const QString& Key, const char* Name) {
  return AppRegReadStringDef(Reg, ChartsRoot, Key, QLatin1String(Name), QString()).trimmed();
}

QStringList SubKeys(IAppRegistry* Reg, const QString& Key) {
  QStringList Names;
  IKvError* Error = nullptr;
  AppRegGetSubKeyNames(Reg, ChartsRoot, Key, Names, Error);
  // A missing key lists nothing and is no error; a store that cannot be read lists nothing too.
  return Error ? QStringList() : Names;
}

void WriteModuleName(TInstalledChartModule* Module, const QString& NewName) {
  Module->Name = NewName;
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), ChartsRoot, Module->KeyPath(), QStringLiteral("Name"), NewName, Error);
  // A name that cannot be stored still shows for this run; the chart list is not the place to
  // report a settings store that refuses writes.
}

}  // namespace

// --- TInstalledChart

TInstalledChart::TInstalledChart(TInstalledChartModule* AModule, const QString& AFileName)
    : FileName(AModule->Path + AFileName), Module(AModule) {
  Name = FileName;
  DisplayName = Name;
}

void TInstalledChart::ReadInfo(IZRC2ChartInfo* AInfo, int32_t AStatus) {
  Extra = 0;
  Name = FileName;
  DisplayName.clear();
  Info = AInfo;
  Status = AStatus;
  Stamp = 0;
  if (Status == 0) {
    try {
      const IZRC2ChartHeader* Header = Info->GetHeader();
      Stamp = Info->GetFileStamp();
      // The stamp was checked against the file just now: no second look at the disk per chart.
      FileAge = static_cast<int32_t>(Stamp / 1000);
      // Indices past 63 would shift out of the 64-bit chart bit.
      ChartIndex = Header->GetChartIndex();
      ChartBit = ChartIndex >= 0 && ChartIndex < 64 ? int64_t(uint64_t(1) << ChartIndex) : 0;
      ChartSetName = GetChartSetName(Header);
      ModuleID = GetChartModuleID(Header);
      ProductCode = Header->GetProductCode();
      ProductID = GetChartProductID(Header);
      Title = GetChartTitle(Header);
      Number = GetChartNumber(Header);
      ChartGUID = *Header->GetGUID();
      Version = GetChartVersion(Info);
      HeaderFlag = Header->GetHeaderFlag();
      Name = Title.isEmpty() ? QFileInfo(FileName).fileName() : Title;
      if (!Number.isEmpty()) Name = Number + QStringLiteral(" - ") + Name;
      DisplayName = Name;
      if (Header->GetEditionNumber() != 0)
        DisplayName += QStringLiteral(" (") + LangStr(TextEdition) + u' ' + QString::number(Header->GetEditionNumber()) +
                       u')';
    } catch (const std::exception& E) {
      Status = InstalledChartReadFailed;
      StatusText = QString::fromUtf8(E.what());
    }
  } else {
    SetUnusable(Status, KvStrToString(Info->GetStatusText()), Info->CanBeOpened());
  }
  if (DisplayName.isEmpty()) DisplayName = Name;
  if (Status != 0) UseMask = 0;
}

TInstalledChart::~TInstalledChart() = default;

void TInstalledChart::SetUnusable(int32_t NewStatus, const QString& Text, bool CanBeOpened) {
  Status = NewStatus;
  StatusText = Text;
  UseMask = 0;
  // A file the user may not open (another user's, mode 000, in a folder the user may not enter) is
  // told apart from a damaged one, as the look at the file found it.
  Readable = Status != ZRC2StatusUnreadable || CanBeOpened;
}

bool TInstalledChart::FileExists() const { return Status != ZRC2StatusFileMissing; }
bool TInstalledChart::IsNewerVersion() const { return Status == ZRC2StatusNewerVersion; }
bool TInstalledChart::DidNotAnswer() const { return Status == ZRC2StatusNoAnswer; }

TInstalledDependency::TInstalledDependency(TInstalledChartModule* AModule, const QString& Name)
    : FileName(AModule->Path + Name), Module(AModule) {}

// --- Modules

TInstalledChartModule::TInstalledChartModule(TInstalledChartProduct* AProduct, const QString& AID)
    : ID(AID), Product(AProduct) {}

TInstalledChartModule::~TInstalledChartModule() = default;

void TInstalledChartModule::SetName(const QString&) {}

std::unique_ptr<TInstalledChart> TInstalledChartModule::CreateChart(const QString& FileName) {
  return std::make_unique<TInstalledChart>(this, FileName);
}

void TInstalledChartModuleZRC1::SetName(const QString& NewName) { WriteModuleName(this, NewName); }
std::unique_ptr<TInstalledChart> TInstalledChartModuleZRC1::CreateChart(const QString& FileName) {
  return std::make_unique<TInstalledChartZRC1>(this, FileName);
}

void TInstalledChartModuleBSB::SetName(const QString& NewName) { WriteModuleName(this, NewName); }
std::unique_ptr<TInstalledChart> TInstalledChartModuleBSB::CreateChart(const QString& FileName) {
  return std::make_unique<TInstalledChartBSB>(this, FileName);
}

QString TInstalledChartModule::KeyPath() const { return Product->ID + QStringLiteral("\\Modules\\") + ID; }

bool TInstalledChartModule::FindChart(const QString& AFileName, TInstalledChart*& Chart) const {
  for (auto It = Charts.rbegin(); It != Charts.rend(); ++It) {
    if (SameText((*It)->FileName, AFileName)) {
      Chart = It->get();
      return true;
    }
  }
  return false;
}

void TInstalledChartModule::Read() {
  IAppRegistry* Reg = GetAppReg();
  const QString Key = KeyPath();
  const bool Vadu = SameText(Product->ID, VaduProduct);
  Name = Trimmed(Reg, Key, "Name");
  if (Vadu && Name.isEmpty()) {
    for (const auto& M : VaduModules)
      if (ID == QLatin1String(M.ID)) Name = QString::fromUtf8(M.Name);
  }
  Path = Trimmed(Reg, Key, "Path");
  if (!Path.isEmpty() && !Path.endsWith(u'/')) Path += u'/';
  if (Path == QLatin1String("/")) Path.clear();
  ZRC1Type = AppRegReadIntegerDef(Reg, ChartsRoot, Key, QStringLiteral("ZRC1Type"), 0);
  if (ZRC1Type != 1 && ZRC1Type != 2) ZRC1Type = 0;
  for (const QString& Chart : SubKeys(Reg, Key + QStringLiteral("\\Charts"))) Charts.push_back(CreateChart(Chart));
  if (Vadu && ID == QLatin1String("A")) {
    for (const char* Number : VaduModuleAFiles) {
      const QString File = QStringLiteral("Vadu2004 - A - %1.zrc2").arg(QLatin1String(Number));
      TInstalledChart* Found = nullptr;
      if (!FindChart(Path + File, Found)) Charts.push_back(CreateChart(File));
    }
  }
  for (const QString& Dependency : SubKeys(Reg, Key + QStringLiteral("\\Dependencies")))
    Dependencies.push_back(std::make_unique<TInstalledDependency>(this, Dependency));
}

void TInstalledChartModule::Finish(bool APathExists) {
  PathExists = !Path.isEmpty() && APathExists;
  Flags = 0;
  if (Charts.empty()) Flags |= 1;
  if (!PathExists) Flags |= 2;
  if (!Charts.empty()) {
    const TInstalledChart* First = Charts.front().get();
    ChartBit = First->ChartBit;
    ChartIndex = First->ChartIndex;
    ProductCode = First->ProductCode;
  }
  HasProductData = std::any_of(Charts.begin(), Charts.end(), [](const auto& C) { return (C->ProductCode & 0x10000) != 0; });
  for (const auto& C : Charts) {
    if (HasProductData) {
      if (C->ProductCode != ProductCode) Flags |= 4;
      if (!SameText(C->ProductID, Product->ID)) Flags |= 8;
      if (C->ChartBit != ChartBit) Flags |= 0x10;
      if (!SameText(C->ModuleID, ID)) Flags |= 0x20;
    }
    if (C->Status != 0) Flags |= 0x40;
  }
}

// --- Products

TInstalledChartProduct::TInstalledChartProduct(TInstalledCharts* AOwner, const QString& AID) : Owner(AOwner), ID(AID) {}
TInstalledChartProduct::~TInstalledChartProduct() = default;

// --- TInstalledCharts

TInstalledCharts::TInstalledCharts(const QStringList* IncludeList, const QStringList* ExcludeList,
                                   const QString& SelectedChartsFile, const QString& LastKnownChartsFile,
                                   const QString& ChartInfoCacheFile, const QString& CollectionsFile,
                                   uint16_t DefaultMask)
    : FChartInfoCacheFile(ChartInfoCacheFile),
      FLastKnownChartsFile(LastKnownChartsFile),
      FSelectedChartsFile(SelectedChartsFile) {
  if (IncludeList) FIncludeList = *IncludeList;
  if (ExcludeList) FExcludeList = *ExcludeList;
  FInfoManager.reset(ZRC2ChartInfoManagerCreate(*GetProgInfo()->GetVersion()));
  if (!FChartInfoCacheFile.isEmpty()) LoadChartInfoCache(FInfoManager.get(), FChartInfoCacheFile);
  ReadProducts(DefaultMask);
  for (const auto& P : FProducts)
    for (const auto& M : P->Modules)
      for (const auto& C : M->Charts) FCharts.push_back(C.get());
  std::stable_sort(FCharts.begin(), FCharts.end(), [](const TInstalledChart* A, const TInstalledChart* B) {
    return A->DisplayName.compare(B->DisplayName, Qt::CaseInsensitive) < 0;
  });
  if (!FChartInfoCacheFile.isEmpty()) {
    IKvError* Error = nullptr;
    SaveChartInfoCache(FInfoManager.get(), FChartInfoCacheFile, Error);
    RaiseKvError(Error, QStringLiteral("Saving chart cache file: ") + FChartInfoCacheFile);
  }
  if (QFileInfo::exists(CollectionsFile)) {
    IKvError* Error = nullptr;
    FCollectionManager.reset(CreateChartCollectionManager(CollectionsFile, Error));
    // A file that does not load whole (damaged anywhere, even past a good header) leaves no
    // manager: an empty one takes its name below, and the engine keeps that file aside as
    // "<name>.unreadable" before the empty one is written over it.
  }
  if (!CollectionsFile.isEmpty() && !FCollectionManager) {
    FCollectionManager.reset(CreateEmptyChartCollectionManager());
    SetChartCollectionFileName(FCollectionManager.get(), CollectionsFile);
  }
}

TInstalledCharts::~TInstalledCharts() {
  try {
    ForEachChartBackwards([](TInstalledChart* C) { C->UseMask = 0; });
    ApplySelection(false);
  } catch (const std::exception&) {
    // A listener that throws while everything is dropped must not end the program: the chart
    // objects are released below in any case.
  }
  FCharts.clear();
  FProducts.clear();
  if (!FChartInfoCacheFile.isEmpty()) {
    IKvError* Error = nullptr;
    SaveChartInfoCache(FInfoManager.get(), FChartInfoCacheFile, Error);
    // The cache only spares reading headers at the next start; losing it loses nothing.
  }
}

template <class F>
void TInstalledCharts::ForEachChartBackwards(F Visit) const {
  for (auto P = FProducts.rbegin(); P != FProducts.rend(); ++P)
    for (auto M = (*P)->Modules.rbegin(); M != (*P)->Modules.rend(); ++M)
      for (auto C = (*M)->Charts.rbegin(); C != (*M)->Charts.rend(); ++C) Visit(C->get());
}

bool TInstalledCharts::Takes(const QString& Key) const {
  if (!FIncludeList.isEmpty()) return FIncludeList.contains(Key, Qt::CaseInsensitive);
  return !FExcludeList.contains(Key, Qt::CaseInsensitive);
}

void TInstalledCharts::ReadProducts(uint16_t DefaultMask) {
  IAppRegistry* Reg = GetAppReg();
  for (const QString& Key : SubKeys(Reg, QString())) {
    if (!Takes(Key)) continue;
    auto Product = std::make_unique<TInstalledChartProduct>(this, Key);
    Product->Name = Trimmed(Reg, Key, "Name");
    if (SameText(Key, VaduProduct)) Product->Name = QStringLiteral("Vadu (Editie 2004/2005)");
    for (const QString& ModuleKey : SubKeys(Reg, Key + QStringLiteral("\\Modules"))) {
      std::unique_ptr<TInstalledChartModule> Module;
      if (SameText(Key, QStringLiteral("_ZRC1")))
        Module = std::make_unique<TInstalledChartModuleZRC1>(Product.get(), ModuleKey);
      else if (SameText(Key, QStringLiteral("_BSB")))
        Module = std::make_unique<TInstalledChartModuleBSB>(Product.get(), ModuleKey);
      else
        Module = std::make_unique<TInstalledChartModule>(Product.get(), ModuleKey);
      Module->Read();
      Product->Modules.push_back(std::move(Module));
    }
    FProducts.push_back(std::move(Product));
  }
  LookAtCharts();
  for (const auto& Product : FProducts) {
    Product->ProductCode = Product->Modules.empty() ? 0 : Product->Modules.front()->ProductCode;
    Product->Flags = 0;
    if (Product->Modules.empty()) Product->Flags |= 1;
    bool Any = false, Every = !Product->Modules.empty();
    for (const auto& M : Product->Modules) {
      if (M->ProductCode != Product->ProductCode) Product->Flags |= 2;
      Any = Any || M->Flags != 0;
      Every = Every && M->Flags != 0;
    }
    if (Every)
      Product->Flags |= 8;
    else if (Any)
      Product->Flags |= 4;
  }

  TKvPtr<IZRC2FileList> LastKnown;
  TKvPtr<IZRC2FileList> Selected;
  IKvError* Error = nullptr;
  // Every run leaves the list of the charts it knew: without one this is the first run, and the
  // charts installed before it are as new to the user as a chart installed since a last run. A list
  // that is there but cannot be loaded is no first run: the user's choice of charts stays.
  FFirstRun = !FLastKnownChartsFile.isEmpty() && !QFileInfo::exists(FLastKnownChartsFile);
  // Lists that cannot be loaded count as absent.
  if (!FLastKnownChartsFile.isEmpty()) LastKnown.reset(LoadChartFileList(FLastKnownChartsFile, Error));
  if (!FSelectedChartsFile.isEmpty()) Selected.reset(LoadChartFileList(FSelectedChartsFile, Error));
  ForEachChartBackwards([&](TInstalledChart* C) {
    int16_t Mask = 0;
    const bool Chosen = Selected && FindChartFileEntry(Selected.get(), C->FileName, Mask);
    if (C->Status != 0) {
      // Its drive not there, its file unreadable at this start: the user's choice stays for the
      // start that can read it.
      if (Chosen) C->KeptUseMask = static_cast<uint16_t>(Mask);
      return;
    }
    if (Chosen)
      C->UseMask = static_cast<uint16_t>(Mask);
    else if (FFirstRun || (LastKnown && !FindChartFileEntry(LastKnown.get(), C->FileName, Mask)))
      C->UseMask = DefaultMask;
  });
  LastKnown.reset();
  Selected.reset();
  WriteLastKnown();
  WriteSelection();
}

void TInstalledCharts::LookAtCharts() {
  // One group per module: its folder, then its charts. A share that stops answering ends its
  // module's look at the first file that waits; the other modules are looked at meanwhile.
  std::vector<TChartLookUp> LookUps;
  std::vector<std::pair<TInstalledChartModule*, TInstalledChart*>> Owners;
  int32_t Group = 0;
  for (const auto& P : FProducts)
    for (const auto& M : P->Modules) {
      if (!M->Path.isEmpty()) {
        LookUps.push_back({M->Path, Group, true});
        Owners.emplace_back(M.get(), nullptr);
      }
      for (const auto& C : M->Charts) {
        LookUps.push_back({C->FileName, Group});
        Owners.emplace_back(M.get(), C.get());
      }
      ++Group;
    }
  LookUpChartInfos(FInfoManager.get(), LookUps);
  std::map<TInstalledChartModule*, bool> Folders;
  for (size_t I = 0; I < LookUps.size(); ++I) {
    if (TInstalledChart* C = Owners[I].second)
      C->ReadInfo(LookUps[I].Info, LookUps[I].Status);
    else
      Folders[Owners[I].first] = LookUps[I].Found;
  }
  for (const auto& P : FProducts)
    for (const auto& M : P->Modules) M->Finish(Folders[M.get()]);
}

void TInstalledCharts::WriteLastKnown() const {
  if (FLastKnownChartsFile.isEmpty()) return;
  TKvPtr<IZRC2FileList> List(ZRC2FileListCreate());
  ForEachChartBackwards([&](TInstalledChart* C) { AddChartFileEntry(List.get(), C->FileName, 0); });
  IKvError* Error = nullptr;
  SaveChartFileList(List.get(), FLastKnownChartsFile, Error);
  // Without the list every chart counts as known at the next start; nothing else is lost.
}

void TInstalledCharts::WriteSelection() const {
  if (FSelectedChartsFile.isEmpty()) return;
  TKvPtr<IZRC2FileList> List(ZRC2FileListCreate());
  ForEachChartBackwards([&](TInstalledChart* C) {
    const uint16_t Mask = C->IsValid() ? C->UseMask : C->KeptUseMask;
    if (Mask != 0) AddChartFileEntry(List.get(), C->FileName, Mask);
  });
  IKvError* Error = nullptr;
  SaveChartFileList(List.get(), FSelectedChartsFile, Error);
  // The selection is written again at the next change; the viewers hold it for this run.
}

bool TInstalledCharts::FindProduct(const QString& ID, TInstalledChartProduct*& Product) const {
  for (auto It = FProducts.rbegin(); It != FProducts.rend(); ++It) {
    if (SameText((*It)->ID, ID)) {
      Product = It->get();
      return true;
    }
  }
  return false;
}

void TInstalledCharts::ApplySelection(bool SaveSelection) {
  // The charts to open are opened together: their files are looked at all at once, not one wait
  // a chart (a start with every chart in use opens a thousand).
  std::vector<TChartCreation> Creations;
  std::map<TInstalledChart*, size_t> CreationOf;
  ForEachChartBackwards([&](TInstalledChart* C) {
    if (C->UseMask == C->PrevUseMask || C->Status != 0 || C->Chart) return;
    CreationOf[C] = Creations.size();
    Creations.push_back({C->Info});
  });
  if (!Creations.empty()) CreateCharts(Creations);
  std::vector<TInstalledChart*> Changed;
  bool Failed = false;
  ForEachChartBackwards([&](TInstalledChart* C) {
    if (C->UseMask == C->PrevUseMask || C->Status != 0) return;
    if (!C->Chart) {
      const TChartCreation& Made = Creations[CreationOf.at(C)];
      C->Extra = 0;
      C->Status = Made.Status;
      C->Chart.reset(Made.Chart);
      if (!C->Chart) {
        // A chart that cannot be opened never reaches a viewer: it keeps the reason and is used
        // by none. The user chose it: it is in use again at a start that can open it.
        C->KeptUseMask = C->UseMask;
        // Unreadable here: the file could not be opened.
        C->SetUnusable(C->Status != 0 ? C->Status : ZRC2StatusUnreadable,
                       C->Status == ZRC2StatusNoAnswer
                           ? QStringLiteral("The chart file did not answer in time: %1").arg(C->FileName)
                           : QStringLiteral("The chart could not be opened: %1").arg(C->FileName),
                       false);
        C->PrevUseMask = 0;
        Failed = true;
        return;
      }
      C->Chart->SetEnabled(true);
    }
    Changed.push_back(C);
  });
  if (Changed.empty()) {
    if ((Failed || FKeptChanged) && SaveSelection) WriteSelection();
    FKeptChanged = FKeptChanged && !SaveSelection;
    return;
  }
  if (OnChartsChanged) OnChartsChanged(this, Changed);
  for (TInstalledChart* C : Changed) {
    if (C->UseMask == 0) FreeAndNilKvObject(C->Chart);
    C->PrevUseMask = C->UseMask;
  }
  if (SaveSelection) WriteSelection();
  FKeptChanged = FKeptChanged && !SaveSelection;
}

void TInstalledCharts::SetViewerCharts(const IZRC2ChartCollection* Collection, uint16_t Bits) {
  for (TInstalledChart* C : FCharts) {
    if (C->Status != 0) {
      const auto Kept = static_cast<uint16_t>(C->KeptUseMask & ~Bits);
      FKeptChanged = FKeptChanged || Kept != C->KeptUseMask;
      C->KeptUseMask = Kept;
      continue;
    }
    if (!Collection || Collection->IndexOfChart(&C->ChartGUID) == -1)
      C->UseMask = static_cast<uint16_t>(C->UseMask & ~Bits);
    else
      C->UseMask = static_cast<uint16_t>(C->UseMask | Bits);
  }
}

IZRC2ChartCollection* TInstalledCharts::CreateViewerFileList(uint16_t Bits) {
  if (!FCollectionManager) return nullptr;
  IZRC2ChartCollection* Collection = AddChartCollection(FCollectionManager.get(), QString());
  for (TInstalledChart* C : FCharts)
    if (C->Status == 0 && (C->UseMask & Bits) == Bits) Collection->AddChart(&C->ChartGUID);
  return Collection;
}
