// DOSCHECK <status> [words...]: exercises the DOS run-time and the DOS and
// BIOS calls for test_runtime.py, which knows every line it must print.
//
// It draws cells on a cleared screen (rows 20 to 22), puts the cursor at
// column 0 of row 1, then writes its report to standard output (through DOS,
// so to the screen when not redirected): the line written by a global
// constructor, its path and arguments, whether standard input and output are devices,
// the first line of standard input, a file's life (create, write, commit,
// seek, rename, delete), the attributes DOS keeps for it, the date, a screen
// cell read back through the BIOS, the break handler, a pause and a 64-bit
// division. It ends with <status> as its exit status.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/dos/crt/bios.h"
#include "host/dos/crt/crt.h"
#include "host/dos/crt/dosapi.h"

namespace {

void Out(std::string_view text) {
  std::uint16_t written;
  dos::Write(dos::kStdOut, text.data(), static_cast<std::uint16_t>(text.size()), written);
}

// `value` in decimal, at least `width` digits.
void OutNumber(std::uint64_t value, int width = 1) {
  std::array<char, 21> digits;
  std::size_t at = digits.size();
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || static_cast<int>(digits.size() - at) < width);
  Out({digits.data() + at, digits.size() - at});
}

void OutHex(unsigned value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char pair[2] = {kHex[value >> 4 & 0xF], kHex[value & 0xF]};
  Out({pair, 2});
}

struct Constructed {
  Constructed() { Out("constructed\r\n"); }
} constructed;

unsigned ParseStatus(const char* text) {
  unsigned value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<unsigned>(*text - '0');
  return value;
}

void ReportHandles() {
  std::uint16_t info = 0;
  dos::GetDeviceInfo(dos::kStdIn, info);
  Out(info & dos::kIsDevice ? "stdin: device\r\n" : "stdin: file\r\n");
  dos::GetDeviceInfo(dos::kStdOut, info);
  Out(info & dos::kIsDevice ? "stdout: device\r\n" : "stdout: file\r\n");
}

// The first line of a redirected standard input, without its line end.
void EchoInputLine() {
  std::uint16_t info = 0;
  dos::GetDeviceInfo(dos::kStdIn, info);
  if (info & dos::kIsDevice) return;  // the keyboard: nothing to read in a test
  Out("line: ");
  char c;
  std::uint16_t got;
  while (dos::Read(dos::kStdIn, &c, 1, got) == 0 && got == 1 && c != '\n') {
    if (c != '\r') Out({&c, 1});
  }
  Out("\r\n");
}

// A file created, written, committed, measured, renamed; another deleted.
void ReportFiles() {
  static constexpr std::string_view kPayload = "payload\r\n";
  std::uint16_t handle = 0, written = 0;
  std::uint32_t position = 0;
  Out("files: create ");
  OutNumber(dos::Create("NEW.TMP", 0, handle));
  Out(" write ");
  OutNumber(dos::Write(handle, kPayload.data(), kPayload.size(), written));
  Out("/");
  OutNumber(written);
  Out(" commit ");
  OutNumber(dos::Commit(handle));
  Out(" seek ");
  OutNumber(dos::Seek(handle, -2, dos::kFromEnd, position));
  Out("/");
  OutNumber(position);
  Out(" close ");
  OutNumber(dos::Close(handle));
  Out(" rename ");
  OutNumber(dos::Rename("NEW.TMP", "KEPT.TXT"));
  dos::Create("GONE.TMP", 0, handle);
  dos::Close(handle);
  Out(" delete ");
  OutNumber(dos::Delete("GONE.TMP"));
  Out(" reopen ");
  OutNumber(dos::Open("GONE.TMP", dos::kReadOnly, handle));
  Out("\r\n");

  // Read-only is kept on a FAT disk; a host folder shows only 0x20.
  // (DOSBox accepts the setting and changes nothing; DOS sets it.)
  std::uint16_t attributes = 0;
  Out("attributes: set ");
  OutNumber(dos::SetAttributes("KEPT.TXT", 0x01));
  Out(" kept ");
  OutNumber(dos::GetAttributes("KEPT.TXT", attributes));
  Out("/");
  OutHex(attributes);
  Out(" given ");
  attributes = 0;
  OutNumber(dos::GetAttributes("GIVEN.TXT", attributes));
  Out("/");
  OutHex(attributes);
  Out("\r\n");

  dos::FindData found;
  Out("find: ");
  if (dos::FindFirst("*.TXT", 0x01, found) == 0) {
    do {
      Out(found.name);
      Out(" ");
      OutNumber(found.size);
      Out(" ");
    } while (dos::FindNext(found) == 0);
  }
  Out("end\r\n");
}

void ReportDate() {
  const dos::Date today = dos::GetDate();
  Out("date: ");
  OutNumber(today.year, 4);
  Out("-");
  OutNumber(today.month, 2);
  Out("-");
  OutNumber(today.day, 2);
  Out(" ");
  OutNumber(today.dayOfWeek);
  Out("\r\n");
}

// Cells of every kind of screen output: the BIOS's own writes and blanking,
// and video memory, one of them read back through the BIOS.
std::uint16_t DrawScreen() {
  dos::SetVideoMode(3);
  dos::SetCursor(5, 20);
  dos::WriteCells('B', 0x1E, 3);
  const std::uint16_t screen = dos::TextScreenSegment();
  dos::PutCell(screen, 70, 21, 'V', 0x4F);
  dos::PutCell(screen, 79, 24, 0xDB, 0x0A);
  dos::ClearWindow(0, 22, 9, 22, 0x70);
  dos::SetCursor(70, 21);
  std::uint8_t character = 0, attribute = 0;
  dos::ReadCell(character, attribute);
  dos::SetCursor(0, 1);
  return static_cast<std::uint16_t>(attribute << 8 | character);
}

// INT 23h raised by hand reaches the handler once.
void ReportBreak() {
  dos::CatchBreak();
  const bool before = dos::TakeBreak();
  asm volatile("int $0x23" : : : "memory");
  const bool first = dos::TakeBreak();
  const bool second = dos::TakeBreak();
  Out("break: ");
  OutNumber(before);
  OutNumber(first);
  OutNumber(second);
  Out("\r\n");
}

// A pause of 220 ms spans at least 3 of the BIOS's 55 ms ticks.
void ReportWait() {
  const std::uint32_t start = dos::BiosTicks();
  dos::Wait(220);
  const std::uint32_t ticks = dos::BiosTicks() - start;
  Out(ticks >= 3 && ticks <= 6 ? "wait: ok\r\n" : "wait: wrong\r\n");
}

volatile std::uint64_t dividend = 0xFEDCBA9876543210u;
volatile std::uint64_t divisor = 1000003u;
volatile std::int64_t negative = -7000000000000LL;
volatile std::uint64_t wideDivisor = 0x123456789u;  // more than 32 bits

// memcmp's sign for each pair: equal, differing first, last, above 0x7F
// (bytes compare unsigned) and nothing compared.
void ReportCompare() {
  static const char a[] = "board\x80x", b[] = "board\x7Fx", c[] = "Board", d[] = "boarD";
  const int results[] = {std::memcmp(a, "board", 5), std::memcmp(c, a, 5), std::memcmp(a, d, 5),
                         std::memcmp(a, b, 7),       std::memcmp(b, a, 7), std::memcmp(a, b, 0)};
  Out("compare:");
  for (int result : results) Out(result < 0 ? " -" : result > 0 ? " +" : " 0");
  Out("\r\n");
}

// strlen of nothing and of seven bytes; memchr finding the first of two,
// missing, and given nothing; memset of 7 bytes one past a buffer's start, the
// bytes beside them untouched.
void ReportScan() {
  static const char text[] = "board\x80x";
  char bytes[12];
  std::memset(bytes, '-', sizeof bytes);
  std::memset(bytes + 1, 0xA5, 7);
  unsigned filled = 0;
  for (char byte : bytes) filled += byte == '\xA5' ? 1u : 0u;
  Out("scan: ");
  OutNumber(std::strlen(""));
  Out(" ");
  OutNumber(std::strlen(text));
  Out(" ");
  OutNumber(static_cast<std::uint64_t>(static_cast<const char*>(std::memchr(text, 'o', 7)) - text));
  Out(std::memchr(text, 'z', 7) == nullptr ? " none" : " wrong");
  Out(std::memchr(text, 'b', 0) == nullptr ? " none " : " wrong ");
  OutNumber(filled);
  Out(bytes[0] == '-' && bytes[8] == '-' && bytes[1] == '\xA5' && bytes[7] == '\xA5' ? " kept"
                                                                                     : " spilt");
  Out("\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint16_t cell = DrawScreen();
  Out("program: ");
  Out(argv[0]);
  Out("\r\nargs:");
  for (int i = 1; i < argc; ++i) {
    Out(" ");
    Out(argv[i]);
  }
  Out("\r\n");
  ReportHandles();
  EchoInputLine();
  ReportFiles();
  ReportDate();
  Out("cell: ");
  OutHex(cell & 0xFF);
  OutHex(cell >> 8);
  Out("\r\n");
  ReportBreak();
  ReportWait();
  Out("divide: ");
  OutNumber(dividend / divisor);
  Out(" ");
  OutNumber(dividend % divisor);
  Out(" ");
  OutNumber(static_cast<std::uint64_t>(-(negative / 3)));
  Out(" ");
  OutNumber(dividend / wideDivisor);
  Out(" ");
  OutNumber(dividend % wideDivisor);
  Out("\r\n");
  ReportCompare();
  ReportScan();
  return static_cast<int>(ParseStatus(argc > 1 ? argv[1] : "0"));
}
