#include "host/posix/pathwalk-posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <string>

#include "host/posix/boardrights-posix.h"
#include "host/posix/errors-posix.h"
#include "host/posix/namematch.h"
#include "host/posix/uncommitted-posix.h"

namespace {

constexpr int kMostLinks = 40;  // as the kernel allows in one lookup

// A name to look up; those of the path given may match in any letter case,
// those read from a link stand as they are.
struct Name {
  std::string text;
  bool given;
};

std::deque<Name> SplitNames(std::string_view path, bool given) {
  std::deque<Name> names;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) names.push_back({std::string(path.substr(pos, end - pos)), given});
    pos = end + 1;
  }
  return names;
}

std::string Joined(const std::string& shown, const std::string& name) {
  if (shown.empty()) return name;
  return shown.back() == '/' ? shown + name : shown + "/" + name;
}

host::Status WalkError(int error) {
  return Error(LookupErrorNumber(error), error);
}

// Replaces `directory` by `next`, closing the one it held.
void Step(int& directory, int next) {
  close(directory);
  directory = next;
}

// The directory `lookup` (open for lookups only) open for reading instead
// where this run may read it: its listing, its lock and its sync need that.
host::Status Readable(int& lookup) {
  const int readable = openat(lookup, ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (readable >= 0) {
    Step(lookup, readable);
    return {};
  }
  if (errno == EMFILE || errno == ENFILE) return WalkError(errno);
  return {};  // a directory the run may only pass through
}

// Opens the directory `path` names itself ("/" or ".") and judges it.
host::Status OpenStart(const char* path, int& directory) {
  directory = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return WalkError(errno);
  struct stat info {};
  host::Status status = Readable(directory);
  if (!status.Failed() && fstat(directory, &info) != 0) status = WalkError(errno);
  if (!status.Failed()) status = JudgeFollowed(directory, info, path);
  if (status.Failed()) {
    close(directory);
    directory = -1;
  }
  return status;
}

// The entry of `directory` that matches `wanted` in any letter case, or
// empty when none does or the directory cannot be listed.
host::Status MatchInDirectory(int directory, const std::string& wanted, std::string& match) {
  match.clear();
  const int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  DIR* listing = listed < 0 ? nullptr : fdopendir(listed);
  if (listing == nullptr) {
    const int error = errno;
    if (listed >= 0) close(listed);
    if (error == EMFILE || error == ENFILE) return WalkError(error);
    return {};
  }
  NameMatch names{wanted, {}};
  while (const dirent* entry = readdir(listing)) names.Consider(entry->d_name);
  closedir(listing);
  match = names.best;
  return {};
}

// Looks `name` up in `directory` without following a link; a name of the
// path given that is not there as given takes its match in any letter case.
// Without an entry, `found` is -1 and `error` the reason.
host::Status LookUp(int directory, Name& name, int& found, int& error) {
  found = openat(directory, name.text.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  error = found < 0 ? errno : 0;
  if (error != ENOENT || !name.given || name.text == "." || name.text == "..") return {};
  std::string match;
  if (host::Status status = MatchInDirectory(directory, name.text, match); status.Failed()) {
    return status;
  }
  if (match.empty()) return {};
  name.text = match;
  found = openat(directory, name.text.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  error = found < 0 ? errno : 0;
  return {};
}

}  // namespace

PathEntry::~PathEntry() {
  if (directory >= 0) close(directory);
}

int PathEntry::ReleaseDirectory() {
  const int released = directory;
  directory = -1;
  return released;
}

host::Status ResolvePath(const std::string& hostPath, PathEntry& entry) {
  const bool absolute = !hostPath.empty() && hostPath[0] == '/';
  std::deque<Name> names = SplitNames(hostPath, true);
  std::string shown = absolute ? "/" : "";
  int directory = -1;
  if (host::Status status = OpenStart(absolute ? "/" : ".", directory); status.Failed()) {
    return status;
  }
  if (names.empty()) names.push_back({".", false});  // the path names a directory itself
  int links = 0;
  for (;;) {
    Name name = names.front();
    names.pop_front();
    const bool last = names.empty();
    int next = -1;
    int error = 0;
    if (host::Status status = LookUp(directory, name, next, error); status.Failed()) {
      close(directory);
      return status;
    }
    if (next < 0) {
      if (last && error == ENOENT) {  // a name to create
        entry.name = name.text;
        break;
      }
      close(directory);
      return WalkError(error);
    }
    struct stat info {};
    if (fstat(next, &info) != 0) {
      error = errno;
      close(next);
      close(directory);
      return Error(5, error);
    }
    const std::string here = Joined(shown, name.text);
    if (S_ISLNK(info.st_mode)) {
      host::Status status = JudgeFollowed(next, info, here);
      char target[PATH_MAX];
      ssize_t length = -1;
      if (!status.Failed()) {
        length = ++links <= kMostLinks ? readlinkat(next, "", target, sizeof target - 1) : -1;
        if (length < 0) status = Error(3, links <= kMostLinks ? errno : ELOOP);
      }
      close(next);
      if (status.Failed()) {
        close(directory);
        return status;
      }
      target[length] = '\0';
      if (target[0] == '/') {
        shown = '/';  // a character: GCC 12 warns falsely (-Wrestrict) at "/"
        close(directory);
        if (status = OpenStart("/", directory); status.Failed()) return status;
      }
      std::deque<Name> targetNames = SplitNames(target, false);
      names.insert(names.begin(), targetNames.begin(), targetNames.end());
      if (names.empty()) names.push_back({".", false});  // a link to a directory itself
      continue;
    }
    if (last) {
      close(next);
      entry.name = name.text;
      break;
    }
    if (!S_ISDIR(info.st_mode)) {
      close(next);
      close(directory);
      return Error(3, ENOTDIR);
    }
    host::Status status = Readable(next);
    if (!status.Failed()) status = JudgeFollowed(next, info, here);
    if (status.Failed()) {
      close(next);
      close(directory);
      return status;
    }
    Step(directory, next);
    shown = here;
  }
  entry.directory = directory;
  entry.hostPath = Joined(shown, entry.name);
  return {};
}

host::Status OpenEntry(const PathEntry& entry, int& descriptor, struct stat& info,
                       host::TargetFacts& found) {
  descriptor = openat(entry.directory, entry.name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno == EINTR ? host::Status{host::kInterruptedNumber, {}}
                          : Error(OpenErrorNumber(errno), errno);
  }
  // A device or a pipe never ends, or ends at once: either way it is no
  // board's file. A plain file is read as usual from here on.
  int flags = 0;
  const bool read = fstat(descriptor, &info) == 0;
  if (!read || !S_ISREG(info.st_mode) || (flags = fcntl(descriptor, F_GETFL)) < 0 ||
      fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(descriptor);
    descriptor = -1;
    if (read && !S_ISREG(info.st_mode)) {
      found.exists = true;
      found.directory = S_ISDIR(info.st_mode);
      found.regular = false;
      return {};
    }
    return Error(OpenErrorNumber(error), error);
  }
  // What is read steers the run as much as the way to it.
  if (host::Status status = JudgeFollowed(descriptor, info, entry.hostPath); status.Failed()) {
    close(descriptor);
    descriptor = -1;
    return status;
  }
  return {};
}
