#pragma once
// "Route overview": a chooser of the stored routes' planned routes above a read-only route grid,
// with "Print..." and "Export..." of the shown route's overview. Opened modally by Execute; it
// changes no route. UI thread.

#include <core/KvForms.h>

class INavRoute;
class QComboBox;
class QLabel;
class QPushButton;
class TFrameRoutes;
class THarvex4NavEnv;

class TFormRouteInfo : public TFormScaled {
  Q_OBJECT
 public:
  // Route may be nullptr: the first route by name is shown then, if any.
  TFormRouteInfo(INavRoute* Route, THarvex4NavEnv* Env);

  static void Execute(INavRoute* Route, THarvex4NavEnv* Env);

  QComboBox* ComboBoxRoutes() const { return FComboBoxRoutes; }
  TFrameRoutes* Frame() const { return FFrame; }
  QPushButton* ButtonPrint() const { return FButtonPrint; }
  QPushButton* ButtonExport() const { return FButtonExport; }
  QPushButton* ButtonClose() const { return FButtonClose; }

  void ComboBoxRoutesSelect();
  void ButtonPrintClick();
  void ButtonExportClick();

 private:
  THarvex4NavEnv* FEnv;
  TFrameRoutes* FFrame = nullptr;
  QLabel* FLabelRoute = nullptr;
  QComboBox* FComboBoxRoutes = nullptr;
  QPushButton* FButtonPrint = nullptr;
  QPushButton* FButtonExport = nullptr;
  QPushButton* FButtonClose = nullptr;
  QPushButton* FButtonHelp = nullptr;
};
