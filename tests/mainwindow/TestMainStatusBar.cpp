/*
 * Tests the status bar helpers and TMainStatusBar's panels. It covers the sign of the UTC offset
 * suffix, the time and date texts, how a UTC time plus a minute offset becomes the local date, the
 * rule that the progress bar shows only while unfinished, the sound and logbook panel images and
 * colours, and eliding a long cursor text.
 */
#include <mainwindow/MainStatusBar.h>

#include <core/KvUtils.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

TEST(StatusBar, TheTimeNamesItsOffsetFromUTCWithOneSign) {
  struct Case {
    const char* Name;
    int32_t Offset;
    const char* Suffix;
  };
  // The suffix carries exactly one sign: -90 prints its own minus, +60 gets a plus, and 0 gives no
  // suffix at all.
  const Case Cases[] = {{"west", -90, " -90 min"}, {"UTC", 0, ""}, {"east", 60, " +60 min"}};
  // 13 Dec 2026 12:34:56 local.
  const TDateTime Local = 46369.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(StatusUTCSuffix(C.Offset), QString::fromLatin1(C.Suffix));
    const QString Text = StatusTimeText(Local, C.Offset);
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Time: "))) << qPrintable(Text);
    EXPECT_TRUE(Text.endsWith(QStringLiteral(" (UTC") + QString::fromLatin1(C.Suffix) + u')')) << qPrintable(Text);
    // Only "34", the minutes, must appear; how the hour and seconds are formatted is left open.
    EXPECT_TRUE(Text.contains(QStringLiteral("34"))) << qPrintable(Text);
  }
  // The expected date uses the machine's local short date format.
  EXPECT_EQ(StatusDateText(Local),
            QStringLiteral("Date: ") + QDate(2026, 12, 13).toString(FormatSettingsLocal().ShortDateFormat));
}

TEST(StatusBar, UTCAndTheOffsetGiveTheLocalTime) {
  QStatusBar Bar;
  TMainStatusBar Status(&Bar, nullptr);
  // 23:30 UTC, 90 minutes east: 01:00 the next day.
  Status.UpdateDateTimePanels(46369.0 + 23.5 / 24, 90);
  // 23.5/24 of a day plus 90 minutes passes midnight (23:30 + 1:30 = 25:00), so the date panel
  // must show day 46370, not 46369.
  EXPECT_EQ(Status.Panel(TMainStatusBar::PanelDate)->text(), StatusDateText(46370.0));
  EXPECT_TRUE(Status.Panel(TMainStatusBar::PanelTime)->text().endsWith(QStringLiteral("(UTC +90 min)")));
}

TEST(StatusBar, TheProgressBarShowsExactlyWhileMaximumDiffersFromPosition) {
  QStatusBar Bar;
  TMainStatusBar Status(&Bar, nullptr);
  struct Case {
    int32_t Maximum, Position;
    bool Shown;
  };
  // The bar is shown only while Maximum differs from Position: 100/0, 100/50 and 10/3 show it,
  // while 100/100, 5/5 and 0/0 hide it.
  const Case Cases[] = {{100, 0, true}, {100, 50, true}, {100, 100, false}, {0, 0, false}, {10, 3, true}, {5, 5, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Maximum << " " << C.Position);
    Status.Progress(C.Maximum, C.Position);
    EXPECT_EQ(!Status.ProgressBar()->isHidden(), C.Shown);
    if (C.Shown) {
      EXPECT_EQ(Status.ProgressBar()->maximum(), C.Maximum);
      EXPECT_EQ(Status.ProgressBar()->value(), C.Position);
    }
  }
}

TEST(StatusBar, SoundAndLogbookPanelsShowTheirState) {
  QStatusBar Bar;
  TMainStatusBar Status(&Bar, nullptr);
  Status.UpdateSoundPanel(true);
  EXPECT_EQ(Status.PanelImage(TMainStatusBar::PanelSound), TMainStatusBar::ImageSoundOn);
  Status.UpdateSoundPanel(false);
  EXPECT_EQ(Status.PanelImage(TMainStatusBar::PanelSound), TMainStatusBar::ImageSoundOff);
  Status.UpdateLogbookPanel(nullptr);
  QLabel* Logbook = Status.Panel(TMainStatusBar::PanelLogbook);
  EXPECT_EQ(Logbook->text(), QStringLiteral("No logbook"));
  EXPECT_EQ(Status.PanelImage(TMainStatusBar::PanelLogbook), TMainStatusBar::ImageNoLogbook);
  // With no logbook, the stored colour and the label's palette colour are checked separately.
  EXPECT_EQ(Status.LogbookColor(), TColor(0x000000FF));
  EXPECT_EQ(Logbook->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST(StatusBar, ALongPositionEndsInAnEllipsis) {
  QStatusBar Bar;
  TMainStatusBar Status(&Bar, nullptr);
  // The bar is resized and shown so the cursor label has a real width to elide against.
  Bar.resize(1400, 24);
  Bar.show();
  const QString Long = QStringLiteral("52°22.123'N 004°53.456'E (European Datum 1950, a very long datum name indeed)");
  Status.SetCursorText(Long);
  const QString Shown = Status.Panel(TMainStatusBar::PanelCursor)->text();
  EXPECT_TRUE(Shown.endsWith(QChar(0x2026))) << qPrintable(Shown);
  // Dropping the trailing ellipsis leaves a prefix of the full text, so elision only cuts from the
  // end.
  EXPECT_TRUE(Long.startsWith(Shown.chopped(1)));
  // An empty text clears the panel instead of showing an ellipsis.
  Status.SetCursorText(QString());
  EXPECT_TRUE(Status.Panel(TMainStatusBar::PanelCursor)->text().isEmpty());
}
