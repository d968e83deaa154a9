/*
 * Shows an upload's routes in a sortable table and checks each edit of a route's upload name or
 * upload number before keeping it. Editing opens only from keys caught by eventFilter. The item
 * delegate limits typing according to FCaps and hands the finished text to NewText. NewText
 * refuses duplicates and out-of-range numbers with a message; otherwise it writes the name to the
 * route item or the number to the list entry.
 */
#include "FraRenameRoute.h"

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
#include <QRegularExpressionValidator>

namespace {

constexpr TLanguageStrings TextNameExists = {
    "A route with this name already exists.", "Er bestaat al een route met deze naam.",
    "Es gibt bereits eine Route mit diesem Namen.", "Une route portant ce nom existe déjà.",
    "Ya existe una ruta con este nombre.", "Esiste già una rotta con questo nome.",
    "Der findes allerede en rute med dette navn.", "Det finns redan en rutt med det här namnet."};
constexpr TLanguageStrings TextOutOfRange = {
    "Number out of range.", "Nummer buiten bereik.", "Nummer außerhalb des Bereichs.", "Numéro hors limites.",
    "Número fuera de rango.", "Numero fuori intervallo.", "Nummeret er uden for området.",
    "Numret ligger utanför intervallet."};
constexpr TLanguageStrings TextChooseBetween = {
    "Please choose a number between %d and %d.", "Kies een nummer tussen %d en %d.",
    "Bitte wählen Sie eine Nummer zwischen %d und %d.", "Veuillez choisir un numéro entre %d et %d.",
    "Elija un número entre %d y %d.", "Scegliere un numero tra %d e %d.", "Vælg et nummer mellem %d og %d.",
    "Välj ett nummer mellan %d och %d."};
constexpr TLanguageStrings TextNumberExists = {
    "A route with this number already exists", "Er bestaat al een route met dit nummer",
    "Es gibt bereits eine Route mit dieser Nummer", "Une route portant ce numéro existe déjà",
    "Ya existe una ruta con este número", "Esiste già una rotta con questo numero",
    "Der findes allerede en rute med dette nummer", "Det finns redan en rutt med det här numret"};

}  // namespace

TFrameRenameRoute::TFrameRenameRoute(TRenameRouteList* List, QWidget* Parent) : TFrameScaled(Parent), FList(List) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  FListView = new TGroupedTreeView;
  FModel = new TRenameRouteModel(List, this);
  FListView->setModel(FModel);
  FListView->setRootIsDecorated(false);
  FListView->setSortingEnabled(true);
  // No mouse or key trigger starts editing by itself; eventFilter opens the editors.
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListView->setSelectionMode(QAbstractItemView::SingleSelection);
  FListView->setItemDelegate(new TRenameEditDelegate(
      FListView,
      [this](const QModelIndex& Index, int& MaxLength, QValidator*& Validator, QObject* Owner) {
        if (Index.column() == TRenameRouteModel::ColUploadName) {
          // A negative name limit is passed on as 0. The validator keeps a pointer into FCaps,
          // which is read each time an editor is set up, so SetCaps belongs before editing.
          MaxLength = std::max(0, FCaps.Name.MaxLength);
          Validator = new TDeviceCharValidator(&FCaps.Name, Owner);
        } else {
          // Digits only, so no sign can be typed; an empty text still passes here and NewText
          // refuses it.
          Validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Owner);
        }
      },
      [this](const QModelIndex& Index, const QString& Text) { NewText(Index, Text); }));
  FListView->installEventFilter(this);
  FListView->header()->setSectionResizeMode(QHeaderView::Stretch);
  Layout->addWidget(FListView);
  // Both edit columns start hidden and not editable until the owner shows them.
  SetNameColumn(false);
}

void TFrameRenameRoute::SetNameColumn(bool Show) {
  FNamesEditable = Show;
  FListView->setColumnHidden(TRenameRouteModel::ColUploadName, !Show);
  // Both flags are passed each time, so changing one column leaves the other's state as it was.
  FModel->SetEditable(FNamesEditable, FNumbersEditable);
}

void TFrameRenameRoute::SetNumberColumn(bool Show) {
  FNumbersEditable = Show;
  FListView->setColumnHidden(TRenameRouteModel::ColUploadNumber, !Show);
  FModel->SetEditable(FNamesEditable, FNumbersEditable);
}

void TFrameRenameRoute::Fill() { FModel->Fill(); }

// Matches by pointer, not by name; the first list entry for the route wins.
int32_t TFrameRenameRoute::GetRouteNumber(const IWaypointRoute* Route) const {
  for (int32_t I = 0; I < FList->Count(); ++I)
    if (FList->Items(I)->Route == Route) return FList->Items(I)->Number;
  return -1;
}

bool TFrameRenameRoute::NewText(const QModelIndex& Index, const QString& Text) {
  TRenameRoute* Entry = FModel->Entry(Index);
  if (!Entry) return false;
  if (Index.column() == TRenameRouteModel::ColUploadName) {
    if (FList->NameExists(Text)) {
      MessageDlg(LangStr(TextNameExists), mtError, {mbOK}, 0);
      return false;
    }
    IKvError* Error = nullptr;
    SetWaypointItemName(Entry->Route, Text, Error);
    RaiseKvError(Error);
  } else {
    bool OK = false;
    // toInt fails on empty text and on values beyond an int, leaving OK false in both cases.
    const int Number = Text.toInt(&OK);
    // An empty or unreadable number gets the range message, like a number out of range.
    if (!OK || Number < FCaps.NumberMin || Number > FCaps.NumberMax) {
      QString Range = LangStr(TextChooseBetween);
      // The first %d takes the minimum and the remaining one the maximum. With a range of 1 to 20
      // the text reads: Please choose a number between 1 and 20.
      Range.replace(Range.indexOf(QLatin1String("%d")), 2, QString::number(FCaps.NumberMin));
      Range.replace(QLatin1String("%d"), QString::number(FCaps.NumberMax));
      MessageDlg(LangStr(TextOutOfRange) + QStringLiteral("\n\n") + Range, mtError, {mbOK}, 0);
      return false;
    }
    for (int32_t I = 0; I < FList->Count(); ++I) {
      // The edited entry itself is skipped, so confirming a route's unchanged number is accepted.
      if (FList->Items(I) != Entry && FList->Items(I)->Number == Number) {
        MessageDlg(LangStr(TextNumberExists), mtError, {mbOK}, 0);
        return false;
      }
    }
    // The number is kept only in the rename list, while a name is set on the route item itself.
    Entry->Number = Number;
  }
  FModel->EntryChanged(Entry);
  return true;
}

bool TFrameRenameRoute::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FListView) return TFrameScaled::eventFilter(Watched, Event);
  return RenameListKeyEvent(FListView, Event, [this](int Key, const QModelIndex& Row) {
    int Column = -1;
    // F2 opens the name when names are editable, otherwise the number. Any other key the helper
    // passes on opens the number only when both columns are editable.
    if (Key == Qt::Key_F2)
      Column = FNamesEditable     ? TRenameRouteModel::ColUploadName
               : FNumbersEditable ? TRenameRouteModel::ColUploadNumber
                                  : -1;
    else if (FNamesEditable && FNumbersEditable)
      Column = TRenameRouteModel::ColUploadNumber;
    if (Column >= 0) FListView->edit(Row.siblingAtColumn(Column));
  });
}
