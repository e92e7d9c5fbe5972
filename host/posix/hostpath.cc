#include "host/posix/hostpath.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "host/cp437.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The host directory that MORVANE_DRIVES gives a drive letter
// ("C=/srv/dosbox/c;D=/mnt/bbs"), or empty when it gives none.
std::string MappedDrive(char letter) {
  const char* map = std::getenv("MORVANE_DRIVES");
  if (map == nullptr) return {};
  std::string_view rest = map;
  while (!rest.empty()) {
    std::string_view entry = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    if (entry.size() > 2 && entry[1] == '=' &&
        std::toupper(static_cast<unsigned char>(entry[0])) ==
            std::toupper(static_cast<unsigned char>(letter))) {
      return std::string(entry.substr(2));
    }
  }
  return {};
}

}  // namespace

std::string HostPath(std::string_view dosPath) {
  std::string drive;
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    drive = MappedDrive(dosPath[0]);
    dosPath.remove_prefix(2);
  }
  const bool absolute = !dosPath.empty() && IsSeparator(dosPath.front());
  const bool endsInSeparator = !dosPath.empty() && IsSeparator(dosPath.back());

  // A mapped drive's paths all start at its directory, as from its root.
  std::string resolved = !drive.empty() ? drive + "/" : absolute ? "/" : "";
  std::size_t pos = 0;
  while (pos < dosPath.size()) {
    std::size_t end = pos;
    while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
    if (end > pos) {
      resolved += Cp437ToUtf8(dosPath.substr(pos, end - pos));
      resolved += '/';
    }
    pos = end + 1;
  }
  // Drop the separator added after the last name, unless the path itself
  // ended in one or is just the root.
  if (!endsInSeparator && resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved.empty() ? "." : resolved;
}
