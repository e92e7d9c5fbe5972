// What a run as root may follow (boardrights-posix.cc): the path walk asks
// it about each directory and link it passes and each file it opens to read.
#pragma once

#include <sys/stat.h>

#include <string>

#include "host/status.h"

// On a run as root, judges an object the run follows, open as `descriptor`
// (for reading, or only for lookups) and described by `info`: error 5, in
// words that name it, who else may change it, how, and the fix, when an
// account other than the run's own may change it. On any other run, nothing.
host::Status JudgeFollowed(int descriptor, const struct stat& info, const std::string& shownPath);
