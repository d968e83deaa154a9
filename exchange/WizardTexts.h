/*
 * Each text is one inline constexpr TLanguageStrings, so every file that includes this shares the
 * same constants without a separate definition. The strings follow one language order: English,
 * Dutch, German, French, Spanish, Italian, Danish, Swedish.
 */
#pragma once
// The texts the exchange wizards share (button captions, the GPS that does not answer), in the
// program's eight languages.

#include <core/LanguageStrings.h>

namespace WizardTexts {

inline constexpr TLanguageStrings Close = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
inline constexpr TLanguageStrings Next = {"Next", "Volgende", "Weiter", "Suivant", "Siguiente", "Avanti", "Næste", "Nästa"};
inline constexpr TLanguageStrings Finish = {"Finish",    "Voltooien", "Fertig stellen", "Terminer",
                                            "Finalizar", "Fine",      "Udfør",          "Slutför"};
inline constexpr TLanguageStrings Previous = {"Previous", "Vorige",   "Zurück",  "Précédent",
                                              "Anterior", "Indietro", "Forrige", "Föregående"};
// The ampersand marks the Alt mnemonic; each language puts it on a letter of its own word, e.g.
// the y in the Spanish text.
inline constexpr TLanguageStrings Help = {"&Help (F1)",  "&Help (F1)",  "&Hilfe (F1)", "&Aide (F1)",
                                          "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
inline constexpr TLanguageStrings NotResponding = {
    "The GPS does not respond.", "De GPS reageert niet.", "Das GPS antwortet nicht.", "Le GPS ne répond pas.",
    "El GPS no responde.",       "Il GPS non risponde.",  "GPS'en svarer ikke.",      "GPS:en svarar inte."};

}  // namespace WizardTexts
