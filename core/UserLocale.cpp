/*
 * Builds the locale from the current language's ID, treating language 0 as English (1).
 */
#include "UserLocale.h"

#include "LanguageStrings.h"

#include <kvlib/base/KvLanguage.h>

#include <algorithm>

QLocale UserLocale() { return QLocale(LanguageID(std::max(1, GetCurrentLanguage()))); }
