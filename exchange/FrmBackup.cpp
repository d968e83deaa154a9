/*
 * Runs a modal dialog that either creates a backup (file name, folder, kinds to include) or
 * restores one (a chosen file and the kinds to take from it), and hands the file name and a bit
 * set of kinds back through Execute. The check boxes mirror bits in FContents: UpdateContents sets
 * the boxes from the bits and CheckBoxBackupClick sets the bits from the boxes, with the polar
 * diagram bits handled apart. In restore mode the last backup is opened on a detached thread,
 * recorded in a process-wide map by file name so later dialogs join a look already running, and a
 * single-shot timer turns the state to unknown if no answer comes within FileDialogWait. Accepting
 * goes through done and FormCloseQuery, which check the entries and ask for confirmation.
 */
#include "FrmBackup.h"

#include "FraExportDestination.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvHTMLHelp.h>
#include <core/KvImage.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvError.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Help context numbers for the create and the restore dialog, opened by the Help button and F1.
constexpr int HelpCreate = 4006;
constexpr int HelpRestore = 4007;
// Registry section that holds the BackupFolder, LastBackup and BackupFile settings.
const QString RegKey = QStringLiteral("Desktop\\Backup");
// Added by DefaultBackupName and by EditBackupCreateFileExit when a typed name lacks it (compared
// without case).
const QString Extension = QStringLiteral(".hvbu");

constexpr TLanguageStrings TextTab = {"Backup", "Back-up", "Sicherung", "Sauvegarde",
                                      "Copia de seguridad", "Backup", "Sikkerhedskopi", "Säkerhetskopia"};
constexpr TLanguageStrings TextCreate = {"Create backup",          "Back-up maken",          "Sicherung erstellen",
                                         "Créer une sauvegarde",    "Crear copia de seguridad", "Crea backup",
                                         "Opret sikkerhedskopi",    "Skapa säkerhetskopia"};
constexpr TLanguageStrings TextRestore = {"Restore backup",            "Back-up terugzetten",
                                          "Sicherung wiederherstellen", "Restaurer une sauvegarde",
                                          "Restaurar copia de seguridad", "Ripristina backup",
                                          "Gendan sikkerhedskopi",      "Återställ säkerhetskopia"};
constexpr TLanguageStrings TextInfoCreate = {
    "Check the items that must be added to the backup",
    "Vink de onderdelen aan die aan de back-up moeten worden toegevoegd",
    "Haken Sie die Elemente an, die in die Sicherung aufgenommen werden sollen",
    "Cochez les éléments à ajouter à la sauvegarde",
    "Marque los elementos que se deben añadir a la copia de seguridad",
    "Selezionare gli elementi da aggiungere al backup",
    "Marker de elementer, der skal med i sikkerhedskopien",
    "Markera de objekt som ska läggas till i säkerhetskopian"};
constexpr TLanguageStrings TextInfoRestore = {
    "Check the items that must be restored from the backup",
    "Vink de onderdelen aan die uit de back-up moeten worden teruggezet",
    "Haken Sie die Elemente an, die aus der Sicherung wiederhergestellt werden sollen",
    "Cochez les éléments à restaurer depuis la sauvegarde",
    "Marque los elementos que se deben restaurar desde la copia de seguridad",
    "Selezionare gli elementi da ripristinare dal backup",
    "Marker de elementer, der skal gendannes fra sikkerhedskopien",
    "Markera de objekt som ska återställas från säkerhetskopian"};
constexpr TLanguageStrings TextName = {"Name:", "Naam:", "Name:", "Nom :", "Nombre:", "Nome:", "Navn:", "Namn:"};
constexpr TLanguageStrings TextLocation = {"Location:", "Locatie:", "Speicherort:", "Emplacement :",
                                           "Ubicación:", "Percorso:", "Placering:", "Plats:"};
constexpr TLanguageStrings TextBrowse = {"Browse...",    "Bladeren...", "Durchsuchen...", "Parcourir...",
                                         "Examinar...", "Sfoglia...",  "Gennemse...",    "Bläddra..."};
constexpr TLanguageStrings TextOpen = {"Open...",  "Openen...", "Öffnen...", "Ouvrir...",
                                       "Abrir...", "Apri...",   "Åbn...",    "Öppna..."};
constexpr TLanguageStrings TextFile = {"File", "Bestand", "Datei", "Fichier", "Archivo", "File", "Fil", "Fil"};
constexpr TLanguageStrings TextContents = {"Contents", "Inhoud", "Inhalt", "Contenu",
                                           "Contenido", "Contenuto", "Indhold", "Innehåll"};
constexpr TLanguageStrings TextDatabase = {"User database",          "Gebruikersdatabase",     "Benutzerdatenbank",
                                           "Base de données utilisateur", "Base de datos del usuario",
                                           "Database utente",        "Brugerdatabase",         "Användardatabas"};
constexpr TLanguageStrings TextTracks = {"Tracks", "Tracks", "Tracks", "Traces", "Tracks", "Tracce", "Spor", "Spår"};
constexpr TLanguageStrings TextLogbooks = {"Logbooks",   "Logboeken", "Logbücher",  "Journaux de bord",
                                           "Cuadernos de bitácora", "Giornali di bordo", "Logbøger", "Loggböcker"};
constexpr TLanguageStrings TextCollections = {"Chart collections",     "Kaartcollecties",   "Kartensammlungen",
                                              "Collections de cartes", "Colecciones de cartas",
                                              "Raccolte di carte",     "Kortsamlinger",     "Sjökortssamlingar"};
constexpr TLanguageStrings TextProfiles = {
    "Waypoint profiles and route profiles (import/export profiles)",
    "Waypointprofielen en routeprofielen (import-/exportprofielen)",
    "Wegpunktprofile und Routenprofile (Import-/Exportprofile)",
    "Profils de waypoints et profils de routes (profils d'import/export)",
    "Perfiles de waypoints y perfiles de rutas (perfiles de importación/exportación)",
    "Profili dei waypoint e profili delle rotte (profili di importazione/esportazione)",
    "Waypointprofiler og ruteprofiler (import-/eksportprofiler)",
    "Waypointprofiler och ruttprofiler (import-/exportprofiler)"};
constexpr TLanguageStrings TextPolars = {"Polar diagrams",      "Polaire diagrammen", "Polardiagramme",
                                         "Diagrammes polaires", "Diagramas polares",  "Diagrammi polari",
                                         "Polardiagrammer",     "Polardiagram"};
constexpr TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
constexpr TLanguageStrings TextHelp = {"&Help (F1)", "&Help (F1)",  "&Hilfe (F1)", "&Aide (F1)",
                                       "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
constexpr TLanguageStrings TextBackupFile = {
    "backup file",    "back-upbestand",    "Sicherungsdatei",  "fichier de sauvegarde", "archivo de copia de seguridad",
    "file di backup", "sikkerhedskopifil", "säkerhetskopiefil"};
constexpr TLanguageStrings TextNoFolder = {
    "Please enter the whole path of the folder for the backup, beginning with /.",
    "Geef het volledige pad op van de map voor de back-up, beginnend met /.",
    "Bitte geben Sie den vollständigen Pfad des Ordners für die Sicherung ein, beginnend mit /.",
    "Veuillez saisir le chemin complet du dossier de la sauvegarde, commençant par /.",
    "Introduzca la ruta completa de la carpeta de la copia de seguridad, empezando por /.",
    "Inserite il percorso completo della cartella per il backup, che inizia con /.",
    "Angiv den fulde sti til mappen til sikkerhedskopien, begyndende med /.",
    "Ange den fullständiga sökvägen till mappen för säkerhetskopian, med början på /."};
constexpr TLanguageStrings TextFilter = {
    "Harvex 4 Backup (*.hvbu)",           "Harvex 4-back-up (*.hvbu)",   "Harvex 4-Sicherung (*.hvbu)",
    "Sauvegarde Harvex 4 (*.hvbu)",       "Copia de seguridad de Harvex 4 (*.hvbu)",
    "Backup di Harvex 4 (*.hvbu)",        "Harvex 4-sikkerhedskopi (*.hvbu)", "Harvex 4-säkerhetskopia (*.hvbu)"};
constexpr TLanguageStrings TextNewer = {
    "The selected backup file cannot be restored by this version of Harvex 4.\r\n\r\nThere might be a new version of "
    "Harvex 4 available.",
    "Het gekozen back-upbestand kan niet door deze versie van Harvex 4 worden teruggezet.\r\n\r\nMogelijk is er een "
    "nieuwe versie van Harvex 4 beschikbaar.",
    "Die gewählte Sicherungsdatei kann von dieser Version von Harvex 4 nicht wiederhergestellt werden.\r\n\r\n"
    "Möglicherweise ist eine neue Version von Harvex 4 verfügbar.",
    "Le fichier de sauvegarde choisi ne peut pas être restauré par cette version de Harvex 4.\r\n\r\nUne nouvelle "
    "version de Harvex 4 est peut-être disponible.",
    "Esta versión de Harvex 4 no puede restaurar el archivo de copia de seguridad seleccionado.\r\n\r\nPuede que haya "
    "una nueva versión de Harvex 4 disponible.",
    "Il file di backup selezionato non può essere ripristinato da questa versione di Harvex 4.\r\n\r\nPotrebbe essere "
    "disponibile una nuova versione di Harvex 4.",
    "Den valgte sikkerhedskopi kan ikke gendannes af denne version af Harvex 4.\r\n\r\nDer findes måske en ny version "
    "af Harvex 4.",
    "Den valda säkerhetskopian kan inte återställas av den här versionen av Harvex 4.\r\n\r\nDet kan finnas en ny "
    "version av Harvex 4."};
constexpr TLanguageStrings TextInvalid = {
    "The selected backup file is invalid.\r\n\r\nPlease select another backup file and try again.",
    "Het gekozen back-upbestand is ongeldig.\r\n\r\nKies een ander back-upbestand en probeer het opnieuw.",
    "Die gewählte Sicherungsdatei ist ungültig.\r\n\r\nBitte wählen Sie eine andere Sicherungsdatei und versuchen Sie "
    "es erneut.",
    "Le fichier de sauvegarde choisi n'est pas valide.\r\n\r\nChoisissez un autre fichier de sauvegarde et réessayez.",
    "El archivo de copia de seguridad seleccionado no es válido.\r\n\r\nSeleccione otro archivo y vuelva a intentarlo.",
    "Il file di backup selezionato non è valido.\r\n\r\nSelezionare un altro file di backup e riprovare.",
    "Den valgte sikkerhedskopi er ugyldig.\r\n\r\nVælg en anden sikkerhedskopi, og prøv igen.",
    "Den valda säkerhetskopian är ogiltig.\r\n\r\nVälj en annan säkerhetskopia och försök igen."};
constexpr TLanguageStrings TextNoFile = {
    "No backup file has been specified.\r\n\r\nSpecify a backup file and try again.",
    "Er is geen back-upbestand opgegeven.\r\n\r\nGeef een back-upbestand op en probeer het opnieuw.",
    "Es wurde keine Sicherungsdatei angegeben.\r\n\r\nGeben Sie eine Sicherungsdatei an und versuchen Sie es erneut.",
    "Aucun fichier de sauvegarde n'a été indiqué.\r\n\r\nIndiquez un fichier de sauvegarde et réessayez.",
    "No se ha indicado ningún archivo de copia de seguridad.\r\n\r\nIndique uno y vuelva a intentarlo.",
    "Non è stato specificato alcun file di backup.\r\n\r\nSpecificare un file di backup e riprovare.",
    "Der er ikke angivet nogen sikkerhedskopi.\r\n\r\nAngiv en sikkerhedskopi, og prøv igen.",
    "Ingen säkerhetskopia har angetts.\r\n\r\nAnge en säkerhetskopia och försök igen."};
constexpr TLanguageStrings TextNothingCreate = {
    "You haven't selected anything that will be added to the backup.\r\n\r\nSelect at least one item to add.",
    "U hebt niets gekozen dat aan de back-up wordt toegevoegd.\r\n\r\nKies minstens één onderdeel.",
    "Sie haben nichts gewählt, das in die Sicherung aufgenommen wird.\r\n\r\nWählen Sie mindestens ein Element.",
    "Vous n'avez rien choisi à ajouter à la sauvegarde.\r\n\r\nChoisissez au moins un élément.",
    "No ha seleccionado nada para añadir a la copia de seguridad.\r\n\r\nSeleccione al menos un elemento.",
    "Non è stato selezionato nulla da aggiungere al backup.\r\n\r\nSelezionare almeno un elemento.",
    "Du har ikke valgt noget, der skal med i sikkerhedskopien.\r\n\r\nVælg mindst ét element.",
    "Du har inte valt något som ska läggas till i säkerhetskopian.\r\n\r\nVälj minst ett objekt."};
constexpr TLanguageStrings TextOverwrite = {
    "The selected backup file already exists.\r\n\r\nDo you wish to overwrite this backup file?",
    "Het gekozen back-upbestand bestaat al.\r\n\r\nWilt u dit back-upbestand overschrijven?",
    "Die gewählte Sicherungsdatei ist bereits vorhanden.\r\n\r\nMöchten Sie diese Sicherungsdatei überschreiben?",
    "Le fichier de sauvegarde choisi existe déjà.\r\n\r\nVoulez-vous le remplacer ?",
    "El archivo de copia de seguridad seleccionado ya existe.\r\n\r\n¿Desea sobrescribirlo?",
    "Il file di backup selezionato esiste già.\r\n\r\nSovrascrivere questo file di backup?",
    "Den valgte sikkerhedskopi findes allerede.\r\n\r\nVil du overskrive den?",
    "Den valda säkerhetskopian finns redan.\r\n\r\nVill du skriva över den?"};
constexpr TLanguageStrings TextMissing = {
    "The selected backup file doesn't exist.\r\n\r\nSelect an existing backup file and try again.",
    "Het gekozen back-upbestand bestaat niet.\r\n\r\nKies een bestaand back-upbestand en probeer het opnieuw.",
    "Die gewählte Sicherungsdatei ist nicht vorhanden.\r\n\r\nWählen Sie eine vorhandene Sicherungsdatei und "
    "versuchen Sie es erneut.",
    "Le fichier de sauvegarde choisi n'existe pas.\r\n\r\nChoisissez un fichier existant et réessayez.",
    "El archivo de copia de seguridad seleccionado no existe.\r\n\r\nSeleccione uno existente y vuelva a intentarlo.",
    "Il file di backup selezionato non esiste.\r\n\r\nSelezionare un file di backup esistente e riprovare.",
    "Den valgte sikkerhedskopi findes ikke.\r\n\r\nVælg en eksisterende sikkerhedskopi, og prøv igen.",
    "Den valda säkerhetskopian finns inte.\r\n\r\nVälj en befintlig säkerhetskopia och försök igen."};
constexpr TLanguageStrings TextNothingRestore = {
    "You haven't selected anything that will be restored from the backup.\r\n\r\nSelect at least one item to restore.",
    "U hebt niets gekozen dat uit de back-up wordt teruggezet.\r\n\r\nKies minstens één onderdeel.",
    "Sie haben nichts gewählt, das aus der Sicherung wiederhergestellt wird.\r\n\r\nWählen Sie mindestens ein "
    "Element.",
    "Vous n'avez rien choisi à restaurer depuis la sauvegarde.\r\n\r\nChoisissez au moins un élément.",
    "No ha seleccionado nada para restaurar desde la copia de seguridad.\r\n\r\nSeleccione al menos un elemento.",
    "Non è stato selezionato nulla da ripristinare dal backup.\r\n\r\nSelezionare almeno un elemento.",
    "Du har ikke valgt noget, der skal gendannes fra sikkerhedskopien.\r\n\r\nVælg mindst ét element.",
    "Du har inte valt något som ska återställas från säkerhetskopian.\r\n\r\nVälj minst ett objekt."};
constexpr TLanguageStrings TextRestoreQuestion = {
    "Restoring a backup means all existing data will be overwritten.\r\n\r\nThis will also cause:\r\n- the "
    "communication to be closed\r\n- the track recording to be stopped\r\n- the current route to be stopped\r\n"
    "- the active logbook to be closed\r\n\r\nAre you sure you want to restore this backup?",
    "Bij het terugzetten van een back-up worden alle bestaande gegevens overschreven.\r\n\r\nDaarnaast wordt:\r\n- de "
    "communicatie gesloten\r\n- de trackregistratie gestopt\r\n- de huidige route gestopt\r\n- het actieve logboek "
    "gesloten\r\n\r\nWeet u zeker dat u deze back-up wilt terugzetten?",
    "Beim Wiederherstellen einer Sicherung werden alle vorhandenen Daten überschrieben.\r\n\r\nAußerdem wird:\r\n- "
    "die Kommunikation beendet\r\n- die Trackaufzeichnung beendet\r\n- die aktuelle Route beendet\r\n- das aktive "
    "Logbuch geschlossen\r\n\r\nMöchten Sie diese Sicherung wirklich wiederherstellen?",
    "Restaurer une sauvegarde remplace toutes les données existantes.\r\n\r\nCela entraîne aussi :\r\n- la fermeture "
    "de la communication\r\n- l'arrêt de l'enregistrement de la trace\r\n- l'arrêt de la route en cours\r\n- la "
    "fermeture du journal de bord actif\r\n\r\nVoulez-vous vraiment restaurer cette sauvegarde ?",
    "Restaurar una copia de seguridad sobrescribe todos los datos existentes.\r\n\r\nAdemás:\r\n- se cerrará la "
    "comunicación\r\n- se detendrá la grabación del track\r\n- se detendrá la ruta actual\r\n- se cerrará el cuaderno "
    "de bitácora activo\r\n\r\n¿Seguro que desea restaurar esta copia de seguridad?",
    "Il ripristino di un backup sovrascrive tutti i dati esistenti.\r\n\r\nInoltre:\r\n- la comunicazione verrà "
    "chiusa\r\n- la registrazione della traccia verrà fermata\r\n- la rotta corrente verrà fermata\r\n- il giornale "
    "di bordo attivo verrà chiuso\r\n\r\nRipristinare questo backup?",
    "Når en sikkerhedskopi gendannes, overskrives alle eksisterende data.\r\n\r\nDesuden:\r\n- lukkes "
    "kommunikationen\r\n- stoppes sporoptagelsen\r\n- stoppes den aktuelle rute\r\n- lukkes den aktive "
    "logbog\r\n\r\nEr du sikker på, at du vil gendanne denne sikkerhedskopi?",
    "När en säkerhetskopia återställs skrivs alla befintliga data över.\r\n\r\nDessutom:\r\n- stängs "
    "kommunikationen\r\n- stoppas spårinspelningen\r\n- stoppas den aktuella rutten\r\n- stängs den aktiva "
    "loggboken\r\n\r\nVill du verkligen återställa den här säkerhetskopian?"};

constexpr TLanguageStrings TextContentsLooking = {
    "Looking at the contents of this backup...",        "De inhoud van deze back-up wordt bekeken...",
    "Der Inhalt dieser Sicherung wird gelesen...",      "Lecture du contenu de cette sauvegarde...",
    "Leyendo el contenido de esta copia de seguridad...", "Lettura del contenuto di questo backup...",
    "Indholdet af denne sikkerhedskopi læses...",       "Innehållet i den här säkerhetskopian läses..."};
// %1 is filled with the whole seconds of FileDialogWait in InformationText.
constexpr TLanguageStrings TextContentsUnknown = {
    "The contents of this backup are not known: its file did not answer within %1 seconds. It may lie on a drive or "
    "network share that is switched off or out of reach. They are shown here as soon as it answers.",
    "De inhoud van deze back-up is niet bekend: het bestand antwoordde niet binnen %1 seconden. Misschien staat het "
    "op een schijf of netwerkshare die uit staat of niet bereikbaar is. De inhoud verschijnt hier zodra het "
    "antwoordt.",
    "Der Inhalt dieser Sicherung ist nicht bekannt: Die Datei hat nicht innerhalb von %1 Sekunden geantwortet. Sie "
    "liegt vielleicht auf einem Laufwerk oder einer Netzwerkfreigabe, das bzw. die ausgeschaltet oder nicht "
    "erreichbar ist. Der Inhalt erscheint hier, sobald sie antwortet.",
    "Le contenu de cette sauvegarde n'est pas connu : le fichier n'a pas répondu en %1 secondes. Il se trouve "
    "peut-être sur un disque ou un partage réseau éteint ou hors de portée. Le contenu s'affichera ici dès qu'il "
    "répondra.",
    "No se conoce el contenido de esta copia de seguridad: el archivo no respondió en %1 segundos. Puede que esté en "
    "una unidad o un recurso compartido de red apagado o fuera de alcance. El contenido aparecerá aquí en cuanto "
    "responda.",
    "Il contenuto di questo backup non è noto: il file non ha risposto entro %1 secondi. Potrebbe trovarsi su "
    "un'unità o una condivisione di rete spenta o non raggiungibile. Il contenuto verrà mostrato qui non appena "
    "risponde.",
    "Indholdet af denne sikkerhedskopi kendes ikke: filen svarede ikke inden for %1 sekunder. Den ligger måske på et "
    "drev eller et netværksshare, der er slukket eller uden for rækkevidde. Indholdet vises her, så snart den svarer.",
    "Innehållet i den här säkerhetskopian är inte känt: filen svarade inte inom %1 sekunder. Den kanske ligger på en "
    "enhet eller en nätverksresurs som är avstängd eller utom räckhåll. Innehållet visas här så snart den svarar."};

// Reads one string from the backup section of the application registry, passing Default on for a
// setting that is not there.
QString ReadSetting(const char* Name, const QString& Default = {}) {
  return AppRegReadStringDef(GetAppReg(), 1, RegKey, QLatin1String(Name), Default);
}

// A failed write is only logged as a warning; the dialog carries on either way.
void WriteSetting(const char* Name, const QString& Value) {
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, RegKey, QLatin1String(Name), Value, Error);
  if (Error) qWarning("%s", qUtf8Printable(KvErrorToStr(Error)));
}

// An empty folder stays empty, so "no folder" remains detectable; "/home/a" becomes "/home/a/" and
// "/home/a/" is left as it is.
QString WithSlash(const QString& Folder) {
  return Folder.isEmpty() || Folder.endsWith(u'/') ? Folder : Folder + u'/';
}

// Bold header label, named so it can be found by object name.
QLabel* HeaderLabel(QWidget* Parent, const char* Name) {
  auto* L = new QLabel(Parent);
  L->setObjectName(QLatin1String(Name));
  QFont F = L->font();
  F.setBold(true);
  L->setFont(F);
  return L;
}

// An edit showing Text shortened with an ellipsis to its width less 10 pixels, the whole text as
// its hint.
void ShowShortened(QLineEdit* Edit, const QString& Text) {
  const QString Native = QDir::toNativeSeparators(Text);
  // The width is clamped at zero, so an edit not yet laid out gets an empty elided text instead of
  // a negative width.
  Edit->setText(Edit->fontMetrics().elidedText(Native, Qt::ElideMiddle, std::max(0, Edit->width() - 10)));
  Edit->setToolTip(Native);
  // Puts the cursor at the start so the start of the path is what shows.
  Edit->setCursorPosition(0);
}

}  // namespace

// What a look at a backup file found.
struct TBackupFileLook {
  bool IsFile = false;
  // Bits of the kinds the backup holds, read from GetContents; 0 when there is no file or it could
  // not be opened.
  int32_t Contents = 0;
  QString Error;  // the file is there but no backup this program reads
  // Error code from ErrorToCode, or NavBackupErrorInvalid when the open failed without an error
  // object.
  int32_t Code = 0;
};

// One look at a backup file, made on a thread of its own, which may outlive every dialog.
struct TBackupContentsLook {
  // The full name of the file looked at, also the key of the look in LooksAway.
  QString FileName;
  // When the look began; a dialog that joins a running look waits only for what is left of
  // FileDialogWait.
  std::chrono::steady_clock::time_point Began;
  // The dialog that waits for the answer; under LooksAway().Lock.
  TFormBackup* Owner = nullptr;
};

namespace {

// The looks at backups that still wait for their file, by file name. Made once and never freed:
// a look may come back while the program ends.
struct TLooksAway {
  std::mutex Lock;
  // An entry is made by the first dialog to look at a file and erased by the look's thread once
  // the file answers.
  std::map<QString, std::shared_ptr<TBackupContentsLook>> Looks;
};

TLooksAway& LooksAway() {
  // The function-local static is initialised once, even when first reached from several threads at
  // once.
  static auto* Away = new TLooksAway;
  return *Away;
}

// Plain file and container calls, so that the look may run on any thread.
TBackupFileLook LookAtBackupFile(const QString& FileName) {
  TBackupFileLook Found;
  // No regular file at the name: IsFile stays false, Contents 0 and Error empty.
  if (!QFileInfo(FileName).isFile()) return Found;
  Found.IsFile = true;
  IKvError* E = nullptr;
  // Opens the backup only to read which kinds it holds.
  const TKvPtr<INavBackup> Backup = BackupOpen(FileName, NavBackupModeContents, E);
  if (!Backup) {
    Found.Error = KvErrorToStr(E);
    // Falling back to NavBackupErrorInvalid makes the caller show the invalid-file message rather
    // than the newer-version one.
    Found.Code = E ? ErrorToCode(E) : NavBackupErrorInvalid;
    return Found;
  }
  Found.Contents = Backup->GetContents();
  return Found;
}

}  // namespace

// Gives names of the form "Backup (dd-MMM-yyyy).hvbu" for the given date, with the month written
// as DateTimeText writes MMM.
QString DefaultBackupName(const QDate& Date) {
  return QStringLiteral("Backup (") + DateTimeText(QDateTime(Date, QTime(12, 0)), QStringLiteral("dd-MMM-yyyy")) +
         QStringLiteral(")") + Extension;
}

// The restore dialog starts from this file, read back as LastBackup in the constructor.
void RememberLastBackup(const QString& FileName) { WriteSetting("LastBackup", FileName); }

// Shows the dialog modally over the active window; only when it is accepted are FileName set to
// the full path and Contents to the chosen kind bits, and true returned.
bool TFormBackup::Execute(bool Restore, QString& FileName, uint32_t& Contents) {
  TFormBackup Form(Restore, QApplication::activeWindow());
  if (Form.exec() != QDialog::Accepted) return false;
  FileName = Form.FullName();
  Contents = static_cast<uint32_t>(Form.Contents());
  return true;
}

TFormBackup::TFormBackup(bool Restore, QWidget* Parent) : TFormScaled(Parent), FRestore(Restore) {
  setObjectName(QStringLiteral("FormBackup"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  FTabs = new QTabWidget(this);
  auto* Page = new QWidget(FTabs);
  Page->setObjectName(QStringLiteral("TabBackup"));
  FTabs->addTab(Page, QString());

  FLabelFile = HeaderLabel(Page, "LabelFile");
  FPanelBackupCreate = new QWidget(Page);
  FPanelBackupCreate->setObjectName(QStringLiteral("PanelBackupCreate"));
  FLabelFileName = new QLabel(FPanelBackupCreate);
  FEditBackupCreateFile = new QLineEdit(FPanelBackupCreate);
  FEditBackupCreateFile->setObjectName(QStringLiteral("EditBackupCreateFile"));
  FLabelFileLocation = new QLabel(FPanelBackupCreate);
  FEditBackupCreateFolder = new QLineEdit(FPanelBackupCreate);
  FEditBackupCreateFolder->setObjectName(QStringLiteral("EditBackupCreateFolder"));
  FButtonBackupCreateBrowse = new QPushButton(FPanelBackupCreate);
  FButtonBackupCreateBrowse->setObjectName(QStringLiteral("ButtonBackupCreateBrowse"));
  // Buttons in the dialog are kept from becoming default on focus, so Enter always means the
  // Backup button set as default below.
  FButtonBackupCreateBrowse->setAutoDefault(false);
  auto* CreateGrid = new QGridLayout(FPanelBackupCreate);
  CreateGrid->setContentsMargins(0, 0, 0, 0);
  CreateGrid->addWidget(FLabelFileName, 0, 0);
  CreateGrid->addWidget(FEditBackupCreateFile, 0, 1, 1, 2);
  CreateGrid->addWidget(FLabelFileLocation, 1, 0);
  CreateGrid->addWidget(FEditBackupCreateFolder, 1, 1);
  CreateGrid->addWidget(FButtonBackupCreateBrowse, 1, 2);
  CreateGrid->setColumnStretch(1, 1);
  FLabelFileName->setBuddy(FEditBackupCreateFile);

  FPanelBackupRestore = new QWidget(Page);
  FPanelBackupRestore->setObjectName(QStringLiteral("PanelBackupRestore"));
  FLabelFileNameRestore = new QLabel(FPanelBackupRestore);
  FEditBackupRestoreFile = new QLineEdit(FPanelBackupRestore);
  FEditBackupRestoreFile->setObjectName(QStringLiteral("EditBackupRestoreFile"));
  // The restore file can only be changed through the Open button and SelectFile.
  FEditBackupRestoreFile->setReadOnly(true);
  FButtonBackupRestoreOpen = new QPushButton(FPanelBackupRestore);
  FButtonBackupRestoreOpen->setObjectName(QStringLiteral("ButtonBackupRestoreOpen"));
  FButtonBackupRestoreOpen->setAutoDefault(false);
  auto* RestoreRow = new QHBoxLayout(FPanelBackupRestore);
  RestoreRow->setContentsMargins(0, 0, 0, 0);
  RestoreRow->addWidget(FLabelFileNameRestore);
  RestoreRow->addWidget(FEditBackupRestoreFile, 1);
  RestoreRow->addWidget(FButtonBackupRestoreOpen);

  FLabelContents = HeaderLabel(Page, "LabelContents");
  FImageInformation = new TImage(Page);
  FImageInformation->setObjectName(QStringLiteral("ImageInformation"));
  QImage Icon;
  LoadMessageIcon(mtInformation, true, 32, Icon, false);
  FImageInformation->SetPicture(Icon);
  RegisterNightScreenImage(NightScreen(), FImageInformation, true);
  FLabelInformation = new QLabel(Page);
  FLabelInformation->setObjectName(QStringLiteral("LabelInformation"));
  FLabelInformation->setWordWrap(true);

  const auto Box = [Page](const char* Name) {
    auto* B = new QCheckBox(Page);
    B->setObjectName(QLatin1String(Name));
    return B;
  };
  FCheckBoxBackupDatabase = Box("CheckBoxBackupDatabase");
  FCheckBoxBackupTracks = Box("CheckBoxBackupTracks");
  FCheckBoxBackupLogbooks = Box("CheckBoxBackupLogbooks");
  FCheckBoxBackupCollections = Box("CheckBoxBackupCollections");
  FCheckBoxBackupProfiles = Box("CheckBoxBackupProfiles");
  FCheckBoxBackupPolars = Box("CheckBoxBackupPolars");
  // Polar diagrams get no visible box: their bits are set in CheckBoxBackupClick.
  FCheckBoxBackupPolars->hide();

  auto* PageLayout = new QVBoxLayout(Page);
  PageLayout->addWidget(FLabelFile);
  auto* FileIndent = new QVBoxLayout;
  FileIndent->setContentsMargins(16, 0, 0, 0);
  FileIndent->addWidget(FPanelBackupCreate);
  FileIndent->addWidget(FPanelBackupRestore);
  PageLayout->addLayout(FileIndent);
  PageLayout->addSpacing(8);
  PageLayout->addWidget(FLabelContents);
  auto* Info = new QHBoxLayout;
  Info->setContentsMargins(16, 0, 0, 0);
  Info->addWidget(FImageInformation, 0, Qt::AlignTop);
  Info->addWidget(FLabelInformation, 1);
  PageLayout->addLayout(Info);
  auto* Boxes = new QVBoxLayout;
  // The boxes are indented past the information icon: 16 for the indent, 32 for the icon and 6 for
  // the gap, 54 pixels in all, so they line up under the information text.
  Boxes->setContentsMargins(16 + 32 + 6, 0, 0, 0);
  // The boxes stand 25 pixels apart.
  Boxes->setSpacing(std::max(0, 25 - FCheckBoxBackupDatabase->sizeHint().height()));
  for (QCheckBox* B : {FCheckBoxBackupDatabase, FCheckBoxBackupTracks, FCheckBoxBackupLogbooks,
                       FCheckBoxBackupCollections, FCheckBoxBackupProfiles, FCheckBoxBackupPolars}) {
    Boxes->addWidget(B);
    // Every box calls the same handler, which rereads all boxes.
    connect(B, &QCheckBox::clicked, this, [this] { CheckBoxBackupClick(); });
  }
  PageLayout->addLayout(Boxes);
  PageLayout->addStretch(1);

  FButtonHelp = new QPushButton(this);
  FButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
  FButtonHelp->setAutoDefault(false);
  FButtonBackup = new QPushButton(this);
  FButtonBackup->setObjectName(QStringLiteral("ButtonBackup"));
  FButtonBackup->setDefault(true);
  FButtonClose = new QPushButton(this);
  FButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  FButtonClose->setAutoDefault(false);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FButtonHelp);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonBackup);
  Buttons->addWidget(FButtonClose);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FTabs, 1);
  Main->addLayout(Buttons);

  connect(FButtonBackupCreateBrowse, &QPushButton::clicked, this, [this] { ButtonBackupCreateBrowseClick(); });
  // Both buttons share the handler, which picks a folder dialog or a file dialog from FRestore.
  connect(FButtonBackupRestoreOpen, &QPushButton::clicked, this, [this] { ButtonBackupCreateBrowseClick(); });
  // textEdited comes only from the user, not from setText, so UpdateButtons writing the edit does
  // not call back here.
  connect(FEditBackupCreateFile, &QLineEdit::textEdited, this, [this] { EditBackupCreateFileChange(); });
  // Leaving the edit or pressing Enter adds the extension.
  connect(FEditBackupCreateFile, &QLineEdit::editingFinished, this, [this] { EditBackupCreateFileExit(); });
  connect(FEditBackupCreateFolder, &QLineEdit::textEdited, this, [this] { EditBackupCreateFolderChange(); });
  // accept goes through the done override, so FormCloseQuery decides whether the dialog really
  // closes.
  connect(FButtonBackup, &QPushButton::clicked, this, &QDialog::accept);
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(FButtonHelp, &QPushButton::clicked, this, [this] { HTMLHelper().ShowContext(FRestore ? HelpRestore : HelpCreate); });
  // F1 clicks the Help button, so both take the same path.
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, FButtonHelp, &QPushButton::click);

  if (!FRestore) {
    // A create dialog starts with today's default name, the remembered folder and every kind
    // ticked.
    FFileName = DefaultBackupName(QDate::currentDate());
    FFolder = WithSlash(ReadSetting("BackupFolder"));
    if (FFolder.isEmpty()) {
      // Without a remembered folder the user's documents folder is used.
      FFolder = WithSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
      // A new user's documents folder may not be made yet: no backup could be made there.
      if (!QFileInfo(FFolder).isDir()) FFolder = WithSlash(QDir::homePath());
    }
    FContents = NavBackupAll;
  } else {
    // A restore dialog starts from the last backup made or chosen, split into file name and
    // folder.
    const QFileInfo Last(ReadSetting("LastBackup"));
    if (!Last.fileName().isEmpty()) {
      FFileName = Last.fileName();
      FFolder = WithSlash(Last.absolutePath());
    }
    // The timer exists only in restore mode; SelectFile checks for it.
    FLookTimer = new QTimer(this);
    FLookTimer->setSingleShot(true);
    connect(FLookTimer, &QTimer::timeout, this, [this] { LookOverdue(); });
    // Started before UpdateContents below, so the boxes first show the looking state.
    LookAtLastBackup();
  }
  // Resizes of the restore file edit re-shorten the name shown in it.
  FEditBackupRestoreFile->installEventFilter(this);
  FPanelBackupCreate->setVisible(!FRestore);
  FPanelBackupRestore->setVisible(FRestore);
  SetLanguageTexts();
  FEditBackupCreateFile->setText(FFileName);
  ShowFolder();
  UpdateContents();
  UpdateButtons();
  // At least 520 by 420 pixels, or larger when the contents need it.
  resize(std::max(520, sizeHint().width()), std::max(420, sizeHint().height()));
}

TFormBackup::~TFormBackup() {
  // Leaving the look first makes sure a thread that answers later posts nothing to this dialog.
  LeaveLook();
  UnregisterNightScreenImage(NightScreen(), FImageInformation);
}

void TFormBackup::LookAtLastBackup() {
  // Without a file name no thread and no timer are started.
  if (FFileName.isEmpty()) return;
  const QString FileName = FullName();
  FContentsKnown = TContentsKnown::Looking;
  bool Start = false;
  {
    TLooksAway& Away = LooksAway();
    const std::lock_guard Guard(Away.Lock);
    // operator[] makes an empty slot when no look for this file is running.
    std::shared_ptr<TBackupContentsLook>& Look = Away.Looks[FileName];
    // A look from an earlier dialog that still waits is joined: a share that stays dead holds
    // one thread, not one a dialog.
    if (!Look) {
      Look = std::make_shared<TBackupContentsLook>();
      Look->FileName = FileName;
      Look->Began = std::chrono::steady_clock::now();
      Start = true;
    }
    // The newest dialog becomes the owner even of a joined look; an earlier dialog that joined the
    // same look then gets no answer, and its own timer marks the contents unknown.
    Look->Owner = this;
    FLook = Look;
  }
  if (Start) {
    try {
      // The thread holds its own shared pointer to the look, which keeps the look alive after
      // every dialog has gone.
      std::thread([Look = FLook] {
        const TBackupFileLook Found = LookAtBackupFile(Look->FileName);
        TLooksAway& Away = LooksAway();
        const std::lock_guard Guard(Away.Lock);
        // Erased before answering, so a dialog that opens after this starts a new look instead of
        // joining a finished one.
        Away.Looks.erase(Look->FileName);
        // Posted under the lock, so that the dialog cannot be gone meanwhile (LeaveLook).
        if (TFormBackup* Owner = Look->Owner)
          QMetaObject::invokeMethod(
              Owner, [Owner, Look, Found] { Owner->ContentsLooked(Look.get(), Found); }, Qt::QueuedConnection);
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the contents stay unknown rather than be looked at here.
      LeaveLook();
      const std::lock_guard Guard(LooksAway().Lock);
      // The slot made above is erased too, so the next dialog tries to start a thread again.
      LooksAway().Looks.erase(FileName);
    }
  }
  // The wait counts from the look's start: with FileDialogWait at 5 seconds and a look begun 3
  // seconds ago the timer gets 2 seconds, and a look older than the wait fires it at once. Without
  // a look the full wait is used.
  const auto Waited = std::chrono::steady_clock::now() - (FLook ? FLook->Began : std::chrono::steady_clock::now());
  const auto Left = FileDialogWait() - std::chrono::duration_cast<std::chrono::milliseconds>(Waited);
  FLookTimer->start(std::max<std::chrono::milliseconds>(Left, std::chrono::milliseconds::zero()));
}

void TFormBackup::ContentsLooked(const TBackupContentsLook* Look, const TBackupFileLook& Found) {
  // Answers for a look this dialog has left, or for one replaced by another choice, are dropped.
  if (Look != FLook.get()) return;
  FLook.reset();
  FLookTimer->stop();
  FContentsKnown = TContentsKnown::Known;
  FFileThere = Found.IsFile;
  FContents = Found.Error.isEmpty() ? Found.Contents : 0;  // an error gives 0, without a message
  // What the file holds is kept apart from what is ticked; CheckBoxBackupClick needs it for the
  // polar diagrams.
  FBackupContents = FContents;
  UpdateContents();
  UpdateButtons();
}

// Only a look still waiting turns to unknown. FLook is kept, so a late answer still comes through
// ContentsLooked and fills the boxes, as the unknown text promises.
void TFormBackup::LookOverdue() {
  if (FContentsKnown != TContentsKnown::Looking) return;
  FContentsKnown = TContentsKnown::Unknown;
  UpdateContents();
  UpdateButtons();
}

// Owner is cleared under the same lock the thread takes to read it, so after this the thread
// cannot post to this dialog; a look now owned by a newer dialog is left to that dialog.
void TFormBackup::LeaveLook() {
  if (!FLook) return;
  {
    const std::lock_guard Guard(LooksAway().Lock);
    if (FLook->Owner == this) FLook->Owner = nullptr;
  }
  FLook.reset();
}

// Sets every visible text for the current language; the button and title differ between create and
// restore.
void TFormBackup::SetLanguageTexts() {
  setWindowTitle(LangStr(FRestore ? TextRestore : TextCreate));
  FButtonBackup->setText(LangStr(FRestore ? TextRestore : TextCreate));
  FLabelInformation->setText(InformationText());
  FTabs->setTabText(0, LangStr(TextTab));
  FLabelFileName->setText(LangStr(TextName));
  FLabelFileNameRestore->setText(LangStr(TextName));
  FLabelFileLocation->setText(LangStr(TextLocation));
  FButtonBackupCreateBrowse->setText(LangStr(TextBrowse));
  FButtonBackupRestoreOpen->setText(LangStr(TextOpen));
  FLabelFile->setText(LangStr(TextFile));
  FLabelContents->setText(LangStr(TextContents));
  FCheckBoxBackupDatabase->setText(LangStr(TextDatabase));
  FCheckBoxBackupTracks->setText(LangStr(TextTracks));
  FCheckBoxBackupLogbooks->setText(LangStr(TextLogbooks));
  FCheckBoxBackupCollections->setText(LangStr(TextCollections));
  FCheckBoxBackupProfiles->setText(LangStr(TextProfiles));
  FCheckBoxBackupPolars->setText(LangStr(TextPolars));
  FButtonClose->setText(LangStr(TextClose));
  FButtonHelp->setText(LangStr(TextHelp));
}

// Opens the file on the calling thread and waits for it, unlike the look at the last backup. With
// no file name it returns an empty result: no error, no file, 0.
int32_t TFormBackup::ReadBackupContents(QString& Error, int32_t& Code, bool* IsFile) const {
  const TBackupFileLook Found = FFileName.isEmpty() ? TBackupFileLook() : LookAtBackupFile(FullName());
  Error = Found.Error;
  Code = Found.Code;
  if (IsFile) *IsFile = Found.IsFile;
  return Found.Contents;
}

// Looking and unknown states replace the instruction with a status text; only known contents show
// the create or restore instruction.
QString TFormBackup::InformationText() const {
  switch (FContentsKnown) {
    case TContentsKnown::Looking:
      return LangStr(TextContentsLooking);
    case TContentsKnown::Unknown:
      return LangStr(TextContentsUnknown)
          .arg(std::chrono::duration_cast<std::chrono::seconds>(FileDialogWait()).count());
    case TContentsKnown::Known:
      break;
  }
  return LangStr(FRestore ? TextInfoRestore : TextInfoCreate);
}

bool TFormBackup::FileThere() const {
  // Never a look at the file itself here: it runs at every resize, and the file may lie on a share
  // that stopped answering.
  return FRestore ? !FFileName.isEmpty() && FContentsKnown == TContentsKnown::Known && FFileThere
                  : !FFileName.isEmpty();
}

void TFormBackup::UpdateContents() {
  // Set while the boxes are written from FContents, so CheckBoxBackupClick ignores any click it
  // receives meanwhile.
  FSettingBoxes = true;
  const bool There = FileThere();
  const bool Unknown = FContentsKnown != TContentsKnown::Known;
  // While the contents are not known the information says why, in its place (so that nothing
  // moves when they come in at once).
  FLabelInformation->setEnabled(There || Unknown);
  FLabelInformation->setText(InformationText());
  const auto Set = [&](QCheckBox* B, int32_t Bits) {
    // Half ticked while unknown: neither in the backup nor not.
    if (Unknown) {
      B->setCheckState(Qt::PartiallyChecked);
      B->setEnabled(false);
      return;
    }
    // A box covering two bits is ticked when either is set; a backup holding only
    // NavBackupWaypointProfiles still ticks the profiles box.
    const bool In = (FContents & Bits) != 0;
    // Tristate is switched off again, so a box left half ticked by the unknown state becomes a
    // plain box.
    B->setTristate(false);
    B->setChecked(In);
    // In restore mode kinds the backup does not hold stay disabled; in create mode every box is
    // enabled once a file name is set.
    B->setEnabled(There && (!FRestore || In));
  };
  Set(FCheckBoxBackupDatabase, NavBackupDatabase);
  Set(FCheckBoxBackupTracks, NavBackupTracks);
  Set(FCheckBoxBackupLogbooks, NavBackupLogbooks);
  Set(FCheckBoxBackupCollections, NavBackupCollections);
  Set(FCheckBoxBackupProfiles, NavBackupRouteProfiles | NavBackupWaypointProfiles);
  // Kept hidden here too, as each update runs over all boxes.
  FCheckBoxBackupPolars->hide();
  FSettingBoxes = false;
}

void TFormBackup::CheckBoxBackupClick() {
  if (FSettingBoxes) return;
  // The profiles box sets or clears both profile bits together.
  const auto Take = [this](QCheckBox* B, int32_t Bits) {
    if (B->isChecked()) FContents |= Bits;
    else FContents &= ~Bits;
  };
  Take(FCheckBoxBackupCollections, NavBackupCollections);
  Take(FCheckBoxBackupDatabase, NavBackupDatabase);
  Take(FCheckBoxBackupLogbooks, NavBackupLogbooks);
  Take(FCheckBoxBackupProfiles, NavBackupRouteProfiles | NavBackupWaypointProfiles);
  Take(FCheckBoxBackupTracks, NavBackupTracks);
  // The polar diagrams have no box of their own. They go with every backup, whatever is clicked; a
  // restore changes only the kinds ticked, so they come back only when everything the backup holds
  // is ticked (else a restore of logbooks would put aside a polar diagram made since).
  if (!FRestore) {
    // Every backup made includes the polar diagrams.
    FContents |= NavBackupPolars;
  } else {
    const int32_t Boxed = FBackupContents & ~NavBackupPolars;
    // Example: the backup holds Database, Tracks and Polars, so Boxed is Database and Tracks. With
    // both ticked the Polars bit is added from the backup; with Tracks unticked the test fails and
    // Polars is cleared.
    FContents = (FContents & Boxed) == Boxed ? FContents | (FBackupContents & NavBackupPolars)
                                             : FContents & ~NavBackupPolars;
  }
  UpdateButtons();
}

void TFormBackup::UpdateButtons() {
  // A typed folder that is not there yet is made (when the user agrees) as the backup starts.
  const bool There = FRestore ? FileThere() : !FFileName.isEmpty() && !FFolder.isEmpty();
  bool AnyBox = false;
  // The hidden polars box is left out, so polar diagrams alone never enable the button.
  for (const QCheckBox* B : {FCheckBoxBackupDatabase, FCheckBoxBackupTracks, FCheckBoxBackupLogbooks,
                             FCheckBoxBackupCollections, FCheckBoxBackupProfiles})
    AnyBox = AnyBox || B->isChecked();
  FButtonBackup->setEnabled(There && AnyBox);
  // Written only when it differs, so typing is not disturbed; setText here does not emit
  // textEdited.
  if (FEditBackupCreateFile->text() != FFileName) FEditBackupCreateFile->setText(FFileName);
  if (FRestore) {
    // A file not yet known to be there is named all the same: the user sees which backup it is.
    if (There || (FContentsKnown != TContentsKnown::Known && !FFileName.isEmpty()))
      ShowShortened(FEditBackupRestoreFile, FullName());
    else {
      FEditBackupRestoreFile->clear();
      FEditBackupRestoreFile->setToolTip(QString());
    }
  }
}

// In create mode a folder is picked and the file keeps its typed name; in restore mode a backup
// file is picked.
void TFormBackup::ButtonBackupCreateBrowseClick() {
  if (!FRestore) {
    TBrowseFolderDialog Browse;
    Browse.Folder = FFolder;
    Browse.Kind = bkSave;
    Browse.Options = bfNewFolder | bfNoReadOnlyReturn;
    if (Browse.Execute(this)) SelectFolder(Browse.Folder);
    return;
  }
  // The file dialog opens in the remembered backup folder, or the home folder when none is
  // remembered, with the current file name filled in.
  const QString Start = WithSlash(FileDialogFolder(ReadSetting("BackupFolder", QDir::homePath()))) + FFileName;
  const QString File = QFileDialog::getOpenFileName(this, LangStr(TextRestore), Start, LangStr(TextFilter));
  if (!File.isEmpty()) SelectFile(File);
}

void TFormBackup::SelectFolder(const QString& Folder) {
  // Cleaned, given its slash and remembered at once, before the backup is made.
  FFolder = WithSlash(QDir::cleanPath(Folder));
  WriteSetting("BackupFolder", FFolder);
  ShowFolder();
  UpdateContents();
  UpdateButtons();
}

void TFormBackup::ShowFolder() {
  const QString Native = QDir::toNativeSeparators(FFolder);
  FEditBackupCreateFolder->setText(Native);
  FEditBackupCreateFolder->setToolTip(Native);
  FEditBackupCreateFolder->setCursorPosition(0);
}

void TFormBackup::EditBackupCreateFolderChange() {
  QString Typed = FEditBackupCreateFolder->text().trimmed();
  // "~" and "~/x" are expanded to the home folder: "~/Backups" becomes the home path plus
  // "/Backups". Other uses of "~" are kept as typed.
  if (Typed == u"~" || Typed.startsWith(QStringLiteral("~/"))) Typed = QDir::homePath() + Typed.mid(1);
  // An emptied edit clears FFolder, which keeps the Backup button off.
  FFolder = Typed.isEmpty() ? QString() : WithSlash(QDir::fromNativeSeparators(Typed));
  FEditBackupCreateFolder->setToolTip(QDir::toNativeSeparators(FFolder));
  UpdateButtons();
}

void TFormBackup::SelectFile(const QString& FileName) {
  // The user's choice stands: the last backup's look, should it answer later, shows nothing here.
  LeaveLook();
  // The timer of the last backup's look is stopped, so it cannot mark the chosen file's contents
  // unknown.
  if (FLookTimer) FLookTimer->stop();
  const QFileInfo Info(FileName);
  FFileName = Info.fileName();
  FFolder = WithSlash(Info.absolutePath());
  QString Error;
  int32_t Code = 0;
  // Read on this thread, at once, because the user has just chosen the file.
  FContents = ReadBackupContents(Error, Code, &FFileThere);
  FContentsKnown = TContentsKnown::Known;
  // On an error the file name is cleared, the boxes and buttons are updated first so the cleared
  // state shows behind the message, and the newer-version code picks its own text.
  if (!Error.isEmpty()) {
    FContents = 0;
    FFileName.clear();
    UpdateContents();
    UpdateButtons();
    MessageDlg(LangStr(Code == NavBackupErrorNewer ? TextNewer : TextInvalid), mtError, {mbOK}, 0);
  }
  // FBackupContents follows FContents, which is 0 after an error.
  FBackupContents = FContents;
  // The folder is remembered whether or not the file could be read.
  WriteSetting("BackupFolder", FFolder);
  UpdateContents();
  UpdateButtons();
}

void TFormBackup::EditBackupCreateFileChange() {
  // Tracked on every keystroke so the Backup button follows; the extension is added only when the
  // edit is left.
  FFileName = FEditBackupCreateFile->text();
  UpdateContents();
  UpdateButtons();
}

void TFormBackup::EditBackupCreateFileExit() {
  FFileName = FEditBackupCreateFile->text();
  // "Weekly" becomes "Weekly.hvbu"; "Weekly.HVBU" is kept as it is.
  if (!FFileName.isEmpty() && !FFileName.endsWith(Extension, Qt::CaseInsensitive)) FFileName += Extension;
  WriteSetting("BackupFile", FFileName);
  UpdateContents();
  UpdateButtons();
}

// Returns false to keep the dialog open. It checks the file name and known contents, then in
// create mode the chosen kinds, folder and overwrite, and in restore mode the file, the chosen
// kinds and a final confirmation.
bool TFormBackup::FormCloseQuery() {
  // Applies the extension even when the name edit still has focus as Backup is pressed.
  if (!FRestore) EditBackupCreateFileExit();
  if (FFileName.isEmpty()) {
    MessageDlg(LangStr(TextNoFile), mtError, {mbOK}, 0);
    return false;
  }
  // Nothing can be restored from a file whose contents are not known (the button is off then).
  if (FContentsKnown != TContentsKnown::Known) {
    MessageDlg(InformationText(), mtError, {mbOK}, 0);
    return false;
  }
  // The polar diagrams alone are nothing the user chose.
  const bool NothingChosen = (FContents & ~NavBackupPolars) == 0;
  if (!FRestore) {
    if (NothingChosen) {
      MessageDlg(LangStr(TextNothingCreate), mtError, {mbOK}, 0);
      return false;
    }
    // A relative folder would land wherever the program happens to run.
    if (!QDir::isAbsolutePath(FFolder)) {
      MessageDlg(LangStr(TextNoFolder), mtError, {mbOK}, 0);
      FEditBackupCreateFolder->setFocus();
      return false;
    }
    // The folder is cleaned before the check, so that "/a/b/../c" is checked as "/a/c/".
    FFolder = WithSlash(QDir::cleanPath(FFolder));
    if (!CheckDestinationFolder(FFolder, LangStr(TextBackupFile), 0)) {
      FEditBackupCreateFolder->setFocus();
      return false;
    }
    WriteSetting("BackupFolder", FFolder);
    // An existing file is overwritten only after Yes; No keeps the dialog open.
    if (QFileInfo::exists(FullName()))
      return MessageDlg(LangStr(TextOverwrite), mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
    return true;
  }
  // Checked again at the moment of accepting, since the file may have gone since it was looked at.
  if (!QFileInfo(FullName()).isFile()) {
    MessageDlg(LangStr(TextMissing), mtError, {mbOK}, 0);
    return false;
  }
  if (NothingChosen) {
    MessageDlg(LangStr(TextNothingRestore), mtError, {mbOK}, 0);
    return false;
  }
  // The restore goes ahead only after Yes to the warning; No keeps the dialog open.
  return MessageDlg(LangStr(TextRestoreQuestion), mtWarning, {mbYes, mbNo}, 0) == mrYes;
}

void TFormBackup::done(int Result) {
  // Only accepting is checked; Close and Escape reject and close without questions.
  if (Result == QDialog::Accepted && !FormCloseQuery()) return;
  TFormScaled::done(Result);
}

bool TFormBackup::eventFilter(QObject* Watched, QEvent* Event) {
  // The shortened folder and file names follow their edits' widths.
  if (Event->type() == QEvent::Resize && (Watched == FEditBackupCreateFolder || Watched == FEditBackupRestoreFile))
    UpdateButtons();
  // The event is passed on, so the edit still handles its resize normally.
  return TFormScaled::eventFilter(Watched, Event);
}
