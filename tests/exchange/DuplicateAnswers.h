#pragma once
// For the import and download wizards' tests: answers every modal dialog while it lives, a
// message with Yes where it has one, else OK (keeping its text); a duplicate question with Action,
// or with the action it offers first when Action is empty, with its preselected row, for all
// duplicates of the kind when ForAll (and counts them, keeping what each showed).

#include <exchange/FrmImportDuplicate.h>

#include "support/MessageAnswer.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <optional>

class TDuplicateAnswers : public TModalAnswers {
 public:
  explicit TDuplicateAnswers(std::optional<TDuplicateAction> Action = TDuplicateAction::AddNew, bool ForAll = false)
      : TModalAnswers([this, Action, ForAll](QWidget& Modal) {
          auto* D = qobject_cast<TFormImportDuplicate*>(&Modal);
          if (!D || !D->isVisible()) return;
          ++Duplicates;
          QStringList Shown;
          for (const QLabel* L : D->findChildren<QLabel*>()) Shown << L->text();
          Questions << Shown.join(QStringLiteral(" | "));
          if (Action == TDuplicateAction::Cancel) {
            D->reject();
            return;
          }
          if (Action) D->ActionButton(*Action)->setChecked(true);
          if (ForAll) D->CheckBoxAll()->setChecked(true);
          QTest::mouseClick(D->ButtonOK(), Qt::LeftButton);
        }) {}
  int Duplicates = 0;
  // The texts of each question (its explanation, the sides' names and lines, the heading).
  QStringList Questions;
};
