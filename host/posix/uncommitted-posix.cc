#include "host/posix/uncommitted-posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "host/posix/errors-posix.h"
#include "host/tempname.h"

namespace {

using host::kRandomLetters;
// The part of a target's name that its temporary names carry: all of it,
// unless the dot before, the dot after and the letters would not fit.
constexpr std::size_t kMostKeptName = NAME_MAX - 2 - kRandomLetters;

std::string KeptName(const std::string& target) {
  return target.substr(0, kMostKeptName);
}

bool IsTemporaryNameOf(std::string_view entry, const std::string& target) {
  const std::string kept = KeptName(target);
  return host::HasTemporaryShape(entry, kept.size()) && entry.substr(1, kept.size()) == kept;
}

// A shared lock, waited for when a sweep holds the file for a moment.
bool LockShared(int descriptor) {
  int result = 0;
  while ((result = flock(descriptor, LOCK_SH)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

// A copy of the open file `from` under `name` in `directory`, on the disk;
// `copy` receives its descriptor.
host::Status CopyAside(int directory, int from, const std::string& name, int& copy) {
  copy = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  if (copy < 0) return Error(CreateErrorNumber(errno), errno);
  char buffer[1 << 16];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(from, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && write(copy, buffer, static_cast<std::size_t>(n)) != n) ||
        (n == 0 && fsync(copy) != 0)) {
      const int error = errno;
      unlinkat(directory, name.c_str(), 0);
      close(copy);
      copy = -1;
      return Error(StoreErrorNumber(error), error);
    }
    if (n == 0) return {};
    offset += n;
  }
}

}  // namespace

std::string NewTemporaryName(const std::string& target) {
  std::uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness the clock and process still vary.
    random = static_cast<std::uint64_t>(getpid()) * 2654435761u ^
             static_cast<std::uint64_t>(clock()) << 20;
  }
  return host::TemporaryName(KeptName(target), random);
}

void RemoveStaleTemporaries(int directory, const std::string& target) {
  const int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  DIR* listing = listed < 0 ? nullptr : fdopendir(listed);
  if (listing == nullptr) {  // a directory that cannot be listed keeps its debris
    if (listed >= 0) close(listed);
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    if (!IsTemporaryNameOf(entry->d_name, target)) continue;
    int descriptor =
        openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat held {};
    struct stat named {};
    if (fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode) &&
        flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(directory, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
      unlinkat(directory, entry->d_name, 0);
    }
    close(descriptor);
  }
  closedir(listing);
}

host::Status OpenUncommitted(int directory, const std::string& target, int& descriptor,
                             std::string& tempName) {
  tempName.clear();
  descriptor = -1;
  // An unnamed file is named at the commit through /proc.
  if (access("/proc/self/fd", X_OK) == 0) {
    descriptor = openat(directory, ".", O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return Error(CreateErrorNumber(errno), errno);
    }
  }
  while (descriptor < 0) {
    tempName = NewTemporaryName(target);
    descriptor = openat(directory, tempName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EEXIST) return Error(CreateErrorNumber(errno), errno);
    if (descriptor < 0) continue;
    // A sweep that took the name before the lock did has removed it: start again.
    struct stat info {};
    if (!LockShared(descriptor) || fstat(descriptor, &info) != 0 || info.st_nlink == 0) {
      close(descriptor);
      unlinkat(directory, tempName.c_str(), 0);
      descriptor = -1;
    }
  }
  // The unnamed file's lock guards the name it gets at the commit.
  if (tempName.empty() && !LockShared(descriptor)) {
    const int error = errno;
    close(descriptor);
    descriptor = -1;
    return Error(5, error);
  }
  return {};
}

host::Status BackUp(int directory, const std::string& target, host::KeptFile& backup) {
  const int old =
      openat(directory, target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int openError = old < 0 ? errno : 0;
  if (openError == ENOENT) return {};  // nothing to keep
  // The second name needs no lock of its own: it lives only while this run
  // holds the commit lock, and runs sweep only inside it. Nothing here may
  // wait: a reader of the old file could hold it for as long as it likes.
  backup.handle = old;
  for (;;) {
    std::string name = NewTemporaryName(target);
    if (linkat(directory, target.c_str(), directory, name.c_str(), 0) == 0) {
      backup.name = name;
      return {};
    }
    if (errno == EEXIST) continue;
    if (errno == ENOENT) {  // the old file is gone: nothing to keep
      DropBackup(directory, backup);
      return {};
    }
    const bool noLinks = errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK;
    if (old < 0 || !noLinks) {
      // Where a copy had to stand in, an old file that could not be opened
      // for too many open files is the reason.
      const int error = noLinks && (openError == EMFILE || openError == ENFILE) ? openError : errno;
      DropBackup(directory, backup);
      return Error(CreateErrorNumber(error), error);
    }
    // No hard links here: a copy stands in, and the old file stays in place.
    int copy = -1;
    if (host::Status status = CopyAside(directory, old, name, copy); status.Failed()) {
      DropBackup(directory, backup);
      return status;
    }
    close(old);
    backup.handle = copy;
    backup.name = name;
    return {};
  }
}

void DropBackup(int directory, host::KeptFile& backup) {
  if (!backup.name.empty()) unlinkat(directory, backup.name.c_str(), 0);
  if (backup.handle != host::kNoFile) close(static_cast<int>(backup.handle));
  backup = {};
}

bool Restore(int directory, const std::string& target, const host::KeptFile& backup) {
  if (backup.name.empty()) return unlinkat(directory, target.c_str(), 0) == 0;
  return renameat(directory, backup.name.c_str(), directory, target.c_str()) == 0;
}
