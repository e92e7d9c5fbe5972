// Builds user-file fixtures: 315-byte records with a name at offset 0 and a
// birth date at offset 105, each a length byte and its characters. The other
// bytes are filled with a pattern that must never show up in a bulletin.
#pragma once

#include <string>

inline std::string UserRecordBytes(const std::string& name, const std::string& birthDate) {
  std::string record(315, '#');
  record[0] = static_cast<char>(name.size());
  record.replace(1, name.size(), name);
  record[105] = static_cast<char>(birthDate.size());
  record.replace(106, birthDate.size(), birthDate);
  return record;
}
