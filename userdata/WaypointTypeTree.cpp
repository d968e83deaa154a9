/*
 * Builds a two-level Qt item model of waypoint types from the manager reached through one
 * database. Its roots are database group rows, plus an optional default-type root, and its
 * children are type rows or a single placeholder row for a database without types. Nodes are owned
 * through unique_ptr vectors in FRoots, and each QModelIndex carries a raw TNode pointer. Every
 * rebuild or reorder therefore runs between beginResetModel and endResetModel, so outstanding
 * indexes are dropped. SortNodes orders the nodes and rewrites each node's Row, which index,
 * parent and the stripe and line roles read; the delegate paints from those roles, and
 * CreateWaypointTypeView wires the view, model and delegate together.
 */
#include "WaypointTypeTree.h"

#include "WaypointTypeTools.h"

#include <core/GroupedTreeModel.h>
#include <core/KvDrawing.h>
#include <core/KvLibWaypoints.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <QHeaderView>
#include <QPainter>

#include <algorithm>

namespace {

// Captions picked through LangStr by data() and DatabaseCaption.
constexpr TLanguageStrings TextUserDatabase = {"User database",        "Gebruikersdatabase", "Benutzerdatenbank",
                                               "Base de l'utilisateur", "Base de datos del usuario",
                                               "Database utente",      "Brugerdatabase",     "Användardatabas"};
constexpr TLanguageStrings TextNoTypes = {
    "No waypoint types present in this database",    "Geen waypointtypes aanwezig in deze database",
    "Keine Wegpunkttypen in dieser Datenbank",        "Aucun type de waypoint dans cette base",
    "No hay tipos de waypoint en esta base de datos", "Nessun tipo di waypoint in questo database",
    "Ingen waypointtyper i denne database",           "Inga waypointtyper i denna databas"};
constexpr TLanguageStrings TextReadOnly = {"read-only",     "alleen-lezen", "schreibgeschützt", "lecture seule",
                                           "solo lectura",  "sola lettura", "skrivebeskyttet",  "skrivskyddad"};

}  // namespace

// A node's kind follows from its pointers: a group has no Type and no Parent, a placeholder has no
// Type but a Parent, and any node with a Type is a type row, including the default-type root that
// has no Parent. Row is the position among siblings and is only correct after SortNodes.
struct TWaypointTypeTreeModel::TNode {
  IWaypointDatabase* Database = nullptr;  // group rows and placeholders
  IWaypointType* Type = nullptr;          // type rows
  TNode* Parent = nullptr;
  int Row = 0;
  std::vector<std::unique_ptr<TNode>> Children;
  bool IsGroup() const { return !Type && !Parent; }
  bool IsPlaceholder() const { return !Type && Parent; }
};

TWaypointTypeTreeModel::TWaypointTypeTreeModel(IWaypointDatabase* Database, const QStringList& Headers,
                                               QObject* Parent)
    : QAbstractItemModel(Parent), FDatabase(Database), FHeaders(Headers) {}

TWaypointTypeTreeModel::~TWaypointTypeTreeModel() = default;

// Linear search over the roots; an unknown database gets a new group appended at the end, with Row
// 0 until the next SortNodes.
TWaypointTypeTreeModel::TNode* TWaypointTypeTreeModel::DatabaseNode(IWaypointDatabase* Database) {
  for (auto& Root : FRoots)
    if (Root->IsGroup() && Root->Database == Database) return Root.get();
  auto Node = std::make_unique<TNode>();
  Node->Database = Database;
  FRoots.push_back(std::move(Node));
  return FRoots.back().get();
}

void TWaypointTypeTreeModel::Fill(bool WithDefaultType) {
  beginResetModel();
  // Destroys every node, so it must come after beginResetModel, because the view may still hold
  // pointers into the old nodes.
  FRoots.clear();
  IWaypointManager* Manager = FDatabase ? FDatabase->GetManager() : nullptr;
  if (Manager) {
    if (WithDefaultType && Manager->GetDefaultType()) {
      auto Node = std::make_unique<TNode>();
      Node->Type = Manager->GetDefaultType();
      FRoots.push_back(std::move(Node));
    }
    // Insertion order only shows for equal names, because stable_sort keeps ties in the order they
    // were pushed, which is reversed here.
    for (int32_t D = Manager->GetDatabaseCount() - 1; D >= 0; --D) {
      IWaypointDatabase* Database = Manager->GetDatabase(D);
      TNode* Group = DatabaseNode(Database);
      for (int32_t T = Database->GetTypeCount() - 1; T >= 0; --T) {
        auto Node = std::make_unique<TNode>();
        Node->Type = Database->GetType(T);
        Node->Parent = Group;
        Group->Children.push_back(std::move(Node));
      }
      // An empty database still gets one child, so its group shows the red "no types" row.
      if (Group->Children.empty()) {
        auto Node = std::make_unique<TNode>();
        Node->Database = Database;
        Node->Parent = Group;
        Group->Children.push_back(std::move(Node));
      }
    }
  }
  SortNodes();
  endResetModel();
}

// Type must be non-null, and its database gets a new group if it has none yet. The full reset
// drops the view's selection, so the caller gets the type's new index from IndexOf.
QModelIndex TWaypointTypeTreeModel::AddType(IWaypointType* Type) {
  beginResetModel();
  TNode* Group = DatabaseNode(Type->GetDatabase());
  // The placeholder is removed only while it is the sole child; a group with real types never
  // holds one.
  if (Group->Children.size() == 1 && Group->Children.front()->IsPlaceholder()) Group->Children.clear();
  auto Node = std::make_unique<TNode>();
  Node->Type = Type;
  Node->Parent = Group;
  Group->Children.push_back(std::move(Node));
  SortNodes();
  endResetModel();
  return IndexOf(Type);
}

void TWaypointTypeTreeModel::SortNodes() {
  const bool Up = FOrder == Qt::AscendingOrder;
  // Placeholders always sit alone in their group, so treating them as equal to everything cannot
  // make the order inconsistent.
  const auto TypeBefore = [Up](const std::unique_ptr<TNode>& A, const std::unique_ptr<TNode>& B) {
    if (!A->Type || !B->Type) return false;
    const int32_t C = CompareNameByTrailingNumber(A->Type, B->Type);
    return Up ? C < 0 : C > 0;
  };
  // Only the name comparison follows the sort direction. For example, with groups "Db 10", "Db 2"
  // and the user database, ascending gives user, Db 2, Db 10, and descending gives user, Db 10, Db
  // 2.
  const auto RootBefore = [&](const std::unique_ptr<TNode>& A, const std::unique_ptr<TNode>& B) {
    // The default type heads the list, then the given database, in both directions.
    if (A->Type || B->Type) return A->Type && !B->Type;
    if ((A->Database == FDatabase) != (B->Database == FDatabase)) return A->Database == FDatabase;
    const int C = CompareTextByTrailingNumber(GetWaypointDatabaseName(A->Database), GetWaypointDatabaseName(B->Database));
    return Up ? C < 0 : C > 0;
  };
  std::stable_sort(FRoots.begin(), FRoots.end(), RootBefore);
  // Rows are rewritten after sorting because index(), parent() and the stripe and bottom-line
  // roles read Row instead of searching.
  for (size_t R = 0; R < FRoots.size(); ++R) {
    TNode& Root = *FRoots[R];
    Root.Row = int(R);
    std::stable_sort(Root.Children.begin(), Root.Children.end(), TypeBefore);
    for (size_t C = 0; C < Root.Children.size(); ++C) Root.Children[C]->Row = int(C);
  }
}

// The column is ignored, so a click on any header sorts by name.
void TWaypointTypeTreeModel::sort(int, Qt::SortOrder Order) {
  beginResetModel();
  FOrder = Order;
  SortNodes();
  endResetModel();
}

IWaypointType* TWaypointTypeTreeModel::TypeAt(const QModelIndex& Index) const {
  // Every valid index of this model holds a TNode made by index(), parent() or IndexOf.
  return Index.isValid() ? static_cast<TNode*>(Index.internalPointer())->Type : nullptr;
}

bool TWaypointTypeTreeModel::IsDatabaseRow(const QModelIndex& Index) const {
  return Index.isValid() && static_cast<TNode*>(Index.internalPointer())->IsGroup();
}

bool TWaypointTypeTreeModel::IsPlaceholderRow(const QModelIndex& Index) const {
  return Index.isValid() && static_cast<TNode*>(Index.internalPointer())->IsPlaceholder();
}

QModelIndex TWaypointTypeTreeModel::IndexOf(const IWaypointType* Type) const {
  for (const auto& Root : FRoots) {
    // Returns column 0 for the type's row, or an invalid index if the type is not in the tree.
    if (Root->Type == Type) return createIndex(Root->Row, 0, Root.get());
    for (const auto& Child : Root->Children)
      if (Child->Type == Type) return createIndex(Child->Row, 0, Child.get());
  }
  return {};
}

QString TWaypointTypeTreeModel::DatabaseCaption(const IWaypointDatabase* Database) const {
  return Database == FDatabase ? LangStr(TextUserDatabase) : GetWaypointDatabaseName(Database);
}

QModelIndex TWaypointTypeTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column < 0 || Column >= FHeaders.size() || Row < 0) return {};
  if (!Parent.isValid()) return Row < int(FRoots.size()) ? createIndex(Row, Column, FRoots[Row].get()) : QModelIndex();
  const TNode* P = static_cast<TNode*>(Parent.internalPointer());
  return Row < int(P->Children.size()) ? createIndex(Row, Column, P->Children[Row].get()) : QModelIndex();
}

QModelIndex TWaypointTypeTreeModel::parent(const QModelIndex& Child) const {
  if (!Child.isValid()) return {};
  const TNode* P = static_cast<TNode*>(Child.internalPointer())->Parent;
  // Parents are always reported in column 0, and a root's parent is the invalid index.
  return P ? createIndex(P->Row, 0, const_cast<TNode*>(P)) : QModelIndex();
}

int TWaypointTypeTreeModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return int(FRoots.size());
  // Only column 0 items have children, which keeps other columns of a group from showing its types
  // twice.
  if (Parent.column() != 0) return 0;
  return int(static_cast<TNode*>(Parent.internalPointer())->Children.size());
}

int TWaypointTypeTreeModel::columnCount(const QModelIndex&) const { return int(FHeaders.size()); }

QVariant TWaypointTypeTreeModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const TNode& N = *static_cast<TNode*>(Index.internalPointer());
  switch (Role) {
    case Qt::DisplayRole:
      if (N.IsGroup()) return Index.column() == 0 ? DatabaseCaption(N.Database) : QString();
      if (N.IsPlaceholder()) return Index.column() == 0 ? LangStr(TextNoTypes) : QString();
      // Column 1 shows only the read-only mark, and any other column shows the type's name.
      if (Index.column() == 1) return N.Type->IsReadOnly() ? LangStr(TextReadOnly) : QString();
      return GetWaypointItemName(N.Type);
    case Qt::TextAlignmentRole:
      return Index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case TGroupedTreeModel::GroupRowRole:
      return N.IsGroup();
    case TGroupedTreeModel::StripeRole:
      // Stripes alternate by position within the group, starting unstriped; group rows are never
      // striped.
      return !N.IsGroup() && N.Row % 2 == 1;
    case TGroupedTreeModel::BottomLineRole:
      if (N.IsGroup()) return false;
      if (!N.Parent) return true;
      // Inside a group that is not the last root, the last child gets no line. For example, with 3
      // roots and 4 children in root 0, child Row 3 gives 4<4 and 1==3, both false; in the last
      // group every child gets one.
      return N.Row + 1 < int(N.Parent->Children.size()) || N.Parent->Row + 1 == int(FRoots.size());
    case TGroupedTreeModel::DimTextRole:
      return Index.column() == 1;
    default:
      return {};
  }
}

QVariant TWaypointTypeTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  // A section out of range gives an empty string, not an invalid QVariant.
  return Section >= 0 && Section < FHeaders.size() ? FHeaders[Section] : QString();
}

Qt::ItemFlags TWaypointTypeTreeModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  const TNode& N = *static_cast<TNode*>(Index.internalPointer());
  // Database rows and placeholders are never selected.
  return N.Type ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

TWaypointTypeDelegate::TWaypointTypeDelegate(TGroupedTreeView* View, int IconSize, double Scale, int RowHeight)
    : TGroupedItemDelegate(View), FIconSize(IconSize), FScale(Scale), FRowHeight(RowHeight) {}

QSize TWaypointTypeDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QSize Size = TGroupedItemDelegate::sizeHint(Option, Index);
  // Group rows keep the base delegate's height, and all other rows use the fixed RowHeight.
  if (!Index.data(TGroupedTreeModel::GroupRowRole).toBool()) Size.setHeight(FRowHeight);
  return Size;
}

void TWaypointTypeDelegate::PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option,
                                             const QModelIndex& Index) const {
  // Assumes the delegate is only ever set on a view showing a TWaypointTypeTreeModel.
  const auto* Model = static_cast<const TWaypointTypeTreeModel*>(Index.model());
  const bool Selected = Option.state & QStyle::State_Selected;
  const bool Focused = FView->hasFocus();
  // The icon is drawn over the background the row has.
  const QColor Back = PaintItemBackground(Painter, Option, Index);
  // The style's focus-frame margin plus 2 pixels pads both sides of the text and the icon.
  const int Margin = FView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FView) + 2;
  QRect Text = Option.rect.adjusted(Margin, 0, -Margin, 0);
  Painter.save();
  Painter.setFont(Option.font);
  if (Index.column() == 0) {
    // The text moves past the icon slot even when no icon is drawn, so names, group captions and
    // the placeholder all start at the same x.
    Text.setLeft(Text.left() + FIconSize + Margin);
    if (IWaypointType* Type = Model->TypeAt(Index)) {
      // The icon square is centred vertically; for example, a 32-pixel row with a 24-pixel icon
      // puts its top 4 pixels below the row's top.
      const QRect Square(Option.rect.left() + Margin, Option.rect.top() + (Option.rect.height() - FIconSize) / 2,
                         FIconSize, FIconSize);
      DrawPictureShown(Type->GetIcon(), Painter, Square, FScale, 0, Back);
    }
  }
  // Highlighted text is used only while the view has focus, so an unfocused selection keeps normal
  // text and the dim colour.
  QColor Pen = Option.palette.color(Selected && Focused ? QPalette::HighlightedText : QPalette::Text);
  // The red placeholder colour takes precedence over both dimming and selection colours.
  if (Model->IsPlaceholderRow(Index)) Pen = ShownColour(0xFFFF0000);
  else if (Index.data(TGroupedTreeModel::DimTextRole).toBool() && !(Selected && Focused))
    Pen = Option.palette.color(QPalette::Dark);
  Painter.setPen(Pen);
  // Columns without an alignment role fall back to left and vertically centred.
  const auto Align = Index.data(Qt::TextAlignmentRole).isValid() ? Qt::Alignment(Index.data(Qt::TextAlignmentRole).toInt())
                                                                 : Qt::AlignLeft | Qt::AlignVCenter;
  // Text that is too long is elided at the right to fit the space left beside the icon.
  Painter.drawText(Text, Align, Option.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, Text.width()));
  Painter.restore();
}

TGroupedTreeView* CreateWaypointTypeView(QWidget* Parent, TWaypointTypeTreeModel* Model, int IconSize, double Scale,
                                         int RowHeight) {
  auto* View = new TGroupedTreeView(Parent);
  View->setModel(Model);
  View->setItemDelegate(new TWaypointTypeDelegate(View, IconSize, Scale, RowHeight));
  // Type rows are taller than database rows.
  View->setUniformRowHeights(false);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->setAllColumnsShowFocus(true);
  View->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With sorting on, header clicks and the indicator set below call the model's sort, which
  // ignores the column.
  View->setSortingEnabled(true);
  View->header()->setSortIndicator(0, Qt::AscendingOrder);
  View->header()->setSectionsMovable(false);
  View->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  return View;
}
