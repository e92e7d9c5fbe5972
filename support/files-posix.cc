// The file host on POSIX.
//
// A file being written has no name of its own until it is committed: it is an
// unnamed file in its target's directory (O_TMPFILE), so a run that is killed
// leaves nothing behind. Where the file system lacks unnamed files it is
// written under a temporary name ".<name>.XXXXXX" instead. Every file this
// program holds under such a name carries a shared lock, and a later run
// removes the ones that nobody holds any more.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "support/files.h"
#include "support/host.h"
#include "support/hostpath.h"

namespace {

// Files written and not yet committed. Fixed storage, so that a signal
// handler can remove them.
constexpr int kMaxPending = 4;
struct PendingFile {
  volatile bool used;
  int descriptor;
  char path[PATH_MAX];  // its temporary name; empty while it has none
};
PendingFile pending[kMaxPending];

PendingFile* FindPending(int descriptor) {
  for (auto& slot : pending) {
    if (slot.used && slot.descriptor == descriptor) return &slot;
  }
  return nullptr;
}

void RememberPending(int descriptor, const std::string& path) {
  PendingFile* slot = FindPending(descriptor);
  for (int i = 0; slot == nullptr && i < kMaxPending; ++i) {
    if (!pending[i].used) slot = &pending[i];
  }
  if (slot == nullptr || path.size() >= PATH_MAX) return;
  slot->used = false;
  slot->descriptor = descriptor;
  std::memcpy(slot->path, path.c_str(), path.size() + 1);
  slot->used = true;
}

void ForgetPending(int descriptor) {
  if (PendingFile* slot = FindPending(descriptor)) slot->used = false;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The DOS error number for an errno from opening or creating `hostPath`.
int OpenErrorNumber(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT:
      return IsDirectory(DirectoryOf(hostPath)) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    default:  // EACCES, EPERM, EROFS, EISDIR, EBUSY and the rest
      return 5;
  }
}

// The DOS error number for an errno from writing or closing a file.
int WriteErrorNumber(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    default:  // ENOSPC, EDQUOT, EFBIG, EIO and a short write
      return 101;
  }
}

host::Status Error(int number, int error) {
  return {number, std::strerror(error)};
}

host::Status OpenError(int error, const std::string& hostPath) {
  return Error(OpenErrorNumber(error, hostPath), error);
}

// The name a link finally leads to, followed link by link so that a dangling
// link yields the name to create; a name that is no link is its own.
host::Status FollowLinks(std::string& path) {
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
    char target[PATH_MAX];
    ssize_t length = hops < 40 ? readlink(path.c_str(), target, sizeof target - 1) : -1;
    if (length < 0) return Error(3, hops < 40 ? errno : ELOOP);
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : DirectoryOf(path) + "/" + target;
  }
}

// ".<name>.XXXXXX": a temporary name for `target`, and whether an entry
// name is one.
constexpr std::size_t kRandomLetters = 6;

bool IsTemporaryNameOf(std::string_view entry, const std::string& base) {
  if (entry.size() != base.size() + 2 + kRandomLetters || entry[0] != '.' ||
      entry.substr(1, base.size()) != base || entry[base.size() + 1] != '.') {
    return false;
  }
  return std::all_of(entry.end() - kRandomLetters, entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string NewTemporaryName(const std::string& target) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kRandomLetters] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness the clock and process still vary.
    unsigned long seed =
        static_cast<unsigned long>(getpid()) * 2654435761u ^ static_cast<unsigned long>(clock());
    for (auto& byte : random) byte = static_cast<unsigned char>(seed >>= 3);
  }
  std::string name = DirectoryOf(target) + "/." + BaseNameOf(target) + ".";
  for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

// Removes what killed runs left beside `target`: files of its temporary name
// that no process holds a lock on.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  const std::string base = BaseNameOf(target);
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;  // a directory that cannot be listed keeps its debris
  while (const dirent* entry = readdir(listing)) {
    if (!IsTemporaryNameOf(entry->d_name, base)) continue;
    const std::string path = directory + "/" + entry->d_name;
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat held {};
    struct stat named {};
    if (fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode) &&
        flock(descriptor, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
      unlink(path.c_str());
    }
    close(descriptor);
  }
  closedir(listing);
}

// A file to write in `target`'s directory, locked against the stale-file
// sweep; unnamed where the file system allows, else under a temporary name.
host::Status OpenUncommitted(const std::string& target, int& descriptor, std::string& tempPath) {
  tempPath.clear();
  const std::string directory = DirectoryOf(target);
  descriptor = -1;
  if (access("/proc/self/fd", X_OK) == 0) {
    descriptor = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return OpenError(errno, target);
    }
  }
  while (descriptor < 0) {
    tempPath = NewTemporaryName(target);
    descriptor = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EEXIST) return OpenError(errno, target);
    if (descriptor < 0) continue;
    // A sweep that took the name before the lock did has removed it: start again.
    struct stat info {};
    if (flock(descriptor, LOCK_SH) != 0 || fstat(descriptor, &info) != 0 || info.st_nlink == 0) {
      close(descriptor);
      descriptor = -1;
    }
  }
  if (tempPath.empty()) flock(descriptor, LOCK_SH);
  return {};
}

// Gives the new file the owner, group and mode of the one it replaces. An
// owner that cannot be kept is told on the console: the board may no longer
// be able to read the file.
void TakeOwnerAndMode(int descriptor, const struct stat& old, const std::string& hostPath,
                      std::string& notice) {
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
      const int error = errno;
      if (old.st_uid != geteuid() || fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
        notice = "morvane: cannot keep the owner of " + hostPath + ": " + std::strerror(error);
      }
    }
  }
  fchmod(descriptor, old.st_mode & 07777);
}

mode_t DefaultFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

sigset_t heldSignals;  // the mask before HoldTermination

// The signals that would end the run; they wait while the files change places.
sigset_t TerminatingSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
    sigdelset(&set, synchronous);
  }
  return set;
}

// Gives an unnamed file its temporary name, so that it can be renamed.
host::Status NameUncommitted(TextFile& file) {
  if (!file.tempPath.empty()) return {};
  const int descriptor = static_cast<int>(file.handle);
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  for (;;) {
    std::string name = NewTemporaryName(file.hostPath);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      file.tempPath = name;
      RememberPending(descriptor, name);
      return {};
    }
    if (errno != EEXIST) return OpenError(errno, file.hostPath);
  }
}

// Yesterday's file, kept under a second name while its replacement goes in.
struct Backup {
  std::string path;     // empty when there was no old file
  int descriptor = -1;  // holds a lock, so that no sweep removes the second name
  bool moved = false;   // the old file left its name for the moment, not just linked
};

host::Status BackUp(const std::string& target, Backup& backup) {
  struct stat old {};
  if (lstat(target.c_str(), &old) != 0) return {};  // nothing to keep
  backup.descriptor = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (backup.descriptor >= 0) flock(backup.descriptor, LOCK_SH);
  for (;;) {
    std::string name = NewTemporaryName(target);
    if (link(target.c_str(), name.c_str()) == 0) {
      backup.path = name;
      return {};
    }
    if (errno == EEXIST) continue;
    // Where hard links are missing, the old file steps aside for a moment instead.
    if (rename(target.c_str(), name.c_str()) != 0) return OpenError(errno, target);
    backup.path = name;
    backup.moved = true;
    return {};
  }
}

// Undoes BackUp while the old file is still in its place (or only stepped aside).
void DropBackup(const std::string& target, const Backup& backup) {
  if (backup.moved) {
    rename(backup.path.c_str(), target.c_str());
  } else if (!backup.path.empty()) {
    unlink(backup.path.c_str());
  }
}

// Puts the old file back over its replacement, or removes the new one where
// there was none.
void Restore(const std::string& target, const Backup& backup) {
  if (backup.path.empty()) {
    unlink(target.c_str());
  } else {
    rename(backup.path.c_str(), target.c_str());
  }
}

void SyncDirectoryOf(const std::string& path) {
  int directory = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  fsync(directory);
  close(directory);
}

// The DOS error number for an errno from writing or syncing a file.
host::Status WriteError(int error) {
  return Error(WriteErrorNumber(error), error);
}

}  // namespace

namespace host {

std::string HostName(std::string_view dosPath) {
  return HostPath(dosPath);
}

Status OpenForReading(const std::string& hostName, FileHandle& handle, std::uint64_t& size) {
  int descriptor = open(hostName.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno == EINTR ? Status{kInterruptedNumber, {}} : OpenError(errno, hostName);
  }
  handle = descriptor;
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return OpenError(errno, hostName);
  if (S_ISDIR(info.st_mode)) return {5, "it is a directory"};
  size = static_cast<std::uint64_t>(info.st_size);
  posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  return {};
}

long long ReadFile(FileHandle handle, char* buffer, std::size_t count, long long offset,
                   Status& status) {
  const int descriptor = static_cast<int>(handle);
  ssize_t n = offset < 0 ? read(descriptor, buffer, count)
                         : pread(descriptor, buffer, count, static_cast<off_t>(offset));
  if (n >= 0) return n;
  if (errno == EINTR) return kInterrupted;
  status = Error(errno == EISDIR ? 5 : 100, errno);
  return kFailed;
}

long long WriteFile(FileHandle handle, const char* buffer, std::size_t count, Status& status) {
  ssize_t n = write(static_cast<int>(handle), buffer, count);
  if (n > 0) return n;
  if (n < 0 && errno == EINTR) return kInterrupted;
  status = WriteError(n < 0 ? errno : ENOSPC);  // nothing written: the disk is full
  return kFailed;
}

void StartWriteBack(FileHandle handle, std::uint64_t offset, std::size_t length) {
#ifdef __linux__
  sync_file_range(static_cast<int>(handle), static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)handle, (void)offset, (void)length;
#endif
}

Status SyncFile(FileHandle handle) {
  if (fsync(static_cast<int>(handle)) != 0 && errno != EINVAL) return WriteError(errno);
  return {};
}

void CloseFile(FileHandle handle) {
  close(static_cast<int>(handle));
}

Status CreateUncommitted(TextFile& file, std::string& notice) {
  if (Status status = FollowLinks(file.hostPath); status.Failed()) return status;
  struct stat old {};
  const bool replacing = lstat(file.hostPath.c_str(), &old) == 0;
  if (replacing) {
    if (S_ISDIR(old.st_mode)) return {5, "it is a directory"};
    // Only a regular file is ever replaced: never a device, a pipe or a socket.
    if (!S_ISREG(old.st_mode)) return {5, "it is not a regular file"};
    // Owner-write off is a DOS read-only attribute, which binds even root.
    if ((old.st_mode & S_IWUSR) == 0 || access(file.hostPath.c_str(), W_OK) != 0) {
      return {5, "the file is read-only"};
    }
  }

  RemoveStaleTemporaries(file.hostPath);
  int descriptor = -1;
  if (Status status = OpenUncommitted(file.hostPath, descriptor, file.tempPath); status.Failed()) {
    return status;
  }
  file.handle = descriptor;
  RememberPending(descriptor, file.tempPath);
  if (replacing) {
    TakeOwnerAndMode(descriptor, old, file.hostPath, notice);
  } else {
    fchmod(descriptor, DefaultFileMode());
  }
  return {};
}

void HoldTermination() {
  const sigset_t hold = TerminatingSignals();
  sigprocmask(SIG_BLOCK, &hold, &heldSignals);
}

void ReleaseTermination() {
  sigprocmask(SIG_SETMASK, &heldSignals, nullptr);
}

Status ReplaceTogether(std::span<TextFile* const> files) {
  if (files.size() > kMaxPending) return {4, "too many files at once"};
  for (TextFile* file : files) {
    if (Status status = NameUncommitted(*file); status.Failed()) return status;
  }
  Backup backups[kMaxPending];
  // All or nothing: the files before `failed` get their old ones back.
  auto undoBefore = [&](std::size_t failed) {
    for (std::size_t j = failed; j-- > 0;) Restore(files[j]->hostPath, backups[j]);
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    TextFile& file = *files[i];
    // The last file needs no second name: when it fails, its old file is still in place.
    if (i + 1 < files.size()) {
      if (Status status = BackUp(file.hostPath, backups[i]); status.Failed()) {
        undoBefore(i);
        return status;
      }
    }
    if (rename(file.tempPath.c_str(), file.hostPath.c_str()) != 0) {
      Status status = OpenError(errno, file.hostPath);
      DropBackup(file.hostPath, backups[i]);
      undoBefore(i);
      return status;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    TextFile& file = *files[i];
    if (!backups[i].path.empty()) unlink(backups[i].path.c_str());  // now yesterday's file
    if (backups[i].descriptor >= 0) close(backups[i].descriptor);
    const int descriptor = static_cast<int>(file.handle);
    ForgetPending(descriptor);
    close(descriptor);
    file.handle = kNoFile;
    file.tempPath.clear();
    // The new names must outlast a power cut as well as the data; a
    // directory shared with the file before is synced once.
    if (i == 0 || DirectoryOf(file.hostPath) != DirectoryOf(files[i - 1]->hostPath)) {
      SyncDirectoryOf(file.hostPath);
    }
  }
  return {};
}

void DiscardUncommitted() {
  for (auto& slot : pending) {
    if (!slot.used) continue;
    if (slot.path[0] != '\0') unlink(slot.path);
    close(slot.descriptor);
    slot.used = false;
  }
}

int EntryAttributes(const std::string& hostName) {
  struct stat info {};
  if (stat(hostName.c_str(), &info) != 0) return -1;
  unsigned attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= kDirectoryEntry;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kReadOnlyEntry;
  // A name that starts with a dot is this host's hidden entry.
  const std::string name = BaseNameOf(hostName);
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kHiddenEntry;
  return static_cast<int>(attributes);
}

}  // namespace host
