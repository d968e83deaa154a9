#pragma once
// Multilingual texts: every text a user sees is a TLanguageStrings constant of eight UTF-8
// strings (English, Dutch, German, French, Spanish, Italian, Danish, Swedish); LangStr picks
// the current language's, falling back to English when that one is empty.

#include <QString>

#include <array>

using TLanguageStrings = std::array<const char*, 8>;

QString LangStr(const TLanguageStrings& Texts);
// The element for Language (1..8); English for 0, out of range or an empty element.
QString LangStrFor(const TLanguageStrings& Texts, int Language);

QString LanguageID(int Language);
QString LanguageLocalName(int Language);
int LanguageIDToLanguage(const QString& ID);

// Texts shared by many units.
namespace HarvexTexts {
inline constexpr TLanguageStrings OK = {"OK", "OK", "OK", "OK", "Aceptar", "OK", "OK", "OK"};
inline constexpr TLanguageStrings Cancel = {"Cancel", "Annuleren", "Annullieren", "Annuler",
                                            "Cancelar", "Annulla", "Fortryd", "Avbryt"};
// Put before a folder's name in a message, as FileNameLine puts "File name: ".
inline constexpr TLanguageStrings FolderName = {
    "Folder name: ",         "Mapnaam: ",   "Ordnername: ", "Nom du dossier : ", "Nombre de la carpeta: ",
    "Nome della cartella: ", "Mappenavn: ", "Mappnamn: "};
// The choice of no polar diagram (route legs, the route settings' default).
inline constexpr TLanguageStrings NoPolarDiagram = {
    "<no polar diagram>",   "<geen polair diagram>",    "<kein Polardiagramm>", "<pas de diagramme polaire>",
    "<sin diagrama polar>", "<nessun diagramma polare>", "<intet polardiagram>", "<inget polardiagram>"};
}  // namespace HarvexTexts
