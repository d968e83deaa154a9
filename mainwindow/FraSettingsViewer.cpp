/*
 * Builds the per-view settings page: a category list whose rows hold check-box pages over a
 * TViewerSettings snapshot, copied from one TFrameViewer when the page is made. Each page writes
 * only into that snapshot, and the viewer sees nothing until Apply. Apply pushes every snapshot
 * field back to the viewer through its setters in a fixed order. It reports each setter to Trace
 * as the view's name, a dot and the setter name. TViewerPage gives most pages one shared
 * load-and-toggle scheme; the routes page rebuilds its two flag words by hand instead.
 */
#include <core/HandlerBoundary.h>
#include "FraSettingsViewer.h"

#include "FraViewer.h"

#include <core/KvEdits.h>
#include <core/KvUnits.h>
#include <navigation/SettingsDialogKit.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/viewer/KvNavViewer.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

// Each text holds eight translations in one fixed language order, and LangStr turns it into the
// string a widget shows.
constexpr TLanguageStrings TextAIS = {"AIS", "AIS", "AIS", "AIS", "AIS", "AIS", "AIS", "AIS"};
constexpr TLanguageStrings TextAISTitle = {"AIS settings", "AIS-instellingen", "AIS-Einstellungen", "Paramètres AIS",
                                           "Configuración AIS", "Impostazioni AIS", "AIS-indstillinger", "AIS-inställningar"};
constexpr TLanguageStrings TextCharts = {"Charts", "Kaarten", "Karten", "Cartes", "Cartas", "Carte", "Søkort", "Sjökort"};
constexpr TLanguageStrings TextChartsTitle = {"Chart settings", "Kaartinstellingen", "Karteneinstellungen",
                                              "Paramètres des cartes", "Configuración de cartas", "Impostazioni carte",
                                              "Søkortindstillinger", "Sjökortsinställningar"};
constexpr TLanguageStrings TextGPS = {"GPS cursor", "GPS-cursor", "GPS-Cursor", "Curseur GPS", "Cursor GPS", "Cursore GPS",
                                      "GPS-markør", "GPS-markör"};
constexpr TLanguageStrings TextGPSTitle = {"GPS cursor settings", "GPS-cursorinstellingen", "GPS-Cursor-Einstellungen",
                                           "Paramètres du curseur GPS", "Configuración del cursor GPS",
                                           "Impostazioni cursore GPS", "GPS-markørindstillinger", "GPS-markörinställningar"};
constexpr TLanguageStrings TextGRIB = {"GRIB", "GRIB", "GRIB", "GRIB", "GRIB", "GRIB", "GRIB", "GRIB"};
constexpr TLanguageStrings TextGRIBTitle = {"GRIB settings", "GRIB-instellingen", "GRIB-Einstellungen", "Paramètres GRIB",
                                            "Configuración GRIB", "Impostazioni GRIB", "GRIB-indstillinger",
                                            "GRIB-inställningar"};
constexpr TLanguageStrings TextRoutes = {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"};
constexpr TLanguageStrings TextRoutesTitle = {"Route settings", "Route-instellingen", "Routeneinstellungen",
                                              "Paramètres de route", "Configuración de rutas", "Impostazioni rotte",
                                              "Ruteindstillinger", "Ruttinställningar"};
constexpr TLanguageStrings TextTides = {"Tide", "Getij", "Gezeiten", "Marée", "Marea", "Marea", "Tidevand", "Tidvatten"};
constexpr TLanguageStrings TextTidesTitle = {"Tide settings", "Getijinstellingen", "Gezeiteneinstellungen",
                                             "Paramètres de marée", "Configuración de mareas", "Impostazioni marea",
                                             "Tidevandsindstillinger", "Tidvatteninställningar"};
constexpr TLanguageStrings TextTracks = {"Tracks", "Sporen", "Tracks", "Traces", "Tracks", "Tracce", "Spor", "Spår"};
constexpr TLanguageStrings TextTracksTitle = {"Track settings", "Spoorinstellingen", "Track-Einstellungen",
                                              "Paramètres de trace", "Configuración de tracks", "Impostazioni traccia",
                                              "Sporindstillinger", "Spårinställningar"};
constexpr TLanguageStrings TextWaypoints = {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints", "Waypoints", "Waypoint",
                                            "Waypoints", "Waypoints"};
constexpr TLanguageStrings TextWaypointsTitle = {"Waypoint settings", "Waypointinstellingen", "Wegpunkteinstellungen",
                                                 "Paramètres des waypoints", "Configuración de waypoints",
                                                 "Impostazioni waypoint", "Waypointindstillinger", "Waypointinställningar"};
constexpr TLanguageStrings TextVectors = {"Vectors", "Vectoren", "Vektoren", "Vecteurs", "Vectores", "Vettori", "Vektorer",
                                          "Vektorer"};
constexpr TLanguageStrings TextParameters = {"Parameters", "Parameters", "Parameter", "Paramètres", "Parámetros",
                                             "Parametri", "Parametre", "Parametrar"};
constexpr TLanguageStrings TextCurrentRoute = {"Current/Edit route", "Huidige/bewerkte route", "Aktuelle/bearbeitete Route",
                                               "Route actuelle/modifiée", "Ruta actual/en edición", "Rotta attuale/in modifica",
                                               "Aktuel/redigeret rute", "Aktuell/redigerad rutt"};
constexpr TLanguageStrings TextIsobar = {"Isobar interval", "Isobareninterval", "Isobarenabstand", "Intervalle des isobares",
                                         "Intervalo de isobaras", "Intervallo isobare", "Isobarinterval", "Isobarintervall"};

// The kind numbers only identify categories; the order of rows comes from the order of
// AllCategories, not from these values.
enum : uint8_t {
  KindAIS = 0, KindCharts = 1, KindGPS = 2, KindGRIB = 3, KindRoutes = 4, KindTides = 5, KindTracks = 6, KindWaypoints = 7
};
// The category pictures of the chart view follow those of the common page in the shared list.
constexpr int ImageBase = 8;

// Every kind for reading the stored name; the list offers all but AIS and tide.
const std::vector<TSettingsCategory>& AllCategories() {
  // Built once, on the first call, as a function-local static. The first OfferedCount entries
  // become rows in this order. The picture index is ImageBase plus an offset; for example GPS uses
  // 8 + 2 = 10.
  static const std::vector<TSettingsCategory> List = {
      {KindGPS, "viewGPS", TextGPS, TextGPSTitle, ImageBase + 2},
      {KindWaypoints, "viewWaypoints", TextWaypoints, TextWaypointsTitle, ImageBase + 5},
      {KindRoutes, "viewRoutes", TextRoutes, TextRoutesTitle, ImageBase + 3},
      {KindTracks, "viewTracks", TextTracks, TextTracksTitle, ImageBase + 4},
      {KindCharts, "viewCharts", TextCharts, TextChartsTitle, ImageBase + 1},
      {KindGRIB, "viewGRIB", TextGRIB, TextGRIBTitle, ImageBase + 6},
      {KindAIS, "viewAIS", TextAIS, TextAISTitle, ImageBase + 0},
      {KindTides, "viewTides", TextTides, TextTidesTitle, ImageBase + 7},
  };
  return List;
}
// AIS and tide are the last two entries, so counting six entries from the start leaves exactly
// those two without a row.
constexpr std::size_t OfferedCount = 6;

// Describes one flag check box: Name becomes the widget's object name, Bit is the mask it flips in
// its flag word, and Caption is its translated text.
struct TBitBox {
  const char* Name;
  uint32_t Bit;
  TLanguageStrings Caption;
};

// A page of check boxes over the snapshot: a flag box toggles its bit, a Boolean box copies its
// state; then the page reloads and updates which boxes are enabled. Loading raises no edits.
class TViewerPage : public THandlerBoundary<QWidget> {
 public:
  // FS refers to the snapshot owned by the settings frame. Every loader and handler below holds
  // references into it, so the snapshot must outlive the page.
  explicit TViewerPage(TViewerSettings& S) : FS(S) {
    FMain = new QVBoxLayout(this);
    FMain->setContentsMargins(0, 0, 0, 0);
  }
  // A derived constructor must call this last, after all its boxes and pointers exist. Because
  // Load runs inside the derived constructor, the derived UpdateEnabled override is the one
  // called, and it can touch its check boxes.
  void Finish() {
    FMain->addStretch();
    Load();
  }

 protected:
  // The group gets its own QVBoxLayout here; Box and the GRIB page later reach it through
  // layout().
  QGroupBox* Group(const TLanguageStrings& Heading) {
    auto* G = new QGroupBox(LangStr(Heading), this);
    new QVBoxLayout(G);
    FMain->addWidget(G);
    return G;
  }
  // The check box is parented to the group and appended to the group's layout, below any boxes
  // added before it.
  QCheckBox* Box(QGroupBox* G, const char* Name, const TLanguageStrings& Caption) {
    auto* B = new QCheckBox(LangStr(Caption), G);
    B->setObjectName(QLatin1String(Name));
    G->layout()->addWidget(B);
    return B;
  }
  // Registers two things: a loader that sets the box from the bit, and a toggle handler that flips
  // the bit and then reloads the whole page.
  QCheckBox* FlagBox(QGroupBox* G, const TBitBox& D, uint32_t& Flags) {
    QCheckBox* B = Box(G, D.Name, D.Caption);
    FLoaders.push_back([B, &Flags, Bit = D.Bit] { B->setChecked((Flags & Bit) != 0); });
    // Toggles made by Load's own setChecked calls return early, so loading never writes back into
    // the snapshot.
    connect(B, &QCheckBox::toggled, this, [this, &Flags, Bit = D.Bit] {
      if (FLoading) return;
      // Flipping the bit, rather than copying the box state, works because the loader has just
      // made the box match the bit. For example, Flags 0x3 with Bit 0x2 becomes 0x1.
      Flags ^= Bit;
      Load();
    });
    return B;
  }
  // Works like FlagBox but for a whole bool. The handler copies the new state instead of flipping,
  // so the value always equals the box.
  QCheckBox* BoolBox(QGroupBox* G, const char* Name, const TLanguageStrings& Caption, bool& Value) {
    QCheckBox* B = Box(G, Name, Caption);
    FLoaders.push_back([B, &Value] { B->setChecked(Value); });
    connect(B, &QCheckBox::toggled, this, [this, &Value](bool On) {
      if (FLoading) return;
      Value = On;
      Load();
    });
    return B;
  }
  // Runs every loader with FLoading set, so the toggled signals those setChecked calls raise are
  // ignored. UpdateEnabled runs afterwards, once every box again shows the snapshot.
  void Load() {
    FLoading = true;
    for (const auto& L : FLoaders) L();
    FLoading = false;
    UpdateEnabled();
  }
  // The default leaves every box enabled; pages with boxes that depend on other boxes override it.
  virtual void UpdateEnabled() {}

  TViewerSettings& FS;
  QVBoxLayout* FMain;
  // Holds one loader per box, in creation order, plus any extra loaders a page adds, such as the
  // GRIB isobar field.
  std::vector<std::function<void()>> FLoaders;
  bool FLoading = false;
};

// The three GPS flags live in GPSFlags, while the bearing line is a separate bool in the snapshot.
class TFrameSettingsViewerGPS final : public TViewerPage {
 public:
  explicit TFrameSettingsViewerGPS(TViewerSettings& S) : TViewerPage(S) {
    QGroupBox* G = Group(SettingsTexts::General);
    FlagBox(G, {"CheckBoxIMOCircles", NavGPSIMOCircles,
                {"Show IMO circles", "IMO-cirkels tonen", "IMO-Kreise anzeigen", "Afficher les cercles OMI",
                 "Mostrar círculos OMI", "Mostra cerchi IMO", "Vis IMO-cirkler", "Visa IMO-cirklar"}},
            FS.GPSFlags);
    FlagBox(G, {"CheckBoxScaledOutline", NavGPSScaledOutline,
                {"Show scaled outline", "Schaalcontour tonen", "Maßstäblichen Umriss anzeigen",
                 "Afficher le contour à l'échelle", "Mostrar contorno a escala", "Mostra sagoma in scala",
                 "Vis skaleret omrids", "Visa skalenlig kontur"}},
            FS.GPSFlags);
    BoolBox(G, "CheckBoxBearingLine",
            {"Show bearing line to mouse cursor", "Peillijn naar muiscursor tonen", "Peillinie zum Mauszeiger anzeigen",
             "Afficher la ligne de relèvement vers la souris", "Mostrar línea de demora al cursor",
             "Mostra linea di rilevamento al cursore", "Vis pejlelinje til musemarkør", "Visa bäringslinje till muspekaren"},
            FS.ShowBearingLine);
    QGroupBox* V = Group(TextVectors);
    FVectors = FlagBox(V, {"CheckBoxVectors", NavGPSVectors,
                           {"Show vectors", "Vectoren tonen", "Vektoren anzeigen", "Afficher les vecteurs",
                            "Mostrar vectores", "Mostra vettori", "Vis vektorer", "Visa vektorer"}},
                       FS.GPSFlags);
    // These three vector options are only enabled while the Show vectors box is checked.
    FDependent[0] = FlagBox(V, {"CheckBoxWindVectors", NavGPSWindVectors,
                                {"Show wind vectors", "Windvectoren tonen", "Windvektoren anzeigen",
                                 "Afficher les vecteurs de vent", "Mostrar vectores de viento", "Mostra vettori vento",
                                 "Vis vindvektorer", "Visa vindvektorer"}},
                            FS.GPSFlags);
    FDependent[1] = FlagBox(V, {"CheckBoxLaylines", NavGPSLaylines,
                                {"Show laylines", "Laylines tonen", "Laylines anzeigen", "Afficher les laylines",
                                 "Mostrar laylines", "Mostra laylines", "Vis laylines", "Visa laylines"}},
                            FS.GPSFlags);
    FDependent[2] = FlagBox(V, {"CheckBoxRelWindAsVane", NavGPSWindVane,
                                {"Show relative wind as vane", "Schijnbare wind als vaan tonen",
                                 "Scheinbaren Wind als Fahne anzeigen", "Afficher le vent apparent en girouette",
                                 "Mostrar viento aparente como veleta", "Mostra vento apparente come banderuola",
                                 "Vis tilsyneladende vind som vimpel", "Visa skenbar vind som vimpel"}},
                            FS.GPSFlags);
    Finish();
  }

 protected:
  // Reads the box, not the flag. This matches because UpdateEnabled runs only after Load has set
  // every box from the snapshot.
  void UpdateEnabled() override {
    for (QCheckBox* B : FDependent) B->setEnabled(FVectors->isChecked());
  }

 private:
  QCheckBox* FVectors;
  QCheckBox* FDependent[3];
};

// Both boxes edit WaypointFlags. The name labels box follows the Show waypoints box.
class TFrameSettingsViewerWaypoints final : public TViewerPage {
 public:
  explicit TFrameSettingsViewerWaypoints(TViewerSettings& S) : TViewerPage(S) {
    QGroupBox* G = Group(SettingsTexts::General);
    FShow = FlagBox(G, {"CheckBoxWaypoints", NavWaypointShow,
                        {"Show waypoints", "Waypoints tonen", "Wegpunkte anzeigen", "Afficher les waypoints",
                         "Mostrar waypoints", "Mostra waypoint", "Vis waypoints", "Visa waypoints"}},
                    FS.WaypointFlags);
    FNames = FlagBox(G, {"CheckBoxWaypointNameLabels", NavWaypointNames,
                         {"Show waypoint name labels", "Waypointnamen tonen", "Wegpunktnamen anzeigen",
                          "Afficher les noms des waypoints", "Mostrar nombres de waypoints", "Mostra nomi dei waypoint",
                          "Vis waypointnavne", "Visa waypointnamn"}},
                     FS.WaypointFlags);
    Finish();
  }

 protected:
  // A cleared Show waypoints box disables the names box but leaves its bit as it is.
  void UpdateEnabled() override { FNames->setEnabled(FShow->isChecked()); }

 private:
  QCheckBox *FShow, *FNames;
};

// Rebuilds both route words from its boxes on every click (bits without a box become 0).
class TFrameSettingsViewerRoutes final : public THandlerBoundary<QWidget> {
 public:
  // Does not use TViewerPage. Its boxes are set once here, and afterwards each click rebuilds the
  // route words from all the boxes.
  explicit TFrameSettingsViewerRoutes(TViewerSettings& S) : FS(S) {
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    auto* G = new QGroupBox(LangStr(SettingsTexts::General), this);
    auto* GL = new QVBoxLayout(G);
    // Connects clicked, which Qt emits only on user action. The setChecked calls further down
    // therefore set the boxes without calling Rebuild.
    const auto Add = [this](QGroupBox* Group, QVBoxLayout* L, const char* Name, const TLanguageStrings& Caption) {
      auto* B = new QCheckBox(LangStr(Caption), Group);
      B->setObjectName(QLatin1String(Name));
      L->addWidget(B);
      connect(B, &QCheckBox::clicked, this, &TFrameSettingsViewerRoutes::Rebuild);
      return B;
    };
    FRoutes = Add(G, GL, "CheckBoxRoutes", {"Show routes", "Routes tonen", "Routen anzeigen", "Afficher les routes",
                                            "Mostrar rutas", "Mostra rotte", "Vis ruter", "Visa rutter"});
    FNames = Add(G, GL, "CheckBoxNameLabels",
                 {"Show route name labels", "Routenamen tonen", "Routennamen anzeigen", "Afficher les noms des routes",
                  "Mostrar nombres de rutas", "Mostra nomi delle rotte", "Vis rutenavne", "Visa ruttnamn"});
    FPointNames = Add(G, GL, "CheckBoxPointNameLabels",
                      {"Show route point name labels", "Routepuntnamen tonen", "Routenpunktnamen anzeigen",
                       "Afficher les noms des points de route", "Mostrar nombres de puntos de ruta",
                       "Mostra nomi dei punti rotta", "Vis rutepunktnavne", "Visa ruttpunktsnamn"});
    FDistances = Add(G, GL, "CheckBoxDistanceLabels",
                     {"Show distances", "Afstanden tonen", "Entfernungen anzeigen", "Afficher les distances",
                      "Mostrar distancias", "Mostra distanze", "Vis afstande", "Visa avstånd"});
    // The current/edit route group is enabled or disabled as a whole together with the Show routes
    // box.
    FCurrent = new QGroupBox(LangStr(TextCurrentRoute), this);
    auto* CL = new QVBoxLayout(FCurrent);
    FLegInfo = Add(FCurrent, CL, "CheckBoxExtraLegInfo",
                   {"Show leg information", "Beeninformatie tonen", "Schenkelinformationen anzeigen",
                    "Afficher les informations de segment", "Mostrar información de tramos",
                    "Mostra informazioni sulle tratte", "Vis information om ben", "Visa information om sträckor"});
    Main->addWidget(G);
    Main->addWidget(FCurrent);
    Main->addStretch();
    // Bits 0x1, 0x2, 0x4 and 0x8 of RouteFlags drive the four general boxes, in that order.
    FRoutes->setChecked(FS.RouteFlags & 0x1);
    FNames->setChecked(FS.RouteFlags & 0x2);
    FPointNames->setChecked(FS.RouteFlags & 0x4);
    FDistances->setChecked(FS.RouteFlags & 0x8);
    // Only bit 0x8 of RouteExtraFlags is read for the box. Rebuild writes 0x28 when the box is
    // checked.
    FLegInfo->setChecked(FS.RouteExtraFlags & 0x8);
    UpdateEnabled();
  }

 private:
  // For example, Show routes and Show distances checked with the rest cleared gives RouteFlags 0x1
  // | 0x8 = 0x9.
  void Rebuild() {
    FS.RouteFlags = (FRoutes->isChecked() ? 0x1u : 0u) | (FNames->isChecked() ? 0x2u : 0u) |
                    (FPointNames->isChecked() ? 0x4u : 0u) | (FDistances->isChecked() ? 0x8u : 0u);
    // Leg information on the visible routes (0x8) and on the active one (0x20).
    FS.RouteExtraFlags = FLegInfo->isChecked() ? 0x28u : 0u;
    UpdateEnabled();
  }
  // Names, point names, distances and the whole current-route group follow the Show routes box.
  // Disabled boxes keep their checked state, so their bits survive Rebuild.
  void UpdateEnabled() {
    const bool On = FRoutes->isChecked();
    for (QWidget* W : {static_cast<QWidget*>(FNames), static_cast<QWidget*>(FPointNames),
                       static_cast<QWidget*>(FDistances), static_cast<QWidget*>(FCurrent)})
      W->setEnabled(On);
  }

  TViewerSettings& FS;
  QCheckBox *FRoutes, *FNames, *FPointNames, *FDistances, *FLegInfo;
  QGroupBox* FCurrent;
};

// All three boxes are BoolBoxes over the snapshot's separate track bools, not over a flag word.
class TFrameSettingsViewerTracks final : public TViewerPage {
 public:
  explicit TFrameSettingsViewerTracks(TViewerSettings& S) : TViewerPage(S) {
    QGroupBox* G = Group(SettingsTexts::General);
    FShow = BoolBox(G, "CheckBoxTracks",
                    {"Show tracks", "Sporen tonen", "Tracks anzeigen", "Afficher les traces", "Mostrar tracks",
                     "Mostra tracce", "Vis spor", "Visa spår"},
                    FS.ShowVisibleTracks);
    FCurrent = BoolBox(G, "CheckBoxCurrentTrack",
                       {"Show current track", "Huidig spoor tonen", "Aktuellen Track anzeigen", "Afficher la trace en cours",
                        "Mostrar track actual", "Mostra traccia attuale", "Vis aktuelt spor", "Visa aktuellt spår"},
                       FS.ShowTrackActive);
    FNames = BoolBox(G, "CheckBoxTrackNameLabels",
                     {"Show track name labels", "Spoornamen tonen", "Tracknamen anzeigen", "Afficher les noms des traces",
                      "Mostrar nombres de tracks", "Mostra nomi delle tracce", "Vis spornavne", "Visa spårnamn"},
                     FS.ShowTrackNames);
    Finish();
  }

 protected:
  // The current-track and track-name boxes can only be changed while Show tracks is checked.
  void UpdateEnabled() override {
    FCurrent->setEnabled(FShow->isChecked());
    FNames->setEnabled(FShow->isChecked());
  }

 private:
  QCheckBox *FShow, *FCurrent, *FNames;
};

// The four chart bools have no dependencies on one another, so this page keeps the base
// UpdateEnabled, which does nothing.
class TFrameSettingsViewerCharts final : public TViewerPage {
 public:
  explicit TFrameSettingsViewerCharts(TViewerSettings& S) : TViewerPage(S) {
    QGroupBox* G = Group(SettingsTexts::General);
    BoolBox(G, "CheckBoxAllChartBounds",
            {"Show all chart bounds", "Alle kaartgrenzen tonen", "Alle Kartengrenzen anzeigen",
             "Afficher toutes les limites de carte", "Mostrar todos los límites de cartas",
             "Mostra tutti i limiti delle carte", "Vis alle søkortgrænser", "Visa alla sjökortsgränser"},
            FS.ShowChartBounds);
    BoolBox(G, "CheckBoxHighlightChart",
            {"Highlight chart under mouse cursor", "Kaart onder muiscursor markeren", "Karte unter dem Mauszeiger hervorheben",
             "Mettre en évidence la carte sous la souris", "Resaltar la carta bajo el cursor",
             "Evidenzia la carta sotto il cursore", "Fremhæv søkort under musemarkøren", "Markera sjökortet under muspekaren"},
            FS.HighlightChartAtMouse);
    BoolBox(G, "CheckBoxCompassNeedle",
            {"Show compass needle", "Kompasnaald tonen", "Kompassnadel anzeigen", "Afficher l'aiguille du compas",
             "Mostrar aguja de la brújula", "Mostra ago della bussola", "Vis kompasnål", "Visa kompassnål"},
            FS.ShowCompassNeedle);
    BoolBox(G, "CheckBoxScaleBar",
            {"Show scale bar", "Schaalbalk tonen", "Maßstabsleiste anzeigen", "Afficher la barre d'échelle",
             "Mostrar barra de escala", "Mostra barra di scala", "Vis skalalinje", "Visa skalstock"},
            FS.ShowScaleBar);
    Finish();
  }
};

// GRIBFlags bits by box: 0x01 Show GRIB, 0x10 wind, 0x08 air pressure, 0x04 precipitation and 0x20
// speed labels. The isobar interval is a separate field, stored in pascals.
class TFrameSettingsViewerGRIB final : public TViewerPage {
 public:
  explicit TFrameSettingsViewerGRIB(TViewerSettings& S) : TViewerPage(S) {
    QGroupBox* G = Group(SettingsTexts::General);
    FShow = FlagBox(G, {"CheckBoxGRIB", 0x01,
                        {"Show GRIB", "GRIB tonen", "GRIB anzeigen", "Afficher GRIB", "Mostrar GRIB", "Mostra GRIB",
                         "Vis GRIB", "Visa GRIB"}},
                    FS.GRIBFlags);
    FParameters = Group(TextParameters);
    FWind = FlagBox(FParameters, {"CheckBoxParamWind", 0x10,
                                  {"Show wind", "Wind tonen", "Wind anzeigen", "Afficher le vent", "Mostrar viento",
                                   "Mostra vento", "Vis vind", "Visa vind"}},
                    FS.GRIBFlags);
    FPressure = FlagBox(FParameters, {"CheckBoxParamPressure", 0x08,
                                      {"Show Air pressure", "Luchtdruk tonen", "Luftdruck anzeigen",
                                       "Afficher la pression atmosphérique", "Mostrar presión atmosférica",
                                       "Mostra pressione atmosferica", "Vis lufttryk", "Visa lufttryck"}},
                        FS.GRIBFlags);
    // The isobar row is indented 20 pixels, so it sits under the air pressure box it depends on.
    auto* Row = new QHBoxLayout;
    FLabelIsobar = new QLabel(WithColon(TextIsobar), FParameters);
    FEditIsobar = NewNumberEdit(FParameters, 0, 1, 20);
    // Typed decimals are read and rounded to whole hectopascals, not refused.
    FEditIsobar->SetEditType(etFloatGeneral);
    FEditIsobar->setObjectName(QStringLiteral("EditIsobarInterval"));
    FLabelIsobar->setBuddy(FEditIsobar);
    FLabelUnit = new QLabel(UnitToStr(UnitHectopascal), FParameters);
    Row->setContentsMargins(20, 0, 0, 0);
    Row->addWidget(FLabelIsobar);
    Row->addWidget(FEditIsobar);
    Row->addWidget(FLabelUnit);
    Row->addStretch();
    // Group always gives its box a QVBoxLayout, so this cast matches the real layout type.
    static_cast<QVBoxLayout*>(FParameters->layout())->addLayout(Row);
    FPrecipitation = FlagBox(FParameters, {"CheckBoxParamPrecipitation", 0x04,
                                           {"Show precipitation", "Neerslag tonen", "Niederschlag anzeigen",
                                            "Afficher les précipitations", "Mostrar precipitación",
                                            "Mostra precipitazioni", "Vis nedbør", "Visa nederbörd"}},
                             FS.GRIBFlags);
    FSpeedLabels = FlagBox(FParameters, {"CheckBoxSpeedLabels", 0x20,
                                         {"Show speed labels", "Snelheidslabels tonen", "Geschwindigkeiten anzeigen",
                                          "Afficher les vitesses", "Mostrar etiquetas de velocidad",
                                          "Mostra etichette velocità", "Vis fartetiketter", "Visa fartetiketter"}},
                           FS.GRIBFlags);
    // The snapshot holds pascals and the edit shows hectopascals. For example, 400 Pa loads as 4.
    FLoaders.push_back(
        [this] { FEditIsobar->SetValue(UnitConvert(FS.GRIBIsobarInterval, UnitPascal, UnitHectopascal)); });
    // The commit goes straight into the snapshot and does not go through Load, because the enabled
    // state does not depend on the interval.
    connect(FEditIsobar, &QLineEdit::editingFinished, this, [this] {
      FS.GRIBIsobarInterval = IsobarIntervalToPascal(CommitNumberEdit(FEditIsobar));
    });
    Finish();
  }

 protected:
  // The parameters group itself stays enabled, and its members are disabled one by one according
  // to Show GRIB.
  void UpdateEnabled() override {
    const bool On = FShow->isChecked();
    FParameters->setEnabled(true);
    for (QWidget* W : std::initializer_list<QWidget*>{FWind, FPressure, FPrecipitation, FSpeedLabels}) W->setEnabled(On);
    // The isobar label, edit and unit are usable only while both Show GRIB and air pressure are
    // checked.
    const bool Isobars = On && FPressure->isChecked();
    for (QWidget* W : std::initializer_list<QWidget*>{FLabelIsobar, FEditIsobar, FLabelUnit}) W->setEnabled(Isobars);
  }

 private:
  QCheckBox *FShow, *FWind, *FPressure, *FPrecipitation, *FSpeedLabels;
  QGroupBox* FParameters;
  QLabel *FLabelIsobar, *FLabelUnit;
  TNumberEdit* FEditIsobar;
};

}  // namespace

// Rounds to whole hectopascals first, then converts to pascals, then rounds again to an integer.
// For example, 4.6 hPa becomes 5, then 500 Pa; 2.5 becomes 3 because std::round rounds halves away
// from zero.
int32_t IsobarIntervalToPascal(double HPa) {
  return static_cast<int32_t>(std::lround(UnitConvert(std::round(HPa), UnitHectopascal, UnitPascal)));
}

// Copies every viewer setting into the snapshot before any page is built, because each page reads
// the snapshot while it is being built. The environment argument is not used.
TFrameSettingsViewer::TFrameSettingsViewer(QWidget* Parent, THarvex4NavEnv&, TFrameViewer& Viewer)
    : TFrameSettingsCategories(Parent, Viewer.Name(), "viewNone"), FViewer(Viewer) {
  TViewerSettings& S = FSettings;
  S.AISFlags = Viewer.GetAISFlags();
  S.GPSFlags = Viewer.GetGPSFlags();
  S.WaypointFlags = Viewer.GetWaypointFlags();
  S.DistanceCirclesCount = Viewer.GetDistanceCirclesCount();
  S.DistanceCircles = Viewer.GetDistanceCircles();
  S.GRIBFlags = Viewer.GetGRIBFlags();
  S.GRIBIsobarInterval = Viewer.GetGRIBIsobarInterval();
  S.HighlightChartAtMouse = Viewer.GetHighlightChartAtMouse();
  S.RouteFlags = Viewer.GetRouteFlags();
  S.RouteExtraFlags = Viewer.GetRouteExtraFlags();
  S.ShowBearingLine = Viewer.GetShowBearingLine();
  S.ShowChartBounds = Viewer.GetShowChartBounds();
  S.ShowCompassNeedle = Viewer.GetShowCompassNeedle();
  S.ShowScaleBar = Viewer.GetShowScaleBar();
  S.ShowTrackActive = Viewer.GetShowTrackActive();
  S.ShowTrackNames = Viewer.GetShowTrackNames();
  S.ShowVisibleTracks = Viewer.GetShowVisibleTracks();
  // The AIS and tide flags are copied even though no page edits them, so Apply writes their old
  // values back unchanged.
  S.TideFlags = Viewer.GetTideFlags();

  // The stored kind is read before any rows exist and is selected only after all the rows have
  // been added.
  const int Stored = StoredKind(AllCategories(), KindGPS);
  // Takes only the first OfferedCount entries, so AIS and tide get no page.
  for (std::size_t I = 0; I < OfferedCount; ++I) {
    const TSettingsCategory& C = AllCategories()[I];
    QWidget* Page = nullptr;
    switch (C.Kind) {
      case KindGPS: Page = new TFrameSettingsViewerGPS(S); break;
      case KindWaypoints: Page = new TFrameSettingsViewerWaypoints(S); break;
      case KindRoutes: Page = new TFrameSettingsViewerRoutes(S); break;
      case KindTracks: Page = new TFrameSettingsViewerTracks(S); break;
      case KindCharts: Page = new TFrameSettingsViewerCharts(S); break;
      // Among the six offered kinds, only GRIB reaches this case.
      default: Page = new TFrameSettingsViewerGRIB(S); break;
    }
    AddRow(C, Page);
  }
  // Selecting the kind only after the loop ensures its row already exists.
  SelectKind(Stored);
}

TFrameSettingsViewer::~TFrameSettingsViewer() = default;

// Writes every snapshot field, including ones no page edits, to the viewer in a fixed order. It
// announces each setter to Trace just before calling it.
void TFrameSettingsViewer::Apply() {
  const TViewerSettings& S = FSettings;
  TFrameViewer& V = FViewer;
  // For a view named "Main", the trace names read like "Main.SetAISFlags".
  const std::string View = V.Name().toStdString() + '.';
  // With no Trace set, the steps only call the setters.
  const auto Step = [&](const char* Name) {
    if (Trace) Trace(View + Name);
  };
  Step("SetAISFlags");
  V.SetAISFlags(S.AISFlags);
  Step("SetHighlightChartAtMouse");
  V.SetHighlightChartAtMouse(S.HighlightChartAtMouse);
  Step("SetShowChartBounds");
  V.SetShowChartBounds(S.ShowChartBounds);
  Step("SetShowCompassNeedle");
  V.SetShowCompassNeedle(S.ShowCompassNeedle);
  Step("SetShowScaleBar");
  V.SetShowScaleBar(S.ShowScaleBar);
  Step("SetDistanceCircles");
  V.SetDistanceCircles(S.DistanceCircles);
  Step("SetDistanceCirclesCount");
  V.SetDistanceCirclesCount(S.DistanceCirclesCount);
  Step("SetGPSFlags");
  V.SetGPSFlags(S.GPSFlags);
  // The predicted track is always drawn: no page offers it.
  Step("SetGPSFlags");
  // Reads the flags back from the viewer after the first set and adds the predicted-track bit, so
  // SetGPSFlags is traced twice in a row.
  V.SetGPSFlags(V.GetGPSFlags() | NavGPSPredictedTrack);
  Step("SetShowBearingLine");
  V.SetShowBearingLine(S.ShowBearingLine);
  Step("SetGRIBFlags");
  V.SetGRIBFlags(S.GRIBFlags);
  Step("SetGRIBIsobarInterval");
  V.SetGRIBIsobarInterval(S.GRIBIsobarInterval);
  Step("SetRouteFlags");
  V.SetRouteFlags(S.RouteFlags);
  Step("SetRouteExtraFlags");
  V.SetRouteExtraFlags(S.RouteExtraFlags);
  Step("SetTideFlags");
  // The tide flags are written here even though no page of this dialog changes them.
  V.SetTideFlags(S.TideFlags);
  Step("SetShowTrackActive");
  V.SetShowTrackActive(S.ShowTrackActive);
  Step("SetShowTrackNames");
  V.SetShowTrackNames(S.ShowTrackNames);
  Step("SetShowVisibleTracks");
  V.SetShowVisibleTracks(S.ShowVisibleTracks);
  Step("SetWaypointFlags");
  // The waypoint flags are written last of all the steps.
  V.SetWaypointFlags(S.WaypointFlags);
}
