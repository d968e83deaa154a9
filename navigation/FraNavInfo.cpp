/*
 * Builds the current-navigation panel: a host frame stacks a GPS status block and a wind block,
 * and each block folds to its header with the arrow buttons. A refresh reads the boat from the
 * shared environment into a plain values struct. GPSStatusTexts or WindTexts turns that struct
 * into texts and availability flags, and the block then sets its labels and colours through
 * ArrangePanel. Clicks on value buttons edit through the replaceable EditValues and EditWind
 * callbacks, write back to the boat and fire OnValueChanged, which the host passes on as OnChange.
 * Each block fixes its own height and its parent's, then calls OnLayoutChanged so that the host
 * can sum the visible panels.
 */
#include "FraNavInfo.h"

#include "FraRouteTools.h"
#include "FrmNavEdit.h"

#include <core/Harvex4NavEnv.h>
#include <core/HemisphereLetters.h>
#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvLibNavigation.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/nav/KvNavBoat.h>

#include <QDockWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr TLanguageStrings TextUsed = {"used", "gebruikt", "benutzt", "utilisés", "usados", "usati", "brugt", "använda"};
constexpr TLanguageStrings TextInView = {"in view", "in zicht", "sichtbar", "visibles",
                                         "visibles", "visibili", "synlige", "synliga"};
constexpr TLanguageStrings TextVectorColors = {"vector colors", "vectorkleuren", "Vektorfarben", "couleurs des vecteurs",
                                               "colores de vectores", "colori dei vettori", "vektorfarver",
                                               "vektorfärger"};

// Settings key under which the blocks' visibility, the wind type and the vector-colour choice are
// read in the host's constructor and written whenever they change.
const QString RegKey = QStringLiteral("Desktop\\FloatWindowNavCurrent");
// Text of every missing value; the wind block's availability tests compare label texts against
// this same "---".
const QString Dashes = QStringLiteral("---");
// Shown for both latitude and longitude while the boat reports no position.
const QString NoPosition = QStringLiteral("- --- °  --.---'");
constexpr double DegPerRad = 180.0 / std::numbers::pi;

// Vector colours ($AARRGGBB) of the values that the chart draws as vectors, as the chart draws them.
constexpr uint32_t ColorLaylines = 0xFF282878;
// True-wind vector colour; ColorVectorWindRel below is used when the apparent wind is shown.
constexpr uint32_t ColorVectorWindAbs = 0xFF0064DC;
constexpr uint32_t ColorVectorWindRel = 0xFF00AAAA;

// Converts radians to degrees (π/2 → 90) and formats them with the same FormatFixed arguments used
// for every angle in this file, so all angle texts share one layout.
QString Degrees(double Radians, const TFormatSettings& Settings) {
  return FormatFixed(Radians * DegPerRad, 7, 0, Settings);
}

// Values and units in Color (ARGB) when UseColor, else the text colour; the disabled panel colour
// when not available. Captions in the text colour, or disabled.
void ArrangePanel(std::initializer_list<QLabel*> Values, std::initializer_list<QLabel*> Captions, uint32_t Color,
                  bool Enabled, bool UseColor, QWidget* Button) {
  // The disabled colour is NavPanelColor2, used for both unavailable values and their captions.
  const QColor Off = TColorToQColor(NavPanelColor2());
  QColor On = WindowTextColor();
  // A Color of 0 means "no vector colour": the GPS block always passes 0, and the wind block
  // passes 0 when no wind is known. Either way the values keep the window text colour.
  if (UseColor && Color != 0) {
    // The alpha byte is dropped, e.g. 0xFF282878 becomes 0x282878. A night screen converts the
    // full ARGB value before the alpha is dropped again.
    On = QColor::fromRgb(Color & 0xFFFFFF);
    if (const INightScreen* Night = NightScreen(); Night && Night->IsActive())
      On = QColor::fromRgb(Night->ConvertRGB(Color) & 0xFFFFFF);
  }
  for (QLabel* L : Values) SetLabelColor(L, Enabled ? On : Off);
  for (QLabel* L : Captions) SetLabelColor(L, Enabled ? WindowTextColor() : Off);
  // The button's enabled state is only changed when it differs from Enabled.
  if (Button && Button->isEnabled() != Enabled) Button->setEnabled(Enabled);
}

QToolButton* ArrowButton(QWidget* Parent, Qt::ArrowType Arrow) {
  auto* B = new QToolButton(Parent);
  B->setArrowType(Arrow);
  B->setAutoRaise(true);
  return B;
}

// A header strip: caption and the up and down buttons.
QWidget* MakeHeader(QWidget* Parent, const QString& Caption, QToolButton*& Up, QToolButton*& Down) {
  auto* H = new QWidget(Parent);
  auto* L = new QHBoxLayout(H);
  L->setContentsMargins(4, 0, 0, 0);
  auto* C = new QLabel(Caption, H);
  QFont F = C->font();
  F.setBold(true);
  C->setFont(F);
  Up = ArrowButton(H, Qt::UpArrow);
  Down = ArrowButton(H, Qt::DownArrow);
  L->addWidget(C, 1);
  L->addWidget(Up);
  L->addWidget(Down);
  return H;
}

// Kind is clamped to 0..4, so -1 draws the grey picture and 7 the blue one. Kind 0 draws a hollow
// dish struck through by a diagonal line; every other kind fills the dish with its colour.
void PaintFixImage(QPainter& P, int Kind) {
  // 17 x 13: a satellite dish in grey without a fix, green with one, green with a "D" for a
  // differential fix, amber for an estimated one and blue with an "S" for the receiver's own
  // simulator (never a real fix).
  static const QColor Colors[5] = {QColor(150, 150, 150), QColor(0, 150, 0), QColor(0, 150, 0), QColor(220, 150, 0),
                                   QColor(30, 90, 220)};
  // A night screen recolours the chosen colour the same way ArrangePanel does for the labels.
  QColor C = Colors[std::clamp(Kind, 0, 4)];
  if (const INightScreen* Night = NightScreen(); Night && Night->IsActive())
    C = QColor::fromRgb(Night->ConvertRGB(C.rgb()) & 0xFFFFFF);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(C, 1.5));
  P.setBrush(Kind == 0 ? Qt::NoBrush : QBrush(C));
  P.drawEllipse(QRectF(1, 3, 9, 9));
  P.drawLine(QPointF(5.5, 7.5), QPointF(10, 2));
  if (Kind == 0) P.drawLine(QPointF(1, 12), QPointF(10, 3));
  // The letter sits in the 7-pixel column right of the dish, inside the 17-pixel width that the
  // fix image is fixed to.
  if (Kind == 2 || Kind == 4) {
    QFont F = P.font();
    F.setPixelSize(9);
    F.setBold(true);
    P.setFont(F);
    P.drawText(QRectF(10, 3, 7, 10), Qt::AlignCenter, Kind == 2 ? QStringLiteral("D") : QStringLiteral("S"));
  }
}

}  // namespace

// The satellite strip: the fix picture with the satellite counts, and the precision, side by side
// where the panel is wide enough for both, else the precision on a line of its own under the
// counts, on the right; never a text cut short. The strip asks no more width than its wider part,
// so that the narrow side panels of a small window take it whole. Its parts keep room for the
// widest values they show, so that it does not change its lines as the values come and go.
class TSatelliteStrip final : public QWidget {
 public:
  // Both parts are child widgets of the strip, so the strip owns them and places them itself in
  // Arrange, with no layout.
  explicit TSatelliteStrip(QWidget* Parent)
      : QWidget(Parent), FCounts(new QWidget(this)), FPrecision(new QWidget(this)) {}
  // The two parts, each to be given its layout and labels.
  QWidget* Counts() const { return FCounts; }
  QWidget* Precision() const { return FPrecision; }
  bool TwoLines() const { return FTwoLines; }
  // Places the parts for the strip's width (and the parts' texts); OnLinesChanged when that
  // changed the number of lines, whose height the strip's host then takes.
  void Arrange() {
    const QSize C = FCounts->sizeHint(), P = FPrecision->sizeHint();
    // Two lines are used when both parts plus margins and gap exceed the width. Example: counts
    // 120 and precision 70 need 4+120+8+70+4 = 206 pixels, so a width of 200 gives two lines.
    const bool Two = Margin + C.width() + Gap + P.width() + Margin > width();
    const int Line = std::max(C.height(), P.height());
    if (Two) {
      FCounts->setGeometry(Margin, Top, C.width(), C.height());
      // On two lines the precision goes right-aligned under the counts, directly below their
      // height.
      FPrecision->setGeometry(width() - Margin - P.width(), Top + C.height(), P.width(), P.height());
    } else {
      // On one line each part is centred vertically within the taller part's height.
      FCounts->setGeometry(Margin, Top + (Line - C.height()) / 2, C.width(), C.height());
      FPrecision->setGeometry(width() - Margin - P.width(), Top + (Line - P.height()) / 2, P.width(), P.height());
    }
    const bool Changed = Two != FTwoLines;
    FTwoLines = Two;
    // updateGeometry runs only when the line mode or a part's size changed, so the host layout
    // asks for sizeHint again only then.
    if (Changed || C != FCounted || P != FPrecise) updateGeometry();
    FCounted = C;
    FPrecise = P;
    // FTwoLines is stored before the callback runs, so the host's FitHeight reads the new sizeHint
    // height.
    if (Changed && OnLinesChanged) OnLinesChanged();
  }
  QSize sizeHint() const override {
    const QSize C = FCounts->sizeHint(), P = FPrecision->sizeHint();
    // With the example sizes, the two-line hint is 8 + max(120, 70) = 128 pixels wide, and its
    // height adds both parts plus 2 × Top.
    if (FTwoLines) return {2 * Margin + std::max(C.width(), P.width()), 2 * Top + C.height() + P.height()};
    return {2 * Margin + C.width() + Gap + P.width(), 2 * Top + std::max(C.height(), P.height())};
  }
  QSize minimumSizeHint() const override {
    const QSize C = FCounts->sizeHint(), P = FPrecision->sizeHint();
    // The minimum width is always the two-line width, e.g. 128, so a layout may narrow the strip
    // down to its wider part. The height follows the current mode.
    return {2 * Margin + std::max(C.width(), P.width()), sizeHint().height()};
  }

  std::function<void()> OnLinesChanged;

 protected:
  // Every resize re-runs Arrange, which may switch the line mode and call OnLinesChanged.
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    Arrange();
  }

 private:
  // Margin is the left and right inset, Top the inset above and below, and Gap the space between
  // the parts on one line.
  static constexpr int Margin = 4, Top = 1, Gap = 8;
  QWidget* FCounts;
  QWidget* FPrecision;
  bool FTwoLines = false;
  QSize FCounted, FPrecise;  // the parts' sizes at the last arrangement
};

// Uses the local number format; WindTexts always uses the US one.
TGPSStatusTexts GPSStatusTexts(const TGPSStatusValues& V) { return GPSStatusTexts(V, FormatSettingsLocal()); }

TGPSStatusTexts GPSStatusTexts(const TGPSStatusValues& V, const TFormatSettings& Local) {
  TGPSStatusTexts T;
  // PositionBlack is false only for fix kind 0, and RefreshValues then colours the position with
  // GPSStatusColor1 instead of GPSStatusColor2.
  T.PositionBlack = V.FixKind != 0;
  T.Lat = T.Lon = NoPosition;
  if (V.Position) {
    // The decimals table is indexed by the position format clamped to 0..2, so a format of 5 takes
    // the entry for 2.
    const int32_t Decimals = GetDefAngleDecimals()[static_cast<size_t>(std::clamp(V.PositionFormat, 0, 2))];
    // The hemisphere letters are the first characters of the current language's north/south and
    // east/west letter strings.
    AngleToHemisphereText(Decimals, LangStr(LetterNorth).front(), LangStr(LetterSouth).front(), V.Position->Latitude,
                          V.PositionFormat, AngleKindLatitude, AngleFlagHemisphere, T.Lat);
    AngleToHemisphereText(Decimals, LangStr(LetterEast).front(), LangStr(LetterWest).front(), V.Position->Longitude,
                          V.PositionFormat, AngleKindLongitude, AngleFlagHemisphere, T.Lon);
  }
  T.COGAvailable = V.COG.has_value();
  T.SOGAvailable = V.SOG.has_value();
  // COG is reduced with ReduceAngle0F in float precision before the conversion to degrees.
  T.COG = V.COG ? Degrees(ReduceAngle0F(static_cast<float>(*V.COG)), Local) : Dashes;
  // SOG is stored in metres per second and is converted to the chosen speed unit for display.
  T.SOG = V.SOG ? FormatFixed(UnitConvert(*V.SOG, UnitMetresPerSecond, V.SpeedUnit), 6, 1, Local) : Dashes;
  T.COGUnit = QStringLiteral("°");
  T.SOGUnit = UnitToStr(V.SpeedUnit);
  FormatDistanceStr(V.LargeUnit, V.SmallUnit, T.DOG, V.DOG, T.DOGUnit);
  T.InUse = V.InUse ? QString::number(*V.InUse) : Dashes;
  T.InView = V.InView ? QString::number(*V.InView) : Dashes;
  // The "hdop" prefix is part of the value text, so the label needs no caption. A missing HDOP
  // still shows the prefix, as "hdop ---".
  T.HDOP = V.HDOP ? QStringLiteral("hdop ") + FormatFixed(*V.HDOP, 7, 1, Local) : QStringLiteral("hdop ---");
  return T;
}

// Formats with the US settings regardless of the locale, unlike GPSStatusTexts.
TWindTexts WindTexts(const TWindValues& V) {
  const TFormatSettings& US = FormatSettingsUS();
  TWindTexts T;
  T.Port = V.LaylinePort ? Degrees(ReduceAngle0F(static_cast<float>(*V.LaylinePort)), US) : Dashes;
  T.Starboard = V.LaylineStarboard ? Degrees(ReduceAngle0F(static_cast<float>(*V.LaylineStarboard)), US) : Dashes;
  // Tack angles are always present, and the degree sign is part of their text because they appear
  // on buttons that have no unit label.
  T.PortTack = Degrees(V.TackPort, US) + QStringLiteral("°");
  T.StarboardTack = Degrees(V.TackStarboard, US) + QStringLiteral("°");
  T.WindUnit = UnitToStr(V.SpeedUnit);
  T.Wind = T.WindFrom = Dashes;
  // Without a true wind the button that chooses it is disabled: a measured apparent wind is shown
  // meanwhile, as such, and the true wind comes back with a known speed.
  T.ShowsAbs = V.WindAbs && (V.WindTrue || !V.WindRelative);
  const std::optional<TNavVector>& W = T.ShowsAbs ? V.WindTrue : V.WindRelative;
  if (W) {
    T.Wind = FormatFixed(UnitConvert(W->Speed, UnitMetresPerSecond, V.SpeedUnit), 6, 1, US);
    // The vector's direction plus π gives where the wind comes from (a direction of 0 gives 180°).
    // For the apparent wind the true heading is subtracted as well, making the angle relative to
    // the bow.
    const double From = T.ShowsAbs ? ReduceAngle0F(static_cast<float>(W->Direction + std::numbers::pi))
                                   : ReduceAngleF(static_cast<float>(W->Direction - V.HeadingTrue + std::numbers::pi));
    T.WindFrom = Degrees(From, US);
    // UseAbsColor stays at its default unless a wind is actually shown.
    T.UseAbsColor = T.ShowsAbs;
  }
  // WindAvailable is derived from the text, so it is false exactly when no wind was formatted.
  T.WindAvailable = T.Wind != Dashes;
  T.FromTypeEnabled = V.WindTrue.has_value();
  return T;
}

// ---- GPS status

TFrameNavGPSStatus::TFrameNavGPSStatus(QWidget* Parent, THarvex4NavEnv& Env) : TFrameScaled(Parent), FEnv(Env) {
  // EditValues defaults to EditNavValues and can be replaced before ButtonDOGClick runs.
  EditValues = &EditNavValues;
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(0, 0, 0, 0);
  Main->setSpacing(0);
  PanelGPSStatusHeader = MakeHeader(this, QStringLiteral("GPS Status"), ButtonGPSStatusUp, ButtonGPSStatusDown);
  Main->addWidget(PanelGPSStatusHeader);
  PanelGPSStatus = new QWidget(this);
  auto* S = new QVBoxLayout(PanelGPSStatus);
  S->setContentsMargins(1, 1, 1, 1);
  S->setSpacing(1);
  auto* PosStrip = new QWidget(PanelGPSStatus);
  // The strips listed in FStrips get NavPanelColor4 as background in UpdateColors.
  FStrips << PosStrip;
  auto* Pos = new QVBoxLayout(PosStrip);
  Pos->setContentsMargins(4, 1, 4, 1);
  Pos->setSpacing(0);
  LabelPOSLat = new QLabel(PosStrip);
  LabelPOSLong = new QLabel(PosStrip);
  for (QLabel* L : {LabelPOSLat, LabelPOSLong}) {
    QFont F = L->font();
    // The latitude and longitude labels are enlarged by 1.3 and bolded, which is why a new
    // position text can change the block's height.
    F.setPointSizeF(F.pointSizeF() * 1.3);
    F.setBold(true);
    L->setFont(F);
    L->setAlignment(Qt::AlignCenter);
    Pos->addWidget(L);
  }
  S->addWidget(PosStrip);
  auto* Values = new QHBoxLayout;
  Values->setSpacing(1);
  LabelSOG = MakeSmallLabel(QStringLiteral("SOG"), this);
  LabelCOG = MakeSmallLabel(QStringLiteral("COG"), this);
  ButtonDOG = new QToolButton(this);
  ButtonDOG->setText(QStringLiteral("DOG"));
  ButtonDOG->setAutoRaise(true);
  PanelSOG = MakeNavValuePanel(PanelGPSStatus, LabelSOG, LabelSOGValue, LabelSOGUnit, nullptr, true);
  // DOG's caption is a button, so clicking the caption edits the distance.
  PanelDOG = MakeNavValuePanel(PanelGPSStatus, ButtonDOG, LabelDOGValue, LabelDOGUnit, nullptr, true);
  PanelCOG = MakeNavValuePanel(PanelGPSStatus, LabelCOG, LabelCOGValue, LabelCOGUnit, nullptr, true);
  for (QWidget* P : {PanelSOG, PanelDOG, PanelCOG}) Values->addWidget(P, 1);
  S->addLayout(Values);
  SatStrip = new TSatelliteStrip(PanelGPSStatus);
  QWidget* Counts = SatStrip->Counts();
  auto* Sat = new QHBoxLayout(Counts);
  Sat->setContentsMargins(0, 0, 0, 0);
  Sat->setSpacing(0);
  // The fixed 17 × 13 size matches the area that PaintFixImage draws in.
  ImageStatusGPSFix = new TPaintBoxEx(Counts);
  ImageStatusGPSFix->setFixedSize(17, 13);
  // Painting reads FFixImage, which RefreshValues updates and repaints only when the fix kind
  // changes.
  ImageStatusGPSFix->OnPaint = [this](QPainter& P) { PaintFixImage(P, FFixImage); };
  LabelSatStatus = new QLabel(QStringLiteral("SAT "), Counts);
  LabelSatStatusInUseValue = new QLabel(Counts);
  LabelSatStatusInUse = new QLabel(Counts);
  LabelSatStatusInViewValue = new QLabel(Counts);
  LabelSatStatusInView = new QLabel(Counts);
  Sat->addWidget(ImageStatusGPSFix);
  Sat->addSpacing(4);
  for (QLabel* L : {LabelSatStatus, LabelSatStatusInUseValue, LabelSatStatusInUse, LabelSatStatusInViewValue,
                    LabelSatStatusInView})
    Sat->addWidget(L);
  QWidget* Precision = SatStrip->Precision();
  auto* HDOP = new QHBoxLayout(Precision);
  HDOP->setContentsMargins(0, 0, 0, 0);
  HDOP->setSpacing(0);
  LabelSatStatusHDOP = new QLabel(Precision);
  LabelSatStatusHDOPUnit = new QLabel(QStringLiteral(" m "), Precision);
  HDOP->addWidget(LabelSatStatusHDOP);
  HDOP->addWidget(LabelSatStatusHDOPUnit);
  // Room for two-digit counts (up to 99 satellites) and a precision of 88.8, right-aligned.
  const QFontMetrics Metrics(LabelSatStatusInUseValue->font());
  for (QLabel* L : {LabelSatStatusInUseValue, LabelSatStatusInViewValue}) {
    L->setMinimumWidth(Metrics.horizontalAdvance(QStringLiteral("88")));
    L->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  LabelSatStatusHDOP->setMinimumWidth(Metrics.horizontalAdvance(QStringLiteral("hdop 88.8")));
  LabelSatStatusHDOP->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // When the strip switches between one and two lines, the block refits its height.
  SatStrip->OnLinesChanged = [this] { FitHeight(); };
  FStrips << SatStrip;
  S->addWidget(SatStrip);
  Main->addWidget(PanelGPSStatus);
  // The up arrow folds the block to its header and the down arrow opens it again; Layout shows
  // only the arrow that applies.
  connect(ButtonGPSStatusUp, &QToolButton::clicked, this, [this] { SetGPSStatusVisible(false); });
  connect(ButtonGPSStatusDown, &QToolButton::clicked, this, [this] { SetGPSStatusVisible(true); });
  connect(ButtonDOG, &QToolButton::clicked, this, &TFrameNavGPSStatus::ButtonDOGClick);
}

void TFrameNavGPSStatus::SetGPSStatusVisible(bool Visible) {
  FVisible = Visible;
  Layout();
}

void TFrameNavGPSStatus::Layout() {
  ButtonGPSStatusDown->setVisible(!FVisible);
  ButtonGPSStatusUp->setVisible(FVisible);
  PanelGPSStatus->setVisible(FVisible);
  // The flag is written on every Layout, including the constructor's restore call.
  NavPanelWriteBool(RegKey, QStringLiteral("GPSStatusVisible"), FVisible);
  FitHeight();
}

// The height is the header alone, plus the status panel when it is open. The same height is given
// to the parent, the host's detail panel, whose maximum height the host's Layout then reads.
void TFrameNavGPSStatus::FitHeight() {
  int Height = PanelGPSStatusHeader->sizeHint().height();
  if (FVisible) Height += PanelGPSStatus->sizeHint().height();
  setFixedHeight(Height);
  if (parentWidget()) parentWidget()->setFixedHeight(Height);
  if (OnLayoutChanged) OnLayoutChanged();
}

bool TFrameNavGPSStatus::SatelliteStripHasTwoLines() const { return SatStrip->TwoLines(); }

// Copies the units from the environment and refreshes right away, so the labels follow the new
// units.
void TFrameNavGPSStatus::UpdateUnits() {
  FLargeUnit = FEnv.DistanceLargeUnit;
  FSmallUnit = FEnv.DistanceSmallUnit;
  FSpeedUnit = FEnv.SpeedUnit;
  RefreshValues();
}

void TFrameNavGPSStatus::UpdateColors() {
  SetBackground(PanelGPSStatusHeader, NavPanelColor2());
  SetBackground(PanelGPSStatus, NavPanelColor2());
  for (QWidget* W : {PanelSOG, PanelDOG, PanelCOG}) SetBackground(W, NavPanelColor3());
  for (QWidget* W : FStrips) SetBackground(W, NavPanelColor4());
  ImageStatusGPSFix->update();
}

void TFrameNavGPSStatus::RefreshStates() {
  const bool HasBoat = FEnv.Boat != nullptr;
  // The DOG button is shown only while there is a boat; setVisible runs only when the hidden state
  // disagrees.
  if (ButtonDOG->isHidden() == HasBoat) ButtonDOG->setVisible(HasBoat);
}

void TFrameNavGPSStatus::RefreshValues() {
  const INavBoat* Boat = FEnv.Boat.get();
  // Without a boat the labels keep whatever they last showed.
  if (!Boat) return;
  TGPSStatusValues V;
  V.PositionFormat = FEnv.PositionFormat;
  V.LargeUnit = FLargeUnit;
  V.SmallUnit = FSmallUnit;
  V.SpeedUnit = FSpeedUnit;
  const INavGPS* GPS = Boat->GetGPS();
  // HasFix writes the fix kind into V.FixKind; when there is no fix, the kind is forced to 0.
  if (GPS && !GPS->HasFix(V.FixKind)) V.FixKind = 0;
  TGeoPoint P;
  if (Boat->GetPosition(P)) V.Position = P;
  if (Boat->HasData(NavDataVelocity)) V.COG = Boat->GetNavData()->GetCOG();
  if (Boat->HasData(NavDataSpeed)) V.SOG = Boat->GetNavData()->GetSOG();
  V.DOG = Boat->GetDOG();
  int32_t Count = 0;
  double HDOP = 0;
  // Count is reused for both satellite counts, and each count is only taken when its getter
  // succeeds.
  if (GPS && GPS->GetSatellitesInUse(Count)) V.InUse = Count;
  if (GPS && GPS->GetSatellitesInView(Count)) V.InView = Count;
  if (GPS && GPS->GetHDOP(HDOP)) V.HDOP = HDOP;
  const TGPSStatusTexts T = GPSStatusTexts(V);
  const QColor PosColor = TColorToQColor(T.PositionBlack ? GPSStatusColor2() : GPSStatusColor1());
  SetLabelColor(LabelPOSLat, PosColor);
  SetLabelColor(LabelPOSLong, PosColor);
  SetLabelText(LabelPOSLat, T.Lat);
  SetLabelText(LabelPOSLong, T.Lon);
  SetLabelText(LabelCOGValue, T.COG);
  SetLabelText(LabelCOGUnit, T.COGUnit);
  SetLabelText(LabelSOGValue, T.SOG);
  SetLabelText(LabelSOGUnit, T.SOGUnit);
  // The GPS values are never drawn in vector colours: Color 0 and UseColor false keep the text
  // colour.
  ArrangePanel({LabelCOGValue, LabelCOGUnit}, {LabelCOG}, 0, T.COGAvailable, false, nullptr);
  ArrangePanel({LabelSOGValue, LabelSOGUnit}, {LabelSOG}, 0, T.SOGAvailable, false, nullptr);
  SetLabelText(LabelDOGValue, T.DOG);
  SetLabelText(LabelDOGUnit, T.DOGUnit);
  // DOG is always treated as available, which also keeps ButtonDOG enabled.
  ArrangePanel({LabelDOGValue, LabelDOGUnit}, {}, 0, true, false, ButtonDOG);
  // Kinds outside 0..4 leave the previous picture in place.
  if (V.FixKind >= 0 && V.FixKind <= 4 && V.FixKind != FFixImage) {
    FFixImage = V.FixKind;
    ImageStatusGPSFix->update();
  }
  // The language words are set on every refresh, so SetLanguageTexts reaches them through
  // RefreshValues.
  SetLabelText(LabelSatStatusInUse, u' ' + LangStr(TextUsed) + u' ');
  SetLabelText(LabelSatStatusInUseValue, T.InUse);
  SetLabelText(LabelSatStatusInView, u' ' + LangStr(TextInView) + u' ');
  SetLabelText(LabelSatStatusInViewValue, T.InView);
  SetLabelText(LabelSatStatusHDOP, T.HDOP);
  // A text of another language (or a count beyond the room kept) may change the strip's lines,
  // and a position's text its height.
  SatStrip->Arrange();
  // The block refits only while open and when its height no longer equals header plus panel, e.g.
  // after a position text changed size.
  if (FVisible && height() != PanelGPSStatusHeader->sizeHint().height() + PanelGPSStatus->sizeHint().height())
    FitHeight();
}

void TFrameNavGPSStatus::ButtonDOGClick() {
  INavBoat* Boat = FEnv.Boat.get();
  if (!Boat) return;
  // Only the distance is edited: Angle and Speed are dummies for the shared edit callback. A
  // cancelled edit returns without changing anything.
  float Angle = 0, Speed = 0, Distance = static_cast<float>(Boat->GetDOG());
  if (!EditValues(QStringLiteral("DOG"), Angle, Speed, Distance, FSpeedUnit, FLargeUnit, NavEditDistance)) return;
  Boat->SetDOG(Distance);
  if (OnValueChanged) OnValueChanged();
  RefreshValues();
}

// ---- wind

TFrameNavWind::TFrameNavWind(QWidget* Parent, THarvex4NavEnv& Env) : TFrameScaled(Parent), FEnv(Env) {
  // Both edit callbacks default to the shared editors and can be replaced.
  EditValues = &EditNavValues;
  EditWind = &EditWindSource;
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(0, 1, 0, 0);
  Main->setSpacing(0);
  PanelWindStatusHeader = MakeHeader(this, QStringLiteral("Wind"), ButtonWindUp, ButtonWindDown);
  Main->addWidget(PanelWindStatusHeader);
  PanelWindStatus = new QWidget(this);
  auto* Row = new QHBoxLayout(PanelWindStatus);
  Row->setContentsMargins(1, 1, 1, 1);
  Row->setSpacing(1);
  // Creates the tack-angle buttons that sit in the PORT and STBD panels and open EditTack.
  auto TackButton = [this] {
    auto* B = new QToolButton(this);
    B->setAutoRaise(true);
    return B;
  };
  LabelPORT = MakeSmallLabel(QStringLiteral("PORT"), this);
  LabelSTBD = MakeSmallLabel(QStringLiteral("STBD"), this);
  ButtonPORTValue = TackButton();
  ButtonSTBDValue = TackButton();
  ButtonWIND = new QToolButton(this);
  ButtonWIND->setText(QStringLiteral("WIND"));
  ButtonWIND->setAutoRaise(true);
  ButtonWINDFromType = new QToolButton(this);
  ButtonWINDFromType->setAutoRaise(true);
  PanelPORT = MakeNavValuePanel(PanelWindStatus, LabelPORT, LabelPORTValue, LabelPORTUnit, ButtonPORTValue, true);
  // The WIND panel's extra row holds the abs/rel toggle, the wind's "from" angle and its degree
  // sign.
  auto* FromRow = new QWidget(this);
  auto* F = new QHBoxLayout(FromRow);
  F->setContentsMargins(0, 0, 0, 0);
  F->setSpacing(2);
  LabelWINDFromValue = new QLabel(FromRow);
  LabelWINDFromUnit = new QLabel(QStringLiteral("°"), FromRow);
  F->addWidget(ButtonWINDFromType);
  F->addWidget(LabelWINDFromValue);
  F->addWidget(LabelWINDFromUnit);
  PanelWind = MakeNavValuePanel(PanelWindStatus, ButtonWIND, LabelWINDValue, LabelWINDUnit, FromRow, true);
  PanelSTBD = MakeNavValuePanel(PanelWindStatus, LabelSTBD, LabelSTBDValue, LabelSTBDUnit, ButtonSTBDValue, true);
  Row->addWidget(PanelPORT, 1);
  Row->addWidget(PanelWind, 1);
  Row->addWidget(PanelSTBD, 1);
  Main->addWidget(PanelWindStatus);
  connect(ButtonWindUp, &QToolButton::clicked, this, [this] { SetWindVisible(false); });
  connect(ButtonWindDown, &QToolButton::clicked, this, [this] { SetWindVisible(true); });
  connect(ButtonPORTValue, &QToolButton::clicked, this, &TFrameNavWind::ButtonPORTValueClick);
  connect(ButtonSTBDValue, &QToolButton::clicked, this, &TFrameNavWind::ButtonSTBDValueClick);
  connect(ButtonWIND, &QToolButton::clicked, this, &TFrameNavWind::ButtonWINDClick);
  // The toggle flips the chosen type even while the panel shows the other one because the true
  // wind is missing.
  connect(ButtonWINDFromType, &QToolButton::clicked, this, [this] { SetWindAbs(!FWindAbs); });
}

void TFrameNavWind::SetWindVisible(bool Visible) {
  FVisible = Visible;
  Layout();
}

void TFrameNavWind::Layout() {
  ButtonWindDown->setVisible(!FVisible);
  ButtonWindUp->setVisible(FVisible);
  PanelWindStatus->setVisible(FVisible);
  // The block sits one pixel below the GPS status block.
  int Height = PanelWindStatusHeader->sizeHint().height() + 1;
  if (FVisible) Height += PanelWindStatus->sizeHint().height();
  // Unlike the GPS block, this block sets its height here directly, since its panel has no
  // line-changing strip.
  setFixedHeight(Height);
  NavPanelWriteBool(RegKey, QStringLiteral("WindVisible"), FVisible);
  if (parentWidget()) parentWidget()->setFixedHeight(Height);
  if (OnLayoutChanged) OnLayoutChanged();
}

void TFrameNavWind::UpdateUnits() {
  FLargeUnit = FEnv.DistanceLargeUnit;
  FSpeedUnit = FEnv.SpeedUnit;
  RefreshValues();
}

void TFrameNavWind::UpdateColors() {
  SetBackground(PanelWindStatusHeader, NavPanelColor2());
  SetBackground(PanelWindStatus, NavPanelColor2());
  for (QWidget* W : {PanelPORT, PanelWind, PanelSTBD}) SetBackground(W, NavPanelColor3());
}

// FShownAbs is set before the refresh, and RefreshValues may then reset it to false when no true
// wind is known.
void TFrameNavWind::SetWindAbs(bool Value) {
  FWindAbs = FShownAbs = Value;
  ButtonWINDFromType->setText(Value ? QStringLiteral("abs") : QStringLiteral("rel"));
  RefreshValues();
  // The chosen type, not the shown one, is stored.
  NavPanelWriteBool(RegKey, QStringLiteral("WindAbs"), FWindAbs);
}

void TFrameNavWind::RefreshValues() {
  const INavBoat* Boat = FEnv.Boat.get();
  if (!Boat) return;
  const INavData* Data = Boat->GetNavData();
  TWindValues V;
  V.WindAbs = FWindAbs;
  V.SpeedUnit = FSpeedUnit;
  if (Boat->HasData(NavDataLaylinePort)) V.LaylinePort = Data->GetLaylinePort().Bearing;
  if (Boat->HasData(NavDataLaylineStarboard)) V.LaylineStarboard = Data->GetLaylineStarboard().Bearing;
  // Tack angles and the true heading are read whether or not the boat flags any data.
  V.TackPort = Data->GetTackPort().Angle;
  V.TackStarboard = Data->GetTackStarboard().Angle;
  if (Boat->HasData(NavDataWindTrue)) V.WindTrue = Data->GetWindTrue();
  if (Boat->HasData(NavDataWindRelative)) V.WindRelative = Data->GetWindRelative();
  V.HeadingTrue = Data->GetHeadingTrue();
  const TWindTexts T = WindTexts(V);
  SetLabelText(LabelPORTUnit, QStringLiteral("°"));
  SetLabelText(LabelPORTValue, T.Port);
  if (ButtonPORTValue->text() != T.PortTack) ButtonPORTValue->setText(T.PortTack);
  // A layline counts as available when its text is not the dashes; its colour is only used when
  // VectorColors is set.
  ArrangePanel({LabelPORTValue, LabelPORTUnit}, {LabelPORT}, ColorLaylines, T.Port != QStringLiteral("---"),
               VectorColors, nullptr);
  SetLabelText(LabelSTBDUnit, QStringLiteral("°"));
  SetLabelText(LabelSTBDValue, T.Starboard);
  if (ButtonSTBDValue->text() != T.StarboardTack) ButtonSTBDValue->setText(T.StarboardTack);
  ArrangePanel({LabelSTBDValue, LabelSTBDUnit}, {LabelSTBD}, ColorLaylines, T.Starboard != QStringLiteral("---"),
               VectorColors, nullptr);
  SetLabelText(LabelWINDUnit, T.WindUnit);
  SetLabelText(LabelWINDValue, T.Wind);
  SetLabelText(LabelWINDFromValue, T.WindFrom);
  // No wind gives 0 (text colour). Otherwise the colour follows the type actually shown, not the
  // one chosen.
  const uint32_t WindColor = !T.WindAvailable ? 0 : T.UseAbsColor ? ColorVectorWindAbs : ColorVectorWindRel;
  ArrangePanel({LabelWINDValue, LabelWINDUnit, LabelWINDFromValue, LabelWINDFromUnit}, {}, WindColor, T.WindAvailable,
               VectorColors, ButtonWIND);
  if (ButtonWINDFromType->isEnabled() != T.FromTypeEnabled) ButtonWINDFromType->setEnabled(T.FromTypeEnabled);
  // Records the type on display, so that ButtonWINDClick edits the wind the user sees.
  FShownAbs = T.ShowsAbs;
  const QString FromType = T.ShowsAbs ? QStringLiteral("abs") : QStringLiteral("rel");
  if (ButtonWINDFromType->text() != FromType) ButtonWINDFromType->setText(FromType);
}

void TFrameNavWind::EditTack(bool Port) {
  INavBoat* Boat = FEnv.Boat.get();
  if (!Boat) return;
  INavData* Data = Boat->GetNavData();
  TNavTack Tack = Port ? Data->GetTackPort() : Data->GetTackStarboard();
  // Angle and radius are passed in the units stored in the tack; Speed is a dummy.
  float Angle = static_cast<float>(Tack.Angle), Speed = 0, Radius = static_cast<float>(Tack.Radius);
  if (!EditValues(Port ? QStringLiteral("PORT") : QStringLiteral("STBD"), Angle, Speed, Radius, FSpeedUnit, FLargeUnit,
                  NavEditAngle | NavEditDistance))
    return;
  Tack.Angle = Angle;
  Tack.Radius = Radius;
  // Only the tack that was clicked is written back.
  if (Port)
    Data->SetTackPort(Tack);
  else
    Data->SetTackStarboard(Tack);
  if (OnValueChanged) OnValueChanged();
  RefreshValues();
}

void TFrameNavWind::ButtonPORTValueClick() { EditTack(true); }
void TFrameNavWind::ButtonSTBDValueClick() { EditTack(false); }

void TFrameNavWind::ButtonWINDClick() {
  INavBoat* Boat = FEnv.Boat.get();
  if (!Boat) return;
  INavData* Data = Boat->GetNavData();
  const double Pi = std::numbers::pi;
  const double Heading = Data->GetHeadingTrue();
  // The wind edited is the one shown.
  const bool Abs = FShownAbs;
  TNavVector Wind = Abs ? Data->GetWindTrue() : Data->GetWindRelative();
  // This is the same "from" angle as WindTexts computes, so the editor opens on the shown value.
  float Shown = Abs ? ReduceAngle0F(static_cast<float>(Wind.Direction + Pi))
                    : ReduceAngleF(static_cast<float>(Wind.Direction - Heading + Pi));
  float Speed = static_cast<float>(Wind.Speed);
  // The input mode is written back after any accepted edit, even when it is not the manual one.
  int32_t Mode = Boat->GetInputModeWind();
  if (!EditWind(QStringLiteral("WIND"), Shown, Speed, FSpeedUnit, Mode)) return;
  Boat->SetInputModeWind(Mode);
  // Another source than the typed one keeps the boat's wind: only the mode is stored.
  if (Mode == NavInputWindManual) {
    Wind.Speed = Speed;
    if (Abs) {
      // The inverse of the shown angle: a shown 180° (π) true wind gives a direction of 0. For the
      // apparent wind the heading is added back first.
      Wind.Direction = Shown - Pi;
      Data->SetWindTrue(Wind);
    } else {
      Wind.Direction = Shown + Heading - Pi;
      Data->SetWindRelative(Wind);
    }
  }
  if (OnValueChanged) OnValueChanged();
  RefreshValues();
}

// ---- host

TFrameNavCurrent::TFrameNavCurrent(QDockWidget* DockablePanel, THarvex4NavEnv& Env)
    : TFrameScaled(DockablePanel), FEnv(Env), FDockablePanel(DockablePanel) {
  // The frame becomes the dock's widget when a dock is given.
  if (FDockablePanel) FDockablePanel->setWidget(this);
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(2, 2, 2, 2);
  Main->setSpacing(0);
  PanelDetail1 = new QWidget(this);
  PanelDetail2 = new QWidget(this);
  PanelDetail3 = new QWidget(this);
  PanelDetail4Header = new QWidget(this);
  // The four detail panels are stacked, with a stretch below them so they stay at the top.
  for (QWidget* P : {PanelDetail1, PanelDetail2, PanelDetail3, PanelDetail4Header}) {
    Main->addWidget(P);
  }
  Main->addStretch(1);
  auto* Checks = new QHBoxLayout(PanelDetail4Header);
  CheckBoxWAKE = new TCheckBoxEx(QStringLiteral("LEEWAY"), PanelDetail4Header);
  CheckBoxSTREAM = new TCheckBoxEx(QStringLiteral("STREAM"), PanelDetail4Header);
  CheckBoxVectorColors = new TCheckBoxEx(QStringLiteral("Vector colors"), PanelDetail4Header);
  LabelVectorColors = new QLabel(PanelDetail4Header);
  for (QWidget* W : std::initializer_list<QWidget*>{CheckBoxWAKE, CheckBoxSTREAM, CheckBoxVectorColors,
                                                    LabelVectorColors})
    Checks->addWidget(W);

  // Wraps a block in its detail panel with zero margins, so the block's fixed height is the
  // panel's.
  auto Fill = [](QWidget* Host, QWidget* Child) {
    auto* L = new QVBoxLayout(Host);
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(Child);
  };
  GPSStatus = new TFrameNavGPSStatus(PanelDetail1, FEnv);
  Fill(PanelDetail1, GPSStatus);
  Wind = new TFrameNavWind(PanelDetail2, FEnv);
  Fill(PanelDetail2, Wind);
  // Restores the saved flags. When none are stored, GPS status is shown, the wind block is folded
  // and the wind type is rel.
  GPSStatus->SetGPSStatusVisible(NavPanelReadBool(RegKey, QStringLiteral("GPSStatusVisible"), true));
  GPSStatus->UpdateUnits();
  GPSStatus->UpdateColors();
  GPSStatus->RefreshStates();
  Wind->SetWindVisible(NavPanelReadBool(RegKey, QStringLiteral("WindVisible"), false));
  Wind->UpdateUnits();
  Wind->UpdateColors();
  // Runs after UpdateUnits, so the refresh inside SetWindAbs formats with the environment's units.
  Wind->SetWindAbs(NavPanelReadBool(RegKey, QStringLiteral("WindAbs"), false));
  // The callbacks are assigned after the blocks' first Layout calls, so those calls do not reach
  // the host. The host sizes itself by its own Layout call further down.
  GPSStatus->OnLayoutChanged = [this] { Layout(); };
  Wind->OnLayoutChanged = [this] { Layout(); };
  GPSStatus->OnValueChanged = [this] {
    if (OnChange) OnChange(this);
  };
  // The wind block gets a copy of the same forwarding lambda, so both blocks report changes
  // through one OnChange.
  Wind->OnValueChanged = GPSStatus->OnValueChanged;
  // Panels 3 and 4 start hidden, and the host's Layout skips hidden panels.
  PanelDetail3->hide();
  PanelDetail4Header->hide();
  CheckBoxVectorColors->setChecked(NavPanelReadBool(RegKey, QStringLiteral("VectorColors"), true));
  Layout();
  UpdateUnits();
  SetBackground(this, NavPanelColor1());
  RefreshStates();
  // The blocks take the vector-colour choice only after their first refreshes. The
  // SetLanguageTexts call that follows refreshes them again with it.
  GPSStatus->VectorColors = Wind->VectorColors = CheckBoxVectorColors->isChecked();
  SetLanguageTexts();
  // The listener is registered with this as its data; the destructor removes the same function and
  // data pair.
  if (INightScreen* Night = NightScreen()) Night->AddListener(&TFrameNavCurrent::NightScreenChanged, this);
}

TFrameNavCurrent::~TFrameNavCurrent() {
  if (INightScreen* Night = NightScreen()) Night->RemoveListener(&TFrameNavCurrent::NightScreenChanged, this);
}

// Trampoline for the night-screen listener: Data is the frame that registered itself.
void TFrameNavCurrent::NightScreenChanged(void* Data, INightScreen*, int32_t) {
  static_cast<TFrameNavCurrent*>(Data)->UpdateColors();
}

// Sums the margins and each visible panel, taking a panel's maximum height when one is set (the
// blocks fix it) and its size hint otherwise. Example: margins 2 + 2, GPS panel 120 and folded
// wind 20 give 144.
void TFrameNavCurrent::Layout() {
  const QMargins M = layout()->contentsMargins();
  int Height = M.top() + M.bottom();
  // isHidden is tested rather than isVisible, so the sum is also right before the frame is shown.
  for (QWidget* P : {PanelDetail1, PanelDetail2, PanelDetail3, PanelDetail4Header})
    if (!P->isHidden()) Height += P->maximumHeight() < QWIDGETSIZE_MAX ? P->maximumHeight() : P->sizeHint().height();
  setFixedHeight(Height);
}

void TFrameNavCurrent::RefreshValues() {
  GPSStatus->RefreshValues();
  Wind->RefreshValues();
}

// The checkboxes show the inverse of the zero-drift and zero-current flags, and LEEWAY is disabled
// while the wake is locked. Without a boat they keep their states.
void TFrameNavCurrent::RefreshStates() {
  GPSStatus->RefreshStates();
  if (const INavBoat* Boat = FEnv.Boat.get()) {
    const INavData* Data = Boat->GetNavData();
    CheckBoxWAKE->setChecked(!Data->GetZeroDrift());
    CheckBoxWAKE->setEnabled(!Data->IsWakeLocked());
    CheckBoxSTREAM->setChecked(!Data->GetZeroCurrent());
  }
}

// The refresh re-applies the GPS block's language words, which are set inside RefreshValues.
void TFrameNavCurrent::SetLanguageTexts() {
  LabelVectorColors->setText(LangStr(TextVectorColors));
  RefreshValues();
}

// The refresh makes ArrangePanel recompute every label colour under the current night-screen
// state.
void TFrameNavCurrent::UpdateColors() {
  SetBackground(this, NavPanelColor1());
  GPSStatus->UpdateColors();
  Wind->UpdateColors();
  RefreshValues();
}

// Each block copies the environment's units and refreshes itself.
void TFrameNavCurrent::UpdateUnits() {
  GPSStatus->UpdateUnits();
  Wind->UpdateUnits();
}
