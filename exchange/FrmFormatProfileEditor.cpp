/*
 * Edits one text format profile in place through a single-tab dialog. The tab holds name and
 * field-separator and decimal-separator controls, an information strip, and a table view on
 * TFormatProfilePreviewModel whose kind and type rows are edited through drop-downs. Each handler
 * writes straight into the profile and then refreshes the model or the view, so the preview
 * follows every change. The constructor fills the controls from the profile before it connects the
 * name and separator-edit handlers. done refuses OK while the name is blank.
 */
#include <exchange/FrmFormatProfileEditor.h>

#include <exchange/DataSelectPages.h>
#include <exchange/FormatProfilePreviewModel.h>
#include <exchange/FormatProfileTexts.h>

#include <core/ComboEditLink.h>
#include <core/Harvex4FormatTypes.h>
#include <core/KvDrawing.h>
#include <core/KvImage.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <userdata/WaypointTypeTools.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int HelpContext = 4010;

constexpr TLanguageStrings TextCaption = {"Edit %1",   "%1 bewerken", "%1 bearbeiten", "Modifier le %1",
                                          "Editar %1", "Modifica %1", "Rediger %1",    "Redigera %1"};
constexpr TLanguageStrings TextGeneral = {"General", "Algemeen", "Allgemein", "Général",
                                          "General", "Generale", "Generelt",  "Allmänt"};
constexpr TLanguageStrings TextName = {"Name:", "Naam:", "Name:", "Nom :", "Nombre:", "Nome:", "Navn:", "Namn:"};
constexpr TLanguageStrings TextOk = {"&Ok", "&Ok", "&OK", "&OK", "&Aceptar", "&OK", "&OK", "&OK"};
constexpr TLanguageStrings TextCancel = {"&Cancel",   "&Annuleren", "Abb&rechen", "&Annuler",
                                         "&Cancelar", "&Annulla",   "&Fortryd",   "&Avbryt"};
constexpr TLanguageStrings TextNameEmpty = {
    "The format profile name cannot be empty.\r\n\r\nPlease enter a format profile name.",
    "De naam van het formaatprofiel mag niet leeg zijn.\r\n\r\nVoer een naam voor het formaatprofiel in.",
    "Der Name des Formatprofils darf nicht leer sein.\r\n\r\nBitte geben Sie einen Namen für das Formatprofil ein.",
    "Le nom du profil de format ne peut pas être vide.\r\n\r\nVeuillez saisir un nom de profil de format.",
    "El nombre del perfil de formato no puede estar vacío.\r\n\r\nIntroduzca un nombre de perfil de formato.",
    "Il nome del profilo di formato non può essere vuoto.\r\n\r\nInserite un nome per il profilo di formato.",
    "Formatprofilens navn må ikke være tomt.\r\n\r\nIndtast et navn på formatprofilen.",
    "Formatprofilens namn får inte vara tomt.\r\n\r\nAnge ett namn på formatprofilen."};

// The kind and type cells drawn as combo boxes (with their button only when there is a choice);
// editing them is the combo edit link's.
class TPreviewDelegate final : public TComboEditLink {
 public:
  using TComboEditLink::TComboEditLink;
  // Cells without ComboCellRole are painted the ordinary way. Combo cells are drawn as a combo box
  // showing the cell text, with a drop-down button only when ChoicesRole is above 1: a cell with
  // one choice shows no button.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    if (!Index.data(TFormatProfilePreviewModel::ComboCellRole).toBool()) {
      TComboEditLink::paint(Painter, Option, Index);
      return;
    }
    const bool Choice = Index.data(TFormatProfilePreviewModel::ChoicesRole).toInt() > 1;
    DrawComboBoxCell(*Painter, Option.rect, Index.data().toString(), Option.font, Choice, Option.widget);
  }
};

}  // namespace

TFormFormatProfileEditor::TFormFormatProfileEditor(ITxtFormatProfile* Profile, int Kind, THarvex4NavEnv* /*Env*/)
    : FProfile(Profile), FKind(Kind) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  FTabs = new QTabWidget(this);
  auto* Page = new QWidget(FTabs);
  FTabs->addTab(Page, QString());

  QFont Bold = font();
  Bold.setBold(true);
  FLabelGeneral = new QLabel(Page);
  FLabelGeneral->setFont(Bold);
  FLabelProfileName = new QLabel(Page);
  FEditProfileName = new QLineEdit(Page);
  FLabelProfileName->setBuddy(FEditProfileName);
  FLabelFormat = new QLabel(Page);
  FLabelFormat->setFont(Bold);
  FLabelSeparator = new QLabel(Page);
  auto* SepGroup = new QButtonGroup(this);
  // All four separator buttons share one exclusive group. Every click runs
  // RadioButtonSepTextClick, which works out the new separator from whichever button is checked.
  for (QRadioButton*& Button : FSep) {
    Button = new QRadioButton(Page);
    SepGroup->addButton(Button);
    connect(Button, &QRadioButton::clicked, this, [this] { RadioButtonSepTextClick(); });
  }
  FEditSeparator = new QLineEdit(Page);
  // A field separator is one character; EditSeparatorChange uses the first code point in any case.
  FEditSeparator->setMaxLength(1);
  // The edit is made three 'W' advances wide, room for one character plus the frame.
  FEditSeparator->setFixedWidth(FEditSeparator->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 3);
  FLabelDecimalSeparator = new QLabel(Page);
  auto* DecGroup = new QButtonGroup(this);
  FDecPoint = new QRadioButton(Page);
  FDecComma = new QRadioButton(Page);
  DecGroup->addButton(FDecPoint);
  DecGroup->addButton(FDecComma);
  connect(FDecPoint, &QRadioButton::clicked, this, [this] { RadioButtonSepDecClick(); });
  connect(FDecComma, &QRadioButton::clicked, this, [this] { RadioButtonSepDecClick(); });

  QWidget* Information = CreateInformationStrip(Page, FImageInformation, FLabelInformation);

  // The model is parented to the dialog and works on the same profile the controls change.
  FModel = new TFormatProfilePreviewModel(Profile, this);
  FListView = new QTableView(Page);
  FListView->setModel(FModel);
  FListView->verticalHeader()->hide();
  FListView->setSelectionMode(QAbstractItemView::SingleSelection);
  // Double-clicks and key presses never start editing; only ListViewColumnClick opens a cell, and
  // only one the model flags as editable.
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListView->setWordWrap(false);
  // The first callback fills the drop-down: field kinds for the kind row, the column's value types
  // for any other row, and nothing when the column does not exist. The second callback applies the
  // chosen index back through SelectKind or SelectType.
  auto* Delegate = new TPreviewDelegate(
      [this](QComboBox* Combo, const QModelIndex& Node, int Column) {
        ITxtFormatColumn* C = FModel->Column(Column);
        if (!C) return;
        if (Node.row() == TFormatProfilePreviewModel::KindRow)
          FillFieldKindCombo(C, Combo);
        else
          FillValueTypeCombo(C, Combo);
      },
      [this](QComboBox* Combo, const QModelIndex& Node, int Column) {
        if (Node.row() == TFormatProfilePreviewModel::KindRow)
          SelectKind(Column, Combo->currentIndex());
        else
          SelectType(Column, Combo->currentIndex());
      },
      nullptr, FListView);
  FListView->setItemDelegate(Delegate);
  // Fixed 24-pixel rows leave room for the combo-box cells the delegate draws.
  FListView->verticalHeader()->setDefaultSectionSize(24);
  connect(FListView, &QTableView::clicked, this, [this](const QModelIndex& Index) { ListViewColumnClick(Index); });

  auto* Grid = new QGridLayout;
  Grid->addWidget(FLabelGeneral, 0, 0, 1, 3);
  Grid->addWidget(FLabelProfileName, 1, 0);
  Grid->addWidget(FEditProfileName, 1, 1, 1, 2);
  Grid->addWidget(FLabelFormat, 2, 0, 1, 3);
  Grid->addWidget(FLabelSeparator, 3, 0);
  auto* SepRow = new QHBoxLayout;
  for (QRadioButton* Button : FSep) SepRow->addWidget(Button);
  SepRow->addWidget(FEditSeparator);
  SepRow->addStretch();
  Grid->addLayout(SepRow, 3, 1, 1, 2);
  Grid->addWidget(FLabelDecimalSeparator, 4, 0);
  auto* DecRow = new QHBoxLayout;
  DecRow->addWidget(FDecPoint);
  DecRow->addWidget(FDecComma);
  DecRow->addStretch();
  Grid->addLayout(DecRow, 4, 1, 1, 2);
  Grid->setColumnStretch(2, 1);
  auto* PageLayout = new QVBoxLayout(Page);
  PageLayout->addLayout(Grid);
  PageLayout->addWidget(Information);
  PageLayout->addWidget(FListView, 1);

  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContext, Buttons);
  FButtonOk = Buttons.Ok;
  FButtonCancel = Buttons.Cancel;
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FTabs, 1);
  Main->addLayout(ButtonRow);

  // The controls take the profile's values before their change handlers are bound.
  FEditProfileName->setText(TxtFormatProfileGetName(Profile));
  // The point is checked only for '.'; any other stored separator shows as comma, and the first
  // click on either button then stores '.' or ','.
  FDecPoint->setChecked(Profile->GetDecimalSeparator() == U'.');
  FDecComma->setChecked(Profile->GetDecimalSeparator() != U'.');
  const char32_t Sep = Profile->GetFieldSeparator();
  // Tab maps to button 0, ';' to 1, ',' to 2, and anything else, 0 included, to button 3 (Other).
  const int SepButton = Sep == U'\t' ? 0 : Sep == U';' ? 1 : Sep == U',' ? 2 : 3;
  FSep[SepButton]->setChecked(true);
  // The edit shows only a nonzero Other separator, and it is enabled only when Other is the
  // checked button.
  if (SepButton == 3 && Sep != 0) FEditSeparator->setText(QString::fromUcs4(&Sep, 1));
  FEditSeparator->setEnabled(SepButton == 3);
  connect(FEditProfileName, &QLineEdit::textChanged, this, [this] { EditProfileNameChange(); });
  connect(FEditSeparator, &QLineEdit::textChanged, this, [this] { EditSeparatorChange(); });

  // SetCaptions runs after FButtonOk and FButtonCancel are assigned, because it sets their texts
  // too.
  SetCaptions();
  SizeColumns();
  resize(640, 520);
}

// The information image is removed from the night-screen registry before the dialog's widgets are
// destroyed.
TFormFormatProfileEditor::~TFormFormatProfileEditor() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }

bool TFormFormatProfileEditor::Execute(ITxtFormatProfile* Profile, int Kind, THarvex4NavEnv* Env) {
  TFormFormatProfileEditor Form(Profile, Kind, Env);
  return Form.exec() == QDialog::Accepted;
}

void TFormFormatProfileEditor::SetCaptions() {
  namespace T = FormatProfileTexts;
  // The kind text titles the tab; its in-text form fills %1 in the window caption and in the
  // information line.
  const QString KindText = T::KindText(FKind);
  setWindowTitle(LangStr(TextCaption).arg(T::KindTextInText(FKind)));
  FTabs->setTabText(0, KindText);
  FLabelGeneral->setText(LangStr(TextGeneral));
  FLabelFormat->setText(LangStr(T::Format));
  FLabelProfileName->setText(LangStr(TextName));
  FLabelInformation->setText(LangStr(T::Information).arg(T::KindTextInText(FKind)));
  FLabelDecimalSeparator->setText(LangStr(T::DecimalSeparator));
  FLabelSeparator->setText(LangStr(T::Separator));
  FDecComma->setText(LangStr(T::DecimalComma));
  FDecPoint->setText(LangStr(T::DecimalPoint));
  FSep[0]->setText(LangStr(T::Tab));
  FSep[1]->setText(LangStr(T::Semicolon));
  FSep[2]->setText(LangStr(T::Comma));
  FSep[3]->setText(LangStr(T::Other));
  FButtonOk->setText(LangStr(TextOk));
  FButtonCancel->setText(LangStr(TextCancel));
}

// Each column is as wide as the longest kind or type caption plus 48 for the button, or its widest
// cell text plus 12 if that is more, clamped to 100–400. For example, a caption of 90 gives 138,
// and a 200-pixel cell raises it to 212. A 500-pixel cell is cut to 400.
void TFormFormatProfileEditor::SizeColumns() {
  const QFontMetrics Metrics = FListView->fontMetrics();
  // Room for the longest caption and the drop-down button beside it.
  const int Captions = std::max(Metrics.horizontalAdvance(LongestFieldKindCaption()),
                                Metrics.horizontalAdvance(LongestValueTypeCaption())) +
                       48;
  for (int C = 0; C < FModel->columnCount(); ++C) {
    int Width = Captions;
    for (int R = 0; R < FModel->rowCount(); ++R)
      Width = std::max(Width, Metrics.horizontalAdvance(FModel->index(R, C).data().toString()) + 12);
    FListView->setColumnWidth(C, std::clamp(Width, 100, 400));
  }
}

void TFormFormatProfileEditor::EditProfileNameChange() { TxtFormatProfileRename(FProfile, FEditProfileName->text()); }

// An empty edit stores separator 0. Otherwise the first code point is stored; toUcs4 keeps a
// character outside the basic plane as a single value.
void TFormFormatProfileEditor::EditSeparatorChange() {
  const QList<uint> Chars = FEditSeparator->text().toUcs4();
  FProfile->SetFieldSeparator(Chars.isEmpty() ? 0 : char32_t(Chars.first()));
}

// Only Other enables the edit. Choosing it again stores whatever the edit holds now, so a
// previously typed character comes back.
void TFormFormatProfileEditor::RadioButtonSepTextClick() {
  FEditSeparator->setEnabled(FSep[3]->isChecked());
  if (FSep[2]->isChecked())
    FProfile->SetFieldSeparator(U',');
  else if (FSep[3]->isChecked())
    EditSeparatorChange();
  else if (FSep[1]->isChecked())
    FProfile->SetFieldSeparator(U';');
  else
    FProfile->SetFieldSeparator(U'\t');
  // A separator change alters no cell data, so only a repaint of the preview is requested.
  FListView->viewport()->update();
}

void TFormFormatProfileEditor::RadioButtonSepDecClick() {
  FProfile->SetDecimalSeparator(FDecPoint->isChecked() ? U'.' : U',');
  // The decimal separator affects every formatted sample, so every column is reported changed.
  for (int C = 0; C < FModel->columnCount(); ++C) FModel->ColumnChanged(C);
}

void TFormFormatProfileEditor::ListViewColumnClick(const QModelIndex& Index) {
  if (Index.isValid() && (FModel->flags(Index) & Qt::ItemIsEditable)) FListView->edit(Index);
}

// The current type's key is read before the kind changes, because type indices are per kind. For
// example, if the key sits at index 3 under the old kind and at index 1 under the new one, index 1
// is set. If the new kind lacks it (-1), the type is left as SetKindIndex left it. A negative
// Index means no entry was picked.
void TFormFormatProfileEditor::SelectKind(int Column, int Index) {
  ITxtFormatColumn* C = FModel->Column(Column);
  if (!C || Index < 0) return;
  // A type the new kind allows too stays chosen.
  const QString TypeKey = TxtFormatColumnTypeKey(C, C->GetTypeIndex());
  C->SetKindIndex(Index);
  const int Type = TxtFormatColumnIndexOfType(C, TypeKey);
  if (Type >= 0) C->SetTypeIndex(Type);
  FModel->ColumnChanged(Column);
}

void TFormFormatProfileEditor::SelectType(int Column, int Index) {
  ITxtFormatColumn* C = FModel->Column(Column);
  if (!C || Index < 0) return;
  C->SetTypeIndex(Index);
  FModel->ColumnChanged(Column);
}

// Only acceptance is checked; Cancel always closes. A name of only spaces counts as empty.
// Returning without calling the base keeps the dialog open, with focus back in the name field.
void TFormFormatProfileEditor::done(int Result) {
  if (Result == QDialog::Accepted && FEditProfileName->text().trimmed().isEmpty()) {
    MessageDlg(LangStr(TextNameEmpty), mtError, {mbOK}, 0);
    FEditProfileName->setFocus();
    return;
  }
  TFormScaled::done(Result);
}
