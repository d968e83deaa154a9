/*
 * Implements the chart collection manager, its collections, the chart file list and the borrowed
 * collection list behind the header's interfaces, along with the factory functions that create
 * them. Both file kinds go through OpenOurs, which checks size, signature and version before each
 * Load re-parses the header and records from the same bytes. Saving goes through WriteOurs, which
 * each save calls with a lambda that loads the existing file into a throwaway object to decide
 * whether that file must first be kept aside. A manager owns its collections through unique_ptr
 * and remembers the file it loaded so that Save writes back there, while a collection list only
 * holds pointers that a manager owns.
 */
#include "KvZRC2Collections.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvSafeSave.h>

#include <QHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr quint32 CollectionsSignature = 0x48564343;  // "HVCC"
constexpr quint32 FileListSignature = 0x4856464C;     // "HVFL"
constexpr quint32 FormatVersion = 1;
// 64 << 20 bytes is 64 MiB; the size is checked before readAll, so an oversized file is never read
// into memory.
constexpr qint64 MaxFileSize = 64 << 20;

// Reads FileName when it starts with Signature and our format version; Error otherwise.
bool OpenOurs(const QString& FileName, quint32 Signature, QByteArray& Bytes, QString& Error) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("Could not open %1: %2").arg(FileName, File.errorString());
    return false;
  }
  if (File.size() > MaxFileSize) {
    Error = QStringLiteral("%1 is too large to be a chart list").arg(FileName);
    return false;
  }
  Bytes = File.readAll();
  QDataStream S(Bytes);
  quint32 Sig = 0, Version = 0;
  S >> Sig >> Version;
  // A file shorter than the 8 header bytes leaves the stream in ReadPastEnd, so it is reported as
  // not ours rather than read as zeros.
  if (S.status() != QDataStream::Ok || Sig != Signature) {
    Error = QStringLiteral("%1 is not a chart list of this program").arg(FileName);
    return false;
  }
  // Versions up to FormatVersion pass; only later ones are refused.
  if (Version > FormatVersion) {
    Error = QStringLiteral("%1 was written by a newer program version").arg(FileName);
    return false;
  }
  return true;
}

// Writes Bytes to FileName through a temporary file. An existing file that does not load whole
// (not ours, of a later version, or with records cut short or damaged) is kept as
// "<name>.unreadable" first, so that nothing the user had is lost unseen: a file that failed to
// load leaves the program with an empty list, and saving that list must not bury it.
bool WriteOurs(const QString& FileName, const std::function<bool(const QString&)>& LoadsWhole,
               const QByteArray& Bytes, QString& Error) {
  // The program writes its chart lists at every start, mostly unchanged: a file that holds these
  // bytes already is left alone rather than written and synced again.
  if (QFile Old(FileName); Old.open(QIODevice::ReadOnly) && Old.size() == Bytes.size() && Old.readAll() == Bytes)
    return true;
  // LoadsWhole parses the whole file into a scratch object; a file that does not exist yet skips
  // this and is simply created.
  if (QFileInfo::exists(FileName) && !LoadsWhole(FileName)) {
    const QString Aside = FileName + QStringLiteral(".unreadable");
    // Any earlier ".unreadable" copy is removed first because QFile::rename fails when the target
    // name already exists.
    QFile::remove(Aside);
    if (!QFile::rename(FileName, Aside)) {
      Error = QStringLiteral("Could not keep the unreadable %1 as %2").arg(FileName, Aside);
      return false;
    }
  }
  // Creates the folder on a first save into a location that does not exist yet.
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  if (const QString Why = KvSaveFileWhole(FileName, Bytes); !Why.isEmpty()) {
    Error = QStringLiteral("Could not write %1: %2").arg(FileName, Why);
    return false;
  }
  return true;
}

// A named list of identifiers in insertion order with no duplicates; AddChart's linear search
// makes adding n charts take O(n²) comparisons.
class TZRC2ChartCollection final : public IZRC2ChartCollection {
 public:
  void GetName(KvString* Name) const override { Name->Assign(FName.toStdString()); }
  void SetName(KvStrView Name) override { FName = KvToQString(Name); }
  void Clear() override { FCharts.clear(); }
  void AddChart(const TGUID* Chart) override {
    if (Chart && IndexOfChart(Chart) < 0) FCharts.push_back(*Chart);
  }
  int32_t IndexOfChart(const TGUID* Chart) const override {
    if (!Chart) return -1;
    const auto It = std::find(FCharts.begin(), FCharts.end(), *Chart);
    return It == FCharts.end() ? -1 : static_cast<int32_t>(It - FCharts.begin());
  }
  int32_t GetChartCount() const override { return static_cast<int32_t>(FCharts.size()); }
  const TGUID* GetChart(int32_t Index) const override {
    return Index >= 0 && Index < GetChartCount() ? &FCharts[static_cast<size_t>(Index)] : nullptr;
  }
  // The self check matters because FCharts is cleared before Source's identifiers are read, which
  // would leave the collection empty; a null Source leaves it unchanged.
  void Assign(const IZRC2ChartCollection* Source) override {
    if (!Source || Source == this) return;
    KvString Name;
    Source->GetName(&Name);
    FName = KvToQString(Name);
    FCharts.clear();
    for (int32_t I = 0; I < Source->GetChartCount(); ++I) FCharts.push_back(*Source->GetChart(I));
  }
  const QString& Name() const { return FName; }

 private:
  QString FName;
  std::vector<TGUID> FCharts;
};

class TZRC2ChartCollectionManager final : public IZRC2ChartCollectionManager {
 public:
  // OpenOurs has already checked the header, but its stream is local, so the header is read again
  // here to reach the count.
  bool Load(const QString& FileName, QString& Error) {
    QByteArray Bytes;
    if (!OpenOurs(FileName, CollectionsSignature, Bytes, Error)) return false;
    QDataStream S(Bytes);
    quint32 Sig = 0, Version = 0;
    qint32 Count = 0;
    S >> Sig >> Version >> Count;
    // Each collection takes at least 8 bytes, each identifier 16: counts beyond the file are damage.
    if (Count < 0 || Count > Bytes.size() / 8) {
      Error = QStringLiteral("%1 is damaged").arg(FileName);
      return false;
    }
    // Collections are built in Loaded and moved in only after every record reads, so a damaged
    // file leaves FCollections and the file name as they were.
    std::vector<std::unique_ptr<TZRC2ChartCollection>> Loaded;
    for (qint32 I = 0; I < Count; ++I) {
      QString Name;
      qint32 Charts = 0;
      S >> Name >> Charts;
      if (S.status() != QDataStream::Ok || Charts < 0 || Charts > Bytes.size() / 16) {
        Error = QStringLiteral("%1 is damaged").arg(FileName);
        return false;
      }
      auto C = std::make_unique<TZRC2ChartCollection>();
      // The name passes through a UTF-8 view because SetName takes a KvStrView.
      const QByteArray NameBytes = Name.toUtf8();
      C->SetName(KvStrView(std::string_view(NameBytes.constData(), size_t(NameBytes.size()))));
      for (qint32 J = 0; J < Charts; ++J) {
        TGUID G;
        S >> G;
        // AddChart drops an identifier repeated within a collection, so such a file loads with
        // fewer charts than its stored count.
        C->AddChart(&G);
      }
      // A truncated identifier list only shows up here, as the stream status after the loop.
      if (S.status() != QDataStream::Ok) {
        Error = QStringLiteral("%1 is damaged").arg(FileName);
        return false;
      }
      Loaded.push_back(std::move(C));
    }
    FCollections = std::move(Loaded);
    // The name is recorded only on success, which is what lets Save write back to the loaded file.
    SetFileName(FileName.toStdString());
    return true;
  }

  int32_t GetCount() const override { return static_cast<int32_t>(FCollections.size()); }
  IZRC2ChartCollection* GetCollection(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FCollections[static_cast<size_t>(Index)].get() : nullptr;
  }
  // A case-insensitive linear search; names are not kept unique, so the first of several equal
  // names wins.
  IZRC2ChartCollection* FindCollection(KvStrView Name) const override {
    const QString N = KvToQString(Name);
    for (const auto& C : FCollections)
      if (C->Name().compare(N, Qt::CaseInsensitive) == 0) return C.get();
    return nullptr;
  }
  IZRC2ChartCollection* CreateCollection(KvStrView Name) override {
    auto C = std::make_unique<TZRC2ChartCollection>();
    C->SetName(Name);
    FCollections.push_back(std::move(C));
    return FCollections.back().get();
  }
  void DeleteCollection(IZRC2ChartCollection* Collection) override {
    const auto It = std::find_if(FCollections.begin(), FCollections.end(),
                                 [Collection](const auto& C) { return C.get() == Collection; });
    // Erasing the unique_ptr destroys the collection; a pointer this manager does not hold is
    // ignored.
    if (It != FCollections.end()) FCollections.erase(It);
  }
  // A null Collection gives an empty, unnamed copy, because Assign ignores null.
  IZRC2ChartCollection* CopyCollection(const IZRC2ChartCollection* Collection) const override {
    auto C = std::make_unique<TZRC2ChartCollection>();
    C->Assign(Collection);
    return C.release();
  }
  void SetFileName(KvStrView FileName) override { FFileName.Assign(FileName.View()); }
  const KvString* GetFileName() const override { return &FFileName; }

  void Save(IKvError*& Error) override {
    Error = nullptr;
    const QString FileName = KvToQString(FFileName);
    // Without a file name nothing is written and the error is returned instead.
    if (FileName.isEmpty()) {
      KvSetError(Error, QStringLiteral("The chart collections have no file name"));
      return;
    }
    QByteArray Bytes;
    {
      QDataStream S(&Bytes, QIODevice::WriteOnly);
      // The layout matches what Load reads: signature, version, a qint32 count, then each
      // collection's name, identifier count and identifiers.
      S << CollectionsSignature << FormatVersion << static_cast<qint32>(FCollections.size());
      for (const auto& C : FCollections) {
        S << C->Name() << C->GetChartCount();
        for (int32_t I = 0; I < C->GetChartCount(); ++I) S << *C->GetChart(I);
      }
    }
    QString Message;
    // LoadsWhole builds a scratch manager, so the check never touches this manager's collections.
    const auto LoadsWhole = [](const QString& Name) {
      TZRC2ChartCollectionManager Old;
      QString Ignored;
      return Old.Load(Name, Ignored);
    };
    if (!WriteOurs(FileName, LoadsWhole, Bytes, Message)) KvSetError(Error, Message);
  }

 private:
  std::vector<std::unique_ptr<TZRC2ChartCollection>> FCollections;
  KvString FFileName;
};

class TZRC2FileList final : public IZRC2FileList {
 public:
  bool Load(const QString& FileName, QString& Error) {
    QByteArray Bytes;
    if (!OpenOurs(FileName, FileListSignature, Bytes, Error)) return false;
    QDataStream S(Bytes);
    quint32 Sig = 0, Version = 0;
    qint32 Count = 0;
    S >> Sig >> Version >> Count;
    // Each entry is at least a 4-byte string length plus a 2-byte mask, so more than
    // Bytes.size()/6 entries cannot fit in the file.
    if (Count < 0 || Count > Bytes.size() / 6) {
      Error = QStringLiteral("%1 is damaged").arg(FileName);
      return false;
    }
    for (qint32 I = 0; I < Count; ++I) {
      QString Name;
      quint16 Mask = 0;
      S >> Name >> Mask;
      if (S.status() != QDataStream::Ok) {
        Error = QStringLiteral("%1 is damaged").arg(FileName);
        return false;
      }
      // Entries are appended to whatever the list already holds.
      Append(Name, Mask);
    }
    return true;
  }

  void Add(KvStrView FileName, uint16_t Mask) override {
    const QString Name = KvToQString(FileName);
    // Only the first entry whose folded name matches gets the new mask.
    if (const auto It = FIndex.constFind(Name.toCaseFolded()); It != FIndex.cend())
      FItems[*It].second = Mask;
    else
      Append(Name, Mask);
  }
  bool Find(KvStrView FileName, int16_t& Mask) const override {
    const auto It = FIndex.constFind(KvToQString(FileName).toCaseFolded());
    if (It == FIndex.cend()) return false;
    // The stored mask is unsigned and is returned reinterpreted as signed, so 0x8001 comes back as
    // -32767.
    Mask = static_cast<int16_t>(FItems[*It].second);
    return true;
  }
  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  void SaveToFile(KvStrView FileName, IKvError*& Error) const override {
    Error = nullptr;
    QByteArray Bytes;
    {
      QDataStream S(&Bytes, QIODevice::WriteOnly);
      S << FileListSignature << FormatVersion << static_cast<qint32>(FItems.size());
      // Every entry is written, including later duplicates of a name in another case, so a save
      // and reload keeps them.
      for (const auto& [Name, Mask] : FItems) S << Name << Mask;
    }
    QString Message;
    const auto LoadsWhole = [](const QString& Name) {
      TZRC2FileList Old;
      QString Ignored;
      return Old.Load(Name, Ignored);
    };
    if (!WriteOurs(KvToQString(FileName), LoadsWhole, Bytes, Message)) KvSetError(Error, Message);
  }

 private:
  // A file's first entry answers for it, whatever the case of its name.
  void Append(const QString& Name, uint16_t Mask) {
    const QString Key = Name.toCaseFolded();
    // Adding "A.chart" and then "a.CHART" keeps two items, but the index maps the folded "a.chart"
    // to item 0 only.
    if (!FIndex.contains(Key)) FIndex.insert(Key, FItems.size());
    FItems.push_back({Name, Mask});
  }
  std::vector<std::pair<QString, uint16_t>> FItems;
  // Case-folded name to the index of its first entry: the program's start adds every installed
  // chart, which a search through the list made quadratic.
  QHash<QString, size_t> FIndex;
};

class TZRC2ChartCollectionList final : public IZRC2ChartCollectionList {
 public:
  void Add(IZRC2ChartCollection* Collection) override {
    // Null pointers are skipped, and the list never deletes what it holds.
    if (Collection) FItems.push_back(Collection);
  }
  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  IZRC2ChartCollection* Get(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)] : nullptr;
  }
  void Clear() override { FItems.clear(); }

 private:
  std::vector<IZRC2ChartCollection*> FItems;  // borrowed
};

}  // namespace

IZRC2ChartCollectionList* ZRC2ChartCollectionListCreate() { return new TZRC2ChartCollectionList; }

IZRC2ChartCollectionManager* ZRC2ChartCollectionManagerCreate(const KvString* FileName, IKvError*& Error) {
  Error = nullptr;
  // The unique_ptr frees the manager when Load fails; release hands ownership to the caller only
  // on success.
  auto Manager = std::make_unique<TZRC2ChartCollectionManager>();
  QString Message;
  if (!Manager->Load(KvToQString(FileName), Message)) {
    KvSetError(Error, Message);
    return nullptr;
  }
  return Manager.release();
}

// An empty manager has no file name, so Save reports an error until SetFileName is called.
IZRC2ChartCollectionManager* ZRC2ChartCollectionManagerCreateEmpty() { return new TZRC2ChartCollectionManager; }

IZRC2ChartCollection* ZRC2ChartCollectionCreate() { return new TZRC2ChartCollection; }

IZRC2FileList* ZRC2FileListCreate() { return new TZRC2FileList; }

// Follows the manager's pattern: a failed load returns nullptr with Error set, never an empty
// list.
IZRC2FileList* ZRC2FileListCreate1(const KvString* FileName, IKvError*& Error) {
  Error = nullptr;
  auto List = std::make_unique<TZRC2FileList>();
  QString Message;
  if (!List->Load(KvToQString(FileName), Message)) {
    KvSetError(Error, Message);
    return nullptr;
  }
  return List.release();
}
