// The account files as glibc (2.36) reads them. Three layers, each as the
// library has it:
//
// - its line reader (nss_readline): a line as fgets gives it, up to and
//   including its LF and cut at a NUL byte; blanks before it dropped, a line
//   that is then empty or starts with '#' skipped. The blanks are dropped by
//   moving the line's text back without its closing NUL, so a line that has
//   no LF (the last one, or one cut by a NUL) keeps as many of its old bytes
//   after the text as there were blanks: "  bbs:x:1:1" at the end of the
//   file reads as "bbs:x:1:1:1". initgroups reads /etc/group without it,
//   line by line as it stands.
// - its line parsers (files-parse.c): the line cut at its first LF; fields
//   up to a colon; an id read in 64 bits in base 10 (blanks and a sign
//   before it allowed, nothing above 32 bits), which must end at a colon or
//   at the line's end; the members of a group split at commas, blanks before
//   each dropped and empty ones left out, the rest of the line included,
//   colons and all ("bbs:" is one member).
// - its lookups: a "+" or "-" name is NIS's, never an account.
#include "host/posix/accounts-posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// isspace in the C locale, which is the program's.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNisName(std::string_view name) {
  return !name.empty() && (name[0] == '+' || name[0] == '-');
}

// Calls `visit` with each line as fgets or getline gives it: up to and
// including its LF, the last one perhaps without.
template <typename Visit>
void ForEachLine(std::string_view bytes, Visit visit) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
    visit(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
}

// A line as a C string sees it: up to its first NUL byte.
std::string_view AsCString(std::string_view line) {
  return line.substr(0, line.find('\0'));
}

// What nss_readline makes of a line, or nothing for a blank line or a
// comment.
std::optional<std::string> ReadlineText(std::string_view raw) {
  std::size_t blanks = 0;
  while (blanks < raw.size() && IsSpace(raw[blanks])) ++blanks;
  if (blanks == raw.size() || raw[blanks] == '\0' || raw[blanks] == '#') return std::nullopt;
  const std::string_view text = AsCString(raw.substr(blanks));
  std::string line(text);
  // memmove(buf, buf + blanks, strlen(buf + blanks)): the bytes that stood
  // at [length, length + blanks) stay behind the moved text, up to the NUL
  // that ended it. All of them lie before that NUL.
  if (blanks > 0) line.append(raw.substr(text.size(), blanks));
  return line;
}

// The part of a line that its parser reads: up to its first LF.
std::string_view ParsedPart(std::string_view line) {
  return line.substr(0, line.find('\n'));
}

// STRING_FIELD: the text up to the next colon, which is passed over.
std::string_view StringField(std::string_view& line) {
  const std::size_t colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  line.remove_prefix(colon == std::string_view::npos ? line.size() : colon + 1);
  return field;
}

// A number read in 64 bits, as glibc reads an id on every processor, 32-bit
// ones too: blanks and a sign before the digits, a value that overflows as
// the largest, a negative one wrapped around in 64 bits. Sets `taken` to the
// characters up to the end of the number, none when there is no number.
// glibc refuses a value above 32 bits (measured on x86-64 and armhf:
// "4294967296", "-1", "-4294967295" and an overflow are refused,
// "-18446744073709551615" is 1): `tooBig`.
std::uint32_t ParseNumber(std::string_view text, std::size_t& taken, bool& tooBig) {
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  const std::size_t first = at;
  std::uint64_t value = 0;
  bool overflow = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    if (value > (UINT64_MAX - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  taken = at == first ? 0 : at;
  if (overflow) {
    value = UINT64_MAX;
  } else if (negative) {
    value = 0 - value;
  }
  tooBig = taken > 0 && value > UINT32_MAX;
  return static_cast<std::uint32_t>(taken > 0 && !tooBig ? value : 0);
}

// INT_FIELD, and INT_FIELD_MAYBE_NULL for a NIS line (`orZero`): false
// when the line is to be skipped.
bool IdField(std::string_view& line, bool orZero, std::uint32_t& id) {
  if (orZero && line.empty()) return false;
  std::size_t taken = 0;
  bool tooBig = false;
  id = ParseNumber(line, taken, tooBig);
  if ((taken == 0 && !orZero) || tooBig) return false;
  if (taken < line.size()) {
    if (line[taken] != ':') return false;
    ++taken;
  }
  line.remove_prefix(taken);
  return true;
}

// What the lines of both files start with: the name and the password. A
// NIS line of a name alone has nothing more (`nameOnly`): false.
template <typename Entry>
bool NameAndPassword(std::string_view& line, Entry& entry) {
  entry.name = StringField(line);
  if (line.empty() && IsNisName(entry.name)) {
    entry.nameOnly = true;
    return false;
  }
  entry.password = StringField(line);
  return true;
}

std::optional<PasswdEntry> ParsePasswdLine(std::string_view line) {
  line = ParsedPart(line);
  PasswdEntry entry;
  if (!NameAndPassword(line, entry)) return entry;
  const bool nis = IsNisName(entry.name);
  if (!IdField(line, nis, entry.uid) || !IdField(line, nis, entry.gid)) return std::nullopt;
  entry.gecos = StringField(line);
  entry.home = StringField(line);
  entry.shell = line;
  return entry;
}

std::optional<GroupEntry> ParseGroupLine(std::string_view line) {
  line = ParsedPart(line);
  GroupEntry entry;
  if (!NameAndPassword(line, entry)) return entry;
  if (!IdField(line, IsNisName(entry.name), entry.gid)) return std::nullopt;
  // parse_list: the rest of the line, split at commas.
  while (!line.empty()) {
    std::size_t start = 0;
    while (start < line.size() && IsSpace(line[start])) ++start;
    const std::size_t end = std::min(line.find(',', start), line.size());
    if (end > start) entry.members.emplace_back(line.substr(start, end - start));
    line.remove_prefix(end == line.size() ? end : end + 1);
  }
  return entry;
}

// The entries that `parse` makes of the lines of `bytes`: the lines as
// nss_readline gives them (`asReadline`: fgetpwent, fgetgrent), or as they
// stand (initgroups).
template <typename Entry>
std::vector<Entry> ReadEntries(std::string_view bytes,
                               std::optional<Entry> (*parse)(std::string_view), bool asReadline) {
  std::vector<Entry> entries;
  ForEachLine(bytes, [&](std::string_view raw) {
    const std::optional<std::string> line =
        asReadline ? ReadlineText(raw) : std::optional<std::string>(AsCString(raw));
    if (!line) return;
    if (std::optional<Entry> entry = parse(*line)) entries.push_back(std::move(*entry));
  });
  return entries;
}

// Reads a whole account file; a missing one is empty.
host::Status ReadWhole(const char* path, std::string& bytes) {
  bytes.clear();
  const int descriptor = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return {};
    return {errno == EMFILE || errno == ENFILE ? 4 : 5,
            std::string(path) + ": " + std::strerror(errno)};
  }
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(descriptor);
      return {5, std::string(path) + ": " + std::strerror(error)};
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(descriptor);
  return {};
}

}  // namespace

std::vector<PasswdEntry> ReadPasswdEntries(std::string_view bytes) {
  return ReadEntries(bytes, ParsePasswdLine, true);
}

std::vector<GroupEntry> ReadGroupEntries(std::string_view bytes) {
  return ReadEntries(bytes, ParseGroupLine, true);
}

std::vector<GroupEntry> ReadGroupMemberships(std::string_view bytes) {
  return ReadEntries(bytes, ParseGroupLine, false);
}

const PasswdEntry* AccountTable::User(std::uint32_t uid) const {
  for (const PasswdEntry& user : users) {
    if (user.uid == uid && !IsNisName(user.name)) return &user;
  }
  return nullptr;
}

const PasswdEntry* AccountTable::UserNamed(std::string_view name) const {
  if (IsNisName(name)) return nullptr;
  for (const PasswdEntry& user : users) {
    if (user.name == name) return &user;
  }
  return nullptr;
}

Account AccountTable::AccountOf(std::uint32_t uid) const {
  const PasswdEntry* user = User(uid);
  return {uid, user != nullptr ? user->name : std::string()};
}

std::string AccountTable::GroupName(std::uint32_t gid) const {
  for (const GroupEntry& group : groups) {
    if (group.gid == gid && !IsNisName(group.name)) return group.name;
  }
  return {};
}

std::vector<Account> AccountTable::MembersOf(std::uint32_t gid) const {
  std::vector<Account> members;
  auto add = [&members](Account account) {
    if (std::find(members.begin(), members.end(), account) == members.end()) {
      members.push_back(std::move(account));
    }
  };
  for (const PasswdEntry& user : users) {
    if (user.gid == gid && !IsNisName(user.name)) add(AccountOf(user.uid));
  }
  for (const GroupEntry& group : memberships) {
    if (group.gid != gid) continue;
    for (const std::string& name : group.members) {
      const PasswdEntry* user = UserNamed(name);
      add(user != nullptr ? AccountOf(user->uid) : Account{std::nullopt, name});
    }
  }
  return members;
}

std::vector<std::uint32_t> AccountTable::GroupsOf(const PasswdEntry& user) const {
  std::vector<std::uint32_t> gids{user.gid};
  for (const GroupEntry& group : memberships) {
    if (std::find(gids.begin(), gids.end(), group.gid) != gids.end()) continue;
    if (std::find(group.members.begin(), group.members.end(), user.name) != group.members.end()) {
      gids.push_back(group.gid);
    }
  }
  return gids;
}

host::Status ReadAccountFiles(AccountTable& table) {
  table = {};
  std::string bytes;
  if (host::Status status = ReadWhole("/etc/passwd", bytes); status.Failed()) return status;
  table.users = ReadPasswdEntries(bytes);
  if (host::Status status = ReadWhole("/etc/group", bytes); status.Failed()) return status;
  table.groups = ReadGroupEntries(bytes);
  table.memberships = ReadGroupMemberships(bytes);
  return {};
}
