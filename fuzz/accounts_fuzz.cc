// Fuzzes the account file readers against the system's C library: whatever
// the bytes, /etc/passwd and /etc/group must read as fgetpwent and fgetgrent
// read them, field by field.
#include <cstddef>
#include <cstdint>
#include <string>

#include "glibc_accounts.h"
#include "host/posix/accounts-posix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (ReadPasswdEntries(bytes) != glibc::PasswdEntries(bytes)) __builtin_trap();
  if (ReadGroupEntries(bytes) != glibc::GroupEntries(bytes)) __builtin_trap();
  return 0;
}
