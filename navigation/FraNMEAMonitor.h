#pragma once
// The NMEA monitor's dockable panel: the text received on the instruments' ports while
// communication is open, one log per active port (sent text is captured too but not shown), the
// selected input port's lines in a read-only text view that can be paused, cleared and saved.
// The main window owns it, calls SetDevice with the GPS receiver's port when communication opens
// and ReleasePorts when it closes. UI thread only (the engine calls the monitors there).

#include <core/KvFrameScaled.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class INavMsgDevice;
class INavMsgDeviceManager;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TCheckBoxEx;
class THarvex4NavEnv;
class TPanelEx;
class TPortLog;

class TFrameNMEAMonitor : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameNMEAMonitor(QWidget* DockablePanel, THarvex4NavEnv* Env);
  ~TFrameNMEAMonitor() override;

  // "COM<n>", with " - " and the port's description when that is another text.
  static QString PortDescription(const INavMsgDevice* Device);

  void SetDevice(INavMsgDevice* Device);
  void ReleasePorts();
  void SetLanguageTexts();
  void SetInputPort(INavMsgDevice* Device);
  void SetOutputPort(INavMsgDevice* Device);
  INavMsgDevice* InputDevice() const { return FInputDevice; }
  INavMsgDevice* OutputDevice() const { return FOutputDevice; }
  bool DisplayEnabled() const { return FDisplayEnabled; }
  // The log of Device, nullptr when it has none.
  TPortLog* FindLog(const INavMsgDevice* Device) const;
  void SaveLines(QPlainTextEdit* Memo);

  void ButtonNMEAInputClearClick();
  void ButtonNMEAInputSaveClick();
  void CheckBoxNMEAPauseClick();
  void LabelNMEAPauseClick();
  void ComboBoxNMEAInputPortsSelect();

  // Asks for the file to save to (Title, suggested full name); "" when cancelled. A file dialog
  // unless replaced.
  std::function<QString(const QString& Title, const QString& FileName)> AskSaveFileName;

  TPanelEx* PanelNMEAInput = nullptr;
  QPushButton *ButtonNMEAInputSave = nullptr, *ButtonNMEAInputClear = nullptr;
  QLabel* LabelNMEAInputPort = nullptr;
  QComboBox *ComboBoxNMEAInputPorts = nullptr, *ComboBoxNMEAOutputPorts = nullptr;
  QPlainTextEdit* MemoNMEAInput = nullptr;
  TCheckBoxEx* CheckBoxNMEAPause = nullptr;
  QLabel* LabelNMEAPause = nullptr;
  QLabel* LabelNMEAInputHeader = nullptr;

 private:
  static void InputMonitor(void* Data, INavMsgDevice* Device, const uint8_t* Bytes, int32_t Count);
  static void OutputMonitor(void* Data, INavMsgDevice* Device, const uint8_t* Bytes, int32_t Count);
  void Received(INavMsgDevice* Device, const uint8_t* Bytes, int32_t Count, bool Input);
  TPortLog& AddLog(INavMsgDevice* Device);
  void ReleaseLogs();
  void DetachMonitors();
  void InputLine(TPortLog& Log);
  void ShowLines();
  void UpdateButtons();
  void SelectStored(QComboBox* Combo, const QString& Name, INavMsgDevice* Fallback, bool Input);

  THarvex4NavEnv* FEnv = nullptr;
  INavMsgDeviceManager* FManager = nullptr;
  std::vector<std::unique_ptr<TPortLog>> FLogs;
  bool FDisplayEnabled = true;
  // The text view lacks lines of the log (cleared while paused): the next line shows them all.
  bool FMemoBehind = false;
  bool FMonitorsAttached = false;
  INavMsgDevice* FInputDevice = nullptr;
  INavMsgDevice* FOutputDevice = nullptr;
  QString FSaveFolder;
};
