/*
 * A stay-on-top window lists communication problems of instruments and ports as a column of panels
 * in a scroll box. Each Add method builds a localised text, first removing any earlier message of
 * the same kind for the same instrument or port, then appends it to FMessages and rebuilds every
 * panel from that list. Closing the window keeps only the no-data messages. While a modal window
 * is open, this window is made its transient and moved, through one queued call at a time, to
 * where it covers the modal window's buttons least.
 */
#include "FrmMsgGPSError.h"

#include "FraMsgGPSErrorPanel.h"

#include <core/KvControls.h>
#include <core/KvLibDevices.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/devices/KvNavMsgDevices.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

// Placeholders are numbered from %1; every text is filled in one pass (QString::arg with all
// values at once), so a device or port name holding "%2" stays as it is.
constexpr TLanguageStrings TextCaption = {"Communication", "Communicatie", "Kommunikation", "Communication",
                                          "Comunicación", "Comunicazione", "Kommunikation", "Kommunikation"};
// The ampersand marks the mnemonic letter of the Close button.
constexpr TLanguageStrings TextClose = {"&Close", "&Sluiten", "&Schließen", "&Fermer", "&Cerrar", "&Chiudi",
                                        "&Luk", "&Stäng"};
// Indexed by Instrument->GetType() in InstrumentName, so the order must follow the type numbers; a
// type outside 0..7 gets an empty name.
constexpr std::array<TLanguageStrings, 8> TypeNames = {{
    {"AIS receiver", "AIS-ontvanger", "AIS-Empfänger", "Récepteur AIS", "Receptor AIS", "Ricevitore AIS",
     "AIS-modtager", "AIS-mottagare"},
    {"Autopilot", "Stuurautomaat", "Autopilot", "Pilote automatique", "Piloto automático", "Pilota automatico",
     "Autopilot", "Autopilot"},
    {"Compass", "Kompas", "Kompass", "Compas", "Compás", "Bussola", "Kompas", "Kompass"},
    {"GPS receiver", "GPS-ontvanger", "GPS-Empfänger", "Récepteur GPS", "Receptor GPS", "Ricevitore GPS",
     "GPS-modtager", "GPS-mottagare"},
    {"Log", "Log", "Logge", "Loch", "Corredera", "Solcometro", "Log", "Logg"},
    {"Repeater", "Repeater", "Repeater", "Répétiteur", "Repetidor", "Ripetitore", "Repeater", "Repeater"},
    {"Sounder", "Dieptemeter", "Echolot", "Sondeur", "Sonda", "Ecoscandaglio", "Ekkolod", "Ekolod"},
    {"Wind sensor", "Windmeter", "Windsensor", "Anémomètre", "Sensor de viento", "Sensore del vento",
     "Vindmåler", "Vindgivare"},
}};

// Used only when a GPS instrument on NavMsgProtocolGarmin fails to connect with
// NavMsgErrorNotResponding; %1 is the port.
constexpr TLanguageStrings TextGarminNotResponding = {
    "The Garmin GPS on %1 is not responding.\r\nPlease check the settings in the instrument manager.",
    "De Garmin GPS op %1 reageert niet.\r\nControleer de instellingen in het instrumentenbeheer.",
    "Das Garmin-GPS an %1 antwortet nicht.\r\nBitte prüfen Sie die Einstellungen in der Instrumentenverwaltung.",
    "Le GPS Garmin sur %1 ne répond pas.\r\nVeuillez vérifier les paramètres dans le gestionnaire d'instruments.",
    "El GPS Garmin en %1 no responde.\r\nCompruebe la configuración en el administrador de instrumentos.",
    "Il GPS Garmin su %1 non risponde.\r\nControllare le impostazioni nel gestore degli strumenti.",
    "Garmin-GPS'en på %1 svarer ikke.\r\nKontroller indstillingerne i instrumenthåndteringen.",
    "Garmin-GPS:en på %1 svarar inte.\r\nKontrollera inställningarna i instrumenthanteraren."};
// %1 appears twice; QString::arg replaces every occurrence of the lowest-numbered marker, so the
// one argument fills both.
constexpr TLanguageStrings TextNoPort = {
    "Cannot connect to %1 because it is not connected to a port.\r\n\r\nTo use %1 you need to connect it to a port "
    "in the instrument manager. If you wish to (temporarily) disable it, you can do that there.",
    "Kan geen verbinding maken met %1 omdat het niet aan een poort is gekoppeld.\r\n\r\nOm %1 te gebruiken moet u "
    "het in het instrumentenbeheer aan een poort koppelen. Daar kunt u het ook (tijdelijk) uitschakelen.",
    "Keine Verbindung zu %1, da es keinem Anschluss zugeordnet ist.\r\n\r\nUm %1 zu verwenden, ordnen Sie es in der "
    "Instrumentenverwaltung einem Anschluss zu. Dort können Sie es auch (vorübergehend) deaktivieren.",
    "Impossible de se connecter à %1 car il n'est relié à aucun port.\r\n\r\nPour utiliser %1, reliez-le à un port "
    "dans le gestionnaire d'instruments. Vous pouvez aussi l'y désactiver (temporairement).",
    "No se puede conectar con %1 porque no está conectado a ningún puerto.\r\n\r\nPara usar %1 conéctelo a un "
    "puerto en el administrador de instrumentos. Allí también puede desactivarlo (temporalmente).",
    "Impossibile connettersi a %1 perché non è collegato a una porta.\r\n\r\nPer usare %1 collegarlo a una porta "
    "nel gestore degli strumenti. Lì è anche possibile disattivarlo (temporaneamente).",
    "Kan ikke forbinde til %1, fordi den ikke er tilsluttet en port.\r\n\r\nFor at bruge %1 skal den tilsluttes "
    "en port i instrumenthåndteringen. Der kan den også (midlertidigt) slås fra.",
    "Kan inte ansluta till %1 eftersom den inte är ansluten till någon port.\r\n\r\nFör att använda %1 måste den "
    "anslutas till en port i instrumenthanteraren. Där kan den också (tillfälligt) stängas av."};
// ConnectionText uses this while connecting (Flag true) and TextUseError once connected (Flag
// false); %1 is the instrument, %2 the port and %3 the code's text.
constexpr TLanguageStrings TextConnectError = {
    "An error has occurred during connecting to %1 on %2: \"%3\".",
    "Er is een fout opgetreden bij het verbinden met %1 op %2: \"%3\".",
    "Beim Verbinden mit %1 an %2 ist ein Fehler aufgetreten: \"%3\".",
    "Une erreur s'est produite lors de la connexion à %1 sur %2 : « %3 ».",
    "Se ha producido un error al conectar con %1 en %2: \"%3\".",
    "Si è verificato un errore durante la connessione a %1 su %2: \"%3\".",
    "Der opstod en fejl under forbindelse til %1 på %2: \"%3\".",
    "Ett fel uppstod vid anslutning till %1 på %2: \"%3\"."};
constexpr TLanguageStrings TextUseError = {
    "An error has occurred using %1 on %2: \"%3\".",
    "Er is een fout opgetreden bij het gebruik van %1 op %2: \"%3\".",
    "Bei der Verwendung von %1 an %2 ist ein Fehler aufgetreten: \"%3\".",
    "Une erreur s'est produite lors de l'utilisation de %1 sur %2 : « %3 ».",
    "Se ha producido un error al usar %1 en %2: \"%3\".",
    "Si è verificato un errore durante l'uso di %1 su %2: \"%3\".",
    "Der opstod en fejl ved brug af %1 på %2: \"%3\".",
    "Ett fel uppstod vid användning av %1 på %2: \"%3\"."};
// Returned by NoDataText for instrument types without no-data texts and for NoDataKind values
// other than 1 and 2.
constexpr TLanguageStrings TextUnknown = {"Unknown error.", "Onbekende fout.", "Unbekannter Fehler.",
                                          "Erreur inconnue.", "Error desconocido.", "Errore sconosciuto.",
                                          "Ukendt fejl.", "Okänt fel."};

// The missing-data texts in English, the system's own, oddities included; GPS on Garmin's protocol
// has its own pair. The other languages are composed (NoDataParts).
struct TNoDataTexts {
  // For NoDataKind 1, with only %1, the port.
  TLanguageStrings Since;
  // For NoDataKind 2, with %1 the port and %2 the instrument's timeout in whole seconds.
  TLanguageStrings During;
};
// Fills only the first language slot. NoDataText reads these texts only when the current language
// is outside 2..8, because the other languages are composed from NoDataParts.
#define HARVEX_EN_ONLY(Text) TLanguageStrings{Text, "", "", "", "", "", "", ""}
const TNoDataTexts NoDataAIS = {
    HARVEX_EN_ONLY("No AIS sentences have been received on %1 since communication was opened. \r\n\r\nPlease check "
                   "if:\r\n  - the AIS receiver is connected to %1\r\n  - the AIS receiver is switched on\r\n  - the "
                   "AIS-receiver sends the VDM sentence of the NMEA protocol\r\n  - the settings of the AIS-receiver in "
                   "the instrument manager are correct"),
    HARVEX_EN_ONLY("No AIS sentences have been received on %1 in the last %2 seconds.\r\n\r\nPlease check if:\r\n  - "
                   "the AIS receiver is connected to %1\r\n  - the AIS receiver is switched on\r\n  - the AIS receiver "
                   "sends the VDM sentence of the NMEA protocol\r\n  - the settings of the AIS receiver in the "
                   "instrument manager are correct")};
const TNoDataTexts NoDataCompass = {
    HARVEX_EN_ONLY("No compass sentences have been received on %1 since communication was opened.\r\n\r\nPlease check "
                   "if:\r\n  - the compass is connected to %1\r\n  - the compass is switched on\r\n  - the compass "
                   "sends the HDG, HDM or HDT sentence of the NMEA protocol\r\n  - the settings of the compass in the "
                   "instrument manager are correct"),
    HARVEX_EN_ONLY("No compass sentences have been received on %1 in the last %2 seconds.\r\n\r\nPlease check if:\r\n"
                   "  - the compass is connected to %1\r\n  - the compass is switched on\r\n  - the compass sends the "
                   "HDG, HDM or HDT sentence of the NMEA protocol\r\n  - the settings of the compass in the instrument "
                   "manager are correct")};
// Chosen over NoDataGPS when the GPS instrument's protocol is NavMsgProtocolGarmin; these texts
// name no sentences.
const TNoDataTexts NoDataGarmin = {
    HARVEX_EN_ONLY("No GPS position messages were received on %1 since communication was opened. \r\n\r\nPlease check "
                   "if:\r\n  - the GPS is connected to %1\r\n  - the GPS is switched on\r\n  - the GPS is set to the "
                   "Garmin protocol\r\n  - the settings of the GPS instrument in the instrument manager are correct"),
    HARVEX_EN_ONLY("No GPS position messages were received on %1 in the last %2 seconds.\r\n\r\nPlease check if:\r\n"
                   "  - the GPS is connected to %1\r\n  - the GPS is switched on\r\n  - the GPS is set to the "
                   "Garmin-protocol\r\n  - the settings of the GPS instrument in the instrument manager are correct")};
const TNoDataTexts NoDataGPS = {
    HARVEX_EN_ONLY("No GPS sentences have been received on %1 since communication was opened.\r\n\r\nPlease check "
                   "if:\r\n  - the GPS is connected to %1\r\n  - the GPS is switched on\r\n  - the GPS is set to the "
                   "NMEA 0183 protocol\r\n  - the GPS sends the GGA, GLL or RMC sentence of the NMEA protocol\r\n  - "
                   "the settings of the GPS instrument in the instrument manager are correct"),
    HARVEX_EN_ONLY("No GPS sentences have been received on %1 in the last %2 seconds.\r\n\r\nPlease check if:\r\n  - "
                   "the GPS is connected to %1\r\n  - the GPS is switched on\r\n  - the GPS is set to the NMEA 0183 "
                   "protocol\r\n  - the GPS sends the GGA, GLL or RMC sentence of the NMEA protocol\r\n  - the "
                   "settings of the GPS instrument in the instrument manager are correct")};
const TNoDataTexts NoDataLog = {
    HARVEX_EN_ONLY("No log sentences have been received on %1 since communication was opened.\r\n\r\nPlease check "
                   "if:\r\n  - the log is connected to %1\r\n  - the log is switched on\r\n  - the log sends the VHW "
                   "sentence of the NMEA protocol\r\n  - the settings of the log in the instrument manager are correct"),
    HARVEX_EN_ONLY("No log sentences have been received on %1 in the last %2 seconds.\r\n\r\nPlease check if:\r\n  - "
                   "the log is connected to %1\r\n  - the log is switched on\r\n  - the log sends the VHW sentence of "
                   "the NMEA protocol\r\n  - the settings of the log in the instrument manager are correct")};
const TNoDataTexts NoDataSounder = {
    HARVEX_EN_ONLY("No sounder sentences have been received on %1 since communication was opened.\r\n\r\nPlease check "
                   "if:\r\n  - the sounder is connected to %1\r\n  - the sounder is switched on\r\n  - the sounder "
                   "sends the DBK, DBS, DBT or DPT sentence of the NMEA protocol\r\n  - the settings of the sounder in "
                   "the instrument manager are correct"),
    HARVEX_EN_ONLY("No sounder sentences have been received on %1 in the last %2 seconds.\r\n\r\nPlease check if:\r\n"
                   "  - the sounder is connected to %1\r\n  - the sounder is switched on\r\n  - the sounder sends the "
                   "DBK, DBS, DBT or DPT sentence of the NMEA protocol\r\n  - the settings of the sounder in the "
                   "instrument manager are correct")};
const TNoDataTexts NoDataWind = {
    HARVEX_EN_ONLY("No wind sensor sentences have been received on %1 since communication was opened.\r\n\r\nPlease "
                   "check if:\r\n  - the wind sensor is connected to %1\r\n  - the wind sensor is switched on\r\n  - "
                   "the wind sensor sends the MWV or VWR sentence of the NMEA protocol\r\n  - the settings of the wind "
                   "sensor in the instrument manager are correct"),
    HARVEX_EN_ONLY("No wind sensor sentences have been received on %1 in the last %2 seconds.\r\n\r\nPlease check "
                   "if:\r\n  - the wind sensor is connected to %1\r\n  - the wind sensor is switched on\r\n  - the wind "
                   "sensor sends the MWV or VWR sentence of the NMEA protocol\r\n  - the settings of the wind sensor in "
                   "the instrument manager are correct")};
#undef HARVEX_EN_ONLY

// The missing-data texts of the other languages, composed from parts: %W what was expected, %S
// the instrument as the subject of a check line, %X the sentences it sends, %P its protocol.
struct TNoDataParts {
  // Since and During keep %1 and %2 for the caller's final arg call, as the English texts do.
  const char* Since;
  const char* During;
  // The heading put before the dashed check lines.
  const char* Check;
  const char* Connected;
  const char* SwitchedOn;
  const char* Sends;
  // Added only for the two GPS variants, the only calls that pass a protocol name.
  const char* Protocol;
  const char* Settings;
  // Joins the last two sentence names; any earlier names are separated by commas.
  const char* Or;
  // AIS, compass, GPS (Garmin), GPS, log, sounder, wind sensor.
  std::array<const char*, 7> What;
  // AIS, compass, GPS, log, sounder, wind sensor.
  std::array<const char*, 6> Subject;
};
// Dutch ... Swedish.
const std::array<TNoDataParts, 7> NoDataParts = {{
    {"Er zijn sinds het openen van de communicatie geen %W ontvangen op %1.",
     "Er zijn de afgelopen %2 seconden geen %W ontvangen op %1.", "Controleer of:", "%S is aangesloten op %1",
     "%S is ingeschakeld", "%S de zin %X van het NMEA-protocol verzendt", "%S is ingesteld op het %P-protocol",
     "de instellingen van het instrument in het instrumentenbeheer juist zijn", "of",
     {"AIS-zinnen", "kompaszinnen", "GPS-positieberichten", "GPS-zinnen", "logzinnen", "dieptemeterzinnen",
      "windmeterzinnen"},
     {"de AIS-ontvanger", "het kompas", "de GPS", "de log", "de dieptemeter", "de windmeter"}},
    {"Seit dem Öffnen der Kommunikation wurden an %1 keine %W empfangen.",
     "In den letzten %2 Sekunden wurden an %1 keine %W empfangen.", "Bitte prüfen Sie, ob:",
     "%S an %1 angeschlossen ist", "%S eingeschaltet ist", "%S den Satz %X des NMEA-Protokolls sendet",
     "%S auf das %P-Protokoll eingestellt ist",
     "die Einstellungen des Instruments in der Instrumentenverwaltung stimmen", "oder",
     {"AIS-Sätze", "Kompass-Sätze", "GPS-Positionsmeldungen", "GPS-Sätze", "Logge-Sätze", "Echolot-Sätze",
      "Windsensor-Sätze"},
     {"der AIS-Empfänger", "der Kompass", "das GPS", "die Logge", "das Echolot", "der Windsensor"}},
    {"Depuis l'ouverture de la communication, aucune donnée (%W) n'a été reçue sur %1.",
     "Au cours des %2 dernières secondes, aucune donnée (%W) n'a été reçue sur %1.", "Veuillez vérifier que :",
     "%S est connecté à %1", "%S est allumé", "%S envoie la phrase %X du protocole NMEA",
     "%S est réglé sur le protocole %P",
     "les paramètres de l'instrument dans le gestionnaire d'instruments sont corrects", "ou",
     {"phrases AIS", "phrases du compas", "messages de position GPS", "phrases GPS", "phrases du loch",
      "phrases du sondeur", "phrases de l'anémomètre"},
     {"le récepteur AIS", "le compas", "le GPS", "le loch", "le sondeur", "l'anémomètre"}},
    {"No se han recibido %W en %1 desde que se abrió la comunicación.",
     "No se han recibido %W en %1 en los últimos %2 segundos.", "Compruebe que:", "%S está conectado a %1",
     "%S está encendido", "%S envía la sentencia %X del protocolo NMEA", "%S está configurado con el protocolo %P",
     "la configuración del instrumento en el administrador de instrumentos es correcta", "o",
     {"sentencias AIS", "sentencias de compás", "mensajes de posición GPS", "sentencias GPS",
      "sentencias de velocidad", "sentencias de profundidad", "sentencias de viento"},
     {"el receptor AIS", "el compás", "el GPS", "el medidor de velocidad", "el medidor de profundidad",
      "el sensor de viento"}},
    {"Dall'apertura della comunicazione non sono stati ricevuti %W su %1.",
     "Negli ultimi %2 secondi non sono stati ricevuti %W su %1.", "Verificare:", "collegamento a %1 (%S)",
     "accensione (%S)", "invio della frase %X del protocollo NMEA (%S)", "impostazione del protocollo %P (%S)",
     "impostazioni dello strumento nel gestore degli strumenti", "o",
     {"dati AIS", "dati della bussola", "messaggi di posizione GPS", "dati GPS", "dati del solcometro",
      "dati dell'ecoscandaglio", "dati del sensore del vento"},
     {"ricevitore AIS", "bussola", "GPS", "solcometro", "ecoscandaglio", "sensore del vento"}},
    {"Der er ikke modtaget %W på %1, siden kommunikationen blev åbnet.",
     "Der er ikke modtaget %W på %1 i de sidste %2 sekunder.", "Kontroller, at:", "%S er tilsluttet %1",
     "%S er tændt", "%S sender %X-sætningen fra NMEA-protokollen", "%S er indstillet til %P-protokollen",
     "instrumentets indstillinger i instrumenthåndteringen er korrekte", "eller",
     {"AIS-sætninger", "kompassætninger", "GPS-positionsmeddelelser", "GPS-sætninger", "logsætninger",
      "ekkolodssætninger", "vindmålersætninger"},
     {"AIS-modtageren", "kompasset", "GPS'en", "loggen", "ekkoloddet", "vindmåleren"}},
    {"Inga %W har tagits emot på %1 sedan kommunikationen öppnades.",
     "Inga %W har tagits emot på %1 under de senaste %2 sekunderna.", "Kontrollera att:",
     "%S har anslutning till %1", "strömmen till %S är påslagen", "%S skickar %X-meningen i NMEA-protokollet",
     "%S är inställd på %P-protokollet", "instrumentets inställningar i instrumenthanteraren är korrekta", "eller",
     {"AIS-meningar", "kompassmeningar", "GPS-positionsmeddelanden", "GPS-meningar", "loggmeningar",
      "ekolodsmeningar", "vindgivarmeningar"},
     {"AIS-mottagaren", "kompassen", "GPS:en", "loggen", "ekolodet", "vindgivaren"}},
}};

// The composed text with %1 (port) and %2 (seconds) still to fill. What: index into What; Subject
// into Subject; Sentences the sentence names with "|" for the language's "or" (nullptr: none);
// Protocol the protocol's name (nullptr: none).
QString ComposeNoData(const TNoDataParts& L, int NoDataKind, size_t What, size_t Subject, const char* Sentences,
                      const char* Protocol) {
  // Example with NoDataParts[0] and a compass (What 1, Subject 1, "HDG|HDM|HDT"): the lead
  // sentence gets "kompaszinnen", each check line starts with "het kompas", and the sentences line
  // lists "HDG, HDM of HDT". %1 and %2 are left for the caller.
  const QString S = QString::fromUtf8(L.Subject[Subject]);
  // Each check line starts on a new line with an indented dash and gets the subject in place of
  // %S; the %1 in the connected line is left for the caller.
  const auto Line = [&](const char* Template) {
    return QStringLiteral("\r\n  - ") + QString::fromUtf8(Template).replace(QStringLiteral("%S"), S);
  };
  // Kind 1 picks the since-opened text and any other value picks the timeout text; NoDataText
  // calls this only with 1 or 2.
  QString Text = QString::fromUtf8(NoDataKind == 1 ? L.Since : L.During)
                     .replace(QStringLiteral("%W"), QString::fromUtf8(L.What[What]));
  Text += QStringLiteral("\r\n\r\n") + QString::fromUtf8(L.Check);
  // The lines follow the English texts' order: connected, switched on, protocol, sentences,
  // settings.
  Text += Line(L.Connected) + Line(L.SwitchedOn);
  if (Protocol) Text += Line(L.Protocol).replace(QStringLiteral("%P"), QString::fromUtf8(Protocol));
  if (Sentences) {
    QString Names = QString::fromUtf8(Sentences);
    // A single name such as "VDM" has no bar, so LastBar is -1 and no "or" is inserted.
    const int LastBar = static_cast<int>(Names.lastIndexOf(u'|'));
    // Only the last bar becomes the language's "or" with spaces; the remaining bars become commas
    // on the next line, so "GGA|GLL|RMC" with "oder" gives "GGA, GLL oder RMC".
    if (LastBar >= 0) Names.replace(LastBar, 1, u' ' + QString::fromUtf8(L.Or) + u' ');
    Text += Line(L.Sends).replace(QStringLiteral("%X"), Names.replace(u'|', QStringLiteral(", ")));
  }
  // The settings line has no %S, so it is appended without the Line helper.
  Text += QStringLiteral("\r\n  - ") + QString::fromUtf8(L.Settings);
  return Text;
}

// These texts are for a port that could not be opened (Flag true in PortErrorText), each with %1
// the port.
constexpr TLanguageStrings TextPortMissing = {
    "%1 does not exist.\r\nPlease check the settings in the instrument manager.",
    "%1 bestaat niet.\r\nControleer de instellingen in het instrumentenbeheer.",
    "%1 existiert nicht.\r\nBitte prüfen Sie die Einstellungen in der Instrumentenverwaltung.",
    "%1 n'existe pas.\r\nVeuillez vérifier les paramètres dans le gestionnaire d'instruments.",
    "%1 no existe.\r\nCompruebe la configuración en el administrador de instrumentos.",
    "%1 non esiste.\r\nControllare le impostazioni nel gestore degli strumenti.",
    "%1 findes ikke.\r\nKontroller indstillingerne i instrumenthåndteringen.",
    "%1 finns inte.\r\nKontrollera inställningarna i instrumenthanteraren."};
constexpr TLanguageStrings TextPortInUse = {
    "Unable to open %1 because it is in use by another program.\r\nPlease check the settings in the instrument "
    "manager.",
    "Kan %1 niet openen omdat het door een ander programma wordt gebruikt.\r\nControleer de instellingen in het "
    "instrumentenbeheer.",
    "%1 kann nicht geöffnet werden, da es von einem anderen Programm verwendet wird.\r\nBitte prüfen Sie die "
    "Einstellungen in der Instrumentenverwaltung.",
    "Impossible d'ouvrir %1 car il est utilisé par un autre programme.\r\nVeuillez vérifier les paramètres dans le "
    "gestionnaire d'instruments.",
    "No se puede abrir %1 porque otro programa lo está usando.\r\nCompruebe la configuración en el administrador de "
    "instrumentos.",
    "Impossibile aprire %1 perché è in uso da un altro programma.\r\nControllare le impostazioni nel gestore degli "
    "strumenti.",
    "Kan ikke åbne %1, fordi den bruges af et andet program.\r\nKontroller indstillingerne i instrumenthåndteringen.",
    "Kan inte öppna %1 eftersom den används av ett annat program.\r\nKontrollera inställningarna i "
    "instrumenthanteraren."};
constexpr TLanguageStrings TextPortSettings = {
    "Invalid port settings for %1.\r\nPlease check the settings in the instrument manager.",
    "Ongeldige poortinstellingen voor %1.\r\nControleer de instellingen in het instrumentenbeheer.",
    "Ungültige Anschlusseinstellungen für %1.\r\nBitte prüfen Sie die Einstellungen in der Instrumentenverwaltung.",
    "Paramètres de port non valides pour %1.\r\nVeuillez vérifier les paramètres dans le gestionnaire d'instruments.",
    "Configuración de puerto no válida para %1.\r\nCompruebe la configuración en el administrador de instrumentos.",
    "Impostazioni della porta non valide per %1.\r\nControllare le impostazioni nel gestore degli strumenti.",
    "Ugyldige portindstillinger for %1.\r\nKontroller indstillingerne i instrumenthåndteringen.",
    "Ogiltiga portinställningar för %1.\r\nKontrollera inställningarna i instrumenthanteraren."};
// Picked when the error info gave a first text; %2 and %3 are the texts from KvErrorText1 and
// KvErrorText2.
constexpr TLanguageStrings TextOpenError3 = {
    "Unable to open %1: %2, \"%3\".\r\nPlease check the settings in the instrument manager.",
    "Kan %1 niet openen: %2, \"%3\".\r\nControleer de instellingen in het instrumentenbeheer.",
    "%1 kann nicht geöffnet werden: %2, \"%3\".\r\nBitte prüfen Sie die Einstellungen in der Instrumentenverwaltung.",
    "Impossible d'ouvrir %1 : %2, « %3 ».\r\nVeuillez vérifier les paramètres dans le gestionnaire d'instruments.",
    "No se puede abrir %1: %2, \"%3\".\r\nCompruebe la configuración en el administrador de instrumentos.",
    "Impossibile aprire %1: %2, \"%3\".\r\nControllare le impostazioni nel gestore degli strumenti.",
    "Kan ikke åbne %1: %2, \"%3\".\r\nKontroller indstillingerne i instrumenthåndteringen.",
    "Kan inte öppna %1: %2, \"%3\".\r\nKontrollera inställningarna i instrumenthanteraren."};
// Used when there is no first text; %2 is NavMsgErrorToStr of the code.
constexpr TLanguageStrings TextOpenError2 = {
    "Unable to open %1: \"%2\".\r\nPlease check the settings in the instrument manager.",
    "Kan %1 niet openen: \"%2\".\r\nControleer de instellingen in het instrumentenbeheer.",
    "%1 kann nicht geöffnet werden: \"%2\".\r\nBitte prüfen Sie die Einstellungen in der Instrumentenverwaltung.",
    "Impossible d'ouvrir %1 : « %2 ».\r\nVeuillez vérifier les paramètres dans le gestionnaire d'instruments.",
    "No se puede abrir %1: \"%2\".\r\nCompruebe la configuración en el administrador de instrumentos.",
    "Impossibile aprire %1: \"%2\".\r\nControllare le impostazioni nel gestore degli strumenti.",
    "Kan ikke åbne %1: \"%2\".\r\nKontroller indstillingerne i instrumenthåndteringen.",
    "Kan inte öppna %1: \"%2\".\r\nKontrollera inställningarna i instrumenthanteraren."};
// These texts are for a port that failed after it was opened (Flag false); they say the port was
// closed.
constexpr TLanguageStrings TextReadError = {
    "Could not read from %1. Therefore the port was closed.",
    "Kon niet lezen van %1. Daarom is de poort gesloten.",
    "Von %1 konnte nicht gelesen werden. Daher wurde der Anschluss geschlossen.",
    "Impossible de lire depuis %1. Le port a donc été fermé.",
    "No se pudo leer de %1. Por ello se ha cerrado el puerto.",
    "Impossibile leggere da %1. Pertanto la porta è stata chiusa.",
    "Kunne ikke læse fra %1. Derfor blev porten lukket.",
    "Kunde inte läsa från %1. Därför stängdes porten."};
constexpr TLanguageStrings TextWriteError = {
    "Could not write to %1. Therefore the port was closed.",
    "Kon niet schrijven naar %1. Daarom is de poort gesloten.",
    "Auf %1 konnte nicht geschrieben werden. Daher wurde der Anschluss geschlossen.",
    "Impossible d'écrire sur %1. Le port a donc été fermé.",
    "No se pudo escribir en %1. Por ello se ha cerrado el puerto.",
    "Impossibile scrivere su %1. Pertanto la porta è stata chiusa.",
    "Kunne ikke skrive til %1. Derfor blev porten lukket.",
    "Kunde inte skriva till %1. Därför stängdes porten."};
constexpr TLanguageStrings TextPortError3 = {
    "An error has occurred on %1: %2, \"%3\". Therefore the port was closed.",
    "Er is een fout opgetreden op %1: %2, \"%3\". Daarom is de poort gesloten.",
    "An %1 ist ein Fehler aufgetreten: %2, \"%3\". Daher wurde der Anschluss geschlossen.",
    "Une erreur s'est produite sur %1 : %2, « %3 ». Le port a donc été fermé.",
    "Se ha producido un error en %1: %2, \"%3\". Por ello se ha cerrado el puerto.",
    "Si è verificato un errore su %1: %2, \"%3\". Pertanto la porta è stata chiusa.",
    "Der opstod en fejl på %1: %2, \"%3\". Derfor blev porten lukket.",
    "Ett fel uppstod på %1: %2, \"%3\". Därför stängdes porten."};
constexpr TLanguageStrings TextPortError2 = {
    "An error has occurred on %1: \"%2\". Therefore the port was closed.",
    "Er is een fout opgetreden op %1: \"%2\". Daarom is de poort gesloten.",
    "An %1 ist ein Fehler aufgetreten: \"%2\". Daher wurde der Anschluss geschlossen.",
    "Une erreur s'est produite sur %1 : « %2 ». Le port a donc été fermé.",
    "Se ha producido un error en %1: \"%2\". Por ello se ha cerrado el puerto.",
    "Si è verificato un errore su %1: \"%2\". Pertanto la porta è stata chiusa.",
    "Der opstod en fejl på %1: \"%2\". Derfor blev porten lukket.",
    "Ett fel uppstod på %1: \"%2\". Därför stängdes porten."};
// The heading for the list of the port's enabled instruments.
constexpr TLanguageStrings TextConsequently = {
    "Consequently the following instruments are not working:",
    "Daardoor werken de volgende instrumenten niet:",
    "Folglich arbeiten die folgenden Instrumente nicht:",
    "Par conséquent, les instruments suivants ne fonctionnent pas :",
    "Por consiguiente, los siguientes instrumentos no funcionan:",
    "Di conseguenza i seguenti strumenti non funzionano:",
    "Derfor virker følgende instrumenter ikke:",
    "Därför fungerar följande instrument inte:"};

// Appended at the end of every port message.
constexpr TLanguageStrings TextPortWaiting = {
    "Waiting for %1 to return: communication on it resumes by itself as soon as it is there again.",
    "Wachten tot %1 terugkomt: de communicatie hervat vanzelf zodra de poort er weer is.",
    "Warten auf %1: Die Kommunikation wird von selbst fortgesetzt, sobald der Anschluss wieder da ist.",
    "En attente du retour de %1 : la communication reprend d'elle-même dès que le port est de nouveau là.",
    "Esperando a que vuelva %1: la comunicación se reanuda sola en cuanto el puerto vuelva a estar disponible.",
    "In attesa del ritorno di %1: la comunicazione riprende da sola non appena la porta è di nuovo presente.",
    "Venter på, at %1 kommer tilbage: kommunikationen genoptages af sig selv, så snart porten er der igen.",
    "Väntar på att %1 ska komma tillbaka: kommunikationen återupptas av sig själv så snart porten finns igen."};

// A null port yields a default QString instead of calling GetPortDescription.
QString PortName(const INavMsgDevice* Port) { return Port ? GetPortDescription(Port) : QString(); }

}  // namespace

// The instrument's own device name wins; without one, the type's generic name from TypeNames is
// used.
QString TFormMsgGPSError::InstrumentName(const INavMsgInstrument* Instrument) {
  const QString Own = GetDeviceName(Instrument);
  if (!Own.isEmpty()) return Own;
  const int32_t Type = Instrument->GetType();
  return Type >= 0 && Type < static_cast<int32_t>(TypeNames.size()) ? LangStr(TypeNames[static_cast<size_t>(Type)])
                                                                     : QString();
}

// Flag false means a failure while in use and always gives TextUseError. With Flag true, the
// checks run from the most specific: a not-responding GPS on NavMsgProtocolGarmin, then a missing
// port, then the generic connect text. For example, Flag true, a compass and NavMsgErrorNoPort
// give TextNoPort with the compass's name.
QString TFormMsgGPSError::ConnectionText(const INavMsgInstrument* Instrument, int32_t Code, bool Flag) {
  const QString N = InstrumentName(Instrument);
  const QString P = PortName(Instrument->GetDevice());
  if (!Flag) return LangStr(TextUseError).arg(N, P, NavMsgErrorToStr(Code));
  if (Instrument->GetType() == NavMsgGPS && Instrument->GetProtocol() == NavMsgProtocolGarmin &&
      Code == NavMsgErrorNotResponding)
    return LangStr(TextGarminNotResponding).arg(P);
  if (Code == NavMsgErrorNoPort) return LangStr(TextNoPort).arg(N);
  return LangStr(TextConnectError).arg(N, P, NavMsgErrorToStr(Code));
}

// The first switch picks the English texts by type. For a type it does not list, Texts stays null
// and the call ends in TextUnknown before any port or timeout is read.
QString TFormMsgGPSError::NoDataText(const INavMsgInstrument* Instrument, int32_t NoDataKind) {
  const TNoDataTexts* Texts = nullptr;
  switch (Instrument->GetType()) {
    case NavMsgAIS:
      Texts = &NoDataAIS;
      break;
    case NavMsgCompass:
      Texts = &NoDataCompass;
      break;
    case NavMsgGPS:
      Texts = Instrument->GetProtocol() == NavMsgProtocolGarmin ? &NoDataGarmin : &NoDataGPS;
      break;
    case NavMsgLog:
      Texts = &NoDataLog;
      break;
    case NavMsgSounder:
      Texts = &NoDataSounder;
      break;
    case NavMsgWind:
      Texts = &NoDataWind;
      break;
    default:
      break;
  }
  if (!Texts || (NoDataKind != 1 && NoDataKind != 2)) return LangStr(TextUnknown);
  const QString P = PortName(Instrument->GetDevice());
  // The timeout is rounded to whole seconds with std::lround, so 7.5 becomes 8 and 7.4 becomes 7.
  // It is also worked out for kind 1, which does not use it.
  const QString T = QString::number(std::lround(Instrument->GetTimeout()));
  const int Language = GetCurrentLanguage();
  // Languages 2..8 map to NoDataParts[0..6], so language 3 uses NoDataParts[1]; any other language
  // uses the English-only texts through LangStr.
  if (Language >= 2 && Language <= 8) {
    const TNoDataParts& L = NoDataParts[static_cast<size_t>(Language - 2)];
    QString Text;
    // The default branch composes the wind texts. It is reached only by NavMsgWind, because every
    // type the first switch does not list has already returned.
    switch (Instrument->GetType()) {
      case NavMsgAIS:
        Text = ComposeNoData(L, NoDataKind, 0, 0, "VDM", nullptr);
        break;
      case NavMsgCompass:
        Text = ComposeNoData(L, NoDataKind, 1, 1, "HDG|HDM|HDT", nullptr);
        break;
      case NavMsgGPS:
        // Subject index 2 serves both GPS variants. The NavMsgProtocolGarmin variant uses What
        // index 2, no sentences line and a protocol line; the other uses What index 3 with both
        // lines.
        Text = Texts == &NoDataGarmin ? ComposeNoData(L, NoDataKind, 2, 2, nullptr, "Garmin")
                                      : ComposeNoData(L, NoDataKind, 3, 2, "GGA|GLL|RMC", "NMEA 0183");
        break;
      case NavMsgLog:
        Text = ComposeNoData(L, NoDataKind, 4, 3, "VHW", nullptr);
        break;
      case NavMsgSounder:
        Text = ComposeNoData(L, NoDataKind, 5, 4, "DBK|DBS|DBT|DPT", nullptr);
        break;
      default:
        Text = ComposeNoData(L, NoDataKind, 6, 5, "MWV|VWR", nullptr);
        break;
    }
    // Kind 1 texts carry only %1, while kind 2 texts carry %1 and %2.
    return NoDataKind == 1 ? Text.arg(P) : Text.arg(P, T);
  }
  if (NoDataKind == 1) return LangStr(Texts->Since).arg(P);
  return LangStr(Texts->During).arg(P, T);
}

// Flag true selects the texts for a port that could not be opened, and false those for a port that
// failed later. Named codes get their own text. Otherwise a non-empty X1 picks the three-marker
// form with X1 and X2, and failing that the code's text is shown.
QString TFormMsgGPSError::PortErrorText(const INavMsgDevice* Port, int32_t Code, const QString& X1, const QString& X2,
                                        bool Flag) {
  const QString P = PortName(Port);
  QString Text;
  if (Flag) {
    if (Code == NavMsgErrorPortMissing) Text = LangStr(TextPortMissing).arg(P);
    else if (Code == NavMsgErrorPortInUse) Text = LangStr(TextPortInUse).arg(P);
    else if (Code == NavMsgErrorPortSettings) Text = LangStr(TextPortSettings).arg(P);
    else if (!X1.isEmpty()) Text = LangStr(TextOpenError3).arg(P, X1, X2);
    else Text = LangStr(TextOpenError2).arg(P, NavMsgErrorToStr(Code));
  } else {
    if (Code == NavMsgErrorPortRead) Text = LangStr(TextReadError).arg(P);
    else if (Code == NavMsgErrorPortWrite) Text = LangStr(TextWriteError).arg(P);
    else if (!X1.isEmpty()) Text = LangStr(TextPortError3).arg(P, X1, X2);
    else Text = LangStr(TextPortError2).arg(P, NavMsgErrorToStr(Code));
  }
  Text += QStringLiteral("\r\n\r\n") + LangStr(TextConsequently);
  // The port's enabled instruments are listed from the last index down, and null entries are
  // skipped. A null port lists none but still gets the heading and the waiting line.
  if (Port)
    for (int32_t I = Port->GetInstrumentCount() - 1; I >= 0; --I)
      if (const INavMsgInstrument* Instrument = Port->GetInstrument(I); Instrument && Instrument->IsEnabled())
        Text += QStringLiteral("\r\n  - ") + InstrumentName(Instrument);
  // The device manager opens a failed port again once its device is back.
  Text += QStringLiteral("\r\n\r\n") + LangStr(TextPortWaiting).arg(P);
  return Text;
}

// The scroll box's content widget holds a vertical layout that ends in a stretch; panels are
// inserted before it, so they stay packed at the top.
TFormMsgGPSError::TFormMsgGPSError(QWidget* Parent) : TFormScaled(Parent) {
  setObjectName(QStringLiteral("FormMsgGPSError"));
  // The window stays on top and has its own system menu, maximize and close buttons.
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setMinimumSize(550, 250);
  resize(550, 300);
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(10, 10, 10, 10);
  ScrollBoxMessages = new TScrollBoxEx(this);
  ScrollBoxMessages->setWidgetResizable(true);
  ScrollBoxMessages->setBackgroundRole(QPalette::Base);
  // With no horizontal scroll bar, panels take the viewport's width, and FitPanels sets each one's
  // height from heightForWidth at that width.
  ScrollBoxMessages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FContents = new QWidget;
  FContents->setBackgroundRole(QPalette::Base);
  FContents->setAutoFillBackground(true);
  FContentsLayout = new QVBoxLayout(FContents);
  FContentsLayout->setContentsMargins(0, 0, 0, 0);
  FContentsLayout->setSpacing(0);
  // The stretch stays the last item, and RebuildPanels inserts panels at indexes before it.
  FContentsLayout->addStretch(1);
  ScrollBoxMessages->setWidget(FContents);
  Column->addWidget(ScrollBoxMessages, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  ButtonClose = new QPushButton(this);
  ButtonClose->setDefault(true);
  Buttons->addWidget(ButtonClose);
  Column->addLayout(Buttons);
  connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
  // Captions depend on the current language and are set through this one method.
  SetLanguageTexts();
}

void TFormMsgGPSError::SetLanguageTexts() {
  setWindowTitle(LangStr(TextCaption));
  ButtonClose->setText(LangStr(TextClose));
}

TFormMsgGPSError::~TFormMsgGPSError() = default;

// Searches from the newest message and erases at most one whose kind matches and whose key is the
// port for port messages, or the instrument otherwise. std::next(It).base() is the forward
// iterator to the same element. The method returns whether a message was erased.
bool TFormMsgGPSError::Remove(uint8_t Kind, const void* Key) {
  for (auto It = FMessages.rbegin(); It != FMessages.rend(); ++It) {
    const void* Own = Kind == GPSErrorPort ? static_cast<const void*>(It->Port) : It->Instrument;
    if (It->Kind == Kind && Own == Key) {
      FMessages.erase(std::next(It).base());
      return true;
    }
  }
  return false;
}

void TFormMsgGPSError::AddConnectionError(INavMsgInstrument* Instrument, int32_t Code, bool Flag) {
  // An earlier connection message of the same instrument is replaced, and the new one goes to the
  // end, so panels run from oldest to newest. Unlike the other two Add methods, this one does not
  // call show().
  Remove(GPSErrorConnection, Instrument);
  TErrorMsg M;
  M.Kind = GPSErrorConnection;
  M.Instrument = Instrument;
  M.Code = Code;
  M.Flag = Flag;
  M.Text = ConnectionText(Instrument, Code, Flag);
  FMessages.push_back(M);
  RebuildPanels();
}

void TFormMsgGPSError::AddNoDataMessage(INavMsgInstrument* Instrument, int32_t NoDataKind) {
  Remove(GPSErrorNoData, Instrument);
  TErrorMsg M;
  M.Kind = GPSErrorNoData;
  M.Instrument = Instrument;
  M.NoDataKind = NoDataKind;
  M.Text = NoDataText(Instrument, NoDataKind);
  FMessages.push_back(M);
  RebuildPanels();
  // A no-data message brings the window up again, even after the user closed it.
  show();
}

void TFormMsgGPSError::RemoveNoDataMessage(INavMsgInstrument* Instrument) {
  // Rebuilds even when nothing was removed, unlike RemovePortMessage.
  Remove(GPSErrorNoData, Instrument);
  RebuildPanels();
}

void TFormMsgGPSError::RemovePortMessage(INavMsgDevice* Port) {
  if (Remove(GPSErrorPort, Port)) RebuildPanels();
}

void TFormMsgGPSError::AddPortError(INavMsgDevice* Port, int32_t Code, const TNavMsgErrorInfo* Error, bool Flag) {
  Remove(GPSErrorPort, Port);
  TErrorMsg M;
  M.Kind = GPSErrorPort;
  M.Port = Port;
  M.Code = Code;
  M.Flag = Flag;
  // Without error info, Text1 and Text2 stay as TErrorMsg starts them; PortErrorText picks the
  // three-marker texts only when Text1 is not empty.
  if (Error) {
    M.Text1 = KvErrorText1(Error);
    M.Text2 = KvErrorText2(Error);
  }
  M.Text = PortErrorText(Port, Code, M.Text1, M.Text2, Flag);
  FMessages.push_back(M);
  RebuildPanels();
  show();
}

// Every panel is dropped and rebuilt from FMessages, in order. Old panels leave the layout and are
// hidden at once, while deleteLater defers their deletion to the event loop.
void TFormMsgGPSError::RebuildPanels() {
  for (TFrameMsgGPSErrorPanel* Panel : FPanels) {
    FContentsLayout->removeWidget(Panel);
    Panel->deleteLater();
    Panel->hide();
  }
  FPanels.clear();
  for (const TErrorMsg& M : FMessages) {
    auto* Panel = new TFrameMsgGPSErrorPanel(FContents);
    // Image 0 marks a no-data message, and 1 marks a connection or port error.
    Panel->SetImage(M.Kind == GPSErrorNoData ? 0 : 1);
    Panel->SetText(M.Text);
    // Index FPanels.size() puts each panel after the earlier ones and before the trailing stretch.
    FContentsLayout->insertWidget(static_cast<int>(FPanels.size()), Panel);
    FPanels.push_back(Panel);
  }
  // The new panels get their heights for the current viewport width.
  FitPanels();
}

void TFormMsgGPSError::FitPanels() {
  // Each panel's height is fixed to its heightForWidth at the viewport's width. This is called
  // after a rebuild, a resize and a show, whenever that width may have changed.
  const int Width = ScrollBoxMessages->viewport()->width();
  for (TFrameMsgGPSErrorPanel* Panel : FPanels) Panel->setFixedHeight(Panel->heightForWidth(Width));
}

void TFormMsgGPSError::ButtonCloseClick() { close(); }

void TFormMsgGPSError::FormClose() {
  // Connection and port messages are cleared on close, while no-data messages are kept. erase_if
  // returns the count, so the panels are rebuilt only if something was removed.
  const auto Removed = std::erase_if(FMessages, [](const TErrorMsg& M) { return M.Kind != GPSErrorNoData; });
  if (Removed > 0) RebuildPanels();
}

// Closing by the button, the title bar or Escape all end here.
void TFormMsgGPSError::reject() {
  FormClose();
  TFormScaled::reject();
}

void TFormMsgGPSError::resizeEvent(QResizeEvent* Event) {
  TFormScaled::resizeEvent(Event);
  FitPanels();
}

void TFormMsgGPSError::showEvent(QShowEvent* Event) {
  TFormScaled::showEvent(Event);
  FitPanels();
  // If a modal window is already open when this window appears, a full placement beside it is
  // queued.
  if (QGuiApplication::modalWindow()) QueueStayAboveModal(false);
}

bool TFormMsgGPSError::event(QEvent* Event) {
  switch (Event->type()) {
    // Blocked while the modal dialog is being shown: taken up once it is.
    case QEvent::WindowBlocked:
      QueueStayAboveModal(false);
      break;
    // Moved or resized (by the user, or framed by the window manager only now): off the buttons
    // again, wherever else it was put.
    case QEvent::Move:
    case QEvent::Resize:
      // Placement follows moves only while a modal window is being followed, and not while
      // StayAboveModal itself is moving the window (FPlacing).
      if (FModal && !FPlacing) QueueStayAboveModal(true);
      break;
    default:
      break;
  }
  return TFormScaled::event(Event);
}

// Requests made before the event loop runs collapse into one queued call. FPlaceAll is sticky, so
// one full request among button-only ones makes that call a full one. For example, a Resize queues
// true and then xChanged queues false, which gives one StayAboveModal(false).
void TFormMsgGPSError::QueueStayAboveModal(bool OnlyButtons) {
  FPlaceAll = FPlaceAll || !OnlyButtons;
  if (FPlaceQueued) return;
  FPlaceQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared first, so a request made during the placement queues a new call.
        FPlaceQueued = false;
        // Reads the flag and resets it for the next batch.
        const bool All = std::exchange(FPlaceAll, false);
        StayAboveModal(!All);
      },
      Qt::QueuedConnection);
}

// Tries 5 x positions by 7 y positions, 35 candidates, each pulled into Area. It keeps the one
// with the smallest score, compared in order: area over the buttons, then area over the dialog,
// then distance from the current position. Ties keep the earlier candidate, because only a
// strictly smaller score replaces the best.
QPoint TFormMsgGPSError::PlaceBesideDialog(const QRect& Frame, const QRect& Dialog, const std::vector<QRect>& Buttons,
                                           const QRect& Area) {
  constexpr int Gap = 8;
  const int W = Frame.width(), H = Frame.height();
  // Under the lowest row of buttons' tops: the window above them covers only the dialog's fields.
  int ButtonsTop = Dialog.bottom() + 1;
  // ButtonsTop starts just below the dialog, so with no buttons the y candidate built from it puts
  // the frame's bottom one Gap above the dialog's bottom edge.
  for (const QRect& B : Buttons) ButtonsTop = std::min(ButtonsTop, B.top());
  // The x candidates are right of the dialog, left of it, where the frame is now, and flush with
  // either edge of the area.
  const int Xs[] = {Dialog.right() + 1 + Gap, Dialog.left() - Gap - W, Frame.left(), Area.left(), Area.right() + 1 - W};
  // The y candidates are level with the dialog's top, below it, above it, with the frame's bottom
  // just above the buttons, where the frame is now, and flush with the area's top or bottom.
  const int Ys[] = {Dialog.top(), Dialog.bottom() + 1 + Gap, Dialog.top() - Gap - H, ButtonsTop - Gap - H,
                    Frame.top(), Area.top(), Area.bottom() + 1 - H};
  // Overlap measured as an area in 64 bits; it is 0 when the rectangles do not meet.
  const auto Covered = [](const QRect& A, const QRect& B) {
    const QRect C = A.intersected(B);
    return C.isEmpty() ? qint64(0) : qint64(C.width()) * C.height();
  };
  QPoint Best = Frame.topLeft();
  std::tuple<qint64, qint64, qint64> BestScore{-1, 0, 0};
  for (const int X : Xs)
    for (const int Y : Ys) {
      QRect At(QPoint(X, Y), Frame.size());
      // Inside the available area; a window larger than it keeps its top left corner on it.
      At.moveLeft(std::clamp(At.left(), Area.left(), std::max(Area.left(), Area.right() + 1 - W)));
      At.moveTop(std::clamp(At.top(), Area.top(), std::max(Area.top(), Area.bottom() + 1 - H)));
      qint64 OnButtons = 0;
      // Each button counts with a margin of Gap/2 = 4 pixels on every side, so a window that only
      // comes close to a button still scores above zero.
      for (const QRect& B : Buttons) OnButtons += Covered(At, B.adjusted(-Gap / 2, -Gap / 2, Gap / 2, Gap / 2));
      const QPoint Away = At.topLeft() - Frame.topLeft();
      const std::tuple<qint64, qint64, qint64> Score{OnButtons, Covered(At, Dialog), Away.manhattanLength()};
      // Starting at -1 makes the first candidate the first best.
      if (std::get<0>(BestScore) < 0 || Score < BestScore) {
        BestScore = Score;
        Best = At.topLeft();
      }
    }
  return Best;
}

// Does nothing without a modal window, without a native window of its own, when the modal window
// is this one, or while hidden. For a newly seen modal window, it drops the old one's connections
// and follows the new one's hiding and geometry. It then checks whether the frame is already out
// of the way and, if not, moves it to PlaceBesideDialog's choice.
void TFormMsgGPSError::StayAboveModal(bool OnlyButtons) {
  QWindow* Modal = QGuiApplication::modalWindow();
  QWindow* Own = windowHandle();
  if (!Modal || !Own || Modal == Own || !isVisible()) return;
  if (FModal != Modal) {
    // Drops every connection from the previous modal window to this one.
    if (FModal) disconnect(FModal, nullptr, this, nullptr);
    FModal = Modal;
    connect(Modal, &QWindow::visibleChanged, this, &TFormMsgGPSError::ModalVisibleChanged);
    // The window manager places the dialog after it is shown, and the user may move it.
    for (const auto Changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
      connect(Modal, Changed, this, [this] { QueueStayAboveModal(false); });
  }
  // Modal dialogs do not block the windows they are the transient parent of.
  Own->setTransientParent(Modal);

  const QRect Dialog = Modal->frameGeometry();
  const QRect Frame = frameGeometry();
  std::vector<QRect> Buttons;
  // Collects the global rectangles of the visible push buttons of the top-level widget whose
  // native window is the modal one.
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (Top->windowHandle() == Modal)
      for (const QPushButton* Button : Top->findChildren<QPushButton*>())
        if (Button->isVisible()) Buttons.emplace_back(Button->mapToGlobal(QPoint(0, 0)), Button->size());
  const auto OnAButton = [&](const QRect& R) {
    return std::any_of(Buttons.begin(), Buttons.end(), [&](const QRect& B) { return R.intersects(B); });
  };
  // Uses the modal window's screen, else the primary screen; without either, the area is just the
  // two frames together.
  const QScreen* Screen = Modal->screen() ? Modal->screen() : QGuiApplication::primaryScreen();
  const QRect Area = Screen ? Screen->availableGeometry() : Dialog.united(Frame);
  // Out of the way means wholly inside the area and also touching no button for a button-only
  // check, or not touching the dialog at all for a full check.
  const bool Off = Area.contains(Frame) && (OnlyButtons ? !OnAButton(Frame) : !Frame.intersects(Dialog));
  // A window manager that frames the window only after it was moved can put it elsewhere again:
  // followed a few times, never for ever.
  if (!OnlyButtons) FPlaceTries = 0;
  // A full request resets the count and each move adds one, so at most four moves follow one full
  // request: the full one makes it 1, three button-only follow-ups make it 2, 3 and 4, and a fifth
  // returns. A frame already out of the way adds nothing.
  if (Off || ++FPlaceTries > 4) return;
  const QPoint To = PlaceBesideDialog(Frame, Dialog, Buttons, Area);
  // The best spot may be where the frame already is, and then no move is made.
  if (To == Frame.topLeft()) return;
  // move() places the frame's top left corner, as frameGeometry measures it.
  FPlacing = true;
  move(To);
  FPlacing = false;
}

// When the followed modal window hides, its connections are dropped and FModal is cleared, so Move
// and Resize no longer trigger placement. The transient parent goes back to the parent widget's
// window when there is a parent.
void TFormMsgGPSError::ModalVisibleChanged(bool Visible) {
  if (Visible || !windowHandle()) return;
  if (FModal) disconnect(FModal, nullptr, this, nullptr);
  FModal = nullptr;
  if (parentWidget()) windowHandle()->setTransientParent(parentWidget()->window()->windowHandle());
  // Another modal dialog still open blocks this window again: StayAboveModal follows on that.
}
