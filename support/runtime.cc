// The run-time services over the host: the break key, the run-time error
// report and the end of the run.
#include "support/runtime.h"

#include <string>

#include "host/console.h"
#include "host/files.h"
#include "support/console.h"

namespace {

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
  ConsoleWriteLastWords(plainWords);
  const std::string report = "Runtime error " + Digits(static_cast<unsigned>(number), 10, 3) +
                             " at " + Digits(CallSiteSegment(site), 16, 4) + ":" +
                             Digits(site.line, 16, 4) + ".\r\n";
  host::WriteStdOut(report);  // where it fails, the console has said why
  EndRun(number);
}

[[noreturn]] void EndRun(int status) {
  DiscardUncommittedFiles();
  CloseConsole();
  host::ExitProcess(status);
}

void DiscardUncommittedFiles() {
  host::DiscardUncommitted();
}
