/*
 * Shows a route's points as an editable grid and keeps the route, its router and the chart in step
 * with the edits. The grid view asks TRouteGridModel for every cell, and the model asks the frame
 * for each cell's text and colours. FRows maps each shown row to a route point, and FillList
 * rebuilds it inside a model reset. A typed value goes through setData or the delegate to
 * SetCellText or ApplyComboCell, then to AfterEdit, which tells the environment, updates the
 * router, repaints the grid and rewrites the status panels. Column widths, positions and
 * visibility live in the application registry under FColumnsKey, with FLoadingColumns stopping the
 * header's signals from writing back while they are applied. The same cell texts feed an HTML
 * overview that is either saved whole or cut into column parts and pages for a printer, with
 * FCurrentPart, FPartCount and FTotalPages set before each page is built.
 */
#include "FrameRoutes.h"

#include "FrmRouteExport.h"
#include "FrmRoutePrint.h"
#include "FrmRouteSettings.h"
#include "RouteOverview.h"
#include "RouteTexts.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/HandlerBoundary.h>
#include <core/KvEdits.h>
#include <core/HemisphereLetters.h>
#include <core/KvColors.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibRoutes.h>
#include <core/KvMsgBox.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <core/UserLocale.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tides/KvTideStations.h>

#include <QAbstractTableModel>
#include <QCollator>
#include <QComboBox>
#include <QApplication>
#include <QStyle>
#include <QDateTime>
#include <QDebug>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QActionGroup>
#include <QDir>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QTextDocument>
#include <QTextLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

using namespace RouteTexts;

namespace {

// Each caption holds eight texts, one per language, in the same order in every table here; LangStr
// turns one into the shown QString. These captions reach the grid through ColumnDefs.
constexpr TLanguageStrings TextRoutepoint = {"Routepoint",    "Routepunt",      "Routenpunkt", "Point de route",
                                             "Punto de ruta", "Punto di rotta", "Rutepunkt",   "Ruttpunkt"};
// Caption of the latitude column, which is hidden by default and shown with the hemisphere letters
// of the user's language.
constexpr TLanguageStrings TextLatitude = {"Latitude", "Breedte",    "Breite",     "Latitude",
                                           "Latitud",  "Latitudine", "Breddegrad", "Latitud"};
constexpr TLanguageStrings TextLongitude = {"Longitude", "Lengte",      "Länge",      "Longitude",
                                            "Longitud",  "Longitudine", "Længdegrad", "Longitud"};
// Caption of the arrival radius column, shown in the small distance unit with one decimal.
constexpr TLanguageStrings TextRadius = {"Radius", "Straal", "Radius", "Rayon", "Radio", "Raggio", "Radius", "Radie"};
// The captions are the sailor's short words and the usual abbreviations of each language: the grid's
// default columns fit a screen of 1920 pixels in every language.
constexpr TLanguageStrings TextPolar = {"Polar diagram",  "Polair diagram", "Polardiagramm", "Polaire",
                                        "Diagrama polar", "Polare",         "Polardiagram",  "Polardiagram"};
// Caption of the leg speed column, edited and shown in the user's speed unit while stored in
// metres per second.
constexpr TLanguageStrings TextSpeed = {"Speed", "Snelheid", "Fahrt", "Vitesse", "Velocidad", "Velocità", "Fart", "Fart"};
// Caption of the charted depth column; a point without an entered value holds NaN and shows "---".
constexpr TLanguageStrings TextDepthLAT = {"LAT depth", "LAT-diepte", "LAT-Tiefe", "Prof. LAT",
                                           "Prof. LAT", "Prof. LAT",  "LAT-dybde", "LAT-djup"};
// Caption of the depth column, which shows the point's GetDepth value in the depth unit, or "---"
// when there is none.
constexpr TLanguageStrings TextDepth = {"Depth",       "Diepte",     "Tiefe", "Profondeur",
                                        "Profundidad", "Profondità", "Dybde", "Djup"};
// Caption of the tide station column, edited with a drop-down list whose first item is
// TextNoTideStation.
constexpr TLanguageStrings TextTideStation = {"Tide station",     "Getijstation",    "Gezeitenstation",
                                              "Station de marée", "Estación mareas", "Stazione di marea",
                                              "Tidevandsstation", "Tidvattenstation"};
// The time difference of the point's tide from its station's, as tide tables call it.
constexpr TLanguageStrings TextTideOffset = {"Tide time offset", "Getijtijdverschil", "Tidenversatz", "Décalage marée",
                                             "Desfase marea",    "Diff. oraria",      "Tidsforskel",  "Tidsskillnad"};
// Caption of the tide scale column; SetCellText accepts 0.01 to 10.
constexpr TLanguageStrings TextTideScale = {"Tide scale",      "Getijschaal",  "Tidenfaktor",
                                            "Facteur marée",   "Escala marea", "Fattore marea",
                                            "Tidevandsfaktor", "Tidvattenfaktor"};
// Caption of the fuel column for one leg, hidden by default; FuelText shows "---" where the leg
// burns nothing that counts.
constexpr TLanguageStrings TextFuelFlow = {"Fuel flow",   "Brandstofverbruik", "Kraftstoffverbrauch", "Carburant",
                                           "Combustible", "Carburante",        "Brændstof",           "Bränsle"};
// Caption of the fuel column that sums LegFuel from the point to the end of the route.
constexpr TLanguageStrings TextFuelTotal = {"Total fuel flow", "Totaal brandstof",  "Kraftstoff gesamt", "Carb. total",
                                            "Comb. total",     "Carburante totale", "Brændstof i alt",   "Bränsle totalt"};
constexpr TLanguageStrings TextNoTideStation = {
    "<no tide station>",        "<geen getijstation>",         "<keine Gezeitenstation>",  "<pas de station de marée>",
    "<sin estación de mareas>", "<nessuna stazione di marea>", "<ingen tidevandsstation>", "<ingen tidvattenstation>"};
// Added to the tide panel when no point of the route has a station the database finds and no
// station file is still being read.
constexpr TLanguageStrings TextNoTideNear = {"no tide station near the route",
                                             "geen getijstation bij de route",
                                             "keine Gezeitenstation nahe der Route",
                                             "aucune station de marée près de la route",
                                             "ninguna estación de mareas cerca de la ruta",
                                             "nessuna stazione di marea vicino alla rotta",
                                             "ingen tidevandsstation nær ruten",
                                             "ingen tidvattenstation nära rutten"};
// Given instead of the "no station" reasons while FEnv->TideStationsLoading() is true, for the
// stream panel and the tide panel alike.
constexpr TLanguageStrings TextTidesBeingRead = {"tide stations are being read",
                                                  "getijstations worden gelezen",
                                                  "Gezeitenstationen werden gelesen",
                                                  "stations de marée en cours de lecture",
                                                  "leyendo las estaciones de marea",
                                                  "lettura delle stazioni di marea in corso",
                                                  "tidevandsstationer indlæses",
                                                  "tidvattenstationer läses in"};
// Current stations without flood and ebb directions give no stream: being near one is not enough.
constexpr TLanguageStrings TextNoCurrentNear = {"no current station with a stream direction near the route",
                                                "geen stroomstation met een stroomrichting bij de route",
                                                "keine Strömungsstation mit Strömungsrichtung nahe der Route",
                                                "aucune station de courant avec direction près de la route",
                                                "ninguna estación de corrientes con dirección cerca de la ruta",
                                                "nessuna stazione di corrente con direzione vicino alla rotta",
                                                "ingen strømstation med strømretning nær ruten",
                                                "ingen strömstation med strömriktning nära rutten"};
// Chosen over TextNoCurrentNear when only part of the counted legs lack a stream.
constexpr TLanguageStrings TextNoCurrentNearSome = {
    "no current station with a stream direction near some legs",
    "geen stroomstation met een stroomrichting bij enkele rakken",
    "keine Strömungsstation mit Strömungsrichtung nahe einiger Teilstrecken",
    "aucune station de courant avec direction près de certains segments",
    "ninguna estación de corrientes con dirección cerca de algunos tramos",
    "nessuna stazione di corrente con direzione vicino ad alcuni tratti",
    "ingen strømstation med strømretning nær nogle strækninger",
    "ingen strömstation med strömriktning nära vissa sträckor"};
// Stream reason when OnlyTimeOutsideGRIB finds that some place without a stream is not merely
// outside a field's times.
constexpr TLanguageStrings TextNoGRIBStream = {"no stream in the GRIB files for the route",
                                               "geen stroming in de GRIB-bestanden voor de route",
                                               "keine Strömung in den GRIB-Dateien für die Route",
                                               "aucun courant dans les fichiers GRIB pour la route",
                                               "ninguna corriente en los archivos GRIB para la ruta",
                                               "nessuna corrente nei file GRIB per la rotta",
                                               "ingen strøm i GRIB-filerne for ruten",
                                               "ingen ström i GRIB-filerna för rutten"};
// Stream reason when every place without a stream lies in a GRIB field but outside its forecast
// times.
constexpr TLanguageStrings TextNoGRIBStreamTime = {"no stream in the GRIB files for the route's time",
                                                   "geen stroming in de GRIB-bestanden voor het tijdstip van de route",
                                                   "keine Strömung in den GRIB-Dateien für die Zeit der Route",
                                                   "aucun courant dans les fichiers GRIB pour l'heure de la route",
                                                   "ninguna corriente en los archivos GRIB para la hora de la ruta",
                                                   "nessuna corrente nei file GRIB per l'orario della rotta",
                                                   "ingen strøm i GRIB-filerne for rutens tidspunkt",
                                                   "ingen ström i GRIB-filerna för ruttens tid"};
// Wind reason when some point without a wind is not merely outside a GRIB field's times.
constexpr TLanguageStrings TextNoGRIBWind = {"no wind in the GRIB files for the route",
                                             "geen wind in de GRIB-bestanden voor de route",
                                             "kein Wind in den GRIB-Dateien für die Route",
                                             "aucun vent dans les fichiers GRIB pour la route",
                                             "ningún viento en los archivos GRIB para la ruta",
                                             "nessun vento nei file GRIB per la rotta",
                                             "ingen vind i GRIB-filerne for ruten",
                                             "ingen vind i GRIB-filerna för rutten"};
// Wind reason when every point without a wind lies in a GRIB field but outside its forecast times.
constexpr TLanguageStrings TextNoGRIBWindTime = {"no wind in the GRIB files for the route's time",
                                                 "geen wind in de GRIB-bestanden voor het tijdstip van de route",
                                                 "kein Wind in den GRIB-Dateien für die Zeit der Route",
                                                 "aucun vent dans les fichiers GRIB pour l'heure de la route",
                                                 "ningún viento en los archivos GRIB para la hora de la ruta",
                                                 "nessun vento nei file GRIB per l'orario della rotta",
                                                 "ingen vind i GRIB-filerne for rutens tidspunkt",
                                                 "ingen vind i GRIB-filerna för ruttens tid"};
// %1 receives up to four point names joined by ", ", followed by "…" when there are more.
constexpr TLanguageStrings TextPolarUnderEngine = {
    "engine speed for want of a wind on the polar legs to %1",
    "motorsnelheid bij gebrek aan wind op de polaire rakken naar %1",
    "Motorfahrt mangels Wind auf den Polardiagramm-Strecken nach %1",
    "vitesse au moteur faute de vent sur les segments polaires vers %1",
    "velocidad a motor por falta de viento en los tramos polares hacia %1",
    "velocità a motore per mancanza di vento sui tratti polari verso %1",
    "motorfart i mangel af vind på polarstrækningerne til %1",
    "motorfart i brist på vind på polarsträckorna till %1"};
// %1 receives the name of the first leg whose polar diagram gives no positive speed.
constexpr TLanguageStrings TextPolarNoSpeed = {"the polar diagram gives no speed in this wind: %1",
                                               "het polair diagram geeft geen snelheid bij deze wind: %1",
                                               "das Polardiagramm gibt bei diesem Wind keine Geschwindigkeit: %1",
                                               "le diagramme polaire ne donne aucune vitesse par ce vent : %1",
                                               "el diagrama polar no da velocidad con este viento: %1",
                                               "il diagramma polare non dà velocità con questo vento: %1",
                                               "polardiagrammet giver ingen fart i denne vind: %1",
                                               "polardiagrammet ger ingen fart i denna vind: %1"};
// ETA cell text of a point with no ETA while the route's ETAs are defined.
constexpr TLanguageStrings TextUnreachable = {"unreachable",  "onbereikbaar",    "unerreichbar", "inaccessible",
                                              "inalcanzable", "irraggiungibile", "uopnåelig",    "ouppnåelig"};
// Only item of the copy menu that ShowCopyMenu opens on a cell of a copyable column.
constexpr TLanguageStrings TextCopyToAll = {"Use this value for all route points",
                                            "Deze waarde voor alle routepunten gebruiken",
                                            "Diesen Wert für alle Routenpunkte verwenden",
                                            "Utiliser cette valeur pour tous les points de route",
                                            "Usar este valor para todos los puntos de ruta",
                                            "Usa questo valore per tutti i punti della rotta",
                                            "Brug denne værdi for alle rutepunkter",
                                            "Använd detta värde för alla ruttpunkter"};
// Caption of status panel 0; StatusText puts the route's direction after it.
constexpr TLanguageStrings TextRouteDirection = {"Route direction",  "Routerichting",     "Routenrichtung",
                                                 "Sens de la route", "Dirección de ruta", "Direzione rotta",
                                                 "Ruteretning",      "Ruttriktning"};

// Caption of status panel 3; panels 1 and 2 use the fixed captions "WIND" and "STREAM".
constexpr TLanguageStrings TextTide = {"Tide", "Getij", "Gezeiten", "Marée", "Marea", "Marea", "Tidevand", "Tidvatten"};
// Last item of the columns menu, after a separator; it runs RestoreDefaultColumns.
constexpr TLanguageStrings TextRestoreDefaults = {"Restore defaults",
                                                  "Standaardwaarden herstellen",
                                                  "Standard wiederherstellen",
                                                  "Rétablir les valeurs par défaut",
                                                  "Restablecer valores predeterminados",
                                                  "Ripristina predefiniti",
                                                  "Gendan standard",
                                                  "Återställ standard"};
// Text of the button that opens FOptionsMenu.
constexpr TLanguageStrings TextOptions = {"Options",  "Opties",  "Optionen",      "Options",
                                          "Opciones", "Opzioni", "Indstillinger", "Alternativ"};
// Title of the columns submenu within the options menu.
constexpr TLanguageStrings TextShowInOverview = {
    "Show in overview",   "Tonen in overzicht",      "In Übersicht zeigen", "Afficher dans l'aperçu",
    "Mostrar en resumen", "Mostra nella panoramica", "Vis i oversigt",      "Visa i översikt"};
// Options menu item that opens the route settings dialog.
constexpr TLanguageStrings TextRouteSettings = {
    "Route settings...",  "Route-instellingen...", "Routeneinstellungen...", "Paramètres de route...",
    "Ajustes de ruta...", "Impostazioni rotta...", "Ruteindstillinger...",   "Ruttinställningar..."};
// Options menu item that runs PrintRoute.
constexpr TLanguageStrings TextPrintOverview = {
    "Print route overview...",         "Routeoverzicht afdrukken...",    "Routenübersicht drucken...",
    "Imprimer l'aperçu de la route...", "Imprimir resumen de ruta...",   "Stampa panoramica rotta...",
    "Udskriv ruteoversigt...",         "Skriv ut ruttöversikt..."};
// Options menu item that runs ExportRoute.
constexpr TLanguageStrings TextSaveOverview = {
    "Save route overview...",         "Routeoverzicht opslaan...",  "Routenübersicht speichern...",
    "Enregistrer l'aperçu de la route...", "Guardar resumen de ruta...", "Salva panoramica rotta...",
    "Gem ruteoversigt...",            "Spara ruttöversikt..."};
// Title on the left of the overview heading, shown on the first column part only.
constexpr TLanguageStrings TextOverviewTitle = {
    "Harvex 4 route overview",     "Harvex 4 routeoverzicht",   "Harvex 4 Routenübersicht",
    "Harvex 4 aperçu de la route", "Harvex 4 resumen de ruta",  "Harvex 4 panoramica rotta",
    "Harvex 4 ruteoversigt",       "Harvex 4 ruttöversikt"};
// Put before the route's name in the overview heading; TextNoName stands in for an empty name.
constexpr TLanguageStrings TextRouteName = {"Route name:",       "Routenaam:",    "Routenname:", "Nom de la route :",
                                            "Nombre de ruta:",   "Nome rotta:",   "Rutenavn:",   "Ruttnamn:"};
// Shown in the overview heading after TextRouteName when the route's name is empty.
constexpr TLanguageStrings TextNoName = {"<none>",    "<geen>",    "<keiner>", "<aucun>",
                                         "<ninguno>", "<nessuno>", "<intet>",  "<inget>"};
// First line of the heading's right block: the environment's standard speed in the speed unit, one
// decimal.
constexpr TLanguageStrings TextCruisingSpeed = {"Cruising speed",      "Kruissnelheid",    "Reisegeschwindigkeit",
                                                "Vitesse de croisière", "Velocidad de crucero", "Velocità di crociera",
                                                "Marchfart",           "Marschfart"};
// Second line of the heading's right block: the standard fuel flow with " l/h".
constexpr TLanguageStrings TextFuelConsumption = {"Fuel consumption",        "Brandstofverbruik",
                                                  "Kraftstoffverbrauch",     "Consommation de carburant",
                                                  "Consumo de combustible",  "Consumo di carburante",
                                                  "Brændstofforbrug",        "Bränsleförbrukning"};
// The %s is filled by QString::replace with the file path in native separators, not by a format
// call.
constexpr TLanguageStrings TextCannotWrite = {
    "Cannot wrtie to file \"%s\"",                  "Kan niet schrijven naar bestand \"%s\"",
    "Kann nicht in die Datei \"%s\" schreiben",     "Impossible d'écrire dans le fichier \"%s\"",
    "No se puede escribir en el archivo \"%s\"",    "Impossibile scrivere nel file \"%s\"",
    "Kan ikke skrive til filen \"%s\"",             "Kan inte skriva till filen \"%s\""};
// The %s is filled with the caption of the column SplitRouteColumns reports.
constexpr TLanguageStrings TextTooWide = {
    "This route cannot be printed because the '%s' column is to wide.",
    "Deze route kan niet worden afgedrukt omdat de kolom '%s' te breed is.",
    "Diese Route kann nicht gedruckt werden, weil die Spalte '%s' zu breit ist.",
    "Cette route ne peut pas être imprimée car la colonne '%s' est trop large.",
    "Esta ruta no se puede imprimir porque la columna '%s' es demasiado ancha.",
    "Questa rotta non può essere stampata perché la colonna '%s' è troppo larga.",
    "Denne rute kan ikke udskrives, fordi kolonnen '%s' er for bred.",
    "Den här rutten kan inte skrivas ut eftersom kolumnen '%s' är för bred."};
// Shown after a print into a PDF file; the %s is the file path.
constexpr TLanguageStrings TextPrintedTo = {
    "The route overview was printed to the file \"%s\".",
    "Het routeoverzicht is afgedrukt naar het bestand \"%s\".",
    "Die Routenübersicht wurde in die Datei \"%s\" gedruckt.",
    "L'aperçu de la route a été imprimé dans le fichier \"%s\".",
    "El resumen de ruta se imprimió en el archivo \"%s\".",
    "La panoramica della rotta è stata stampata nel file \"%s\".",
    "Ruteoversigten blev udskrevet til filen \"%s\".",
    "Ruttöversikten skrevs ut till filen \"%s\"."};

// Label before the start time spin boxes; SetLanguageTexts appends ": ".
constexpr TLanguageStrings TextStartingTime = {"Starting time",  "Starttijd",       "Startzeit", "Heure de départ",
                                               "Hora de salida", "Ora di partenza", "Starttid",  "Starttid"};

// The text of every missing value. CellTextColor and BuildHtmlTable compare cell texts with it to
// grey them, and SetCellText takes it in the charted depth column as a request to clear the value,
// so changing it changes those three places.
const QString NotAvailable = QStringLiteral("---");

// Whether each place (radians) lies on the grid of an active GRIB field of Kind but outside that
// field's forecast times at its time: the files hold the value there, only not then, and the
// route's time is what to change. A place inside a field and its times that still has no value (a
// masked grid point) gives false, as does a place outside every field.
bool OnlyTimeOutsideGRIB(const IGRIBManager* GRIB, int32_t Kind,
                         const std::vector<std::pair<TWaypointPosition, TDateTime>>& Places) {
  // Any single place that fails the test ends the search with false. With no places at all the
  // loop never runs and the result is true, so callers ask only when they have places.
  for (const auto& [At, Time] : Places) {
    bool OutsideTime = false;
    // A null GRIB manager runs no files, which leaves OutsideTime false and makes any given place
    // fail. The search stops at the first field that settles the place as outside its times.
    for (int32_t F = 0; GRIB && F < GRIB->GetCount() && !OutsideTime; ++F) {
      const IGRIBParameter* Field = GRIB->GetFile(F)->FindParameter(Kind);
      // A file without a field of this kind, an inactive field, a field that does not cover the
      // place, or one with no times says nothing about the place, and the next file is tried.
      if (!Field || !Field->IsActive() || !Field->Covers(At.Latitude, At.Longitude) || Field->GetTimeCount() == 0)
        continue;
      // The place is outside when its time is before the field's first time or after its last one.
      OutsideTime = Time < Field->GetTime(0) || Time > Field->GetTime(Field->GetTimeCount() - 1);
    }
    if (!OutsideTime) return false;
  }
  return true;
}

// TDateTime (days since 30 December 1899) and QDateTime, both taken as UTC wall clock.
QDateTime ToQDateTime(TDateTime Time) {
  // Days are scaled to milliseconds and rounded to the nearest one: 1.5 gives 31 December 1899 at
  // 12:00.
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(std::llround(Time * 86400000.0));
}
TDateTime FromQDateTime(const QDateTime& Time) {
  // The inverse of ToQDateTime, in whole milliseconds: 31 December 1899 at 12:00 gives 1.5.
  return double(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).msecsTo(Time)) / 86400000.0;
}

// Caption (nullptr: the same in every language), unit kind, alignment, width, visible.
enum TUnitKind { UnitNone, UnitSmall, UnitLarge, UnitDegree, UnitSpeed, UnitDepth, UnitMinute, UnitLitre };
// One entry per grid column; ColumnDefs indexes it by the RouteCol constants.
struct TColumnDef {
  // When set, ColumnCaption translates this; otherwise it returns FixedCaption as it stands.
  const TLanguageStrings* Caption;
  const char* FixedCaption;
  // Chooses the unit ColumnUnitText shows under the caption, in the environment's setting for
  // distances, speeds and depths.
  TUnitKind Unit;
  // Right-aligns the column's cells, header and overview cells.
  bool Right;
  // A lower bound: DefaultColumnWidth widens it when the caption or the widest time text needs
  // more.
  int Width;
  // Used when the registry holds no "Visible" record for the column, and by RestoreDefaultColumns.
  bool Visible;
};
// The entries must follow the order of the RouteCol constants, because code elsewhere tests column
// ranges such as RouteColDepthLAT..RouteColTideScale. Entry 0 is the delete button column, which
// is never stored in the registry. The two "WIND" and two "STREAM" entries differ only by their
// unit, which is why BuildColumnsMenu adds the unit to their menu items.
const TColumnDef ColumnDefs[RouteColumnCount] = {
    {nullptr, "", UnitNone, false, 22, true},
    {&TextRoutepoint, nullptr, UnitNone, false, 150, true},
    {&TextLatitude, nullptr, UnitNone, false, 100, false},
    {&TextLongitude, nullptr, UnitNone, false, 100, false},
    {&TextRadius, nullptr, UnitSmall, true, 70, true},
    {nullptr, "DTG", UnitLarge, true, 70, false},
    {nullptr, "DTGt", UnitLarge, true, 70, true},
    {nullptr, "CTS", UnitDegree, true, 70, true},
    {nullptr, "WIND", UnitDegree, true, 70, true},
    {nullptr, "WIND", UnitSpeed, true, 70, true},
    {nullptr, "STREAM", UnitDegree, true, 70, true},
    {nullptr, "STREAM", UnitSpeed, true, 70, true},
    {&TextPolar, nullptr, UnitNone, false, 125, true},
    {&TextSpeed, nullptr, UnitSpeed, true, 70, true},
    {&TextDepthLAT, nullptr, UnitDepth, true, 70, true},
    {&TextDepth, nullptr, UnitDepth, true, 70, true},
    {nullptr, "UKC", UnitDepth, true, 70, true},
    {&TextTideHeight, nullptr, UnitDepth, true, 70, true},
    {&TextTideStation, nullptr, UnitNone, false, 125, true},
    {&TextTideOffset, nullptr, UnitMinute, true, 70, true},
    {&TextTideScale, nullptr, UnitNone, true, 70, true},
    {&TextFuelFlow, nullptr, UnitLitre, true, 70, false},
    {&TextFuelTotal, nullptr, UnitLitre, true, 70, true},
    {nullptr, "TTG", UnitNone, true, 70, false},
    {nullptr, "TTGt", UnitNone, true, 70, true},
    {nullptr, "ETA", UnitNone, true, 100, true},
};

// The colour the active point's row is drawn in: the colour of the stream vectors on the chart.
constexpr TColor ColorVectorCurrent = 0x00FF8000;

// The registry section of one column: the key, a backslash and the column as two digits, so column
// 7 gives Key + "\07" and column 12 gives Key + "\12".
QString ColumnSection(const QString& Key, int Column) {
  return Key + QLatin1Char('\\') + QStringLiteral("%1").arg(Column, 2, 10, QLatin1Char('0'));
}

// QString::number always writes a '.' whatever the locale. With two decimals, -0.004 first gives
// "-0.00" and then "0.00".
QString FixedText(double Value, int Decimals) {
  QString Text = QString::number(Value, 'f', Decimals);
  // A value that rounds to nothing has no sign: "-0.00" would read as a depth below the datum.
  if (Text.startsWith(u'-') && std::all_of(Text.cbegin() + 1, Text.cend(), [](QChar C) { return C == u'0' || C == u'.'; }))
    Text.remove(0, 1);
  return Text;
}

// The dot is swapped for the user's decimal separator: "12.50" becomes "12,50" where that
// separator is a comma. SetCellText turns a typed comma back into a dot before it parses.
QString LocaleText(double Value, int Decimals) {
  QString Text = FixedText(Value, Decimals);
  const QChar Separator = FormatSettingsLocal().DecimalSeparator;
  if (Separator != QLatin1Char('.')) Text.replace(QLatin1Char('.'), Separator);
  return Text;
}

// Wraps CourseAngleToText, which fills a reference, so a course can be returned as a value.
QString CourseText(double Angle) {
  QString Text;
  CourseAngleToText(1, 3, 1, Angle, Text);
  return Text;
}

// Zero or a negative time shows "---". The seconds are truncated to a whole number, and one
// FormatDuration layout is used below one day (86400 s) and another from a whole day on;
// DefaultColumnWidth measures the widest text of each.
QString DurationText(double Seconds) {
  if (Seconds <= 0) return NotAvailable;
  const auto Whole = static_cast<int64_t>(Seconds);
  return FormatDuration(Whole < 86400 ? 15 : 14, QStringLiteral("d"), QStringLiteral("h"), Whole, QStringLiteral("m"),
                        QStringLiteral("s"), false);
}

// A column record that could not be written costs only the layout of the next start.
void WarnNotWritten(const IKvError* Error) {
  // A null error writes nothing; otherwise the record's failure goes to the debug log only.
  if (Error) qWarning().noquote() << "Route grid column record not written:" << KvErrorToStr(Error);
}

// The frame's colours carry no alpha, so each one is made fully opaque (255).
QColor ToQColor(TColor Color) { return QColor::fromRgba(ColorToARGB(Color, 255)); }

}  // namespace

// Hands the frame's texts and colours to the view; the frame owns the rows.
class TRouteGridModel : public QAbstractTableModel {
 public:
  // The frame is the model's parent, so the model dies with the frame; the icon is read once, from
  // the application's style.
  explicit TRouteGridModel(TFrameRoutes* Frame)
      : QAbstractTableModel(Frame), FFrame(Frame), FDeleteIcon(QApplication::style()->standardIcon(QStyle::SP_TrashIcon)) {}
  // Change runs between beginResetModel and endResetModel, so the view never reads FRows while it
  // is half built. FillList uses this to add or remove rows.
  void Reset(const std::function<void()>& Change) {
    beginResetModel();
    Change();
    endResetModel();
  }
  // Marks every cell changed without changing the row count, which is enough for new values,
  // colours or units. The header is refreshed too, because units and captions follow the settings
  // and the language. Adding or removing rows needs Reset instead.
  void Refresh() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, RouteColumnCount - 1));
    emit headerDataChanged(Qt::Horizontal, 0, RouteColumnCount - 1);
  }
  // A flat table: only the invisible root has rows.
  int rowCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : FFrame->RowCount(); }
  // A cell is editable only outside route-info mode and while IsColumnEditable allows its column,
  // which depends on the route's current wind, stream and tide sources.
  Qt::ItemFlags flags(const QModelIndex& Index) const override {
    Qt::ItemFlags Flags = QAbstractTableModel::flags(Index);
    if (Index.isValid() && !FFrame->RouteInfoMode() && FFrame->IsColumnEditable(Index.column()))
      Flags |= Qt::ItemIsEditable;
    return Flags;
  }
  // Any role other than EditRole is refused. The result is SetCellText's, so false leaves the cell
  // at its old value.
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override {
    if (!Index.isValid() || Role != Qt::EditRole) return false;
    // Called from the view's editor, outside any handler of ours: a refusal is reported here.
    try {
      return FFrame->SetCellText(Index.row(), Index.column(), Value.toString());
    } catch (...) {
      HandleHandlerException(std::current_exception());
      return false;
    }
  }
  int columnCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : RouteColumnCount; }
  // The view asks for all roles of a cell at once: its text is made once, for the display and for
  // the colour that depends on it.
  void multiData(const QModelIndex& Index, QModelRoleDataSpan Roles) const override {
    // Made only when a display, edit or foreground role asks, and then shared by them.
    std::optional<QString> Text;
    const auto CellText = [&]() -> const QString& {
      if (!Text) Text = FFrame->GetCellText(Index.row(), Index.column());
      return *Text;
    };
    // An invalid index gets every role cleared. Roles without a branch here (background,
    // decoration, alignment) are answered by data().
    for (QModelRoleData& Role : Roles) {
      if (!Index.isValid()) {
        Role.clearData();
      } else if (Role.role() == Qt::DisplayRole || Role.role() == Qt::EditRole) {
        Role.setData(CellText());
      } else if (Role.role() == Qt::ForegroundRole) {
        Role.setData(ToQColor(FFrame->CellTextColor(Index.row(), Index.column(), CellText())));
      } else {
        Role.setData(data(Index, Role.role()));
      }
    }
  }
  // Read by views and callers that ask for one role at a time; the foreground here builds the cell
  // text again through the two-argument CellTextColor.
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid()) return {};
    switch (Role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return FFrame->GetCellText(Index.row(), Index.column());
      case Qt::ForegroundRole:
        return ToQColor(FFrame->CellTextColor(Index.row(), Index.column()));
      case Qt::BackgroundRole:
        // RowColor depends on the row's selection, which is why a selection change refreshes the
        // whole grid.
        return ToQColor(FFrame->RowColor(Index.row()));
      case Qt::DecorationRole:
        // The delete button of the row (a press and a release on it delete the point).
        if (Index.column() == RouteColDelete && !FFrame->RouteInfoMode())
          return FDeleteIcon;
        return {};
      // Alignment comes from ColumnDefs alone, the same for every row.
      case Qt::TextAlignmentRole:
        return int((ColumnDefs[Index.column()].Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      default:
        return {};
    }
  }
  // The shown caption has the unit on a second line ("Speed\n[ kn ]"); DefaultColumnWidth measures
  // each of those lines. The tooltip shows the caption alone.
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= RouteColumnCount) return {};
    if (Role == Qt::DisplayRole) {
      const QString Unit = FFrame->ColumnUnitText(Section, false);
      return Unit.isEmpty() ? FFrame->ColumnCaption(Section) : FFrame->ColumnCaption(Section) + u'\n' + Unit;
    }
    if (Role == Qt::TextAlignmentRole)
      return int((ColumnDefs[Section].Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (Role == Qt::ToolTipRole) return FFrame->ColumnCaption(Section);
    return {};
  }

 private:
  TFrameRoutes* FFrame;
  // Made once: the style reads the picture from its theme files each time it is asked.
  QIcon FDeleteIcon;
};

namespace {
// A selected row keeps the frame's colours (red for an unreachable point) instead of the style's.
// The polar diagram and tide station cells are edited with a drop-down list; the frame fills it
// and applies the chosen item.
class TRouteGridDelegate : public QStyledItemDelegate {
 public:
  // The delegate keeps the frame to fill and apply the drop-down lists; its parent, the grid, owns
  // it.
  TRouteGridDelegate(TFrameRoutes* Frame, QObject* Parent) : QStyledItemDelegate(Parent), FFrame(Frame) {}

  // A cell of figures is drawn as the style draws it (its colour, the text elided and aligned in
  // the style's margins) from a text laid out once: the style lays every cell's text out three
  // times on each paint, and a typed value repaints the whole grid. The delete button, the focused
  // cell and the cell being edited keep the style's own drawing.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // The style keeps its own drawing when there is no widget, for the delete icon column, for
    // items with extra features such as a decoration, for the focused or edited cell, and when the
    // painter has no device.
    const QWidget* Widget = Option.widget;
    if (!Widget || Index.column() == RouteColDelete || Option.features != QStyleOptionViewItem::None ||
        (Option.state & (QStyle::State_HasFocus | QStyle::State_Editing)) || Painter->device() == nullptr)
      return QStyledItemDelegate::paint(Painter, Option, Index);
    // All four roles come from one multiData call, so the model builds the cell's text only once
    // for both its text and its colour.
    std::array<QModelRoleData, 4> Roles{QModelRoleData(Qt::DisplayRole), QModelRoleData(Qt::ForegroundRole),
                                        QModelRoleData(Qt::BackgroundRole), QModelRoleData(Qt::TextAlignmentRole)};
    Index.multiData(Roles);
    // Any role that is not of the expected type (a null variant, for example) is drawn by the
    // style.
    if (Roles[0].data().typeId() != QMetaType::QString || Roles[1].data().typeId() != QMetaType::QColor ||
        Roles[2].data().typeId() != QMetaType::QColor)
      return QStyledItemDelegate::paint(Painter, Option, Index);
    // A text of several lines is the style's to lay out.
    const QString Text = Roles[0].data().toString();
    if (Text.contains(u'\n') || Text.contains(QChar::LineSeparator))
      return QStyledItemDelegate::paint(Painter, Option, Index);
    // The background is filled even for an empty cell, so a row's colour covers every cell.
    Painter->fillRect(Option.rect, Roles[2].data().value<QColor>());
    if (Text.isEmpty()) return;
    // visualAlignment turns left into right for a right-to-left direction; an alignment role that
    // is missing falls back to the option's own.
    const Qt::Alignment Align = QStyle::visualAlignment(
        Option.direction, Roles[3].data().isValid() ? Qt::Alignment(Roles[3].data().toInt()) : Option.displayAlignment);
    // The text is inset by the focus frame's horizontal margin plus one pixel on each side.
    const int Margin = Widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Widget) + 1;
    const QRect TextRect = Option.rect.adjusted(Margin, 0, -Margin, 0);
    // The returned reference points into FLaid and is used before any further LaidText call, which
    // may clear the cache.
    const TLaidText& Laid = LaidText(Text, TextRect.width(), Align, Option);
    // The style centres the text's own height, unelided, in the cell.
    const QRect At = QStyle::alignedRect(Qt::LayoutDirectionAuto, Align & Qt::AlignVertical_Mask, Laid.Size, TextRect);
    const QPen Pen = Painter->pen();
    Painter->setPen(Roles[1].data().value<QColor>());
    // Drawn from the inset rectangle's left edge: the layout's alignment moves the line inside its
    // width.
    Laid.Layout->draw(Painter, QPointF(TextRect.x(), At.top()));
    Painter->setPen(Pen);
  }

  // Only the polar and tide station columns get a drop-down, filled anew each time it opens; the
  // polar list is reread from its folder first.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    if (!IsComboColumn(Index.column())) return QStyledItemDelegate::createEditor(Parent, Option, Index);
    auto* Combo = new QComboBox(Parent);
    Combo->addItems(FFrame->ComboItems(Index.column()));
    return Combo;
  }
  // ComboCurrent gives -1 for no selection, which leaves the drop-down with no item chosen.
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    if (auto* Combo = qobject_cast<QComboBox*>(Editor); Combo && IsComboColumn(Index.column()))
      Combo->setCurrentIndex(FFrame->ComboCurrent(Index.row(), Index.column()));
    else
      QStyledItemDelegate::setEditorData(Editor, Index);
  }
  // The drop-down's choice goes straight to ApplyComboCell and never passes through the model's
  // setData.
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
    auto* Combo = qobject_cast<QComboBox*>(Editor);
    if (!Combo || !IsComboColumn(Index.column())) return QStyledItemDelegate::setModelData(Editor, Model, Index);
    // Called from the view's editor, outside any handler of ours.
    try {
      FFrame->ApplyComboCell(Index.row(), Index.column(), Combo->currentIndex());
    } catch (...) {
      HandleHandlerException(std::current_exception());
    }
  }

 protected:
  // A selected row keeps the model's colours: the palette's highlight colours are set to the
  // cell's background and foreground roles, so RowColor's alert colour for an unreachable point
  // stays visible.
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    if (Option->state & QStyle::State_Selected) {
      Option->palette.setColor(QPalette::Highlight, Index.data(Qt::BackgroundRole).value<QColor>());
      Option->palette.setColor(QPalette::HighlightedText, Index.data(Qt::ForegroundRole).value<QColor>());
    }
  }

 private:
  // The columns edited with a drop-down; the same two columns go to ComboItems and ApplyComboCell.
  static bool IsComboColumn(int Column) { return Column == RouteColPolar || Column == RouteColTideStation; }

  // A cell's text laid out for its width, elided as the style elides it; Size is the unelided
  // text's, which the style aligns.
  struct TLaidText {
    // Either the whole text or, when it is wider than the cell, its elided form.
    std::unique_ptr<QTextLayout> Layout;
    // The size of the whole text even when Layout holds the elided one, because the style aligns
    // by the unelided height.
    QSize Size;
  };
  // Width and alignment are part of the key, because either one changes the layout's line width or
  // the line's place.
  struct TLaidKey {
    QString Text;
    int Width = 0;
    int Align = 0;
    bool operator==(const TLaidKey&) const = default;
  };
  struct TLaidKeyHash {
    // Width and alignment go into the hash seed, so the same text at other widths spreads over
    // other buckets; a collision only costs a key comparison.
    size_t operator()(const TLaidKey& Key) const { return qHash(Key.Text, size_t(Key.Width) * 64 + size_t(Key.Align)); }
  };

  // The cache is cleared whole, not trimmed, when the font, direction or elide mode changes or
  // when it reaches 4096 entries.
  const TLaidText& LaidText(const QString& Text, int Width, Qt::Alignment Align,
                            const QStyleOptionViewItem& Option) const {
    // Another font or direction lays every text out anew; the texts of a few screens of rows are kept.
    if (Option.font != FLaidFont || Option.direction != FLaidDirection || Option.textElideMode != FLaidElide ||
        FLaid.size() >= 4096) {
      FLaid.clear();
      FLaidFont = Option.font;
      FLaidDirection = Option.direction;
      FLaidElide = Option.textElideMode;
    }
    TLaidKey Key{Text, Width, int(Align)};
    if (const auto It = FLaid.find(Key); It != FLaid.end()) return It->second;
    // ManualWrap keeps the text on one line, and the line's width is set so the alignment has room
    // to act.
    QTextOption Wrap;
    Wrap.setWrapMode(QTextOption::ManualWrap);
    Wrap.setTextDirection(Option.direction);
    Wrap.setAlignment(Align);
    const auto Lay = [&](const QString& Line) {
      auto Layout = std::make_unique<QTextLayout>(Line, Option.font);
      Layout->setTextOption(Wrap);
      Layout->setCacheEnabled(true);
      Layout->beginLayout();
      // Lines are created until the layout has no more text; paint has already sent texts with
      // line breaks to the style.
      for (QTextLine L = Layout->createLine(); L.isValid(); L = Layout->createLine()) L.setLineWidth(Width);
      Layout->endLayout();
      return Layout;
    };
    TLaidText Laid{Lay(Text), {}};
    // Measured before any eliding, so Size is the whole text's bounding box.
    Laid.Size = Laid.Layout->boundingRect().size().toSize();
    // Only a single line wider than the cell is elided: a 90-pixel text in a 60-pixel cell is laid
    // out again from elidedText while Size keeps its 90 pixels.
    if (Laid.Layout->lineCount() == 1 && Laid.Layout->lineAt(0).naturalTextWidth() > Width)
      Laid.Layout = Lay(QFontMetrics(Option.font).elidedText(Text, Option.textElideMode, Width));
    // emplace returns the stored entry, whose reference paint then uses.
    return FLaid.emplace(std::move(Key), std::move(Laid)).first->second;
  }

  TFrameRoutes* FFrame;
  // Laid-out texts by text, width and alignment, for one font, direction and eliding (a cache).
  mutable std::unordered_map<TLaidKey, TLaidText, TLaidKeyHash> FLaid;
  // These are mutable because the const paint fills the cache and remembers which font, direction
  // and elide mode it was made for.
  mutable QFont FLaidFont;
  mutable Qt::LayoutDirection FLaidDirection = Qt::LeftToRight;
  mutable Qt::TextElideMode FLaidElide = Qt::ElideRight;
};
}  // namespace

namespace {
// Left and Right move to the nearest column the user can edit, in the displayed order; a column
// whose data source is none is passed over.
class TRouteGridView : public THandlerBoundary<QTableView> {
 public:
  // The frame is the view's parent, and the view asks it about editability and route-info mode.
  TRouteGridView(TFrameRoutes* Frame) : THandlerBoundary(Frame), FFrame(Frame) {}

 protected:
  // Only Left and Right are handled here; every other move, and any move without a current cell,
  // is left to the table.
  QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override {
    if (Action != MoveLeft && Action != MoveRight) return QTableView::moveCursor(Action, Modifiers);
    const QModelIndex Start = currentIndex();
    if (!Start.isValid()) return QTableView::moveCursor(Action, Modifiers);
    // When no editable column lies that way, the focus stays on the cell it started from.
    const int Column = NearestEditable(Start.column(), Action == MoveRight ? 1 : -1);
    return Column >= 0 ? model()->index(Start.row(), Column) : Start;
  }

  // A click on a cell the user cannot edit: in the same row it is refused and the focus stays; in
  // another row the focus goes to the nearest editable column (the right one at equal distances,
  // the name when there is none).
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override {
    // The base class runs first, so the selection and viewport follow the click before the focus
    // may be moved.
    QTableView::currentChanged(Current, Previous);
    // FAdjusting is set while the focus is moved below, because setCurrentIndex calls this method
    // again.
    if (FAdjusting || !Current.isValid() || FFrame->RouteInfoMode()) return;
    // The frame hears of a new row before the column is adjusted; a move within the same row is
    // not reported.
    if (!Previous.isValid() || Previous.row() != Current.row()) FFrame->GridRowChanged(Current.row());
    // InEditableList is a fixed list of columns, so a column in it stays focused even while its
    // source makes it read-only.
    if (TFrameRoutes::InEditableList(Current.column())) return;
    int Target = -1;
    if (Previous.isValid() && Previous.row() == Current.row()) {
      Target = Previous.column();
    } else {
      // Distances are counted in displayed positions. With the clicked column at position 10, the
      // nearest editable one on the left at 8 and on the right at 11, the right one wins (1 < 2);
      // at 9 and 11 the right one wins too, because the comparison is strict.
      const int Visual = horizontalHeader()->visualIndex(Current.column());
      const int Left = NearestEditable(Current.column(), -1), Right = NearestEditable(Current.column(), 1);
      if (Left < 0 && Right < 0)
        Target = RouteColName;
      else if (Left >= 0 && (Right < 0 || Visual - horizontalHeader()->visualIndex(Left) <
                                              horizontalHeader()->visualIndex(Right) - Visual))
        Target = Left;
      else
        Target = Right;
    }
    FAdjusting = true;
    // NoUpdate moves only the focus; the row selection stays as the click made it.
    selectionModel()->setCurrentIndex(model()->index(Current.row(), Target), QItemSelectionModel::NoUpdate);
    FAdjusting = false;
  }

  // Enter starts editing the focused cell, as F2 does (the view's own Enter only activates it).
  void keyPressEvent(QKeyEvent* Event) override {
    // The keypad's own flag is masked off, so the keypad Enter counts as a plain Enter.
    const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    if (Enter && Mods == Qt::NoModifier && !FFrame->RouteInfoMode() && state() != EditingState &&
        currentIndex().isValid()) {
      // edit returns false for a cell that cannot be edited; the table's own handling then takes
      // the key.
      if (edit(currentIndex(), EditKeyPressed, Event)) {
        Event->accept();
        return;
      }
    }
    QTableView::keyPressEvent(Event);
  }

 private:
  // The first shown editable column from Column's place in the displayed order, Step -1 to the
  // left, 1 to the right; -1 when there is none.
  int NearestEditable(int Column, int Step) const {
    // The search walks displayed positions from the one next to Column, skipping hidden and
    // read-only columns: starting at position 3 with Step 1, it tries 4, 5 and so on up to the
    // last column.
    for (int Visual = horizontalHeader()->visualIndex(Column) + Step; Visual >= 0 && Visual < RouteColumnCount;
         Visual += Step) {
      const int Candidate = horizontalHeader()->logicalIndex(Visual);
      if (!isColumnHidden(Candidate) && FFrame->IsColumnEditable(Candidate)) return Candidate;
    }
    return -1;
  }
  // True while currentChanged moves the focus itself.
  bool FAdjusting = false;

 private:
  TFrameRoutes* FFrame;
};
}  // namespace

// FColumnsKey keeps separate column layouts for route-info mode and for the tool window.
TFrameRoutes::TFrameRoutes(QWidget* Parent, bool RouteInfoMode, QWidget* Viewer, THarvex4NavEnv* Env)
    : TFrameScaled(Parent),
      FModel(new TRouteGridModel(this)),
      FGrid(new TRouteGridView(this)),
      FNameBox(new QLineEdit(this)),
      FStatus(new QLabel(this)),
      FEnv(Env),
      FViewer(Viewer),
      FRouteInfoMode(RouteInfoMode),
      FColumnsKey(RouteInfoMode ? RouteColumnsKeyRouteInfo : RouteColumnsKeyToolWindow) {
  auto* Layout = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  Top->addWidget(FNameBox, 1);
  FOptionsButton = new QPushButton(this);
  Top->addWidget(FOptionsButton);
  Layout->addLayout(Top);
  FStartBar = new QWidget(this);
  auto* Start = new QHBoxLayout(FStartBar);
  Start->setContentsMargins(0, 0, 0, 0);
  FStartLabel = new QLabel(FStartBar);
  Start->addWidget(FStartLabel);
  // Ranges of day, month, year, hour and minute; the day's maximum is set again from the month in
  // UpdateHeader and StartItemChanged.
  const int Ranges[5][2] = {{1, 31}, {1, 12}, {2000, 2100}, {0, 23}, {0, 59}};
  // Separators after each box; an empty one adds no label.
  const char* After[5] = {"-", "-", "", ":", ""};
  for (int I = 0; I < 5; ++I) {
    FStartItems[I] = new QSpinBox(FStartBar);
    FStartItems[I]->setRange(Ranges[I][0], Ranges[I][1]);
    Start->addWidget(FStartItems[I]);
    if (*After[I]) Start->addWidget(new QLabel(QString::fromLatin1(After[I]), FStartBar));
    // Each box reports its own index; FFillingStart silences these calls while UpdateHeader fills
    // the boxes.
    connect(FStartItems[I], &QSpinBox::valueChanged, this, [this, I] { StartItemChanged(I); });
  }
  Start->addStretch(1);
  Layout->addWidget(FStartBar);
  Layout->addWidget(FGrid, 1);
  auto* Bar = new QHBoxLayout;
  // Panel 0 is the status label with the route's direction; panels 1 to 3 are created below for
  // wind, stream and tide.
  FPanels[0] = FStatus;
  for (int I = 0; I < 4; ++I) {
    if (!FPanels[I]) FPanels[I] = new QLabel(this);
    // A source's reason for values it cannot give wraps rather than widening the window.
    if (I > 0) FPanels[I]->setWordWrap(true);
    Bar->addWidget(FPanels[I], 1);
    // One menu per panel: direction, wind source, stream source and tide source, filled by
    // SetLanguageTexts.
    FPanelMenus[I] = new QMenu(this);
    FPanels[I]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPanels[I], &QWidget::customContextMenuRequested, this, [this, I](const QPoint& At) {
      // Without a route, or in route-info mode, a right click on a panel shows nothing.
      if (FRoute && !FRouteInfoMode) FPanelMenus[I]->popup(FPanels[I]->mapToGlobal(At));
    });
  }
  Layout->addLayout(Bar);
  // The name box stays disabled until UpdateHeader sees a route.
  FNameBox->setEnabled(false);
  FColumnsMenu = new QMenu(this);
  FOptionsMenu = new QMenu(this);
  FOptionsButton->setMenu(FOptionsMenu);
  FGrid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FGrid->horizontalHeader(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { FColumnsMenu->popup(FGrid->horizontalHeader()->mapToGlobal(At)); });
  FCopyMenu = new QMenu(this);
  // A scroll area reports a right click on its viewport through its own signal, in viewport
  // coordinates.
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // ShowCopyMenu receives the click in viewport coordinates and maps it itself.
  connect(FGrid, &QWidget::customContextMenuRequested, this, &TFrameRoutes::ShowCopyMenu);
  FGrid->setModel(FModel);
  // The grid is the delegate's parent, so it is deleted with the grid.
  FGrid->setItemDelegate(new TRouteGridDelegate(this, FGrid));
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // AnyKeyPressed starts an edit with the first typed character; route-info mode allows no editing
  // at all.
  FGrid->setEditTriggers(FRouteInfoMode ? QAbstractItemView::NoEditTriggers
                                        : QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                                              QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  FGrid->verticalHeader()->hide();
  // One line per point: a cell wider than its column is cut, never wrapped onto a second line
  // that would make every row of the grid taller.
  FGrid->setWordWrap(false);
  // Rows one text line high, as a grid of figures has them: twenty points show in the route panel
  // of a screen of 1080 lines.
  FGrid->verticalHeader()->setMinimumSectionSize(1);
  // Example: a font 16 pixels high gives rows of 19 pixels.
  FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 3);
  FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Columns can be dragged; sectionMoved below stores the new order.
  FGrid->horizontalHeader()->setSectionsMovable(true);
  FGrid->horizontalHeader()->setMinimumHeight(30);
  FGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Route-info mode shows the grid alone, without the name, options, start time, status panels or
  // delete buttons.
  if (FRouteInfoMode) {
    FNameBox->hide();
    FOptionsButton->hide();
    FStartBar->hide();
    for (QLabel* Panel : FPanels) Panel->hide();
    FGrid->setColumnHidden(RouteColDelete, true);
    Layout->setContentsMargins(0, 0, 0, 0);
  }
  // Loaded before the header's signals are connected, so the loading itself writes nothing back.
  LoadColumnSettings();
  // Column 0 has a fixed width and is never stored. A width of 0 comes from hiding a column, and
  // skipping it keeps the stored width that ColumnWidth reports for a hidden column and that it
  // shows with again.
  connect(FGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Column, int, int Width) {
    if (FLoadingColumns || Column <= 0 || Width <= 0) return;
    IKvError* Error = nullptr;
    AppRegWriteInteger(GetAppReg(), 1, ColumnSection(FColumnsKey, Column), QStringLiteral("Width"), Width, Error);
    WarnNotWritten(Error);
  });
  // Every column's position is rewritten, because one drag shifts several columns; the columns
  // menu follows the displayed order, so it is rebuilt too.
  connect(FGrid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
    if (FLoadingColumns) return;
    SaveColumnPositions();
    BuildColumnsMenu();
  });
  // textEdited fires for the user's typing only, not for UpdateHeader's setText.
  connect(FNameBox, &QLineEdit::textEdited, this, &TFrameRoutes::RenameRoute);
  connect(FNameBox, &QLineEdit::editingFinished, this, &TFrameRoutes::RouteNameDone);
  // A delete takes a press and a click on the same row's delete cell; the press only remembers the
  // row.
  connect(FGrid, &QTableView::pressed, this, [this](const QModelIndex& Index) {
    if (Index.column() == RouteColDelete) DeleteButtonPress(Index.row());
  });
  connect(FGrid, &QTableView::clicked, this, [this](const QModelIndex& Index) {
    if (Index.column() == RouteColDelete) DeleteButtonRelease(Index.row());
  });
  // RowColor and CellTextColor depend on selection, so each change repaints every row.
  connect(FGrid->selectionModel(), &QItemSelectionModel::selectionChanged, FModel, &TRouteGridModel::Refresh);
  // The header first, then the rows and columns menu, then the language texts, which build the
  // panel menus that UpdateHeader and UpdateStatus read.
  UpdateHeader();
  Rebuild();
  SetLanguageTexts();
}

// SetRoute(nullptr) detaches and deletes a router this frame created and leaves a borrowed one
// alone.
TFrameRoutes::~TFrameRoutes() { SetRoute(nullptr); }

void TFrameRoutes::LoadColumnSettings() {
  // Stops the header's resize and move signals from writing the loaded values back.
  FLoadingColumns = true;
  QHeaderView* Header = FGrid->horizontalHeader();
  // The delete column always has its fixed width, whatever the registry holds.
  FGrid->setColumnWidth(RouteColDelete, ColumnDefs[RouteColDelete].Width);
  // Positions are applied lowest first so that each move leaves the ones already placed alone.
  std::vector<std::pair<int, int>> Positions;
  for (int Column = 1; Column < RouteColumnCount; ++Column) {
    const QString Section = ColumnSection(FColumnsKey, Column);
    const TColumnDef& Def = ColumnDefs[Column];
    // A column with no stored width gets DefaultColumnWidth, which depends on the current
    // language's caption.
    FGrid->setColumnWidth(Column,
                          AppRegReadIntegerDef(GetAppReg(), 1, Section, QStringLiteral("Width"), DefaultColumnWidth(Column)));
    // A column with no stored position defaults to its own index.
    Positions.emplace_back(AppRegReadIntegerDef(GetAppReg(), 1, Section, QStringLiteral("Position"), Column), Column);
    bool Visible = AppRegReadBoolDef(GetAppReg(), 1, Section, QStringLiteral("Visible"), Def.Visible);
    // In route-info mode the ETA column is hidden whatever its record says.
    if (FRouteInfoMode && Column == RouteColETA) Visible = false;
    FGrid->setColumnHidden(Column, !Visible);
  }
  // Sorted by stored position, then by column. Stored positions of 2 for column 5 and of 5 for
  // column 2 move column 5 to position 2 first, then column 2 to position 5.
  std::sort(Positions.begin(), Positions.end());
  for (const auto& [Position, Column] : Positions) {
    // The clamp keeps column 0 at position 0 and pulls a stored position beyond the columns back
    // to the last one.
    const int Target = std::clamp(Position, 1, RouteColumnCount - 1);
    Header->moveSection(Header->visualIndex(Column), Target);
  }
  FLoadingColumns = false;
}

// Stores each column's displayed position, column 0 included.
void TFrameRoutes::SaveColumnPositions() {
  QHeaderView* Header = FGrid->horizontalHeader();
  IKvError* Error = nullptr;
  // All records share one error, so the first failure stops the loop and only that failure is
  // logged.
  for (int Column = 0; Column < RouteColumnCount && !Error; ++Column)
    AppRegWriteInteger(GetAppReg(), 1, ColumnSection(FColumnsKey, Column), QStringLiteral("Position"),
                       Header->visualIndex(Column), Error);
  WarnNotWritten(Error);
}

void TFrameRoutes::SetRoute(INavRoute* Route) {
  // Setting the same route again does nothing, and a refill happens only on a real change.
  if (Route == FRoute) return;
  // Only a router this frame created is detached from its route and deleted; a router the route
  // brought along stays with it.
  if (FOwnsRouter && FRouter) {
    if (FRoute) FRoute->SetRouter(nullptr);
    ObjectDelete(FRouter);
    FOwnsRouter = false;
  }
  FRouter = nullptr;
  FRoute = Route;
  if (FRoute) {
    // The route's own router is used when it has one. Otherwise the frame creates one, owns it,
    // and updates it at once so the grid has ETAs to show.
    FRouter = FRoute->GetRouter();
    if (!FRouter) {
      FRouter = NavRouterCreate(FRoute, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      FOwnsRouter = FRouter != nullptr;
      if (FRouter) FRouter->Update(0);
    }
  }
  // FIsActiveRoute is true when the boat steers by this very router; it decides the passed and
  // active points and counts times from the GPS clock.
  FIsActiveRoute = FRouter && FEnv && FEnv->Boat && FEnv->Boat->GetRouter() == FRouter;
  // The columns menu, header, rows, status and source menus all depend on the route, so each is
  // rebuilt.
  BuildColumnsMenu();
  UpdateHeader();
  FillList(nullptr);
  UpdateStatus();
  UpdateSourceMenus();
}

void TFrameRoutes::FillList(INavRoutePoint* FocusPoint) {
  // A refill only puts the focus back: the chart already shows that point.
  const QScopedValueRollback Quiet(FQuietRowChange, true);
  // FRows is rebuilt inside a model reset, so the view sees either the old rows or the new ones.
  FModel->Reset([this] {
    FRows.clear();
    if (!FRoute) return;
    const int32_t Count = FRoute->GetPointCount();
    // Each row keeps the point's stored index along with the point.
    for (int32_t I = 0; I < Count; ++I) FRows.push_back({I, FRoute->GetPoint(I)});
    // Rows follow the sailing direction: four points sailed in reverse show the indexes 3, 2, 1, 0
    // from the top.
    if (!FRoute->IsDirectionNormal()) std::reverse(FRows.begin(), FRows.end());
  });
  // The focus comes back by looking for the same point object; a point that is no longer there
  // leaves no focus.
  if (FocusPoint)
    for (int Row = 0; Row < RowCount(); ++Row)
      if (FRows[size_t(Row)].Point == FocusPoint) {
        FGrid->setCurrentIndex(FModel->index(Row, 0));
        FGrid->selectRow(Row);
        break;
      }
}

void TFrameRoutes::GridRowChanged(int Row) {
  // FQuietRowChange is set while FillList or SelectRoutePoint move the focus, so only the user's
  // own moves reach the environment.
  if (FQuietRowChange || FRouteInfoMode || !FEnv) return;
  // The main window marks the point on the chart and calls SelectRoutePoint back, which leaves
  // this focused row alone.
  if (const INavRoutePoint* Point = RowPoint(Row))
    if (IWaypointRoutePoint* Stored = Point->GetWaypoint()) FEnv->SelectRoutePoint(Stored);
}

void TFrameRoutes::SelectRoutePoint(INavRoutePoint* Point) {
  // A null point only clears the selection; the focused cell stays.
  if (!Point) {
    FGrid->clearSelection();
    return;
  }
  // The row that already has the focus is skipped, so a point chosen on the chart that is already
  // focused is neither moved nor scrolled to.
  const int Current = FGrid->currentIndex().isValid() ? FGrid->currentIndex().row() : -1;
  // The chart chose the point: it is not told back.
  const QScopedValueRollback Quiet(FQuietRowChange, true);
  for (int Row = 0; Row < RowCount(); ++Row)
    if (Row != Current && FRows[size_t(Row)].Point == Point) {
      const QModelIndex Index = FModel->index(Row, 0);
      FGrid->setCurrentIndex(Index);
      FGrid->selectRow(Row);
      // The found row is scrolled to the middle of the grid.
      FGrid->scrollTo(Index, QAbstractItemView::PositionAtCenter);
      return;
    }
}

// Both repaint all cells and headers without a refill; a change of row count needs FillList.
void TFrameRoutes::RepaintList() { FModel->Refresh(); }
void TFrameRoutes::RepaintGrid() { FModel->Refresh(); }

void TFrameRoutes::UpdateHeader() {
  // The name is taken again from the route, so a name set elsewhere reaches the box.
  FRouteName = FRoute ? GetRoutePlanName(FRoute) : QString();
  // setText moves the cursor to the end; comparing first leaves the box alone when it already
  // shows the name.
  if (FNameBox->text() != FRouteName) FNameBox->setText(FRouteName);
  FNameBox->setEnabled(FRoute != nullptr);
  FOptionsButton->setEnabled(FRoute != nullptr);
  const QList<QAction*> Direction = FPanelMenus[0]->actions();
  // The direction menu has its two items only after SetLanguageTexts; the first call, from the
  // constructor, comes earlier and skips this.
  if (Direction.size() == 2) {
    const bool Reversed = FRouter && !FRouter->IsDirectionNormal();
    Direction[0]->setChecked(!Reversed);
    Direction[1]->setChecked(Reversed);
  }
  // The start time is only shown and edited with a route and outside route-info mode.
  FStartBar->setEnabled(FRoute != nullptr && !FRouteInfoMode);
  if (!FRoute || FRouteInfoMode) return;
  // The route keeps UTC, while the boxes show local time by adding the offset in minutes: an
  // offset of 120 adds 120 / 1440 = 0.0833 days.
  const QDateTime Local = ToQDateTime(FRoute->GetStartTime() + (FEnv ? FEnv->GetUTCOffset() : 0) / 1440.0);
  // Set while the boxes are filled, so each setValue does not apply a half-changed time to the
  // route.
  FFillingStart = true;
  // The day's maximum is set before the day value, so day 31 fits a month of 31 days.
  FStartItems[0]->setMaximum(Local.date().daysInMonth());
  const int Values[5] = {Local.date().day(), Local.date().month(), Local.date().year(), Local.time().hour(),
                         Local.time().minute()};
  for (int I = 0; I < 5; ++I) FStartItems[I]->setValue(Values[I]);
  FFillingStart = false;
}

void TFrameRoutes::StartItemChanged(int Item) {
  if (FFillingStart) return;
  // Only the month (item 1) or year (item 2) can change the month's length. Going from 31 January
  // to February 2023 lowers the maximum to 28, which lowers the day to 28; that change is
  // silenced, and ApplyStartTime then reads 28.
  if (Item == 1 || Item == 2) {
    FFillingStart = true;
    // setMaximum lowers a day beyond the new month's last one.
    FStartItems[0]->setMaximum(QDate(FStartItems[2]->value(), FStartItems[1]->value(), 1).daysInMonth());
    FFillingStart = false;
  }
  ApplyStartTime();
}

void TFrameRoutes::ApplyStartTime() {
  if (!FRoute || FRouteInfoMode) return;
  // Year, month and day come from boxes 2, 1 and 0.
  const QDate Day(FStartItems[2]->value(), FStartItems[1]->value(), FStartItems[0]->value());
  // A day that does not exist, such as a 30 February left by the boxes, changes nothing.
  if (!Day.isValid()) return;
  // The boxes' local time is built as if it were UTC and then moved back by the offset in minutes.
  const QDateTime Local(Day, QTime(FStartItems[3]->value(), FStartItems[4]->value()), Qt::UTC);
  FRoute->SetStartTime(FromQDateTime(Local) - (FEnv ? FEnv->GetUTCOffset() : 0) / 1440.0);
  // The environment hears of the new start time; the grid repaints its ETAs and times.
  if (FEnv) FEnv->EditRouteChanged();
  FModel->Refresh();
  // UpdateHeader fills the boxes again from the time the route now holds.
  UpdateHeader();
}

void TFrameRoutes::SetWindSource(int32_t Source) {
  if (!FRoute || FRouteInfoMode) return;
  // Each source setter ends in AfterSourceChange, which repaints and tells the environment.
  FRoute->SetWindSource(Source);
  AfterSourceChange();
}

void TFrameRoutes::SetStreamSource(int32_t Source) {
  if (!FRoute || FRouteInfoMode) return;
  FRoute->SetStreamSource(Source);
  AfterSourceChange();
}

void TFrameRoutes::SetTideSource(int32_t Source) {
  if (!FRoute || FRouteInfoMode) return;
  FRoute->SetTideSource(Source);
  AfterSourceChange();
}

void TFrameRoutes::AfterRouteSettings() {
  // The settings dialog can change the route's points, direction and sources, so the rows are
  // refilled before the sources are shown.
  FillList(nullptr);
  UpdateHeader();
  AfterSourceChange();
}

void TFrameRoutes::AfterSourceChange() {
  // The order matters: the source menus' checks come first, because UpdateStatus reads the checked
  // item's text.
  UpdateSourceMenus();
  UpdateStatus();
  // The chart view is repainted, since it draws the route with its sources.
  if (FViewer) FViewer->update();
  FModel->Refresh();
  // IsColumnListed depends on the sources, so the columns menu is rebuilt.
  BuildColumnsMenu();
  if (FEnv) FEnv->EditRouteChanged();
}

void TFrameRoutes::SetDirectionNormal(bool Normal) {
  // A route already sailed in the asked direction is left as it is, and so is a missing route,
  // router or environment.
  if (!FRoute || FRouteInfoMode || !FEnv || !FRouter || FRouter->IsDirectionNormal() == Normal) return;
  // The stored route is changed through the environment; the frame makes no refill of its own
  // here.
  FEnv->SetRouteDirection(FRoute->GetStoredRoute(), Normal);
  if (FViewer) FViewer->update();
}

void TFrameRoutes::UpdateSourceMenus() {
  // Entry 0 is not used: the direction items of panel 0 are checked in UpdateHeader. Without a
  // route every menu checks its item of value 0.
  const int32_t Values[4] = {0, FRoute ? FRoute->GetWindSource() : 0, FRoute ? FRoute->GetStreamSource() : 0,
                             FRoute ? FRoute->GetTideSource() : 0};
  // The one item whose data equals the route's source is checked; the others are unchecked.
  for (int Panel = 1; Panel < 4; ++Panel)
    for (QAction* Item : FPanelMenus[Panel]->actions()) Item->setChecked(Item->data().toInt() == Values[Panel]);
  // The panels show the checked item's text, so they are rewritten after the checks change.
  UpdateStatus();
}

bool TFrameRoutes::IsColumnListed(int Column) const {
  // The delete column is never listed, and without a route every other column is.
  if (Column < 1 || Column >= RouteColumnCount) return false;
  if (!FRoute) return true;
  // A source set to none keeps its columns out of the columns menu and the export list; for the
  // tide source that is the whole range RouteColDepthLAT..RouteColTideScale.
  if (FRoute->GetWindSource() == NavWindSourceNone && (Column == RouteColWindDirection || Column == RouteColWindSpeed))
    return false;
  if (FRoute->GetStreamSource() == NavStreamSourceNone &&
      (Column == RouteColStreamDirection || Column == RouteColStreamRate))
    return false;
  return !(FRoute->GetTideSource() == NavTideSourceNone && Column >= RouteColDepthLAT && Column <= RouteColTideScale);
}

std::vector<int> TFrameRoutes::ListedColumns() const {
  // Listed columns are ordered by displayed position, so the columns menu and the overview follow
  // the grid's order on screen.
  std::vector<std::pair<int, int>> Order;
  for (int Column = 1; Column < RouteColumnCount; ++Column)
    if (IsColumnListed(Column)) Order.emplace_back(FGrid->horizontalHeader()->visualIndex(Column), Column);
  std::sort(Order.begin(), Order.end());
  std::vector<int> Columns;
  for (const auto& Entry : Order) Columns.push_back(Entry.second);
  return Columns;
}

bool TFrameRoutes::ColumnRightAligned(int Column) const {
  return Column >= 0 && Column < RouteColumnCount && ColumnDefs[Column].Right;
}

int TFrameRoutes::ColumnWidth(int Column) const {
  if (Column < 0 || Column >= RouteColumnCount) return 0;
  // A hidden column has no width in the view; its record keeps the one it will show with.
  if (FGrid->isColumnHidden(Column))
    return AppRegReadIntegerDef(GetAppReg(), 1, ColumnSection(FColumnsKey, Column), QStringLiteral("Width"),
                                DefaultColumnWidth(Column));
  return FGrid->columnWidth(Column);
}

int TFrameRoutes::DefaultColumnWidth(int Column) const {
  if (Column < 0 || Column >= RouteColumnCount) return 0;
  // The standard widths were made for a smaller font than ours: a caption wider than its column
  // would lose its first letters. The header draws the focused column's caption in bold.
  QFont Bold = FGrid->horizontalHeader()->font();
  Bold.setBold(true);
  const QFontMetrics Metrics(Bold);
  int Needed = 0;
  // Each line of the header text (the caption, then the unit) is measured, and the widest one
  // counts.
  for (const QString& Line : FModel->headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString().split(u'\n'))
    Needed = std::max(Needed, Metrics.horizontalAdvance(Line));
  // Both header margins plus 4 pixels: with a margin of 5 that is 14.
  const int Margins = 2 * FGrid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, FGrid->horizontalHeader()) + 4;
  // The times are wider than their captions: the longest they show must fit in one line.
  QStringList Widest;
  if (Column == RouteColTTG || Column == RouteColTTGTotal)
    Widest = {DurationText(86399), DurationText(99 * 86400 + 86399)};
  else if (Column == RouteColETA)
    Widest = {QStringLiteral("88:88:88 (88-88)")};
  const QFontMetrics CellMetrics(FGrid->font());
  for (const QString& Text : Widest) Needed = std::max(Needed, CellMetrics.horizontalAdvance(Text));
  // The stored default width is a minimum: a default of 70 with a caption needing 80 plus 14 of
  // margins gives 94.
  return std::max(ColumnDefs[Column].Width, Needed + Margins);
}

void TFrameRoutes::BuildColumnsMenu() {
  // Rebuilt from scratch, so the items follow the current order, sources and language.
  FColumnsMenu->clear();
  for (const int Column : ListedColumns()) {
    QString Caption = ColumnCaption(Column);
    // The two WIND and two STREAM columns share a caption, so the unit tells them apart: "WIND [ °
    // ]" and "WIND [ kn ]".
    if (Column >= RouteColWindDirection && Column <= RouteColStreamRate)
      Caption += u' ' + ColumnUnitText(Column, false);
    QAction* Item = FColumnsMenu->addAction(Caption);
    Item->setCheckable(true);
    // The check is set before toggled is connected, so building the menu hides or shows nothing.
    Item->setChecked(!FGrid->isColumnHidden(Column));
    Item->setData(Column);
    // Each item carries its own column, and toggling it stores the new visibility.
    connect(Item, &QAction::toggled, this, [this, Col = Column](bool Visible) { ColumnMenuClick(Col, Visible); });
  }
  FColumnsMenu->addSeparator();
  connect(FColumnsMenu->addAction(LangStr(TextRestoreDefaults)), &QAction::triggered, this,
          &TFrameRoutes::RestoreDefaultColumns);
}

void TFrameRoutes::ColumnMenuClick(int Column, bool Visible) {
  // The delete column and columns outside the table cannot be hidden or shown from here.
  if (Column <= 0 || Column >= RouteColumnCount) return;
  // Hiding sets the width to 0, which the sectionResized handler skips, so the stored width
  // survives.
  FGrid->setColumnHidden(Column, !Visible);
  IKvError* Error = nullptr;
  AppRegWriteBool(GetAppReg(), 1, ColumnSection(FColumnsKey, Column), QStringLiteral("Visible"), Visible, Error);
  WarnNotWritten(Error);
}

void TFrameRoutes::RestoreDefaultColumns() {
  IKvError* Error = nullptr;
  // The header's signals stay silent while the defaults are applied; everything is written here
  // directly.
  FLoadingColumns = true;
  QHeaderView* Header = FGrid->horizontalHeader();
  // The loop stops at the first failed write, leaving the later columns as they were.
  for (int Column = 1; Column < RouteColumnCount && !Error; ++Column) {
    const TColumnDef& Def = ColumnDefs[Column];
    const QString Section = ColumnSection(FColumnsKey, Column);
    // Columns are moved in ascending order, each to its own index, so those already placed stay
    // put and the original order returns.
    Header->moveSection(Header->visualIndex(Column), Column);
    FGrid->setColumnHidden(Column, !Def.Visible);
    // The width is measured again for the current language and font rather than taken from
    // ColumnDefs.
    FGrid->setColumnWidth(Column, DefaultColumnWidth(Column));
    AppRegWriteInteger(GetAppReg(), 1, Section, QStringLiteral("Width"), FGrid->columnWidth(Column), Error);
    AppRegWriteInteger(GetAppReg(), 1, Section, QStringLiteral("Position"), Column, Error);
    AppRegWriteBool(GetAppReg(), 1, Section, QStringLiteral("Visible"), Def.Visible, Error);
  }
  FLoadingColumns = false;
  WarnNotWritten(Error);
  // The menu's order and checks follow the restored columns.
  BuildColumnsMenu();
}

void TFrameRoutes::Rebuild() {
  // Refills the rows from the route and rebuilds the columns menu.
  FillList(nullptr);
  BuildColumnsMenu();
}

void TFrameRoutes::PlanRecalculated() {
  // New plan figures need only a repaint and new reasons; the rows stay the same.
  FModel->Refresh();
  UpdateStatus();
}

void TFrameRoutes::SetLanguageTexts() {
  // Widths the user never set follow the captions of the new language.
  FLoadingColumns = true;
  // -1 marks a column without a stored width; only those are measured again for the new captions.
  for (int Column = 1; Column < RouteColumnCount; ++Column)
    if (AppRegReadIntegerDef(GetAppReg(), 1, ColumnSection(FColumnsKey, Column), QStringLiteral("Width"), -1) < 0)
      FGrid->setColumnWidth(Column, DefaultColumnWidth(Column));
  FLoadingColumns = false;
  FOptionsButton->setText(LangStr(TextOptions));
  FStartLabel->setText(LangStr(TextStartingTime) + QStringLiteral(": "));
  // The options menu is rebuilt each time, with the columns menu inserted as its first entry.
  FOptionsMenu->clear();
  FColumnsMenu->setTitle(LangStr(TextShowInOverview));
  FOptionsMenu->addMenu(FColumnsMenu);
  FOptionsMenu->addSeparator();
  connect(FOptionsMenu->addAction(LangStr(TextPrintOverview)), &QAction::triggered, this, &TFrameRoutes::PrintRoute);
  connect(FOptionsMenu->addAction(LangStr(TextSaveOverview)), &QAction::triggered, this, &TFrameRoutes::ExportRoute);
  FOptionsMenu->addSeparator();
  connect(FOptionsMenu->addAction(LangStr(TextRouteSettings)), &QAction::triggered, this, [this] {
    // AfterRouteSettings runs only when the dialog reports a change.
    if (FRoute && FRouter && EditRouteSettings(FEnv, FRouter)) AfterRouteSettings();
  });
  // Source and direction menus: item data is the value the route takes.
  struct TItem {
    const TLanguageStrings* Text;
    int Value;
  };
  // Panel 0 is direction (normal 1, reversed 0), panel 1 wind (none, manual, GRIB), panel 2 stream
  // (the same plus tide stations), panel 3 tide (none, tide stations). UpdateSourceMenus checks
  // the item whose value equals the route's source.
  const std::vector<TItem> Items[4] = {{{&TextNormal, 1}, {&TextReversed, 0}},
                                       {{&TextNone, 0}, {&TextManual, 1}, {&TextGRIB, 2}},
                                       {{&TextNone, 0}, {&TextManual, 1}, {&TextGRIB, 2}, {&TextTideStations, 3}},
                                       {{&TextNone, 0}, {&TextTideStations, 1}}};
  for (int Panel = 0; Panel < 4; ++Panel) {
    FPanelMenus[Panel]->clear();
    // An exclusive action group, so at most one item of each menu is checked; the menu owns the
    // group.
    auto* Group = new QActionGroup(FPanelMenus[Panel]);
    for (const TItem& Entry : Items[Panel]) {
      QAction* Item = FPanelMenus[Panel]->addAction(LangStr(*Entry.Text));
      Item->setCheckable(true);
      Item->setData(Entry.Value);
      Group->addAction(Item);
      const int Value = Entry.Value;
      // One handler for all four panels: the panel picks the setter, and the item's value is its
      // argument.
      connect(Item, &QAction::triggered, this, [this, Panel, Value] {
        if (Panel == 0) SetDirectionNormal(Value == 1);
        if (Panel == 1) SetWindSource(Value);
        if (Panel == 2) SetStreamSource(Value);
        if (Panel == 3) SetTideSource(Value);
      });
    }
  }
  // The menus are new, so their checks, the columns menu, the grid's captions, the header and the
  // panel texts are all set again.
  UpdateSourceMenus();
  BuildColumnsMenu();
  FModel->Refresh();
  UpdateHeader();
  UpdateStatus();
}

QString TFrameRoutes::StatusText() const {
  // "..." stands for the direction while there is no route.
  QString Direction = QStringLiteral("...");
  if (FRoute) Direction = LangStr(FRoute->IsDirectionNormal() ? TextNormal : TextReversed);
  return LangStr(TextRouteDirection) + QStringLiteral(": ") + Direction;
}

QString TFrameRoutes::PanelText(int Panel) const {
  // Any panel outside 0..3 gives an empty text.
  return Panel >= 0 && Panel < 4 ? FPanels[Panel]->text() : QString();
}

void TFrameRoutes::UpdateStatus() {
  FStatus->setText(StatusText());
  // Panel 3's caption is translated; panels 1 and 2 keep the fixed captions "WIND" and "STREAM",
  // as their grid columns do.
  const TLanguageStrings* Captions[4] = {nullptr, nullptr, nullptr, &TextTide};
  const char* Fixed[4] = {"", "WIND", "STREAM", ""};
  for (int Panel = 1; Panel < 4; ++Panel) {
    QString Source = QStringLiteral("...");
    if (FRoute)
      for (const QAction* Item : FPanelMenus[Panel]->actions())
        if (Item->isChecked()) Source = Item->text().remove(u'&');
    FPanels[Panel]->setText((Captions[Panel] ? LangStr(*Captions[Panel]) : QString::fromLatin1(Fixed[Panel])) +
                            QStringLiteral(": ") + Source);
  }
  // The reasons are appended to the texts just set, so each update starts from clean panel texts.
  UpdateTideStatus();
}

void TFrameRoutes::UpdateTideStatus() {
  // Each reason goes in brackets after the panel's text: "STREAM: GRIB (no stream in the GRIB
  // files for the route)".
  const auto Reason = [this](int Panel, const QString& Why) {
    FPanels[Panel]->setText(FPanels[Panel]->text() + QStringLiteral(" (") + Why + u')');
  };
  // Without a route or without points there is nothing to explain.
  if (!FRoute || FRoute->GetPointCount() == 0) return;
  // Until the last file is read, a station missing now may still come with it.
  const bool Reading = FEnv && FEnv->TideStationsLoading();

  // Streams the grid shows as "---": why. A leg after one that cannot be sailed has no time, and
  // its ETA says so already.
  const int32_t Source = FRoute->GetStreamSource();
  // Only the GRIB and tide-database stream sources are checked; manual streams always have a
  // value.
  if (Source == NavStreamSourceGRIB || Source == NavStreamSourceTideDatabase) {
    int32_t Legs = 0, Unknown = 0;
    // A GRIB stream is taken where the leg ends, at the time it begins.
    std::vector<std::pair<TWaypointPosition, TDateTime>> Places;
    for (const INavRoutePoint* P = FRoute->GetFirstPoint(); P; P = FRoute->GetNextPoint(P)) {
      const INavRoutePoint* Prev = FRoute->GetPrevPoint(P);
      // A leg whose start point has no ETA is neither counted nor looked at.
      if (!Prev || Prev->GetETA() <= 0) continue;
      ++Legs;
      TNavVector Stream;
      if (!P->GetStream(Stream)) {
        ++Unknown;
        // The leg's end position at the time the leg begins, the same place and time the GRIB
        // stream is looked up at.
        Places.emplace_back(P->GetPosition(), Prev->GetETA());
      }
    }
    // With 5 counted legs and 5 unknown, the reason is TextNoCurrentNear; with 2 of 5 unknown, it
    // is TextNoCurrentNearSome. A GRIB source chooses between its two texts by whether only the
    // times miss.
    if (Unknown > 0) {
      if (Source == NavStreamSourceGRIB)
        Reason(2, LangStr(OnlyTimeOutsideGRIB(FEnv ? FEnv->GRIBManager.get() : nullptr, GRIBKindCurrent, Places)
                              ? TextNoGRIBStreamTime
                              : TextNoGRIBStream));
      else if (Reading)
        Reason(2, LangStr(TextTidesBeingRead));
      else
        Reason(2, LangStr(Unknown == Legs ? TextNoCurrentNear : TextNoCurrentNearSome));
    }
  }

  const QStringList Wind = WindReasons();
  // Every wind reason goes into one pair of brackets, joined by "; ".
  if (!Wind.isEmpty()) Reason(1, Wind.join(QStringLiteral("; ")));

  // With no tide source there is no tide reason to give.
  if (FRoute->GetTideSource() == NavTideSourceNone) return;
  // Without a station for any point the tide columns can only show "---": say why.
  for (int32_t I = 0; I < FRoute->GetPointCount(); ++I)
    if (TideStationOf(FRoute->GetPoint(I))) return;
  Reason(3, LangStr(Reading ? TextTidesBeingRead : TextNoTideNear));
}

QStringList TFrameRoutes::WindReasons() const {
  QStringList Reasons;
  // A point without a name is told by its number in the route.
  const auto PointName = [this](const INavRoutePoint* P) {
    const QString Name = GetRouteGridPointName(P);
    return Name.isEmpty() ? QStringLiteral("#%1").arg(FRoute->IndexOf(P) + 1) : Name;
  };

  // GRIB winds the grid shows as "---", taken at the points' ETAs. A point without an ETA has no
  // time to look the wind up at, and its ETA says so already.
  if (FRoute->GetWindSource() == NavWindSourceGRIB) {
    // Unlike the stream check, the wind is looked up at each point's own ETA and position.
    std::vector<std::pair<TWaypointPosition, TDateTime>> Unknown;
    for (const INavRoutePoint* P = FRoute->GetFirstPoint(); P; P = FRoute->GetNextPoint(P)) {
      TNavVector Wind;
      if (P->GetETA() > 0 && !P->GetWind(Wind)) Unknown.emplace_back(P->GetPosition(), P->GetETA());
    }
    if (!Unknown.empty())
      Reasons << LangStr(OnlyTimeOutsideGRIB(FEnv ? FEnv->GRIBManager.get() : nullptr, GRIBKindWind, Unknown)
                             ? TextNoGRIBWindTime
                             : TextNoGRIBWind);
  }

  // A leg given a polar diagram with no wind at its start is planned at the point's own or the
  // standard speed, fuel counted: name those legs, as that is not what the user set. A leg the
  // plan never reaches has no start time and no wind to look for.
  QStringList Engine;
  const IPolarDiagramList* List = Polars();
  for (const INavRoutePoint* P = FRoute->GetFirstPoint(); P; P = FRoute->GetNextPoint(P)) {
    const INavRoutePoint* Prev = FRoute->GetPrevPoint(P);
    double Course = 0;
    // Skipped are legs whose speed already comes from the polar, legs without a course, legs whose
    // diagram the list does not find, and legs where neither the point nor the one before it has
    // an ETA.
    if (P->IsSpeedFromPolar() || !P->GetCourse(Course) || !List || !List->Find(P->GetPolarDiagramGUID()) ||
        (P->GetETA() <= 0 && !(Prev && Prev->GetETA() > 0)))
      continue;
    // Four names tell the story in one line of the status bar; the grid shows the rest.
    if (Engine.size() == 4) {
      Engine << QStringLiteral("…");
      break;
    }
    Engine << PointName(P);
  }
  if (!Engine.isEmpty()) Reasons << LangStr(TextPolarUnderEngine).arg(Engine.join(QStringLiteral(", ")));

  // A leg its polar diagram gives no speed for ends the plan there: name it.
  for (const INavRoutePoint* P = FRoute->GetFirstPoint(); P; P = FRoute->GetNextPoint(P))
    if (P->IsSpeedFromPolar() && !(P->GetSpeed() > 0)) {
      Reasons << LangStr(TextPolarNoSpeed).arg(PointName(P));
      break;
    }
  return Reasons;
}

void TFrameRoutes::NavEnvEvent(TNavChange& Change) {
  // The stored route is what the change notices name; it is compared with Change.Route below.
  const IWaypointRoute* Stored = FRoute ? FRoute->GetStoredRoute() : nullptr;
  switch (Change.Kind) {
    case 7:
      // Refills only when the environment's active route is the one this frame shows.
      if (FEnv && FRoute && FEnv->GetActiveRoute() == FRoute) {
        FillList(nullptr);
        UpdateHeader();
      }
      break;
    case 11:
      // Refills only for a change to this frame's route, with its header and status.
      if (Stored && Change.Route == Stored) {
        FillList(nullptr);
        UpdateHeader();
        UpdateStatus();
      }
      break;
    case 12:
    case 13:
      // Refills whatever route the change names.
      FillList(nullptr);
      break;
    case 14:
      // Points added or inserted on the chart arrive only as this change: the rows must follow the
      // route's points, or the new ones never show. The focused point stays focused.
      if (FRoute && FRoute->GetPointCount() != RowCount()) {
        const QModelIndex Current = FGrid->currentIndex();
        FillList(Current.isValid() ? RowPoint(Current.row()) : nullptr);
        // A new route takes its start time with its first planned points.
        UpdateHeader();
      } else {
        FModel->Refresh();
      }
      UpdateStatus();
      break;
    case 16:
      // Switches the frame to the planner's route for the changed stored route; FindRoute's
      // result, null included, goes straight to SetRoute.
      if (FEnv && FEnv->RoutePlannerManager && Change.Route)
        SetRoute(FEnv->RoutePlannerManager->FindRoute(Change.Route));
      break;
    case 17:
      // Leaves the frame without a route.
      SetRoute(nullptr);
      break;
    case 18:
      // A change to this route that needs only its name and start time shown again.
      if (Stored && Change.Route == Stored) UpdateHeader();
      break;
    case 20:
      // The tide stations came: the streams, heights and stations fill in.
      FModel->Refresh();
      UpdateStatus();
      break;
    default:
      break;
  }
}

INavRoutePoint* TFrameRoutes::RowPoint(int Row) const {
  // Any row outside FRows gives nullptr, which is why every cell function begins with this call.
  return Row >= 0 && Row < RowCount() ? FRows[size_t(Row)].Point : nullptr;
}

bool TFrameRoutes::IsSelectedRow(int Row) const {
  // The root index stands for the flat table's only parent.
  return FGrid->selectionModel() && FGrid->selectionModel()->isRowSelected(Row, {});
}

bool TFrameRoutes::IsPassed(const INavRoutePoint* Point) const {
  // Only the route the boat is sailing, with an active point, has passed points.
  if (!FIsActiveRoute || !FRouter || !FRouter->GetActivePoint()) return false;
  const int32_t Active = FRouter->GetActivePoint()->GetIndex();
  // With the active point at index 4, sailing normally passes indexes 0 to 3; sailing in reverse
  // passes 5 and above.
  return FRouter->IsDirectionNormal() ? Point->GetIndex() < Active : Point->GetIndex() > Active;
}

bool TFrameRoutes::IsActivePoint(const INavRoutePoint* Point) const {
  return FIsActiveRoute && FRouter && FRouter->GetActivePoint() == Point;
}

double TFrameRoutes::LegDistance(const INavRoutePoint* Point) const {
  // A passed leg has no distance, and DistanceText shows a 0 as "---".
  if (IsPassed(Point)) return 0;
  double DTG = 0;
  // The active point's leg is measured from the boat by the router's distance to go.
  if (IsActivePoint(Point) && FRouter->GetDTG(DTG)) return DTG;
  const INavRoutePoint* Next = FRoute->GetNextPoint(Point);
  if (!Next) return 0;
  // The next point's distance comes from its waypoint when it has one; the difference is taken as
  // an absolute value, so either direction gives a positive length (12000 and 15000 give 3000 m).
  const double NextDistance = Next->GetWaypoint() ? Next->GetWaypoint()->GetDistance() : Next->GetDistance();
  return std::fabs(Point->GetDistance() - NextDistance);
}

double TFrameRoutes::DistanceUpTo(const INavRoutePoint* Point) const {
  const IWaypointRoute* Stored = FRoute->GetStoredRoute();
  // On the sailed route the distance runs from the boat: the router's distance to the active
  // point, plus the stored distance from there to this point.
  if (FIsActiveRoute) {
    double DTG = 0;
    if (IsPassed(Point) || !FRouter->GetDTG(DTG)) return 0;
    if (!IsActivePoint(Point) && Stored)
      DTG += Stored->GetDistanceBetween(Point->GetIndex(), FRoute->GetActivePointIndex());
    return DTG;
  }
  // Off the sailed route the distance is counted from the start point of the stored route.
  return Stored ? Stored->GetDistanceBetween(Point->GetIndex(), FRoute->GetStartPointIndex()) : 0;
}

bool TFrameRoutes::CourseToSteer(const INavRoutePoint* Point, double& Course) const {
  // A passed leg has no course, and the cell shows "---".
  if (IsPassed(Point)) return false;
  if (IsActivePoint(Point) && FRouter->GetCTS(Course)) return true;
  const INavRoutePoint* Next = FRoute->GetNextPoint(Point);
  // A point's course to steer is the one the next point holds for the leg that reaches it.
  return Next && Next->GetCTS(Course);
}

double TFrameRoutes::LegFuel(const INavRoutePoint* Point) const {
  // Under sail (the speed from the leg's polar diagram) the engine is off.
  if (IsPassed(Point) || FIsActiveRoute || Point->IsSpeedFromPolar()) return 0;
  // TTG in seconds times the standard flow per hour: 1800 s at 6 l/h gives 3 l.
  return Point->GetTTG() * (FEnv ? FEnv->StandardFuelFlow : 0) / 3600;
}

double TFrameRoutes::FuelToEnd(const INavRoutePoint* Point) const {
  double Fuel = 0;
  // Sums the legs from this point to the last one in the route's own next order.
  for (const INavRoutePoint* P = Point; P; P = FRoute->GetNextPoint(P)) Fuel += LegFuel(P);
  return Fuel;
}

double TFrameRoutes::TimeUpTo(const INavRoutePoint* Point) const {
  const TDateTime ETA = Point->GetETA();
  // An ETA of 0 means none, and DurationText shows the resulting 0 as "---".
  if (!FRouter || ETA == 0) return 0;
  // The router counts the active route's ETAs from the GPS clock: the time to go counts from it too.
  const TDateTime From = FIsActiveRoute ? NavMsgGetGPSClock()->GetTime() : FRoute->GetStartTime();
  // Days become whole seconds: half a day after the start gives 43200.
  return std::trunc((ETA - From) * 86400);
}

QString TFrameRoutes::FuelText(int Row, double Fuel) const {
  const INavRoutePoint* Point = FRows[size_t(Row)].Point;
  // A zero shows as "---" on the sailed route, on a passed leg, on the first shown row, and on a
  // leg that has a polar diagram set; any other zero shows as "0.00".
  if (Fuel == 0 && (FIsActiveRoute || IsPassed(Point) || Row == 0 || !Point->GetPolarDiagramGUID().IsNull()))
    return NotAvailable;
  return FixedText(Fuel, 2);
}

QString TFrameRoutes::GetCellText(int Row, int Column) const {
  const INavRoutePoint* Point = RowPoint(Row);
  // A row without a point, or a frame without a route, shows an empty cell.
  if (!Point || !FRoute) return {};
  // Without an environment the grid shows nautical miles, metres and knots.
  const int32_t Large = FEnv ? FEnv->DistanceLargeUnit : UnitNauticalMile;
  const int32_t Small = FEnv ? FEnv->DistanceSmallUnit : UnitMetre;
  const int32_t Speed = FEnv ? FEnv->SpeedUnit : UnitKnot;
  const int32_t Depth = FEnv ? FEnv->DepthUnit : UnitMetre;
  // Depths have two decimals in the depth unit; a value the point cannot give shows "---".
  const auto DepthText = [&](bool Available, double Value) {
    return Available ? LocaleText(UnitConvert(Value, UnitMetre, Depth), 2) : NotAvailable;
  };
  const auto DistanceText = [&](double Metres) {
    // A distance of exactly 0 shows "---", which is how passed legs and legs without a next point
    // appear.
    return Metres == 0 ? NotAvailable : LocaleText(UnitConvert(Metres, UnitMetre, Large), 2);
  };
  double Value = 0;
  TNavVector Vector;
  switch (Column) {
    case RouteColName:
      return GetRouteGridPointName(Point);
    case RouteColLatitude:
    case RouteColLongitude: {
      const bool Lat = Column == RouteColLatitude;
      const int32_t Format = FEnv ? FEnv->PositionFormat : 2;
      // The position format, clamped to 0..2, picks the number of decimals from the library's
      // default table.
      const int32_t Decimals = GetDefAngleDecimals()[size_t(std::clamp(Format, 0, 2))];
      QString Text;
      // The hemisphere letters are the first characters of the translated letters, the same ones
      // SetCellText accepts.
      AngleToHemisphereText(Decimals, LangStr(Lat ? LetterNorth : LetterEast).front(),
                            LangStr(Lat ? LetterSouth : LetterWest).front(),
                            Lat ? Point->GetPosition().Latitude : Point->GetPosition().Longitude, Format,
                            Lat ? AngleKindLatitude : AngleKindLongitude, AngleFlagHemisphere, Text);
      return Text;
    }
    case RouteColRadius:
      // A radius of 0 shows "---"; others show in the small distance unit with one decimal.
      return Point->GetRadius() == 0 ? NotAvailable : LocaleText(UnitConvert(Point->GetRadius(), UnitMetre, Small), 1);
    case RouteColDTG:
      return DistanceText(LegDistance(Point));
    case RouteColDTGTotal:
      return DistanceText(DistanceUpTo(Point));
    case RouteColCTS:
      return CourseToSteer(Point, Value) ? CourseText(Value) : NotAvailable;
    case RouteColWindDirection:
    case RouteColWindSpeed:
      // A wind the GRIB files do not hold is no calm, as a stream is no slack water.
      if (!Point->GetWind(Vector) && FRoute->GetWindSource() != NavWindSourceNone) return NotAvailable;
      return Column == RouteColWindDirection ? CourseText(ReduceAngle0F(float(Vector.Direction)))
                                             : FixedText(UnitConvert(Vector.Speed, UnitMetresPerSecond, Speed), 1);
    case RouteColStreamDirection:
    case RouteColStreamRate:
      // A stream the source does not know is not slack water. (Without a source the columns are
      // grey and show the point's own values.)
      if (!Point->GetStream(Vector) && FRoute->GetStreamSource() != NavStreamSourceNone) return NotAvailable;
      return Column == RouteColStreamDirection ? CourseText(ReduceAngle0F(float(Vector.Direction)))
                                               : FixedText(UnitConvert(Vector.Speed, UnitMetresPerSecond, Speed), 1);
    case RouteColPolar:
      return PolarText(Point);
    case RouteColSpeed:
      // The point's speed is stored in metres per second and shown with one decimal.
      return FixedText(UnitConvert(Point->GetSpeed(), UnitMetresPerSecond, Speed), 1);
    case RouteColDepthLAT:
      // NaN: no charted depth entered.
      return DepthText(std::isfinite(Point->GetDepthLAT()), Point->GetDepthLAT());
    case RouteColDepth: {
      const bool Available = Point->GetDepth(Value);
      return DepthText(Available, Value);
    }
    case RouteColUKC: {
      const bool Available = Point->GetUKC(Value);
      return DepthText(Available, Value);
    }
    case RouteColTideHeight: {
      // A tide height of exactly 0 is shown as unknown.
      const bool Available = Point->GetTideHeight(Value) && Value != 0;
      return DepthText(Available, Value);
    }
    case RouteColTideStation:
      if (const ITideStation* Station = TideStationOf(Point)) return GetTideStationName(Station);
      return LangStr(TextNoTideStation);
    case RouteColTideOffset:
      // Stored in seconds and shown in minutes; SetCellText stores the typed minutes times 60.
      return QString::number(Point->GetTideOffset() / 60);
    case RouteColTideScale:
      return FixedText(Point->GetTideScale(), 1);
    case RouteColFuel:
      return FuelText(Row, LegFuel(Point));
    case RouteColFuelTotal:
      return FuelText(Row, FuelToEnd(Point));
    case RouteColTTG:
      return DurationText(Point->GetTTG());
    case RouteColTTGTotal:
      return DurationText(TimeUpTo(Point));
    case RouteColETA: {
      // A passed point of the sailed route has no ETA to show.
      if (FIsActiveRoute && IsPassed(Point)) return NotAvailable;
      const TDateTime ETA = Point->GetETA();
      if (ETA > 0) {
        const int32_t Offset = FEnv ? FEnv->GetUTCOffset() : 0;
        // Shown in local time, as "14:05:00 (03-07)": the time, then day and month.
        const QDateTime Local = ToQDateTime(ETA + Offset / 1440.0);
        return Local.toString(QStringLiteral("HH:mm:ss (dd-MM)"));
      }
      // A point the plan cannot reach shows "unreachable" while the route's ETAs are defined;
      // otherwise it shows "---".
      return !FRoute->IsETAUndefined() ? LangStr(TextUnreachable) : NotAvailable;
    }
    default:
      return {};
  }
}

QString TFrameRoutes::ColumnCaption(int Column) const {
  if (Column < 0 || Column >= RouteColumnCount) return {};
  const TColumnDef& Def = ColumnDefs[Column];
  // Columns without a translated caption show their fixed abbreviation, the same in every
  // language.
  return Def.Caption ? LangStr(*Def.Caption) : QString::fromLatin1(Def.FixedCaption);
}

QString TFrameRoutes::ColumnUnitText(int Column, bool Html) const {
  QString Unit;
  // The unit follows the environment's current settings, so the captions change when those
  // settings do.
  if (Column >= 0 && Column < RouteColumnCount) switch (ColumnDefs[Column].Unit) {
      case UnitSmall:
        Unit = UnitToStr(FEnv ? FEnv->DistanceSmallUnit : UnitMetre);
        break;
      case UnitLarge:
        Unit = UnitToStr(FEnv ? FEnv->DistanceLargeUnit : UnitNauticalMile);
        break;
      case UnitDegree:
        Unit = QStringLiteral("°");
        break;
      case UnitSpeed:
        Unit = UnitToStr(FEnv ? FEnv->SpeedUnit : UnitKnot);
        break;
      case UnitDepth:
        Unit = UnitToStr(FEnv ? FEnv->DepthUnit : UnitMetre);
        break;
      case UnitMinute:
        Unit = QStringLiteral("min");
        break;
      case UnitLitre:
        Unit = QStringLiteral("l");
        break;
      case UnitNone:
        break;
    }
  // The HTML form needs a space entity so an empty unit cell keeps its height.
  if (Unit.isEmpty()) return Html ? QStringLiteral("&nbsp;") : QString();
  // The unit in brackets with spaces: "[ kn ]".
  return QStringLiteral("[ ") + Unit + QStringLiteral(" ]");
}

TColor TFrameRoutes::RowColor(int Row) const {
  const INavRoutePoint* Point = RowPoint(Row);
  // A row without a point has the window's background.
  if (!Point) return clWindow;
  // The night colour table holds the grid's own colours in their day or night value.
  if (IsSelectedRow(Row)) {
    // A selected point the plan cannot reach takes the alert colour, outside route-info mode.
    if (Point->GetETA() == 0 && !FRoute->IsETAUndefined() && !FRouteInfoMode) return RouteGridAlertColor();
    return clHighlight;
  }
  if (!FRouteInfoMode && IsActivePoint(Point)) {
    // The active point's row colour is stored with swapped channels, and the night screen converts
    // it when there is one.
    const TColor Current = TColor(ColorToRGBSwap(ColorVectorCurrent));
    const INightScreen* Night = NightScreen();
    return Night ? Night->ConvertColor(Current) : Current;
  }
  const bool Active = FIsActiveRoute && !FRouteInfoMode;
  // Odd rows alternate; the sailed route uses its own pair of grid colours.
  if (Row % 2 == 1) return Active ? RouteGridColor2() : AlternateRowColor();
  return Active ? RouteGridColor1() : clWindow;
}

TColor TFrameRoutes::CellTextColor(int Row, int Column) const {
  return CellTextColor(Row, Column, GetCellText(Row, Column));
}

TColor TFrameRoutes::CellTextColor(int Row, int Column, const QString& Text) const {
  const INavRoutePoint* Point = RowPoint(Row);
  if (!Point) return clWindowText;
  const bool Selected = IsSelectedRow(Row);
  // "---" is greyed first, even in a selected row.
  if (Text == NotAvailable) return clBtnShadow;
  // On the active point's coloured row, text takes the window colour unless the row is selected.
  if (IsActivePoint(Point) && !Selected && !FRouteInfoMode) return clWindow;
  if (IsPassed(Point)) return clBtnShadow;
  // Columns whose source is none are greyed: they show the point's own values, which no plan uses.
  if ((FRoute->GetStreamSource() == NavStreamSourceNone &&
       (Column == RouteColStreamDirection || Column == RouteColStreamRate)) ||
      (FRoute->GetTideSource() == NavTideSourceNone && Column >= RouteColDepthLAT && Column <= RouteColTideScale) ||
      (FRoute->GetWindSource() == NavWindSourceNone &&
       (Column == RouteColWindDirection || Column == RouteColWindSpeed)))
    return clBtnShadow;
  // A point the plan cannot reach is written in the alert colour, or in the window colour when
  // selected, since its selected background is the alert colour.
  if (Point->GetETA() == 0 && !FRoute->IsETAUndefined()) {
    if (Selected && !FRouteInfoMode) return clWindow;
    if (!FRouteInfoMode) return RouteGridAlertColor();
  }
  return Selected ? clHighlightText : clWindowText;
}

bool TFrameRoutes::InEditableList(int Column) {
  // A fixed list that does not depend on the sources: name to radius, wind direction to charted
  // depth, and tide station to tide scale. The ranges rely on the order of ColumnDefs and leave
  // out distance and course.
  return (Column >= RouteColName && Column <= RouteColRadius) ||
         (Column >= RouteColWindDirection && Column <= RouteColDepthLAT) ||
         (Column >= RouteColTideStation && Column <= RouteColTideScale);
}

bool TFrameRoutes::IsColumnEditable(int Column) const {
  // Without a route, every column that could be editable counts as editable.
  switch (Column) {
    case RouteColName:
    case RouteColLatitude:
    case RouteColLongitude:
    case RouteColRadius:
    case RouteColPolar:
    case RouteColSpeed:
      break;
    case RouteColWindDirection:
    case RouteColWindSpeed:
      return !FRoute || FRoute->GetWindSource() != NavWindSourceNone;
    case RouteColStreamDirection:
    case RouteColStreamRate:
      return !FRoute || FRoute->GetStreamSource() != NavStreamSourceNone;
    case RouteColDepthLAT:
    case RouteColTideStation:
    case RouteColTideOffset:
    case RouteColTideScale:
      return !FRoute || FRoute->GetTideSource() != NavTideSourceNone;
    default:
      return false;
  }
  return true;
}

bool TFrameRoutes::SetCellText(int Row, int Column, const QString& Typed) {
  INavRoutePoint* Point = RowPoint(Row);
  // Refused outright in route-info mode, for a row without a point, and for a read-only column.
  if (FRouteInfoMode || !Point || !IsColumnEditable(Column)) return false;
  QString Text = Typed.trimmed();
  // Numbers are parsed with US settings, so a typed comma becomes a dot ("12,5" becomes "12.5"); a
  // name keeps its commas.
  if (Column != RouteColName) Text.replace(QLatin1Char(','), QLatin1Char('.'));
  const TFormatSettings& Fixed = FormatSettingsUS();
  const int32_t Speed = FEnv ? FEnv->SpeedUnit : UnitKnot;
  double V = 0;
  IKvError* Error = nullptr;
  bool Changed = false;
  // A refused value is told, and the cell is opened again with it (after the editor has closed).
  const auto Refuse = [&](const QString& Min, const QString& Max) {
    // The unit as the header shows it, without its brackets: "kn", not "[ kn ]".
    const QString Unit = ColumnUnitText(Column, false).remove(u'[').remove(u']').trimmed();
    // Example: a radius of 0 with metres as the small unit gives a range of "1 m" to "10000 m".
    const QString Message = EntryRangeMessage(ColumnCaption(Column), Typed, Unit.isEmpty() ? Min : Min + u' ' + Unit,
                                              Unit.isEmpty() ? Max : Max + u' ' + Unit);
    QTimer::singleShot(0, this,
                       [this, Row, Column, Typed, Message] { ReopenRefusedCell(Row, Column, Typed, Message); });
  };
  switch (Column) {
    case RouteColName:
      SetRouteGridPointName(Point, Text, Error);
      Changed = !Error;
      break;
    case RouteColLatitude:
    case RouteColLongitude: {
      const bool Lat = Column == RouteColLatitude;
      // Parsed with the hemisphere letters of the user's language, then limited to π/2 radians for
      // latitude and π for longitude.
      if (!StrToAngleTry(V, Text.toUtf8().toStdString(), LangStr(Lat ? LetterNorth : LetterEast).front().unicode(),
                         LangStr(Lat ? LetterSouth : LetterWest).front().unicode(),
                         Lat ? AngleKindLatitude : AngleKindLongitude, AngleFlagHemisphere) ||
          !std::isfinite(V) || std::abs(V) > (Lat ? M_PI / 2 : M_PI)) {
        // The range is shown as "90° S" to "90° N", or 180° W to 180° E.
        const QString Degrees = QString::number(Lat ? 90 : 180) + QChar(0x00B0) + u' ';
        Refuse(Degrees + LangStr(Lat ? LetterSouth : LetterWest), Degrees + LangStr(Lat ? LetterNorth : LetterEast));
        break;
      }
      TWaypointPosition Position = Point->GetPosition();
      (Lat ? Position.Latitude : Position.Longitude) = V;
      Point->SetPosition(Position, Error);
      Changed = !Error;
      break;
    }
    case RouteColRadius:
      // The radius is parsed in the small distance unit (1 to 10000) and stored in metres.
      if (StrToFloatRangeFS(Text, V, 1, 10000, Fixed)) {
        V = UnitConvert(V, FEnv ? FEnv->DistanceSmallUnit : UnitMetre, UnitMetre);
        // An unchanged radius is not set again; a refusal by the engine leaves Changed false.
        if (V != Point->GetRadius()) Point->SetRadius(V, Error);
        Changed = !Error;
      } else {
        Refuse(QStringLiteral("1"), QStringLiteral("10000"));
      }
      break;
    case RouteColWindDirection:
    case RouteColStreamDirection:
      // Directions are typed in degrees (0 to 360) and stored in radians; a value outside that
      // range changes nothing and shows no message.
      if (StrToFloatRangeFS(Text, V, 0, 360, Fixed)) {
        V = V * M_PI / 180;
        Column == RouteColWindDirection ? Point->SetWindDirection(V) : Point->SetStreamDirection(V);
        Changed = true;
      }
      break;
    case RouteColWindSpeed:
    case RouteColStreamRate:
    case RouteColSpeed:
      // Speeds are typed in the speed unit (0 to 10000) and stored in metres per second; only the
      // speed column reports a refusal.
      if (StrToFloatRangeFS(Text, V, 0, 10000, Fixed)) {
        V = UnitConvert(V, Speed, UnitMetresPerSecond);
        if (Column == RouteColWindSpeed)
          Point->SetWindSpeed(V);
        else if (Column == RouteColStreamRate)
          Point->SetStreamRate(V);
        else
          Point->SetSpeed(V, Error);
        Changed = !Error;
      } else if (Column == RouteColSpeed) {
        Refuse(QStringLiteral("0"), QStringLiteral("10000"));
      }
      break;
    case RouteColDepthLAT:
      // An emptied cell takes the charted depth out again: unknown, not 0.
      if (Text.trimmed().isEmpty() || Text.trimmed() == NotAvailable) {
        if (!std::isnan(Point->GetDepthLAT())) Point->SetDepthLAT(std::numeric_limits<double>::quiet_NaN());
        Changed = true;
      } else if (StrToFloatRangeFS(Text, V, -10000, 10000, Fixed)) {
        // Charted depths from -10000 to 10000 in the depth unit; an unchanged value is not set
        // again.
        V = UnitConvert(V, FEnv ? FEnv->DepthUnit : UnitMetre, UnitMetre);
        if (V != Point->GetDepthLAT()) Point->SetDepthLAT(V);
        Changed = true;
      }
      break;
    case RouteColTideOffset: {
      int32_t Minutes = 0;
      // Whole minutes from -840 to 840, which is up to 14 hours either way, stored in seconds.
      if (StrToIntRange(Text, -840, 840, Minutes)) {
        Point->SetTideOffset(Minutes * 60);
        Changed = true;
      }
      break;
    }
    case RouteColTideScale:
      // The scale is taken as typed, from 0.01 to 10.
      if (StrToFloatRangeFS(Text, V, 0.01, 10, Fixed)) {
        Point->SetTideScale(V);
        Changed = true;
      }
      break;
    default:
      break;
  }
  // Runs even when nothing changed: the router still updates and the grid repaints the cell's old
  // value.
  AfterEdit(Changed);
  // The cell keeps its old value; the application's handler shows the engine's reason.
  RaiseKvError(Error);
  return Changed;
}

void TFrameRoutes::ReopenRefusedCell(int Row, int Column, const QString& Typed, const QString& Message) {
  // The message comes first, then the refused text goes back into the cell.
  RefuseEntry(nullptr, Message);
  const QModelIndex Cell = FModel->index(Row, Column);
  // Rows refilled since the refusal can leave no such cell; then nothing reopens.
  if (!Cell.isValid()) return;
  FGrid->setFocus(Qt::OtherFocusReason);
  FGrid->setCurrentIndex(Cell);
  FGrid->edit(Cell);
  // Only a line editor gets the typed text back, selected so the next key replaces it.
  if (auto* Editor = qobject_cast<QLineEdit*>(FGrid->indexWidget(Cell))) {
    Editor->setText(Typed);
    Editor->selectAll();
  }
}

QStringList TFrameRoutes::ComboItems(int Column) const {
  if (Column == RouteColPolar) return PolarComboItems();
  if (Column != RouteColTideStation) return {};
  QStringList Items{LangStr(TextNoTideStation)};
  for (const ITideStation* Station : TideStationList()) Items << GetTideStationName(Station);
  return Items;
}

// Only a station the database finds is selected; with no stations nothing is.
int TFrameRoutes::ComboCurrent(int Row, int Column) const {
  // The polar column shows item 0 when the point's diagram is not found, unlike the tide station
  // column's -1.
  if (Column == RouteColPolar) return PolarComboCurrent(Row);
  const ITideStation* Station = Column == RouteColTideStation ? TideStationOf(RowPoint(Row)) : nullptr;
  // No station, no route, or no tide source leaves the drop-down with nothing chosen.
  if (!Station || !FRoute || FRoute->GetTideSource() == NavTideSourceNone) return -1;
  const std::vector<const ITideStation*> List = TideStationList();
  const auto It = std::find(List.begin(), List.end(), Station);
  // Found stations are shifted by one for the "<no tide station>" item at index 0.
  return It == List.end() ? -1 : static_cast<int>(It - List.begin()) + 1;
}

void TFrameRoutes::ApplyComboCell(int Row, int Column, int Item) {
  if (Column == RouteColPolar) return ApplyPolarCell(Row, Item);
  INavRoutePoint* Point = RowPoint(Row);
  if (FRouteInfoMode || !Point || Column != RouteColTideStation || !IsColumnEditable(Column)) return;
  // "<no tide station>" and no item both leave the leg without a station.
  const std::vector<const ITideStation*> List = TideStationList();
  Point->SetTideStation(Item >= 1 && size_t(Item) <= List.size() ? List[size_t(Item) - 1]->GetGUID() : TGUID{});
  AfterEdit(true);
}

const IPolarDiagramList* TFrameRoutes::Polars() const {
  // The diagrams come from the route's manager; without a route or manager there is no list.
  return FRoute && FRoute->GetManager() ? FRoute->GetManager()->GetPolarDiagrams() : nullptr;
}

QString TFrameRoutes::PolarText(const INavRoutePoint* Point) const {
  const TGUID& Guid = Point->GetPolarDiagramGUID();
  // A leg without a diagram shows the "no polar diagram" text rather than "---".
  if (Guid.IsNull()) return LangStr(HarvexTexts::NoPolarDiagram);
  const IPolarDiagramList* List = Polars();
  const IPolarDiagram* Diagram = List ? List->Find(Guid) : nullptr;
  // A diagram whose file left the polar folder: the leg keeps its GUID and sails at its speed.
  return Diagram ? GetPolarDiagramName(Diagram) : NotAvailable;
}

QStringList TFrameRoutes::PolarComboItems() const {
  // The user may have put a file in the polar folder since the list was read.
  if (FRoute && FRoute->GetManager()) FRoute->GetManager()->RefreshPolarDiagrams();
  QStringList Items{LangStr(HarvexTexts::NoPolarDiagram)};
  if (const IPolarDiagramList* List = Polars())
    for (int32_t I = 0; I < List->GetCount(); ++I) Items << GetPolarDiagramName(List->GetDiagram(I));
  return Items;
}

int TFrameRoutes::PolarComboCurrent(int Row) const {
  const INavRoutePoint* Point = RowPoint(Row);
  const IPolarDiagramList* List = Polars();
  // The search runs from the end, so if two diagrams share the GUID, the later one is chosen.
  if (Point && List)
    for (int32_t I = List->GetCount() - 1; I >= 0; --I)
      if (List->GetDiagram(I)->GetGUID() == Point->GetPolarDiagramGUID()) return I + 1;
  return 0;
}

void TFrameRoutes::ApplyPolarCell(int Row, int Item) {
  INavRoutePoint* Point = RowPoint(Row);
  if (FRouteInfoMode || !Point || !IsColumnEditable(RouteColPolar)) return;
  // Item 0, "<no polar diagram>", and no item leave the leg without a diagram.
  const IPolarDiagramList* List = Polars();
  const IPolarDiagram* Diagram = List && Item > 0 ? List->GetDiagram(Item - 1) : nullptr;
  Point->SetPolarDiagramGUID(Diagram ? Diagram->GetGUID() : TGUID{});
  AfterEdit(true);
}

std::vector<const ITideStation*> TFrameRoutes::TideStationList() const {
  std::vector<const ITideStation*> List;
  const ITideStationDatabase* Tides = FEnv ? FEnv->TideStationDatabase() : nullptr;
  if (!Tides) return List;
  // Current stations give no height: they are not offered for the tide height.
  for (int32_t I = 0; I < Tides->GetCount(); ++I)
    if (!Tides->GetItem(I)->IsCurrent()) List.push_back(Tides->GetItem(I));
  // Sorted as the user's language sorts: by bytes an accented letter would come after every plain one.
  // One key per name: thousands of names are sorted each time the list is asked for.
  const QCollator Collator(UserLocale());
  std::vector<std::pair<QCollatorSortKey, const ITideStation*>> Keyed;
  Keyed.reserve(List.size());
  for (const ITideStation* S : List) Keyed.emplace_back(Collator.sortKey(GetTideStationName(S)), S);
  // Stable, so stations of the same name keep the database's order, and ComboCurrent and
  // ApplyComboCell see the same order.
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  // The sorted stations are written back over the filtered list in place.
  for (size_t I = 0; I < Keyed.size(); ++I) List[I] = Keyed[I].second;
  return List;
}

const ITideStation* TFrameRoutes::TideStationOf(const INavRoutePoint* Point) const {
  // A null point or no database gives no station; a GUID the database does not know gives none
  // either.
  const ITideStationDatabase* Tides = FEnv && Point ? FEnv->TideStationDatabase() : nullptr;
  return Tides ? Tides->FindByGUID(Point->GetTideStation()) : nullptr;
}

void TFrameRoutes::AfterEdit(bool Changed) {
  // Only a real change is reported to the environment.
  if (Changed && FEnv) FEnv->EditRouteChanged();
  // The program's clock, which follows the receiver's time, as every other router update does.
  if (FRouter) FRouter->Update(NavMsgGetGPSClock()->GetTime());
  FModel->Refresh();
  // An edit can take a leg's stream or speed away (or give them back): the reasons follow.
  UpdateStatus();
}

void TFrameRoutes::CopyToAll(int Row, int Column) {
  const INavRoutePoint* Source = RowPoint(Row);
  if (FRouteInfoMode || !Source) return;
  TNavVector Wind, Stream;
  // Wind and stream are read once from the source point and then copied field by field.
  Source->GetWind(Wind);
  Source->GetStream(Stream);
  for (const TRow& Target : FRows) {
    INavRoutePoint* P = Target.Point;
    // The source point itself is not written.
    if (P == Source) continue;
    // A value the engine refuses for one point leaves that point as it was; the copy goes on.
    IKvError* Error = nullptr;
    // A column not listed here copies nothing, though AfterEdit still runs.
    switch (Column) {
      case RouteColRadius:
        P->SetRadius(Source->GetRadius(), Error);
        break;
      case RouteColWindDirection:
        P->SetWindDirection(Wind.Direction);
        break;
      case RouteColWindSpeed:
        P->SetWindSpeed(Wind.Speed);
        break;
      case RouteColStreamDirection:
        P->SetStreamDirection(Stream.Direction);
        break;
      case RouteColStreamRate:
        P->SetStreamRate(Stream.Speed);
        break;
      case RouteColPolar:
        P->SetPolarDiagramGUID(Source->GetPolarDiagramGUID());
        break;
      case RouteColSpeed:
        P->SetSpeed(Source->GetSpeed(), Error);
        break;
      case RouteColDepthLAT:
        P->SetDepthLAT(Source->GetDepthLAT());
        break;
      case RouteColTideStation:
        P->SetTideStation(Source->GetTideStation());
        break;
      case RouteColTideOffset:
        P->SetTideOffset(Source->GetTideOffset());
        break;
      case RouteColTideScale:
        P->SetTideScale(Source->GetTideScale());
        break;
      default:
        break;
    }
  }
  // The copied values change ETAs, times and fuel: the router and the chart are told once.
  AfterEdit(true);
}

bool TFrameRoutes::IsCopyColumn(int Column) {
  // The editable columns other than name and position, the ones where one value can serve every
  // point.
  return Column == RouteColRadius || (Column >= RouteColWindDirection && Column <= RouteColDepthLAT) ||
         (Column >= RouteColTideStation && Column <= RouteColTideScale);
}

void TFrameRoutes::ShowCopyMenu(const QPoint& ViewportPos) {
  // indexAt takes the viewport coordinates the signal gives.
  const QModelIndex Index = FGrid->indexAt(ViewportPos);
  const INavRoutePoint* Source = Index.isValid() ? RowPoint(Index.row()) : nullptr;
  // No menu in route-info mode, outside the rows, or on a column with nothing to copy.
  if (FRouteInfoMode || !Source || !IsCopyColumn(Index.column())) return;
  const int Row = Index.row();
  const int Column = Index.column();
  FCopyMenu->clear();
  const QString Unit = ColumnUnitText(Column, false);
  // A disabled first item names the column and its unit, so the user sees what would be copied.
  QAction* Title = FCopyMenu->addAction(Unit.isEmpty() ? ColumnCaption(Column) : ColumnCaption(Column) + u' ' + Unit);
  Title->setEnabled(false);
  FCopyMenu->addSeparator();
  // The menu does not block, so the rows may be refilled before its command: the copy happens
  // only while the row still holds the point that was clicked.
  connect(FCopyMenu->addAction(LangStr(TextCopyToAll)), &QAction::triggered, this, [this, Row, Column, Source] {
    if (RowPoint(Row) == Source) CopyToAll(Row, Column);
  });
  // popup returns at once; the command runs later, after the check in its handler.
  FCopyMenu->popup(FGrid->viewport()->mapToGlobal(ViewportPos));
}

// -1 marks no pressed row, so a release anywhere deletes nothing.
void TFrameRoutes::DeleteButtonPress(int Row) { FPressedRow = FRouteInfoMode || !RowPoint(Row) ? -1 : Row; }

void TFrameRoutes::DeleteButtonRelease(int Row) {
  // Only a press and a release on the same row delete; the pressed row is forgotten either way.
  const bool Same = Row == FPressedRow && RowPoint(Row);
  FPressedRow = -1;
  // The environment deletes the point's stored waypoint; the rows follow from its change notice.
  if (Same && FEnv) FEnv->DeleteRoutePoint(RowPoint(Row)->GetWaypoint());
  FModel->Refresh();
}

void TFrameRoutes::RenameRoute(const QString& Name) {
  // An empty name is no name: the route keeps its own until the box is left (RouteNameDone).
  if (FRouteInfoMode || !FRoute || !FEnv || Name.trimmed().isEmpty()) return;
  // Each keystroke renames the stored route through the environment.
  FEnv->RenameRoute(FRoute->GetStoredRoute(), Name);
}

void TFrameRoutes::RouteNameDone() {
  // Only an emptied box is refused; FRefusingName stops this from running again while the refusal
  // is shown.
  if (FRouteInfoMode || !FRoute || !FNameBox->text().trimmed().isEmpty() || FRefusingName) return;
  FRefusingName = true;
  // The route's name goes back into the box before the message.
  FNameBox->setText(GetRoutePlanName(FRoute));
  RefuseEntry(FNameBox, EntryNameMissingMessage());
  FRefusingName = false;
}

// ---- The route overview page, its file and its print

QStringList TFrameRoutes::BuildHtmlTable(const std::vector<int>& Columns, int Width) const {
  // The page is built as lines, so SaveHtmlTable can end each one with CRLF and printing can join
  // them with '\n'.
  QStringList Page = {QStringLiteral("<html>"), QStringLiteral("  <head>"),
                      QStringLiteral("    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
                      QStringLiteral("\t<style type=\"text/css\">"), QStringLiteral("\t<!--")};
  struct TRule {
    const char* Selector;
    std::vector<QString> Declarations;
  };
  // A saved page gets the columns' pixel width; a printed one (Width 0) fills the page's width.
  const QString WidthLine = Width > 0 ? QStringLiteral("width: %1px;").arg(Width) : QStringLiteral("width: 100%;");
  const TRule Rules[] = {
      {"body", {"font-family: tahoma;", "margin: 0px;"}},
      {"table.route", {WidthLine, "font-size: 8pt;", "line-height: 12pt;", "clear: both;"}},
      {"table.route tr.header-caption,\n    table.route tr.header-unit",
       {"color: #000;", "background-color: #fff;", "font-weight: bold;"}},
      {"table.route tr.header-caption", {"font-weight: bold;"}},
      {"table.route tr.header-unit", {"font-size: 7pt;"}},
      {"table.route tr.even", {"background-color: #f0f0f0;", "line-height: 18pt;"}},
      {"table.route tr.odd", {"background-color: #fff;", "line-height: 18pt;"}},
      {"table.route td", {"padding: 0px 5px;"}},
  };
  for (const TRule& Rule : Rules) {
    // A selector of several lines keeps its indented continuation lines as they are; the others
    // get four spaces.
    for (const QString& Line : QString::fromLatin1(Rule.Selector).split(u'\n'))
      Page << (Line.startsWith(u' ') ? Line : QStringLiteral("    ") + Line);
    Page << QStringLiteral("    {");
    for (const QString& D : Rule.Declarations) Page << QStringLiteral("      ") + D;
    Page << QStringLiteral("    }");
    // A blank line separates rules, with none after the last one.
    if (&Rule != &Rules[std::size(Rules) - 1]) Page << QString();
  }
  Page << QStringLiteral("\t-->") << QStringLiteral("\t</style>") << QStringLiteral("</head>")
       << QStringLiteral("<body>");

  // Title, name, speed and fuel appear only on part 1; later parts get blanks, so their headings
  // keep the same height.
  const bool First = FCurrentPart == 1;
  // With its semicolon: print engines that know only the strict form would show the text.
  const QString Blank = QStringLiteral("&nbsp;");
  QString Name = Blank, Speed = Blank, Fuel = Blank;
  if (First) {
    const QString RouteName = FRoute ? GetRoutePlanName(FRoute) : QString();
    // The route name is escaped; an empty name shows TextNoName.
    Name = (LangStr(TextRouteName) + u' ' + (RouteName.isEmpty() ? LangStr(TextNoName) : RouteName)).toHtmlEscaped();
    const int32_t SpeedUnit = FEnv ? FEnv->SpeedUnit : UnitKnot;
    // The standard speed is stored in metres per second and written in the speed unit with one
    // decimal.
    Speed = LangStr(TextCruisingSpeed) + QStringLiteral(": ") +
            FixedText(UnitConvert(FEnv ? FEnv->StandardSpeed : 0, UnitMetresPerSecond, SpeedUnit), 1) + u' ' +
            UnitToStr(SpeedUnit).toHtmlEscaped();
    Fuel = LangStr(TextFuelConsumption) + QStringLiteral(": ") + FixedText(FEnv ? FEnv->StandardFuelFlow : 0, 1) +
           QStringLiteral(" l/h");
  }
  // The heading's width follows the table's when one is given.
  const QStringList Heading = {
      Width >= 1 ? QStringLiteral("<div style=\"margin: 5px 2px; width: %1px;\">").arg(Width)
                 : QStringLiteral("<div style=\"margin: 5px 2px\">"),
      QStringLiteral("  <div style=\"font-size: 12pt; float: left\">"),
      QStringLiteral("    ") + (First ? LangStr(TextOverviewTitle) : Blank),
      QStringLiteral("  </div>"),
      QStringLiteral("  <div style=\"font-size: 12pt; float: right\">"),
      QStringLiteral("    &nbsp;"),
      QStringLiteral("  </div>"),
      QStringLiteral("  <div style=\"font-size: 8pt; float: left; clear: left\">"),
      QStringLiteral("    ") + Name,
      QStringLiteral("  </div>"),
      QStringLiteral("  <div style=\"font-size: 8pt; float: right; clear: right\">"),
      QStringLiteral("    ") + Speed + QStringLiteral("<br />"),
      QStringLiteral("    ") + Fuel,
      QStringLiteral("  </div>"),
      QStringLiteral("</div>")};
  for (const QString& Line : Heading) Page << QStringLiteral("  ") + Line;

  const QString Indent(8, u' ');
  const auto Align = [this](int Column) {
    return ColumnRightAligned(Column) ? QStringLiteral("right") : QStringLiteral("left");
  };
  Page << QStringLiteral("  <table class=\"route\" cellspacing=\"0\">") << QStringLiteral("    <thead>")
       << QStringLiteral("      <tr class=\"header-caption\">");
  // Header cells take each column's width in screen pixels, from ColumnWidth.
  for (const int Column : Columns)
    Page << Indent + QStringLiteral("<td style=\"text-align: %1; width: %2px\">").arg(Align(Column)).arg(ColumnWidth(Column))
         << Indent + QStringLiteral("  ") + ColumnCaption(Column).toHtmlEscaped() << Indent + QStringLiteral("</td>");
  Page << QStringLiteral("      </tr>") << QStringLiteral("      <tr class=\"header-unit\">");
  for (const int Column : Columns) {
    const QString Unit = ColumnUnitText(Column, false);
    Page << Indent + QStringLiteral("<td style=\"text-align: %1;\">").arg(Align(Column))
         << Indent + QStringLiteral("  ") + (Unit.isEmpty() ? QStringLiteral("&nbsp;") : Unit.toHtmlEscaped())
         << Indent + QStringLiteral("</td>");
  }
  Page << QStringLiteral("      </tr>") << QStringLiteral("    </thead>") << QStringLiteral("    <tbody>");
  // Rows follow the grid's order, so a reversed route is written from its last stored point.
  for (int Row = 0; Row < RowCount(); ++Row) {
    const INavRoutePoint* Point = RowPoint(Row);
    Page << Indent + (Row % 2 == 1 ? QStringLiteral("<tr class=\"odd\">") : QStringLiteral("<tr class=\"even\">"));
    for (const int Column : Columns) {
      const QString Text = GetCellText(Row, Column);
      const bool NoETA = Point->GetETA() == 0;
      QString Colour;
      // Grey for "---" and for every cell of a point without an ETA while the route's ETAs are
      // undefined; red only for the ETA cell of an unreachable point.
      if (Text == NotAvailable || (FRoute->IsETAUndefined() && NoETA))
        Colour = QStringLiteral(" color: #c0c0c0;");
      else if (Column == RouteColETA && !FRoute->IsETAUndefined() && NoETA)
        Colour = QStringLiteral(" color: #f00;");
      Page << Indent + QStringLiteral("  <td style=\"text-align: %1;%2\">").arg(Align(Column), Colour)
           << Indent + QStringLiteral("    ") + Text.toHtmlEscaped() << Indent + QStringLiteral("  </td>");
    }
    Page << Indent + QStringLiteral("</tr>");
  }
  Page << QStringLiteral("    </tbody>") << QStringLiteral("  </table>") << QStringLiteral("</body>");
  return Page;
}

QStringList TFrameRoutes::BuildHtmlFooter(int NumPage) const {
  // The footer reads the part and page state that PrintRouteTo sets, plus the page number passed
  // in.
  return RouteFooterHtml({FCurrentPart, FPartCount, NumPage, FTotalPages, FPrintTime});
}

QString TFrameRoutes::SaveHtmlTable(const QString& Folder, const std::vector<int>& Columns) {
  int Width = 0;
  // The table is as wide as its columns on screen: 150 + 70 + 100 gives 320 pixels.
  for (const int Column : Columns) Width += ColumnWidth(Column);
  // Part 1 of 1, so the heading carries the title, name, speed and fuel.
  FCurrentPart = FPartCount = 1;
  const QStringList Page = BuildHtmlTable(Columns, Width);
  const QString File = RouteOverviewFileName(Folder, FRoute ? GetRoutePlanName(FRoute) : QString(),
                                             QDateTime::currentDateTime());
  // Written beside the file and renamed over it: a failed save never leaves half a page.
  QByteArray Bytes;
  // UTF-8, as the page's meta line declares, with CRLF line ends.
  for (const QString& Line : Page) Bytes += Line.toUtf8() + "\r\n";
  // An empty text means the file was written; otherwise it holds the reason.
  const QString Why = KvSaveFileWhole(File, Bytes);
  if (Why.isEmpty()) return File;
  // The path replaces %s in native separators, and the reason follows after a blank line.
  MessageDlg(LangStr(TextCannotWrite).replace(QStringLiteral("%s"), QDir::toNativeSeparators(File)) +
                 QStringLiteral("\r\n\r\n") + Why,
             mtError, {mbOK}, 0);
  // An empty result tells the caller nothing was saved.
  return {};
}

void TFrameRoutes::ExportRoute() {
  if (!FRoute) return;
  std::vector<int> Columns;
  // The dialog fills Columns; a cancel saves nothing.
  if (!ExecuteRouteExportDialog(*this, Columns)) return;
  SaveHtmlTable(RouteExportFolder(), Columns);
}

void TFrameRoutes::PrintRoute() {
  if (!FRoute) return;
  TRoutePrintChoice Choice;
  // High resolution gives the printer's own pixels, so the scale below turns screen pixels into
  // many printer pixels.
  QPrinter Printer(QPrinter::HighResolution);
  if (!ExecuteRoutePrintDialog(*this, Printer, Choice)) return;
  // Lets the closed dialog's area repaint before the print, which can take a while.
  QApplication::processEvents();
  QString PdfFile;
  // A PDF goes into the export folder under a name built from the route and the current time.
  if (Choice.ToPdf) {
    PdfFile = RouteOverviewFileName(RouteExportFolder(), GetRoutePlanName(FRoute), QDateTime::currentDateTime(),
                                    QStringLiteral(".pdf"));
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(PdfFile);
  }
  // Choice 0 is portrait; any other value is landscape.
  Printer.setPageOrientation(Choice.Orientation == 0 ? QPageLayout::Portrait : QPageLayout::Landscape);
  Printer.setDocName(GetRoutePlanName(FRoute));
  const TPrintResult Result = PrintRouteTo(Printer, Choice.Columns);
  // A column too wide for a page stops the print with a message; a PDF is reported only when it
  // was written.
  if (Result.TooWideColumn >= 0)
    MessageDlg(LangStr(TextTooWide).replace(QStringLiteral("%s"), ColumnCaption(Result.TooWideColumn)), mtError, {mbOK},
               0);
  else if (!PdfFile.isEmpty())
    MessageDlg(LangStr(TextPrintedTo).replace(QStringLiteral("%s"), QDir::toNativeSeparators(PdfFile)), mtInformation,
               {mbOK}, 0);
}

namespace {
// The print engine's text layout leaves out row backgrounds and floating blocks; these rules,
// read before the page's own, give the printed page the look a browser gives the saved one.
const QString QtBodyStyle = QStringLiteral("tr.even td { background-color: #f0f0f0; } thead td { font-weight: bold; }");
// Rules for the footer's page and date classes, read before the footer's own page.
const QString QtFooterStyle = QStringLiteral(".page { text-align: right; } .date { float: left; }");
}  // namespace

TFrameRoutes::TPrintResult TFrameRoutes::PrintRouteTo(QPrinter& Printer, const std::vector<int>& Columns) {
  TPrintResult Result;
  // The printer's own margins (none for a PDF file) and the whole sheet, in printer pixels.
  Printer.setFullPage(true);
  const QMarginsF Own = Printer.pageLayout().minimumMargins();
  // Centimetres per unit of the page layout: 0.1 for millimetres, 2.54 for inches, 2.54 / 72 for
  // points.
  const double UnitCm = [&] {
    switch (Printer.pageLayout().units()) {
      case QPageLayout::Millimeter: return 0.1;
      case QPageLayout::Inch: return 2.54;
      case QPageLayout::Cicero: return 0.4512;
      case QPageLayout::Didot: return 0.0376;
      case QPageLayout::Pica: return 0.4233;
      default: return 2.54 / 72;  // points
    }
  }();
  const QRect Sheet = Printer.paperRect(QPrinter::DevicePixel).toRect();
  const int DpiX = Printer.logicalDpiX(), DpiY = Printer.logicalDpiY();
  // The printer's minimum left and right margins in centimetres, with the sheet's width and
  // resolution, for SplitRouteColumns.
  TRoutePaper Paper{Own.left() * UnitCm, Own.right() * UnitCm, Sheet.width(), DpiX};
  // Printer pixels per screen pixel: 1200 dpi against 96 gives 12.5.
  const double Scale = double(DpiX) / std::max(1, FGrid->logicalDpiX());
  std::vector<TRoutePrintColumn> Printed;
  // Each column's screen width in printer pixels: 70 becomes 875 at that scale.
  for (const int Column : Columns) Printed.push_back({Column, int(std::lround(ColumnWidth(Column) * Scale))});
  // The columns are cut into parts that each fit a page's width; a column too wide alone stops the
  // print before anything is drawn.
  const TRouteSplit Split = SplitRouteColumns(Printed, Paper);
  Result.TooWideColumn = Split.TooWideColumn;
  if (Split.TooWideColumn >= 0) return Result;
  const auto CmToY = [&](double Cm) { return Cm / 2.54 * DpiY; };
  // Top and bottom margins are at least 1 cm: at 1200 dpi that is 472 pixels.
  const double Top = CmToY(std::max(Own.top() * UnitCm, 1.0));
  const double Bottom = CmToY(std::max(Own.bottom() * UnitCm, 1.0));
  // One time for every footer of this print.
  FPrintTime = QDateTime::currentDateTime();
  FPartCount = int(Split.Parts.size());
  QPainter Painter;
  // A printer that cannot be opened raises an exception with its name.
  if (!Painter.begin(&Printer)) throw Exception(QStringLiteral("The printer \"") + Printer.printerName() +
                                                QStringLiteral("\" cannot be opened"));
  // The pages are laid out at the screen's resolution, as the grid shows its columns, and drawn
  // scaled up to the printer's.
  bool FirstPage = true;
  for (int Part = 1; Part <= FPartCount; ++Part) {
    const TRoutePrintPart& Margins = Split.Parts[size_t(Part - 1)];
    FCurrentPart = Part;
    // The part's left margin, in centimetres, turned into printer pixels.
    const double Left = Margins.Left / 2.54 * DpiX;
    // The part's text width in screen pixels, the unit the documents are laid out in.
    const double Width = RoutePrintWidth(Paper, Margins.Left, Margins.Right) / Scale;
    // The footer's height is taken from page 1's footer; every footer has the same lines.
    FTotalPages = 1;
    QTextDocument Footer;
    Footer.setDefaultStyleSheet(QtFooterStyle);
    Footer.setDocumentMargin(0);
    Footer.setTextWidth(Width);
    Footer.setHtml(BuildHtmlFooter(1).join(u'\n'));
    const double FooterHeight = Footer.size().height();
    QTextDocument Body;
    Body.setDefaultStyleSheet(QtBodyStyle);
    Body.setDocumentMargin(0);
    // Width 0 lets the table fill the page width set below.
    Body.setHtml(BuildHtmlTable(Margins.Columns, 0).join(u'\n'));
    // The sheet's height without its margins, in screen pixels, less the footer.
    const double PageHeight = (Sheet.height() - Top - Bottom) / Scale - FooterHeight;
    Body.setPageSize(QSizeF(Width, PageHeight));
    // The counting run: the footers need the part's page count.
    FTotalPages = Body.pageCount();
    Result.PartPages.push_back(FTotalPages);
    for (int Page = 1; Page <= FTotalPages; ++Page) {
      // A new sheet starts before every page but the first, across parts as well.
      if (!FirstPage) Printer.newPage();
      FirstPage = false;
      Painter.save();
      // Moved to the margins, then scaled, so the documents draw in screen pixels.
      Painter.translate(Left, Top);
      Painter.scale(Scale, Scale);
      Painter.save();
      // Shifted up by the pages before this one, so the page's slice of the body lands at the top;
      // the clip rectangle keeps only that slice. For page 2 both move by one PageHeight.
      Painter.translate(0, -(Page - 1) * PageHeight);
      Body.drawContents(&Painter, QRectF(0, (Page - 1) * PageHeight, Width, PageHeight));
      Painter.restore();
      // Each page gets its own footer with its page number.
      Footer.setHtml(BuildHtmlFooter(Page).join(u'\n'));
      // The footers' plain text is returned to the caller as well.
      Result.Footers << Footer.toPlainText().simplified();
      // The footer goes right under the body's slice.
      Painter.translate(0, PageHeight);
      Footer.drawContents(&Painter, QRectF(0, 0, Width, FooterHeight));
      Painter.restore();
    }
  }
  Painter.end();
  Result.Parts = FPartCount;
  // Back to part 1 of 1, so the page built next without printing shows the full heading.
  FCurrentPart = FPartCount = FTotalPages = 1;
  return Result;
}
