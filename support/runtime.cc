// The run-time services over the host: how a run ends. The break key, the
// run-time error report and the end of the run; nothing here calls the
// console above it (console.cc calls these).
#include "support/runtime.h"

#include <string>

#include "host/commit.h"
#include "host/process.h"
#include "host/terminal.h"

namespace {

bool colourChanged = false;

// The low 16 bits of `value` in the base (10 or 16, upper-case letters), at
// least `width` digits with leading zeros.
std::string Digits(unsigned value, unsigned base, std::size_t width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  value &= 0xFFFF;
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % base]);
    value /= base;
  } while (value != 0);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

void CheckBreak() {
  if (!host::BreakPending()) return;
  host::ClearBreak();
  host::WriteConsoleText("^C\r\n");
  EndRun(255);
}

void SettleBreak() {
  host::SettleBreak();
}

[[noreturn]] void RunTimeError(int number, const CallSite& site, std::string_view plainWords) {
  // The last words: the program's name and the words, in the host's own
  // encoding.
  host::WriteConsoleMessage("morvane: " + VisibleText(plainWords) + "\r\n");
  const std::string report = "Runtime error " + Digits(static_cast<unsigned>(number), 10, 3) +
                             " at " + Digits(CallSiteSegment(site), 16, 4) + ":" +
                             Digits(site.line, 16, 4) + ".\r\n";
  host::WriteStdOut(report);  // where it fails, the console has said why
  EndRun(number);
}

[[noreturn]] void EndRun(int status) {
  DiscardUncommittedFiles();
  // The screen gets its own colour back, the terminal is left as it was found.
  if (colourChanged) host::SetConsoleColour(-1);
  host::StopConsole();
  host::EndProcess(status);
}

void DiscardUncommittedFiles() {
  host::DiscardUncommitted();
}

[[noreturn]] void HostFailure(int status, const char* what) {
  RunTimeError(status, CallSite::Here(), what);
}

void ColourChanged() {
  colourChanged = true;
}

std::string VisibleText(std::string_view text) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0x0F];
  }
  return shown;
}
