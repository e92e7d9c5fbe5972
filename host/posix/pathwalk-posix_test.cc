#include "host/posix/pathwalk-posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "test_dir.h"

namespace {

// The path a walk of `path` leads to, as the walk shows it, or its error.
std::string Walked(const std::string& path) {
  PathEntry entry;
  const host::Status status = ResolvePath(path, entry);
  if (status.Failed()) return "error " + std::to_string(status.number);
  return entry.hostPath;
}

}  // namespace

TEST(ResolvePath, MatchesLetterCaseNameByNameInTheWalk) {
  TestDir dir;
  mkdir("SF", 0755);
  mkdir("SF/Work", 0755);
  WriteFileBytes("SF/Work/SFUSERS.DAT", "");
  WriteFileBytes("SF/Work/sfusers.dat.bak", "");
  mkdir("display", 0755);
  WriteFileBytes("display/bullet2.clr", "");
  WriteFileBytes("display/BULLET2.clr", "");
  symlink("SF", "Linked");      // a DOS name may match a link's name...
  symlink("sf/work", "lower");  // ...but a link's own names stand as they are
  symlink("Linked/Work", "Chain");

  const struct {
    std::string path;
    std::string walked;
  } cases[] = {
      {"SF/WORK/sfusers.dat", "SF/Work/SFUSERS.DAT"},  // any case, name by name
      {"sf/work/SFUSERS.DAT", "SF/Work/SFUSERS.DAT"},
      {"SF/Work/new.clr", "SF/Work/new.clr"},  // no match: a name to create, as given
      {"SF/NoSuch/File.DAT", "error 3"},
      {"display/bullet2.clr", "display/bullet2.clr"},  // an exact match wins
      {"display/Bullet2.CLR", "display/BULLET2.clr"},  // else the first by byte order
      {"./SF/../sf/work", "./SF/../SF/Work"},
      {"linked/work/sfusers.dat", "SF/Work/SFUSERS.DAT"},  // through the link, as followed
      {"lower/SFUSERS.DAT", "error 3"},
      {"CHAIN/sfusers.dat", "SF/Work/SFUSERS.DAT"},
      {dir.Path() + "/sf/WORK", dir.Path() + "/SF/Work"},
      {"SF/Work/SFUSERS.DAT/x", "error 3"},  // a file is no directory
  };
  for (const auto& c : cases) EXPECT_EQ(Walked(c.path), c.walked) << c.path;
}

TEST(ResolvePath, FollowsADanglingLinkToTheNameToCreate) {
  TestDir dir;
  mkdir("display", 0755);
  symlink("display/New.CLR", "bulletin");
  symlink("loop", "loop");
  EXPECT_EQ(Walked("BULLETIN"), "display/New.CLR");
  EXPECT_EQ(Walked("loop/x"), "error 3");
}

TEST(OpenEntry, OpensOnlyAPlainFile) {
  TestDir dir;
  WriteFileBytes("MORVANE.CFG", "abc");
  mkdir("WORK", 0755);
  const struct {
    const char* path;
    int descriptor;  // -1: none left open
    bool directory;
    int error;
  } cases[] = {
      {"morvane.cfg", 0, false, 0},
      {"work", -1, true, 0},
      {"missing", -1, false, 2},
  };
  for (const auto& c : cases) {
    PathEntry entry;
    ASSERT_FALSE(ResolvePath(c.path, entry).Failed()) << c.path;
    int descriptor = -1;
    struct stat info {};
    host::TargetFacts found;
    const host::Status status = OpenEntry(entry, descriptor, info, found);
    EXPECT_EQ(status.number, c.error) << c.path;
    EXPECT_EQ(descriptor >= 0, c.descriptor >= 0) << c.path;
    EXPECT_EQ(found.directory, c.directory) << c.path;
    if (descriptor >= 0) {
      EXPECT_EQ(info.st_size, 3);
      close(descriptor);
    }
  }
}
