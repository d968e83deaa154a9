#pragma once
// For the import and download wizards' tests: answers every modal dialog while it lives, a
// message with Yes where it has one, else OK (keeping its text); a duplicate question with Action,
// or with the action it offers first when Action is empty (and counts them).

#include <exchange/FrmImportDuplicate.h>

#include "support/MessageAnswer.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <optional>

class TDuplicateAnswers : public TModalAnswers {
 public:
  explicit TDuplicateAnswers(std::optional<TDuplicateAction> Action = TDuplicateAction::AddNew)
      : TModalAnswers([this, Action](QWidget& Modal) {
          auto* D = qobject_cast<TFormImportDuplicate*>(&Modal);
          if (!D || !D->isVisible()) return;
          ++Duplicates;
          if (Action == TDuplicateAction::Cancel) {
            D->reject();
            return;
          }
          if (Action) D->ActionButton(*Action)->setChecked(true);
          QTest::mouseClick(D->ButtonOK(), Qt::LeftButton);
        }) {}
  int Duplicates = 0;
};
