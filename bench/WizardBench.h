#pragma once
// What the wizard benchmarks do as the user: choose every item a picker lists, and answer the
// wizard's messages (its summary at the end) with OK as soon as they show.

#include <core/GroupedTreeView.h>
#include <core/KvMsgBox.h>
#include <userdata/FraDataSelectItems.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace WizardBench {

inline void ChooseAll(TFrameDataSelectItems& Picker) {
  Picker.ListViewFiltered()->selectAll();
  Picker.ButtonAdd()->click();
}

// While it lives, every modal message is answered with OK.
class TAnswerMessages {
 public:
  TAnswerMessages() {
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [] {
      if (auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget()))
        if (QPushButton* B = Form->Button(mbOK)) B->click();
    });
    FTimer.start(1);
  }

 private:
  QTimer FTimer;
};

}  // namespace WizardBench
