#pragma once
// The splash shown while the main window builds the navigation environment: product title,
// version, the current start-up step and the build year. One instance at a time; it stays at
// least its minimum time on screen so it never just flickers.

#include "HandlerBoundary.h"

#include <QElapsedTimer>
#include <QWidget>

class QLabel;

class TFormSplash final : public THandlerBoundary<QWidget> {
  Q_OBJECT
public:
  TFormSplash(QWidget* Owner, int MinTime);

  QLabel* LabelVersion() const { return FLabelVersion; }
  QLabel* LabelStatus() const { return FLabelStatus; }
  QLabel* LabelCopyright() const { return FLabelCopyright; }
  // Milliseconds still to show before the minimum time is reached (0 when reached).
  int RemainingTime() const;

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  QLabel* FLabelVersion = nullptr;
  QLabel* FLabelStatus = nullptr;
  QLabel* FLabelCopyright = nullptr;
  int FMinTime = 0;
  QElapsedTimer FShown;
};

void ShowSplash(QWidget* Owner, int MinTime);
// Requires a splash; processes pending events so the splash repaints while the caller works.
void SetSplashStatus(const QString& Text);
// Waits out the rest of the minimum time, then closes the splash. Nothing without a splash.
void HideSplash();
// The splash on screen, nullptr when none.
TFormSplash* Splash();
