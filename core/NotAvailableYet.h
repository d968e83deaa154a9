#pragma once
// What a window that is not built yet shows in place of itself: a plain message, never a stand-in
// result. Its entry point then returns what a cancelled dialog returns. UI thread.

#include <core/LanguageStrings.h>

inline constexpr TLanguageStrings TextNotAvailableYet = {
    "This function is not available yet.",       "Deze functie is nog niet beschikbaar.",
    "Diese Funktion ist noch nicht verfügbar.",  "Cette fonction n'est pas encore disponible.",
    "Esta función aún no está disponible.",      "Questa funzione non è ancora disponibile.",
    "Denne funktion er endnu ikke tilgængelig.", "Den här funktionen är inte tillgänglig ännu."};

// Shows TextNotAvailableYet (information, OK).
void ShowNotAvailableYet();
