#include "FrmLanguage.h"

#include "KvLibBinding.h"
#include "LanguageListModel.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvProgInfo.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int RowHeight = 28;
constexpr int SelectedAlpha = 85;
constexpr int HotAlpha = 25;

// Paints the selected and the hot row as a highlight-coloured frame over a light blend.
class TLanguageDelegate final : public QStyledItemDelegate {
public:
  // The form is also the delegate's parent, so the delegate lives exactly as long as the form it
  // reads Selected and Hot from.
  explicit TLanguageDelegate(TFormLanguage* Form) : QStyledItemDelegate(Form), FForm(Form) {}

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize S = QStyledItemDelegate::sizeHint(Option, Index);
    S.setHeight(RowHeight);
    return S;
  }

  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const int Language = Index.data(TLanguageListModel::LanguageRole).toInt();
    const bool IsSelected = Language == FForm->Selected();
    // Language 0 means "none" and is never drawn hot; SetHot also keeps the selected language from
    // being hot.
    const bool IsHot = Language != 0 && Language == FForm->Hot();
    const QPalette& Pal = Option.palette;
    // Filling with Base first clears an earlier blend, since the row is repainted whenever the hot
    // or selected language changes.
    P->fillRect(Option.rect, Pal.color(QPalette::Base));
    if (IsSelected || IsHot) {
      const QRect R = Option.rect.adjusted(1, 1, -1, -1);
      QColor Blend = Pal.color(QPalette::Highlight);
      // Alpha is out of 255: 85 gives the selected row a clear tint, and 25 gives the hot row a
      // faint one.
      Blend.setAlpha(IsSelected ? SelectedAlpha : HotAlpha);
      P->fillRect(R, Blend);
      P->setPen(Pal.color(QPalette::Highlight));
      // Drawn one pixel smaller, so the 1-pixel outline lies inside R and is not cut off at its
      // right and bottom edges.
      P->drawRect(R.adjusted(0, 0, -1, -1));
    }
    // A 24 by 16 flag, 6 px from the left and vertically centred; the text starts at 38 px, that
    // is 6 + 24 plus an 8 px gap.
    const QRect Icon(Option.rect.left() + 6, Option.rect.center().y() - 8, 24, 16);
    Index.data(Qt::DecorationRole).value<QIcon>().paint(P, Icon);
    P->setPen(Pal.color(QPalette::Text));
    P->drawText(Option.rect.adjusted(38, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                Index.data(Qt::DisplayRole).toString());
  }

private:
  TFormLanguage* FForm;
};

}  // namespace

TFormLanguage::TFormLanguage(uint32_t Mask, int Language, QWidget* Parent) : THandlerBoundary(Parent) {
  setWindowTitle(KvStrToString(GetProgInfo()->GetProductTitle()));
  FModel = new TLanguageListModel(Mask, this);
  FList = new QListView(this);
  FList->setModel(FModel);
  FList->setItemDelegate(new TLanguageDelegate(this));
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setMouseTracking(true);
  // Mouse events arrive at the viewport, not the list; mouse tracking lets MouseMove arrive
  // without a pressed button.
  FList->viewport()->installEventFilter(this);
  // Room for eight rows of RowHeight plus 4 px for the frame.
  FList->setMinimumSize(220, RowHeight * 8 + 4);

  FButtonOK = new QPushButton(this);
  FButtonOK->setDefault(true);
  FButtonCancel = new QPushButton(this);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonOK);
  Buttons->addWidget(FButtonCancel);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FList);
  Layout->addLayout(Buttons);

  connect(FButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Connected before the preselection below, so setting the current index already runs
  // ListSelectionChange and sets FSelected.
  connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormLanguage::ListSelectionChange);
  connect(FList, &QListView::doubleClicked, this, &TFormLanguage::ListDblClick);

  // With no row for Language nothing is selected, FSelected stays 0, and OK stays disabled until
  // the user picks a row.
  const int Row = FModel->RowOfLanguage(Language);
  if (Row >= 0) {
    const QModelIndex Index = FModel->index(Row);
    FList->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect);
  }
  // Still needed when no row was preselected: the captions and the disabled OK are set here.
  SetButtonCaptions();
}

void TFormLanguage::ListSelectionChange() {
  const QModelIndexList Rows = FList->selectionModel()->selectedIndexes();
  // Single selection, so the first selected index is the only row; an emptied selection gives 0.
  FSelected = Rows.isEmpty() ? 0 : FModel->LanguageOfRow(Rows.first().row());
  SetButtonCaptions();
  // The delegate reads FSelected while painting, so the rows must be repainted by hand.
  FList->viewport()->update();
}

void TFormLanguage::ListDblClick() {
  // doubleClicked also selects the row first, so FSelected is normally already that row's
  // language.
  if (FSelected != 0) accept();
}

void TFormLanguage::SetHot(int Language) {
  // Hovering the selected row counts as no hot row: with 3 selected, moving over 3 sets FHot to 0.
  const int NewHot = Language == FSelected ? 0 : Language;
  if (NewHot == FHot) return;
  FHot = NewHot;
  FList->viewport()->update();
}

void TFormLanguage::SetButtonCaptions() {
  // Captions come in the selected language, not the current one, and OK is enabled only once a
  // language is selected.
  FButtonOK->setText(LangStrFor(HarvexTexts::OK, FSelected));
  FButtonCancel->setText(LangStrFor(HarvexTexts::Cancel, FSelected));
  FButtonOK->setEnabled(FSelected != 0);
}

bool TFormLanguage::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FList->viewport()) {
    if (Event->type() == QEvent::MouseMove) {
      const QModelIndex Index = FList->indexAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
      SetHot(Index.isValid() ? FModel->LanguageOfRow(Index.row()) : 0);
    } else if (Event->type() == QEvent::Leave) {
      SetHot(0);
    }
  }
  // Hands every event on, so hovering never blocks the list's own handling of the mouse.
  return QDialog::eventFilter(Watched, Event);
}

bool ShowLanguageDialog(uint32_t Mask, int& Language, QWidget* Parent) {
  TFormLanguage Form(Mask, Language, Parent);
  // On Cancel or closing, Language keeps the value passed in.
  if (Form.exec() != QDialog::Accepted || Form.Selected() == 0) return false;
  Language = Form.Selected();
  return true;
}
