/*
 * Implements a tree-view delegate whose editor is a QLineEdit set up per cell by the FSetup
 * callback, and whose committed text is handed to the FAccept callback rather than written into
 * the model. setEditorData fills the edit from the cell and selects it all, leaving it empty when
 * the model marks the text as the dimmed placeholder. When a picture callback is given, non-group
 * rows are at least 34 px high and column 0 paints a 16 px type icon left of the elided text.
 * RenameListKeyEvent is a free helper for an event filter that consumes F2, F3 and modified keys
 * and calls Edit on release.
 */
#include "RenameEditDelegate.h"

#include <core/GroupedTreeModel.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/WaypointTypeTools.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

TRenameEditDelegate::TRenameEditDelegate(TGroupedTreeView* View, TEditorSetup Setup, TAccept Accept, TPicture Picture)
    : TGroupedItemDelegate(View), FSetup(std::move(Setup)), FAccept(std::move(Accept)), FPicture(std::move(Picture)) {}

QWidget* TRenameEditDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                                           const QModelIndex& Index) const {
  auto* Edit = new QLineEdit(Parent);
  int MaxLength = 0;
  QValidator* Validator = nullptr;
  // Both limits start as "none", so a setup that touches neither leaves the edit unconstrained;
  // the edit is passed as the parent so a validator made there is destroyed with it.
  FSetup(Index, MaxLength, Validator, Edit);
  if (MaxLength > 0) Edit->setMaxLength(MaxLength);
  if (Validator) Edit->setValidator(Validator);
  return Edit;
}

void TRenameEditDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  auto* Edit = static_cast<QLineEdit*>(Editor);
  // The cell's own text: "---" stands for an empty one.
  Edit->setText(Index.data(TGroupedTreeModel::DimTextRole).toBool() ? QString() : Index.data().toString());
  // Selecting everything makes the first keystroke replace the whole name.
  Edit->selectAll();
}

void TRenameEditDelegate::setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const {
  // The model argument is ignored: FAccept decides whether the entry changes and is responsible
  // for refreshing the row.
  FAccept(Index, static_cast<QLineEdit*>(Editor)->text());
}

QSize TRenameEditDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QSize S = TGroupedItemDelegate::sizeHint(Option, Index);
  // Group rows and delegates without pictures keep the base height; otherwise a base height of 20
  // becomes 34, while 40 stays 40.
  if (FPicture && !Index.data(TGroupedTreeModel::GroupRowRole).toBool()) S.setHeight(std::max(S.height(), 34));
  return S;
}

void TRenameEditDelegate::PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option,
                                           const QModelIndex& Index) const {
  // Columns other than 0, and every column when no picture callback was given, use the base
  // painting.
  if (!FPicture || Index.column() != 0) return TGroupedItemDelegate::PaintItemContent(Painter, Option, Index);
  // The background colour actually painted is passed on to DrawPictureShown.
  const QColor Background = PaintItemBackground(Painter, Option, Index);
  const IWaypoint* W = FPicture(Index);
  const QRect Cell = Option.rect;
  // A 16×16 square 1 px from the left edge, vertically centred: in a 34 px cell its top is 9 px
  // below the cell's top.
  const QRect Icon(Cell.left() + 1, Cell.top() + (Cell.height() - 16) / 2, 16, 16);
  if (W && W->GetType()) DrawPictureShown(W->GetType()->GetIcon(), Painter, Icon, 0.5, 0, Background);
  QStyleOptionViewItem Opt(Option);
  initStyleOption(&Opt, Index);
  // The text starts 20 px in, to the right of the icon square, which ends 17 px in.
  Opt.rect = Cell.adjusted(20, 0, 0, 0);
  Opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  Opt.backgroundBrush = Qt::NoBrush;
  Opt.features &= ~QStyleOptionViewItem::HasDecoration;
  const bool Selected = Opt.state & QStyle::State_Selected;
  Painter.save();
  // Highlighted text only when the row is selected and the view has focus; otherwise the "---"
  // placeholder is drawn in the palette's Dark colour and real text in Text.
  Painter.setPen(Opt.palette.color(Selected && (Opt.state & QStyle::State_HasFocus)
                                       ? QPalette::HighlightedText
                                       : (Index.data(TGroupedTreeModel::DimTextRole).toBool() ? QPalette::Dark
                                                                                              : QPalette::Text)));
  Painter.setFont(Opt.font);
  // Elided to the width minus 4, matching the 2 px inset on each side used by drawText below.
  const QString Text = Opt.fontMetrics.elidedText(Opt.text, Qt::ElideRight, Opt.rect.width() - 4);
  Painter.drawText(Opt.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, Text);
  Painter.restore();
}

bool RenameListKeyEvent(QTreeView* View, QEvent* Event,
                        const std::function<void(int Key, const QModelIndex& Row)>& Edit) {
  if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease) return false;
  auto* Key = static_cast<QKeyEvent*>(Event);
  const bool Modified = Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Unmodified keys other than F2 and F3 go on to the view, so navigation and typing keep working.
  if (!Modified && Key->key() != Qt::Key_F2 && Key->key() != Qt::Key_F3) return false;
  // Edit runs on release only; consuming the press as well keeps the view from acting on it,
  // including Qt's own F2 edit trigger. Auto-repeat releases are skipped, so holding the key down
  // calls Edit once, and modified keys are consumed without ever calling Edit.
  if (Event->type() == QEvent::KeyRelease && !Modified && !Key->isAutoRepeat() &&
      View->selectionModel()->selectedRows().size() == 1)
    Edit(Key->key(), View->selectionModel()->selectedRows().front());
  return true;
}
