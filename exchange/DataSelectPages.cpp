/*
 * Builds the tab pages of the data selection frames: each page is a sheet holding an information
 * strip above an empty selection panel that the caller fills. AddDataSelectPage and
 * AddSingleDataSelectPage register each page's picture with the night screen, so
 * ReleaseDataSelectPage is due for each page before it goes. ShowDataSelectPages then picks by a
 * bit mask which pages and whether the tab row show, and DataSelectVerb gives the verb of a mode
 * in the current language.
 */
#include <exchange/DataSelectPages.h>

#include <core/KvImage.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Indexed by mode in DataSelectVerb: 0 import, 1 export, 2 download, 3 upload; each entry holds
// its eight languages in the same order.
constexpr TLanguageStrings TextVerbs[4] = {
    {"import", "importeren", "importieren", "importer", "importar", "importare", "importere", "importera"},
    {"export", "exporteren", "exportieren", "exporter", "exportar", "esportare", "eksportere", "exportera"},
    {"download", "downloaden", "herunterladen", "télécharger", "descargar", "scaricare", "hente", "hämta"},
    {"upload", "uploaden", "hochladen", "envoyer", "enviar", "inviare", "sende", "skicka"}};

}  // namespace

// The Image and Label out-parameters receive the strip's children, which Qt parenting ties to the
// strip's lifetime.
QWidget* CreateInformationStrip(QWidget* Parent, TImage*& Image, QLabel*& Label) {
  auto* Strip = new QFrame(Parent);
  Strip->setFrameShape(QFrame::StyledPanel);
  Strip->setFrameShadow(QFrame::Sunken);
  Strip->setAutoFillBackground(true);
  Strip->setBackgroundRole(QPalette::ToolTipBase);
  Strip->setMinimumHeight(22);
  Image = new TImage(Strip);
  // The day picture: the night screen converts it (as a sign, its glyph kept readable) while night
  // view is on, now or later.
  QImage Icon;
  LoadMessageIcon(mtInformation, true, 16, Icon, false);
  Image->SetPicture(Icon);
  Image->setFixedSize(24, 18);
  Image->setAlignment(Qt::AlignCenter);
  RegisterNightScreenImage(NightScreen(), Image, true);
  // Wrapped rather than cut: the longest language must be read whole.
  Label = new QLabel(Strip);
  Label->setWordWrap(true);
  Label->setForegroundRole(QPalette::ToolTipText);
  auto* Layout = new QHBoxLayout(Strip);
  Layout->setContentsMargins(2, 2, 4, 2);
  Layout->setSpacing(2);
  Layout->addWidget(Image, 0, Qt::AlignVCenter);
  Layout->addWidget(Label, 1);
  return Strip;
}

TDataSelectPage AddDataSelectPage(QTabWidget* Pages, const QString& Caption) {
  TDataSelectPage Page;
  Page.Sheet = new QWidget(Pages);
  auto* Layout = new QVBoxLayout(Page.Sheet);
  Layout->setContentsMargins(10, 10, 10, 10);
  Layout->setSpacing(5);

  QWidget* Strip = CreateInformationStrip(Page.Sheet, Page.Image, Page.Label);
  Page.Information = Strip;
  Page.Selection = new QWidget(Page.Sheet);
  Layout->addWidget(Strip);
  // Stretch 1 gives the selection panel all the height the strip does not take.
  Layout->addWidget(Page.Selection, 1);
  Pages->addTab(Page.Sheet, Caption);
  return Page;
}

TDataSelectPage AddSingleDataSelectPage(QWidget* Frame, QTabWidget*& Pages, const QString& Caption) {
  Pages = new QTabWidget(Frame);
  const TDataSelectPage Page = AddDataSelectPage(Pages, Caption);
  // Hidden after the page is added, so the one page shows without a tab row; ShowDataSelectPages
  // would show the row again only with more than one bit set.
  Pages->tabBar()->hide();
  auto* Layout = new QVBoxLayout(Frame);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Pages);
  return Page;
}

void ReleaseDataSelectPage(const TDataSelectPage& Page) { UnregisterNightScreenImage(NightScreen(), Page.Image); }

void ShowDataSelectPages(QTabWidget* Pages, unsigned Mask) {
  const int Count = Pages->count();
  int Shown = 0;
  int First = -1;
  for (int I = 0; I < Count; ++I)
    if (Mask & (1u << I)) {
      ++Shown;
      if (First < 0) First = I;
    }
  // The current page is chosen before others hide, so that hiding never moves it to a page left out.
  if (First >= 0 && !(Mask & (1u << Pages->currentIndex()))) Pages->setCurrentIndex(First);
  for (int I = 0; I < Count; ++I) Pages->setTabVisible(I, (Mask & (1u << I)) != 0);
  // With one page shown, the tab row hides and the page looks like a plain panel.
  Pages->tabBar()->setVisible(Shown > 1);
  Pages->setVisible(Shown > 0);
}

QString DataSelectVerb(int Mode) { return Mode >= 0 && Mode < 4 ? LangStr(TextVerbs[Mode]) : QString(); }
