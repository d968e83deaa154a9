/*
 * Asks the user what to do when an imported item has the same name as one or more existing ones,
 * and returns the answer. The constructor shows the existing item or items next to the new one: a
 * single existing item gets a side built by MakeSide, several get a list view drawn by
 * TDuplicateRowDelegate. Below the sides come one radio button per offered action and an
 * apply-to-all check box. FitInto then sizes the hidden dialog to the room it is given: sides are
 * narrowed widest first, and the list is made tall enough to show every row when the height
 * allows. Execute runs the dialog modally, and TImportDialogQuestions passes its duplicate
 * questions to it and its continue questions to a message box.
 */
#include "FrmImportDuplicate.h"

#include "DialogFit.h"
#include "DuplicateListModel.h"
#include "ImportTexts.h"

#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// The kinds in the order of TDuplicateKind: the noun, its plural, and whether the item lives in
// the user database (profiles do not).
struct TNouns {
  // Each language's singular and plural noun, put into the %1 or %2 of the texts below.
  TLanguageStrings One, Many;
  // Chooses between the explanation texts that mention the user database and those that do not.
  bool InUserDatabase;
};

// NounsOf indexes this table by the int value of TDuplicateKind, so the entries must stay in enum
// order.
constexpr TNouns Nouns[] = {
    {{"waypoint group", "waypointgroep", "Wegpunktgruppe", "groupe de waypoints", "grupo de waypoints",
      "gruppo di waypoint", "waypointgruppe", "waypointgrupp"},
     {"waypoint groups", "waypointgroepen", "Wegpunktgruppen", "groupes de waypoints", "grupos de waypoints",
      "gruppi di waypoint", "waypointgrupper", "waypointgrupper"},
     true},
    {{"route", "route", "Route", "route", "ruta", "rotta", "rute", "rutt"},
     {"routes", "routes", "Routen", "routes", "rutas", "rotte", "ruter", "rutter"},
     true},
    {{"track", "track", "Track", "trace", "traza", "traccia", "spor", "spår"},
     {"tracks", "tracks", "Tracks", "traces", "trazas", "tracce", "spor", "spår"},
     true},
    {{"waypoint type", "waypointtype", "Wegpunkttyp", "type de waypoint", "tipo de waypoint", "tipo di waypoint",
      "waypointtype", "waypointtyp"},
     {"waypoint types", "waypointtypen", "Wegpunkttypen", "types de waypoint", "tipos de waypoint",
      "tipi di waypoint", "waypointtyper", "waypointtyper"},
     true},
    {{"waypoint", "waypoint", "Wegpunkt", "waypoint", "waypoint", "waypoint", "waypoint", "waypoint"},
     {"waypoints", "waypoints", "Wegpunkte", "waypoints", "waypoints", "waypoint", "waypoints", "waypoints"},
     true},
    {{"route profile", "routeprofiel", "Routenprofil", "profil de route", "perfil de ruta", "profilo di rotta",
      "ruteprofil", "ruttprofil"},
     {"route profiles", "routeprofielen", "Routenprofile", "profils de route", "perfiles de ruta",
      "profili di rotta", "ruteprofiler", "ruttprofiler"},
     false},
    {{"waypoint profile", "waypointprofiel", "Wegpunktprofil", "profil de waypoint", "perfil de waypoint",
      "profilo di waypoint", "waypointprofil", "waypointprofil"},
     {"waypoint profiles", "waypointprofielen", "Wegpunktprofile", "profils de waypoint", "perfiles de waypoint",
      "profili di waypoint", "waypointprofiler", "waypointprofiler"},
     false},
    {{"chart collection", "kaartcollectie", "Kartensammlung", "collection de cartes", "colección de cartas",
      "raccolta di carte", "søkortsamling", "sjökortssamling"},
     {"chart collections", "kaartcollecties", "Kartensammlungen", "collections de cartes", "colecciones de cartas",
      "raccolte di carte", "søkortsamlinger", "sjökortssamlinger"},
     false},
};
// Stops the build when a kind is added after ChartCollection without a noun entry; it does not
// catch entries in the wrong order.
static_assert(std::size(Nouns) == static_cast<size_t>(TDuplicateKind::ChartCollection) + 1);

// %1 is the singular noun; the track question uses CaptionTrack instead of this one.
constexpr TLanguageStrings Caption = {"Duplicate %1", "Dubbele %1", "Doppelt: %1", "Doublon : %1",
                                      "Duplicado: %1", "Duplicato: %1", "Dublet: %1", "Dubblett: %1"};
// The English caption of the track question is kept as it was always written.
constexpr TLanguageStrings CaptionTrack = {"Dulpicate track", "Dubbele track", "Doppelt: Track", "Doublon : trace",
                                           "Duplicado: traza", "Duplicato: traccia", "Dublet: spor", "Dubblett: spår"};
// The group box titles of the existing side and the new side. With several existing items,
// ExistingTitle gets the plural noun.
constexpr TLanguageStrings ExistingTitle = {"Existing %1", "Bestaande %1", "Vorhanden: %1", "Existant : %1",
                                            "Existente: %1", "Esistente: %1", "Eksisterende %1", "Befintlig: %1"};
constexpr TLanguageStrings NewTitle = {"New %1", "Nieuwe %1", "Neu: %1", "Nouveau : %1",
                                       "Nuevo: %1", "Nuovo: %1", "Ny %1", "Ny: %1"};
// Used when exactly one existing item is shown and the kind lives in the user database; Explain is
// used for the kinds that do not.
constexpr TLanguageStrings ExplainUser = {
    "A %1 with the same name already exists in the user database.",
    "Er bestaat al een %1 met dezelfde naam in de gebruikersdatabase.",
    "In der Benutzerdatenbank gibt es bereits dieses Element (%1) mit demselben Namen.",
    "Un élément (%1) du même nom existe déjà dans la base de données utilisateur.",
    "Ya existe un elemento (%1) con el mismo nombre en la base de datos del usuario.",
    "Esiste già un elemento (%1) con lo stesso nome nel database utente.",
    "Der findes allerede en %1 med samme navn i brugerdatabasen.",
    "Det finns redan en %1 med samma namn i användardatabasen."};
constexpr TLanguageStrings Explain = {
    "A %1 with the same name already exists.", "Er bestaat al een %1 met dezelfde naam.",
    "Es gibt bereits dieses Element (%1) mit demselben Namen.", "Un élément (%1) du même nom existe déjà.",
    "Ya existe un elemento (%1) con el mismo nombre.", "Esiste già un elemento (%1) con lo stesso nome.",
    "Der findes allerede en %1 med samme navn.", "Det finns redan en %1 med samma namn."};
// %1 is the number of existing items and %2 the plural noun. For example, three waypoint groups
// give "The user database already contains 3 waypoint groups with the same name."
constexpr TLanguageStrings Several = {
    "The user database already contains %1 %2 with the same name.",
    "De gebruikersdatabase bevat al %1 %2 met dezelfde naam.",
    "Die Benutzerdatenbank enthält bereits %1 %2 mit demselben Namen.",
    "La base de données utilisateur contient déjà %1 %2 du même nom.",
    "La base de datos del usuario ya contiene %1 %2 con el mismo nombre.",
    "Il database utente contiene già %1 %2 con lo stesso nome.",
    "Brugerdatabasen indeholder allerede %1 %2 med samme navn.",
    "Användardatabasen innehåller redan %1 %2 med samma namn."};
// Several of a name outside the user database (text format profiles).
constexpr TLanguageStrings SeveralOutside = {
    "There are already %1 %2 with the same name.", "Er zijn al %1 %2 met dezelfde naam.",
    "Es gibt bereits %1 %2 mit demselben Namen.",  "Il existe déjà %1 %2 du même nom.",
    "Ya existen %1 %2 con el mismo nombre.",       "Esistono già %1 %2 con lo stesso nome.",
    "Der findes allerede %1 %2 med samme navn.",   "Det finns redan %1 %2 med samma namn."};
// Offered for every kind except tracks, whose AddNew action is worded with RenameNew.
constexpr TLanguageStrings AddNew = {"Create a new %1 with the same name", "Maak een nieuwe %1 met dezelfde naam",
                                     "Neu anlegen (%1) mit demselben Namen", "Créer un nouvel élément (%1) du même nom",
                                     "Crear un nuevo elemento (%1) con el mismo nombre",
                                     "Crea un nuovo elemento (%1) con lo stesso nome",
                                     "Opret en ny %1 med samme navn", "Skapa en ny %1 med samma namn"};
constexpr TLanguageStrings RenameNew = {"Rename the new %1", "Hernoem de nieuwe %1", "Neues Element umbenennen (%1)",
                                        "Renommer le nouvel élément (%1)", "Cambiar el nombre del nuevo elemento (%1)",
                                        "Rinomina il nuovo elemento (%1)", "Omdøb den nye %1", "Byt namn på den nya %1"};
// The English text has %1 twice; QString::arg fills every occurrence of the lowest marker, so both
// get the noun.
constexpr TLanguageStrings UseExisting = {
    "Use the existing %1 instead of the new %1", "Gebruik de bestaande %1 in plaats van de nieuwe",
    "Vorhandenes Element verwenden (%1) statt des neuen", "Utiliser l'élément existant (%1) au lieu du nouveau",
    "Usar el elemento existente (%1) en lugar del nuevo", "Usa l'elemento esistente (%1) invece del nuovo",
    "Brug den eksisterende %1 i stedet for den nye", "Använd den befintliga %1 i stället för den nya"};
// The Selected variants are used when several existing items are listed, because the action then
// applies to the row chosen in the list.
constexpr TLanguageStrings UseSelected = {
    "Use the selected %1 instead of the new %1", "Gebruik de geselecteerde %1 in plaats van de nieuwe",
    "Ausgewähltes Element verwenden (%1) statt des neuen", "Utiliser l'élément sélectionné (%1) au lieu du nouveau",
    "Usar el elemento seleccionado (%1) en lugar del nuevo", "Usa l'elemento selezionato (%1) invece del nuovo",
    "Brug den valgte %1 i stedet for den nye", "Använd den valda %1 i stället för den nya"};
constexpr TLanguageStrings Overwrite = {
    "Overwrite the existing %1 with the new %1", "Overschrijf de bestaande %1 met de nieuwe",
    "Vorhandenes Element überschreiben (%1) mit dem neuen", "Remplacer l'élément existant (%1) par le nouveau",
    "Sobrescribir el elemento existente (%1) con el nuevo", "Sovrascrivi l'elemento esistente (%1) con il nuovo",
    "Overskriv den eksisterende %1 med den nye", "Skriv över den befintliga %1 med den nya"};
constexpr TLanguageStrings OverwriteSelected = {
    "Overwrite the selected %1 with the new %1", "Overschrijf de geselecteerde %1 met de nieuwe",
    "Ausgewähltes Element überschreiben (%1) mit dem neuen", "Remplacer l'élément sélectionné (%1) par le nouveau",
    "Sobrescribir el elemento seleccionado (%1) con el nuevo", "Sovrascrivi l'elemento selezionato (%1) con il nuovo",
    "Overskriv den valgte %1 med den nye", "Skriv över den valda %1 med den nya"};
// Has no %1 marker and names waypoint groups directly, so ActionText calls no arg on it.
constexpr TLanguageStrings Merge = {
    "Add the waypoints from the new waypoint group to the existing waypoint group",
    "Voeg de waypoints van de nieuwe waypointgroep toe aan de bestaande waypointgroep",
    "Die Wegpunkte der neuen Wegpunktgruppe der vorhandenen Wegpunktgruppe hinzufügen",
    "Ajouter les waypoints du nouveau groupe au groupe de waypoints existant",
    "Añadir los waypoints del nuevo grupo al grupo de waypoints existente",
    "Aggiungi i waypoint del nuovo gruppo al gruppo di waypoint esistente",
    "Tilføj waypoints fra den nye waypointgruppe til den eksisterende waypointgruppe",
    "Lägg till waypoints från den nya waypointgruppen i den befintliga waypointgruppen"};
constexpr TLanguageStrings MergeSelected = {
    "Add the waypoints from the new waypoint group to the selected waypoint group",
    "Voeg de waypoints van de nieuwe waypointgroep toe aan de geselecteerde waypointgroep",
    "Die Wegpunkte der neuen Wegpunktgruppe der ausgewählten Wegpunktgruppe hinzufügen",
    "Ajouter les waypoints du nouveau groupe au groupe de waypoints sélectionné",
    "Añadir los waypoints del nuevo grupo al grupo de waypoints seleccionado",
    "Aggiungi i waypoint del nuovo gruppo al gruppo di waypoint selezionato",
    "Tilføj waypoints fra den nye waypointgruppe til den valgte waypointgruppe",
    "Lägg till waypoints från den nya waypointgruppen i den valgte waypointgruppen"};

// Does no range check: Kind must be one of the enum's values, or the read falls outside the table.
const TNouns& NounsOf(TDuplicateKind Kind) { return Nouns[static_cast<int>(Kind)]; }

// Builds a radio button's label. Selected is true when several existing items are listed, so the
// text can refer to the selected one.
QString ActionText(TDuplicateKind Kind, TDuplicateAction Action, bool Selected) {
  const QString Noun = LangStr(NounsOf(Kind).One);
  switch (Action) {
    case TDuplicateAction::AddNew:
      // For a track, adding the new item is worded as renaming it.
      return LangStr(Kind == TDuplicateKind::Track ? RenameNew : AddNew).arg(Noun);
    case TDuplicateAction::UseExisting:
      return LangStr(Selected ? UseSelected : UseExisting).arg(Noun);
    case TDuplicateAction::Overwrite:
      return LangStr(Selected ? OverwriteSelected : Overwrite).arg(Noun);
    case TDuplicateAction::Merge:
      return LangStr(Selected ? MergeSelected : Merge);
    // Cancel, and any value not listed in the switch, falls through to the shared Cancel text
    // below.
    case TDuplicateAction::Cancel:
      break;
  }
  return LangStr(HarvexTexts::Cancel);
}

// The dialog's width when its texts need less.
constexpr int InitialWidth = 520;
// Below these a side or the list of existing items would show too little to choose by.
constexpr int MinimumSideWidth = 140;
// The lowest height a scrolling list gets in FitInto, even if the dialog then asks for more than
// the room's height.
constexpr int MinimumListHeight = 80;

// The width Text takes in Metrics on one line, rounded up (a label given exactly that keeps it on
// one line).
int OneLineWidth(const QFontMetrics& Metrics, const QString& Text) {
  // The advance and the bounding box can differ, for example through glyph overhang. Taking the
  // larger one and adding a pixel keeps a label given this width from wrapping at the last word.
  return std::max(Metrics.horizontalAdvance(Text), Metrics.boundingRect(Text).width()) + 1;
}

// Lays Layout's text out in lines of Width pixels (on one line when Width <= 0), between words or,
// for a word longer than a line, within it; the lines start at Top. Returns the size taken.
QSizeF LayOutText(QTextLayout& Layout, qreal Width, qreal Top) {
  // A line width far larger than any text, so that with NoWrap the whole text stays on one line.
  constexpr qreal Unbounded = 1e6;
  QTextOption Option;
  Option.setWrapMode(Width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  Layout.setTextOption(Option);
  qreal Height = 0, Widest = 0;
  Layout.beginLayout();
  // Each createLine takes the next stretch of text; an invalid line means the text is used up.
  // Lines are stacked from Top downward.
  for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
    Line.setLineWidth(Width > 0 ? Width : Unbounded);
    Line.setPosition(QPointF(0, Top + Height));
    Height += Line.height();
    Widest = std::max(Widest, Line.naturalTextWidth());
  }
  Layout.endLayout();
  // The width returned is the widest line's natural width rather than Width, and the height does
  // not include Top.
  return {Widest, Height};
}

// A row of the list of existing items: the name in bold over its property lines, as the sides show
// an item, each wrapped at the list's width so that a row is never cut off or elided.
class TDuplicateRowDelegate final : public QStyledItemDelegate {
 public:
  // The list is kept so that its viewport width, font and style can be read. With the list as
  // parent, the delegate is destroyed together with it.
  explicit TDuplicateRowDelegate(QListView* List) : QStyledItemDelegate(List), FList(List) {}

  // The row's size with its texts in Width pixels of the list's viewport (each on one line when
  // Width <= 0).
  QSize RowSize(const QModelIndex& Index, int Width) const {
    const int Margin = TextMargin();
    qreal Height = 0, Widest = 0;
    for (auto& [Text, Font] : Pieces(Index)) {
      QTextLayout Layout(Text, Font);
      // The margins on both sides are taken off the wrap width, and Height is passed as the top so
      // the pieces stack. A width of zero or less, including a viewport narrower than the two
      // margins, lays every piece out on one line.
      const QSizeF Size = LayOutText(Layout, Width > 0 ? Width - 2 * Margin : 0, Height);
      Height += Size.height();
      Widest = std::max(Widest, Size.width());
    }
    // Worked example: the widest piece is 200.3 px and the margin is 3, giving ceil 201 + 6 + 1 =
    // 208.
    const int Natural = static_cast<int>(std::ceil(Widest)) + 2 * Margin + 1;
    // With a positive Width, a row never claims more than the viewport, so the list needs no
    // horizontal scroll bar. The height is the pieces' total plus the top and bottom margins.
    return {Width > 0 ? std::min(Natural, Width) : Natural, static_cast<int>(std::ceil(Height)) + 2 * Margin};
  }

  QSize sizeHint(const QStyleOptionViewItem& /*Option*/, const QModelIndex& Index) const override {
    // The view asks for a row's size at the viewport's current width, so a row's height follows
    // the width it is actually drawn at.
    return RowSize(Index, FList->viewport()->width());
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyleOptionViewItem Opt(Option);
    initStyleOption(&Opt, Index);
    // With the text cleared, the style draws only the background, selection and focus; the pieces
    // below are drawn over them.
    Opt.text.clear();  // the background, selection and focus only; the texts follow
    const QWidget* Widget = Option.widget;
    (Widget ? Widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, Widget);
    // The pen colour follows the palette group: disabled, active window, or inactive window.
    const QPalette::ColorGroup Group = !(Opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (Opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    Painter->save();
    Painter->setPen(
        Opt.palette.color(Group, (Opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    const int Margin = TextMargin();
    qreal Top = 0;
    for (auto& [Text, Font] : Pieces(Index)) {
      QTextLayout Layout(Text, Font);
      // LayOutText has already placed each piece's lines at the accumulated Top. That is why every
      // piece is drawn at the same origin, the rect's corner moved in by the margin.
      Top += LayOutText(Layout, Opt.rect.width() - 2 * Margin, Top).height();
      Layout.draw(Painter, QPointF(Opt.rect.left() + Margin, Opt.rect.top() + Margin));
    }
    Painter->restore();
  }

 private:
  // Shared by RowSize and paint so that the measured and the painted rows agree.
  int TextMargin() const { return FList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FList) + 1; }

  // The name in bold, then at most three property lines in the list's font. This is the same limit
  // as MakeSide, so a list row shows what a side would.
  std::vector<std::pair<QString, QFont>> Pieces(const QModelIndex& Index) const {
    QFont Bold = FList->font();
    Bold.setBold(true);
    std::vector<std::pair<QString, QFont>> P{{Index.data(TDuplicateListModel::NameRole).toString(), Bold}};
    const QStringList Lines = Index.data(TDuplicateListModel::LinesRole).toStringList();
    for (qsizetype I = 0; I < Lines.size() && I < 3; ++I) P.emplace_back(Lines[I], FList->font());
    return P;
  }

  QListView* FList;
};

// The list of existing items asks for the size the dialog gives it, which shows every row whole.
class TRowListView final : public QListView {
 public:
  using QListView::QListView;
  // FitInto sets the list's minimum width and height, so the layout gives the list exactly that
  // size.
  QSize sizeHint() const override { return minimumSize(); }
};

// The cast relies on the constructor having installed a TDuplicateRowDelegate; only FList is
// passed here.
const TDuplicateRowDelegate& RowsOf(const QListView& List) {
  return *static_cast<const TDuplicateRowDelegate*>(List.itemDelegate());
}

// The list's width with every row on one line, its frame included.
int ListNaturalWidth(const QListView& List) {
  // Each row is measured with width 0, which puts every piece on one line.
  int Widest = 0;
  for (int R = 0; R < List.model()->rowCount(); ++R)
    Widest = std::max(Widest, RowsOf(List).RowSize(List.model()->index(R, 0), 0).width());
  return Widest + 2 * List.frameWidth();
}

// The height of all rows laid out in Width pixels.
int ListRowsHeight(const QListView& List, int Width) {
  // The sum of the row heights at wrap width Width, without the frame.
  int Height = 0;
  for (int R = 0; R < List.model()->rowCount(); ++R)
    Height += RowsOf(List).RowSize(List.model()->index(R, 0), Width).height();
  return Height;
}

}  // namespace

// The question is copied into FQuestion because Answer and ActionButton map buttons back to its
// Actions.
TFormImportDuplicate::TFormImportDuplicate(const TDuplicateQuestion& Question, QWidget* Parent)
    : TFormScaled(Parent), FQuestion(Question) {
  const TNouns& N = NounsOf(Question.Kind);
  const QString Noun = LangStr(N.One);
  setWindowTitle(Question.Kind == TDuplicateKind::Track ? LangStr(CaptionTrack) : LangStr(Caption).arg(Noun));
  // With more than one existing item, a list replaces the single existing side. With none, only
  // the new side is shown.
  const bool Many = Question.Existing.size() > 1;

  auto* Layout = new QVBoxLayout(this);
  auto* Explanation = new QLabel(this);
  Explanation->setWordWrap(true);
  // Several items: the count and the plural noun. One or none: the singular noun.
  Explanation->setText(
      Many ? LangStr(N.InUserDatabase ? Several : SeveralOutside).arg(Question.Existing.size()).arg(LangStr(N.Many))
           : LangStr(N.InUserDatabase ? ExplainUser : Explain).arg(Noun));
  Layout->addWidget(Explanation);
  // FitInto widens the dialog to this width, up to the room it has, so the explanation can stay on
  // one line.
  FExplanationWidth = OneLineWidth(Explanation->fontMetrics(), Explanation->text());

  auto* Sides = new QHBoxLayout;
  if (Many) {
    auto* Box = new QGroupBox(LangStr(ExistingTitle).arg(LangStr(N.Many)), this);
    auto* BoxLayout = new QVBoxLayout(Box);
    FList = new TRowListView(Box);
    FList->setModel(new TDuplicateListModel(Question.Existing, FList));
    FList->setItemDelegate(new TDuplicateRowDelegate(FList));
    // Rows wrap at the list's width and are laid out again when it changes, so none needs a
    // horizontal scroll bar.
    FList->setWordWrap(true);
    FList->setTextElideMode(Qt::ElideNone);
    FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FList->setAlternatingRowColors(true);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first row starts as the current one, so Answer can report an ExistingIndex even if the
    // user clicks nothing in the list.
    FList->setCurrentIndex(FList->model()->index(0, 0));
    BoxLayout->addWidget(FList);
    Sides->addWidget(Box, 1);
    // The list takes part in side fitting: its natural width has every row on one line, and its
    // least width is MinimumSideWidth, because rows may wrap anywhere.
    FSides.push_back({FList, ListNaturalWidth(*FList), MinimumSideWidth});
  } else if (!Question.Existing.empty()) {
    Sides->addWidget(MakeSide(LangStr(ExistingTitle).arg(Noun), Question.Existing.front()), 1);
  }
  // The new item's side is always added, to the right of the existing side or list.
  Sides->addWidget(MakeSide(LangStr(NewTitle).arg(Noun), Question.New), 1);
  Layout->addLayout(Sides);

  auto* Heading = new QLabel(LangStr(ImportTexts::Heading), this);
  QFont Bold = Heading->font();
  Bold.setBold(true);
  Heading->setFont(Bold);
  Layout->addWidget(Heading);
  auto* Group = new QButtonGroup(this);
  for (const TDuplicateAction A : Question.Actions) {
    auto* Button = new QRadioButton(ActionText(Question.Kind, A, Many), this);
    Button->setMinimumWidth(Button->sizeHint().width());  // never clipped, in any language
    Group->addButton(Button);
    FActions.push_back(Button);
    Layout->addWidget(Button);
  }
  // The first offered action is preselected. With no actions, nothing is checked and Answer keeps
  // the action TDuplicateAnswer starts with.
  if (!FActions.empty()) FActions.front()->setChecked(true);
  FCheckBoxAll = new QCheckBox(LangStr(ImportTexts::ApplyToAll).arg(LangStr(N.Many)), this);
  FCheckBoxAll->setMinimumWidth(FCheckBoxAll->sizeHint().width());
  Layout->addWidget(FCheckBoxAll);

  FButtonOK = new QPushButton(LangStr(HarvexTexts::OK), this);
  FButtonOK->setDefault(true);
  auto* ButtonCancel = new QPushButton(LangStr(HarvexTexts::Cancel), this);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonOK);
  Buttons->addWidget(ButtonCancel);
  Layout->addStretch(1);
  Layout->addLayout(Buttons);
  connect(FButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Sizes the dialog before exec, within the room DialogRoom gives for the parent.
  FitInto(DialogRoom(Parent));
}

// Natural is the widest label on one line. Least is at least MinimumSideWidth and at least what
// WidestUnbreakable reports for each label. The bold name label is registered in FSides, and
// FitInto reaches the group box through its parent widget.
QWidget* TFormImportDuplicate::MakeSide(const QString& Title, const TDuplicateItem& Item) {
  auto* Box = new QGroupBox(Title, this);
  auto* BoxLayout = new QVBoxLayout(Box);
  auto* Name = new QLabel(Item.Name, Box);
  QFont Bold = Name->font();
  Bold.setBold(true);
  Name->setFont(Bold);
  std::vector<QLabel*> Labels{Name};
  // At most three property lines, the same limit the list delegate uses.
  for (qsizetype I = 0; I < Item.Lines.size() && I < 3; ++I) Labels.push_back(new QLabel(Item.Lines[I], Box));
  int Natural = 0, Least = MinimumSideWidth;
  for (QLabel* L : Labels) {
    // Names and lines come from the user's data: never markup; a long one wraps rather than being
    // cut off when the screen is too narrow for it.
    L->setTextFormat(Qt::PlainText);
    L->setWordWrap(true);
    BoxLayout->addWidget(L);
    Natural = std::max(Natural, OneLineWidth(L->fontMetrics(), L->text()));
    Least = std::max(Least, WidestUnbreakable(L->fontMetrics(), L->text()));
  }
  BoxLayout->addStretch(1);
  FSides.push_back({Name, Natural, Least});
  return Box;
}

void TFormImportDuplicate::FitInto(const QSize& Room) {
  QLayout* Layout = layout();
  // A hidden window's layouts work only when told: the sides' boxes take in their texts' sizes and
  // tell the dialog, the dialog places the boxes, the boxes place their texts.
  auto Settle = [this, Layout] {
    auto Boxes = [this] {
      for (const TSide& S : FSides) {
        QLayout* Inner = S.Content->parentWidget()->layout();
        Inner->invalidate();
        Inner->activate();
      }
    };
    Boxes();
    Layout->invalidate();
    Layout->activate();
    Boxes();
  };
  // The dialog's height at width W after settling. heightForWidth is used when wrapped labels make
  // the height depend on the width, and the result is never below the layout's minimum.
  auto HeightAt = [this, Layout, &Settle](int W) {
    Settle();
    return std::max(hasHeightForWidth() ? heightForWidth(W) : sizeHint().height(), Layout->totalMinimumSize().height());
  };

  // Each side first asks for its texts on one line; what the screen lacks is taken from the widest
  // side first, so that a narrow side keeps its lines whole while a wide one wraps, but never below
  // what a side's texts need to wrap without cutting a word.
  for (const TSide& S : FSides) S.Content->setMinimumWidth(S.Natural);
  // First pass: every side at its natural width, to measure how far the dialog overruns the room.
  Settle();
  // How many pixels too wide the dialog is for Room; zero or less means everything fits on one
  // line.
  const int Excess = Layout->totalMinimumSize().width() - Room.width();
  if (Excess > 0) {
    int Sum = 0;
    for (const TSide& S : FSides) Sum += S.Natural;
    // The total width the sides may still take once the excess is removed.
    const int Keep = Sum - Excess;
    // The largest cap at which the sides together take no more than Keep.
    int Cap = 0;
    // Binary search for the largest cap: the total taken only grows with Mid. Example: natural
    // widths 300 and 200, least 140 each, excess 100, so Keep is 400. A cap of 200 takes 200 + 200
    // = 400 and is accepted, while 201 takes 401 and is not, so only the wider side shrinks. If
    // even the least widths exceed Keep, Cap stays 0 and every side gets its least width.
    for (int Low = 0, High = Sum; Low <= High;) {
      const int Mid = (Low + High) / 2;
      int Taken = 0;
      for (const TSide& S : FSides) Taken += std::max(std::min(S.Natural, Mid), S.Least);
      if (Taken <= Keep) {
        Cap = Mid;
        Low = Mid + 1;
      } else {
        High = Mid - 1;
      }
    }
    // Each side gets the cap, but never less than its least width and never more than its natural
    // width.
    for (const TSide& S : FSides) S.Content->setMinimumWidth(std::max(std::min(S.Natural, Cap), S.Least));
    Settle();
  }
  const QMargins Margins = Layout->contentsMargins();
  // The widest of the size hint, the layout minimum, InitialWidth and the one-line explanation
  // with margins, but never wider than Room.
  const int Width = std::min(std::max({sizeHint().width(), Layout->totalMinimumSize().width(), InitialWidth,
                                       FExplanationWidth + Margins.left() + Margins.right()}),
                             Room.width());
  // Only the list of several existing items gets its height fitted here.
  if (FList) {
    // The rows laid out at the width the list gets at the dialog's width, all of them shown.
    resize(Width, HeightAt(Width));
    Settle();
    const int Frame = 2 * FList->frameWidth();
    // The rows' height at the list's inner width, that is, its width minus the frame on both
    // sides.
    const int Rows = ListRowsHeight(*FList, FList->width() - Frame);
    FList->setMinimumHeight(Rows + Frame);
    // How far the dialog would exceed the room's height with every row shown.
    const int Over = HeightAt(Width) - Room.height();
    // Too many to show at once: the list scrolls, its rows still whole in width.
    if (Over > 0) FList->setMinimumHeight(std::max(Rows + Frame - Over, MinimumListHeight));
  }
  // The final height is clamped to Room; if the list's minimum does not fit, the dialog still gets
  // no taller than the room.
  resize(Width, std::min(HeightAt(Width), Room.height()));
}

// The checked button is mapped back through the same index to its action. ExistingIndex is set
// only when a list is shown and has a current row; otherwise the defaults of TDuplicateAnswer
// remain.
TDuplicateAnswer TFormImportDuplicate::Answer() const {
  TDuplicateAnswer A;
  for (size_t I = 0; I < FActions.size(); ++I)
    if (FActions[I]->isChecked()) A.Action = FQuestion.Actions[I];
  A.ApplyToAll = FCheckBoxAll->isChecked();
  if (FList && FList->currentIndex().isValid()) A.ExistingIndex = FList->currentIndex().row();
  return A;
}

// Returns null when the question did not offer Action.
QRadioButton* TFormImportDuplicate::ActionButton(TDuplicateAction Action) const {
  for (size_t I = 0; I < FActions.size(); ++I)
    if (FQuestion.Actions[I] == Action) return FActions[I];
  return nullptr;
}

// Runs the dialog modally on the stack. Any way of rejecting it (the Cancel button, Escape,
// closing the window) returns the Cancel action.
TDuplicateAnswer TFormImportDuplicate::Execute(const TDuplicateQuestion& Question, QWidget* Parent) {
  TFormImportDuplicate Form(Question, Parent);
  if (Form.exec() != QDialog::Accepted) return {TDuplicateAction::Cancel};
  return Form.Answer();
}

// The dialog is parented to FParent, so its room is taken from that widget.
TDuplicateAnswer TImportDialogQuestions::AskDuplicate(const TDuplicateQuestion& Question) {
  return TFormImportDuplicate::Execute(Question, FParent);
}

// A Yes/No warning box; the answer is true only when the user chose Yes.
bool TImportDialogQuestions::AskContinue(const QString& Message) {
  return MessageDlg(Message, mtWarning, {mbYes, mbNo}, 0) == mrYes;
}
