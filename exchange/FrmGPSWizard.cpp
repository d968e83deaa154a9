/*
 * Implements the wizard shell. Pages are frames stacked in one layout and shown one at a time, and
 * the button row is wired to the derived wizard's Prev and Next. Start runs from an event the
 * constructor posts. The device information request and the transfer's progress come back as plain
 * callbacks that carry this pointer, and each handler first checks FClosing. done sets FClosing
 * before aborting the device, so reports arriving after the wizard closes do nothing. A failure
 * either closes the wizard with a message, or leaves the information page showing the error with
 * only Close enabled.
 */
#include "FrmGPSWizard.h"

#include "FraTransferGPSInfo.h"
#include "FraTransferProgress.h"
#include "FraTransferSelectDevice.h"
#include "KvMagellan.h"
#include "WizardButtons.h"
#include "WizardTexts.h"

#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvError.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgTransfer.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Registered once, at static initialisation; event() matches this type to run Start.
const QEvent::Type StartEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

const QString Breaks = QStringLiteral("\n\n");

constexpr TLanguageStrings TextUserDatabase = {"User database",
                                               "Gebruikersdatabase",
                                               "Benutzerdatenbank",
                                               "Base de données utilisateur",
                                               "Base de datos del usuario",
                                               "Database utente",
                                               "Brugerdatabase",
                                               "Användardatabas"};
constexpr TLanguageStrings TextCheckSettings = {
    "Please check the GPS settings in Harvex 4 and on the GPS.",
    "Controleer de GPS-instellingen in Harvex 4 en op de GPS.",
    "Bitte prüfen Sie die GPS-Einstellungen in Harvex 4 und am GPS.",
    "Veuillez vérifier les réglages GPS dans Harvex 4 et sur le GPS.",
    "Compruebe la configuración del GPS en Harvex 4 y en el GPS.",
    "Controllare le impostazioni GPS in Harvex 4 e sul GPS.",
    "Kontroller GPS-indstillingerne i Harvex 4 og på GPS'en.",
    "Kontrollera GPS-inställningarna i Harvex 4 och på GPS:en."};

}  // namespace

TFormGPSWizard::TFormGPSWizard(INavMsgTransferDevice* TransferDevice, const QString& Caption, int HelpContext,
                               uint8_t TransferFlags, const QString& Unsupported, QWidget* Parent)
    : TFormScaled(Parent),
      FTransferDevice(TransferDevice),
      FHelpContext(HelpContext),
      FTransferFlags(TransferFlags),
      FUnsupported(Unsupported) {
  setWindowTitle(Caption);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(684, 464);
  setMinimumSize(692 - 8, 498 - 34);
  FPanelContents = new QWidget(this);
  new QVBoxLayout(FPanelContents);
  // FStage starts without a progress callback; FollowProgress installs one before a transfer.
  ProgressStageInit1(FStage, 1.0f, 0, nullptr, nullptr, 0);
  // Posted rather than called because Start is pure virtual and the derived part is not built yet
  // inside this constructor. The event is only handled once the event loop runs, when the whole
  // object exists.
  QCoreApplication::postEvent(this, new QEvent(StartEvent));
}

QString TFormGPSWizard::UserDatabaseText() { return LangStr(TextUserDatabase); }

void TFormGPSWizard::UseButtons(const TWizardButtons& Buttons) {
  FButtons = Buttons;
  connect(FButtons.Prev, &QPushButton::clicked, this, [this] { ButtonPrevClick(); });
  connect(FButtons.Next, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
}

// Pages are numbered in the order added, so ShowPage indexes FFrames with the page number
// directly; a page must be below the number of frames added.
void TFormGPSWizard::AddFrames(std::initializer_list<QWidget*> Frames) {
  for (QWidget* F : Frames) {
    FPanelContents->layout()->addWidget(F);
    F->setVisible(false);
    FFrames.push_back(F);
  }
}

void TFormGPSWizard::AbortTransfer() {
  if (FTransferDevice->IsBusy()) FTransferDevice->Abort();
}

void TFormGPSWizard::done(int Result) {
  // Whatever runs ends with the wizard; nothing the device still sends reaches it.
  FClosing = true;
  // FClosing is set before the abort, so any report the abort itself causes is dropped by the
  // handlers.
  AbortTransfer();
  TFormScaled::done(Result);
}

bool TFormGPSWizard::event(QEvent* Event) {
  if (Event->type() == StartEvent) {
    // A wizard closed before the event arrived never starts.
    if (!FClosing) Start();
    return true;
  }
  return TFormScaled::event(Event);
}

void TFormGPSWizard::SetButtons(bool Prev, bool Next, bool Close) {
  FButtons.Prev->setEnabled(Prev);
  FButtons.Next->setEnabled(Next);
  FButtons.Close->setEnabled(Close);
}

void TFormGPSWizard::ShowPage(int Page, bool Enter) {
  for (QWidget* F : FFrames) F->setVisible(false);
  FPage = Page;
  // Reset on every entry, so a new visit does not show the previous visit's answer or error.
  if (Page == InfoPage) FFrameGPSInfo->Reset();
  PreparePage(Page);
  FFrames[static_cast<size_t>(Page)]->setVisible(true);
  // Enter is false when a failure handler switches here to show an error, so the device is not
  // asked again.
  if (Page == InfoPage && Enter) EnterDeviceInfo();
  PageShown(Page);
}

void TFormGPSWizard::ButtonHelpClick() { HTMLHelper().ShowContext(FHelpContext); }

void TFormGPSWizard::Tell(const QString& Text, bool Error) {
  AbortTransfer();
  MessageDlg(Text, Error ? mtError : mtInformation, {mbOK}, 0);
}

void TFormGPSWizard::TellAndReject(const QString& Text, bool Error) {
  Tell(Text, Error);
  reject();
}

void TFormGPSWizard::DeviceChosen() {
  FMagellanDrive = FFrameDevice->GetMagellanDrive();
  FSelectedModel = 0;
  // The model is reset to 0 first; ApplyTransferDeviceChoice may set it. The information page
  // follows only when the choice was applied.
  if (ApplyTransferDeviceChoice(*FFrameDevice, FTransferDevice, FSelectedModel)) ShowPage(InfoPage);
}

void TFormGPSWizard::EnterDeviceInfo() {
  // All buttons stay off until an answer or failure arrives; each of those paths enables them
  // again.
  SetButtons(false, false, false);
  if (FMagellanDrive) {
    // A drive's information is read from the drive: the transfer device is not asked.
    FFrameGPSInfo->ShowDeviceInfo(FMagellanDrive, FTransferDevice, MagellanDriveFlags);
    DeviceInfoKnown(FMagellanDrive, MagellanDriveFlags);
    // Prev only when the device was not chosen automatically.
    SetButtons(!FFrameDevice->IsAutomatic(), true, true);
  } else if (!FTransferDevice->IsBusy()) {
    // Three callbacks: the answer is ready, the request failed with a code, or a port failed while
    // opening or afterwards.
    FTransferDevice->RequestDeviceInfo(
        [](void* D) { static_cast<TFormGPSWizard*>(D)->DeviceInfoReady(); }, this,
        [](void* D, int32_t Code) { static_cast<TFormGPSWizard*>(D)->DeviceInfoFailed(Code); }, this,
        [](void* D, INavMsgDevice* Port, int32_t Code, bool Opening) {
          static_cast<TFormGPSWizard*>(D)->PortFailed(Port, Code, Opening);
        },
        this);
  } else {
    // The connection of an earlier visit is still open: its answer holds.
    DeviceInfoReady();
  }
}

void TFormGPSWizard::DeviceInfoReady() {
  if (FClosing) return;
  uint8_t Flags = 0;
  IKvError* Error = nullptr;
  FTransferDevice->GetDeviceInfo(Flags, Error);
  if (Error) {
    TellAndReject(KvErrorToStr(Error), true);
    return;
  }
  // The device must report at least one of the bits this wizard needs; with none, the wizard
  // closes with FUnsupported as information rather than as an error.
  if ((Flags & FTransferFlags) == 0) {
    TellAndReject(FUnsupported, false);
    return;
  }
  FFrameGPSInfo->ShowDeviceInfo(nullptr, FTransferDevice, Flags);
  DeviceInfoKnown(nullptr, Flags);
  SetButtons(!FFrameDevice->IsAutomatic(), true, true);
}

void TFormGPSWizard::DeviceInfoFailed(int32_t Code) {
  // Code 0 is ignored. An aborted request keeps the current page without an error, but still
  // leaves only Close enabled.
  if (FClosing || Code == 0) return;
  if (Code != NavMsgErrorAborted) {
    if (FPage != InfoPage) ShowPage(InfoPage, false);
    FFrameGPSInfo->ShowError(Code);
  }
  SetButtons(false, false, true);
}

void TFormGPSWizard::PortFailed(INavMsgDevice* Port, int32_t Code, bool WhileOpening) {
  if (FClosing) return;
  if (FPage != InfoPage) ShowPage(InfoPage, false);
  FFrameGPSInfo->ShowPortError(Port, Code, WhileOpening);
  // The request is over: nothing else will come for it.
  SetButtons(false, false, true);
}

void TFormGPSWizard::FollowProgress() {
  ProgressStageInit1(
      FStage, 1.0f, 0, [](void* D, TProgressStage* S) { static_cast<TFormGPSWizard*>(D)->TransferProgress(S); }, this,
      0);
}

void TFormGPSWizard::TransferProgress(TProgressStage* Stage) {
  // Reports that carry no progress record are ignored.
  if (FClosing || !Stage->Progress) return;
  const TTransferProgress& P = *Stage->Progress;
  // An error wins over the stage: a report with both closes the wizard instead of ending the
  // transfer.
  if (P.Error != 0)
    TellAndReject(ErrorText(P.Error), true);
  else if (P.Stage == 5)
    TransferEnded();
  else
    FFrameProgress->ShowProgress(P, FTransferDevice);
}

void TFormGPSWizard::StartFailed(IKvError* Error) {
  // Not responding gets the localised text with the settings hint; any other error uses the
  // error's own text.
  TellAndReject(
      ErrorToCode(Error) == NavMsgErrorNotResponding ? ErrorText(NavMsgErrorNotResponding) : KvErrorToStr(Error),
      true);
}

QString TFormGPSWizard::ErrorText(int32_t Error) const {
  // For example, not responding gives the not-responding text, a blank line, and then the request
  // to check the settings.
  if (Error == NavMsgErrorNotResponding)
    return LangStr(WizardTexts::NotResponding) + Breaks + LangStr(TextCheckSettings);
  return NavMsgErrorToStr(Error);
}
