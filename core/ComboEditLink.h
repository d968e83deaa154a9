#pragma once
// In-place drop-down list for one cell of a list (QTreeView or QTableView): a delegate whose
// editor is a combo box in drop-down-list style, opened with its list dropped down. The owner
// fills the list when editing begins (OnFill) and acts on the choice (OnSelect when an item is
// picked, OnCloseUp when the list closes); the delegate never writes to the model itself. The
// edit ends when the list closes, chosen or not, and the list view gets the focus back.
// Owned by its view (parent); UI thread.

#include <QStyledItemDelegate>

#include <functional>

class QComboBox;

class TComboEditLink : public QStyledItemDelegate {
  Q_OBJECT
public:
  // Each event gets the combo box, the edited index and its column.
  using TEvent = std::function<void(QComboBox* ComboBox, const QModelIndex& Node, int Column)>;

  TComboEditLink(TEvent OnFill, TEvent OnSelect, TEvent OnCloseUp, QObject* Parent);

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
  // The cell's rows and the whole column's width from the header, less 1 pixel at the top and
  // left and 2 at the right.
  void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
  void BeginEdit(QComboBox* ComboBox) const;
  void EndEdit(QComboBox* ComboBox) const;

  TEvent FOnFill;
  TEvent FOnSelect;
  TEvent FOnCloseUp;
};
