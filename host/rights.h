// What a run with more rights than the board's own account (root) may do,
// beneath TakeBoardRights (files.cc): boardrights-posix.cc decides it;
// Windows and DOS have no other account's rights to take. Nothing here calls
// back into the portable code.
#pragma once

#include <string>

#include "host/filesystem.h"
#include "host/status.h"

namespace host {

// A run with more rights than the board's own account (root) takes on the
// rights of the one account that may change what it follows, so that
// whoever controls the board cannot lead it further; where root alone may,
// it keeps root's. MORVANE.CFG's name tells which board; `configHostPath`
// becomes the name as found. A nightly run (`configuration` given) reads the
// file, so the file counts too, and the run gets it back open in
// `configuration`, as it was judged; what stands there instead is told in
// `found`. Where more than one account may change what the run follows,
// error 5. On any other run, nothing happens.
Status TakeAccountRights(std::string& configHostPath, FileHandle* configuration,
                         TargetFacts& found);

}  // namespace host
