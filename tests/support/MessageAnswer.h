#pragma once
// Answers the next message dialog (TMessageForm) with one of its buttons and keeps its text, for
// tests of code that asks or tells the user something modally; and the check of an entry point
// of a window that is not built yet. UI thread.

#include <core/KvMsgBox.h>
#include <core/NotAvailableYet.h>

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

struct TMessageAnswer {
  // Arms the answer: the next message dialog gets Button pressed.
  explicit TMessageAnswer(TMsgDlgBtn Button = mbOK) {
    QTimer::singleShot(0, [this, Button] {
      auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      if (!Form || !Form->Button(Button)) return;
      ++Shown;
      Text = Form->Message()->text();
      QTest::mouseClick(Form->Button(Button), Qt::LeftButton);
    });
  }
  int Shown = 0;
  QString Text;
};

// Answers every message dialog that opens while it lives with OK (or Yes), keeping the texts: for
// code that may tell the user something at a moment the test does not know in advance.
class TMessageWatch {
 public:
  TMessageWatch() {
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
      auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      if (!Form) return;
      Texts << Form->Message()->text();
      if (QPushButton* B = Form->Button(mbOK) ? Form->Button(mbOK) : Form->Button(mbYes)) B->click();
    });
    FTimer.start(5);
  }
  QStringList Texts;

 private:
  QTimer FTimer;
};

// Runs Action on the next modal dialog of class T once it is open (nothing when another is).
template <class T>
void OnModal(std::function<void(T&)> Action) {
  QTimer::singleShot(0, [Action] {
    if (auto* Form = qobject_cast<T*>(QApplication::activeModalWidget())) Action(*Form);
  });
}

// An entry point of a window that is not built yet. Run calls it and is true when it returned
// what a cancelled dialog returns.
struct TNotAvailableCase {
  const char* Name;
  std::function<bool()> Run;
};

// The entry point says that it is not available yet, once, and returns as if cancelled.
inline void ExpectNotAvailable(const TNotAvailableCase& Case) {
  TMessageAnswer Answer;
  EXPECT_TRUE(Case.Run());
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_EQ(Answer.Text, LangStr(TextNotAvailableYet));
}

// Answers every message dialog that opens while it lives with Button, keeping their texts; for
// messages that come from events while a test waits or runs a modal dialog.
struct TMessageAutoAnswer {
  explicit TMessageAutoAnswer(TMsgDlgBtn Button = mbOK) {
    QObject::connect(&FPoll, &QTimer::timeout, [this, Button] {
      auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      if (!Form || !Form->Button(Button) || Form == FLast) return;
      FLast = Form;
      Texts << Form->Message()->text();
      QTest::mouseClick(Form->Button(Button), Qt::LeftButton);
    });
    FPoll.start(10);
  }
  QStringList Texts;

 private:
  QTimer FPoll;
  QPointer<TMessageForm> FLast;
};

// Answers every modal dialog that opens while it lives: a message dialog with Yes where it has
// one, else OK (keeping its text); any other modal dialog goes to Other (none: left open). For the
// wizards, whose steps ask and tell at moments a test does not know in advance.
class TModalAnswers {
 public:
  explicit TModalAnswers(std::function<void(QWidget& Modal)> Other = {}) : FOther(std::move(Other)) {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Answer(); });
    FTimer.start();
  }
  QStringList Texts;
  QString Last() const { return Texts.isEmpty() ? QString() : Texts.back(); }

 private:
  void Answer() {
    QWidget* Modal = QApplication::activeModalWidget();
    if (!Modal) return;
    auto* Form = qobject_cast<TMessageForm*>(Modal);
    if (!Form) {
      if (FOther) FOther(*Modal);
      return;
    }
    if (!Form->isVisible()) return;
    QPushButton* B = Form->Button(mbYes) ? Form->Button(mbYes) : Form->Button(mbOK);
    if (!B) return;
    Texts << Form->Message()->text();
    QTest::mouseClick(B, Qt::LeftButton);
  }
  std::function<void(QWidget&)> FOther;
  QTimer FTimer;
};
