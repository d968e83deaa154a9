#include <core/HandlerBoundary.h>
#include "ComboEditLink.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace {

// The editor: remembers its cell and reports the closing of its list.
class TComboEditBox final : public THandlerBoundary<QComboBox> {
public:
  TComboEditBox(QWidget* Parent, QAbstractItemView* View, const QModelIndex& Index)
      : THandlerBoundary(Parent), FView(View), FIndex(Index) {}

  void hidePopup() override {
    QComboBox::hidePopup();
    if (OnCloseUp) OnCloseUp();
  }

  QAbstractItemView* View() const { return FView; }
  const QPersistentModelIndex& Index() const { return FIndex; }

  std::function<void()> OnCloseUp;
  bool Begun = false;
  bool Ended = false;

private:
  QPointer<QAbstractItemView> FView;
  QPersistentModelIndex FIndex;
};

QHeaderView* ColumnHeader(const QAbstractItemView* View) {
  if (const auto* Tree = qobject_cast<const QTreeView*>(View)) return Tree->header();
  if (const auto* Table = qobject_cast<const QTableView*>(View)) return Table->horizontalHeader();
  return nullptr;
}

}  // namespace

TComboEditLink::TComboEditLink(TEvent OnFill, TEvent OnSelect, TEvent OnCloseUp, QObject* Parent)
    : QStyledItemDelegate(Parent), FOnFill(std::move(OnFill)), FOnSelect(std::move(OnSelect)), FOnCloseUp(std::move(OnCloseUp)) {}

QWidget* TComboEditLink::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  auto* View = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(Option.widget));
  auto* Box = new TComboEditBox(Parent, View, Index);
  Box->setEditable(false);
  Box->hide();
  return Box;
}

void TComboEditLink::setEditorData(QWidget* Editor, const QModelIndex&) const {
  // The view calls this again whenever the cell's data changes; the list is filled once.
  auto* Box = static_cast<TComboEditBox*>(Editor);
  if (!Box->Begun) BeginEdit(Box);
}

void TComboEditLink::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void TComboEditLink::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QRect R = Option.rect;
  if (const QHeaderView* Header = ColumnHeader(static_cast<TComboEditBox*>(Editor)->View())) {
    R.setLeft(Header->sectionViewportPosition(Index.column()));
    R.setWidth(Header->sectionSize(Index.column()));
  }
  Editor->setGeometry(R.x() + 1, R.y() + 1, R.width() - 3, R.height() - 1);
}

void TComboEditLink::BeginEdit(QComboBox* ComboBox) const {
  auto* Box = static_cast<TComboEditBox*>(ComboBox);
  Box->Begun = true;
  const QModelIndex Index = Box->Index();
  // The delegate also ends an edit by itself when the focus goes elsewhere: it is not ended twice.
  connect(this, &QAbstractItemDelegate::closeEditor, Box, [Box](QWidget* Editor) {
    if (Editor == Box) Box->Ended = true;
  });
  connect(Box, &QComboBox::activated, Box, [this, Box] {
    if (FOnSelect) FOnSelect(Box, Box->Index(), Box->Index().column());
    EndEdit(Box);
  });
  // A pick closes the list before it reports the pick: the edit ends after both have been handled.
  // The later work is posted to the delegate, not to the editor: a view that closes the editor
  // first delivers the editor's posted events.
  auto* Self = const_cast<TComboEditLink*>(this);  // only as the receiver of posted work
  Box->OnCloseUp = [this, Self, Box] {
    if (FOnCloseUp) FOnCloseUp(Box, Box->Index(), Box->Index().column());
    QTimer::singleShot(0, Self, [this, Guard = QPointer<QComboBox>(Box)] {
      if (Guard) EndEdit(Guard);
    });
  };
  if (FOnFill) FOnFill(Box, Index, Index.column());
  // The view shows and focuses the editor after this returns; the list drops down then.
  QTimer::singleShot(0, Self, [Guard = QPointer<TComboEditBox>(Box)] {
    if (Guard && !Guard->Ended) Guard->showPopup();
  });
}

void TComboEditLink::EndEdit(QComboBox* ComboBox) const {
  auto* Box = static_cast<TComboEditBox*>(ComboBox);
  if (Box->Ended) return;
  Box->Ended = true;
  disconnect(Box, &QComboBox::activated, nullptr, nullptr);
  Box->OnCloseUp = nullptr;
  // The view hides the editor when it lets it go; hiding it first would lose its focus, and the
  // delegate would close it a second time for that.
  auto* Self = const_cast<TComboEditLink*>(this);  // ending an edit is a signal; no state changes
  emit Self->commitData(Box);
  emit Self->closeEditor(Box, QAbstractItemDelegate::NoHint);
  Box->hide();
  if (QAbstractItemView* View = Box->View()) {
    View->update(Box->Index());
    View->setFocus();
  }
}
