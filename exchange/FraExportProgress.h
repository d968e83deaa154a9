#pragma once
// The page the export wizard shows while Finish writes: what is being written and a bar of how
// far it got, on the same tab sheet and information strip as the wizard's other pages. The wizard
// starts it once per export and moves the bar; UI thread.

#include "DataSelectPages.h"

#include <core/KvFrameScaled.h>

class QLabel;
class QProgressBar;
class QTabWidget;

class TFrameExportProgress final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameExportProgress(QWidget* Owner = nullptr);
  ~TFrameExportProgress() override;

  // A new export of Kind (1..6, as the type page numbers them) in Max steps; the bar at 0.
  void Start(int Kind, int Max);
  void SetPosition(int Position);

  QLabel* LabelProgress() const { return FLabelProgress; }
  QProgressBar* ProgressBar() const { return FProgressBar; }

 private:
  QTabWidget* FPageControl = nullptr;
  TDataSelectPage FPage;
  QLabel* FLabelProgress = nullptr;
  QProgressBar* FProgressBar = nullptr;
};
