#pragma once
// Answers the next message dialog (TMessageForm) with one of its buttons and keeps its text, for
// tests of code that asks or tells the user something modally. UI thread.

#include <core/KvMsgBox.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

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
