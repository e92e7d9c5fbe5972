// The run-time services: how a run ends. The break key, the run-time error
// report, the end of the run and the clean-up of files not yet committed.
// runtime.cc implements them over the host (host/process.h, host/terminal.h,
// host/commit.h); the in-process tests run it over the scripted console floor
// (tests/fake_console.cc), where the end of a run is an exception.
#pragma once

#include <string>
#include <string_view>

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

// The segment half of a report's location: a fixed code for the source file,
// so that together with the line each call site has its own location.
constexpr unsigned CallSiteSegment(const CallSite& site) {
  std::string_view name = site.file;
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  unsigned hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return (hash ^ (hash >> 16)) & 0xFFFF;
}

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

// Removes every file not yet committed. Safe in a signal handler.
void DiscardUncommittedFiles();

// A host's own failure that ends the run (host/process.h's FailureReport):
// the run-time error report with the host's words.
[[noreturn]] void HostFailure(int status, const char* what);

// The console's colour was changed: the end of the run gives the screen its
// own colour back.
void ColourChanged();

// A message with its control bytes made visible ("\x1B" for ESC), so that a
// name cannot steer the terminal.
std::string VisibleText(std::string_view text);
