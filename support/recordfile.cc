// The record services of files.h: whole records of a file read in large
// blocks, on the caller's thread or on one of their own.
#include <algorithm>
#include <memory>
#include <string>
#ifndef MORVANE_HOST_DOS
#include <system_error>
#endif

#include "host/terminal.h"
#include "support/files-internal.h"
#include "support/files.h"

using namespace fileservice;

namespace {

// Reads whole records [first, last) of `file` into `buffer` of `bytes`, as
// many as fit; returns how many, or kFailed with `status` set, a file that
// ends sooner being error 100. `interrupted` runs when a signal cut a read
// short, before it is repeated.
long long ReadRecordsAt(const RecordFile& file, std::uint64_t first, std::uint64_t last,
                        char* buffer, std::size_t bytes, host::Status& status,
                        void (*interrupted)()) {
  const std::uint64_t fit = bytes / file.recordLength;
  const auto want = static_cast<std::size_t>(std::min(fit, last - first) * file.recordLength);
  const std::uint64_t offset = first * file.recordLength;
  std::size_t got = 0;
  while (got < want) {
    long long n =
        host::ReadFile(file.handle, buffer + got, want - got,
                       static_cast<long long>(offset) + static_cast<long long>(got), status);
    if (n == host::kInterrupted) {
      interrupted();
      continue;
    }
    if (n < 0) return host::kFailed;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < file.recordLength) {
    status = {100, "the file ends inside a record"};
    return host::kFailed;
  }
  return static_cast<long long>(got / file.recordLength);
}

#ifndef MORVANE_HOST_DOS
// The scan's own thread: no signal comes here, and a read cut short is
// simply repeated.
void VisitRecords(RecordScan* scan, const RecordFile* file, std::uint64_t last,
                  RecordVisitor visitor) {
  host::BlockSignalsInThisThread();
  std::unique_ptr<char[]> buffer(new char[RecordFile::kBufferBytes]);
  while (scan->next < last && !scan->stopping.load(std::memory_order_relaxed)) {
    long long count = ReadRecordsAt(*file, scan->next, last, buffer.get(), RecordFile::kBufferBytes,
                                    scan->status, [] {});
    if (count < 0) return;
    const std::size_t taken = visitor(buffer.get(), static_cast<std::size_t>(count));
    scan->next += taken;
    if (taken < static_cast<std::size_t>(count)) return;
  }
}
#endif

}  // namespace

void OpenRecordFile(RecordFile& file, std::string_view dosPath, std::size_t recordLength,
                    CallSite site) {
  CheckBreak();
  file.hostPath = CheckedHostName(dosPath, site, "open");
  file.recordLength = recordLength;
  file.position = 0;
  file.blockCount = file.blockNext = 0;
  file.recordCount = OpenCheckedForReading(file.handle, file.hostPath, site) / recordLength;
}

std::uint64_t RecordCount(const RecordFile& file) {
  return file.recordCount;
}

void SeekRecord(RecordFile& file, std::uint64_t record) {
  file.position = record;
  file.blockCount = file.blockNext = 0;
}

std::size_t NextRecords(RecordFile& file, std::uint64_t last, const char*& records, CallSite site) {
  if (file.position >= last) return 0;
  CheckBreak();
  host::Status status;
  long long count = ReadRecordsAt(file, file.position, last, file.buffer.data(), file.buffer.size(),
                                  status, CheckBreak);
  if (count < 0) Fail(status, site, "read", file.hostPath);
  file.position += static_cast<std::uint64_t>(count);
  records = file.buffer.data();
  return static_cast<std::size_t>(count);
}

namespace {

#ifdef MORVANE_HOST_DOS
// Reads the next block of records where DOS puts them; returns how many.
std::size_t NextBlock(RecordFile& file, std::uint64_t last, const CallSite& site) {
  CheckBreak();
  host::Status status;
  const long long got = host::ReadRecordBlock(
      file.handle, static_cast<std::uint32_t>(file.position * file.recordLength), file.recordLength,
      static_cast<std::size_t>(std::min<std::uint64_t>(last - file.position, 0xFFFF)),
      file.buffer.data(), file.buffer.size(), file.block, status);
  if (got < 0) Fail(status, site, "read", file.hostPath);
  if (static_cast<std::size_t>(got) < file.recordLength) {
    Fail(100, site, "read", file.hostPath, "the file ends inside a record");
  }
  file.position += file.block.count;
  return file.block.count;
}

// The first record of the block from `from` on that matches, or the count.
std::size_t FindInBlock(const RecordFile& file, std::size_t from, const host::RecordKey& key) {
  return host::FindRecord(file.block, from, file.recordLength, key);
}

const char* RecordInBlock(RecordFile& file, std::size_t index) {
  return host::RecordAt(file.block, index, file.recordLength, file.buffer.data());
}
#else
std::size_t NextBlock(RecordFile& file, std::uint64_t last, const CallSite& site) {
  const char* records;
  return NextRecords(file, last, records, site);
}

std::size_t FindInBlock(const RecordFile& file, std::size_t from, const host::RecordKey& key) {
  const char* record = file.buffer.data() + from * file.recordLength;
  for (; from < file.blockCount; ++from, record += file.recordLength) {
    if (host::KeyMatches(record, key)) break;
  }
  return from;
}

const char* RecordInBlock(RecordFile& file, std::size_t index) {
  return file.buffer.data() + index * file.recordLength;
}
#endif

}  // namespace

bool NextMatchingRecord(RecordFile& file, std::uint64_t last, const host::RecordKey& key,
                        const char*& record, CallSite site) {
  for (;;) {
    if (file.blockNext < file.blockCount) {
      const std::size_t found = FindInBlock(file, file.blockNext, key);
      if (found < file.blockCount) {
        file.blockNext = found + 1;
        record = RecordInBlock(file, found);
        return true;
      }
    }
    file.blockCount = file.blockNext = 0;
    if (file.position >= last) return false;
    file.blockCount = NextBlock(file, last, site);
  }
}

#ifdef MORVANE_HOST_DOS
// No threads here: the caller reads every record itself.
bool StartRecordScan(RecordScan&, const RecordFile&, std::uint64_t, std::uint64_t, RecordVisitor) {
  return false;
}

std::uint64_t FinishRecordScan(RecordScan& scan, CallSite) {
  return scan.next;
}

void StopRecordScan(RecordScan&) {}

RecordScan::~RecordScan() = default;
#else
bool StartRecordScan(RecordScan& scan, const RecordFile& file, std::uint64_t first,
                     std::uint64_t last, RecordVisitor visitor) {
  StopRecordScan(scan);  // one that a failure left behind
  scan.hostPath = file.hostPath;
  scan.next = first;
  scan.status = {};
  scan.stopping = false;
  try {
    scan.thread = std::thread(VisitRecords, &scan, &file, last, visitor);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

std::uint64_t FinishRecordScan(RecordScan& scan, CallSite site) {
  scan.thread.join();
  if (scan.status.Failed()) Fail(scan.status, site, "read", scan.hostPath);
  return scan.next;
}

void StopRecordScan(RecordScan& scan) {
  scan.stopping = true;
  if (scan.thread.joinable()) scan.thread.join();
}

RecordScan::~RecordScan() {
  StopRecordScan(*this);
}
#endif
