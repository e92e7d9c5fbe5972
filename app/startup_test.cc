#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "recording_console.h"
#include "support/textdate.h"
#include "test_dir.h"

namespace {

// Runs the program in-process with the given arguments; returns its status.
int RunProgram(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "morvane");
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (auto& argument : arguments) argv.push_back(argument.data());
  try {
    return RunMorvane(static_cast<int>(argv.size()), argv.data());
  } catch (const RunEnded& ended) {
    return ended.status;
  }
}

}  // namespace

TEST(Startup, MissingConfigurationNoticeInOrder) {
  TestDir dir;
  recording::Reset();
  EXPECT_EQ(RunProgram({}), 0);
  // The banner goes out whole, in one write.
  std::string banner;
  for (std::size_t i = 0; i < 21; ++i)
    banner += std::string(StartupBanner[i]) + (i < 20 ? "\r\n" : "");
  std::vector<std::string> expected = {"init", "stdout " + banner};
  expected.insert(expected.end(),
                  {
                      "write Today is ",
                      "write Monday",
                      "line , 3/6/1995",
                      "tone 800",
                      "wait 150",
                      "tone 600",
                      "wait 100",
                      "stop",
                      "tone 800",
                      "wait 150",
                      "tone 600",
                      "wait 100",
                      "stop",
                      "clear",
                      "move 2,10",
                      "colour 12",
                      "line \xFE",
                      "move 3,10",
                      "colour 15",
                      "line MORVANE.CFG was not found!",
                      "move 2,11",
                      "line Please run this program with a command line of MORVANE /C ",
                      "line To create/edit your configurations file!",
                      "move 2,25",
                  });
  EXPECT_EQ(recording::events, expected);
}

TEST(Startup, BannerIsTwentyPiecesOfSixtyAndOneOfTen) {
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(StartupBanner[i].size(), 60u) << i;
  EXPECT_EQ(StartupBanner[20], "\x1b[0m\x1b[255D");
  EXPECT_EQ(StartupBanner[0].substr(0, 9), "\x1b[40m\x1b[2J");
}

TEST(Startup, FirstWordChoosesTheRunMode) {
  const struct {
    std::vector<std::string> arguments;
    const char* firstWord;
    RunMode mode;
  } cases[] = {
      {{}, "", RunMode::Generate},
      {{"/C"}, "/C", RunMode::Setup},
      {{"/c", "extra", "words"}, "/c", RunMode::Setup},
      {{"/c\tmore"}, "/c", RunMode::Setup},  // a quoted argument is a command tail too
      {{"  /C"}, "/C", RunMode::Setup},
      {{""}, "", RunMode::Generate},
      {{"C"}, "C", RunMode::Generate},
      {{"/cc"}, "/cc", RunMode::Generate},
      {{"-c"}, "-c", RunMode::Generate},
      {{"/CFG"}, "/CFG", RunMode::Generate},
      {{"/S", "/C"}, "/S", RunMode::Generate},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "morvane");
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (auto& argument : arguments) argv.push_back(argument.data());
    ShortString<> word = FirstArgument(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(word.View(), c.firstWord);
    EXPECT_EQ(ChooseRunMode(word), c.mode) << c.firstWord;
  }
}

TEST(Startup, DateLineAndTodayString) {
  const struct {
    SystemDate date;
    const char* dayName;
    const char* rest;
    const char* today;
  } cases[] = {
      {{1995, 3, 6, 1}, "Monday", ", 3/6/1995", "03-06-1995"},
      {{2000, 1, 1, 6}, "Saturday", ", 1/1/2000", "01-01-2000"},
      {{2026, 12, 16, 3}, "Wednesday", ", 12/16/2026", "12-16-2026"},
      {{1999, 12, 31, 5}, "Friday", ", 12/31/1999", "12-31-1999"},
      {{2024, 2, 4, 0}, "Sunday", ", 2/4/2024", "02-04-2024"},
  };
  for (const auto& c : cases) {
    recording::Reset();
    recording::today = c.date;
    WriteDateLine();
    std::vector<std::string> expected = {"write Today is ", std::string("write ") + c.dayName,
                                         std::string("line ") + c.rest};
    EXPECT_EQ(recording::events, expected);
    EXPECT_EQ(TodayString().View(), c.today);
  }
}

TEST(Startup, FileExistsCountsAnyKindOfEntryInAnyCase) {
  TestDir dir;
  EXPECT_FALSE(FileExists("morvane.cfg"));
  mkdir("Morvane.Cfg", 0755);
  EXPECT_TRUE(FileExists("morvane.cfg"));
}
