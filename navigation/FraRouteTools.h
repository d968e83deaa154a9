#pragma once
// Small routines shared by the route, time and navigation values panels: texts and colours that
// change a label only when they differ (a tick that changes nothing repaints nothing), panel
// backgrounds, the panels' settings, date conversion and the fixed number format. UI thread.

#include <kvlib/base/KvTypes.h>
#include <kvlib/graphics/KvColor.h>

#include <QColor>
#include <QDateTime>
#include <QString>

#include <cstdint>

class QLabel;
class QWidget;
struct TFormatSettings;

void SetLabelText(QLabel* Label, const QString& Text);
void SetLabelColor(QLabel* Label, const QColor& Color);
// The window's background ($00BBGGRR), filled by the widget itself.
void SetBackground(QWidget* Widget, TColor Color);
// The application's text colour (night view included).
QColor WindowTextColor();

// A value panel of the navigation panels: Caption (a label or a button) above Value (large) and
// Unit, centred 2 pixels apart with the unit at the value's top or bottom, and Below (a footer,
// may be nullptr) under them.
QWidget* MakeNavValuePanel(QWidget* Parent, QWidget* Caption, QLabel*& Value, QLabel*& Unit, QWidget* Below,
                           bool UnitTop);
// A label in the panels' small font.
QLabel* MakeSmallLabel(const QString& Text, QWidget* Parent);

// Settings of the panels (the program's root); a failed write is logged, never thrown.
bool NavPanelReadBool(const QString& Key, const QString& Name, bool Default);
void NavPanelWriteBool(const QString& Key, const QString& Name, bool Value);
int32_t NavPanelReadInteger(const QString& Key, const QString& Name, int32_t Default);
void NavPanelWriteInteger(const QString& Key, const QString& Name, int32_t Value);
void NavPanelWriteDateTime(const QString& Key, const QString& Name, TDateTime Value);

// TDateTime (days since 30 Dec 1899) as a QDateTime in UTC, to the millisecond, and back.
QDateTime DateTimeToQDateTime(TDateTime Time);
TDateTime QDateTimeToDateTime(const QDateTime& Time);
// Whole seconds between two times, absolute, truncated (at millisecond resolution, so that a
// time built from whole seconds is not read one second short).
int64_t SecondsBetween(TDateTime A, TDateTime B);
// Value with Digits decimals in Settings' decimal separator, without group separators; in
// exponent notation when the whole part needs more than Precision digits.
QString FormatFixed(double Value, int Precision, int Digits, const TFormatSettings& Settings);
