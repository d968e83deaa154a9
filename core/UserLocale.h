#pragma once
// The locale dates and times are written in for the user: the current language's, which the
// system's locale need not be. Any thread; follows a change of language at the next call.

#include <QLocale>

// The current language's locale (its date and time formats, day and month names); English before
// a language is chosen.
QLocale UserLocale();
