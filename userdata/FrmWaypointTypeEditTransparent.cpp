/*
 * Shows a modal dialog where the user picks a picture's transparent colour by clicking a pixel in
 * either of two views. FPicture refers to the caller's picture, which is only read for pixel
 * values, so it must outlive the dialog. FPreview is the dialog's own copy, and
 * ApplyTransparentColour alters it for display. FColour holds the last picked colour apart from
 * the check box, and Result combines the two. Execute writes the caller's Colour only on OK.
 */
#include "FrmWaypointTypeEditTransparent.h"

#include "WaypointTypeTools.h"

#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/graphics/KvBmp32.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

namespace {

constexpr TLanguageStrings TextCaption = {"Transparent properties",     "Transparantie-eigenschappen",
                                          "Transparenzeigenschaften",   "Propriétés de transparence",
                                          "Propiedades de transparencia", "Proprietà di trasparenza",
                                          "Gennemsigtighedsegenskaber", "Transparensegenskaper"};
constexpr TLanguageStrings TextUse = {"Use transparent color",       "Transparante kleur gebruiken",
                                      "Transparente Farbe verwenden", "Utiliser une couleur transparente",
                                      "Usar color transparente",     "Usa colore trasparente",
                                      "Brug gennemsigtig farve",     "Använd genomskinlig färg"};
constexpr TLanguageStrings TextInfo = {
    "Click on the image to pick the transparent color.",
    "Klik op de afbeelding om de transparante kleur te kiezen.",
    "Klicken Sie auf das Bild, um die transparente Farbe zu wählen.",
    "Cliquez sur l'image pour choisir la couleur transparente.",
    "Haga clic en la imagen para elegir el color transparente.",
    "Fare clic sull'immagine per scegliere il colore trasparente.",
    "Klik på billedet for at vælge den gennemsigtige farve.",
    "Klicka på bilden för att välja den genomskinliga färgen."};

}  // namespace

TFormWaypointTypeEditTransparent::TFormWaypointTypeEditTransparent(const IBmp32& Picture,
                                                                   std::optional<uint32_t> Colour)
    : FPicture(Picture), FPreview(Bmp32Create(0, 0, 0)), FColour(Colour) {
  FPreview->Assign(Picture);
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(442, 441);

  auto* Page = new QGroupBox(LangStr(WaypointTypeTexts::General), this);
  auto* InfoIcon = new QLabel(Page);
  InfoIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  RegisterNightScreenLabel(NightScreen(), InfoIcon);
  auto* Info = new QLabel(LangStr(TextInfo), Page);
  Info->setWordWrap(true);
  auto* InfoRow = new QHBoxLayout;
  InfoRow->addWidget(InfoIcon, 0, Qt::AlignTop);
  InfoRow->addWidget(Info, 1);

  FLarge = new TPictureView(256, 4, 7, Page);
  FNormal = new TPictureView(64, 1, 7, Page);
  FSwatch = new TColourSwatch(Page);
  FCheck = new QCheckBox(LangStr(TextUse), Page);
  // The check box starts ticked exactly when the caller passed a colour. This happens before the
  // toggled signal is connected, so CheckboxTransparentClick does not run for the initial state.
  FCheck->setChecked(Colour.has_value());
  auto* Views = new QGridLayout;
  Views->addWidget(new QLabel(QStringLiteral("400%"), Page), 0, 0);
  Views->addWidget(new QLabel(QStringLiteral("100%"), Page), 0, 1);
  // The large view spans rows 1 to 3 of column 0. Row 3 and column 2 take the extra space, which
  // keeps the 100% view and the swatch packed at the top of column 1.
  Views->addWidget(FLarge, 1, 0, 3, 1);
  Views->addWidget(FNormal, 1, 1, Qt::AlignTop);
  Views->addWidget(FSwatch, 2, 1, Qt::AlignTop);
  Views->setRowStretch(3, 1);
  Views->setColumnStretch(2, 1);
  auto* PageLayout = new QVBoxLayout(Page);
  PageLayout->addLayout(InfoRow);
  PageLayout->addWidget(FCheck);
  PageLayout->addLayout(Views, 1);

  // The help button has no page behind it here.
  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, 0, Buttons);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(Page, 1);
  Main->addLayout(ButtonRow);

  // Both views show the same preview object and report clicks to PickPixel, so a pick works in
  // either one and both views need repainting afterwards.
  for (TPictureView* View : {FLarge, FNormal}) {
    View->SetPicture(FPreview.get());
    View->OnPixel = [this](const QPoint& Pixel) { PickPixel(Pixel); };
  }
  connect(FCheck, &QCheckBox::toggled, this, &TFormWaypointTypeEditTransparent::CheckboxTransparentClick);
  if (FColour) FSwatch->SetColour(*FColour);
  // This applies the initial preview by hand, because the check box handler was not connected when
  // the box was ticked.
  if (FCheck->isChecked()) ApplyPreview();
}

TFormWaypointTypeEditTransparent::~TFormWaypointTypeEditTransparent() = default;

bool TFormWaypointTypeEditTransparent::Execute(const IBmp32& Picture, std::optional<uint32_t>& Colour) {
  TFormWaypointTypeEditTransparent Form(Picture, Colour);
  if (Form.exec() != QDialog::Accepted) return false;
  // Result reflects the check box at the moment OK closed the dialog.
  Colour = Form.Result();
  return true;
}

std::optional<uint32_t> TFormWaypointTypeEditTransparent::Result() const {
  // Unticking keeps FColour, so ticking again brings back the previous pick; only Result hides the
  // colour while the box is unticked.
  return FCheck->isChecked() ? FColour : std::nullopt;
}

void TFormWaypointTypeEditTransparent::PickPixel(const QPoint& Pixel) {
  // The pixel is read from FPicture, not FPreview, because the preview may already be altered.
  // Pitch is in bytes: with y = 2 and a pitch of 256, the row starts 512 bytes in, and x indexes
  // 32-bit pixels within that row.
  const auto* Row = reinterpret_cast<const uint8_t*>(FPicture.GetPixels()) + Pixel.y() * FPicture.GetPitch();
  FColour = reinterpret_cast<const uint32_t*>(Row)[Pixel.x()];
  FSwatch->SetColour(*FColour);
  // The preview is rebuilt only while the box is ticked. Otherwise the pick is just remembered and
  // shown in the swatch.
  if (FCheck->isChecked()) ApplyPreview();
  Repaint();
}

void TFormWaypointTypeEditTransparent::CheckboxTransparentClick(bool Checked) {
  // On the first tick with no colour yet, the first pixel of the buffer is used. If the picture
  // has no pixel buffer, FColour stays empty and Result stays none.
  if (Checked && !FColour && FPicture.GetPixels()) FColour = *FPicture.GetPixels();
  if (FColour) FSwatch->SetColour(*FColour);
  // This runs for both tick and untick; when unticked, Result passes none.
  ApplyPreview();
  Repaint();
}

void TFormWaypointTypeEditTransparent::ApplyPreview() { ApplyTransparentColour(*FPreview, Result()); }

void TFormWaypointTypeEditTransparent::Repaint() {
  // update() only schedules a repaint, so the two views redraw from the shared preview on the next
  // paint.
  FLarge->update();
  FNormal->update();
}
