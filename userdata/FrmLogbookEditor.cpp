/*
 * Edits a navigation logbook's name, information text and automatic interval in a modal dialog,
 * together with the wind display setting, which is kept apart from the logbook. Name, text and
 * interval reach the logbook only in accept, after the name was checked. The wind display is
 * written as soon as a radio button is clicked, so Cancel does not undo it. Execute builds the
 * dialog for a logbook and turns its result into mrOk or mrCancel.
 */
#include "FrmLogbookEditor.h"

#include "WaypointTypeTools.h"

#include <core/KvEdits.h>
#include <core/Harvex4Registry.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/KvUnits.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/logbook/KvNavLogbook.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <numbers>

namespace {

constexpr int HelpLogbookProperties = 9005;

constexpr TLanguageStrings TextCaption = {"Logbook properties", "Logboekeigenschappen", "Logbucheigenschaften",
                                          "Propriétés du journal", "Propiedades del cuaderno",
                                          "Proprietà del giornale", "Logbogsegenskaber", "Loggboksegenskaper"};
constexpr TLanguageStrings TextGeneral = {"General", "Algemeen", "Allgemein", "Général",
                                          "General", "Generale", "Generelt", "Allmänt"};
constexpr TLanguageStrings TextName = {"Name:", "Naam:", "Name:", "Nom :", "Nombre:", "Nome:", "Navn:", "Namn:"};
constexpr TLanguageStrings TextInfo = {"Information:", "Informatie:", "Information:", "Informations :",
                                       "Información:", "Informazioni:", "Information:", "Information:"};
constexpr TLanguageStrings TextInterval = {"Interval:", "Interval:", "Intervall:", "Intervalle :",
                                           "Intervalo:", "Intervallo:", "Interval:", "Intervall:"};
constexpr TLanguageStrings TextWind = {"Wind", "Wind", "Wind", "Vent", "Viento", "Vento", "Vind", "Vind"};
constexpr TLanguageStrings TextDisplay = {"Display:", "Weergave:", "Anzeige:", "Affichage :",
                                          "Mostrar:", "Visualizza:", "Visning:", "Visning:"};
constexpr TLanguageStrings TextNormal = {"Normal", "Normaal", "Normal", "Normal",
                                         "Normal", "Normale", "Normal", "Normal"};
constexpr TLanguageStrings TextExact = {"Exact", "Exact", "Genau", "Exact", "Exacto", "Esatto", "Præcis", "Exakt"};
constexpr TLanguageStrings TextSeconds = {"Seconds", "Seconden", "Sekunden", "secondes",
                                          "segundos", "secondi", "sekunder", "sekunder"};
constexpr TLanguageStrings TextMinute = {"Minute", "minuut", "Minute", "minute", "minuto", "minuto", "minut", "minut"};
constexpr TLanguageStrings TextMinutes = {"Minutes", "minuten", "Minuten", "minutes",
                                          "minutos", "minuti", "minutter", "minuter"};
constexpr TLanguageStrings TextHour = {"Hour", "uur", "Stunde", "heure", "hora", "ora", "time", "timme"};
constexpr TLanguageStrings TextHours = {"Hours", "uur", "Stunden", "heures", "horas", "ore", "timer", "timmar"};
constexpr TLanguageStrings TextNoon = {"Noon", "Middag", "Mittag", "Midi", "Mediodía", "Mezzogiorno", "Middag", "Middag"};
constexpr TLanguageStrings TextNoInterval = {"No interval", "Geen interval", "Kein Intervall", "Aucun intervalle",
                                             "Sin intervalo", "Nessun intervallo", "Intet interval", "Inget intervall"};

}  // namespace

TFormLogbookEditor::TFormLogbookEditor(INavLogbook* Logbook, int32_t SpeedUnit, QWidget* Parent)
    : TFormScaled(Parent), FLogbook(Logbook) {
  setWindowTitle(LangStr(TextCaption));
  FEditName = new QLineEdit(GetNavLogbookName(FLogbook), this);
  FEditInfo = new QPlainTextEdit(GetNavLogbookInfo(FLogbook), this);
  FEditInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FComboInterval = new QComboBox(this);
  // Each entry is shown as number and unit and stores its length in seconds as item data; for
  // example {5, &TextMinutes, 300} shows "5 Minutes" with data 300.
  const struct {
    int Number;
    const TLanguageStrings* Unit;
    int Seconds;
  } Choices[] = {{15, &TextSeconds, 15},  {1, &TextMinute, 60},     {5, &TextMinutes, 300},  {10, &TextMinutes, 600},
                 {15, &TextMinutes, 900}, {30, &TextMinutes, 1800}, {1, &TextHour, 3600},    {3, &TextHours, 10800},
                 {6, &TextHours, 21600},  {12, &TextHours, 43200}};
  for (const auto& C : Choices) FComboInterval->addItem(QString::number(C.Number) + u' ' + LangStr(*C.Unit), C.Seconds);
  // Noon is stored as 86400 seconds and "No interval" as 0.
  FComboInterval->addItem(LangStr(TextNoon), 86400);
  FComboInterval->addItem(LangStr(TextNoInterval), 0);
  // A stored interval that matches no item gives index -1 and an empty combo; accept then leaves
  // the logbook's interval unchanged.
  FComboInterval->setCurrentIndex(FComboInterval->findData(FLogbook->GetAutoInterval()));

  // The captions show what each display makes of a sample wind: 245 degrees at 5 m/s.
  QString Point;
  // The sample direction is turned into radians: 245 * pi / 180 is about 4.28.
  CompassPointName(AngleToCompassPoint(float(245 * std::numbers::pi / 180)), Point);
  // int() drops the fraction of the converted wind force.
  const int Force = int(UnitConvert(5, UnitMetresPerSecond, UnitWindForce));
  FRadioNormal = new QRadioButton(LangStr(TextNormal) + QStringLiteral(" (") + Point + QStringLiteral(" - ") +
                                      QString::number(Force) + u' ' + UnitToStr(UnitWindForce) + u')',
                                  this);
  // Exact shows the degrees as they are and the sample speed in the caller's speed unit, with one
  // decimal in the user's locale format.
  FRadioExact = new QRadioButton(
      LangStr(TextExact) + QStringLiteral(" (245° - ") +
          QLocale().toString(UnitConvert(5, UnitMetresPerSecond, SpeedUnit), 'f', 1) + u' ' + UnitToStr(SpeedUnit) + u')',
      this);
  (ReadLogbookWindDisplay() == 1 ? FRadioNormal : FRadioExact)->setChecked(true);
  // Each click writes the setting at once, before OK or Cancel.
  connect(FRadioNormal, &QRadioButton::clicked, this, [] { WriteLogbookWindDisplay(1); });
  connect(FRadioExact, &QRadioButton::clicked, this, [] { WriteLogbookWindDisplay(0); });

  auto* General = new QGroupBox(LangStr(TextGeneral), this);
  auto* GeneralForm = new QFormLayout(General);
  GeneralForm->addRow(LangStr(TextName), FEditName);
  GeneralForm->addRow(LangStr(TextInfo), FEditInfo);
  GeneralForm->addRow(LangStr(TextInterval), FComboInterval);
  auto* Wind = new QGroupBox(LangStr(TextWind), this);
  auto* WindForm = new QFormLayout(Wind);
  auto* Radios = new QVBoxLayout;
  Radios->addWidget(FRadioNormal);
  Radios->addWidget(FRadioExact);
  WindForm->addRow(LangStr(TextDisplay), Radios);

  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpLogbookProperties, Buttons);
  FButtonOK = Buttons.Ok;
  FButtonCancel = Buttons.Cancel;
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(General, 1);
  Layout->addWidget(Wind);
  Layout->addLayout(ButtonRow);
  // The dialog is never smaller than 442 by 441, and larger when its content needs more.
  resize(std::max(442, sizeHint().width()), std::max(441, sizeHint().height()));
}

void TFormLogbookEditor::accept() {
  // A name of spaces only counts as missing and the dialog stays open. A name that passes is
  // stored as typed, surrounding spaces included.
  if (FEditName->text().trimmed().isEmpty()) return RefuseEntry(FEditName, EntryNameMissingMessage());
  SetNavLogbookName(FLogbook, FEditName->text());
  SetNavLogbookInfo(FLogbook, FEditInfo->toPlainText());
  // The interval is written only when an item is chosen.
  if (FComboInterval->currentIndex() >= 0) FLogbook->SetAutoInterval(FComboInterval->currentData().toInt());
  TFormScaled::accept();
}

int TFormLogbookEditor::Execute(INavLogbook* Logbook, int32_t SpeedUnit) {
  // Without a logbook the result is mrCancel and no dialog is shown.
  if (!Logbook) return mrCancel;
  TFormLogbookEditor Form(Logbook, SpeedUnit);
  return Form.exec() == QDialog::Accepted ? mrOk : mrCancel;
}
