#pragma once
// Holds the making of tide stations (TideStationsSetMakeHook) at its first station until the tide
// database's deletion begins, for tests of a close at that point: HoldTideMakingUntilTheClose
// installs the hold, TideMakingHeld tells that a thread waits there. Once TideDatabaseClosed is
// called, a station that is still made ends the process at once with exit status 3, saying so on
// stderr: it would be made while the program's exit handlers run. For child processes (death tests).

void HoldTideMakingUntilTheClose();
bool TideMakingHeld();
void TideDatabaseClosed();
