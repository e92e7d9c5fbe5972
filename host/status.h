// The outcome of what the portable code asks of the host: a DOS error
// number, as the run-time error report gives it, and the host's own words.
// Every part of the floor returns it.
#pragma once

#include <string>

namespace host {

// A DOS error number (0 for success) and the host's own words for it.
struct Status {
  int number = 0;
  std::string reason;
  bool Failed() const { return number != 0; }
};

// The number of a wait (an open that blocks) cut short by a signal or the
// break key.
inline constexpr int kInterruptedNumber = -2;
// The number of a lock that another process holds at the moment.
inline constexpr int kBusyNumber = -3;

}  // namespace host
