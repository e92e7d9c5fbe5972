// The break key's state, shared by each platform's handler (a signal handler
// on POSIX, the console control handler's thread on Windows) and the console.
// Lock-free atomics are safe in both.
#include <atomic>

#include "support/host-console.h"

namespace {

std::atomic<bool> breakPending{false};
std::atomic<bool> breakSettled{false};  // the run's files are in place

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the break");

}  // namespace

namespace host {

void RaiseBreak() {
  if (!breakSettled) breakPending = true;
}

bool BreakPending() {
  return breakPending && !breakSettled;
}

void ClearBreak() {
  breakPending = false;
}

void SettleBreak() {
  breakSettled = true;
  breakPending = false;
}

}  // namespace host
