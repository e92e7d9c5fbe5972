// What a platform provides beneath the portable console (console.cc) and
// file services (files.cc). Each platform implements it in two small files:
// console-posix.cc and files-posix.cc, console-win32.cc and files-win32.cc.
// Nothing here calls back into the portable code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/keyboard.h"

struct SystemDate;
struct TextFile;

namespace host {

// ---- Console, keyboard, speaker and clock ----------------------------------

// Makes the standard handles usable and catches the break key and the
// terminating signals. The terminal's modes stay as they are.
void StartConsole();
// Readies the keyboard for the line editor: on a terminal in the
// foreground, keys come one at a time, unechoed. Only set-up reads keys.
void PrepareKeyboard();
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
struct Status;
Status WriteStdOut(std::string_view bytes);

void StartTone(int hertz);
void StopTone();
void Sleep(int milliseconds);
SystemDate Today();

// The break key (breakkey.cc, shared by both platforms): raised by the
// platform's handler, pending until honoured, ignored once settled.
void RaiseBreak();
bool BreakPending();
void ClearBreak();
void SettleBreak();

[[noreturn]] void ExitProcess(int status);
// Keeps every signal away from the calling thread, so that only the main
// thread ever runs a handler.
void BlockSignalsInThisThread();

// ---- Files -----------------------------------------------------------------

// An open file: a descriptor or a handle, -1 for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The outcome of a file operation: a DOS error number (0 for success) and
// the host's own words for it.
struct Status {
  int number = 0;
  std::string reason;
  bool Failed() const { return number != 0; }
};
// The number of a wait (an open that blocks, a commit that waits its turn)
// cut short by a signal or the break key.
inline constexpr int kInterruptedNumber = -2;

// Reads and writes return the bytes moved, kFailed (with the status set) or
// kInterrupted, when the break key or a signal cut the call short.
inline constexpr long long kFailed = -1;
inline constexpr long long kInterrupted = -2;

// The host's name for a DOS path, for opening and for messages.
std::string HostName(std::string_view dosPath);

// Opens an existing file for reading. A directory is error 5; an open that
// blocks returns kInterruptedNumber when a signal comes.
Status OpenForReading(const std::string& hostName, FileHandle& handle, std::uint64_t& size);
// Reads at the current position, or at `offset` when it is not negative.
long long ReadFile(FileHandle handle, char* buffer, std::size_t count, long long offset,
                   Status& status);
long long WriteFile(FileHandle handle, const char* buffer, std::size_t count, Status& status);
// Puts what was written on the disk.
Status SyncFile(FileHandle handle);
void CloseFile(FileHandle handle);

// Begins the replacement of `file.hostPath` (a link's target from then on):
// checks that the target may be replaced and opens an uncommitted file
// beside it, which takes the old file's owner and mode. `notice` receives a
// line for the console when something could not be kept.
Status CreateUncommitted(TextFile& file, std::string& notice);
// Waits until no other run is committing the same files (POSIX: a lock on
// each target directory; Windows: a lock file beside the first target), then
// keeps the others waiting until this run's files are in place or it ends.
// The break key or a signal cuts the wait short with kInterruptedNumber.
Status LockTargetDirectories(std::span<TextFile* const> files);
// Puts closed files in their targets' places, all of them or none.
// Terminating signals wait meanwhile (HoldTermination).
Status ReplaceTogether(std::span<TextFile* const> files);
void HoldTermination();
void ReleaseTermination();
// Removes every file not yet committed. Safe in a signal handler.
void DiscardUncommitted();

// Removes what killed runs left beside the file `hostName`.
Status SweepUncommitted(const std::string& hostName);

// A run with more rights than the board's own account (root) takes on that
// account's rights, so that whoever controls the board cannot lead it
// further; MORVANE.CFG's name tells which board. Where it cannot, error 5.
Status TakeBoardRights(const std::string& configHostPath);

// DOS attributes of an entry (kReadOnlyEntry and the rest, files.h), or -1
// when there is none.
int EntryAttributes(const std::string& hostName);

}  // namespace host
