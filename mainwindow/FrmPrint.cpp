/*
 * Runs the chart print dialog and the print command. PrintTargets lists the system printers plus a
 * PDF entry. TFormPrint shows those targets and edits its own copy of TPrintSettings. Its done
 * checks a chosen PDF path, and Execute hands the settings back only on OK. PrintChartView then
 * builds a QPrinter with SetUpPrinter and keeps a TPrintWait alive while the viewer renders; PDF
 * output is written under a ".part" name and renamed over the target after success. Throughout, an
 * empty PrinterName is what marks PDF output.
 */
#include "FrmPrint.h"

#include "FraViewer.h"
#include "KvNavViewerControl.h"

#include <core/AppReg.h>
#include <core/KvEdits.h>
#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <kvlib/base/KvException.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <core/KvMsgBox.h>
#include <navigation/SettingsDialogKit.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Shown by Execute when it is given an empty target list.
constexpr TLanguageStrings TextNoPrinter = {
    "Charts cannot be printed, because there is no printer installed in Windows.",
    "Kaarten kunnen niet worden afgedrukt, omdat er geen printer is geïnstalleerd.",
    "Karten können nicht gedruckt werden, weil kein Drucker installiert ist.",
    "Les cartes ne peuvent pas être imprimées, car aucune imprimante n'est installée.",
    "No se pueden imprimir cartas porque no hay ninguna impresora instalada.",
    "Impossibile stampare le carte: nessuna stampante installata.",
    "Søkort kan ikke udskrives, fordi der ikke er installeret nogen printer.",
    "Sjökort kan inte skrivas ut eftersom ingen skrivare är installerad."};
constexpr TLanguageStrings TextPrint = {"Print", "Afdrukken", "Drucken", "Imprimer", "Imprimir", "Stampa", "Udskriv", "Skriv ut"};
constexpr TLanguageStrings TextProperties = {"&Properties...", "&Eigenschappen...", "&Eigenschaften...", "&Propriétés...",
                                             "&Propiedades...", "&Proprietà...", "&Egenskaber...", "&Egenskaper..."};
constexpr TLanguageStrings TextTracks = {"Visible tracks", "Zichtbare sporen", "Sichtbare Tracks", "Traces visibles",
                                         "Tracks visibles", "Tracce visibili", "Synlige spor", "Synliga spår"};
constexpr TLanguageStrings TextCopies = {"Number of copies", "Aantal exemplaren", "Anzahl der Kopien", "Nombre de copies",
                                         "Número de copias", "Numero di copie", "Antal kopier", "Antal kopior"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextFile = {"File", "Bestand", "Datei", "Fichier", "Archivo", "File", "Fil", "Fil"};
constexpr TLanguageStrings TextOrientation = {"Orientation", "Afdrukstand", "Ausrichtung", "Orientation", "Orientación",
                                              "Orientamento", "Retning", "Orientering"};
constexpr TLanguageStrings TextAutomatic = {"Automatic", "Automatisch", "Automatisch", "Automatique", "Automática",
                                            "Automatico", "Automatisk", "Automatisk"};
constexpr TLanguageStrings TextLandscape = {"Landscape", "Liggend", "Querformat", "Paysage", "Horizontal", "Orizzontale",
                                            "Liggende", "Liggande"};
constexpr TLanguageStrings TextPortrait = {"Portrait", "Staand", "Hochformat", "Portrait", "Vertical", "Verticale",
                                           "Stående", "Stående"};
constexpr TLanguageStrings TextPdf = {"PDF file", "PDF-bestand", "PDF-Datei", "Fichier PDF", "Archivo PDF", "File PDF",
                                      "PDF-fil", "PDF-fil"};
constexpr TLanguageStrings TextWait = {"Please wait", "Even geduld", "Bitte warten", "Veuillez patienter", "Espere, por favor",
                                       "Attendere", "Vent venligst", "Vänta"};
constexpr TLanguageStrings TextBusy = {"Busy printing...", "Bezig met afdrukken...", "Druckt...", "Impression en cours...",
                                       "Imprimiendo...", "Stampa in corso...", "Udskriver...", "Skriver ut..."};

// %1 receives the PDF path with native separators; used both when rendering throws and when the
// final rename fails.
constexpr TLanguageStrings TextNotWritten = {
    "The PDF file %1 could not be written.", "Het PDF-bestand %1 kon niet worden geschreven.",
    "Die PDF-Datei %1 konnte nicht geschrieben werden.", "Le fichier PDF %1 n'a pas pu être écrit.",
    "No se pudo escribir el archivo PDF %1.", "Impossibile scrivere il file PDF %1.",
    "PDF-filen %1 kunne ikke skrives.", "PDF-filen %1 kunde inte skrivas."};

// %1 receives the wait time in whole seconds from PrintIncompleteText, which appends the chart
// names after a blank line.
constexpr TLanguageStrings TextNotAllPrinted = {
    "The print is not complete: the following charts did not answer within %1 seconds and are missing from it, in "
    "whole or in part. Their files may lie on a drive or network share that does not answer.",
    "De afdruk is niet volledig: de volgende kaarten antwoordden niet binnen %1 seconden en ontbreken er geheel of "
    "gedeeltelijk in. Hun bestanden staan mogelijk op een schijf of netwerkmap die niet antwoordt.",
    "Der Ausdruck ist nicht vollständig: Die folgenden Karten antworteten nicht innerhalb von %1 Sekunden und fehlen "
    "darin ganz oder teilweise. Ihre Dateien liegen vielleicht auf einem Laufwerk oder einer Netzwerkfreigabe, die "
    "nicht antwortet.",
    "L'impression n'est pas complète : les cartes suivantes n'ont pas répondu en %1 secondes et y manquent en tout "
    "ou en partie. Leurs fichiers se trouvent peut-être sur un disque ou un partage réseau qui ne répond pas.",
    "La impresión no está completa: las siguientes cartas no respondieron en %1 segundos y faltan en ella total o "
    "parcialmente. Puede que sus archivos estén en una unidad o una carpeta de red que no responde.",
    "La stampa non è completa: le carte seguenti non hanno risposto entro %1 secondi e vi mancano in tutto o in "
    "parte. I loro file potrebbero trovarsi su un disco o una condivisione di rete che non risponde.",
    "Udskriften er ikke komplet: følgende søkort svarede ikke inden for %1 sekunder og mangler helt eller delvis. "
    "Deres filer ligger måske på et drev eller et netværksdrev, der ikke svarer.",
    "Utskriften är inte fullständig: följande sjökort svarade inte inom %1 sekunder och saknas helt eller delvis i "
    "den. Deras filer ligger kanske på en enhet eller en nätverksresurs som inte svarar."};

// %1 receives the target file and %2 the reason returned by PrepareFile.
constexpr TLanguageStrings TextCannotPrintTo = {"The chart cannot be printed to the file %1:\n%2",
                                                "De kaart kan niet worden afgedrukt naar het bestand %1:\n%2",
                                                "Die Karte kann nicht in die Datei %1 gedruckt werden:\n%2",
                                                "La carte ne peut pas être imprimée dans le fichier %1 :\n%2",
                                                "La carta no se puede imprimir en el archivo %1:\n%2",
                                                "Impossibile stampare la carta nel file %1:\n%2",
                                                "Søkortet kan ikke udskrives til filen %1:\n%2",
                                                "Sjökortet kan inte skrivas ut till filen %1:\n%2"};
constexpr TLanguageStrings TextNotWholePath = {"Please enter the whole path of the file, beginning with /.",
                                               "Geef het volledige pad van het bestand op, beginnend met /.",
                                               "Bitte geben Sie den vollständigen Pfad der Datei ein, beginnend mit /.",
                                               "Veuillez saisir le chemin complet du fichier, commençant par /.",
                                               "Introduzca la ruta completa del archivo, empezando por /.",
                                               "Inserite il percorso completo del file, che inizia con /.",
                                               "Angiv den fulde sti til filen, begyndende med /.",
                                               "Ange den fullständiga sökvägen till filen, med början på /."};
constexpr TLanguageStrings TextFolderNotMade = {"Its folder could not be made.",
                                                "De map ervan kon niet worden aangemaakt.",
                                                "Sein Ordner konnte nicht angelegt werden.",
                                                "Son dossier n'a pas pu être créé.",
                                                "No se pudo crear su carpeta.",
                                                "Impossibile creare la sua cartella.",
                                                "Mappen til den kunne ikke oprettes.",
                                                "Dess mapp kunde inte skapas."};
constexpr TLanguageStrings TextNoWritePermission = {
    "You have no permission to write in its folder.", "U heeft geen toestemming om in de map ervan te schrijven.",
    "Sie dürfen in seinem Ordner nicht schreiben.",   "Vous n'avez pas le droit d'écrire dans son dossier.",
    "No tiene permiso para escribir en su carpeta.",  "Non avete il permesso di scrivere nella sua cartella.",
    "Du har ikke tilladelse til at skrive i mappen.", "Du har inte behörighet att skriva i dess mapp."};
constexpr TLanguageStrings TextIsFolder = {"A folder of that name exists.",       "Er bestaat een map met die naam.",
                                           "Ein Ordner dieses Namens existiert.", "Un dossier de ce nom existe.",
                                           "Existe una carpeta con ese nombre.",  "Esiste una cartella con quel nome.",
                                           "Der findes en mappe med det navn.",   "Det finns en mapp med det namnet."};

// Why a PDF file cannot be written at File, "" when it can: its folder is made when missing.
QString PrepareFile(const QString& File) {
  // Relative names are refused. For example, "chart.pdf" or "maps/chart.pdf" gives the whole-path
  // message, while "/tmp/chart.pdf" goes on to the next checks.
  if (!QDir::isAbsolutePath(File)) return LangStr(TextNotWholePath);
  const QFileInfo Info(File);
  // A folder at the very path cannot become the file. An existing plain file passes, since
  // PrintChartView removes it before renaming the new output into place.
  if (Info.isDir()) return LangStr(TextIsFolder);
  const QString Folder = Info.absolutePath();
  // Only a missing folder is created. KvDirCreate reports failure through E, and E's text is
  // appended on its own line below the general message.
  if (!QFileInfo(Folder).isDir()) {
    IKvError* E = nullptr;
    KvDirCreate(Folder, E);
    if (E) return LangStr(TextFolderNotMade) + QStringLiteral("\n") + KvErrorToStr(E);
  }
  // Creating, removing and renaming entries need write and search permission on the folder, so
  // both are tested there. The file itself is not tested.
  if (::access(QFile::encodeName(Folder).constData(), W_OK | X_OK) != 0) return LangStr(TextNoWritePermission);
  // An empty string means the path can be used.
  return {};
}

// Puts the cursor and the wait window back whatever happens while printing.
class TPrintWait {
 public:
  // The cursor is set first and processEvents runs last, so the window is already painted before
  // the print keeps the event loop busy.
  TPrintWait() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // CustomizeWindowHint with WindowTitleHint alone gives a title bar without the usual window
    // buttons.
    FWindow.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    FWindow.setWindowTitle(LangStr(TextWait));
    auto* L = new QVBoxLayout(&FWindow);
    auto* Label = new QLabel(LangStr(TextBusy), &FWindow);
    QFont Bold = Label->font();
    Bold.setBold(true);
    Label->setFont(Bold);
    Label->setAlignment(Qt::AlignCenter);
    L->addWidget(Label);
    FWindow.setMinimumWidth(260);
    FWindow.show();
    QApplication::processEvents();
  }
  // The window needs no code here: FWindow is a member, so it is destroyed, and thereby hidden,
  // together with this object, also while an exception unwinds.
  ~TPrintWait() { QApplication::restoreOverrideCursor(); }
  // Copying is deleted so that each setOverrideCursor in a constructor is matched by exactly one
  // restore.
  TPrintWait(const TPrintWait&) = delete;
  TPrintWait& operator=(const TPrintWait&) = delete;

 private:
  QWidget FWindow;
};

// A printer for Settings: the system printer named, or PDF output into the file.
void SetUpPrinter(QPrinter& Printer, const TPrintSettings& Settings, const QString& PdfFile) {
  // An empty name selects PDF output into PdfFile; any other name selects that system printer, and
  // PdfFile is then ignored.
  if (Settings.PrinterName.isEmpty()) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(PdfFile);
  } else {
    Printer.setPrinterName(Settings.PrinterName);
  }
  // An invalid layout, which is what Settings holds until Properties is accepted, leaves the
  // printer's own paper and margins in place.
  if (Settings.PageLayout.isValid()) Printer.setPageLayout(Settings.PageLayout);
  Printer.setCopyCount(Settings.Copies);
}

}  // namespace

// The dialog finds the PDF entry by this text, so PrintTargets and TFormPrint must be called under
// the same language.
QString PdfTargetName() { return LangStr(TextPdf); }

// The PDF entry comes after however many printers there are. With no printer installed, the list
// holds that entry alone.
QStringList PrintTargets() {
  QStringList Targets = QPrinterInfo::availablePrinterNames();
  Targets << PdfTargetName();
  return Targets;
}

// The signals are connected only after the first selection, so the initial ComboBoxPrintersChange
// runs once, by hand, and not through currentIndexChanged.
TFormPrint::TFormPrint(const TPrintSettings& Settings, const QStringList& Targets, QWidget* Parent)
    : THandlerBoundary(Parent), FSettings(Settings) {
  setWindowTitle(LangStr(TextPrint));
  auto* Printer = new QGroupBox(LangStr(TextPrint), this);
  auto* P = new QGridLayout(Printer);
  ComboBoxPrinters = new QComboBox(Printer);
  ComboBoxPrinters->addItems(Targets);
  // This is -1 when Targets has no PDF entry, and PdfChosen is then false for every selection.
  FPdfIndex = Targets.indexOf(PdfTargetName());
  auto* LabelName = new QLabel(WithColon(TextName), Printer);
  LabelName->setBuddy(ComboBoxPrinters);
  ButtonPreferences = new QPushButton(LangStr(TextProperties), Printer);
  EditPdfFile = new QLineEdit(Printer);
  EditPdfFile->setMinimumWidth(260);
  auto* LabelFile = new QLabel(WithColon(TextFile), Printer);
  LabelFile->setBuddy(EditPdfFile);
  P->addWidget(LabelName, 0, 0);
  P->addWidget(ComboBoxPrinters, 0, 1);
  P->addWidget(ButtonPreferences, 0, 2);
  P->addWidget(LabelFile, 1, 0);
  P->addWidget(EditPdfFile, 1, 1, 1, 2);
  P->setColumnStretch(1, 1);

  auto* General = new QGroupBox(LangStr(SettingsTexts::General), this);
  auto* G = new QHBoxLayout(General);
  auto* Orientation = new QGroupBox(LangStr(TextOrientation), General);
  auto* O = new QVBoxLayout(Orientation);
  RadioButtonAutomatic = new QRadioButton(LangStr(TextAutomatic), Orientation);
  RadioButtonPortrait = new QRadioButton(LangStr(TextPortrait), Orientation);
  RadioButtonLandscape = new QRadioButton(LangStr(TextLandscape), Orientation);
  O->addWidget(RadioButtonAutomatic);
  O->addWidget(RadioButtonPortrait);
  O->addWidget(RadioButtonLandscape);
  // This matches FOrientation's initial 0. The radio buttons change FOrientation only when
  // clicked.
  RadioButtonAutomatic->setChecked(true);
  auto* Right = new QGridLayout;
  EditPrinterCopies = NewNumberEdit(General, 0, 1, 1000);
  EditPrinterCopies->SetValue(1);
  auto* LabelCopies = new QLabel(WithColon(TextCopies), General);
  LabelCopies->setBuddy(EditPrinterCopies);
  CheckBoxTracks = new QCheckBox(WithColon(TextTracks), General);
  // RightToLeft places the check box after its text, in line with the label beside the copies edit
  // above it.
  CheckBoxTracks->setLayoutDirection(Qt::RightToLeft);
  Right->addWidget(LabelCopies, 0, 0);
  Right->addWidget(EditPrinterCopies, 0, 1);
  Right->addWidget(CheckBoxTracks, 1, 0, 1, 2, Qt::AlignLeft);
  Right->setRowStretch(2, 1);
  G->addWidget(Orientation);
  G->addLayout(Right, 1);

  Buttons = MakeSettingsButtons(this, 4004);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(Printer);
  Main->addWidget(General);
  Main->addWidget(Buttons);
  Main->setSizeConstraint(QLayout::SetFixedSize);

  // The stored choice wins; a printer no longer listed falls back to the default printer, and then
  // to the first entry. Example: PrinterName "Office" with Targets {"Lab", PDF} and default "Lab"
  // selects index 0.
  int Current = FSettings.PrinterName.isEmpty() ? FPdfIndex : Targets.indexOf(FSettings.PrinterName);
  if (Current < 0) Current = Targets.indexOf(QPrinterInfo::defaultPrinterName());
  ComboBoxPrinters->setCurrentIndex(Current < 0 ? 0 : Current);
  // Without a stored file, the default is chart.pdf in the user document folder for the export
  // folder read from the registry.
  if (FSettings.PdfFile.isEmpty())
    FSettings.PdfFile = UserDocumentFolder(AppRegReadStringDef(GetAppReg(), 1, QStringLiteral("Desktop\\Export"),
                                                               QStringLiteral("ExportFolder"), QString())) +
                        QStringLiteral("chart.pdf");
  EditPdfFile->setText(FSettings.PdfFile);
  // This sets FSettings.PrinterName from the selection, so a stored printer that is not listed is
  // replaced by the one shown. It also enables the file edit only for PDF.
  ComboBoxPrintersChange();

  connect(ComboBoxPrinters, &QComboBox::currentIndexChanged, this, &TFormPrint::ComboBoxPrintersChange);
  connect(ButtonPreferences, &QPushButton::clicked, this, &TFormPrint::ButtonPreferencesClick);
  // Each button stores its fixed value: 0 automatic, 1 portrait, 2 landscape, as the header
  // documents for Execute.
  const auto OnOrientation = [this](QRadioButton* B, uint8_t Value) {
    connect(B, &QRadioButton::clicked, this, [this, Value] { FOrientation = Value; });
  };
  OnOrientation(RadioButtonAutomatic, 0);
  OnOrientation(RadioButtonPortrait, 1);
  OnOrientation(RadioButtonLandscape, 2);
  connect(EditPrinterCopies, &QLineEdit::editingFinished, this, &TFormPrint::EditPrinterCopiesExit);
}

// Settings is read by the form and written back only when exec returns Accepted. Orientation and
// PrintTracks are filled in either way.
bool TFormPrint::Execute(uint8_t& Orientation, bool& PrintTracks, TPrintSettings& Settings, const QStringList& Targets) {
  if (Targets.isEmpty()) {
    MessageDlg(LangStr(TextNoPrinter), mtWarning, {mbOK}, 0);
    return false;
  }
  // The form lives on the stack, so its widgets can still be read after exec returns.
  TFormPrint Form(Settings, Targets, QApplication::activeWindow());
  const bool OK = Form.exec() == QDialog::Accepted;
  Orientation = Form.Orientation();
  PrintTracks = Form.CheckBoxTracks->isChecked();
  if (OK) Settings = Form.Settings();
  return OK;
}

// Selection is compared by index, since a printer could in principle carry the same text as the
// PDF entry.
bool TFormPrint::PdfChosen() const { return ComboBoxPrinters->currentIndex() == FPdfIndex; }

void TFormPrint::ComboBoxPrintersChange() {
  // The PDF entry is stored as an empty name, which is what SetUpPrinter and PrintChartView test
  // for.
  FSettings.PrinterName = PdfChosen() ? QString() : ComboBoxPrinters->currentText();
  EditPdfFile->setEnabled(PdfChosen());
}

// The edit's committed value is rounded to the nearest whole number by llround and narrowed to
// int32_t.
void TFormPrint::EditPrinterCopiesExit() { FSettings.Copies = static_cast<int32_t>(std::llround(CommitNumberEdit(EditPrinterCopies))); }

void TFormPrint::ButtonPreferencesClick() {
  // The choice is kept in the dialog's copy: it reaches the settings only with OK.
  QPrinter Printer(QPrinter::HighResolution);
  // The page dialog works on a temporary printer set up like the current choice, including any
  // layout accepted earlier. Only an accepted dialog stores the new layout in FSettings.
  SetUpPrinter(Printer, FSettings, FSettings.PdfFile);
  QPageSetupDialog Setup(&Printer, this);
  if (Setup.exec() == QDialog::Accepted) FSettings.PageLayout = Printer.pageLayout();
}

void TFormPrint::done(int Result) {
  // On OK the copies and file are taken from the edits and checked first. A failed check shows a
  // message, focuses the file edit and returns without closing the dialog.
  if (Result == QDialog::Accepted) {
    // A copies value still being typed counts, as if the edit had been left.
    EditPrinterCopiesExit();
    // Surrounding blanks are dropped. A leading "~" is expanded to the home folder: "~/maps/a.pdf"
    // becomes the home path plus "/maps/a.pdf", and "~" alone becomes the home path.
    FSettings.PdfFile = EditPdfFile->text().trimmed();
    if (FSettings.PdfFile == u'~' || FSettings.PdfFile.startsWith(QStringLiteral("~/")))
      FSettings.PdfFile = QDir::homePath() + FSettings.PdfFile.mid(1);
    // An empty file name is refused only for PDF output, since a printer does not use it.
    if (PdfChosen() && FSettings.PdfFile.isEmpty()) {
      MessageDlg(WithColon(TextFile) + QStringLiteral(" ?"), mtWarning, {mbOK}, 0);
      EditPdfFile->setFocus();
      return;
    }
    // PrepareFile may already create the missing folder here, before anything is printed.
    const QString Why = PdfChosen() ? PrepareFile(FSettings.PdfFile) : QString();
    if (!Why.isEmpty()) {
      MessageDlg(LangStr(TextCannotPrintTo).arg(QDir::toNativeSeparators(FSettings.PdfFile), Why), mtError, {mbOK}, 0);
      EditPdfFile->setFocus();
      return;
    }
  }
  // Reached for Cancel, and for OK once every check has passed.
  QDialog::done(Result);
}

// Settings is changed only when the dialog is accepted, so the caller keeps the last accepted
// choice for the next print.
bool PrintChartView(TFrameViewer& View, TPrintSettings& Settings) {
  uint8_t Orientation = 0;
  bool PrintTracks = false;
  if (!TFormPrint::Execute(Orientation, PrintTracks, Settings)) return false;
  QPrinter Printer(QPrinter::HighResolution);
  // A PDF file is written under a temporary name and renamed once complete, so that a failed
  // print never leaves half a file in place of an earlier one.
  const QString Partial = Settings.PdfFile + QStringLiteral(".part");
  // For a printer target, SetUpPrinter ignores Partial.
  SetUpPrinter(Printer, Settings, Partial);
  {
    // The scope ends before the undrawn-charts message and before any exception leaves this block.
    // That way the cursor is back and the wait window is gone while a message is shown.
    TPrintWait Wait;
    try {
      // PrintTrackTimes is passed only when the tracks box was ticked, otherwise 0.
      View.Viewer()->PrintView(Printer, 0, 0, PrintTracks ? PrintTrackTimes : 0, Orientation);
    } catch (const Exception& E) {
      // A printer error passes on unchanged. For PDF output the partial file is deleted and the
      // error is wrapped with the target's name, followed by the original message after a blank
      // line.
      if (!Settings.PrinterName.isEmpty()) throw;
      QFile::remove(Partial);
      throw Exception(LangStr(TextNotWritten).arg(QDir::toNativeSeparators(Settings.PdfFile)) +
                      QStringLiteral("\n\n") + E.Message());
    }
    // QFile::rename does not overwrite, so an earlier file at the target is removed first. If the
    // rename still fails, the complete output stays under the ".part" name.
    if (Settings.PrinterName.isEmpty()) {
      QFile::remove(Settings.PdfFile);
      if (!QFile::rename(Partial, Settings.PdfFile))
        throw Exception(LangStr(TextNotWritten).arg(QDir::toNativeSeparators(Settings.PdfFile)));
    }
  }
  // The rest of the page is printed: what is missing is named, once the wait is over.
  if (const QStringList& Undrawn = View.Viewer()->PrintUndrawnCharts(); !Undrawn.isEmpty())
    MessageDlg(PrintIncompleteText(Undrawn), mtWarning, {mbOK}, 0);
  // True even when some charts were left out; the warning above has then named them.
  return true;
}

QString PrintIncompleteText(const QStringList& Charts) {
  // The wait is rounded up to whole thousands, so 2500 gives 3 and 3000 gives 3. The chart names
  // follow, one per line.
  return LangStr(TextNotAllPrinted).arg((ZRC2AnswerWait() + 999) / 1000) + QStringLiteral("\n\n") +
         Charts.join(u'\n');
}
