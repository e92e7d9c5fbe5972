// Start-up after crt0.S: the arguments from the PSP and the environment, the
// global constructors, main, and the end of the program.
#include <cstddef>
#include <cstdint>

#include "host/dos/crt/bios.h"
#include "host/dos/crt/crt.h"
#include "host/dos/crt/dosapi.h"

int main(int argc, char** argv);

extern "C" {
using InitFunction = void (*)();
extern InitFunction __init_array_start[];
extern InitFunction __init_array_end[];
void DosBreakHandler();
volatile std::uint8_t dos_break_count;
[[noreturn]] void DosStart(std::uint32_t psp);
}

namespace {

constexpr int kMostArguments = 64;

std::uint16_t pspSegment;
char tail[128];         // the command tail, zero-terminated
char words[128];        // the same, split into zero-terminated words
char programPath[128];  // argv[0]
char* arguments[kMostArguments + 2];
std::uint8_t breaksTaken;

// Copies the command tail from PSP:81h (its length at PSP:80h) into `tail`.
void ReadTail() {
  std::size_t length = dos::PeekByte(pspSegment, 0x80);
  if (length > sizeof tail - 1) length = sizeof tail - 1;
  std::size_t i = 0;
  for (; i < length; ++i) {
    const auto c =
        static_cast<char>(dos::PeekByte(pspSegment, static_cast<std::uint16_t>(0x81 + i)));
    if (c == '\r') break;
    tail[i] = c;
  }
  tail[i] = '\0';
}

// Copies the program's path, which DOS 3 and later put after the
// environment's strings and a word of 1, into `programPath`; "" if none. The
// strings are passed over with a string scan each: a board's environment can
// hold a kilobyte or more.
void ReadProgramPath() {
  const std::uint16_t environment = dos::PeekWord(pspSegment, 0x2C);
  if (environment == 0) return;
  constexpr std::uint16_t kEnd = 0x7FFF;
  std::uint16_t at = 0;
  while (dos::PeekByte(environment, at) != 0) {  // each "NAME=value\0"
    at = static_cast<std::uint16_t>(dos::FindZeroByte(environment, at, kEnd - at) + 1);
    if (at >= kEnd) return;
  }
  ++at;  // the empty string that ends the environment
  if (dos::PeekWord(environment, at) != 1) return;
  at = static_cast<std::uint16_t>(at + 2);
  constexpr std::uint16_t kMostPath = sizeof programPath - 1;
  dos::CopyFromSegment(environment, at, programPath, kMostPath);
  programPath[kMostPath] = '\0';
}

// Splits `tail` at blanks and tabs into `arguments` after argv[0].
int SplitTail() {
  int count = 0;
  arguments[count++] = programPath;
  bool inWord = false;
  for (std::size_t i = 0; tail[i] != '\0'; ++i) {
    const char c = tail[i];
    const bool blank = c == ' ' || c == '\t';
    words[i] = blank ? '\0' : c;
    if (!blank && !inWord && count <= kMostArguments) arguments[count++] = &words[i];
    inWord = !blank;
  }
  arguments[count] = nullptr;
  return count;
}

}  // namespace

namespace dos {

std::uint16_t PspSegment() {
  return pspSegment;
}

void CatchBreak() {
  breaksTaken = dos_break_count;
  std::uint16_t codeSegment;
  asm("movw %%cs, %0" : "=r"(codeSegment));
  SetVector(0x23, codeSegment,
            static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&DosBreakHandler)));
}

bool TakeBreak() {
  if (dos_break_count == breaksTaken) return false;
  ++breaksTaken;
  return true;
}

}  // namespace dos

extern "C" void DosStart(std::uint32_t psp) {
  pspSegment = static_cast<std::uint16_t>(psp);
  ReadTail();
  ReadProgramPath();
  const int argc = SplitTail();
  for (InitFunction* f = __init_array_start; f != __init_array_end; ++f) (*f)();
  dos::ExitProgram(main(argc, arguments));
}
