#pragma once
// The "Upload to GPS" wizard: the user picks waypoints and routes of the user database, they are
// copied into a private upload database whose names are fitted to the receiver, and the copy is
// sent through the GPS transfer device (or written to a Magellan receiver's drive). The user's
// own data is never changed. Pages: 0 data selection, 1 names, 2 GPS information,
// 3 instructions, 4 progress, 5 device; a user walks 5, 2, 0, 1, (3), 4. The transfer device
// reports through the event loop, so a handler may close the wizard; it is destroyed only after
// its modal loop ends. UI thread.

#include "FrmGPSWizard.h"

#include <kvlib/base/KvObject.h>
#include <kvlib/devices/KvNavMsgDeviceTables.h>

#include <cstdint>
#include <vector>

class INavMsgTransferDevice;
class IWaypointDatabase;
class IWaypointManager;
class QWidget;
class THarvex4NavEnv;
class TFrameTransferInstructions;
class TFrameUploadEdit;
struct TMagellanDeviceInfo;

class TFormGPSUpload final : public TFormGPSWizard {
  Q_OBJECT
 public:
  enum TPage {
    PageData = 0,
    PageNames = 1,
    PageInfo = InfoPage,
    PageInstructions = 3,
    PageProgress = 4,
    PageDevice = 5
  };

  // Takes the GPS from navigation for the wizard and gives it back afterwards (with the model the
  // user named, if any); communication that ran goes on.
  static void Execute(THarvex4NavEnv* Env);

  // DistanceUnit: the program's small distance unit (engine unit code). Starts itself once shown.
  TFormGPSUpload(IWaypointDatabase* UserDatabase, int32_t DistanceUnit, INavMsgTransferDevice* TransferDevice,
                 QWidget* Parent = nullptr);
  ~TFormGPSUpload() override;

  IWaypointDatabase* UploadDatabase() const { return FUploadDatabase; }

  void ButtonNextClick() override;
  void ButtonPrevClick() override;

  TFrameUploadEdit* Names() const { return FFrameNames; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void Start() override;
  void PreparePage(int Page) override;
  void PageShown(int Page) override;
  void DeviceInfoKnown(const TMagellanDeviceInfo* Drive, int32_t Flags) override;
  void TransferEnded() override;

 private:
  void PrepareUploadData();
  void NamesDone();
  void StartUpload();
  void UploadFinished();

  IWaypointDatabase* FUserDatabase;
  TKvPtr<IWaypointManager> FUploadManager;
  IWaypointDatabase* FUploadDatabase = nullptr;
  TRouteCaps FRouteCaps;
  TWaypointCaps FWaypointCaps;
  std::vector<int32_t> FRouteNumbers;

  TFrameUploadEdit* FFrameNames = nullptr;
  TFrameTransferInstructions* FFrameInstructions = nullptr;
};
