#include "app/userscan.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/bulletin.h"
#include "app/config.h"
#include "support/files.h"
#include "support/textdate.h"

ShortString<2> CurrentMonth;
// Measured on a two-core machine: below about this many records (some 236
// MB), a second thread and the memory it holds cost more than reading half
// the file on it saves.
std::uint64_t SplitUserCount = 750000;
std::size_t HeldUserBytes = 2 << 20;

namespace {

constexpr std::size_t kUserNameOffset = 0;
constexpr std::size_t kBirthDateOffset = 105;

// A field's characters as stored, kept inside its room in the record.
std::string_view Field(const char* record, std::size_t offset, std::size_t room) {
  std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[offset]), room);
  return {record + offset + 1, length};
}

}  // namespace

UserRecord DecodeUserRecord(const char* record) {
  return {Field(record, kUserNameOffset, kBirthDateOffset - kUserNameOffset - 1),
          Field(record, kBirthDateOffset, kUserRecordLength - kBirthDateOffset - 1)};
}

void ComputeCurrentMonth() {
  CurrentMonth = LeftPart(TodayString(), 2);
}

namespace {

// The birth month that lists a user: the first two characters of the stored
// date must be CurrentMonth exactly. Most users are not listed, so the month
// is compared in place, and only a listed user's fields are decoded.
RecordKey listedMonth;

void TakeListedMonth() {
  listedMonth.offset = kBirthDateOffset;
  listedMonth.length = std::min<std::size_t>(CurrentMonth.Length(), 2);
  for (std::size_t i = 0; i < 2; ++i) {
    listedMonth.bytes[i] = i < listedMonth.length ? CurrentMonth[i] : '\0';
  }
}

void ListUser(std::string_view userName, std::string_view birthDate) {
  AddUserEntry(userName, birthDate.substr(0, 5));
}

// Lists the users of records [first, last), read on this thread.
void ListRecords(RecordFile& users, std::uint64_t first, std::uint64_t last) {
  SeekRecord(users, first);
  const char* record = nullptr;
  while (NextMatchingRecord(users, last, listedMonth, record)) {
    const UserRecord user = DecodeUserRecord(record);
    ListUser(user.UserName, user.BirthDate);
  }
}

// A big board is read in two halves at once: while this thread lists the
// first half, a second one keeps the fields of the users it finds listed in
// the second half, each as a length byte and the characters, up to a bound;
// they are listed after the first half, and whatever was not reached after
// them, so the bulletins come out in the order of the file all the same.
std::string heldUsers;
// A name as long as its room and a shown date of at most 5 characters, each
// after its length byte.
constexpr std::size_t kMostHeldPerUser = 1 + (kBirthDateOffset - kUserNameOffset - 1) + 1 + 5;

void HoldField(std::string_view field) {
  heldUsers += static_cast<char>(field.size());
  heldUsers += field;
}

// The scan's visitor: holds a listed user of the second half while the bound
// leaves room.
bool HoldListedUser(const char* record) {
  if (heldUsers.size() >= HeldUserBytes) return false;
  const UserRecord user = DecodeUserRecord(record);
  HoldField(user.UserName);
  HoldField(user.BirthDate.substr(0, 5));
  return true;
}

std::string_view NextHeldField(std::string_view& held) {
  const auto length = static_cast<unsigned char>(held[0]);
  std::string_view field = held.substr(1, length);
  held.remove_prefix(1 + length);
  return field;
}

}  // namespace

void ScanUsers() {
  // A path is built in full, never cut to a string's capacity.
  const std::string path = std::string(Configuration.WorkDir.View()) + "\\sfusers.dat";
  static RecordFile users;  // only read: left for the process exit to close
  OpenRecordFile(users, path, kUserRecordLength);
  TakeListedMonth();
  const std::uint64_t count = RecordCount(users);
  if (count < SplitUserCount || !kRecordScanThreads) {
    ListRecords(users, 0, count);
    return;
  }
  const std::uint64_t half = count / 2;
  static RecordScan secondHalf;  // stopped by its destructor when the run ends early
  heldUsers.clear();
  // Room for the bound and one user past it, so that it never grows by copying.
  heldUsers.reserve(HeldUserBytes + kMostHeldPerUser);
  if (!StartRecordScan(secondHalf, users, half, count, listedMonth, HoldListedUser)) {
    ListRecords(users, 0, count);  // no second thread to be had: one reads it all
    return;
  }
  ListRecords(users, 0, half);
  const std::uint64_t reached = FinishRecordScan(secondHalf);
  for (std::string_view held = heldUsers; !held.empty();) {
    const std::string_view userName = NextHeldField(held);
    ListUser(userName, NextHeldField(held));
  }
  ListRecords(users, reached, count);
}
