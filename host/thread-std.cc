// Threads (process.h) from the C++ library, for the hosts that have them
// (POSIX, Windows).
#include <system_error>
#include <thread>

#include "host/process.h"

namespace host {

bool StartThread(Thread& thread, void (*routine)(void*), void* argument) {
  try {
    thread.running = new std::thread([routine, argument] {
      BlockSignalsInThisThread();
      routine(argument);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void JoinThread(Thread& thread) {
  auto* running = static_cast<std::thread*>(thread.running);
  if (running == nullptr) return;
  running->join();
  delete running;
  thread.running = nullptr;
}

}  // namespace host
