#pragma once
// The main menu bar built from the window's commands, with its menu captions in every language.

#include "MainActions.h"

#include <vector>

class QMenu;
class QMenuBar;

class TMainMenu {
 public:
  // Fills Bar with the menus of Actions, in the user's order of work: file, charts, instruments,
  // navigation, waypoints, routes, tracks, logbook, view, help.
  TMainMenu(QMenuBar* Bar, const TMainActions& Actions);
  void SetLanguageTexts(int Language);
  // The menu whose caption is Caption (English, mnemonic included), or nullptr.
  QMenu* Find(const char* EnglishCaption) const;
  const std::vector<QMenu*>& TopMenus() const { return FTop; }

 private:
  std::vector<std::pair<QMenu*, const TLanguageStrings*>> FMenus;
  std::vector<QMenu*> FTop;
};
