#pragma once
// How both GPS transfer wizards run: communication is stopped with the user's consent (or nothing
// happens), the receiver's port is handed to the transfer device with the stored GPS settings, the
// wizard runs, and afterwards the port, its line settings and communication go back to navigation;
// a model the user chose is stored. UI thread.

#include <QString>

#include <cstdint>
#include <functional>

class INavMsgTransferDevice;
class THarvex4NavEnv;

// Run shows the wizard on the device and gives the model the user chose (0: none).
void RunTransferWizard(THarvex4NavEnv* Env, const QString& StopSimulationQuestion,
                       const QString& StopCommunicationQuestion,
                       const std::function<int32_t(INavMsgTransferDevice* Device)>& Run);
