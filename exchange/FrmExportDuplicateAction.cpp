/*
 * Builds and runs the modal question asked when a route's file already exists: a data-select page
 * whose label names the file, three radio choices (keep, overwrite, rename), an apply-to-all check
 * box, and OK and Cancel buttons. The constructor lays out the page and then sizes the dialog from
 * its layout and the screen room. Execute creates the form on its own stack and runs it. It then
 * reads the radio buttons and the check box back into Action and ApplyToAll, whichever button
 * closed the dialog. The page taken from AddDataSelectPage is handed back by the destructor
 * through ReleaseDataSelectPage.
 */
#include "FrmExportDuplicateAction.h"

#include "DialogFit.h"

#include <core/LanguageStrings.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each table holds eight strings, and LangStr picks the one for the current language;
// TextMessage's %1 receives the file name passed to the constructor.
constexpr TLanguageStrings TextCaption = {"Duplicate route",  "Dubbele route",   "Doppelte Route", "Route en double",
                                          "Ruta duplicada",   "Rotta duplicata", "Dobbelt rute",   "Dubblett av rutt"};
constexpr TLanguageStrings TextOk = {"OK", "OK", "OK", "OK", "Aceptar", "OK", "OK", "OK"};
constexpr TLanguageStrings TextCancel = {"Cancel",   "Annuleren", "Abbrechen", "Annuler",
                                         "Cancelar", "Annulla",   "Annuller",  "Avbryt"};
constexpr TLanguageStrings TextCheckBox = {
    "Use the above action for all duplicate routes",
    "De bovenstaande actie voor alle dubbele routes gebruiken",
    "Die obige Aktion für alle doppelten Routen verwenden",
    "Appliquer l'action ci-dessus à toutes les routes en double",
    "Usar la acción anterior para todas las rutas duplicadas",
    "Usa l'azione sopra per tutte le rotte duplicate",
    "Brug ovenstående handling for alle dobbelte ruter",
    "Använd åtgärden ovan för alla dubbla rutter"};
constexpr TLanguageStrings TextAction = {
    "What would you like to do about this:", "Wat wilt u hieraan doen:", "Wie möchten Sie vorgehen:",
    "Que voulez-vous faire :", "¿Qué desea hacer?", "Cosa volete fare:",
    "Hvad vil du gøre ved det:", "Vad vill du göra åt detta:"};
constexpr TLanguageStrings TextMessage = {
    "Route '%1' already exists in the route export folder.",
    "Route '%1' bestaat al in de exportmap voor routes.",
    "Die Route '%1' existiert bereits im Exportordner für Routen.",
    "La route '%1' existe déjà dans le dossier d'exportation des routes.",
    "La ruta '%1' ya existe en la carpeta de exportación de rutas.",
    "La rotta '%1' esiste già nella cartella di esportazione delle rotte.",
    "Ruten '%1' findes allerede i eksportmappen for ruter.",
    "Rutten '%1' finns redan i exportmappen för rutter."};
constexpr TLanguageStrings TextKeep = {"Keep the existing route",   "De bestaande route behouden",
                                       "Die vorhandene Route behalten", "Conserver la route existante",
                                       "Conservar la ruta existente", "Mantieni la rotta esistente",
                                       "Behold den eksisterende rute", "Behåll den befintliga rutten"};
constexpr TLanguageStrings TextOverwrite = {"Overwrite the existing route",     "De bestaande route overschrijven",
                                            "Die vorhandene Route überschreiben", "Remplacer la route existante",
                                            "Sobrescribir la ruta existente",    "Sovrascrivi la rotta esistente",
                                            "Overskriv den eksisterende rute",   "Skriv över den befintliga rutten"};
constexpr TLanguageStrings TextRename = {"Automatically rename the new route",
                                         "De nieuwe route automatisch hernoemen",
                                         "Die neue Route automatisch umbenennen",
                                         "Renommer automatiquement la nouvelle route",
                                         "Cambiar automáticamente el nombre de la nueva ruta",
                                         "Rinomina automaticamente la nuova rotta",
                                         "Omdøb automatisk den nye rute",
                                         "Byt automatiskt namn på den nya rutten"};

}  // namespace

TFormExportDuplicateAction::TFormExportDuplicateAction(const QString& Name) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowTitle(LangStr(TextCaption));
  auto* Pages = new QTabWidget(this);
  FPage = AddDataSelectPage(Pages, LangStr(TextCaption));
  // There is only the one page, so the tab bar is hidden and the tab widget only frames the page.
  Pages->tabBar()->hide();
  FPage.Label->setText(LangStr(TextMessage).arg(Name));

  QWidget* Area = FPage.Selection;
  auto* Line = new QFrame(Area);
  Line->setFrameShape(QFrame::HLine);
  Line->setFrameShadow(QFrame::Sunken);
  auto* LabelAction = new QLabel(LangStr(TextAction), Area);
  FKeep = new QRadioButton(LangStr(TextKeep), Area);
  FOverwrite = new QRadioButton(LangStr(TextOverwrite), Area);
  FRename = new QRadioButton(LangStr(TextRename), Area);
  FCheckBox = new QCheckBox(LangStr(TextCheckBox), Area);
  // Keep starts checked, so closing without touching the choices reports Action 0. The three
  // buttons share Area as parent, and Qt's auto-exclusive radio buttons therefore keep exactly one
  // of them checked.
  FKeep->setChecked(true);
  auto* AreaLayout = new QVBoxLayout(Area);
  AreaLayout->setContentsMargins(0, 0, 0, 0);
  AreaLayout->addWidget(Line);
  AreaLayout->addWidget(LabelAction);
  auto* Choices = new QVBoxLayout;
  // The 20-pixel left margin indents the choices under the question label.
  Choices->setContentsMargins(20, 0, 0, 0);
  for (QWidget* W : std::initializer_list<QWidget*>{FKeep, FOverwrite, FRename}) Choices->addWidget(W);
  AreaLayout->addLayout(Choices);
  // The stretch takes the spare height, keeping the check box at the bottom of the area.
  AreaLayout->addStretch();
  AreaLayout->addWidget(FCheckBox);

  auto* Buttons = new QDialogButtonBox(this);
  FButtonOk = Buttons->addButton(LangStr(TextOk), QDialogButtonBox::AcceptRole);
  FButtonCancel = Buttons->addButton(LangStr(TextCancel), QDialogButtonBox::RejectRole);
  // OK is the default button, so Enter accepts with the choice currently shown.
  FButtonOk->setDefault(true);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Pages, 1);
  Layout->addWidget(Buttons);
  // The designed size, wider where the file name has a part longer than the message's line (a name
  // without spaces), taller where the message wraps; within the screen where the name allows.
  FPage.Label->setMinimumWidth(WidestUnbreakable(FPage.Label->fontMetrics(), FPage.Label->text()));
  // Activating the layout first makes minimumSizeHint and heightForWidth reflect the widgets just
  // added.
  Layout->activate();
  const QSize Room = DialogRoom(nullptr);
  // The width is the larger of 592 and the layout's minimum, capped at the screen room. For
  // example, a minimum of 700 with room 1200 gives 700, and with room 500 gives 500.
  const int Width = std::min(std::max(592, minimumSizeHint().width()), Room.width());
  // The height is the largest of 264, the height the layout needs at that width, and the minimum
  // hint, capped at the room. For example, heightForWidth 310 and a hint of 280 give 310.
  resize(Width, std::min(std::max({264, heightForWidth(Width), minimumSizeHint().height()}), Room.height()));
}

TFormExportDuplicateAction::~TFormExportDuplicateAction() { ReleaseDataSelectPage(FPage); }

QString TFormExportDuplicateAction::Message() const { return FPage.Label->text(); }

// Action is chosen in order: Keep checked gives 0, otherwise Overwrite gives 1, otherwise 2. Both
// outputs are read after exec whatever the result, while the local form still exists.
bool TFormExportDuplicateAction::Execute(const QString& Name, uint8_t& Action, bool& ApplyToAll) {
  TFormExportDuplicateAction Form(Name);
  const bool Ok = Form.exec() == QDialog::Accepted;
  ApplyToAll = Form.FCheckBox->isChecked();
  Action = Form.FKeep->isChecked() ? 0 : Form.FOverwrite->isChecked() ? 1 : 2;
  return Ok;
}
