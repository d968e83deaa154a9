#pragma once
// What the program and the almanac installer share about water almanacs: where installed
// almanacs are registered (settings root 2) and how an almanac file begins. The file format
// itself is described with its reader in the program's core (KvWaterAlmanacs.h).

#include <cstdint>

// One subkey per installed almanac, each with the string value "FileName" (the almanac file).
inline constexpr char WaterAlmanacsKey[] = "Software\\Quenzor\\Vadu Almanacs";
// The first 16 bytes of an almanac file (compared without regard to case), then its version.
inline constexpr char WaterAlmanacMagic[] = "VaduWaterAlmanac";
constexpr uint32_t WaterAlmanacVersion10 = 0x01000000;
constexpr uint32_t WaterAlmanacVersion11 = 0x01010000;
