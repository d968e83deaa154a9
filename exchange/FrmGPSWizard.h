#pragma once
// The shell both GPS transfer wizards share: the page frames and their switching, the button row's
// state, the start once shown, asking the device what it is, following a transfer's progress, and
// ending the transfer with the window. The transfer device reports through the event loop, so a
// handler may close the wizard; whatever arrives after that is dropped. The derived wizard builds
// its own layout and frames and decides what each page does. UI thread.

#include "WizardButtons.h"

#include <core/KvForms.h>
#include <kvlib/base/KvProgress.h>

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <vector>

class IKvError;
class INavMsgDevice;
class INavMsgTransferDevice;
class QPushButton;
class QWidget;
class TFrameDataSelect;
class TFrameTransferGPSInfo;
class TFrameTransferProgress;
class TFrameTransferSelectDevice;
struct TMagellanDeviceInfo;
struct TWizardButtons;

class TFormGPSWizard : public TFormScaled {
  Q_OBJECT
 public:
  int32_t SelectedModel() const { return FSelectedModel; }
  int Page() const { return FPage; }

  virtual void ButtonNextClick() = 0;
  virtual void ButtonPrevClick() = 0;
  void ButtonHelpClick();

  QPushButton* ButtonNext() const { return FButtons.Next; }
  QPushButton* ButtonPrev() const { return FButtons.Prev; }
  QPushButton* ButtonClose() const { return FButtons.Close; }
  QPushButton* ButtonHelp() const { return FButtons.Help; }
  TFrameDataSelect* DataSelect() const { return FFrameDataSelect; }
  TFrameTransferGPSInfo* GPSInfo() const { return FFrameGPSInfo; }
  TFrameTransferProgress* Progress() const { return FFrameProgress; }
  TFrameTransferSelectDevice* SelectDevice() const { return FFrameDevice; }

  void done(int Result) override;

 protected:
  // Both wizards ask the device on this page.
  static constexpr int InfoPage = 2;

  // TransferFlags: the device information bits that say the device can go this way; Unsupported
  // is told when it has none of them.
  TFormGPSWizard(INavMsgTransferDevice* TransferDevice, const QString& Caption, int HelpContext,
                 uint8_t TransferFlags, const QString& Unsupported, QWidget* Parent);

  static QString UserDatabaseText();

  bool event(QEvent* Event) override;

  // Runs once the wizard is shown (posted from the constructor).
  virtual void Start() = 0;
  // Enter: on the information page, ask the device (or read what it said).
  void ShowPage(int Page, bool Enter = true);
  // What a page needs before it is shown: its buttons, its frame's contents.
  virtual void PreparePage(int Page) = 0;
  // After the page is shown (and the device asked).
  virtual void PageShown(int /*Page*/) {}
  // Each frame is a page, numbered in the order added.
  void AddFrames(std::initializer_list<QWidget*> Frames);
  void UseButtons(const TWizardButtons& Buttons);
  void SetButtons(bool Prev, bool Next, bool Close);

  // The device page's choice: a drive, or the transfer device with the chosen settings.
  virtual void DeviceChosen();
  // What the device is, from a drive (Drive set) or from the transfer device.
  virtual void DeviceInfoKnown(const TMagellanDeviceInfo* /*Drive*/, int32_t /*Flags*/) {}

  // Installs the progress callback into FStage before a transfer starts.
  void FollowProgress();
  virtual void TransferProgress(TProgressStage* Stage);
  // The transfer's last stage arrived.
  virtual void TransferEnded() = 0;
  // A transfer that could not start: the user is told and the wizard closes.
  void StartFailed(IKvError* Error);

  QString ErrorText(int32_t Error) const;
  // A message while the transfer device is stopped, so that nothing more arrives meanwhile.
  void Tell(const QString& Text, bool Error);
  void TellAndReject(const QString& Text, bool Error);
  void AbortTransfer();

  INavMsgTransferDevice* FTransferDevice;
  int FPage = -1;
  const TMagellanDeviceInfo* FMagellanDrive = nullptr;
  int32_t FSelectedModel = 0;
  TProgressStage FStage;
  bool FClosing = false;

  QWidget* FPanelContents = nullptr;
  TWizardButtons FButtons;
  TFrameDataSelect* FFrameDataSelect = nullptr;
  TFrameTransferGPSInfo* FFrameGPSInfo = nullptr;
  TFrameTransferProgress* FFrameProgress = nullptr;
  TFrameTransferSelectDevice* FFrameDevice = nullptr;

 private:
  void EnterDeviceInfo();
  void DeviceInfoReady();
  void DeviceInfoFailed(int32_t Code);
  void PortFailed(INavMsgDevice* Port, int32_t Code, bool WhileOpening);

  int FHelpContext;
  uint8_t FTransferFlags;
  QString FUnsupported;
  std::vector<QWidget*> FFrames;
};
