// The tests' clock for a 32-bit Linux build, whose time_t is 64-bit: the
// program calls glibc's 64-bit forms (__time64, __clock_gettime64), which
// Debian 12's libfaketime does not wrap, so with it the program would see
// the machine's date. Preloaded in its place with the same setting,
// FAKETIME="@YYYY-MM-DD hh:mm:ss" (local time), it starts the wall clock at
// that moment and lets it run on; every other clock is the machine's.
//
// Built with _TIME_BITS=64, as the program is: glibc's headers then name
// time() and clock_gettime() __time64 and __clock_gettime64, the very
// symbols defined here.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime MachineClock() {
  static const auto machine = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "__clock_gettime64"));
  return machine;
}

// How far FAKETIME lies ahead of the machine's clock, in seconds; 0 without
// a setting this reads.
time_t Offset() {
  static const time_t offset = [] {
    const char* setting = std::getenv("FAKETIME");
    std::tm start{};
    if (setting == nullptr ||
        std::sscanf(setting, "@%d-%d-%d %d:%d:%d", &start.tm_year, &start.tm_mon, &start.tm_mday,
                    &start.tm_hour, &start.tm_min, &start.tm_sec) != 6) {
      return time_t{0};
    }
    start.tm_year -= 1900;
    start.tm_mon -= 1;
    start.tm_isdst = -1;
    timespec now{};
    MachineClock()(CLOCK_REALTIME, &now);
    return std::mktime(&start) - now.tv_sec;
  }();
  return offset;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* now) noexcept {
  const int result = MachineClock()(clock, now);
  if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
    now->tv_sec += Offset();
  }
  return result;
}

extern "C" time_t time(time_t* now) noexcept {
  timespec clock{};
  clock_gettime(CLOCK_REALTIME, &clock);
  if (now != nullptr) *now = clock.tv_sec;
  return clock.tv_sec;
}
