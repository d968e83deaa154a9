#pragma once
// The engine's start of the program: single instance, first-start language question, and the
// installation defaults of the settings store. All callbacks run on the calling (UI) thread.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>

// Language is preselected on entry; set Cancel to stop the start.
using TChooseLanguageCallback = void (*)(void* Data, int& Language, bool& Cancel);
using TClearIdleCallback = void (*)(void* Data);
using TTerminateCallback = void (*)(void* Data);

// Returns true when the program may start. On false, Error holds the reason for the user
// (settings store unreadable, another instance running), or nullptr when the user cancelled
// the language question. RegistryBranch names the program's settings branch;
// SingleInstanceName names the instance lock, a process lock in the user's runtime folder for
// this settings folder (refused while another process holds it; a crashed one holds nothing).
// The lock is held until KvLibFinalize.
bool InitApplication(int ProductNumber, const TGUID& ProductGUID, KvStrView RegistryBranch,
                     KvStrView SingleInstanceName, uint32_t Flags,
                     TChooseLanguageCallback ChooseLanguage, TClearIdleCallback ClearIdle,
                     TTerminateCallback Terminate, void* Data, IKvError*& Error);

// Installation defaults written to root 0 on the first start.
inline constexpr const char* KvAppFoldersKey = "AppFolders";
inline constexpr const char* KvAppDataValue = "AppData";

// Stores the current language in the program's settings (root 1, value "Language").
void RegWriteLanguage();
// The stored language, 0 when none is stored or the stored one is out of range.
int RegReadLanguage();
