#pragma once
// The "Download" wizard: fetches waypoints, routes and tracks from the GPS (through the transfer
// device, or from a Magellan receiver's drive) into a private database "Downloaded data", lets the
// user choose what to keep and how, and stores the choice in the user data through the import
// step; or saves sessions of the data recorder as track files. The user data is not touched
// before Finish. Pages: 0 data selection, 1 tracks, 2 GPS information, 3 progress,
// 4 properties, 5 device, 6 recorder. The transfer device reports through the event loop, so a
// handler may close the wizard; it is destroyed only after its modal loop ends. UI thread.

#include "FraDataSelectOther.h"
#include "FrmGPSWizard.h"

#include <kvlib/base/KvObject.h>

#include <cstdint>

class INavMsgTransferDevice;
class INavTrackList;
class IWaypointDatabase;
class IWaypointList;
class IWaypointManager;
class IWaypointRouteList;
class QWidget;
class THarvex4NavEnv;
class TFrameDownloadProperties;
class TFrameDownloadTimex;
class TTimexApi;

class TFormGPSDownload final : public TFormGPSWizard {
  Q_OBJECT
 public:
  enum TPage {
    PageData = 0,
    PageTracks = 1,
    PageInfo = InfoPage,
    PageProgress = 3,
    PageProperties = 4,
    PageDevice = 5,
    PageRecorder = 6
  };
  // What ends a reception on the progress page.
  enum TAction { ActionRunning = 0, ActionNext = 1, ActionPrevious = 2 };

  // Takes the GPS from navigation for the wizard and gives it back afterwards (with the model the
  // user named, if any); communication that ran goes on.
  static void Execute(THarvex4NavEnv* Env);

  // Recorder: the data recorder's library (borrowed); nullptr takes the program's, offered only
  // when it is there. Starts itself once shown.
  TFormGPSDownload(THarvex4NavEnv* Env, INavMsgTransferDevice* TransferDevice, QWidget* Parent = nullptr,
                   const TTimexApi* Recorder = nullptr);
  ~TFormGPSDownload() override;

  IWaypointDatabase* DownloadDatabase() const { return FDownloadDatabase; }
  const INavTrackList* TrackList() const { return FTrackList.get(); }
  // The closing report of the last Finish; empty before.
  const QString& LastReport() const { return FLastReport; }

  void ButtonNextClick() override;
  void ButtonPrevClick() override;

  TFrameDataSelectOther* DataSelectOther() const { return FFrameDataSelectOther; }
  TFrameDownloadProperties* Properties() const { return FFrameProperties; }
  // nullptr until the recorder was chosen.
  TFrameDownloadTimex* Recorder() const { return FFrameRecorder; }

 protected:
  void Start() override;
  void PreparePage(int Page) override;
  void PageShown(int Page) override;
  void DeviceChosen() override;
  void TransferProgress(TProgressStage* Stage) override;
  void TransferEnded() override;

 private:
  void ChooseRecorder();
  void StartDownload();
  void ReadMagellanDrive();
  void ReceptionEnded();
  void EndDownload(TAction Action);
  void FillTrackItems();
  void EnterData();
  void EnterProperties();
  void TracksDone();
  // Stores the choice in the user data; WithWaypoints: the properties page's choice counts.
  void CommitDownload(bool WithWaypoints);
  void SaveRecorderTracks();
  bool WaypointsDownloaded() const;
  bool TracksDownloaded() const;

  THarvex4NavEnv* FEnv;
  IWaypointDatabase* FUserDatabase;
  const TTimexApi* FRecorderApi;
  TKvPtr<IWaypointManager> FDownloadManager;
  IWaypointDatabase* FDownloadDatabase = nullptr;
  TKvPtr<IWaypointList> FWaypointList;
  TKvPtr<IWaypointRouteList> FRouteList;
  TKvPtr<INavTrackList> FTrackList;
  TDataItemList FTrackItems;
  TAction FAction = ActionRunning;
  int32_t FKinds = 0;
  QString FLastReport;

  TFrameDataSelectOther* FFrameDataSelectOther = nullptr;
  TFrameDownloadProperties* FFrameProperties = nullptr;
  TFrameDownloadTimex* FFrameRecorder = nullptr;
};
