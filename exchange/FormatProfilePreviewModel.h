#pragma once
// The preview of a text format profile in its editor: one column per column of the profile, a row
// of field kinds, a row of value types and ten rows of sample values as the profile would write
// them. The profile is borrowed (the editor's copy); the model reads it at every call. UI thread.

#include <QAbstractTableModel>
#include <QChar>

class ITxtFormatColumn;
class ITxtFormatProfile;

// The sample of a field kind in sample row Row (1..10): texts with the row as two digits ("Name
// 01"), fixed numbers with 4 decimals and Decimal as their separator, whole degrees and minutes as
// they are, a position text for angle code 7; "" for KIND_UNDEFINED and unknown kinds or codes.
QString FormatProfileSample(const QString& KindKey, int AngleType, int Row, QChar Decimal);

class TFormatProfilePreviewModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TRow { KindRow = 0, TypeRow = 1, FirstSampleRow = 2, SampleRows = 10 };
  enum TRole { ComboCellRole = Qt::UserRole + 1, ChoicesRole };  // bool: drawn as a combo box; int: choices

  TFormatProfilePreviewModel(ITxtFormatProfile* Profile, QObject* Parent);

  ITxtFormatColumn* Column(int Index) const;
  // After the profile's columns or separators changed.
  void ColumnChanged(int Index);
  void Reload();

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  int Choices(const QModelIndex& Index) const;

  ITxtFormatProfile* FProfile;
  int FColumns = 0;
};
