/*
 * Lets the user choose the GPS receiver's brand, model, protocol, datum, port, serial line values
 * and filtering; Execute runs it modally and, on OK, applies the choice to the INavGPS and writes
 * the set-up to the application registry. The F-fields (FBrand, FModel, FProtocol, FPort,
 * FBaudRate, FStopBits, FLineMode, FDatum) mirror the combo boxes and are what ApplySettings and
 * SaveDeviceSetup read. The setters cascade: a new brand refills the models and picks a protocol,
 * and a new protocol refills the ports and picks one that supports it. Most setters end in
 * UpdateControls, which enables and shows controls from FEditable, the port count and the port
 * kind. A one-second timer compares a signature of /dev entries and rebuilds the port list when it
 * changes; autodetection and the test build trials in a TFormAutoDetect, and only autodetection
 * takes over what it finds.
 */
#include "FrmSettingsGPS.h"

#include "FraAutoDetectProgress.h"
#include "FrmAutoDetect.h"

#include <core/AppReg.h>
#include <core/KvGeodetics.h>
#include <core/KvHTMLHelp.h>
#include <core/KvImage.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDeviceTables.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Help topic opened by both the Help button and F1.
constexpr int HelpContextGPS = 5006;
// Root and key under which SaveDeviceSetup writes; the Devices\GPS and Ports\Port1 sections hang
// under this key's path.
constexpr int RootProgram = 1;
const QString DeviceManagerKey = QStringLiteral("NavMsgDeviceManager");
// How often the port list is looked at for ports coming and going, in milliseconds.
constexpr int PortWatchInterval = 1000;
// Offered in the baud-rate list and, in this order, tried by AutoDetect for NMEA with each
// stop-bit code: 7 rates × 2 codes gives 14 NMEA trials per serial port.
constexpr int32_t BaudRates[] = {4800, 9600, 14400, 19200, 38400, 57600, 115200};

// Each table holds one text per language and is read through LangStr.
constexpr TLanguageStrings TextGeneral = {"General", "Algemeen", "Allgemein", "Général",
                                          "General", "Generale", "Generelt",  "Allmänt"};
constexpr TLanguageStrings TextBrand = {"Brand", "Merk", "Marke", "Marque", "Marca", "Marca", "Mærke", "Märke"};
constexpr TLanguageStrings TextModel = {"Model", "Model", "Modell", "Modèle", "Modelo", "Modello", "Model", "Modell"};
constexpr TLanguageStrings TextDatum = {"Datum", "Datum", "Datum", "Datum", "Datum", "Datum", "Datum", "Datum"};
constexpr TLanguageStrings TextComm = {"Communication", "Communicatie",  "Kommunikation", "Communication",
                                       "Comunicación",  "Comunicazione", "Kommunikation", "Kommunikation"};
constexpr TLanguageStrings TextPort = {"Port", "Poort", "Anschluss", "Port", "Puerto", "Porta", "Port", "Port"};
constexpr TLanguageStrings TextPortPath = {"Device path, such as /dev/ttyUSB0",
                                           "Apparaatpad, bijvoorbeeld /dev/ttyUSB0",
                                           "Gerätepfad, etwa /dev/ttyUSB0",
                                           "Chemin du périphérique, par exemple /dev/ttyUSB0",
                                           "Ruta del dispositivo, por ejemplo /dev/ttyUSB0",
                                           "Percorso del dispositivo, ad esempio /dev/ttyUSB0",
                                           "Enhedssti, f.eks. /dev/ttyUSB0",
                                           "Enhetens sökväg, t.ex. /dev/ttyUSB0"};
constexpr TLanguageStrings TextFiltering = {"Filtering", "Filteren",   "Filterung",  "Filtrage",
                                            "Filtrado",  "Filtraggio", "Filtrering", "Filtrering"};
constexpr TLanguageStrings TextFilter = {"Filter position, SOG and COG",  "Positie, SOG en COG filteren",
                                         "Position, SOG und COG filtern", "Filtrer la position, le SOG et le COG",
                                         "Filtrar posición, SOG y COG",   "Filtra posizione, SOG e COG",
                                         "Filtrér position, SOG og COG",  "Filtrera position, SOG och COG"};
constexpr TLanguageStrings TextDefault = {"&Default",        "&Standaard",   "&Standard", "&Par défaut",
                                          "&Predeterminado", "&Predefinito", "&Standard", "&Standard"};
constexpr TLanguageStrings TextStopGPS = {"&Stop GPS",    "GPS &stoppen", "GPS &stoppen", "&Arrêter le GPS",
                                          "&Detener GPS", "&Ferma GPS",   "&Stop GPS",    "&Stoppa GPS"};
constexpr TLanguageStrings TextAutoDetect = {"A&utodetect",       "A&utomatisch detecteren", "A&utomatisch erkennen",
                                             "Détection a&uto",   "Detección a&utomática",   "Rilevamento a&utomatico",
                                             "A&utoregistrering", "A&utoidentifiering"};
constexpr TLanguageStrings TextTest = {"&Test",   "&Testen", "&Testen", "&Tester",
                                       "&Probar", "&Prova",  "&Test",   "&Testa"};
constexpr TLanguageStrings TextHelp = {"Help", "Help", "Hilfe", "Aide", "Ayuda", "Guida", "Hjælp", "Hjälp"};
constexpr TLanguageStrings TextNoPorts = {
    "There are no ports installed on your system. You need a COM port (or USB to Serial cable) or Garmin USB cable "
    "to connect a GPS.",
    "Er zijn geen poorten op uw systeem geïnstalleerd. U hebt een COM-poort (of USB-naar-serieel-kabel) of een "
    "Garmin-USB-kabel nodig om een GPS aan te sluiten.",
    "Auf Ihrem System sind keine Anschlüsse installiert. Zum Anschließen eines GPS benötigen Sie einen COM-Anschluss "
    "(oder ein USB-Seriell-Kabel) oder ein Garmin-USB-Kabel.",
    "Aucun port n'est installé sur votre système. Il faut un port COM (ou un câble USB-série) ou un câble USB Garmin "
    "pour connecter un GPS.",
    "No hay puertos instalados en su sistema. Necesita un puerto COM (o un cable USB a serie) o un cable USB de Garmin "
    "para conectar un GPS.",
    "Nel sistema non sono installate porte. Per collegare un GPS serve una porta COM (o un cavo USB-seriale) o un cavo "
    "USB Garmin.",
    "Der er ingen porte installeret på dit system. Du skal bruge en COM-port (eller et USB-til-seriel-kabel) eller et "
    "Garmin USB-kabel for at tilslutte en GPS.",
    "Det finns inga portar installerade i systemet. Du behöver en COM-port (eller en USB-till-seriell-kabel) eller en "
    "Garmin USB-kabel för att ansluta en GPS."};

// A label text with a colon appended; callers put '&' in front so the label's first letter becomes
// the shortcut to its buddy.
QString Colon(const TLanguageStrings& Text) { return LangStr(Text) + u':'; }

// Present and absent ports in the port list: a filled and a hollow dot.
QIcon PortIcon(bool Present) {
  // Transparent 16×16 pixmap, so only the circle shows on the item.
  QPixmap Pixmap(16, 16);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
  Painter.setBrush(Present ? QBrush(QColor(0x20, 0xA0, 0x40)) : QBrush(Qt::NoBrush));
  // The 9-pixel circle is centred: 3.5 + 9/2 = 8, the middle of 16.
  Painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
  return QIcon(Pixmap);
}

// findData gives -1 for a value that is not listed, which clears the selection instead of keeping
// the old one.
void SelectByData(QComboBox* Box, const QVariant& Value) { Box->setCurrentIndex(Box->findData(Value)); }

// Item data holds the device pointer as void*; index -1 (nothing selected) gives null.
INavMsgDevice* PortAt(const QComboBox* Box, int Index) {
  return Index < 0 ? nullptr : static_cast<INavMsgDevice*>(Box->itemData(Index).value<void*>());
}

// Kind rank of the Garmin port choice: Garmin USB before serial before others.
int KindRank(const INavMsgDevice* Port) {
  // Garmin USB ranks 2, serial 1, any other kind 0.
  switch (Port->GetKind()) {
    case NavMsgPortGarminUSB:
      return 2;
    case NavMsgPortSerial:
      return 1;
    default:
      return 0;
  }
}

// True when A is a better Garmin port than B: present before absent, then by kind rank.
bool ComparePorts(const INavMsgDevice* A, const INavMsgDevice* B) {
  // Presence decides first, so a present serial port beats an absent Garmin USB one; equal
  // presence and rank give false, so the first of equal ports keeps its place.
  if (A->IsPresent() != B->IsPresent()) return A->IsPresent();
  return KindRank(A) > KindRank(B);
}

// Raises through RaiseKvError; each caller passes the error left by the call just before it.
void Check(IKvError* Error) { RaiseKvError(Error); }

}  // namespace

// Datum is stored in accept, before exec returns; the receiver and the device set-up are only
// touched on OK.
bool TFormSettingsGPS::Execute(QAction* Action, INavMsgDeviceManager* DeviceManager, bool AutoDetect, INavGPS* GPS) {
  TFormSettingsGPS Form(Action, GPS, DeviceManager);
  Form.FAutoDetectOnShow = AutoDetect;
  if (Form.exec() != QDialog::Accepted) return false;
  Form.ApplySettings(GPS);
  // Saving follows ApplySettings so that GPS->SaveSettings and GPS->GetPort in SaveDeviceSetup
  // give the values just chosen.
  SaveDeviceSetup(GPS, Form.FBaudRate, Form.FStopBits, Form.FLineMode);
  return true;
}

void TFormSettingsGPS::SaveDeviceSetup(const INavGPS* GPS, int32_t BaudRate, int32_t StopBits, int32_t LineMode) {
  IAppRegistry* Reg = GetAppReg();
  // The old set-up is cleared and the new one written in one group of the store: a failure
  // anywhere rolls all of it back, so the stored set-up is never lost half-way.
  IKvError* Error = nullptr;
  Reg->BeginUpdate(Error);
  // Runs a stage only while no error is set: after the first failure the remaining stages are
  // skipped, yet EndUpdate below still runs.
  const auto Step = [&](const auto& Do) {
    if (!Error) Do();
  };
  QString Path;
  Step([&] { AppRegClearKey(Reg, RootProgram, DeviceManagerKey, Error); });
  Step([&] { Path = AppRegGetKeyPath(Reg, RootProgram, DeviceManagerKey, Error); });
  Step([&] {
    TKvPtr<INavMsgGPSSettings> Settings(NavMsgGPSSettingsCreate());
    GPS->SaveSettings(Settings.get());
    SaveGPSSettings(Settings.get(), Path + QStringLiteral("\\Devices\\GPS"), Error);
  });
  const INavMsgDevice* Port = GPS->GetPort();
  // Only serial and Garmin USB ports get a port section; for other ports, or none, only the GPS
  // section is written.
  if (Port && (Port->GetKind() == NavMsgPortSerial || Port->GetKind() == NavMsgPortGarminUSB)) {
    Step([&] {
      const bool Serial = Port->GetKind() == NavMsgPortSerial;
      TKvPtr<INavMsgPortSettings> Settings(Serial ? NavMsgCommPortSettingsCreate()
                                                  : NavMsgGarminUSBPortSettingsCreate());
      if (Serial) {
        Settings->SetBaudRate(BaudRate, Error);
        // Each setter runs only while Error is empty, so the error reported is that of the first
        // value refused.
        if (!Error) Settings->SetDataBits(8, Error);
        if (!Error) Settings->SetLineMode(LineMode, Error);
        if (!Error) Settings->SetLineOptions(0, Error);
        if (!Error) Settings->SetStopBits(StopBits, Error);
      }
      if (Error) return;
      Settings->SetDiagramPosition(0, 0);
      SetPortSettingsDescription(Settings.get(), GetPortDescription(Port));
      SetPortSettingsName(Settings.get(), GetPortName(Port));
      SavePortSettings(Settings.get(), Path + QStringLiteral("\\Ports\\Port1"), Error);
    });
  }
  IKvError* EndError = nullptr;
  // EndUpdate gets its own error variable so it cannot overwrite a stage's error; a stage's error
  // is raised in preference, EndUpdate's only when all stages succeeded.
  Reg->EndUpdate(EndError);
  Check(Error ? Error : EndError);
}

TFormSettingsGPS::TFormSettingsGPS(QAction* Action, INavGPS* GPS, INavMsgDeviceManager* DeviceManager, QWidget* Parent)
    : TFormScaled(Parent), FGPS(GPS), FDeviceManager(DeviceManager), FCommunicationAction(Action) {
  // While the receiver communicates the choosing controls stay disabled, and ApplySettings then
  // sets only the filters.
  FEditable = !FGPS->IsCommunicating();
  CreateControls();
  // Lists are filled before the setters so SelectByData can find the values.
  FillLists();
  // SetBrand on a new brand resets model to 0 and picks a protocol from the brand; the SetModel
  // and SetProtocol calls after it put back the receiver's own values. FillModels is repeated
  // because SetBrand refills only when the brand differs from FBrand.
  SetBrand(FGPS->GetBrand());
  FillModels();
  SetModel(FGPS->GetModel());
  SetProtocol(FGPS->GetProtocol());
  // The stored datum code falls back to "WGE" when absent; a code not in the table falls back to
  // the default datum.
  const QString Code = AppRegReadStringDef(GetAppReg(), RootProgram, QStringLiteral("GPS"), QStringLiteral("Datum"),
                                           QStringLiteral("WGE"));
  const TGeodeticDatum* Datum = GeoDatumTable().FindDatum(Code.toStdString());
  SetDatum(Datum ? Datum : &GeoDefaultDatum());
  // Baud rate, stop bits and line mode come from the port only for serial ports; otherwise the
  // values SetProtocol chose stay.
  if (INavMsgDevice* Port = FGPS->GetPort()) {
    SelectPort(Port);
    if (Port->GetKind() == NavMsgPortSerial) {
      SetBaudRate(Port->GetBaudRate());
      SetStopBits(Port->GetStopBits());
      SetLineMode(Port->GetLineMode());
    }
  }
  FCheckBoxFilter->setChecked(FGPS->GetFilter());
  SetLanguageTexts();
  // Ports coming and going: the system's serial devices and pseudo-terminals are looked at while
  // the dialog is open.
  FPortSignature = PortSignature();
  FPortWatch = new QTimer(this);
  FPortWatch->setInterval(PortWatchInterval);
  // The port list is rebuilt only when the signature differs; DeviceChange then finds the chosen
  // port again by name.
  connect(FPortWatch, &QTimer::timeout, this, [this] {
    const QString Signature = PortSignature();
    if (Signature == FPortSignature) return;
    FPortSignature = Signature;
    DeviceChange();
  });
  FPortWatch->start();
}

// Undoes the night-screen registration made in CreateControls.
TFormSettingsGPS::~TFormSettingsGPS() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }

void TFormSettingsGPS::CreateControls() {
  // Removes the title-bar help button; F1 is handled in keyPressEvent instead.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  const auto MakeLabel = [this] { return new QLabel(this); };
  const auto MakeCombo = [this] {
    auto* Box = new QComboBox(this);
    // Boxes size to 24 characters plus an icon, not to their longest item; the setters put the
    // full current text into the tool tip.
    Box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Box->setMinimumContentsLength(24);
    return Box;
  };
  const auto MakeHeader = [this] {
    auto* L = new QLabel(this);
    QFont F = L->font();
    F.setBold(true);
    L->setFont(F);
    return L;
  };
  FLabelGeneral = MakeHeader();
  FLabelBrand = MakeLabel();
  FLabelModel = MakeLabel();
  FLabelProtocol = MakeLabel();
  FLabelDatum = MakeLabel();
  FLabelComm = MakeHeader();
  FLabelPort = MakeLabel();
  FLabelBaudRate = MakeLabel();
  FLabelStopBits = MakeLabel();
  FLabelFiltering = MakeHeader();
  FComboBoxBrand = MakeCombo();
  FComboBoxModel = MakeCombo();
  FComboBoxProtocol = MakeCombo();
  FComboBoxDatum = MakeCombo();
  FComboBoxPort = MakeCombo();
  FComboBoxBaudRate = MakeCombo();
  FComboBoxStopBits = MakeCombo();
  FCheckBoxFilter = new QCheckBox(this);
  // The 12-pixel indent sets the field labels under the bold section headers; the filter check box
  // gets the same 12 through its contents margins.
  for (QLabel* L : {FLabelBrand, FLabelModel, FLabelProtocol, FLabelDatum, FLabelPort, FLabelBaudRate, FLabelStopBits})
    L->setIndent(12);
  FLabelBrand->setBuddy(FComboBoxBrand);
  FLabelModel->setBuddy(FComboBoxModel);
  FLabelProtocol->setBuddy(FComboBoxProtocol);
  FLabelDatum->setBuddy(FComboBoxDatum);
  FLabelPort->setBuddy(FComboBoxPort);
  FLabelBaudRate->setBuddy(FComboBoxBaudRate);
  FLabelStopBits->setBuddy(FComboBoxStopBits);

  // Shows the no-ports text in tool-tip colours; UpdateControls makes it visible only when the
  // device manager reports no ports.
  FPanelInformation = new QFrame(this);
  FPanelInformation->setFrameShape(QFrame::StyledPanel);
  FPanelInformation->setAutoFillBackground(true);
  FPanelInformation->setBackgroundRole(QPalette::ToolTipBase);
  FImageInformation = new TImage(FPanelInformation);
  QImage Icon;
  LoadMessageIcon(mtInformation, true, 16, Icon, false);
  FImageInformation->SetPicture(Icon);
  RegisterNightScreenImage(NightScreen(), FImageInformation, true);
  FLabelInformation = new QLabel(FPanelInformation);
  FLabelInformation->setForegroundRole(QPalette::ToolTipText);
  FLabelInformation->setWordWrap(true);
  auto* InfoLayout = new QHBoxLayout(FPanelInformation);
  InfoLayout->addWidget(FImageInformation, 0, Qt::AlignTop);
  InfoLayout->addWidget(FLabelInformation, 1);

  FButtonDefault = new QPushButton(this);
  FButtonStopGPS = new QPushButton(this);
  FButtonAutoDetect = new QPushButton(this);
  FButtonTest = new QPushButton(this);
  FButtonOK = new QPushButton(this);
  FButtonOK->setDefault(true);
  FButtonCancel = new QPushButton(this);
  FButtonHelp = new QPushButton(this);

  auto* Grid = new QGridLayout();
  int Row = 0;
  // Section headers span both columns; AddRow puts the label in column 0, the field in column 1,
  // and advances Row.
  Grid->addWidget(FLabelGeneral, Row++, 0, 1, 2);
  const auto AddRow = [&](QLabel* Label, QWidget* Field) {
    Grid->addWidget(Label, Row, 0);
    Grid->addWidget(Field, Row++, 1);
  };
  AddRow(FLabelBrand, FComboBoxBrand);
  AddRow(FLabelModel, FComboBoxModel);
  AddRow(FLabelProtocol, FComboBoxProtocol);
  AddRow(FLabelDatum, FComboBoxDatum);
  Grid->addWidget(FLabelComm, Row++, 0, 1, 2);
  AddRow(FLabelPort, FComboBoxPort);
  AddRow(FLabelBaudRate, FComboBoxBaudRate);
  AddRow(FLabelStopBits, FComboBoxStopBits);
  Grid->addWidget(FLabelFiltering, Row++, 0, 1, 2);
  Grid->addWidget(FCheckBoxFilter, Row++, 0, 1, 2, Qt::AlignLeft);
  FCheckBoxFilter->setContentsMargins(12, 0, 0, 0);
  Grid->setColumnStretch(1, 1);

  auto* Tools = new QHBoxLayout();
  Tools->addWidget(FButtonDefault);
  Tools->addWidget(FButtonStopGPS);
  Tools->addWidget(FButtonAutoDetect);
  Tools->addWidget(FButtonTest);
  Tools->addStretch(1);
  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonOK);
  Buttons->addWidget(FButtonCancel);
  Buttons->addWidget(FButtonHelp);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Grid);
  Main->addWidget(FPanelInformation);
  Main->addStretch(1);
  Main->addLayout(Tools);
  Main->addLayout(Buttons);

  // activated fires only on a user's choice, so the setCurrentIndex inside SelectByData does not
  // call back into the setters.
  connect(FComboBoxBrand, &QComboBox::activated, this,
          [this](int I) { SetBrand(FComboBoxBrand->itemData(I).toInt()); });
  connect(FComboBoxModel, &QComboBox::activated, this,
          [this](int I) { SetModel(FComboBoxModel->itemData(I).toInt()); });
  connect(FComboBoxProtocol, &QComboBox::activated, this,
          [this](int I) { SetProtocol(FComboBoxProtocol->itemData(I).toInt()); });
  connect(FComboBoxDatum, &QComboBox::activated, this,
          [this](int I) { SetDatum(static_cast<const TGeodeticDatum*>(FComboBoxDatum->itemData(I).value<void*>())); });
  // Picking a listed port selects it as is; SelectPort also refreshes the controls, since a serial
  // port shows the line values.
  connect(FComboBoxPort, &QComboBox::activated, this, [this](int I) { SelectPort(PortAt(FComboBoxPort, I)); });
  // Linux names a port by its device path: one the list does not offer can be typed.
  FComboBoxPort->setEditable(true);
  FComboBoxPort->setInsertPolicy(QComboBox::NoInsert);
  connect(FComboBoxPort->lineEdit(), &QLineEdit::editingFinished, this, [this] { PortTyped(); });
  // Keys reach the box (its line's focus proxy), which hands them to the line past its filters.
  FComboBoxPort->installEventFilter(this);
  FComboBoxPort->lineEdit()->installEventFilter(this);
  connect(FComboBoxBaudRate, &QComboBox::activated, this,
          [this](int I) { SetBaudRate(FComboBoxBaudRate->itemData(I).toInt()); });
  connect(FComboBoxStopBits, &QComboBox::activated, this,
          [this](int I) { SetStopBits(FComboBoxStopBits->itemData(I).toInt()); });
  connect(FButtonDefault, &QPushButton::clicked, this, [this] { ButtonDefaultClick(); });
  connect(FButtonStopGPS, &QPushButton::clicked, this, [this] { ButtonStopGPSClick(); });
  // Ports are refreshed first so the detector gets the devices present now.
  connect(FButtonAutoDetect, &QPushButton::clicked, this, [this] {
    FillPorts();
    AutoDetect();
  });
  connect(FButtonTest, &QPushButton::clicked, this, [this] { ButtonTestClick(); });
  // The override of accept stores the datum before the dialog closes.
  connect(FButtonOK, &QPushButton::clicked, this, &TFormSettingsGPS::accept);
  connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpContextGPS); });
}

void TFormSettingsGPS::FillLists() {
  // Brands are numbered 1 to NavMsgBrandCount; each item's data is its number.
  for (int32_t B = 1; B <= NavMsgBrandCount; ++B) FComboBoxBrand->addItem(NavMsgDeviceBrandToStr(B), B);
  FComboBoxProtocol->addItem(QStringLiteral("Garmin"), NavMsgProtocolGarmin);
  FComboBoxProtocol->addItem(QStringLiteral("NMEA"), NavMsgProtocolNMEA);
  // Datums without a code are left out, since the code is what StoreDatum writes and the
  // constructor looks up; items read "Name (Code)", sorted by locale.
  std::vector<std::pair<QString, const TGeodeticDatum*>> Datums;
  for (const TGeodeticDatum& D : GeoDatumTable().Datums())
    if (!D.Code.empty())
      Datums.emplace_back(QString::fromStdString(D.Name) + QStringLiteral(" (") + QString::fromStdString(D.Code) + u')',
                          &D);
  std::sort(Datums.begin(), Datums.end(),
            [](const auto& A, const auto& B) { return QString::localeAwareCompare(A.first, B.first) < 0; });
  for (const auto& [Text, D] : Datums)
    FComboBoxDatum->addItem(Text, QVariant::fromValue(static_cast<void*>(const_cast<TGeodeticDatum*>(D))));
  for (const int32_t Rate : BaudRates) FComboBoxBaudRate->addItem(QString::number(Rate), Rate);
  // Stop-bit codes: "1" is stored as 0 and "2" as 2; these codes are what SetStopBits,
  // ApplySettings and the trials pass on.
  FComboBoxStopBits->addItem(QStringLiteral("1"), 0);
  FComboBoxStopBits->addItem(QStringLiteral("2"), 2);
}

void TFormSettingsGPS::FillModels() {
  // Models of FBrand are numbered from 0; if FModel is not among them the box shows nothing until
  // SetModel is called.
  FComboBoxModel->clear();
  for (int32_t M = 0; M < NavMsgGetDeviceModelCount(FBrand); ++M)
    FComboBoxModel->addItem(NavMsgDeviceModelToStr(FBrand, M), M);
  SelectByData(FComboBoxModel, FModel);
}

void TFormSettingsGPS::SetLanguageTexts() {
  setWindowTitle(QStringLiteral("GPS"));
  FLabelGeneral->setText(LangStr(TextGeneral));
  FLabelBrand->setText(u'&' + Colon(TextBrand));
  FLabelModel->setText(u'&' + Colon(TextModel));
  FLabelProtocol->setText(u'&' + Colon(GPSTexts::Protocol));
  FLabelDatum->setText(u'&' + Colon(TextDatum));
  FLabelComm->setText(LangStr(TextComm) + u' ');
  FLabelPort->setText(u'&' + Colon(TextPort));
  FComboBoxPort->lineEdit()->setPlaceholderText(LangStr(TextPortPath));
  FLabelBaudRate->setText(u'&' + Colon(GPSTexts::Baudrate));
  FLabelStopBits->setText(u'&' + Colon(GPSTexts::StopBits));
  FLabelFiltering->setText(LangStr(TextFiltering));
  FCheckBoxFilter->setText(u'&' + LangStr(TextFilter));
  FButtonDefault->setText(LangStr(TextDefault));
  FButtonStopGPS->setText(LangStr(TextStopGPS));
  FButtonAutoDetect->setText(LangStr(TextAutoDetect));
  FButtonTest->setText(LangStr(TextTest));
  FButtonOK->setText(LangStr(HarvexTexts::OK));
  FButtonCancel->setText(LangStr(HarvexTexts::Cancel));
  // "(F1)" matches the key handled in keyPressEvent.
  FButtonHelp->setText(LangStr(TextHelp) + QStringLiteral(" (F1)"));
  // Only seen while the information panel is visible, that is with no ports.
  FLabelInformation->setText(LangStr(TextNoPorts));
}

void TFormSettingsGPS::SetBrand(int32_t Brand) {
  SelectByData(FComboBoxBrand, Brand);
  // Only a real change resets: model 0, the Garmin protocol for brand 3 and NMEA for any other,
  // and on a serial port stop-bit code 2 for brands 5 and 6, else 0. Going from brand 1 to 5 with
  // a serial port gives model 0, NMEA and stop bits "2".
  if (Brand != FBrand) {
    FBrand = Brand;
    FillModels();
    // Every brand has model 0, "not specified": a model of the new brand that the receiver takes.
    SetModel(0);
    SetProtocol(Brand == 3 ? NavMsgProtocolGarmin : NavMsgProtocolNMEA);
    // SetProtocol just above may have chosen another port, so this tests the port after the
    // protocol change.
    if (FPort && FPort->GetKind() == NavMsgPortSerial) SetStopBits(Brand == 5 || Brand == 6 ? 2 : 0);
  }
  UpdateControls();
}

void TFormSettingsGPS::SetModel(int32_t Model) {
  FModel = Model;
  SelectByData(FComboBoxModel, Model);
  // The box is narrower than long model names, so the full name goes into the tool tip.
  FComboBoxModel->setToolTip(FComboBoxModel->currentText());
}

void TFormSettingsGPS::SetProtocol(int32_t Protocol) {
  SelectByData(FComboBoxProtocol, Protocol);
  // A new protocol refills the ports, since USB devices are listed only for Garmin. Garmin fixes
  // the default datum, 9600, stop code 0 and line mode 0; NMEA sets only line mode 2 and keeps
  // baud rate and stop bits.
  if (Protocol != FProtocol) {
    FProtocol = Protocol;
    FillPorts();
    SelectPortForProtocol();
    if (Protocol == NavMsgProtocolGarmin) {
      SetDatum(&GeoDefaultDatum());
      SetBaudRate(9600);
      SetStopBits(0);
      SetLineMode(0);
    } else {
      SetLineMode(2);
    }
  }
  UpdateControls();
}

void TFormSettingsGPS::SetDatum(const TGeodeticDatum* Datum) {
  FDatum = Datum;
  SelectByData(FComboBoxDatum, QVariant::fromValue(static_cast<void*>(const_cast<TGeodeticDatum*>(Datum))));
  FComboBoxDatum->setToolTip(FComboBoxDatum->currentText());
}

void TFormSettingsGPS::SetBaudRate(int32_t BaudRate) {
  FBaudRate = BaudRate;
  SelectByData(FComboBoxBaudRate, BaudRate);
}

void TFormSettingsGPS::SetStopBits(int32_t Code) {
  FStopBits = Code;
  SelectByData(FComboBoxStopBits, Code);
}

void TFormSettingsGPS::FillPorts() {
  // Serial devices are taken from last to first, and USB devices are added only for the Garmin
  // protocol.
  FDeviceManager->RefreshPorts(1);
  std::vector<INavMsgDevice*> Ports;
  for (int32_t I = FDeviceManager->GetDeviceCount() - 1; I >= 0; --I) Ports.push_back(FDeviceManager->GetDevice(I));
  if (FProtocol == NavMsgProtocolGarmin)
    for (int32_t I = 0; I < FDeviceManager->GetUSBDeviceCount(); ++I) Ports.push_back(FDeviceManager->GetUSBDevice(I));
  // stable_sort keeps that order among ports with the same description.
  std::stable_sort(Ports.begin(), Ports.end(), [](const INavMsgDevice* A, const INavMsgDevice* B) {
    return QString::localeAwareCompare(GetPortDescription(A), GetPortDescription(B)) < 0;
  });
  FComboBoxPort->clear();
  for (INavMsgDevice* Port : Ports)
    FComboBoxPort->addItem(PortIcon(Port->IsPresent()), GetPortDescription(Port),
                           QVariant::fromValue(static_cast<void*>(Port)));
  // Selects the current port again among the new items.
  SelectPort(FPort);
}

void TFormSettingsGPS::PortTyped() {
  // Empty text restores the current port; text equal to a listed description selects that item.
  // Any other text, such as "/dev/ttyUSB3" when it is not listed, is registered as a port path.
  const QString Text = FComboBoxPort->currentText().trimmed();
  const int Index = Text.isEmpty() ? -1 : FComboBoxPort->findText(Text);
  if (Text.isEmpty() || Index >= 0) {
    SelectPort(Index >= 0 ? PortAt(FComboBoxPort, Index) : FPort);
    return;
  }
  IKvError* Error = nullptr;
  // The QByteArray keeps the UTF-8 bytes alive while the string_view points into them.
  const QByteArray Path = Text.toUtf8();
  INavMsgDevice* Port = NavMsgAddPortPath(FDeviceManager, std::string_view(Path.constData(), size_t(Path.size())), Error);
  // On refusal the previous port is shown again before the message, so the box does not keep the
  // refused text.
  if (Error) {
    SelectPort(FPort);
    MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
    return;
  }
  // Setting FPort before the refill lets FillPorts select the new port; a null result with no
  // error keeps the old one.
  if (Port) FPort = Port;
  FillPorts();
}

void TFormSettingsGPS::SelectPortForProtocol() {
  // The current port is kept when it supports the protocol. Garmin takes the best port by
  // ComparePorts; NMEA takes the first supporting port, replaced only by the first present one if
  // it is absent. With [A absent, B present, C present], NMEA gives B; no supporting port clears
  // the choice.
  if (FPort && FPort->SupportsProtocol(FProtocol)) return;
  INavMsgDevice* Best = nullptr;
  for (int I = 0; I < FComboBoxPort->count(); ++I) {
    INavMsgDevice* Port = PortAt(FComboBoxPort, I);
    if (!Port->SupportsProtocol(FProtocol)) continue;
    if (FProtocol == NavMsgProtocolGarmin) {
      if (!Best || ComparePorts(Port, Best)) Best = Port;
    } else if (!Best || (!Best->IsPresent() && Port->IsPresent())) {
      Best = Port;
    }
  }
  SelectPort(Best);
}

void TFormSettingsGPS::SelectPort(INavMsgDevice* Port) {
  FPort = Port;
  // A port not among the items gives index -1 and an empty box.
  FComboBoxPort->setCurrentIndex(Port ? FComboBoxPort->findData(QVariant::fromValue(static_cast<void*>(Port))) : -1);
  FComboBoxPort->setToolTip(FComboBoxPort->currentIndex() >= 0 ? FComboBoxPort->currentText() : QString());
  UpdateControls();
}

void TFormSettingsGPS::UpdateControls() {
  // The count comes from the device manager, not from the box, which may hold fewer items.
  const bool Ports = FDeviceManager->GetPortCount() > 0;
  const bool Choose = Ports && FEditable;
  for (QWidget* W : std::initializer_list<QWidget*>{FComboBoxBrand, FLabelBrand, FComboBoxModel, FLabelModel})
    W->setEnabled(Choose);
  // The protocol can be chosen only for brand 3; other brands keep the protocol SetBrand set or
  // the receiver had.
  FComboBoxProtocol->setEnabled(Choose && FBrand == 3);
  FLabelProtocol->setEnabled(FComboBoxProtocol->isEnabled());
  // Depends only on ports and protocol, not on FEditable; the Garmin protocol has its datum set to
  // the default in SetProtocol.
  FComboBoxDatum->setEnabled(Ports && FProtocol == NavMsgProtocolNMEA);
  FLabelDatum->setEnabled(FComboBoxDatum->isEnabled());
  // Shown also when nothing is listed while a path may be typed: a computer without any serial port
  // gets its receiver's device path there.
  const bool PortVisible = FComboBoxPort->count() > 0 || FEditable;
  FComboBoxPort->setVisible(PortVisible);
  FComboBoxPort->setEnabled(PortVisible && FEditable);
  FLabelPort->setVisible(PortVisible);
  FLabelPort->setEnabled(FComboBoxPort->isEnabled());
  // Line values are shown for serial ports only and editable only for NMEA, since Garmin fixes
  // 9600, stop code 0 and line mode 0.
  const bool Serial = FPort && FPort->GetKind() == NavMsgPortSerial;
  for (QWidget* W :
       std::initializer_list<QWidget*>{FComboBoxBaudRate, FLabelBaudRate, FComboBoxStopBits, FLabelStopBits}) {
    W->setVisible(Serial);
    W->setEnabled(Serial && FEditable && FProtocol == NavMsgProtocolNMEA);
  }
  FPanelInformation->setVisible(!Ports);
  FButtonDefault->setEnabled(Choose);
  FButtonAutoDetect->setEnabled(Choose);
  FButtonTest->setEnabled(Choose);
  // Depends only on the receiver communicating, so it stays usable when the rest is locked.
  FButtonStopGPS->setEnabled(FGPS->IsCommunicating());
}

void TFormSettingsGPS::ApplySettings(INavGPS* GPS) {
  // The filters are applied even while the receiver communicates; everything after them is skipped
  // then.
  GPS->SetPositionFilter(FCheckBoxFilter->isChecked());
  GPS->SetSpeedCourseFilter(FCheckBoxFilter->isChecked());
  if (GPS->IsCommunicating()) return;
  GPS->SetEnabled(true);
  // Nothing is reconfigured when brand, model, protocol and port are unchanged and, for a serial
  // port, so are the line values; other port kinds ignore the line values.
  const bool Same = FBrand == GPS->GetBrand() && FModel == GPS->GetModel() && FProtocol == GPS->GetProtocol() &&
                    FPort == GPS->GetPort();
  const bool SameLine =
      !FPort || FPort->GetKind() != NavMsgPortSerial ||
      (FPort->GetBaudRate() == FBaudRate && FPort->GetLineMode() == FLineMode && FPort->GetStopBits() == FStopBits);
  if (Same && SameLine) return;
  IKvError* Error = nullptr;
  // The port is detached before model and protocol change, then attached again; each Check raises
  // at the first failure and leaves the later steps undone.
  GPS->SetPort(nullptr, Error);
  Check(Error);
  GPS->SelectModel(FBrand, FModel, Error);
  Check(Error);
  GPS->SetProtocol(FProtocol, Error);
  Check(Error);
  GPS->SetPort(FPort, Error);
  Check(Error);
  // Line values go to the port object itself, with 8 data bits and line option 0.
  if (FPort && FPort->GetKind() == NavMsgPortSerial) {
    FPort->SetBaudRate(FBaudRate, Error);
    Check(Error);
    FPort->SetDataBits(8, Error);
    Check(Error);
    FPort->SetLineMode(FLineMode, Error);
    Check(Error);
    FPort->SetLineOption(0, Error);
    Check(Error);
    FPort->SetStopBits(FStopBits, Error);
    Check(Error);
  }
}

void TFormSettingsGPS::AddSerialTrial(INavMsgDetectPort* Entry, int32_t Protocol, int32_t BaudRate, int32_t StopBits,
                                      int32_t LineMode, bool TestWait) {
  // The trial is held by TKvPtr until release hands it to Entry.
  TKvPtr<INavMsgDetectSettings> Trial(NavMsgDetectSettingsCreate());
  Trial->SetProtocol(Protocol);
  INavMsgPortSettings* Port = Trial->GetPortSettings();
  IKvError* Error = nullptr;
  Port->SetBaudRate(BaudRate, Error);
  Check(Error);
  Port->SetLineMode(LineMode, Error);
  Check(Error);
  Port->SetLineOptions(0, Error);
  Check(Error);
  Port->SetStopBits(StopBits, Error);
  Check(Error);
  Port->SetDataBits(8, Error);
  Check(Error);
  // A test gives a slow receiver time to answer and to get its first position.
  if (TestWait && Protocol == NavMsgProtocolNMEA) Trial->SetWaitTimes(15.0, 15.0);
  Entry->AddTrial(Trial.release());
}

void TFormSettingsGPS::AddUSBTrial(INavMsgDetectPort* Entry) {
  TKvPtr<INavMsgDetectSettings> Trial(NavMsgDetectSettingsCreate());
  // A USB trial carries only the protocol, no line values.
  Trial->SetProtocol(NavMsgProtocolGarmin);
  Entry->AddTrial(Trial.release());
}

int TFormSettingsGPS::ShowDetector(TFormAutoDetect& Form) {
  // When OnShowDetector is set it replaces exec, and its return is read as the dialog's result.
  return OnShowDetector ? OnShowDetector(Form) : Form.exec();
}

// Each serial device gets one Garmin trial at 9600, stop code 0, line mode 0, then NMEA trials
// with line mode 2 at each rate with stop code 0 and then 2: 15 trials per port. Each USB device
// gets one Garmin trial, whatever the current protocol.
void TFormSettingsGPS::AutoDetect() {
  TFormAutoDetect Form(this, 0, FDeviceManager);
  INavMsgDetector* Detector = Form.Detector();
  for (int32_t I = FDeviceManager->GetDeviceCount() - 1; I >= 0; --I) {
    INavMsgDetectPort* Entry = Detector->AddPort(FDeviceManager->GetDevice(I));
    AddSerialTrial(Entry, NavMsgProtocolGarmin, 9600, 0, 0, false);
    for (const int32_t StopBits : {0, 2})
      for (const int32_t Rate : BaudRates) AddSerialTrial(Entry, NavMsgProtocolNMEA, Rate, StopBits, 2, false);
  }
  for (int32_t I = FDeviceManager->GetUSBDeviceCount() - 1; I >= 0; --I)
    AddUSBTrial(Detector->AddPort(FDeviceManager->GetUSBDevice(I)));
  if (ShowDetector(Form) != QDialog::Accepted) return;
  // Results are taken over only when the detector was accepted and found a port.
  if (const INavMsgDetectPort* Found = Form.GetResult()) TakeOver(*Found);
}

void TFormSettingsGPS::TakeOver(const INavMsgDetectPort& Found) {
  // SetBrand applies the brand's defaults; the found model and protocol then override them.
  SetBrand(Found.GetBrand());
  FillModels();
  SetModel(Found.GetModel());
  const INavMsgDetectSettings* Trial = Found.GetFoundSettings();
  if (Trial) SetProtocol(Trial->GetProtocol());
  SelectPort(Found.GetPort());
  // The found line values replace those SetProtocol just set, e.g. Garmin's 9600, but only for a
  // serial port with found settings.
  if (Trial && Found.GetPort() && Found.GetPort()->GetKind() == NavMsgPortSerial) {
    SetBaudRate(Trial->GetPortSettings()->GetBaudRate());
    SetStopBits(Trial->GetPortSettings()->GetStopBits());
    SetLineMode(Trial->GetPortSettings()->GetLineMode());
  }
  UpdateControls();
}

// Brand, model, protocol and port stay; the datum goes to the default, Garmin gets 9600, stop code
// 0 and line mode 0, NMEA gets 4800, stop code 2 for brands 5 and 6 (else 0) and line mode 2.
void TFormSettingsGPS::ButtonDefaultClick() {
  FillPorts();
  SetDatum(&GeoDefaultDatum());
  if (FProtocol == NavMsgProtocolGarmin) {
    SetBaudRate(9600);
    SetStopBits(0);
    SetLineMode(0);
  } else {
    SetBaudRate(4800);
    SetStopBits(FBrand == 5 || FBrand == 6 ? 2 : 0);
    SetLineMode(2);
  }
}

// Tests only the chosen port, with the form's current values and the longer waits; the result is
// not taken over.
void TFormSettingsGPS::ButtonTestClick() {
  if (!FPort) return;
  TFormAutoDetect Form(this, 1, FDeviceManager);
  INavMsgDetectPort* Entry = Form.Detector()->AddPort(FPort);
  if (FPort->GetKind() == NavMsgPortGarminUSB)
    AddUSBTrial(Entry);
  else
    AddSerialTrial(Entry, FProtocol, FBaudRate, FStopBits, FLineMode, true);
  ShowDetector(Form);
}

void TFormSettingsGPS::ButtonStopGPSClick() {
  // IsCommunicating is read again after the action runs, so the controls unlock only if
  // communication actually ended.
  if (FGPS->IsCommunicating() && FCommunicationAction) FCommunicationAction->trigger();
  FEditable = !FGPS->IsCommunicating();
  UpdateControls();
}

void TFormSettingsGPS::DeviceChange() {
  // The name is kept before FPort is cleared, so the refill starts with no selection and the port
  // is found again by name.
  const QString Name = FPort ? GetPortName(FPort) : QString();
  FPort = nullptr;
  FillPorts();
  if (Name.isEmpty()) return;
  int32_t Index = -1;
  // Only a port that is listed (present, or still known) counts as found again.
  if (FindPortByName(FDeviceManager, Name, Index) && FDeviceManager->GetPort(Index)->IsPresent() &&
      FComboBoxPort->findData(QVariant::fromValue(static_cast<void*>(FDeviceManager->GetPort(Index)))) >= 0)
    SelectPort(FDeviceManager->GetPort(Index));
  else if (FDeviceManager->GetPortCount() > 0)
    SelectPortForProtocol();
}

// Lists ttyS*, ttyUSB*, ttyACM*, the by-id links, pseudo-terminals and each USB bus as
// "bus/dev,dev", joined by ';'. Any entry added or removed changes the string; entryList sorts by
// name by default, so the same set gives the same string.
QString TFormSettingsGPS::PortSignature() const {
  QStringList Names = QDir(QStringLiteral("/dev"))
                          .entryList({QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                     QDir::System | QDir::Files);
  Names += QDir(QStringLiteral("/dev/serial/by-id")).entryList(QDir::System | QDir::Files);
  Names += QDir(QStringLiteral("/dev/pts")).entryList(QDir::System | QDir::Files);
  // Garmin receivers on a USB cable come and go as devices of the USB bus.
  const QDir Usb(QStringLiteral("/dev/bus/usb"));
  for (const QString& Bus : Usb.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    Names += Bus + u'/' + QDir(Usb.filePath(Bus)).entryList(QDir::System | QDir::Files).join(u',');
  return Names.join(u';');
}

void TFormSettingsGPS::StoreDatum() {
  // No datum writes nothing; the code written is the one the constructor reads back.
  if (!FDatum) return;
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), RootProgram, QStringLiteral("GPS"), QStringLiteral("Datum"),
                    QString::fromStdString(FDatum->Code), Error);
  Check(Error);
}

void TFormSettingsGPS::accept() {
  // The datum is written before the dialog closes, so it is stored even though Execute applies the
  // rest after exec.
  StoreDatum();
  TFormScaled::accept();
}

void TFormSettingsGPS::showEvent(QShowEvent* Event) {
  TFormScaled::showEvent(Event);
  // Runs autodetection only on the first show.
  if (!FAutoDetectOnShow) return;
  FAutoDetectOnShow = false;
  // After the dialog is on screen: the detection's own dialog goes over it.
  QTimer::singleShot(0, this, [this] { AutoDetect(); });
}

void TFormSettingsGPS::keyPressEvent(QKeyEvent* Event) {
  // F1 opens help from anywhere in the dialog.
  if (Event->key() == Qt::Key_F1) {
    HTMLHelper().ShowContext(HelpContextGPS);
    return;
  }
  TFormScaled::keyPressEvent(Event);
}

bool TFormSettingsGPS::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter after typing in the port box takes what was typed; it does not close the dialog as well,
  // so a refused path can be mended and a taken one looked at before OK. Enter on the chosen port's
  // own text is the dialog's OK, as elsewhere.
  if ((Watched == FComboBoxPort || Watched == FComboBoxPort->lineEdit()) && Event->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    const int Chosen = FComboBoxPort->currentIndex();
    // Typed when nothing is chosen or the text differs from the chosen item's; with the chosen
    // port's text unchanged, Enter passes on to the default OK button.
    const bool Typed = Chosen < 0 || FComboBoxPort->currentText().trimmed() != FComboBoxPort->itemText(Chosen);
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && Typed) {
      PortTyped();
      // Consuming the key keeps the default button from firing too.
      return true;
    }
  }
  return TFormScaled::eventFilter(Watched, Event);
}
