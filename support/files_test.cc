#include "support/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/console.h"
#include "support/runtime.h"
#include "test_dir.h"

namespace {

// All lines that ReadLine gives for a file, joined with '|', up to and
// including the first empty line read at the end.
std::string ReadAllLines(const std::string& bytes) {
  WriteFileBytes("lines.txt", bytes);
  TextFile file;
  OpenTextFile(file, "LINES.TXT");
  std::string lines;
  for (int i = 0; i < 8; ++i) {
    ShortString<> line = ReadLine(file);
    lines += std::string(line.View()) + "|";
    if (file.atEnd && line.Empty()) break;
  }
  return lines;
}

}  // namespace

TEST(TextFile, ReadsLinesByTheOldRulesWithUnixLineEnds) {
  TestDir dir;
  const struct {
    std::string bytes;
    std::string lines;
  } cases[] = {
      {"a\r\nb\r\nc\r\n", "a|b|c||"},
      {"a\nb\nc\n", "a|b|c||"},  // a Unix editor's file reads the same
      {"a\rb\r", "a|b||"},
      {"a\n\r\nb", "a||b||"},
      {"a\r\n\032b\r\n", "a||"},  // 0x1A ends the file
      {"a\032b", "a||"},
      {"", "|"},
      {"last", "last||"},              // a last line without a line end
      {"x\ty\x01\r\n", "x\ty\x01||"},  // other control bytes are text
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.bytes), c.lines);
}

TEST(TextFile, KeepsTheFirst255CharactersOfALongLine) {
  TestDir dir;
  WriteFileBytes("long.txt", std::string(300, 'x') + "\r\nnext\r\n");
  TextFile file;
  OpenTextFile(file, "long.txt");
  EXPECT_EQ(ReadLine(file).View(), std::string(255, 'x'));
  EXPECT_EQ(ReadLine(file).View(), "next");
}

TEST(TextFile, ReadsLinesAcrossTheEndOfItsBuffer) {
  TestDir dir;
  const std::size_t full = kTextBufferBytes;
  const struct {
    std::string bytes;
    std::string lines;
  } cases[] = {
      // CR the buffer's last byte, its LF the next buffer's first
      {std::string(full - 1, 'x') + "\r\nnext\r\n", std::string(255, 'x') + "|next||"},
      // a line that begins in one buffer and ends in the next
      {std::string(full - 4, 'y') + "\r\nabcdef\r\n", std::string(255, 'y') + "|abcdef||"},
      // 0x1A as the next buffer's first byte
      {std::string(full, 'z') + "\032tail", std::string(255, 'z') + "||"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.bytes), c.lines);
}

TEST(TextFile, AppearsOnlyWhenCommitted) {
  TestDir dir;
  WriteFileBytes("Screen.bbs", "old");
  TextFile file;
  CreateTextFile(file, "SCREEN.BBS");  // replaces the entry in its own case
  WriteLine(file, "new");
  WriteText(file, std::string(20000, 'z'));  // more than one buffer
  CloseTextFile(file);
  EXPECT_EQ(ReadFileBytes("Screen.bbs"), "old");
  CommitTextFile(file);
  EXPECT_EQ(ReadFileBytes("Screen.bbs"), "new\r\n" + std::string(20000, 'z'));
  EXPECT_EQ(ListDirectory("."), "Screen.bbs");
}

TEST(TextFile, KeepsTheModeOfTheFileItReplaces) {
  TestDir dir;
  WriteFileBytes("shared.bbs", "old");
  chmod("shared.bbs", 0644);
  TextFile file;
  CreateTextFile(file, "shared.bbs");
  CloseTextFile(file);
  CommitTextFile(file);
  struct stat info {};
  ASSERT_EQ(stat("shared.bbs", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

namespace {

constexpr std::size_t kLength = 315;

// Records numbered in their first four bytes from 1000 on, each with an
// empty field after the number that kEveryRecord picks, a block's worth
// several times over, and a partial record at the end.
std::string NumberedRecords(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    std::string record(kLength, static_cast<char>('A' + i % 26));
    record.replace(0, 4, std::to_string(1000 + i));
    record[4] = '\0';
    bytes += record;
  }
  return bytes;
}
constexpr RecordKey kEveryRecord{4, 0, {}};

// The numbers of the records given, joined with ' '; a visitor for
// StartRecordScan takes them all, or stops at record 1600.
std::string visited;
bool VisitAll(const char* record) {
  visited += std::string(record, 4) + " ";
  return true;
}
bool VisitUpTo1600(const char* record) {
  if (std::string(record, 4) == "2600") return false;
  visited += std::string(record, 4) + " ";
  return true;
}

std::string Numbers(std::size_t first, std::size_t last) {
  std::string numbers;
  for (std::size_t i = first; i < last; ++i) numbers += std::to_string(1000 + i) + " ";
  return numbers;
}

}  // namespace

TEST(RecordFile, ReadsWholeRecordsFromAnyRecordUpToALimit) {
  TestDir dir;
  constexpr std::size_t kRecords = 2000;  // several blocks
  const std::string bytes = NumberedRecords(kRecords);
  WriteFileBytes("users.dat", bytes + "partial");
  RecordFile file;
  OpenRecordFile(file, "USERS.DAT", kLength);
  ASSERT_EQ(RecordCount(file), kRecords);  // the partial record is not counted
  const struct {
    std::size_t first, last;
  } ranges[] = {{0, kRecords}, {1999, kRecords}, {3, 1700}, {900, 900}};
  for (const auto& range : ranges) {
    SeekRecord(file, range.first);
    std::string got;
    const char* record = nullptr;
    while (NextMatchingRecord(file, range.last, kEveryRecord, record)) got.append(record, kLength);
    EXPECT_EQ(got, bytes.substr(range.first * kLength, (range.last - range.first) * kLength))
        << range.first << "-" << range.last;
  }
}

TEST(RecordFile, AScanOnItsOwnThreadTakesWhatItsVisitorTakes) {
  TestDir dir;
  WriteFileBytes("users.dat", NumberedRecords(2000));
  RecordFile file;
  OpenRecordFile(file, "users.dat", kLength);
  RecordScan scan;
  const struct {
    RecordVisitor visitor;
    std::size_t first, last, next;
  } cases[] = {{VisitAll, 700, 2000, 2000}, {VisitUpTo1600, 700, 2000, 1600}, {VisitAll, 5, 5, 5}};
  for (const auto& c : cases) {
    visited.clear();
    StartRecordScan(scan, file, c.first, c.last, kEveryRecord, c.visitor);
    EXPECT_EQ(FinishRecordScan(scan), c.next);
    EXPECT_EQ(visited, Numbers(c.first, c.next));
  }
}

namespace {

// A visitor that holds its scan until the process starts to exit.
std::atomic<bool> scanStarted{false};
std::atomic<bool> exiting{false};
bool VisitUntilExit(const char*) {
  scanStarted = true;
  while (!exiting) std::this_thread::yield();
  return true;
}

}  // namespace

TEST(RecordFile, ARunThatEndsDuringAScanStopsItFirst) {
  TestDir dir;
  WriteFileBytes("users.dat", NumberedRecords(2000));
  // The run ends (a break, a failure) while the scan is still going: the scan
  // must be stopped and waited for, never left to abort the exit.
  EXPECT_EXIT(
      {
        static RecordFile file;
        OpenRecordFile(file, "users.dat", kLength);
        static RecordScan scan;
        StartRecordScan(scan, file, 0, 2000, kEveryRecord, VisitUntilExit);
        std::atexit([] { exiting = true; });  // runs before the scan's destructor
        while (!scanStarted) std::this_thread::yield();
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}

TEST(RecordFile, AFileThatEndsTooSoonIsError100OnTheThreadThatAsks) {
  TestDir dir;
  WriteFileBytes("users.dat", NumberedRecords(2000));
  EXPECT_EXIT(
      {
        RecordFile file;
        OpenRecordFile(file, "users.dat", kLength);
        truncate("users.dat", 1500 * kLength + 20);  // cut after the count was taken
        RecordScan scan;
        StartRecordScan(scan, file, 1000, 2000, kEveryRecord, VisitAll);
        FinishRecordScan(scan);
      },
      testing::ExitedWithCode(100), "inside a record");
  EXPECT_EXIT(
      {
        RecordFile file;
        OpenRecordFile(file, "users.dat", kLength);
        truncate("users.dat", 10);
        const char* record = nullptr;
        NextMatchingRecord(file, 2000, kEveryRecord, record);
      },
      testing::ExitedWithCode(100), "inside a record");
}

TEST(FindEntry, CountsKindsByTheMask) {
  TestDir dir;
  WriteFileBytes("MORVANE.CFG", "");
  mkdir("adir", 0755);
  WriteFileBytes(".hidden", "");
  EXPECT_TRUE(FindEntry("morvane.cfg", 0x3F));
  EXPECT_TRUE(FindEntry("ADIR", 0x3F));
  EXPECT_FALSE(FindEntry("ADIR", 0x00));
  EXPECT_TRUE(FindEntry(".HIDDEN", 0x3F));
  EXPECT_FALSE(FindEntry(".hidden", 0x00));
  EXPECT_FALSE(FindEntry("absent", 0x3F));
}

namespace {

void CreateAndWrite(const char* dosPath) {
  static TextFile file;
  CreateTextFile(file, dosPath);
  WriteText(file, std::string(100000, 'x'));
  CloseTextFile(file);
  CommitTextFile(file);
}

void OpenForReading(const char* dosPath) {
  static TextFile file;
  OpenTextFile(file, dosPath);
  ReadLine(file);
}

// Writes 100,000 bytes where a process may only write 50,000 to a file,
// as on a full disk.
void WriteUnderAFileSizeLimit(const char* dosPath) {
  InitConsole();  // the limit must fail the write, not kill the process
  rlimit limit{50000, 50000};
  setrlimit(RLIMIT_FSIZE, &limit);
  CreateAndWrite(dosPath);
}

}  // namespace

TEST(FileFailuresDeathTest, EndTheRunWithTheDosErrorNumber) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestDir dir;
  WriteFileBytes("locked.bbs", "yesterday");
  chmod("locked.bbs", 0444);
  mkdir("folder.clr", 0755);
  mkdir("folder.cfg", 0755);

  EXPECT_EXIT(OpenForReading("missing.cfg"), testing::ExitedWithCode(2), "cannot open");
  EXPECT_EXIT(OpenForReading("nodir\\missing.cfg"), testing::ExitedWithCode(3), "cannot open");
  EXPECT_EXIT(OpenForReading("folder.cfg"), testing::ExitedWithCode(5), "directory");
  EXPECT_EXIT(CreateAndWrite("nodir\\x.clr"), testing::ExitedWithCode(3), "cannot create");
  EXPECT_EXIT(CreateAndWrite("folder.clr"), testing::ExitedWithCode(5), "directory");
  // Owner-write off is read-only, even for root.
  EXPECT_EXIT(CreateAndWrite("LOCKED.BBS"), testing::ExitedWithCode(5), "read-only");
  EXPECT_EQ(ReadFileBytes("locked.bbs"), "yesterday");
  EXPECT_EQ(ListDirectory("."), "folder.cfg folder.clr locked.bbs");  // no temporary left
}

TEST(FileFailuresDeathTest, AFullDiskIsError101AndLeavesNoTemporary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestDir dir;
  WriteFileBytes("big.clr", "yesterday");
  EXPECT_EXIT(WriteUnderAFileSizeLimit("big.clr"), testing::ExitedWithCode(101), "cannot write");
  EXPECT_EQ(ReadFileBytes("big.clr"), "yesterday");
  EXPECT_EQ(ListDirectory("."), "big.clr");
}

TEST(FileFailuresDeathTest, ANulByteInANameIsNotFound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestDir dir;
  static TextFile file;
  EXPECT_EXIT(CreateTextFile(file, std::string_view("ok.clr\0../x", 11)),
              testing::ExitedWithCode(3), "NUL");
}

TEST(TextFile, ReopeningClosesTheOldDescriptor) {
  TestDir dir;
  WriteFileBytes("MORVANE.CFG", "a\r\nb\r\nc\r\n");
  auto openDescriptors = [] { return ListDirectory("/proc/self/fd"); };
  static TextFile file;
  static RecordFile records;
  OpenTextFile(file, "morvane.cfg");
  OpenRecordFile(records, "morvane.cfg", 3);
  const std::string before = openDescriptors();
  for (int i = 0; i < 100; ++i) {
    OpenTextFile(file, "morvane.cfg");
    OpenRecordFile(records, "morvane.cfg", 3);
  }
  EXPECT_EQ(ReadLine(file).View(), "a");
  EXPECT_EQ(openDescriptors().size(), before.size());
}

namespace {

// Writes "new" to `dosPath` and commits it, the break key pressed at `when`.
void CommitWithBreak(const char* dosPath, const char* when) {
  InitConsole();
  static TextFile file;
  CreateTextFile(file, dosPath);
  WriteText(file, "new");
  CloseTextFile(file);
  if (std::string(when) == "before") raise(SIGINT);
  CommitTextFile(file);
  if (std::string(when) == "after") raise(SIGINT);
  ConsoleWriteLine("done");
  EndRun(0);
}

}  // namespace

TEST(FileFailuresDeathTest, TheBreakCountsUntilTheCommitAndNotAfter) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works in this test's directory
  TestDir dir;
  WriteFileBytes("screen.bbs", "old");
  EXPECT_EXIT(CommitWithBreak("screen.bbs", "before"), testing::ExitedWithCode(255), "\\^C");
  EXPECT_EQ(ReadFileBytes("screen.bbs"), "old");
  EXPECT_EXIT(CommitWithBreak("screen.bbs", "after"), testing::ExitedWithCode(0), "done");
  EXPECT_EQ(ReadFileBytes("screen.bbs"), "new");
  EXPECT_EQ(ListDirectory("."), "screen.bbs");
}
