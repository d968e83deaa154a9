#pragma once
// Window layout values of the dialogs ("Desktop\..." below the program's key). A value that cannot
// be written costs only the layout: it is logged, and the dialog goes on. UI thread.

#include <QString>

#include <cstdint>

int32_t ReadDesktopInteger(const QString& Key, const char* Name, int32_t Default);
void WriteDesktopInteger(const QString& Key, const char* Name, int32_t Value);
bool ReadDesktopBool(const QString& Key, const char* Name, bool Default);
void WriteDesktopBool(const QString& Key, const char* Name, bool Value);
QString ReadDesktopString(const QString& Key, const char* Name, const QString& Default);
void WriteDesktopString(const QString& Key, const char* Name, const QString& Value);
