// Fuzzes the decoding of a user record and the entry lines made from it:
// whatever the record holds, nothing is read outside it, and no control
// byte reaches a bulletin line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/bulletin.h"
#include "app/userscan.h"
#include "support/textdate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size heap copy, so that AddressSanitizer sees any read past it.
  char* record = new char[kUserRecordLength];
  std::memset(record, 0, kUserRecordLength);
  std::memcpy(record, data, size < kUserRecordLength ? size : kUserRecordLength);

  const UserRecord user = DecodeUserRecord(record);
  if (user.UserName.size() > 104 || user.BirthDate.size() > 209) __builtin_trap();

  // The fields as a bulletin shows them (ShownByte).
  ShortString<> shownName;
  shownName.AppendEach(user.UserName, ShownByte);
  ShortString<> shownDate;
  shownDate.AppendEach(LeftPart(user.BirthDate, 5).View(), ShownByte);
  const ShortString<> name = RightAlign(shownName, 20, ' ');
  const ShortString<> date = shownDate;
  if (name.Length() != 20 || date.Length() > 5) __builtin_trap();
  for (std::string_view text : {name.View(), date.View()}) {
    for (char c : text) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) __builtin_trap();
    }
  }
  delete[] record;
  return 0;
}
