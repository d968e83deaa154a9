/*
 * Presents the existing items of a duplicate question to a list view, one row per item, through
 * the display, tooltip and two custom roles.
 */
#include "DuplicateListModel.h"

#include "ImportCommit.h"

TDuplicateListModel::TDuplicateListModel(const std::vector<TDuplicateItem>& Items, QObject* Parent)
    : QAbstractListModel(Parent), FItems(Items) {}

int TDuplicateListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FItems.size());
}

QVariant TDuplicateListModel::data(const QModelIndex& Index, int Role) const {
  // A row outside the list yields an empty value rather than reading past the vector.
  if (!Index.isValid() || Index.row() < 0 || Index.row() >= rowCount()) return {};
  const TDuplicateItem& Item = FItems[static_cast<size_t>(Index.row())];
  switch (Role) {
    case Qt::DisplayRole:
      // For example, name A with lines x and y shows as "A (x; y)"; the tooltip instead puts the
      // name and each line on a line of its own.
      return Item.Lines.isEmpty() ? Item.Name : Item.Name + QStringLiteral(" (") + Item.Lines.join(QStringLiteral("; ")) + ')';
    case Qt::ToolTipRole:
      return (QStringList{Item.Name} + Item.Lines).join('\n');
    case NameRole:
      return Item.Name;
    case LinesRole:
      return Item.Lines;
    default:
      return {};
  }
}
