// The record services of files.h over the host's (host/records.h): whole
// records of a file read in large blocks, those that match a key picked out,
// on the caller's thread or on one of their own.
#include <algorithm>
#include <memory>
#include <string>

#include "host/process.h"
#include "host/records.h"
#include "support/files-internal.h"
#include "support/files.h"

using namespace fileservice;

namespace {

// Reads the block of whole records from `first` on, up to `last`, into the
// host's block or `spare`; returns the bytes read, kFailed with `status` set
// (a file that ends inside a record is error 100) or kInterrupted.
long long ReadBlock(const RecordFile& file, std::uint64_t first, std::uint64_t last, char* spare,
                    std::size_t spareBytes, host::RecordBlock& block, host::Status& status) {
  // At most 65,535 records a call, more than any host's block holds.
  const long long got =
      host::ReadRecordBlock(file.handle, first * file.recordLength, file.recordLength,
                            static_cast<std::size_t>(std::min<std::uint64_t>(last - first, 0xFFFF)),
                            spare, spareBytes, block, status);
  if (got >= 0 && static_cast<std::size_t>(got) < file.recordLength) {
    status = {100, "the file ends inside a record"};
    return host::kFailed;
  }
  return got;
}

// Reads the next block of records for NextMatchingRecord.
void NextBlock(RecordFile& file, std::uint64_t last, const CallSite& site) {
  for (;;) {
    CheckBreak();
    host::Status status;
    const long long got = ReadBlock(file, file.position, last, file.buffer.data(),
                                    file.buffer.size(), file.block, status);
    if (got == host::kInterrupted) continue;
    if (got < 0) Fail(status, site, "read", file.hostPath);
    file.position += file.block.count;
    return;
  }
}

// The scan's own thread (no signal comes here): the scan's records, a block
// at a time, each that matches handed to the visitor. A read cut short is
// simply repeated.
void VisitRecords(void* argument) {
  RecordScan& scan = *static_cast<RecordScan*>(argument);
  const std::size_t length = scan.file->recordLength;
  std::unique_ptr<char[]> spare(new char[kRecordBufferBytes]);
  host::RecordBlock block;
  while (scan.next < scan.last && !scan.stopping.load(std::memory_order_relaxed)) {
    const long long got = ReadBlock(*scan.file, scan.next, scan.last, spare.get(),
                                    kRecordBufferBytes, block, scan.status);
    if (got == host::kInterrupted) continue;
    if (got < 0) return;
    for (std::size_t at = 0;; ++at) {
      at = host::FindRecord(block, at, length, scan.key);
      if (at == block.count) break;
      if (!scan.visitor(host::RecordAt(block, at, length, spare.get()))) {
        scan.next += at;
        return;
      }
    }
    scan.next += block.count;
  }
}

}  // namespace

void OpenRecordFile(RecordFile& file, std::string_view dosPath, std::size_t recordLength,
                    CallSite site) {
  CheckBreak();
  file.hostPath = CheckedHostName(dosPath, site, "open");
  file.recordLength = recordLength;
  SeekRecord(file, 0);
  file.recordCount = OpenCheckedForReading(file.handle, file.hostPath, site) / recordLength;
}

std::uint64_t RecordCount(const RecordFile& file) {
  return file.recordCount;
}

void SeekRecord(RecordFile& file, std::uint64_t record) {
  file.position = record;
  file.block.count = file.blockNext = 0;
}

bool NextMatchingRecord(RecordFile& file, std::uint64_t last, const RecordKey& key,
                        const char*& record, CallSite site) {
  for (;;) {
    if (file.blockNext < file.block.count) {
      const std::size_t found =
          host::FindRecord(file.block, file.blockNext, file.recordLength, key);
      if (found < file.block.count) {
        file.blockNext = found + 1;
        record = host::RecordAt(file.block, found, file.recordLength, file.buffer.data());
        return true;
      }
    }
    file.block.count = file.blockNext = 0;
    if (file.position >= last) return false;
    NextBlock(file, last, site);
  }
}

bool StartRecordScan(RecordScan& scan, const RecordFile& file, std::uint64_t first,
                     std::uint64_t last, const RecordKey& key, RecordVisitor visitor) {
  StopRecordScan(scan);  // one that a failure left behind
  scan.file = &file;
  scan.last = last;
  scan.key = key;
  scan.visitor = visitor;
  scan.next = first;
  scan.status = {};
  scan.stopping = false;
  if constexpr (kRecordScanThreads) {
    return host::StartThread(scan.thread, VisitRecords, &scan);
  } else {
    return false;  // and the scan's thread is left out of the program
  }
}

std::uint64_t FinishRecordScan(RecordScan& scan, CallSite site) {
  host::JoinThread(scan.thread);
  if (scan.status.Failed()) Fail(scan.status, site, "read", scan.file->hostPath);
  return scan.next;
}

void StopRecordScan(RecordScan& scan) {
  scan.stopping = true;
  host::JoinThread(scan.thread);
}

RecordScan::~RecordScan() {
  StopRecordScan(*this);
}
