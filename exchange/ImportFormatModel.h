#pragma once
// The text import format page's tree: the field-kind row and the value-type row of every column,
// then one row per loaded file with its lines as children, each line's cells as columns. Reads the
// page's preview and profile (borrowed); reset when the preview is rebuilt, every cell announced
// changed when the checks change. UI thread.

#include <QAbstractItemModel>

class ITxtFormatProfile;
class TImportTextPreview;

class TImportFormatModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum TRowKind { RowFieldKind = 0, RowValueType = 1, RowLine = 2, RowFile = 3 };
  enum { RowKindRole = Qt::UserRole, LineValidRole, CellValidRole };

  TImportFormatModel(const TImportTextPreview& Preview, QObject* Parent);
  void SetProfile(ITxtFormatProfile* Profile) { FProfile = Profile; }
  // After the preview was rebuilt (rows and columns may differ).
  void Reload();
  // After the checks changed: every cell's colours and texts.
  void ChecksChanged();
  // The kind key of a column ("" without a profile).
  QString KindKey(int Column) const;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  static constexpr quintptr TopLevel = 0;  // internal id of top rows; line rows carry file + 1
  TRowKind KindOf(const QModelIndex& Index) const;
  int ChoiceCount(int Row, int Column) const;

  const TImportTextPreview& FPreview;
  ITxtFormatProfile* FProfile = nullptr;
};
