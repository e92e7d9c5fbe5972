/*
 * Exercises the start of a run against a fake console that records output, sounds, screen cells
 * and the cursor. One test drives the whole program down the path where no configuration exists;
 * the others call the argument, date and file-lookup steps directly. Dates are set on the fake
 * console, so the expected text does not depend on the real clock.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fake_console.h"
#include "fresh_run.h"
#include "support/textdate.h"
#include "test_dir.h"

namespace {

// Runs the program in-process with the given arguments; returns its status.
int RunProgram(std::vector<std::string> arguments) {
  // The program name must go in before the pointers are taken: inserting moves the strings, which
  // would leave earlier pointers dangling. FirstArgument starts at index 1 and so skips it.
  arguments.insert(arguments.begin(), "morvane");
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (auto& argument : arguments) argv.push_back(argument.data());
  return StatusOfRun([&argv] { return RunMorvane(static_cast<int>(argv.size()), argv.data()); });
}

}  // namespace

TEST(Startup, MissingConfigurationNotice) {
  TestDir dir;
  FreshRun();
  EXPECT_EQ(RunProgram({}), 0);
  // The banner goes out whole, in one write, and nothing else.
  std::string banner;
  for (std::size_t i = 0; i < 21; ++i) banner += std::string(StartupBanner[i]) + "\r\n";
  EXPECT_EQ(fake::console.stdOut, banner);
  // Only the first 27 characters are compared, 25 of date line and 2 of line end, because the
  // notice's text follows in the same record.
  EXPECT_EQ(fake::console.written.substr(0, 27), "Today is Monday, 3/6/1995\r\n");
  // The alarm twice, then silence.
  const std::vector<std::string> alarm = {"800 Hz", "150 ms", "600 Hz", "100 ms", "silence"};
  std::vector<std::string> twice = alarm;
  twice.insert(twice.end(), alarm.begin(), alarm.end());
  EXPECT_EQ(fake::console.sounds, twice);
  // The cleared screen: a red square, the white notice beside it and below.
  for (int row = 1; row <= fake::kRows; ++row) {
    // The square is written at column 2 and the text at column 3 of row 10, hence one leading
    // blank and no gap between them. Row 12 starts at column 1, where the previous line's end left
    // the cursor.
    const char* expected = row == 10 ? " \xFEMORVANE.CFG was not found!"
                           : row == 11
                               ? " Please run this program with a command line of MORVANE /C"
                           : row == 12 ? "To create/edit your configurations file!"
                                       : "";
    EXPECT_EQ(fake::Row(row), expected) << "row " << row;
  }
  // Cells count from 0 while MoveCursor counts from 1, so row 10, column 2 is cells[9][1].
  const auto& square = fake::console.cells[9][1];
  EXPECT_EQ(square.colour, 0x0C);
  EXPECT_EQ(fake::console.cells[9][2].colour, 0x0F);
  // The message has 58 characters with its closing blank and starts at index 1, so it covers
  // indices 1 to 58. Index 59 was never written and keeps the cleared screen's colour.
  EXPECT_EQ(fake::console.cells[10][58].colour, 0x0F);  // the blank that ends the line
  EXPECT_EQ(fake::console.cells[10][59].colour, fake::kScreenColour);
  EXPECT_EQ(fake::console.cells[11][0].colour, 0x0F);
  EXPECT_EQ(fake::console.column, 2);
  EXPECT_EQ(fake::console.row, 25);
  EXPECT_EQ(fake::console.colour, 0x0F);
}

TEST(Startup, BannerIsTwentyPiecesOfSixtyAndOneOfTen) {
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(StartupBanner[i].size(), 60u) << i;
  // Four bytes reset the colours and six move the cursor left, which makes the ten.
  EXPECT_EQ(StartupBanner[20], "\x1b[0m\x1b[255D");
  EXPECT_EQ(StartupBanner[0].substr(0, 9), "\x1b[40m\x1b[2J");
}

// Only the first word counts, and it must match whole: "/cc" and "/CFG" generate, and so does "/C"
// when it comes after "/S". Leading blanks are skipped and a tab ends a word just as a blank does.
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

// The two forms differ in padding: the screen shows 3/6/1995 while TodayString gives 03-06-1995.
// ComputeCurrentMonth takes the first two characters of the latter, so the leading zero is needed
// to match stored dates such as 03/06. The last number of each date is the weekday, with 0 for
// Sunday, and indexes DayNames.
TEST(Startup, DateLineAndTodayString) {
  const struct {
    host::Date date;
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
    // Each date needs a fresh console, as the line is expected to be the whole output and to stand
    // in row 1.
    FreshRun();
    fake::console.today = c.date;
    WriteDateLine();
    const std::string line = std::string("Today is ") + c.dayName + c.rest;
    EXPECT_EQ(fake::console.written, line + "\r\n");
    EXPECT_EQ(fake::Row(1), line);
    EXPECT_EQ(TodayString().View(), c.today);
  }
}

TEST(Startup, FileExistsCountsAnyKindOfEntryInAnyCase) {
  TestDir dir;
  EXPECT_FALSE(FileExists("morvane.cfg"));
  // A directory is enough because the lookup mask includes directory entries, so such a name does
  // not bring up the missing-file notice.
  mkdir("Morvane.Cfg", 0755);
  EXPECT_TRUE(FileExists("morvane.cfg"));
}
