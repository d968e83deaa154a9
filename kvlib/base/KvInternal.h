#pragma once
// Engine-internal hooks between units; not for program code.

#include <QString>

#include <array>

// Called by KvLibFinalize, in this order.
void KvApplicationFinalize();
void KvAppRegFinalize();
void KvLanguageFinalize();
void KvExceptionHandlerFinalize();

// A text of the engine's own in the current language (English when that one is empty).
QString KvLangText(const std::array<const char*, 8>& Texts);
