#include "support/hostpath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <string>

#include "support/cp437.h"
#include "support/namematch.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool EntryExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that matches `name` in any letter case, or `name`
// itself when none does.
std::string MatchEntry(const std::string& directory, const std::string& name) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return name;
  NameMatch match{name, {}};
  while (const dirent* entry = readdir(listing)) match.Consider(entry->d_name);
  closedir(listing);
  return match.best.empty() ? name : match.best;
}

}  // namespace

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
