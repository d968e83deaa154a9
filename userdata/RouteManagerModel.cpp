/*
 * Keeps the route manager's tree as heap nodes: one root per database, and beneath it one node per
 * route, or a single placeholder node when the database has no routes. Every model index carries
 * its node as the internal pointer, and index() and parent() trust each node's stored Row.
 * SortNodes therefore renumbers Row after every reorder. Fill rebuilds the whole tree inside a
 * model reset. sort() reorders the tree in place and moves persistent indexes to the nodes' new
 * rows. A database row's check state is worked out from its routes each time it is asked for.
 * Check changes made by the user pass through OnCheck; SetChecked does not.
 */
#include "RouteManagerModel.h"

#include "WaypointTypeTools.h"

#include <core/GroupedTreeModel.h>
#include <core/KvLibWaypoints.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <QFont>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextUserDatabase = {"User database",        "Gebruikersdatabase", "Benutzerdatenbank",
                                               "Base de l'utilisateur", "Base de datos del usuario",
                                               "Database utente",      "Brugerdatabase",     "Användardatabas"};
constexpr TLanguageStrings TextNoRoutes = {
    "No routes present in this database",    "Geen routes aanwezig in deze database",
    "Keine Routen in dieser Datenbank",      "Aucune route dans cette base",
    "No hay rutas en esta base de datos",    "Nessuna rotta in questo database",
    "Ingen ruter i denne database",          "Inga rutter i denna databas"};
constexpr TLanguageStrings TextVisible = {"Visible", "Zichtbaar", "Sichtbar", "Visible",
                                          "Visible", "Visibile",  "Synlig",   "Synlig"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextLength = {"Length",   "Lengte",    "Länge",  "Longueur",
                                         "Longitud", "Lunghezza", "Længde", "Längd"};
constexpr TLanguageStrings TextPointCount = {"Route points",      "Aantal routepunten", "Routenpunkte",
                                             "Points de route",   "Puntos de ruta",     "Punti di rotta",
                                             "Antal rutepunkter", "Antal ruttpunkter"};

// Colours of the navigated and the edited route and of the placeholder ($AARRGGBB).
constexpr uint32_t NavigatedColour = 0xFF007F00;
constexpr uint32_t EditedColour = 0xFF7F0000;
constexpr uint32_t PlaceholderColour = 0xFFFF0000;

}  // namespace

// Root nodes have no Parent and carry a Database. Route nodes carry a Route. A placeholder has a
// Parent and a Database but no Route. Row must equal the node's position in its parent's Children,
// or in FRoots for a root. Sorting moves only the unique_ptrs, so node addresses held in indexes
// stay valid.
struct TRouteManagerModel::TNode {
  IWaypointDatabase* Database = nullptr;  // database rows and placeholders
  IWaypointRoute* Route = nullptr;        // route rows
  TNode* Parent = nullptr;
  int Row = 0;
  bool Checked = false;
  std::vector<std::unique_ptr<TNode>> Children;
  bool IsDatabase() const { return !Parent; }
  bool IsPlaceholder() const { return Parent && !Route; }
};

TRouteManagerModel::TRouteManagerModel(IWaypointDatabase* UserDatabase, QObject* Parent)
    : QAbstractItemModel(Parent), FUserDatabase(UserDatabase) {}

TRouteManagerModel::~TRouteManagerModel() = default;

void TRouteManagerModel::Fill(const IWaypointManager* Manager,
                              const std::function<bool(const IWaypointRoute*)>& Visible) {
  // The old nodes are freed inside the reset, so no view reads a node after it is gone.
  beginResetModel();
  FRoots.clear();
  // With a null manager the tree is left empty. Databases and their routes are visited from last
  // to first. The stable sorts below keep that reversed order among entries whose keys compare
  // equal.
  for (int32_t D = Manager ? Manager->GetDatabaseCount() - 1 : -1; D >= 0; --D) {
    auto Group = std::make_unique<TNode>();
    Group->Database = Manager->GetDatabase(D);
    for (int32_t R = Group->Database->GetRouteCount() - 1; R >= 0; --R) {
      auto Node = std::make_unique<TNode>();
      Node->Route = Group->Database->GetRoute(R);
      Node->Parent = Group.get();
      // Visible decides each route's starting check state.
      Node->Checked = Visible(Node->Route);
      Group->Children.push_back(std::move(Node));
    }
    // A placeholder gets the database but no route, so IsPlaceholder holds for it and
    // CheckedRoutes skips it.
    if (Group->Children.empty()) {
      auto Node = std::make_unique<TNode>();
      Node->Database = Group->Database;
      Node->Parent = Group.get();
      Group->Children.push_back(std::move(Node));
    }
    FRoots.push_back(std::move(Group));
  }
  // Sorting before endResetModel means the first read by a view already sees the sorted order and
  // correct Row values.
  SortNodes();
  endResetModel();
}

void TRouteManagerModel::SortNodes() {
  const bool Up = FOrder == Qt::AscendingOrder;
  const int Column = FSortColumn;
  // A placeholder has no route, so it is never ordered before anything. It is always its parent's
  // only child, so nothing is lost. For example, lengths 5 and 3 give C = 2: ascending puts the 3
  // first, descending puts the 5 first.
  const auto RouteBefore = [Up, Column](const std::unique_ptr<TNode>& A, const std::unique_ptr<TNode>& B) {
    if (!A->Route || !B->Route) return false;
    double C = 0;
    if (Column == ColLength) C = A->Route->GetLength() - B->Route->GetLength();
    else if (Column == ColPoints) C = double(A->Route->GetPointCount()) - B->Route->GetPointCount();
    else C = CompareNameByTrailingNumber(A->Route, B->Route);
    return Up ? C < 0 : C > 0;
  };
  // The user database comes first whether the order is ascending or descending; the remaining
  // databases are compared by name in the chosen direction.
  const auto DatabaseBefore = [&](const std::unique_ptr<TNode>& A, const std::unique_ptr<TNode>& B) {
    // The user database heads the list in both directions.
    if ((A->Database == FUserDatabase) != (B->Database == FUserDatabase)) return A->Database == FUserDatabase;
    const int C = CompareTextByTrailingNumber(GetWaypointDatabaseName(A->Database), GetWaypointDatabaseName(B->Database));
    return Up ? C < 0 : C > 0;
  };
  std::stable_sort(FRoots.begin(), FRoots.end(), DatabaseBefore);
  for (size_t R = 0; R < FRoots.size(); ++R) {
    TNode& Root = *FRoots[R];
    // Row is renumbered because index(), parent() and the stripe and bottom-line roles all read
    // it.
    Root.Row = int(R);
    std::stable_sort(Root.Children.begin(), Root.Children.end(), RouteBefore);
    for (size_t C = 0; C < Root.Children.size(); ++C) Root.Children[C]->Row = int(C);
  }
}

void TRouteManagerModel::sort(int Column, Qt::SortOrder Order) {
  // The visibility column and out-of-range columns leave the order unchanged, and then no layout
  // signals are sent.
  if (Column <= ColVisible || Column >= ColCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The node and column of every persistent index are saved before the sort. The node pointers
  // stay valid, and their new Row values rebuild the indexes afterwards.
  const QModelIndexList Before = persistentIndexList();
  std::vector<std::pair<TNode*, int>> Nodes;
  for (const QModelIndex& I : Before) Nodes.emplace_back(static_cast<TNode*>(I.internalPointer()), I.column());
  FSortColumn = Column;
  FOrder = Order;
  SortNodes();
  QModelIndexList After;
  for (const auto& [Node, Col] : Nodes) After << createIndex(Node->Row, Col, Node);
  changePersistentIndexList(Before, After);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Only route rows have a non-null Route, so this is null for database rows, placeholders and
// invalid indexes.
IWaypointRoute* TRouteManagerModel::RouteAt(const QModelIndex& Index) const {
  return Index.isValid() ? static_cast<TNode*>(Index.internalPointer())->Route : nullptr;
}

bool TRouteManagerModel::IsRouteRow(const QModelIndex& Index) const { return RouteAt(Index) != nullptr; }

bool TRouteManagerModel::IsDatabaseRow(const QModelIndex& Index) const {
  return Index.isValid() && static_cast<TNode*>(Index.internalPointer())->IsDatabase();
}

bool TRouteManagerModel::IsPlaceholderRow(const QModelIndex& Index) const {
  return Index.isValid() && static_cast<TNode*>(Index.internalPointer())->IsPlaceholder();
}

IWaypointDatabase* TRouteManagerModel::DatabaseAt(const QModelIndex& Index) const {
  if (!Index.isValid()) return nullptr;
  const TNode* N = static_cast<TNode*>(Index.internalPointer());
  // A route or placeholder answers with its parent's database; a root answers with its own.
  return N->Parent ? N->Parent->Database : N->Database;
}

// A linear search over every route row. If the route is not in the tree, this returns an invalid
// index.
QModelIndex TRouteManagerModel::IndexOf(const IWaypointRoute* Route, int Column) const {
  for (const auto& Root : FRoots)
    for (const auto& Child : Root->Children)
      if (Child->Route == Route) return createIndex(Child->Row, Column, Child.get());
  return {};
}

QString TRouteManagerModel::DatabaseCaption(const IWaypointDatabase* Database) const {
  return Database == FUserDatabase ? LangStr(TextUserDatabase) : GetWaypointDatabaseName(Database);
}

// Tree order is the current sort order: databases first, then the routes within each.
std::vector<IWaypointRoute*> TRouteManagerModel::CheckedRoutes() const {
  std::vector<IWaypointRoute*> Routes;
  for (const auto& Root : FRoots)
    for (const auto& Child : Root->Children)
      if (Child->Route && Child->Checked) Routes.push_back(Child->Route);
  return Routes;
}

// The database row is signalled as well, since its tri-state box follows its routes.
void TRouteManagerModel::SetChecked(const IWaypointRoute* Route, bool Checked) {
  const QModelIndex Index = IndexOf(Route);
  if (!Index.isValid()) return;
  TNode& N = *static_cast<TNode*>(Index.internalPointer());
  N.Checked = Checked;
  emit dataChanged(Index, Index, {Qt::CheckStateRole});
  EmitDatabaseChanged(*N.Parent);
}

// Placeholders are not counted. For example, three routes with one checked give PartiallyChecked;
// three with none checked give Unchecked.
QVariant TRouteManagerModel::DatabaseCheckState(const TNode& Database) {
  int Checked = 0, Routes = 0;
  for (const auto& Child : Database.Children)
    if (Child->Route) {
      ++Routes;
      Checked += Child->Checked ? 1 : 0;
    }
  // A database without routes has no box.
  if (Routes == 0) return {};
  return Checked == 0 ? Qt::Unchecked : Checked == Routes ? Qt::Checked : Qt::PartiallyChecked;
}

bool TRouteManagerModel::SetDatabaseChecked(const QModelIndex& Index, bool Checked) {
  TNode& Database = *static_cast<TNode*>(Index.internalPointer());
  // A database without routes has no box, so the click is refused.
  if (!DatabaseCheckState(Database).isValid()) return false;
  // Each route is asked as if its own box were clicked: the navigated and the edited route stay
  // visible, and the database's box then shows a part checked.
  bool Any = false;
  for (const auto& Child : Database.Children) {
    // Routes already in the wanted state are skipped, so OnCheck is asked only about real changes.
    if (!Child->Route || Child->Checked == Checked) continue;
    if (OnCheck && !OnCheck(Child->Route, Checked)) continue;
    Child->Checked = Checked;
    Any = true;
  }
  // One signal covers child rows 0 to the last. This is correct only because SortNodes numbered
  // the children in vector order.
  if (Any && !Database.Children.empty())
    emit dataChanged(createIndex(0, ColVisible, Database.Children.front().get()),
                     createIndex(int(Database.Children.size()) - 1, ColVisible, Database.Children.back().get()),
                     {Qt::CheckStateRole});
  // The database's own box is signalled even when OnCheck refused every route, so the view
  // repaints it from the real states.
  EmitDatabaseChanged(Database);
  return Any;
}

void TRouteManagerModel::EmitDatabaseChanged(const TNode& Database) {
  // The signal is aimed at the visibility cell, the only cell of a database row that shows a box.
  const QModelIndex Row = createIndex(Database.Row, ColVisible, const_cast<TNode*>(&Database));
  emit dataChanged(Row, Row, {Qt::CheckStateRole});
}

QModelIndex TRouteManagerModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column < 0 || Column >= ColCount || Row < 0) return {};
  // With no valid parent, the index is a database row taken from FRoots.
  if (!Parent.isValid()) return Row < int(FRoots.size()) ? createIndex(Row, Column, FRoots[size_t(Row)].get()) : QModelIndex();
  const TNode* P = static_cast<TNode*>(Parent.internalPointer());
  return Row < int(P->Children.size()) ? createIndex(Row, Column, P->Children[size_t(Row)].get()) : QModelIndex();
}

QModelIndex TRouteManagerModel::parent(const QModelIndex& Child) const {
  if (!Child.isValid()) return {};
  const TNode* P = static_cast<TNode*>(Child.internalPointer())->Parent;
  // A parent index always points at column 0, since rowCount gives children only to column 0.
  return P ? createIndex(P->Row, 0, const_cast<TNode*>(P)) : QModelIndex();
}

int TRouteManagerModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return int(FRoots.size());
  // Cells other than column 0 have no children, so the view expands only from the first column.
  if (Parent.column() != 0) return 0;
  return int(static_cast<TNode*>(Parent.internalPointer())->Children.size());
}

int TRouteManagerModel::columnCount(const QModelIndex&) const { return ColCount; }

QVariant TRouteManagerModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const TNode& N = *static_cast<TNode*>(Index.internalPointer());
  const int Column = Index.column();
  // NavigatedRoute is called on every data request, so a change there shows at the next repaint
  // without any signal.
  const bool Navigated = N.Route && NavigatedRoute && NavigatedRoute() == N.Route;
  const bool Edited = N.Route && N.Route == EditedRoute;
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // A database row spans the row: its caption sits in the first cell.
      if (N.IsDatabase()) return Column == 0 ? DatabaseCaption(N.Database) : QString();
      if (N.IsPlaceholder()) return Column == ColName ? LangStr(TextNoRoutes) : QString();
      if (Column == ColName) return GetWaypointItemName(N.Route);
      if (Column == ColLength)
        return N.Route->GetPointCount() < 1 || !LengthText ? QString() : LengthText(N.Route->GetLength());
      if (Column == ColPoints) return QString::number(N.Route->GetPointCount());
      return {};
    case Qt::CheckStateRole:
      if (N.Route && Column == ColVisible) return N.Checked ? Qt::Checked : Qt::Unchecked;
      if (N.IsDatabase() && Column == ColVisible) return DatabaseCheckState(N);
      return {};
    case Qt::TextAlignmentRole:
      if (Column == ColLength || Column == ColPoints) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::FontRole:
      if (N.IsDatabase() || Navigated || Edited) {
        QFont Bold;
        Bold.setBold(true);
        return Bold;
      }
      return {};
    case Qt::ForegroundRole:
      // The placeholder colour wins, then the navigated colour, then the edited one; a route that
      // is both navigated and edited shows the navigated colour.
      if (N.IsPlaceholder()) return ShownColour(PlaceholderColour);
      if (Navigated) return ShownColour(NavigatedColour);
      if (Edited) return ShownColour(EditedColour);
      return {};
    case TGroupedTreeModel::GroupRowRole:
      return N.IsDatabase();
    case TGroupedTreeModel::StripeRole:
      // Stripes restart in each database, because Row counts within the parent.
      return !N.IsDatabase() && N.Row % 2 == 1;
    case TGroupedTreeModel::BottomLineRole:
      if (N.IsDatabase()) return false;
      // Every route row gets a line except the last child of a database that is not the last
      // database. For example, in the first of two databases with three routes, rows 0 and 1 get a
      // line and row 2 does not.
      return N.Row + 1 < int(N.Parent->Children.size()) || N.Parent->Row + 1 == int(FRoots.size());
    default:
      return {};
  }
}

bool TRouteManagerModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (IsDatabaseRow(Index) && Role == Qt::CheckStateRole && Index.column() == ColVisible)
    return SetDatabaseChecked(Index, Value.toInt() != Qt::Unchecked);
  IWaypointRoute* Route = RouteAt(Index);
  if (!Route) return false;
  TNode& N = *static_cast<TNode*>(Index.internalPointer());
  if (Role == Qt::CheckStateRole && Index.column() == ColVisible) {
    const bool Checked = Value.toInt() == Qt::Checked;
    // Setting the state a route already has succeeds without asking OnCheck.
    if (Checked == N.Checked) return true;
    // When OnCheck refuses, false is returned and the stored state is unchanged.
    if (OnCheck && !OnCheck(Route, Checked)) return false;
    N.Checked = Checked;
    emit dataChanged(Index, Index, {Qt::CheckStateRole});
    EmitDatabaseChanged(*N.Parent);
    return true;
  }
  if (Role == Qt::EditRole && Index.column() == ColName) {
    const QString Name = Value.toString();
    // An empty name is ignored, yet the call still succeeds and the whole row is refreshed. The
    // view then shows the name the route reports again.
    if (!Name.isEmpty() && OnRename) OnRename(Route, Name);
    emit dataChanged(index(Index.row(), 0, Index.parent()), index(Index.row(), ColCount - 1, Index.parent()));
    return true;
  }
  return false;
}

QVariant TRouteManagerModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal) return {};
  if (Role == Qt::TextAlignmentRole)
    return QVariant((Section == ColLength || Section == ColPoints ? Qt::AlignRight
                     : Section == ColVisible                       ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft) |
                    Qt::AlignVCenter);
  if (Role != Qt::DisplayRole) return {};
  // This table's order must match TColumn, because Section indexes it directly.
  const TLanguageStrings* Titles[ColCount] = {&TextVisible, &TextName, &TextLength, &TextPointCount};
  return Section >= 0 && Section < ColCount ? LangStr(*Titles[Section]) : QString();
}

Qt::ItemFlags TRouteManagerModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  const TNode& N = *static_cast<TNode*>(Index.internalPointer());
  // Database rows and placeholders are never selected or renamed; a database with routes has a
  // box for all of them.
  if (N.IsDatabase() && Index.column() == ColVisible && DatabaseCheckState(N).isValid())
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  // Placeholders, and database cells without a box, can be clicked but not selected, checked or
  // edited.
  if (!N.Route) return Qt::ItemIsEnabled;
  Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (Index.column() == ColVisible) Flags |= Qt::ItemIsUserCheckable;
  // Only the name cell of a route that is not read-only can be edited.
  if (Index.column() == ColName && !N.Route->IsReadOnly()) Flags |= Qt::ItemIsEditable;
  return Flags;
}
