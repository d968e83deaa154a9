/*
 * Maps each TMainAction to a static table entry and to an enable/check rule computed from a
 * TMainActionState. Each entry holds an object name, a caption in eight languages, a
 * dialog-ellipsis flag, shortcut text and checkability. TMainActions builds one QAction per
 * command from that table, SetLanguageTexts fills in captions and tooltips for a language, and
 * Apply pushes every rule's result onto the actions. The table must list entries in exactly the
 * enum's order, because every lookup uses the enum value as the array index and nothing compares
 * Name with the enumerator. Construction must precede the other two calls.
 */
#include "MainActions.h"

#include <QAction>
#include <QKeySequence>

namespace {

using A = TMainAction;

// In the order of TMainAction.
const TMainActionInfo Infos[MainActionCount] = {
    {"ActionFileImport", {"Import", "Importeren", "Importieren", "Importer", "Importar", "Importa", "Importér", "Importera"}, true, "", false},
    {"ActionFileExport", {"Export", "Exporteren", "Exportieren", "Exporter", "Exportar", "Esporta", "Eksportér", "Exportera"}, true, "", false},
    {"ActionFileBackupCreate", {"Create backup", "Back-up maken", "Sicherung erstellen", "Créer une sauvegarde", "Crear copia de seguridad", "Crea backup", "Opret sikkerhedskopi", "Skapa säkerhetskopia"}, true, "", false},
    {"ActionFileBackupRestore", {"Restore backup", "Back-up terugzetten", "Sicherung wiederherstellen", "Restaurer une sauvegarde", "Restaurar copia de seguridad", "Ripristina backup", "Gendan sikkerhedskopi", "Återställ säkerhetskopia"}, true, "", false},
    {"ActionFilePrint", {"Print", "Afdrukken", "Drucken", "Imprimer", "Imprimir", "Stampa", "Udskriv", "Skriv ut"}, true, "Ctrl+P", false},
    {"ActionFileExit", {"Exit", "Afsluiten", "Beenden", "Quitter", "Salir", "Esci", "Afslut", "Avsluta"}, false, "Alt+F4", false},
    {"ActionFilePropertiesLocale", {"Regional", "Landinstellingen", "Regional", "Paramètres régionaux", "Configuración regional", "Impostazioni internazionali", "Regionale indstillinger", "Regionala inställningar"}, true, "", false},
    {"ActionFilePropertiesShip", {"Ship", "Schip", "Schiff", "Bateau", "Barco", "Imbarcazione", "Skib", "Fartyg"}, true, "", false},
    {"ActionFilePropertiesSimulator", {"Simulator", "Simulator", "Simulator", "Simulateur", "Simulador", "Simulatore", "Simulator", "Simulator"}, true, "", false},
    {"ActionChartLegend", {"Legend", "Legenda", "Legende", "Légende", "Leyenda", "Legenda", "Signaturforklaring", "Teckenförklaring"}, false, "Ctrl+L", true},
    {"ActionChartInformation", {"Chart information", "Kaartinformatie", "Karteninformation", "Informations sur la carte", "Información de la carta", "Informazioni carta", "Kortinformation", "Sjökortsinformation"}, false, "Ctrl+I", true},
    {"ActionChartStatus", {"Chart status", "Kaartstatus", "Kartenstatus", "État de la carte", "Estado de la carta", "Stato carta", "Kortstatus", "Sjökortsstatus"}, false, "", true},
    {"ActionChartUpdate", {"Update charts", "Kaarten bijwerken", "Karten aktualisieren", "Mettre à jour les cartes", "Actualizar cartas", "Aggiorna carte", "Opdatér kort", "Uppdatera sjökort"}, true, "", false},
    {"ActionChartManager", {"Chart manager", "Kaartbeheer", "Kartenverwaltung", "Gestionnaire de cartes", "Gestor de cartas", "Gestione carte", "Korthåndtering", "Sjökortshanterare"}, true, "", false},
    {"ActionChartManagerMain", {"Main chart viewer", "Hoofdkaartvenster", "Hauptkartenansicht", "Vue de carte principale", "Visor de cartas principal", "Visualizzatore carta principale", "Hovedkortvisning", "Huvudsjökortsvy"}, false, "", false},
    {"ActionInstrumentsCommunication", {"Communication", "Communicatie", "Kommunikation", "Communication", "Comunicación", "Comunicazione", "Kommunikation", "Kommunikation"}, false, "F3", true},
    {"ActionInstrumentsSimulation", {"Simulation", "Simulatie", "Simulation", "Simulation", "Simulación", "Simulazione", "Simulering", "Simulering"}, false, "Ctrl+S", true},
    {"ActionInstrumentsGPSDownload", {"Download", "Downloaden", "Herunterladen", "Télécharger", "Descargar", "Scarica", "Hent", "Hämta"}, true, "", false},
    {"ActionInstrumentsGPSUpload", {"Upload", "Uploaden", "Hochladen", "Envoyer", "Enviar", "Invia", "Send", "Skicka"}, true, "", false},
    {"ActionInstrumentsNMEAMonitor", {"NMEA monitor", "NMEA-monitor", "NMEA-Monitor", "Moniteur NMEA", "Monitor NMEA", "Monitor NMEA", "NMEA-monitor", "NMEA-monitor"}, false, "", true},
    {"ActionInstrumentsGPSProperties", {"Properties", "Eigenschappen", "Eigenschaften", "Propriétés", "Propiedades", "Proprietà", "Egenskaber", "Egenskaper"}, true, "", false},
    {"ActionInstrumentsAISTargetInformation", {"AIS target information", "AIS-doelinformatie", "AIS-Zielinformation", "Informations sur la cible AIS", "Información del objetivo AIS", "Informazioni bersaglio AIS", "AIS-målinformation", "AIS-målinformation"}, false, "", true},
    {"ActionInstrumentsAISTargetList", {"AIS target list", "AIS-doelenlijst", "AIS-Zielliste", "Liste des cibles AIS", "Lista de objetivos AIS", "Elenco bersagli AIS", "AIS-målliste", "AIS-mållista"}, false, "", true},
    {"ActionNavigationInformation", {"Navigation info", "Navigatie-info", "Navigationsinfo", "Infos de navigation", "Información de navegación", "Info navigazione", "Navigationsinfo", "Navigationsinfo"}, false, "F4", true},
    {"ActionNavigationDistance", {"Distance calculation", "Afstandsberekening", "Entfernungsberechnung", "Calcul de distance", "Cálculo de distancia", "Calcolo distanza", "Afstandsberegning", "Avståndsberäkning"}, false, "Ctrl+D", true},
    {"ActionNavigationAnchorGuard", {"Anchor watch", "Ankerwacht", "Ankerwache", "Surveillance de mouillage", "Vigilancia de fondeo", "Guardia all'ancora", "Ankervagt", "Ankarvakt"}, false, "Ctrl+G", true},
    {"ActionNavigationGRIB", {"GRIB meteogram", "GRIB-meteogram", "GRIB-Meteogramm", "Météogramme GRIB", "Meteograma GRIB", "Meteogramma GRIB", "GRIB-meteogram", "GRIB-meteogram"}, false, "", true},
    {"ActionNavigationGRIBManager", {"GRIB manager", "GRIB-beheer", "GRIB-Verwaltung", "Gestionnaire GRIB", "Gestor GRIB", "Gestione GRIB", "GRIB-håndtering", "GRIB-hanterare"}, true, "", false},
    {"ActionWaypointEdit", {"Edit waypoints", "Waypoints bewerken", "Wegpunkte bearbeiten", "Modifier les waypoints", "Editar waypoints", "Modifica waypoint", "Redigér waypoints", "Redigera waypoints"}, false, "", true},
    {"ActionWaypointTypeManager", {"Type manager", "Typebeheer", "Typverwaltung", "Gestionnaire de types", "Gestor de tipos", "Gestione tipi", "Typehåndtering", "Typhanterare"}, true, "", false},
    {"ActionWaypointGroupManager", {"Group manager", "Groepsbeheer", "Gruppenverwaltung", "Gestionnaire de groupes", "Gestor de grupos", "Gestione gruppi", "Gruppehåndtering", "Grupphanterare"}, true, "", false},
    {"ActionWaypointManager", {"Waypoint manager", "Waypointbeheer", "Wegpunktverwaltung", "Gestionnaire de waypoints", "Gestor de waypoints", "Gestione waypoint", "Waypointhåndtering", "Waypointhanterare"}, true, "", false},
    {"ActionWaypointAlmanac", {"Marina facilities", "Havenfaciliteiten", "Hafeneinrichtungen", "Équipements portuaires", "Servicios del puerto", "Servizi del porto", "Havnefaciliteter", "Hamnfaciliteter"}, false, "", true},
    {"ActionRouteInformation", {"Route info", "Route-info", "Routeninfo", "Infos sur la route", "Información de la ruta", "Info rotta", "Ruteinfo", "Ruttinfo"}, false, "Ctrl+F4", true},
    {"ActionRouteEdit", {"Edit route", "Route bewerken", "Route bearbeiten", "Modifier la route", "Editar ruta", "Modifica rotta", "Redigér rute", "Redigera rutt"}, false, "", true},
    {"ActionRouteNew", {"New route", "Nieuwe route", "Neue Route", "Nouvelle route", "Nueva ruta", "Nuova rotta", "Ny rute", "Ny rutt"}, false, "", false},
    {"ActionRouteStop", {"Stop current route", "Huidige route stoppen", "Aktuelle Route beenden", "Arrêter la route en cours", "Detener la ruta actual", "Interrompi rotta corrente", "Stop aktuel rute", "Stoppa aktuell rutt"}, false, "", false},
    {"ActionRouteOverview", {"Route overview", "Route-overzicht", "Routenübersicht", "Aperçu de la route", "Resumen de la ruta", "Panoramica rotta", "Ruteoversigt", "Ruttöversikt"}, true, "", false},
    {"ActionRouteManager", {"Route manager", "Routebeheer", "Routenverwaltung", "Gestionnaire de routes", "Gestor de rutas", "Gestione rotte", "Rutehåndtering", "Rutthanterare"}, true, "", false},
    {"ActionRouteSettings", {"Default settings", "Standaardinstellingen", "Standardeinstellungen", "Paramètres par défaut", "Configuración predeterminada", "Impostazioni predefinite", "Standardindstillinger", "Standardinställningar"}, true, "", false},
    {"ActionRouteEditAdd", {"Add route points", "Routepunten toevoegen", "Routenpunkte hinzufügen", "Ajouter des points de route", "Añadir puntos de ruta", "Aggiungi punti rotta", "Tilføj rutepunkter", "Lägg till ruttpunkter"}, false, "", true},
    {"ActionRouteEditMove", {"Move route points", "Routepunten verplaatsen", "Routenpunkte verschieben", "Déplacer des points de route", "Mover puntos de ruta", "Sposta punti rotta", "Flyt rutepunkter", "Flytta ruttpunkter"}, false, "", true},
    {"ActionRouteEditDelete", {"Delete route points", "Routepunten verwijderen", "Routenpunkte löschen", "Supprimer des points de route", "Eliminar puntos de ruta", "Elimina punti rotta", "Slet rutepunkter", "Ta bort ruttpunkter"}, false, "", true},
    {"ActionRouteEditOverview", {"Show route overview", "Route-overzicht tonen", "Routenübersicht anzeigen", "Afficher l'aperçu de la route", "Mostrar resumen de la ruta", "Mostra panoramica rotta", "Vis ruteoversigt", "Visa ruttöversikt"}, false, "", true},
    {"ActionTrackManager", {"Track manager", "Trackbeheer", "Trackverwaltung", "Gestionnaire de traces", "Gestor de tracks", "Gestione tracce", "Sporhåndtering", "Spårhanterare"}, true, "", false},
    {"ActionTrackReplay", {"Track replay", "Track afspelen", "Trackwiedergabe", "Relecture de trace", "Reproducir track", "Riproduci traccia", "Afspil spor", "Spela upp spår"}, false, "", true},
    {"ActionTrackSettings", {"Default settings", "Standaardinstellingen", "Standardeinstellungen", "Paramètres par défaut", "Configuración predeterminada", "Impostazioni predefinite", "Standardindstillinger", "Standardinställningar"}, true, "", false},
    {"ActionLogbookNew", {"New logbook", "Nieuw logboek", "Neues Logbuch", "Nouveau journal de bord", "Nuevo cuaderno de bitácora", "Nuovo giornale di bordo", "Ny logbog", "Ny loggbok"}, true, "", false},
    {"ActionLogbookActiveEntry", {"New entry", "Nieuwe invoer", "Neuer Eintrag", "Nouvelle entrée", "Nueva entrada", "Nuova voce", "Ny post", "Ny post"}, true, "", false},
    {"ActionLogbookActiveStart", {"Start automatic logging", "Automatisch loggen starten", "Automatische Aufzeichnung starten", "Démarrer l'enregistrement automatique", "Iniciar registro automático", "Avvia registrazione automatica", "Start automatisk logning", "Starta automatisk loggning"}, false, "", false},
    {"ActionLogbookActiveStop", {"Stop automatic logging", "Automatisch loggen stoppen", "Automatische Aufzeichnung beenden", "Arrêter l'enregistrement automatique", "Detener registro automático", "Interrompi registrazione automatica", "Stop automatisk logning", "Stoppa automatisk loggning"}, false, "", false},
    {"ActionLogbookActiveView", {"View", "Bekijken", "Anzeigen", "Afficher", "Ver", "Visualizza", "Vis", "Visa"}, true, "", false},
    {"ActionLogbookActiveProperties", {"Properties", "Eigenschappen", "Eigenschaften", "Propriétés", "Propiedades", "Proprietà", "Egenskaber", "Egenskaper"}, true, "", false},
    {"ActionLogbookActiveClose", {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"}, false, "", false},
    {"ActionLogbookActiveShow", {"Show on chart", "Op kaart tonen", "Auf der Karte anzeigen", "Afficher sur la carte", "Mostrar en la carta", "Mostra sulla carta", "Vis på kort", "Visa på sjökort"}, false, "", true},
    {"ActionLogbookManager", {"Logbook manager", "Logboekbeheer", "Logbuchverwaltung", "Gestionnaire de journaux", "Gestor de bitácoras", "Gestione giornali di bordo", "Logbogshåndtering", "Loggbokshanterare"}, true, "", false},
    {"ActionViewWaypoints", {"Show waypoints", "Waypoints tonen", "Wegpunkte anzeigen", "Afficher les waypoints", "Mostrar waypoints", "Mostra waypoint", "Vis waypoints", "Visa waypoints"}, false, "", true},
    {"ActionViewFullscreen", {"Fullscreen", "Volledig scherm", "Vollbild", "Plein écran", "Pantalla completa", "Schermo intero", "Fuld skærm", "Helskärm"}, false, "F10", true},
    {"ActionViewNightScreen", {"Night view", "Nachtweergave", "Nachtansicht", "Vue de nuit", "Vista nocturna", "Vista notturna", "Natvisning", "Nattvy"}, false, "Ctrl+N", true},
    {"ActionViewNightScreenDarker", {"Night view darker", "Nachtweergave donkerder", "Nachtansicht dunkler", "Vue de nuit plus sombre", "Vista nocturna más oscura", "Vista notturna più scura", "Natvisning mørkere", "Nattvy mörkare"}, false, "F11", false},
    {"ActionViewNightScreenLighter", {"Night view Lighter", "Nachtweergave lichter", "Nachtansicht heller", "Vue de nuit plus claire", "Vista nocturna más clara", "Vista notturna più chiara", "Natvisning lysere", "Nattvy ljusare"}, false, "F12", false},
    {"ActionViewViewerExtra1", {"Additional chart viewer", "Extra kaartvenster", "Zusätzliche Kartenansicht", "Vue de carte supplémentaire", "Visor de cartas adicional", "Visualizzatore carta aggiuntivo", "Ekstra kortvisning", "Extra sjökortsvy"}, false, "Shift+F1", true},
    {"ActionViewToolbarMain", {"Main toolbar", "Hoofdwerkbalk", "Hauptsymbolleiste", "Barre d'outils principale", "Barra de herramientas principal", "Barra strumenti principale", "Hovedværktøjslinje", "Huvudverktygsfält"}, false, "", true},
    {"ActionViewToolbarChart", {"Chart toolbar", "Kaartwerkbalk", "Kartensymbolleiste", "Barre d'outils de la carte", "Barra de herramientas de la carta", "Barra strumenti carta", "Kortværktøjslinje", "Sjökortsverktygsfält"}, false, "", true},
    {"ActionViewToolbarTime", {"Time control toolbar", "Tijdbesturingswerkbalk", "Zeitsteuerungsleiste", "Barre de contrôle du temps", "Barra de control de tiempo", "Barra controllo tempo", "Tidsstyringslinje", "Tidsstyrningsfält"}, false, "", true},
    {"ActionViewProperties", {"Properties", "Eigenschappen", "Eigenschaften", "Propriétés", "Propiedades", "Proprietà", "Egenskaber", "Egenskaper"}, true, "Alt+Return", false},
    {"ActionViewMainGRIB", {"Show/Hide GRIB data", "GRIB-gegevens tonen/verbergen", "GRIB-Daten ein-/ausblenden", "Afficher/masquer les données GRIB", "Mostrar/ocultar datos GRIB", "Mostra/nascondi dati GRIB", "Vis/skjul GRIB-data", "Visa/dölj GRIB-data"}, false, "", true},
    {"ActionViewMainTide", {"Show/Hide tide data", "Getijgegevens tonen/verbergen", "Gezeitendaten ein-/ausblenden", "Afficher/masquer les données de marée", "Mostrar/ocultar datos de mareas", "Mostra/nascondi dati maree", "Vis/skjul tidevandsdata", "Visa/dölj tidvattendata"}, false, "", true},
    {"ActionSound", {"Sound", "Geluid", "Ton", "Son", "Sonido", "Audio", "Lyd", "Ljud"}, false, "", true},
    {"ActionHelpContents", {"Contents", "Inhoud", "Inhalt", "Sommaire", "Contenido", "Sommario", "Indhold", "Innehåll"}, true, "F1", false},
    {"ActionHelpKeyboard", {"Keyboard shortcuts", "Sneltoetsen", "Tastenkürzel", "Raccourcis clavier", "Atajos de teclado", "Scorciatoie da tastiera", "Tastaturgenveje", "Kortkommandon"}, true, "Ctrl+F1", false},
    {"ActionHelpUpdate", {"Check for updates", "Controleren op updates", "Nach Updates suchen", "Rechercher des mises à jour", "Buscar actualizaciones", "Verifica aggiornamenti", "Søg efter opdateringer", "Sök efter uppdateringar"}, true, "", false},
    {"ActionHelpLinkHomepage", {"Quenzor Software on the web", "Quenzor Software op internet", "Quenzor Software im Internet", "Quenzor Software sur le web", "Quenzor Software en la web", "Quenzor Software sul web", "Quenzor Software på nettet", "Quenzor Software på webben"}, false, "", false},
    {"ActionHelpLinkShop", {"Quenzor online shop", "Quenzor webwinkel", "Quenzor Onlineshop", "Boutique en ligne Quenzor", "Tienda en línea Quenzor", "Negozio online Quenzor", "Quenzor webshop", "Quenzor webbutik"}, false, "", false},
    {"ActionHelpLinkForum", {"Quenzor forum", "Quenzor forum", "Quenzor Forum", "Forum Quenzor", "Foro Quenzor", "Forum Quenzor", "Quenzor forum", "Quenzor forum"}, false, "", false},
    {"ActionHelpAbout", {"About", "Info", "Über", "À propos", "Acerca de", "Informazioni su", "Om", "Om"}, true, "", false},
};

}  // namespace

// Indexes the table directly by the enum value. Action must be a real command, not Count, which
// equals the table's size.
const TMainActionInfo& MainActionInfo(TMainAction Action) { return Infos[size_t(Action)]; }

// Builds the visible caption: the translated text for Language, then "..." when the entry's
// Ellipsis is set. FileImport, whose flag is true, gets the dots; FileExit, whose flag is false,
// keeps its text as is.
QString MainActionCaption(TMainAction Action, int Language) {
  const TMainActionInfo& Info = MainActionInfo(Action);
  QString Caption = LangStrFor(Info.Caption, Language);
  // Appending after translation keeps the dots out of the table strings, so one flag serves every
  // language.
  if (Info.Ellipsis) Caption += QStringLiteral("...");
  return Caption;
}

// Derives Enabled and Checked for one command from the snapshot alone, touching no QAction, so any
// state combination can be evaluated. Commands without a case fall to the default: enabled and
// unchecked. Checked only matters for entries marked checkable, because Apply ignores it for the
// rest.
TMainActionRule MainActionRule(TMainAction Action, const TMainActionState& S) {
  // Short names for the two flags that the instrument rules combine.
  const bool Comm = S.Communicating, Sim = S.Simulating;
  switch (Action) {
    // Printing needs a chart in the main view. Print is not checkable, so Checked stays false.
    case A::FilePrint: return {S.Calibrated, false};
    // Panel toggles like this are always enabled, and their check mark mirrors the state flag
    // rather than the last click.
    case A::ChartLegend: return {true, S.ShowChartLegend};
    case A::ChartInformation: return {true, S.ShowChartInfo};
    case A::ChartStatus: return {true, S.ShowChartStatus};
    // Updating charts is offered only when the chart manager was found.
    case A::ChartUpdate: return {S.ChartManagerFound, false};
    // Instruments and the simulator exclude each other: one running disables the other.
    case A::InstrumentsCommunication: return {!S.TrackReplayActive && !(Comm && Sim), Comm && !Sim};
    // Simulation also needs a chart, and an active track replay disables both instrument commands.
    case A::InstrumentsSimulation: return {!S.TrackReplayActive && S.Calibrated && !(Comm && !Sim), Comm && Sim};
    case A::InstrumentsNMEAMonitor: return {true, S.ShowNMEA};
    case A::InstrumentsAISTargetInformation: return {true, S.ShowAISInfo};
    case A::InstrumentsAISTargetList: return {true, S.ShowAISList};
    case A::NavigationInformation: return {true, S.ShowNavCurrent};
    // EditMode picks which editing command is checked (1 waypoints, 2 route, 3 distance), so at
    // most one of the three shows a check mark. Distance and waypoint editing also need a chart,
    // while route editing does not.
    case A::NavigationDistance: return {S.Calibrated, S.EditMode == 3};
    // Anchor watch is usable only with a valid position.
    case A::NavigationAnchorGuard: return {S.PositionValid, S.AnchorGuardShown};
    case A::NavigationGRIB: return {true, S.ShowGRIB};
    // Same chart requirement as distance; checked while EditMode is 1.
    case A::WaypointEdit: return {S.Calibrated, S.EditMode == 1};
    case A::WaypointAlmanac: return {true, S.ShowAlmanac};
    // Route info needs at least one route; a RouteCount of 0 or less disables it.
    case A::RouteInformation: return {S.RouteCount > 0, S.ShowNavRoute};
    case A::RouteEdit: return {true, S.EditMode == 2};
    case A::RouteNew: return {S.Calibrated, false};
    // Stopping is possible only while a route is active.
    case A::RouteStop: return {S.RouteActive, false};
    // While points are deleted, adding and moving wait.
    case A::RouteEditAdd: return {!S.RouteEditDelete, S.RouteEditAdd};
    case A::RouteEditMove: return {!S.RouteEditDelete, S.RouteEditMove};
    // Delete itself is always enabled, so it can be turned off again while the other two wait.
    case A::RouteEditDelete: return {true, S.RouteEditDelete};
    // The overview toggle is enabled only while editing a route (EditMode 2).
    case A::RouteEditOverview: return {S.EditMode == 2, S.ShowRouteOverview};
    // Disabled while communicating. Its check mark comes from TrackReplay, a flag separate from
    // the TrackReplayActive used by the instrument rules.
    case A::TrackReplay: return {!Comm, S.TrackReplay};
    // Commands on the active logbook share one rule: enabled only while a logbook is open.
    case A::LogbookActiveEntry:
    case A::LogbookActiveView:
    case A::LogbookActiveProperties:
    case A::LogbookActiveClose: return {S.LogbookOpen, false};
    // While a logbook is open, exactly one of Start and Stop is enabled, chosen by LogbookStarted.
    // With no logbook open, both are disabled.
    case A::LogbookActiveStart: return {S.LogbookOpen && !S.LogbookStarted, false};
    case A::LogbookActiveStop: return {S.LogbookOpen && S.LogbookStarted, false};
    case A::LogbookActiveShow: return {true, S.ShowActiveLogbook};
    // Disabled when MouseMode is 1. Checked from bit 0 of WaypointFlags: 0x05 checks it and 0x04
    // does not.
    case A::ViewWaypoints: return {S.MouseMode != 1, (S.WaypointFlags & 1) != 0};
    case A::ViewFullscreen: return {true, S.FullScreen};
    case A::ViewNightScreen: return {true, S.NightActive};
    case A::ViewNightScreenDarker:
    // Darker and lighter follow NightActive, so they are usable only in night view.
    case A::ViewNightScreenLighter: return {S.NightActive, false};
    case A::ViewViewerExtra1: return {true, S.ShowViewerExtra1};
    case A::ViewToolbarMain: return {true, S.MainToolbarShown};
    case A::ViewToolbarChart: return {true, S.ChartToolbarShown};
    case A::ViewToolbarTime: return {true, S.TimeToolbarShown};
    // Only bit 0 of GRIBFlags decides the check mark.
    case A::ViewMainGRIB: return {true, (S.GRIBFlags & 1) != 0};
    // Checked needs bit 0 of TideFlags plus at least one bit of 0x0A. Values 0x03 and 0x09 check
    // it; 0x01 and 0x0A do not.
    case A::ViewMainTide: return {true, (S.TideFlags & 1) != 0 && (S.TideFlags & 0x0A) != 0};
    case A::Sound: return {true, S.SoundEnabled};
    // Help contents is disabled when the help file is missing.
    case A::HelpContents: return {S.HelpFileExists, false};
    // Every command without a case, such as FileImport or the managers, is enabled with no check
    // mark.
    default: return {true, false};
  }
}

// Creates one QAction per table entry with Parent as its QObject parent, so Parent's object tree
// owns and deletes them; this class only keeps the pointers. The actions have no text until
// SetLanguageTexts runs and no rule-derived state until Apply runs.
TMainActions::TMainActions(QObject* Parent) {
  for (int I = 0; I < MainActionCount; ++I) {
    const TMainActionInfo& Info = Infos[I];
    auto* Action = new QAction(Parent);
    Action->setObjectName(QString::fromLatin1(Info.Name));
    // Checkability is fixed here from the table; Apply relies on isCheckable to decide whether to
    // set a check mark.
    Action->setCheckable(Info.Checkable);
    // An empty Shortcut string has a zero first character, so no shortcut is set. Otherwise text
    // such as Ctrl+P is parsed as a portable key sequence.
    if (*Info.Shortcut) Action->setShortcut(QKeySequence(QString::fromLatin1(Info.Shortcut)));
    // The slot index equals the enum value, which operator[] and the loops below rely on.
    FActions[size_t(I)] = Action;
  }
}

// Sets the text and tooltip of every action to its caption in Language. Call it again when the
// language changes, since nothing else updates them.
void TMainActions::SetLanguageTexts(int Language) {
  for (int I = 0; I < MainActionCount; ++I) {
    const QString Caption = MainActionCaption(TMainAction(I), Language);
    // The caption includes any "..." added by MainActionCaption.
    FActions[size_t(I)]->setText(Caption);
    // Tooltips repeat the caption, dots included.
    FActions[size_t(I)]->setToolTip(Caption);
  }
  // The communication command tells what it does when pressed.
  static const TLanguageStrings StartCommunication = {
      "Start communication", "Communicatie starten", "Kommunikation starten", "Démarrer la communication",
      "Iniciar comunicación", "Avvia comunicazione", "Start kommunikation", "Starta kommunikation"};
  // This runs after the loop so it replaces the caption tooltip set there; placed before the loop,
  // it would be overwritten. The action's text keeps the plain caption.
  FActions[size_t(A::InstrumentsCommunication)]->setToolTip(LangStrFor(StartCommunication, Language));
}

// Evaluates every rule against one snapshot and writes the results. Enabled is set on all actions;
// the check mark only on checkable ones.
void TMainActions::Apply(const TMainActionState& State) {
  for (int I = 0; I < MainActionCount; ++I) {
    const TMainActionRule Rule = MainActionRule(TMainAction(I), State);
    QAction* Action = FActions[size_t(I)];
    Action->setEnabled(Rule.Enabled);
    // setChecked emits toggled when the state changes, so slots connected to toggled can run
    // during Apply.
    if (Action->isCheckable()) Action->setChecked(Rule.Checked);
  }
}
