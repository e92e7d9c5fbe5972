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

#include <string>

#include "support/files-win32.h"
#include "support/files.h"
#include "support/host-console.h"
#include "support/host-files.h"
#include "support/wide-win32.h"

using namespace win32files;

namespace {

constexpr DWORD kLockPollMs = 20;
// A lock file being deleted refuses opens for a moment; for this many polls
// in a row it counts as that, and after them as a real refusal.
constexpr int kDeletingPolls = 100;

// Waits for the commit lock of `target` and returns it, or INVALID_HANDLE_VALUE
// with `status` set: kInterruptedNumber when the break key came meanwhile.
// The lock file held from LockTargetDirectories until the files are in place.
HANDLE commitLock = INVALID_HANDLE_VALUE;

HANDLE TakeCommitLock(const std::string& target, host::Status& status) {
  const std::wstring name = WideFromUtf8(DirectoryOf(target) + "." + BaseNameOf(target) + ".lock");
  for (int deleting = 0;;) {
    HANDLE lock = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) return lock;
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      deleting = 0;  // another run holds it
    } else if (error != ERROR_ACCESS_DENIED || ++deleting > kDeletingPolls) {
      status = Error(error);
      status.reason = "the lock: " + status.reason + " after " + std::to_string(deleting);
      return INVALID_HANDLE_VALUE;
    }
    if (host::BreakPending()) {
      status = {host::kInterruptedNumber, "interrupted"};
      return INVALID_HANDLE_VALUE;
    }
    Sleep(kLockPollMs);
  }
}

bool IsTemporaryNameOf(const std::wstring& entry, const std::wstring& base) {
  if (entry.size() != base.size() + 2 + kRandomLetters || entry[0] != L'.' ||
      entry[base.size() + 1] != L'.' ||
      CompareStringOrdinal(entry.data() + 1, static_cast<int>(base.size()), base.data(),
                           static_cast<int>(base.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  for (std::size_t i = entry.size() - kRandomLetters; i < entry.size(); ++i) {
    const wchar_t c = entry[i];
    if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))) {
      return false;
    }
  }
  return true;
}

// Removes ".<name>.XXXXXX" files beside `target` that killed runs left. A
// file that a running process holds (its uncommitted files are open without
// sharing) refuses deletion and stays.
void SweepLeftovers(const std::string& target) {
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

// Puts the closed, unmarked files in their targets' places, all or none.
host::Status RenameTogether(std::span<TextFile* const> files) {
  auto discardAll = [&] {
    for (TextFile* file : files) DeleteFileW(WideFromUtf8(file->tempPath).c_str());
  };
  std::string backups[kMaxPending];
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TextFile& file = *files[i];
    const bool exists =
        GetFileAttributesW(WideFromUtf8(file.hostPath).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists && i + 1 < files.size()) {
      backups[i] = NewTemporaryName(file.hostPath);
      if (!CreateHardLinkW(WideFromUtf8(backups[i]).c_str(), WideFromUtf8(file.hostPath).c_str(),
                           nullptr) &&
          !MoveFileExW(WideFromUtf8(file.hostPath).c_str(), WideFromUtf8(backups[i]).c_str(), 0)) {
        host::Status status = Error(GetLastError());
        discardAll();
        return status;
      }
    }
    if (!Replace(file.tempPath, file.hostPath)) {
      host::Status status = Error(GetLastError());
      if (!backups[i].empty()) Replace(backups[i], file.hostPath);
      for (std::size_t j = i; j-- > 0;) {
        if (backups[j].empty()) {
          DeleteFileW(WideFromUtf8(files[j]->hostPath).c_str());
        } else {
          Replace(backups[j], files[j]->hostPath);
        }
      }
      discardAll();
      return status;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!backups[i].empty()) DeleteFileW(WideFromUtf8(backups[i]).c_str());
    files[i]->tempPath.clear();
  }
  return {};
}

}  // namespace

namespace host {

void HoldTermination() {
  // The control handler only raises the break; nothing ends the run between
  // the replacements.
}

void ReleaseTermination() {}

Status SweepUncommitted(const std::string& hostName) {
  SweepLeftovers(hostName);
  return {};
}

Status LockTargetDirectories(std::span<TextFile* const> files) {
  if (files.empty() || commitLock != INVALID_HANDLE_VALUE) return {};
  Status status;
  commitLock = TakeCommitLock(files[0]->hostPath, status);
  return commitLock == INVALID_HANDLE_VALUE ? status : Status{};
}

Status ReplaceTogether(std::span<TextFile* const> files) {
  if (files.empty()) return {};
  if (files.size() > kMaxPending) return {4, "too many files at once"};
  Status status;
  // Taken by LockTargetDirectories; let go, and with it the turn, at the end.
  const HANDLE lock = commitLock;
  commitLock = INVALID_HANDLE_VALUE;
  for (TextFile* file : files) SweepLeftovers(file->hostPath);
  // Each file keeps its name once unmarked; closed, it can take its target's place.
  for (TextFile* file : files) {
    HANDLE handle = HandleOf(file->handle);
    if (!MarkForDeletion(handle, false)) {
      status = Error(GetLastError());
      for (TextFile* closed : files) {
        if (closed->handle == kNoFile) DeleteFileW(WideFromUtf8(closed->tempPath).c_str());
      }
      if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
      return status;
    }
    ForgetPending(handle);
    CloseHandle(handle);
    file->handle = kNoFile;
  }
  status = RenameTogether(files);
  if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
  return status;
}

}  // namespace host
