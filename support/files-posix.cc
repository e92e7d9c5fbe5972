// File services on a POSIX host.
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

[[noreturn]] void Fail(int number, const CallSite& site, const char* action,
                       const std::string& hostPath, const char* reason) {
  RunTimeError(number, site, std::string("cannot ") + action + " " + hostPath + ": " + reason);
}

[[noreturn]] void FailOpen(int error, const CallSite& site, const char* action,
                           const std::string& hostPath) {
  Fail(OpenErrorNumber(error, hostPath), site, action, hostPath, std::strerror(error));
}

// A DOS path cannot hold a NUL byte; on this host it would silently cut the name.
std::string CheckedHostPath(std::string_view dosPath, const CallSite& site, const char* action) {
  std::string path = HostPath(dosPath);
  if (path.find('\0') != std::string::npos) {
    Fail(3, site, action, path.substr(0, path.find('\0')), "the name holds a NUL byte");
  }
  return path;
}

// Opens an existing file for reading into `descriptor`, closing the one it
// held first; returns the file's size. A directory is error 5, as on DOS. A
// break that interrupts a blocked open is honoured.
off_t OpenForReading(int& descriptor, const std::string& hostPath, const CallSite& site) {
  if (descriptor >= 0) close(descriptor);
  do {
    descriptor = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0 && errno == EINTR) CheckBreak();
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) FailOpen(errno, site, "open", hostPath);
  struct stat info {};
  if (fstat(descriptor, &info) != 0) FailOpen(errno, site, "open", hostPath);
  if (S_ISDIR(info.st_mode)) Fail(5, site, "open", hostPath, "it is a directory");
  return info.st_size;
}

// The name a link finally leads to, followed link by link so that a dangling
// link yields the name to create; a name that is no link is its own.
std::string FollowLinks(std::string path, const CallSite& site) {
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char target[PATH_MAX];
    ssize_t length = hops < 40 ? readlink(path.c_str(), target, sizeof target - 1) : -1;
    if (length < 0) Fail(3, site, "create", path, std::strerror(hops < 40 ? errno : ELOOP));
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
    unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761u ^
                         static_cast<unsigned long>(clock());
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
    struct stat held {}, named {};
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
int CreateUncommitted(const std::string& target, std::string& tempPath, const CallSite& site) {
  tempPath.clear();
  const std::string directory = DirectoryOf(target);
  int descriptor = -1;
  if (access("/proc/self/fd", X_OK) == 0) {
    descriptor = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      FailOpen(errno, site, "create", target);
    }
  }
  while (descriptor < 0) {
    tempPath = NewTemporaryName(target);
    descriptor = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EEXIST) FailOpen(errno, site, "create", target);
    if (descriptor < 0) continue;
    // A sweep that took the name before the lock did has removed it: start again.
    struct stat info {};
    if (flock(descriptor, LOCK_SH) != 0 || fstat(descriptor, &info) != 0 || info.st_nlink == 0) {
      close(descriptor);
      descriptor = -1;
    }
  }
  if (tempPath.empty()) flock(descriptor, LOCK_SH);
  return descriptor;
}

// Gives the new file the owner, group and mode of the one it replaces. An
// owner that cannot be kept is told on the console: the board may no longer
// be able to read the file.
void TakeOwnerAndMode(int descriptor, const struct stat& old, const std::string& hostPath) {
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
      const int error = errno;
      if (old.st_uid != geteuid() || fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
        ConsoleWriteLine("morvane: cannot keep the owner of " + hostPath + ": " +
                         std::strerror(error));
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

void FlushText(TextFile& file, const CallSite& site) {
  std::size_t done = 0;
  while (done < file.used) {
    ssize_t n = write(file.descriptor, file.buffer.data() + done, file.used - done);
    if (n < 0 && errno == EINTR) {
      CheckBreak();
      continue;
    }
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      Fail(WriteErrorNumber(error), site, "write", file.hostPath, std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  file.used = 0;
}

void FillText(TextFile& file, const CallSite& site) {
  file.start = 0;
  file.used = 0;
  for (;;) {
    // A file that never ends (a device, a slow pipe) must still yield to the break key.
    CheckBreak();
    ssize_t n = read(file.descriptor, file.buffer.data(), file.buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      Fail(error == EISDIR ? 5 : 100, site, "read", file.hostPath, std::strerror(error));
    }
    file.used = static_cast<std::size_t>(n);
    return;
  }
}

// The next byte of a file being read, or -1 at its physical end.
int NextByte(TextFile& file, const CallSite& site) {
  if (file.start == file.used) FillText(file, site);
  if (file.used == 0) return -1;
  return static_cast<unsigned char>(file.buffer[file.start++]);
}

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
void NameUncommitted(TextFile& file, const CallSite& site) {
  if (!file.tempPath.empty()) return;
  const std::string self = "/proc/self/fd/" + std::to_string(file.descriptor);
  for (;;) {
    std::string name = NewTemporaryName(file.hostPath);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      file.tempPath = name;
      RememberPending(file.descriptor, name);
      return;
    }
    if (errno != EEXIST) FailOpen(errno, site, "replace", file.hostPath);
  }
}

// Yesterday's file, kept under a second name while its replacement goes in.
struct Backup {
  std::string path;     // empty when there was no old file
  int descriptor = -1;  // holds a lock, so that no sweep removes the second name
  bool moved = false;   // the old file left its name for the moment, not just linked
};

Backup BackUp(const std::string& target, const CallSite& site) {
  Backup backup;
  struct stat old {};
  if (lstat(target.c_str(), &old) != 0) return backup;  // nothing to keep
  backup.descriptor = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (backup.descriptor >= 0) flock(backup.descriptor, LOCK_SH);
  for (;;) {
    std::string name = NewTemporaryName(target);
    if (link(target.c_str(), name.c_str()) == 0) {
      backup.path = name;
      return backup;
    }
    if (errno == EEXIST) continue;
    // Where hard links are missing, the old file steps aside for a moment instead.
    if (rename(target.c_str(), name.c_str()) != 0) FailOpen(errno, site, "replace", target);
    backup.path = name;
    backup.moved = true;
    return backup;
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

}  // namespace

void CreateTextFile(TextFile& file, std::string_view dosPath, CallSite site) {
  CheckBreak();
  file.hostPath = FollowLinks(CheckedHostPath(dosPath, site, "create"), site);
  file.start = file.used = 0;
  file.atEnd = false;

  struct stat old {};
  const bool replacing = lstat(file.hostPath.c_str(), &old) == 0;
  if (replacing) {
    if (S_ISDIR(old.st_mode)) Fail(5, site, "create", file.hostPath, "it is a directory");
    // Only a regular file is ever replaced: never a device, a pipe or a socket.
    if (!S_ISREG(old.st_mode)) Fail(5, site, "create", file.hostPath, "it is not a regular file");
    // Owner-write off is a DOS read-only attribute, which binds even root.
    if ((old.st_mode & S_IWUSR) == 0 || access(file.hostPath.c_str(), W_OK) != 0) {
      Fail(5, site, "create", file.hostPath, "the file is read-only");
    }
  }

  RemoveStaleTemporaries(file.hostPath);
  file.descriptor = CreateUncommitted(file.hostPath, file.tempPath, site);
  RememberPending(file.descriptor, file.tempPath);
  if (replacing) {
    TakeOwnerAndMode(file.descriptor, old, file.hostPath);
  } else {
    fchmod(file.descriptor, DefaultFileMode());
  }
}

void WriteText(TextFile& file, std::string_view bytes, CallSite site) {
  while (!bytes.empty()) {
    if (file.used == file.buffer.size()) FlushText(file, site);
    std::size_t n = std::min(bytes.size(), file.buffer.size() - file.used);
    std::memcpy(file.buffer.data() + file.used, bytes.data(), n);
    file.used += n;
    bytes.remove_prefix(n);
  }
}

void WriteLine(TextFile& file, std::string_view bytes, CallSite site) {
  WriteText(file, bytes, site);
  WriteText(file, "\r\n", site);
}

void CloseTextFile(TextFile& file, CallSite site) {
  CheckBreak();
  FlushText(file, site);
  // The file must be on the disk before it takes the old one's place.
  if (fsync(file.descriptor) != 0 && errno != EINVAL) {
    Fail(WriteErrorNumber(errno), site, "write", file.hostPath, std::strerror(errno));
  }
}

void CommitTextFile(TextFile& file, CallSite site) {
  TextFile* files[] = {&file};
  CommitTextFiles(files, site);
}

void CommitTextFiles(std::span<TextFile* const> files, CallSite site) {
  if (files.size() > kMaxPending) Fail(4, site, "replace", files[0]->hostPath, "too many files");
  for (TextFile* file : files) NameUncommitted(*file, site);

  const sigset_t hold = TerminatingSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &hold, &previous);
  // A break that came before this point still stops the run with the old files.
  CheckBreak();
  Backup backups[kMaxPending];
  for (std::size_t i = 0; i < files.size(); ++i) {
    TextFile& file = *files[i];
    // The last file needs no second name: when it fails, its old file is still in place.
    if (i + 1 < files.size()) backups[i] = BackUp(file.hostPath, site);
    if (rename(file.tempPath.c_str(), file.hostPath.c_str()) != 0) {
      const int error = errno;
      // All or nothing: the files already replaced get their old ones back.
      DropBackup(file.hostPath, backups[i]);
      for (std::size_t j = i; j-- > 0;) Restore(files[j]->hostPath, backups[j]);
      FailOpen(error, site, "replace", file.hostPath);
    }
  }
  SettleBreak();
  sigprocmask(SIG_SETMASK, &previous, nullptr);

  for (std::size_t i = 0; i < files.size(); ++i) {
    TextFile& file = *files[i];
    if (!backups[i].path.empty()) unlink(backups[i].path.c_str());  // now yesterday's file
    if (backups[i].descriptor >= 0) close(backups[i].descriptor);
    ForgetPending(file.descriptor);
    close(file.descriptor);
    file.descriptor = -1;
    file.tempPath.clear();
    // The new names must outlast a power cut as well as the data.
    SyncDirectoryOf(file.hostPath);
  }
}

void OpenTextFile(TextFile& file, std::string_view dosPath, CallSite site) {
  CheckBreak();
  file.hostPath = CheckedHostPath(dosPath, site, "open");
  file.tempPath.clear();
  file.start = file.used = 0;
  file.atEnd = false;
  OpenForReading(file.descriptor, file.hostPath, site);
}

ShortString<> ReadLine(TextFile& file, CallSite site) {
  ShortString<> line;
  while (!file.atEnd) {
    int c = NextByte(file, site);
    if (c < 0 || c == 0x1A) {
      file.atEnd = true;
    } else if (c == '\r') {
      if (file.start == file.used) FillText(file, site);
      if (file.start < file.used && file.buffer[file.start] == '\n') ++file.start;
      break;
    } else if (c == '\n') {
      break;
    } else {
      line.Append(static_cast<char>(c));
    }
  }
  return line;
}

void OpenRecordFile(RecordFile& file, std::string_view dosPath, std::size_t recordLength,
                    CallSite site) {
  CheckBreak();
  file.hostPath = CheckedHostPath(dosPath, site, "open");
  file.recordLength = recordLength;
  file.position = file.bufferFirst = 0;
  file.bufferRecords = 0;
  const off_t size = OpenForReading(file.descriptor, file.hostPath, site);
  file.recordCount = static_cast<std::uint64_t>(size) / recordLength;
  posix_fadvise(file.descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::uint64_t RecordCount(const RecordFile& file) {
  return file.recordCount;
}

void SeekRecord(RecordFile& file, std::uint64_t record) {
  file.position = record;
}

const char* ReadRecord(RecordFile& file, CallSite site) {
  if (file.position < file.bufferFirst || file.position >= file.bufferFirst + file.bufferRecords) {
    CheckBreak();
    // Read ahead as many whole records as the buffer holds.
    const std::size_t want = (file.buffer.size() / file.recordLength) * file.recordLength;
    const off_t offset = static_cast<off_t>(file.position * file.recordLength);
    std::size_t got = 0;
    while (got < want) {
      ssize_t n = pread(file.descriptor, file.buffer.data() + got, want - got,
                        offset + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) {
        CheckBreak();
        continue;
      }
      if (n < 0) Fail(100, site, "read", file.hostPath, std::strerror(errno));
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    file.bufferFirst = file.position;
    file.bufferRecords = got / file.recordLength;
    if (file.bufferRecords == 0) {
      Fail(100, site, "read", file.hostPath, "the file ends inside a record");
    }
  }
  const std::size_t offset = (file.position - file.bufferFirst) * file.recordLength;
  ++file.position;
  return file.buffer.data() + offset;
}

bool FindEntry(std::string_view dosName, unsigned attributeMask) {
  std::string path = HostPath(dosName);
  if (path.find('\0') != std::string::npos) return false;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode) && (attributeMask & kDirectoryEntry) == 0) return false;
  const std::string name = BaseNameOf(path);
  if (name.size() > 1 && name[0] == '.' && name != ".." && (attributeMask & kHiddenEntry) == 0) {
    return false;
  }
  return true;
}

void DiscardUncommittedFiles() {
  for (auto& slot : pending) {
    if (!slot.used) continue;
    if (slot.path[0] != '\0') unlink(slot.path);
    close(slot.descriptor);
    slot.used = false;
  }
}
