#pragma once
// The window the engine's GRIB meteogram draws in: owns the meteogram object, hands it its size,
// the mouse and paint requests, and repaints whenever the object says it changed. The GRIB tool
// window drives the object itself (Meteogram()). UI thread.

#include <core/HandlerBoundary.h>
#include <kvlib/base/KvObject.h>

#include <QWidget>

#include <functional>

class INavGRIBMeteogram;

class TNavGRIBMeteogramControl final : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  explicit TNavGRIBMeteogramControl(QWidget* Owner);
  ~TNavGRIBMeteogramControl() override;

  INavGRIBMeteogram* Meteogram() const { return FMeteogram.get(); }

  // After the object has seen the move (client pixels) or the leave.
  std::function<void(int X, int Y)> OnMouseMove;
  std::function<void()> OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;

 private:
  TKvPtr<INavGRIBMeteogram> FMeteogram;
};
