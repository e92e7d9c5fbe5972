// The DOS error numbers of the POSIX host: for each errno, what the run-time
// error report calls the failure, in one table for every POSIX host file.
#pragma once

#include "host/status.h"

// A failure with DOS error `number`, in the words of the system for `error`
// (an errno).
host::Status Error(int number, int error);

// For an errno from opening an existing file: a missing one is not found
// (2); the rest as from CreateErrorNumber.
int OpenErrorNumber(int error);
// For an errno from opening or creating a file in a directory already open:
// a missing entry there means the directory went away (3).
int CreateErrorNumber(int error);
// For an errno from writing, syncing or closing a file: a full disk and
// anything but a refusal is 101.
int WriteErrorNumber(int error);
// For an errno from storing a file under a second name or as a copy: a full
// disk is 101, anything else 5.
int StoreErrorNumber(int error);
// For an errno from looking up or opening a directory or link on a path:
// too many open files is 4, a refusal 5, anything else 3.
int LookupErrorNumber(int error);
