#include "app/userscan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "app/bulletin.h"
#include "app/config.h"
#include "support/files.h"
#include "support/textdate.h"

ShortString<2> CurrentMonth;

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

ShortString<> PrintableText(const ShortString<>& text) {
  std::array<char, 255> printable;
  std::size_t length = 0;
  for (char c : text.View()) {
    auto byte = static_cast<unsigned char>(c);
    printable[length++] = byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return ShortString<>(std::string_view(printable.data(), length));
}

void ComputeCurrentMonth() {
  CurrentMonth = LeftPart(TodayString(), 2);
}

void ScanUsers() {
  // A path is built in full, never cut to a string's capacity.
  const std::string path = std::string(Configuration.WorkDir.View()) + "\\sfusers.dat";
  static RecordFile users;  // only read: left for the process exit to close
  OpenRecordFile(users, path, kUserRecordLength);
  const std::uint64_t count = RecordCount(users);
  const char month[2] = {CurrentMonth[0], CurrentMonth[1]};
  for (std::uint64_t number = 0; number < count; ++number) {
    SeekRecord(users, number);
    // Most users are not listed: the month is compared in place, and only a
    // listed user's fields are copied out.
    const UserRecord user = DecodeUserRecord(ReadRecord(users));
    const std::string_view born = user.BirthDate;
    if (CurrentMonth.Length() == 2 && born.size() >= 2 && born[0] == month[0] &&
        born[1] == month[1]) {
      AddEntry(PrintableText(user.UserName), PrintableText(LeftPart(user.BirthDate, 5)));
    }
  }
}
