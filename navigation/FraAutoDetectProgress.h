#pragma once
// One port's line in the GPS detection dialog: the port, what the detector is doing on it (trying
// line settings, asking the device, or its verdict), the trial in hand and the progress. Fed from
// snapshots of the detector's port entry, because the detector runs on a worker thread while the
// line is shown. Owned by the dialog; UI thread.

#include <core/KvFrameScaled.h>
#include <core/LanguageStrings.h>

#include <QString>

#include <cstdint>

class INavMsgDetectPort;
class QLabel;
class QProgressBar;

// Texts the GPS settings and detection windows share.
namespace GPSTexts {
extern const TLanguageStrings NoGPSFound;
extern const TLanguageStrings Protocol;
extern const TLanguageStrings Baudrate;
extern const TLanguageStrings StopBits;
}  // namespace GPSTexts

// One trial's settings as the line shows them.
struct TDetectTrialInfo {
  bool Present = false;
  int32_t Protocol = 0;
  int32_t BaudRate = 0;
  int32_t StopBits = 0;
};

// What a detector port entry reported at one moment; read on the thread that runs the detector.
struct TDetectPortState {
  int32_t Status = 0;
  double Progress = 0;
  TDetectTrialInfo Current;
  TDetectTrialInfo Found;
  int32_t Flags = 0;
  int32_t Error = 0;
  QString ErrorText;
  int32_t Brand = 1;
  QString Name;
};

TDetectPortState ReadDetectPortState(const INavMsgDetectPort& Entry);

// The brand's name for a found device that gave no name of its own: brands 1 to 4, else "Unknown".
QString DetectBrandName(int32_t Brand);
// The text of a port error of the detector; other codes give ErrorText (the error's own text).
QString PortErrorToStr(int32_t Error, const QString& ErrorText);

class TFrameAutoDetectProgress final : public TFrameScaled {
  Q_OBJECT
 public:
  // Mode 0 detect, 1 test. Entry is borrowed from the detector; it is read here only before the
  // run starts.
  TFrameAutoDetectProgress(QWidget* Owner, INavMsgDetectPort* Entry, int Mode);

  INavMsgDetectPort* Entry() const { return FEntry; }
  // 0 trying line settings, 1 asking the device, 2 nothing found with a port error, 3 nothing
  // found, 4 a device found without positions, 5 a GPS found.
  int State() const { return FState; }
  bool ActiveLook() const { return FActiveLook; }
  void UpdateFromDetector(const TDetectPortState& State);
  void SetActiveLook(bool Active);

  QLabel* LabelName() const { return FLabelName; }
  QLabel* LabelState() const { return FLabelState; }
  QLabel* LabelError() const { return FLabelError; }
  QLabel* LabelComProtocol() const { return FLabelComProtocol; }
  QLabel* LabelComBaudrate() const { return FLabelComBaudrate; }
  QLabel* LabelComStopBits() const { return FLabelComStopBits; }
  QProgressBar* ProgressBar() const { return FProgressBar; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void SetState(int State, const TDetectPortState& Source);
  void ShowTrialSettings(const TDetectTrialInfo& Trial);

  INavMsgDetectPort* FEntry;
  int FMode;
  int32_t FPortKind = 0;
  int FState = 0;
  bool FActiveLook = true;
  QLabel* FLabelName = nullptr;
  QLabel* FLabelState = nullptr;
  QLabel* FLabelError = nullptr;
  QLabel* FLabelComProtocol = nullptr;
  QLabel* FLabelComBaudrate = nullptr;
  QLabel* FLabelComStopBits = nullptr;
  QProgressBar* FProgressBar = nullptr;
};
