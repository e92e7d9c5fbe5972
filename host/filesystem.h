// The file system beneath the portable file services (files.cc,
// recordfile.cc): names, opening, reading, writing and syncing files, and
// what stands at a name. Each host implements it in its own files:
// files-posix.cc and the rest of host/posix/, files-win32.cc, files-dos.cc.
// The record services are in records.h, the steps of the commit in commit.h.
// Nothing here calls back into the portable code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/status.h"

namespace host {

// An open file: a descriptor or a handle, -1 for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Reads and writes return the bytes moved, kFailed (with the status set) or
// kInterrupted, when the break key or a signal cut the call short.
inline constexpr long long kFailed = -1;
inline constexpr long long kInterrupted = -2;

// The host's name for a DOS path, for opening and for messages.
std::string HostName(std::string_view dosPath);

// What stands at a name: the facts from which the portable code decides what
// it reads or replaces, and in what words it refuses.
struct TargetFacts {
  bool exists = false;
  bool directory = false;
  bool device = false;    // a device's name (CON, NUL), where the host has them
  bool regular = true;    // a plain file: not a device, a pipe or a socket
  bool readOnly = false;  // the DOS read-only attribute (POSIX: the owner-write bit off)
  bool writable = true;   // this run may replace it
};

// Opens an existing file for reading when it is a plain file. When something
// else stands there, `found` says what (a directory, a device, another kind)
// and nothing is left open. `hostName` becomes the name as found there, where
// the host finds names in another letter case or through links. An open that
// blocks returns kInterruptedNumber when a signal comes.
Status OpenExisting(std::string& hostName, FileHandle& handle, std::uint64_t& size,
                    TargetFacts& found);
// Reads at the current position, or at `offset` when it is not negative.
long long ReadBytes(FileHandle handle, char* buffer, std::size_t count, long long offset,
                    Status& status);
long long WriteBytes(FileHandle handle, const char* buffer, std::size_t count, Status& status);
// Asks the disk to start taking what was written, without waiting for it;
// only advice, where the host has it.
void StartWriteBack(FileHandle handle);
// Puts what was written on the disk.
Status SyncFile(FileHandle handle);
void CloseFile(FileHandle handle);

// Directory entry kinds, as in a DOS attribute mask.
enum : unsigned {
  kReadOnlyEntry = 0x01,
  kHiddenEntry = 0x02,
  kSystemEntry = 0x04,
  kVolumeLabel = 0x08,
  kDirectoryEntry = 0x10,
  kArchiveEntry = 0x20,
};

// DOS attributes of an entry (kReadOnlyEntry and the rest), or -1 when there
// is none, or when the host could not tell (`status` then says why).
int EntryAttributes(const std::string& hostName, Status& status);

}  // namespace host
