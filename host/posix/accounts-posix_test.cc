#include "host/posix/accounts-posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glibc_accounts.h"

using namespace std::string_literals;

namespace {

// Odd lines of an account file, each a whole file of its own. glibc reads
// the passwd and group files through the same line reader and field
// parsers, so each is tried as both.
const std::vector<std::string> kOddFiles = {
    "root:x:0:0:root:/root:/bin/sh\nbbs:x:4243:4243:Board:/srv/bbs:/bin/sh\n",
    "  bbs:x:4243:4243::/:/bin/sh\nbbs0:x:4243:0::/:/bin/sh\n",  // blanks before the line
    "\t\v\fbbs:x:1:1\n",
    "bbs:x: 4243:4243::/:/bin/sh\n",  // a blank before the uid
    "bbs:x:4243 :4243\n",             // and after it
    "bbs:x:\t+4243:-0\n",
    ":x:4243:4243::/:/bin/sh\n",  // an empty name
    "#bbs:x:1:1\n  # bbs:x:1:1\n#\n",
    "\n\n   \n\t\n",
    "+\n-\n+bbs\n-bbs:\n+bbs::::::\n+bbs:x::0\n-:x:1:\n+@sysops\n+:x\n-bbs:x:1\n",
    "+big:x:4294967296:0\n-x:x: :\n+y:x:1 :2\n+z:x:-1::\n",
    "bbs:x:1\nbbs:x\nbbs\nbbs:x:1:2\nbbs::1:2\n",                                 // missing fields
    "bbs:x:1:2:gecos:/home:/bin/sh:::\nstaff:x:4410:bbs:\nstaff:x:4410:bbs,:\n",  // trailing colons
    "a:x:4294967295:1\nb:x:4294967296:1\nc:x:99999999999999999999999:1\nd:x:-1:1\n",
    "e:x:-4294967295:1\nf:x:-18446744073709551615:1\ng:x:18446744073709551615:1\n",
    "h:x:+5:1\ni:x:0x10:1\nj:x:007:010\nk:x:1e3:1\nl:x:-:1\nm:x:+:1\nn:x: :1\n",
    "bbs:x:1:1:g:/h:/bin/sh\r\nbbs:x:1:1\r\nstaff:x:4410:bbs\r\nstaff:x:4410\r\n",  // CR LF
    "bbs:x:1:1",                                   // no final newline
    "  bbs:x:1:1",                                 // nor there, after blanks
    "root:x:0:0::/:/bin/sh\n   staff:x:4410:a,b",  // a group's last line, after blanks
    "bbs:x:1:1\0junk\n  bbs:x:2:2\0junk\n\0bbs:x:3:3\n  \0x:1:1\n"s,  // NUL bytes
    "b\xe9s:x:1:1\n\xa0"
    "bbs:x:1:1\n\x85x:x:1:1\n",  // bytes above 0x7F are not blanks
    "staff:x:4410: bbs , ops,,\t,x\nstaff:x:4410\nstaff:x:\nstaff::4410:a,b\n",
    "+\n+staff\n+staff:x::bbs\n-staff:x:0\n+staff:x\n",
    "g:x:1:" + std::string(5000, 'm') + "\n" + "u:x:2:2:" + std::string(9000, 'g') + ":/:/bin/sh\n",
    "",
};

}  // namespace

// Each odd file read by `ours` and by glibc's `theirs`, entry by entry.
template <typename Entry>
void ExpectGlibcsEntries(std::vector<Entry> (*ours)(std::string_view),
                         std::vector<Entry> (*theirs)(const std::string&)) {
  for (const std::string& file : kOddFiles) {
    const std::vector<Entry> read = ours(file);
    const std::vector<Entry> glibcs = theirs(file);
    EXPECT_EQ(read, glibcs) << "file: " << testing::PrintToString(file) << "\nours:\n"
                            << glibc::Shown(read) << "glibc's:\n"
                            << glibc::Shown(glibcs);
  }
}

TEST(AccountFiles, ReadAsGlibcsFgetpwentReadsThem) {
  ExpectGlibcsEntries(ReadPasswdEntries, glibc::PasswdEntries);
}

TEST(AccountFiles, ReadAsGlibcsFgetgrentReadsThem) {
  ExpectGlibcsEntries(ReadGroupEntries, glibc::GroupEntries);
}

TEST(AccountFiles, InitgroupsReadsEveryLineAsItStands) {
  // glibc's initgroups parses each line as it stands: comments and lines
  // after blanks count there, though fgetgrent skips or trims them.
  const std::vector<GroupEntry> groups = ReadGroupMemberships(
      "#staff:x:4410:bbs\n  ops:x:4411:bbs\n\nx:x:4412:bbs:\n#\nlast:x:4413:a,b"s);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0], (GroupEntry{"#staff", "x", 4410, {"bbs"}}));
  EXPECT_EQ(groups[1], (GroupEntry{"  ops", "x", 4411, {"bbs"}}));
  EXPECT_EQ(groups[2], (GroupEntry{"x", "x", 4412, {"bbs:"}}));
  EXPECT_EQ(groups[3], (GroupEntry{"last", "x", 4413, {"a", "b"}}));
}

TEST(AccountTable, FindsAccountsAndGroupsAsTheLibraryDoes) {
  AccountTable table;
  table.users = ReadPasswdEntries(
      "+bbs:x:4243:0\n"  // NIS: never an account
      "bbs:x:4243:4243::/:/bin/sh\n"
      "bbs0:x:4243:0::/:/bin/sh\n"  // the same uid again: getpwuid finds the first
      "ops:x:4300:4410::/:/bin/sh\n"
      "root:x:0:0::/:/bin/sh\n");
  const std::string group =
      "root:x:0:bbs0\n#sysops:x:4400:bbs\nstaff:x:4410:ghost\nstaff2:x:4410:bbs\nrest:x:4420:bbs:"
      "\n";
  table.groups = ReadGroupEntries(group);
  table.memberships = ReadGroupMemberships(group);

  ASSERT_NE(table.User(4243), nullptr);
  EXPECT_EQ(table.User(4243)->name, "bbs");
  EXPECT_EQ(table.UserNamed("+bbs"), nullptr);
  EXPECT_EQ(table.User(9), nullptr);
  EXPECT_EQ(table.AccountOf(4243), (Account{4243, "bbs"}));
  EXPECT_EQ(table.AccountOf(4302), (Account{4302, ""}));
  EXPECT_EQ(table.GroupName(4410), "staff");
  EXPECT_EQ(table.GroupName(4400), "");  // getgrgid skips the comment

  // Group 0: root's own, bbs0's (uid 4243) and the one it lists, bbs0 again.
  EXPECT_EQ(table.MembersOf(0), (std::vector<Account>{{4243, "bbs"}, {0, "root"}}));
  // 4410: ops's own group, and two lines list a name glibc knows nothing of
  // and bbs.
  EXPECT_EQ(table.MembersOf(4410),
            (std::vector<Account>{{4300, "ops"}, {std::nullopt, "ghost"}, {4243, "bbs"}}));
  EXPECT_EQ(table.MembersOf(4420), (std::vector<Account>{{std::nullopt, "bbs:"}}));
  // As initgroups gives them: its own group, then the comment's and staff2's.
  EXPECT_EQ(table.GroupsOf(*table.User(4243)), (std::vector<std::uint32_t>{4243, 4400, 4410}));
}
