// The break key's state, shared by each host's handler (a signal handler on
// POSIX, the console control handler's thread on Windows, the INT 23h count
// and the keyboard buffer on DOS) and the console. Also where a host's own
// failure that ends the run is reported.
#include <atomic>
#include <type_traits>

#include "host/process.h"
#include "host/traits.h"

namespace {

// Where other threads run, the flags are lock-free atomics, which a signal
// handler may set too. Without them (DOS) INT 23h only counts presses, and
// plain flags do: a 386 has no lock-free atomics to offer.
using BreakFlag = std::conditional_t<host::kThreads, std::atomic<bool>, volatile bool>;
static_assert(!host::kThreads || std::atomic<bool>::is_always_lock_free,
              "a signal handler sets the break");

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
  EndProcess(status);
}

}  // namespace host
