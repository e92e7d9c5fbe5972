// A run as root acts with the rights of the account that controls the board.
//
// Sysops start the nightly run from root's crontab in a directory that the
// board's own account owns. Whoever holds that account could then lead root
// to any file through MORVANE.CFG or a link. So before it touches a file, a
// root run takes on the rights of the account that owns the current
// directory or a directory above it, MORVANE.CFG, or a link or directory on
// the way to it, as `su` in logrotate does, and from then on the system
// itself refuses what that account could not do. A MORVANE.CFG that another
// group or every account may write counts as theirs too. The decision is
// made on the file as opened, and a run that keeps root's rights reads that
// very file, so nothing swapped in afterwards is followed. Where all of these
// are root's, the run keeps root's rights, and the path walk
// (pathwalk-posix.cc) refuses any path on which another account could have a
// say.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/filesystem.h"
#include "host/posix/pathwalk-posix.h"
#include "host/rights.h"
#include "host/status.h"

namespace {

// An account as /etc/passwd names it.
struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// MORVANE.CFG as found on a root run; the descriptor is closed with it
// unless it is handed on.
struct ConfigurationFile {
  ConfigurationFile() = default;
  ConfigurationFile(const ConfigurationFile&) = delete;
  ConfigurationFile& operator=(const ConfigurationFile&) = delete;
  ~ConfigurationFile() {
    if (descriptor >= 0) close(descriptor);
  }

  int descriptor = -1;  // open for reading when it is a plain file
  struct stat info {};
  host::Status failure;     // without a descriptor: why it could not be opened
  host::TargetFacts found;  // or what stands there instead
};

// The fields of the line of a colon-separated file (/etc/passwd, /etc/group).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ':') {
      fields.emplace_back();
    } else if (c != '\n') {
      fields.back() += c;
    }
  }
  return fields;
}

// A user or group id as the C library reads it from these files: decimal
// digits, leading zeros allowed, and nothing else; -1 is no id.
std::optional<std::uint32_t> ParseId(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value >= UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The entries of a system file that the C library would take: a comment, a
// blank line, a NIS "+" or "-" line or one whose id is not a number names no
// one, and must not be read as naming root.
template <typename Visit>
void ForEachEntry(const char* path, Visit visit) {
  const int descriptor = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  std::FILE* file = descriptor < 0 ? nullptr : fdopen(descriptor, "r");
  if (file == nullptr) {
    if (descriptor >= 0) close(descriptor);
    return;
  }
  char* line = nullptr;
  std::size_t room = 0;
  while (getline(&line, &room, file) > 0) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() < 4 || fields[0].empty()) continue;
    const char first = fields[0][0];
    if (first == '#' || first == '+' || first == '-' || first == ' ' || first == '\t') continue;
    if (!visit(fields)) break;
  }
  std::free(line);
  std::fclose(file);
}

// The first account of /etc/passwd with this uid, as getpwuid finds it.
std::optional<Account> FindAccount(uid_t uid) {
  std::optional<Account> found;
  ForEachEntry("/etc/passwd", [&](const std::vector<std::string>& fields) {
    const std::optional<std::uint32_t> entryUid = ParseId(fields[2]);
    const std::optional<std::uint32_t> entryGid = ParseId(fields[3]);
    if (!entryUid || !entryGid) return true;
    if (*entryUid != uid) return true;
    found = Account{fields[0], uid, *entryGid};
    return false;
  });
  return found;
}

// The account's groups: its own from /etc/passwd and those of /etc/group
// that list it.
std::vector<gid_t> GroupsOf(const Account& account) {
  std::vector<gid_t> groups{account.gid};
  ForEachEntry("/etc/group", [&](const std::vector<std::string>& fields) {
    const std::optional<std::uint32_t> gid = ParseId(fields[2]);
    if (!gid) return true;
    std::size_t pos = 0;
    const std::string& members = fields[3];
    while (pos <= members.size()) {
      std::size_t end = members.find(',', pos);
      if (end == std::string::npos) end = members.size();
      if (members.compare(pos, end - pos, account.name) == 0) {
        if (std::find(groups.begin(), groups.end(), *gid) == groups.end()) groups.push_back(*gid);
        break;
      }
      pos = end + 1;
    }
    return true;
  });
  return groups;
}

std::string UidText(uid_t uid) {
  return "uid " + std::to_string(uid);
}

// Takes the rights of `owner`: its uid, its own group and the groups that
// list it, nothing of root's. `writerGroup` (or -1) is a group that may
// change MORVANE.CFG, which the account must have.
host::Status Become(const PathOwner& owner, gid_t writerGroup, const std::string& configPath) {
  const std::optional<Account> account = FindAccount(owner.uid);
  if (!account) {
    return {5, owner.shownPath + " belongs to " + UidText(owner.uid) +
                   ", which /etc/passwd does not name; a run as root takes the rights of the "
                   "board's account with its groups, so run morvane as that account"};
  }
  const std::vector<gid_t> groups = GroupsOf(*account);
  if (writerGroup != static_cast<gid_t>(-1) &&
      std::find(groups.begin(), groups.end(), writerGroup) == groups.end()) {
    return {5, configPath + " may be changed by group " + std::to_string(writerGroup) +
                   " but the board belongs to " + UidText(owner.uid) +
                   "; a run as root takes one account's rights, so take the group's write "
                   "permission away or run morvane as the board's own account"};
  }
  if (setgroups(groups.size(), groups.data()) != 0 || setgid(account->gid) != 0 ||
      setuid(owner.uid) != 0 || getuid() != owner.uid || geteuid() != owner.uid ||
      getgid() != account->gid || getegid() != account->gid) {
    return {5, "cannot take the rights of " + UidText(owner.uid) + ", who owns " + owner.shownPath +
                   ": " + std::strerror(errno)};
  }
  return {};
}

// The owners other than root of the current directory and each directory
// above it.
std::vector<PathOwner> DirectoryOwners() {
  std::vector<PathOwner> owners;
  char cwd[PATH_MAX];
  std::string shown = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  int directory = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (directory >= 0) {
    struct stat here {};
    struct stat above {};
    const int parent = openat(directory, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool top = fstat(directory, &here) != 0 || parent < 0 || fstat(parent, &above) != 0 ||
                     (here.st_dev == above.st_dev && here.st_ino == above.st_ino);
    if (here.st_uid != 0) owners.push_back({here.st_uid, shown});
    close(directory);
    directory = parent;
    if (top) break;
    const std::size_t slash = shown.rfind('/');
    if (slash == std::string::npos) {
      shown += "/..";
    } else {
      shown = slash == 0 ? "/" : shown.substr(0, slash);
    }
  }
  if (directory >= 0) close(directory);
  return owners;
}

// Finds MORVANE.CFG entry by entry, listing the owners of the links and
// directories on the way and of what stands at its name, and opens it if it
// is a plain file.
host::Status OpenConfiguration(const std::string& hostPath, std::vector<PathOwner>& owners,
                               ConfigurationFile& config) {
  PathEntry entry;
  if (host::Status status = ResolvePath(hostPath, entry, &owners); status.Failed()) {
    // A directory on the way that is missing: there is no file to read.
    if (status.number != 3) return status;
    config.failure = status;
    return {};
  }
  config.failure = OpenEntry(entry, config.descriptor, config.info, config.found);
  if (config.info.st_uid != 0) owners.push_back({config.info.st_uid, entry.hostPath});
  return {};
}

host::Status TwoAccounts(const PathOwner& first, const PathOwner& other) {
  return {5, first.shownPath + " belongs to " + UidText(first.uid) + " but " + other.shownPath +
                 " to " + UidText(other.uid) +
                 "; a run as root takes one account's rights, so run morvane as the "
                 "board's own account"};
}

}  // namespace

namespace host {

Status TakeAccountRights(const std::string& configHostPath, bool readsConfiguration,
                         BoardConfiguration& configuration) {
  if (!RunningAsRoot()) return {};
  std::vector<PathOwner> owners = DirectoryOwners();
  ConfigurationFile config;
  if (Status status = OpenConfiguration(configHostPath, owners, config); status.Failed()) {
    return status;
  }
  for (const PathOwner& other : owners) {
    if (other.uid != owners.front().uid) {
      return TwoAccounts(owners.front(), other);
    }
  }
  // A configuration that others may change steers the run as much as one
  // they own.
  gid_t writerGroup = static_cast<gid_t>(-1);
  if (readsConfiguration && config.descriptor >= 0) {
    if ((config.info.st_mode & S_IWOTH) != 0) {
      return {5, configHostPath +
                     " may be changed by every account; a run as root reads no file that "
                     "another account may change, so take that write permission away"};
    }
    if ((config.info.st_mode & S_IWGRP) != 0 && config.info.st_gid != 0) {
      writerGroup = config.info.st_gid;
      if (owners.empty()) {
        return {5, configHostPath + " may be changed by group " + std::to_string(writerGroup) +
                       "; a run as root reads no file that another account may change, so "
                       "take the group's write permission away or run morvane as the "
                       "board's own account"};
      }
    }
  }
  if (owners.empty()) {  // root's own board
    if (readsConfiguration) {
      configuration.decided = true;
      configuration.handle = std::exchange(config.descriptor, -1);
      configuration.failure = config.failure;
      configuration.found = config.found;
    }
    return {};
  }
  // The account reads its configuration again with its own rights: what
  // root opened may be more than it could read.
  return Become(owners.front(), writerGroup, configHostPath);
}

}  // namespace host
