/*
 * Provides a flat table model that reads the sessions of the borrowed TTimex on every call and
 * keeps no copy of its own; Reload only resets the model so that views ask for the row count and
 * cells again. Each row shows the start and end time as short locale text and the profile number,
 * and also answers TGroupedTreeModel's stripe and bottom-line roles.
 */
#include "TimexSessionListModel.h"

#include "KvTimex.h"

#include <core/GroupedTreeModel.h>
#include <core/LanguageStrings.h>

#include <QLocale>


namespace {

constexpr TLanguageStrings TextStart = {"Start date time", "Begindatum en -tijd", "Startdatum und -zeit",
                                        "Date et heure de début", "Fecha y hora de inicio",
                                        "Data e ora di inizio", "Startdato og -tid", "Startdatum och -tid"};
constexpr TLanguageStrings TextEnd = {"End date time", "Einddatum en -tijd", "Enddatum und -zeit",
                                      "Date et heure de fin", "Fecha y hora de fin", "Data e ora di fine",
                                      "Slutdato og -tid", "Slutdatum och -tid"};
constexpr TLanguageStrings TextProfile = {"Profile", "Profiel", "Profil", "Profil",
                                          "Perfil",  "Profilo", "Profil", "Profil"};

QString TimeText(TDateTime Time) {
  // Short format of the default locale, so the text follows the user's regional settings.
  return QLocale().toString(TimexDateTime(Time), QLocale::ShortFormat);
}

}  // namespace

TTimexSessionListModel::TTimexSessionListModel(const TTimex& Timex, QObject* Parent)
    : QAbstractTableModel(Parent), FTimex(Timex) {}

void TTimexSessionListModel::Reload() {
  // An empty reset is enough because no data is cached: views simply re-query the TTimex.
  beginResetModel();
  endResetModel();
}

int TTimexSessionListModel::rowCount(const QModelIndex& Parent) const {
  // Child indexes have no rows, which keeps the model a flat list.
  return Parent.isValid() ? 0 : FTimex.GetSessionCount();
}

int TTimexSessionListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColumnCount; }

QVariant TTimexSessionListModel::data(const QModelIndex& Index, int Role) const {
  // Rows beyond the current session count give nothing, as can happen when the sessions change
  // before Reload is called.
  if (!Index.isValid() || Index.row() >= FTimex.GetSessionCount()) return {};
  const TTimexSession& Session = FTimex.GetSession(Index.row());
  switch (Role) {
    case Qt::DisplayRole:
      switch (Index.column()) {
        case ColumnStart: return TimeText(Session.StartTime);
        case ColumnEnd: return TimeText(Session.EndTime);
        case ColumnProfile: return QString::number(Session.Profile);
        default: return {};
      }
    // Odd rows (1, 3, 5 …) are striped and even rows are plain.
    case TGroupedTreeModel::StripeRole: return Index.row() % 2 == 1;
    case TGroupedTreeModel::BottomLineRole: return true;
    default: return {};
  }
}

QVariant TTimexSessionListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // Only horizontal display headers have text; row headers stay empty.
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  switch (Section) {
    case ColumnStart: return LangStr(TextStart);
    case ColumnEnd: return LangStr(TextEnd);
    case ColumnProfile: return LangStr(TextProfile);
    default: return {};
  }
}
