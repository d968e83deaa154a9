#pragma once
// The view and delegate of the program's grouped lists (over TGroupedTreeModel or any model that
// answers its roles): group rows span the row like a header, in bold, with their own expand button
// at the right end; item rows are striped with AlternateRowColor and separated by bottom lines;
// with CellCheckBoxes a check state in column 0 is drawn centred and toggled by a click on it, and
// with GroupCheckBoxes also on a group row (a box for all of its items, the captions after it).
// Colours are read at every paint, so night view recolours an open list at once. UI thread only.

#include <core/HandlerBoundary.h>
#include <QStyledItemDelegate>
#include <QTreeView>

class TGroupedTreeView;

class TGroupedItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TGroupedItemDelegate(TGroupedTreeView* View);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  // With cell check boxes the view toggles them; the style's own indicator rectangle is not used.
  bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;

 protected:
  // The cell's content over the painted background: the default draws the item as the style does
  // (column 0 check states centred with CellCheckBoxes).
  virtual void PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
  void PaintGroupRow(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
  // For content painted by hand: fills a highlighted item cell in the selection colour (the
  // button face while the view has no focus) and returns the cell's background colour, so that
  // pictures can be drawn over the same colour.
  QColor PaintItemBackground(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

  TGroupedTreeView* FView;
};

class TGroupedTreeView : public THandlerBoundary<QTreeView> {
  Q_OBJECT
 public:
  explicit TGroupedTreeView(QWidget* Parent = nullptr);

  void setModel(QAbstractItemModel* Model) override;
  // Column 0 holds only a check box: drawn centred, toggled by a click on it.
  bool CellCheckBoxes() const { return FCellCheckBoxes; }
  void SetCellCheckBoxes(bool Value) { FCellCheckBoxes = Value; }
  // The top-level row whose expand button is under the mouse / pressed; -1 for none.
  int HotGroupRow() const { return FHotRow; }
  int PressedGroupRow() const { return FPressedRow; }
  // With CellCheckBoxes, group rows too may carry a check state (a box for all of their items): it
  // is drawn in column 0's place and every group's caption starts after that place.
  bool GroupCheckBoxes() const { return FGroupCheckBoxes; }
  void SetGroupCheckBoxes(bool Value) { FGroupCheckBoxes = Value; }
  // The part of a group row (viewport coordinates) that holds its check box: column 0's place.
  QRect GroupCheckCell(const QRect& Row) const;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void drawBranches(QPainter* Painter, const QRect& Rect, const QModelIndex& Index) const override;

 private:
  // Group rows span their row; new groups open expanded.
  void SpanGroupRows(int First, int Last);
  int GroupButtonRowAt(const QPoint& Pos) const;
  // A release over a group row's check box: every item of the group follows.
  bool ToggleGroupCheckBoxAt(const QPoint& Pos);
  void SetHotRow(int Row);

  bool FCellCheckBoxes = false;
  bool FGroupCheckBoxes = false;
  int FHotRow = -1;
  int FPressedRow = -1;
};
