// STAGE word...: sets the scene in DOSBox for the program that a test runs
// next, as an operator would have left it. Each word, with hex numbers:
//   Mmm      sets video mode mm (INT 10h AH=00h): M13 is 320x200 graphics;
//   Kkkkk    stores key kkkk (scan code high, character low) in the BIOS
//            keyboard buffer, as if it had been typed (INT 16h AH=05h):
//            K2E03 is Ctrl-C, K0000 Ctrl-Break, K1C0D Enter;
//   Affkkkk  stores key kkkk later, at the first DOS call with function ff
//            (AH): A3C2E03 types Ctrl-C as the next program creates a file.
//            STAGE then stays resident, its code hooked to INT 21h.
// The words take effect in order. The buffer holds 15 keys. Exit status 0,
// or 1 with a line on standard error for a word it does not know or a key
// that finds the buffer full.
#include <cstdint>
#include <string_view>

#include "host/dos/crt/bios.h"
#include "host/dos/crt/crt.h"
#include "host/dos/crt/dosapi.h"

extern "C" {
void StageHook();
extern std::uint16_t stage_hook_state[4];  // in the code segment (stagehook.S)
}

namespace {

int Fail(std::string_view message) {
  std::uint16_t written;
  dos::Write(dos::kStdErr, message.data(), static_cast<std::uint16_t>(message.size()), written);
  return 1;
}

// `digits` hex digits of `text` from `at` into `value`; false if any is not one.
bool Hex(std::string_view text, std::size_t at, std::size_t digits, std::uint16_t& value) {
  if (text.size() != at + digits) return false;
  value = 0;
  for (char c : text.substr(at)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return false;
    value = static_cast<std::uint16_t>(value << 4 | digit);
  }
  return true;
}

std::uint16_t CodeSegment() {
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// Arms the hook for `function` and `key`, and points INT 21h at it.
void InstallHook(std::uint8_t function, std::uint16_t key) {
  std::uint16_t nextSegment, nextOffset;
  dos::GetVector(0x21, nextSegment, nextOffset);
  const std::uint16_t code = CodeSegment();
  const auto state = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(stage_hook_state));
  dos::PokeWord(code, state, nextOffset);
  dos::PokeWord(code, state + 2, nextSegment);
  dos::PokeWord(code, state + 4, key);
  dos::PokeWord(code, state + 6, static_cast<std::uint16_t>(0x0100 | function));  // armed
  dos::SetVector(0x21, code,
                 static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&StageHook)));
}

// Ends with status 0 and keeps the PSP and the code segment (AH=31h): the
// data segment follows them, so its paragraph less the PSP's is their size.
[[noreturn]] void KeepCodeResident() {
  std::uint16_t data;
  asm("movw %%ds, %0" : "=r"(data));
  asm volatile("int $0x21"
               :
               : "a"(0x3100u), "d"(static_cast<std::uint16_t>(data - dos::PspSegment()))
               : "memory");
  __builtin_unreachable();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: STAGE Mmm|Kkkkk|Affkkkk...\r\n");
  bool hooked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    std::uint16_t value, key;
    if (word.starts_with('M') && Hex(word, 1, 2, value)) {
      dos::SetVideoMode(static_cast<std::uint8_t>(value));
    } else if (word.starts_with('K') && Hex(word, 1, 4, key)) {
      if (!dos::StoreKey(key)) return Fail("STAGE: the keyboard buffer is full\r\n");
    } else if (word.starts_with('A') && !hooked && Hex(word.substr(0, 3), 1, 2, value) &&
               Hex(word, 3, 4, key)) {
      InstallHook(static_cast<std::uint8_t>(value), key);
      hooked = true;
    } else {
      return Fail("STAGE: a word it does not know\r\n");
    }
  }
  if (hooked) KeepCodeResident();
  return 0;
}
