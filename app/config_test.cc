#include "app/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fake_console.h"
#include "fresh_run.h"
#include "test_dir.h"

namespace {

// Runs the set-up dialogue with the answers typed, each ended by Enter;
// after them the input ends.
int RunSetupWith(const std::vector<std::string>& answers) {
  FreshRun();
  for (const std::string& answer : answers) fake::console.keys += answer + "\r";
  return StatusOfRun(RunSetup);
}

// Loads MORVANE.CFG by its name, as a run that did not open it first.
int Load() {
  FreshRun();
  Configuration = {"stale", "stale", "stale"};
  static TextFile file;
  if (IsOpen(file)) host::CloseFile(file.handle);
  file.handle = host::kNoFile;
  return StatusOfRun([] { LoadConfiguration(file); });
}

}  // namespace

TEST(Setup, AsksThreeQuestionsAndWritesThreeLines) {
  TestDir dir;
  ASSERT_EQ(RunSetupWith({"C:\\SF\\display\\bullet2", "Tarnwick BBS", "C:\\SF\\WORK"}), 0);
  // The screen as the sysop leaves it: each question, its example and the
  // answer as typed, and the thanks.
  const std::vector<std::string> screen = {
      "Please enter the path and screen name to create",
      "Example.. C:\\SF\\display\\bullet2",
      "C:\\SF\\display\\bullet2",
      "",
      "Please enter your BBS name",
      "Example.. Tarnwick BBS",
      "Tarnwick BBS",
      "",
      "Please enter your Spitfire work directory",
      "Example.. C:\\SF\\WORK",
      "C:\\SF\\WORK",
      "",
      "Thank you for using Brenix's Birthday Bulletin!",
  };
  for (int row = 1; row <= fake::kRows; ++row) {
    const std::size_t at = static_cast<std::size_t>(row - 1);
    EXPECT_EQ(fake::Row(row), at < screen.size() ? screen[at] : "") << "row " << row;
  }
  EXPECT_EQ(fake::console.row, 14);
  EXPECT_TRUE(fake::console.keyInput);
  EXPECT_EQ(ReadFileBytes("MORVANE.CFG"),
            "C:\\SF\\display\\bullet2\r\nTarnwick BBS\r\nC:\\SF\\WORK\r\n");
}

TEST(Setup, EmptyAnswersMakeThreeEmptyLines) {
  TestDir dir;
  ASSERT_EQ(RunSetupWith({"", "", ""}), 0);
  EXPECT_EQ(ReadFileBytes("MORVANE.CFG"), "\r\n\r\n\r\n");
}

TEST(Setup, ReplacesTheFileWhateverItsCase) {
  TestDir dir;
  WriteFileBytes("morvane.cfg", "old\r\nold\r\nold\r\nfourth line\r\n");
  ASSERT_EQ(RunSetupWith({"a", "b", "c"}), 0);
  EXPECT_EQ(ListDirectory("."), "morvane.cfg");
  EXPECT_EQ(ReadFileBytes("morvane.cfg"), "a\r\nb\r\nc\r\n");
}

TEST(Setup, InterruptedOrFailedKeepsTheOldFile) {
  TestDir dir;
  const std::string old = "old\r\nold\r\nold\r\n";
  WriteFileBytes("MORVANE.CFG", old);
  EXPECT_EQ(RunSetupWith({"a", "b"}), 255);  // the input ends before the third answer
  EXPECT_EQ(ReadFileBytes("MORVANE.CFG"), old);

  chmod("MORVANE.CFG", 0444);
  EXPECT_EQ(RunSetupWith({"a", "b", "c"}), 5);
  EXPECT_EQ(ReadFileBytes("MORVANE.CFG"), old);
  EXPECT_EQ(ListDirectory("."), "MORVANE.CFG");
}

TEST(LoadConfiguration, ReadsThreeLinesAsStored) {
  TestDir dir;
  const std::string long300(300, 'p');
  const struct {
    std::string file;
    std::string screenBase, bbsName, workDir;
  } cases[] = {
      {"s\r\nb\r\nw\r\n", "s", "b", "w"},
      {"s\nb\nw\n", "s", "b", "w"},  // saved by a Unix editor
      {"s\r\nb\r\n", "s", "b", ""},  // two lines: no work directory
      {"", "", "", ""},
      {long300 + "\r\nb\r\nw", std::string(255, 'p'), "b", "w"},
      {" s \r\n\r\nw\\\r\nignored\r\n", " s ", "", "w\\"},
  };
  for (const auto& c : cases) {
    WriteFileBytes("morvane.cfg", c.file);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(Configuration.ScreenBase.View(), c.screenBase);
    EXPECT_EQ(Configuration.BbsName.View(), c.bbsName);
    EXPECT_EQ(Configuration.WorkDir.View(), c.workDir);
    EXPECT_EQ(ReadFileBytes("morvane.cfg"), c.file);  // left unchanged
  }
}

TEST(LoadConfiguration, ADirectoryOfThatNameIsError5) {
  TestDir dir;
  mkdir("MORVANE.CFG", 0755);
  EXPECT_EQ(Load(), 5);
}
