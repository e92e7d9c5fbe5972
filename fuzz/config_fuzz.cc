// Fuzzes the configuration reader against a plain model of its rules: three
// lines, each ending at CR, LF or CR LF, cut to 255 characters, the file
// ending at 0x1A or its physical end, missing lines empty.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/config.h"

namespace {

std::string Model(const std::uint8_t* data, std::size_t size, int wanted) {
  std::size_t at = 0;
  for (int line = 0;; ++line) {
    std::string text;
    while (at < size && data[at] != 0x1A && data[at] != '\r' && data[at] != '\n') {
      if (text.size() < 255) text += static_cast<char>(data[at]);
      ++at;
    }
    if (at < size && data[at] == '\r') {
      ++at;
      if (at < size && data[at] == '\n') ++at;
    } else if (at < size && data[at] == '\n') {
      ++at;
    } else {
      size = at;  // 0x1A or the end: nothing more is read
    }
    if (line == wanted) return text;
  }
}

// A directory of its own, on a memory file system where there is one.
void EnterScratchDirectory() {
  static bool entered = false;
  if (entered) return;
  char pattern[] = "/dev/shm/morvane-fuzz-XXXXXX";
  char fallback[] = "/tmp/morvane-fuzz-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) dir = mkdtemp(fallback);
  if (dir == nullptr || chdir(dir) != 0) std::abort();
  entered = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterScratchDirectory();
  std::FILE* file = std::fopen("MORVANE.CFG", "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::abort();
  }
  static TextFile config;
  if (IsOpen(config)) host::CloseFile(config.handle);
  config.handle = host::kNoFile;
  LoadConfiguration(config);
  if (Configuration.ScreenBase.View() != Model(data, size, 0) ||
      Configuration.BbsName.View() != Model(data, size, 1) ||
      Configuration.WorkDir.View() != Model(data, size, 2)) {
    __builtin_trap();
  }
  return 0;
}
