/*
 * Runs the "check for updates" dialog against a TPUSClient whose callbacks drive it in two stages.
 * In stage 0 the Check button asks for the version; when the version is newer, the header is
 * filled and the release history is requested. Once the history arrives, ShowHistory moves to
 * stage 1. In stage 1 the Download button checks the destination folder, swaps the panels for a
 * progress bar and requests the update file. The client's done callback closes the dialog through
 * Fail, or through accept once a file arrived. The static Execute then offers to open the file's
 * folder.
 */
#include "FrmCheckUpdates.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/HTMLBrowser.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvLibBinding.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageListModel.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Root index passed with KeyUpdate to the app registry calls that read and write the remembered
// destination folder.
constexpr int RootProgram = 1;
const QString KeyUpdate = QStringLiteral("Desktop\\Update");
// Release-history anchor codes, indexed by language number minus one, in the same order as the
// eight texts of every TLanguageStrings below.
const char* const Codes[] = {"EN", "NL", "DE", "FR", "SP", "IT", "DK", "SW"};

// Each TLanguageStrings holds eight texts in the language order of Codes; LangStr picks one for
// the dialog.
const TLanguageStrings TextCaption = {"Check for updates", "Controleren op updates", "Nach Updates suchen",
                                      "Rechercher des mises à jour", "Buscar actualizaciones", "Verifica aggiornamenti",
                                      "Søg efter opdateringer", "Sök efter uppdateringar"};
// The %1 is filled with FTitle in SetLanguageTexts.
const TLanguageStrings TextUpdateText = {
    "%1 can check for updates on the internet. To use this function you need to have an active internet connection.",
    "%1 kan op internet controleren op updates. Hiervoor hebt u een actieve internetverbinding nodig.",
    "%1 kann im Internet nach Updates suchen. Dazu benötigen Sie eine aktive Internetverbindung.",
    "%1 peut rechercher des mises à jour sur Internet. Cette fonction nécessite une connexion Internet active.",
    "%1 puede buscar actualizaciones en Internet. Para usar esta función necesita una conexión a Internet activa.",
    "%1 può verificare la presenza di aggiornamenti su Internet. Per questa funzione serve una connessione Internet attiva.",
    "%1 kan søge efter opdateringer på internettet. Det kræver en aktiv internetforbindelse.",
    "%1 kan söka efter uppdateringar på internet. Det kräver en aktiv internetanslutning."};
// Starts mid-sentence because ClientCommandDone puts the version word and number in front of it.
const TLanguageStrings TextHeader = {
    "of %1 is now available. Click 'Download' to download and install this new version.",
    "van %1 is nu beschikbaar. Klik op 'Downloaden' om deze nieuwe versie te downloaden en te installeren.",
    "von %1 ist jetzt verfügbar. Klicken Sie auf 'Herunterladen', um diese neue Version herunterzuladen und zu installieren.",
    "de %1 est maintenant disponible. Cliquez sur 'Télécharger' pour télécharger et installer cette nouvelle version.",
    "de %1 ya está disponible. Haga clic en 'Descargar' para descargar e instalar esta nueva versión.",
    "di %1 è ora disponibile. Fare clic su 'Scarica' per scaricare e installare questa nuova versione.",
    "af %1 er nu tilgængelig. Klik på 'Hent' for at hente og installere denne nye version.",
    "av %1 finns nu. Klicka på 'Hämta' för att hämta och installera den nya versionen."};
const TLanguageStrings TextVersion = {"Version", "Versie", "Version", "Version", "Versión", "Versione", "Version", "Version"};
const TLanguageStrings TextCheck = {"Check", "Controleren", "Prüfen", "Vérifier", "Comprobar", "Verifica", "Søg", "Sök"};
const TLanguageStrings TextDownload = {"Download", "Downloaden", "Herunterladen", "Télécharger", "Descargar",
                                       "Scarica", "Hent", "Hämta"};
const TLanguageStrings TextLanguage = {"Show Release History in:", "Versiegeschiedenis tonen in:",
                                       "Versionsgeschichte anzeigen in:", "Afficher l'historique des versions en :",
                                       "Mostrar el historial de versiones en:", "Mostra la cronologia delle versioni in:",
                                       "Vis versionshistorik på:", "Visa versionshistorik på:"};
const TLanguageStrings TextDstFolder = {
    "The update file will be saved in the following folder:", "Het updatebestand wordt in de volgende map opgeslagen:",
    "Die Update-Datei wird in folgendem Ordner gespeichert:", "Le fichier de mise à jour sera enregistré dans le dossier suivant :",
    "El archivo de actualización se guardará en la siguiente carpeta:", "Il file di aggiornamento verrà salvato nella cartella seguente:",
    "Opdateringsfilen gemmes i følgende mappe:", "Uppdateringsfilen sparas i följande mapp:"};
const TLanguageStrings TextBrowse = {"Browse...", "Bladeren...", "Durchsuchen...", "Parcourir...", "Examinar...",
                                     "Sfoglia...", "Gennemse...", "Bläddra..."};
// Shown through Fail when the server reports no version or one not newer than the running one.
const TLanguageStrings TextLatest = {"You already have the latest version", "U hebt al de nieuwste versie",
                                     "Sie haben bereits die neueste Version", "Vous avez déjà la dernière version",
                                     "Ya tiene la versión más reciente", "Si dispone già della versione più recente",
                                     "Du har allerede den nyeste version", "Du har redan den senaste versionen"};
const TLanguageStrings TextNoInfo = {"No additional version information.", "Geen aanvullende versie-informatie.",
                                     "Keine weiteren Versionsinformationen.", "Aucune information de version supplémentaire.",
                                     "No hay más información de la versión.", "Nessuna ulteriore informazione sulla versione.",
                                     "Ingen yderligere versionsoplysninger.", "Ingen ytterligare versionsinformation."};
const TLanguageStrings TextNoFolder = {
    "The specified destination folder does not exist. Please specify an existing destination folder.",
    "De opgegeven doelmap bestaat niet. Geef een bestaande doelmap op.",
    "Der angegebene Zielordner existiert nicht. Bitte geben Sie einen vorhandenen Zielordner an.",
    "Le dossier de destination indiqué n'existe pas. Veuillez indiquer un dossier existant.",
    "La carpeta de destino indicada no existe. Indique una carpeta existente.",
    "La cartella di destinazione indicata non esiste. Indicare una cartella esistente.",
    "Den angivne destinationsmappe findes ikke. Angiv en eksisterende mappe.",
    "Den angivna målmappen finns inte. Ange en befintlig mapp."};
// Shown when the update-file command ends without a size of at least one byte.
const TLanguageStrings TextNotFound = {
    "The update could not be found on the server. Please try again later.",
    "De update is niet gevonden op de server. Probeer het later opnieuw.",
    "Das Update wurde auf dem Server nicht gefunden. Bitte versuchen Sie es später erneut.",
    "La mise à jour est introuvable sur le serveur. Veuillez réessayer plus tard.",
    "No se encontró la actualización en el servidor. Inténtelo más tarde.",
    "L'aggiornamento non è stato trovato sul server. Riprovare più tardi.",
    "Opdateringen blev ikke fundet på serveren. Prøv igen senere.",
    "Uppdateringen hittades inte på servern. Försök igen senare."};
// Shown only when Cancel stops a client that is still busy in stage 1, which is the download.
const TLanguageStrings TextAborted = {"The download of the update was aborted", "Het downloaden van de update is afgebroken",
                                      "Das Herunterladen des Updates wurde abgebrochen", "Le téléchargement de la mise à jour a été interrompu",
                                      "Se interrumpió la descarga de la actualización", "Il download dell'aggiornamento è stato interrotto",
                                      "Hentningen af opdateringen blev afbrudt", "Hämtningen av uppdateringen avbröts"};
const TLanguageStrings TextComplete = {"Complete", "Voltooid", "Abgeschlossen", "Terminé", "Completado", "Completato",
                                       "Fuldført", "Klart"};
// The downloaded file is never started by the program: the user may open its folder instead.
const TLanguageStrings TextCompleted = {
    "The download of the update has completed and stored as:\r\n\r\n\"%1\"\r\n\r\nDo you want to open its folder now?",
    "De update is gedownload en opgeslagen als:\r\n\r\n\"%1\"\r\n\r\nWilt u de map nu openen?",
    "Das Update wurde heruntergeladen und gespeichert als:\r\n\r\n\"%1\"\r\n\r\nMöchten Sie den Ordner jetzt öffnen?",
    "La mise à jour a été téléchargée et enregistrée sous :\r\n\r\n\"%1\"\r\n\r\nVoulez-vous ouvrir son dossier maintenant ?",
    "La actualización se ha descargado y guardado como:\r\n\r\n\"%1\"\r\n\r\n¿Desea abrir su carpeta ahora?",
    "L'aggiornamento è stato scaricato e salvato come:\r\n\r\n\"%1\"\r\n\r\nAprire ora la sua cartella?",
    "Opdateringen er hentet og gemt som:\r\n\r\n\"%1\"\r\n\r\nVil du åbne mappen nu?",
    "Uppdateringen har hämtats och sparats som:\r\n\r\n\"%1\"\r\n\r\nVill du öppna mappen nu?"};

// Passes an RGB value through the night screen's conversion, drops the top byte and gives six
// upper-case hex digits, zero-padded; a converted 0x203040 gives "203040".
QString NightHex(INightScreen* Screen, uint32_t Rgb) {
  return QStringLiteral("%1").arg(Screen->ConvertRGB(Rgb) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// Maps a language number to its anchor code: 1 gives "EN", 2 gives "NL"; 0, 9 or a negative number
// give an empty string.
QString ReleaseHistoryLanguageCode(int Language) {
  return Language >= 1 && Language <= 8 ? QString::fromLatin1(Codes[Language - 1]) : QString();
}

// Upper-cases before comparing, so "nl" gives 2; an unknown code gives 0, which ShowHistory uses
// to skip an anchor.
int ReleaseHistoryLanguageFromCode(const QString& Code) {
  const QString Upper = Code.toUpper();
  for (int I = 0; I < 8; ++I)
    if (Upper == QLatin1String(Codes[I])) return I + 1;
  return 0;
}

// The form lives in its own block, so its destructor cancels the client before the completion box
// appears; only the file name leaves the block.
bool TFormCheckUpdates::Execute() {
  const QString Title = QGuiApplication::applicationDisplayName();
  QString File;
  {
    TFormCheckUpdates Form(Title, QApplication::activeWindow());
    Form.exec();
    File = Form.DownloadedFile();
  }
  // An empty name means the dialog was cancelled, failed or never finished a download, because
  // DownloadedFile is empty unless FDownloaded was set.
  if (File.isEmpty()) return false;
  if (MessageDlgWithCaption(LangStr(TextComplete), LangStr(TextCompleted).arg(QDir::toNativeSeparators(File)),
                            mtInformation, {mbYes, mbNo}, 0) == mrYes)
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(File).absolutePath()));
  // Both paths return false; the update is never run, and the user can only have its folder
  // opened.
  return false;
}

// Builds two stacked pages: page 0 holds the introduction text and page 1 holds the header,
// history, language row, destination row and a progress panel that starts hidden. The
// Download/Check and Cancel buttons sit below both pages.
TFormCheckUpdates::TFormCheckUpdates(const QString& Title, QWidget* Parent)
    : TFormScaled(Parent), FTitle(Title), FClient(new TPUSClient(this)) {
  auto* Main = new QVBoxLayout(this);
  FPages = new QStackedWidget(this);
  auto* Page1 = new QWidget(FPages);
  auto* Page1Layout = new QVBoxLayout(Page1);
  FLabelUpdateText = new QLabel(Page1);
  FLabelUpdateText->setWordWrap(true);
  Page1Layout->addWidget(FLabelUpdateText);
  Page1Layout->addStretch(1);
  auto* Page2 = new QWidget(FPages);
  auto* Page2Layout = new QVBoxLayout(Page2);
  Page2Layout->setContentsMargins(0, 0, 0, 0);
  FLabelHeader = new QLabel(Page2);
  FLabelHeader->setWordWrap(true);
  Page2Layout->addWidget(FLabelHeader);
  FPanelHistory = new QWidget(Page2);
  auto* HistoryLayout = new QVBoxLayout(FPanelHistory);
  HistoryLayout->setContentsMargins(0, 0, 0, 0);
  // No folders allowed: the server's page loads no pictures, styles or links of its own.
  FHTMLViewer = new THTMLBrowser(FPanelHistory);
  FHTMLViewer->setMinimumHeight(220);
  HistoryLayout->addWidget(FHTMLViewer);
  Page2Layout->addWidget(FPanelHistory, 1);
  FPanelLanguage = new QWidget(Page2);
  auto* LanguageRow = new QHBoxLayout(FPanelLanguage);
  LanguageRow->setContentsMargins(0, 0, 0, 0);
  FLabelLanguage = new QLabel(FPanelLanguage);
  FComboBoxLanguage = new QComboBox(FPanelLanguage);
  FComboBoxLanguage->setIconSize(QSize(24, 16));
  FLabelLanguage->setBuddy(FComboBoxLanguage);
  LanguageRow->addWidget(FLabelLanguage);
  LanguageRow->addWidget(FComboBoxLanguage);
  LanguageRow->addStretch(1);
  Page2Layout->addWidget(FPanelLanguage);
  FPanelDestination = new QWidget(Page2);
  auto* DestLayout = new QVBoxLayout(FPanelDestination);
  DestLayout->setContentsMargins(0, 0, 0, 0);
  FLabelDstFolder = new QLabel(FPanelDestination);
  auto* DestRow = new QHBoxLayout;
  FEditDstFolder = new QLineEdit(FPanelDestination);
  FButtonBrowse = new QPushButton(FPanelDestination);
  DestRow->addWidget(FEditDstFolder, 1);
  DestRow->addWidget(FButtonBrowse);
  DestLayout->addWidget(FLabelDstFolder);
  DestLayout->addLayout(DestRow);
  Page2Layout->addWidget(FPanelDestination);
  FPanelProgress = new QWidget(Page2);
  auto* ProgressLayout = new QVBoxLayout(FPanelProgress);
  ProgressLayout->setContentsMargins(0, 0, 0, 0);
  FLabelProgress = new QLabel(FPanelProgress);
  FProgressBar = new QProgressBar(FPanelProgress);
  ProgressLayout->addWidget(FLabelProgress);
  ProgressLayout->addWidget(FProgressBar);
  ProgressLayout->addStretch(1);
  Page2Layout->addWidget(FPanelProgress);
  // The progress panel replaces the header, language, destination and history panels only once a
  // download starts.
  FPanelProgress->hide();
  FPages->addWidget(Page1);
  FPages->addWidget(Page2);
  Main->addWidget(FPages, 1);
  auto* Buttons = new QHBoxLayout;
  FButtonDownload = new QPushButton(this);
  FButtonCancel = new QPushButton(this);
  // As the default button, Enter starts the check and later the download.
  FButtonDownload->setDefault(true);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonDownload);
  Buttons->addWidget(FButtonCancel);
  Main->addLayout(Buttons);
  resize(560, 420);

  // Starts with the folder kept from the last Browse, or the user's documents folder when none is
  // kept.
  FEditDstFolder->setText(AppRegReadStringDef(GetAppReg(), RootProgram, KeyUpdate, QStringLiteral("DstFolder"),
                                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
  // Every client event goes through these members; the version callback only stores the info,
  // which ClientCommandDone then judges when pcReqVersion completes.
  FClient->OnCommandDone = [this](TPUSCommand Command, int32_t Result) { ClientCommandDone(Command, Result); };
  FClient->OnRequestVersion = [this](int, int, const TPUSVersionInfo& Info) { FVersion = Info; };
  FClient->OnRequestHistory = [this](const QString& History) { ClientRequestHistory(History); };
  FClient->OnRequestUpdateFile = [this](int64_t Progress, int64_t Size, int, int, const TGUID&, const QString& Name) {
    ClientRequestUpdateFile(Progress, Size, Name);
  };
  connect(FButtonDownload, &QPushButton::clicked, this, [this] { ButtonDownloadClick(); });
  connect(FButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  connect(FButtonBrowse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
  // activated fires only on a user's choice; ShowHistory calls ComboBoxLanguageSelect itself after
  // filling the list.
  connect(FComboBoxLanguage, &QComboBox::activated, this, [this] { ComboBoxLanguageSelect(); });
  SetLanguageTexts();
}

// Stops any request still running before the client, a child of the form, is destroyed with it.
TFormCheckUpdates::~TFormCheckUpdates() { FClient->Cancel(); }

// Safe to call again when the language changes; the Download button's text depends on FStage, so
// it reads "Check" before the history is shown and "Download" after.
void TFormCheckUpdates::SetLanguageTexts() {
  setWindowTitle(LangStr(TextCaption));
  FLabelUpdateText->setText(LangStr(TextUpdateText).arg(FTitle));
  FLabelHeader->setText(LangStr(TextHeader).arg(FTitle));
  FButtonDownload->setText(LangStr(FStage == 0 ? TextCheck : TextDownload));
  FButtonCancel->setText(LangStr(HarvexTexts::Cancel));
  FLabelLanguage->setText(LangStr(TextLanguage));
  FLabelDstFolder->setText(LangStr(TextDstFolder));
  FButtonBrowse->setText(LangStr(TextBrowse));
}

// Hiding first keeps the dialog from showing behind the message; reject ends exec with FDownloaded
// still false, so Execute gets no file.
void TFormCheckUpdates::Fail(const QString& Text, int Type) {
  hide();
  MessageDlgWithCaption(FTitle, Text, static_cast<TMsgDlgType>(Type), {mbOK}, 0);
  reject();
}

// An empty GUID is sent when no program info is available.
void TFormCheckUpdates::ButtonDownloadClick() {
  IProgInfo* Info = GetProgInfo();
  const TGUID Product = Info ? ProgInfoProductGUID(Info) : TGUID{};
  // Stage 0: the button stays disabled until ShowHistory enables it again, which only happens if
  // the version check and history request succeed.
  if (FStage == 0) {
    FButtonDownload->setEnabled(false);
    FClient->RequestVersion(Product);
    return;
  }
  // Stage 1 from here: the folder is checked before anything on screen changes, so a refused
  // folder leaves the page as it was.
  const QString Folder = FEditDstFolder->text();
  // Looked at off the UI thread: the kept folder may lie on a share that stopped answering.
  if (const QString Refusal = FolderRefusal(Folder, LangStr(TextNoFolder)); !Refusal.isEmpty()) {
    MessageDlgWithCaption(FTitle, Refusal, mtWarning, {mbOK}, 0);
    return;
  }
  // Only the progress panel stays visible; label and bar are reset for the new transfer.
  FButtonDownload->setEnabled(false);
  FLabelHeader->hide();
  FPanelLanguage->hide();
  FPanelDestination->hide();
  FPanelHistory->hide();
  FPanelProgress->show();
  FLabelProgress->clear();
  FProgressBar->setValue(0);
  FClient->SetDownloadFolder(Folder);
  FClient->RequestUpdateFile(Product);
}

// Busy is read before Cancel, because after Cancel the client would no longer report the request
// that was stopped.
void TFormCheckUpdates::ButtonCancelClick() {
  const bool Busy = FClient->IsBusy();
  if (Busy) FClient->Cancel();
  hide();
  // The abort message appears only for a download; a cancelled version or history request closes
  // silently.
  if (Busy && FStage == 1) MessageDlgWithCaption(FTitle, LangStr(TextAborted), mtWarning, {mbOK}, 0);
  reject();
}

// Only a confirmed dialog changes the edit and the registry; the cleaned path is what gets stored.
void TFormCheckUpdates::ButtonBrowseClick() {
  TBrowseFolderDialog Dialog;
  Dialog.Folder = FEditDstFolder->text();
  Dialog.Kind = bkSave;
  if (!Dialog.Execute(this)) return;
  FEditDstFolder->setText(QDir::cleanPath(Dialog.Folder));
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), RootProgram, KeyUpdate, QStringLiteral("DstFolder"), FEditDstFolder->text(), Error);
  // A failed registry write is raised as an exception after the edit already holds the new folder.
  if (Error) RaiseKvError(Error);
}

// Called when each client command ends; any nonzero Result ends the dialog with the client's text
// for that code, whatever the command was.
void TFormCheckUpdates::ClientCommandDone(TPUSCommand Command, int32_t Result) {
  if (Result != 0) {
    Fail(FClient->GetErrorMessage(Result), mtWarning);
    return;
  }
  IProgInfo* Info = GetProgInfo();
  switch (Command) {
    case pcReqVersion:
      // The version counts as absent when both Version and DateA are zero. Without program info
      // the running version counts as 0, so any nonzero Version is newer; otherwise a Version
      // equal to or below the running one means there is no update.
      if ((FVersion.Version == 0 && FVersion.DateA == 0) || FVersion.Version <= (Info ? ProgInfoVersion(Info) : 0u)) {
        Fail(LangStr(TextLatest), mtInformation);
        return;
      }
      // Overwrites the header set by SetLanguageTexts with "Version", the number with four parts,
      // and the sentence that starts with "of".
      FLabelHeader->setText(LangStr(TextVersion) + QLatin1Char(' ') + VersionToStr(FVersion.Version, 4) +
                            QLatin1Char(' ') + LangStr(TextHeader).arg(QStringLiteral("Harvex 4")));
      // The history request's result reaches ClientRequestHistory first and then pcReqHistory
      // here, which calls ShowHistory.
      FClient->RequestHistory(Info ? ProgInfoProductGUID(Info) : TGUID{});
      return;
    case pcReqHistory:
      ShowHistory();
      return;
    case pcReqUpdateFile:
      // FFileSize was last set by ClientRequestUpdateFile; a size below one, or no progress
      // callback at all, means the server had no file.
      if (FFileSize < 1) {
        Fail(LangStr(TextNotFound), mtWarning);
        return;
      }
      // Marks the file as complete, so DownloadedFile returns its name to Execute once accept has
      // closed the dialog.
      FDownloaded = true;
      accept();
      return;
    default:
      return;
  }
}

// Stores the history and, while the night screen is active, tints it: the viewer's base colour
// becomes converted white, made opaque, and listed colour words and hex values in the page are
// swapped for their converted hex.
void TFormCheckUpdates::ClientRequestHistory(const QString& History) {
  FHistory = History;
  INightScreen* Screen = NightScreen();
  // Without an active night screen the history is shown as received.
  if (!Screen || !Screen->IsActive()) return;
  QPalette Palette = FHTMLViewer->palette();
  Palette.setColor(QPalette::Base, QColor::fromRgb(Screen->ConvertRGB(0xFFFFFFu) | 0xFF000000u));
  FHTMLViewer->setPalette(Palette);
  const QString White = NightHex(Screen, 0xFFFFFF);
  FHistory.replace(QStringLiteral("white"), White, Qt::CaseInsensitive);
  FHistory.replace(QStringLiteral("#FFFFFF"), White, Qt::CaseInsensitive);
  FHistory.replace(QStringLiteral("#F0F0F0"), NightHex(Screen, 0xF0F0F0), Qt::CaseInsensitive);
  // Each listed colour is matched as "#" plus six lower-case hex digits, compared without case, so
  // "#FF0000" in the page matches 0xFF0000.
  for (const uint32_t Rgb : {0x00FF00u, 0xFFFF80u, 0xFF80FFu, 0xFF0000u, 0xA0A0FFu})
    FHistory.replace(QStringLiteral("#%1").arg(Rgb, 6, 16, QLatin1Char('0')), NightHex(Screen, Rgb), Qt::CaseInsensitive);
}

// The item's data holds the language number, which findData and ComboBoxLanguageSelect read back.
void TFormCheckUpdates::AddLanguageItem(int Language) {
  FComboBoxLanguage->addItem(QIcon(LanguageFlag(Language)), LanguageLocalName(Language), Language);
}

// Enters stage 1 and shows page 1. The language list is rebuilt from the anchors in the history
// each time.
void TFormCheckUpdates::ShowHistory() {
  FStage = 1;
  FPages->setCurrentIndex(1);
  FComboBoxLanguage->clear();
  // A history of fewer than two characters counts as none: the history and language panels are
  // hidden and the combo holds only the current language.
  if (FHistory.size() < 2) {
    FPanelLanguage->hide();
    FPanelHistory->hide();
    AddLanguageItem(GetCurrentLanguage());
    FHTMLViewer->setPlainText(LangStr(TextNoInfo));
  } else {
    FHTMLViewer->setHtml(FHistory);
    // Captures the value of a name or id attribute in an anchor tag, quoted or not, e.g. "EN" from
    // <a name="EN">.
    static const QRegularExpression Anchor(
        QStringLiteral("<a\\b[^>]*\\b(?:name|id)\\s*=\\s*[\"']?([^\"'\\s>]+)"), QRegularExpression::CaseInsensitiveOption);
    std::vector<int> Languages;
    for (auto It = Anchor.globalMatch(FHistory); It.hasNext();)
      if (const int Language = ReleaseHistoryLanguageFromCode(It.next().captured(1))) Languages.push_back(Language);
    // Added in reverse order of their place in the page: anchors EN then NL give the list NL, EN.
    for (auto It = Languages.rbegin(); It != Languages.rend(); ++It) AddLanguageItem(*It);
    // With no recognised anchor, English alone is offered.
    if (Languages.empty()) AddLanguageItem(1);
  }
  // The user's language is chosen if the page has it; otherwise the first item is chosen.
  const int Current = FComboBoxLanguage->findData(GetCurrentLanguage());
  FComboBoxLanguage->setCurrentIndex(Current >= 0 ? Current : 0);
  ComboBoxLanguageSelect();
  FButtonDownload->setText(LangStr(TextDownload));
  FButtonDownload->setEnabled(true);
}

void TFormCheckUpdates::ComboBoxLanguageSelect() {
  // An item with no valid language number gives an empty anchor name.
  FHTMLViewer->scrollToAnchor(ReleaseHistoryLanguageCode(FComboBoxLanguage->currentData().toInt()));
}

// Called for each progress report of the download; name and size are stored even when Size is
// below one, so ClientCommandDone can see the failure.
void TFormCheckUpdates::ClientRequestUpdateFile(int64_t Progress, int64_t Size, const QString& FileName) {
  FFileName = FileName;
  FFileSize = Size;
  if (Size < 1) return;
  // Progress in MiB with one decimal in the locale's format, the total from FormatByteSize, and a
  // rounded percentage: 5242880 of 10485760 bytes gives "5.0 / … (50%)".
  const QString Text = QLocale().toString(static_cast<double>(Progress) / 1048576.0, 'f', 1) + QStringLiteral(" / ") +
                       FormatByteSize(bsBytes | bsKB | bsMB, 2, false, Size) + QStringLiteral(" (") +
                       QString::number(std::lround(100.0 * static_cast<double>(Progress) / static_cast<double>(Size))) +
                       QStringLiteral("%)");
  // Compared first so that a repeated report does not reset the label.
  if (FLabelProgress->text() != Text) FLabelProgress->setText(Text);
  // The bar takes int values, so size and progress are clamped to INT32_MAX; above about 2 GiB the
  // bar is full while the label goes on counting.
  FProgressBar->setMaximum(static_cast<int>(std::min<int64_t>(Size, INT32_MAX)));
  FProgressBar->setValue(static_cast<int>(std::min<int64_t>(Progress, INT32_MAX)));
}
