/*
 * Builds and runs one chart view frame: a toolbar strip with a fold-away chevron above a
 * navigation viewer control, plus a right-click menu whose commands act on what lay under the
 * mouse when it opened. The constructor wires engine callbacks and mouse and key lambdas to the
 * frame's handlers. It then creates every QAction once through NewAction, so toolbar buttons, the
 * tracking drop-down and the popup menu share the same action objects and their enabled and
 * checked states. UpdateActions re-reads the viewer and boat to set those states, and
 * UpdateLanguage sets their texts. The chart and collection combos mirror the installed charts
 * through this view's mask bits, and popup commands check their snapshot target again before
 * acting, because things may go away while the menu is open.
 */
#include "FraViewer.h"

#include "FrmChartManager.h"
#include "KvNavViewerControl.h"
#include "ViewerPopup.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvImageList.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibCharts.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <core/Harvex4Registry.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>
#include <userdata/FrmRouteInfo.h>
#include <userdata/FrmWaypointEdit.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Each TLanguageStrings holds one text per interface language, in the same language order in every
// table. LangStr turns it into the QString that is shown.
constexpr TLanguageStrings TextChartManager = {
    "Chart manager...",       "Kaartbeheer...",          "Kartenverwaltung...",    "Gestionnaire de cartes...",
    "Gestor de cartas...",    "Gestione carte...",       "Søkortstyring...",       "Sjökortshanterare..."};
constexpr TLanguageStrings TextAutoCursor = {
    "Automatic cursor position",     "Automatische cursorpositie",  "Automatische Cursorposition",
    "Position automatique du curseur", "Posición automática del cursor", "Posizione automatica del cursore",
    "Automatisk markørposition",     "Automatisk markörposition"};
// Indexed by tracking mode value: UpdateLanguage sets FActionTracking[Mode]'s text from
// TextTracking[Mode] for Mode 0 to 7, so the rows follow the mode numbering.
constexpr TLanguageStrings TextTracking[8] = {
    {"No tracking", "Niet volgen", "Keine Verfolgung", "Pas de suivi", "Sin seguimiento", "Nessun inseguimento",
     "Ingen sporing", "Ingen följning"},
    {"Tracking", "Volgen", "Verfolgung", "Suivi", "Seguimiento", "Inseguimento", "Sporing", "Följning"},
    {"Chart Up tracking", "Volgen met kaart boven", "Verfolgung Karte oben", "Suivi carte en haut",
     "Seguimiento carta arriba", "Inseguimento carta in alto", "Sporing kort op", "Följning karta upp"},
    {"Course Up tracking", "Volgen met koers boven", "Verfolgung Kurs oben", "Suivi cap en haut",
     "Seguimiento rumbo arriba", "Inseguimento rotta in alto", "Sporing kurs op", "Följning kurs upp"},
    {"Head Up tracking", "Volgen met voorliggende koers boven", "Verfolgung Steuerkurs oben", "Suivi proue en haut",
     "Seguimiento proa arriba", "Inseguimento prua in alto", "Sporing stævn op", "Följning stäv upp"},
    {"Leg Up tracking", "Volgen met rak boven", "Verfolgung Schlag oben", "Suivi segment en haut",
     "Seguimiento tramo arriba", "Inseguimento tratta in alto", "Sporing etape op", "Följning etapp upp"},
    {"North Up tracking", "Volgen met noord boven", "Verfolgung Nord oben", "Suivi nord en haut",
     "Seguimiento norte arriba", "Inseguimento nord in alto", "Sporing nord op", "Följning norr upp"},
    {"Polar tracking", "Polair volgen", "Polare Verfolgung", "Suivi polaire", "Seguimiento polar",
     "Inseguimento polare", "Polær sporing", "Polär följning"}};
constexpr TLanguageStrings TextZoomIn = {"Zoom in",  "Inzoomen", "Vergrößern", "Zoom avant",
                                         "Acercar", "Ingrandisci", "Zoom ind", "Zooma in"};
constexpr TLanguageStrings TextZoomOut = {"Zoom out", "Uitzoomen", "Verkleinern", "Zoom arrière",
                                          "Alejar",  "Riduci",    "Zoom ud",     "Zooma ut"};
// The zoom-out button's hint, as the system spells it.
constexpr TLanguageStrings HintZoomOut = {"Zoom Out", "Uitzoomen", "Verkleinern", "Zoom arrière",
                                          "Alejar",   "Riduci",    "Zoom ud",     "Zooma ut"};
constexpr TLanguageStrings TextLock100 = {"Lock at 100%",        "Vastzetten op 100%",  "Bei 100% festhalten",
                                          "Verrouiller à 100%",  "Bloquear al 100%",    "Blocca al 100%",
                                          "Lås ved 100%",        "Lås vid 100%"};
constexpr TLanguageStrings HintChartDarker = {"Chart darker",     "Kaart donkerder",  "Karte dunkler",
                                              "Carte plus foncée", "Carta más oscura", "Carta più scura",
                                              "Kort mørkere",     "Karta mörkare"};
constexpr TLanguageStrings HintChartLighter = {"Chart lighter",   "Kaart lichter",  "Karte heller",
                                               "Carte plus claire", "Carta más clara", "Carta più chiara",
                                               "Kort lysere",     "Karta ljusare"};
constexpr TLanguageStrings HintSelectChart = {"Select chart",        "Kaart kiezen",          "Karte wählen",
                                              "Choisir une carte",   "Elegir carta",          "Scegli carta",
                                              "Vælg kort",           "Välj karta"};
constexpr TLanguageStrings HintSelectCollection = {
    "Select chart collection",        "Kaartcollectie kiezen",       "Kartensammlung wählen",
    "Choisir une collection de cartes", "Elegir colección de cartas", "Scegli raccolta di carte",
    "Vælg kortsamling",               "Välj kartsamling"};
constexpr TLanguageStrings HintTracking = {"GPS tracking", "GPS volgen",       "GPS-Verfolgung",  "Suivi GPS",
                                           "Seguimiento GPS", "Inseguimento GPS", "GPS-sporing", "GPS-följning"};
constexpr TLanguageStrings HintVectors = {"Show/Hide vectors",      "Vectoren tonen/verbergen",
                                          "Vektoren ein/aus",       "Afficher/masquer les vecteurs",
                                          "Mostrar/ocultar vectores", "Mostra/nascondi vettori",
                                          "Vis/skjul vektorer",     "Visa/dölj vektorer"};
// The combos' texts while nothing is chosen.
constexpr TLanguageStrings TextChartSelect = {"Chart select",    "Kaart kiezen",   "Kartenwahl",  "Choix de carte",
                                              "Elegir carta",    "Scelta carta",   "Vælg kort",   "Välj karta"};
constexpr TLanguageStrings TextCollectionSelect = {
    "Chart collections select", "Kaartcollectie kiezen",      "Kartensammlungen wählen", "Choix de collection",
    "Elegir colección",         "Scelta raccolta",            "Vælg kortsamling",        "Välj kartsamling"};
constexpr TLanguageStrings TextClearDistance = {"Clear distance calculation",     "Afstandsberekening wissen",
                                                "Entfernungsmessung löschen",     "Effacer le calcul de distance",
                                                "Borrar el cálculo de distancia", "Cancella calcolo distanza",
                                                "Ryd afstandsberegning",          "Rensa avståndsberäkning"};
constexpr TLanguageStrings TextDeleteWaypoint = {
    "Are you sure you want to delete waypoint '%s'?",   "Weet u zeker dat u waypoint '%s' wilt verwijderen?",
    "Möchten Sie den Wegpunkt '%s' wirklich löschen?",  "Voulez-vous vraiment supprimer le waypoint '%s' ?",
    "¿Seguro que desea eliminar el waypoint '%s'?",     "Eliminare davvero il waypoint '%s'?",
    "Er du sikker på, at du vil slette waypoint '%s'?", "Vill du verkligen ta bort waypoint '%s'?"};
// ShowProperties shows this as an error message when OnFrameViewerProperties is not set.
constexpr TLanguageStrings TextPropertiesNotLinked = {
    "OnFrameViewerProperties: Event not linked", "", "", "", "", "", "", ""};
// The toolbar theme's colours ($00BBGGRR): the dock behind the toolbar and the collapse button.
constexpr TColor ThemeDockColor = MakeTColor(0xE8, 0xEC, 0xF0);
constexpr TColor ThemeCollapseColor = MakeTColor(0xD2, 0xD9, 0xE0);
// The fixed width of the collapse strip beside the toolbar, also used as the strip's minimum
// height.
constexpr int CollapseWidth = 12;
// The pictures are drawn at this size, and the toolbar's icon size and the image list use it too,
// so icons appear at their drawn size.
constexpr int ToolbarImageSize = 16;

// The TColor accessors pull out each channel, so the QColor gets them in red, green, blue order
// whatever the packed layout is.
QColor ToQ(TColor C) { return QColor(TColorRed(C), TColorGreen(C), TColorBlue(C)); }

// Without autoFillBackground the Window colour set here would not be painted behind the widget's
// children.
void SetBackground(QWidget& W, TColor Color) {
  QPalette P = W.palette();
  P.setColor(QPalette::Window, ToQ(Color));
  W.setPalette(P);
  W.setAutoFillBackground(true);
}

// ---- The toolbar's pictures, drawn at 16 x 16 ----

QImage NewPicture() {
  // Premultiplied ARGB filled transparent, so only the strokes drawn afterwards show over the
  // toolbar's background.
  QImage I(ToolbarImageSize, ToolbarImageSize, QImage::Format_ARGB32_Premultiplied);
  I.fill(Qt::transparent);
  return I;
}

const QColor Ink(40, 60, 90);
const QColor Sea(70, 130, 200);

// One lens serves both zoom buttons: Plus adds the vertical stroke that turns the minus into a
// plus.
QImage Magnifier(bool Plus) {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(Ink, 1.6));
  P.setBrush(QColor(230, 240, 255));
  P.drawEllipse(QRectF(1.5, 1.5, 9, 9));
  P.setPen(QPen(Ink, 2.6, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
  P.setPen(QPen(Ink, 1.4));
  P.drawLine(QPointF(3.8, 6), QPointF(8.2, 6));
  if (Plus) P.drawLine(QPointF(6, 3.8), QPointF(6, 8.2));
  return I;
}

QImage Lock100() {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(Ink, 1.2));
  P.setBrush(QColor(255, 236, 170));
  P.drawRoundedRect(QRectF(0.5, 3.5, 15, 9), 2, 2);
  QFont F = P.font();
  F.setPixelSize(8);
  F.setBold(true);
  P.setFont(F);
  P.drawText(QRectF(0, 3, 16, 10), Qt::AlignCenter, QStringLiteral("1:1"));
  return I;
}

// Darker draws a dark sky with a black mark, lighter a white sky with a yellow one, both over the
// same blue band.
QImage Shade(bool Darker) {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(Ink, 1.2));
  P.setBrush(Darker ? QColor(60, 70, 90) : QColor(255, 255, 255));
  P.drawRect(QRectF(1.5, 2.5, 13, 11));
  P.setBrush(Sea);
  P.setPen(Qt::NoPen);
  P.drawRect(QRectF(2, 8, 12, 5));
  P.setPen(QPen(Darker ? QColor(20, 20, 20) : QColor(255, 200, 0), 1.6));
  P.drawLine(QPointF(10, 0.5), QPointF(10, 5));
  P.drawLine(QPointF(7.75, 2.75), QPointF(12.25, 2.75));
  return I;
}

QImage Vectors() {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(QColor(0, 130, 0), 1.6, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(3, 13), QPointF(12, 4));
  P.setBrush(QColor(0, 130, 0));
  P.drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(8.5, 3.5), QPointF(12.5, 7.5)}));
  P.setPen(QPen(QColor(200, 0, 0), 1.4));
  P.setBrush(Qt::NoBrush);
  P.drawEllipse(QPointF(3, 13), 2, 2);
  return I;
}

QImage ChartManagerPicture() {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(Ink, 1));
  P.setBrush(QColor(250, 240, 200));
  P.drawPolygon(QPolygonF({QPointF(0.5, 3), QPointF(5.5, 1), QPointF(10.5, 3), QPointF(15.5, 1), QPointF(15.5, 13),
                           QPointF(10.5, 15), QPointF(5.5, 13), QPointF(0.5, 15)}));
  P.setBrush(Sea);
  P.setPen(Qt::NoPen);
  P.drawEllipse(QPointF(8, 8), 3.5, 3);
  P.setPen(QPen(Ink, 0.8));
  P.drawLine(QPointF(5.5, 1), QPointF(5.5, 13));
  P.drawLine(QPointF(10.5, 3), QPointF(10.5, 15));
  return I;
}

QImage AutoCursor() {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(Ink, 1));
  P.setBrush(Qt::NoBrush);
  P.drawRect(QRectF(0.5, 0.5, 15, 15));
  P.setBrush(QColor(200, 0, 0));
  P.drawPolygon(QPolygonF({QPointF(8, 9), QPointF(5, 15), QPointF(8, 13), QPointF(11, 15)}));
  P.setPen(QPen(Ink, 1, Qt::DotLine));
  P.drawLine(QPointF(8, 8), QPointF(8, 2));
  return I;
}

// The boat symbol on a small compass card, with the mode's up direction.
QImage TrackingPicture(int32_t Mode) {
  QImage I = NewPicture();
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(Ink, 1));
  P.setBrush(QColor(235, 242, 250));
  P.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  if (Mode == NavTrackingNone) {
    P.setPen(QPen(QColor(190, 0, 0), 1.8));
    P.drawLine(QPointF(3.5, 12.5), QPointF(12.5, 3.5));
    return I;
  }
  // Rotation in degrees, indexed by the mode value, so Mode must lie in 0 to 7; the north-up boat
  // is filled red, every other mode blue.
  const double Turn[8] = {0, 0, -25, 35, 50, -40, 0, 180};
  P.translate(8, 8);
  P.rotate(Turn[Mode]);
  P.setBrush(Mode == NavTrackingNorthUp ? QColor(200, 0, 0) : QColor(40, 90, 160));
  P.setPen(Qt::NoPen);
  P.drawPolygon(QPolygonF({QPointF(0, -6.5), QPointF(3, 3.5), QPointF(0, 1.5), QPointF(-3, 3.5)}));
  return I;
}

// The order here fixes each picture's index in FImageListToolbar, and the image index constants
// passed to NewAction must agree with it. The eight tracking pictures come last, one per mode from
// 0 to 7, which UpdateActions reaches as TrackingImageFirst + Mode.
std::vector<QImage> ToolbarPictures() {
  std::vector<QImage> List = {Magnifier(true), Magnifier(false), Lock100(),      Shade(true),
                              Shade(false),    Vectors(),        ChartManagerPicture(), AutoCursor()};
  for (int32_t Mode = 0; Mode < 8; ++Mode) List.push_back(TrackingPicture(Mode));
  return List;
}

// The two chart cursor ids map to Qt's open and pointing hands. Any other id is cast to a
// Qt::CursorShape, which is why UpdateCursor can return Qt::CrossCursor and Qt::ArrowCursor
// alongside the chart ids.
QCursor ViewerCursor(int Id) {
  switch (Id) {
    case crChartHandPan:
      return QCursor(Qt::OpenHandCursor);
    case crChartHandPoint:
      return QCursor(Qt::PointingHandCursor);
    default:
      return QCursor(static_cast<Qt::CursorShape>(Id));
  }
}

}  // namespace

// The frame is built without a parent and attached to AOwner only at the end, after the layout,
// engine bindings, actions and night-screen hooks exist. ViewerMask goes to the engine's Init.
// ViewerBit is this view's own bit, used when the chart manager, HideChart or a collection choice
// edits the installed charts' use masks.
TFrameViewer::TFrameViewer(QWidget* AOwner, const QString& AName, const QString& ACaption, uint16_t ViewerMask,
                           uint16_t ViewerBit, THarvex4NavEnv& Env)
    : TFrameScaled(nullptr), FEnv(Env), FViewerBit(ViewerBit), FCaption(ACaption) {
  setObjectName(AName);
  setFrameShape(QFrame::NoFrame);

  // Layout: a top row with the toolbar dock, which stretches, and the fixed-width collapse strip,
  // then the viewer panel below taking all remaining height.
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  auto* Top = new QHBoxLayout();
  Top->setContentsMargins(0, 0, 0, 0);
  Top->setSpacing(0);
  Layout->addLayout(Top);
  FDockTop = new QWidget(this);
  FDockTop->setObjectName(QStringLiteral("DockTop"));
  auto* DockLayout = new QHBoxLayout(FDockTop);
  DockLayout->setContentsMargins(2, 1, 2, 1);
  FToolbarMain = new QToolBar(FDockTop);
  FToolbarMain->setObjectName(QStringLiteral("ToolbarMain"));
  FToolbarMain->setMovable(false);
  FToolbarMain->setFloatable(false);
  FToolbarMain->setIconSize(QSize(ToolbarImageSize, ToolbarImageSize));
  DockLayout->addWidget(FToolbarMain);
  DockLayout->addStretch(1);
  Top->addWidget(FDockTop, 1);
  FPanelToolbarCollapse = new QWidget(this);
  FPanelToolbarCollapse->setObjectName(QStringLiteral("PanelToolbarCollapse"));
  FPanelToolbarCollapse->setFixedWidth(CollapseWidth);
  FPanelToolbarCollapse->setMinimumHeight(CollapseWidth);
  auto* CollapseLayout = new QVBoxLayout(FPanelToolbarCollapse);
  CollapseLayout->setContentsMargins(0, 0, 0, 0);
  FPaintBoxToolbarCollapse = new TPaintBoxEx(FPanelToolbarCollapse);
  FPaintBoxToolbarCollapse->setObjectName(QStringLiteral("PaintBoxToolbarCollapse"));
  CollapseLayout->addWidget(FPaintBoxToolbarCollapse);
  Top->addWidget(FPanelToolbarCollapse);
  FPanelViewer = new QWidget(this);
  FPanelViewer->setObjectName(QStringLiteral("PanelViewer"));
  auto* ViewerLayout = new QVBoxLayout(FPanelViewer);
  ViewerLayout->setContentsMargins(0, 0, 0, 0);
  FViewer = new TNavViewerControl(FPanelViewer);
  FViewer->setObjectName(QStringLiteral("Viewer"));
  ViewerLayout->addWidget(FViewer);
  Layout->addWidget(FPanelViewer, 1);
  FPopupMenu = new QMenu(this);
  // The image list receives the pictures in ToolbarPictures order. NewAction and UpdateActions
  // look icons up by those indices.
  FImageListToolbar = new TImageList(ToolbarImageSize, ToolbarImageSize, this);
  FImageListToolbar->SetImages(ToolbarImageSize, ToolbarImageSize, ToolbarPictures());

  // The engine and everything it is bound to.
  FViewer->Init(ViewerMask);
  // Data sources are bound right after Init and before the callbacks are registered.
  // UserDatabaseArrived does the binding, so calling it again later binds the engine to whatever
  // FEnv holds at that time.
  UserDatabaseArrived();
  FViewer->SetTileManager(FEnv.TileManager.get());
  // The engine gets static member functions with this as data. Each one casts the data back to the
  // frame, and the destructor clears all three so that no call can reach a frame being destroyed.
  FViewer->SetOnViewerEvent(&TFrameViewer::ViewerCallback, this);
  FViewer->SetOnNotify(&TFrameViewer::ViewerNotify, this);
  FViewer->SetOnUpdateCalibration(&TFrameViewer::ViewerUpdateCalibration, this);
  FViewer->SetVisibleRoutes(FEnv.VisibleRoutes.get());
  FViewer->SetVisibleTracks(FEnv.VisibleTracks.get());
  FViewer->SetVisibleWaypoints(FEnv.VisibleWaypoints.get());
  // The engine's event lambdas drop the control pointer and the arguments the handlers do not use,
  // and forward the rest to the frame's handlers.
  FViewer->OnMouseWheel = [this](TZRC2ChartViewerControl*, uint8_t, int32_t X, int32_t Y, int32_t Delta) {
    ViewerMouseWheel(X, Y, Delta);
  };
  FViewer->OnDblClick = [this](TZRC2ChartViewerControl*) { ViewerDblClick(); };
  FViewer->OnKeyDown = [this](TZRC2ChartViewerControl*, int Key, uint8_t Shift, bool& Handled) {
    ViewerKeyDown(Key, Shift, Handled);
  };
  FViewer->OnMouseDown = [this](TZRC2ChartViewerControl*, uint8_t Button, uint8_t Shift, int32_t, int32_t) {
    ViewerMouseDown(Button, Shift);
  };
  FViewer->OnMouseMove = [this](TZRC2ChartViewerControl*, uint8_t Shift, int32_t, int32_t) { ViewerMouseMove(Shift); };
  FViewer->OnMouseUp = [this](TZRC2ChartViewerControl*, uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
    ViewerMouseUp(Button, Shift, X, Y);
  };

  // BuildToolbar creates the tracking, lock, zoom, shade, vector and chart-manager actions, and
  // BuildActions creates the menu-only ones. Both must run before UpdateLanguage and
  // UpdateActions, which look up every action.
  BuildToolbar();
  BuildActions();
  // Only the none, chart-up and north-up entries stay visible in the tracking drop-down. The
  // hidden actions still exist, so UpdateActions can check whichever mode is current even when it
  // was chosen with a number key.
  for (int32_t Mode : {NavTrackingCentre, NavTrackingCourseUp, NavTrackingHeadUp, NavTrackingLegUp, NavTrackingPolar})
    FActionTracking[Mode]->setVisible(false);

  FPaintBoxToolbarCollapse->OnPaint = [this](QPainter& Canvas) { PaintBoxToolbarCollapsePaint(Canvas); };
  // Hot highlights the strip. OnMouseLeave keeps it hot while a left press is held, and OnMouseUp
  // flips the toolbar only when the release lands inside the strip; otherwise the highlight is
  // dropped.
  FPaintBoxToolbarCollapse->OnMouseEnter = [this] {
    FCollapseHot = true;
    FPaintBoxToolbarCollapse->update();
  };
  FPaintBoxToolbarCollapse->OnMouseLeave = [this] {
    if (!FCollapsePressed) FCollapseHot = false;
    FPaintBoxToolbarCollapse->update();
  };
  FPaintBoxToolbarCollapse->OnMouseDown = [this](QMouseEvent& E) {
    if (E.button() == Qt::LeftButton) FCollapsePressed = true;
    FPaintBoxToolbarCollapse->update();
  };
  FPaintBoxToolbarCollapse->OnMouseUp = [this](QMouseEvent& E) {
    FCollapsePressed = false;
    // SetToolbarVisible(isHidden()) flips visibility: a hidden toolbar is shown, and a shown one
    // is hidden.
    if (FPaintBoxToolbarCollapse->rect().contains(E.position().toPoint()))
      SetToolbarVisible(FToolbarMain->isHidden());
    else
      FCollapseHot = false;
    FPaintBoxToolbarCollapse->update();
  };

  // The theme colours are copied into fields and registered with the night screen when there is
  // one. ApplyThemeColors puts them on the palettes now, and NightScreenChanged applies them again
  // on each night-screen change.
  FDockColor = ThemeDockColor;
  FCollapseColor = ThemeCollapseColor;
  FNight = NightScreen();
  if (FNight) {
    RegisterNightScreenImageList(FNight, FImageListToolbar);
    FNight->RegisterColor(FDockColor);
    FNight->RegisterColor(FCollapseColor);
    FNight->AddListener(&TFrameViewer::NightScreenChanged, this);
  }
  // Actions hold their own QIcon copies, so a change in the image list is only seen after
  // RefreshToolbarIcons sets every icon again.
  connect(FImageListToolbar, &TImageList::Changed, this, &TFrameViewer::RefreshToolbarIcons);
  ApplyThemeColors();

  // The frame joins its owner only once it is fully built. An owner without a layout gets only the
  // parent link.
  if (AOwner) {
    setParent(AOwner);
    if (AOwner->layout()) AOwner->layout()->addWidget(this);
  }
  // Texts, units and action states are set from the current environment after everything, the
  // parent included, is in place.
  UpdateLanguage();
  ApplyUnits();
  UpdateActions();
}

// Undoes the constructor's night-screen registrations pair by pair, then detaches the three engine
// callbacks.
TFrameViewer::~TFrameViewer() {
  if (FNight) {
    FNight->RemoveListener(&TFrameViewer::NightScreenChanged, this);
    UnregisterNightScreenImageList(FNight, FImageListToolbar);
    FNight->UnregisterColor(FDockColor);
    FNight->UnregisterColor(FCollapseColor);
  }
  // The engine must not call back into a frame that is going.
  FViewer->SetOnViewerEvent(nullptr, nullptr);
  FViewer->SetOnNotify(nullptr, nullptr);
  FViewer->SetOnUpdateCalibration(nullptr, nullptr);
}

// Every action is created here and stored in FActions under its TViewerAction value, which the
// Action(Which) lookups rely on. A negative ImageIndex means no icon. Otherwise the pair is kept
// in FActionImages so RefreshToolbarIcons can set the icon again. Item, when given, shows this
// action as its default, so the button and the action share text, icon, check and enabled state.
QAction* TFrameViewer::NewAction(TViewerAction Which, QToolButton* Item, int ImageIndex,
                                 std::function<void()> Handler) {
  auto* Action = new QAction(this);
  FActions[int(Which)] = Action;
  // The handler is moved into the slot lambda, and the triggered checked flag is ignored.
  connect(Action, &QAction::triggered, this, [H = std::move(Handler)] { H(); });
  if (ImageIndex >= 0) {
    Action->setIcon(FImageListToolbar->Icon(ImageIndex));
    FActionImages.emplace_back(Action, ImageIndex);
  }
  if (Item) Item->setDefaultAction(Action);
  return Action;
}

void TFrameViewer::BuildToolbar() {
  auto Button = [this](const char* Name) {
    auto* B = new QToolButton(FToolbarMain);
    B->setObjectName(QString::fromLatin1(Name));
    B->setAutoRaise(true);
    return B;
  };
  // The tracking button shows the current mode's picture and drops its menu down.
  FToolButtonViewTracking = Button("ToolButtonViewTracking");
  // InstantPopup opens the menu on click instead of triggering an action. UpdateActions puts the
  // current mode's picture on the button.
  FToolButtonViewTracking->setPopupMode(QToolButton::InstantPopup);
  auto* TrackingMenu = new QMenu(FToolButtonViewTracking);
  FToolButtonViewTracking->setMenu(TrackingMenu);
  FToolbarMain->addWidget(FToolButtonViewTracking);

  // The lock toggles by reading the engine's state, not the action's check mark, so the two cannot
  // drift apart. UpdateActions later sets the check from the engine.
  QAction* Lock =
      NewAction(TViewerAction::Lock100, nullptr, ImageLock100, [this] { SetLockAt100(!FViewer->GetLockAt100()); });
  Lock->setCheckable(true);
  TrackingMenu->addAction(Lock);
  TrackingMenu->addSeparator();
  // Handlers and ByMode are indexed by mode value, so the NavTracking constants listed in the loop
  // must be 0 to 7 in this order. Chosen from the menu, only none, chart-up and north-up do
  // anything. The others have empty handlers and are the entries the constructor hides.
  const std::function<void()> Handlers[8] = {
      [this] { SetTrackingMode(NavTrackingNone); }, [] {}, [this] { SetTrackingMode(NavTrackingChartUp); }, [] {},
      [] {}, [] {}, [this] { SetTrackingMode(NavTrackingNorthUp); }, [] {}};
  const TViewerAction ByMode[8] = {TViewerAction::TrackingNone,    TViewerAction::TrackingCentre,
                                   TViewerAction::TrackingChartUp, TViewerAction::TrackingCourseUp,
                                   TViewerAction::TrackingHeadUp,  TViewerAction::TrackingLegUp,
                                   TViewerAction::TrackingNorthUp, TViewerAction::TrackingPolar};
  for (int32_t Mode : {NavTrackingNone, NavTrackingCentre, NavTrackingChartUp, NavTrackingCourseUp, NavTrackingHeadUp,
                       NavTrackingLegUp, NavTrackingNorthUp, NavTrackingPolar}) {
    FActionTracking[Mode] = NewAction(ByMode[Mode], nullptr, TrackingImageFirst + Mode, Handlers[Mode]);
    FActionTracking[Mode]->setCheckable(true);
    TrackingMenu->addAction(FActionTracking[Mode]);
  }
  TrackingMenu->addSeparator();
  QAction* AutoCursorAction = NewAction(TViewerAction::AutoCursor, nullptr, ImageAutoCursor,
                                        [this] { SetAutoCursor(!FViewer->GetAutoCursor()); });
  AutoCursorAction->setCheckable(true);
  TrackingMenu->addAction(AutoCursorAction);
  FToolbarMain->addSeparator();

  auto* ZoomIn = Button("ToolButtonViewZoomIn");
  // Zoom in applies a factor of 2.0 around the view's centre pixel, and zoom out applies 0.5.
  // UpdateView follows each change.
  NewAction(TViewerAction::ZoomIn, ZoomIn, ImageZoomIn, [this] {
    FViewer->ZoomAt(2.0, *FViewer->GetViewCenterPixel());
    FViewer->UpdateView();
  });
  FToolbarMain->addWidget(ZoomIn);
  auto* ZoomOut = Button("ToolButtonViewZoomOut");
  NewAction(TViewerAction::ZoomOut, ZoomOut, ImageZoomOut, [this] {
    FViewer->ZoomAt(0.5, *FViewer->GetViewCenterPixel());
    FViewer->UpdateView();
  });
  FToolbarMain->addWidget(ZoomOut);
  FToolbarMain->addSeparator();

  auto* Darker = Button("ToolButtonViewChartDarker");
  // Darker and lighter step FChartVisibility by one in each direction. Any limit on the value is
  // up to SetChartVisibility.
  NewAction(TViewerAction::ChartDarker, Darker, ImageChartDarker, [this] { SetChartVisibility(FChartVisibility - 1); });
  FToolbarMain->addWidget(Darker);
  auto* Lighter = Button("ToolButtonViewChartLighter");
  NewAction(TViewerAction::ChartLighter, Lighter, ImageChartLighter,
            [this] { SetChartVisibility(FChartVisibility + 1); });
  FToolbarMain->addWidget(Lighter);
  FToolbarMain->addSeparator();

  auto* VectorsButton = Button("ToolButtonViewVectors");
  QAction* VectorsAction = NewAction(TViewerAction::Vectors, VectorsButton, ImageVectors, [this] {
    // XOR flips only the vector bit and keeps the other GPS options. UpdateActions then sets the
    // button's check mark from the new options.
    SetGPSFlags(FViewer->GetGPSOptions() ^ NavGPSVectors);
    UpdateActions();
  });
  VectorsAction->setCheckable(true);
  FToolbarMain->addWidget(VectorsButton);
  FToolbarMain->addSeparator();

  // The combos take focus only on a click, never from Tab. They show up to 24 rows and are sized
  // to MinChars characters (28 for charts, 18 for collections) instead of their longest item.
  auto Combo = [this](const char* Name, int MinChars) {
    auto* C = new QComboBox(FToolbarMain);
    C->setObjectName(QString::fromLatin1(Name));
    C->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    C->setMinimumContentsLength(MinChars);
    C->setMaxVisibleItems(24);
    C->setFocusPolicy(Qt::ClickFocus);
    return C;
  };
  FComboBoxCharts = Combo("ComboBoxCharts", 28);
  connect(FComboBoxCharts, &QComboBox::activated, this, &TFrameViewer::ComboBoxChartsItemClick);
  // addWidget returns the QAction that stands for the combo in the toolbar. UpdateActions enables
  // and disables the combo through it.
  FToolButtonChartSelect = FToolbarMain->addWidget(FComboBoxCharts);
  FToolButtonChartSelect->setObjectName(QStringLiteral("ToolButtonChartSelect"));
  FComboBoxChartCollections = Combo("ComboBoxChartCollections", 18);
  connect(FComboBoxChartCollections, &QComboBox::activated, this, &TFrameViewer::ComboBoxChartCollectionsItemClick);
  FToolButtonChartCollectionSelect = FToolbarMain->addWidget(FComboBoxChartCollections);
  FToolButtonChartCollectionSelect->setObjectName(QStringLiteral("ToolButtonChartCollectionSelect"));
  FToolbarMain->addSeparator();

  auto* Manager = Button("ToolbuttonChartManager");
  NewAction(TViewerAction::ChartManager, Manager, ImageChartManager, [this] { ShowChartManager(); });
  FToolbarMain->addWidget(Manager);
}

// These actions have no toolbar button and no icon. BuildPopupMenu adds these same objects to the
// popup, and anything else can reach them through Action(Which).
void TFrameViewer::BuildActions() {
  using A = TViewerAction;
  // Pan returns a handler that moves the view by a fixed 50-pixel step along one axis, with DX and
  // DY captured by value.
  const auto Pan = [this](int32_t DX, int32_t DY) { return [this, DX, DY] { FViewer->Pan(DX, DY); }; };
  NewAction(A::PutChartUpright, nullptr, -1, [this] { PutChartUpright(); });
  NewAction(A::HideChartBorder, nullptr, -1, [this] { SetChartBorderHidden(true); });
  NewAction(A::ShowChartBorder, nullptr, -1, [this] { SetChartBorderHidden(false); });
  NewAction(A::FindGPSPosition, nullptr, -1, [this] { FindGPSPosition(); });
  NewAction(A::SetGPSTrackingPosition, nullptr, -1, [this] { SetTrackingPointAtMouse(); });
  NewAction(A::SetGPSPosition, nullptr, -1, [this] { SetGPSPositionAtMouse(); });
  NewAction(A::ResetChartOrder, nullptr, -1, [this] { ResetChartOrder(); });
  NewAction(A::SendToBack, nullptr, -1, [this] {
    // With no active layer, nullptr is sent back, the same value ResetChartOrder passes.
    const IZRC2ChartLayer* Layer = FViewer->GetActiveChart();
    SendChartToBack(Layer ? Layer->GetChart() : nullptr);
  });
  NewAction(A::Zoom100, nullptr, -1, [this] { ZoomTo100(); });
  NewAction(A::ClearDistance, nullptr, -1, [this] {
    FViewer->ClearDistancePoints();
    RaiseViewChanged();
  });
  NewAction(A::DeleteDistancePoint, nullptr, -1, [this] {
    // The index was captured when the menu opened, and a negative one means no point was under the
    // mouse. Setting it to -1 after the delete makes a second trigger do nothing.
    if (FAtMouse.DistancePoint < 0) return;
    FViewer->DeleteDistancePoint(FAtMouse.DistancePoint);
    FAtMouse.DistancePoint = -1;
    RaiseViewChanged();
  });
  NewAction(A::StopRoute, nullptr, -1, [this] { FEnv.StopRoute(); });
  NewAction(A::DeleteRoute, nullptr, -1, [this] {
    // RouteAtMouse returns the snapshot route only while it is still shown. A route with no stored
    // route is left alone.
    if (INavRoute* Route = RouteAtMouse(); Route && Route->GetStoredRoute())
      FEnv.DeleteRoute(Route->GetStoredRoute(), true);
  });
  NewAction(A::EditRoute, nullptr, -1, [this] {
    // Editing an existing route and starting a new one both go through OnEditRoute: the route with
    // no position here, and nullptr with the mouse position for NewRoute.
    if (INavRoute* Route = RouteAtMouse(); Route && OnEditRoute) OnEditRoute(this, Route, nullptr);
  });
  NewAction(A::StartRoute, nullptr, -1, [this] {
    if (INavRoute* Route = RouteAtMouse()) FEnv.StartRoute(Route);
  });
  NewAction(A::RouteOverview, nullptr, -1, [this] {
    if (INavRoute* Route = RouteAtMouse()) TFormRouteInfo::Execute(Route, &FEnv);
  });
  NewAction(A::NewRoute, nullptr, -1, [this] {
    // The position is copied into a local first, so the pointer handed to OnEditRoute stays valid
    // for the whole call.
    const TGeoPoint Position = *FViewer->GetMousePosition();
    if (OnEditRoute) OnEditRoute(this, nullptr, &Position);
  });
  NewAction(A::DeleteRoutePoint, nullptr, -1, [this] {
    if (INavRoutePoint* Point = RoutePointAtMouse()) FEnv.DeleteRoutePoint(Point->GetWaypoint());
  });
  NewAction(A::NavigateToRoutePoint, nullptr, -1, [this] {
    if (INavRoutePoint* Point = RoutePointAtMouse()) FEnv.SetActiveRoutePoint(Point);
  });
  NewAction(A::PanDown, nullptr, -1, Pan(0, -50));
  NewAction(A::PanLeft, nullptr, -1, Pan(50, 0));
  NewAction(A::PanRight, nullptr, -1, Pan(-50, 0));
  NewAction(A::PanUp, nullptr, -1, Pan(0, 50));
  NewAction(A::Properties, nullptr, -1, [this] { ShowProperties(); });
  NewAction(A::DeleteWaypoint, nullptr, -1, [this] { DeleteWaypointAtMouse(); });
  NewAction(A::EditWaypoint, nullptr, -1, [this] { EditWaypointAtMouse(); });
  NewAction(A::NavigateToWaypoint, nullptr, -1, [this] {
    if (IWaypoint* Waypoint = WaypointAtMouse()) FEnv.GoToWaypoint(Waypoint);
  });
  NewAction(A::NewWaypoint, nullptr, -1, [this] { NewWaypointAtMouse(); });
}

// UpdateActions runs afterwards because the tracking button's icon is not in FActionImages;
// UpdateActions sets it from the current mode.
void TFrameViewer::RefreshToolbarIcons() {
  for (const auto& [Action, Index] : FActionImages) Action->setIcon(FImageListToolbar->Icon(Index));
  UpdateActions();
}

void TFrameViewer::ApplyThemeColors() {
  SetBackground(*FDockTop, FDockColor);
  SetBackground(*FPanelToolbarCollapse, FCollapseColor);
}

// Static listener: Data is the frame passed to AddListener. The screen and the integer are not
// used, and the colours are simply applied again.
void TFrameViewer::NightScreenChanged(void* Data, INightScreen*, int32_t) {
  static_cast<TFrameViewer*>(Data)->ApplyThemeColors();
}

// Sets the current language's text on every action, combo and tooltip. The constructor runs it
// once everything exists.
void TFrameViewer::UpdateLanguage() {
  ActionChartManager()->setText(LangStr(TextChartManager));
  ActionAutoCursor()->setText(LangStr(TextAutoCursor));
  for (int32_t Mode = 0; Mode < 8; ++Mode) FActionTracking[Mode]->setText(LangStr(TextTracking[Mode]));
  ActionZoomIn()->setText(LangStr(TextZoomIn));
  ActionZoomIn()->setToolTip(LangStr(TextZoomIn));
  ActionZoomOut()->setText(LangStr(TextZoomOut));
  // Zoom out's tooltip uses HintZoomOut, which differs from its menu text only in capitals in the
  // first language.
  ActionZoomOut()->setToolTip(LangStr(HintZoomOut));
  ActionLock100()->setText(LangStr(TextLock100));
  ActionChartDarker()->setToolTip(LangStr(HintChartDarker));
  ActionChartLighter()->setToolTip(LangStr(HintChartLighter));
  ActionVectors()->setToolTip(LangStr(HintVectors));
  FComboBoxCharts->setToolTip(LangStr(HintSelectChart));
  FComboBoxCharts->setPlaceholderText(LangStr(TextChartSelect));
  FComboBoxChartCollections->setToolTip(LangStr(HintSelectCollection));
  FComboBoxChartCollections->setPlaceholderText(LangStr(TextCollectionSelect));
  FToolButtonViewTracking->setToolTip(LangStr(HintTracking));
  using A = TViewerAction;
  using P = TViewerPopupItem;
  // Popup captions are taken with an empty state here, which gives state-free texts for the
  // actions. Each pair links an action to the popup item whose caption it carries.
  const TViewerPopupState None;
  for (const auto& [Which, Item] : {std::pair{A::PutChartUpright, P::PutChartUpright},
                                    {A::FindGPSPosition, P::FindGPS},
                                    {A::SetGPSTrackingPosition, P::SetTrackingPosition},
                                    {A::SetGPSPosition, P::SetGPS},
                                    {A::ResetChartOrder, P::ResetChartOrder},
                                    {A::SendToBack, P::SendToBack},
                                    {A::Zoom100, P::Zoom100},
                                    {A::DeleteDistancePoint, P::DeleteDistancePoint},
                                    {A::StopRoute, P::StopRoute},
                                    {A::DeleteRoute, P::DeleteRoute},
                                    {A::EditRoute, P::EditRoute},
                                    {A::StartRoute, P::StartRoute},
                                    {A::RouteOverview, P::RouteOverview},
                                    {A::NewRoute, P::NewRoute},
                                    {A::DeleteRoutePoint, P::DeleteRoutePoint},
                                    {A::NavigateToRoutePoint, P::NavigateToRoutePoint},
                                    {A::Properties, P::Properties},
                                    {A::DeleteWaypoint, P::DeleteWaypoint},
                                    {A::EditWaypoint, P::EditWaypoint},
                                    {A::NavigateToWaypoint, P::NavigateToWaypoint},
                                    {A::NewWaypoint, P::NewWaypoint}})
    Action(Which)->setText(ViewerPopupCaption(Item, None));
  // The two border actions share one popup item. ViewerPopupBorderCaption(true) goes on the hiding
  // action and (false) on the showing one, matching how BuildPopupMenu picks between them.
  Action(A::HideChartBorder)->setText(ViewerPopupBorderCaption(true));
  Action(A::ShowChartBorder)->setText(ViewerPopupBorderCaption(false));
  Action(A::ClearDistance)->setText(LangStr(TextClearDistance));
}

// Copies the environment's four unit choices into the engine. Calling it again picks up later
// changes.
void TFrameViewer::ApplyUnits() {
  FViewer->SetDepthUnit(FEnv.DepthUnit);
  FViewer->SetDistanceLargeUnit(FEnv.DistanceLargeUnit);
  FViewer->SetDistanceSmallUnit(FEnv.DistanceSmallUnit);
  FViewer->SetSpeedUnit(FEnv.SpeedUnit);
}

void TFrameViewer::UpdateGRIB() { FViewer->UpdateGRIB(); }

// Sets enabled and checked states from the engine and boat. The same QAction objects sit in the
// toolbar, the tracking drop-down and the popup, so all of them follow.
void TFrameViewer::UpdateActions() {
  const bool CanPan = FViewer->CanPan(), CanZoom = FViewer->CanZoom();
  // A chart can be chosen only when the view has charts and can pan. A collection can be chosen
  // whenever the combo has any.
  FToolButtonChartSelect->setEnabled(FViewer->GetChartCount() > 0 && CanPan);
  FToolButtonChartCollectionSelect->setEnabled(FComboBoxChartCollections->count() > 0);
  FToolButtonViewTracking->setEnabled(FViewer->CanTrack());
  ActionZoomIn()->setEnabled(CanZoom);
  ActionZoomOut()->setEnabled(CanZoom);
  const int32_t Mode = FViewer->GetTrackingMode();
  // Lock at 100% is enabled only while tracking is active and the mode is not none.
  ActionLock100()->setEnabled(FViewer->IsTrackingActive() && Mode != NavTrackingNone);
  ActionLock100()->setChecked(FViewer->GetLockAt100());
  ActionAutoCursor()->setChecked(FViewer->GetAutoCursor());
  // All tracking entries are unchecked first, then the current one is checked and its picture put
  // on the drop-down button. A mode outside 0 to 7 leaves none checked and keeps the button's icon
  // as it was.
  for (QAction* A : FActionTracking) A->setChecked(false);
  if (Mode >= 0 && Mode < 8) {
    FActionTracking[Mode]->setChecked(true);
    FToolButtonViewTracking->setIcon(FImageListToolbar->Icon(TrackingImageFirst + Mode));
  }
  ActionVectors()->setChecked((FViewer->GetGPSOptions() & NavGPSVectors) != 0);
  Action(TViewerAction::Zoom100)->setEnabled(CanZoom);
  for (TViewerAction Pan :
       {TViewerAction::PanDown, TViewerAction::PanLeft, TViewerAction::PanRight, TViewerAction::PanUp})
    Action(Pan)->setEnabled(CanPan);
  // Clearing distances needs a calibrated view, and stopping a route needs a boat with a router.
  Action(TViewerAction::ClearDistance)->setEnabled(FViewer->GetCalibration() != nullptr);
  Action(TViewerAction::StopRoute)->setEnabled(FEnv.Boat && FEnv.Boat->GetRouter());
}

// ---- Engine callbacks and events

void TFrameViewer::RaiseViewerEvent(int32_t Code, void* Object) {
  // Wraps the code and object in an event and hands it to OnViewerEvent when that is set; without
  // a handler nothing happens.
  TNavViewerEvent E{Code, Object};
  if (OnViewerEvent) OnViewerEvent(this, E);
}

void TFrameViewer::RaiseViewChanged() {
  if (OnViewChanged) OnViewChanged(this);
}

// Engine events on route points go to the environment, and every other code is passed on unchanged
// through RaiseViewerEvent. Stored treats the event's object as a route point and returns its
// waypoint, or nullptr for a null object. Moved and Delete skip a null result. Selected passes it
// on, so nullptr can reach SelectRoutePoint.
void TFrameViewer::ViewerCallback(void* Data, const TNavViewerEvent& Event) {
  auto* Self = static_cast<TFrameViewer*>(Data);
  THarvex4NavEnv& Env = Self->FEnv;
  auto Stored = [&Event] {
    auto* Point = static_cast<INavRoutePoint*>(Event.Object);
    return Point ? Point->GetWaypoint() : nullptr;
  };
  switch (Event.Code) {
    case NavEventRoutePointMoved:
      if (IWaypointRoutePoint* P = Stored()) Env.EditRoutePointChanged(P);
      break;
    case NavEventRoutePointAdded:
    case NavEventRoutePointInserted:
      Env.EditRouteChanged();
      break;
    case NavEventRoutePointDelete:
      if (IWaypointRoutePoint* P = Stored()) Env.DeleteRoutePoint(P);
      break;
    case NavEventRoutePointSelected:
      Env.SelectRoutePoint(Stored());
      break;
    default:
      Self->RaiseViewerEvent(Event.Code, Event.Object);
      break;
  }
}

void TFrameViewer::ViewerNotify(void* Data, const TNavViewerEvent& Notify) {
  auto* Self = static_cast<TFrameViewer*>(Data);
  // The handler gets a local copy instead of the engine's reference, so it can keep or change its
  // event without touching the engine's.
  const TNavViewerEvent Copy = Notify;
  if (Self->OnNotify) Self->OnNotify(Self, Copy);
}

// ---- Mouse, cursor and keys

void TFrameViewer::UpdateCursor(uint8_t Shift) {
  // Cursor priority, first match wins. Dragging the view shows the open hand. In route edit mode,
  // a hit on a point shows the open hand, and a hit on a leg, append or delete mark shows the
  // pointing hand; with no hit, Ctrl gives a cross. After that, a waypoint, a distance point in
  // distance mode or any object-at-mouse test gives the pointing hand, and anything else gets the
  // arrow. Example: route edit, no hit, Ctrl held gives the cross even over a waypoint.
  const TNavViewerControl& V = *FViewer;
  auto Choose = [&]() -> int {
    if (V.GetMouseState() == NavMouseStateDragView) return crChartHandPan;
    if (V.GetMouseMode() == NavMouseRouteEdit) {
      const int32_t Hit = V.GetRouteEditHit();
      if (Hit == NavRouteHitPoint) return crChartHandPan;
      if (Hit == NavRouteHitLeg || Hit == NavRouteHitAppend || Hit == NavRouteHitDelete) return crChartHandPoint;
      if (Shift & ViewerCtrl) return Qt::CrossCursor;
    }
    if (V.GetWaypointAtMouse()) return crChartHandPoint;
    if (V.GetMouseMode() == NavMouseDistance && V.GetDistancePointAtMouse() >= 0) return crChartHandPoint;
    if (V.IsObjectAtMouseI() || V.IsObjectAtMouseJ() || V.IsObjectAtMouseB() || V.IsObjectAtMouseE() ||
        V.IsObjectAtMouseC() || V.IsObjectAtMouseH() || V.IsObjectAtMouseF() || V.IsObjectAtMouseG() ||
        V.IsObjectAtMouseA() || V.IsObjectAtMouseD())
      return crChartHandPoint;
    return Qt::ArrowCursor;
  };
  // On the view alone: an application-wide cursor would outlive the view and hide every other.
  FViewer->setCursor(ViewerCursor(Choose()));
}

void TFrameViewer::ViewerMouseDown(uint8_t, uint8_t Shift) { UpdateCursor(Shift); }

void TFrameViewer::ViewerMouseMove(uint8_t Shift) {
  // Status listeners are called only while the view has a calibration, twice, with 3 and then 0.
  // The cursor is updated on every move.
  if (FViewer->GetCalibration() && OnStatusChanged) {
    OnStatusChanged(FViewer, 3);
    OnStatusChanged(FViewer, 0);
  }
  UpdateCursor(Shift);
}

void TFrameViewer::ViewerMouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  // The right button opens the popup at the release point, and only while PopupEnabled is set. A
  // menu left with no items is not shown.
  if (Button == ViewerButtonRight && PopupEnabled) {
    BuildPopupMenu();
    if (!FPopupMenu->isEmpty()) FPopupMenu->popup(FViewer->mapToGlobal(QPoint(X, Y)));
  }
  UpdateCursor(Shift);
}

// If the chart moved to the front is now also the back chart, its back place is cleared, so this
// path never leaves one chart in both places. ApplyChartOrder then puts the order into effect.
// ResetChartOrder passes nullptr.
void TFrameViewer::BringChartToFront(IZRC2Chart* Chart) {
  FViewer->BringChartToFront(Chart);
  if (FViewer->GetFrontChart() && FViewer->GetFrontChart() == FViewer->GetBackChart()) FViewer->SendChartToBack(nullptr);
  FViewer->ApplyChartOrder();
}

// The mirror of BringChartToFront: a chart that ends up as both back and front loses its front
// place before the order is applied.
void TFrameViewer::SendChartToBack(IZRC2Chart* Chart) {
  FViewer->SendChartToBack(Chart);
  if (FViewer->GetBackChart() && FViewer->GetBackChart() == FViewer->GetFrontChart()) FViewer->BringChartToFront(nullptr);
  FViewer->ApplyChartOrder();
}

// Snapshot of what is under the mouse when the popup opens. The menu's commands act on this
// snapshot, not on whatever is under the mouse when a command is chosen. DistancePoint is an
// index, negative for none.
void TFrameViewer::TakeMouseTarget() {
  const TNavViewerControl& V = *FViewer;
  FAtMouse.Waypoint = V.GetWaypointAtMouse();
  FAtMouse.Route = V.GetRouteAtMouse();
  FAtMouse.RoutePoint = V.GetRoutePointAtMouse();
  FAtMouse.DistancePoint = V.GetDistancePointAtMouse();
}

// The menu stays open while the navigation ticks go on: what it was opened on may be gone when a
// command is chosen. Lists let go of deleted items, so being listed means being alive.
IWaypoint* TFrameViewer::WaypointAtMouse() const {
  IWaypoint* W = FAtMouse.Waypoint;
  return W && FEnv.VisibleWaypoints && FEnv.VisibleWaypoints->Find(W) ? W : nullptr;
}

// A route counts as shown when it is the edited route, the active route, or the planner's route
// for any stored route in the visible routes. With no visible-routes list or no planner manager,
// only the first two count. Null is never shown.
bool TFrameViewer::RouteShown(const INavRoute* Route) const {
  if (!Route) return false;
  if (Route == FViewer->GetEditRoute() || Route == FEnv.GetActiveRoute()) return true;
  if (!FEnv.VisibleRoutes || !FEnv.RoutePlannerManager) return false;
  for (int32_t I = 0; I < FEnv.VisibleRoutes->GetCount(); ++I)
    if (IWaypointRoute* Stored = FEnv.VisibleRoutes->GetItem(I);
        Stored && FEnv.RoutePlannerManager->FindRoute(Stored) == Route)
      return true;
  return false;
}

INavRoute* TFrameViewer::RouteAtMouse() const { return RouteShown(FAtMouse.Route) ? FAtMouse.Route : nullptr; }

INavRoutePoint* TFrameViewer::RoutePointAtMouse() const {
  INavRoutePoint* P = FAtMouse.RoutePoint;
  if (!P) return nullptr;
  // The point's route must still be shown and still hold the point.
  for (INavRoute* Route : {FAtMouse.Route, FViewer->GetEditRoute(), FEnv.GetActiveRoute()})
    if (RouteShown(Route) && Route->IndexOf(P) >= 0) return P;
  // None of the three routes is still shown with the point in it, so the stale point is not handed
  // out.
  return nullptr;
}

// Rebuilt on each right click. The target is captured, the state S is filled from the engine, the
// boat and the snapshot, and each item's visibility and enabled state come from ViewerPopupRule.
// Without a calibration the menu ends after the chart items.
void TFrameViewer::BuildPopupMenu() {
  using I = TViewerPopupItem;
  using A = TViewerAction;
  FPopupMenu->clear();
  TakeMouseTarget();
  TNavViewerControl& V = *FViewer;
  TViewerPopupState S;
  S.ChartsAtMouse = V.GetChartAtMouseCount();
  S.FrontOrBackSet = V.GetFrontChart() || V.GetBackChart();
  IZRC2ChartLayer* Active = V.GetActiveChart();
  S.ChartActive = Active != nullptr;
  S.BorderShown = Active && !Active->GetBorderHidden();
  S.CanZoom = V.CanZoom();
  S.CanPan = V.CanPan();
  S.TrackingActive = V.IsTrackingActive();
  S.TrackingMode = V.GetTrackingMode();
  S.Calibrated = V.GetCalibration() != nullptr;
  S.AutoCursor = V.GetAutoCursor();
  S.MouseMode = V.GetMouseMode();
  // Following means the boat has a router. The position and communication fields of S are set only
  // when there is a boat, and otherwise keep their defaults.
  const INavRouter* Router = FEnv.Boat ? FEnv.Boat->GetRouter() : nullptr;
  S.Following = Router != nullptr;
  if (INavBoat* Boat = FEnv.Boat.get()) {
    S.PositionValid = Boat->IsPositionValid();
    S.CommunicationClosed = Boat->GetCommunicationState() == 0;
  }
  // Route and point flags come from the snapshot without checking it again. They only shape the
  // menu, and the commands check once more through RouteAtMouse and RoutePointAtMouse.
  if (const INavRoute* Route = FAtMouse.Route) {
    S.Route = true;
    S.RouteEditBlocked = Route->IsEditBlocked();
    S.RouteGoTo = Route->IsGoToRoute();
    S.RouteIsEdited = Route == V.GetEditRoute();
    S.RouteIsActive = Route == FEnv.GetActiveRoute();
  }
  if (const INavRoutePoint* Point = FAtMouse.RoutePoint) {
    S.RoutePoint = true;
    S.PointOnFollowedRoute = Router && Point->GetRoute() == Router->GetRoute();
    S.PointOnEditedRoute = Point->GetRoute() == V.GetEditRoute();
  }
  S.RouteEditHit = V.GetRouteEditHit();
  S.Waypoint = FAtMouse.Waypoint != nullptr;
  S.WaypointReadOnly = S.Waypoint && FAtMouse.Waypoint->IsReadOnly();
  S.DistancePoint = FAtMouse.DistancePoint >= 0;

  // Items bound to an action show and enable it, as the toolbar and main menu do.
  auto Add = [&](QMenu* Menu, I Item, A Which) {
    // Bound is the shared action, so the enabled state set here also shows on every other place
    // that holds this action, until something sets it again.
    const TViewerPopupRule Rule = ViewerPopupRule(Item, S);
    if (!Rule.Shown) return;
    QAction* Bound = Action(Which);
    Bound->setEnabled(Rule.Enabled);
    Menu->addAction(Bound);
  };
  // One item per chart under the mouse, named as the user knows it.
  auto ChartMenu = [&](I Item, void (TFrameViewer::*Effect)(IZRC2Chart*)) {
    // The submenu's enabled state follows the item's rule. Each chart's entry captures that
    // chart's pointer and calls Effect on it when chosen. Layers without a chart are skipped.
    QMenu* Sub = FPopupMenu->addMenu(ViewerPopupCaption(Item, S));
    Sub->setEnabled(ViewerPopupRule(Item, S).Enabled);
    for (int32_t K = 0; K < S.ChartsAtMouse; ++K) {
      const IZRC2ChartLayer* Layer = V.GetChartAtMouse(K);
      IZRC2Chart* Chart = Layer ? Layer->GetChart() : nullptr;
      if (!Chart) continue;
      connect(Sub->addAction(MenuItemText(GetChartName(Chart))), &QAction::triggered, this,
              [this, Effect, Chart] { (this->*Effect)(Chart); });
    }
  };
  ChartMenu(I::BringToFront, &TFrameViewer::BringChartToFront);
  Add(FPopupMenu, I::SendToBack, A::SendToBack);
  Add(FPopupMenu, I::ResetChartOrder, A::ResetChartOrder);
  FPopupMenu->addSeparator();
  ChartMenu(I::HideChart, &TFrameViewer::HideChart);
  FPopupMenu->addSeparator();
  Add(FPopupMenu, I::PutChartUpright, A::PutChartUpright);
  Add(FPopupMenu, I::Zoom100, A::Zoom100);
  // One menu place serves the border: hide is offered when the active chart shows its border, and
  // show otherwise.
  Add(FPopupMenu, I::ChartBorder, S.ChartActive && S.BorderShown ? A::HideChartBorder : A::ShowChartBorder);
  // The route, waypoint, distance, GPS and properties items all need a calibrated view.
  if (!S.Calibrated) return;
  FPopupMenu->addSeparator();
  QMenu* Route = FPopupMenu->addMenu(ViewerPopupCaption(I::Route, S));
  Add(Route, I::NewRoute, A::NewRoute);
  Route->addSeparator();
  Add(Route, I::EditRoute, A::EditRoute);
  Add(Route, I::DeleteRoute, A::DeleteRoute);
  Route->addSeparator();
  Add(Route, I::NavigateToRoutePoint, A::NavigateToRoutePoint);
  Add(Route, I::DeleteRoutePoint, A::DeleteRoutePoint);
  Route->addSeparator();
  Add(Route, I::StartRoute, A::StartRoute);
  Add(Route, I::StopRoute, A::StopRoute);
  Route->addSeparator();
  Add(Route, I::RouteOverview, A::RouteOverview);
  QMenu* Waypoint = FPopupMenu->addMenu(ViewerPopupCaption(I::Waypoint, S));
  Add(Waypoint, I::NewWaypoint, A::NewWaypoint);
  Waypoint->addSeparator();
  Add(Waypoint, I::EditWaypoint, A::EditWaypoint);
  Add(Waypoint, I::DeleteWaypoint, A::DeleteWaypoint);
  Waypoint->addSeparator();
  Add(Waypoint, I::NavigateToWaypoint, A::NavigateToWaypoint);
  FPopupMenu->addSeparator();
  Add(FPopupMenu, I::DeleteDistancePoint, A::DeleteDistancePoint);
  FPopupMenu->addSeparator();
  QMenu* GPS = FPopupMenu->addMenu(ViewerPopupCaption(I::GPS, S));
  Add(GPS, I::FindGPS, A::FindGPSPosition);
  Add(GPS, I::SetGPS, A::SetGPSPosition);
  Add(GPS, I::SetTrackingPosition, A::SetGPSTrackingPosition);
  FPopupMenu->addSeparator();
  Add(FPopupMenu, I::Properties, A::Properties);
}

// Clears the back place and then the front place with nullptr. Each of those calls already applies
// the order, and the last ApplyChartOrder applies it once more.
void TFrameViewer::ResetChartOrder() {
  SendChartToBack(nullptr);
  BringChartToFront(nullptr);
  FViewer->ApplyChartOrder();
}

// Clears this view's bit from the use mask of every combo entry that shows Chart, then has the
// installed charts apply the selection. With no chart or no installed charts nothing changes, and
// only charts listed in the combo are reached this way.
void TFrameViewer::HideChart(IZRC2Chart* Chart) {
  if (!Chart || !FEnv.InstalledCharts) return;
  for (int I = 0; I < FComboBoxCharts->count(); ++I) {
    // The item data holds the TInstalledChart pointer as an integer, as FillChartList stores it.
    auto* Entry = reinterpret_cast<TInstalledChart*>(FComboBoxCharts->itemData(I).value<quintptr>());
    if (Entry && Entry->Chart.get() == Chart) Entry->UseMask &= uint16_t(~FViewerBit);
  }
  FEnv.InstalledCharts->ApplySelection(true);
}

// Turns the view to the active chart's own rotation. With no active chart nothing happens.
void TFrameViewer::PutChartUpright() {
  const IZRC2ChartLayer* Layer = FViewer->GetActiveChart();
  const IZRC2Chart* Chart = Layer ? Layer->GetChart() : nullptr;
  if (!Chart) return;
  FViewer->SetRotation(Chart->GetRotation());
}

void TFrameViewer::SetChartBorderHidden(bool Hidden) {
  IZRC2ChartLayer* Layer = FViewer->GetActiveChart();
  if (!Layer) return;
  Layer->SetBorderHidden(Hidden);
  FViewer->Update();
}

void TFrameViewer::SetGPSPositionAtMouse() {
  if (!FEnv.Boat) return;
  const TGeoPoint P = *FViewer->GetMousePosition();
  FEnv.Boat->SetPosition(P.Latitude, P.Longitude);
  // A boat with a position can be tracked: the tracking button is offered at once.
  UpdateActions();
  RaiseViewerEvent(ViewerEventGPSPositionSet, nullptr);
}

// Stores the mouse position as fractions of the calibration's width and height: mouse X 300 on a
// chart 1200 wide gives 0.25. The size check keeps both divisions defined. The fractions go to the
// engine and are written under the frame's name through WriteGPSPlotPosition.
void TFrameViewer::SetTrackingPointAtMouse() {
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  if (!C || C->GetWidth() <= 0 || C->GetHeight() <= 0) return;
  const TViewerPixelInt* Mouse = FViewer->GetMousePixel();
  const float X = float(Mouse->X / double(C->GetWidth())), Y = float(Mouse->Y / double(C->GetHeight()));
  FViewer->SetTrackingPoint(X, Y);
  WriteGPSPlotPosition(Name(), X, Y);
}

// Passes the geographic position and pixel under the mouse to SetPositionAtPixel, then refreshes.
// ViewerDblClick does the same when zooming is allowed.
void TFrameViewer::ZoomTo100() {
  const TViewerPixelInt* Mouse = FViewer->GetMousePixel();
  FViewer->SetPositionAtPixel(*FViewer->GetMousePosition(), TViewerPixel{double(Mouse->X), double(Mouse->Y)});
  FViewer->UpdateView();
}

// Asks first, with the waypoint's name in place of %s. Before the delete, the view's selection is
// cleared if it is this waypoint, OnWaypointDeleting runs and the snapshot forgets W, so nothing
// here keeps the pointer past Delete. Delete's error goes to RaiseKvError, and the event carries
// no object because W is gone.
void TFrameViewer::DeleteWaypointAtMouse() {
  IWaypoint* W = WaypointAtMouse();
  if (!W) return;
  const QString Question = LangStr(TextDeleteWaypoint).replace(QStringLiteral("%s"), GetWaypointItemName(W));
  if (MessageDlg(Question, mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
  if (FViewer->GetSelectedWaypoint() == W) FViewer->SetSelectedWaypoint(nullptr);
  // Windows that hold the waypoint let go of it before it dies.
  if (OnWaypointDeleting) OnWaypointDeleting(this, W);
  FAtMouse.Waypoint = nullptr;
  IKvError* Error = nullptr;
  W->Delete(Error);
  RaiseKvError(Error);
  RaiseViewerEvent(ViewerEventWaypointDeleted, nullptr);
}

// The edit dialog takes a list, so W goes in a one-item list. The edited event is raised only when
// the dialog returns true.
void TFrameViewer::EditWaypointAtMouse() {
  IWaypoint* W = WaypointAtMouse();
  if (!W) return;
  TKvPtr<IWaypointList> List(WaypointListCreate(0));
  List->Add(W);
  if (TFormWaypointEdit::Execute(List.get(), &FEnv)) RaiseViewerEvent(ViewerEventWaypointEdited, W);
}

// Binds the engine to the environment's waypoint manager, user database, boat, route planner and
// GRIB manager. The last three arguments are passed empty.
void TFrameViewer::UserDatabaseArrived() {
  FViewer->SetDataSources(FEnv.WaypointManager.get(), FEnv.UserDatabase, FEnv.Boat.get(),
                          FEnv.RoutePlannerManager.get(), FEnv.GRIBManager.get(), nullptr, 0, nullptr);
}

// The waypoint is created first, at the mouse position with 0 as the third value, and then the
// user edits it. If the dialog is not accepted, the waypoint is deleted again. Nothing happens
// unless WaitForUserDatabase returns true, and a failed add stops after its error is raised.
void TFrameViewer::NewWaypointAtMouse() {
  if (!FEnv.WaitForUserDatabase()) return;
  const TGeoPoint P = *FViewer->GetMousePosition();
  IKvError* Error = nullptr;
  IWaypoint* W = FEnv.UserDatabase->AddWaypoint({P.Latitude, P.Longitude, 0}, nullptr, Error);
  RaiseKvError(Error);
  if (!W) return;
  TKvPtr<IWaypointList> List(WaypointListCreate(0));
  List->Add(W);
  bool Accepted = false;
  try {
    Accepted = TFormWaypointEdit::Execute(List.get(), &FEnv);
  } catch (...) {
    // A dialog that failed was no OK: the waypoint goes as with Cancel, and the dialog's failure is
    // the one reported.
    IKvError* DeleteError = nullptr;
    W->Delete(DeleteError);
    throw;
  }
  if (Accepted) {
    RaiseViewerEvent(ViewerEventWaypointNew, W);
    return;
  }
  // Cancelled: the new waypoint is deleted, and any error from that delete is raised.
  W->Delete(Error);
  RaiseKvError(Error);
}

// A double click re-centres on the mouse position only in normal and route edit modes, and only
// when zooming is allowed. Other mouse modes ignore it.
void TFrameViewer::ViewerDblClick() {
  const int32_t Mode = FViewer->GetMouseMode();
  if ((Mode == NavMouseNormal || Mode == NavMouseRouteEdit) && FViewer->CanZoom()) {
    const TViewerPixelInt* Mouse = FViewer->GetMousePixel();
    FViewer->SetPositionAtPixel(*FViewer->GetMousePosition(), TViewerPixel{double(Mouse->X), double(Mouse->Y)});
    FViewer->UpdateView();
  }
}

void TFrameViewer::ViewerMouseWheel(int32_t X, int32_t Y, int32_t WheelDelta) {
  // Wheel turns are ignored when zooming is off or when the point, mapped into the frame, lies
  // outside it.
  if (!FViewer->CanZoom() || !rect().contains(FViewer->mapTo(this, QPoint(X, Y)))) return;
  TViewerPixel Pivot{double(X), double(Y)};
  TGeoMapPoint Tracked;
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  // While tracking is active and the tracked point converts to a pixel, that pixel becomes the
  // pivot instead of the mouse. A negative delta zooms by 0.5, and any other value, zero included,
  // by 2.0. Example: delta -120 while tracking halves the scale around the tracked point's pixel.
  if (FViewer->IsTrackingActive() && FViewer->GetTrackingPixel(Tracked) && C) {
    TGeoPixel P;
    if (C->CoordToPixel(Tracked, P)) Pivot = {P.X, P.Y};
  }
  FViewer->ZoomAt(WheelDelta < 0 ? 0.5 : 2.0, Pivot);
}

void TFrameViewer::ViewerKeyDown(int Key, uint8_t Shift, bool& Handled) {
  // When KeysEnabled is off, keys are ignored and Handled is left untouched. Only Shift, Alt and
  // Ctrl count, and they must match exactly: Ctrl+Enter opens the chart manager, Shift+Enter opens
  // the properties, and Ctrl+Shift+Enter does neither and returns unhandled.
  if (!KeysEnabled) return;
  const uint8_t Mods = Shift & (ViewerShift | ViewerAlt | ViewerCtrl);
  // Handled starts true, so every case that does not set it false is consumed, even if it ends up
  // doing nothing.
  Handled = true;
  switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (Mods == ViewerCtrl)
        ShowChartManager();
      else if (Mods == ViewerShift)
        ShowProperties();
      else
        Handled = false;
      return;
    case Qt::Key_Space:
      SetToolbarVisible(FToolbarMain->isHidden());
      return;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    case Qt::Key_6:
    case Qt::Key_7:
    case Qt::Key_8:
      // Keys 1 to 8 choose modes 0 to 7: Key_3 minus Key_1 gives 2. When the view cannot track,
      // the key is still consumed.
      if (FViewer->CanTrack()) SetTrackingMode(Key - Qt::Key_1);
      return;
    case Qt::Key_V:
      if (Mods == (ViewerCtrl | ViewerShift | ViewerAlt))
        ResetBoatVectors();
      else
        Handled = false;
      return;
    case Qt::Key_F5:
      FindGPSPosition();
      return;
    case Qt::Key_F6:
      // F6 puts the view's current position back at the view's centre pixel, only when both
      // panning and zooming are allowed.
      if (FViewer->CanPan() && FViewer->CanZoom())
        FViewer->SetPositionAtPixel(*FViewer->GetViewPosition(), *FViewer->GetViewCenterPixel());
      return;
    case Qt::Key_F8:
      SetLockAt100(!FViewer->GetLockAt100());
      return;
    case Qt::Key_F9:
      // Ctrl+F9 drops down the chart list and F9 alone the collection list. An empty list is not
      // dropped.
      if (Mods == ViewerCtrl && FComboBoxCharts->count() > 0)
        DropDownAtViewer(FComboBoxCharts);
      else if (Mods == 0 && FComboBoxChartCollections->count() > 0)
        DropDownAtViewer(FComboBoxChartCollections);
      return;
    default:
      Handled = false;
      return;
  }
}

void TFrameViewer::DropDownAtViewer(QComboBox* Combo) {
  Combo->showPopup();
  // The list is a window of its own: it moves to the view's corner.
  if (QWidget* Popup = Combo->view()->window(); Popup && Popup != window())
    Popup->move(FViewer->mapToGlobal(QPoint(10, 10)));
}

// Clears the current, both winds and CWD in the boat's navigation state, sets the heading and Run
// from the velocity's direction and speed, and writes the state back. With no boat or no
// navigation data nothing changes.
void TFrameViewer::ResetBoatVectors() {
  INavData* Data = FEnv.Boat ? FEnv.Boat->GetNavData() : nullptr;
  if (!Data) return;
  TNavDataState S = Data->GetState();
  S.Current = {};
  S.WindTrue = {};
  S.WindRelative = {};
  S.HeadingTrue = S.Velocity.Direction;
  S.Run = S.Velocity.Speed;
  S.CWD = 0;
  Data->SetState(S);
}

// Pans so the boat's position lands on the tracking point. The stored fractions are scaled by the
// calibration's size and 0.5 is subtracted: width 800 and X 0.5 give pixel 399.5. If any
// prerequisite is missing (pan, zoom, boat, position, calibration), nothing happens.
void TFrameViewer::FindGPSPosition() {
  TGeoPoint Position;
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  if (!FViewer->CanPan() || !FViewer->CanZoom() || !FEnv.Boat || !FEnv.Boat->GetPosition(Position) || !C) return;
  float X = 0, Y = 0;
  FViewer->GetTrackingPoint(X, Y);
  FViewer->SetPositionAtPixel(Position, TViewerPixel{C->GetWidth() * double(X) - 0.5, C->GetHeight() * double(Y) - 0.5});
}

// Opens the chart manager for this view's bit and caption, then refills the collection combo and
// tells listeners that charts and the view have changed.
void TFrameViewer::ShowChartManager() {
  if (!FEnv.InstalledCharts) return;
  ::ShowChartManager(*FEnv.InstalledCharts, FViewerBit, FCaption);
  // The dialog may have added, renamed or removed collections.
  FillChartCollectionList();
  if (OnChartsChanged) OnChartsChanged(this);
  RaiseViewChanged();
}

void TFrameViewer::ShowProperties() {
  // With no handler linked, an error message is shown instead of properties.
  if (OnFrameViewerProperties)
    OnFrameViewerProperties(this);
  else
    MessageDlg(LangStr(TextPropertiesNotLinked), mtError, {mbOK}, 0);
}

// A change of mouse mode is reported to listeners as a view change.
void TFrameViewer::SetViewerMode(int32_t Mode) {
  FViewer->SetMouseMode(Mode);
  RaiseViewChanged();
}

int32_t TFrameViewer::GetMouseMode() const { return FViewer->GetMouseMode(); }

// The route edit flags are the engine's route edit mode under another name.
int32_t TFrameViewer::GetRouteEditFlags() const { return FViewer->GetRouteEditMode(); }

void TFrameViewer::SetRouteEditFlags(int32_t Flags) { FViewer->SetRouteEditMode(Flags); }

// ---- Charts

void TFrameViewer::FillChartList(const TInstalledCharts& Charts) {
  // Rebuilds the chart combo from the installed charts and keeps the engine's chart set in step,
  // inside BeginUpdate and EndUpdate. A product is listed when its use mask shares a bit with the
  // viewer mask. It is added to the engine when its previous mask lacked that bit, and removed
  // when its previous mask had the bit and its mask now lacks it.
  FViewer->BeginUpdate();
  // Signals are blocked so that clearing the combo and setting its index again do not reach any
  // handlers.
  const QSignalBlocker Blocker(FComboBoxCharts);
  auto EntryOf = [this](int Index) {
    return reinterpret_cast<TInstalledChart*>(FComboBoxCharts->itemData(Index).value<quintptr>());
  };
  const int Selected = FComboBoxCharts->currentIndex();
  IZRC2Chart* Remembered = Selected >= 0 ? EntryOf(Selected)->Chart.get() : nullptr;
  FComboBoxCharts->clear();
  const uint16_t M = FViewer->GetViewerMask();
  for (int32_t I = 0; I < Charts.ProductCount(); ++I) {
    TInstalledChart* C = Charts.GetProduct(I);
    IZRC2Chart* Chart = C->Chart.get();
    if (C->UseMask & M) {
      FComboBoxCharts->addItem(C->DisplayName, QVariant::fromValue(reinterpret_cast<quintptr>(C)));
      if (!(C->PrevUseMask & M) && Chart) FViewer->AddChart(Chart);
    } else {
      // A chart that leaves the list is forgotten, so it cannot be chosen again below.
      if (Remembered && Remembered == Chart) Remembered = nullptr;
      if ((C->PrevUseMask & M) && Chart) FViewer->RemoveChart(Chart);
    }
  }
  int Found = -1;
  // The chart chosen before is searched for from the end, so the last matching entry wins. If it
  // is not found, index -1 leaves the combo with no choice.
  if (Remembered)
    for (int I = FComboBoxCharts->count() - 1; I >= 0 && Found < 0; --I)
      if (EntryOf(I)->Chart.get() == Remembered) Found = I;
  FComboBoxCharts->setCurrentIndex(Found);
  FViewer->EndUpdate();
}

// Choosing a chart selects it in the engine, turns tracking off and raises the chosen event with
// the chart. An index of -1 selects nullptr.
void TFrameViewer::ComboBoxChartsItemClick() {
  const int Index = FComboBoxCharts->currentIndex();
  IZRC2Chart* Chart =
      Index >= 0 ? reinterpret_cast<TInstalledChart*>(FComboBoxCharts->itemData(Index).value<quintptr>())->Chart.get()
                 : nullptr;
  FViewer->SelectChart(Chart);
  SetTrackingMode(NavTrackingNone);
  RaiseViewerEvent(ViewerEventChartChosen, Chart);
}

// Collections are read from the last index down and then stable-sorted by case-insensitive name,
// so equal names keep that reversed order: collections b, A, a at 0, 1, 2 are listed a, A, b.
// Index -1 leaves the placeholder showing, and each item's data is the collection pointer.
void TFrameViewer::FillChartCollectionList() {
  FComboBoxChartCollections->clear();
  IZRC2ChartCollectionManager* Manager = FEnv.InstalledCharts ? FEnv.InstalledCharts->CollectionManager() : nullptr;
  std::vector<std::pair<QString, IZRC2ChartCollection*>> List;
  if (Manager)
    for (int32_t I = Manager->GetCount() - 1; I >= 0; --I) {
      IZRC2ChartCollection* C = Manager->GetCollection(I);
      List.emplace_back(GetChartCollectionName(C), C);
    }
  // Sorted without regard to case; equal names all stay.
  std::stable_sort(List.begin(), List.end(), [](const auto& A, const auto& B) {
    return QString::compare(A.first, B.first, Qt::CaseInsensitive) < 0;
  });
  for (const auto& [Name, C] : List) FComboBoxChartCollections->addItem(Name, QVariant::fromValue(reinterpret_cast<quintptr>(C)));
  FComboBoxChartCollections->setCurrentIndex(-1);
}

void TFrameViewer::ComboBoxChartCollectionsItemClick() {
  const int Index = FComboBoxChartCollections->currentIndex();
  IZRC2ChartCollectionManager* Manager = FEnv.InstalledCharts ? FEnv.InstalledCharts->CollectionManager() : nullptr;
  if (Index < 0 || !Manager) return;
  auto* Collection = reinterpret_cast<IZRC2ChartCollection*>(FComboBoxChartCollections->itemData(Index).value<quintptr>());
  // The list may be older than the collections (the installed charts read again since): only a
  // collection the manager still holds is used.
  bool Held = false;
  for (int32_t I = 0; I < Manager->GetCount() && !Held; ++I) Held = Manager->GetCollection(I) == Collection;
  if (!Held) return;
  // The collection and this view's bit go to SetViewerCharts, and the selection is then applied as
  // HideChart does.
  FEnv.InstalledCharts->SetViewerCharts(Collection, FViewerBit);
  FEnv.InstalledCharts->ApplySelection(true);
}

void TFrameViewer::SelectFirstChart() {
  // FindChart(nullptr) may return no layer, and then nothing is selected.
  if (IZRC2ChartLayer* Layer = FViewer->FindChart(nullptr)) FViewer->SelectChart(Layer->GetChart());
}

void TFrameViewer::ShowChartInUse() {
  // Acts only while the combo shows no choice. It marks the entry whose chart is the active one,
  // searching from the end.
  if (FComboBoxCharts->currentIndex() >= 0) return;
  const IZRC2ChartLayer* Layer = FViewer->GetActiveChart();
  const IZRC2Chart* Chart = Layer ? Layer->GetChart() : nullptr;
  if (!Chart) return;
  for (int I = FComboBoxCharts->count() - 1; I >= 0; --I)
    if (reinterpret_cast<TInstalledChart*>(FComboBoxCharts->itemData(I).value<quintptr>())->Chart.get() == Chart) {
      // Shown, not chosen: choosing would end tracking.
      const QSignalBlocker Blocker(FComboBoxCharts);
      FComboBoxCharts->setCurrentIndex(I);
      return;
    }
}

void TFrameViewer::GPSFixChanged() {
  // With a valid fix, a view that has charts but no calibration yet gets its first chart selected,
  // and the view is then refreshed.
  if (FEnv.Boat && FEnv.Boat->IsPositionValid()) {
    if (!FViewer->GetCalibration() && FViewer->GetChartCount() > 0) SelectFirstChart();
    FViewer->UpdateView();
    FViewer->update();
  }
  // Tracking can begin with a fix and ends with it.
  UpdateActions();
}

void TFrameViewer::resizeEvent(QResizeEvent* Event) {
  TFrameScaled::resizeEvent(Event);
  // The engine's panel gets a quarter of the frame's width, with 210 as the minimum: width 1000
  // gives 250, and width 600 gives 150, which is raised to 210.
  FViewer->SetPanelWidth(std::max(210, static_cast<int>(std::lround(width() * 0.25))));
}

// When hot, the strip is filled with the dock colour and the chevron is drawn in full; otherwise
// the chevron is drawn at alpha 160 over the strip's own colour.
void TFrameViewer::PaintBoxToolbarCollapsePaint(QPainter& Canvas) {
  const QRectF R = FPaintBoxToolbarCollapse->rect();
  if (FCollapseHot) Canvas.fillRect(R, ToQ(FDockColor));
  Canvas.setRenderHint(QPainter::Antialiasing);
  QColor Glyph = FPaintBoxToolbarCollapse->palette().color(QPalette::WindowText);
  if (!FCollapseHot) Glyph.setAlpha(160);
  Canvas.setPen(QPen(Glyph, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A chevron at the top: up to fold the toolbar away, down to bring it back.
  const double CX = R.center().x(), Y = 7;
  // With the toolbar hidden, D is 1.5, so the ends sit at y 5.5 and the tip at 8.5, pointing down.
  // With it shown, D is -1.5 and the chevron points up.
  const double D = FToolbarMain->isHidden() ? 1.5 : -1.5;
  Canvas.drawPolyline(QPolygonF({QPointF(CX - 3.5, Y - D), QPointF(CX, Y + D), QPointF(CX + 3.5, Y - D)}));
}
