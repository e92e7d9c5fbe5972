// What a platform provides beneath the portable file services (files.cc):
// opening, reading and writing files, and the commit that puts new files in
// their targets' places. Each platform implements it in its own files:
// files-posix.cc and the rest, files-win32.cc and commit-win32.cc,
// files-dos.cc. The steps of the commit are in commit.h. Nothing here calls
// back into the portable code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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
// The number of a wait (an open that blocks) cut short by a signal or the
// break key.
inline constexpr int kInterruptedNumber = -2;
// The number of a lock that another process holds at the moment.
inline constexpr int kBusyNumber = -3;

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
long long ReadFile(FileHandle handle, char* buffer, std::size_t count, long long offset,
                   Status& status);

// Picks records out of a file by one field stored as a length byte and its
// characters: a record matches when the field's length, cut to the key's, is
// the key's, and the field starts with the key's characters ("03" picks
// "03/06/70"; a key of no characters picks an empty field).
struct RecordKey {
  std::size_t offset = 0;  // of the field's length byte in the record
  std::size_t length = 0;  // 0 to 2
  char bytes[2] = {};
};
inline bool KeyMatches(const char* record, const RecordKey& key) {
  const char* field = record + key.offset;
  const auto stored = static_cast<unsigned char>(field[0]);
  if (key.length == 2) return stored >= 2 && field[1] == key.bytes[0] && field[2] == key.bytes[1];
  const std::size_t length = stored < 2 ? stored : 2;
  return length == key.length && (length == 0 || field[1] == key.bytes[0]);
}

#ifdef MORVANE_HOST_DOS
// DOS reads records where they are tested, and copies only those that match
// into the data segment: a block outside it when DOS has one to give.
struct RecordBlock {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;  // of the first record in the segment
  std::size_t count = 0;     // whole records held
};
// Reads the records of `length` bytes from byte `offset` of the file on, at
// most `most` of them, into the host's block, or into `spare` (`spareBytes`)
// when it has none; returns the bytes read, which may end inside a record,
// 0 at the end, or kFailed.
long long ReadRecordBlock(FileHandle handle, std::uint32_t offset, std::size_t length,
                          std::size_t most, char* spare, std::size_t spareBytes, RecordBlock& block,
                          Status& status);
// The first record of the block from `from` on that matches `key`, or
// block.count when none does.
std::size_t FindRecord(const RecordBlock& block, std::size_t from, std::size_t length,
                       const RecordKey& key);
// The record `index` of the block, of `length` bytes, copied into the data
// segment at `to` unless it is there already; returns where it is.
const char* RecordAt(const RecordBlock& block, std::size_t index, std::size_t length, char* to);
#endif
long long WriteFile(FileHandle handle, const char* buffer, std::size_t count, Status& status);
// Asks the disk to start taking what was written, without waiting for it;
// only advice, where the host has it.
void StartWriteBack(FileHandle handle);
// Puts what was written on the disk.
Status SyncFile(FileHandle handle);
void CloseFile(FileHandle handle);

// A run with more rights than the board's own account (root) takes on the
// rights of the one account that may change what it follows, so that
// whoever controls the board cannot lead it further; where root alone may,
// it keeps root's. MORVANE.CFG's name tells which board; `configHostPath`
// becomes the name as found. A nightly run (`configuration` given) reads the
// file, so the file counts too, and the run gets it back open in
// `configuration`, as it was judged; what stands there instead is told in
// `found`. Where more than one account may change what the run follows,
// error 5. On any other run, nothing happens.
Status TakeAccountRights(std::string& configHostPath, FileHandle* configuration,
                         TargetFacts& found);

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
