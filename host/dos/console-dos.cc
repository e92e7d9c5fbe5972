// The console host on real-mode DOS.
//
// The console is the PC's text screen, written directly in video memory in
// the current colour; the cursor is the BIOS's, so text that DOS draws (the
// banner on standard output, through ANSI.SYS) and text drawn here follow on
// from each other. The keyboard is standard input: the BIOS keyboard when it
// is the console device, otherwise bytes read through DOS (MORVANE /C <
// ANSWERS.TXT). DOS has no signals and runs one program at a time, so the
// break key is the only thing that can interrupt a run.
#include <algorithm>
#include <cstdint>
#include <string>

#include "host/clock.h"
#include "host/dos/crt/bios.h"
#include "host/dos/crt/crt.h"
#include "host/dos/crt/dosapi.h"
#include "host/dos/status-dos.h"
#include "host/process.h"
#include "host/status.h"
#include "host/terminal.h"

namespace {

std::uint16_t screen = 0xB800;       // the text screen's segment
std::uint8_t attribute = 0x07;       // the current colour: background << 4 | foreground
std::uint8_t startAttribute = 0x07;  // the colour under the cursor at start
bool keyboardIsConsole = false;      // standard input is the CON device
bool stdOutDiscards = false;         // standard output is the NUL device

// Redirected input, read through DOS a buffer at a time.
char input[128];
std::uint16_t inputStart = 0;
std::uint16_t inputUsed = 0;
bool inputEnded = false;

// Moves (column, row) down a row, scrolling the screen up at its foot; the
// new bottom row is blank in the current colour.
void NextRow(int& row) {
  if (row + 1 < dos::kScreenRows) {
    ++row;
    return;
  }
  // One string move and one string store: a cell at a time, a scroll cost
  // about a millisecond of a 386's time, and a nightly run at the screen's
  // foot scrolls for each of its lines.
  constexpr std::uint16_t kRowCells = dos::kScreenColumns;
  dos::MoveWordsWithin(screen, dos::CellOffset(0, 1), dos::CellOffset(0, 0),
                       kRowCells * (dos::kScreenRows - 1));
  dos::FillWords(screen, dos::CellOffset(0, row), static_cast<std::uint16_t>(attribute << 8 | ' '),
                 kRowCells);
}

// Draws CP437 text at the cursor: CR returns to column 1, LF goes down a row,
// every other byte is a character; the cursor wraps after column 80.
void Draw(std::string_view text) {
  std::uint8_t cursorColumn, cursorRow;
  dos::GetCursor(cursorColumn, cursorRow);
  int column = std::min<int>(cursorColumn, dos::kScreenColumns - 1);
  int row = std::min<int>(cursorRow, dos::kScreenRows - 1);
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      NextRow(row);
    } else {
      dos::PutCell(screen, column, row, byte, attribute);
      if (++column == dos::kScreenColumns) {
        column = 0;
        NextRow(row);
      }
    }
  }
  dos::SetCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

// The next byte of redirected standard input: -1 at its end or at a Ctrl-Z,
// which ends a DOS text file.
int ReadInputByte() {
  if (inputStart == inputUsed && !inputEnded) {
    inputStart = 0;
    if (dos::Read(dos::kStdIn, input, sizeof input, inputUsed) != 0) inputUsed = 0;
    inputEnded = inputUsed == 0;
  }
  if (inputEnded || input[inputStart] == '\x1A') {
    inputEnded = true;
    return -1;
  }
  return static_cast<std::uint8_t>(input[inputStart++]);
}

// A key from the BIOS keyboard. A PC keyboard gives whole keys, so cursor
// and function keys (character 0 or E0h) are simply ignored.
Key ReadBiosKey() {
  for (;;) {
    std::uint16_t key;
    while (!dos::PeekKey(key)) {
      if (host::BreakPending()) return {KeyName::kBreak};
    }
    key = dos::TakeKey();
    const auto character = static_cast<std::uint8_t>(key);
    if (key == 0 || character == 0x03) return {KeyName::kBreak};  // Ctrl-Break, Ctrl-C
    if (character == '\r') return {KeyName::kEnter};
    if (character == 0x08) return {KeyName::kBackspace};
    if (character == 0x1B) return {KeyName::kEscape};
    if ((character >= 0x20 && character != 0x7F && character != 0xE0) ||
        (character == 0xE0 && (key >> 8) == 0)) {
      return {KeyName::kCharacter, static_cast<char>(character)};
    }
  }
}

// A Ctrl-C or Ctrl-Break waiting in the BIOS keyboard buffer is taken as the
// break key, so that a run that makes no DOS console call still sees it. The
// buffer is looked at in the BIOS data area (its head and tail at 0040:001A
// and 0040:001C): asking INT 16h each time would let an emulator idle there.
bool TakeBreakKey() {
  const std::uint16_t head = dos::PeekWord(0x40, 0x1A);
  if (head == dos::PeekWord(0x40, 0x1C)) return false;
  const std::uint16_t key = dos::PeekWord(0x40, head);
  if (key != 0 && (key & 0xFF) != 0x03) return false;
  dos::TakeKey();
  return true;
}

}  // namespace

// Memory running out, or the C++ library failing, ends the run as any
// failure does: the report, the unfinished files removed.
[[noreturn]] void dos::LibraryFailure(const char* what) {
  static bool reporting = false;
  if (reporting) dos::Exit(203);  // the report itself needed more than there was
  reporting = true;
  host::ReportFailure(203, what);
}

namespace host {

void StartConsole() {
  std::uint8_t mode, columns, page;
  dos::GetVideoMode(mode, columns, page);
  // A graphics mode or 40 columns: switch to 80x25 colour text.
  if ((mode != 2 && mode != 3 && mode != 7) || columns != dos::kScreenColumns) {
    dos::SetVideoMode(3);
  }
  screen = dos::TextScreenSegment();
  std::uint8_t character;
  dos::ReadCell(character, attribute);
  startAttribute = attribute;
  // A break key typed before the run is taken now: asked about the device
  // (AX=4400h), a console driver may drop a Ctrl-Break waiting at the head of
  // the buffer, as DOSBox's does.
  if (TakeBreakKey()) RaiseBreak();
  std::uint16_t info = 0;
  keyboardIsConsole = dos::GetDeviceInfo(dos::kStdIn, info) == 0 && (info & dos::kIsDevice) &&
                      (info & dos::kIsConsoleIn);
  stdOutDiscards = dos::GetDeviceInfo(dos::kStdOut, info) == 0 && (info & dos::kIsDevice) &&
                   (info & dos::kIsNulDevice);
  dos::CatchBreak();
}

// BIOS keys come unechoed, one at a time, already.
void StartKeyInput() {}

void StopConsole() {
  StopTone();
}

bool ConsoleIsScreen() {
  return true;
}

void WriteConsoleText(std::string_view text) {
  Draw(text);
}

// The host's encoding is CP437 too.
void WriteConsoleMessage(std::string_view text) {
  Draw(text);
}

void ClearConsole() {
  dos::FillWords(screen, 0, static_cast<std::uint16_t>(attribute << 8 | ' '),
                 dos::kScreenColumns * dos::kScreenRows);
  dos::SetCursor(0, 0);
}

void MoveConsoleCursor(int column, int row) {
  dos::SetCursor(static_cast<std::uint8_t>(column - 1), static_cast<std::uint8_t>(row - 1));
}

void SetConsoleColour(int colour) {
  attribute =
      colour < 0 ? startAttribute : static_cast<std::uint8_t>((attribute & 0xF0) | (colour & 0x0F));
}

void EraseEchoed(std::size_t count) {
  std::uint8_t column, row;
  dos::GetCursor(column, row);
  for (; count > 0 && (column > 0 || row > 0); --count) {
    if (column == 0) {
      column = dos::kScreenColumns;
      --row;
    }
    --column;
    dos::PutCell(screen, column, row, ' ', attribute);
  }
  dos::SetCursor(column, row);
}

Key ReadKey() {
  if (keyboardIsConsole) return ReadBiosKey();
  // DOS files are CP437 byte for byte. The decoder keeps a pushed-back byte
  // and CR LF pairing between lines.
  static KeyDecoder decoder(KeyDecoder::Input::kCp437);
  // A file has no pauses: nothing after a bare Esc could start a key sequence.
  return decoder.Next([](bool afterEscape) { return afterEscape ? -2 : ReadInputByte(); });
}

// Output sent to NUL (MORVANE > NUL, as a nightly event has it) is not
// handed to DOS at all: NUL takes every byte and keeps none, and DOSBox
// charges a write by its size whatever the device.
Status WriteStdOut(std::string_view bytes) {
  if (stdOutDiscards) return {};
  while (!bytes.empty()) {
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0x4000));
    std::uint16_t written = 0;
    const dos::Error error = dos::Write(dos::kStdOut, bytes.data(), count, written);
    if (error != 0 || written < count) return dos::WriteStatus(error);
    bytes.remove_prefix(count);
  }
  return {};
}

void StartTone(int hertz) {
  dos::SpeakerOn(static_cast<unsigned>(hertz));
}

void StopTone() {
  dos::SpeakerOff();
}

void Pause(int milliseconds) {
  if (milliseconds > 0) dos::Wait(static_cast<unsigned>(milliseconds));
}

Date Today() {
  const dos::Date date = dos::GetDate();
  return {date.year, date.month, date.day, date.dayOfWeek};
}

// The break key: INT 23h (dos::CatchBreak) counts the presses DOS sees, and a
// Ctrl-C or Ctrl-Break still in the keyboard buffer counts too.
void PollBreak() {
  if (dos::TakeBreak() || TakeBreakKey()) RaiseBreak();
}

void EndProcess(int status) {
  dos::ExitProgram(status);
}

// One thread, no signals.
bool StartThread(Thread&, void (*)(void*), void*) {
  return false;
}
void JoinThread(Thread&) {}
void BlockSignalsInThisThread() {}

}  // namespace host
