#pragma once
// The installed charts as a three-level tree (products, their modules, their charts) for the chart
// manager and the chart errors dialog. In Manager mode it shows the usable charts with check boxes
// bound to one viewer's bit in each chart's use mask (products and modules tri-state, following
// their charts); in Errors mode the charts that cannot be used and why. Products and modules
// without such charts are left out. Rows are sorted by name within their parent, without regard
// to case. Cells are computed when asked for, so thousands of charts open at once.
// Reads the installed charts it was given (not owned); UI thread.

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <vector>

class TInstalledChart;
class TInstalledCharts;

class TInstalledChartsTreeModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum class TMode { Manager, Errors };
  enum TKind : uint8_t { KindPlaceholder = 0, KindProduct = 1, KindModule = 2, KindChart = 3 };
  enum TRole { KindRole = Qt::UserRole + 1 };

  TInstalledChartsTreeModel(TInstalledCharts& Charts, TMode Mode, uint16_t ViewerBit, QObject* Parent = nullptr);
  ~TInstalledChartsTreeModel() override;

  // Charts that cannot be used, not counting those of "_BSB" and "_ZRC1" products (Manager mode).
  int32_t ProblemCount() const { return FProblemCount; }
  int32_t TotalCount() const { return FTotalCount; }
  int32_t SelectedCount() const { return FSelectedCount; }
  // Problem text of a chart that cannot be used: "Newer version", "File not found" or "Invalid ZRC2 file".
  static QString ProblemText(const TInstalledChart& Chart);
  // Manager mode: the chart rows' checks follow the use masks again (after they changed outside).
  void UpdateCheckStates();
  // The charts of the checked chart rows.
  std::vector<TInstalledChart*> CheckedCharts() const;
  TInstalledChart* ChartAt(const QModelIndex& Index) const;
  // Language texts and night colours changed.
  void Refresh();

  // Called for every chart whose check changed, whether clicked or set through its product or module.
  std::function<void(TInstalledChart* Chart, bool Checked)> OnChecked;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

 signals:
  // Once after a click or UpdateCheckStates changed checks (however many).
  void ChecksChanged();

 private:
  struct TNode {
    TKind Kind = KindPlaceholder;
    const void* Item = nullptr;
    int32_t Parent = -1;  // node index; -1 at the top
    int32_t Row = 0;      // among its parent's children
    std::vector<int32_t> Children;
    int32_t Checked = 0;  // checked charts below (1 or 0 for a chart)
    int32_t Charts = 0;   // chart rows below
  };

  void Build();
  void SortChildren(std::vector<int32_t>& Children);
  QString Text(const TNode& Node, int Column) const;
  Qt::CheckState CheckState(const TNode& Node) const;
  // Sets a chart row's check; adjusts the counts of its module and product.
  void SetChartChecked(int32_t NodeIndex, bool Checked);
  void EmitChanged(int32_t NodeIndex);
  QModelIndex NodeIndex(int32_t NodeIndex, int Column = 0) const;
  std::vector<int32_t>& ChildrenOf(int32_t NodeIndex);

  TInstalledCharts& FCharts;
  TMode FMode;
  uint16_t FViewerBit;
  std::vector<TNode> FNodes;
  std::vector<int32_t> FRoots;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
  int32_t FProblemCount = 0;
  int32_t FTotalCount = 0;
  int32_t FSelectedCount = 0;
};
