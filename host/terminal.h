// The terminal beneath the portable console (console.cc): the screen, the
// keyboard, the speaker and standard output. Each host implements it in its
// console file: console-posix.cc, console-win32.cc, console-dos.cc; the
// in-process tests put a scripted one in its place (tests/fake_console.cc).
// Nothing here calls back into the portable code.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/keyboard.h"
#include "host/status.h"

namespace host {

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
// (a closed pipe) loses the rest quietly; any other failure is returned.
Status WriteStdOut(std::string_view bytes);

// The speaker: a tone that sounds until StopTone.
void StartTone(int hertz);
void StopTone();

}  // namespace host
