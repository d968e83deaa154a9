/*
 * Maps a window's help context number to a page of the manual and shows it in one shared help
 * window. PageOf finds the page name in Topics, and HelpPageFile turns it into an existing file,
 * in the user's language first and English second. TFormHelp is the window: its Back and Forward
 * buttons drive the browser's history, and Contents opens the contents page. THTMLHelper creates
 * that window on the first request, attaches it to any running modal dialog, refreshes its texts
 * and then calls ShowPage.
 */
#include "KvHTMLHelp.h"

#include "HTMLBrowser.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// One page per window that has a help button; the numbers are the ones the windows pass.
constexpr std::array<THelpTopic, 38> Topics = {{
    {1003, "marina-facilities"},
    {3003, "chart-manager"},
    {4003, "regional-settings"},
    {4004, "print-chart"},
    {4006, "backup-create"},
    {4007, "backup-restore"},
    {4008, "ship-settings"},
    {4009, "text-format-profiles"},
    {4010, "text-format-profile-editor"},
    {4011, "simulator-settings"},
    {4012, "export-wizard"},
    {4013, "import-wizard"},
    {5006, "gps-settings"},
    {5007, "gps-upload"},
    {5008, "gps-download"},
    {6005, "route-manager"},
    {6006, "route-settings"},
    {6007, "route-information"},
    {7006, "contents"},
    {8002, "waypoint-manager"},
    {8003, "view-settings"},
    {8004, "chart-viewer-properties"},
    {9001, "logbook-manager"},
    {9002, "logbook-viewer"},
    {9004, "logbook-entry"},
    {9005, "logbook-properties"},
    {10002, "waypoint-type-manager"},
    {10003, "waypoint-group-manager"},
    {11001, "chart-collections"},
    {11002, "chart-collection-save-as"},
    {13001, "waypoint-type-editor"},
    {13002, "waypoint-group"},
    {13003, "waypoint-properties"},
    {14001, "image-browser"},
    {15001, "track-manager"},
    {15002, "track-settings"},
    {16003, "grib-manager"},
    {16004, "grib-download"},
}};

// Each entry holds one text per language, and LangStr picks the one for the current language; the
// '&' in the button texts marks the shortcut letter.
constexpr TLanguageStrings TextHelp = {"Help", "Help", "Hilfe", "Aide", "Ayuda", "Guida", "Hjælp", "Hjälp"};
constexpr TLanguageStrings TextBack = {"&Back", "&Vorige", "&Zurück", "&Précédent", "&Atrás", "&Indietro",
                                       "&Tilbage", "&Bakåt"};
constexpr TLanguageStrings TextForward = {"&Forward", "V&olgende", "&Vorwärts", "&Suivant", "A&delante",
                                          "A&vanti", "&Frem", "&Framåt"};
constexpr TLanguageStrings TextContents = {"&Contents", "&Inhoud", "I&nhalt", "&Sommaire", "&Contenido",
                                           "&Sommario", "&Indhold", "&Innehåll"};

// std::lower_bound only works while Topics stays sorted by ascending Context. For example, 4005
// lands on the 4006 entry, whose Context differs, so the result is nullptr, just as for a number
// past the last entry.
const char* PageOf(int Context) {
  const auto It = std::lower_bound(Topics.begin(), Topics.end(), Context,
                                   [](const THelpTopic& T, int C) { return T.Context < C; });
  return (It != Topics.end() && It->Context == Context) ? It->Page : nullptr;
}

}  // namespace

std::span<const THelpTopic> HelpTopics() { return Topics; }

QString HelpFolder() { return KvProgramFolder() + QStringLiteral("Manual/"); }

QString HelpPageFile(int Context, int Language) {
  const char* Page = PageOf(Context);
  if (!Page) return {};
  const QString Name = QLatin1String(Page) + QStringLiteral(".html");
  // The user's language folder is tried first and "en" second; an empty language id is skipped,
  // which leaves English as the only try.
  for (const QString& ID : {LanguageID(Language), QStringLiteral("en")}) {
    if (ID.isEmpty()) continue;
    const QString File = HelpFolder() + ID + QLatin1Char('/') + Name;
    // isFile is false both for missing paths and for folders, so only a real page file is
    // returned.
    if (QFileInfo(File).isFile()) return File;
  }
  return {};
}

TFormHelp::TFormHelp() : THandlerBoundary(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("FormHelp"));
  FHTMLViewer = new THTMLBrowser(this);
  FHTMLViewer->setObjectName(QStringLiteral("HTMLViewer"));
  // The manual folder is passed to the browser as its only allowed folder.
  FHTMLViewer->SetAllowedFolders({HelpFolder()});
  FButtonBack = new QPushButton(this);
  FButtonForward = new QPushButton(this);
  FButtonContents = new QPushButton(this);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FButtonBack);
  Buttons->addWidget(FButtonForward);
  Buttons->addWidget(FButtonContents);
  Buttons->addStretch();
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Buttons);
  Layout->addWidget(FHTMLViewer, 1);
  setTabOrder(FButtonBack, FButtonForward);
  setTabOrder(FButtonForward, FButtonContents);
  setTabOrder(FButtonContents, FHTMLViewer);

  // Both buttons start disabled because the history is empty; the backwardAvailable and
  // forwardAvailable connections below enable them as the user navigates.
  FButtonBack->setEnabled(false);
  FButtonForward->setEnabled(false);
  connect(FButtonBack, &QPushButton::clicked, FHTMLViewer, &QTextBrowser::backward);
  connect(FButtonForward, &QPushButton::clicked, FHTMLViewer, &QTextBrowser::forward);
  connect(FHTMLViewer, &QTextBrowser::backwardAvailable, FButtonBack, &QWidget::setEnabled);
  connect(FHTMLViewer, &QTextBrowser::forwardAvailable, FButtonForward, &QWidget::setEnabled);
  // The language is read at click time, so a language change is followed without rebuilding the
  // window.
  connect(FButtonContents, &QPushButton::clicked, this,
          [this] { ShowPage(HelpPageFile(HelpContextContents, GetCurrentLanguage())); });
  // The title is rebuilt on every page change; a page without a title leaves just the "Help" text.
  connect(FHTMLViewer, &QTextBrowser::sourceChanged, this, [this] {
    const QString Title = FHTMLViewer->documentTitle();
    setWindowTitle(Title.isEmpty() ? LangStr(TextHelp) : LangStr(TextHelp) + QStringLiteral(" - ") + Title);
  });

  SetLanguageTexts();
  resize(640, 560);
  setMinimumSize(400, 300);
  // Centres the 640 x 560 window on the primary screen's free area; without a primary screen it
  // stays where Qt places it.
  if (const QScreen* S = QGuiApplication::primaryScreen()) move(S->availableGeometry().center() - rect().center());
}

void TFormHelp::SetLanguageTexts() {
  setWindowTitle(LangStr(TextHelp));
  FButtonBack->setText(LangStr(TextBack));
  FButtonForward->setText(LangStr(TextForward));
  FButtonContents->setText(LangStr(TextContents));
}

void TFormHelp::ShowPage(const QString& FileName) {
  // An empty name keeps the page already shown but still brings the window forward, which is what
  // happens when even the contents page is missing.
  if (!FileName.isEmpty()) FHTMLViewer->setSource(QUrl::fromLocalFile(FileName));
  show();
  // show() alone does not restore a minimized window.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// FWindow is a QPointer, so it is null if the window was already deleted, for example together
// with a modal dialog that owned it; only a live window is deleted here.
THTMLHelper::~THTMLHelper() {
  // After the application has gone its windows are gone with it.
  if (QCoreApplication::instance() && FWindow) delete FWindow.data();
}

// The window is only created when FWindow is null; FWindowCreations counts each creation.
void THTMLHelper::ShowContext(int ContextId) {
  if (!FWindow) {
    FWindow = new TFormHelp;
    ++FWindowCreations;
  }
  // Under a dialog that runs modally a window of its own would be blocked (no scrolling, no links)
  // and kept beneath it: the help window goes with that dialog while it runs (and closes with it),
  // and stands on its own again when asked from the main window.
  QWidget* Owner = QApplication::activeModalWidget();
  // If the help window itself is the active modal widget, it must not become its own parent.
  if (Owner == FWindow) Owner = nullptr;
  // setParent replaces the window flags, so Qt::Window is added again to keep a separate window;
  // it also hides the window, which ShowPage then shows again.
  if (FWindow->parentWidget() != Owner) FWindow->setParent(Owner, FWindow->windowFlags() | Qt::Window);
  const int Language = GetCurrentLanguage();
  QString Page = HelpPageFile(ContextId, Language);
  // Falls back to the contents page; if that is missing too, the page stays empty and ShowPage
  // keeps the current page.
  if (Page.isEmpty()) Page = HelpPageFile(HelpContextContents, Language);
  // Texts are set again on each request so that a language change since the last request is shown.
  FWindow->SetLanguageTexts();
  FWindow->ShowPage(Page);
}

THTMLHelper& HTMLHelper() {
  // A function-local static, created on the first call and destroyed at program exit.
  static THTMLHelper Instance;
  return Instance;
}
