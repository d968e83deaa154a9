#pragma once
// Rows of the chart information panel's two lists: section headers, value rows (caption and
// value) and link rows that open a text or a file. Link cells read "Click here to view" in the
// link colour, underlined while the row is hot. The rows are a plain copy of header texts, rebuilt
// whenever the chosen chart changes. UI thread.

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <vector>

struct TChartInfoRow {
  bool Header = false;
  int Index = 0;         // running number of a value row in its section (0 after a header)
  QString Caption;
  QString Value;
  QString Target;        // file of an additional-information row
  bool Link = false;
  bool Dim = false;      // text in the button-shadow colour
};

class TChartInfoListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  // GroupRowRole: a section header painted as a group row (only when the list holds more than one
  // row); BottomLineRole: the last row of a section or of the list, which gets a line below it.
  enum TRole { LinkRole = Qt::UserRole + 1, HeaderRole, GroupRowRole, BottomLineRole };

  // Columns 2: caption and value (the link in column 1); 1: the value only (the row is the link).
  TChartInfoListModel(int Columns, QObject* Parent = nullptr);

  // A header restarts the running number; a value row takes it and counts on. Dim: the text in
  // the button-shadow colour (a "none" message).
  void AddRow(bool Header, bool Link, const QString& Target, const QString& Value, const QString& Caption,
              bool Dim = false);
  void Clear();
  void SetRows(std::vector<TChartInfoRow> Rows);
  const std::vector<TChartInfoRow>& Rows() const { return FRows; }
  void SetHotRow(int Row);
  int HotRow() const { return FHotRow; }
  void SetLinkColor(const QColor& Color);
  // The cell opens something when clicked.
  bool IsLinkCell(const QModelIndex& Index) const;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

 private:
  int FColumns;
  std::vector<TChartInfoRow> FRows;
  int FIndex = 0;
  int FHotRow = -1;
  QColor FLinkColor = Qt::blue;
};
