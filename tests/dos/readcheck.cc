// READCHK <file> <paragraphs>: reads <file> through dos::ReadAhead for
// test_readahead.py while DOS has at most about <paragraphs> 16-byte units
// of memory left to give (a number above what DOS has leaves it all).
//
// Prints the block's size, then one line for each read in a fixed pattern:
// the offset, the bytes asked for, the bytes got and their sum. The pattern is
// the whole file in steps of 16,380 bytes (the record scan's), then reads out
// of order: back to the start, one across a step's end, one past the file's
// end and one at it. Status 0, or 1 when a DOS call fails.
#include <array>
#include <cstdint>
#include <string_view>

#include "host/dos/crt/dosapi.h"
#include "host/dos/readahead.h"

namespace {

std::array<char, 16380> buffer;
dos::ReadAhead ahead;

void Out(std::string_view text) {
  std::uint16_t written;
  dos::Write(dos::kStdOut, text.data(), static_cast<std::uint16_t>(text.size()), written);
}

void OutNumber(std::uint32_t value) {
  std::array<char, 10> digits;
  std::size_t at = digits.size();
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Out({digits.data() + at, digits.size() - at});
}

std::uint32_t Number(const char* text) {
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<std::uint32_t>(*text - '0');
  }
  return value;
}

// One read and its line; false when DOS failed.
bool ReadAndReport(std::uint16_t handle, std::uint32_t offset, std::uint16_t count,
                   std::uint16_t& got) {
  if (ahead.ReadAt(handle, offset, buffer.data(), count, got) != 0) return false;
  std::uint32_t sum = 0;
  for (std::uint16_t i = 0; i < got; ++i) sum += static_cast<unsigned char>(buffer[i]);
  OutNumber(offset);
  Out(" ");
  OutNumber(count);
  Out(" ");
  OutNumber(got);
  Out(" ");
  OutNumber(sum);
  Out("\r\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  // Takes all of DOS's largest free area but the paragraphs asked for; DOS
  // frees it when the program ends.
  std::uint16_t hog, largest;
  if (dos::AllocateMemory(0xFFFF, hog, largest) == 8) {
    const std::uint32_t leave = Number(argv[2]);
    if (largest > leave) {
      if (dos::AllocateMemory(static_cast<std::uint16_t>(largest - leave), hog, largest) != 0) {
        return 1;
      }
    }
  }
  std::uint16_t handle;
  if (dos::Open(argv[1], dos::kReadOnly, handle) != 0) return 1;
  std::uint16_t got = 0;
  std::uint32_t offset = 0;
  for (bool first = true; first || got == buffer.size(); first = false) {
    if (!ReadAndReport(handle, offset, buffer.size(), got)) return 1;
    offset += got;
  }
  const std::uint32_t end = offset;
  if (!ReadAndReport(handle, 0, 7, got) || !ReadAndReport(handle, 65000, 1000, got) ||
      !ReadAndReport(handle, end - 10, 50, got) || !ReadAndReport(handle, end, 50, got)) {
    return 1;
  }
  Out("block ");
  OutNumber(ahead.BlockBytes());
  Out("\r\n");
  ahead.Forget(handle);
  dos::Close(handle);
  return 0;
}
