/*
 * Helpers shared by the navigation panels: label and background setters that do nothing when the
 * value is already in place, a builder for caption, value and unit panels, settings reads and
 * writes under root 1 that log a failed write instead of stopping, and conversions between
 * TDateTime day counts and UTC QDateTime at millisecond resolution.
 */
#include "FraRouteTools.h"

#include <core/AppReg.h>
#include <core/KvDrawing.h>
#include <core/KvLibBinding.h>
#include <core/KvUtils.h>
#include <kvlib/base/KvError.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDebug>
#include <QLabel>
#include <QTimeZone>

#include <cmath>

namespace {
constexpr int Root = 1;
constexpr double MSecsPerDay = 86400000.0;
// Day 0 of TDateTime. It is built in UTC, so the conversions never shift by the local zone, and it
// is built once, on first use.
const QDateTime& Epoch() {
  static const QDateTime E(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
  return E;
}
void LogWrite(IKvError* Error, const QString& Key, const QString& Name) {
  // Called after every write. A null Error means the write succeeded and nothing is logged;
  // otherwise the setting is printed as Key\Name with the error text.
  if (Error) qWarning().noquote() << "Setting" << Key + u'\\' + Name << "not written:" << KvErrorToStr(Error);
}
}  // namespace

void SetLabelText(QLabel* Label, const QString& Text) {
  if (Label && Label->text() != Text) Label->setText(Text);
}

void SetLabelColor(QLabel* Label, const QColor& Color) {
  // Only the Active group is compared. When it differs, all three groups are set, so a disabled or
  // unfocused label shows the same colour.
  if (!Label || Label->palette().color(QPalette::Active, QPalette::WindowText) == Color) return;
  QPalette P = Label->palette();
  for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    P.setColor(G, QPalette::WindowText, Color);
  Label->setPalette(P);
}

void SetBackground(QWidget* Widget, TColor Color) {
  const QColor C = TColorToQColor(Color);
  // Auto-fill is switched on even when the colour already matches, so a widget whose palette was
  // set elsewhere still paints its background.
  Widget->setAutoFillBackground(true);
  if (Widget->palette().color(QPalette::Window) == C) return;
  QPalette P = Widget->palette();
  P.setColor(QPalette::Window, C);
  Widget->setPalette(P);
}

QWidget* MakeNavValuePanel(QWidget* Parent, QWidget* Caption, QLabel*& Value, QLabel*& Unit, QWidget* Below,
                           bool UnitTop) {
  auto* Panel = new QWidget(Parent);
  auto* V = new QVBoxLayout(Panel);
  V->setContentsMargins(2, 1, 2, 1);
  V->setSpacing(0);
  // Caption and Below are reparented into the panel, which then owns them.
  Caption->setParent(Panel);
  V->addWidget(Caption, 0, Qt::AlignLeft);
  auto* Row = new QHBoxLayout;
  Row->setSpacing(2);
  Value = new QLabel(Panel);
  QFont Big = Value->font();
  Big.setPointSizeF(Big.pointSizeF() * 1.6);
  Big.setBold(true);
  Value->setFont(Big);
  Unit = new QLabel(Panel);
  // The stretches on both sides centre the value and its unit in the row.
  Row->addStretch(1);
  Row->addWidget(Value, 0, Qt::AlignVCenter);
  Row->addWidget(Unit, 0, UnitTop ? Qt::AlignTop : Qt::AlignBottom);
  Row->addStretch(1);
  V->addLayout(Row);
  if (Below) {
    Below->setParent(Panel);
    V->addWidget(Below, 0, Qt::AlignHCenter);
  }
  return Panel;
}

QLabel* MakeSmallLabel(const QString& Text, QWidget* Parent) {
  auto* L = new QLabel(Text, Parent);
  QFont F = L->font();
  F.setPointSizeF(F.pointSizeF() * 0.85);
  L->setFont(F);
  return L;
}

QColor WindowTextColor() { return QApplication::palette().color(QPalette::Active, QPalette::WindowText); }

bool NavPanelReadBool(const QString& Key, const QString& Name, bool Default) {
  return AppRegReadBoolDef(GetAppReg(), Root, Key, Name, Default);
}
void NavPanelWriteBool(const QString& Key, const QString& Name, bool Value) {
  IKvError* Error = nullptr;
  AppRegWriteBool(GetAppReg(), Root, Key, Name, Value, Error);
  LogWrite(Error, Key, Name);
}
int32_t NavPanelReadInteger(const QString& Key, const QString& Name, int32_t Default) {
  return AppRegReadIntegerDef(GetAppReg(), Root, Key, Name, Default);
}
void NavPanelWriteInteger(const QString& Key, const QString& Name, int32_t Value) {
  IKvError* Error = nullptr;
  AppRegWriteInteger(GetAppReg(), Root, Key, Name, Value, Error);
  LogWrite(Error, Key, Name);
}
void NavPanelWriteDateTime(const QString& Key, const QString& Name, TDateTime Value) {
  IKvError* Error = nullptr;
  AppRegWriteDateTime(GetAppReg(), Root, Key, Name, Value, Error);
  LogWrite(Error, Key, Name);
}

QDateTime DateTimeToQDateTime(TDateTime Time) {
  return Epoch().addMSecs(static_cast<qint64>(std::llround(Time * MSecsPerDay)));
}

TDateTime QDateTimeToDateTime(const QDateTime& Time) {
  return static_cast<double>(Epoch().msecsTo(Time)) / MSecsPerDay;
}

int64_t SecondsBetween(TDateTime A, TDateTime B) {
  // The value is rounded to whole milliseconds before the truncating division. For example, 10 s
  // stored as days gives 9999.99... ms, which rounds to 10000 and reads as 10, not 9.
  return std::llround(std::fabs(A - B) * MSecsPerDay) / 1000;
}

QString FormatFixed(double Value, int Precision, int Digits, const TFormatSettings& Settings) {
  QLocale L = Settings.Locale;
  L.setNumberOptions(QLocale::OmitGroupSeparator);
  // With Precision 4, 12345.6 has an absolute value of at least 10^4 and goes to exponent form
  // with 3 decimals, while 999.5 stays in fixed form. Infinities and NaN never take the exponent
  // branch.
  if (std::isfinite(Value) && std::fabs(Value) >= std::pow(10.0, Precision))
    return L.toString(Value, 'e', Precision - 1);
  return L.toString(Value, 'f', Digits);
}
