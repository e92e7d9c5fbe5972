// What the two halves of the Windows file host share: files-win32.cc (open,
// read, write, the files not yet committed) and commit-win32.cc (the commit).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "host/commit.h"
#include "host/filesystem.h"
#include "host/status.h"

namespace win32files {

// The HANDLE that the portable host keeps as an integer.
HANDLE HandleOf(host::FileHandle file);

// Files written and not yet committed, each marked for deletion at its close.
extern HANDLE pending[host::kMostFilesAtOnce];
void ForgetPending(HANDLE handle);

// The DOS error number and the system's own words for a Windows error from
// opening, creating or replacing; for one from writing; and for one from
// reading.
host::Status Error(DWORD error);
host::Status WriteError(DWORD error);
host::Status ReadError(DWORD error);

std::string DirectoryOf(const std::string& path);  // with its final separator
std::string BaseNameOf(const std::string& path);

// ".<name>.XXXXXX" beside `target` (host/tempname.h): six letters or digits
// that vary with the process and the time.
std::string NewTemporaryName(const std::string& target);

// Marks an open file for deletion at its last close, or takes the mark back.
bool MarkForDeletion(HANDLE handle, bool deleteIt);

// True for a name the system takes as a device (CON, NUL, PRN, LPT1, ...).
bool NamesDevice(const std::string& hostName);

}  // namespace win32files
