// The C and C++ support functions that g++ calls on its own, for the DOS
// programs: memory copies and scans, exit functions, pure virtual calls and 64-bit
// division. Built with -fno-tree-loop-distribute-patterns, so that these
// loops are not turned back into calls to themselves.
#include "host/dos/crt/crt.h"

#include <cstddef>
#include <cstdint>

#include "host/dos/crt/dosapi.h"

extern "C" {

// The copies are string instructions: one instruction moves four bytes (a
// loop takes several for each byte), and DOSBox counts each move as one.
void* memcpy(void* to, const void* from, std::size_t count) {
  std::uint32_t d = reinterpret_cast<std::uintptr_t>(to);
  std::uint32_t s = reinterpret_cast<std::uintptr_t>(from);
  std::uint32_t longs = count / 4;
  std::uint32_t rest = count % 4;
  asm volatile(
      "rep movsl\n\t"
      "movl %3, %%ecx\n\t"
      "rep movsb"
      : "+D"(d), "+S"(s), "+c"(longs), "+r"(rest)
      :
      : "memory");
  return to;
}

void* memmove(void* to, const void* from, std::size_t count) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d <= s || d >= s + count) return memcpy(to, from, count);
  // Overlapping with the destination above: from the last byte down.
  std::uint32_t last = reinterpret_cast<std::uintptr_t>(d + count - 1);
  std::uint32_t source = reinterpret_cast<std::uintptr_t>(s + count - 1);
  std::uint32_t n = count;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(source), "+c"(n) : : "memory");
  return to;
}

void* memset(void* to, int value, std::size_t count) {
  std::uint32_t d = reinterpret_cast<std::uintptr_t>(to);
  std::uint32_t longs = count / 4;
  std::uint32_t rest = count % 4;
  // The byte four times over, for the moves of four bytes.
  const std::uint32_t fill = static_cast<unsigned char>(value) * 0x01010101u;
  asm volatile(
      "rep stosl\n\t"
      "movl %2, %%ecx\n\t"
      "rep stosb"
      : "+D"(d), "+c"(longs), "+r"(rest)
      : "a"(fill)
      : "memory");
  return to;
}

// One string instruction compares up to the first difference; the bytes
// there decide.
int memcmp(const void* left, const void* right, std::size_t count) {
  if (count == 0) return 0;
  std::uint32_t a = reinterpret_cast<std::uintptr_t>(left);
  std::uint32_t b = reinterpret_cast<std::uintptr_t>(right);
  std::uint32_t n = count;
  asm volatile("repe cmpsb"
               : "+S"(a), "+D"(b), "+c"(n)
               : "m"(*static_cast<const char(*)[]>(left)), "m"(*static_cast<const char(*)[]>(right))
               : "cc");
  // Both point past the last bytes compared: equal, or the first that differ.
  const auto x = *reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(a - 1));
  const auto y = *reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(b - 1));
  return x == y ? 0 : x < y ? -1 : 1;
}

// One string instruction scans up to the byte sought, or to the end.
void* memchr(const void* bytes, int value, std::size_t count) {
  if (count == 0) return nullptr;
  std::uint32_t d = reinterpret_cast<std::uintptr_t>(bytes);
  std::uint32_t n = count;
  bool found;
  asm volatile("repne scasb"
               : "+D"(d), "+c"(n), "=@ccz"(found)
               : "a"(value), "m"(*static_cast<const char(*)[]>(bytes)));
  // DI points past the last byte scanned.
  return found ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(d - 1)) : nullptr;
}

std::size_t strlen(const char* text) {
  std::uint32_t d = reinterpret_cast<std::uintptr_t>(text);
  std::uint32_t n = 0xffffffffu;
  asm volatile("repne scasb"
               : "+D"(d), "+c"(n)
               : "a"(0), "m"(*static_cast<const char(*)[]>(static_cast<const void*>(text))));
  // ECX counted down once for each byte scanned, the terminator too.
  return ~n - 1;
}

// ---- Exit functions: atexit and the destructors of static objects ----------

void* __dso_handle = nullptr;

namespace {
constexpr int kMostExitFunctions = 32;
struct ExitFunction {
  void (*function)(void*);
  void* argument;
};
ExitFunction exitFunctions[kMostExitFunctions];
int exitFunctionCount = 0;

void CallPlain(void* function) {
  reinterpret_cast<void (*)()>(function)();
}
}  // namespace

// Registers `function(argument)` to run at exit; -1 once the table is full.
int __cxa_atexit(void (*function)(void*), void* argument, void*) {
  if (exitFunctionCount == kMostExitFunctions) return -1;
  exitFunctions[exitFunctionCount++] = {function, argument};
  return 0;
}

int atexit(void (*function)()) {
  return __cxa_atexit(CallPlain, reinterpret_cast<void*>(function), nullptr);
}

// A pure virtual function called during construction or destruction: a bug.
// Ends the program with status 255 and a line on standard error.
[[noreturn]] void __cxa_pure_virtual() {
  static const char kMessage[] = "pure virtual function called\r\n";
  std::uint16_t written;
  dos::Write(dos::kStdErr, kMessage, sizeof kMessage - 1, written);
  dos::Exit(255);
}

// ---- 64-bit division, which a 386 does not have -----------------------------

namespace {
// Unsigned long division; `divisor` is not 0. A divisor of 32 bits takes two
// of the 386's own divisions (EDX:EAX by 32 bits, the high half first, so
// that neither quotient overflows); a larger one, shifts and subtractions.
std::uint64_t DivideUnsigned(std::uint64_t dividend, std::uint64_t divisor,
                             std::uint64_t& remainder) {
  if (divisor >> 32 == 0) {
    const auto by = static_cast<std::uint32_t>(divisor);
    const auto high = static_cast<std::uint32_t>(dividend >> 32);
    std::uint32_t upper = high / by;
    std::uint32_t rest = high % by;
    auto lower = static_cast<std::uint32_t>(dividend);
    asm("divl %2" : "+a"(lower), "+d"(rest) : "rm"(by) : "cc");
    remainder = rest;
    return std::uint64_t{upper} << 32 | lower;
  }
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = rest << 1 | (dividend >> bit & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  remainder = rest;
  return quotient;
}

std::uint64_t Magnitude(std::int64_t value) {
  return value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
}

std::int64_t Signed(std::uint64_t magnitude, bool negative) {
  return static_cast<std::int64_t>(negative ? ~magnitude + 1 : magnitude);
}
}  // namespace

std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) {
  std::uint64_t rest;
  return DivideUnsigned(a, b, rest);
}

std::uint64_t __umoddi3(std::uint64_t a, std::uint64_t b) {
  std::uint64_t rest;
  DivideUnsigned(a, b, rest);
  return rest;
}

std::uint64_t __udivmoddi4(std::uint64_t a, std::uint64_t b, std::uint64_t* remainder) {
  std::uint64_t rest;
  const std::uint64_t quotient = DivideUnsigned(a, b, rest);
  if (remainder) *remainder = rest;
  return quotient;
}

std::int64_t __divmoddi4(std::int64_t a, std::int64_t b, std::int64_t* remainder) {
  std::uint64_t rest;
  const std::uint64_t quotient = DivideUnsigned(Magnitude(a), Magnitude(b), rest);
  if (remainder) *remainder = Signed(rest, a < 0);
  return Signed(quotient, (a < 0) != (b < 0));
}

std::int64_t __divdi3(std::int64_t a, std::int64_t b) {
  std::uint64_t rest;
  return Signed(DivideUnsigned(Magnitude(a), Magnitude(b), rest), (a < 0) != (b < 0));
}

std::int64_t __moddi3(std::int64_t a, std::int64_t b) {
  std::uint64_t rest;
  DivideUnsigned(Magnitude(a), Magnitude(b), rest);
  return Signed(rest, a < 0);
}

}  // extern "C"

namespace dos {

void ExitProgram(int status) {
  while (exitFunctionCount > 0) {
    const ExitFunction& last = exitFunctions[--exitFunctionCount];
    last.function(last.argument);
  }
  Exit(static_cast<std::uint8_t>(status));
}

}  // namespace dos
