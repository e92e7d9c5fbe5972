/*
 * Runs the real open, add and finish calls in order, then reads back the two files they leave on
 * disk. Page breaks are checked by turning each file into a list of entry numbers, and both files
 * must give the same list because they share one line count. The failure cases start from old
 * files and compare exit status, contents and directory listing.
 */
#include "app/bulletin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/config.h"
#include "fake_console.h"
#include "fresh_run.h"
#include "test_dir.h"

namespace {

int WriteBulletins(int entries) {
  return StatusOfRun([entries] {
    OpenBulletins();
    for (int i = 0; i < entries; ++i) AddEntry("Name " + std::to_string(i), "03/06");
    FinishBulletins();
  });
}

// The 0-based entry numbers after which a page marker line follows.
std::string MarkersAfter(const std::string& plain) {
  std::string found;
  // Stays -1 until the first entry line, so with no entries the footer's marker is reported as "-1
  // ".
  int entry = -1;
  std::size_t start = 0;
  while (start < plain.size()) {
    std::size_t end = plain.find("\r\n", start);
    std::string line = plain.substr(start, end - start);
    if (line.find("Was born on") != std::string::npos) ++entry;
    if (line == "\x10") found += std::to_string(entry) + " ";
    start = end + 2;
  }
  return found;
}

}  // namespace

// The header sets ScreenLines to 6, so the first page fills after 23 - 6 = 17 entries, at entry
// 16. The count then restarts at 1 and later pages take 22, ending at entries 38 and 60.
TEST(Bulletin, PageMarkersFollowEachScreenful) {
  TestDir dir;
  FreshRun();
  Configuration = {"b", "", ""};
  const struct {
    int entries;
    const char* markers;  // the last one is the footer's
  } cases[] = {
      {0, "-1 "},     {16, "15 "},       {17, "16 16 "},       {22, "16 21 "},
      {38, "16 37 "}, {39, "16 38 38 "}, {61, "16 38 60 60 "},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(WriteBulletins(c.entries), 0);
    EXPECT_EQ(MarkersAfter(ReadFileBytes("b.bbs")), c.markers) << c.entries;
    EXPECT_EQ(MarkersAfter(ReadFileBytes("b.clr")), c.markers) << c.entries;
  }
}

TEST(Bulletin, CreditFillsTwentyColumns) {
  EXPECT_EQ(PlainCredit.size(), 20u);
  EXPECT_TRUE(ColourCredit.ends_with(PlainCredit));
}

TEST(Bulletin, FailuresKeepYesterdaysBulletins) {
  TestDir dir;
  FreshRun();
  mkdir("display", 0755);
  WriteFileBytes("display/b.clr", "yesterday clr");
  WriteFileBytes("display/b.bbs", "yesterday bbs");
  const struct {
    const char* screenBase;
    int status;
  } cases[] = {{"nowhere\\b", 3}, {"display\\b", 5}};
  // The .clr file could still be replaced here, so finding it unchanged shows that the pair is
  // replaced together or not at all.
  chmod("display/b.bbs", 0444);  // only the second file is read-only
  for (const auto& c : cases) {
    Configuration = {c.screenBase, "", ""};
    EXPECT_EQ(WriteBulletins(3), c.status);
    EXPECT_EQ(ReadFileBytes("display/b.clr"), "yesterday clr");
    EXPECT_EQ(ReadFileBytes("display/b.bbs"), "yesterday bbs");
    EXPECT_EQ(ListDirectory("display"), "b.bbs b.clr");
  }
}
