/*
 * Shows the NMEA lines received on one chosen port and saves them as a text file. SetDevice
 * attaches the static monitors, with this panel as their data, to the simulator device or to each
 * active device of the device manager, and keeps one TPortLog per attached device. Received bytes
 * go to that device's log while the display is not paused. Each complete input line is then
 * reported back through InputLine, which appends it to the text view if it belongs to the chosen
 * input port. The chosen ports are stored by their description text and found again by matching
 * the combo box texts. ReleasePorts or the destructor must detach the monitors before the devices
 * go.
 */
#include "FraNMEAMonitor.h"

#include "NavPanelParts.h"
#include "PortLog.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr TLanguageStrings TextClear = {"Clear", "Wissen", "Löschen", "Effacer", "Borrar", "Cancella", "Ryd", "Rensa"};
constexpr TLanguageStrings TextSave = {"Save", "Opslaan", "Speichern", "Enregistrer", "Guardar", "Salva", "Gem",
                                       "Spara"};
constexpr TLanguageStrings TextPause = {"Pause NMEA display", "NMEA-weergave pauzeren", "NMEA-Anzeige anhalten",
                                        "Suspendre l'affichage NMEA", "Pausar la visualización NMEA",
                                        "Sospendi la visualizzazione NMEA", "Pause NMEA-visning",
                                        "Pausa NMEA-visning"};
constexpr TLanguageStrings TextInput = {"NMEA input", "NMEA-invoer", "NMEA-Eingang", "Entrée NMEA", "Entrada NMEA",
                                        "Ingresso NMEA", "NMEA-indgang", "NMEA-ingång"};
constexpr TLanguageStrings TextPort = {"Port", "Poort", "Port", "Port", "Puerto", "Porta", "Port", "Port"};
constexpr TLanguageStrings TextSaveTitle = {"Save NMEA data", "NMEA-gegevens opslaan", "NMEA-Daten speichern",
                                            "Enregistrer les données NMEA", "Guardar datos NMEA",
                                            "Salva dati NMEA", "Gem NMEA-data", "Spara NMEA-data"};
constexpr TLanguageStrings TextSaveName = {"NMEA input.txt", "NMEA-invoer.txt", "NMEA-Eingang.txt",
                                           "Entrée NMEA.txt", "Entrada NMEA.txt", "Ingresso NMEA.txt",
                                           "NMEA-indgang.txt", "NMEA-ingång.txt"};
constexpr TLanguageStrings TextSimulator = {"Simulator", "Simulator", "Simulator", "Simulateur", "Simulador",
                                            "Simulatore", "Simulator", "Simulator"};
constexpr TLanguageStrings TextNotSaved = {"The NMEA data could not be saved to \"%1\": %2",
                                           "De NMEA-gegevens konden niet worden opgeslagen in \"%1\": %2",
                                           "Die NMEA-Daten konnten nicht in \"%1\" gespeichert werden: %2",
                                           "Les données NMEA n'ont pas pu être enregistrées dans « %1 » : %2",
                                           "No se pudieron guardar los datos NMEA en \"%1\": %2",
                                           "Impossibile salvare i dati NMEA in \"%1\": %2",
                                           "NMEA-data kunne ikke gemmes i \"%1\": %2",
                                           "NMEA-data kunde inte sparas i \"%1\": %2"};

const QString RegKey = QStringLiteral("Desktop\\FloatWindowNMEA");
constexpr int RegRoot = 1;
// The minimum height comes to 150 + 25 + 10 = 185 pixels.
constexpr int Margin = 10, SectionHeight = 150, PauseHeight = 25;

// Each combo item holds its device as an untyped pointer; it is read back only while the logs for
// SetDevice's devices exist.
INavMsgDevice* ItemDevice(const QComboBox* Combo, int Index) {
  return static_cast<INavMsgDevice*>(Combo->itemData(Index).value<void*>());
}

// A failed write is only logged; the caller goes on.
void WriteSetting(const QString& Name, const QString& Value) {
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), RegRoot, RegKey, Name, Value, Error);
  if (Error) qWarning().noquote() << "Settings" << RegKey << Name << "not written:" << KvErrorToStr(Error);
}

}  // namespace

// Port 3 whose description is "COM3" gives "COM3"; any other description gives "COM3 - " followed
// by it. This text is also what the settings store and what SelectStored matches.
QString TFrameNMEAMonitor::PortDescription(const INavMsgDevice* Device) {
  QString Text = QStringLiteral("COM") + QString::number(Device->GetPortNumber());
  const QString Description = GetPortDescription(Device);
  if (Description != Text) Text += QStringLiteral(" - ") + Description;
  return Text;
}

TFrameNMEAMonitor::TFrameNMEAMonitor(QWidget* DockablePanel, THarvex4NavEnv* Env)
    : TFrameScaled(DockablePanel), FEnv(Env), FManager(Env->DeviceManager.get()) {
  setObjectName(QStringLiteral("FrameNMEAMonitor"));
  PanelNMEAInput = new TPanelEx(this);
  PanelNMEAInput->setFrameShape(QFrame::StyledPanel);
  auto* Section = new QVBoxLayout(PanelNMEAInput);
  Section->setContentsMargins(6, 4, 6, 6);
  auto* Header = new QHBoxLayout;
  LabelNMEAInputHeader = new QLabel(PanelNMEAInput);
  QFont Bold = LabelNMEAInputHeader->font();
  Bold.setBold(true);
  LabelNMEAInputHeader->setFont(Bold);
  LabelNMEAInputPort = new QLabel(PanelNMEAInput);
  ComboBoxNMEAInputPorts = new QComboBox(PanelNMEAInput);
  ButtonNMEAInputSave = new QPushButton(PanelNMEAInput);
  ButtonNMEAInputClear = new QPushButton(PanelNMEAInput);
  Header->addWidget(LabelNMEAInputHeader, 1);
  Header->addWidget(LabelNMEAInputPort);
  Header->addWidget(ComboBoxNMEAInputPorts);
  Header->addWidget(ButtonNMEAInputSave);
  Header->addWidget(ButtonNMEAInputClear);
  Section->addLayout(Header);
  MemoNMEAInput = new QPlainTextEdit(PanelNMEAInput);
  MemoNMEAInput->setReadOnly(true);
  MemoNMEAInput->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The view keeps no more lines than a log, so both drop their oldest lines alike.
  MemoNMEAInput->setMaximumBlockCount(TPortLog::LineLimit);
  MemoNMEAInput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  MemoNMEAInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoNMEAInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Section->addWidget(MemoNMEAInput, 1);
  // The output section is never shown: its port is still chosen and stored.
  ComboBoxNMEAOutputPorts = new QComboBox(this);
  ComboBoxNMEAOutputPorts->hide();
  // The input port label and combo box are hidden too, yet still filled, and their choice is
  // restored from the settings.
  LabelNMEAInputPort->hide();
  ComboBoxNMEAInputPorts->hide();

  auto* PauseRow = new QHBoxLayout;
  CheckBoxNMEAPause = new TCheckBoxEx(this);
  LabelNMEAPause = new QLabel(this);
  PauseRow->addWidget(CheckBoxNMEAPause);
  PauseRow->addWidget(LabelNMEAPause, 1);
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(Margin, Margin, Margin, Margin / 2);
  Column->setSpacing(Margin / 2);
  Column->addWidget(PanelNMEAInput, 1);
  Column->addLayout(PauseRow);
  PanelNMEAInput->setMinimumHeight(SectionHeight);
  setMinimumHeight(SectionHeight + PauseHeight + Margin);
  PlaceInDockablePanel(DockablePanel, this);

  connect(ButtonNMEAInputClear, &QPushButton::clicked, this, [this] { ButtonNMEAInputClearClick(); });
  connect(ButtonNMEAInputSave, &QPushButton::clicked, this, [this] { ButtonNMEAInputSaveClick(); });
  // activated fires only on a choice by the user, so the setCurrentIndex calls in SetDevice and
  // SelectStored do not come here.
  connect(ComboBoxNMEAInputPorts, &QComboBox::activated, this, [this] { ComboBoxNMEAInputPortsSelect(); });
  CheckBoxNMEAPause->OnClick = [this] { CheckBoxNMEAPauseClick(); };
  ConnectLabelClick(LabelNMEAPause, [this] { LabelNMEAPauseClick(); });
  // A hook for the file dialog; SaveLines writes nothing when it is unset or gives an empty name.
  AskSaveFileName = [this](const QString& Title, const QString& FileName) {
    return QFileDialog::getSaveFileName(this, Title, FileName, QStringLiteral("Text files (*.txt)"));
  };
  SetLanguageTexts();
  UpdateButtons();
}

TFrameNMEAMonitor::~TFrameNMEAMonitor() {
  // The monitors are detached before the logs go; the port calls then only clear tooltips.
  ReleaseLogs();
  SetInputPort(nullptr);
  SetOutputPort(nullptr);
}

void TFrameNMEAMonitor::SetLanguageTexts() {
  LabelNMEAInputHeader->setText(LangStr(TextInput));
  ButtonNMEAInputSave->setText(LangStr(TextSave));
  ButtonNMEAInputClear->setText(LangStr(TextClear));
  LabelNMEAInputPort->setText(LangStr(TextPort) + u':');
  LabelNMEAPause->setText(LangStr(TextPause));
}

// Null when the device has no log, as for an inactive device.
TPortLog* TFrameNMEAMonitor::FindLog(const INavMsgDevice* Device) const {
  for (const auto& Log : FLogs)
    if (Log->Device() == Device) return Log.get();
  return nullptr;
}

TPortLog& TFrameNMEAMonitor::AddLog(INavMsgDevice* Device) {
  // Logs are owned here; each reports its complete input lines to InputLine.
  auto& Log = FLogs.emplace_back(std::make_unique<TPortLog>(Device));
  Log->OnInputLine = [this](TPortLog& L) { InputLine(L); };
  return *Log;
}

void TFrameNMEAMonitor::DetachMonitors() {
  // Once detached the ports are never called again: after communication closed the device
  // manager may go before this panel.
  if (!FMonitorsAttached) return;
  FMonitorsAttached = false;
  // Both monitors are cleared on every logged device, including the simulator, which had only an
  // input monitor.
  for (auto It = FLogs.rbegin(); It != FLogs.rend(); ++It) {
    (*It)->Device()->SetInputMonitor(nullptr, nullptr);
    (*It)->Device()->SetOutputMonitor(nullptr, nullptr);
  }
}

void TFrameNMEAMonitor::ReleaseLogs() {
  DetachMonitors();
  FLogs.clear();
}

// Data is the panel given as the second argument to SetInputMonitor or SetOutputMonitor.
void TFrameNMEAMonitor::InputMonitor(void* Data, INavMsgDevice* Device, const uint8_t* Bytes, int32_t Count) {
  static_cast<TFrameNMEAMonitor*>(Data)->Received(Device, Bytes, Count, true);
}

void TFrameNMEAMonitor::OutputMonitor(void* Data, INavMsgDevice* Device, const uint8_t* Bytes, int32_t Count) {
  static_cast<TFrameNMEAMonitor*>(Data)->Received(Device, Bytes, Count, false);
}

// While paused, bytes are dropped rather than buffered.
void TFrameNMEAMonitor::Received(INavMsgDevice* Device, const uint8_t* Bytes, int32_t Count, bool Input) {
  if (FDisplayEnabled) {
    if (TPortLog* Log = FindLog(Device)) {
      if (Input) Log->AddInputBytes(Bytes, Count);
      else Log->AddOutputBytes(Bytes, Count);
    }
  }
  UpdateButtons();
}

void TFrameNMEAMonitor::InputLine(TPortLog& Log) {
  // Lines of other ports stay only in their own logs.
  if (Log.Device() != FInputDevice) return;
  // After a clear while paused, the view no longer matches the log, so it is rebuilt whole from
  // the log.
  if (FMemoBehind) {
    ShowLines();
    return;
  }
  // One line appended: the text view keeps as many lines as the log, so it stays the log's copy.
  MemoNMEAInput->appendPlainText(Log.InputLines().back());
  MemoNMEAInput->verticalScrollBar()->setValue(MemoNMEAInput->verticalScrollBar()->maximum());
}

void TFrameNMEAMonitor::ShowLines() {
  FMemoBehind = false;
  const TPortLog* Log = FindLog(FInputDevice);
  QStringList Lines;
  // With no log for the input port the view is emptied.
  if (Log)
    for (const QString& L : Log->InputLines()) Lines << L;
  MemoNMEAInput->setPlainText(Lines.join(u'\n'));
  MemoNMEAInput->verticalScrollBar()->setValue(MemoNMEAInput->verticalScrollBar()->maximum());
  UpdateButtons();
}

void TFrameNMEAMonitor::UpdateButtons() {
  const bool Any = !MemoNMEAInput->document()->isEmpty();
  ButtonNMEAInputClear->setEnabled(Any);
  ButtonNMEAInputSave->setEnabled(Any);
}

void TFrameNMEAMonitor::SelectStored(QComboBox* Combo, const QString& Name, INavMsgDevice* Fallback, bool Input) {
  // A stored text not found among the items gives −1, and the fallback device is used instead.
  const int Stored = Combo->findText(AppRegReadStringDef(GetAppReg(), RegRoot, RegKey, Name, QString()));
  INavMsgDevice* Device = Stored >= 0 ? ItemDevice(Combo, Stored) : Fallback;
  if (Input) SetInputPort(Device);
  else SetOutputPort(Device);
  INavMsgDevice* Selected = Input ? FInputDevice : FOutputDevice;
  // When the selected device has no item, for example a null fallback, the combo's index is left
  // as it was.
  for (int I = 0; I < Combo->count(); ++I)
    if (ItemDevice(Combo, I) == Selected) Combo->setCurrentIndex(I);
}

void TFrameNMEAMonitor::SetDevice(INavMsgDevice* Device) {
  ComboBoxNMEAInputPorts->clear();
  ComboBoxNMEAOutputPorts->clear();
  ComboBoxNMEAInputPorts->setEnabled(false);
  ComboBoxNMEAOutputPorts->setEnabled(false);
  ReleaseLogs();
  // Set before any monitor is attached, so a later DetachMonitors undoes what follows even when no
  // device is found.
  FMonitorsAttached = true;
  // The simulator gets only an input monitor and a single item, and a log only when active.
  if (Device && Device->GetKind() == NavMsgPortOther) {
    // Chosen before its log exists, so ShowLines here shows nothing; the call at the end shows the
    // new log.
    SetInputPort(Device);
    if (Device->IsActive()) {
      Device->SetInputMonitor(&InputMonitor, this);
      ComboBoxNMEAInputPorts->addItem(LangStr(TextSimulator), QVariant::fromValue(static_cast<void*>(Device)));
      ComboBoxNMEAInputPorts->setCurrentIndex(0);
      AddLog(Device);
    }
  } else if (FManager) {
    for (int32_t I = 0; I < FManager->GetDeviceCount(); ++I) {
      INavMsgDevice* D = FManager->GetDevice(I);
      // Inactive devices get no monitor, item or log.
      if (!D->IsActive()) continue;
      D->SetInputMonitor(&InputMonitor, this);
      D->SetOutputMonitor(&OutputMonitor, this);
      const QVariant Data = QVariant::fromValue(static_cast<void*>(D));
      ComboBoxNMEAInputPorts->addItem(PortDescription(D), Data);
      ComboBoxNMEAOutputPorts->addItem(PortDescription(D), Data);
      AddLog(D);
    }
    ComboBoxNMEAInputPorts->setEnabled(ComboBoxNMEAInputPorts->count() > 0);
    ComboBoxNMEAOutputPorts->setEnabled(ComboBoxNMEAOutputPorts->count() > 0);
    // The device handed in is the fallback when no stored port text matches.
    if (ComboBoxNMEAInputPorts->isEnabled())
      SelectStored(ComboBoxNMEAInputPorts, QStringLiteral("NMEAInput"), Device, true);
    if (ComboBoxNMEAOutputPorts->isEnabled())
      SelectStored(ComboBoxNMEAOutputPorts, QStringLiteral("NMEAOutput"), Device, false);
  }
  LabelNMEAInputPort->setEnabled(ComboBoxNMEAInputPorts->isEnabled());
  // A log made after the port was chosen: its lines (none yet) are the ones shown.
  if (FindLog(FInputDevice)) ShowLines();
}

void TFrameNMEAMonitor::ReleasePorts() {
  // Nothing arrives once communication is closed; the logs stay for reading and saving, but no
  // port keeps a pointer to this panel.
  DetachMonitors();
  SetInputPort(nullptr);
  SetOutputPort(nullptr);
}

void TFrameNMEAMonitor::SetInputPort(INavMsgDevice* Device) {
  // Choosing the same device again neither redraws the view nor writes the settings.
  if (Device == FInputDevice) return;
  FInputDevice = Device;
  if (!Device) {
    ComboBoxNMEAInputPorts->setToolTip(QString());
    return;
  }
  // The simulator is stored under its name in the current language.
  const QString Description = Device->GetKind() == NavMsgPortOther ? LangStr(TextSimulator) : PortDescription(Device);
  ComboBoxNMEAInputPorts->setToolTip(Description);
  // The view is rebuilt from the new port's log.
  ShowLines();
  WriteSetting(QStringLiteral("NMEAInput"), Description);
}

void TFrameNMEAMonitor::SetOutputPort(INavMsgDevice* Device) {
  if (Device == FOutputDevice) return;
  FOutputDevice = Device;
  if (!Device) {
    ComboBoxNMEAOutputPorts->setToolTip(QString());
    return;
  }
  const QString Description = PortDescription(Device);
  ComboBoxNMEAOutputPorts->setToolTip(Description);
  WriteSetting(QStringLiteral("NMEAOutput"), Description);
}

void TFrameNMEAMonitor::ButtonNMEAInputClearClick() {
  MemoNMEAInput->clear();
  // While paused the log is left intact and the view is marked behind, so the first line after
  // resuming rebuilds the view from the whole log.
  if (FDisplayEnabled) {
    if (TPortLog* Log = FindLog(FInputDevice)) Log->ClearInputLines();
  } else {
    FMemoBehind = true;
  }
  UpdateButtons();
}

void TFrameNMEAMonitor::ButtonNMEAInputSaveClick() { SaveLines(MemoNMEAInput); }

// A checked box means paused.
void TFrameNMEAMonitor::CheckBoxNMEAPauseClick() { FDisplayEnabled = !CheckBoxNMEAPause->isChecked(); }

void TFrameNMEAMonitor::LabelNMEAPauseClick() {
  // Clicking the label toggles the pause and keeps the box in step with it.
  FDisplayEnabled = !FDisplayEnabled;
  CheckBoxNMEAPause->setChecked(!FDisplayEnabled);
}

void TFrameNMEAMonitor::ComboBoxNMEAInputPortsSelect() {
  SetInputPort(ItemDevice(ComboBoxNMEAInputPorts, ComboBoxNMEAInputPorts->currentIndex()));
}

void TFrameNMEAMonitor::SaveLines(QPlainTextEdit* Memo) {
  const bool Was = FDisplayEnabled;
  // Bytes are dropped while the file dialog is open; the earlier state is restored afterwards.
  FDisplayEnabled = false;
  const QString Suggested = QDir(FileDialogFolder(FSaveFolder)).filePath(LangStr(TextSaveName));
  const QString FileName = AskSaveFileName ? AskSaveFileName(LangStr(TextSaveTitle), Suggested) : QString();
  if (!FileName.isEmpty()) {
    QString Text = Memo->toPlainText();
    // A text of lines "A" and "B" is saved as "A\nB\n"; an empty text is saved as an empty file.
    if (!Text.isEmpty()) Text += u'\n';
    // An empty reason means success; the folder is then remembered for the next suggested name.
    if (const QString Why = KvSaveFileWhole(FileName, Text.toUtf8()); Why.isEmpty()) {
      FSaveFolder = QFileInfo(FileName).absolutePath();
    } else {
      MessageDlg(LangStr(TextNotSaved).arg(FileName, Why), mtError, {mbOK}, 0);
    }
  }
  FDisplayEnabled = Was;
}
