/*
 * Finds the serial ports, gives each a lasting name and number, opens and sets up a port, and
 * turns the family's error codes into text. NavMsgScanSystemPorts gathers ports in three passes:
 * the system enumeration filtered by node name, then /dev nodes the enumeration missed, then by-id
 * links whose device nothing else listed. NavMsgNumberPorts adds the typed paths kept in the
 * "PseudoTerminals" setting, numbers every port by its name and sorts by number. NavMsgAddPortPath
 * writes a typed path to that same setting and has the manager rescan. The hide flag is atomic, so
 * the scan can run off the UI thread while the UI thread sets it.
 */
#include "KvNavMsgInternal.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace {

constexpr int Root = 1;
constexpr const char* TableKey = "SerialPorts";
// One integer value per port name; only a value above 0 counts as a number.
constexpr const char* NumbersKey = "SerialPorts\\Numbers";
// Read by the scan on any thread and set from the UI thread, hence atomic.
std::atomic<bool> SystemPortsHidden = false;

// stat follows symbolic links, so a by-id link counts when its target is a character device; a
// missing path gives false.
bool IsCharDevice(const QString& Path) {
  struct stat St {};
  return ::stat(QFile::encodeName(Path).constData(), &St) == 0 && S_ISCHR(St.st_mode);
}

// Device path -> lasting link below /dev/serial/by-id (USB adapters keep it across plugging).
std::map<QString, QString> ByIdLinks() {
  // Keyed by the resolved device path, e.g. "/dev/ttyUSB0", with the link's absolute path as
  // value, so the scan can swap a node for its lasting name.
  std::map<QString, QString> Links;
  const QDir Dir(QStringLiteral("/dev/serial/by-id"));
  for (const QFileInfo& Link : Dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
    if (Link.isSymLink()) Links[Link.canonicalFilePath()] = Link.absoluteFilePath();
  return Links;
}

// The serial devices Linux offers by these node names: built-in ports (ttyS, listed only when they
// exist), USB adapters (ttyUSB, ttyACM), Bluetooth serial links (rfcomm) and the serial ports of
// small boards (ttyAMA).
bool IsTableDevice(const QString& Name) {
  // A prefix test, so every numbered node of a family matches, e.g. "ttyUSB12" or "rfcomm0".
  for (const char* Prefix : {"ttyS", "ttyUSB", "ttyACM", "rfcomm", "ttyAMA"})
    if (Name.startsWith(QLatin1String(Prefix))) return true;
  return false;
}

// The nodes the system has made for serial devices that its enumeration did not give (no udev in
// a container, a Bluetooth link bound by hand); ttyS nodes exist for every possible port, so they
// are left to the enumeration, which knows the ones that are there.
QStringList DeviceNodes() {
  QStringList Nodes;
  const QDir Dev(QStringLiteral("/dev"));
  // Sorted by name, and only character devices are kept.
  for (const QString& Name : Dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*"),
                                            QStringLiteral("rfcomm*"), QStringLiteral("ttyAMA*")},
                                           QDir::System | QDir::Files, QDir::Name)) {
    const QString Path = Dev.filePath(Name);
    if (IsCharDevice(Path)) Nodes << Path;
  }
  return Nodes;
}

}  // namespace

// A stored number is reused; otherwise the new one is one above the highest stored. With 1 and 3
// stored, a new name gets 4, and gaps are never filled. With nothing stored, Highest stays 0 and
// the first port gets 1.
int32_t NavMsgPortNumber(const QString& Name) {
  IAppRegistry* Reg = GetAppReg();
  const QByteArray N = Name.toUtf8();
  const KvStrView NameView(std::string_view(N.constData(), static_cast<size_t>(N.size())));
  // The default of 0 makes an absent value, or one stored as 0 or below, count as no number.
  const int32_t Stored = Reg->ReadIntegerDef(Root, NumbersKey, NameView, 0);
  if (Stored > 0) return Stored;
  TKvPtr<IKvStrList> Names(StrListCreate());
  IKvError* Error = nullptr;
  Reg->GetValueNames(Root, NumbersKey, Names.get(), Error);
  int32_t Highest = 0;
  for (int32_t I = 0; I < Names->Count(); ++I)
    Highest = std::max(Highest, Reg->ReadIntegerDef(Root, NumbersKey, Names->Get(I)->View(), 0));
  const int32_t Number = Highest + 1;
  // A store that cannot be written still gives a number for this run.
  Reg->WriteInteger(Root, NumbersKey, NameView, Number, Error);
  return Number;
}

void NavMsgHideSystemPorts(bool Hide) { SystemPortsHidden = Hide; }

// Both halves in turn, so the numbering (and any write to the store) happens on the caller's
// thread.
std::vector<TNavMsgPortInfo> NavMsgReadPorts(bool WithPseudoTerminals) {
  return NavMsgNumberPorts(NavMsgScanSystemPorts(), WithPseudoTerminals);
}

std::vector<TNavMsgPortInfo> NavMsgScanSystemPorts() {
  std::vector<TNavMsgPortInfo> Ports;
  // When hidden, the links, the enumeration and the device nodes are all skipped, leaving only the
  // typed paths that NavMsgNumberPorts adds.
  const std::map<QString, QString> Links = SystemPortsHidden ? std::map<QString, QString>{} : ByIdLinks();
  const QList<QSerialPortInfo> System = SystemPortsHidden ? QList<QSerialPortInfo>{} : QSerialPortInfo::availablePorts();
  for (const QSerialPortInfo& Info : System) {
    if (!IsTableDevice(Info.portName())) continue;
    TNavMsgPortInfo P;
    P.Path = Info.systemLocation();
    // The lookup goes through the canonical path, so a location that is itself a link still finds
    // its by-id name.
    const auto Link = Links.find(QFileInfo(P.Path).canonicalFilePath());
    P.Name = Link != Links.end() ? Link->second : P.Path;
    // The path, followed by the enumeration's description in brackets when it has one.
    P.Description = P.Path;
    if (!Info.description().isEmpty()) P.Description += QStringLiteral(" (%1)").arg(Info.description());
    Ports.push_back(P);
  }
  // Captures Ports by reference, so it also sees ports pushed after it was made. Matching on Path
  // keeps a device that both passes find to a single entry.
  const auto Listed = [&](const QString& Path) {
    return std::any_of(Ports.begin(), Ports.end(), [&](const TNavMsgPortInfo& P) { return P.Path == Path; });
  };
  // Nodes from DeviceNodes are plain /dev paths, so the link map is looked up with the path as it
  // stands.
  for (const QString& Path : SystemPortsHidden ? QStringList{} : DeviceNodes()) {
    if (Listed(Path)) continue;
    const auto Link = Links.find(Path);
    Ports.push_back({Link != Links.end() ? Link->second : Path, Path, Path, 0});
  }
  // A stable name whose device went by another node than those above (a multiplexer's device).
  for (const auto& [Path, Link] : Links)
    if (!Listed(Path) && IsCharDevice(Path)) Ports.push_back({Link, Path, Path + QStringLiteral(" (") + QFileInfo(Link).fileName() + u')', 0});
  // Numbers are still 0 here; only NavMsgNumberPorts gives them.
  return Ports;
}

// Each typed path is trimmed and cleaned, e.g. " /dev/pts//3 " becomes "/dev/pts/3". It is kept
// only when it is absolute, is a character device and is not listed yet; it then serves as name,
// path and description.
std::vector<TNavMsgPortInfo> NavMsgNumberPorts(std::vector<TNavMsgPortInfo> Ports, bool WithPseudoTerminals) {
  const auto Listed = [&](const QString& Path) {
    return std::any_of(Ports.begin(), Ports.end(), [&](const TNavMsgPortInfo& P) { return P.Path == Path; });
  };
  if (WithPseudoTerminals) {
    KvString Value;
    GetAppReg()->ReadStringDef(Root, TableKey, "PseudoTerminals", "", &Value);
    const QString List = KvToQString(Value);
    for (const QString& Path : List.split(u';', Qt::SkipEmptyParts)) {
      const QString Clean = QDir::cleanPath(Path.trimmed());
      if (!QDir::isAbsolutePath(Clean) || !IsCharDevice(Clean)) continue;
      if (Listed(Clean)) continue;
      Ports.push_back({Clean, Clean, Clean, 0});
    }
  }
  // Numbers follow Name rather than Path, so a port with a by-id link keeps its number when its
  // node moves, e.g. from ttyUSB0 to ttyUSB1.
  for (TNavMsgPortInfo& P : Ports) P.Number = NavMsgPortNumber(P.Name);
  // Ascending by number, so the list keeps its order from run to run.
  std::sort(Ports.begin(), Ports.end(), [](const auto& A, const auto& B) { return A.Number < B.Number; });
  return Ports;
}

// Checks the typed path, adds it to the stored list unless it is already there, has the manager
// rescan, and returns the device whose path equals the cleaned path. Returns nullptr with Error
// for a bad path or a failed write, and nullptr without Error when no device matches after the
// rescan.
INavMsgDevice* NavMsgAddPortPath(INavMsgDeviceManager* Manager, KvStrView Path, IKvError*& Error) {
  const QString Typed = KvToQString(Path).trimmed();
  const QString Clean = QDir::cleanPath(Typed);
  // Emptiness is tested on the trimmed text, before cleaning can turn it into something else.
  if (Typed.isEmpty() || !QDir::isAbsolutePath(Clean) || !IsCharDevice(Clean)) {
    KvSetError(Error, KvLangText({"\"%1\" is not the path of a serial device.",
                                  "\"%1\" is niet het pad van een seriële poort.",
                                  "\"%1\" ist nicht der Pfad eines seriellen Geräts.",
                                  "« %1 » n'est pas le chemin d'un périphérique série.",
                                  "\"%1\" no es la ruta de un dispositivo serie.",
                                  "\"%1\" non è il percorso di un dispositivo seriale.",
                                  "\"%1\" er ikke stien til en seriel enhed.",
                                  "\"%1\" är inte sökvägen till en seriell enhet."})
                          .arg(Typed));
    return nullptr;
  }
  KvString Value;
  GetAppReg()->ReadStringDef(Root, TableKey, "PseudoTerminals", "", &Value);
  QStringList List = KvToQString(Value).split(u';', Qt::SkipEmptyParts);
  if (!List.contains(Clean)) {
    List << Clean;
    // The trailing ';' is harmless, because reads split with SkipEmptyParts.
    GetAppReg()->WriteString(Root, TableKey, "PseudoTerminals", (List.join(u';') + u';').toStdString(), Error);
    if (Error) return nullptr;
  }
  Manager->RefreshPorts(1);
  for (int32_t I = 0; I < Manager->GetDeviceCount(); ++I)
    if (KvToQString(*Manager->GetDevice(I)->GetDevicePath()) == Clean) return Manager->GetDevice(I);
  return nullptr;
}

// Text2 is stored as UTF-8 through toStdString.
TNavMsgErrorInfo NavMsgMakeError(int32_t Code, std::string_view Text1, const QString& Text2) {
  TNavMsgErrorInfo E;
  E.Code = Code;
  E.Text1.Assign(Text1);
  E.Text2.Assign(Text2.toStdString());
  return E;
}

// Only 7 gives seven data bits, and any other value gives eight. Only 2 gives two stop bits, and
// any other value gives one. Bit 0 of LineOptions turns on hardware flow control. Parity is always
// none. The chain stops at the first setting the port refuses.
bool NavMsgConfigureSerialPort(QSerialPort& Port, int32_t BaudRate, int32_t DataBits, int32_t StopBits,
                               int32_t LineOptions) {
  return Port.setBaudRate(BaudRate) &&
         Port.setDataBits(DataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8) &&
         Port.setParity(QSerialPort::NoParity) &&
         Port.setStopBits(StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
         Port.setFlowControl((LineOptions & 1) ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
}

bool NavMsgOpenSerialPort(QSerialPort& Port, const QString& Path, int32_t BaudRate, int32_t DataBits,
                          int32_t StopBits, int32_t LineOptions, TNavMsgErrorInfo& Error) {
  // A missing device file gets NavMsgErrorPortMissing without the port being touched.
  if (Path.isEmpty() || !QFileInfo::exists(Path)) {
    Error = NavMsgMakeError(NavMsgErrorPortMissing, "open", Path);
    return false;
  }
  Port.setPortName(Path);
  if (!Port.open(QIODevice::ReadWrite)) {
    int32_t Code = NavMsgErrorPortOpen;
    // Of the port's errors, only not-found and permission get codes of their own; every other
    // failure becomes the general open error.
    switch (Port.error()) {
      case QSerialPort::DeviceNotFoundError: Code = NavMsgErrorPortMissing; break;
      case QSerialPort::PermissionError: Code = NavMsgErrorPortInUse; break;
      default: break;
    }
    Error = NavMsgMakeError(Code, "open", Port.errorString());
    return false;
  }
  // The port is closed on this failure, so a false return always leaves it closed.
  if (!NavMsgConfigureSerialPort(Port, BaudRate, DataBits, StopBits, LineOptions)) {
    Error = NavMsgMakeError(NavMsgErrorPortSettings, "configure", Port.errorString());
    Port.close();
    return false;
  }
  // Bytes that waited in the driver belong to no one now (another rate, another program).
  Port.clear(QSerialPort::Input);
  return true;
}

// Each case gives one text per language in the same fixed language order; KvLangText picks the one
// to show.
KvString NavMsgErrorCodeToStr(int32_t Code) {
  QString Text;
  switch (Code) {
    case NavMsgErrorNotResponding:
      Text = KvLangText({"The device does not respond", "Het apparaat reageert niet", "Das Gerät antwortet nicht",
                         "L'appareil ne répond pas", "El dispositivo no responde", "Il dispositivo non risponde",
                         "Enheden svarer ikke", "Enheten svarar inte"});
      break;
    case NavMsgErrorNoPort:
      Text = KvLangText({"The instrument is not connected to a port", "Het instrument is niet met een poort verbonden",
                         "Das Instrument ist mit keinem Anschluss verbunden",
                         "L'instrument n'est connecté à aucun port", "El instrumento no está conectado a ningún puerto",
                         "Lo strumento non è collegato a nessuna porta", "Instrumentet er ikke forbundet til en port",
                         "Instrumentet är inte anslutet till någon port"});
      break;
    case NavMsgErrorPortMissing:
      Text = KvLangText({"The port does not exist", "De poort bestaat niet", "Der Anschluss existiert nicht",
                         "Le port n'existe pas", "El puerto no existe", "La porta non esiste", "Porten findes ikke",
                         "Porten finns inte"});
      break;
    case NavMsgErrorPortInUse:
      Text =
          KvLangText({"The port is in use", "De poort is in gebruik", "Der Anschluss ist belegt", "Le port est occupé",
                      "El puerto está en uso", "La porta è in uso", "Porten er i brug", "Porten används"});
      break;
    case NavMsgErrorPortOpen:
      Text = KvLangText({"Cannot open the port", "Kan de poort niet openen", "Der Anschluss kann nicht geöffnet werden",
                         "Impossible d'ouvrir le port", "No se puede abrir el puerto", "Impossibile aprire la porta",
                         "Porten kan ikke åbnes", "Det går inte att öppna porten"});
      break;
    case NavMsgErrorPortRead:
      Text = KvLangText({"Reading from the port failed", "Lezen van de poort is mislukt",
                         "Lesen vom Anschluss fehlgeschlagen", "La lecture depuis le port a échoué",
                         "La lectura del puerto ha fallado", "La lettura dalla porta non è riuscita",
                         "Læsning fra porten mislykkedes", "Läsningen från porten misslyckades"});
      break;
    case NavMsgErrorPortWrite:
      Text = KvLangText({"Writing to the port failed", "Schrijven naar de poort is mislukt",
                         "Schreiben auf den Anschluss fehlgeschlagen", "L'écriture sur le port a échoué",
                         "La escritura en el puerto ha fallado", "La scrittura sulla porta non è riuscita",
                         "Skrivning til porten mislykkedes", "Skrivningen till porten misslyckades"});
      break;
    case NavMsgErrorProtocol:
      Text =
          KvLangText({"The protocol is not supported on this port", "Het protocol wordt op deze poort niet ondersteund",
                      "Das Protokoll wird an diesem Anschluss nicht unterstützt",
                      "Le protocole n'est pas pris en charge sur ce port",
                      "El protocolo no es compatible con este puerto", "Il protocollo non è supportato su questa porta",
                      "Protokollen understøttes ikke på denne port", "Protokollet stöds inte på den här porten"});
      break;
    case NavMsgErrorPortSettings:
      Text = KvLangText({"Invalid port settings", "Ongeldige poortinstellingen", "Ungültige Anschlusseinstellungen",
                         "Paramètres de port non valides", "Configuración del puerto no válida",
                         "Impostazioni della porta non valide", "Ugyldige portindstillinger",
                         "Ogiltiga portinställningar"});
      break;
    case NavMsgErrorAborted:
      Text = KvLangText({"The transfer was cancelled", "De overdracht is afgebroken", "Die Übertragung wurde abgebrochen",
                         "Le transfert a été annulé", "La transferencia se ha cancelado",
                         "Il trasferimento è stato annullato", "Overførslen blev afbrudt", "Överföringen avbröts"});
      break;
    case NavMsgErrorRefused:
      Text = KvLangText({"The GPS refused the data", "De GPS heeft de gegevens geweigerd",
                         "Das GPS hat die Daten abgelehnt", "Le GPS a refusé les données", "El GPS ha rechazado los datos",
                         "Il GPS ha rifiutato i dati", "GPS'en afviste dataene", "GPS:en avvisade data"});
      break;
    case NavMsgErrorUnsupported:
      Text = KvLangText({"The GPS does not take this kind of data", "De GPS neemt dit soort gegevens niet aan",
                         "Das GPS nimmt diese Art von Daten nicht an", "Le GPS n'accepte pas ce type de données",
                         "El GPS no acepta este tipo de datos", "Il GPS non accetta questo tipo di dati",
                         "GPS'en tager ikke imod denne slags data", "GPS:en tar inte emot den här sortens data"});
      break;
    case NavMsgErrorBusy:
      Text = KvLangText({"A transfer is already running", "Er loopt al een overdracht", "Eine Übertragung läuft bereits",
                         "Un transfert est déjà en cours", "Ya hay una transferencia en curso",
                         "Un trasferimento è già in corso", "En overførsel er allerede i gang",
                         "En överföring pågår redan"});
      break;
    // Unknown codes show their unsigned value in lowercase hexadecimal: 26 gives "Error 1a" and -1
    // gives "Error ffffffff".
    default: Text = QStringLiteral("Error %1").arg(static_cast<uint32_t>(Code), 0, 16); break;
  }
  return KvString(Text.toStdString());
}
