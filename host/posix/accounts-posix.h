// The account files, /etc/passwd and /etc/group, read exactly as the C
// library reads them: the program is linked statically and cannot ask the
// system's own library, yet a run as root must give an account the very
// rights a login of that account would have, and must know every account
// that a group lets in. The readers take bytes and return plain tables; a
// differential test holds them to glibc's fgetpwent and fgetgrent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/status.h"

// A line of /etc/passwd as fgetpwent returns it. A "+" or "-" line of a name
// alone (NIS) has no other fields: `nameOnly`.
struct PasswdEntry {
  std::string name;
  std::string password;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::string gecos;
  std::string home;
  std::string shell;
  bool nameOnly = false;

  bool operator==(const PasswdEntry&) const = default;
};

// A line of /etc/group as fgetgrent returns it.
struct GroupEntry {
  std::string name;
  std::string password;
  std::uint32_t gid = 0;
  std::vector<std::string> members;
  bool nameOnly = false;

  bool operator==(const GroupEntry&) const = default;
};

// The entries fgetpwent returns from these bytes, in order: blanks before a
// line are dropped, blank lines and comments skipped, and so is a line that
// does not parse.
std::vector<PasswdEntry> ReadPasswdEntries(std::string_view bytes);
// The entries fgetgrent returns from these bytes, in order.
std::vector<GroupEntry> ReadGroupEntries(std::string_view bytes);
// The groups that initgroups reads from these bytes to give an account its
// groups: every line that parses, taken as it stands. glibc skips neither
// comments nor blanks here, so a "#staff:x:4410:bbs" line gives bbs group
// 4410 at its login.
std::vector<GroupEntry> ReadGroupMemberships(std::string_view bytes);

// An account that may act on a file: a uid, named by /etc/passwd or not, or
// a name that /etc/group lists and /etc/passwd does not know (an account of
// another name service, perhaps). Root is uid 0.
struct Account {
  std::optional<std::uint32_t> uid;
  std::string name;  // empty for a uid that /etc/passwd does not name

  bool operator==(const Account&) const = default;
};

// The account files as one run read them.
struct AccountTable {
  std::vector<PasswdEntry> users;       // as fgetpwent reads /etc/passwd
  std::vector<GroupEntry> groups;       // as fgetgrent reads /etc/group
  std::vector<GroupEntry> memberships;  // as initgroups reads /etc/group

  // The entry getpwuid finds: the first for the uid, not a NIS line.
  const PasswdEntry* User(std::uint32_t uid) const;
  // The entry getpwnam finds.
  const PasswdEntry* UserNamed(std::string_view name) const;
  // The uid as an account, with its name when /etc/passwd has one.
  Account AccountOf(std::uint32_t uid) const;
  // The group's name as getgrgid finds it, or empty.
  std::string GroupName(std::uint32_t gid) const;
  // Every account that may act with the group's rights: each uid whose own
  // group it is on any line of /etc/passwd, and each account /etc/group
  // lists in it on any line.
  std::vector<Account> MembersOf(std::uint32_t gid) const;
  // The groups initgroups gives an entry's account: its own first, then
  // each group that lists its name.
  std::vector<std::uint32_t> GroupsOf(const PasswdEntry& user) const;
};

// Reads /etc/passwd and /etc/group. A file that is not there names no one;
// one that cannot be read is its error (4 for too many open files, else 5).
host::Status ReadAccountFiles(AccountTable& table);
