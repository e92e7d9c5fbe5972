// DOSFLOOR: the least DOS work a nightly run must do, as a yardstick for
// MORVANE.EXE in bench/dos-speed: read the whole user file with the calls
// and block size MORVANE.EXE uses (one DOS memory block of 65,520 bytes,
// filled by one read at a time), write two files of the bulletins' sizes,
// commit both (AH=68h) and rename them over yesterday's pair. Nothing is
// decoded or formatted; the files hold whatever the block last held.
// Usage: DOSFLOOR USERFILE COLOUR-BYTES PLAIN-BYTES BASE
// (BASE.CLR and BASE.BBS are replaced). Status 0, or 1 with a line on
// standard error.
#include <cstdint>
#include <string_view>

#include "host/dos/crt/dosapi.h"
#include "host/dos/readahead.h"

namespace {

constexpr std::uint16_t kBlockBytes = dos::ReadAhead::kMostParagraphs * 16;

int Fail(std::string_view what) {
  std::uint16_t written;
  dos::Write(dos::kStdErr, what.data(), static_cast<std::uint16_t>(what.size()), written);
  dos::Write(dos::kStdErr, "\r\n", 2, written);
  return 1;
}

std::uint32_t Number(const char* text) {
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<std::uint32_t>(*text - '0');
  return value;
}

// `base` with `extension` (".CLR") after it, in `name`.
void Named(char (&name)[128], const char* base, std::string_view extension) {
  std::size_t at = 0;
  for (; base[at] != '\0' && at + extension.size() + 1 < sizeof name; ++at) name[at] = base[at];
  for (char c : extension) name[at++] = c;
  name[at] = '\0';
}

// Writes `bytes` bytes from the block to a new file `name`, open in `handle`.
bool WriteNew(const char* name, std::uint32_t bytes, std::uint16_t block, std::uint16_t& handle) {
  if (dos::Create(name, 0, handle) != 0) return false;
  while (bytes > 0) {
    const auto want = static_cast<std::uint16_t>(bytes < kBlockBytes ? bytes : kBlockBytes);
    std::uint16_t written;
    if (dos::WriteFar(handle, block, 0, want, written) != 0 || written != want) return false;
    bytes -= want;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: DOSFLOOR USERFILE COLOUR-BYTES PLAIN-BYTES BASE");
  // Given back at the end; a failure leaves it to DOS, which frees a
  // program's blocks when it ends.
  std::uint16_t block, largest;
  if (dos::AllocateMemory(dos::ReadAhead::kMostParagraphs, block, largest) != 0) {
    return Fail("DOSFLOOR: no memory block");
  }
  std::uint16_t users;
  if (dos::Open(argv[1], dos::kReadOnly, users) != 0) return Fail("DOSFLOOR: cannot open");
  for (std::uint16_t got = kBlockBytes; got == kBlockBytes;) {
    if (dos::ReadFar(users, block, 0, kBlockBytes, got) != 0) return Fail("DOSFLOOR: cannot read");
  }
  dos::Close(users);
  char colourName[128], plainName[128], newColour[128], newPlain[128];
  Named(colourName, argv[4], ".CLR");
  Named(plainName, argv[4], ".BBS");
  Named(newColour, argv[4], ".$LR");
  Named(newPlain, argv[4], ".$BS");
  std::uint16_t colour, plain;
  if (!WriteNew(newColour, Number(argv[2]), block, colour) ||
      !WriteNew(newPlain, Number(argv[3]), block, plain)) {
    return Fail("DOSFLOOR: cannot write");
  }
  if (dos::Commit(colour) != 0 || dos::Commit(plain) != 0 || dos::Close(colour) != 0 ||
      dos::Close(plain) != 0) {
    return Fail("DOSFLOOR: cannot commit");
  }
  // DOS renames only onto a free name: yesterday's pair goes first.
  dos::Delete(colourName);
  dos::Delete(plainName);
  if (dos::Rename(newColour, colourName) != 0 || dos::Rename(newPlain, plainName) != 0) {
    return Fail("DOSFLOOR: cannot rename");
  }
  dos::FreeMemory(block);
  return 0;
}
