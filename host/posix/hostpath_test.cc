#include "host/posix/hostpath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(HostPath, MapsDosPaths) {
  const struct {
    std::string dos;
    std::string host;
  } cases[] = {
      {"C:\\SF\\WORK", "/SF/WORK"},  // the drive letter is dropped
      {"\\sfusers.dat", "/sfusers.dat"},
      {"SF\\WORK\\sfusers.dat", "SF/WORK/sfusers.dat"},  // the case as given: the walk matches it
      {"sf/work/SFUSERS.DAT", "sf/work/SFUSERS.DAT"},
      {"c:sf\\work", "sf/work"},                           // drive letter without a root
      {"SF\\WORK\\\\sfusers.dat", "SF/WORK/sfusers.dat"},  // doubled separator
      {".\\SF\\..\\SF\\work", "./SF/../SF/work"},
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
  setenv("MORVANE_DRIVES", "D=/mnt/bbs;c=/srv/dosbox/c", 1);
  const struct {
    std::string dos;
    std::string host;
  } cases[] = {
      {"C:\\SF\\WORK\\sfusers.dat", "/srv/dosbox/c/SF/WORK/sfusers.dat"},
      {"c:sf\\work", "/srv/dosbox/c/sf/work"},  // drive-relative: from the drive's root too
      {"D:\\x", "/mnt/bbs/x"},
      {"E:\\SF", "/SF"},  // an unmapped drive: the letter is dropped
      {"SF", "SF"},
  };
  for (const auto& item : cases) EXPECT_EQ(HostPath(item.dos), item.host) << item.dos;
  unsetenv("MORVANE_DRIVES");
}
