// The in-process tests run many runs in one process: each starts from the
// process-wide values that a new process has.
#pragma once

// Gives every process-wide value of a run its value at start: the scripted
// console floor (a blank screen, no keys, Monday 6 March 1995), the
// Configuration, CurrentMonth, ScreenLines and AnyEntry. A run as root keeps
// nothing of its decision on the board's rights: it hands MORVANE.CFG back
// to its caller.
void FreshRun();
