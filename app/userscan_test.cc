#include "app/userscan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/bulletin.h"
#include "app/config.h"
#include "fake_console.h"
#include "fresh_run.h"
#include "test_dir.h"
#include "user_records.h"

namespace {

// Generates for the configuration in the current directory; returns the status.
int Generate() {
  return StatusOfRun([] {
    ComputeCurrentMonth();
    OpenBulletins();
    ScanUsers();
    FinishBulletins();
  });
}

// Sets a threshold for as long as it lives, and gives it back its value
// however the test ends.
template <typename Value>
class Lowered {
 public:
  Lowered(Value& threshold, Value value) : threshold_(threshold), saved_(threshold) {
    threshold_ = value;
  }
  ~Lowered() { threshold_ = saved_; }
  Lowered(const Lowered&) = delete;
  Lowered& operator=(const Lowered&) = delete;

 private:
  Value& threshold_;
  Value saved_;
};

int CountLines(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

TEST(UserRecord, LengthBytesStayInsideTheRecord) {
  std::string record = UserRecordBytes("Ann", "03/14/62");
  record[0] = '\xFF';
  record[105] = '\xFF';
  UserRecord user = DecodeUserRecord(record.data());
  EXPECT_EQ(user.UserName.size(), 104u);  // up to the birth date's length byte
  EXPECT_EQ(user.UserName.substr(0, 3), "Ann");
  EXPECT_EQ(user.BirthDate.size(), 209u);  // up to the end of the record
  EXPECT_EQ(user.BirthDate.substr(0, 8), "03/14/62");
}

TEST(ScanUsers, ReadsEveryRecordOfALargeFile) {
  TestDir dir;
  FreshRun();
  fake::console.today = {2026, 12, 16, 3};
  // 40,000 records: more than a 16-bit record number can count.
  std::string users;
  users.reserve(std::size_t{40000} * 315);
  for (int i = 0; i < 40000; ++i) {
    bool listed = i == 5 || i == 32767 || i == 32768 || i == 39999;
    users += UserRecordBytes("User " + std::to_string(i), listed ? "12/01/70" : "11/30/70");
  }
  WriteFileBytes("sfusers.dat", users);
  Configuration = {"bull", "Board", "."};
  ASSERT_EQ(Generate(), 0);
  const std::string plain = ReadFileBytes("bull.bbs");
  for (const char* name : {"User 5 ", "User 32767 ", "User 32768 ", "User 39999 "}) {
    EXPECT_EQ(CountLines(plain, std::string(name) + "- Was born on 12/01\r\n"), 1) << name;
  }
  EXPECT_EQ(CountLines(plain, "Was born on"), 4);
}

TEST(ScanUsers, ListsABigBoardInTheOrderOfItsFile) {
  // A board this big is read in two halves at once (here, with the bound
  // lowered to it); whatever the second half holds, and however little of it
  // may be held, the bulletin lists the users in the order of the file, with
  // the same page markers.
  constexpr int kUsers = 12000;
  const Lowered<std::uint64_t> split(SplitUserCount, kUsers);
  Lowered<std::size_t> held(HeldUserBytes, HeldUserBytes);
  const struct {
    const char* what;
    int every;         // every how many users is listed
    int from, to;      // only among these users
    std::size_t held;  // HeldUserBytes
  } cases[] = {
      {"spread out", 7, 0, kUsers, 2 << 20},         {"bound reached", 7, 0, kUsers, 200},
      {"all listed, nothing held", 1, 0, kUsers, 0}, {"first half only", 3, 0, 5000, 2 << 20},
      {"second half only", 3, 7000, kUsers, 100},
  };
  for (const auto& c : cases) {
    TestDir dir;
    FreshRun();
    fake::console.today = {2026, 12, 16, 3};
    HeldUserBytes = c.held;  // given back by `held`
    std::string users;
    std::string expected;
    int listed = 0;
    for (int i = 0; i < kUsers; ++i) {
      const bool born = i >= c.from && i < c.to && i % c.every == 0;
      const std::string name = "User " + std::to_string(i);
      users += UserRecordBytes(name, born ? "12/01/70" : "11/30/70");
      if (born) {
        expected += std::string(32 - name.size(), ' ') + name + " - Was born on 12/01\r\n";
        if ((++listed + 5) % 22 == 0) expected += "\x10\r\n";
      }
    }
    WriteFileBytes("sfusers.dat", users);
    Configuration = {"bull", "Board", "."};
    ASSERT_EQ(Generate(), 0) << c.what;
    const std::string plain = ReadFileBytes("bull.bbs");
    EXPECT_EQ(CountLines(plain, "Was born on"), listed) << c.what;
    EXPECT_NE(plain.find("\r\n" + expected), std::string::npos) << c.what;
  }
}

TEST(ScanUsers, MatchesTheMonthExactly) {
  TestDir dir;
  FreshRun();
  fake::console.today = {2027, 1, 5, 2};
  WriteFileBytes("SFUSERS.DAT", UserRecordBytes("One", "1/12/70") +  // no leading zero
                                    UserRecordBytes("Two", "01") +   // shown as far as it goes
                                    UserRecordBytes("Three", "0") + UserRecordBytes("Four", "") +
                                    UserRecordBytes("Five", "01/31/99") + "short tail");
  Configuration = {"b", "", "."};
  ASSERT_EQ(Generate(), 0);
  const std::string plain = ReadFileBytes("b.bbs");
  EXPECT_EQ(CountLines(plain, "Was born on"), 2);
  EXPECT_EQ(CountLines(plain, "                 Two - Was born on 01\r\n"), 1);
  EXPECT_EQ(CountLines(plain, "                Five - Was born on 01/31\r\n"), 1);
  EXPECT_EQ(fake::console.written, "");  // no "saying no bdays"
}

TEST(ScanUsers, AMissingUserFileKeepsYesterdaysBulletins) {
  TestDir dir;
  FreshRun();
  WriteFileBytes("b.clr", "yesterday clr");
  WriteFileBytes("b.bbs", "yesterday bbs");
  const struct {
    const char* workDir;
    int status;
  } cases[] = {{".", 2}, {"nowhere", 3}};
  for (const auto& c : cases) {
    Configuration = {"b", "", c.workDir};
    EXPECT_EQ(Generate(), c.status);
    EXPECT_EQ(ReadFileBytes("b.clr"), "yesterday clr");
    EXPECT_EQ(ReadFileBytes("b.bbs"), "yesterday bbs");
    EXPECT_EQ(ListDirectory("."), "b.bbs b.clr");
  }
}
