// The account files as the system's own C library reads them, from bytes in
// memory: fgetpwent and fgetgrent over fmemopen. The differential test and
// the fuzz target hold the program's readers (accounts-posix.h) to these.
// Only a build linked against glibc can use it; the release program never
// does.
#pragma once

#include <grp.h>
#include <pwd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/posix/accounts-posix.h"

namespace glibc {

inline std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

// Calls `read` on a stream over `bytes` until it gives nothing more.
template <typename Read>
void OverBytes(const std::string& bytes, Read read) {
  if (bytes.empty()) return;  // fmemopen wants a buffer of at least one byte
  std::string copy = bytes;
  std::FILE* stream = fmemopen(copy.data(), copy.size(), "r");
  if (stream == nullptr) return;
  while (read(stream)) {
  }
  std::fclose(stream);
}

inline std::vector<PasswdEntry> PasswdEntries(const std::string& bytes) {
  std::vector<PasswdEntry> entries;
  OverBytes(bytes, [&entries](std::FILE* stream) {
    const passwd* entry = fgetpwent(stream);
    if (entry == nullptr) return false;
    entries.push_back({Text(entry->pw_name), Text(entry->pw_passwd), entry->pw_uid, entry->pw_gid,
                       Text(entry->pw_gecos), Text(entry->pw_dir), Text(entry->pw_shell),
                       entry->pw_passwd == nullptr});
    return true;
  });
  return entries;
}

inline std::vector<GroupEntry> GroupEntries(const std::string& bytes) {
  std::vector<GroupEntry> entries;
  OverBytes(bytes, [&entries](std::FILE* stream) {
    const group* entry = fgetgrent(stream);
    if (entry == nullptr) return false;
    GroupEntry copy{Text(entry->gr_name),
                    Text(entry->gr_passwd),
                    entry->gr_gid,
                    {},
                    entry->gr_passwd == nullptr};
    for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
      copy.members.emplace_back(*member);
    }
    entries.push_back(std::move(copy));
    return true;
  });
  return entries;
}

// The fields side by side, for a message when the readers disagree.
inline std::string Shown(const PasswdEntry& entry) {
  return entry.name + "|" + entry.password + "|" + std::to_string(entry.uid) + "|" +
         std::to_string(entry.gid) + "|" + entry.gecos + "|" + entry.home + "|" + entry.shell +
         (entry.nameOnly ? "|name only" : "");
}

inline std::string Shown(const GroupEntry& entry) {
  std::string shown = entry.name + "|" + entry.password + "|" + std::to_string(entry.gid) + "|";
  for (const std::string& member : entry.members) shown += "[" + member + "]";
  return shown + (entry.nameOnly ? "|name only" : "");
}

template <typename Entry>
std::string Shown(const std::vector<Entry>& entries) {
  std::string shown;
  for (const Entry& entry : entries) shown += Shown(entry) + "\n";
  return shown;
}

}  // namespace glibc
