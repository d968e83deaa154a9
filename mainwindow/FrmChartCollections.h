#pragma once
// The two dialogs of chart collections opened from the chart manager: the collection manager
// (rename in place, delete with the collection file written at once) and Save As (a name for a
// new collection of the charts a view uses, replacing a collection of the same name when the user
// agrees). Both work on the collection manager of the installed charts they are given. UI thread.

#include <core/KvForms.h>

#include <cstdint>

class IZRC2ChartCollection;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class TChartCollectionListModel;
class TImage;
class TInstalledCharts;

// Modal; collections are renamed and deleted at once.
void ShowChartCollectionManager(TInstalledCharts& InstalledCharts);
// Modal. On OK a new collection of the valid charts whose use mask holds ViewerBit, named Name
// (trimmed), is at the end of the manager's list (a collection of that name replaced) and true is
// returned; the collection file is not written. On Cancel Name is unchanged. An empty proposal
// proposes "New chart collection", numbered when taken.
bool ExecuteChartCollectionSaveAs(TInstalledCharts& InstalledCharts, uint16_t ViewerBit, QString& Name);

class TFormChartCollectionManager final : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormChartCollectionManager(TInstalledCharts& InstalledCharts, QWidget* Parent = nullptr);

  QTreeView* ListView() const { return FListView; }
  QPushButton* ButtonEdit() const { return FButtonEdit; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }
  QPushButton* ButtonClose() const { return FButtonClose; }
  QPushButton* ButtonHelp() const { return FButtonHelp; }

  // Throws Exception when the collection file cannot be written after a delete.
  void ButtonDeleteClick();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void SetLanguageTexts();
  void UpdateButtons();
  IZRC2ChartCollection* SelectedCollection() const;

  TInstalledCharts& FInstalledCharts;
  TChartCollectionListModel* FModel = nullptr;
  QTreeView* FListView = nullptr;
  QPushButton* FButtonEdit = nullptr;
  QPushButton* FButtonDelete = nullptr;
  QPushButton* FButtonClose = nullptr;
  QPushButton* FButtonHelp = nullptr;
};

class TFormChartCollectionSaveAs final : public TFormScaled {
  Q_OBJECT
 public:
  TFormChartCollectionSaveAs(TInstalledCharts& InstalledCharts, const QString& Name, uint16_t ViewerBit,
                             QWidget* Parent = nullptr);
  ~TFormChartCollectionSaveAs() override;

  // Name unchanged when not empty, else "New chart collection" numbered " (1)", " (2)" ... while taken.
  static QString ProposeName(TInstalledCharts& InstalledCharts, const QString& Name);

  QTreeView* ListView() const { return FListView; }
  QLineEdit* EditChartCollectionName() const { return FEditChartCollectionName; }
  QPushButton* ButtonOk() const { return FButtonOk; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

  // OK closes only with a name that is not empty and, when taken, that the user agreed to replace.
  void done(int Result) override;

 private:
  bool FormCloseQuery();
  void SetLanguageTexts();
  void ListViewClick();

  TInstalledCharts& FInstalledCharts;
  uint16_t FViewerBit;
  TChartCollectionListModel* FModel = nullptr;
  QTreeView* FListView = nullptr;
  QLabel* FLabelChartCollectionExisting = nullptr;
  QLabel* FLabelChartCollectionName = nullptr;
  QLineEdit* FEditChartCollectionName = nullptr;
  QWidget* FPanelInformation = nullptr;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  QPushButton* FButtonOk = nullptr;
  QPushButton* FButtonCancel = nullptr;
  QPushButton* FButtonHelp = nullptr;
};
