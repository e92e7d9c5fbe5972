// What the host of the build has and does, as its build sets it: the DOS
// build has all its data in one 64 KB segment, no threads, and renames only
// to a free name (CMakeLists.txt). The values here are those of a host with
// room to spare. The portable code asks these, never which host it is built
// for.
#pragma once

#include <cstddef>

#ifndef MORVANE_TEXT_BUFFER_BYTES
#define MORVANE_TEXT_BUFFER_BYTES 65536
#endif
#ifndef MORVANE_RECORD_BUFFER_BYTES
#define MORVANE_RECORD_BUFFER_BYTES 131072
#endif
#ifndef MORVANE_THREADS
#define MORVANE_THREADS 1
#endif
#ifndef MORVANE_RENAME_REPLACES
#define MORVANE_RENAME_REPLACES 1
#endif

namespace host {

// A text file's buffer.
inline constexpr std::size_t kTextBufferBytes = MORVANE_TEXT_BUFFER_BYTES;
// The room that a record file's blocks are read into.
inline constexpr std::size_t kRecordBufferBytes = MORVANE_RECORD_BUFFER_BYTES;
// Whether threads run beside the run's own: a record scan's (StartThread,
// host/process.h) and, on Windows, the console's control handler.
inline constexpr bool kThreads = MORVANE_THREADS != 0;
// Whether a rename can take an existing file's name in one step. Where it
// cannot (DOS), every old file must move aside first.
inline constexpr bool kRenameReplaces = MORVANE_RENAME_REPLACES != 0;

}  // namespace host
