#pragma once
// The page on which the GPS transfer wizards follow a running upload (mode 3) or download
// (mode 2): the stage text once per stage, the counts of what went so far, and the bars. The
// wizard hands it every progress record that carries no error and is not the last. UI thread.

#include <core/KvFrameScaled.h>

#include <array>

class INavMsgTransferDevice;
class QLabel;
class QProgressBar;
class QTabWidget;
class TImage;
struct TTransferProgress;

class TFrameTransferProgress final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameTransferProgress(int Mode, QWidget* Parent = nullptr);
  ~TFrameTransferProgress() override;

  void ShowProgress(const TTransferProgress& Record, const INavMsgTransferDevice* TransferDevice);

  // 0 waypoints, 1 routes, 2 route points, 3 tracks, 4 track points.
  struct TCountPanel {
    QWidget* Panel = nullptr;
    QLabel* Caption = nullptr;
    QLabel* Value = nullptr;
  };
  const TCountPanel& CountPanel(int Index) const { return FCounts[static_cast<size_t>(Index)]; }
  QTabWidget* PageControl() const { return FPageControl; }
  QWidget* PanelTransferProgress() const { return FPanelTransferProgress; }
  QLabel* LabelTransferProgress() const { return FLabelTransferProgress; }
  QWidget* PanelTransferProgressBar() const { return FPanelTransferProgressBar; }
  QProgressBar* ProgressBarTransfer() const { return FProgressBarTransfer; }
  QWidget* PanelTotalProgress() const { return FPanelTotalProgress; }
  QWidget* PanelTotalProgressBar() const { return FPanelTotalProgressBar; }
  QProgressBar* ProgressBarTotal() const { return FProgressBarTotal; }

 private:
  void UploadProgress(const TTransferProgress& Record);
  void UpdateProgress(const TTransferProgress& Record, const INavMsgTransferDevice* TransferDevice);
  void ShowCountPanels(const TTransferProgress& Record);
  void ShowCounts(const TTransferProgress& Record);
  QString StageText(int Stage) const;

  int FMode;
  int FLastStage = 0;
  QTabWidget* FPageControl = nullptr;
  QWidget* FPanelTransferProgress = nullptr;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelTransferProgress = nullptr;
  QWidget* FPanelTransferProgressBar = nullptr;
  QProgressBar* FProgressBarTransfer = nullptr;
  QWidget* FPanelTotalProgress = nullptr;
  QLabel* FLabelTotalProgress = nullptr;
  QWidget* FPanelTotalProgressBar = nullptr;
  QProgressBar* FProgressBarTotal = nullptr;
  std::array<TCountPanel, 5> FCounts;
};
