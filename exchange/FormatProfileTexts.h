/*
 * Holds the shared profile captions and separator labels, each with its eight translations, plus
 * two helpers that turn a profile kind into its caption. KindText and KindTextInText pick the
 * route text for kind 2 and the waypoint text for every other kind, so an unknown kind reads as a
 * waypoint profile.
 */
#pragma once
// Texts of the text format profiles that their windows (the manager, the editor, the text import
// page, the data selection frames) share.

#include <core/LanguageStrings.h>

namespace FormatProfileTexts {

// The kind texts of profile kinds 1 and 2.
inline constexpr TLanguageStrings WaypointProfile = {
    "Waypoint profile",    "Waypointprofiel",     "Wegpunktprofil", "Profil de waypoints",
    "Perfil de waypoints", "Profilo di waypoint", "Waypointprofil", "Waypointprofil"};
// Selected by KindText when the kind is 2.
inline constexpr TLanguageStrings RouteProfile = {"Route profile",    "Routeprofiel",    "Routenprofil",
                                                  "Profil de routes", "Perfil de rutas", "Profilo di rotta",
                                                  "Ruteprofil",       "Ruttprofil"};
// The same inside a sentence: in lower case where the language writes it so.
inline constexpr TLanguageStrings WaypointProfileInText = {
    "waypoint profile",    "waypointprofiel",     "Wegpunktprofil", "profil de waypoints",
    "perfil de waypoints", "profilo di waypoint", "waypointprofil", "waypointprofil"};
inline constexpr TLanguageStrings RouteProfileInText = {"route profile",    "routeprofiel",    "Routenprofil",
                                                        "profil de routes", "perfil de rutas", "profilo di rotta",
                                                        "ruteprofil",       "ruttprofil"};
// Any kind but 2, including 0 or an unknown value, gives the waypoint caption.
inline QString KindText(int Kind) { return LangStr(Kind == 2 ? RouteProfile : WaypointProfile); }
// Suits the %1 of Information, which stands inside a sentence.
inline QString KindTextInText(int Kind) { return LangStr(Kind == 2 ? RouteProfileInText : WaypointProfileInText); }

// Lists of profiles of kinds 1 and 2.
inline constexpr TLanguageStrings WaypointProfiles = {
    "Waypoint profiles",     "Waypointprofielen",   "Wegpunktprofile",  "Profils de waypoints",
    "Perfiles de waypoints", "Profili di waypoint", "Waypointprofiler", "Waypointprofiler"};
// Plural captions with no helper, so callers choose between them by kind themselves.
inline constexpr TLanguageStrings RouteProfiles = {"Route profiles",    "Routeprofielen",    "Routenprofile",
                                                   "Profils de routes", "Perfiles de rutas", "Profili di rotte",
                                                   "Ruteprofiler",      "Ruttprofiler"};

inline constexpr TLanguageStrings Format = {"Format",  "Formaat", "Format", "Format",
                                            "Formato", "Formato", "Format", "Format"};
// Field labels end in a colon, with a space before it in French.
inline constexpr TLanguageStrings Separator = {"Separator:", "Scheidingsteken:", "Trennzeichen:", "Séparateur :",
                                               "Separador:", "Separatore:",      "Skilletegn:",   "Avgränsare:"};
inline constexpr TLanguageStrings DecimalSeparator = {
    "Decimal separator:", "Decimaalteken:",       "Dezimaltrennzeichen:", "Séparateur décimal :",
    "Separador decimal:", "Separatore decimale:", "Decimaltegn:",         "Decimaltecken:"};
// Names of the field separator choices, alongside Semicolon, Comma and Other.
inline constexpr TLanguageStrings Tab = {"Tab",       "Tab",         "Tabulator", "Tabulation",
                                         "Tabulador", "Tabulazione", "Tabulator", "Tabb"};
inline constexpr TLanguageStrings Semicolon = {"Semicolon",    "Puntkomma",       "Semikolon", "Point-virgule",
                                               "Punto y coma", "Punto e virgola", "Semikolon", "Semikolon"};
inline constexpr TLanguageStrings Comma = {"Comma", "Komma", "Komma", "Virgule", "Coma", "Virgola", "Komma", "Komma"};
inline constexpr TLanguageStrings Other = {"Other", "Anders", "Andere", "Autre", "Otro", "Altro", "Andet", "Annat"};
// The decimal choices carry a sample number, so the separator is seen and not only named.
inline constexpr TLanguageStrings DecimalPoint = {"Point (0.0)", "Punt (0.0)",  "Punkt (0.0)",   "Point (0.0)",
                                                  "Punto (0.0)", "Punto (0.0)", "Punktum (0.0)", "Punkt (0.0)"};
inline constexpr TLanguageStrings DecimalComma = {"Comma (0,0)", "Komma (0,0)",   "Komma (0,0)", "Virgule (0,0)",
                                                  "Coma (0,0)",  "Virgola (0,0)", "Komma (0,0)", "Komma (0,0)"};
// The %1 takes a profile kind; the German keeps its noun capitalised as in WaypointProfileInText,
// and the Danish and Swedish put no article before it.
inline constexpr TLanguageStrings Information = {
    "Define the %1 by specifying the separators and the columns",
    "Definieer het %1 door de scheidingstekens en de kolommen op te geven",
    "Legen Sie das %1 fest, indem Sie die Trennzeichen und die Spalten angeben",
    "Définissez le %1 en indiquant les séparateurs et les colonnes",
    "Defina el %1 indicando los separadores y las columnas",
    "Definite il %1 indicando i separatori e le colonne",
    "Definér %1 ved at angive skilletegnene og kolonnerne",
    "Definiera %1 genom att ange avgränsarna och kolumnerna"};

}  // namespace FormatProfileTexts
