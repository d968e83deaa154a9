/*
 * Builds and drives the start-up splash: a fixed-size frameless window painted with a dark
 * gradient, swell lines and the product title, with labels for the version, the current step and
 * the build year. One instance lives in a file-scope pointer. ShowSplash replaces any earlier one,
 * SetSplashStatus updates its step and serves events, and HideSplash sleeps out the rest of the
 * minimum time before deleting it. SetSplashStatus belongs between ShowSplash and HideSplash.
 */
#include "FrmSplash.h"

#include "AppReg.h"
#include "KvUtils.h"

#include <kvlib/base/KvProgInfo.h>

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>

namespace {

// Cleared by HideSplash before the delete, so Splash() never hands out a window being destroyed.
TFormSplash* Instance = nullptr;

constexpr int SplashWidth = 480;
constexpr int SplashHeight = 300;


}  // namespace

TFormSplash::TFormSplash(QWidget* Owner, int MinTime)
    : THandlerBoundary(Owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FMinTime(MinTime) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers everything: nothing to erase
  setFixedSize(SplashWidth, SplashHeight);
  IProgInfo* Info = GetProgInfo();

  FLabelVersion = new QLabel(QStringLiteral("v") + VersionToStr(ProgInfoVersion(Info), 4), this);
  FLabelVersion->setGeometry(24, 150, SplashWidth - 48, 20);
  FLabelStatus = new QLabel(QStringLiteral(" "), this);
  FLabelStatus->setTextFormat(Qt::PlainText);
  FLabelStatus->setGeometry(24, SplashHeight - 60, SplashWidth - 48, 20);
  // The build date is a day count from this base date; only its year is shown.
  const QDate Built = QDate(1899, 12, 30).addDays(static_cast<qint64>(ProgInfoBuildDate(Info)));
  FLabelCopyright = new QLabel(Built.toString(QStringLiteral("yyyy")) + QStringLiteral(" The Harvex developers"), this);
  FLabelCopyright->setGeometry(24, SplashHeight - 34, SplashWidth - 48, 20);
  for (QLabel* L : {FLabelVersion, FLabelStatus, FLabelCopyright}) L->setStyleSheet(QStringLiteral("color: white"));

  // Centred on the screen's available area: a 1920x1040 area puts the 480x300 window at (720,
  // 370).
  if (const QScreen* S = screen()) move(S->availableGeometry().center() - rect().center());
  // The minimum time counts from construction, not from show.
  FShown.start();
}

int TFormSplash::RemainingTime() const {
  // With MinTime 2000 and 1500 ms elapsed this gives 500; past 2000 it gives 0, never a negative
  // value.
  const qint64 Left = FMinTime - FShown.elapsed();
  return Left > 0 ? static_cast<int>(Left) : 0;
}

void TFormSplash::paintEvent(QPaintEvent*) {
  QPainter P(this);
  QLinearGradient Sea(0, 0, 0, height());
  Sea.setColorAt(0, QColor(0x0B, 0x3C, 0x68));
  Sea.setColorAt(1, QColor(0x04, 0x18, 0x2C));
  P.fillRect(rect(), Sea);
  P.setRenderHint(QPainter::Antialiasing);
  // A few swell lines under the title.
  P.setPen(QPen(QColor(255, 255, 255, 40), 2));
  for (int I = 0; I < 4; ++I) {
    QPainterPath Wave;
    const int Y = 200 + I * 14;
    Wave.moveTo(0, Y);
    // Each 40-pixel step draws one up and one down curve, 6 pixels high; the last one may run past
    // the right edge.
    for (int X = 0; X <= width(); X += 40) {
      Wave.quadTo(X + 10, Y - 6, X + 20, Y);
      Wave.quadTo(X + 30, Y + 6, X + 40, Y);
    }
    P.drawPath(Wave);
  }
  QFont Title = font();
  Title.setPointSize(34);
  Title.setBold(true);
  P.setFont(Title);
  P.setPen(Qt::white);
  P.drawText(QRect(24, 70, width() - 48, 70), Qt::AlignLeft | Qt::AlignVCenter,
             ProgInfoProductTitle(GetProgInfo()));
}

void ShowSplash(QWidget* Owner, int MinTime) {
  // Deleting first keeps a second call from leaving the earlier window behind.
  delete Instance;
  Instance = new TFormSplash(Owner, MinTime);
  Instance->show();
  // Paints at once, before start-up keeps the event loop busy.
  Instance->repaint();
}

void SetSplashStatus(const QString& Text) {
  Q_ASSERT(Instance);
  if (!Instance) return;
  Instance->LabelStatus()->setText(Text);
  Instance->LabelStatus()->update();
  Instance->LabelVersion()->update();
  // Without this the new text would not paint while the caller holds the UI thread.
  QCoreApplication::processEvents();
}

void HideSplash() {
  if (!Instance) return;
  // Blocks the UI thread for the time left, such as 500 ms.
  if (const int Left = Instance->RemainingTime(); Left > 0) QThread::msleep(static_cast<unsigned long>(Left));
  TFormSplash* S = Instance;
  Instance = nullptr;
  delete S;
}

TFormSplash* Splash() { return Instance; }
