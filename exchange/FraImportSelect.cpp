/*
 * Builds the selection page: a grouped, checkable tree of the point records in which the user
 * ticks what to import, with group rows drawn as bars by TImportSelectDelegate. TImportSelectModel
 * holds the records, the kind, the sort order and the check states. The page sets the column
 * widths, hides the columns that the model does not show for the kind, mirrors the model's sort in
 * the header, and expands all groups after each model reset. Kind 5 is treated as routes in the
 * captions and in Validate, and any other kind as waypoints. Validate checks the ticks before the
 * wizard moves on.
 */
#include "FraImportSelect.h"

#include "DataSelectPages.h"
#include "ImportSelectModel.h"

#include <core/GroupedTreeView.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvDrawing.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr TLanguageStrings TextInfoWaypoints = {
    "Select the waypoints you want to import.", "Selecteer de waypoints die u wilt importeren.",
    "Wählen Sie die Wegpunkte aus, die Sie importieren möchten.",
    "Sélectionnez les waypoints que vous voulez importer.", "Seleccione los waypoints que desea importar.",
    "Selezionare i waypoint da importare.", "Vælg de waypoints, du vil importere.",
    "Välj de waypoints du vill importera."};
constexpr TLanguageStrings TextInfoRoutes = {
    "Select the route points you want to import", "Selecteer de routepunten die u wilt importeren",
    "Wählen Sie die Routenpunkte aus, die Sie importieren möchten",
    "Sélectionnez les points de route que vous voulez importer",
    "Seleccione los puntos de ruta que desea importar", "Selezionare i punti di rotta da importare",
    "Vælg de rutepunkter, du vil importere", "Välj de ruttpunkter du vill importera"};
constexpr TLanguageStrings TextTabWaypoints = {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints",
                                               "Waypoints", "Waypoint",  "Waypoints", "Waypoints"};
constexpr TLanguageStrings TextTabRoutes = {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"};
constexpr TLanguageStrings TextNoWaypoints = {
    "You have checked no waypoints.\r\n\r\nPlease check at least one waypoint in the list to import.",
    "U heeft geen waypoints aangevinkt.\r\n\r\nVink ten minste één waypoint in de lijst aan om te importeren.",
    "Sie haben keine Wegpunkte markiert.\r\n\r\nBitte markieren Sie mindestens einen Wegpunkt in der Liste, um ihn "
    "zu importieren.",
    "Vous n'avez coché aucun waypoint.\r\n\r\nVeuillez cocher au moins un waypoint de la liste à importer.",
    "No ha marcado ningún waypoint.\r\n\r\nMarque al menos un waypoint de la lista para importarlo.",
    "Non è stato selezionato alcun waypoint.\r\n\r\nSelezionare almeno un waypoint dell'elenco da importare.",
    "Du har ikke markeret nogen waypoints.\r\n\r\nMarkér mindst ét waypoint på listen for at importere.",
    "Du har inte markerat några waypoints.\r\n\r\nMarkera minst en waypoint i listan för att importera."};
constexpr TLanguageStrings TextNoRoutes = {
    "No routes can be imported.\r\n\r\nA route needs to contain at least 2 valid (checked) routepoints to import.",
    "Er kunnen geen routes worden geïmporteerd.\r\n\r\nEen route moet ten minste 2 geldige (aangevinkte) routepunten "
    "bevatten om te importeren.",
    "Es können keine Routen importiert werden.\r\n\r\nEine Route muss mindestens 2 gültige (markierte) Routenpunkte "
    "enthalten, um importiert zu werden.",
    "Aucune route ne peut être importée.\r\n\r\nUne route doit contenir au moins 2 points de route valides (cochés) "
    "pour être importée.",
    "No se puede importar ninguna ruta.\r\n\r\nUna ruta debe contener al menos 2 puntos de ruta válidos (marcados) "
    "para importarse.",
    "Nessuna rotta può essere importata.\r\n\r\nUna rotta deve contenere almeno 2 punti di rotta validi (selezionati) "
    "per essere importata.",
    "Ingen ruter kan importeres.\r\n\r\nEn rute skal indeholde mindst 2 gyldige (markerede) rutepunkter for at "
    "kunne importeres.",
    "Inga rutter kan importeras.\r\n\r\nEn rutt måste innehålla minst 2 giltiga (markerade) ruttpunkter för att "
    "kunna importeras."};
constexpr TLanguageStrings TextSomeRoutes = {
    "Not all routes can be imported.\r\n\r\nA route needs to contain at least 2 valid (checked) routepoints to "
    "import.\r\n\r\nDo you want to conitunue without importing the invalid route(s)?",
    "Niet alle routes kunnen worden geïmporteerd.\r\n\r\nEen route moet ten minste 2 geldige (aangevinkte) "
    "routepunten bevatten om te importeren.\r\n\r\nWilt u doorgaan zonder de ongeldige route(s) te importeren?",
    "Nicht alle Routen können importiert werden.\r\n\r\nEine Route muss mindestens 2 gültige (markierte) "
    "Routenpunkte enthalten, um importiert zu werden.\r\n\r\nMöchten Sie fortfahren, ohne die ungültige(n) Route(n) "
    "zu importieren?",
    "Toutes les routes ne peuvent pas être importées.\r\n\r\nUne route doit contenir au moins 2 points de route "
    "valides (cochés) pour être importée.\r\n\r\nVoulez-vous continuer sans importer les routes non valides ?",
    "No se pueden importar todas las rutas.\r\n\r\nUna ruta debe contener al menos 2 puntos de ruta válidos "
    "(marcados) para importarse.\r\n\r\n¿Desea continuar sin importar las rutas no válidas?",
    "Non tutte le rotte possono essere importate.\r\n\r\nUna rotta deve contenere almeno 2 punti di rotta validi "
    "(selezionati) per essere importata.\r\n\r\nContinuare senza importare le rotte non valide?",
    "Ikke alle ruter kan importeres.\r\n\r\nEn rute skal indeholde mindst 2 gyldige (markerede) rutepunkter for at "
    "kunne importeres.\r\n\r\nVil du fortsætte uden at importere de ugyldige ruter?",
    "Alla rutter kan inte importeras.\r\n\r\nEn rutt måste innehålla minst 2 giltiga (markerade) ruttpunkter för att "
    "kunna importeras.\r\n\r\nVill du fortsätta utan att importera de ogiltiga rutterna?"};

// These are the starting widths in pixels, one per model column in column order; the constructor
// may widen latitude and longitude.
constexpr int ColumnWidths[TImportSelectModel::ColumnCount] = {75, 50, 175, 100, 100, 125, 75, 125, 125, 75};

// Group rows are one bar across the row (a frame in the window colour around a button-face fill),
// the check box of all their points in the Import column and their key over the other columns;
// the other rows are the program's grouped-list rows.
class TImportSelectDelegate final : public TGroupedItemDelegate {
 public:
  explicit TImportSelectDelegate(TGroupedTreeView* View) : TGroupedItemDelegate(View) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // Only rows that the model marks with ImportGroupRole get the bar; all other rows go to the
    // base delegate.
    if (!Index.data(TImportSelectModel::ImportGroupRole).toBool()) {
      TGroupedItemDelegate::paint(Painter, Option, Index);
      return;
    }
    const QHeaderView* Header = FView->header();
    const QPalette& Pal = Option.palette;
    const int Logical = Index.column();
    // First and Last compare visual positions, so the frame stays at the row's outer ends when
    // columns are moved. Last subtracts the hidden sections from the header's count.
    const bool First = Header->visualIndex(Logical) == 0;
    const bool Last = Header->visualIndex(Logical) == Header->count() - 1 - Header->hiddenSectionCount();
    const QRect Cell = Option.rect;
    Painter->save();
    // Two fills make the frame. The whole cell is filled with the window colour, then the cell
    // minus 1 pixel at the top and bottom, and at the row's outer ends, is filled with the button
    // colour.
    Painter->fillRect(Cell, Pal.color(QPalette::Base));
    Painter->fillRect(Cell.adjusted(First ? 1 : 0, 1, Last ? -1 : 0, -1), Pal.color(QPalette::Button));
    if (Logical == TImportSelectModel::ColumnImport) {
      QStyleOptionViewItem Opt(Option);
      initStyleOption(&Opt, Index);
      // The check box shows the group row's own check state, drawn in the Import column.
      DrawCellCheckBox(*Painter, Opt, Index.data(Qt::CheckStateRole).toInt());
    } else {
      // The key runs from the end of the Import column to the end of the row; each cell draws its part.
      const int Left = Header->sectionViewportPosition(TImportSelectModel::ColumnImport) +
                       Header->sectionSize(TImportSelectModel::ColumnImport) + 3;
      // For example, an Import column at viewport x 0 that is 75 wide gives Left 78, and an
      // 800-pixel viewport makes the text box 719 wide. Every cell draws the same text box clipped
      // to itself, so the key reads as one line across the cells. std::max keeps the width at 0 or
      // more in a narrow view.
      const QRect Text(Left, Cell.top(), std::max(0, FView->viewport()->width() - Left - 3), Cell.height());
      QFont Font = Option.font;
      Font.setBold(true);
      Font.setPointSize(7);
      Painter->setFont(Font);
      Painter->setPen(Pal.color(QPalette::ButtonText));
      Painter->setClipRect(Cell);
      // The key is the display text of column 0, elided in the middle when it does not fit.
      const QString Key = Index.siblingAtColumn(0).data(Qt::DisplayRole).toString();
      Painter->drawText(Text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        QFontMetrics(Font).elidedText(Key, Qt::ElideMiddle, Text.width()));
    }
    Painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize S = TGroupedItemDelegate::sizeHint(Option, Index);
    // Every row is at least 22 pixels high, whatever the base delegate asks for.
    S.setHeight(std::max(S.height(), 22));
    return S;
  }
};

}  // namespace

TFrameImportSelect::TFrameImportSelect(THarvex4NavEnv* Env, QWidget* Parent) : TFrameScaled(Parent), FEnv(Env) {
  QWidget* Information = CreateInformationStrip(this, FImageInformation, FLabelInformation);
  FModel = new TImportSelectModel(this);
  FListView = new TGroupedTreeView(this);
  FListView->setItemDelegate(new TImportSelectDelegate(FListView));
  FListView->SetCellCheckBoxes(true);
  FListView->setModel(FModel);
  FListView->setSelectionMode(QAbstractItemView::NoSelection);
  FListView->setFocusPolicy(Qt::StrongFocus);
  QHeaderView* Header = FListView->header();
  Header->setSortIndicatorShown(true);
  Header->setSectionsClickable(true);
  Header->setStretchLastSection(false);
  Header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int C = 0; C < TImportSelectModel::ColumnCount; ++C) FListView->setColumnWidth(C, ColumnWidths[C]);
  // Positions in seconds are wider than the columns' first width: room for the widest one.
  const int Position = FListView->fontMetrics().horizontalAdvance(QStringLiteral("000\u00B0 00' 00.0\" W")) + 16;
  // Position is the width of the sample text in the view's font plus 16 pixels. A column is only
  // ever widened, never narrowed below its ColumnWidths value.
  for (int C : {TImportSelectModel::ColumnLatitude, TImportSelectModel::ColumnLongitude})
    FListView->setColumnWidth(C, std::max(ColumnWidths[C], Position));
  connect(Header, &QHeaderView::sectionClicked, this, [this](int Column) {
    // The model does the sorting; the indicator is then set from the model's own sort column and
    // order.
    FModel->HeaderClick(Column);
    FListView->header()->setSortIndicator(FModel->SortColumn(), FModel->SortOrder());
  });
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    // After every model reset the groups are opened again and the header indicator follows the
    // model.
    FListView->expandAll();
    FListView->header()->setSortIndicator(FModel->SortColumn(), FModel->SortOrder());
  });
  FPopup = new TListViewPopup(FListView, true);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Information);
  Layout->addWidget(FListView, 1);
  // Without an environment, position format 2 is used, the same as in SetRecords.
  FModel->SetPositionFormat(Env ? Env->PositionFormat : 2);
  // The page starts with kind 4, which is not 5 and so is treated as the waypoint case. SetKind
  // also hides columns and sets the captions.
  SetKind(4);
}

TFrameImportSelect::~TFrameImportSelect() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }

void TFrameImportSelect::ApplyCaptions() {
  FLabelInformation->setText(LangStr(FKind == 5 ? TextInfoRoutes : TextInfoWaypoints));
  setWindowTitle(LangStr(FKind == 5 ? TextTabRoutes : TextTabWaypoints));
}

void TFrameImportSelect::SetKind(int Kind) {
  FKind = Kind;
  FModel->SetKind(Kind);
  // Columns are hidden as the model decides for the new kind; the hidden count also feeds the
  // delegate's Last test.
  for (int C = 0; C < TImportSelectModel::ColumnCount; ++C) FListView->setColumnHidden(C, !FModel->IsColumnShown(C));
  ApplyCaptions();
}

void TFrameImportSelect::SetRecords(std::vector<TPointData>& Records) {
  // The format is read again from the environment, so the positions show in its current format.
  FModel->SetPositionFormat(FEnv ? FEnv->PositionFormat : 2);
  // The model keeps a pointer to Records and not a copy, so the vector must outlive the page's use
  // of it.
  FModel->SetRecords(&Records);
}

bool TFrameImportSelect::Validate() {
  if (FKind != 5) {
    // Waypoints pass when at least one point in the whole list is checked.
    if (FModel->CheckedCount() > 0) return true;
    MessageDlg(LangStr(TextNoWaypoints), mtError, {mbOK}, 0);
    return false;
  }
  // Each group is a route, and a route with 0 or 1 checked points counts as blocked. For example,
  // checked counts of 5, 1 and 0 give 2 blocked routes of 3, so the user is asked; counts of 1 and
  // 0 give 2 of 2, which is an error. With no groups both counts are 0 and the page passes.
  const int Routes = FModel->GroupCount();
  int Blocked = 0;
  for (int G = 0; G < Routes; ++G) Blocked += FModel->CheckedCount(G) <= 1;
  if (Blocked == 0) return true;
  if (Blocked == Routes) {
    MessageDlg(LangStr(TextNoRoutes), mtError, {mbOK}, 0);
    return false;
  }
  // Yes lets the wizard go on, and No keeps the user on this page.
  return MessageDlg(LangStr(TextSomeRoutes), mtWarning, {mbYes, mbNo}, 0) == mrYes;
}
