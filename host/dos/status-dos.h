// The status of a failed DOS call, in one place for the DOS host's files and
// console.
#pragma once

#include "host/dos/crt/dosapi.h"
#include "host/status.h"

namespace dos {

// The status for a DOS error: the errors of a name that the run-time error
// report knows (2, 3, 4, 5; an invalid drive is 3) in their own words, any
// other as `otherwise` with DOS's number in the words.
host::Status ErrorStatus(Error error, int otherwise);

// The status of a write that failed with `error`, or that stored less than
// asked (`error` 0): the disk is full.
host::Status WriteStatus(Error error);

}  // namespace dos
