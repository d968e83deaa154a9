#pragma once
// The first page of the GPS transfer wizards: how the configured receiver can be reached: the
// receiver itself, the same brand once the user named the model, a Magellan receiver's USB drive,
// or (download only) the data recorder. The options follow from the transfer device's brand,
// model and protocol once, at creation; the drives can be scanned again. Mode: 2 download,
// 3 upload. UI thread.

#include "KvMagellan.h"

#include <core/KvFrameScaled.h>

#include <cstdint>
#include <vector>

class INavMsgTransferDevice;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TImage;

class TFrameTransferSelectDevice final : public TFrameScaled {
  Q_OBJECT
 public:
  // RecorderLoaded: the data recorder's library is there (offered in download mode only).
  TFrameTransferSelectDevice(int Mode, INavMsgTransferDevice* TransferDevice, bool RecorderLoaded = false,
                             QWidget* Parent = nullptr);
  ~TFrameTransferSelectDevice() override;

  // The only choice needs no input: the receiver itself without the Garmin warning, the one drive,
  // or the recorder.
  bool IsAutomatic() const;
  // 0 the receiver, 1 a model chosen, 2 the Magellan drive, 3 the recorder.
  int GetChoice() const;
  int32_t GetSelectedModel() const;
  // The chosen drive (the page's, valid while it lives), nullptr unless the drive option is taken
  // and a drive is listed.
  const TMagellanDeviceInfo* GetMagellanDrive() const;
  bool GarminNMEASelected() const;
  uint8_t Options() const { return FOptions; }

  void RadioButtonClick(QRadioButton* Button);
  void ButtonMagellanUpdateClick();
  void ScanMagellanDrives();

  QRadioButton* RadioButtonGPS() const { return FRadioButtonGPS; }
  QRadioButton* RadioButtonSelectModel() const { return FRadioButtonSelectModel; }
  QRadioButton* RadioButtonMagellan() const { return FRadioButtonMagellan; }
  QRadioButton* RadioButtonTimex() const { return FRadioButtonTimex; }
  QComboBox* ComboBoxModels() const { return FComboBoxModels; }
  QComboBox* ComboBoxMagellanDevices() const { return FComboBoxMagellanDevices; }
  QPushButton* ButtonMagellanUpdate() const { return FButtonMagellanUpdate; }
  QWidget* PanelGarmin() const { return FPanelGarmin; }
  QLabel* LabelGarminNote() const { return FLabelGarminNote; }
  QWidget* PanelGPS() const { return FPanelGPS; }
  QWidget* PanelSelectModel() const { return FPanelSelectModel; }
  QWidget* PanelMagellan() const { return FPanelMagellan; }
  QWidget* PanelTimex() const { return FPanelTimex; }

 private:
  void DetermineOptions(bool RecorderLoaded);
  void SetOptions(uint8_t Mask);
  void UpdateControls();
  void ApplyTexts();

  int FMode;
  INavMsgTransferDevice* FTransferDevice;
  uint8_t FOptions = 0;
  std::vector<TMagellanDeviceInfo> FMagellanDrives;
  QTabWidget* FPageControl = nullptr;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QWidget* FPanelGPS = nullptr;
  QRadioButton* FRadioButtonGPS = nullptr;
  QWidget* FPanelGarmin = nullptr;
  TImage* FImageGarminNote = nullptr;
  QLabel* FLabelGarminNote = nullptr;
  QWidget* FPanelSelectModel = nullptr;
  QLabel* FLabelSelectModel = nullptr;
  QRadioButton* FRadioButtonSelectModel = nullptr;
  QComboBox* FComboBoxModels = nullptr;
  QWidget* FPanelMagellan = nullptr;
  QRadioButton* FRadioButtonMagellan = nullptr;
  QLabel* FLabelMagellanDevice = nullptr;
  QComboBox* FComboBoxMagellanDevices = nullptr;
  QPushButton* FButtonMagellanUpdate = nullptr;
  QWidget* FPanelTimex = nullptr;
  QRadioButton* FRadioButtonTimex = nullptr;
};

// Puts the page's choice into effect on the device for the receiver (Garmin switched to its own
// protocol when asked), a chosen model and a Magellan drive: true when the wizard goes on to the GPS
// information page. Without a drive the user is told how to connect one.
bool ApplyTransferDeviceChoice(const TFrameTransferSelectDevice& Page, INavMsgTransferDevice* Device,
                               int32_t& SelectedModel);
