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
#include <core/LanguageStrings.h>
#include <core/NotAvailableYet.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>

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

constexpr TLanguageStrings TextChartManager = {
    "Chart manager...",       "Kaartbeheer...",          "Kartenverwaltung...",    "Gestionnaire de cartes...",
    "Gestor de cartas...",    "Gestione carte...",       "Søkortstyring...",       "Sjökortshanterare..."};
constexpr TLanguageStrings TextAutoCursor = {
    "Automatic cursor position",     "Automatische cursorpositie",  "Automatische Cursorposition",
    "Position automatique du curseur", "Posición automática del cursor", "Posizione automatica del cursore",
    "Automatisk markørposition",     "Automatisk markörposition"};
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
constexpr TLanguageStrings TextPropertiesNotLinked = {
    "OnFrameViewerProperties: Event not linked", "", "", "", "", "", "", ""};
// The toolbar theme's colours ($00BBGGRR): the dock behind the toolbar and the collapse button.
constexpr TColor ThemeDockColor = MakeTColor(0xE8, 0xEC, 0xF0);
constexpr TColor ThemeCollapseColor = MakeTColor(0xD2, 0xD9, 0xE0);
constexpr int CollapseWidth = 12;
constexpr int ToolbarImageSize = 16;

QColor ToQ(TColor C) { return QColor(TColorRed(C), TColorGreen(C), TColorBlue(C)); }

void SetBackground(QWidget& W, TColor Color) {
  QPalette P = W.palette();
  P.setColor(QPalette::Window, ToQ(Color));
  W.setPalette(P);
  W.setAutoFillBackground(true);
}

// ---- The toolbar's pictures, drawn at 16 x 16 ----

QImage NewPicture() {
  QImage I(ToolbarImageSize, ToolbarImageSize, QImage::Format_ARGB32_Premultiplied);
  I.fill(Qt::transparent);
  return I;
}

const QColor Ink(40, 60, 90);
const QColor Sea(70, 130, 200);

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
  const double Turn[8] = {0, 0, -25, 35, 50, -40, 0, 180};
  P.translate(8, 8);
  P.rotate(Turn[Mode]);
  P.setBrush(Mode == NavTrackingNorthUp ? QColor(200, 0, 0) : QColor(40, 90, 160));
  P.setPen(Qt::NoPen);
  P.drawPolygon(QPolygonF({QPointF(0, -6.5), QPointF(3, 3.5), QPointF(0, 1.5), QPointF(-3, 3.5)}));
  return I;
}

std::vector<QImage> ToolbarPictures() {
  std::vector<QImage> List = {Magnifier(true), Magnifier(false), Lock100(),      Shade(true),
                              Shade(false),    Vectors(),        ChartManagerPicture(), AutoCursor()};
  for (int32_t Mode = 0; Mode < 8; ++Mode) List.push_back(TrackingPicture(Mode));
  return List;
}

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

TFrameViewer::TFrameViewer(QWidget* AOwner, const QString& AName, const QString& ACaption, uint16_t ViewerMask,
                           uint16_t ViewerBit, THarvex4NavEnv& Env)
    : TFrameScaled(nullptr), FEnv(Env), FViewerBit(ViewerBit), FCaption(ACaption) {
  setObjectName(AName);
  setFrameShape(QFrame::NoFrame);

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
  FImageListToolbar = new TImageList(ToolbarImageSize, ToolbarImageSize, this);
  FImageListToolbar->SetImages(ToolbarImageSize, ToolbarImageSize, ToolbarPictures());

  // The engine and everything it is bound to.
  FViewer->Init(ViewerMask);
  FViewer->SetDataSources(FEnv.WaypointManager.get(), FEnv.UserDatabase, FEnv.Boat.get(),
                          FEnv.RoutePlannerManager.get(), FEnv.GRIBManager.get(), nullptr, 0, nullptr);
  FViewer->SetTileManager(FEnv.TileManager.get());
  FViewer->SetOnViewerEvent(&TFrameViewer::ViewerCallback, this);
  FViewer->SetOnNotify(&TFrameViewer::ViewerNotify, this);
  FViewer->SetOnUpdateCalibration(&TFrameViewer::ViewerUpdateCalibration, this);
  FViewer->SetVisibleRoutes(FEnv.VisibleRoutes.get());
  FViewer->SetVisibleTracks(FEnv.VisibleTracks.get());
  FViewer->SetVisibleWaypoints(FEnv.VisibleWaypoints.get());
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

  BuildToolbar();
  for (int32_t Mode : {NavTrackingCentre, NavTrackingCourseUp, NavTrackingHeadUp, NavTrackingLegUp, NavTrackingPolar})
    FActionTracking[Mode]->setVisible(false);

  FPaintBoxToolbarCollapse->OnPaint = [this](QPainter& Canvas) { PaintBoxToolbarCollapsePaint(Canvas); };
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
    if (FPaintBoxToolbarCollapse->rect().contains(E.position().toPoint()))
      SetToolbarVisible(FToolbarMain->isHidden());
    else
      FCollapseHot = false;
    FPaintBoxToolbarCollapse->update();
  };

  FDockColor = ThemeDockColor;
  FCollapseColor = ThemeCollapseColor;
  FNight = NightScreen();
  if (FNight) {
    RegisterNightScreenImageList(FNight, FImageListToolbar);
    FNight->RegisterColor(FDockColor);
    FNight->RegisterColor(FCollapseColor);
    FNight->AddListener(&TFrameViewer::NightScreenChanged, this);
  }
  connect(FImageListToolbar, &TImageList::Changed, this, &TFrameViewer::RefreshToolbarIcons);
  ApplyThemeColors();

  if (AOwner) {
    setParent(AOwner);
    if (AOwner->layout()) AOwner->layout()->addWidget(this);
  }
  UpdateLanguage();
  ApplyUnits();
  UpdateActions();
}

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

QAction* TFrameViewer::NewAction(QToolButton* Item, int ImageIndex, std::function<void()> Handler) {
  auto* Action = new QAction(this);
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
  FToolButtonViewTracking->setPopupMode(QToolButton::InstantPopup);
  auto* TrackingMenu = new QMenu(FToolButtonViewTracking);
  FToolButtonViewTracking->setMenu(TrackingMenu);
  FToolbarMain->addWidget(FToolButtonViewTracking);

  FActionLock100 = NewAction(nullptr, ImageLock100, [this] { SetLockAt100(!FViewer->GetLockAt100()); });
  FActionLock100->setCheckable(true);
  TrackingMenu->addAction(FActionLock100);
  TrackingMenu->addSeparator();
  const std::function<void()> Handlers[8] = {
      [this] { SetTrackingMode(NavTrackingNone); }, [] {}, [this] { SetTrackingMode(NavTrackingChartUp); }, [] {},
      [] {}, [] {}, [this] { SetTrackingMode(NavTrackingNorthUp); }, [] {}};
  for (int32_t Mode : {NavTrackingNone, NavTrackingCentre, NavTrackingChartUp, NavTrackingCourseUp, NavTrackingHeadUp,
                       NavTrackingLegUp, NavTrackingNorthUp, NavTrackingPolar}) {
    FActionTracking[Mode] = NewAction(nullptr, TrackingImageFirst + Mode, Handlers[Mode]);
    FActionTracking[Mode]->setCheckable(true);
    TrackingMenu->addAction(FActionTracking[Mode]);
  }
  TrackingMenu->addSeparator();
  FActionAutoCursor = NewAction(nullptr, ImageAutoCursor, [this] { SetAutoCursor(!FViewer->GetAutoCursor()); });
  FActionAutoCursor->setCheckable(true);
  TrackingMenu->addAction(FActionAutoCursor);
  FToolbarMain->addSeparator();

  auto* ZoomIn = Button("ToolButtonViewZoomIn");
  FActionZoomIn = NewAction(ZoomIn, ImageZoomIn, [this] {
    FViewer->ZoomAt(2.0, *FViewer->GetViewCenterPixel());
    FViewer->UpdateView();
  });
  FToolbarMain->addWidget(ZoomIn);
  auto* ZoomOut = Button("ToolButtonViewZoomOut");
  FActionZoomOut = NewAction(ZoomOut, ImageZoomOut, [this] {
    FViewer->ZoomAt(0.5, *FViewer->GetViewCenterPixel());
    FViewer->UpdateView();
  });
  FToolbarMain->addWidget(ZoomOut);
  FToolbarMain->addSeparator();

  auto* Darker = Button("ToolButtonViewChartDarker");
  FActionChartDarker = NewAction(Darker, ImageChartDarker, [this] { SetChartVisibility(FChartVisibility - 1); });
  FToolbarMain->addWidget(Darker);
  auto* Lighter = Button("ToolButtonViewChartLighter");
  FActionChartLighter = NewAction(Lighter, ImageChartLighter, [this] { SetChartVisibility(FChartVisibility + 1); });
  FToolbarMain->addWidget(Lighter);
  FToolbarMain->addSeparator();

  auto* VectorsButton = Button("ToolButtonViewVectors");
  FActionVectors = NewAction(VectorsButton, ImageVectors, [this] {
    SetGPSFlags(FViewer->GetGPSOptions() ^ NavGPSVectors);
    UpdateActions();
  });
  FActionVectors->setCheckable(true);
  FToolbarMain->addWidget(VectorsButton);
  FToolbarMain->addSeparator();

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
  FToolButtonChartSelect = FToolbarMain->addWidget(FComboBoxCharts);
  FToolButtonChartSelect->setObjectName(QStringLiteral("ToolButtonChartSelect"));
  FComboBoxChartCollections = Combo("ComboBoxChartCollections", 18);
  connect(FComboBoxChartCollections, &QComboBox::activated, this, &TFrameViewer::ComboBoxChartCollectionsItemClick);
  FToolButtonChartCollectionSelect = FToolbarMain->addWidget(FComboBoxChartCollections);
  FToolButtonChartCollectionSelect->setObjectName(QStringLiteral("ToolButtonChartCollectionSelect"));
  FToolbarMain->addSeparator();

  auto* Manager = Button("ToolbuttonChartManager");
  FActionChartManager = NewAction(Manager, ImageChartManager, [this] { ShowChartManager(); });
  FToolbarMain->addWidget(Manager);
}

void TFrameViewer::RefreshToolbarIcons() {
  for (const auto& [Action, Index] : FActionImages) Action->setIcon(FImageListToolbar->Icon(Index));
  UpdateActions();
}

void TFrameViewer::ApplyThemeColors() {
  SetBackground(*FDockTop, FDockColor);
  SetBackground(*FPanelToolbarCollapse, FCollapseColor);
}

void TFrameViewer::NightScreenChanged(void* Data, INightScreen*, int32_t) {
  static_cast<TFrameViewer*>(Data)->ApplyThemeColors();
}

void TFrameViewer::UpdateLanguage() {
  FActionChartManager->setText(LangStr(TextChartManager));
  FActionAutoCursor->setText(LangStr(TextAutoCursor));
  for (int32_t Mode = 0; Mode < 8; ++Mode) FActionTracking[Mode]->setText(LangStr(TextTracking[Mode]));
  FActionZoomIn->setText(LangStr(TextZoomIn));
  FActionZoomIn->setToolTip(LangStr(TextZoomIn));
  FActionZoomOut->setText(LangStr(TextZoomOut));
  FActionZoomOut->setToolTip(LangStr(HintZoomOut));
  FActionLock100->setText(LangStr(TextLock100));
  FActionChartDarker->setToolTip(LangStr(HintChartDarker));
  FActionChartLighter->setToolTip(LangStr(HintChartLighter));
  FActionVectors->setToolTip(LangStr(HintVectors));
  FComboBoxCharts->setToolTip(LangStr(HintSelectChart));
  FComboBoxCharts->setPlaceholderText(LangStr(TextChartSelect));
  FComboBoxChartCollections->setToolTip(LangStr(HintSelectCollection));
  FComboBoxChartCollections->setPlaceholderText(LangStr(TextCollectionSelect));
  FToolButtonViewTracking->setToolTip(LangStr(HintTracking));
}

void TFrameViewer::ApplyUnits() {
  FViewer->SetDepthUnit(FEnv.DepthUnit);
  FViewer->SetDistanceLargeUnit(FEnv.DistanceLargeUnit);
  FViewer->SetDistanceSmallUnit(FEnv.DistanceSmallUnit);
  FViewer->SetSpeedUnit(FEnv.SpeedUnit);
}

void TFrameViewer::UpdateGRIB() { FViewer->UpdateGRIB(); }

void TFrameViewer::UpdateActions() {
  const bool CanPan = FViewer->CanPan(), CanZoom = FViewer->CanZoom();
  FToolButtonChartSelect->setEnabled(FViewer->GetChartCount() > 0 && CanPan);
  FToolButtonChartCollectionSelect->setEnabled(FComboBoxChartCollections->count() > 0);
  FToolButtonViewTracking->setEnabled(FViewer->CanTrack());
  FActionZoomIn->setEnabled(CanZoom);
  FActionZoomOut->setEnabled(CanZoom);
  const int32_t Mode = FViewer->GetTrackingMode();
  FActionLock100->setEnabled(FViewer->IsTrackingActive() && Mode != NavTrackingNone);
  FActionLock100->setChecked(FViewer->GetLockAt100());
  FActionAutoCursor->setChecked(FViewer->GetAutoCursor());
  for (QAction* A : FActionTracking) A->setChecked(false);
  if (Mode >= 0 && Mode < 8) {
    FActionTracking[Mode]->setChecked(true);
    FToolButtonViewTracking->setIcon(FImageListToolbar->Icon(TrackingImageFirst + Mode));
  }
  FActionVectors->setChecked((FViewer->GetGPSOptions() & NavGPSVectors) != 0);
}

// ---- Engine callbacks and events

void TFrameViewer::RaiseViewerEvent(int32_t Code, void* Object) {
  TNavViewerEvent E{Code, Object};
  if (OnViewerEvent) OnViewerEvent(this, E);
}

void TFrameViewer::RaiseViewChanged() {
  if (OnViewChanged) OnViewChanged(this);
}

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
  const TNavViewerEvent Copy = Notify;
  if (Self->OnNotify) Self->OnNotify(Self, Copy);
}

// ---- Mouse, cursor and keys

void TFrameViewer::UpdateCursor(uint8_t Shift) {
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
  if (FViewer->GetCalibration() && OnStatusChanged) {
    OnStatusChanged(FViewer, 3);
    OnStatusChanged(FViewer, 0);
  }
  UpdateCursor(Shift);
}

void TFrameViewer::ViewerMouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  if (Button == ViewerButtonRight && PopupEnabled) {
    BuildPopupMenu();
    if (!FPopupMenu->isEmpty()) FPopupMenu->popup(FViewer->mapToGlobal(QPoint(X, Y)));
  }
  UpdateCursor(Shift);
}

void TFrameViewer::BringChartToFront(IZRC2Chart* Chart) {
  FViewer->BringChartToFront(Chart);
  if (FViewer->GetFrontChart() && FViewer->GetFrontChart() == FViewer->GetBackChart()) FViewer->SendChartToBack(nullptr);
  FViewer->ApplyChartOrder();
}

void TFrameViewer::SendChartToBack(IZRC2Chart* Chart) {
  FViewer->SendChartToBack(Chart);
  if (FViewer->GetBackChart() && FViewer->GetBackChart() == FViewer->GetFrontChart()) FViewer->BringChartToFront(nullptr);
  FViewer->ApplyChartOrder();
}

void TFrameViewer::BuildPopupMenu() {
  using I = TViewerPopupItem;
  FPopupMenu->clear();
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
  if (INavBoat* Boat = FEnv.Boat.get()) {
    S.PositionValid = Boat->IsPositionValid();
    S.CommunicationClosed = Boat->GetCommunicationState() == 0;
  }
  auto Add = [&](QMenu* Menu, I Item, std::function<void()> Effect) {
    const TViewerPopupRule Rule = ViewerPopupRule(Item, S);
    if (!Rule.Shown) return;
    QAction* Action = Menu->addAction(ViewerPopupCaption(Item, S));
    Action->setEnabled(Rule.Enabled);
    connect(Action, &QAction::triggered, this, std::move(Effect));
  };
  // One item per chart under the mouse, named as the user knows it.
  auto ChartMenu = [&](I Item, std::function<void(IZRC2Chart*)> Effect) {
    QMenu* Sub = FPopupMenu->addMenu(ViewerPopupCaption(Item, S));
    Sub->setEnabled(ViewerPopupRule(Item, S).Enabled);
    for (int32_t K = 0; K < S.ChartsAtMouse; ++K) {
      const IZRC2ChartLayer* Layer = V.GetChartAtMouse(K);
      IZRC2Chart* Chart = Layer ? Layer->GetChart() : nullptr;
      if (!Chart) continue;
      connect(Sub->addAction(GetChartName(Chart)), &QAction::triggered, this, [Effect, Chart] { Effect(Chart); });
    }
  };
  auto ActiveChart = [this]() -> IZRC2Chart* {
    const IZRC2ChartLayer* Layer = FViewer->GetActiveChart();
    return Layer ? Layer->GetChart() : nullptr;
  };
  const auto Later = [] { ShowNotAvailableYet(); };
  ChartMenu(I::BringToFront, [this](IZRC2Chart* Chart) { BringChartToFront(Chart); });
  Add(FPopupMenu, I::SendToBack, [this, ActiveChart] { SendChartToBack(ActiveChart()); });
  Add(FPopupMenu, I::ResetChartOrder, [this] {
    FViewer->BringChartToFront(nullptr);
    FViewer->SendChartToBack(nullptr);
    FViewer->ApplyChartOrder();
  });
  FPopupMenu->addSeparator();
  ChartMenu(I::HideChart, [Later](IZRC2Chart*) { Later(); });
  FPopupMenu->addSeparator();
  Add(FPopupMenu, I::PutChartUpright, Later);
  Add(FPopupMenu, I::Zoom100, Later);
  Add(FPopupMenu, I::ChartBorder, Later);
  if (!S.Calibrated) return;
  // TODO(#23): the route, waypoint and distance items.
  FPopupMenu->addSeparator();
  QMenu* GPS = FPopupMenu->addMenu(ViewerPopupCaption(I::GPS, S));
  Add(GPS, I::FindGPS, [this] { FindGPSPosition(); });
  Add(GPS, I::SetGPS, Later);
  Add(GPS, I::SetTrackingPosition, Later);
  FPopupMenu->addSeparator();
  Add(FPopupMenu, I::Properties, [this] { ShowProperties(); });
}

void TFrameViewer::ViewerDblClick() {
  const int32_t Mode = FViewer->GetMouseMode();
  if ((Mode == NavMouseNormal || Mode == NavMouseRouteEdit) && FViewer->CanZoom()) {
    const TViewerPixelInt* Mouse = FViewer->GetMousePixel();
    FViewer->SetPositionAtPixel(*FViewer->GetMousePosition(), TViewerPixel{double(Mouse->X), double(Mouse->Y)});
    FViewer->UpdateView();
  }
}

void TFrameViewer::ViewerMouseWheel(int32_t X, int32_t Y, int32_t WheelDelta) {
  if (!FViewer->CanZoom() || !rect().contains(FViewer->mapTo(this, QPoint(X, Y)))) return;
  TViewerPixel Pivot{double(X), double(Y)};
  TGeoMapPoint Tracked;
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  if (FViewer->IsTrackingActive() && FViewer->GetTrackingPixel(Tracked) && C) {
    TGeoPixel P;
    if (C->CoordToPixel(Tracked, P)) Pivot = {P.X, P.Y};
  }
  FViewer->ZoomAt(WheelDelta < 0 ? 0.5 : 2.0, Pivot);
}

void TFrameViewer::ViewerKeyDown(int Key, uint8_t Shift, bool& Handled) {
  if (!KeysEnabled) return;
  const uint8_t Mods = Shift & (ViewerShift | ViewerAlt | ViewerCtrl);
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
      if (FViewer->CanTrack()) SetTrackingMode(Key - Qt::Key_1);
      return;
    case Qt::Key_B:
      if (Mods == ViewerCtrl)
        SetShowChartBounds(!FViewer->GetShowChartBounds());
      else
        Handled = false;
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
      if (FViewer->CanPan() && FViewer->CanZoom())
        FViewer->SetPositionAtPixel(*FViewer->GetViewPosition(), *FViewer->GetViewCenterPixel());
      return;
    case Qt::Key_F8:
      SetLockAt100(!FViewer->GetLockAt100());
      return;
    case Qt::Key_F9:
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

void TFrameViewer::FindGPSPosition() {
  TGeoPoint Position;
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  if (!FViewer->CanPan() || !FViewer->CanZoom() || !FEnv.Boat || !FEnv.Boat->GetPosition(Position) || !C) return;
  float X = 0, Y = 0;
  FViewer->GetTrackingPoint(X, Y);
  FViewer->SetPositionAtPixel(Position, TViewerPixel{C->GetWidth() * double(X) - 0.5, C->GetHeight() * double(Y) - 0.5});
}

void TFrameViewer::ShowChartManager() {
  if (!FEnv.InstalledCharts) return;
  ::ShowChartManager(*FEnv.InstalledCharts, FViewerBit, FCaption);
  // The dialog may have added, renamed or removed collections.
  FillChartCollectionList();
  if (OnChartsChanged) OnChartsChanged(this);
  RaiseViewChanged();
}

void TFrameViewer::ShowProperties() {
  if (OnFrameViewerProperties)
    OnFrameViewerProperties(this);
  else
    MessageDlg(LangStr(TextPropertiesNotLinked), mtError, {mbOK}, 0);
}

void TFrameViewer::SetViewerMode(int32_t Mode) {
  FViewer->SetMouseMode(Mode);
  RaiseViewChanged();
}

int32_t TFrameViewer::GetMouseMode() const { return FViewer->GetMouseMode(); }

int32_t TFrameViewer::GetRouteEditFlags() const { return FViewer->GetRouteEditMode(); }

void TFrameViewer::SetRouteEditFlags(int32_t Flags) { FViewer->SetRouteEditMode(Flags); }

// ---- Charts

void TFrameViewer::FillChartList(const TInstalledCharts& Charts) {
  FViewer->BeginUpdate();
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
      if (Remembered && Remembered == Chart) Remembered = nullptr;
      if ((C->PrevUseMask & M) && Chart) FViewer->RemoveChart(Chart);
    }
  }
  int Found = -1;
  if (Remembered)
    for (int I = FComboBoxCharts->count() - 1; I >= 0 && Found < 0; --I)
      if (EntryOf(I)->Chart.get() == Remembered) Found = I;
  FComboBoxCharts->setCurrentIndex(Found);
  FViewer->EndUpdate();
}

void TFrameViewer::ComboBoxChartsItemClick() {
  const int Index = FComboBoxCharts->currentIndex();
  IZRC2Chart* Chart =
      Index >= 0 ? reinterpret_cast<TInstalledChart*>(FComboBoxCharts->itemData(Index).value<quintptr>())->Chart.get()
                 : nullptr;
  FViewer->SelectChart(Chart);
  SetTrackingMode(NavTrackingNone);
  RaiseViewerEvent(ViewerEventChartChosen, Chart);
}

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
  FEnv.InstalledCharts->SetViewerCharts(Collection, FViewerBit);
  FEnv.InstalledCharts->ApplySelection(true);
}

void TFrameViewer::SelectFirstChart() {
  if (IZRC2ChartLayer* Layer = FViewer->FindChart(nullptr)) FViewer->SelectChart(Layer->GetChart());
}

void TFrameViewer::GPSFixChanged() {
  if (!FEnv.Boat || !FEnv.Boat->IsPositionValid()) return;
  if (!FViewer->GetCalibration() && FViewer->GetChartCount() > 0) SelectFirstChart();
  FViewer->UpdateView();
  FViewer->update();
}

void TFrameViewer::resizeEvent(QResizeEvent* Event) {
  TFrameScaled::resizeEvent(Event);
  FViewer->SetPanelWidth(std::max(210, static_cast<int>(std::lround(width() * 0.25))));
}

void TFrameViewer::PaintBoxToolbarCollapsePaint(QPainter& Canvas) {
  const QRectF R = FPaintBoxToolbarCollapse->rect();
  if (FCollapseHot) Canvas.fillRect(R, ToQ(FDockColor));
  Canvas.setRenderHint(QPainter::Antialiasing);
  QColor Glyph = FPaintBoxToolbarCollapse->palette().color(QPalette::WindowText);
  if (!FCollapseHot) Glyph.setAlpha(160);
  Canvas.setPen(QPen(Glyph, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A chevron at the top: up to fold the toolbar away, down to bring it back.
  const double CX = R.center().x(), Y = 7;
  const double D = FToolbarMain->isHidden() ? 1.5 : -1.5;
  Canvas.drawPolyline(QPolygonF({QPointF(CX - 3.5, Y - D), QPointF(CX, Y + D), QPointF(CX + 3.5, Y - D)}));
}
