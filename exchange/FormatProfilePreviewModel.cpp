/*
 * Builds the editor's preview table of a text format profile: columns mirror the profile's
 * columns, the first two rows show each column's field kind and value type, and the sample rows
 * show made-up values formatted as the column would write them. The column count is cached, so
 * Reload must follow a change in the number of columns, while ColumnChanged repaints one column
 * after its settings change. Kind and type cells report how many choices they have, so the view
 * can draw and edit them as combo boxes.
 */
#include <exchange/FormatProfilePreviewModel.h>

#include <core/Harvex4FormatTypes.h>
#include <core/KvDrawing.h>
#include <core/KvLibNavigation.h>
#include <core/KvNightColors.h>
#include <core/LanguageStrings.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <QApplication>
#include <QBrush>
#include <QPalette>

namespace {

constexpr TLanguageStrings TextGroup = {"Group", "Groep", "Gruppe", "Groupe", "Grupo", "Gruppo", "Gruppe", "Grupp"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextSubName = {"Sub name",  "Subnaam",   "Unterer Name", "Sous-nom",
                                          "Subnombre", "Sottonome", "Undernavn",    "Undernamn"};
constexpr TLanguageStrings TextType = {"Type", "Type", "Typ", "Type", "Tipo", "Tipo", "Type", "Typ"};

// The sample position: 52.9693° N, 5.6057° E in radians.
constexpr double SampleLatitude = 0.924489;
constexpr double SampleLongitude = 0.0978379;

// Four decimals with the given separator: 125.25 with ',' gives "125,2500".
QString Fixed(double Value, QChar Decimal) {
  QString Text = QString::number(Value, 'f', 4);
  Text.replace(QLatin1Char('.'), Decimal);
  return Text;
}

QString AngleSample(bool Latitude, int AngleType, QChar Decimal) {
  // Radians, whole degrees, decimal degrees, whole minutes, decimal minutes, decimal seconds.
  static constexpr double Lat[6] = {0.9245, 52, 52.9693, 58, 58.1590, 20.5200};
  static constexpr double Lon[6] = {0.0978, 5, 5.6057, 36, 36.3420, 20.5200};
  if (AngleType >= 1 && AngleType <= 6) {
    const double Value = (Latitude ? Lat : Lon)[AngleType - 1];
    return AngleType == 2 || AngleType == 4 ? QString::number(int(Value)) : Fixed(Value, Decimal);
  }
  // Code 7 is written by AngleToHemisphereText from the sample position in radians, as degrees,
  // minutes and seconds with N/S or E/W; any other code gives an empty text.
  if (AngleType != 7) return QString();
  QString Text;
  AngleToHemisphereText(7, Latitude ? u'N' : u'E', Latitude ? u'S' : u'W', Latitude ? SampleLatitude : SampleLongitude,
                        AngleFormatDegMinSec, Latitude ? AngleKindLatitude : AngleKindLongitude, AngleFlagHemisphere,
                        Text);
  return Text;
}

}  // namespace

QString FormatProfileSample(const QString& KindKey, int AngleType, int Row, QChar Decimal) {
  // Row as two digits after a space: row 3 gives " 03", so the name sample reads "Name 03" in
  // English.
  const QString Number = QStringLiteral(" %1").arg(Row, 2, 10, QLatin1Char('0'));
  if (KindKey == QLatin1String(KIND_GROUP)) return LangStr(TextGroup) + Number;
  if (KindKey == QLatin1String(KIND_NAME)) return LangStr(TextName) + Number;
  if (KindKey == QLatin1String(KIND_SUBNAME)) return LangStr(TextSubName) + Number;
  if (KindKey == QLatin1String(KIND_TYPE)) return LangStr(TextType) + Number;
  // Height, proximity and radius use fixed values that do not change with the row.
  if (KindKey == QLatin1String(KIND_HEIGHT)) return Fixed(125.25, Decimal);
  if (KindKey == QLatin1String(KIND_PROXIMITY)) return Fixed(235.47, Decimal);
  if (KindKey == QLatin1String(KIND_RADIUS)) return Fixed(50, Decimal);
  if (KindKey == QLatin1String(KIND_LATITUDE)) return AngleSample(true, AngleType, Decimal);
  if (KindKey == QLatin1String(KIND_LONGITUDE)) return AngleSample(false, AngleType, Decimal);
  // Reached by KIND_UNDEFINED too, so a column that is not read shows blank samples.
  return QString();
}

TFormatProfilePreviewModel::TFormatProfilePreviewModel(ITxtFormatProfile* Profile, QObject* Parent)
    : QAbstractTableModel(Parent), FProfile(Profile), FColumns(Profile->GetColumnCount()) {}

ITxtFormatColumn* TFormatProfilePreviewModel::Column(int Index) const {
  return Index >= 0 && Index < FColumns ? FProfile->GetColumn(Index) : nullptr;
}

void TFormatProfilePreviewModel::ColumnChanged(int Index) {
  // Covers the kind and type rows as well as every sample row.
  emit dataChanged(index(0, Index), index(rowCount() - 1, Index));
}

void TFormatProfilePreviewModel::Reload() {
  beginResetModel();
  FColumns = FProfile->GetColumnCount();
  endResetModel();
}

int TFormatProfilePreviewModel::rowCount(const QModelIndex& Parent) const {
  // Always twelve rows, kind, type and ten samples, whatever the profile holds.
  return Parent.isValid() ? 0 : FirstSampleRow + SampleRows;
}

int TFormatProfilePreviewModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FColumns; }

int TFormatProfilePreviewModel::Choices(const QModelIndex& Index) const {
  ITxtFormatColumn* C = Column(Index.column());
  if (!C) return 0;
  // Only the kind and type rows have choices; sample rows report 0.
  if (Index.row() == KindRow) return C->GetKindCount();
  if (Index.row() == TypeRow) return C->GetTypeCount();
  return 0;
}

QVariant TFormatProfilePreviewModel::data(const QModelIndex& Index, int Role) const {
  ITxtFormatColumn* C = Index.isValid() ? Column(Index.column()) : nullptr;
  if (!C) return {};
  const int Row = Index.row();
  // The kind is looked up once and steers the caption, the sample and the grey foreground.
  const QString Kind = TxtFormatColumnKindKey(C, C->GetKindIndex());
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      if (Row == KindRow) return FormatKindCaption(Kind);
      if (Row == TypeRow) return FormatTypeCaption(TxtFormatColumnTypeKey(C, C->GetTypeIndex()));
      // Model row 2 is sample 1 and row 11 sample 10; the separator comes from the profile, so a
      // changed separator needs ColumnChanged to repaint.
      return FormatProfileSample(Kind, C->GetAngleType(), Row - FirstSampleRow + 1,
                                 QChar(char16_t(FProfile->GetDecimalSeparator())));
    case Qt::ForegroundRole:
      // A column that is not read is shown, but greyed.
      if (Kind == QLatin1String(KIND_UNDEFINED))
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      return {};
    case Qt::BackgroundRole:
      // Rows 3, 5, 7, 9 and 11, that is every second sample starting with the second, get the
      // alternate colour.
      if (Row >= FirstSampleRow && Row % 2 == 1) return QBrush(TColorToQColor(AlternateRowColor()));
      return {};
    case ComboCellRole:
      return Row == KindRow || Row == TypeRow;
    case ChoicesRole:
      return Choices(Index);
    default:
      return {};
  }
}

QVariant TFormatProfilePreviewModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  // Columns are numbered from 1; rows have no header text.
  if (Orientation == Qt::Horizontal) return QString::number(Section + 1);
  return {};
}

Qt::ItemFlags TFormatProfilePreviewModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A cell with one choice or none stays read-only, so no editor opens with nothing to pick.
  if (Choices(Index) > 1) Flags |= Qt::ItemIsEditable;
  return Flags;
}
