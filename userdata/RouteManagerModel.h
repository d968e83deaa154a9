#pragma once
// The tree of the route manager: one row per waypoint database (the user database first in both
// directions) with a tri-state box for all its routes, its stored routes below it with a visibility
// check box, or a red placeholder when it has none. Columns: visible, name (editable), length, point count. The model reads the routes
// from the engine; the dialog answers its questions (may a route be hidden, rename it). UI thread.

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

class IWaypointDatabase;
class IWaypointManager;
class IWaypointRoute;

class TRouteManagerModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum TColumn { ColVisible = 0, ColName, ColLength, ColPoints, ColCount };

  TRouteManagerModel(IWaypointDatabase* UserDatabase, QObject* Parent);
  ~TRouteManagerModel() override;

  // Asked before a route row's check box changes; false refuses the change.
  std::function<bool(IWaypointRoute* Route, bool Checked)> OnCheck;
  // A new name typed into a route's name cell (never empty).
  std::function<void(IWaypointRoute* Route, const QString& Name)> OnRename;
  // Length unit (a KvLib unit) and its symbol for the length column.
  std::function<QString(double Metres)> LengthText;
  // Which routes are drawn bold and coloured: the navigated (green) and the edited one (red).
  std::function<const IWaypointRoute*()> NavigatedRoute;
  const IWaypointRoute* EditedRoute = nullptr;

  // The manager's databases and routes (last to first, sorted afterwards); Visible says which are checked.
  void Fill(const IWaypointManager* Manager, const std::function<bool(const IWaypointRoute*)>& Visible);
  IWaypointRoute* RouteAt(const QModelIndex& Index) const;
  bool IsRouteRow(const QModelIndex& Index) const;
  bool IsDatabaseRow(const QModelIndex& Index) const;
  bool IsPlaceholderRow(const QModelIndex& Index) const;
  IWaypointDatabase* DatabaseAt(const QModelIndex& Index) const;
  QModelIndex IndexOf(const IWaypointRoute* Route, int Column = 0) const;
  QString DatabaseCaption(const IWaypointDatabase* Database) const;
  // Every checked route, in tree order.
  std::vector<IWaypointRoute*> CheckedRoutes() const;
  // Sets the check box without asking (the dialog's own actions).
  void SetChecked(const IWaypointRoute* Route, bool Checked);
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FOrder; }

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

 private:
  struct TNode;
  void SortNodes();
  // Checked, unchecked or partly checked by its routes; none for a database without routes.
  static QVariant DatabaseCheckState(const TNode& Database);
  // Every route of the database as far as OnCheck allows; whether any changed.
  bool SetDatabaseChecked(const QModelIndex& Index, bool Checked);
  void EmitDatabaseChanged(const TNode& Database);

  IWaypointDatabase* FUserDatabase;
  int FSortColumn = ColName;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
  std::vector<std::unique_ptr<TNode>> FRoots;
};
