// File services on a POSIX host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/files.h"
#include "support/hostpath.h"

namespace {

// Files written under a temporary name and not yet committed. Fixed storage,
// so that a signal handler can remove them.
constexpr int kMaxPending = 4;
char pendingPaths[kMaxPending][PATH_MAX];
volatile bool pendingUsed[kMaxPending];

void RememberPending(const std::string& path) {
  for (int i = 0; i < kMaxPending; ++i) {
    if (!pendingUsed[i] && path.size() < PATH_MAX) {
      std::memcpy(pendingPaths[i], path.c_str(), path.size() + 1);
      pendingUsed[i] = true;
      return;
    }
  }
}

void ForgetPending(const std::string& path) {
  for (int i = 0; i < kMaxPending; ++i) {
    if (pendingUsed[i] && path == pendingPaths[i]) pendingUsed[i] = false;
  }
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
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and the rest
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

mode_t DefaultFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void FlushText(TextFile& file, const CallSite& site) {
  std::size_t done = 0;
  while (done < file.used) {
    ssize_t n = write(file.descriptor, file.buffer.data() + done, file.used - done);
    if (n < 0 && errno == EINTR) continue;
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

}  // namespace

void CreateTextFile(TextFile& file, std::string_view dosPath, CallSite site) {
  CheckBreak();
  file.hostPath = CheckedHostPath(dosPath, site, "create");
  file.start = file.used = 0;
  file.atEnd = false;

  mode_t mode = DefaultFileMode();
  struct stat info {};
  if (stat(file.hostPath.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) Fail(5, site, "create", file.hostPath, "it is a directory");
    // Owner-write off is a DOS read-only attribute, which binds even root.
    if ((info.st_mode & S_IWUSR) == 0 || access(file.hostPath.c_str(), W_OK) != 0) {
      Fail(5, site, "create", file.hostPath, "the file is read-only");
    }
    mode = info.st_mode & 07777;
    // Replace what a link points at, not the link itself.
    if (char* real = realpath(file.hostPath.c_str(), nullptr)) {
      file.hostPath = real;
      std::free(real);
    }
  }

  std::string pattern = DirectoryOf(file.hostPath) + "/." + BaseNameOf(file.hostPath) + ".XXXXXX";
  file.descriptor = mkstemp(pattern.data());
  if (file.descriptor < 0) FailOpen(errno, site, "create", file.hostPath);
  file.tempPath = pattern;
  RememberPending(file.tempPath);
  if (fchmod(file.descriptor, mode) != 0) FailOpen(errno, site, "create", file.hostPath);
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
  if (close(file.descriptor) != 0) {
    Fail(WriteErrorNumber(errno), site, "write", file.hostPath, std::strerror(errno));
  }
  file.descriptor = -1;
}

void CommitTextFile(TextFile& file, CallSite site) {
  if (rename(file.tempPath.c_str(), file.hostPath.c_str()) != 0) {
    FailOpen(errno, site, "replace", file.hostPath);
  }
  ForgetPending(file.tempPath);
  file.tempPath.clear();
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
      if (n < 0 && errno == EINTR) continue;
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
  for (int i = 0; i < kMaxPending; ++i) {
    if (pendingUsed[i]) {
      unlink(pendingPaths[i]);
      pendingUsed[i] = false;
    }
  }
}
