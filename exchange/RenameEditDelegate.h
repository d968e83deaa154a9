#pragma once
// The delegate of the rename frames: grouped-list painting, and a line edit for the editable
// cells whose limits and key filter the frame gives per cell; what was typed goes to the frame,
// which takes it or tells the user why not (the model is never written directly). Entry rows of
// the waypoint list show the type's picture before the name. UI thread.

#include <core/GroupedTreeView.h>

#include <functional>

class QEvent;
class QTreeView;
class QValidator;
class QWidget;
class IWaypoint;

class TRenameEditDelegate final : public TGroupedItemDelegate {
  Q_OBJECT
 public:
  // MaxLength 0: no limit. Validator: made for the editor (parented to it); nullptr for none.
  using TEditorSetup = std::function<void(const QModelIndex& Index, int& MaxLength, QValidator*& Validator,
                                          QObject* Parent)>;
  using TAccept = std::function<void(const QModelIndex& Index, const QString& Text)>;
  // Picture: the waypoint whose type picture is drawn in column 0 (nullptr: none; no picture column).
  using TPicture = std::function<const IWaypoint*(const QModelIndex& Index)>;
  TRenameEditDelegate(TGroupedTreeView* View, TEditorSetup Setup, TAccept Accept, TPicture Picture = {});

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 protected:
  void PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 private:
  TEditorSetup FSetup;
  TAccept FAccept;
  TPicture FPicture;
};

// The keys of the rename lists: F2, F3 and keys with Shift, Ctrl or Alt get no default handling in
// View; when F2 or F3 alone is released with exactly one row selected, Edit(Key, Row) runs. True
// when the event is taken.
bool RenameListKeyEvent(QTreeView* View, QEvent* Event, const std::function<void(int Key, const QModelIndex& Row)>& Edit);
