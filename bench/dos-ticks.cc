// DOSTICKS: adds the BIOS tick count (0040:006Ch, 18.2 a second of the
// emulated clock) as a line to TICKS.TXT, for bench/dos-speed, which runs it
// before and after a batch: DOSBox at fixed cycles keeps that clock by the
// instructions it runs, so the difference is the batch's time in DOSBox
// whatever else the host is doing. Status 0, or 1 when the file cannot be
// written.
#include <charconv>
#include <cstdint>

#include "host/dos/crt/bios.h"
#include "host/dos/crt/dosapi.h"

int main() {
  char line[14];
  char* end = std::to_chars(line, line + sizeof line - 2, dos::BiosTicks()).ptr;
  *end++ = '\r';
  *end++ = '\n';
  const auto length = static_cast<std::uint16_t>(end - line);
  std::uint16_t handle, written;
  std::uint32_t position;
  if (dos::Open("TICKS.TXT", dos::kWriteOnly, handle) != 0 &&
      dos::Create("TICKS.TXT", 0, handle) != 0) {
    return 1;
  }
  const bool failed = dos::Seek(handle, 0, dos::kFromEnd, position) != 0 ||
                      dos::Write(handle, line, length, written) != 0 || written != length;
  dos::Close(handle);
  return failed ? 1 : 0;
}
