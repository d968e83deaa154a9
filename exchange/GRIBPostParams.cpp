/*
 * Turns a GRIB source's parameter description into a TPostParam (kind, value, selected option,
 * option list) and builds the frame that edits each kind in the download dialog. A TPostParam is
 * filled once from its kind spec, and its frame reads it when built. On each user edit the frame
 * writes the new value back into the same TPostParam (Value for geo and check, Index for combo)
 * and then calls OnChange. The area switch frame has no parameter and only reports clicks. Geo
 * values are kept as degrees in text while the edit works in radians.
 */
#include "GRIBPostParams.h"

#include <core/KvEdits.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace {

// Each text holds eight translations, in one language order shared by every text in this file.
const TLanguageStrings TextNoParams = {"No parameters needed", "Geen parameters nodig", "Keine Parameter nötig",
                                       "Aucun paramètre nécessaire", "No se necesitan parámetros",
                                       "Nessun parametro necessario", "Ingen parametre nødvendige",
                                       "Inga parametrar behövs"};
const TLanguageStrings TextLatitude = {"Latitude", "Breedte", "Breite", "Latitude", "Latitud", "Latitudine", "Bredde", "Latitud"};
const TLanguageStrings TextLongitude = {"Longitude", "Lengte", "Länge", "Longitude", "Longitud", "Longitudine", "Længde", "Longitud"};
const TLanguageStrings TextUseArea = {"Use area from the main chart viewer", "Gebied van de hoofdkaart gebruiken",
                                      "Gebiet der Hauptkarte verwenden", "Utiliser la zone de la carte principale",
                                      "Usar el área del visor de cartas principal", "Usa l'area della carta principale",
                                      "Brug området fra hovedkortet", "Använd området från huvudsjökortet"};
const TLanguageStrings TextDays = {"Number of days:", "Aantal dagen:", "Anzahl Tage:", "Nombre de jours :",
                                   "Número de días:", "Numero di giorni:", "Antal dage:", "Antal dagar:"};
const TLanguageStrings TextInterval = {"Interval:", "Interval:", "Intervall:", "Intervalle :", "Intervalo:",
                                       "Intervallo:", "Interval:", "Intervall:"};
const TLanguageStrings TextHours = {"hours", "uur", "Stunden", "heures", "horas", "ore", "timer", "timmar"};
const TLanguageStrings TextResolution = {"Resolution:", "Resolutie:", "Auflösung:", "Résolution :", "Resolución:",
                                         "Risoluzione:", "Opløsning:", "Upplösning:"};
const TLanguageStrings TextDownloadParams = {"Download parameters:", "Te downloaden gegevens:", "Herunterzuladende Daten:",
                                             "Données à télécharger :", "Datos a descargar:", "Dati da scaricare:",
                                             "Data der skal hentes:", "Data att hämta:"};
const TLanguageStrings TextPressure = {"Air pressure", "Luchtdruk", "Luftdruck", "Pression atmosphérique",
                                      "Presión atmosférica", "Pressione atmosferica", "Lufttryk", "Lufttryck"};
const TLanguageStrings TextRain = {"Precipitation", "Neerslag", "Niederschlag", "Précipitations", "Precipitación",
                                   "Precipitazioni", "Nedbør", "Nederbörd"};
const TLanguageStrings TextWind = {"Wind", "Wind", "Wind", "Vent", "Viento", "Vento", "Vind", "Vind"};

// The parameter holds degrees as text, while TGeoEdit's value is read and set in radians, so every
// transfer between them goes through these factors.
constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;

// Label at the left, the control at 150 (both 150 wide), then an optional unit.
QHBoxLayout* RowLayout(QWidget* Frame) {
  auto* Row = new QHBoxLayout(Frame);
  Row->setContentsMargins(4, 1, 4, 1);
  return Row;
}

QLabel* ParamLabel(QWidget* Frame, const QString& Text) {
  auto* Label = new QLabel(Text, Frame);
  Label->setMinimumWidth(146);
  return Label;
}

}  // namespace

// Works as a small state machine: inside quotes everything is kept, and outside them ';' or any
// character up to 0x20 ends an option. For example, a;"b c";;d gives "a", "b c", "", "d", and "a
// b" gives "a", "b".
QStringList SplitDelimitedOptions(const QString& Text) {
  QStringList Parts;
  QString Part;
  bool Quoted = false;
  bool Any = false;
  for (qsizetype I = 0; I < Text.size(); ++I) {
    const QChar C = Text[I];
    if (Quoted) {
      if (C == QLatin1Char('"')) {
        // Within quotes, a doubled quote adds one quote and skips the second; a single quote
        // closes the quoted part.
        if (I + 1 < Text.size() && Text[I + 1] == QLatin1Char('"')) Part += Text[++I];
        else Quoted = false;
      } else {
        Part += C;
      }
    } else if (C == QLatin1Char('"')) {
      Quoted = true;
      Any = true;
    } else if (C == QLatin1Char(';') || C.unicode() <= 0x20) {
      // A ';' always ends an option, even an empty one. A blank ends an option only when something
      // was read, so runs of blanks and blanks beside a ';' yield nothing.
      if (C == QLatin1Char(';') || Any || !Part.isEmpty()) Parts << Part;
      Part.clear();
      Any = false;
    } else {
      Part += C;
      Any = true;
    }
  }
  // Covers the last option, including a quoted empty one (Any is set), and the empty option after
  // a trailing ';' ("a;" gives "a", "").
  if (Any || !Part.isEmpty() || Text.endsWith(QLatin1Char(';'))) Parts << Part;
  return Parts;
}

// Kind stays KindNone for any word other than the three known ones. Options are read after the
// first ':' whatever the kind. For example, value "2" with spec "combo:0.5;1;2" selects "2", while
// value "3" gives -1 because it is past the options.
TPostParam::TPostParam(const QString& aName, const QString& aValue, const QString& KindSpec) : Name(aName) {
  const qsizetype Colon = KindSpec.indexOf(QLatin1Char(':'));
  const QString Word = Colon < 0 ? KindSpec : KindSpec.left(Colon);
  if (Word == QLatin1String("geo")) Kind = KindGeo;
  else if (Word == QLatin1String("combo")) Kind = KindCombo;
  else if (Word == QLatin1String("check")) Kind = KindCheck;
  // Only geo and check parameters keep the text value; a combo keeps a position instead.
  if (Kind == KindGeo || Kind == KindCheck) Value = aValue;
  if (Kind == KindCombo) {
    bool Ok = false;
    const int N = aValue.trimmed().toInt(&Ok);
    Index = Ok ? N : -1;
  }
  if (Colon >= 0) Options = SplitDelimitedOptions(KindSpec.mid(Colon + 1));
  if (Kind == KindCombo && Index >= Options.size()) Index = -1;
}

QString TPostParam::GetValue(int OptionIndex) const {
  switch (Kind) {
    case KindGeo:
    case KindCheck:
      return Value;
    case KindCombo: {
      // When OptionIndex is -1 the selected Index is used. Any position outside the options,
      // including a leftover negative one, gives an empty string.
      const int At = OptionIndex == -1 ? Index : OptionIndex;
      return At >= 0 && At < Options.size() ? Options[At] : QString();
    }
    default:
      return {};
  }
}

TFrameGRIBParam::TFrameGRIBParam(QWidget* Parent, TPostParam* Param) : TFrameScaled(Parent), FParam(Param) {}

TFrameGRIBParamNone::TFrameGRIBParamNone(QWidget* Parent, TPostParam* Param) : TFrameGRIBParam(Parent, Param) {
  auto* Row = RowLayout(this);
  FImage = new QLabel(this);
  auto* Label = new QLabel(LangStr(TextNoParams), this);
  QFont Bold = Label->font();
  Bold.setBold(true);
  Label->setFont(Bold);
  Row->addWidget(FImage);
  Row->addWidget(Label, 1);
  // ShowImage is called here for the first picture; changeEvent calls it again whenever the
  // frame's enabled state changes.
  ShowImage();
}

void TFrameGRIBParamNone::ShowImage() {
  const QIcon Icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
  // Night view keeps the day picture it was given: it has to be told of the new one.
  UnregisterNightScreenLabel(NightScreen(), FImage);
  // The picture is drawn in disabled mode while the frame is disabled, so it has to be drawn again
  // on each EnabledChange.
  FImage->setPixmap(Icon.pixmap(16, 16, isEnabled() ? QIcon::Normal : QIcon::Disabled));
  RegisterNightScreenLabel(NightScreen(), FImage);
}

void TFrameGRIBParamNone::changeEvent(QEvent* Event) {
  TFrameGRIBParam::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) ShowImage();
}

TFrameGRIBParamGeo::TFrameGRIBParamGeo(QWidget* Parent, TPostParam* Param) : TFrameGRIBParam(Parent, Param) {
  auto* Row = RowLayout(this);
  // The caption takes the name's last character as its number: a latitude parameter named "Lat1"
  // reads "Latitude 1:" in English.
  const QString Caption = (IsLatitude() ? LangStr(TextLatitude) : LangStr(TextLongitude)) + QLatin1Char(' ') +
                          Param->Name.right(1) + QLatin1Char(':');
  FLabel = ParamLabel(this, Caption);
  FEdit = new TGeoEdit(this);
  FEdit->SetGeoEditType(IsLatitude() ? getLat : getLong);
  FEdit->SetGeoEditFormat(gefDeg);
  FEdit->setFixedWidth(150);
  Row->addWidget(FLabel);
  Row->addWidget(FEdit);
  Row->addStretch(1);
  Reload();
  FEdit->OnExit = [this] {
    // Stores the edit's value as degrees with 15 significant digits, then tells the dialog.
    FParam->Value = QString::number(FEdit->Value() * RadToDeg, 'g', 15);
    if (OnChange) OnChange(this);
  };
}

// Any name containing "lat", in any case, counts as a latitude; every other name is treated as a
// longitude.
bool TFrameGRIBParamGeo::IsLatitude() const { return FParam->Name.toLower().contains(QLatin1String("lat")); }

void TFrameGRIBParamGeo::Reload() {
  bool Ok = false;
  const double Degrees = FParam->Value.toDouble(&Ok);
  // An empty or unreadable value leaves the edit as it is.
  if (Ok) FEdit->SetValue(Degrees * DegToRad);
}

TFrameGRIBParamGeoCopy::TFrameGRIBParamGeoCopy(QWidget* Parent,
                                               const std::function<void(TFrameGRIBParamGeoCopy*)>& OnClick)
    : TFrameGRIBParam(Parent, nullptr) {
  auto* Row = RowLayout(this);
  FCheck = new QCheckBox(LangStr(TextUseArea), this);
  QFont Bold = FCheck->font();
  Bold.setBold(true);
  FCheck->setFont(Bold);
  // Starts checked. QCheckBox::clicked comes only from the user, so SetChecked never triggers
  // OnClick.
  FCheck->setChecked(true);
  Row->addWidget(FCheck);
  connect(FCheck, &QCheckBox::clicked, this, [this, OnClick] {
    if (OnClick) OnClick(this);
  });
}

bool TFrameGRIBParamGeoCopy::Checked() const { return FCheck->isChecked(); }
void TFrameGRIBParamGeoCopy::SetChecked(bool Checked) { FCheck->setChecked(Checked); }

TFrameGRIBParamCombo::TFrameGRIBParamCombo(QWidget* Parent, TPostParam* Param) : TFrameGRIBParam(Parent, Param) {
  auto* Row = RowLayout(this);
  const QString Name = Param->Name.toLower();
  QString Caption = LangStr(TextResolution);
  QString Unit = QStringLiteral("°");
  // Names are compared in lower case. "days" has no unit and "interval" is in hours; any other
  // name is shown as a resolution in degrees.
  if (Name == QLatin1String("days")) {
    Caption = LangStr(TextDays);
    Unit.clear();
  } else if (Name == QLatin1String("interval")) {
    Caption = LangStr(TextInterval);
    Unit = LangStr(TextHours);
  }
  FLabel = ParamLabel(this, Caption);
  FCombo = new QComboBox(this);
  FCombo->setMinimumWidth(150);
  FCombo->addItems(Param->Options);
  // An Index of -1 leaves the combo with nothing selected.
  FCombo->setCurrentIndex(Param->Index);
  Row->addWidget(FLabel);
  Row->addWidget(FCombo);
  Row->addWidget(new QLabel(Unit, this));
  Row->addStretch(1);
  // activated fires only on user choice, so the setCurrentIndex above does not write back or call
  // OnChange.
  connect(FCombo, &QComboBox::activated, this, [this](int Index) {
    FParam->Index = Index;
    if (OnChange) OnChange(this);
  });
}

TFrameGRIBParamCheck::TFrameGRIBParamCheck(QWidget* Parent, TPostParam* Param) : TFrameGRIBParam(Parent, Param) {
  auto* Grid = new QGridLayout(this);
  Grid->setContentsMargins(4, 1, 4, 1);
  Grid->addWidget(ParamLabel(this, LangStr(TextDownloadParams)), 0, 0, Qt::AlignTop);
  for (qsizetype I = 0; I < Param->Options.size(); ++I) {
    const QString Option = Param->Options[I];
    const QString Lower = Option.toLower();
    // Only "pressure" and "rain" have their own captions; any other option is captioned as wind.
    const QString Caption = Lower == QLatin1String("pressure") ? LangStr(TextPressure)
                            : Lower == QLatin1String("rain")   ? LangStr(TextRain)
                                                               : LangStr(TextWind);
    auto* Box = new QCheckBox(Caption, this);
    Box->setChecked(Param->Value.contains(Option));
    Grid->addWidget(Box, static_cast<int>(I), 1);
    FBoxes.push_back(Box);
    // Each click rebuilds Value from all boxes in option order, joined by ';'. For example, with
    // options a;b;c and a and c checked, Value becomes "a;c".
    connect(Box, &QCheckBox::clicked, this, [this] {
      QStringList Checked;
      for (size_t J = 0; J < FBoxes.size(); ++J)
        if (FBoxes[J]->isChecked()) Checked << FParam->Options[static_cast<qsizetype>(J)];
      FParam->Value = Checked.join(QLatin1Char(';'));
      if (OnChange) OnChange(this);
    });
  }
  // The empty third column takes the spare width, keeping the label and boxes at the left.
  Grid->setColumnStretch(2, 1);
}
