#include "ViewerPopup.h"

namespace {

using I = TViewerPopupItem;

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
    {"GPS", "GPS", "GPS", "GPS", "GPS", "GPS", "GPS", "GPS"},
    {"Find GPS position", "GPS-positie zoeken", "GPS-Position suchen", "Trouver la position GPS",
     "Buscar posición GPS", "Trova posizione GPS", "Find GPS-position", "Hitta GPS-position"},
    {"Set GPS position", "GPS-positie instellen", "GPS-Position setzen", "Définir la position GPS",
     "Fijar posición GPS", "Imposta posizione GPS", "Angiv GPS-position", "Ange GPS-position"},
    {"Set GPS tracking position", "GPS-volgpositie instellen", "GPS-Verfolgungsposition setzen",
     "Définir la position de suivi GPS", "Fijar posición de seguimiento GPS", "Imposta posizione di inseguimento GPS",
     "Angiv GPS-sporingsposition", "Ange GPS-spårningsposition"},
    {"Properties...", "Eigenschappen...", "Eigenschaften...", "Propriétés...", "Propiedades...", "Proprietà...",
     "Egenskaber...", "Egenskaper..."},
};
const TLanguageStrings HideBorder = {"Hide chart border", "Kaartrand verbergen", "Kartenrand ausblenden",
                                     "Masquer le bord de la carte", "Ocultar borde de la carta",
                                     "Nascondi bordo carta", "Skjul kortkant", "Dölj sjökortskant"};

}  // namespace

TViewerPopupRule ViewerPopupRule(TViewerPopupItem Item, const TViewerPopupState& S) {
  const bool ChartAtMouse = S.ChartsAtMouse > 0;
  switch (Item) {
    case I::BringToFront:
    case I::SendToBack:
    case I::HideChart: return {true, ChartAtMouse};
    case I::ResetChartOrder: return {true, S.FrontOrBackSet};
    // A view that turns with the boat's heading cannot also stand upright.
    case I::PutChartUpright: return {true, S.ChartActive && (!S.TrackingActive || S.TrackingMode == 1)};
    case I::Zoom100: return {true, S.CanZoom};
    // Hiding a shown border needs nothing more; showing one needs a chart under the mouse.
    case I::ChartBorder: return {true, (S.ChartActive && S.BorderShown) || ChartAtMouse};
    // A view without a chart has no positions: the rest of the menu is left out.
    case I::GPS:
    case I::Properties: return {S.Calibrated, true};
    case I::FindGPS: return {S.Calibrated, S.CanPan && S.PositionValid};
    case I::SetGPS: return {S.Calibrated, S.CommunicationClosed};
    case I::SetTrackingPosition: return {S.Calibrated, S.TrackingActive && !S.AutoCursor};
    default: return {};
  }
}

QString ViewerPopupCaption(TViewerPopupItem Item, const TViewerPopupState& S) {
  if (Item == I::ChartBorder && S.ChartActive && S.BorderShown) return LangStr(HideBorder);
  return LangStr(Captions[int(Item)]);
}
