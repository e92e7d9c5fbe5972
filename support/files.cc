// File services over the host (host/filesystem.h, host/commit.h): text files with their
// buffering and line reading, the checks before a file is replaced, the
// all-or-nothing commit, the break key inside every loop, and the one place
// where a failed operation becomes a run-time error. Record files are in
// recordfile.cc.
#include "support/files.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "host/commit.h"
#include "host/filesystem.h"
#include "host/rights.h"
#include "host/status.h"
#include "host/traits.h"
#include "support/console.h"
#include "support/files-internal.h"

namespace fileservice {

[[noreturn]] void Fail(int number, const CallSite& site, const char* action,
                       const std::string& hostPath, std::string_view reason) {
  RunTimeError(number, site,
               std::string("cannot ") + action + " " + hostPath + ": " + std::string(reason));
}

[[noreturn]] void Fail(const host::Status& status, const CallSite& site, const char* action,
                       const std::string& hostPath) {
  Fail(status.number, site, action, hostPath, status.reason);
}

namespace {

// Only a plain file is read, and only a plain file replaced: what stands
// there otherwise is refused in the same words on every host.
host::Status RefuseOtherKinds(const host::TargetFacts& found) {
  if (found.device) return {5, "it is a device"};
  if (!found.exists) return {};
  if (found.directory) return {5, "it is a directory"};
  // Never a device, a pipe or a socket.
  if (!found.regular) return {5, "it is not a regular file"};
  return {};
}

}  // namespace

// A DOS path cannot hold a NUL byte; on the host it would silently cut the name.
std::string CheckedHostName(std::string_view dosPath, const CallSite& site, const char* action) {
  std::string name = host::HostName(dosPath);
  if (name.find('\0') != std::string::npos) {
    Fail(3, site, action, name.substr(0, name.find('\0')), "the name holds a NUL byte");
  }
  return name;
}

std::uint64_t OpenCheckedForReading(host::FileHandle& handle, std::string& hostPath,
                                    const CallSite& site) {
  if (handle != host::kNoFile) host::CloseFile(handle);
  handle = host::kNoFile;
  std::uint64_t size = 0;
  host::Status status;
  host::TargetFacts found;
  while ((status = host::OpenExisting(hostPath, handle, size, found)).number ==
         host::kInterruptedNumber) {
    CheckBreak();
  }
  if (!status.Failed()) status = RefuseOtherKinds(found);
  if (status.Failed()) Fail(status, site, "open", hostPath);
  return size;
}

}  // namespace fileservice

using namespace fileservice;

namespace {

// Makes `file` the one to read `dosPath` from its start, nothing buffered;
// what it held open is closed.
void ReadyToRead(TextFile& file, std::string_view dosPath, const CallSite& site) {
  if (file.handle != host::kNoFile) host::CloseFile(file.handle);
  file.handle = host::kNoFile;
  file.hostPath = CheckedHostName(dosPath, site, "open");
  file.tempPath.clear();
  file.start = file.used = 0;
  file.atEnd = false;
}

void FlushText(TextFile& file, const CallSite& site) {
  std::size_t done = 0;
  while (done < file.used) {
    host::Status status;
    long long n =
        host::WriteBytes(file.handle, file.buffer.data() + done, file.used - done, status);
    if (n == host::kInterrupted) {
      CheckBreak();
      continue;
    }
    if (n < 0) Fail(status, site, "write", file.hostPath);
    done += static_cast<std::size_t>(n);
  }
  file.used = 0;
  // The disk starts on a big bulletin while the rest is put together, so
  // that less is left for the sync before the commit. Measured: every 256
  // KiB saves about 5% on a board of 250,000 users; every 64 KiB costs more
  // calls than it saves.
  constexpr std::size_t kWriteBackBytes = std::size_t{256} * 1024;
  file.unstarted += done;
  if (file.unstarted >= kWriteBackBytes) {
    host::StartWriteBack(file.handle);
    file.unstarted = 0;
  }
}

void FillText(TextFile& file, const CallSite& site) {
  file.start = 0;
  file.used = 0;
  for (;;) {
    // A file that never ends (a device, a slow pipe) must still yield to the break key.
    CheckBreak();
    host::Status status;
    long long n = host::ReadBytes(file.handle, file.buffer.data(), file.buffer.size(), -1, status);
    if (n == host::kInterrupted) continue;
    if (n < 0) Fail(status, site, "read", file.hostPath);
    file.used = static_cast<std::size_t>(n);
    return;
  }
}

// Only a regular file is ever replaced, and only one that this run may write.
host::Status RefuseToReplace(const host::TargetFacts& target) {
  if (host::Status refusal = RefuseOtherKinds(target); refusal.Failed()) return refusal;
  if (!target.exists) return {};
  // Checked here on every host: not every file system refuses a read-only
  // file to a run with every right (root, wine, DOSBox).
  if (target.readOnly) return {5, "the file is read-only"};
  if (!target.writable) return {5, "access denied"};
  return {};
}

}  // namespace

void CreateTextFile(TextFile& file, std::string_view dosPath, CallSite site) {
  CheckBreak();
  file.hostPath = CheckedHostName(dosPath, site, "create");
  file.start = file.used = file.unstarted = 0;
  file.atEnd = false;
  host::TargetFacts target;
  host::Status status = host::InspectTarget(file, target);
  if (!status.Failed()) status = RefuseToReplace(target);
  if (!status.Failed()) {
    std::string notice;
    status = host::CreateUncommitted(file, notice);
    if (!notice.empty()) ConsoleWriteHostLine("morvane: " + notice);
  }
  if (status.Failed()) {
    if (file.directory != host::kNoFile) host::CloseFile(file.directory);
    file.directory = host::kNoFile;
    Fail(status, site, "create", file.hostPath);
  }
}

void WriteText(TextFile& file, std::string_view bytes, CallSite site) {
  if (bytes.size() <= file.buffer.size() - file.used) {  // the usual case: it fits
    std::memcpy(file.buffer.data() + file.used, bytes.data(), bytes.size());
    file.used += bytes.size();
    return;
  }
  while (!bytes.empty()) {
    if (file.used == file.buffer.size()) FlushText(file, site);
    std::size_t n = std::min(bytes.size(), file.buffer.size() - file.used);
    std::memcpy(file.buffer.data() + file.used, bytes.data(), n);
    file.used += n;
    bytes.remove_prefix(n);
  }
}

char* TextRoom(TextFile& file, std::size_t bytes, CallSite site) {
  assert(bytes <= file.buffer.size());
  if (bytes > file.buffer.size() - file.used) FlushText(file, site);
  return file.buffer.data() + file.used;
}

void WriteLine(TextFile& file, std::string_view bytes, CallSite site) {
  WriteText(file, bytes, site);
  WriteText(file, "\r\n", site);
}

void CloseTextFile(TextFile& file, CallSite site) {
  CheckBreak();
  FlushText(file, site);
}

void CommitTextFile(TextFile& file, CallSite site) {
  TextFile* files[] = {&file};
  CommitTextFiles(files, site);
}

namespace {

// Why rolling back left a target short of its old file.
std::string PutBackFailure(const host::UncommittedFile& file, const host::KeptFile& kept) {
  if (kept.name.empty()) return "; the new " + file.hostPath + " could not be taken away";
  return "; yesterday's " + file.hostPath + " could not be put back and is kept as " + kept.name;
}

// Puts the closed and synced files in their targets' places, all of them or
// none: when one cannot take its place (`failed`), those before it get their
// old files back and those after it go.
host::Status ReplaceTogether(std::span<host::UncommittedFile* const> files,
                             const host::UncommittedFile*& failed) {
  host::Status status;
  host::KeptFile kept[host::kMostFilesAtOnce];
  for (host::UncommittedFile* file : files) {
    status = host::ReadyUncommitted(*file);
    if (status.Failed()) {
      failed = file;
      break;
    }
  }
  std::size_t placed = 0;
  for (; !status.Failed() && placed < files.size(); ++placed) {
    host::UncommittedFile& file = *files[placed];
    failed = &file;
    // Where a rename replaces, the last file needs no second name for its
    // old one: if it cannot take its place, the old file is still there.
    if (!host::kRenameReplaces || placed + 1 < files.size()) {
      status = host::KeepOldFile(file, kept[placed]);
      if (status.Failed()) break;
    }
    status = host::PutInPlace(file, kept[placed]);
    if (status.Failed()) break;
  }
  if (status.Failed()) {
    for (std::size_t i = placed; i-- > 0;) {
      if (!host::PutBack(*files[i], kept[i])) status.reason += PutBackFailure(*files[i], kept[i]);
    }
    for (std::size_t i = placed; i < files.size(); ++i) host::DiscardUncommittedFile(*files[i]);
  } else {
    for (std::size_t i = 0; i < files.size(); ++i) host::DropKept(*files[i], kept[i]);
  }
  host::EndCommit(files);
  return status;
}

// One run at a time puts its files in place: overlapping runs never leave
// a pair made of two runs' files. Another run holds the lock for a moment;
// anyone who may read the directory can take it too, so the wait is bounded
// and the break key and the terminating signals end it as anywhere else.
void TakeCommitLock(std::span<host::UncommittedFile* const> files, const CallSite& site) {
  constexpr int kPollMs = 20;
  int waitedMs = 0;
  for (;;) {
    host::Status locked = host::LockTargetDirectories(files);
    if (!locked.Failed()) return;
    if (locked.number != host::kBusyNumber) Fail(locked, site, "replace", files[0]->hostPath);
    if (waitedMs >= kMostCommitWaitSeconds * 1000) {
      Fail(5, site, "replace", files[0]->hostPath,
           "waited " + std::to_string(kMostCommitWaitSeconds) + " seconds for " +
               (locked.reason.empty() ? std::string("its directory") : locked.reason) +
               ", which another process keeps locked");
    }
    CheckBreak();
    Wait(kPollMs);
    waitedMs += kPollMs;
  }
}

}  // namespace

void CommitTextFiles(std::span<TextFile* const> files, CallSite site) {
  if (files.empty()) return;
  if (files.size() > host::kMostFilesAtOnce) {
    Fail(4, site, "replace", files[0]->hostPath, "too many files written at once");
  }
  // Each file must be on the disk before it takes the old one's place. They
  // are synced only now, so that the disk writes all of them at once: the
  // disk is asked for every file's last blocks before the first sync waits,
  // so that they are written together and the later syncs find little left
  // (measured: 1-2% of a run, more on small boards).
  for (TextFile* file : files) host::StartWriteBack(file->handle);
  for (TextFile* file : files) {
    host::Status status = host::SyncFile(file->handle);
    if (status.Failed()) Fail(status, site, "write", file->hostPath);
  }
  // The host's part of each file, for the host's steps.
  host::UncommittedFile* hostFiles[host::kMostFilesAtOnce];
  std::copy(files.begin(), files.end(), hostFiles);
  const std::span<host::UncommittedFile* const> uncommitted(hostFiles, files.size());
  TakeCommitLock(uncommitted, site);
  // The one sweep of what killed runs left beside the targets, inside the
  // lock: no other run's second name for an old file exists meanwhile.
  for (host::UncommittedFile* file : uncommitted) host::SweepUncommitted(*file);
  host::HoldTermination();
  // A break that came before this point still stops the run with the old files.
  CheckBreak();
  const host::UncommittedFile* failed = uncommitted[0];
  host::Status status = ReplaceTogether(uncommitted, failed);
  if (status.Failed()) Fail(status, site, "replace", failed->hostPath);
  SettleBreak();
  host::ReleaseTermination();
}

void OpenTextFile(TextFile& file, std::string_view dosPath, CallSite site) {
  CheckBreak();
  ReadyToRead(file, dosPath, site);
  OpenCheckedForReading(file.handle, file.hostPath, site);
}

ShortString<> ReadLine(TextFile& file, CallSite site) {
  ShortString<> line;
  while (!file.atEnd) {
    if (file.start == file.used) {
      FillText(file, site);
      if (file.used == 0) {
        file.atEnd = true;
        break;
      }
    }
    // The line's bytes in the buffer are taken in one piece, up to its end.
    const char* const from = file.buffer.data() + file.start;
    const char* const to = file.buffer.data() + file.used;
    const char* at = from;
    while (at != to && *at != '\r' && *at != '\n' && *at != '\x1A') ++at;
    line.Append(std::string_view(from, static_cast<std::size_t>(at - from)));
    file.start += static_cast<std::size_t>(at - from);
    if (at == to) continue;
    ++file.start;
    if (*at == '\x1A') {
      file.atEnd = true;
      break;
    }
    if (*at == '\r') {  // and its LF, if one follows
      if (file.start == file.used) FillText(file, site);
      if (file.start < file.used && file.buffer[file.start] == '\n') ++file.start;
    }
    break;
  }
  return line;
}

bool FindEntry(std::string_view dosName, unsigned attributeMask, CallSite site) {
  std::string name = host::HostName(dosName);
  if (name.find('\0') != std::string::npos) return false;
  host::Status status;
  const int attributes = host::EntryAttributes(name, status);
  if (status.Failed()) Fail(status, site, "open", name);
  if (attributes < 0) return false;
  // Plain files always count; hidden, system and directory entries only when asked for.
  constexpr unsigned kSpecial = kHiddenEntry | kSystemEntry | kDirectoryEntry;
  return (static_cast<unsigned>(attributes) & kSpecial & ~attributeMask) == 0;
}

void SweepLeftovers(std::string_view dosPath, CallSite site) {
  host::UncommittedFile target;
  target.hostPath = CheckedHostName(dosPath, site, "open");
  host::Status status = host::SweepUncommitted(target);
  if (status.Failed()) Fail(status, site, "open", target.hostPath);
}

void TakeBoardRights(std::string_view configDosName, bool readsConfiguration,
                     TextFile& configuration, CallSite site) {
  ReadyToRead(configuration, configDosName, site);
  host::TargetFacts found;
  host::Status status = host::TakeAccountRights(
      configuration.hostPath, readsConfiguration ? &configuration.handle : nullptr, found);
  if (!status.Failed()) status = RefuseOtherKinds(found);
  if (status.Failed()) Fail(status, site, "open", configuration.hostPath);
}
