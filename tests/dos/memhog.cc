// MEMHOG <paragraphs>: takes DOS's largest free area but <paragraphs>
// 16-byte units and stays resident holding it, so that the programs run after
// it in the same batch file find only that much memory. It writes "left N"
// to MEMHOG.TXT: the paragraphs DOS then has to give. Status 0, or 1 when DOS
// refuses.
#include <charconv>
#include <cstdint>

#include "host/dos/crt/bios.h"
#include "host/dos/crt/crt.h"
#include "host/dos/crt/dosapi.h"

namespace {

std::uint16_t Number(const char* text) {
  std::uint16_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = static_cast<std::uint16_t>(value * 10 + (*text - '0'));
  }
  return value;
}

// The largest block DOS can give now, in paragraphs.
std::uint16_t Largest() {
  std::uint16_t segment, largest = 0;
  if (dos::AllocateMemory(0xFFFF, segment, largest) == 0) {
    dos::FreeMemory(segment);  // DOS had a whole segment and more to give
    return 0xFFFF;
  }
  return largest;
}

bool Report(std::uint16_t left) {
  char line[16] = "left ";
  char* end = std::to_chars(line + 5, line + sizeof line - 2, left).ptr;
  *end++ = '\r';
  *end++ = '\n';
  const auto length = static_cast<std::uint16_t>(end - line);
  std::uint16_t handle, written;
  if (dos::Create("MEMHOG.TXT", 0, handle) != 0) return false;
  const bool done = dos::Write(handle, line, length, written) == 0 && written == length;
  dos::Close(handle);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const std::uint16_t leave = Number(argv[1]);
  const std::uint16_t largest = Largest();
  // The hog's block and its arena header take one paragraph more than asked.
  if (largest > leave + 1) {
    std::uint16_t hog, ignored;
    if (dos::AllocateMemory(static_cast<std::uint16_t>(largest - leave - 1), hog, ignored) != 0) {
      return 1;
    }
  }
  if (!Report(Largest())) return 1;
  // Stays resident with the whole of its own block (from its arena header,
  // the paragraph before the PSP), so that no gap opens below the hog's.
  const std::uint16_t psp = dos::PspSegment();
  const std::uint16_t own = dos::PeekWord(static_cast<std::uint16_t>(psp - 1), 3);
  asm volatile("int $0x21" : : "a"(0x3100u), "d"(own) : "memory");
  return 1;
}
