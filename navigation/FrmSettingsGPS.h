#pragma once
// The GPS settings dialog: brand, model and protocol of the boat's receiver, its port and line
// settings, the datum of NMEA positions and the filtering of position, SOG and COG; with the
// receiver's detection and test, and "Stop GPS" while communication runs (which otherwise locks
// all but the datum and the filter). The port list follows ports coming and going while the
// dialog is open. Execute applies the choice to the receiver and stores the device set-up.
// UI thread.

#include <core/KvForms.h>

#include <QString>

#include <cstdint>
#include <functional>

class INavGPS;
class INavMsgDetectPort;
class INavMsgDetectSettings;
class INavMsgDevice;
class INavMsgDeviceManager;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class TFormAutoDetect;
class TImage;
struct TGeodeticDatum;

class TFormSettingsGPS final : public TFormScaled {
  Q_OBJECT
 public:
  // Action: the main window's action that starts and stops communication. True when OK was
  // pressed; the settings are then applied to GPS and the device set-up stored (throws Exception
  // with the engine's text when that fails; the stored set-up is then the one before).
  static bool Execute(QAction* Action, INavMsgDeviceManager* DeviceManager, bool AutoDetect, INavGPS* GPS);
  // Stores the receiver's settings and its port's line settings as the device set-up under
  // "NavMsgDeviceManager", replacing the stored one in one step: on failure (Exception) the old
  // set-up stays.
  static void SaveDeviceSetup(const INavGPS* GPS, int32_t BaudRate, int32_t StopBits, int32_t LineMode);

  TFormSettingsGPS(QAction* Action, INavGPS* GPS, INavMsgDeviceManager* DeviceManager, QWidget* Parent = nullptr);
  ~TFormSettingsGPS() override;

  // Shows the detection or test dialog modally and gives its result; exec unless set (tests).
  std::function<int(TFormAutoDetect&)> OnShowDetector;
  bool FAutoDetectOnShow = false;

  void ApplySettings(INavGPS* GPS);
  void AutoDetect();
  void SetBrand(int32_t Brand);
  void SetModel(int32_t Model);
  void SetProtocol(int32_t Protocol);
  void SetDatum(const TGeodeticDatum* Datum);
  void SelectPort(INavMsgDevice* Port);
  void SetBaudRate(int32_t BaudRate);
  void SetStopBits(int32_t Code);
  void SetLineMode(int32_t Mode) { FLineMode = Mode; }
  void FillPorts();
  // The port box's text after typing: a listed port's text chooses it; a device path (a
  // multiplexer's pseudo-terminal) is added to the port table and chosen; anything else is
  // refused with a message and the chosen port stays.
  void PortTyped();
  // Ports came or went: the list is read again, keeping the chosen port when it is still there.
  void DeviceChange();
  void ButtonDefaultClick();
  void ButtonTestClick();
  void ButtonStopGPSClick();

  int32_t Brand() const { return FBrand; }
  int32_t Model() const { return FModel; }
  int32_t Protocol() const { return FProtocol; }
  const TGeodeticDatum* Datum() const { return FDatum; }
  INavMsgDevice* Port() const { return FPort; }
  int32_t BaudRate() const { return FBaudRate; }
  int32_t StopBits() const { return FStopBits; }
  int32_t LineMode() const { return FLineMode; }
  bool Editable() const { return FEditable; }

  QComboBox* ComboBoxBrand() const { return FComboBoxBrand; }
  QComboBox* ComboBoxModel() const { return FComboBoxModel; }
  QComboBox* ComboBoxProtocol() const { return FComboBoxProtocol; }
  QComboBox* ComboBoxDatum() const { return FComboBoxDatum; }
  QComboBox* ComboBoxPort() const { return FComboBoxPort; }
  QComboBox* ComboBoxBaudRate() const { return FComboBoxBaudRate; }
  QComboBox* ComboBoxStopBits() const { return FComboBoxStopBits; }
  QCheckBox* CheckBoxFilter() const { return FCheckBoxFilter; }
  QFrame* PanelInformation() const { return FPanelInformation; }
  QPushButton* ButtonDefault() const { return FButtonDefault; }
  QPushButton* ButtonStopGPS() const { return FButtonStopGPS; }
  QPushButton* ButtonAutoDetect() const { return FButtonAutoDetect; }
  QPushButton* ButtonTest() const { return FButtonTest; }
  QPushButton* ButtonOK() const { return FButtonOK; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateControls();
  void FillLists();
  void FillModels();
  void SelectPortForProtocol();
  void UpdateControls();
  void SetLanguageTexts();
  void StoreDatum();
  int ShowDetector(TFormAutoDetect& Form);
  void TakeOver(const INavMsgDetectPort& Found);
  static void AddSerialTrial(INavMsgDetectPort* Entry, int32_t Protocol, int32_t BaudRate, int32_t StopBits,
                             int32_t LineMode, bool TestWait);
  static void AddUSBTrial(INavMsgDetectPort* Entry);
  QString PortSignature() const;

  int32_t FBrand = 0;
  int32_t FModel = -1;
  int32_t FProtocol = 0;
  const TGeodeticDatum* FDatum = nullptr;
  INavMsgDevice* FPort = nullptr;
  int32_t FBaudRate = 4800;
  int32_t FStopBits = 0;
  int32_t FLineMode = 2;
  INavGPS* FGPS;
  INavMsgDeviceManager* FDeviceManager;
  QAction* FCommunicationAction;
  bool FEditable = true;
  QString FPortSignature;
  QTimer* FPortWatch = nullptr;

  QLabel* FLabelGeneral = nullptr;
  QLabel* FLabelBrand = nullptr;
  QLabel* FLabelModel = nullptr;
  QLabel* FLabelProtocol = nullptr;
  QLabel* FLabelDatum = nullptr;
  QLabel* FLabelComm = nullptr;
  QLabel* FLabelPort = nullptr;
  QLabel* FLabelBaudRate = nullptr;
  QLabel* FLabelStopBits = nullptr;
  QLabel* FLabelFiltering = nullptr;
  QLabel* FLabelInformation = nullptr;
  QComboBox* FComboBoxBrand = nullptr;
  QComboBox* FComboBoxModel = nullptr;
  QComboBox* FComboBoxProtocol = nullptr;
  QComboBox* FComboBoxDatum = nullptr;
  QComboBox* FComboBoxPort = nullptr;
  QComboBox* FComboBoxBaudRate = nullptr;
  QComboBox* FComboBoxStopBits = nullptr;
  QCheckBox* FCheckBoxFilter = nullptr;
  QFrame* FPanelInformation = nullptr;
  TImage* FImageInformation = nullptr;
  QPushButton* FButtonDefault = nullptr;
  QPushButton* FButtonStopGPS = nullptr;
  QPushButton* FButtonAutoDetect = nullptr;
  QPushButton* FButtonTest = nullptr;
  QPushButton* FButtonOK = nullptr;
  QPushButton* FButtonCancel = nullptr;
  QPushButton* FButtonHelp = nullptr;
};
