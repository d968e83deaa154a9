/*
 * Every constant holds eight entries, one per language, in the order all these tables share, with
 * English first; LangStr picks the entry for the current language. Because each is an inline
 * constexpr variable, the header can be included anywhere and no source file has to define it.
 */
#pragma once
// Texts shared by the route windows: directions and data sources, and the buttons of the route
// information dialog and the route manager.

#include <core/LanguageStrings.h>

namespace RouteTexts {
// The two directions of a route: as entered, or turned around.
inline constexpr TLanguageStrings TextNormal = {"Normal", "Normaal", "Normal", "Normal",
                                                "Normal", "Normale", "Normal", "Normal"};
inline constexpr TLanguageStrings TextReversed = {"Reversed",  "Omgekeerd", "Umgekehrt", "Inversé",
                                                  "Invertida", "Invertita", "Omvendt",   "Omvänd"};
// The data sources a route can draw on: none, manual entry, GRIB files or the tide stations.
inline constexpr TLanguageStrings TextNone = {"None",    "Geen",    "Keine", "Aucune",
                                              "Ninguna", "Nessuna", "Ingen", "Ingen"};
inline constexpr TLanguageStrings TextManual = {"Manual", "Handmatig", "Manuell", "Manuel",
                                                "Manual", "Manuale",   "Manuel",  "Manuell"};
inline constexpr TLanguageStrings TextGRIB = {"GRIB file(s)",    "GRIB-bestand(en)", "GRIB-Datei(en)",
                                              "Fichier(s) GRIB", "Archivo(s) GRIB",  "File GRIB",
                                              "GRIB-fil(er)",    "GRIB-fil(er)"};
// The harmonic tide station database as a source of streams and tide heights.
inline constexpr TLanguageStrings TextTideStations = {"Tide stations",       "Getijstations",       "Gezeitenstationen",
                                                      "Stations de marée",   "Estaciones de marea", "Stazioni di marea",
                                                      "Tidevandsstationer", "Tidvattenstationer"};
inline constexpr TLanguageStrings TextTideHeight = {"Tide height",    "Getijhoogte",     "Tidenhöhe",
                                                    "Hauteur marée",  "Altura de marea", "Altezza marea",
                                                    "Tidevandshøjde", "Tidvattenhöjd"};
// The '&' marks the Qt mnemonic letter, so the underlined key differs between languages: it is 'y'
// in the Spanish entry.
inline constexpr TLanguageStrings TextHelpButton = {"&Help (F1)",  "&Help (F1)",  "&Hilfe (F1)", "&Aide (F1)",
                                                    "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
inline constexpr TLanguageStrings TextClose = {"Close",  "Sluiten", "Schließen", "Fermer",
                                               "Cerrar", "Chiudi",  "Luk",       "Stäng"};
}  // namespace RouteTexts
