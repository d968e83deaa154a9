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

constexpr TLanguageStrings TextVerbs[4] = {
    {"import", "importeren", "importieren", "importer", "importar", "importare", "importere", "importera"},
    {"export", "exporteren", "exportieren", "exporter", "exportar", "esportare", "eksportere", "exportera"},
    {"download", "downloaden", "herunterladen", "télécharger", "descargar", "scaricare", "hente", "hämta"},
    {"upload", "uploaden", "hochladen", "envoyer", "enviar", "inviare", "sende", "skicka"}};

}  // namespace

TDataSelectPage AddDataSelectPage(QTabWidget* Pages, const QString& Caption) {
  TDataSelectPage Page;
  Page.Sheet = new QWidget(Pages);
  auto* Layout = new QVBoxLayout(Page.Sheet);
  Layout->setContentsMargins(10, 10, 10, 10);
  Layout->setSpacing(5);

  auto* Strip = new QFrame(Page.Sheet);
  Strip->setFrameShape(QFrame::StyledPanel);
  Strip->setFrameShadow(QFrame::Sunken);
  Strip->setAutoFillBackground(true);
  Strip->setBackgroundRole(QPalette::ToolTipBase);
  Strip->setMinimumHeight(22);
  Page.Information = Strip;
  Page.Image = new TImage(Strip);
  QImage Icon;
  LoadMessageIcon(mtInformation, true, 16, Icon);
  Page.Image->SetPicture(Icon);
  Page.Image->setFixedSize(24, 18);
  Page.Image->setAlignment(Qt::AlignCenter);
  RegisterNightScreenImage(NightScreen(), Page.Image);
  // Wrapped rather than cut: the longest language must be read whole.
  Page.Label = new QLabel(Strip);
  Page.Label->setWordWrap(true);
  Page.Label->setForegroundRole(QPalette::ToolTipText);
  auto* StripLayout = new QHBoxLayout(Strip);
  StripLayout->setContentsMargins(2, 2, 4, 2);
  StripLayout->setSpacing(2);
  StripLayout->addWidget(Page.Image, 0, Qt::AlignVCenter);
  StripLayout->addWidget(Page.Label, 1);

  Page.Selection = new QWidget(Page.Sheet);
  Layout->addWidget(Strip);
  Layout->addWidget(Page.Selection, 1);
  Pages->addTab(Page.Sheet, Caption);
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
  Pages->tabBar()->setVisible(Shown > 1);
  Pages->setVisible(Shown > 0);
}

QString DataSelectVerb(int Mode) { return Mode >= 0 && Mode < 4 ? LangStr(TextVerbs[Mode]) : QString(); }
