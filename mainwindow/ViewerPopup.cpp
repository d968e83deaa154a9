/*
 * Holds each menu item's caption in eight languages and decides, item by item, whether it is shown
 * and enabled from a TViewerPopupState snapshot. The chart items are always shown; the route,
 * waypoint, distance point, GPS and properties items are shown only on a calibrated view.
 * ViewerPopupCaption picks the caption in the current language, and the chart border item switches
 * between its show and hide captions.
 */
#include "ViewerPopup.h"

namespace {

using I = TViewerPopupItem;

// Indexed by int(TViewerPopupItem), so the rows must stay in enum order, one per item before
// Count, each with one caption per language; the ChartBorder row holds the show caption.
const TLanguageStrings Captions[int(I::Count)] = {
    {"Bring to front", "Naar voren brengen", "Nach vorne bringen", "Mettre au premier plan", "Traer al frente",
     "Porta in primo piano", "Flyt forrest", "Flytta längst fram"},
    {"Send to back", "Naar achteren sturen", "Nach hinten stellen", "Mettre à l'arrière-plan", "Enviar al fondo",
     "Porta in secondo piano", "Flyt bagerst", "Flytta längst bak"},
    {"Reset chart order", "Kaartvolgorde herstellen", "Kartenreihenfolge zurücksetzen",
     "Réinitialiser l'ordre des cartes", "Restablecer orden de cartas", "Ripristina ordine carte",
     "Nulstil kortrækkefølge", "Återställ sjökortsordning"},
    {"Hide chart", "Kaart verbergen", "Karte ausblenden", "Masquer la carte", "Ocultar carta", "Nascondi carta",
     "Skjul kort", "Dölj sjökort"},
    {"Put chart upright", "Kaart rechtop zetten", "Karte aufrichten", "Redresser la carte", "Enderezar la carta",
     "Raddrizza carta", "Sæt kort lodret", "Räta upp sjökort"},
    {"Zoom to 100%", "Zoomen naar 100%", "Auf 100% zoomen", "Zoom à 100%", "Zoom al 100%", "Zoom al 100%",
     "Zoom til 100%", "Zooma till 100%"},
    {"Show chart border", "Kaartrand tonen", "Kartenrand anzeigen", "Afficher le bord de la carte",
     "Mostrar borde de la carta", "Mostra bordo carta", "Vis kortkant", "Visa sjökortskant"},
    {"Route", "Route", "Route", "Route", "Ruta", "Rotta", "Rute", "Rutt"},
    {"New route at mouse position", "Nieuwe route op muispositie", "Neue Route an Mausposition",
     "Nouvelle route à la position de la souris", "Nueva ruta en la posición del ratón",
     "Nuova rotta alla posizione del mouse", "Ny rute ved musens position", "Ny rutt vid muspekarens position"},
    {"Edit route...", "Route bewerken...", "Route bearbeiten...", "Modifier la route...", "Editar ruta...",
     "Modifica rotta...", "Rediger rute...", "Redigera rutt..."},
    {"Delete route...", "Route verwijderen...", "Route löschen...", "Supprimer la route...", "Eliminar ruta...",
     "Elimina rotta...", "Slet rute...", "Ta bort rutt..."},
    {"Navigate to route point", "Naar routepunt navigeren", "Zum Routenpunkt navigieren",
     "Naviguer vers le point de route", "Navegar al punto de ruta", "Naviga al punto della rotta",
     "Naviger til rutepunkt", "Navigera till ruttpunkt"},
    {"Delete route point...", "Routepunt verwijderen...", "Routenpunkt löschen...", "Supprimer le point de route...",
     "Eliminar punto de ruta...", "Elimina punto della rotta...", "Slet rutepunkt...", "Ta bort ruttpunkt..."},
    {"Start route", "Route starten", "Route starten", "Démarrer la route", "Iniciar ruta", "Avvia rotta", "Start rute",
     "Starta rutt"},
    {"Stop current route", "Huidige route stoppen", "Aktuelle Route beenden", "Arrêter la route en cours",
     "Detener la ruta actual", "Ferma la rotta attuale", "Stop aktuel rute", "Stoppa aktuell rutt"},
    {"Route overview...", "Routeoverzicht...", "Routenübersicht...", "Aperçu de la route...", "Resumen de ruta...",
     "Riepilogo rotta...", "Ruteoversigt...", "Ruttöversikt..."},
    {"Waypoint", "Waypoint", "Wegpunkt", "Waypoint", "Waypoint", "Waypoint", "Waypoint", "Waypoint"},
    {"New waypoint at mouse position", "Nieuw waypoint op muispositie", "Neuer Wegpunkt an Mausposition",
     "Nouveau waypoint à la position de la souris", "Nuevo waypoint en la posición del ratón",
     "Nuovo waypoint alla posizione del mouse", "Nyt waypoint ved musens position",
     "Ny waypoint vid muspekarens position"},
    {"Edit waypoint...", "Waypoint bewerken...", "Wegpunkt bearbeiten...", "Modifier le waypoint...",
     "Editar waypoint...", "Modifica waypoint...", "Rediger waypoint...", "Redigera waypoint..."},
    {"Delete waypoint...", "Waypoint verwijderen...", "Wegpunkt löschen...", "Supprimer le waypoint...",
     "Eliminar waypoint...", "Elimina waypoint...", "Slet waypoint...", "Ta bort waypoint..."},
    {"Navigate to waypoint", "Naar waypoint navigeren", "Zum Wegpunkt navigieren", "Naviguer vers le waypoint",
     "Navegar al waypoint", "Naviga al waypoint", "Naviger til waypoint", "Navigera till waypoint"},
    {"Delete distance calculation point", "Afstandsmeetpunt verwijderen", "Punkt der Entfernungsmessung löschen",
     "Supprimer le point de calcul de distance", "Eliminar punto del cálculo de distancia",
     "Elimina punto del calcolo distanza", "Slet afstandsberegningspunkt", "Ta bort avståndsberäkningspunkt"},
    {"GPS", "GPS", "GPS", "GPS", "GPS", "GPS", "GPS", "GPS"},
    {"Find GPS position", "GPS-positie zoeken", "GPS-Position suchen", "Trouver la position GPS", "Buscar posición GPS",
     "Trova posizione GPS", "Find GPS-position", "Hitta GPS-position"},
    {"Set GPS position", "GPS-positie instellen", "GPS-Position setzen", "Définir la position GPS",
     "Fijar posición GPS", "Imposta posizione GPS", "Angiv GPS-position", "Ange GPS-position"},
    {"Set GPS tracking position", "GPS-volgpositie instellen", "GPS-Verfolgungsposition setzen",
     "Définir la position de suivi GPS", "Fijar posición de seguimiento GPS", "Imposta posizione di inseguimento GPS",
     "Angiv GPS-sporingsposition", "Ange GPS-spårningsposition"},
    {"Properties...", "Eigenschappen...", "Eigenschaften...", "Propriétés...", "Propiedades...", "Proprietà...",
     "Egenskaber...", "Egenskaper..."},
};
// The border item's other caption, used when the active chart's shown border would be hidden.
const TLanguageStrings HideBorder = {"Hide chart border", "Kaartrand verbergen", "Kartenrand ausblenden",
                                     "Masquer le bord de la carte", "Ocultar borde de la carta",
                                     "Nascondi bordo carta", "Skjul kortkant", "Dölj sjökortskant"};

}  // namespace

TViewerPopupRule ViewerPopupRule(TViewerPopupItem Item, const TViewerPopupState& S) {
  // Any count above zero means a chart is under the mouse; zero or a negative count disables the
  // chart items.
  const bool ChartAtMouse = S.ChartsAtMouse > 0;
  switch (Item) {
    case I::BringToFront:
    case I::SendToBack:
    // Stacking and hiding act on the chart under the mouse, so they are always shown but enabled
    // only when a chart is there.
    case I::HideChart: return {true, ChartAtMouse};
    case I::ResetChartOrder: return {true, S.FrontOrBackSet};
    // A view that turns with the boat's heading cannot also stand upright.
    case I::PutChartUpright: return {true, S.ChartActive && (!S.TrackingActive || S.TrackingMode == 1)};
    case I::Zoom100: return {true, S.CanZoom};
    // Hiding a shown border needs nothing more; showing one needs a chart under the mouse.
    case I::ChartBorder: return {true, (S.ChartActive && S.BorderShown) || ChartAtMouse};
    // A view without a chart has no positions: the rest of the menu is left out.
    case I::Route:
    case I::NewRoute:
    case I::Waypoint:
    case I::NewWaypoint:
      // Headings and the two creators need nothing under the mouse: on a calibrated view they are
      // always enabled.
      return {S.Calibrated, true};
    // Go-to routes and routes of read-only data are the engine's own: not for editing or deleting.
    case I::EditRoute:
      // A route that is already being edited cannot be opened for editing again, though
      // DeleteRoute below still allows deleting it.
      return {S.Calibrated, S.Route && !S.RouteEditBlocked && !S.RouteGoTo && !S.RouteIsEdited};
    case I::DeleteRoute:
      return {S.Calibrated, S.Route && !S.RouteEditBlocked && !S.RouteGoTo};
    case I::NavigateToRoutePoint:
      // Needs the boat to be following a route that holds the point; a go-to route under the mouse
      // disables it even then.
      return {S.Calibrated, S.RoutePoint && S.Following && S.PointOnFollowedRoute && !(S.Route && S.RouteGoTo)};
    case I::DeleteRoutePoint:
      // Enabled only when RouteEditHit is 2 and the point belongs to the route being edited.
      return {S.Calibrated, S.RouteEditHit == 2 && S.RoutePoint && S.PointOnEditedRoute};
    case I::StartRoute:
      // Enabled for any route under the mouse that is not already the active one.
      return {S.Calibrated, S.Route && !S.RouteIsActive};
    case I::StopRoute:
      return {S.Calibrated, S.Following};
    case I::RouteOverview:
      return {S.Calibrated, S.Route && !S.RouteGoTo};
    case I::EditWaypoint:
    case I::DeleteWaypoint:
      // Editing and deleting share one rule: a waypoint under the mouse that is not read-only.
      return {S.Calibrated, S.Waypoint && !S.WaypointReadOnly};
    case I::NavigateToWaypoint:
      // Disabled in mouse mode 1, waypoint editing.
      return {S.Calibrated, S.Waypoint && S.MouseMode != 1};
    case I::DeleteDistancePoint:
      // Only in mouse mode 3, distance calculation, with one of its points under the mouse.
      return {S.Calibrated, S.DistancePoint && S.MouseMode == 3};
    case I::GPS:
    case I::Properties: return {S.Calibrated, true};
    // Needs both a valid position and a view that can pan to it.
    case I::FindGPS: return {S.Calibrated, S.CanPan && S.PositionValid};
    // CommunicationClosed defaults to true, so a default state enables this item.
    case I::SetGPS: return {S.Calibrated, S.CommunicationClosed};
    case I::SetTrackingPosition: return {S.Calibrated, S.TrackingActive && !S.AutoCursor};
    // Count and any other value land here; the rule's defaults make such an item shown and
    // enabled.
    default: return {};
  }
}

QString ViewerPopupCaption(TViewerPopupItem Item, const TViewerPopupState& S) {
  // Uses the same test as the first half of the ChartBorder rule: hide while the active chart's
  // border is shown, else show.
  if (Item == I::ChartBorder) return ViewerPopupBorderCaption(S.ChartActive && S.BorderShown);
  // Items other than ChartBorder take their table row in the current language.
  return LangStr(Captions[int(Item)]);
}

// Hide picks the separate hide caption; otherwise the ChartBorder row's show caption is used.
QString ViewerPopupBorderCaption(bool Hide) { return LangStr(Hide ? HideBorder : Captions[int(I::ChartBorder)]); }
