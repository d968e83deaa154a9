/*
 * Runs one GPS transfer wizard while navigation's GPS is set aside. If communication is running,
 * the user is asked to stop it, and a refusal returns before anything changes. The stored GPS
 * settings are loaded, the receiver's port is detached with its line settings kept, and the
 * settings go to the transfer device. After Run returns, the port and its line settings are given
 * back, a chosen model is stored, and communication reopens in its earlier mode.
 */
#include "TransferSession.h"

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>

namespace {

// Shown at the end when releasing, restoring or reattaching the port fails, followed by the error
// text.
constexpr TLanguageStrings TextPortNotBack = {
    "The GPS could not get its port back; navigation may be without GPS until the GPS settings are checked.",
    "De GPS kon zijn poort niet terugkrijgen; de navigatie kan zonder GPS zijn tot de GPS-instellingen zijn "
    "gecontroleerd.",
    "Das GPS konnte seinen Anschluss nicht zurückbekommen; die Navigation ist eventuell ohne GPS, bis die "
    "GPS-Einstellungen geprüft sind.",
    "Le GPS n'a pas pu récupérer son port ; la navigation peut rester sans GPS jusqu'à la vérification des réglages "
    "GPS.",
    "El GPS no ha podido recuperar su puerto; la navegación puede quedar sin GPS hasta que se revise la "
    "configuración del GPS.",
    "Il GPS non ha potuto riavere la sua porta; la navigazione può restare senza GPS finché non si controllano le "
    "impostazioni GPS.",
    "GPS'en kunne ikke få sin port tilbage; navigationen kan være uden GPS, indtil GPS-indstillingerne er "
    "kontrolleret.",
    "GPS:en kunde inte få tillbaka sin port; navigeringen kan vara utan GPS tills GPS-inställningarna har "
    "kontrollerats."};

}  // namespace

void RunTransferWizard(THarvex4NavEnv* Env, const QString& StopSimulationQuestion,
                       const QString& StopCommunicationQuestion,
                       const std::function<int32_t(INavMsgTransferDevice* Device)>& Run) {
  INavBoat* Boat = Env->Boat.get();
  // A nonzero state is what makes this session stop communication here and reopen it at the end.
  const int32_t State = Boat->GetCommunicationState();
  const bool Simulation = Boat->IsSimulation();
  if (State != 0 && !Env->CloseCommunication(Simulation ? StopSimulationQuestion : StopCommunicationQuestion, true))
    return;
  INavGPS* Receiver = Boat->GetGPS();
  TKvPtr<INavMsgGPSSettings> Settings(NavMsgGPSSettingsCreate());
  IKvError* Error = nullptr;
  const QString Path = AppRegGetKeyPath(GetAppReg(), 1, QStringLiteral("NavMsgDeviceManager\\Devices\\GPS"), Error);
  if (!Error) LoadGPSSettings(Settings.get(), Path, Error);
  Receiver->SaveSettings(Settings.get());
  INavMsgDevice* Port = Receiver->GetPort();
  Error = nullptr;
  // The error of detaching is dropped, since Error is reset before its next use.
  Receiver->SetPort(nullptr, Error);
  // The wizard may switch the port to Garmin's line settings: navigation gets its own back.
  TKvPtr<INavMsgPortSettings> PortSettings(NavMsgCommPortSettingsCreate());
  // With no port, no line settings are kept or restored, and the port is not reattached.
  if (Port) Port->SaveSettings(PortSettings.get());
  INavMsgTransferDevice* Device = Env->DeviceManager->GetTransferDevice();
  Error = nullptr;
  Device->ApplyGPSSettings(Settings.get(), Error);

  // Run gives 0 when the user chose no model; any other value is stored below.
  const int32_t Model = Run(Device);

  // Released, not Error, gathers the errors of giving the port back, and it decides the warning
  // below.
  IKvError* Released = nullptr;
  Device->ReleasePort(Released);
  if (Port) Port->ApplySettings(PortSettings.get(), Released);
  if (Model != 0) {
    Error = nullptr;
    Settings->SetModel(Model, Error);
    // The model is saved only when setting it succeeded.
    if (!Error) SaveGPSSettings(Settings.get(), Path, Error);
  }
  IKvError* Back = nullptr;
  Receiver->LoadSettings(Settings.get(), Back);
  // The port is reattached only when loading succeeded and the receiver does not already hold it
  // again.
  if (!Back && Port && Receiver->GetPort() != Port) Receiver->SetPort(Port, Back);
  // Navigation must not lose its GPS silently.
  if (Released || Back)
    MessageDlg(LangStr(TextPortNotBack) + QStringLiteral("\n\n") + KvErrorToStr(Released ? Released : Back), mtWarning,
               {mbOK}, 0);
  // Reopens in the same mode, simulation or live, that was stopped.
  if (State != 0) Env->OpenCommunication(Simulation);
}
