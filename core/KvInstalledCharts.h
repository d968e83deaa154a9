#pragma once
// Every chart installed on the machine: products, their modules and their chart files, read from
// the settings store's root 3, checked against the files on disk and joined with the user's
// chart collections, the chart information cache and the lists of the charts known at the last
// run and in use per viewer (a 16-bit use mask per chart, one bit per viewer). ApplySelection
// opens the engine's chart object of a chart when some viewer starts using it and releases it
// when none does. Owned by the navigation environment; UI thread.

#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvTypes.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IZRC2Chart;
class IZRC2ChartCollection;
class IZRC2ChartCollectionManager;
class IZRC2ChartInfo;
class IZRC2ChartInfoManager;
class TInstalledChartModule;
class TInstalledChartProduct;
class TInstalledCharts;

// Status values of a chart beside the engine's (KvZRC2Chart.h).
constexpr int32_t InstalledChartReadFailed = 1;

class TInstalledChart {
 public:
  // The chart FileName (relative to the module's Path); its information is read by ReadInfo.
  TInstalledChart(TInstalledChartModule* Module, const QString& FileName);
  virtual ~TInstalledChart();
  TInstalledChart(const TInstalledChart&) = delete;
  TInstalledChart& operator=(const TInstalledChart&) = delete;

  // Takes the chart's entry of the information cache, with the status a look at its file gave.
  void ReadInfo(IZRC2ChartInfo* AInfo, int32_t AStatus);
  bool IsValid() const { return Status == 0; }
  bool FileExists() const;
  bool IsNewerVersion() const;
  // The file did not answer in time at this start (a drive or share that stopped answering).
  bool DidNotAnswer() const;
  // The chart cannot be used (NewStatus ≠ 0) for the reason Text: no viewer uses it. CanBeOpened:
  // the file could be opened at the look that found it so (an unreadable one is damaged, not shut).
  void SetUnusable(int32_t NewStatus, const QString& Text, bool CanBeOpened);

  TKvPtr<IZRC2Chart> Chart;          // while some viewer uses the chart
  IZRC2ChartInfo* Info = nullptr;    // owned by the information cache
  QString Title;
  QString Number;
  QString DisplayName;
  QString Name;
  int32_t Extra = 0;
  int32_t Status = 0;
  QString StatusText;                // why the chart cannot be used ("" when valid)
  bool Readable = true;              // false: this process may not open the file (told when unreadable)
  int32_t FileAge = 0;               // seconds since 1970 of the file's modification
  QString FileName;
  int64_t Stamp = 0;
  uint8_t HeaderFlag = 0;
  TGUID ChartGUID;
  TInstalledChartModule* Module = nullptr;
  int64_t ChartBit = 0;
  int32_t ChartIndex = 0;
  QString ChartSetName;
  QString ModuleID;
  int32_t ProductCode = 0;
  QString ProductID;
  uint16_t UseMask = 0;
  uint16_t PrevUseMask = 0;
  // The viewers that use the chart by the user's choice while it cannot be used (its drive not
  // there, its file unreadable for a while): kept in the selection, so that the chart is in use
  // again at the first start that can read it.
  uint16_t KeptUseMask = 0;
  uint32_t Version = 0;
};

// Charts of the maker's first chart format and of BSB products: the same, told apart by class.
class TInstalledChartZRC1 final : public TInstalledChart {
 public:
  using TInstalledChart::TInstalledChart;
};
class TInstalledChartBSB final : public TInstalledChart {
 public:
  using TInstalledChart::TInstalledChart;
};

class TInstalledDependency {
 public:
  TInstalledDependency(TInstalledChartModule* Module, const QString& Name);
  QString FileName;
  TInstalledChartModule* Module = nullptr;
};

class TInstalledChartModule {
 public:
  TInstalledChartModule(TInstalledChartProduct* Product, const QString& ID);
  virtual ~TInstalledChartModule();
  TInstalledChartModule(const TInstalledChartModule&) = delete;
  TInstalledChartModule& operator=(const TInstalledChartModule&) = delete;

  // The base class keeps its name; the ZRC1 and BSB modules take and store the new one.
  virtual void SetName(const QString& NewName);
  virtual void Reserved() {}
  // Reads the module's values, charts and dependencies from the settings store (no file).
  void Read();
  // Works out the flags once the charts are read and whether Path is a folder is known.
  void Finish(bool APathExists);

  bool IsValid() const { return Flags == 0; }
  TInstalledChart* GetChart(int32_t Index) const { return Charts[static_cast<size_t>(Index)].get(); }
  int32_t ChartCount() const { return static_cast<int32_t>(Charts.size()); }
  // Searches from the last chart; file names compare without regard to case.
  bool FindChart(const QString& FileName, TInstalledChart*& Chart) const;
  QString KeyPath() const;

  std::vector<std::unique_ptr<TInstalledChart>> Charts;
  std::vector<std::unique_ptr<TInstalledDependency>> Dependencies;
  int32_t ZRC1Type = 0;
  QString Name;
  QString ID;
  int64_t ChartBit = 0;
  int32_t ChartIndex = 0;
  QString Path;  // with a trailing "/", or empty
  bool PathExists = false;
  TInstalledChartProduct* Product = nullptr;
  int32_t ProductCode = 0;
  uint8_t Flags = 0;
  bool HasProductData = false;

 protected:
  virtual std::unique_ptr<TInstalledChart> CreateChart(const QString& FileName);
};

class TInstalledChartModuleZRC1 final : public TInstalledChartModule {
 public:
  using TInstalledChartModule::TInstalledChartModule;
  void SetName(const QString& NewName) override;

 protected:
  std::unique_ptr<TInstalledChart> CreateChart(const QString& FileName) override;
};

class TInstalledChartModuleBSB final : public TInstalledChartModule {
 public:
  using TInstalledChartModule::TInstalledChartModule;
  void SetName(const QString& NewName) override;

 protected:
  std::unique_ptr<TInstalledChart> CreateChart(const QString& FileName) override;
};

class TInstalledChartProduct {
 public:
  TInstalledChartProduct(TInstalledCharts* Owner, const QString& ID);
  ~TInstalledChartProduct();
  TInstalledChartProduct(const TInstalledChartProduct&) = delete;
  TInstalledChartProduct& operator=(const TInstalledChartProduct&) = delete;

  TInstalledChartModule* GetModule(int32_t Index) const { return Modules[static_cast<size_t>(Index)].get(); }
  int32_t ModuleCount() const { return static_cast<int32_t>(Modules.size()); }
  QString KeyPath() const { return ID; }

  TInstalledCharts* Owner = nullptr;
  std::vector<std::unique_ptr<TInstalledChartModule>> Modules;
  int32_t ProductCode = 0;
  QString Name;
  QString ID;
  uint8_t Flags = 0;
};

class TInstalledCharts {
 public:
  using TChartsChanged = std::function<void(TInstalledCharts* Sender, const std::vector<TInstalledChart*>& Charts)>;

  // Include and Exclude may be null. Throws Exception when the information cache cannot be
  // saved ("... (Saving chart cache file: <name>)").
  TInstalledCharts(const QStringList* IncludeList, const QStringList* ExcludeList, const QString& SelectedChartsFile,
                   const QString& LastKnownChartsFile, const QString& ChartInfoCacheFile,
                   const QString& CollectionsFile, uint16_t DefaultMask);
  ~TInstalledCharts();
  TInstalledCharts(const TInstalledCharts&) = delete;
  TInstalledCharts& operator=(const TInstalledCharts&) = delete;

  TInstalledChartProduct* GetItem(int32_t Index) const { return FProducts[static_cast<size_t>(Index)].get(); }
  int32_t ItemCount() const { return static_cast<int32_t>(FProducts.size()); }
  // The chart at Index of all charts sorted by display name.
  TInstalledChart* GetProduct(int32_t Index) const { return FCharts[static_cast<size_t>(Index)]; }
  int32_t ProductCount() const { return static_cast<int32_t>(FCharts.size()); }
  // The last product whose ID equals ID without regard to case.
  bool FindProduct(const QString& ID, TInstalledChartProduct*& Product) const;

  // Brings the engine's chart objects in line with the use masks and tells OnChartsChanged
  // which charts changed; writes the selection file when SaveSelection.
  void ApplySelection(bool SaveSelection);
  // Valid charts in Collection get Bits in their use mask, the others lose them. Charts that
  // cannot be used now cannot be looked up in it (a collection knows a chart by its header): the
  // choice kept for them loses Bits, the viewers' charts being chosen anew.
  void SetViewerCharts(const IZRC2ChartCollection* Collection, uint16_t Bits);
  // A new unnamed collection of the manager (which owns it) with every valid chart whose use mask
  // holds all of Bits; nullptr without a collection manager.
  IZRC2ChartCollection* CreateViewerFileList(uint16_t Bits);

  IZRC2ChartInfoManager* InfoManager() const { return FInfoManager.get(); }
  IZRC2ChartCollectionManager* CollectionManager() const { return FCollectionManager.get(); }
  // The same manager, by the name the backup's export knows it by.
  IZRC2ChartCollectionManager* Collections() const { return FCollectionManager.get(); }
  const QString& SelectedChartsFile() const { return FSelectedChartsFile; }
  const QString& LastKnownChartsFile() const { return FLastKnownChartsFile; }
  const QString& ChartInfoCacheFile() const { return FChartInfoCacheFile; }
  // No list of the charts known at a last run was found: every valid chart got the default mask.
  bool FirstRun() const { return FFirstRun; }

  TChartsChanged OnChartsChanged;

 private:
  void ReadProducts(uint16_t DefaultMask);
  // Reads every chart's information and every module's folder, no file on this thread.
  void LookAtCharts();
  bool Takes(const QString& Key) const;
  void WriteLastKnown() const;
  void WriteSelection() const;
  // Every chart of every module of every product, from the last to the first.
  template <class F>
  void ForEachChartBackwards(F Visit) const;

  QString FChartInfoCacheFile;
  QStringList FExcludeList;
  QString FLastKnownChartsFile;
  QString FSelectedChartsFile;
  QStringList FIncludeList;
  TKvPtr<IZRC2ChartInfoManager> FInfoManager;
  TKvPtr<IZRC2ChartCollectionManager> FCollectionManager;
  // After the managers: products and their charts go first, the information they point into after.
  std::vector<std::unique_ptr<TInstalledChartProduct>> FProducts;
  std::vector<TInstalledChart*> FCharts;
  bool FFirstRun = false;
  // A choice kept for a chart that cannot be used changed since the selection was written.
  bool FKeptChanged = false;
};
