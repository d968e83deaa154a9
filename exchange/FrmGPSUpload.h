#pragma once
// The "Upload to GPS" wizard: the user picks waypoints and routes of the user database, they are
// copied into a private upload database whose names are fitted to the receiver, and the copy is
// sent through the GPS transfer device (or written to a Magellan receiver's drive). The user's
// own data is never changed. Pages: 0 data selection, 1 names, 2 GPS information,
// 3 instructions, 4 progress, 5 device; a user walks 5, 2, 0, 1, (3), 4. The transfer device
// reports through the event loop, so a handler may close the wizard; it is destroyed only after
// its modal loop ends. UI thread.

#include <core/KvForms.h>
#include <kvlib/base/KvObject.h>

#include <kvlib/base/KvProgress.h>
#include <kvlib/devices/KvNavMsgDeviceTables.h>

#include <cstdint>
#include <vector>

class INavMsgDevice;
class INavMsgTransferDevice;
class IWaypointDatabase;
class IWaypointManager;
class QPushButton;
class QWidget;
class THarvex4NavEnv;
class TFrameDataSelect;
class TFrameTransferGPSInfo;
class TFrameTransferInstructions;
class TFrameTransferProgress;
class TFrameTransferSelectDevice;
class TFrameUploadEdit;
struct TMagellanDeviceInfo;

class TFormGPSUpload final : public TFormScaled {
  Q_OBJECT
 public:
  enum TPage { PageData = 0, PageNames = 1, PageInfo = 2, PageInstructions = 3, PageProgress = 4, PageDevice = 5 };

  // Takes the GPS from navigation for the wizard and gives it back afterwards (with the model the
  // user named, if any); communication that ran goes on.
  static void Execute(THarvex4NavEnv* Env);

  // DistanceUnit: the program's small distance unit (engine unit code). Starts itself once shown.
  TFormGPSUpload(IWaypointDatabase* UserDatabase, int32_t DistanceUnit, INavMsgTransferDevice* TransferDevice,
                 QWidget* Parent = nullptr);
  ~TFormGPSUpload() override;

  int32_t SelectedModel() const { return FSelectedModel; }
  int Page() const { return FPage; }
  IWaypointDatabase* UploadDatabase() const { return FUploadDatabase; }

  void ButtonNextClick();
  void ButtonPrevClick();
  void ButtonHelpClick();

  QPushButton* ButtonNext() const { return FButtonNext; }
  QPushButton* ButtonPrev() const { return FButtonPrev; }
  QPushButton* ButtonClose() const { return FButtonClose; }
  QPushButton* ButtonHelp() const { return FButtonHelp; }
  TFrameDataSelect* DataSelect() const { return FFrameDataSelect; }
  TFrameUploadEdit* Names() const { return FFrameNames; }
  TFrameTransferGPSInfo* GPSInfo() const { return FFrameGPSInfo; }
  TFrameTransferProgress* Progress() const { return FFrameProgress; }
  TFrameTransferSelectDevice* SelectDevice() const { return FFrameDevice; }

  void done(int Result) override;

 protected:
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void Start();
  // Enter: on the information page, ask the device (or read what it said).
  void ShowPage(int Page, bool Enter = true);
  void SetButtons(bool Prev, bool Next, bool Close);
  void DeviceChosen();
  void EnterDeviceInfo();
  void DeviceInfoReady();
  void DeviceInfoFailed(int32_t Code);
  void PortFailed(INavMsgDevice* Port, int32_t Code, bool WhileOpening);
  void ApplyDeviceInfo(const TMagellanDeviceInfo* Drive, int32_t Flags);
  void PrepareUploadData();
  void NamesDone();
  void StartUpload();
  void UploadProgress(TProgressStage* Stage);
  QString ErrorText(int32_t Error) const;
  void UploadFinished();
  // A message while the transfer device is stopped, so that nothing more arrives meanwhile.
  void Tell(const QString& Text, bool Error);
  void AbortTransfer();

  IWaypointDatabase* FUserDatabase;
  INavMsgTransferDevice* FTransferDevice;
  TKvPtr<IWaypointManager> FUploadManager;
  IWaypointDatabase* FUploadDatabase = nullptr;
  int FPage = -1;
  const TMagellanDeviceInfo* FMagellanDrive = nullptr;
  int32_t FSelectedModel = 0;
  TRouteCaps FRouteCaps;
  TWaypointCaps FWaypointCaps;
  std::vector<int32_t> FRouteNumbers;
  TProgressStage FStage;
  bool FClosing = false;

  QWidget* FPanelContents = nullptr;
  QPushButton* FButtonHelp = nullptr;
  QPushButton* FButtonPrev = nullptr;
  QPushButton* FButtonNext = nullptr;
  QPushButton* FButtonClose = nullptr;
  TFrameDataSelect* FFrameDataSelect = nullptr;
  TFrameUploadEdit* FFrameNames = nullptr;
  TFrameTransferGPSInfo* FFrameGPSInfo = nullptr;
  TFrameTransferInstructions* FFrameInstructions = nullptr;
  TFrameTransferProgress* FFrameProgress = nullptr;
  TFrameTransferSelectDevice* FFrameDevice = nullptr;
};
