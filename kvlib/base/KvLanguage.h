#pragma once
// The current language of the user interface. Numbers: 1 English, 2 Dutch, 3 German, 4 French,
// 5 Spanish, 6 Italian, 7 Danish, 8 Swedish; 0 means none chosen. A mask holds bit n-1 for n.

#include "KvString.h"

#include <cstdint>

constexpr int KvLanguageCount = 8;

int GetCurrentLanguage();
// Values outside 1..8 are ignored.
void SetCurrentLanguage(int Language);
uint32_t GetAvailableLanguages();
bool InLanguages(int Language, uint32_t Mask);
// Identifier ("en", "nl", ...) and the language's name in itself; empty for numbers outside 1..8.
const KvString* LanguageToLanguageID(int Language);
const KvString* LanguageToStrLocal(int Language);
// Inverse of LanguageToLanguageID, ignoring case; 0 for an unknown identifier.
int StrToLanguage(KvStrView ID);

// The month's name (1..12) in the current language; "" outside 1..12.
const KvString* MonthToStr(int Month);
