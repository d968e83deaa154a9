#pragma once
// The GPS detection and test dialog: runs the device manager's detector over the ports and trials
// the GPS settings gave it and shows a progress line per port. Mode 0 detects (a found GPS can be
// applied), mode 1 tests one port's settings. The detector runs on a worker thread; its progress
// arrives here as queued events, so the dialog never runs a nested event loop and Cancel, Escape
// and closing abort the run at once. Made, shown and freed by the GPS settings. UI thread.

#include <core/KvForms.h>

#include <QString>

#include <memory>
#include <vector>

class INavMsgDetectPort;
class INavMsgDetector;
class INavMsgDeviceManager;
class QLabel;
class QPushButton;
class QScrollArea;
class QThread;
class QVBoxLayout;
class TFrameAutoDetectProgress;
class TImage;
struct TDetectPortState;

class TFormAutoDetect final : public TFormScaled {
  Q_OBJECT
 public:
  // The run starts once the dialog's event loop runs (exec, or show and events processed).
  TFormAutoDetect(QWidget* Owner, int Mode, INavMsgDeviceManager* DeviceManager);
  // With a detector of its own (borrowed), for the ports and trials already added to it.
  TFormAutoDetect(QWidget* Owner, int Mode, INavMsgDetector* Detector);
  ~TFormAutoDetect() override;

  INavMsgDetector* Detector() const { return FDetector; }
  // The found port to apply: the one named in "GPS found on %s"; null when none was found.
  INavMsgDetectPort* GetResult() const;
  bool Running() const { return FRunning; }
  // The lines in display order (by port description).
  const std::vector<TFrameAutoDetectProgress*>& Frames() const { return FFrames; }

  QLabel* LabelInformation() const { return FLabelInformation; }
  TImage* ImageError() const { return FImageError; }
  TImage* ImageInformation() const { return FImageInformation; }
  QPushButton* ButtonApply() const { return FButtonApply; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

 public slots:
  void reject() override;

 protected:
  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildPortFrames();
  void WMStartDetection();
  void DetectionFinished(int Result, const QString& ErrorText);
  void ShowProgress(const std::vector<std::pair<const INavMsgDetectPort*, TDetectPortState>>& States);
  void ShowInformation(bool Error, const QString& Text);
  void ButtonCancelClick();
  static void DetectionProgress(void* Data);

  int FMode;
  INavMsgDetector* FDetector;
  bool FRunning = false;
  // A QThread, not a bare thread: the serial ports the detector opens there need Qt's thread data.
  std::unique_ptr<QThread> FWorker;
  std::vector<TFrameAutoDetectProgress*> FFrames;
  INavMsgDetectPort* FReported = nullptr;
  QLabel* FLabelInformation = nullptr;
  TImage* FImageError = nullptr;
  TImage* FImageInformation = nullptr;
  QScrollArea* FScrollBox = nullptr;
  QVBoxLayout* FFrameLayout = nullptr;
  QPushButton* FButtonApply = nullptr;
  QPushButton* FButtonCancel = nullptr;
};
