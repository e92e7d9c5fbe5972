// The console host on Windows.
//
// The console is standard error and the keyboard standard input. On a real
// console the program draws the cells itself through the console API: CP437
// as the UTF-16 of the code page table, the screen control straight on the
// cells, and the ANSI sequences of the banner as the drawer (ansidraw) reads
// them: consoles before Windows 10 show sequences as text, and so does
// wine's, although it accepts the mode that asks it to draw them. Redirected
// handles get the bytes unchanged. Whatever the run changed, the console's
// colours and modes, is put back at its end.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/ansidraw.h"
#include "host/clock.h"
#include "host/commit.h"
#include "host/cp437.h"
#include "host/process.h"
#include "host/status.h"
#include "host/terminal.h"
#include "host/win32/files-win32.h"
#include "host/win32/wide-win32.h"

namespace {

HANDLE keyboard = INVALID_HANDLE_VALUE;
HANDLE console = INVALID_HANDLE_VALUE;
HANDLE standardOutput = INVALID_HANDLE_VALUE;
bool keyboardIsConsole = false;
bool consoleIsScreen = false;
bool stdoutIsScreen = false;
DWORD savedKeyboardMode = 0;
DWORD savedConsoleMode = 0;
DWORD savedStdoutMode = 0;
WORD startAttributes = 0x07;  // the console's colours when the run began
std::unique_ptr<AnsiDrawer> drawer;
int tone = 0;  // the frequency sounding until StopTone, 0 for none

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    host::RaiseBreak();
    return TRUE;
  }
  // The window closes or the user logs off: the process ends after this.
  host::DiscardUncommitted();
  host::StopConsole();
  return FALSE;
}

bool IsConsole(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A handle that is missing gets the null device in its place.
HANDLE StandardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    handle = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(which, handle);
  }
  return handle;
}

// Writes everything it can; returns 0 or the error of a failed write (a
// write that stored nothing counts as a full disk).
DWORD WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

void WriteWide(HANDLE handle, const std::wstring& text) {
  DWORD written = 0;
  if (!text.empty()) {
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

// The console's screen buffer as the drawer sees it.
class ConsoleCells : public ScreenCells {
 public:
  explicit ConsoleCells(HANDLE handle) : handle_(handle) {}

  State Now() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(handle_, &info);
    return {info.dwSize.X,
            info.srWindow.Top,
            info.srWindow.Bottom - info.srWindow.Top + 1,
            {info.dwCursorPosition.X, info.dwCursorPosition.Y},
            info.wAttributes};
  }
  void MoveCursor(CellPosition to) override { SetConsoleCursorPosition(handle_, At(to)); }
  void SetAttributes(unsigned attributes) override {
    SetConsoleTextAttribute(handle_, static_cast<WORD>(attributes));
  }
  void Write(std::string_view text) override {
    std::wstring wide(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) wide[i] = Cp437CodePoint(text[i]);
    WriteWide(handle_, wide);
  }
  void Fill(CellPosition from, int count) override {
    DWORD done = 0;
    FillConsoleOutputCharacterW(handle_, L' ', static_cast<DWORD>(count), At(from), &done);
    FillConsoleOutputAttribute(handle_, static_cast<WORD>(Now().attributes),
                               static_cast<DWORD>(count), At(from), &done);
  }

 private:
  static COORD At(CellPosition position) {
    return {static_cast<SHORT>(position.column), static_cast<SHORT>(position.row)};
  }
  HANDLE handle_;
};

// Shows CP437 text on a console, ANSI sequences and all.
void WriteScreen(HANDLE handle, std::string_view text) {
  ConsoleCells cells(handle);
  drawer->Draw(cells, text);
}

// The console's output mode for this run: the program draws the sequences,
// so the console's own drawing (and its late wrap at a row's end) is off.
DWORD DrawingMode(DWORD mode) {
  return (mode & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING)) |
         ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
}

// A key from a real console: key events, the Esc key told by its virtual key
// (wine gives it no character).
Key ReadConsoleKey() {
  for (;;) {
    if (host::BreakPending()) return {KeyName::kEndOfInput};
    if (WaitForSingleObject(keyboard, 50) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(keyboard, &record, 1, &read)) return {KeyName::kEndOfInput};
    if (read == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const wchar_t character = key.uChar.UnicodeChar;
    if (key.wVirtualKeyCode == VK_RETURN) return {KeyName::kEnter};
    if (key.wVirtualKeyCode == VK_BACK) return {KeyName::kBackspace};
    if (key.wVirtualKeyCode == VK_ESCAPE) return {KeyName::kEscape};
    if (character == 3) return {KeyName::kBreak};
    if (character >= 0x20 && character < 0x7F)
      return {KeyName::kCharacter, static_cast<char>(character)};
    const int cp437 = Cp437FromCodePoint(static_cast<char32_t>(character));
    if (character >= 0x80 && cp437 >= 0x80) return {KeyName::kCharacter, static_cast<char>(cp437)};
  }
}

// One byte of redirected input; -1 at its end.
int ReadKeyboardByte() {
  unsigned char byte = 0;
  DWORD read = 0;
  if (!ReadFile(keyboard, &byte, 1, &read, nullptr) || read == 0) return -1;
  return byte;
}

}  // namespace

namespace host {

void StartConsole() {
  keyboard = StandardHandle(STD_INPUT_HANDLE);
  standardOutput = StandardHandle(STD_OUTPUT_HANDLE);
  console = StandardHandle(STD_ERROR_HANDLE);
  // A console is told by its mode: the null device also calls itself a character device.
  keyboardIsConsole = IsConsole(keyboard, savedKeyboardMode);
  consoleIsScreen = IsConsole(console, savedConsoleMode);
  stdoutIsScreen = IsConsole(standardOutput, savedStdoutMode);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(consoleIsScreen ? console : standardOutput, &info)) {
    startAttributes = info.wAttributes;
  }
  drawer = std::make_unique<AnsiDrawer>(startAttributes);
  if (consoleIsScreen) SetConsoleMode(console, DrawingMode(savedConsoleMode));
  if (stdoutIsScreen) SetConsoleMode(standardOutput, DrawingMode(savedStdoutMode));
  // Keys one by one, unechoed. Ctrl-C stays the console's break: it reaches
  // the handler whatever the run is doing, not only the line editor.
  if (keyboardIsConsole) SetConsoleMode(keyboard, ENABLE_PROCESSED_INPUT);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

// The break key comes to the console control handler, which raises it.
void PollBreak() {}

void StopConsole() {
  StopTone();
  if (keyboardIsConsole) SetConsoleMode(keyboard, savedKeyboardMode);
  if (consoleIsScreen) {
    SetConsoleTextAttribute(console, startAttributes);
    SetConsoleMode(console, savedConsoleMode);
  }
  if (stdoutIsScreen) {
    SetConsoleTextAttribute(standardOutput, startAttributes);
    SetConsoleMode(standardOutput, savedStdoutMode);
  }
}

bool ConsoleIsScreen() {
  return consoleIsScreen;
}

void WriteConsoleText(std::string_view text) {
  if (consoleIsScreen) {
    WriteScreen(console, text);
  } else {
    WriteAll(console, text);
  }
}

void WriteConsoleMessage(std::string_view text) {
  if (consoleIsScreen) {
    WriteWide(console, WideFromUtf8(text));
  } else {
    WriteAll(console, text);
  }
}

void ClearConsole() {
  if (!consoleIsScreen) return;
  ConsoleCells cells(console);
  AnsiDrawer::Clear(cells);
}

void MoveConsoleCursor(int column, int row) {
  if (!consoleIsScreen) return;
  ConsoleCells cells(console);
  AnsiDrawer::MoveTo(cells, column, row);
}

void SetConsoleColour(int colour) {
  if (!consoleIsScreen) return;
  ConsoleCells cells(console);
  drawer->SetForeground(cells, colour);
}

void EraseEchoed(std::size_t count) {
  if (!consoleIsScreen) return;
  ConsoleCells cells(console);
  AnsiDrawer::EraseBehind(cells, count);
}

Key ReadKey() {
  if (keyboardIsConsole) return ReadConsoleKey();
  static KeyDecoder decoder;  // keeps a pushed-back byte and CR LF pairing between lines
  return decoder.Next([](bool) { return ReadKeyboardByte(); });
}

Status WriteStdOut(std::string_view bytes) {
  if (stdoutIsScreen) {
    WriteScreen(standardOutput, bytes);
    return {};
  }
  const DWORD error = WriteAll(standardOutput, bytes);
  // A reader that went away wants no more.
  if (error == ERROR_SUCCESS || error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
      error == ERROR_PIPE_NOT_CONNECTED) {
    return {};
  }
  return win32files::WriteError(error);
}

// The console's input modes are set once at start.
void StartKeyInput() {}

void StartTone(int hertz) {
  if (consoleIsScreen) tone = hertz;
}

void StopTone() {
  tone = 0;
}

void Pause(int milliseconds) {
  // Beep sounds for a given time; where it returns at once (wine), the rest
  // of the pause is slept. The tick count wraps to 0 every 49.7 days: the
  // difference of two counts, taken as unsigned 32 bits, is the time between
  // them across the wrap too, as a pause is far shorter than that.
  const DWORD start = GetTickCount();
  if (tone > 0) Beep(static_cast<DWORD>(tone), static_cast<DWORD>(milliseconds));
  const DWORD elapsed = GetTickCount() - start;
  if (elapsed < static_cast<DWORD>(milliseconds)) {
    Sleep(static_cast<DWORD>(milliseconds) - elapsed);
  }
}

Date Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek};
}

void EndProcess(int status) {
  std::exit(status);
}

// The console's control handler runs on a thread of its own; no thread
// needs keeping apart from signals.
void BlockSignalsInThisThread() {}

}  // namespace host
