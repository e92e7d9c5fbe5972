// The file host on POSIX.
//
// A file being written has no name of its own until it is committed: it is an
// unnamed file in its target's directory (O_TMPFILE), so a run that is killed
// leaves nothing behind. Where the file system lacks unnamed files it is
// written under a temporary name ".<name>.XXXXXX" instead (uncommitted-posix.cc).
// Each path is resolved once into its directory, held open (pathwalk-posix.cc),
// and every later step works inside that directory, so nothing swapped in
// meanwhile is followed. Runs commit one at a time, under a lock on each
// target directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/commit.h"
#include "host/filesystem.h"
#include "host/posix/errors-posix.h"
#include "host/posix/hostpath.h"
#include "host/posix/pathwalk-posix.h"
#include "host/posix/uncommitted-posix.h"
#include "host/status.h"

using host::UncommittedFile;

namespace {

// Files written and not yet committed. Fixed storage, so that a signal
// handler can remove them.
struct PendingFile {
  volatile bool used;
  int descriptor;
  int directory;
  char name[NAME_MAX + 1];  // its temporary name; empty while it has none
};
PendingFile pending[host::kMostFilesAtOnce];

PendingFile* FindPending(int descriptor) {
  for (auto& slot : pending) {
    if (slot.used && slot.descriptor == descriptor) return &slot;
  }
  return nullptr;
}

// False when every slot is taken: the file could not be removed on a signal.
bool RememberPending(int descriptor, int directory, const std::string& name) {
  PendingFile* slot = FindPending(descriptor);
  for (std::size_t i = 0; slot == nullptr && i < host::kMostFilesAtOnce; ++i) {
    if (!pending[i].used) slot = &pending[i];
  }
  if (slot == nullptr || name.size() > NAME_MAX) return false;
  slot->used = false;
  slot->descriptor = descriptor;
  slot->directory = directory;
  std::memcpy(slot->name, name.c_str(), name.size() + 1);
  slot->used = true;
  return true;
}

void ForgetPending(int descriptor) {
  if (PendingFile* slot = FindPending(descriptor)) slot->used = false;
}

// Gives the new file the owner, group and mode of the one it replaces. What
// cannot be kept is told on the console: the board may no longer be able to
// read the file.
void TakeOwnerAndMode(int descriptor, const struct stat& old, const std::string& hostPath,
                      std::string& notice) {
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
      const int error = errno;
      if (old.st_uid != geteuid() || fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
        notice = "cannot keep the owner of " + hostPath + ": " + std::strerror(error);
      }
    }
  }
  if (fchmod(descriptor, old.st_mode & 07777) != 0 && notice.empty()) {
    notice = "cannot keep the mode of " + hostPath + ": " + std::strerror(errno);
  }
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

// The name of a file inside its directory.
std::string EntryName(const UncommittedFile& file) {
  return file.hostPath.substr(file.hostPath.rfind('/') + 1);
}

// Gives an unnamed file its temporary name, so that it can be renamed.
host::Status NameUncommitted(UncommittedFile& file) {
  if (!file.tempPath.empty()) return {};
  const int descriptor = static_cast<int>(file.handle);
  const int directory = static_cast<int>(file.directory);
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  for (;;) {
    std::string name = NewTemporaryName(EntryName(file));
    if (linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      file.tempPath = name;
      RememberPending(descriptor, directory, name);  // its slot is taken already
      return {};
    }
    if (errno != EEXIST) return Error(StoreErrorNumber(errno), errno);
  }
}

// The files' directories, one each however many files share it, in the
// order of their device and inode.
std::vector<int> DistinctDirectories(std::span<UncommittedFile* const> files) {
  std::vector<std::pair<std::pair<dev_t, ino_t>, int>> directories;
  for (UncommittedFile* file : files) {
    struct stat info {};
    const int directory = static_cast<int>(file->directory);
    if (fstat(directory, &info) == 0)
      directories.push_back({{info.st_dev, info.st_ino}, directory});
  }
  std::sort(directories.begin(), directories.end());
  std::vector<int> distinct;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    if (i == 0 || directories[i].first != directories[i - 1].first) {
      distinct.push_back(directories[i].second);
    }
  }
  return distinct;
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

Status OpenExisting(std::string& hostName, FileHandle& handle, std::uint64_t& size,
                    TargetFacts& found) {
  PathEntry entry;
  if (Status status = ResolvePath(hostName, entry); status.Failed()) return status;
  hostName = entry.hostPath;
  int descriptor = -1;
  struct stat info {};
  if (Status status = OpenEntry(entry, descriptor, info, found); status.Failed()) return status;
  if (descriptor < 0) return {};  // something else stands there
  handle = descriptor;
  size = static_cast<std::uint64_t>(info.st_size);
  posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);  // only advice
  return {};
}

long long ReadBytes(FileHandle handle, char* buffer, std::size_t count, long long offset,
                    Status& status) {
  const int descriptor = static_cast<int>(handle);
  ssize_t n = offset < 0 ? read(descriptor, buffer, count)
                         : pread(descriptor, buffer, count, static_cast<off_t>(offset));
  if (n >= 0) return n;
  if (errno == EINTR) return kInterrupted;
  status = Error(errno == EISDIR ? 5 : 100, errno);
  return kFailed;
}

long long WriteBytes(FileHandle handle, const char* buffer, std::size_t count, Status& status) {
  ssize_t n = write(static_cast<int>(handle), buffer, count);
  if (n > 0) return n;
  if (n < 0 && errno == EINTR) return kInterrupted;
  status = WriteError(n < 0 ? errno : ENOSPC);  // nothing written: the disk is full
  return kFailed;
}

void StartWriteBack(FileHandle handle) {
  // Only advice: a file system without it still gets its sync at the commit.
#ifdef __linux__
  sync_file_range(static_cast<int>(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(handle);
#endif
}

Status SyncFile(FileHandle handle) {
  if (fsync(static_cast<int>(handle)) != 0 && errno != EINVAL) return WriteError(errno);
  return {};
}

void CloseFile(FileHandle handle) {
  close(static_cast<int>(handle));
}

Status InspectTarget(UncommittedFile& file, TargetFacts& target) {
  PathEntry entry;
  if (Status status = ResolvePath(file.hostPath, entry); status.Failed()) return status;
  file.hostPath = entry.hostPath;
  file.directory = entry.ReleaseDirectory();
  const int directory = static_cast<int>(file.directory);
  struct stat old {};
  target.exists = fstatat(directory, entry.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!target.exists) return {};
  target.directory = S_ISDIR(old.st_mode);
  target.regular = S_ISREG(old.st_mode);
  // Owner-write off is a DOS read-only attribute, which binds even root.
  target.readOnly = (old.st_mode & S_IWUSR) == 0;
  target.writable =
      faccessat(directory, entry.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
  return {};
}

Status CreateUncommitted(UncommittedFile& file, std::string& notice) {
  const int directory = static_cast<int>(file.directory);
  const std::string name = EntryName(file);
  struct stat old {};
  const bool replacing = fstatat(directory, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  int descriptor = -1;
  if (Status status = OpenUncommitted(directory, name, descriptor, file.tempPath);
      status.Failed()) {
    return status;
  }
  if (!RememberPending(descriptor, directory, file.tempPath)) {
    if (!file.tempPath.empty()) unlinkat(directory, file.tempPath.c_str(), 0);
    close(descriptor);
    file.tempPath.clear();
    return {4, "too many files written at once"};
  }
  file.handle = descriptor;
  if (replacing) {
    TakeOwnerAndMode(descriptor, old, file.hostPath, notice);
  } else if (fchmod(descriptor, DefaultFileMode()) != 0) {
    notice = "cannot open up the mode of " + file.hostPath + ": " + std::strerror(errno);
  }
  return {};
}

Status LockTargetDirectories(std::span<UncommittedFile* const> files) {
  // All of them or none: a run that waits holds nothing another run needs.
  const std::vector<int> directories = DistinctDirectories(files);
  for (std::size_t i = 0; i < directories.size(); ++i) {
    if (flock(directories[i], LOCK_EX | LOCK_NB) == 0) continue;
    const int error = errno;
    // A directory that could not be opened for reading takes no lock; its
    // files are still replaced all or nothing.
    if (error == EBADF) continue;
    for (std::size_t j = 0; j < i; ++j) flock(directories[j], LOCK_UN);
    if (error == EWOULDBLOCK || error == EINTR) {
      for (UncommittedFile* file : files) {
        if (static_cast<int>(file->directory) == directories[i]) {
          return {kBusyNumber, file->hostPath.substr(0, file->hostPath.rfind('/') + 1)};
        }
      }
      return {kBusyNumber, {}};
    }
    return Error(5, error);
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

Status ReadyUncommitted(UncommittedFile& file) {
  return NameUncommitted(file);
}

Status KeepOldFile(const UncommittedFile& file, KeptFile& kept) {
  return BackUp(static_cast<int>(file.directory), EntryName(file), kept);
}

Status PutInPlace(UncommittedFile& file, KeptFile& kept) {
  const int directory = static_cast<int>(file.directory);
  if (renameat(directory, file.tempPath.c_str(), directory, EntryName(file).c_str()) != 0) {
    Status status = Error(OpenErrorNumber(errno), errno);
    DropBackup(directory, kept);  // the old file never left its name
    return status;
  }
  ForgetPending(static_cast<int>(file.handle));  // its temporary name is gone
  file.tempPath.clear();
  return {};
}

bool PutBack(const UncommittedFile& file, KeptFile& kept) {
  const int directory = static_cast<int>(file.directory);
  const bool done = Restore(directory, EntryName(file), kept);
  if (kept.handle != kNoFile) close(static_cast<int>(kept.handle));
  kept.handle = kNoFile;
  if (done) kept.name.clear();
  return done;
}

void DropKept(const UncommittedFile& file, KeptFile& kept) {
  DropBackup(static_cast<int>(file.directory), kept);  // now yesterday's file
}

void DiscardUncommittedFile(UncommittedFile& file) {
  if (file.handle == kNoFile) return;
  if (!file.tempPath.empty()) {
    unlinkat(static_cast<int>(file.directory), file.tempPath.c_str(), 0);
  }
  ForgetPending(static_cast<int>(file.handle));
  close(static_cast<int>(file.handle));
  file.handle = kNoFile;
  file.tempPath.clear();
}

void EndCommit(std::span<UncommittedFile* const> files) {
  for (UncommittedFile* file : files) {
    if (file->handle == kNoFile) continue;
    ForgetPending(static_cast<int>(file->handle));
    close(static_cast<int>(file->handle));
    file->handle = kNoFile;
  }
  // The new names (or the old ones put back) must outlast a power cut as well
  // as the data; the files themselves are on the disk already.
  for (int directory : DistinctDirectories(files)) fsync(directory);
  for (UncommittedFile* file : files) {
    if (file->directory == kNoFile) continue;
    close(static_cast<int>(file->directory));  // and with it the lock
    file->directory = kNoFile;
  }
}

void DiscardUncommitted() {
  for (auto& slot : pending) {
    if (!slot.used) continue;
    if (slot.name[0] != '\0') unlinkat(slot.directory, slot.name, 0);
    close(slot.descriptor);
    slot.used = false;
  }
}

Status SweepUncommitted(const UncommittedFile& file) {
  // The files of runs still writing are held under a lock of their own.
  if (file.directory != kNoFile) {
    RemoveStaleTemporaries(static_cast<int>(file.directory), EntryName(file));
    return {};
  }
  PathEntry entry;
  if (Status status = ResolvePath(file.hostPath, entry); status.Failed()) return status;
  RemoveStaleTemporaries(entry.directory, entry.name);
  return {};
}

int EntryAttributes(const std::string& hostName, Status& status) {
  PathEntry entry;
  if (Status walked = ResolvePath(hostName, entry); walked.Failed()) {
    // A directory on the way that is missing holds no entry either.
    if (walked.number != 3) status = walked;
    return -1;
  }
  struct stat info {};
  if (fstatat(entry.directory, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) status = Error(LookupErrorNumber(errno), errno);
    return -1;
  }
  unsigned attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= kDirectoryEntry;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kReadOnlyEntry;
  // A name that starts with a dot is this host's hidden entry.
  const std::string& name = entry.name;
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kHiddenEntry;
  return static_cast<int>(attributes);
}

}  // namespace host
