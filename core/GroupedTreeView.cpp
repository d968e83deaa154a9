/*
 * Paints and drives the grouped list. The delegate draws group rows as full-width headers with an
 * expand button and an optional check box. It draws item rows with stripes and bottom lines taken
 * from the model's custom roles. The view spans group rows across all columns and expands them as
 * they arrive. It handles the group buttons itself, tracking press and hover in FPressedRow and
 * FHotRow. When cell check boxes are on, it toggles group and cell boxes on a left-button release.
 */
#include "GroupedTreeView.h"

#include "GroupedTreeModel.h"
#include "KvDrawing.h"
#include "KvNightColors.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ---- TGroupedItemDelegate

TGroupedItemDelegate::TGroupedItemDelegate(TGroupedTreeView* View) : QStyledItemDelegate(View), FView(View) {}

// Item rows are painted in layers: the stripe or base fill first, then the content, then the
// bottom line on top.
void TGroupedItemDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  if (Index.data(TGroupedTreeModel::GroupRowRole).toBool()) {
    PaintGroupRow(*Painter, Option, Index);
    return;
  }
  const QPalette& Pal = Option.palette;
  if (Index.data(TGroupedTreeModel::StripeRole).toBool())
    Painter->fillRect(Option.rect, TColorToQColor(AlternateRowColor()));
  else
    Painter->fillRect(Option.rect, Pal.color(QPalette::Base));
  PaintItemContent(*Painter, Option, Index);
  if (Index.data(TGroupedTreeModel::BottomLineRole).toBool())
    DrawBottomLine(*Painter, Option.rect, Pal.color(QPalette::Button));
}

void TGroupedItemDelegate::PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option,
                                            const QModelIndex& Index) const {
  const QVariant Check = Index.data(Qt::CheckStateRole);
  // Column 0 with check boxes on draws a box in place of the styled cell, so the selection fill
  // must be painted here by hand.
  if (Index.column() == 0 && FView->CellCheckBoxes() && Check.isValid()) {
    QStyleOptionViewItem Opt(Option);
    initStyleOption(&Opt, Index);
    if (Opt.state & QStyle::State_Selected) Painter.fillRect(Opt.rect, Opt.palette.color(QPalette::Highlight));
    DrawCellCheckBox(Painter, Opt, Check.toInt());
    return;
  }
  if (Index.data(TGroupedTreeModel::DimTextRole).toBool()) {
    QStyleOptionViewItem Opt(Option);
    // Dim text swaps the Text colour for the palette's Dark before the styled paint.
    Opt.palette.setColor(QPalette::Text, Option.palette.color(QPalette::Dark));
    QStyledItemDelegate::paint(&Painter, Opt, Index);
    return;
  }
  QStyledItemDelegate::paint(&Painter, Option, Index);
}

QColor TGroupedItemDelegate::PaintItemBackground(QPainter& Painter, const QStyleOptionViewItem& Option,
                                                const QModelIndex& Index) const {
  // Selected rows are filled with Highlight only while the view has focus, else with Button.
  // Unselected rows are not filled; only their stripe or base colour is returned.
  if (Option.state & QStyle::State_Selected) {
    const QColor Back = Option.palette.color(FView->hasFocus() ? QPalette::Highlight : QPalette::Button);
    Painter.fillRect(Option.rect, Back);
    return Back;
  }
  return Index.data(TGroupedTreeModel::StripeRole).toBool() ? TColorToQColor(AlternateRowColor())
                                                            : Option.palette.color(QPalette::Base);
}

void TGroupedItemDelegate::PaintGroupRow(QPainter& Painter, const QStyleOptionViewItem& Option,
                                         const QModelIndex& Index) const {
  // The row spans the viewport: its cell of column 0 is the whole row.
  QRect Row = Option.rect;
  Row.setLeft(0);
  Row.setRight(FView->viewport()->width() - 1);
  const QPalette& Pal = Option.palette;
  PaintGroupRowCell(Painter, Row, true, true, Pal.color(QPalette::Button), Pal.color(QPalette::Mid), false);
  QStyleOptionViewItem Opt(Option);
  initStyleOption(&Opt, Index);
  const QRect Button = GroupRowButtonRect(Row);
  QRect TextRect = Row.adjusted(4, 0, 0, 0);
  // The caption starts 4 pixels in and stops 4 pixels short of the button.
  TextRect.setRight(Button.left() - 4);
  if (FView->CellCheckBoxes() && FView->GroupCheckBoxes()) {
    QStyleOptionViewItem BoxOpt(Opt);
    BoxOpt.rect = FView->GroupCheckCell(Row);
    // The box state is read from column 0, whichever column this paint was asked for.
    const QVariant Check = Index.siblingAtColumn(0).data(Qt::CheckStateRole);
    if (Check.isValid()) DrawCellCheckBox(Painter, BoxOpt, Check.toInt());
    // Captions line up with the items' first text column, with or without a box.
    TextRect.setLeft(std::max(TextRect.left(), BoxOpt.rect.right() + 1));
  }
  Painter.save();
  Painter.setFont(Opt.font);
  Painter.setPen(Pal.color(QPalette::ButtonText));
  Painter.drawText(TextRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   Opt.fontMetrics.elidedText(Opt.text, Qt::ElideRight, TextRect.width()));
  Painter.restore();
  // The button is drawn only for groups with items, with its expanded, pressed and hover states
  // taken from the view.
  if (FView->model()->hasChildren(Index.siblingAtColumn(0)))
    DrawGroupRowButton(Painter, FView, Row, FView->isExpanded(Index.siblingAtColumn(0)),
                       FView->PressedGroupRow() == Index.row(), FView->HotGroupRow() == Index.row());
}

QSize TGroupedItemDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QSize S = QStyledItemDelegate::sizeHint(Option, Index);
  // Room for the 16-pixel check box one pixel below the centre, and for the group button's frame.
  S.setHeight(std::max(S.height(), 19));
  return S;
}

bool TGroupedItemDelegate::editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                                       const QModelIndex& Index) {
  // With check boxes on, column 0 clicks are left to mouseReleaseEvent, which does the toggling.
  if (FView->CellCheckBoxes() && Index.column() == 0) return false;
  return QStyledItemDelegate::editorEvent(Event, Model, Option, Index);
}

// ---- TGroupedTreeView

TGroupedTreeView::TGroupedTreeView(QWidget* Parent) : THandlerBoundary(Parent) {
  setItemDelegate(new TGroupedItemDelegate(this));
  // Group rows carry their own buttons; items sit flush under them.
  setRootIsDecorated(false);
  setIndentation(0);
  setUniformRowHeights(true);
  setItemsExpandable(false);  // only the group buttons expand and collapse
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  // Lists open sorted ascending by their first column; setSortingEnabled sorts once by this.
  header()->setSortIndicator(0, Qt::AscendingOrder);
}

void TGroupedTreeView::setModel(QAbstractItemModel* Model) {
  QTreeView::setModel(Model);
  if (!Model) return;
  // Spans and expansion are kept by the view for persistent rows: sorts and moves keep them.
  connect(Model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& Parent, int First, int Last) {
    // Only top-level insertions can bring new group rows.
    if (!Parent.isValid()) SpanGroupRows(First, Last);
  });
  // A reset drops the view's spans and expansion, so all rows are spanned and expanded again.
  connect(Model, &QAbstractItemModel::modelReset, this, [this] { SpanGroupRows(0, model()->rowCount() - 1); });
  SpanGroupRows(0, Model->rowCount() - 1);
}

void TGroupedTreeView::SpanGroupRows(int First, int Last) {
  QAbstractItemModel* M = model();
  bool Any = false;
  for (int Row = First; Row <= Last && Row < M->rowCount(); ++Row) {
    const bool Group = M->index(Row, 0).data(TGroupedTreeModel::GroupRowRole).toBool();
    // Rows in the range that are not groups get their span cleared.
    setFirstColumnSpanned(Row, {}, Group);
    Any = Any || Group;
  }
  if (!Any) return;
  // One layout for all new groups: expanding them one by one lays the list out once per group.
  if (First == 0 && Last == M->rowCount() - 1) {
    expandAll();
    return;
  }
  // Otherwise each new group in the range is expanded on its own.
  for (int Row = First; Row <= Last; ++Row)
    if (M->index(Row, 0).data(TGroupedTreeModel::GroupRowRole).toBool()) expand(M->index(Row, 0));
}

QRect TGroupedTreeView::GroupCheckCell(const QRect& Row) const {
  // A group's check box cell takes column 0's horizontal extent on that row, where item boxes are
  // drawn too.
  return QRect(columnViewportPosition(0), Row.top(), columnWidth(0), Row.height());
}

int TGroupedTreeView::GroupButtonRowAt(const QPoint& Pos) const {
  QModelIndex Index;
  // Returns -1 when the point is not over any group button.
  return GroupRowButtonHitTest(*this, Pos, Index) ? Index.row() : -1;
}

void TGroupedTreeView::SetHotRow(int Row) {
  // Repaints only when the hovered button changes.
  if (Row == FHotRow) return;
  FHotRow = Row;
  viewport()->update();
}

void TGroupedTreeView::mousePressEvent(QMouseEvent* Event) {
  // A left press on a group button is consumed, so it changes neither the selection nor the
  // current row.
  const int Row = Event->button() == Qt::LeftButton ? GroupButtonRowAt(Event->position().toPoint()) : -1;
  if (Row >= 0) {
    FPressedRow = Row;
    viewport()->update();
    Event->accept();
    return;
  }
  QTreeView::mousePressEvent(Event);
}

void TGroupedTreeView::mouseMoveEvent(QMouseEvent* Event) {
  SetHotRow(GroupButtonRowAt(Event->position().toPoint()));
  // While a button is held, moves neither drag a selection nor reach the tree view.
  if (FPressedRow >= 0) return;
  QTreeView::mouseMoveEvent(Event);
}

void TGroupedTreeView::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint Pos = Event->position().toPoint();
  if (FPressedRow >= 0) {
    const int Row = FPressedRow;
    FPressedRow = -1;
    // Toggles only when released over the same row's button, like a push button; a release
    // elsewhere cancels.
    if (Event->button() == Qt::LeftButton && GroupButtonRowAt(Pos) == Row) {
      const QModelIndex I = model()->index(Row, 0);
      setExpanded(I, !isExpanded(I));
    }
    viewport()->update();
    Event->accept();
    return;
  }
  // The group box is tried first, then the cell box; when neither is hit, the release goes to
  // QTreeView.
  if (FCellCheckBoxes && Event->button() == Qt::LeftButton && (ToggleGroupCheckBoxAt(Pos) || ToggleCellCheckBoxAt(*this, Pos))) {
    Event->accept();
    return;
  }
  QTreeView::mouseReleaseEvent(Event);
}

bool TGroupedTreeView::ToggleGroupCheckBoxAt(const QPoint& Pos) {
  const QModelIndex Index = indexAt(Pos).siblingAtColumn(0);
  if (!FGroupCheckBoxes || !Index.isValid() || !Index.data(TGroupedTreeModel::GroupRowRole).toBool()) return false;
  const QVariant State = Index.data(Qt::CheckStateRole);
  if (!State.isValid()) return false;
  const QRect Box = CellCheckBoxRect(GroupCheckCell(visualRect(Index)));
  // Only the horizontal position is tested, since indexAt has already placed the point on this
  // row.
  if (Pos.x() < Box.left() || Pos.x() > Box.right()) return false;
  // A partly checked group becomes checked, as a tree's tri-state box does.
  const auto Next = State.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
  // The model decides; a false result lets the release go on to the cell box test.
  return model()->setData(Index, Next, Qt::CheckStateRole);
}

void TGroupedTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
  // A double click on the button is two clicks, never an activation of the group row.
  if (GroupButtonRowAt(Event->position().toPoint()) >= 0) {
    mousePressEvent(Event);
    return;
  }
  QTreeView::mouseDoubleClickEvent(Event);
}

void TGroupedTreeView::leaveEvent(QEvent* Event) {
  // Leaving the viewport clears the hover highlight.
  SetHotRow(-1);
  QTreeView::leaveEvent(Event);
}

// The branch area draws nothing; group rows carry their own buttons instead.
void TGroupedTreeView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}
