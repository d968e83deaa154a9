/*
 * Builds the print dialog on top of the route column chooser: a printer row (a combo of installed
 * printers plus the page setup of the caller's QPrinter), a PDF check box and a portrait or
 * landscape choice. The combo and Properties act on the QPrinter directly while the dialog is
 * open. Apply collects the choice and stores the orientation, and ExecuteRoutePrintDialog calls it
 * only after OK. done keeps the dialog open when OK would print with no printer installed.
 */
#include "FrmRoutePrint.h"

#include "FrameRoutes.h"

#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Registry section of the routes tool window; the orientation is kept there under
// PrintOrientation.
const QString ToolWindowSection = QStringLiteral("Desktop\\ToolWindowRoutes\\");

constexpr TLanguageStrings TextCaption = {"Print route",     "Route afdrukken", "Route drucken", "Imprimer la route",
                                          "Imprimir ruta",   "Stampa rotta",    "Udskriv rute",  "Skriv ut rutt"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextProperties = {"&Properties...",  "&Eigenschappen...", "&Eigenschaften...",
                                             "&Propriétés...",  "&Propiedades...",   "&Proprietà...",
                                             "&Egenskaber...",  "&Egenskaper..."};
constexpr TLanguageStrings TextPdf = {"Print to a PDF file in the export folder",
                                      "Afdrukken naar een PDF-bestand in de exportmap",
                                      "In eine PDF-Datei im Exportordner drucken",
                                      "Imprimer dans un fichier PDF du dossier d'exportation",
                                      "Imprimir en un archivo PDF de la carpeta de exportación",
                                      "Stampa su un file PDF nella cartella di esportazione",
                                      "Udskriv til en PDF-fil i eksportmappen",
                                      "Skriv ut till en PDF-fil i exportmappen"};
constexpr TLanguageStrings TextOrientation = {"Orientation", "Oriëntatie",   "Ausrichtung", "Orientation",
                                              "Orientación", "Orientamento", "Retning",     "Orientering"};
constexpr TLanguageStrings TextPortrait = {"Portrait", "Staand",   "Hochformat", "Portrait",
                                           "Vertical", "Verticale", "Stående",   "Stående"};
constexpr TLanguageStrings TextLandscape = {"Landscape",  "Liggend",     "Querformat", "Paysage",
                                            "Horizontal", "Orizzontale", "Liggende",   "Liggande"};
constexpr TLanguageStrings TextNoPrinter = {
    "The route cannot be printed, because there is no printer installed.",
    "De route kan niet worden afgedrukt, omdat er geen printer is geïnstalleerd.",
    "Die Route kann nicht gedruckt werden, weil kein Drucker installiert ist.",
    "La route ne peut pas être imprimée, car aucune imprimante n'est installée.",
    "La ruta no se puede imprimir porque no hay ninguna impresora instalada.",
    "La rotta non può essere stampata perché non è installata alcuna stampante.",
    "Ruten kan ikke udskrives, fordi der ikke er installeret nogen printer.",
    "Rutten kan inte skrivas ut eftersom ingen skrivare är installerad."};

// Printed by default: the point, its position and radius, distances, course, leg fuel and times.
bool PrintedByDefault(int Column) {
  // Relies on the order of the route columns: every column from RouteColName up to RouteColCTS,
  // plus the three named after them.
  return (Column >= RouteColName && Column <= RouteColCTS) || Column == RouteColFuel || Column == RouteColTTG ||
         Column == RouteColTTGTotal;
}

}  // namespace

TFormRoutePrint::TFormRoutePrint(const TFrameRoutes& Frame, QPrinter& Printer)
    : TFormRouteColumns(Frame, QStringLiteral("Print"), PrintedByDefault), FPrinter(Printer) {
  setWindowTitle(LangStr(TextCaption));
  FComboBoxPrinters = new QComboBox(this);
  FComboBoxPrinters->addItems(QPrinterInfo::availablePrinterNames());
  const QString Current = QPrinterInfo::defaultPrinterName();
  // The system's default printer is selected only when it appears among the available names;
  // otherwise the combo's first entry stays current.
  if (FComboBoxPrinters->findText(Current) >= 0) FComboBoxPrinters->setCurrentText(Current);
  FButtonPreferences = new QPushButton(LangStr(TextProperties), this);
  // Not an auto-default button, so Enter still triggers the dialog's default button rather than
  // opening the page setup.
  FButtonPreferences->setAutoDefault(false);
  auto* PrinterRow = new QHBoxLayout;
  PrinterRow->addWidget(FComboBoxPrinters, 1);
  PrinterRow->addWidget(FButtonPreferences);
  General()->addRow(LangStr(TextName) + u':', PrinterRow);
  FCheckBoxPdf = new QCheckBox(LangStr(TextPdf), this);
  // With no printers installed the PDF option starts checked, which done requires before it
  // accepts OK.
  FCheckBoxPdf->setChecked(FComboBoxPrinters->count() == 0);
  General()->addRow(QString(), FCheckBoxPdf);
  FPortrait = new QRadioButton(LangStr(TextPortrait), this);
  FLandscape = new QRadioButton(LangStr(TextLandscape), this);
  // Only a stored "portrait", in any case, selects portrait; an empty, missing or other value
  // selects landscape.
  const QString Stored = AppRegReadStringDef(GetAppReg(), 1, ToolWindowSection, QStringLiteral("PrintOrientation"), {});
  (Stored.compare(QStringLiteral("portrait"), Qt::CaseInsensitive) == 0 ? FPortrait : FLandscape)->setChecked(true);
  auto* OrientationRow = new QHBoxLayout;
  OrientationRow->addWidget(FPortrait);
  OrientationRow->addWidget(FLandscape);
  OrientationRow->addStretch(1);
  General()->addRow(LangStr(TextOrientation) + u':', OrientationRow);
  connect(FComboBoxPrinters, &QComboBox::currentTextChanged, this, [this](const QString& Name) {
    FPrinter.setPrinterName(Name);
  });
  connect(FCheckBoxPdf, &QCheckBox::toggled, this, &TFormRoutePrint::UpdateControls);
  connect(FButtonPreferences, &QPushButton::clicked, this, [this] {
    // The page setup edits FPrinter itself, so its changes reach the caller without going through
    // Apply.
    QPageSetupDialog Dialog(&FPrinter, this);
    Dialog.exec();
  });
  // The combo was filled before the connect above, so its initial selection is pushed to the
  // printer here; with no printers the QPrinter's name is left as it was.
  if (FComboBoxPrinters->count() > 0) FPrinter.setPrinterName(FComboBoxPrinters->currentText());
  UpdateControls();
}

void TFormRoutePrint::UpdateControls() {
  // Disabled while printing to PDF, and whenever the list is empty.
  FComboBoxPrinters->setEnabled(!FCheckBoxPdf->isChecked() && FComboBoxPrinters->count() > 0);
}

void TFormRoutePrint::done(int Result) {
  // Only OK is checked: printing to a printer when none is installed shows the message and returns
  // without closing, while Cancel always closes.
  if (Result == QDialog::Accepted && !FCheckBoxPdf->isChecked() && FComboBoxPrinters->count() == 0) {
    MessageDlg(LangStr(TextNoPrinter), mtError, {mbOK}, 0);
    return;
  }
  TFormRouteColumns::done(Result);
}

TRoutePrintChoice TFormRoutePrint::Apply() const {
  TRoutePrintChoice Choice;
  Choice.Columns = Columns()->Apply();
  // 0 is portrait and 1 landscape, as TRoutePrintChoice uses them.
  Choice.Orientation = FPortrait->isChecked() ? 0 : 1;
  Choice.ToPdf = FCheckBoxPdf->isChecked();
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, ToolWindowSection, QStringLiteral("PrintOrientation"),
                    Choice.Orientation == 0 ? QStringLiteral("portrait") : QStringLiteral("landscape"), Error);
  // A failed registry write throws, so the caller receives no choice at all rather than one whose
  // orientation was not saved.
  if (Error) throw Exception(QStringLiteral("The print orientation could not be saved: ") + KvErrorToStr(Error));
  return Choice;
}

bool ExecuteRoutePrintDialog(const TFrameRoutes& Frame, QPrinter& Printer, TRoutePrintChoice& Choice) {
  TFormRoutePrint Form(Frame, Printer);
  // Apply, and with it the registry write, runs only after OK.
  if (Form.exec() != QDialog::Accepted) return false;
  Choice = Form.Apply();
  return true;
}
