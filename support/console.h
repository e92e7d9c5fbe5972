// Console and system services: the 80x25 text screen, the keyboard, the
// speaker, the clock, standard output, the break key and the run-time error
// report. console.cc implements them over the platform's host (host-console.h); the
// in-process tests link a recording implementation instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

// Where a failing operation was called from; shown in the run-time error
// report. Taken as a default argument, it names the caller's line.
struct CallSite {
  const char* file;
  unsigned line;
  static constexpr CallSite Here(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

struct SystemDate {
  std::uint16_t Year;
  int Month;      // 1 to 12
  int Day;        // 1 to 31
  int DayOfWeek;  // 0 to 6, 0 = Sunday
};

// The segment half of a report's location: a fixed code for the source file,
// so that together with the line each call site has its own location.
constexpr unsigned CallSiteSegment(const CallSite& site) {
  std::string_view name = site.file;
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  unsigned hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return (hash ^ (hash >> 16)) & 0xFFFF;
}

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

// Writes bytes and a line end to standard output, handed on at once. A
// reader that went away loses them quietly; another failure (a full disk) is
// run-time error 101.
void StdOutWriteLine(std::string_view bytes, CallSite site = CallSite::Here());

// Today's date from the operating system clock.
SystemDate ReadSystemDate();

// Honours a pending break key: writes ^C and a line end, ends with status 255.
void CheckBreak();
// The run's files are in place: from now on the break key no longer ends the
// run, which finishes with its normal status.
void SettleBreak();

// Reports a failed file operation and ends the run with `number` as status:
// a line in plain words on the console, then the classic report on standard
// output ("Runtime error 002 at 1A2B:0042.").
[[noreturn]] void RunTimeError(int number, const CallSite& site, std::string_view plainWords);

// Ends the process: uncommitted files are removed, the terminal is restored.
[[noreturn]] void EndRun(int status);
