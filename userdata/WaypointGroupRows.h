#pragma once
// Check-box rows of waypoint groups, shared by the group dialogs: "Ungrouped" on top whichever way
// the list is sorted, read-only groups in the dim text colour; and the button that shows or hides
// a dialog's group filter. UI thread.

#include <core/LanguageStrings.h>

#include <Qt>

class IWaypointGroup;
class QString;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace WaypointGroupTexts {
inline constexpr TLanguageStrings Groups = {"Waypoint group(s)",     "Waypointgroep(en)",  "Wegpunktgruppe(n)",
                                            "Groupe(s) de waypoints", "Grupo(s) de waypoints", "Gruppo/i di waypoint",
                                            "Waypointgruppe(r)",     "Waypointgrupp(er)"};
inline constexpr TLanguageStrings Ungrouped = {"Ungrouped", "Ongegroepeerd", "Ohne Gruppe", "Sans groupe",
                                               "Sin grupo", "Senza gruppo",  "Uden gruppe", "Utan grupp"};
inline constexpr TLanguageStrings UserDatabase = {"User database",          "Gebruikersdatabase",
                                                  "Benutzerdatenbank",      "Base de données utilisateur",
                                                  "Base de datos de usuario", "Database utente",
                                                  "Brugerdatabase",         "Användardatabas"};
inline constexpr TLanguageStrings ReadOnly = {"read-only",   "alleen-lezen",   "schreibgeschützt", "lecture seule",
                                              "solo lectura", "sola lettura",  "skrivebeskyttet", "skrivskyddad"};
inline constexpr TLanguageStrings Name = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
inline constexpr TLanguageStrings Status = {"Status", "Status", "Status", "État", "Estado", "Stato", "Status", "Status"};
inline constexpr TLanguageStrings Delete = {"Delete",   "Verwijderen", "Löschen", "Supprimer",
                                            "Eliminar", "Elimina",     "Slet",    "Ta bort"};
inline constexpr TLanguageStrings Close = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
// The progress of a change of many memberships.
inline constexpr TLanguageStrings Writing = {
    "Placing waypoints in groups...",         "Waypoints worden in groepen geplaatst...",
    "Wegpunkte werden Gruppen zugeordnet...", "Placement des waypoints dans les groupes...",
    "Colocando waypoints en grupos...",       "Inserimento dei waypoint nei gruppi...",
    "Placerer waypoints i grupper...",        "Placerar waypoints i grupper..."};
}  // namespace WaypointGroupTexts

// One column headed Header, sorted, without a visible selection.
QTreeWidget* CreateGroupCheckList(QWidget* Parent, const QString& Header);
// A row of Group (under Parent, or at the top level when Parent is nullptr) showing State. Boxes are
// toggled by the list's owner (a click anywhere on the row); they are never set to mixed by a click.
QTreeWidgetItem* AddGroupCheckRow(QTreeWidget* Tree, QTreeWidgetItem* Parent, IWaypointGroup* Group,
                                  Qt::CheckState State);
IWaypointGroup* GroupOfRow(const QTreeWidgetItem* Row);
// A click toggles: checked becomes unchecked, unchecked or mixed becomes checked.
void ToggleGroupRow(QTreeWidgetItem* Row);

// A small flat arrow button that shows or hides Panel, highlighted while the pointer is over it.
// The state is "FilterVisible" under Key (program settings, default shown), read now and written
// at every toggle.
QToolButton* CreateFilterCollapseButton(QWidget* Parent, QWidget* Panel, const QString& Key);
