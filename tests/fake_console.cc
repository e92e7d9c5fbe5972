// The scripted console floor (fake_console.h): every routine of
// host/terminal.h, host/clock.h and host/process.h but threads, the break
// key's state included, over a screen in memory.
#include "fake_console.h"

#include <string>

#include "host/keyboard.h"

namespace fake {

Console console;

namespace {

KeyDecoder decoder;
host::FailureReport failureReport = nullptr;

// The cell at a 1-based column and row.
Cell& At(int column, int row) {
  return console.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

// Scrolls the screen up a row, the new bottom row blank in the current colour.
void ScrollUp() {
  for (std::size_t row = 1; row < kRows; ++row) console.cells[row - 1] = console.cells[row];
  console.cells[kRows - 1].fill(Cell{' ', console.colour});
}

void NextRow() {
  console.column = 1;
  if (console.row == kRows) {
    ScrollUp();
  } else {
    ++console.row;
  }
}

// Puts a character at the cursor and advances it, to the next row after the
// last column, as the PC's screen does.
void Put(char character) {
  At(console.column, console.row) = {character, console.colour};
  if (++console.column > kColumns) NextRow();
}

}  // namespace

void Reset() {
  console = Console{};
  decoder = KeyDecoder{};
  failureReport = nullptr;
}

std::string Row(int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) text += At(column, row).character;
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace fake

using fake::console;

namespace host {

void StartConsole() {
  console.started = true;
}
void StartKeyInput() {
  console.keyInput = true;
}
void StopConsole() {
  console.stopped = true;
}

bool ConsoleIsScreen() {
  return console.isScreen;
}

void WriteConsoleText(std::string_view text) {
  console.written += text;
  if (!console.isScreen) return;
  for (char c : text) {
    if (c == '\r') {
      console.column = 1;
    } else if (c == '\n') {
      const int column = console.column;
      fake::NextRow();
      console.column = column;
    } else {
      fake::Put(c);
    }
  }
}

void WriteConsoleMessage(std::string_view text) {
  console.messages += text;
}

void ClearConsole() {
  for (auto& row : console.cells) row.fill(fake::Cell{' ', console.colour});
  console.column = console.row = 1;
}

void MoveConsoleCursor(int column, int row) {
  console.column = column;
  console.row = row;
}

void SetConsoleColour(int colour) {
  console.colour = colour < 0 ? fake::kScreenColour : (console.colour & 0xF0) | colour;
}

// Steps back over the characters, across the start of a row to the end of
// the row above, blanking each.
void EraseEchoed(std::size_t count) {
  if (!console.isScreen) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (console.column > 1) {
      --console.column;
    } else if (console.row > 1) {
      --console.row;
      console.column = fake::kColumns;
    }
    fake::At(console.column, console.row) = {' ', console.colour};
  }
}

Key ReadKey() {
  const auto read = [](bool afterEscape) -> int {
    if (console.keysRead == console.keys.size()) return -1;
    const char next = console.keys[console.keysRead];
    // Right after an Esc, anything but the start of a key sequence comes
    // too late to be one: the Esc was bare.
    const bool afterBareEscape =
        afterEscape && console.keysRead > 0 && console.keys[console.keysRead - 1] == '\x1b';
    if (afterBareEscape && next != '[' && next != 'O') return -2;
    ++console.keysRead;
    return static_cast<unsigned char>(next);
  };
  return fake::decoder.Next(read);
}

Status WriteStdOut(std::string_view bytes) {
  if (console.stdOutFailure.Failed()) return console.stdOutFailure;
  console.stdOut += bytes;
  return {};
}

void StartTone(int hertz) {
  console.sounds.push_back(std::to_string(hertz) + " Hz");
}
void StopTone() {
  console.sounds.emplace_back("silence");
}
void Pause(int milliseconds) {
  console.sounds.push_back(std::to_string(milliseconds) + " ms");
}

Date Today() {
  return console.today;
}

void RaiseBreak() {
  if (!console.breakSettled) console.breakPending = true;
}
bool BreakPending() {
  return console.breakPending && !console.breakSettled;
}
void ClearBreak() {
  console.breakPending = false;
}
void SettleBreak() {
  console.breakSettled = true;
  console.breakPending = false;
}
void PollBreak() {}

void SetFailureReport(FailureReport report) {
  fake::failureReport = report;
}

[[noreturn]] void ReportFailure(int status, const char* what) {
  if (fake::failureReport != nullptr) fake::failureReport(status, what);
  EndProcess(status);
}

[[noreturn]] void EndProcess(int status) {
  throw RunEnded{status};
}

void BlockSignalsInThisThread() {}

}  // namespace host
