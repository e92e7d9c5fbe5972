// The run-time services (runtime.cc) in-process over the scripted console
// floor: the run-time error report, the break key and how a run ends.
#include "support/runtime.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_console.h"
#include "fresh_run.h"
#include "support/console.h"

TEST(RunTimeError, ReportsInWordsThenTheClassicLine) {
  const struct {
    int number;
    CallSite site;
    const char* words;
    const char* message;  // on the console, in the host's encoding
    const char* report;   // on standard output
  } cases[] = {
      {2,
       {"app/config.cc", 0x1A33},
       "cannot open MORVANE.CFG: file not found",
       "morvane: cannot open MORVANE.CFG: file not found\r\n",
       "Runtime error 002 at B647:1A33.\r\n"},
      {3,
       {"/src/support/files.cc", 7},
       "cannot open x/y: no such directory",
       "morvane: cannot open x/y: no such directory\r\n",
       "Runtime error 003 at A46B:0007.\r\n"},
      {4,
       {"files.cc", 0xFFFF},
       "too many",
       "morvane: too many\r\n",
       "Runtime error 004 at A46B:FFFF.\r\n"},
      // A line past 16 bits keeps its low 16 bits.
      {5,
       {"recordfile.cc", 0x12345},
       "access denied",
       "morvane: access denied\r\n",
       "Runtime error 005 at 4758:2345.\r\n"},
      {100,
       {"recordfile.cc", 0},
       "the file ends inside a record",
       "morvane: the file ends inside a record\r\n",
       "Runtime error 100 at 4758:0000.\r\n"},
      // A name cannot steer the terminal: control bytes are shown as escapes.
      {101,
       {"console.cc", 0xBEEF},
       "cannot write \x1b[2J\x07: disk full",
       "morvane: cannot write \\x1B[2J\\x07: disk full\r\n",
       "Runtime error 101 at B93C:BEEF.\r\n"},
  };
  for (const auto& c : cases) {
    FreshRun();
    EXPECT_EQ(StatusOfRun([&c] { RunTimeError(c.number, c.site, c.words); }), c.number);
    EXPECT_EQ(fake::console.messages, c.message) << c.number;
    EXPECT_EQ(fake::console.stdOut, c.report) << c.number;
    EXPECT_TRUE(fake::console.stopped) << c.number;  // the terminal given back
  }
}

TEST(RunTimeError, AFailingStandardOutputLeavesTheWords) {
  FreshRun();
  fake::console.stdOutFailure = {101, "gone"};
  EXPECT_EQ(StatusOfRun([] { RunTimeError(2, {"files.cc", 1}, "cannot open a: gone"); }), 2);
  EXPECT_EQ(fake::console.messages, "morvane: cannot open a: gone\r\n");
  EXPECT_EQ(fake::console.stdOut, "");
}

TEST(RunTimeError, AHostsOwnFailureIsReportedAsAnyOther) {
  FreshRun();
  InitConsole();  // hands the report to the host
  EXPECT_EQ(StatusOfRun([] { host::ReportFailure(203, "out of memory"); }), 203);
  EXPECT_EQ(fake::console.messages, "morvane: out of memory\r\n");
  EXPECT_EQ(fake::console.stdOut.substr(0, 21), "Runtime error 203 at ");
}

TEST(Break, IsHonouredUntilTheRunIsSettled) {
  FreshRun();
  host::RaiseBreak();
  EXPECT_EQ(StatusOfRun(CheckBreak), 255);
  EXPECT_EQ(fake::console.written, "^C\r\n");
  EXPECT_EQ(StatusOfRun(CheckBreak), 0);  // taken once

  SettleBreak();  // the files are in place: the run finishes as it would
  host::RaiseBreak();
  EXPECT_EQ(StatusOfRun(CheckBreak), 0);
  EXPECT_EQ(fake::console.written, "^C\r\n");
}

TEST(EndRun, GivesTheScreenItsColourBackOnceChanged) {
  FreshRun();
  SetTextColour(12);
  EXPECT_EQ(StatusOfRun([] { EndRun(0); }), 0);
  EXPECT_EQ(fake::console.colour, fake::kScreenColour);
  EXPECT_TRUE(fake::console.stopped);
}
