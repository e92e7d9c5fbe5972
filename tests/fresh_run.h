// The in-process tests run many runs in one process: each starts from the
// process-wide values that a new process has.
#pragma once

// Gives every process-wide value of a run its value at start: the scripted
// console floor (a blank screen, no keys, Monday 6 March 1995), the
// Configuration, CurrentMonth, ScreenLines and AnyEntry, and what a run as
// root decided about the board's rights.
void FreshRun();
