#pragma once
// The legend panel: a combo box of the charts in use and the legend of the chosen chart, read from
// the legend file its header names (only inside the chart's folder): sections, sub-sections,
// column headers, table rows and picture entries, drawn in the user's language. A legend file
// shared by several charts is read once while it stays shown. The main window docks it, refills
// it when the installed charts change and gives it the chart the chart view shows. UI thread.

#include <core/KvFrameScaled.h>

#include <memory>

class IZRC2Chart;
class QComboBox;
class QLabel;
class QTreeView;
class TInstalledCharts;
class TLegend;
class TLegendNode;
class TLegendTreeModel;

class TFrameLegend final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameLegend(QWidget* DockablePanel);
  ~TFrameLegend() override;

  void SetInstalledCharts(const TInstalledCharts& Charts);
  void SelectChart(const IZRC2Chart* Chart);
  // Reads FileName unless it is the file shown already (compared without regard to case); a
  // missing file or "" shows no legend.
  void LoadLegendFile(const QString& FileName);
  void UpdateLanguage();

  const IZRC2Chart* Chart() const { return FChart; }
  const TLegend* Legend() const { return FLegend.get(); }
  const QString& LegendFile() const { return FLegendFile; }
  // How many legend files were read (each read of a file counts).
  int LoadCount() const { return FLoadCount; }
  QComboBox* ComboBoxCharts() const { return FComboBoxCharts; }
  QTreeView* ListView() const { return FListView; }
  TLegendTreeModel* Model() const { return FModel; }

  // Width of column Column of the column header node Header (0 for none), in the 7 pt bold font.
  static int ColumnWidth(const TLegendNode* Header, int Column);

 private:
  void FillTree();

  const IZRC2Chart* FChart = nullptr;
  std::unique_ptr<TLegend> FLegend;
  QString FLegendFile;
  int FLoadCount = 0;
  TLegendTreeModel* FModel = nullptr;
  QLabel* FLabelChart = nullptr;
  QComboBox* FComboBoxCharts = nullptr;
  QTreeView* FListView = nullptr;
};
