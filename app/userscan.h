// Who is listed: every user of SFUSERS.DAT born in the current month, in the
// order of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"

inline constexpr std::size_t kUserRecordLength = 315;

// The two fields of a user record this program reads, as stored: views into
// the record, valid while it is.
struct UserRecord {
  std::string_view UserName;   // offset 0: length byte and characters
  std::string_view BirthDate;  // offset 105: "MM/DD/YY" as the board stores it
};

// The current month with a leading zero ("03"), taken once per run.
extern ShortString<2> CurrentMonth;

// A board of at least SplitUserCount records is read in two halves at once.
// While the first is listed, the users found listed in the second are held in
// memory, up to about HeldUserBytes bytes; the rest of the second half is read
// again after them.
extern std::uint64_t SplitUserCount;
extern std::size_t HeldUserBytes;

// CurrentMonth := the first two characters of today's date.
void ComputeCurrentMonth();

// Reads WorkDir\sfusers.dat and calls AddUserEntry for every user whose
// birth month is CurrentMonth, with the name as stored and the first five
// characters of the date.
void ScanUsers();

// Decodes a record of kUserRecordLength bytes without copying it. A length
// byte larger than its field's room is cut to the room, so nothing past the
// record is read.
UserRecord DecodeUserRecord(const char* record);
