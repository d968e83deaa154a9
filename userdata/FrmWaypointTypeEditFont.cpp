/*
 * Shows a modal dialog that edits a copy of one waypoint label font: its colour, point size and
 * the bold, italic and underline bits of its style. Every control handler writes into FFont and
 * then calls ShowValues. ShowValues pushes FFont back into the controls, the sample label and the
 * colour swatch, so FFont is the only state and the widgets only mirror it. Execute builds the
 * dialog on the caller's font and writes the edited copy back only when the dialog is accepted.
 */
#include "FrmWaypointTypeEditFont.h"

#include "WaypointTypeTools.h"

#include <core/LanguageStrings.h>

#include <kvlib/graphics/KvColor.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

constexpr TLanguageStrings TextCaption = {"Font properties",        "Lettertype-eigenschappen", "Schrifteigenschaften",
                                          "Propriétés de la police", "Propiedades de la fuente", "Proprietà del carattere",
                                          "Skrifttypeegenskaber",    "Teckensnittsegenskaper"};
constexpr TLanguageStrings TextColor = {"Color:", "Kleur:", "Farbe:", "Couleur :", "Color:", "Colore:", "Farve:", "Färg:"};
constexpr TLanguageStrings TextPickColor = {"Pick color...",        "Kleur kiezen...",       "Farbe wählen...",
                                            "Choisir la couleur...", "Elegir color...",       "Scegli colore...",
                                            "Vælg farve...",         "Välj färg..."};
constexpr TLanguageStrings TextSize = {"Size:", "Grootte:", "Größe:", "Taille :", "Tamaño:", "Dimensione:", "Størrelse:", "Storlek:"};
constexpr TLanguageStrings TextStyle = {"Style", "Stijl", "Stil", "Style", "Estilo", "Stile", "Stil", "Stil"};
constexpr TLanguageStrings TextBold = {"Bold", "Vet", "Fett", "Gras", "Negrita", "Grassetto", "Fed", "Fet"};
constexpr TLanguageStrings TextItalic = {"Italic", "Cursief", "Kursiv", "Italique", "Cursiva", "Corsivo", "Kursiv", "Kursiv"};
constexpr TLanguageStrings TextUnderline = {"Underline",   "Onderstreept", "Unterstrichen", "Souligné",
                                            "Subrayado",   "Sottolineato", "Understreget",  "Understruken"};

constexpr int HelpContextTypeEdit = 13001;

}  // namespace

// FFont is a copy, so every edit stays inside the dialog until Execute copies it back.
TFormWaypointTypeEditFont::TFormWaypointTypeEditFont(const TWaypointLabelFont& Font) : FFont(Font) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(442, 441);

  auto* General = new QGroupBox(LangStr(WaypointTypeTexts::General), this);
  FSwatch = new TColourSwatch(General);
  FButtonColor = new QPushButton(LangStr(TextPickColor), General);
  // With auto-default off, the picker button does not become the default button when it has focus,
  // so Enter still goes to the dialog's own default button.
  FButtonColor->setAutoDefault(false);
  auto* ColorRow = new QHBoxLayout;
  ColorRow->addWidget(FSwatch);
  ColorRow->addWidget(FButtonColor);
  ColorRow->addStretch();
  FEditSize = new QSpinBox(General);
  // QSpinBox clamps setValue to this range. A stored size outside 6..72 is shown clamped in the
  // box, while FFont.Size keeps its value until the user changes the box.
  FEditSize->setRange(6, 72);
  auto* Form = new QFormLayout(General);
  Form->addRow(LangStr(TextColor), ColorRow);
  Form->addRow(LangStr(TextSize), FEditSize);

  auto* Style = new QGroupBox(LangStr(TextStyle), this);
  FBold = new QCheckBox(LangStr(TextBold), Style);
  FItalic = new QCheckBox(LangStr(TextItalic), Style);
  FUnderline = new QCheckBox(LangStr(TextUnderline), Style);
  auto* StyleLayout = new QVBoxLayout(Style);
  StyleLayout->addWidget(FBold);
  StyleLayout->addWidget(FItalic);
  StyleLayout->addWidget(FUnderline);

  FSample = new QLabel(LangStr(WaypointTypeTexts::Sample), this);
  FSample->setAlignment(Qt::AlignCenter);
  FSample->setFrameShape(QFrame::StyledPanel);
  FSample->setMinimumHeight(120);
  // Without autofill, the Window colour that ShowValues puts in the sample's palette would not be
  // painted behind the text.
  FSample->setAutoFillBackground(true);

  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContextTypeEdit, Buttons);
  FButtonOk = Buttons.Ok;
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(General);
  Main->addWidget(Style);
  // The stretch factor of 1 gives the sample all extra height when the dialog grows.
  Main->addWidget(FSample, 1);
  Main->addLayout(ButtonRow);

  connect(FButtonColor, &QPushButton::clicked, this, &TFormWaypointTypeEditFont::ButtonColorClick);
  // Each check box sets or clears exactly one bit of FFont.Style, so the other style bits survive
  // a toggle.
  connect(FBold, &QCheckBox::toggled, this, [this](bool On) { StyleClick(WaypointFontBold, On); });
  connect(FItalic, &QCheckBox::toggled, this, [this](bool On) { StyleClick(WaypointFontItalic, On); });
  connect(FUnderline, &QCheckBox::toggled, this, [this](bool On) { StyleClick(WaypointFontUnderline, On); });
  // A size change is stored first, and then the sample is redrawn at the new point size.
  connect(FEditSize, &QSpinBox::valueChanged, this, [this](int Value) {
    FFont.Size = Value;
    ShowValues();
  });
  // This first call fills the controls and the sample from the copied font before the dialog is
  // shown.
  ShowValues();
}

// The caller's Font is left untouched on Cancel or close, and false is returned.
bool TFormWaypointTypeEditFont::Execute(TWaypointLabelFont& Font) {
  TFormWaypointTypeEditFont Form(Font);
  if (Form.exec() != QDialog::Accepted) return false;
  Font = Form.Font();
  return true;
}

void TFormWaypointTypeEditFont::SetColour(const QColor& Colour) {
  // OR-ing in 0xFF000000 forces the top byte to 0xFF whatever rgb() returns; for example,
  // 0x00336699 is stored as 0xFF336699.
  FFont.Color = Colour.rgb() | 0xFF000000u;
  ShowValues();
}

void TFormWaypointTypeEditFont::ButtonColorClick() {
  // The picker opens on the current colour. A cancelled picker returns an invalid QColor, so FFont
  // keeps its colour.
  const QColor Chosen = QColorDialog::getColor(QColor::fromRgb(FFont.Color), this);
  if (Chosen.isValid()) SetColour(Chosen);
}

void TFormWaypointTypeEditFont::StyleClick(uint8_t Bit, bool On) {
  // If Style holds bold and italic and italic is unticked, the mask clears only the italic bit,
  // and bold stays set.
  FFont.Style = On ? (FFont.Style | Bit) : (FFont.Style & ~Bit);
  ShowValues();
}

void TFormWaypointTypeEditFont::changeEvent(QEvent* Event) {
  // The base handler runs first. The null check matters because a palette change can arrive while
  // the constructor is still running, before FSample exists. FSample is created after the size
  // box, the check boxes and the swatch, so once it is set, every widget ShowValues touches
  // exists.
  TFormScaled::changeEvent(Event);
  // Night view changes the palette: the sample's colour follows.
  if (Event->type() == QEvent::PaletteChange && FSample) ShowValues();
}

void TFormWaypointTypeEditFont::ShowValues() {
  {
    // The blockers stop setValue and setChecked from firing the connected lambdas, which would
    // call StyleClick or ShowValues again from inside this call. The inner braces release the
    // blockers before the sample is restyled.
    const QSignalBlocker B1(FEditSize), B2(FBold), B3(FItalic), B4(FUnderline);
    FEditSize->setValue(FFont.Size);
    FBold->setChecked(FFont.Style & WaypointFontBold);
    FItalic->setChecked(FFont.Style & WaypointFontItalic);
    FUnderline->setChecked(FFont.Style & WaypointFontUnderline);
  }
  // The sample starts from the dialog's own font, so its family follows the dialog, and only size
  // and style come from FFont.
  QFont F = font();
  F.setPointSize(FFont.Size);
  F.setBold(FFont.Style & WaypointFontBold);
  F.setItalic(FFont.Style & WaypointFontItalic);
  F.setUnderline(FFont.Style & WaypointFontUnderline);
  FSample->setFont(F);
  QPalette P = FSample->palette();
  // The background takes the current palette's Base colour on every call, so a palette change
  // picked up in changeEvent recolours the sample too.
  P.setColor(QPalette::WindowText, ShownColour(FFont.Color));
  P.setColor(QPalette::Window, palette().color(QPalette::Base));
  FSample->setPalette(P);
  // The swatch gets the stored colour as it is, not the ShownColour value used for the sample
  // text.
  FSwatch->SetColour(FFont.Color);
}
