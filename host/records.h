// The record services beneath the portable record files (recordfile.cc):
// blocks of fixed-size records read from a file, and the records in them
// that match a key. A host that reads records where they are tested gives
// them its way (files-dos.cc); the others share the default built on reading
// (records-read.cc). Nothing here calls back into the portable code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/filesystem.h"
#include "host/status.h"

namespace host {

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

// Whole records as the host holds them after a read: in the program's
// memory, or where only the host reaches them (DOS: outside the data
// segment).
struct RecordBlock {
  const char* records = nullptr;  // the first record, in the program's memory
  std::uint32_t place = 0;        // or where it is, in the host's own terms
  std::size_t count = 0;          // whole records held
};

// Reads the records of `length` bytes from byte `offset` of the file on, at
// most `most` of them, into a block of the host's own or into `spare`
// (`spareBytes`); returns the bytes read, which may end inside a record, 0 at
// the end, kFailed with `status` set, or kInterrupted when a signal cut the
// read short: then nothing is held, and the same read may be asked again.
long long ReadRecordBlock(FileHandle handle, std::uint64_t offset, std::size_t length,
                          std::size_t most, char* spare, std::size_t spareBytes, RecordBlock& block,
                          Status& status);
// The first record of the block from `from` on that matches `key`, or
// block.count when none does.
std::size_t FindRecord(const RecordBlock& block, std::size_t from, std::size_t length,
                       const RecordKey& key);
// The record `index` of the block, of `length` bytes: where it lies, when the
// caller can read it there, or else copied to `to`. The read's `spare` will do
// as `to`: a record is copied only out of a block of the host's own.
const char* RecordAt(const RecordBlock& block, std::size_t index, std::size_t length, char* to);

}  // namespace host
