#pragma once
// Chart collections (named lists of 16-byte chart identifiers, kept in one file such as
// "Harvex 4.Collections") and chart file lists (chart file names, each with a 16-bit viewer
// mask, such as "Harvex 4.SelectedCharts"). Both files are ours: a signature, a format version
// and the records; written to a temporary name and renamed. A file that cannot be loaded whole
// (not ours, or damaged anywhere in its records) is never overwritten: saving over it first
// moves it aside to "<name>.unreadable".
// Names of collections and files compare without regard to case. UI thread.
//
// Both files are QDataStream (Qt encoding, big-endian): a signature ("HVCC" $48564343 for
// collections, "HVFL" $4856464C for file lists), format version 1, a count, then per collection
// its name, identifier count and 16-byte identifiers, per file list entry its name and mask.
// A file of a later format version is refused as unreadable (and so kept aside, never lost).

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>

#include <cstdint>

class IZRC2ChartCollection : public IKvObject {
 public:
  virtual void GetName(KvString* Name) const = 0;
  virtual void SetName(KvStrView Name) = 0;
  virtual void Clear() = 0;
  // Adds the identifier when it is not in the collection yet.
  virtual void AddChart(const TGUID* Chart) = 0;
  virtual int32_t IndexOfChart(const TGUID* Chart) const = 0;  // -1 when absent
  virtual int32_t GetChartCount() const = 0;
  virtual const TGUID* GetChart(int32_t Index) const = 0;      // nullptr out of range
  // Takes Source's name and identifiers.
  virtual void Assign(const IZRC2ChartCollection* Source) = 0;
};

class IZRC2ChartCollectionManager : public IKvObject {
 public:
  virtual int32_t GetCount() const = 0;
  // Owned by the manager; nullptr out of range.
  virtual IZRC2ChartCollection* GetCollection(int32_t Index) const = 0;
  virtual IZRC2ChartCollection* FindCollection(KvStrView Name) const = 0;  // nullptr when absent
  // A new collection at the end of the list, owned by the manager.
  virtual IZRC2ChartCollection* CreateCollection(KvStrView Name) = 0;
  // Removes and releases Collection (one of this manager's).
  virtual void DeleteCollection(IZRC2ChartCollection* Collection) = 0;
  // A detached copy that the caller releases with ObjectDelete.
  virtual IZRC2ChartCollection* CopyCollection(const IZRC2ChartCollection* Collection) const = 0;
  virtual void SetFileName(KvStrView FileName) = 0;
  virtual const KvString* GetFileName() const = 0;
  // Writes the file named by SetFileName (or the one it was loaded from).
  virtual void Save(IKvError*& Error) = 0;
};

// Loads FileName; nullptr and Error when it is missing or cannot be read.
IZRC2ChartCollectionManager* ZRC2ChartCollectionManagerCreate(const KvString* FileName, IKvError*& Error);
IZRC2ChartCollectionManager* ZRC2ChartCollectionManagerCreateEmpty();
// A collection belonging to nobody, released with ObjectDelete.
IZRC2ChartCollection* ZRC2ChartCollectionCreate();

class IZRC2FileList : public IKvObject {
 public:
  // Replaces the mask of a file already in the list.
  virtual void Add(KvStrView FileName, uint16_t Mask) = 0;
  // False and Mask untouched when the file is not in the list.
  virtual bool Find(KvStrView FileName, int16_t& Mask) const = 0;
  virtual int32_t GetCount() const = 0;
  virtual void SaveToFile(KvStrView FileName, IKvError*& Error) const = 0;
};

IZRC2FileList* ZRC2FileListCreate();
// Loads FileName; nullptr and Error when it is missing or cannot be read.
IZRC2FileList* ZRC2FileListCreate1(const KvString* FileName, IKvError*& Error);

// A list of collections that belong to their manager (a selection of them, such as the one a
// backup takes); releasing the list leaves the collections alone.
class IZRC2ChartCollectionList : public IKvObject {
 public:
  virtual void Add(IZRC2ChartCollection* Collection) = 0;
  virtual int32_t GetCount() const = 0;
  virtual IZRC2ChartCollection* Get(int32_t Index) const = 0;  // nullptr out of range
  virtual void Clear() = 0;
};

IZRC2ChartCollectionList* ZRC2ChartCollectionListCreate();
