/*
 * Shows GRIB weather values at one position, plus a meteogram of up to two chosen parameters over
 * a chosen time span; the choices are kept in the application registry. The upper section lists
 * precipitation, wind, current and pressure at the meteogram's position and time. The lower
 * section holds two axis pickers, the meteogram and a time-range picker. Every setter and user
 * choice ends in UpdateValues, which refreshes the meteogram, re-reads the four values, enables or
 * hides controls by what is loaded and selected, and rewrites the time labels. RebuildParameters
 * refills both axis lists from the kinds present and restores the stored axis choices.
 */
#include <core/HandlerBoundary.h>
#include "FraGRIBControl.h"

#include "KvNavGRIBMeteogramControl.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvColors.h>
#include <core/KvLibNavigation.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/grib/KvNavGRIBMeteogram.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QBoxLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>

#include <cmath>

namespace {

// The registry root handed to every AppReg read and write in this file.
constexpr int RootProgram = 1;
// One registry key holds the time range and both axes' parameter and value kind.
const QString SettingsKey = QStringLiteral("Desktop\\ToolWindowGRIBControl");
// Paired by index with RangeCounts and the unit words in SetLanguageTexts. Index 0 is 3 hours (3 *
// 3600 = 10800 s), index 3 is 1 day (86400 s) and index 6 is 7 days (604800 s).
constexpr int32_t RangeSeconds[7] = {10800, 21600, 43200, 86400, 172800, 345600, 604800};
constexpr int32_t RangeCounts[7] = {3, 6, 12, 1, 2, 4, 7};
// The text for "no value". ShowParameterValue compares a label's text against it to pick the
// greyed colour, so a value must never be formatted to this exact string.
const QString NoValue = QStringLiteral("---");

constexpr TLanguageStrings TextParameters = {"Parameters", "Parameters", "Parameter", "Paramètres",
                                             "Parámetros", "Parametri",  "Parametre", "Parametrar"};
constexpr TLanguageStrings TextMeteogram = {"Meteogram",  "Meteogram",   "Meteogramm", "Météogramme",
                                            "Meteograma", "Meteogramma", "Meteogram",  "Meteogram"};
constexpr TLanguageStrings TextNoneActive = {
    "<no active parameters available>",        "<geen actieve parameters beschikbaar>",
    "<keine aktiven Parameter verfügbar>",     "<aucun paramètre actif disponible>",
    "<no hay parámetros activos disponibles>", "<nessun parametro attivo disponibile>",
    "<ingen aktive parametre tilgængelige>",   "<inga aktiva parametrar tillgängliga>"};
constexpr TLanguageStrings TextNoneSelected = {"<no parameters selected>",        "<geen parameters gekozen>",
                                               "<keine Parameter ausgewählt>",    "<aucun paramètre sélectionné>",
                                               "<ningún parámetro seleccionado>", "<nessun parametro selezionato>",
                                               "<ingen parametre valgt>",         "<inga parametrar valda>"};
constexpr TLanguageStrings TextStartTime = {"Start time",     "Starttijd",     "Startzeit", "Heure de début",
                                            "Hora de inicio", "Ora di inizio", "Starttid",  "Starttid"};
constexpr TLanguageStrings TextSelectedTime = {"Selected time",      "Gekozen tijd",      "Gewählte Zeit",
                                               "Heure sélectionnée", "Hora seleccionada", "Ora selezionata",
                                               "Valgt tid",          "Vald tid"};
constexpr TLanguageStrings TextWindDirection = {"Wind direction",    "Windrichting",         "Windrichtung",
                                                "Direction du vent", "Dirección del viento", "Direzione del vento",
                                                "Vindretning",       "Vindriktning"};
constexpr TLanguageStrings TextWindSpeed = {"Wind speed",      "Windsnelheid",         "Windgeschwindigkeit",
                                            "Vitesse du vent", "Velocidad del viento", "Velocità del vento",
                                            "Vindhastighed",   "Vindhastighet"};
constexpr TLanguageStrings TextCurrentDirection = {
    "Current direction",         "Stroomrichting",           "Strömungsrichtung", "Direction du courant",
    "Dirección de la corriente", "Direzione della corrente", "Strømretning",      "Strömriktning"};
constexpr TLanguageStrings TextCurrentSpeed = {"Current speed",
                                               "Stroomsnelheid",
                                               "Strömungsgeschwindigkeit",
                                               "Vitesse du courant",
                                               "Velocidad de la corriente",
                                               "Velocità della corrente",
                                               "Strømhastighed",
                                               "Strömhastighet"};
constexpr TLanguageStrings TextPrecipitation = {"Precipitation", "Neerslag",       "Niederschlag", "Précipitations",
                                                "Precipitación", "Precipitazioni", "Nedbør",       "Nederbörd"};
constexpr TLanguageStrings TextPressure = {"Pressure", "Luchtdruk", "Luftdruck", "Pression",
                                           "Presión",  "Pressione", "Lufttryk",  "Lufttryck"};
constexpr TLanguageStrings TextNone = {"<none>",    "<geen>",    "<keine>", "<aucun>",
                                       "<ninguno>", "<nessuno>", "<ingen>", "<ingen>"};
constexpr TLanguageStrings TextHours = {"hours", "uur", "Stunden", "heures", "horas", "ore", "timer", "timmar"};
constexpr TLanguageStrings TextDay = {"day", "dag", "Tag", "jour", "día", "giorno", "dag", "dag"};
constexpr TLanguageStrings TextDays = {"days", "dagen", "Tage", "jours", "días", "giorni", "dage", "dagar"};
constexpr TLanguageStrings TextMmPerHour = {"mm/hour", "mm/uur", "mm/Stunde", "mm/heure",
                                            "mm/hora", "mm/ora", "mm/time",   "mm/timme"};

// One decimal in the user's locale, without thousands separators ("1013.3").
QString Number1(double Value) {
  QLocale Locale = FormatSettingsLocal().Locale;
  // Drops group separators, so a value such as 10000 stays one unbroken number.
  Locale.setNumberOptions(Locale.numberOptions() | QLocale::OmitGroupSeparator);
  return Locale.toString(Value, 'f', 1);
}

// Packs a parameter and a value kind into the one integer a combo item carries as data, which
// requires value kinds below 16. Parameter 2 with kind 1 gives 33, and DataParameter(33) = 2,
// DataValueKind(33) = 1.
int AxisData(int32_t Parameter, int32_t ValueKind) { return Parameter * 16 + ValueKind; }
int32_t DataParameter(int Data) { return Data / 16; }
int32_t DataValueKind(int Data) { return Data % 16; }

QString AxisItemText(int32_t Parameter, int32_t ValueKind) {
  switch (Parameter) {
    case GRIBKindPrecipitation:
      return LangStr(TextPrecipitation);
    case GRIBKindPressure:
      return LangStr(TextPressure);
    case GRIBKindWind:
      return LangStr(ValueKind == GRIBValueDirection ? TextWindDirection : TextWindSpeed);
    case GRIBKindCurrent:
      return LangStr(ValueKind == GRIBValueDirection ? TextCurrentDirection : TextCurrentSpeed);
    default:
      return LangStr(TextNone);
  }
}

// The value counts days from the epoch in the expression, with fractions as time of day. For
// example, 1.5 is noon on the day after the epoch, in UTC, rounded to the millisecond.
QDateTime ToQDateTime(TDateTime Time) {
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(std::llround(Time * 86400000.0));
}

// Colours are always made fully opaque.
QColor ToQColor(TColor Color) { return QColor::fromRgba(ColorToARGB(Color, 255)); }

void Fill(QWidget* W, TColor Color) {
  QPalette P = W->palette();
  P.setColor(QPalette::Window, ToQColor(Color));
  W->setPalette(P);
  // Without automatic background filling, the palette's Window colour would not be painted behind
  // the widget.
  W->setAutoFillBackground(true);
}

void SetTextColor(QLabel* L, const QColor& Color) {
  QPalette P = L->palette();
  P.setColor(QPalette::WindowText, Color);
  L->setPalette(P);
}

// The colour swatch of an axis: the curve's colour in a box; a click chooses another.
class TColorSwatch final : public THandlerBoundary<QWidget> {
 public:
  // The colour callback is asked on every paint, so the swatch follows the meteogram's colour and
  // the night screen without being told. The click callback runs on a qualifying mouse release.
  TColorSwatch(QWidget* Parent, std::function<QColor()> Colour, std::function<void()> Click)
      : THandlerBoundary(Parent), FColour(std::move(Colour)), FClick(std::move(Click)) {
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::Base));
    // A 4-pixel margin in the Base colour surrounds the box. When disabled, the box takes the
    // disabled button colour instead of the curve's colour.
    const QRect Box = rect().adjusted(4, 4, -4, -4);
    P.fillRect(Box, isEnabled() ? FColour() : palette().color(QPalette::Disabled, QPalette::Button));
    P.setPen(palette().color(QPalette::Dark));
    // Shrinking by one pixel keeps the outline's right and bottom edges inside the filled box.
    P.drawRect(Box.adjusted(0, 0, -1, -1));
  }
  void mouseReleaseEvent(QMouseEvent* Event) override {
    // Only a left-button release inside the swatch counts, so pressing and then dragging off it
    // chooses nothing.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) FClick();
  }

 private:
  std::function<QColor()> FColour;
  std::function<void()> FClick;
};

}  // namespace

// Both texts start as "---" and are overwritten only when a value can be formatted, so a null
// Value gives "---" twice. Value holds the main text; Second is used only by wind and current.
TGRIBValueTexts GRIBValueTexts(int32_t Kind, const TGRIBValue* Value, double PeriodSeconds) {
  TGRIBValueTexts T{NoValue, NoValue};
  if (!Value) return T;
  switch (Kind) {
    case GRIBKindPrecipitation: {
      // An amount over no period (an analysis step) has no rate: shown as no value.
      double Rate = 0;
      // GRIBPrecipitationRate turns the amount over the field's period into a rate. When it fails,
      // the value stays "---".
      if (GRIBPrecipitationRate(Value->X, PeriodSeconds, Rate)) T.Value = Number1(Rate) + u' ' + LangStr(TextMmPerHour);
      break;
    }
    case GRIBKindPressure:
      // Pascals are converted to hectopascals and labelled mBar, since the two are equal: 101325
      // Pa reads "1013.3 mBar".
      T.Value = Number1(UnitConvert(Value->X, UnitPascal, UnitHectopascal)) + QStringLiteral(" mBar");
      break;
    // Speed goes to Second and direction to Value. For example, 5 m/s reads "9.7" followed by the
    // knot unit's text (5 * 1.944 ≈ 9.72).
    case GRIBKindWind:
    case GRIBKindCurrent: {
      // Always knots, whatever the user's speed unit.
      T.Second =
          Number1(UnitConvert(GRIBVectorSpeed(*Value), UnitMetresPerSecond, UnitKnot)) + u' ' + UnitToStr(UnitKnot);
      QString Angle;
      CourseAngleToText(1, 3, 1, GRIBVectorDirection(*Value, Kind), Angle);
      T.Value = Angle + QStringLiteral(" °");
      break;
    }
    default:
      break;
  }
  return T;
}

// The position in Names is the parameter, matching ParameterToName's table, which lists the same
// four names in the same order. Matching ignores case, and any other name, "gpiNone" included,
// gives GRIBKindNone.
int32_t NameToParameter(const QString& Name) {
  static const char* const Names[] = {"gpiPrecipitation", "gpiPressure", "gpiWind", "gpiCurrent"};
  for (int32_t I = 0; I < 4; ++I)
    if (Name.compare(QLatin1String(Names[I]), Qt::CaseInsensitive) == 0) return I;
  return GRIBKindNone;
}

// Unknown or empty names fall back to GRIBValueDefault, as NameToParameter falls back to none.
int32_t NameToValueKind(const QString& Name) {
  if (Name.compare(QLatin1String("gvDir"), Qt::CaseInsensitive) == 0) return GRIBValueDirection;
  if (Name.compare(QLatin1String("gvSpeed"), Qt::CaseInsensitive) == 0) return GRIBValueSpeed;
  return GRIBValueDefault;
}

QString ParameterToName(int32_t Parameter) {
  static const char* const Names[] = {"gpiPrecipitation", "gpiPressure", "gpiWind", "gpiCurrent"};
  // Parameters outside 0 to 3 are stored as "gpiNone", which NameToParameter reads back as
  // GRIBKindNone.
  return Parameter >= 0 && Parameter < 4 ? QLatin1String(Names[Parameter]) : QStringLiteral("gpiNone");
}

QString ValueKindToName(int32_t ValueKind) {
  switch (ValueKind) {
    case GRIBValueDirection:
      return QStringLiteral("gvDir");
    case GRIBValueSpeed:
      return QStringLiteral("gvSpeed");
    default:
      return QStringLiteral("gvDefault");
  }
}

// An index outside 0 to 6 gives the first range of 3 hours rather than reading past the table.
int32_t GRIBRangeSeconds(int32_t Index) { return Index >= 0 && Index < 7 ? RangeSeconds[Index] : RangeSeconds[0]; }

// The UTC offset is taken from the GPS clock at every UpdateValues until SetUTCOffset replaces the
// source.
TFrameGRIBControl::TFrameGRIBControl(QWidget* DockablePanel, THarvex4NavEnv* Env)
    : TFrameGRIBControl(DockablePanel, Env->GRIBManager.get(), [] { return NavMsgGetGPSClock()->GetUTCOffset(); }) {}

TFrameGRIBControl::TFrameGRIBControl(QWidget* DockablePanel, const IGRIBManager* Manager,
                                     std::function<int32_t()> UTCOffset)
    : TFrameScaled(DockablePanel), FGRIBManager(Manager), FUTCOffsetSource(std::move(UTCOffset)),
      FUTCOffset(FUTCOffsetSource()) {
  // Must come first, because Meteogram() reaches the meteogram through FMeteogramControl, which
  // CreateControls makes.
  CreateControls();
  Meteogram()->SetGRIBManager(FGRIBManager);
  Meteogram()->SetUTCOffset(FUTCOffset);
  FMeteogramControl->OnMouseMove = [this](int, int) { MeteogramMouseMove(); };
  FMeteogramControl->OnMouseLeave = [this] { MeteogramMouseLeave(); };
  // The seven range items exist before SetTimeRange selects one; their texts are filled in by
  // SetLanguageTexts.
  for (int I = 0; I < 7; ++I) FComboBoxRange->addItem(QString());
  // The stored range index defaults to 3, which is one day.
  SetTimeRange(AppRegReadIntegerDef(GetAppReg(), RootProgram, SettingsKey, QStringLiteral("TimeRange"), 3));
  SetLanguageTexts();
  ApplyColors();
}

TFrameGRIBControl::~TFrameGRIBControl() = default;

// Valid only once CreateControls has made the meteogram control.
INavGRIBMeteogram* TFrameGRIBControl::Meteogram() const { return FMeteogramControl->Meteogram(); }

void TFrameGRIBControl::CreateControls() {
  // Every value and time label uses an 8-point font.
  const auto Label = [](QWidget* Parent) {
    auto* L = new QLabel(Parent);
    QFont F = L->font();
    F.setPointSize(8);
    L->setFont(F);
    return L;
  };
  // Makes a bold section title inside its own padded panel. The title goes back through Text and
  // the panel is returned, so ApplyColors can colour the whole band.
  const auto Header = [&](QLabel*& Text) {
    auto* Panel = new QWidget(this);
    Text = new QLabel(Panel);
    QFont F = Text->font();
    F.setBold(true);
    Text->setFont(F);
    auto* L = new QHBoxLayout(Panel);
    L->setContentsMargins(6, 3, 6, 3);
    L->addWidget(Text);
    return Panel;
  };
  FPanelDetail1Header = Header(FLabelDetail1Header);
  FPanelDetail2Header = Header(FLabelDetail2Header);

  FPanelDetail1Contents = new QWidget(this);
  auto* Values = new QVBoxLayout(FPanelDetail1Contents);
  Values->setContentsMargins(6, 4, 6, 4);
  Values->setSpacing(1);
  // Only two-value rows get a Second label, so Second stays null for precipitation and pressure,
  // and ShowParameterValue checks for that. In a two-value row, Second (the speed) sits before
  // Value (the direction) on the right.
  const auto Row = [&](TValueRow& R, bool TwoValues) {
    R.Panel = new QWidget(FPanelDetail1Contents);
    auto* L = new QHBoxLayout(R.Panel);
    L->setContentsMargins(0, 0, 0, 0);
    R.Title = Label(R.Panel);
    R.Value = Label(R.Panel);
    R.Value->setText(NoValue);
    L->addWidget(R.Title, 1);
    if (TwoValues) {
      R.Second = Label(R.Panel);
      R.Second->setText(NoValue);
      R.Second->setMinimumWidth(60);
      R.Second->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      L->addWidget(R.Second);
    }
    R.Value->setMinimumWidth(70);
    R.Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    L->addWidget(R.Value);
    Values->addWidget(R.Panel);
  };
  Row(FPrecipitation, false);
  Row(FWind, true);
  Row(FCurrent, true);
  Row(FPressure, false);
  // Hidden until UpdateValues finds that no kind is loaded.
  FLabelParameterNoneActive = new QLabel(FPanelDetail1Contents);
  FLabelParameterNoneActive->setAlignment(Qt::AlignCenter);
  FLabelParameterNoneActive->hide();
  Values->addWidget(FLabelParameterNoneActive);

  FPanelDetail2Axis = new QWidget(this);
  // One line per axis: left above right, so that the longest parameter names fit.
  auto* AxisLayout = new QGridLayout(FPanelDetail2Axis);
  AxisLayout->setContentsMargins(6, 4, 6, 4);
  AxisLayout->setColumnStretch(2, 1);
  for (int Axis = 0; Axis < 2; ++Axis) {
    TAxisControls& A = FAxis[Axis];
    A.Prev = new QPushButton(QStringLiteral("◀"), FPanelDetail2Axis);
    A.Next = new QPushButton(QStringLiteral("▶"), FPanelDetail2Axis);
    for (QPushButton* B : {A.Prev, A.Next}) B->setFixedWidth(26);
    A.Combo = new QComboBox(FPanelDetail2Axis);
    A.Combo->setMinimumContentsLength(12);
    // The swatch converts the axis colour through the night screen when one is present, so it
    // matches the drawn curve.
    A.Swatch = new TColorSwatch(
        FPanelDetail2Axis,
        [this, Axis] {
          const uint32_t RGB = Axis == 0 ? Meteogram()->GetLeftAxisColor() : Meteogram()->GetRightAxisColor();
          const INightScreen* Screen = NightScreen();
          return QColor::fromRgb(Screen ? Screen->ConvertRGB(RGB) : RGB);
        },
        [this, Axis] { AxisColorClick(Axis); });
    AxisLayout->addWidget(A.Prev, Axis, 0);
    AxisLayout->addWidget(A.Swatch, Axis, 1);
    AxisLayout->addWidget(A.Combo, Axis, 2);
    AxisLayout->addWidget(A.Next, Axis, 3);
    connect(A.Prev, &QPushButton::clicked, this, [this, Axis] { AxisNext(Axis, -1); });
    connect(A.Next, &QPushButton::clicked, this, [this, Axis] { AxisNext(Axis, 1); });
    // activated fires on user choice and on AxisNext's emit, but not when code calls
    // setCurrentIndex. RestoreAxis therefore calls SetAxis itself.
    connect(A.Combo, &QComboBox::activated, this, [this, Axis](int I) {
      const int Data = FAxis[Axis].Combo->itemData(I).toInt();
      SetAxis(Axis, DataParameter(Data), DataValueKind(Data));
    });
  }

  auto* Contents = new QWidget(this);
  auto* Stack = new QStackedLayout(Contents);
  // StackAll shows both pages at once; UpdateValues decides which one is visible.
  Stack->setStackingMode(QStackedLayout::StackAll);
  FLabelParameterNoneSelected = new QLabel(Contents);
  FLabelParameterNoneSelected->setAlignment(Qt::AlignCenter);
  FPanelMeteogram = new QWidget(Contents);
  auto* Viewer = new QVBoxLayout(FPanelMeteogram);
  Viewer->setContentsMargins(4, 2, 4, 2);
  Viewer->setSpacing(2);
  const auto TimeRow = [&](QLabel*& Title, QLabel*& Value) {
    auto* L = new QHBoxLayout();
    Title = Label(FPanelMeteogram);
    Value = Label(FPanelMeteogram);
    L->addWidget(Title);
    L->addWidget(Value, 1);
    Viewer->addLayout(L);
  };
  // The selected time sits above the meteogram and the start time below it.
  TimeRow(FLabelTimeSelected, FLabelTimeSelectedValue);
  FMeteogramControl = new TNavGRIBMeteogramControl(FPanelMeteogram);
  FMeteogramControl->setMinimumSize(200, 140);
  Viewer->addWidget(FMeteogramControl, 1);
  TimeRow(FLabelTimeStart, FLabelTimeStartValue);
  Stack->addWidget(FLabelParameterNoneSelected);
  Stack->addWidget(FPanelMeteogram);
  Stack->setCurrentWidget(FPanelMeteogram);

  FPanelDetail2TimeRange = new QWidget(this);
  auto* Range = new QHBoxLayout(FPanelDetail2TimeRange);
  Range->setContentsMargins(6, 4, 6, 4);
  FButtonRangePrev = new QPushButton(QStringLiteral("◀"), FPanelDetail2TimeRange);
  FButtonRangeNext = new QPushButton(QStringLiteral("▶"), FPanelDetail2TimeRange);
  for (QPushButton* B : {FButtonRangePrev, FButtonRangeNext}) B->setFixedWidth(26);
  FComboBoxRange = new QComboBox(FPanelDetail2TimeRange);
  Range->addStretch(1);
  Range->addWidget(FButtonRangePrev);
  Range->addWidget(FComboBoxRange);
  Range->addWidget(FButtonRangeNext);
  Range->addStretch(1);
  // The range buttons stop at the first and last range, unlike the axis buttons, which wrap
  // around.
  connect(FButtonRangePrev, &QPushButton::clicked, this, [this] {
    if (FComboBoxRange->currentIndex() > 0) SetTimeRange(FComboBoxRange->currentIndex() - 1);
  });
  connect(FButtonRangeNext, &QPushButton::clicked, this, [this] {
    if (FComboBoxRange->currentIndex() < FComboBoxRange->count() - 1) SetTimeRange(FComboBoxRange->currentIndex() + 1);
  });
  connect(FComboBoxRange, &QComboBox::activated, this, [this](int I) { SetTimeRange(I); });

  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(0, 0, 0, 0);
  Main->setSpacing(0);
  Main->addWidget(FPanelDetail1Header);
  Main->addWidget(FPanelDetail1Contents);
  Main->addWidget(FPanelDetail2Header);
  Main->addWidget(FPanelDetail2Axis);
  Main->addWidget(Contents, 1);
  Main->addWidget(FPanelDetail2TimeRange);
}

void TFrameGRIBControl::SetPosition(double Lat, double Lon) {
  // Each setter passes the change to the meteogram and then lets UpdateValues re-read the values
  // at the new position or time.
  Meteogram()->SetPosition(Lat, Lon);
  UpdateValues();
}

void TFrameGRIBControl::SetStartTime(TDateTime Time) {
  Meteogram()->SetStartTime(Time);
  FMeteogramControl->update();
  UpdateValues();
}

void TFrameGRIBControl::SetSelectedTime(TDateTime Time) {
  Meteogram()->SetSelectedTime(Time);
  FMeteogramControl->update();
  UpdateValues();
}

TDateTime TFrameGRIBControl::GetCursorTime() const { return Meteogram()->GetCursorTime(); }

void TFrameGRIBControl::SetUTCOffset(int32_t Minutes) {
  // Replaces the clock source with a fixed offset; UpdateValues then notices the change and passes
  // it to the meteogram.
  FUTCOffsetSource = [Minutes] { return Minutes; };
  UpdateValues();
}

// Nothing is written to the registry here, so RestoreAxis can bring back the stored choices
// afterwards.
void TFrameGRIBControl::ClearAxes() {
  Meteogram()->SetAxis(0, GRIBKindNone, GRIBValueDefault);
  Meteogram()->SetAxis(1, GRIBKindNone, GRIBValueDefault);
  for (TAxisControls& A : FAxis) A.Combo->clear();
}

void TFrameGRIBControl::AddAxisItem(int32_t Parameter, int32_t ValueKind) {
  // Both combos get every item, so both lists hold the same items in the same order.
  for (TAxisControls& A : FAxis) A.Combo->addItem(AxisItemText(Parameter, ValueKind), AxisData(Parameter, ValueKind));
}

// Must run whenever the manager's loaded data changes. Items are added as wind direction, wind
// speed, current direction, current speed, precipitation and pressure, each only when that kind is
// loaded. With only wind and pressure loaded, that gives three items.
void TFrameGRIBControl::RebuildParameters() {
  ClearAxes();
  FHasCurrent = FGRIBManager && FGRIBManager->GetKindCount(GRIBKindCurrent) > 0;
  FHasWind = FGRIBManager && FGRIBManager->GetKindCount(GRIBKindWind) > 0;
  FHasPrecipitation = FGRIBManager && FGRIBManager->GetKindCount(GRIBKindPrecipitation) > 0;
  FHasPressure = FGRIBManager && FGRIBManager->GetKindCount(GRIBKindPressure) > 0;
  if (FHasWind) {
    AddAxisItem(GRIBKindWind, GRIBValueDirection);
    AddAxisItem(GRIBKindWind, GRIBValueSpeed);
  }
  if (FHasCurrent) {
    AddAxisItem(GRIBKindCurrent, GRIBValueDirection);
    AddAxisItem(GRIBKindCurrent, GRIBValueSpeed);
  }
  if (FHasPrecipitation) AddAxisItem(GRIBKindPrecipitation, GRIBValueDefault);
  if (FHasPressure) AddAxisItem(GRIBKindPressure, GRIBValueDefault);
  RestoreAxis(0);
  RestoreAxis(1);
  UpdateValues();
}

// Reads the stored parameter and value kind and selects the matching item. If that parameter is
// not loaded, the combo shows nothing, and the meteogram axis stays at none from ClearAxes. The
// stored choice is left untouched, so it returns once the data is loaded again.
void TFrameGRIBControl::RestoreAxis(int Axis) {
  IAppRegistry* Reg = GetAppReg();
  const int32_t Parameter = NameToParameter(AppRegReadStringDef(
      Reg, RootProgram, SettingsKey, Axis == 0 ? QStringLiteral("AxisLeftParam") : QStringLiteral("AxisRightParam"),
      QStringLiteral("gpiNone")));
  // "Axit" is how the right axis's value kind has always been stored.
  const int32_t ValueKind = NameToValueKind(AppRegReadStringDef(
      Reg, RootProgram, SettingsKey, Axis == 0 ? QStringLiteral("AxisLeftValue") : QStringLiteral("AxitRightValue"),
      QStringLiteral("gvDefault")));
  QComboBox* Combo = FAxis[Axis].Combo;
  for (int I = Combo->count() - 1; I >= 0; --I) {
    if (Combo->itemData(I).toInt() != AxisData(Parameter, ValueKind)) continue;
    Combo->setCurrentIndex(I);
    // Stores the same names again and runs UpdateValues.
    SetAxis(Axis, Parameter, ValueKind);
    return;
  }
  Combo->setCurrentIndex(-1);
}

// Shows the choice at once and stores it under the axis's keys. The value kind is written only
// when the parameter write reported no error.
void TFrameGRIBControl::SetAxis(int Axis, int32_t Parameter, int32_t ValueKind) {
  Meteogram()->SetAxis(Axis, Parameter, ValueKind);
  IKvError* Error = nullptr;
  IAppRegistry* Reg = GetAppReg();
  AppRegWriteString(Reg, RootProgram, SettingsKey,
                    Axis == 0 ? QStringLiteral("AxisLeftParam") : QStringLiteral("AxisRightParam"),
                    ParameterToName(Parameter), Error);
  if (!Error)
    AppRegWriteString(Reg, RootProgram, SettingsKey,
                      Axis == 0 ? QStringLiteral("AxisLeftValue") : QStringLiteral("AxitRightValue"),
                      ValueKindToName(ValueKind), Error);
  // A choice that cannot be stored still shows; it is only not remembered.
  UpdateValues();
}

// Steps through the list and wraps at both ends. With 6 items, next from 5 goes to 0 and previous
// from 0 goes to 5. With nothing selected (-1), next gives 0 and previous gives 5.
void TFrameGRIBControl::AxisNext(int Axis, int Step) {
  QComboBox* Combo = FAxis[Axis].Combo;
  const int Count = Combo->count();
  if (Count == 0) return;
  int I = Combo->currentIndex();
  if (Step > 0)
    I = I < 0 || I >= Count - 1 ? 0 : I + 1;
  else
    I = I <= 0 ? Count - 1 : I - 1;
  Combo->setCurrentIndex(I);
  // Emitting activated runs the same handler as a user's choice, which sets the axis and stores
  // it.
  emit Combo->activated(I);
}

void TFrameGRIBControl::AxisColorClick(int Axis) {
  const uint32_t RGB = Axis == 0 ? Meteogram()->GetLeftAxisColor() : Meteogram()->GetRightAxisColor();
  const QColor Chosen = QColorDialog::getColor(QColor::fromRgb(RGB), this);
  // A cancelled dialog returns an invalid colour and changes nothing.
  if (!Chosen.isValid()) return;
  // Both forms are given to the meteogram. For pure red (255, 0, 0), ARGB is 0xFFFF0000 and the
  // other form is 0x0000FF.
  const uint32_t ARGB = 0xFF000000u | (Chosen.rgb() & 0xFFFFFFu);
  // The program's own colour form, $00BBGGRR.
  const uint32_t BGR = static_cast<uint32_t>(Chosen.blue() << 16 | Chosen.green() << 8 | Chosen.red());
  if (Axis == 0) {
    Meteogram()->SetLeftAxisColorARGB(ARGB);
    Meteogram()->SetLeftAxisColor(BGR);
  } else {
    Meteogram()->SetRightAxisColorARGB(ARGB);
    Meteogram()->SetRightAxisColor(BGR);
  }
  FAxis[Axis].Swatch->update();
}

// Out-of-range indices become 0. The combo, meteogram and registry are touched only when the
// range's seconds change, but the values are always refreshed. A failed registry write is ignored.
void TFrameGRIBControl::SetTimeRange(int32_t Index) {
  if (Index < 0 || Index > 6) Index = 0;
  if (GRIBRangeSeconds(Index) != FRangeSeconds) {
    FComboBoxRange->setCurrentIndex(Index);
    FRangeSeconds = GRIBRangeSeconds(Index);
    Meteogram()->SetTimeRange(FRangeSeconds);
    IKvError* Error = nullptr;
    AppRegWriteInteger(GetAppReg(), RootProgram, SettingsKey, QStringLiteral("TimeRange"), Index, Error);
  }
  UpdateValues();
}

// The central refresh that every setter, choice, language change and colour change ends in.
void TFrameGRIBControl::UpdateValues() {
  // The offset may have changed since the last time shown; the meteogram's axis follows it too.
  if (const int32_t Offset = FUTCOffsetSource(); Offset != FUTCOffset) {
    FUTCOffset = Offset;
    Meteogram()->SetUTCOffset(Offset);
  }
  Meteogram()->Refresh();
  // When neither axis has a parameter, the range controls are disabled and the meteogram page
  // gives way to the "no parameters selected" label.
  const bool AxesSet =
      Meteogram()->GetAxisParameter(0) != GRIBKindNone || Meteogram()->GetAxisParameter(1) != GRIBKindNone;
  FComboBoxRange->setEnabled(AxesSet);
  FButtonRangeNext->setEnabled(AxesSet);
  FButtonRangePrev->setEnabled(AxesSet);
  FPanelMeteogram->setVisible(AxesSet);
  FLabelParameterNoneSelected->setVisible(!AxesSet);
  // While the mouse is over the meteogram, the values follow the cursor's time; otherwise they
  // follow the selected time.
  const TDateTime T = FMouseOverMeteogram ? Meteogram()->GetCursorTime() : Meteogram()->GetSelectedTime();
  double Lat = 0, Lon = 0;
  Meteogram()->GetPosition(Lat, Lon);
  ShowParameterValue(GRIBKindCurrent, Lat, Lon, FCurrent, FHasCurrent, T);
  ShowParameterValue(GRIBKindPrecipitation, Lat, Lon, FPrecipitation, FHasPrecipitation, T);
  ShowParameterValue(GRIBKindPressure, Lat, Lon, FPressure, FHasPressure, T);
  ShowParameterValue(GRIBKindWind, Lat, Lon, FWind, FHasWind, T);
  // When no kind is loaded at all, the value rows and axis pickers are hidden or disabled and the
  // "no active parameters" label shows instead.
  const bool Any = FHasCurrent || FHasWind || FHasPrecipitation || FHasPressure;
  for (TValueRow* R : {&FPrecipitation, &FWind, &FCurrent, &FPressure}) R->Panel->setVisible(Any);
  FLabelParameterNoneActive->setVisible(!Any);
  for (TAxisControls& A : FAxis)
    for (QWidget* W : std::initializer_list<QWidget*>{A.Prev, A.Next, A.Combo, A.Swatch}) W->setEnabled(Any);
  if (AxesSet) {
    ShowTimeValue(FLabelTimeStartValue, Meteogram()->GetStartTime());
    ShowTimeValue(FLabelTimeSelectedValue, T);
  } else {
    FLabelTimeStartValue->setText(QStringLiteral(" ---"));
    FLabelTimeSelectedValue->setText(QStringLiteral(" ---"));
  }
  for (int Axis = 0; Axis < 2; ++Axis)
    if (Meteogram()->GetAxisParameter(Axis) == GRIBKindNone) FAxis[Axis].Combo->setCurrentIndex(-1);
}

void TFrameGRIBControl::ShowParameterValue(int32_t Kind, double Lat, double Lon, TValueRow& Row, bool Present,
                                           TDateTime Time) {
  // Looks up no field for a kind that is not loaded. The value is interpolated at the position and
  // time, and the field's period lets precipitation become a rate.
  const IGRIBParameter* Field = Present && FGRIBManager ? FGRIBManager->GetField(Kind, Lat, Lon) : nullptr;
  TGRIBValue Value;
  const bool Has = Field && Field->GetValue(Value, Lat, Lon, Time, GRIBValueInterpolate);
  const TGRIBValueTexts Texts = GRIBValueTexts(Kind, Has ? &Value : nullptr, Field ? Field->GetPeriodSeconds() : 0);
  Row.Value->setText(Texts.Value);
  if (Row.Second) Row.Second->setText(Texts.Second);
  const QColor Disabled = ToQColor(NavPanelColor2());
  // The title is greyed when the kind is not loaded. Each value label is greyed when it reads
  // "---", even if the kind is loaded.
  const QColor Title = Present ? palette().color(QPalette::WindowText) : Disabled;
  SetTextColor(Row.Title, Title);
  for (QLabel* L : {Row.Value, Row.Second})
    if (L) SetTextColor(L, L->text() == NoValue ? Disabled : Title);
}

void TFrameGRIBControl::ShowTimeValue(QLabel* Label, TDateTime Time) const {
  // A time of zero or less counts as unset.
  if (Time <= 0) {
    Label->setText(QStringLiteral(" ---"));
    return;
  }
  // The offset is in minutes and 1440 minutes make a day, so +120 adds 0.0833 days. The label
  // reads as day, month name, year and time of day.
  const QDateTime Local = ToQDateTime(Time + FUTCOffset / 1440.0);
  Label->setText(u' ' + Local.toString(QStringLiteral("dd ")) + MonthName(Local.date().month()) +
                 Local.toString(QStringLiteral(" yyyy (hh:mm:ss)")));
}

void TFrameGRIBControl::MeteogramMouseMove() {
  // The flag switches UpdateValues to the cursor time, and OnCursorChange lets the owner follow
  // the cursor. The pixel position itself is not used.
  FMouseOverMeteogram = true;
  FMeteogramControl->update();
  if (OnCursorChange) OnCursorChange();
  UpdateValues();
}

void TFrameGRIBControl::MeteogramMouseLeave() {
  FMouseOverMeteogram = false;
  FMeteogramControl->update();
  if (OnCursorChange) OnCursorChange();
  UpdateValues();
}

void TFrameGRIBControl::UpdateAxisTexts() {
  for (TAxisControls& A : FAxis) {
    A.Combo->setPlaceholderText(LangStr(TextNone));
    // Item texts are rebuilt from each item's packed data, so a language change keeps every item's
    // parameter and selection.
    for (int I = 0; I < A.Combo->count(); ++I) {
      const int Data = A.Combo->itemData(I).toInt();
      A.Combo->setItemText(I, AxisItemText(DataParameter(Data), DataValueKind(Data)));
    }
  }
}

void TFrameGRIBControl::SetLanguageTexts() {
  FPrecipitation.Title->setText(GRIBParamKindToStr(GRIBKindPrecipitation) + u':');
  FPressure.Title->setText(GRIBParamKindToStr(GRIBKindPressure) + u':');
  FWind.Title->setText(GRIBParamKindToStr(GRIBKindWind) + u':');
  FCurrent.Title->setText(GRIBParamKindToStr(GRIBKindCurrent) + u':');
  FLabelDetail1Header->setText(LangStr(TextParameters));
  FLabelDetail2Header->setText(LangStr(TextMeteogram));
  FLabelParameterNoneActive->setText(LangStr(TextNoneActive));
  FLabelParameterNoneSelected->setText(LangStr(TextNoneSelected));
  FLabelTimeStart->setText(LangStr(TextStartTime) + u':');
  FLabelTimeSelected->setText(LangStr(TextSelectedTime) + u':');
  UpdateAxisTexts();
  // Indices 0 to 2 read in hours, 3 reads "1 day" and 4 to 6 read in days, for example "3 hours"
  // and "7 days".
  for (int I = 0; I < 7; ++I)
    FComboBoxRange->setItemText(
        I, QString::number(RangeCounts[I]) + u' ' + LangStr(I < 3 ? TextHours : (I == 3 ? TextDay : TextDays)));
  UpdateValues();
}

void TFrameGRIBControl::ApplyColors() {
  // Each band gets one of four panel colours. UpdateValues runs afterwards because the greyed text
  // takes NavPanelColor2.
  Fill(this, NavPanelColor1());
  for (QWidget* W : {FPanelDetail1Header, FPanelDetail2Header, FPanelMeteogram}) Fill(W, NavPanelColor2());
  for (QWidget* W : {FPanelDetail1Contents, FPrecipitation.Panel, FWind.Panel, FCurrent.Panel, FPressure.Panel,
                     FPanelDetail2TimeRange})
    Fill(W, NavPanelColor3());
  Fill(FPanelDetail2Axis, NavPanelColor4());
  UpdateValues();
}

void TFrameGRIBControl::UpdateColors() { ApplyColors(); }
