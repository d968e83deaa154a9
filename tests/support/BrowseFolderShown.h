#pragma once
// The folder a folder dialog shows first: for tests of where a Browse... starts. UI thread.

#include <core/KvBrowseFolderFrm.h>

#include "MessageAnswer.h"

#include <QString>

#include <functional>

// The folder selected when the folder dialog that Open opens (modally) appears; the dialog is
// cancelled. "" when Open opened none.
inline QString FolderShownOnBrowse(const std::function<void()>& Open) {
  QString Shown;
  OnModal<TFormBrowseFolder>([&Shown](TFormBrowseFolder& Browse) {
    Shown = Browse.ShellTreeView()->GetSelectedPath();
    Browse.ButtonCancel()->click();
  });
  Open();
  return Shown;
}
