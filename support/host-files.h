// What a platform provides beneath the portable file services (files.cc):
// opening, reading and writing files, and the commit that puts new files in
// their targets' places. Each platform implements it in its own files:
// files-posix.cc and the rest, files-win32.cc and commit-win32.cc,
// files-dos.cc. Nothing here calls back into the portable code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TextFile;

namespace host {

// An open file: a descriptor or a handle, -1 for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The outcome of a file operation: a DOS error number (0 for success) and
// the host's own words for it.
struct Status {
  int number = 0;
  std::string reason;
  bool Failed() const { return number != 0; }
};
// The number of a wait (an open that blocks, a commit that waits its turn)
// cut short by a signal or the break key.
inline constexpr int kInterruptedNumber = -2;

// Reads and writes return the bytes moved, kFailed (with the status set) or
// kInterrupted, when the break key or a signal cut the call short.
inline constexpr long long kFailed = -1;
inline constexpr long long kInterrupted = -2;

// The host's name for a DOS path, for opening and for messages.
std::string HostName(std::string_view dosPath);

// Opens an existing file for reading. A directory is error 5; an open that
// blocks returns kInterruptedNumber when a signal comes.
Status OpenForReading(const std::string& hostName, FileHandle& handle, std::uint64_t& size);
// Reads at the current position, or at `offset` when it is not negative.
long long ReadFile(FileHandle handle, char* buffer, std::size_t count, long long offset,
                   Status& status);
long long WriteFile(FileHandle handle, const char* buffer, std::size_t count, Status& status);
// Puts what was written on the disk.
Status SyncFile(FileHandle handle);
void CloseFile(FileHandle handle);

// Begins the replacement of `file.hostPath` (a link's target from then on):
// checks that the target may be replaced and opens an uncommitted file
// beside it, which takes the old file's owner and mode. `notice` receives a
// line for the console when something could not be kept.
Status CreateUncommitted(TextFile& file, std::string& notice);
// Waits until no other run is committing the same files (POSIX: a lock on
// each target directory; Windows: a lock file beside the first target), then
// keeps the others waiting until this run's files are in place or it ends.
// The break key or a signal cuts the wait short with kInterruptedNumber.
Status LockTargetDirectories(std::span<TextFile* const> files);
// Puts closed files in their targets' places, all of them or none.
// Terminating signals wait meanwhile (HoldTermination).
Status ReplaceTogether(std::span<TextFile* const> files);
void HoldTermination();
void ReleaseTermination();
// Removes every file not yet committed. Safe in a signal handler.
void DiscardUncommitted();

// Removes what killed runs left beside the file `hostName`.
Status SweepUncommitted(const std::string& hostName);

// A run with more rights than the board's own account (root) takes on that
// account's rights, so that whoever controls the board cannot lead it
// further; MORVANE.CFG's name tells which board. Where it cannot, error 5.
Status TakeBoardRights(const std::string& configHostPath);

// DOS attributes of an entry (kReadOnlyEntry and the rest, files.h), or -1
// when there is none.
int EntryAttributes(const std::string& hostName);

}  // namespace host
