/*
 * Shows the running route in three parts: route totals, the next waypoint with its cross-track
 * (XTE) bar, and the previous waypoint. NavRouteTexts, XTEBarShape and XTEBlinkStep are free
 * functions of plain values; the frame gathers those values from FRouter in UpdateValues, writes
 * them through ApplyTexts and colours them through ArrangeValuePanels and UpdateStates.
 * NavEnvEvent keeps FRoute, FRouter and both combo boxes in step with the environment, while the
 * user's choices go to FEnv rather than straight to the router. A 750 ms timer drives the XTE
 * blinking and sound. The open or closed state of the two detail panels is read and stored under
 * RegKey.
 */
#include "FraRoute.h"

#include "FraRouteTools.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvLibRoutes.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMath.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/sound/KvSound.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QComboBox>
#include <QEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <numbers>

namespace {

constexpr TLanguageStrings TextCurrentRoute = {"Current route", "Huidige route", "Aktuelle Route", "Route actuelle",
                                               "Ruta actual", "Rotta attuale", "Aktuel rute", "Aktuell rutt"};
constexpr TLanguageStrings TextNextWaypoint = {"Next waypoint", "Volgend waypoint", "Nächster Wegpunkt",
                                               "Waypoint suivant", "Siguiente waypoint", "Waypoint successivo",
                                               "Næste waypoint", "Nästa waypoint"};
constexpr TLanguageStrings TextPrevWaypoint = {"Previous waypoint", "Vorig waypoint", "Vorheriger Wegpunkt",
                                               "Waypoint précédent", "Waypoint anterior", "Waypoint precedente",
                                               "Forrige waypoint", "Föregående waypoint"};
constexpr TLanguageStrings TextAutomatic = {"automatic", "automatisch", "automatisch", "automatique",
                                            "automático", "automatico", "automatisk", "automatisk"};
constexpr TLanguageStrings TextTurnRoute = {"turn route", "route omdraaien", "Route umkehren", "inverser la route",
                                            "invertir ruta", "inverti rotta", "vend ruten", "vänd rutten"};
constexpr TLanguageStrings TextNoRoute = {"<no route>", "<geen route>", "<keine Route>", "<aucune route>",
                                          "<sin ruta>", "<nessuna rotta>", "<ingen rute>", "<ingen rutt>"};
constexpr TLanguageStrings TextTo = {"to ", "naar ", "nach ", "vers ", "a ", "a ", "til ", "till "};
constexpr TLanguageStrings TextFrom = {"from ", "van ", "von ", "de ", "desde ", "da ", "fra ", "från "};
constexpr TLanguageStrings TextLastWP = {"last WP", "laatste WP", "letztem WP", "dernier WP",
                                         "último WP", "ultimo WP", "sidste WP", "sista WP"};
constexpr TLanguageStrings TextFirstWP = {"first WP", "eerste WP", "erstem WP", "premier WP",
                                          "primer WP", "primo WP", "første WP", "första WP"};
constexpr TLanguageStrings TextWidth = {"width: ", "breedte: ", "Breite: ", "largeur : ",
                                        "ancho: ", "larghezza: ", "bredde: ", "bredd: "};
constexpr TLanguageStrings TextNoName = {"<no name>", "<geen naam>", "<kein Name>", "<sans nom>",
                                         "<sin nombre>", "<senza nome>", "<intet navn>", "<inget namn>"};
constexpr TLanguageStrings TextNoWaypoint = {"<no waypoint>", "<geen waypoint>", "<kein Wegpunkt>",
                                             "<aucun waypoint>", "<sin waypoint>", "<nessun waypoint>",
                                             "<intet waypoint>", "<ingen waypoint>"};

const QString Dashes = QStringLiteral("---");

// The distance pair of FormatDistanceStr, or "---" with the small unit's symbol.
void DistanceTexts(const std::optional<double>& Value, int32_t Large, int32_t Small, QString& Text, QString& Unit,
                   bool& Enabled) {
  // Enabled follows the optional alone; without a value the unit column still shows the small
  // unit's symbol.
  Enabled = Value.has_value();
  if (Enabled) {
    FormatDistanceStr(Large, Small, Text, *Value, Unit);
  } else {
    Text = Dashes;
    Unit = UnitToStr(Small);
  }
}

// A route point without a name, as the point list and the previous waypoint strip call it.
QString NoNameText(int32_t Index) {
  // Index is zero-based and is shown from one: index 2 gives "<no name> (3)" in English.
  return LangStr(TextNoName) + QStringLiteral(" (") + QString::number(Index + 1) + u')';
}

QString StoredPointName(const INavRoutePoint* Point) {
  // A null point gives an empty name; NavRouteTexts replaces an empty first or last name by the
  // first or last WP text.
  return Point ? GetRoutePointName(Point->GetWaypoint()) : QString();
}

}  // namespace

TNavRouteTexts NavRouteTexts(const TNavRouteValues& V) { return NavRouteTexts(V, FormatSettingsLocal()); }

TNavRouteTexts NavRouteTexts(const TNavRouteValues& V, const TFormatSettings& Local) {
  TNavRouteTexts T;
  DistanceTexts(V.DTGTotal, V.LargeUnit, V.SmallUnit, T.DTGTotal, T.DTGTotalUnit, T.DTGTotalEnabled);
  // Without points the footer reads "to ---"; with points, an unnamed last point gives "to last
  // WP".
  T.DTGTotalFooter = LangStr(TextTo) + (V.HasPoints ? (V.LastName.isEmpty() ? LangStr(TextLastWP) : V.LastName)
                                                     : QStringLiteral("---"));
  DistanceTexts(V.DOG, V.LargeUnit, V.SmallUnit, T.DOG, T.DOGUnit, T.DOGEnabled);
  T.DOGFooter = LangStr(TextFrom) + (V.HasPoints ? (V.FirstName.isEmpty() ? LangStr(TextFirstWP) : V.FirstName)
                                                 : QStringLiteral("---"));
  T.ETAEnabled = V.ETA.has_value();
  if (T.ETAEnabled) {
    // ETA is a date-time counted in days and UTCOffset is taken as minutes, hence the division by
    // 1440. An offset of 120 adds 120/1440 = 0.0833 days, that is two hours.
    const QDateTime ETA = DateTimeToQDateTime(*V.ETA + V.UTCOffset / 1440.0);
    const QTime Time = ETA.time();
    // Hours and minutes are padded to two digits and the seconds go to their own label: 9:05:07
    // gives "09:05" and ":07".
    T.ETA = QStringLiteral("%1:%2").arg(Time.hour(), 2, 10, QChar(u'0')).arg(Time.minute(), 2, 10, QChar(u'0'));
    T.ETASeconds = QStringLiteral(":%1").arg(Time.second(), 2, 10, QChar(u'0'));
    T.ETAFooter = DateTimeText(ETA, Local.ShortDateFormat);
  } else {
    T.ETA = QStringLiteral("--:--");
    T.ETASeconds = QStringLiteral(":--");
    T.ETAFooter = Dashes;
  }
  if (V.HasRouter) {
    const int64_t Seconds = SecondsBetween(V.Now, V.StartTime);
    // The format code passed to FormatDuration switches at 86400 seconds, one day: 86399 s uses 15
    // and 86400 s uses 14.
    T.ToR = FormatDuration(Seconds < 86400 ? 15 : 14, QStringLiteral("d"), QStringLiteral("h"), Seconds,
                           QStringLiteral("m"), QStringLiteral("s"), false);
  } else {
    T.ToR = Dashes;
  }
  T.VMGEnabled = V.VMG.has_value();
  // VMG is held in m/s and converted to the chosen speed unit, then written six wide with one
  // decimal in the locale's format.
  T.VMG = T.VMGEnabled ? FormatFixed(UnitConvert(*V.VMG, UnitMetresPerSecond, V.SpeedUnit), 6, 1, Local)
                       : Dashes;
  T.VMGUnit = UnitToStr(V.SpeedUnit);
  T.CTSEnabled = V.CTS.has_value();
  // CTS is reduced with ReduceAngle0F as a float, then turned from radians into whole degrees:
  // pi/2 gives 90.
  T.CTS = T.CTSEnabled ? FormatFixed(ReduceAngle0F(static_cast<float>(*V.CTS)) * 180.0 / std::numbers::pi, 6, 0, Local)
                       : Dashes;
  T.CTSUnit = QStringLiteral("°");
  DistanceTexts(V.DTG, V.LargeUnit, V.SmallUnit, T.DTG, T.DTGUnit, T.DTGEnabled);
  // An active point ETA of zero or less counts as unknown, so TTG shows dashes even while a router
  // runs.
  if (V.HasRouter && V.ActivePointETA > 0)
    T.TTG = FormatDuration(7, QStringLiteral("d"), QStringLiteral("h"), SecondsBetween(V.Now, V.ActivePointETA),
                           QStringLiteral("m"), QStringLiteral("s"), false);
  else
    T.TTG = Dashes;
  return T;
}

TXTEBarShape XTEBarShape(int W, int H, bool Marker, float Position, double Limit, TXTETrend& Trend) {
  TXTEBarShape S;
  S.Field = QRect(0, 0, W, H);
  // The port zone is the left quarter, the starboard zone starts at three quarters, and the centre
  // band spans W/2-3 to W/2+3. For W = 200 that gives port 0..49, starboard 150..199 and the
  // centre 97..103.
  S.PortZone = QRect(QPoint(0, 0), QPoint(W / 4 - 1, H - 1));
  S.StarboardZone = QRect(QPoint(W * 3 / 4, 0), QPoint(W - 1, H - 1));
  S.CentreBand = QRect(QPoint(W / 2 - 3, 0), QPoint(W / 2 + 4 - 1, H - 1));
  if (!Marker) return S;
  S.HasMarker = true;
  // Position -2..2 is mapped onto 0..W-1 by X = (W-1)*(Position/2+1)/2. With W = 200, Position -2
  // gives 0, -1 gives 49.75, rounded to 50, and 1 gives 149.25, rounded to 149.
  int X = RoundSingle(static_cast<float>(W - 1) * (Position / 2 + 1) / 2);
  const int Margin = H / 2 + 20;
  // The clamp keeps the marker and its arrow inside the field: with H = 16 the margin is 28, so X
  // stays within 28..W-28.
  X = std::max(Margin, std::min(X, W - Margin));
  S.MarkerX = X;
  // A reference below -999 means no trend has started yet; the first paint with a marker takes the
  // current position as reference and draws no arrow.
  if (Trend.Reference < -999) {
    Trend.Reference = Position;
    Trend.Counter = 0;
    Trend.Trend = 0;
  } else {
    // Both positions are scaled by the XTE limit before they are compared, so the trend changes
    // only when the scaled value moves more than 0.4 from the reference. With Limit 100 and
    // Reference 0.5 (50), Position 0.505 gives 50.5 and changes nothing, while 0.51 gives 51 >
    // 50.4 and sets trend -1. Between the two thresholds the reference and the trend stay as they
    // were.
    const double A = Limit * Position, B = Limit * Trend.Reference;
    if (A > B + 0.4) {
      Trend.Trend = -1;
      Trend.Counter = 0;
      Trend.Reference = Position;
    } else if (A < B - 0.4) {
      Trend.Trend = 1;
      Trend.Counter = 0;
      Trend.Reference = Position;
    }
  }
  S.Marker = QRect(QPoint(X - 2, 0), QPoint(X + 2, H - 1));
  // The arrow sits beside the marker and points the way the marker moved: trend -1 (position grew)
  // points right and trend 1 points left.
  if (Trend.Trend == -1)
    S.Arrow << QPoint(X + 4 + H / 2, H / 2) << QPoint(X + 4, 0) << QPoint(X + 4, H);
  else if (Trend.Trend == 1)
    S.Arrow << QPoint(X - 5 - H / 2, H / 2) << QPoint(X - 5, 0) << QPoint(X - 5, H);
  return S;
}

TXTEBlink XTEBlinkStep(bool& Phase, bool XTEValid, int32_t CommunicationState, float Position) {
  // The phase flips on every call, even when nothing blinks, so the caller's phase keeps
  // alternating.
  Phase = !Phase;
  TXTEBlink B;
  // Without a valid XTE, or with a boat not in NavCommActive, everything stays off.
  if (!XTEValid || CommunicationState != NavCommActive) return B;
  // Only outside -1..1 does anything blink: above 1 the starboard image, below -1 the port one,
  // and the sound follows the phase. Exactly ±1 stays quiet. The phase is true on every second
  // tick, so at 750 ms the sound plays once every 1.5 s.
  if (Position > 1) {
    B.PlaySound = Phase;
    B.StarboardVisible = Phase;
  } else if (Position < -1) {
    B.PlaySound = Phase;
    B.PortVisible = Phase;
  }
  return B;
}

// ---- the frame

namespace {
const QString RegKey = QStringLiteral("Desktop\\FloatWindowNavRoute");
}

TFrameNavRoute::TFrameNavRoute(QDockWidget* DockablePanel, THarvex4NavEnv& Env)
    : TFrameScaled(DockablePanel), FEnv(Env), FDockablePanel(DockablePanel) {
  // Both are stored as functions so they can be replaced; the defaults read the GPS clock and play
  // the environment's XTE sound when one is set.
  Now = [] { return NavMsgGetGPSClock()->GetTime(); };
  PlayXTESound = [this] {
    if (FEnv.SoundXTE) FEnv.SoundXTE->Play();
  };
  // Build comes first because every call after it reads the widgets it creates.
  Build();
  if (FDockablePanel) {
    FDockablePanel->setWidget(this);
    // When the dock panel floats or docks again, the fixed height is worked out anew.
    connect(FDockablePanel, &QDockWidget::topLevelChanged, this, [this] { UpdateLayout(); });
  }
  // Both details default to open when nothing is stored yet.
  FDetail1Visible = NavPanelReadBool(RegKey, QStringLiteral("Detail1Visible"), true);
  FDetail2Visible = NavPanelReadBool(RegKey, QStringLiteral("Detail2Visible"), true);
  // The night-screen listener recolours the frame and is removed in the destructor with the same
  // function and data.
  if (INightScreen* Night = NightScreen()) Night->AddListener(&TFrameNavRoute::NightScreenChanged, this);
  SetLanguageTexts();
  UpdateLayout();
  UpdateUnits();
  UpdateColors();
  // UpdateRouteList fills the route combo and ends in UpdateValues, which itself ends in
  // UpdateStates.
  UpdateRouteList();
  UpdateStates();
}

TFrameNavRoute::~TFrameNavRoute() {
  if (INightScreen* Night = NightScreen()) Night->RemoveListener(&TFrameNavRoute::NightScreenChanged, this);
}

// Data is the frame passed when the listener was added.
void TFrameNavRoute::NightScreenChanged(void* Data, INightScreen*, int32_t) {
  static_cast<TFrameNavRoute*>(Data)->UpdateColors();
}

QWidget* TFrameNavRoute::MakeValuePanel(const QString& Caption, QLabel*& Value, QLabel*& Unit, QLabel** Footer,
                                        bool UnitTop) {
  QLabel* CaptionLabel = MakeSmallLabel(Caption, this);
  CaptionLabel->setObjectName(QStringLiteral("Caption"));
  // The footer is optional; plain text keeps route names that contain markup characters literal.
  if (Footer) {
    *Footer = MakeSmallLabel(QString(), this);
    (*Footer)->setTextFormat(Qt::PlainText);
  }
  return MakeNavValuePanel(this, CaptionLabel, Value, Unit, Footer ? *Footer : nullptr, UnitTop);
}

void TFrameNavRoute::Build() {
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(2, 2, 2, 2);
  Main->setSpacing(1);
  auto MakeButton = [this](const QString& Text, QStyle::StandardPixmap Icon) {
    auto* B = new QToolButton(this);
    B->setText(Text);
    // SP_CustomBase stands for "no icon" in this helper.
    if (Icon != QStyle::SP_CustomBase) B->setIcon(style()->standardIcon(Icon));
    B->setAutoRaise(true);
    return B;
  };
  auto MakeStrip = [this](QWidget* Parent) {
    auto* Strip = new QWidget(Parent);
    auto* L = new QHBoxLayout(Strip);
    L->setContentsMargins(2, 0, 2, 0);
    L->setSpacing(2);
    // Every strip made here is recorded in FStrips, so UpdateColors gives it the fourth panel
    // colour.
    FStrips << Strip;
    return L;
  };

  // Route name strip with the route combo, the automatic and turn buttons.
  FHeader1 = new QWidget(this);
  auto* H1 = new QVBoxLayout(FHeader1);
  H1->setContentsMargins(0, 0, 0, 0);
  H1->setSpacing(1);
  auto* HeaderRow1 = new QHBoxLayout;
  LabelDetail1 = new QLabel(FHeader1);
  ButtonDetail1Up = MakeButton(QString(), QStyle::SP_CustomBase);
  // Up is shown while the detail is open and closes it, Down the other way round; LayoutDetail
  // switches them.
  ButtonDetail1Up->setArrowType(Qt::UpArrow);
  ButtonDetail1Down = MakeButton(QString(), QStyle::SP_CustomBase);
  ButtonDetail1Down->setArrowType(Qt::DownArrow);
  HeaderRow1->addWidget(LabelDetail1, 1);
  HeaderRow1->addWidget(ButtonDetail1Up);
  HeaderRow1->addWidget(ButtonDetail1Down);
  H1->addLayout(HeaderRow1);
  auto* RouteRow = new QHBoxLayout;
  ComboBoxRoute = new QComboBox(FHeader1);
  ComboBoxRoute->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBoxRoute->setMinimumContentsLength(12);
  ButtonRouteAutomatic = MakeButton(QString(), QStyle::SP_CustomBase);
  // Both buttons are checkable. UpdateStates sets their checked state from the router, and the
  // click handlers send it to the environment.
  ButtonRouteAutomatic->setCheckable(true);
  ButtonRouteTurn = MakeButton(QString(), QStyle::SP_BrowserReload);
  ButtonRouteTurn->setCheckable(true);
  RouteRow->addWidget(ComboBoxRoute, 1);
  RouteRow->addWidget(ButtonRouteAutomatic);
  RouteRow->addWidget(ButtonRouteTurn);
  H1->addLayout(RouteRow);
  Main->addWidget(FHeader1);

  PanelDetail1 = new QWidget(this);
  auto* D1 = new QVBoxLayout(PanelDetail1);
  D1->setContentsMargins(0, 0, 0, 0);
  D1->setSpacing(1);
  auto* Values1 = new QHBoxLayout;
  Values1->setSpacing(1);
  PanelDTGTotal = MakeValuePanel(QStringLiteral("DTGt"), LabelDTGTotalValue, LabelDTGTotalUnit, &LabelDTGTotalFooter, false);
  PanelDOG = MakeValuePanel(QStringLiteral("DOG"), LabelDOGValue, LabelDOGUnit, &LabelDOGFooter, false);
  // The ETA panel puts its seconds label where the others put their unit, on top.
  PanelETA = MakeValuePanel(QStringLiteral("ETA"), LabelETAValue, LabelETASeconds, &LabelETAFooter, true);
  for (QWidget* P : {PanelDTGTotal, PanelDOG, PanelETA}) Values1->addWidget(P, 1);
  D1->addLayout(Values1);
  auto* TorRow = MakeStrip(PanelDetail1);
  // Strip labels take the strip just made as their parent through FStrips.back().
  LabelTOR = new QLabel(QStringLiteral(" ToR: "), FStrips.back());
  LabelTORValue = new QLabel(QStringLiteral("--d --h --m"), FStrips.back());
  TorRow->addWidget(LabelTOR);
  TorRow->addWidget(LabelTORValue, 1);
  D1->addWidget(FStrips.back());
  Main->addWidget(PanelDetail1);

  // Next waypoint: header, point strip, values, TTG and the XTE bar.
  FHeader2 = new QWidget(this);
  auto* H2 = new QVBoxLayout(FHeader2);
  H2->setContentsMargins(0, 0, 0, 0);
  H2->setSpacing(1);
  auto* HeaderRow2 = new QHBoxLayout;
  LabelDetail2 = new QLabel(FHeader2);
  ButtonDetail2Up = MakeButton(QString(), QStyle::SP_CustomBase);
  ButtonDetail2Up->setArrowType(Qt::UpArrow);
  ButtonDetail2Down = MakeButton(QString(), QStyle::SP_CustomBase);
  ButtonDetail2Down->setArrowType(Qt::DownArrow);
  HeaderRow2->addWidget(LabelDetail2, 1);
  HeaderRow2->addWidget(ButtonDetail2Up);
  HeaderRow2->addWidget(ButtonDetail2Down);
  H2->addLayout(HeaderRow2);
  auto* PointRow = new QHBoxLayout;
  ButtonWPPrev = MakeButton(QStringLiteral("WP"), QStyle::SP_ArrowLeft);
  ButtonWPPrev->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ButtonWPNext = MakeButton(QStringLiteral("WP"), QStyle::SP_ArrowRight);
  ButtonWPNext->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // RightToLeft places the arrow icon after the text on the next button.
  ButtonWPNext->setLayoutDirection(Qt::RightToLeft);
  // Both stay disabled until UpdateStates finds a neighbour of the active point.
  ButtonWPPrev->setEnabled(false);
  ButtonWPNext->setEnabled(false);
  ComboBoxRoutePoint = new QComboBox(FHeader2);
  ComboBoxRoutePoint->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBoxRoutePoint->setMinimumContentsLength(8);
  PointRow->addWidget(ButtonWPPrev);
  PointRow->addWidget(ComboBoxRoutePoint, 1);
  PointRow->addWidget(ButtonWPNext);
  H2->addLayout(PointRow);
  Main->addWidget(FHeader2);

  PanelDetail2 = new QWidget(this);
  auto* D2 = new QVBoxLayout(PanelDetail2);
  D2->setContentsMargins(0, 0, 0, 0);
  D2->setSpacing(1);
  auto* Values2 = new QHBoxLayout;
  Values2->setSpacing(1);
  PanelVMG = MakeValuePanel(QStringLiteral("VMG"), LabelVMGValue, LabelVMGUnit, nullptr, false);
  PanelDTG = MakeValuePanel(QStringLiteral("DTG"), LabelDTGValue, LabelDTGUnit, nullptr, false);
  PanelCTS = MakeValuePanel(QStringLiteral("CTS"), LabelCTSValue, LabelCTSUnit, nullptr, true);
  for (QWidget* P : {PanelVMG, PanelDTG, PanelCTS}) Values2->addWidget(P, 1);
  D2->addLayout(Values2);
  auto* TtgRow = MakeStrip(PanelDetail2);
  LabelTTG = new QLabel(QStringLiteral(" TTG: "), FStrips.back());
  LabelTTGValue = new QLabel(QStringLiteral("--d --h --m --s"), FStrips.back());
  TtgRow->addWidget(LabelTTG);
  TtgRow->addWidget(LabelTTGValue, 1);
  D2->addWidget(FStrips.back());
  auto* XteRow = MakeStrip(PanelDetail2);
  LabelXTE = new QLabel(QStringLiteral(" XTE: "), FStrips.back());
  LabelXTEValue = new QLabel(FStrips.back());
  LabelXTEWidth = new QLabel(LangStr(TextWidth), FStrips.back());
  LabelXTEWidthValue = new QLabel(FStrips.back());
  XteRow->addWidget(LabelXTE);
  XteRow->addWidget(LabelXTEValue, 1);
  XteRow->addWidget(LabelXTEWidth);
  XteRow->addWidget(LabelXTEWidthValue);
  D2->addWidget(FStrips.back());
  auto* BarRow = new QHBoxLayout;
  BarRow->setSpacing(2);
  ImageXTEPort = new TPaintBoxEx(PanelDetail2);
  PaintBoxXTE = new TPaintBoxEx(PanelDetail2);
  ImageXTEStarboard = new TPaintBoxEx(PanelDetail2);
  // A blinking image keeps its place: the bar must not jump with it.
  for (TPaintBoxEx* Image : {ImageXTEPort, ImageXTEStarboard}) {
    Image->setFixedSize(16, 16);
    QSizePolicy Policy = Image->sizePolicy();
    Policy.setRetainSizeWhenHidden(true);
    Image->setSizePolicy(Policy);
  }
  PaintBoxXTE->setFixedHeight(16);
  PaintBoxXTE->setMinimumWidth(120);
  ImageXTEPort->OnPaint = [this](QPainter& P) { PaintXTEImage(P, true); };
  ImageXTEStarboard->OnPaint = [this](QPainter& P) { PaintXTEImage(P, false); };
  PaintBoxXTE->OnPaint = [this](QPainter& P) { PaintBoxXTEPaint(P); };
  BarRow->addWidget(ImageXTEPort);
  BarRow->addWidget(PaintBoxXTE, 1);
  BarRow->addWidget(ImageXTEStarboard);
  D2->addLayout(BarRow);
  Main->addWidget(PanelDetail2);

  // Previous waypoint.
  FHeader3 = new QWidget(this);
  auto* H3 = new QHBoxLayout(FHeader3);
  H3->setContentsMargins(0, 0, 0, 0);
  LabelDetail3 = new QLabel(FHeader3);
  LabelPrevWaypoint = new QLabel(FHeader3);
  LabelPrevWaypoint->setTextFormat(Qt::PlainText);
  LabelPrevWaypoint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  H3->addWidget(LabelDetail3);
  H3->addWidget(LabelPrevWaypoint, 1);
  Main->addWidget(FHeader3);
  Main->addStretch(1);

  for (QLabel* L : {LabelDetail1, LabelDetail2, LabelDetail3}) {
    QFont F = L->font();
    F.setBold(true);
    L->setFont(F);
  }

  // The timer runs all the time; TimerBlinkTimer decides whether anything blinks.
  TimerBlink = new QTimer(this);
  TimerBlink->setInterval(750);
  connect(TimerBlink, &QTimer::timeout, this, &TFrameNavRoute::TimerBlinkTimer);
  TimerBlink->start();

  connect(ButtonDetail1Up, &QToolButton::clicked, this, &TFrameNavRoute::ButtonDetail1UpClick);
  connect(ButtonDetail1Down, &QToolButton::clicked, this, &TFrameNavRoute::ButtonDetail1DownClick);
  connect(ButtonDetail2Up, &QToolButton::clicked, this, &TFrameNavRoute::ButtonDetail2UpClick);
  connect(ButtonDetail2Down, &QToolButton::clicked, this, &TFrameNavRoute::ButtonDetail2DownClick);
  connect(ButtonRouteAutomatic, &QToolButton::clicked, this, &TFrameNavRoute::ButtonRouteAutomaticClick);
  connect(ButtonRouteTurn, &QToolButton::clicked, this, &TFrameNavRoute::ButtonRouteTurnClick);
  connect(ButtonWPNext, &QToolButton::clicked, this, [this] { StepRoutePoint(false); });
  connect(ButtonWPPrev, &QToolButton::clicked, this, [this] { StepRoutePoint(true); });
  // activated: only the user's choice; the program's own selections must not start or stop routes.
  connect(ComboBoxRoute, &QComboBox::activated, this, &TFrameNavRoute::ComboBoxRouteSelect);
  // The filter lets eventFilter read the route list again before the popup opens.
  ComboBoxRoute->installEventFilter(this);
  connect(ComboBoxRoutePoint, &QComboBox::activated, this, &TFrameNavRoute::ComboBoxRoutePointSelect);
}

void TFrameNavRoute::SetLanguageTexts() {
  SetLabelText(LabelDetail1, LangStr(TextCurrentRoute));
  SetLabelText(LabelDetail2, LangStr(TextNextWaypoint));
  SetLabelText(LabelDetail3, u' ' + LangStr(TextPrevWaypoint));
  ButtonRouteAutomatic->setText(LangStr(TextAutomatic));
  ButtonRouteTurn->setToolTip(LangStr(TextTurnRoute));
  LabelXTEWidth->setText(LangStr(TextWidth));
  // Item 0 is always the no-route entry; only its text follows the language.
  if (ComboBoxRoute->count() > 0) ComboBoxRoute->setItemText(0, LangStr(TextNoRoute));
  UpdateValues();
}

void TFrameNavRoute::UpdateUnits() {
  // The units are cached here because UpdateValues and the XTE texts read these copies, not the
  // environment.
  FLargeUnit = FEnv.DistanceLargeUnit;
  FSmallUnit = FEnv.DistanceSmallUnit;
  FSpeedUnit = FEnv.SpeedUnit;
  UpdateValues();
}

void TFrameNavRoute::UpdateColors() {
  SetBackground(this, NavPanelColor1());
  for (QWidget* W : {FHeader1, FHeader2, FHeader3}) SetBackground(W, NavPanelColor2());
  for (QWidget* W : {PanelDTGTotal, PanelDOG, PanelETA, PanelVMG, PanelDTG, PanelCTS})
    SetBackground(W, NavPanelColor3());
  for (QWidget* W : FStrips) SetBackground(W, NavPanelColor4());
  // The paint boxes read their colours while painting, so they only need a repaint request.
  PaintBoxXTE->update();
  ImageXTEPort->update();
  ImageXTEStarboard->update();
  UpdateValues();
}

void TFrameNavRoute::UpdateValues() {
  TNavRouteValues V;
  // Each optional stays empty when the router's getter fails, and NavRouteTexts shows an empty one
  // as dashes.
  V.HasRouter = FRouter != nullptr;
  V.LargeUnit = FLargeUnit;
  V.SmallUnit = FSmallUnit;
  V.SpeedUnit = FSpeedUnit;
  const IGPSClock* Clock = NavMsgGetGPSClock();
  // The time comes from the replaceable hook, the UTC offset from the GPS clock itself.
  V.Now = Now();
  V.UTCOffset = Clock->GetUTCOffset();
  if (FRoute && FRoute->GetPointCount() > 0) {
    V.HasPoints = true;
    V.FirstName = StoredPointName(FRoute->GetPoint(0));
    V.LastName = StoredPointName(FRoute->GetPoint(FRoute->GetPointCount() - 1));
  }
  INavRoutePoint* Active = nullptr;
  if (FRouter) {
    double X = 0;
    if (FRouter->GetDTGTotal(X)) V.DTGTotal = X;
    if (FRouter->GetDOG(X)) V.DOG = X;
    if (FRouter->GetDTG(X)) V.DTG = X;
    if (FRouter->GetVMG(X)) V.VMG = X;
    if (FRouter->GetCTS(X)) V.CTS = X;
    TDateTime ETA = 0;
    if (FRouter->GetETA(ETA)) V.ETA = ETA;
    V.StartTime = FRouter->GetStartTime();
    Active = FRouter->GetActivePoint();
    if (Active) V.ActivePointETA = Active->GetETA();
  }
  const TNavRouteTexts T = NavRouteTexts(V);
  // The texts are kept because ArrangeValuePanels colours the panels by their enabled flags.
  FTexts = T;
  ApplyTexts();

  // XTE
  const bool WasValid = FXTEValid;
  const float WasPosition = FXTEPosition;
  double XTE = 0, Position = 0, Width = 0;
  FXTEValid = FRouter && FRouter->GetXTE(XTE, Position, Width);
  if (FXTEValid) {
    FXTEPosition = static_cast<float>(Position);
    QString Number, Unit;
    FormatDistanceStr(FLargeUnit, FSmallUnit, Number, std::fabs(XTE), Unit);
    SetLabelText(LabelXTEValue, Number + u' ' + Unit);
    FormatDistanceStr(FLargeUnit, FSmallUnit, Number, Width, Unit);
    SetLabelText(LabelXTEWidthValue, Number + u' ' + Unit);
    // When the position changed, a hidden side image is shown again: below 1 the starboard one,
    // otherwise above -1 the port one. Only one image is restored per change.
    if (FXTEPosition != WasPosition) {
      if (FXTEPosition < 1 && ImageXTEStarboard->isHidden()) {
        ImageXTEStarboard->show();
      } else if (FXTEPosition > -1 && ImageXTEPort->isHidden()) {
        ImageXTEPort->show();
      }
      PaintBoxXTE->update();
    }
  } else {
    // The labels are written once (also at creation) and kept while XTE stays unavailable.
    const QString Small = UnitToStr(FSmallUnit);
    SetLabelText(LabelXTEValue, QStringLiteral("--- ") + Small);
    SetLabelText(LabelXTEWidthValue, QStringLiteral("--- ") + Small + u' ');
    // Only on the step from valid to invalid is the trend reset and are both images shown once.
    if (WasValid) {
      FTrend.Reset();
      ImageXTEPort->show();
      ImageXTEStarboard->show();
      PaintBoxXTE->update();
    }
  }

  // Previous waypoint.
  QString Prev;
  // The previous point is taken relative to the router's active point; without a route or an
  // active point the text reads "<no waypoint>".
  const INavRoutePoint* PrevPoint = FRoute && Active ? FRoute->GetPrevPoint(Active) : nullptr;
  if (!PrevPoint) {
    Prev = LangStr(TextNoWaypoint);
  } else {
    Prev = StoredPointName(PrevPoint);
    // A point without a name is called by its position, as in the point list.
    if (Prev.isEmpty()) Prev = NoNameText(PrevPoint->GetIndex());
  }
  SetLabelText(LabelPrevWaypoint, Prev + u' ');

  // Colours follow the new enabled flags, then buttons and combo follow the router.
  ArrangeValuePanels();
  UpdateStates();
}

void TFrameNavRoute::ApplyTexts() {
  const TNavRouteTexts& T = FTexts;
  SetLabelText(LabelDTGTotalValue, T.DTGTotal);
  SetLabelText(LabelDTGTotalUnit, T.DTGTotalUnit);
  SetLabelText(LabelDTGTotalFooter, T.DTGTotalFooter);
  SetLabelText(LabelDOGValue, T.DOG);
  SetLabelText(LabelDOGUnit, T.DOGUnit);
  SetLabelText(LabelDOGFooter, T.DOGFooter);
  SetLabelText(LabelETAValue, T.ETA);
  SetLabelText(LabelETASeconds, T.ETASeconds);
  SetLabelText(LabelETAFooter, T.ETAFooter);
  SetLabelText(LabelTORValue, T.ToR);
  SetLabelText(LabelVMGValue, T.VMG);
  SetLabelText(LabelVMGUnit, T.VMGUnit);
  SetLabelText(LabelCTSValue, T.CTS);
  SetLabelText(LabelCTSUnit, T.CTSUnit);
  SetLabelText(LabelDTGValue, T.DTG);
  SetLabelText(LabelDTGUnit, T.DTGUnit);
  SetLabelText(LabelTTGValue, T.TTG);
}

void TFrameNavRoute::ArrangeValuePanels() {
  const struct {
    QWidget* Panel;
    bool Enabled;
  } Panels[] = {{PanelDTGTotal, FTexts.DTGTotalEnabled}, {PanelDOG, FTexts.DOGEnabled}, {PanelETA, FTexts.ETAEnabled},
                {PanelVMG, FTexts.VMGEnabled},           {PanelDTG, FTexts.DTGEnabled}, {PanelCTS, FTexts.CTSEnabled}};
  for (const auto& P : Panels) {
    // Every label in a value panel, caption included, gets the window text colour when its value
    // is known and NavPanelColor2 otherwise.
    for (QLabel* L : P.Panel->findChildren<QLabel*>())
      SetLabelColor(L, P.Enabled ? WindowTextColor() : TColorToQColor(NavPanelColor2()));
  }
}

void TFrameNavRoute::UpdateStates() {
  // A go-to route cannot be edited: automatic, turn and point choice are disabled for it, and also
  // when there is no route.
  const bool Editable = FRoute && !FRoute->IsGoToRoute();
  ButtonRouteAutomatic->setEnabled(Editable);
  ButtonRouteTurn->setEnabled(Editable);
  ComboBoxRoutePoint->setEnabled(Editable);
  const QColor Text = WindowTextColor();
  const QColor Off = TColorToQColor(NavPanelColor1());
  // Without a router the detail captions take NavPanelColor1 and the strip labels NavPanelColor2
  // instead of the text colour.
  SetLabelColor(LabelDetail2, FRouter ? Text : Off);
  SetLabelColor(LabelDetail3, FRouter ? Text : Off);
  const QColor Strip = FRouter ? Text : TColorToQColor(NavPanelColor2());
  for (QLabel* L : {LabelTOR, LabelTORValue, LabelTTG, LabelTTGValue, LabelXTE, LabelXTEValue, LabelXTEWidth,
                    LabelXTEWidthValue, LabelPrevWaypoint})
    SetLabelColor(L, Strip);
  if (FRouter && FRoute) {
    const INavRoutePoint* Active = FRouter->GetActivePoint();
    const int Index = Active ? Active->GetIndex() : -1;
    // The point combo follows the active point unless its popup is open, so a choice in progress
    // is not overwritten; index -1 clears the selection.
    if (!ComboBoxRoutePoint->view()->isVisible() && ComboBoxRoutePoint->currentIndex() != Index)
      ComboBoxRoutePoint->setCurrentIndex(Index);
    ButtonWPNext->setEnabled(FRoute->GetNextPointIndex() != -1);
    ButtonWPPrev->setEnabled(FRoute->GetPrevPointIndex() != -1);
    // The turn button is checked while the direction is not normal. setChecked does not emit
    // clicked, so bringing the buttons in line does not call the click handlers.
    if (ButtonRouteTurn->isChecked() == FRouter->IsDirectionNormal())
      ButtonRouteTurn->setChecked(!FRouter->IsDirectionNormal());
    if (ButtonRouteAutomatic->isChecked() != FRouter->GetAutomatic())
      ButtonRouteAutomatic->setChecked(FRouter->GetAutomatic());
  } else {
    ButtonWPNext->setEnabled(false);
    ButtonWPPrev->setEnabled(false);
  }
}

void TFrameNavRoute::StepRoutePoint(bool Previous) {
  if (!FRoute || !FRouter) return;
  const INavRoutePoint* Active = FRouter->GetActivePoint();
  // The neighbour is asked from the route relative to the active point; at either end none comes
  // back and nothing changes.
  INavRoutePoint* Point = Previous ? FRoute->GetPrevPoint(Active) : FRoute->GetNextPoint(Active);
  if (Point) FEnv.SetActiveRoutePoint(Point);
}

bool TFrameNavRoute::eventFilter(QObject* Watched, QEvent* Event) {
  // The list is read again as it opens, so it offers every route with points, also one made or
  // filled in a way the panel was not told of.
  if (Watched == ComboBoxRoute && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::KeyPress))
    UpdateRouteList();
  return TFrameScaled::eventFilter(Watched, Event);
}

void TFrameNavRoute::UpdateRouteList() {
  const INavRoutePlannerManager* Manager = FEnv.RoutePlannerManager.get();
  // Sorted without regard to case; a second route of the same name is dropped.
  struct TNameLess {
    // With this case-blind order, "Harbour" and "harbour" are one key, and emplace does not
    // overwrite. Because the loop runs from the last index down, the route with the higher index
    // keeps the name.
    bool operator()(const QString& A, const QString& B) const { return A.compare(B, Qt::CaseInsensitive) < 0; }
  };
  std::map<QString, INavRoute*, TNameLess> Sorted;
  if (Manager) {
    for (int32_t I = Manager->GetCount() - 1; I >= 0; --I) {
      INavRoute* Route = Manager->GetRoute(I);
      // Routes without points are left out, so they cannot be started from the list.
      if (Route && Route->GetPointCount() > 0) Sorted.emplace(GetRoutePlanName(Route), Route);
    }
  }
  // Signals stay blocked during the refill; the handlers are wired to activated, which only the
  // user's choice emits.
  const QSignalBlocker Block(ComboBoxRoute);
  ComboBoxRoute->clear();
  // Each item carries its INavRoute pointer as data; item 0 carries null, which
  // ComboBoxRouteSelect takes as stop.
  ComboBoxRoute->addItem(LangStr(TextNoRoute), QVariant::fromValue<void*>(nullptr));
  for (const auto& [Name, Route] : Sorted) ComboBoxRoute->addItem(Name, QVariant::fromValue<void*>(Route));
  int Selected = 0;
  if (FRouter) {
    // The running route is found again by pointer; if it is no longer listed, item 0 stays
    // selected.
    const int I = ComboBoxRoute->findData(QVariant::fromValue<void*>(FRouter->GetRoute()));
    if (I >= 0) Selected = I;
  }
  ComboBoxRoute->setCurrentIndex(Selected);
  UpdateValues();
}

void TFrameNavRoute::FillRoutePoints() {
  const QSignalBlocker Block(ComboBoxRoutePoint);
  ComboBoxRoutePoint->clear();
  if (!FRoute) {
    // Without a route the combo is empty and has nothing selected.
    ComboBoxRoutePoint->setCurrentIndex(-1);
    return;
  }
  for (int32_t I = 0; I < FRoute->GetPointCount(); ++I) {
    INavRoutePoint* Point = FRoute->GetPoint(I);
    QString Name = GetRoutePlanPointName(Point);
    if (Name.isEmpty()) Name = NoNameText(I);
    ComboBoxRoutePoint->addItem(Name, QVariant::fromValue<void*>(Point));
  }
  const INavRoutePoint* Active = FRouter ? FRouter->GetActivePoint() : nullptr;
  // Items are added in point order, so the active point's index is also its combo index.
  ComboBoxRoutePoint->setCurrentIndex(Active ? Active->GetIndex() : -1);
}

void TFrameNavRoute::NavEnvEvent(const TNavChange& Change) {
  const INavRoutePlannerManager* Manager = FEnv.RoutePlannerManager.get();
  // The changes name stored routes; the plan behind one is looked up through the planner manager,
  // and null is returned without one.
  auto PlanOf = [&](const IWaypointRoute* Stored) -> INavRoute* {
    return Stored && Manager ? Manager->FindRoute(Stored) : nullptr;
  };
  switch (Change.Kind) {
    case 6:
    // Kinds 6 and 7 only refresh the enabled and checked states.
    case 7: UpdateStates(); break;
    case 8: {
      // Kind 8 takes the plan from the change, or else from its stored route; nothing happens if
      // it is already the current one.
      INavRoute* Route = Change.Plan ? Change.Plan : PlanOf(Change.Route);
      if (Route != FRoute) {
        FRoute = Route;
        FRouter = Route ? Route->GetRouter() : nullptr;
        const int I = ComboBoxRoute->findData(QVariant::fromValue<void*>(Route));
        // A route the list has not heard of yet (made or filled since) is listed afresh.
        if (I < 0 && Route)
          UpdateRouteList();
        else
          ComboBoxRoute->setCurrentIndex(I >= 0 ? I : 0);
        // The point list and the values are rebuilt for the new route, also when it became null.
        FillRoutePoints();
        UpdateValues();
      }
      break;
    }
    case 9:
      // Kind 9 clears route and router and selects the no-route item.
      FRoute = nullptr;
      FRouter = nullptr;
      ComboBoxRoute->setCurrentIndex(0);
      FillRoutePoints();
      UpdateValues();
      break;
    case 11:
      // Kind 11 matters only when it concerns the running route.
      if (FRouter && FRouter->GetRoute() == PlanOf(Change.Route)) UpdateStates();
      break;
    case 12: {
      const INavRoute* Route = PlanOf(Change.Point ? Change.Point->GetRoute() : nullptr);
      // Kind 12 concerns a point. The current route's point list is rebuilt; another route that
      // now has exactly one point has just become listable, so the route list is read again.
      if (Route && Route == FRoute)
        FillRoutePoints();
      else if (Route && Route->GetPointCount() == 1)
        UpdateRouteList();
      break;
    }
    case 13: {
      const INavRoute* Route = PlanOf(Change.Route);
      // Kind 13: for the current route the points are rebuilt; a stored route left with no points
      // is dropped from the route list by reading it again.
      if (Route && Route == FRoute)
        FillRoutePoints();
      else if (Change.Route && Change.Route->GetPointCount() == 0)
        UpdateRouteList();
      break;
    }
    case 18: {
      INavRoute* Route = PlanOf(Change.Route);
      const int I = Route ? ComboBoxRoute->findData(QVariant::fromValue<void*>(Route)) : -1;
      // Kind 18 renames the route's item in place, only if the route is listed.
      if (I >= 0) {
        ComboBoxRoute->setItemText(I, GetRoutePlanName(Route));
        UpdateStates();
      }
      break;
    }
    default: break;
  }
}

void TFrameNavRoute::LayoutDetail(QWidget* Detail, QToolButton* Up, QToolButton* Down, bool Visible, int& Height) {
  Down->setVisible(!Visible);
  Up->setVisible(Visible);
  Detail->setVisible(Visible);
  // A closed detail adds nothing to the height.
  if (Visible) Height += Detail->sizeHint().height();
}

void TFrameNavRoute::UpdateLayout() {
  // The height is summed from size hints: the margins, each header plus spacing, and each open
  // detail plus spacing. With margins 2+2, headers 30, 50 and 20, spacing 1, detail 1 open at 80
  // and detail 2 closed, the height is 4 + 31 + 51 + 21 + 80 + 1 = 188.
  const int Spacing = layout()->spacing();
  const QMargins M = layout()->contentsMargins();
  int Height = M.top() + M.bottom();
  for (QWidget* H : {FHeader1, FHeader2, FHeader3}) Height += H->sizeHint().height() + Spacing;
  LayoutDetail(PanelDetail1, ButtonDetail1Up, ButtonDetail1Down, FDetail1Visible, Height);
  LayoutDetail(PanelDetail2, ButtonDetail2Up, ButtonDetail2Down, FDetail2Visible, Height);
  if (FDetail1Visible) Height += Spacing;
  if (FDetail2Visible) Height += Spacing;
  // Both states are written on every layout, also the one run by the constructor.
  NavPanelWriteBool(RegKey, QStringLiteral("Detail1Visible"), FDetail1Visible);
  NavPanelWriteBool(RegKey, QStringLiteral("Detail2Visible"), FDetail2Visible);
  // A fixed height keeps the dock panel from stretching the frame beyond its visible blocks.
  setFixedHeight(Height);
}

void TFrameNavRoute::ButtonDetail1DownClick() {
  FDetail1Visible = true;
  UpdateLayout();
}
void TFrameNavRoute::ButtonDetail1UpClick() {
  FDetail1Visible = false;
  UpdateLayout();
}
void TFrameNavRoute::ButtonDetail2DownClick() {
  FDetail2Visible = true;
  UpdateLayout();
}
void TFrameNavRoute::ButtonDetail2UpClick() {
  FDetail2Visible = false;
  UpdateLayout();
}

void TFrameNavRoute::ButtonRouteAutomaticClick() {
  // Without a router the click does not reach the environment.
  if (FRouter) FEnv.SetAutomatic(ButtonRouteAutomatic->isChecked());
}

void TFrameNavRoute::ButtonRouteTurnClick() {
  // A normal direction is the unchecked state, so the negated check is passed.
  if (FRoute) FEnv.SetRouteDirection(FRoute->GetStoredRoute(), !ButtonRouteTurn->isChecked());
}

void TFrameNavRoute::ComboBoxRouteSelect() {
  // Null data from item 0 stops the route; any other item starts its route.
  auto* Route = static_cast<INavRoute*>(ComboBoxRoute->currentData().value<void*>());
  if (!Route)
    FEnv.StopRoute();
  else
    FEnv.StartRoute(Route);
}

void TFrameNavRoute::ComboBoxRoutePointSelect() {
  if (!FRouter) return;
  auto* Point = static_cast<INavRoutePoint*>(ComboBoxRoutePoint->currentData().value<void*>());
  // An item without a point pointer does nothing.
  if (Point) FEnv.SetActiveRoutePoint(Point);
}

void TFrameNavRoute::TimerBlinkTimer() {
  // Without a boat the state is NavCommClosed, which XTEBlinkStep treats as not active.
  const int32_t State = FEnv.Boat ? FEnv.Boat->GetCommunicationState() : NavCommClosed;
  const TXTEBlink B = XTEBlinkStep(FBlinkPhase, FXTEValid, State, FXTEPosition);
  if (B.PlaySound && PlayXTESound) PlayXTESound();
  // Visibility is set only when it differs from the wanted state. Outside a blinking alarm both
  // images are hidden here.
  if (ImageXTEPort->isHidden() == B.PortVisible) ImageXTEPort->setVisible(B.PortVisible);
  if (ImageXTEStarboard->isHidden() == B.StarboardVisible) ImageXTEStarboard->setVisible(B.StarboardVisible);
  // Only a blinking alarm changes the bar; a steady one is not repainted every 750 ms.
  if (FXTEValid && (FXTEPosition > 1 || FXTEPosition < -1)) PaintBoxXTE->update();
}

void TFrameNavRoute::PaintBoxXTEPaint(QPainter& Painter) {
  const int W = PaintBoxXTE->width(), H = PaintBoxXTE->height();
  const INavRoutePoint* Active = FRouter ? FRouter->GetActivePoint() : nullptr;
  double Limit = 0;
  // Without an active waypoint the limit is 0, so the trend compares 0 with 0 and never changes.
  if (Active && Active->GetWaypoint()) Limit = Active->GetWaypoint()->GetXTELimit();
  // The marker is drawn only with a router, a valid XTE and an active point; each such paint also
  // moves FTrend on.
  const TXTEBarShape S = XTEBarShape(W, H, FRouter && FXTEValid && Active, FXTEPosition, Limit, FTrend);
  Painter.fillRect(S.Field, TColorToQColor(XTEBarColor4()));
  Painter.fillRect(S.PortZone, TColorToQColor(XTEBarColor3()));
  Painter.fillRect(S.StarboardZone, TColorToQColor(XTEBarColor3()));
  Painter.fillRect(S.CentreBand, TColorToQColor(XTEBarColor2()));
  if (!S.HasMarker) return;
  const QColor Black = TColorToQColor(XTEBarColor1());
  Painter.fillRect(S.Marker, Black);
  if (!S.Arrow.isEmpty()) {
    Painter.setPen(Black);
    Painter.setBrush(Black);
    Painter.drawPolygon(S.Arrow);
  }
}

void TFrameNavRoute::PaintXTEImage(QPainter& Painter, bool Port) {
  // Red to port, green to starboard: the side the boat has left the corridor to.
  const TColor Day = Port ? 0x000000FF : 0x00008000;
  const INightScreen* Night = NightScreen();
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  // In night mode the day colour goes through the night screen's conversion.
  Painter.setBrush(TColorToQColor(Night && Night->IsActive() ? Night->ConvertColor(Day) : Day));
  QPolygon Arrow;
  // Each triangle fills the 16 by 16 image: the port one points left, the starboard one right.
  if (Port)
    Arrow << QPoint(1, 8) << QPoint(14, 1) << QPoint(14, 15);
  else
    Arrow << QPoint(15, 8) << QPoint(2, 1) << QPoint(2, 15);
  Painter.drawPolygon(Arrow);
}
