/*
 * Gives the route export and print dialogs their column list, whose check boxes are stored as one
 * named Boolean per column in the application registry. The model reads every listed column's
 * state when it is built and keeps the rows in memory. Clicks in the view change only that copy,
 * and nothing is written until Apply writes every row back. TFormRouteColumns builds the dialog
 * that hosts the model: an empty "General" form for a subclass to fill, the column list in a
 * grouped tree view, and OK / Cancel buttons.
 */
#include "RouteColumnList.h"

#include "FrameRoutes.h"
#include "WaypointTypeTools.h"

#include <core/AppReg.h>
#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/KvLibBinding.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr TLanguageStrings TextGeneral = {"General", "Algemeen", "Allgemein", "Général",
                                          "General", "Generale", "Generelt",  "Allmänt"};
constexpr TLanguageStrings TextColumns = {"Columns",  "Kolommen", "Spalten",  "Colonnes",
                                          "Columnas", "Colonne",  "Kolonner", "Kolumner"};

// The registry section is the key, a backslash and the column number padded to at least two
// digits. For key "K", column 7 gives "K\07" and column 12 gives "K\12"; a number of 100 or more
// keeps all its digits.
QString ColumnSection(const QString& Key, int Column) {
  return Key + QLatin1Char('\\') + QStringLiteral("%1").arg(Column, 2, 10, QLatin1Char('0'));
}

}  // namespace

TRouteColumnListModel::TRouteColumnListModel(const TFrameRoutes& Frame, const QString& Flag,
                                             const std::function<bool(int)>& Default, QObject* Parent)
    : QAbstractListModel(Parent), FKey(Frame.ColumnsKey()), FFlag(Flag) {
  // Rows follow ListedColumns' order. Default is called for every column, and its answer is used
  // only when the registry holds no value under Flag.
  for (const int Column : Frame.ListedColumns())
    FRows.push_back({Column, AppRegReadBoolDef(GetAppReg(), 1, ColumnSection(FKey, Column), Flag, Default(Column)),
                     ColumnText(Frame, Column)});
}

QString TRouteColumnListModel::ColumnText(const TFrameRoutes& Frame, int Column) {
  // The grid's header shows this column as "CTS"; the list keeps the name of the course made good.
  if (Column == RouteColCTS) return QStringLiteral("COG");
  // The unit text loses its first two and its last two characters and is wrapped in "UKC [" and
  // "]".
  if (Column == RouteColUKC) return QStringLiteral("UKC [") + Frame.ColumnUnitText(Column, false).mid(2).chopped(2) + u']';
  // This range check relies on the column constants from wind direction to stream rate being
  // numbered one after the other.
  if (Column >= RouteColWindDirection && Column <= RouteColStreamRate)
    return Frame.ColumnCaption(Column) + u' ' + Frame.ColumnUnitText(Column, false);
  return Frame.ColumnCaption(Column);
}

int TRouteColumnListModel::rowCount(const QModelIndex& Parent) const {
  // The list is flat: only the invisible root has rows.
  return Parent.isValid() ? 0 : int(FRows.size());
}

QVariant TRouteColumnListModel::data(const QModelIndex& Index, int Role) const {
  // A row past the end gives an empty value, as an invalid index does.
  if (!Index.isValid() || Index.row() >= int(FRows.size())) return {};
  const TRow& Row = FRows[size_t(Index.row())];
  switch (Role) {
    case Qt::DisplayRole: return Row.Text;
    case Qt::CheckStateRole: return Row.Checked ? Qt::Checked : Qt::Unchecked;
    // Odd rows are striped, and the group role is false, so the view draws every row as a plain
    // item with a line beneath it.
    case TGroupedTreeModel::StripeRole: return Index.row() % 2 == 1;
    case TGroupedTreeModel::BottomLineRole: return true;
    case TGroupedTreeModel::GroupRowRole: return false;
    default: return {};
  }
}

bool TRouteColumnListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  // Only check-box changes are accepted; any other role is refused.
  if (!Index.isValid() || Role != Qt::CheckStateRole || Index.row() >= int(FRows.size())) return false;
  // Any value other than Qt::Checked, PartiallyChecked included, stores the row as unchecked.
  FRows[size_t(Index.row())].Checked = Value.toInt() == Qt::Checked;
  emit dataChanged(Index, Index, {Role});
  return true;
}

Qt::ItemFlags TRouteColumnListModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  // There is no editable flag, so row texts cannot be changed. The checkable flag lets the view
  // toggle a row through setData.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

// Every row is written, checked or not, in list order. If a write fails, the exception is thrown
// at once, and rows before the failing one stay written.
std::vector<int> TRouteColumnListModel::Apply() const {
  std::vector<int> Checked;
  IKvError* Error = nullptr;
  for (const TRow& Row : FRows) {
    if (Row.Checked) Checked.push_back(Row.Column);
    AppRegWriteBool(GetAppReg(), 1, ColumnSection(FKey, Row.Column), FFlag, Row.Checked, Error);
    if (Error) throw Exception(QStringLiteral("The column choice could not be saved: ") + KvErrorToStr(Error));
  }
  return Checked;
}

TFormRouteColumns::TFormRouteColumns(const TFrameRoutes& Frame, const QString& Flag,
                                     const std::function<bool(int)>& Default) {
  // Hides the title bar's context-help button.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* GeneralBox = new QGroupBox(LangStr(TextGeneral), this);
  FGeneral = new QFormLayout(GeneralBox);
  auto* ColumnsBox = new QGroupBox(LangStr(TextColumns), this);
  auto* ColumnsLayout = new QVBoxLayout(ColumnsBox);
  // The form is the model's parent, so the model is freed with the form.
  FModel = new TRouteColumnListModel(Frame, Flag, Default, this);
  FListView = new TGroupedTreeView(ColumnsBox);
  FListView->setModel(FModel);
  FListView->setRootIsDecorated(false);
  FListView->setHeaderHidden(true);
  FListView->setUniformRowHeights(true);
  FListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ColumnsLayout->addWidget(FListView);
  // No help page is written for these dialogs.
  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, 0, Buttons);
  FButtonOk = Buttons.Ok;
  FButtonCancel = Buttons.Cancel;
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(GeneralBox);
  // The stretch factor of 1 gives the column list all extra height when the dialog grows.
  Main->addWidget(ColumnsBox, 1);
  Main->addLayout(ButtonRow);
  resize(442, 447);
}
