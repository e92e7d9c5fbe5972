// The file host on Windows: opening, reading, writing and the files not yet
// committed (the commit itself is in commit-win32.cc).
//
// DOS paths are this system's own: drive letters and '\' pass as they are,
// and names already match in any case. Only files on a disk are read or
// replaced: a device name (CON, NUL, PRN, LPT1, COM1, ... in any directory
// and with any extension) is refused with error 5, and so is a file to read
// that turns out to be a device once open (wine follows the host's links).
//
// A file being written lies beside its target under a temporary name
// ".<name>.XXXXXX", held open without sharing and marked for deletion at its
// close until it is committed: a run that is killed before the commit leaves
// nothing behind, and no other run can remove the file meanwhile.
#include "host/win32/files-win32.h"

#include <winternl.h>

#include <string>

#include "host/commit.h"
#include "host/cp437.h"
#include "host/filesystem.h"
#include "host/rights.h"
#include "host/status.h"
#include "host/tempname.h"
#include "host/win32/wide-win32.h"

namespace win32files {

HANDLE pending[host::kMostFilesAtOnce] = {};

// The portable host keeps a file as an integer, elsewhere a descriptor; here it
// holds the HANDLE's value. A handle only goes back to the system and is never
// dereferenced, so the cast costs the optimizer nothing.
HANDLE HandleOf(host::FileHandle file) {
  return reinterpret_cast<HANDLE>(file);  // NOLINT(performance-no-int-to-ptr)
}

namespace {

// The system's own words for an error, without the line end.
std::string Words(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (length > 0) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                                   nullptr);
    words.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), words.data(), size, nullptr,
                        nullptr);
  }
  LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(error) : words;
}

// The DOS error number for a Windows error from opening, creating or replacing.
int DosNumber(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return 3;
    case ERROR_TOO_MANY_OPEN_FILES:
      return 4;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return 101;
    default:  // access denied, sharing and lock violations, and the rest
      return 5;
  }
}

}  // namespace

host::Status Error(DWORD error) {
  return {DosNumber(error), Words(error)};
}

host::Status WriteError(DWORD error) {
  return {error == ERROR_ACCESS_DENIED ? 5 : 101, Words(error)};
}

host::Status ReadError(DWORD error) {
  return {error == ERROR_ACCESS_DENIED ? 5 : 100, Words(error)};
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/:");
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NewTemporaryName(const std::string& target) {
  static unsigned counter = 0;
  unsigned long long seed = static_cast<unsigned long long>(GetTickCount()) ^
                            (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                            static_cast<unsigned long long>(++counter) * 7919u;
  seed ^= seed << 29;
  std::string name = DirectoryOf(target);
  name.append(host::TemporaryName(BaseNameOf(target), seed));
  return name;
}

// The mark is the file's disposition, set through the system call beneath
// SetFileInformationByHandle (which Windows XP lacks). ntdll.dll exports it
// on every Windows NT; the failure's status becomes the thread's last error,
// as the Win32 call would leave it.
bool MarkForDeletion(HANDLE handle, bool deleteIt) {
  FILE_DISPOSITION_INFORMATION disposition{static_cast<BOOLEAN>(deleteIt ? TRUE : FALSE)};
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtSetInformationFile(handle, &io, &disposition, sizeof disposition,
                                               FileDispositionInformation);
  if (NT_SUCCESS(status)) return true;
  SetLastError(RtlNtStatusToDosError(status));
  return false;
}

void ForgetPending(HANDLE handle) {
  for (auto& slot : pending) {
    if (slot == handle) slot = nullptr;
  }
}

bool NamesDevice(const std::string& hostName) {
  const std::wstring name = WideFromUtf8(hostName);
  // Device names resolve into the device namespace, whatever the directory,
  // and are short there; a longer name is no device's.
  wchar_t full[32] = {};
  const DWORD length = GetFullPathNameW(name.c_str(), 32, full, nullptr);
  return length >= 4 && length < 32 && std::wstring_view(full, 4) == L"\\\\.\\";
}

}  // namespace win32files

using namespace win32files;

namespace {

// Only a file on a disk is ours to read or replace.
bool IsDiskFile(HANDLE handle) {
  return GetFileType(handle) == FILE_TYPE_DISK;
}

}  // namespace

namespace host {

std::string HostName(std::string_view dosPath) {
  return Cp437ToUtf8(dosPath);
}

Status OpenExisting(std::string& hostName, FileHandle& handle, std::uint64_t& size,
                    TargetFacts& found) {
  found.device = NamesDevice(hostName);
  if (found.device) return {};
  const std::wstring name = WideFromUtf8(hostName);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    found.exists = found.directory = true;
    return {};
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Error(GetLastError());
  if (!IsDiskFile(file)) {
    CloseHandle(file);
    found.exists = found.device = true;
    return {};
  }
  handle = reinterpret_cast<FileHandle>(file);
  LARGE_INTEGER length{};
  size = GetFileSizeEx(file, &length) ? static_cast<std::uint64_t>(length.QuadPart) : 0;
  return {};
}

long long ReadBytes(FileHandle handle, char* buffer, std::size_t count, long long offset,
                    Status& status) {
  OVERLAPPED at{};
  if (offset >= 0) {
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  }
  DWORD read = 0;
  if (!ReadFile(HandleOf(handle), buffer, static_cast<DWORD>(count), &read,
                offset >= 0 ? &at : nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    status = ReadError(error);
    return kFailed;
  }
  return read;
}

long long WriteBytes(FileHandle handle, const char* buffer, std::size_t count, Status& status) {
  DWORD written = 0;
  if (!WriteFile(HandleOf(handle), buffer, static_cast<DWORD>(count), &written, nullptr)) {
    status = WriteError(GetLastError());
    return kFailed;
  }
  if (written == 0) {
    status = WriteError(ERROR_DISK_FULL);
    return kFailed;
  }
  return written;
}

Status SyncFile(FileHandle handle) {
  if (!FlushFileBuffers(HandleOf(handle))) return WriteError(GetLastError());
  return {};
}

// Windows writes back on its own; the commit's flush waits for it.
void StartWriteBack(FileHandle) {}

void CloseFile(FileHandle handle) {
  CloseHandle(HandleOf(handle));
}

Status InspectTarget(UncommittedFile& file, TargetFacts& target) {
  target.device = NamesDevice(file.hostPath);
  if (target.device) return {};
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(file.hostPath).c_str());
  target.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (target.exists) {
    target.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    target.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  }
  return {};
}

Status CreateUncommitted(UncommittedFile& file, std::string& /*notice*/) {
  // The target itself is never opened here: a file that anyone holds open
  // cannot be replaced, and another run may be replacing it right now.
  HANDLE* slot = nullptr;
  for (auto& free : pending) {
    if (free == nullptr && slot == nullptr) slot = &free;
  }
  if (slot == nullptr) return {4, "too many files written at once"};
  for (;;) {
    const std::string name = NewTemporaryName(file.hostPath);
    HANDLE handle = CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return Error(GetLastError());
    }
    // Unmarked, the file would outlive a killed run: it is not kept.
    if (!MarkForDeletion(handle, true)) {
      const DWORD error = GetLastError();
      CloseHandle(handle);
      DeleteFileW(WideFromUtf8(name).c_str());
      return Error(error);
    }
    *slot = handle;
    file.handle = reinterpret_cast<FileHandle>(handle);
    file.tempPath = name;
    return {};
  }
}

void DiscardUncommitted() {
  // Closing a file marked for deletion removes it.
  for (auto& slot : pending) {
    if (slot != nullptr) CloseHandle(slot);
    slot = nullptr;
  }
}

// A Windows account's rights are its own: no run takes another's.
Status TakeAccountRights(std::string&, FileHandle*, TargetFacts&) {
  return {};
}

int EntryAttributes(const std::string& hostName, Status&) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(hostName).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  // The low attribute bits are the DOS ones.
  return static_cast<int>(attributes & (kReadOnlyEntry | kHiddenEntry | kSystemEntry |
                                        kDirectoryEntry | kArchiveEntry));
}

}  // namespace host
