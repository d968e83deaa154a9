/*
 * Presents the borrowed point records as a two-level tree. SetRecords groups record indices by
 * file name, or for routes by route name plus file name, and sorts them, so each top-level row is
 * a group and its children are its records. The internal id encodes the level: 0 for a group row,
 * and group number plus one for a child; index, parent and Record decode it. Only column 0 takes
 * changes, as a check box writing the records' Selected flags. sort and HeaderClick reorder groups
 * by key and records by a column, while persistent indexes stay on the same group or record.
 */
#include "ImportSelectModel.h"

#include <core/GroupedTreeModel.h>
#include <core/HemisphereLetters.h>
#include <core/KvLibNavigation.h>
#include <core/LanguageStrings.h>
#include <kvlib/geo/KvAngleText.h>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextColumns[TImportSelectModel::ColumnCount] = {
    {"Import", "Importeren", "Importieren", "Importer", "Importar", "Importa", "Importér", "Importera"},
    {"Nr.", "Nr.", "Nr.", "N°", "N.º", "N.", "Nr.", "Nr."},
    {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"},
    {"Latitude", "Breedte", "Breite", "Latitude", "Latitud", "Latitudine", "Bredde", "Latitud"},
    {"Longitude", "Lengte", "Länge", "Longitude", "Longitud", "Longitudine", "Længde", "Longitud"},
    {"Sub name", "Subnaam", "Untername", "Sous-nom", "Subnombre", "Sottonome", "Undernavn", "Undernamn"},
    {"Proximity", "Nabijheid", "Annäherung", "Proximité", "Proximidad", "Prossimità", "Nærhed", "Närhet"},
    {"Waypoint group", "Waypointgroep", "Wegpunktgruppe", "Groupe de waypoints", "Grupo de waypoints",
     "Gruppo di waypoint", "Waypointgruppe", "Waypointgrupp"},
    {"Waypoint type", "Waypointtype", "Wegpunkttyp", "Type de waypoint", "Tipo de waypoint", "Tipo di waypoint",
     "Waypointtype", "Waypointtyp"},
    {"Radius", "Straal", "Radius", "Rayon", "Radio", "Raggio", "Radius", "Radie"}};
constexpr TLanguageStrings TextNone = {"<none>",    "<geen>",    "<keine>", "<aucun>",
                                       "<ninguno>", "<nessuno>", "<ingen>", "<ingen>"};

// Group rows have internal id 0; a child row the number of its group plus one.
constexpr quintptr GroupId = 0;

int CompareNumbers(double A, double B) { return A < B ? -1 : A > B ? 1 : 0; }

// The result is folded to -1, 0 or 1 because SortRows multiplies it by a sign, which only works on
// a plain three-way result.
int CompareTexts(const QString& A, const QString& B) {
  const int C = QString::compare(A, B, Qt::CaseInsensitive);
  return C < 0 ? -1 : C > 0 ? 1 : 0;
}

// Cells and their headers alike: the check box centred, numbers and positions right, texts left.
QVariant Alignment(int Column) {
  switch (Column) {
    case TImportSelectModel::ColumnImport: return QVariant(Qt::AlignCenter);
    case TImportSelectModel::ColumnNr:
    case TImportSelectModel::ColumnLatitude:
    case TImportSelectModel::ColumnLongitude:
    case TImportSelectModel::ColumnProximity: return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// Fixed point with 2 decimals and "m", as 12.50m; "" for a value the file did not have.
QString MetresText(double Value) { return Value < 0 ? QString() : QString::number(Value, 'f', 2) + u'm'; }

}  // namespace

TImportSelectModel::TImportSelectModel(QObject* Parent) : QAbstractItemModel(Parent) {}

// Emits headerDataChanged for every column so a view rereads its headers after the kind changes;
// the view learns which columns apply through IsColumnShown.
void TImportSelectModel::SetKind(int Kind) {
  FKind = Kind;
  emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

bool TImportSelectModel::IsColumnShown(int Column) const {
  switch (Column) {
    case ColumnNr:
    // Number and radius belong to routes (kind 5). Sub name, proximity, group and type belong to
    // any other kind.
    case ColumnRadius: return FKind == 5;
    case ColumnSubName:
    case ColumnProximity:
    case ColumnGroup:
    case ColumnType: return FKind != 5;
    default: return true;
  }
}

void TImportSelectModel::SetRecords(std::vector<TPointData>* Records) {
  beginResetModel();
  FRecords = Records;
  FGroups.clear();
  // Each rebuild starts from the default sort, by number for routes and by name otherwise,
  // ascending.
  FSortColumn = FKind == 5 ? ColumnNr : ColumnName;
  FSortOrder = Qt::AscendingOrder;
  if (Records)
    for (size_t I = 0; I < Records->size(); ++I) {
      const TPointData& R = (*Records)[I];
      // For a route named Coast from a.txt the key is "Coast (a.txt)". Keys are matched without
      // regard to case, and a group keeps the spelling of its first record.
      const QString Key = FKind == 5 ? R.RouteName + QStringLiteral(" (") + R.FileName + u')' : R.FileName;
      auto G = std::find_if(FGroups.begin(), FGroups.end(),
                            [&Key](const TGroup& X) { return X.Key.compare(Key, Qt::CaseInsensitive) == 0; });
      // New groups go to the end, so before SortRows runs the groups follow the order of the
      // records.
      if (G == FGroups.end()) G = FGroups.insert(FGroups.end(), TGroup{Key, {}});
      G->Records.push_back(static_cast<int>(I));
    }
  SortRows();
  endResetModel();
}

int TImportSelectModel::CheckedCount(int Group) const {
  const TGroup& G = FGroups[static_cast<size_t>(Group)];
  return static_cast<int>(
      std::count_if(G.Records.begin(), G.Records.end(), [this](int R) { return (*FRecords)[static_cast<size_t>(R)].Selected; }));
}

int TImportSelectModel::CheckedCount() const {
  int N = 0;
  for (int G = 0; G < GroupCount(); ++G) N += CheckedCount(G);
  return N;
}

void TImportSelectModel::HeaderClick(int Column) {
  if (Column <= ColumnImport || Column >= ColumnCount) return;
  // Clicking the current sort column while ascending switches it to descending. Clicking any other
  // column, or the current one while descending, sorts ascending. Column 0 and out-of-range
  // columns do nothing.
  sort(Column, Column == FSortColumn && FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int TImportSelectModel::Compare(const TPointData& A, const TPointData& B, int Column) const {
  switch (Column) {
    case ColumnNr: return CompareNumbers(A.Index, B.Index);
    case ColumnLatitude: return CompareNumbers(A.Latitude, B.Latitude);
    case ColumnLongitude: return CompareNumbers(A.Longitude, B.Longitude);
    case ColumnProximity: return CompareNumbers(A.Proximity, B.Proximity);
    case ColumnRadius: return CompareNumbers(A.Radius, B.Radius);
    case ColumnName: return CompareTexts(A.Name, B.Name);
    case ColumnSubName: return CompareTexts(A.SubName, B.SubName);
    case ColumnGroup: return CompareTexts(A.GroupName, B.GroupName);
    case ColumnType: return CompareTexts(A.TypeName, B.TypeName);
    default: return 0;
  }
}

void TImportSelectModel::SortRows() {
  // A descending order negates each comparison. Groups are always ordered by their key, whatever
  // the sort column, and the records inside each group are ordered by FSortColumn. Stable sorting
  // keeps ties in their previous order.
  const int Sign = FSortOrder == Qt::AscendingOrder ? 1 : -1;
  std::stable_sort(FGroups.begin(), FGroups.end(),
                   [Sign](const TGroup& A, const TGroup& B) { return Sign * CompareTexts(A.Key, B.Key) < 0; });
  if (!FRecords) return;
  for (TGroup& G : FGroups)
    std::stable_sort(G.Records.begin(), G.Records.end(), [this, Sign](int A, int B) {
      return Sign * Compare((*FRecords)[static_cast<size_t>(A)], (*FRecords)[static_cast<size_t>(B)], FSortColumn) < 0;
    });
}

void TImportSelectModel::sort(int Column, Qt::SortOrder Order) {
  if (Column <= ColumnImport || Column >= ColumnCount) return;
  emit layoutAboutToBeChanged();
  const QModelIndexList Before = persistentIndexList();
  // Where each persistent row was: its group's key and record (groups and records are moved, not changed).
  std::vector<std::pair<QString, int>> Was;
  Was.reserve(static_cast<size_t>(Before.size()));
  for (const QModelIndex& I : Before) {
    const quintptr Id = I.internalId();
    // For a group row the row number is the group's position. For a child row the id minus one is
    // the group's position and the row number indexes that group's Records. A group row is stored
    // with record -1.
    const TGroup& G = FGroups[static_cast<size_t>(Id == GroupId ? I.row() : Id - 1)];
    Was.emplace_back(G.Key, Id == GroupId ? -1 : G.Records[static_cast<size_t>(I.row())]);
  }
  FSortColumn = Column;
  FSortOrder = Order;
  SortRows();
  QModelIndexList After;
  After.reserve(Before.size());
  for (size_t K = 0; K < Was.size(); ++K) {
    // Keys are copied unchanged, so an exact match finds the group again after it has moved.
    const auto G = std::find_if(FGroups.begin(), FGroups.end(), [&](const TGroup& X) { return X.Key == Was[K].first; });
    const int GroupRow = static_cast<int>(G - FGroups.begin());
    const int Col = Before[static_cast<qsizetype>(K)].column();
    if (Was[K].second < 0) {
      After << createIndex(GroupRow, Col, GroupId);
    } else {
      const int Row = static_cast<int>(std::find(G->Records.begin(), G->Records.end(), Was[K].second) - G->Records.begin());
      After << createIndex(Row, Col, static_cast<quintptr>(GroupRow) + 1);
    }
  }
  changePersistentIndexList(Before, After);
  emit layoutChanged();
}

QModelIndex TImportSelectModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column < 0 || Column >= ColumnCount) return {};
  if (!Parent.isValid()) return Row < GroupCount() ? createIndex(Row, Column, GroupId) : QModelIndex();
  // Only column 0 of a group row has children, and a record row has none.
  if (Parent.internalId() != GroupId || Parent.column() != 0) return {};
  const TGroup& G = FGroups[static_cast<size_t>(Parent.row())];
  if (Row >= static_cast<int>(G.Records.size())) return {};
  // A child of group 2 gets id 3, and parent subtracts the 1 to find the group row again.
  return createIndex(Row, Column, static_cast<quintptr>(Parent.row()) + 1);
}

QModelIndex TImportSelectModel::parent(const QModelIndex& Child) const {
  if (!Child.isValid() || Child.internalId() == GroupId) return {};
  return createIndex(static_cast<int>(Child.internalId() - 1), 0, GroupId);
}

int TImportSelectModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return GroupCount();
  if (Parent.internalId() != GroupId || Parent.column() != 0) return 0;
  return static_cast<int>(FGroups[static_cast<size_t>(Parent.row())].Records.size());
}

int TImportSelectModel::columnCount(const QModelIndex&) const { return ColumnCount; }

const TPointData& TImportSelectModel::Record(const QModelIndex& Index) const {
  const TGroup& G = FGroups[static_cast<size_t>(Index.internalId() - 1)];
  return (*FRecords)[static_cast<size_t>(G.Records[static_cast<size_t>(Index.row())])];
}

QString TImportSelectModel::CellText(const TPointData& R, int Column) const {
  switch (Column) {
    // Index counts from 0, so the first valid row of a file shows as 1.
    case ColumnNr: return QString::number(R.Index + 1);
    case ColumnName: return R.Name;
    case ColumnLatitude:
    case ColumnLongitude: {
      const bool Lat = Column == ColumnLatitude;
      // The stored format is clamped to 0..2 before it picks an entry from the default decimals
      // table and is passed to the angle text.
      const int32_t Format = std::clamp(FPositionFormat, 0, 2);
      QString Text;
      // The first character of the translated hemisphere letters is used for the positive and the
      // negative side.
      AngleToHemisphereText(GetDefAngleDecimals()[static_cast<size_t>(Format)],
                            LangStr(Lat ? LetterNorth : LetterEast).front(),
                            LangStr(Lat ? LetterSouth : LetterWest).front(), Lat ? R.Latitude : R.Longitude, Format,
                            Lat ? AngleKindLatitude : AngleKindLongitude, AngleFlagHemisphere, Text);
      return Text;
    }
    case ColumnSubName: return R.SubName;
    case ColumnProximity: return MetresText(R.Proximity);
    case ColumnGroup: return R.GroupName;
    case ColumnType: return R.TypeName;
    case ColumnRadius: return MetresText(R.Radius);
    default: return {};
  }
}

QVariant TImportSelectModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  if (Index.internalId() == GroupId) {
    if (Index.row() >= GroupCount()) return {};
    switch (Role) {
      case ImportGroupRole: return true;
      // The group caption appears only in column 0, so it can span the row in a view.
      case Qt::DisplayRole: return Index.column() == 0 ? GroupKey(Index.row()) : QVariant();
      case Qt::CheckStateRole: {
        if (Index.column() != ColumnImport) return {};
        const int Checked = CheckedCount(Index.row());
        // With 2 of 5 records checked the group is PartiallyChecked; with 0 it is Unchecked, and
        // with all 5 it is Checked.
        return Checked == 0 ? Qt::Unchecked
               : Checked == static_cast<int>(FGroups[static_cast<size_t>(Index.row())].Records.size())
                   ? Qt::Checked
                   : Qt::PartiallyChecked;
      }
      default: return {};
    }
  }
  const TPointData& R = Record(Index);
  const int Column = Index.column();
  switch (Role) {
    case ImportGroupRole: return false;
    case Qt::CheckStateRole:
      return Column == ColumnImport ? QVariant(R.Selected ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::DisplayRole: {
      if (Column == ColumnImport) return {};
      const QString Text = CellText(R, Column);
      // An empty cell, such as a proximity below 0 that MetresText leaves empty, shows the
      // translated none text instead.
      return Text.isEmpty() ? LangStr(TextNone) : Text;
    }
    case Qt::TextAlignmentRole: return Alignment(Column);
    // Stripes count within each group, so every group's first record row is unstriped.
    case TGroupedTreeModel::StripeRole: return Index.row() % 2 == 1;
    case TGroupedTreeModel::DimTextRole:
      switch (Column) {
        case ColumnName: return R.Name.isEmpty();
        case ColumnSubName: return R.SubName.isEmpty();
        case ColumnGroup: return R.GroupName.isEmpty();
        case ColumnType: return R.TypeName.isEmpty();
        case ColumnProximity: return R.Proximity < 0;
        default: return false;
      }
    default: return {};
  }
}

bool TImportSelectModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Role != Qt::CheckStateRole || Index.column() != ColumnImport) return false;
  // Any value other than Checked, PartiallyChecked included, clears the flag.
  const bool Checked = Value.toInt() == Qt::Checked;
  if (Index.internalId() == GroupId) {
    const TGroup& G = FGroups[static_cast<size_t>(Index.row())];
    for (int R : G.Records) (*FRecords)[static_cast<size_t>(R)].Selected = Checked;
    // A group check writes every child's flag, then signals all the child check cells and the
    // group's own cell.
    if (!G.Records.empty())
      emit dataChanged(index(0, ColumnImport, Index), index(static_cast<int>(G.Records.size()) - 1, ColumnImport, Index),
                       {Qt::CheckStateRole});
    emit dataChanged(Index, Index, {Qt::CheckStateRole});
    return true;
  }
  const TGroup& G = FGroups[static_cast<size_t>(Index.internalId() - 1)];
  (*FRecords)[static_cast<size_t>(G.Records[static_cast<size_t>(Index.row())])].Selected = Checked;
  emit dataChanged(Index, Index, {Qt::CheckStateRole});
  // Changing one record changes its group's tri-state as well, so the group cell is signalled too.
  const QModelIndex Group = parent(Index);
  emit dataChanged(Group, Group, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags TImportSelectModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags F = Qt::ItemIsEnabled;
  if (Index.column() == ColumnImport) F |= Qt::ItemIsUserCheckable;
  if (Index.internalId() != GroupId) F |= Qt::ItemNeverHasChildren;
  return F;
}

QVariant TImportSelectModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount) return {};
  if (Role == Qt::DisplayRole) return LangStr(TextColumns[Section]);
  // Headers are aligned the same way as their column's cells.
  if (Role == Qt::TextAlignmentRole) return Alignment(Section);
  return {};
}
