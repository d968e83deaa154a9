#pragma once
// The two view settings dialogs: "View" (the common page and one page per chart view passed)
// and a chart view's "Properties" (its page only). Both edit copies and apply and store them only
// when they close with OK; Cancel leaves everything but the remembered categories. Modal, UI thread.

#include <core/HandlerBoundary.h>
#include <QDialog>

#include <functional>
#include <string_view>

class QDialogButtonBox;
class QTabWidget;
class TFrameSettingsCommon;
class TFrameSettingsViewer;
class TFrameViewer;
class THarvex4NavEnv;

class TFormSettingsView final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  // ViewerMain is required; the further views may be nullptr (their pages are then absent).
  TFormSettingsView(THarvex4NavEnv& Env, TFrameViewer& ViewerMain, TFrameViewer* ViewerExtra1,
                    TFrameViewer* ViewerExtra2, QWidget* Parent = nullptr);
  ~TFormSettingsView() override;

  // True when the dialog closed with OK (everything applied).
  static bool Execute(THarvex4NavEnv& Env, TFrameViewer& ViewerMain, TFrameViewer* ViewerExtra1,
                      TFrameViewer* ViewerExtra2);

  // Hears every setter OK calls, in order (for diagnostics and tests).
  void SetTrace(const std::function<void(std::string_view)>& Trace);

  QTabWidget* PageControl = nullptr;
  TFrameSettingsCommon* FrameCommon = nullptr;
  // One per chart view passed, nullptr for the others.
  TFrameSettingsViewer* FrameViewer[3] = {};
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  TFrameViewer* FViewers[3] = {};
};

class TFormSettingsViewChartViewer final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  TFormSettingsViewChartViewer(THarvex4NavEnv& Env, TFrameViewer& Viewer, QWidget* Parent = nullptr);
  ~TFormSettingsViewChartViewer() override;

  // True on OK. The two further views have no effect (the properties are those of one view).
  static bool Execute(THarvex4NavEnv& Env, TFrameViewer& Viewer, TFrameViewer* Extra1 = nullptr,
                      TFrameViewer* Extra2 = nullptr);

  QTabWidget* PageControl = nullptr;
  TFrameSettingsViewer* Frame = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;
};
