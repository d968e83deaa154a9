/*
 * Presents the preview of a text import as a two-level tree for the format page. The top level
 * holds the field-kind row, the value-type row and one row per file; a file row's children are its
 * parsed lines. Lines are told apart from top rows by their internal id, which is the file's index
 * plus one. Data is read from the preview and the profile at each call, so Reload and
 * ChecksChanged only signal. Without a profile the model is empty.
 */
#include "ImportFormatModel.h"

#include "ImportTextPreview.h"

#include <core/Harvex4FormatTypes.h>
#include <core/KvDrawing.h>
#include <core/KvNightColors.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <QApplication>
#include <QFont>
#include <QPalette>

TImportFormatModel::TImportFormatModel(const TImportTextPreview& Preview, QObject* Parent)
    : QAbstractItemModel(Parent), FPreview(Preview) {}

void TImportFormatModel::Reload() {
  beginResetModel();
  endResetModel();
}

// Announces the top rows and then each file's lines. When there are columns, a profile is set, so
// at least the two choice rows exist and the first range is never empty.
void TImportFormatModel::ChecksChanged() {
  const int Columns = columnCount();
  if (Columns == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1));
  for (int F = 0; F < static_cast<int>(FPreview.Files().size()); ++F) {
    const QModelIndex File = index(2 + F, 0);
    const int Lines = rowCount(File);
    if (Lines > 0) emit dataChanged(index(0, 0, File), index(Lines - 1, Columns - 1, File));
  }
}

QString TImportFormatModel::KindKey(int Column) const {
  // The preview may have more columns than the profile; those columns have no kind.
  if (!FProfile || Column >= FProfile->GetColumnCount()) return {};
  ITxtFormatColumn* C = FProfile->GetColumn(Column);
  return C ? TxtFormatColumnKindKey(C, C->GetKindIndex()) : QString();
}

QModelIndex TImportFormatModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (!hasIndex(Row, Column, Parent)) return {};
  if (!Parent.isValid()) return createIndex(Row, Column, TopLevel);
  // A line's internal id is its file's index plus one, keeping 0 for top rows: the lines of the
  // file at top row 3 (file 1) carry 2, and parent() turns 2 back into row 3.
  return createIndex(Row, Column, quintptr(Parent.row() - 2 + 1));
}

QModelIndex TImportFormatModel::parent(const QModelIndex& Child) const {
  if (!Child.isValid() || Child.internalId() == TopLevel) return {};
  return createIndex(static_cast<int>(Child.internalId() - 1) + 2, 0, TopLevel);
}

int TImportFormatModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return FProfile ? 2 + static_cast<int>(FPreview.Files().size()) : 0;
  // Only column 0 of a file row has children; the two choice rows have none.
  if (Parent.internalId() != TopLevel || Parent.column() != 0 || Parent.row() < 2) return 0;
  return static_cast<int>(FPreview.Files()[static_cast<size_t>(Parent.row() - 2)].Rows.size());
}

int TImportFormatModel::columnCount(const QModelIndex&) const { return FProfile ? FPreview.ColumnCount() : 0; }

TImportFormatModel::TRowKind TImportFormatModel::KindOf(const QModelIndex& Index) const {
  if (Index.internalId() != TopLevel) return RowLine;
  if (Index.row() == 0) return RowFieldKind;
  if (Index.row() == 1) return RowValueType;
  return RowFile;
}

// Row is a TRowKind, either RowFieldKind or RowValueType; columns past the profile offer no
// choice.
int TImportFormatModel::ChoiceCount(int Row, int Column) const {
  if (!FProfile || Column >= FProfile->GetColumnCount()) return 0;
  ITxtFormatColumn* C = FProfile->GetColumn(Column);
  return Row == RowFieldKind ? C->GetKindCount() : C->GetTypeCount();
}

QVariant TImportFormatModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || !FProfile) return {};
  const TRowKind Kind = KindOf(Index);
  const int Column = Index.column();
  if (Role == RowKindRole) return Kind;
  if (Kind == RowFile) {
    const auto& File = FPreview.Files()[static_cast<size_t>(Index.row() - 2)];
    // A file row shows its name only in its first column.
    if (Role == Qt::DisplayRole || Role == Qt::ToolTipRole) return Column == 0 ? File.FileName : QString();
    if (Role == Qt::FontRole) {
      QFont F = QApplication::font();
      F.setBold(true);
      F.setPointSize(7);
      return F;
    }
    if (Role == Qt::BackgroundRole) return QApplication::palette().color(QPalette::Button);
    return {};
  }
  if (Kind == RowFieldKind || Kind == RowValueType) {
    // Drawn as the buttons of drop-down lists where there is a choice.
    if (Role == Qt::BackgroundRole && ChoiceCount(Kind, Column) > 1) return QApplication::palette().color(QPalette::Button);
    // The tooltip repeats the caption, and only where there is more than one choice.
    if (Role == Qt::ToolTipRole && ChoiceCount(Kind, Column) > 1) return data(Index, Qt::DisplayRole);
    if (Role != Qt::DisplayRole || Column >= FProfile->GetColumnCount()) return {};
    ITxtFormatColumn* C = FProfile->GetColumn(Column);
    return Kind == RowFieldKind ? FormatKindCaption(TxtFormatColumnKindKey(C, C->GetKindIndex()))
                                : FormatTypeCaption(TxtFormatColumnTypeKey(C, C->GetTypeIndex()));
  }
  // A line row: its internal id minus one is the file's index in the preview.
  const auto& Row = FPreview.Files()[Index.internalId() - 1].Rows[static_cast<size_t>(Index.row())];
  // Columns past the row's checks count as invalid.
  const bool CellValid = Column < static_cast<int>(Row.CellValid.size()) && Row.CellValid[static_cast<size_t>(Column)];
  switch (Role) {
    case Qt::DisplayRole:
      return Row.Cells.value(Column);
    case LineValidRole:
      return Row.Valid;
    case CellValidRole:
      return CellValid;
    // A valid line takes the valid colour in all its cells; only an invalid line is coloured cell
    // by cell.
    case Qt::BackgroundRole:
      // Read at every paint: the night screen rewrites these colours in place.
      return TColorToQColor(Row.Valid ? ImportLineValid() : CellValid ? ImportCellValid() : ImportCellInvalid());
    case Qt::ForegroundRole:
      // Cells in a column whose kind is the undefined one are drawn dimmed.
      if (KindKey(Column) == QLatin1String(KIND_UNDEFINED)) return QApplication::palette().color(QPalette::Dark);
      return QColor(Qt::black);
    default:
      return {};
  }
}

Qt::ItemFlags TImportFormatModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const TRowKind Kind = KindOf(Index);
  // Only choice rows with more than one choice can be edited.
  if ((Kind == RowFieldKind || Kind == RowValueType) && ChoiceCount(Kind, Index.column()) > 1) F |= Qt::ItemIsEditable;
  return F;
}
