#include "support/hostpath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/cp437.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool EntryExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that matches `name` in any letter case, or `name`
// itself when none does. Among several matches the first by byte order wins,
// so the choice does not depend on the directory's order.
std::string MatchEntry(const std::string& directory, const std::string& name) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return name;
  std::string best;
  while (const dirent* entry = readdir(listing)) {
    std::string_view candidate = entry->d_name;
    if (SameNameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(listing);
  return best.empty() ? name : best;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y)) continue;
    if (x != y) return false;
  }
  return true;
}

std::string HostPath(std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    dosPath.remove_prefix(2);
  }
  const bool absolute = !dosPath.empty() && IsSeparator(dosPath.front());
  const bool endsInSeparator = !dosPath.empty() && IsSeparator(dosPath.back());

  std::string resolved = absolute ? "/" : "";
  std::size_t pos = 0;
  while (pos < dosPath.size()) {
    std::size_t end = pos;
    while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
    if (end > pos) {
      std::string name = Cp437ToUtf8(dosPath.substr(pos, end - pos));
      if (name != "." && name != ".." && !EntryExists(resolved + name)) {
        name = MatchEntry(resolved, name);
      }
      resolved += name;
      resolved += '/';
    }
    pos = end + 1;
  }
  // Drop the separator added after the last name, unless the path itself
  // ended in one or is just the root.
  if (!endsInSeparator && resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved.empty() ? "." : resolved;
}
