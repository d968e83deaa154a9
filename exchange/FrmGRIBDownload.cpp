/*
 * Dialog that lists GRIB sources from a server, lets the user fill a source's parameters,
 * downloads the file into a folder and adds it to the GRIB manager; with an update index it
 * refreshes an existing manager file from its source instead. Control passes through callbacks:
 * the constructor requests sources, ClientCommandDone fills the list or starts the update,
 * FilenameDone creates the downloader, and DownloadDone loads and inserts the file. FNameRequest
 * and FDownloader mark the running request. SetBusy rebuilds every control's state, so each
 * handler that changes state calls it.
 */
#include "FrmGRIBDownload.h"

#include "GRIBDownloader.h"
#include "GRIBPostParams.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/GRIBLoader.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvMsgBox.h>
#include <core/KvHTMLHelp.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvException.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int HelpContext = 16004;

constexpr int RootProgram = 1;
const QString KeyDownload = QStringLiteral("GRIB\\Download");
const QString KeyValues = QStringLiteral("GRIB\\Download\\Values");
// Degrees-to-radians factor. HalfDegree is half a degree in radians: the margin CopyViewerArea
// adds on each side of the viewer area.
constexpr double DegToRad = 0.017453292519943295;
constexpr double HalfDegree = 0.008726646259971648;

const TLanguageStrings TextHelp = {"&Help (F1)", "&Help (F1)", "&Hilfe (F1)", "&Aide (F1)", "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
const TLanguageStrings TextCaption = {"GRIB download", "GRIB downloaden", "GRIB-Download", "Téléchargement GRIB",
                                      "Descarga GRIB", "Download GRIB", "GRIB-hentning", "GRIB-hämtning"};
const TLanguageStrings TextGetting = {"Getting GRIB sources from server...", "GRIB-bronnen ophalen van de server...",
                                      "GRIB-Quellen werden vom Server geholt...", "Récupération des sources GRIB sur le serveur...",
                                      "Obteniendo las fuentes GRIB del servidor...", "Recupero delle fonti GRIB dal server...",
                                      "Henter GRIB-kilder fra serveren...", "Hämtar GRIB-källor från servern..."};
const TLanguageStrings TextBrowse = {"Browse...", "Bladeren...", "Durchsuchen...", "Parcourir...", "Examinar...",
                                     "Sfoglia...", "Gennemse...", "Bläddra..."};
const TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
const TLanguageStrings TextSource = {"Source", "Bron", "Quelle", "Source", "Fuente", "Fonte", "Kilde", "Källa"};
const TLanguageStrings TextDestination = {"Destination", "Bestemming", "Zielordner", "Destination", "Destino",
                                          "Destinazione", "Destination", "Mål"};
const TLanguageStrings TextParameter = {"Parameter", "Parameter", "Parameter", "Paramètre", "Parámetro", "Parametro",
                                        "Parameter", "Parameter"};
const TLanguageStrings TextValue = {"Value", "Waarde", "Wert", "Valeur", "Valor", "Valore", "Værdi", "Värde"};
const TLanguageStrings TextFolderTitle = {"Select the GRIB files folder", "Kies de map voor GRIB-bestanden",
                                          "Ordner für GRIB-Dateien wählen", "Choisir le dossier des fichiers GRIB",
                                          "Seleccione la carpeta de archivos GRIB", "Selezionare la cartella dei file GRIB",
                                          "Vælg mappen til GRIB-filer", "Välj mappen för GRIB-filer"};
const TLanguageStrings TextDownload = {"Download", "Downloaden", "Herunterladen", "Télécharger", "Descargar",
                                       "Scarica", "Hent", "Hämta"};
const TLanguageStrings TextCancel = {"Cancel", "Annuleren", "Abbrechen", "Annuler", "Cancelar", "Annulla",
                                     "Annuller", "Avbryt"};
const TLanguageStrings TextDownloadingDots = {"Downloading...", "Bezig met downloaden...", "Wird heruntergeladen...",
                                              "Téléchargement...", "Descargando...", "Download in corso...",
                                              "Henter...", "Hämtar..."};
const TLanguageStrings TextDownloading = {"Downloading", "Downloaden", "Herunterladen", "Téléchargement",
                                          "Descargando", "Download", "Henter", "Hämtar"};
const TLanguageStrings TextBytes = {"bytes", "bytes", "Bytes", "octets", "bytes", "byte", "byte", "byte"};
const TLanguageStrings TextUnzipping = {"Unzipping...", "Uitpakken...", "Entpacken...", "Décompression...",
                                        "Descomprimiendo...", "Decompressione...", "Udpakker...", "Packar upp..."};
const TLanguageStrings TextAdding = {"Reading and adding GRIB file...", "GRIB-bestand lezen en toevoegen...",
                                     "GRIB-Datei wird gelesen und hinzugefügt...", "Lecture et ajout du fichier GRIB...",
                                     "Leyendo y añadiendo el archivo GRIB...", "Lettura e aggiunta del file GRIB...",
                                     "Læser og tilføjer GRIB-fil...", "Läser och lägger till GRIB-fil..."};
const TLanguageStrings TextNoFolder = {
    "The destination folder in which to save the GRIB files does not exist.",
    "De map waarin de GRIB-bestanden moeten worden opgeslagen bestaat niet.",
    "Der Zielordner für die GRIB-Dateien existiert nicht.",
    "Le dossier de destination des fichiers GRIB n'existe pas.",
    "La carpeta de destino de los archivos GRIB no existe.",
    "La cartella di destinazione dei file GRIB non esiste.",
    "Destinationsmappen til GRIB-filerne findes ikke.",
    "Målmappen för GRIB-filerna finns inte."};
const TLanguageStrings TextSourceGone = {
    "The source of the GRIB file you want to update is not available (anymore).",
    "De bron van het GRIB-bestand dat u wilt bijwerken is niet (meer) beschikbaar.",
    "Die Quelle der GRIB-Datei, die Sie aktualisieren möchten, ist nicht (mehr) verfügbar.",
    "La source du fichier GRIB à mettre à jour n'est pas (plus) disponible.",
    "La fuente del archivo GRIB que desea actualizar no está disponible (ya).",
    "La fonte del file GRIB da aggiornare non è (più) disponibile.",
    "Kilden til den GRIB-fil, du vil opdatere, er ikke (længere) tilgængelig.",
    "Källan till GRIB-filen du vill uppdatera är inte (längre) tillgänglig."};
const TLanguageStrings TextDownloadError = {
    "An error occurred while downloading the GRIB file.", "Er is een fout opgetreden bij het downloaden van het GRIB-bestand.",
    "Beim Herunterladen der GRIB-Datei ist ein Fehler aufgetreten.", "Une erreur s'est produite lors du téléchargement du fichier GRIB.",
    "Se produjo un error al descargar el archivo GRIB.", "Si è verificato un errore durante il download del file GRIB.",
    "Der opstod en fejl under hentning af GRIB-filen.", "Ett fel uppstod när GRIB-filen hämtades."};
const TLanguageStrings TextTooLarge = {
    "The download was stopped: the server sent more than %1 MiB, far more than a GRIB file holds.",
    "Het downloaden is gestopt: de server stuurde meer dan %1 MiB, veel meer dan een GRIB-bestand bevat.",
    "Das Herunterladen wurde abgebrochen: Der Server sandte mehr als %1 MiB, weit mehr, als eine GRIB-Datei enthält.",
    "Le téléchargement a été arrêté : le serveur a envoyé plus de %1 Mio, bien plus que ne contient un fichier GRIB.",
    "Se detuvo la descarga: el servidor envió más de %1 MiB, mucho más de lo que contiene un archivo GRIB.",
    "Il download è stato interrotto: il server ha inviato più di %1 MiB, molto più di quanto contenga un file GRIB.",
    "Hentningen blev stoppet: serveren sendte mere end %1 MiB, langt mere end en GRIB-fil indeholder.",
    "Hämtningen stoppades: servern skickade mer än %1 MiB, långt mer än en GRIB-fil innehåller."};
const TLanguageStrings TextDeclaredTooLarge = {
    "The GRIB file on the server is larger than %1 MiB, far larger than a GRIB file of a sailing area, and was not downloaded.",
    "Het GRIB-bestand op de server is groter dan %1 MiB, veel groter dan een GRIB-bestand van een vaargebied, en is niet gedownload.",
    "Die GRIB-Datei auf dem Server ist größer als %1 MiB, weit größer als eine GRIB-Datei eines Fahrtgebiets, und wurde nicht heruntergeladen.",
    "Le fichier GRIB sur le serveur dépasse %1 Mio, bien plus qu'un fichier GRIB d'une zone de navigation, et n'a pas été téléchargé.",
    "El archivo GRIB del servidor supera %1 MiB, mucho más que un archivo GRIB de una zona de navegación, y no se descargó.",
    "Il file GRIB sul server supera %1 MiB, molto più di un file GRIB di una zona di navigazione, e non è stato scaricato.",
    "GRIB-filen på serveren er større end %1 MiB, langt større end en GRIB-fil for et sejlområde, og blev ikke hentet.",
    "GRIB-filen på servern är större än %1 MiB, långt större än en GRIB-fil för ett seglingsområde, och hämtades inte."};
const TLanguageStrings TextIncomplete = {
    "The download ended before the whole GRIB file had arrived. Nothing of it was kept; please try again.",
    "Het downloaden eindigde voordat het hele GRIB-bestand was ontvangen. Er is niets van bewaard; probeer het opnieuw.",
    "Das Herunterladen endete, bevor die ganze GRIB-Datei angekommen war. Nichts davon wurde behalten; bitte versuchen Sie es erneut.",
    "Le téléchargement s'est terminé avant que tout le fichier GRIB soit arrivé. Rien n'en a été conservé ; veuillez réessayer.",
    "La descarga terminó antes de que llegara todo el archivo GRIB. No se guardó nada de él; inténtelo de nuevo.",
    "Il download è terminato prima che arrivasse tutto il file GRIB. Non ne è stato conservato nulla; riprovare.",
    "Hentningen sluttede, før hele GRIB-filen var modtaget. Intet af den blev gemt; prøv igen.",
    "Hämtningen tog slut innan hela GRIB-filen hade kommit. Inget av den sparades; försök igen."};
const TLanguageStrings TextReadError = {
    "An error occurred while reading the downloaded GRIB file. It could be corrupt or not supported.",
    "Er is een fout opgetreden bij het lezen van het gedownloade GRIB-bestand. Het is mogelijk beschadigd of wordt niet ondersteund.",
    "Beim Lesen der heruntergeladenen GRIB-Datei ist ein Fehler aufgetreten. Sie ist vielleicht beschädigt oder wird nicht unterstützt.",
    "Une erreur s'est produite lors de la lecture du fichier GRIB téléchargé. Il est peut-être corrompu ou non pris en charge.",
    "Se produjo un error al leer el archivo GRIB descargado. Puede estar dañado o no ser compatible.",
    "Si è verificato un errore durante la lettura del file GRIB scaricato. Potrebbe essere danneggiato o non supportato.",
    "Der opstod en fejl under læsning af den hentede GRIB-fil. Den kan være beskadiget eller ikke understøttet.",
    "Ett fel uppstod när den hämtade GRIB-filen lästes. Den kan vara skadad eller inte stödjas."};
const TLanguageStrings TextUpdated = {"GRIB file updated.", "GRIB-bestand bijgewerkt.", "GRIB-Datei aktualisiert.",
                                      "Fichier GRIB mis à jour.", "Archivo GRIB actualizado.", "File GRIB aggiornato.",
                                      "GRIB-fil opdateret.", "GRIB-filen har uppdaterats."};
const TLanguageStrings TextAdded = {"GRIB file downloaded and added.", "GRIB-bestand gedownload en toegevoegd.",
                                    "GRIB-Datei heruntergeladen und hinzugefügt.", "Fichier GRIB téléchargé et ajouté.",
                                    "Archivo GRIB descargado y añadido.", "File GRIB scaricato e aggiunto.",
                                    "GRIB-fil hentet og tilføjet.", "GRIB-filen har hämtats och lagts till."};

// "a, b,c" split at "," with blanks trimmed around every part after the first; "" gives one part.
QStringList SplitTrimmed(const QString& Text) {
  QStringList Parts = Text.split(QLatin1Char(','));
  for (qsizetype I = 1; I < Parts.size(); ++I) Parts[I] = Parts[I].trimmed();
  return Parts;
}

void Check(IKvError* Error) {
  if (Error) RaiseKvError(Error);
}

}  // namespace

// Modal. Returns true only when the dialog was accepted; a negative UpdateIndex means a new
// download. Calibration may be null, since CopyViewerArea checks it.
bool ShowGRIBDownload(THarvex4NavEnv* Env, int UpdateIndex, const IGeodeticCalibration* Calibration) {
  TFormGRIBDownload Form(Env, UpdateIndex, Calibration, QApplication::activeWindow());
  return Form.exec() == QDialog::Accepted;
}

TFormGRIBDownload::TFormGRIBDownload(THarvex4NavEnv* Env, int UpdateIndex, const IGeodeticCalibration* Calibration,
                                     QWidget* Parent)
    : TFormScaled(Parent),
      FManager(Env->GRIBManager.get()),
      FCalibration(Calibration),
      FUpdateIndex(UpdateIndex),
      FClient(new TGRIBClient(this)) {
  auto* Main = new QVBoxLayout(this);
  auto* SourceRow = new QHBoxLayout;
  FLabelSource = new QLabel(this);
  FSourceList = new QComboBox(this);
  FSourceList->setMinimumWidth(250);
  FLabelSource->setBuddy(FSourceList);
  SourceRow->addWidget(FLabelSource);
  SourceRow->addWidget(FSourceList, 1);
  Main->addLayout(SourceRow);

  FParamPanel = new QWidget(this);
  auto* PanelLayout = new QVBoxLayout(FParamPanel);
  PanelLayout->setContentsMargins(0, 0, 0, 0);
  PanelLayout->setSpacing(0);
  auto* Header = new QWidget(FParamPanel);
  Header->setAutoFillBackground(true);
  Header->setBackgroundRole(QPalette::Button);
  auto* HeaderRow = new QHBoxLayout(Header);
  HeaderRow->setContentsMargins(4, 2, 4, 2);
  FHeaderParam = new QLabel(Header);
  FHeaderParam->setMinimumWidth(146);
  FHeaderValue = new QLabel(Header);
  HeaderRow->addWidget(FHeaderParam);
  HeaderRow->addWidget(FHeaderValue, 1);
  PanelLayout->addWidget(Header);
  FScroll = new QScrollArea(FParamPanel);
  FScroll->setWidgetResizable(true);
  auto* FrameHost = new QWidget(FScroll);
  FFrameLayout = new QVBoxLayout(FrameHost);
  FFrameLayout->setContentsMargins(0, 0, 0, 0);
  FFrameLayout->setSpacing(0);
  FFrameLayout->addStretch(1);
  FScroll->setWidget(FrameHost);
  FScroll->setMinimumHeight(200);
  PanelLayout->addWidget(FScroll, 1);
  Main->addWidget(FParamPanel, 1);

  auto* DestRow = new QHBoxLayout;
  FLabelDestination = new QLabel(this);
  FEditDestination = new QLineEdit(this);
  FLabelDestination->setBuddy(FEditDestination);
  FButtonBrowse = new QPushButton(this);
  DestRow->addWidget(FLabelDestination);
  DestRow->addWidget(FEditDestination, 1);
  DestRow->addWidget(FButtonBrowse);
  Main->addLayout(DestRow);

  FLabelProgress = new QLabel(this);
  FLabelProgress->setTextFormat(Qt::PlainText);
  FProgressBar = new QProgressBar(this);
  FProgressBar->setRange(0, 100);
  Main->addWidget(FLabelProgress);
  Main->addWidget(FProgressBar);

  auto* Buttons = new QHBoxLayout;
  FButtonDownload = new QPushButton(this);
  FButtonClose = new QPushButton(this);
  auto* ButtonHelp = new QPushButton(LangStr(TextHelp), this);
  FButtonDownload->setDefault(true);
  Buttons->addWidget(ButtonHelp);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonDownload);
  Buttons->addWidget(FButtonClose);
  Main->addLayout(Buttons);
  resize(480, 420);

  FEditDestination->setText(AppRegReadStringDef(GetAppReg(), RootProgram, KeyDownload, QStringLiteral("Destination"),
                                                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));

  connect(FButtonDownload, &QPushButton::clicked, this, [this] { ButtonDownloadClick(); });
  connect(FButtonBrowse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
  connect(FButtonClose, &QPushButton::clicked, this, [this] {
    FClient->Cancel();
    accept();
  });
  // The combo position is mapped through FListSources to an FSources index, because skipped
  // sources make the two differ. For example, with sources 0 to 3 and source 1 skipped,
  // FListSources is {0, 2, 3}, so combo entry 1 selects source 2.
  connect(FSourceList, &QComboBox::activated, this, [this](int Entry) {
    SelectSource(Entry >= 0 && Entry < static_cast<int>(FListSources.size()) ? FListSources[Entry] : -1);
  });

  FClient->OnCommandDone = [this](TGRIBCommand Command, int32_t Result) { ClientCommandDone(Command, Result); };
  FClient->OnRequestSources = [this](int Index, int Count, const TGRIBSourceRecord& Record) {
    ClientRequestSources(Index, Count, Record);
  };
  // The server's file name is kept for FilenameDone, which hands it to the downloader.
  FClient->OnRequestFilename = [this](const QString& Path) { FServerPath = Path; };
  connect(ButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpContext); });
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ButtonHelp, &QPushButton::click);
  SetLanguageTexts();
  // An update shows no selection controls: only the progress and the buttons remain.
  if (FUpdateIndex >= 0) {
    FLabelSource->hide();
    FSourceList->hide();
    FParamPanel->hide();
    FLabelDestination->hide();
    FEditDestination->hide();
    FButtonBrowse->hide();
  }
  // Busy while the sources are requested, so the Download button reads Cancel and stays enabled.
  SetBusy(true);
  FLabelProgress->setText(LangStr(TextGetting));
  FClient->RequestSources();
}

TFormGRIBDownload::~TFormGRIBDownload() {
  FClient->Cancel();
  FDownloader.reset();
  // Frames are deleted by hand since FFrames holds them; FreeFrames also clears the parameters
  // they point to.
  FreeFrames();
}

void TFormGRIBDownload::SetLanguageTexts() {
  setWindowTitle(LangStr(TextCaption));
  FLabelSource->setText(LangStr(TextSource));
  FHeaderParam->setText(LangStr(TextParameter));
  FHeaderValue->setText(LangStr(TextValue));
  FLabelDestination->setText(LangStr(TextDestination) + QLatin1Char(':'));
  FButtonBrowse->setText(LangStr(TextBrowse));
  FButtonClose->setText(LangStr(TextClose));
}

void TFormGRIBDownload::Tell(const QString& Text, int Type) {
  MessageDlgWithCaption(QGuiApplication::applicationDisplayName(), Text, static_cast<TMsgDlgType>(Type), {mbOK}, 0);
}

void TFormGRIBDownload::ClientRequestSources(int Index, int Count, const TGRIBSourceRecord& Record) {
  // Records arrive one at a time, each with the total count. An index outside the count is
  // dropped. Resizing to the count keeps the records already stored below it.
  if (Count < 0 || Index < 0 || Index >= Count) return;
  FSources.resize(static_cast<size_t>(Count));
  FSources[static_cast<size_t>(Index)] = Record;
}

void TFormGRIBDownload::ClientCommandDone(TGRIBCommand Command, int32_t Result) {
  if (Command == gcReqSources) {
    if (Result != 0) {
      // Without sources the dialog closes; it is hidden first so the warning does not stand over
      // an empty dialog.
      hide();
      Tell(FClient->ErrorToText(Result), mtWarning);
      reject();
      return;
    }
    if (FUpdateIndex >= 0) StartUpdate();
    else FillSources();
  } else if (Command == gcReqFilename) {
    FilenameDone(Result);
  }
}

void TFormGRIBDownload::FillSources() {
  FSourceList->clear();
  FListSources.clear();
  // 1 is used when no source was ever stored.
  const int32_t Stored = AppRegReadIntegerDef(GetAppReg(), RootProgram, KeyDownload, QStringLiteral("Source"), 1);
  int Select = -1;
  for (size_t I = 0; I < FSources.size(); ++I) {
    // Sources of kind 8 are not listed and cannot be chosen from the combo.
    if (FSources[I].kind == 8) continue;
    FListSources.push_back(static_cast<int>(I));
    FSourceList->addItem(FSources[I].displayName);
    // Select is an FSources index, as SelectSource expects, not a combo position; the first source
    // with the stored id wins.
    if (FSources[I].id == Stored && Select < 0) Select = static_cast<int>(I);
  }
  SelectSource(Select);
}

int TFormGRIBDownload::SelectedSource() const { return FSelected; }

void TFormGRIBDownload::FreeFrames() {
  for (TFrameGRIBParam* Frame : FFrames) delete Frame;
  FFrames.clear();
  FParams.clear();
  FGeoCopy = nullptr;
}

void TFormGRIBDownload::AddFrame(TFrameGRIBParam* Frame) {
  FFrameLayout->insertWidget(FFrameLayout->count() - 1, Frame);
  FFrames.push_back(Frame);
}

void TFormGRIBDownload::SelectSource(int Position) {
  // The previous source's frames and parameters go first, and FGeoCopy is cleared with them.
  FreeFrames();
  FSelected = Position;
  // An invalid position, such as -1 when no stored source matched, leaves no selection and no
  // frames. SetBusy then disables Download because CanDownload needs FSelected to be 0 or more.
  if (Position < 0 || Position >= static_cast<int>(FSources.size())) {
    FSelected = -1;
    FSourceList->setCurrentIndex(-1);
    SetBusy(false);
    return;
  }
  const auto Entry = std::find(FListSources.begin(), FListSources.end(), Position);
  FSourceList->setCurrentIndex(Entry == FListSources.end() ? -1 : static_cast<int>(Entry - FListSources.begin()));
  const TGRIBSourceRecord& Source = FSources[static_cast<size_t>(Position)];
  // Repaints are off while the frames are rebuilt, so the panel is drawn once at the end.
  FFrameLayout->parentWidget()->setUpdatesEnabled(false);
  if (Source.hasParams == 1 && !Source.paramNames.isEmpty()) {
    const QStringList Names = SplitTrimmed(Source.paramNames);
    const QStringList Kinds = SplitTrimmed(Source.paramKinds);
    // Values saved for this source id, or the source's defaults. Values.value(I) gives an empty
    // string when there are fewer values than names.
    const QStringList Values = SplitTrimmed(AppRegReadStringDef(GetAppReg(), RootProgram, KeyValues,
                                                                QString::number(Source.id), Source.defaultValues));
    // When names and kinds differ in count, the source gets no parameter frames.
    if (Names.size() == Kinds.size()) {
      // Source id 1 gets an extra frame first, for copying the viewer area; its callback runs
      // CopyViewerArea.
      if (Source.id == 1)
        AddFrame(FGeoCopy = new TFrameGRIBParamGeoCopy(nullptr, [this](TFrameGRIBParamGeoCopy*) { CopyViewerArea(); }));
      for (qsizetype I = 0; I < Names.size(); ++I) {
        FParams.push_back(std::make_unique<TPostParam>(Names[I], Values.value(I), Kinds[I]));
        TPostParam* Param = FParams.back().get();
        TFrameGRIBParam* Frame = nullptr;
        switch (Param->Kind) {
          case TPostParam::KindGeo: Frame = new TFrameGRIBParamGeo(nullptr, Param); break;
          case TPostParam::KindCombo: Frame = new TFrameGRIBParamCombo(nullptr, Param); break;
          case TPostParam::KindCheck: Frame = new TFrameGRIBParamCheck(nullptr, Param); break;
          default: Frame = new TFrameGRIBParamNone(nullptr, Param); break;
        }
        // Frames of kind none never save values.
        if (Param->Kind != TPostParam::KindNone) Frame->OnChange = [this](TFrameGRIBParam*) { SaveParamValues(); };
        AddFrame(Frame);
      }
      if (FGeoCopy) {
        FGeoCopy->SetChecked(AppRegReadBoolDef(GetAppReg(), RootProgram, KeyDownload, QStringLiteral("CalibrationCopy"), true));
        CopyViewerArea();
      }
    }
  } else {
    // A source without parameters gets one empty parameter of kind none. ButtonDownloadClick stops
    // at it, so no names or values are sent.
    FParams.push_back(std::make_unique<TPostParam>(QString(), QString(), QString()));
    AddFrame(new TFrameGRIBParamNone(nullptr, FParams.back().get()));
  }
  FFrameLayout->parentWidget()->setUpdatesEnabled(true);
  IKvError* Error = nullptr;
  // Storing the id lets FillSources preselect this source the next time; Check raises when the
  // write failed.
  AppRegWriteInteger(GetAppReg(), RootProgram, KeyDownload, QStringLiteral("Source"), Source.id, Error);
  Check(Error);
  SetBusy(false);
}

void TFormGRIBDownload::SaveParamValues() {
  if (FSelected < 0) return;
  QStringList Values;
  for (TFrameGRIBParam* Frame : FFrames) {
    const TPostParam* Param = Frame->Param();
    if (!Param) continue;
    // Reaching a parameter of kind none ends without writing anything.
    if (Param->Kind == TPostParam::KindNone) return;
    // A combo is stored by its index and others by their value, joined with ", ", which
    // SplitTrimmed splits back; for example 12.5, 3 and 1 are stored as "12.5, 3, 1".
    Values << (Param->Kind == TPostParam::KindCombo ? QString::number(Param->Index) : Param->GetValue(-1));
  }
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), RootProgram, KeyValues, QString::number(FSources[static_cast<size_t>(FSelected)].id),
                    Values.join(QStringLiteral(", ")), Error);
  Check(Error);
  // Re-running SetBusy makes the Download button follow the new values.
  SetBusy(false);
}

QString TFormGRIBDownload::JoinParamValues() const {
  QStringList Values;
  // Every parameter is joined, kind none included; the result is stored with a newly added file as
  // its source text.
  for (const auto& Param : FParams) Values << Param->GetValue(-1);
  return Values.join(QStringLiteral(", "));
}

void TFormGRIBDownload::CopyViewerArea() {
  if (!FGeoCopy) return;
  // Without a calibration, or with the box unchecked, only the box's state is stored.
  if (FGeoCopy->Checked() && FCalibration) {
    TGeoPoint A;
    TGeoPoint B;
    if (FCalibration->PixelToGeo(FCalibration->GetAreaCornerA(), A) && FCalibration->PixelToGeo(FCalibration->GetAreaCornerB(), B)) {
      // The two corners' bounding box, widened by half a degree on each side. For example, corner
      // latitudes of 52.3 and 51.8 degrees give North 52.8 and South 51.3.
      const double North = std::max(A.Latitude, B.Latitude) + HalfDegree;
      const double South = std::min(A.Latitude, B.Latitude) - HalfDegree;
      const double West = std::min(A.Longitude, B.Longitude) - HalfDegree;
      const double East = std::max(A.Longitude, B.Longitude) + HalfDegree;
      for (TFrameGRIBParam* Frame : FFrames) {
        auto* Geo = qobject_cast<TFrameGRIBParamGeo*>(Frame);
        if (!Geo) continue;
        const QString Name = Geo->Param()->Name.toLower();
        double Edge = 0;
        // Only geo frames named lat1, lat2, long1 or long2, in any case, are filled: lat1 gets
        // north, lat2 south, long1 west and long2 east.
        if (Name == QLatin1String("lat1")) Edge = North;
        else if (Name == QLatin1String("lat2")) Edge = South;
        else if (Name == QLatin1String("long1")) Edge = West;
        else if (Name == QLatin1String("long2")) Edge = East;
        else continue;
        // Edges are kept in radians and written as degrees with one decimal.
        Geo->Param()->Value = QString::number(Edge / DegToRad, 'f', 1);
        Geo->Reload();
      }
    }
  }
  IKvError* Error = nullptr;
  AppRegWriteBool(GetAppReg(), RootProgram, KeyDownload, QStringLiteral("CalibrationCopy"), FGeoCopy->Checked(), Error);
  Check(Error);
  SetBusy(false);
}

// Allowed with a selected source whose geo and check parameters all have a value and whose combos
// all have an index of 0 or more.
bool TFormGRIBDownload::CanDownload() const {
  if (FSelected < 0) return false;
  for (const auto& Param : FParams) {
    if ((Param->Kind == TPostParam::KindGeo || Param->Kind == TPostParam::KindCheck) && Param->Value.isEmpty()) return false;
    if (Param->Kind == TPostParam::KindCombo && Param->Index < 0) return false;
  }
  return true;
}

void TFormGRIBDownload::SetBusy(bool Busy) {
  FBusy = Busy;
  const bool Update = FUpdateIndex >= 0;
  FButtonDownload->setText(LangStr(Busy ? TextCancel : TextDownload));
  // While busy the button is Cancel, so it stays enabled whatever the parameters hold.
  FButtonDownload->setEnabled(Busy || CanDownload());
  FButtonBrowse->setVisible(!Busy && !Update);
  FLabelDestination->setVisible(!Busy && !Update);
  FEditDestination->setVisible(!Busy && !Update);
  // The list is only enabled when it has entries.
  FSourceList->setEnabled(!Busy && FSourceList->count() > 0);
  FLabelSource->setEnabled(!Busy);
  FHeaderParam->setEnabled(!Busy);
  FHeaderValue->setEnabled(!Busy);
  FLabelProgress->setVisible(Busy);
  FProgressBar->setVisible(Busy);
  // The bar is reset on every call, including SetBusy(false) after a registry write.
  FProgressBar->setValue(0);
  if (Busy) FLabelProgress->setText(LangStr(TextDownloadingDots));
  const bool AreaFromViewer = FGeoCopy && FGeoCopy->Checked();
  for (TFrameGRIBParam* Frame : FFrames)
    Frame->setEnabled(!Busy && !(AreaFromViewer && qobject_cast<TFrameGRIBParamGeo*>(Frame)));
}

void TFormGRIBDownload::ButtonBrowseClick() {
  TBrowseFolderDialog Dialog;
  Dialog.Folder = FEditDestination->text();
  Dialog.Title = LangStr(TextFolderTitle);
  Dialog.Kind = bkSave;
  if (!Dialog.Execute(this)) return;
  FEditDestination->setText(QDir::cleanPath(Dialog.Folder));
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), RootProgram, KeyDownload, QStringLiteral("Destination"), FEditDestination->text(), Error);
  Check(Error);
  SetBusy(false);
}

void TFormGRIBDownload::ButtonDownloadClick() {
  // The button's meaning goes in this order: cancel a running download; close the dialog in an
  // update or with no sources; cancel a pending name request; otherwise start a new request.
  if (FDownloader) {
    FDownloader->Cancel();
    FDownloader.reset();
    SetBusy(false);
    return;
  }
  if (FSources.empty() || FUpdateIndex >= 0) {
    FClient->Cancel();
    accept();
    return;
  }
  if (FNameRequest) {
    FClient->Cancel();
    FNameRequest = false;
    SetBusy(false);
    return;
  }
  // Looked at off the UI thread: the kept destination may lie on a share that stopped answering.
  if (const QString Refusal = FolderRefusal(FEditDestination->text(), LangStr(TextNoFolder)); !Refusal.isEmpty()) {
    Tell(Refusal, mtError);
    FEditDestination->setFocus();
    return;
  }
  QStringList Names;
  QStringList Values;
  for (TFrameGRIBParam* Frame : FFrames) {
    const TPostParam* Param = Frame->Param();
    if (!Param) continue;
    // The first parameter of kind none ends the list, so a source without parameters sends no
    // names.
    if (Param->Kind == TPostParam::KindNone) break;
    Names << Param->Name;
    Values << Param->GetValue(-1);
  }
  SetBusy(true);
  FNameRequest = true;
  // When not busy, the button is enabled only if CanDownload holds, which needs a valid FSelected.
  FClient->RequestFilename(FSources[static_cast<size_t>(FSelected)].id, Names, Values);
}

int TFormGRIBDownload::IndexOfSource(int32_t Id) const {
  for (size_t I = 0; I < FSources.size(); ++I)
    if (FSources[I].id == Id) return static_cast<int>(I);
  return -1;
}

void TFormGRIBDownload::StartUpdate() {
  IGRIBFile* File = FManager->GetFile(FUpdateIndex);
  // A missing manager file throws. A source the server no longer offers only gets a message, and
  // the button then closes the dialog.
  if (!File) throw Exception(QStringLiteral("GRIB file to be updated not found in manager"));
  const int Position = IndexOfSource(File->GetSource());
  if (Position < 0) {
    Tell(LangStr(TextSourceGone), mtError);
    return;
  }
  SetBusy(true);
  QStringList Names;
  QStringList Values;
  // Only source 1 sends parameters, using the names the server lists and the values stored with
  // the file; any other source is asked without names.
  if (File->GetSource() == 1) {
    Names = SplitTrimmed(FSources[static_cast<size_t>(Position)].paramNames);
    Values = SplitTrimmed(GetGRIBFileSource(File));
  }
  FNameRequest = true;
  FClient->RequestFilename(File->GetSource(), Names, Values);
}

void TFormGRIBDownload::FilenameDone(int32_t Result) {
  FNameRequest = false;
  if (Result != 0) {
    Tell(FClient->ErrorToText(Result), mtWarning);
    // An update that failed closes the dialog; a new download returns to idle so the user can try
    // again.
    if (FUpdateIndex >= 0) reject();
    else SetBusy(false);
    return;
  }
  int Position = FSelected;
  // An update finds its source again by id, because FSelected is not set in update mode.
  if (FUpdateIndex >= 0) {
    IGRIBFile* File = FManager->GetFile(FUpdateIndex);
    Position = File ? IndexOfSource(File->GetSource()) : -1;
  }
  if (Position < 0) {
    SetBusy(false);
    return;
  }
  // The folder that was checked is the one written to.
  const QString Folder = FUpdateIndex >= 0
                             ? AppRegReadStringDef(GetAppReg(), RootProgram, KeyDownload, QStringLiteral("Destination"),
                                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             : FEditDestination->text();
  // An update writes to the kept destination unchecked: where it lies on a share that stopped
  // answering, the downloader's first look at it would hold the window.
  if (FUpdateIndex >= 0 && LookAtFolder(Folder) == TFolderAnswer::NoAnswer) {
    Tell(FolderNoAnswerText(Folder), mtError);
    reject();
    return;
  }
  FDownloader = std::make_unique<TGRIBDownloader>(FSources[static_cast<size_t>(Position)], FServerPath, Folder);
  FDownloader->OnDone = [this](const QString& FileName, int32_t Code) { DownloadDone(FileName, Code); };
  FDownloader->OnProgress = [this](int64_t Received, int64_t Total, int Stage) { DownloadProgress(Received, Total, Stage); };
  const int32_t Started = FDownloader->Start();
  // A downloader that cannot start goes through DownloadDone, just as a later failure does.
  if (Started != 0) DownloadDone({}, Started);
}

void TFormGRIBDownload::DownloadProgress(int64_t Received, int64_t Total, int Stage) {
  // Stage 1 is unzipping: the bar is shown full and no byte count appears.
  if (Stage == 1) {
    FLabelProgress->setText(LangStr(TextUnzipping));
    FProgressBar->setValue(100);
    return;
  }
  FLabelProgress->setText(LangStr(TextDownloading) + QStringLiteral(": ") + QString::number(Received) +
                          QStringLiteral(" / ") + (Total >= 0 ? QString::number(Total) : QStringLiteral("?")) +
                          QLatin1Char(' ') + LangStr(TextBytes));
  // Percent of the total; for example, 300 of 1200 bytes gives 25. An unknown total shows "?" and
  // leaves the bar at 0.
  FProgressBar->setValue(Total > 0 ? static_cast<int>(std::lround(100.0 * static_cast<double>(Received) / static_cast<double>(Total))) : 0);
}

void TFormGRIBDownload::DownloadDone(const QString& FileName, int32_t Result) {
  const bool Update = FUpdateIndex >= 0;
  // The downloader is freed once its event has returned.
  auto Downloader = std::move(FDownloader);
  // FDownloader is empty from here on, so the Download button no longer treats a download as
  // running.
  if (Downloader) Downloader.release()->deleteLater();
  if (Result != 0) {
    // The size limit is shown in MiB by shifting it right by 20 bits. An unzip failure gets no
    // message here.
    if (Result == GRIBDownloadTooLarge) Tell(LangStr(TextTooLarge).arg(GRIBDownloadMaxSize >> 20), mtError);
    else if (Result == GRIBDownloadDeclaredTooLarge) Tell(LangStr(TextDeclaredTooLarge).arg(GRIBDownloadMaxSize >> 20), mtError);
    else if (Result == GRIBDownloadIncomplete) Tell(LangStr(TextIncomplete), mtError);
    else if (Result != GRIBDownloadUnzipFailed) Tell(LangStr(TextDownloadError), mtError);
    if (Update) reject();
    else SetBusy(false);
    return;
  }
  // Success with no file name returns to idle without loading anything.
  if (FileName.isEmpty()) {
    SetBusy(false);
    return;
  }
  FLabelProgress->setText(LangStr(TextAdding));
  IGRIBFile* Old = Update ? FManager->GetFile(FUpdateIndex) : nullptr;
  // An update keeps the old file's time offset; a new file takes its source's offset.
  const int32_t TimeOffset = Old ? Old->GetTimeOffset() : FSources[static_cast<size_t>(FSelected)].timeOffset;
  // Off the UI thread with a progress window; its Cancel leaves the file on disk and the manager
  // as it was.
  std::vector<TGRIBLoaded> Loaded = LoadGRIBFiles(ProgramGRIBOptions, {FileName}, {TimeOffset}, this, windowTitle());
  // An empty result means the load was cancelled.
  if (Loaded.empty()) {
    if (Update) reject();
    else SetBusy(false);
    return;
  }
  if (!Loaded[0].File) {
    // The file stays on disk; the engine's reason goes to the log, the user gets the short text.
    qWarning().noquote() << "Downloaded GRIB file not added:" << FileName << Loaded[0].Error;
    Tell(LangStr(TextReadError), mtError);
    // An update that could not be read changed nothing: not reported as done.
    if (Update) reject();
    else SetBusy(false);
    return;
  }
  IGRIBFile* New = Loaded[0].File.release();
  // The new file is inserted before the old one is removed. Its source and parameter settings are
  // copied from the old file, matching parameters by kind and keeping activity and colour only
  // where both files have the parameter.
  FManager->InsertFile(New);
  if (Old) {
    New->SetSource(Old->GetSource());
    SetGRIBFileSource(New, GetGRIBFileSource(Old));
    for (int32_t I = 0; I < Old->GetParameterCount(); ++I) {
      const IGRIBParameter* OldParam = Old->GetParameter(I);
      if (IGRIBParameter* NewParam = New->FindParameter(OldParam->GetKind())) {
        NewParam->SetActive(OldParam->IsActive());
        NewParam->SetColor(OldParam->GetColor());
      }
    }
    Tell(LangStr(TextUpdated), mtInformation);
    FManager->RemoveFile(Old);
  } else {
    Tell(LangStr(TextAdded), mtInformation);
    // The joined values and the source id are what StartUpdate later reads back to request the
    // same file again.
    SetGRIBFileSource(New, JoinParamValues());
    New->SetSource(FSources[static_cast<size_t>(FSelected)].id);
  }
  accept();
}
