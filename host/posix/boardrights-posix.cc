// A run as root acts with the rights of the one account that may change
// what it follows.
//
// Sysops start the nightly run from root's crontab in the board's
// directory. Whoever may change what that run follows (MORVANE.CFG, a link
// or directory on the way, the directory it starts in or one above) could
// lead root to any file. So before it touches a file, a root run judges all
// of these as it opened them (trust-posix.h says who may change an object,
// and the rule), takes on the rights of the one account that may change
// them, as `su` in logrotate does, and from then on the kernel refuses what
// that account could not do; the path walk has everything the run follows
// later judged here too. Where root alone may change them, the run keeps
// root's rights. After the switch no capability of root's is left, even
// where securebits would have kept them.
#include "host/posix/boardrights-posix.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/filesystem.h"
#include "host/posix/accounts-posix.h"
#include "host/posix/errors-posix.h"
#include "host/posix/pathwalk-posix.h"
#include "host/posix/trust-posix.h"
#include "host/rights.h"
#include "host/status.h"

namespace {

// This run's decision and the account files it read for it.
struct RunTrust {
  std::optional<TrustDecision> decision;  // on a run as root
  bool accountsRead = false;
  AccountTable accounts;
};
RunTrust trust;

host::Status Accounts(const AccountTable*& accounts) {
  if (!trust.accountsRead) {
    if (host::Status status = ReadAccountFiles(trust.accounts); status.Failed()) return status;
    trust.accountsRead = true;
  }
  accounts = &trust.accounts;
  return {};
}

// The access ACL of the object open as `descriptor`. Only an object whose
// group class may write can have an entry that lets anyone write (its group
// bits show the ACL's mask), so only then is it read.
ObjectFacts FactsOf(int descriptor, const struct stat& info) {
  ObjectFacts facts{info.st_uid, info.st_gid, info.st_mode, ObjectFacts::Acl::None, {}};
  if (S_ISLNK(info.st_mode) || (info.st_mode & S_IWGRP) == 0) return facts;
  constexpr const char* kAccessAcl = "system.posix_acl_access";
  // A directory open for lookups only is read through its name in /proc.
  const std::string byName = "/proc/self/fd/" + std::to_string(descriptor);
  auto read = [&](void* into, std::size_t size) {
    ssize_t got = fgetxattr(descriptor, kAccessAcl, into, size);
    if (got < 0 && errno == EBADF) got = getxattr(byName.c_str(), kAccessAcl, into, size);
    return got;
  };
  std::vector<std::byte> bytes;
  ssize_t size = 0;
  do {
    size = read(nullptr, 0);
    if (size > 0) {
      bytes.resize(static_cast<std::size_t>(size));
      size = read(bytes.data(), bytes.size());
    }
  } while (size < 0 && errno == ERANGE);
  if (size < 0) {
    if (errno != ENODATA && errno != ENOTSUP) facts.acl = ObjectFacts::Acl::Unreadable;
    return facts;
  }
  bytes.resize(static_cast<std::size_t>(size));
  std::optional<std::vector<AclEntry>> entries = ParseAcl(bytes);
  facts.acl = entries ? ObjectFacts::Acl::Read : ObjectFacts::Acl::Unreadable;
  if (entries) facts.aclEntries = std::move(*entries);
  return facts;
}

host::Status Failure(int number, const std::string& path, int error) {
  return {number, path + ": " + std::strerror(error)};
}

// Judges the current directory and each directory above it: the run
// started here by name, and whoever may change one of them chose what
// "here" is.
host::Status JudgeWorkingDirectories() {
  char cwd[PATH_MAX];
  std::string shown = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  int directory = open(".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (directory < 0) return Failure(LookupErrorNumber(errno), shown, errno);
  for (;;) {
    struct stat here {};
    struct stat above {};
    host::Status status;
    if (fstat(directory, &here) != 0) status = Failure(5, shown, errno);
    if (!status.Failed()) status = JudgeFollowed(directory, here, shown);
    const int parent = status.Failed()
                           ? -1
                           : openat(directory, "..", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (!status.Failed() && parent < 0) status = Failure(LookupErrorNumber(errno), shown, errno);
    if (!status.Failed() && fstat(parent, &above) != 0) status = Failure(5, shown, errno);
    close(directory);
    directory = parent;
    if (status.Failed() || (here.st_dev == above.st_dev && here.st_ino == above.st_ino)) {
      if (directory >= 0) close(directory);
      return status;
    }
    const std::size_t slash = shown.rfind('/');
    if (slash == std::string::npos) {
      shown += "/..";
    } else {
      shown = slash == 0 ? "/" : shown.substr(0, slash);
    }
  }
}

// True when the process holds no capability at all: a root run that gave
// up root's rights must not keep what securebits (SECBIT_NO_SETUID_FIXUP)
// or a service manager would let it keep. The ambient set, cleared before
// the switch, can only hold what is both permitted and inheritable.
bool NoCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, sets) != 0) return false;
  return std::all_of(std::begin(sets), std::end(sets), [](const __user_cap_data_struct& set) {
    return set.effective == 0 && set.permitted == 0 && set.inheritable == 0;
  });
}

host::Status DropCapabilities(const std::string& whose) {
  if (NoCapabilities()) return {};
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  const int dropped = static_cast<int>(syscall(SYS_capset, &header, none));
  const int error = errno;
  if (NoCapabilities()) return {};
  return {5, "cannot give up root's capabilities after taking the rights of " + whose + ": " +
                 std::strerror(dropped != 0 ? error : EPERM)};
}

// True when the real, effective and saved ids are all the account's, and
// its groups are exactly `groups`.
bool HasOnly(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
  uid_t ruid = 0, euid = 0, suid = 0;
  gid_t rgid = 0, egid = 0, sgid = 0;
  if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0) return false;
  if (ruid != uid || euid != uid || suid != uid || rgid != gid || egid != gid || sgid != gid) {
    return false;
  }
  const int count = getgroups(0, nullptr);
  if (count < 0) return false;
  std::vector<gid_t> held(static_cast<std::size_t>(count));
  if (getgroups(count, held.data()) != count) return false;
  std::sort(held.begin(), held.end());
  std::vector<gid_t> wanted = groups;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  return held == wanted;
}

// Takes the rights of `account`, met at `path`: its uid, its own group and
// the groups that list it, as a login of it would have them, and nothing of
// root's.
host::Status Become(const Changer& account, const std::string& path, const AccountTable& accounts) {
  const PasswdEntry* user = account.who.uid ? accounts.User(*account.who.uid) : nullptr;
  if (user == nullptr) return Unnamed(path, account, accounts);
  const std::string whose = AccountText(account.who);
  const std::vector<std::uint32_t> gids = accounts.GroupsOf(*user);
  const std::vector<gid_t> groups(gids.begin(), gids.end());
  // A kernel without ambient capabilities has none to clear.
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  if (setgroups(groups.size(), groups.data()) != 0 || setgid(user->gid) != 0 ||
      setuid(user->uid) != 0) {
    return {5, "cannot take the rights of " + whose + ", who may change " + path + ": " +
                   std::strerror(errno)};
  }
  if (!HasOnly(user->uid, user->gid, groups)) {
    return {5, "cannot take the rights of " + whose + " alone: the ids did not all change"};
  }
  if (host::Status status = DropCapabilities(whose); status.Failed()) return status;
  // As OpenSSH checks after its own switch: root's rights cannot come back.
  if (setuid(0) == 0 || seteuid(0) == 0) {
    return {5, "could take root's rights back after taking the rights of " + whose};
  }
  return {};
}

// Opens the configuration again, now with the account's rights, where the
// walk found it: what root opened may be more than the account could read.
// It must be the file that was judged.
host::Status Reopen(const PathEntry& entry, const struct stat& judged, int& descriptor,
                    host::TargetFacts& found) {
  struct stat info {};
  host::Status status;
  while ((status = OpenEntry(entry, descriptor, info, found)).number == host::kInterruptedNumber) {
  }
  if (status.Failed() || descriptor < 0) return status;
  if (info.st_dev != judged.st_dev || info.st_ino != judged.st_ino) {
    close(descriptor);
    descriptor = -1;
    return {5, entry.hostPath + " was replaced while the run looked at it"};
  }
  return {};
}

}  // namespace

host::Status JudgeFollowed(int descriptor, const struct stat& info, const std::string& shownPath) {
  if (!trust.decision) {
    if (geteuid() != 0) return {};
    // Root that decided nothing keeps root's rights and follows nothing of
    // anyone else's.
    trust.decision.emplace(true);
  }
  const AccountTable* accounts = nullptr;
  if (host::Status status = Accounts(accounts); status.Failed()) return status;
  return trust.decision->Judge(shownPath, FactsOf(descriptor, info), *accounts);
}

namespace host {

Status TakeAccountRights(std::string& configHostPath, FileHandle* configuration,
                         TargetFacts& found) {
  trust = {};  // each run decides afresh
  if (geteuid() != 0) return {};
  trust.decision.emplace(false);
  if (Status status = JudgeWorkingDirectories(); status.Failed()) return status;
  PathEntry entry;
  Status walked = ResolvePath(configHostPath, entry);
  // A directory on the way that is missing: there is no file to judge.
  if (walked.Failed() && walked.number != 3) return walked;
  int descriptor = -1;
  struct stat judged {};
  if (!walked.Failed()) {
    configHostPath = entry.hostPath;
    if (configuration != nullptr) {
      Status opened;
      while ((opened = OpenEntry(entry, descriptor, judged, found)).number == kInterruptedNumber) {
      }
      if (opened.Failed() && opened.number != 2) return opened;
    }
  }
  trust.decision->Settle();
  const Changer* account = trust.decision->Account();
  if (account == nullptr) {  // root's own board
    if (descriptor >= 0) *configuration = descriptor;
    return {};
  }
  const bool read = descriptor >= 0;
  if (read) close(descriptor);
  if (Status status = Become(*account, trust.decision->AccountPath(), trust.accounts);
      status.Failed()) {
    return status;
  }
  if (!read) return {};
  if (Status status = Reopen(entry, judged, descriptor, found); status.Failed()) return status;
  *configuration = descriptor;
  return {};
}

}  // namespace host
