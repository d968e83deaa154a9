/*
 * Lets the user name one file to import, either through Browse or by typing it, and checks that
 * file in Validate. FFileName is the state every path shares: SetFileName and Validate set it and
 * store its folder in the settings, and EditFilenameChange rebuilds it from the typed text.
 * ShowFileName and the event filter only redraw the edit from FFileName, showing either the whole
 * path or one shortened in the middle. SetKind clears the file when the kind changes and
 * recaptions the page through Title.
 */
#include "FraImportFile.h"

#include "DataSelectPages.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The same section string is used by the page for several files, which keeps its folders under
// other value names.
const QString Section = QStringLiteral("Desktop\\Import");

constexpr TLanguageStrings TextNone = {"None", "Geen", "Keine", "Aucun", "Ninguno", "Nessuno", "Ingen", "Ingen"};
constexpr TLanguageStrings TextDataFile = {"Harvex 4 data file",        "Harvex 4-gegevensbestand",
                                           "Harvex 4-Datendatei",       "Fichier de données Harvex 4",
                                           "Archivo de datos Harvex 4", "File di dati Harvex 4",
                                           "Harvex 4-datafil",          "Harvex 4-datafil"};
constexpr TLanguageStrings TextGPXFile = {"GPS exchange file",           "GPS-uitwisselingsbestand",
                                          "GPS-Austauschdatei",          "Fichier d'échange GPS",
                                          "Archivo de intercambio GPS",  "File di scambio GPS",
                                          "GPS-udvekslingsfil",          "GPS-utbytesfil"};
constexpr TLanguageStrings TextBrowse = {"Browse...", "Bladeren...", "Durchsuchen...", "Parcourir...",
                                         "Examinar...", "Sfoglia...", "Gennemse...", "Bläddra..."};
constexpr TLanguageStrings TextInformation = {"Select the %1 you wish to import",
                                              "Kies het %1 dat u wilt importeren",
                                              "Wählen Sie die Datei (%1), die Sie importieren möchten",
                                              "Choisissez le fichier (%1) à importer",
                                              "Seleccione el archivo (%1) que desea importar",
                                              "Selezionare il file (%1) da importare",
                                              "Vælg den fil (%1), du vil importere",
                                              "Välj filen (%1) som du vill importera"};
constexpr TLanguageStrings TextInvalid = {
    "No or an invalid %1 has been selected.\r\n\r\nPlease select a valid %1.",
    "Er is geen of een ongeldig %1 gekozen.\r\n\r\nKies een geldig %1.",
    "Es wurde keine oder eine ungültige Datei (%1) gewählt.\r\n\r\nBitte wählen Sie eine gültige Datei (%1).",
    "Aucun fichier ou un fichier non valide (%1) a été choisi.\r\n\r\nVeuillez choisir un fichier valide (%1).",
    "No se ha seleccionado ningún archivo o uno no válido (%1).\r\n\r\nSeleccione un archivo válido (%1).",
    "Nessun file o un file non valido (%1) è stato selezionato.\r\n\r\nSelezionare un file valido (%1).",
    "Der er ikke valgt nogen eller en ugyldig fil (%1).\r\n\r\nVælg en gyldig fil (%1).",
    "Ingen eller en ogiltig fil (%1) har valts.\r\n\r\nVälj en giltig fil (%1)."};
constexpr TLanguageStrings FilterDataFile = {
    "Harvex 4 Database (*.hvdb)", "Harvex 4-database (*.hvdb)", "Harvex 4-Datenbank (*.hvdb)",
    "Base de données Harvex 4 (*.hvdb)", "Base de datos Harvex 4 (*.hvdb)", "Database Harvex 4 (*.hvdb)",
    "Harvex 4-database (*.hvdb)", "Harvex 4-databas (*.hvdb)"};

}  // namespace

// Until SetKind is called, ApplyCaptions at the end shows the captions for kind 0.
TFrameImportFile::TFrameImportFile(QWidget* Parent) : TFrameScaled(Parent) {
  QWidget* Information = CreateInformationStrip(this, FImageInformation, FLabelInformation);
  FLabelFilename = new QLabel(this);
  FEditFilename = new QLineEdit(this);
  FButtonBrowse = new QPushButton(this);
  auto* Row = new QHBoxLayout;
  Row->addWidget(FLabelFilename);
  Row->addWidget(FEditFilename, 1);
  Row->addSpacing(10);
  Row->addWidget(FButtonBrowse);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Information);
  Layout->addStretch(1);
  Layout->addLayout(Row);
  Layout->addStretch(1);
  connect(FButtonBrowse, &QPushButton::clicked, this, &TFrameImportFile::ButtonBrowseClick);
  // textEdited fires only for the user's typing, not for setText, so the redraws done by
  // ShowFileName never rewrite FFileName.
  connect(FEditFilename, &QLineEdit::textEdited, this, &TFrameImportFile::EditFilenameChange);
  FEditFilename->installEventFilter(this);
  ApplyCaptions();
}

QString TFrameImportFile::Title() const {
  // Kind 1 gives the data file noun and kind 2 the GPS exchange one. Any other kind, the starting
  // 0 included, gives the word for none.
  return LangStr(FKind == 1 ? TextDataFile : FKind == 2 ? TextGPXFile : TextNone);
}

void TFrameImportFile::ApplyCaptions() {
  FButtonBrowse->setText(LangStr(TextBrowse));
  FLabelInformation->setText(LangStr(TextInformation).arg(Title()));
  FLabelFilename->setText(Title() + ':');
  setWindowTitle(Title());
}

void TFrameImportFile::SetKind(int Kind) {
  if (Kind == FKind) return;
  FKind = Kind;
  // The stored file and the edit's text and tooltip are cleared together, so no path from the
  // former kind survives in either.
  FFileName.clear();
  FEditFilename->clear();
  FEditFilename->setToolTip(QString());
  ApplyCaptions();
}

void TFrameImportFile::SetFileName(const QString& FileName) {
  FFileName = FileName;
  ShowFileName();
  IKvError* Error = nullptr;
  // The folder is stored at once, so the next Browse opens where this file was picked.
  AppRegWriteString(GetAppReg(), 1, Section, QStringLiteral("Folder"), QFileInfo(FileName).absolutePath(), Error);
}

void TFrameImportFile::ShowFileName() {
  const QString Path = QDir::toNativeSeparators(FFileName);
  FEditFilename->setToolTip(Path);
  // While the user edits it the path shows whole: what is typed into is the path itself.
  if (FEditFilename->hasFocus()) {
    // Setting the same text again would still move the cursor to the end, so the text is only set
    // when it differs.
    if (FEditFilename->text() != Path) FEditFilename->setText(Path);
    return;
  }
  // The edit's frame and text margins take their share; 10 pixels to spare keep the text clear of
  // the frame in every style.
  const QMargins Margins = FEditFilename->textMargins();
  // For example, a contents width of 300 with no text margins leaves 290 pixels for the text. On a
  // very narrow edit a negative room is raised to 0.
  const int Room = FEditFilename->contentsRect().width() - Margins.left() - Margins.right() - 10;
  FEditFilename->setText(QFontMetrics(FEditFilename->font()).elidedText(Path, Qt::ElideMiddle, std::max(Room, 0)));
  FEditFilename->setCursorPosition(0);
}

bool TFrameImportFile::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEditFilename) {
    const QEvent::Type Type = Event->type();
    // Focus in and focus out switch between the whole and the shortened path. A resize re-shortens
    // the path only while the edit is unfocused, because a focused edit holds the whole path. With
    // no file there is nothing to redraw, and typed text is left alone.
    if (Type == QEvent::FocusIn || Type == QEvent::FocusOut || (Type == QEvent::Resize && !FEditFilename->hasFocus()))
      if (!FFileName.isEmpty()) ShowFileName();
  }
  // The event is passed on and never consumed, so the edit still handles its own focus and resize.
  return TFrameScaled::eventFilter(Watched, Event);
}

void TFrameImportFile::EditFilenameChange() {
  QString Typed = FEditFilename->text().trimmed();
  // Only "~" on its own or "~/..." expands: "~/maps/a.hvdb" becomes the home folder plus
  // "/maps/a.hvdb", while "~maps" is kept as typed.
  if (Typed == u"~" || Typed.startsWith(QStringLiteral("~/"))) Typed = QDir::homePath() + Typed.mid(1);
  // Separators are stored as "/". An empty or all-blank entry leaves no file, which Validate then
  // refuses.
  FFileName = Typed.isEmpty() ? QString() : QDir::fromNativeSeparators(Typed);
  FEditFilename->setToolTip(QDir::toNativeSeparators(FFileName));
}

void TFrameImportFile::ButtonBrowseClick() {
  // Files to import lie in the user's folders, never in the program's own.
  const QString Home = QDir::homePath();
  // Home is both the default used when no folder is stored and FileDialogFolder's second argument.
  const QString Folder =
      FileDialogFolder(AppRegReadStringDef(GetAppReg(), 1, Section, QStringLiteral("Folder"), Home), Home);
  // Every kind other than 1 gets the GPS exchange filter, built from the caption's noun plus "
  // (*.gpx)".
  const QString Filter = FKind == 1 ? LangStr(FilterDataFile) : LangStr(TextGPXFile) + QStringLiteral(" (*.gpx)");
  const QString File = QFileDialog::getOpenFileName(this, Title(), Folder, Filter);
  // A cancelled dialog returns an empty name and changes nothing.
  if (!File.isEmpty()) SetFileName(File);
}

bool TFrameImportFile::Validate() {
  // A relative path would name whatever lies where the program happens to run.
  if (!FFileName.isEmpty() && QDir::isAbsolutePath(FFileName) && QFileInfo(FFileName).isFile()) {
    // cleanPath drops "." and ".." parts and doubled separators: "/home/u/maps/../a.hvdb" becomes
    // "/home/u/a.hvdb", which is what FileName returns after a pass.
    FFileName = QDir::cleanPath(FFileName);
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), 1, Section, QStringLiteral("Folder"), QFileInfo(FFileName).absolutePath(), Error);
    return true;
  }
  // Empty, relative and missing paths, and paths that are not a file such as a folder, all get the
  // same message, which names the kind through Title.
  MessageDlg(LangStr(TextInvalid).arg(Title()), mtError, {mbOK}, 0);
  return false;
}

// Unregisters the information strip's image from the night screen before the frame goes.
TFrameImportFile::~TFrameImportFile() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }
