// A run as root acts with the rights of the account that controls the board.
//
// Sysops start the nightly run from root's crontab in a directory that the
// board's own account owns. Whoever holds that account could then lead root
// to any file through MORVANE.CFG or a link. So before it touches a file, a
// root run takes on the rights of the account that owns MORVANE.CFG or the
// current directory or a directory above it, as `su` in logrotate does, and
// from then on the system itself refuses what that account could not do.
// Where all of these are root's, the run keeps root's rights, and the path
// walk (pathwalk-posix.cc) refuses any path on which another account could
// have a say.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/host-files.h"
#include "support/pathwalk-posix.h"

namespace {

struct Owner {
  uid_t uid;
  gid_t gid;  // the group of the entry, for an account the system cannot name
  std::string shownPath;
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

// Each line of a system file, until `visit` returns false.
template <typename Visit>
void ForEachLine(const char* path, Visit visit) {
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return;
  char* line = nullptr;
  std::size_t room = 0;
  while (getline(&line, &room, file) > 0 && visit(Fields(line))) {
  }
  std::free(line);
  std::fclose(file);
}

// The account's groups: its own from /etc/passwd and those that list it in
// /etc/group. An account the files do not name keeps only the entry's group.
std::vector<gid_t> GroupsOf(const Owner& owner, gid_t& primary) {
  std::string name;
  primary = owner.gid;
  ForEachLine("/etc/passwd", [&](const std::vector<std::string>& fields) {
    if (fields.size() < 4 || fields[2] != std::to_string(owner.uid)) return true;
    name = fields[0];
    primary = static_cast<gid_t>(std::strtoul(fields[3].c_str(), nullptr, 10));
    return false;
  });
  std::vector<gid_t> groups{primary};
  if (name.empty()) return groups;
  ForEachLine("/etc/group", [&](const std::vector<std::string>& fields) {
    if (fields.size() < 4) return true;
    std::size_t pos = 0;
    const std::string& members = fields[3];
    while (pos <= members.size()) {
      std::size_t end = members.find(',', pos);
      if (end == std::string::npos) end = members.size();
      if (members.compare(pos, end - pos, name) == 0) {
        groups.push_back(static_cast<gid_t>(std::strtoul(fields[2].c_str(), nullptr, 10)));
        break;
      }
      pos = end + 1;
    }
    return true;
  });
  return groups;
}

host::Status Become(const Owner& owner) {
  gid_t primary = 0;
  const std::vector<gid_t> groups = GroupsOf(owner, primary);
  if (setgroups(groups.size(), groups.data()) != 0 || setgid(primary) != 0 ||
      setuid(owner.uid) != 0 || geteuid() != owner.uid) {
    return {5, "cannot take the rights of uid " + std::to_string(owner.uid) + ", who owns " +
                   owner.shownPath + ": " + std::strerror(errno)};
  }
  return {};
}

// The owners other than root of the current directory, each directory above
// it, and MORVANE.CFG (a link's own owner, when it is one).
std::vector<Owner> BoardOwners(const std::string& configHostPath) {
  std::vector<Owner> owners;
  char cwd[PATH_MAX];
  std::string shown = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  int directory = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (directory >= 0) {
    struct stat here {};
    struct stat above {};
    const int parent = openat(directory, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool top = fstat(directory, &here) != 0 || parent < 0 || fstat(parent, &above) != 0 ||
                     (here.st_dev == above.st_dev && here.st_ino == above.st_ino);
    if (here.st_uid != 0) owners.push_back({here.st_uid, here.st_gid, shown});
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
  struct stat config {};
  if (lstat(configHostPath.c_str(), &config) == 0 && config.st_uid != 0) {
    owners.push_back({config.st_uid, config.st_gid, configHostPath});
  }
  return owners;
}

}  // namespace

namespace host {

Status TakeBoardRights(const std::string& configHostPath) {
  if (!RunningAsRoot()) return {};
  const std::vector<Owner> owners = BoardOwners(configHostPath);
  if (owners.empty()) return {};  // root's own board
  for (const Owner& other : owners) {
    if (other.uid != owners.front().uid) {
      return {5, owners.front().shownPath + " belongs to uid " +
                     std::to_string(owners.front().uid) + " but " + other.shownPath + " to uid " +
                     std::to_string(other.uid) +
                     "; a run as root takes one account's rights, so run morvane as the "
                     "board's own account"};
    }
  }
  return Become(owners.front());
}

}  // namespace host
