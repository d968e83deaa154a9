#pragma once
// The active route panel: which planned route is followed and which point is next, the passage
// values from the boat's router, and the cross-track bar with its off-corridor alarm. Every command
// goes through the navigation environment. Lives in the main window's dock panel; UI thread.
// The texts and the bar are pure functions of their inputs so that they can be checked alone.

#include <core/KvFrameScaled.h>
#include <kvlib/base/KvTypes.h>

#include <QPolygon>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class INavRoute;
class INavRouter;
class QComboBox;
class QDockWidget;
class QLabel;
class QTimer;
class QToolButton;
class QWidget;
class TPaintBoxEx;
class THarvex4NavEnv;
struct TFormatSettings;
struct TNavChange;

// What the value texts are made of; an absent value is "not available".
struct TNavRouteValues {
  bool HasRouter = false;
  bool HasPoints = false;  // the shown route has at least one point
  QString FirstName, LastName;  // names of the stored points of the route's first and last point
  std::optional<double> DTGTotal, DOG, DTG, VMG, CTS;  // metres, m/s, radians
  std::optional<TDateTime> ETA;  // UTC
  TDateTime Now = 0, StartTime = 0, ActivePointETA = 0;  // UTC; ActivePointETA 0: no active point
  int32_t UTCOffset = 0;  // minutes
  int32_t LargeUnit = 0, SmallUnit = 0, SpeedUnit = 0;
};

struct TNavRouteTexts {
  QString DTGTotal, DTGTotalUnit, DTGTotalFooter;
  QString DOG, DOGUnit, DOGFooter;
  QString ETA, ETASeconds, ETAFooter;
  QString ToR, VMG, VMGUnit, CTS, CTSUnit, DTG, DTGUnit, TTG;
  bool DTGTotalEnabled = false, DOGEnabled = false, ETAEnabled = false, VMGEnabled = false, CTSEnabled = false,
       DTGEnabled = false;
};

// Numbers and the date in the user's locale (Local).
TNavRouteTexts NavRouteTexts(const TNavRouteValues& V, const TFormatSettings& Local);
TNavRouteTexts NavRouteTexts(const TNavRouteValues& V);

// The trend of the boat's place in the corridor; Reference below -999 means none yet.
struct TXTETrend {
  float Reference = -1000;
  int Trend = 0;  // -1 arrow to the right, +1 to the left, 0 none
  int Counter = 0;
  void Reset() { Reference = -1000; }
};

// The bar's pieces in a W x H box. The marker and arrow exist only with HasMarker.
struct TXTEBarShape {
  QRect Field, PortZone, StarboardZone, CentreBand;
  bool HasMarker = false;
  int MarkerX = 0;
  QRect Marker;
  QPolygon Arrow;  // empty without a trend
};

// Marker: valid XTE of a router with an active point; Limit is that point's XTE limit (the scale
// of the trend test). Updates Trend as the bar is drawn.
TXTEBarShape XTEBarShape(int W, int H, bool Marker, float Position, double Limit, TXTETrend& Trend);

// One step of the 750 ms blink timer: Phase toggles; outside the corridor while communicating the
// image on that side follows the phase and the sound plays when the phase turns on.
struct TXTEBlink {
  bool PortVisible = true, StarboardVisible = true, PlaySound = false;
};
TXTEBlink XTEBlinkStep(bool& Phase, bool XTEValid, int32_t CommunicationState, float Position);

class TFrameNavRoute : public TFrameScaled {
  Q_OBJECT
 public:
  // DockablePanel may be nullptr (the frame then sizes only itself).
  TFrameNavRoute(QDockWidget* DockablePanel, THarvex4NavEnv& Env);
  ~TFrameNavRoute() override;

  void UpdateValues();
  void UpdateRouteList();
  // Kinds 6, 7, 8, 9, 11, 12, 13 and 18; others are ignored.
  void NavEnvEvent(const TNavChange& Change);
  void SetLanguageTexts();
  void UpdateColors();
  void UpdateUnits();
  void UpdateStates();
  void UpdateLayout();
  void StepRoutePoint(bool Previous);

  void ButtonDetail1DownClick();
  void ButtonDetail1UpClick();
  void ButtonDetail2DownClick();
  void ButtonDetail2UpClick();
  void ButtonRouteAutomaticClick();
  void ButtonRouteTurnClick();
  void ComboBoxRouteSelect();
  void ComboBoxRoutePointSelect();
  void TimerBlinkTimer();

  INavRoute* ShownRoute() const { return FRoute; }
  bool XTEValid() const { return FXTEValid; }
  const TXTETrend& Trend() const { return FTrend; }
  // The program clock unless replaced (tests, benchmarks).
  std::function<TDateTime()> Now;
  // The XTE alarm's sound; the environment's XTE sound unless replaced (tests count the calls).
  std::function<void()> PlayXTESound;

  QComboBox* ComboBoxRoute = nullptr;
  QComboBox* ComboBoxRoutePoint = nullptr;
  QToolButton *ButtonWPPrev = nullptr, *ButtonWPNext = nullptr, *ButtonRouteAutomatic = nullptr,
              *ButtonRouteTurn = nullptr;
  QToolButton *ButtonDetail1Up = nullptr, *ButtonDetail1Down = nullptr, *ButtonDetail2Up = nullptr,
              *ButtonDetail2Down = nullptr;
  QWidget *PanelDetail1 = nullptr, *PanelDetail2 = nullptr;
  QWidget *PanelDTGTotal = nullptr, *PanelDOG = nullptr, *PanelETA = nullptr, *PanelVMG = nullptr,
          *PanelDTG = nullptr, *PanelCTS = nullptr;
  QLabel *LabelDTGTotalValue = nullptr, *LabelDTGTotalUnit = nullptr, *LabelDTGTotalFooter = nullptr;
  QLabel *LabelDOGValue = nullptr, *LabelDOGUnit = nullptr, *LabelDOGFooter = nullptr;
  QLabel *LabelETAValue = nullptr, *LabelETASeconds = nullptr, *LabelETAFooter = nullptr;
  QLabel *LabelVMGValue = nullptr, *LabelVMGUnit = nullptr, *LabelDTGValue = nullptr, *LabelDTGUnit = nullptr,
         *LabelCTSValue = nullptr, *LabelCTSUnit = nullptr;
  QLabel *LabelTOR = nullptr, *LabelTORValue = nullptr, *LabelTTG = nullptr, *LabelTTGValue = nullptr;
  QLabel *LabelXTE = nullptr, *LabelXTEValue = nullptr, *LabelXTEWidth = nullptr, *LabelXTEWidthValue = nullptr;
  QLabel *LabelDetail1 = nullptr, *LabelDetail2 = nullptr, *LabelDetail3 = nullptr, *LabelPrevWaypoint = nullptr;
  TPaintBoxEx *ImageXTEPort = nullptr, *PaintBoxXTE = nullptr, *ImageXTEStarboard = nullptr;
  QTimer* TimerBlink = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Build();
  QWidget* MakeValuePanel(const QString& Caption, QLabel*& Value, QLabel*& Unit, QLabel** Footer, bool UnitTop);
  void FillRoutePoints();
  void LayoutDetail(QWidget* Detail, QToolButton* Up, QToolButton* Down, bool Visible, int& Height);
  void PaintBoxXTEPaint(QPainter& Painter);
  void PaintXTEImage(QPainter& Painter, bool Port);
  void ArrangeValuePanels();
  void ApplyTexts();
  static void NightScreenChanged(void* Data, class INightScreen* Sender, int32_t Event);

  THarvex4NavEnv& FEnv;
  QDockWidget* FDockablePanel = nullptr;
  INavRoute* FRoute = nullptr;
  INavRouter* FRouter = nullptr;
  QWidget* FHeader1 = nullptr;
  QWidget* FHeader2 = nullptr;
  QWidget* FHeader3 = nullptr;
  QList<QWidget*> FStrips;
  bool FDetail1Visible = true, FDetail2Visible = true;
  int32_t FLargeUnit = 0, FSmallUnit = 0, FSpeedUnit = 0;
  bool FXTEValid = false;
  float FXTEPosition = 0;
  TXTETrend FTrend;
  bool FBlinkPhase = false;
  TNavRouteTexts FTexts;
};
