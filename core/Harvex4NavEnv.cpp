/*
 * Builds, runs and tears down the navigation environment that the program's windows share. Build
 * creates the engine objects in dependency order (waypoint manager, tile manager, text format
 * profiles, charts, almanacs, sounds, devices, GRIB, route planner, tide stations, boat, loop);
 * Initialize then applies the stored settings and starts the loop; Shutdown saves; the destructor
 * frees everything in reverse. Engine callbacks reach the members through plain functions that
 * carry this as their data pointer. The user database is read alongside the start and adopted
 * once, and what names its groups and routes is applied by whichever comes last. Registry writes
 * from ticks and router events happen only in the Running state, and listeners hear of changes
 * through NotifyChange, Changed and NotifyStatusChanged.
 */
#include "Harvex4NavEnv.h"

#include "AppReg.h"
#include "FrmSplash.h"
#include "GRIBLoader.h"
#include "Harvex4FormatTypes.h"
#include "Harvex4Registry.h"
#include "KvFileIO.h"
#include "KvGraphics.h"
#include "KvLibBinding.h"
#include "KvLibCharts.h"
#include "KvLibNavigation.h"
#include "KvLibDevices.h"
#include "KvLibNavBoat.h"
#include "KvLibRoutes.h"
#include "KvLibWaypoints.h"
#include "KvMsgBox.h"
#include "KvNightscreen.h"
#include "KvUnits.h"
#include "KvWaterAlmanacs.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/charts/KvChartManager.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/sound/KvSound.h>
#include <kvlib/tides/KvTideStations.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Registry root passed to the AppReg functions for the device manager's key.
constexpr int ProgramRoot = 1;
// Registry root under which the chart installer's RootDir and Version values are read.
constexpr int MachineRoot = 2;
// Key of the device manager's settings under the program root; its absence at start means default
// devices are created.
constexpr char DeviceManagerKey[] = "NavMsgDeviceManager";
// 128 MiB: one full-screen view of layered charts (the world base chart's three levels at a
// 1600 x 1000 window) needs more than 128 tiles of 256 KiB; a cache that cannot hold one view
// evicts the tiles it is waiting for and the view stays empty.
constexpr int64_t TileCacheSize = 0x8000000;
constexpr uint32_t ChartManagerMinVersion = 0x01000100;  // 1.0.1.0: the first that takes "-update"
// Unit code handed to UnitToStr for the distance text of a passed route point.
constexpr int32_t MetreUnit = 0x6800B;
// RenameRoute keeps at most this many characters: a 300-character name is stored as its first 255.
constexpr int RouteNameMaxLength = 255;

// Where the program's web pages lie; the shop is the home page's "/shop".
constexpr char HomePage[] = "https://www.harvex.org/";
// Opened by HelpLinkForumExecute; the home page is opened as it is, and with "shop" appended for
// the shop.
constexpr char ForumPage[] = "https://forum.harvex.org/";

// Shown on the splash, when there is one, while Build looks for the chart installer.
const TLanguageStrings TextCheckingChartManager = {"Checking ZRC Manager...",     "ZRC Manager controleren...",
                                                   "ZRC Manager wird geprüft...", "Vérification de ZRC Manager...",
                                                   "Comprobando ZRC Manager...",  "Verifica di ZRC Manager...",
                                                   "Kontrollerer ZRC Manager...", "Kontrollerar ZRC Manager..."};
const TLanguageStrings TextReadingCharts = {"Reading charts",     "Kaarten lezen",      "Karten werden gelesen",
                                            "Lecture des cartes", "Leyendo las cartas", "Lettura delle carte",
                                            "Læser søkort",       "Läser sjökort"};
// Followed by the names of the files left out, one per line, in the warning that AdoptTideStations
// queues.
const TLanguageStrings TextTideFileDamaged = {
    "These tide data files could not be read; their stations are left out, the others are used:",
    "Deze getijdenbestanden konden niet worden gelezen; hun stations ontbreken, de andere worden gebruikt:",
    "Diese Gezeitendateien konnten nicht gelesen werden; ihre Stationen fehlen, die übrigen werden verwendet:",
    "Ces fichiers de marée n'ont pas pu être lus ; leurs stations sont omises, les autres sont utilisées :",
    "Estos archivos de mareas no se pudieron leer; se omiten sus estaciones y se usan las demás:",
    "Questi file di marea non sono leggibili; le loro stazioni sono escluse, le altre sono usate:",
    "Disse tidevandsfiler kunne ikke læses; deres stationer udelades, de øvrige bruges:",
    "Dessa tidvattenfiler kunde inte läsas; deras stationer utelämnas, de övriga används:"};
// Splash text for the part of Build that opens the almanac database and reads almanacs.
const TLanguageStrings TextReadingDatabases = {"Reading databases",
                                               "Databases lezen",
                                               "Datenbanken werden gelesen",
                                               "Lecture des bases de données",
                                               "Leyendo las bases de datos",
                                               "Lettura dei database",
                                               "Læser databaser",
                                               "Läser databaser"};
// The logbook folder's message has a blank before the colon, as it always had.
const TLanguageStrings TextFolderNameLogbook = {
    "Folder name : ",         "Mapnaam : ",   "Ordnername : ", "Nom du dossier : ", "Nombre de la carpeta : ",
    "Nome della cartella : ", "Mappenavn : ", "Mappnamn : "};
// The three folder messages are each followed by two line breaks, a folder-name label and the
// folder's path when KvDirCreate fails in Build.
const TLanguageStrings TextNoTrackFolder = {"Could not create the track folder",
                                            "Kon de trackmap niet aanmaken",
                                            "Der Track-Ordner konnte nicht angelegt werden",
                                            "Impossible de créer le dossier des traces",
                                            "No se pudo crear la carpeta de tracks",
                                            "Impossibile creare la cartella delle tracce",
                                            "Spormappen kunne ikke oprettes",
                                            "Det gick inte att skapa spårmappen"};
const TLanguageStrings TextNoCacheFolder = {"Could not create the chart cache folder",
                                            "Kon de map voor de kaartcache niet aanmaken",
                                            "Der Ordner für den Kartencache konnte nicht angelegt werden",
                                            "Impossible de créer le dossier du cache des cartes",
                                            "No se pudo crear la carpeta de la caché de cartas",
                                            "Impossibile creare la cartella della cache delle carte",
                                            "Mappen til søkortcachen kunne ikke oprettes",
                                            "Det gick inte att skapa mappen för sjökortscachen"};
const TLanguageStrings TextNoLogbookFolder = {"Could not create the logbook folder",
                                              "Kon de logboekmap niet aanmaken",
                                              "Der Logbuch-Ordner konnte nicht angelegt werden",
                                              "Impossible de créer le dossier du journal de bord",
                                              "No se pudo crear la carpeta del cuaderno de bitácora",
                                              "Impossibile creare la cartella del giornale di bordo",
                                              "Logbogsmappen kunne ikke oprettes",
                                              "Det gick inte att skapa loggboksmappen"};
// Joined with the icon's file name line when the default waypoint icon fails to load.
const TLanguageStrings TextNoDefaultIcon = {"Could not load the default icon file",
                                            "Kon het standaard pictogrambestand niet laden",
                                            "Die Standard-Symboldatei konnte nicht geladen werden",
                                            "Impossible de charger le fichier d'icônes par défaut",
                                            "No se pudo cargar el archivo de iconos predeterminado",
                                            "Impossibile caricare il file di icone predefinito",
                                            "Standardikonfilen kunne ikke indlæses",
                                            "Det gick inte att läsa in standardikonfilen"};
// Used both for a user database that EndLoad rejects and for EditRoute asked to create a route
// with no user database.
const TLanguageStrings TextNoWaypointDatabase = {"Could not open the waypoint database",
                                                 "Kon de waypointdatabase niet openen",
                                                 "Die Wegpunktdatenbank konnte nicht geöffnet werden",
                                                 "Impossible d'ouvrir la base de données des waypoints",
                                                 "No se pudo abrir la base de datos de waypoints",
                                                 "Impossibile aprire il database dei waypoint",
                                                 "Waypointdatabasen kunne ikke åbnes",
                                                 "Det gick inte att öppna waypointdatabasen"};
// Shown in a dialog and then thrown, so the start stops, when the tracks folder still cannot be
// made in the late check of Build.
const TLanguageStrings TextTracksFolderMissing = {
    "The tracks data folder could not be created. Please reinstall the program.",
    "De map voor de trackgegevens kon niet worden aangemaakt. Installeer het programma opnieuw.",
    "Der Ordner für die Track-Daten konnte nicht angelegt werden. Bitte installieren Sie das Programm neu.",
    "Le dossier des données de traces n'a pas pu être créé. Veuillez réinstaller le programme.",
    "No se pudo crear la carpeta de datos de tracks. Vuelva a instalar el programa.",
    "Non è stato possibile creare la cartella dei dati delle tracce. Reinstallare il programma.",
    "Mappen til spordata kunne ikke oprettes. Geninstallér programmet.",
    "Mappen för spårdata kunde inte skapas. Installera om programmet."};
// The five save texts are collected by Shutdown, each with the file name and the engine's error,
// and thrown together once every save was tried.
const TLanguageStrings TextSaveCollections = {"Failed to save the chart collection file",
                                              "Het opslaan van het kaartcollectiebestand is mislukt",
                                              "Die Kartensammlungsdatei konnte nicht gespeichert werden",
                                              "Échec de l'enregistrement du fichier de la collection de cartes",
                                              "No se pudo guardar el archivo de la colección de cartas",
                                              "Impossibile salvare il file della raccolta di carte",
                                              "Søkortsamlingsfilen kunne ikke gemmes",
                                              "Det gick inte att spara sjökortssamlingsfilen"};
const TLanguageStrings TextSaveRTEProfiles = {"Failed to save the RTE profile file",
                                              "Het opslaan van het RTE-profielbestand is mislukt",
                                              "Die RTE-Profildatei konnte nicht gespeichert werden",
                                              "Échec de l'enregistrement du fichier de profils RTE",
                                              "No se pudo guardar el archivo de perfiles RTE",
                                              "Impossibile salvare il file dei profili RTE",
                                              "RTE-profilfilen kunne ikke gemmes",
                                              "Det gick inte att spara RTE-profilfilen"};
const TLanguageStrings TextSaveWPTProfiles = {"Failed to save the WPT profile file",
                                              "Het opslaan van het WPT-profielbestand is mislukt",
                                              "Die WPT-Profildatei konnte nicht gespeichert werden",
                                              "Échec de l'enregistrement du fichier de profils WPT",
                                              "No se pudo guardar el archivo de perfiles WPT",
                                              "Impossibile salvare il file dei profili WPT",
                                              "WPT-profilfilen kunne ikke gemmes",
                                              "Det gick inte att spara WPT-profilfilen"};
const TLanguageStrings TextSaveRoutePlans = {"Failed to save the route plans",
                                             "Het opslaan van de routeplannen is mislukt",
                                             "Die Routenpläne konnten nicht gespeichert werden",
                                             "Échec de l'enregistrement des plans de route",
                                             "No se pudieron guardar los planes de ruta",
                                             "Impossibile salvare i piani di rotta",
                                             "Ruteplanerne kunne ikke gemmes",
                                             "Det gick inte att spara ruttplanerna"};
const TLanguageStrings TextSaveLogbook = {"Failed to save the logbook",
                                          "Het opslaan van het logboek is mislukt",
                                          "Das Logbuch konnte nicht gespeichert werden",
                                          "Échec de l'enregistrement du journal de bord",
                                          "No se pudo guardar el cuaderno de bitácora",
                                          "Impossibile salvare il giornale di bordo",
                                          "Logbogen kunne ikke gemmes",
                                          "Det gick inte att spara loggboken"};
// Caption of the yes/no question that CloseCommunication asks when given a question text.
const TLanguageStrings TextStopCommunication = {
    "Stop communication",      "Communicatie stoppen",        "Kommunikation beenden", "Arrêter la communication",
    "Detener la comunicación", "Interrompi la comunicazione", "Stop kommunikation",    "Stoppa kommunikationen"};
// %1 is the route plan's name; the entry is written as a route log entry when the route is started
// and not restored.
const TLanguageStrings TextRouteStarted = {"Route %1 started",  "Route %1 gestart", "Route %1 gestartet",
                                           "Route %1 démarrée", "Ruta %1 iniciada", "Rotta %1 avviata",
                                           "Rute %1 startet",   "Rutt %1 startad"};
// %1 is the point's name or its one-based number, %2 the distance sailed on the route with its
// unit.
const TLanguageStrings TextRoutePointPassed = {
    "Route point %1 passed, distance %2",     "Routepunt %1 gepasseerd, afstand %2",
    "Routenpunkt %1 passiert, Entfernung %2", "Point de route %1 passé, distance %2",
    "Punto de ruta %1 pasado, distancia %2",  "Punto della rotta %1 superato, distanza %2",
    "Rutepunkt %1 passeret, afstand %2",      "Ruttpunkt %1 passerad, avstånd %2"};
// %1 is the engine's error text; used both when the boat's logbook recording fails and when a
// route entry cannot be saved.
const TLanguageStrings TextLogbookSaveFailed = {
    "Saving the logbook failed due to an error: \"%1\".",
    "Het opslaan van het logboek is mislukt door een fout: \"%1\".",
    "Das Logbuch konnte wegen eines Fehlers nicht gespeichert werden: \"%1\".",
    "L'enregistrement du journal de bord a échoué à cause d'une erreur : \"%1\".",
    "No se pudo guardar el cuaderno de bitácora debido a un error: \"%1\".",
    "Il salvataggio del giornale di bordo non è riuscito a causa di un errore: \"%1\".",
    "Logbogen kunne ikke gemmes på grund af en fejl: \"%1\".",
    "Det gick inte att spara loggboken på grund av ett fel: \"%1\"."};
// Chosen by RecordingFailed when the failing recording is the track rather than the logbook.
const TLanguageStrings TextTrackRecordingFailed = {
    "Recording the track failed due to an error: \"%1\".",
    "Het opnemen van de track is mislukt door een fout: \"%1\".",
    "Der Track konnte wegen eines Fehlers nicht aufgezeichnet werden: \"%1\".",
    "L'enregistrement de la trace a échoué à cause d'une erreur : \"%1\".",
    "No se pudo grabar el track debido a un error: \"%1\".",
    "La registrazione della traccia non è riuscita a causa di un errore: \"%1\".",
    "Sporet kunne ikke optages på grund af en fejl: \"%1\".",
    "Det gick inte att spela in spåret på grund av ett fel: \"%1\"."};
// Shown when the installer is found running before a start, and when it exits with code 3.
const TLanguageStrings TextChartManagerRunning = {
    "ZRC Manager is already running.\r\n\r\nPlease close ZRC Manager before using this function.",
    "ZRC Manager is al actief.\r\n\r\nSluit ZRC Manager voordat u deze functie gebruikt.",
    "ZRC Manager läuft bereits.\r\n\r\nBitte schließen Sie ZRC Manager, bevor Sie diese Funktion verwenden.",
    "ZRC Manager est déjà en cours d'exécution.\r\n\r\nVeuillez fermer ZRC Manager avant d'utiliser cette fonction.",
    "ZRC Manager ya se está ejecutando.\r\n\r\nCierre ZRC Manager antes de usar esta función.",
    "ZRC Manager è già in esecuzione.\r\n\r\nChiudere ZRC Manager prima di usare questa funzione.",
    "ZRC Manager kører allerede.\r\n\r\nLuk ZRC Manager, før du bruger denne funktion.",
    "ZRC Manager körs redan.\r\n\r\nStäng ZRC Manager innan du använder den här funktionen."};
// Shown when no installer was found or it could not be started at all.
const TLanguageStrings TextChartManagerFailed = {
    "ZRC Manager is required for this operation, but it could not be executed.",
    "Voor deze bewerking is ZRC Manager nodig, maar het kon niet worden uitgevoerd.",
    "Für diesen Vorgang wird ZRC Manager benötigt, es konnte aber nicht ausgeführt werden.",
    "Cette opération nécessite ZRC Manager, mais il n'a pas pu être exécuté.",
    "Esta operación requiere ZRC Manager, pero no se pudo ejecutar.",
    "Questa operazione richiede ZRC Manager, ma non è stato possibile eseguirlo.",
    "Denne handling kræver ZRC Manager, men det kunne ikke startes.",
    "Den här åtgärden kräver ZRC Manager, men det gick inte att köra det."};
// The installer's exit code other than 0 (done) and 3 (already running); a run that fails
// leaves the registered charts as they were.
const TLanguageStrings TextChartManagerError = {
    "ZRC Manager stopped with error code %1. The installed charts were left as they were.",
    "ZRC Manager is gestopt met foutcode %1. De geïnstalleerde kaarten zijn ongewijzigd gebleven.",
    "ZRC Manager wurde mit Fehlercode %1 beendet. Die installierten Karten bleiben unverändert.",
    "ZRC Manager s'est arrêté avec le code d'erreur %1. Les cartes installées n'ont pas été modifiées.",
    "ZRC Manager se detuvo con el código de error %1. Las cartas instaladas no se han modificado.",
    "ZRC Manager si è arrestato con il codice di errore %1. Le carte installate non sono state modificate.",
    "ZRC Manager stoppede med fejlkode %1. De installerede søkort er uændrede.",
    "ZRC Manager avslutades med felkod %1. De installerade sjökorten är oförändrade."};
// Shown when the installer's exit code is KvExitCrashed.
const TLanguageStrings TextChartManagerCrashed = {
    "ZRC Manager stopped unexpectedly. The installed charts were left as they were.",
    "ZRC Manager is onverwacht gestopt. De geïnstalleerde kaarten zijn ongewijzigd gebleven.",
    "ZRC Manager wurde unerwartet beendet. Die installierten Karten bleiben unverändert.",
    "ZRC Manager s'est arrêté de manière inattendue. Les cartes installées n'ont pas été modifiées.",
    "ZRC Manager se detuvo inesperadamente. Las cartas instaladas no se han modificado.",
    "ZRC Manager si è arrestato in modo imprevisto. Le carte installate non sono state modificate.",
    "ZRC Manager stoppede uventet. De installerede søkort er uændrede.",
    "ZRC Manager avslutades oväntat. De installerade sjökorten är oförändrade."};
// On the tiles of a chart whose file did not answer in time (its drive or share stopped answering).
const TLanguageStrings TextFileNoAnswer = {"(file not answering)",        "(bestand antwoordt niet)",
                                           "(Datei antwortet nicht)",     "(pas de réponse du fichier)",
                                           "(el archivo no responde)",    "(il file non risponde)",
                                           "(filen svarer ikke)",         "(filen svarar inte)"};
// Passed to the tile manager by UpdateTileManagerTexts together with the no-answer text.
const TLanguageStrings TextNoColorAvailable = {"(no color available)",      "(geen kleur beschikbaar)",
                                               "(keine Farbe verfügbar)",   "(aucune couleur disponible)",
                                               "(ningún color disponible)", "(nessun colore disponibile)",
                                               "(ingen farve tilgængelig)", "(ingen färg tillgänglig)"};

// One alarm sound: its file name in the program's Sounds folder and the message used when loading
// it fails.
struct TSoundSpec {
  const char* File;
  TLanguageStrings Error;
};
const std::array<TSoundSpec, 6> Sounds = {{
    {"GPS lost.wav",
     {"Could not load the \"GPS lost\" sound file", "Kon het geluidsbestand \"GPS verloren\" niet laden",
      "Die Tondatei \"GPS verloren\" konnte nicht geladen werden", "Impossible de charger le fichier son \"GPS perdu\"",
      "No se pudo cargar el archivo de sonido \"GPS perdido\"", "Impossibile caricare il file audio \"GPS perso\"",
      "Lydfilen \"GPS mistet\" kunne ikke indlæses", "Det gick inte att läsa in ljudfilen \"GPS förlorad\""}},
    {"GPS restored.wav",
     {"Could not load the \"GPS restored\" sound file", "Kon het geluidsbestand \"GPS hersteld\" niet laden",
      "Die Tondatei \"GPS wiederhergestellt\" konnte nicht geladen werden",
      "Impossible de charger le fichier son \"GPS rétabli\"",
      "No se pudo cargar el archivo de sonido \"GPS restablecido\"",
      "Impossibile caricare il file audio \"GPS ripristinato\"", "Lydfilen \"GPS genoprettet\" kunne ikke indlæses",
      "Det gick inte att läsa in ljudfilen \"GPS återställd\""}},
    {"Anchor Guard alarm.wav",
     {"Could not load the \"Anchor guard alarm\" sound file", "Kon het geluidsbestand \"Ankerwachtalarm\" niet laden",
      "Die Tondatei \"Ankerwachealarm\" konnte nicht geladen werden",
      "Impossible de charger le fichier son \"Alarme de mouillage\"",
      "No se pudo cargar el archivo de sonido \"Alarma de fondeo\"",
      "Impossibile caricare il file audio \"Allarme ancoraggio\"", "Lydfilen \"Ankervagtalarm\" kunne ikke indlæses",
      "Det gick inte att läsa in ljudfilen \"Ankarlarm\""}},
    {"Proximity Alarm.wav",
     {"Could not load the \"Proximity alarm\" sound file", "Kon het geluidsbestand \"Naderingsalarm\" niet laden",
      "Die Tondatei \"Annäherungsalarm\" konnte nicht geladen werden",
      "Impossible de charger le fichier son \"Alarme de proximité\"",
      "No se pudo cargar el archivo de sonido \"Alarma de proximidad\"",
      "Impossibile caricare il file audio \"Allarme di prossimità\"", "Lydfilen \"Nærhedsalarm\" kunne ikke indlæses",
      "Det gick inte att läsa in ljudfilen \"Närhetslarm\""}},
    {"Routepoint reached.wav",
     {"Could not load the \"Route point reached\" sound file",
      "Kon het geluidsbestand \"Routepunt bereikt\" niet laden",
      "Die Tondatei \"Routenpunkt erreicht\" konnte nicht geladen werden",
      "Impossible de charger le fichier son \"Point de route atteint\"",
      "No se pudo cargar el archivo de sonido \"Punto de ruta alcanzado\"",
      "Impossibile caricare il file audio \"Punto della rotta raggiunto\"",
      "Lydfilen \"Rutepunkt nået\" kunne ikke indlæses", "Det gick inte att läsa in ljudfilen \"Ruttpunkt nådd\""}},
    {"XTE alarm.wav",
     {"Could not load the \"XTE alarm\" sound file", "Kon het geluidsbestand \"XTE-alarm\" niet laden",
      "Die Tondatei \"XTE-Alarm\" konnte nicht geladen werden", "Impossible de charger le fichier son \"Alarme XTE\"",
      "No se pudo cargar el archivo de sonido \"Alarma XTE\"", "Impossibile caricare il file audio \"Allarme XTE\"",
      "Lydfilen \"XTE-alarm\" kunne ikke indlæses", "Det gick inte att läsa in ljudfilen \"XTE-larm\""}},
}};

// Lets file and folder names be appended by plain concatenation: "data" becomes "data/", "data/"
// stays as it is.
QString WithTrailingSlash(const QString& Folder) {
  return Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

IAppRegistry* Reg() { return GetAppReg(); }

// The chart installer recorded by its last run: its file and whether it takes "-update".
void FindChartManagerProgram(QString& FileName, uint8_t& Flags) {
  // The outputs are cleared first, so each early return leaves no program and flags 0.
  FileName.clear();
  Flags = 0;
  const QString Key = QString::fromLatin1(ChartManagerKey);
  // An installer that never recorded its folder counts as not installed.
  const QString Root = AppRegReadStringDef(Reg(), MachineRoot, Key, QStringLiteral("RootDir"), QString());
  if (Root.isEmpty()) return;
  const QFileInfo Program(QDir(Root).filePath(QString::fromLatin1(ChartManagerFileName)));
  // A stale registry entry pointing at a removed or non-executable file is treated the same as
  // none.
  if (!Program.isFile() || !Program.isExecutable()) return;
  FileName = Program.absoluteFilePath();
  // A missing Version reads as 0 and leaves bit 0 clear; 0x01000100 or any higher value sets it.
  const auto Version = static_cast<uint32_t>(AppRegReadIntegerDef(Reg(), MachineRoot, Key, QStringLiteral("Version"), 0));
  if (Version >= ChartManagerMinVersion) Flags |= 1;
}

// For failures that must not stop the caller: a null Error logs nothing, and nothing is thrown.
void LogKvError(const IKvError* Error, const QString& What) {
  if (Error) qWarning("%s: %s", qUtf8Printable(What), qUtf8Printable(KvErrorToStr(Error)));
}

// The GUIDs of a visibility list's items, in the list's order.
template <class T>
std::vector<TGUID> ItemGUIDs(const IWaypointItemList<T>& List) {
  // An empty list gives an empty vector, which is then written as an empty visibility list.
  std::vector<TGUID> GUIDs;
  for (int32_t I = 0; I < List.GetCount(); ++I) GUIDs.push_back(List.GetItem(I)->GetGUID());
  return GUIDs;
}

// A display unit is stored only when it changed.
void StoreUnit(int32_t& Field, int32_t Unit, void (*Write)(int32_t)) {
  // Equal units return before the write, so loading the settings does not write back what was just
  // read; the field is updated before the write.
  if (Unit == Field) return;
  Field = Unit;
  Write(Unit);
}

// The six alarm sounds, in the order of Sounds.
std::array<TKvPtr<ISound>*, 6> AllSounds(THarvex4NavEnv& Env) {
  // Pointers to the members themselves, so callers can reset, load or enable each sound in place.
  return {&Env.SoundGPSLost,   &Env.SoundGPSRestored,       &Env.SoundAnchorGuard,
          &Env.SoundProximity, &Env.SoundRoutePointReached, &Env.SoundXTE};
}

// Trampolines of the engine's plain callbacks.
THarvex4NavEnv* Env(void* Data) { return static_cast<THarvex4NavEnv*>(Data); }
// Each function casts its data pointer back to the environment, so every registration passes this;
// the destructor stops the loop first so no tick reaches a half-freed object.
void NavEnvFastTick(void* Data, const TNavTick& Tick) { Env(Data)->FastTick(Tick); }
void NavEnvSlowTick(void* Data, const TNavTick& Tick) { Env(Data)->SlowTick(Tick); }
void NavEnvChangesTick(void* Data, const TNavTick& Tick) { Env(Data)->ChangesTick(Tick); }
void NavEnvCommunicationOpened(void* Data) { Env(Data)->CommunicationOpened(); }
void NavEnvRouteFinished(void* Data) { Env(Data)->RouteFinished(); }
void NavEnvRouterChanged(void* Data, INavRouter* Router, uint32_t Flags) { Env(Data)->RouterChanged(Router, Flags); }
void NavEnvRoutePointPassed(void* Data, INavRouter* Router, INavRoutePoint* Point) {
  Env(Data)->RoutePointPassed(Router, Point);
}
void NavEnvRoutePointReached(void* Data, INavRouter* Router, INavRoutePoint* Point) {
  Env(Data)->RoutePointReached(Router, Point);
}
void NavEnvTileManagerRequest(void* Data, int32_t Request, int32_t Flag, int32_t Param1, int32_t Param2) {
  Env(Data)->TileManagerRequest(Request, Flag, Param1, Param2);
}

}  // namespace

// Keeps the computer and the display awake while communication runs: logind's "sleep:idle"
// block on the system bus keeps the system from sleeping, the desktop's screen saver inhibition on
// the session bus keeps the screen from blanking. Both are asked for; a bus or service that is
// missing holds nothing, and nothing fails. The connections are the inhibitor's own and live as
// long as it holds: a desktop ends an inhibition when its caller leaves the bus.
class THarvex4NavEnv::TSleepInhibitor {
 public:
  void Acquire() {
    // A named connection of the inhibitor's own, so that disconnecting it in Release does not
    // touch the program's other bus connections.
    const QDBusConnection System = Connect(QDBusConnection::SystemBus, "DBUS_SYSTEM_BUS_ADDRESS", SystemName);
    // A block already held is not asked for again, so calling Acquire twice holds one block.
    if (!FLogind.isValid() && System.isConnected()) {
      const QDBusReply<QDBusUnixFileDescriptor> Reply =
          Call(System, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
               QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"),
               {QStringLiteral("sleep:idle"), QStringLiteral("Harvex"),
                QStringLiteral("Communicating with the navigation instruments"), QStringLiteral("block")});
      // The block lasts as long as the returned descriptor stays open; an error reply or a missing
      // service leaves FLogind invalid.
      if (Reply.isValid() && Reply.value().isValid()) FLogind = Reply.value();
    }
    const QDBusConnection Session = Connect(QDBusConnection::SessionBus, "DBUS_SESSION_BUS_ADDRESS", SessionName);
    // Cookie 0 stands for no inhibition held; the service's cookie is kept for UnInhibit.
    if (FCookie == 0 && Session.isConnected()) {
      const QDBusReply<uint> Reply =
          CallScreenSaver(Session, QStringLiteral("Inhibit"),
                          {QStringLiteral("Harvex"), QStringLiteral("Communicating with the navigation instruments")});
      if (Reply.isValid()) FCookie = Reply.value();
    }
  }

  // With nothing held it only drops the two named connections.
  void Release() {
    // Closing our copy of logind's descriptor ends the block.
    FLogind = QDBusUnixFileDescriptor();
    if (FCookie != 0) {
      // The named session connection made in Acquire is looked up again by its name for the
      // release call.
      CallScreenSaver(QDBusConnection(SessionName), QStringLiteral("UnInhibit"), {FCookie});
      FCookie = 0;
    }
    // Dropping the connections makes the next Acquire connect anew and read the bus address from
    // the environment again.
    QDBusConnection::disconnectFromBus(SystemName);
    QDBusConnection::disconnectFromBus(SessionName);
  }

  // Destroying the inhibitor ends whatever it still holds.
  ~TSleepInhibitor() { Release(); }

 private:
  // The bus at the address the environment gives now, else the system's default: the library
  // behind QDBusConnection reads the environment only once per process.
  static QDBusConnection Connect(QDBusConnection::BusType Type, const char* Variable, const QString& Name) {
    const QString Address = qEnvironmentVariable(Variable);
    // An empty or unset variable falls back to the default bus of the given type.
    return Address.isEmpty() ? QDBusConnection::connectToBus(Type, Name) : QDBusConnection::connectToBus(Address, Name);
  }
  // A plain method call: a QDBusInterface would first introspect the service, a blocking round
  // trip that does not keep to the call's timeout.
  static QDBusMessage Call(const QDBusConnection& Bus, const QString& Service, const QString& Path,
                           const QString& Interface, const QString& Method, const QVariantList& Arguments) {
    QDBusMessage Message = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
    Message.setArguments(Arguments);
    // Waits at most 1000 ms; a timeout or refusal comes back as an error message, which QDBusReply
    // then reports as invalid.
    return Bus.call(Message, QDBus::Block, 1000);
  }
  static QDBusMessage CallScreenSaver(const QDBusConnection& Bus, const QString& Method,
                                      const QVariantList& Arguments) {
    const QString Name = QStringLiteral("org.freedesktop.ScreenSaver");
    return Call(Bus, Name, QStringLiteral("/org/freedesktop/ScreenSaver"), Name, Method, Arguments);
  }

  // Connection names used both to open and to close the inhibitor's own connections.
  const QString SystemName = QStringLiteral("Harvex sleep inhibitor (system)");
  const QString SessionName = QStringLiteral("Harvex sleep inhibitor (session)");
  // The open descriptor from the login manager's Inhibit call; invalid while no sleep block is
  // held.
  QDBusUnixFileDescriptor FLogind;
  // Cookie from the screen saver's Inhibit; 0 while no inhibition is held.
  uint FCookie = 0;
};

// ---------------------------------------------------------------------------------------------
// Construction and destruction

THarvex4NavEnv::THarvex4NavEnv(const TNavEnvParams& Params)
    : ViewerMask(Params.ViewerMask), FParams(Params), FInhibitor(std::make_unique<TSleepInhibitor>()) {
  // On any failure in Build the exception goes on to the caller after the private temporary folder
  // is removed.
  try {
    Build(Params);
  } catch (...) {
    // The engine objects made so far go with the members; the private folder has no owner else.
    RemoveTempFolder();
    throw;
  }
}

void THarvex4NavEnv::Build(const TNavEnvParams& Params) {
  IKvError* Error = nullptr;
  // Each Step names the phase for the optional trace hook, so a failed start can be pinned to the
  // phase it reached.
  Step("StartTime");
  // Taken from the GPS clock, the same clock whose UTC offset the settings set later.
  StartTime = NavMsgGetGPSClock()->GetTime();

  Step("TempFolder");
  // A private temporary folder is preferred; if it cannot be made, the shared one is used, and
  // RemoveTempFolder refuses to delete that one.
  try {
    TempFolder = KvCreateTempDir(QStringLiteral("Harvex4"));
  } catch (const Exception& E) {
    qWarning("%s", qUtf8Printable(E.Message()));
    TempFolder = KvGetTempDir();
  }

  Step("FileNames");
  // Every user file and folder below is built by appending to this path.
  UserFolder = WithTrailingSlash(Params.UserFolder);
  ProgramSoundsFolder = ProgInfoProgramFolder(GetProgInfo()) + QStringLiteral("Sounds/");
  WaypointDatabaseFile = UserFolder + QString::fromLatin1(WaypointUserDatabaseFile);
  AlmanacFolder = UserFolder + QStringLiteral("Almanacs/");
  AlmanacDatabaseFile = AlmanacFolder + QStringLiteral("Almanacs.db");
  TracksFolder = UserFolder + QStringLiteral("Tracks/");
  CacheFolder = UserFolder + QStringLiteral("Cache/");
  ChartInfoFile = CacheFolder + QStringLiteral("ChartInfo.cif");
  CollectionsFile = UserFolder + QStringLiteral("Harvex 4.Collections");
  RTEProfilesFile = UserFolder + QStringLiteral("Harvex 4.ProfilesRTE");
  WPTProfilesFile = UserFolder + QStringLiteral("Harvex 4.ProfilesWPT");
  RoutePlansFile = UserFolder + QStringLiteral("RoutePlans.db");
  SelectedChartsFile = UserFolder + QStringLiteral("Harvex 4.SelectedCharts");
  LastKnownChartsFile = UserFolder + QStringLiteral("Harvex 4.LastKnownCharts");
  LogbookFolder = UserFolder + QStringLiteral("Logbooks/");

  Step("Folders");
  // Each entry pairs a folder with the message that precedes its path when creating it fails; the
  // logbook folder has its own label text.
  const std::array<std::pair<const QString*, QString>, 3> Folders = {{
      {&TracksFolder, LangStr(TextNoTrackFolder) + TwoLineBreaks() + LangStr(HarvexTexts::FolderName)},
      {&CacheFolder, LangStr(TextNoCacheFolder) + TwoLineBreaks() + LangStr(HarvexTexts::FolderName)},
      {&LogbookFolder, LangStr(TextNoLogbookFolder) + TwoLineBreaks() + LangStr(TextFolderNameLogbook)},
  }};
  for (const auto& [Folder, Context] : Folders) {
    // Existing folders are left alone; only missing ones are created.
    if (QFileInfo(*Folder).isDir()) continue;
    KvDirCreate(*Folder, Error);
    // The message ends with the folder path, so the user learns which folder failed.
    RaiseKvError(Error, Context + *Folder);
  }

  // The user database is the longest read of the start: it goes on beside everything that follows.
  Step("WaypointManager");
  {
    const QString IconFile = ProgInfoProgramFolder(GetProgInfo()) + QStringLiteral("Images/Default_icon.tga");
    // An empty bitmap that the load fills; a failed load goes to RaiseKvError with the icon's file
    // name.
    TKvPtr<IBmp32> Icon(Bmp32Create(0, 0, 0));
    KvBitmapLoadFile(*Icon, IconFile, 0, Error, 0);
    RaiseKvError(Error, LangStr(TextNoDefaultIcon) + TwoLineBreaks() + FileNameLine(IconFile));
    // The hot spot is the icon's centre in pixel coordinates: a 32-pixel-wide icon gives 15.5.
    const float HotX = static_cast<float>(Icon->GetWidth()) / 2.0f - 0.5f;
    const float HotY = static_cast<float>(Icon->GetHeight()) / 2.0f - 0.5f;
    WaypointManager = CreateWaypointManager(Icon.get(), Icon.get(), 0, HotX, HotY, QStringLiteral("Tahoma"), 10, 0,
                                            0xFF000000, 8, 0, 0xFF000000, 8, 0, 0xFF000000, WaypointManagerUser);
  }
  // The almanac database is opened below only when its file exists, and BeginLoad is told 2 in
  // that case, 1 otherwise.
  const bool HasAlmanac = QFileInfo::exists(AlmanacDatabaseFile);
  WaypointManager->BeginLoad(HasAlmanac ? 2 : 1);
  // The flag records whether a read is under way; the lambda only posts to the event loop, and the
  // weak pointer lets a reply that comes after destruction do nothing.
  FUserDatabasePending = WaypointManager->ReadUserDatabaseAhead([Alive = std::weak_ptr<int>(FAlive), this] {
    // Taken over from the event loop, never from inside a paint or a calculation.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [Alive, this] {
          // Adoption happens here only when TakeUserDatabaseWhenRead asked for it; otherwise the
          // next explicit AdoptUserDatabase call takes the database over.
          if (Alive.lock() && FUserDatabaseWanted) AdoptUserDatabase(true);
        },
        Qt::QueuedConnection);
  });

  Step("VisibilityLists");
  // Empty visibility lists; they are filled from the registry in ReadVisibility and
  // ReadWaypointVisibility.
  VisibleGroups.reset(WaypointGroupListCreate(0));
  VisibleRoutes.reset(WaypointRouteListCreate(1));
  VisibleTracks.reset(NavTrackDrawListCreate());
  VisibleWaypoints.reset(WaypointListCreate(0));

  Step("TileManager");
  // Requests of the tile manager come back through NavEnvTileManagerRequest with this as data.
  TileManager.reset(CreateTileManager(TileCacheSize, NavEnvTileManagerRequest, this));
  TileManager->SetNotifyWindow(Params.MainWindow);

  Step("RTEProfiles");
  // Opens a profile file: an existing file is loaded; a missing one, or one that fails to load,
  // gives an empty manager bound to the same file name so that Save writes there.
  const auto LoadProfiles = [](const QString& FileName) {
    TKvPtr<ITxtFormatProfileManager> Manager;
    if (QFileInfo::exists(FileName)) {
      IKvError* LoadError = nullptr;
      Manager = LoadTxtFormatProfileManager(FileName, LoadError);
      // A damaged profile file is kept as it is: the empty manager that stands in for it refuses to
      // save over a file it could not read, so the user's profiles can still be recovered.
      LogKvError(LoadError, QStringLiteral("Text format profiles"));
    }
    if (!Manager) {
      Manager = CreateEmptyTxtFormatProfileManager();
      SetTxtFormatProfileManagerFileName(Manager.get(), FileName);
    }
    return Manager;
  };
  RTEProfiles = LoadProfiles(RTEProfilesFile);
  // The default profiles are reinitialised with their default columns at every start, whatever the
  // file held for them; a named default profile keeps its name.
  InitRouteFormatProfile(RTEProfiles->GetDefaultProfile(), true);
  Step("WPTProfiles");
  WPTProfiles = LoadProfiles(WPTProfilesFile);
  InitWaypointFormatProfile(WPTProfiles->GetDefaultProfile(), true);

  Step("FindChartManagerProgram");
  SplashStatus(LangStr(TextCheckingChartManager));
  // Fills ChartManagerProgram and ChartManagerFlags, both empty when no usable installer is found.
  FindChartManagerProgram(ChartManagerProgram, ChartManagerFlags);

  Step("InstalledCharts");
  SplashStatus(LangStr(TextReadingCharts));
  // Must come after FindChartManagerProgram only for the splash order; it reads the installed
  // charts from the user's chart files.
  CreateInstalledCharts();

  SplashStatus(LangStr(TextReadingDatabases));
  Step("WaypointDatabases");
  // The almanacs are read while their database opens: the database is refreshed from them next.
  FAlmanacScan = std::make_unique<TWaterAlmanacScan>(TInstalledWaterAlmanacs::Begin());
  if (HasAlmanac) {
    IKvError* AlmanacError = nullptr;
    AlmanacDatabase = OpenWaypointDatabase(WaypointManager.get(), AlmanacDatabaseFile, AlmanacError);
    // An almanac database that does not open is rebuilt from the almanacs; it is no reason to stop.
    LogKvError(AlmanacError, AlmanacDatabaseFile);
    // Entry reads start only when the almanac database file existed; BuildAlmanacDatabase later
    // brings the database up to date from the scan.
    StartAlmanacEntryReads();
  }

  Step("Sounds");
  const std::array<TKvPtr<ISound>*, 6> SoundFields = AllSounds(*this);
  for (size_t I = 0; I < Sounds.size(); ++I) {
    const QString FileName = ProgramSoundsFolder + QString::fromUtf8(Sounds[I].File);
    SoundFields[I]->reset(SoundCreate1(KvStrCreate(FileName).get(), Error));
    // A sound that does not load is named with its file in the message handed to RaiseKvError.
    RaiseKvError(Error, LangStr(Sounds[I].Error) + TwoLineBreaks() + FileNameLine(FileName));
  }

  Step("DeviceManager");
  DeviceManager.reset(NavMsgDeviceManagerCreate());
  Step("GRIBManager");
  // The GRIB manager is made before the planner and the boat, which both take it.
  GRIBManager.reset(GRIBManagerCreate(ProgramGRIBOptions));
  Step("RoutePlannerManager");
  // The planner is given the waypoint manager and the GRIB manager and keeps its plans in
  // RoutePlansFile.
  RoutePlannerManager = CreateRoutePlannerManager(WaypointManager.get(), nullptr, GRIBManager.get(), nullptr,
                                                  RoutePlansFile, NavPlannerPersistent);
  // Made for the user to put polar files in; without it the planner simply has none.
  PolarFolder = UserFolder + QStringLiteral("Polars/");
  // The result is not checked: a folder that cannot be made only leaves the planner without
  // polars.
  QDir().mkpath(PolarFolder);
  RoutePlannerManager->SetPolarFolder(TKvStrArg(PolarFolder));
  Step("TideStations");
  // Reading Debian's 5,000 stations takes longer than the start may wait, and even listing the
  // Tides folder waits as long as a dead share it lies on: the planner and the views get each
  // file's stations when they are there, told from the event loop (never from inside a paint or
  // a calculation that asks).
  FTideStations.reset(TideStationDatabaseOpen(TideStationDefaultFolders(), [this] { AdoptTideStations(); }));

  Step("Boat");
  // Each callback pairs a plain function with this as its data pointer; the optional handlers in
  // FParams are checked on each call, so unset ones are simply skipped.
  TNavBoatCallbacks Callbacks;
  Callbacks.CommunicationOpened = NavEnvCommunicationOpened;
  Callbacks.CommunicationOpenedData = this;
  Callbacks.PortError = [](void* Data, INavMsgDevice* Port, const TNavMsgErrorInfo& E, bool WhileOpening) {
    if (Env(Data)->FParams.OnPortError) Env(Data)->FParams.OnPortError(Port, E, WhileOpening);
  };
  Callbacks.PortErrorData = this;
  Callbacks.ConnectionError = [](void* Data, INavMsgInstrument* Instrument, int32_t Code, bool WhileConnecting) {
    if (Env(Data)->FParams.OnConnectionError) Env(Data)->FParams.OnConnectionError(Instrument, Code, WhileConnecting);
  };
  Callbacks.ConnectionErrorData = this;
  Callbacks.MissingData = [](void* Data, INavMsgInstrument* Instrument, int32_t Kind) {
    if (Env(Data)->FParams.OnMissingData) Env(Data)->FParams.OnMissingData(Instrument, Kind);
  };
  Callbacks.MissingDataData = this;
  Callbacks.DataReceived = [](void* Data, INavMsgInstrument* Instrument) {
    if (Env(Data)->FParams.OnDataReceived) Env(Data)->FParams.OnDataReceived(Instrument);
  };
  Callbacks.DataReceivedData = this;
  Callbacks.PortRestored = [](void* Data, INavMsgDevice* Port) {
    if (Env(Data)->FParams.OnPortRestored) Env(Data)->FParams.OnPortRestored(Port);
  };
  Callbacks.PortRestoredData = this;
  Callbacks.RouteFinished = NavEnvRouteFinished;
  Callbacks.RouteFinishedData = this;
  // What tells which recording failed: the track's or the logbook's message is chosen, with the
  // engine's error in it.
  Callbacks.RecordingFailed = [](void* Data, int32_t What, IKvError* Failure) {
    const QString Message = LangStr(What == NavBoatRecordTrack ? TextTrackRecordingFailed : TextLogbookSaveFailed)
                                .arg(KvErrorToStr(Failure));
    qWarning("%s", qUtf8Printable(Message));
    // A handler given by the owner replaces the dialog entirely.
    if (Env(Data)->FParams.OnRecordingFailed) {
      Env(Data)->FParams.OnRecordingFailed(Message);
      return;
    }
    // Not from inside the boat's update: a modal message there would run the loop's timers again.
    QTimer::singleShot(0, QCoreApplication::instance(), [Message] { MessageDlg(Message, mtError, {mbOK}, 0); });
  };
  Callbacks.RecordingFailedData = this;
  // A jump is no passage: the recording goes on in a track of its own from the new place, so that
  // no chart draws a line across the jump.
  Callbacks.PositionJumped = [](void* Data) {
    // Without a recording in progress a jump changes nothing here.
    if (Env(Data)->FTrack) Env(Data)->StartNewTrack();
  };
  Callbacks.PositionJumpedData = this;
  Boat = CreateNavBoat(WaypointManager.get(), DeviceManager.get(), RoutePlannerManager.get(), GRIBManager.get(),
                       nullptr, 0, 5, Callbacks);

  Step("GPSSounds");
  // The boat may have no GPS; then it gets no lost and restored sounds.
  if (INavGPS* GPS = Boat->GetGPS()) {
    GPS->SetSoundLost(SoundGPSLost.get());
    GPS->SetSoundRestored(SoundGPSRestored.get());
  }

  Step("AlmanacDatabase");
  // Runs after the boat exists, with the almanac scan started earlier.
  BuildAlmanacDatabase();

  Step("TracksFolderCheck");
  // A second look after everything else was built: the earlier loop raised on failure, this one
  // shows a dialog before throwing.
  if (!QFileInfo(TracksFolder).isDir()) {
    KvDirCreate(TracksFolder, Error);
    if (Error) {
      MessageDlg(LangStr(TextTracksFolderMissing), mtError, {mbOK}, 0);
      throw Exception(LangStr(TextTracksFolderMissing) + TwoLineBreaks() + LangStr(HarvexTexts::FolderName) +
                      TracksFolder);
    }
  }

  Step("LoadLocaleSettings");
  // The UTC offset and display units are in place before the loop starts ticking; LoadSettings
  // applies them again.
  LoadLocaleSettings();

  Step("NavLoop");
  // Fast, slow and changes ticks each call back with this; SetSlowInterval later changes the
  // intervals.
  NavLoop.reset(NavLoopCreate(0.1, NavEnvFastTick, this, 1.0, NavEnvSlowTick, this, 1.0, NavEnvChangesTick, this));

  // Last, so that everything above was built while it was read. A damaged user database stops
  // the start rather than be replaced by an empty one.
  if (!Params.UserDatabaseLater) {
    // Waits for the read started above to end.
    AdoptUserDatabase(true);
    // A rejected database throws, and the constructor's catch removes the temporary folder before
    // passing it on.
    if (!UserDatabaseError.isEmpty()) throw Exception(UserDatabaseError);
  }
}

THarvex4NavEnv::~THarvex4NavEnv() {
  // Teardown runs roughly in the reverse of Build, with each user let go before what it uses.
  Step("Destroy");
  // A user database read to the end meanwhile is not taken over any more (the manager waits for it).
  FAlive.reset();
  // Handlers are cleared first so that the notifications of the teardown below reach no window.
  OnNavChange = nullptr;
  OnChange = nullptr;
  // The loop goes before anything its ticks touch: the devices, the boat and the handlers.
  NavLoop.reset();
  // The planner lets go of the tide database before that database is freed.
  if (RoutePlannerManager) RoutePlannerManager->SetTideStationDatabase(nullptr);
  // Does not wait for a tide file still being read: its reader is killed, or left where it cannot be.
  FTideStations.reset();
  // The boat only borrows the track and the logbook: it lets go of them before they are freed.
  if (FTrack) {
    // The boat lets go first so that it never writes into a freed track.
    if (Boat) Boat->SetTrack(nullptr);
    // A recording that was never ended keeps its file: it is a track of this run.
    FTrack.reset();
  }
  // The boat lets go of the logbook before it is freed.
  DetachLogbook();
  // The handler is cleared so that releasing the charts does not call into the windows.
  if (InstalledCharts) InstalledCharts->OnChartsChanged = nullptr;
  InstalledCharts.reset();
  // Before the boat goes: an edit router borrowed from the boat is not deleted here, one of its
  // own is.
  ReleaseEditRouter();
  EditedRoute = nullptr;
  if (Boat) Boat->StopRoute();
  // The boat goes before the planner, devices, GRIB and waypoint manager it was created with.
  Boat.reset();
  RoutePlannerManager.reset();
  // Nothing goes into the manager from then on; a thread of it waiting on a share is left behind.
  GRIBStartLoad.reset();
  GRIBManager.reset();
  DeviceManager.reset();
  // Sounds go after the boat, whose GPS was given two of them.
  for (TKvPtr<ISound>* Sound : AllSounds(*this)) Sound->reset();
  // Plain pointers into the waypoint manager are cleared before the manager itself is freed.
  AlmanacDatabase = nullptr;
  UserDatabase = nullptr;
  WaypointManager.reset();
  WPTProfiles.reset();
  RTEProfiles.reset();
  TileManager.reset();
  VisibleWaypoints.reset();
  VisibleTracks.reset();
  VisibleRoutes.reset();
  VisibleGroups.reset();
  // Any sleep or screen-saver block still held is released.
  FInhibitor.reset();
  RemoveTempFolder();
}

void THarvex4NavEnv::RemoveTempFolder() {
  // Nothing to do when there is no folder, it is gone, or it is the shared temporary folder used
  // as fallback in Build.
  if (TempFolder.isEmpty() || !QFileInfo(TempFolder).isDir() ||
      QDir(TempFolder).canonicalPath() == QDir(KvGetTempDir()).canonicalPath())
    return;
  try {
    // A failure here is only logged: the destructor and the constructor's catch must not throw
    // from this.
    DeleteFolderTree(TempFolder, true);
  } catch (const Exception& E) {
    // Left behind in the private temporary root; the next start does not depend on it.
    qWarning("%s", qUtf8Printable(E.Message()));
  }
}

void THarvex4NavEnv::Step(std::string_view Name) const {
  // Without a trace hook every Step does nothing.
  if (FParams.Trace) FParams.Trace(Name);
}

void THarvex4NavEnv::SplashStatus(const QString& Text) const {
  // Status text goes to the splash only while one is shown; after the start the calls are no-ops.
  if (Splash()) SetSplashStatus(Text);
}

// Looks the user database up by name among the waypoint manager's databases.
void THarvex4NavEnv::FindUserDatabase() {
  UserDatabase = FindWaypointDatabase(WaypointManager.get(), QString::fromLatin1(WaypointUserDatabaseName));
}

// Blocks until the read has ended; UserDatabase stays unset when the database was rejected.
IWaypointDatabase* THarvex4NavEnv::WaitForUserDatabase() {
  AdoptUserDatabase(true);
  return UserDatabase;
}

// Marks the database as wanted before looking, so a read that ends between the look and the flag
// is still taken over by the reader's posted call.
void THarvex4NavEnv::TakeUserDatabaseWhenRead() {
  // A read that ends after this look is taken over by its own word from the reader.
  FUserDatabaseWanted = true;
  AdoptUserDatabase(false);
}

void THarvex4NavEnv::AdoptUserDatabase(bool Wait) {
  // Adoption happens at most once: the pending flag is cleared before EndLoad, so a failure is not
  // retried and every later call returns here.
  if (!FUserDatabasePending) return;
  // Without Wait an unfinished read is left for the reader's posted call or a later waiting call.
  if (!Wait && !WaypointManager->UserDatabaseReadDone()) return;
  FUserDatabasePending = false;
  Step("UserDatabase");
  IKvError* Error = nullptr;
  WaypointManager->EndLoad(Error);
  if (Error) {
    // The error is kept with the file name; Build throws it, a later adoption only logs and
    // announces it.
    UserDatabaseError = LangStr(TextNoWaypointDatabase) + TwoLineBreaks() + FileNameLine(WaypointDatabaseFile) +
                        TwoLineBreaks() + KvErrorToStr(Error);
    qWarning("%s", qUtf8Printable(UserDatabaseError));
    // Kind 21 reports the adoption, with Number 0 after a failure and 1 after success.
    NotifyChange({.Kind = 21, .Number = 0});
    return;
  }
  FindUserDatabase();
  // Arrived after the settings: what of them names its groups and routes is read now.
  if (FSettingsLoaded) {
    Step("Visibility");
    ReadWaypointVisibility();
    Step("ActiveRoute");
    RestoreActiveRoute();
    Step("UpdateVisibleWaypoints");
    UpdateVisibleWaypoints();
  }
  NotifyChange({.Kind = 21, .Number = 1});
}

void THarvex4NavEnv::CreateInstalledCharts() {
  // An empty include list; the manager is given its address.
  const QStringList Include;
  InstalledCharts = std::make_unique<TInstalledCharts>(&Include, nullptr, SelectedChartsFile, LastKnownChartsFile,
                                                       ChartInfoFile, CollectionsFile, ViewerMask);
  // The owner's handler is copied in on each creation, as RunChartManager creates the list again
  // after the installer ran.
  InstalledCharts->OnChartsChanged = FParams.OnChartsChanged;
}

void THarvex4NavEnv::Initialize() {
  // Without a loop the environment is not running and nothing is loaded.
  if (!NavLoop) return;
  // Loading while settings are applied: router events and slow ticks write no registry values
  // until the state is Running.
  State = NavEnvLoading;
  Step("Initialize");
  LoadSettings();
  NavLoop->SetActive(true);
  State = NavEnvRunning;
}

// ---------------------------------------------------------------------------------------------
// Settings at start

void THarvex4NavEnv::LoadSettings() {
  Step("RouteDefaults");
  const TSpeedAngle Current = ReadDefaultCurrent();
  // Route defaults are handed to the planner-side setters before any route is restored below.
  SetDefaultCurrent(Current.Speed, Current.Angle);
  SetDefaultCurrentOptions(ReadDefaultCurrentOptions());
  // No window sets a default charted depth: 0 is what earlier versions stored for none, and a new
  // point's depth is unknown until the user enters one.
  const double DefaultDepth = ReadDefaultDepth();
  // A stored 0 means no depth set and becomes NaN; Shutdown writes only finite values, so a NaN is
  // never stored back.
  SetDefaultDepthLAT(DefaultDepth != 0 ? DefaultDepth : std::numeric_limits<double>::quiet_NaN());
  SetDefaultRadius(ReadDefaultRadius());
  SetDefaultTideHeightOptions(ReadDefaultTideHeightOptions());
  const TSpeedAngle Wind = ReadDefaultWind();
  SetDefaultWind(Wind.Speed, Wind.Angle);
  SetDefaultWindOptions(ReadDefaultWindOptions());
  SetDefaultPolar(ReadDefaultPolar());

  Step("DeviceRegistryPath");
  IKvError* Error = nullptr;
  // The registry path of the device manager's key; an error goes to RaiseKvError before the path
  // is used.
  const QString Path = AppRegGetKeyPath(Reg(), ProgramRoot, QString::fromLatin1(DeviceManagerKey), Error);
  RaiseKvError(Error);
  SetDeviceManagerRegistryPath(DeviceManager.get(), Path);

  // On a first start there is no device key: default devices are created and saved under the same
  // path instead of loading.
  if (AppRegKeyExists(Reg(), ProgramRoot, QString::fromLatin1(DeviceManagerKey))) {
    Step("DeviceSettings");
    INavGPS* GPS = Boat->GetGPS();
    LoadDeviceManagerSettings(DeviceManager.get(), GPS, Path + QStringLiteral("\\Devices\\GPS"), Error);
    // Device settings that fail to load are only logged, and the GPS is still enabled.
    LogKvError(Error, QStringLiteral("Device settings"));
    Error = nullptr;
    if (GPS) GPS->SetEnabled(true);
  } else {
    Step("DefaultDevices");
    CreateDefaultDevices(Path);
  }

  Step("BoatState");
  ApplyBoatState(Boat.get(), ReadBoatState());

  Step("Logbook");
  QString LogbookError;
  // A logbook that fails to open is logged and cleared as the active one, so the next start does
  // not try it again.
  OpenLogbook(ReadActiveLogbook(), LogbookError);
  if (!LogbookError.isEmpty()) qWarning("%s", qUtf8Printable(LogbookError));
  // Logging resumes if it was running when the program ended; false keeps the stored started flag
  // as it is.
  if (FLogbook && ReadActiveLogbookStarted()) StartLogbook(false);

  Step("Visibility");
  // Tracks are read now; groups and routes only when the user database is there already.
  ReadVisibility();
  // The stored GRIB files load later, off the UI thread, once the main window is up (StartGRIBLoad).

  Step("LoadLocaleSettings");
  LoadLocaleSettings();

  // Without the user database (still being read) its routes come with it.
  if (UserDatabase) {
    Step("ActiveRoute");
    RestoreActiveRoute();
  }

  Step("BoatConstants");
  SetWindSurge(ReadWindSurge());
  // The total distance sailed goes back into the boat.
  Boat->SetDOG(ReadDOGTotal());
  SetSoundEnabled(ReadSoundEnabled());
  SetNightScreenIntensity(ReadNightscreenIntensity());
  SetStandardSpeed(ReadStandardSpeed());
  SetStandardFuelFlow(ReadStandardFuelFlow());
  SetStandardDraught(ReadStandardDraught());
  const TVesselDimensions Dimensions = ReadOwnVesselDimensions();
  SetOwnVesselDimensions(Dimensions.A, Dimensions.B, Dimensions.C, Dimensions.D);
  SetSimulatorSpeedMax(ReadSimulatorSpeedMax());
  SetSimulatorRadiusMin(ReadSimulatorRadiusMin());

  Step("TrackRecording");
  // Track recording is always on; a track starts when communication opens, in CommunicationOpened.
  TrackRecording = true;
  TrackRecordingWanted = true;
  SetTrackDefaultColor(ReadTrackDefaultColor());

  Step("Simulator");
  // The simulator is reopened only when GPS communication was not stored as open; a failed open
  // goes on to CloseCommunication, which also releases the sleep block.
  if (!ReadGPSCommunicationOpen() && ReadSimulatorCommunicationOpen()) {
    if (!OpenCommunication(true)) CloseCommunication(QString(), true);
  }

  if (UserDatabase) {
    Step("UpdateVisibleWaypoints");
    UpdateVisibleWaypoints();
  }
  Step("SlowInterval");
  // The loop was made with a slow interval of 1.0, so this always applies: fast 0.1, medium 0.5,
  // slow 0.5, and the value is written.
  SetSlowInterval(0.5);
  Step("Colors");
  SetColorClear(ReadColorClear());
  SetColorGPSFix(ReadColorGPSFix());
  SetColorGPSNoFix(ReadColorGPSNoFix());
  // Set last: from here on, a user database adopted late applies its visibility and route itself.
  FSettingsLoaded = true;
}

void THarvex4NavEnv::RestoreActiveRoute() {
  const TGUID RouteGUID = ReadActiveRouteGUID();
  // A null GUID means no route was active when the program ended.
  if (RouteGUID.IsNull()) return;
  const int32_t Index = WaypointManager->FindRouteByGUID(RouteGUID);
  // The stored route is found first, then its plan; either missing means nothing is restored.
  INavRoute* Plan = Index >= 0 ? RoutePlannerManager->FindRoute(WaypointManager->GetRoute(Index)) : nullptr;
  TGeoPoint Position;
  // Without a known boat position nothing is restored, so the start never asks for a position.
  if (!Plan || !Boat->GetPosition(Position)) return;
  // Read before the start, which resets them for a new route.
  const int32_t PointIndex = ReadActiveRoutePoint();
  const double DOG = ReadDOGRoute();
  const TDateTime Started = ReadRouteStartTime();
  // Restoring: the route was logged when first started, so no new entry is written.
  StartRouteEx(Plan, true);
  // StartRouteEx may return without starting, so the stored values are applied only to a router
  // now running this plan.
  if (INavRouter* Router = GetRouter(); Router && Router->GetRoute() == Plan) {
    // A stored index out of the plan's range keeps the router's own active point.
    if (PointIndex >= 0 && PointIndex < Plan->GetPointCount()) Router->SetActivePoint(Plan->GetPoint(PointIndex));
    Router->SetDOG(DOG);
    // A stored start time of 0 means none; the router keeps the time it started with.
    if (Started != 0) Router->SetStartTime(Started);
    // Router events are ignored while loading, so the restored values are written back here
    // directly.
    WriteDOGRoute(DOG);
    WriteRouteStartTime(Router->GetStartTime());
    WriteActiveRoutePoint(Plan->IndexOf(Router->GetActivePoint()));
  }
}

void THarvex4NavEnv::CreateDefaultDevices(const QString& Path) {
  IKvError* Error = nullptr;
  INavGPS* GPS = Boat->GetGPS();
  // Without a GPS there is nothing to set up and nothing is saved.
  if (!GPS) return;
  GPS->SetPort(nullptr, Error);
  RaiseKvError(Error);
  GPS->SetEnabled(true);

  // With no USB device the GPS speaks NMEA on the first serial device, if any; otherwise Garmin on
  // the first USB device.
  if (DeviceManager->GetUSBDeviceCount() < 1) {
    GPS->SetProtocol(NavMsgProtocolNMEA, Error);
    RaiseKvError(Error);
    if (DeviceManager->GetDeviceCount() > 0) {
      INavMsgDevice* Port = DeviceManager->GetDevice(0);
      GPS->SetPort(Port, Error);
      RaiseKvError(Error);
      TKvPtr<INavMsgPortSettings> PortSettings(NavMsgCommPortSettingsCreate());
      Port->SaveSettings(PortSettings.get());
      // The port is placed at (10, 10) and the GPS at (230, 10) in the saved settings.
      PortSettings->SetDiagramPosition(10, 10);
      // Saved under Ports\Port1 of the device path, so the next start finds the key and loads
      // these settings instead.
      SavePortSettings(PortSettings.get(), Path + QStringLiteral("\\Ports\\Port1"), Error);
      RaiseKvError(Error);
    }
  } else {
    GPS->SetProtocol(NavMsgProtocolGarmin, Error);
    RaiseKvError(Error);
    INavMsgDevice* Port = DeviceManager->GetUSBDevice(0);
    GPS->SetPort(Port, Error);
    RaiseKvError(Error);
    TKvPtr<INavMsgPortSettings> PortSettings(NavMsgGarminUSBPortSettingsCreate());
    Port->SaveSettings(PortSettings.get());
    PortSettings->SetDiagramPosition(10, 10);
    SavePortSettings(PortSettings.get(), Path + QStringLiteral("\\Ports\\Port1"), Error);
    RaiseKvError(Error);
  }

  TKvPtr<INavMsgGPSSettings> GPSSettings(NavMsgGPSSettingsCreate());
  GPS->SaveSettings(GPSSettings.get());
  GPSSettings->SetDiagramPosition(230, 10);
  SetGPSSettingsName(GPSSettings.get(), QStringLiteral("GPS receiver"));
  SaveGPSSettings(GPSSettings.get(), Path + QStringLiteral("\\Devices\\GPS"), Error);
  RaiseKvError(Error);
}

void THarvex4NavEnv::ReadVisibility() {
  // Groups and routes need the user database; tracks are files in the tracks folder.
  if (UserDatabase) ReadWaypointVisibility();
  VisibleTracks->Clear();
  for (const QString& FileName : ReadTrackVisibility(TracksFolder)) {
    IKvError* Error = nullptr;
    // A track file that fails is logged and skipped; the others are still shown.
    TKvPtr<INavTrack> Track(NavTrackCreate2(TKvStrArg(FileName), Error));
    LogKvError(Error, FileName);
    // Ownership of the track passes to the visibility list.
    if (Track) VisibleTracks->Add(Track.release());
  }
}

void THarvex4NavEnv::ReadWaypointVisibility() {
  VisibleGroups->Clear();
  // No stored setting gives the default group alone; a stored but empty list shows no group.
  if (const auto Groups = ReadGroupVisibility()) {
    for (const TGUID& Guid : *Groups) {
      const int32_t Index = WaypointManager->FindGroupByGUID(Guid);
      // A stored GUID whose group was deleted is skipped.
      if (Index >= 0) VisibleGroups->Add(WaypointManager->GetGroup(Index));
    }
  } else if (IWaypointGroup* Default = WaypointManager->GetDefaultGroup()) {
    VisibleGroups->Add(Default);
  }
  VisibleRoutes->Clear();
  for (const TGUID& Guid : ReadRouteVisibility()) {
    // As with groups, routes no longer in the database are skipped.
    const int32_t Index = WaypointManager->FindRouteByGUID(Guid);
    if (Index >= 0) VisibleRoutes->Add(WaypointManager->GetRoute(Index));
  }
}

void THarvex4NavEnv::Shutdown() {
  // A start that never reached Running saves nothing, so the stored settings stay as they were.
  if (State != NavEnvRunning) {
    State = NavEnvClosed;
    return;
  }
  // What the user database brings (the visible groups and routes) is saved below with the rest.
  AdoptUserDatabase(true);
  Step("Shutdown");
  // The loop stops first so that no tick writes while the rest is saved.
  if (NavLoop) NavLoop->SetActive(false);
  // Closing makes the router and tick handlers write no more registry values.
  State = NavEnvClosing;
  DataChanged();
  Step("CloseCommunication");
  // False keeps the stored communication-open flags, so the next start reopens what was open.
  CloseCommunication(QString(), false);
  Step("SaveVisibility");
  SaveVisibility();
  Step("SaveRouteDefaults");
  {
    TNavVector V;
    GetDefaultCurrent(V);
    // Speed and direction are stored as floats.
    WriteDefaultCurrent({static_cast<float>(V.Speed), static_cast<float>(V.Direction)});
    WriteDefaultCurrentOptions(GetDefaultCurrentOptions());
    // A NaN depth (none set) is not written, leaving the stored value as it was.
    if (std::isfinite(GetDefaultDepthLAT())) WriteDefaultDepth(GetDefaultDepthLAT());
    IKvError* Error = nullptr;
    // A radius that cannot be read is logged and not written.
    const double Radius = GetDefaultRadius(Error);
    if (Error) LogKvError(Error, QStringLiteral("Default radius"));
    else WriteDefaultRadius(Radius);
    WriteDefaultPolar(GetDefaultPolar());
    WriteDefaultTideHeightOptions(GetDefaultTideHeightOptions());
    GetDefaultWind(V);
    WriteDefaultWind({static_cast<float>(V.Speed), static_cast<float>(V.Direction)});
    WriteDefaultWindOptions(GetDefaultWindOptions());
  }

  // Every save is tried, so that one failure loses nothing else; the failures are reported together.
  QStringList Failures;
  // Runs one save, and on failure adds its text, file name line and engine error to Failures
  // instead of stopping.
  const auto Save = [&](std::string_view Name, const auto& DoSave, const TLanguageStrings& Text,
                        const QString& FileName) {
    Step(Name);
    IKvError* Error = nullptr;
    DoSave(Error);
    if (Error)
      Failures << LangStr(Text) + TwoLineBreaks() + FileNameLine(FileName) + QStringLiteral(" (") +
                      KvErrorToStr(Error) + u')';
  };
  // The chart list may be missing, for example while the installer ran; then there is nothing to
  // save.
  if (InstalledCharts && InstalledCharts->CollectionManager()) {
    Save("SaveCollections", [&](IKvError*& E) { InstalledCharts->CollectionManager()->Save(E); }, TextSaveCollections,
         CollectionsFile);
  }
  Save("SaveRTEProfiles", [&](IKvError*& E) { RTEProfiles->Save(E); }, TextSaveRTEProfiles, RTEProfilesFile);
  Save("SaveWPTProfiles", [&](IKvError*& E) { WPTProfiles->Save(E); }, TextSaveWPTProfiles, WPTProfilesFile);
  // The plans are written change by change; this reports a write that failed on the way (a full
  // disk) or a plan file refused at the start, whose values then lived only in memory.
  if (RoutePlannerManager)
    Save("SaveRoutePlans", [&](IKvError*& E) { RoutePlannerManager->Save(E); }, TextSaveRoutePlans, RoutePlansFile);
  // Automatic entries whose save failed on the way are still in memory: one more try.
  if (FLogbook)
    Save("SaveLogbook", [&](IKvError*& E) { FLogbook->Save(E); }, TextSaveLogbook,
         GetNavLogbookFileName(FLogbook.get()));
  // Closed before the throw, so a failed save still leaves the environment closed.
  State = NavEnvClosed;
  // All failed saves are reported in one message, separated by two line breaks.
  if (!Failures.isEmpty()) throw Exception(Failures.join(TwoLineBreaks()));
}

// ---------------------------------------------------------------------------------------------
// Events

int32_t THarvex4NavEnv::NotifyChange(TNavChange Change) {
  // Returns Param after the handler ran, so the handler can answer through it; without a handler
  // the caller's own Param comes back, 1 in EndTrack.
  if (!OnNavChange) return Change.Param;
  OnNavChange(Change);
  return Change.Param;
}

void THarvex4NavEnv::Changed() {
  // Plain change notice for windows that refresh on any change.
  if (OnChange) OnChange();
}

void THarvex4NavEnv::NotifyStatusChanged(int Kind) {
  if (OnStatusChanged) OnStatusChanged(Kind);
}

void THarvex4NavEnv::FastTick(const TNavTick& Tick) {
  // While closed or simulating the blink rests at phase 3, stepping down first when live data
  // starts.
  if (Boat->GetCommunicationState() == NavCommClosed || Boat->IsSimulation()) {
    BlinkPhase = 3;
    BlinkStep = -1;
  } else {
    // Live data makes the phase bounce between 3 and 0: 3, 2, 1, 0, 1, 2, 3, so one full cycle
    // takes six fast ticks.
    BlinkPhase += BlinkStep;
    if (BlinkPhase == 0 || BlinkPhase == 3) BlinkStep = -BlinkStep;
  }
  if (OnFastTick) OnFastTick(Tick);
}

ITideStationDatabase* THarvex4NavEnv::TideStationDatabase() const {
  // Nothing is handed out until AdoptTideStations has accepted the database once.
  return FTideStationsShown ? FTideStations.get() : nullptr;
}

bool THarvex4NavEnv::TideStationsLoading() const { return FTideStations && FTideStations->IsLoading(); }

ITideStationDatabase* THarvex4NavEnv::WaitForTideStations() {
  // Blocks until the background read ends; the return is still nullptr if no batch has been
  // adopted yet.
  if (FTideStations) FTideStations->WaitForLoad();
  return TideStationDatabase();
}

void THarvex4NavEnv::AdoptTideStations() {
  // A database with nothing in it yet would only take the "being read" from the windows' reasons.
  if (FTideStations->GetCount() == 0 && FTideStations->IsLoading()) return;
  FTideStationsShown = true;
  // Also when it is the same database: the planner computes its routes again with the new stations.
  if (RoutePlannerManager) RoutePlannerManager->SetTideStationDatabase(FTideStations.get());
  // Kind 20 reports the number of stations known so far.
  NotifyChange({.Kind = 20, .Number = FTideStations->GetCount()});
  // The files left out are told once, when the last file is read: the stations of the others are
  // in use meanwhile.
  if (FTideStations->IsLoading()) return;
  QStringList Errors;
  for (int32_t I = 0; I < FTideStations->GetLoadErrorCount(); ++I)
    Errors << QString::fromUtf8(FTideStations->GetLoadError(I)->View());
  if (Errors.isEmpty()) return;
  qWarning().noquote() << "Tide data files left out:" << Errors;
  // Shown once the caller (a paint, a tick) is done: the stations of the other files are in use.
  QTimer::singleShot(0, qApp, [Errors] {
    MessageDlg(LangStr(TextTideFileDamaged) + TwoLineBreaks() + Errors.join(QLatin1Char('\n')), mtWarning, {mbOK}, 0);
  });
}

void THarvex4NavEnv::SlowTick(const TNavTick& Tick) {
  // Devices are updated before the boat, so the boat reads the data that just arrived.
  DeviceManager->Update(Tick);
  uint32_t C = 0;
  Boat->Update(Tick, TimeOffset, C);
  // The slow tick's changes are collected until the changes tick reports them.
  Changes |= C;

  if (State == NavEnvRunning) {
    // Boat state and distances are written only while running, never during loading or closing.
    if (C & (NavChangeState | NavChangeDistance)) WriteBoatState(GetBoatState(Boat.get()));
    if (C & NavChangeDistance) {
      double DOG = 0;
      // The route's distance is written only when there is a router that reports one.
      if (INavRouter* Router = GetRouter(); Router && Router->GetDOG(DOG)) WriteDOGRoute(DOG);
      WriteDOGTotal(Boat->GetDOG());
    }
  }
  if (OnSlowTick) OnSlowTick(Tick, C);
}

void THarvex4NavEnv::ChangesTick(const TNavTick& Tick) {
  // Reports the OR of every slow tick since the last report: bits from two ticks arrive together,
  // then the set starts empty again.
  if (OnChangesTick) OnChangesTick(Tick, Changes);
  Changes = 0;
}

void THarvex4NavEnv::CommunicationOpened() {
  // Opening always starts a track when one is wanted, as LoadSettings set both flags.
  if (TrackRecordingWanted || TrackRecording) EnableTrackRecording();
  // Kind 1 reports the opening, with Number 1 for the simulator and 0 for real instruments.
  NotifyChange({.Kind = 1, .Number = Boat->IsSimulation() ? 1 : 0});
  // Only the flag of the kind opened is written, so GPS and simulator are remembered apart.
  if (Boat->IsSimulation()) WriteSimulatorCommunicationOpen(true);
  else WriteGPSCommunicationOpen(true);
  Changed();
}

void THarvex4NavEnv::RouteFinished() {
  // The name is read before StopRoute, after which there is no active route to name.
  const QString Name = GetRoutePlanName(GetActiveRoute());
  StopRoute();
  if (FParams.OnRouteFinished) FParams.OnRouteFinished(Name);
}

void THarvex4NavEnv::RouterChanged(INavRouter* Router, uint32_t Flags) {
  // While loading, router events are ignored; RestoreActiveRoute writes its values itself.
  if (State != NavEnvRunning || !Router) return;
  INavRoute* Route = Router->GetRoute();
  if (Flags & NavRouterDirectionChanged) {
    // 0 stands for the normal direction, 1 for reversed.
    WriteRouteDir(Router->IsDirectionNormal() ? 0 : 1);
    NotifyChange({.Kind = 11, .Route = Route ? Route->GetStoredRoute() : nullptr, .Plan = Route});
  }
  if (Flags & NavRouterActivePointChanged) {
    // The active point is stored as its index, -1 when the router has no route.
    WriteActiveRoutePoint(Route ? Route->IndexOf(Router->GetActivePoint()) : -1);
    NotifyChange({.Kind = 7});
  }
}

void THarvex4NavEnv::RoutePointPassed(INavRouter* Router, INavRoutePoint* Point) {
  // Passed points are logged only into a started logbook.
  if (State != NavEnvRunning || !IsLogbookStarted() || !Point) return;
  // The distance sailed on the route so far, in whole metres.
  double Distance = 0;
  if (Router) Router->GetDOG(Distance);
  // Rounded to whole units: 1234.6 gives "1235" followed by the metre unit's text.
  const QString DistanceText = QString::number(Distance, 'f', 0) + u' ' + UnitToStr(MetreUnit);
  // A point without a name of its own is told by its number along the stored route.
  QString Name = GetRoutePlanPointName(Point);
  // Indexes start at 0, so the first point is written as "1".
  if (Name.isEmpty()) Name = QString::number(Point->GetIndex() + 1);
  AddRouteLogEntry(LangStr(TextRoutePointPassed).arg(Name, DistanceText));
}

void THarvex4NavEnv::RoutePointReached(INavRouter* Router, INavRoutePoint* Point) {
  Q_UNUSED(Router);
  // Only passed on; reaching a point writes nothing here.
  if (FParams.OnRoutePointReached) FParams.OnRoutePointReached(Point);
}

void THarvex4NavEnv::TileManagerRequest(int32_t Request, int32_t Flag, int32_t Param1, int32_t Param2) {
  Q_UNUSED(Request);
  Q_UNUSED(Param1);
  Q_UNUSED(Param2);
  // Any nonzero flag closes communication at once, without a question and keeping the stored open
  // flags.
  if (Flag != 0) CloseCommunication(QString(), false);
}

// Route events are one kind of entry, written read-only with the boat's navigation values: a
// started route and a passed point alike. The entry is saved at once; when that fails it stays in
// the logbook and goes out with the next save that succeeds.
void THarvex4NavEnv::AddRouteLogEntry(const QString& Text) {
  // Nothing is written without a started logbook.
  if (!IsLogbookStarted()) return;
  TNavLogData Data;
  Boat->GetLogData(Data);
  AddLogbookEntry(FLogbook.get(), Text, QString(), NavLogbookKindRoute, &Data, false, true);
  IKvError* Error = nullptr;
  FLogbook->Save(Error);
  // A failed save is shown at once; the entry itself stays in the logbook.
  if (Error) MessageDlg(LangStr(TextLogbookSaveFailed).arg(KvErrorToStr(Error)), mtError, {mbOK}, 0);
}

// ---------------------------------------------------------------------------------------------
// Logbook

bool THarvex4NavEnv::IsLogbookStarted() const { return FLogbook && FLogbook->IsStarted(); }

// The boat stops logging into the logbook it lets go of.
void THarvex4NavEnv::DetachLogbook() {
  // The boat lets go first so it never logs into a freed logbook.
  if (Boat) Boat->SetLogbook(nullptr);
  FLogbook.reset();
}

void THarvex4NavEnv::OpenLogbook(const QString& FileName, QString& Error) {
  Error.clear();
  // The current logbook is let go even when the new one then fails to open.
  DetachLogbook();
  QString Name = FileName;
  if (!Name.isEmpty()) {
    IKvError* LoadError = nullptr;
    TKvPtr<INavLogbook> Logbook = LoadNavLogbookFromFile(Name, GetUTCOffset(), LoadError);
    if (LoadError || !Logbook) {
      // The engine's error text, or the file name alone when the load gave neither logbook nor
      // error.
      Error = LoadError ? KvErrorToStr(LoadError) : Name;
      // A failed open clears the name, so no active logbook is stored.
      Name.clear();
    } else {
      FLogbook = std::move(Logbook);
      Boat->SetLogbook(FLogbook.get());
    }
  }
  // An empty name is written when no logbook is open afterwards.
  WriteActiveLogbook(Name);
  NotifyStatusChanged(NavStatusLogbook);
}

void THarvex4NavEnv::CloseLogbook() {
  // Persisted stop, so the logbook is stored as not started before it is let go.
  StopLogbook(true);
  WriteActiveLogbook(QString());
  DetachLogbook();
  Changed();
  NotifyStatusChanged(NavStatusLogbook);
}

void THarvex4NavEnv::StartLogbook(bool Persist) {
  // Needs a logbook in the boat and one not yet started; otherwise nothing happens.
  if (!Boat->GetLogbook() || IsLogbookStarted()) return;
  Boat->StartLogging(Persist);
  // Persist stores the started flag so the next start resumes logging.
  if (Persist) WriteActiveLogbookStarted(FLogbook->IsStarted());
  Changed();
  NotifyStatusChanged(NavStatusLogbook);
}

void THarvex4NavEnv::StopLogbook(bool Persist) {
  if (!Boat->GetLogbook() || !IsLogbookStarted()) return;
  Boat->StopLogging(Persist);
  if (Persist) WriteActiveLogbookStarted(FLogbook->IsStarted());
  Changed();
  NotifyStatusChanged(NavStatusLogbook);
}

// ---------------------------------------------------------------------------------------------
// Communication

bool THarvex4NavEnv::EnsureBoatPosition() {
  if (Boat->IsPositionValid()) return true;
  TGeoPoint Position;
  bool OK = false;
  // The owner's handler supplies a start position; without a handler, or when it declines, there
  // is none.
  if (FParams.OnGetStartPosition) FParams.OnGetStartPosition(Position, OK);
  if (!OK) return false;
  Boat->SetPosition(Position.Latitude, Position.Longitude);
  // The boat decides whether the position given is valid.
  return Boat->IsPositionValid();
}

bool THarvex4NavEnv::OpenCommunication(bool Simulation) {
  // Only the simulator needs a known position to start from.
  if (Simulation && !EnsureBoatPosition()) return false;
  if (!Boat->OpenCommunication(Simulation)) return false;
  Changed();
  // The system is kept awake only once communication has opened.
  SetSleepInhibited(true);
  return true;
}

bool THarvex4NavEnv::CloseCommunication(const QString& Question, bool SaveState) {
  if (Boat->GetCommunicationState() != NavCommClosed) {
    // The boat's dialog state is zeroed while the question is shown and restored afterwards, also
    // when the dialog throws.
    const int32_t DialogState = Boat->GetDialogState();
    Boat->SetDialogState(0);
    bool Go = true;
    try {
      // An empty question closes without asking.
      if (!Question.isEmpty())
        Go = MessageDlgWithCaption(LangStr(TextStopCommunication), Question, mtConfirmation, {mbYes, mbNo}, 0) ==
             mrYes;
    } catch (...) {
      Boat->SetDialogState(DialogState);
      throw;
    }
    Boat->SetDialogState(DialogState);
    // Communication goes on: the system must stay awake with it.
    if (!Go) return false;
    const bool WasSimulation = Boat->IsSimulation();
    Boat->CloseCommunication();
    // The GPS clock's time is cleared along with the communication.
    NavMsgGetGPSClock()->ClearGPSTime();
    // The recording ends with the communication; a track of fewer than two points is deleted
    // there.
    EndTrack();
    // Kind 2 reports the closing, with Number 1 for the simulator.
    NotifyChange({.Kind = 2, .Number = WasSimulation ? 1 : 0});
    // Open flags are stored as closed only on a user's close while running.
    if (SaveState && State == NavEnvRunning) {
      if (WasSimulation) WriteSimulatorCommunicationOpen(false);
      else WriteGPSCommunicationOpen(false);
    }
    BlinkPhase = 3;
    BlinkStep = -1;
    Changed();
  }
  // Released even when communication was already closed, so no block outlives it.
  SetSleepInhibited(false);
  return true;
}

void THarvex4NavEnv::SetSleepInhibited(bool Inhibited) {
  // Only a change of state reaches the inhibitor.
  if (Inhibited == FSleepInhibited) return;
  FSleepInhibited = Inhibited;
  if (Inhibited) FInhibitor->Acquire();
  else FInhibitor->Release();
}

// ---------------------------------------------------------------------------------------------
// Tracks

void THarvex4NavEnv::StartNewTrack() {
  // A running track is ended (and kept or deleted) before the new one starts.
  if (FTrack) EndTrack();
  FTrack.reset(NavTrackCreate1(NavTrackKindRecording));
  FTrack->SetFolder(TKvStrArg(TracksFolder));
  // The alpha byte is forced to opaque.
  FTrack->SetColor(TrackDefaultColor | 0xFF000000u);
  Boat->SetTrack(FTrack.get());
  // Kind 4 announces the new track.
  NotifyChange({.Kind = 4, .Track = FTrack.get()});
}

void THarvex4NavEnv::EndTrack() {
  if (!FTrack) return;
  // The boat lets go of the track before it moves to a local owner here.
  Boat->SetTrack(nullptr);
  TKvPtr<INavTrack> Track = std::move(FTrack);
  // Kind 5 asks whether to show the ended track; Param 1 is the answer when no handler changes it.
  const int32_t Show = NotifyChange({.Kind = 5, .Track = Track.get(), .Param = 1});
  // Fewer than two points are no track worth a file. A real recording is the sailor's data: a 0
  // only keeps it off the chart (released here), its file stays in the tracks folder.
  if (Track->GetPointCount() < 2) {
    IKvError* Error = nullptr;
    Track->DeleteFile(Error);
    LogKvError(Error, KvStrToString(Track->GetFileName()));
    return;
  }
  // Shown tracks pass to the visibility list; with 0 the track is freed here and only its file
  // stays.
  if (Show != 0) VisibleTracks->Add(Track.release());
}

void THarvex4NavEnv::EnableTrackRecording() {
  TrackRecording = true;
  // A track starts only with communication active and none already recording.
  if (Boat->GetCommunicationState() == NavCommActive && !FTrack) StartNewTrack();
}

// ---------------------------------------------------------------------------------------------
// Settings

void THarvex4NavEnv::SetColorClear(uint32_t Color) {
  ColorClear = Color;
  WriteColorClear(Color);
}

void THarvex4NavEnv::SetColorGPSFix(uint32_t Color) {
  ColorGPSFix = Color;
  WriteColorGPSFix(Color);
}

void THarvex4NavEnv::SetColorGPSNoFix(uint32_t Color) {
  ColorGPSNoFix = Color;
  WriteColorGPSNoFix(Color);
}

void THarvex4NavEnv::SetTrackDefaultColor(uint32_t Color) {
  // Alpha forced to opaque: 0x00FF0000 is kept as 0xFFFF0000.
  TrackDefaultColor = Color | 0xFF000000u;
  WriteTrackDefaultColor(TrackDefaultColor);
}

void THarvex4NavEnv::SetPositionFormat(int32_t Format) {
  if (Format == PositionFormat) return;
  PositionFormat = Format;
  // The format is always kept in memory but stored only for 0, 1 and 2.
  if (Format >= 0 && Format <= 2) WritePositionFormat(Format);
}

void THarvex4NavEnv::SetStandardSpeed(double Speed) {
  StandardSpeed = Speed;
  // The planner is given the same value, for its route calculations.
  RoutePlannerManager->SetStandardSpeed(Speed);
  WriteStandardSpeed(Speed);
}

void THarvex4NavEnv::SetOwnVesselDimensions(double A, double B, double C, double D) {
  OwnVesselDimensionA = A;
  OwnVesselDimensionB = B;
  OwnVesselDimensionC = C;
  OwnVesselDimensionD = D;
  WriteOwnVesselDimensions({A, B, C, D});
}

void THarvex4NavEnv::SetStandardDraught(double Draught) {
  StandardDraught = Draught;
  // The planner is given the same draught, as with the speed.
  RoutePlannerManager->SetStandardDraught(Draught);
  WriteStandardDraught(Draught);
}

void THarvex4NavEnv::SetStandardFuelFlow(double Flow) {
  StandardFuelFlow = Flow;
  // The planner computes the fuel of each leg from it.
  RoutePlannerManager->SetStandardFuelFlow(Flow);
  WriteStandardFuelFlow(Flow);
}

void THarvex4NavEnv::SetSlowInterval(double Interval) {
  // An unchanged interval writes nothing.
  if (!NavLoop || Interval == NavLoop->GetSlowInterval()) return;
  // The interval is stored together with the boat's interpolation setting.
  WriteSlowInterval(Interval, Boat->GetInterpolation());
  const double Medium = std::min(Interval, 1.0);
  // Medium is capped at 1.0 and fast at 0.1: 0.5 gives 0.1, 0.5, 0.5; 2.0 gives 0.1, 1.0, 2.0.
  NavLoop->SetIntervals(std::min(Medium, 0.1), Medium, Interval);
}

double THarvex4NavEnv::GetSlowInterval() const { return NavLoop ? NavLoop->GetSlowInterval() : 0; }

void THarvex4NavEnv::SetSimulatorRadiusMin(double Radius) {
  // The simulator keeps the value; only the registry holds a copy.
  Boat->GetSimulator()->SetMinRadius(Radius);
  WriteSimulatorRadiusMin(Radius);
}

void THarvex4NavEnv::SetSimulatorSpeedMax(double Speed) {
  Boat->GetSimulator()->SetMaxSpeed(Speed);
  WriteSimulatorSpeedMax(Speed);
}

double THarvex4NavEnv::GetSimulatorRadiusMin() const { return Boat->GetSimulator()->GetMinRadius(); }

double THarvex4NavEnv::GetSimulatorSpeedMax() const { return Boat->GetSimulator()->GetMaxSpeed(); }

void THarvex4NavEnv::SetSoundEnabled(bool Enabled) {
  SoundEnabled = Enabled;
  // Sounds that are missing are skipped.
  for (TKvPtr<ISound>* Sound : AllSounds(*this))
    if (*Sound) (*Sound)->SetEnabled(Enabled);
  WriteSoundEnabled(Enabled);
  // Both the status change and the general change are announced.
  NotifyStatusChanged(NavStatusSounds);
  Changed();
}

void THarvex4NavEnv::SetDepthUnit(int32_t Unit) { StoreUnit(DepthUnit, Unit, WriteDepthUnit); }

void THarvex4NavEnv::SetDistanceLargeUnit(int32_t Unit) { StoreUnit(DistanceLargeUnit, Unit, WriteDistanceLargeUnit); }

void THarvex4NavEnv::SetDistanceSmallUnit(int32_t Unit) { StoreUnit(DistanceSmallUnit, Unit, WriteDistanceSmallUnit); }

void THarvex4NavEnv::SetSpeedUnit(int32_t Unit) { StoreUnit(SpeedUnit, Unit, WriteSpeedUnit); }

void THarvex4NavEnv::SetUTCOffset(int32_t Minutes) {
  // Clamped to the allowed range: a value above UTCOffsetMax is stored as UTCOffsetMax.
  Minutes = std::clamp(Minutes, UTCOffsetMin, UTCOffsetMax);
  IGPSClock* Clock = NavMsgGetGPSClock();
  // The clock is set only when it differs, but the value is written either way.
  if (Clock->GetUTCOffset() != Minutes) Clock->SetUTCOffset(Minutes);
  WriteUTCOffset(Minutes);
}

void THarvex4NavEnv::SetUTCOffsetSync(bool Sync) {
  NavMsgGetGPSClock()->SetFollowSystemZone(Sync);
  WriteUTCOffsetSync(Sync);
}

int32_t THarvex4NavEnv::GetUTCOffset() const { return NavMsgGetGPSClock()->GetUTCOffset(); }

bool THarvex4NavEnv::GetUTCOffsetSync() const { return NavMsgGetGPSClock()->GetFollowSystemZone(); }

void THarvex4NavEnv::RefreshUTCOffset() {
  IGPSClock* Clock = NavMsgGetGPSClock();
  Clock->RefreshSystemUTCOffset();
  // Following the system zone, the new system offset goes through SetUTCOffset and is stored.
  if (Clock->GetFollowSystemZone()) SetUTCOffset(Clock->GetSystemUTCOffset());
}

void THarvex4NavEnv::SetWindSurge(double Surge) {
  // An unchanged surge writes nothing and does not touch the planner.
  if (Surge == RoutePlannerManager->GetWindSurge()) return;
  RoutePlannerManager->SetWindSurge(Surge);
  WriteWindSurge(Surge);
}

void THarvex4NavEnv::SetNightScreenIntensity(double Intensity) {
  INightScreen* Screen = NightScreen();
  if (Screen) {
    // The night screen keeps the intensity within its limits; the stored value follows it.
    Screen->SetIntensity(static_cast<float>(Intensity));
    // The stored value follows the screen's own clamping, so an intensity beyond its limits is
    // stored as what it accepted.
    Intensity = Screen->GetIntensity();
  }
  NightScreenIntensity = Intensity;
  WriteNightscreenIntensity(Intensity);
}

void THarvex4NavEnv::LoadLocaleSettings() {
  const bool Sync = ReadUTCOffsetSync();
  SetUTCOffsetSync(Sync);
  // Without system sync the stored offset is used, or, if none is stored, the system's offset
  // without writing it.
  if (!Sync) {
    int32_t Minutes = 0;
    if (ReadUTCOffset(Minutes)) SetUTCOffset(Minutes);
    else NavMsgGetGPSClock()->SetUTCOffset(NavMsgGetGPSClock()->GetSystemUTCOffset());
  }
  SetDepthUnit(ReadDepthUnit());
  SetDistanceLargeUnit(ReadDistanceLargeUnit());
  SetDistanceSmallUnit(ReadDistanceSmallUnit());
  SetSpeedUnit(ReadSpeedUnit());
  SetPositionFormat(ReadPositionFormat());
}

void THarvex4NavEnv::NightScreenExecute() {
  INightScreen* Screen = NightScreen();
  if (!Screen) return;
  // Switching on applies the stored intensity first.
  if (!Screen->IsActive()) Screen->SetIntensity(static_cast<float>(NightScreenIntensity));
  Screen->SetActive(!Screen->IsActive());
}

void THarvex4NavEnv::NightScreenDarkerExecute() {
  INightScreen* Screen = NightScreen();
  // Each step divides by 1.5: 0.6 becomes 0.4, then the screen's limits apply; nothing happens
  // while the screen is off.
  if (Screen && Screen->IsActive()) SetNightScreenIntensity(Screen->GetIntensity() / 1.5);
}

void THarvex4NavEnv::NightScreenLighterExecute() {
  INightScreen* Screen = NightScreen();
  // Each step multiplies by 1.5: 0.4 becomes 0.6, within the screen's limits.
  if (Screen && Screen->IsActive()) SetNightScreenIntensity(Screen->GetIntensity() * 1.5);
}

// ---------------------------------------------------------------------------------------------
// Chart installer, web links, tile texts

void THarvex4NavEnv::RunChartManager(const QString& Args) {
  // A running installer stops this before the charts are let go.
  if (ChartManagerIsRunning()) {
    MessageDlg(LangStr(TextChartManagerRunning), mtError, {mbOK}, 0);
    return;
  }
  // The views let go of the charts before the list goes: nothing may reach a freed chart while
  // the installer runs and events are handled.
  if (OnInstalledChartsAvailable) OnInstalledChartsAvailable(false);
  // The chart list is freed while the installer runs and created again from the files afterwards.
  InstalledCharts.reset();
  const int Language = GetCurrentLanguage();
  // Language 2 gives "-NL", 3 gives "-DE" and every other gives "-EN"; the language's ID follows
  // "-lang".
  const QString LanguageArg = Language == 2 ? QStringLiteral("-NL") : Language == 3 ? QStringLiteral("-DE")
                                                                                     : QStringLiteral("-EN");
  QStringList Arguments;
  if (!Args.isEmpty()) Arguments << Args;
  Arguments << LanguageArg << QStringLiteral("-lang") << LanguageID(Language);
  uint32_t ExitCode = 0;
  // Not started when no installer was found or the launch failed.
  const bool Started = !ChartManagerProgram.isEmpty() &&
                       ShellExecuteAndWait(ChartManagerProgram, Arguments, QString(), ExitCode, true);
  // The installer's exit codes: 0 done, 1 failed, 2 wrong arguments, 3 already running. When the
  // program quits meanwhile (KvStillActive) the installer runs on and nobody is told.
  try {
    // Exactly one message at most, checked in this order; 0 and KvStillActive show nothing.
    if (!Started)
      MessageDlg(LangStr(TextChartManagerFailed), mtError, {mbOK}, 0);
    else if (ExitCode == KvExitCrashed)
      MessageDlg(LangStr(TextChartManagerCrashed), mtError, {mbOK}, 0);
    else if (ExitCode == 3)
      MessageDlg(LangStr(TextChartManagerRunning), mtError, {mbOK}, 0);
    else if (ExitCode != 0 && ExitCode != KvStillActive)
      MessageDlg(LangStr(TextChartManagerError).arg(ExitCode), mtError, {mbOK}, 0);
  } catch (...) {
    // The charts are created again also when a message throws, so the views never stay without a
    // list.
    CreateInstalledCharts();
    throw;
  }
  CreateInstalledCharts();
  // The user's chart selection is applied to the new list before the views get it back.
  InstalledCharts->ApplySelection(false);
  if (OnInstalledChartsAvailable) OnInstalledChartsAvailable(true);
}

void THarvex4NavEnv::RunChartManagerUpdate() { RunChartManager(QStringLiteral("-update")); }

void THarvex4NavEnv::HelpLinkForumExecute() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(ForumPage))); }

void THarvex4NavEnv::HelpLinkShopExecute() {
  // The home page ends with a slash, so "shop" is appended as a path below it.
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(HomePage) + QStringLiteral("shop")));
}

void THarvex4NavEnv::HelpLinkHomepageExecute() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(HomePage))); }

void THarvex4NavEnv::UpdateTileManagerTexts() {
  // The first text is left empty; the other two label tiles without colour and tiles of a file
  // that did not answer.
  SetTileManagerTexts(TileManager.get(), QString(), LangStr(TextNoColorAvailable), LangStr(TextFileNoAnswer));
}

// ---------------------------------------------------------------------------------------------
// Routes

INavRouter* THarvex4NavEnv::GetRouter() const { return Boat->GetRouter(); }

INavRoute* THarvex4NavEnv::GetActiveRoute() const {
  INavRouter* Router = GetRouter();
  return Router ? Router->GetRoute() : nullptr;
}

void THarvex4NavEnv::StartRoute(INavRoute* Route) { StartRouteEx(Route, false); }

void THarvex4NavEnv::StartRouteEx(INavRoute* Route, bool Restoring) {
  // Without a route or a boat position nothing starts.
  if (!Route || !EnsureBoatPosition()) return;
  // Starting the active route again does nothing, so it is not logged twice.
  if (Route == GetActiveRoute()) return;
  bool ResumeEditing = false;
  // Editing of this route is ended and resumed after the start, so the edit uses the boat's new
  // router.
  if (EditedRoute && EditedRoute == Route) {
    EndEditRoute(false);
    ResumeEditing = true;
  }
  // A running route is stopped before the new one starts.
  if (GetRouter()) StopRoute();
  IKvError* Error = nullptr;
  Boat->StartRoute(Route, 0, NavEnvRouterChanged, this, NavEnvRoutePointPassed, this, NavEnvRoutePointReached, this,
                   Error);
  RaiseKvError(Error);
  // The stored automatic setting is applied to each new route.
  SetAutomatic(ReadAutomatic());
  // A route restored at start was started in an earlier session and logged then.
  RouteStarted(Route, Route->GetStoredRoute(), !Restoring);
  if (ResumeEditing) EditRoute(Route, nullptr, false);
}

void THarvex4NavEnv::GoToWaypoint(IWaypoint* Waypoint) {
  if (!Waypoint || !EnsureBoatPosition()) return;
  // The same go-to target again does nothing: same last point position and same name.
  if (INavRoute* Active = GetActiveRoute(); Active && Active->IsGoToRoute() && Active->GetPointCount() > 0) {
    const INavRoutePoint* Target = Active->GetPoint(Active->GetPointCount() - 1);
    const TWaypointPosition P = Target->GetPosition();
    if (P.Latitude == Waypoint->GetLatitude() && P.Longitude == Waypoint->GetLongitude() &&
        GetRoutePlanName(Active) == GetWaypointItemName(Waypoint))
      return;
  }
  if (GetRouter()) StopRoute();
  IKvError* Error = nullptr;
  Boat->StartGoTo(Waypoint, 0, Error);
  RaiseKvError(Error);
  INavRouter* Router = GetRouter();
  // A go-to route has one point: it needs no automatic advance, and the setting stays as the
  // user chose it for routes.
  if (Router && Router->GetAutomatic()) {
    Router->SetAutomatic(false);
    NotifyChange({.Kind = 6});
  }
  // A go-to route has no stored route, so it stores a null GUID and is not restored at the next
  // start.
  RouteStarted(GetActiveRoute(), nullptr, true);
}

// The stored state, the logbook entry and the announcement of a route the boat has just started;
// Stored is nullptr for a go-to route.
void THarvex4NavEnv::RouteStarted(INavRoute* Route, IWaypointRoute* Stored, bool Log) {
  // The GUID of the started route, or null for a go-to, so RestoreActiveRoute only restores stored
  // routes.
  WriteActiveRouteGUID(Stored ? Stored->GetGUID() : TGUID{});
  if (INavRouter* Router = GetRouter()) WriteRouteStartTime(Router->GetStartTime());
  // A new route starts from a distance of 0.
  WriteDOGRoute(0);
  if (Log) AddRouteLogEntry(LangStr(TextRouteStarted).arg(GetRoutePlanName(Route)));
  // Kind 8 announces the start with both the stored route and the plan.
  NotifyChange({.Kind = 8, .Route = Stored, .Plan = Route});
}

void THarvex4NavEnv::StopRoute() {
  INavRoute* Active = GetActiveRoute();
  if (!Active) return;
  // The edit may use the boat's router, so it is ended before the boat stops the route.
  const bool WasEdited = EditedRoute && EditedRoute == Active;
  const bool GoTo = Active->IsGoToRoute();
  if (WasEdited) EndEditRoute(false);
  Boat->StopRoute();
  // A null GUID: no route is restored at the next start.
  WriteActiveRouteGUID(TGUID{});
  // Kind 9 announces the stop.
  NotifyChange({.Kind = 9});
  // A go-to route is gone with its router; a stored route is edited on with a router of its own.
  if (WasEdited && !GoTo) EditRoute(Active, nullptr, false);
}

void THarvex4NavEnv::SetActiveRoutePoint(INavRoutePoint* Point) {
  if (INavRouter* Router = GetRouter()) Router->SetActivePoint(Point);
}

void THarvex4NavEnv::SetAutomatic(bool Automatic) {
  INavRouter* Router = GetRouter();
  // No router, or an unchanged setting: nothing is written or announced.
  if (!Router || Router->GetAutomatic() == Automatic) return;
  WriteAutomatic(Automatic);
  Router->SetAutomatic(Automatic);
  NotifyChange({.Kind = 6});
}

void THarvex4NavEnv::SetRouteDirection(IWaypointRoute* Route, bool Normal) {
  INavRoute* Plan = Route ? RoutePlannerManager->FindRoute(Route) : nullptr;
  if (!Plan || Plan->IsDirectionNormal() == Normal) return;
  // A running plan is turned through its router so the router's state follows; otherwise the plan
  // is turned directly.
  if (INavRouter* Router = Plan->GetRouter()) Router->SetDirectionNormal(Normal);
  else Plan->SetDirectionNormal(Normal);
  // Kind 11 is sent here only while a route is being edited and the plan is not the active route.
  if (EditedRoute && Plan != GetActiveRoute()) {
    NotifyChange({.Kind = 11, .Route = Route, .Plan = Plan});
  }
}

void THarvex4NavEnv::DeleteRoute(IWaypointRoute* Route, bool Confirm) {
  if (!Route) return;
  // The question is asked only when wanted and a handler exists; otherwise the route is deleted
  // without asking.
  if (Confirm && OnConfirmDelete) {
    TNavConfirmDelete Question;
    Question.Kind = 0;
    Question.Route = Route;
    OnConfirmDelete(Question);
    if (!Question.Confirm) return;
  }
  INavRoute* Plan = RoutePlannerManager->FindRoute(Route);
  // The edit and the run of the route end before it is deleted.
  if (Plan && EditedRoute == Plan) EndEditRoute(false);
  if (Plan && Plan == GetActiveRoute()) StopRoute();
  RemoveRoute(Route);
  // Kind 10 announces the deletion.
  NotifyChange({.Kind = 10});
  DataChanged();
}

void THarvex4NavEnv::RemoveRoute(IWaypointRoute* Route) {
  // Removed from the visible list and that list saved first, then from the planner, then from the
  // database.
  VisibleRoutes->Remove(Route);
  SaveRouteVisibility();
  IKvError* Error = nullptr;
  RoutePlannerManager->DeleteRoute(Route, Error);
  RaiseKvError(Error);
  Route->Delete(Error);
  RaiseKvError(Error);
}

void THarvex4NavEnv::DeleteRoutePoint(IWaypointRoutePoint* Point) {
  if (!Point) return;
  TNavConfirmDelete Question;
  Question.Kind = 1;
  Question.Point = Point;
  if (OnConfirmDelete) OnConfirmDelete(Question);
  if (!Question.Confirm) return;
  IWaypointRoute* Stored = Point->GetRoute();
  INavRoute* Plan = RoutePlannerManager->FindRoute(Stored);
  INavRoutePoint* PlanPoint = Plan ? Plan->FindPoint(Point) : nullptr;
  if (!PlanPoint) return;
  // Deleting the active point moves the router on, or stops the route when it was the last point.
  if (Plan == GetActiveRoute() && GetRouter()->GetActivePoint() == PlanPoint) {
    if (PlanPoint == Plan->GetLastPoint()) StopRoute();
    else GetRouter()->SetActivePoint(Plan->GetNextPoint(PlanPoint));
  }
  IKvError* Error = nullptr;
  // The point is deleted through the plan, which keeps plan and stored route together.
  Plan->DeletePoint(PlanPoint, Error);
  RaiseKvError(Error);
  // Kind 13 announces the deleted point.
  NotifyChange({.Kind = 13, .Route = Stored, .Plan = Plan});
  // The active point's new index is stored, since deleting shifts the indexes after it.
  if (Plan == GetActiveRoute()) WriteActiveRoutePoint(Plan->IndexOf(GetRouter()->GetActivePoint()));
}

INavRoute* THarvex4NavEnv::EditRoute(INavRoute* Route, const TGeoPoint* FirstPoint, bool RestoreLast) {
  // Editing the same route returns it; another edited route is ended first and removed if it has
  // no points.
  if (EditedRoute) {
    if (EditedRoute == Route) return Route;
    EndEditRoute(true);
  }
  bool Created = false;
  IKvError* Error = nullptr;
  // Restoring the last edited route: any missing GUID, route or plan gives nullptr.
  if (!Route && RestoreLast) {
    const TGUID Last = ReadEditRoute();
    if (Last.IsNull()) return nullptr;
    const int32_t Index = WaypointManager->FindRouteByGUID(Last);
    if (Index < 0) return nullptr;
    Route = RoutePlannerManager->FindRoute(WaypointManager->GetRoute(Index));
    if (!Route) return nullptr;
  } else if (!Route) {
    // A new route needs the user database to hold it.
    if (!UserDatabase) throw Exception(LangStr(TextNoWaypointDatabase) + TwoLineBreaks() + WaypointDatabaseFile);
    IWaypointRoute* Stored = UserDatabase->AddRoute(Error);
    RaiseKvError(Error);
    Route = RoutePlannerManager->AddRoute(Stored, Error);
    RaiseKvError(Error);
    if (FirstPoint) {
      const double Radius = GetDefaultRadius(Error);
      RaiseKvError(Error);
      // The first point gets height 0 and the default radius.
      Route->AddPoint({FirstPoint->Latitude, FirstPoint->Longitude, 0}, Radius, Error);
      RaiseKvError(Error);
    }
    Created = true;
  }
  IWaypointRoute* Stored = Route->GetStoredRoute();
  WriteEditRoute(Stored ? Stored->GetGUID() : TGUID{});
  EditedRoute = Route;
  // The active route is edited with the boat's own router; any other gets a router of its own,
  // deleted in ReleaseEditRouter.
  EditRouterIsBoats = Route == GetActiveRoute();
  EditRouter = EditRouterIsBoats ? GetRouter()
                                 : NavRouterCreate(Route, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // An edited route is always made visible.
  if (Stored && VisibleRoutes->IndexOf(Stored) < 0) VisibleRoutes->Add(Stored);
  SaveRouteVisibility();
  // Kind 16 announces the edit, with Param 1 when the route was just created.
  NotifyChange({.Kind = 16, .Route = Stored, .Plan = Route, .Param = Created ? 1 : 0});
  if (FirstPoint && Route->GetPointCount() > 0) {
    // Kind 12 reports the first point's waypoint when the route was started from a point.
    NotifyChange({.Kind = 12, .Point = Route->GetPoint(0)->GetWaypoint()});
  }
  return Route;
}

void THarvex4NavEnv::ReleaseEditRouter() {
  INavRouter* Router = EditRouter;
  EditRouter = nullptr;
  // Only a router of its own is deleted; the boat's is merely let go.
  if (!EditRouterIsBoats) ObjectDelete(Router);
  EditRouterIsBoats = false;
}

void THarvex4NavEnv::EndEditRoute(bool RemoveIfEmpty) {
  if (!EditedRoute) return;
  INavRoute* Route = EditedRoute;
  ReleaseEditRouter();
  EditedRoute = nullptr;
  // Kind 17 announces the end of editing.
  NotifyChange({.Kind = 17});
  // A route left with no points is removed along with its stored route.
  if (RemoveIfEmpty && Route->GetPointCount() == 0)
    if (IWaypointRoute* Stored = Route->GetStoredRoute()) RemoveRoute(Stored);
}

void THarvex4NavEnv::EditRoutePointChanged(IWaypointRoutePoint* Point) { NotifyChange({.Kind = 12, .Point = Point}); }

void THarvex4NavEnv::EditRouteChanged() {
  NotifyChange({.Kind = 14, .Route = EditedRoute ? EditedRoute->GetStoredRoute() : nullptr, .Plan = EditedRoute});
}

void THarvex4NavEnv::SelectRoutePoint(IWaypointRoutePoint* Point) { NotifyChange({.Kind = 15, .Point = Point}); }

void THarvex4NavEnv::RenameRoute(IWaypointRoute* Route, const QString& Name) {
  // An unchanged name writes nothing; the comparison is made before the name is cut to length.
  if (!Route || GetWaypointItemName(Route) == Name) return;
  IKvError* Error = nullptr;
  // Names longer than RouteNameMaxLength are cut to that length.
  SetWaypointItemName(Route, Name.left(RouteNameMaxLength), Error);
  RaiseKvError(Error);
  // Kind 18 announces the rename.
  NotifyChange({.Kind = 18, .Route = Route});
}

void THarvex4NavEnv::RecalculateActiveRoute() {
  if (INavRoute* Route = GetActiveRoute()) Route->Calculate();
}

void THarvex4NavEnv::SetVisibleRoutes(const IWaypointRouteList* List) {
  IKvError* Error = nullptr;
  // A null list clears the visible routes.
  if (List) VisibleRoutes->Assign(List, Error);
  else VisibleRoutes->Clear();
  RaiseKvError(Error);
  SaveRouteVisibility();
}

void THarvex4NavEnv::SaveRouteVisibility() {
  IKvError* Error = nullptr;
  // The visible routes are stored in the list's order.
  WriteRouteVisibility(ItemGUIDs(*VisibleRoutes), Error);
  RaiseKvError(Error);
  // Kind 19 announces the saved route visibility.
  NotifyChange({.Kind = 19});
}

void THarvex4NavEnv::SaveVisibility() {
  IKvError* Error = nullptr;
  // Without the user database (still being read, or unreadable) the lists hold nothing of the
  // settings, and would write nothing over them.
  if (UserDatabase) {
    WriteGroupVisibility(ItemGUIDs(*VisibleGroups), Error);
    LogKvError(Error, QStringLiteral("Groups\\Visible"));
    Error = nullptr;
    WriteRouteVisibility(ItemGUIDs(*VisibleRoutes), Error);
    LogKvError(Error, QStringLiteral("Routes\\Visible"));
  }
  std::vector<QString> Tracks;
  for (int32_t I = 0; I < VisibleTracks->GetCount(); ++I) {
    const QString FileName = KvStrToString(VisibleTracks->GetItem(I)->GetTrack()->GetFileName());
    // Tracks without a file name are not stored.
    if (!FileName.isEmpty()) Tracks.push_back(FileName);
  }
  Error = nullptr;
  WriteTrackVisibility(Tracks, Error);
  LogKvError(Error, QStringLiteral("Tracks\\Visible"));
}

void THarvex4NavEnv::UpdateVisibleWaypoints() {
  // The visible groups are set first, then their waypoints collected, then those waypoints set
  // visible for the program's viewers.
  WaypointManager->SetVisibleGroups(VisibleGroups.get(), ViewerMask);
  WaypointManager->CollectWaypoints(VisibleWaypoints.get(), VisibleGroups.get());
  WaypointManager->SetVisibleWaypoints(VisibleWaypoints.get(), ViewerMask);
}
