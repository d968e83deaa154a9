#pragma once
// The wizard page for what is not waypoint data: chart collections, logbooks, polar diagrams, text
// format profiles and tracks, each kind on a page with an item picker. The wizard hands it lists
// of offered items (it owns them and the lists) and takes the choice back as engine objects, as
// the items themselves or as file names. Mode: 0 import, 1 export, 2 download, 3 upload. Pages
// mask: 1 chart collections, 2 logbooks, 4 polar diagrams, 8 profiles, 16 tracks. UI thread.

#include "DataSelectPages.h"

#include <core/KvFrameScaled.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class IKvObject;
class INavBackupItem;
class ITxtFormatProfileList;
class IZRC2ChartCollectionList;
class QTabWidget;
class TFrameDataSelectItems;

// One offered thing. Kind: "NAVBACKUP_COLLECTION", "NAVBACKUP_LOGBOOK", "NAVBACKUP_PROFILE_RTE",
// "NAVBACKUP_PROFILE_WPT", "NAVBACKUP_POLAR" or "NAVBACKUP_TRACK" for an item of a data file
// (Object its INavBackupItem); "RTE" or "WPT" for a profile of the program (Object its
// ITxtFormatProfile); or the full name of a file of its own (Object nullptr). Object is borrowed.
struct TDataItem {
  QString Kind;
  QString Name;
  IKvObject* Object = nullptr;
};
using TDataItemList = std::vector<std::unique_ptr<TDataItem>>;
// A file name with the item it came from.
using TDataItemNames = std::vector<std::pair<QString, TDataItem*>>;

class TFrameDataSelectOther final : public TFrameScaled {
  Q_OBJECT
 public:
  // The lists (nullptr: none) are borrowed, read at every Refill, and must outlive the frame.
  TFrameDataSelectOther(QWidget* Owner, const TDataItemList* Collections, const TDataItemList* Logbooks,
                        const TDataItemList* RouteProfiles, const TDataItemList* WaypointProfiles,
                        const TDataItemList* Polars, const TDataItemList* Tracks, int Mode);
  ~TFrameDataSelectOther() override;

  void SetPages(unsigned Mask);
  unsigned Pages() const { return FPages; }
  // The pickers again from the lists as they are now; the choice goes.
  void Refill();
  void Clear();
  // The import and download form: the data-file items chosen (every offered one's selection mark
  // cleared first). Polars and tracks are read only when one of their two lists is given; an item
  // of a file of its own goes to the names with the item.
  void GetSelection(std::vector<INavBackupItem*>* Collections, std::vector<INavBackupItem*>* RouteProfiles,
                    std::vector<INavBackupItem*>* WaypointProfiles, std::vector<INavBackupItem*>* Logbooks,
                    std::vector<INavBackupItem*>* Polars, std::vector<INavBackupItem*>* Tracks,
                    TDataItemNames* PolarNames, TDataItemNames* TrackNames) const;
  // The export form: collections and profiles as engine lists, the rest as file names.
  void GetExportSelection(IZRC2ChartCollectionList* Collections, ITxtFormatProfileList* RouteProfiles,
                          ITxtFormatProfileList* WaypointProfiles, QStringList* Logbooks, QStringList* Polars,
                          QStringList* Tracks) const;
  bool HasSelection() const;

  QTabWidget* PageControl() const { return FPageControl; }
  // Tab order: 0 tracks, 1 logbooks, 2 chart collections, 3 polar diagrams, 4 profiles.
  const TDataSelectPage& Page(int Index) const { return FPage[Index]; }
  TFrameDataSelectItems* Picker(int Index) const { return FPickers[Index]; }

 private:
  // The chosen items of a page in the order of its source lists (tracks in the folder's order).
  std::vector<TDataItem*> Chosen(int Index) const;

  int FMode;
  const TDataItemList* FSources[6];
  unsigned FPages = 0;
  QTabWidget* FPageControl = nullptr;
  TDataSelectPage FPage[5];
  TFrameDataSelectItems* FPickers[5] = {};
};
