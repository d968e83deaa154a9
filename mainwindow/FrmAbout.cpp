/*
 * Builds the Help menu's About box and keyboard help window. Both are modal dialogs made on the
 * stack under the active window and run with exec. The About box paints its own emblem and fills
 * its labels from the program info and the maker constants. Its eventFilter turns the website and
 * email labels into links. The keyboard help shows a manual page in a text browser that does not
 * follow links itself, so every click comes back to HTMLViewerHotSpotClick, which prints, opens
 * the link externally or navigates inside the viewer.
 */
#include "FrmAbout.h"

#include <core/AppReg.h>
#include <core/HTMLBrowser.h>
#include <core/Harvex4Startup.h>
#include <core/KvLibBinding.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvProgInfo.h>

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Each table holds eight strings, one per language, in the same order as every other
// TLanguageStrings table; LangStr reads them.
constexpr TLanguageStrings TextAbout = {"About", "Over", "Über", "À propos de", "Acerca de", "Informazioni su", "Om", "Om"};
constexpr TLanguageStrings TextVersion = {"Version", "Versie", "Version", "Version", "Versión", "Versione", "Version", "Version"};
constexpr TLanguageStrings TextCredits = {
    "Docking toolbars, charts and navigation built with Qt, GDAL, PROJ, GeographicLib and ecCodes.",
    "Dockbare werkbalken, kaarten en navigatie gebouwd met Qt, GDAL, PROJ, GeographicLib en ecCodes.",
    "Andockbare Symbolleisten, Karten und Navigation mit Qt, GDAL, PROJ, GeographicLib und ecCodes.",
    "Barres d'outils ancrables, cartes et navigation réalisées avec Qt, GDAL, PROJ, GeographicLib et ecCodes.",
    "Barras acoplables, cartas y navegación creadas con Qt, GDAL, PROJ, GeographicLib y ecCodes.",
    "Barre agganciabili, carte e navigazione realizzate con Qt, GDAL, PROJ, GeographicLib ed ecCodes.",
    "Dokbare værktøjslinjer, søkort og navigation bygget med Qt, GDAL, PROJ, GeographicLib og ecCodes.",
    "Dockningsbara verktygsfält, sjökort och navigering byggda med Qt, GDAL, PROJ, GeographicLib och ecCodes."};
constexpr TLanguageStrings TextCountry = {"The Netherlands", "Nederland", "Niederlande", "Pays-Bas", "Países Bajos",
                                          "Paesi Bassi", "Holland", "Nederländerna"};
constexpr TLanguageStrings TextKeyboard = {"Keyboard shortcuts", "Sneltoetsen", "Tastenkürzel", "Raccourcis clavier",
                                           "Atajos de teclado", "Scorciatoie da tastiera", "Tastaturgenveje",
                                           "Kortkommandon"};
constexpr TLanguageStrings TextKeyboardInfo = {
    "To facilitate the use of Harvex 4 on board a ship, the most important functions can also be accessed with keyboard "
    "shortcuts.",
    "Om Harvex 4 aan boord makkelijker te bedienen, zijn de belangrijkste functies ook met sneltoetsen bereikbaar.",
    "Damit Harvex 4 an Bord leichter zu bedienen ist, sind die wichtigsten Funktionen auch über Tastenkürzel erreichbar.",
    "Pour faciliter l'utilisation de Harvex 4 à bord, les fonctions principales sont aussi accessibles par des raccourcis "
    "clavier.",
    "Para facilitar el uso de Harvex 4 a bordo, las funciones más importantes también se pueden usar con atajos de teclado.",
    "Per facilitare l'uso di Harvex 4 a bordo, le funzioni principali sono accessibili anche con scorciatoie da tastiera.",
    "For at gøre Harvex 4 lettere at bruge om bord kan de vigtigste funktioner også nås med tastaturgenveje.",
    "För att göra Harvex 4 lättare att använda ombord nås de viktigaste funktionerna även med kortkommandon."};
constexpr TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};

// The maker's details (product data).
const char* const MakerName = "Harvex Marine Software";
const char* const MakerAddress1 = "Havenstraat 12, 1234 AB Zeehaven";
const char* const MakerAddress2 = "Postbus 100, 1230 AA Zeehaven";
const char* const MakerPhone1 = "+31 (0)10 123 45 67";
const char* const MakerPhone2 = "+31 (0)6 12 34 56 78";
// The website and email strings are both displayed and used by eventFilter as link targets, so
// editing one changes the shown text and where a click goes.
const char* const MakerWebsite = "https://www.harvex.example";
const char* const MakerEmail = "support@harvex.example";

// Paints the 96×96 emblem in code: a blue disc with two white triangles over a red trapezoid. It
// is drawn antialiased on a transparent premultiplied ARGB image, so the corners outside the disc
// show the dialog behind.
QImage AboutPicture() {
  QImage Image(96, 96, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.setBrush(QColor(30, 80, 150));
  P.setPen(Qt::NoPen);
  P.drawEllipse(4, 4, 88, 88);
  P.setBrush(Qt::white);
  P.drawPolygon(QPolygon({{50, 16}, {50, 66}, {22, 66}}));
  P.drawPolygon(QPolygon({{54, 26}, {54, 66}, {74, 66}}));
  P.setBrush(QColor(200, 60, 50));
  P.drawPolygon(QPolygon({{18, 70}, {78, 70}, {70, 80}, {26, 80}}));
  return Image;
}

}  // namespace

// BuildDate is a day count whose fraction is a time of day. floor drops the fraction and the whole
// days are added to the fixed base date, so 3.6 gives three days after the base and -0.5 gives the
// day before it. The day is padded to two digits and MonthToStr supplies the month name in the
// current language.
QString BuildDateText(double BuildDate) {
  const QDate D = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(BuildDate)));
  return QStringLiteral("%1 %2 %3")
      .arg(D.day(), 2, 10, QLatin1Char('0'))
      .arg(KvStrToString(MonthToStr(D.month())))
      .arg(D.year());
}

TFormAbout::TFormAbout(QWidget* Parent) : THandlerBoundary(Parent) {
  const QString Title = QString::fromUtf8(Harvex4Identity::ApplicationTitle);
  setWindowTitle(LangStr(TextAbout) + QLatin1Char(' ') + Title);
  IProgInfo* Info = GetProgInfo();
  auto* Image = new QLabel(this);
  Image->setPixmap(QPixmap::fromImage(AboutPicture()));
  RegisterNightScreenLabel(NightScreen(), Image, false);
  LabelVersion = new QLabel(LangStr(TextVersion), this);
  LabelVersionNumber = new QLabel(Title + QStringLiteral(" v") + VersionToStr(Info ? *Info->GetVersion() : 0, 4), this);
  LabelVersionDate = new QLabel(Info ? BuildDateText(Info->GetBuildDate()) : QString(), this);
  QFont Bold = LabelVersionNumber->font();
  Bold.setBold(true);
  LabelVersionNumber->setFont(Bold);
  auto* Copyright = new QLabel(QStringLiteral("© ") + QString::number(QDate::currentDate().year()) + QLatin1Char(' ') +
                                   QString::fromUtf8(MakerName),
                               this);
  auto* Credits = new QLabel(LangStr(TextCredits), this);
  Credits->setWordWrap(true);
  // Gives the wrapped credits a minimum width so the fixed-size layout does not squeeze them into
  // a narrow column.
  Credits->setMinimumWidth(360);
  const QString Country = LangStr(TextCountry);
  // The translated country name follows each of the two address lines.
  auto* Contact = new QLabel(QString::fromUtf8(MakerName) + QLatin1Char('\n') + QString::fromUtf8(MakerAddress1) +
                                 QLatin1Char('\n') + Country + QLatin1Char('\n') + QString::fromUtf8(MakerAddress2) +
                                 QLatin1Char('\n') + Country + QLatin1Char('\n') + QString::fromUtf8(MakerPhone1) +
                                 QLatin1Char('\n') + QString::fromUtf8(MakerPhone2),
                             this);
  LabelWebsite = new QLabel(QString::fromUtf8(MakerWebsite), this);
  LabelEmail = new QLabel(QString::fromUtf8(MakerEmail), this);
  // Both link labels take the palette's Link colour as their text colour and send their events to
  // this dialog's eventFilter, which provides the hover and click behaviour.
  for (QLabel* L : {LabelWebsite, LabelEmail}) {
    QPalette Pal = L->palette();
    Pal.setColor(QPalette::WindowText, Pal.color(QPalette::Link));
    L->setPalette(Pal);
    L->installEventFilter(this);
  }
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  Buttons->button(QDialogButtonBox::Ok)->setText(LangStr(HarvexTexts::OK));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* Text = new QVBoxLayout;
  Text->addWidget(LabelVersion);
  Text->addWidget(LabelVersionNumber);
  Text->addWidget(LabelVersionDate);
  Text->addSpacing(8);
  Text->addWidget(Copyright);
  Text->addWidget(Credits);
  Text->addSpacing(8);
  Text->addWidget(Contact);
  Text->addWidget(LabelWebsite);
  Text->addWidget(LabelEmail);
  auto* Top = new QHBoxLayout;
  Top->addWidget(Image, 0, Qt::AlignTop);
  Top->addLayout(Text, 1);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Top);
  Main->addWidget(Buttons);
  // SetFixedSize sizes the dialog to the layouts' size hint and stops the user from resizing it.
  Main->setSizeConstraint(QLayout::SetFixedSize);
}

// Acts only on the two link labels. Enter underlines the label and sets the pointing-hand cursor
// on the whole dialog; Leave undoes both. A release of any mouse button opens the website, or for
// the email label a mailto URL built from the address. It then returns true so the event goes no
// further. All other events and objects go on to QDialog::eventFilter.
bool TFormAbout::eventFilter(QObject* Watched, QEvent* Event) {
  auto* Label = qobject_cast<QLabel*>(Watched);
  if (Label && (Label == LabelWebsite || Label == LabelEmail)) {
    QFont F = Label->font();
    switch (Event->type()) {
      case QEvent::Enter:
        F.setUnderline(true);
        Label->setFont(F);
        setCursor(Qt::PointingHandCursor);
        break;
      case QEvent::Leave:
        F.setUnderline(false);
        Label->setFont(F);
        unsetCursor();
        break;
      case QEvent::MouseButtonRelease:
        QDesktopServices::openUrl(Label == LabelWebsite
                                      ? QUrl(QString::fromUtf8(MakerWebsite))
                                      : QUrl(QStringLiteral("mailto:") + QString::fromUtf8(MakerEmail)));
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// The dialog lives on the stack: exec blocks until OK and the dialog is destroyed on return.
void ShowAboutDialog() {
  TFormAbout Form(QApplication::activeWindow());
  Form.exec();
}

// Language 2 gets the NL page and every other language gets the EN page. Both pages sit in the
// Manual subfolder of the program folder.
QString KeyboardHelpFile() {
  return ProgInfoProgramFolder(GetProgInfo()) + QStringLiteral("Manual/Harvex 4 Skipper Shortcuts ") +
         (GetCurrentLanguage() == 2 ? QStringLiteral("NL.html") : QStringLiteral("EN.html"));
}

// Link following is turned off so every anchor click arrives as anchorClicked and goes through
// HTMLViewerHotSpotClick. The page is loaded as a local-file URL, which becomes the base that its
// relative links are later resolved against.
TFormHelpKeyboard::TFormHelpKeyboard(QWidget* Parent, const QString& FileName) : THandlerBoundary(Parent) {
  setWindowTitle(LangStr(TextKeyboard));
  auto* Icon = new QLabel(this);
  Icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  RegisterNightScreenLabel(NightScreen(), Icon);
  LabelInformation = new QLabel(LangStr(TextKeyboardInfo), this);
  LabelInformation->setWordWrap(true);
  HTMLViewer = new QTextBrowser(this);
  HTMLViewer->setOpenLinks(false);
  HTMLViewer->clear();
  HTMLViewer->setSource(QUrl::fromLocalFile(FileName));
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  Buttons->button(QDialogButtonBox::Close)->setText(LangStr(TextClose));
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(HTMLViewer, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& Url) { HTMLViewerHotSpotClick(LinkAsWritten(*HTMLViewer, Url)); });
  auto* Info = new QHBoxLayout;
  Info->addWidget(Icon, 0, Qt::AlignTop);
  Info->addWidget(LabelInformation, 1);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Info);
  Main->addWidget(HTMLViewer, 1);
  Main->addWidget(Buttons);
  // This is only a starting size; unlike the About box, this window can be resized.
  resize(560, 520);
}

void TFormHelpKeyboard::Execute(const QString& FileName) {
  TFormHelpKeyboard Form(QApplication::activeWindow(), FileName);
  Form.exec();
}

// A target whose whole string equals "print" in any case prints the page, so "Print" prints but
// "print.html" is followed. http, https and mailto links go to the desktop's handlers. Anything
// else is resolved against the current source, so "keys2.html" opens the file next to the current
// page in this viewer.
void TFormHelpKeyboard::HTMLViewerHotSpotClick(const QUrl& Target) {
  if (Target.toString().compare(QStringLiteral("print"), Qt::CaseInsensitive) != 0) {
    // Only web and mail links leave the program; pages of the manual stay in the viewer.
    if (Target.scheme() == QLatin1String("http") || Target.scheme() == QLatin1String("https") ||
        Target.scheme() == QLatin1String("mailto"))
      QDesktopServices::openUrl(Target);
    else
      HTMLViewer->setSource(HTMLViewer->source().resolved(Target));
    return;
  }
  // The request is counted before the print dialog runs, so a cancelled dialog still counts. The
  // page prints at the printer's high resolution only when the dialog is accepted.
  ++FPrintRequests;
  QPrinter Printer(QPrinter::HighResolution);
  QPrintDialog Dialog(&Printer, this);
  if (Dialog.exec() == QDialog::Accepted) HTMLViewer->document()->print(&Printer);
}

void ActionHelpKeyboardExecute() {
  const QString File = KeyboardHelpFile();
  // A missing file opens nothing and shows no message.
  if (QFileInfo::exists(File)) TFormHelpKeyboard::Execute(File);
}
