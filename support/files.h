// File services on DOS paths: text files, record files and the directory
// search. Every operation checks its own result; a failure ends the run with
// the run-time error report (runtime.h), so callers never see an error code.
//
// Files are written beside their target without its name and only take the
// target's place on CommitTextFile(s), so a failed or killed run never leaves
// a half-written file where a reader would find it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/commit.h"
#include "host/filesystem.h"
#include "host/process.h"
#include "host/records.h"
#include "host/status.h"
#include "host/traits.h"
#include "support/runtime.h"
#include "support/short_string.h"

// The host's room for buffers (host/traits.h): on DOS all data shares one
// 64 KB segment.
using host::kRecordBufferBytes;
using host::kTextBufferBytes;
// StartRecordScan can start a thread (it may still fail for want of one).
inline constexpr bool kRecordScanThreads = host::kThreads;

// A text file: the host's handle and names (those of an uncommitted file
// while it is written) and the buffer.
struct TextFile : host::UncommittedFile {
  // Left uninitialised: zeroing it would touch every page on each run.
  std::array<char, kTextBufferBytes> buffer;
  std::size_t start = 0;      // reading: next unread byte
  std::size_t used = 0;       // bytes held in buffer
  std::size_t unstarted = 0;  // writing: bytes written that the disk was not yet asked to take
  bool atEnd = false;         // reading: the end (or a 0x1A) has been reached
};

// Creates the file for writing, replacing any existing one when committed; a
// link is followed to the file it names, which a dangling link creates. Only a
// regular file is replaced: a read-only target (owner-write bit off), a
// directory or another kind of entry (a device, a pipe) fails with error 5.
// The new file takes the old one's owner, group and mode; an owner that cannot
// be kept is told on the console.
void CreateTextFile(TextFile& file, std::string_view dosPath, CallSite site = CallSite::Here());
// Writes bytes unchanged.
void WriteText(TextFile& file, std::string_view bytes, CallSite site = CallSite::Here());
// Writes bytes and CR LF.
void WriteLine(TextFile& file, std::string_view bytes, CallSite site = CallSite::Here());
// For a caller that puts text together in place: room for up to `bytes`
// (at most kTextBufferBytes) after what was written, where the caller puts
// them, then counts those it put there with TextWritten.
char* TextRoom(TextFile& file, std::size_t bytes, CallSite site = CallSite::Here());
inline void TextWritten(TextFile& file, std::size_t bytes) {
  file.used += bytes;
}
// Writes out the buffer and starts the disk on it; the file stays out of
// sight, held open until it is committed.
void CloseTextFile(TextFile& file, CallSite site = CallSite::Here());
// Puts closed files on the disk, then moves them into their targets' places,
// all of them or none: when one cannot be replaced the others get their old
// files back. A break that came before ends the run with the old files; once
// they are in place the break no longer changes how the run ends (SettleBreak).
void CommitTextFiles(std::span<TextFile* const> files, CallSite site = CallSite::Here());
// How long a commit waits for a lock that another process holds on the
// targets' directory before it ends the run with error 5.
inline constexpr int kMostCommitWaitSeconds = 10;
void CommitTextFile(TextFile& file, CallSite site = CallSite::Here());

// Opens an existing file for reading; a file still open in `file` is closed first.
void OpenTextFile(TextFile& file, std::string_view dosPath, CallSite site = CallSite::Here());
// Reads one line: the bytes up to the next CR or LF, of which the first 255
// are kept; a CR LF pair counts as one line end. 0x1A or the physical end
// ends the file, and a line read there is empty.
ShortString<> ReadLine(TextFile& file, CallSite site = CallSite::Here());

// A file of fixed-size records, read in large blocks from any record on.
struct RecordFile {
  static constexpr std::size_t kBufferBytes = kRecordBufferBytes;
  host::FileHandle handle = host::kNoFile;
  std::string hostPath;
  std::size_t recordLength = 0;
  std::uint64_t recordCount = 0;
  std::uint64_t position = 0;  // the next record to read
  // NextMatchingRecord's block, as the host holds it, and its next record to
  // test.
  host::RecordBlock block;
  std::size_t blockNext = 0;
  // The room the host reads a block into when it has none of its own, and
  // copies a record to when it is not in memory. Left uninitialised, as in
  // TextFile.
  std::array<char, kBufferBytes> buffer;
};

// Picks records by a field (host/records.h).
using host::RecordKey;

// Opens an existing file of records of `recordLength` bytes (at most
// RecordFile::kBufferBytes); the record count is the size divided by the
// length, rounded down. A file still open in `file` is closed first.
void OpenRecordFile(RecordFile& file, std::string_view dosPath, std::size_t recordLength,
                    CallSite site = CallSite::Here());
std::uint64_t RecordCount(const RecordFile& file);
void SeekRecord(RecordFile& file, std::uint64_t record);
// The next record from the current position up to `last` (not included) that
// matches `key`: sets `record` to its bytes, valid until the next call, and
// returns true; false once `last` is reached. Records are read in large
// blocks, and only those that match are copied, where the host reads them
// outside the program's memory (DOS). A file that ends sooner is error 100.
bool NextMatchingRecord(RecordFile& file, std::uint64_t last, const RecordKey& key,
                        const char*& record, CallSite site = CallSite::Here());

// Records read on a thread of their own while the caller goes on: a visitor
// is called there with each record that matches the scan's key, in turn, and
// returns whether it took it; one that it does not take ends the scan. A
// visitor must leave the console and the files alone.
using RecordVisitor = bool (*)(const char* record);
struct RecordScan {
  RecordScan() = default;
  RecordScan(const RecordScan&) = delete;
  RecordScan& operator=(const RecordScan&) = delete;
  ~RecordScan();  // stops a scan still going: the run may end in the middle

  host::Thread thread;
  std::atomic<bool> stopping{false};
  const RecordFile* file = nullptr;
  std::uint64_t last = 0;
  RecordKey key;
  RecordVisitor visitor = nullptr;
  std::uint64_t next = 0;  // the first record not taken
  host::Status status;     // a failed read
};

// Starts visiting the records [first, last) of an open file that match
// `key`; the file must stay open until FinishRecordScan. False when no
// thread can be had (a process limit, little memory, a host without
// threads): then nothing was started, and the caller reads on alone.
bool StartRecordScan(RecordScan& scan, const RecordFile& file, std::uint64_t first,
                     std::uint64_t last, const RecordKey& key, RecordVisitor visitor);
// Waits for the scan to end and returns the first record it did not take. A
// read that failed there ends the run here, as in NextMatchingRecord.
std::uint64_t FinishRecordScan(RecordScan& scan, CallSite site = CallSite::Here());
// Ends a scan still going, after the block at hand, and waits for it.
void StopRecordScan(RecordScan& scan);

// Directory entry kinds, as in a DOS attribute mask.
using host::kArchiveEntry;
using host::kDirectoryEntry;
using host::kHiddenEntry;
using host::kReadOnlyEntry;
using host::kSystemEntry;
using host::kVolumeLabel;

// True when an entry of that name exists and is of a kind the mask admits.
// Plain files always count; directories only with kDirectoryEntry. A host
// that cannot tell (too many open files, a path a run as root refuses) ends
// the run.
bool FindEntry(std::string_view dosName, unsigned attributeMask, CallSite site = CallSite::Here());

// Removes what killed runs left beside the file `dosPath` (their files under
// temporary names that no run holds any more).
void SweepLeftovers(std::string_view dosPath, CallSite site = CallSite::Here());

// On a run with more rights than the board needs (root), takes on the rights
// of the one account that may change what the run follows: the current
// directory and those above it, `configDosName` with every link and
// directory on the way to it, and, when the run reads it
// (`readsConfiguration`), the file itself. Two such accounts, or one that
// cannot be named, end the run with error 5. The file that a nightly run as
// root judged is left open in `configuration`, for LoadConfiguration; on any
// other run `configuration` is left closed.
void TakeBoardRights(std::string_view configDosName, bool readsConfiguration,
                     TextFile& configuration, CallSite site = CallSite::Here());
// True while `file` holds an open file.
inline bool IsOpen(const TextFile& file) {
  return file.handle != host::kNoFile;
}
