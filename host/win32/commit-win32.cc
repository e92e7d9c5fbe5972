// The commit on Windows: closed files take their targets' places, all of
// them or none.
//
// Runs that write the same files take turns: a commit holds ".<name>.lock"
// beside its first target, open without sharing and deleted at its close, so
// a second run waits there for the first to finish (the break key ends the
// wait) and a run that dies lets go at once. Inside the lock the files are
// unmarked and renamed one by one; all but the last keep yesterday's file
// under a second name until the last is in. A run killed in those few
// moments can leave a temporary or that second name behind: each commit first
// removes such leftovers beside its targets, every one that no running
// process holds open.
#include <windows.h>
#include <winternl.h>

#include <string>
#include <string_view>

#include "host/commit.h"
#include "host/filesystem.h"
#include "host/status.h"
#include "host/tempname.h"
#include "host/win32/files-win32.h"
#include "host/win32/wide-win32.h"

using namespace win32files;

// ntdll.dll's case-insensitive comparison of counted strings, which its
// headers here do not declare.
extern "C" __declspec(dllimport) BOOLEAN NTAPI
    RtlEqualUnicodeString(PCUNICODE_STRING first, PCUNICODE_STRING second, BOOLEAN caseInsensitive);

namespace {

// A lock file being deleted refuses opens for a moment; for this many tries
// in a row it counts as that, and after them as a real refusal.
constexpr int kDeletingTries = 100;
int deletingTries = 0;

// The lock file held from LockTargetDirectories until the files are in place.
HANDLE commitLock = INVALID_HANDLE_VALUE;

// Takes the commit lock of `target` if nobody holds it, or returns
// INVALID_HANDLE_VALUE with `status` set: kBusyNumber while another process
// holds it (or is deleting it).
HANDLE TakeCommitLock(const std::string& target, host::Status& status) {
  const std::string name = DirectoryOf(target) + "." + BaseNameOf(target) + ".lock";
  HANDLE lock =
      CreateFileW(WideFromUtf8(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock != INVALID_HANDLE_VALUE) {
    deletingTries = 0;
    return lock;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) {
    deletingTries = 0;  // another process holds it
    status = {host::kBusyNumber, name};
  } else if (error == ERROR_ACCESS_DENIED && ++deletingTries <= kDeletingTries) {
    status = {host::kBusyNumber, name};
  } else {
    status = Error(error);
    status.reason = "the lock: " + status.reason;
  }
  return INVALID_HANDLE_VALUE;
}

// True when `a` and `b` are the same name in any case: each character is
// compared upper-cased through the system's own table, character by character,
// whatever the locale, as the file system matches names. This is the
// comparison that CompareStringOrdinal (Windows Vista and later) makes when
// told to ignore case; ntdll.dll exports it on every Windows NT.
bool SameNameInAnyCase(std::wstring_view a, std::wstring_view b) {
  constexpr std::size_t kLongest = 0x7FFF;  // a counted string's length is 16 bits of bytes
  if (a.size() != b.size() || a.size() > kLongest) return false;
  const auto bytes = static_cast<USHORT>(a.size() * sizeof(wchar_t));
  const UNICODE_STRING first{bytes, bytes, const_cast<wchar_t*>(a.data())};
  const UNICODE_STRING second{bytes, bytes, const_cast<wchar_t*>(b.data())};
  return RtlEqualUnicodeString(&first, &second, TRUE) != FALSE;
}

bool IsTemporaryNameOf(const std::wstring& entry, const std::wstring& base) {
  return host::HasTemporaryShape(std::wstring_view(entry), base.size()) &&
         SameNameInAnyCase(std::wstring_view(entry).substr(1, base.size()), base);
}

// Removes ".<name>.XXXXXX" files beside `target` that killed runs left. A
// file that a running process holds (its uncommitted files are open without
// sharing) refuses deletion and stays.
void DeleteStaleTemporaries(const std::string& target) {
  const std::wstring directory = WideFromUtf8(DirectoryOf(target));
  const std::wstring base = WideFromUtf8(BaseNameOf(target));
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW((directory + L"." + base + L".*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        IsTemporaryNameOf(entry.cFileName, base)) {
      DeleteFileW((directory + entry.cFileName).c_str());
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

bool Replace(const std::string& from, const std::string& to) {
  return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

namespace host {

void HoldTermination() {
  // The control handler only raises the break; nothing ends the run between
  // the replacements.
}

void ReleaseTermination() {}

Status SweepUncommitted(const UncommittedFile& file) {
  DeleteStaleTemporaries(file.hostPath);
  return {};
}

Status LockTargetDirectories(std::span<UncommittedFile* const> files) {
  if (files.empty() || commitLock != INVALID_HANDLE_VALUE) return {};
  Status status;
  commitLock = TakeCommitLock(files[0]->hostPath, status);
  return commitLock == INVALID_HANDLE_VALUE ? status : Status{};
}

Status ReadyUncommitted(UncommittedFile& file) {
  // Unmarked, the file keeps its name once closed; closed, it can take its
  // target's place.
  HANDLE handle = HandleOf(file.handle);
  if (!MarkForDeletion(handle, false)) return Error(GetLastError());
  ForgetPending(handle);
  CloseHandle(handle);
  file.handle = kNoFile;
  return {};
}

Status KeepOldFile(const UncommittedFile& file, KeptFile& kept) {
  if (GetFileAttributesW(WideFromUtf8(file.hostPath).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return {};  // nothing to keep
  }
  const std::string name = NewTemporaryName(file.hostPath);
  // A second name where the file system has hard links; elsewhere the old
  // file moves aside, and the new one takes a free name.
  if (!CreateHardLinkW(WideFromUtf8(name).c_str(), WideFromUtf8(file.hostPath).c_str(), nullptr) &&
      !MoveFileExW(WideFromUtf8(file.hostPath).c_str(), WideFromUtf8(name).c_str(), 0)) {
    return Error(GetLastError());
  }
  kept.name = name;
  return {};
}

Status PutInPlace(UncommittedFile& file, KeptFile& kept) {
  if (!Replace(file.tempPath, file.hostPath)) {
    Status status = Error(GetLastError());
    if (!kept.name.empty()) Replace(kept.name, file.hostPath);
    kept = {};
    return status;
  }
  file.tempPath.clear();
  return {};
}

bool PutBack(const UncommittedFile& file, KeptFile& kept) {
  const bool done = kept.name.empty() ? DeleteFileW(WideFromUtf8(file.hostPath).c_str()) != 0
                                      : Replace(kept.name, file.hostPath);
  if (done) kept = {};
  return done;
}

void DropKept(const UncommittedFile& /*file*/, KeptFile& kept) {
  if (!kept.name.empty()) DeleteFileW(WideFromUtf8(kept.name).c_str());
  kept = {};
}

void DiscardUncommittedFile(UncommittedFile& file) {
  if (file.handle != kNoFile) {
    // Still marked: closing it removes it.
    ForgetPending(HandleOf(file.handle));
    CloseHandle(HandleOf(file.handle));
    file.handle = kNoFile;
  } else if (!file.tempPath.empty()) {
    DeleteFileW(WideFromUtf8(file.tempPath).c_str());
  }
  file.tempPath.clear();
}

void EndCommit(std::span<UncommittedFile* const> /*files*/) {
  if (commitLock != INVALID_HANDLE_VALUE) CloseHandle(commitLock);
  commitLock = INVALID_HANDLE_VALUE;
}

}  // namespace host
