// The console host on Windows.
//
// The console is standard error and the keyboard standard input. On a real
// console CP437 is shown through the code page table as UTF-16, and the ANSI
// sequences of the banner and the notice are drawn by the console itself
// where it can (Windows 10 and later), or else by the small interpreter in
// WriteScreen. Redirected handles get the bytes unchanged.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "support/console.h"
#include "support/cp437.h"
#include "support/host.h"
#include "support/wide-win32.h"

namespace {

HANDLE keyboard = INVALID_HANDLE_VALUE;
HANDLE console = INVALID_HANDLE_VALUE;
HANDLE standardOutput = INVALID_HANDLE_VALUE;
bool keyboardIsConsole = false;
bool consoleIsScreen = false;
bool stdoutIsScreen = false;
bool drawsAnsi = false;  // the console interprets ANSI sequences itself
DWORD savedKeyboardMode = 0;
DWORD savedConsoleMode = 0;
DWORD savedStdoutMode = 0;
WORD defaultAttributes = 0x07;
COORD savedCursor{0, 0};
int tone = 0;  // the frequency sounding until StopTone, 0 for none

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    host::RaiseBreak();
    return TRUE;
  }
  host::DiscardUncommitted();  // the window closes or the user logs off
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

void WriteBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return;  // nobody is reading: the text has nowhere to go
    }
    bytes.remove_prefix(written);
  }
}

void WriteWide(HANDLE handle, const std::wstring& text) {
  DWORD written = 0;
  if (!text.empty()) {
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

// Carries out one ANSI sequence (its parameters and final letter) with the
// console API: the few that this program writes.
void Interpret(HANDLE handle, const std::string& parameters, char command) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;
  int numbers[8] = {};
  int count = 0;
  for (std::size_t i = 0; i <= parameters.size() && count < 8; ++i) {
    if (i == parameters.size() || parameters[i] == ';') {
      ++count;
    } else if (parameters[i] >= '0' && parameters[i] <= '9') {
      numbers[count] = numbers[count] * 10 + (parameters[i] - '0');
    }
  }
  COORD cursor = info.dwCursorPosition;
  const SHORT top = info.srWindow.Top;
  switch (command) {
    case 'm': {
      // DOS colours: blue 1, green 2, red 4; ANSI's order is red, green, blue.
      static constexpr WORD kDosOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
      WORD attributes = info.wAttributes;
      for (int i = 0; i < count; ++i) {
        const int n = numbers[i];
        if (n == 0) attributes = defaultAttributes;
        if (n == 1) attributes |= FOREGROUND_INTENSITY;
        if (n >= 30 && n <= 37)
          attributes = static_cast<WORD>((attributes & ~0x07) | kDosOrder[n - 30]);
        if (n >= 40 && n <= 47) {
          attributes = static_cast<WORD>((attributes & ~0x70) | (kDosOrder[n - 40] << 4));
        }
        if (n >= 90 && n <= 97) {
          attributes = static_cast<WORD>((attributes & ~0x0F) | kDosOrder[n - 90] | 0x08);
        }
      }
      SetConsoleTextAttribute(handle, attributes);
      return;
    }
    case 'H':
      cursor.Y = static_cast<SHORT>(top + (numbers[0] > 0 ? numbers[0] - 1 : 0));
      cursor.X = static_cast<SHORT>(count > 1 && numbers[1] > 0 ? numbers[1] - 1 : 0);
      break;
    case 'C':
      cursor.X = static_cast<SHORT>(cursor.X + (numbers[0] > 0 ? numbers[0] : 1));
      if (cursor.X >= info.dwSize.X) cursor.X = static_cast<SHORT>(info.dwSize.X - 1);
      break;
    case 'D':
      cursor.X = static_cast<SHORT>(cursor.X - (numbers[0] > 0 ? numbers[0] : 1));
      if (cursor.X < 0) cursor.X = 0;
      break;
    case 's':
      savedCursor = cursor;
      return;
    case 'u':
      cursor = savedCursor;
      break;
    case 'J': {
      DWORD done = 0;
      const COORD origin{0, top};
      const DWORD cells =
          static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.srWindow.Bottom - top + 1);
      FillConsoleOutputCharacterW(handle, L' ', cells, origin, &done);
      FillConsoleOutputAttribute(handle, info.wAttributes, cells, origin, &done);
      cursor = origin;
      break;
    }
    default:
      return;
  }
  SetConsoleCursorPosition(handle, cursor);
}

// Shows CP437 text on a console, ANSI sequences and all.
void WriteScreen(HANDLE handle, std::string_view text) {
  if (drawsAnsi) {
    WriteWide(handle, WideFromUtf8(Cp437ToUtf8(text)));
    return;
  }
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b' || i + 1 >= text.size() || text[i + 1] != '[') {
      plain += text[i];
      continue;
    }
    WriteWide(handle, WideFromUtf8(Cp437ToUtf8(plain)));
    plain.clear();
    std::size_t end = i + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    if (end == text.size()) break;
    Interpret(handle, std::string(text.substr(i + 2, end - i - 2)), text[end]);
    i = end;
  }
  WriteWide(handle, WideFromUtf8(Cp437ToUtf8(plain)));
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
  if (!::ReadFile(keyboard, &byte, 1, &read, nullptr) || read == 0) return -1;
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
  if (consoleIsScreen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(console, &info)) defaultAttributes = info.wAttributes;
    drawsAnsi = SetConsoleMode(console, savedConsoleMode | ENABLE_PROCESSED_OUTPUT |
                                            ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (stdoutIsScreen) {
      SetConsoleMode(standardOutput, savedStdoutMode | ENABLE_PROCESSED_OUTPUT |
                                         ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
  // Keys one by one, unechoed; Ctrl-C then comes as a key, or through the handler.
  if (keyboardIsConsole) SetConsoleMode(keyboard, 0);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void StopConsole() {
  StopTone();
  if (keyboardIsConsole) SetConsoleMode(keyboard, savedKeyboardMode);
  if (consoleIsScreen) SetConsoleMode(console, savedConsoleMode);
  if (stdoutIsScreen) SetConsoleMode(standardOutput, savedStdoutMode);
}

bool ConsoleIsScreen() {
  return consoleIsScreen;
}

void WriteConsoleText(std::string_view text) {
  if (consoleIsScreen) {
    WriteScreen(console, text);
  } else {
    WriteBytes(console, text);
  }
}

void WriteConsoleMessage(std::string_view text) {
  if (consoleIsScreen) {
    WriteWide(console, WideFromUtf8(text));
  } else {
    WriteBytes(console, text);
  }
}

void ClearConsole() {
  if (consoleIsScreen) WriteScreen(console, "\x1b[2J\x1b[H");
}

void MoveConsoleCursor(int column, int row) {
  if (consoleIsScreen) {
    WriteScreen(console, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  }
}

void SetConsoleColour(int colour) {
  if (!consoleIsScreen) return;
  if (colour < 0) {
    WriteScreen(console, "\x1b[0m");
    return;
  }
  static constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  WriteScreen(console,
              "\x1b[" + std::to_string((colour < 8 ? 30 : 90) + kAnsiOrder[colour & 7]) + "m");
}

void EraseEchoed(std::size_t count) {
  for (std::size_t i = 0; i < count && consoleIsScreen; ++i) WriteScreen(console, "\b \b");
}

Key ReadKey() {
  if (keyboardIsConsole) return ReadConsoleKey();
  static KeyDecoder decoder;  // keeps a pushed-back byte and CR LF pairing between lines
  return decoder.Next([](bool) { return ReadKeyboardByte(); });
}

Status WriteStdOut(std::string_view bytes) {
  if (stdoutIsScreen) {
    WriteScreen(standardOutput, bytes);
  } else {
    WriteBytes(standardOutput, bytes);
  }
  return {};
}

// The console's input modes are set once at start.
void PrepareKeyboard() {}

void StartTone(int hertz) {
  if (consoleIsScreen) tone = hertz;
}

void StopTone() {
  tone = 0;
}

void Sleep(int milliseconds) {
  // Beep sounds for a given time; where it returns at once (wine), the rest
  // of the pause is slept.
  const ULONGLONG start = GetTickCount64();
  if (tone > 0) Beep(static_cast<DWORD>(tone), static_cast<DWORD>(milliseconds));
  const ULONGLONG elapsed = GetTickCount64() - start;
  if (elapsed < static_cast<ULONGLONG>(milliseconds)) {
    ::Sleep(static_cast<DWORD>(static_cast<ULONGLONG>(milliseconds) - elapsed));
  }
}

SystemDate Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek};
}

void ExitProcess(int status) {
  std::exit(status);
}

// The console's control handler runs on a thread of its own; no other
// thread needs keeping apart.
void BlockSignalsInThisThread() {}

}  // namespace host
