#pragma once
// The "Download" wizard: fetches waypoints, routes and tracks from the GPS (through the transfer
// device, or from a Magellan receiver's drive) into a private database "Downloaded data", lets the
// user choose what to keep and how, and stores the choice in the user data through the import
// step; or saves sessions of the data recorder as track files. The user data is not touched
// before Finish. Pages: 0 data selection, 1 tracks, 2 GPS information, 3 progress,
// 4 properties, 5 device, 6 recorder. The transfer device reports through the event loop, so a
// handler may close the wizard; it is destroyed only after its modal loop ends. UI thread.

#include "FraDataSelectOther.h"

#include <core/KvForms.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvProgress.h>

#include <cstdint>

class INavMsgDevice;
class INavMsgTransferDevice;
class INavTrackList;
class IWaypointDatabase;
class IWaypointList;
class IWaypointManager;
class IWaypointRouteList;
class QPushButton;
class QWidget;
class THarvex4NavEnv;
class TFrameDataSelect;
class TFrameDownloadProperties;
class TFrameDownloadTimex;
class TFrameTransferGPSInfo;
class TFrameTransferProgress;
class TFrameTransferSelectDevice;
class TTimexApi;
struct TMagellanDeviceInfo;

class TFormGPSDownload final : public TFormScaled {
  Q_OBJECT
 public:
  enum TPage {
    PageData = 0,
    PageTracks = 1,
    PageInfo = 2,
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

  int32_t SelectedModel() const { return FSelectedModel; }
  int Page() const { return FPage; }
  IWaypointDatabase* DownloadDatabase() const { return FDownloadDatabase; }
  const INavTrackList* TrackList() const { return FTrackList.get(); }
  // The closing report of the last Finish; empty before.
  const QString& LastReport() const { return FLastReport; }

  void ButtonNextClick();
  void ButtonPrevClick();
  void ButtonHelpClick();

  QPushButton* ButtonNext() const { return FButtonNext; }
  QPushButton* ButtonPrev() const { return FButtonPrev; }
  QPushButton* ButtonClose() const { return FButtonClose; }
  QPushButton* ButtonHelp() const { return FButtonHelp; }
  TFrameDataSelect* DataSelect() const { return FFrameDataSelect; }
  TFrameDataSelectOther* DataSelectOther() const { return FFrameDataSelectOther; }
  TFrameTransferGPSInfo* GPSInfo() const { return FFrameGPSInfo; }
  TFrameTransferProgress* Progress() const { return FFrameProgress; }
  TFrameDownloadProperties* Properties() const { return FFrameProperties; }
  TFrameTransferSelectDevice* SelectDevice() const { return FFrameDevice; }
  // nullptr until the recorder was chosen.
  TFrameDownloadTimex* Recorder() const { return FFrameRecorder; }

  void done(int Result) override;

 protected:
  bool event(QEvent* Event) override;

 private:
  void Start();
  // Enter: on the information page, ask the device (or read what it said).
  void ShowPage(int Page, bool Enter = true);
  void SetButtons(bool Prev, bool Next, bool Close);
  void DeviceChosen();
  void ChooseRecorder();
  void EnterDeviceInfo();
  void DeviceInfoReady();
  void DeviceInfoFailed(int32_t Code);
  void PortFailed(INavMsgDevice* Port, int32_t Code, bool WhileOpening);
  void StartDownload();
  void ReadMagellanDrive();
  void DownloadProgress(TProgressStage* Stage);
  void ReceptionEnded();
  void EndDownload(TAction Action);
  QString ErrorText(int32_t Error) const;
  void FillTrackItems();
  void EnterData();
  void EnterProperties();
  void TracksDone();
  // Stores the choice in the user data; WithWaypoints: the properties page's choice counts.
  void CommitDownload(bool WithWaypoints);
  void SaveRecorderTracks();
  // A message while the transfer device is stopped, so that nothing more arrives meanwhile.
  void Tell(const QString& Text, bool Error);
  void AbortTransfer();
  bool WaypointsDownloaded() const;
  bool TracksDownloaded() const;

  THarvex4NavEnv* FEnv;
  IWaypointDatabase* FUserDatabase;
  INavMsgTransferDevice* FTransferDevice;
  const TTimexApi* FRecorderApi;
  TKvPtr<IWaypointManager> FDownloadManager;
  IWaypointDatabase* FDownloadDatabase = nullptr;
  TKvPtr<IWaypointList> FWaypointList;
  TKvPtr<IWaypointRouteList> FRouteList;
  TKvPtr<INavTrackList> FTrackList;
  TDataItemList FTrackItems;
  int FPage = -1;
  TAction FAction = ActionRunning;
  int32_t FKinds = 0;
  const TMagellanDeviceInfo* FMagellanDrive = nullptr;
  int32_t FSelectedModel = 0;
  TProgressStage FStage;
  bool FClosing = false;
  QString FLastReport;

  QWidget* FPanelContents = nullptr;
  QPushButton* FButtonHelp = nullptr;
  QPushButton* FButtonPrev = nullptr;
  QPushButton* FButtonNext = nullptr;
  QPushButton* FButtonClose = nullptr;
  TFrameDataSelect* FFrameDataSelect = nullptr;
  TFrameDataSelectOther* FFrameDataSelectOther = nullptr;
  TFrameTransferGPSInfo* FFrameGPSInfo = nullptr;
  TFrameTransferProgress* FFrameProgress = nullptr;
  TFrameDownloadProperties* FFrameProperties = nullptr;
  TFrameTransferSelectDevice* FFrameDevice = nullptr;
  TFrameDownloadTimex* FFrameRecorder = nullptr;
};
