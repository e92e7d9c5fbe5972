// What Windows XP lacks that the runtime libraries ask for.
//
// The thread library (winpthreads, linked in for std::thread) measures its
// timed waits with GetTickCount64, which came with Windows Vista: a program
// that imports it is refused at start on Windows XP ("entry point not found
// in KERNEL32.dll"). Its import is a pointer named __imp_GetTickCount64; this
// file defines that pointer, so the linker takes it instead of the import
// from KERNEL32.dll, and points it at an XP tick count of 64 bits. The
// programs are linked with the pointer asked for up front (CMakeLists.txt),
// so it is in place before the thread library is read.
#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

// The last count seen: the wraps of the 32-bit tick count so far in the high
// half, its last value in the low half.
std::atomic<std::uint64_t> lastTick{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// Milliseconds since the system started, from GetTickCount (which wraps to 0
// every 49.7 days), extended to 64 bits: a count lower than the last one
// seen is past a wrap. It never goes back, for any number of threads, as long
// as some call comes at least once in each 49.7 days.
ULONGLONG WINAPI TickCount64() {
  std::uint64_t seen = lastTick.load();
  for (;;) {
    const DWORD now = GetTickCount();
    std::uint64_t wraps = seen >> 32;
    if (now < static_cast<DWORD>(seen)) ++wraps;
    const std::uint64_t next = wraps << 32 | now;
    if (lastTick.compare_exchange_weak(seen, next)) return next;
  }
}

}  // namespace

#if defined(__i386__)
#define MORVANE_IMPORT_NAME "__imp__GetTickCount64@0"
#else
#define MORVANE_IMPORT_NAME "__imp_GetTickCount64"
#endif

// The import pointer that the thread library calls through.
extern "C" ULONGLONG(WINAPI* const morvaneTickCount64)() __asm__(MORVANE_IMPORT_NAME);
extern "C" ULONGLONG(WINAPI* const morvaneTickCount64)() = TickCount64;
