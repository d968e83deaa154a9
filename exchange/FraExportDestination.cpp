/*
 * Lets the user choose where an export is written: a folder or a file name, plus a text format
 * profile for the waypoint and route kinds. SetKind picks one of six kinds and, from it, the
 * texts, the extension, the profile manager and whether the profile row shows. The folder and the
 * chosen profile are written to the application registry as soon as they change, so the next
 * export starts from them. Validate turns the entry into an absolute folder and file name, runs
 * CheckDestinationFolder on the folder and asks before overwriting; FFileName and FFolder change
 * only when every check passes.
 */
#include "FraExportDestination.h"

#include "ExportTexts.h"
#include "FormatProfileTexts.h"
#include "FrmFormatProfileManager.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/Harvex4FormatTypes.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Passed with SettingsKey to every registry read and write in this file.
constexpr int RootProgram = 1;
// The folder and the two profile names below are kept as values under this key.
const QString SettingsKey = QStringLiteral("Desktop\\Export");
const QString SettingFolder = QStringLiteral("ExportFolder");
// Holds a profile name, or an empty name for the default profile; see SelectProfile.
const QString SettingProfileWaypoint = QStringLiteral("ProfileWaypoint");
const QString SettingProfileRoute = QStringLiteral("ProfileRoute");

// Per kind 1..6.
constexpr TLanguageStrings TextLabels[6] = {
    {"Harvex 4 data file", "Harvex 4 databestand", "Harvex 4 Datendatei", "Fichier de données Harvex 4",
     "Archivo de datos Harvex 4", "File di dati Harvex 4", "Harvex 4 datafil", "Harvex 4 datafil"},
    {"GPS exchange file", "GPS-uitwisselingsbestand", "GPS-Austauschdatei", "Fichier d'échange GPS",
     "Archivo de intercambio GPS", "File di scambio GPS", "GPS-udvekslingsfil", "GPS-utbytesfil"},
    {"Destination folder", "Doelmap", "Zielordner", "Dossier de destination", "Carpeta de destino",
     "Cartella di destinazione", "Destinationsmappe", "Målmapp"},
    {"Waypoint file name", "Waypointbestandsnaam", "Name der Wegpunktdatei", "Nom du fichier de waypoints",
     "Nombre del archivo de waypoints", "Nome del file di waypoint", "Waypointfilnavn", "Waypointfilnamn"},
    {"Route folder", "Routemap", "Routenordner", "Dossier des routes", "Carpeta de rutas", "Cartella delle rotte",
     "Rutemappe", "Ruttmapp"},
    {"Destination folder", "Doelmap", "Zielordner", "Dossier de destination", "Carpeta de destino",
     "Cartella di destinazione", "Destinationsmappe", "Målmapp"}};
// Shown in the page's information label for the current kind.
constexpr TLanguageStrings TextInformation[6] = {
    {"Specify the Harvex 4 data file where the data must be exported to",
     "Geef het Harvex 4 databestand op waarnaar de gegevens geëxporteerd moeten worden",
     "Geben Sie die Harvex 4 Datendatei an, in die die Daten exportiert werden sollen",
     "Indiquez le fichier de données Harvex 4 vers lequel les données doivent être exportées",
     "Indique el archivo de datos Harvex 4 al que se deben exportar los datos",
     "Indicate il file di dati Harvex 4 in cui esportare i dati",
     "Angiv den Harvex 4 datafil, som dataene skal eksporteres til",
     "Ange den Harvex 4 datafil som data ska exporteras till"},
    {"Specify the GPS exchange file name where the data must be exported to",
     "Geef de naam op van het GPS-uitwisselingsbestand waarnaar de gegevens geëxporteerd moeten worden",
     "Geben Sie den Namen der GPS-Austauschdatei an, in die die Daten exportiert werden sollen",
     "Indiquez le nom du fichier d'échange GPS vers lequel les données doivent être exportées",
     "Indique el nombre del archivo de intercambio GPS al que se deben exportar los datos",
     "Indicate il nome del file di scambio GPS in cui esportare i dati",
     "Angiv navnet på den GPS-udvekslingsfil, som dataene skal eksporteres til",
     "Ange namnet på den GPS-utbytesfil som data ska exporteras till"},
    {"Specify the destination folder where the polar diagrams must be exported to",
     "Geef de doelmap op waarnaar de polaire diagrammen geëxporteerd moeten worden",
     "Geben Sie den Zielordner an, in den die Polardiagramme exportiert werden sollen",
     "Indiquez le dossier de destination vers lequel les diagrammes polaires doivent être exportés",
     "Indique la carpeta de destino a la que se deben exportar los diagramas polares",
     "Indicate la cartella di destinazione in cui esportare i diagrammi polari",
     "Angiv den destinationsmappe, som polardiagrammerne skal eksporteres til",
     "Ange den målmapp som polardiagrammen ska exporteras till"},
    {"Specify the waypoint file name and the waypoint profile that must be used to export",
     "Geef de naam van het waypointbestand en het waypointprofiel op dat voor de export gebruikt moet worden",
     "Geben Sie den Namen der Wegpunktdatei und das Wegpunktprofil für den Export an",
     "Indiquez le nom du fichier de waypoints et le profil de waypoints à utiliser pour l'exportation",
     "Indique el nombre del archivo de waypoints y el perfil de waypoints que se usará para exportar",
     "Indicate il nome del file di waypoint e il profilo di waypoint da usare per l'esportazione",
     "Angiv navnet på waypointfilen og den waypointprofil, der skal bruges til eksporten",
     "Ange namnet på waypointfilen och den waypointprofil som ska användas vid exporten"},
    {"Specify the route folder and the route profile that must be used to export",
     "Geef de routemap en het routeprofiel op dat voor de export gebruikt moet worden",
     "Geben Sie den Routenordner und das Routenprofil für den Export an",
     "Indiquez le dossier des routes et le profil de routes à utiliser pour l'exportation",
     "Indique la carpeta de rutas y el perfil de rutas que se usará para exportar",
     "Indicate la cartella delle rotte e il profilo di rotta da usare per l'esportazione",
     "Angiv rutemappen og den ruteprofil, der skal bruges til eksporten",
     "Ange ruttmappen och den ruttprofil som ska användas vid exporten"},
    {"Specify the destination folder where the tracks must be exported to",
     "Geef de doelmap op waarnaar de tracks geëxporteerd moeten worden",
     "Geben Sie den Zielordner an, in den die Tracks exportiert werden sollen",
     "Indiquez le dossier de destination vers lequel les traces doivent être exportées",
     "Indique la carpeta de destino a la que se deben exportar los tracks",
     "Indicate la cartella di destinazione in cui esportare le tracce",
     "Angiv den destinationsmappe, som sporene skal eksporteres til",
     "Ange den målmapp som spåren ska exporteras till"}};
// Fills the %1 of the name, folder and overwrite messages, so each message names the kind of file
// being exported.
constexpr TLanguageStrings TextNouns[6] = {
    {"Harvex 4 data file", "Harvex 4 databestand", "Harvex 4 Datendatei", "fichier de données Harvex 4",
     "archivo de datos Harvex 4", "file di dati Harvex 4", "Harvex 4 datafil", "Harvex 4 datafil"},
    {"GPS exchange file", "GPS-uitwisselingsbestand", "GPS-Austauschdatei", "fichier d'échange GPS",
     "archivo de intercambio GPS", "file di scambio GPS", "GPS-udvekslingsfil", "GPS-utbytesfil"},
    {"polar diagram file", "polaire diagrambestand", "Polardiagrammdatei", "fichier de diagramme polaire",
     "archivo de diagrama polar", "file di diagramma polare", "polardiagramfil", "polardiagramfil"},
    {"waypoint file", "waypointbestand", "Wegpunktdatei", "fichier de waypoints", "archivo de waypoints",
     "file di waypoint", "waypointfil", "waypointfil"},
    {"route file", "routebestand", "Routendatei", "fichier de route", "archivo de ruta", "file di rotta", "rutefil",
     "ruttfil"},
    {"track file", "trackbestand", "Trackdatei", "fichier de trace", "archivo de track", "file di traccia", "sporfil",
     "spårfil"}};
// Validate appends the extension for the current kind to the base name. Any suffix the user typed
// is replaced, so "trip.gpx" entered for kind 1 is written as "trip.hvdb".
const char* const Extensions[6] = {".hvdb", ".gpx", ".spd", ".txt", ".txt", ".trk"};
// The filter for the save file dialog. Only the kinds that write one file open that dialog.
constexpr TLanguageStrings TextFilters[6] = {
    {"Harvex 4 Database (*.hvdb)", "Harvex 4 database (*.hvdb)", "Harvex 4 Datenbank (*.hvdb)",
     "Base de données Harvex 4 (*.hvdb)", "Base de datos Harvex 4 (*.hvdb)", "Database Harvex 4 (*.hvdb)",
     "Harvex 4 database (*.hvdb)", "Harvex 4 databas (*.hvdb)"},
    {"GPS exchange file (*.gpx)", "GPS-uitwisselingsbestand (*.gpx)", "GPS-Austauschdatei (*.gpx)",
     "Fichier d'échange GPS (*.gpx)", "Archivo de intercambio GPS (*.gpx)", "File di scambio GPS (*.gpx)",
     "GPS-udvekslingsfil (*.gpx)", "GPS-utbytesfil (*.gpx)"},
    {},
    {"Waypoint file (*.txt)", "Waypointbestand (*.txt)", "Wegpunktdatei (*.txt)", "Fichier de waypoints (*.txt)",
     "Archivo de waypoints (*.txt)", "File di waypoint (*.txt)", "Waypointfil (*.txt)", "Waypointfil (*.txt)"},
    {},
    {}};
constexpr TLanguageStrings TextBrowse = {"Browse...", "Bladeren...", "Durchsuchen...", "Parcourir...",
                                         "Examinar...", "Sfoglia...", "Gennemse...", "Bläddra..."};
constexpr TLanguageStrings TextManage = {"Manage", "Beheren", "Verwalten", "Gérer",
                                         "Administrar", "Gestisci", "Administrer", "Hantera"};
constexpr TLanguageStrings TextTab = {"Destination", "Bestemming", "Ziel", "Destination",
                                      "Destino", "Destinazione", "Destination", "Mål"};
// Each message below is paired by Two with an advice text; the %1 in the first text receives a
// drive root, folder or noun.
constexpr TLanguageStrings TextTryOtherDrive = {
    "Please try again with on a different drive.", "Probeer het opnieuw op een ander station.",
    "Bitte versuchen Sie es auf einem anderen Laufwerk erneut.", "Veuillez réessayer sur un autre lecteur.",
    "Inténtelo de nuevo en otra unidad.", "Riprovate su un'altra unità.",
    "Prøv igen på et andet drev.", "Försök igen på en annan enhet."};
constexpr TLanguageStrings TextNoDriveType = {
    "Unable to determine the drive type for drive %1.", "Kan het type van station %1 niet bepalen.",
    "Der Typ des Laufwerks %1 kann nicht ermittelt werden.", "Impossible de déterminer le type du lecteur %1.",
    "No se puede determinar el tipo de la unidad %1.", "Impossibile determinare il tipo dell'unità %1.",
    "Kan ikke bestemme typen af drevet %1.", "Det går inte att avgöra typen av enheten %1."};
constexpr TLanguageStrings TextNoRoot = {
    "The root directory does not exist on drive %1.", "De hoofdmap bestaat niet op station %1.",
    "Das Stammverzeichnis existiert auf Laufwerk %1 nicht.", "Le répertoire racine n'existe pas sur le lecteur %1.",
    "El directorio raíz no existe en la unidad %1.", "La cartella principale non esiste sull'unità %1.",
    "Rodmappen findes ikke på drevet %1.", "Rotkatalogen finns inte på enheten %1."};
constexpr TLanguageStrings TextNoDisk = {
    "There is no disk present in drive %1.", "Er is geen schijf aanwezig in station %1.",
    "Im Laufwerk %1 ist kein Datenträger.", "Il n'y a pas de disque dans le lecteur %1.",
    "No hay ningún disco en la unidad %1.", "Non c'è alcun disco nell'unità %1.",
    "Der er ingen disk i drevet %1.", "Det finns ingen skiva i enheten %1."};
constexpr TLanguageStrings TextInsertMedium = {
    "Please insert a suitable medium and try again.", "Plaats een geschikt medium en probeer het opnieuw.",
    "Bitte legen Sie einen geeigneten Datenträger ein und versuchen Sie es erneut.",
    "Veuillez insérer un support approprié et réessayer.", "Inserte un medio adecuado e inténtelo de nuevo.",
    "Inserite un supporto adatto e riprovate.", "Indsæt et egnet medie, og prøv igen.",
    "Sätt i ett lämpligt medium och försök igen."};
constexpr TLanguageStrings TextCDROM = {
    "The selected drive (%1) is a CD-ROM drive.", "Het gekozen station (%1) is een cd-romstation.",
    "Das gewählte Laufwerk (%1) ist ein CD-ROM-Laufwerk.", "Le lecteur choisi (%1) est un lecteur de CD-ROM.",
    "La unidad elegida (%1) es una unidad de CD-ROM.", "L'unità scelta (%1) è un'unità CD-ROM.",
    "Det valgte drev (%1) er et cd-rom-drev.", "Den valda enheten (%1) är en cd-romenhet."};
constexpr TLanguageStrings TextNoCDROM = {
    "It's not possible to export to a CD-ROM drive.", "Exporteren naar een cd-romstation is niet mogelijk.",
    "Ein Export auf ein CD-ROM-Laufwerk ist nicht möglich.", "Il n'est pas possible d'exporter vers un lecteur de CD-ROM.",
    "No es posible exportar a una unidad de CD-ROM.", "Non è possibile esportare su un'unità CD-ROM.",
    "Det er ikke muligt at eksportere til et cd-rom-drev.", "Det går inte att exportera till en cd-romenhet."};
constexpr TLanguageStrings TextMissingFolder = {
    "The %1 you entered contains a folder that doesn't exist.",
    "Het %1 dat u opgaf bevat een map die niet bestaat.",
    "Die eingegebene %1 enthält einen Ordner, der nicht existiert.",
    "Le %1 que vous avez saisi contient un dossier qui n'existe pas.",
    "El %1 que ha introducido contiene una carpeta que no existe.",
    "Il %1 inserito contiene una cartella che non esiste.",
    "Den %1, du angav, indeholder en mappe, der ikke findes.",
    "Den %1 du angav innehåller en mapp som inte finns."};
constexpr TLanguageStrings TextCreateFolder = {
    "Do you wish to create this folder?", "Wilt u deze map aanmaken?", "Möchten Sie diesen Ordner anlegen?",
    "Voulez-vous créer ce dossier ?", "¿Desea crear esta carpeta?", "Volete creare questa cartella?",
    "Vil du oprette denne mappe?", "Vill du skapa den här mappen?"};
constexpr TLanguageStrings TextDiskProtected = {
    "The disk in drive %1 is write-protected.", "De schijf in station %1 is tegen schrijven beveiligd.",
    "Der Datenträger in Laufwerk %1 ist schreibgeschützt.", "Le disque du lecteur %1 est protégé en écriture.",
    "El disco de la unidad %1 está protegido contra escritura.", "Il disco nell'unità %1 è protetto da scrittura.",
    "Disken i drevet %1 er skrivebeskyttet.", "Skivan i enheten %1 är skrivskyddad."};
constexpr TLanguageStrings TextRemoveDiskProtection = {
    "Please remove the write protection or insert an unprotected medium and try again.",
    "Verwijder de schrijfbeveiliging of plaats een onbeveiligd medium en probeer het opnieuw.",
    "Bitte heben Sie den Schreibschutz auf oder legen Sie einen ungeschützten Datenträger ein und versuchen Sie es erneut.",
    "Veuillez supprimer la protection en écriture ou insérer un support non protégé et réessayer.",
    "Quite la protección contra escritura o inserte un medio sin protección e inténtelo de nuevo.",
    "Rimuovete la protezione da scrittura o inserite un supporto non protetto e riprovate.",
    "Fjern skrivebeskyttelsen, eller indsæt et ubeskyttet medie, og prøv igen.",
    "Ta bort skrivskyddet eller sätt i ett oskyddat medium och försök igen."};
constexpr TLanguageStrings TextCreateFailed = {
    "An unknown error occurred while creating a folder on drive %1.",
    "Er is een onbekende fout opgetreden bij het aanmaken van een map op station %1.",
    "Beim Anlegen eines Ordners auf Laufwerk %1 ist ein unbekannter Fehler aufgetreten.",
    "Une erreur inconnue s'est produite lors de la création d'un dossier sur le lecteur %1.",
    "Se produjo un error desconocido al crear una carpeta en la unidad %1.",
    "Si è verificato un errore sconosciuto durante la creazione di una cartella sull'unità %1.",
    "Der opstod en ukendt fejl under oprettelse af en mappe på drevet %1.",
    "Ett okänt fel uppstod när en mapp skulle skapas på enheten %1."};
constexpr TLanguageStrings TextNoName = {
    "You have not entered a %1.", "U heeft geen %1 opgegeven.", "Sie haben keine %1 eingegeben.",
    "Vous n'avez pas saisi de %1.", "No ha introducido ningún %1.", "Non avete inserito alcun %1.",
    "Du har ikke angivet en %1.", "Du har inte angett någon %1."};
constexpr TLanguageStrings TextEnterName = {
    "Please enter a %1 and try again.", "Geef een %1 op en probeer het opnieuw.",
    "Bitte geben Sie eine %1 ein und versuchen Sie es erneut.", "Veuillez saisir un %1 et réessayer.",
    "Introduzca un %1 e inténtelo de nuevo.", "Inserite un %1 e riprovate.",
    "Angiv en %1, og prøv igen.", "Ange en %1 och försök igen."};
constexpr TLanguageStrings TextExists = {
    "The %1 you entered already exists.", "Het %1 dat u opgaf bestaat al.", "Die eingegebene %1 existiert bereits.",
    "Le %1 que vous avez saisi existe déjà.", "El %1 que ha introducido ya existe.", "Il %1 inserito esiste già.",
    "Den %1, du angav, findes allerede.", "Den %1 du angav finns redan."};
constexpr TLanguageStrings TextOverwrite = {
    "Do you wish to overwrite this file?", "Wilt u dit bestand overschrijven?", "Möchten Sie diese Datei überschreiben?",
    "Voulez-vous remplacer ce fichier ?", "¿Desea sobrescribir este archivo?", "Volete sovrascrivere questo file?",
    "Vil du overskrive denne fil?", "Vill du skriva över den här filen?"};
constexpr TLanguageStrings TextNoPermission = {
    "You have no permission to write in the folder %1.", "U heeft geen toestemming om in de map %1 te schrijven.",
    "Sie dürfen im Ordner %1 nicht schreiben.", "Vous n'avez pas le droit d'écrire dans le dossier %1.",
    "No tiene permiso para escribir en la carpeta %1.", "Non avete il permesso di scrivere nella cartella %1.",
    "Du har ikke tilladelse til at skrive i mappen %1.", "Du har inte behörighet att skriva i mappen %1."};
constexpr TLanguageStrings TextChooseOtherFolder = {
    "Please choose another folder and try again.", "Kies een andere map en probeer het opnieuw.",
    "Bitte wählen Sie einen anderen Ordner und versuchen Sie es erneut.", "Veuillez choisir un autre dossier et réessayer.",
    "Elija otra carpeta e inténtelo de nuevo.", "Scegliete un'altra cartella e riprovate.",
    "Vælg en anden mappe, og prøv igen.", "Välj en annan mapp och försök igen."};
constexpr TLanguageStrings TextNoSpace = {
    "There is not enough free space on drive %1.", "Er is niet genoeg vrije ruimte op station %1.",
    "Auf Laufwerk %1 ist nicht genug Speicherplatz frei.", "Il n'y a pas assez d'espace libre sur le lecteur %1.",
    "No hay suficiente espacio libre en la unidad %1.", "Non c'è abbastanza spazio libero sull'unità %1.",
    "Der er ikke nok ledig plads på drevet %1.", "Det finns inte tillräckligt med ledigt utrymme på enheten %1."};
constexpr TLanguageStrings TextFreeSpace = {
    "Please free some space or choose another drive and try again.",
    "Maak ruimte vrij of kies een ander station en probeer het opnieuw.",
    "Bitte geben Sie Speicherplatz frei oder wählen Sie ein anderes Laufwerk und versuchen Sie es erneut.",
    "Veuillez libérer de l'espace ou choisir un autre lecteur et réessayer.",
    "Libere espacio o elija otra unidad e inténtelo de nuevo.",
    "Liberate spazio o scegliete un'altra unità e riprovate.",
    "Frigør plads, eller vælg et andet drev, og prøv igen.",
    "Frigör utrymme eller välj en annan enhet och försök igen."};

// Joins a problem text and its advice with a blank line. The result still holds the first text's
// %1, which callers fill with arg().
QString Two(const TLanguageStrings& First, const TLanguageStrings& Second) {
  return LangStr(First) + QStringLiteral("\n\n") + LangStr(Second);
}

// An error box with only an OK button; the caller returns false after it.
void Error(const QString& Text) { MessageDlg(Text, mtError, {mbOK}, 0); }

// The folder part of a path, up to and including its last "/".
QString FolderPart(const QString& Path) { return Path.left(Path.lastIndexOf(u'/') + 1); }

// Ends in "/", the same form FolderPart returns, so a stored or default folder can be joined
// directly to a base name.
QString DefaultExportFolder() { return QDir::homePath() + u'/'; }

// Falls back to the home folder when no folder has been stored yet.
QString StoredFolder() {
  return AppRegReadStringDef(GetAppReg(), RootProgram, SettingsKey, SettingFolder, DefaultExportFolder());
}

// A failed write is passed to RaiseKvError rather than ignored. Every folder edit and every
// profile choice goes through here.
void StoreSetting(const QString& Name, const QString& Value) {
  IKvError* E = nullptr;
  AppRegWriteString(GetAppReg(), RootProgram, SettingsKey, Name, Value, E);
  RaiseKvError(E);
}

}  // namespace

// Returns true only when the folder exists or was created after the user agreed, can be written,
// and has room for RequiredSpace bytes. Each refusal shows its own message first. The drive checks
// come before the offer to create the folder, so nothing is created on a drive that would be
// refused anyway.
bool CheckDestinationFolder(const QString& Folder, const QString& Noun, int64_t RequiredSpace) {
  // The drive checks look at the file system that will hold the folder. The folder is first looked
  // at off the UI thread: each check below would wait for as long as a share that stopped
  // answering stays dead.
  const std::optional<QString> Nearest = NearestFolder(Folder);
  // No answer for the folder: the user is told, and no further file system call is made on that
  // path.
  if (!Nearest) {
    Error(FolderNoAnswerText(Folder));
    return false;
  }
  const QString Ancestor = *Nearest;
  const QStorageInfo Storage(Ancestor);
  // An invalid storage info leaves the nearest folder itself to stand for the root in the drive
  // checks and messages.
  const QString Root = Storage.isValid() ? Storage.rootPath() : Ancestor;
  // Each value handled here is refused with the message it is paired with, except 2, which is
  // refused only when IsDriveReady is false. Every other value passes through to the checks below.
  switch (DriveTypeOf(Root)) {
    case 0:
      Error(Two(TextNoDriveType, TextTryOtherDrive).arg(Root));
      return false;
    case 1:
      Error(Two(TextNoRoot, TextTryOtherDrive).arg(Root));
      return false;
    case 2:
      if (!IsDriveReady(Root)) {
        Error(Two(TextNoDisk, TextInsertMedium).arg(Root));
        return false;
      }
      break;
    case 5:
      Error(Two(TextCDROM, TextNoCDROM).arg(Root));
      return false;
    default:
      break;
  }
  // Uses the storage of the nearest folder, so a read-only mount is caught even when Folder itself
  // does not exist yet.
  if (Storage.isReadOnly()) {
    Error(Two(TextDiskProtected, TextRemoveDiskProtection).arg(Root));
    return false;
  }
  // The folder is missing: it is created only after a Yes. Its parent folders are not checked
  // again once it exists.
  if (!QFileInfo(Folder).isDir()) {
    if (MessageDlg(Two(TextMissingFolder, TextCreateFolder).arg(Noun), mtConfirmation, {mbYes, mbNo}, 0) == mrNo)
      return false;
    IKvError* E = nullptr;
    KvDirCreate(Folder, E);
    if (E) {
      // The library's own error text follows the fixed message, so the user sees the actual cause.
      Error(LangStr(TextCreateFailed).arg(Root) + QStringLiteral("\n\n") + KvErrorToStr(E));
      return false;
    }
  }
  // A folder without any write permission is refused also where the user could write anyway.
  IKvError* AttributesError = nullptr;
  // A failed attribute read is not fatal; the read-only flag is then left out and only access()
  // decides.
  const int32_t Attributes = KvFileGetAttributes(Folder, AttributesError);
  // Needs both write and search permission on the folder itself, since a file is created inside
  // it.
  if (::access(QFile::encodeName(Folder).constData(), W_OK | X_OK) != 0 ||
      (!AttributesError && (Attributes & KvFileAttributeReadOnly))) {
    Error(Two(TextNoPermission, TextChooseOtherFolder).arg(Folder));
    return false;
  }
  // A RequiredSpace of zero or less skips the space check. The check runs on Folder itself, which
  // exists by this point.
  if (RequiredSpace > 0 && QStorageInfo(Folder).bytesAvailable() < RequiredSpace) {
    Error(Two(TextNoSpace, TextFreeSpace).arg(Root));
    return false;
  }
  return true;
}

// Builds the page and its widgets, restores the stored folder into the edit and starts at kind 1,
// which hides the profile row. The profile managers are borrowed, and either is used only when its
// kind is chosen.
TFrameExportDestination::TFrameExportDestination(QWidget* Owner, ITxtFormatProfileManager* RteProfiles,
                                                 ITxtFormatProfileManager* WptProfiles, THarvex4NavEnv* Env)
    : TFrameScaled(Owner), FRteProfiles(RteProfiles), FWptProfiles(WptProfiles), FEnv(Env) {
  // FPage supplies the Selection area and the information Label used below; the destructor
  // releases it.
  FPage = AddSingleDataSelectPage(this, FPageControl, LangStr(TextTab));

  QWidget* Area = FPage.Selection;
  FLabelProfile = new QLabel(Area);
  FCombo = new QComboBox(Area);
  FCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FButtonManage = new QPushButton(LangStr(TextManage), Area);
  FLabelDestination = new QLabel(Area);
  FEdit = new QLineEdit(Area);
  FButtonBrowse = new QPushButton(LangStr(TextBrowse), Area);
  FLabelProfile->setBuddy(FCombo);
  FLabelDestination->setBuddy(FEdit);
  // Keeps Enter in the edit from pressing Manage or Browse.
  for (QPushButton* B : {FButtonManage, FButtonBrowse}) B->setAutoDefault(false);
  // Rows centred in the free height: with the profile row each row in its own half.
  auto* Grid = FGrid = new QGridLayout(Area);
  // Rows 0, 2 and 4 only take up spare height. With stretches 1:2:1 and 400 pixels spare, 100 go
  // above the profile row, 200 between the rows and 100 below the destination row.
  Grid->setRowStretch(0, 1);
  Grid->addWidget(FLabelProfile, 1, 0);
  Grid->addWidget(FCombo, 1, 1);
  Grid->addWidget(FButtonManage, 1, 2);
  Grid->setRowStretch(2, 2);
  Grid->addWidget(FLabelDestination, 3, 0);
  Grid->addWidget(FEdit, 3, 1);
  Grid->addWidget(FButtonBrowse, 3, 2);
  Grid->setRowStretch(4, 1);
  Grid->setColumnStretch(1, 1);
  Grid->setHorizontalSpacing(10);

  connect(FButtonBrowse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
  connect(FButtonManage, &QPushButton::clicked, this, [this] { ButtonManageClick(); });
  // Each item's data is the raw profile pointer that FillProfiles stored, so a choice goes
  // straight to SelectProfile, which also stores it.
  connect(FCombo, &QComboBox::activated, this, [this](int Index) {
    SelectProfile(static_cast<ITxtFormatProfile*>(FCombo->itemData(Index).value<void*>()));
  });
  // setText does not emit textEdited, so restoring the stored folder does not write it straight
  // back.
  FEdit->setText(StoredFolder());
  connect(FEdit, &QLineEdit::textEdited, this, [this] { EditDestinationChange(); });
  SetKind(1);
}

// Releases what AddSingleDataSelectPage set up for this page.
TFrameExportDestination::~TFrameExportDestination() { ReleaseDataSelectPage(FPage); }

// SetKind keeps FKind in 1..6, so FKind - 1 always indexes the six-entry tables.
QString TFrameExportDestination::Noun() const { return LangStr(TextNouns[FKind - 1]); }

QString TFrameExportDestination::Extension() const { return QString::fromLatin1(Extensions[FKind - 1]); }

// Out-of-range kinds are clamped: SetKind(9) behaves as 6 (tracks) and SetKind(0) as 1. Only kinds
// 4 and 5 get a profile manager; any other kind clears it, which hides the profile row and turns
// the profile methods into no-ops.
void TFrameExportDestination::SetKind(int Kind) {
  FKind = std::clamp(Kind, 1, 6);
  QString Wanted;
  if (FKind == 4) {
    FManager = FWptProfiles;
    FProfileKind = TxtProfileKindWaypoint;
    Wanted = SettingProfileWaypoint;
  } else if (FKind == 5) {
    FManager = FRteProfiles;
    FProfileKind = TxtProfileKindRoute;
    Wanted = SettingProfileRoute;
  } else {
    FManager = nullptr;
    FProfileKind = TxtProfileKindNone;
  }
  FPage.Label->setText(LangStr(TextInformation[FKind - 1]));
  FLabelDestination->setText(LangStr(TextLabels[FKind - 1]) + u':');
  FLabelProfile->setText(FormatProfileTexts::KindText(FProfileKind) + u':');
  const bool Profiles = FManager != nullptr;
  for (QWidget* W : std::initializer_list<QWidget*>{FLabelProfile, FCombo, FButtonManage}) W->setVisible(Profiles);
  // With the profile row each row is centred in its half of the free height; without it the
  // destination row is centred in the whole.
  FGrid->setRowStretch(0, Profiles ? 1 : 0);
  FGrid->setRowStretch(2, Profiles ? 2 : 1);
  // Refilled before the stored name is looked up, so the combo already holds that manager's
  // profiles.
  FillProfiles();
  if (Profiles) {
    const QString Name = AppRegReadStringDef(GetAppReg(), RootProgram, SettingsKey, Wanted, QString());
    // A name that is empty or not found falls back to the default profile in SelectProfile. The
    // stored value is written back at once.
    SelectProfile(TxtFormatProfileManagerFindProfile(FManager, Name));
  }
}

// Lists every profile of the current manager, sorted by name in the user's locale. The stable sort
// keeps the manager's order for equal names. The default profile is listed under
// DefaultProfileName rather than its own name. The combo stores only the pointers; the manager
// keeps owning the profiles.
void TFrameExportDestination::FillProfiles() {
  FCombo->clear();
  if (!FManager) return;
  std::vector<std::pair<QString, ITxtFormatProfile*>> Items;
  for (int32_t I = 0; I < FManager->GetCount(); ++I) {
    ITxtFormatProfile* P = FManager->GetProfile(I);
    Items.emplace_back(P->IsDefault() ? DefaultProfileName(FProfileKind) : TxtFormatProfileGetName(P), P);
  }
  std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) {
    return QString::localeAwareCompare(A.first, B.first) < 0;
  });
  for (const auto& [Name, Profile] : Items) FCombo->addItem(Name, QVariant::fromValue<void*>(Profile));
}

// Null when the kind has no profiles or the combo has no current item.
ITxtFormatProfile* TFrameExportDestination::SelectedProfile() const {
  if (!FManager || FCombo->currentIndex() < 0) return nullptr;
  return static_cast<ITxtFormatProfile*>(FCombo->currentData().value<void*>());
}

// A null profile, or one its manager no longer holds, is replaced by the manager's default. If
// that profile is not among the items, findData gives -1 and the combo shows no selection. The
// default profile, like a null one, is stored as an empty name.
void TFrameExportDestination::SelectProfile(ITxtFormatProfile* Profile) {
  if (!FManager) return;
  if (!Profile || FManager->IndexOf(Profile) < 0) Profile = FManager->GetDefaultProfile();
  const int Index = FCombo->findData(QVariant::fromValue<void*>(Profile));
  FCombo->setCurrentIndex(Index);
  StoreSetting(FProfileKind == TxtProfileKindWaypoint ? SettingProfileWaypoint : SettingProfileRoute,
               Profile && !Profile->IsDefault() ? TxtFormatProfileGetName(Profile) : QString());
}

void TFrameExportDestination::ButtonManageClick() {
  if (!FManager) return;
  // The wizard stays shown under the profile manager: hiding a dialog that runs modally ends it,
  // and the wizard would close with everything chosen so far.
  ITxtFormatProfile* Remembered = SelectedProfile();
  ShowFormatProfileManager(FManager, FProfileKind, FEnv);
  // The manager may have added, renamed or removed profiles, so the list is rebuilt before the
  // selection is restored.
  FillProfiles();
  SelectProfile(Remembered);
}

void TFrameExportDestination::ButtonBrowseClick() {
  // Kinds that write one file get a save file dialog. It starts in the folder of the current
  // entry, or the stored folder when the entry is empty, and FileDialogFolder supplies the default
  // folder as a fallback.
  if (WritesOneFile()) {
    const QString Entry = FEdit->text();
    const QString Start = FileDialogFolder(Entry.isEmpty() ? StoredFolder() : FolderPart(Entry), DefaultExportFolder());
    const QString Chosen = QFileDialog::getSaveFileName(this, LangStr(TextLabels[FKind - 1]), Start,
                                                        LangStr(TextFilters[FKind - 1]), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (Chosen.isEmpty()) return;
    FEdit->setText(Chosen);
    StoreSetting(SettingFolder, FolderPart(Chosen));
    return;
  }
  // Folder kinds use the folder dialog, which always starts at the stored folder, titled with the
  // kind-3 label.
  TBrowseFolderDialog Dialog;
  Dialog.Folder = StoredFolder();
  Dialog.Kind = bkSave;
  Dialog.Title = LangStr(TextLabels[2]);
  if (!Dialog.Execute(this)) return;
  FEdit->setText(Dialog.Folder);
  StoreSetting(SettingFolder, FolderPart(Dialog.Folder));
}

// Runs on each user edit, storing the folder part typed so far. An entry without "/" stores an
// empty folder.
void TFrameExportDestination::EditDestinationChange() { StoreSetting(SettingFolder, FolderPart(FEdit->text())); }

// Resolves the entry into FFolder and FFileName. For example, "~/exp/trip.v2.gpx" at kind 2 gives
// the folder "/home/u/exp/" and the base "trip.v2" (completeBaseName drops only the last suffix),
// so the file is "/home/u/exp/trip.v2.gpx".
bool TFrameExportDestination::Validate() {
  QString Path = FEdit->text().trimmed();
  // Only a leading "~/" is expanded; "~user/" stays as it is and then fails the absolute path
  // check.
  if (Path.startsWith(QStringLiteral("~/"))) Path = QDir::homePath() + Path.mid(1);
  const QString Dir = FolderPart(Path);
  const QString Base = MakeFileNameSafe(QFileInfo(Path.mid(Dir.size())).completeBaseName());
  const QString NameMissing =
      LangStr(TextNoName).arg(Noun()) + QStringLiteral("\n\n") + LangStr(TextEnterName).arg(Noun());
  // A relative path would land wherever the program happens to run.
  if (!QDir::isAbsolutePath(Dir)) {
    Error(NameMissing);
    return false;
  }
  // FRequiredSpace is passed on unchanged, so a value of zero or less skips the free space check.
  if (!CheckDestinationFolder(Dir, Noun(), FRequiredSpace)) return false;
  // The file name checks apply only to one-file kinds. For folder kinds the base name is ignored,
  // and FFileName below still gets a value.
  if (WritesOneFile()) {
    // MakeFileNameSafe can leave the base empty, for example for an entry ending in "/", which
    // counts as no name.
    if (Base.isEmpty()) {
      Error(NameMissing);
      return false;
    }
    // Checks the name that will actually be written, after the extension swap, not the text the
    // user typed.
    if (QFileInfo::exists(Dir + Base + Extension()) &&
        MessageDlg(Two(TextExists, TextOverwrite).arg(Noun()), mtConfirmation, {mbYes, mbNo}, 0) == mrNo)
      return false;
  }
  // Set only after every check has passed; a refused entry leaves the previous values in place.
  FFileName = Dir + Base + Extension();
  FFolder = Dir;
  return true;
}
