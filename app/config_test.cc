#include "app/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "recording_console.h"
#include "test_dir.h"

namespace {

int RunSetupWith(std::vector<std::string> answers) {
  recording::Reset();
  recording::keyboard.assign(answers.begin(), answers.end());
  try {
    RunSetup();
    return 0;
  } catch (const RunEnded& ended) {
    return ended.status;
  }
}

int Load() {
  recording::Reset();
  Configuration = {"stale", "stale", "stale"};
  try {
    LoadConfiguration();
    return 0;
  } catch (const RunEnded& ended) {
    return ended.status;
  }
}

}  // namespace

TEST(Setup, AsksThreeQuestionsAndWritesThreeLines) {
  TestDir dir;
  ASSERT_EQ(RunSetupWith({"C:\\SF\\display\\bullet2", "Tarnwick BBS", "C:\\SF\\WORK"}), 0);
  const std::vector<std::string> expected = {
      "keyboard",
      "clear",
      "line Please enter the path and screen name to create",
      "line Example.. C:\\SF\\display\\bullet2",
      "read",
      "line ",
      "line Please enter your BBS name",
      "line Example.. Tarnwick BBS",
      "read",
      "line ",
      "line Please enter your Spitfire work directory",
      "line Example.. C:\\SF\\WORK",
      "read",
      "line ",
      "line Thank you for using Brenix's Birthday Bulletin!",
  };
  EXPECT_EQ(recording::events, expected);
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
