#include "FrmWorkProgress.h"

#include "LanguageStrings.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Work shorter than this shows no window at all: a flash of one is worse than none.
constexpr qint64 ShowAfterMs = 300;
// The event loop is served this often while the work runs: a window repaints within a frame or
// two, and the serving costs the work next to nothing.
constexpr qint64 ServeEveryMs = 30;

}  // namespace

TFormWorkProgress::TFormWorkProgress(QWidget* Parent, const QString& Caption, const QString& Text)
    : TFormScaled(Parent) {
  setWindowTitle(Caption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  setWindowModality(Qt::WindowModal);
  FLabel = new QLabel(Text, this);
  FLabel->setWordWrap(true);
  FProgressBar = new QProgressBar(this);
  FProgressBar->setRange(0, 0);
  FButtonCancel = new QPushButton(LangStr(HarvexTexts::Cancel), this);
  FButtonCancel->setAutoDefault(false);
  auto* ButtonRow = new QHBoxLayout;
  ButtonRow->addStretch();
  ButtonRow->addWidget(FButtonCancel);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FLabel);
  Main->addWidget(FProgressBar);
  Main->addLayout(ButtonRow);
  setMinimumWidth(360);
  connect(FButtonCancel, &QPushButton::clicked, this, &TFormWorkProgress::reject);
  FStarted.start();
  FLastServed.start();
}

void TFormWorkProgress::ShowNow() {
  show();
  QCoreApplication::processEvents();
}

bool TFormWorkProgress::Step(int Done, int Total) {
  if (FCancelled) return false;
  if (FProgressBar->maximum() != Total) FProgressBar->setRange(0, Total);
  FProgressBar->setValue(Done);
  if (!isVisible() && FStarted.elapsed() >= ShowAfterMs) show();
  // Served at the start too, so that a Cancel already pressed stops the work before it begins.
  if (Done == 0 || FLastServed.elapsed() >= ServeEveryMs) {
    FLastServed.restart();
    QCoreApplication::processEvents();
  }
  return !FCancelled;
}

void TFormWorkProgress::reject() {
  // Escape and Cancel only ask: the work stops at its next step and undoes itself, and the
  // handler that owns this window closes it then.
  FCancelled = true;
  FButtonCancel->setEnabled(false);
}
