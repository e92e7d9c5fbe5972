// The record services (records.h) of a host that reads records into memory,
// as every host but DOS does: a block is read into the caller's spare room
// with positional reads, and its records are tested where they lie.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/filesystem.h"
#include "host/records.h"

namespace host {

long long ReadRecordBlock(FileHandle handle, std::uint64_t offset, std::size_t length,
                          std::size_t most, char* spare, std::size_t spareBytes, RecordBlock& block,
                          Status& status) {
  block = {};
  const std::size_t want = std::min(most, spareBytes / length) * length;
  std::size_t got = 0;
  while (got < want) {
    const long long n =
        ReadBytes(handle, spare + got, want - got,
                  static_cast<long long>(offset) + static_cast<long long>(got), status);
    if (n < 0) return n;  // failed, or interrupted: read again from the start
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  block.records = spare;
  block.count = got / length;
  return static_cast<long long>(got);
}

std::size_t FindRecord(const RecordBlock& block, std::size_t from, std::size_t length,
                       const RecordKey& key) {
  const char* record = block.records + from * length;
  for (; from < block.count; ++from, record += length) {
    if (KeyMatches(record, key)) break;
  }
  return from;
}

const char* RecordAt(const RecordBlock& block, std::size_t index, std::size_t length, char*) {
  return block.records + index * length;
}

}  // namespace host
