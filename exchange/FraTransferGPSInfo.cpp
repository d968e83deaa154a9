/*
 * Builds the wizard page that shows what the connected receiver reports about itself, or what went
 * wrong while asking it. Reset puts the page in its waiting state; ShowDeviceInfo then fills in
 * the model, ID, software version and, for a drive, the storage line, along with the data kinds.
 * ShowError and ShowPortError replace all of that with an error icon and text. In download mode
 * (2) the kinds appear as check boxes, and ValidateKinds requires at least one of them ticked. In
 * any other mode they are read-only rows.
 */
#include "FraTransferGPSInfo.h"

#include "KvMagellan.h"
#include "TransferTexts.h"
#include "WizardTexts.h"

#include <core/KvImage.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgTransfer.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>

namespace {

// LangStr turns each of these eight-entry tables into the text that is displayed.
constexpr TLanguageStrings TextDeviceInformation = {
    "Device information",          "Apparaatinformatie",          "Geräteinformationen",        "Informations sur l'appareil",
    "Información del dispositivo", "Informazioni sul dispositivo", "Enhedsoplysninger",          "Enhetsinformation"};
constexpr TLanguageStrings TextGPSDeviceInformation = {
    "GPS device information", "GPS-apparaatinformatie", "GPS-Geräteinformationen", "Informations sur le GPS",
    "Información del GPS",    "Informazioni sul GPS",   "GPS-enhedsoplysninger",   "GPS-enhetsinformation"};
constexpr TLanguageStrings TextModel = {"Model", "Model", "Modell", "Modèle", "Modelo", "Modello", "Model", "Modell"};
constexpr TLanguageStrings TextID = {"ID", "ID", "ID", "ID", "ID", "ID", "ID", "ID"};
constexpr TLanguageStrings TextSoftwareVersion = {
    "Software version",    "Softwareversie",      "Softwareversion", "Version du logiciel",
    "Versión del software", "Versione del software", "Softwareversion", "Programversion"};
constexpr TLanguageStrings TextStorage = {"Storage",   "Opslag",   "Speicher", "Stockage",
                                          "Almacenamiento", "Memoria", "Lager", "Lagring"};
constexpr TLanguageStrings TextSelectDownload = {
    "Select the type of data you want to download", "Kies het soort gegevens dat u wilt downloaden",
    "Wählen Sie die Art der Daten, die Sie herunterladen möchten",
    "Choisissez le type de données à télécharger", "Seleccione el tipo de datos que desea descargar",
    "Selezionare il tipo di dati da scaricare", "Vælg den type data, du vil hente",
    "Välj vilken typ av data du vill hämta"};
constexpr TLanguageStrings TextSupportsUploading = {
    "Supports uploading of", "Ondersteunt het uploaden van", "Unterstützt das Hochladen von",
    "Accepte l'envoi de",    "Admite el envío de",           "Supporta il caricamento di",
    "Understøtter afsendelse af", "Stöder överföring av"};
// Indexed by kind: 0 waypoints, 1 proximity waypoints, 2 routes, 3 tracks. This is the same order
// as FSelect, FShow, FKindImages and TransferKindPicture, so the four must stay in step.
constexpr TLanguageStrings TextKinds[4] = {
    {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints", "Waypoints", "Waypoint", "Waypoints", "Waypoints"},
    {"Waypoints with proximity distance", "Waypoints met naderingsafstand", "Wegpunkte mit Annäherungsabstand",
     "Waypoints avec distance de proximité", "Waypoints con distancia de proximidad",
     "Waypoint con distanza di prossimità", "Waypoints med nærhedsafstand", "Waypoints med närhetsavstånd"},
    {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"},
    {"Tracks", "Tracks", "Tracks", "Traces", "Tracks", "Tracce", "Spor", "Spår"}};
constexpr TLanguageStrings TextInitializing = {
    "Initializing comunication...",        "Communicatie wordt gestart...",  "Kommunikation wird aufgebaut...",
    "Initialisation de la communication...", "Iniciando la comunicación...", "Inizializzazione della comunicazione...",
    "Starter kommunikationen...",           "Startar kommunikationen..."};
constexpr TLanguageStrings TextCommunicationError = {"A communication error occurred.",
                                                     "Er is een communicatiefout opgetreden.",
                                                     "Ein Kommunikationsfehler ist aufgetreten.",
                                                     "Une erreur de communication s'est produite.",
                                                     "Se ha producido un error de comunicación.",
                                                     "Si è verificato un errore di comunicazione.",
                                                     "Der opstod en kommunikationsfejl.",
                                                     "Ett kommunikationsfel uppstod."};
// Each port message holds one "%s", which ShowPortError replaces with the port description, or
// with nothing when no port is given.
constexpr TLanguageStrings TextPortNotFound = {
    "Port %s cannot be opened because it was not found.", "Poort %s kan niet worden geopend omdat ze niet is gevonden.",
    "Anschluss %s kann nicht geöffnet werden, weil er nicht gefunden wurde.",
    "Le port %s ne peut pas être ouvert car il est introuvable.",
    "No se puede abrir el puerto %s porque no se ha encontrado.",
    "Impossibile aprire la porta %s perché non è stata trovata.",
    "Port %s kan ikke åbnes, fordi den ikke blev fundet.", "Porten %s kan inte öppnas eftersom den inte hittades."};
constexpr TLanguageStrings TextPortInUse = {
    "Port %s is already opened by another application.", "Poort %s is al geopend door een ander programma.",
    "Anschluss %s ist bereits von einem anderen Programm geöffnet.",
    "Le port %s est déjà ouvert par une autre application.", "El puerto %s ya está abierto por otra aplicación.",
    "La porta %s è già aperta da un'altra applicazione.", "Port %s er allerede åbnet af et andet program.",
    "Porten %s är redan öppnad av ett annat program."};
constexpr TLanguageStrings TextPortNotOpened = {
    "Port %s could not be opened.", "Poort %s kon niet worden geopend.", "Anschluss %s konnte nicht geöffnet werden.",
    "Le port %s n'a pas pu être ouvert.", "No se ha podido abrir el puerto %s.", "Impossibile aprire la porta %s.",
    "Port %s kunne ikke åbnes.", "Porten %s kunde inte öppnas."};
constexpr TLanguageStrings TextPortLost = {
    "The connection to port %s has been lost.", "De verbinding met poort %s is verbroken.",
    "Die Verbindung zu Anschluss %s ist verloren gegangen.", "La connexion au port %s a été perdue.",
    "Se ha perdido la conexión con el puerto %s.", "La connessione alla porta %s è stata persa.",
    "Forbindelsen til port %s er gået tabt.", "Anslutningen till porten %s förlorades."};
// The positional fields are filled in order by ShowDeviceInfo: free size, total size, storage
// name, then drive.
constexpr TLanguageStrings TextStorageLine = {
    "%0:s free of a %1:s %2:s in drive %3:s", "%0:s vrij van %1:s %2:s in station %3:s",
    "%0:s frei von %1:s %2:s in Laufwerk %3:s", "%0:s libres sur %1:s de %2:s dans le lecteur %3:s",
    "%0:s libres de %1:s de %2:s en la unidad %3:s", "%0:s liberi su %1:s di %2:s nell'unità %3:s",
    "%0:s ledig af %1:s %2:s i drev %3:s", "%0:s ledigt av %1:s %2:s i enhet %3:s"};
// Shown by ValidateKinds when no kind is ticked.
constexpr TLanguageStrings TextSelectOne = {
    "Please select at least one type of data", "Kies ten minste één soort gegevens",
    "Bitte wählen Sie mindestens eine Art von Daten", "Veuillez choisir au moins un type de données",
    "Seleccione al menos un tipo de datos", "Selezionare almeno un tipo di dati",
    "Vælg mindst én type data", "Välj minst en typ av data"};

// Appends a colon to the translated text, for the prefix labels of the details grid.
QString Colon(const TLanguageStrings& Text) { return LangStr(Text) + QLatin1Char(':'); }


}  // namespace

// Returns a 16 x 16 premultiplied ARGB image that starts fully transparent, so only the drawn
// strokes are visible. Every kind uses the same antialiased ink colour and a 1.5 pixel pen.
QImage TransferKindPicture(int Kind) {
  QImage Image(16, 16, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  const QColor Ink(0x20, 0x50, 0xA0);
  P.setPen(QPen(Ink, 1.5));
  // Kind 0 is a filled dot, kind 1 a smaller dot inside a ring of radius 6.5, and kind 2 a
  // four-point polyline with a dot on each vertex.
  switch (Kind) {
    case 0:
      P.setBrush(Ink);
      P.drawEllipse(QPointF(8, 8), 3, 3);
      break;
    case 1:
      P.setBrush(Ink);
      P.drawEllipse(QPointF(8, 8), 2, 2);
      P.setBrush(Qt::NoBrush);
      P.drawEllipse(QPointF(8, 8), 6.5, 6.5);
      break;
    case 2: {
      const QPointF Points[] = {{2, 13}, {6, 4}, {11, 11}, {14, 3}};
      P.drawPolyline(Points, 4);
      P.setBrush(Ink);
      for (const QPointF& Pt : Points) P.drawEllipse(Pt, 1.5, 1.5);
      break;
    }
    // Kind 3 and any other value fall here and get a dotted cubic curve.
    default: {
      QPainterPath Path({2, 12});
      Path.cubicTo(6, 2, 10, 16, 14, 4);
      P.setPen(QPen(Ink, 1.5, Qt::DotLine));
      P.drawPath(Path);
      break;
    }
  }
  return Image;
}

// Builds a single tab that holds the icons, the details grid, the data-kind heading and both kind
// panels. Only one of the two kind panels is visible, depending on FMode. The last step, Reset,
// hides everything except the waiting text.
TFrameTransferGPSInfo::TFrameTransferGPSInfo(int Mode, QWidget* Parent) : TFrameScaled(Parent), FMode(Mode) {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  FPageControl = new QTabWidget;
  Outer->addWidget(FPageControl);
  auto* Tab = new QWidget;
  FPageControl->addTab(Tab, LangStr(TextDeviceInformation));
  auto* Layout = new QVBoxLayout(Tab);
  Layout->setContentsMargins(16, 16, 16, 16);

  // The information and error icons share one column, and only one of them is shown at a time.
  auto* Information = new QHBoxLayout;
  auto* Images = new QVBoxLayout;
  FImageInformation = new TImage;
  FImageError = new TImage;
  QImage Icon;
  LoadMessageIcon(mtInformation, true, 32, Icon, false);
  FImageInformation->SetPicture(Icon);
  LoadMessageIcon(mtError, true, 32, Icon, false);
  FImageError->SetPicture(Icon);
  FImageError->setVisible(false);
  Images->addWidget(FImageInformation);
  Images->addWidget(FImageError);
  Images->addStretch(1);
  Information->addLayout(Images);
  auto* Details = new QGridLayout;
  Details->setHorizontalSpacing(10);
  FLabelGPSInfo = new QLabel;
  QFont Bold = FLabelGPSInfo->font();
  Bold.setBold(true);
  FLabelGPSInfo->setFont(Bold);
  Details->addWidget(FLabelGPSInfo, 0, 0, 1, 2);
  // Creates a prefix label and a plain-text value label on one grid row, writing both through the
  // reference parameters into the given members. Details is captured by reference and is used only
  // while the constructor runs.
  const auto Pair = [&](int Row, const TLanguageStrings& Prefix, QLabel*& PrefixLabel, QLabel*& Value) {
    PrefixLabel = new QLabel(Colon(Prefix));
    Value = new QLabel;
    Value->setTextFormat(Qt::PlainText);
    Details->addWidget(PrefixLabel, Row, 0);
    Details->addWidget(Value, Row, 1);
  };
  Pair(1, TextModel, FLabelModelPrefix, FLabelModel);
  Pair(2, TextID, FLabelIDPrefix, FLabelID);
  Pair(3, TextSoftwareVersion, FLabelSWVersionPrefix, FLabelSWVersion);
  Pair(4, TextStorage, FLabelStoragePrefix, FLabelStorage);
  // The error text takes the place of the details, wrapping.
  FLabelError = new QLabel;
  FLabelError->setWordWrap(true);
  FLabelError->setTextFormat(Qt::PlainText);
  FLabelError->setMinimumWidth(425);
  Details->addWidget(FLabelError, 5, 0, 1, 2);
  Details->setColumnStretch(1, 1);
  Information->addLayout(Details, 1);
  Layout->addLayout(Information);
  Layout->addSpacing(16);

  // The heading text is fixed at construction, so FMode must not change afterwards.
  FLabelDataType = new QLabel(LangStr(FMode == 2 ? TextSelectDownload : TextSupportsUploading));
  FLabelDataType->setFont(Bold);
  Layout->addWidget(FLabelDataType);

  // Show panels (upload) and select panels (download), from the top: waypoints, proximity
  // waypoints, routes, tracks.
  FPanelDataTypeShow = new QWidget;
  auto* Show = new QVBoxLayout(FPanelDataTypeShow);
  Show->setContentsMargins(16, 0, 0, 0);
  FPanelDataTypeSelect = new QWidget;
  auto* Select = new QVBoxLayout(FPanelDataTypeSelect);
  Select->setContentsMargins(16, 0, 0, 0);
  // For each kind, builds a read-only row (picture and label) for upload and a check-box row for
  // download. The check-box row's panel is stored next to its box so the pair can be shown and
  // hidden together.
  for (int K = 0; K < 4; ++K) {
    auto* Panel = new QWidget;
    auto* Row = new QHBoxLayout(Panel);
    Row->setContentsMargins(0, 0, 0, 0);
    FKindImages[static_cast<size_t>(K)] = new TImage;
    FKindImages[static_cast<size_t>(K)]->SetPicture(TransferKindPicture(K));
    Row->addWidget(FKindImages[static_cast<size_t>(K)]);
    Row->addWidget(new QLabel(LangStr(TextKinds[K])), 1);
    Show->addWidget(Panel);
    FShow[static_cast<size_t>(K)] = Panel;
    auto* SelectPanel = new QWidget;
    auto* SelectRow = new QHBoxLayout(SelectPanel);
    SelectRow->setContentsMargins(0, 0, 0, 0);
    FSelect[static_cast<size_t>(K)] = {SelectPanel, new QCheckBox(LangStr(TextKinds[K]))};
    SelectRow->addWidget(FSelect[static_cast<size_t>(K)].Check);
    Select->addWidget(SelectPanel);
  }
  Layout->addWidget(FPanelDataTypeShow);
  Layout->addWidget(FPanelDataTypeSelect);
  // Mode 2 is download and gets the check boxes; every other mode gets the read-only rows.
  FPanelDataTypeShow->setVisible(FMode != 2);
  FPanelDataTypeSelect->setVisible(FMode == 2);
  Layout->addStretch(1);

  // The destructor unregisters exactly these six images. An image added here must also be added
  // there.
  for (TImage* I : {FImageInformation, FImageError}) RegisterNightScreenImage(NightScreen(), I, true);
  for (TImage* I : FKindImages) RegisterNightScreenImage(NightScreen(), I);
  Reset();
}

TFrameTransferGPSInfo::~TFrameTransferGPSInfo() {
  for (TImage* I : {FImageInformation, FImageError}) UnregisterNightScreenImage(NightScreen(), I);
  for (TImage* I : FKindImages) UnregisterNightScreenImage(NightScreen(), I);
}

// Comparing the parent with the one stored at the last reset makes the page start over only when
// it is shown under a new parent, not on every show. The device answer arrives after this and
// overwrites the waiting text.
void TFrameTransferGPSInfo::showEvent(QShowEvent* Event) {
  // Attached to the wizard again: start over (a device answer comes after this).
  if (parentWidget() != FAttachedTo) {
    FAttachedTo = parentWidget();
    Reset();
  }
  TFrameScaled::showEvent(Event);
}

// Returns to the "initializing" state and unticks every kind. A stale tick from a previous device
// therefore cannot satisfy ValidateKinds.
void TFrameTransferGPSInfo::Reset() {
  FImageInformation->setVisible(true);
  FImageError->setVisible(false);
  FLabelGPSInfo->setText(LangStr(TextInitializing));
  SetDetailsVisible(false, false, false);
  FLabelError->setVisible(false);
  FLabelDataType->setVisible(false);
  for (auto& S : FSelect) {
    S.Panel->setVisible(false);
    S.Check->setChecked(false);
  }
  for (QWidget* P : FShow) P->setVisible(false);
}

// The three groups are independent. For example, a device reached through neither of the two rich
// paths in ShowDeviceInfo shows only the model row.
void TFrameTransferGPSInfo::SetDetailsVisible(bool Model, bool IDAndVersion, bool Storage) {
  FLabelModelPrefix->setVisible(Model);
  FLabelModel->setVisible(Model);
  FLabelIDPrefix->setVisible(IDAndVersion);
  FLabelID->setVisible(IDAndVersion);
  FLabelSWVersionPrefix->setVisible(IDAndVersion);
  FLabelSWVersion->setVisible(IDAndVersion);
  FLabelStoragePrefix->setVisible(Storage);
  FLabelStorage->setVisible(Storage);
}

// When Drive is non-null, Device is never dereferenced. When Drive is null, Device must be valid.
// The function picks one of three detail paths: a drive, a device on brand 4 or on the Garmin
// protocol with brand 3, or any other device.
void TFrameTransferGPSInfo::ShowDeviceInfo(const TMagellanDeviceInfo* Drive, const INavMsgTransferDevice* Device,
                                           int32_t Flags) {
  FImageInformation->setVisible(true);
  FImageError->setVisible(false);
  FLabelError->setVisible(false);
  FLabelGPSInfo->setText(LangStr(TextGPSDeviceInformation));
  // A drive is treated as brand 4, so the brand-4 branches below apply to it as well.
  const int32_t Brand = Drive ? 4 : Device->GetBrand();
  const bool GarminProtocol = !Drive && Brand == 3 && Device->GetProtocol() == NavMsgProtocolGarmin;
  // ID and version are shown for a drive, for brand 4 and for Garmin-protocol devices. Storage is
  // shown only for a drive.
  SetDetailsVisible(true, Drive || Brand == 4 || GarminProtocol, Drive != nullptr);
  const QString Version = QStringLiteral("v");
  if (Drive) {
    FLabelModel->setText(NavMsgDeviceBrandToStr(4) + QLatin1Char(' ') + Drive->Name);
    FLabelID->setNum(Drive->UnitID);
    FLabelSWVersion->setText(Version + VersionToStr(Drive->SoftwareVersion, 2));
    FLabelStorage->setText(FormatPositional(
        LangStr(TextStorageLine), {FormatByteSize(0, 0, true, Drive->FreeBytes), FormatByteSize(0, 0, true, Drive->TotalBytes),
                                   MagellanStorageName(Drive->StorageKind), Drive->Drive}));
  } else if (GarminProtocol || Brand == 4) {
    const QString Name = GetGPSInfoModelName(Device, 0);
    // On the Garmin protocol the model name is shown on its own. For brand 4 it is prefixed with
    // the brand name.
    FLabelModel->setText(GarminProtocol ? Name : NavMsgDeviceBrandToStr(Brand) + QLatin1Char(' ') + Name);
    FLabelID->setNum(Device->GetUnitID());
    FLabelSWVersion->setText(Version + VersionToStr(Device->GetSoftwareVersion(), 2));
  } else {
    QString Model = NavMsgDeviceBrandToStr(Brand);
    // Only brands 2, 5 and 6 add a model name, and only when the device reports a non-zero model.
    // Every other brand shows just the brand name.
    if ((Brand == 2 || Brand == 5 || Brand == 6) && Device->GetModel() != 0)
      Model += QLatin1Char(' ') + NavMsgDeviceModelToStr(Brand, Device->GetModel());
    FLabelModel->setText(Model);
  }
  FLabelDataType->setVisible(true);
  // Bits of routes, tracks, waypoints, proximity waypoints (download; +4 for upload) per kind.
  const int Bits[4] = {2, 3, 0, 1};
  // Worked example: with Flags 0x50, bits 4 and 6 are set. In upload mode this shows routes (bit 0
  // + 4) and waypoints (bit 2 + 4). In download mode the low nibble is 0, so no box is offered,
  // and ValidateKinds will refuse to continue.
  for (int K = 0; K < 4; ++K) {
    if (FMode == 2) {
      // In download mode every offered kind starts ticked, and kinds the device lacks are hidden
      // and unticked.
      const bool On = (Flags >> Bits[K]) & 1;
      FSelect[static_cast<size_t>(K)].Panel->setVisible(On);
      FSelect[static_cast<size_t>(K)].Check->setChecked(On);
    } else {
      FShow[static_cast<size_t>(K)]->setVisible((Flags >> (Bits[K] + 4)) & 1);
    }
  }
}

// Hides every detail and kind row and swaps the information icon for the error icon. The headline
// becomes the generic communication-error text, and the specific reason goes into the wrapping
// label below it.
void TFrameTransferGPSInfo::ShowErrorText(const QString& Text) {
  SetDetailsVisible(false, false, false);
  FLabelDataType->setVisible(false);
  for (auto& S : FSelect) S.Panel->setVisible(false);
  for (QWidget* P : FShow) P->setVisible(false);
  FImageInformation->setVisible(false);
  FImageError->setVisible(true);
  FLabelGPSInfo->setText(LangStr(TextCommunicationError));
  FLabelError->setText(Text);
  FLabelError->setVisible(true);
}

// A non-responding device gets the wizard's own wording; every other code uses the library's error
// text.
void TFrameTransferGPSInfo::ShowError(int32_t Code) {
  ShowErrorText(Code == NavMsgErrorNotResponding ? LangStr(WizardTexts::NotResponding) : NavMsgErrorToStr(Code));
}

void TFrameTransferGPSInfo::ShowPortError(const INavMsgDevice* Port, int32_t Code, bool WhileOpening) {
  // The code tests take priority over WhileOpening. A missing or busy port gets its own message
  // whether it failed on opening or later. Any other code gives "could not be opened" while
  // opening and "connection lost" afterwards.
  const TLanguageStrings& Text = Code == NavMsgErrorPortMissing ? TextPortNotFound
                                 : Code == NavMsgErrorPortInUse ? TextPortInUse
                                 : WhileOpening                 ? TextPortNotOpened
                                                                : TextPortLost;
  ShowErrorText(LangStr(Text).replace(QLatin1String("%s"), Port ? GetPortDescription(Port) : QString()));
}

// Checks all four boxes, hidden ones included. Reset and ShowDeviceInfo keep hidden boxes
// unticked, so in practice only offered kinds count. Every failing call raises the warning box.
bool TFrameTransferGPSInfo::ValidateKinds() const {
  for (const auto& S : FSelect)
    if (S.Check->isChecked()) return true;
  MessageDlg(LangStr(TextSelectOne), mtWarning, {mbOK}, 0);
  return false;
}
