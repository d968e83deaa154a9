/*
 * Shows an upload's waypoints, grouped when the model reports groups, and lets the user rename
 * them or change their comments within the device's character rules. BuildTree builds the model
 * from both rename lists. The delegate takes per-column limits from FCaps, sends finished text to
 * NewText, and gets a row's waypoint through the third callback. Selecting a row tells the model
 * which waypoint is chosen. GenerateNames renames every entry in display order.
 */
#include "FraRenameWaypoint.h"

#include "DeviceCharValidator.h"
#include "RenameEditDelegate.h"
#include "RenameModels.h"

#include <core/GroupedTreeView.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <QBoxLayout>
#include <QHeaderView>

namespace {

constexpr TLanguageStrings TextNameExists = {
    "A waypoint with this name already exists.", "Er bestaat al een waypoint met deze naam.",
    "Es gibt bereits einen Wegpunkt mit diesem Namen.", "Un waypoint portant ce nom existe déjà.",
    "Ya existe un waypoint con este nombre.", "Esiste già un waypoint con questo nome.",
    "Der findes allerede et waypoint med dette navn.", "Det finns redan en waypoint med det här namnet."};

}  // namespace

TFrameRenameWaypoint::TFrameRenameWaypoint(TRenameWaypointList* WaypointList, TRenameRouteList* RouteList,
                                           QWidget* Parent)
    : TFrameScaled(Parent), FWaypoints(WaypointList), FRoutes(RouteList) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  FListView = new TGroupedTreeView;
  FModel = new TRenameWaypointModel(WaypointList, RouteList, this);
  FListView->setModel(FModel);
  // Entry rows are taller than group rows: room for the type's picture.
  FListView->setUniformRowHeights(false);
  FListView->setSortingEnabled(true);
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListView->setSelectionMode(QAbstractItemView::SingleSelection);
  FListView->setItemDelegate(new TRenameEditDelegate(
      FListView,
      [this](const QModelIndex& Index, int& MaxLength, QValidator*& Validator, QObject* Owner) {
        // The name column uses the name rules and any other column the comment rules. The
        // validator keeps a pointer into FCaps, which lives as long as the frame.
        const TNavMsgCharRules& Rules =
            Index.column() == TRenameWaypointModel::ColUploadName ? FCaps.Name : FCaps.Comment;
        MaxLength = std::max(0, Rules.MaxLength);
        Validator = new TDeviceCharValidator(&Rules, Owner);
      },
      [this](const QModelIndex& Index, const QString& Text) { NewText(Index, Text); },
      [this](const QModelIndex& Index) -> const IWaypoint* {
        const TRenameWaypoint* E = FModel->Entry(Index);
        return E ? E->Waypoint : nullptr;
      }));
  FListView->installEventFilter(this);
  // Columns keep user-set widths except the last, which fills the rest. Columns 0 and 3 start at
  // fixed widths.
  FListView->header()->setSectionResizeMode(QHeaderView::Interactive);
  FListView->header()->setStretchLastSection(true);
  FListView->setColumnWidth(0, 180);
  FListView->setColumnWidth(3, 140);
  // Connected after setModel, since setModel gives the view a new selection model.
  connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ListViewChange(); });
  Layout->addWidget(FListView);
  // Proximity and comment columns start hidden until the owner shows them.
  SetProximityColumn(false);
  SetCommentColumns(false);
}

void TFrameRenameWaypoint::SetProximityColumn(bool Show) {
  FShowProximity = Show;
  FListView->setColumnHidden(TRenameWaypointModel::ColProximity, !Show);
}

void TFrameRenameWaypoint::SetCommentColumns(bool Show) {
  FShowComments = Show;
  FListView->setColumnHidden(TRenameWaypointModel::ColSubtext, !Show);
  FListView->setColumnHidden(TRenameWaypointModel::ColUploadComment, !Show);
}

void TFrameRenameWaypoint::BuildTree() {
  FModel->Build();
  // Indents only when the model groups entries, so ungrouped rows sit flush left. expandAll after
  // the build keeps every group open.
  FListView->setIndentation(FModel->Grouped() ? 18 : 0);
  FListView->setRootIsDecorated(false);
  FListView->expandAll();
}

void TFrameRenameWaypoint::ListViewChange() {
  // A group row is never selected; the other rows of the chosen waypoint are marked.
  const QModelIndexList Rows = FListView->selectionModel()->selectedRows();
  // Clearing a group row's selection fires this handler again with no rows, which then passes
  // nullptr to the model.
  if (Rows.size() == 1 && !FModel->Entry(Rows.front())) {
    FListView->selectionModel()->clearSelection();
    return;
  }
  FModel->SetSelectedEntry(Rows.size() == 1 ? FModel->Entry(Rows.front()) : nullptr);
}

void TFrameRenameWaypoint::GenerateNames(const QString& Prefix, int Start) {
  const std::vector<TRenameWaypoint*> Entries = FModel->EntriesInOrder();
  if (Entries.empty()) return;
  // Digits comes from the largest number used, so all numbers pad to one width. For example, Start
  // 8 with 3 entries ends at 10, giving 08, 09 and 10.
  const int Digits = static_cast<int>(QString::number(Start + static_cast<int>(Entries.size()) - 1).size());
  const int32_t Length = FCaps.Name.MaxLength;
  for (size_t I = 0; I < Entries.size(); ++I) {
    const QString Number = QStringLiteral("%1").arg(Start + static_cast<int>(I), Digits, 10, QLatin1Char('0'));
    // Without a length limit the whole prefix stays.
    const QString Name = FitBeforeSuffix(Prefix, Length, Number);
    // A name the engine refuses keeps the old one; the others still get theirs.
    IKvError* Error = nullptr;
    SetWaypointItemName(Entries[I]->Waypoint, Name, Error);
    FModel->EntryChanged(Entries[I]);
  }
}

bool TFrameRenameWaypoint::NewText(const QModelIndex& Index, const QString& Text) {
  TRenameWaypoint* Entry = FModel->Entry(Index);
  if (!Entry) return false;
  IKvError* Error = nullptr;
  if (Index.column() == TRenameWaypointModel::ColUploadName) {
    for (int32_t I = 0; I < FWaypoints->Count(); ++I) {
      const TRenameWaypoint* Other = FWaypoints->Items(I);
      // Compared without regard to case against the other waypoints' current names, so Buoy is
      // refused while BUOY exists. The entry's own name is skipped.
      if (Other != Entry && GetWaypointItemName(Other->Waypoint).compare(Text, Qt::CaseInsensitive) == 0) {
        MessageDlg(LangStr(TextNameExists), mtError, {mbOK}, 0);
        return false;
      }
    }
    SetWaypointItemName(Entry->Waypoint, Text, Error);
  } else {
    // Any column other than the name is taken as the comment, with no uniqueness check.
    SetWaypointComment(Entry->Waypoint, Text, Error);
  }
  // An error from either setter goes to RaiseKvError before the model refreshes the row.
  RaiseKvError(Error);
  FModel->EntryChanged(Entry);
  return true;
}

bool TFrameRenameWaypoint::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FListView) return TFrameScaled::eventFilter(Watched, Event);
  return RenameListKeyEvent(FListView, Event, [this](int Key, const QModelIndex& Row) {
    // Group rows open nothing. F2 always opens the name, while F3 opens the comment only while the
    // comment columns are shown.
    if (!FModel->Entry(Row)) return;
    if (Key == Qt::Key_F2) FListView->edit(Row.siblingAtColumn(TRenameWaypointModel::ColUploadName));
    if (Key == Qt::Key_F3 && FShowComments)
      FListView->edit(Row.siblingAtColumn(TRenameWaypointModel::ColUploadComment));
  });
}
