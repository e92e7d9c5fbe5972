// The clock beneath the portable console (console.cc): today's date and a
// pause. Each host implements it in its console file: console-posix.cc,
// console-win32.cc, console-dos.cc.
#pragma once

#include <cstdint>

namespace host {

// A date of the system clock.
struct Date {
  std::uint16_t Year;
  int Month;      // 1 to 12
  int Day;        // 1 to 31
  int DayOfWeek;  // 0 to 6, 0 = Sunday
};

Date Today();

// Pauses the run; a tone that sounds goes on meanwhile (StartTone,
// host/terminal.h).
void Pause(int milliseconds);

}  // namespace host
