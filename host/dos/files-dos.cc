// The file host on real-mode DOS.
//
// DOS paths are the system's own. DOS cannot replace a file in one step, so
// a new file is written beside its target under a name derived from the
// target's, the first character of its extension made '$' (BULLET2.$LR for
// BULLET2.CLR), and committed; the target then moves to its backup name, '~'
// in the same place (BULLET2.~LR), the new file takes the target's name, and
// only then does the backup go. A run that stops between those steps leaves
// names from which the next one can tell what happened (SweepUncommitted): a
// backup without its target is put back, anything else derived is removed.
// DOS runs one program at a time and sends it no signals, so nothing needs
// locking or holding off.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "host/commit.h"
#include "host/dos/crt/bios.h"
#include "host/dos/crt/dosapi.h"
#include "host/dos/farscan.h"
#include "host/dos/readahead.h"
#include "host/dos/status-dos.h"
#include "host/dos/writebehind.h"
#include "host/filesystem.h"
#include "host/records.h"
#include "host/rights.h"
#include "host/status.h"

namespace {

constexpr char kNewMark = '$';
constexpr char kBackupMark = '~';
// A DOS path, zero-terminated, is at most 128 bytes.
constexpr std::size_t kMostPath = 127;
constexpr std::uint16_t kAllEntries = 0x3F;  // every attribute bit, the volume label's too
constexpr std::uint16_t kReadOnly = 0x01;
constexpr std::uint16_t kDirectory = 0x10;
// What a replaced file passes on to its successor: hidden, system, archive.
constexpr std::uint16_t kKeptAttributes = 0x02 | 0x04 | 0x20;

// Files written but not yet in place: removed when the run ends early.
struct Pending {
  bool used = false;
  bool open = false;
  std::uint16_t handle = 0;
  bool replaces = false;         // there was a target when it was created
  std::uint16_t attributes = 0;  // the target's then, those it passes on
  char name[kMostPath + 1] = {};
};
Pending pending[host::kMostFilesAtOnce];

// Reads at an offset (the records) come through a block of their own, far
// bigger than the data segment has room for: in DOSBox each DOS read costs
// about 0.6 ms whatever its size, and the records are read in order.
dos::ReadAhead readAhead;
// Writes go through a block of their own for the same reason: a bulletin is
// written out 32 KB at a time instead of 2 KB.
dos::WriteBehind writeBehind;

// Writes out what writeBehind holds for `handle`.
host::Status FlushHeld(std::uint16_t handle) {
  std::uint16_t written, held;
  const dos::Error error = writeBehind.Flush(handle, written, held);
  if (error != 0 || written < held) return dos::WriteStatus(error);
  return {};
}

// The status for a DOS error from opening, creating, renaming or deleting.
host::Status Error(dos::Error error) {
  return dos::ErrorStatus(error, 5);
}

// The position of the extension's first character in `path`, or npos when
// the name has no dot.
std::size_t ExtensionAt(const std::string& path) {
  // One pass from the end: the library's find_last_of tests each byte
  // against each separator through a call.
  for (std::size_t at = path.size(); at > 0; --at) {
    const char c = path[at - 1];
    if (c == '.') return at;
    if (c == '\\' || c == '/' || c == ':') break;
  }
  return std::string::npos;
}

// The name derived from `path` with the extension's first character `mark`.
std::string Derived(const std::string& path, char mark) {
  const std::size_t at = ExtensionAt(path);
  if (at == std::string::npos) return path + '.' + mark;
  std::string derived = path;
  if (at == derived.size()) {
    derived += mark;
  } else {
    derived[at] = mark;
  }
  return derived;
}

// The length of the name Derived gives, without putting it together.
std::size_t DerivedLength(const std::string& path) {
  const std::size_t at = ExtensionAt(path);
  return path.size() + (at == std::string::npos ? 2 : at == path.size() ? 1 : 0);
}

// Derived's name in place, zero-terminated, for a DOS call: empty when it
// is longer than a DOS path, which no DOS call would find.
struct DerivedName {
  char text[kMostPath + 1];
  DerivedName(const std::string& path, char mark) {
    const std::size_t at = ExtensionAt(path);
    const std::size_t length = DerivedLength(path);
    text[length > kMostPath ? 0 : length] = '\0';
    if (length > kMostPath) return;
    std::memcpy(text, path.data(), path.size());
    if (at == std::string::npos) text[path.size()] = '.';
    text[at == std::string::npos ? path.size() + 1 : at] = mark;
  }
  bool Empty() const { return text[0] == '\0'; }
};

// A name that is itself derived cannot have names derived from it.
bool IsDerived(const std::string& path) {
  const std::size_t at = ExtensionAt(path);
  return at != std::string::npos && at < path.size() &&
         (path[at] == kNewMark || path[at] == kBackupMark);
}

bool Exists(const std::string& path, std::uint16_t& attributes) {
  return dos::GetAttributes(path.c_str(), attributes) == 0;
}

bool Exists(const std::string& path) {
  std::uint16_t attributes;
  return Exists(path, attributes);
}

// A run that stopped between moving its target aside and putting the new
// file in its place left the target's old file under its second name alone:
// it gets its name back, before anything is told about the target.
void PutBackLoneBackup(const std::string& path) {
  if (IsDerived(path) || Exists(path)) return;
  const DerivedName backup(path, kBackupMark);
  std::uint16_t attributes;
  if (!backup.Empty() && dos::GetAttributes(backup.text, attributes) == 0) {
    dos::Rename(backup.text, path.c_str());
  }
}

// True when the existing entry `path` is a device (CON, NUL, PRN...); false
// when it is a file or does not open. `error` is 4 when no handle was free
// to tell, which is too many open files here as at any open.
bool IsDevice(const std::string& path, dos::Error& error) {
  std::uint16_t handle, info = 0;
  error = dos::Open(path.c_str(), dos::kReadOnly, handle);
  if (error != 0) return false;
  const bool device = dos::GetDeviceInfo(handle, info) == 0 && (info & dos::kIsDevice);
  dos::Close(handle);
  return device;
}

// The file stays pending, closed, until it is in place.
void MarkClosed(std::uint16_t handle) {
  for (Pending& slot : pending) {
    if (slot.used && slot.open && slot.handle == handle) slot.open = false;
  }
}

// The pending file of that name, or nullptr.
Pending* PendingNamed(const std::string& name) {
  for (Pending& slot : pending) {
    if (slot.used && name == slot.name) return &slot;
  }
  return nullptr;
}

void Forget(const std::string& name) {
  for (Pending& slot : pending) {
    if (slot.used && name == slot.name) slot = {};
  }
}

}  // namespace

namespace host {

std::string HostName(std::string_view dosPath) {
  return std::string(dosPath);
}

Status OpenExisting(std::string& hostName, FileHandle& handle, std::uint64_t& size,
                    TargetFacts& found) {
  std::uint16_t attributes;
  if (Exists(hostName, attributes) && (attributes & kDirectory)) {
    found.exists = found.directory = true;
    return {};
  }
  std::uint16_t opened;
  if (dos::Error error = dos::Open(hostName.c_str(), dos::kReadOnly, opened)) return Error(error);
  std::uint16_t info = 0;
  if (dos::GetDeviceInfo(opened, info) == 0 && (info & dos::kIsDevice)) {
    dos::Close(opened);
    found.exists = found.device = true;
    return {};
  }
  std::uint32_t end = 0, start = 0;
  if (dos::Error error = dos::Seek(opened, 0, dos::kFromEnd, end);
      error != 0 || (error = dos::Seek(opened, 0, dos::kFromStart, start)) != 0) {
    dos::Close(opened);
    return Error(error);
  }
  handle = opened;
  size = end;
  return {};
}

long long ReadBytes(FileHandle handle, char* buffer, std::size_t count, long long offset,
                    Status& status) {
  const auto file = static_cast<std::uint16_t>(handle);
  std::size_t done = 0;
  while (done < count) {
    const auto want = static_cast<std::uint16_t>(std::min<std::size_t>(count - done, 0x8000));
    std::uint16_t got = 0;
    const dos::Error error = offset < 0
                                 ? dos::Read(file, buffer + done, want, got)
                                 : readAhead.ReadAt(file, static_cast<std::uint32_t>(offset) + done,
                                                    buffer + done, want, got);
    if (error != 0) {
      status = dos::ErrorStatus(error, 100);
      return kFailed;
    }
    done += got;
    if (got < want) break;
  }
  return static_cast<long long>(done);
}

// A block is where DOS read it, in memory outside the data segment when DOS
// has some to give: its place is its segment and its offset there, even in
// the data segment.
long long ReadRecordBlock(FileHandle handle, std::uint64_t offset, std::size_t length,
                          std::size_t most, char* spare, std::size_t spareBytes, RecordBlock& block,
                          Status& status) {
  std::uint16_t got = 0, segment = 0, at = 0;
  const std::uint32_t bytes =
      static_cast<std::uint32_t>(std::min<std::size_t>(most, 0xFFFF / length) * length);
  if (const dos::Error error = readAhead.ReadInPlace(
          static_cast<std::uint16_t>(handle), static_cast<std::uint32_t>(offset), bytes,
          static_cast<std::uint16_t>(length), spare,
          static_cast<std::uint16_t>(std::min<std::size_t>(spareBytes, 0xFFF0)), segment, at,
          got)) {
    status = dos::ErrorStatus(error, 100);
    return kFailed;
  }
  block.place = static_cast<std::uint32_t>(segment) << 16 | at;
  block.count = got / length;
  return got;
}

std::size_t FindRecord(const RecordBlock& block, std::size_t from, std::size_t length,
                       const RecordKey& key) {
  const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>(key.bytes[0]) |
                                               static_cast<unsigned char>(key.bytes[1]) << 8);
  return FarFindRecord(static_cast<std::uint16_t>(block.place >> 16),
                       static_cast<std::uint16_t>(block.place), from, block.count, length,
                       key.offset, key.length, word);
}

const char* RecordAt(const RecordBlock& block, std::size_t index, std::size_t length, char* to) {
  const auto segment = static_cast<std::uint16_t>(block.place >> 16);
  const auto offset =
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(block.place) + index * length);
  if (segment == dos::DataSegment()) {
    // A near pointer is the offset in the data segment, nothing more.
    return reinterpret_cast<const char*>(  // NOLINT(performance-no-int-to-ptr)
        static_cast<std::uintptr_t>(offset));
  }
  dos::CopyFromSegment(segment, offset, to, static_cast<std::uint16_t>(length));
  return to;
}

long long WriteBytes(FileHandle handle, const char* buffer, std::size_t count, Status& status) {
  std::size_t done = 0;
  while (done < count) {
    const auto want = static_cast<std::uint16_t>(std::min<std::size_t>(count - done, 0x8000));
    std::uint16_t written = 0;
    if (dos::Error error =
            writeBehind.Write(static_cast<std::uint16_t>(handle), buffer + done, want, written)) {
      status = dos::WriteStatus(error);
      return kFailed;
    }
    // DOS stores what fits and says nothing more: the disk is full.
    if (written < want) {
      status = dos::WriteStatus(0);
      return kFailed;
    }
    done += written;
  }
  return static_cast<long long>(done);
}

Status SyncFile(FileHandle handle) {
  if (Status held = FlushHeld(static_cast<std::uint16_t>(handle)); held.Failed()) return held;
  if (dos::Error error = dos::Commit(static_cast<std::uint16_t>(handle))) {
    Status status = dos::ErrorStatus(error, 101);
    status.reason.insert(0, "cannot commit: ");
    return status;
  }
  return {};
}

// DOS writes through its buffers as they fill; the commit does the rest.
void StartWriteBack(FileHandle) {}

void CloseFile(FileHandle handle) {
  readAhead.Forget(static_cast<std::uint16_t>(handle));
  writeBehind.Forget(static_cast<std::uint16_t>(handle));
  dos::Close(static_cast<std::uint16_t>(handle));
}

Status InspectTarget(UncommittedFile& file, TargetFacts& target) {
  const std::string& path = file.hostPath;
  if (IsDerived(path))
    return {5, "an extension beginning with $ or ~ is kept for unfinished files"};
  if (DerivedLength(path) > kMostPath) return {3, "the path is too long"};
  PutBackLoneBackup(path);
  std::uint16_t attributes;
  target.exists = Exists(path, attributes);
  if (target.exists) {
    target.directory = (attributes & kDirectory) != 0;
    // DOSBox lets a read-only file be opened for writing: the attribute is
    // what counts.
    target.readOnly = (attributes & kReadOnly) != 0;
  }
  if (!target.directory) {
    dos::Error error = 0;
    target.device = IsDevice(path, error);
    if (error == 4) return Error(error);
  }
  return {};
}

Status CreateUncommitted(UncommittedFile& file, std::string& /*notice*/) {
  std::string temporary = Derived(file.hostPath, kNewMark);
  Pending* slot = nullptr;
  for (Pending& candidate : pending) {
    if (!candidate.used) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr) return {4, "too many files written at once"};
  // The new file takes the old one's hidden, system and archive attributes
  // from the start (DOSBox keeps only those given at creation), and again once
  // in place (DOS sets the archive attribute of a file written to).
  std::uint16_t old = 0;
  const bool replaces = Exists(file.hostPath, old);
  old &= kKeptAttributes;
  std::uint16_t handle;
  dos::Delete(temporary.c_str());  // what a killed run left under this name
  if (dos::Error error = dos::Create(temporary.c_str(), old, handle)) return Error(error);
  // Set member by member: the slot's name is written once, not cleared and
  // copied first.
  slot->used = slot->open = true;
  slot->handle = handle;
  slot->replaces = replaces;
  slot->attributes = old;
  std::memcpy(slot->name, temporary.c_str(), temporary.size() + 1);
  file.handle = handle;
  file.tempPath = std::move(temporary);
  return {};
}

// Nothing else runs meanwhile on DOS.
Status LockTargetDirectories(std::span<UncommittedFile* const>) {
  return {};
}

Status ReadyUncommitted(UncommittedFile& file) {
  const auto handle = static_cast<std::uint16_t>(file.handle);
  Status held = FlushHeld(handle);
  writeBehind.Forget(handle);
  MarkClosed(handle);
  file.handle = kNoFile;
  if (held.Failed()) {
    dos::Close(handle);
    return held;
  }
  if (dos::Error error = dos::Close(handle)) {
    Status status = dos::ErrorStatus(error, 101);
    status.reason.insert(0, "cannot close: ");
    return status;
  }
  return {};
}

Status KeepOldFile(const UncommittedFile& file, KeptFile& kept) {
  const std::string& target = file.hostPath;
  if (!Exists(target)) return {};
  const std::string backup = Derived(target, kBackupMark);
  dos::Delete(backup.c_str());  // a stale one: the sweep keeps only a lone backup
  if (dos::Error error = dos::Rename(target.c_str(), backup.c_str())) return Error(error);
  kept.name = backup;
  return {};
}

Status PutInPlace(UncommittedFile& file, KeptFile& kept) {
  if (dos::Error error = dos::Rename(file.tempPath.c_str(), file.hostPath.c_str())) {
    if (!kept.name.empty()) dos::Rename(kept.name.c_str(), file.hostPath.c_str());
    kept = {};
    return Error(error);
  }
  // One slot holds each name: found once, then forgotten.
  if (Pending* slot = PendingNamed(file.tempPath); slot != nullptr) {
    if (slot->replaces) dos::SetAttributes(file.hostPath.c_str(), slot->attributes);
    *slot = {};
  }
  file.tempPath.clear();
  return {};
}

bool PutBack(const UncommittedFile& file, KeptFile& kept) {
  const dos::Error removed = dos::Delete(file.hostPath.c_str());
  if (kept.name.empty()) return removed == 0;
  // The new file must go first: DOS renames only to a free name.
  if (dos::Rename(kept.name.c_str(), file.hostPath.c_str()) != 0) return false;
  kept = {};
  return true;
}

void DropKept(const UncommittedFile& /*file*/, KeptFile& kept) {
  if (!kept.name.empty()) dos::Delete(kept.name.c_str());
  kept = {};
}

void DiscardUncommittedFile(UncommittedFile& file) {
  if (file.handle != kNoFile) {
    writeBehind.Forget(static_cast<std::uint16_t>(file.handle));
    dos::Close(static_cast<std::uint16_t>(file.handle));
  }
  file.handle = kNoFile;
  if (!file.tempPath.empty()) {
    dos::Delete(file.tempPath.c_str());
    Forget(file.tempPath);
  }
  file.tempPath.clear();
}

// DOS has no directory of its own to put on the disk, and no other run to
// wait for.
void EndCommit(std::span<UncommittedFile* const>) {}

// No signal can come between the steps.
void HoldTermination() {}
void ReleaseTermination() {}

void DiscardUncommitted() {
  for (Pending& slot : pending) {
    if (!slot.used) continue;
    writeBehind.Forget(slot.handle);
    if (slot.open) dos::Close(slot.handle);
    dos::Delete(slot.name);
    slot = {};
  }
}

Status SweepUncommitted(const UncommittedFile& file) {
  const std::string& hostName = file.hostPath;
  if (IsDerived(hostName)) return {};
  PutBackLoneBackup(hostName);
  // Names too long for DOS: none of them can be on the disk.
  const DerivedName backup(hostName, kBackupMark);
  if (backup.Empty()) return {};
  std::uint16_t attributes;
  if (dos::GetAttributes(backup.text, attributes) == 0) {
    dos::Delete(backup.text);  // the target is there: a stale one
  }
  const DerivedName temporary(hostName, kNewMark);
  if (file.tempPath != temporary.text) dos::Delete(temporary.text);
  return {};
}

// One user, one program at a time: no other rights to take on.
Status TakeAccountRights(std::string&, FileHandle*, TargetFacts&) {
  return {};
}

int EntryAttributes(const std::string& hostName, Status&) {
  dos::FindData found{};
  if (dos::FindFirst(hostName.c_str(), kAllEntries, found) != 0) return -1;
  return found.attributes;
}

}  // namespace host
