#pragma once
// The "Logbook entry properties" dialog. Not built yet: Execute says so and returns what a cancelled dialog returns.

class INavLogbookEntry;
class THarvex4NavEnv;

class TFormLogbookEntryEditor {
 public:
  // The modal result (mrCancel when cancelled).
  static int Execute(INavLogbookEntry* Entry, THarvex4NavEnv* Env);
};
