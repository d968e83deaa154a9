#pragma once
// The main window. For now a plain window that shows the splash while the program starts, places
// the exception log in the user data folder, and closes.

#include <core/HandlerBoundary.h>

#include <QMainWindow>

class TFormHarvex4Main final : public THandlerBoundary<QMainWindow> {
  Q_OBJECT
public:
  explicit TFormHarvex4Main(QWidget* Parent = nullptr);

private:
  void FormStartup();
};
