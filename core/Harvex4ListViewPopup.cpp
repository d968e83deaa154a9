/*
 * Builds and runs the right-click menu of a check-box list or tree view: select all, select none,
 * and two actions that set or clear the check box of rows. The constructor creates the menu's
 * actions and hooks the view's context-menu request to ShowAt. On aboutToShow, MenuPopup shows and
 * enables items for the model as it is now. The check actions call SetChecks, which writes check
 * states through the model's setData. In import mode the select items are hidden, and children of
 * roots are checked or unchecked whether selected or not.
 */
#include "Harvex4ListViewPopup.h"

#include "LanguageStrings.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMenu>

namespace {

// Each text has one entry per language; LangStr picks the one for the current language when
// SetLanguageTexts runs.
constexpr TLanguageStrings TextSelectAll = {"Select all",      "Alles selecteren",  "Alles auswählen", "Tout sélectionner",
                                            "Seleccionar todo", "Seleziona tutto", "Vælg alle",       "Markera alla"};
constexpr TLanguageStrings TextSelectNone = {"Select none",     "Niets selecteren",   "Nichts auswählen",
                                             "Ne rien sélectionner", "No seleccionar nada", "Deseleziona tutto",
                                             "Vælg ingen",      "Markera inga"};
constexpr TLanguageStrings TextImportAll = {"Import everything",  "Alles importeren",   "Alles importieren",
                                            "Tout importer",      "Importar todo",      "Importa tutto",
                                            "Importér alt",       "Importera allt"};
constexpr TLanguageStrings TextImportNothing = {"Import nothing",   "Niets importeren", "Nichts importieren",
                                                "Ne rien importer", "No importar nada", "Non importare nulla",
                                                "Importér intet",   "Importera inget"};
constexpr TLanguageStrings TextMakeVisible = {"Make selection visible",       "Selectie zichtbaar maken",
                                              "Auswahl sichtbar machen",      "Rendre la sélection visible",
                                              "Hacer visible la selección",   "Rendi visibile la selezione",
                                              "Gør markeringen synlig",       "Gör markeringen synlig"};
constexpr TLanguageStrings TextMakeInvisible = {"Make all invisible",         "Alles onzichtbaar maken",
                                                "Alles unsichtbar machen",    "Tout rendre invisible",
                                                "Hacer todo invisible",       "Rendi tutto invisibile",
                                                "Gør alt usynligt",           "Gör allt osynligt"};

// A row takes part only when its model gives any value for the check-state role, so rows without a
// box are skipped both when detecting boxes and when setting them.
bool HasCheck(const QModelIndex& I) { return I.data(Qt::CheckStateRole).isValid(); }

}  // namespace

// The popup, its menu and the view are tied as Qt children: the popup and the menu are parented to
// the view and are deleted with it.
TListViewPopup::TListViewPopup(QAbstractItemView* Tree, bool ImportMode)
    : QObject(Tree), FTree(Tree), FImportMode(ImportMode), FMenu(new QMenu(Tree)) {
  FSelectAll = FMenu->addAction(QString(), this, &TListViewPopup::SelectAllClick);
  FSelectNone = FMenu->addAction(QString(), this, &TListViewPopup::SelectNoneClick);
  FMenu->addSeparator();
  // Both check actions share SetChecks and differ only in the state they write.
  FCheck = FMenu->addAction(QString(), this, [this] { SetChecks(true); });
  FUncheck = FMenu->addAction(QString(), this, [this] { SetChecks(false); });
  connect(FMenu, &QMenu::aboutToShow, this, &TListViewPopup::MenuPopup);
  // Without the custom policy the view would not emit customContextMenuRequested, and the menu
  // would never open.
  Tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Tree, &QWidget::customContextMenuRequested, this, &TListViewPopup::ShowAt);
  // Texts are set last, after every action exists; callers run it again after a language change.
  SetLanguageTexts();
}

void TListViewPopup::SetLanguageTexts() {
  FSelectAll->setText(LangStr(TextSelectAll));
  FSelectNone->setText(LangStr(TextSelectNone));
  // The same two actions are worded by mode: in import mode they import or skip rows, otherwise
  // they show or hide them.
  FCheck->setText(LangStr(FImportMode ? TextImportAll : TextMakeVisible));
  FUncheck->setText(LangStr(FImportMode ? TextImportNothing : TextMakeInvisible));
}

// The request gives a position in viewport coordinates, so it is mapped from the viewport, not
// from the view itself, before popup.
void TListViewPopup::ShowAt(const QPoint& Pos) { FMenu->popup(FTree->viewport()->mapToGlobal(Pos)); }

void TListViewPopup::MenuPopup() {
  const QAbstractItemModel* M = FTree->model();
  const int Roots = M ? M->rowCount() : 0;
  FSelectAll->setVisible(ShowSelectItems());
  FSelectNone->setVisible(ShowSelectItems());
  // An empty or missing model leaves the select items visible but disabled.
  FSelectAll->setEnabled(Roots > 0);
  FSelectNone->setEnabled(Roots > 0);
  // The list has check boxes when a root without children, or a child of a root, has a check state.
  bool Checks = false;
  // The search stops at the first row with a box; only roots and their direct children are looked
  // at, never deeper levels.
  for (int R = 0; R < Roots && !Checks; ++R) {
    const QModelIndex Root = M->index(R, 0);
    const int Children = M->rowCount(Root);
    if (Children == 0) Checks = HasCheck(Root);
    for (int C = 0; C < Children && !Checks; ++C) Checks = HasCheck(M->index(C, 0, Root));
  }
  const bool AnySelected = FTree->selectionModel() && FTree->selectionModel()->hasSelection();
  for (QAction* A : {FCheck, FUncheck}) {
    A->setVisible(Checks);
    // In import mode the check actions work on all children, so they need no selection; otherwise
    // they are enabled only while something is selected.
    A->setEnabled(FImportMode || AnySelected);
  }
}

void TListViewPopup::SelectAllClick() {
  FTree->selectAll();
  FTree->setFocus();
}

void TListViewPopup::SelectNoneClick() {
  FTree->clearSelection();
  FTree->setFocus();
}

// Writes Checked or Unchecked to each row with a box that qualifies: a root without children when
// selected, and a child of a root when selected or, in import mode, always. A root with children
// is never set itself.
void TListViewPopup::SetChecks(bool Checked) {
  QAbstractItemModel* M = FTree->model();
  const QItemSelectionModel* Sel = FTree->selectionModel();
  const auto Selected = [Sel](const QModelIndex& I) { return Sel && Sel->isSelected(I); };
  const QVariant State = Checked ? Qt::Checked : Qt::Unchecked;
  // Each change reaches the model's owner through its dataChanged, as a click on the box would.
  for (int R = 0; R < M->rowCount(); ++R) {
    const QModelIndex Root = M->index(R, 0);
    const int Children = M->rowCount(Root);
    if (Children == 0 && HasCheck(Root) && Selected(Root)) M->setData(Root, State, Qt::CheckStateRole);
    for (int C = 0; C < Children; ++C) {
      const QModelIndex Child = M->index(C, 0, Root);
      if (HasCheck(Child) && (FImportMode || Selected(Child))) M->setData(Child, State, Qt::CheckStateRole);
    }
  }
  // Focus goes back to the view so that keyboard use goes on in the list after a menu click.
  FTree->setFocus();
}
