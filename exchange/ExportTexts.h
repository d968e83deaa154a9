/*
 * Holds each failure message as one constant with eight translations, English first, then Dutch,
 * German, French, Spanish, Italian, Danish and Swedish, for LangStr to pick the current one from.
 */
#pragma once
// Texts of the export wizard that its pages share: the file write failures.

#include <core/LanguageStrings.h>

namespace ExportTexts {

// The %1 is left for the caller to fill, going by the wording with the file's name.
inline constexpr TLanguageStrings CannotSave = {
    "Cannot save file %1.",           "Kan bestand %1 niet opslaan.",        "Datei %1 kann nicht gespeichert werden.",
    "Impossible d'enregistrer le fichier %1.", "No se puede guardar el archivo %1.", "Impossibile salvare il file %1.",
    "Kan ikke gemme filen %1.",       "Kan inte spara filen %1."};
// A reason without a placeholder, worded as a full sentence of its own.
inline constexpr TLanguageStrings DiskFull = {"The disk is full.",         "De schijf is vol.",
                                              "Der Datenträger ist voll.", "Le disque est plein.",
                                              "El disco está lleno.",      "Il disco è pieno.",
                                              "Disken er fuld.",           "Disken är full."};
inline constexpr TLanguageStrings AccessDenied = {"Access denied.",    "Toegang geweigerd.", "Zugriff verweigert.",
                                                  "Accès refusé.",     "Acceso denegado.",   "Accesso negato.",
                                                  "Adgang nægtet.",    "Åtkomst nekad."};
// Has %1 for the file like CannotSave; RemoveProtection carries the request to act on it.
inline constexpr TLanguageStrings FileWriteProtected = {
    "The file %1 is write-protected.",        "Het bestand %1 is tegen schrijven beveiligd.",
    "Die Datei %1 ist schreibgeschützt.",     "Le fichier %1 est protégé en écriture.",
    "El archivo %1 está protegido contra escritura.", "Il file %1 è protetto da scrittura.",
    "Filen %1 er skrivebeskyttet.",           "Filen %1 är skrivskyddad."};
inline constexpr TLanguageStrings RemoveProtection = {
    "Please remove the write protection and try again.",
    "Verwijder de schrijfbeveiliging en probeer het opnieuw.",
    "Bitte heben Sie den Schreibschutz auf und versuchen Sie es erneut.",
    "Veuillez supprimer la protection en écriture et réessayer.",
    "Quite la protección contra escritura e inténtelo de nuevo.",
    "Rimuovete la protezione da scrittura e riprovate.",
    "Fjern skrivebeskyttelsen, og prøv igen.",
    "Ta bort skrivskyddet och försök igen."};

}  // namespace ExportTexts
