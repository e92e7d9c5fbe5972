// The console: the 80x25 text screen, the keyboard, the speaker, the clock
// and standard output. console.cc implements it over the platform's host
// (host/terminal.h, host/clock.h); the in-process tests run it over a
// scripted console floor (tests/fake_console.cc) instead of a host. The break
// key and the end of the run are the run-time's (runtime.h), which knows
// nothing of this console.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/clock.h"
#include "support/runtime.h"
#include "support/short_string.h"

// Today's date (host/clock.h).
using SystemDate = host::Date;

// Brings up the console; call once before any other routine here. The current
// colour is the screen's (on a terminal, its default colour).
void InitConsole();

// Writes CP437 text at the cursor in the current colour.
void ConsoleWrite(std::string_view text);
// Writes the text and a line end: the cursor moves to column 1 of the next row.
void ConsoleWriteLine(std::string_view text = {});
// Writes a line in the host's own encoding: a message that names host files.
// Control bytes in it are shown as escapes (\x1B), so that a name cannot
// steer the terminal.
void ConsoleWriteHostLine(std::string_view text);
// Blanks the screen in the current colour; the cursor goes to column 1, row 1.
void ClearScreen();
// 1-based; a position outside the 80x25 screen leaves the cursor where it is.
void MoveCursor(int column, int row);
// Sets the foreground to one of the 16 colours 0-15; the background stays.
void SetTextColour(int colour);
// Readies the keyboard for ReadConsoleLine; a terminal is touched only here.
void PrepareKeyboard();
// The echoing line editor: at most 126 characters, Backspace removes the last,
// Esc clears the line, Enter ends it. Returns the line without line-end bytes.
ShortString<> ReadConsoleLine();

// The speaker: a continuous tone until StopTone, and a plain pause.
void StartTone(int hertz);
void Wait(int milliseconds);
void StopTone();

// Writes bytes to standard output as they are, handed on at once. A reader
// that went away loses them quietly; another failure (a full disk) is
// run-time error 101.
void StdOutWrite(std::string_view bytes, CallSite site = CallSite::Here());

// Today's date from the operating system clock.
SystemDate ReadSystemDate();
