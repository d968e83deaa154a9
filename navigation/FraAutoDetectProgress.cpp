/*
 * Builds one port's line in the GPS detection dialog and turns detector snapshots into its texts.
 * ReadDetectPortState copies a detector port entry into a plain TDetectPortState, composed error
 * text included. UpdateFromDetector maps a snapshot's status, found settings, flags and error onto
 * six display states. SetState rewrites the state and error labels only when the display state
 * changes, while the progress bar and trial labels follow every snapshot. ShowTrialSettings always
 * shows the protocol but shows baud rate and stop bits only for serial ports, and paintEvent draws
 * a dotted separator along the top edge.
 */
#include "FraAutoDetectProgress.h"

#include <core/KvLibDevices.h>
#include <core/LanguageStrings.h>

#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include <cmath>

namespace {

// Each TLanguageStrings holds eight texts, one per language, and LangStr returns the one for the
// user's language. Mode 1 picks the Testing texts and mode 0 the Detecting ones.
constexpr TLanguageStrings TextDetectingSettings = {"Detecting port settings...",
                                                    "Poortinstellingen detecteren...",
                                                    "Anschlusseinstellungen werden erkannt...",
                                                    "Détection des paramètres du port...",
                                                    "Detectando la configuración del puerto...",
                                                    "Rilevamento impostazioni porta...",
                                                    "Registrerer portindstillinger...",
                                                    "Identifierar portinställningar..."};
constexpr TLanguageStrings TextTestingSettings = {"Testing port settings...",
                                                  "Poortinstellingen testen...",
                                                  "Anschlusseinstellungen werden getestet...",
                                                  "Test des paramètres du port...",
                                                  "Probando la configuración del puerto...",
                                                  "Verifica impostazioni porta...",
                                                  "Tester portindstillinger...",
                                                  "Testar portinställningar..."};
constexpr TLanguageStrings TextDetectingType = {
    "Detecting GPS-type...",        "GPS-type detecteren...",  "GPS-Typ wird erkannt...", "Détection du type de GPS...",
    "Detectando el tipo de GPS...", "Rilevamento tipo GPS...", "Registrerer GPS-type...", "Identifierar GPS-typ..."};
constexpr TLanguageStrings TextTestingType = {
    "Testing GPS-type...",        "GPS-type testen...",   "GPS-Typ wird getestet...", "Test du type de GPS...",
    "Probando el tipo de GPS...", "Verifica tipo GPS...", "Tester GPS-type...",       "Testar GPS-typ..."};
// These are prefixes for the found device's name, which SetState wraps in double quotes.
constexpr TLanguageStrings TextDeviceFound = {
    "Device found: ",           "Apparaat gevonden: ",   "Gerät gefunden: ", "Appareil trouvé : ",
    "Dispositivo encontrado: ", "Dispositivo trovato: ", "Enhed fundet: ",   "Enhet hittad: "};
constexpr TLanguageStrings TextGPSFound = {"GPS found: ",      "GPS gevonden: ", "GPS gefunden: ", "GPS trouvé : ",
                                           "GPS encontrado: ", "GPS trovato: ",  "GPS fundet: ",   "GPS hittad: "};
// Shown in state 4. A found Garmin protocol gets its own text, and any other protocol gets the
// NMEA one.
constexpr TLanguageStrings TextNoPositionsGarmin = {
    "Garmin protocol doesn't support positions on this device",
    "Garmin-protocol ondersteunt geen posities op dit apparaat",
    "Das Garmin-Protokoll unterstützt auf diesem Gerät keine Positionen",
    "Le protocole Garmin ne prend pas en charge les positions sur cet appareil",
    "El protocolo Garmin no admite posiciones en este dispositivo",
    "Il protocollo Garmin non supporta le posizioni su questo dispositivo",
    "Garmin-protokollen understøtter ikke positioner på denne enhed",
    "Garmin-protokollet stöder inte positioner på den här enheten"};
constexpr TLanguageStrings TextNoPositionsNMEA = {
    "No NMEA position sentences received",      "Geen NMEA-positiezinnen ontvangen",
    "Keine NMEA-Positionssätze empfangen",      "Aucune phrase de position NMEA reçue",
    "No se recibieron frases de posición NMEA", "Nessuna frase di posizione NMEA ricevuta",
    "Ingen NMEA-positionssætninger modtaget",   "Inga NMEA-positionsmeningar mottagna"};
constexpr TLanguageStrings TextUnknown = {"Unknown",     "Onbekend",    "Unbekannt", "Inconnu",
                                          "Desconocido", "Sconosciuto", "Ukendt",    "Okänd"};
// These four port errors get their own wording from PortErrorToStr; every other error shows the
// detector's composed text.
constexpr TLanguageStrings TextPortMissing = {
    "The port does not exist", "De poort bestaat niet", "Der Anschluss existiert nicht",
    "Le port n'existe pas",    "El puerto no existe",   "La porta non esiste",
    "Porten findes ikke",      "Porten finns inte"};
constexpr TLanguageStrings TextPortInUse = {
    "The port is in use",  "De poort is in gebruik", "Der Anschluss wird verwendet",
    "Le port est utilisé", "El puerto está en uso",  "La porta è in uso",
    "Porten er i brug",    "Porten används"};
constexpr TLanguageStrings TextPortOpen = {
    "Cannot open the port",        "Kan de poort niet openen",    "Der Anschluss kann nicht geöffnet werden",
    "Impossible d'ouvrir le port", "No se puede abrir el puerto", "Impossibile aprire la porta",
    "Kan ikke åbne porten",        "Kan inte öppna porten"};
constexpr TLanguageStrings TextPortSettings = {
    "Invalid port settings",          "Ongeldige poortinstellingen",       "Ungültige Anschlusseinstellungen",
    "Paramètres de port non valides", "Configuración de puerto no válida", "Impostazioni porta non valide",
    "Ugyldige portindstillinger",     "Ogiltiga portinställningar"};

// A missing trial gives Present false, which ShowTrialSettings treats as "hide the trial labels".
// Baud rate and stop bits are read for every trial, serial or not; only the display filters them
// out.
TDetectTrialInfo TrialInfo(const INavMsgDetectSettings* Trial) {
  TDetectTrialInfo Info;
  if (!Trial) return Info;
  Info.Present = true;
  Info.Protocol = Trial->GetProtocol();
  Info.BaudRate = Trial->GetPortSettings()->GetBaudRate();
  Info.StopBits = Trial->GetPortSettings()->GetStopBits();
  return Info;
}

QString Quoted(const QString& Text) { return u'"' + Text + u'"'; }

}  // namespace

// Defined here and declared in the header, so other GPS windows can use the same texts.
const TLanguageStrings GPSTexts::NoGPSFound = {"No GPS found",     "Geen GPS gevonden",         "Kein GPS gefunden",
                                               "Aucun GPS trouvé", "No se encontró ningún GPS", "Nessun GPS trovato",
                                               "Ingen GPS fundet", "Ingen GPS hittades"};

const TLanguageStrings GPSTexts::Protocol = {"Protocol",  "Protocol",   "Protokoll", "Protocole",
                                             "Protocolo", "Protocollo", "Protokol",  "Protokoll"};

const TLanguageStrings GPSTexts::Baudrate = {
    "Baudrate", "Baudrate", "Baudrate",     "Débit en bauds", "Velocidad en baudios",
    "Baudrate", "Baudrate", "Baudhastighet"};

const TLanguageStrings GPSTexts::StopBits = {"Stop bits",      "Stopbits",    "Stoppbits", "Bits d'arrêt",
                                             "Bits de parada", "Bit di stop", "Stopbits",  "Stoppbitar"};

// Copies everything the line shows, so UpdateFromDetector never touches the entry itself. For a
// nonzero error, ErrorText is the code's text followed by ": " and the system text when
// KvErrorText2 gives one; an empty system text leaves the code's text alone.
TDetectPortState ReadDetectPortState(const INavMsgDetectPort& Entry) {
  TDetectPortState S;
  S.Status = Entry.GetStatus();
  S.Progress = Entry.GetProgress();
  S.Current = TrialInfo(Entry.GetCurrentTrial());
  S.Found = TrialInfo(Entry.GetFoundSettings());
  S.Flags = Entry.GetFlags();
  S.Error = Entry.GetError();
  if (S.Error != 0) {
    S.ErrorText = NavMsgErrorToStr(S.Error);
    const QString System = KvErrorText2(&Entry.GetErrorInfo());
    if (!System.isEmpty()) S.ErrorText += QStringLiteral(": ") + System;
  }
  S.Brand = Entry.GetBrand();
  S.Name = GetDetectedDeviceName(&Entry);
  return S;
}

// Only consulted when the device reported no name of its own, as SetState shows.
QString DetectBrandName(int32_t Brand) {
  switch (Brand) {
    case 1:
    case 2:
    case 3:
    case 4:
      return NavMsgDeviceBrandToStr(Brand);
    default:
      return LangStr(TextUnknown);
  }
}

// ErrorText is the text composed in ReadDetectPortState; the four port errors replace it with a
// shorter translated wording.
QString PortErrorToStr(int32_t Error, const QString& ErrorText) {
  switch (Error) {
    case NavMsgErrorPortMissing:
      return LangStr(TextPortMissing);
    case NavMsgErrorPortInUse:
      return LangStr(TextPortInUse);
    case NavMsgErrorPortOpen:
      return LangStr(TextPortOpen);
    case NavMsgErrorPortSettings:
      return LangStr(TextPortSettings);
    default:
      return ErrorText;
  }
}

TFrameAutoDetectProgress::TFrameAutoDetectProgress(QWidget* Owner, INavMsgDetectPort* Entry, int Mode)
    : TFrameScaled(Owner), FEntry(Entry), FMode(Mode) {
  // Every label of the line is created through this lambda, so all of them show plain text.
  const auto MakeLabel = [this] {
    auto* L = new QLabel(this);
    // Port descriptions, device names and error texts come from outside: never rich text.
    L->setTextFormat(Qt::PlainText);
    return L;
  };
  FLabelName = MakeLabel();
  QFont Bold = FLabelName->font();
  Bold.setBold(true);
  FLabelName->setFont(Bold);
  FLabelState = MakeLabel();
  FLabelError = MakeLabel();
  FLabelError->setWordWrap(true);
  FLabelComProtocol = MakeLabel();
  FLabelComBaudrate = MakeLabel();
  FLabelComStopBits = MakeLabel();
  // The bar runs 0 to 100 to match UpdateFromDetector's Progress * 100. It has no text and a fixed
  // width, so the name takes the rest of the top row.
  FProgressBar = new QProgressBar(this);
  FProgressBar->setRange(0, 100);
  FProgressBar->setTextVisible(false);
  FProgressBar->setFixedWidth(140);

  auto* Top = new QHBoxLayout();
  Top->addWidget(FLabelName, 1);
  Top->addWidget(FProgressBar);
  auto* Trial = new QHBoxLayout();
  Trial->setSpacing(16);
  Trial->addWidget(FLabelComProtocol);
  Trial->addWidget(FLabelComBaudrate);
  Trial->addWidget(FLabelComStopBits);
  Trial->addStretch(1);
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(8, 6, 8, 6);
  Main->setSpacing(2);
  Main->addLayout(Top);
  Main->addWidget(FLabelState);
  Main->addLayout(Trial);
  Main->addWidget(FLabelError);

  // The port kind is fixed here, and ShowTrialSettings uses it on every call to decide whether the
  // serial settings show. A missing port counts as NavMsgPortOther with an empty name.
  const INavMsgDevice* Port = Entry->GetPort();
  FPortKind = Port ? Port->GetKind() : NavMsgPortOther;
  FLabelName->setText(Port ? GetPortDescription(Port) : QString());
  // The line starts in state 0 (the run is about to try the port): an entry not yet run reads as
  // finished without a result, which the first progress report replaces.
  FState = -1;
  // FState was set to -1 just above, so SetState's unchanged-state check lets this first call
  // through and the state label gets filled.
  SetState(0, TDetectPortState());
  // An empty trial hides the three trial labels until a snapshot brings one.
  ShowTrialSettings({});
}

void TFrameAutoDetectProgress::UpdateFromDetector(const TDetectPortState& S) {
  // Statuses 1 to 3 are a run in progress: 3 shows as state 1, while 1 and 2 show as state 0, and
  // each snapshot moves the bar (Progress 0.456 becomes 46). Status 0 is the verdict: found
  // settings with the positions flag give 5 and without it 4; nothing found gives 2 with an error
  // and 3 without. Any other status changes nothing.
  switch (S.Status) {
    case 1:
    case 2:
    case 3:
      FProgressBar->setValue(static_cast<int>(std::nearbyint(S.Progress * 100)));
      ShowTrialSettings(S.Current);
      SetState(S.Status == 3 ? 1 : 0, S);
      break;
    case 0:
      if (S.Found.Present)
        SetState((S.Flags & NavMsgDetectPositions) ? 5 : 4, S);
      else
        SetState(S.Error != 0 ? 2 : 3, S);
      break;
    default:
      break;
  }
}

void TFrameAutoDetectProgress::SetState(int State, const TDetectPortState& S) {
  // Texts change only on a transition, so a later snapshot in the same state with another error or
  // name leaves the labels as they are.
  if (State == FState) return;
  FState = State;
  const bool Test = FMode == 1;
  // The device's own name wins, and the brand name is the fallback.
  const QString Name = S.Name.isEmpty() ? DetectBrandName(S.Brand) : S.Name;
  switch (State) {
    case 0:
      FLabelState->setText(LangStr(Test ? TextTestingSettings : TextDetectingSettings));
      break;
    case 1:
      FLabelState->setText(LangStr(Test ? TextTestingType : TextDetectingType));
      break;
    case 2:
      FLabelState->setText(LangStr(GPSTexts::NoGPSFound));
      // State 2 is the only state that shows the port error.
      FLabelError->setText(PortErrorToStr(S.Error, S.ErrorText));
      ShowTrialSettings({});
      break;
    case 3:
      FLabelState->setText(LangStr(GPSTexts::NoGPSFound));
      ShowTrialSettings({});
      break;
    case 4:
      FLabelState->setText(LangStr(TextDeviceFound) + Quoted(Name));
      FLabelError->setText(
          LangStr(S.Found.Protocol == NavMsgProtocolGarmin ? TextNoPositionsGarmin : TextNoPositionsNMEA));
      ShowTrialSettings(S.Found);
      break;
    case 5:
      FLabelState->setText(LangStr(TextGPSFound) + Quoted(Name));
      ShowTrialSettings(S.Found);
      // A found GPS always shows a full bar, whatever the last progress was.
      FProgressBar->setValue(100);
      break;
    default:
      break;
  }
  // The bar shows while running and for a found GPS. The error label shows only in states 2 and 4,
  // the only states that set its text.
  FProgressBar->setVisible(State == 0 || State == 1 || State == 5);
  FLabelError->setVisible(State == 2 || State == 4);
}

void TFrameAutoDetectProgress::ShowTrialSettings(const TDetectTrialInfo& Trial) {
  // Texts are written only for a present trial; an absent one just hides the labels and leaves
  // their old texts behind.
  if (Trial.Present) {
    FLabelComProtocol->setText(LangStr(GPSTexts::Protocol) + (Trial.Protocol == NavMsgProtocolGarmin
                                                                  ? QStringLiteral(": Garmin")
                                                                  : QStringLiteral(": NMEA")));
    if (FPortKind == NavMsgPortSerial) {
      FLabelComBaudrate->setText(LangStr(GPSTexts::Baudrate) + QStringLiteral(": ") + QString::number(Trial.BaudRate));
      // Any stop-bit count other than 2 shows as 1.
      FLabelComStopBits->setText(LangStr(GPSTexts::StopBits) +
                                 (Trial.StopBits == 2 ? QStringLiteral(": 2") : QStringLiteral(": 1")));
    }
  }
  FLabelComProtocol->setVisible(Trial.Present);
  FLabelComBaudrate->setVisible(Trial.Present && FPortKind == NavMsgPortSerial);
  FLabelComStopBits->setVisible(Trial.Present && FPortKind == NavMsgPortSerial);
}

// Greys the line's texts when inactive by taking the palette's Dark colour. The error label is not
// in the list and keeps its own colour.
void TFrameAutoDetectProgress::SetActiveLook(bool Active) {
  if (Active == FActiveLook) return;
  FActiveLook = Active;
  for (QLabel* L : {FLabelName, FLabelState, FLabelComProtocol, FLabelComBaudrate, FLabelComStopBits}) {
    QPalette P = L->palette();
    // Inactive lines take the button shadow colour, active ones the window text colour.
    P.setColor(QPalette::WindowText, palette().color(Active ? QPalette::WindowText : QPalette::Dark));
    L->setPalette(P);
  }
}

void TFrameAutoDetectProgress::paintEvent(QPaintEvent* Event) {
  TFrameScaled::paintEvent(Event);
  // The dotted line that parts this port from the one above: a dash at every even pixel.
  QPainter Painter(this);
  // The separator is drawn slightly darker than the button colour, as one-pixel points along row
  // 0.
  Painter.setPen(palette().color(QPalette::Button).darker(115));
  for (int X = 0; X < width(); X += 2) Painter.drawPoint(X, 0);
}
