#pragma once
// For the exchange dialogs' tests: every text a window shows is whole at the size it has. A label
// that wraps has the height its text needs at its width and no word wider than it; any other label,
// button or box title has the width and height its text needs.

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

inline void ExpectWholeTexts(QWidget& Window) {
  for (QLabel* L : Window.findChildren<QLabel*>()) {
    if (!L->isVisibleTo(&Window) || L->text().isEmpty() || L->textFormat() == Qt::RichText) continue;
    SCOPED_TRACE("label: " + L->text().toStdString());
    const QRect Room = L->contentsRect();
    if (L->wordWrap()) {
      EXPECT_LE(L->heightForWidth(L->width()), L->height());
      for (const QString& Word : L->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        EXPECT_LE(L->fontMetrics().horizontalAdvance(Word), Room.width()) << "word cut: " << Word.toStdString();
    } else {
      EXPECT_LE(L->sizeHint().width(), L->width());
      EXPECT_LE(L->sizeHint().height(), L->height());
    }
  }
  for (QAbstractButton* B : Window.findChildren<QAbstractButton*>()) {
    if (!B->isVisibleTo(&Window) || B->text().isEmpty()) continue;
    SCOPED_TRACE("button: " + B->text().toStdString());
    EXPECT_LE(B->sizeHint().width(), B->width());
    EXPECT_LE(B->sizeHint().height(), B->height());
  }
  for (QGroupBox* G : Window.findChildren<QGroupBox*>()) {
    if (!G->isVisibleTo(&Window) || G->title().isEmpty()) continue;
    SCOPED_TRACE("box: " + G->title().toStdString());
    EXPECT_LE(G->fontMetrics().horizontalAdvance(G->title()), G->width());
  }
}
