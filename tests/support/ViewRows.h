#pragma once
// Rows of a two-level list view (headings with their items) as the tests pick them.

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTreeView>

// Highlights the rows of View (headings and items) whose text is one of Names.
inline void HighlightRows(QTreeView& View, const QStringList& Names) {
  QAbstractItemModel& M = *View.model();
  View.selectionModel()->clearSelection();
  const auto Pick = [&](const QModelIndex& I) {
    if (Names.contains(M.data(I).toString()))
      View.selectionModel()->select(I, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex Top = M.index(R, 0);
    Pick(Top);
    for (int C = 0; C < M.rowCount(Top); ++C) Pick(M.index(C, 0, Top));
  }
}
