#include "host/posix/pathwalk-posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <string>

#include "host/posix/uncommitted-posix.h"

namespace {

constexpr int kMostLinks = 40;  // as the kernel allows in one lookup

std::deque<std::string> SplitNames(std::string_view path) {
  std::deque<std::string> names;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) names.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

std::string Joined(const std::string& shown, const std::string& name) {
  if (shown.empty()) return name;
  return shown.back() == '/' ? shown + name : shown + "/" + name;
}

host::Status Error(int number, int error) {
  return {number, std::strerror(error)};
}

// Replaces `directory` by `next`, closing the one it held.
void Step(int& directory, int next) {
  close(directory);
  directory = next;
}

// On a root run a directory or link of another account is refused, or
// listed in `owners` when the caller asks for them.
host::Status CheckOwner(int descriptor, const std::string& shownPath,
                        std::vector<PathOwner>* owners) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return Error(5, errno);
  if (info.st_uid == 0) return {};
  if (owners != nullptr) {
    owners->push_back({info.st_uid, shownPath});
    return {};
  }
  if (RunningAsRoot()) return ForeignOwner(shownPath, info.st_uid);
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

bool RunningAsRoot() {
  return geteuid() == 0;
}

host::Status ForeignOwner(const std::string& shownPath, uid_t owner) {
  return {5, shownPath + " belongs to another account (uid " + std::to_string(owner) +
                 "); a run as root goes nowhere another account controls, so run morvane as "
                 "that account"};
}

host::Status ResolvePath(const std::string& hostPath, PathEntry& entry,
                         std::vector<PathOwner>* owners) {
  const bool absolute = !hostPath.empty() && hostPath[0] == '/';
  std::deque<std::string> names = SplitNames(hostPath);
  std::string shown = absolute ? "/" : "";
  int directory = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return Error(3, errno);
  if (host::Status status = CheckOwner(directory, absolute ? "/" : ".", owners); status.Failed()) {
    close(directory);
    return status;
  }
  if (names.empty()) names.emplace_back(".");  // the path names a directory itself
  int links = 0;
  for (;;) {
    std::string name = names.front();
    names.pop_front();
    const bool last = names.empty();
    int next = openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      if (last && error == ENOENT) {  // a name to create
        entry.name = name;
        break;
      }
      close(directory);
      return Error(error == EACCES || error == EPERM ? 5 : 3, error);
    }
    struct stat info {};
    if (fstat(next, &info) != 0) {
      const int error = errno;
      close(next);
      close(directory);
      return Error(5, error);
    }
    const std::string here = Joined(shown, name);
    if (S_ISLNK(info.st_mode)) {
      host::Status status = CheckOwner(next, here, owners);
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
      std::deque<std::string> targetNames = SplitNames(target);
      names.insert(names.begin(), targetNames.begin(), targetNames.end());
      if (target[0] == '/') {
        shown = '/';  // a character: GCC 12 warns falsely (-Wrestrict) at "/"
        Step(directory, open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (directory < 0) return Error(3, errno);
      }
      if (names.empty()) names.emplace_back(".");  // a link to a directory itself
      continue;
    }
    if (last) {
      close(next);
      entry.name = name;
      break;
    }
    if (!S_ISDIR(info.st_mode)) {
      close(next);
      close(directory);
      return Error(3, ENOTDIR);
    }
    if (host::Status status = CheckOwner(next, here, owners); status.Failed()) {
      close(next);
      close(directory);
      return status;
    }
    Step(directory, next);
    shown = here;
  }
  // The directory itself is kept open for reading where it may be read: its
  // listing, its lock and its sync need that.
  const int readable = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (readable >= 0) Step(directory, readable);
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
  return {};
}
