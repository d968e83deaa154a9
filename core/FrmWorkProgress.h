#pragma once
// The small window of long work that runs on the UI thread in steps (deleting many waypoints): a
// text, a bar and Cancel. The work calls Step between its steps; Step shows the window once the
// work outlasts a moment and serves the event loop, so that every window keeps painting and Cancel
// can be pressed. Window-modal over its parent, so nothing else of the program takes input
// meanwhile. Lives on the stack of the handler that does the work; UI thread.

#include "KvForms.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

class TFormWorkProgress final : public TFormScaled {
  Q_OBJECT
 public:
  TFormWorkProgress(QWidget* Parent, const QString& Caption, const QString& Text);

  // Done of Total steps so far; false once the user asked to stop (the work then undoes itself).
  bool Step(int Done, int Total);
  // Step for the engine's progress callbacks, Data being the window.
  static bool StepOf(void* Data, int32_t Done, int32_t Total) {
    return static_cast<TFormWorkProgress*>(Data)->Step(Done, Total);
  }
  bool Cancelled() const { return FCancelled; }
  // Shows the window at once (the pictures and the tests), instead of after the first moment.
  void ShowNow();

  QProgressBar* ProgressBar() const { return FProgressBar; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

 protected:
  void reject() override;

 private:
  QLabel* FLabel = nullptr;
  QProgressBar* FProgressBar = nullptr;
  QPushButton* FButtonCancel = nullptr;
  QElapsedTimer FStarted;
  QElapsedTimer FLastServed;
  bool FCancelled = false;
};
