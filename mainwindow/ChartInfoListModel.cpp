/*
 * Holds the chart information rows and turns each one into per-role cell data: texts, fonts,
 * colours and the custom roles that a painting delegate reads. Rows come either one at a time from
 * AddRow, which numbers them within their section, or as a whole list from SetRows. The hot row
 * and the link colour change only the look, and they report the affected cells through
 * dataChanged.
 */
#include "ChartInfoListModel.h"

#include <core/KvDrawing.h>
#include <core/KvNightColors.h>
#include <core/LanguageStrings.h>

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace {

constexpr TLanguageStrings TextClickToView = {"Click here to view", "Klik hier om te bekijken", "Hier klicken zum Anzeigen",
                                              "Cliquez ici pour afficher", "Haga clic aquí para ver", "Fare clic qui per visualizzare",
                                              "Klik her for at se",        "Klicka här för att visa"};

}  // namespace

TChartInfoListModel::TChartInfoListModel(int Columns, QObject* Parent) : QAbstractTableModel(Parent), FColumns(Columns) {}

void TChartInfoListModel::AddRow(bool Header, bool Link, const QString& Target, const QString& Value,
                                 const QString& Caption, bool Dim) {
  // For example, the rows header, value, value, header, value get Index 0, 0, 1, 0, 0. The header
  // keeps 0 because the number is only advanced after value rows.
  if (Header) FIndex = 0;
  const int Row = int(FRows.size());
  beginInsertRows({}, Row, Row);
  FRows.push_back({Header, FIndex, Caption, Value, Target, Link, Dim});
  endInsertRows();
  if (!Header) ++FIndex;
}

void TChartInfoListModel::Clear() { SetRows({}); }

void TChartInfoListModel::SetRows(std::vector<TChartInfoRow> Rows) {
  beginResetModel();
  FRows = std::move(Rows);
  FHotRow = -1;
  // A new list restarts numbering, so value rows added afterwards count from 0 again whatever
  // Index values the given rows hold.
  FIndex = 0;
  endResetModel();
}

void TChartInfoListModel::SetHotRow(int Row) {
  if (Row == FHotRow) return;
  const int Old = FHotRow;
  FHotRow = Row;
  // Both the row that loses the hot state and the row that gains it are repainted. A value of -1
  // or a row out of range is skipped, so passing -1 clears the hot row.
  for (int R : {Old, Row})
    if (R >= 0 && R < rowCount()) emit dataChanged(index(R, 0), index(R, FColumns - 1));
}

void TChartInfoListModel::SetLinkColor(const QColor& Color) {
  FLinkColor = Color;
  // Every cell may show the link colour, so the whole table is repainted. An empty list needs no
  // repaint.
  if (!FRows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, FColumns - 1));
}

bool TChartInfoListModel::IsLinkCell(const QModelIndex& Index) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return false;
  const TChartInfoRow& R = FRows[size_t(Index.row())];
  return R.Link && Index.column() == FColumns - 1;
}

int TChartInfoListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : int(FRows.size()); }

int TChartInfoListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FColumns; }

QVariant TChartInfoListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TChartInfoRow& R = FRows[size_t(Index.row())];
  // The value cell is the last column. In two-column mode a header has no value cell, because its
  // caption sits in column 0.
  const bool ValueCell = Index.column() == FColumns - 1 && !(FColumns == 2 && R.Header);
  // A list of exactly one row (for example a single "none" message) is drawn dimmed and gets no
  // header background, group row or bottom line.
  const bool Single = FRows.size() == 1;
  switch (Role) {
    case Qt::DisplayRole:
      if (FColumns == 2 && Index.column() == 0) return R.Caption;
      if (R.Header) return FColumns == 2 ? QString() : R.Caption;
      if (R.Link && FColumns == 2) return LangStr(TextClickToView);
      // An empty value row shows two spaces rather than an empty text.
      return R.Value.isEmpty() && !R.Header ? QStringLiteral("  ") : R.Value;
    case Qt::ToolTipRole:
      return ValueCell && !R.Link ? R.Value : QVariant();
    case Qt::FontRole: {
      QFont F = QApplication::font();
      if (R.Header && Index.column() == 0) F.setBold(true);
      if (R.Link && ValueCell && Index.row() == FHotRow) F.setUnderline(true);
      return F;
    }
    case Qt::ForegroundRole:
      if (Single || R.Dim) return QApplication::palette().color(QPalette::Dark);
      if (R.Link && ValueCell) return FLinkColor;
      return {};
    case Qt::BackgroundRole:
      if (R.Header && !Single) return QApplication::palette().color(QPalette::Button);
      // Value rows with an odd running number, i.e. the second, fourth and so on of each section,
      // get the alternate background.
      if (R.Index % 2 == 1) return TColorToQColor(AlternateRowColor());
      return {};
    case LinkRole:
      return R.Link;
    case HeaderRole:
      return R.Header;
    case GroupRowRole:
      return R.Header && !Single;
    case BottomLineRole:
      // A value row gets a line below it when it is the last row of the list or the next row
      // starts a new section.
      return !Single && !R.Header && (size_t(Index.row()) + 1 == FRows.size() || FRows[size_t(Index.row()) + 1].Header);
    default:
      return {};
  }
}
