/*
 * Each entry holds one text per language, in the order English, Dutch, German, French, Spanish,
 * Italian, Danish, Swedish. LangStr picks the text for the current language.
 */
#pragma once
// Texts the chart dialogs and panels share (English, Dutch, German, French, Spanish, Italian,
// Danish, Swedish).

#include <core/LanguageStrings.h>

namespace ChartTexts {
// "&" marks the mnemonic letter in Qt. Each language picks its own letter, so Swedish "S&täng"
// underlines t rather than S.
inline constexpr TLanguageStrings Close = {"&Close", "&Sluiten", "&Schließen", "&Fermer",
                                           "&Cerrar", "&Chiudi",  "&Luk",       "S&täng"};
// The F1 in the text matches the help key and is not a mnemonic.
inline constexpr TLanguageStrings Help = {"&Help (F1)",  "&Help (F1)",  "&Hilfe (F1)", "&Aide (F1)",
                                          "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
// Used as the header of the collection list's name column.
inline constexpr TLanguageStrings Name = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
inline constexpr TLanguageStrings Never = {"never", "nooit", "nie", "jamais", "nunca", "mai", "aldrig", "aldrig"};
inline constexpr TLanguageStrings Updated = {"Updated",     "Bijgewerkt", "Aktualisiert", "Mise à jour",
                                             "Actualizado", "Aggiornato", "Opdateret",    "Uppdaterad"};
inline constexpr TLanguageStrings ChartCaption = {"Chart:", "Kaart:", "Karte:", "Carte :",
                                                  "Carta:", "Carta:", "Kort:",  "Sjökort:"};
// Shown by chart panels while no chart is chosen.
inline constexpr TLanguageStrings NoChart = {"< no chart selected >",          "< geen kaart geselecteerd >",
                                             "< keine Karte ausgewählt >",     "< aucune carte sélectionnée >",
                                             "< ninguna carta seleccionada >", "< nessuna carta selezionata >",
                                             "< intet kort valgt >",           "< inget sjökort valt >"};
}  // namespace ChartTexts
