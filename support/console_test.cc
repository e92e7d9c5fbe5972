// The console (console.cc) in-process over the scripted console floor: the
// line editor as the sysop sees it on the screen, and the screen routines.
#include "support/console.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fake_console.h"
#include "fresh_run.h"

TEST(ReadConsoleLine, EditsAsTheScreenShows) {
  const std::string x126(126, 'x');
  const struct {
    const char* what;
    std::string keys;
    std::string line;  // returned, when the run goes on
    int status;        // the run's status, 0 when it goes on
    std::string row1, row2;
  } cases[] = {
      {"typed and Enter", "Board\r", "Board", 0, "Board", ""},
      {"Backspace and Delete remove the last", "Boax\x7frdd\b\r", "Board", 0, "Board", ""},
      {"Backspace on nothing", "\x7f\x7fok\r", "ok", 0, "ok", ""},
      {"Esc clears the line", "wrong\x1bright\r", "right", 0, "right", ""},
      {"cursor keys are ignored", "a\x1b[Db\x1bOAc\r", "abc", 0, "abc", ""},
      {"126 characters at most", std::string(130, 'x') + "\r", x126, 0, std::string(80, 'x'),
       std::string(46, 'x')},
      {"Backspace at the limit", x126 + "yy\x7fz\r", std::string(125, 'x') + "z", 0,
       std::string(80, 'x'), std::string(45, 'x') + "z"},
      // An answer longer than the row wraps; erasing goes back up across it.
      {"erase across a wrapped row", std::string(81, 'a') + "\x7f\x7f\r", std::string(79, 'a'), 0,
       std::string(79, 'a'), ""},
      {"erase far back across a wrapped row", std::string(85, 'a') + std::string(10, '\x7f') + "\r",
       std::string(75, 'a'), 0, std::string(75, 'a'), ""},
      {"Esc on a wrapped line", std::string(90, 'a') + "\x1bok\r", "ok", 0, "ok", ""},
      // UTF-8 as a terminal sends it becomes code page 437; a byte that starts
      // no UTF-8 character is the CP437 letter it is; what CP437 lacks goes.
      {"code page 437 from UTF-8", "Caf\xC3\xA9 \xE2\x96\x88\r", "Caf\x82 \xDB", 0, "Caf\x82 \xDB",
       ""},
      {"a CP437 byte as it is", "Jos\x82\r", "Jos\x82", 0, "Jos\x82", ""},
      {"a character CP437 lacks",
       "a\xE2\x82\xAC"
       "b\r",
       "ab", 0, "ab", ""},
      // The input ending before Enter counts as the break key.
      {"the end of input", "abc", "", 255, "abc^C", ""},
      {"Ctrl-C", "ab\x03zz\r", "", 255, "ab^C", ""},
  };
  for (const auto& c : cases) {
    FreshRun();
    fake::console.keys = c.keys;
    std::string line;
    const int status = StatusOfRun([&line] { line = std::string(ReadConsoleLine().View()); });
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(fake::Row(1), c.row1) << c.what;
    EXPECT_EQ(fake::Row(2), c.row2) << c.what;
    // Enter, or the ^C, ends the row: the cursor starts the next one.
    EXPECT_EQ(fake::console.column, 1) << c.what;
    EXPECT_EQ(fake::console.stopped, c.status != 0) << c.what;  // the terminal given back
  }
}

TEST(ReadConsoleLine, OffAScreenTheAnswerIsShownAtEnter) {
  FreshRun();
  fake::console.isScreen = false;
  fake::console.keys =
      "ab\x7f"
      "c\x1b"
      "de\r\nnext\r";
  EXPECT_EQ(ReadConsoleLine().View(), "de");
  EXPECT_EQ(ReadConsoleLine().View(), "next");  // CR LF is one Enter
  EXPECT_EQ(fake::console.written, "de\r\nnext\r\n");
}

TEST(Console, ScreenRoutines) {
  FreshRun();
  ConsoleWrite("text");
  ClearScreen();
  EXPECT_EQ(fake::Row(1), "");
  MoveCursor(5, 3);
  SetTextColour(12 + 16);  // only the foreground's four bits count
  ConsoleWriteLine("red");
  EXPECT_EQ(fake::Row(3), "    red");
  EXPECT_EQ(fake::console.cells[2][4].colour, 0x0C);
  EXPECT_EQ(fake::console.row, 4);
  EXPECT_EQ(fake::console.column, 1);
  // A position outside the 80x25 screen leaves the cursor where it is.
  const std::pair<int, int> outside[] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}};
  for (auto [column, row] : outside) {
    MoveCursor(column, row);
    EXPECT_EQ(fake::console.column, 1);
    EXPECT_EQ(fake::console.row, 4);
  }
  MoveCursor(80, 25);
  ConsoleWrite("ab");  // the last cell, then a new row at the foot
  EXPECT_EQ(fake::Row(24), std::string(79, ' ') + "a");
  EXPECT_EQ(fake::Row(25), "b");
  EXPECT_EQ(fake::Row(2), "    red");  // scrolled up a row
}

TEST(Console, AHostMessageShowsItsControlBytes) {
  FreshRun();
  ConsoleWriteHostLine("cannot open /tmp/\x1b[2Jx\x7f: gone");
  EXPECT_EQ(fake::console.messages, "cannot open /tmp/\\x1B[2Jx\\x7F: gone\r\n");
}

TEST(Console, TheBreakKeyEndsTheRunAtTheNextConsoleRoutine) {
  FreshRun();
  SetTextColour(14);
  host::RaiseBreak();
  EXPECT_EQ(StatusOfRun([] { ConsoleWriteLine("never"); }), 255);
  EXPECT_EQ(fake::console.written, "^C\r\n");
  EXPECT_EQ(fake::console.colour, fake::kScreenColour);  // its own colour back
  EXPECT_TRUE(fake::console.stopped);
}

TEST(Console, StandardOutputFailsAsError101) {
  FreshRun();
  StdOutWrite("banner\r\n");
  EXPECT_EQ(fake::console.stdOut, "banner\r\n");
  fake::console.stdOutFailure = {101, "No space left on device"};
  EXPECT_EQ(StatusOfRun([] { StdOutWrite("more\r\n"); }), 101);
  EXPECT_EQ(fake::console.messages,
            "morvane: cannot write standard output: No space left on device\r\n");
}
