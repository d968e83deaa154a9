#pragma once
// The program's identity and its start through the engine.

#include <kvlib/base/KvTypes.h>

#include <QString>

namespace Harvex4Identity {
inline constexpr int ProductNumber = 4;
inline constexpr const char* RegistryBranch = "Harvex\\4";
inline constexpr const char* SingleInstanceName = "TFormHarvex4Main";
inline constexpr const char* ApplicationTitle = "Harvex 4";
}  // namespace Harvex4Identity

// Starts the program through the engine: single instance, the language question on the first
// start. False ends the program: after a message when the engine refused, quietly when the user
// cancelled the language question.
bool InitApplicationEx(int ProductNumber, const TGUID& ProductGUID, const QString& RegistryBranch,
                       const QString& SingleInstanceName);

// The language callback of the first start; exposed for tests.
void ChooseLanguageCallback(void* Data, int& Language, bool& Cancel);
