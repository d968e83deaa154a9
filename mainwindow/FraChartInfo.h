#pragma once
// The chart information panel: a combo box of the charts in use and two lists of what the chosen
// chart's header says (chart set, edition, scale, units, dates, datum, magnetic variation, update,
// copy maker, source material) and which additional information files come with it. Link rows
// open their text (shown literally) or file (only inside the chart's folder) in the HTML viewer.
// The main window docks it, gives it the HTML viewer, refills it when the installed charts change
// and gives it the chart the chart view shows. UI thread; charts and viewer are borrowed.

#include <core/KvFrameScaled.h>

#include <cstdint>

class INightScreen;
class IZRC2Chart;
class QComboBox;
class QLabel;
class QModelIndex;
class QTreeView;
class TChartInfoListModel;
class TFrameHTMLViewer;
class THarvex4NavEnv;
class TInstalledCharts;

class TFrameChartInfo final : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameChartInfo(QWidget* DockablePanel, const THarvex4NavEnv& Env);
  ~TFrameChartInfo() override;

  void SetHTMLViewer(TFrameHTMLViewer* Viewer) { FHTMLViewer = Viewer; }
  // The charts in use fill the combo box; a chosen chart no longer in use is dropped.
  void SetInstalledCharts(const TInstalledCharts& Charts);
  void SetChart(const IZRC2Chart* Chart);
  const IZRC2Chart* Chart() const { return FChart; }
  void UpdateLanguage();

  QComboBox* ComboBoxCharts() const { return FComboBoxCharts; }
  QTreeView* ListViewInfo() const { return FListViewInfo; }
  QTreeView* ListViewAdditional() const { return FListViewAdditional; }
  TChartInfoListModel* InfoModel() const { return FInfoModel; }
  TChartInfoListModel* AdditionalModel() const { return FAdditionalModel; }
  // What a click on a link row does (for the views' clicks and for tests).
  void OpenLink(const QTreeView* View, const QModelIndex& Index);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Fill();
  void FillInfo();
  void FillAdditional();
  void NightChanged();
  static void NightListener(void* Data, INightScreen* Screen, int32_t Event);

  const THarvex4NavEnv& FEnv;
  const IZRC2Chart* FChart = nullptr;
  TFrameHTMLViewer* FHTMLViewer = nullptr;
  TChartInfoListModel* FInfoModel = nullptr;
  TChartInfoListModel* FAdditionalModel = nullptr;
  QLabel* FLabelChart = nullptr;
  QComboBox* FComboBoxCharts = nullptr;
  QTreeView* FListViewInfo = nullptr;
  QTreeView* FListViewAdditional = nullptr;
  QWidget* FBevelSpacer02 = nullptr;
  uint32_t FLinkColor = 0x00FF0000;  // TColor: blue, converted by night view
};
