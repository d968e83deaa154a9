#pragma once
// The rows of the track replay panel: one per shown track that has points (borrowed from the
// shown-track list, which the panel is given again whenever it changes), with the speed and course
// over ground at the replay time as texts. Column 1 is drawn by the panel (the time bar).

#include <QAbstractTableModel>
#include <QString>

#include <vector>

class INavTrack;

class TTrackInfoModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn { ColumnName, ColumnTime, ColumnSOG, ColumnCOG, ColumnCount };
  static constexpr int TrackRole = Qt::UserRole;

  explicit TTrackInfoModel(QObject* Parent);

  void Reset(const std::vector<INavTrack*>& Tracks);
  INavTrack* Track(int Row) const;
  int Find(const INavTrack* Track) const;
  void SetValues(int Row, const QString& SOG, const QString& COG);
  void SetLanguageTexts();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  struct TRow {
    INavTrack* Track = nullptr;
    QString SOG, COG;
  };
  std::vector<TRow> FRows;
};
