#include "app/userscan.h"

#include <algorithm>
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

ShortString<> ReadField(const char* record, std::size_t offset, std::size_t room) {
  std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[offset]), room);
  return ShortString<>(std::string_view(record + offset + 1, length));
}

}  // namespace

UserRecord DecodeUserRecord(const char* record) {
  return {ReadField(record, kUserNameOffset, kBirthDateOffset - kUserNameOffset - 1),
          ReadField(record, kBirthDateOffset, kUserRecordLength - kBirthDateOffset - 1)};
}

ShortString<> PrintableText(const ShortString<>& text) {
  ShortString<> result;
  for (char c : text.View()) {
    auto byte = static_cast<unsigned char>(c);
    result.Append(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  return result;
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
  char record[kUserRecordLength];
  for (std::uint64_t number = 0; number < count; ++number) {
    SeekRecord(users, number);
    ReadRecord(users, record);
    const UserRecord user = DecodeUserRecord(record);
    if (LeftPart(user.BirthDate, 2) == CurrentMonth) {
      AddEntry(PrintableText(user.UserName), PrintableText(LeftPart(user.BirthDate, 5)));
    }
  }
}
