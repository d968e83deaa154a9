#pragma once
// The column list of the route export and print dialogs: one row per column the route's data
// sources leave, in the grid's display order, with a check box whose state is one Boolean of the
// column's record ("Export" or "Print"). TFormRouteColumns is the dialog both build on: "General"
// above (the subclass fills it), "Columns" below, Help / OK / Cancel. UI thread.

#include <core/KvForms.h>

#include <QAbstractListModel>

#include <functional>
#include <vector>

class QFormLayout;
class QPushButton;
class TFrameRoutes;
class TGroupedTreeView;

class TRouteColumnListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // Flag: the record's value name; Default: its value when the record has none.
  TRouteColumnListModel(const TFrameRoutes& Frame, const QString& Flag, const std::function<bool(int)>& Default,
                        QObject* Parent);

  int rowCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  int ColumnAt(int Row) const { return FRows[size_t(Row)].Column; }
  bool IsChecked(int Row) const { return FRows[size_t(Row)].Checked; }
  // The checked columns in list order, and every listed column's flag written.
  std::vector<int> Apply() const;
  // The row's text: the column's caption, with its unit where the caption alone is ambiguous.
  static QString ColumnText(const TFrameRoutes& Frame, int Column);

 private:
  struct TRow {
    int Column;
    bool Checked;
    QString Text;
  };
  QString FKey;
  QString FFlag;
  std::vector<TRow> FRows;
};

class TFormRouteColumns : public TFormScaled {
  Q_OBJECT
 public:
  TGroupedTreeView* ListView() const { return FListView; }
  TRouteColumnListModel* Columns() const { return FModel; }
  QPushButton* ButtonOk() const { return FButtonOk; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

 protected:
  TFormRouteColumns(const TFrameRoutes& Frame, const QString& Flag, const std::function<bool(int)>& Default);
  // The rows of "General".
  QFormLayout* General() const { return FGeneral; }

 private:
  TRouteColumnListModel* FModel = nullptr;
  TGroupedTreeView* FListView = nullptr;
  QFormLayout* FGeneral = nullptr;
  QPushButton* FButtonOk = nullptr;
  QPushButton* FButtonCancel = nullptr;
};
