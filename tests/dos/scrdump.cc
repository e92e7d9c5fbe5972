// SCRDUMP <file>: writes the 80x25 text screen of page 0 to <file> for the
// tests, as 4000 bytes of character and attribute, row by row, then three
// bytes: the cursor's column and row, from 0, and the video mode (INT 10h
// AH=0Fh; 3 is 80x25 colour text). Exit status 0, or 1 with a line on
// standard error when the file cannot be written.
#include <array>
#include <cstdint>
#include <string_view>

#include "host/dos/crt/bios.h"
#include "host/dos/crt/dosapi.h"

namespace {

constexpr std::size_t kScreenBytes = dos::kScreenColumns * dos::kScreenRows * 2;

std::array<std::uint8_t, kScreenBytes + 3> dump;

int Fail(std::string_view message) {
  std::uint16_t written;
  dos::Write(dos::kStdErr, message.data(), static_cast<std::uint16_t>(message.size()), written);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: SCRDUMP file\r\n");
  const std::uint16_t screen = dos::TextScreenSegment();
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    dump[i] = dos::PeekByte(screen, static_cast<std::uint16_t>(i));
  }
  dos::GetCursor(dump[kScreenBytes], dump[kScreenBytes + 1]);
  std::uint8_t columns, page;
  dos::GetVideoMode(dump[kScreenBytes + 2], columns, page);
  std::uint16_t handle, written;
  if (dos::Create(argv[1], 0, handle) != 0) return Fail("SCRDUMP: cannot create the file\r\n");
  const dos::Error error = dos::Write(handle, dump.data(), dump.size(), written);
  if (dos::Close(handle) != 0 || error != 0 || written != dump.size()) {
    return Fail("SCRDUMP: cannot write the file\r\n");
  }
  return 0;
}
