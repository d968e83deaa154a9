#pragma once
// The chart manager: which installed charts one chart view shows, as a check tree of products,
// modules and charts bound to the view's bit in each chart's use mask. A chart collection chosen
// above the tree sets the checks; the checks can be saved as a collection. Every way of closing
// applies the changed use masks (and writes the selection file). Layout kept in
// "Desktop\ChartManager". UI thread; the installed charts are borrowed.

#include <core/KvForms.h>

#include <cstdint>

class IZRC2ChartCollection;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeView;
class TImage;
class TInstalledCharts;
class TInstalledChartsTreeModel;

void ShowChartManager(TInstalledCharts& InstalledCharts, uint16_t ViewerBit, const QString& CaptionSuffix);

class TFormChartManager final : public TFormScaled {
  Q_OBJECT
 public:
  TFormChartManager(TInstalledCharts& InstalledCharts, uint16_t ViewerBit, const QString& CaptionSuffix,
                    QWidget* Parent = nullptr);
  ~TFormChartManager() override;

  // Chooses the collection at Index of the combo box (after asking to save a changed one): the
  // checks follow it.
  void SelectCollection(int Index);
  // mrNo without asking when no changed collection is chosen; mrYes when saved under the name the
  // user confirmed; mrCancel (the collection exactly as before) when the user cancelled Save As;
  // else the answer. Throws Exception when the collection file cannot be written.
  int AskSaveCollection();
  void ButtonCollectionSaveAsClick();
  void ButtonCollectionManagerClick();
  // Whether the dialog may close: a changed collection saved or not as the user says, and the use
  // masks applied. Throws as AskSaveCollection.
  bool FormCloseQuery();

  QComboBox* ComboBoxChartCollections() const { return FComboBoxChartCollections; }
  QTreeView* ListViewCharts() const { return FListViewCharts; }
  TInstalledChartsTreeModel* Model() const { return FModel; }
  QLabel* LabelChartsTotalValue() const { return FLabelChartsTotalValue; }
  QLabel* LabelChartsSelectedValue() const { return FLabelChartsSelectedValue; }
  QWidget* PanelInfo() const { return FPanelInfo; }
  QLabel* LabelProblems() const { return FLabelProblems; }
  QLabel* LabelProblemsShow() const { return FLabelProblemsShow; }
  QPushButton* ButtonCollectionSaveAs() const { return FButtonCollectionSaveAs; }
  QPushButton* ButtonCollectionManager() const { return FButtonCollectionManager; }
  QPushButton* ButtonClose() const { return FButtonClose; }
  IZRC2ChartCollection* SelectedCollection() const { return FSelectedCollection; }
  bool Modified() const { return FModified; }

  void done(int Result) override;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void FillCollectionList();
  void LoadSettings();
  void SaveSettings();
  void SetLanguageTexts();
  void UpdateCounts();
  void StoreCheckedCharts(IZRC2ChartCollection* Collection) const;
  // Refills the combo box and selects Name in it (none when absent) without touching the checks.
  void RefillCollectionsKeeping(const QString& Name);

  TInstalledCharts& FInstalledCharts;
  uint16_t FViewerBit;
  QString FCaptionSuffix;
  IZRC2ChartCollection* FSelectedCollection = nullptr;
  bool FModified = false;
  // Closing is under way: the close query passed once, further close events go through.
  bool FClosing = false;

  TInstalledChartsTreeModel* FModel = nullptr;
  QLabel* FLabelChartCollection = nullptr;
  QComboBox* FComboBoxChartCollections = nullptr;
  QPushButton* FButtonCollectionManager = nullptr;
  QPushButton* FButtonCollectionSaveAs = nullptr;
  QTreeView* FListViewCharts = nullptr;
  QLabel* FLabelChartsTotal = nullptr;
  QLabel* FLabelChartsTotalValue = nullptr;
  QLabel* FLabelChartsSelected = nullptr;
  QLabel* FLabelChartsSelectedValue = nullptr;
  QWidget* FPanelInfo = nullptr;
  TImage* FImage = nullptr;
  QLabel* FLabelProblems = nullptr;
  QLabel* FLabelProblemsShow = nullptr;
  QPushButton* FButtonHelp = nullptr;
  QPushButton* FButtonClose = nullptr;
  QTimer* FSizeTimer = nullptr;
};
