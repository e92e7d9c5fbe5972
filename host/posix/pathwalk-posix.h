// Host paths walked once, entry by entry, each directory held open while
// the next entry is looked up in it, so that nothing can be swapped in
// between a check and the use. The walk also matches letter case, as DOS
// names match, and on a run as root has each directory and link it passes
// judged (boardrights-posix.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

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

// Resolves `hostPath`, following every link, the last one included, so that
// a dangling link gives the name to create. A name of the path that does not
// exist as given takes the entry of its directory that matches it in any
// letter case (the first by byte order among several); a link's own names
// are taken as they stand. A directory on the way that does not exist is
// error 3, as is a link loop; too many open files is error 4. On a run as
// root each directory and link on the way is judged, and refused with error 5
// when another account may change it.
host::Status ResolvePath(const std::string& hostPath, PathEntry& entry);

// Opens the entry a walk found for reading, as it stands there: no link is
// followed (one swapped in since the walk is refused), no pipe holds the run
// and no terminal becomes the run's own. Something other than a plain file
// is closed again and told in `found`, with `descriptor` -1; `info` is what
// was opened. On a run as root the file is judged as the walk's entries are.
// An open that blocks returns kInterruptedNumber when a signal comes.
host::Status OpenEntry(const PathEntry& entry, int& descriptor, struct stat& info,
                       host::TargetFacts& found);
