/*
 * Builds the view settings dialogs. TFormSettingsView shows a page of common settings plus one
 * page for each viewer that exists: the main viewer and up to two additional ones.
 * TFormSettingsViewChartViewer shows one viewer's page with the tab bar hidden. Both dialogs are
 * laid out by BuildForm and run modally from a static Execute on the active window. When OK is
 * pressed, each done moves the focus so that pending edits are committed, then lets the frames
 * Apply their values.
 */
#include "FrmSettingsView.h"

#include "FraSettingsCommon.h"
#include "FraSettingsViewer.h"
#include "FraViewer.h"

#include <navigation/SettingsDialogKit.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr TLanguageStrings TextView = {"View", "Weergave", "Ansicht", "Affichage", "Vista", "Visualizzazione", "Visning", "Visning"};
constexpr TLanguageStrings TextCommon = {"Common", "Algemeen", "Allgemein", "Commun", "Común", "Comune", "Fælles", "Gemensamt"};
constexpr TLanguageStrings TextMain = {"Main chartviewer", "Hoofdkaartvenster", "Hauptkartenansicht",
                                       "Visionneuse de carte principale", "Visor de cartas principal",
                                       "Visualizzatore carte principale", "Primær kortviser", "Huvudsjökortsvisare"};
constexpr TLanguageStrings TextExtra1 = {"Additional chartviewer 1", "Extra kaartvenster 1", "Zusätzliche Kartenansicht 1",
                                         "Visionneuse de carte supplémentaire 1", "Visor de cartas adicional 1",
                                         "Visualizzatore carte aggiuntivo 1", "Ekstra kortviser 1", "Extra sjökortsvisare 1"};
constexpr TLanguageStrings TextExtra2 = {"Additional chartviewer 2", "Extra kaartvenster 2", "Zusätzliche Kartenansicht 2",
                                         "Visionneuse de carte supplémentaire 2", "Visor de cartas adicional 2",
                                         "Visualizzatore carte aggiuntivo 2", "Ekstra kortviser 2", "Extra sjökortsvisare 2"};
constexpr TLanguageStrings TextChartviewer = {"Chartviewer", "Kaartvenster", "Kartenansicht", "Visionneuse de carte",
                                              "Visor de cartas", "Visualizzatore carte", "Kortviser", "Sjökortsvisare"};
constexpr TLanguageStrings TextProperties = {"Properties", "Eigenschappen", "Eigenschaften", "Propriétés", "Propiedades",
                                             "Proprietà", "Egenskaber", "Egenskaper"};

// This lays out a tab widget above the settings buttons, with HelpContext passed on to
// MakeSettingsButtons. Pages and Buttons are handed back through the reference parameters.
QVBoxLayout* BuildForm(QDialog* Form, int HelpContext, QTabWidget*& Pages, QDialogButtonBox*& Buttons) {
  Pages = new QTabWidget(Form);
  Buttons = MakeSettingsButtons(Form, HelpContext);
  auto* Main = new QVBoxLayout(Form);
  Main->addWidget(Pages, 1);
  Main->addWidget(Buttons);
  // OK starts with the focus, which is also where done moves it before applying.
  Buttons->button(QDialogButtonBox::Ok)->setFocus();
  Form->setMinimumSize(560, 420);
  return Main;
}

}  // namespace

TFormSettingsView::TFormSettingsView(THarvex4NavEnv& Env, TFrameViewer& ViewerMain, TFrameViewer* ViewerExtra1,
                                     TFrameViewer* ViewerExtra2, QWidget* Parent)
    : THandlerBoundary(Parent) {
  setWindowTitle(LangStr(TextView));
  BuildForm(this, 8003, PageControl, Buttons);
  // The three slots are fixed: 0 main, 1 and 2 the additional viewers, and an additional one may
  // be null.
  FViewers[0] = &ViewerMain;
  FViewers[1] = ViewerExtra1;
  FViewers[2] = ViewerExtra2;
  FrameCommon = new TFrameSettingsCommon(PageControl, Env, ViewerMain);
  PageControl->addTab(FrameCommon, LangStr(TextCommon));
  // Captions share the viewer's index, so a page keeps its caption even when an earlier additional
  // viewer is missing.
  const TLanguageStrings* Captions[3] = {&TextMain, &TextExtra1, &TextExtra2};
  for (int I = 0; I < 3; ++I) {
    // A null viewer gets no page; SetTrace and done skip null FrameViewer slots.
    if (!FViewers[I]) continue;
    FrameViewer[I] = new TFrameSettingsViewer(PageControl, Env, *FViewers[I]);
    PageControl->addTab(FrameViewer[I], LangStr(*Captions[I]));
  }
  // The Common page is shown first, even though viewer pages are added after it.
  PageControl->setCurrentWidget(FrameCommon);
}

TFormSettingsView::~TFormSettingsView() = default;

bool TFormSettingsView::Execute(THarvex4NavEnv& Env, TFrameViewer& ViewerMain, TFrameViewer* ViewerExtra1,
                                TFrameViewer* ViewerExtra2) {
  TFormSettingsView Form(Env, ViewerMain, ViewerExtra1, ViewerExtra2, QApplication::activeWindow());
  return Form.exec() == QDialog::Accepted;
}

// The same trace callback goes to the common frame and to every viewer frame that exists.
void TFormSettingsView::SetTrace(const std::function<void(std::string_view)>& Trace) {
  FrameCommon->Trace = Trace;
  for (TFrameSettingsViewer* F : FrameViewer)
    if (F) F->Trace = Trace;
}

void TFormSettingsView::done(int Result) {
  if (Result == QDialog::Accepted) {
    // A number edit still holding the focus hands its text over first.
    Buttons->button(QDialogButtonBox::Ok)->setFocus();
    if (QWidget* W = QApplication::focusWidget(); W && isAncestorOf(W)) W->clearFocus();
    // The frames apply first; only then do the common values reach the viewers.
    FrameCommon->Apply();
    for (TFrameSettingsViewer* F : FrameViewer)
      if (F) F->Apply();
    // Every view, the additional ones too, gets the common values and colours.
    for (TFrameViewer* V : FViewers) FrameCommon->ApplyToViewer(V);
  }
  QDialog::done(Result);
}

TFormSettingsViewChartViewer::TFormSettingsViewChartViewer(THarvex4NavEnv& Env, TFrameViewer& Viewer, QWidget* Parent)
    : THandlerBoundary(Parent) {
  BuildForm(this, 8004, PageControl, Buttons);
  // A viewer without its own caption is shown under the generic chartviewer text, in both the tab
  // and the window title.
  const QString Caption = Viewer.Caption().isEmpty() ? LangStr(TextChartviewer) : Viewer.Caption();
  Frame = new TFrameSettingsViewer(PageControl, Env, Viewer);
  PageControl->addTab(Frame, Caption);
  // With a single page the tab bar is hidden, so the dialog shows only the viewer's settings.
  PageControl->tabBar()->hide();
  setWindowTitle(LangStr(TextProperties) + QLatin1Char(' ') + Caption);
}

TFormSettingsViewChartViewer::~TFormSettingsViewChartViewer() = default;

bool TFormSettingsViewChartViewer::Execute(THarvex4NavEnv& Env, TFrameViewer& Viewer, TFrameViewer*, TFrameViewer*) {
  TFormSettingsViewChartViewer Form(Env, Viewer, QApplication::activeWindow());
  return Form.exec() == QDialog::Accepted;
}

void TFormSettingsViewChartViewer::done(int Result) {
  if (Result == QDialog::Accepted) {
    // Same focus hand-over as in TFormSettingsView::done, so a number still being typed reaches
    // Apply.
    Buttons->button(QDialogButtonBox::Ok)->setFocus();
    if (QWidget* W = QApplication::focusWidget(); W && isAncestorOf(W)) W->clearFocus();
    Frame->Apply();
  }
  QDialog::done(Result);
}
