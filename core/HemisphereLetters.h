#pragma once
// The hemisphere letters of position texts in the eight languages (Dutch "Z" is south, French
// "O" is west, Swedish "V" is west): one table for every edit and display of positions.

#include "LanguageStrings.h"

constexpr TLanguageStrings LetterNorth = {"N", "N", "N", "N", "N", "N", "N", "N"};
constexpr TLanguageStrings LetterSouth = {"S", "Z", "S", "S", "S", "S", "S", "S"};
constexpr TLanguageStrings LetterEast = {"E", "O", "O", "E", "E", "E", "E", "O"};
constexpr TLanguageStrings LetterWest = {"W", "W", "W", "O", "W", "W", "W", "V"};
