#pragma once
// The entries of a chart legend as a tree for the legend panel, each row with its kind: 0 the one
// message row when there is no legend, 1 a top-level section, 2 a sub-section, 3 a column header
// (strings, no picture), 4 a table row (a picture and two or more strings), 5 a picture entry.
// Reads the legend it is given (not owned); Reset when the legend changes. UI thread.

#include <QAbstractItemModel>

#include <cstdint>

class TLegend;
class TLegendNode;

class TLegendTreeModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum TRole { KindRole = Qt::UserRole + 1 };
  enum TKind : uint8_t { KindMessage = 0, KindSection, KindSubSection, KindColumns, KindTableRow, KindPicture };

  explicit TLegendTreeModel(QObject* Parent = nullptr) : QAbstractItemModel(Parent) {}

  // Legend nullptr: the message row, Message its text.
  void Reset(const TLegend* Legend, const QString& Message);
  static TKind KindOf(const TLegendNode& Node);
  // nullptr for the message row.
  const TLegendNode* Node(const QModelIndex& Index) const;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() && Parent.column() != 0 ? 0 : 1; }
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

 private:
  const TLegendNode* ParentNode(const QModelIndex& Parent) const;

  const TLegend* FLegend = nullptr;
  QString FMessage;
};
