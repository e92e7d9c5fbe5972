// What a run with more rights than the board's own account (root) may do,
// beneath TakeBoardRights (files.cc): boardrights-posix.cc decides it;
// Windows and DOS have no other account's rights to take. Nothing here calls
// back into the portable code.
#pragma once

#include <string>

#include "host/filesystem.h"
#include "host/status.h"

namespace host {

// MORVANE.CFG as a run that keeps root's rights found it when it decided to
// keep them: that run reads the file it decided on, never one put in its
// place afterwards.
struct BoardConfiguration {
  bool decided = false;         // the file must be read from here
  FileHandle handle = kNoFile;  // the file, open for reading
  Status failure;               // without a handle: why it could not be opened
  TargetFacts found;            // or what stands at its name instead
};

// A run with more rights than the board's own account (root) takes on that
// account's rights, so that whoever controls the board cannot lead it
// further; MORVANE.CFG's name tells which board. A configuration that the run
// will read counts as the account's that may change it. Where no single
// account can be named, error 5.
Status TakeAccountRights(const std::string& configHostPath, bool readsConfiguration,
                         BoardConfiguration& configuration);

}  // namespace host
