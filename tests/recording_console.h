// A console for in-process tests (recording_console.cc): it records every
// operation as a line of text, reads scripted keyboard lines, and has a date
// that the test sets. Its run-time services (recording_runtime.cc) record a
// run-time error, and the end of the run throws instead of ending the
// process, after removing uncommitted files as the real one does.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "support/console.h"

struct RunEnded {
  int status;
};

namespace recording {

// "write <text>", "line <text>", "clear", "move C,R", "colour N",
// "tone HZ", "wait MS", "stop", "read", "stdout <bytes>", "error N: words".
extern std::vector<std::string> events;
// Lines that ReadConsoleLine returns in turn; when empty it ends the run as
// the break key does (status 255).
extern std::deque<std::string> keyboard;
extern SystemDate today;

// Clears the events and the keyboard; the date becomes Monday 6 March 1995.
void Reset();

// The events of one kind, without their prefix ("line" gives the texts).
std::vector<std::string> EventsOf(const std::string& kind);

}  // namespace recording
