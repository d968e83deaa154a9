/*
 * Builds the chart manager dialog: a collection combo box above a check tree
 * (TInstalledChartsTreeModel in manager mode), chart counts below it, and a problems panel whose
 * link opens TFormChartErrors. Choosing a collection sets the view's charts from it and refreshes
 * the checks; checking a chart while a collection is chosen marks the dialog modified.
 * AskSaveCollection is the only path that writes checks back into a collection, and it is asked
 * before another collection is chosen, before the collection manager opens, and at closing. Every
 * close goes through done, which runs FormCloseQuery once. The window size is written by a timer
 * after moves and resizes; the maximised state is written by the destructor.
 */
#include "FrmChartManager.h"

#include "ChartDialogTexts.h"
#include "DesktopSettings.h"
#include "FrmChartCollections.h"
#include "FrmChartErrors.h"
#include "InstalledChartsTreeModel.h"

#include <core/KvHTMLHelp.h>
#include <core/KvImage.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibBinding.h>
#include <core/KvLibCharts.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/charts/KvZRC2Collections.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <map>

namespace {

constexpr int HelpChartManager = 3003;
const QString SettingsKey = QStringLiteral("Desktop\\ChartManager");
constexpr int MinWidth = 700, MinHeight = 500;
// Values stored under "State". SaveSettings writes only these two, and LoadSettings acts only on
// the maximised one.
constexpr int StateNormal = 0, StateMaximised = 2;

constexpr TLanguageStrings TextCaption = {"Chart manager",        "Kaartbeheer",          "Kartenverwaltung",
                                          "Gestionnaire de cartes", "Gestor de cartas",   "Gestione carte",
                                          "Korthåndtering",       "Sjökortshanterare"};
constexpr TLanguageStrings TextManage = {"&Manage...",   "&Beheren...", "&Verwalten...", "&Gérer...",
                                         "&Gestionar...", "&Gestisci...", "&Administrer...", "&Hantera..."};
constexpr TLanguageStrings TextSaveAs = {"&Save as...",     "&Opslaan als...", "&Speichern unter...", "&Enregistrer sous...",
                                         "&Guardar como...", "&Salva come...",  "&Gem som...",          "&Spara som..."};
constexpr TLanguageStrings TextChartCollection = {"Chart c&ollection:", "Kaart&collectie:",   "Karten&sammlung:",
                                                  "C&ollection de cartes :", "C&olección de cartas:", "Racc&olta di carte:",
                                                  "K&ortsamling:",      "Sj&ökortssamling:"};
constexpr TLanguageStrings TextTotal = {"Total number:", "Totaal aantal:", "Gesamtzahl:", "Nombre total :",
                                        "Número total:", "Numero totale:", "Antal i alt:", "Totalt antal:"};
constexpr TLanguageStrings TextSelected = {"selected:",     "geselecteerd:", "ausgewählt:", "sélectionnées :",
                                           "seleccionadas:", "selezionate:", "valgt:",      "valda:"};
constexpr TLanguageStrings TextProblems = {
    "%1 chart(s) with problems found which cannot be used.",
    "%1 kaart(en) met problemen gevonden die niet gebruikt kunnen worden.",
    "%1 Karte(n) mit Problemen gefunden, die nicht verwendet werden können.",
    "%1 carte(s) présentant des problèmes et inutilisables.",
    "Se encontraron %1 carta(s) con problemas que no se pueden usar.",
    "Trovate %1 carte con problemi che non possono essere usate.",
    "%1 kort med problemer fundet, som ikke kan bruges.",
    "%1 sjökort med problem hittades som inte kan användas."};
constexpr TLanguageStrings TextProblemsShow = {
    "Click here for more information about these problems", "Klik hier voor meer informatie over deze problemen",
    "Hier klicken für weitere Informationen zu diesen Problemen", "Cliquez ici pour en savoir plus sur ces problèmes",
    "Haga clic aquí para más información sobre estos problemas", "Fare clic qui per ulteriori informazioni su questi problemi",
    "Klik her for at få mere at vide om disse problemer",   "Klicka här för mer information om dessa problem"};
constexpr TLanguageStrings TextCollectionChanged = {
    "The selected chart collection has changed.", "De geselecteerde kaartcollectie is gewijzigd.",
    "Die ausgewählte Kartensammlung wurde geändert.", "La collection de cartes sélectionnée a été modifiée.",
    "La colección de cartas seleccionada ha cambiado.", "La raccolta di carte selezionata è stata modificata.",
    "Den valgte kortsamling er ændret.",            "Den valda sjökortssamlingen har ändrats."};
constexpr TLanguageStrings TextSaveChanges = {
    "Do you wish to save the changes?", "Wilt u de wijzigingen opslaan?", "Möchten Sie die Änderungen speichern?",
    "Voulez-vous enregistrer les modifications ?", "¿Desea guardar los cambios?", "Salvare le modifiche?",
    "Vil du gemme ændringerne?",        "Vill du spara ändringarna?"};

// Makes a named label, bold on request. The label is owned by Parent through Qt's parent chain.
QLabel* NewLabel(QWidget* Parent, const char* Name, bool Bold = false) {
  auto* L = new QLabel(Parent);
  L->setObjectName(QString::fromLatin1(Name));
  if (Bold) {
    QFont F = L->font();
    F.setBold(true);
    L->setFont(F);
  }
  return L;
}

// Buttons made here are not auto-default, so Enter with a focused button still goes to Close, the
// one default button of the dialog.
QPushButton* NewButton(QWidget* Parent, const char* Name) {
  auto* B = new QPushButton(Parent);
  B->setObjectName(QString::fromLatin1(Name));
  B->setAutoDefault(false);
  return B;
}

// Writes every collection of the manager to its file. An error from Save is handed to RaiseKvError
// rather than dropped, so it leaves through the caller.
void SaveCollections(TInstalledCharts& Charts) {
  IKvError* Error = nullptr;
  Charts.CollectionManager()->Save(Error);
  RaiseKvError(Error);
}

}  // namespace

// Modal and on the stack; the dialog's destructor, and with it SaveSettings, runs when exec
// returns.
void ShowChartManager(TInstalledCharts& InstalledCharts, uint16_t ViewerBit, const QString& CaptionSuffix) {
  TFormChartManager Form(InstalledCharts, ViewerBit, CaptionSuffix, QApplication::activeWindow());
  Form.exec();
}

TFormChartManager::TFormChartManager(TInstalledCharts& InstalledCharts, uint16_t ViewerBit,
                                     const QString& CaptionSuffix, QWidget* Parent)
    : TFormScaled(Parent), FInstalledCharts(InstalledCharts), FViewerBit(ViewerBit), FCaptionSuffix(CaptionSuffix) {
  setObjectName(QStringLiteral("FormChartManager"));
  // Unlike the errors dialog, this one can be maximised. Its maximised state is stored and
  // restored.
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  setMinimumSize(MinWidth, MinHeight);

  FLabelChartCollection = NewLabel(this, "LabelChartCollection");
  FComboBoxChartCollections = new QComboBox(this);
  FComboBoxChartCollections->setObjectName(QStringLiteral("ComboBoxChartCollections"));
  FComboBoxChartCollections->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The label's mnemonic moves the focus to the combo box.
  FLabelChartCollection->setBuddy(FComboBoxChartCollections);
  FButtonCollectionManager = NewButton(this, "ButtonCollectionManager");
  FButtonCollectionSaveAs = NewButton(this, "ButtonCollectionSaveAs");

  // ViewerBit picks the bit of each chart's use mask that the checks show and change.
  FModel = new TInstalledChartsTreeModel(InstalledCharts, TInstalledChartsTreeModel::TMode::Manager, ViewerBit, this);
  FListViewCharts = new QTreeView(this);
  FListViewCharts->setObjectName(QStringLiteral("ListViewCharts"));
  FListViewCharts->setUniformRowHeights(true);
  FListViewCharts->setSelectionBehavior(QAbstractItemView::SelectRows);
  FListViewCharts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListViewCharts->setModel(FModel);
  FListViewCharts->setSortingEnabled(true);
  FListViewCharts->sortByColumn(0, Qt::AscendingOrder);
  // An empty tree gets no expand decoration or indentation.
  FListViewCharts->setRootIsDecorated(FModel->TotalCount() > 0);
  // Fixed starting widths for the first four columns. They are not stored, so every opening starts
  // with them.
  FListViewCharts->header()->resizeSection(0, 377);
  FListViewCharts->header()->resizeSection(1, 60);
  FListViewCharts->header()->resizeSection(2, 70);
  FListViewCharts->header()->resizeSection(3, 125);

  auto* Separator = new QFrame(this);
  Separator->setObjectName(QStringLiteral("BevelSeparator01"));
  Separator->setFrameShape(QFrame::HLine);
  FPanelInfo = new QWidget(this);
  FPanelInfo->setObjectName(QStringLiteral("PanelInfo"));
  // The panel is painted in the tooltip colours of the palette so that the problems message stands
  // out from the dialog.
  FPanelInfo->setAutoFillBackground(true);
  FPanelInfo->setBackgroundRole(QPalette::ToolTipBase);
  FImage = new TImage(FPanelInfo);
  FImage->setObjectName(QStringLiteral("Image"));
  FImage->SetPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16).toImage());
  FLabelProblems = NewLabel(FPanelInfo, "LabelProblems", true);
  FLabelProblems->setForegroundRole(QPalette::ToolTipText);
  FLabelProblemsShow = NewLabel(FPanelInfo, "LabelProblemsShow");
  FLabelProblemsShow->setTextFormat(Qt::RichText);
  // The link is reachable by keyboard as well as by mouse. linkActivated ignores the href and
  // opens the errors dialog modally on the same installed charts.
  FLabelProblemsShow->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(FLabelProblemsShow, &QLabel::linkActivated, this, [this] { TFormChartErrors::Execute(FInstalledCharts); });

  FLabelChartsTotal = NewLabel(this, "LabelChartsTotal");
  FLabelChartsTotalValue = NewLabel(this, "LabelChartsTotalValue", true);
  FLabelChartsSelected = NewLabel(this, "LabelChartsSelected");
  FLabelChartsSelectedValue = NewLabel(this, "LabelChartsSelectedValue", true);
  FButtonHelp = NewButton(this, "ButtonHelp");
  FButtonClose = NewButton(this, "ButtonClose");
  FButtonClose->setDefault(true);

  auto* Collections = new QHBoxLayout;
  Collections->addWidget(FLabelChartCollection);
  Collections->addWidget(FComboBoxChartCollections, 1);
  Collections->addWidget(FButtonCollectionManager);
  Collections->addWidget(FButtonCollectionSaveAs);
  auto* Info = new QHBoxLayout(FPanelInfo);
  Info->setContentsMargins(8, 4, 8, 4);
  Info->addWidget(FImage, 0, Qt::AlignTop);
  auto* InfoTexts = new QVBoxLayout;
  InfoTexts->addWidget(FLabelProblems);
  InfoTexts->addWidget(FLabelProblemsShow);
  Info->addLayout(InfoTexts, 1);
  FLabelProblems->setWordWrap(true);
  FLabelProblemsShow->setWordWrap(true);
  auto* Counts = new QHBoxLayout;
  Counts->addStretch(1);
  Counts->addWidget(FLabelChartsTotal);
  Counts->addWidget(FLabelChartsTotalValue);
  Counts->addWidget(FLabelChartsSelected);
  Counts->addWidget(FLabelChartsSelectedValue);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FButtonHelp);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonClose);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Collections);
  Main->addWidget(FListViewCharts, 1);
  Main->addLayout(Counts);
  Main->addWidget(Separator);
  Main->addWidget(FPanelInfo);
  Main->addLayout(Buttons);

  // activated fires only on a user choice, not on setCurrentIndex from code, so filling and
  // refilling the list never selects a collection by itself.
  connect(FComboBoxChartCollections, &QComboBox::activated, this, &TFormChartManager::SelectCollection);
  connect(FButtonCollectionManager, &QPushButton::clicked, this, &TFormChartManager::ButtonCollectionManagerClick);
  connect(FButtonCollectionSaveAs, &QPushButton::clicked, this, &TFormChartManager::ButtonCollectionSaveAsClick);
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpChartManager); });
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, FButtonHelp, &QPushButton::click);
  // Every change of the checks refreshes the counts and the problems panel.
  connect(FModel, &TInstalledChartsTreeModel::ChecksChanged, this, &TFormChartManager::UpdateCounts);
  // A check change counts as a change of the collection only while one is chosen. With no
  // collection in the combo box, nothing is offered for saving.
  FModel->OnChecked = [this](TInstalledChart*, bool) {
    if (FComboBoxChartCollections->currentIndex() >= 0) FModified = true;
  };
  // The layout is written once a move or resize has come to rest.
  FSizeTimer = new QTimer(this);
  // Restarted by every move and resize event, so a drag of the frame writes once, 300 ms after it
  // stops, instead of on every step.
  FSizeTimer->setSingleShot(true);
  FSizeTimer->setInterval(300);
  connect(FSizeTimer, &QTimer::timeout, this, [this] {
    // A maximised or minimised size is not stored; the stored width and height stay those of the
    // normal window.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) return;
    WriteDesktopInteger(SettingsKey, "Width", width());
    WriteDesktopInteger(SettingsKey, "Height", height());
  });

  // Registered so the warning icon follows the night view; undone in the destructor.
  RegisterNightScreenImage(NightScreen(), FImage);
  // The list is filled before the texts and counts. UpdateCounts comes last because it uses the
  // language strings and the model's counts.
  FillCollectionList();
  LoadSettings();
  SetLanguageTexts();
  UpdateCounts();
  // The separator belongs to the problems panel: both show only with problems (counted once).
  Separator->setVisible(FModel->ProblemCount() > 0);
}

// The image is unregistered while it still exists: the child widgets are deleted only later, by
// the base class destructor. Only the state is saved here, since the size is written by the timer.
TFormChartManager::~TFormChartManager() {
  UnregisterNightScreenImage(NightScreen(), FImage);
  SaveSettings();
}

void TFormChartManager::SetLanguageTexts() {
  // An empty suffix gives the plain caption; otherwise the caption reads "Chart manager - "
  // followed by the suffix.
  setWindowTitle(FCaptionSuffix.isEmpty() ? LangStr(TextCaption) : LangStr(TextCaption) + QStringLiteral(" - ") + FCaptionSuffix);
  FButtonClose->setText(LangStr(ChartTexts::Close));
  FButtonHelp->setText(LangStr(ChartTexts::Help));
  FButtonCollectionManager->setText(LangStr(TextManage));
  FButtonCollectionSaveAs->setText(LangStr(TextSaveAs));
  FLabelChartCollection->setText(LangStr(TextChartCollection));
  FLabelChartsTotal->setText(LangStr(TextTotal));
  FLabelChartsSelected->setText(LangStr(TextSelected));
}

void TFormChartManager::UpdateCounts() {
  // The numbers are padded with a space on each side.
  FLabelChartsTotalValue->setText(u' ' + QString::number(FModel->TotalCount()) + u' ');
  FLabelChartsSelectedValue->setText(u' ' + QString::number(FModel->SelectedCount()) + u' ');
  FLabelProblems->setText(LangStr(TextProblems).arg(FModel->ProblemCount()));
  // The text is escaped because the label shows rich text. The href is never read.
  FLabelProblemsShow->setText(QStringLiteral("<a href=\"#problems\">") + LangStr(TextProblemsShow).toHtmlEscaped() +
                              QStringLiteral("</a>"));
  // The panel shows only when the model has problems. The separator was shown or hidden once, in
  // the constructor.
  FPanelInfo->setVisible(FModel->ProblemCount() > 0);
}

// Rebuilds the combo box from the collection manager and leaves no collection chosen. FModified
// and FSelectedCollection are cleared with it, and the checks are not touched.
void TFormChartManager::FillCollectionList() {
  FModified = false;
  FSelectedCollection = nullptr;
  // Sorted by name without regard to case; of names equal so, the first collection stays.
  std::map<QString, IZRC2ChartCollection*> Names;
  IZRC2ChartCollectionManager* Manager = FInstalledCharts.CollectionManager();
  // Without a manager the list stays empty.
  for (int32_t I = 0; Manager && I < Manager->GetCount(); ++I) {
    IZRC2ChartCollection* C = Manager->GetCollection(I);
    // The key is the case-folded name, and emplace keeps an existing entry. With "Coast" at index
    // 0 and "coast" at index 2, only the one at index 0 is listed.
    Names.emplace(GetChartCollectionName(C).toCaseFolded(), C);
  }
  // Blocks the combo box's signals so that nothing reacts while the list is rebuilt.
  QSignalBlocker Block(FComboBoxChartCollections);
  FComboBoxChartCollections->clear();
  for (const auto& [Key, C] : Names)
    FComboBoxChartCollections->addItem(GetChartCollectionName(C), QVariant::fromValue(static_cast<void*>(C)));
  // No item is current, which matches FSelectedCollection being null.
  FComboBoxChartCollections->setCurrentIndex(-1);
}

void TFormChartManager::RefillCollectionsKeeping(const QString& Name) {
  FillCollectionList();
  // MatchFixedString without MatchCaseSensitive compares without regard to case, as the names were
  // sorted. An absent name gives -1, and then nothing is chosen.
  const int Index = FComboBoxChartCollections->findText(Name, Qt::MatchFixedString);
  QSignalBlocker Block(FComboBoxChartCollections);
  FComboBoxChartCollections->setCurrentIndex(Index);
  // Only the pointer is taken; the view's charts and the checks stay as they were, and FModified
  // stays false after the refill.
  if (Index >= 0) FSelectedCollection = static_cast<IZRC2ChartCollection*>(FComboBoxChartCollections->itemData(Index).value<void*>());
}

// Index comes from the combo box's activated signal, or from ButtonCollectionSaveAsClick. An Index
// of -1 only refreshes the counts.
void TFormChartManager::SelectCollection(int Index) {
  if (Index >= 0) {
    // Saving may refill the list: the choice is remembered by name.
    const QString Name = FComboBoxChartCollections->itemText(Index);
    AskSaveCollection();
    // After a refill the same name may sit at another index, or be gone; then Index is -1 and
    // nothing is chosen. Whatever AskSaveCollection answered, a name that is still listed is
    // chosen.
    Index = FComboBoxChartCollections->findText(Name, Qt::MatchFixedString);
  }
  if (Index >= 0) {
    QSignalBlocker Block(FComboBoxChartCollections);
    FComboBoxChartCollections->setCurrentIndex(Index);
    FSelectedCollection = static_cast<IZRC2ChartCollection*>(FComboBoxChartCollections->itemData(Index).value<void*>());
    // Sets the use masks of the view's bit from the collection; UpdateCheckStates then makes the
    // tree show them.
    FInstalledCharts.SetViewerCharts(FSelectedCollection, FViewerBit);
    FModel->UpdateCheckStates();
    // Cleared after UpdateCheckStates, so any OnChecked fired while the checks follow the
    // collection does not leave the new collection marked as changed.
    FModified = false;
  }
  // Runs on every path, including an Index of -1.
  UpdateCounts();
}

void TFormChartManager::StoreCheckedCharts(IZRC2ChartCollection* Collection) const {
  // The collection becomes exactly the checked charts: cleared first, then filled from the model's
  // checked list.
  Collection->Clear();
  for (const TInstalledChart* Chart : FModel->CheckedCharts()) Collection->AddChart(&Chart->ChartGUID);
}

int TFormChartManager::AskSaveCollection() {
  // Nothing to ask without a chosen collection or without a change since it was chosen.
  if (!FSelectedCollection || !FModified) return mrNo;
  const int Answer = MessageDlg(LangStr(TextCollectionChanged) + QStringLiteral("\n\n") + LangStr(TextSaveChanges),
                                mtConfirmation, {mbYes, mbNo}, 0);
  // On No the checks stay as they are and FModified stays set, so the same question comes again at
  // the next choice or at closing.
  if (Answer != mrYes) return Answer;
  // Taken before the collection is refilled, so that a cancelled Save As leaves it exactly as it was.
  TKvPtr<IZRC2ChartCollection> Copy(FInstalledCharts.CollectionManager()->CopyCollection(FSelectedCollection));
  // The checks are written into the chosen collection before Save As, which starts from it.
  StoreCheckedCharts(FSelectedCollection);
  QString Name = GetChartCollectionName(FSelectedCollection);
  // Name goes in as the current collection's name and comes back as the name the user confirmed.
  if (!ExecuteChartCollectionSaveAs(FInstalledCharts, FViewerBit, Name)) {
    FSelectedCollection->Assign(Copy.get());
    return mrCancel;
  }
  // Save As may have replaced the chosen collection: the list holds only live collections again.
  RefillCollectionsKeeping(Name);
  // All collections are written to file only after a confirmed Save As, and after the refill, so
  // the list holds only live collections.
  SaveCollections(FInstalledCharts);
  return mrYes;
}

void TFormChartManager::ButtonCollectionSaveAsClick() {
  QString Name;
  // Name starts empty and comes back as the saved name. On cancel, nothing changes.
  if (!ExecuteChartCollectionSaveAs(FInstalledCharts, FViewerBit, Name)) return;
  FillCollectionList();
  // FillCollectionList has just cleared FSelectedCollection, so the AskSaveCollection inside
  // SelectCollection returns at once. The saved collection's charts then become the view's.
  if (!Name.isEmpty()) SelectCollection(FComboBoxChartCollections->findText(Name, Qt::MatchFixedString));
}

void TFormChartManager::ButtonCollectionManagerClick() {
  // The answer does not matter here: on No or on a cancelled Save As, the manager still opens.
  AskSaveCollection();
  ShowChartCollectionManager(FInstalledCharts);
  // The manager may have renamed or removed collections. The refill leaves none chosen, while the
  // checks stay.
  FillCollectionList();
}

bool TFormChartManager::FormCloseQuery() {
  // Only mrCancel keeps the dialog open; on No the changes to the collection are dropped, and the
  // checks are still applied below.
  if (FSelectedCollection && AskSaveCollection() == mrCancel) return false;
  // Reached on every close that the query allows, so the checked use masks take effect however the
  // dialog ends.
  FInstalledCharts.ApplySelection(true);
  return true;
}

void TFormChartManager::done(int Result) {
  // FClosing makes the close query run once. Once it has passed, a later done, for example from a
  // second close event, goes straight to the base class.
  if (!FClosing) {
    if (!FormCloseQuery()) return;
    FClosing = true;
  }
  TFormScaled::done(Result);
}

void TFormChartManager::closeEvent(QCloseEvent* Event) {
  // The close box goes the way of Escape: through the close query.
  Event->ignore();
  reject();
}

void TFormChartManager::LoadSettings() {
  // Unlike the errors dialog, there is no clamp to the minimum here: the defaults are the minimum,
  // and setMinimumSize keeps smaller stored values from taking effect.
  resize(ReadDesktopInteger(SettingsKey, "Width", MinWidth), ReadDesktopInteger(SettingsKey, "Height", MinHeight));
  if (const QScreen* S = QGuiApplication::primaryScreen()) move(S->availableGeometry().center() - rect().center());
  // A minimised state opens normal.
  if (ReadDesktopInteger(SettingsKey, "State", StateNormal) == StateMaximised) setWindowState(Qt::WindowMaximized);
}

void TFormChartManager::SaveSettings() {
  // Only the state is written here. Width and height come from the size timer, so a maximised
  // close keeps the normal size already stored.
  WriteDesktopInteger(SettingsKey, "State", isMaximized() ? StateMaximised : StateNormal);
}

void TFormChartManager::resizeEvent(QResizeEvent* Event) {
  TFormScaled::resizeEvent(Event);
  // Events during construction, such as the resize in LoadSettings, start no timer, so opening
  // never writes the size back.
  if (isVisible()) FSizeTimer->start();
}

void TFormChartManager::moveEvent(QMoveEvent* Event) {
  TFormScaled::moveEvent(Event);
  if (isVisible()) FSizeTimer->start();
}
