// What a platform provides beneath the portable console (console.cc) and the
// run-time services (runtime.cc): the console, the keyboard, the speaker, the
// clock, the break key, signals and the end of the process. Each platform
// implements it in its console file: console-posix.cc, console-win32.cc,
// console-dos.cc. Nothing here calls back into the portable code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/keyboard.h"

namespace host {

// A date of the system clock.
struct Date {
  std::uint16_t Year;
  int Month;      // 1 to 12
  int Day;        // 1 to 31
  int DayOfWeek;  // 0 to 6, 0 = Sunday
};

// Makes the standard handles usable and catches the break key and the
// terminating signals. The terminal's modes stay as they are.
void StartConsole();
// Readies the keyboard for the line editor: on a terminal in the
// foreground, keys come one at a time, unechoed. Only set-up reads keys.
void StartKeyInput();
// Leaves the terminal as it was found and the speaker silent.
void StopConsole();

// True when the console (standard error) is a screen rather than a file or pipe.
bool ConsoleIsScreen();
// Writes CP437 text to the console: shown as characters on a screen, written
// byte for byte elsewhere.
void WriteConsoleText(std::string_view text);
// Writes a message in the host's own encoding (its paths in it), unconverted.
void WriteConsoleMessage(std::string_view text);
// Screen control; nothing happens when the console is not a screen.
void ClearConsole();
void MoveConsoleCursor(int column, int row);  // 1-based, inside 80x25
void SetConsoleColour(int colour);            // DOS colours 0-15; -1 the screen's own
// Removes the last `count` characters echoed on the current row.
void EraseEchoed(std::size_t count);

// The next key from the keyboard.
Key ReadKey();

// Writes bytes to standard output at once: on a screen as characters, the
// ANSI sequences drawn; elsewhere byte for byte. A reader that has gone away
// (a closed pipe) loses the rest quietly; any other failure is returned
// (a Status, host/files.h).
struct Status;
Status WriteStdOut(std::string_view bytes);

void StartTone(int hertz);
void StopTone();
void Sleep(int milliseconds);
Date Today();

// The break key (breakkey.cc, shared by every platform): raised by the
// platform's handler, pending until honoured, ignored once settled.
void RaiseBreak();
bool BreakPending();
void ClearBreak();
void SettleBreak();
// Raises the break for a key that no handler reports by itself (DOS: a
// Ctrl-C or Ctrl-Break still in the keyboard buffer); BreakPending asks
// first. Elsewhere the handlers raise it, and this does nothing.
void PollBreak();

[[noreturn]] void ExitProcess(int status);

// A failure of the host's own that ends the run (DOS: memory running out
// inside the C++ library): the portable run-time's report is handed in at
// start (SetFailureReport), and a host calls ReportFailure, which ends the
// process with `status` if no report was handed in or the report returns.
using FailureReport = void (*)(int status, const char* what);
void SetFailureReport(FailureReport report);
[[noreturn]] void ReportFailure(int status, const char* what);
// Keeps every signal away from the calling thread, so that only the main
// thread ever runs a handler.
void BlockSignalsInThisThread();

}  // namespace host
