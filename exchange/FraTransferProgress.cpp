/*
 * Shows the progress of a GPS transfer from the TTransferProgress records that the wizard passes
 * to ShowProgress. Mode 2 routes records to the download path and any other mode to the upload
 * path. A record with stage 0 sets up which panels are visible. Records with stages 1 to 4 update
 * the bars, the stage text and the counts for the current stage. FLastStage remembers the previous
 * record's stage, so the stage text is rewritten only when the stage changes.
 */
#include "FraTransferProgress.h"

#include <core/KvImage.h>
#include <core/KvLibDevices.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvProgress.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgTransfer.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

namespace {

constexpr TLanguageStrings TextDownloading = {"Downloading", "Downloaden", "Herunterladen", "Téléchargement",
                                              "Descargando", "Download", "Henter", "Hämtar"};
constexpr TLanguageStrings TextUploading = {"Uploading", "Uploaden", "Hochladen", "Envoi",
                                            "Enviando", "Caricamento", "Sender", "Skickar"};
constexpr TLanguageStrings TextWaypoints = {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints",
                                            "Waypoints", "Waypoint", "Waypoints", "Waypoints"};
constexpr TLanguageStrings TextRoutes = {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"};
constexpr TLanguageStrings TextRoutePoints = {"Route points", "Routepunten", "Routenpunkte", "Points de route",
                                              "Puntos de ruta", "Punti della rotta", "Rutepunkter", "Ruttpunkter"};
constexpr TLanguageStrings TextTracks = {"Tracks", "Tracks", "Tracks", "Traces", "Tracks", "Tracce", "Spor", "Spår"};
constexpr TLanguageStrings TextTrackPoints = {"Track points", "Trackpunten", "Trackpunkte", "Points de trace",
                                              "Puntos de track", "Punti della traccia", "Sporpunkter", "Spårpunkter"};
constexpr TLanguageStrings TextUploadingToGPS = {"Uploading to GPS...", "Uploaden naar GPS...",
                                                 "Hochladen zum GPS...", "Envoi vers le GPS...",
                                                 "Enviando al GPS...", "Caricamento sul GPS...",
                                                 "Sender til GPS...", "Skickar till GPS..."};
constexpr TLanguageStrings TextTotalProgress = {"Total progress", "Totale voortgang", "Gesamtfortschritt",
                                                "Progression totale", "Progreso total", "Avanzamento totale",
                                                "Samlet fremskridt", "Totalt förlopp"};
constexpr TLanguageStrings TextDownloadWait = {
    "Download in progress. Please wait...", "Bezig met downloaden. Even geduld...",
    "Herunterladen läuft. Bitte warten...", "Téléchargement en cours. Veuillez patienter...",
    "Descarga en curso. Espere, por favor...", "Download in corso. Attendere...",
    "Hentning i gang. Vent venligst...", "Hämtning pågår. Vänta..."};
constexpr TLanguageStrings TextStartTransfer = {
    "Please start the data transfer on your %s GPS...", "Start de gegevensoverdracht op uw %s GPS...",
    "Bitte starten Sie die Datenübertragung auf Ihrem %s GPS...",
    "Veuillez lancer le transfert de données sur votre GPS %s...",
    "Inicie la transferencia de datos en su GPS %s...", "Avviare il trasferimento dati sul GPS %s...",
    "Start dataoverførslen på din %s GPS...", "Starta dataöverföringen på din %s GPS..."};
constexpr TLanguageStrings TextWaiting = {
    "Waiting for data to be received from your %s GPS...", "Wachten op gegevens van uw %s GPS...",
    "Warten auf Daten von Ihrem %s GPS...", "En attente des données de votre GPS %s...",
    "Esperando datos de su GPS %s...", "In attesa dei dati dal GPS %s...",
    "Venter på data fra din %s GPS...", "Väntar på data från din %s GPS..."};
// Stages 1..4, download and upload.
constexpr TLanguageStrings TextStages[2][4] = {
    {{"Downloading proximity waypoints...", "Naderingswaypoints downloaden...",
      "Annäherungswegpunkte werden heruntergeladen...", "Téléchargement des waypoints de proximité...",
      "Descargando waypoints de proximidad...", "Download dei waypoint di prossimità...",
      "Henter nærhedswaypoints...", "Hämtar närhetswaypoints..."},
     {"Downloading waypoints...", "Waypoints downloaden...", "Wegpunkte werden heruntergeladen...",
      "Téléchargement des waypoints...", "Descargando waypoints...", "Download dei waypoint...", "Henter waypoints...",
      "Hämtar waypoints..."},
     {"Downloading routes...", "Routes downloaden...", "Routen werden heruntergeladen...",
      "Téléchargement des routes...", "Descargando rutas...", "Download delle rotte...", "Henter ruter...",
      "Hämtar rutter..."},
     {"Downloading tracks...", "Tracks downloaden...", "Tracks werden heruntergeladen...",
      "Téléchargement des traces...", "Descargando tracks...", "Download delle tracce...", "Henter spor...",
      "Hämtar spår..."}},
    {{"Uploading proximity waypoints...", "Naderingswaypoints uploaden...", "Annäherungswegpunkte werden hochgeladen...",
      "Envoi des waypoints de proximité...", "Enviando waypoints de proximidad...",
      "Caricamento dei waypoint di prossimità...", "Sender nærhedswaypoints...", "Skickar närhetswaypoints..."},
     {"Uploading waypoints...", "Waypoints uploaden...", "Wegpunkte werden hochgeladen...", "Envoi des waypoints...",
      "Enviando waypoints...", "Caricamento dei waypoint...", "Sender waypoints...", "Skickar waypoints..."},
     {"Uploading routes...", "Routes uploaden...", "Routen werden hochgeladen...", "Envoi des routes...",
      "Enviando rutas...", "Caricamento delle rotte...", "Sender ruter...", "Skickar rutter..."},
     {"Uploading tracks...", "Tracks uploaden...", "Tracks werden hochgeladen...", "Envoi des traces...",
      "Enviando tracks...", "Caricamento delle tracce...", "Sender spor...", "Skickar spår..."}}};

// Every panel starts hidden; the stage-0 record decides which ones appear. The content layout's
// margins are cleared so the rows line up with the tab's own margins.
QWidget* AddPanel(QVBoxLayout* Parent, QLayout* Content) {
  auto* P = new QWidget;
  Content->setContentsMargins(0, 0, 0, 0);
  P->setLayout(Content);
  P->setVisible(false);
  Parent->addWidget(P);
  return P;
}

}  // namespace

// Builds, from top to bottom: the status text with its icon, the transfer bar, the total caption
// and bar, and the five count rows. The five caption entries match the order of FCounts and of the
// counts read in ShowCountPanels.
TFrameTransferProgress::TFrameTransferProgress(int Mode, QWidget* Parent) : TFrameScaled(Parent), FMode(Mode) {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  FPageControl = new QTabWidget;
  Outer->addWidget(FPageControl);
  auto* Tab = new QWidget;
  FPageControl->addTab(Tab, LangStr(Mode == 2 ? TextDownloading : TextUploading));
  auto* Layout = new QVBoxLayout(Tab);
  Layout->setContentsMargins(16, 16, 16, 16);
  Layout->setSpacing(8);

  auto* Transfer = new QHBoxLayout;
  FImageInformation = new TImage;
  QImage Icon;
  LoadMessageIcon(mtInformation, true, 32, Icon, false);
  FImageInformation->SetPicture(Icon);
  RegisterNightScreenImage(NightScreen(), FImageInformation, true);
  FLabelTransferProgress = new QLabel;
  FLabelTransferProgress->setWordWrap(true);
  QFont Bold = FLabelTransferProgress->font();
  Bold.setBold(true);
  FLabelTransferProgress->setFont(Bold);
  Transfer->addWidget(FImageInformation);
  Transfer->addWidget(FLabelTransferProgress, 1);
  FPanelTransferProgress = AddPanel(Layout, Transfer);

  auto* Bar = new QHBoxLayout;
  FProgressBarTransfer = new QProgressBar;
  FProgressBarTransfer->setTextVisible(false);
  Bar->addWidget(FProgressBarTransfer);
  FPanelTransferProgressBar = AddPanel(Layout, Bar);

  auto* Total = new QHBoxLayout;
  FLabelTotalProgress = new QLabel(LangStr(TextTotalProgress));
  Total->addWidget(FLabelTotalProgress);
  FPanelTotalProgress = AddPanel(Layout, Total);
  auto* TotalBar = new QHBoxLayout;
  FProgressBarTotal = new QProgressBar;
  FProgressBarTotal->setTextVisible(false);
  TotalBar->addWidget(FProgressBarTotal);
  FPanelTotalProgressBar = AddPanel(Layout, TotalBar);

  Layout->addSpacing(8);
  const TLanguageStrings* Captions[] = {&TextWaypoints, &TextRoutes, &TextRoutePoints, &TextTracks, &TextTrackPoints};
  for (size_t I = 0; I < FCounts.size(); ++I) {
    auto* Row = new QHBoxLayout;
    FCounts[I].Caption = new QLabel(LangStr(*Captions[I]) + QLatin1Char(':'));
    FCounts[I].Caption->setMinimumWidth(140);
    FCounts[I].Value = new QLabel;
    Row->addWidget(FCounts[I].Caption);
    Row->addWidget(FCounts[I].Value, 1);
    FCounts[I].Panel = AddPanel(Layout, Row);
  }
  Layout->addStretch(1);
}

// Unregisters the icon registered in the constructor.
TFrameTransferProgress::~TFrameTransferProgress() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }

void TFrameTransferProgress::ShowProgress(const TTransferProgress& Record,
                                          const INavMsgTransferDevice* TransferDevice) {
  // No event processing here: the transfer device reports through the event loop already.
  if (FMode == 2)
    UpdateProgress(Record, TransferDevice);
  else
    UploadProgress(Record);
}

// Stages outside 1 to 4 give an empty string.
QString TFrameTransferProgress::StageText(int Stage) const {
  if (Stage < 1 || Stage > 4) return {};
  return LangStr(TextStages[FMode == 2 ? 0 : 1][Stage - 1]);
}

// A negative count in the stage-0 record hides its row, so only counts that take part in the
// transfer get a row. The visible values start empty and are filled by ShowCounts.
void TFrameTransferProgress::ShowCountPanels(const TTransferProgress& Record) {
  const int32_t Counts[] = {Record.WaypointCount, Record.RouteCount, Record.RoutePointCount, Record.TrackCount,
                            Record.TrackPointCount};
  for (size_t I = 0; I < FCounts.size(); ++I) {
    FCounts[I].Panel->setVisible(Counts[I] >= 0);
    FCounts[I].Value->clear();
  }
}

// Fills only the rows of the current stage. Stages 1 and 2 both write the waypoint row, so
// proximity waypoints and plain waypoints share one counter row.
void TFrameTransferProgress::ShowCounts(const TTransferProgress& Record) {
  const auto Show = [&](int Index, int32_t Value) { FCounts[static_cast<size_t>(Index)].Value->setNum(Value); };
  switch (Record.Stage) {
    case 1:
    case 2: Show(0, Record.WaypointCount); break;
    case 3:
      Show(1, Record.RouteCount);
      Show(2, Record.RoutePointCount);
      break;
    case 4:
      Show(3, Record.TrackCount);
      Show(4, Record.TrackPointCount);
      break;
    default: break;
  }
}

// Stage 0 reveals both bars and the total panels, unlike the download path.
void TFrameTransferProgress::UploadProgress(const TTransferProgress& Record) {
  if (Record.Stage == 0) {
    FLabelTransferProgress->setText(LangStr(TextUploadingToGPS));
    FPanelTransferProgress->setVisible(true);
    FPanelTransferProgressBar->setVisible(true);
    FPanelTotalProgress->setVisible(true);
    FPanelTotalProgressBar->setVisible(true);
    ShowCountPanels(Record);
  } else {
    // A negative maximum is clamped to 0. A QProgressBar with range 0 to 0 shows a busy indicator
    // instead of a fill.
    FProgressBarTransfer->setRange(0, std::max(0, Record.TransferMax));
    FProgressBarTransfer->setValue(Record.TransferPosition);
    FProgressBarTotal->setRange(0, std::max(0, Record.TotalMax));
    FProgressBarTotal->setValue(Record.TotalPosition);
    if (Record.Stage != FLastStage) FLabelTransferProgress->setText(StageText(Record.Stage));
    ShowCounts(Record);
  }
  FLastStage = Record.Stage;
}

// On a Garmin USB port only the waiting text is shown at stage 0. Later records change nothing
// except FLastStage, so no bars or counts appear for that port.
void TFrameTransferProgress::UpdateProgress(const TTransferProgress& Record,
                                            const INavMsgTransferDevice* TransferDevice) {
  const INavMsgDevice* Port = TransferDevice ? TransferDevice->GetPort() : nullptr;
  if (Port && Port->GetKind() == NavMsgPortGarminUSB) {
    if (Record.Stage == 0) {
      FLabelTransferProgress->setText(LangStr(TextDownloadWait));
      FPanelTransferProgress->setVisible(true);
    }
    FLastStage = Record.Stage;
    return;
  }
  if (Record.Stage == 0) {
    // Without a transfer device the brand defaults to 1, which takes the "start the transfer on
    // your GPS" wording.
    const int32_t Brand = TransferDevice ? TransferDevice->GetBrand() : 1;
    // For brands 1, 2 and 5 the user is asked to start sending on the device. Other brands get the
    // "waiting for data" text. In both cases "%s" becomes the brand name.
    const bool SendsItself = Brand == 1 || Brand == 2 || Brand == 5;
    FLabelTransferProgress->setText(
        LangStr(SendsItself ? TextStartTransfer : TextWaiting).replace(QLatin1String("%s"), NavMsgDeviceBrandToStr(Brand)));
    FPanelTransferProgress->setVisible(true);
    // The transfer bar appears only when a maximum is known. The total panels are never shown when
    // downloading.
    FPanelTransferProgressBar->setVisible(Record.TransferMax >= 0);
    ShowCountPanels(Record);
  } else {
    if (Record.Stage != FLastStage) FLabelTransferProgress->setText(StageText(Record.Stage));
    ShowCounts(Record);
    // When there is no maximum, the bar keeps its previous range and value.
    if (Record.TransferMax >= 0) {
      FProgressBarTransfer->setRange(0, Record.TransferMax);
      FProgressBarTransfer->setValue(Record.TransferPosition);
    }
  }
  // Stored last, so that the comparison on the next record sees this record's stage.
  FLastStage = Record.Stage;
}
