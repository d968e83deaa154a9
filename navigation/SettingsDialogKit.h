#pragma once
// Pieces the settings dialogs share: the OK (default) / Cancel (Escape) / "&Help (F1)" button row
// whose help button and F1 show one help topic, and the shared captions. UI thread.

#include <core/HandlerBoundary.h>
#include <core/LanguageStrings.h>

#include <QWidget>

#include <cstdint>

class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QString;
class TNumberEdit;

namespace SettingsTexts {
inline constexpr TLanguageStrings General = {"General", "Algemeen", "Allgemein", "Général",
                                             "General", "Generale", "Generelt", "Allmänt"};
inline constexpr TLanguageStrings Help = {"&Help", "&Help", "&Hilfe", "&Aide", "&Ayuda", "&Guida", "&Hjælp", "&Hjälp"};
inline constexpr TLanguageStrings SelectColor = {"Select color", "Kies kleur", "Farbe wählen", "Choisir la couleur",
                                                 "Elegir color", "Scegli colore", "Vælg farve", "Välj färg"};
inline constexpr TLanguageStrings Minutes = {"minutes", "minuten", "Minuten", "minutes",
                                             "minutos", "minuti", "minutter", "minuter"};
}  // namespace SettingsTexts

// The button row of a settings dialog: OK accepts, Cancel rejects, Help and F1 show HelpContext.
QDialogButtonBox* MakeSettingsButtons(QDialog* Dialog, int HelpContext);
// Sets the three button texts again in the current language.
void SetSettingsButtonTexts(QDialogButtonBox* Buttons);
// Text + ":" for a label.
QString WithColon(const TLanguageStrings& Text);
// A right-aligned fixed-point number edit with Decimals decimals (0: whole numbers) in Min..Max.
TNumberEdit* NewNumberEdit(QWidget* Parent, int Decimals, double Min, double Max);
// The edit's typed text taken as when it loses the focus (out-of-range values become the nearer
// limit); returns the value.
double CommitNumberEdit(TNumberEdit* Edit);

// A colour swatch with its "Select color..." button: the swatch shows Color (a TColor, as night
// view shows it) under the program's colour overlay; the button opens the colour dialog preset
// with it and takes the colour the user confirms.
class TColorSwatch final : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  explicit TColorSwatch(uint32_t Color, QWidget* Parent = nullptr);
  uint32_t Color() const { return FColor; }
  void SetColor(uint32_t Color);
  void SetButtonText(const QString& Text);
  // Opens the colour dialog (what the button does).
  void ButtonSelectColorClick();
  QWidget* PaintBox() const { return FPaintBox; }
  QPushButton* Button() const { return FButton; }

 private:
  uint32_t FColor;
  QWidget* FPaintBox = nullptr;
  QPushButton* FButton = nullptr;
};
