/*
 * Groups a list's waypoints under one group row per database and serves every cell on demand:
 * ItemData reads the name, proximity and status from the waypoint behind a row's handle each time
 * it is asked. The handles are raw waypoint pointers cast to THandle, so Fill has to run again
 * when waypoints go away. TGroupedTreeModel keeps the tree; this class supplies the grouping, cell
 * values, sort text and headers. The delegate paints each waypoint row as an icon beside a name
 * line and a smaller comment line.
 */
#include "WaypointManagerModel.h"

#include "WaypointGroupRows.h"
#include "WaypointTypeTools.h"

#include <core/KvLibWaypoints.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>

#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QPainter>

#include <map>
#include <vector>

namespace {

constexpr TLanguageStrings TextWaypoint = {"Waypoint", "Waypoint", "Wegpunkt", "Waypoint",
                                           "Waypoint", "Waypoint", "Waypoint", "Waypoint"};
constexpr TLanguageStrings TextProximity = {"Proximity", "Nabijheid", "Annäherung", "Proximité",
                                            "Proximidad", "Prossimità", "Nærhed",   "Närhet"};
// Placeholders shown in place of an empty name or an empty comment.
constexpr TLanguageStrings TextNoName = {"<no name>",   "<geen naam>",  "<kein Name>", "<sans nom>",
                                         "<sin nombre>", "<senza nome>", "<intet navn>", "<inget namn>"};
constexpr TLanguageStrings TextNoSubtext = {"<no subtext>",    "<geen subtekst>",   "<kein Untertext>",
                                            "<pas de sous-texte>", "<sin subtexto>", "<nessun sottotesto>",
                                            "<ingen undertekst>", "<ingen undertext>"};

// One pixel more than the icon square; sizeHint only ever raises a row to this height.
constexpr int RowHeight = 33;
constexpr int IconSize = 32;

}  // namespace

// 3 is the column count, one per value of the column enum.
TWaypointManagerModel::TWaypointManagerModel(IWaypointDatabase* Database, int32_t DistanceUnit, QObject* Parent)
    : TGroupedTreeModel(3, Parent), FDatabase(Database), FDistanceUnit(DistanceUnit) {}

QString TWaypointManagerModel::DatabaseCaption(const IWaypointDatabase* Database) const {
  return Database == FDatabase ? LangStr(WaypointGroupTexts::UserDatabase) : GetWaypointDatabaseName(Database);
}

void TWaypointManagerModel::Fill(const IWaypointList* Waypoints) {
  Clear();
  // The map orders its databases by pointer value, so this is the order in which the groups are
  // added.
  std::map<IWaypointDatabase*, std::vector<THandle>> ByDatabase;
  // Walking backwards leaves each database's vector in the reverse of the list's order.
  for (int32_t I = Waypoints->GetCount() - 1; I >= 0; --I) {
    IWaypoint* W = Waypoints->GetItem(I);
    ByDatabase[W->GetDatabase()].push_back(reinterpret_cast<THandle>(W));
  }
  for (auto& [Database, Items] : ByDatabase) {
    const auto Group = reinterpret_cast<THandle>(Database);
    AddGroup(Group, DatabaseCaption(Database), Database == FDatabase ? 0 : 1);
    AddItems(Items, Group);
  }
}

IWaypoint* TWaypointManagerModel::WaypointAt(const QModelIndex& Index) const {
  // Group rows carry database handles, so they must never be cast to a waypoint.
  if (!Index.isValid() || IsGroupRow(Index)) return nullptr;
  return reinterpret_cast<IWaypoint*>(Handle(Index));
}

QVariant TWaypointManagerModel::ItemData(THandle Item, int Column, int Role) const {
  const auto* W = reinterpret_cast<const IWaypoint*>(Item);
  switch (Role) {
    case Qt::DisplayRole:
      switch (Column) {
        case ColumnWaypoint: {
          const QString Name = GetWaypointItemName(W);
          return Name.isEmpty() ? LangStr(TextNoName) : Name;
        }
        case ColumnProximity: {
          const float Proximity = W->GetProximity();
          // An exact zero shows "---"; DimTextRole dims that cell as well.
          if (Proximity == 0) return QStringLiteral("---");
          // The engine gives metres; the value is converted and printed without decimals, so 99.6
          // shows as "100".
          return QString::number(UnitConvert(Proximity, UnitMetre, FDistanceUnit), 'f', 0);
        }
        case ColumnStatus:
          return W->IsReadOnly() ? LangStr(WaypointGroupTexts::ReadOnly) : QString();
        default:
          return {};
      }
    case SubtextRole: {
      const QString Comment = GetWaypointComment(W);
      // The delegate asks for this role, whatever the column, to fill the lower line of a waypoint
      // row.
      return Comment.isEmpty() ? LangStr(TextNoSubtext) : Comment;
    }
    case Qt::TextAlignmentRole:
      return Column == ColumnWaypoint ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    case DimTextRole:
      // Every status cell is dimmed, along with an empty proximity.
      return Column == ColumnStatus || (Column == ColumnProximity && W->GetProximity() == 0);
    default:
      return {};
  }
}

QString TWaypointManagerModel::ItemSortText(THandle Item, int) const {
  // Every column sorts by the raw name; an empty name sorts as empty text, not as "<no name>".
  return GetWaypointItemName(reinterpret_cast<const IWaypoint*>(Item));
}

QVariant TWaypointManagerModel::HeaderText(int Section) const {
  switch (Section) {
    case ColumnWaypoint: return LangStr(TextWaypoint);
    // The unit's text is added to the header in brackets, for example "Proximity [" + unit + "]".
    case ColumnProximity: return LangStr(TextProximity) + QStringLiteral(" [") + UnitToStr(FDistanceUnit) + QLatin1Char(']');
    case ColumnStatus: return LangStr(WaypointGroupTexts::Status);
    default: return {};
  }
}

TWaypointManagerDelegate::TWaypointManagerDelegate(TGroupedTreeView* View) : TGroupedItemDelegate(View) {}

QSize TWaypointManagerDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QSize Size = TGroupedItemDelegate::sizeHint(Option, Index);
  Size.setHeight(std::max(Size.height(), RowHeight));
  return Size;
}

void TWaypointManagerDelegate::PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option,
                                                const QModelIndex& Index) const {
  // Assumes the delegate is only ever set on a view of this model.
  const auto* Model = static_cast<const TWaypointManagerModel*>(Index.model());
  const bool Selected = Option.state & QStyle::State_Selected;
  const bool Focused = FView->hasFocus();
  // The icon is drawn over the background the row has.
  const QColor Back = PaintItemBackground(Painter, Option, Index);
  // Highlighted text only while the view has focus; an unfocused selection keeps the normal text
  // colour.
  const QColor Strong = Option.palette.color(Selected && Focused ? QPalette::HighlightedText : QPalette::Text);
  // Over a selection the dim colour equals Strong so that it stays readable on the highlight.
  const QColor Dim = Selected ? Strong : Option.palette.color(QPalette::Dark);
  const int Margin = FView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FView) + 2;
  QRect Text = Option.rect.adjusted(Margin, 0, -Margin, 0);
  Painter.save();
  // Other columns draw one right-aligned, elided line; the painter is restored before the early
  // return.
  if (Index.column() != TWaypointManagerModel::ColumnWaypoint) {
    Painter.setFont(Option.font);
    Painter.setPen(Index.data(TGroupedTreeModel::DimTextRole).toBool() ? Dim : Strong);
    Painter.drawText(Text, Qt::AlignRight | Qt::AlignVCenter,
                     Option.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, Text.width()));
    Painter.restore();
    return;
  }
  if (IWaypoint* W = Model->WaypointAt(Index)) {
    // Centred vertically: with a 33-pixel row, (33 - 32) / 2 gives a top offset of 0.
    const QRect Square(Option.rect.left() + Margin, Option.rect.top() + (Option.rect.height() - IconSize) / 2,
                       IconSize, IconSize);
    // A waypoint without a type draws a null picture; scale 0.5 and no checkerboard, over the
    // row's own background.
    DrawPictureShown(W->GetType() ? W->GetType()->GetIcon() : nullptr, Painter, Square, 0.5, 0, Back);
  }
  Text.setLeft(Text.left() + IconSize + Margin);
  // For a 33-pixel row Half is 16: the name is bottom-aligned in the upper 16 pixels and the
  // comment top-aligned in the lower 17, so the two lines meet at the middle.
  const int Half = Option.rect.height() / 2;
  Painter.setFont(Option.font);
  Painter.setPen(Strong);
  const QRect Upper(Text.left(), Option.rect.top(), Text.width(), Half);
  Painter.drawText(Upper, Qt::AlignLeft | Qt::AlignBottom,
                   Option.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, Upper.width()));
  QFont Small = Option.font;
  Small.setBold(false);
  Small.setPointSizeF(7);
  Painter.setFont(Small);
  // A selected row in an unfocused view uses the plain text colour; otherwise Dim, which on a
  // focused selection equals the highlighted text colour.
  Painter.setPen(Selected && !Focused ? Option.palette.color(QPalette::Text) : Dim);
  const QRect Lower(Text.left(), Option.rect.top() + Half, Text.width(), Option.rect.height() - Half);
  // Elided with the small font's own metrics, since Option.fontMetrics describes the row font.
  Painter.drawText(Lower, Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(Small).elidedText(Index.data(TWaypointManagerModel::SubtextRole).toString(),
                                                  Qt::ElideRight, Lower.width()));
  Painter.restore();
}
