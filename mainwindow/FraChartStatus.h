#pragma once
// The chart status strip: edition, name and last update of the chart the main chart view uses,
// in a one-line dockable panel with a grip to drag the panel and a close button. The main window
// gives it the active chart on every mouse move over the view and clears it (SetChart(nullptr))
// whenever the installed charts change, as the chart objects may be released then. UI thread; the
// chart is borrowed.

#include <core/KvFrameScaled.h>

#include <cstdint>
#include <functional>

class IZRC2Chart;
class QLabel;
class THarvex4NavEnv;

class TFrameChartStatus final : public TFrameScaled {
  Q_OBJECT
 public:
  // Button states of the close button.
  static constexpr uint8_t CloseNormal = 1, CloseHot = 3, ClosePressed = 7;

  // Env supplies the clock's UTC offset (none: UTC).
  TFrameChartStatus(QWidget* DockablePanel, const THarvex4NavEnv* Env);

  void SetChart(const IZRC2Chart* Chart);
  const IZRC2Chart* Chart() const { return FChart; }
  void UpdateLanguage();
  void Refresh();
  uint8_t CloseState() const { return FCloseState; }

  QLabel* LabelChartEditionValue() const { return FLabelChartEditionValue; }
  QLabel* LabelChartNameValue() const { return FLabelChartNameValue; }
  QLabel* LabelChartUpdatedValue() const { return FLabelChartUpdatedValue; }
  QWidget* PaintBoxChartStatusClose() const { return FPaintBoxChartStatusClose; }
  QWidget* PaintBoxChartStatusGrip() const { return FPaintBoxChartStatusGrip; }

  // The close button released over itself, after the panel was hidden.
  std::function<void(TFrameChartStatus* Sender)> OnClose;
  // The grip pressed: the panel's owner starts moving it from GlobalPos.
  std::function<void(TFrameChartStatus* Sender, const QPoint& GlobalPos)> OnStartMove;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetCloseState(uint8_t State);
  void PaintGrip();
  void PaintClose();

  const THarvex4NavEnv* FEnv;
  const IZRC2Chart* FChart = nullptr;
  uint8_t FCloseState = CloseNormal;
  QWidget* FPaintBoxChartStatusGrip = nullptr;
  QLabel* FLabelChartEdition = nullptr;
  QLabel* FLabelChartEditionValue = nullptr;
  QLabel* FLabelChartUpdated = nullptr;
  QLabel* FLabelChartUpdatedValue = nullptr;
  QLabel* FLabelChartName = nullptr;
  QLabel* FLabelChartNameValue = nullptr;
  QWidget* FPaintBoxChartStatusClose = nullptr;
};
