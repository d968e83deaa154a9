#pragma once
// The backup dialog, and with Restore the restore dialog. Not built yet: Execute says so and returns what a cancelled
// dialog returns.

#include <QString>

#include <cstdint>

class TFormBackup {
 public:
  // True on OK, with the chosen backup file and the dialog's content flags; False leaves both
  // unchanged.
  static bool Execute(bool Restore, QString& FileName, uint32_t& Contents);
};
