#include "host/posix/hostpath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "test_dir.h"

TEST(HostPath, MapsDosPaths) {
  TestDir dir;
  mkdir("SF", 0755);
  mkdir("SF/Work", 0755);
  WriteFileBytes("SF/Work/SFUSERS.DAT", "");
  WriteFileBytes("SF/Work/sfusers.dat.bak", "");
  mkdir("display", 0755);
  WriteFileBytes("display/bullet2.clr", "");
  WriteFileBytes("display/BULLET2.clr", "");

  const struct {
    std::string dos;
    std::string host;
  } cases[] = {
      {"C:\\SF\\WORK", "/SF/WORK"},  // absolute: nothing to match at the root
      {"\\sfusers.dat", "/sfusers.dat"},
      {"SF\\WORK\\sfusers.dat", "SF/Work/SFUSERS.DAT"},  // any case, name by name
      {"sf/work/SFUSERS.DAT", "SF/Work/SFUSERS.DAT"},
      {"c:sf\\work", "SF/Work"},                           // drive letter without a root
      {"SF\\WORK\\\\sfusers.dat", "SF/Work/SFUSERS.DAT"},  // doubled separator
      {"SF\\Work\\new.clr", "SF/Work/new.clr"},            // no match: the case given
      {"SF\\NoSuch\\File.DAT", "SF/NoSuch/File.DAT"},
      {"display\\bullet2.clr", "display/bullet2.clr"},  // an exact match wins
      {"display\\Bullet2.CLR", "display/BULLET2.clr"},  // else the first by byte order
      {".\\SF\\..\\SF\\work", "./SF/../SF/Work"},
      {"", "."},
      {".clr", ".clr"},
      {"\\", "/"},
      {"C:\\SF\\", "/SF/"},
      {"caf\x82", "café"},  // CP437 names become UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(HostPath(c.dos), c.host) << c.dos;
}

TEST(HostPath, NeverCutsALongPath) {
  std::string longPath = "\\" + std::string(200, 'a') + "\\" + std::string(200, 'b');
  EXPECT_EQ(HostPath(longPath), "/" + std::string(200, 'a') + "/" + std::string(200, 'b'));
}

TEST(HostPath, MapsDrivesToDirectories) {
  TestDir dir;
  mkdir("c", 0755);
  mkdir("c/SF", 0755);
  mkdir("c/SF/Work", 0755);
  const std::string c = dir.Path() + "/c";
  setenv("MORVANE_DRIVES", ("D=/mnt/bbs;c=" + c).c_str(), 1);
  const struct {
    std::string dos;
    std::string host;
  } cases[] = {
      {"C:\\SF\\WORK\\sfusers.dat", c + "/SF/Work/sfusers.dat"},
      {"c:sf\\work", c + "/SF/Work"},  // drive-relative: from the drive's root too
      {"D:\\x", "/mnt/bbs/x"},
      {"E:\\SF", "/SF"},  // an unmapped drive: the letter is dropped
      {"SF", "SF"},
  };
  for (const auto& item : cases) EXPECT_EQ(HostPath(item.dos), item.host) << item.dos;
  unsetenv("MORVANE_DRIVES");
}
