#include "support/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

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

TEST(RecordFile, ReadsWholeRecordsAcrossReadAheadBlocks) {
  TestDir dir;
  constexpr std::size_t kLength = 315;
  constexpr std::size_t kRecords = 1000;  // several read-ahead blocks
  std::string bytes;
  for (std::size_t i = 0; i < kRecords; ++i) {
    std::string record(kLength, static_cast<char>('A' + i % 26));
    record.replace(0, 4, std::to_string(1000 + i));
    bytes += record;
  }
  WriteFileBytes("users.dat", bytes + "partial");
  static RecordFile file;
  OpenRecordFile(file, "USERS.DAT", kLength);
  ASSERT_EQ(RecordCount(file), kRecords);  // the partial record is not counted
  for (std::size_t i = 0; i < kRecords; ++i) {
    SeekRecord(file, i);
    ASSERT_EQ(std::string(ReadRecord(file), kLength), bytes.substr(i * kLength, kLength)) << i;
  }
  SeekRecord(file, 3);  // back to a record before the buffer
  EXPECT_EQ(std::string(ReadRecord(file), 4), "1003");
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
