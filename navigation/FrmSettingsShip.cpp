/*
 * Shows and edits the own vessel's speed, fuel flow, draught, MMSI number and hull dimensions. The
 * constructor builds two group boxes of number edits, a fixed picture and the OK/Cancel/Help
 * buttons. It then fills each edit from the environment, converted into the user's speed, depth
 * and small-distance units. Nothing is written while the dialog is open: only done with Accepted
 * commits every edit and writes the values back in metres and metres per second. The hull goes
 * through VesselShapeOf on the way in and VesselDimensionsOf on the way out, which undo each
 * other.
 */
#include "FrmSettingsShip.h"

#include "SettingsDialogKit.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <kvlib/geo/KvUnitConvert.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Each text holds one entry per language, in the same order throughout, and LangStr picks the
// entry for the current language.
constexpr TLanguageStrings TextCaption = {"Ship", "Schip", "Schiff", "Navire", "Barco", "Imbarcazione", "Skib", "Fartyg"};
constexpr TLanguageStrings TextCruisingSpeed = {"Cruising speed", "Kruissnelheid", "Reisegeschwindigkeit",
                                                "Vitesse de croisière", "Velocidad de crucero", "Velocità di crociera",
                                                "Marchfart", "Marschfart"};
constexpr TLanguageStrings TextFuel = {"Fuel consumption", "Brandstofverbruik", "Kraftstoffverbrauch",
                                       "Consommation de carburant", "Consumo de combustible", "Consumo di carburante",
                                       "Brændstofforbrug", "Bränsleförbrukning"};
constexpr TLanguageStrings TextDraught = {"Draught", "Diepgang", "Tiefgang", "Tirant d'eau", "Calado", "Pescaggio",
                                          "Dybgang", "Djupgående"};
constexpr TLanguageStrings TextDimension = {"Dimension", "Afmetingen", "Abmessungen", "Dimensions", "Dimensiones",
                                            "Dimensioni", "Dimensioner", "Dimensioner"};
constexpr TLanguageStrings TextLength = {"Length", "Lengte", "Länge", "Longueur", "Eslora", "Lunghezza", "Længde", "Längd"};
constexpr TLanguageStrings TextBeam = {"Beam", "Breedte", "Breite", "Largeur", "Manga", "Larghezza", "Bredde", "Bredd"};
constexpr TLanguageStrings TextReceiverPosition = {"GPS receiver positie", "Positie GPS-ontvanger", "Position des GPS-Empfängers",
                                                   "Position du récepteur GPS", "Posición del receptor GPS",
                                                   "Posizione del ricevitore GPS", "GPS-modtagerens position",
                                                   "GPS-mottagarens position"};
constexpr TLanguageStrings TextReceiver = {"GPS receiver", "GPS-ontvanger", "GPS-Empfänger", "Récepteur GPS", "Receptor GPS",
                                           "Ricevitore GPS", "GPS-modtager", "GPS-mottagare"};
constexpr TLanguageStrings TextMMSI = {"MMSI number", "MMSI-nummer", "MMSI-Nummer", "Numéro MMSI", "Número MMSI",
                                       "Numero MMSI", "MMSI-nummer", "MMSI-nummer"};

// A hull seen from above, bow up, with the receiver marked where x and y put it on a typical boat.
QImage VesselPicture() {
  // A 72 by 150 transparent image holds the hull, drawn from the bow point at the top to a flat
  // stern at y 142, with a dashed centre line at x 36 and the receiver dot right of it. The dot is
  // drawn at a fixed spot and does not follow the values in the edits.
  QImage Image(72, 150, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  QPainterPath Hull;
  Hull.moveTo(36, 6);
  Hull.cubicTo(62, 40, 64, 90, 58, 142);
  Hull.lineTo(14, 142);
  Hull.cubicTo(8, 90, 10, 40, 36, 6);
  P.setPen(QPen(QColor(40, 60, 90), 2));
  P.setBrush(QColor(225, 232, 240));
  P.drawPath(Hull);
  P.setPen(QPen(QColor(120, 130, 140), 1, Qt::DashLine));
  P.drawLine(36, 8, 36, 142);
  P.setPen(QPen(QColor(200, 30, 30), 2));
  P.setBrush(QColor(230, 60, 60));
  P.drawEllipse(QPointF(44, 100), 5, 5);
  return Image;
}

}  // namespace

TVesselShape VesselShapeOf(const TVesselDimensions& D) {
  // Length is A + B, beam is C + D, x is B and y is C minus half the beam. Example: A 8, B 2, C 1,
  // D 3 gives length 10, beam 4, x 2 and y 1 - 2 = -1.
  return {D.A + D.B, D.C + D.D, D.B, D.C - (D.C + D.D) / 2};
}

TVesselDimensions VesselDimensionsOf(const TVesselShape& S) {
  // Undoes VesselShapeOf. With length 10, beam 4, x 2 and y -1 it gives A 10 - 2 = 8, B 2, C 2 +
  // (-1) = 1 and D 4 - 1 = 3.
  TVesselDimensions D;
  D.A = S.Length - S.X;
  D.B = S.X;
  D.C = S.Beam / 2 + S.Y;
  D.D = S.Beam - D.C;
  return D;
}

TFormSettingsShip::TFormSettingsShip(THarvex4NavEnv& Env, QWidget* Parent) : THandlerBoundary(Parent), FEnv(Env) {
  setWindowTitle(LangStr(TextCaption));
  auto* General = new QGroupBox(LangStr(SettingsTexts::General), this);
  auto* G = new QGridLayout(General);
  // Puts caption, edit and unit in columns 0 to 2 of the row. Both labels become children of the
  // edit's group box, and the buddy lets the caption's shortcut move focus to the edit.
  const auto AddRow = [](QGridLayout* Grid, int Row, const QString& Caption, TNumberEdit* Edit, const QString& Unit) {
    auto* Label = new QLabel(Caption, Edit->parentWidget());
    Label->setBuddy(Edit);
    Grid->addWidget(Label, Row, 0);
    Grid->addWidget(Edit, Row, 1);
    Grid->addWidget(new QLabel(Unit, Edit->parentWidget()), Row, 2);
  };
  // The arguments are decimals, minimum and maximum; the MMSI edit takes whole numbers of up to
  // nine digits.
  EditCruisingSpeed = NewNumberEdit(General, 1, 0, 2000);
  EditFuelFlow = NewNumberEdit(General, 1, 0, 2000);
  EditDraught = NewNumberEdit(General, 2, 0, 2000);
  EditMMSINumber = NewNumberEdit(General, 0, 0, 999999999);
  AddRow(G, 0, WithColon(TextCruisingSpeed), EditCruisingSpeed, UnitToStr(Env.SpeedUnit));
  AddRow(G, 1, WithColon(TextFuel), EditFuelFlow, QStringLiteral("l/h"));
  AddRow(G, 2, WithColon(TextDraught), EditDraught, UnitToStr(Env.DepthUnit));
  AddRow(G, 3, WithColon(TextMMSI), EditMMSINumber, QString());
  G->setColumnStretch(2, 1);

  auto* Dimension = new QGroupBox(LangStr(TextDimension), this);
  auto* DimLayout = new QHBoxLayout(Dimension);
  auto* D = new QGridLayout;
  const QString Small = UnitToStr(Env.DistanceSmallUnit);
  EditDimensionLength = NewNumberEdit(Dimension, 2, 0, 999999999);
  EditDimensionBeam = NewNumberEdit(Dimension, 2, 0, 999999999);
  EditDimensionX = NewNumberEdit(Dimension, 2, 0, 999999999);
  // Only y may go negative, as it is an offset to either side of the centre line.
  EditDimensionY = NewNumberEdit(Dimension, 2, -999999999, 999999999);
  AddRow(D, 0, WithColon(TextLength), EditDimensionLength, Small);
  AddRow(D, 1, WithColon(TextBeam), EditDimensionBeam, Small);
  D->addWidget(new QLabel(LangStr(TextReceiverPosition), Dimension), 2, 0, 1, 3);
  AddRow(D, 3, QStringLiteral("x:"), EditDimensionX, Small);
  AddRow(D, 4, QStringLiteral("y:"), EditDimensionY, Small);
  // The empty stretching row keeps the rows together at the top when the picture beside them is
  // taller.
  D->setRowStretch(5, 1);
  DimLayout->addLayout(D, 1);
  auto* Picture = new QVBoxLayout;
  QImage Vessel = VesselPicture();
  // The picture is converted for the night screen only here, while the dialog is built.
  NightScreenConvertBitmap(NightScreen(), Vessel);
  auto* ImageGPSPosition = new QLabel(Dimension);
  ImageGPSPosition->setPixmap(QPixmap::fromImage(Vessel));
  Picture->addWidget(ImageGPSPosition, 0, Qt::AlignHCenter);
  // The legend's dot uses the same colour as the receiver dot's fill. The translated word is
  // HTML-escaped because the label shows its text as rich text.
  auto* Legend = new QLabel(QStringLiteral("<span style=\"color:#e63c3c\">●</span> = ") + LangStr(TextReceiver).toHtmlEscaped(),
                            Dimension);
  Picture->addWidget(Legend, 0, Qt::AlignHCenter);
  DimLayout->addLayout(Picture);

  Buttons = MakeSettingsButtons(this, 4008);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(General);
  Main->addWidget(Dimension);
  Main->addWidget(Buttons);
  // The dialog takes the size its contents need and cannot be resized.
  Main->setSizeConstraint(QLayout::SetFixedSize);

  // The environment keeps speed in metres per second and draught and dimensions in metres. Fuel
  // flow is shown unconverted, with the l/h label.
  EditCruisingSpeed->SetValue(UnitConvert(Env.StandardSpeed, UnitMetresPerSecond, Env.SpeedUnit));
  EditFuelFlow->SetValue(Env.StandardFuelFlow);
  EditDraught->SetValue(UnitConvert(Env.StandardDraught, UnitMetre, Env.DepthUnit));
  const TVesselShape S = VesselShapeOf(
      {Env.OwnVesselDimensionA, Env.OwnVesselDimensionB, Env.OwnVesselDimensionC, Env.OwnVesselDimensionD});
  EditDimensionLength->SetValue(UnitConvert(S.Length, UnitMetre, Env.DistanceSmallUnit));
  EditDimensionBeam->SetValue(UnitConvert(S.Beam, UnitMetre, Env.DistanceSmallUnit));
  EditDimensionX->SetValue(UnitConvert(S.X, UnitMetre, Env.DistanceSmallUnit));
  EditDimensionY->SetValue(UnitConvert(S.Y, UnitMetre, Env.DistanceSmallUnit));
}

bool TFormSettingsShip::Execute(THarvex4NavEnv& Env) {
  // The dialog lives on the stack only for the exec call; its parent is the active window, which
  // may be null.
  TFormSettingsShip Form(Env, QApplication::activeWindow());
  return Form.exec() == QDialog::Accepted;
}

void TFormSettingsShip::done(int Result) {
  if (Result == QDialog::Accepted) {
    // CommitNumberEdit first settles each edit's text into its value. Each value is then converted
    // back from the unit it was shown in.
    const int32_t Small = FEnv.DistanceSmallUnit;
    FEnv.SetStandardSpeed(UnitConvert(CommitNumberEdit(EditCruisingSpeed), FEnv.SpeedUnit, UnitMetresPerSecond));
    FEnv.SetStandardFuelFlow(CommitNumberEdit(EditFuelFlow));
    FEnv.SetStandardDraught(UnitConvert(CommitNumberEdit(EditDraught), FEnv.DepthUnit, UnitMetre));
    // The dimensions are converted to metres before VesselDimensionsOf, so its arithmetic works in
    // the environment's unit, and all four are written in one call.
    const TVesselDimensions D = VesselDimensionsOf({UnitConvert(CommitNumberEdit(EditDimensionLength), Small, UnitMetre),
                                                    UnitConvert(CommitNumberEdit(EditDimensionBeam), Small, UnitMetre),
                                                    UnitConvert(CommitNumberEdit(EditDimensionX), Small, UnitMetre),
                                                    UnitConvert(CommitNumberEdit(EditDimensionY), Small, UnitMetre)});
    FEnv.SetOwnVesselDimensions(D.A, D.B, D.C, D.D);
  }
  // Every result reaches this line, so Cancel and closing the window only close the dialog.
  QDialog::done(Result);
}
