/*
 * Measures the room and text widths the exchange dialogs use to size themselves before they are
 * shown.
 */
#include "DialogFit.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>

QSize DialogRoom(const QWidget* Parent) {
  const QScreen* Screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen();
  // Without any screen a fixed room of 1024 by 700 is assumed.
  if (!Screen) return {1024, 700};
  return Screen->availableGeometry().size() - QSize(16, 48);
}

int WidestUnbreakable(const QFontMetrics& Metrics, const QString& Text) {
  QTextBoundaryFinder Breaks(QTextBoundaryFinder::Line, Text);
  int Widest = 0;
  qsizetype Start = 0;
  for (qsizetype At = Breaks.toNextBoundary(); At > 0; At = Breaks.toNextBoundary()) {
    // Spaces at a part's end hang past the line's edge and take no room.
    Widest = std::max(Widest, Metrics.horizontalAdvance(Text.mid(Start, At - Start).trimmed()));
    Start = At;
  }
  // The extra pixel rounds the widest part up; text with no break inside counts as one part.
  return Widest + 1;
}
