// The process beneath the portable run-time services (runtime.cc): the break
// key, the end of the process, a host's own failure that ends the run, and a
// thread beside the run's. Each host implements it in its console file
// (console-posix.cc, console-win32.cc, console-dos.cc); the break key's state
// is shared by all of them (breakkey.cc), and so are threads where the C++
// library has them (thread-std.cc). Nothing here calls back into the portable
// code but what it is handed (a failure report, a thread's routine).
#pragma once

namespace host {

// The break key (breakkey.cc): raised by the host's handler, pending until
// honoured, ignored once settled.
void RaiseBreak();
bool BreakPending();
void ClearBreak();
void SettleBreak();
// Raises the break for a key that no handler reports by itself (DOS: a
// Ctrl-C or Ctrl-Break still in the keyboard buffer); BreakPending asks
// first. Elsewhere the handlers raise it, and this does nothing.
void PollBreak();

// Ends the process with `status`.
[[noreturn]] void EndProcess(int status);

// A failure of the host's own that ends the run (DOS: memory running out
// inside the C++ library): the portable run-time's report is handed in at
// start (SetFailureReport), and a host calls ReportFailure, which ends the
// process with `status` if no report was handed in or the report returns.
using FailureReport = void (*)(int status, const char* what);
void SetFailureReport(FailureReport report);
[[noreturn]] void ReportFailure(int status, const char* what);

// A thread beside the run's own, which no signal reaches: only the main
// thread ever runs a handler. `running` is the host's own; null while none
// runs.
struct Thread {
  void* running = nullptr;
};
// Starts `routine(argument)` on a thread of its own. False when none can be
// had (a host without threads, a process limit, little memory): then nothing
// was started.
bool StartThread(Thread& thread, void (*routine)(void*), void* argument);
// Waits for the thread that StartThread started to end; nothing happens when
// none runs.
void JoinThread(Thread& thread);
// Keeps every signal away from the calling thread (thread-std.cc, as a
// thread starts).
void BlockSignalsInThisThread();

}  // namespace host
