/*
 * Holds only compile-time constants, with no state and no call order. Each TLanguageStrings lists
 * eight texts in the same language order every time: English, Dutch, German, French, Spanish,
 * Italian, Danish, Swedish. A new entry must give all eight in that order, because a text's
 * position, not its content, tells which language it is. Message texts mark the values inserted
 * into them with %1 and %2, and separate their parts with \r\n\r\n, which leaves a blank line.
 * Noun texts write the plural as a bracketed or slashed ending, so one text fits any count. Being
 * inline constexpr, the constants can be included from many source files without clashing
 * definitions.
 */
#pragma once
// The texts of the import step and its duplicate questions, in the program's eight languages.

#include <core/LanguageStrings.h>

namespace ImportTexts {

// Complete sentences that stand alone, one for an import that ran to its end and, in
// ImportAborted, one for an import that did not.
inline constexpr TLanguageStrings ImportCompleted = {
    "Import completed.", "Importeren voltooid.", "Import abgeschlossen.", "Importation terminée.",
    "Importación completada.", "Importazione completata.", "Import fuldført.", "Importen är klar."};
inline constexpr TLanguageStrings ImportAborted = {
    "Import aborted.", "Importeren afgebroken.", "Import abgebrochen.", "Importation interrompue.",
    "Importación cancelada.", "Importazione interrotta.", "Import afbrudt.", "Importen avbröts."};
// Starts lowercase and ends with a full stop, so it reads as the tail of a sentence rather than
// alone. In French, Spanish and Italian the participle carries its own plural ending, like the
// nouns.
inline constexpr TLanguageStrings Imported = {"imported.", "geïmporteerd.", "importiert.", "importé(s).",
                                              "importado(s).", "importato/i.", "importeret.", "importerade."};
// From here on, the nouns give the plural as an ending in brackets or after a slash, as in
// waypointgroup(s), so one text serves a count of one or many. German capitalizes them as nouns;
// the other languages keep them lowercase.
inline constexpr TLanguageStrings NounGroups = {
    "waypointgroup(s)", "waypointgroep(en)", "Wegpunktgruppe(n)", "groupe(s) de waypoints",
    "grupo(s) de waypoints", "gruppo/i di waypoint", "waypointgruppe(r)", "waypointgrupp(er)"};
// Several languages use the English word unchanged. The entry still needs all eight texts, since
// each text's place in the list, not its wording, selects the language.
inline constexpr TLanguageStrings NounWaypoints = {"waypoint(s)", "waypoint(s)", "Wegpunkt(e)", "waypoint(s)",
                                                   "waypoint(s)", "waypoint",   "waypoint(s)", "waypoint(s)"};
inline constexpr TLanguageStrings NounRoutes = {"route(s)", "route(s)", "Route(n)", "route(s)",
                                                "ruta(s)",  "rotta/e",  "rute(r)",  "rutt(er)"};
inline constexpr TLanguageStrings NounTypes = {
    "waypoint type(s)", "waypointtype(n)", "Wegpunkttyp(en)", "type(s) de waypoint",
    "tipo(s) de waypoint", "tipo/i di waypoint", "waypointtype(r)", "waypointtyp(er)"};
// The Danish and Swedish forms have no plural ending because those words are the same in singular
// and plural.
inline constexpr TLanguageStrings NounTracks = {"track(s)", "track(s)", "Track(s)", "trace(s)",
                                                "traza(s)", "traccia/e", "spor",    "spår"};
// Where the plural changes the stem, German and Swedish give both forms with a slash, as in
// Logbuch/Logbücher, instead of a bracketed ending.
inline constexpr TLanguageStrings NounLogbooks = {"logbook(s)",  "logboek(en)", "Logbuch/Logbücher", "journal(aux)",
                                                  "cuaderno(s)", "giornale/i",  "logbog(er)",        "loggbok/-böcker"};
inline constexpr TLanguageStrings NounRouteProfiles = {
    "route profile(s)", "routeprofiel(en)", "Routenprofil(e)", "profil(s) de route",
    "perfil(es) de ruta", "profilo/i di rotta", "ruteprofil(er)", "ruttprofil(er)"};
inline constexpr TLanguageStrings NounWaypointProfiles = {
    "waypoint profile(s)", "waypointprofiel(en)", "Wegpunktprofil(e)", "profil(s) de waypoint",
    "perfil(es) de waypoint", "profilo/i di waypoint", "waypointprofil(er)", "waypointprofil(er)"};
inline constexpr TLanguageStrings NounCollections = {
    "chart collection(s)", "kaartcollectie(s)", "Kartensammlung(en)", "collection(s) de cartes",
    "colección(es) de cartas", "raccolta/e di carte", "søkortsamling(er)", "sjökortssamling(ar)"};

// Unlike the nouns above, this one starts with a capital letter in every language.
inline constexpr TLanguageStrings NounPolars = {
    "Polar diagram(s)",      "Polair(e) diagram(men)", "Polardiagramm(e)",   "Diagramme(s) polaire(s)",
    "Diagrama(s) polar(es)", "Diagramma/i polare/i",   "Polardiagram(mer)", "Polardiagram"};
// Ends with a dash and has no %1 marker, so whatever is shown with it comes after that dash rather
// than inside the text.
inline constexpr TLanguageStrings ImportedPolar = {
    "Imported polar diagram -",   "Geïmporteerd polair diagram -", "Importiertes Polardiagramm -",
    "Diagramme polaire importé -", "Diagrama polar importado -",   "Diagramma polare importato -",
    "Importeret polardiagram -",   "Importerat polardiagram -"};
// Three parts separated by blank lines. %1 takes the file name, which appears in quotes. %2 takes
// the reason. The text ends with a yes-or-no question. No full stop follows %2 here, so the reason
// inserted there has to bring its own closing punctuation.
inline constexpr TLanguageStrings PolarImportFailed = {
    "Failed to import the polar diagram file '%1'.\r\n\r\n%2\r\n\r\nDo you want to continue?",
    "Het importeren van het polair-diagrambestand '%1' is mislukt.\r\n\r\n%2\r\n\r\nWilt u doorgaan?",
    "Die Polardiagrammdatei '%1' konnte nicht importiert werden.\r\n\r\n%2\r\n\r\nMöchten Sie fortfahren?",
    "Impossible d'importer le fichier de diagramme polaire '%1'.\r\n\r\n%2\r\n\r\nVoulez-vous continuer ?",
    "No se pudo importar el archivo de diagrama polar '%1'.\r\n\r\n%2\r\n\r\n¿Desea continuar?",
    "Impossibile importare il file di diagramma polare '%1'.\r\n\r\n%2\r\n\r\nContinuare?",
    "Polardiagramfilen '%1' kunne ikke importeres.\r\n\r\n%2\r\n\r\nVil du fortsætte?",
    "Polardiagramfilen '%1' kunde inte importeras.\r\n\r\n%2\r\n\r\nVill du fortsätta?"};
// Same layout as the polar message, except that a full stop follows %2. A reason inserted there
// should therefore end without punctuation, or the text shows two stops.
inline constexpr TLanguageStrings TrackCopyFailed = {
    "Failed to copy the track file '%1'.\r\n\r\n%2.\r\n\r\nDo you want to continue?",
    "Het kopiëren van het trackbestand '%1' is mislukt.\r\n\r\n%2.\r\n\r\nWilt u doorgaan?",
    "Die Trackdatei '%1' konnte nicht kopiert werden.\r\n\r\n%2.\r\n\r\nMöchten Sie fortfahren?",
    "Impossible de copier le fichier de trace '%1'.\r\n\r\n%2.\r\n\r\nVoulez-vous continuer ?",
    "No se pudo copiar el archivo de traza '%1'.\r\n\r\n%2.\r\n\r\n¿Desea continuar?",
    "Impossibile copiare il file traccia '%1'.\r\n\r\n%2.\r\n\r\nContinuare?",
    "Sporfilen '%1' kunne ikke kopieres.\r\n\r\n%2.\r\n\r\nVil du fortsætte?",
    "Spårfilen '%1' kunde inte kopieras.\r\n\r\n%2.\r\n\r\nVill du fortsätta?"};
// Same layout and the same full stop after %2 as the copy message. Only the verb differs: this one
// is for importing rather than copying.
inline constexpr TLanguageStrings TrackImportFailed = {
    "Failed to import the track file '%1'.\r\n\r\n%2.\r\n\r\nDo you want to continue?",
    "Het importeren van het trackbestand '%1' is mislukt.\r\n\r\n%2.\r\n\r\nWilt u doorgaan?",
    "Die Trackdatei '%1' konnte nicht importiert werden.\r\n\r\n%2.\r\n\r\nMöchten Sie fortfahren?",
    "Impossible d'importer le fichier de trace '%1'.\r\n\r\n%2.\r\n\r\nVoulez-vous continuer ?",
    "No se pudo importar el archivo de traza '%1'.\r\n\r\n%2.\r\n\r\n¿Desea continuar?",
    "Impossibile importare il file traccia '%1'.\r\n\r\n%2.\r\n\r\nContinuare?",
    "Sporfilen '%1' kunne ikke importeres.\r\n\r\n%2.\r\n\r\nVil du fortsætte?",
    "Spårfilen '%1' kunde inte importeras.\r\n\r\n%2.\r\n\r\nVill du fortsätta?"};
// Same three-part layout as the track messages, with the logbook's name at %1 and the reason,
// followed by a full stop, at %2.
inline constexpr TLanguageStrings LogbookFailed = {
    "Failed to import the logbook '%1'.\r\n\r\n%2.\r\n\r\nDo you want to continue?",
    "Het importeren van het logboek '%1' is mislukt.\r\n\r\n%2.\r\n\r\nWilt u doorgaan?",
    "Das Logbuch '%1' konnte nicht importiert werden.\r\n\r\n%2.\r\n\r\nMöchten Sie fortfahren?",
    "Impossible d'importer le journal '%1'.\r\n\r\n%2.\r\n\r\nVoulez-vous continuer ?",
    "No se pudo importar el cuaderno de bitácora '%1'.\r\n\r\n%2.\r\n\r\n¿Desea continuar?",
    "Impossibile importare il giornale di bordo '%1'.\r\n\r\n%2.\r\n\r\nContinuare?",
    "Logbogen '%1' kunne ikke importeres.\r\n\r\n%2.\r\n\r\nVil du fortsætte?",
    "Loggboken '%1' kunde inte importeras.\r\n\r\n%2.\r\n\r\nVill du fortsätta?"};
// %1 is a number of files. Every language uses the plural throughout, with no bracketed endings,
// so a count of one still reads in the plural.
inline constexpr TLanguageStrings TrackFilesImported = {
    "%1 track files imported.", "%1 trackbestanden geïmporteerd.", "%1 Trackdateien importiert.",
    "%1 fichiers de trace importés.", "%1 archivos de traza importados.", "%1 file traccia importati.",
    "%1 sporfiler importeret.", "%1 spårfiler importerade."};
// %1 is a number of files. This text covers files that could not be read, and TracksNotCopied
// covers files that could not be copied, so the two failures can be reported separately.
inline constexpr TLanguageStrings TracksUnreadable = {
    "%1 track files are skipped because they cannot be read.",
    "%1 trackbestanden zijn overgeslagen omdat ze niet gelezen kunnen worden.",
    "%1 Trackdateien wurden übersprungen, weil sie nicht gelesen werden können.",
    "%1 fichiers de trace ont été ignorés car ils ne peuvent pas être lus.",
    "Se omitieron %1 archivos de traza porque no se pueden leer.",
    "%1 file traccia sono stati saltati perché non possono essere letti.",
    "%1 sporfiler er sprunget over, fordi de ikke kan læses.",
    "%1 spårfiler hoppades över eftersom de inte kan läsas."};
inline constexpr TLanguageStrings TracksNotCopied = {
    "%1 track files are skipped because they cannot be coppied.",
    "%1 trackbestanden zijn overgeslagen omdat ze niet gekopieerd kunnen worden.",
    "%1 Trackdateien wurden übersprungen, weil sie nicht kopiert werden können.",
    "%1 fichiers de trace ont été ignorés car ils ne peuvent pas être copiés.",
    "Se omitieron %1 archivos de traza porque no se pueden copiar.",
    "%1 file traccia sono stati saltati perché non possono essere copiati.",
    "%1 sporfiler er sprunget over, fordi de ikke kan kopieres.",
    "%1 spårfiler hoppades över eftersom de inte kan kopieras."};
// %1 is a count of items. The text states the rule it reports: an item already present under the
// same name is left out rather than added.
inline constexpr TLanguageStrings DuplicatesSkipped = {
    "%1 item(s) skipped: already there under the same name.",
    "%1 item(s) overgeslagen: al aanwezig onder dezelfde naam.",
    "%1 Element(e) übersprungen: unter demselben Namen bereits vorhanden.",
    "%1 élément(s) ignoré(s) : déjà présent(s) sous le même nom.",
    "%1 elemento(s) omitido(s): ya existe(n) con el mismo nombre.",
    "%1 elemento/i saltato/i: già presente/i con lo stesso nome.",
    "%1 element(er) sprunget over: findes allerede under samme navn.",
    "%1 objekt hoppades över: finns redan under samma namn."};
// The opposite outcome to a skip. A same-named item does exist in the user data, but each such
// item already stands for another item of this import, so this one is added as new instead of
// being matched.
inline constexpr TLanguageStrings AddedBesideTaken = {
    "%1 item(s) added as new: each item of the same name in the user data already stands for another "
    "item of this import.",
    "%1 item(s) als nieuw toegevoegd: elk item met dezelfde naam in de gebruikersgegevens staat al voor een "
    "ander item van deze import.",
    "%1 Element(e) neu hinzugefügt: jedes Element mit demselben Namen in den Benutzerdaten steht bereits für ein "
    "anderes Element dieses Imports.",
    "%1 élément(s) ajouté(s) comme nouveau(x) : chaque élément du même nom dans les données de l'utilisateur "
    "tient déjà lieu d'un autre élément de cette importation.",
    "%1 elemento(s) añadido(s) como nuevo(s): cada elemento con el mismo nombre en los datos del usuario ya "
    "corresponde a otro elemento de esta importación.",
    "%1 elemento/i aggiunto/i come nuovo/i: ogni elemento con lo stesso nome nei dati dell'utente corrisponde già "
    "a un altro elemento di questa importazione.",
    "%1 element(er) tilføjet som nye: hvert element med samme navn i brugerdataene står allerede for et andet "
    "element i denne import.",
    "%1 objekt tillagda som nya: varje objekt med samma namn i användardata står redan för ett annat objekt i "
    "den här importen."};
// A sentence tail with no subject of its own, ending in a full stop. The Dutch verb is plural
// (staan), so the text it follows names more than one thing.
inline constexpr TLanguageStrings AlreadyInTrackFolder = {
    "already in the track folder.", "staan al in de trackmap.", "bereits im Trackordner.",
    "déjà dans le dossier des traces.", "ya en la carpeta de trazas.", "già nella cartella delle tracce.",
    "findes allerede i spormappen.", "finns redan i spårmappen."};
// Carries no closing punctuation and no placeholder, unlike the message texts.
inline constexpr TLanguageStrings CannotCreateTrackFolder = {
    "Could not create the track folder", "Kan de trackmap niet aanmaken", "Der Trackordner konnte nicht angelegt werden",
    "Impossible de créer le dossier des traces", "No se pudo crear la carpeta de trazas",
    "Impossibile creare la cartella delle tracce", "Spormappen kunne ikke oprettes", "Spårmappen kunde inte skapas"};
// The general form of the folder message, without the word for tracks, and likewise without
// closing punctuation.
inline constexpr TLanguageStrings CannotCreateFolder = {
    "Could not create the folder", "Kan de map niet aanmaken", "Der Ordner konnte nicht angelegt werden",
    "Impossible de créer le dossier", "No se pudo crear la carpeta", "Impossibile creare la cartella",
    "Mappen kunne ikke oprettes", "Mappen kunde inte skapas"};

// Property labels of the duplicate question.
inline constexpr TLanguageStrings NoName = {"<no name>",     "<geen naam>",  "<kein Name>", "<sans nom>",
                                            "<sin nombre>",  "<senza nome>", "<intet navn>", "<inget namn>"};
// Labels name a property in a word or two, with no colon and no placeholder, and are capitalized
// in every language.
inline constexpr TLanguageStrings LabelPosition = {"Position", "Positie",  "Position", "Position",
                                                   "Posición", "Posizione", "Position", "Position"};
inline constexpr TLanguageStrings LabelRoutePoints = {"Route points",  "Routepunten",  "Routenpunkte", "Points de route",
                                                      "Puntos de ruta", "Punti di rotta", "Rutepunkter", "Ruttpunkter"};
inline constexpr TLanguageStrings LabelStartTime = {"Start time",       "Starttijd",   "Startzeit", "Heure de début",
                                                    "Hora de inicio",   "Ora di inizio", "Starttid", "Starttid"};
inline constexpr TLanguageStrings LabelDuration = {"Duration", "Duur",    "Dauer",   "Durée",
                                                   "Duración", "Durata",  "Varighed", "Varaktighet"};
inline constexpr TLanguageStrings LabelPoints = {"Points", "Punten", "Punkte", "Points",
                                                 "Puntos", "Punti",  "Punkter", "Punkter"};
inline constexpr TLanguageStrings LabelSubName = {"Sub name",   "Subnaam",      "Untername", "Sous-nom",
                                                  "Subnombre",  "Sottonome",    "Undernavn", "Undernamn"};
// Angle brackets, as in NoName, set apart a text shown where a value is absent, so it cannot be
// mistaken for a real sub name.
inline constexpr TLanguageStrings NoSubName = {"<no sub name>",    "<geen subnaam>",   "<kein Untername>",
                                               "<sans sous-nom>",  "<sin subnombre>",  "<senza sottonome>",
                                               "<intet undernavn>", "<inget undernamn>"};
// Same texts as Type below. The two stay separate constants: this one is among the duplicate
// question's labels, the other belongs to the property pages.
inline constexpr TLanguageStrings LabelType = {"Type", "Type", "Typ", "Type", "Tipo", "Tipo", "Type", "Typ"};
inline constexpr TLanguageStrings LabelWaypoints = {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints",
                                                    "Waypoints", "Waypoint",  "Waypoints", "Waypoints"};
inline constexpr TLanguageStrings DefaultType = {"Default type",       "Standaardtype", "Standardtyp",
                                                 "Type par défaut",    "Tipo predeterminado", "Tipo predefinito",
                                                 "Standardtype",       "Standardtyp"};
// Angle brackets again mark a text shown in place of a missing value rather than a value itself.
inline constexpr TLanguageStrings Unknown = {"<unknown>",      "<onbekend>",    "<unbekannt>", "<inconnu>",
                                             "<desconocido>",  "<sconosciuto>", "<ukendt>",    "<okänd>"};

inline constexpr TLanguageStrings Heading = {
    "What would you like to do about this", "Wat wilt u hiermee doen", "Wie möchten Sie vorgehen",
    "Que souhaitez-vous faire", "¿Qué desea hacer?", "Cosa si desidera fare", "Hvad vil du gøre ved dette",
    "Vad vill du göra åt detta"};
// %1 follows the word "duplicate", so it takes a plural noun. In French, Spanish and Italian it
// stands in parentheses. Any bracketed plural ending in that noun then appears inside those
// parentheses.
inline constexpr TLanguageStrings ApplyToAll = {
    "Use the above action for all duplicate %1", "Gebruik deze actie voor alle dubbele %1",
    "Diese Aktion für alle doppelten %1 verwenden", "Utiliser cette action pour tous les doublons (%1)",
    "Usar esta acción para todos los duplicados (%1)", "Usa questa azione per tutti i duplicati (%1)",
    "Brug denne handling for alle dublerede %1", "Använd denna åtgärd för alla dubbla %1"};

// The waypoint group and type choices of the import's and the download's property pages.
inline constexpr TLanguageStrings Group = {"Group", "Groep", "Gruppe", "Groupe", "Grupo", "Gruppo", "Gruppe", "Grupp"};
inline constexpr TLanguageStrings Type = {"Type", "Type", "Typ", "Type", "Tipo", "Tipo", "Type", "Typ"};
// Ends with an ellipsis in every language.
inline constexpr TLanguageStrings SelectType = {"Select type...", "Type kiezen...", "Typ wählen...", "Choisir le type...",
                                             "Elegir tipo...", "Scegli tipo...", "Vælg type...", "Välj typ..."};
// The first of three group choices, worded in parallel with GroupNew and GroupNone: an existing
// group, a new group, or no group.
inline constexpr TLanguageStrings GroupExisting = {
    "Place in an existing waypoint group", "In een bestaande waypointgroep plaatsen",
    "In eine vorhandene Wegpunktgruppe einordnen", "Placer dans un groupe de waypoints existant",
    "Colocar en un grupo de waypoints existente", "Inserisci in un gruppo di waypoint esistente",
    "Placér i en eksisterende waypointgruppe", "Placera i en befintlig waypointgrupp"};
inline constexpr TLanguageStrings GroupNew = {
    "Place in a new waypoint group", "In een nieuwe waypointgroep plaatsen", "In eine neue Wegpunktgruppe einordnen",
    "Placer dans un nouveau groupe de waypoints", "Colocar en un nuevo grupo de waypoints",
    "Inserisci in un nuovo gruppo di waypoint", "Placér i en ny waypointgruppe", "Placera i en ny waypointgrupp"};
inline constexpr TLanguageStrings GroupNone = {
    "Do not place in a waypoint group", "Niet in een waypointgroep plaatsen", "In keine Wegpunktgruppe einordnen",
    "Ne pas placer dans un groupe de waypoints", "No colocar en ningún grupo de waypoints",
    "Non inserire in un gruppo di waypoint", "Placér ikke i en waypointgruppe", "Placera inte i en waypointgrupp"};
// Two parts separated by a blank line: first what is missing, then what to do before trying again.
// It ends with a full stop and has no placeholder, so it is shown as it stands.
inline constexpr TLanguageStrings NoGroupName = {
    "You have not entered a waypoint group name.\r\n\r\nPlease enter a waypoint group name and try again.",
    "U hebt geen naam voor de waypointgroep ingevoerd.\r\n\r\nVoer een naam in en probeer het opnieuw.",
    "Sie haben keinen Namen für die Wegpunktgruppe eingegeben.\r\n\r\nBitte geben Sie einen Namen ein und versuchen "
    "Sie es erneut.",
    "Vous n'avez pas saisi de nom de groupe de waypoints.\r\n\r\nVeuillez saisir un nom et réessayer.",
    "No ha introducido ningún nombre de grupo de waypoints.\r\n\r\nIntroduzca un nombre e inténtelo de nuevo.",
    "Non è stato inserito un nome per il gruppo di waypoint.\r\n\r\nInserire un nome e riprovare.",
    "Du har ikke angivet et navn til waypointgruppen.\r\n\r\nAngiv et navn, og prøv igen.",
    "Du har inte angett något namn på waypointgruppen.\r\n\r\nAnge ett namn och försök igen."};

}  // namespace ImportTexts
