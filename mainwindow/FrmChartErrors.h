#pragma once
// The chart errors dialog: every installed chart that cannot be used, below its product and
// module, with the reason in red. Opened from the chart manager; reads the installed charts once.
// Its size and first column width are kept in "Desktop\ChartErrors". UI thread.

#include <core/KvForms.h>

class QFontMetrics;
class QPushButton;
class QTreeView;
class TInstalledCharts;
class TInstalledChartsTreeModel;

// The chart file name FileName fitted into Width pixels: the file name always stays; the folders
// are dropped from the left, one at a time, each drop shown as "/.../" before the folders kept,
// until the text fits (a path with none left is ".../" + file name).
QString ShortenChartPath(const QString& FileName, const QFontMetrics& Metrics, int Width);

class TFormChartErrors final : public TFormScaled {
  Q_OBJECT
 public:
  static void Execute(TInstalledCharts& InstalledCharts);

  explicit TFormChartErrors(TInstalledCharts& InstalledCharts, QWidget* Parent = nullptr);

  QTreeView* TreeCharts() const { return FTreeCharts; }
  TInstalledChartsTreeModel* Model() const { return FModel; }
  QPushButton* ButtonClose() const { return FButtonClose; }

  void done(int Result) override;

 private:
  void LoadSettings();
  void SaveSettings();
  void SetLanguageTexts();

  TInstalledChartsTreeModel* FModel = nullptr;
  QTreeView* FTreeCharts = nullptr;
  QPushButton* FButtonClose = nullptr;
  QPushButton* FButtonHelp = nullptr;
};
