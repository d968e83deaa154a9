#pragma once
// Where the program's folders lie. With HARVEX_HOME set, every folder lies below it
// (config/, data/, tmp/); otherwise the XDG folders. Paths carry no trailing separator.

#include <QString>

QString KvSettingsFolder();  // $XDG_CONFIG_HOME/harvex
QString KvUserDataFolder();  // $XDG_DATA_HOME/harvex
QString KvTempRoot();        // the folder below which private temporary folders are made
// The user's documents folder ($XDG_DOCUMENTS_DIR as the user's folder settings give it, else
// ~/Documents; below HARVEX_HOME: documents/). It may not exist yet.
QString KvDocumentsFolder();
// The installed share/harvex/ beside bin/ of the running executable, with a trailing "/".
QString KvProgramFolder();
