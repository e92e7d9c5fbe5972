// The least work any program must do for a nightly run, as a yardstick:
// read the whole user file, write two files of the bulletins' sizes, put both
// on the disk, rename them over yesterday's pair and put the directory on the
// disk. Nothing is decoded or formatted.
// Usage: floor USERFILE COLOUR-BYTES PLAIN-BYTES DIRECTORY
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::perror(what);
    std::exit(1);
  }
}

// Writes `bytes` bytes of blanks to a new file in `directory` and returns it.
int WriteFile(const std::string& directory, const std::string& name, std::size_t bytes,
              std::vector<char>& buffer) {
  const int fd = open((directory + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Check(fd >= 0, "open for writing");
  while (bytes > 0) {
    const std::size_t n = bytes < buffer.size() ? bytes : buffer.size();
    Check(write(fd, buffer.data(), n) == static_cast<ssize_t>(n), "write");
    bytes -= n;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: floor USERFILE COLOUR-BYTES PLAIN-BYTES DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[4];
  std::vector<char> buffer(1 << 18, ' ');
  const int users = open(argv[1], O_RDONLY);
  Check(users >= 0, "open the user file");
  for (ssize_t n; (n = read(users, buffer.data(), buffer.size())) != 0;) Check(n > 0, "read");
  std::fill(buffer.begin(), buffer.end(), ' ');
  const int colour = WriteFile(directory, ".new.clr", std::strtoul(argv[2], nullptr, 10), buffer);
  const int plain = WriteFile(directory, ".new.bbs", std::strtoul(argv[3], nullptr, 10), buffer);
  Check(fsync(colour) == 0 && fsync(plain) == 0, "fsync");
  Check(rename((directory + "/.new.clr").c_str(), (directory + "/bullet2.clr").c_str()) == 0 &&
            rename((directory + "/.new.bbs").c_str(), (directory + "/bullet2.bbs").c_str()) == 0,
        "rename");
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  Check(dir >= 0 && fsync(dir) == 0, "fsync the directory");
  return 0;
}
