/*
 * Builds four buttons owned by Form, makes Next the only default button, ties Help and F1 to one
 * help page and Close to reject, then stacks Contents above the row. Form must have no layout yet:
 * the vertical layout is installed on it here, and Contents gets all spare height through stretch
 * factor 1.
 */
#include "WizardButtons.h"

#include "WizardTexts.h"

#include <core/KvHTMLHelp.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

TWizardButtons CreateWizardButtons(QDialog* Form, QWidget* Contents, int HelpContext) {
  TWizardButtons B;
  B.Help = new QPushButton(LangStr(WizardTexts::Help), Form);
  B.Prev = new QPushButton(LangStr(WizardTexts::Previous), Form);
  B.Next = new QPushButton(LangStr(WizardTexts::Next), Form);
  B.Close = new QPushButton(LangStr(WizardTexts::Close), Form);
  // In a dialog every push button is auto-default, so without this a focused Help, Previous or
  // Close would take Enter instead of Next.
  for (QPushButton* Button : {B.Help, B.Prev, B.Close}) Button->setAutoDefault(false);
  B.Next->setDefault(true);
  for (QPushButton* Button : {B.Prev, B.Next, B.Close}) Button->setMinimumWidth(100);
  // HelpContext is captured by value; Form as the context object ends the connection when the
  // dialog is destroyed.
  QObject::connect(B.Help, &QPushButton::clicked, Form, [HelpContext] { HTMLHelper().ShowContext(HelpContext); });
  auto* F1 = new QShortcut(QKeySequence(Qt::Key_F1), Form);
  // F1 clicks the Help button instead of opening help itself, so the shortcut and the button share
  // the one handler above.
  QObject::connect(F1, &QShortcut::activated, B.Help, &QPushButton::click);
  QObject::connect(B.Close, &QPushButton::clicked, Form, &QDialog::reject);
  auto* Bar = new QHBoxLayout;
  Bar->setContentsMargins(10, 0, 10, 0);
  Bar->addWidget(B.Help);
  Bar->addStretch();
  Bar->addWidget(B.Prev);
  Bar->addWidget(B.Next);
  Bar->addWidget(B.Close);
  auto* Layout = new QVBoxLayout(Form);
  Layout->setContentsMargins(0, 0, 0, 8);
  Layout->addWidget(Contents, 1);
  Layout->addLayout(Bar);
  return B;
}
