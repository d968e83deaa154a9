/*
 * Shows the sessions held by a TIMEX data recorder in a list and lets the user pick which ones to
 * take over. The user can also clear the recorder, or load and save a recorder image through
 * hidden buttons. FTimex holds the recorder data and the list model reads it. After a download or
 * a successful load, Refill brings the view up to date and ReportDamage warns when parsing stopped
 * early. Download connects to the recorder and releases it again around each read, and
 * GetSelectedSessions copies the chosen sessions out by value.
 */
#include "FraDownloadTimex.h"

#include "TimexSessionListModel.h"

#include <core/GroupedTreeView.h>
#include <core/KvFileIO.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>

#include <set>

namespace {

constexpr TLanguageStrings TextSessionInformation = {
    "Session information",      "Sessie-informatie",          "Sitzungsinformationen", "Informations sur les sessions",
    "Información de sesiones", "Informazioni sulle sessioni", "Sessionsoplysninger",   "Sessionsinformation"};
constexpr TLanguageStrings TextClearDataRecorder = {
    "Clear data recorder",     "Datarecorder wissen",      "Datenrekorder löschen", "Effacer l'enregistreur",
    "Borrar el registrador",   "Cancella il registratore", "Ryd dataoptageren",     "Töm dataloggaren"};
constexpr TLanguageStrings TextLoad = {"Load", "Laden", "Laden", "Charger", "Cargar", "Carica", "Indlæs", "Läs in"};
constexpr TLanguageStrings TextSave = {"Save",    "Opslaan", "Speichern", "Enregistrer",
                                       "Guardar", "Salva",   "Gem",       "Spara"};
constexpr TLanguageStrings TextNotConnected = {
    "The TIMEX datarecorder is not connected!",     "De TIMEX-datarecorder is niet aangesloten!",
    "Der TIMEX-Datenrekorder ist nicht angeschlossen!", "L'enregistreur TIMEX n'est pas connecté !",
    "¡El registrador TIMEX no está conectado!",      "Il registratore TIMEX non è collegato!",
    "TIMEX-dataoptageren er ikke tilsluttet!",       "TIMEX-dataloggaren är inte ansluten!"};
constexpr TLanguageStrings TextClearQuestion = {
    "Do you want to clear the data on the device?", "Wilt u de gegevens op het apparaat wissen?",
    "Möchten Sie die Daten auf dem Gerät löschen?",  "Voulez-vous effacer les données de l'appareil ?",
    "¿Desea borrar los datos del dispositivo?",      "Cancellare i dati sul dispositivo?",
    "Vil du slette dataene på enheden?",             "Vill du radera data på enheten?"};
constexpr TLanguageStrings TextMemoryCleared = {"Memory Cleared",      "Geheugen gewist",  "Speicher gelöscht",
                                                "Mémoire effacée",     "Memoria borrada",  "Memoria cancellata",
                                                "Hukommelsen er ryddet", "Minnet är tömt"};
constexpr TLanguageStrings TextClearFailed = {
    "Clearing Device Memory Unsuccessful!",            "Het wissen van het apparaatgeheugen is mislukt!",
    "Das Löschen des Gerätespeichers ist fehlgeschlagen!", "L'effacement de la mémoire de l'appareil a échoué !",
    "¡No se pudo borrar la memoria del dispositivo!",   "Cancellazione della memoria del dispositivo non riuscita!",
    "Rydning af enhedens hukommelse mislykkedes!",      "Det gick inte att tömma enhetens minne!"};
constexpr TLanguageStrings TextDamaged = {
    "The recorder's data is damaged: only the first %1 session(s) could be read.\n\n%2",
    "De gegevens van de recorder zijn beschadigd: alleen de eerste %1 sessie(s) konden worden gelezen.\n\n%2",
    "Die Daten des Rekorders sind beschädigt: nur die ersten %1 Sitzung(en) konnten gelesen werden.\n\n%2",
    "Les données de l'enregistreur sont endommagées : seules les %1 première(s) session(s) ont pu être lues.\n\n%2",
    "Los datos del registrador están dañados: solo se pudieron leer las primeras %1 sesión(es).\n\n%2",
    "I dati del registratore sono danneggiati: è stato possibile leggere solo le prime %1 sessioni.\n\n%2",
    "Optagerens data er beskadiget: kun de første %1 session(er) kunne læses.\n\n%2",
    "Loggarens data är skadade: endast de första %1 sessionerna kunde läsas.\n\n%2"};
constexpr TLanguageStrings TextFileFilter = {
    "Timex GPS data (*.tgd)",        "Timex GPS-gegevens (*.tgd)", "Timex-GPS-Daten (*.tgd)",
    "Données GPS Timex (*.tgd)",     "Datos GPS de Timex (*.tgd)", "Dati GPS Timex (*.tgd)",
    "Timex GPS-data (*.tgd)",        "Timex GPS-data (*.tgd)"};

}  // namespace

// FTimex is initialised before the body runs, so the model made below can be given it.
TFrameDownloadTimex::TFrameDownloadTimex(const TTimexApi* Api, QWidget* Parent) : TFrameScaled(Parent), FTimex(Api) {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  FPageControl = new QTabWidget;
  Outer->addWidget(FPageControl);
  auto* Tab = new QWidget;
  FPageControl->addTab(Tab, LangStr(TextSessionInformation));
  auto* Layout = new QVBoxLayout(Tab);
  Layout->setContentsMargins(8, 8, 8, 8);

  FModel = new TTimexSessionListModel(FTimex, this);
  FListView = new TGroupedTreeView;
  FListView->setModel(FModel);
  FListView->setRootIsDecorated(false);
  // Extended selection lets the user choose any set of sessions with Shift and Ctrl;
  // GetSelectedSessions reads them back by row.
  FListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The sessions keep the recorder's order.
  FListView->setSortingEnabled(false);
  FListView->header()->setSortIndicatorShown(false);
  // With sorting off, clickable headers would do nothing useful; the last column takes the spare
  // width.
  FListView->header()->setSectionsClickable(false);
  FListView->header()->setStretchLastSection(true);
  Layout->addWidget(FListView, 1);

  auto* Buttons = new QHBoxLayout;
  FButtonClearDataRecorder = new QPushButton(LangStr(TextClearDataRecorder));
  FButtonLoad = new QPushButton(LangStr(TextLoad));
  FButtonSave = new QPushButton(LangStr(TextSave));
  // Load and Save keep an image for trials on another machine; users never need them.
  FButtonLoad->hide();
  FButtonSave->hide();
  Buttons->addWidget(FButtonLoad);
  Buttons->addWidget(FButtonSave);
  Buttons->addStretch(1);
  Buttons->addWidget(FButtonClearDataRecorder);
  Layout->addLayout(Buttons);

  connect(FButtonClearDataRecorder, &QPushButton::clicked, this, [this] { ButtonClearDataRecorderClick(); });
  connect(FButtonLoad, &QPushButton::clicked, this, [this] { ButtonLoadClick(); });
  connect(FButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
  // Fills the list from whatever FTimex already holds, which may be nothing before the first
  // download.
  Refill();
}

TFrameDownloadTimex::~TFrameDownloadTimex() = default;

// Returns false with a warning when the recorder cannot be connected. If reading throws, the
// recorder is released, the list refilled to match what FTimex now holds, the exception's message
// shown, and false returned. On success the list is refilled, the recorder released and a partial
// read reported.
bool TFrameDownloadTimex::Download() {
  if (!FTimex.Connect()) {
    MessageDlg(LangStr(TextNotConnected), mtWarning, {mbOK}, 0);
    return false;
  }
  try {
    FTimex.ReadFromDevice();
  } catch (const Exception& E) {
    FTimex.Release();
    Refill();
    MessageDlg(E.Message(), mtError, {mbOK}, 0);
    return false;
  }
  Refill();
  FTimex.Release();
  ReportDamage();
  return true;
}

// The rows go through a std::set, which drops duplicates and sorts them ascending, so sessions
// come out in the recorder's order whatever order the user selected them in: selecting rows 4 then
// 1 gives 1, then 4. Each session is copied with Assign and appended. List is not cleared first,
// and the result is always true.
bool TFrameDownloadTimex::GetSelectedSessions(std::vector<TTimexSession>& List) const {
  std::set<int> Rows;
  for (const QModelIndex& Index : FListView->selectionModel()->selectedRows()) Rows.insert(Index.row());
  for (const int Row : Rows) {
    TTimexSession Copy;
    Copy.Assign(FTimex.GetSession(Row));
    List.push_back(std::move(Copy));
  }
  return true;
}

void TFrameDownloadTimex::ButtonClearDataRecorderClick() {
  // Nothing happens unless the user answers Yes. The outcome of ClearDeviceMemory is only
  // reported; the list is not refilled.
  if (MessageDlg(LangStr(TextClearQuestion), mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
  if (FTimex.ClearDeviceMemory())
    MessageDlg(LangStr(TextMemoryCleared), mtInformation, {mbOK}, 0);
  else
    MessageDlg(LangStr(TextClearFailed), mtWarning, {mbOK}, 0);
}

void TFrameDownloadTimex::ButtonLoadClick() {
  // Loading starts in the home folder, while saving starts in the user's document folder.
  const QString File = QFileDialog::getOpenFileName(this, LangStr(TextLoad), QDir::homePath(), LangStr(TextFileFilter));
  if (!File.isEmpty()) LoadFile(File);
}

void TFrameDownloadTimex::ButtonSaveClick() {
  const QString File =
      QFileDialog::getSaveFileName(this, LangStr(TextSave), UserDocumentFolder(), LangStr(TextFileFilter));
  if (!File.isEmpty()) SaveFile(File);
}

// On failure the message is shown and the list is left as it was. On success the list is reloaded
// and damage is reported, just as after a download.
void TFrameDownloadTimex::LoadFile(const QString& FileName) {
  try {
    FTimex.LoadFromFile(FileName);
  } catch (const Exception& E) {
    MessageDlg(E.Message(), mtError, {mbOK}, 0);
    return;
  }
  Refill();
  ReportDamage();
}

// Saving only reports a failure; nothing on the page changes.
void TFrameDownloadTimex::SaveFile(const QString& FileName) {
  try {
    FTimex.SaveToFile(FileName);
  } catch (const Exception& E) {
    MessageDlg(E.Message(), mtError, {mbOK}, 0);
  }
}

// The model is reloaded first so the widths fit the new contents.
void TFrameDownloadTimex::Refill() {
  FModel->Reload();
  // Room between the columns, so that one time does not run into the next.
  for (int Column = 0; Column < TTimexSessionListModel::ColumnProfile; ++Column) {
    FListView->resizeColumnToContents(Column);
    FListView->setColumnWidth(Column, FListView->columnWidth(Column) + 24);
  }
}

void TFrameDownloadTimex::ReportDamage() {
  // Warns only when parsing left an error text: %1 gets the number of sessions read and %2 the
  // error. With 3 sessions read, the message says that only the first 3 could be read.
  if (!FTimex.ParseError().isEmpty())
    MessageDlg(LangStr(TextDamaged).arg(FTimex.GetSessionCount()).arg(FTimex.ParseError()), mtWarning, {mbOK}, 0);
}
