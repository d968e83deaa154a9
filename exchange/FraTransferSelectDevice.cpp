/*
 * Builds the first page of the GPS transfer wizards and turns the user's pick into settings on the
 * transfer device. The constructor lays out one tab with an information row and four option
 * panels. DetermineOptions then reads the device's brand, model and protocol into a bit mask.
 * SetOptions uses that mask to show panels, fill the model list, scan Magellan drives and check
 * the first offered option. The four radio buttons sit in separate panels, so RadioButtonClick
 * leaves only the clicked one checked and UpdateControls enables the inputs that belong to it; the
 * wizard reads the result through GetChoice and its helpers, and ApplyTransferDeviceChoice applies
 * it to the device.
 */
#include "FraTransferSelectDevice.h"

#include "TransferTexts.h"

#include <core/KvImage.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/devices/KvMglDevices.h>
#include <kvlib/devices/KvNavMsgDeviceTables.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Shown together with the next two texts, separated by blank lines, when the Magellan drive option
// is taken but no drive is listed. Each text holds eight entries, one per offered language.
constexpr TLanguageStrings TextNoMagellan = {
    "There is no Magellan removable USB drive connected to your system.",
    "Er is geen verwisselbaar Magellan USB-station op uw systeem aangesloten.",
    "An Ihrem System ist kein Magellan-USB-Wechsellaufwerk angeschlossen.",
    "Aucun lecteur USB amovible Magellan n'est connecté à votre système.",
    "No hay ninguna unidad USB extraíble Magellan conectada a su sistema.",
    "Nessuna unità USB rimovibile Magellan è collegata al sistema.",
    "Der er ikke tilsluttet noget flytbart Magellan USB-drev til dit system.",
    "Ingen flyttbar Magellan USB-enhet är ansluten till systemet."};
constexpr TLanguageStrings TextFileTransferMode = {
    "Your Magellan GPS must be set to File Transfer mode:", "Uw Magellan GPS moet in de modus File Transfer staan:",
    "Ihr Magellan GPS muss auf den Modus File Transfer eingestellt sein:",
    "Votre GPS Magellan doit être en mode File Transfer :", "Su GPS Magellan debe estar en modo File Transfer:",
    "Il GPS Magellan deve essere in modalità File Transfer:", "Din Magellan GPS skal stå i tilstanden File Transfer:",
    "Din Magellan GPS måste vara i läget File Transfer:"};
constexpr TLanguageStrings TextMenuSteps = {
    "   - Press the 'Menu' button\n   - Select 'Adv. Features'\n   - Select 'Communications'\n   - Select 'File "
    "Transfer'",
    "   - Druk op de knop 'Menu'\n   - Kies 'Adv. Features'\n   - Kies 'Communications'\n   - Kies 'File Transfer'",
    "   - Drücken Sie die Taste 'Menu'\n   - Wählen Sie 'Adv. Features'\n   - Wählen Sie 'Communications'\n   - "
    "Wählen Sie 'File Transfer'",
    "   - Appuyez sur le bouton 'Menu'\n   - Choisissez 'Adv. Features'\n   - Choisissez 'Communications'\n   - "
    "Choisissez 'File Transfer'",
    "   - Pulse el botón 'Menu'\n   - Elija 'Adv. Features'\n   - Elija 'Communications'\n   - Elija 'File Transfer'",
    "   - Premere il tasto 'Menu'\n   - Scegliere 'Adv. Features'\n   - Scegliere 'Communications'\n   - Scegliere "
    "'File Transfer'",
    "   - Tryk på knappen 'Menu'\n   - Vælg 'Adv. Features'\n   - Vælg 'Communications'\n   - Vælg 'File Transfer'",
    "   - Tryck på knappen 'Menu'\n   - Välj 'Adv. Features'\n   - Välj 'Communications'\n   - Välj 'File Transfer'"};

constexpr TLanguageStrings TextSelectDevice = {"Select device", "Apparaat kiezen", "Gerät wählen",
                                               "Choisir l'appareil", "Seleccionar dispositivo",
                                               "Seleziona dispositivo", "Vælg enhed", "Välj enhet"};
constexpr TLanguageStrings TextInformationDownload = {
    "Select the device that you wnat to download data from", "Kies het apparaat waarvan u gegevens wilt downloaden",
    "Wählen Sie das Gerät, von dem Sie Daten herunterladen möchten",
    "Choisissez l'appareil depuis lequel télécharger les données",
    "Seleccione el dispositivo del que desea descargar datos", "Selezionare il dispositivo da cui scaricare i dati",
    "Vælg den enhed, du vil hente data fra", "Välj den enhet du vill hämta data från"};
constexpr TLanguageStrings TextInformationUpload = {
    "Select the device that you want to upload data to", "Kies het apparaat waarnaar u gegevens wilt uploaden",
    "Wählen Sie das Gerät, zu dem Sie Daten hochladen möchten", "Choisissez l'appareil auquel envoyer les données",
    "Seleccione el dispositivo al que desea enviar datos", "Selezionare il dispositivo su cui caricare i dati",
    "Vælg den enhed, du vil sende data til", "Välj den enhet du vill skicka data till"};
constexpr TLanguageStrings TextGarminNoteDownload = {
    "The GPS is currently set to the NMEA protocol. To download data, you must switch your Garmin GPS to the Garmin "
    "protocol. Please refer to the manual of your Garmin GPS for instructions.",
    "De GPS staat nu op het NMEA-protocol. Om gegevens te downloaden moet u uw Garmin GPS op het Garmin-protocol "
    "zetten. Zie de handleiding van uw Garmin GPS.",
    "Das GPS ist zurzeit auf das NMEA-Protokoll eingestellt. Zum Herunterladen von Daten müssen Sie Ihr Garmin GPS "
    "auf das Garmin-Protokoll umstellen. Anleitungen finden Sie im Handbuch Ihres Garmin GPS.",
    "Le GPS utilise actuellement le protocole NMEA. Pour télécharger des données, vous devez passer votre GPS Garmin "
    "au protocole Garmin. Consultez le manuel de votre GPS Garmin.",
    "El GPS está configurado con el protocolo NMEA. Para descargar datos, debe cambiar su GPS Garmin al protocolo "
    "Garmin. Consulte el manual de su GPS Garmin.",
    "Il GPS è impostato sul protocollo NMEA. Per scaricare i dati occorre passare il GPS Garmin al protocollo "
    "Garmin. Consultare il manuale del GPS Garmin.",
    "GPS'en er sat til NMEA-protokollen. For at hente data skal du skifte din Garmin GPS til Garmin-protokollen. "
    "Se vejledningen til din Garmin GPS.",
    "GPS:en är inställd på NMEA-protokollet. För att hämta data måste du ställa om din Garmin GPS till "
    "Garmin-protokollet. Se handboken till din Garmin GPS."};
constexpr TLanguageStrings TextGarminNoteUpload = {
    "The GPS is currently set to the NMEA protocol. To upload data, you must switch your Garmin GPS to the Garmin "
    "protocol. Please refer to the manual of your Garmin GPS for instructions.",
    "De GPS staat nu op het NMEA-protocol. Om gegevens te uploaden moet u uw Garmin GPS op het Garmin-protocol "
    "zetten. Zie de handleiding van uw Garmin GPS.",
    "Das GPS ist zurzeit auf das NMEA-Protokoll eingestellt. Zum Hochladen von Daten müssen Sie Ihr Garmin GPS auf "
    "das Garmin-Protokoll umstellen. Anleitungen finden Sie im Handbuch Ihres Garmin GPS.",
    "Le GPS utilise actuellement le protocole NMEA. Pour envoyer des données, vous devez passer votre GPS Garmin au "
    "protocole Garmin. Consultez le manuel de votre GPS Garmin.",
    "El GPS está configurado con el protocolo NMEA. Para enviar datos, debe cambiar su GPS Garmin al protocolo "
    "Garmin. Consulte el manual de su GPS Garmin.",
    "Il GPS è impostato sul protocollo NMEA. Per caricare i dati occorre passare il GPS Garmin al protocollo "
    "Garmin. Consultare il manuale del GPS Garmin.",
    "GPS'en er sat til NMEA-protokollen. For at sende data skal du skifte din Garmin GPS til Garmin-protokollen. "
    "Se vejledningen til din Garmin GPS.",
    "GPS:en är inställd på NMEA-protokollet. För att skicka data måste du ställa om din Garmin GPS till "
    "Garmin-protokollet. Se handboken till din Garmin GPS."};
// A plain %s is filled by FormatOne; the numbered %0:s and %1:s slots take the brand and then the
// model through FormatPositional, and each language places them where its word order needs them.
constexpr TLanguageStrings TextGPS = {"%s GPS", "%s GPS", "%s GPS", "GPS %s", "GPS %s", "GPS %s", "%s GPS", "%s GPS"};
constexpr TLanguageStrings TextModelGPS = {"%0:s %1:s GPS", "%0:s %1:s GPS", "%0:s %1:s GPS", "GPS %0:s %1:s",
                                           "GPS %0:s %1:s", "GPS %0:s %1:s", "%0:s %1:s GPS", "%0:s %1:s GPS"};
constexpr TLanguageStrings TextBeforeUpload = {
    "Before you can upload data to your %s GPS,", "Voordat u gegevens naar uw %s GPS kunt uploaden,",
    "Bevor Sie Daten zu Ihrem %s GPS hochladen können,", "Avant de pouvoir envoyer des données à votre GPS %s,",
    "Antes de poder enviar datos a su GPS %s,", "Prima di poter caricare dati sul GPS %s,",
    "Før du kan sende data til din %s GPS,", "Innan du kan skicka data till din %s GPS,"};
constexpr TLanguageStrings TextBeforeDownload = {
    "Before you can download data from your %s GPS,", "Voordat u gegevens van uw %s GPS kunt downloaden,",
    "Bevor Sie Daten von Ihrem %s GPS herunterladen können,", "Avant de pouvoir télécharger des données de votre GPS %s,",
    "Antes de poder descargar datos de su GPS %s,", "Prima di poter scaricare dati dal GPS %s,",
    "Før du kan hente data fra din %s GPS,", "Innan du kan hämta data från din %s GPS,"};
constexpr TLanguageStrings TextSpecifyModel = {
    "you must specify the model", "moet u het model opgeven", "müssen Sie das Modell angeben",
    "vous devez indiquer le modèle", "debe indicar el modelo", "occorre specificare il modello",
    "skal du angive modellen", "måste du ange modellen"};
constexpr TLanguageStrings TextMagellanUSB = {
    "Magellan USB Mass storage device", "Magellan USB-massaopslagapparaat", "Magellan USB-Massenspeichergerät",
    "Périphérique de stockage USB Magellan", "Dispositivo de almacenamiento USB Magellan",
    "Dispositivo di archiviazione USB Magellan", "Magellan USB-masselagerenhed", "Magellan USB-masslagringsenhet"};
constexpr TLanguageStrings TextDevice = {"Device", "Apparaat", "Gerät", "Appareil",
                                         "Dispositivo", "Dispositivo", "Enhed", "Enhet"};
constexpr TLanguageStrings TextUpdate = {"Update", "Vernieuwen", "Aktualisieren", "Actualiser",
                                         "Actualizar", "Aggiorna", "Opdater", "Uppdatera"};
constexpr TLanguageStrings TextTimex = {"Timex datarecorder", "Timex-datarecorder", "Timex-Datenrekorder",
                                        "Enregistreur de données Timex", "Registrador de datos Timex",
                                        "Registratore di dati Timex", "Timex-dataoptager", "Timex-dataloggare"};
// Drive entries: with a non-zero storage kind, the name, the storage name and the drive fill the
// three slots; with kind 0, TextDrive shows only the name and the drive.
constexpr TLanguageStrings TextDriveStorage = {
    "Magellan %0:s (%1:s in drive %2:s)", "Magellan %0:s (%1:s in station %2:s)",
    "Magellan %0:s (%1:s in Laufwerk %2:s)", "Magellan %0:s (%1:s dans le lecteur %2:s)",
    "Magellan %0:s (%1:s en la unidad %2:s)", "Magellan %0:s (%1:s nell'unità %2:s)",
    "Magellan %0:s (%1:s i drev %2:s)", "Magellan %0:s (%1:s i enhet %2:s)"};
constexpr TLanguageStrings TextDrive = {"Magellan %0:s (drive %1:s)", "Magellan %0:s (station %1:s)",
                                        "Magellan %0:s (Laufwerk %1:s)", "Magellan %0:s (lecteur %1:s)",
                                        "Magellan %0:s (unidad %1:s)", "Magellan %0:s (unità %1:s)",
                                        "Magellan %0:s (drev %1:s)", "Magellan %0:s (enhet %1:s)"};
// Used as the only combo entry, wrapped in angle brackets, when the scan finds no drive; that
// entry carries no data.
constexpr TLanguageStrings TextNoDevice = {
    "No Magellan device found", "Geen Magellan-apparaat gevonden", "Kein Magellan-Gerät gefunden",
    "Aucun appareil Magellan trouvé", "No se ha encontrado ningún dispositivo Magellan",
    "Nessun dispositivo Magellan trovato", "Ingen Magellan-enhed fundet", "Ingen Magellan-enhet hittades"};


// Replaces every %s in the current language's text with Arg, for texts that take a single value
// such as the brand.
QString FormatOne(const TLanguageStrings& Text, const QString& Arg) {
  return LangStr(Text).replace(QLatin1String("%s"), Arg);
}

// Adds the panel and then a stretch of 1 to the page layout; with the stretch placed before the
// first panel, each panel sits between equal stretches. A hidden panel keeps its stretch, so the
// visible ones spread over the same height.
QWidget* OptionPanel(QVBoxLayout* Parent) {
  auto* P = new QWidget;
  Parent->addWidget(P);
  Parent->addStretch(1);
  return P;
}

}  // namespace

// TransferDevice is dereferenced at once by DetermineOptions, SetOptions and ApplyTexts, so it
// must be non-null. The last three calls run in this order: the options decide which radio button
// is checked, UpdateControls enables inputs to match, and ApplyTexts sets every caption except the
// receiver option's, which DetermineOptions has already written.
TFrameTransferSelectDevice::TFrameTransferSelectDevice(int Mode, INavMsgTransferDevice* TransferDevice,
                                                       bool RecorderLoaded, QWidget* Parent)
    : TFrameScaled(Parent), FMode(Mode), FTransferDevice(TransferDevice) {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  FPageControl = new QTabWidget;
  Outer->addWidget(FPageControl);
  auto* Tab = new QWidget;
  FPageControl->addTab(Tab, QString());
  auto* Layout = new QVBoxLayout(Tab);
  Layout->setContentsMargins(16, 16, 16, 16);

  auto* Information = new QHBoxLayout;
  FImageInformation = new TImage;
  QImage Icon;
  // The same Icon variable is loaded again with the warning icon for the Garmin note further down.
  LoadMessageIcon(mtInformation, true, 32, Icon, false);
  FImageInformation->SetPicture(Icon);
  FLabelInformation = new QLabel;
  FLabelInformation->setWordWrap(true);
  QFont Bold = FLabelInformation->font();
  Bold.setBold(true);
  FLabelInformation->setFont(Bold);
  Information->addWidget(FImageInformation);
  Information->addWidget(FLabelInformation, 1);
  Layout->addLayout(Information);
  // The option panels share the height below the information, each centred in its share.
  Layout->addStretch(1);

  FPanelGPS = OptionPanel(Layout);
  auto* GPS = new QVBoxLayout(FPanelGPS);
  GPS->setContentsMargins(0, 0, 0, 0);
  FRadioButtonGPS = new QRadioButton;
  GPS->addWidget(FRadioButtonGPS);
  // Nested inside the receiver panel and hidden by DetermineOptions unless brand 3 runs the NMEA
  // protocol; its hidden state also drives IsAutomatic and GarminNMEASelected.
  FPanelGarmin = new QWidget;
  auto* Garmin = new QHBoxLayout(FPanelGarmin);
  // The left margin of 24 indents the note under the radio button's text, the same indent the
  // model and drive labels use.
  Garmin->setContentsMargins(24, 4, 0, 0);
  FImageGarminNote = new TImage;
  LoadMessageIcon(mtWarning, true, 32, Icon, false);
  FImageGarminNote->SetPicture(Icon);
  FImageGarminNote->setAlignment(Qt::AlignTop);
  FLabelGarminNote = new QLabel;
  FLabelGarminNote->setWordWrap(true);
  Garmin->addWidget(FImageGarminNote);
  Garmin->addWidget(FLabelGarminNote, 1);
  GPS->addWidget(FPanelGarmin);

  FPanelSelectModel = OptionPanel(Layout);
  auto* Model = new QGridLayout(FPanelSelectModel);
  Model->setContentsMargins(0, 0, 0, 0);
  FRadioButtonSelectModel = new QRadioButton;
  FLabelSelectModel = new QLabel;
  FComboBoxModels = new QComboBox;
  // The radio button spans both columns of row 0; row 1 holds the indented prompt and the model
  // list, with column 1 stretched so the list takes the spare width.
  Model->addWidget(FRadioButtonSelectModel, 0, 0, 1, 2);
  Model->addWidget(FLabelSelectModel, 1, 0);
  Model->addWidget(FComboBoxModels, 1, 1);
  Model->setColumnMinimumWidth(0, 0);
  Model->setColumnStretch(1, 1);
  FLabelSelectModel->setContentsMargins(24, 0, 0, 0);

  FPanelMagellan = OptionPanel(Layout);
  auto* Magellan = new QGridLayout(FPanelMagellan);
  Magellan->setContentsMargins(0, 0, 0, 0);
  FRadioButtonMagellan = new QRadioButton;
  FLabelMagellanDevice = new QLabel;
  FLabelMagellanDevice->setContentsMargins(24, 0, 0, 0);
  FComboBoxMagellanDevices = new QComboBox;
  // The list widens to its longest entry, since a drive text can carry a name, a storage name and
  // a drive.
  FComboBoxMagellanDevices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FButtonMagellanUpdate = new QPushButton;
  Magellan->addWidget(FRadioButtonMagellan, 0, 0, 1, 3);
  Magellan->addWidget(FLabelMagellanDevice, 1, 0);
  Magellan->addWidget(FComboBoxMagellanDevices, 1, 1);
  Magellan->addWidget(FButtonMagellanUpdate, 1, 2);
  Magellan->setColumnStretch(1, 1);

  FPanelTimex = OptionPanel(Layout);
  auto* Timex = new QVBoxLayout(FPanelTimex);
  Timex->setContentsMargins(0, 0, 0, 0);
  FRadioButtonTimex = new QRadioButton;
  Timex->addWidget(FRadioButtonTimex);

  // Each button lives in its own panel, so Qt's grouping of siblings cannot make them exclusive;
  // RadioButtonClick does that instead.
  for (QRadioButton* B : {FRadioButtonGPS, FRadioButtonSelectModel, FRadioButtonMagellan, FRadioButtonTimex}) {
    // With auto-exclusivity off, a click on a checked button unchecks it, but RadioButtonClick
    // then checks the clicked button again, so a click always leaves that one on.
    B->setAutoExclusive(false);
    connect(B, &QRadioButton::clicked, this, [this, B] { RadioButtonClick(B); });
  }
  connect(FButtonMagellanUpdate, &QPushButton::clicked, this, [this] { ButtonMagellanUpdateClick(); });
  // Both icons follow the night screen; the destructor unregisters the same two.
  for (TImage* I : {FImageInformation, FImageGarminNote}) RegisterNightScreenImage(NightScreen(), I, true);

  DetermineOptions(RecorderLoaded);
  UpdateControls();
  ApplyTexts();
}

TFrameTransferSelectDevice::~TFrameTransferSelectDevice() {
  for (TImage* I : {FImageInformation, FImageGarminNote}) UnregisterNightScreenImage(NightScreen(), I);
}

// Bits of the mask: 1 the receiver itself, 2 the model list, 4 the Magellan drive, 8 the recorder.
// Several can be set at once: brand 4 with model 0 gives 1 and 4, mask 5, while brand 4 with model
// 2 gives only 4, and brand 5 with model 0 gives only 2.
void TFrameTransferSelectDevice::DetermineOptions(bool RecorderLoaded) {
  const int32_t B = FTransferDevice->GetBrand();
  const int32_t M = FTransferDevice->GetModel();
  const int32_t P = FTransferDevice->GetProtocol();
  FPanelGarmin->setVisible(false);
  uint8_t Mask = 0;
  // For brands 2, 5 and 6, a model of 0 sets bit 2 for the model list instead of bit 1 for the
  // receiver.
  const bool NamedModelBrand = B == 2 || B == 5 || B == 6;
  if (B == 1 || B == 3 || (B == 4 && M != 2) || (NamedModelBrand && M != 0)) {
    Mask |= 1;
    const QString Brand = NavMsgDeviceBrandToStr(B);
    // Brand 4 with model 0 is captioned with model 1's name; brands 2 and 4 otherwise show their
    // own model, and all other brands show only the brand.
    if (B == 4 && M == 0)
      FRadioButtonGPS->setText(FormatPositional(LangStr(TextModelGPS), {Brand, NavMsgDeviceModelToStr(B, 1)}));
    else if (B == 2 || B == 4)
      FRadioButtonGPS->setText(FormatPositional(LangStr(TextModelGPS), {Brand, NavMsgDeviceModelToStr(B, M)}));
    else
      FRadioButtonGPS->setText(FormatOne(TextGPS, Brand));
    // The note is only made visible here; it was hidden at the top of the method, so every other
    // case leaves it hidden.
    if (B == 3 && P == NavMsgProtocolNMEA) FPanelGarmin->setVisible(true);
  }
  if (NamedModelBrand && M == 0) Mask |= 2;
  if (B == 4 && (M == 0 || M == 2)) Mask |= 4;
  // The recorder is offered only in download mode and only when its library is loaded.
  if (FMode == 2 && RecorderLoaded) Mask |= 8;
  SetOptions(Mask);
}

void TFrameTransferSelectDevice::SetOptions(uint8_t Mask) {
  // IsAutomatic compares this whole mask, so a mask with more than one bit never counts as
  // automatic.
  FOptions = Mask;
  FPanelGPS->setVisible(Mask & 1);
  FPanelSelectModel->setVisible(Mask & 2);
  FPanelMagellan->setVisible(Mask & 4);
  // The mode is checked again here, so bit 8 never shows the recorder panel in upload mode.
  FPanelTimex->setVisible(FMode == 2 && (Mask & 8));
  if (Mask & 2) {
    const int32_t B = FTransferDevice->GetBrand();
    FComboBoxModels->clear();
    // Models start at 1, skipping model 0, and each entry stores its model number as data for
    // GetSelectedModel. With a count of 1 or less the list stays empty, and that call then returns
    // 0, since an invalid QVariant converts to 0.
    for (int32_t Model = 1; Model < NavMsgGetDeviceModelCount(B); ++Model)
      FComboBoxModels->addItem(NavMsgDeviceModelToStr(B, Model), Model);
    FComboBoxModels->setCurrentIndex(0);
  }
  if (Mask & 4) ScanMagellanDrives();
  // The first offered option, in the order receiver, model, drive, recorder, starts checked; with
  // a mask of 0 none is checked and GetChoice falls through to 3.
  QRadioButton* First = (Mask & 1)   ? FRadioButtonGPS
                        : (Mask & 2) ? FRadioButtonSelectModel
                        : (Mask & 4) ? FRadioButtonMagellan
                        : (Mask & 8) ? FRadioButtonTimex
                                     : nullptr;
  if (First) First->setChecked(true);
}

// Rebuilds FMagellanDrives and the combo from a fresh device list; clearing the vector means a
// pointer returned earlier by GetMagellanDrive does not survive a rescan.
void TFrameTransferSelectDevice::ScanMagellanDrives() {
  FMagellanDrives.clear();
  FComboBoxMagellanDevices->clear();
  TKvPtr<IMglDeviceList> List(MglDeviceListCreate());
  int Preferred = -1;
  // Walks the list from its last index down, so FMagellanDrives holds the drives in reverse order.
  for (int32_t Index = List->GetCount() - 1; Index >= 0; --Index) {
    TMagellanDeviceInfo Info;
    GetMagellanDeviceInfo(List.get(), Index, Info);
    // The first drive met with storage kind 1 becomes the preferred entry. Example: three drives
    // with kinds 1, 1, 0 at list indices 0, 1, 2 are stored as 2, 1, 0, so Preferred is 1, which
    // is the drive from list index 1.
    if (Info.StorageKind == 1 && Preferred < 0) Preferred = static_cast<int>(FMagellanDrives.size());
    FMagellanDrives.push_back(std::move(Info));
  }
  // The entries carry the index of their record.
  for (size_t I = 0; I < FMagellanDrives.size(); ++I) {
    const TMagellanDeviceInfo& D = FMagellanDrives[I];
    const QString Text =
        D.StorageKind != 0
            ? FormatPositional(LangStr(TextDriveStorage), {D.Name, MagellanStorageName(D.StorageKind), D.Drive})
            : FormatPositional(LangStr(TextDrive), {D.Name, D.Drive});
    FComboBoxMagellanDevices->addItem(Text, static_cast<int>(I));
  }
  if (FMagellanDrives.empty()) FComboBoxMagellanDevices->addItem(QLatin1Char('<') + LangStr(TextNoDevice) + QLatin1Char('>'));
  // Without a drive of storage kind 1, the first entry, or the placeholder, is selected.
  FComboBoxMagellanDevices->setCurrentIndex(Preferred >= 0 ? Preferred : 0);
}

// UpdateControls follows the scan because the drive list is enabled only while at least one drive
// is listed.
void TFrameTransferSelectDevice::ButtonMagellanUpdateClick() {
  ScanMagellanDrives();
  UpdateControls();
}

// Enables the model option's prompt and list, and the drive option's label, update button and
// list, only while their own radio button is checked. The drive list stays disabled when the scan
// found nothing, leaving the placeholder on show.
void TFrameTransferSelectDevice::UpdateControls() {
  const bool Model = FRadioButtonSelectModel->isChecked();
  const bool Magellan = FRadioButtonMagellan->isChecked();
  FLabelSelectModel->setEnabled(Model);
  FComboBoxModels->setEnabled(Model);
  FLabelMagellanDevice->setEnabled(Magellan);
  FButtonMagellanUpdate->setEnabled(Magellan);
  FComboBoxMagellanDevices->setEnabled(Magellan && !FMagellanDrives.empty());
}

// Checks the clicked button and unchecks the other three, then refreshes the enabled inputs.
void TFrameTransferSelectDevice::RadioButtonClick(QRadioButton* Button) {
  for (QRadioButton* B : {FRadioButtonGPS, FRadioButtonSelectModel, FRadioButtonMagellan, FRadioButtonTimex})
    B->setChecked(B == Button);
  UpdateControls();
}

// Brand captions come from the device's current brand; only the receiver option's caption is left
// as DetermineOptions set it.
void TFrameTransferSelectDevice::ApplyTexts() {
  const QString Brand = NavMsgDeviceBrandToStr(FTransferDevice->GetBrand());
  FPageControl->setTabText(0, LangStr(TextSelectDevice));
  FLabelInformation->setText(LangStr(FMode == 2 ? TextInformationDownload : TextInformationUpload));
  FLabelGarminNote->setText(LangStr(FMode == 2 ? TextGarminNoteDownload : TextGarminNoteUpload));
  FRadioButtonSelectModel->setText(FormatOne(TextGPS, Brand));
  // Two lines: the mode's sentence with the brand filled in, then the request for the model
  // followed by a colon.
  FLabelSelectModel->setText(FormatOne(FMode == 3 ? TextBeforeUpload : TextBeforeDownload, Brand) +
                             QLatin1Char('\n') + LangStr(TextSpecifyModel) + QLatin1Char(':'));
  FRadioButtonMagellan->setText(LangStr(TextMagellanUSB));
  FLabelMagellanDevice->setText(LangStr(TextDevice) + QLatin1Char(':'));
  FButtonMagellanUpdate->setText(LangStr(TextUpdate));
  FRadioButtonTimex->setText(LangStr(TextTimex));
}

// True only when a single option is offered and it needs no input: the receiver alone with the
// Garmin note hidden, the drive option alone with exactly one drive, or the recorder alone.
// isHidden reflects the explicit hide even before the page is shown, while isVisible would still
// be false then.
bool TFrameTransferSelectDevice::IsAutomatic() const {
  return (FOptions == 1 && FPanelGarmin->isHidden()) || (FOptions == 4 && FMagellanDrives.size() == 1) ||
         FOptions == 8;
}

// Reads the radio buttons in the order of the options; when none of the first three is checked,
// the answer is 3.
int TFrameTransferSelectDevice::GetChoice() const {
  if (FRadioButtonGPS->isChecked()) return 0;
  if (FRadioButtonSelectModel->isChecked()) return 1;
  if (FRadioButtonMagellan->isChecked()) return 2;
  return 3;
}

int32_t TFrameTransferSelectDevice::GetSelectedModel() const { return FComboBoxModels->currentData().toInt(); }

const TMagellanDeviceInfo* TFrameTransferSelectDevice::GetMagellanDrive() const {
  if (!FRadioButtonMagellan->isChecked() || FMagellanDrives.empty()) return nullptr;
  const QVariant Index = FComboBoxMagellanDevices->currentData();
  // The combo's data is the index into FMagellanDrives; the placeholder entry has no data, which
  // the validity check turns into nullptr.
  return Index.isValid() ? &FMagellanDrives[static_cast<size_t>(Index.toInt())] : nullptr;
}

// True when the receiver option is checked and the Garmin note is shown, that is, brand 3 on the
// NMEA protocol.
bool TFrameTransferSelectDevice::GarminNMEASelected() const {
  return FRadioButtonGPS->isChecked() && !FPanelGarmin->isHidden();
}

// Returns false on any error in the receiver branch, when no drive is chosen, and for choice 3.
// SelectedModel is written only when a model was chosen.
bool ApplyTransferDeviceChoice(const TFrameTransferSelectDevice& Page, INavMsgTransferDevice* Device,
                               int32_t& SelectedModel) {
  IKvError* Error = nullptr;
  switch (Page.GetChoice()) {
    case 0:
      // Only the receiver option with the Garmin note switches the device protocol; the plain
      // receiver returns true untouched.
      if (Page.GarminNMEASelected()) {
        Device->SetProtocol(NavMsgProtocolGarmin, Error);
        // The protocol is switched first, so the port settings below are applied after that
        // change; a device without a port stops here.
        if (Error || !Device->GetPort()) return false;
        // A Garmin receiver speaks its own protocol at 9600 baud, 8 data bits.
        TKvPtr<INavMsgPortSettings> Settings(NavMsgCommPortSettingsCreate());
        // All five setters share one Error, and the port settings are applied only when none of
        // them reported one.
        Settings->SetBaudRate(9600, Error);
        Settings->SetDataBits(8, Error);
        Settings->SetStopBits(0, Error);
        Settings->SetLineMode(0, Error);
        Settings->SetLineOptions(0, Error);
        if (!Error) Device->GetPort()->ApplySettings(Settings.get(), Error);
        if (Error) return false;
      }
      return true;
    case 1:
      SelectedModel = Page.GetSelectedModel();
      Device->SelectModel(Device->GetBrand(), SelectedModel, Error);
      // Errors from SelectModel go to RaiseKvError instead of a false return, so this branch
      // returns true whenever that call returns.
      RaiseKvError(Error);
      return true;
    case 2:
      if (Page.GetMagellanDrive()) return true;
      // Tells the user that no drive was found and how to put the receiver into File Transfer
      // mode, then returns false.
      MessageDlg(LangStr(TextNoMagellan) + QStringLiteral("\n\n") + LangStr(TextFileTransferMode) +
                     QStringLiteral("\n\n") + LangStr(TextMenuSteps),
                 mtInformation, {mbOK}, 0);
      return false;
    // Choice 3, the recorder, and any other value return false without touching the device.
    default:
      return false;
  }
}
