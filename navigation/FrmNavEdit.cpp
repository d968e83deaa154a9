/*
 * Two modal dialogs for editing navigation values. TFormNavEdit edits an angle, a speed and a
 * distance, with rows shown by flag bits; TFormNavEditGRIB edits a wind angle and speed and lets
 * the user choose between manual values and GRIB files. Values come in and go out in radians,
 * metres per second and metres, and the edits show them in degrees and the caller's units. Each
 * edit's OnExit handler writes its field back, and done() reads the edits again on accept.
 * EditNavValues and EditWindSource run a dialog over the active window and copy results into the
 * caller's references only when it is accepted.
 */
#include "FrmNavEdit.h"

#include <core/KvEdits.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>
#include <kvlib/geo/KvUnitConvert.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <numbers>

namespace {

constexpr TLanguageStrings TextAngle = {"Angle", "Hoek", "Winkel", "Angle", "Ángulo", "Angolo", "Vinkel", "Vinkel"};
constexpr TLanguageStrings TextSpeed = {"Speed", "Snelheid", "Geschwindigkeit", "Vitesse",
                                        "Velocidad", "Velocità", "Fart", "Fart"};
constexpr TLanguageStrings TextDistance = {"Distance", "Afstand", "Entfernung", "Distance",
                                           "Distancia", "Distanza", "Afstand", "Distans"};
constexpr TLanguageStrings TextManual = {"Manual", "Handmatig", "Manuell", "Manuel",
                                         "Manual", "Manuale", "Manuel", "Manuell"};
constexpr TLanguageStrings TextGRIBFiles = {"GRIB file(s)", "GRIB-bestand(en)", "GRIB-Datei(en)", "Fichier(s) GRIB",
                                            "Archivo(s) GRIB", "File GRIB", "GRIB-fil(er)", "GRIB-fil(er)"};

// Angles are held in radians and shown in degrees, so 1.5708 rad shows as 90.
constexpr double DegPerRad = 180.0 / std::numbers::pi;

// The float edit shared by every row; callers pass 0 decimals for angles (within ±360) and 1 for
// speed and distance.
TNumberEdit* MakeEdit(QWidget* Parent, int Decimals, double Min, double Max) {
  auto* E = new TNumberEdit(Parent);
  E->SetEditType(etFloatFixed);
  E->SetDigits(Decimals);
  E->SetPrecision(7);
  E->SetMin(Min);
  E->SetMax(Max);
  return E;
}

// One row: caption, edit, unit, in a panel of its own (rows are shown by flags).
QWidget* MakeRow(QWidget* Parent, const QString& Caption, TNumberEdit* Edit, const QString& Unit, QLabel** CaptionOut,
                 QLabel** UnitOut) {
  auto* Row = new QWidget(Parent);
  auto* L = new QHBoxLayout(Row);
  L->setContentsMargins(0, 0, 0, 0);
  auto* C = new QLabel(Caption + u':', Row);
  C->setMinimumWidth(80);
  // The edit is created with the dialog as its parent and is moved into this row so the row's
  // layout can hold it.
  C->setBuddy(Edit);
  Edit->setParent(Row);
  Edit->setMinimumWidth(90);
  auto* U = new QLabel(Unit, Row);
  U->setMinimumWidth(40);
  L->addWidget(C);
  L->addWidget(Edit, 1);
  L->addWidget(U);
  // Both out pointers may be null: TFormNavEdit passes null, while the GRIB dialog keeps the
  // labels so it can disable them.
  if (CaptionOut) *CaptionOut = C;
  if (UnitOut) *UnitOut = U;
  return Row;
}

// Both buttons end in done(), so accept and cancel take the same path through the dialog's done
// override.
QDialogButtonBox* MakeButtons(QDialog* Dialog) {
  auto* B = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
  B->button(QDialogButtonBox::Ok)->setText(LangStr(HarvexTexts::OK));
  B->button(QDialogButtonBox::Cancel)->setText(LangStr(HarvexTexts::Cancel));
  QObject::connect(B, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
  QObject::connect(B, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
  return B;
}

// Reads degrees and returns radians, so 90 gives about 1.5708. When the text does not parse, it
// falls back to the edit's Value.
float ReadAngle(TNumberEdit* E) {
  long double V = 0;
  if (!E->TryGetValue(V)) V = E->Value();
  return static_cast<float>(static_cast<double>(V) / DegPerRad);
}

// Converts the shown value from the display unit back to the stored unit, with the same fallback
// when the text does not parse.
float ReadConverted(TNumberEdit* E, int32_t From, int32_t To) {
  long double V = 0;
  if (!E->TryGetValue(V)) V = E->Value();
  return static_cast<float>(UnitConvert(static_cast<double>(V), From, To));
}

}  // namespace

// Angle, Speed and Distance are in radians, metres per second and metres. The NavEdit* bits of
// Flags decide which rows are visible.
TFormNavEdit::TFormNavEdit(const QString& Caption, float Angle, float Speed, float Distance, int32_t SpeedUnit,
                           int32_t DistanceUnit, uint8_t Flags, QWidget* Parent)
    : THandlerBoundary(Parent), FAngle(Angle), FSpeed(Speed), FDistance(Distance), FSpeedUnit(SpeedUnit),
      FDistanceUnit(DistanceUnit) {
  setWindowTitle(Caption);
  auto* Main = new QVBoxLayout(this);
  EditAngle = MakeEdit(this, 0, -360, 360);
  EditSpeed = MakeEdit(this, 1, -1000, 1000);
  EditDistance = MakeEdit(this, 1, 0, 999999);
  PanelAngle = MakeRow(this, LangStr(TextAngle), EditAngle, QStringLiteral("°"), nullptr, nullptr);
  PanelSpeed = MakeRow(this, LangStr(TextSpeed), EditSpeed, UnitToStr(SpeedUnit), nullptr, nullptr);
  PanelDistance = MakeRow(this, LangStr(TextDistance), EditDistance, UnitToStr(DistanceUnit), nullptr, nullptr);
  // Speed first, then angle, then distance; hidden rows take no room.
  for (QWidget* Row : {PanelSpeed, PanelAngle, PanelDistance}) Main->addWidget(Row);
  PanelSpeed->setVisible(Flags & NavEditSpeed);
  PanelAngle->setVisible(Flags & NavEditAngle);
  PanelDistance->setVisible(Flags & NavEditDistance);
  Buttons = MakeButtons(this);
  Main->addWidget(Buttons);
  // The edits show converted values; the fields keep the unrounded originals until an edit is left
  // or read.
  EditAngle->SetValue(static_cast<double>(Angle) * DegPerRad);
  EditSpeed->SetValue(UnitConvert(Speed, UnitMetresPerSecond, SpeedUnit));
  EditDistance->SetValue(UnitConvert(Distance, UnitMetre, DistanceUnit));
  // Each field follows its edit as the user leaves it; done() reads the visible edits once more so
  // a value typed without leaving the edit still counts.
  EditAngle->OnExit = [this] { FAngle = ReadAngle(EditAngle); };
  EditSpeed->OnExit = [this] { FSpeed = ReadConverted(EditSpeed, FSpeedUnit, UnitMetresPerSecond); };
  EditDistance->OnExit = [this] { FDistance = ReadConverted(EditDistance, FDistanceUnit, UnitMetre); };
  // The dialog's size follows the visible rows, so hidden rows leave no gap.
  Main->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormNavEdit::ReadEdits() {
  // A hidden row's value goes back exactly as it came: its edit shows it rounded.
  if (!PanelAngle->isHidden()) FAngle = ReadAngle(EditAngle);
  if (!PanelSpeed->isHidden()) FSpeed = ReadConverted(EditSpeed, FSpeedUnit, UnitMetresPerSecond);
  if (!PanelDistance->isHidden()) FDistance = ReadConverted(EditDistance, FDistanceUnit, UnitMetre);
}

// Only an accept reads the edits; callers look at the fields only after an accept.
void TFormNavEdit::done(int Result) {
  if (Result == QDialog::Accepted) ReadEdits();
  QDialog::done(Result);
}

// Same units as TFormNavEdit, without a distance. The source is set afterwards with SetSource.
TFormNavEditGRIB::TFormNavEditGRIB(const QString& Caption, float Angle, float Speed, int32_t SpeedUnit,
                                   QWidget* Parent)
    : THandlerBoundary(Parent), FAngle(Angle), FSpeed(Speed), FSpeedUnit(SpeedUnit) {
  setWindowTitle(Caption);
  auto* Main = new QVBoxLayout(this);
  RadioButtonManual = new QRadioButton(LangStr(TextManual), this);
  RadioButtonGRIB = new QRadioButton(LangStr(TextGRIBFiles), this);
  // Independent buttons so that neither may be checked (an unknown source).
  RadioButtonManual->setAutoExclusive(false);
  RadioButtonGRIB->setAutoExclusive(false);
  Main->addWidget(RadioButtonManual);
  EditAngle = MakeEdit(this, 0, -360, 360);
  EditSpeed = MakeEdit(this, 1, -1000, 1000);
  Main->addWidget(MakeRow(this, LangStr(TextAngle), EditAngle, QStringLiteral("°"), &LabelAngle, &LabelAngleUnit));
  Main->addWidget(MakeRow(this, LangStr(TextSpeed), EditSpeed, UnitToStr(SpeedUnit), &LabelSpeed, &LabelSpeedUnit));
  Main->addWidget(RadioButtonGRIB);
  Buttons = MakeButtons(this);
  Main->addWidget(Buttons);
  EditAngle->SetValue(static_cast<double>(Angle) * DegPerRad);
  EditSpeed->SetValue(UnitConvert(Speed, UnitMetresPerSecond, SpeedUnit));
  EditAngle->OnExit = [this] { FAngle = ReadAngle(EditAngle); };
  EditSpeed->OnExit = [this] { FSpeed = ReadConverted(EditSpeed, FSpeedUnit, UnitMetresPerSecond); };
  // Without auto-exclusion a click on the chosen button unchecks it: the clicked one is chosen,
  // whatever its state was.
  connect(RadioButtonManual, &QRadioButton::clicked, this, [this] { SetSource(0); });
  connect(RadioButtonGRIB, &QRadioButton::clicked, this, [this] { SetSource(1); });
  Main->setSizeConstraint(QLayout::SetFixedSize);
  // Neither button is checked yet, so the manual edits start disabled until SetSource checks one.
  UpdateEnabled();
}

// 0 means manual and 1 means GRIB files; any other value leaves both buttons unchecked.
void TFormNavEditGRIB::SetSource(int32_t Source) {
  RadioButtonManual->setChecked(Source == 0);
  RadioButtonGRIB->setChecked(Source == 1);
  UpdateEnabled();
}

// Reports 1 only when GRIB is checked; when neither button is checked it reports 0, the same as
// manual.
int32_t TFormNavEditGRIB::Source() const { return RadioButtonGRIB->isChecked() ? 1 : 0; }

// The edits and their labels are enabled only while Manual is checked.
void TFormNavEditGRIB::UpdateEnabled() {
  const bool Manual = RadioButtonManual->isChecked();
  for (QWidget* W : std::initializer_list<QWidget*>{EditAngle, EditSpeed, LabelAngle, LabelSpeed, LabelAngleUnit,
                                                    LabelSpeedUnit})
    W->setEnabled(Manual);
}

// Unlike TFormNavEdit, both edits are always read, even while they are disabled for the GRIB
// source.
void TFormNavEditGRIB::ReadEdits() {
  FAngle = ReadAngle(EditAngle);
  FSpeed = ReadConverted(EditSpeed, FSpeedUnit, UnitMetresPerSecond);
}

void TFormNavEditGRIB::done(int Result) {
  if (Result == QDialog::Accepted) ReadEdits();
  QDialog::done(Result);
}

// Runs modally over the active window and leaves the references untouched on cancel.
bool EditNavValues(const QString& Caption, float& Angle, float& Speed, float& Distance, int32_t SpeedUnit,
                   int32_t DistanceUnit, uint8_t Flags) {
  TFormNavEdit Form(Caption, Angle, Speed, Distance, SpeedUnit, DistanceUnit, Flags, QApplication::activeWindow());
  if (Form.exec() != QDialog::Accepted) return false;
  Angle = Form.Angle();
  Speed = Form.Speed();
  Distance = Form.Distance();
  return true;
}

bool EditWindSource(const QString& Caption, float& Angle, float& Speed, int32_t SpeedUnit, int32_t& Source) {
  TFormNavEditGRIB Form(Caption, Angle, Speed, SpeedUnit, QApplication::activeWindow());
  // The caller's source is applied before exec, so the buttons and the enabled state start from
  // it.
  Form.SetSource(Source);
  if (Form.exec() != QDialog::Accepted) return false;
  Angle = Form.Angle();
  Speed = Form.Speed();
  Source = Form.Source();
  return true;
}
