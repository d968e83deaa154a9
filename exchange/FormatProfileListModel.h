#pragma once
// The profiles of a text format profile manager by name, the built-in default profile left out,
// sorted without regard to letter case in either direction; a name typed into a row goes to
// OnRename. The manager is borrowed; Reload reads it again after profiles were added or deleted.
// UI thread.

#include <QAbstractListModel>

#include <functional>
#include <vector>

class ITxtFormatProfile;
class ITxtFormatProfileManager;

class TFormatProfileListModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  TFormatProfileListModel(ITxtFormatProfileManager* Manager, const QString& Title, QObject* Parent);

  void Reload();
  // Sorts again by name (after a rename).
  void Resort();
  void SetSortOrder(Qt::SortOrder Order);
  Qt::SortOrder SortOrder() const { return FOrder; }
  ITxtFormatProfile* Profile(int Row) const;
  int RowOf(const ITxtFormatProfile* Profile) const;

  // A non-empty new name typed for the row's profile; the model changes nothing itself.
  std::function<void(ITxtFormatProfile* Profile, const QString& Name)> OnRename;

  int rowCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

 private:
  void Sort();

  ITxtFormatProfileManager* FManager;
  QString FTitle;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
  std::vector<ITxtFormatProfile*> FProfiles;  // borrowed from the manager
};
