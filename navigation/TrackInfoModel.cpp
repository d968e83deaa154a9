/*
 * Keeps one row per track given to Reset, with speed and course texts that start as "---" and are
 * replaced by SetValues. Views read each cell through data(): the track name, the two value texts,
 * centred alignment for the values, a greyed colour for values still holding "---", and the track
 * pointer itself under TrackRole. The time column has no cell text from this model. Header
 * captions are looked up in the current language on every headerData call, so SetLanguageTexts
 * only has to tell views to ask again.
 */
#include "TrackInfoModel.h"

#include <core/KvLibNavigation.h>
#include <core/LanguageStrings.h>

#include <QGuiApplication>
#include <QPalette>

namespace {

constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextTime = {"Time", "Tijd", "Zeit", "Heure", "Hora", "Ora", "Tid", "Tid"};

}  // namespace

TTrackInfoModel::TTrackInfoModel(QObject* Parent) : QAbstractTableModel(Parent) {}

// A full model reset, because the row count changes. Attached views drop their old rows and
// indexes before the new rows appear.
void TTrackInfoModel::Reset(const std::vector<INavTrack*>& Tracks) {
  beginResetModel();
  FRows.clear();
  for (INavTrack* T : Tracks) FRows.push_back({T, QStringLiteral("---"), QStringLiteral("---")});
  endResetModel();
}

INavTrack* TTrackInfoModel::Track(int Row) const {
  return Row >= 0 && Row < static_cast<int>(FRows.size()) ? FRows[Row].Track : nullptr;
}

int TTrackInfoModel::Find(const INavTrack* Track) const {
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Track == Track) return static_cast<int>(I);
  return -1;
}

void TTrackInfoModel::SetValues(int Row, const QString& SOG, const QString& COG) {
  if (Row < 0 || Row >= static_cast<int>(FRows.size())) return;
  // Returning when both texts are unchanged means repeated updates with the same values send no
  // signal and cause no repaint.
  if (FRows[Row].SOG == SOG && FRows[Row].COG == COG) return;
  FRows[Row].SOG = SOG;
  FRows[Row].COG = COG;
  // One signal covers columns 2 and 3 together, because ColumnSOG and ColumnCOG are adjacent.
  emit dataChanged(index(Row, ColumnSOG), index(Row, ColumnCOG));
}

// No cached texts are held, so this signal alone makes views fetch the captions again.
void TTrackInfoModel::SetLanguageTexts() { emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1); }

int TTrackInfoModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TTrackInfoModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColumnCount; }

QVariant TTrackInfoModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= static_cast<int>(FRows.size())) return {};
  const TRow& Row = FRows[Index.row()];
  // True only for columns 2 and 3; the name and time cells get neither centring nor greying.
  const bool Value = Index.column() == ColumnSOG || Index.column() == ColumnCOG;
  switch (Role) {
    case Qt::DisplayRole:
      if (Index.column() == ColumnName) return GetNavTrackName(Row.Track);
      if (Index.column() == ColumnSOG) return Row.SOG;
      if (Index.column() == ColumnCOG) return Row.COG;
      return {};
    case Qt::TextAlignmentRole:
      return Value ? QVariant(Qt::AlignCenter) : QVariant();
    case Qt::ForegroundRole: {
      // A value the track has no data for is drawn greyed.
      const QString& Text = Index.column() == ColumnSOG ? Row.SOG : Row.COG;
      // Checks contains rather than equality, so any text that includes "---" is drawn in the
      // palette's Dark colour.
      if (Value && Text.contains(QStringLiteral("---"))) return QGuiApplication::palette().color(QPalette::Dark);
      return {};
    }
    case TrackRole:
      return QVariant::fromValue(static_cast<void*>(Row.Track));
    default:
      return {};
  }
}

QVariant TTrackInfoModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal) return {};
  if (Role == Qt::TextAlignmentRole)
    return Section >= ColumnSOG ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if (Role != Qt::DisplayRole) return {};
  switch (Section) {
    case ColumnName:
      return LangStr(TextName);
    case ColumnTime:
      return LangStr(TextTime);
    case ColumnSOG:
      return QStringLiteral("SOG");
    case ColumnCOG:
      return QStringLiteral("COG");
    default:
      return {};
  }
}
