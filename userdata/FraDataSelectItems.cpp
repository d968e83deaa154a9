/*
 * Shows two grouped lists side by side, the available items on the left (side 0) and the picked
 * ones on the right (side 1), with arrow buttons that move the highlighted rows between them. The
 * records live in FAvailable and FSelected as owned TSelectItem objects, and each model row's
 * handle is its record's address, so a record must outlive its row. A caller adds records between
 * BeginUpdate and EndUpdate; EndUpdate sorts each changed vector by object address and rebuilds
 * that side, and the available side hides every object that is picked. Moving right copies a
 * record and leaves the left one in place; moving back deletes the copy and shows the left record
 * again. After each change the name column is fitted and the buttons are enabled by what is
 * highlighted.
 */
#include <userdata/FraDataSelectItems.h>

#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/KvLibWaypoints.h>
#include <core/LanguageStrings.h>

#include <userdata/WaypointTypeTools.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

namespace {

// Shown for an item with an empty name.
constexpr TLanguageStrings TextNoName = {"<no name>",    "<geen naam>",  "<kein Name>",  "<sans nom>",
                                         "<sin nombre>", "<senza nome>", "<intet navn>", "<inget namn>"};

// Plain text order without case: the digits are made letters that sort where digits do, so that
// numeric tails are not compared as numbers.
QString PlainSortText(const QString& Text) {
  QString Result = Text;
  // Each digit becomes a code point from 0x10 to 0x19, so the digits keep their order among
  // themselves. Example: "A9" and "A10" meet at their second characters, 0x19 against 0x11, so
  // "A10" comes first, as in plain text order.
  for (QChar& C : Result)
    if (C >= QLatin1Char('0') && C <= QLatin1Char('9')) C = QChar(0x10 + (C.unicode() - '0'));
  return Result;
}

// The picture of a row, as a quintptr to its IBmp32 (0: none).
constexpr int IconRole = Qt::UserRole + 1;
// The area a picture is drawn in (at half size) and the height of a row with one.
constexpr int IconArea = 32;
// A row with a picture is at least this high.
constexpr int IconRowHeight = 33;
// The indentation a view takes once ungrouped rows have pictures.
constexpr int IconIndent = 36;

// A row without IconRole data gives 0 and so nullptr.
const IBmp32* IconOf(const QModelIndex& Index) {
  return reinterpret_cast<const IBmp32*>(Index.data(IconRole).value<quintptr>());
}

// Rows with a picture: the picture in the first 32 pixels of the first column, the text after it
// on one line, cut at its end.
class TSelectItemsDelegate : public TGroupedItemDelegate {
 public:
  using TGroupedItemDelegate::TGroupedItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize S = TGroupedItemDelegate::sizeHint(Option, Index);
    // The picture in column 0 sets the height of every cell in its row.
    if (IconOf(Index.siblingAtColumn(0))) S.setHeight(std::max(S.height(), IconRowHeight));
    return S;
  }

 protected:
  void PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // Only the first column draws a picture; further columns take the plain path.
    const IBmp32* Icon = Index.column() == 0 ? IconOf(Index) : nullptr;
    const bool Selected = Option.state & QStyle::State_Selected;
    const bool Focused = FView->hasFocus();
    if (!Icon) {
      // A highlighted row in a list without focus is button-face throughout, as its picture cell is.
      QStyleOptionViewItem Opt(Option);
      // Without focus, both colour groups get the button colour as highlight and the plain text
      // colour, matching the fill used for picture rows below.
      if (Selected && !Focused) {
        for (const QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive}) {
          Opt.palette.setColor(G, QPalette::Highlight, Option.palette.color(QPalette::Button));
          Opt.palette.setColor(G, QPalette::HighlightedText, Option.palette.color(QPalette::Text));
        }
      }
      TGroupedItemDelegate::PaintItemContent(Painter, Opt, Index);
      return;
    }
    const QPalette& Pal = Option.palette;
    QColor Back = Pal.color(QPalette::Base);
    // The background is the highlight colour with focus and the button colour without; an
    // unselected picture row is not filled, and its picture is drawn against the base colour.
    if (Selected) Back = Focused ? Pal.color(QPalette::Highlight) : Pal.color(QPalette::Button);
    if (Selected) Painter.fillRect(Option.rect, Back);
    // The 32-pixel square is centred in height: in a 33-pixel row it starts at the row's top,
    // since (33 - 32) / 2 = 0.
    const QRect Square(Option.rect.left(), Option.rect.top() + (Option.rect.height() - IconArea) / 2, IconArea, IconArea);
    // The picture is drawn at half size against Back.
    DrawPictureShown(Icon, Painter, Square, 0.5, 0, Back);
    const QRect TextRect = Option.rect.adjusted(IconArea, 0, 0, 0);
    Painter.save();
    Painter.setFont(Option.font);
    // The highlighted text colour is used only in a focused list, matching the background above.
    Painter.setPen(Selected && Focused ? Pal.color(QPalette::HighlightedText) : Pal.color(QPalette::Text));
    // The text is cut at the right edge of the space after the picture, with an ellipsis.
    const QString Text = Option.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, TextRect.width());
    Painter.drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
    Painter.restore();
  }
};

}  // namespace

// A grouped model over TSelectItem records: column 0 shows the name, each further column shows
// Text2, and headings are made from group texts.
class TSelectItemsModel : public TGroupedTreeModel {
 public:
  TSelectItemsModel(const QString& Title, int SortMode, QObject* Parent)
      : TGroupedTreeModel(1, Parent), FCaptions{Title}, FSortMode(SortMode) {}

  // Captions compare without case; -1 when none matches.
  int ColumnOf(const QString& Caption) const {
    for (int C = 0; C < FCaptions.size(); ++C)
      if (FCaptions[C].compare(Caption, Qt::CaseInsensitive) == 0) return C;
    return -1;
  }
  void AppendColumn(const QString& Caption) {
    FCaptions << Caption;
    SetColumnCount(int(FCaptions.size()));
  }
  void DeleteColumn(int Column) {
    FCaptions.removeAt(Column);
    SetColumnCount(int(FCaptions.size()));
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    // Further column headers are right-aligned, like their cells in ItemData.
    if (Orientation == Qt::Horizontal && Role == Qt::TextAlignmentRole && Section > 0)
      return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    return TGroupedTreeModel::headerData(Section, Orientation, Role);
  }

  // A handle is the record's address, so the record must stay where it is as long as its row
  // exists.
  static THandle HandleOf(const TSelectItem* Item) { return reinterpret_cast<THandle>(Item); }
  static TSelectItem* Item(THandle H) { return reinterpret_cast<TSelectItem*>(H); }

  // The heading of a group text (without case); made when missing.
  THandle GroupHandle(const TSelectItem& Item) {
    // Items without a group text sit at the top level under NoGroup.
    if (Item.Group.isEmpty()) return NoGroup;
    const QString Key = Item.Group.toUpper();
    auto It = FGroups.find(Key);
    // Handles count up from 1 and are kept for a text even after its heading goes, so a heading
    // made again reuses its handle.
    if (It == FGroups.end()) It = FGroups.emplace(Key, ++FLastGroup).first;
    // The item that makes or remakes a heading decides, by Preferred, whether 0 or 1 is passed to
    // AddGroup.
    if (!GroupIndex(It->second).isValid()) AddGroup(It->second, Item.Group, Item.Preferred ? 0 : 1);
    return It->second;
  }
  THandle FindGroupHandle(const TSelectItem& Item) const {
    if (Item.Group.isEmpty()) return NoGroup;
    const auto It = FGroups.find(Item.Group.toUpper());
    // Looks up without making a heading; an unknown text gives NoGroup - 1.
    return It == FGroups.end() ? NoGroup - 1 : It->second;
  }
  QModelIndex Add(TSelectItem& Item) {
    const THandle Group = GroupHandle(Item);
    AddItem(HandleOf(&Item), Group);
    // The index lets callers expand the heading the row went under.
    return ItemIndex(HandleOf(&Item), Group);
  }
  // Many rows at once: one reset per heading instead of one insertion per row.
  void AddAll(const std::vector<TSelectItem*>& Items) {
    std::vector<std::pair<THandle, std::vector<THandle>>> ByGroup;
    for (TSelectItem* Item : Items) {
      const THandle Group = GroupHandle(*Item);
      // Headings keep the order in which their first item came, found by a linear search over the
      // headings seen so far.
      auto It = std::find_if(ByGroup.begin(), ByGroup.end(), [Group](const auto& G) { return G.first == Group; });
      if (It == ByGroup.end()) It = ByGroup.insert(ByGroup.end(), {Group, {}});
      It->second.push_back(HandleOf(Item));
    }
    for (const auto& [Group, Handles] : ByGroup) AddItems(Handles, Group);
  }
  // The item's row out; a heading left empty goes with it.
  void Take(const TSelectItem& Item) {
    const THandle Group = FindGroupHandle(Item);
    RemoveItem(HandleOf(&Item), Group);
    if (Group == NoGroup) return;
    const QModelIndex Heading = GroupIndex(Group);
    if (Heading.isValid() && rowCount(Heading) == 0) RemoveGroup(Group);
  }
  void ClearAll() {
    Clear();
    // The heading handles are forgotten too; FLastGroup keeps counting, so later headings get new
    // numbers.
    FGroups.clear();
  }

 protected:
  QVariant ItemData(THandle H, int Column, int Role) const override {
    const TSelectItem* I = Item(H);
    // The picture pointer goes out only for column 0, where IconOf reads it back.
    if (Role == IconRole) return Column == 0 ? QVariant::fromValue(reinterpret_cast<quintptr>(I->Icon)) : QVariant();
    if (Role == Qt::TextAlignmentRole && Column > 0) return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    // Tooltips show the same text as the cell.
    if (Role != Qt::DisplayRole && Role != Qt::ToolTipRole) return {};
    if (Column > 0) return I->Text2;
    // Every further column shows the same Text2.
    return I->Name.isEmpty() ? LangStr(TextNoName) : I->Name;
  }
  QString ItemSortText(THandle H, int Column) const override {
    const TSelectItem* I = Item(H);
    if (Column > 0) return I->Text2;
    // Column 0 sorts by NameSortText, further columns by Text2.
    return NameSortText(*I);
  }
  // Equal further texts fall back on the order of the names.
  QString ItemTieSortText(THandle H, int Column) const override {
    return Column > 0 ? NameSortText(*Item(H)) : QString();
  }
  QVariant HeaderText(int Section) const override { return FCaptions.value(Section); }

 private:
  QString NameSortText(const TSelectItem& I) const {
    // Mode 2 sorts by the waypoint item's own name, so every Obj must then be an IWaypointItem;
    // mode 1 sorts by Name as given, any other mode by PlainSortText.
    if (FSortMode == 2) return GetWaypointItemName(static_cast<const IWaypointItem*>(I.Obj));
    return FSortMode == 1 ? I.Name : PlainSortText(I.Name);
  }

  QStringList FCaptions;
  int FSortMode;
  // Keyed by the upper-cased group text.
  std::map<QString, THandle> FGroups;
  THandle FLastGroup = 0;
};

TFrameDataSelectItems::TFrameDataSelectItems(const QString& AvailableTitle, const QString& SelectedTitle, int SortMode,
                                             QWidget* Parent)
    : THandlerBoundary(Parent) {
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  const QString Titles[2] = {AvailableTitle, SelectedTitle};
  // Side 0 is the available list, side 1 the picked list; both get the same setup.
  for (int Side = 0; Side < 2; ++Side) {
    FModels[Side] = new TSelectItemsModel(Titles[Side], SortMode, this);
    FViews[Side] = new TGroupedTreeView(this);
    FViews[Side]->setItemDelegate(new TSelectItemsDelegate(FViews[Side]));
    FViews[Side]->setModel(FModels[Side]);
    FViews[Side]->header()->setSectionsMovable(false);
    new TListViewPopup(FViews[Side], false);
    FViews[Side]->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FViews[Side]->setSelectionBehavior(QAbstractItemView::SelectRows);
    FViews[Side]->setSortingEnabled(true);
    FViews[Side]->sortByColumn(0, Qt::AscendingOrder);
    // Viewport resizes reach eventFilter, which fits the name column again.
    FViews[Side]->viewport()->installEventFilter(this);
    // Every highlight change goes to UpdateButtons, which also strips headings from the highlight.
    connect(FViews[Side]->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
  }
  FButtonAdd = new QToolButton(this);
  FButtonAdd->setArrowType(Qt::RightArrow);
  // The arrow buttons carry no text; the accessible names give them one.
  FButtonAdd->setAccessibleName(QStringLiteral(">"));
  FButtonRemove = new QToolButton(this);
  FButtonRemove->setArrowType(Qt::LeftArrow);
  FButtonRemove->setAccessibleName(QStringLiteral("<"));
  connect(FButtonAdd, &QToolButton::clicked, this, [this] { ButtonAddClick(); });
  connect(FButtonRemove, &QToolButton::clicked, this, [this] { ButtonRemoveClick(); });
  auto* Buttons = new QVBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(FButtonAdd);
  Buttons->addWidget(FButtonRemove);
  Buttons->addStretch();
  // Both lists share the width equally, with the buttons between them.
  Layout->addWidget(FViews[0], 1);
  Layout->addLayout(Buttons);
  Layout->addWidget(FViews[1], 1);
  UpdateButtons();
}

TFrameDataSelectItems::~TFrameDataSelectItems() {
  // The models refer to the records: empty them before the records go.
  for (TSelectItemsModel* Model : FModels) Model->ClearAll();
}

// A caption already present on a side is not added twice; the new section gets Width before the
// name column is fitted.
void TFrameDataSelectItems::AddColumn(const QString& Caption, int Width) {
  for (int Side = 0; Side < 2; ++Side) {
    if (FModels[Side]->ColumnOf(Caption) >= 0) continue;
    FModels[Side]->AppendColumn(Caption);
    FViews[Side]->header()->resizeSection(FModels[Side]->columnCount() - 1, Width);
    ArrangeView(Side);
  }
  UpdateButtons();
}

void TFrameDataSelectItems::RemoveColumn(const QString& Caption) {
  for (int Side = 0; Side < 2; ++Side) {
    const int Column = FModels[Side]->ColumnOf(Caption);
    // The first column holds the names and stays.
    if (Column <= 0) continue;
    FModels[Side]->DeleteColumn(Column);
    ArrangeView(Side);
  }
  UpdateButtons();
}

void TFrameDataSelectItems::ArrangeView(int Side) {
  TGroupedTreeView* View = FViews[Side];
  View->expandAll();
  bool AnyIcon = false, TopIcon = false;
  // All records of the side are scanned, including those the available list hides.
  for (const auto& Item : Side == 0 ? FAvailable : FSelected) {
    AnyIcon = AnyIcon || Item->Icon;
    TopIcon = TopIcon || (Item->Icon && Item->Group.isEmpty());
  }
  // Rows with a picture are higher than the others.
  if (AnyIcon) View->setUniformRowHeights(false);
  // These view settings are only ever switched on, never back, for the life of the view.
  if (TopIcon) View->setIndentation(IconIndent);
  // The last section does not stretch; FitNameColumn decides how column 0 fills the room.
  View->header()->setStretchLastSection(false);
  FitNameColumn(Side);
}

void TFrameDataSelectItems::FitNameColumn(int Side) {
  // The names take the width the further columns leave, and more when a name needs it: then the
  // list scrolls sideways rather than cut the name.
  TGroupedTreeView* View = FViews[Side];
  QHeaderView* Header = View->header();
  int Others = 0;
  for (int C = 1; C < Header->count(); ++C) Others += Header->sectionSize(C);
  // Example: a viewport 300 wide with one further column of 80 leaves a Room of 220.
  const int Room = View->viewport()->width() - Others;
  const int Margin = 2 * (View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1);
  const QFontMetrics Metrics(View->font());
  int Needed = 0;
  const QAbstractItemModel* Model = View->model();
  const std::function<void(const QModelIndex&, int)> Measure = [&](const QModelIndex& Parent, int Depth) {
    // A decorated root adds one indentation step at every depth.
    const int Indent = (Depth + (View->rootIsDecorated() ? 1 : 0)) * View->indentation();
    for (int Row = 0; Row < Model->rowCount(Parent); ++Row) {
      const QModelIndex Index = Model->index(Row, 0, Parent);
      // A group's caption spans every column.
      if (Index.data(TGroupedTreeModel::GroupRowRole).toBool()) {
        Measure(Index, Depth + 1);
        continue;
      }
      const int Text = Metrics.horizontalAdvance(Index.data().toString());
      // Continuing the example: a name 250 wide at depth 1, with indentation 20, a decorated root,
      // no picture and a Margin of 6, needs 40 + 6 + 250 = 296, more than 220, so column 0 is set
      // to 296 and the list scrolls sideways.
      Needed = std::max(Needed, Indent + (IconOf(Index) ? IconArea + Margin / 2 : Margin) + Text);
    }
  };
  Measure(QModelIndex(), 0);
  if (Needed > Room) {
    Header->setSectionResizeMode(0, QHeaderView::Interactive);
    Header->resizeSection(0, Needed);
  } else {
    // Otherwise column 0 stretches over the room the other columns leave.
    Header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

bool TFrameDataSelectItems::eventFilter(QObject* Watched, QEvent* Event) {
  // Only the side whose viewport was resized is fitted; the event is passed on either way.
  if (Event->type() == QEvent::Resize)
    for (int Side = 0; Side < 2; ++Side)
      if (FViews[Side] && Watched == FViews[Side]->viewport()) FitNameColumn(Side);
  return THandlerBoundary::eventFilter(Watched, Event);
}

// Starts a batch: AddObject marks the sides it touches, and EndUpdate rebuilds only those.
void TFrameDataSelectItems::BeginUpdate() { FChanged[0] = FChanged[1] = false; }

void TFrameDataSelectItems::AddItem(int Side, const QString& Name, const QString& Text2, const QString& Group,
                                    IWaypointItem* Obj, bool Preferred, const IBmp32* Icon) {
  AddObject(Side, Name, Text2, Group, Obj, Preferred, Icon);
}

void TFrameDataSelectItems::AddObject(int Side, const QString& Name, const QString& Text2, const QString& Group,
                                      void* Obj, bool Preferred, const IBmp32* Icon) {
  // Any other side is ignored.
  if (Side != 0 && Side != 1) return;
  // The models are not touched; the record shows only after EndUpdate.
  auto Item = std::make_unique<TSelectItem>(TSelectItem{Preferred, Obj, Name, Text2, Group, Icon});
  (Side == 0 ? FAvailable : FSelected).push_back(std::move(Item));
  FChanged[Side] = true;
}

void TFrameDataSelectItems::EndUpdate() {
  // The picked side first: the available side leaves out what is picked.
  if (FChanged[1]) {
    // Sorting by object address keeps the binary searches in IsSelected and ButtonRemoveClick
    // valid.
    SortByIdentity(FSelected);
    Refill(1);
  }
  if (FChanged[0]) {
    SortByIdentity(FAvailable);
    Refill(0);
  }
  FChanged[0] = FChanged[1] = false;
  UpdateButtons();
}

void TFrameDataSelectItems::ClearAvailable() {
  // The model is emptied before the records go, as its rows hold their addresses.
  FModels[0]->ClearAll();
  FAvailable.clear();
  UpdateButtons();
}

void TFrameDataSelectItems::ClearSelectedView() {
  FModels[1]->ClearAll();
  FSelected.clear();
  // With nothing picked, the available list shows every record again.
  Refill(0);
  UpdateButtons();
}

int TFrameDataSelectItems::GetSelectedCount() const { return int(FSelected.size()); }

IWaypointItem* TFrameDataSelectItems::GetSelected(int Index) const {
  return static_cast<IWaypointItem*>(GetSelectedObject(Index));
}

void* TFrameDataSelectItems::GetSelectedObject(int Index) const {
  // An index out of range gives nullptr; the order is that of the sorted FSelected, by object
  // address, not the order shown.
  return Index >= 0 && Index < GetSelectedCount() ? FSelected[size_t(Index)]->Obj : nullptr;
}

void TFrameDataSelectItems::SortByIdentity(TItems& Items) {
  // Stable, so records with the same object keep the order they were added in; std::less gives a
  // total order for pointers.
  std::stable_sort(Items.begin(), Items.end(),
                   [](const auto& A, const auto& B) { return std::less<const void*>()(A->Obj, B->Obj); });
}

bool TFrameDataSelectItems::IsSelected(const void* Obj) const {
  // Requires FSelected sorted by SortByIdentity.
  const auto It = std::lower_bound(FSelected.begin(), FSelected.end(), Obj, [](const auto& A, const void* O) {
    return std::less<const void*>()(A->Obj, O);
  });
  return It != FSelected.end() && (*It)->Obj == Obj;
}

void TFrameDataSelectItems::Refill(int Side) {
  TSelectItemsModel& Model = *FModels[Side];
  // The available side leaves out every object the picked side holds; the picked side shows all
  // its records.
  Model.ClearAll();
  std::vector<TSelectItem*> Shown;
  for (const auto& Item : Side == 0 ? FAvailable : FSelected)
    if (Side == 1 || !IsSelected(Item->Obj)) Shown.push_back(Item.get());
  Model.AddAll(Shown);
  ArrangeView(Side);
}

namespace {

// The item rows of Items as contiguous ranges, found in one walk over the model. A range per row
// would hold a persistent index per row, each kept up by every later insertion: quadratic for the
// thousands of rows a "select all" moves.
QItemSelection RowsOf(const QAbstractItemModel& Model, const std::unordered_set<quintptr>& Items) {
  QItemSelection Selection;
  const auto Walk = [&](const QModelIndex& Parent) {
    const int Count = Model.rowCount(Parent);
    int Start = -1;
    // Row runs one past the last row, so a run that reaches the end is closed too. Example: with
    // rows 1, 2 and 4 in Items, the ranges 1 to 2 and 4 to 4 are selected.
    for (int Row = 0; Row <= Count; ++Row) {
      bool In = false;
      if (Row < Count) {
        const QModelIndex I = Model.index(Row, 0, Parent);
        // Headings are never taken.
        In = !I.data(TGroupedTreeModel::GroupRowRole).toBool() &&
             Items.count(I.data(TGroupedTreeModel::HandleRole).value<quintptr>()) > 0;
      }
      if (In && Start < 0) Start = Row;
      if (!In && Start >= 0) {
        Selection.select(Model.index(Start, 0, Parent), Model.index(Row - 1, 0, Parent));
        Start = -1;
      }
    }
  };
  Walk({});
  // Only the top level and the rows directly under headings are walked.
  for (int Row = 0; Row < Model.rowCount(); ++Row)
    if (Model.rowCount(Model.index(Row, 0)) > 0) Walk(Model.index(Row, 0));
  return Selection;
}

}  // namespace

std::vector<TSelectItem*> TFrameDataSelectItems::HighlightedItems(int Side) const {
  std::vector<TSelectItem*> Result;
  QModelIndexList Rows = FViews[Side]->selectionModel()->selectedRows();
  // Rows are ordered by their heading's position, or by their own for top-level rows, then by
  // their row.
  std::sort(Rows.begin(), Rows.end(), [](const QModelIndex& A, const QModelIndex& B) {
    const int PA = A.parent().isValid() ? A.parent().row() : A.row();
    const int PB = B.parent().isValid() ? B.parent().row() : B.row();
    return PA != PB ? PA < PB : A.row() < B.row();
  });
  // Headings are dropped; each item row gives its record.
  for (const QModelIndex& Row : Rows)
    if (!FModels[Side]->IsGroupRow(Row)) Result.push_back(TSelectItemsModel::Item(FModels[Side]->Handle(Row)));
  return Result;
}

void TFrameDataSelectItems::ButtonAddClick() {
  const std::vector<TSelectItem*> Moving = HighlightedItems(0);
  // Nothing highlighted: nothing moves.
  if (Moving.empty()) return;
  // Both highlights are cleared before rows move, so the moved rows can then be highlighted alone.
  FViews[1]->selectionModel()->clearSelection();
  FViews[0]->selectionModel()->clearSelection();
  std::unordered_set<quintptr> NewRows;
  // Many rows at once (a "select all" of thousands): both lists are laid out anew, instead of a
  // row out and a row in per item, each shifting the rows after it.
  const bool Bulk = Moving.size() > 100;
  for (TSelectItem* Item : Moving) {
    // In the small case the left row goes now; the left record stays in FAvailable, so the row can
    // come back.
    if (!Bulk) FModels[0]->Take(*Item);
    // The picked side gets its own copy of the record, whose address becomes the new row's handle.
    FSelected.push_back(std::make_unique<TSelectItem>(*Item));
    NewRows.insert(TSelectItemsModel::HandleOf(FSelected.back().get()));
    if (Bulk) continue;
    // The same view settings ArrangeView would make, applied row by row.
    if (Item->Icon) FViews[1]->setUniformRowHeights(false);
    if (Item->Icon && Item->Group.isEmpty()) FViews[1]->setIndentation(IconIndent);
    const QModelIndex Row = FModels[1]->Add(*FSelected.back());
    if (Row.parent().isValid()) FViews[1]->expand(Row.parent());
  }
  // Sorting moves only the owning pointers; the records stay where they are, so the handles just
  // added remain valid.
  SortByIdentity(FSelected);
  if (Bulk) {
    // The left side is rebuilt first, hiding what is now picked, then the right side.
    Refill(0);
    Refill(1);
  }
  for (int Side = 0; Side < 2; ++Side) FitNameColumn(Side);
  // The moved rows are highlighted as contiguous ranges.
  FViews[1]->selectionModel()->select(RowsOf(*FModels[1], NewRows), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const QModelIndexList Shown = FViews[1]->selectionModel()->selectedRows();
  if (!Shown.isEmpty()) {
    // Centred in height only: centring a name wider than the list sideways would cut the picture
    // and the start of every row.
    FViews[1]->scrollTo(Shown.first(), QAbstractItemView::PositionAtCenter);
    FViews[1]->horizontalScrollBar()->setValue(0);
  }
  UpdateButtons();
}

void TFrameDataSelectItems::ButtonRemoveClick() {
  const std::vector<TSelectItem*> Moving = HighlightedItems(1);
  if (Moving.empty()) return;
  FViews[0]->selectionModel()->clearSelection();
  FViews[1]->selectionModel()->clearSelection();
  std::unordered_set<quintptr> Back;
  for (TSelectItem* Item : Moving) {
    // The object is read before the record is erased, since Item points into the record that erase
    // frees; the row is taken out first, so the model holds no handle to a freed record.
    const void* Obj = Item->Obj;
    FModels[1]->Take(*Item);
    std::erase_if(FSelected, [Item](const auto& S) { return S.get() == Item; });
    // The first record of that object on the left comes back, unless the object is still picked.
    if (IsSelected(Obj)) continue;
    // FAvailable is sorted by object, so lower_bound finds the first record of that object.
    const auto It = std::lower_bound(FAvailable.begin(), FAvailable.end(), Obj,
                                     [](const auto& A, const void* O) { return std::less<const void*>()(A->Obj, O); });
    if (It == FAvailable.end() || (*It)->Obj != Obj) continue;
    // A record already shown on the left is not added twice.
    if (FModels[0]->ItemIndex(TSelectItemsModel::HandleOf(It->get()), FModels[0]->FindGroupHandle(**It)).isValid())
      continue;
    const QModelIndex Row = FModels[0]->Add(**It);
    Back.insert(TSelectItemsModel::HandleOf(It->get()));
    if (Row.parent().isValid()) FViews[0]->expand(Row.parent());
  }
  for (int Side = 0; Side < 2; ++Side) FitNameColumn(Side);
  // The rows that came back are highlighted on the left.
  FViews[0]->selectionModel()->select(RowsOf(*FModels[0], Back), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  UpdateButtons();
}

void TFrameDataSelectItems::UpdateButtons() {
  // Deselecting headings below emits selectionChanged, which calls this again; the flag stops that
  // nested call.
  if (FUpdatingButtons) return;
  FUpdatingButtons = true;
  // Headings are never part of a highlight.
  for (int Side = 0; Side < 2; ++Side) {
    QItemSelection Headings;
    for (const QModelIndex& Row : FViews[Side]->selectionModel()->selectedRows())
      if (FModels[Side]->IsGroupRow(Row)) Headings.select(Row, Row);
    if (!Headings.isEmpty())
      FViews[Side]->selectionModel()->select(Headings, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
  // A button is enabled only while its list has an item row highlighted.
  FButtonAdd->setEnabled(!HighlightedItems(0).empty());
  FButtonRemove->setEnabled(!HighlightedItems(1).empty());
  FUpdatingButtons = false;
}
