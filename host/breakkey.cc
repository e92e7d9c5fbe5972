// The break key's state, shared by each platform's handler (a signal handler
// on POSIX, the console control handler's thread on Windows, the INT 23h
// count and the keyboard buffer on DOS) and the console. Lock-free atomics
// are safe in all of them. Also where a host's own failure that ends the run
// is reported.
#include "host/terminal.h"

#ifdef MORVANE_HOST_DOS
// One thread, and INT 23h only counts presses: plain flags do (a 386 has no
// lock-free atomics to offer).
using BreakFlag = volatile bool;
#else
#include <atomic>
using BreakFlag = std::atomic<bool>;
static_assert(BreakFlag::is_always_lock_free, "a signal handler sets the break");
#endif

namespace {

BreakFlag breakPending{false};
BreakFlag breakSettled{false};  // the run's files are in place
host::FailureReport failureReport = nullptr;

}  // namespace

namespace host {

void RaiseBreak() {
  if (!breakSettled) breakPending = true;
}

bool BreakPending() {
  PollBreak();
  return breakPending && !breakSettled;
}

void ClearBreak() {
  breakPending = false;
}

void SettleBreak() {
  breakSettled = true;
  breakPending = false;
}

void SetFailureReport(FailureReport report) {
  failureReport = report;
}

[[noreturn]] void ReportFailure(int status, const char* what) {
  if (failureReport != nullptr) failureReport(status, what);
  ExitProcess(status);
}

}  // namespace host
