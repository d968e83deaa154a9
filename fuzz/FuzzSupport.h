#pragma once
// Shared by the fuzz targets: the engine started once per process below a private HARVEX_HOME,
// inputs handed to file readers as files, and the checks of a property that stop the run.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Once per process (every fuzz target's LLVMFuzzerInitialize, defined with it): a private
// HARVEX_HOME (removed at exit), the offscreen platform, the C locale, a QGuiApplication and the engine.
void FuzzStart(int* Argc, char*** Argv);
QString FuzzHome();
// Writes the input to FuzzHome()/input/Name (replacing it) and gives its full name.
QString FuzzInputFile(const uint8_t* Data, size_t Size, const QString& Name);
// An empty folder FuzzHome()/target, made anew for each call.
QString FuzzTargetFolder();
// Every file below FuzzHome() with its size and time, except below the input and target folders:
// equal before and after a reader that may only write into the target folder.
QString FuzzOutsideSnapshot();
// Stops the run with What when a property does not hold, so that libFuzzer keeps the input.
void FuzzCheck(bool Holds, std::string_view What);
