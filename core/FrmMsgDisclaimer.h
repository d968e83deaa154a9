#pragma once
// The notice shown once at every start, right after start-up: the program and its charts are used
// at the user's own risk. It closes itself after DisclaimerCloseTime unless the user closes it
// first (OK, Enter, Escape or the close box); start-up goes on either way.

#include "KvForms.h"

#include <kvlib/graphics/KvColor.h>

class INightScreen;
class QLabel;
class QPushButton;
class QTimer;
class TImage;
class TPanelEx;

constexpr int DisclaimerCloseTime = 5000;  // milliseconds

class TFormMsgDisclaimer final : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormMsgDisclaimer(QWidget* Owner = nullptr);
  ~TFormMsgDisclaimer() override;

  // Shows the notice modally; true when closed with OK. CloseTime: milliseconds until it closes
  // by itself.
  static bool ShowDisclaimer(int CloseTime = DisclaimerCloseTime);

  TPanelEx* PanelDisclaimer() const { return FPanelDisclaimer; }
  TImage* ImageHeader() const { return FImageHeader; }
  QLabel* LabelHeader() const { return FLabelHeader; }
  QLabel* LabelDisclaimer() const { return FLabelDisclaimer; }
  QPushButton* ButtonOk() const { return FButtonOk; }
  QTimer* TimerClose() const { return FTimerClose; }
  // Closes the notice with the result Cancel.
  void TimerCloseTimer();

 private:
  static void NightChanged(void* Data, INightScreen* Sender, int32_t Event);

  TPanelEx* FPanelDisclaimer = nullptr;
  TImage* FImageHeader = nullptr;
  QLabel* FLabelHeader = nullptr;
  QLabel* FLabelDisclaimer = nullptr;
  QPushButton* FButtonOk = nullptr;
  QTimer* FTimerClose = nullptr;
  INightScreen* FNight = nullptr;
  TColor FPanelColor = 0x00EAFAFA;  // light yellow; the night screen rewrites it in place
};
