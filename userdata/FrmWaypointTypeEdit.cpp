/*
 * Builds and runs the waypoint type dialog. The constructor lays out the name, icon, overlay and
 * font controls, and LoadTypes fills the dialog's own state (name, pictures, origin, overlay flag,
 * fonts and the font difference mask) from the given types or from the program's default pictures.
 * User actions change only that state and repaint: the icon preview calls the form's PaintIcon on
 * every paint, SetupOrigin and TrackBarIconOriginChange keep the origin and the track bars in
 * step, and a font edit clears that font's difference bit. UpdateControls derives the enabled
 * states and the font samples from the state. On OK, accept calls WriteTypes, which adds a type,
 * rewrites one fully or sets only the fonts of several; a thrown Exception is shown in a message
 * box and the dialog stays open.
 */
#include <core/HandlerBoundary.h>
#include "FrmWaypointTypeEdit.h"

#include "FrmImageBrowser.h"
#include "FrmWaypointTypeEditFont.h"
#include "FrmWaypointTypeEditTransparent.h"
#include "WaypointTypeTools.h"

#include <core/AppReg.h>
#include <core/KvDrawing.h>
#include <core/KvGraphics.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMath.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>

#include <vector>

namespace {

// Each TLanguageStrings holds the same text in eight languages, and LangStr picks the one shown.
constexpr TLanguageStrings TextCaption = {"Waypoint type properties",        "Eigenschappen waypointtype",
                                          "Eigenschaften des Wegpunkttyps",  "Propriétés du type de waypoint",
                                          "Propiedades del tipo de waypoint", "Proprietà del tipo di waypoint",
                                          "Egenskaber for waypointtype",     "Egenskaper för waypointtyp"};
constexpr TLanguageStrings TextIcon = {"Icon", "Pictogram", "Symbol", "Icône", "Icono", "Icona", "Ikon", "Ikon"};
constexpr TLanguageStrings TextText = {"Text", "Tekst", "Text", "Texte", "Texto", "Testo", "Tekst", "Text"};
constexpr TLanguageStrings TextName = {"Name:", "Naam:", "Name:", "Nom :", "Nombre:", "Nome:", "Navn:", "Namn:"};
constexpr TLanguageStrings TextOrigin = {"Origin:", "Oorsprong:", "Ursprung:", "Origine :",
                                         "Origen:", "Origine:",   "Origo:",    "Origo:"};
constexpr TLanguageStrings TextOverlay = {"Overlay:", "Overlay:", "Overlay:", "Superposition :",
                                          "Superposición:", "Sovrapposizione:", "Overlay:", "Överlägg:"};
constexpr TLanguageStrings TextMainText = {"Main text:", "Hoofdtekst:", "Haupttext:", "Texte principal :",
                                           "Texto principal:", "Testo principale:", "Hovedtekst:", "Huvudtext:"};
constexpr TLanguageStrings TextSubText = {"Sub text:", "Subtekst:", "Untertext:", "Sous-texte :",
                                          "Subtexto:", "Sottotesto:", "Undertekst:", "Undertext:"};
constexpr TLanguageStrings TextLightChar = {"Light character:", "Lichtkarakter:", "Feuerkennung:", "Caractère du feu :",
                                            "Carácter de la luz:", "Caratteristica luce:", "Fyrkarakter:", "Fyrkaraktär:"};
constexpr TLanguageStrings TextReset = {"reset", "herstel", "zurücksetzen", "réinitialiser",
                                        "restablecer", "ripristina", "nulstil", "återställ"};
constexpr TLanguageStrings TextOpenIcon = {"Open icon...",      "Pictogram openen...", "Symbol öffnen...",
                                           "Ouvrir une icône...", "Abrir icono...",    "Apri icona...",
                                           "Åbn ikon...",       "Öppna ikon..."};
constexpr TLanguageStrings TextFlipH = {"Flip horizontally",      "Horizontaal spiegelen", "Horizontal spiegeln",
                                        "Retourner horizontalement", "Voltear horizontalmente",
                                        "Capovolgi orizzontalmente", "Spejlvend vandret", "Vänd vågrätt"};
constexpr TLanguageStrings TextFlipV = {"Flip vertically",      "Verticaal spiegelen", "Vertikal spiegeln",
                                        "Retourner verticalement", "Voltear verticalmente",
                                        "Capovolgi verticalmente", "Spejlvend lodret", "Vänd lodrätt"};
constexpr TLanguageStrings TextTransparent = {"Transparent color...",  "Transparante kleur...",
                                              "Transparente Farbe...", "Couleur transparente...",
                                              "Color transparente...", "Colore trasparente...",
                                              "Gennemsigtig farve...", "Genomskinlig färg..."};
constexpr TLanguageStrings TextDrawOverlay = {"draw overlay",       "overlay tekenen",     "Overlay zeichnen",
                                              "dessiner la superposition", "dibujar superposición",
                                              "disegna sovrapposizione", "tegn overlay", "rita överlägg"};
constexpr TLanguageStrings TextOpenOverlay = {"Open overlay...",       "Overlay openen...",  "Overlay öffnen...",
                                              "Ouvrir une superposition...", "Abrir superposición...",
                                              "Apri sovrapposizione...", "Åbn overlay...",   "Öppna överlägg..."};
constexpr TLanguageStrings TextTypesSelected = {"waypoint types selected",   "waypointtypes geselecteerd",
                                                "Wegpunkttypen ausgewählt",  "types de waypoint sélectionnés",
                                                "tipos de waypoint seleccionados", "tipi di waypoint selezionati",
                                                "waypointtyper valgt",       "waypointtyper valda"};
// The trailing space matters: LoadTypes appends the type number directly, giving for example "Type
// 4".
constexpr TLanguageStrings TextType = {"Type ", "Type ", "Typ ", "Type ", "Tipo ", "Tipo ", "Type ", "Typ "};

// Help context handed to CreateDialogButtons for the dialog's help button.
constexpr int HelpContextTypeEdit = 13001;
// Side of the square icon preview in pixels; the icon is centred in it.
constexpr int PreviewSize = 80;
// Loaded icons are scaled to fit within this many pixels per side, and overlays within
// MaxOverlaySize.
constexpr int MaxIconSize = 64;
constexpr int MaxOverlaySize = 16;
// Registry key under which BrowseImage remembers the last file and folder of each picture kind.
const QString BrowserKey = QStringLiteral("Desktop\\ImageBrowser");

// The difference bit of each font.
constexpr std::array<uint8_t, 3> FontBits = {1, 2, 4};

}  // namespace

// The 80 x 80 icon preview.
class TTypeIconPreview : public THandlerBoundary<QWidget> {
 public:
  // The form is kept because every paint is delegated to its PaintIcon, which reads the form's
  // private state through the friend declaration.
  explicit TTypeIconPreview(TFormWaypointTypeEdit* Form) : THandlerBoundary(Form), FForm(Form) {
    setFixedSize(PreviewSize, PreviewSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A fresh opaque 80 x 80 bitmap is drawn on every paint, so the preview always reflects the
    // current icon, origin and overlay flag.
    TKvPtr<IBmp32> Back(Bmp32Create(PreviewSize, PreviewSize, KvBmp32Opaque));
    FForm->PaintIcon(*Back);
    QPainter P(this);
    Back->Draw(P, {0, 0, PreviewSize, PreviewSize}, {0, 0, PreviewSize, PreviewSize});
  }

 private:
  TFormWaypointTypeEdit* FForm;
};

// The 16 x 16 overlay preview over the window's own background.
class TTypeOverlayPreview : public THandlerBoundary<QWidget> {
 public:
  // Fixed to the overlay's maximum size, since LoadOverlayFile fits overlays into 16 x 16.
  explicit TTypeOverlayPreview(QWidget* Parent) : THandlerBoundary(Parent) { setFixedSize(MaxOverlaySize, MaxOverlaySize); }
  // The picture is only pointed to, not owned; the form keeps it alive in FOverlay, and update()
  // repaints with it.
  void SetPicture(const IBmp32* Picture) {
    FPicture = Picture;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    // The window colour of the palette is passed so the picture is shown against the dialog's own
    // background.
    DrawPictureShown(FPicture, P, rect(), 1, 0, palette().color(QPalette::Window));
  }

 private:
  const IBmp32* FPicture = nullptr;
};

// Modal on the stack, so the form is destroyed when the function returns; any changes were already
// written by accept.
bool EditWaypointType(IWaypointDatabase* Database, IWaypointTypeList* Types) {
  TFormWaypointTypeEdit Form(Database, Types);
  return Form.exec() == QDialog::Accepted;
}

TFormWaypointTypeEdit::TFormWaypointTypeEdit(IWaypointDatabase* Database, IWaypointTypeList* Types)
    : FDatabase(Database), FTypes(Types) {
  setWindowTitle(LangStr(TextCaption));
  // Removes the title-bar "?" button.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(442, 440);

  FPanelInfo = new QLabel(this);
  FPanelInfo->setFrameShape(QFrame::StyledPanel);
  FPanelInfo->setMargin(6);

  // Only the name is in the general box; WaypointNameMaxLength caps what can be typed.
  auto* General = new QGroupBox(LangStr(WaypointTypeTexts::General), this);
  FEditName = new QLineEdit(General);
  FEditName->setMaxLength(WaypointNameMaxLength);
  auto* GeneralLayout = new QFormLayout(General);
  GeneralLayout->addRow(LangStr(TextName), FEditName);

  auto* IconBox = new QGroupBox(LangStr(TextIcon), this);
  // Built with the form as its parent because the constructor takes the form for painting, then
  // moved into the icon box.
  FPaintBoxIcon = new TTypeIconPreview(this);
  FPaintBoxIcon->setParent(IconBox);
  FBarX = new QSlider(Qt::Horizontal, IconBox);
  FBarX->setFixedWidth(PreviewSize);
  FBarY = new QSlider(Qt::Vertical, IconBox);
  FBarY->setFixedHeight(PreviewSize);
  // A vertical slider normally has its minimum at the bottom; inverting appearance and controls
  // puts 0 at the top, so the value grows downward like the icon's Y origin.
  FBarY->setInvertedAppearance(true);
  FBarY->setInvertedControls(true);
  FButtonReset = new QPushButton(LangStr(TextReset), IconBox);
  FButtonIcon = new QPushButton(LangStr(TextOpenIcon), IconBox);
  FButtonFlipH = new QPushButton(LangStr(TextFlipH), IconBox);
  FButtonFlipV = new QPushButton(LangStr(TextFlipV), IconBox);
  FButtonTransparent = new QPushButton(LangStr(TextTransparent), IconBox);
  FPaintBoxOverlay = new TTypeOverlayPreview(IconBox);
  FCheckOverlay = new QCheckBox(LangStr(TextDrawOverlay), IconBox);
  FButtonOverlay = new QPushButton(LangStr(TextOpenOverlay), IconBox);
  // With autoDefault off, Enter reaches the dialog's default button instead of pressing whichever
  // picture button has focus.
  for (QPushButton* B : {FButtonReset, FButtonIcon, FButtonFlipH, FButtonFlipV, FButtonTransparent, FButtonOverlay})
    B->setAutoDefault(false);
  auto* Preview = new QGridLayout;
  Preview->addWidget(FPaintBoxIcon, 0, 0);
  Preview->addWidget(FBarY, 0, 1);
  Preview->addWidget(FBarX, 1, 0);
  Preview->addWidget(FButtonReset, 2, 0, 1, 2);
  auto* IconButtons = new QVBoxLayout;
  IconButtons->addWidget(FButtonIcon);
  IconButtons->addWidget(FButtonFlipH);
  IconButtons->addWidget(FButtonFlipV);
  IconButtons->addWidget(FButtonTransparent);
  IconButtons->addStretch();
  auto* OverlayRow = new QHBoxLayout;
  OverlayRow->addWidget(FPaintBoxOverlay);
  OverlayRow->addWidget(FCheckOverlay);
  OverlayRow->addStretch();
  OverlayRow->addWidget(FButtonOverlay);
  auto* IconLayout = new QGridLayout(IconBox);
  IconLayout->addWidget(new QLabel(LangStr(TextOrigin), IconBox), 0, 0, Qt::AlignTop);
  IconLayout->addLayout(Preview, 0, 1);
  IconLayout->addLayout(IconButtons, 0, 2);
  IconLayout->addWidget(new QLabel(LangStr(TextOverlay), IconBox), 1, 0);
  IconLayout->addLayout(OverlayRow, 1, 1, 1, 2);
  IconLayout->setColumnStretch(2, 1);

  auto* TextBox = new QGroupBox(LangStr(TextText), this);
  auto* TextLayout = new QGridLayout(TextBox);
  // Indexed by TFontIndex, so the labels follow the light character, main text, sub text order of
  // the difference bits.
  const std::array<TLanguageStrings, 3> Labels = {TextLightChar, TextMainText, TextSubText};
  // Rows are added in main text, sub text, light character order; the light character row is built
  // but hidden below.
  for (int I : {FontMainText, FontSubText, FontLightChar}) {
    auto* Label = new QLabel(LangStr(Labels[I]), TextBox);
    FSamples[I] = new QLabel(TextBox);
    FSamples[I]->setAlignment(Qt::AlignCenter);
    FSamples[I]->setFrameShape(QFrame::StyledPanel);
    FSamples[I]->setAutoFillBackground(true);
    FSamples[I]->setMinimumHeight(32);
    FEditButtons[I] = new QPushButton(LangStr(WaypointTypeTexts::Edit), TextBox);
    FEditButtons[I]->setAutoDefault(false);
    const int Row = TextLayout->rowCount();
    TextLayout->addWidget(Label, Row, 0);
    TextLayout->addWidget(FSamples[I], Row, 1);
    TextLayout->addWidget(FEditButtons[I], Row, 2);
    connect(FEditButtons[I], &QPushButton::clicked, this, [this, I] { ButtonEditFontClick(TFontIndex(I)); });
    // The light characteristic keeps its font but is not edited here.
    if (I == FontLightChar) {
      Label->hide();
      FSamples[I]->hide();
      FEditButtons[I]->hide();
    }
  }
  TextLayout->setColumnStretch(1, 1);

  // CreateDialogButtons fills Buttons; only the OK button is kept for the accessor.
  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContextTypeEdit, Buttons);
  FButtonOk = Buttons.Ok;
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FPanelInfo);
  Main->addWidget(General);
  Main->addWidget(IconBox);
  Main->addWidget(TextBox);
  Main->addStretch();
  Main->addLayout(ButtonRow);

  // textEdited fires only for user typing, not for setText, so LoadTypes filling the field does
  // not feed back into FName.
  connect(FEditName, &QLineEdit::textEdited, this, [this](const QString& Text) { FName = Text; });
  // Both bars share one handler, which reads both values each time.
  connect(FBarX, &QSlider::valueChanged, this, &TFormWaypointTypeEdit::TrackBarIconOriginChange);
  connect(FBarY, &QSlider::valueChanged, this, &TFormWaypointTypeEdit::TrackBarIconOriginChange);
  connect(FButtonReset, &QPushButton::clicked, this, [this] {
    // Reset recomputes the origin from the icon size and the overlay parity; SetupOrigin blocks
    // the bar signals, so the preview is updated here.
    SetupOrigin(true);
    FPaintBoxIcon->update();
  });
  connect(FButtonIcon, &QPushButton::clicked, this, &TFormWaypointTypeEdit::ButtonIconClick);
  connect(FButtonOverlay, &QPushButton::clicked, this, &TFormWaypointTypeEdit::ButtonOverlayClick);
  connect(FButtonTransparent, &QPushButton::clicked, this, &TFormWaypointTypeEdit::ButtonIconTransparentClick);
  connect(FButtonFlipH, &QPushButton::clicked, this, [this] {
    // With several types selected FIcon stays empty, so the flip is skipped and only the preview
    // repaints.
    if (FIcon) FIcon->FlipHorizontal();
    FPaintBoxIcon->update();
  });
  connect(FButtonFlipV, &QPushButton::clicked, this, [this] {
    if (FIcon) FIcon->FlipVertical();
    FPaintBoxIcon->update();
  });
  // Toggling the overlay changes only the flag and the preview; the bar ranges and the half-pixel
  // flags keep the values SetupOrigin last set.
  connect(FCheckOverlay, &QCheckBox::clicked, this, [this](bool Checked) {
    FDrawOverlay = Checked;
    FPaintBoxIcon->update();
  });
  // Runs last because it writes into the widgets built above.
  LoadTypes();
}

TFormWaypointTypeEdit::~TFormWaypointTypeEdit() = default;

void TFormWaypointTypeEdit::LoadTypes() {
  std::vector<IWaypointType*> List;
  // A null type list is treated like an empty one here, giving the new-type case.
  for (int32_t I = 0; FTypes && I < FTypes->GetCount(); ++I) List.push_back(FTypes->GetItem(I));
  // A set bit in FDiffMask (see FontBits) means that font differs among the listed types, so it is
  // neither shown nor written.
  FDiffMask = GetWaypointTypesFontDifferences(List);
  FFonts.fill(TWaypointLabelFont{});
  if (!List.empty()) {
    IWaypointType* First = List.front();
    // Pictures, origin, overlay flag and name come only from a single type; with several, FIcon
    // and FOverlay stay empty and only the fonts are edited.
    if (List.size() == 1) {
      FIcon.reset(Bmp32Create(0, 0, 0));
      FIcon->Assign(*First->GetBaseIcon());
      FOverlay.reset(Bmp32Create(0, 0, 0));
      FOverlay->Assign(*First->GetOverlay());
      FDrawOverlay = First->GetDrawOverlay();
      FOriginX = First->GetOriginX();
      FOriginY = First->GetOriginY();
      FCanPickTransparent = AnalyseTransparency(*FIcon).CanPick;
      FName = GetWaypointItemName(First);
    }
    // Ordered like TFontIndex and FontBits, so Fonts[I] lines up with bit FontBits[I].
    const std::array<TWaypointLabelFont, 3> Fonts = {First->GetLightCharFont(), First->GetMainTextFont(),
                                                     First->GetSubtextFont()};
    for (int I = 0; I < 3; ++I)
      if (!(FDiffMask & FontBits[I])) FFonts[I] = Fonts[I];
  } else {
    // The default name counts the database's types plus one, e.g. "Type 4" when it holds three.
    FName = LangStr(TextType) + QString::number(FDatabase->GetTypeCount() + 1);
    const QString Images = ProgInfoProgramFolder(GetProgInfo()) + QStringLiteral("Images/");
    FIcon.reset(Bmp32Create(0, 0, 0));
    FOverlay.reset(Bmp32Create(0, 0, 0));
    for (auto [Picture, File] : {std::pair{FIcon.get(), QStringLiteral("Default_icon.tga")},
                                 std::pair{FOverlay.get(), QStringLiteral("Default_overlay.tga")}}) {
      IKvError* Error = nullptr;
      KvBitmapLoadFile(*Picture, Images + File, KvLoadKeepAlpha, Error, KvFormatTGA);
      // A picture that fails to load raises here and propagates out of the constructor.
      RaiseKvError(Error);
    }
    // Centre of the pixel grid: a 32-pixel-wide icon spans pixels 0 to 31, so the origin is 32 / 2
    // - 0.5 = 15.5.
    FOriginX = float(FIcon->GetWidth()) / 2 - 0.5f;
    FOriginY = float(FIcon->GetHeight()) / 2 - 0.5f;
    FCanPickTransparent = AnalyseTransparency(*FIcon).CanPick;
  }
  FEditName->setText(FName);
  FPaintBoxOverlay->SetPicture(FOverlay.get());
  SetupOrigin(false);
  UpdateControls();
}

void TFormWaypointTypeEdit::UpdateControls() {
  // The count of types chosen decides the mode: more than one disables every picture and name
  // control.
  const int Count = FTypes ? FTypes->GetCount() : 0;
  const bool Several = Count > 1;
  FPanelInfo->setVisible(Several);
  // The text is set even when hidden; the panel shows only with several types.
  FPanelInfo->setText(QString::number(Count) + u' ' + LangStr(TextTypesSelected));
  for (QWidget* W : std::initializer_list<QWidget*>{FEditName, FPaintBoxIcon, FBarX, FBarY, FButtonReset, FButtonIcon,
                                                    FButtonFlipH, FButtonFlipV, FPaintBoxOverlay, FCheckOverlay,
                                                    FButtonOverlay})
    W->setEnabled(!Several);
  // Transparency can be picked only for a single type whose icon analysis allows it.
  FButtonTransparent->setEnabled(!Several && FCanPickTransparent);
  {
    // Signals are blocked so that setting the box from code emits nothing while the state is only
    // mirrored.
    const QSignalBlocker Block(FCheckOverlay);
    // With several types the box is shown unchecked, whatever FDrawOverlay holds.
    FCheckOverlay->setChecked(!Several && FDrawOverlay);
  }
  for (int I = 0; I < 3; ++I) {
    const TWaypointLabelFont& F = FFonts[I];
    // A differing font keeps the dialog's own font and text colour and shows "..." instead of the
    // sample.
    const bool Differs = FDiffMask & FontBits[I];
    QFont Font = font();
    if (!Differs) {
      Font.setPointSize(F.Size);
      Font.setBold(F.Style & WaypointFontBold);
      Font.setItalic(F.Style & WaypointFontItalic);
      Font.setUnderline(F.Style & WaypointFontUnderline);
    }
    FSamples[I]->setFont(Font);
    FSamples[I]->setText(Differs ? QStringLiteral("...") : LangStr(WaypointTypeTexts::Sample));
    QPalette P = FSamples[I]->palette();
    P.setColor(QPalette::WindowText, Differs ? palette().color(QPalette::WindowText) : ShownColour(F.Color));
    // The sample's background uses the form's Base colour, so it follows palette changes through
    // changeEvent.
    P.setColor(QPalette::Window, palette().color(QPalette::Base));
    FSamples[I]->setPalette(P);
  }
  FPaintBoxIcon->update();
}

void TFormWaypointTypeEdit::changeEvent(QEvent* Event) {
  TFormScaled::changeEvent(Event);
  // Change events can arrive before the constructor has created the samples, hence the check;
  // afterwards a palette change re-derives the sample colours.
  if (Event->type() == QEvent::PaletteChange && FSamples[0]) UpdateControls();
}

void TFormWaypointTypeEdit::SetupOrigin(bool Reset) {
  // Nothing to set up without both pictures, as with several types selected.
  if (!FIcon || !FOverlay) return;
  // Blocked so that setRange and setValue do not call TrackBarIconOriginChange, which would
  // overwrite the origin with values read back from the bars.
  const QSignalBlocker BlockX(FBarX), BlockY(FBarY);
  // Half-pixel steps are used on an axis only while the overlay is drawn and its size on that axis
  // is even.
  FHalfX = FDrawOverlay && FOverlay->GetWidth() % 2 == 0;
  FHalfY = FDrawOverlay && FOverlay->GetHeight() % 2 == 0;
  if (Reset) {
    FOriginX = TypeOriginReset(FIcon->GetWidth(), FHalfX);
    FOriginY = TypeOriginReset(FIcon->GetHeight(), FHalfY);
  }
  FBarX->setRange(0, TypeOriginBarMax(FIcon->GetWidth(), FHalfX));
  FBarX->setValue(TypeOriginBarPos(FOriginX, FHalfX));
  FBarY->setRange(0, TypeOriginBarMax(FIcon->GetHeight(), FHalfY));
  FBarY->setValue(TypeOriginBarPos(FOriginY, FHalfY));
}

void TFormWaypointTypeEdit::TrackBarIconOriginChange() {
  // Both axes are recomputed from their bars, so a change on one bar also rewrites the other
  // origin from its current bar value.
  FOriginX = TypeOriginFromBar(FBarX->value(), FHalfX);
  FOriginY = TypeOriginFromBar(FBarY->value(), FHalfY);
  FPaintBoxIcon->update();
}

void TFormWaypointTypeEdit::PaintIcon(IBmp32& Back) const {
  // A checkerboard of 5 x 5 squares marks where the icon is transparent.
  DrawCheckerboard(5, 5, 0xFFFFFFFF, 0xFFDDDDDD, Back);
  if (FIcon && FIcon->GetWidth() > 0) {
    // Centring offset: a 32-pixel icon in the 80-pixel preview gives Dx = (80 - 32) / 2 = 24.
    const double Dx = (PreviewSize - FIcon->GetWidth()) / 2.0;
    const double Dy = (PreviewSize - FIcon->GetHeight()) / 2.0;
    double OffX = 0;
    double OffY = 0;
    TKvPtr<IBmp32> Composed(Bmp32Create(0, 0, 0));
    if (FDrawOverlay) {
      // DrawIconOverlay fills Composed with the icon and the overlay placed at the origin.
      DrawIconOverlay(Composed.get(), FIcon.get(), FOverlay.get(), FOriginX, FOriginY);
      // The composed picture grew to the left or top where the overlay sticks out there.
      if (Composed->GetWidth() > FIcon->GetWidth() && FOverlay->GetWidth() >= FOriginX)
        OffX = FIcon->GetWidth() - Composed->GetWidth();
      if (Composed->GetHeight() > FIcon->GetHeight() && FOverlay->GetHeight() >= FOriginY)
        OffY = FIcon->GetHeight() - Composed->GetHeight();
    } else {
      Composed->Assign(*FIcon);
    }
    Composed->DrawTo(Back, Dx + OffX, Dy + OffY);
    if (!FDrawOverlay) {
      // The origin as a black cross through the whole preview.
      const int Row = RoundHalfUpDouble(Dy + FOriginY);
      const int Column = RoundHalfUpDouble(Dx + FOriginX);
      // Rows are addressed through the byte pitch, then written as 32-bit pixels.
      auto* Pixels = reinterpret_cast<uint8_t*>(Back.GetPixels());
      for (int Y = 0; Y < PreviewSize; ++Y) {
        auto* Line = reinterpret_cast<uint32_t*>(Pixels + Y * Back.GetPitch());
        if (Y == Row)
          std::fill(Line, Line + PreviewSize, 0xFF000000u);
        else if (Column >= 0 && Column < PreviewSize)
          Line[Column] = 0xFF000000u;
      }
    }
  }
  // Night mode is applied last, to the whole finished preview including the checkerboard.
  if (INightScreen* Screen = NightScreen(); Screen && Screen->IsActive()) Screen->ConvertBmp32(Back);
}

QImage TFormWaypointTypeEdit::PreviewImage() const {
  TKvPtr<IBmp32> Back(Bmp32Create(PreviewSize, PreviewSize, KvBmp32Opaque));
  PaintIcon(*Back);
  // copy() gives the returned image its own pixels, independent of Back, which is released on
  // return.
  return Back->GetImage().copy();
}

QString TFormWaypointTypeEdit::BrowseImage(const QString& Kind) {
  IAppRegistry* Reg = GetAppReg();
  // Value names combine the kind, e.g. "FileIcons" and "FolderIcons" for Kind "Icons".
  const QString FileValue = QStringLiteral("File") + Kind;
  const QString FolderValue = QStringLiteral("Folder") + Kind;
  QString FileName = AppRegReadStringDef(Reg, 1, BrowserKey, FileValue, QString());
  // Used both as the fallback start folder and as the browser's default folder: the program folder
  // plus Kind.
  const QString DefaultFolder = ProgInfoProgramFolder(GetProgInfo()) + Kind + u'/';
  const QString InitialFolder = AppRegReadStringDef(Reg, 1, BrowserKey, FolderValue, DefaultFolder);
  // An empty result means the browser was cancelled or returned no file; nothing is remembered
  // then.
  if (!TFormImageBrowser::Execute(FileName, DefaultFolder, InitialFolder) || FileName.isEmpty()) return {};
  IKvError* Error = nullptr;
  // The folder is stored with a trailing slash, matching the default folder's form.
  AppRegWriteString(Reg, 1, BrowserKey, FolderValue, QFileInfo(FileName).absolutePath() + u'/', Error);
  AppRegWriteString(Reg, 1, BrowserKey, FileValue, FileName, Error);
  RaiseKvError(Error);
  return FileName;
}

void TFormWaypointTypeEdit::ButtonIconClick() {
  try {
    // Errors from browsing or loading arrive as exceptions and are shown here instead of leaving
    // the slot.
    if (const QString File = BrowseImage(QStringLiteral("Icons")); !File.isEmpty()) LoadIconFile(File);
  } catch (const Exception& E) {
    MessageDlg(E.Message(), mtError, {mbOK}, 0);
  }
}

void TFormWaypointTypeEdit::ButtonOverlayClick() {
  try {
    if (const QString File = BrowseImage(QStringLiteral("Overlays")); !File.isEmpty()) LoadOverlayFile(File);
  } catch (const Exception& E) {
    MessageDlg(E.Message(), mtError, {mbOK}, 0);
  }
}

void TFormWaypointTypeEdit::LoadIconFile(const QString& FileName) {
  // Nothing happens for a missing file or when there is no icon to replace, as with several types
  // selected.
  if (!QFileInfo(FileName).isFile() || !FIcon) return;
  TKvPtr<IBmp32> Picture(Bmp32Create(0, 0, 0));
  int32_t Bits = 0;
  LoadImageToBmp32(FileName, *Picture, Bits);
  // A picture that decoded to nothing leaves the current icon unchanged.
  if (Picture->GetWidth() <= 0 || Picture->GetHeight() <= 0) return;
  // Fitted so that neither side exceeds 64 pixels.
  ScaleBmp32(*Picture, TypePictureFitFactor(Picture->GetWidth(), Picture->GetHeight(), MaxIconSize));
  const TTransparency Found = AnalyseTransparency(*Picture);
  // Stored before UpdateControls runs below, so the transparency button follows the new picture.
  FCanPickTransparent = Found.CanPick;
  if (FCanPickTransparent) {
    std::optional<uint32_t> Colour = Found.Colour;
    // Cancelling the colour dialog keeps the picture as loaded, without a transparent colour.
    if (TFormWaypointTypeEditTransparent::Execute(*Picture, Colour)) ApplyTransparentColour(*Picture, Colour);
  }
  FIcon->Assign(*Picture);
  // The icon size may have changed, so the origin is reset to the middle and the bar ranges are
  // rebuilt.
  SetupOrigin(true);
  UpdateControls();
}

void TFormWaypointTypeEdit::LoadOverlayFile(const QString& FileName) {
  if (!QFileInfo(FileName).isFile() || !FOverlay) return;
  TKvPtr<IBmp32> Picture(Bmp32Create(0, 0, 0));
  int32_t Bits = 0;
  LoadImageToBmp32(FileName, *Picture, Bits);
  if (Picture->GetWidth() <= 0 || Picture->GetHeight() <= 0) return;
  // Fitted into 16 x 16, the size of the overlay preview.
  ScaleBmp32(*Picture, TypePictureFitFactor(Picture->GetWidth(), Picture->GetHeight(), MaxOverlaySize));
  FOverlay->Assign(*Picture);
  FPaintBoxOverlay->update();
  // Both previews repaint, since the icon preview may draw the overlay too.
  FPaintBoxIcon->update();
}

void TFormWaypointTypeEdit::ButtonIconTransparentClick() {
  if (!FCanPickTransparent || !FIcon) return;
  TKvPtr<IBmp32> Copy(Bmp32Create(0, 0, 0));
  // The dialog works on a copy, so cancelling leaves the icon untouched; only the chosen colour is
  // applied to FIcon.
  Copy->Assign(*FIcon);
  std::optional<uint32_t> Colour = AnalyseTransparency(*Copy).Colour;
  if (!TFormWaypointTypeEditTransparent::Execute(*Copy, Colour)) return;
  ApplyTransparentColour(*FIcon, Colour);
  FPaintBoxIcon->update();
}

void TFormWaypointTypeEdit::ButtonEditFontClick(TFontIndex Which) {
  // The dialog edits a copy; a cancelled edit leaves FFonts unchanged.
  TWaypointLabelFont Font = FFonts[Which];
  if (TFormWaypointTypeEditFont::Execute(Font)) SetFont(Which, Font);
}

void TFormWaypointTypeEdit::SetFont(TFontIndex Which, const TWaypointLabelFont& Font) {
  FFonts[Which] = Font;
  // Clearing the bit marks the font as shared, so it is shown and, on OK, written to every listed
  // type.
  FDiffMask &= ~FontBits[Which];
  UpdateControls();
}

void TFormWaypointTypeEdit::accept() {
  try {
    WriteTypes();
  } catch (const Exception& E) {
    MessageDlg(E.Message(), mtError, {mbOK}, 0);
    // Refreshes the controls, then returns without closing, so the user can correct and retry.
    UpdateControls();
    return;
  }
  TFormScaled::accept();
}

void TFormWaypointTypeEdit::ApplyFont(IWaypointType* Type, TFontIndex Which) {
  // A font still differing among the types is left as each type has it.
  if (FDiffMask & FontBits[Which]) return;
  using TSetter = void (IWaypointType::*)(const TWaypointLabelFont&, IKvError*&);
  // The setters are ordered like TFontIndex, so Which selects the matching one.
  static constexpr std::array<TSetter, 3> Setters = {&IWaypointType::SetLightCharFont, &IWaypointType::SetMainTextFont,
                                                     &IWaypointType::SetSubtextFont};
  IKvError* Error = nullptr;
  (Type->*Setters[Which])(FFonts[Which], Error);
  RaiseKvError(Error);
}

void TFormWaypointTypeEdit::WriteTypes() {
  IKvError* Error = nullptr;
  const int32_t Count = FTypes->GetCount();
  if (Count == 0) {
    // A new type is created with all three fonts as held in FFonts: the defaults unless edited.
    const TWaypointLabelFont& M = FFonts[FontMainText];
    const TWaypointLabelFont& S = FFonts[FontSubText];
    const TWaypointLabelFont& L = FFonts[FontLightChar];
    IWaypointType* Type = AddWaypointType(FDatabase, FIcon.get(), FOverlay.get(), FDrawOverlay, FOriginX, FOriginY,
                                          M.Size, M.Style, M.Color, S.Size, S.Style, S.Color, L.Size, L.Style, L.Color,
                                          Error);
    RaiseKvError(Error);
    // Listed at once: should naming fail, the next OK edits this type instead of adding another.
    FTypes->Add(Type);
    SetWaypointItemName(Type, FName, Error);
    RaiseKvError(Error);
  } else if (Count == 1) {
    IWaypointType* Type = FTypes->GetItem(0);
    // The name is written before the pictures; a failure here leaves icon and fonts unwritten.
    SetWaypointItemName(Type, FName, Error);
    RaiseKvError(Error);
    Type->SetIcon(FIcon.get(), FOverlay.get(), FDrawOverlay, FOriginX, FOriginY, Error);
    RaiseKvError(Error);
    for (TFontIndex F : {FontLightChar, FontMainText, FontSubText}) ApplyFont(Type, F);
  } else {
    // With several types only the fonts are written, and only those not marked as differing.
    for (int32_t I = Count - 1; I >= 0; --I)
      for (TFontIndex F : {FontLightChar, FontMainText, FontSubText}) ApplyFont(FTypes->GetItem(I), F);
  }
}
