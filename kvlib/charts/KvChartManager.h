#pragma once
// How the program and the chart installer ("ZRC Manager", tools/ZRCManager) find each other: the
// installer records its folder and version in the machine-wide root of the settings store on
// every run, and holds a process lock in the user's runtime folder while it works.

#include <QString>

#include <cstdint>

// Root 2 key with "RootDir" (the installer's folder, string) and "Version" (packed, integer).
inline constexpr char ChartManagerKey[] = "Software\\Quenzor\\ZRC Manager\\1";
// The installer's file name in RootDir.
inline constexpr char ChartManagerFileName[] = "ZRCManager";

// The lock the installer holds while it runs (named after the identifier the program looks for).
QString ChartManagerLockFileName();
// True while some process holds the installer's lock.
bool ChartManagerIsRunning();
