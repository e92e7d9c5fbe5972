// What the portable file services (files.cc, recordfile.cc) share: the one
// place where a failed operation becomes a run-time error, and the checked
// steps that every kind of file takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/filesystem.h"
#include "host/status.h"
#include "support/runtime.h"

namespace fileservice {

// Ends the run with run-time error `number` and the line "cannot <action>
// <hostPath>: <reason>".
[[noreturn]] void Fail(int number, const CallSite& site, const char* action,
                       const std::string& hostPath, std::string_view reason);
[[noreturn]] void Fail(const host::Status& status, const CallSite& site, const char* action,
                       const std::string& hostPath);

// The host's name for a DOS path; a NUL byte in it is error 3.
std::string CheckedHostName(std::string_view dosPath, const CallSite& site, const char* action);

// Opens an existing file for reading into `handle`, closing the one it held
// first; returns the file's size. `hostPath` becomes the name as found. A
// break that interrupts a blocked open is honoured.
std::uint64_t OpenCheckedForReading(host::FileHandle& handle, std::string& hostPath,
                                    const CallSite& site);

}  // namespace fileservice
