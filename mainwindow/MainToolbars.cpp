/*
 * Draws the 21 command pictures at 16 by 16 with QPainter, loads them into one image list and
 * builds the main and route toolbars from the shared actions. A picture's index in the list is its
 * place in MainToolbarPictures, which must follow TMainPicture, and ActionPictures pairs actions
 * with those indexes. The list is registered with the night screen, and each Changed signal from
 * it reapplies all icons through RefreshIcons. SetCommunicationPhase swaps only the communication
 * icon among its four blink pictures.
 */
#include "MainToolbars.h"

#include <core/KvImageList.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

using A = TMainAction;

// Edge of every picture in pixels, and also the image list's cell size and both toolbars' icon
// size, so drawing coordinates run from 0 to 16.
constexpr int PictureSize = 16;
const QColor Ink(40, 40, 40);
const QColor Sea(120, 170, 220);
const QColor Red(200, 30, 30);
const QColor Green(20, 140, 40);

QImage NewPicture() {
  // Premultiplied ARGB filled with transparent, so only the painted strokes show over the toolbar
  // background.
  QImage I(PictureSize, PictureSize, QImage::Format_ARGB32_Premultiplied);
  I.fill(Qt::transparent);
  return I;
}

// Paints on a fresh picture with antialiasing; the painter ends before the picture is returned.
template <class F>
QImage Draw(F&& Paint) {
  QImage I = NewPicture();
  {
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    Paint(P);
  }
  return I;
}

// A satellite dish with its waves; Phase 0..3 fades the waves for the blink of a running link.
QImage Communication(int Phase) {
  return Draw([Phase](QPainter& P) {
    P.setPen(QPen(Ink, 1.2));
    P.setBrush(QColor(210, 210, 220));
    // Angles are in sixteenths of a degree: the chord starts at 45° and spans 180°, giving the
    // half-disc of the dish.
    P.drawChord(QRectF(1, 5, 10, 10), 45 * 16, 180 * 16);
    P.drawLine(QPointF(6, 10), QPointF(3.5, 15.5));
    QColor Wave = Green;
    // Alpha grows by a quarter per phase: Phase 0 gives 0.25, 1 gives 0.5 and 3 gives fully opaque
    // waves.
    Wave.setAlphaF(0.25 + 0.25 * Phase);
    P.setPen(QPen(Wave, 1.5, Qt::SolidLine, Qt::RoundCap));
    P.setBrush(Qt::NoBrush);
    // Both arcs share the centre (10, 5) and span 110° from -10°, forming the inner and outer
    // wave.
    P.drawArc(QRectF(6, 1, 8, 8), -10 * 16, 110 * 16);
    P.drawArc(QRectF(3.5, -1.5, 13, 13), -10 * 16, 110 * 16);
  });
}

QImage Simulation() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1));
    P.setBrush(QColor(250, 250, 250));
    P.drawRoundedRect(QRectF(0.5, 1.5, 15, 11), 2, 2);
    P.setBrush(Green);
    P.setPen(Qt::NoPen);
    P.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(11.5, 7), QPointF(6, 10)}));
    P.setPen(QPen(Ink, 1.2));
    P.drawLine(QPointF(5, 15), QPointF(11, 15));
  });
}

QImage NavigationInfo() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1));
    P.setBrush(QColor(240, 245, 255));
    P.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    P.setPen(Qt::NoPen);
    P.setBrush(Red);
    P.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(10, 8), QPointF(6, 8)}));
    P.setBrush(Ink);
    P.drawPolygon(QPolygonF({QPointF(8, 14), QPointF(10, 8), QPointF(6, 8)}));
  });
}

QImage RouteLine(bool Info) {
  return Draw([Info](QPainter& P) {
    P.setPen(QPen(Red, 1.4));
    P.drawPolyline(QPolygonF({QPointF(2, 14), QPointF(6, 6), QPointF(13, 9), QPointF(14, 2)}));
    P.setBrush(QColor(255, 255, 255));
    P.setPen(QPen(Ink, 1));
    // The points repeat the polyline's corners, so each vertex gets a white marker drawn over the
    // line.
    for (const QPointF& Q : {QPointF(2, 14), QPointF(6, 6), QPointF(13, 9), QPointF(14, 2)}) P.drawEllipse(Q, 1.7, 1.7);
    // Without Info the picture stops at the route; RouteLine(false) is the base that EditRoute
    // draws its pencil onto.
    if (!Info) return;
    P.setBrush(QColor(40, 90, 160));
    P.setPen(Qt::NoPen);
    P.drawEllipse(QRectF(8, 10, 7, 6));
    P.setPen(QPen(Qt::white, 1.2));
    P.drawLine(QPointF(11.5, 12), QPointF(11.5, 15));
  });
}

// Shared by both edit pictures and drawn last, so the pencil lies over the pin or route in the
// lower right corner; the second polygon is its dark tip.
void Pencil(QPainter& P) {
  P.setPen(QPen(Ink, 0.8));
  P.setBrush(QColor(250, 200, 60));
  P.drawPolygon(QPolygonF({QPointF(9, 15), QPointF(15, 9), QPointF(13, 7), QPointF(7, 13)}));
  P.setBrush(Ink);
  P.drawPolygon(QPolygonF({QPointF(7, 13), QPointF(9, 15), QPointF(6, 16)}));
}

QImage EditWaypoints() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1));
    P.setBrush(Red);
    QPainterPath Pin;
    Pin.moveTo(6, 12);
    Pin.cubicTo(1, 6, 2, 1, 6, 1);
    Pin.cubicTo(10, 1, 11, 6, 6, 12);
    P.drawPath(Pin);
    P.setBrush(Qt::white);
    P.drawEllipse(QPointF(6, 4.8), 1.6, 1.6);
    Pencil(P);
  });
}

QImage EditRoute() {
  // Starts from the plain route, without the information mark, and paints the pencil straight onto
  // it instead of going through Draw.
  QImage I = RouteLine(false);
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  Pencil(P);
  return I;
}

QImage Logbook() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1));
    P.setBrush(QColor(60, 100, 170));
    P.drawRect(QRectF(2.5, 0.5, 11, 15));
    P.setBrush(QColor(250, 250, 245));
    P.drawRect(QRectF(5, 3, 6.5, 4));
    P.setPen(QPen(QColor(250, 250, 245), 1));
    P.drawLine(QPointF(4, 1), QPointF(4, 15));
  });
}

QImage NightView() {
  return Draw([](QPainter& P) {
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(230, 190, 40));
    P.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    P.setBrush(QColor(30, 40, 80));
    P.drawEllipse(QRectF(5.5, -0.5, 12, 12));
  });
}

QImage GRIB() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(QColor(40, 90, 160), 1.2));
    for (double Y : {3.5, 8.0, 12.5}) {
      QPainterPath Line;
      Line.moveTo(1, Y);
      Line.cubicTo(5, Y - 3, 10, Y + 3, 15, Y);
      P.drawPath(Line);
    }
    P.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(3, 14), QPointF(12, 5));
    P.drawLine(QPointF(12, 5), QPointF(12, 9));
    P.drawLine(QPointF(12, 5), QPointF(8, 5));
  });
}

QImage Tide() {
  return Draw([](QPainter& P) {
    P.setPen(Qt::NoPen);
    P.setBrush(Sea);
    QPainterPath Water;
    Water.moveTo(0, 10);
    Water.cubicTo(4, 6, 8, 14, 16, 9);
    Water.lineTo(16, 16);
    Water.lineTo(0, 16);
    Water.closeSubpath();
    P.drawPath(Water);
    P.setPen(QPen(Ink, 1.3, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(8, 1), QPointF(8, 7));
    P.drawLine(QPointF(8, 1), QPointF(5.5, 3.5));
    P.drawLine(QPointF(8, 1), QPointF(10.5, 3.5));
  });
}

QImage Sound() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1));
    P.setBrush(QColor(120, 120, 130));
    P.drawPolygon(QPolygonF({QPointF(1, 6), QPointF(4, 6), QPointF(8, 2), QPointF(8, 14), QPointF(4, 10), QPointF(1, 10)}));
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(Ink, 1.2));
    P.drawArc(QRectF(6, 4, 6, 8), -60 * 16, 120 * 16);
    P.drawArc(QRectF(5, 1, 10, 14), -60 * 16, 120 * 16);
  });
}

QImage Help() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1));
    P.setBrush(QColor(40, 90, 160));
    P.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont F = P.font();
    F.setPixelSize(12);
    F.setBold(true);
    P.setFont(F);
    P.setPen(Qt::white);
    // The question mark is centred in the full 16 by 16 cell in a bold 12 pixel font, white on the
    // blue disc.
    P.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
  });
}

// A route point with a sign: 0 add (+), 1 move (arrows), 2 delete (x).
QImage RoutePoint(int Sign) {
  return Draw([Sign](QPainter& P) {
    P.setPen(QPen(Red, 1.4));
    P.drawLine(QPointF(1, 15), QPointF(6, 10));
    P.setPen(QPen(Ink, 1));
    P.setBrush(Qt::white);
    P.drawEllipse(QPointF(6, 10), 2.5, 2.5);
    // Only delete (Sign 2) is red; add and move are green, and any Sign other than 0 or 1 gets the
    // cross.
    const QColor Colour = Sign == 2 ? Red : Green;
    P.setPen(QPen(Colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    if (Sign == 0) {
      P.drawLine(QPointF(12, 1.5), QPointF(12, 8.5));
      P.drawLine(QPointF(8.5, 5), QPointF(15.5, 5));
    } else if (Sign == 1) {
      P.drawLine(QPointF(9, 7), QPointF(14.5, 1.5));
      P.drawLine(QPointF(14.5, 1.5), QPointF(10.5, 1.5));
      P.drawLine(QPointF(14.5, 1.5), QPointF(14.5, 5.5));
    } else {
      P.drawLine(QPointF(9.5, 1.5), QPointF(14.5, 6.5));
      P.drawLine(QPointF(14.5, 1.5), QPointF(9.5, 6.5));
    }
  });
}

QImage RouteOverview() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(0.5, 1.5, 15, 13));
    P.setPen(QPen(QColor(120, 120, 120), 1));
    for (double Y : {5.5, 8.5, 11.5}) P.drawLine(QPointF(2, Y), QPointF(14, Y));
    P.drawLine(QPointF(6.5, 2), QPointF(6.5, 14));
    P.setPen(QPen(Red, 1));
    P.drawLine(QPointF(1, 3.5), QPointF(15, 3.5));
  });
}

QImage Anchor() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(QPointF(8, 2.8), 1.8, 1.8);
    P.drawLine(QPointF(8, 4.6), QPointF(8, 14.5));
    P.drawLine(QPointF(5, 7), QPointF(11, 7));
    // Lower half-ellipse: starting at 180° and spanning 180° draws the anchor's arms below the
    // stock.
    P.drawArc(QRectF(2, 6.5, 12, 8), 180 * 16, 180 * 16);
  });
}

QImage Print() {
  return Draw([](QPainter& P) {
    P.setPen(QPen(Ink, 1));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(4.5, 0.5, 7, 6));
    P.setBrush(QColor(150, 150, 160));
    P.drawRoundedRect(QRectF(0.5, 5.5, 15, 7), 1.5, 1.5);
    P.setBrush(Qt::white);
    P.drawRect(QRectF(4.5, 10.5, 7, 5));
  });
}

// The commands that show a picture, in menus and on toolbars.
const std::vector<std::pair<A, int>>& ActionPictures() {
  // Built once, on first use. The communication entry is overwritten right after by RefreshIcons
  // with the current phase, and LogbookNew shares the logbook button's picture.
  static const std::vector<std::pair<A, int>> List = {
      {A::InstrumentsCommunication, PictureCommunication3}, {A::InstrumentsSimulation, PictureSimulation},
      {A::NavigationInformation, PictureNavigationInfo},    {A::RouteInformation, PictureRouteInfo},
      {A::WaypointEdit, PictureEditWaypoints},               {A::RouteEdit, PictureEditRoute},
      {A::ViewNightScreen, PictureNightView},                {A::ViewMainGRIB, PictureGRIB},
      {A::ViewMainTide, PictureTide},                        {A::Sound, PictureSound},
      {A::HelpContents, PictureHelp},                        {A::RouteEditAdd, PictureRouteAdd},
      {A::RouteEditMove, PictureRouteMove},                  {A::RouteEditDelete, PictureRouteDelete},
      {A::RouteEditOverview, PictureRouteOverview},          {A::NavigationAnchorGuard, PictureAnchor},
      {A::FilePrint, PicturePrint},                          {A::LogbookNew, PictureLogbook}};
  return List;
}

QToolBar* NewToolbar(QMainWindow* Window, const char* Name, Qt::ToolBarArea Area) {
  auto* Bar = new QToolBar(Window);
  // QMainWindow::saveState and restoreState identify toolbars by object name, so each name must
  // stay unique and unchanged.
  Bar->setObjectName(QString::fromLatin1(Name));
  Bar->setIconSize(QSize(PictureSize, PictureSize));
  Window->addToolBar(Area, Bar);
  return Bar;
}

}  // namespace

// A picture's position in this vector is its index in the image list, so the order must follow
// TMainPicture entry by entry; RoutePoint 0, 1 and 2 fill the add, move and delete places.
std::vector<QImage> MainToolbarPictures() {
  return {Communication(0), Communication(1), Communication(2), Communication(3), Simulation(),
          NavigationInfo(), RouteLine(true),  EditWaypoints(),    EditRoute(),      Logbook(),
          NightView(),      GRIB(),           Tide(),             Sound(),          Help(),
          RoutePoint(0),    RoutePoint(1),    RoutePoint(2),      RouteOverview(),  Anchor(),
          Print()};
}

TMainToolbars::TMainToolbars(QMainWindow* Window, const TMainActions& Actions, QMenu* ActiveLogbook,
                             INightScreen* Night)
    : FActions(Actions), FNight(Night) {
  // The list is parented to the window, so the window's destruction deletes it; this object only
  // keeps the pointer.
  FImages = new TImageList(PictureSize, PictureSize, Window);
  FImages->SetImages(PictureSize, PictureSize, MainToolbarPictures());
  // Registration lets night view rewrite the list's pictures; the destructor unregisters the same
  // list.
  if (FNight) RegisterNightScreenImageList(FNight, FImages);
  // Any change to the list, such as a night view conversion, reapplies every icon; the
  // connection's context is the window, so it lasts as long as the window does.
  QObject::connect(FImages, &TImageList::Changed, Window, [this] { RefreshIcons(); });

  FToolbarMain = NewToolbar(Window, "ToolbarMain", Qt::TopToolBarArea);
  FToolbarMain->addAction(Actions[A::InstrumentsCommunication]);
  FToolbarMain->addAction(Actions[A::NavigationInformation]);
  FToolbarMain->addAction(Actions[A::RouteInformation]);
  FToolbarMain->addSeparator();
  FToolbarMain->addAction(Actions[A::WaypointEdit]);
  FToolbarMain->addAction(Actions[A::RouteEdit]);
  FToolbarMain->addSeparator();
  // Clicking the logbook button only opens the active logbook's commands.
  FToolButtonLogbook = new QToolButton(FToolbarMain);
  FToolButtonLogbook->setObjectName(QStringLiteral("ToolButtonLogbook"));
  FToolButtonLogbook->setMenu(ActiveLogbook);
  FToolButtonLogbook->setPopupMode(QToolButton::InstantPopup);
  // Text beside the icon lets the button show the logbook caption that SetLanguageTexts sets.
  FToolButtonLogbook->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FToolbarMain->addWidget(FToolButtonLogbook);
  FToolbarMain->addSeparator();
  FToolbarMain->addAction(Actions[A::ViewNightScreen]);
  FToolbarMain->addSeparator();
  FToolbarMain->addAction(Actions[A::ViewMainGRIB]);
  FToolbarMain->addAction(Actions[A::ViewMainTide]);
  FToolbarMain->addSeparator();
  FToolbarMain->addAction(Actions[A::Sound]);
  FToolbarMain->addSeparator();
  FToolbarMain->addAction(Actions[A::HelpContents]);

  FToolbarRoute = NewToolbar(Window, "ToolbarRoute", Qt::LeftToolBarArea);
  FToolbarRoute->addAction(Actions[A::RouteEditAdd]);
  FToolbarRoute->addAction(Actions[A::RouteEditMove]);
  FToolbarRoute->addSeparator();
  FToolbarRoute->addAction(Actions[A::RouteEditDelete]);
  FToolbarRoute->addSeparator();
  FToolbarRoute->addAction(Actions[A::RouteEditOverview]);
  // The route toolbar is built complete but starts hidden, so its actions already have icons once
  // it is shown.
  FToolbarRoute->hide();
  // Called only after the logbook button exists, since RefreshIcons sets that button's icon too.
  RefreshIcons();
}

TMainToolbars::~TMainToolbars() {
  // Unregisters the list registered in the constructor; deleting the list is left to the window
  // that owns it.
  if (FNight) UnregisterNightScreenImageList(FNight, FImages);
}

void TMainToolbars::RefreshIcons() {
  // Sets every listed action from the table first, then overwrites the communication action with
  // the current blink picture; for example, FPhase 1 gives PictureCommunication1.
  for (const auto& [Action, Index] : ActionPictures()) FActions[Action]->setIcon(FImages->Icon(Index));
  FActions[A::InstrumentsCommunication]->setIcon(FImages->Icon(PictureCommunication0 + FPhase));
  // The logbook button is a widget, not an action, so its icon is set apart from the table.
  FToolButtonLogbook->setIcon(FImages->Icon(PictureLogbook));
}

void TMainToolbars::SetCommunicationPhase(int Phase) {
  // Out-of-range phases are pinned: 5 becomes 3 and -1 becomes 0.
  Phase = std::clamp(Phase, 0, 3);
  // An unchanged phase returns without touching the icon, so repeated calls with the same phase
  // cost nothing.
  if (Phase == FPhase) return;
  FPhase = Phase;
  // Only the communication icon changes here; the other icons keep what RefreshIcons last set.
  FActions[A::InstrumentsCommunication]->setIcon(FImages->Icon(PictureCommunication0 + FPhase));
}

void TMainToolbars::SetLanguageTexts(int Language, const QString& LogbookCaption) {
  // The main toolbar's title is the ViewToolbarMain action's caption in the same language.
  FToolbarMain->setWindowTitle(MainActionCaption(A::ViewToolbarMain, Language));
  // One caption per language, in the same order as the other TLanguageStrings tables; built once.
  static const TLanguageStrings RouteToolbar = {"Edit route",      "Route bewerken",     "Route bearbeiten",
                                                "Modifier la route", "Editar ruta",      "Modifica rotta",
                                                "Redigér rute",    "Redigera rutt"};
  FToolbarRoute->setWindowTitle(LangStrFor(RouteToolbar, Language));
  const QString Text = WithoutAccelerator(LogbookCaption);
  FToolButtonLogbook->setText(Text);
  FToolButtonLogbook->setToolTip(Text);
}
