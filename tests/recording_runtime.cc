// The run-time services for in-process tests, beside the recording console:
// a run-time error is recorded, and the end of the run throws RunEnded
// instead of ending the process, after removing uncommitted files as the real
// one does. The break key is never pending here.
#include <string>

#include "host/commit.h"
#include "recording_console.h"
#include "support/runtime.h"

using recording::events;

void CheckBreak() {}
void SettleBreak() {}

void RunTimeError(int number, const CallSite&, std::string_view plainWords) {
  events.push_back("error " + std::to_string(number) + ": " + std::string(plainWords));
  EndRun(number);
}

void EndRun(int status) {
  DiscardUncommittedFiles();
  throw RunEnded{status};
}

void DiscardUncommittedFiles() {
  host::DiscardUncommitted();
}
