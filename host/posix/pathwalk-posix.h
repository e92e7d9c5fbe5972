// Host paths resolved once, entry by entry, from directory handles, so that
// nothing can be swapped in between a check and the use; and, on a run as
// root, the rule that keeps the board's own account from turning the run
// against the machine (boardrights-posix.cc).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "host/filesystem.h"
#include "host/status.h"

// The entry a path leads to: its directory, held open, and its name there.
struct PathEntry {
  PathEntry() = default;
  PathEntry(const PathEntry&) = delete;
  PathEntry& operator=(const PathEntry&) = delete;
  ~PathEntry();

  int directory = -1;    // open for reading where it may be read, else for lookups only
  std::string name;      // the entry's name in it; it need not exist yet
  std::string hostPath;  // the path as followed through links, for messages
  // Hands the directory over to the caller, who closes it.
  int ReleaseDirectory();
};

// An account other than root that owns a directory or link on a path.
struct PathOwner {
  uid_t uid;
  std::string shownPath;
};

// Resolves `hostPath`, following every link, the last one included, so that
// a dangling link gives the name to create. A directory on the way that does
// not exist is error 3, as is a link loop. On a run as root, a directory or
// link on the way that belongs to another account is refused with error 5:
// that account could lead the run anywhere. Given `owners`, such entries are
// listed there instead, for a caller that decides whose rights to take.
host::Status ResolvePath(const std::string& hostPath, PathEntry& entry,
                         std::vector<PathOwner>* owners = nullptr);

// Opens the entry a walk found for reading, as it stands there: no link is
// followed (one swapped in since the walk is refused), no pipe holds the run
// and no terminal becomes the run's own. Something other than a plain file
// is closed again and told in `found`, with `descriptor` -1; `info` is what
// was opened. An open that blocks returns kInterruptedNumber when a signal
// comes.
host::Status OpenEntry(const PathEntry& entry, int& descriptor, struct stat& info,
                       host::TargetFacts& found);

// True while the run holds root's rights, which the checks above guard.
bool RunningAsRoot();

// The refusal of an entry that belongs to another account on a root run.
host::Status ForeignOwner(const std::string& shownPath, uid_t owner);
