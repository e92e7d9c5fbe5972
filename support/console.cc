// The console over the host (host/terminal.h, host/clock.h): the screen, the
// line editor, the speaker, standard output, and the break key honoured
// before each.
#include "support/console.h"

#include <string>

#include "host/clock.h"
#include "host/process.h"
#include "host/status.h"
#include "host/terminal.h"
#include "support/runtime.h"

void InitConsole() {
  host::StartConsole();
  host::SetFailureReport(&HostFailure);
}

void ConsoleWrite(std::string_view text) {
  CheckBreak();
  host::WriteConsoleText(text);
}

void ConsoleWriteLine(std::string_view text) {
  CheckBreak();
  host::WriteConsoleText(std::string(text) + "\r\n");
}

void ConsoleWriteHostLine(std::string_view text) {
  CheckBreak();
  // The line end is added after VisibleText has run, since its two control bytes would otherwise
  // be shown as escapes too.
  host::WriteConsoleMessage(VisibleText(text) + "\r\n");
}

void ClearScreen() {
  CheckBreak();
  host::ClearConsole();
}

void MoveCursor(int column, int row) {
  CheckBreak();
  // The break check comes first, so even a rejected position such as column 81 honours a pending
  // break.
  if (column < 1 || column > 80 || row < 1 || row > 25) return;
  host::MoveConsoleCursor(column, row);
}

void SetTextColour(int colour) {
  CheckBreak();
  // Keeps the low four bits: 28 becomes 12, and -1 becomes 15, so a negative number cannot ask the
  // host for its colour reset.
  host::SetConsoleColour(colour & 0x0F);
  ColourChanged();
}

void PrepareKeyboard() {
  host::StartKeyInput();
}

ShortString<> ReadConsoleLine() {
  const bool echo = host::ConsoleIsScreen();
  ShortString<> line;
  for (;;) {
    CheckBreak();
    Key key = host::ReadKey();
    switch (key.name) {
      case KeyName::kCharacter:
        // A key past the limit is neither stored nor echoed, which keeps the line's length equal
        // to the characters on screen that Backspace and Esc must erase.
        if (line.Length() < kMaxConsoleLine) {
          line.Append(key.character);
          if (echo) host::WriteConsoleText(std::string_view(&key.character, 1));
        }
        break;
      case KeyName::kBackspace:
        if (!line.Empty()) {
          line.Assign(line.View().substr(0, line.Length() - 1));
          if (echo) host::EraseEchoed(1);
        }
        break;
      case KeyName::kEscape:
        // Erase before emptying the line, because its length says how many characters to take
        // back.
        if (echo) host::EraseEchoed(line.Length());
        line.Assign("");
        break;
      case KeyName::kEnter:
        // Off a screen nothing was echoed while typing: show the answer.
        host::WriteConsoleText(echo ? std::string("\r\n") : std::string(line.View()) + "\r\n");
        return line;
      case KeyName::kBreak:
      case KeyName::kEndOfInput:
        // Input that ends before the answer does counts as the break key.
        host::WriteConsoleText("^C\r\n");
        // The run ends with status 255, so the caller never gets the partial line.
        EndRun(255);
      case KeyName::kIgnored:
        break;
    }
  }
}

void StartTone(int hertz) {
  CheckBreak();
  // Zero or less is ignored and leaves a tone already sounding as it is.
  if (hertz > 0) host::StartTone(hertz);
}

void Wait(int milliseconds) {
  host::Pause(milliseconds);
}

void StopTone() {
  // Silence comes before the break check, which may end the run.
  host::StopTone();
  CheckBreak();
}

void StdOutWrite(std::string_view bytes, CallSite site) {
  host::Status status = host::WriteStdOut(bytes);
  if (status.Failed())
    RunTimeError(status.number, site, "cannot write standard output: " + status.reason);
}

SystemDate ReadSystemDate() {
  return host::Today();
}
